/*
 * Registers the serializable 3D classes with the class registry, so that a stream can create an
 * object from the class name stored in it. A fixed table gives each class its name, its creator
 * and its run-time type name. registerSerial3d walks the table, adds the particle classes, then
 * sets an atomic flag that makes later calls return at once. It has to run before streams holding
 * these classes are read.
 */
#include "vyx/3d/register_3d.h"

#include <atomic>
#include <typeinfo>

#include "vyx/3d/flare_shape.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/mesh_multi_lod.h"
#include "vyx/3d/mesh_vp_per_pixel_light.h"
#include "vyx/3d/mesh_vp_wind_tree.h"
#include "vyx/3d/packed_zone.h"
#include "vyx/3d/ps_util.h"
#include "vyx/3d/seg_remanence_shape.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/3d/texture_blank.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/texture_bump.h"
#include "vyx/3d/texture_cube.h"
#include "vyx/3d/texture_emboss.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_font.h"
#include "vyx/3d/texture_grouped.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/texture_multi_file.h"
#include "vyx/3d/track.h"
#include "vyx/3d/track_keyframer.h"
#include "vyx/3d/track_sampled_quat.h"
#include "vyx/3d/track_sampled_vector.h"
#include "vyx/3d/water_shape.h"

namespace VX3D
{

namespace
{

// Clear at load, set once the last class is registered.
std::atomic<bool> Registered{false};

// The # operator takes the name as the class is spelled in the source, so renaming a class also
// changes the name looked up for files already written. The typeid name is the compiler's own and
// may differ from one compiler to another.
#define VX3D_CLASS(_class_)                                                                                            \
	{                                                                                                                  \
#_class_, _class_::creator, typeid(_class_).name()                                                             \
	}

} // namespace

// These names are part of the file formats.
std::span<const CSerial3dClass> serial3dClasses()
{
	// Built on the first call and kept until the program ends, so the span returned stays valid.
	static const CSerial3dClass Classes[] = {
	    VX3D_CLASS(CTextureFile),
	    VX3D_CLASS(CTextureBlank),
	    VX3D_CLASS(CTextureMem),
	    VX3D_CLASS(CTextureFont),
	    VX3D_CLASS(CTextureGrouped),
	    VX3D_CLASS(CTextureCube),
	    VX3D_CLASS(CTextureBump),
	    VX3D_CLASS(CTextureEmboss),
	    VX3D_CLASS(CTextureBlend),
	    VX3D_CLASS(CTextureMultiFile),

	    VX3D_CLASS(CTrackKeyFramerTCBFloat),
	    VX3D_CLASS(CTrackKeyFramerTCBVector),
	    VX3D_CLASS(CTrackKeyFramerTCBQuat),
	    VX3D_CLASS(CTrackKeyFramerTCBInt),
	    VX3D_CLASS(CTrackKeyFramerTCBRGBA),

	    VX3D_CLASS(CTrackKeyFramerBezierFloat),
	    VX3D_CLASS(CTrackKeyFramerBezierVector),
	    VX3D_CLASS(CTrackKeyFramerBezierQuat),
	    VX3D_CLASS(CTrackKeyFramerBezierInt),
	    VX3D_CLASS(CTrackKeyFramerBezierRGBA),

	    VX3D_CLASS(CTrackKeyFramerLinearFloat),
	    VX3D_CLASS(CTrackKeyFramerLinearVector),
	    VX3D_CLASS(CTrackKeyFramerLinearQuat),
	    VX3D_CLASS(CTrackKeyFramerLinearInt),
	    VX3D_CLASS(CTrackKeyFramerLinearRGBA),

	    VX3D_CLASS(CTrackKeyFramerConstFloat),
	    VX3D_CLASS(CTrackKeyFramerConstVector),
	    VX3D_CLASS(CTrackKeyFramerConstQuat),
	    VX3D_CLASS(CTrackKeyFramerConstInt),
	    VX3D_CLASS(CTrackKeyFramerConstString),
	    VX3D_CLASS(CTrackKeyFramerConstBool),
	    VX3D_CLASS(CTrackKeyFramerConstRGBA),

	    VX3D_CLASS(CTrackDefaultFloat),
	    VX3D_CLASS(CTrackDefaultVector),
	    VX3D_CLASS(CTrackDefaultQuat),
	    VX3D_CLASS(CTrackDefaultInt),
	    VX3D_CLASS(CTrackDefaultString),
	    VX3D_CLASS(CTrackDefaultBool),
	    VX3D_CLASS(CTrackDefaultRGBA),

	    VX3D_CLASS(CTrackSampledQuat),
	    VX3D_CLASS(CTrackSampledVector),

	    VX3D_CLASS(CMesh),
	    VX3D_CLASS(CMeshGeom),
	    VX3D_CLASS(CSkeletonShape),
	    VX3D_CLASS(CMeshMRM),
	    VX3D_CLASS(CMeshMRMGeom),
	    VX3D_CLASS(CMeshMRMSkinned),
	    VX3D_CLASS(CMeshMRMSkinnedGeom),
	    VX3D_CLASS(CMeshMultiLod),
	    VX3D_CLASS(CFlareShape),
	    VX3D_CLASS(CWaterShape),
	    VX3D_CLASS(CWaveMakerShape),
	    VX3D_CLASS(CSegRemanenceShape),

	    VX3D_CLASS(CMeshVPWindTree),
	    VX3D_CLASS(CMeshVPPerPixelLight),

	    VX3D_CLASS(CPackedZone16),
	    VX3D_CLASS(CPackedZone32),
	};
	// Stops the build when the table changes and this number does not, so an entry lost or added
	// by accident is noticed. A new class means raising it by one.
	static_assert(std::size(Classes) == 57);
	return Classes;
}

#undef VX3D_CLASS

void registerSerial3d()
{
	// The acquire load pairs with the release store below: a thread that reads true also sees the
	// registrations made before it.
	if (Registered.load(std::memory_order_acquire))
		return;
	for (const CSerial3dClass& c : serial3dClasses())
		VXMISC::CClassRegistry::registerClass(c.Name, c.Creator, c.TypeName);
	// The particle classes, the particle-system shape among them.
	CPSUtil::registerParticleClasses();
	// Set last, so the flag does not read true while classes are still missing.
	Registered.store(true, std::memory_order_release);
}

} // namespace VX3D

// What the MRM mesh shapes, plain and skinned, share over their geometry's passes.
#ifndef VX_3D_MESH_MRM_SHAPE_SHARED_H
#define VX_3D_MESH_MRM_SHAPE_SHARED_H

#include <vector>

#include "vyx/3d/mesh_geom.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

// Opaque materials in the opaque pass, transparent ones otherwise.
inline VXMISC::uint32 shapeRdrFlags(bool opaquePass)
{
	return opaquePass ? IMeshGeom::RdrFlagOpaqueMaterial | IMeshGeom::RdrFlagOpaquePass
	                  : IMeshGeom::RdrFlagTransparentMaterial;
}

inline void shapeBox(const VXMISC::CAABBoxExt& box, VXMISC::CAABBox& bbox)
{
	bbox.setCenter(box.getCenter());
	bbox.setHalfSize(box.getHalfSize());
}

// One flag per material: whether a pass of a LOD uses it.
template <class TGeom> std::vector<bool> materialsUsed(const TGeom& geom, size_t numMaterials)
{
	std::vector<bool> used(numMaterials, false);
	for (VXMISC::uint32 lod = 0; lod < geom.getNbLod(); ++lod)
		for (VXMISC::uint32 pass = 0; pass < geom.getNbRdrPass(lod); ++pass)
		{
			const VXMISC::uint32 matId = geom.getRdrPassMaterial(lod, pass);
			if (matId < used.size())
				used[matId] = true;
		}
	return used;
}

// A pass may only name a material of the mesh.
template <class TGeom>
void checkPassMaterials(VXMISC::IStream& f, const TGeom& geom, size_t numMaterials, const char* message)
{
	for (VXMISC::uint32 lod = 0; lod < geom.getNbLod(); ++lod)
		for (VXMISC::uint32 pass = 0; pass < geom.getNbRdrPass(lod); ++pass)
			if (geom.getRdrPassMaterial(lod, pass) >= numMaterials)
				throw VXMISC::EInvalidDataStream(f, message);
}

} // namespace VX3D

#endif

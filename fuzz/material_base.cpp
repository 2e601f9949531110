// An animated material record (default tracks, texture-matrix tracks, animated textures) read
// and written back.
#include "fuzz_target.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/texture_file.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	// The concrete texture classes must be registered before a track's texture can be read through
	// its base class.
	registerSerial3d();
	CMemStream s(true);
	fillInput(s, data, size);
	// Held by a smart pointer from the start, so the object is released even if serial throws.
	CSmartPtr<CMeshBase::CMaterialBase> material = new CMeshBase::CMaterialBase;
	material->serial(s);
	CMemStream out;
	material->serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	registerSerial3d();
	CSmartPtr<CMeshBase::CMaterialBase> material = new CMeshBase::CMaterialBase;
	material->Name = "stone";
	// A concrete file texture in slot 2 makes the seed carry a polymorphic object as well as the
	// default tracks.
	material->setAnimatedTexture(2, new CTextureFile("stone.tga"));
	CMemStream s;
	material->serial(s);
	seeds.add(s);
}

const CFuzzTarget target("material_base", read, writeSeeds);

} // namespace

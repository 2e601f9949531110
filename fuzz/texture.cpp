// A texture record as shape files hold it (a polymorphic pointer), read, generated and
// written back.
#include "fuzz_target.h"
#include "fuzz_textures.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	VX3D::registerSerial3d();
	CMemStream s(true);
	fillInput(s, data, size);
	CSmartPtr<VX3D::ITexture> texture;
	VX3D::serialTexture(s, texture);
	if (!texture)
		return;
	texture->generate();
	CMemStream out;
	VX3D::serialTexture(out, texture);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	VX3D::registerSerial3d();
	for (CSmartPtr<VX3D::ITexture>& texture : makeFuzzTextures())
	{
		CMemStream s;
		VX3D::serialTexture(s, texture);
		seeds.add(s);
	}
}

const CFuzzTarget target("texture", read, writeSeeds);

} // namespace

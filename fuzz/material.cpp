// A material record, read and written back.
#include "fuzz_target.h"
#include "fuzz_textures.h"
#include "vyx/3d/material.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	// Registration comes before any serial call, because a material refers to its textures through
	// the ITexture base and the stream has to find their concrete classes.
	VX3D::registerSerial3d();
	CMemStream s(true);
	fillInput(s, data, size);
	VX3D::CMaterial material;
	material.serial(s);
	CMemStream out;
	material.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	using namespace VX3D;
	VX3D::registerSerial3d();
	std::vector<CSmartPtr<ITexture>> textures = makeFuzzTextures();

	CMaterial plain;
	plain.initUnlit();
	// The indices used here and below depend on the order of makeFuzzTextures, which must return
	// at least seven textures.
	plain.setTexture(0, textures[0]);
	plain.setTexture(1, textures[2]);
	plain.texEnvOpRGB(1, CMaterial::MultiplyAdd);
	plain.enableTexAddrMode();
	plain.setTexAddressingMode(1, CMaterial::OffsetTexture);
	plain.enableUserTexMat(1);

	CMaterial lit;
	lit.initLit();
	lit.setShader(CMaterial::LightMap);
	lit.setTexture(0, textures[3]);
	lit.setLightMap(0, textures[6]);
	// Light maps 0 and 2 are set and 1 is not, so the record has a gap.
	lit.setLightMap(2, textures[0]);
	lit.setLMCColors(true);

	for (CMaterial* m : {&plain, &lit})
	{
		CMemStream s;
		m->serial(s);
		seeds.add(s);
	}
}

const CFuzzTarget target("material", read, writeSeeds);

} // namespace

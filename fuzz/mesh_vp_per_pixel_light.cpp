// The per-pixel-light mesh vertex program as a shape file stores it, read and written back.
#include "fuzz_target.h"
#include "vyx/3d/mesh_vp_per_pixel_light.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CMeshVPPerPixelLight vp;
	vp.serial(s);
	CMemStream out;
	vp.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	for (bool specular : {false, true})
	{
		CMeshVPPerPixelLight vp;
		vp.SpecularLighting = specular;
		CMemStream s;
		vp.serial(s);
		seeds.add(s);
	}
}

const CFuzzTarget target("mesh_vp_per_pixel_light", read, writeSeeds);

} // namespace

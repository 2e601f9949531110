// The wind-tree mesh vertex program as a shape file stores it, read and written back.
#include "fuzz_target.h"
#include "vyx/3d/mesh_vp_wind_tree.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CMeshVPWindTree vp;
	vp.serial(s);
	CMemStream out;
	vp.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CMeshVPWindTree vp;
	CMemStream plain;
	vp.serial(plain);
	seeds.add(plain);
	for (uint32 i = 0; i < CMeshVPWindTree::HrcDepth; ++i)
	{
		vp.Frequency[i] = 0.25f * float(i + 1);
		vp.WindFrequencyFactor[i] = 0.5f;
		vp.AmplitudeXY[i] = float(i);
		vp.AmplitudeZ[i] = -float(i);
		vp.Bias[i] = 1.5f;
	}
	vp.SpecularLighting = true;
	CMemStream set;
	vp.serial(set);
	seeds.add(set);
}

const CFuzzTarget target("mesh_vp_wind_tree", read, writeSeeds);

} // namespace

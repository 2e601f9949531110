// A vegetable shape file (.veget) read and written back; the seed is a small quad.
#include "fuzz_target.h"
#include "fuzz_vegetable.h"
#include "vyx/3d/vegetable_shape.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CVegetableShape shape;
	shape.serial(s);
	CMemStream out;
	shape.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CMesh mesh;
	CVegetableShapeBuild build = fuzzVegetableQuad(mesh);
	build.Lighted = true;
	build.BendWeightFactor = 0.5f;
	build.PrecomputedLighting = true;
	build.BestSidedLighting = true;
	CVegetableShape shape;
	shape.build(build);
	CMemStream s;
	shape.serial(s);
	seeds.add(s);
}

const CFuzzTarget target("vegetable_shape", read, writeSeeds);

} // namespace

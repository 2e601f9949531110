// A tile set's vegetable descriptor (.vegetset, CTileVegetableDesc) read and written back.
#include "fuzz_target.h"
#include "vyx/3d/tile_vegetable_desc.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CTileVegetableDesc desc;
	desc.serial(s);
	// The written bytes are compared with nothing: the write is run only to exercise it on
	// whatever was read.
	CMemStream out;
	desc.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	// The first vegetable keeps its default DistType and the others take 2 and 4, so the built
	// descriptor holds vegetables of three separate settings if the default is neither.
	std::vector<CVegetable> vegets(3);
	vegets[0].ShapeName = "a.veget";
	vegets[1].ShapeName = "b.veget";
	vegets[1].DistType = 2;
	vegets[2].ShapeName = "c.veget";
	vegets[2].DistType = 4;
	vegets[2].setAngleCeiling(0.f);
	CTileVegetableDesc desc;
	desc.build(vegets);
	CMemStream s;
	desc.serial(s);
	seeds.add(s);
	CTileVegetableDesc empty;
	CMemStream e;
	empty.serial(e);
	seeds.add(e);
}

const CFuzzTarget target("tile_vegetable_desc", read, writeSeeds);

} // namespace

// A vegetable description (.vegetdesc, one CVegetable record) read and written back.
#include "fuzz_target.h"
#include "vyx/3d/vegetable.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CVegetable veget;
	veget.serial(s);
	// A write stream, so the same serial call now runs in the other direction, over whatever
	// values the input gave.
	CMemStream out;
	veget.serial(out);
}

// One record with a noise density, an angle range, two colour gradients and a distance type set,
// so that mutations start from fields with contents rather than from defaults.
void writeSeeds(CFuzzSeeds& seeds)
{
	CVegetable v;
	v.ShapeName = "grass.veget";
	v.Density = CNoiseValue(2.f, 1.f, 0.5f);
	v.MaxDensity = 3.f;
	v.setAngleWall(-0.5f, 0.5f);
	v.ColorNoise.Gradients = {CRGBAF(1, 0, 0, 1), CRGBAF(0, 1, 0, 1)};
	v.BendFrequencyFactor = 1.25f;
	v.DistType = 3;
	CMemStream s;
	v.serial(s);
	seeds.add(s);
}

const CFuzzTarget target("vegetable_desc", read, writeSeeds);

} // namespace

// The skeleton scale file (.scale) read into a list of entries and written back.
#include "fuzz_target.h"
#include "skel_scale_file.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

// Loads a list of bone scales and saves it through the same function, the stream's direction
// deciding which happens. The written bytes are not compared with the input. The seeds are an
// empty list and one of two bones, made by that function too.
void read(const uint8_t* data, size_t size)
{
	CMemStream in(true);
	fillInput(in, data, size);
	std::vector<VXMI::CBoneScaleEntry> entries;
	VXMI::serialSkelScaleFile(in, entries);
	CMemStream out;
	VXMI::serialSkelScaleFile(out, entries);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	std::vector<VXMI::CBoneScaleEntry> entries;
	{
		CMemStream s;
		VXMI::serialSkelScaleFile(s, entries);
		seeds.add(s);
	}
	entries.push_back({"Bip01 Pelvis", CVector(1.5f, 1, 1), CVector(1, 0.5f, 2)});
	entries.push_back({"Pelvis R Thigh", CVector(1, 1, 1), CVector(1, 1, 1)});
	CMemStream s;
	VXMI::serialSkelScaleFile(s, entries);
	seeds.add(s);
}

const CFuzzTarget target("model_inspector_skel_scale", read, writeSeeds);

} // namespace

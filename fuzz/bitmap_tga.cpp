// The TGA reader.
#include "fuzz_target.h"
#include "vyx/misc/bitmap.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CBitmap bitmap;
	bitmap.readTGA(s);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	for (uint32 depth : {8u, 16u, 24u, 32u})
	{
		CBitmap bitmap;
		bitmap.resize(3, 2, depth == 8 ? CBitmap::Luminance : CBitmap::RGBA);
		CMemStream s;
		bitmap.writeTGA(s, depth);
		seeds.add(s);
	}
}

const CFuzzTarget target("bitmap_tga", read, writeSeeds);

} // namespace

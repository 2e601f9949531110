// The PNG reader, called past the signature word as the image loader calls it.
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
	uint32 signature = 0;
	s.serial(signature);
	CBitmap bitmap;
	bitmap.readPNG(s);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	for (uint32 depth : {8u, 24u, 32u})
	{
		CBitmap bitmap;
		bitmap.resize(5, 3, depth == 8 ? CBitmap::Luminance : CBitmap::RGBA);
		CMemStream s;
		bitmap.writePNG(s, depth);
		seeds.add(s);
	}
}

const CFuzzTarget target("bitmap_png", read, writeSeeds);

} // namespace

// The JPEG reader, called past the signature word as the image loader calls it.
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
	bitmap.readJPG(s);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	for (uint8 quality : {20, 80})
	{
		CBitmap bitmap;
		bitmap.resize(5, 3, CBitmap::RGBA);
		CMemStream s;
		bitmap.writeJPG(s, quality);
		seeds.add(s);
	}
}

const CFuzzTarget target("bitmap_jpeg", read, writeSeeds);

} // namespace

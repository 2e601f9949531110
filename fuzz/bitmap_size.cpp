// The image size reader, over every image format.
#include "fuzz_target.h"
#include "vyx/misc/bitmap.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

// The size found is dropped; only the header parsing matters here.
void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	uint32 width = 0, height = 0;
	CBitmap::loadSize(s, width, height);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	// These are the names under which the four bitmap targets are declared, so renaming one means
	// changing it here too.
	for (const char* format : {"bitmap_tga", "bitmap_dds", "bitmap_png", "bitmap_jpeg"})
		seeds.addSeedsOf(format);
}

const CFuzzTarget target("bitmap_size", read, writeSeeds);

} // namespace

// The TGA reader.
#include <string>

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
	// The same bytes as a whole file: the loader's checks of the header against the file's size.
	CMemStream whole(true);
	fillInput(whole, data, size);
	CBitmap loaded;
	loaded.load(whole);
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
		// Rows stored from their right pixel, with one attribute bit (a 16-bit pixel's alpha).
		std::string mirrored = seeds.Seeds.back();
		mirrored[17] = char(0x31);
		seeds.add(mirrored);
		// With a version 2 footer after the pixels.
		const uint8 footer[26] = {0,   0,   0,   0,   0,   0,   0,   0,   'T', 'R', 'U', 'E', 'V',
		                          'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
		s.serialBuffer(const_cast<uint8*>(footer), sizeof(footer));
		seeds.add(s);
	}
}

const CFuzzTarget target("bitmap_tga", read, writeSeeds);

} // namespace

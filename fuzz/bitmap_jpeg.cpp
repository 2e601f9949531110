// The JPEG reader, called past the signature word as the image loader calls it. Inputs whose
// header declares more than a few megapixels are only sized: the reader accepts them (its
// allowance is 64 MiB), but decoding them takes seconds each and starves the search.
#include "fuzz_cmyk_jpeg.h"
#include "fuzz_target.h"
#include "vyx/misc/bitmap.h"

#include <string>
#include <utility>
#include <vector>

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

const uint64 MaxSearchedPixels = uint64(1) << 20;

void read(const uint8_t* data, size_t size)
{
	if (size >= 4)
	{
		// The reader skips the signature word: size the image as if it were the JPEG one.
		std::string probe(reinterpret_cast<const char*>(data), size);
		probe.replace(0, 4, "\xff\xd8\xff\xe0", 4);
		CMemStream p(true);
		fillInput(p, reinterpret_cast<const uint8_t*>(probe.data()), probe.size());
		uint32 width = 0, height = 0;
		try
		{
			CBitmap::loadSize(p, width, height);
		}
		catch (const Exception&)
		{
		}
		if (uint64(width) * height > MaxSearchedPixels)
			return;
	}
	CMemStream s(true);
	fillInput(s, data, size);
	uint32 signature = 0;
	s.serial(signature);
	CBitmap bitmap;
	bitmap.readJPG(s);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	// Colour at two qualities, and one grey image.
	const std::pair<CBitmap::TPixelFormat, uint8> kinds[] = {
	    {CBitmap::RGBA, 20}, {CBitmap::RGBA, 80}, {CBitmap::Luminance, 50}};
	for (const auto& kind : kinds)
	{
		CBitmap bitmap;
		bitmap.resize(5, 3, kind.first);
		CMemStream s;
		bitmap.writeJPG(s, kind.second);
		seeds.add(s);
	}
	// The colour one with an Exif block after its JFIF header: orientation 6, a quarter turn.
	std::string turned = seeds.Seeds[1];
	const size_t afterJfif = 4 + ((size_t(uint8(turned[4])) << 8) | uint8(turned[5]));
	const char exif[] = "\xff\xe1\x00\x22"
	                    "Exif\0\0"
	                    "II\x2a\0\x08\0\0\0"
	                    "\x01\0"
	                    "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0"
	                    "\0\0\0\0";
	turned.insert(afterJfif, exif, sizeof(exif) - 1);
	seeds.add(turned);
	// Printed inks, which the engine does not write: plain, inverted with the Adobe marker, and YCCK.
	for (const auto& [adobe, ycck] : {std::pair(false, false), std::pair(true, false), std::pair(true, true)})
	{
		const std::vector<uint8_t> file = cmykJpeg(6, 4, adobe, ycck);
		seeds.add(std::string(file.begin(), file.end()));
	}
}

const CFuzzTarget target("bitmap_jpeg", read, writeSeeds);

} // namespace

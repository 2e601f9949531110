// The PNG reader, called past the signature word as the image loader calls it.
#include <csetjmp>

#include <png.h>

#include "fuzz_target.h"
#include "vyx/misc/bitmap.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

// The first four bytes are consumed whatever they hold; the PNG reader gets the stream from the
// fifth on.
void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	uint32 signature = 0;
	s.serial(signature);
	CBitmap bitmap;
	bitmap.readPNG(s);
}

// The pointer libpng hands back is the stream given to png_set_write_fn, so that call must pass a
// CMemStream.
void appendPng(png_structp png, png_bytep data, png_size_t length)
{
	static_cast<CMemStream*>(png_get_io_ptr(png))->serialBuffer(data, uint32(length));
}

// 16-bit RGBA with a gamma, which the engine's own rows convert: the writer makes none.
void writeDeepSeed(CFuzzSeeds& seeds)
{
	CMemStream s;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	// A libpng error jumps back here with a non-zero value: the seed is then skipped, but the
	// structures are still destroyed below.
	if (setjmp(png_jmpbuf(png)) == 0)
	{
		png_set_write_fn(png, &s, appendPng, nullptr);
		png_set_IHDR(png, info, 5, 3, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
		             PNG_FILTER_TYPE_DEFAULT);
		// libpng's fixed-point gamma is scaled by 100000, so this is 0.45455, about 1 / 2.2.
		png_set_gAMA_fixed(png, info, 45455);
		png_write_info(png, info);
		// Five pixels of four channels at two bytes each: 40 bytes a row.
		uint8 row[5 * 8];
		for (uint32 y = 0; y < 3; ++y)
		{
			for (uint32 i = 0; i < sizeof(row); ++i)
				row[i] = uint8(i * 37 + y * 91);
			png_write_row(png, row);
		}
		png_write_end(png, info);
		seeds.add(s);
	}
	png_destroy_write_struct(&png, &info);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	// Depth 8 starts from a grey bitmap, 24 and 32 from RGBA.
	for (uint32 depth : {8u, 24u, 32u})
	{
		CBitmap bitmap;
		bitmap.resize(5, 3, depth == 8 ? CBitmap::Luminance : CBitmap::RGBA);
		CMemStream s;
		bitmap.writePNG(s, depth);
		seeds.add(s);
	}
}

void writeSeedsAll(CFuzzSeeds& seeds)
{
	writeSeeds(seeds);
	writeDeepSeed(seeds);
}

const CFuzzTarget target("bitmap_png", read, writeSeedsAll);

} // namespace

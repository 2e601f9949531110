// The import's decoders of the BMP and GIF images a model file may hold: every form they read
// gives back the written pixels, and a cut, damaged or oversized file is refused with its reason,
// the image left as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "fuzz_held_images.h"
#include "held_image.h"

using namespace VYXFUZZ;
using VXMISC::CBitmap;

namespace
{

// The decoded pixels as the writer's image, for comparing.
CRgbaImage pixelsOf(const CBitmap& bitmap)
{
	CRgbaImage image{bitmap.getWidth(), bitmap.getHeight(), {}};
	const auto& pixels = bitmap.getPixels();
	image.Pixels.assign(&pixels[0], &pixels[0] + size_t(image.Width) * image.Height * 4);
	return image;
}

// A 1 x 1 image that a refused decode must leave.
CBitmap marker()
{
	CBitmap bitmap;
	bitmap.resize(1, 1, CBitmap::RGBA);
	std::memset(&bitmap.getPixels()[0], 7, 4);
	return bitmap;
}

void put32(std::string& b, size_t at, uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		b[at + i] = char((v >> (8 * i)) & 0xff);
}

const struct CForm
{
	const char* Name;
	CBmpForm Form;
	uint32_t Colours;
	bool Translucent;
} Forms[] = {
    {"1-bit", {1, 0, false, 40}, 2, false},
    {"1-bit, oldest header", {1, 0, false, 12}, 2, false},
    {"4-bit", {4, 0, false, 40}, 5, false},
    {"4-bit RLE", {4, 2, false, 40}, 5, false},
    {"8-bit, top row first", {8, 0, true, 40}, 8, false},
    {"8-bit RLE", {8, 1, false, 40}, 8, false},
    {"16-bit", {16, 0, false, 40}, 6, false},
    {"16-bit 5-6-5 fields", {16, 3, false, 40}, 6, false},
    {"24-bit", {24, 0, false, 40}, 8, false},
    {"24-bit, oldest header", {24, 0, false, 12}, 8, false},
    {"32-bit, fourth byte unused", {32, 0, false, 40}, 8, false},
    {"32-bit with alpha", {32, 3, false, 124}, 8, true},
};

} // namespace

// Each form, at an odd width (padded rows) and wide enough for runs: the same pixels back; every
// cut of the file is refused.
TEST(HeldImage, BmpOfEveryFormReadsBackAndEveryCutIsRefused)
{
	for (const CForm& f : Forms)
	{
		SCOPED_TRACE(f.Name);
		const CRgbaImage written = heldImagePattern(13, 5, f.Colours, f.Translucent);
		const std::string file = writeBmp(written, f.Form);
		const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
		CBitmap decoded;
		std::string why;
		ASSERT_TRUE(decodeBmp(bytes, file.size(), decoded, why)) << why;
		const CRgbaImage back = pixelsOf(decoded);
		EXPECT_EQ(back.Width, written.Width);
		EXPECT_EQ(back.Height, written.Height);
		EXPECT_EQ(back.Pixels, written.Pixels);
		for (size_t size = 0; size < file.size(); ++size)
		{
			CBitmap image = marker();
			why.clear();
			ASSERT_FALSE(decodeBmp(bytes, size, image, why)) << "cut at " << size;
			EXPECT_FALSE(why.empty());
			EXPECT_EQ(image.getWidth(), 1u);
			EXPECT_EQ(image.getPixels()[0], 7);
		}
	}
}

// Damaged or unread forms are refused with their reason, before any allocation their sizes ask.
TEST(HeldImage, DamagedOrUnreadBmpIsRefusedWithItsReason)
{
	const std::string rle = writeBmp(heldImagePattern(13, 5, 8), {8, 1, false, 40});
	const std::string plain = writeBmp(heldImagePattern(13, 5, 8), {24, 0, false, 40});
	const std::string fields = writeBmp(heldImagePattern(13, 5, 6), {16, 3, false, 40});
	// RLE8's palette of 8 entries: its pixels start at 14 + 40 + 32.
	const size_t rlePixels = 14 + 40 + 32;
	const struct
	{
		const char* Name;
		std::string File;
		size_t At;
		uint32_t Value;
		unsigned Width; // bytes written at At: 1, 2 or 4
		const char* Why;
	} cases[] = {
	    {"no BMP", plain, 0, 'B' | 'X' << 8, 2, "it is no BMP file"},
	    {"header of another size", plain, 14, 64, 4, "its header of 64 bytes is not one the import reads"},
	    {"7 bits a pixel", plain, 28, 7, 2, "it is a 7-bit BMP of compression 0, which the import does not read"},
	    {"JPEG pixels", plain, 30, 4, 4, "it is a 24-bit BMP of compression 4, which the import does not read"},
	    {"two planes", plain, 26, 2, 2, "it has 2 planes"},
	    {"no width", plain, 18, 0, 4, "its size is 0 x 5"},
	    {"larger than a side", plain, 18, 16385, 4, "its 16385 x 5 pixels are more than the import converts"},
	    {"pixels past the end", plain, 10, 100000, 4, "the file is cut short"},
	    {"pixels inside the header", plain, 10, 20, 4, "its pixels start inside its header"},
	    {"run past its row", rle, rlePixels, 200, 1, "a run goes past the image's edge"},
	    {"run past the last row", rle, 22, 1, 4, "a run goes past the image's edge"},
	    {"top-down RLE", rle, 22, uint32_t(-5), 4, "its compressed rows run top down"},
	    {"mask of scattered bits", fields, 14 + 40, 0xf001, 4, "its colour masks are not contiguous bits"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		std::string file = c.File;
		if (c.Width == 4)
			put32(file, c.At, c.Value);
		else
			for (unsigned i = 0; i < c.Width; ++i)
				file[c.At + i] = char((c.Value >> (8 * i)) & 0xff);
		CBitmap image = marker();
		std::string why;
		const bool read = decodeBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), image, why);
		EXPECT_FALSE(read);
		EXPECT_NE(why.find(c.Why), std::string::npos) << why;
		EXPECT_EQ(image.getWidth(), 1u);
	}
	// A tiny RLE file asking for the largest sides is refused before its pixels are made.
	std::string huge = rle;
	put32(huge, 18, 16384);
	put32(huge, 22, 16384);
	CBitmap image = marker();
	std::string why;
	EXPECT_FALSE(decodeBmp(reinterpret_cast<const uint8_t*>(huge.data()), huge.size(), image, why));
	EXPECT_NE(why.find("16384 x 16384 pixels are more than the import converts"), std::string::npos) << why;
}

// A GIF's first image, its transparent colour of alpha 0; cut files and damaged blocks refused.
TEST(HeldImage, GifReadsBackAndCutOrDamagedIsRefused)
{
	CRgbaImage written = heldImagePattern(40, 20, 8);
	for (size_t i = 0; i < written.Pixels.size(); i += 4 * 7)
		std::memset(&written.Pixels[i], 0, 4);
	const std::string file = writeGif(written);
	const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
	CBitmap decoded;
	std::string why;
	ASSERT_TRUE(decodeGif(bytes, file.size(), decoded, why)) << why;
	EXPECT_EQ(pixelsOf(decoded).Pixels, written.Pixels);
	for (size_t size = 0; size + 1 < file.size(); ++size) // the trailer alone may go
	{
		CBitmap image = marker();
		ASSERT_FALSE(decodeGif(bytes, size, image, why)) << "cut at " << size;
		EXPECT_EQ(image.getWidth(), 1u);
	}
	const struct
	{
		const char* Name;
		size_t At;
		char Value;
		const char* Why;
	} cases[] = {
	    {"no GIF", 3, '9', "it is no GIF file"},
	    {"no width", 6, 0, "its size is 0 x 20"},
	    {"unknown block", 13 + 768, 'x', "a block of kind 120 is unknown"},
	    {"image wider than the screen", 13 + 768 + 8 + 5, 60, "the file is damaged"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		std::string damaged = file;
		damaged[c.At] = c.Value;
		CBitmap image = marker();
		EXPECT_FALSE(decodeGif(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(), image, why));
		EXPECT_NE(why.find(c.Why), std::string::npos) << why;
		EXPECT_EQ(image.getWidth(), 1u);
	}
}

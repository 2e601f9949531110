/*
 * Turns the bytes of a BMP or GIF file into an RGBA picture, top row first. Both decoders check
 * the signature, the header and the size bounds before they read pixels, and refuse through fail
 * or cut, which set the reason and give false. BMP pixels are decoded here, by decodeRle or by the
 * row loop of decodeBmp; GIF blocks are only walked here, and stb_image decodes them. Each decoder
 * builds a picture of its own and swaps it into the caller's image as its last step, so a refusal
 * leaves that image unchanged.
 */
#include "held_image.h"

#include <stb_image.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

namespace
{
using VXMISC::CBitmap;

uint32_t le16(const uint8_t* p)
{
	return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t le32(const uint8_t* p)
{
	return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool fail(std::string& why, const std::string& reason)
{
	why = reason;
	return false;
}

bool cut(std::string& why)
{
	return fail(why, "the file is cut short");
}

// Both bounds are needed: 16384 x 4096 is exactly 2^26 pixels and passes, while 16384 x 16384
// keeps to the side limit but not to the total. The sides are tested first, so the product cannot
// overflow.
bool sizeFits(uint64_t width, uint64_t height, std::string& why)
{
	if (width == 0 || height == 0)
		return fail(why, "its size is " + std::to_string(width) + " x " + std::to_string(height));
	if (width > HeldImageLargestSide || height > HeldImageLargestSide || width * height > HeldImageLargestPixels)
		return fail(why, "its " + std::to_string(width) + " x " + std::to_string(height) +
		                     " pixels are more than the import converts (" + std::to_string(HeldImageLargestSide) +
		                     " a side, " + std::to_string(HeldImageLargestPixels) + " in all)");
	return true;
}

// One channel of a 16 or 32-bit pixel: its bits under the mask, scaled to 8 bits.
struct CChannel
{
	uint32_t Mask = 0;
	unsigned Shift = 0, Bits = 0;
	// False for a mask whose bits are not contiguous.
	bool set(uint32_t mask)
	{
		Mask = mask;
		if (!mask)
			return true;
		Shift = unsigned(std::countr_zero(mask));
		// The mask moved down to bit 0 is one run of ones exactly when adding 1 clears them all:
		// 0x3e0 gives Shift 5 and 0x1f, and 0x1f & 0x20 is 0. A mask of 0x5 gives 0x5 & 0x6 = 4
		// and is refused.
		const uint32_t bits = mask >> Shift;
		Bits = unsigned(std::popcount(bits));
		return (bits & (bits + 1)) == 0;
	}
	uint8_t of(uint32_t pixel) const
	{
		if (!Mask)
			return 0;
		const uint32_t v = (pixel & Mask) >> Shift;
		if (Bits >= 8)
			return uint8_t(v >> (Bits - 8));
		const uint32_t top = (1u << Bits) - 1;
		// Rounded to the nearest, so that full scale reaches 255: for 5 bits, 31 gives 255 and 16
		// gives (4080 + 15) / 31 = 132.
		return uint8_t((v * 255 + top / 2) / top);
	}
};

enum TCompression : uint32_t
{
	Plain = 0,
	Rle8 = 1,
	Rle4 = 2,
	BitFields = 3,
	AlphaBitFields = 6
};

// The pixels of an RLE8 or RLE4 image, bottom row first in the file, into picture (filled with the
// palette's first colour where the runs skip). False and why for a cut or damaged stream.
bool decodeRle(const uint8_t* p, const uint8_t* end, bool four, const std::vector<VXMISC::CRGBA>& palette,
               CBitmap& picture, std::string& why)
{
	const uint64_t width = picture.getWidth(), rows = picture.getHeight();
	uint8_t* pixels = &picture.getPixels()[0];
	// Needs a palette of at least one colour, which decodeBmp makes sure of before the call.
	for (uint64_t i = 0; i < width * rows; ++i)
		std::memcpy(pixels + i * 4, &palette[0], 4);
	// The cursor in file order, y counting up from the bottom row; put turns it over when it
	// writes. put checks no bounds itself, so each run is tested against the row before its first
	// pixel.
	uint64_t x = 0, y = 0;
	auto put = [&](uint32_t index)
	{
		const VXMISC::CRGBA c = index < palette.size() ? palette[index] : VXMISC::CRGBA(0, 0, 0, 255);
		std::memcpy(pixels + ((rows - 1 - y) * width + x) * 4, &c, 4);
		++x;
	};
	const std::string overrun = "the file is damaged: a run goes past the image's edge";
	for (;;)
	{
		// A stream that stops without its end code is accepted once each row has been ended, and
		// is cut otherwise.
		if (end - p < 2)
			return y >= rows ? true : cut(why);
		const uint32_t count = p[0], code = p[1];
		p += 2;
		if (count > 0)
		{
			if (y >= rows || x + count > width)
				return fail(why, overrun);
			for (uint32_t i = 0; i < count; ++i)
				put(four ? (i % 2 ? code & 15 : code >> 4) : code);
		}
		else if (code == 0)
		{
			x = 0;
			++y;
		}
		else if (code == 1)
			return true;
		else if (code == 2)
		{
			if (end - p < 2)
				return cut(why);
			x += p[0];
			y += p[1];
			p += 2;
			// The cursor may rest just past the last column or row, since nothing is written
			// there; a run that follows is tested again.
			if (x > width || y > rows)
				return fail(why, overrun);
		}
		else
		{
			// Two pixels a byte for RLE4: 5 pixels take 3 bytes, and the padding below moves on by
			// 4.
			const uint32_t bytes = four ? (code + 1) / 2 : code;
			if (uint64_t(end - p) < bytes)
				return cut(why);
			if (y >= rows || x + code > width)
				return fail(why, overrun);
			for (uint32_t i = 0; i < code; ++i)
				put(four ? (i % 2 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
			// Each absolute run fills whole 16-bit words.
			p += std::min<uint64_t>(bytes + (bytes & 1), uint64_t(end - p));
		}
	}
}

} // namespace

bool decodeBmp(const uint8_t* data, size_t size, CBitmap& image, std::string& why)
{
	if (size < 2 || data[0] != 'B' || data[1] != 'M')
		return fail(why, "it is no BMP file");
	if (size < 18)
		return cut(why);
	const uint32_t headerSize = le32(data + 14);
	if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
	    headerSize != 124)
		return fail(why, "its header of " + std::to_string(headerSize) + " bytes is not one the import reads");
	if (size < 14 + uint64_t(headerSize))
		return cut(why);
	const uint8_t* h = data + 14;
	// Wider than the file's 32-bit fields, so that negating the lowest height does not overflow.
	int64_t width = 0, height = 0;
	uint32_t planes = 0, bits = 0, compression = Plain, colours = 0;
	if (headerSize == 12)
	{
		width = le16(h + 4);
		height = le16(h + 6);
		planes = le16(h + 8);
		bits = le16(h + 10);
	}
	else
	{
		width = int32_t(le32(h + 4));
		height = int32_t(le32(h + 8));
		planes = le16(h + 12);
		bits = le16(h + 14);
		compression = le32(h + 16);
		colours = le32(h + 32);
	}
	const bool topDown = height < 0;
	const uint64_t rows = uint64_t(topDown ? -height : height);
	if (width <= 0 || rows == 0)
		return fail(why, "its size is " + std::to_string(width) + " x " + std::to_string(height));
	if (planes != 1)
		return fail(why, "the file is damaged: it has " + std::to_string(planes) + " planes");
	const bool rle = compression == Rle8 || compression == Rle4;
	const bool known =
	    (compression == Plain && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
	    (compression == Rle8 && bits == 8) || (compression == Rle4 && bits == 4) ||
	    ((compression == BitFields || compression == AlphaBitFields) && (bits == 16 || bits == 32));
	if (!known)
		return fail(why, "it is a " + std::to_string(bits) + "-bit BMP of compression " + std::to_string(compression) +
		                     ", which the import does not read");
	if (rle && topDown)
		return fail(why, "the file is damaged: its compressed rows run top down");
	if (!sizeFits(uint64_t(width), rows, why))
		return false;

	// Where the header ends, moved past any masks that follow it; the palette starts here.
	uint64_t at = 14 + uint64_t(headerSize);
	CChannel red, green, blue, alpha;
	if (bits == 16 || bits == 32)
	{
		uint32_t masks[4] = {0x7c00, 0x3e0, 0x1f, 0};
		if (bits == 32)
		{
			masks[0] = 0xff0000;
			masks[1] = 0xff00;
			masks[2] = 0xff;
			masks[3] = 0xff000000;
		}
		if (compression == BitFields || compression == AlphaBitFields)
		{
			// In the larger headers; else after the header.
			const uint8_t* m = h + 40;
			unsigned count = headerSize >= 56 ? 4 : 3;
			if (headerSize < 52)
			{
				count = compression == AlphaBitFields ? 4 : 3;
				if (size < at + 4 * count)
					return cut(why);
				m = data + at;
				at += 4 * count;
			}
			// The default alpha mask must not outlive a file that gives only three masks of its
			// own.
			masks[3] = 0;
			for (unsigned i = 0; i < count; ++i)
				masks[i] = le32(m + 4 * i);
		}
		if (!red.set(masks[0]) || !green.set(masks[1]) || !blue.set(masks[2]) || !alpha.set(masks[3]))
			return fail(why, "the file is damaged: its colour masks are not contiguous bits");
	}
	std::vector<VXMISC::CRGBA> palette;
	const uint32_t offset = le32(data + 10);
	// Also keeps offset - at, which sizes the palette below, from wrapping round.
	if (offset < at)
		return fail(why, "the file is damaged: its pixels start inside its header");
	if (offset > size)
		return cut(why);
	if (bits <= 8)
	{
		const uint64_t entry = headerSize == 12 ? 3 : 4;
		const uint64_t wanted = colours == 0 ? (1u << bits) : std::min<uint64_t>(colours, 1u << bits);
		// Only entries that fit before the pixels are read: with a 40-byte header, pixels at 118
		// and no count given, (118 - 54) / 4 = 16 of the 256 wanted. Pixels with a higher index
		// come out opaque black.
		const uint64_t count = std::min<uint64_t>(wanted, (offset - at) / entry);
		if (count == 0)
			return fail(why, "the file is damaged: it has no palette");
		for (uint64_t i = 0; i < count; ++i)
		{
			const uint8_t* c = data + at + i * entry;
			palette.emplace_back(c[2], c[1], c[0], 255);
		}
	}

	CBitmap picture;
	picture.resize(int32_t(width), int32_t(rows), CBitmap::RGBA);
	if (rle)
	{
		if (!decodeRle(data + offset, data + size, compression == Rle4, palette, picture, why))
			return false;
		image.swap(picture);
		return true;
	}
	// Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, so 12 bytes.
	const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
	if (size - offset < stride * rows)
		return cut(why);
	uint8_t* out = &picture.getPixels()[0];
	bool anyAlpha = false;
	for (uint64_t y = 0; y < rows; ++y)
	{
		const uint8_t* row = data + offset + y * stride;
		uint8_t* to = out + (topDown ? y : rows - 1 - y) * uint64_t(width) * 4;
		for (uint64_t x = 0; x < uint64_t(width); ++x, to += 4)
		{
			VXMISC::CRGBA c(0, 0, 0, 255);
			if (bits <= 8)
			{
				const uint64_t bit = x * bits;
				// The leftmost pixel is in the high bits: at 4 bits, x = 3 starts at bit 12, so
				// byte 1 is shifted by 0 and its low half taken.
				const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
				if (index < palette.size())
					c = palette[index];
			}
			else if (bits == 24)
				c = VXMISC::CRGBA(row[x * 3 + 2], row[x * 3 + 1], row[x * 3], 255);
			else
			{
				const uint32_t pixel = bits == 16 ? le16(row + x * 2) : le32(row + x * 4);
				c = VXMISC::CRGBA(red.of(pixel), green.of(pixel), blue.of(pixel), alpha.of(pixel));
				anyAlpha = anyAlpha || c.A != 0;
			}
			// Relies on CRGBA lying in memory as four bytes, red first and alpha last, as the
			// alpha pass below indexes them.
			std::memcpy(to, &c, 4);
		}
	}
	// Many writers leave the fourth byte 0: an image without any alpha is opaque.
	if ((bits == 16 || bits == 32) && (!anyAlpha || !alpha.Mask))
		for (uint64_t i = 0; i < uint64_t(width) * rows; ++i)
			out[i * 4 + 3] = 255;
	image.swap(picture);
	return true;
}

bool decodeGif(const uint8_t* data, size_t size, CBitmap& image, std::string& why)
{
	if (size < 6 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
		return fail(why, "it is no GIF file");
	if (size < 13)
		return cut(why);
	const uint32_t width = le16(data + 6), height = le16(data + 8);
	if (!sizeFits(width, height, why))
		return false;
	// stb_image takes the length as an int.
	if (size > size_t(INT_MAX))
		return fail(why, "the file is too large");
	// The blocks up to the end of the first image's data must be in the file: the decoder reads
	// a cut file as ending there.
	size_t at = 13;
	// The colour table is 3 bytes an entry, 2 to 256 entries: low bits of 7 give 3 << 8 = 768
	// bytes.
	if (data[10] & 0x80)
		at += 3u << ((data[10] & 7) + 1);
	// Moves at past a chain of length-prefixed blocks and its zero terminator. A length may carry
	// at beyond the file; the test at the top of the loop catches that before the next read.
	auto subBlocks = [&]() -> bool
	{
		for (;;)
		{
			if (at >= size)
				return false;
			const size_t length = data[at++];
			if (length == 0)
				return true;
			at += length;
		}
	};
	for (;;)
	{
		if (at >= size)
			return cut(why);
		const uint8_t tag = data[at++];
		if (tag == 0x21)
		{
			// The extension's label byte; its blocks are skipped whatever their kind.
			++at;
			if (!subBlocks())
				return cut(why);
		}
		else if (tag == 0x2c)
		{
			// Nine bytes of image descriptor and the code size after them.
			if (size - at < 10)
				return cut(why);
			const uint8_t flags = data[at + 8];
			at += 9;
			if (flags & 0x80)
				at += 3u << ((flags & 7) + 1);
			++at; // the code size
			if (!subBlocks())
				return cut(why);
			break;
		}
		else if (tag == 0x3b)
			return fail(why, "it holds no image");
		else
			return fail(why, "the file is damaged: a block of kind " + std::to_string(tag) + " is unknown");
	}
	int x = 0, y = 0, channels = 0;
	// Asking for 4 channels gives RGBA whatever the file holds; channels receives the file's own
	// count and is not used.
	stbi_uc* pixels = stbi_load_from_memory(data, int(size), &x, &y, &channels, 4);
	if (!pixels)
	{
		const char* reason = stbi_failure_reason();
		return fail(why, std::string("the file is damaged") + (reason ? std::string(" (") + reason + ")" : ""));
	}
	CBitmap picture;
	if (uint32_t(x) == width && uint32_t(y) == height)
	{
		picture.resize(x, y, CBitmap::RGBA);
		std::memcpy(&picture.getPixels()[0], pixels, size_t(x) * size_t(y) * 4);
	}
	// Freed before the size test, so that both outcomes release it; a picture never resized has
	// width 0 and is refused.
	stbi_image_free(pixels);
	if (picture.getWidth() == 0)
		return fail(why, "the file is damaged: its image is not of its screen's size");
	image.swap(picture);
	return true;
}

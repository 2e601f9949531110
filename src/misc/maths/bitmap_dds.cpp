// DDS reading (DXT1, DXT3, DXT5 blocks), decoding of compressed levels and their flips.
#include <algorithm>
#include <cstring>
#include <vector>

#include "vyx/misc/bitmap.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"

namespace VXMISC
{

EDDSBadHeader::EDDSBadHeader() : EStream("Bad or unrecognized DDS file header") {}

namespace
{
const uint32 DDSD_LINEARSIZE = 0x80000;
const uint32 DDPF_ALPHAPIXELS = 0x1;
// The fields read end with the RGB bit count at offset 84.
const uint32 MinHeaderSize = 88;
// Far above the standard 124 bytes; a larger size is a damaged file.
const uint32 MaxHeaderSize = 4096;

inline uint32 ceil4(uint32 v)
{
	return (v + 3) & ~3u;
}

// Bytes of a level as stored: whole 4x4 blocks, at least one.
uint64 levelBytes(CBitmap::TPixelFormat format, uint32 w, uint32 h)
{
	const uint64 W = std::max<uint32>(4, ceil4(w)), H = std::max<uint32>(4, ceil4(h));
	return (format == CBitmap::DXTC1 || format == CBitmap::DXTC1Alpha) ? W * H / 2 : W * H;
}

inline uint32 blockBytes(CBitmap::TPixelFormat format)
{
	return (format == CBitmap::DXTC1 || format == CBitmap::DXTC1Alpha) ? 8 : 16;
}

inline CRGBA expand565(uint32 c)
{
	CRGBA colour(0, 0, 0, 255);
	colour.fromRGB565(uint16(c));
	return colour;
}

// Palette of a colour block; the three-colour rule (transparent black at 3) when color0 <= color1
// and threeColourRule is set, four colours otherwise.
void colourPalette(const uint8* block, bool threeColourRule, CRGBA palette[4])
{
	const uint32 c0 = readLE16(block);
	const uint32 c1 = readLE16(block + 2);
	palette[0] = expand565(c0);
	palette[1] = expand565(c1);
	if (!threeColourRule || c0 > c1)
	{
		palette[2].blend(palette[0], palette[1], 85);
		palette[3].blend(palette[0], palette[1], 171);
	}
	else
	{
		palette[2].blend(palette[0], palette[1], 128);
		palette[3] = CRGBA(0, 0, 0, 0);
	}
}

inline uint32 colourIndex(const uint8* block, uint32 p)
{
	return (readLE32(block + 4) >> (2 * p)) & 3;
}

// The eight alpha values of a DXT5 block.
void dxt5AlphaTable(uint32 a0, uint32 a1, uint8 table[8])
{
	auto lerp = [a0, a1](uint32 k) { return uint8((k * a0 + (256 - k) * a1) >> 8); };
	table[0] = uint8(a0);
	table[1] = uint8(a1);
	if (a0 > a1)
	{
		const uint32 w[6] = {219, 183, 146, 110, 73, 37};
		for (uint32 i = 0; i < 6; ++i)
			table[2 + i] = lerp(w[i]);
	}
	else
	{
		const uint32 w[4] = {204, 154, 102, 51};
		for (uint32 i = 0; i < 4; ++i)
			table[2 + i] = lerp(w[i]);
		table[6] = 0;
		table[7] = 255;
	}
}

inline uint64 dxt5AlphaBits(const uint8* block)
{
	uint64 bits = 0;
	for (uint32 i = 0; i < 6; ++i)
		bits |= uint64(block[2 + i]) << (8 * i);
	return bits;
}

// The 16 pixels of one block, RGBA, pixel p at out[4p].
void decodeBlock(CBitmap::TPixelFormat format, const uint8* block, uint8 out[64])
{
	CRGBA palette[4];
	if (format == CBitmap::DXTC1 || format == CBitmap::DXTC1Alpha)
	{
		colourPalette(block, true, palette);
		for (uint32 p = 0; p < 16; ++p)
		{
			const CRGBA& c = palette[colourIndex(block, p)];
			out[4 * p] = c.R, out[4 * p + 1] = c.G, out[4 * p + 2] = c.B, out[4 * p + 3] = c.A;
		}
		return;
	}
	const uint8* colour = block + 8;
	colourPalette(colour, false, palette);
	uint8 alpha[16];
	if (format == CBitmap::DXTC3)
	{
		for (uint32 p = 0; p < 16; ++p)
			alpha[p] = uint8(((block[p >> 1] >> (4 * (p & 1))) & 15) * 17);
	}
	else
	{
		uint8 table[8];
		dxt5AlphaTable(block[0], block[1], table);
		const uint64 bits = dxt5AlphaBits(block);
		for (uint32 p = 0; p < 16; ++p)
			alpha[p] = table[(bits >> (3 * p)) & 7];
	}
	for (uint32 p = 0; p < 16; ++p)
	{
		const CRGBA& c = palette[colourIndex(colour, p)];
		out[4 * p] = c.R, out[4 * p + 1] = c.G, out[4 * p + 2] = c.B, out[4 * p + 3] = alpha[p];
	}
}

inline bool isDXTC(CBitmap::TPixelFormat f)
{
	return f == CBitmap::DXTC1 || f == CBitmap::DXTC1Alpha || f == CBitmap::DXTC3 || f == CBitmap::DXTC5;
}

// Level sides as the DDS chain stores them: (x + 1) >> 1 per level.
inline void nextLevel(uint32& w, uint32& h)
{
	w = (w + 1) >> 1;
	h = (h + 1) >> 1;
}
} // namespace

uint8 CBitmap::readDDS(IStream& f, uint32 mipMapSkip)
{
	uint32 headerSize = 0;
	f.serial(headerSize);
	if (headerSize < MinHeaderSize || headerSize > MaxHeaderSize)
		throw EDDSBadHeader();
	std::vector<uint8> header(headerSize);
	f.checkAvailableSize(headerSize - 4);
	f.serialBuffer(header.data() + 4, headerSize - 4);
	header[0] = uint8(headerSize), header[1] = uint8(headerSize >> 8), header[2] = uint8(headerSize >> 16),
	header[3] = uint8(headerSize >> 24);

	const uint32 flags = readLE32(&header[4]);
	if ((flags & DDSD_LINEARSIZE) == 0)
		vxwarning("A DDS doesn't have the flag DDSD_LINEARSIZE");
	uint32 height = readLE32(&header[8]);
	uint32 width = readLE32(&header[12]);
	uint32 mipMapCount = header[24];
	if (mipMapCount == 0)
		mipMapCount = 1;
	TPixelFormat format;
	const uint8* fourCC = &header[80];
	// DXT1 keeps its transparent texels when the header says it has alpha: by an RGB bit count,
	// or by the alpha-pixels flag of its pixel format.
	if (std::memcmp(fourCC, "DXT1", 4) == 0)
		format = readLE32(&header[84]) != 0 || (readLE32(&header[76]) & DDPF_ALPHAPIXELS) != 0 ? DXTC1Alpha : DXTC1;
	else if (std::memcmp(fourCC, "DXT3", 4) == 0)
		format = DXTC3;
	else if (std::memcmp(fourCC, "DXT5", 4) == 0)
		format = DXTC5;
	else
		throw EDDSBadHeader();
	// Levels are indexed in a fixed table, and an image without pixels is not a texture.
	if (mipMapCount > MAX_MIPMAP || width == 0 || height == 0)
		throw EDDSBadHeader();

	// Skipped levels halve rounding down; with power-of-two sides the first kept level has a
	// smallest side of at least 4.
	const uint32 n = ceilLog2(std::min(width, height));
	if (mipMapCount > 1 && mipMapSkip > 0 && n > 2)
	{
		const uint32 skip = std::min(mipMapSkip, n - 2);
		uint64 total = 0;
		for (uint32 i = 0; i < skip && mipMapCount > 1; ++i)
		{
			total += levelBytes(format, width, height);
			width >>= 1;
			height >>= 1;
			--mipMapCount;
		}
		if (total > 0)
		{
			if (total > 0x7fffffff || !f.seek(sint32(total), IStream::current))
				throw ESeekFailed();
		}
	}

	uint64 sizes[MAX_MIPMAP];
	uint64 total = 0;
	uint32 w = width, h = height;
	for (uint32 i = 0; i < mipMapCount; ++i)
	{
		sizes[i] = levelBytes(format, w, h);
		total += sizes[i];
		nextLevel(w, h);
	}
	if (total > 0xffffffffu)
		throw EDDSBadHeader();
	// Bounded: a stream of unknown size is read in chunks, so a damaged size allocates only what is there.
	std::vector<uint8> data;
	f.readBoundedBlock(data, uint32(total));

	CObjectVector<uint8, false> levels[MAX_MIPMAP];
	uint64 offset = 0;
	for (uint32 i = 0; i < mipMapCount; ++i)
	{
		levels[i].resize(uint32(sizes[i]));
		std::memcpy(levels[i].getPtr(), data.data() + offset, size_t(sizes[i]));
		offset += sizes[i];
	}

	// Only a complete read changes the bitmap.
	for (uint32 i = 0; i < MAX_MIPMAP; ++i)
		_Data[i].swap(levels[i]);
	PixelFormat = format;
	_Width = width;
	_Height = height;
	_MipMapCount = uint8(mipMapCount);
	return format == DXTC1 ? 24 : 32;
}

namespace
{
bool decodeLevels(CBitmap& bitmap, CObjectVector<uint8, false>* data, uint32 mipMapCount, uint32 width, uint32 height,
                  CBitmap::TPixelFormat format)
{
	// Every level is decoded aside and swapped in at the end, as the DDS reader does: a failure
	// on any level (an allocation) leaves the bitmap whole in its old format.
	const uint32 bb = blockBytes(format);
	const uint32 count = std::min<uint32>(mipMapCount, CBitmap::MAX_MIPMAP);
	CObjectVector<uint8, false> decoded[CBitmap::MAX_MIPMAP];
	uint32 w = width, h = height;
	for (uint32 i = 0; i < count; ++i, nextLevel(w, h))
	{
		// Blocks are laid out by ceil4 of the sides, at least one block.
		const uint32 W = std::max<uint32>(4, ceil4(w)), H = std::max<uint32>(4, ceil4(h));
		const uint32 bw = W / 4, bh = H / 4;
		// A decoded level must fit the 32-bit sizes of the levels.
		if (uint64(W) * H * 4 > 0xffffffffu)
			throw EReallocationFailed();
		CObjectVector<uint8, false> work;
		work.resize(W * H * 4);
		std::memset(work.getPtr(), 0, size_t(W) * H * 4);
		const uint8* src = data[i].getPtr();
		const uint64 available = data[i].size() / bb;
		uint8 pixels[64];
		for (uint64 k = 0; k < uint64(bw) * bh && k < available; ++k)
		{
			decodeBlock(format, src + k * bb, pixels);
			const uint32 x0 = uint32(4 * (k % bw)), y0 = uint32(4 * (k / bw));
			for (uint32 y = 0; y < 4; ++y)
				std::memcpy(work.getPtr() + (size_t(y0 + y) * W + x0) * 4, pixels + 16 * y, 16);
		}
		if (W == w && H == h)
			decoded[i].swap(work);
		else
		{
			decoded[i].resize(w * h * 4);
			for (uint32 y = 0; y < h; ++y)
				std::memcpy(decoded[i].getPtr() + size_t(y) * w * 4, work.getPtr() + size_t(y) * W * 4, size_t(w) * 4);
		}
	}
	for (uint32 i = 0; i < count; ++i)
		data[i].swap(decoded[i]);
	bitmap.PixelFormat = CBitmap::RGBA;
	return true;
}
} // namespace

bool CBitmap::decodeDXTC1(bool /* alpha */)
{
	if (PixelFormat != DXTC1 && PixelFormat != DXTC1Alpha)
		return false;
	return decodeLevels(*this, _Data, _MipMapCount, _Width, _Height, PixelFormat);
}

bool CBitmap::decodeDXTC3()
{
	if (PixelFormat != DXTC3)
		return false;
	return decodeLevels(*this, _Data, _MipMapCount, _Width, _Height, PixelFormat);
}

bool CBitmap::decodeDXTC5()
{
	if (PixelFormat != DXTC5)
		return false;
	return decodeLevels(*this, _Data, _MipMapCount, _Width, _Height, PixelFormat);
}

CRGBA CBitmap::getDXTCTexel(uint32 x, uint32 y, uint32 numMipMap, CRGBA defaultColor) const
{
	if (!isDXTC(PixelFormat) || numMipMap >= _MipMapCount || numMipMap >= MAX_MIPMAP)
		return defaultColor;
	uint32 w = _Width, h = _Height;
	for (uint32 i = 0; i < numMipMap; ++i)
		nextLevel(w, h);
	if (w == 0 || h == 0 || x >= w || y >= h)
		return defaultColor;
	const uint32 bw = std::max<uint32>(1, (w + 3) >> 2);
	const uint64 block = uint64(y >> 2) * bw + (x >> 2);
	const uint32 bb = blockBytes(PixelFormat);
	const CObjectVector<uint8, false>& data = _Data[numMipMap];
	if ((block + 1) * bb > data.size())
		return defaultColor;
	uint8 pixels[64];
	decodeBlock(PixelFormat, data.getPtr() + block * bb, pixels);
	const uint32 p = 4 * (y & 3) + (x & 3);
	return CRGBA(pixels[4 * p], pixels[4 * p + 1], pixels[4 * p + 2], pixels[4 * p + 3]);
}

namespace
{
// Mirrors fields of `bits` wide in each row of `rowBits` (4 fields a row, `rows` rows, in one
// 64-bit value): horizontally or vertically, for a level of side 2 or at least 4.
uint64 mirrorFields(uint64 value, uint32 bits, bool vertical, uint32 side, bool clearRowsOnHalfVertical)
{
	const uint32 rowBits = 4 * bits;
	const uint64 fieldMask = (uint64(1) << bits) - 1;
	const uint64 rowMask = (uint64(1) << rowBits) - 1;
	auto field = [&](uint32 row, uint32 col) { return (value >> (row * rowBits + col * bits)) & fieldMask; };
	auto row = [&](uint32 r) { return (value >> (r * rowBits)) & rowMask; };
	uint64 out = 0;
	if (!vertical)
	{
		for (uint32 r = 0; r < 4; ++r)
			for (uint32 c = 0; c < 4; ++c)
			{
				uint64 v;
				if (side == 2)
					v = c < 2 ? field(r, 1 - c) : 0;
				else
					v = field(r, 3 - c);
				out |= v << (r * rowBits + c * bits);
			}
	}
	else
	{
		for (uint32 r = 0; r < 4; ++r)
		{
			uint64 v;
			if (side == 2)
				v = r < 2 ? row(1 - r) : (clearRowsOnHalfVertical ? 0 : row(r));
			else
				v = row(3 - r);
			out |= v << (r * rowBits);
		}
	}
	return out;
}

void flipColourIndices(uint8* colour, bool vertical, uint32 side)
{
	uint64 v = readLE32(colour + 4);
	v = mirrorFields(v, 2, vertical, side, false);
	for (uint32 i = 0; i < 4; ++i)
		colour[4 + i] = uint8(v >> (8 * i));
}
} // namespace

void CBitmap::flipDXTCMipMap(bool vertical, uint32 mm, TDXTCBlock type)
{
	vxassert(mm<MAX_MIPMAP);
	if (mm >= MAX_MIPMAP)
		return;
	const uint32 w = getWidth(mm), h = getHeight(mm);
	if (w == 0 || h == 0)
		return;
	const uint32 wBlock = (w + 3) / 4, hBlock = (h + 3) / 4;
	const uint32 blockSizeU32 = type == DXT1Block ? 2 : 4;
	vxassert(_Data[mm].size()==wBlock*hBlock*blockSizeU32*4);
	if (uint64(_Data[mm].size()) != uint64(wBlock) * hBlock * blockSizeU32 * 4)
		return;
	if ((vertical && h == 1) || (!vertical && w == 1))
		return;
	const uint32 bb = blockSizeU32 * 4;
	uint8* data = _Data[mm].getPtr();
	uint8 tmp[16];
	if (!vertical)
	{
		for (uint32 r = 0; r < hBlock; ++r)
			for (uint32 j = 0; j < wBlock / 2; ++j)
			{
				uint8* a = data + (size_t(r) * wBlock + j) * bb;
				uint8* b = data + (size_t(r) * wBlock + wBlock - 1 - j) * bb;
				std::memcpy(tmp, a, bb);
				std::memcpy(a, b, bb);
				std::memcpy(b, tmp, bb);
			}
	}
	else
	{
		const size_t rowBytes = size_t(wBlock) * bb;
		std::vector<uint8> rowTmp(rowBytes);
		for (uint32 i = 0; i < hBlock / 2; ++i)
		{
			uint8* a = data + i * rowBytes;
			uint8* b = data + (hBlock - 1 - i) * rowBytes;
			std::memcpy(rowTmp.data(), a, rowBytes);
			std::memcpy(a, b, rowBytes);
			std::memcpy(b, rowTmp.data(), rowBytes);
		}
	}
	const uint32 side = vertical ? h : w;
	const uint32 sideRule = side == 2 ? 2 : 4;
	for (size_t k = 0; k < size_t(wBlock) * hBlock; ++k)
	{
		uint8* block = data + k * bb;
		if (type == DXT1Block)
		{
			flipColourIndices(block, vertical, sideRule);
			continue;
		}
		flipColourIndices(block + 8, vertical, sideRule);
		if (type == DXT3Block)
		{
			uint64 v = 0;
			for (uint32 i = 0; i < 8; ++i)
				v |= uint64(block[i]) << (8 * i);
			v = mirrorFields(v, 4, vertical, sideRule, false);
			for (uint32 i = 0; i < 8; ++i)
				block[i] = uint8(v >> (8 * i));
		}
		else
		{
			uint64 v = dxt5AlphaBits(block);
			v = mirrorFields(v, 3, vertical, sideRule, true);
			for (uint32 i = 0; i < 6; ++i)
				block[2 + i] = uint8(v >> (8 * i));
		}
	}
}

void CBitmap::flipDXTCLevels(bool vertical)
{
	TDXTCBlock type;
	switch (PixelFormat)
	{
		case DXTC1:
		case DXTC1Alpha:
			type = DXT1Block;
			break;
		case DXTC3:
			type = DXT3Block;
			break;
		case DXTC5:
			type = DXT5Block;
			break;
		default:
			return;
	}
	if (!isPowerOf2(sint32(getWidth())) || !isPowerOf2(sint32(getHeight())))
		return;
	for (uint32 i = 0; i < _MipMapCount && i < MAX_MIPMAP; ++i)
		flipDXTCMipMap(vertical, i, type);
}

} // namespace VXMISC

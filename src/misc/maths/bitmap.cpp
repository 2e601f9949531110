#include "vyx/misc/bitmap.h"

#include <algorithm>
#include <cstring>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"

namespace VXMISC
{

ESeekFailed::ESeekFailed(const std::string& reason) : EStream(reason) {}

const uint32 CBitmap::bitPerPixels[ModeCount] = {
    32, // RGBA
    8,  // Luminance
    8,  // Alpha
    16, // AlphaLuminance
    4,  // DXTC1
    4,  // DXTC1Alpha
    8,  // DXTC3
    8,  // DXTC5
    16, // DsDt
};

CBitmap::CBitmap() = default;

CBitmap::CBitmap(const CBitmap& other)
{
	*this = other;
}

CBitmap& CBitmap::operator=(const CBitmap& other)
{
	if (this == &other)
		return *this;
	for (uint32 i = 0; i < MAX_MIPMAP; ++i)
		_Data[i] = other._Data[i];
	_MipMapCount = other._MipMapCount;
	_GreyAsAlpha = other._GreyAsAlpha;
	_Width = other._Width;
	_Height = other._Height;
	PixelFormat = other.PixelFormat;
	return *this;
}

CBitmap::~CBitmap() = default;

void CBitmap::swap(CBitmap& other)
{
	if (this == &other)
		return;
	std::swap(PixelFormat, other.PixelFormat);
	std::swap(_MipMapCount, other._MipMapCount);
	std::swap(_GreyAsAlpha, other._GreyAsAlpha);
	std::swap(_Width, other._Width);
	std::swap(_Height, other._Height);
	for (uint32 i = 0; i < MAX_MIPMAP; ++i)
		_Data[i].swap(other._Data[i]);
}

namespace
{
// Side of level mipMap derived from level 0 (see getWidth); the other side drives the 1x1 stop.
uint32 levelSide(uint32 side, uint32 other, uint32 mipMap)
{
	if (mipMap == 0)
		return side;
	uint32 w = side, h = other;
	for (uint32 level = 1; level <= mipMap; ++level)
	{
		// A level after a 1x1 one (from level 1 on) does not exist.
		if (level > 1 && w == 1 && h == 1)
			return 0;
		uint32 nw = (w + 1) >> 1, nh = (h + 1) >> 1;
		if (nw == w && nh == h && !(w == 1 && h == 1))
			// A fixed point with a zero side: every further level is the same.
			return w;
		w = nw;
		h = nh;
	}
	return w;
}
} // namespace

uint32 CBitmap::getWidth(uint32 mipMap) const
{
	return levelSide(_Width, _Height, mipMap);
}

uint32 CBitmap::getHeight(uint32 mipMap) const
{
	return levelSide(_Height, _Width, mipMap);
}

uint32 CBitmap::getFullMipMapCount() const
{
	if (_MipMapCount == 0)
		return 0;
	uint32 w = getWidth(), h = getHeight();
	if (!isPowerOf2(sint32(w)) || !isPowerOf2(sint32(h)) || sint32(w) < 0 || sint32(h) < 0)
		return 1;
	uint32 count = 1;
	while (w > 1 || h > 1)
	{
		w = (w + 1) >> 1;
		h = (h + 1) >> 1;
		++count;
	}
	return count;
}

CObjectVector<uint8, false>& CBitmap::getPixels(uint32 numMipMap)
{
	vxassert(numMipMap<MAX_MIPMAP);
	return _Data[numMipMap < MAX_MIPMAP ? numMipMap : 0];
}

const CObjectVector<uint8, false>& CBitmap::getPixels(uint32 numMipMap) const
{
	vxassert(numMipMap<MAX_MIPMAP);
	return _Data[numMipMap < MAX_MIPMAP ? numMipMap : 0];
}

void CBitmap::resizeMipMap(uint32 numMipMap, sint32 width, sint32 height, bool reset)
{
	vxassert(numMipMap<MAX_MIPMAP);
	if (numMipMap >= MAX_MIPMAP)
		return;
	_Data[numMipMap].clear();
	if (width <= 0 || height <= 0)
		return;
	// ceil4 in signed arithmetic as the layout asks, counted in 64 bits so no size can wrap.
	const uint64 w4 = uint64(((sint64(width) + 3) / 4) * 4);
	const uint64 h4 = uint64(((sint64(height) + 3) / 4) * 4);
	const uint32 bpp = PixelFormat < ModeCount ? bitPerPixels[PixelFormat] : 0;
	const uint64 bytes = w4 * h4 * bpp / 8;
	if (bytes > 0xffffffffu)
		throw EReallocationFailed();
	_Data[numMipMap].resize(uint32(bytes));
	if (reset && bytes)
		std::memset(_Data[numMipMap].getPtr(), 0, size_t(bytes));
}

void CBitmap::resize(sint32 width, sint32 height, TPixelFormat format, bool reset)
{
	releaseMipMaps();
	if (format != DonTKnow)
		PixelFormat = format;
	_Width = uint32(width > 0 ? width : 0);
	_Height = uint32(height > 0 ? height : 0);
	resizeMipMap(0, width, height, reset);
}

void CBitmap::setMipMapCount(uint8 count)
{
	_MipMapCount = count;
}

void CBitmap::reset(TPixelFormat format)
{
	for (uint32 i = 0; i < _MipMapCount && i < MAX_MIPMAP; ++i)
		_Data[i].clear();
	_Width = 0;
	_Height = 0;
	_MipMapCount = 1;
	PixelFormat = format;
}

void CBitmap::releaseMipMaps()
{
	if (_MipMapCount < 2)
		return;
	_MipMapCount = 1;
	for (uint32 i = 1; i < MAX_MIPMAP; ++i)
		_Data[i].clear();
}

void CBitmap::detachMipMaps(CObjectVector<uint8, false>* mipMaps, uint32 maxCount)
{
	if (!mipMaps)
		return;
	const uint32 n = std::min<uint32>(maxCount, std::min<uint32>(_MipMapCount, MAX_MIPMAP));
	for (uint32 i = 0; i < n; ++i)
		_Data[i].swap(mipMaps[i]);
	for (uint32 i = 0; i < MAX_MIPMAP; ++i)
		_Data[i].clear();
	_MipMapCount = 1;
	_Width = 0;
	_Height = 0;
	PixelFormat = RGBA;
	_GreyAsAlpha = true;
}

uint32 CBitmap::level0DataSize() const
{
	uint64 pixels = uint64(_Width) * _Height;
	uint64 bytes = PixelFormat == RGBA ? pixels * 4 : pixels;
	// Never copy more than the level holds.
	return uint32(std::min<uint64>(bytes, _Data[0].size()));
}

void CBitmap::getData(uint8*& extractData) const
{
	if (PixelFormat != RGBA && PixelFormat != Alpha && PixelFormat != Luminance)
	{
		vxassert(false);
		return;
	}
	const uint32 size = level0DataSize();
	if (size)
		std::memcpy(extractData, _Data[0].getPtr(), size);
}

void CBitmap::getDibData(uint8*& extractData) const
{
	if (PixelFormat != RGBA && PixelFormat != Alpha && PixelFormat != Luminance)
	{
		vxassert(false);
		return;
	}
	const uint32 size = level0DataSize();
	const uint32 rowBytes = (PixelFormat == RGBA ? 4 : 1) * _Width;
	if (!size || !rowBytes)
		return;
	const uint32 rows = size / rowBytes;
	const uint8* src = _Data[0].getPtr();
	for (uint32 y = 0; y < rows; ++y)
		std::memcpy(extractData + size_t(y) * rowBytes, src + size_t(rows - 1 - y) * rowBytes, rowBytes);
}

// ---------------------------------------------------------------------------------------------
// Placeholder pictures

namespace
{
struct CGlyphRow
{
	uint8 From1, To1, From2, To2; // column ranges, inclusive; To < From means none
};

// One 16x16 glyph per pattern, rows 0 to 15.
const CGlyphRow ArrowGlyph[16] = {
    {1, 0, 1, 0},  {7, 7, 1, 0}, {6, 8, 1, 0}, {6, 8, 1, 0}, {5, 9, 1, 0}, {5, 9, 1, 0}, {4, 10, 1, 0}, {4, 10, 1, 0},
    {3, 11, 1, 0}, {6, 8, 1, 0}, {6, 8, 1, 0}, {6, 8, 1, 0}, {6, 8, 1, 0}, {6, 8, 1, 0}, {6, 8, 1, 0},  {1, 0, 1, 0},
};

const CGlyphRow TwoGlyph[16] = {
    {1, 0, 1, 0},   {1, 0, 1, 0},  {6, 9, 1, 0},  {5, 10, 1, 0}, {4, 6, 10, 11}, {4, 5, 10, 11},
    {10, 11, 1, 0}, {9, 10, 1, 0}, {8, 10, 1, 0}, {7, 9, 1, 0},  {6, 8, 1, 0},   {5, 7, 1, 0},
    {4, 11, 1, 0},  {4, 11, 1, 0}, {1, 0, 1, 0},  {1, 0, 1, 0},
};

// The glyph repeated four times in a 32x32 byte pattern.
void buildPattern(const CGlyphRow glyph[16], uint8 pattern[1024])
{
	for (uint32 y = 0; y < 32; ++y)
		for (uint32 x = 0; x < 32; ++x)
		{
			const CGlyphRow& row = glyph[y % 16];
			const uint32 gx = x % 16;
			const bool set = (gx >= row.From1 && gx <= row.To1) || (gx >= row.From2 && gx <= row.To2);
			pattern[y * 32 + x] = set ? 1 : 0;
		}
}
} // namespace

void CBitmap::makeFromBitPattern(const uint8 bitPattern[1024])
{
	PixelFormat = RGBA;
	_MipMapCount = 1;
	_Width = 32;
	_Height = 32;
	for (uint32 i = 1; i < MAX_MIPMAP; ++i)
		_Data[i].clear();
	_Data[0].resize(4096);
	uint8* p = _Data[0].getPtr();
	for (uint32 i = 0; i < 1024; ++i, p += 4)
	{
		const CRGBA c = bitPattern[i] ? CRGBA(255, 255, 255, 255) : CRGBA(128, 128, 128, 64);
		p[0] = c.R;
		p[1] = c.G;
		p[2] = c.B;
		p[3] = c.A;
	}
}

void CBitmap::makeDummy()
{
	uint8 pattern[1024];
	buildPattern(ArrowGlyph, pattern);
	makeFromBitPattern(pattern);
}

void CBitmap::makeNotPowerOf2Dummy()
{
	uint8 pattern[1024];
	buildPattern(TwoGlyph, pattern);
	makeFromBitPattern(pattern);
}

namespace
{
// The colour components of a JPEG file's frame, found by walking its segments from the start of
// image (a profile or a thumbnail may come first); 0 when no frame header comes.
uint32 jpegComponents(IStream& in, uint32 size)
{
	for (uint32 pos = 2; pos + 4 <= size;)
	{
		uint8 segment[4];
		in.seek(sint32(pos), IStream::begin);
		in.serialBuffer(segment, 4);
		const uint32 marker = segment[1], length = uint32(segment[2]) << 8 | segment[3];
		if (segment[0] != 0xFF || length < 2)
			return 0;
		// Start of frame: precision, height, width, then the component count.
		if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
		{
			if (length < 8 || pos + 10 > size)
				return 0;
			uint8 frame[6];
			in.serialBuffer(frame, 6);
			return frame[5];
		}
		pos += 2 + length;
	}
	return 0;
}
} // namespace

std::string unreadPictureFormat(IStream& picture)
{
	// Up to a DDS file's four-character code of its pixels.
	uint8 head[88] = {};
	uint32 size = 0;
	try
	{
		if (!picture.seek(0, IStream::begin))
			return std::string();
		size = picture.getStreamSize();
		if (size < 3)
			return std::string();
		picture.serialBuffer(head, std::min<uint32>(sizeof(head), size));
	}
	catch (const EStream&)
	{
		return std::string();
	}
	const auto notRead = [](const char* format, const char* way)
	{ return std::string(format) + " is not a texture format the engine reads: " + way; };
	if (head[0] == 'B' && head[1] == 'M')
		return notRead("BMP", "convert it to TGA or PNG");
	if (head[0] == 0x0a && head[1] <= 5 && head[2] == 1)
		return notRead("PCX", "convert it to TGA or PNG");
	if (head[1] == 1 && (head[2] == 1 || head[2] == 9))
		return notRead("colour-mapped TGA", "save it as true-colour TGA or PNG");
	if (size >= 18 && head[1] == 0 && (head[2] == 2 || head[2] == 10) && head[16] == 15)
		return notRead("15-bit TGA", "save it as 16, 24 or 32-bit TGA or PNG");
	if (std::memcmp(head, "DDS ", 4) == 0 && std::memcmp(head + 84, "DXT1", 4) != 0 &&
	    std::memcmp(head + 84, "DXT3", 4) != 0 && std::memcmp(head + 84, "DXT5", 4) != 0)
		return notRead("DDS without DXT1, DXT3 or DXT5 blocks", "save it so, or as TGA or PNG");
	const bool jpegWithoutJfif = head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] != 0xE0;
	// Printed inks (CMYK, or YCCK) read after a JFIF header alone, which their writers seldom put.
	try
	{
		if (jpegWithoutJfif && jpegComponents(picture, size) == 4)
			return notRead("CMYK JPEG without a JFIF header", "save it as RGB");
	}
	catch (const EStream&)
	{
	}
	// Any other JPEG whose first segment is no JFIF header: a camera's Exif photo, for one.
	if (jpegWithoutJfif)
		return notRead("JPEG that starts with no JFIF header, as a camera's photo does,",
		               "save it with one, or as TGA or PNG");
	return std::string();
}

} // namespace VXMISC

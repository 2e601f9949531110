// Pixel-format conversion between the uncompressed formats, and decompression to RGBA.
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define VX_PIXEL_ROWS_SSSE3 1
#endif

#include "pixel_rows.h"
#include "vyx/misc/bitmap.h"

namespace VXMISC
{

namespace
{

#ifdef VX_PIXEL_ROWS_SSSE3
// Four pixels per shuffle; 16 bytes read for 12, so it stops two pixels before the row's end.
// In place (src = dst + width) each store lands on bytes already read.
__attribute__((target("ssse3"))) uint32 expandRow3To4Ssse3(const uint8* src, uint32 width, uint8* dst, bool swapRedBlue)
{
	const __m128i order = swapRedBlue ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
	                                  : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
	const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
	uint32 x = 0;
	for (; x + 6 <= width; x += 4)
	{
		const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(x) * 3));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(x) * 4),
		                 _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
	}
	return x;
}

const bool HasSsse3 = []
{
	__builtin_cpu_init();
	return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

typedef CObjectVector<uint8, false> TLevel;

uint32 bytesPerPixel(CBitmap::TPixelFormat f)
{
	return CBitmap::bitPerPixels[f] / 8;
}

bool uncompressed(CBitmap::TPixelFormat f)
{
	return f == CBitmap::RGBA || f == CBitmap::Luminance || f == CBitmap::Alpha || f == CBitmap::AlphaLuminance;
}

// Grey of a colour; the weights add up to 255.
uint8 grey(uint8 r, uint8 g, uint8 b)
{
	return uint8((77u * r + 150u * g + 28u * b) / 255u);
}

// One pixel: reads from the source layout, writes the target layout.
void convertPixel(CBitmap::TPixelFormat from, CBitmap::TPixelFormat to, const uint8* s, uint8* d)
{
	// Source as (L or grey, A) plus the colour for RGBA.
	switch (to)
	{
		case CBitmap::RGBA:
			switch (from)
			{
				case CBitmap::Luminance:
					d[0] = d[1] = d[2] = s[0];
					d[3] = 255;
					break;
				case CBitmap::Alpha:
					d[0] = d[1] = d[2] = 255;
					d[3] = s[0];
					break;
				case CBitmap::AlphaLuminance:
					d[0] = d[1] = d[2] = s[0];
					d[3] = s[1];
					break;
				default:
					break;
			}
			break;
		case CBitmap::AlphaLuminance:
			switch (from)
			{
				case CBitmap::RGBA:
					d[0] = grey(s[0], s[1], s[2]);
					d[1] = s[3];
					break;
				case CBitmap::Luminance:
					d[0] = s[0];
					d[1] = 255;
					break;
				case CBitmap::Alpha:
					d[0] = 0;
					d[1] = s[0];
					break;
				default:
					break;
			}
			break;
		case CBitmap::Luminance:
			switch (from)
			{
				case CBitmap::RGBA:
					d[0] = grey(s[0], s[1], s[2]);
					break;
				case CBitmap::Alpha:
					d[0] = s[0];
					break;
				case CBitmap::AlphaLuminance:
					d[0] = s[0];
					break;
				default:
					break;
			}
			break;
		case CBitmap::Alpha:
			switch (from)
			{
				case CBitmap::RGBA:
					d[0] = s[3];
					break;
				case CBitmap::Luminance:
					d[0] = s[0];
					break;
				case CBitmap::AlphaLuminance:
					d[0] = s[1];
					break;
				default:
					break;
			}
			break;
		default:
			break;
	}
}

} // namespace

// Builds every new level aside and swaps them in only once all exist, so that a failed
// allocation leaves the bitmap whole in its old format.
static bool convertUncompressed(CBitmap& bm, CBitmap::TPixelFormat to)
{
	const CBitmap::TPixelFormat from = bm.PixelFormat;
	if (from == to)
		return true;
	if (!uncompressed(from) || !uncompressed(to))
		return false;
	if (uint64(bm.getWidth()) * bm.getHeight() == 0)
		return false;
	const uint32 sb = bytesPerPixel(from), db = bytesPerPixel(to);
	const uint32 count = std::min<uint32>(bm.getMipMapCount(), CBitmap::MAX_MIPMAP);
	TLevel converted[CBitmap::MAX_MIPMAP];
	for (uint32 level = 0; level < count; ++level)
	{
		const TLevel& src = bm.getPixels(level);
		const uint32 pixels = src.size() / sb;
		if (uint64(pixels) * db > 0xffffffffu)
			throw EReallocationFailed();
		converted[level].resize(pixels * db);
		const uint8* s = src.getPtr();
		uint8* d = converted[level].getPtr();
		for (uint32 i = 0; i < pixels; ++i)
			convertPixel(from, to, s + size_t(i) * sb, d + size_t(i) * db);
	}
	for (uint32 level = 0; level < count; ++level)
		bm.getPixels(level).swap(converted[level]);
	bm.PixelFormat = to;
	return true;
}

bool CBitmap::convertToType(TPixelFormat type)
{
	if (PixelFormat == type)
		return true;
	switch (type)
	{
		case RGBA:
			return convertToRGBA();
		case Luminance:
			return convertToLuminance();
		case Alpha:
			return convertToAlpha();
		case AlphaLuminance:
			return convertToAlphaLuminance();
		case DXTC5:
			return convertToDXTC5();
		default:
			return false;
	}
}

bool CBitmap::convertToRGBA()
{
	switch (PixelFormat)
	{
		case RGBA:
			return true;
		case Luminance:
		case Alpha:
		case AlphaLuminance:
			return convertUncompressed(*this, RGBA);
		case DXTC1:
			return decodeDXTC1(false);
		case DXTC1Alpha:
			return decodeDXTC1(true);
		case DXTC3:
			return decodeDXTC3();
		case DXTC5:
			return decodeDXTC5();
		default:
			return false;
	}
}

bool CBitmap::convertToLuminance()
{
	return convertUncompressed(*this, Luminance);
}

bool CBitmap::convertToAlpha()
{
	return convertUncompressed(*this, Alpha);
}

bool CBitmap::convertToAlphaLuminance()
{
	return convertUncompressed(*this, AlphaLuminance);
}

bool CBitmap::convertToDXTC5()
{
	// Nothing compresses here.
	return false;
}

void expandRowIndexed(const uint8* src, uint32 width, const uint32* table, uint8* dst)
{
	// Eight indices read before their 32 bytes are written.
	uint32 x = 0;
	for (; x + 8 <= width; x += 8)
	{
		uint32 v[8];
		for (int i = 0; i < 8; ++i)
			v[i] = table[src[x + i]];
		std::memcpy(dst + size_t(x) * 4, v, sizeof(v));
	}
	for (; x < width; ++x)
		std::memcpy(dst + size_t(x) * 4, &table[src[x]], 4);
}

void expandRow3To4(const uint8* src, uint32 width, uint8* dst, bool swapRedBlue)
{
	uint32 x = 0;
#ifdef VX_PIXEL_ROWS_SSSE3
	if (HasSsse3)
	{
		x = expandRow3To4Ssse3(src, width, dst, swapRedBlue);
		src += size_t(x) * 3;
		dst += size_t(x) * 4;
	}
#endif
	// Four bytes loaded for each pixel but the last, turned to R G B 255 in one word.
	for (; x + 1 < width; ++x, src += 3, dst += 4)
	{
		uint32 v;
		std::memcpy(&v, src, 4);
		if constexpr (std::endian::native == std::endian::big)
			v = __builtin_bswap32(v);
		v = swapRedBlue ? (__builtin_bswap32(v) >> 8) : (v & 0xffffffu);
		v |= 0xff000000u;
		if constexpr (std::endian::native == std::endian::big)
			v = __builtin_bswap32(v);
		std::memcpy(dst, &v, 4);
	}
	for (; x < width; ++x, src += 3, dst += 4)
	{
		const uint8 a = src[0], g = src[1], c = src[2];
		dst[0] = swapRedBlue ? c : a;
		dst[1] = g;
		dst[2] = swapRedBlue ? a : c;
		dst[3] = 255;
	}
}

} // namespace VXMISC

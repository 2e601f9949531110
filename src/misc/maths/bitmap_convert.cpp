// Pixel-format conversion between the uncompressed formats, and decompression to RGBA.
#include <algorithm>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <immintrin.h>
#define VX_PIXEL_ROWS_X86 1
#endif

#include "pixel_rows.h"
#include "vyx/misc/bitmap.h"

namespace VXMISC
{

namespace
{

#ifdef VX_PIXEL_ROWS_X86
// Streamed stores fill whole lines of this size (see streamRow).
const size_t Line = 64;

// Four pixels per shuffle; 16 bytes read for 12, so it stops two pixels before the row's end.
// In place (src = dst + width) each store lands on bytes already read. Streamed, dst starts a
// line and the pixels go sixteen at a time, a line each.
template <bool Streamed>
__attribute__((target("ssse3"))) uint32 expandRow3To4Ssse3(const uint8* src, uint32 width, uint8* dst, bool swapRedBlue)
{
	const __m128i order = swapRedBlue ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
	                                  : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
	const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
	const uint32 step = Streamed ? 16 : 4;
	uint32 x = 0;
	for (; x + step + 2 <= width; x += step)
		for (uint32 i = x; i < x + step; i += 4)
		{
			const __m128i v = _mm_or_si128(
			    _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(i) * 3)), order), alpha);
			if constexpr (Streamed)
				_mm_stream_si128(reinterpret_cast<__m128i*>(dst + size_t(i) * 4), v);
			else
				_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(i) * 4), v);
		}
	return x;
}

#define VX_AVX512_VBMI "avx512f,avx512bw,avx512vbmi"

// Sixteen pixels, a line, per byte permutation that merges in the alpha; exactly the 48 bytes read.
// In place as above. Streamed, dst starts a line.
template <bool Streamed>
__attribute__((target(VX_AVX512_VBMI))) uint32 expandRow3To4Avx512(const uint8* src, uint32 width, uint8* dst,
                                                                   bool swapRedBlue)
{
	alignas(64) uint8 index[64];
	for (uint32 i = 0; i < 16; ++i)
	{
		index[i * 4] = uint8(i * 3 + (swapRedBlue ? 2 : 0));
		index[i * 4 + 1] = uint8(i * 3 + 1);
		index[i * 4 + 2] = uint8(i * 3 + (swapRedBlue ? 0 : 2));
		index[i * 4 + 3] = 0;
	}
	const __m512i order = _mm512_load_si512(index);
	const __m512i alpha = _mm512_set1_epi32(int(0xff000000u));
	uint32 x = 0;
	for (; x + 16 <= width; x += 16)
	{
		const __m512i v = _mm512_maskz_loadu_epi8(0xffffffffffffull, src + size_t(x) * 3);
		const __m512i p = _mm512_mask_permutexvar_epi8(alpha, 0x7777777777777777ull, order, v);
		if constexpr (Streamed)
			_mm512_stream_si512(reinterpret_cast<__m512i*>(dst + size_t(x) * 4), p);
		else
			_mm512_storeu_si512(dst + size_t(x) * 4, p);
	}
	return x;
}

// The high bytes of 64 samples, a line, at a time. Streamed, dst starts a line.
template <bool Streamed>
__attribute__((target(VX_AVX512_VBMI))) size_t highBytes16Avx512(const uint8* src, size_t n, uint8* dst)
{
	size_t i = 0;
	for (; i + 64 <= n; i += 64)
		for (size_t k = i; k < i + 64; k += 32)
		{
			// The samples' first bytes are the low bytes of little-endian words.
			const __m256i v = _mm512_maskz_cvtepi16_epi8(__mmask32(~0u), _mm512_loadu_si512(src + 2 * k));
			if constexpr (Streamed)
				_mm256_stream_si256(reinterpret_cast<__m256i*>(dst + k), v);
			else
				_mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), v);
		}
	return i;
}

// As highBytes16Avx512, with SSE2.
template <bool Streamed> size_t highBytes16Sse2(const uint8* src, size_t n, uint8* dst)
{
	auto load = [](const uint8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
	const __m128i low = _mm_set1_epi16(0xff);
	size_t i = 0;
	for (; i + 64 <= n; i += 64)
		for (size_t k = i; k < i + 64; k += 16)
		{
			const __m128i v =
			    _mm_packus_epi16(_mm_and_si128(load(src + 2 * k), low), _mm_and_si128(load(src + 2 * k + 16), low));
			if constexpr (Streamed)
				_mm_stream_si128(reinterpret_cast<__m128i*>(dst + k), v);
			else
				_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), v);
		}
	return i;
}

// Whole lines; dst starts a line.
__attribute__((target(VX_AVX512_VBMI))) size_t streamLinesAvx512(uint8* dst, const uint8* src, size_t n)
{
	size_t i = 0;
	for (; i + 64 <= n; i += 64)
		_mm512_stream_si512(reinterpret_cast<__m512i*>(dst + i), _mm512_loadu_si512(src + i));
	return i;
}

size_t streamLinesSse2(uint8* dst, const uint8* src, size_t n)
{
	size_t i = 0;
	for (; i + 64 <= n; i += 64)
		for (size_t k = i; k < i + 64; k += 16)
			_mm_stream_si128(reinterpret_cast<__m128i*>(dst + k),
			                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k)));
	return i;
}

const bool HasSsse3 = []
{
	__builtin_cpu_init();
	return __builtin_cpu_supports("ssse3") != 0;
}();

const bool HasAvx512 = []
{
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
	       __builtin_cpu_supports("avx512vbmi");
}();

// The bytes from p to the next line's start, at most n.
size_t toLine(const void* p, size_t n)
{
	return std::min(n, (Line - (reinterpret_cast<uintptr_t>(p) & (Line - 1))) & (Line - 1));
}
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

void expandRow3To4(const uint8* src, uint32 width, uint8* dst, bool swapRedBlue, bool streamed)
{
	// Pixels from x to last one at a time: four bytes loaded for each but the row's last, turned
	// to R G B 255 in one word.
	auto plain = [&](uint32 x, uint32 last)
	{
		for (; x < last && x + 1 < width; ++x)
		{
			uint32 v;
			std::memcpy(&v, src + size_t(x) * 3, 4);
			if constexpr (std::endian::native == std::endian::big)
				v = __builtin_bswap32(v);
			v = swapRedBlue ? (__builtin_bswap32(v) >> 8) : (v & 0xffffffu);
			v |= 0xff000000u;
			if constexpr (std::endian::native == std::endian::big)
				v = __builtin_bswap32(v);
			std::memcpy(dst + size_t(x) * 4, &v, 4);
		}
		for (; x < last; ++x)
		{
			const uint8 a = src[size_t(x) * 3], g = src[size_t(x) * 3 + 1], c = src[size_t(x) * 3 + 2];
			dst[size_t(x) * 4] = swapRedBlue ? c : a;
			dst[size_t(x) * 4 + 1] = g;
			dst[size_t(x) * 4 + 2] = swapRedBlue ? a : c;
			dst[size_t(x) * 4 + 3] = 255;
		}
	};
	uint32 x = 0;
#ifdef VX_PIXEL_ROWS_X86
	if (HasSsse3)
	{
		auto vector = [&](uint32 (*f)(const uint8*, uint32, uint8*, bool))
		{ x += f(src + size_t(x) * 3, width - x, dst + size_t(x) * 4, swapRedBlue); };
		// Streamed: the pixels before the first line plainly, the whole lines streamed.
		if (streamed && (reinterpret_cast<uintptr_t>(dst) & 3) == 0)
		{
			x = uint32(toLine(dst, size_t(width) * 4) / 4);
			plain(0, x);
			vector(HasAvx512 ? expandRow3To4Avx512<true> : expandRow3To4Ssse3<true>);
		}
		if (HasAvx512)
			vector(expandRow3To4Avx512<false>);
		vector(expandRow3To4Ssse3<false>);
	}
#endif
	plain(x, width);
}

void streamRow(uint8* dst, const uint8* src, size_t n)
{
	size_t i = 0;
#ifdef VX_PIXEL_ROWS_X86
	i = toLine(dst, n);
	std::memcpy(dst, src, i);
	i += (HasAvx512 ? streamLinesAvx512 : streamLinesSse2)(dst + i, src + i, n - i);
#endif
	std::memcpy(dst + i, src + i, n - i);
}

void fenceRows()
{
#ifdef VX_PIXEL_ROWS_X86
	_mm_sfence();
#endif
}

void highBytes16(const uint8* src, size_t n, uint8* dst, bool streamed)
{
	size_t i = 0;
	auto plain = [&](size_t last)
	{
		for (; i < last; ++i)
			dst[i] = src[2 * i];
	};
#ifdef VX_PIXEL_ROWS_X86
	auto vector = [&](size_t (*f)(const uint8*, size_t, uint8*)) { i += f(src + 2 * i, n - i, dst + i); };
	if (streamed)
	{
		plain(toLine(dst, n));
		vector(HasAvx512 ? highBytes16Avx512<true> : highBytes16Sse2<true>);
	}
	vector(HasAvx512 ? highBytes16Avx512<false> : highBytes16Sse2<false>);
#endif
	plain(n);
}

} // namespace VXMISC

/*
 * Colour conversions to and from HLS, text, streams and floats, plus add, modulate and subtract
 * over whole arrays. The three array operations share one route: colourArray reads the processor
 * flag once per call and picks a loop, which computes each colour with either packed SSE2 or the
 * plain per-colour methods. Both variants are meant to give the same bytes, so a change to one
 * formula has to be made in the other.
 */
#include "vyx/misc/rgba.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vyx/misc/stream.h"
#include "vyx/misc/system_info.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define VX_PACKED_COLOURS 1
#endif

namespace VXMISC
{

// The packed path is written with SSE2 byte operations, part of every x86-64 processor; the flag
// follows the processor's MMX report as the colour code has always done.
std::atomic<bool> MMXAvailable{CSystemInfo::hasMMX()};
std::atomic<bool> SSEAvailable{CSystemInfo::hasSSE()};

// constinit makes these ready before any dynamic initialiser runs, so other static objects can use
// them.
constinit const CRGBA CRGBA::Black(0, 0, 0, 255);
constinit const CRGBA CRGBA::Red(255, 0, 0, 255);
constinit const CRGBA CRGBA::Green(0, 255, 0, 255);
constinit const CRGBA CRGBA::Yellow(255, 255, 0, 255);
constinit const CRGBA CRGBA::Blue(0, 0, 255, 255);
constinit const CRGBA CRGBA::Magenta(255, 0, 255, 255);
constinit const CRGBA CRGBA::Cyan(0, 255, 255, 255);
constinit const CRGBA CRGBA::White(255, 255, 255, 255);

// ---------------------------------------------------------------------------------------------
// HLS

bool CRGBA::convertToHLS(float& h, float& l, float& s) const
{
	float r = R / 255.f, g = G / 255.f, b = B / 255.f;
	float maxV = r > g ? r : g;
	maxV = maxV > b ? maxV : b;
	float minV = r < g ? r : g;
	minV = minV < b ? minV : b;
	if (minV == maxV)
	{
		h = 0.f;
		l = maxV;
		s = 0.f;
		return true;
	}
	l = (maxV + minV) * 0.5f;
	float d = maxV - minV;
	s = l > 0.5f ? d / (2.f - maxV - minV) : d / (maxV + minV);
	float hue;
	if (r == maxV)
		hue = (g - b) / d;
	else if (g == maxV)
		hue = (b - r) / d + 2.f;
	else
		hue = (r - g) / d + 4.f;
	hue *= 60.f;
	// Hues between magenta and red come out negative: magenta gives (0 - 1) / 1 = -1, so -60,
	// which becomes 300.
	if (hue < 0.f)
		hue += 360.f;
	h = hue;
	return false;
}

namespace
{
// One channel as a function of hue: up from m1 to m2 over 0 to 60 degrees, flat to 180, down again
// to 240, then m1. One correction by 360 is enough for a hue of 0 to 360 shifted by 120.
float hlsValue(float m1, float m2, float x)
{
	if (x > 360.f)
		x -= 360.f;
	else if (x < 0.f)
		x += 360.f;
	if (x < 60.f)
		return m1 + (m2 - m1) * x / 60.f;
	if (x < 180.f)
		return m2;
	if (x < 240.f)
		return m1 + (m2 - m1) * (240.f - x) / 60.f;
	return m1;
}

uint8 hlsChannel(float m1, float m2, float x)
{
	float v = hlsValue(m1, m2, x);
	// A hue far outside the circle would run off the ramp, so the clamp keeps the cast to a byte
	// in range.
	v = v < 0.f ? 0.f : v > 1.f ? 1.f : v;
	return uint8(v * 255.f);
}
} // namespace

void CRGBA::buildFromHLS(float h, float l, float s)
{
	l = l < 0.f ? 0.f : l > 1.f ? 1.f : l;
	s = s < 0.f ? 0.f : s > 1.f ? 1.f : s;
	// m2 and m1 are the highest and lowest channel values, with l as their mean. Hue 0, l 0.5 and
	// s 1 give 1 and 0: red reads the curve at 120 and gets 255, green at 0 and blue at 240 both
	// get 0.
	float m2 = l <= 0.5f ? l * (1.f + s) : l + s - l * s;
	float m1 = 2.f * l - m2;
	if (s == 0.f)
	{
		R = G = B = uint8(l * 255.f);
		return;
	}
	R = hlsChannel(m1, m2, h + 120.f);
	G = hlsChannel(m1, m2, h);
	B = hlsChannel(m1, m2, h - 120.f);
}

// ---------------------------------------------------------------------------------------------
// Serial and text

void CRGBA::serial(IStream& f)
{
	f.serial(R);
	f.serial(G);
	f.serial(B);
	f.serial(A);
}

std::string CRGBA::toString() const
{
	char buf[32];
	std::snprintf(buf, sizeof(buf), "%hu %hu %hu %hu", (unsigned short)R, (unsigned short)G, (unsigned short)B,
	              (unsigned short)A);
	return buf;
}

bool CRGBA::fromString(const std::string& text)
{
	*this = parse(text.c_str());
	return true;
}

// Fields that can't be read keep 255 and the rest are clamped: "10 20" gives (10, 20, 255, 255)
// and "300 -5 0" gives (255, 0, 0, 255).
CRGBA CRGBA::parse(const char* text)
{
	if (!text)
		return White;
	int v[4] = {255, 255, 255, 255};
	std::sscanf(text, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]);
	for (int& c : v)
		c = c < 0 ? 0 : c > 255 ? 255 : c;
	return CRGBA(uint8(v[0]), uint8(v[1]), uint8(v[2]), uint8(v[3]));
}

void CBGRA::serial(IStream& f)
{
	f.serial(B);
	f.serial(G);
	f.serial(R);
	f.serial(A);
}

CRGBAF::operator CRGBA() const
{
	// Clamped before the cast, which then drops the fraction: 0.5 becomes 127.
	auto channel = [](float v) { return uint8(std::clamp(v * 255.f, 0.f, 255.f)); };
	return CRGBA(channel(R), channel(G), channel(B), channel(A));
}

void CRGBAF::serial(IStream& f)
{
	f.serial(R);
	f.serial(G);
	f.serial(B);
	f.serial(A);
}

// ---------------------------------------------------------------------------------------------
// Array operations

namespace
{
enum class TColourOp
{
	Add,
	Modulate,
	Subtract
};

inline CRGBA plainOp(TColourOp op, const CRGBA& a, const CRGBA& b)
{
	CRGBA r;
	switch (op)
	{
		case TColourOp::Add:
			r.add(a, b);
			break;
		case TColourOp::Modulate:
			r.modulate(a, b);
			break;
		case TColourOp::Subtract:
			r.sub(a, b);
			break;
	}
	return r;
}

#ifdef VX_PACKED_COLOURS
// One colour with packed byte arithmetic; the same bytes as the plain formulas.
inline CRGBA packedOp(TColourOp op, const CRGBA& a, const CRGBA& b)
{
	uint32 ia, ib;
	std::memcpy(&ia, &a, 4);
	std::memcpy(&ib, &b, 4);
	__m128i va = _mm_cvtsi32_si128(int(ia));
	__m128i vb = _mm_cvtsi32_si128(int(ib));
	__m128i vr;
	switch (op)
	{
		case TColourOp::Add:
			// Saturating: 200 + 100 stops at 255, and the subtraction below stops at 0.
			vr = _mm_adds_epu8(va, vb);
			break;
		case TColourOp::Subtract:
			vr = _mm_subs_epu8(va, vb);
			break;
		default:
		{
			// Bytes are widened to 16 bits, where the largest product, 65025, still fits. Dividing
			// by 256 rather than 255 means white darkens slightly: 200 * 255 >> 8 is 199.
			const __m128i zero = _mm_setzero_si128();
			__m128i wa = _mm_unpacklo_epi8(va, zero);
			__m128i wb = _mm_unpacklo_epi8(vb, zero);
			vr = _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(wa, wb), 8), zero);
			break;
		}
	}
	uint32 ir = uint32(_mm_cvtsi128_si32(vr));
	CRGBA r;
	std::memcpy(static_cast<void*>(&r), &ir, 4);
	return r;
}
#endif

inline CRGBA loadColour(const uint8* p)
{
	CRGBA c;
	std::memcpy(static_cast<void*>(&c), p, 4);
	return c;
}

inline void storeColour(uint8* p, const CRGBA& c)
{
	std::memcpy(p, &c, 4);
}

// Strides are in bytes, and both sources share one. Each result is written dup times in a row, so
// dest needs numColors * dup slots: 2 colours with dup 3 fill 6. Both inputs are loaded before the
// store, so with dup 1 and equal strides dest may be one of the sources; with a larger dup the
// writes would overrun colours not yet read.
template <bool Packed>
void colourLoop(TColourOp op, uint8* dest, const uint8* s1, const uint8* s2, uint numColors, uint srcStride,
                uint destStride, uint dup)
{
	auto compute = [op](const uint8* a, const uint8* b)
	{
#ifdef VX_PACKED_COLOURS
		// Without the SSE2 code this branch vanishes and both instances use the plain formulas.
		if constexpr (Packed)
			return packedOp(op, loadColour(a), loadColour(b));
#endif
		return plainOp(op, loadColour(a), loadColour(b));
	};
	if (dup == 1)
	{
		for (uint n = 0; n < numColors; ++n, s1 += srcStride, s2 += srcStride, dest += destStride)
			storeColour(dest, compute(s1, s2));
	}
	else if (dup == 4)
	{
		for (uint n = 0; n < numColors; ++n, s1 += srcStride, s2 += srcStride)
		{
			CRGBA c = compute(s1, s2);
			storeColour(dest, c);
			storeColour(dest + destStride, c);
			storeColour(dest + 2 * destStride, c);
			storeColour(dest + 3 * destStride, c);
			dest += 4 * destStride;
		}
	}
	else
	{
		for (uint n = 0; n < numColors; ++n, s1 += srcStride, s2 += srcStride)
		{
			storeColour(dest, compute(s1, s2));
			uint8* first = dest;
			dest += destStride;
			for (uint k = 1; k < dup; ++k, dest += destStride)
				std::memcpy(dest, first, 4);
		}
	}
}

void colourArray(TColourOp op, CRGBA* dest, const CRGBA* src1, const CRGBA* src2, uint numColors, uint srcStride,
                 uint destStride, uint dup)
{
	if (numColors == 0 || dup == 0)
		return;
	uint8* d = reinterpret_cast<uint8*>(dest);
	const uint8* a = reinterpret_cast<const uint8*>(src1);
	const uint8* b = reinterpret_cast<const uint8*>(src2);
	// Relaxed order is enough, as the flag guards no other data. Testing it here keeps the check
	// out of the loop.
	if (MMXAvailable.load(std::memory_order_relaxed))
		colourLoop<true>(op, d, a, b, numColors, srcStride, destStride, dup);
	else
		colourLoop<false>(op, d, a, b, numColors, srcStride, destStride, dup);
}
} // namespace

void CRGBA::addColors(CRGBA* dest, const CRGBA* src1, const CRGBA* src2, uint numColors, uint srcStride,
                      uint destStride, uint dup)
{
	colourArray(TColourOp::Add, dest, src1, src2, numColors, srcStride, destStride, dup);
}

void CRGBA::modulateColors(CRGBA* dest, const CRGBA* src1, const CRGBA* src2, uint numColors, uint srcStride,
                           uint destStride, uint dup)
{
	colourArray(TColourOp::Modulate, dest, src1, src2, numColors, srcStride, destStride, dup);
}

void CRGBA::subtractColors(CRGBA* dest, const CRGBA* src1, const CRGBA* src2, uint numColors, uint srcStride,
                           uint destStride, uint dup)
{
	colourArray(TColourOp::Subtract, dest, src1, src2, numColors, srcStride, destStride, dup);
}

} // namespace VXMISC

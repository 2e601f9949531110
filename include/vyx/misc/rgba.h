// Colours: CRGBA (8-bit channels, red first), CBGRA (blue first) and CRGBAF (float channels).
// Integer products and blends shift right by 8; sums and differences saturate.
#ifndef VX_RGBA_H
#define VX_RGBA_H

#include <atomic>
#include <string>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class IStream;

// Whether the packed (SIMD) path of the colour array operations is used. Set once at start-up
// from the processor's features; both paths give the same bytes.
extern std::atomic<bool> MMXAvailable;
// Whether SSE can be used (the processor has it and the system runs its instructions).
extern std::atomic<bool> SSEAvailable;

class CRGBA
{
public:
	uint8 R = 0, G = 0, B = 0, A = 0;

	static const CRGBA Black;
	static const CRGBA Red;
	static const CRGBA Green;
	static const CRGBA Yellow;
	static const CRGBA Blue;
	static const CRGBA Magenta;
	static const CRGBA Cyan;
	static const CRGBA White;

	constexpr CRGBA() = default;
	constexpr CRGBA(uint8 r, uint8 g, uint8 b, uint8 a = 255) : R(r), G(g), B(b), A(a) {}

	void set(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		R = r;
		G = g;
		B = b;
		A = a;
	}

	bool operator==(const CRGBA& c) const { return R == c.R && G == c.G && B == c.B && A == c.A; }
	bool operator!=(const CRGBA& c) const { return !(*this == c); }

	// f in 0..256: (c0 * (256 - f) + c1 * f) >> 8 per channel.
	void blend(const CRGBA& c0, const CRGBA& c1, uint f)
	{
		R = uint8((c0.R * (256 - f) + c1.R * f) >> 8);
		G = uint8((c0.G * (256 - f) + c1.G * f) >> 8);
		B = uint8((c0.B * (256 - f) + c1.B * f) >> 8);
		A = uint8((c0.A * (256 - f) + c1.A * f) >> 8);
	}
	// The same for R, G, B only; alpha is left unchanged.
	void blendRGB(const CRGBA& c0, const CRGBA& c1, uint f)
	{
		R = uint8((c0.R * (256 - f) + c1.R * f) >> 8);
		G = uint8((c0.G * (256 - f) + c1.G * f) >> 8);
		B = uint8((c0.B * (256 - f) + c1.B * f) >> 8);
	}
	// 5-6-5 packing by truncation: R >> 3, G >> 2, B >> 3.
	uint16 toRGB565() const { return uint16(((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3)); }
	// R, G, B from a 5-6-5 colour, widened by bit replication; alpha is left unchanged.
	void fromRGB565(uint16 c)
	{
		const uint r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
		R = uint8((r << 3) | (r >> 2));
		G = uint8((g << 2) | (g >> 4));
		B = uint8((b << 3) | (b >> 2));
	}
	// (c0 * c1) >> 8 per channel: 255 * 255 gives 254.
	void modulate(const CRGBA& c0, const CRGBA& c1)
	{
		R = uint8((c0.R * c1.R) >> 8);
		G = uint8((c0.G * c1.G) >> 8);
		B = uint8((c0.B * c1.B) >> 8);
		A = uint8((c0.A * c1.A) >> 8);
	}
	// (c * f) >> 8 per channel, f normally 0..256; the low 8 bits are kept.
	void modulateByFactor(const CRGBA& c, uint f)
	{
		R = uint8((c.R * f) >> 8);
		G = uint8((c.G * f) >> 8);
		B = uint8((c.B * f) >> 8);
		A = uint8((c.A * f) >> 8);
	}
	// (c0 + c1) >> 1 per channel, alpha included: the mean rounds down.
	void average(CRGBA c0, CRGBA c1)
	{
		R = uint8((uint(c0.R) + uint(c1.R)) >> 1);
		G = uint8((uint(c0.G) + uint(c1.G)) >> 1);
		B = uint8((uint(c0.B) + uint(c1.B)) >> 1);
		A = uint8((uint(c0.A) + uint(c1.A)) >> 1);
	}
	void add(const CRGBA& c0, const CRGBA& c1)
	{
		R = addSat(c0.R, c1.R);
		G = addSat(c0.G, c1.G);
		B = addSat(c0.B, c1.B);
		A = addSat(c0.A, c1.A);
	}
	void sub(const CRGBA& c0, const CRGBA& c1)
	{
		R = subSat(c0.R, c1.R);
		G = subSat(c0.G, c1.G);
		B = subSat(c0.B, c1.B);
		A = subSat(c0.A, c1.A);
	}
	// (R * 11 + G * 16 + B * 5) >> 5, alpha ignored.
	uint8 toGray() const { return uint8((R * 11 + G * 16 + B * 5) >> 5); }

	// Hue in degrees [0, 360), lightness and saturation in [0, 1]; true when the colour is a grey.
	bool convertToHLS(float& h, float& l, float& s) const;
	// Alpha is left unchanged.
	void buildFromHLS(float h, float l, float s);

	// R, G, B, A as bytes, no version.
	void serial(IStream& f);

	std::string toString() const;
	bool fromString(const std::string& text);
	// "%d %d %d %d", missing numbers 255, each clamped to 0..255; null gives white.
	static CRGBA parse(const char* text);

	// Array forms over strided colours (strides in bytes; both sources share srcStride). Each result
	// is written dup times (dup >= 1), destStride apart.
	static void addColors(CRGBA* dest, const CRGBA* src1, const CRGBA* src2, uint numColors,
	                      uint srcStride = sizeof(CRGBA), uint destStride = sizeof(CRGBA), uint dup = 1);
	static void modulateColors(CRGBA* dest, const CRGBA* src1, const CRGBA* src2, uint numColors,
	                           uint srcStride = sizeof(CRGBA), uint destStride = sizeof(CRGBA), uint dup = 1);
	static void subtractColors(CRGBA* dest, const CRGBA* src1, const CRGBA* src2, uint numColors,
	                           uint srcStride = sizeof(CRGBA), uint destStride = sizeof(CRGBA), uint dup = 1);

private:
	static uint8 addSat(uint8 a, uint8 b) { return uint8(a + b > 255 ? 255 : a + b); }
	static uint8 subSat(uint8 a, uint8 b) { return uint8(a > b ? a - b : 0); }
};

static_assert(sizeof(CRGBA) == 4, "CRGBA is four bytes");

class CBGRA
{
public:
	uint8 B = 0, G = 0, R = 0, A = 0;

	constexpr CBGRA() = default;
	constexpr CBGRA(uint8 r, uint8 g, uint8 b, uint8 a = 255) : B(b), G(g), R(r), A(a) {}

	void set(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		R = r;
		G = g;
		B = b;
		A = a;
	}
	bool operator==(const CBGRA& c) const { return R == c.R && G == c.G && B == c.B && A == c.A; }
	bool operator!=(const CBGRA& c) const { return !(*this == c); }

	void blend(const CBGRA& c0, const CBGRA& c1, uint f)
	{
		R = uint8((c0.R * (256 - f) + c1.R * f) >> 8);
		G = uint8((c0.G * (256 - f) + c1.G * f) >> 8);
		B = uint8((c0.B * (256 - f) + c1.B * f) >> 8);
		A = uint8((c0.A * (256 - f) + c1.A * f) >> 8);
	}

	// B, G, R, A as bytes, in memory order, no version.
	void serial(IStream& f);
};

static_assert(sizeof(CBGRA) == 4, "CBGRA is four bytes");

class CRGBAF
{
public:
	float R = 0.f, G = 0.f, B = 0.f, A = 0.f;

	constexpr CRGBAF() = default;
	constexpr CRGBAF(float r, float g, float b, float a = 1.f) : R(r), G(g), B(b), A(a) {}
	// From 8-bit channels, each divided by 255.
	explicit constexpr CRGBAF(const CRGBA& c) : R(c.R / 255.f), G(c.G / 255.f), B(c.B / 255.f), A(c.A / 255.f) {}
	// To 8-bit channels: each times 255, truncated, kept within 0..255.
	explicit operator CRGBA() const;

	void set(float r, float g, float b, float a = 1.f)
	{
		R = r;
		G = g;
		B = b;
		A = a;
	}
	bool operator==(const CRGBAF& c) const { return R == c.R && G == c.G && B == c.B && A == c.A; }
	bool operator!=(const CRGBAF& c) const { return !(*this == c); }

	CRGBAF operator+(const CRGBAF& c) const { return CRGBAF(R + c.R, G + c.G, B + c.B, A + c.A); }
	CRGBAF& operator+=(const CRGBAF& c)
	{
		R += c.R;
		G += c.G;
		B += c.B;
		A += c.A;
		return *this;
	}
	CRGBAF operator*(float f) const { return CRGBAF(R * f, G * f, B * f, A * f); }
	CRGBAF& operator*=(float f)
	{
		R *= f;
		G *= f;
		B *= f;
		A *= f;
		return *this;
	}

	// R, G, B, A as four floats, no version.
	void serial(IStream& f);
};

} // namespace VXMISC

#endif

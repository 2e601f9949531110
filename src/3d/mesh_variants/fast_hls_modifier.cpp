/*
 * Shifts hue, lightness and saturation of single colours and whole bitmaps with the help of two
 * tables built once by the constructor. One table gives the pure colour of a hue byte, the other
 * the HLS bytes of each 16-bit 565 colour. The byte version of applyHLSMod turns HLS back into
 * RGB, and the 565 version and both bitmap converters end in it. Block-compressed bitmaps are
 * changed through their two end colours only, without decoding texels.
 */
#include "vyx/3d/fast_hls_modifier.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

CFastHLSModifier* CFastHLSModifier::_Instance = nullptr;

CFastHLSModifier& CFastHLSModifier::getInstance()
{
	if (!_Instance)
		_Instance = new CFastHLSModifier;
	return *_Instance;
}

void CFastHLSModifier::releaseInstance()
{
	delete _Instance;
	_Instance = nullptr;
}

CFastHLSModifier::CFastHLSModifier()
{
	for (uint32 i = 0; i < 256; ++i)
	{
		CRGBA c(0, 0, 0, 255);
		// Entry i is the fully saturated hue at i * 360 / 256 degrees, so entry 64 stands for 90
		// degrees.
		c.buildFromHLS(float(i) * 360.f / 256.f, 0.5f, 1.f);
		_HueTable[i] = c;
	}
	for (uint32 c = 0; c < 65536; ++c)
	{
		CRGBA col(0, 0, 0, 255);
		col.fromRGB565(uint16(c));
		float h, l, s;
		col.convertToHLS(h, l, s);
		// Adding 0.5 before the floor rounds to the nearest byte: 180 degrees gives 127.5 + 0.5,
		// stored as 128.
		_HLSTable[c][0] = uint8(std::floor(h / 360.f * 255.f + 0.5f));
		_HLSTable[c][1] = uint8(std::floor(l * 255.f + 0.5f));
		_HLSTable[c][2] = uint8(std::floor(s * 255.f + 0.5f));
		_HLSTable[c][3] = 255;
	}
}

CRGBA CFastHLSModifier::applyHLSMod(uint8 hue, uint8 lightness, uint8 saturation) const
{
	// Stretches 0..255 to 0..256 so that full strength is exactly 256 in the 8-bit shifts: 255
	// becomes 256, while 127 stays 127.
	const uint l = uint(lightness) + (uint(lightness) >> 7);
	const uint s = uint(saturation) + (uint(saturation) >> 7);
	CRGBA c = _HueTable[hue];
	c.blendRGB(CRGBA(128, 128, 128), CRGBA(c), s);
	// The lower half scales the colour towards black, the upper half blends it towards white.
	// Lightness 64 turns a channel of 255 into (255 * 128) >> 8 = 127; lightness 255 gives a blend
	// weight of 2 * 256 - 256 = 256, plain white.
	if (l <= 128)
	{
		c.R = uint8((c.R * 2 * l) >> 8);
		c.G = uint8((c.G * 2 * l) >> 8);
		c.B = uint8((c.B * 2 * l) >> 8);
	}
	else
		c.blendRGB(CRGBA(c), CRGBA(255, 255, 255), 2 * l - 256);
	return c;
}

uint16 CFastHLSModifier::applyHLSMod(uint16 colour565, uint8 dHue, sint32 dLum, sint32 dSat) const
{
	const uint8* hls = _HLSTable[colour565];
	// The hue is an angle, so the byte sum wraps: 200 + 100 gives 44. Lightness and saturation
	// have ends and are clamped.
	const uint8 h = uint8(hls[0] + dHue);
	const uint8 l = uint8(std::clamp<sint32>(sint32(hls[1]) + dLum, 0, 255));
	const uint8 s = uint8(std::clamp<sint32>(sint32(hls[2]) + dSat, 0, 255));
	return applyHLSMod(h, l, s).toRGB565();
}

void CFastHLSModifier::convertRGBABitmap(CBitmap& dst, const CBitmap& src, uint8 dHue, sint32 dLum, sint32 dSat) const
{
	vxassert(src.getPixelFormat() == dst.getPixelFormat());
	vxassert(src.getPixelFormat() == CBitmap::RGBA);
	if (src.getPixelFormat() != CBitmap::RGBA || dst.getPixelFormat() != CBitmap::RGBA)
		return;
	const uint8* sp = src.getPixels(0).getPtr();
	uint8* dp = dst.getPixels(0).getPtr();
	// A destination smaller than the source is filled as far as it goes.
	const uint32 count = std::min<uint32>(src.getWidth() * src.getHeight(),
	                                      std::min(src.getPixels(0).size(), dst.getPixels(0).size()) / 4);
	for (uint32 p = 0; p < count; ++p, sp += 4, dp += 4)
	{
		float h, l, s;
		CRGBA(sp[0], sp[1], sp[2], sp[3]).convertToHLS(h, l, s);
		const float hf = std::clamp(float(dHue) + 0.5f + h * 0.7111111f, 0.f, 255.f);
		// The 0.5 makes the later floor round to nearest. With dLum = 20 and l = 0.5 the sum is 20
		// + 0.5 + 127.5 = 148.
		const float lf = std::clamp(float(dLum) + 0.5f + l * 255.f, 0.f, 255.f);
		const float sf = std::clamp(float(dSat) + 0.5f + s * 255.f, 0.f, 255.f);
		const CRGBA c = applyHLSMod(uint8(std::floor(hf)), uint8(std::floor(lf)), uint8(std::floor(sf)));
		dp[0] = c.R, dp[1] = c.G, dp[2] = c.B, dp[3] = 255;
	}
}

namespace
{
inline void writeLE16(uint8* p, uint16 v)
{
	p[0] = uint8(v);
	p[1] = uint8(v >> 8);
}
} // namespace

void CFastHLSModifier::convertDDSBitmap(CBitmap& dst, const CBitmap& src, uint8 dHue, sint32 dLum, sint32 dSat) const
{
	vxassert(src.getPixelFormat() == dst.getPixelFormat());
	vxassert(src.getWidth() == dst.getWidth() && src.getHeight() == dst.getHeight());
	const CBitmap::TPixelFormat format = src.getPixelFormat();
	if (format != dst.getPixelFormat())
		return;
	const bool dxtc1 = format == CBitmap::DXTC1 || format == CBitmap::DXTC1Alpha;
	if (!dxtc1 && format != CBitmap::DXTC3 && format != CBitmap::DXTC5)
	{
		vxassert(false);
		return;
	}
	const uint32 blockSize = dxtc1 ? 8 : 16;
	const uint8* sp = src.getPixels(0).getPtr();
	uint8* dp = dst.getPixels(0).getPtr();
	const uint32 room = std::min(src.getPixels(0).size(), dst.getPixels(0).size()) / blockSize;
	const uint32 numBlocks = std::min<uint32>(src.getWidth() * src.getHeight() / 16, room);
	for (uint32 b = 0; b < numBlocks; ++b, sp += blockSize, dp += blockSize)
	{
		// The whole block is copied first, so alpha and indices are already in place and only the
		// colour part is edited. When source and destination share memory the copy is skipped.
		if (dp != sp)
			std::copy(sp, sp + blockSize, dp);
		uint8* colour = dp + (dxtc1 ? 0 : 8);
		const uint16 old0 = readLE16(colour), old1 = readLE16(colour + 2);
		uint16 new0 = applyHLSMod(old0, dHue, dLum, dSat);
		uint16 new1 = applyHLSMod(old1, dHue, dLum, dSat);
		// In DXTC1 the order of the end colours selects the mode: first greater than second means
		// four colours, otherwise three plus transparent. Recolouring can reverse that order and
		// so change the meaning of indices 2 and 3. The 16-byte formats have no such switch and
		// keep their order.
		if (dxtc1 && (new0 > new1) != (old0 > old1))
		{
			// Swapping restores the block's mode; the indices follow their colours.
			std::swap(new0, new1);
			const bool fourColours = old0 > old1;
			uint32 indices = readLE32(colour + 4);
			if (fourColours && new0 == new1)
			{
				// Equal ends read in three-colour mode: index 0 everywhere keeps every texel opaque.
				indices = 0;
			}
			else
			{
				// After the swap, indices 0 and 1 trade places. In four-colour mode the two
				// in-between colours trade as well; in three-colour mode the midpoint (2) and
				// transparent (3) stay as they are.
				static const uint32 Map4[4] = {1, 0, 3, 2};
				static const uint32 Map3[4] = {1, 0, 2, 3};
				const uint32* map = fourColours ? Map4 : Map3;
				uint32 remapped = 0;
				for (uint32 p = 0; p < 16; ++p)
					remapped |= map[(indices >> (2 * p)) & 3] << (2 * p);
				indices = remapped;
			}
			colour[4] = uint8(indices), colour[5] = uint8(indices >> 8), colour[6] = uint8(indices >> 16),
			colour[7] = uint8(indices >> 24);
		}
		writeLE16(colour, new0);
		writeLE16(colour + 2, new1);
	}
}

} // namespace VX3D

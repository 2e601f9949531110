// The patch's static lighting: compressed shadow lumels, point-light influences and tile
// colours, combined into the near lightmaps of its tess blocks and answered to lighting queries.
#include <algorithm>
#include <cmath>

#include "vyx/3d/landscape.h"
#include "vyx/3d/light_influence_interpolator.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/patchdlm_context.h"
#include "vyx/3d/patchuv_locator.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/point_light_named_array.h"
#include "vyx/3d/texture_near.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/debug.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
// Selects the SSE2 branch of CStaticLumels::tile; without it the plain loop there gives the same
// texels.
#define VX_LUMEL_SSE2 1
#endif

using namespace VXMISC;

namespace VX3D
{

static_assert(VX_LUMEL_BY_TILE == 4, "VX_LUMEL_BY_TILE==4");

// ---------------------------------------------------------------------------------------------
// Compressed lumel blocks.

namespace
{

// A block's 16 lumels, four rows of four at dst, dst + stride ...
inline void decodeLumelBlockInto(const uint8* src, uint8* dst, uint stride)
{
	const uint e0 = src[0], e1 = src[1];
	uint p[8];
	p[0] = e0;
	p[1] = e1;
	// The order of the two ends selects the palette. With e0 larger there are six steps between
	// them; otherwise, equal ends included, there are four plus fixed 0 and 255. The weights add
	// up to 256 and replace a division by 7 or 5, so they can round differently from paletteValue:
	// ends 100 and 30 give 89 here for entry 2 and 90 there.
	if (e0 > e1)
	{
		p[2] = (219 * e0 + 37 * e1) >> 8;
		p[3] = (183 * e0 + 73 * e1) >> 8;
		p[4] = (146 * e0 + 110 * e1) >> 8;
		p[5] = (110 * e0 + 146 * e1) >> 8;
		p[6] = (73 * e0 + 183 * e1) >> 8;
		p[7] = (37 * e0 + 219 * e1) >> 8;
	}
	else
	{
		p[2] = (205 * e0 + 51 * e1) >> 8;
		p[3] = (154 * e0 + 102 * e1) >> 8;
		p[4] = (102 * e0 + 154 * e1) >> 8;
		p[5] = (51 * e0 + 205 * e1) >> 8;
		p[6] = 0;
		p[7] = 255;
	}
	for (int half = 0; half < 2; ++half)
	{
		// Eight 3-bit indices fill three bytes, the first lumel in the top bits. The second half
		// begins at byte 5 and covers rows 2 and 3.
		const uint8* b = src + 2 + 3 * half;
		uint v = (uint(b[0]) << 16) | (uint(b[1]) << 8) | b[2];
		for (int k = 0; k < 8; ++k)
		{
			dst[(2 * half + (k >> 2)) * stride + (k & 3)] = uint8(p[(v >> 21) & 7]);
			v <<= 3;
		}
	}
}

} // namespace

void CPatch::decodeLumelBlock(const uint8* src, uint8* dst)
{
	decodeLumelBlockInto(src, dst, 4);
}

namespace
{

uint lumelIndex(const uint8* src, uint lumel)
{
	// The indices start at byte 2, after the two ends. Lumel 2 starts at bit 6, so it takes two
	// bits of byte 2 and one of byte 3. Lumel 15 starts at bit 45 and fits in byte 7, so no read
	// goes past the block's eight bytes.
	const uint bit = 3 * lumel;
	const uint byte = 2 + bit / 8;
	const uint b = bit % 8;
	if (b <= 5)
		return (uint(src[byte]) >> (5 - b)) & 7;
	return ((uint(src[byte]) << (b - 5)) | (uint(src[byte + 1]) >> (13 - b))) & 7;
}

// The palette entry by exact division, as the single-lumel decoder and the encoder use it.
uint paletteValue(uint e0, uint e1, uint index)
{
	static const uint w0[8] = {7, 0, 6, 5, 4, 3, 2, 1}, w1[8] = {0, 7, 1, 2, 3, 4, 5, 6};
	static const uint m0[6] = {5, 0, 4, 3, 2, 1}, m1[6] = {0, 5, 1, 2, 3, 4};
	if (e0 > e1)
		return (e0 * w0[index] + e1 * w1[index]) / 7;
	if (index < 6)
		return (e0 * m0[index] + e1 * m1[index]) / 5;
	return index == 6 ? 0 : 255;
}

} // namespace

uint8 CPatch::decodeLumel(const uint8* src, uint lumel)
{
	return uint8(paletteValue(src[0], src[1], lumelIndex(src, lumel & 15)));
}

// Picks for each value the nearest palette entry, the lower index on a tie. The caller chooses the
// palette form through the order of e0 and e1. dst takes 8 bytes.
void CPatch::encodeLumelBlock(const uint8* values, uint8 e0, uint8 e1, uint8* dst)
{
	uint pal[8];
	for (uint i = 0; i < 8; ++i)
		pal[i] = paletteValue(e0, e1, i);
	dst[0] = e0;
	dst[1] = e1;
	for (int i = 2; i < 8; ++i)
		dst[i] = 0;
	for (uint k = 0; k < 16; ++k)
	{
		uint best = 0, bestDiff = 1000;
		for (uint i = 0; i < 8; ++i)
		{
			const uint diff = uint(std::abs(sint(pal[i]) - sint(values[k])));
			if (diff < bestDiff)
			{
				best = i;
				bestDiff = diff;
				if (diff == 0)
					break;
			}
		}
		// Three bits at bit 3k of bytes 2..7, most significant first.
		const uint bit = 3 * k;
		for (uint j = 0; j < 3; ++j)
			if (best & (4u >> j))
			{
				// Lumel 5 starts at bit 15, so its first bit is the last of dst[3] and the other
				// two open dst[4]. Bits are only added here, which is why the bytes were cleared
				// above.
				const uint at = bit + j;
				dst[2 + at / 8] = uint8(dst[2 + at / 8] | (0x80u >> (at % 8)));
			}
	}
}

uint CPatch::lumelBlockError(const uint8* a, const uint8* b)
{
	uint sum = 0;
	for (int i = 0; i < 16; ++i)
		sum += uint(std::abs(sint(a[i]) - sint(b[i])));
	return sum;
}

// lumels holds 4 * OrderS by 4 * OrderT values, row by row, and becomes one 8-byte block per tile.
// A null pointer leaves blocks of zeros, which decode to shadow 0.
void CPatch::packShadowMap(const uint8* lumels)
{
	const uint lumelCount = uint(OrderS) * VX_LUMEL_BY_TILE, lineCount = uint(OrderT) * VX_LUMEL_BY_TILE;
	vxassert((lumelCount&0x3)==0);
	vxassert((lineCount&0x3)==0);
	CompressedLumels.assign(size_t(OrderS) * OrderT * 8, 0);
	if (!lumels)
		return;
	for (uint t = 0; t < OrderT; ++t)
		for (uint s = 0; s < OrderS; ++s)
		{
			uint8 values[16];
			uint8 mn = 255, mx = 0;
			for (uint y = 0; y < 4; ++y)
				for (uint x = 0; x < 4; ++x)
				{
					const uint8 v = lumels[(4 * t + y) * lumelCount + 4 * s + x];
					values[4 * y + x] = v;
					mn = std::min(mn, v);
					mx = std::max(mx, v);
				}
			uint8* block = &CompressedLumels[(size_t(t) * OrderS + s) * 8];
			uint8 decoded[16];
			encodeLumelBlock(values, mn, mx, block);
			decodeLumelBlock(block, decoded);
			const uint err = lumelBlockError(values, decoded);
			// Second try with the ends swapped, for the other palette form. For values from 10 to
			// 60 the first form steps by 10 and also has 0 and 255, the second steps by about 7.
			// The smaller summed error wins, the first form on a tie.
			uint8 other[8];
			encodeLumelBlock(values, mx, mn, other);
			decodeLumelBlock(other, decoded);
			if (lumelBlockError(values, decoded) < err)
				std::copy(other, other + 8, block);
		}
}

// lumels must have room for 16 bytes per tile. If the stored blocks do not match the current
// orders, the output is filled with 0.
void CPatch::unpackShadowMap(uint8* lumels) const
{
	const uint lumelCount = uint(OrderS) * VX_LUMEL_BY_TILE, lineCount = uint(OrderT) * VX_LUMEL_BY_TILE;
	vxassert((lumelCount&0x3)==0);
	vxassert((lineCount&0x3)==0);
	if (!lumels)
		return;
	if (CompressedLumels.size() != size_t(OrderS) * OrderT * 8)
	{
		std::fill(lumels, lumels + size_t(lumelCount) * lineCount, uint8(0));
		return;
	}
	const uint8* src = CompressedLumels.data();
	for (uint t = 0; t < OrderT; ++t)
		for (uint s = 0; s < OrderS; ++s, src += 8)
			decodeLumelBlockInto(src, lumels + size_t(4 * t) * lumelCount + 4 * s, lumelCount);
}

void CPatch::resetCompressedLumels()
{
	const uint lumelCount = uint(OrderS) * VX_LUMEL_BY_TILE, lineCount = uint(OrderT) * VX_LUMEL_BY_TILE;
	vxassert((lumelCount&0x3)==0);
	vxassert((lineCount&0x3)==0);
	CompressedLumels.assign(size_t(OrderS) * OrderT * 8, 0);
}

// The range tests also catch coordinates that wrapped below zero. Callers here treat the null
// result as shadow 0.
const uint8* CPatch::lumelBlock(uint ts, uint tt) const
{
	const size_t at = (size_t(tt) * OrderS + ts) * 8;
	if (ts >= OrderS || tt >= OrderT || at + 8 > CompressedLumels.size())
		return nullptr;
	return &CompressedLumels[at];
}

void CPatch::getTileShadowValues(uint ts, uint tt, uint8* dst, uint stride) const
{
	if (const uint8* block = lumelBlock(ts, tt))
	{
		decodeLumelBlockInto(block, dst, stride);
		return;
	}
	for (uint y = 0; y < 4; ++y)
		for (uint x = 0; x < 4; ++x)
			dst[y * stride + x] = 0;
}

uint8 CPatch::getShadowValue(uint ts, uint tt, uint x, uint y) const
{
	const uint8* block = lumelBlock(ts, tt);
	return block ? decodeLumel(block, 4 * (y & 3) + (x & 3)) : 0;
}

uint8 CPatch::getLumel(const CVector2f& uv) const
{
	if (OrderS == 0 || OrderT == 0)
		return 0;
	const auto index = [](float v, uint order) -> uint
	{
		// Counts in 256ths of a lumel, and the added 128 rounds to the nearest one. With order 2,
		// v 0.45 is 3.6 lumels and gives index 4, the first of tile 1; v 1 gives 8, which the
		// clamp turns into 7. Negative and NaN input gives 0.
		const float f = std::floor(float(order) * 1024.f * v + 128.f);
		uint i = f > 0.f ? (f < 16777216.f ? uint(f) >> 8 : 65536u) : 0u;
		return std::min(i, 4 * order - 1);
	};
	const uint x = index(uv.x, OrderS), y = index(uv.y, OrderT);
	return getShadowValue(x >> 2, y >> 2, x & 3, y & 3);
}

// ---------------------------------------------------------------------------------------------
// Colours of the lumels.

namespace
{

CRGBA expand565(uint16 c)
{
	// The high bits are repeated in the low ones so that a full channel reaches 255: 31 gives 248
	// + 7.
	const uint r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
	return CRGBA(uint8((r << 3) | (r >> 2)), uint8((g << 2) | (g >> 4)), uint8((b << 3) | (b >> 2)), 255);
}

// The weights of the four corners at the centre of lumel (x, y) = (k & 3, k >> 2), in 64ths.
struct CLumelWeights
{
	uint W[16][4];
	constexpr CLumelWeights() : W()
	{
		for (uint k = 0; k < 16; ++k)
		{
			// a and b are the lumel centre in eighths of the tile. Lumel 0 lies at (1, 1) and
			// weighs the corners 49, 7, 7 and 1, which sum to 64. Corners 0 and 1 are at low t, 2
			// and 3 at high t.
			const uint a = 2 * (k & 3) + 1, b = 2 * (k >> 2) + 1;
			W[k][0] = (8 - a) * (8 - b);
			W[k][1] = a * (8 - b);
			W[k][2] = (8 - a) * b;
			W[k][3] = a * b;
		}
	}
};
constexpr CLumelWeights LumelWeights;

// The four corner colours weighted at the centre of lumel (x, y), in 64ths, not divided.
inline void bilinearColor(const CRGBA corners[4], uint x, uint y, uint out[3])
{
	static_assert(VX_LUMEL_BY_TILE == 4, "VX_LUMEL_BY_TILE==4");
	const uint* w = LumelWeights.W[4 * (y & 3) + (x & 3)];
	out[0] = w[0] * corners[0].R + w[1] * corners[1].R + w[2] * corners[2].R + w[3] * corners[3].R;
	out[1] = w[0] * corners[0].G + w[1] * corners[1].G + w[2] * corners[2].G + w[3] * corners[3].G;
	out[2] = w[0] * corners[0].B + w[1] * corners[1].B + w[2] * corners[2].B + w[3] * corners[3].B;
}

void modulateLumel(const CRGBA corners[4], uint x, uint y, CRGBA& texel)
{
	// The corner sum is 64 times a colour, and the 13 bits take off that 64 and another 128, so
	// corners of 128 leave the texel unchanged. Corners of 200 turn 100 into 156. Alpha is not
	// touched.
	uint c[3];
	bilinearColor(corners, x, y, c);
	texel.R = uint8(std::min(255u, (uint(texel.R) * c[0]) >> 13));
	texel.G = uint8(std::min(255u, (uint(texel.G) * c[1]) >> 13));
	texel.B = uint8(std::min(255u, (uint(texel.B) * c[2]) >> 13));
}

void addLumel(const CRGBA corners[4], uint x, uint y, CRGBA& texel)
{
	// Seven bits take off the 64 and halve the light: corners of 200 add 100. modulateLumel can
	// then nearly double it.
	uint c[3];
	bilinearColor(corners, x, y, c);
	texel.R = uint8(std::min(255u, uint(texel.R) + (c[0] >> 7)));
	texel.G = uint8(std::min(255u, uint(texel.G) + (c[1] >> 7)));
	texel.B = uint8(std::min(255u, uint(texel.B) + (c[2] >> 7)));
}

CRGBA average(const CRGBA& a, const CRGBA& b)
{
	return CRGBA(uint8((uint(a.R) + b.R) >> 1), uint8((uint(a.G) + b.G) >> 1), uint8((uint(a.B) + b.B) >> 1), 255);
}

// Lumel k of an edge: edge 0 goes down column 0, 1 along row 3, 2 down column 3, 3 along row 0.
void edgeLumel(uint edge, uint i, uint& x, uint& y)
{
	// Opposite edges run the same way, 0 and 2 with rising t and 1 and 3 with rising s, so
	// adjoining tiles of one patch line up without reversal.
	switch (edge & 3)
	{
		case 0:
			x = 0, y = i;
			break;
		case 1:
			x = i, y = 3;
			break;
		case 2:
			x = 3, y = i;
			break;
		default:
			x = i, y = 0;
			break;
	}
}

const CRGBA Black(0, 0, 0, 255);

} // namespace

void CPatch::getTileCornerColors(uint ts, uint tt, CRGBA corners[4]) const
{
	const uint w = uint(OrderS) + 1;
	const size_t first = size_t(tt) * w + ts;
	if (first + w + 1 < TileColors.size())
	{
		const CTileColor* c = &TileColors[first];
		corners[0] = expand565(c[0].Color);
		corners[1] = expand565(c[1].Color);
		corners[2] = expand565(c[w].Color);
		corners[3] = expand565(c[w + 1].Color);
		return;
	}
	// Reached when the table is too short for the tile; the missing corners count as white.
	for (uint i = 0; i < 4; ++i)
	{
		const size_t at = size_t(tt + (i >> 1)) * w + ts + (i & 1);
		corners[i] = at < TileColors.size() ? expand565(TileColors[at].Color) : CRGBA(255, 255, 255, 255);
	}
}

// Adds up the point lights stored for influence corner (x, y). These corners lie two tiles apart,
// hence rows of OrderS / 2 + 1. The result is black if the zone, landscape, lights or entry are
// missing.
CRGBA CPatch::getTLICornerColor(uint x, uint y) const
{
	CRGBA sum = Black;
	const CLandscape* land = getLandscape();
	if (!Zone || !land)
		return sum;
	const std::vector<CPointLightNamed>& lights = Zone->getPointLightArray().getPointLights();
	const size_t at = size_t(y) * (OrderS / 2 + 1) + x;
	if (lights.empty() || at >= TileLightInfluences.size())
		return sum;
	const CTileLightInfluence& tli = TileLightInfluences[at];
	const CRGBA& mat = land->getPointLightDiffuse();
	for (uint i = 0; i < CTileLightInfluence::NumLightPerCorner; ++i)
	{
		const uint id = tli.LightIds[i];
		if (id == 0xFF)
			break;
		// An id the zone does not have lights nothing.
		if (id >= lights.size())
			continue;
		const CRGBA c = lights[id].UnanimatedDiffuse;
		const uint f = tli.getDiffuseLightFactor(i);
		// The products drop 8 bits twice, so light, material and factor of 255 come out as 253.
		// The sum saturates at 255.
		const uint r = ((uint(c.R) * mat.R >> 8) * f) >> 8, g = ((uint(c.G) * mat.G >> 8) * f) >> 8,
		           b = ((uint(c.B) * mat.B >> 8) * f) >> 8;
		sum.R = uint8(std::min(255u, sum.R + r));
		sum.G = uint8(std::min(255u, sum.G + g));
		sum.B = uint8(std::min(255u, sum.B + b));
	}
	return sum;
}

void CPatch::getTileTLIColors(uint ts, uint tt, CRGBA corners[4]) const
{
	const bool anyLight = Zone && Zone->getPointLightArray().getNumPointLights() > 0;
	if (!anyLight)
	{
		for (int i = 0; i < 4; ++i)
			corners[i] = Black;
		return;
	}
	// A tile is one quarter of the cell between four influence corners. Tile (3, 2) uses corners 1
	// and 2 both ways and, being odd in s and even in t, takes the quarter top, b, centre, right.
	const uint x = ts >> 1, y = tt >> 1;
	const CRGBA a = getTLICornerColor(x, y), b = getTLICornerColor(x + 1, y), c = getTLICornerColor(x, y + 1),
	            d = getTLICornerColor(x + 1, y + 1);
	const CRGBA top = average(a, b), left = average(a, c), right = average(b, d), bottom = average(c, d);
	const CRGBA centre = average(left, right);
	const bool oddS = ts & 1, oddT = tt & 1;
	if (!oddS && !oddT)
		corners[0] = a, corners[1] = top, corners[2] = left, corners[3] = centre;
	else if (oddS && !oddT)
		corners[0] = top, corners[1] = b, corners[2] = centre, corners[3] = right;
	else if (!oddS && oddT)
		corners[0] = left, corners[1] = centre, corners[2] = c, corners[3] = bottom;
	else
		corners[0] = centre, corners[1] = right, corners[2] = bottom, corners[3] = d;
}

// Fills dst with one halved colour per tile corner, (OrderS + 1) by (OrderT + 1) entries. The
// orders must be even, because the points in between average a neighbour on either side.
void CPatch::computeHalfTLIColors(CRGBA* dst) const
{
	const uint w = uint(OrderS) + 1, h = uint(OrderT) + 1;
	// Without point lights every corner is black.
	if (!Zone || !getLandscape() || Zone->getPointLightArray().getPointLights().empty())
	{
		std::fill(dst, dst + w * h, Black);
		return;
	}
	for (uint y = 0; y < h; y += 2)
		for (uint x = 0; x < w; x += 2)
		{
			CRGBA c = getTLICornerColor(x / 2, y / 2);
			c.R >>= 1;
			c.G >>= 1;
			c.B >>= 1;
			dst[y * w + x] = c;
		}
	const auto avg = [](const CRGBA& a, const CRGBA& b)
	{
		CRGBA c = a;
		c.R = uint8((uint(a.R) + b.R) >> 1);
		c.G = uint8((uint(a.G) + b.G) >> 1);
		c.B = uint8((uint(a.B) + b.B) >> 1);
		return c;
	};
	// The order matters: odd rows are filled at even columns first, then the last loop fills the
	// odd columns of every row from them.
	for (uint r = 0; r + 2 < h; r += 2)
		for (uint x = 0; x < w; x += 2)
			dst[(r + 1) * w + x] = avg(dst[r * w + x], dst[(r + 2) * w + x]);
	for (uint y = 0; y < h; ++y)
		for (uint x = 1; x < w; x += 2)
			dst[y * w + x] = avg(dst[y * w + x - 1], dst[y * w + x + 1]);
}

void CPatch::computeTileLumelsAutoPixel(uint ts, uint tt, uint x, uint y, CRGBA& texel) const
{
	const CLandscape* land = getLandscape();
	if (!land)
		return;
	const float os = OrderS, ot = OrderT;
	// Three surface points of the lumel, two on its low-s side and the middle of the other side,
	// span the plane whose normal is lit.
	const CVector p0 = computeVertex((float(ts) + float(x) / 4.f) / os, (float(tt) + float(y) / 4.f) / ot);
	const CVector p1 = computeVertex((float(ts) + float(x) / 4.f) / os, (float(tt) + float(y + 1) / 4.f) / ot);
	const CVector p2 = computeVertex((float(ts) + float(x + 1) / 4.f) / os, (float(tt) + (float(y) + 0.5f) / 4.f) / ot);
	CVector normal = (p1 - p0) ^ (p2 - p0);
	normal.normalize();
	const float light = std::max(0.f, -(normal * land->getAutomaticLightDirection()));
	// Light 0.5 gives index 128; full light would give 256 and is clamped to 255. Faces turned
	// away were cut to 0 above.
	const sint index = std::min(sint(255), std::max(sint(0), sint(std::floor(light * 256.f))));
	texel = land->getStaticLightTable()[index];
}

// One lumel of a tile from its shadow value: automatic or static light with the point lights,
// then the tile colours.
void CPatch::computeLumelColor(uint ts, uint tt, uint x, uint y, uint8 shadow, const CRGBA tliCorners[4],
                               const CRGBA colorCorners[4], CRGBA& texel) const
{
	const CLandscape* land = getLandscape();
	if (!land)
	{
		texel = Black;
		return;
	}
	// The automatic path uses neither the shadow value nor the point lights; the tile colours
	// apply in both cases.
	if (land->getAutomaticLighting())
		computeTileLumelsAutoPixel(ts, tt, x, y, texel);
	else
	{
		texel = land->getStaticLightTable()[shadow];
		addLumel(tliCorners, x, y, texel);
	}
	modulateLumel(colorCorners, x, y, texel);
}

namespace
{

// The static lighting of tiles: the light table, the point-light corners if any are lit, and
// whether the tile colour corners are all one colour, which then weigh 64 times that colour at
// every lumel.
struct CStaticLumels
{
	const CRGBA* Table;
	CRGBA Tli[4], Colors[4];
	bool AnyPointLight, OneColor;

	// Tli and Colors must be filled before this call, as the two flags are derived from them. The
	// flags save work without changing the result: black corners add nothing, and equal corners
	// need no weighting.
	void setup(const CRGBA* table)
	{
		Table = table;
		AnyPointLight = false;
		for (const CRGBA& c : Tli)
			AnyPointLight = AnyPointLight || c.R || c.G || c.B;
		OneColor = Colors[1] == Colors[0] && Colors[2] == Colors[0] && Colors[3] == Colors[0];
	}

	// As computeLumelColor makes it without automatic lighting.
	void lumel(uint x, uint y, uint8 shadow, CRGBA& texel) const
	{
		texel = Table[shadow];
		if (AnyPointLight)
			addLumel(Tli, x, y, texel);
		if (!OneColor)
		{
			modulateLumel(Colors, x, y, texel);
			return;
		}
		// One colour weighs 64 times its value at every lumel, so the shift by 13 in modulateLumel
		// reduces to 7.
		const CRGBA& c = Colors[0];
		texel.R = uint8(std::min(255u, (uint(texel.R) * c.R) >> 7));
		texel.G = uint8(std::min(255u, (uint(texel.G) * c.G) >> 7));
		texel.B = uint8(std::min(255u, (uint(texel.B) * c.B) >> 7));
	}

	// A whole tile, four rows of four at dst, dst + stride ...
	void tile(const uint8 shadow[16], CRGBA* dst, uint stride) const
	{
#ifdef VX_LUMEL_SSE2
		if (OneColor)
		{
			// Four lumels at once: the products below 65536 in 16-bit lanes, the saturated pack
			// as the min, the alpha times 128 >> 7 as it was.
			CRGBA lit[16];
			for (uint k = 0; k < 16; ++k)
			{
				lit[k] = Table[shadow[k]];
				if (AnyPointLight)
					addLumel(Tli, k & 3, k >> 2, lit[k]);
			}
			const CRGBA& c = Colors[0];
			const __m128i zero = _mm_setzero_si128();
			// The arguments go from the highest lane down, so R ends in lane 0, matching texels
			// stored as R, G, B, A.
			const __m128i colour = _mm_set_epi16(128, c.B, c.G, c.R, 128, c.B, c.G, c.R);
			for (uint y = 0; y < 4; ++y)
			{
				// A load takes four texels, which relies on CRGBA being four bytes, and is
				// unaligned like the store, since dst + y * stride may start anywhere. The largest
				// product, 65025, shifts to 508 and the pack cuts it to 255.
				const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lit + 4 * y));
				const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), colour), 7);
				const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), colour), 7);
				_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + y * stride), _mm_packus_epi16(lo, hi));
			}
			return;
		}
#endif
		for (uint y = 0; y < 4; ++y)
			for (uint x = 0; x < 4; ++x)
				lumel(x, y, shadow[4 * y + x], dst[y * stride + x]);
	}
};

} // namespace

void CPatch::computeTileLumels(uint ts, uint tt, CRGBA* dst, uint stride) const
{
	uint8 shadow[16];
	getTileShadowValues(ts, tt, shadow, 4);
	CStaticLumels sl;
	getTileTLIColors(ts, tt, sl.Tli);
	getTileCornerColors(ts, tt, sl.Colors);
	const CLandscape* land = getLandscape();
	if (!land || land->getAutomaticLighting())
	{
		for (uint y = 0; y < 4; ++y)
			for (uint x = 0; x < 4; ++x)
				computeLumelColor(ts, tt, x, y, shadow[4 * y + x], sl.Tli, sl.Colors, dst[y * stride + x]);
		return;
	}
	sl.setup(land->getStaticLightTable());
	sl.tile(shadow, dst, stride);
}

// Writes the four lumels of one side of the tile, stride apart from dst. inverse stores them
// backwards, the first at dst[3 * stride], for a reader whose edge runs the other way.
void CPatch::computeTileLumelsEdge(uint ts, uint tt, uint edge, CRGBA* dst, uint stride, bool inverse) const
{
	CStaticLumels sl;
	getTileTLIColors(ts, tt, sl.Tli);
	getTileCornerColors(ts, tt, sl.Colors);
	const CLandscape* land = getLandscape();
	const bool automatic = !land || land->getAutomaticLighting();
	if (!automatic)
		sl.setup(land->getStaticLightTable());
	const uint8* block = lumelBlock(ts, tt);
	for (uint i = 0; i < 4; ++i)
	{
		uint x, y;
		edgeLumel(edge, i, x, y);
		const uint8 shadow = block ? decodeLumel(block, 4 * y + x) : 0;
		CRGBA& texel = dst[(inverse ? 3 - i : i) * stride];
		if (automatic)
			computeLumelColor(ts, tt, x, y, shadow, sl.Tli, sl.Colors, texel);
		else
			sl.lumel(x, y, shadow, texel);
	}
}

void CPatch::computeTileLumelsPixel(uint ts, uint tt, uint x, uint y, CRGBA& texel) const
{
	CStaticLumels sl;
	getTileTLIColors(ts, tt, sl.Tli);
	getTileCornerColors(ts, tt, sl.Colors);
	x &= 3;
	y &= 3;
	const uint8 shadow = getShadowValue(ts, tt, x, y);
	const CLandscape* land = getLandscape();
	if (!land || land->getAutomaticLighting())
	{
		computeLumelColor(ts, tt, x, y, shadow, sl.Tli, sl.Colors, texel);
		return;
	}
	sl.setup(land->getStaticLightTable());
	sl.lumel(x, y, shadow, texel);
}

namespace
{

// The patch and point across edge of pa that hold p (tile units); false without a neighbour.
bool locateAcross(const CPatch& pa, uint edge, const CVector2f& p, CPatch*& neighbor, CVector2f& out,
                  sint* neighborEdge, bool sameOrderOnly)
{
	CPatch::CBindInfo bindInfo;
	pa.getBindNeighbor(edge, bindInfo);
	if (!bindInfo.Zone || bindInfo.NPatchs < 1)
		return false;
	CPatchUVLocator locator;
	locator.build(&pa, sint(edge), bindInfo);
	if (sameOrderOnly && !locator.sameEdgeOrder())
		return false;
	const uint index = locator.selectPatch(p);
	locator.locateUV(p, index, neighbor, out);
	if (neighborEdge)
		*neighborEdge = bindInfo.Edge[locator.getNPatchs() <= 1 ? 0 : index];
	return neighbor && neighbor->Zone && neighbor->OrderS && neighbor->OrderT;
}

// The lumel (tile and lumel in it) of a point in tile units; false outside the patch.
bool lumelAt(const CPatch& pa, const CVector2f& p, uint& ts, uint& tt, uint& x, uint& y)
{
	const float fs = std::floor(4 * p.x), ft = std::floor(4 * p.y);
	// Written as a negation so that NaN fails too, and placed before the casts because a negative
	// float has no defined unsigned value. Point (2.6, 0.3) is lumel (10, 1): tile (2, 0), lumel
	// (2, 1) in it.
	if (!(fs >= 0 && ft >= 0 && fs < 4.f * pa.OrderS && ft < 4.f * pa.OrderT))
		return false;
	const uint si = uint(fs), ti = uint(ft);
	ts = si >> 2;
	tt = ti >> 2;
	x = si & 3;
	y = ti & 3;
	return true;
}

} // namespace

// Lights the lumel at p, or hands p to one neighbour if it is outside. The neighbour is called
// with lookAround false, so the search ends after one hop. texel keeps its value if nothing is
// found.
void CPatch::computeLumelAcrossCorner(const CVector2f& p, CRGBA& texel, bool lookAround) const
{
	const float si = std::floor(4 * p.x), ti = std::floor(4 * p.y);
	const bool outside = !(si >= 0 && ti >= 0 && si < 4.f * OrderS && ti < 4.f * OrderT);
	if (!outside)
	{
		uint ts, tt, x, y;
		if (lumelAt(*this, p, ts, tt, x, y))
			computeTileLumelsPixel(ts, tt, x, y, texel);
		return;
	}
	if (!lookAround)
		return;
	const uint edge = si < 0 ? 0 : (ti >= 4.f * OrderT ? 1 : (si >= 4.f * OrderS ? 2 : 3));
	CPatch* neighbor = nullptr;
	CVector2f q;
	if (locateAcross(*this, edge, p, neighbor, q, nullptr, false))
		neighbor->computeLumelAcrossCorner(q, texel, false);
}

// Builds 10 by 10 texels: the 8 by 8 lumels of a 2 by 2 tile block and a border one texel wide.
// The inner tiles come first, then the edge lines, then the corners, because the fallbacks copy
// texels written earlier. An odd s0 or t0 is rounded down, and dst stays untouched if the block
// does not fit the patch.
void CPatch::computeNearBlockLightmap(uint s0, uint t0, CRGBA* dst) const
{
	static_assert(VX_TILE_LIGHTMAP_SIZE == 10, "VX_TILE_LIGHTMAP_SIZE==10");
	constexpr uint N = VX_TILE_LIGHTMAP_SIZE;
	s0 &= ~1u;
	t0 &= ~1u;
	if (s0 + 2 > OrderS || t0 + 2 > OrderT)
		return;
	const auto texel = [dst](uint row, uint col) -> CRGBA& { return dst[row * N + col]; };

	for (uint j = 0; j < 2; ++j)
		for (uint i = 0; i < 2; ++i)
			computeTileLumels(s0 + i, t0 + j, &texel(1 + 4 * j, 1 + 4 * i), N);

	// border[e] tells that the block touches patch edge e: 0 is low s, 1 high t, 2 high s, 3 low
	// t.
	bool border[4];
	border[0] = s0 == 0;
	border[1] = t0 + 2 == OrderT;
	border[2] = s0 + 2 == OrderS;
	border[3] = t0 == 0;

	// Edge lines: first texel (row, column), step, the first outside tile and the next along.
	static const uint startRow[4] = {1, 9, 1, 0}, startCol[4] = {0, 1, 9, 1};
	static const uint step[4] = {N, 1, N, 1};
	static const sint offS[4] = {-1, 0, 2, 0}, offT[4] = {0, 2, 0, -1};
	for (uint e = 0; e < 4; ++e)
	{
		CRGBA* line = &texel(startRow[e], startCol[e]);
		const uint alongS = (e & 1) ? 1 : 0, alongT = (e & 1) ? 0 : 1;
		bool done = false;
		if (!border[e])
		{
			// The outside tiles belong to the same patch, and the side facing the block is the
			// opposite one: for edge 0 the tiles at lower s give their column 3.
			for (uint k = 0; k < 2; ++k)
				computeTileLumelsEdge(uint(sint(s0) + offS[e]) + k * alongS, uint(sint(t0) + offT[e]) + k * alongT,
				                      (e + 2) & 3, line + 4 * k * step[e], step[e], false);
			done = true;
		}
		else if (getSmoothFlag(e))
		{
			// Neighbours of the same tile density along the edge give their border lumels.
			CPatch::CBindInfo bindInfo;
			getBindNeighbor(e, bindInfo);
			if (bindInfo.Zone && bindInfo.NPatchs >= 1)
			{
				CPatchUVLocator locator;
				locator.build(this, sint(e), bindInfo);
				if (locator.sameEdgeOrder())
				{
					done = true;
					for (uint k = 0; k < 2; ++k)
					{
						// Centre of the outside tile in this patch's units; for edge 0 with s0 and
						// t0 0, the second one is (-0.5, 1.5).
						const CVector2f centre(float(sint(s0) + offS[e] + sint(k * alongS)) + 0.5f,
						                       float(sint(t0) + offT[e] + sint(k * alongT)) + 0.5f);
						const uint index = locator.selectPatch(centre);
						CPatch* nb = nullptr;
						CVector2f q;
						locator.locateUV(centre, index, nb, q);
						const sint ne = bindInfo.Edge[locator.getNPatchs() <= 1 ? 0 : index] & 3;
						const float fu = std::floor(q.x), fv = std::floor(q.y);
						if (!nb || !nb->Zone || !(fu >= 0 && fv >= 0 && fu < nb->OrderS && fv < nb->OrderT))
						{
							// Dropping the flag makes the fallback below rewrite the whole line,
							// including a half already taken from a neighbour.
							done = false;
							break;
						}
						// edgeLumel follows the way round the patch on edges 0 and 1 and goes
						// against it on 2 and 3. Two patches run in opposite senses along a shared
						// edge, so edges of the same pair need reversing: 0 meeting 0 is reversed,
						// 2 meeting 0 is not.
						nb->computeTileLumelsEdge(uint(fu), uint(fv), uint(ne), line + 4 * k * step[e], step[e],
						                          (e / 2) == (uint(ne) / 2));
					}
				}
			}
		}
		if (!done)
		{
			// The texel one step inside.
			const sint inward = e == 0 ? 1 : (e == 1 ? -sint(N) : (e == 2 ? -1 : sint(N)));
			// For edge 1 the line is row 9 and inward is -10, so its texels repeat row 8.
			for (uint k = 0; k < 8; ++k)
				line[k * step[e]] = line[sint(k * step[e]) + inward];
		}
	}

	static const uint cornerRow[4] = {0, 9, 9, 0}, cornerCol[4] = {0, 0, 9, 9};
	static const uint innerRow[4] = {1, 8, 8, 1}, innerCol[4] = {1, 1, 8, 8};
	static const sint cornerS[4] = {-1, -1, 2, 2}, cornerT[4] = {-1, 2, 2, -1};
	for (uint c = 0; c < 4; ++c)
	{
		CRGBA& out = texel(cornerRow[c], cornerCol[c]);
		// Corner c lies between edge c and the one before it: corner 0 between 3 and 0, corner 1
		// between 0 and 1.
		const uint e0 = (c + 3) & 3, e1 = c;
		if (!border[e0] && !border[e1])
		{
			// The diagonal tile is in the same patch. Its lumel nearest the block is column 3 if
			// the tile lies at lower s and column 0 otherwise; rows follow the same rule.
			computeTileLumelsPixel(uint(sint(s0) + cornerS[c]), uint(sint(t0) + cornerT[c]), cornerS[c] < 0 ? 3 : 0,
			                       cornerT[c] < 0 ? 3 : 0, out);
			continue;
		}
		out = texel(innerRow[c], innerCol[c]);
		// Centre of the lumel diagonal to the block. A lumel is 0.25 tile wide, so the centre lies
		// 0.125 outside.
		CVector2f p(cornerS[c] < 0 ? float(s0) - 0.125f : float(s0) + 2.125f,
		            cornerT[c] < 0 ? float(t0) - 0.125f : float(t0) + 2.125f);
		if (border[e0] != border[e1])
		{
			const uint be = border[e0] ? e0 : e1;
			if (getSmoothFlag(be))
			{
				CPatch* nb = nullptr;
				CVector2f q;
				uint ts, tt, x, y;
				if (locateAcross(*this, be, p, nb, q, nullptr, false) && lumelAt(*nb, q, ts, tt, x, y))
					nb->computeTileLumelsPixel(ts, tt, x, y, out);
			}
			else
			{
				// At an edge that is not smoothed the point moves one lumel back into the patch: x
				// -0.125 becomes 0.125, the border lumel of the next tile along the edge.
				if (p.x < 0)
					p.x += 0.25f;
				else if (p.x > OrderS)
					p.x -= 0.25f;
				else if (p.y < 0)
					p.y += 0.25f;
				else if (p.y > OrderT)
					p.y -= 0.25f;
				uint ts, tt, x, y;
				if (lumelAt(*this, p, ts, tt, x, y))
					computeTileLumelsPixel(ts, tt, x, y, out);
			}
		}
		else if (getCornerSmoothFlag(c))
		{
			// Both edges are patch borders, so the lumel may be two hops away: over edge c to a
			// neighbour, which can then look across one of its own edges. Otherwise the inner
			// texel set above stays.
			CPatch* nb = nullptr;
			CVector2f q;
			if (locateAcross(*this, c, p, nb, q, nullptr, false))
				nb->computeLumelAcrossCorner(q, out, true);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Tile lightmaps of the tess blocks.

uint CPatch::getTileLightMap(uint ts, uint tt, CPatchRdrPass*& rdrpass)
{
	vxassert(TessBlocks.size()!=0);
	rdrpass = nullptr;
	CLandscape* land = getLandscape();
	uint block, slot;
	computeTileSlot(block, slot, ts, tt);
	CTessBlock* b = tessBlockOf(block);
	if (!land || !b)
		return 0;
	// One lightmap per tess block, shared by its tiles. A far patch draws no tile: its blocks take
	// their slot now, in the same order, and their texels when their tiles are first drawn (most
	// are let go before).
	if (b->LightMapRefCount == 0)
	{
		b->LightMapPending = Far0 > 0;
		CRGBA map[VX_TILE_LIGHTMAP_SIZE * VX_TILE_LIGHTMAP_SIZE];
		if (!b->LightMapPending)
			computeNearBlockLightmap(ts & ~1u, tt & ~1u, map);
		b->LightMapId = land->getTileLightMap(b->LightMapPending ? nullptr : map, b->LightMapRdrPass);
	}
	// Counts tiles, so a successful call needs its own releaseTileLightMap; the slot is given back
	// with the last one.
	++b->LightMapRefCount;
	rdrpass = b->LightMapRdrPass;
	return b->LightMapId;
}

void CPatch::getTileLightMapUvInfo(uint ts, uint tt, CVector& uvScaleBias)
{
	vxassert(TessBlocks.size()!=0);
	uvScaleBias = CVector(0, 0, 1);
	CLandscape* land = getLandscape();
	uint block, slot;
	computeTileSlot(block, slot, ts, tt);
	CTessBlock* b = tessBlockOf(block);
	if (!land || !b)
		return;
	land->getTileLightMapUvScaleBias(b->LightMapId, uvScaleBias);
	// Each tile of the block takes one quarter of the block's lightmap.
	uvScaleBias.x += float(ts & 1) * uvScaleBias.z;
	// z serves as the step between tiles, so a tile odd in t starts one z further on.
	uvScaleBias.y += float(tt & 1) * uvScaleBias.z;
}

void CPatch::releaseTileLightMap(uint ts, uint tt)
{
	vxassert(TessBlocks.size()!=0);
	CLandscape* land = getLandscape();
	uint block, slot;
	computeTileSlot(block, slot, ts, tt);
	CTessBlock* b = tessBlockOf(block);
	if (!land || !b)
		return;
	vxassert(b->LightMapRefCount>0);
	if (b->LightMapRefCount <= 0)
		return;
	if (--b->LightMapRefCount == 0)
	{
		b->LightMapPending = false;
		land->releaseTileLightMap(b->LightMapId);
	}
}

uint CPatch::updateTessBlockLighting(uint numTb)
{
	vxassert(numTb<TessBlocks.size());
	CLandscape* land = getLandscape();
	if (numTb >= TessBlocks.size() || !land || OrderS < 2)
		return 0;
	CTessBlock& b = TessBlocks[numTb];
	if (b.LightMapRefCount <= 0)
		return 0;
	// Blocks are numbered row by row, two tiles wide: OrderS 8 has 4 per line, so block 6 is
	// column 2 of row 1 and begins at tile (4, 2). Orders below 2 were refused above, as they
	// would make this 0 and the division fail.
	const uint perLine = OrderS / 2;
	CRGBA map[VX_TILE_LIGHTMAP_SIZE * VX_TILE_LIGHTMAP_SIZE];
	computeNearBlockLightmap(2 * (numTb % perLine), 2 * (numTb / perLine), map);
	land->refillTileLightMap(b.LightMapId, map);
	b.LightMapPending = false;
	return VX_TILE_LIGHTMAP_SIZE * VX_TILE_LIGHTMAP_SIZE;
}

// ---------------------------------------------------------------------------------------------
// Point lights under a point of the patch.

void CPatch::appendTileLightInfluences(const CVector2f& uv, std::vector<CPointLightInfluence>& pointLightList) const
{
	static_assert(CTileLightInfluence::NumLightPerCorner == 2, "CTileLightInfluence::NumLightPerCorner==2");
	static_assert(CLightInfluenceInterpolator::NumLightPerCorner == 2,
	              "CLightInfluenceInterpolator::NumLightPerCorner==2");
	if (!Zone || OrderS < 2 || OrderT < 2)
		return;
	std::vector<CPointLightNamed>& lights = Zone->getPointLightArray().getPointLights();
	const sint w = OrderS / 2, h = OrderT / 2;
	const auto cell = [](float v, sint n, sint& c, sint& f)
	{
		// Position in 256ths of a cell. With n 4, v 0.6 gives 614: cell 2, fraction 102. v 1 gives
		// 1024, where the cell is held at 3 and the fraction becomes 256, so the far end is
		// reached without reading past the last corner.
		const float fx = std::floor(v * float(n << 8));
		sint x = fx > 0.f ? (fx < float(n << 8) ? sint(fx) : (n << 8)) : 0;
		c = std::min(x >> 8, n - 1);
		f = x - 256 * c;
	};
	sint cx, cy, fx, fy;
	cell(uv.x, w, cx, fx);
	cell(uv.y, h, cy, fy);
	CLightInfluenceInterpolator interp;
	for (sint i = 0; i < 2; ++i)
		for (sint j = 0; j < 2; ++j)
		{
			CLightInfluenceInterpolator::CCorner& corner = interp.Corners[2 * i + j];
			const size_t at = size_t(cy + i) * size_t(w + 1) + size_t(cx + j);
			// Cleared first, because a missing entry, 0xFF or an unknown id leaves the slot unset.
			for (uint k = 0; k < CLightInfluenceInterpolator::NumLightPerCorner; ++k)
				corner.Lights[k] = nullptr;
			if (at >= TileLightInfluences.size())
				continue;
			const CTileLightInfluence& tli = TileLightInfluences[at];
			for (uint k = 0; k < CTileLightInfluence::NumLightPerCorner; ++k)
			{
				const uint id = tli.LightIds[k];
				if (id == 0xFF)
					break;
				if (id < lights.size())
					corner.Lights[k] = &lights[id];
			}
		}
	interp.interpolate(pointLightList, float(fx) / 256.f, float(fy) / 256.f);
}

// ---------------------------------------------------------------------------------------------
// Dynamic-lightmap references.

void CPatch::addRefDLMContext()
{
	vxassert(Zone);
	CLandscape* land = getLandscape();
	if (!Zone || !land)
		return;
	// The first reference builds the context; later ones just count. The far vertices are
	// refreshed when the context appears or goes, except on a clipped patch.
	if (_DLMContextRefCount == 0)
	{
		vxassert(_DLMContext==NULL);
		delete _DLMContext;
		_DLMContext = new CPatchDLMContext;
		_DLMContext->generate(this, land->getDynamicLightmap(), &land->getPatchDLMContextList());
		if (!isRenderClipped())
			fillVBFarsDLMUvOnly();
	}
	++_DLMContextRefCount;
}

// Takes back count references at once, holding the total at 0 or above. At 0 the context is
// deleted, so _DLMContext must be tested again after the call.
void CPatch::decRefDLMContext(sint32 count)
{
	vxassert(Zone);
	vxassert(_DLMContextRefCount>0);
	if (!Zone || _DLMContextRefCount <= 0)
		return;
	_DLMContextRefCount -= count;
	vxassert(_DLMContextRefCount>=0);
	if (_DLMContextRefCount <= 0)
	{
		_DLMContextRefCount = 0;
		delete _DLMContext;
		_DLMContext = nullptr;
		if (!isRenderClipped())
			fillVBFarsDLMUvOnly();
	}
}

// A frame runs this, then addDLMLight per light, then endDLMLighting. The context must already
// exist here.
void CPatch::beginDLMLighting()
{
	vxassert(_DLMContext);
	if (!_DLMContext)
		return;
	_DLMContext->LightCountLastFrame = _DLMContext->LightCountThisFrame;
	_DLMContext->LightCountThisFrame = 0;
	if (!isRenderClipped())
		_DLMContext->clearLightMap();
}

void CPatch::addDLMLight(const CPatchDLMPointLight& light)
{
	// Comes before the test, as the first reference creates the context.
	addRefDLMContext();
	if (!_DLMContext)
		return;
	// Counted on a clipped patch too, because the reference was taken there as well and has to be
	// given back next frame.
	++_DLMContext->LightCountThisFrame;
	if (!isRenderClipped())
		_DLMContext->addPointLightInfluence(light);
}

void CPatch::endDLMLighting()
{
	// Last frame's references are dropped after the new ones are in, so a patch lit in both frames
	// keeps its context. Three lights last frame and one now take their count from 3 to 4 and back
	// to 1.
	vxassert(_DLMContext);
	if (!_DLMContext)
		return;
	// Each light of the last frame held the context one frame longer.
	if (_DLMContext->LightCountLastFrame > 0)
		decRefDLMContext(sint32(_DLMContext->LightCountLastFrame));
}

} // namespace VX3D

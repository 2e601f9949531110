// The fast HLS modifier, HLS colour textures with their masks, banks and their file, and the
// manager's lookup by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/fast_hls_modifier.h"
#include "vyx/3d/hls_texture_manager.h"
#include "vyx/misc/common.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

const CFastHLSModifier& hls()
{
	return CFastHLSModifier::getInstance();
}

// A DXTC5 bitmap with its full chain, every byte from a small generator.
CBitmap makeDXTC5(uint32 side, uint32 seed = 1)
{
	CBitmap b;
	b.resize(sint32(side), sint32(side), CBitmap::DXTC5);
	uint32 levels = 1;
	for (uint32 s = side; s > 1; s >>= 1)
		++levels;
	uint32 x = seed;
	for (uint32 m = 0; m < levels; ++m)
	{
		b.resizeMipMap(m, sint32(std::max(side >> m, 1u)), sint32(std::max(side >> m, 1u)));
		CObjectVector<uint8, false>& level = b.getPixels(m);
		for (uint32 i = 0; i < level.size(); ++i)
		{
			x = x * 214013 + 2531011;
			level[i] = uint8(x >> 16);
		}
	}
	b.setMipMapCount(uint8(levels));
	return b;
}

std::vector<uint8> allLevels(const CBitmap& b)
{
	std::vector<uint8> bytes;
	for (uint32 m = 0; m < b.getMipMapCount(); ++m)
		bytes.insert(bytes.end(), b.getPixels(m).getPtr(), b.getPixels(m).getPtr() + b.getPixels(m).size());
	return bytes;
}

CBitmap maskOf(uint32 side, uint8 value)
{
	return VX3DTEST::makeBitmap(side, side, [value](uint32, uint32) { return CRGBA(value, 0, 0, 255); });
}

// A 565 colour whose table hue is the given one (a saturated, mid-light colour).
uint16 colourOfTableHue(uint8 hue)
{
	for (uint32 c = 0; c < 65536; ++c)
	{
		const uint8* e = hls().getHLSEntry(uint16(c));
		if (e[0] == hue && e[2] > 200 && e[1] > 100 && e[1] < 160)
			return uint16(c);
	}
	return 0;
}

} // namespace

TEST(FastHLSModifier, ColourFromIndices)
{
	for (uint32 hue : {0u, 37u, 200u})
	{
		EXPECT_EQ(hls().applyHLSMod(uint8(hue), 255, 180), CRGBA(255, 255, 255));
		EXPECT_EQ(hls().applyHLSMod(uint8(hue), 0, 180), CRGBA(0, 0, 0));
		// Saturation 0 is the grey 128 before the lightness step.
		EXPECT_EQ(hls().applyHLSMod(uint8(hue), 127, 0), CRGBA(127, 127, 127));
	}
	EXPECT_EQ(hls().getHueColor(0), CRGBA(255, 0, 0, 255));
	EXPECT_EQ(hls().applyHLSMod(0, 127, 255), CRGBA(253, 0, 0));
	const uint8* red = hls().getHLSEntry(0xf800);
	EXPECT_EQ((std::vector<uint8>(red, red + 4)), (std::vector<uint8>{0, 128, 255, 255}));
}

TEST(FastHLSModifier, HueWrapsOn565ButClampsOnRGBA)
{
	const uint16 c = colourOfTableHue(100);
	ASSERT_NE(c, 0);
	const uint8* e = hls().getHLSEntry(c);
	EXPECT_EQ(hls().applyHLSMod(c, 200, 0, 0), hls().applyHLSMod(44, e[1], e[2]).toRGB565());
	// Lightness and saturation clamp.
	EXPECT_EQ(hls().applyHLSMod(c, 0, 400, 0), 0xffff);
	EXPECT_EQ(hls().applyHLSMod(c, 0, -400, 0), 0);

	// Pure green has hue 120 degrees, 85 on the 256 scale: 200 + 85 clamps to 255.
	CBitmap src =
	    VX3DTEST::makeBitmap(2, 1, [](uint32 x, uint32) { return x ? CRGBA(0, 255, 0, 9) : CRGBA(90, 90, 90, 9); });
	CBitmap dst = src;
	hls().convertRGBABitmap(dst, src, 200, 0, 0);
	const uint8* p = dst.getPixels(0).getPtr();
	const CRGBA expected = hls().applyHLSMod(255, 128, 255);
	EXPECT_EQ(CRGBA(p[4], p[5], p[6], p[7]), CRGBA(expected.R, expected.G, expected.B, 255));
	EXPECT_EQ(CRGBA(p[0], p[1], p[2], p[3]), hls().applyHLSMod(200, 90, 0));
}

TEST(FastHLSModifier, DXTC1BlocksKeepTheirMode)
{
	// 8x4: two blocks.
	auto block = [](uint16 c0, uint16 c1, uint32 indices)
	{
		std::vector<uint8> b(8);
		b[0] = uint8(c0), b[1] = uint8(c0 >> 8), b[2] = uint8(c1), b[3] = uint8(c1 >> 8);
		std::memcpy(&b[4], &indices, 4);
		return b;
	};
	auto convert = [](const std::vector<uint8>& blk, uint8 dHue, sint32 dLum)
	{
		CBitmap src;
		src.resize(8, 4, CBitmap::DXTC1);
		std::memcpy(src.getPixels(0).getPtr(), blk.data(), 8);
		std::memcpy(src.getPixels(0).getPtr() + 8, blk.data(), 8);
		CBitmap dst = src;
		hls().convertDDSBitmap(dst, src, dHue, dLum, 0);
		return std::vector<uint8>(dst.getPixels(0).getPtr(), dst.getPixels(0).getPtr() + 8);
	};
	const uint32 indices = 0xE4E4E4E4; // 0, 1, 2, 3 repeated
	const uint16 red = 0xf800, green = 0x07e0;

	// Red to blue and green to red: four-colour order flips; colours swap, indices 0<->1, 2<->3.
	const uint16 n0 = hls().applyHLSMod(red, 171, 0, 0), n1 = hls().applyHLSMod(green, 171, 0, 0);
	ASSERT_LT(n0, n1);
	EXPECT_EQ(convert(block(red, green, indices), 171, 0), block(n1, n0, 0xB1B1B1B1));
	// Three-colour order flips: 0<->1 only.
	EXPECT_EQ(convert(block(green, red, indices), 171, 0), block(n0, n1, 0xE1E1E1E1));
	// An order kept keeps the indices.
	const uint16 k0 = hls().applyHLSMod(red, 10, 0, 0), k1 = hls().applyHLSMod(green, 10, 0, 0);
	ASSERT_GT(k0, k1);
	EXPECT_EQ(convert(block(red, green, indices), 10, 0), block(k0, k1, indices));
	// Both ends white: read in three-colour mode, so every index becomes 0 and nothing is transparent.
	EXPECT_EQ(convert(block(red, green, indices), 0, 255), block(0xffff, 0xffff, 0));

	// A 2x2 bitmap has no whole block: left as it is.
	CBitmap small;
	small.resize(2, 2, CBitmap::DXTC1);
	std::memcpy(small.getPixels(0).getPtr(), block(red, green, indices).data(), 8);
	CBitmap out = small;
	hls().convertDDSBitmap(out, small, 171, 0, 0);
	EXPECT_EQ(std::memcmp(out.getPixels(0).getPtr(), small.getPixels(0).getPtr(), 8), 0);
}

TEST(HLSColorTexture, MasksOfNothingAndOfEverything)
{
	const CBitmap src = makeDXTC5(16);
	const std::vector<uint8> srcBytes = allLevels(src);
	const CHLSColorDelta delta{77, 10, -20};

	CHLSColorTexture empty;
	empty.setBitmap(src);
	empty.addMask(maskOf(16, 0), 0);
	ASSERT_EQ(empty.getNumMasks(), 1u);
	const std::vector<uint8>& tex = empty.getTexture();
	EXPECT_TRUE(std::all_of(tex.begin() + srcBytes.size(), tex.end(), [](uint8 b) { return b == 0; }));
	CBitmap out;
	empty.buildColorVersion(&delta, out);
	EXPECT_EQ(out.getPixelFormat(), CBitmap::DXTC5);
	EXPECT_EQ(out.getMipMapCount(), src.getMipMapCount());
	EXPECT_EQ(allLevels(out), srcBytes);

	CHLSColorTexture full;
	full.setBitmap(src);
	full.addMask(maskOf(16, 255), 0);
	full.buildColorVersion(&delta, out);
	const std::vector<uint8> outBytes = allLevels(out);
	ASSERT_EQ(outBytes.size(), srcBytes.size());
	for (size_t b = 0; b < srcBytes.size(); b += 16)
	{
		// Alpha half and indices kept; the two ends recoloured.
		EXPECT_EQ(std::memcmp(&outBytes[b], &srcBytes[b], 8), 0);
		EXPECT_EQ(std::memcmp(&outBytes[b + 12], &srcBytes[b + 12], 4), 0);
		for (uint32 e = 0; e < 2; ++e)
			EXPECT_EQ(readLE16(&outBytes[b + 8 + 2 * e]),
			          hls().applyHLSMod(readLE16(&srcBytes[b + 8 + 2 * e]), 77, 20, -40));
	}
}

TEST(HLSColorTexture, ThresholdAndMixedBlocks)
{
	const CBitmap src = makeDXTC5(4);
	// 200 with threshold 60 counts as 255: every block full, no mixed value stored.
	CHLSColorTexture t;
	t.setBitmap(src);
	t.addMask(maskOf(4, 200), 60);
	EXPECT_EQ(t.getMasks()[0].FullBlockIndex, 0u);
	// Threshold 0 keeps the raw values: each block of the three levels is mixed.
	t.setBitmap(src);
	t.addMask(maskOf(4, 200), 0);
	const CHLSColorTexture::CMask& mask = t.getMasks()[0];
	ASSERT_EQ(mask.FullBlockIndex, 3u * 16);
	EXPECT_EQ(mask.Data[0], 200);
	EXPECT_EQ(mask.Data[15], 200);
	EXPECT_EQ(mask.Data[16 + 1], 200);
	// Level 1 (2x2) covers four pixels of its block.
	EXPECT_EQ(mask.Data[16 + 2], 0);
	EXPECT_EQ(mask.Data[mask.MixtBlockIndex], 7);

	// Two masks mixed on one block blend in turn, each from the recoloured source.
	CHLSColorTexture two;
	two.setBitmap(src);
	two.addMask(maskOf(4, 100), 0);
	two.addMask(maskOf(4, 30), 0);
	const CHLSColorDelta deltas[2] = {{60, 5, 0}, {180, -5, 20}};
	CBitmap out;
	two.buildColorVersion(deltas, out);
	const uint8* s = src.getPixels(0).getPtr();
	CRGBA colours[16], first[16], second[16];
	CHLSColorTexture::decodeColorBlock(s + 8, colours);
	auto recoloured = [&](const CHLSColorDelta& d, CRGBA out16[16])
	{
		uint8 blk[8];
		std::memcpy(blk, s + 8, 8);
		const uint16 c0 = hls().applyHLSMod(readLE16(s + 8), d.DHue, 2 * d.DLum, 2 * d.DSat);
		const uint16 c1 = hls().applyHLSMod(readLE16(s + 10), d.DHue, 2 * d.DLum, 2 * d.DSat);
		blk[0] = uint8(c0), blk[1] = uint8(c0 >> 8), blk[2] = uint8(c1), blk[3] = uint8(c1 >> 8);
		CHLSColorTexture::decodeColorBlock(blk, out16);
	};
	recoloured(deltas[0], first);
	recoloured(deltas[1], second);
	for (uint32 p = 0; p < 16; ++p)
	{
		colours[p].blendRGB(CRGBA(colours[p]), first[p], 100);
		colours[p].blendRGB(CRGBA(colours[p]), second[p], 30);
	}
	uint8 expected[8];
	CHLSColorTexture::encodeColorBlock(colours, expected);
	EXPECT_EQ(std::memcmp(out.getPixels(0).getPtr() + 8, expected, 8), 0);
	EXPECT_EQ(std::memcmp(out.getPixels(0).getPtr(), s, 8), 0);
}

TEST(HLSColorTexture, BlockEncodingStaysClose)
{
	// A two-colour ramp and a flat colour come back within the 5-6-5 steps.
	CRGBA ramp[16], flat[16], back[16];
	for (uint32 p = 0; p < 16; ++p)
	{
		ramp[p] = p < 8 ? CRGBA(200, 40, 16) : CRGBA(24, 180, 240);
		flat[p] = CRGBA(99, 150, 7);
	}
	for (CRGBA* block : {ramp, flat})
	{
		uint8 bytes[8];
		CHLSColorTexture::encodeColorBlock(block, bytes);
		CHLSColorTexture::decodeColorBlock(bytes, back);
		for (uint32 p = 0; p < 16; ++p)
		{
			EXPECT_NEAR(back[p].R, block[p].R, 12) << p;
			EXPECT_NEAR(back[p].G, block[p].G, 12) << p;
			EXPECT_NEAR(back[p].B, block[p].B, 12) << p;
		}
	}
}

TEST(HLSColorTexture, SetBitmapWantsTheMipmapsAboveOnePixel)
{
	VXTEST::CAssertCounter asserts;
	CHLSColorTexture t;
	CBitmap one;
	one.resize(1, 1, CBitmap::DXTC5);
	t.setBitmap(one);
	EXPECT_EQ(asserts.count(), 0u);
	EXPECT_EQ(t.getTexture().size(), 16u + 4);
	CBitmap two;
	two.resize(2, 2, CBitmap::DXTC5);
	t.setBitmap(two);
	EXPECT_EQ(asserts.count(), 1u);
}

namespace
{

CHLSTextureBank* makeBank(const std::string& name, uint8 hue)
{
	CHLSColorTexture t;
	t.setBitmap(makeDXTC5(8, hue));
	t.addMask(VX3DTEST::makeBitmap(8, 8, [](uint32 x, uint32) { return CRGBA(uint8(x * 32), 0, 0, 255); }), 0);
	t.addMask(maskOf(8, 255), 0);
	auto* bank = new CHLSTextureBank;
	const uint32 id = bank->addColorTexture(t);
	bank->addTextureInstance(name, id, {{hue, 3, 4}, {5, -6, 7}});
	bank->addTextureInstance(name + "_b", id, {{1, 1, 1}, {2, 2, 2}});
	bank->compilePtrs();
	return bank;
}

} // namespace

TEST(HLSTextureBank, RoundTripsAndRefusesDamage)
{
	std::unique_ptr<CHLSTextureBank> bank(makeBank("Coat", 40));
	const std::vector<uint8> bytes = VX3DTEST::writeBytes(*bank);
	CHLSTextureBank back;
	VX3DTEST::readBytes(back, bytes);
	EXPECT_EQ(VX3DTEST::writeBytes(back), bytes);
	ASSERT_EQ(back.getTextureInstances().size(), 2u);
	EXPECT_STREQ(back.getTextureInstances()[0].getName(), "coat");
	CBitmap a, b;
	bank->getTextureInstances()[0].buildColorVersion(a);
	back.getTextureInstances()[0].buildColorVersion(b);
	EXPECT_EQ(allLevels(a), allLevels(b));

	for (size_t cut : {size_t(0), size_t(3), bytes.size() / 2, bytes.size() - 1})
	{
		CHLSTextureBank t;
		EXPECT_THROW(VX3DTEST::readBytes(t, std::vector<uint8>(bytes.begin(), bytes.begin() + cut)), EStream) << cut;
	}

	// Offsets of the fields patched: bank version, texture count, texture version, then its fields.
	const size_t width = 1 + 4 + 1, texCount = width + 16;
	uint32 texSize;
	std::memcpy(&texSize, &bytes[texCount], 4);
	const size_t maskFull = texCount + 4 + texSize + 4 + 1;
	const size_t lastIndex = bytes.size() - 8, lastTexture = bytes.size() - 4;
	struct Patch
	{
		const char* What;
		size_t Offset;
		uint32 Value;
	} patches[] = {
	    {"width", width, 9},
	    {"level count", width + 8, 17},
	    {"level size", width + 12, 16},
	    {"mask offset", maskFull, 0xfffffff0u},
	    {"mixed offset", maskFull + 4, 1u << 20},
	    {"instance offset", lastIndex, 100000},
	    {"instance texture", lastTexture, 1},
	};
	for (const Patch& p : patches)
	{
		std::vector<uint8> bad = bytes;
		std::memcpy(&bad[p.Offset], &p.Value, 4);
		CHLSTextureBank t;
		EXPECT_THROW(VX3DTEST::readBytes(t, bad), EStream) << p.What;
	}
	// The instance data (24 bytes) ends where the two instances (and their count) begin.
	const size_t dataEnd = bytes.size() - 4 - 2 * 9;
	{
		// A name whose end byte is gone runs past the data.
		std::vector<uint8> bad = bytes;
		bad[dataEnd - 7] = 'x';
		CHLSTextureBank t;
		EXPECT_THROW(VX3DTEST::readBytes(t, bad), EStream);
	}
	{
		// An empty name two bytes before the end leaves no room for two deltas.
		std::vector<uint8> bad = bytes;
		bad[dataEnd - 3] = 0;
		const uint32 index = 21;
		std::memcpy(&bad[lastIndex], &index, 4);
		CHLSTextureBank t;
		EXPECT_THROW(VX3DTEST::readBytes(t, bad), EStream);
	}
}

TEST(HLSTextureManager, FindsByNameInAnyCase)
{
	CHLSTextureManager manager;
	EXPECT_EQ(manager.findTexture("coat"), -1);
	manager.addBank(makeBank("Coat", 40));
	manager.addBank(makeBank("arm", 90));
	manager.addBank(makeBank("COAT", 140));
	ASSERT_EQ(manager.getNumTextures(), 6u);
	EXPECT_EQ(manager.getTextureName(0), "arm");
	EXPECT_EQ(manager.findTexture("ARM_B"), 1);
	EXPECT_EQ(manager.findTexture("nothing"), -1);
	EXPECT_EQ(manager.findTexture("zzz"), -1);
	// Equal names of two banks: the last of the run, the bank added last.
	const sint32 coat = manager.findTexture("cOaT");
	EXPECT_EQ(coat, 3);
	CBitmap built, expected;
	EXPECT_TRUE(manager.buildTexture(coat, built));
	std::unique_ptr<CHLSTextureBank> third(makeBank("coat", 140));
	third->getTextureInstances()[0].buildColorVersion(expected);
	EXPECT_EQ(allLevels(built), allLevels(expected));
	EXPECT_FALSE(manager.buildTexture(-1, built));
	EXPECT_FALSE(manager.buildTexture(6, built));
	manager.reset();
	EXPECT_EQ(manager.findTexture("coat"), -1);
}

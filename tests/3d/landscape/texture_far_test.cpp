#include <gtest/gtest.h>

#include <list>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "driver_null.h"
#include "landscape_fixture.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/texture_far.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

CPatch patchOfOrders(uint8 s, uint8 t)
{
	CPatch p;
	p.OrderS = s;
	p.OrderT = t;
	return p;
}

size_t freeCount(const CTextureFar& tex, uint w, uint h)
{
	return tex.getFreeList(w, h).size();
}

// The far lighting of a grid of width x height corners (tile colours in 565, point-light colours)
// expanded at mul pixels a tile into out.
void expand(uint width, uint height, uint mul, const uint16* colors, const CRGBA* tli, const uint8* lumels,
            const CRGBA* table, CRGBA* out)
{
	CExpandLightmapParams p;
	p.Width = width;
	p.Height = height;
	p.MulFactor = mul;
	p.ColorTile = colors;
	p.TLIColor = tli;
	p.LumelTile = lumels;
	p.StaticLightColor = table;
	p.DstPixels = out;
	VX3D_expandLightmap(p);
}

} // namespace

TEST(TextureFar, ASmallPatchInAFreshTextureSplitsTheFirstSquareDownToItsSize)
{
	CTextureFar tex;
	EXPECT_EQ(freeCount(tex, 64, 64), 64u);
	CPatch pa = patchOfOrders(2, 2);
	// Nothing of 2 x 2 yet: the first larger shape with room is a 64 x 64 square.
	EXPECT_EQ(tex.fitPatch(&pa, 3), 64 * 64);
	float us, vs, ub, vb;
	bool rot = true;
	tex.allocatePatch(&pa, 3, us, vs, ub, vb, rot);
	CTextureFar::CFarPos pos;
	ASSERT_TRUE(tex.getPatchPos(&pa, 3, pos));
	EXPECT_EQ(pos.x, 0);
	EXPECT_EQ(pos.y, 0);
	EXPECT_FALSE(rot);
	EXPECT_FLOAT_EQ(us, 1.f / 512.f);
	EXPECT_FLOAT_EQ(vs, 1.f / 512.f);
	EXPECT_FLOAT_EQ(ub, 0.5f / 512.f);
	EXPECT_FLOAT_EQ(vb, 0.5f / 512.f);
	EXPECT_EQ(freeCount(tex, 64, 64), 63u);
	for (uint side : {32u, 16u, 8u, 4u, 2u})
		EXPECT_EQ(freeCount(tex, side, side), 3u) << side;
	// A second one fits exactly now; the freed rectangle goes to the end of its list.
	CPatch pb = patchOfOrders(2, 2), pc = patchOfOrders(2, 2);
	EXPECT_EQ(tex.fitPatch(&pb, 3), 0);
	tex.allocatePatch(&pb, 3, us, vs, ub, vb, rot);
	CTextureFar::CFarPos posB;
	ASSERT_TRUE(tex.getPatchPos(&pb, 3, posB));
	EXPECT_EQ(posB.x, 2);
	EXPECT_EQ(posB.y, 0);
	tex.removePatch(&pa, 3);
	EXPECT_FALSE(tex.getPatchPos(&pa, 3, pos));
	EXPECT_EQ(tex.getFreeList(2, 2).back(), (CTextureFar::CFarPos{0, 0}));
	tex.allocatePatch(&pc, 3, us, vs, ub, vb, rot);
	ASSERT_TRUE(tex.getPatchPos(&pc, 3, pos));
	EXPECT_EQ(pos.x, 0);
	EXPECT_EQ(pos.y, 2);
	tex.removePatch(&pb, 3);
	tex.removePatch(&pc, 3);
	EXPECT_EQ(tex.getNumPatchs(), 0u);
}

TEST(TextureFar, LongPatchesLieFlatAndTallOnesAreStoredRotated)
{
	for (const bool tall : {false, true})
	{
		CTextureFar tex;
		CPatch pa = tall ? patchOfOrders(2, 16) : patchOfOrders(16, 2);
		float us, vs, ub, vb;
		bool rot = !tall;
		tex.allocatePatch(&pa, 1, us, vs, ub, vb, rot);
		EXPECT_EQ(rot, tall);
		// 64 x 8: 64 x 64 into two 64 x 32, one into two 64 x 16, one into two 64 x 8.
		EXPECT_FLOAT_EQ(us, 63.f / 512.f);
		EXPECT_FLOAT_EQ(vs, 7.f / 512.f);
		EXPECT_EQ(freeCount(tex, 64, 64), 63u);
		EXPECT_EQ(freeCount(tex, 64, 32), 1u);
		EXPECT_EQ(freeCount(tex, 64, 16), 1u);
		EXPECT_EQ(freeCount(tex, 64, 8), 1u);
		EXPECT_EQ(tex.getFreeList(64, 8).front(), (CTextureFar::CFarPos{0, 8}));
		tex.removePatch(&pa, 1);
	}
}

// The rectangle bookkeeping on plain lists: where each allocation goes.
class CFarPlacementModel
{
public:
	using CFarPos = CTextureFar::CFarPos;
	CFarPlacementModel()
	{
		for (uint i = 0; i < 8; ++i)
			for (uint j = 0; j < 8; ++j)
				Free[0].push_back(CFarPos{uint16(64 * i), uint16(64 * j)});
	}
	sint fit(const CPatch& p, uint far) const
	{
		uint w, h;
		bool rot;
		CTextureFar::getPatchRectangle(&p, far, w, h, rot);
		if (!Free[CTextureFar::getFreeListId(w, h)].empty())
			return 0;
		while (CTextureFar::getUpperSize(w, h))
			if (!Free[CTextureFar::getFreeListId(w, h)].empty())
				return sint(w * h);
		return -1;
	}
	CFarPos allocate(const CPatch& p, uint far)
	{
		uint w, h;
		bool rot;
		CTextureFar::getPatchRectangle(&p, far, w, h, rot);
		std::list<CFarPos>& list = Free[CTextureFar::getFreeListId(w, h)];
		if (list.empty())
			split(w, h);
		const CFarPos pos = list.front();
		list.pop_front();
		return pos;
	}
	void remove(const CPatch& p, uint far, const CFarPos& pos)
	{
		uint w, h;
		bool rot;
		CTextureFar::getPatchRectangle(&p, far, w, h, rot);
		Free[CTextureFar::getFreeListId(w, h)].push_back(pos);
	}
	std::list<CFarPos> Free[VX_NUM_FAR_PATCH_EDGE_LEVEL * VX_NUM_FAR_RECTANGLE_RATIO];

private:
	void split(uint w, uint h)
	{
		uint wu = w, hu = h;
		CTextureFar::getUpperSize(wu, hu);
		std::list<CFarPos>& up = Free[CTextureFar::getFreeListId(wu, hu)];
		if (up.empty())
			split(wu, hu);
		const CFarPos pos = up.front();
		up.pop_front();
		std::list<CFarPos>& list = Free[CTextureFar::getFreeListId(w, h)];
		const auto at = [&pos](uint dx, uint dy) { return CFarPos{uint16(pos.x + dx), uint16(pos.y + dy)}; };
		list.push_back(at(0, 0));
		if (h < w)
			list.push_back(at(0, h));
		else
		{
			list.push_back(at(w, 0));
			list.push_back(at(0, h));
			list.push_back(at(w, h));
		}
	}
};

TEST(TextureFar, ARandomRunOfAllocationsAndRemovalsPlacesEachPatchWhereThePlainListsWould)
{
	std::mt19937 rng(5);
	std::vector<CPatch> patches;
	const uint8 orders[] = {2, 4, 8, 16};
	for (int i = 0; i < 600; ++i)
	{
		uint8 s = orders[rng() % 4], t = orders[rng() % 4];
		if (s > 8 * t || t > 8 * s)
			t = s;
		patches.push_back(patchOfOrders(s, t));
	}
	CTextureFar tex;
	CFarPlacementModel model;
	std::map<std::pair<size_t, uint>, CTextureFar::CFarPos> used;
	size_t full = 0;
	for (int step = 0; step < 4000; ++step)
	{
		const size_t i = rng() % patches.size();
		const uint far = 1 + rng() % 3;
		const auto key = std::make_pair(i, far);
		const auto it = used.find(key);
		if (it != used.end())
		{
			tex.removePatch(&patches[i], far);
			model.remove(patches[i], far, it->second);
			used.erase(it);
			continue;
		}
		const sint fit = model.fit(patches[i], far);
		ASSERT_EQ(tex.fitPatch(&patches[i], far), fit) << step;
		if (fit < 0)
		{
			++full;
			continue;
		}
		float us, vs, ub, vb;
		bool rot;
		tex.allocatePatch(&patches[i], far, us, vs, ub, vb, rot);
		const CTextureFar::CFarPos expected = model.allocate(patches[i], far);
		CTextureFar::CFarPos pos;
		ASSERT_TRUE(tex.getPatchPos(&patches[i], far, pos)) << step;
		ASSERT_EQ(pos, expected) << step;
		EXPECT_FLOAT_EQ(ub, (float(pos.x) + 0.5f) / 512.f);
		used[key] = pos;
	}
	// The run filled the texture at times.
	EXPECT_GT(full, size_t(0));
	EXPECT_EQ(tex.getNumPatchs(), used.size());
	for (uint w = 2; w <= 64; w *= 2)
		for (uint h = w; h >= std::max(1u, w / 8); h /= 2)
		{
			const auto& got = tex.getFreeList(w, h);
			const auto& want = model.Free[CTextureFar::getFreeListId(w, h)];
			ASSERT_EQ(got.size(), want.size()) << w << "x" << h;
			if (!want.empty())
			{
				EXPECT_EQ(got.front(), want.front()) << w << "x" << h;
				EXPECT_EQ(got.back(), want.back()) << w << "x" << h;
			}
		}
	for (const auto& u : used)
		tex.removePatch(&patches[u.first.first], u.first.second);
	EXPECT_EQ(tex.getNumPatchs(), 0u);
}

TEST(TextureFar, FreeListIdsAndUpperSizes)
{
	EXPECT_EQ(CTextureFar::getFreeListId(64, 64), 0u);
	EXPECT_EQ(CTextureFar::getFreeListId(64, 8), 3u);
	EXPECT_EQ(CTextureFar::getFreeListId(2, 2), 20u);
	EXPECT_EQ(CTextureFar::getFreeListId(16, 4), 2u + 4u * 2u);
	uint w = 64, h = 64;
	EXPECT_FALSE(CTextureFar::getUpperSize(w, h));
	w = 8, h = 8;
	EXPECT_TRUE(CTextureFar::getUpperSize(w, h));
	EXPECT_EQ(w, 16u);
	EXPECT_EQ(h, 16u);
	w = 16, h = 2;
	EXPECT_TRUE(CTextureFar::getUpperSize(w, h));
	EXPECT_EQ(w, 16u);
	EXPECT_EQ(h, 4u);
}

TEST(TextureFar, TheRingKeepsItsTexturesAndTheWalkTouchesEachRectangleOnce)
{
	CTextureFar a, b, c;
	b.linkBeforeUL(&a);
	c.linkBeforeUL(&a);
	EXPECT_EQ(a.getNextUL(), &b);
	EXPECT_EQ(b.getNextUL(), &c);
	EXPECT_EQ(c.getNextUL(), &a);
	CPatch p1 = patchOfOrders(4, 4), p2 = patchOfOrders(2, 4);
	float us, vs, ub, vb;
	bool rot;
	a.allocatePatch(&p1, 1, us, vs, ub, vb, rot);
	a.allocatePatch(&p2, 2, us, vs, ub, vb, rot);
	a.startULTouch();
	sint total = 0;
	while (!a.isULTouchDone())
		total += a.touchNextULPatch();
	EXPECT_EQ(total, 16 * 16 + 8 * 4);
	EXPECT_EQ(a.touchNextULPatch(), 0);
	// Removing the patch the walk stands on moves the walk on.
	a.startULTouch();
	a.removePatch(&p1, 1);
	a.removePatch(&p2, 2);
	EXPECT_TRUE(a.isULTouchDone());
	b.unlinkUL();
	EXPECT_EQ(a.getNextUL(), &c);
	EXPECT_EQ(b.getNextUL(), &b);
	c.unlinkUL();
	EXPECT_EQ(a.getNextUL(), &a);
}

TEST(TextureFar, TheLightmapExpansionBlendsTheCornerGridsAndAveragesTheLumels)
{
	// A 2 x 2-tile patch: grids of 3 x 3 corners.
	const uint16 white = 0xFFFF;
	std::vector<CRGBA> table(256);
	for (uint i = 0; i < 256; ++i)
		table[i] = CRGBA(uint8(i), uint8(i), uint8(i), 255);
	std::vector<CRGBA> tli(9, CRGBA(0, 0, 0, 255));
	std::vector<uint8> lumels(8 * 8);
	for (uint y = 0; y < 8; ++y)
		for (uint x = 0; x < 8; ++x)
			lumels[y * 8 + x] = uint8(16 * (y % 4) + 4 * (x % 4) + (x / 4) + 64 * (y / 4));

	const struct
	{
		uint Mul;
		uint X, Y;
		uint8 R;
	} shadows[] = {
	    // 4 pixels a tile: each pixel its own lumel; light l and white give min(255, 2 (l x 255 >> 8)).
	    {4, 0, 0, 0},
	    {4, 3, 2, 2 * ((44 * 255) >> 8)},
	    {4, 5, 6, 2 * ((((16 * 2 + 4 * 1 + 1 + 64)) * 255) >> 8)},
	    // 2 a tile: the mean of 2 x 2 lumels; 1 a tile: of 4 x 4.
	    {2, 0, 0, 2 * ((((0 + 4 + 16 + 20) >> 2) * 255) >> 8)},
	    {1, 1, 1, 2 * ((95 * 255) >> 8)},
	};
	for (const auto& c : shadows)
	{
		std::vector<uint16> user(9, white);
		const uint w = 2 * c.Mul;
		std::vector<CRGBA> out(w * w);
		expand(3, 3, c.Mul, user.data(), tli.data(), lumels.data(), table.data(), out.data());
		EXPECT_EQ(out[c.Y * w + c.X].R, c.R) << c.Mul << " " << c.X << " " << c.Y;
		EXPECT_EQ(out[c.Y * w + c.X].A, 255);
	}

	// Corner colours blend along the rows with 8-bit weights: black, white, black across.
	std::vector<uint16> user = {0, white, 0, 0, white, 0, 0, white, 0};
	std::vector<CRGBA> flat(256, CRGBA(128, 128, 128, 255));
	std::vector<CRGBA> out(64);
	std::vector<uint8> dark(64, 0);
	expand(3, 3, 4, user.data(), tli.data(), dark.data(), flat.data(), out.data());
	// step = 2 x 256 / 7 = 73: pixel 1 takes 73/256 of white (72), pixel 3 219/256 (218), pixel 4
	// 220/256 of white from the middle (219), pixel 5 147/256 (146); then 2 (128 x u >> 8).
	const uint8 row[8] = {0, 72, 144, 218, 218, 146, 72, 0};
	for (uint x = 0; x < 8; ++x)
		EXPECT_EQ(out[5 * 8 + x].R, row[x]) << x;
	// Point-light colours add to the static light, saturating.
	std::vector<CRGBA> bright(9, CRGBA(200, 200, 200, 255));
	std::vector<uint16> whites(9, white);
	expand(3, 3, 4, whites.data(), bright.data(), dark.data(), flat.data(), out.data());
	EXPECT_EQ(out[0].R, 255);
	EXPECT_EQ(out[27].G, 255);
}

// Black point-light corners are left out of the expansion: on random corner colours, lumels
// and light tables its pixels are those of the full expansion, whose only point light is one
// unit of red on the first corner, wherever that red does not reach; green and blue everywhere.
TEST(TextureFar, BlackPointLightCornersGiveWhatTheFullExpansionGives)
{
	std::mt19937 rng(3);
	for (const uint mul : {1u, 2u, 4u})
		for (const uint tiles : {1u, 2u, 5u, 16u})
		{
			const uint n = tiles + 1, w = tiles * mul;
			// A single pixel is not expanded.
			if (w < 2)
				continue;
			std::vector<uint16> user(n * n);
			std::vector<CRGBA> table(256), black(n * n, CRGBA(0, 0, 0, 255)), red = black, plain(w * w), full(w * w);
			std::vector<uint8> lumels(16 * tiles * tiles);
			for (uint16& c : user)
				c = uint16(rng());
			for (CRGBA& c : table)
				c = CRGBA(uint8(rng()), uint8(rng()), uint8(rng()), 255);
			for (uint8& l : lumels)
				l = uint8(rng());
			red[0].R = 1;
			expand(n, n, mul, user.data(), black.data(), lumels.data(), table.data(), plain.data());
			expand(n, n, mul, user.data(), red.data(), lumels.data(), table.data(), full.data());
			size_t same = 0;
			for (size_t i = 0; i < plain.size(); ++i)
			{
				ASSERT_EQ(plain[i].G, full[i].G) << mul << " " << tiles << " " << i;
				ASSERT_EQ(plain[i].B, full[i].B) << mul << " " << tiles << " " << i;
				ASSERT_EQ(plain[i].A, 255);
				ASSERT_LE(full[i].R - plain[i].R, 2) << mul << " " << tiles << " " << i;
				same += plain[i].R == full[i].R;
			}
			// The red reaches only the corner's own pixel.
			EXPECT_GE(same, plain.size() - 1) << mul << " " << tiles;
		}
}

// The expansion's pixels are the plain formula, min(255, 2 (light x colour >> 8)) with the light
// the table's colour of the lumels' mean plus the point-light colour (saturated), on random
// lumels, tables and corner colours, for every row width (four at a time and the rest).
TEST(TextureFar, TheExpansionsPixelsAreThePlainFormula)
{
	std::mt19937 rng(7);
	for (const uint mul : {1u, 2u, 4u})
		for (const uint tiles : {1u, 2u, 3u, 5u, 16u})
		{
			const uint n = tiles + 1, w = tiles * mul, block = 4 / mul;
			if (w < 2)
				continue;
			// Grids of one colour: every pixel has that colour.
			const uint16 user565 = uint16(rng());
			const uint r5 = (user565 >> 11) & 31, g6 = (user565 >> 5) & 63, b5 = user565 & 31;
			const CRGBA user(uint8((r5 << 3) | (r5 >> 2)), uint8((g6 << 2) | (g6 >> 4)), uint8((b5 << 3) | (b5 >> 2)));
			for (const bool lit : {false, true})
			{
				const CRGBA point = lit ? CRGBA(uint8(rng()), uint8(rng()), uint8(rng())) : CRGBA(0, 0, 0);
				std::vector<uint16> users(n * n, user565);
				std::vector<CRGBA> table(256), points(n * n, point), out(w * w);
				std::vector<uint8> lumels(16 * tiles * tiles);
				for (CRGBA& c : table)
					c = CRGBA(uint8(rng()), uint8(rng()), uint8(rng()), uint8(rng()));
				for (uint8& l : lumels)
					l = uint8(rng());
				expand(n, n, mul, users.data(), points.data(), lumels.data(), table.data(), out.data());
				for (uint y = 0; y < w; ++y)
					for (uint x = 0; x < w; ++x)
					{
						uint sum = 0;
						for (uint dy = 0; dy < block; ++dy)
							for (uint dx = 0; dx < block; ++dx)
								sum += lumels[(y * block + dy) * 4 * tiles + x * block + dx];
						const CRGBA l = table[sum / (block * block)];
						const auto channel = [](uint light, uint add, uint colour)
						{ return uint8(std::min(255u, 2 * ((std::min(255u, light + add) * colour) >> 8))); };
						const CRGBA expected(channel(l.R, point.R, user.R), channel(l.G, point.G, user.G),
						                     channel(l.B, point.B, user.B), 255);
						ASSERT_EQ(out[y * w + x], expected)
						    << mul << " " << tiles << " " << lit << " " << x << "," << y;
					}
			}
		}
}

// Far pictures of patches of a loaded zone, painted from a far bank of uniform tiles.
class TextureFarPaint : public VXTEST::CLandscapeTest
{
protected:
	TextureFarPaint()
	{
		Land.init();
		initDebugLogs();
		WarningLog->addDisplayer(&Warnings);
		// Lumels 0 light with the ambient, at half intensity: 127 of white; tile colours are
		// white: the lighting is 2 x (127 x 255 >> 8) = 252 everywhere.
		Land.setupStaticLight(CRGBA(0, 0, 0), CRGBA(255, 255, 255), 1);
		// Far tiles: 0 diffuse 200; 1 diffuse 100; 2 diffuse 200 at alpha 128; 3 diffuse 200 and
		// additive 30; 4 diffuse 200 at alpha 128 and additive 30; 5 no pixels; 6 pixels coded
		// by place.
		std::vector<CTileFar> tiles(7);
		const auto fill = [&tiles](uint i, CTileFar::TPixelType type, CRGBA c)
		{
			for (uint o = 0; o < 3; ++o)
			{
				const uint n = (4u >> o) * (4u >> o);
				std::vector<CRGBA> px(n, c);
				tiles[i].setPixels(type, CTileFar::TOrder(o), px.data(), n);
			}
		};
		fill(0, CTileFar::diffuse, CRGBA(200, 200, 200, 255));
		fill(1, CTileFar::diffuse, CRGBA(100, 100, 100, 255));
		fill(2, CTileFar::diffuse, CRGBA(200, 200, 200, 128));
		fill(3, CTileFar::diffuse, CRGBA(200, 200, 200, 255));
		fill(3, CTileFar::additive, CRGBA(30, 30, 30, 255));
		fill(4, CTileFar::diffuse, CRGBA(200, 200, 200, 128));
		fill(4, CTileFar::additive, CRGBA(30, 30, 30, 255));
		std::vector<CRGBA> coded(16);
		for (uint i = 0; i < 16; ++i)
			coded[i] = CRGBA(uint8(10 * (i % 4) + 100), uint8(10 * (i / 4) + 100), 0, 255);
		tiles[6].setPixels(CTileFar::diffuse, CTileFar::order0, coded.data(), 16);
		CMemStream out(false);
		uint32 tagFar = 0x5F524146, tagBank = 0x4B4E4142;
		out.serial(tagFar);
		out.serial(tagBank);
		out.serialVersion(0);
		out.serialCont(tiles);
		CMemStream in(true);
		in.fillFrom(out.buffer(), out.length());
		Land.TileFarBank.serial(in);
	}
	~TextureFarPaint() override
	{
		WarningLog->removeDisplayer(&Warnings);
		Land.clear();
	}

	// A zone of one patch whose tiles have the given layers (0xFFFF empty).
	CPatch& addPatch(uint8 s, uint8 t, const std::vector<std::vector<uint16>>& layers)
	{
		CPatchInfo pi = VXTEST::makeSquarePatchInfo(0, 0, 10, s, t);
		for (size_t i = 0; i < pi.Tiles.size(); ++i)
		{
			const std::vector<uint16>& l = layers[std::min(i, layers.size() - 1)];
			for (size_t k = 0; k < 3; ++k)
				pi.Tiles[i].Tile[k] = k < l.size() ? l[k] : 0xFFFF;
		}
		for (CTileColor& c : pi.TileColors)
			c.Color = 0xFFFF;
		CZone zone;
		zone.build(1, {pi}, {});
		EXPECT_TRUE(Land.addZone(zone));
		return *Land.getZone(1)->getPatch(0);
	}

	CRGBA pixel(CTextureFar& tex, uint x, uint y)
	{
		const CRGBA* p = reinterpret_cast<const CRGBA*>(tex.getPixels(0).getPtr());
		return p[y * tex.getWidth(0) + x];
	}

	CLandscape Land;
	VXTEST::CRecordingDisplayer Warnings{"FAR_WARNINGS"};
};

TEST_F(TextureFarPaint, TheFourLayerOperationsGiveTheirExactColours)
{
	// Tiles (s, t): (0, 0) one layer; (1, 0) a second layer blended by alpha; (0, 1) one layer
	// with additive pixels; (1, 1) a second layer with alpha and additive pixels.
	CPatch& pa = addPatch(2, 2, {{0}, {1, 2}, {3}, {1, 4}});
	CTextureFar tex;
	tex.setFarBank(&Land.TileFarBank);
	float us, vs, ub, vb;
	bool rot;
	tex.allocatePatch(&pa, 1, us, vs, ub, vb, rot);
	tex.generate();
	const struct
	{
		uint X, Y;
		uint8 V;
	} cases[] = {
	    // 200 x 252 >> 8.
	    {1, 1, 196},
	    // ((200 x 252 / 256) x 128 + (100 x 252 >> 8) x 127) >> 8.
	    {5, 2, 146},
	    // min(255, 196 + 30).
	    {2, 6, 226},
	    // (128 x 226 + 127 x 98) >> 8.
	    {6, 5, 161},
	};
	for (const auto& c : cases)
	{
		const CRGBA p = pixel(tex, c.X, c.Y);
		EXPECT_EQ(p.R, c.V) << c.X << " " << c.Y;
		EXPECT_EQ(p.G, c.V);
		EXPECT_EQ(p.B, c.V);
	}
	EXPECT_TRUE(Warnings.Lines.empty());
	tex.removePatch(&pa, 1);
}

TEST_F(TextureFarPaint, AFullGenerationPaintsOnlyThePatchRectanglesAndSkipsUnknownTiles)
{
	// Tile 9 is past the far bank, tile 5 has no pixels: both layers are left out.
	CPatch& pa = addPatch(2, 2, {{0}, {0, 9}, {5}, {0, 5}});
	CTextureFar tex;
	tex.setFarBank(&Land.TileFarBank);
	float us, vs, ub, vb;
	bool rot;
	tex.allocatePatch(&pa, 2, us, vs, ub, vb, rot);
	tex.clearTouched();
	tex.generate();
	ASSERT_EQ(tex.getWidth(0), 512u);
	EXPECT_EQ(pixel(tex, 0, 0).R, 196);
	EXPECT_EQ(pixel(tex, 2, 0).R, 196);
	EXPECT_EQ(pixel(tex, 2, 2).R, 196);
	EXPECT_EQ(pixel(tex, 0, 2).R, 0);
	// Nothing outside the 4 x 4 rectangle.
	for (uint x : {4u, 100u, 511u})
		EXPECT_EQ(pixel(tex, x, 1).R, 0) << x;
	EXPECT_EQ(pixel(tex, 1, 4).R, 0);
	const auto farBankWarnings = [this]
	{
		int n = 0;
		for (const std::string& line : Warnings.texts())
			n += line.find("FarBank is not valid!") != std::string::npos;
		return n;
	};
	EXPECT_EQ(farBankWarnings(), 1);

	// A touched rectangle where no patch starts changes nothing; one where it starts repaints it.
	tex.touchRect(CIntRect(100, 100, 4, 4));
	tex.touchRect(CIntRect(0, 0, 4, 4));
	pa.TileColors[0].Color = 0;
	tex.generate();
	EXPECT_LT(pixel(tex, 0, 0).R, 196);
	EXPECT_EQ(pixel(tex, 101, 101).R, 0);

	// The missing tile was told of once: neither a rebuild nor another far texture of the same
	// bank repeats it; another missing tile is told of once too, and a resized bank forgets.
	tex.touch();
	tex.generate();
	CTextureFar other;
	other.setFarBank(&Land.TileFarBank);
	other.allocatePatch(&pa, 1, us, vs, ub, vb, rot);
	other.generate();
	EXPECT_EQ(farBankWarnings(), 1);
	pa.Tiles[0].Tile[1] = 10;
	tex.touch();
	tex.generate();
	tex.touch();
	tex.generate();
	EXPECT_EQ(farBankWarnings(), 2);
	Land.TileFarBank.setTileCount(Land.TileFarBank.getTileCount());
	tex.touch();
	tex.generate();
	EXPECT_EQ(farBankWarnings(), 4);
	other.removePatch(&pa, 1);
	tex.removePatch(&pa, 2);
}

// Once the driver has the picture, the texture keeps its pixels: a rebuild of one rectangle
// repaints that one and leaves the others as they were, instead of starting from an empty picture.
TEST_F(TextureFarPaint, ThePictureKeepsItsPixelsOnceTheDriverHasThem)
{
	CPatch& pa = addPatch(2, 2, {{0}});
	CTextureFar tex;
	tex.setFarBank(&Land.TileFarBank);
	float us, vs, ub, vb;
	bool rot;
	tex.allocatePatch(&pa, 1, us, vs, ub, vb, rot);
	tex.allocatePatch(&pa, 2, us, vs, ub, vb, rot);
	CTextureFar::CFarPos one, two;
	ASSERT_TRUE(tex.getPatchPos(&pa, 1, one));
	ASSERT_TRUE(tex.getPatchPos(&pa, 2, two));
	CDriverNull drv;
	ASSERT_TRUE(drv.setupTexture(tex));
	ASSERT_EQ(tex.getPixels(0).size(), size_t(512 * 512 * 4));
	EXPECT_EQ(pixel(tex, one.x, one.y).R, 196);
	EXPECT_EQ(pixel(tex, two.x, two.y).R, 196);

	pa.TileColors[0].Color = 0;
	tex.touchRect(CIntRect(two.x, two.y, 4, 4));
	ASSERT_TRUE(drv.setupTexture(tex));
	ASSERT_EQ(tex.getPixels(0).size(), size_t(512 * 512 * 4));
	EXPECT_EQ(pixel(tex, one.x, one.y).R, 196);
	EXPECT_LT(pixel(tex, two.x, two.y).R, 196);

	// Repainted, the patch leaves none of its old pixels where a tile's first layer now draws
	// nothing: tiles (s, t) (1, 0) empty, (0, 1) past the far bank and (1, 1) without pixels (under
	// a second layer, drawn) are as in a fresh picture; (0, 0) is drawn.
	const std::vector<std::vector<uint16>> layers = {{0}, {}, {9}, {5, 1}};
	for (size_t i = 0; i < layers.size(); ++i)
		for (size_t k = 0; k < 3; ++k)
			pa.Tiles[i].Tile[k] = k < layers[i].size() ? layers[i][k] : 0xFFFF;
	pa.TileColors[0].Color = 0xFFFF;
	tex.touchRect(CIntRect(one.x, one.y, 8, 8));
	ASSERT_TRUE(drv.setupTexture(tex));
	const auto at = [&](uint x, uint y) { return pixel(tex, one.x + x, one.y + y); };
	EXPECT_EQ(at(1, 1).R, 196);
	for (const auto& [x, y] : {std::pair{5u, 1u}, std::pair{1u, 5u}})
		EXPECT_EQ(at(x, y), CRGBA(0, 0, 0, 0)) << x << "," << y;
	// The second layer: (98 x 255) >> 8.
	EXPECT_EQ(at(5, 5).R, 97);
	tex.removePatch(&pa, 1);
	tex.removePatch(&pa, 2);
}

TEST_F(TextureFarPaint, OrientationsAndTallPatchesFollowTheFarUvs)
{
	// A tall patch: tile (0, 0) coded by pixel place at orientation 1, the others plain.
	CPatch& pa = addPatch(2, 4, {{6}, {0}});
	pa.Tiles[0].setTileOrient(0, 1);
	CTextureFar tex;
	tex.setFarBank(&Land.TileFarBank);
	float us, vs, ub, vb;
	bool rot = false;
	tex.allocatePatch(&pa, 1, us, vs, ub, vb, rot);
	EXPECT_TRUE(rot);
	tex.generate();
	// Rotated: t along +x, s along -y from the bottom row (y = 2 x 4 - 1).
	const auto at = [&](uint u, uint v) { return pixel(tex, v, 7 - u); };
	EXPECT_EQ(at(4, 0).R, 196);
	EXPECT_EQ(at(0, 4).R, 196);
	// Orientation 1: patch pixel (a, b) of the tile reads source column 3 - b, row a.
	for (uint b = 0; b < 4; ++b)
		for (uint a = 0; a < 4; ++a)
		{
			const uint col = 3 - b, row = a;
			EXPECT_EQ(at(a, b).R, uint8(((100 + 10 * col) * 252) >> 8)) << a << " " << b;
			EXPECT_EQ(at(a, b).G, uint8(((100 + 10 * row) * 252) >> 8)) << a << " " << b;
		}
	tex.removePatch(&pa, 1);
}

TEST_F(TextureFarPaint, EachOfTheFourOrientationsReadsItsTurnOfTheTile)
{
	// A flat patch of 4 x 2 tiles coded by pixel place, the first row's tiles at orientations 0 to
	// 3, the second's at 0.
	CPatch& pa = addPatch(4, 2, {{6}});
	for (uint8 o = 0; o < 4; ++o)
		pa.Tiles[o].setTileOrient(0, o);
	CTextureFar tex;
	tex.setFarBank(&Land.TileFarBank);
	float us, vs, ub, vb;
	bool rot = true;
	tex.allocatePatch(&pa, 1, us, vs, ub, vb, rot);
	EXPECT_FALSE(rot);
	tex.generate();
	for (uint tile = 0; tile < 8; ++tile)
	{
		const uint orient = tile < 4 ? tile : 0;
		for (uint b = 0; b < 4; ++b)
			for (uint a = 0; a < 4; ++a)
			{
				// Patch pixel (a, b) of the tile reads this source column and row.
				const uint turns[4][2] = {{a, b}, {3 - b, a}, {3 - a, 3 - b}, {b, 3 - a}};
				const uint col = turns[orient][0], row = turns[orient][1];
				const CRGBA c = pixel(tex, 4 * (tile % 4) + a, 4 * (tile / 4) + b);
				EXPECT_EQ(c.R, uint8(((100 + 10 * col) * 252) >> 8)) << tile << " " << a << " " << b;
				EXPECT_EQ(c.G, uint8(((100 + 10 * row) * 252) >> 8)) << tile << " " << a << " " << b;
				EXPECT_EQ(c.A, 255);
			}
	}
	tex.removePatch(&pa, 1);
}

TEST_F(TextureFarPaint, TheLandscapePutsEachPatchInTheBestFittingFarTexture)
{
	// 64 patches of 16 x 16 tiles fill a far texture at level 1; the 65th opens another.
	std::vector<CPatch> patches(66, patchOfOrders(16, 16));
	float us, ub, vs, vb;
	bool rot;
	for (size_t i = 0; i < 64; ++i)
	{
		CPatchRdrPass* pass = Land.getFarRenderPass(&patches[i], 1, us, ub, vs, vb, rot);
		EXPECT_EQ(pass, Land.getFarTexturePass(0));
	}
	EXPECT_EQ(Land.getNumFarTextures(), 1u);
	EXPECT_EQ(Land.getULTotalFarPixels(), 64 * 64 * 64);
	CPatchRdrPass* second = Land.getFarRenderPass(&patches[64], 1, us, ub, vs, vb, rot);
	ASSERT_EQ(Land.getNumFarTextures(), 2u);
	EXPECT_EQ(second, Land.getFarTexturePass(1));
	// The ring runs from the first texture, the new one linked before it.
	CTextureFar* first = static_cast<CTextureFar*>(Land.getFarTexturePass(0)->TextureDiffuse.getPtr());
	EXPECT_EQ(Land.getULFarCursor(), first);
	EXPECT_EQ(first->getNextUL(), static_cast<CTextureFar*>(second->TextureDiffuse.getPtr()));
	// A freed square in the first texture is an exact fit, taken before splitting the second.
	Land.freeFarRenderPass(&patches[3], Land.getFarTexturePass(0), 1);
	CPatchRdrPass* reused = Land.getFarRenderPass(&patches[65], 1, us, ub, vs, vb, rot);
	EXPECT_EQ(reused, Land.getFarTexturePass(0));
	// A small patch: the second texture has a larger free square than any split of the first.
	CPatch small = patchOfOrders(2, 2);
	CPatchRdrPass* smallPass = Land.getFarRenderPass(&small, 3, us, ub, vs, vb, rot);
	EXPECT_EQ(smallPass, Land.getFarTexturePass(1));
	EXPECT_EQ(Land.getULTotalFarPixels(), 65 * 64 * 64 + 4);
	Land.freeFarRenderPass(&small, Land.getFarTexturePass(1), 3);
	for (size_t i = 0; i < 66; ++i)
		if (i != 3)
			Land.freeFarRenderPass(&patches[i], i == 64 ? Land.getFarTexturePass(1) : Land.getFarTexturePass(0), 1);
	EXPECT_EQ(Land.getULTotalFarPixels(), 0);
	Land.clear();
	EXPECT_EQ(Land.getNumFarTextures(), 0u);
	EXPECT_EQ(Land.getULFarCursor(), nullptr);
}

// A lit patch's first layer is the tile's pixel times the expanded lighting (>> 8), at each
// orientation, for a flat and a rotated patch, on random lumels.
TEST_F(TextureFarPaint, TheFirstLayerIsTheTilesPixelsTimesTheLightingAtEachOrientation)
{
	Land.setupStaticLight(CRGBA(255, 255, 255), CRGBA(0, 0, 0), 1);
	std::mt19937 rng(9);
	for (const bool tall : {false, true})
	{
		const uint8 s = tall ? 2 : 4, t = tall ? 4 : 2;
		CPatch& pa = addPatch(s, t, {{6}});
		for (uint8 o = 0; o < 4; ++o)
			pa.Tiles[o].setTileOrient(0, o);
		std::vector<uint8> lumels(16u * s * t);
		for (uint8& l : lumels)
			l = uint8(rng());
		pa.packShadowMap(lumels.data());
		pa.unpackShadowMap(lumels.data());
		// The lighting as the far picture expands it, from the white tile colours.
		std::vector<uint16> users(pa.TileColors.size(), 0xFFFF);
		std::vector<CRGBA> points((s + 1u) * (t + 1u)), light(16u * s * t);
		pa.computeHalfTLIColors(points.data());
		expand(s + 1u, t + 1u, 4, users.data(), points.data(), lumels.data(), Land.getStaticLightTable(), light.data());

		CTextureFar tex;
		tex.setFarBank(&Land.TileFarBank);
		float us, vs, ub, vb;
		bool rot = !tall;
		tex.allocatePatch(&pa, 1, us, vs, ub, vb, rot);
		EXPECT_EQ(rot, tall);
		tex.generate();
		size_t distinct = 0;
		for (uint v = 0; v < 4u * t; ++v)
			for (uint u = 0; u < 4u * s; ++u)
			{
				const uint tile = (v / 4) * s + u / 4, a = u % 4, b = v % 4;
				const uint orient = tile < 4 ? tile : 0;
				const uint turns[4][2] = {{a, b}, {3 - b, a}, {3 - a, 3 - b}, {b, 3 - a}};
				const uint col = turns[orient][0], row = turns[orient][1];
				const CRGBA l = light[v * 4u * s + u];
				const CRGBA c = tall ? pixel(tex, v, 4u * s - 1 - u) : pixel(tex, u, v);
				const CRGBA expected(uint8(((100 + 10 * col) * l.R) >> 8), uint8(((100 + 10 * row) * l.G) >> 8), 0,
				                     255);
				ASSERT_EQ(c, expected) << tall << " " << u << "," << v;
				distinct += l != light[0];
			}
		// The lighting does vary across the patch.
		EXPECT_GT(distinct, size_t(0));
		tex.removePatch(&pa, 1);
		Land.removeZone(1);
	}
}

// A patch lit alike all over paints the same pixels at each far level whether its lumel blocks
// pick their value by the first index or by another one holding it.
TEST_F(TextureFarPaint, EvenLightingPaintsWhatTheFullExpansionPaints)
{
	Land.setupStaticLight(CRGBA(250, 240, 230), CRGBA(30, 40, 50), 1);
	const struct
	{
		uint8 Lumel;
		uint16 Color;
	} cases[] = {{0, 0xFFFF}, {90, 0xFFFF}, {200, 0x7BEF}, {255, 0xF81F}};
	for (const auto& c : cases)
	{
		CPatch& pa = addPatch(4, 2, {{0}, {1, 2}, {3}, {6}});
		for (CTileColor& tc : pa.TileColors)
			tc.Color = c.Color;
		std::vector<uint8> painted[2];
		for (int coding = 0; coding < 2; ++coding)
		{
			// Index 0 on every lumel, or index 1: both ends hold the value.
			const uint8 i0 = coding ? 0x24 : 0, i1 = coding ? 0x92 : 0, i2 = coding ? 0x49 : 0;
			const uint8 block[8] = {c.Lumel, c.Lumel, i0, i1, i2, i0, i1, i2};
			for (size_t b = 0; b < pa.CompressedLumels.size(); b += 8)
				std::copy(block, block + 8, pa.CompressedLumels.begin() + std::ptrdiff_t(b));
			for (uint far = 1; far <= 3; ++far)
			{
				CTextureFar tex;
				tex.setFarBank(&Land.TileFarBank);
				float us, vs, ub, vb;
				bool rot = false;
				tex.allocatePatch(&pa, far, us, vs, ub, vb, rot);
				tex.generate();
				const uint8* px = tex.getPixels(0).getPtr();
				painted[coding].insert(painted[coding].end(), px, px + tex.getPixels(0).size());
				tex.removePatch(&pa, far);
			}
		}
		EXPECT_EQ(painted[0], painted[1]) << int(c.Lumel);
		EXPECT_NE(std::count(painted[0].begin(), painted[0].end(), uint8(0)), std::ptrdiff_t(painted[0].size()));
		Land.removeZone(1);
	}
	EXPECT_TRUE(Warnings.Lines.empty());
}

// The patch a touched rectangle repaints is found by the rectangle's corner, whatever run of
// allocations and removals came before; a corner that nothing holds any more repaints nothing.
TEST_F(TextureFarPaint, ATouchedRectangleRepaintsThePatchNowLyingThere)
{
	std::vector<CPatchInfo> infos;
	for (uint k = 0; k < 24; ++k)
	{
		CPatchInfo pi = VXTEST::makeSquarePatchInfo(10.f * float(k), 0, 10, 2, 2);
		for (uint i = 0; i < 4; ++i)
			pi.BaseVertices[i] = uint16(4 * k + i);
		for (CTileElement& te : pi.Tiles)
			te.Tile[0] = 0;
		for (CTileColor& c : pi.TileColors)
			c.Color = 0xFFFF;
		infos.push_back(pi);
	}
	CZone zone;
	zone.build(1, infos, {});
	ASSERT_TRUE(Land.addZone(zone));
	CZone* z = Land.getZone(1);
	CTextureFar tex;
	tex.setFarBank(&Land.TileFarBank);
	std::mt19937 rng(3);
	std::map<std::pair<uint, uint>, CTextureFar::CFarPos> live;
	std::set<std::pair<uint16, uint16>> freed;
	for (int step = 0; step < 800; ++step)
	{
		const uint k = rng() % 24, far = 1 + rng() % 3;
		CPatch* p = z->getPatch(sint(k));
		const auto it = live.find({k, far});
		if (it != live.end())
		{
			freed.insert({it->second.x, it->second.y});
			tex.removePatch(p, far);
			live.erase(it);
			continue;
		}
		float us, vs, ub, vb;
		bool rot;
		tex.allocatePatch(p, far, us, vs, ub, vb, rot);
		ASSERT_TRUE(tex.getPatchPos(p, far, live[{k, far}]));
	}
	for (const auto& l : live)
		freed.erase({l.second.x, l.second.y});
	ASSERT_FALSE(freed.empty());
	tex.clearTouched();
	for (const auto& l : live)
		tex.touchRect(CIntRect(l.second.x, l.second.y, 1, 1));
	for (const auto& f : freed)
		tex.touchRect(CIntRect(f.first, f.second, 1, 1));
	tex.generate();
	for (const auto& l : live)
	{
		uint w, h;
		bool rot;
		CTextureFar::getPatchRectangle(z->getPatch(sint(l.first.first)), l.first.second, w, h, rot);
		EXPECT_EQ(pixel(tex, l.second.x, l.second.y).R, 196) << l.second.x << "," << l.second.y;
		EXPECT_EQ(pixel(tex, l.second.x + w - 1, l.second.y + h - 1).R, 196) << l.second.x << "," << l.second.y;
	}
	for (const auto& f : freed)
		EXPECT_EQ(pixel(tex, f.first, f.second).R, 0) << f.first << "," << f.second;
	for (const auto& l : live)
		tex.removePatch(z->getPatch(sint(l.first.first)), l.first.second);
}

// Mirroring and quarter turns of patch infos: corners, colours, smoothing, binds and tiles, the
// tile rules one by one, and the neighbour tile across a patch edge.
#include <gtest/gtest.h>

#include "test_support.h"
#include "../../misc/text_log_capture.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_symmetrisation.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// One tile set of 48 transition tiles (0..47) and two plain tiles (48, 49); a second, oriented
// set with one plain tile (98).
CTileBank bank()
{
	CTileBank b;
	const sint s = b.addTileSet("grass");
	int at = 0;
	b.getTileSet(s)->addTile128(at, b);
	b.getTileSet(s)->addTile128(at, b);
	const sint o = b.addTileSet("road");
	b.getTileSet(o)->setOriented(true);
	b.getTileSet(o)->addTile128(at, b);
	b.computeXRef();
	return b;
}

// A patch of orders s x t with numbered corners, colours and tiles.
CPatchInfo patch(uint8 orderS, uint8 orderT, uint16 firstTile)
{
	CPatchInfo p;
	p.OrderS = orderS;
	p.OrderT = orderT;
	for (int i = 0; i < 4; ++i)
	{
		p.Patch.Vertices[i] = CVector(float(i), 0, 0);
		p.Patch.Interiors[i] = CVector(0, float(i), 0);
		p.BaseVertices[i] = uint16(10 + i);
	}
	for (int i = 0; i < 8; ++i)
		p.Patch.Tangents[i] = CVector(0, 0, float(i));
	p.TileColors.resize(size_t(orderS + 1) * (orderT + 1));
	for (size_t i = 0; i < p.TileColors.size(); ++i)
		p.TileColors[i].Color = uint16(i);
	p.Tiles.resize(size_t(orderS) * orderT);
	for (size_t i = 0; i < p.Tiles.size(); ++i)
	{
		p.Tiles[i].Tile[0] = uint16(firstTile + (i & 1));
		p.Tiles[i].setTileOrient(0, uint8(i & 3));
	}
	p.SmoothFlags = 0x31; // edges 0 and 4 of the upper bits
	return p;
}

bool same(const CPatchInfo& a, const CPatchInfo& b)
{
	for (int i = 0; i < 4; ++i)
		if (a.Patch.Vertices[i] != b.Patch.Vertices[i] || a.Patch.Interiors[i] != b.Patch.Interiors[i] ||
		    a.BaseVertices[i] != b.BaseVertices[i] || !(a.BindEdges[i] == b.BindEdges[i]))
			return false;
	for (int i = 0; i < 8; ++i)
		if (a.Patch.Tangents[i] != b.Patch.Tangents[i])
			return false;
	return a.TileColors == b.TileColors && a.Tiles == b.Tiles && a.SmoothFlags == b.SmoothFlags;
}

} // namespace

TEST(PatchInfoTransform, MirrorTwiceRestoresAndNothingAskedChangesNothing)
{
	const CTileBank b = bank();
	std::vector<CPatchInfo> zone = {patch(4, 2, 48), patch(2, 2, 48)};
	// Patch 0's edge 2 is shared by patch 1's edge 0 and the other way round.
	zone[0].BindEdges[2].NPatchs = 1;
	zone[0].BindEdges[2].Next[0] = 1;
	zone[0].BindEdges[2].Edge[0] = 0;
	zone[1].BindEdges[0].NPatchs = 1;
	zone[1].BindEdges[0].Next[0] = 0;
	zone[1].BindEdges[0].Edge[0] = 2;
	const std::vector<CPatchInfo> start = zone;
	CZoneSymmetrisation sym;
	ASSERT_TRUE(CPatchInfo::transform(zone, sym, b, false, 0, 160.f, 1.f, CMatrix()));
	for (size_t i = 0; i < zone.size(); ++i)
		EXPECT_TRUE(same(zone[i], start[i])) << i;

	ASSERT_TRUE(CPatchInfo::transform(zone, sym, b, true, 0, 160.f, 1.f, CMatrix()));
	const CPatchInfo& m = zone[0];
	EXPECT_EQ(m.Patch.Vertices[0], start[0].Patch.Vertices[3]);
	EXPECT_EQ(m.Patch.Tangents[6], start[0].Patch.Tangents[7]);
	EXPECT_EQ(m.BaseVertices[1], start[0].BaseVertices[2]);
	// Colours: column 0 with 4, 1 with 3, 2 in place.
	EXPECT_EQ(m.TileColors[0].Color, 4);
	EXPECT_EQ(m.TileColors[1].Color, 3);
	EXPECT_EQ(m.TileColors[2].Color, 2);
	EXPECT_EQ(m.TileColors[5].Color, 9);
	// Smoothing of edges 0 and 2 trade places, the rest stays.
	EXPECT_EQ(m.SmoothFlags, 0x34);
	// The bind of edge 2 moved to edge 0, its neighbour's edge 0 named 2.
	EXPECT_EQ(m.BindEdges[0].NPatchs, 1);
	EXPECT_EQ(m.BindEdges[0].Edge[0], 2);
	EXPECT_EQ(zone[1].BindEdges[2].Edge[0], 0);
	// Tiles: columns reversed.
	EXPECT_EQ(m.Tiles[0].Tile[0], start[0].Tiles[3].Tile[0]);

	ASSERT_TRUE(CPatchInfo::transform(zone, sym, b, true, 0, 160.f, 1.f, CMatrix()));
	for (size_t i = 0; i < zone.size(); ++i)
		EXPECT_TRUE(same(zone[i], start[i])) << i;
}

TEST(PatchInfoTransform, EdgeOfTwoNeighboursIsListedTheOtherWay)
{
	const CTileBank b = bank();
	// Patches 5 and 6 bind back to the two halves of patch 0's edge 1; 1 to 4 stand alone.
	std::vector<CPatchInfo> zone = {patch(4, 2, 48)};
	for (int i = 1; i <= 6; ++i)
		zone.push_back(patch(2, 2, 48));
	for (int i : {5, 6})
	{
		CPatchInfo::CBindInfo& back = zone[size_t(i)].BindEdges[i == 5 ? 0 : 3];
		back.NPatchs = 5;
		back.Next[0] = 0;
		back.Edge[0] = 1;
	}
	CPatchInfo::CBindInfo& bind = zone[0].BindEdges[1];
	bind.NPatchs = 2;
	bind.Next[0] = 5;
	bind.Edge[0] = 0;
	bind.Next[1] = 6;
	bind.Edge[1] = 3;
	CZoneSymmetrisation sym;
	ASSERT_TRUE(CPatchInfo::transform(zone, sym, b, true, 0, 160.f, 1.f, CMatrix()));
	const CPatchInfo::CBindInfo& out = zone[0].BindEdges[1];
	EXPECT_EQ(out.Next[0], 6);
	EXPECT_EQ(out.Edge[0], 3);
	EXPECT_EQ(out.Next[1], 5);
	EXPECT_EQ(out.Edge[1], 2);
}

TEST(PatchInfoTransform, TileRules)
{
	const CTileBank b = bank();
	// A plain tile turns; mirrored and reversed it turns two more.
	uint tile = 48, orient = 3;
	ASSERT_TRUE(CPatchInfo::transformTile(b, tile, orient, false, 1, false));
	EXPECT_EQ(tile, 48u);
	EXPECT_EQ(orient, 0u);
	orient = 3;
	ASSERT_TRUE(CPatchInfo::transformTile(b, tile, orient, true, 1, true));
	EXPECT_EQ(orient, 2u);
	// Past the bank: refused.
	tile = 5000;
	EXPECT_FALSE(CPatchInfo::transformTile(b, tile, orient, true, 0, false));

	// A transition mirrored twice, or turned four times, is itself again.
	for (uint t = 0; t < 48; ++t)
	{
		uint mirrored = t, o = 0;
		ASSERT_TRUE(CPatchInfo::transformTile(b, mirrored, o, true, 0, false)) << t;
		ASSERT_TRUE(CPatchInfo::transformTile(b, mirrored, o, true, 0, false)) << t;
		EXPECT_EQ(mirrored, t);
		uint turned = t;
		o = 0;
		for (int k = 0; k < 4; ++k)
			ASSERT_TRUE(CPatchInfo::transformTile(b, turned, o, false, 1, false)) << t;
		EXPECT_EQ(turned, t);
		EXPECT_EQ(o, 0u);
	}

	// 256 quarters: 0..3 mirror to 3..0, reversed to 1, 0, 3, 2; a turn counts back.
	const uint8 plain[4] = {3, 2, 1, 0}, reversed[4] = {1, 0, 3, 2};
	for (uint8 o = 0; o < 4; ++o)
	{
		uint8 off = o;
		CPatchInfo::transformTile256Offset(b, off, 0, true, 0, false);
		EXPECT_EQ(off, plain[o]);
		off = o;
		CPatchInfo::transformTile256Offset(b, off, 0, true, 0, true);
		EXPECT_EQ(off, reversed[o]);
		off = o;
		CPatchInfo::transformTile256Offset(b, off, 0, false, 1, false);
		EXPECT_EQ(off, uint8((o + 3) & 3));
	}

	// An oriented set's tiles keep their turn; the mirror stays asked.
	bool symmetry = false;
	uint rotate = 1;
	ASSERT_TRUE(CPatchInfo::getTileSymmetryRotate(b, 98, symmetry, rotate));
	EXPECT_EQ(rotate, 0u);
	symmetry = true, rotate = 3;
	ASSERT_TRUE(CPatchInfo::getTileSymmetryRotate(b, 98, symmetry, rotate));
	EXPECT_TRUE(symmetry);
	EXPECT_EQ(rotate, 0u);
	rotate = 1;
	ASSERT_TRUE(CPatchInfo::getTileSymmetryRotate(b, 48, symmetry, rotate));
	EXPECT_EQ(rotate, 1u);
	EXPECT_FALSE(CPatchInfo::getTileSymmetryRotate(b, 5000, symmetry, rotate));
	EXPECT_TRUE(CPatchInfo::getTileSymmetryRotate(b, 0xFFFFFFFF, symmetry, rotate));
}

TEST(PatchInfoTransform, TileBeyondTheBankFailsTheTransform)
{
	const CTileBank b = bank();
	std::vector<CPatchInfo> zone = {patch(2, 2, 48)};
	zone[0].Tiles[1].Tile[1] = 4000;
	CZoneSymmetrisation sym;
	VXTEST::CTextLogCapture log;
	EXPECT_FALSE(CPatchInfo::transform(zone, sym, b, false, 1, 160.f, 1.f, CMatrix()));
	// The symmetrisation already refuses the tile.
	EXPECT_TRUE(log.contains("CZoneSymmetrisation::propagateTileState: Invalid tile index"));
}

TEST(PatchInfoTransform, NeighbourTileAcrossAnEdge)
{
	std::vector<CPatchInfo> zone = {patch(4, 4, 48), patch(4, 4, 48), patch(2, 2, 48), patch(2, 2, 48)};
	uint p = 0;
	sint s = 0, t = 0;
	// No neighbour.
	EXPECT_FALSE(zone[0].getNeighborTile(0, 0, 1, p, s, t, zone));
	// Edge 2 of patch 0 on edge 0 of patch 1: tile 1 of the edge is tile 2 of the neighbour's.
	zone[0].BindEdges[2].NPatchs = 1;
	zone[0].BindEdges[2].Next[0] = 1;
	zone[0].BindEdges[2].Edge[0] = 0;
	ASSERT_TRUE(zone[0].getNeighborTile(0, 2, 1, p, s, t, zone));
	EXPECT_EQ(p, 1u);
	EXPECT_EQ(s, 0);
	EXPECT_EQ(t, 2);
	// Edge 1 of patch 1 (4 tiles) shared by two small patches on their edge 3.
	CPatchInfo::CBindInfo& two = zone[1].BindEdges[1];
	two.NPatchs = 2;
	two.Next[0] = 2, two.Edge[0] = 3;
	two.Next[1] = 3, two.Edge[1] = 3;
	ASSERT_TRUE(zone[1].getNeighborTile(1, 1, 3, p, s, t, zone));
	EXPECT_EQ(p, 3u);
	EXPECT_EQ(s, 1); // OrderS - q - 1 with q = 0
	EXPECT_EQ(t, 0);
	// And back from a small patch (count 5).
	zone[2].BindEdges[3].NPatchs = 5;
	zone[2].BindEdges[3].Next[0] = 1;
	zone[2].BindEdges[3].Edge[0] = 1;
	ASSERT_TRUE(zone[2].getNeighborTile(2, 3, 0, p, s, t, zone));
	EXPECT_EQ(p, 1u);
	EXPECT_EQ(s, 1); // q = 2 x 1 - 0 - 1
	EXPECT_EQ(t, 3);
	// Sizes that do not match.
	two.Next[0] = 0;
	EXPECT_FALSE(zone[1].getNeighborTile(1, 1, 0, p, s, t, zone));
}

// Zone symmetrisation: the grid snap, states seeded on cell lines, their spread across tiles and
// patch borders, oriented corners, and broken zones.
#include <gtest/gtest.h>

#include "../../misc/text_log_capture.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_symmetrisation.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

typedef CZoneSymmetrisation Z;

// Tiles 0 to 49: the plain set "grass" (48 and 49 plain tiles); 50 to 98: the oriented set
// "road" (98 its plain tile).
CTileBank bank()
{
	CTileBank b;
	int at = 0;
	const sint grass = b.addTileSet("grass");
	b.getTileSet(grass)->addTile128(at, b);
	b.getTileSet(grass)->addTile128(at, b);
	const sint road = b.addTileSet("road");
	b.getTileSet(road)->setOriented(true);
	b.getTileSet(road)->addTile128(at, b);
	b.computeXRef();
	return b;
}

// A 2 x 2 patch with corners c0..c3 (z = 0); layer 0 grass, layer 1 road, both turned orient.
CPatchInfo patch(CVector2f c0, CVector2f c1, CVector2f c2, CVector2f c3, uint8 orient = 0)
{
	CPatchInfo p;
	p.OrderS = p.OrderT = 2;
	const CVector2f c[4] = {c0, c1, c2, c3};
	for (int i = 0; i < 4; ++i)
		p.Patch.Vertices[i] = CVector(c[i].x, c[i].y, 0);
	p.Tiles.resize(4);
	for (CTileElement& t : p.Tiles)
	{
		t.Tile[0] = 48;
		t.Tile[1] = 98;
		t.Tile[2] = 0xFFFF;
		t.setTileOrient(0, orient);
		t.setTileOrient(1, orient);
	}
	return p;
}

// Inside cell (0, 0) of a 160 grid, touching no line.
CPatchInfo inner(uint8 orient = 0)
{
	return patch({10, 10}, {10, 20}, {20, 20}, {20, 10}, orient);
}

void bindEdges(std::vector<CPatchInfo>& zone, uint a, uint edgeA, uint b, uint edgeB)
{
	zone[a].BindEdges[edgeA].NPatchs = 1;
	zone[a].BindEdges[edgeA].Next[0] = uint16(b);
	zone[a].BindEdges[edgeA].Edge[0] = uint8(edgeB);
	zone[b].BindEdges[edgeB].NPatchs = 1;
	zone[b].BindEdges[edgeB].Next[0] = uint16(a);
	zone[b].BindEdges[edgeB].Edge[0] = uint8(edgeA);
}

bool build(Z& z, const std::vector<CPatchInfo>& zone, std::vector<std::string>& errors)
{
	static const CTileBank b = bank();
	return z.build(zone, 160.f, 0.5f, b, errors, CMatrix());
}

TEST(ZoneSymmetrisation, SnapOnGrid)
{
	const struct
	{
		float Value;
		bool Snaps;
		float Result;
	} cases[] = {{159.9f, true, 160.f}, {159.f, false, 159.f}, {160.3f, true, 160.f},
	             {0.2f, true, 0.f},     {-0.3f, true, 0.f},    {80.f, false, 80.f}};
	for (const auto& c : cases)
	{
		float v = c.Value;
		EXPECT_EQ(Z::snapOnGrid(v, 160.f, 0.5f), c.Snaps) << c.Value;
		EXPECT_FLOAT_EQ(v, c.Result) << c.Value;
	}
}

TEST(ZoneSymmetrisation, UntouchedZoneIsAlignedAfterTheForcedPass)
{
	std::vector<CPatchInfo> zone = {inner(), inner(1)};
	zone[1].Tiles[3].Tile[0] = 0xFFFF;
	Z z;
	std::vector<std::string> errors = {"old"};
	ASSERT_TRUE(build(z, zone, errors));
	EXPECT_TRUE(errors.empty());
	for (uint p = 0; p < 2; ++p)
		for (uint t = 0; t < 4; ++t)
		{
			EXPECT_EQ(z.getTileState(p, t, 0), p == 1 && t == 3 ? Z::TileStateNone : Z::TileStateAligned);
			EXPECT_EQ(z.getTileState(p, t, 1), Z::TileStateAligned);
			EXPECT_EQ(z.getTileState(p, t, 2), Z::TileStateNone);
			EXPECT_EQ(z.getTileBorderState(p, t), Z::TileStateNone);
			EXPECT_FALSE(z.getOrientedTileCorner(p, t));
		}
	EXPECT_EQ(z.getTileState(2, 0, 0), Z::TileStateNone);
}

TEST(ZoneSymmetrisation, EdgesOnCellLinesSeedTheirTiles)
{
	const struct
	{
		const char* What;
		CPatchInfo Patch;
		uint Edge;
		Z::TState State, Oriented;
	} cases[] = {
	    // Edge 0 (corners 0, 1) on x = 160: s along x.
	    {"edge 0 on x", patch({160, 10}, {160, 20}, {170, 20}, {170, 10}), 0, Z::TileStateAligned, Z::TileStateAligned},
	    // Edge 1 (corners 1, 2) on x = 160: s along y. 159.9 snaps there.
	    {"edge 1 on x", patch({170, 10}, {159.9f, 10}, {160, 20}, {170, 20}), 1, Z::TileStateSwapped,
	     Z::TileStateSwapped},
	    // Edge 0 on y = 320.
	    {"edge 0 on y", patch({10, 320}, {20, 320}, {20, 330}, {10, 330}), 0, Z::TileStateSwapped, Z::TileStateAligned},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.What);
		// The tiles of an oriented patch's inner tiles take the state from their neighbours.
		Z z;
		std::vector<std::string> errors;
		ASSERT_TRUE(build(z, {c.Patch}, errors));
		EXPECT_TRUE(errors.empty());
		for (uint t = 0; t < 4; ++t)
		{
			const uint s = t & 1, tt = t >> 1;
			const bool onEdge = c.Edge == 0 ? s == 0 : tt == 1;
			// Grass carries the patch state, road the edge's parity; both spread to the rest.
			EXPECT_EQ(z.getTileState(0, t, 0), c.State) << t;
			EXPECT_EQ(z.getTileState(0, t, 1), c.Oriented) << t;
			EXPECT_EQ(z.getTileBorderState(0, t), onEdge ? c.State : Z::TileStateNone) << t;
			EXPECT_EQ(z.getOrientedTileBorderState(0, t), onEdge ? c.Oriented : Z::TileStateNone) << t;
		}
	}
	// 159.0 is off the grid: nothing seeded, the forced pass gives 1.
	Z z;
	std::vector<std::string> errors;
	ASSERT_TRUE(build(z, {patch({170, 10}, {159, 10}, {159, 20}, {170, 20})}, errors));
	EXPECT_EQ(z.getTileState(0, 0, 0), Z::TileStateAligned);
	EXPECT_EQ(z.getTileBorderState(0, 2), Z::TileStateNone);
}

TEST(ZoneSymmetrisation, CornerBetweenTwoBorderEdges)
{
	// Edge 0 on x = 160, edge 1 on y = 320: both give s along x.
	Z z;
	std::vector<std::string> errors;
	ASSERT_TRUE(build(z, {patch({160, 300}, {160, 320}, {170, 320}, {170, 300})}, errors));
	EXPECT_TRUE(errors.empty());
	for (uint t = 0; t < 4; ++t)
		EXPECT_EQ(z.getOrientedTileCorner(0, t), t == 2) << t; // tile (0, OrderT - 1)
	EXPECT_EQ(z.getTileState(0, 2, 0), Z::TileStateAligned);
	// The corner's road tile is left to its seeded edge state; the spread skips it.
	EXPECT_EQ(z.getOrientedTileBorderState(0, 2), Z::TileStateSwapped);
	EXPECT_EQ(z.getTileState(0, 2, 1), Z::TileStateSwapped);
}

TEST(ZoneSymmetrisation, SpreadsAcrossPatchBordersWithTheirParity)
{
	// Patch 0 seeded on x = 160; its edge 2 meets patch 1's edge 1 (parity change) or edge 0.
	for (uint edge1 : {1u, 0u})
	{
		SCOPED_TRACE(edge1);
		const uint8 orient1 = uint8((0 + edge1 - 2 + 2) & 3);
		std::vector<CPatchInfo> zone = {patch({160, 10}, {160, 20}, {170, 20}, {170, 10}), inner(orient1)};
		bindEdges(zone, 0, 2, 1, edge1);
		Z z;
		std::vector<std::string> errors;
		ASSERT_TRUE(build(z, zone, errors));
		const Z::TState expected = edge1 == 1 ? Z::TileStateSwapped : Z::TileStateAligned;
		for (uint t = 0; t < 4; ++t)
			EXPECT_EQ(z.getTileState(1, t, 0), expected) << t;
	}

	// A state set by seeding stays whatever the spread brings: patch 1's edge 0 lies on x = 320
	// and seeds 1 on its tiles 0 and 2; patch 0's spread brings 2 to the others.
	std::vector<CPatchInfo> zone = {patch({160, 10}, {160, 20}, {170, 20}, {170, 10}),
	                                patch({320, 10}, {320, 20}, {330, 20}, {330, 10}, 1)};
	bindEdges(zone, 0, 2, 1, 1);
	Z z;
	std::vector<std::string> errors;
	ASSERT_TRUE(build(z, zone, errors));
	const Z::TState expected[4] = {Z::TileStateAligned, Z::TileStateSwapped, Z::TileStateAligned, Z::TileStateSwapped};
	for (uint t = 0; t < 4; ++t)
		EXPECT_EQ(z.getTileState(1, t, 0), expected[t]) << t;
}

TEST(ZoneSymmetrisation, InvalidPatchesAndBrokenZones)
{
	VXTEST::CTextLogCapture log;
	// Edge 0 collapsed onto a grid point: aligned both ways. Reported twice, the build goes on.
	{
		Z z;
		std::vector<std::string> errors;
		ASSERT_TRUE(build(z, {inner(), patch({160, 160}, {160, 160}, {170, 20}, {170, 10})}, errors));
		EXPECT_EQ(errors, std::vector<std::string>({"Patch nb 1 is invalid", "Patch nb 1 is invalid"}));
		EXPECT_EQ(z.getTileBorderState(1, 0), Z::TileStateNone);
	}
	// Edges 0 and 1 both on x = 160 give opposite states.
	{
		Z z;
		std::vector<std::string> errors;
		ASSERT_TRUE(build(z, {patch({160, 10}, {160, 20}, {160, 30}, {170, 10})}, errors));
		EXPECT_EQ(errors, std::vector<std::string>({"Patch nb 0 is invalid"}));
	}
	// Seeding a tile of no tile set.
	{
		std::vector<CPatchInfo> zone = {patch({160, 10}, {160, 20}, {170, 20}, {170, 10})};
		zone[0].Tiles[0].Tile[2] = 500;
		Z z;
		std::vector<std::string> errors;
		EXPECT_FALSE(build(z, zone, errors));
		EXPECT_EQ(errors.size(), 3u);
		EXPECT_EQ(errors.front(), "Patch nb 0 is invalid");
		EXPECT_EQ(errors.back(), "Error during propagation. Topology invalid.");
		EXPECT_TRUE(log.contains("tile 500 has an unknown tileSet (-1)"));
		EXPECT_TRUE(log.contains("CZoneSymmetrisation::propagateTileState: Invalid tile index"));
	}
	// Binds that do not hold: a neighbour whose edge is shorter, one that does not bind back, a
	// neighbour past the zone.
	for (int damage = 0; damage < 3; ++damage)
	{
		SCOPED_TRACE(damage);
		std::vector<CPatchInfo> zone = {inner(), inner(1)};
		bindEdges(zone, 0, 2, 1, 1);
		if (damage == 0)
		{
			zone[1].OrderS = 4;
			zone[1].Tiles.resize(8, zone[1].Tiles[0]);
		}
		else if (damage == 1)
		{
			zone[0].BindEdges[2].NPatchs = 5;
			zone[1].BindEdges[1].Next[0] = 7;
		}
		else
			zone[0].BindEdges[2].Next[0] = 9;
		Z z;
		std::vector<std::string> errors;
		EXPECT_FALSE(build(z, zone, errors));
		ASSERT_FALSE(errors.empty());
		EXPECT_EQ(errors.back(), "Error during propagation. Topology invalid.");
	}
}

} // namespace

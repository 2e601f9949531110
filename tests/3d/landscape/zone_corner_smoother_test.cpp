#include <gtest/gtest.h>

#include <set>

#include "landscape_fixture.h"
#include "vyx/3d/zone_corner_smoother.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Patches of side 10 on the cells of a grid (x, y) of one zone, glued where cells meet; base
// vertex of grid point (x, y) is y * 8 + x. roughEdge names one (cell, edge) left unsmoothed.
void buildGridZone(CZone& zone, uint16 id, const std::vector<std::pair<int, int>>& cells,
                   std::pair<int, int> roughCell = {-1, -1}, int roughEdge = -1)
{
	std::vector<CPatchInfo> infos;
	auto indexOf = [&](int x, int y) -> int
	{
		for (size_t i = 0; i < cells.size(); ++i)
			if (cells[i] == std::make_pair(x, y))
				return int(i);
		return -1;
	};
	for (const auto& [x, y] : cells)
	{
		CPatchInfo pi = VXTEST::makeSquarePatchInfo(10.f * float(x), 10.f * float(y), 10.f);
		const int corners[4][2] = {{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}};
		for (int c = 0; c < 4; ++c)
			pi.BaseVertices[c] = uint16(corners[c][1] * 8 + corners[c][0]);
		pi.SmoothFlags = 0xF;
		if (std::make_pair(x, y) == roughCell)
			pi.SmoothFlags = uint8(0xF & ~(1 << roughEdge));
		// Edge 0 left, 1 top, 2 right, 3 bottom; the neighbour meets it with the opposite edge.
		const int step[4][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
		for (int e = 0; e < 4; ++e)
		{
			const int n = indexOf(x + step[e][0], y + step[e][1]);
			if (n < 0)
				continue;
			pi.BindEdges[e].NPatchs = 1;
			pi.BindEdges[e].ZoneId = id;
			pi.BindEdges[e].Next[0] = uint16(n);
			pi.BindEdges[e].Edge[0] = uint8((e + 2) & 3);
		}
		infos.push_back(pi);
	}
	zone.build(id, infos, {});
}

// The smoothed corners of a zone as (patch, corner).
std::set<std::pair<int, int>> smoothed(const CZone& zone)
{
	std::set<std::pair<int, int>> out;
	for (sint p = 0; p < zone.getNumPatchs(); ++p)
		for (uint c = 0; c < 4; ++c)
			if (zone.getPatch(p)->getCornerSmoothFlag(c))
				out.insert({int(p), int(c)});
	return out;
}

class ZoneCornerSmoother : public VXTEST::CLandscapeTest
{
protected:
	ZoneCornerSmoother() { Land.init(); }
	CZone* add(CZone& zone)
	{
		EXPECT_TRUE(Land.addZone(zone));
		return Land.getZone(zone.getZoneId());
	}
	CLandscape Land;
	CZoneCornerSmoother Smoother;
};

} // namespace

TEST_F(ZoneCornerSmoother, InnerVerticesOfFourSmoothPatchesOnly)
{
	struct
	{
		std::vector<std::pair<int, int>> Cells;
		std::pair<int, int> Rough;
		int RoughEdge;
		std::set<std::pair<int, int>> Smoothed;
	} const cases[] = {
	    // The centre of a 2 x 2 grid: corner 2 of cell (0,0), 3 of (0,1), 1 of (1,0), 0 of (1,1).
	    {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {-1, -1}, -1, {{0, 2}, {1, 1}, {2, 3}, {3, 0}}},
	    // Three patches round a vertex, and the border: nothing.
	    {{{0, 0}, {1, 0}, {0, 1}}, {-1, -1}, -1, {}},
	    // One rough edge at the centre unsmooths every corner there.
	    {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {0, 0}, 2, {}},
	    // A rough edge elsewhere leaves the centre smoothed.
	    {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {0, 0}, 0, {{0, 2}, {1, 1}, {2, 3}, {3, 0}}},
	};
	uint16 id = 1;
	for (const auto& c : cases)
	{
		CZone built;
		buildGridZone(built, id, c.Cells, c.Rough, c.RoughEdge);
		CZone* zone = add(built);
		ASSERT_NE(zone, nullptr);
		// Every flag set beforehand: the smoother decides each.
		for (sint p = 0; p < zone->getNumPatchs(); ++p)
			for (uint k = 0; k < 4; ++k)
				zone->getPatch(p)->setCornerSmoothFlag(k, true);
		Smoother.computeAllCornerSmoothFlags(zone, {});
		EXPECT_EQ(smoothed(*zone), c.Smoothed) << "case " << id;
		Land.removeZone(id);
		++id;
	}
}

TEST_F(ZoneCornerSmoother, CornersOnAMultipleBindAreSmoothedWithTheirEdges)
{
	CZone big, small;
	// Four tiles along the big edge: the same tile density on both sides.
	VXTEST::buildBigAndSplitZones(big, small, 2, 4);
	CZone* b = add(big);
	CZone* s = add(small);
	ASSERT_TRUE(b && s);
	for (sint p = 0; p < s->getNumPatchs(); ++p)
		s->getPatch(p)->Flags = uint8(0xF << 2);
	b->getPatch(0)->Flags = uint8(0xF << 2);
	Smoother.computeAllCornerSmoothFlags(s, {b});
	// The middle vertex of the big patch's edge: corner 1 of the lower, 0 of the upper patch.
	EXPECT_TRUE(s->getPatch(0)->getCornerSmoothFlag(1));
	EXPECT_TRUE(s->getPatch(1)->getCornerSmoothFlag(0));
	EXPECT_FALSE(s->getPatch(0)->getCornerSmoothFlag(2));
	// With an empty neighbour list the same.
	Smoother.computeAllCornerSmoothFlags(s, {});
	EXPECT_TRUE(s->getPatch(0)->getCornerSmoothFlag(1));
	// A rough edge there unsmooths it.
	s->getPatch(0)->Flags = uint8(0xE << 2);
	Smoother.computeAllCornerSmoothFlags(s, {});
	EXPECT_FALSE(s->getPatch(0)->getCornerSmoothFlag(1));
	EXPECT_FALSE(s->getPatch(1)->getCornerSmoothFlag(0));
}

// Zones of flat square patches for the landscape tests, and a fixture that gives back the
// module-wide landscape values as it found them.
#ifndef VX_TEST_LANDSCAPE_FIXTURE_H
#define VX_TEST_LANDSCAPE_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "landscape_zones.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/zone.h"

namespace VXTEST
{

// A flat patch at height z facing up (counter-clockwise seen from above): s runs along y, t
// along x; tile (s, t) carries tile id firstTile + s + t x order.
inline VX3D::CPatchInfo makeGroundPatchInfo(float x, float y, float size, VXMISC::uint8 order, float z,
                                            bool facingUp = true, VXMISC::uint16 firstTile = 0)
{
	using VXMISC::CVector;
	VX3D::CPatchInfo pi = makeSquarePatchInfo(x, y, size, order, order);
	const CVector c[4] = {CVector(x, y, z), CVector(x + size, y, z), CVector(x + size, y + size, z),
	                      CVector(x, y + size, z)};
	for (int i = 0; i < 4; ++i)
	{
		const CVector& ci = facingUp ? c[i] : c[(4 - i) & 3];
		const CVector& next = facingUp ? c[(i + 1) & 3] : c[(3 - i) & 3];
		const CVector& opposite = facingUp ? c[(i + 2) & 3] : c[(6 - i) & 3];
		pi.Patch.Vertices[i] = ci;
		pi.Patch.Tangents[2 * i] = ci + (next - ci) * (1.f / 3.f);
		pi.Patch.Tangents[2 * i + 1] = ci + (next - ci) * (2.f / 3.f);
		pi.Patch.Interiors[i] = ci + (opposite - ci) * (1.f / 3.f);
	}
	for (size_t i = 0; i < pi.Tiles.size(); ++i)
		pi.Tiles[i].Tile[0] = VXMISC::uint16(firstTile + i);
	return pi;
}

// A one-patch zone of side 10 at column gx, glued to the zones on its left (edge 0, corners 0
// and 1) and right (edge 2, corners 3 and 2) when their ids are given (-1: none).
inline void buildRowZone(VX3D::CZone& zone, VXMISC::uint16 id, int gx, int leftId, int rightId)
{
	VX3D::CPatchInfo pi = makeSquarePatchInfo(10.f * float(gx), 0.f, 10.f);
	std::vector<VX3D::CBorderVertex> borders;
	const auto border = [&](VXMISC::uint16 cur, int zoneId, VXMISC::uint16 neighbourVertex)
	{
		VX3D::CBorderVertex bv;
		bv.CurrentVertex = cur;
		bv.NeighborZoneId = VXMISC::uint16(zoneId);
		bv.NeighborVertex = neighbourVertex;
		borders.push_back(bv);
	};
	if (leftId >= 0)
	{
		pi.BindEdges[0].NPatchs = 1;
		pi.BindEdges[0].ZoneId = VXMISC::uint16(leftId);
		pi.BindEdges[0].Edge[0] = 2;
		border(0, leftId, 3);
		border(1, leftId, 2);
	}
	if (rightId >= 0)
	{
		pi.BindEdges[2].NPatchs = 1;
		pi.BindEdges[2].ZoneId = VXMISC::uint16(rightId);
		pi.BindEdges[2].Edge[0] = 0;
		border(3, rightId, 0);
		border(2, rightId, 1);
	}
	zone.build(id, {pi}, borders, 0);
}

// A big patch of side 20 at the origin whose edge 2 meets the two patches of side 10 of zone 2.
inline void buildBigAndSplitZones(VX3D::CZone& big, VX3D::CZone& small, VXMISC::uint8 bigS = 2, VXMISC::uint8 bigT = 2)
{
	using namespace VX3D;
	using VXMISC::uint16;
	CPatchInfo pb = makeSquarePatchInfo(0, 0, 20, bigS, bigT);
	pb.BindEdges[2].NPatchs = 2;
	pb.BindEdges[2].ZoneId = 2;
	// Along the edge from corner 2 (top) to corner 3 (bottom).
	pb.BindEdges[2].Next[0] = 1;
	pb.BindEdges[2].Next[1] = 0;
	std::vector<CBorderVertex> bigBorders(2);
	bigBorders[0] = {3, 2, 0};
	bigBorders[1] = {2, 2, 4};
	big.build(1, {pb}, bigBorders);

	// Base vertices 0 (20, 0), 1 (20, 10), 2 (30, 10), 3 (30, 0), 4 (20, 20), 5 (30, 20).
	CPatchInfo p0 = makeSquarePatchInfo(20, 0, 10), p1 = makeSquarePatchInfo(20, 10, 10);
	const uint16 bv1[4] = {1, 4, 5, 2};
	for (int i = 0; i < 4; ++i)
		p1.BaseVertices[i] = bv1[i];
	for (CPatchInfo* p : {&p0, &p1})
	{
		p->BindEdges[0].NPatchs = 5;
		p->BindEdges[0].ZoneId = 1;
		p->BindEdges[0].Next[0] = 0;
		p->BindEdges[0].Edge[0] = 2;
	}
	p0.BindEdges[1] = {1, 2, {1, 0, 0, 0}, {3, 0, 0, 0}};
	p1.BindEdges[3] = {1, 2, {0, 0, 0, 0}, {1, 0, 0, 0}};
	std::vector<CBorderVertex> smallBorders(2);
	smallBorders[0] = {0, 1, 3};
	smallBorders[1] = {4, 1, 2};
	small.build(2, {p0, p1}, smallBorders);
}

// A big patch of side 40 at the origin whose edge 2 meets the four patches of side 10 of zone 2.
inline void buildBigAndFourZones(VX3D::CZone& big, VX3D::CZone& small, VXMISC::uint8 bigS = 2, VXMISC::uint8 bigT = 2)
{
	using namespace VX3D;
	using VXMISC::uint16;
	CPatchInfo pb = makeSquarePatchInfo(0, 0, 40, bigS, bigT);
	pb.BindEdges[2] = {4, 2, {3, 2, 1, 0}, {0, 0, 0, 0}};
	big.build(1, {pb}, {{3, 2, 0}, {2, 2, 4}});

	// Base vertices k at (40, 10 k) and 5 + k at (50, 10 k).
	std::vector<CPatchInfo> infos;
	for (uint16 k = 0; k < 4; ++k)
	{
		CPatchInfo p = makeSquarePatchInfo(40, 10.f * k, 10);
		const uint16 bv[4] = {k, uint16(k + 1), uint16(k + 6), uint16(k + 5)};
		for (int i = 0; i < 4; ++i)
			p.BaseVertices[i] = bv[i];
		p.BindEdges[0] = {5, 1, {0, 0, 0, 0}, {2, 0, 0, 0}};
		infos.push_back(p);
	}
	small.build(2, infos, {{0, 1, 3}, {4, 1, 2}});
}

// The leaves of a compiled patch's tessellation.
inline std::vector<const VX3D::CTessFace*> patchLeaves(const VX3D::CPatch& pa)
{
	std::vector<const VX3D::CTessFace*> leaves;
	pa.appendTessellationLeaves(leaves);
	return leaves;
}

inline int deepestLeafLevel(const VX3D::CPatch& pa)
{
	int level = -1;
	for (const VX3D::CTessFace* f : patchLeaves(pa))
		level = std::max(level, int(f->Level));
	return level;
}

class CLandscapeTest : public ::testing::Test
{
private:
	CLandscapeGlobalsGuard _Guard;
};

} // namespace VXTEST

#endif

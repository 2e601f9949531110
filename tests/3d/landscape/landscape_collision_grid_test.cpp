// The landscape collision grid: the cells each quad covers, wrapping, selection and clearing.
#include <gtest/gtest.h>

#include <set>

#include "vyx/3d/landscape_collision_grid.h"
#include "vyx/3d/visual_collision_manager.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// A one-quad block spanning local x [x0, x1] and y [0.5, 1.5].
CPatchQuadBlock quad(float x0, float x1)
{
	CPatchQuadBlock b;
	b.PatchBlockId.S1 = b.PatchBlockId.T1 = 1;
	b.Vertices[0] = CVector(x0, 0.5f, 0);
	b.Vertices[1] = CVector(x1, 0.5f, 0);
	b.Vertices[5] = CVector(x0, 1.5f, 0);
	b.Vertices[6] = CVector(x1, 1.5f, 0);
	return b;
}

// The grid columns (in row 0) whose cell lists a node.
std::set<int> columns(const CLandscapeCollisionGrid& grid)
{
	std::set<int> out;
	for (int c = 0; c < 32; ++c)
		if (grid.select(CVector(2.f * float(c) + 1, 1, 0)))
			out.insert(c);
	return out;
}

TEST(LandscapeCollisionGrid, CellsCoveredWrapAt64Metres)
{
	CVisualCollisionManager manager;
	CLandscapeCollisionGrid grid(&manager);
	const struct
	{
		float X0, X1;
		std::set<int> Columns;
	} cases[] = {
	    {3, 5, {1, 2}},
	    {0.2f, 1.9f, {0}},
	    {62, 66, {31, 0, 1}},
	    {126, 128.5f, {31, 0}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.X0);
		CPatchQuadBlock b = quad(c.X0, c.X1);
		grid.build({&b}, CVector(0, 0, 0));
		EXPECT_EQ(columns(grid), c.Columns);
	}
	// 32 cells or more: every column, once.
	CPatchQuadBlock wide = quad(0, 62);
	grid.build({&wide}, CVector(0, 0, 0));
	EXPECT_EQ(columns(grid).size(), 32u);
	const CVisualTileDescNode* n = grid.select(CVector(7, 1, 0));
	ASSERT_NE(n, nullptr);
	EXPECT_EQ(n->Next, nullptr);
	// Rows: y [0.5, 1.5] touches row 0 only.
	EXPECT_EQ(grid.select(CVector(7, 3, 0)), nullptr);
}

TEST(LandscapeCollisionGrid, NodesNameTheirBlockAndQuad)
{
	CVisualCollisionManager manager;
	CLandscapeCollisionGrid grid(&manager);
	// Block 1: 2 x 2 quads of 1 metre at local (10..12, 20..22), through a delta.
	CPatchQuadBlock a = quad(20, 21), b;
	b.PatchBlockId.S0 = 2;
	b.PatchBlockId.S1 = 4;
	b.PatchBlockId.T0 = 6;
	b.PatchBlockId.T1 = 8;
	for (int j = 0; j < 3; ++j)
		for (int k = 0; k < 3; ++k)
			b.Vertices[k + 5 * j] = CVector(float(k) + 0.2f, float(j) + 0.2f, 0);
	const CVector delta(10, 20, 0);
	grid.build({&a, &b}, delta);
	// The point (1.5, 1.5) + delta sits in cell (5, 10), which the four quads of block 1 touch.
	std::set<int> quads;
	for (const CVisualTileDescNode* n = grid.select(CVector(1.5f, 1.5f, 0)); n; n = n->Next)
	{
		EXPECT_EQ(n->BlockId, 1);
		quads.insert(n->QuadId);
	}
	EXPECT_EQ(quads, (std::set<int>{0, 1, 4, 5}));
	// 64 metres away: the same list.
	EXPECT_EQ(grid.select(CVector(1.5f + 64, 1.5f - 128, 0)), grid.select(CVector(1.5f, 1.5f, 0)));

	// Clearing empties every cell, twice is harmless, and a rebuild reuses the pool.
	grid.clear();
	grid.clear();
	EXPECT_EQ(grid.select(CVector(1.5f, 1.5f, 0)), nullptr);
	grid.build({&b}, delta);
	EXPECT_NE(grid.select(CVector(1.5f, 1.5f, 0)), nullptr);
}

} // namespace

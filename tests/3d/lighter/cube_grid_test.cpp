#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "test_support.h"
#include "vyx/3d/cube_grid.h"

using namespace VXMISC;
using VX3D::CCompiledGrid;
using VX3D::CCubeGrid;
using VX3D::CQuadGrid;

namespace
{

typedef CCubeGrid<int> TCube;

std::vector<int> query(TCube& grid, const CVector& p)
{
	std::vector<int> out;
	for (grid.select(p); !grid.isEndSel(); grid.nextSel())
		out.push_back(grid.getSel());
	return out;
}

// A grid of 16 cells per face around a centre away from the origin.
struct CubeGridTest : public ::testing::Test
{
	const CVector Centre{10.f, -5.f, 2.f};
	TCube Grid;

	CubeGridTest() { Grid.create(Centre, 16); }
	void add(const CVector& a, const CVector& b, const CVector& c, int elt)
	{
		Grid.insert(CTriangle(Centre + a, Centre + b, Centre + c), elt);
	}
	std::vector<int> at(const CVector& v) { return query(Grid, Centre + v); }
};

TEST_F(CubeGridTest, TrianglesAreRegisteredOnlyInTheFacesTheyReach)
{
	// Below the centre: face 1 only.
	add(CVector(0.1f, 0.1f, -1.f), CVector(0.2f, 0.1f, -1.f), CVector(0.1f, 0.2f, -1.f), 1);
	// Across the edge between faces 0 and 3.
	add(CVector(0.5f, 0.f, 1.f), CVector(1.f, 0.f, 0.5f), CVector(0.75f, 0.2f, 0.75f), 2);
	Grid.compile();

	EXPECT_EQ(at(CVector(0.15f, 0.13f, -3.f)), std::vector<int>{1});
	// Face 0 at the mirrored position of the first triangle holds nothing.
	EXPECT_TRUE(at(CVector(0.15f, 0.13f, 3.f)).empty());
	// Points of the second triangle on either side of the edge.
	EXPECT_EQ(at(CVector(0.575f, 0.02f, 0.925f)), std::vector<int>{2});
	EXPECT_EQ(at(CVector(0.925f, 0.02f, 0.575f)), std::vector<int>{2});
	// Farther along the same rays the answer is the same: only the direction counts.
	EXPECT_EQ(at(CVector(0.925f, 0.02f, 0.575f) * 5.f), std::vector<int>{2});
	EXPECT_TRUE(at(CVector(-1.f, 0.3f, 0.2f)).empty());
}

TEST_F(CubeGridTest, DiagonalAndCentrePickTheHigherFace)
{
	// In face 3 near its edge with face 0: face 3's cell (7, 0), where the diagonal x = z lands.
	add(CVector(1.f, -0.05f, 0.95f), CVector(1.f, 0.05f, 0.95f), CVector(1.f, 0.f, 0.9f), 3);
	// In face 5, cell (0, 0) only.
	add(CVector(0.02f, 1.f, 0.02f), CVector(0.1f, 1.f, 0.02f), CVector(0.05f, 1.f, 0.1f), 5);
	Grid.compile();

	EXPECT_EQ(at(CVector(1.f, 0.f, 1.f)), std::vector<int>{3});
	EXPECT_EQ(at(CVector(0.f, 0.f, 0.f)), std::vector<int>{5});
}

// A wall at x = 1 reaching across the edges of face 3 with faces 0, 4 and 5: the directions along
// those edges, which select face 3, find it in the edge cell of face 3 they fall in.
TEST_F(CubeGridTest, DirectionsAlongAnEdgeFindWhatCrossesIt)
{
	add(CVector(1.f, -3.f, -0.5f), CVector(1.f, 3.f, -0.5f), CVector(1.f, 3.f, 3.f), 1);
	add(CVector(1.f, -3.f, -0.5f), CVector(1.f, 3.f, 3.f), CVector(1.f, -3.f, 3.f), 2);
	Grid.compile();
	for (const CVector& v : {CVector(1.f, 0.3f, 1.f), CVector(2.f, -0.2f, 2.f), CVector(1.f, 1.f, 0.4f),
	                         CVector(1.f, -1.f, 0.4f), CVector(1.f, 1.f, 1.f)})
	{
		SCOPED_TRACE(std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z));
		EXPECT_FALSE(at(v).empty());
	}
}

TEST(CubeGrid, FaceCellsOfSize4AreAQuarterOfTheFaceSquare)
{
	TCube grid;
	grid.create(CVector(0.f, 0.f, 0.f), 4);
	// Projects onto face 0 at x, y in [0.05, 0.1]: cell (0, 0), cells of 0.25.
	grid.insert(CTriangle(CVector(0.1f, 0.1f, 1.f), CVector(0.2f, 0.1f, 1.f), CVector(0.1f, 0.2f, 1.f)), 7);
	grid.compile();
	const struct
	{
		CVector Point;
		bool Found;
	} cases[] = {
	    {CVector(0.01f, 0.01f, 1.f), true}, {CVector(0.48f, 0.48f, 1.f), true}, // (0.24, 0.24) on the face
	    {CVector(0.52f, 0.1f, 1.f), false},                                     // x 0.26: cell (1, 0)
	    {CVector(0.1f, 0.52f, 1.f), false},                                     // y 0.26: cell (0, 1)
	    {CVector(-0.1f, 0.1f, 1.f), false},                                     // cell (3, 0)
	};
	for (const auto& c : cases)
		EXPECT_EQ(query(grid, c.Point).size(), c.Found ? 1u : 0u) << c.Point.x << " " << c.Point.y;
}

TEST(CubeGrid, EmptyGridSelectsNothingAndRepeatsTheSameRun)
{
	TCube empty;
	empty.create(CVector(1.f, 2.f, 3.f), 16);
	empty.compile();
	for (const CVector& p :
	     {CVector(0.f, 0.f, 0.f), CVector(1.f, 2.f, 3.f), CVector(100.f, -50.f, 7.f), CVector(1.f, 2.f, -9.f)})
	{
		empty.select(p);
		EXPECT_TRUE(empty.isEndSel());
	}

	TCube grid;
	grid.create(CVector(0.f, 0.f, 0.f), 16);
	for (int i = 0; i < 3; ++i)
		grid.insert(CTriangle(CVector(-0.1f, -0.1f, 1.f), CVector(0.1f, -0.1f, 1.f), CVector(0.f, 0.1f, 1.f)), i);
	grid.compile();
	const std::vector<int> first = query(grid, CVector(0.01f, 0.01f, 1.f));
	EXPECT_EQ(first.size(), 3u);
	EXPECT_EQ(query(grid, CVector(0.01f, 0.01f, 1.f)), first);
}

TEST(CubeGrid, MisuseAssertsAndLeavesTheGridUsable)
{
	TCube grid;
	grid.create(CVector(0.f, 0.f, 0.f), 16);
	{
		VXTEST::CAssertCounter asserts;
		grid.select(CVector(0.f, 0.f, 1.f));
		EXPECT_EQ(asserts.count(), 1u);
	}
	grid.insert(CTriangle(CVector(-0.1f, -0.1f, 1.f), CVector(0.1f, -0.1f, 1.f), CVector(0.f, 0.1f, 1.f)), 4);
	grid.compile();
	{
		VXTEST::CAssertCounter asserts;
		grid.insert(CTriangle(CVector(-0.1f, -0.1f, -1.f), CVector(0.1f, -0.1f, -1.f), CVector(0.f, 0.1f, -1.f)), 9);
		grid.create(CVector(5.f, 5.f, 5.f), 4);
		grid.compile();
		EXPECT_EQ(asserts.count(), 3u);
		// A point in no pyramid (NaN) and one at infinity select nothing.
		grid.select(CVector(std::nanf(""), 0.f, 0.f));
		EXPECT_TRUE(grid.isEndSel());
		EXPECT_EQ(asserts.count(), 4u);
		grid.select(CVector(std::numeric_limits<float>::infinity(), 0.f, 0.f));
		(void)grid.isEndSel();
	}
	EXPECT_EQ(query(grid, CVector(0.f, 0.f, 2.f)), std::vector<int>{4});
	EXPECT_TRUE(query(grid, CVector(0.f, 0.f, -2.f)).empty());
}

TEST(CubeGrid, CopiesOwnTheirArrays)
{
	auto source = std::make_unique<TCube>();
	source->create(CVector(0.f, 0.f, 0.f), 16);
	source->insert(CTriangle(CVector(-0.1f, -0.1f, 1.f), CVector(0.1f, -0.1f, 1.f), CVector(0.f, 0.1f, 1.f)), 1);

	// Copied while filling: the copy compiles on its own.
	TCube filling(*source);
	filling.insert(CTriangle(CVector(1.f, -0.1f, -0.1f), CVector(1.f, 0.1f, -0.1f), CVector(1.f, 0.f, 0.1f)), 2);
	filling.compile();
	EXPECT_EQ(query(filling, CVector(0.f, 0.f, 1.f)), std::vector<int>{1});
	EXPECT_EQ(query(filling, CVector(1.f, 0.f, 0.f)), std::vector<int>{2});

	source->compile();
	source->select(CVector(0.f, 0.f, 1.f));
	TCube compiled;
	compiled = *source;
	source.reset();
	// The selection in progress carries over, on the copy's own elements.
	ASSERT_FALSE(compiled.isEndSel());
	EXPECT_EQ(compiled.getSel(), 1);
	EXPECT_EQ(query(compiled, CVector(0.f, 0.f, 1.f)), std::vector<int>{1});
	EXPECT_TRUE(query(compiled, CVector(1.f, 0.f, 0.f)).empty());

	// Grids held in a growing array.
	std::vector<TCube> lights(1);
	lights[0].create(CVector(0.f, 0.f, 0.f), 16);
	for (int i = 1; i < 20; ++i)
	{
		lights.emplace_back();
		lights.back().create(CVector(float(i) * 10.f, 0.f, 0.f), 16);
	}
	for (size_t i = 0; i < lights.size(); ++i)
	{
		const CVector c(float(i) * 10.f, 0.f, 0.f);
		lights[i].insert(
		    CTriangle(c + CVector(-0.1f, -0.1f, 1.f), c + CVector(0.1f, -0.1f, 1.f), c + CVector(0.f, 0.1f, 1.f)),
		    int(i));
		lights[i].compile();
	}
	const std::vector<TCube> copies = lights;
	lights.clear();
	for (size_t i = 0; i < copies.size(); ++i)
	{
		TCube g = copies[i];
		EXPECT_EQ(query(g, CVector(float(i) * 10.f, 0.f, 1.f)), std::vector<int>{int(i)});
	}
}

TEST(CompiledGrid, KeepsEachCellsRunInTheQuadGridsOrder)
{
	CQuadGrid<int> quad;
	quad.create(4, 0.25f);
	quad.insert(CVector(0.f, 0.f, 0.f), CVector(0.1f, 0.1f, 0.f), 1);
	quad.insert(CVector(0.f, 0.f, 0.f), CVector(0.3f, 0.1f, 0.f), 2);
	CCompiledGrid<int> compiled;
	compiled.build(quad);
	EXPECT_TRUE(quad.begin() == quad.end());
	EXPECT_EQ(compiled.getElements().size(), 3u);

	uint32 count = 0;
	const int* first = compiled.select(CVector(0.05f, 0.05f, 0.f), count);
	ASSERT_EQ(count, 2u);
	// Newest first, as the quad grid selects them.
	EXPECT_EQ(std::vector<int>(first, first + count), (std::vector<int>{2, 1}));
	first = compiled.select(CVector(0.3f, 0.05f, 0.f), count);
	ASSERT_EQ(count, 1u);
	EXPECT_EQ(*first, 2);
	// Cells past the last element have no run; the grid wraps.
	EXPECT_EQ(compiled.select(CVector(0.9f, 0.9f, 0.f), count), nullptr);
	EXPECT_EQ(count, 0u);
	sint32 x, y;
	compiled.getCellCoordinates(CVector(-0.1f, 1.1f, 0.f), x, y);
	EXPECT_EQ(x, 3);
	EXPECT_EQ(y, 0);

	CCompiledGrid<int> copy = compiled;
	compiled = CCompiledGrid<int>();
	first = copy.select(CVector(0.05f, 0.05f, 0.f), count);
	EXPECT_EQ(std::vector<int>(first, first + count), (std::vector<int>{2, 1}));
	EXPECT_EQ(compiled.getSize(), 16u);
	EXPECT_EQ(compiled.select(CVector(0.5f, 0.5f, 0.f), count), nullptr);
}

} // namespace

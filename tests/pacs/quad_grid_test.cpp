// The collision library's wrapping grid of elements.
#include <gtest/gtest.h>

#include "test_support.h"
#include "vyx/pacs/quad_grid.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

// Checks a grid that wraps around: with 128 cells of 160 units a side, places 20480 units apart
// share a cell. Tests insert boxes, select a region and list the selection from begin() to end(),
// where the order counts as well.
std::vector<uint32> selected(CQuadGrid<uint32>& g)
{
	std::vector<uint32> r;
	for (auto it = g.begin(); it != g.end(); ++it)
		r.push_back(*it);
	return r;
}

struct Columns
{
	float X0, X1;
	sint32 C0, C1;
};

} // namespace

TEST(PacsQuadGrid, CellRectanglesWrap)
{
	CQuadGrid<uint32> g;
	g.create(128, 160.f);
	// The end cell is exclusive: 100 to 300 covers cells 0 and 1, so the end is 2. From -1 to 1
	// the start wraps to 127 and the end goes on past 128 to 129. A span wider than the grid
	// becomes 0 to 128.
	const Columns cases[] = {{100, 300, 0, 2}, {320, 320, 2, 3}, {-1, 1, 127, 129}, {-30000, 30000, 0, 128}};
	for (const Columns& c : cases)
	{
		sint32 x0, x1, y0, y1;
		g.selectQuads(CVector(c.X0, 0, 0), CVector(c.X1, 0, 0), x0, x1, y0, y1);
		EXPECT_EQ(x0, c.C0) << c.X0;
		EXPECT_EQ(x1, c.C1) << c.X0;
		EXPECT_EQ(y0, 0);
		EXPECT_EQ(y1, 1);
	}
}

TEST(PacsQuadGrid, SelectionListsEachElementOnceLastFoundFirst)
{
	CQuadGrid<uint32> g;
	g.create(128, 160.f);
	g.insert(CVector(5, 5, 0), CVector(15, 15, 0), 1);
	// 20485 is 20480 + 5, so this element lands in the same cell as element 1.
	g.insert(CVector(20485, 5, 0), CVector(20495, 15, 0), 2);
	g.insert(CVector(200, 200, 0), CVector(400, 400, 0), 3); // four cells
	g.select(CVector(0, 0, 0), CVector(20, 20, 0));
	EXPECT_EQ(selected(g), (std::vector<uint32>{2, 1}));
	g.select(CVector(0, 0, 0), CVector(500, 500, 0));
	EXPECT_EQ(selected(g), (std::vector<uint32>{3, 2, 1}));

	// Erasing a selected element answers the next one; an unselected one answers end.
	auto it = g.begin();
	it = g.erase(it);
	ASSERT_NE(it, g.end());
	EXPECT_EQ(*it, 2u);
	EXPECT_EQ(selected(g), (std::vector<uint32>{2, 1}));
	g.select(CVector(1000, 1000, 0), CVector(1001, 1001, 0));
	EXPECT_TRUE(selected(g).empty());
	CQuadGrid<uint32>::CIterator far = g.insert(CVector(5000, 5000, 0), CVector(5001, 5001, 0), 9);
	EXPECT_EQ(g.erase(far), g.end());

	g.clear();
	g.selectAll();
	EXPECT_TRUE(selected(g).empty());
	EXPECT_TRUE(g.cell(0, 0).empty());
}

TEST(PacsQuadGrid, CreateRoundsASizeUpAfterItsAssertion)
{
	VXTEST::CAssertCounter asserts;
	CQuadGrid<uint32> g;
	g.create(100, 1.f);
	EXPECT_EQ(asserts.count(), 1u);
	// 128 is the next power of two above 100.
	EXPECT_EQ(g.getSize(), 128u);
}

/*
 * Checks a grid that files elements by the cells their boxes touch, with coordinates wrapping
 * around at its edges. Most tests use 4 x 4 unit cells, insert boxes, select an area and compare
 * the values met from begin() to end(). The selection is state kept inside the grid: a new select
 * replaces it, and erase moves along it. Order is compared directly where one cell decides it, and
 * sorted first where several cells could.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "test_support.h"
#include "vyx/3d/quad_grid.h"

using namespace VXMISC;
using VX3D::CQuadGrid;

namespace
{

typedef CQuadGrid<int> TGrid;

std::vector<int> selection(TGrid& grid)
{
	std::vector<int> out;
	for (TGrid::CIterator it = grid.begin(); it != grid.end(); ++it)
		out.push_back(*it);
	return out;
}

// Leaves the grid's selection changed, so a later begin() or erase() in the test works on what
// this call selected.
std::vector<int> selectBox(TGrid& grid, float x0, float y0, float x1, float y1)
{
	grid.select(CVector(x0, y0, 0.f), CVector(x1, y1, 0.f));
	return selection(grid);
}

std::vector<int> sorted(std::vector<int> v)
{
	std::sort(v.begin(), v.end());
	return v;
}

// A 4 x 4 grid of unit cells.
struct QuadGridTest : public ::testing::Test
{
	QuadGridTest() { Grid.create(4, 1.f); }
	// An element's node records the cells it is linked into, so their number shows how far its box
	// was spread.
	size_t cellsOf(TGrid::CIterator it) { return it.getNode()->QuadNodes.size(); }
	TGrid Grid;
};

} // namespace

TEST_F(QuadGridTest, BoxesCoverTheCellsTheyTouchWrappingAroundTheGrid)
{
	// Cells counts distinct cells after wrapping. For example, x from 0.5 to 2.5 touches columns 0
	// to 2 and y from 0.5 to 1.5 touches rows 0 and 1, giving 3 * 2 = 6.
	struct Case
	{
		CVector Min, Max;
		size_t Cells;
	} cases[] = {
	    {CVector(0.2f, 0.2f, 0.f), CVector(0.7f, 0.6f, 0.f), 1},
	    // A point on a cell boundary still covers one cell.
	    {CVector(1.f, 1.f, 5.f), CVector(1.f, 1.f, -5.f), 1},
	    {CVector(0.5f, 0.5f, 0.f), CVector(2.5f, 1.5f, 0.f), 6},
	    // Wider than the grid: each column once.
	    {CVector(-10.f, 0.2f, 0.f), CVector(10.f, 0.4f, 0.f), 4},
	    {CVector(-10.f, -10.f, 0.f), CVector(10.f, 10.f, 0.f), 16},
	    // Across the wrap: cells 3 and 0.
	    {CVector(3.5f, 0.2f, 0.f), CVector(4.5f, 0.4f, 0.f), 2},
	    {CVector(-0.5f, 0.2f, 0.f), CVector(0.5f, 0.4f, 0.f), 2},
	    // Spanning 2^31 cells, past a signed 32-bit difference.
	    {CVector(-2e9f, 0.2f, 0.f), CVector(2e9f, 0.4f, 0.f), 4},
	    {CVector(-1073741824.f, -1073741824.f, 0.f), CVector(1073741824.f, 1073741824.f, 0.f), 16},
	};
	for (const Case& c : cases)
		EXPECT_EQ(cellsOf(Grid.insert(c.Min, c.Max, 0)), c.Cells) << c.Min.x << " " << c.Max.x;

	// The boxes inserted above would otherwise turn up in the selections below.
	Grid.clear();
	Grid.insert(CVector(3.5f, 0.2f, 0.f), CVector(4.5f, 0.4f, 0.f), 1);
	Grid.insert(CVector(-10.f, 2.2f, 0.f), CVector(10.f, 2.4f, 0.f), 2);
	EXPECT_EQ(selectBox(Grid, 0.1f, 0.1f, 0.2f, 0.2f), std::vector<int>{1});
	// This query ends at 3.2, short of element 1, which starts at 3.5, yet finds it: selection
	// goes by whole cells and does not compare boxes.
	EXPECT_EQ(selectBox(Grid, 3.1f, 0.1f, 3.2f, 0.2f), std::vector<int>{1});
	// Cell (-1, -4) wraps to (3, 0), one of the two cells holding element 1.
	EXPECT_EQ(selectBox(Grid, -0.9f, -3.9f, -0.8f, -3.8f), std::vector<int>{1});
	EXPECT_TRUE(selectBox(Grid, 1.1f, 0.1f, 1.2f, 0.2f).empty());
	for (float x : {0.5f, 1.5f, 2.5f, 3.5f, 41.5f})
		EXPECT_EQ(selectBox(Grid, x, 2.3f, x, 2.3f), std::vector<int>{2}) << x;
}

TEST_F(QuadGridTest, SelectionHoldsEachElementOnceNewestFirstWithinACell)
{
	Grid.insert(CVector(0.1f, 0.1f, 0.f), CVector(0.2f, 0.2f, 0.f), 1);
	Grid.insert(CVector(0.3f, 0.3f, 0.f), CVector(0.4f, 0.4f, 0.f), 2);
	Grid.insert(CVector(0.5f, 0.5f, 0.f), CVector(2.5f, 2.5f, 0.f), 3);
	// Inserting alone selects nothing.
	EXPECT_TRUE(selection(Grid).empty());

	EXPECT_EQ(selectBox(Grid, 0.f, 0.f, 0.9f, 0.9f), (std::vector<int>{3, 2, 1}));
	// Element 3 lies on nine selected cells and comes once; the corners may come in any order.
	EXPECT_EQ(selectBox(Grid, 3.9f, 3.9f, 0.1f, 0.1f), (std::vector<int>{3, 2, 1}));
	EXPECT_EQ(selectBox(Grid, 3.9f, 0.1f, 0.1f, 3.9f), (std::vector<int>{3, 2, 1}));
	// Cell (2, 2) holds only element 3, the far corner of its nine cells.
	EXPECT_EQ(selectBox(Grid, 2.2f, 2.2f, 2.3f, 2.3f), std::vector<int>{3});

	Grid.clearSelection();
	EXPECT_TRUE(selection(Grid).empty());
	Grid.selectAll();
	// Sorted because the elements now come from several cells, and the newest-first order holds
	// within one cell.
	EXPECT_EQ(sorted(selection(Grid)), (std::vector<int>{1, 2, 3}));
}

TEST_F(QuadGridTest, EraseContinuesTheSelectionOrReturnsTheEnd)
{
	TGrid::CIterator a = Grid.insert(CVector(0.1f, 0.1f, 0.f), CVector(0.2f, 0.2f, 0.f), 1);
	Grid.insert(CVector(0.3f, 0.3f, 0.f), CVector(0.4f, 0.4f, 0.f), 2);
	TGrid::CIterator c = Grid.insert(CVector(1.3f, 1.3f, 0.f), CVector(1.4f, 1.4f, 0.f), 3);
	Grid.insert(CVector(0.5f, 0.5f, 0.f), CVector(0.6f, 0.6f, 0.f), 4);

	EXPECT_EQ(selectBox(Grid, 0.f, 0.f, 0.9f, 0.9f), (std::vector<int>{4, 2, 1}));
	// Element 3 lies in cell (1, 1), outside the selection, so there is no next element to return.
	// It is erased all the same, as the wide selection below shows.
	EXPECT_TRUE(Grid.erase(c) == Grid.end());
	EXPECT_TRUE(Grid.erase(TGrid::CIterator()) == Grid.end());

	// Erasing while iterating goes on with the next selected element.
	TGrid::CIterator it = Grid.begin();
	++it;
	// The selection is 4, 2, 1 and the iterator stands on 2, so erasing it must return the
	// iterator to 1.
	it = Grid.erase(it);
	ASSERT_TRUE(it != Grid.end());
	EXPECT_EQ(*it, 1);
	EXPECT_EQ(selectBox(Grid, -10.f, -10.f, 10.f, 10.f), (std::vector<int>{4, 1}));
	it = Grid.erase(Grid.begin());
	// The iterator kept from the first insert still names element 1 after others were erased.
	ASSERT_TRUE(it == TGrid::CIterator(a.getNode()));
	EXPECT_TRUE(Grid.erase(it) == Grid.end());
	EXPECT_TRUE(Grid.begin() == Grid.end());
	// Selecting everything again shows that the elements are gone from the cells too, not just
	// from the selection.
	Grid.selectAll();
	EXPECT_TRUE(Grid.begin() == Grid.end());
}

TEST(QuadGrid, SizeZeroGivesOneCellAndClearReleasesElements)
{
	CQuadGrid<std::shared_ptr<int>> grid(4);
	// The constructor's 4 gives 16 cells a side, while create() takes the side itself, as in the
	// fixture's create(4, 1.f).
	EXPECT_EQ(grid.getSize(), 16u);
	grid.create(0, 2.f);
	EXPECT_EQ(grid.getSize(), 1u);

	auto value = std::make_shared<int>(7);
	for (float x : {0.f, 5.f, -100.f})
		grid.insert(CVector(x, x, 0.f), CVector(x + 30.f, x + 0.5f, 0.f), value);
	// One reference is held here and one by each of the three elements. A box covering many cells
	// still stores its value once.
	EXPECT_EQ(value.use_count(), 4);
	// With a single cell every position wraps to it, so even this distant point selects all three.
	grid.select(CVector(1000.f, 1000.f, 0.f), CVector(1000.f, 1000.f, 0.f));
	int n = 0;
	for (auto it = grid.begin(); it != grid.end(); ++it)
		++n;
	EXPECT_EQ(n, 3);

	grid.clear();
	EXPECT_EQ(value.use_count(), 1);
	EXPECT_TRUE(grid.begin() == grid.end());
}

TEST_F(QuadGridTest, ChangeBaseMapsBoxesFromNowOn)
{
	// Swap x and z: a box is placed by its z.
	CMatrix basis;
	// The columns send (x, y, z) to (z, y, x), so the box at z = 2.5 lands in column 2, row 0.
	basis.setRot(CVector(0.f, 0.f, 1.f), CVector(0.f, 1.f, 0.f), CVector(1.f, 0.f, 0.f));
	Grid.insert(CVector(0.5f, 0.5f, 2.5f), CVector(0.6f, 0.6f, 2.6f), 1);
	Grid.changeBase(basis);
	Grid.insert(CVector(0.5f, 0.5f, 2.5f), CVector(0.6f, 0.6f, 2.6f), 2);
	// Element 1 was filed under the old basis and stays in cell (0, 0), since changing the basis
	// does not move what is already there.
	EXPECT_EQ(selectBox(Grid, 0.f, 0.f, 0.f, 0.f), std::vector<int>{1});
	EXPECT_EQ(Grid.getBasis().getI(), CVector(0.f, 0.f, 1.f));
	// Query boxes go through the basis as well: z = 2.5 selects column 2.
	Grid.select(CVector(0.f, 0.5f, 2.5f), CVector(0.f, 0.6f, 2.6f));
	EXPECT_EQ(selection(Grid), std::vector<int>{2});
}

TEST_F(QuadGridTest, CopiesKeepCellsAndOrderWithNothingSelected)
{
	Grid.insert(CVector(0.1f, 0.1f, 0.f), CVector(0.2f, 0.2f, 0.f), 1);
	Grid.insert(CVector(0.3f, 0.3f, 0.f), CVector(1.4f, 0.4f, 0.f), 2);
	Grid.insert(CVector(0.5f, 0.5f, 0.f), CVector(0.6f, 0.6f, 0.f), 3);
	Grid.selectAll();

	TGrid copy(Grid);
	EXPECT_EQ(copy.getSize(), 4u);
	// The source had everything selected, but a copy starts with an empty selection.
	EXPECT_TRUE(copy.begin() == copy.end());
	EXPECT_EQ(selectBox(copy, 0.f, 0.f, 0.9f, 0.9f), (std::vector<int>{3, 2, 1}));
	EXPECT_EQ(selectBox(copy, 1.5f, 0.5f, 1.5f, 0.5f), std::vector<int>{2});

	TGrid assigned;
	// Element 9 must vanish on assignment, leaving the three copied elements.
	assigned.insert(CVector(0.f, 0.f, 0.f), CVector(0.f, 0.f, 0.f), 9);
	assigned = copy;
	EXPECT_EQ(selectBox(assigned, -10.f, -10.f, 10.f, 10.f).size(), 3u);
	// Emptying the copy shows that the assigned grid holds its own elements.
	copy.clear();
	EXPECT_EQ(selectBox(assigned, 0.f, 0.f, 0.9f, 0.9f), (std::vector<int>{3, 2, 1}));
	EXPECT_EQ(sorted(selectBox(Grid, 0.f, 0.f, 0.9f, 0.9f)), (std::vector<int>{1, 2, 3}));
}

TEST_F(QuadGridTest, SelectionShapeListsEachCoveredCellOnce)
{
	Grid.insert(CVector(0.1f, 0.1f, 0.f), CVector(0.2f, 0.2f, 0.f), 1);
	Grid.select(CVector(0.f, 0.f, 0.f), CVector(0.5f, 0.5f, 0.f));

	// The stale 99 shows that the output is cleared even when the polygon has no vertices.
	std::vector<uint32> cells{99};
	CPolygon2D poly;
	Grid.buildSelectionShape(cells, poly);
	EXPECT_TRUE(cells.empty());

	// A square of 2 x 2 cells from (0.5, 0.5) to (2.5, 2.5): cells 0..2 in x and y.
	poly.Vertices = {CVector2f(0.5f, 0.5f), CVector2f(2.5f, 0.5f), CVector2f(2.5f, 2.5f), CVector2f(0.5f, 2.5f)};
	Grid.buildSelectionShape(cells, poly);
	// Cell numbers step by 4, the grid's side, from one line to the next, so cell (2, 2) is 2 + 2
	// * 4 = 10.
	EXPECT_EQ(sorted(std::vector<int>(cells.begin(), cells.end())), (std::vector<int>{0, 1, 2, 4, 5, 6, 8, 9, 10}));

	// Wider than the grid on both axes: every cell, once.
	poly.Vertices = {CVector2f(-9.5f, -9.5f), CVector2f(9.5f, -9.5f), CVector2f(9.5f, 9.5f), CVector2f(-9.5f, 9.5f)};
	Grid.buildSelectionShape(cells, poly);
	std::vector<int> all(16);
	for (int i = 0; i < 16; ++i)
		all[size_t(i)] = i;
	EXPECT_EQ(sorted(std::vector<int>(cells.begin(), cells.end())), all);

	// Another grid of the element type shares the marks; a call there changes nothing here.
	TGrid other;
	other.create(64, 0.5f);
	poly.Vertices = {CVector2f(-9.6f, -9.6f), CVector2f(9.6f, -9.6f), CVector2f(9.6f, 9.6f), CVector2f(-9.6f, 9.6f)};
	other.buildSelectionShape(cells, poly);
	// At half a unit per cell, -9.6 to 9.6 covers cells -20 to 19, which is 40 on each axis and
	// less than 64, so none coincide after wrapping.
	EXPECT_EQ(cells.size(), 40u * 40u);
	Grid.buildSelectionShape(cells, poly);
	EXPECT_EQ(cells.size(), 16u);

	// Building shapes leaves the selection made at the start as it was.
	EXPECT_EQ(selection(Grid), std::vector<int>{1});
}

// The wave simulation of a pool: how a step is spread over frames, the moving window, the
// automatic waves and the heights read back.
#include <gtest/gtest.h>

#include <cmath>

#include "test_support.h"
#include "vyx/3d/water_height_map.h"
#include "vyx/misc/crt_rand.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Unit cells: positions are truncated toward zero, so a cell is named from its middle.
CWaterHeightMap makeMap(uint32 size)
{
	CWaterHeightMap hm;
	hm.setSize(size);
	hm.setUnitSize(1.f);
	return hm;
}

void mark(CWaterHeightMap& hm, sint32 gx, sint32 gy, float value)
{
	auto middle = [](sint32 g) { return float(g) + (g < 0 ? -0.5f : 0.5f); };
	hm.perturbateCell(CVector2f(middle(gx), middle(gy)), value);
}

float at(const CWaterHeightMap& hm, uint map, uint32 bx, uint32 by)
{
	return hm.getMap(map)[bx + by * 2 * hm.getSize()];
}

// The process generator is shared: the tests that draw from it put its seed back.
class SeedGuard
{
public:
	explicit SeedGuard(uint32 seed) { crtSrand(seed); }
	~SeedGuard() { crtSrand(1); }
};

} // namespace

TEST(WaterHeightMapTest, AStepIsSpreadOverFramesRowByRow)
{
	CWaterHeightMap hm = makeMap(64);
	// Map 1 is the next map until the step ends. A marker that disappears was propagated; one that
	// changes without disappearing was filtered.
	const float m = 8.f;
	for (sint32 r = 0; r < 64; ++r)
		mark(hm, 5, r, m);
	hm.animate(0.04f);
	for (sint32 r = 1; r < 64; ++r)
		EXPECT_EQ(at(hm, 1, 5, uint32(r)), r <= 50 || r == 63 ? 0.f : m) << r;

	for (sint32 r = 1; r < 51; ++r)
		mark(hm, 5, r, m);
	hm.animate(0.04f);
	EXPECT_EQ(hm.getCurrentMapIndex(), 0u);
	for (sint32 r = 1; r < 63; ++r)
	{
		const float v = at(hm, 1, 5, uint32(r));
		if (r <= 37)
			EXPECT_TRUE(v != m && v != 0.f) << r;
		else if (r <= 50)
			EXPECT_EQ(v, m) << r;
		else
			EXPECT_EQ(v, 0.f) << r;
	}
	const float filtered = at(hm, 1, 5, 20);

	for (sint32 r = 38; r < 63; ++r)
		mark(hm, 5, r, m);
	hm.animate(0.04f);
	// The step ended: the map just computed is current, and no row is left to do.
	EXPECT_EQ(hm.getCurrentMapIndex(), 1u);
	EXPECT_EQ(hm.getPropagationProgress(), 0.f);
	EXPECT_EQ(at(hm, 1, 5, 20), filtered);
	for (sint32 r = 38; r < 63; ++r)
		EXPECT_TRUE(at(hm, 1, 5, uint32(r)) != m) << r;
	EXPECT_EQ(at(hm, 1, 5, 0), 0.f);
	EXPECT_EQ(at(hm, 1, 5, 63), 0.f);
}

TEST(WaterHeightMapTest, ALongFrameEndsExactlyOneStepAndMovesTheWindow)
{
	CWaterHeightMap hm = makeMap(16);
	hm.setUserPos(3, 2);
	hm.animate(0.05f);
	sint32 x = 0, y = 0;
	hm.getUserPos(x, y);
	EXPECT_EQ(x, 0);
	EXPECT_EQ(y, 0);
	hm.animate(5.f);
	EXPECT_EQ(hm.getCurrentMapIndex(), 1u);
	EXPECT_EQ(hm.getPropagationProgress(), 0.f);
	hm.getUserPos(x, y);
	EXPECT_EQ(x, 3);
	EXPECT_EQ(y, 2);
	hm.animate(-1.f);
	EXPECT_EQ(hm.getPropagationProgress(), 0.f);
}

TEST(WaterHeightMapTest, TheWindowKeepsItsCellsInsideABlockAndShiftsThemAcrossOne)
{
	struct Case
	{
		sint32 FromX;
		sint32 ToX;
		// Where the marker of grid column 10 lies in the buffer after the move.
		uint32 MarkerColumn;
		uint32 ClearFirst, ClearLast;
	};
	// Size 8: blocks of 8 cells; the overlap moves by -8 when the block index grows.
	const Case cases[] = {{0, 3, 5, 8, 10}, {6, 9, 2, 6, 8}};
	for (const Case& c : cases)
	{
		CWaterHeightMap hm = makeMap(8);
		hm.setUserPos(c.FromX, 0);
		hm.animate(1.f);
		// Map 2 is next now; its window border is never cleared, so row 0 keeps what is marked.
		ASSERT_EQ(hm.getCurrentMapIndex(), 1u);
		for (sint32 gx = 0; gx < 16; ++gx)
			mark(hm, gx, 0, 100.f + float(gx));
		hm.setUserPos(c.ToX, 0);
		hm.animate(1.f);
		ASSERT_EQ(hm.getCurrentMapIndex(), 2u);
		const uint32 bx = c.FromX == 0 ? 5u : 10u;
		EXPECT_EQ(at(hm, 2, c.MarkerColumn, 0), 100.f + float(bx)) << c.ToX;
		for (uint32 col = c.ClearFirst; col <= c.ClearLast; ++col)
			EXPECT_EQ(at(hm, 2, col, 0), 0.f) << c.ToX << " " << col;
		if (c.FromX == 0)
		{
			EXPECT_EQ(at(hm, 2, 11, 0), 111.f);
		}
	}
}

TEST(WaterHeightMapTest, AJumpClearsTheNewWindowInEveryMap)
{
	CWaterHeightMap hm = makeMap(8);
	hm.animate(1.f);
	for (sint32 gx = 0; gx < 16; ++gx)
		for (sint32 gy = 0; gy < 16; ++gy)
			mark(hm, gx, gy, 1.f);
	// From (0, 0) to (-21, 5): a jump to the window at buffer place (3, 5) of blocks (-3, 0).
	hm.setUserPos(-21, 5);
	hm.animate(1.f);
	for (uint32 by = 5; by < 13; ++by)
		for (uint32 bx = 3; bx < 11; ++bx)
			EXPECT_EQ(at(hm, 2, bx, by), 0.f) << bx << " " << by;
	EXPECT_EQ(at(hm, 2, 12, 14), 1.f);
	// A negative window lies where its floor remainder puts it.
	mark(hm, -21 + 3, 5 + 3, 4.f);
	EXPECT_EQ(at(hm, 0, 3 + 3, 5 + 3), 4.f);
}

TEST(WaterHeightMapTest, WavesAreCountedByPeriodAndCapped)
{
	SeedGuard seed(7);
	CWaterHeightMap hm = makeMap(16);
	hm.setWaves(2.f, 0.5f, 3, false);
	hm.enableWaves(true);
	hm.animate(7.25f);
	EXPECT_FLOAT_EQ(hm.getWaveTime(), 0.25f);

	// Ten waves drawn: two numbers each, so the generator moved by twenty.
	CCrtRandom expected(7);
	for (int i = 0; i < 20; ++i)
		expected.next();
	EXPECT_EQ(crtRand(), expected.next());

	// Border waves of intensity 0 still write their cells.
	CWaterHeightMap border = makeMap(16);
	border.setWaves(0.f, 0.f, 3, true);
	border.enableWaves(true);
	for (sint32 gx = 0; gx < 16; ++gx)
		for (sint32 gy = 0; gy < 16; ++gy)
			mark(border, gx, gy, 5.f);
	crtSrand(3);
	CCrtRandom draws(3);
	const uint32 side = uint32(draws.next()) % 4;
	const uint32 along = uint32(draws.next()) % 16;
	border.animate(0.f);
	const uint32 cx = side == 2 ? 15 : side == 3 ? 0 : along;
	const uint32 cy = side == 0 ? 0 : side == 1 ? 15 : along;
	EXPECT_EQ(at(border, 1, cx, cy), 0.f);
}

TEST(WaterHeightMapTest, PerturbationShapeAndHeightsBlendWithProgress)
{
	CWaterHeightMap hm = makeMap(16);
	hm.perturbate(8, 8, 4, 2.f);
	// Zero at the centre, the full intensity at the radius, the corners beyond it still set.
	EXPECT_NEAR(at(hm, 1, 8, 8), 0.f, 1e-6f);
	EXPECT_NEAR(at(hm, 1, 8, 8 + 3), 2.f * std::cos(0.25f * 3.14159265f * 0.5f), 1e-5f);
	EXPECT_NEAR(at(hm, 1, 11, 11), 2.f * std::cos((4.f - std::sqrt(18.f)) / 4.f * 3.14159265f * 0.5f), 1e-5f);
	EXPECT_EQ(at(hm, 1, 12, 8), 0.f);
	hm.perturbate(3, 3, 1, 9.f);
	EXPECT_EQ(at(hm, 1, 3, 3), 0.f);
	{
		VXTEST::CAssertCounter asserts;
		hm.perturbate(3, 3, 0, 9.f);
		EXPECT_EQ(asserts.count(), 1u);
	}

	// After one step map 1 is current; half-way through the next, heights are half of it.
	mark(hm, 5, 5, 6.f);
	hm.animate(1.f);
	mark(hm, 5, 5, 0.f);
	hm.animate(0.05f);
	EXPECT_FLOAT_EQ(hm.getHeight(CVector2f(5.f, 5.f)), 0.5f * at(hm, 1, 5, 5));
	EXPECT_FLOAT_EQ(hm.getHeight(CVector2f(5.5f, 5.f)), 0.5f * 0.5f * (at(hm, 1, 5, 5) + at(hm, 1, 6, 5)));
	// Outside the first S - 1 rows and columns of the window: 0.
	for (const CVector2f& p : {CVector2f(15.2f, 3.f), CVector2f(3.f, 15.5f), CVector2f(-0.5f, 3.f)})
		EXPECT_EQ(hm.getHeight(p), 0.f) << p.x << " " << p.y;
}

// A disturbance centred outside the buffer and wider than it still reaches every cell.
TEST(WaterHeightMapTest, ALargeDisturbanceFromOutsideReachesTheWholeBuffer)
{
	CWaterHeightMap hm = makeMap(8);
	hm.perturbate(-10, 4, 40, 1.f);
	for (sint32 by = 0; by < 16; ++by)
		for (sint32 bx = 0; bx < 16; ++bx)
		{
			const float i = float(bx + 10), j = float(by - 4);
			const float d = (40.f - std::sqrt(i * i + j * j)) / 40.f;
			EXPECT_NEAR(at(hm, 1, uint32(bx), uint32(by)), std::cos(d * 3.14159265f * 0.5f), 1e-5f) << bx << " " << by;
		}
	EXPECT_NEAR(at(hm, 1, 7, 0), 0.633f, 1e-3f);
}

TEST(WaterHeightMapTest, CopiesAndClearsStayInsideTheBuffer)
{
	CWaterHeightMap hm = makeMap(8);
	for (sint32 gx = 0; gx < 16; ++gx)
		mark(hm, gx, 2, float(gx));
	// Overlapping, towards the end of the row.
	hm.makeCpy(1, 3, 2, 1, 2, 10, 1);
	for (uint32 c = 0; c < 10; ++c)
		EXPECT_EQ(at(hm, 1, 3 + c, 2), float(1 + c)) << c;
	hm.clearArea(1, -2, 2, 5, 1);
	EXPECT_EQ(at(hm, 1, 2, 2), 0.f);
	EXPECT_EQ(at(hm, 1, 3, 2), 1.f);
	hm.clearArea(1, 14, 2, 50, 1);
	EXPECT_EQ(at(hm, 1, 15, 2), 0.f);
	EXPECT_EQ(at(hm, 1, 13, 2), 13.f);
	VXTEST::CAssertCounter asserts;
	hm.makeCpy(1, 10, 0, 0, 0, 7, 1);
	EXPECT_GE(asserts.count(), 1u);
	EXPECT_EQ(at(hm, 1, 10, 0), 0.f);
}

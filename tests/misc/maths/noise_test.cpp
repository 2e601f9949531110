#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "maths_test_stream.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/noise.h"
#include "vyx/misc/stream.h"

using namespace VXMISC;

// Reference values from an independent computation of the generator seeded with 0.
TEST(Noise, GridIsTheGeneratorSequenceAfterSeedZero)
{
	const CNoiseGrid& g = CNoiseGrid::get();
	const uint8 first[8] = {1, 241, 151, 76, 20, 112, 5, 240};
	for (int i = 0; i < 8; ++i)
		EXPECT_EQ(g.Table[i], first[i]) << i;
	EXPECT_EQ(g.OctaveOffsets[0], CVector(0, 0, 0));
	EXPECT_FLOAT_EQ(g.OctaveOffsets[1].x, 20.67348289489746f);
	EXPECT_FLOAT_EQ(g.OctaveOffsets[1].z, 21.161779403686523f);
	EXPECT_FLOAT_EQ(g.OctaveOffsets[2].y, 3.298928737640381f);
	EXPECT_FLOAT_EQ(g.OctaveWeights[0], 4.f / 7.f);
	EXPECT_FLOAT_EQ(g.OctaveWeights[2], 1.f / 7.f);

	// Building the grid leaves the process generator where it was.
	crtSrand(5);
	sint32 expected = CCrtRandom(5).next();
	EXPECT_EQ(crtRand(), expected);
}

TEST(Noise, ValuesAreFixedAcrossRuns)
{
	// Each test run is a new process: these values hold in every one.
	const std::pair<CVector, double> cases[] = {
	    {CVector(0.25f, 1.5f, 2.75f), 0.6004339100304033},
	    {CVector(10.1f, -3.3f, 7.7f), 0.5055908393929507},
	    {CVector(0, 0, 0), 0.20431418901661447},
	};
	CNoiseValue nv;
	for (const auto& c : cases)
		EXPECT_NEAR(nv.eval(c.first), c.second, 2e-5) << c.first.x;

	CNoiseValue flat(3.5f, 0.f, 1.f);
	EXPECT_EQ(flat.eval(CVector(1.7f, -8.f, 100.f)), 3.5f);
	EXPECT_EQ(CNoiseValue(2.f, 4.f, 1.f).evalRandom(CVector(0.5f, 0.5f, 0.5f)), 2.f + 4.f * (1.f / 255.f));
}

TEST(Noise, SmoothOctaveAtIntegersAndWrapping)
{
	const CNoiseGrid& g = CNoiseGrid::get();
	EXPECT_NEAR(g.smooth(CVector(3, 5, 7)), g.cell(3, 5, 7) / 255.f, 1e-6);
	EXPECT_NEAR(g.smooth(CVector(-1, 0, 0)), g.cell(31, 0, 0) / 255.f, 1e-6);
	EXPECT_EQ(g.smooth(CVector(1.25f, 2.5f, 0.125f)), g.smooth(CVector(1.25f + 32.f, 2.5f, 0.125f - 64.f)));
	for (float v : {-1e30f, 1e30f, INFINITY, NAN, 123456.7f})
	{
		float n = CNoiseValue().eval(CVector(v, v, 0.5f));
		EXPECT_TRUE(n >= 0.f && n <= 1.f) << v;
	}
}

TEST(Noise, ColourGradient)
{
	CColorNoiseGradient grad;
	CRGBAF out(9, 9, 9, 9);
	grad.eval(CVector(1, 2, 3), out);
	EXPECT_EQ(out, CRGBAF(9, 9, 9, 9));

	grad.Gradients = {CRGBAF(1, 0, 0, 1), CRGBAF(0, 1, 0, 1)};
	grad.NoiseValue = CNoiseValue(0.f, 0.f, 1.f);
	grad.eval(CVector(1, 2, 3), out);
	EXPECT_EQ(out, CRGBAF(1, 0, 0, 1));
	grad.NoiseValue = CNoiseValue(1.f, 0.f, 1.f);
	grad.eval(CVector(1, 2, 3), out);
	EXPECT_EQ(out, CRGBAF(0, 1, 0, 1));
	grad.NoiseValue = CNoiseValue(7.f, 0.f, 1.f); // clamped to the last colour
	grad.eval(CVector(1, 2, 3), out);
	EXPECT_EQ(out, CRGBAF(0, 1, 0, 1));

	grad.Gradients.push_back(CRGBAF(0, 0, 1, 1));
	grad.NoiseValue = CNoiseValue(0.75f, 0.f, 1.f); // f = 1.5: halfway from the second to the third
	grad.eval(CVector(0, 0, 0), out);
	EXPECT_EQ(out, CRGBAF(0, 0.5f, 0.5f, 1));
}

TEST(Noise, SerialRoundTripAndDamagedInput)
{
	CColorNoiseGradient grad;
	grad.NoiseValue = CNoiseValue(0.5f, 2.f, 3.f);
	grad.Gradients = {CRGBAF(1, 2, 3, 4), CRGBAF(5, 6, 7, 8)};
	VXTEST::CByteStream out;
	out.serial(grad);
	std::vector<uint8> bytes = out.bytes();
	// version, version, three floats, count, eight floats
	EXPECT_EQ(bytes.size(), size_t(1 + 1 + 12 + 4 + 32));

	VXTEST::CByteStream in(bytes);
	CColorNoiseGradient back;
	in.serial(back);
	EXPECT_EQ(back.NoiseValue.Frequency, 3.f);
	EXPECT_EQ(back.Gradients, grad.Gradients);

	std::vector<uint8> cut(bytes.begin(), bytes.end() - 3);
	VXTEST::CByteStream shortIn(cut);
	CColorNoiseGradient b2;
	EXPECT_THROW(shortIn.serial(b2), EStream);

	std::vector<uint8> bad = bytes;
	bad[0] = 7; // a newer version
	VXTEST::CByteStream badIn(bad);
	EXPECT_THROW(badIn.serial(b2), EStream);
	bad = bytes;
	bad[14] = bad[15] = bad[16] = bad[17] = 0xFF; // a huge count
	VXTEST::CByteStream hugeIn(bad);
	EXPECT_THROW(hugeIn.serial(b2), EStream);
}

TEST(IntRect, CornersAndExtend)
{
	CIntRect r;
	r.set(5, 7, 2, 3);
	EXPECT_EQ(r, CIntRect(2, 3, 3, 4));
	r.set(4, 4, 4, 4);
	EXPECT_EQ(r, CIntRect(4, 4, 0, 0));

	CIntRect e(2, 2, 1, 1);
	e.extend(0, 0);
	EXPECT_EQ(e, CIntRect(0, 0, 3, 3));
	CIntRect f(2, 2, 1, 1);
	f.extend(5, 2);
	EXPECT_EQ(f, CIntRect(2, 2, 4, 1));
}

namespace
{
std::vector<std::pair<sint32, sint32>> walk(CVector2f start, CVector2f delta)
{
	std::vector<std::pair<sint32, sint32>> cells;
	sint32 x, y;
	CGridTraversal::firstCell(start, x, y);
	cells.emplace_back(x, y);
	while (cells.size() < 100 && CGridTraversal::nextCell(start, delta, x, y))
		cells.emplace_back(x, y);
	return cells;
}
} // namespace

TEST(GridTraversal, Steps)
{
	typedef std::vector<std::pair<sint32, sint32>> TCells;
	EXPECT_EQ(walk(CVector2f(0.5f, 0.5f), CVector2f(2, 1)), (TCells{{0, 0}, {1, 0}, {1, 1}, {2, 1}}));
	EXPECT_EQ(walk(CVector2f(0.5f, 0.5f), CVector2f(0, -1.2f)), (TCells{{0, 0}, {0, -1}}));
	EXPECT_EQ(walk(CVector2f(0.5f, 0.5f), CVector2f(-2.1f, 0)), (TCells{{0, 0}, {-1, 0}, {-2, 0}}));
	EXPECT_EQ(walk(CVector2f(0.5f, 0.5f), CVector2f(0, 0)), (TCells{{0, 0}}));
	// A tie crosses the y border first.
	EXPECT_EQ(walk(CVector2f(0.5f, 0.5f), CVector2f(1, 1)), (TCells{{0, 0}, {0, 1}, {1, 1}}));
	// Stepping ends even far from the origin.
	EXPECT_LT(walk(CVector2f(1e30f, 0.5f), CVector2f(5, 0)).size(), size_t(100));
}

namespace
{
typedef std::vector<std::pair<sint32, sint32>> TCells;
bool inBox(sint32 x, sint32 y)
{
	return x >= 0 && x <= 9 && y >= 0 && y <= 6;
}
// The cells of the walk inside the 10 x 7 box at the origin, stepping through every cell.
TCells stepInBox(CVector2f start, CVector2f delta)
{
	TCells cells;
	sint32 x, y;
	CGridTraversal::firstCell(start, x, y);
	do
		if (inBox(x, y))
			cells.emplace_back(x, y);
	while (CGridTraversal::nextCell(start, delta, x, y));
	return cells;
}
// The same, entering the box first and stopping where the walk leaves it.
TCells enterInBox(CVector2f start, CVector2f delta)
{
	TCells cells;
	sint32 x, y;
	CGridTraversal::firstCell(start, x, y);
	if (!CGridTraversal::enterBox(start, delta, 0, 0, 9, 6, x, y))
		return cells;
	do
	{
		if (!inBox(x, y))
			break;
		cells.emplace_back(x, y);
	} while (CGridTraversal::nextCell(start, delta, x, y));
	return cells;
}
} // namespace

// Entering the box gives the cells of the whole walk that lie in it, in the same order: segments
// from inside, from around and from far off, on cell borders (ties) and along one axis.
TEST(GridTraversal, EnterBoxKeepsTheWalksCellsInTheBox)
{
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> near(-20.f, 30.f), far(-3000.f, 3000.f);
	std::uniform_int_distribution<int> kind(0, 5);
	for (int i = 0; i < 5000; ++i)
	{
		auto pick = [&](int k) { return k == 0 ? far(rng) : k == 1 ? std::round(near(rng) * 2.f) / 2.f : near(rng); };
		const int k = kind(rng);
		const CVector2f start(pick(k), pick(k % 3));
		CVector2f end(pick(k % 2), pick(k));
		if (k == 4)
			end.x = start.x;
		if (k == 5)
			end.y = start.y;
		const CVector2f delta = end - start;
		ASSERT_EQ(enterInBox(start, delta), stepInBox(start, delta))
		    << start.x << "," << start.y << " + " << delta.x << "," << delta.y;
	}
	// The tie at the box's corner steps y first, as the walk does.
	EXPECT_EQ(enterInBox(CVector2f(-1.5f, -1.5f), CVector2f(3, 3)), (TCells{{0, 0}, {0, 1}, {1, 1}}));
	EXPECT_EQ(enterInBox(CVector2f(-1.5f, -1.5f), CVector2f(3, 3)),
	          stepInBox(CVector2f(-1.5f, -1.5f), CVector2f(3, 3)));
}

TEST(GridTraversal, EnterBoxFromFarOffOrNotFinite)
{
	// Across the box from cells the walk would take years to step through.
	const TCells across = enterInBox(CVector2f(-1e9f, 3.5f), CVector2f(2e9f, 0.f));
	ASSERT_EQ(across.size(), 10u);
	EXPECT_EQ(across.front(), std::make_pair(0, 3));
	EXPECT_EQ(enterInBox(CVector2f(-1e30f, -1e30f), CVector2f(2e30f, 2e30f)).size() < 20u, true);
	EXPECT_TRUE(enterInBox(CVector2f(-1e9f, 3.5f), CVector2f(-2e9f, 1.f)).empty());
	EXPECT_TRUE(enterInBox(CVector2f(50.f, 3.5f), CVector2f(-1e9f, 1e-3f)).size() == 10u);
	const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
	for (CVector2f start : {CVector2f(nan, 1.f), CVector2f(-inf, 1.f), CVector2f(1.f, inf)})
		EXPECT_TRUE(enterInBox(start, CVector2f(5.f, 1.f)).empty());
	for (CVector2f delta : {CVector2f(nan, 1.f), CVector2f(inf, 0.f), CVector2f(1.f, -inf)})
		EXPECT_TRUE(enterInBox(CVector2f(2.f, 2.f), delta).empty());
}

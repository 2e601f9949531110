/*
 * Checks how a polyline is cut into runs of rising or falling points and stored as subchains in
 * 16-bit fixed point. A chain keeps only indices: the points live in two lists owned by the
 * fixture, one quantised and one in full precision, with the same index in both. Building a chain
 * takes slots from a free list before it appends, so chains made within one test share and change
 * these lists. The last tests write records to a memory stream and read them back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pacs_test_logs.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/pacs/chain.h"
#include "vyx/pacs/pacs_error.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

struct ChainTest : VXTEST::PacsLogFixture
{
	std::vector<CSubChain> Subs;
	std::vector<CFullSubChain> Fulls;
	std::vector<uint32> FreeIds;

	// Every chain gets left 1 and right 2. Calls add to the fixture's lists, so subchain indices
	// carry on from earlier calls unless the lists are cleared.
	CChain make(const std::vector<CVector>& v, uint16 id = 0)
	{
		CChain c;
		c.make(v, 1, 2, Subs, id, Fulls, FreeIds);
		return c;
	}
	std::vector<CFixedVector2> points(uint16 sub) const { return Subs[sub].Vertices; }
};

// The bytes are copied into a second, reading stream and read into a default-built T, so a field
// that is not stored comes back with its default.
template <class T> T roundTrip(T& value)
{
	CMemStream out;
	out.serial(value);
	CMemStream in(true);
	in.fillFrom(out.buffer(), out.length());
	T back;
	in.serial(back);
	return back;
}

} // namespace

TEST(FixedVector2, PacksByTruncationAndKeepsSixteenBits)
{
	// One unit is 1/128 m: 1.009 * 128 = 129.15 gives 129, and the negative gives -129, where
	// rounding down would give -130.
	EXPECT_EQ(CFixedVector2(CVector(1.009f, -1.009f, 5.f)), CFixedVector2(129, -129));
	EXPECT_EQ(CFixedVector2(CVector(0.001f, 0.f, 0.f)), CFixedVector2(0, 0));
	// 256 m is one past the range and wraps, as the stored form does.
	EXPECT_EQ(CFixedVector2(CVector(256.f, 0.f, 0.f)).x, -32768);
	// Values no integer can hold give 0 and do not wrap.
	EXPECT_EQ(CFixedVector2(CVector(1e30f, NAN, 0.f)), CFixedVector2(0, 0));
	// The squared norm is in metres: 384 and 512 units are 3 and 4 m, and 9 + 16 = 25.
	EXPECT_FLOAT_EQ((CFixedVector2(384, 0) - CFixedVector2(0, 512)).sqrnorm(), 25.f);
}

TEST_F(ChainTest, RisingThenFallingGivesTwoSubchainsSharingTheTurn)
{
	CChain c = make({CVector(0, 0, 0), CVector(1, 1, 0), CVector(2, 0, 0), CVector(1, -2, 0), CVector(0, -1, 0)});
	ASSERT_EQ(c.SubChains.size(), 2u);
	const CSubChain &a = Subs[c.SubChains[0]], &b = Subs[c.SubChains[1]];
	EXPECT_TRUE(a.Forward);
	EXPECT_FALSE(b.Forward);
	EXPECT_EQ(a.Vertices, (std::vector<CFixedVector2>{{0, 0}, {128, 128}, {256, 0}}));
	// Stored increasing: the turn is the last point of both.
	EXPECT_EQ(b.Vertices, (std::vector<CFixedVector2>{{0, -128}, {128, -256}, {256, 0}}));
	EXPECT_EQ(b.IndexInParent, 1);
	EXPECT_EQ(a.Min, CFixedVector2(0, 0));
	// Bounds are taken for each axis on its own, so this corner is no vertex: x comes from (0,
	// -128) and y from (128, -256).
	EXPECT_EQ(b.Min, CFixedVector2(0, -256));
	EXPECT_EQ(b.Max, CFixedVector2(256, 0));
	EXPECT_EQ(Fulls[c.SubChains[1]].Vertices.front(), CVector(0, -1, 0));
	EXPECT_EQ(c.getStartVertex(Subs), CFixedVector2(0, 0));
	// The last subchain is a backward one, so the chain stops at its first stored point.
	EXPECT_EQ(c.getStopVertex(Subs), CFixedVector2(0, -128));
	EXPECT_FLOAT_EQ(c.Length, a.Length + b.Length);
	EXPECT_EQ(c.Left, 1);
	EXPECT_EQ(c.Right, 2);
}

// Points are ordered by x, then by y where x is equal; a run lasts while that order keeps its
// direction.
TEST_F(ChainTest, RunsFollowTheXYOrder)
{
	struct Case
	{
		std::vector<CVector> V;
		size_t Runs;
		bool FirstForward;
	} cases[] = {
	    {{CVector(0, 0, 0), CVector(1, 0, 0)}, 1, true},
	    {{CVector(1, 0, 0), CVector(0, 0, 0)}, 1, false},
	    // Equal x, y rising continues a forward run; y falling a backward one.
	    {{CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 1, 0), CVector(2, 1, 0)}, 1, true},
	    {{CVector(2, 1, 0), CVector(1, 1, 0), CVector(1, 0, 0), CVector(0, 0, 0)}, 1, false},
	    // A vertical turn ends the forward run.
	    {{CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, -1, 0)}, 2, true},
	};
	for (const Case& k : cases)
	{
		Subs.clear(), Fulls.clear();
		CChain c = make(k.V);
		ASSERT_EQ(c.SubChains.size(), k.Runs);
		EXPECT_EQ(Subs[c.SubChains[0]].Forward, k.FirstForward);
		// The count taken without building must agree with the subchains really made.
		EXPECT_EQ(CChain::countRuns(k.V), k.Runs);
	}
}

TEST_F(ChainTest, LengthIsMeasuredOnQuantisedPoints)
{
	// The points become 0, 129 and 320 units, and the y of 0.004 truncates to 0, so the length is
	// 129/128 + 191/128 = 2.5 exactly. Measured on the raw points it would be about 0.000005
	// longer, enough to fail the comparison.
	CChain c = make({CVector(0, 0, 0), CVector(1.009f, 0, 0), CVector(2.5f, 0.004f, 0)});
	const CSubChain& s = Subs[c.SubChains[0]];
	const float expected =
	    std::sqrt((s.Vertices[1] - s.Vertices[0]).sqrnorm()) + std::sqrt((s.Vertices[2] - s.Vertices[1]).sqrnorm());
	EXPECT_FLOAT_EQ(c.Length, expected);
	EXPECT_FLOAT_EQ(c.Length, 2.5f);
}

TEST_F(ChainTest, FreedSlotsAreTakenFromTheEndFirst)
{
	make({CVector(0, 0, 0), CVector(1, 0, 0)});
	make({CVector(0, 1, 0), CVector(1, 1, 0)});
	FreeIds = {0, 1};
	// x goes 0, 2, 1, 3, which makes three runs: the first takes slot 1 from the end of the free
	// list, the second slot 0, and the third is appended as 2.
	CChain c = make({CVector(0, 0, 0), CVector(2, 0, 0), CVector(1, 1, 0), CVector(3, 1, 0)}, 7);
	EXPECT_EQ(c.SubChains, (std::vector<uint16>{1, 0, 2}));
	EXPECT_TRUE(FreeIds.empty());
	EXPECT_EQ(Subs.size(), 3u);
	EXPECT_EQ(Subs[1].ParentId, 7);
	EXPECT_EQ(Fulls[1].Vertices.size(), 2u);
	EXPECT_FALSE(Subs[0].Forward);
}

TEST_F(ChainTest, TooManySubchainsIsAFatalErrorBeforeAnyChange)
{
	Subs.resize(65535);
	Fulls.resize(65535);
	// Built without the helper, which returns nothing on a throw, so that the chain can be looked
	// at afterwards. Its two runs would need slots 65535 and 65536, and the second does not fit
	// the uint16 indices.
	CChain c;
	EXPECT_THROW(c.make({CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0)}, 0, 1, Subs, 0, Fulls, FreeIds),
	             EPacsError);
	EXPECT_TRUE(hasAt(Errors, "in VXPACS::CChain::make(): reached the maximum number of ordered chains",
	                  "VXPACS::CChain::make"));
	EXPECT_EQ(Subs.size(), 65535u);
	EXPECT_TRUE(c.SubChains.empty());
}

TEST_F(ChainTest, UnifySnapsAndWarns)
{
	CChain c = make({CVector(0, 0, 0), CVector(1, 1, 0), CVector(0, 2, 0)});
	// Pulls the shared turn 2 units off in the second subchain; it is the last stored point there
	// because that run is backward.
	Subs[c.SubChains[1]].Vertices.back() = CFixedVector2(130, 128);
	c.unify(Subs);
	EXPECT_TRUE(hasAt(Warnings, "ochain 0 and 1 are not stuck together", "VXPACS::CChain::unify"));
	EXPECT_EQ(Subs[c.SubChains[1]].Vertices.back(), CFixedVector2(128, 128));
}

TEST_F(ChainTest, TraverseAndDistance)
{
	CChain c = make({CVector(0, 0, 0), CVector(1, 0, 0), CVector(2, 0, 0), CVector(3, 0, 0)});
	const CSubChain& s = Subs[c.SubChains[0]];
	std::vector<CFixedVector2> path;
	// -1 stands for an open end. The end that the walk starts from is left out, so four vertices
	// give three points either way.
	s.traverse(-1, -1, true, path);
	EXPECT_EQ(path, (std::vector<CFixedVector2>{{128, 0}, {256, 0}, {384, 0}}));
	path.clear();
	s.traverse(-1, -1, false, path);
	EXPECT_EQ(path, (std::vector<CFixedVector2>{{256, 0}, {128, 0}, {0, 0}}));
	path.clear();
	s.traverse(0, 1, true, path);
	EXPECT_EQ(path, (std::vector<CFixedVector2>{{128, 0}}));

	// Distance is measured in the plane: the z of 9 does not count.
	EXPECT_FLOAT_EQ(s.distance(CVector(1.5f, 2.f, 9.f)), 2.f);
	// On the supporting line beyond the end: the distance to the nearer end point.
	EXPECT_FLOAT_EQ(s.distance(CVector(5.f, 0.f, 0.f)), 2.f);
	EXPECT_FLOAT_EQ(s.distance(CVector(-1.f, 0.f, 0.f)), 1.f);
	EXPECT_FLOAT_EQ(CSubChain().distance(CVector::Zero), 1e10f);
}

TEST_F(ChainTest, RecordsRoundTrip)
{
	CChain c = make({CVector(0, 0, 0), CVector(1, 1, 0), CVector(0, 2, 0)});
	// StopTip is left alone so that its default, 0xFFFF, is checked through the stream as well.
	c.StartTip = 4, c.LeftLoop = 1, c.LeftLoopIndex = 2, c.RightLoop = 3, c.RightLoopIndex = 4;
	CChain c2 = roundTrip(c);
	EXPECT_EQ(c2.SubChains, c.SubChains);
	EXPECT_EQ(c2.Left, 1);
	EXPECT_EQ(c2.StartTip, 4);
	EXPECT_EQ(c2.StopTip, 0xFFFF);
	EXPECT_EQ(c2.Length, c.Length);
	EXPECT_EQ(c2.RightLoopIndex, 4);
	CSubChain s2 = roundTrip(Subs[1]);
	EXPECT_EQ(s2.Vertices, Subs[1].Vertices);
	EXPECT_EQ(s2.Forward, false);
	EXPECT_EQ(s2.IndexInParent, 1);
	EXPECT_EQ(s2.Max, Subs[1].Max);
	CFullSubChain f2 = roundTrip(Fulls[1]);
	EXPECT_EQ(f2.Vertices, Fulls[1].Vertices);
	EXPECT_EQ(f2.Forward, false);

	// 1 version + 4 count + 4 per vertex + 1 + 2 + 2 + 4 + 8 bounds.
	CMemStream out;
	out.serial(Subs[0]);
	EXPECT_EQ(out.length(), 1u + 4 + 8 + 1 + 2 + 2 + 4 + 8);
}

TEST_F(ChainTest, VersionZeroSubchainGetsItsBoundsRecomputed)
{
	CMemStream out;
	// Written field by field in the order the reader expects. A version 0 record ends at the
	// length, without the 8 bytes of bounds, so they must come from the points.
	uint8 version = 0;
	sint32 count = 2;
	sint16 pts[4] = {5, -3, 9, 7};
	bool fwd = true;
	uint16 parent = 2, index = 0;
	float len = 1.f;
	out.serial(version, count, pts[0], pts[1], pts[2], pts[3]);
	out.serial(fwd, parent, index, len);
	CMemStream in(true);
	in.fillFrom(out.buffer(), out.length());
	CSubChain s;
	in.serial(s);
	EXPECT_EQ(s.Min, CFixedVector2(5, -3));
	EXPECT_EQ(s.Max, CFixedVector2(9, 7));
	EXPECT_EQ(s.ParentId, 2);
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/tessellation.h"

using namespace VXMISC;
using namespace VX3D;
using VXTEST::makeSquarePatchInfo;
using VXTEST::patchLeaves;

namespace
{

using G = CLandscapeGlobals;

class Tessellation : public VXTEST::CLandscapeTest
{
protected:
	Tessellation() { Land.init(); }

	// A one-patch zone of side 10 with corner 0 at the origin.
	CPatch& addPatch(uint8 orderS = 2, uint8 orderT = 2, uint16 id = 1)
	{
		CZone zone;
		zone.build(id, {makeSquarePatchInfo(0, 0, 10, orderS, orderT)}, {});
		EXPECT_TRUE(Land.addZone(zone));
		return *Land.getZone(id)->getPatch(0);
	}

	// Refines at p until the tessellation stops changing (merges climb one level a refine).
	void refineUntilStill(const CVector& p, const CPatch& pa)
	{
		size_t before = 0;
		for (int i = 0; i < 40; ++i)
		{
			Land.refine(p);
			const size_t now = patchLeaves(pa).size();
			if (i > 0 && now == before)
				return;
			before = now;
		}
		ADD_FAILURE() << "the tessellation never settled";
	}

	// The logical bucket and table of the split or merge list that hold face; table -1 if none.
	static std::pair<int, int> findFiled(const CTessFacePriorityList& list, const CTessFace* face)
	{
		const std::vector<CTessFacePriorityList::CRollingTable>& tables = list.getRollingTables();
		for (size_t t = 0; t < tables.size(); ++t)
			for (uint32 b = 0; b < tables[t].NumEntries; ++b)
			{
				const CTessFaceRingNode& root = tables[t].Entries[(b + tables[t].EntryStart) & tables[t].EntryMask];
				for (const CTessFaceRingNode* n = root.getNext(); n != &root; n = n->getNext())
					if (n == face)
						return {int(t), int(b)};
			}
		return {-1, -1};
	}

	// What breaks the structure of the patches' tessellations: trees, links, shared vertices,
	// far vertices, the render counts and the pools (which serve these patches alone); empty
	// when nothing does.
	std::string checkPatches(const std::vector<const CPatch*>& patches)
	{
		std::ostringstream err;
		size_t faces = 0;
		std::set<const CTessVertex*> splitVertices;
		std::set<const CTessFarVertex*> farVertices;
		for (const CPatch* pa : patches)
		{
			std::vector<const CTessFace*> leaves = patchLeaves(*pa);
			std::vector<const CTessFace*> stack = {pa->Son0, pa->Son1};
			while (!stack.empty())
			{
				const CTessFace* f = stack.back();
				stack.pop_back();
				++faces;
				if (f->Patch != pa)
					err << "face of another patch; ";
				if (f->FVBase->Source != f->VBase || f->FVLeft->Source != f->VLeft || f->FVRight->Source != f->VRight)
					err << "far vertex off its source at level " << int(f->Level) << "; ";
				if (f->isLeaf())
				{
					if (f->SonRight)
						err << "half a son pair; ";
					continue;
				}
				for (const CTessFace* son : {f->SonLeft, f->SonRight})
				{
					if (!son || son->Father != f || son->Level != f->Level + 1 || son->FaceSize != f->FaceSize / 2)
						err << "bad son under level " << int(f->Level) << "; ";
					else
						stack.push_back(son);
				}
				splitVertices.insert(f->SonLeft->VBase);
				farVertices.insert(f->SonLeft->FVBase);
			}
			for (const CTessFace* f : leaves)
			{
				for (const CTessFace* n : {f->FBase, f->FLeft, f->FRight})
				{
					if (!n)
						continue;
					if (!n->isLeaf() || (n->FBase != f && n->FLeft != f && n->FRight != f))
						err << "one-way link at level " << int(f->Level) << "; ";
				}
				// A base pair shares its base edge, ends swapped.
				if (f->FBase && f->FBase->FBase == f && (f->VLeft != f->FBase->VRight || f->VRight != f->FBase->VLeft))
					err << "base pair on different vertices; ";
				const CVector p = pa->computeVertex(f->ParamBase.getS(), f->ParamBase.getT());
				if ((p - f->VBase->EndPos).norm() > 1e-3f)
					err << "vertex off the surface; ";
			}
			if (pa->NumRenderableFaces != sint32(leaves.size()))
				err << "renderable faces " << pa->NumRenderableFaces << " for " << leaves.size() << " leaves; ";
		}
		if (Land.getNumTessFaces() != sint32(faces))
			err << "pool holds " << Land.getNumTessFaces() << " faces for " << faces << "; ";
		if (Land.getNumTessVertices() != sint32(splitVertices.size()))
			err << "pool holds " << Land.getNumTessVertices() << " vertices for " << splitVertices.size() << "; ";
		if (Land.getNumTessFarVertices() != sint32(farVertices.size()))
			err << "pool holds " << Land.getNumTessFarVertices() << " far vertices for " << farVertices.size() << "; ";
		return err.str();
	}

	std::string checkPatch(const CPatch& pa) { return checkPatches({&pa}); }

	// Leaves that a refine at p should have split: their error at p is above the threshold.
	static std::string underRefined(const CPatch& pa, const CVector& p)
	{
		std::ostringstream err;
		for (const CTessFace* f : patchLeaves(pa))
		{
			if (int(f->Level) >= pa.TileLimitLevel + int(G::MaxTileSubdivision))
				continue;
			const float dSplit = (f->SplitCenter - p).norm();
			float dNear = std::numeric_limits<float>::max();
			for (const CTessVertex* v : {f->VBase, f->VLeft, f->VRight})
				dNear = std::min(dNear, (v->EndPos - p).norm());
			const float e = int(f->Level) < pa.TileLimitLevel
			                    ? f->computeErrorMetricAt(dSplit, dNear, G::Threshold * f->computeNearLimit())
			                    : f->FaceSize / (dSplit * dSplit) * G::OOThreshold;
			if (e > 1.001f)
				err << "level " << int(f->Level) << " error " << e << " at " << dNear << "; ";
		}
		return err.str();
	}

	CLandscape Land;
};

} // namespace

TEST_F(Tessellation, NearLimitDoublesPerLevelAboveTheTile)
{
	CPatch pa;
	pa.TileLimitLevel = 4;
	CTessFace f;
	f.Patch = &pa;
	const struct
	{
		uint8 Level;
		float Limit;
	} cases[] = {{4, 1.f}, {3, 2.f}, {5, 0.5f}, {0, 16.f}, {20, 1.f / 65536.f}};
	for (const auto& c : cases)
	{
		f.Level = c.Level;
		EXPECT_EQ(f.computeNearLimit(), c.Limit) << int(c.Level);
	}
}

TEST_F(Tessellation, TheGeomorphSlidesFromTheCutEdgeToTheSurface)
{
	G::RefineOrigin = CVector(0, 0, 0);
	G::TileFarDistanceSq = 70.f * 70.f;
	G::TileNearDistanceSq = 50.f * 50.f;
	G::OOTileDistanceDeltaSq = 1.f / (G::TileFarDistanceSq - G::TileNearDistanceSq);
	const struct
	{
		float Dist, FaceSize, OOThreshold, NearLimit;
		float Along;
	} cases[] = {
	    // Beyond the tile distance the error e = size / threshold / d^2 alone: 1.5 is halfway.
	    {100, 15, 1000, 1, 0.5f},
	    {100, 5, 1000, 1, 0.f},
	    {100, 25, 1000, 1, 1.f},
	    // Threshold 0: every vertex at its end.
	    {100, 1, std::numeric_limits<float>::max(), 1, 1.f},
	    // Within the tile-near distance the near limit rules.
	    {20, 1e-3f, 1000, 2, 1.f},
	    {20, 1e-3f, 1000, 1.25f, 0.25f},
	};
	for (const auto& c : cases)
	{
		CTessVertex v;
		v.StartPos = CVector(c.Dist, 0, 0);
		v.EndPos = CVector(c.Dist, 0, 4);
		v.LargestFaceSize = c.FaceSize;
		v.MaxNearLimit = c.NearLimit;
		G::OOThreshold = c.OOThreshold;
		v.computeGeomPos();
		EXPECT_FLOAT_EQ(v.Pos.z, 4 * c.Along) << c.Dist << " " << c.FaceSize << " " << c.NearLimit;
		EXPECT_EQ(v.Pos.x, c.Dist);
	}
}

// Four vertices geomorphed at once get, lane by lane, the bits of the one-vertex geomorph: at
// and between the error's bounds, blended near the tiles (the blend at and below 1), at the
// origin itself, with signed zeros, infinities and NaNs, and at random; each vertex in every lane.
TEST(TessVertexGeomorph, FourAtOnceAreBitForBitOneByOne)
{
	const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
	const CTessVertex::CGeomorphFrame frame{CVector(3, -2, 1), 250.f, 400.f, 1.f / 300.f};
	struct Case
	{
		CVector Start, End;
		float Size, NearLimit;
	};
	// At (3 + 10, -2, 1) the squared distance is 100: e = size * 2.5.
	const CVector at10(13, -2, 1), end(13, 4, 7);
	std::vector<Case> cases = {
	    {at10, end, 0.2f, 0.f},                   // e 0.5: at the start
	    {at10, end, 0.4f, 0.f},                   // e 1
	    {at10, CVector(inf, 4, 7), 0.4f, 0.f},    // e 1, where the slide would give a NaN
	    {at10, end, 0.6f, 0.f},                   // between
	    {at10, end, 0.8f, 0.f},                   // e 2
	    {at10, CVector(13, 1e-8f, 7), 0.8f, 0.f}, // e 2, where the slide would round
	    {at10, end, 4.f, 0.f},                    // beyond
	    {at10, end, 0.2f, 1.5f},                  // the near limit blended in, b at 1
	    {CVector(3, -2, 19), end, 0.2f, 3.f},     // squared distance 324: b inside (0, 1)
	    {CVector(3, -2, 21), end, 0.2f, 3.f},     // at the tile distance: no blend
	    {frame.RefineOrigin, end, 1.f, 1.f},      // at the origin: e infinite
	    {frame.RefineOrigin, end, 0.f, 1.f},      // 0 / 0
	    {CVector(-0.f, -0.f, -0.f), CVector(0.f, -0.f, 0.f), 0.05f, 0.f},
	    {at10, CVector(inf, -inf, 0), 0.6f, 0.f},
	    {at10, CVector(nan, 1, 2), 0.6f, 0.f},
	    {CVector(nan, 0, 0), end, 0.6f, 0.f},
	    {at10, end, nan, 0.f},
	    {at10, end, 0.2f, nan},
	    {at10, end, inf, 0.f},
	};
	std::mt19937 rng(5);
	std::uniform_real_distribution<float> coord(-30.f, 30.f), size(0.f, 3.f);
	for (int i = 0; i < 40; ++i)
		cases.push_back({CVector(coord(rng), coord(rng), coord(rng)), CVector(coord(rng), coord(rng), coord(rng)),
		                 size(rng), size(rng)});
	const auto bits = [](float f)
	{
		uint32 u;
		std::memcpy(&u, &f, 4);
		return u;
	};
	const auto make = [](const Case& c)
	{
		CTessVertex v;
		v.StartPos = c.Start;
		v.EndPos = c.End;
		v.LargestFaceSize = c.Size;
		v.MaxNearLimit = c.NearLimit;
		v.Pos = CVector(-7, -7, -7);
		return v;
	};
	for (size_t first = 0; first < cases.size(); ++first)
	{
		CTessVertex one[4], four[4];
		for (int k = 0; k < 4; ++k)
		{
			const Case& c = cases[(first + size_t(k)) % cases.size()];
			one[k] = four[k] = make(c);
			one[k].computeGeomPos(frame);
		}
		__m128 p[4];
		CTessVertex::computeGeomPos4(&four[0], &four[1], &four[2], &four[3], frame, p[0], p[1], p[2], p[3]);
		for (int k = 0; k < 4; ++k)
		{
			alignas(16) float lanes[4];
			_mm_store_ps(lanes, p[k]);
			const CVector& want = one[k].Pos;
			const std::string where = "case " + std::to_string((first + size_t(k)) % cases.size());
			EXPECT_EQ(bits(four[k].Pos.x), bits(want.x)) << where;
			EXPECT_EQ(bits(four[k].Pos.y), bits(want.y)) << where;
			EXPECT_EQ(bits(four[k].Pos.z), bits(want.z)) << where;
			EXPECT_EQ(bits(lanes[0]), bits(want.x)) << where;
			EXPECT_EQ(bits(lanes[1]), bits(want.y)) << where;
			EXPECT_EQ(bits(lanes[2]), bits(want.z)) << where;
			EXPECT_EQ(bits(lanes[3]), bits(four[k].StartPos.x)) << where;
			EXPECT_EQ(std::memcmp(&four[k].StartPos, &one[k].StartPos, 24), 0) << where;
			EXPECT_EQ(bits(four[k].LargestFaceSize), bits(one[k].LargestFaceSize)) << where;
		}
	}
}

TEST_F(Tessellation, ThePositionOnTheTessellationFollowsItsLeaves)
{
	CPatch& pa = addPatch();
	// A flat square: every tessellation lies on it, before and after refining.
	for (const CVector& viewer : {CVector(5000, 0, 0), CVector(5, 5, 0)})
	{
		Land.refine(viewer);
		for (const CVector2f& uv :
		     {CVector2f(0.25f, 0.75f), CVector2f(0.5f, 0.5f), CVector2f(0.9f, 0.1f), CVector2f(0, 1)})
		{
			const CVector p = pa.getTesselatedPos(uv);
			EXPECT_NEAR(p.x, 10 * uv.x, 1e-3f);
			EXPECT_NEAR(p.y, 10 * uv.y, 1e-3f);
		}
	}
	// With the vertex program the positions are not kept up to date: the leaves geomorph their
	// vertices first (here, near the viewer, to their ends).
	const CTessFace* split = pa.Son0;
	ASSERT_FALSE(split->isLeaf());
	CTessVertex* mid = split->SonLeft->VBase;
	const CVector2f at(split->SonLeft->ParamBase.getS(), split->SonLeft->ParamBase.getT());
	mid->Pos = CVector(0, 0, 50);
	EXPECT_EQ(pa.getTesselatedPos(at).z, 50.f);
	G::UseVertexProgram = true;
	EXPECT_EQ(pa.getTesselatedPos(at), mid->EndPos);
	G::UseVertexProgram = false;

	// Outside the patch uv is clamped to its border; a face does not write for a uv outside it.
	EXPECT_NEAR(pa.getTesselatedPos(CVector2f(1.5f, -0.2f)).x, 10.f, 1e-3f);
	CVector out(7, 7, 7);
	pa.Son0->getTesselatedPos(CVector2f(1.5f, 0.5f), true, out);
	pa.Son1->getTesselatedPos(CVector2f(-0.5f, 0.5f), true, out);
	EXPECT_EQ(out, CVector(7, 7, 7));
}

// The viewer comes near, then goes far away, for patches square and oblong.
class TessellationOrders : public Tessellation, public ::testing::WithParamInterface<std::pair<int, int>>
{
};

TEST_P(TessellationOrders, ANearViewerSplitsToTileLevelAndAFarOneMergesBackToTheRoots)
{
	CPatch& pa = addPatch(uint8(GetParam().first), uint8(GetParam().second));
	EXPECT_EQ(checkPatch(pa), "");
	EXPECT_EQ(pa.NumRenderableFaces, 2);
	// The process's count of live faces follows the landscape's.
	const sint32 liveAtStart = CTessFace::getLiveFaceCount(), facesAtStart = sint32(Land.getNumTessFaces());

	// Within the tile-near distance every face goes to tile level, no further at subdivision 0.
	Land.refine(CVector(5, 5, 1));
	EXPECT_EQ(CTessFace::getLiveFaceCount() - liveAtStart, sint32(Land.getNumTessFaces()) - facesAtStart);
	std::vector<const CTessFace*> leaves = patchLeaves(pa);
	EXPECT_EQ(leaves.size(), size_t(2 * pa.OrderS * pa.OrderT));
	for (const CTessFace* f : leaves)
	{
		EXPECT_EQ(int(f->Level), pa.TileLimitLevel);
		// At the deepest level a leaf is in no list.
		EXPECT_TRUE(f->isAlone());
	}
	EXPECT_EQ(checkPatch(pa), "");
	// Two halves of each tile: every tile id twice.
	std::vector<int> perTile(size_t(pa.OrderS * pa.OrderT));
	for (const CTessFace* f : leaves)
		++perTile[f->TileId];
	EXPECT_EQ(std::count(perTile.begin(), perTile.end(), 2), pa.OrderS * pa.OrderT);

	// Merge tests wait at least the hysteresis: a second refine in place re-files every split
	// face with both sons leaves two metres away or more.
	Land.refine(CVector(5, 5, 1));
	for (const CTessFace* f : leaves)
	{
		const CTessFace* father = f->Father;
		if (!father->SonLeft->isLeaf() || !father->SonRight->isLeaf())
			continue;
		const std::pair<int, int> filed = findFiled(Land.getMergeTestList(), father);
		EXPECT_EQ(filed.first, 0);
		EXPECT_GE(filed.second, 32);
	}

	// A subdivision below tile level goes one level further per step, and back.
	Land.setTileMaxSubdivision(2);
	Land.refine(CVector(5, 5, 1));
	EXPECT_EQ(VXTEST::deepestLeafLevel(pa), pa.TileLimitLevel + 2);
	EXPECT_EQ(checkPatch(pa), "");
	Land.setTileMaxSubdivision(0);
	EXPECT_EQ(patchLeaves(pa).size(), size_t(2 * pa.OrderS * pa.OrderT));
	EXPECT_EQ(checkPatch(pa), "");

	// Far away, everything merges back to the two roots and gives its records back.
	refineUntilStill(CVector(1e5f, 0, 0), pa);
	EXPECT_EQ(patchLeaves(pa).size(), 2u);
	EXPECT_EQ(checkPatch(pa), "");
	EXPECT_EQ(Land.getNumTessVertices(), 0);
	EXPECT_EQ(Land.getNumTessFarVertices(), 0);

	// Releasing a split patch empties every pool.
	Land.refine(CVector(5, 5, 1));
	Land.removeZone(1);
	EXPECT_EQ(Land.getNumTessFaces(), 0);
	EXPECT_EQ(CTessFace::getLiveFaceCount(), liveAtStart - facesAtStart);
	EXPECT_EQ(Land.getNumTessVertices(), 0);
	EXPECT_EQ(Land.getNumTessFarVertices(), 0);
	EXPECT_EQ(Land.getNumTessNearVertices(), 0);
	EXPECT_EQ(Land.getNumTileMaterials(), 0);
	EXPECT_EQ(Land.getNumTileFaces(), 0);
	EXPECT_TRUE(Land.getNewLeaves().isAlone());
}

INSTANTIATE_TEST_SUITE_P(Orders, TessellationOrders,
                         ::testing::Values(std::make_pair(2, 2), std::make_pair(4, 2), std::make_pair(2, 16),
                                           std::make_pair(16, 8)));

TEST_F(Tessellation, AFaceInTheTileTransitionIsRetestedBeforeItCanReachALimit)
{
	Land.setThreshold(1);
	Land.setTileNear(10);
	// The nearest corner lies between the tile-near (10) and tile-far (30) distances.
	const struct
	{
		float ViewerY;
		float Bound;
	} cases[] = {{-20, 8.f}, {-25, 5.f}, {-29.5f, 0.5f}};
	for (const auto& c : cases)
	{
		CPatch& pa = addPatch();
		Land.setThreshold(2);
		Land.setThreshold(1);
		Land.refine(CVector(0, c.ViewerY, 0));
		ASSERT_TRUE(pa.Son0->isLeaf()) << c.ViewerY;
		for (const CTessFace* root : {pa.Son0, pa.Son1})
		{
			const std::pair<int, int> filed = findFiled(Land.getSplitTestList(), root);
			EXPECT_EQ(filed.first, 0) << c.ViewerY;
			EXPECT_GT(filed.second, 0) << c.ViewerY;
			EXPECT_LE(float(filed.second) * 0.0625f, c.Bound) << c.ViewerY;
		}
		Land.removeZone(1);
	}
}

TEST_F(Tessellation, ASplitFaceInTheTileTransitionIsRetestedForItsMergeBeforeItCanLeaveIt)
{
	Land.setThreshold(1);
	Land.setTileNear(10);
	// Wherever the viewer settles, every split face with both sons leaves whose nearest corner
	// lies between the tile-near (10) and tile-far (30) distances is filed for its merge test
	// after the hysteresis (2 m) and no further than the nearer edge of the transition beyond it.
	for (const float viewerY : {-11.f, -13.f, -17.f})
	{
		CPatch& pa = addPatch(4, 4);
		Land.setThreshold(2);
		Land.setThreshold(1);
		const CVector viewer(0, viewerY, 0);
		refineUntilStill(viewer, pa);
		int checked = 0;
		for (const CTessFace* leaf : patchLeaves(pa))
		{
			const CTessFace* f = leaf->Father;
			if (!f || !f->SonLeft->isLeaf() || !f->SonRight->isLeaf() || f->SonLeft != leaf)
				continue;
			float dNear = std::numeric_limits<float>::max();
			for (const CTessVertex* v : {f->VBase, f->VLeft, f->VRight})
				dNear = std::min(dNear, (v->EndPos - viewer).norm());
			if (!(dNear > 10.f && dNear < 30.f))
				continue;
			const std::pair<int, int> filed = findFiled(Land.getMergeTestList(), f);
			EXPECT_EQ(filed.first, 0) << viewerY;
			EXPECT_GE(filed.second, 32) << viewerY;
			EXPECT_LE(float(filed.second) * 0.0625f, std::min(30.f - dNear, dNear - 10.f) + 2.0625f) << viewerY;
			++checked;
		}
		EXPECT_GT(checked, 0) << viewerY;
		Land.removeZone(1);
	}
}

TEST_F(Tessellation, AFarFaceUsesADirectionalTableUnlessItsDistanceThereIsTiny)
{
	Land.setThreshold(1);
	Land.setTileNear(10);
	// Corner 0 at the origin is the nearest vertex, 0.05 or 1.03 beyond the tile-far distance
	// along +x.
	const struct
	{
		float ViewerX;
		bool Directional;
		int Bucket;
	} cases[] = {{-30.05f, false, 0}, {-31.03f, true, 16}};
	for (const auto& c : cases)
	{
		CPatch& pa = addPatch();
		Land.setThreshold(2);
		Land.setThreshold(1);
		Land.refine(CVector(c.ViewerX, 0, 0));
		ASSERT_TRUE(pa.Son0->isLeaf());
		const std::pair<int, int> filed = findFiled(Land.getSplitTestList(), pa.Son0);
		if (c.Directional)
		{
			ASSERT_GT(filed.first, 0);
			EXPECT_NEAR(Land.getSplitTestList().getRollingTables()[size_t(filed.first)].Direction.x, 1.f, 1e-5f);
		}
		else
			EXPECT_EQ(filed.first, 0);
		EXPECT_EQ(filed.second, c.Bucket) << c.ViewerX;
		Land.removeZone(1);
	}
}

TEST_F(Tessellation, ASplitAgainstACoarserNeighbourSplitsItFirst)
{
	CPatch& pa = addPatch();
	Land.refreshGlobalsAndLock(CVector());
	// The roots split as a pair around the one vertex in the middle of their diagonal.
	pa.Son0->split();
	ASSERT_FALSE(pa.Son1->isLeaf());
	EXPECT_EQ(pa.Son0->SonLeft->VBase, pa.Son1->SonLeft->VBase);
	EXPECT_EQ(Land.getNumTessVertices(), 1);
	EXPECT_EQ(Land.getNumTessFarVertices(), 1);
	EXPECT_EQ(checkPatch(pa), "");

	// One son splits on the patch border; its own right son then finds a coarser face across
	// its base edge.
	CTessFace* left = pa.Son0->SonLeft;
	left->split();
	CTessFace* target = left->SonRight;
	CTessFace* coarser = target->FBase;
	ASSERT_NE(coarser, nullptr);
	EXPECT_EQ(coarser->Level, target->Level - 1);
	EXPECT_TRUE(coarser->isLeaf());
	target->split();
	EXPECT_FALSE(coarser->isLeaf());
	const CTessVertex* v = target->SonLeft->VBase;
	int around = 0;
	for (const CTessFace* f : patchLeaves(pa))
		if (f->VBase == v || f->VLeft == v || f->VRight == v)
		{
			++around;
			EXPECT_EQ(f->VBase, v);
			EXPECT_EQ(f->Level, target->Level + 1);
		}
	EXPECT_EQ(around, 4);
	EXPECT_EQ(checkPatch(pa), "");

	// Merging gives every shared vertex back once.
	VXTEST::CAssertCounter asserts;
	pa.Son0->forceMerge();
	pa.Son1->forceMerge();
	EXPECT_EQ(asserts.count(), 0u);
	EXPECT_TRUE(pa.Son0->isLeaf() && pa.Son1->isLeaf());
	EXPECT_EQ(Land.getNumTessVertices(), 0);
	EXPECT_EQ(Land.getNumTessFarVertices(), 0);
	EXPECT_EQ(checkPatch(pa), "");
	Land.unlockRenderBuffers(true);
}

TEST_F(Tessellation, ATestOfAFaceInTheWrongStateAssertsAndTakesItOut)
{
	CPatch& pa = addPatch();
	Land.refreshGlobalsAndLock(CVector());
	pa.Son0->split();
	CTessFace* parent = pa.Son0;
	CTessFace* leaf = pa.Son0->SonLeft;
	const struct
	{
		const char* Name;
		CTessFace* Face;
		void (CTessFace::*Test)();
	} cases[] = {
	    {"split test of a face with sons", parent, &CTessFace::updateRefineSplit},
	    {"merge test of a leaf", leaf, &CTessFace::updateRefineMerge},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		CTessFaceRingNode ring;
		c.Face->linkAfter(ring);
		VXTEST::CAssertCounter asserts;
		(c.Face->*c.Test)();
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_TRUE(ring.isAlone());
	}
	{
		// A leaf cannot merge, and asking is a fault of the caller.
		VXTEST::CAssertCounter asserts;
		EXPECT_FALSE(leaf->canMerge(false));
		EXPECT_EQ(asserts.count(), 1u);
	}
	EXPECT_EQ(checkPatch(pa), "");
	pa.Son0->forceMerge();
	pa.Son1->forceMerge();
	Land.unlockRenderBuffers(true);
}

TEST_F(Tessellation, AMergeBlockerNeverMerges)
{
	CPatch& pa = addPatch();
	Land.refreshGlobalsAndLock(CVector());
	pa.Son0->split();
	CTessFace* left = pa.Son0->SonLeft;
	left->split();
	// On the patch border, as a binding to smaller patches leaves it.
	ASSERT_EQ(left->FBase, nullptr);
	left->FBase = &CTessFace::MergeBlockerFace;
	EXPECT_FALSE(left->canMerge(false));
	left->forceMerge();
	EXPECT_FALSE(left->isLeaf());
	left->FBase = nullptr;
	left->forceMerge();
	EXPECT_TRUE(left->isLeaf());
	pa.Son0->forceMerge();
	EXPECT_EQ(checkPatch(pa), "");
	Land.unlockRenderBuffers(true);
}

TEST_F(Tessellation, AMovingViewerNeverLeavesAFaceUnsplitWhereItsErrorPassesTheThreshold)
{
	Land.setThreshold(0.01f);
	Land.setTileNear(10);
	Land.setTileMaxSubdivision(1);
	// Patches of several shapes and sizes, apart from one another.
	const struct
	{
		float X, Y, Size;
		uint8 S, T;
	} shapes[] = {{0, 0, 10, 2, 16}, {20, 0, 40, 16, 16}, {70, 10, 20, 8, 2}, {100, -10, 10, 4, 4}};
	std::vector<CPatchInfo> infos;
	for (const auto& sh : shapes)
	{
		infos.push_back(makeSquarePatchInfo(sh.X, sh.Y, sh.Size, sh.S, sh.T));
		for (int c = 0; c < 4; ++c)
			infos.back().BaseVertices[c] = uint16(4 * (infos.size() - 1) + size_t(c));
	}
	CZone zone;
	zone.build(1, infos, {});
	ASSERT_TRUE(Land.addZone(zone));
	std::vector<const CPatch*> patches;
	for (sint i = 0; i < Land.getZone(1)->getNumPatchs(); ++i)
		patches.push_back(Land.getZone(1)->getPatch(i));

	// Along the row and back on a diagonal, low over the ground, with one jump.
	std::vector<CVector> path;
	for (float x = -30; x < 130; x += 1.7f)
		path.emplace_back(x, 15 + 0.2f * x, 2);
	path.emplace_back(40, 80, 30);
	for (float t = 0; t < 1; t += 0.015f)
		path.emplace_back(120 - 150 * t, -20 + 60 * t, 1 + 10 * t);
	VXTEST::CAssertCounter asserts;
	for (const CVector& p : path)
	{
		Land.refine(p);
		for (const CPatch* pa : patches)
			ASSERT_EQ(underRefined(*pa, p), "") << "viewer " << p.x << " " << p.y << " patch " << pa->PatchId;
		ASSERT_EQ(checkPatches(patches), "") << "viewer " << p.x << " " << p.y;
	}
	EXPECT_EQ(asserts.count(), 0u);
	Land.removeZone(1);
	EXPECT_EQ(Land.getNumTessFaces(), 0);
	EXPECT_EQ(Land.getNumTessVertices(), 0);
}

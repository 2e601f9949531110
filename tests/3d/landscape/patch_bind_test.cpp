#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/tessellation.h"

using namespace VXMISC;
using namespace VX3D;
using VXTEST::patchLeaves;

namespace
{

class PatchBind : public VXTEST::CLandscapeTest
{
protected:
	PatchBind() { Land.init(); }

	std::vector<const CPatch*> allPatches() const
	{
		std::vector<const CPatch*> out;
		std::vector<uint16> ids;
		Land.listZoneIds(ids);
		for (uint16 id : ids)
			for (sint i = 0; i < Land.getZone(id)->getNumPatchs(); ++i)
				out.push_back(Land.getZone(id)->getPatch(i));
		return out;
	}

	// The two vertices of the edge of leaf f that its link n crosses.
	static std::pair<const CTessVertex*, const CTessVertex*> edgeTo(const CTessFace* f, const CTessFace* n)
	{
		if (f->FBase == n)
			return {f->VLeft, f->VRight};
		if (f->FLeft == n)
			return {f->VBase, f->VLeft};
		return {f->VBase, f->VRight};
	}

	// What breaks the tessellation of every loaded patch: links that are not both ways or that
	// join edges on different vertices (a crack), bound patch edges without a link, pools that
	// hold more or less than the trees use; empty when nothing does.
	std::string checkAll() const
	{
		std::ostringstream err;
		std::set<const CTessFace*> faces;
		std::set<const CTessVertex*> splitVertices, baseVertices;
		std::set<const CTessFarVertex*> farVertices;
		for (const CPatch* pa : allPatches())
		{
			for (const CTessVertex* v : pa->BaseVertices)
				baseVertices.insert(v);
			std::vector<const CTessFace*> stack = {pa->Son0, pa->Son1};
			while (!stack.empty())
			{
				const CTessFace* f = stack.back();
				stack.pop_back();
				faces.insert(f);
				if (f->Patch != pa)
					err << "face of another patch; ";
				if (!f->isLeaf())
				{
					splitVertices.insert(f->SonLeft->VBase);
					farVertices.insert(f->SonLeft->FVBase);
					stack.push_back(f->SonLeft);
					stack.push_back(f->SonRight);
				}
			}
			for (const CTessFace* f : patchLeaves(*pa))
			{
				if (f->FVBase->Source != f->VBase || f->FVLeft->Source != f->VLeft || f->FVRight->Source != f->VRight)
					err << "far vertex off its source; ";
				for (const CTessFace* n : {f->FBase, f->FLeft, f->FRight})
				{
					if (!n)
						continue;
					if (!n->Patch || !n->isLeaf() || (n->FBase != f && n->FLeft != f && n->FRight != f))
					{
						err << "one-way link at level " << int(f->Level) << "; ";
						continue;
					}
					const auto a = edgeTo(f, n), b = edgeTo(n, f);
					if (!((a.first == b.first && a.second == b.second) || (a.first == b.second && a.second == b.first)))
						err << "crack between patches " << f->Patch->PatchId << " and " << n->Patch->PatchId << "; ";
				}
				// An edge of the leaf on a bound patch edge has its neighbour.
				const CParamCoord* p[3] = {&f->ParamBase, &f->ParamLeft, &f->ParamRight};
				const CTessFace* const links[3] = {f->FBase, f->FLeft, f->FRight};
				const int ends[3][2] = {{1, 2}, {0, 1}, {0, 2}};
				for (int k = 0; k < 3; ++k)
				{
					const CParamCoord& a = *p[ends[k][0]];
					const CParamCoord& b = *p[ends[k][1]];
					int edge = -1;
					if (a.S == 0 && b.S == 0)
						edge = 0;
					else if (a.T == 0x8000 && b.T == 0x8000)
						edge = 1;
					else if (a.S == 0x8000 && b.S == 0x8000)
						edge = 2;
					else if (a.T == 0 && b.T == 0)
						edge = 3;
					if (edge >= 0 && pa->getBindZoneNeighbor(uint(edge)) && !links[k])
						err << "unlinked leaf on bound edge " << edge << " of patch " << pa->PatchId << "; ";
				}
			}
		}
		for (const CTessVertex* v : baseVertices)
			splitVertices.erase(v);
		if (Land.getNumTessFaces() != sint32(faces.size()))
			err << "pool holds " << Land.getNumTessFaces() << " faces for " << faces.size() << "; ";
		if (Land.getNumTessVertices() != sint32(splitVertices.size()))
			err << "pool holds " << Land.getNumTessVertices() << " vertices for " << splitVertices.size() << "; ";
		if (Land.getNumTessFarVertices() != sint32(farVertices.size()))
			err << "pool holds " << Land.getNumTessFarVertices() << " far vertices for " << farVertices.size() << "; ";
		return err.str();
	}

	// Faces of patch whose base (or, rectangular, left) link is the merge blocker.
	static int blockedFaces(const CPatch& pa)
	{
		int n = 0;
		std::vector<const CTessFace*> stack = {pa.Son0, pa.Son1};
		while (!stack.empty())
		{
			const CTessFace* f = stack.back();
			stack.pop_back();
			if (f->FBase == &CTessFace::MergeBlockerFace || f->FLeft == &CTessFace::MergeBlockerFace)
				++n;
			if (!f->isLeaf())
			{
				stack.push_back(f->SonLeft);
				stack.push_back(f->SonRight);
			}
		}
		return n;
	}

	static bool usesVertex(const CPatch& pa, const CTessVertex* v)
	{
		for (const CTessFace* f : patchLeaves(pa))
			if (f->VBase == v || f->VLeft == v || f->VRight == v)
				return true;
		return false;
	}

	void expectPoolsEmpty()
	{
		EXPECT_EQ(Land.getNumTessFaces(), 0);
		EXPECT_EQ(Land.getNumTessVertices(), 0);
		EXPECT_EQ(Land.getNumTessFarVertices(), 0);
		EXPECT_EQ(Land.getNumTessNearVertices(), 0);
		EXPECT_EQ(Land.getNumTileMaterials(), 0);
	}

	CLandscape Land;
};

} // namespace

TEST_F(PatchBind, RootFacesAndVerticesOfEachEdgeFollowTheShapeOfThePatch)
{
	for (const std::pair<uint8, uint8>& orders :
	     {std::make_pair(uint8(2), uint8(4)), std::make_pair(uint8(4), uint8(2)), std::make_pair(uint8(4), uint8(4))})
	{
		CZone zone;
		zone.build(1, {VXTEST::makeSquarePatchInfo(0, 0, 10, orders.first, orders.second)}, {});
		ASSERT_TRUE(Land.addZone(zone));
		CPatch& pa = *Land.getZone(1)->getPatch(0);
		const bool tall = pa.OrderS < pa.OrderT;
		EXPECT_EQ(pa.getRootFaceForEdge(3), tall ? pa.Son0 : pa.Son1);
		CTessFace marker;
		for (sint e = 0; e < 4; ++e)
		{
			SCOPED_TRACE(testing::Message() << int(pa.OrderS) << "x" << int(pa.OrderT) << " edge " << e);
			// The root vertex sits at the edge's first point, corner e.
			EXPECT_EQ(pa.getRootVertexForEdge(e), pa.BaseVertices[e]);
			CTessFace* root = pa.getRootFaceForEdge(e);
			// The root face has the edge's two corners, and its link on it is the one written.
			const std::set<const CTessVertex*> corners = {pa.BaseVertices[e], pa.BaseVertices[(e + 1) & 3]};
			pa.changeEdgeNeighbor(e, &marker);
			const std::pair<const CTessVertex*, const CTessVertex*> edge =
			    root->FLeft == &marker ? std::make_pair(root->VBase, root->VLeft)
			                           : std::make_pair(root->VBase, root->VRight);
			EXPECT_TRUE(root->FLeft == &marker || root->FRight == &marker);
			EXPECT_EQ((std::set<const CTessVertex*>{edge.first, edge.second}), corners);
			pa.changeEdgeNeighbor(e, nullptr);
		}
		VXTEST::CAssertCounter asserts;
		EXPECT_EQ(pa.getRootVertexForEdge(4), nullptr);
		pa.changeEdgeNeighbor(4, &marker);
		EXPECT_EQ(asserts.count(), 2u);
		EXPECT_NE(pa.Son0->FLeft, &marker);
		EXPECT_NE(pa.Son1->FRight, &marker);
		Land.removeZone(1);
	}
}

TEST_F(PatchBind, TheCoarsestFaceWithAnEdgeTakesTheLinkInEitherDirection)
{
	CZone zone;
	zone.build(1, {VXTEST::makeSquarePatchInfo(0, 0, 10)}, {});
	ASSERT_TRUE(Land.addZone(zone));
	CPatch& pa = *Land.getZone(1)->getPatch(0);
	Land.refreshGlobalsAndLock(CVector());
	pa.Son0->split();
	pa.Son0->SonRight->split();
	CTessFace other;
	// Edge 0 of the patch is the right edge of Son0 (split) before it is the base edge of its
	// right son.
	for (const std::pair<CVector2f, CVector2f>& seg :
	     {std::make_pair(CVector2f(0, 0), CVector2f(0, 1)), std::make_pair(CVector2f(0, 1), CVector2f(0, 0))})
	{
		CTessFace* found = pa.linkTessFaceWithEdge(seg.first, seg.second, &other);
		EXPECT_EQ(found, pa.Son0);
		EXPECT_EQ(found->FRight, &other);
		found->FRight = nullptr;
	}
	// Half of it belongs to one of the grandsons; no face has a diagonal through a corner.
	CTessFace* half = pa.linkTessFaceWithEdge(CVector2f(0, 0.5f), CVector2f(0, 0), &other);
	ASSERT_NE(half, nullptr);
	EXPECT_EQ(half->Father, pa.Son0->SonRight);
	(half->FLeft == &other ? half->FLeft : half->FRight) = nullptr;
	EXPECT_EQ(pa.linkTessFaceWithEdge(CVector2f(0, 0), CVector2f(0.3f, 0), &other), nullptr);
	Land.unlockRenderBuffers(true);
	EXPECT_EQ(checkAll(), "");
}

TEST_F(PatchBind, TwoEqualPatchesSplitTogetherAlongTheirEdgeAndUnbindClean)
{
	CZone left, right;
	VXTEST::buildRowZone(left, 1, 0, -1, 2);
	VXTEST::buildRowZone(right, 2, 1, 1, -1);
	ASSERT_TRUE(Land.addZone(left));
	ASSERT_TRUE(Land.addZone(right));
	CPatch& l = *Land.getZone(1)->getPatch(0);
	CPatch* r = Land.getZone(2)->getPatch(0);
	EXPECT_EQ(l.getRootFaceForEdge(2)->FRight, r->getRootFaceForEdge(0));
	EXPECT_EQ(r->getRootFaceForEdge(0)->FRight, l.getRootFaceForEdge(2));

	VXTEST::CAssertCounter asserts;
	Land.setTileMaxSubdivision(2);
	Land.refine(CVector(7, 5, 1));
	EXPECT_EQ(checkAll(), "");
	EXPECT_EQ(VXTEST::deepestLeafLevel(l), l.TileLimitLevel + 2);
	// A neighbour that comes when the patch is split binds into its leaves.
	ASSERT_TRUE(Land.removeZone(2));
	Land.refine(CVector(7, 5, 1));
	ASSERT_TRUE(Land.addZone(right));
	r = Land.getZone(2)->getPatch(0);
	EXPECT_EQ(checkAll(), "");
	EXPECT_GT(patchLeaves(*r).size(), 2u);
	// A lower subdivision merges what lies deeper, bound and crack-free.
	Land.setTileMaxSubdivision(0);
	EXPECT_EQ(VXTEST::deepestLeafLevel(l), l.TileLimitLevel);
	EXPECT_EQ(VXTEST::deepestLeafLevel(*r), r->TileLimitLevel);
	EXPECT_EQ(checkAll(), "");
	Land.setTileMaxSubdivision(2);
	Land.refine(CVector(9, 5, 1));
	ASSERT_EQ(checkAll(), "");

	// Unbinding one side leaves it two leaves, cut from the other patch.
	Land.refreshGlobalsAndLock(CVector(9, 5, 1));
	std::vector<const CTessFace*> rLeaves = patchLeaves(*r);
	r->unbind();
	EXPECT_EQ(patchLeaves(*r).size(), 2u);
	for (uint e = 0; e < 4; ++e)
		EXPECT_EQ(r->getBindZoneNeighbor(e), nullptr);
	for (const CTessFace* f : patchLeaves(l))
	{
		for (const CTessFace* n : {f->FBase, f->FLeft, f->FRight})
			EXPECT_TRUE(!n || n->Patch == &l);
		// Only the two shared corners of the edge stay common.
		for (const CTessVertex* v : {f->VBase, f->VLeft, f->VRight})
			if (usesVertex(*r, v))
			{
				EXPECT_TRUE(v == l.BaseVertices[2] || v == l.BaseVertices[3]);
			}
	}
	Land.unlockRenderBuffers(true);
	EXPECT_EQ(asserts.count(), 0u);

	// Removing the zone rebinds the kept one; every record comes back.
	ASSERT_TRUE(Land.removeZone(2));
	EXPECT_EQ(l.getBindZoneNeighbor(2), nullptr);
	EXPECT_EQ(checkAll(), "");
	Land.clear();
	expectPoolsEmpty();
	EXPECT_EQ(asserts.count(), 0u);
}

// A big patch bound to two or four smaller patches of another zone, whichever zone comes first;
// square, or tall with its long edge bound (its roots split as a rectangle).
class PatchMultipleBind : public PatchBind, public ::testing::WithParamInterface<std::tuple<int, bool, bool>>
{
};

TEST_P(PatchMultipleBind, TheBigPatchSplitsOnceOnTheSmallPatchesMiddleVertexAndNeverMergesThere)
{
	const int nSmall = std::get<0>(GetParam());
	const bool bigFirst = std::get<1>(GetParam());
	const uint8 bigT = std::get<2>(GetParam()) ? 4 : 2;
	CZone big, small;
	if (nSmall == 2)
		VXTEST::buildBigAndSplitZones(big, small, 2, bigT);
	else
		VXTEST::buildBigAndFourZones(big, small, 2, bigT);
	// Bend the big patch's edge 2 up, so that its surface point differs from the small patches'.
	{
		std::vector<CPatchInfo> infos;
		std::vector<CBorderVertex> borders;
		big.extractPatchInfos(infos, borders);
		infos[0].Patch.Tangents[4].z = 4;
		infos[0].Patch.Tangents[5].z = 4;
		big.build(1, infos, borders);
	}
	VXTEST::CAssertCounter asserts;
	ASSERT_TRUE(Land.addZone(bigFirst ? big : small));
	ASSERT_TRUE(Land.addZone(bigFirst ? small : big));
	CPatch& b = *Land.getZone(1)->getPatch(0);
	const CZone& s = *Land.getZone(2);
	EXPECT_EQ(checkAll(), "");
	// One face on the edge split to meet the small patches (three with four of them).
	EXPECT_EQ(blockedFaces(b), nSmall == 2 ? 1 : 3);
	// The middle of the big edge is the small patches' corner, on the big surface.
	const CTessVertex* middle = s.getPatch(nSmall / 2)->BaseVertices[0];
	EXPECT_TRUE(usesVertex(b, middle));
	const CVector onBig = b.computeVertex(1, 0.5f);
	EXPECT_NEAR((middle->EndPos - onBig).norm(), 0, 1e-4f);
	EXPECT_GT(onBig.z, 1.f);
	EXPECT_EQ(middle->Pos, middle->EndPos);
	for (sint i = 0; i < s.getNumPatchs(); ++i)
	{
		const CTessFace* root = s.getPatch(i)->getRootFaceForEdge(0);
		const CTessFace* link = root->FLeft && root->FLeft->Patch == &b ? root->FLeft : root->FRight;
		ASSERT_NE(link, nullptr);
		EXPECT_EQ(link->Patch, &b);
	}
	// Even a forced merge keeps those faces split.
	Land.refreshGlobalsAndLock(CVector());
	b.Son0->forceMerge();
	b.Son1->forceMerge();
	Land.unlockRenderBuffers(true);
	EXPECT_EQ(blockedFaces(b), nSmall == 2 ? 1 : 3);
	EXPECT_EQ(checkAll(), "");

	// Refining near the small patches and away again keeps everything joined.
	Land.setTileMaxSubdivision(1);
	for (const CVector& viewer : {CVector(22, 12, 1), CVector(18, 3, 1), CVector(500, 500, 0), CVector(39, 21, 2)})
	{
		Land.refine(viewer);
		ASSERT_EQ(checkAll(), "") << viewer.x << " " << viewer.y;
	}

	// Either zone may go first; the other is rebound and keeps its records right.
	ASSERT_TRUE(Land.removeZone(bigFirst ? 2 : 1));
	EXPECT_EQ(checkAll(), "");
	if (!bigFirst)
	{
		for (sint i = 0; i < s.getNumPatchs(); ++i)
			for (const CTessFace* f : patchLeaves(*s.getPatch(i)))
				for (const CTessFace* n : {f->FBase, f->FLeft, f->FRight})
					EXPECT_TRUE(!n || n->Patch->Zone == &s);
	}
	Land.clear();
	expectPoolsEmpty();
	EXPECT_EQ(asserts.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Neighbours, PatchMultipleBind,
                         ::testing::Combine(::testing::Values(2, 4), ::testing::Bool(), ::testing::Bool()));

TEST_F(PatchBind, ContinuousVerticesAreTheMeanOfBothSidesAndCornersTheSharedVertices)
{
	CZone left, right;
	VXTEST::buildRowZone(left, 1, 0, -1, 2);
	VXTEST::buildRowZone(right, 2, 1, 1, -1);
	// The right patch's edge 0 bulges up; the left patch stays flat.
	{
		std::vector<CPatchInfo> infos;
		std::vector<CBorderVertex> borders;
		right.extractPatchInfos(infos, borders);
		infos[0].Patch.Tangents[0].z = 4;
		infos[0].Patch.Tangents[1].z = 4;
		right.build(2, infos, borders, 0);
	}
	ASSERT_TRUE(Land.addZone(right));
	const CPatch& r = *Land.getZone(2)->getPatch(0);
	// Without a neighbour: the patch's own surface.
	EXPECT_EQ(r.computeContinousVertex(0, 0.5f), r.computeVertex(0, 0.5f));
	EXPECT_EQ(r.computeContinousVertex(0.25f, 0.5f), r.computeVertex(0.25f, 0.5f));

	ASSERT_TRUE(Land.addZone(left));
	const CPatch& l = *Land.getZone(1)->getPatch(0);
	const CVector mean = (r.computeVertex(0, 0.5f) + l.computeVertex(1, 0.5f)) * 0.5f;
	EXPECT_GT(r.computeVertex(0, 0.5f).z, mean.z + 0.5f);
	EXPECT_NEAR((r.computeContinousVertex(0, 0.5f) - mean).norm(), 0, 1e-5f);
	EXPECT_NEAR((l.computeContinousVertex(1, 0.5f) - mean).norm(), 0, 1e-5f);
	// Corners come from the shared base vertices.
	EXPECT_EQ(l.computeContinousVertex(1, 1), l.BaseVertices[2]->EndPos);
	EXPECT_EQ(r.computeContinousVertex(0, 1), l.BaseVertices[2]->EndPos);
	bool onCorner = false;
	EXPECT_EQ(r.computeVertexButCorner(0, 0, onCorner), r.BaseVertices[0]->EndPos);
	EXPECT_TRUE(onCorner);
	r.computeVertexButCorner(0, 0.5f, onCorner);
	EXPECT_FALSE(onCorner);
}

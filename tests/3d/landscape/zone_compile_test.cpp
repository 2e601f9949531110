#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/zone.h"

using namespace VXMISC;
using namespace VX3D;
using VXTEST::buildRowZone;
using VXTEST::makeSquarePatchInfo;

namespace
{

class ZoneCompile : public VXTEST::CLandscapeTest
{
protected:
	ZoneCompile() { Land.init(); }

	// Adds a row zone (see buildRowZone) and returns the landscape's copy.
	CZone* addRow(uint16 id, int gx, int leftId, int rightId)
	{
		CZone zone;
		buildRowZone(zone, id, gx, leftId, rightId);
		EXPECT_TRUE(Land.addZone(zone));
		return Land.getZone(id);
	}

	CLandscape Land;
};

// A big patch of side 20 at the origin whose edge 2 meets the two patches of zone 2.
void buildBigAndSplitZones(CZone& big, CZone& small)
{
	CPatchInfo pb = makeSquarePatchInfo(0, 0, 20);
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

} // namespace

TEST_F(ZoneCompile, ALoneZoneBindsNoBorderEdgeAndHasFreshCorners)
{
	CZone* a = addRow(1, 0, -1, 2);
	ASSERT_TRUE(a && a->isCompiled());
	EXPECT_EQ(a->getLandscape(), &Land);
	const CPatch* pa = a->getPatch(0);
	EXPECT_EQ(pa->Zone, a);
	EXPECT_EQ(pa->PatchId, 0);
	EXPECT_FLOAT_EQ(pa->ErrorSize, 100.f);
	ASSERT_EQ(a->getSharedVertices().size(), 4u);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(a->getSharedVertices()[size_t(i)]->getRefCount(), 1);
		EXPECT_EQ(pa->BaseVertices[i], &a->getSharedVertices()[size_t(i)]->Vertex);
		EXPECT_EQ(pa->getStubBind(uint(i)).NPatchs, 0);
		EXPECT_EQ(pa->getStubBind(uint(i)).Zone, nullptr);
	}
	EXPECT_EQ(stubsStartingWith("CPatch::bind"), std::vector<std::string>{"CPatch::bind zone 1 patch 0"});
	EXPECT_EQ(a->getPatchSphere(0).Center.x, 5.f);
	EXPECT_FLOAT_EQ(a->getPatchSphere(0).Radius, std::sqrt(50.f));
}

TEST_F(ZoneCompile, TheSecondOfTwoNeighboursTakesTheFirstsVertices)
{
	for (bool leftFirst : {true, false})
	{
		SCOPED_TRACE(leftFirst);
		CZone left, right;
		buildRowZone(left, 1, 0, -1, 2);
		buildRowZone(right, 2, 1, 1, -1);
		ASSERT_TRUE(Land.addZone(leftFirst ? left : right));
		ASSERT_TRUE(Land.addZone(leftFirst ? right : left));
		const CZone* l = Land.getZone(1);
		const CZone* r = Land.getZone(2);
		// The same holders, held by both zones.
		EXPECT_EQ(r->getSharedVertices()[0].getPtr(), l->getSharedVertices()[3].getPtr());
		EXPECT_EQ(r->getSharedVertices()[1].getPtr(), l->getSharedVertices()[2].getPtr());
		EXPECT_EQ(l->getSharedVertices()[3]->getRefCount(), 2);
		EXPECT_NE(r->getSharedVertices()[2].getPtr(), l->getSharedVertices()[1].getPtr());

		const CPatch::CBindInfo& lb = l->getPatch(0)->getStubBind(2);
		const CPatch::CBindInfo& rb = r->getPatch(0)->getStubBind(0);
		EXPECT_EQ(lb.NPatchs, 1);
		EXPECT_EQ(lb.Zone, r);
		EXPECT_EQ(lb.Next[0], r->getPatch(0));
		EXPECT_EQ(lb.Edge[0], 0);
		EXPECT_EQ(rb.NPatchs, 1);
		EXPECT_EQ(rb.Next[0], l->getPatch(0));
		EXPECT_EQ(rb.Edge[0], 2);
		CPatch::CBindInfo neighbour;
		l->getPatch(0)->getBindNeighbor(2, neighbour);
		EXPECT_EQ(neighbour.Next[0], r->getPatch(0));

		// Releasing either leaves the other bound to nothing there, its vertices alive.
		CSmartPtr<CSharedTessVertex> shared = r->getSharedVertices()[0];
		ASSERT_TRUE(Land.removeZone(leftFirst ? 1 : 2));
		const CZone* kept = Land.getZone(leftFirst ? 2 : 1);
		const CPatch::CBindInfo& kb = kept->getPatch(0)->getStubBind(leftFirst ? 0 : 2);
		EXPECT_EQ(kb.NPatchs, 0);
		EXPECT_EQ(kb.Zone, nullptr);
		EXPECT_EQ(shared->getRefCount(), 2);
		Land.clear();
		EXPECT_EQ(shared->getRefCount(), 1);
	}
}

TEST_F(ZoneCompile, AnEdgeOfTwoBindsWhenItsNeighbourArrives)
{
	CZone big, small;
	buildBigAndSplitZones(big, small);
	ASSERT_TRUE(Land.addZone(big));
	const CZone* b = Land.getZone(1);
	EXPECT_EQ(b->getPatch(0)->getStubBind(2).NPatchs, 0);

	ASSERT_TRUE(Land.addZone(small));
	const CZone* s = Land.getZone(2);
	const CPatch::CBindInfo& bb = b->getPatch(0)->getStubBind(2);
	EXPECT_EQ(bb.NPatchs, 2);
	EXPECT_EQ(bb.Next[0], s->getPatch(1));
	EXPECT_EQ(bb.Next[1], s->getPatch(0));
	EXPECT_EQ(bb.Edge[0], 0);
	for (int i = 0; i < 2; ++i)
	{
		const CPatch* sp = s->getPatch(i);
		EXPECT_EQ(sp->getStubBind(0).NPatchs, 5);
		EXPECT_EQ(sp->getStubBind(0).Next[0], b->getPatch(0));
		// The small patch's place among the big one's two.
		CPatch::CBindInfo info;
		sp->getBindNeighbor(0, info);
		EXPECT_EQ(info.NPatchs, 1);
		EXPECT_EQ(info.Next[0], b->getPatch(0));
		EXPECT_EQ(info.MultipleBindNum, 2);
		EXPECT_EQ(info.MultipleBindId, i == 1 ? 0 : 1);
	}
	EXPECT_EQ(s->getSharedVertices()[4].getPtr(), b->getSharedVertices()[2].getPtr());
	EXPECT_EQ(Land.removeZone(2), true);
	EXPECT_EQ(b->getPatch(0)->getStubBind(2).NPatchs, 0);
}

TEST_F(ZoneCompile, NeighboursRebindInAscendingId)
{
	addRow(5, -1, -1, 4);
	addRow(3, 1, 4, -1);
	landscapeStubLog().clear();
	addRow(4, 0, 5, 3);
	EXPECT_EQ(stubsStartingWith("CPatch::bind"),
	          (std::vector<std::string>{"CPatch::bind zone 4 patch 0", "CPatch::bind(rebind) zone 3 patch 0",
	                                    "CPatch::bind(rebind) zone 5 patch 0"}));
	landscapeStubLog().clear();
	Land.removeZone(4);
	EXPECT_EQ(stubsStartingWith("CPatch::bind"),
	          (std::vector<std::string>{"CPatch::bind(rebind) zone 3 patch 0", "CPatch::bind(rebind) zone 5 patch 0"}));
}

TEST_F(ZoneCompile, ReleasingAnUncompiledZoneChangesNothing)
{
	CZone zone;
	buildRowZone(zone, 1, 0, -1, -1);
	TZoneMap zones;
	zone.release(zones);
	EXPECT_FALSE(zone.isCompiled());
	EXPECT_TRUE(zones.empty());
	EXPECT_TRUE(stubsStartingWith("CPatch").empty());
}

TEST_F(ZoneCompile, ZonesThatBreakTheirInvariantsAreRefused)
{
	struct Case
	{
		const char* Name;
		void (*Break)(CPatchInfo&, std::vector<CBorderVertex>&);
	} cases[] = {
	    {"bind of three", [](CPatchInfo& p, std::vector<CBorderVertex>&) { p.BindEdges[1].NPatchs = 3; }},
	    {"inner neighbour past the patches",
	     [](CPatchInfo& p, std::vector<CBorderVertex>&)
	     {
		     p.BindEdges[1] = {1, 1, {4, 0, 0, 0}, {0, 0, 0, 0}};
	     }},
	    {"neighbour edge 7", [](CPatchInfo& p, std::vector<CBorderVertex>&) { p.BindEdges[1] = {1, 9, {0}, {7}}; }},
	    {"border vertex past the vertices",
	     [](CPatchInfo&, std::vector<CBorderVertex>& b) { b.push_back({4, 9, 0}); }},
	    {"border vertex of its own zone", [](CPatchInfo&, std::vector<CBorderVertex>& b) { b.push_back({0, 1, 0}); }},
	    {"order 3", [](CPatchInfo& p, std::vector<CBorderVertex>&) { p.OrderS = 3; }},
	};
	for (const Case& c : cases)
	{
		CPatchInfo pi = makeSquarePatchInfo(0, 0, 10);
		std::vector<CBorderVertex> borders;
		c.Break(pi, borders);
		CZone zone;
		zone.build(1, {pi}, borders);
		EXPECT_FALSE(Land.addZone(zone)) << c.Name;
		EXPECT_EQ(Land.getZone(1), nullptr) << c.Name;
		EXPECT_FALSE(Land.isLocked());
	}
}

TEST_F(ZoneCompile, NeighbourIndicesThatDoNotFitBindNothing)
{
	addRow(1, 0, -1, 2);
	// Zone 2 names a vertex and a patch zone 1 does not have.
	CZone zone;
	buildRowZone(zone, 2, 1, 1, -1);
	std::vector<CPatchInfo> infos;
	std::vector<CBorderVertex> borders;
	zone.extractPatchInfos(infos, borders);
	borders[0].NeighborVertex = 9;
	infos[0].BindEdges[0].Next[0] = 3;
	zone.build(2, infos, borders);
	VXTEST::CAssertCounter asserts;
	ASSERT_TRUE(Land.addZone(zone));
	EXPECT_EQ(asserts.count(), 0u);
	const CZone* r = Land.getZone(2);
	const CZone* l = Land.getZone(1);
	EXPECT_EQ(r->getSharedVertices()[0]->getRefCount(), 1);
	EXPECT_EQ(r->getSharedVertices()[1].getPtr(), l->getSharedVertices()[2].getPtr());
	EXPECT_EQ(r->getPatch(0)->getStubBind(0).NPatchs, 0);
	EXPECT_EQ(r->getPatch(0)->getStubBind(0).Next[0], nullptr);

	// A small patch whose bigger neighbour does not list it binds nothing either.
	CZone big, small;
	buildBigAndSplitZones(big, small);
	small.extractPatchInfos(infos, borders);
	infos[0].BindEdges[0].ZoneId = 1;
	infos[0].BindEdges[0].Edge[0] = 2;
	small.build(3, infos, {});
	Land.clear();
	ASSERT_TRUE(Land.addZone(big));
	ASSERT_TRUE(Land.addZone(small));
	EXPECT_EQ(Land.getZone(3)->getPatch(0)->getStubBind(0).NPatchs, 0);
	EXPECT_EQ(asserts.count(), 0u);
}

TEST(ZoneBinds, DumpListsBindsAndBorderVertices)
{
	CZone big, small;
	buildBigAndSplitZones(big, small);
	std::FILE* f = std::tmpfile();
	ASSERT_NE(f, nullptr);
	big.dumpBinds(f);
	std::rewind(f);
	std::string text;
	char buf[256];
	while (std::fgets(buf, sizeof(buf), f))
		text += buf;
	std::fclose(f);
	EXPECT_EQ(text, "*****************************\n"
	                "ZoneId: 1. NPatchs:1\n"
	                "patch0:\n"
	                "    edge0: Zone:0. NPatchs:0. \n"
	                "    edge1: Zone:0. NPatchs:0. \n"
	                "    edge2: Zone:2. NPatchs:2. p1e0 - p0e0 - \n"
	                "    edge3: Zone:0. NPatchs:0. \n"
	                "Vertices :\n"
	                "current : 3 -> (zone 2) vertex 0\n"
	                "current : 2 -> (zone 2) vertex 4\n");
}

TEST_F(ZoneCompile, AnEdgeOfFourGivesEachSmallPatchItsPlace)
{
	CPatchInfo pb = makeSquarePatchInfo(0, 0, 40);
	pb.BindEdges[2] = {4, 2, {3, 2, 1, 0}, {0, 0, 0, 0}};
	CZone big;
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
	CZone small;
	small.build(2, infos, {{0, 1, 3}, {4, 1, 2}});

	ASSERT_TRUE(Land.addZone(small));
	ASSERT_TRUE(Land.addZone(big));
	const CZone* b = Land.getZone(1);
	const CZone* s = Land.getZone(2);
	EXPECT_EQ(b->getPatch(0)->getStubBind(2).NPatchs, 4);
	EXPECT_EQ(b->getPatch(0)->getStubBind(2).Next[3], s->getPatch(0));
	for (int k = 0; k < 4; ++k)
	{
		CPatch::CBindInfo info;
		s->getPatch(k)->getBindNeighbor(0, info);
		EXPECT_EQ(info.NPatchs, 1);
		EXPECT_EQ(info.MultipleBindNum, 4);
		EXPECT_EQ(info.MultipleBindId, 3 - k);
	}
}

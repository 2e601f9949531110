/*
 * Builds small hand-made zones, hands them to a landscape and checks how addZone() joins them to
 * neighbours already present: which corner vertices they share and which patch edges get bound.
 * The zone a test builds is only a source; the checks look at the landscape's own copy, fetched
 * with getZone() after the add. Several tests then remove a zone to see that the survivors let go
 * of it. Others feed in damaged indices, to tell zones refused outright from those added with the
 * bad bind left open.
 */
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
using VXTEST::buildBigAndSplitZones;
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
		// EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
		// value. A refused zone has no copy in the landscape, so the caller can get null.
		EXPECT_TRUE(Land.addZone(zone));
		return Land.getZone(id);
	}

	CLandscape Land;
};

// What an edge of a compiled patch is bound to now: the zone's bind info for its neighbour zone.
CPatch::CBindInfo boundTo(const CPatch* pa, uint edge)
{
	CPatch::CBindInfo info;
	pa->getBindNeighbor(edge, info);
	return info;
}

} // namespace

TEST_F(ZoneCompile, ALoneZoneBindsNoBorderEdgeAndHasFreshCorners)
{
	// Zone 1 names zone 2 as its right neighbour, but zone 2 is not in the landscape, so edge 2
	// must stay unbound just like the edges that name nobody.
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
		EXPECT_EQ(boundTo(pa, uint(i)).NPatchs, 0);
		EXPECT_EQ(pa->getBindZoneNeighbor(uint(i)), nullptr);
	}
	EXPECT_EQ(a->getPatchSphere(0).Center.x, 5.f);
	// A square of side 10 has its centre at 5 and its corners sqrt(5 * 5 + 5 * 5) away.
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
		// The shared side runs opposite ways in the two patches: corners 3 and 2 on the left are
		// corners 0 and 1 on the right.
		EXPECT_EQ(r->getSharedVertices()[1].getPtr(), l->getSharedVertices()[2].getPtr());
		EXPECT_EQ(l->getSharedVertices()[3]->getRefCount(), 2);
		EXPECT_NE(r->getSharedVertices()[2].getPtr(), l->getSharedVertices()[1].getPtr());

		const CPatch::CBindInfo lb = boundTo(l->getPatch(0), 2);
		const CPatch::CBindInfo rb = boundTo(r->getPatch(0), 0);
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
		// The zone that came first, and so made the shared vertices, is the one removed. The local
		// pointer taken above is a third reference next to those of the two zones.
		ASSERT_TRUE(Land.removeZone(leftFirst ? 1 : 2));
		const CZone* kept = Land.getZone(leftFirst ? 2 : 1);
		const CPatch::CBindInfo kb = boundTo(kept->getPatch(0), leftFirst ? 0 : 2);
		EXPECT_EQ(kb.NPatchs, 0);
		EXPECT_EQ(kb.Zone, nullptr);
		// Three references less the removed zone's leave the kept zone and the local pointer;
		// clear() then drops the kept zone's. It also empties the landscape for the second pass,
		// which reuses ids 1 and 2.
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
	EXPECT_EQ(boundTo(b->getPatch(0), 2).NPatchs, 0);

	ASSERT_TRUE(Land.addZone(small));
	const CZone* s = Land.getZone(2);
	const CPatch::CBindInfo bb = boundTo(b->getPatch(0), 2);
	EXPECT_EQ(bb.NPatchs, 2);
	// Neighbours are listed along the edge from corner 2 down to corner 3, so upper patch 1 comes
	// before lower patch 0.
	EXPECT_EQ(bb.Next[0], s->getPatch(1));
	EXPECT_EQ(bb.Next[1], s->getPatch(0));
	EXPECT_EQ(bb.Edge[0], 0);
	for (int i = 0; i < 2; ++i)
	{
		const CPatch* sp = s->getPatch(i);
		EXPECT_EQ(sp->getBindZoneNeighbor(0), b);
		// The small patch's place among the big one's two.
		CPatch::CBindInfo info;
		sp->getBindNeighbor(0, info);
		EXPECT_EQ(info.NPatchs, 1);
		EXPECT_EQ(info.Next[0], b->getPatch(0));
		EXPECT_EQ(info.MultipleBindNum, 2);
		// MultipleBindId is the patch's index in the big patch's Next list: patch 1 sits at 0,
		// patch 0 at 1.
		EXPECT_EQ(info.MultipleBindId, i == 1 ? 0 : 1);
	}
	EXPECT_EQ(s->getSharedVertices()[4].getPtr(), b->getSharedVertices()[2].getPtr());
	EXPECT_EQ(Land.removeZone(2), true);
	EXPECT_EQ(boundTo(b->getPatch(0), 2).NPatchs, 0);
}

TEST_F(ZoneCompile, AZoneBetweenTwoBindsBothAndLeavesThemUnboundWhenItGoes)
{
	CZone* z5 = addRow(5, -1, -1, 4);
	CZone* z3 = addRow(3, 1, 4, -1);
	EXPECT_EQ(z5->getPatch(0)->getBindZoneNeighbor(2), nullptr);
	CZone* z4 = addRow(4, 0, 5, 3);
	// z5 was fetched before two more zones were added and is used again after the removal, so the
	// landscape must keep a zone at the same address while it stays. z4 must not be read after
	// removeZone(4).
	EXPECT_EQ(z5->getPatch(0)->getBindZoneNeighbor(2), z4);
	EXPECT_EQ(z3->getPatch(0)->getBindZoneNeighbor(0), z4);
	EXPECT_EQ(z4->getPatch(0)->getBindZoneNeighbor(0), z5);
	EXPECT_EQ(z4->getPatch(0)->getBindZoneNeighbor(2), z3);
	// The roots on the shared edges see each other.
	EXPECT_EQ(z5->getPatch(0)->Son1->FRight, z4->getPatch(0)->Son0);
	EXPECT_EQ(z4->getPatch(0)->Son0->FRight, z5->getPatch(0)->Son1);
	Land.removeZone(4);
	EXPECT_EQ(z5->getPatch(0)->getBindZoneNeighbor(2), nullptr);
	EXPECT_EQ(z3->getPatch(0)->getBindZoneNeighbor(0), nullptr);
	// The face links must be cleared along with the binds, or they would point into the faces of
	// the removed zone.
	EXPECT_EQ(z5->getPatch(0)->Son1->FRight, nullptr);
	EXPECT_EQ(z3->getPatch(0)->Son0->FRight, nullptr);
}

TEST_F(ZoneCompile, ReleasingAnUncompiledZoneChangesNothing)
{
	CZone zone;
	buildRowZone(zone, 1, 0, -1, -1);
	TZoneMap zones;
	zone.release(zones);
	EXPECT_FALSE(zone.isCompiled());
	EXPECT_TRUE(zones.empty());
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
	     [](CPatchInfo& p, std::vector<CBorderVertex>&) {
		     // The bind's fields are patch count, zone id, neighbour patches and their edges. Zone
		     // 1 is the zone itself, which has patch 0 only, so index 4 can be checked without a
		     // neighbour.
		     p.BindEdges[1] = {1, 1, {4, 0, 0, 0}, {0, 0, 0, 0}};
	     }},
	    {"neighbour edge 7",
	     [](CPatchInfo& p, std::vector<CBorderVertex>&) {
		     p.BindEdges[1] = {1, 9, {0}, {7}};
	     }},
	    {"border vertex past the vertices",
	     [](CPatchInfo&, std::vector<CBorderVertex>& b) {
		     b.push_back({4, 9, 0});
	     }},
	    {"border vertex of its own zone",
	     [](CPatchInfo&, std::vector<CBorderVertex>& b) {
		     b.push_back({0, 1, 0});
	     }},
	    {"order 3", [](CPatchInfo& p, std::vector<CBorderVertex>&) { p.OrderS = 3; }},
	};
	for (const Case& c : cases)
	{
		CPatchInfo pi = makeSquarePatchInfo(0, 0, 10);
		std::vector<CBorderVertex> borders;
		c.Break(pi, borders);
		CZone zone;
		zone.build(1, {pi}, borders);
		// The damage passes through build() and is caught by addZone(), which on refusal must
		// leave neither a zone entry nor a lock behind.
		EXPECT_FALSE(Land.addZone(zone)) << c.Name;
		EXPECT_EQ(Land.getZone(1), nullptr) << c.Name;
		EXPECT_FALSE(Land.isLocked());
	}
}

TEST_F(ZoneCompile, PatchesOfAZoneThatDoNotBindEachOtherBackAreRefused)
{
	// Patch 0 at the origin, patch 1 beside it along x: 0's edge 2 meets 1's edge 0.
	struct Case
	{
		const char* Name;
		// Indexed by patch, then edge. A bind holds when the named edge names this patch and edge
		// in return: in the third case 0's edge 2 names 1's edge 0, which answers with edge 1
		// instead of 2.
		CPatchInfo::CBindInfo Binds[2][4];
		bool Added;
	} cases[] = {
	    {"bound to each other", {{{}, {}, {1, 1, {1}, {0}}, {}}, {{1, 1, {0}, {2}}, {}, {}, {}}}, true},
	    {"one way", {{{}, {}, {1, 1, {1}, {0}}, {}}, {{}, {}, {}, {}}}, false},
	    {"back on another edge", {{{}, {}, {1, 1, {1}, {0}}, {}}, {{1, 1, {0}, {1}}, {}, {}, {}}}, false},
	    {"to its own patch, one way", {{{1, 1, {0}, {2}}, {}, {}, {}}, {{}, {}, {}, {}}}, false},
	    {"to its own patch, both ways", {{{1, 1, {0}, {2}}, {}, {1, 1, {0}, {0}}, {}}, {{}, {}, {}, {}}}, false},
	    {"a bigger neighbour that does not list it", {{{}, {}, {5, 1, {1}, {0}}, {}}, {{}, {}, {}, {}}}, false},
	};
	for (const Case& c : cases)
	{
		std::vector<CPatchInfo> infos = {makeSquarePatchInfo(0, 0, 10), makeSquarePatchInfo(10, 0, 10)};
		// Patch 1's corners 0 and 1 are patch 0's corners 3 and 2; 4 and 5 are new vertices.
		const uint16 bv1[4] = {3, 2, 4, 5};
		for (int i = 0; i < 4; ++i)
		{
			infos[1].BaseVertices[i] = bv1[i];
			infos[0].BindEdges[i] = c.Binds[0][i];
			infos[1].BindEdges[i] = c.Binds[1][i];
		}
		CZone zone;
		zone.build(1, infos, {});
		EXPECT_EQ(Land.addZone(zone), c.Added) << c.Name;
		EXPECT_FALSE(Land.isLocked());
		if (c.Added)
		{
			Land.refine(CVector(10, 5, 1));
			EXPECT_EQ(Land.getZone(1)->getPatch(0)->getBindZoneNeighbor(2), Land.getZone(1)) << c.Name;
			EXPECT_TRUE(Land.removeZone(1));
		}
		EXPECT_EQ(Land.getZone(1), nullptr) << c.Name;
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
	// Zone 1 has vertices 0 to 3 and patch 0 only. The numbers refer to another zone, so zone 2
	// alone does not show that they are wrong, and it is still added.
	infos[0].BindEdges[0].Next[0] = 3;
	zone.build(2, infos, borders);
	VXTEST::CAssertCounter asserts;
	ASSERT_TRUE(Land.addZone(zone));
	EXPECT_EQ(asserts.count(), 0u);
	const CZone* r = Land.getZone(2);
	const CZone* l = Land.getZone(1);
	EXPECT_EQ(r->getSharedVertices()[0]->getRefCount(), 1);
	// Border vertices are matched one by one: the bad entry leaves vertex 0 fresh, while vertex 1
	// is still shared.
	EXPECT_EQ(r->getSharedVertices()[1].getPtr(), l->getSharedVertices()[2].getPtr());
	EXPECT_EQ(r->getPatch(0)->getBindZoneNeighbor(0), nullptr);

	// A small patch whose bigger neighbour does not list it binds nothing either.
	CZone big, small;
	buildBigAndSplitZones(big, small);
	small.extractPatchInfos(infos, borders);
	infos[0].BindEdges[0].ZoneId = 1;
	infos[0].BindEdges[0].Edge[0] = 2;
	// Rebuilt as zone 3, while the big patch's edge 2 lists patches of zone 2, so this patch has
	// no place in that list.
	small.build(3, infos, {});
	Land.clear();
	ASSERT_TRUE(Land.addZone(big));
	ASSERT_TRUE(Land.addZone(small));
	EXPECT_EQ(Land.getZone(3)->getPatch(0)->getBindZoneNeighbor(0), nullptr);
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
	CZone big, small;
	VXTEST::buildBigAndFourZones(big, small);

	ASSERT_TRUE(Land.addZone(small));
	ASSERT_TRUE(Land.addZone(big));
	const CZone* b = Land.getZone(1);
	const CZone* s = Land.getZone(2);
	EXPECT_EQ(boundTo(b->getPatch(0), 2).NPatchs, 4);
	// As with two, the list runs against the patch numbers: Next[3] is patch 0, and patch k has
	// place 3 - k.
	EXPECT_EQ(boundTo(b->getPatch(0), 2).Next[3], s->getPatch(0));
	for (int k = 0; k < 4; ++k)
	{
		CPatch::CBindInfo info;
		s->getPatch(k)->getBindNeighbor(0, info);
		EXPECT_EQ(info.NPatchs, 1);
		EXPECT_EQ(info.MultipleBindNum, 4);
		EXPECT_EQ(info.MultipleBindId, 3 - k);
	}
}

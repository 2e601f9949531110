#include <gtest/gtest.h>

#include "test_support.h"
#include "vyx/3d/patchuv_locator.h"
#include "vyx/3d/zone.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

CPatch patchOfOrders(uint8 s, uint8 t)
{
	CPatch p;
	p.OrderS = s;
	p.OrderT = t;
	return p;
}

struct CLocated
{
	CPatch* Patch;
	CVector2f Uv;
};

CLocated locate(const CPatchUVLocator& loc, const CVector2f& uv)
{
	CLocated out{nullptr, CVector2f()};
	loc.locateUV(uv, loc.selectPatch(uv), out.Patch, out.Uv);
	return out;
}

} // namespace

TEST(PatchUVLocator, OneNeighbourOfTheSameSizeMapsAcrossEveryOrientation)
{
	CZone zone;
	CPatch centre = patchOfOrders(4, 8);
	const struct
	{
		sint Edge, NeighbourEdge;
		uint8 NS, NT;
		CVector2f In, Out;
	} cases[] = {
	    // Edge 2 against edge 0: half a tile beyond S = OrderS is half a tile into the neighbour.
	    {2, 0, 4, 8, CVector2f(4.5f, 3), CVector2f(0.5f, 3)},
	    // Edge 0 against edge 0: mirrored along the edge.
	    {0, 0, 4, 8, CVector2f(-0.5f, 2), CVector2f(0.5f, 6)},
	    // Edge 1 (along S) against edge 0 (along T) of a neighbour whose T order is the centre's S.
	    {1, 0, 2, 4, CVector2f(1, 8.5f), CVector2f(0.5f, 3)},
	    // Edge 3 against edge 1.
	    {3, 1, 4, 2, CVector2f(1, -0.25f), CVector2f(1, 1.75f)},
	};
	for (const auto& c : cases)
	{
		CPatch nb = patchOfOrders(c.NS, c.NT);
		CPatch::CBindInfo info;
		info.Zone = &zone;
		info.NPatchs = 1;
		info.Next[0] = &nb;
		info.Edge[0] = c.NeighbourEdge;
		CPatchUVLocator loc;
		loc.build(&centre, c.Edge, info);
		EXPECT_TRUE(loc.sameEdgeOrder()) << c.Edge << " " << c.NeighbourEdge;
		const CLocated l = locate(loc, c.In);
		EXPECT_EQ(l.Patch, &nb);
		EXPECT_FLOAT_EQ(l.Uv.x, c.Out.x) << c.Edge << " " << c.NeighbourEdge;
		EXPECT_FLOAT_EQ(l.Uv.y, c.Out.y) << c.Edge << " " << c.NeighbourEdge;
		// With one neighbour the index is not looked at.
		CPatch* p = nullptr;
		CVector2f uv;
		loc.locateUV(c.In, 3, p, uv);
		EXPECT_EQ(p, &nb);
		EXPECT_EQ(uv, l.Uv);
	}
}

TEST(PatchUVLocator, AnEdgeOfTwoSmallerNeighboursSendsEachHalfToItsPatch)
{
	CZone zone;
	// Edge 2 of a 4 x 4 patch meets two 2 x 2 patches: the first one on the start of the edge
	// (T = 4 down to 2), the second one on its end.
	CPatch centre = patchOfOrders(4, 4);
	CPatch top = patchOfOrders(2, 2), bottom = patchOfOrders(2, 2);
	CPatch::CBindInfo info;
	info.Zone = &zone;
	info.NPatchs = 2;
	info.Next[0] = &top;
	info.Next[1] = &bottom;
	CPatchUVLocator loc;
	loc.build(&centre, 2, info);
	EXPECT_TRUE(loc.sameEdgeOrder());
	const struct
	{
		CVector2f In;
		const CPatch* Patch;
		CVector2f Out;
	} cases[] = {{CVector2f(4.5f, 3), &top, CVector2f(0.5f, 1)},
	             {CVector2f(4.5f, 1), &bottom, CVector2f(0.5f, 1)},
	             {CVector2f(4.5f, 2.01f), &top, CVector2f(0.5f, 0.01f)},
	             // The very end of the edge is clamped to the last neighbour.
	             {CVector2f(4, 0), &bottom, CVector2f(0, 0)},
	             {CVector2f(4, -1), &bottom, CVector2f(0, -1)}};
	for (const auto& c : cases)
	{
		const CLocated l = locate(loc, c.In);
		EXPECT_EQ(l.Patch, c.Patch) << c.In.y;
		EXPECT_NEAR(l.Uv.x, c.Out.x, 1e-5f) << c.In.y;
		EXPECT_NEAR(l.Uv.y, c.Out.y, 1e-5f) << c.In.y;
	}

	// Neighbours of twice the centre's tile density do not have its edge order.
	CPatch denseTop = patchOfOrders(4, 4), denseBottom = patchOfOrders(4, 4);
	info.Next[0] = &denseTop;
	info.Next[1] = &denseBottom;
	loc.build(&centre, 2, info);
	EXPECT_FALSE(loc.sameEdgeOrder());
	const CLocated dense = locate(loc, CVector2f(4.5f, 3));
	EXPECT_EQ(dense.Patch, &denseTop);
	EXPECT_NEAR(dense.Uv.y, 2.f, 1e-5f);

	// Without a neighbour zone the locator is not to be built.
	VXTEST::CAssertCounter asserts;
	info.Zone = nullptr;
	loc.build(&centre, 2, info);
	EXPECT_GE(asserts.count(), 1u);
}

TEST(PatchUVLocator, OneOfTwoSmallPatchesMapsOntoItsHalfOfTheBigEdge)
{
	CZone zone;
	CPatch big = patchOfOrders(4, 4);
	for (uint8 id : {uint8(0), uint8(1)})
	{
		CPatch small = patchOfOrders(2, 2);
		CPatch::CBindInfo info;
		info.Zone = &zone;
		info.NPatchs = 1;
		info.Next[0] = &big;
		info.Edge[0] = 2;
		info.MultipleBindNum = 2;
		info.MultipleBindId = id;
		CPatchUVLocator loc;
		loc.build(&small, 0, info);
		EXPECT_TRUE(loc.sameEdgeOrder());
		// The big edge runs down from T = 4: the first small patch has its upper half.
		const float base = id == 0 ? 2.f : 0.f;
		for (const CVector2f& p : {CVector2f(0, 0), CVector2f(0, 2), CVector2f(-0.5f, 1)})
		{
			const CLocated l = locate(loc, p);
			EXPECT_EQ(l.Patch, &big);
			EXPECT_NEAR(l.Uv.x, 4 + p.x, 1e-5f) << int(id);
			EXPECT_NEAR(l.Uv.y, base + p.y, 1e-5f) << int(id);
		}
	}
}

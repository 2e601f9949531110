// Paths: the search over the surfaces of the world and the walk inside one surface.
#include <gtest/gtest.h>

#include "pacs_test_logs.h"
#include "vyx/pacs/pacs_error.h"
#include "world_test_kit.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

// Builds small worlds out of blocks and checks paths at two levels: the search over nodes of
// instance and surface, and the walk through points inside one surface. The fixture resets the
// world; a test then registers retrievers in the bank, makes instances of them and, where a route
// crosses instances, links them before asking for a path. The tests of the inner walk need no
// world and call a local retriever with a scratch of their own.
struct Paths : VXTEST::PacsLogFixture
{
	// Stands before World, which is built with its address and so has to be destroyed first.
	CRetrieverBank Bank;
	CGlobalRetriever World{&Bank};
	void SetUp() override
	{
		PacsLogFixture::SetUp();
		World.resetWorld();
	}
	static UGlobalPos at(sint32 instance, sint32 surface, float x, float y)
	{
		return UGlobalPos(instance, ULocalPos(surface, CVector(x, y, 0)));
	}
	std::vector<std::pair<sint32, sint32>> route(const UGlobalPos& a, const UGlobalPos& b, uint32 forbid = 0)
	{
		// Starts empty on each call, so an empty answer means that the search put no node in it.
		std::vector<CSurfaceNodeRef> path;
		World.findAStarPath(a, b, path, forbid);
		std::vector<std::pair<sint32, sint32>> r;
		for (const CSurfaceNodeRef& n : path)
			r.emplace_back(n.Instance, n.Node);
		return r;
	}
};

typedef std::vector<std::pair<sint32, sint32>> TRoute;

CFixedVector2 fixed(float x, float y)
{
	return CFixedVector2(CVector(x, y, 0));
}

// One surface over 0..3 x 0..3 around a square hole over 1..2 x 1..2, each side a chain.
CLocalRetriever ring()
{
	CLocalRetriever lr;
	lr.appendSurface(0, 0, 0, 0, 0, false, 0.f, false, CVector(0.5f, 0.5f, 0), CSurfaceQuadTree());
	const CVector outer[4] = {CVector(0, 0, 0), CVector(3, 0, 0), CVector(3, 3, 0), CVector(0, 3, 0)};
	// The hole runs clockwise and the outer border counterclockwise, so the surface lies on the
	// left of both, as the chains below state: going up the hole's side at x 1, the left is x
	// below 1.
	const CVector hole[4] = {CVector(1, 1, 0), CVector(1, 2, 0), CVector(2, 2, 0), CVector(2, 1, 0)};
	for (int k = 0; k < 4; ++k)
	{
		// The modulo closes each square: for k 3 the chain runs from vertex 3 back to vertex 0.
		// The right side is -1, as no surface lies there.
		lr.addChain({outer[k], outer[(k + 1) % 4]}, 0, -1);
		lr.addChain({hole[k], hole[(k + 1) % 4]}, 0, -1);
	}
	lr.computeLoopsAndTips();
	lr.numberBorderChains();
	lr.updateChainIds();
	lr.buildRegions();
	lr.buildChainGrid();
	CAABBox box;
	box.setMinMax(CVector(0, 0, -1), CVector(3, 3, 1));
	lr.setBBox(box);
	lr.setLoaded(true);
	return lr;
}

} // namespace

TEST_F(Paths, OneSurfaceIsOneNodeAndOneStep)
{
	World.makeInstance(sint32(Bank.addRetriever(VXTEST::blocks(2, 2))), 0, CVector::Zero);
	std::vector<CSurfaceNodeRef> nodes;
	World.findAStarPath(at(0, 0, 1, 1), at(0, 0, 3, 2), nodes, 0);
	ASSERT_EQ(nodes.size(), 1u);
	// 0xFFFF stands for no chain: the last node of a route is not left through anything.
	EXPECT_EQ(nodes[0].Through, 0xFFFF);
	std::vector<CPathStep> steps;
	World.findPath(at(0, 0, 1, 1), at(0, 0, 3, 2), steps, 0);
	ASSERT_EQ(steps.size(), 1u);
	EXPECT_EQ(steps[0].Path, (std::vector<CFixedVector2>{fixed(1, 1), fixed(3, 2)}));
	EXPECT_TRUE(has(Infos, "found a path"));
	// Nothing to search from or to.
	EXPECT_TRUE(route(at(-1, 0, 1, 1), at(0, 0, 1, 1)).empty());
	// The four blocks have the surfaces 0 to 3 and the world has just instance 0, so surface 9 and
	// instance 3 are beyond their tables and give an empty route.
	EXPECT_TRUE(route(at(0, 0, 1, 1), at(0, 9, 1, 1)).empty());
	EXPECT_TRUE(route(at(3, 0, 1, 1), at(0, 0, 1, 1)).empty());
}

TEST_F(Paths, ForbiddenSurfacesAreNeverEntered)
{
	CLocalRetriever lr = VXTEST::blocks(2, 2);
	// Surfaces 1 and 2 lie on the two ways from corner 0 to corner 3. Each gets a flag bit of its
	// own, so a mask can close one way (0x100 or 0x200) or both (0x300).
	lr._Surfaces[1].Flags |= 0x100;
	lr._Surfaces[2].Flags |= 0x200;
	World.makeInstance(sint32(Bank.addRetriever(lr)), 0, CVector::Zero);
	const UGlobalPos a = at(0, 0, 2, 2), b = at(0, 3, 6, 6);
	// With both ways open only the length is checked, since either way has three nodes.
	EXPECT_EQ(route(a, b).size(), 3u);
	EXPECT_EQ(route(a, b, 0x100), (TRoute{{0, 0}, {0, 2}, {0, 3}}));
	EXPECT_EQ(route(a, b, 0x200), (TRoute{{0, 0}, {0, 1}, {0, 3}}));
	EXPECT_TRUE(route(a, b, 0x300).empty());
	std::vector<CPathStep> steps;
	World.findPath(a, b, steps, 0x300);
	EXPECT_TRUE(steps.empty());
}

TEST_F(Paths, RoutesCrossLinkedBorderChainsOnly)
{
	const sint32 lr = sint32(Bank.addRetriever(VXTEST::blocks(1, 1, false, 0.f, 2, 2.f)));
	World.makeInstance(lr, 0, CVector::Zero);
	World.makeInstance(lr, 0, CVector(4, 0, 0));
	// The second instance ends at x 8, so the third stands 0.06 away from it, too far for their
	// border chains to be linked.
	World.makeInstance(lr, 0, CVector(8.06f, 0, 0));
	World.makeAllLinks();
	EXPECT_TRUE(route(at(0, 0, 1, 1), at(2, 0, 1, 1)).empty());

	std::vector<CSurfaceNodeRef> nodes;
	World.findAStarPath(at(0, 0, 1, 1), at(1, 0, 3, 1), nodes, 0);
	ASSERT_EQ(nodes.size(), 2u);
	EXPECT_EQ(nodes[1].Instance, 1);
	EXPECT_EQ(nodes[1].Through, 0xFFFF);
	const CChain& through = Bank._Retrievers[0]._Chains[nodes[0].Through];
	// A border chain has a value of -256 or lower on its right instead of a surface, which tells
	// it from a chain between two surfaces of one instance.
	EXPECT_LE(through.Right, -256);

	// The step leaves by the middle vertex of the three of the border chain, and the next step
	// starts there, in its own instance's frame.
	std::vector<CPathStep> steps;
	World.findPath(at(0, 0, 1, 1), at(1, 0, 3, 1), steps, 0);
	ASSERT_EQ(steps.size(), 2u);
	// The border chain at x 4 has its vertices at y 0, 2 and 4. The second instance has its origin
	// at x 4, so the same point is (0, 2) there.
	EXPECT_EQ(steps[0].End.Estimate, CVector(4, 2, 0));
	EXPECT_EQ(steps[1].InstanceId, 1);
	EXPECT_EQ(steps[1].Start.Estimate, CVector(0, 2, 0));
	EXPECT_EQ(steps[1].Start.Surface, 0);
	EXPECT_EQ(steps[1].Path.back(), fixed(3, 1));
}

TEST_F(Paths, AChainOfFourVerticesIsLeftBetweenItsMiddleTwo)
{
	const sint32 lr = sint32(Bank.addRetriever(VXTEST::blocks(2, 1, false, 0.f, 3, 1.f)));
	World.makeInstance(lr, 0, CVector::Zero);
	std::vector<CPathStep> steps;
	World.findPath(at(0, 0, 1, 1), at(0, 1, 4, 1), steps, 0);
	ASSERT_EQ(steps.size(), 2u);
	// Three edges of length 1 put the vertices of the shared chain at y 0, 1, 2 and 3; halfway
	// between the middle two is y 1.5.
	EXPECT_EQ(steps[0].End.Estimate, CVector(3, 1.5f, 0));
}

TEST_F(Paths, InsideASurfaceTheWalkGoesAroundHolesOnTheShorterSide)
{
	const CLocalRetriever lr = ring();
	// One loop is the outer border and the other the hole; without the second there would be
	// nothing to walk around.
	ASSERT_EQ(lr._Surfaces[0].Loops.size(), 2u);
	CCollisionScratch scratch;
	std::vector<CFixedVector2> path;
	// In by the left side, out by the bottom: round the corner between them.
	lr.findPath(ULocalPos(0, CVector(0.5f, 1.75f, 0)), ULocalPos(0, CVector(1.75f, 0.5f, 0)), path, scratch);
	// The straight line keeps x + y at 2.25, so it meets the hole at (1, 1.25) and (1.25, 1).
	// Round the corner (1, 1) that is 0.5 along the border, against 3.5 the other way.
	EXPECT_EQ(path, (std::vector<CFixedVector2>{fixed(0.5f, 1.75f), fixed(1, 1.25f), fixed(1, 1), fixed(1.25f, 1),
	                                            fixed(1.75f, 0.5f)}));
	path.clear();
	lr.findPath(ULocalPos(0, CVector(2.5f, 1.25f, 0)), ULocalPos(0, CVector(1.25f, 2.5f, 0)), path, scratch);
	EXPECT_EQ(path, (std::vector<CFixedVector2>{fixed(2.5f, 1.25f), fixed(2, 1.75f), fixed(2, 2), fixed(1.75f, 2),
	                                            fixed(1.25f, 2.5f)}));
	// Through two opposite sides both ways measure the same: the walk passes two corners.
	path.clear();
	lr.findPath(ULocalPos(0, CVector(0.5f, 1.25f, 0)), ULocalPos(0, CVector(2.5f, 1.25f, 0)), path, scratch);
	ASSERT_EQ(path.size(), 6u);
	EXPECT_EQ(path[1], fixed(1, 1.25f));
	// Either way is accepted, but both corners have to be of the same one: y 1 for both or y 2 for
	// both.
	EXPECT_TRUE((path[2] == fixed(1, 1) && path[3] == fixed(2, 1)) ||
	            (path[2] == fixed(1, 2) && path[3] == fixed(2, 2)));
	EXPECT_EQ(path[4], fixed(2, 1.25f));

	// Clear of the hole, and from its border outwards: straight.
	for (const auto& [a, b] : std::vector<std::pair<CVector, CVector>>{{CVector(0.5f, 0.5f, 0), CVector(2.5f, 0.5f, 0)},
	                                                                   {CVector(1, 1.5f, 0), CVector(0.5f, 1.5f, 0)},
	                                                                   {CVector(0.5f, 1.5f, 0), CVector(1, 1.5f, 0)}})
	{
		path.clear();
		lr.findPath(ULocalPos(0, a), ULocalPos(0, b), path, scratch);
		// The last two lines touch the hole at (1, 1.5) without entering it, so they get no points
		// in between.
		EXPECT_EQ(path, (std::vector<CFixedVector2>{fixed(a.x, a.y), fixed(b.x, b.y)})) << a.x << "," << a.y;
	}
	// The scratch is shared by all the walks above, so each has to put the entries it used back to
	// 0xFFFF; one left behind could mislead the next walk.
	for (uint16 v : scratch.ChainLookup)
		ASSERT_EQ(v, 0xFFFF);
}

TEST_F(Paths, AWalkBetweenTwoSurfacesIsAFatalError)
{
	const CLocalRetriever lr = VXTEST::blocks(2, 1);
	CCollisionScratch scratch;
	std::vector<CFixedVector2> path;
	EXPECT_THROW(lr.findPath(ULocalPos(0, CVector(1, 1, 0)), ULocalPos(1, CVector(5, 1, 0)), path, scratch),
	             EPacsError);
	EXPECT_TRUE(has(Errors, "Try to find a path between 2 points that are not in the same surface (A=0, B=1)"));
	EXPECT_TRUE(has(Warnings, "in VXPACS::CLocalRetriever::findPath()"));
	// Both ends name surface 7, so they agree with each other, but the retriever has just the
	// surfaces 0 and 1; this throws as well.
	EXPECT_THROW(lr.findPath(ULocalPos(7, CVector(1, 1, 0)), ULocalPos(7, CVector(5, 1, 0)), path, scratch),
	             EPacsError);
}

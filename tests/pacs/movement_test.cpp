// Collision tests and movement through the surfaces of the world, doors included.
#include <gtest/gtest.h>

#include <thread>

#include "pacs_test_logs.h"
#include "world_test_kit.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

struct Movement : VXTEST::PacsLogFixture
{
	CRetrieverBank Bank;
	CGlobalRetriever World{&Bank};

	void SetUp() override
	{
		PacsLogFixture::SetUp();
		World.resetWorld();
	}
	sint32 place(const CLocalRetriever& lr, const CVector& origin)
	{
		const sint32 id = sint32(Bank.addRetriever(lr));
		return World.makeInstance(id, 0, origin)._InstanceId;
	}
	UGlobalPos at(sint32 instance, sint32 surface, float x, float y, float z = 1.f)
	{
		return UGlobalPos(instance, ULocalPos(surface, CVector(x, y, z)));
	}
	// A chain by hand: a vertical edge at x from instance 0's surface 0 to the given surface.
	void addWall(float x, sint32 surface)
	{
		CCollisionScratch& s = World._Scratch;
		CCollidingChain c;
		c.LeftSurface = CSurfaceRef(0, 0);
		c.RightSurface = CSurfaceRef(0, surface);
		c.ChainId = uint16(s.CollidingChains.size());
		c.FirstEdgeNode = s.allocEdgeNodes(1);
		s.EdgeNodes[size_t(c.FirstEdgeNode)].Edge.make(CVector2f(x, -5.f), CVector2f(x, 5.f));
		s.CollidingChains.push_back(c);
	}
};

} // namespace

TEST_F(Movement, ContactsComeInTimeOrderOncePerSurface)
{
	place(VXTEST::blocks(3, 1), CVector::Zero);
	// A circle of radius 0.5 from x 0 moving by 4: a wall at x meets it at (x - 0.5) / 4.
	struct Case
	{
		std::vector<std::pair<float, sint32>> Walls;
		std::vector<std::pair<double, sint32>> Contacts;
	};
	const std::vector<Case> cases = {
	    // Equal times keep the order of insertion.
	    {{{3.f, 1}, {3.f, 2}}, {{0.625, 1}, {0.625, 2}}},
	    {{{3.f, 2}, {3.f, 1}}, {{0.625, 2}, {0.625, 1}}},
	    // A later contact for a listed surface is dropped, an earlier one moves it up.
	    {{{3.f, 1}, {3.5f, 1}}, {{0.625, 1}}},
	    {{{3.f, 1}, {3.f, 2}, {2.f, 2}}, {{0.375, 2}, {0.625, 1}}},
	    // A wall surface ends the list.
	    {{{2.f, -1}, {3.f, 1}}, {{0.375, -1}}},
	};
	const CVector2f none[4] = {CVector2f(0, 0), CVector2f(0, 0), CVector2f(0, 0), CVector2f(0, 0)};
	for (size_t k = 0; k < cases.size(); ++k)
	{
		World._Scratch.CollidingChains.clear();
		World._Scratch.resetEdgeNodes();
		for (const auto& [x, surface] : cases[k].Walls)
			addWall(x, surface);
		World.testCollisionWithCollisionChains(World._Scratch, CVector2f(0, 0), CVector2f(4, 0), 0, 0, 0.5f, none, 0);
		const std::vector<CCollisionContact>& c = World._Scratch.CollisionContacts;
		ASSERT_EQ(c.size(), cases[k].Contacts.size()) << k;
		for (size_t i = 0; i < c.size(); ++i)
		{
			EXPECT_NEAR(c[i].Time, cases[k].Contacts[i].first, 1e-6) << k;
			EXPECT_EQ(c[i].Surface, CSurfaceRef(0, cases[k].Contacts[i].second)) << k;
		}
	}
}

TEST_F(Movement, CylinderAndBoxTestsMeetTheChainsOnTheWay)
{
	place(VXTEST::blocks(2, 1), CVector(10, 0, 0));
	const UGlobalPos start = at(0, 0, 2, 2);
	const std::vector<CCollisionContact>* c = World.testCylinderMovement(start, CVector(4, 0, 0), 0.5f, World._Scratch);
	ASSERT_NE(c, nullptr);
	ASSERT_EQ(c->size(), 1u);
	EXPECT_NEAR((*c)[0].Time, 1.5 / 4, 1e-6);
	EXPECT_EQ((*c)[0].Surface, CSurfaceRef(0, 1));
	EXPECT_TRUE(World._Scratch.MoveValid);

	// Towards the outside: the border chain leads nowhere and blocks.
	c = World.testCylinderMovement(start, CVector(0, -4, 0), 0.5f, World._Scratch);
	ASSERT_EQ(c->size(), 1u);
	EXPECT_EQ((*c)[0].Surface.SurfaceIndex, -1);
	EXPECT_EQ(World.testCylinderMovement(at(-1, 0, 2, 2), CVector(4, 0, 0), 0.5f, World._Scratch), nullptr);

	c = World.testBoxMovement(start, CVector(4, 0, 0), CVector2f(0.5f, 0), CVector2f(0, 0.5f), World._Scratch);
	ASSERT_EQ(c->size(), 1u);
	EXPECT_NEAR((*c)[0].Time, 1.5 / 4, 1e-5);
	EXPECT_EQ(
	    World.testBoxMovement(at(-1, 0, 2, 2), CVector(4, 0, 0), CVector2f(1, 0), CVector2f(0, 1), World._Scratch),
	    nullptr);

	// A box turned in place over the chain between the surfaces touches both.
	c = World.testBoxRotation(at(0, 0, 3.75f, 2), CVector2f(0.5f, 0), CVector2f(0, 0.5f), World._Scratch);
	ASSERT_NE(c, nullptr);
	ASSERT_EQ(c->size(), 1u);
	EXPECT_EQ((*c)[0].Surface, CSurfaceRef(0, 1));
	EXPECT_EQ((*c)[0].Time, 0.0);
	EXPECT_FALSE(World._Scratch.MoveValid);
	EXPECT_EQ(World.testBoxRotation(at(-1, 0, 2, 2), CVector2f(1, 0), CVector2f(0, 1), World._Scratch), nullptr);
}

TEST_F(Movement, MovesCrossSurfacesAndInstances)
{
	place(VXTEST::blocks(2, 1), CVector::Zero);
	place(VXTEST::blocks(2, 1), CVector(8, 0, 0));
	World.makeAllLinks();
	CCollisionScratch& s = World._Scratch;

	UGlobalPos p = World.doMove(at(0, 0, 2, 2), CVector(4, 0, 0), 1.f, s, true);
	EXPECT_EQ(p.InstanceId, 0);
	EXPECT_EQ(p.LocalPosition.Surface, 1);
	EXPECT_EQ(p.LocalPosition.Estimate, CVector(6, 2, 1));

	// Over the border chain into the next instance, in its frame; half the delta with t.
	p = World.doMove(at(0, 1, 6, 2), CVector(8, 1, 0), 0.5f, s, true);
	EXPECT_EQ(p.InstanceId, 1);
	EXPECT_EQ(p.LocalPosition.Surface, 0);
	EXPECT_EQ(p.LocalPosition.Estimate, CVector(2, 2.5f, 1));

	// Out of the world: blocked, the start is answered.
	const UGlobalPos start = at(0, 0, 2, 2);
	p = World.doMove(start, CVector(0, -4, 0), 1.f, s, true);
	EXPECT_EQ(p.LocalPosition.Estimate, start.LocalPosition.Estimate);
	EXPECT_EQ(p.LocalPosition.Surface, 0);
}

TEST_F(Movement, MovesFollowTheirTestOrRebuild)
{
	place(VXTEST::blocks(2, 1), CVector::Zero);
	CCollisionScratch& s = World._Scratch;
	const UGlobalPos start = at(0, 0, 2, 2, 3.5f);

	UGlobalPos p = World.doMove(start, CVector::Zero, 1.f, s, true);
	EXPECT_EQ(p.InstanceId, 0);
	EXPECT_EQ(p.LocalPosition.Estimate, start.LocalPosition.Estimate);

	// Chains gathered for another delta: no move.
	World.testCylinderMovement(start, CVector(1, 0, 0), 0.5f, s);
	p = World.doMove(start, CVector(4, 0, 0), 1.f, s, false);
	EXPECT_EQ(p.LocalPosition.Surface, 0);
	EXPECT_EQ(p.LocalPosition.Estimate, start.LocalPosition.Estimate);
	// The same delta moves with the tested chains.
	World.testCylinderMovement(start, CVector(4, 0, 0), 0.5f, s);
	p = World.doMove(start, CVector(4, 0, 0), 1.f, s, false);
	EXPECT_EQ(p.LocalPosition.Surface, 1);
	// t is clamped to 0..1.
	p = World.doMove(start, CVector(1, 0, 0), 7.f, s, true);
	EXPECT_EQ(p.LocalPosition.Estimate.x, 3.f);
	p = World.doMove(at(-1, 0, 2, 2), CVector(1, 0, 0), 1.f, s, true);
	EXPECT_EQ(p.InstanceId, -1);
}

TEST_F(Movement, EdgeLinePrecisionProblems)
{
	place(VXTEST::blocks(2, 1), CVector::Zero);
	CCollisionScratch& s = World._Scratch;
	// Starting on the chain at x 4: blocked, with the reason.
	UGlobalPos p = World.doMove(at(0, 0, 4, 2), CVector(1, 0, 0), 1.f, s, true);
	EXPECT_EQ(p.LocalPosition.Surface, 0);
	EXPECT_EQ(p.LocalPosition.Estimate.x, 4.f);
	EXPECT_TRUE(has(Infos, "COL: Precision Problem: StartOnEdge"));

	// Ending on it: the end moves 1/1024 east and crosses.
	p = World.doMove(at(0, 0, 2, 2), CVector(2, 0, 0), 1.f, s, true);
	EXPECT_EQ(p.LocalPosition.Surface, 1);
	EXPECT_EQ(p.LocalPosition.Estimate, CVector(4.f + 1.f / 1024.f, 2, 1));
	// Moving west onto it, east is back in the start surface.
	p = World.doMove(at(0, 1, 6, 2), CVector(-2, 0, 0), 1.f, s, true);
	EXPECT_EQ(p.LocalPosition.Surface, 1);
	EXPECT_EQ(p.LocalPosition.Estimate, CVector(4.f + 1.f / 1024.f, 2, 1));
}

TEST_F(Movement, ADoorLeadsOutOfTheRoomOntoTheLandscape)
{
	// The landscape block spans -1..3 x -3..1 at height 1; the room's floor 0..2 x 0..2, its
	// door on y 0.
	const sint32 land = place(VXTEST::blocks(1, 1), CVector(-1, -3, 0));
	const sint32 room = place(VXTEST::roomWithDoor(1.f), CVector::Zero);
	World.makeAllLinks();

	const CRetrieverInstance& inst = World.getInstance(room);
	ASSERT_FALSE(inst._EdgeQuad._EdgeEntries.empty());
	bool outside = false;
	for (const CExteriorEdgeEntry& e : inst._EdgeQuad._EdgeEntries)
		outside |= e.Exterior == CSurfaceRef(land, 0);
	EXPECT_TRUE(outside);
	const CLocalRetriever& lr = Bank._Retrievers[1];
	ASSERT_EQ(lr._ExteriorEdgeMesh.ExteriorLinks.size(), 1u);
	const CBorderChainLink& door = inst._BorderChainLinks[lr._ExteriorEdgeMesh.ExteriorLinks[0].BorderChainIndex];
	EXPECT_EQ(door.Instance, land);
	EXPECT_EQ(door.SurfaceId, 0);

	const UGlobalPos in = World.retrievePosition(CVector(1, 1.5f, 1));
	ASSERT_EQ(in.InstanceId, room);
	const UGlobalPos out = World.doMove(in, CVector(0, -2.f, 0), 1.f, World._Scratch, true);
	EXPECT_EQ(out.InstanceId, land);
	EXPECT_EQ(out.LocalPosition.Surface, 0);
	EXPECT_NEAR(World.getGlobalPosition(out).y, -0.5f, 1e-3);
	EXPECT_TRUE(World._ExcludedInstances.empty());

	// And back in again.
	const UGlobalPos back = World.doMove(out, CVector(0, 2.f, 0), 1.f, World._Scratch, true);
	EXPECT_EQ(back.InstanceId, room);
	EXPECT_NEAR(World.getGlobalPosition(back).y, 1.5f, 1e-3);

	// A wall of the room stops the move.
	const UGlobalPos wall = World.doMove(in, CVector(2, 0, 0), 1.f, World._Scratch, true);
	EXPECT_EQ(wall.InstanceId, room);
	EXPECT_EQ(wall.LocalPosition.Estimate.x, in.LocalPosition.Estimate.x);
}

TEST_F(Movement, TheExteriorEdgeMemoryBelongsToItsThread)
{
	place(VXTEST::blocks(1, 1), CVector(-1, -3, 0));
	const sint32 room = place(VXTEST::roomWithDoor(1.f), CVector::Zero);
	World.makeAllLinks();
	const UGlobalPos in = World.retrievePosition(CVector(1, 1.5f, 1));
	ASSERT_EQ(in.InstanceId, room);
	// Two worlds moving out through their doors at once, each on its own thread.
	CRetrieverBank bank2 = Bank;
	CGlobalRetriever world2(&bank2);
	world2.resetWorld();
	world2.makeInstance(0, 0, CVector(-1, -3, 0));
	world2.makeInstance(1, 0, CVector::Zero);
	world2.makeAllLinks();
	sint32 results[2] = {-2, -2};
	std::thread t(
	    [&]
	    {
		    for (int i = 0; i < 20; ++i)
			    results[1] = world2.doMove(in, CVector(0, -2.f, 0), 1.f, world2._Scratch, true).InstanceId;
	    });
	for (int i = 0; i < 20; ++i)
		results[0] = World.doMove(in, CVector(0, -2.f, 0), 1.f, World._Scratch, true).InstanceId;
	t.join();
	EXPECT_EQ(results[0], 0);
	EXPECT_EQ(results[1], 0);
}

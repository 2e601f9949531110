// Position retrieval and the position queries of the world.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "pacs_test_logs.h"
#include "vyx/misc/command.h"
#include "vyx/misc/variable.h"
#include "world_test_kit.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

// Places blocks and rooms in a small world and checks how a point turns into an instance, a
// surface and an estimate, and what the queries answer for good and bad positions. place()
// registers a retriever and makes one instance of it, so instance ids follow the order of the
// calls from 0. Tests that need a different bank build their own world. The verbose setting is
// global and outlives a fixture, so it goes back to 0 after each test.
struct Retrieval : VXTEST::PacsLogFixture
{
	CRetrieverBank Bank;
	CGlobalRetriever World{&Bank};

	void SetUp() override
	{
		PacsLogFixture::SetUp();
		World.resetWorld();
	}
	void TearDown() override
	{
		CLog log;
		ICommand::executeLine("PacsRetrieveVerbose 0", log);
		PacsLogFixture::TearDown();
	}
	sint32 place(const CLocalRetriever& lr, const CVector& origin)
	{
		const sint32 id = sint32(Bank.addRetriever(lr));
		return World.makeInstance(id, 0, origin)._InstanceId;
	}
};

} // namespace

TEST_F(Retrieval, APointOnTheWorldBoxFaceIsRetrieved)
{
	place(VXTEST::blocks(1, 1), CVector::Zero);
	const float top = World.getBBox().getMax().z;
	UGlobalPos p = World.retrievePosition(CVector(2.f, 2.f, top));
	EXPECT_EQ(p.InstanceId, 0);
	EXPECT_EQ(p.LocalPosition.Surface, 0);
	// Landscape snaps to the height of the surface's class.
	EXPECT_EQ(p.LocalPosition.Estimate.z, 1.f);
	// The next float above the top is already outside, so the face itself is the last height that
	// counts. A miss still answers with the given point as its estimate.
	p = World.retrievePosition(CVector(2.f, 2.f, std::nextafter(top, 1000.f)));
	EXPECT_EQ(p.InstanceId, -1);
	EXPECT_EQ(p.LocalPosition.Estimate.x, 2.f);
}

TEST_F(Retrieval, InteriorsWithinSixUnitsOfTheClosestWin)
{
	// Landscape ground at 1; the point 0.5 above it; the interior 6.4 or 6.5 below the point.
	for (const auto& [below, interior] : std::vector<std::pair<float, bool>>{{6.4f, true}, {6.5f, false}})
	{
		// Each round has a world of its own, so the interior of the round before can't be found.
		CRetrieverBank bank;
		CGlobalRetriever world(&bank);
		world.resetWorld();
		bank.addRetriever(VXTEST::blocks(1, 1));
		// The landscape is 0.5 from the point, so the limit is 0.5 + 6 = 6.5. An interior at
		// height -4.9 is 6.4 away and wins; one at -5 is exactly 6.5 away and loses.
		bank.addRetriever(VXTEST::blocks(1, 1, true, 1.5f - below));
		world.makeInstance(0, 0, CVector::Zero);
		world.makeInstance(1, 0, CVector::Zero);
		const UGlobalPos p = world.retrievePosition(CVector(2.f, 2.f, 1.5f));
		EXPECT_EQ(p.InstanceId, interior ? 1 : 0) << below;
		EXPECT_EQ(world.isInterior(p), interior);
	}
}

TEST_F(Retrieval, ExcludedInstancesAreSkippedByTheNextRetrievalOnly)
{
	place(VXTEST::blocks(1, 1), CVector::Zero);
	place(VXTEST::blocks(1, 1, true, 1.f), CVector::Zero);
	const CVector point(2.25f, 2.5f, 1.f);
	// Both instances have their floor at height 1 under the point; at equal distance the interior
	// is preferred.
	EXPECT_EQ(World.retrievePosition(point).InstanceId, 1);
	// The list is used up by one retrieval: the first call skips instance 1 and empties the list,
	// the second finds instance 1 again.
	World._ExcludedInstances = {1};
	EXPECT_EQ(World.retrievePosition(point).InstanceId, 0);
	EXPECT_TRUE(World._ExcludedInstances.empty());
	EXPECT_EQ(World.retrievePosition(point).InstanceId, 1);
	// Only interiors, only landscape.
	EXPECT_EQ(World.retrievePosition(CDoubleVector(point), 0.0, 1).InstanceId, 0);
	// The last argument picks the kind: 1 answered with the landscape, 2 answers with the
	// interior.
	EXPECT_EQ(World.retrievePosition(CDoubleVector(point), 0.0, 2).InstanceId, 1);
}

TEST_F(Retrieval, EstimatesLieOnTheGridAndInTheInstanceFrame)
{
	place(VXTEST::blocks(1, 1), CVector(100.f, 50.f, 0.f));
	const UGlobalPos p = World.retrievePosition(CDoubleVector(102.0003, 51.0007, 1.0));
	ASSERT_EQ(p.InstanceId, 0);
	// The origin comes off first, then the rest is rounded down to 1/1024: 2.0003 * 1024 is about
	// 2048.3, which becomes 2048 and gives 2.
	EXPECT_EQ(p.LocalPosition.Estimate.x, std::floor(2.0003f * 1024.f) / 1024.f);
	EXPECT_EQ(p.LocalPosition.Estimate.y * 1024.f, std::floor(p.LocalPosition.Estimate.y * 1024.f));
	EXPECT_NEAR(p.LocalPosition.Estimate.y, 1.0007f, 1.f / 1024.f);
	EXPECT_NEAR(World.getGlobalPosition(p).x, 102.0003f, 1.f / 1024.f);
	EXPECT_NEAR(World.getDoubleGlobalPosition(p).y, 51.0007, 1.0 / 1024.0);

	// Near an edge the position is pushed inside its surface.
	const UGlobalPos edge = World.retrievePosition(CDoubleVector(100.001, 52.0, 1.0));
	ASSERT_EQ(edge.InstanceId, 0);
	// The point is only 0.001 inside the edge at local x 0, and the answer has to be more than
	// 0.02 away from it.
	EXPECT_GT(edge.LocalPosition.Estimate.x, 0.02f);
	UGlobalPos copy = edge;
	EXPECT_TRUE(World.testPosition(copy));
}

TEST_F(Retrieval, TheIndexedFormCountsStackedSurfacesFromTheLowest)
{
	place(VXTEST::blocks(1, 1, true, 0.f), CVector::Zero);
	place(VXTEST::blocks(1, 1, true, 3.f), CVector::Zero);
	// A value that none of the calls below answers with, so the 0 must have been written by the
	// call.
	sint32 status = 5;
	UGlobalPos p = World.retrievePosition(CDoubleVector(2, 2, 1), 1u, status);
	EXPECT_EQ(status, 0);
	// Index 1 is the upper floor although the point at height 1 is closer to the lower one: the
	// index decides, not the distance. Two floors make index 2 a miss.
	EXPECT_EQ(p.InstanceId, 1);
	EXPECT_EQ(p.LocalPosition.Estimate.z, 3.f);
	p = World.retrievePosition(CDoubleVector(2, 2, 1), 0u, status);
	EXPECT_EQ(p.InstanceId, 0);
	p = World.retrievePosition(CDoubleVector(2, 2, 1), 2u, status);
	EXPECT_EQ(status, -1);
	EXPECT_EQ(p.InstanceId, -1);
	World.retrievePosition(CDoubleVector(2000, 2, 1), 0u, status);
	EXPECT_EQ(status, -1);
}

TEST_F(Retrieval, UnloadedRetrieversGiveNoPosition)
{
	CRetrieverBank bank("zone", 1);
	bank._Retrievers[0] = VXTEST::blocks(1, 1);
	CGlobalRetriever world(&bank);
	world.resetWorld();
	world.makeInstance(0, 0, CVector::Zero);
	// The instance is made while the retriever still has its data; the reset then leaves an
	// instance whose retriever is not loaded.
	bank._Retrievers[0].reset();
	world._ExcludedInstances = {7};
	EXPECT_EQ(world.retrievePosition(CVector(2, 2, 1)).InstanceId, -1);
	// A retrieval that finds nothing loaded leaves the list of excluded instances as it was,
	// unlike one that runs to its end.
	EXPECT_EQ(world._ExcludedInstances, std::vector<uint32>{7});
	sint32 status = 0;
	world.retrievePosition(CDoubleVector(2, 2, 1), 0u, status);
	// -2 tells a place whose data is not loaded from one without such a surface, which is -1.
	EXPECT_EQ(status, -2);
	const UGlobalPos on(0, ULocalPos(0, CVector(2, 2, 7)));
	// With no surface to ask, the height falls back to that of the estimate, the material to all
	// ones and the distance to 0.
	EXPECT_EQ(world.getGroundHeight(on), 7.f);
	EXPECT_EQ(world.getMaterial(on), 0xFFFFFFFFu);
	EXPECT_EQ(world.distanceToSurfaceBorder(on), 0.f);
	float water = 3.f;
	EXPECT_FALSE(world.isWaterPosition(on, water));
}

TEST_F(Retrieval, QueriesOfAPosition)
{
	CLocalRetriever lr = VXTEST::blocks(2, 1);
	lr._Surfaces[1].Flags |= CRetrieverSurface::IsWaterBit;
	lr._Surfaces[1].WaterHeight = 0.75f;
	lr._Surfaces[1].Material = 9;
	place(lr, CVector(10, 0, 0));
	// With the origin at x 10 this is local x 6, in the second block, which spans 4 to 8.
	const UGlobalPos p = World.retrievePosition(CVector(16, 2, 1));
	ASSERT_EQ(p.LocalPosition.Surface, 1);
	EXPECT_EQ(World.getMaterial(p), 9u);
	float water = 0.f;
	EXPECT_TRUE(World.isWaterPosition(p, water));
	EXPECT_EQ(water, 0.75f);
	// On a water surface the ground height is that of the water.
	EXPECT_EQ(World.getGroundHeight(p), 0.75f);
	// Local (6, 2) is the middle of a block of 4 x 4, so each side is 2 away.
	EXPECT_NEAR(World.distanceToSurfaceBorder(p), 2.f, 1e-3);
	EXPECT_EQ(World.getIdentifier(p), "landscape");
	EXPECT_FALSE(World.isInterior(p));

	// No surface, and an instance or a surface beyond its table, count as none.
	const CVector e(1, 2, 3);
	// The retriever has the surfaces 0 and 1 and the world has instance 0 alone, so surface 2 and
	// instance 5 are each the first kind of index that must not be looked up.
	for (const UGlobalPos& bad :
	     {UGlobalPos(0, ULocalPos(-1, e)), UGlobalPos(0, ULocalPos(2, e)), UGlobalPos(5, ULocalPos(0, e))})
	{
		EXPECT_EQ(World.getMaterial(bad), 0xFFFFFFFFu);
		EXPECT_EQ(World.getGroundHeight(bad), 3.f);
		EXPECT_FALSE(World.isWaterPosition(bad, water));
	}
	const UGlobalPos beyond(5, ULocalPos(0, e));
	EXPECT_EQ(World.getLocalRetrieverId(beyond), -1);
	EXPECT_EQ(World.getIdentifier(beyond), "");
	// Without an instance there is no origin to add, so the estimate comes back unchanged.
	EXPECT_EQ(World.getGlobalPosition(beyond), e);
	UGlobalPos b = beyond;
	EXPECT_FALSE(World.testPosition(b));
	EXPECT_FALSE(World.insurePosition(b));
	EXPECT_EQ(World.distanceToSurfaceBorder(beyond), 0.f);
}

TEST_F(Retrieval, VerboseRetrievalReportsMisses)
{
	place(VXTEST::blocks(1, 1), CVector::Zero);
	place(VXTEST::blocks(1, 1), CVector(8, 0, 0));
	// The blocks span x 0 to 4 and 8 to 12, so x 6 falls in the gap between them.
	World.retrievePosition(CVector(6, 2, 0));
	EXPECT_FALSE(has(Warnings, "PACS: unable to retrieve correct position"));
	CLog log;
	ASSERT_TRUE(ICommand::executeLine("PacsRetrieveVerbose 1", log));
	World.retrievePosition(CVector(6, 2, 0));
	EXPECT_TRUE(has(Warnings, "PACS: unable to retrieve correct position (6.000000,2.000000,0.000000)"));
	World.retrievePosition(CVector(2, 2, 0));
	EXPECT_TRUE(
	    has(Infos,
	        "retrievePosition(2.000000,2.000000,0.000000) -> 0/0/(2.000000,2.000000,1.000000) - landscape/Landscape"));
	// Variables are registered among the commands, so the lookup answers a command; the cast gives
	// null if it is missing or no variable.
	IVariable* v = dynamic_cast<IVariable*>(ICommand::findCommand("PacsRetrieveVerbose"));
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->Category, "vyx");
	EXPECT_EQ(v->HelpText, "Allow retrieve position to dump info (uint)");
}

TEST_F(Retrieval, BordersAroundAPosition)
{
	CLocalRetriever lr = VXTEST::blocks(2, 1);
	lr._Surfaces[1].Flags |= CRetrieverSurface::IsWaterBit;
	place(lr, CVector(0, 0, 0));
	place(VXTEST::roomWithDoor(0.f), CVector(200, 0, 0));
	std::vector<CBorderSegment> segments;
	// Full-precision subchains keep their heights; packed ones take the box centre's.
	for (float z : {0.f, 5.f})
	{
		// The height 5 is what the second round expects for packed subchains, while the full ones
		// keep their own 0.
		World.getBorders(UGlobalPos(0, ULocalPos(0, CVector(2, 2, 5))), segments);
		std::map<uint8, int> kinds;
		for (const CBorderSegment& s : segments)
		{
			++kinds[s.Kind];
			if (s.Kind == 3)
			{
				EXPECT_EQ(s.Start.x, 4.f);
				EXPECT_EQ(s.Start.z, z);
			}
		}
		EXPECT_EQ(kinds[3], 1);
		// The outline of two blocks side by side has six edges: two south, two north, one west and
		// one east. The chain at x 4 between land and water is the single one of kind 3.
		EXPECT_EQ(kinds[2], 6);
		EXPECT_EQ(kinds.count(4) + kinds.count(5), 0u);
		// Dropping the full subchains after the first round makes the second one use the packed
		// ones.
		Bank._Retrievers[0]._FullSubChains.clear();
	}

	// Every edge of the room's exterior mesh, however far from the box.
	const CExteriorEdgeMesh& mesh = Bank._Retrievers[1]._ExteriorEdgeMesh;
	CAABBox box;
	box.setCenter(CVector(200.5f, 0.5f, 0));
	box.setHalfSize(CVector(0.2f, 0.2f, 1));
	World.getBorders(box, segments);
	size_t exterior = 0, linked = 0;
	for (const CBorderSegment& s : segments)
		if (s.Kind >= 4)
		{
			++exterior;
			linked += s.Kind == 5;
			EXPECT_GE(s.Start.x, 200.f);
		}
	ASSERT_GE(mesh.Edges.size(), 2u);
	// The mesh is an open line of points, so n entries give n - 1 segments. The check for at least
	// two entries above keeps this from passing with no segment at all.
	EXPECT_EQ(exterior, mesh.Edges.size() - 1);
	// The room has one door, and its edge is the one of kind 5.
	EXPECT_EQ(linked, 1u);
	World.getBorders(UGlobalPos(-1, ULocalPos(0, CVector(2, 2, 0))), segments);
	// The vector still holds the segments of the call before, so this also shows that it is
	// emptied for a position without an instance.
	EXPECT_TRUE(segments.empty());
}

/*
 * Exercises a retriever in memory: point tests against surfaces, border and floor queries, chain
 * insertion and replacement, loops, regions and integrity checks. Most tests lay out square blocks
 * through build(), one surface per block, while others add surfaces and chains by hand to reach a
 * particular case. Queries share one scratch object whose lookup tables must be clear again
 * afterwards, and several tests verify that. Messages captured by the log fixture show which
 * refusal took place.
 */
#include <gtest/gtest.h>

#include "block_retriever.h"
#include "pacs_test_logs.h"
#include "vyx/pacs/local_retriever.h"
#include "vyx/pacs/retriever_instance.h"
#include "vyx/pacs/pacs_error.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

struct LocalRetrieverTest : VXTEST::PacsLogFixture
{
	CCollisionScratch Scratch;
	CLocalRetriever Lr;

	// Blocks of 4 m from the origin, one quad each.
	void build(uint32 bx, uint32 by, bool interior = false)
	{
		VXTEST::CBlockLayout l;
		l.BlocksX = bx, l.BlocksY = by, l.Interior = interior;
		VXTEST::buildBlockRetriever(Lr, l);
	}
	// The height is fixed at 0 and the surface index is passed on unchecked, so tests can also ask
	// about surfaces that do not exist.
	bool inside(sint32 surface, float x, float y)
	{
		return Lr.testPosition(ULocalPos(surface, CVector(x, y, 0)), Scratch);
	}
	// Scans both lookup tables completely, since a single leftover mark could change the answer of
	// a later query. 0xFFFF is the clear value of a chain entry.
	bool scratchClear() const
	{
		for (const CSurfaceLookupEntry& e : Scratch.SurfaceLookup)
			if (!e.isClear())
				return false;
		for (uint16 v : Scratch.ChainLookup)
			if (v != 0xFFFF)
				return false;
		return true;
	}
	// Adds a surface with no chains and an empty height tree, for tests that only need a valid
	// surface index.
	uint32 addSurface()
	{
		return Lr.appendSurface(0, 0, 0, 0, 0, false, 0.f, false, CVector::Zero, CSurfaceQuadTree());
	}
};

} // namespace

TEST_F(LocalRetrieverTest, CrossingCountInsideASquare)
{
	build(1, 1);
	Lr.countSurfaceCrossings(CVector(2, 2, 0), Scratch);
	EXPECT_EQ(Scratch.SurfaceLookup[0].Counter, 2);
	EXPECT_EQ(Scratch.TouchedSurfaces, (std::vector<uint16>{0}));
	// countSurfaceCrossings() leaves its count in the scratch for the caller to read, so it is
	// cleared by hand before the next query uses the same entry.
	Scratch.SurfaceLookup[0].clear();
	EXPECT_TRUE(inside(0, 2, 2));
	EXPECT_TRUE(inside(0, 0.5f, 3.5f));
	EXPECT_FALSE(inside(0, 6, 2));
	EXPECT_FALSE(inside(0, 2, -1));
	// 256 m is the coordinate at which addChain() refuses a vertex as out of range; the point test
	// answers false there.
	EXPECT_FALSE(inside(0, 256, 2));
	EXPECT_FALSE(inside(1, 2, 2));
	EXPECT_TRUE(has(Warnings, "PACS: can't test inexistant surface 1"));
	EXPECT_TRUE(scratchClear());
}

TEST_F(LocalRetrieverTest, BordersBetweenSurfaces)
{
	// Surfaces are numbered row by row from the lower left: 0 and 1 below, 2 and 3 above, with
	// shared borders at x = 4 and y = 4.
	build(2, 2);
	EXPECT_TRUE(inside(0, 2, 2));
	EXPECT_FALSE(inside(1, 2, 2));
	EXPECT_TRUE(inside(3, 6, 6));
	// On the vertical piece between surfaces 0 and 1 both sides hold the point.
	EXPECT_TRUE(inside(0, 4, 2));
	EXPECT_TRUE(inside(1, 4, 2));
	EXPECT_FALSE(inside(2, 4, 2));
	// On the horizontal chain between 0 (below) and 2 (above): near both. Just above it the
	// chain's two ends are below the point, which then lies in 2 only.
	EXPECT_TRUE(inside(0, 2, 4));
	EXPECT_TRUE(inside(2, 2, 4));
	EXPECT_FALSE(inside(0, 2, 4.01f));
	EXPECT_TRUE(inside(2, 2, 4.01f));
	// The test leaves no mark behind, vertical marks included.
	EXPECT_TRUE(scratchClear());
}

// A retrieval exactly on the shared vertical chain leaves its vertical marks in the scratch; a
// later test elsewhere, of a surface it does not touch or touches only off that chain, ignores them.
TEST_F(LocalRetrieverTest, TestAfterRetrievalOnAVerticalChain)
{
	build(2, 2);
	CRetrieverInstance inst;
	inst.make(0, 0, Lr, 0, CVector::Zero);
	// (4, 2) lies on the border between surfaces 0 and 1, so the marks it leaves concern just the
	// two surfaces asked about next.
	inst.retrievePosition(CVector(4, 2, 0), Lr, Scratch);
	EXPECT_FALSE(inside(1, 2, 6)) << "surface 1 is not touched at (2, 6)";
	EXPECT_FALSE(inside(0, 2, 6)) << "surface 0 is crossed at (2, 6) but does not hold it";
	EXPECT_FALSE(inside(1, 2, 6)) << "the answer does not stick";
	EXPECT_TRUE(inside(2, 2, 6));
	// Ignoring old marks must not disable new ones: a point that really is on the vertical chain
	// still counts as inside.
	EXPECT_TRUE(inside(1, 4, 2));
}

TEST_F(LocalRetrieverTest, NotLoadedAnswersNothing)
{
	build(1, 1);
	Lr.setLoaded(false);
	EXPECT_FALSE(inside(0, 2, 2));
	// 0.01 m from the border is a distance at which a loaded retriever moves the point, so the
	// unchanged y shows that nothing was done.
	ULocalPos p(0, CVector(2, 0.01f, 0));
	EXPECT_FALSE(Lr.insurePosition(p));
	EXPECT_EQ(p.Estimate.y, 0.01f);
	// Not being loaded gives 0, whereas an unknown surface in a loaded retriever gives 1e10.
	EXPECT_EQ(Lr.distanceToSurfaceBorder(p), 0.f);
}

TEST_F(LocalRetrieverTest, InsurePositionPushesOffTheBorderAndSnaps)
{
	build(1, 1);
	// Coordinates snap to steps of 1/1024 m: 0.3 * 1024 = 307.2 becomes 307, and x = 2.0003
	// becomes 2. Points 0.01 m from the border, on either side, end up 22/1024 (about 0.021 m)
	// inside.
	struct Case
	{
		float Y;
		bool Moved;
		float Expected;
	} cases[] = {
	    {0.01f, true, 22.f / 1024}, {-0.01f, true, 22.f / 1024}, {0.5f, false, 0.5f}, {0.3f, false, 307.f / 1024}};
	for (const Case& c : cases)
	{
		ULocalPos p(0, CVector(2.0003f, c.Y, 7));
		// The result reports only a push away from the border. 0.3 is changed by snapping and
		// still returns false.
		EXPECT_EQ(Lr.insurePosition(p), c.Moved) << c.Y;
		EXPECT_EQ(p.Estimate.y, c.Expected) << c.Y;
		EXPECT_EQ(p.Estimate.x, 2.f);
		EXPECT_EQ(p.Estimate.z, 7.f);
	}
	ULocalPos bad(3, CVector::Zero);
	EXPECT_FALSE(Lr.insurePosition(bad));
	EXPECT_TRUE(has(Warnings, "PACS: can't insure position to inexistant surface 3"));
}

TEST_F(LocalRetrieverTest, InteriorFloor)
{
	build(2, 1, true);
	// The two heights lie on either side of 400 m above the floor: 399 snaps down to 0, while 401
	// stays as it is.
	for (float dz : {399.f, 401.f})
	{
		ULocalPos p(1, CVector(5, 1, dz));
		bool snapped;
		Lr.snapToInteriorFloor(p, snapped);
		EXPECT_EQ(snapped, dz < 400.f);
		EXPECT_EQ(p.Estimate.z, dz < 400.f ? 0.f : dz);
	}
	// A point of another surface's triangles, and a point just outside the triangles.
	ULocalPos other(0, CVector(5, 1, 3));
	bool snapped;
	Lr.snapToInteriorFloor(other, snapped);
	EXPECT_FALSE(snapped);
	// x = 8.005 is 5 mm beyond the triangles, which end at x = 8; snapping still accepts it.
	ULocalPos edge(1, CVector(8.005f, 1, 3));
	Lr.snapToInteriorFloor(edge, snapped);
	EXPECT_TRUE(snapped);
	EXPECT_EQ(Lr.getGroundHeight(ULocalPos(1, CVector(5, 1, 150))), 0.f);
	// This query reaches less far down than the snap above: from 150 it finds the floor, from 250
	// it returns the point's own height.
	EXPECT_EQ(Lr.getGroundHeight(ULocalPos(1, CVector(5, 1, 250))), 250.f);
	// Here the same 5 mm is too far and the point's height comes back, while the next call, given
	// 0.01, finds the floor at 0.
	EXPECT_EQ(Lr.getGroundHeight(ULocalPos(1, CVector(8.005f, 1, 3))), 3.f);
	EXPECT_EQ(Lr.getInteriorGroundHeight(ULocalPos(1, CVector(8.005f, 1, 3)), 0.01f), 0.f);
}

TEST_F(LocalRetrieverTest, LandscapeGroundHeight)
{
	// Takes index 0, so the surfaces under test are 1 to 3.
	addSurface();
	Lr.appendSurface(0, 0, 0, 0, 0, false, 0.f, false, CVector::Zero, CSurfaceQuadTree(), -3);
	Lr.appendSurface(0, 0, 0, 0, 0, true, 12.5f, false, CVector::Zero, CSurfaceQuadTree(), -3);
	CSurfaceQuadTree tree;
	tree.init(4.f, 1, CVector::Zero, 8.f);
	tree.addPoint(CVector(1, 1, 2));
	tree.addPoint(CVector(2, 1, 4));
	Lr.appendSurface(0, 0, 0, 0, 0, false, 0.f, false, CVector::Zero, tree);
	Lr.setLoaded(true);
	EXPECT_EQ(Lr.getGroundHeight(ULocalPos(1, CVector(0, 0, 50))), -5.f);
	// Surface 2 has the same height class as surface 1, but its water height takes precedence over
	// the -5 of that class.
	EXPECT_EQ(Lr.getGroundHeight(ULocalPos(2, CVector(0, 0, 50))), 12.5f);
	// The tree holds heights 2 and 4, and the query returns 3, midway between them. Outside the
	// tree, or for an invalid index, the point's own height is returned.
	EXPECT_EQ(Lr.getGroundHeight(ULocalPos(3, CVector(0, 0, 50))), 3.f);
	EXPECT_EQ(Lr.getGroundHeight(ULocalPos(3, CVector(20, 0, 50))), 50.f);
	EXPECT_EQ(Lr.getGroundHeight(ULocalPos(9, CVector(0, 0, 50))), 50.f);
	EXPECT_EQ(Lr.getGroundHeight(ULocalPos(-1, CVector(0, 0, 50))), 50.f);
	EXPECT_EQ(Lr.getInteriorGroundHeight(ULocalPos(1, CVector(0, 0, 50)), 0.f), 0.f);
}

TEST_F(LocalRetrieverTest, BorderDistanceChainEndsAndLoops)
{
	build(2, 1);
	// The nearest border of (1, 1.5) is x = 0, and that of (5, 2) is the shared line x = 4, each 1
	// m away.
	EXPECT_FLOAT_EQ(Lr.distanceToSurfaceBorder(ULocalPos(0, CVector(1, 1.5f, 0))), 1.f);
	EXPECT_FLOAT_EQ(Lr.distanceToSurfaceBorder(ULocalPos(1, CVector(5, 2, 0))), 1.f);
	EXPECT_EQ(Lr.distanceToSurfaceBorder(ULocalPos(5, CVector::Zero)), 1e10f);
	EXPECT_EQ(Lr.distanceToSurfaceBorder(ULocalPos(-1, CVector::Zero)), 1e10f);

	// Chain 1 is the vertical border x = 4, upwards, surface 0 on its left.
	EXPECT_EQ(Lr.getChainStart(1), CVector(4, 0, 0));
	EXPECT_EQ(Lr.getChainEnd(1), CVector(4, 4, 0));
	// The second argument picks the side from which the chain is walked; 1 is the right side,
	// where start and end swap.
	EXPECT_EQ(Lr.getChainStart(1, 1), CVector(4, 4, 0));
	EXPECT_EQ(Lr.getChainEnd(1, 1), CVector(4, 0, 0));
	// Each loop of 4 chains: walking around surface 0, the chain after x = 4 is its top border.
	ASSERT_EQ(Lr._Surfaces[0].Loops.size(), 1u);
	EXPECT_EQ(Lr._Surfaces[0].Loops[0].Links.size(), 4u);
	EXPECT_FLOAT_EQ(Lr._Surfaces[0].Loops[0].Length, 16.f);
	const sint32 next = Lr.getLoopSuccessor(1, 0);
	EXPECT_EQ(Lr.getChainStart(uint32(next), 0), CVector(4, 4, 0));
	EXPECT_EQ(Lr.getLoopPredecessor(uint32(next), 0), 1);
	// 7 matches neither side of chain 1, so there is no loop to follow.
	EXPECT_EQ(Lr.getLoopSuccessor(1, 7), -1);

	std::vector<CPolygon> polys;
	Lr.buildLoopPolygons(1, polys);
	ASSERT_EQ(polys.size(), 1u);
	EXPECT_EQ(polys[0].Vertices.size(), 4u);
	Lr.buildFullLoopPolygons(1, polys);
	// The full polygons are appended to the list, not put in its place. They equal the first ones
	// because each border is a straight line with nothing to simplify.
	EXPECT_EQ(polys.size(), 2u);
	EXPECT_EQ(polys[1].Vertices, polys[0].Vertices);
}

TEST_F(LocalRetrieverTest, GatherCollisionChains)
{
	build(2, 1);
	CAABBox box;
	box.setMinMax(CVector(3.5f, 1, 0), CVector(4.5f, 2, 0));
	// The vector is added to the edge points, so the border x = 4 comes out at x = 104. The edge
	// is returned whole, from y = 0 to 4, though the box covers only y 1 to 2.
	Lr.gatherCollisionChains(Scratch, box, CVector2f(100, 0));
	// The cells around x = 4 hold the chains of both blocks; the shared one is among them.
	bool shared = false;
	for (const CCollidingChain& c : Scratch.CollidingChains)
	{
		const CChain& chain = Lr._Chains[c.ChainId];
		EXPECT_EQ(c.LeftSurface.SurfaceIndex, chain.Left);
		EXPECT_EQ(c.RightSurface.SurfaceIndex, chain.Right);
		size_t edges = 0;
		// The edges of a chain form a linked list of indices into EdgeNodes, ended by a negative
		// index.
		for (sint32 n = c.FirstEdgeNode; n >= 0; n = Scratch.EdgeNodes[size_t(n)].Next)
			++edges;
		EXPECT_GE(edges, 1u);
		if (chain.Left == 0 && chain.Right == 1)
		{
			shared = true;
			const CEdgeCollide& e = Scratch.EdgeNodes[size_t(c.FirstEdgeNode)].Edge;
			EXPECT_EQ(e.P0, CVector2f(104, 0));
			EXPECT_EQ(e.P1, CVector2f(104, 4));
		}
	}
	EXPECT_TRUE(shared);
	EXPECT_TRUE(scratchClear());
}

TEST_F(LocalRetrieverTest, AddChainRefusals)
{
	addSurface();
	EXPECT_EQ(Lr.addChain({CVector(0, 0, 0)}, 0, -1), -1);
	EXPECT_TRUE(has(Warnings, "The chain has less than 2 vertices"));
	// Vertices are stored in steps of 1/128 m. 0.002 m is 0.256 of a step, so the three nearby
	// points fall together just as the two identical ones do.
	for (const std::vector<CVector>& v :
	     {std::vector<CVector>{CVector(1, 1, 0), CVector(1, 1, 0)},
	      std::vector<CVector>{CVector(0, 0, 0), CVector(0.001f, 0.001f, 0), CVector(0.002f, 0, 0)}})
	{
		Warnings.clear();
		EXPECT_EQ(Lr.addChain(v, 0, -1), -1);
		EXPECT_TRUE(has(Warnings, "in VXPACS::CLocalRetriever::addChain()"));
		EXPECT_TRUE(has(Warnings, "The chain was snapped to a single point"));
	}
	Warnings.clear();
	EXPECT_EQ(Lr.addChain({CVector(0, 0, 0), CVector(256, 0, 0)}, 0, -1), -1);
	EXPECT_TRUE(has(Warnings, "out of the range"));
	// A refusal returns -1 before anything is stored, so no list has grown.
	EXPECT_TRUE(Lr._Chains.empty() && Lr._SubChains.empty() && Lr._Surfaces[0].ChainLinks.empty());

	// The middle vertex falls on the first one and is dropped, which leaves two vertices even in
	// the full subchain.
	EXPECT_EQ(Lr.addChain({CVector(0, 0, 0), CVector(0.001f, 0, 0), CVector(1, 0, 0)}, 0, -1), 0);
	EXPECT_EQ(Lr._FullSubChains[0].Vertices.size(), 2u);
	EXPECT_EQ(Lr._Chains[0].StartTip, 0xFFFF);

	// With one surface, 1 is the first invalid index. Unlike bad vertices, a bad surface index
	// throws, and the sizes checked below show that it too adds nothing.
	EXPECT_THROW(Lr.addChain({CVector(0, 0, 0), CVector(1, 0, 0)}, 1, -1), EPacsError);
	EXPECT_TRUE(hasAt(Errors, "left surface id MUST be id<1 (id=1)", "VXPACS::CLocalRetriever::storeChain"));
	EXPECT_THROW(Lr.addChain({CVector(0, 0, 0), CVector(1, 0, 0)}, 0, 5), EPacsError);
	EXPECT_TRUE(has(Errors, "right surface id MUST be id<1 (id=5)"));
	EXPECT_EQ(Lr._Chains.size(), 1u);
	EXPECT_EQ(Lr._SubChains.size(), 1u);
	EXPECT_EQ(Lr._Surfaces[0].ChainLinks.size(), 1u);
}

TEST_F(LocalRetrieverTest, BorderNumberingAndLinks)
{
	build(1, 1);
	ASSERT_EQ(Lr._BorderChains.size(), 4u);
	for (size_t b = 0; b < 4; ++b)
	{
		// Border chain b stores -256 - b as its right surface, so its place in _BorderChains can
		// be recovered from the chain: -257 gives 1.
		EXPECT_EQ(Lr._Chains[Lr._BorderChains[b]].Right, -256 - sint32(b));
		EXPECT_EQ(Lr._Surfaces[0].ChainLinks[b].OtherSurface, Lr._Chains[Lr._Surfaces[0].ChainLinks[b].Chain].Right);
	}
	EXPECT_EQ(Lr._Chains[Lr._BorderChains[1]].Right, -257);
}

TEST_F(LocalRetrieverTest, LoopsCloseOrStop)
{
	// Builds a square outline that stops short of its start by the given gap. The optional second
	// chain leads from near that open end back to the start.
	auto loopWith = [this](float gap, bool withSecond)
	{
		Lr.reset();
		addSurface();
		Lr.addChain({CVector(0, 0, 0), CVector(4, 0, 0), CVector(4, 4, 0), CVector(0, 4, 0), CVector(0, gap, 0)}, 0,
		            -256);
		if (withSecond)
			Lr.addChain({CVector(0, gap + 0.5f, 0), CVector(-1, 0.2f, 0), CVector(0, 0.0003f, 0)}, 0, -256);
		Lr.computeLoopsAndTips();
	};
	// 0.0005 m is less than a tenth of a 1/128 m step, so the end snaps onto the start. 0.02 m
	// stays open by a few steps and is still accepted as closed.
	loopWith(0.0005f, false);
	EXPECT_EQ(Lr._Surfaces[0].Loops.size(), 1u);
	loopWith(0.02f, false);
	EXPECT_EQ(Lr._Surfaces[0].Loops.size(), 1u);
	EXPECT_EQ(Lr._Surfaces[0].Loops[0].Links.size(), 1u);
	// A free chain starting within 1.0 of the open end joins the loop.
	loopWith(0.02f, true);
	ASSERT_EQ(Lr._Surfaces[0].Loops.size(), 1u);
	// The same gap closed by itself above, so a free chain nearby is taken before the loop is
	// allowed to close.
	EXPECT_EQ(Lr._Surfaces[0].Loops[0].Links, (std::vector<uint16>{0, 1}));
	EXPECT_EQ(Lr._Chains[1].LeftLoopIndex, 1);
	EXPECT_FLOAT_EQ(Lr._Surfaces[0].Loops[0].Length, Lr._Chains[0].Length + Lr._Chains[1].Length);

	EXPECT_THROW(loopWith(0.05f, false), EPacsError);
	EXPECT_TRUE(hasAt(Errors, "Couldn't close loop on surface=0", "VXPACS::CLocalRetriever::computeLoopsAndTips"));
	EXPECT_TRUE(has(Warnings, "loopCloseDistance=0.05"));
	EXPECT_TRUE(has(Infos, "dump surf 0"));
}

TEST_F(LocalRetrieverTest, RegionsAndChainIds)
{
	build(2, 2);
	EXPECT_EQ(Lr._Regions[0].size(), 1u);
	EXPECT_EQ(Lr._Regions[0][0], (std::vector<sint32>{0, 1, 2, 3}));
	EXPECT_TRUE(Lr._Regions[1].empty());
	EXPECT_TRUE(Lr._Regions[2].empty());

	// Surface 3 of class 1: class 0 spreads into it, and it is a region of class 1 alone.
	for (CRetrieverSurface& s : Lr._Surfaces)
		s.RegionIds[0] = s.RegionIds[1] = -1;
	// The region ids were set back to -1 beforehand so that the rebuild starts from unassigned
	// surfaces.
	Lr._Surfaces[3].CharacterClass = 1;
	Lr.buildRegions();
	EXPECT_EQ(Lr._Regions[0].size(), 1u);
	EXPECT_EQ(Lr._Regions[1], (CLocalRetriever::TRegions{{3}}));

	// Points the link at a border chain that does not have surface 0 on either side.
	// updateChainIds() needs the chain to refer back to the surface and throws when it does not.
	Lr._Surfaces[0].ChainLinks[0].Chain = sint32(Lr._BorderChains[3]);
	EXPECT_THROW(Lr.updateChainIds(), EPacsError);
	EXPECT_TRUE(has(Errors, "Can't find back point to surface 0 on chain"));
}

TEST_F(LocalRetrieverTest, IntegrityCheck)
{
	build(1, 1);
	EXPECT_TRUE(Lr.checkAllSurfaces(CVector::Zero, true));
	EXPECT_FALSE(Lr.checkSurfaceIntegrity(5, CVector::Zero, false));
	// A chain across the middle of the square crosses the vertical borders once each.
	Lr.addChain({CVector(-1, 2, 0), CVector(5, 2.5f, 0)}, 0, -256);
	// Loop entries index the surface's ChainLinks, not the chains. The square has links 0 to 3, so
	// the added chain is link 4.
	Lr._Surfaces[0].Loops[0].Links.push_back(4);
	EXPECT_FALSE(Lr.checkSurfaceIntegrity(0, CVector(1, 0, 0), true));
	size_t issues = 0;
	for (const std::string& t : Warnings.texts())
		issues += t.find("Surface 0 has issue at position") != std::string::npos;
	EXPECT_EQ(issues, 2u);
	// The added chain meets x = 0 near y = 2.08. The passed vector (1, 0, 0) is subtracted in the
	// report, which gives x = -1.
	EXPECT_TRUE(has(Warnings, "Surface 0 has issue at position (-1.000000,2.07"));
	EXPECT_TRUE(has(Warnings, "  -- b1: ("));
}

TEST_F(LocalRetrieverTest, BoxesMovesAndExteriorRuns)
{
	build(2, 1, true);
	std::vector<CAABBox> boxes;
	// A surface without triangles still gets a box, of zero size, so box indices match surface
	// indices.
	addSurface();
	Lr.buildInteriorSurfaceBBoxes(boxes);
	ASSERT_EQ(boxes.size(), 3u);
	EXPECT_EQ(boxes[1].getMin(), CVector(4, 0, 0));
	EXPECT_EQ(boxes[1].getMax(), CVector(8, 4, 0));
	EXPECT_EQ(boxes[2].getHalfSize(), CVector::Zero);

	Lr.moveBy(CVector(1, 2, 3));
	// Subchains use 128 units per metre, so a move by (1, 2) becomes (128, 256). The full
	// subchains are expected to keep their old coordinates.
	EXPECT_EQ(Lr._SubChains[0].Min, CFixedVector2(128, 256));
	EXPECT_EQ(Lr._Surfaces[0].Center, CVector(1, 2, 3));
	EXPECT_EQ(Lr._FullSubChains[0].Vertices[0], CVector(0, 0, 0));

	// A run ends where x changes direction or at a link of -2. Last is inclusive, and vertex 2,
	// where x turns back, belongs to both neighbouring runs; after a -2 the next run starts at a
	// new vertex.
	CExteriorEdgeMesh m;
	m.assignEdges({{CVector(0, 0, 0), 0},
	               {CVector(1, 0, 0), 0},
	               {CVector(2, 0, 0), 0},
	               {CVector(1, 1, 0), 0},
	               {CVector(0, 1, 0), -2},
	               {CVector(5, 5, 0), -1},
	               {CVector(6, 5, 0), -2}});
	ASSERT_EQ(m.Runs.size(), 3u);
	EXPECT_EQ(m.Runs[0].First, 0u);
	EXPECT_EQ(m.Runs[0].Last, 2u);
	EXPECT_TRUE(m.Runs[0].Increasing);
	EXPECT_EQ(m.Runs[1].First, 2u);
	EXPECT_EQ(m.Runs[1].Last, 4u);
	EXPECT_FALSE(m.Runs[1].Increasing);
	EXPECT_EQ(m.Runs[2].First, 5u);
	EXPECT_EQ(m.Runs[2].Last, 6u);
}

TEST_F(LocalRetrieverTest, ReplaceChainReusesSlotsAndRelinks)
{
	build(2, 1);
	// Chain 1 is the shared border x = 4 between surfaces 0 and 1: split it in two.
	const std::vector<uint16> old = Lr._Chains[1].SubChains;
	const size_t chains = Lr._Chains.size();
	CChainSubstitute a, b;
	// The first piece keeps id 1 and so reuses the old slot; the second takes the id just past the
	// end and extends the list.
	a.Chain = 1, a.Left = 0, a.Right = 1, a.Vertices = {CVector(4, 0, 0), CVector(4, 2, 0)};
	b.Chain = uint32(chains), b.Left = 0, b.Right = 1, b.Vertices = {CVector(4, 2, 0), CVector(4, 4, 0)};
	Lr.replaceChain(1, {a, b});
	EXPECT_EQ(Lr._Chains.size(), chains + 1);
	EXPECT_EQ(Lr._Chains[1].SubChains, old);
	EXPECT_EQ(Lr.getChainEnd(uint32(chains)), CVector(4, 4, 0));
	for (uint32 s : {0u, 1u})
	{
		const CRetrieverSurface& surface = Lr._Surfaces[s];
		EXPECT_EQ(surface.ChainLinks.size(), 5u);
		ASSERT_EQ(surface.Loops[0].Links.size(), 5u);
		// The two halves of 2 m replace one border of 4 m, so the loop gains an entry but its
		// length stays 16.
		EXPECT_FLOAT_EQ(surface.Loops[0].Length, 16.f);
		for (uint16 e : surface.Loops[0].Links)
			EXPECT_LT(e, surface.ChainLinks.size());
	}
	// The grid stores subchain and edge indices, so it has to be rebuilt after a replacement
	// before points are tested again.
	Lr.buildChainGrid();
	EXPECT_TRUE(inside(0, 2, 2));
	EXPECT_TRUE(inside(1, 6, 3));
	// Going up from (4, 0), the first half ends at (4, 2), where the new chain takes over.
	EXPECT_EQ(Lr.getLoopSuccessor(1, 0), sint32(chains));
}

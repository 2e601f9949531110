// Interior local retrievers built from collision mesh builds.
#include <gtest/gtest.h>

#include "cmb_grid.h"
#include "pacs_test_logs.h"
#include "vyx/pacs/build_indoor.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

struct BuildIndoor : VXTEST::PacsLogFixture
{
	CCollisionMeshBuild Build;
	CLocalRetriever Lr;
	CVector Translation;
	std::string Error;

	// Build is handed over for change: with recentring its own vertices move, so compare against a
	// copy taken before the call.
	bool build(bool recenter = false) { return computeRetriever(Build, Lr, Translation, Error, recenter); }
	// Values in chain order: -1 for a wall, -256 and below for a border chain, 0 or more for the
	// surface on the other side.
	std::vector<sint32> rights() const
	{
		std::vector<sint32> r;
		for (const CChain& c : Lr._Chains)
			r.push_back(c.Right);
		return r;
	}
};

} // namespace

TEST_F(BuildIndoor, OneRoomGivesOneSurfaceWallsAndASubchainBox)
{
	VXTEST::CCmbGrid g;
	g.QuadsX = 2, g.QuadsY = 2, g.QuadSize = 2.f, g.Origin = CVector(0, 0, 3);
	VXTEST::addCmbGrid(Build, g);
	ASSERT_TRUE(build());
	EXPECT_EQ(Lr._Kind, CLocalRetriever::Interior);
	ASSERT_EQ(Lr._Surfaces.size(), 1u);
	EXPECT_NEAR(Lr._Surfaces[0].Center.x, 2.f, 1e-5);
	EXPECT_NEAR(Lr._Surfaces[0].Center.z, 3.f, 1e-5);
	ASSERT_FALSE(Lr._Chains.empty());
	for (sint32 r : rights())
		EXPECT_EQ(r, -1);
	EXPECT_TRUE(Lr._ExteriorEdgeMesh.Edges.empty());
	EXPECT_EQ(Lr._InteriorTriangles.size(), 8u);
	// The x and y bounds follow the mesh, 0 to 4, but z is centred on 0 with a half size of 10000
	// although the floor lies at 3.
	EXPECT_EQ(Lr._Bounds.getMin().x, 0.f);
	EXPECT_EQ(Lr._Bounds.getMax().y, 4.f);
	EXPECT_EQ(Lr._Bounds.getCenter().z, 0.f);
	EXPECT_EQ(Lr._Bounds.getHalfSize().z, 10000.f);
}

TEST_F(BuildIndoor, TwoMaterialsGiveTwoSurfacesAndAChainBetween)
{
	VXTEST::CCmbGrid g;
	g.QuadsX = 2;
	g.Material = [](uint32 x, uint32) { return sint32(x); };
	VXTEST::addCmbGrid(Build, g);
	// The material splits only through the source node: give the right half its own surface id.
	for (size_t f = 0; f < Build.Faces.size(); ++f)
		Build.Faces[f].Surface = Build.Faces[f].Material;
	ASSERT_TRUE(build());
	EXPECT_EQ(Lr._Surfaces.size(), 2u);
	int between = 0;
	// Walls have a negative Right, so only the chain shared by the two quads is counted.
	for (const CChain& c : Lr._Chains)
		if (c.Right >= 0)
		{
			++between;
			EXPECT_NE(c.Left, c.Right);
		}
	EXPECT_EQ(between, 1);
}

TEST_F(BuildIndoor, InvisibleFloorEdgesGiveBorderChains)
{
	VXTEST::CCmbGrid g;
	g.QuadsX = 2, g.QuadsY = 2;
	VXTEST::addCmbGrid(Build, g);
	VXTEST::hideEdgesAtY(Build, 0.f, 0);
	VXTEST::hideEdgesAtY(Build, 2.f, 0);
	ASSERT_TRUE(build());
	// Each hidden side is two edges long, yet they join into one chain; the two sides get separate
	// numbers, from -256 down.
	std::vector<sint32> r = rights();
	EXPECT_EQ(std::count(r.begin(), r.end(), -256), 1);
	EXPECT_EQ(std::count(r.begin(), r.end(), -257), 1);
	EXPECT_EQ(Lr._BorderChains.size(), 2u);
}

TEST_F(BuildIndoor, RecentringRoundsTheTranslation)
{
	VXTEST::CCmbGrid g;
	g.QuadsX = 1, g.QuadsY = 1, g.QuadSize = 2.f, g.Origin = CVector(9.3f, -5.6f, 6);
	VXTEST::addCmbGrid(Build, g);
	// The quad's centre is (10.3, -4.6), so the move (-10.3, 4.6) becomes (-10, 5) in whole units.
	// z stays 0 although the floor lies at 6.
	ASSERT_TRUE(build(true));
	EXPECT_EQ(Translation, CVector(-10, 5, 0));
	EXPECT_NEAR(Build.Vertices[0].x, -0.7f, 1e-5);
}

TEST_F(BuildIndoor, EdgeIssuesRefuseTheBuildUnmoved)
{
	VXTEST::CCmbGrid g;
	VXTEST::addCmbGrid(Build, g);
	Build.Faces.push_back(Build.Faces[0]);
	// Not zero, so that vertex 0 would show it if the refused build had been moved by this
	// translation.
	Translation = CVector(5, 5, 5);
	const CVector before = Build.Vertices[0];
	EXPECT_FALSE(build());
	EXPECT_TRUE(has(Warnings, "Edge issues reported !!"));
	EXPECT_NE(Error.find("[left face already found]"), std::string::npos);
	EXPECT_EQ(Error.back(), '\n');
	EXPECT_EQ(Build.Vertices[0], before);
	EXPECT_TRUE(Lr._Surfaces.empty());
	// The kind is set even when the build is refused, so only the return value tells success.
	EXPECT_EQ(Lr._Kind, CLocalRetriever::Interior);
}

TEST_F(BuildIndoor, ExteriorDoorsLinkToTheInteriorChainsOnThem)
{
	VXTEST::CCmbGrid g;
	g.QuadSize = 2.f;
	VXTEST::addCmbGrid(Build, g);
	VXTEST::hideEdgesAtY(Build, 0.f, 0);
	VXTEST::hideEdgesAtY(Build, 2.f, 0);
	g.Surface = -1;
	VXTEST::addCmbGrid(Build, g);
	// Must come before the second skin is added: the helper hides matching edges on every face of
	// surface -1, and that skin has to stay without doors.
	VXTEST::hideEdgesAtY(Build, 0.f, -1);
	VXTEST::hideEdgesAtY(Build, 2.f, -1);
	// A second, separate skin without doors.
	g.Origin = CVector(10, 0, 0);
	VXTEST::addCmbGrid(Build, g);
	ASSERT_TRUE(build());

	const std::vector<CExteriorEdge>& e = Lr._ExteriorEdgeMesh.Edges;
	// Each skin gives its four border edges and a closing entry, link -2, that repeats the first
	// start point: 2 * 5 = 10.
	ASSERT_EQ(e.size(), 10u);
	std::vector<sint32> links;
	for (const CExteriorEdge& x : e)
		links.push_back(x.Link);
	EXPECT_EQ(std::count(links.begin(), links.end(), 0), 1);
	EXPECT_EQ(std::count(links.begin(), links.end(), 1), 1);
	EXPECT_EQ(links[4], -2);
	EXPECT_EQ(e[4].Start, e[0].Start);
	EXPECT_EQ(links[9], -2);
	EXPECT_EQ(e[9].Start, e[5].Start);

	ASSERT_EQ(Lr._ExteriorEdgeMesh.ExteriorLinks.size(), 2u);
	for (const CExteriorLink& l : Lr._ExteriorEdgeMesh.ExteriorLinks)
	{
		ASSERT_LT(l.BorderChainIndex, Lr._BorderChains.size());
		EXPECT_EQ(l.ChainId, Lr._BorderChains[l.BorderChainIndex]);
		EXPECT_EQ(l.SurfaceId, 0);
	}
	EXPECT_NE(Lr._ExteriorEdgeMesh.ExteriorLinks[0].ChainId, Lr._ExteriorEdgeMesh.ExteriorLinks[1].ChainId);
	EXPECT_FALSE(has(Warnings, "couldn't find any link"));
}

TEST_F(BuildIndoor, ARingFloorClosesItsTwoBorders)
{
	VXTEST::CCmbGrid g;
	g.QuadsX = 3, g.QuadsY = 3;
	VXTEST::addCmbGrid(Build, g);
	// Drop the middle quad.
	Build.Faces.erase(Build.Faces.begin() + 8, Build.Faces.begin() + 10);
	// Two faces a quad put quad (1, 1), the fifth, at faces 8 and 9. The outer and the inner
	// border each close into a single chain.
	ASSERT_TRUE(build());
	EXPECT_EQ(Lr._Surfaces.size(), 1u);
	EXPECT_EQ(Lr._Chains.size(), 2u);
}

/*
 * Checks a clip cluster built on a quadtree of fixed depth: which leaf an added box is filed in,
 * how models are sorted into lists by their distance limit, and when a wholly visible node spares
 * its models the frustum test. The fixture owns the models and one clip traversal. A test adds
 * models, sets the planes or the camera position on that traversal, runs the cluster's clip with
 * it and reads what the models recorded. The models are taken out of the cluster again before they
 * are destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "test_support.h"
#include "vyx/3d/clip_trav.h"
#include "vyx/3d/quad_grid_clip_cluster.h"
#include "vyx/3d/transform_shape.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// A model that records its clip visits and the frustum flag it saw.
class CVisitModel : public CTransformShape
{
public:
	// Must be set before the cluster is clipped, since traverseClip reads through it unchecked;
	// add() does so before it files the model.
	CClipTrav* Trav = nullptr;
	std::vector<bool> Visits;
	void traverseClip() override { Visits.push_back(Trav->ForceNoFrustumClip); }
};

CAABBox boxAt(const CVector& c, float half = 1.f)
{
	CAABBox b;
	b.setCenter(c);
	b.setHalfSize(CVector(half, half, half));
	return b;
}

class QuadClipClusterTest : public ::testing::Test
{
protected:
	CClipTrav Trav;
	// A cell of 100 x 100 at the origin's corner; 10 steps up to 100.
	CQuadGridClipCluster Cluster{10, 100.f, boxAt(CVector(50.f, 50.f, 0.f), 50.f)};
	// Declared after Cluster and therefore destroyed before it, so TearDown unfiles the models
	// while both sides still exist.
	std::vector<std::unique_ptr<CVisitModel>> Models;

	void TearDown() override
	{
		for (auto& m : Models)
			Cluster.removeModel(m.get());
	}
	CVisitModel* add(const CVector& pos, float distMax)
	{
		Models.emplace_back(new CVisitModel);
		CVisitModel* m = Models.back().get();
		m->Trav = &Trav;
		m->setDistMax(distMax);
		Cluster.addModel(boxAt(pos), m);
		return m;
	}
	// The view: the slab xMin <= x <= xMax (outside in front of each plane).
	void setView(float xMin, float xMax)
	{
		// A point is outside where a plane gives a positive value: xMin - x for the first, x -
		// xMax for the second. With xMax 60, a point at x 90 gives 30 and is out.
		Trav.WorldPlanes = {CPlane(-1.f, 0.f, 0.f, xMin), CPlane(1.f, 0.f, 0.f, -xMax)};
	}
	void clearVisits()
	{
		for (auto& m : Models)
			m->Visits.clear();
	}
};

} // namespace

TEST_F(QuadClipClusterTest, TreeHasFixedDepthAndFilesBoxesByCentre)
{
	const CQuadGridClipClusterQTreeNode& root = Cluster.getRoot();
	ASSERT_FALSE(root.isLeaf());
	EXPECT_TRUE(root.isEmpty());
	const CVector centres[4] = {CVector(25, 25, 0), CVector(75, 25, 0), CVector(25, 75, 0), CVector(75, 75, 0)};
	for (uint i = 0; i < 4; ++i)
	{
		const CQuadGridClipClusterQTreeNode* son = root.getSon(i);
		ASSERT_FALSE(son->isLeaf());
		EXPECT_EQ(son->getArea().getCenter(), centres[i]);
		EXPECT_EQ(son->getArea().getHalfSize(), CVector(25, 25, 25));
		for (uint j = 0; j < 4; ++j)
		{
			EXPECT_TRUE(son->getSon(j)->isLeaf());
			EXPECT_EQ(son->getSon(j)->getSon(0), nullptr);
		}
	}
	// On the dividing lines, the side of the greater coordinate.
	add(CVector(50, 50, 0), -1.f);
	add(CVector(10, 90, 0), -1.f);
	// (50, 50) goes to son 3, whose centre is (75, 75), and there to son 0. (10, 90) goes to son
	// 2, centred on (25, 75), and there to son 2 again.
	EXPECT_FALSE(root.getSon(3)->getSon(0)->isEmpty());
	EXPECT_FALSE(root.getSon(2)->getSon(2)->isEmpty());
	EXPECT_TRUE(root.getSon(0)->isEmpty());
	// The root's box is the union of what was filed, not its area: half size 1 around x 50 and x
	// 10 gives 9 to 51, and around y 50 and y 90 gives 49 to 91.
	EXPECT_EQ(root.BBox.getMin(), CVector(9, 49, -1));
	EXPECT_EQ(root.BBox.getMax(), CVector(51, 91, 1));
	EXPECT_FLOAT_EQ(root.getBBoxExt().RadiusMax, root.BBox.getHalfSize().norm());

	VXTEST::CAssertCounter asserts;
	// Filing a model a second time asserts and changes nothing: the last list still counts two.
	Cluster.addModel(boxAt(CVector(1, 1, 0)), Models[0].get());
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(Cluster.profile(10), 2u);
}

TEST_F(QuadClipClusterTest, DistanceListsFollowTheLeafStep)
{
	CVisitModel* near25 = add(CVector(10, 10, 0), 25.f);
	CVisitModel* always = add(CVector(10, 10, 0), -1.f);
	CVisitModel* beyond = add(CVector(10, 10, 0), 500.f);
	// Ten steps up to 100 make a step of 10, so a limit of 25 falls in list 2. No limit (-1) and a
	// limit past the end (500) share the last list, 10.
	EXPECT_EQ(Cluster.profile(2), 1u);
	EXPECT_EQ(Cluster.profile(10), 2u);
	setView(-1000.f, 1000.f);
	const float radius = CVector(1, 1, 1).norm();
	struct
	{
		float Dist;
		bool NearVisited;
	} cases[] = {{0.5f, true}, {15.f, true}, {29.5f, true}, {30.5f, false}, {5000.f, false}};
	for (const auto& c : cases)
	{
		clearVisits();
		// Puts the camera c.Dist away from the surface of the sphere around the leaf's box, whose
		// centre is (10, 10, 0). The limit of 25 acts by whole steps: the model is still visited
		// at 29.5 and dropped at 30.5.
		Trav.CamPos = CVector(10.f - radius - c.Dist, 10.f, 0.f);
		Cluster.clip(Trav);
		EXPECT_EQ(near25->Visits.size(), c.NearVisited ? 1u : 0u) << c.Dist;
		EXPECT_EQ(always->Visits.size(), 1u) << c.Dist;
		EXPECT_EQ(beyond->Visits.size(), 1u) << c.Dist;
	}
}

TEST_F(QuadClipClusterTest, WhollyVisibleNodesSkipTheFrustumTests)
{
	CVisitModel* left = add(CVector(10, 10, 0), -1.f);
	CVisitModel* leftUp = add(CVector(20, 80, 0), -1.f);
	CVisitModel* edge = add(CVector(60, 10, 0), -1.f);
	CVisitModel* right = add(CVector(90, 90, 0), -1.f);
	// The view covers the left half and cuts the box of the model at x 60.
	setView(-10.f, 60.f);
	Cluster.clip(Trav);
	// Both boxes lie inside the slab, so their nodes force the flag on. The box at x 60 spans 59
	// to 61, is cut by the plane and must be tested by its model.
	EXPECT_EQ(left->Visits, std::vector<bool>{true});
	EXPECT_EQ(leftUp->Visits, std::vector<bool>{true});
	EXPECT_EQ(edge->Visits, std::vector<bool>{false});
	EXPECT_TRUE(right->Visits.empty());
	// The flag is shared traversal state, so the cluster has to put it back after its own models
	// are visited.
	EXPECT_FALSE(Trav.ForceNoFrustumClip);

	// Nothing in view: nothing visited.
	clearVisits();
	setView(200.f, 300.f);
	Cluster.clip(Trav);
	for (auto& m : Models)
		EXPECT_TRUE(m->Visits.empty());
}

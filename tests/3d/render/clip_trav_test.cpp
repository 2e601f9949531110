// The clip traversal: camera clusters, moving models re-filed, the clip walk, LOD characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <vector>

#include "vyx/3d/camera.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/quad_grid_clip_manager.h"
#include "vyx/3d/root_model.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/transform_shape.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// An axis-aligned box volume, in the world.
void setBoxVolume(CCluster* c, const CVector& bmin, const CVector& bmax)
{
	// The normals point outwards, so a point is inside when no plane gives a positive value. For x
	// from 0 to 10, x = 5 gives -5 on both planes and x = 15 gives 5 on the first. A point on a
	// face gives 0, which lets it belong to two touching boxes.
	c->_Volume = {CPlane(1, 0, 0, -bmax.x), CPlane(-1, 0, 0, bmin.x), CPlane(0, 1, 0, -bmax.y),
	              CPlane(0, -1, 0, bmin.y), CPlane(0, 0, 1, -bmax.z), CPlane(0, 0, -1, bmin.z)};
	c->WorldBox.setMinMax(bmin, bmax);
}

// A clip manager that takes every model it is asked to file.
class CTakingClipManager : public CQuadGridClipManager
{
public:
	std::vector<CTransform*> Linked;
	bool linkModel(CTransform* model) override
	{
		// The model is only recorded and not linked anywhere, so it ends up without a clip parent;
		// returning true says that it was taken.
		Linked.push_back(model);
		return true;
	}
};

// Tests build clusters and models with the helpers, place the camera, run the traversal directly
// and then read the visibility flags. No frame is rendered, so the traversal's camera and frustum
// are set by hand.
class ClipWalkTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The registry is shared by the process, so classes registered by an earlier test are
		// dropped before they are registered again.
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		Scene.initDefaultRoots();
		Camera = static_cast<CCamera*>(Scene.createModel(CameraClassId));
		Camera->setClusterSystem(CTransform::AutoClusterSystem);
		Trav().Camera = Camera;
		Trav().setFrustum(CFrustum(-1, 1, -1, 1, 1, 1000));
	}
	void TearDown() override
	{
		// Clusters leave the grid before the scene that created them is released. A test may have
		// erased one already, so erasing twice must be harmless.
		for (CCluster* c : Clusters)
			Trav().eraseClusterFromGrid(c);
		Scene.release();
	}
	CClipTrav& Trav() { return Scene.getClipTrav(); }
	CCluster* cluster(CInstanceGroup* group, const CVector& bmin, const CVector& bmax, CCluster* father = nullptr)
	{
		auto* c = static_cast<CCluster*>(Scene.createModel(ClusterClassId));
		// A new cluster is cut from the hierarchy and from the root's clip sons. Left under the
		// root it would be walked wherever the camera is, and the tests could not tell which
		// clusters the grid chose.
		c->hrcUnlink();
		Scene.getRoot()->clipDelChild(c);
		c->OwnerGroup = group;
		c->FatherCluster = father;
		if (father)
			father->ChildClusters.push_back(c);
		// The volume has to be set before the cluster is inserted in the grid.
		setBoxVolume(c, bmin, bmax);
		Trav().insertClusterInGrid(c);
		Clusters.push_back(c);
		return c;
	}
	void cameraAt(const CVector& p)
	{
		CMatrix m;
		m.setPos(p);
		Trav().setCamMatrix(m);
	}
	// A plain model, clip son of the given parent only.
	CTransform* modelUnder(CTransform* parent)
	{
		// New models start as clip sons of the root; without the unlinking, the model would be
		// reached whether or not its parent is walked.
		CTransform* m = Scene.createModel(TransformClassId);
		Scene.getRoot()->clipDelChild(m);
		parent->clipAddChild(m);
		return m;
	}
	bool isClipSonOf(CTransform* son, CTransform* parent)
	{
		for (uint32 i = 0; i < son->clipGetNumParents(); ++i)
			if (son->clipGetParent(i) == parent)
				return true;
		return false;
	}

	CScene Scene{true};
	CCamera* Camera = nullptr;
	std::vector<CCluster*> Clusters;
	// The groups stay empty: only their addresses matter, to tell one cluster system from another.
	CInstanceGroup GroupA, GroupB;
};

} // namespace

TEST_F(ClipWalkTest, ClustersAtAPointAreTheInnermostOrTheRoot)
{
	CCluster* outer = cluster(&GroupA, CVector(0, 0, 0), CVector(100, 100, 100));
	CCluster* inner = cluster(&GroupA, CVector(10, 10, 10), CVector(20, 20, 20), outer);
	CCluster* other = cluster(&GroupB, CVector(50, 50, 50), CVector(60, 60, 60));
	std::vector<CCluster*> found;
	EXPECT_TRUE(Trav().findClustersAt(found, CVector(15, 15, 15)));
	// The point is inside the outer box too, but a father gives way to its child when both hold
	// the point.
	EXPECT_EQ(found, (std::vector<CCluster*>{inner}));
	found.clear();
	Trav().findClustersAt(found, CVector(55, 55, 55));
	// The second cluster lies inside the outer one but is not linked to it as a child, so both are
	// returned. Their order is left open, hence the searches.
	EXPECT_EQ(found.size(), 2u);
	EXPECT_NE(std::find(found.begin(), found.end(), other), found.end());
	EXPECT_NE(std::find(found.begin(), found.end(), outer), found.end());
	found.clear();
	Trav().findClustersAt(found, CVector(-5, 500, 3));
	EXPECT_EQ(found, (std::vector<CCluster*>{Scene.getRootCluster()}));

	// Out of the grid, a cluster is not found.
	Trav().eraseClusterFromGrid(inner);
	EXPECT_EQ(inner->GridIterator.getNode(), nullptr);
	found.clear();
	Trav().findClustersAt(found, CVector(15, 15, 15));
	// The outer cluster still lists the erased one among its children, so what counts is presence
	// in the grid and not the father link.
	EXPECT_EQ(found, (std::vector<CCluster*>{outer}));
}

TEST_F(ClipWalkTest, TheCameraClustersAloneAreWalked)
{
	CCluster* outer = cluster(&GroupA, CVector(0, 0, 0), CVector(100, 100, 100));
	CCluster* inner = cluster(&GroupA, CVector(10, 10, 10), CVector(20, 20, 20), outer);
	// This cluster has the same box as the outer one but belongs to another group and has no
	// child, so it is the innermost of its own group.
	CCluster* foreign = cluster(&GroupB, CVector(0, 0, 0), CVector(100, 100, 100));
	CTransform* inInner = modelUnder(inner);
	CTransform* inOuter = modelUnder(outer);
	CTransform* inForeign = modelUnder(foreign);
	CTransform* outside = modelUnder(Scene.getRootCluster());
	Trav().setTrackVisibleClusters(true);

	cameraAt(CVector(15, 15, 15));
	Trav().traverse();
	EXPECT_TRUE(inInner->isClipVisible());
	EXPECT_FALSE(inOuter->isClipVisible());
	// The automatic system takes the innermost clusters of every group.
	EXPECT_TRUE(inForeign->isClipVisible());
	EXPECT_FALSE(outside->isClipVisible());
	std::vector<CCluster*> seen = Trav().getVisibleClusters();
	// Both lists are sorted by address because the order of the visible clusters is not part of
	// what is checked.
	std::sort(seen.begin(), seen.end());
	std::vector<CCluster*> expected{inner, foreign};
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(seen, expected);
	// The camera clusters are clip sons of the root only during the walk.
	EXPECT_FALSE(isClipSonOf(inner, Scene.getRoot()));
	EXPECT_FALSE(inner->CameraInside);

	// Outside every cluster: the root cluster.
	cameraAt(CVector(500, 500, 500));
	Trav().traverse();
	EXPECT_FALSE(inInner->isClipVisible());
	// Leaving the visible list resets the index to -1, so no stale position remains.
	EXPECT_EQ(inInner->getIndexInVisibleList(), -1);
	EXPECT_TRUE(outside->isClipVisible());
	EXPECT_EQ(Trav().getVisibleClusters(), (std::vector<CCluster*>{Scene.getRootCluster()}));

	// A fixed cluster system ignores the clusters of other groups, even around the camera.
	Camera->setClusterSystem(&GroupB);
	cameraAt(CVector(15, 15, 15));
	Trav().traverse();
	EXPECT_TRUE(inForeign->isClipVisible());
	EXPECT_FALSE(inInner->isClipVisible());
	// A fixed system does not narrow the choice to the innermost cluster as the automatic one
	// does: each cluster of the group around the camera is taken.
	Camera->setClusterSystem(&GroupA);
	Trav().traverse();
	// Both clusters of group A hold the camera: both are walked.
	EXPECT_TRUE(inInner->isClipVisible());
	EXPECT_TRUE(inOuter->isClipVisible());
	EXPECT_FALSE(inForeign->isClipVisible());
	// With no cluster system the camera uses the root cluster, although it still stands inside
	// three others.
	Camera->setClusterSystem(nullptr);
	Trav().traverse();
	EXPECT_TRUE(outside->isClipVisible());
	EXPECT_FALSE(inInner->isClipVisible());
}

TEST_F(ClipWalkTest, AModelReachedTwiceIsListedOnce)
{
	// The model keeps its place under the root and gets two more clip parents below, so a single
	// walk can meet it more than once.
	CTransform* m = Scene.createModel(TransformClassId);
	m->setIsRenderable(true);
	CCluster* c = cluster(&GroupA, CVector(0, 0, 0), CVector(10, 10, 10));
	c->clipAddChild(m);
	Scene.getRootCluster()->clipAddChild(m);
	Camera->setClusterSystem(&GroupA);
	cameraAt(CVector(5, 5, 5));
	Trav().traverse();
	// Reached through the root and through the camera's cluster.
	EXPECT_TRUE(m->isClipVisible());
	uint32 listed = 0;
	// The loop stops at the traversal's counter, not at the size of the list, because only the
	// entries below the counter belong to the current walk.
	for (uint32 i = 0; i < Trav()._CurrentNumVisibleModels; ++i)
		listed += Trav()._VisibleList[i] == m;
	EXPECT_EQ(listed, 1u);
	EXPECT_EQ(Scene.getRenderTrav().getNumRenderModels(), 1u);

	// A hidden model leaves every list at the next walk.
	m->hide();
	// These two calls carry the hidden state to the model by hand, since this test does not run
	// the hierarchy traversal.
	m->update();
	m->updateWorld();
	Trav().traverse();
	EXPECT_FALSE(m->isClipVisible());
	EXPECT_EQ(Scene.getRenderTrav().getNumRenderModels(), 0u);
}

TEST_F(ClipWalkTest, MovingModelsAreFiledIntoTheirClusters)
{
	CCluster* left = cluster(&GroupA, CVector(0, 0, 0), CVector(10, 10, 10));
	CCluster* right = cluster(&GroupA, CVector(10, 0, 0), CVector(20, 10, 10));
	CCluster* foreign = cluster(&GroupB, CVector(0, 0, 0), CVector(20, 10, 10));
	auto* both = static_cast<CTransformShape*>(Scene.createModel(TransformShapeClassId));
	both->setClusterSystem(&GroupA);
	// x = 10 is the face shared by the left and right boxes, so the point lies in both.
	both->setPos(CVector(10, 5, 5));
	auto* one = static_cast<CTransformShape*>(Scene.createModel(TransformShapeClassId));
	one->setClusterSystem(&GroupA);
	one->setPos(CVector(15, 5, 5));
	auto* autoSys = static_cast<CTransformShape*>(Scene.createModel(TransformShapeClassId));
	autoSys->setClusterSystem(CTransform::AutoClusterSystem);
	autoSys->setPos(CVector(5, 5, 5));
	auto* managed = static_cast<CTransformShape*>(Scene.createModel(TransformShapeClassId));
	managed->setClusterSystem(CTransform::AutoClusterSystem);
	// Freezing is what sets this model apart from the other automatic one: it goes to the clip
	// manager instead of the root cluster.
	managed->freezeHRC();
	CTakingClipManager manager;
	Trav().setQuadGridClipManager(&manager);

	Scene.updateModels();
	// The order matters: the hierarchy traversal collects the moved models, and the clip traversal
	// then files exactly those into clusters.
	Scene.getHrcTrav().traverse();
	ASSERT_EQ(Scene.getHrcTrav()._MovingObjects.size(), 4u);
	Trav().traverse();
	// On the border of two clusters of its group: in both, out of the root.
	EXPECT_TRUE(isClipSonOf(both, left));
	EXPECT_TRUE(isClipSonOf(both, right));
	EXPECT_FALSE(isClipSonOf(both, foreign));
	EXPECT_FALSE(isClipSonOf(both, Scene.getRoot()));
	EXPECT_EQ(both->clipGetNumParents(), 2u);
	EXPECT_TRUE(isClipSonOf(one, right));
	EXPECT_EQ(one->clipGetNumParents(), 1u);
	// The automatic marker matches no cluster; without the quad-grid flag, the root cluster.
	EXPECT_TRUE(isClipSonOf(autoSys, Scene.getRootCluster()));
	EXPECT_EQ(autoSys->clipGetNumParents(), 1u);
	EXPECT_EQ(manager.Linked, (std::vector<CTransform*>{managed}));
	EXPECT_EQ(managed->clipGetNumParents(), 0u);

	// Moved again: it leaves its old clusters.
	one->setPos(CVector(5, 5, 5));
	Scene.updateModels();
	Scene.getHrcTrav().traverse();
	Trav().traverse();
	EXPECT_TRUE(isClipSonOf(one, left));
	EXPECT_EQ(one->clipGetNumParents(), 1u);
	// The manager is a local object, so the traversal must let go of it before the test returns.
	Trav().setQuadGridClipManager(nullptr);
}

TEST_F(ClipWalkTest, TheFarthestSkeletonsShowTheirLodCharacters)
{
	std::list<CSkeletonModel> skels(25);
	std::vector<CScene::ItSkeletonModelList> its;
	float d = 1.f;
	for (CSkeletonModel& s : skels)
	{
		// A distance, a LOD shape and clip visibility together make a skeleton a candidate. The 25
		// skeletons stand 1 to 25 units away and are also marked dirty, so that the walk can be
		// seen to clear the mark.
		s.setLodCharacterDistance(100.f);
		s.getCLodInstance().ShapeId = 0;
		s.setClipVisible(true);
		s.setWorldPosition(CVector(0, d, 0));
		s.dirtSkinRenderListsOfSkeleton();
		d += 1.f;
		its.push_back(Scene.appendSkeletonModelToList(&s));
	}
	cameraAt(CVector::Zero);
	Trav().traverse();
	int index = 0;
	for (const CSkeletonModel& s : skels)
	{
		// Twenty skeletons may stay in full form, so indices 20 to 24, at distances 21 to 25,
		// become LOD characters.
		EXPECT_EQ(s.isDisplayedAsLodCharacter(), index >= 20) << index;
		EXPECT_FALSE(s.areSkinRenderListsDirty());
		++index;
	}
	// The priority is the distance over the LOD distance, 1 / 100 = 0.01 for the nearest.
	EXPECT_FLOAT_EQ(skels.front().getLodCharacterPriority(CVector::Zero), 0.01f);

	// Twenty or fewer candidates: no sort, all in full form.
	for (int i = 0; i < 5; ++i)
	{
		// The last five entries are the farthest skeletons, which leaves exactly 20 in the scene's
		// list.
		Scene.eraseSkeletonModelToList(its.back());
		its.pop_back();
	}
	Trav().balanceSkeletonLodCharacters();
	for (const CSkeletonModel& s : skels)
	{
		if (s.getWorldPosition().y <= 20.f)
		{
			EXPECT_FALSE(s.isDisplayedAsLodCharacter());
		}
	}

	// A skeleton without a LOD character, or not clip-visible, keeps its display.
	CSkeletonModel none;
	none.setLodCharacterDistance(1.f);
	none.setClipVisible(true);
	// Zero means that the skeleton is no candidate; by distance alone the value would be 100 / 1 =
	// 100.
	EXPECT_EQ(none.getLodCharacterPriority(CVector(0, 100, 0)), 0.f);
	none.getCLodInstance().ShapeId = 0;
	none.setClipVisible(false);
	EXPECT_EQ(none.getLodCharacterPriority(CVector(0, 100, 0)), 0.f);
	for (auto& it : its)
		Scene.eraseSkeletonModelToList(it);
}

TEST_F(ClipWalkTest, LodCharacterKeysAboveOneSaturate)
{
	CSkeletonModel nearer, beyond;
	for (CSkeletonModel* s : {&nearer, &beyond})
	{
		s->setLodCharacterDistance(10.f);
		s->getCLodInstance().ShapeId = 0;
		s->setClipVisible(true);
	}
	// Priorities 0.5 and 3: the second's key would overflow 32 bits.
	nearer.setWorldPosition(CVector(0, 5, 0));
	beyond.setWorldPosition(CVector(0, 30, 0));
	// The farther skeleton is added first, so the result has to come from the sorting and not from
	// the order of insertion.
	auto a = Scene.appendSkeletonModelToList(&beyond);
	auto b = Scene.appendSkeletonModelToList(&nearer);
	Scene.setMaxSkeletonsInNotCLodForm(1);
	cameraAt(CVector::Zero);
	// The full walk is not run here, so the traversal is updated by hand before the balancing.
	Trav().update();
	Trav().balanceSkeletonLodCharacters();
	EXPECT_FALSE(nearer.isDisplayedAsLodCharacter());
	EXPECT_TRUE(beyond.isDisplayedAsLodCharacter());
	ASSERT_EQ(Trav().SkeletonPriorities.size(), 2u);
	// The keys are sorted in ascending order, so the farther skeleton comes last. Its key stops at
	// the 32-bit maximum; if it wrapped round, it could sort before the nearer one and stay in
	// full form.
	EXPECT_EQ(Trav().SkeletonPriorities[1].first, 0xffffffffu);
	// Both skeletons are local and must leave the scene's list before they are destroyed.
	Scene.eraseSkeletonModelToList(a);
	Scene.eraseSkeletonModelToList(b);
}

TEST_F(ClipWalkTest, RootModelVisitsItsSonsOnly)
{
	auto* group = static_cast<CRootModel*>(Scene.createModel(RootModelClassId));
	Scene.getRoot()->clipDelChild(group);
	CTransform* son = modelUnder(group);
	// The walk is started at the group itself. It passes visibility on to its son but does not
	// enter the visible list, so its own flag stays false and its index stays -1.
	group->traverseClip();
	EXPECT_TRUE(son->isClipVisible());
	EXPECT_FALSE(group->isClipVisible());
	EXPECT_EQ(group->getIndexInVisibleList(), -1);
}

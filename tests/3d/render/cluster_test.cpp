// Portal clusters (volume, walks through portals, record) and the quad-grid clip manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_3d.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/portal.h"
#include "vyx/3d/quad_grid_clip_cluster.h"
#include "vyx/3d/quad_grid_clip_manager.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/stream.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// A portal across x = at, y and z in [-5, 5], between two clusters.
struct CTestPortal
{
	CPortal Portal;
	CTestPortal(float at, CCluster* a, CCluster* b)
	{
		Portal.setPolygon({CVector(at, -5, -5), CVector(at, 5, -5), CVector(at, 5, 5), CVector(at, -5, 5)});
		CMatrix m;
		m.identity();
		Portal.applyMatrix(m);
		Portal.attachCluster(a);
		Portal.attachCluster(b);
		a->linkPortal(&Portal);
		b->linkPortal(&Portal);
	}
};

class ClusterTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		Scene.initDefaultRoots();
		Trav().setTrackVisibleClusters(true);
		// A pyramid around everything, the camera at the origin.
		Trav().WorldPlanes = {CPlane(-1, 0, 0, -1000), CPlane(1, 0, 0, -1000), CPlane(0, 1, 0, -1000),
		                      CPlane(0, -1, 0, -1000), CPlane(0, 0, 1, -1000), CPlane(0, 0, -1, -1000)};
		Trav().CamPos = CVector::Zero;
	}
	void TearDown() override
	{
		Scene.release();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
	}
	CClipTrav& Trav() { return Scene.getClipTrav(); }
	CCluster* cluster()
	{
		auto* c = static_cast<CCluster*>(Scene.createModel(ClusterClassId));
		c->hrcUnlink();
		Scene.getRoot()->clipDelChild(c);
		return c;
	}
	std::vector<CCluster*> walkFrom(CCluster* c)
	{
		Trav().VisibleClusters.clear();
		c->traverseClip();
		return Trav().getVisibleClusters();
	}

	CScene Scene{true};
};

size_t count(const std::vector<CCluster*>& v, CCluster* c)
{
	return size_t(std::count(v.begin(), v.end(), c));
}

} // namespace

TEST(ClusterVolumeTest, VolumeFromTrianglesAndPointTests)
{
	CCluster c;
	EXPECT_EQ(c.getEnvironmentFx(), "no fx");
	EXPECT_EQ(c.getSoundGroupId(), nullptr);
	// An empty volume holds every point.
	EXPECT_TRUE(c.isIn(CVector(1e6f, 0, 0)));
	// Two faces of the unit cube, normals outwards (-z and -y).
	EXPECT_TRUE(c.makeVolume(CVector(0, 0, 0), CVector(0, 1, 0), CVector(1, 0, 0)));
	EXPECT_TRUE(c.makeVolume(CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 0, 1)));
	ASSERT_EQ(c._LocalVolume.size(), 2u);
	// Coplanar within 0.005: nothing changes.
	EXPECT_TRUE(c.makeVolume(CVector(5, 5, 0.004f), CVector(6, 5, 0), CVector(5, 6, 0)));
	EXPECT_EQ(c._LocalVolume.size(), 2u);
	// Wholly outside the -z face.
	EXPECT_FALSE(c.makeVolume(CVector(0, 0, -1), CVector(1, 0, -1), CVector(0, 1, -2)));
	EXPECT_EQ(c._LocalVolume.size(), 2u);

	EXPECT_TRUE(c.isIn(CVector(0.5f, 0.5f, 0.5f)));
	EXPECT_TRUE(c.isIn(CVector(0.5f, 0.5f, -0.004f)));
	EXPECT_FALSE(c.isIn(CVector(0.5f, 0.5f, -0.01f)));
	EXPECT_TRUE(c.isIn(CVector(0.5f, 0.5f, -1.f), 1.5f));
	EXPECT_FALSE(c.isIn(CVector(0.5f, 0.5f, -2.f), 1.5f));
	CAABBox box;
	box.setMinMax(CVector(0, -3, -3), CVector(1, -1, -1));
	EXPECT_FALSE(c.isIn(box));
	box.setMinMax(CVector(0, -3, -3), CVector(1, 1, 1));
	EXPECT_TRUE(c.isIn(box));
	CVector a(0.5f, 0.5f, -5), b(0.5f, 0.5f, 5);
	EXPECT_TRUE(c.isIn(a, b));
	EXPECT_NEAR(a.z, 0.f, 1e-5f);
	EXPECT_FLOAT_EQ(b.z, 5.f);
	CVector d(0, -2, -5), e(0, -2, 5);
	EXPECT_FALSE(c.isIn(d, e));

	// Placed by a matrix, the world volume follows.
	CMatrix m;
	m.identity();
	m.setPos(CVector(0, 0, 10));
	c.setWorldMatrix(m);
	EXPECT_TRUE(c.isIn(CVector(0.5f, 0.5f, 10.5f)));
	EXPECT_FALSE(c.isIn(CVector(0.5f, 0.5f, 9.5f)));
	EXPECT_FALSE(c.isIn(CVector(0.5f, 0.5f, 0.5f)));
	// Baked: both volumes move.
	c.applyMatrix(m);
	EXPECT_TRUE(c.isIn(CVector(0.5f, 0.5f, 20.5f)));
	EXPECT_NEAR(c._LocalVolume[0] * CVector(0, 0, 10), 0.f, 1e-5f);
}

TEST(ClusterVolumeTest, RecordRoundTripsAndOlderVersionsRead)
{
	CCluster c;
	c.ClusterName = "hall";
	c.makeVolume(CVector(0, 0, 0), CVector(0, 1, 0), CVector(1, 0, 0));
	c.SeesFather = true;
	c.HeardFromFather = true;
	c.setSoundGroup("echo");
	const std::vector<uint8> bytes = VX3DTEST::writeBytes(c);

	CCluster back;
	VX3DTEST::readBytes(back, bytes);
	EXPECT_EQ(back.ClusterName, "hall");
	ASSERT_EQ(back._LocalVolume.size(), 1u);
	EXPECT_FLOAT_EQ(back._LocalVolume[0].c, c._LocalVolume[0].c);
	EXPECT_EQ(back._Volume.size(), 1u);
	EXPECT_TRUE(back.SeesFather);
	EXPECT_FALSE(back.SeenFromFather);
	EXPECT_TRUE(back.HeardFromFather);
	EXPECT_FALSE(back.HearsFather);
	EXPECT_EQ(back.getSoundGroup(), "echo");
	// "no fx" is written empty and read back as "no fx".
	EXPECT_EQ(back.getEnvironmentFx(), "no fx");
	EXPECT_EQ(VX3DTEST::writeBytes(back), bytes);

	// A version-2 record: the sound flags take the visibility flags.
	CMemStream v2(false);
	uint32 planes = 0;
	std::string name = "old", group, fx;
	CAABBox box;
	bool sees = true, seen = false;
	v2.serialVersion(2);
	v2.serial(name);
	v2.serial(planes);
	v2.serial(box);
	v2.serial(sees, seen);
	v2.serial(group, fx);
	CCluster old;
	old.HearsFather = false;
	old.HeardFromFather = true;
	VX3DTEST::readBytes(old, std::vector<uint8>(v2.buffer(), v2.buffer() + v2.length()));
	EXPECT_EQ(old.ClusterName, "old");
	EXPECT_TRUE(old.HearsFather);
	EXPECT_FALSE(old.HeardFromFather);
	EXPECT_EQ(old.getEnvironmentFx(), "no fx");

	// Truncated, a plane count beyond the data, a newer version: stream exceptions.
	CCluster bad;
	const std::vector<uint8> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
	EXPECT_THROW(VX3DTEST::readBytes(bad, cut), VXMISC::Exception);
	std::vector<uint8> huge = bytes;
	// After the version (1 byte) and the name (4 + 4 bytes): the plane count.
	huge[9] = 0xff;
	huge[10] = 0xff;
	huge[11] = 0xff;
	EXPECT_THROW(VX3DTEST::readBytes(bad, huge), VXMISC::Exception);
	std::vector<uint8> newer = bytes;
	newer[0] = 4;
	EXPECT_THROW(VX3DTEST::readBytes(bad, newer), VXMISC::Exception);
}

TEST_F(ClusterTest, WalksThroughPortalsWithoutLooping)
{
	CCluster* a = cluster();
	CCluster* b = cluster();
	CCluster* c = cluster();
	CTestPortal ab(10, a, b);
	// Seeing each other both ways: each entered once.
	std::vector<CCluster*> seen = walkFrom(a);
	EXPECT_EQ(count(seen, a), 1u);
	EXPECT_EQ(count(seen, b), 1u);
	EXPECT_FALSE(a->Visited);
	EXPECT_FALSE(b->Visited);

	// Two chains towards c: walked once for each.
	CTestPortal ac(20, a, c);
	CTestPortal bc(30, b, c);
	seen = walkFrom(a);
	EXPECT_EQ(count(seen, c), 2u);
	// The planes are restored after each portal.
	EXPECT_EQ(Trav().WorldPlanes.size(), 6u);
	EXPECT_FLOAT_EQ(Trav().WorldPlanes[2].b, 1.f);

	// A closed portal stops the walk, except towards the camera's cluster.
	ab.Portal.open(false);
	ac.Portal.open(false);
	bc.Portal.open(false);
	seen = walkFrom(a);
	EXPECT_EQ(seen, (std::vector<CCluster*>{a}));
	b->CameraInside = true;
	seen = walkFrom(a);
	EXPECT_EQ(count(seen, b), 1u);
	EXPECT_EQ(count(seen, c), 0u);
	b->CameraInside = false;
}

TEST_F(ClusterTest, FatherAndChildrenAndTheRayWalk)
{
	CCluster* father = cluster();
	CCluster* child = cluster();
	child->FatherCluster = father;
	father->ChildClusters.push_back(child);
	CTransform* inFather = Scene.createModel(TransformClassId);
	Scene.getRoot()->clipDelChild(inFather);
	father->clipAddChild(inFather);

	std::vector<CCluster*> seen = walkFrom(child);
	EXPECT_EQ(seen, (std::vector<CCluster*>{child}));
	child->SeesFather = true;
	seen = walkFrom(child);
	EXPECT_EQ(seen, (std::vector<CCluster*>{child, father}));
	EXPECT_TRUE(inFather->isClipVisible());
	child->SeenFromFather = true;
	seen = walkFrom(father);
	EXPECT_EQ(seen, (std::vector<CCluster*>{father, child}));

	// The ray walk goes up on SeenFromFather and down on the child's SeesFather.
	child->SeesFather = false;
	std::vector<CCluster*> reached;
	child->walkRay(CVector(0, 0, 0), CVector(1, 0, 0), reached);
	EXPECT_EQ(reached, (std::vector<CCluster*>{child, father}));
	reached.clear();
	father->walkRay(CVector(0, 0, 0), CVector(1, 0, 0), reached);
	EXPECT_EQ(reached, (std::vector<CCluster*>{father}));
	CCluster* other = cluster();
	CTestPortal door(5, father, other);
	reached.clear();
	father->walkRay(CVector(0, 0, 0), CVector(10, 0, 0), reached);
	EXPECT_EQ(reached, (std::vector<CCluster*>{father, other}));
	reached.clear();
	father->walkRay(CVector(0, 0, 0), CVector(4, 0, 0), reached);
	EXPECT_EQ(reached, (std::vector<CCluster*>{father}));

	// Deleting the father frees its children of it.
	father->unlinkPortal(&door.Portal);
	other->unlinkPortal(&door.Portal);
	Scene.deleteModel(father);
	EXPECT_EQ(child->FatherCluster, nullptr);
}

// The clip manager.

TEST_F(ClusterTest, ClipManagerWindowFollowsTheCamera)
{
	Scene.initQuadGridClipManager();
	CQuadGridClipManager* qm = Scene.getQuadGridClipManager();
	ASSERT_NE(qm, nullptr);
	EXPECT_EQ(qm->getWidth(), 0);

	// Empty: the statistics say so.
	{
		VXMISC::initDebugLogs();
		VXTEST::CRecordingDisplayer rd;
		InfoLog->addDisplayer(&rd);
		qm->profile();
		InfoLog->removeDisplayer(&rd);
		const auto texts = rd.texts();
		ASSERT_GE(texts.size(), 3u);
		EXPECT_NE(texts[1].find(" There is 0 clusters"), std::string::npos);
		EXPECT_NE(texts[2].find(" The ClipManager is completely Empty!!!!"), std::string::npos);
	}

	qm->updateClustersFromCamera(CVector(0, 0, 0));
	EXPECT_EQ(qm->getX(), -4);
	EXPECT_EQ(qm->getY(), -4);
	EXPECT_EQ(qm->getWidth(), 8);
	EXPECT_EQ(qm->getHeight(), 8);
	CQuadGridClipCluster* cell = qm->getCell(0, 0);
	ASSERT_NE(cell, nullptr);
	// Less than a cell: the same window and cells.
	qm->updateClustersFromCamera(CVector(50, -50, 0));
	EXPECT_EQ(qm->getX(), -4);
	EXPECT_EQ(qm->getWidth(), 8);
	EXPECT_EQ(qm->getCell(0, 0), cell);

	// A model in the window is filed in the cell under its centre; one outside is refused.
	auto* model = static_cast<CTransformShape*>(Scene.createModel(TransformShapeClassId));
	CMatrix m;
	m.identity();
	m.setPos(CVector(100, 100, 0));
	model->setPos(m.getPos());
	model->update();
	model->updateWorld();
	Scene.getRoot()->clipDelChild(model);
	EXPECT_TRUE(qm->linkModel(model));
	EXPECT_FALSE(cell->isEmpty());
	EXPECT_EQ(qm->getNumNotEmptyCells(), 1u);
	EXPECT_EQ(cell->profileNumChildren(10), 1u);
	auto* far = static_cast<CTransformShape*>(Scene.createModel(TransformShapeClassId));
	m.setPos(CVector(5000, 0, 0));
	far->setPos(m.getPos());
	far->update();
	far->updateWorld();
	EXPECT_FALSE(qm->linkModel(far));

	{
		VXMISC::initDebugLogs();
		VXTEST::CRecordingDisplayer rd;
		InfoLog->addDisplayer(&rd);
		qm->profile();
		InfoLog->removeDisplayer(&rd);
		const auto texts = rd.texts();
		ASSERT_GE(texts.size(), 3u);
		EXPECT_NE(texts[2].find("This Level has 1 clusters not empty over 64"), std::string::npos);
	}

	// The window moves away: the cell's models go back under the root cluster.
	qm->updateClustersFromCamera(CVector(20000, 0, 0));
	EXPECT_EQ(qm->getCell(0, 0), nullptr);
	EXPECT_EQ(qm->getNumNotEmptyCells(), 0u);
	bool underRoot = false;
	for (uint32 i = 0; i < model->clipGetNumParents(); ++i)
		underRoot |= model->clipGetParent(i) == Scene.getRootCluster();
	EXPECT_TRUE(underRoot);
	EXPECT_FALSE(model->_QuadClusterListNode.isLinked());

	// No positive cell size: the window stays empty.
	{
		VXTEST::CAssertCounter asserts;
		qm->init(0.f, 10, 1000.f, 1500.f);
		EXPECT_EQ(asserts.count(), 1u);
	}
	qm->updateClustersFromCamera(CVector(0, 0, 0));
	EXPECT_EQ(qm->getWidth(), 0);
	EXPECT_FALSE(qm->linkModel(model));
	// Deleting a cell outside the window does nothing after its assertion.
	VXTEST::CAssertCounter asserts;
	qm->deleteCaseModels(&Trav(), 3, 3);
	EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(ClusterTest, ClipManagerFilesByDistanceLevelAndResets)
{
	Scene.initQuadGridClipManager();
	CQuadGridClipManager* qm = Scene.getQuadGridClipManager();
	qm->updateClustersFromCamera(CVector(0, 0, 0));
	CMatrix m;
	m.identity();
	m.setPos(CVector(10, 10, 0));
	struct
	{
		float DistMax;
		uint32 Level;
	} cases[] = {{-1.f, 10}, {0.f, 0}, {150.f, 1}, {999.f, 9}, {5000.f, 10}};
	std::vector<CTransformShape*> models;
	for (const auto& c : cases)
	{
		auto* model = static_cast<CTransformShape*>(Scene.createModel(TransformShapeClassId));
		model->setDistMax(c.DistMax);
		model->setPos(m.getPos());
		model->update();
		model->updateWorld();
		Scene.getRoot()->clipDelChild(model);
		ASSERT_TRUE(qm->linkModel(model));
		models.push_back(model);
	}
	CQuadGridClipCluster* cell = qm->getCell(0, 0);
	EXPECT_EQ(cell->profileNumChildren(10), 2u);
	EXPECT_EQ(cell->profileNumChildren(0), 1u);
	EXPECT_EQ(cell->profileNumChildren(1), 1u);
	EXPECT_EQ(cell->profileNumChildren(9), 1u);
	// Filed again, a model leaves its old level.
	models[0]->setDistMax(0.f);
	EXPECT_TRUE(qm->linkModel(models[0]));
	EXPECT_EQ(cell->profileNumChildren(10), 1u);
	EXPECT_EQ(cell->profileNumChildren(0), 2u);

	qm->reset();
	EXPECT_EQ(qm->getWidth(), 0);
	EXPECT_EQ(qm->getClusterSize(), 0.f);
	for (CTransformShape* model : models)
		EXPECT_FALSE(model->_QuadClusterListNode.isLinked());
	EXPECT_EQ(Scene.getRootCluster()->clipGetNumChildren() >= models.size(), true);
}

TEST_F(ClusterTest, CameraClusterSystemFromARay)
{
	// A 10 m cube of one group's cluster system, filed in the grid.
	CInstanceGroup group;
	CCluster* room = cluster();
	room->OwnerGroup = &group;
	room->_LocalVolume = {CPlane(-1, 0, 0, 0),  CPlane(1, 0, 0, -10), CPlane(0, -1, 0, 0),
	                      CPlane(0, 1, 0, -10), CPlane(0, 0, -1, 0),  CPlane(0, 0, 1, -10)};
	room->LocalBox.setMinMax(CVector(0, 0, 0), CVector(10, 10, 10));
	CMatrix id;
	id.identity();
	room->setWorldMatrix(id);
	Trav().insertClusterInGrid(room);

	struct Case
	{
		CVector Start, End, Moved;
		CInstanceGroup* From;
		CInstanceGroup* Found;
	};
	const Case cases[] = {
	    // Ending inside: the room's group, the end kept.
	    {CVector(5, 5, 5), CVector(8, 5, 5), CVector(8, 5, 5), &group, &group},
	    // Ending outside: pulled 0.05 inside the wall it crossed.
	    {CVector(5, 5, 5), CVector(20, 5, 5), CVector(9.95f, 5, 5), &group, &group},
	    // Shorter than the pull: the end goes back to the start.
	    {CVector(9.99f, 5, 5), CVector(10.03f, 5, 5), CVector(9.99f, 5, 5), &group, &group},
	    // From the root system: the root cluster holds everything, which is no cluster system.
	    {CVector(5, 5, 5), CVector(8, 5, 5), CVector(8, 5, 5), nullptr, nullptr},
	};
	for (const Case& c : cases)
	{
		CVector end = c.End;
		EXPECT_EQ(Scene.findCameraClusterSystemFromRay(c.From, c.Start, end), c.Found) << c.End.x;
		EXPECT_NEAR(end.x, c.Moved.x, 1e-4f) << c.End.x;
		EXPECT_EQ(end.y, c.Moved.y);
	}

	// A hall around the room, of the group's parent system: ending in both, the deeper system
	// wins, found first or last.
	CInstanceGroup outer;
	group._ParentGroup = &outer;
	CCluster* hall = cluster();
	hall->OwnerGroup = &outer;
	hall->_LocalVolume = {CPlane(-1, 0, 0, -1), CPlane(1, 0, 0, -20), CPlane(0, -1, 0, -1),
	                      CPlane(0, 1, 0, -20), CPlane(0, 0, -1, -1), CPlane(0, 0, 1, -20)};
	hall->LocalBox.setMinMax(CVector(-1, -1, -1), CVector(20, 20, 20));
	hall->setWorldMatrix(id);
	room->FatherCluster = hall;
	hall->ChildClusters.push_back(room);
	room->SeenFromFather = room->SeesFather = true;
	Trav().insertClusterInGrid(hall);
	for (CInstanceGroup* from : {&group, &outer})
	{
		CVector end(8, 5, 5);
		EXPECT_EQ(Scene.findCameraClusterSystemFromRay(from, CVector(5, 5, 5), end), &group);
	}
	CVector end(15, 5, 5);
	EXPECT_EQ(Scene.findCameraClusterSystemFromRay(&group, CVector(5, 5, 5), end), &outer);
	hall->ChildClusters.clear();
	room->FatherCluster = nullptr;
	Trav().eraseClusterFromGrid(hall);
	Trav().eraseClusterFromGrid(room);
}

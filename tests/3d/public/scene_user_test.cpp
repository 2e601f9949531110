// The public scene, instance groups, water environment maps, clouds and visual collision on the
// null driver module.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../../misc/task_test_util.h"
#include "../../misc/text_log_capture.h"
#include "driver_null.h"
#include "landscape/landscape_fixture.h"
#include "test_displayer.h"
#include "vyx/3d/cloud_scape.h"
#include "vyx/3d/driver_user.h"
#include "vyx/3d/instance_group_user.h"
#include "vyx/3d/landscape_user.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/visual_collision_manager_user.h"
#include "vyx/3d/scene_user.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/water_env_map_user.h"
#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// A shape whose instances are plain shape models.
class CPlainShape : public IShape
{
public:
	VXMISC_DECLARE_CLASS(CPlainShape)
	void serial(IStream&) override {}
	// These overrides do nothing and report no triangles. The tests look at models and their
	// handles, never at what is drawn.
	void render(IDriver*, CTransformShape*, bool) override {}
	void flushTextures(IDriver&, uint) override {}
	float getNumTriangles(float) override { return 0; }
};

// A group file of instances of "plain.shape", named as given.
void writeGroup(const std::string& file, const std::vector<std::string>& names)
{
	CInstanceGroup group;
	CInstanceGroup::TInstanceArray instances(names.size());
	for (size_t i = 0; i < names.size(); ++i)
	{
		// This is the name SetUp puts in the shape bank, so the instances find their shape without
		// a shape file on disk.
		instances[i].ShapeName = "plain.shape";
		instances[i].NodeName = names[i];
	}
	group.build(CVector(), instances, {}, {});
	COFile out;
	ASSERT_TRUE(out.open(file));
	group.serial(out);
	out.close();
}

// The value a caller's group pointer gets when its file can't be loaded. It differs from null,
// which means still waiting, and must never be dereferenced.
UInstanceGroup* failed()
{
	return reinterpret_cast<UInstanceGroup*>(~uintptr_t(0));
}

// Each test gets a null driver with a small display, one shape in the bank and one scene. Search
// paths, the texture flag and the error log are shared by the process, so TearDown puts them back.
class SceneUser : public ::testing::Test
{
protected:
	void SetUp() override
	{
		_Saved = CLibrary::getLibrarySearchPaths();
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPath(VYX_NULL_DRIVER_DIR);
		// Attached before the driver is created, so errors from its creation are recorded as well.
		ErrorLog->addDisplayer(&Errors);
		_SavedNonPowerOfTwo = CTextureFile::SupportNonPowerOfTwoTextures;
		Driver.reset(static_cast<CDriverUser*>(UDriver::createDriver(0, false)));
		// If this fails, the test body is skipped, but TearDown still runs and restores the shared
		// state.
		ASSERT_TRUE(static_cast<UDriver&>(*Driver).setDisplay(CScreenMode(320, 200, 32, true)));
		Driver->getEngineShapeBank().add("plain.shape", new CPlainShape);
		Scene = static_cast<CSceneUser*>(Driver->createScene(false));
	}
	void TearDown() override
	{
		// The driver takes the scene with it. The displayer is still attached at this point, so
		// errors logged during destruction are recorded too.
		Driver.reset();
		CTextureFile::SupportNonPowerOfTwoTextures = _SavedNonPowerOfTwo;
		ErrorLog->removeDisplayer(&Errors);
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPaths(_Saved);
	}
	// The cast holds because the search paths lead only to the null driver's directory.
	CDriverNull& null() { return *static_cast<CDriverNull*>(Driver->getDriver()); }
	bool errorLogged(const std::string& text)
	{
		// Looks through everything recorded since the last Errors.clear(), so a message from an
		// earlier step of the same test matches as well.
		for (const std::string& t : Errors.texts())
			if (t.find(text) != std::string::npos)
				return true;
		return false;
	}
	// Updates the scene until the caller's group pointer is written.
	bool waitForGroup(UInstanceGroup*& group)
	{
		// The polling itself does the work: the pointer is written by updateWaitingInstances(),
		// not by the loader. A failed load also ends the wait, since failed() isn't null either.
		return VXTEST::waitUntil(
		    [&]
		    {
			    Scene->updateWaitingInstances(0.01);
			    return group != nullptr;
		    });
	}

	// Declared before Driver and so destroyed after it.
	VXTEST::CRecordingDisplayer Errors;
	std::unique_ptr<CDriverUser> Driver;
	// Belongs to Driver. A test that deletes the scene itself sets this to null.
	CSceneUser* Scene = nullptr;

private:
	std::vector<std::string> _Saved;
	bool _SavedNonPowerOfTwo = false;
};

// Scene.

TEST_F(SceneUser, NewSceneHasACameraAndEveryRenderChecksIt)
{
	UCamera cam = Scene->getCam();
	ASSERT_FALSE(cam.empty());
	float l, r, b, t, n, f;
	cam.getFrustum(l, r, b, t, n, f);
	EXPECT_FLOAT_EQ(r - l, 0.26f);
	EXPECT_FLOAT_EQ(t - b, 0.2f);
	EXPECT_FLOAT_EQ(n, 0.15f);
	EXPECT_FLOAT_EQ(f, 1000.f);
	EXPECT_TRUE(cam.isPerspective());

	// A render puts the driver wrapper's context back when asked.
	CMatrix view;
	// The position (1, 2, 3) serves as a marker. Rendering sets the scene camera's own view, so
	// finding the marker afterwards shows that the matrices were put back.
	view.setPos(CVector(1, 2, 3));
	static_cast<UDriver&>(*Driver).setViewMatrix(view);
	// The first argument hands over instances finished in the background, the second restores the
	// driver's matrices.
	Scene->render(true, true);
	EXPECT_EQ(null().getViewMatrix().getPos(), CVector(1, 2, 3));
	// The same frame in pieces: each renderPart() lies between begin and end, and the two flags
	// are given once, at the end.
	Scene->beginPartRender();
	Scene->renderPart(UScene::RenderOpaque);
	Scene->renderPart(UScene::RenderTransparent | UScene::RenderFlare);
	Scene->endPartRender(true, true);
	EXPECT_EQ(null().getViewMatrix().getPos(), CVector(1, 2, 3));

	Scene->setCam(UCamera());
	EXPECT_TRUE(errorLogged("setCam(): cannot set a NULL camera"));
	UScene* other = Driver->createScene(false);
	// A camera of another scene is refused with an error, and the current camera stays, as the
	// comparison below shows.
	Scene->setCam(other->getCam());
	EXPECT_TRUE(errorLogged("setCam(): try to set a current camera not created from this scene"));
	EXPECT_EQ(Scene->getCam().getObjectPtr(), cam.getObjectPtr());

	// Deleting the current camera is allowed. It empties the caller's handle and leaves the scene
	// without a camera, so the renders that follow only log an error.
	Scene->deleteCamera(cam);
	EXPECT_TRUE(cam.empty());
	EXPECT_TRUE(Scene->getCam().empty());
	Scene->render();
	EXPECT_TRUE(errorLogged("render(): try to render with no camera linked (may have been deleted)"));
	// Needed because the text searched for below is the beginning of the one just found. Without
	// clearing, the old message would satisfy the check for the partial render.
	Errors.clear();
	Scene->beginPartRender();
	Scene->renderPart(UScene::RenderAll);
	Scene->endPartRender();
	EXPECT_TRUE(errorLogged("render(): try to render with no camera linked"));
	// A new camera is enough to make the scene renderable again.
	Scene->setCam(Scene->createCamera());
	Scene->render();
}

TEST_F(SceneUser, InstancesMadeInTheBackgroundAreHandedOverOnlyWhenAsked)
{
	// The scene keeps the address of this handle and writes to it later, so it must stay in place
	// until the instance has been handed over.
	UInstance inst;
	Scene->createInstanceAsync("plain.shape", &inst, CVector(0, 0, 0), 0);
	// With false as the first argument the handle stays empty, however many frames are rendered.
	Scene->render(false, true);
	Scene->render(false, true);
	EXPECT_TRUE(inst.empty());
	Scene->render(true, true);
	ASSERT_FALSE(inst.empty());
	EXPECT_EQ(static_cast<CTransform*>(inst.getObjectPtr())->getOwnerScene(), &Scene->getScene());
	Scene->deleteInstance(inst);
	EXPECT_TRUE(inst.empty());
}

// The loaded groups, in the order the callback heard of them, and the state each had then.
struct CLoadRecorder : public IInstanceGroupLoadCallback
{
	void onInstanceGroupLoaded(UInstanceGroup* group) override
	{
		Groups.push_back(group);
		// The state is copied during the call because it changes afterwards: the group is heard of
		// as StateNotAdded and joins the scene later.
		States.push_back(group->getAddToSceneState());
	}
	std::vector<UInstanceGroup*> Groups;
	std::vector<UInstanceGroup::TState> States;
};

TEST_F(SceneUser, GroupsLoadedInTheBackgroundJoinTheSceneNewestFirst)
{
	writeGroup("pair.ig", {"first", "second"});
	writeGroup("single.ig", {"only"});
	CLoadRecorder loads;
	UInstanceGroup* pair = nullptr;
	UInstanceGroup* single = nullptr;
	UInstanceGroup* missing = nullptr;
	// The position and the identity rotation are applied once the group is loaded. The recorder is
	// passed by address, so it has to outlive the loading.
	Scene->createInstanceGroupAndAddToSceneAsync("pair.ig", &pair, CVector(1, 2, 3), CQuat(0, 0, 0, 1), 0, &loads);
	Scene->createInstanceGroupAndAddToSceneAsync("single.ig", &single, CVector(), CQuat(0, 0, 0, 1), 0, &loads);
	Scene->createInstanceGroupAndAddToSceneAsync("missing.ig", &missing, CVector(), CQuat(0, 0, 0, 1), 0);
	// Both files read before the scene looks at them: the newest is added first.
	ASSERT_TRUE(VXTEST::waitUntil(
	    [&]
	    {
		    // This wait only looks at the records and never updates the scene. An update here
		    // could add "pair" before "single" has been read, and the order would then depend on
		    // the loader's speed.
		    for (const CSceneUser::CWaitingIG& record : Scene->getWaitingIGs())
			    if (readAsyncResult(&record.LoadedGroup) == nullptr)
				    return false;
		    return true;
	    }));
	ASSERT_TRUE(waitForGroup(pair));
	ASSERT_TRUE(waitForGroup(single));
	// The missing file ends as the failure value, not as null, so a caller can tell it from a load
	// still running. Its record leaves the waiting list like the others.
	EXPECT_EQ(missing, failed());
	EXPECT_TRUE(Scene->getWaitingIGs().empty());
	ASSERT_EQ(loads.Groups.size(), 2u);
	EXPECT_EQ(loads.Groups[0], single);
	EXPECT_EQ(loads.Groups[1], pair);
	EXPECT_EQ(loads.States[0], UInstanceGroup::StateNotAdded);
	EXPECT_EQ(pair->getAddToSceneState(), UInstanceGroup::StateAdded);
	EXPECT_EQ(pair->getPos(), CVector(1, 2, 3));
	EXPECT_FALSE(pair->getByName("second").empty());
	// Ids count from 0 in the order of the file, so the second name has id 1.
	EXPECT_EQ(pair->getInstanceIdByName("second"), 1);
	// Nothing more reaches the callback.
	Scene->updateWaitingInstances(0.01);
	EXPECT_EQ(loads.Groups.size(), 2u);
	// One group is taken out of the scene before it is deleted, the other is deleted while still
	// in it. Both ways must work.
	pair->removeFromScene(*Scene);
	Scene->deleteInstanceGroup(pair);
	Scene->deleteInstanceGroup(single);
}

TEST_F(SceneUser, StoppedGroupCreationsLeaveTheCallersPointer)
{
	writeGroup("stopped.ig", {"a"});
	UInstanceGroup* unknown = nullptr;
	// A creation is identified by the address of the caller's pointer. An address the scene
	// doesn't know changes nothing.
	Scene->stopCreatingAndAddingIG(&unknown);
	UInstanceGroup* stopped = nullptr;
	UInstanceGroup* added = nullptr;
	// Both creations use the same file and differ only in the pointer, so stopping the first must
	// not stop the second.
	Scene->createInstanceGroupAndAddToSceneAsync("stopped.ig", &stopped, CVector(), CQuat(0, 0, 0, 1), 0);
	Scene->createInstanceGroupAndAddToSceneAsync("stopped.ig", &added, CVector(), CQuat(0, 0, 0, 1), 0);
	Scene->stopCreatingAndAddingIG(&stopped);
	// The group that wasn't stopped shows that the loader has got this far. One more update then
	// gives the stopped one a last chance to appear, which it must not take.
	ASSERT_TRUE(waitForGroup(added));
	Scene->updateWaitingInstances(0.01);
	EXPECT_EQ(stopped, nullptr);
	EXPECT_EQ(unknown, nullptr);
	added->removeFromScene(*Scene);
	Scene->deleteInstanceGroup(added);
}

TEST_F(SceneUser, DestroyingTheSceneWaitsForItsGroupCreations)
{
	writeGroup("pending.ig", {"a"});
	UInstanceGroup* pending[3] = {};
	for (UInstanceGroup*& slot : pending)
		Scene->createInstanceGroupAndAddToSceneAsync("pending.ig", &slot, CVector(), CQuat(0, 0, 0, 1), 0);
	// One record added to the scene, the others wherever the loader is.
	Scene->updateWaitingInstances(0.01);
	// The creations may be at any stage here. The slots are on this test's stack, so no write may
	// reach them after the scene is gone.
	Driver->deleteScene(Scene);
	Scene = nullptr;
	// Whatever stage a creation had reached, its slot is null, so the caller is left with no
	// pointer to a group that went with the scene.
	for (UInstanceGroup* slot : pending)
		EXPECT_EQ(slot, nullptr);
}

TEST_F(SceneUser, SettingsWarnOrClampAndSubObjectsBelongToTheirScene)
{
	VXTEST::CTextLogCapture capture;
	EXPECT_EQ(Scene->getNumFlareContexts(), 4u);
	// With 4 contexts the valid indices are 0 to 3. Index 4 only gives a warning, and the context
	// stays at 3.
	Scene->setFlareContext(3);
	Scene->setFlareContext(4);
	EXPECT_TRUE(capture.contains("Invalid flare context"));
	EXPECT_EQ(Scene->getFlareContext(), 3u);
	// Sizes go up to the next power of two and never below 2: 0 and 1 become 2, 100 becomes 128,
	// and 128 is kept.
	for (auto [size, stored] : {std::pair{0u, 2u}, {1u, 2u}, {2u, 2u}, {100u, 128u}, {128u, 128u}})
	{
		Scene->setShadowMapTextureSize(size);
		EXPECT_EQ(Scene->getShadowMapTextureSize(), stored) << size;
	}
	Scene->setPolygonBalancingMode(UScene::PolygonBalancingClamp);
	EXPECT_EQ(Scene->getPolygonBalancingMode(), UScene::PolygonBalancingClamp);
	// The height is dropped before the vector is normalized: (0, 3, 4) becomes (0, 3, 0) and then
	// (0, 1, 0). Normalizing all three components would give (0, 0.6, 0.8).
	Scene->setGlobalWindDirection(CVector(0, 3, 4));
	EXPECT_EQ(Scene->getGlobalWindDirection(), CVector(0, 1, 0));
	EXPECT_EQ(Scene->getCLodShapeIdByName("nobody"), -1);
	EXPECT_EQ(Scene->getCLodAnimIdByName(7, "walk"), -1);
	Scene->setRenderTravFlag(true);
	EXPECT_TRUE(Scene->getRenderTravFlag());

	// Water maps of this driver only.
	Scene->setWaterEnvMap(nullptr);
	EXPECT_EQ(Scene->getWaterEnvMap(), nullptr);
	EXPECT_EQ(Scene->getScene().getWaterEnvMap(), nullptr);
	// A second driver, needed only to make a water map that is foreign to this scene.
	std::unique_ptr<CDriverUser> otherDriver(static_cast<CDriverUser*>(UDriver::createDriver(0, false)));
	UWaterEnvMap* foreign = otherDriver->createWaterEnvMap();
	UWaterEnvMap* own = Driver->createWaterEnvMap();
	Scene->setWaterEnvMap(own);
	Scene->setWaterEnvMap(foreign);
	EXPECT_TRUE(capture.contains("Water envmap can only be set in a scene that was created from the same driver"));
	EXPECT_EQ(Scene->getWaterEnvMap(), own);
	// The public scene remembers the public map, while the engine scene gets the engine map inside
	// it. Both have to change together.
	EXPECT_EQ(Scene->getScene().getWaterEnvMap(), &own->getEnvMap());
	// Unlinked before it is deleted, so the scene keeps no pointer to a destroyed map.
	Scene->setWaterEnvMap(nullptr);
	Driver->deleteWaterEnvMap(own);
	otherDriver->deleteWaterEnvMap(foreign);

	// Sub-objects are erased only by their own scene.
	UScene* other = Driver->createScene(false);
	ULandscape* landscape = other->createLandscape();
	UCloudScape* clouds = other->createCloudScape();
	UVisualCollisionManager* collision = other->createVisualCollisionManager();
	UPlayListManager* playLists = other->createPlayListManager();
	// All three objects were made by the other scene, so this one refuses them. They stay alive,
	// and the collision manager and the landscape are used again below.
	Scene->deleteLandscape(landscape);
	Scene->deleteCloudScape(clouds);
	Scene->deleteVisualCollisionManager(collision);
	EXPECT_TRUE(errorLogged("Object do not exist in the set"));
	Scene->deletePlayListManager(playLists);
	EXPECT_TRUE(errorLogged("deletePlayListManager(): Bad PlayListManager ptr"));
	Scene->deleteLandscape(nullptr);
	other->setVisualCollisionManagerForShadows(collision);
	EXPECT_EQ(static_cast<CSceneUser*>(other)->getScene().getVisualCollisionManagerForShadow(),
	          static_cast<CVisualCollisionManagerUser*>(collision)->getManager());
	// Deleting the manager also clears the shadow link, so the engine scene isn't left pointing at
	// it.
	other->deleteVisualCollisionManager(collision);
	EXPECT_EQ(static_cast<CSceneUser*>(other)->getScene().getVisualCollisionManagerForShadow(), nullptr);
	other->deleteLandscape(landscape);
	// The rest goes with the scene.
	Driver->deleteScene(other);
}

// Instance groups.

TEST_F(SceneUser, GroupQueriesFollowItsPlaceInTheScene)
{
	VXTEST::CTextLogCapture capture;
	writeGroup("twins.ig", {"twin", "twin", "other"});
	CInstanceGroupUser group;
	// init() reads the file but creates no models. Lookups by name work on models, so they find
	// nothing until addToScene().
	ASSERT_TRUE(group.init("twins.ig", false));
	EXPECT_TRUE(group.getByName("twin").empty());
	EXPECT_EQ(group.getInstanceIdByName("twin"), -1);
	EXPECT_EQ(group.getPos(), CVector(0, 0, 0));
	EXPECT_EQ(group.getRotQuat(), CQuat(0, 0, 0, 1));
	EXPECT_FALSE(group.linkToParentCluster(nullptr));
	EXPECT_TRUE(capture.contains("Trying to link a cluster system to a NULL parent cluster"));

	ASSERT_TRUE(group.addToScene(*Scene, Driver.get()));
	EXPECT_EQ(group.getAddToSceneState(), UInstanceGroup::StateAdded);
	// Of two equal names the first model wins.
	EXPECT_EQ(group.getByName("twin").getObjectPtr(), group.getInstance(0).getObjectPtr());
	EXPECT_EQ(group.getInstanceIdByName("twin"), 0);
	// Equal names still take one id each: the twins have 0 and 1, so "other" is 2.
	EXPECT_EQ(group.getInstanceIdByName("other"), 2);
	// Three instances make 3 the first bad index. Depending on the call, a bad index gives an
	// empty handle, -1, an empty name, a zero position or false.
	EXPECT_TRUE(group.getInstance(3).empty());
	group.setDistMax(1, 50.f);
	EXPECT_EQ(group.getDistMax(1), 50.f);
	EXPECT_EQ(group.getDistMax(group.getNumInstance()), -1.f);
	EXPECT_TRUE(capture.contains("CInstanceGroupUser::getDistMax : instance index 3 is invalid"));
	// Instance 0 exists, so -1 isn't the answer to a bad index here.
	EXPECT_EQ(group.getCoarseMeshDist(0), -1.f);
	EXPECT_EQ(group.getShapeName(3), "");
	EXPECT_TRUE(errorLogged("getShapeName*(): bad instance Id"));
	EXPECT_EQ(group.getInstancePos(9), CVector(0, 0, 0));
	EXPECT_TRUE(errorLogged("getInstancePos*(): bad instance Id"));
	EXPECT_FALSE(group.getInstanceExtraFlag1(3));
	group.setPos(CVector(4, 5, 6));
	EXPECT_EQ(group.getPos(), CVector(4, 5, 6));
	// The scene's cluster search hands back the wrapper of a group.
	EXPECT_EQ(CInstanceGroupUser::userOf(&group.getInternalIG()), &group);

	// Taking the group out of the scene removes its models, so names are unknown again, just as
	// before it was added.
	group.removeFromScene(*Scene);
	EXPECT_TRUE(group.getByName("twin").empty());
	EXPECT_EQ(group.getInstanceIdByName("other"), -1);
}

// Water environment maps.

// Records the camera matrix of each face.
class CFaceRecorder : public CWaterEnvMapRenderHelper
{
public:
	void doRender(const CMatrix& camMatrix, double, UDriver&) override { Matrices.push_back(camMatrix); }
	std::vector<CMatrix> Matrices;
};

float determinant(const CMatrix& m)
{
	const CVector i = m.getI(), j = m.getJ(), k = m.getK();
	// The triple product of the three axes: 1 for a pure rotation, -1 when the matrix also
	// mirrors.
	return i * (j ^ k);
}

TEST_F(SceneUser, WaterMapFacesLookAlongTheirAxesMirrored)
{
	UWaterEnvMap* map = Driver->createWaterEnvMap();
	EXPECT_EQ(map->getAlpha(), 255);
	map->setAlpha(12);
	EXPECT_EQ(map->getAlpha(), 12);
	map->init(16, 32, 0);
	// No renderer: the faces draw nothing, and nothing fails.
	map->getEnvMap().update(1.0, *Driver->getDriver());

	CFaceRecorder recorder;
	map->setWaterEnvMapRenderCallback(&recorder);
	EXPECT_EQ(map->getWaterEnvMapRenderCallback(), &recorder);
	// Called directly, without the map: render() works out the camera matrix of the face and
	// passes it to doRender(), which stores it.
	for (uint face = 0; face < 6; ++face)
		recorder.render(face, 0, *Driver);
	// The J axis is the viewing direction. Faces 4 and 5 look up and down.
	const CVector views[6] = {CVector(-1, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0),
	                          CVector(0, -1, 0), CVector(0, 0, 1), CVector(0, 0, -1)};
	// Fatal on purpose, as the loop below indexes the matrices by face.
	ASSERT_EQ(recorder.Matrices.size(), 6u);
	for (uint face = 0; face < 6; ++face)
	{
		SCOPED_TRACE(face);
		EXPECT_EQ(recorder.Matrices[face].getJ(), views[face]);
		EXPECT_FLOAT_EQ(determinant(recorder.Matrices[face]), -1.f);
	}
	// The engine map asks the renderer for its faces.
	recorder.Matrices.clear();
	// The map was already updated at time 1 without a renderer. After invalidating it, the update
	// at time 2 has to ask for faces again; how many it asks for is left open.
	map->invalidate();
	map->getEnvMap().update(2.0, *Driver->getDriver());
	EXPECT_FALSE(recorder.Matrices.empty());
	// The recorder is a local variable, so the map must let go of it before it disappears.
	map->setWaterEnvMapRenderCallback(nullptr);
	Driver->deleteWaterEnvMap(map);
}

TEST_F(SceneUser, RenderingAWaterFaceFromTheSceneLeavesItAsItWas)
{
	CWaterEnvMapRenderFromUScene renderer;
	// No scene: nothing is drawn.
	renderer.doRender(CMatrix(), 0, *Driver);
	UCamera faceCam = Scene->createCamera();
	// The renderer gets a camera of its own. It uses this for the face and then gives the scene
	// its former camera back.
	renderer.setScene(Scene, faceCam);
	renderer.setCamPos(CVector(10, 20, 30));
	UCamera sceneCam = Scene->getCam();
	CViewport viewport;
	// An unusual viewport makes a missing restore visible, which a full-screen one might hide.
	viewport.init(0.25f, 0.25f, 0.5f, 0.5f);
	Scene->setViewport(viewport);
	// A mirrored view turns the winding of triangles round, so the cull mode is among the states a
	// face may have to change and put back.
	Driver->setCullMode(0);
	// This instance is left waiting by the render below, whose first argument is false. Only the
	// face render can hand it over afterwards.
	UInstance inst;
	Scene->createInstanceAsync("plain.shape", &inst, CVector(0, 0, 0), 0);
	Scene->render(false, true);

	renderer.render(4, 0, *Driver);
	EXPECT_EQ(Scene->getCam().getObjectPtr(), sceneCam.getObjectPtr());
	EXPECT_EQ(Scene->getViewport().getX(), 0.25f);
	EXPECT_EQ(Scene->getViewport().getWidth(), 0.5f);
	EXPECT_EQ(Driver->getCullMode(), 0u);
	// The face's camera sat at the position given, looking up, with a square 90-degree frustum.
	EXPECT_EQ(faceCam.getMatrix().getPos(), CVector(10, 20, 30));
	EXPECT_EQ(faceCam.getMatrix().getJ(), CVector(0, 0, 1));
	float l, r, b, t, n, f;
	faceCam.getFrustum(l, r, b, t, n, f);
	EXPECT_FLOAT_EQ(l, -0.1f);
	EXPECT_FLOAT_EQ(t, 0.1f);
	EXPECT_FLOAT_EQ(f, 1000.f);
	// The partial render ended with the hand-over.
	EXPECT_FALSE(inst.empty());
}

// Clouds and visual collision.

TEST_F(SceneUser, SunContributionTables)
{
	uint8 table[256];
	// Power 1 and threshold 1 give the identity: every entry equals its index.
	CVisualCollisionManagerUser::buildSunContributionTable(1, 1, table);
	for (uint i = 0; i < 256; ++i)
		ASSERT_EQ(table[i], i);
	// Half of 255 is 127.5, so 128 is the first entry to reach full sun, and 127 stays just below
	// at 254.
	CVisualCollisionManagerUser::buildSunContributionTable(0.5f, 0.5f, table);
	EXPECT_EQ(table[127], 254);
	EXPECT_EQ(table[128], 255);
	EXPECT_EQ(table[255], 255);
	EXPECT_EQ(table[0], 0);
	// A threshold of 0 or below, or a power out of range, gives no division by zero.
	for (float threshold : {0.f, -1.f, std::nanf("")})
	{
		// With such thresholds the curve becomes a step: entry 0 stays dark and entry 1 is already
		// at 255.
		CVisualCollisionManagerUser::buildSunContributionTable(2.f, threshold, table);
		EXPECT_EQ(table[0], 0);
		EXPECT_EQ(table[1], 255);
	}
	// The manager starts with (0.5, 0.5).
	CVisualCollisionManagerUser manager;
	EXPECT_EQ(manager.sunContribution(127), 254);
	manager.setSunContributionPower(1, 1);
	EXPECT_EQ(manager.sunContribution(77), 77);
}

TEST_F(SceneUser, ACollisionEntitySnapsToASmallLandscape)
{
	VXTEST::CLandscapeGlobalsGuard guard;
	ULandscape* land = Scene->createLandscape();
	CPatchInfo pi = VXTEST::makeGroundPatchInfo(0, 0, 20, 2, 3);
	// All lumels are 128, the lowest value that the default table turns into full sun.
	pi.Lumels.assign(8 * 8, 128);
	CZone zone;
	zone.build(1, {pi}, {});
	ASSERT_TRUE(static_cast<CLandscapeUser*>(land)->getLandscape().addZone(zone));
	UVisualCollisionManager* manager = Scene->createVisualCollisionManager();
	// The landscape has to be set first, since the entity's queries go to the landscape of its
	// manager.
	manager->setLandscape(land);
	UVisualCollisionEntity* entity = manager->createEntity();
	// The point starts at height 10 over flat ground at height 3, so snapping has to bring it down
	// by 7 and give a normal pointing straight up.
	CVector pos(4, 6, 10), normal;
	ASSERT_TRUE(entity->snapToGround(pos, normal));
	EXPECT_NEAR(pos.z, 3, 1e-4f);
	EXPECT_NEAR(normal.z, 1, 1e-5f);
	std::vector<CPointLightInfluence> lights;
	uint8 sun = 0;
	CRGBA ambient;
	EXPECT_TRUE(entity->getStaticLightSetup(CRGBA(10, 20, 30, 40), pos, lights, sun, ambient));
	// Lumels from 128 up are in full sun under the default curve.
	EXPECT_EQ(sun, 255);
	EXPECT_EQ(ambient, CRGBA(10, 20, 30, 40));
	CSurfaceInfo info;
	// Finding the ground doesn't imply surface information: the same position that snapped above
	// has none.
	EXPECT_FALSE(entity->getSurfaceInfo(pos, info));
	// Outside the patch there is no ground to snap to, and the call returns false.
	pos = CVector(40, 40, 0);
	EXPECT_FALSE(entity->snapToGround(pos));
	// The manager still refers to the landscape, so it is deleted first. It takes the entity with
	// it.
	Scene->deleteVisualCollisionManager(manager);
	Scene->deleteLandscape(land);
}

TEST_F(SceneUser, CollisionEntitiesBelongToTheirManager)
{
	UVisualCollisionManager* manager = Scene->createVisualCollisionManager();
	// The landscape has no zones, so every position is outside it. It isn't deleted here and goes
	// with the scene.
	manager->setLandscape(Scene->createLandscape());
	UVisualCollisionEntity* entity = manager->createEntity();
	EXPECT_TRUE(entity->isGroundMode());
	EXPECT_FALSE(entity->isCeilMode());
	EXPECT_TRUE(entity->isSnapToRenderedTesselation());
	entity->setCeilMode(true);
	EXPECT_TRUE(entity->isCeilMode());

	// No landscape under the position.
	std::vector<CPointLightInfluence> lights;
	// Starts at 0 so that the 255 below must have been written. Even when the call returns false
	// it fills its outputs: full sun, the given ambient colour and no lights.
	uint8 sun = 0;
	CRGBA ambient;
	EXPECT_FALSE(entity->getStaticLightSetup(CRGBA(10, 20, 30, 40), CVector(0, 0, 0), lights, sun, ambient));
	EXPECT_EQ(sun, 255);
	EXPECT_EQ(ambient, CRGBA(10, 20, 30, 40));
	EXPECT_TRUE(lights.empty());
	// An empty mesh handle isn't added, and the id returned is 0.
	EXPECT_EQ(manager->addMeshInstanceCollision(UVisualCollisionMesh(), CMatrix(), false, false), 0u);
	// Starts with two elements to show that getMeshes() empties the vector when it finds nothing.
	std::vector<UVisualCollisionManager::CMeshInstanceColInfo> meshes(2);
	manager->getMeshes(CAABBox(), meshes);
	EXPECT_TRUE(meshes.empty());
	// With nothing in the way the camera can go the whole distance, which is the factor 1.
	EXPECT_EQ(manager->getCameraCollision(CVector(0, 0, 0), CVector(0, 0, -10), 1, false), 1.f);

	UVisualCollisionManager* other = Scene->createVisualCollisionManager();
	// The wrong manager refuses the entity with an error, so it still belongs to the first one and
	// is freed with it at the end.
	other->deleteEntity(entity);
	EXPECT_TRUE(errorLogged("Object do not exist in the set"));
	other->deleteEntity(nullptr);
	manager->createEntity();
	// The manager takes its entities with it (the sanitizer sees any left).
	Scene->deleteVisualCollisionManager(manager);
}

TEST_F(SceneUser, CloudScapeRunsOnTheScenesCameraAndDriver)
{
	UCloudScape* clouds = Scene->createCloudScape();
	CCloudScape& engine = static_cast<CCloudScapeUser*>(clouds)->getCloudScape();
	EXPECT_EQ(engine.getDriver(), Driver->getDriver());
	EXPECT_EQ(engine.getQuality(), 160.f);
	EXPECT_FALSE(clouds->getSpareFlag());
	clouds->setSpareFlag(true);
	EXPECT_TRUE(clouds->getSpareFlag());
	clouds->setQuality(80.f);
	EXPECT_EQ(engine.getQuality(), 80.f);
	// These three calls have no expectations of their own. They check that setting up, advancing
	// and drawing the clouds run through on the null driver with the scene's camera.
	clouds->init();
	clouds->anim(0.1);
	clouds->render();
	Scene->deleteCloudScape(clouds);
}

} // namespace

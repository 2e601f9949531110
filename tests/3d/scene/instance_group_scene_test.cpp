// Instance groups added to a scene and taken out again, at once or after background loads.
#include <gtest/gtest.h>

#include <memory>

#include "../../misc/text_log_capture.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/light_contribution.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/transform_shape.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Draws nothing and holds no geometry, so a bank entry can exist without mesh data. createInstance
// is not overridden, so instances come from the base class.
class CBoxShape : public IShape
{
public:
	VXMISC_DECLARE_CLASS(CBoxShape)
	void serial(IStream&) override {}
	void render(IDriver*, CTransformShape*, bool) override {}
	void flushTextures(IDriver&, uint) override {}
	float getNumTriangles(float) override { return 0; }
};

// Notes whether the scene's water listener was set while it made its instance.
class CWaterProbeShape : public CBoxShape
{
public:
	// Starts at a value that is neither null nor a real listener, so a null read from the scene
	// can be told from createInstance never having run. It is only compared, never dereferenced.
	IWaterInstanceListener* Seen = reinterpret_cast<IWaterInstanceListener*>(1);
	CTransformShape* createInstance(CScene& scene) override
	{
		Seen = scene.getWaterCallback();
		return CBoxShape::createInstance(scene);
	}
};

class CPlainMeshInstance : public CMeshBaseInstance
{
public:
	// Has the form registerModel takes, so the lightmap test can bind it to the mesh instance
	// class id.
	static CTransform* creator() { return new CPlainMeshInstance; }
};

// The bodies are empty because only the address of the listener matters: a test sets it on the
// scene and compares pointers.
class CNoWater : public IWaterInstanceListener
{
public:
	void onWaterAdded(const std::vector<CVector>&, const CMatrix&, bool, bool) override {}
	void onWaterRemoved(bool) override {}
};

// Counts the background loads the bank starts.
class CCountingLoader : public IAsyncShapeLoader
{
public:
	std::vector<std::string> Loads;
	// Records the name and leaves the slot untouched, so a requested shape never arrives and a
	// group waiting for it stays in the Adding state.
	void loadMesh(const std::string& name, std::shared_ptr<CAsyncShapeSlot>, IDriver*, const CVector&, uint) override
	{
		Loads.push_back(name);
	}
	bool cancelLoadMesh(const std::string&) override { return true; }
};

// Each plane is zero on its own face and negative inside. With hi.x = 2 the first is (1, 0, 0,
// -2): 0 at x = 2 and -2 at x = 0. With lo.x = -1 the second is (-1, 0, 0, -1): 0 at x = -1 and -1
// at x = 0.
std::unique_ptr<CCluster> boxCluster(const CVector& lo, const CVector& hi)
{
	auto c = std::make_unique<CCluster>();
	c->_LocalVolume = {CPlane(1, 0, 0, -hi.x), CPlane(-1, 0, 0, lo.x), CPlane(0, 1, 0, -hi.y),
	                   CPlane(0, -1, 0, lo.y), CPlane(0, 0, 1, -hi.z), CPlane(0, 0, -1, lo.z)};
	// World and local volumes are the same, as for a cluster that has not been moved; the boxes
	// follow suit below.
	c->_Volume = c->_LocalVolume;
	c->LocalBox.setMinMax(lo, hi);
	c->WorldBox = c->LocalBox;
	return c;
}

// A parent of -1 means the instance hangs from the group's root.
CInstanceGroup::CInstance record(const char* shape, sint32 parent = -1)
{
	CInstanceGroup::CInstance r;
	r.ShapeName = shape;
	r.ParentIndex = parent;
	return r;
}

class InstanceGroupSceneTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The registry is shared by the whole process, so each test starts from the basic classes
		// alone, whatever ran before it.
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		Scene.initDefaultRoots();
		Scene.setShapeBank(&Bank);
		Bank.add("box.shape", new CBoxShape);
		Bank.add("tree.shape", new CBoxShape);
	}
	void TearDown() override
	{
		// The loader is set on the class, not on Bank, so it would outlast the test that set it,
		// whose loader is a local variable.
		CShapeBank::setAsyncLoader(nullptr);
		Scene.release();
		// Drops classes a test has registered, such as CPlainMeshInstance, and leaves the basic
		// ones for whatever runs next.
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
	}
	// Two clusters either side of a door at y = 0, unless the door is moved out of one.
	void build(CInstanceGroup& g, const CInstanceGroup::TInstanceArray& records, bool doorInBoth = true)
	{
		auto below = boxCluster(CVector(-1, -1, -1), CVector(2, 0, 2));
		// With doorInBoth false this box starts at y = 0.5, so the door at y = 0 lies outside it
		// and only the lower cluster holds the portal.
		auto above = boxCluster(CVector(-1, doorInBoth ? 0.f : 0.5f, -1), CVector(2, 1, 2));
		CPortal door;
		// A unit square in the plane y = 0. Its x and z run from 0 to 1, inside the -1 to 2 span
		// of both boxes, so it lies on the face they share.
		door.setPolygon({CVector(0, 0, 0), CVector(0, 0, 1), CVector(1, 0, 1), CVector(1, 0, 0)});
		door.setName("door");
		// The group copies the clusters, so the local ones may be destroyed when this returns.
		g.build(CVector(), records, {below.get(), above.get()}, {door});
	}

	// Declared before Scene because members are destroyed in reverse order: the scene holds a
	// pointer to the bank, so the bank has to go last.
	CShapeBank Bank;
	CScene Scene{true};
};

TEST_F(InstanceGroupSceneTest, AddThenRemove)
{
	VXTEST::CTextLogCapture capture;
	// By index: 0 lacks its extension, 1 hangs from 0, 2 has an extension that is not a shape's, 3
	// is not in the bank, 4 names a parent past the end, 5 and 6 are joined in a loop below, 7 has
	// no name, and 8, pushed later, is excluded.
	CInstanceGroup::TInstanceArray records = {
	    record("box"),          record("tree.shape", 0), record("x.PACS_PRIM"),  record("missing.shape"),
	    record("box.shape", 9), record("box.shape", 5),  record("box.shape", 3), record("")};
	records[5].ParentIndex = 6; // 5 and 6 close a loop
	records[6].ParentIndex = 5;
	// build makes two clusters, so 1 is valid and 7 is not. The bad index is only reported; the
	// link to cluster 1 is still made.
	records[1].ClusterIndices = {1, 7};
	records.push_back(record("box.shape"));
	records.back().ExcludedFromScene = true;
	CInstanceGroup g;
	build(g, records);
	// Taken before the add, so the count at the end shows whether removal left any model behind.
	const size_t modelsBefore = Scene.getModels().size();

	ASSERT_TRUE(g.addToScene(Scene));
	EXPECT_EQ(g.getAddState(), CInstanceGroup::InScene);
	// One record gives two messages: its extension is refused, then the shape is reported as not
	// found.
	EXPECT_TRUE(capture.contains("Can't read x.PACS_PRIM (not a shape)"));
	EXPECT_TRUE(capture.contains("Not found 'x.PACS_PRIM' file"));
	EXPECT_TRUE(capture.contains("Not found 'missing.shape' file"));
	EXPECT_TRUE(capture.contains("IG: BUG: Cluster infos size 2, indexing 7"));
	// A bad parent does not cost an instance its model: 4, 5 and 6 are made and only their place
	// in the hierarchy changes.
	for (uint32 i : {0u, 1u, 4u, 5u, 6u})
		ASSERT_NE(g.getInstanceModel(i), nullptr) << i;
	for (uint32 i : {2u, 3u, 7u, 8u})
		EXPECT_EQ(g.getInstanceModel(i), nullptr) << i;
	CTransform* root = g.getRootModel();
	ASSERT_NE(root, nullptr);
	EXPECT_EQ(g.getInstanceModel(0)->hrcGetParent(), root);
	EXPECT_EQ(g.getInstanceModel(1)->hrcGetParent(), g.getInstanceModel(0));
	EXPECT_EQ(g.getInstanceModel(4)->hrcGetParent(), root); // parent out of range
	EXPECT_EQ(g.getInstanceModel(6)->hrcGetParent(), root); // loop broken at the later one
	EXPECT_EQ(root->hrcGetParent(), Scene.getRoot());
	ASSERT_EQ(g._ClusterInstances.size(), 2u);
	// Held by reference across the removal. While the group is in the scene its portals point at
	// the cluster instances; afterwards they point at the cluster records again.
	const CPortal& door = g.getPortalRecords()[0];
	EXPECT_EQ(door.getCluster(0), g._ClusterInstances[0]);
	EXPECT_EQ(door.getCluster(1), g._ClusterInstances[1]);
	// The two hierarchies are independent: this model takes its position from instance 0 but is
	// clipped through cluster 1.
	EXPECT_TRUE(g.getInstanceModel(1)->clipHasParent(g._ClusterInstances[1]));
	EXPECT_EQ(g.getInstanceModel(1)->getClusterSystem(), &g);

	ASSERT_TRUE(g.removeFromScene(Scene));
	for (uint32 i = 0; i < g.getNumInstance(); ++i)
		EXPECT_EQ(g.getInstanceModel(i), nullptr) << i;
	EXPECT_TRUE(g._ClusterInstances.empty());
	EXPECT_EQ(g.getRootModel(), nullptr);
	EXPECT_EQ(door.getCluster(0), g.getClusterRecord(0));
	EXPECT_EQ(door.getCluster(1), g.getClusterRecord(1));
	EXPECT_EQ(Scene.getModels().size(), modelsBefore);
}

// An instance of no shape that others hang from (a dummy) stands as a plain transform at its
// place, so that its children stand where it puts them; an excluded one leaves them at the root.
TEST_F(InstanceGroupSceneTest, ChildrenOfAnInstanceOfNoShapeStandWhereItPutsThem)
{
	VXTEST::CTextLogCapture capture;
	// The tree by index: 0 holds 1 and 2, 2 holds 3, and 4 holds 5. The shapes of 0, 2 and 4 are
	// not in the bank, and 4 is also excluded.
	CInstanceGroup::TInstanceArray records = {record("group.shape"),   record("box.shape", 0), record("inner.shape", 0),
	                                          record("tree.shape", 2), record("left.shape"),   record("box.shape", 4)};
	records[0].Position = CVector(5, 0, 0);
	records[0].Scale = CVector(2, 2, 2);
	records[2].Position = CVector(0, 3, 0);
	records[4].ExcludedFromScene = true;
	CInstanceGroup g;
	build(g, records);
	const size_t modelsBefore = Scene.getModels().size();
	ASSERT_TRUE(g.addToScene(Scene));
	CTransform* root = g.getRootModel();
	// A dummy's transform is not given out as an instance model. The test reaches it through the
	// parent of a child.
	for (uint32 i : {0u, 2u, 4u})
		EXPECT_EQ(g.getInstanceModel(i), nullptr) << i;
	CTransform* group = g.getInstanceModel(1)->hrcGetParent();
	ASSERT_NE(group, root);
	EXPECT_EQ(group->getPos(), CVector(5, 0, 0));
	EXPECT_EQ(group->getScale(), CVector(2, 2, 2));
	EXPECT_EQ(group->hrcGetParent(), root);
	CTransform* inner = g.getInstanceModel(3)->hrcGetParent();
	EXPECT_EQ(inner->getPos(), CVector(0, 3, 0));
	EXPECT_EQ(inner->hrcGetParent(), group);
	// Exclusion wins over having children: no transform is made for 4, so its position and scale
	// do not reach 5.
	EXPECT_EQ(g.getInstanceModel(5)->hrcGetParent(), root);
	// Both calls run with the dummies in the hierarchy, and the removal after them must still take
	// every model out.
	g.freezeHRC();
	g.unfreezeHRC();
	ASSERT_TRUE(g.removeFromScene(Scene));
	// The dummies count as scene models too, so an equal count shows they were removed along with
	// the instances.
	EXPECT_EQ(Scene.getModels().size(), modelsBefore);
}

TEST_F(InstanceGroupSceneTest, StaticLightsAreFrozenOnTheModels)
{
	// Three cases: two static lights, a static setup with no light but a local ambient, and no
	// static setup at all.
	CInstanceGroup::TInstanceArray records = {record("box.shape"), record("box.shape"), record("box.shape")};
	records[0].HasStaticLight = true;
	records[0].Light[0] = 0;
	records[0].Light[1] = 1;
	records[0].SunVisibility = 40;
	records[1].HasStaticLight = true;
	records[1].Light[1] = 1; // the list ends at the first 0xFF
	records[1].LocalAmbientId = 1;
	std::vector<CPointLightNamed> lights(2);
	// The names are already in sorted order, so build leaves both lights where they are and the
	// ids above stay valid.
	lights[0].AnimatedLightName = "a";
	lights[1].AnimatedLightName = "b";
	CInstanceGroup g;
	g.build(CVector(), records, {}, {}, lights);
	ASSERT_TRUE(g.addToScene(Scene));
	const CLightContribution& two = g.getInstanceModel(0)->getLightContribution();
	EXPECT_TRUE(two.FrozenStaticLightSetup);
	EXPECT_EQ(two.NumFrozenStaticLight, 2);
	EXPECT_EQ(two.SunContribution, 40);
	EXPECT_EQ(two.FrozenAmbientLight, nullptr);
	const CLightContribution& none = g.getInstanceModel(1)->getLightContribution();
	EXPECT_EQ(none.NumFrozenStaticLight, 0);
	// Compared by address: the model points into the group's own light array instead of holding a
	// copy, so that array has to stay in place while the group is in the scene.
	EXPECT_EQ(none.FrozenAmbientLight, &g.getPointLightArray().getPointLights()[1]);
	EXPECT_FALSE(g.getInstanceModel(2)->getLightContribution().FrozenStaticLightSetup);
	g.removeFromScene(Scene);
}

TEST_F(InstanceGroupSceneTest, AnimateGivesEachLightGroupItsFactor)
{
	auto* set = new CAnimationSet;
	auto* anim = new CAnimation;
	auto* track = new CTrackDefaultRGBA;
	track->setDefaultValue(CRGBA(128, 255, 0, 255));
	// The track name is a fixed prefix followed by the light's name, which ties this track to the
	// lights called "a".
	anim->addTrack("LightmapController.a", track);
	set->addAnimation("a", anim);
	set->build();
	Scene.setAutomaticAnimationSet(set);
	// Only group 1 gets a colour. Group 0 stays white, as the expected values below assume.
	Scene.setLightGroupColor(1, CRGBA(100, 200, 255, 255));

	// (b, 0), (a, 1), (a, 0) are sorted into groups (a, 0), (a, 1), (b, 0).
	std::vector<CPointLightNamed> lights(3);
	const char* names[] = {"b", "a", "a"};
	const uint32 groups[] = {0, 1, 0};
	for (uint32 i = 0; i < 3; ++i)
	{
		lights[i].AnimatedLightName = names[i];
		lights[i].LightGroup = groups[i];
		lights[i].setDefaultDiffuse(CRGBA(255, 255, 255, 255));
	}
	CInstanceGroup g;
	g.build(CVector(), {record("box.shape")}, {}, {}, lights);
	ASSERT_TRUE(g.addToScene(Scene));
	Scene.animate(1.0);

	const sint index = Scene.getAnimatedLightNameToIndex("a");
	ASSERT_GE(index, 0);
	const auto& groupsRead = g.getPointLightArray().getPointLightGroups();
	ASSERT_EQ(groupsRead.size(), 3u);
	EXPECT_EQ(groupsRead[0].AnimatedLightIndex, index);
	// No track is named after "b", so its group has no animated index and takes no animation
	// factor.
	EXPECT_EQ(groupsRead[2].AnimatedLightIndex, -1);
	const auto& pls = g.getPointLightArray().getPointLights();
	const CRGBA white(255, 255, 255, 255);
	// Listed in sorted order: (a, 0), (a, 1), (b, 0). The last has no animation, hence white.
	const CRGBA factors[] = {Scene.getAnimatedLightFactor(index, 0), Scene.getAnimatedLightFactor(index, 1), white};
	const CRGBA groupColors[] = {white, CRGBA(100, 200, 255, 255), white};
	for (uint32 i = 0; i < 3; ++i)
	{
		CRGBA diffuse, unanimated;
		diffuse.modulate(white, factors[i]);
		unanimated.modulate(white, groupColors[i]);
		EXPECT_EQ(pls[i].getDiffuse(), diffuse) << i;
		EXPECT_EQ(pls[i].UnanimatedDiffuse, unanimated) << i;
	}
	EXPECT_EQ(pls[0].getDiffuse().B, 0);
	// Modulating white by white loses one step: 255 * 255 / 256 is 254 in whole numbers, in every
	// channel.
	EXPECT_EQ(pls[2].getDiffuse(), CRGBA(254, 254, 254, 254));

	// Group colours changed later reach the lights at the next animation step.
	Scene.setLightGroupColor(0, CRGBA(0, 0, 0, 255));
	Scene.animate(2.0);
	// "b" is not animated, yet it still takes the colour of group 0. Alpha stays at 254 because
	// 255 is again modulated by 255.
	EXPECT_EQ(pls[2].getDiffuse(), CRGBA(0, 0, 0, 254));
	g.removeFromScene(Scene);
	Scene.setAutomaticAnimationSet(nullptr);
}

TEST_F(InstanceGroupSceneTest, PortalWithOneClusterRefusesTheGroup)
{
	VXTEST::CTextLogCapture capture;
	CInstanceGroup g;
	build(g, {record("box.shape")}, false);
	const size_t modelsBefore = Scene.getModels().size();
	// The portal check comes before any model is made: after the refusal the model count is
	// unchanged and there is no root.
	EXPECT_FALSE(g.addToScene(Scene));
	EXPECT_TRUE(
	    capture.contains("Portal 0 (name:door) is not linked to 2 clusters. Instance Group Not Added To Scene."));
	EXPECT_EQ(g.getAddState(), CInstanceGroup::NotInScene);
	EXPECT_EQ(Scene.getModels().size(), modelsBefore);
	EXPECT_EQ(g.getRootModel(), nullptr);
}

TEST_F(InstanceGroupSceneTest, AsyncAddLoadsEachMissingShapeOnce)
{
	CCountingLoader loader;
	CShapeBank::setAsyncLoader(&loader);
	// "rock" and "rock.shape" resolve to the same name and share one load. "box" is already in the
	// bank, and the excluded record asks for nothing.
	CInstanceGroup::TInstanceArray records = {record("rock"), record("rock.shape"), record("box"), record("far.shape")};
	records[3].ExcludedFromScene = true;
	CInstanceGroup missing;
	build(missing, records);
	missing.beginAsyncAdd(Scene);
	EXPECT_EQ(loader.Loads, std::vector<std::string>{"rock.shape"});
	EXPECT_EQ(missing.pollAsyncAdd(), CInstanceGroup::Adding);
	missing.cancelAsyncAdd();
	EXPECT_EQ(missing.getAddState(), CInstanceGroup::NotInScene);
	// Cancelling also takes the pending shape out of the bank, so a later add can ask for it
	// again.
	EXPECT_EQ(Bank.getPresentState("rock.shape"), CShapeBank::NotPresent);
	missing.cancelAsyncAdd(); // not adding: nothing
	EXPECT_EQ(missing.getAddState(), CInstanceGroup::NotInScene);

	// Every shape in the bank: added at the first poll.
	CInstanceGroup present;
	build(present, {record("box"), record("tree.shape")});
	ASSERT_TRUE(present.beginAsyncAdd(Scene));
	// Even with nothing to load, beginAsyncAdd only changes the state; the models are made by
	// pollAsyncAdd.
	EXPECT_EQ(present.getAddState(), CInstanceGroup::Adding);
	EXPECT_EQ(present.pollAsyncAdd(), CInstanceGroup::InScene);
	EXPECT_NE(present.getInstanceModel(0), nullptr);
	present.removeFromScene(Scene);
}

TEST_F(InstanceGroupSceneTest, NamedPortalsAndShapeNames)
{
	CInstanceGroup g;
	CInstanceGroup::TInstanceArray records = {record("a"), record("dir.v2/b"), record(""), record("c")};
	records[3].NodeName = "node";
	build(g, records);
	struct CNamer : IInstanceShapeNamer
	{
		std::string nameShape(uint32 i, const std::string& node, const std::string& shape) override
		{
			return node + std::to_string(i) + shape;
		}
	} namer;
	g.setShapeNamer(&namer);
	// The extension is added only when the name has no dot anywhere, so the dot in "dir.v2/b" is
	// enough to leave it alone, and an empty name stays empty. The namer is asked only for a
	// record with a node name: "node" + "3" + "c", then the extension.
	const char* expected[] = {"a.shape", "dir.v2/b", "", "node3c.shape"};
	for (uint32 i = 0; i < 4; ++i)
	{
		std::string name;
		g.resolveShapeName(i, name);
		EXPECT_EQ(name, expected[i]) << i;
	}

	std::vector<std::string> names;
	g.getNamedPortals(names);
	EXPECT_EQ(names, std::vector<std::string>{"door"});
	EXPECT_TRUE(g.isPortalOpen("door"));
	g.setPortalOpen("door", false);
	EXPECT_FALSE(g.isPortalOpen("door"));
	// An unknown name reads as closed, and setting one changes no other portal.
	EXPECT_FALSE(g.isPortalOpen("window"));
	g.setPortalOpen("window", true);
	EXPECT_FALSE(g.isPortalOpen("door"));
	// A group cannot be its own parent.
	EXPECT_FALSE(g.linkToParentCluster(&g));
}

} // namespace

TEST_F(InstanceGroupSceneTest, LightmapNamesAndFactors)
{
	CMeshBase::CMeshBaseBuild b;
	// "torch" appears twice and the last lightmap is not animated, so four lightmaps give two
	// names.
	for (const char* name : {"torch", "sun", "torch", ""})
	{
		CMeshBase::CLightmapInfo info;
		info.AnimatedLight = name;
		b.LightInfos.push_back(info);
	}
	// Must come before the add, which is when the lamp's model is created from its class id.
	CScene::registerModel(MeshInstanceClassId, MeshBaseInstanceClassId, CPlainMeshInstance::creator);
	CMesh::CMeshBuild m;
	auto* lamp = new CMesh;
	lamp->build(b, m);
	Bank.add("lamp.shape", lamp);
	auto* probe = new CWaterProbeShape;
	Bank.add("probe.shape", probe);
	CNoWater water;
	Scene.setWaterCallback(&water);

	CInstanceGroup g;
	build(g, {record("lamp.shape"), record("box.shape"), record("probe.shape")});
	ASSERT_TRUE(g.addToScene(Scene, nullptr, 0));
	// Water made by the group does not report itself; the listener is back afterwards.
	EXPECT_EQ(probe->Seen, nullptr);
	EXPECT_EQ(Scene.getWaterCallback(), &water);

	// The old entry shows that the set is emptied before it is filled.
	std::set<std::string> names = {"stale"};
	g.getLightmapGroupNames(names);
	EXPECT_EQ(names, (std::set<std::string>{"sun", "torch"}));
	names = {"stale"};
	g.getAnimatedLightmapNames(names);
	EXPECT_EQ(names, (std::set<std::string>{"sun", "torch"}));

	auto* mi = dynamic_cast<CMeshBaseInstance*>(g.getInstanceModel(0));
	ASSERT_NE(mi, nullptr);
	// Lightmaps with the same name share one factor, so the two "torch" entries count once.
	EXPECT_EQ(mi->getNbAnimatedLightmap(), 2u);
	g.setAnimatedLightmapFactor("torch", 0.25f);
	// No lightmap has this name. The call adds no entry, as the count below confirms, and "sun"
	// keeps its starting factor of 1.
	g.setAnimatedLightmapFactor("nobody", 0.5f);
	EXPECT_EQ(mi->getAnimatedLightmapFactor("torch"), 0.25f);
	EXPECT_EQ(mi->getAnimatedLightmapFactor("sun"), 1.f);
	EXPECT_EQ(mi->getNbAnimatedLightmap(), 2u);
	g.removeFromScene(Scene);
	// The listener is a local, so the scene must let go of it before the test ends.
	Scene.setWaterCallback(nullptr);
}

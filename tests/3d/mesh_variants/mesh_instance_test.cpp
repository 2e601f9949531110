/*
 * Runs the mesh instance models against a real scene and a null driver that logs draws instead of
 * making them. A test builds a small shape, has it create its instance in the scene, then drives
 * that instance through a skeleton, a shadow map or a render call. Results are read from the
 * driver's draw log, the scene's shadow caster list and the skeleton's bone usage counts. The
 * class registry is shared by the whole process, so the fixture resets it before and after each
 * test. Logs are cleared just before the call under test, since earlier draws would otherwise be
 * counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "driver_null.h"
#include "mesh_mrm_fixture.h"
#include "mesh_mrm_skinned_fixture.h"
#include "test_support.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_instance.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_mrm_instance.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/mesh_mrm_skinned_instance.h"
#include "vyx/3d/mesh_vp_per_pixel_light.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shadow_map.h"
#include "vyx/3d/skeleton_model.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// The shape of a skinned MRM geometry, as small as the instance needs.
class CSkinnedTestShape : public CMeshBase, public IMeshMRMSkinnedShape
{
public:
	// Public so that a test can fill it from a fixture after building the mesh base.
	CMeshMRMSkinnedGeom Geom;

	std::string getClassName() override { return "CSkinnedTestShape"; }
	void serial(IStream& /* f */) override {}
	// Hands out the member itself, so a distance change made through an instance lands in the
	// geometry that the shape owns.
	CMeshMRMSkinnedGeom& getMeshGeom() override { return Geom; }
	// The last two arguments are the render filter types without and with a vertex program, the
	// 0x10 and 0x20 expected of MRM meshes below.
	CTransformShape* createInstance(CScene& scene) override
	{
		return createMeshInstance(scene, MeshMRMSkinnedInstanceClassId, Geom, 16, 32);
	}
	// The face budget comes from the instance, not from a distance, so a test has to set
	// LoadBalancedFaceCount before it renders.
	void render(IDriver* drv, CTransformShape* trans, bool opaquePass) override
	{
		Geom.render(drv, trans, trans->LoadBalancedFaceCount, opaquePass ? 5 : 2, 1.f);
	}
	float getNumTriangles(float distance) override { return Geom.getNumTriangles(distance); }
};

CMeshBase::CMeshBaseBuild twoMaterials()
{
	CMeshBase::CMeshBaseBuild b;
	b.Materials.resize(2);
	return b;
}

// One triangle of material 0; skinned on bone "bone3" of six names when asked.
CMesh::CMeshBuild oneTriangle(bool skinned)
{
	CMesh::CMeshBuild m;
	m.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag;
	m.Vertices = {CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0)};
	CMesh::CFace f;
	for (sint32 c = 0; c < 3; ++c)
	{
		f.Corner[c].Vertex = c;
		f.Corner[c].Normal = CVector(0, 0, 1);
	}
	m.Faces.push_back(f);
	if (skinned)
	{
		m.VertexFlags |= CVertexBuffer::PaletteSkinFlag;
		m.BonesNames = {"bone0", "bone1", "bone2", "bone3", "bone4", "bone5"};
		// All three vertices lie wholly on bone 3. The zeros in the other slots have no weight, so
		// bone 0 must not count as used.
		m.SkinWeights.assign(3, CMesh::CSkinWeight{{3, 0, 0, 0}, {1, 0, 0, 0}});
	}
	return m;
}

// Bones only point to their descriptions: these outlive every skeleton of the tests.
void skeletonOf(CSkeletonModel& skeleton, const std::vector<std::string>& names)
{
	// A deque does not move its elements when it grows at the end, so the pointers given to
	// earlier bones stay good; a vector would break them when it reallocates.
	static std::deque<CBoneBase> descs;
	for (const std::string& name : names)
	{
		CBoneBase* base = &descs.emplace_back();
		base->BoneName = name;
		skeleton.Bones.emplace_back(base);
	}
	// Called last, once all the bones are in, because a usage count is kept for each bone.
	skeleton.initBoneUsages();
}

class MeshInstanceModelTest : public ::testing::Test
{
protected:
	// The order matters: the classes have to be registered before the scene can create its default
	// roots from them.
	void SetUp() override
	{
		registerSerial3d();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		Scene.initDefaultRoots();
		Scene.setDriver(&Drv);
	}
	// The scene is released before the driver it was given. The basic classes are then registered
	// afresh, so later tests in the process find a usable registry.
	void TearDown() override
	{
		Scene.release();
		Drv.release();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
	}

	// A scene skeleton of bones of these names.
	CSkeletonModel* newSkeleton(const std::vector<std::string>& names)
	{
		// The scene creates the skeleton and no test deletes it by hand; it stays until the scene
		// is released. The cast is right only because the id names the skeleton class.
		auto* skeleton = static_cast<CSkeletonModel*>(Scene.createModel(SkeletonModelClassId));
		skeletonOf(*skeleton, names);
		return skeleton;
	}

	// One count per bone, in skeleton order. Comparing whole vectors also catches a count that
	// went to the wrong bone.
	std::vector<uint16> usage(const CSkeletonModel& skeleton) const
	{
		std::vector<uint16> out;
		for (uint i = 0; i < skeleton.Bones.size(); ++i)
			out.push_back(skeleton.getBoneUsage(i, CSkeletonModel::UsageNormal));
		return out;
	}

	// Declared before the scene, so it is destroyed after it.
	CDriverNull Drv;
	CScene Scene{false};
};

} // namespace

TEST_F(MeshInstanceModelTest, ClassesAndRenderFilters)
{
	struct
	{
		CClassId Id;
		const char* Name;
	} classes[] = {{MeshInstanceClassId, "CMeshInstance"},
	               {MeshMRMInstanceClassId, "CMeshMRMInstance"},
	               {MeshMRMSkinnedInstanceClassId, "CMeshMRMSkinnedInstance"}};
	for (const auto& c : classes)
	{
		CTransform* model = Scene.createModel(c.Id);
		ASSERT_NE(model, nullptr) << c.Name;
		EXPECT_NE(dynamic_cast<CMeshBaseInstance*>(model), nullptr);
		const CSceneModelRegistry::CEntry* entry = CSceneModelRegistry::instance().find(c.Id);
		ASSERT_NE(entry, nullptr);
		EXPECT_EQ(entry->BaseId, MeshBaseInstanceClassId) << c.Name;
		Scene.deleteModel(model);
	}
	CTransform* plain = Scene.createModel(MeshInstanceClassId);
	EXPECT_NE(dynamic_cast<CMeshInstance*>(plain), nullptr);
	EXPECT_NE(dynamic_cast<CMeshMRMSkinnedInstance*>(Scene.createModel(MeshMRMSkinnedInstanceClassId)), nullptr);

	// Plain meshes: 0x4, or 0x8 with a vertex program.
	for (bool program : {false, true})
	{
		CMesh::CMeshBuild m = oneTriangle(false);
		if (program)
			m.MeshVertexProgram = new CMeshVPPerPixelLight;
		CMeshBase::CMeshBaseBuild b = twoMaterials();
		CSmartPtr<CMesh> mesh(new CMesh);
		mesh->build(b, m);
		// The shape chooses the filter type when it creates the instance, so the program has to be
		// in the build by then.
		CTransformShape* mi = mesh->createInstance(Scene);
		ASSERT_NE(dynamic_cast<CMeshInstance*>(mi), nullptr);
		EXPECT_EQ(mi->getRenderFilterType(), program ? 0x8u : 0x4u);
		Scene.deleteModel(mi);
	}
	// MRM meshes: 0x10, or 0x20 with a vertex program.
	for (bool program : {false, true})
	{
		VXTEST::CMRMFixture fx(false);
		if (program)
			fx.Mesh.MeshVertexProgram = new CMeshVPPerPixelLight;
		CMeshMRMGeom geom;
		fx.build(geom);
		CMeshBase::CMeshBaseBuild b = twoMaterials();
		CSmartPtr<CMeshMRM> mesh(new CMeshMRM);
		mesh->build(b, geom);
		CTransformShape* mi = mesh->createInstance(Scene);
		ASSERT_NE(dynamic_cast<CMeshMRMInstance*>(mi), nullptr);
		EXPECT_EQ(mi->getRenderFilterType(), program ? 0x20u : 0x10u);
		Scene.deleteModel(mi);
	}
	// Skinned MRM meshes never carry a program.
	CSmartPtr<CSkinnedTestShape> skinned(new CSkinnedTestShape);
	CMeshBase::CMeshBaseBuild b = twoMaterials();
	skinned->buildMeshBase(b);
	VXTEST::CSkinnedMRMFixture().build(skinned->Geom);
	CTransformShape* mi = skinned->createInstance(Scene);
	ASSERT_NE(dynamic_cast<CMeshMRMSkinnedInstance*>(mi), nullptr);
	EXPECT_EQ(mi->getRenderFilterType(), 0x10u);
	Scene.deleteModel(mi);
}

TEST_F(MeshInstanceModelTest, PlainShadowMapIsCreatedOnceAndFollowsTheSceneSize)
{
	CMesh::CMeshBuild m = oneTriangle(false);
	CMeshBase::CMeshBaseBuild b = twoMaterials();
	CSmartPtr<CMesh> mesh(new CMesh);
	mesh->build(b, m);
	auto* mi = static_cast<CMeshInstance*>(mesh->createInstance(Scene));
	EXPECT_FALSE(mi->getStateFlag(CTransform::IsLoadBalancable));

	// With no map yet, deleting is allowed and leaves the caster list empty.
	EXPECT_EQ(mi->getShadowMap(), nullptr);
	mi->deleteShadowMap();
	EXPECT_TRUE(Scene.getShadowCasterList().empty());
	mi->createShadowMap();
	CShadowMap* map = mi->getShadowMap();
	ASSERT_NE(map, nullptr);
	// A second creation must neither replace the map nor list the instance as a caster twice.
	mi->createShadowMap();
	EXPECT_EQ(mi->getShadowMap(), map);
	EXPECT_EQ(Scene.getShadowCasterList(), std::vector<CTransform*>{mi});

	// The next generation brings the texture to the scene's size, then draws with the caster material.
	Scene.setShadowMapTextureSize(32);
	Drv.clearLogs();
	mi->generateShadowMap(CVector(0, 0, -1));
	EXPECT_EQ(map->getTextSize(), 32u);
	Scene.setShadowMapTextureSize(64);
	mi->generateShadowMap(CVector(0.5f, 0, -1));
	EXPECT_EQ(map->getTextSize(), 64u);
	// One draw for each of the two generations, each of the mesh's single triangle.
	ASSERT_EQ(Drv.getDraws().size(), 2u);
	EXPECT_EQ(Drv.getDraws()[0].Count, 1u);
	EXPECT_EQ(Drv.getRangeErrors(), 0u);

	CAABBox box;
	EXPECT_TRUE(mi->computeWorldBBoxForShadow(box));
	// The triangle spans 0 to 1 in x and y and is flat in z, hence half sizes of 0.5, 0.5 and 0.
	EXPECT_EQ(box.getHalfSize(), CVector(0.5f, 0.5f, 0));

	mi->deleteShadowMap();
	EXPECT_EQ(mi->getShadowMap(), nullptr);
	EXPECT_TRUE(Scene.getShadowCasterList().empty());
	// Enabling the cast creates the map and lists the caster, as createShadowMap() does. Deleting
	// the model must then take it off the list, or the scene would keep a dangling pointer.
	mi->enableCastShadowMap(true);
	EXPECT_NE(mi->getShadowMap(), nullptr);
	EXPECT_EQ(Scene.getShadowCasterList().size(), 1u);
	Scene.deleteModel(mi);
	EXPECT_TRUE(Scene.getShadowCasterList().empty());

	// Without a shape nothing is drawn and there is no shadow box.
	auto* bare = static_cast<CMeshInstance*>(Scene.createModel(MeshInstanceClassId));
	bare->createShadowMap();
	Drv.clearLogs();
	bare->generateShadowMap(CVector(0, 0, -1));
	EXPECT_TRUE(Drv.getDraws().empty());
	EXPECT_FALSE(bare->computeWorldBBoxForShadow(box));
	EXPECT_FALSE(bare->isSkinnable());
	Scene.deleteModel(bare);
}

TEST_F(MeshInstanceModelTest, BindingAndDetachingRestoreTheBoneUsage)
{
	// The order differs from the mesh's bone names on purpose: bone3 is at index 0 here and bone5
	// at 2, so binding has to go by name.
	CSkeletonModel& skeleton = *newSkeleton({"bone3", "other", "bone5"});
	const std::vector<uint16> before = usage(skeleton);

	// A plain skinned mesh.
	{
		CMesh::CMeshBuild m = oneTriangle(true);
		CMeshBase::CMeshBaseBuild b = twoMaterials();
		CSmartPtr<CMesh> mesh(new CMesh);
		mesh->build(b, m);
		CTransformShape* mi = mesh->createInstance(Scene);
		EXPECT_TRUE(mi->isSkinnable());
		EXPECT_TRUE(mi->supportIntersectSkin());
		ASSERT_TRUE(skeleton.bindSkin(mi));
		EXPECT_EQ(usage(skeleton), (std::vector<uint16>{1, 0, 0}));
		ASSERT_NE(mi->getSkinBoneUsage(), nullptr);
		// The usage holds skeleton indices: 0 is the place of bone3 in this skeleton, not its
		// place 3 among the mesh's names.
		EXPECT_EQ(*mi->getSkinBoneUsage(), std::vector<sint32>{0});
		skeleton.detachSkeletonSon(mi);
		EXPECT_EQ(usage(skeleton), before);
		// Destroyed while bound: the instance has the skeleton detach it.
		ASSERT_TRUE(skeleton.bindSkin(mi));
		// Counts the asserts raised from here on, so that deleting a bound skin also has to be
		// quiet.
		VXTEST::CAssertCounter asserts;
		Scene.deleteModel(mi);
		EXPECT_EQ(asserts.count(), 0u);
		EXPECT_EQ(usage(skeleton), before);
		EXPECT_TRUE(skeleton.getSkinnedSons().empty());
	}

	// An MRM skinned mesh, whose caches go with the skin.
	{
		VXTEST::CMRMFixture fx(true);
		CMeshMRMGeom geom;
		fx.build(geom);
		CMeshBase::CMeshBaseBuild b = twoMaterials();
		CSmartPtr<CMeshMRM> mesh(new CMeshMRM);
		mesh->build(b, geom);
		auto* mi = static_cast<CMeshMRMInstance*>(mesh->createInstance(Scene));
		EXPECT_TRUE(mi->isSkinnable());
		ASSERT_TRUE(skeleton.bindSkin(mi));
		// This mesh uses both bone3 and bone5, and "other" in between stays at zero.
		EXPECT_EQ(usage(skeleton), (std::vector<uint16>{1, 0, 1}));
		CAABBox box;
		EXPECT_TRUE(mi->getSkinBoneBBox(box, 0));
		ASSERT_NE(mi->getSkinBoneSphere(), nullptr);
		EXPECT_EQ(mi->getSkinBoneSphere()->size(), 2u);
		// The same address, not an equal copy: the instance answers with the level detail of the
		// shape's geometry.
		EXPECT_EQ(mi->getLevelDetail(), &mesh->getMeshGeom().getLevelDetail());
		// Nothing has been rendered, so the caches are planted by hand to see whether dropping the
		// skin clears them.
		mi->_RawSkinCache = new CRawSkinCache;
		mi->_ShiftedTriangleCache = new CShiftedTriangleCache;
		mi->setApplySkin(false);
		EXPECT_EQ(mi->_RawSkinCache, nullptr);
		EXPECT_EQ(mi->_ShiftedTriangleCache, nullptr);
		EXPECT_EQ(usage(skeleton), before);
		// Applying the skin again counts the bones again. The deletion then meets a bound skin
		// with a live cache and must still bring the counts back.
		mi->setApplySkin(true);
		mi->_RawSkinCache = new CRawSkinCache;
		VXTEST::CAssertCounter asserts;
		Scene.deleteModel(mi);
		EXPECT_EQ(asserts.count(), 0u);
		EXPECT_EQ(usage(skeleton), before);
	}

	// A skinned MRM instance has no bones to count yet; its caches still go with the skin.
	{
		auto* mi = static_cast<CMeshMRMSkinnedInstance*>(Scene.createModel(MeshMRMSkinnedInstanceClassId));
		EXPECT_TRUE(mi->isSkinnable());
		ASSERT_TRUE(skeleton.bindSkin(mi));
		EXPECT_TRUE(mi->getStateFlag(CTransform::IsSkinned));
		mi->_RawSkinCache = new CRawSkinCache;
		mi->_ShiftedTriangleCache = new CShiftedTriangleCache;
		skeleton.detachSkeletonSon(mi);
		EXPECT_EQ(mi->_RawSkinCache, nullptr);
		EXPECT_EQ(mi->_ShiftedTriangleCache, nullptr);
		EXPECT_EQ(mi->getFatherSkeletonModel(), nullptr);
		EXPECT_EQ(usage(skeleton), before);
		Scene.deleteModel(mi);
	}
}

TEST_F(MeshInstanceModelTest, MissingShapesAndHiddenInstances)
{
	CClassId ids[] = {MeshInstanceClassId, MeshMRMInstanceClassId, MeshMRMSkinnedInstanceClassId};
	for (const CClassId& id : ids)
	{
		CTransform* mi = Scene.createModel(id);
		CAABBox box;
		float d2 = 0, dz = 0;
		// Without a shape, only the skinned MRM class still says it can be skinned.
		EXPECT_EQ(mi->isSkinnable(), id == MeshMRMSkinnedInstanceClassId);
		EXPECT_EQ(mi->getSkinBoneUsage(), nullptr);
		EXPECT_EQ(mi->getSkinBoneSphere(), nullptr);
		EXPECT_FALSE(mi->getSkinBoneBBox(box, 0));
		EXPECT_FALSE(mi->supportSkinGrouping());
		EXPECT_FALSE(mi->supportShadowSkinGrouping());
		EXPECT_FALSE(mi->supportIntersectSkin());
		EXPECT_FALSE(mi->intersectSkin(CMatrix(), d2, dz, true));
		EXPECT_EQ(static_cast<CTransformShape*>(mi)->getLevelDetail(), nullptr);
		// There is no result to check: without a shape the call has only to return.
		static_cast<CMeshBaseInstance*>(mi)->changeMRMDistanceSetup(1, 2, 3);
		Drv.clearLogs();
		mi->renderSkin(1.f);
		EXPECT_TRUE(Drv.getDraws().empty());
		Scene.deleteModel(mi);
	}

	// A hidden skin draws nothing but still answers.
	VXTEST::CMRMFixture fx(true);
	CMeshMRMGeom geom;
	fx.build(geom);
	CMeshBase::CMeshBaseBuild b = twoMaterials();
	CSmartPtr<CMeshMRM> mesh(new CMeshMRM);
	mesh->build(b, geom);
	CSkeletonModel& skeleton = *newSkeleton({"bone3", "bone5"});
	auto* mi = static_cast<CMeshMRMInstance*>(mesh->createInstance(Scene));
	ASSERT_TRUE(skeleton.bindSkin(mi));
	mi->hide();
	// Binding is done, so whatever is logged from here on comes from renderSkin().
	Drv.clearLogs();
	mi->renderSkin(1.f);
	EXPECT_TRUE(Drv.getDraws().empty());
	EXPECT_NE(mi->getSkinBoneUsage(), nullptr);
	mi->show();
	// The same call draws once the instance is shown, which proves that hiding it was what kept
	// the log empty.
	mi->renderSkin(1.f);
	EXPECT_FALSE(Drv.getDraws().empty());
	Scene.deleteModel(mi);
}

TEST_F(MeshInstanceModelTest, SkinnedMRMInstanceReachesItsGeometry)
{
	CSmartPtr<CSkinnedTestShape> shape(new CSkinnedTestShape);
	CMeshBase::CMeshBaseBuild b = twoMaterials();
	shape->buildMeshBase(b);
	VXTEST::CSkinnedMRMFixture().build(shape->Geom);
	auto* mi = static_cast<CMeshMRMSkinnedInstance*>(shape->createInstance(Scene));
	ASSERT_NE(mi, nullptr);
	EXPECT_EQ(mi->getLevelDetail(), &shape->Geom.getLevelDetail());
	// Rising distances are taken over. The next call puts the finest (4) past the middle (2), so
	// it is ignored and the middle stays at 4.
	mi->changeMRMDistanceSetup(2.f, 4.f, 8.f);
	EXPECT_EQ(shape->Geom.getLevelDetail().DistanceMiddle, 4.f);
	mi->changeMRMDistanceSetup(4.f, 2.f, 8.f);
	EXPECT_EQ(shape->Geom.getLevelDetail().DistanceMiddle, 4.f);

	// Not bound: the shape draws it directly.
	mi->LoadBalancedFaceCount = 1000.f;
	// Set on the instance's own materials. It moves the pass of material 1 from the opaque draw to
	// the other one, which gives 3 triangles and then 1.
	mi->Materials[1].setBlend(true);
	for (bool opaque : {true, false})
	{
		Drv.clearLogs();
		shape->render(&Drv, mi, opaque);
		ASSERT_EQ(Drv.getDraws().size(), 1u);
		EXPECT_EQ(Drv.getDraws()[0].Count, opaque ? 3u : 1u);
	}
	Drv.clearLogs();
	// renderSkin() needs a skeleton, so on an unbound instance it draws nothing even though the
	// shape has geometry.
	mi->renderSkin(1.f);
	EXPECT_TRUE(Drv.getDraws().empty());
	Scene.deleteModel(mi);
}

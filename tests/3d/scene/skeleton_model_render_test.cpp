// The skeleton's drawing, shadow and ray test: skin lists, bone spheres, summed level detail,
// skins grouped into the shared stream, the LOD character, the shadow map and boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "driver_null.h"
#include "test_support.h"
#include "vyx/3d/lod_character_manager.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shadow_map.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/3d/vertex_stream_manager.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

constexpr CClassId TestSkinClassId(0x2a61c0d3, 0x7e1f4b09);
constexpr CClassId TestSwordClassId(0x4f0b9e27, 0x13d8a6c5);

// What the skins were asked, in order, by every skin of a test.
std::vector<std::string>& events()
{
	// One log for the whole process, because skins are made by a static creator and have no way to
	// reach the fixture. SetUp empties it.
	static std::vector<std::string> log;
	return log;
}

// A skin that answers the skeleton's questions from its fields and logs its drawing.
class CTestSkin : public CTransformShape
{
public:
	static CTransform* creator() { return new CTestSkin; }
	std::string Name;
	std::vector<sint32> BoneUsage;
	std::vector<CBSphere> BoneSpheres;
	bool HasLevelDetail = false;
	CMRMLevelDetail LevelDetail;
	bool Groupable = true;
	sint NumVertices = 10;
	std::vector<uint32> SpecIds;
	bool Intersects = true;
	float HitD2 = 1.f, HitDz = 0.f;
	CMatrix LastRaySpace;

	// Detaches here, so that the skeleton drops the skin from its lists when a test deletes it.
	// The father is null for a skin that was not bound or was already detached.
	~CTestSkin() override
	{
		if (CSkeletonModel* skel = getFatherSkeletonModel())
			skel->detachSkeletonSon(this);
	}
	bool isSkinnable() const override { return true; }
	const std::vector<sint32>* getSkinBoneUsage() const override { return &BoneUsage; }
	const std::vector<CBSphere>* getSkinBoneSphere() const override { return &BoneSpheres; }
	// Null means the skin adds nothing to the skeleton's summed level of detail.
	const CMRMLevelDetail* getLevelDetail() const override { return HasLevelDetail ? &LevelDetail : nullptr; }
	void renderSkin(float) override { events().push_back(Name + " alone"); }
	bool supportSkinGrouping() const override { return Groupable; }
	sint renderSkinGroupGeom(float, uint32 remainingVertices, uint8*) override
	{
		// -1 says that the skin does not fit in what is left of the buffer, and nothing is drawn
		// from it. After two skins of 40 in a buffer of 100, 20 vertices remain and a third gets
		// -1. The buffer is not written to, as the tests look at the calls alone.
		return uint32(NumVertices) > remainingVertices ? -1 : NumVertices;
	}
	void renderSkinGroupPrimitives(uint32 baseVertex, std::vector<CSkinSpecularRdrPass>& passes,
	                               uint32 skinIndex) override
	{
		// Logs the offset of this skin's vertices in the shared buffer, which shows how the skins
		// were packed.
		events().push_back(Name + " at " + std::to_string(baseVertex));
		for (size_t i = 0; i < SpecIds.size(); ++i)
		{
			// The list is shared by the whole group. SkinIndex leads a sorted pass back to its
			// skin, and RdrPassIndex is the position in SpecIds that
			// renderSkinGroupSpecularRdrPass receives later.
			CSkinSpecularRdrPass p;
			p.SkinIndex = uint16(skinIndex);
			p.RdrPassIndex = uint16(i);
			p.SpecId = SpecIds[i];
			passes.push_back(p);
		}
	}
	void renderSkinGroupSpecularRdrPass(uint32 rdrPass) override
	{
		events().push_back(Name + " specular " + std::to_string(SpecIds[rdrPass]));
	}
	bool supportShadowSkinGrouping() const override { return Groupable; }
	sint renderShadowSkinGeom(uint32 remainingVertices, uint8*) override
	{
		// The same rule as for normal drawing: -1 when the vertices do not fit in the space left.
		return uint32(NumVertices) > remainingVertices ? -1 : NumVertices;
	}
	void renderShadowSkinPrimitives(CMaterial&, IDriver*, uint32 baseVertex) override
	{
		events().push_back(Name + " shadow at " + std::to_string(baseVertex));
	}
	bool supportIntersectSkin() const override { return Intersects; }
	bool intersectSkin(const CMatrix& toRaySpace, float& d2, float& dz, bool) override
	{
		// Keeps the matrix so that a test can check the space the ray was cast in. The answer
		// comes from the fields: a HitD2 of 0 is a hit at depth HitDz, anything greater is the 2D
		// distance of a miss.
		LastRaySpace = toRaySpace;
		d2 = HitD2;
		dz = HitDz;
		return true;
	}
};

// A model sticked to a bone with a shadow box of its own.
class CTestSword : public CTransform
{
public:
	static CTransform* creator() { return new CTestSword; }
	CAABBox Box;
	bool computeWorldBBoxForShadow(CAABBox& worldBB) override
	{
		// The box is fixed and already in world space, so it does not follow the bone the sword is
		// sticked to.
		worldBB = Box;
		return true;
	}
	void renderIntoSkeletonShadowMap(CSkeletonModel* root, CMaterial&) override
	{
		EXPECT_NE(root, nullptr);
		events().push_back("sword");
	}
};

// Makes one bone placed relative to its father; a father of -1 marks the root.
CBoneBase bone(const std::string& name, sint32 father, const CVector& pos = CVector::Zero)
{
	CBoneBase b;
	b.BoneName = name;
	b.FatherId = father;
	b.DefaultPosTrack.setDefaultValue(pos);
	return b;
}

CMRMLevelDetail levelDetail(uint32 minFaces, uint32 maxFaces, float finest, float middle, float coarsest)
{
	CMRMLevelDetail ld;
	ld.MinFaceCount = minFaces;
	ld.MaxFaceCount = maxFaces;
	ld.DistanceFinest = finest;
	ld.DistanceMiddle = middle;
	ld.DistanceCoarsest = coarsest;
	// Comes last, because it prepares the set-up from the distances assigned above.
	ld.compileDistanceSetup();
	return ld;
}

// A quad whose first two vertices follow "root" and the last two "hand".
void fillTwoBoneQuad(CLodCharacterShape& shape)
{
	CLodCharacterShapeBuild b;
	// Counter-clockwise corners: the first two at y -1, the last two at y 1.
	const float c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
	for (uint32 i = 0; i < 4; ++i)
	{
		b.Vertices.emplace_back(c[i][0], c[i][1], 0);
		b.UVs.emplace_back(0.5f, 0.5f);
		b.Normals.emplace_back(0, 0, 1);
		CMesh::CSkinWeight w;
		// The ids index BoneNames below: 0 is "root", 1 is "hand". A full weight on one bone makes
		// the expected alphas either 0 or 255.
		w.MatrixId[0] = i < 2 ? 0 : 1;
		w.Weights[0] = 1;
		b.SkinWeights.push_back(w);
	}
	b.BoneNames = {"root", "hand"};
	// Two triangles that share the diagonal from corner 0 to corner 2.
	b.TriangleIndices = {0, 1, 2, 0, 2, 3};
	shape.buildMesh("orc", b);
	CLodCharacterShape::CAnimBuild anim;
	anim.Name = "idle";
	anim.NumKeys = 1;
	anim.AnimLength = 1;
	// One key needs one position for each vertex, so the quad's own corners serve as a still pose.
	anim.Keys = b.Vertices;
	shape.addAnim(anim);
}

class SkeletonRenderTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		events().clear();
		Drv = new CDriverNull;
		ASSERT_TRUE(Drv->init(0, nullptr));
		ASSERT_TRUE(Drv->setDisplay(0, CDisplayMode(800, 600, 32, true, false, 0, -1), true, true));
		// The registry is shared by the process. The two test classes must be registered before a
		// test can create them by id.
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		CScene::registerModel(TestSkinClassId, TransformShapeClassId, CTestSkin::creator);
		CScene::registerModel(TestSwordClassId, TransformClassId, CTestSword::creator);
		Scene.initDefaultRoots();
		Scene.setDriver(Drv);
		// root > spine > arm > hand, spine > "right hand".
		Shape = new CSkeletonShape;
		// Positions add up along the chain, so the hand rests at (2, 0, 1) in skeleton space. The
		// index in this list is the bone number used in the tests: 3 is the hand, 4 the right
		// hand.
		static_cast<CSkeletonShape*>(Shape.getPtr())
		    ->build({bone("root", -1), bone("spine", 0, CVector(0, 0, 1)), bone("arm", 1, CVector(1, 0, 0)),
		             bone("hand", 2, CVector(1, 0, 0)), bone("right hand", 1)});
	}
	void TearDown() override
	{
		// Compared before anything is torn down. A test that does not raise ExpectedAsserts
		// therefore fails on any assert it caused.
		EXPECT_EQ(Asserts.count(), ExpectedAsserts);
		// The models go first: the skins unbind, and the skeletons give their slots back to the
		// LOD character manager, which must still exist. The driver goes last, after the buffers
		// made with it.
		Scene.release();
		Stream.release();
		ShadowStream.release();
		Clod.reset();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		EXPECT_TRUE(Drv->release());
	}
	CSkeletonModel* skeleton()
	{
		return static_cast<CSkeletonModel*>(static_cast<CSkeletonShape*>(Shape.getPtr())->createInstance(Scene));
	}
	CTestSkin* skin(CSkeletonModel* skel, const std::string& name, sint numVertices = 10)
	{
		auto* s = static_cast<CTestSkin*>(Scene.createModel(TestSkinClassId));
		s->Name = name;
		s->NumVertices = numVertices;
		// Binding has to succeed; otherwise the lists of a test would be short for a reason it
		// does not show.
		EXPECT_TRUE(skel->bindSkin(s));
		return s;
	}
	void useSkinStream(uint32 maxVertices)
	{
		Stream.init(Drv, CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag,
		            maxVertices, 8, "MRMSkinVB", true);
		// The traversal is given the address of a fixture member, which stays valid until the
		// scene is released in TearDown.
		Scene.getRenderTrav().setMeshSkinManager(&Stream);
	}
	uint32 count(const std::string& call) const
	{
		uint32 n = 0;
		// Counts the log lines that start with the name, so whatever arguments follow it are
		// ignored.
		for (const std::string& line : Drv->getCallLog())
			n += line.rfind(call, 0) == 0 ? 1 : 0;
		return n;
	}
	// A LOD character manager with the two-bone quad, given to the scene.
	sint32 useLodCharacters()
	{
		Clod = std::make_unique<CLodCharacterManager>();
		CLodCharacterShapeBank* bank = Clod->getShapeBank(Clod->createShapeBank());
		fillTwoBoneQuad(*bank->getShapeFullAccess(bank->addShape()));
		// The shape is built, then the bank is compiled, then the manager; the name is looked up
		// at the very end, once that is done.
		bank->compile();
		Clod->compile();
		Scene.setLodCharacterManager(Clod.get());
		return Clod->getShapeIdByName("orc");
	}

	CSmartPtr<CDriverNull> Drv;
	CScene Scene{true};
	CSmartPtr<IShape> Shape;
	CVertexStreamManager Stream;
	CVertexStreamManager ShadowStream;
	std::unique_ptr<CLodCharacterManager> Clod;
	VXTEST::CAssertCounter Asserts;
	// Raised by the tests that provoke an assert on purpose; it has to match the exact number in
	// TearDown.
	uint32 ExpectedAsserts = 0;
};

} // namespace

TEST_F(SkeletonRenderTest, ListsSpheresAndLevelDetailFollowTheSkins)
{
	CSkeletonModel* skel = skeleton();
	skel->updateSkinRenderLists();
	EXPECT_TRUE(skel->getOpaqueSkinList().empty());
	// Having no skins does not count as supporting the fast ray test.
	EXPECT_FALSE(skel->getSupportFastIntersect());

	CTestSkin* a = skin(skel, "a");
	CTestSkin* b = skin(skel, "b");
	CTestSkin* hidden = skin(skel, "hidden");
	a->BoneUsage = {1, 2};
	a->BoneSpheres = {CBSphere(CVector(0, 0, 0), 1), CBSphere(CVector(0, 0, 0), 5)};
	// The skeleton has bones 0 to 4, so 9 is out of range. Each update of the lists reports it
	// again, which is why ExpectedAsserts grows with every update while b is bound.
	b->BoneUsage = {1, 2, 9};
	b->BoneSpheres = {CBSphere(CVector(4, 0, 0), 1), CBSphere(CVector(1, 0, 0), 1), CBSphere(CVector(9, 9, 9), 1)};
	a->HasLevelDetail = b->HasLevelDetail = hidden->HasLevelDetail = true;
	a->LevelDetail = levelDetail(10, 100, 1, 5, 10);
	b->LevelDetail = levelDetail(20, 200, 2, 4, 20);
	hidden->LevelDetail = levelDetail(1000, 1000, 50, 60, 70);
	hidden->BoneUsage = {3};
	hidden->BoneSpheres = {CBSphere(CVector(0, 0, 0), 7)};
	// Both flags: transparent only.
	b->setTransparency(true);
	// One visible skin without the ray test is enough to switch it off for the whole skeleton.
	b->Intersects = false;
	// A hidden skin must count nowhere: not in the lists, the bone spheres or the level of detail.
	hidden->hide();

	ASSERT_TRUE(skel->areSkinRenderListsDirty());
	skel->updateSkinRenderLists();
	// The bone past the skeleton is reported and skipped.
	ExpectedAsserts = 1;
	EXPECT_EQ(skel->getOpaqueSkinList(), std::vector<CTransform*>{a});
	EXPECT_EQ(skel->getTransparentSkinList(), std::vector<CTransform*>{b});
	// The skeleton carries both flags because it has one skin of each kind.
	EXPECT_TRUE(skel->getStateFlag(CTransform::IsTransparent));
	EXPECT_TRUE(skel->getStateFlag(CTransform::IsOpaque));
	EXPECT_FALSE(skel->getSupportFastIntersect());
	const CBSphere s1 = skel->Bones[1].getSkinSphere();
	// Spheres of radius 1 at x 0 and x 4 span -1 to 5, so the sphere around both has its centre at
	// 2 and a radius of 3.
	EXPECT_FLOAT_EQ(s1.Center.x, 2.f);
	EXPECT_FLOAT_EQ(s1.Radius, 3.f);
	// One sphere inside the other leaves the larger.
	EXPECT_FLOAT_EQ(skel->Bones[2].getSkinSphere().Radius, 5.f);
	// Bone 3 is used by the hidden skin alone, so its sphere stays empty.
	EXPECT_FLOAT_EQ(skel->Bones[3].getSkinSphere().Radius, 0.f);
	const CMRMLevelDetail& ld = skel->getSkinsLevelDetail();
	// Face counts are summed, 10 + 20 and 100 + 200, while each distance is the greatest of the
	// skins': 2 of (1, 2), 5 of (5, 4), 20 of (10, 20).
	EXPECT_EQ(ld.MinFaceCount, 30u);
	EXPECT_EQ(ld.MaxFaceCount, 300u);
	EXPECT_FLOAT_EQ(ld.DistanceFinest, 2.f);
	EXPECT_FLOAT_EQ(ld.DistanceMiddle, 5.f);
	EXPECT_FLOAT_EQ(ld.DistanceCoarsest, 20.f);
	// Far past the coarsest distance the count falls to the minimum of 30.
	EXPECT_FLOAT_EQ(skel->getNumTriangles(1000.f), 30.f);

	// User distances stay; bad ones are ignored; the counts are still summed.
	skel->setMRMDistances(5, 5, 10);
	// Finest and middle were equal, so the call was refused and the skins' value is still in
	// place.
	EXPECT_FLOAT_EQ(skel->getSkinsLevelDetail().DistanceMiddle, 5.f);
	skel->setMRMDistances(1, 5, 10);
	b->Intersects = true;
	// The skeleton cannot notice a changed field of a skin, so its lists are marked dirty by hand.
	skel->dirtSkinRenderListsOfSkeleton();
	skel->updateSkinRenderLists();
	ExpectedAsserts = 2;
	EXPECT_FLOAT_EQ(skel->getSkinsLevelDetail().DistanceFinest, 1.f);
	EXPECT_FLOAT_EQ(skel->getSkinsLevelDetail().DistanceCoarsest, 10.f);
	EXPECT_EQ(skel->getSkinsLevelDetail().MaxFaceCount, 300u);
	EXPECT_TRUE(skel->getSupportFastIntersect());
	// Drops the user's distances; the next update takes them from the skins again, so the coarsest
	// goes from 10 back to 20.
	skel->restoreSkinMRMDistances();
	skel->updateSkinRenderLists();
	ExpectedAsserts = 3;
	EXPECT_FLOAT_EQ(skel->getSkinsLevelDetail().DistanceCoarsest, 20.f);

	// No skin left: everything back to the defaults.
	Scene.deleteModel(a);
	Scene.deleteModel(b);
	Scene.deleteModel(hidden);
	// A deleted skin leaves the list at once. Waiting for the next update would keep a dangling
	// pointer in it.
	EXPECT_TRUE(skel->getOpaqueSkinList().empty());
	skel->updateSkinRenderLists();
	EXPECT_TRUE(skel->getTransparentSkinList().empty());
	EXPECT_FALSE(skel->getStateFlag(CTransform::IsTransparent));
	EXPECT_FALSE(skel->getSupportFastIntersect());
	EXPECT_EQ(skel->getSkinsLevelDetail().MaxFaceCount, 0u);
	// Without skins the distances are 1, 2 and 3, not zero, so they stay in rising order.
	EXPECT_FLOAT_EQ(skel->getSkinsLevelDetail().DistanceFinest, 1.f);
	EXPECT_FLOAT_EQ(skel->getSkinsLevelDetail().DistanceMiddle, 2.f);
	EXPECT_FLOAT_EQ(skel->getSkinsLevelDetail().DistanceCoarsest, 3.f);
}

TEST_F(SkeletonRenderTest, SkinsAreGroupedIntoTheSharedStream)
{
	CSkeletonModel* skel = skeleton();
	CMatrix world;
	world.identity();
	world.setPos(CVector(3, 4, 5));
	skel->setWorldMatrix(world);
	// Three skins of 40 vertices are 120, more than the one buffer of 100 used below can take.
	for (const char* name : {"a", "b", "c"})
		skin(skel, name, 40);
	CTestSkin* alone = skin(skel, "alone");
	// Must be drawn by itself even when a stream is available.
	alone->Groupable = false;
	skel->updateSkinRenderLists();
	ASSERT_EQ(skel->getOpaqueSkinList().size(), 4u);

	// Without a stream every skin is drawn alone; the normalisation switch comes back.
	Drv->enableNormalize(false);
	skel->renderSkins();
	EXPECT_EQ(events().size(), 4u);
	for (const std::string& e : events())
		EXPECT_NE(e.find(" alone"), std::string::npos) << e;
	EXPECT_FALSE(Drv->isNormalizeEnabled());
	// The skins are drawn with the skeleton's world matrix as the model matrix.
	EXPECT_EQ(Drv->getModelMatrix().getPos(), CVector(3, 4, 5));

	// 100 vertices a lock: two 40-vertex skins, then the third after swapVBHard.
	Drv->Caps.VolatileVB = false;
	useSkinStream(100);
	events().clear();
	skel->renderSkins();
	// Strips the one-letter names, so the check covers how the vertices are packed and not which
	// skin came first.
	std::vector<std::string> grouped;
	for (const std::string& e : events())
		if (e != "alone alone")
			grouped.push_back(e.substr(1));
	EXPECT_EQ(grouped, (std::vector<std::string>{" at 0", " at 40", " at 0"}));
	EXPECT_EQ(std::count(events().begin(), events().end(), "alone alone"), 1);
	// The drawing used up two buffers, one for the first pair and one for the third skin, so the
	// stream now stands at number 2.
	EXPECT_EQ(Stream.getCurrentVB(), 2u);
	EXPECT_FALSE(Drv->isNormalizeEnabled());
}

TEST_F(SkeletonRenderTest, AGroupableSkinTooBigForTheStreamIsDrawnAlone)
{
	CSkeletonModel* skel = skeleton();
	// 150 vertices do not fit even in an empty buffer of 100. Trying again after a swap could not
	// help, so the skin has to fall back to drawing alone.
	skin(skel, "huge", 150);
	skin(skel, "small", 10);
	Drv->Caps.VolatileVB = false;
	useSkinStream(100);
	skel->updateSkinRenderLists();
	skel->renderSkins();
	EXPECT_EQ(std::count(events().begin(), events().end(), "huge alone"), 1);
	EXPECT_EQ(std::count(events().begin(), events().end(), "small at 0"), 1);
	// Two events in total: neither skin is lost or drawn twice.
	EXPECT_EQ(events().size(), 2u);
}

TEST_F(SkeletonRenderTest, SpecularPassesOfAGroupAreSortedInOneBatch)
{
	CSkeletonModel* skel = skeleton();
	CTestSkin* a = skin(skel, "a");
	CTestSkin* b = skin(skel, "b");
	// The ids are unsorted within this skin and interleave with those of b, so the order 2, 3, 5,
	// 7 can only come from sorting the passes of both skins together.
	a->SpecIds = {7, 2};
	b->SpecIds = {3, 5};
	useSkinStream(100);
	skel->updateSkinRenderLists();
	// Leaves in the log just what renderSkins does, so that the batch calls can be counted.
	Drv->clearLogs();
	skel->renderSkins();
	std::vector<std::string> spec;
	// Keeps the last character of each specular event, which is enough because the ids have one
	// digit.
	for (const std::string& e : events())
		if (e.find(" specular ") != std::string::npos)
			spec.push_back(e.substr(e.size() - 1));
	EXPECT_EQ(spec, (std::vector<std::string>{"2", "3", "5", "7"}));
	// The whole sorted run shares one begin and one end, although it switches between the two
	// skins.
	EXPECT_EQ(count("beginSkinBatch"), 1u);
	EXPECT_EQ(count("endSkinBatch"), 1u);
}

TEST_F(SkeletonRenderTest, LodCharacterAlphasBatchAndPasses)
{
	const sint32 orc = useLodCharacters();
	ASSERT_GE(orc, 0);
	CSkeletonModel* skel = skeleton();
	// Without a range or a shape nothing switches.
	skel->setShownAsCLod(true);
	EXPECT_FALSE(skel->isShownAsCLod());
	skel->setCLodShapeId(orc);
	skel->setCLodRange(10.f);
	ASSERT_TRUE(skel->hasLodCharacterShape());
	// Texture slots are handed out from the top: this skeleton gets 255, and the second one,
	// below, 254.
	EXPECT_EQ(skel->getCLodInstance().getTextureId(), 255);
	skel->setShownAsCLod(true);
	ASSERT_TRUE(skel->isShownAsCLod());
	EXPECT_TRUE(skel->isBoneUsageDirty());
	// Shown as a LOD character, the skeleton reports no triangles of its own.
	EXPECT_FLOAT_EQ(skel->getNumTriangles(0.f), 0.f);

	// Only the hand's vertices show for a son sticked to the hand.
	CTransform* sword = Scene.createModel(TestSwordClassId);
	skel->stickObject(sword, 3);
	// Which vertices show depends on what the skeleton carries, so sticking an object makes the
	// alphas out of date. They are worked out again when the skeleton is next drawn into a batch.
	EXPECT_TRUE(skel->isCLodVertexAlphaDirty());
	CSkeletonModel* other = skeleton();
	other->setCLodShapeId(orc);
	other->setCLodRange(10.f);
	other->setShownAsCLod(true);
	EXPECT_EQ(other->getCLodInstance().getTextureId(), 254);

	// The batch holds one quad: the second skeleton closes it, opens another and adds again.
	Clod->setMaxVertex(4);
	CRenderTrav& rdr = Scene.getRenderTrav();
	Clod->beginRender(Drv, CVector::Zero);
	Drv->clearLogs();
	skel->traverseRender();
	EXPECT_FALSE(skel->isCLodVertexAlphaDirty());
	// The sword hangs on bone 3, "hand", which the quad's last two vertices follow; the two that
	// follow "root" stay invisible.
	EXPECT_EQ(skel->getCLodInstance().VertexAlpha, (std::vector<uint8>{0, 0, 255, 255}));
	// The first quad fills the batch exactly and waits there; nothing is drawn yet.
	EXPECT_TRUE(Drv->getDraws().empty());
	other->traverseRender();
	EXPECT_EQ(Drv->getDraws().size(), 1u);
	EXPECT_TRUE(Clod->isRendering());
	Clod->endRender();
	// Ending the batch draws what is still waiting, here the second skeleton's quad.
	EXPECT_EQ(Drv->getDraws().size(), 2u);
	// No son: no vertex shows.
	EXPECT_EQ(other->getCLodInstance().VertexAlpha, std::vector<uint8>(4, 0));

	// Outside a batch it asserts and draws nothing; in the transparent pass it draws nothing.
	Drv->clearLogs();
	skel->traverseRender();
	ExpectedAsserts = 1;
	rdr.clearRenderList();
	skel->setTransparency(true);
	rdr.addRenderModel(skel);
	rdr.traverse(CScene::RenderTransparent, true);
	EXPECT_TRUE(Drv->getDraws().empty());
	// Still the single assert from before: in the transparent pass the skeleton returns before it
	// tries to add itself to a batch that is not open.
	EXPECT_EQ(Asserts.count(), 1u);

	// Unbinding gives the slot back.
	other->setCLodShapeId(-1);
	EXPECT_FALSE(other->hasLodCharacterShape());
	// One of the 256 slots is still held by the first skeleton; deleting that skeleton returns it.
	EXPECT_EQ(Clod->getNumFreeTextureIds(), 255u);
	Scene.deleteModel(other);
	Scene.deleteModel(skel);
	EXPECT_EQ(Clod->getNumFreeTextureIds(), 256u);
}

TEST_F(SkeletonRenderTest, CLodPriorityNeedsRangeShapeAndClipVisibility)
{
	const sint32 orc = useLodCharacters();
	CSkeletonModel* skel = skeleton();
	// 20 units from the camera with a range of 10 gives the priority 20 / 10 = 2, once the range,
	// the shape and the visibility are all there. Before that it is 0.
	skel->setWorldPosition(CVector(0, 20, 0));
	Scene.getClipTrav().CamPos = CVector::Zero;
	skel->setClipVisible(true);
	EXPECT_EQ(skel->computeCLodPriority(), 0.f);
	skel->setCLodRange(10.f);
	EXPECT_EQ(skel->computeCLodPriority(), 0.f);
	skel->setCLodShapeId(orc);
	EXPECT_FLOAT_EQ(skel->computeCLodPriority(), 2.f);
	skel->setClipVisible(false);
	EXPECT_EQ(skel->computeCLodPriority(), 0.f);
	skel->setCLodRange(-1.f);
	// A negative range is stored as 0.
	EXPECT_EQ(skel->getCLodRange(), 0.f);
}

TEST_F(SkeletonRenderTest, ShadowMapIsCreatedOnceAndDeletedOnce)
{
	CSkeletonModel* skel = skeleton();
	// Deleting a map that does not exist must do nothing.
	skel->deleteShadowMap();
	skel->createShadowMap();
	CShadowMap* map = skel->getShadowMap();
	ASSERT_NE(map, nullptr);
	skel->createShadowMap();
	// The second call keeps the existing map and must not enter the skeleton twice in the list of
	// shadow casters.
	EXPECT_EQ(skel->getShadowMap(), map);
	EXPECT_EQ(std::count(Scene.getShadowCasterList().begin(), Scene.getShadowCasterList().end(), skel), 1);
	skel->deleteShadowMap();
	EXPECT_EQ(skel->getShadowMap(), nullptr);
	EXPECT_TRUE(Scene.getShadowCasterList().empty());
	// Through the transform's switch, and gone with the skeleton.
	skel->enableCastShadowMap(true);
	EXPECT_EQ(Scene.getShadowCasterList().size(), 1u);
	Scene.deleteModel(skel);
	// The list holds plain model pointers, so a deleted skeleton has to leave it.
	EXPECT_TRUE(Scene.getShadowCasterList().empty());
}

TEST_F(SkeletonRenderTest, AStickedSwordJoinsTheShadowAndIsDrawnSkeletonRelative)
{
	CSkeletonModel* skel = skeleton();
	CTestSkin* body = skin(skel, "body");
	body->BoneUsage = {0};
	body->BoneSpheres = {CBSphere(CVector(0, 0, 0), 1)};
	auto* sword = static_cast<CTestSword*>(Scene.createModel(TestSwordClassId));
	sword->Box.setMinMax(CVector(10, 10, 10), CVector(12, 12, 12));
	skel->stickObject(sword, 3);
	CMatrix world;
	world.identity();
	world.setPos(CVector(100, 0, 0));
	skel->setWorldMatrix(world);
	skel->updateSkinRenderLists();
	// Computes the bones in use for the matrix set above; the shadow box is built from them, so
	// this must come first.
	skel->traverseAnimDetail();
	ASSERT_FALSE(skel->getComputedBones().empty());

	CAABBox box;
	ASSERT_TRUE(skel->computeWorldBBoxForShadow(box));
	// The unit cube around bone 0 at (100, 0, 0), the other computed bones up to the hand at
	// (102, 0, 1), joined with the sword's box.
	EXPECT_EQ(box.getMin(), CVector(10, -1, -1));
	// The sword supplies the minimum x of 10 and the maximum y and z of 12. The skeleton supplies
	// the maximum x of 102 and, through the sphere of bone 0, the minimum y and z of -1.
	EXPECT_EQ(box.getMax(), CVector(102, 12, 12));

	// Generated: the skins' stream, then the sword, each relative to the skeleton.
	Drv->Caps.VolatileVB = false;
	ShadowStream.init(Drv, CVertexBuffer::PositionFlag, 3000, 8, "ShadowSkinVB", true);
	Scene.getRenderTrav().setShadowMeshSkinManager(&ShadowStream);
	skel->createShadowMap();
	// Set after the map was created, yet the map below has this size: it is taken when the shadow
	// is generated.
	Scene.setShadowMapTextureSize(32);
	skel->generateShadowMap(CVector(0, 0, -1));
	EXPECT_EQ(skel->getShadowMap()->getTextSize(), 32u);
	EXPECT_EQ(events(), (std::vector<std::string>{"body shadow at 0", "sword"}));
	// The skeleton stands at x 100, but the shadow is drawn around the origin, so the model matrix
	// has no offset.
	EXPECT_EQ(Drv->getModelMatrix().getPos(), CVector::Zero);

	// Without a shape: no box, nothing drawn.
	skel->Shape = nullptr;
	events().clear();
	EXPECT_FALSE(skel->computeWorldBBoxForShadow(box));
	skel->generateShadowMap(CVector(0, 0, -1));
	EXPECT_TRUE(events().empty());
	// The fixture holds its own reference, so the shape outlived the null and can be put back.
	skel->Shape = Shape;
}

TEST_F(SkeletonRenderTest, FastIntersectCastsAlongZAndReportsMisses)
{
	CSkeletonModel* skel = skeleton();
	float d2 = -1, dz = -1;
	skel->updateSkinRenderLists();
	EXPECT_FALSE(skel->fastIntersect(CVector::Zero, CVector::Zero, d2, dz, true));
	// On failure the outputs are left as they were.
	EXPECT_EQ(d2, -1.f);

	CTestSkin* a = skin(skel, "a");
	CTestSkin* b = skin(skel, "b");
	// Both skins miss, with distances 3 and 2; the nearer one is reported.
	a->HitD2 = 3.f;
	b->HitD2 = 2.f;
	skel->updateSkinRenderLists();
	CMatrix world;
	world.identity();
	world.setPos(CVector(0, 0, 5));
	skel->setWorldMatrix(world);
	// No hit: the nearest 2D distance, depth 0; a null direction casts along +Z.
	ASSERT_TRUE(skel->fastIntersect(CVector::Zero, CVector::Zero, d2, dz, true));
	EXPECT_FLOAT_EQ(d2, 2.f);
	EXPECT_EQ(dz, 0.f);
	// The ray starts at the origin, so the skeleton's own offset of 5 is all that remains in ray
	// space.
	EXPECT_EQ(a->LastRaySpace.getPos(), CVector(0, 0, 5));
	EXPECT_EQ(a->LastRaySpace.getK(), CVector(0, 0, 1));

	// A hit: 2D distance 0 and the nearest depth.
	a->HitD2 = 0.f;
	// The other skin still misses and answers with depth 0. The result of 7 shows that a miss has
	// no say in the depth, and that the length of 2 of the direction does not scale it.
	a->HitDz = 7.f;
	ASSERT_TRUE(skel->fastIntersect(CVector::Zero, CVector(0, 0, 2), d2, dz, true));
	EXPECT_EQ(d2, 0.f);
	EXPECT_FLOAT_EQ(dz, 7.f);
}

TEST_F(SkeletonRenderTest, BoxesAndLightHotSpotFollowTheComputedBones)
{
	CSkeletonModel* skel = skeleton();
	CMatrix world;
	world.identity();
	world.setPos(CVector(0, 0, 10));
	skel->setWorldMatrix(world);
	CAABBox box;
	// Nothing used: no animated box, no computed box, the hot spot at the skeleton.
	EXPECT_FALSE(skel->computeAnimatedBonesBox(box, false, false));
	ASSERT_TRUE(skel->computeAnimatedBonesBox(box, true, false));
	// The bones' rest positions in skeleton space: the hand at (2, 0, 1), without the world offset
	// of 10.
	EXPECT_EQ(box.getMax(), CVector(2, 0, 1));
	CVector pos;
	float radius = -1;
	skel->getLightHotSpotInWorld(pos, radius);
	EXPECT_EQ(pos, CVector(0, 0, 10));
	EXPECT_EQ(radius, 0.f);

	CTransform* sword = Scene.createModel(TestSwordClassId);
	// Puts the hand in use, and with it the bones it hangs from: root, spine and arm. That makes
	// the four spheres counted below; the right hand is not computed.
	skel->stickObject(sword, 3);
	skel->traverseAnimDetail();
	// Culled by the last clip pass: no box even with computed bones.
	skel->setClipVisible(false);
	EXPECT_FALSE(skel->computeComputedBonesBox(box, true));
	skel->setClipVisible(true);
	ASSERT_TRUE(skel->computeComputedBonesBox(box, true));
	// Now in world space: the root at z 10 and the hand at (2, 0, 11).
	EXPECT_EQ(box.getMin(), CVector(0, 0, 10));
	EXPECT_EQ(box.getMax(), CVector(2, 0, 11));
	skel->getLightHotSpotInWorld(pos, radius);
	EXPECT_EQ(pos, CVector(0, 0, 10));
	std::vector<CBSphere> spheres;
	skel->getWorldBoneSpheres(spheres);
	EXPECT_EQ(spheres.size(), 4u);
	// No skin: no sphere box.
	EXPECT_FALSE(skel->computeBoneSpheresBox(box, true));
}

TEST_F(SkeletonRenderTest, LodCharacterLightingTakesTheStrongerPointLightOnly)
{
	const sint32 orc = useLodCharacters();
	CSkeletonModel* skel = skeleton();
	skel->setCLodShapeId(orc);
	skel->setCLodRange(10.f);
	skel->setShownAsCLod(true);
	Scene.setSunAmbient(CRGBA(10, 20, 30, 255));
	Scene.setSunDiffuse(CRGBA(200, 100, 0, 255));
	Scene.setSunDirection(CVector(0, 0, -1));
	skel->setCLodEmissive(CRGBA(250, 0, 0, 255));
	// Roughly half of 255, which brings the sun's diffuse from (200, 100, 0) down to (100, 50, 0).
	skel->getLightContribution().SunContribution = 128;
	CPointLight light;
	light.setPosition(CVector(0, 0, 10));
	skel->getLightContribution().PointLight[0] = &light;
	skel->getLightContribution().Factor[0] = 255;

	// The first vertex's colour (the quad faces +Z, lit fully from above).
	auto colourWith = [&](CRGBA plDiffuse)
	{
		light.setDiffuse(plDiffuse);
		// Empties the draw log, so that back() below can only be the draw of this call.
		Drv->clearLogs();
		Clod->beginRender(Drv, CVector::Zero);
		skel->traverseRender();
		Clod->endRender();
		std::vector<uint8> c(3, 0);
		// If nothing was drawn the colour stays black and the comparison fails, instead of reading
		// past the end of the vertices.
		if (!Drv->getDraws().empty() && Drv->getDraws().back().Vertices.size() >= VX3D_CLOD_VERTEX_SIZE)
			std::copy_n(&Drv->getDraws().back().Vertices[VX3D_CLOD_COLOR_OFF], 3, c.begin());
		return c;
	};
	// Sun diffuse halved to (100, 50, 0); ambient plus emissive clamps red at 255.
	const std::vector<uint8> sun = {255, 20 + (50 * 255 >> 8), 30};
	// Lights are compared by the sum of their channels. The sun has 100 + 50 = 150, and this light
	// (149 * 255) >> 8 = 148, so the sun stays. Green is then 20 + 49 = 69, and red is 10 + 250,
	// clamped to 255.
	EXPECT_EQ(colourWith(CRGBA(149, 0, 0, 0)), sun);
	// (151 * 255) >> 8 = 150, the sun's sum: no change either.
	EXPECT_EQ(colourWith(CRGBA(151, 0, 0, 0)), sun);
	// Stronger: its colour, from above.
	EXPECT_EQ(colourWith(CRGBA(0, 201, 0, 0)), (std::vector<uint8>{255, 20 + (200 * 255 >> 8), 30}));
	// The light is local to this test, so the model must let go of it before it goes out of scope.
	skel->getLightContribution().PointLight[0] = nullptr;
}

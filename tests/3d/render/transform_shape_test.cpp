// Shape instances: clip test, render and batching, load balancing; the mesh-block manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_double.h"
#include "test_support.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_block_manager.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/misc/bsphere.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Logs the block renderer's calls as text.
class CLogGeom : public IMeshGeom
{
public:
	std::string getClassName() override { return "CLogGeom"; }
	std::vector<std::string>* Log = nullptr;
	// An instance is logged as the letter of its position here, so the second entry prints as "b";
	// one that is not listed prints as "?".
	std::vector<CMeshBaseInstance*> Names;
	bool PerMaterial = false;
	// Returned for both the mesh and the instance count, so the two agree whichever one the block
	// manager asks for.
	uint Passes = 1;
	void serial(IStream&) override {}
	void initInstance(CMeshBaseInstance*) override {}
	void render(IDriver*, CTransformShape*, float, uint32, float) override {}
	void renderSkin(CTransformShape*, float) override {}
	void profileSceneRender(CRenderTrav*, CTransformShape*, float, uint32) override {}
	float getNumTriangles(float) override { return 0; }
	const CAABBoxExt& getBoundingBox() const override { return Box; }
	bool supportMeshBlockRendering() const override { return true; }
	bool sortPerMaterial() const override { return PerMaterial; }
	uint getNumRdrPassesForMesh() const override { return Passes; }
	uint getNumRdrPassesForInstance(CMeshBaseInstance*) const override { return Passes; }
	// Logs "begin?" when the driver, the scene or the traversal is absent from the context, so an
	// incomplete context breaks the text comparisons.
	void beginMesh(CMeshBlockRenderContext& ctx) override
	{
		log(ctx.Driver && ctx.Scene && ctx.RenderTrav ? "begin" : "begin?");
	}
	// The polygon count is cut to an integer, which keeps the expected text free of decimals: 42.0
	// prints as "active a 42".
	void activeInstance(CMeshBlockRenderContext&, CMeshBaseInstance* inst, float count, void*) override
	{
		log("active " + name(inst) + " " + std::to_string(int(count)));
	}
	void renderPass(CMeshBlockRenderContext&, CMeshBaseInstance* inst, float, uint pass) override
	{
		log("pass " + name(inst) + std::to_string(pass));
	}
	void endMesh(CMeshBlockRenderContext&) override { log("end"); }
	// Writes the inherited heap id directly, so a test can give the geometry an id that no heap
	// ever handed out.
	void setHeapId(uint32 id) { _MeshVBHeapId = id; }
	uint32 heapId() const { return _MeshVBHeapId; }

private:
	void log(const std::string& s)
	{
		// Without a log the calls are dropped silently, so the geometry also works before a test
		// attaches one.
		if (Log)
			Log->push_back(s);
	}
	std::string name(CMeshBaseInstance* inst) const
	{
		for (size_t i = 0; i < Names.size(); ++i)
			if (Names[i] == inst)
				return std::string(1, char('a' + i));
		return "?";
	}
	CAABBoxExt Box;
};

// A unit sphere at the model's position, drawn or batched.
class CTestShape : public IShape
{
public:
	std::string getClassName() override { return "CTestShape"; }
	void serial(IStream&) override {}
	// Counts clip calls, including those that answer false; tests reset it because one shape
	// serves several models.
	int Clips = 0;
	// One entry per render call, holding the opaque-pass flag, so both the number and the kind of
	// draws can be compared at once.
	std::vector<bool> Renders;
	float Triangles = 100;
	// Stays at -1 until the triangle count is first asked, a value no real distance can have.
	float LastDistance = -1;
	bool LocalAttenuation = true;
	// While null, the shape offers no geometry for batching; a test that sets it keeps the
	// geometry alive itself.
	IMeshGeom* Batch = nullptr;
	// Only the position of the world matrix counts: rotation and scale leave the radius at 1. The
	// first plane with the whole sphere on its outer side ends the test. For the plane x = 10, a
	// centre at 10.5 still reaches back to 9.5 and passes, while one at 20 fails.
	bool clip(const std::vector<CPlane>& pyramid, const CMatrix& worldMatrix) override
	{
		++Clips;
		const CBSphere sphere(worldMatrix.getPos(), 1.f);
		for (const CPlane& p : pyramid)
			if (!sphere.clipBack(p))
				return false;
		return true;
	}
	void render(IDriver*, CTransformShape*, bool opaquePass) override { Renders.push_back(opaquePass); }
	void flushTextures(IDriver&, uint) override {}
	float getNumTriangles(float distance) override
	{
		LastDistance = distance;
		return Triangles;
	}
	bool useLightingLocalAttenuation() const override { return LocalAttenuation; }
	// The fixed count of 42 is recognisable in the log, which shows that the value given here
	// travels through the manager to activeInstance.
	IMeshGeom* supportMeshBlockRendering(CTransformShape*, float& polygonCount) const override
	{
		polygonCount = 42;
		return Batch;
	}
};

// A separate id under which the registry creates mesh instances, with the transform shape's id as
// parent.
const CClassId MeshInstanceTestClassId(0x51a0e3, 0x1234);

class TransformShapeTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// The registry is one object shared by the whole process, so it is emptied before the
		// basic classes and the extra mesh-instance class are registered. This comes before the
		// scene creates its roots and any model by class id.
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		CScene::registerModel(MeshInstanceTestClassId, TransformShapeClassId,
		                      [] { return static_cast<CTransform*>(new CMeshBaseInstance); });
		Scene.initDefaultRoots();
		Scene.setDriver(&Drv);
		Shape = new CTestShape;
		// The smart pointer holds a reference for the length of the test; the raw pointer names
		// the same object and gives access to the counters of CTestShape.
		ShapeRef = Shape;
	}
	void TearDown() override
	{
		// Members are destroyed in reverse order of declaration, so Drv and ShapeRef would go
		// before Scene. Releasing here happens while both still exist.
		Scene.release();
		CSceneModelRegistry::instance().clear();
		// Leaves the basic classes registered for whichever test runs next in the process.
		CScene::registerBasics();
	}
	// Returns a model owned by the scene, to be given back with deleteModel. The local matrix is
	// updated before the world matrix that is built from it, so clip and distance tests can use
	// the position at once, without a traversal.
	CTransformShape* model(const CVector& pos, bool meshInstance = false, bool withShape = true)
	{
		auto* m = static_cast<CTransformShape*>(
		    Scene.createModel(meshInstance ? MeshInstanceTestClassId : TransformShapeClassId));
		if (withShape)
			m->Shape = Shape;
		m->setPos(pos);
		m->update();
		m->updateWorld();
		return m;
	}
	CScene Scene{false};
	VX3DTEST::CDriverDouble Drv;
	CSmartPtr<IShape> ShapeRef;
	CTestShape* Shape = nullptr;
};

} // namespace

TEST_F(TransformShapeTest, ClipByDistanceThenPyramid)
{
	// The traversal is not run; only the planes and the camera position that clip() reads are set
	// by hand.
	CClipTrav& clip = Scene.getClipTrav();
	// One plane: x > 10 lies outside.
	clip.WorldPlanes.assign(1, CPlane(1, 0, 0, -10));
	clip.CamPos = CVector(0, 0, 0);
	struct Case
	{
		// A negative DistMax means no limit. ShapeClips tells the two refusals apart: 0 when the
		// distance already decided, 1 when the shape's own test was reached.
		CVector Pos;
		float DistMax;
		bool Skip;
		bool Visible;
		int ShapeClips;
	} cases[] = {
	    {CVector(0, 0, 0), -1.f, false, true, 1},     // no limit
	    {CVector(-1e6f, 0, 0), -1.f, false, true, 1}, // no limit, however far
	    {CVector(0, 0, 0), 0.f, false, true, 1},      // camera on the model
	    {CVector(0, 0.01f, 0), 0.f, false, false, 0}, // limit 0 elsewhere
	    {CVector(-10, 0, 0), 5.f, false, false, 0},   // beyond DistMax: no pyramid test
	    {CVector(20, 0, 0), -1.f, false, false, 1},   // outside the pyramid
	    {CVector(10.5f, 0, 0), -1.f, false, true, 1}, // the sphere straddles the plane
	    {CVector(20, 0, 0), -1.f, true, true, 0},     // a cluster already in the view
	    {CVector(20, 0, 0), 5.f, true, false, 0},     // the distance still limits
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.Pos.x << " " << c.Pos.y << " max " << c.DistMax);
		CTransformShape* m = model(c.Pos);
		m->DistMax = c.DistMax;
		clip.SkipFrustumTest = c.Skip;
		// The shape is shared by all rows, so the count starts again for each one.
		Shape->Clips = 0;
		EXPECT_EQ(m->clip(), c.Visible);
		EXPECT_EQ(Shape->Clips, c.ShapeClips);
		Scene.deleteModel(m);
	}
	clip.SkipFrustumTest = false;

	// Without a shape: never visible, zero box, no triangles.
	CTransformShape* bare = model(CVector(0, 0, 0), false, false);
	EXPECT_FALSE(bare->clip());
	CAABBox box;
	// The box starts with a size, so a zero result proves that getAABBox wrote to it.
	box.setHalfSize(CVector(1, 1, 1));
	bare->getAABBox(box);
	EXPECT_EQ(box.getHalfSize(), CVector::Zero);
	EXPECT_EQ(bare->getNumTriangles(10), 0.f);
	Scene.deleteModel(bare);
}

TEST_F(TransformShapeTest, RenderDrawsOrBatchesAndSetsLights)
{
	CLogGeom geom;
	std::vector<std::string> log;
	geom.Log = &log;
	Shape->Batch = &geom;
	CRenderTrav& rdr = Scene.getRenderTrav();
	rdr.setFrustum(CFrustum(-1, 1, -1, 1, 1, 100));

	CTransformShape* plain = model(CVector(0, 5, 0));
	auto* mesh = static_cast<CMeshBaseInstance*>(model(CVector(0, 6, 0), true));
	geom.Names = {mesh};
	// The two models differ both in class and in lighting, so one traversal covers drawn against
	// batched and lit against unlit.
	plain->setIsLightable(true);
	mesh->setIsLightable(false);
	// Starts as a non-null pointer, so the null found after the traversal shows that rendering an
	// unlightable model resets it.
	mesh->LightContribution = &mesh->getLightContribution();

	rdr.clearRenderList();
	rdr.addRenderModel(plain);
	rdr.addRenderModel(mesh);
	rdr.traverse(CScene::RenderOpaque, true);
	// The mesh instance is batched and drawn by the flush; the other draws itself.
	EXPECT_EQ(Shape->Renders, (std::vector<bool>{true}));
	EXPECT_EQ(log, (std::vector<std::string>{"begin", "active a 42", "pass a0", "end"}));
	EXPECT_EQ(plain->LightContribution, &plain->getLightContribution());
	EXPECT_TRUE(plain->UseLocalAttenuation);
	EXPECT_EQ(mesh->LightContribution, nullptr);
	EXPECT_FALSE(mesh->UseLocalAttenuation);

	// A transparent pass batches nothing.
	Shape->Renders.clear();
	log.clear();
	plain->setTransparency(true);
	plain->setOpacity(false);
	mesh->setTransparency(true);
	mesh->setOpacity(false);
	rdr.clearRenderList();
	rdr.addRenderModel(plain);
	rdr.addRenderModel(mesh);
	rdr.traverse(CScene::RenderTransparent, true);
	// Both entries are false: the mesh instance also draws itself here, although the shape still
	// offers its geometry.
	EXPECT_EQ(Shape->Renders, (std::vector<bool>{false, false}));
	EXPECT_TRUE(log.empty());

	// A geometry offered for a model that is no mesh instance is drawn by the shape.
	Shape->Renders.clear();
	// Back to opaque only, so that the opaque pass takes the model again.
	plain->setTransparency(false);
	plain->setOpacity(true);
	rdr.clearRenderList();
	rdr.addRenderModel(plain);
	rdr.traverse(CScene::RenderOpaque, true);
	EXPECT_EQ(Shape->Renders, (std::vector<bool>{true}));
	EXPECT_TRUE(log.empty());
	Scene.deleteModel(plain);
	Scene.deleteModel(mesh);
}

TEST_F(TransformShapeTest, AModelStuckToABoneTakesTheSkeletonsLights)
{
	CSmartPtr<IShape> skelShape = new CSkeletonShape;
	CBoneBase root;
	root.BoneName = "root";
	// A skeleton of a single bone is enough, since the sword is stuck to bone 0.
	static_cast<CSkeletonShape*>(skelShape.getPtr())->build({root});
	auto* skel = static_cast<CSkeletonModel*>(skelShape->createInstance(Scene));
	ASSERT_NE(skel, nullptr);
	CTransformShape* sword = model(CVector(0, 5, 0));
	sword->setIsLightable(true);
	skel->stickObject(sword, 0);
	// The world update follows the stick, and later the detach, so the ancestor and the lights are
	// read from refreshed state.
	sword->updateWorld();
	ASSERT_EQ(sword->getAncestorSkeletonModel(), skel);

	CRenderTrav& rdr = Scene.getRenderTrav();
	rdr.clearRenderList();
	rdr.addRenderModel(sword);
	rdr.traverse(CScene::RenderOpaque, true);
	EXPECT_EQ(Shape->Renders, (std::vector<bool>{true}));
	// Pointers are compared: the sword refers to the skeleton's own contribution, not to a copy
	// with equal values. Once detached it refers to its own again.
	EXPECT_EQ(sword->LightContribution, &skel->getLightContribution());

	skel->detachSkeletonSon(sword);
	sword->updateWorld();
	rdr.clearRenderList();
	rdr.addRenderModel(sword);
	rdr.traverse(CScene::RenderOpaque, true);
	EXPECT_EQ(sword->LightContribution, &sword->getLightContribution());
	Scene.deleteModel(sword);
	Scene.deleteModel(skel);
}

TEST_F(TransformShapeTest, LoadBalancingPassesAndScaleCorrection)
{
	CLoadBalancingTrav& lb = Scene.getLoadBalancingTrav();
	struct Case
	{
		// The factor 3 in the first row is the largest axis: the product of the axes, 6, would
		// give 3600 and their mean, 2, would give 1200. The floor of 600 applies only to enlarged
		// models, as the rows with a largest axis of 1 keep their 100.
		CVector Scale;
		bool DirectMatrix;
		float Asked;
		float Expected;
	} cases[] = {
	    {CVector(3, 1, 2), false, 100, 1800},  // 3 × max(600, 100)
	    {CVector(3, 1, 1), false, 1000, 3000}, // 3 × max(600, 1000)
	    {CVector(1, 1, 1), false, 100, 100},   {CVector(0.5f, 0.2f, 1), false, 100, 100},
	    {CVector(3, 3, 3), true, 100, 100}, // a direct matrix keeps its count
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.Scale.x << " direct " << c.DirectMatrix);
		// The position gives a round distance from the origin: the root of 30² + 40² is 50,
		// whatever the scale.
		CTransformShape* m = model(CVector(0, 30, 40));
		m->setScale(c.Scale);
		if (c.DirectMatrix)
			m->setTransformMode(ITransformable::DirectMatrix);
		m->update();
		m->updateWorld();
		Shape->Triangles = c.Asked;
		lb.clearVisibleList();
		lb.reserveVisibleList(1);
		lb.addVisibleModel(m);
		lb.traverse();
		EXPECT_FLOAT_EQ(Shape->LastDistance, 50.f);
		// The group sums what the shape asked for, before the scale correction; only the model's
		// own FaceCount carries the corrected number.
		EXPECT_EQ(lb.getGroupNbFaceAsked("Default"), c.Asked);
		EXPECT_FLOAT_EQ(m->FaceCount, c.Expected);
		// Equal to FaceCount, so no reduction for a face budget took place in this set-up.
		EXPECT_FLOAT_EQ(m->LoadBalancedFaceCount, c.Expected);
		Scene.deleteModel(m);
	}

	// A user-clipped model without a shape asks nothing.
	CTransformShape* bare = model(CVector(0, 0, 0), false, false);
	bare->setUserClipping(true);
	lb.clearVisibleList();
	lb.addVisibleModel(bare);
	lb.traverse();
	EXPECT_EQ(bare->FaceCount, 0.f);
	EXPECT_EQ(bare->LoadBalancedFaceCount, 0.f);
	// Emptied before the model is deleted, so that the list keeps no pointer to it.
	lb.clearVisibleList();
	Scene.deleteModel(bare);
}

namespace
{

class MeshBlockTest : public testing::Test
{
protected:
	void SetUp() override
	{
		for (CLogGeom* g : {&G1, &G2})
		{
			// Both geometries write to one log with one set of names, so the order between
			// geometries shows and a letter means the same instance in each.
			g->Log = &Log;
			g->Names = {&A, &B, &C};
		}
	}
	std::vector<std::string> Log;
	CLogGeom G1, G2;
	CMeshBaseInstance A, B, C;
	VX3DTEST::CDriverDouble Drv;
	CScene Scene{false};
	CMeshBlockManager Manager;
};

} // namespace

TEST_F(MeshBlockTest, BatchesPerGeometryNewestFirst)
{
	Manager.flush(&Drv, &Scene, &Scene.getRenderTrav());
	EXPECT_TRUE(Log.empty());

	// Two passes make the order visible: each instance runs all its passes before the next one
	// becomes active.
	G1.Passes = 2;
	Manager.addInstance(&G1, &A, 1);
	Manager.addInstance(&G2, &C, 3);
	Manager.addInstance(&G1, &B, 2);
	Manager.flush(&Drv, &Scene, &Scene.getRenderTrav());
	// Geometries come in the order they were first added, G1 before G2, although an instance of G1
	// was added last. Within G1 the instances run backwards, b before a.
	EXPECT_EQ(Log, (std::vector<std::string>{"begin", "active b 2", "pass b0", "pass b1", "active a 1", "pass a0",
	                                         "pass a1", "end", "begin", "active c 3", "pass c0", "end"}));

	// A flush empties the lists; collecting again starts a new batch.
	Log.clear();
	Manager.flush(&Drv, &Scene, &Scene.getRenderTrav());
	EXPECT_TRUE(Log.empty());
	// An instance used with G1 before can be collected for G2 now; the manager holds no lasting
	// tie between the two.
	Manager.addInstance(&G2, &A, 5);
	Manager.flush(&Drv, &Scene, &Scene.getRenderTrav());
	EXPECT_EQ(Log, (std::vector<std::string>{"begin", "active a 5", "pass a0", "end"}));
}

TEST_F(MeshBlockTest, PerMaterialGoesPassByPass)
{
	G1.PerMaterial = true;
	G1.Passes = 2;
	for (CMeshBaseInstance* inst : {&A, &B, &C})
		Manager.addInstance(&G1, inst, 0);
	Manager.flush(&Drv, &Scene, &Scene.getRenderTrav());
	std::vector<std::string> passes;
	// Keeps the lines that begin with "pass"; how often an instance is activated between passes is
	// left open.
	for (const std::string& s : Log)
		if (s.rfind("pass", 0) == 0)
			passes.push_back(s);
	// Pass 0 runs over all instances before pass 1 begins, the reverse nesting of the per-instance
	// order, and still newest first.
	EXPECT_EQ(passes, (std::vector<std::string>{"pass c0", "pass b0", "pass a0", "pass c1", "pass b1", "pass a1"}));
	EXPECT_EQ(Log.front(), "begin");
	EXPECT_EQ(Log.back(), "end");
}

TEST_F(MeshBlockTest, BadCallsAssertAndChangeNothing)
{
	// Counts the failed assertions while it is in scope, so the test can go on after each bad
	// call.
	VXTEST::CAssertCounter asserts;
	Manager.addInstance(&G1, &A, 0);
	Manager.flush(nullptr, &Scene, &Scene.getRenderTrav());
	EXPECT_TRUE(Log.empty());
	EXPECT_EQ(asserts.count(), 1u);
	// The collected instance waits for a sound flush.
	Manager.flush(&Drv, &Scene, &Scene.getRenderTrav());
	// Begin, active, one pass and end: the refused flush neither lost the instance nor doubled it.
	EXPECT_EQ(Log.size(), 4u);

	// No heap id, a heap block that does not exist, an id past the block.
	Manager.freeMeshVBHeap(&G2);
	for (uint32 id : {5u, (7u << 8) | 0u})
	{
		G2.setHeapId(id);
		Manager.freeMeshVBHeap(&G2);
		// A refused call leaves the id as it was, here 5 and then 1792.
		EXPECT_EQ(G2.heapId(), id);
	}
	// One from the flush without a driver, one from the geometry without an id and one for each of
	// the two ids in the loop.
	EXPECT_EQ(asserts.count(), 4u);
	// Takes the made-up id away again before the heaps are released.
	G2.setHeapId(0);
	Manager.releaseVBHeaps();
}

// Water surfaces in a scene: the screen grid and its vertex counts, the shared water buffer, the
// two drawing paths of the null driver's water shader switch, the orthographic fan, and wave makers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../../misc/text_log_capture.h"
#include "driver_null.h"
#include "test_support.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/texture_emboss.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/3d/water_env_map.h"
#include "vyx/3d/water_height_map.h"
#include "vyx/3d/water_model.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/3d/water_shape.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Textures that need no file.
ITexture* memTexture()
{
	static uint8 texels[16] = {10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255};
	return new CTextureMem(texels, 16, false, false, 2, 2);
}

CPolygon2D square(float h)
{
	CPolygon2D p;
	p.Vertices = {CVector2f(-h, -h), CVector2f(h, -h), CVector2f(h, h), CVector2f(-h, h)};
	return p;
}

// Records what the scene tells its water listener.
struct CWaterListener : public IWaterInstanceListener
{
	struct CAdded
	{
		std::vector<CVector> Poly;
		CMatrix Matrix;
		bool Splash = false;
		bool SceneEnvMap = false;
	};
	std::vector<CAdded> Added;
	std::vector<bool> Removed;

	void onWaterAdded(const std::vector<CVector>& polygon, const CMatrix& modelMatrix, bool splash,
	                  bool usesSceneEnvMap) override
	{
		Added.push_back(CAdded{polygon, modelMatrix, splash, usesSceneEnvMap});
	}
	void onWaterRemoved(bool usesSceneEnvMap) override { Removed.push_back(usesSceneEnvMap); }
};

// A camera 10 m above (or below) the water of height 0, looking straight at it, with a frustum
// of 2 x 2 at 1 m: the default 20 x 20 grid then lies 1:1 on the water plane.
class WaterModelTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		registerSerial3d();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		CWaterPoolManager::getInstance().reset();
		Scene.initDefaultRoots();
		Scene.setDriver(&Drv);
		Camera = static_cast<CCamera*>(Scene.createModel(CameraClassId));
		Scene.setCam(Camera);
		Camera->setFrustum(CFrustum(-1, 1, -1, 1, 1, 100, true));
		placeCamera(10.f);
	}
	void TearDown() override
	{
		Scene.setWaterCallback(nullptr);
		Scene.release();
		Drv.release();
		CWaterPoolManager::getInstance().reset();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		CWaterShape::setScreenGridSize(20, 20);
	}

	// Looking down from z above 0, or up from below.
	void placeCamera(float z)
	{
		CMatrix m;
		const CVector i(1, 0, 0), j(0, 0, z > 0 ? -1.f : 1.f);
		m.setRot(i, j, i ^ j);
		m.setPos(CVector(0, 0, z));
		Camera->setTransformMode(ITransformable::DirectMatrix);
		Camera->setMatrix(m);
	}

	CWaterModel* addWater(CWaterShape* shape)
	{
		auto* model = dynamic_cast<CWaterModel*>(shape->createInstance(Scene));
		EXPECT_NE(model, nullptr);
		return model;
	}

	void render()
	{
		Drv.clearLogs();
		Scene.render();
	}

	// The triangles drawn from the water buffer for one model, as positions.
	std::vector<CVector> bufferVertices(const CWaterModel& model)
	{
		CVertexBuffer& vb = Scene.getWaterVB();
		std::vector<CVector> out;
		CVertexBufferRead vba;
		vb.lock(vba);
		for (uint32 v = model.getStartTri() * 3; v < (model.getStartTri() + model.getNumTris()) * 3; ++v)
			out.push_back(*static_cast<const CVector*>(vba.getVertexCoordPointer(v)));
		return out;
	}

	static float area(const std::vector<CVector>& tris)
	{
		float a = 0.f;
		for (size_t t = 0; t + 2 < tris.size(); t += 3)
			a += std::fabs(((tris[t + 1] - tris[t]) ^ (tris[t + 2] - tris[t])).z) * 0.5f;
		return a;
	}

	const CDriverNull::CDrawRecord* waterDraw() const
	{
		for (const CDriverNull::CDrawRecord& d : Drv.getDraws())
			if (d.Kind == CDriverNull::DrawRawTriangles && d.VertexBuffer == &const_cast<CScene&>(Scene).getWaterVB())
				return &d;
		return nullptr;
	}

	CDriverNull Drv;
	CScene Scene{false};
	CCamera* Camera = nullptr;
};

} // namespace

TEST_F(WaterModelTest, GridCellsCostSixVerticesInsideAndFansOnTheBorder)
{
	struct Case
	{
		const char* Name;
		CPolygon2D Poly;
		uint32 Vertices;
		float Area;
	};
	// 5 x 5 m centred: 4 x 4 inner cells and a ring of 20 border cells clipped to rectangles.
	CPolygon2D tri;
	tri.Vertices = {CVector2f(0.5f, 0.5f), CVector2f(3.5f, 0.5f), CVector2f(0.5f, 3.5f)};
	// The square with a corner cut inside cell (2, 2): that cell keeps 5 corners, 9 vertices.
	CPolygon2D cut;
	cut.Vertices = {CVector2f(-2.5f, -2.5f), CVector2f(2.5f, -2.5f), CVector2f(2.5f, 2.2f), CVector2f(2.2f, 2.5f),
	                CVector2f(-2.5f, 2.5f)};
	const Case cases[] = {{"square", square(2.5f), 36 * 6, 25.f},
	                      {"cut", cut, 36 * 6 + 3, 25.f - 0.3f * 0.3f * 0.5f},
	                      // Cells cut by the diagonal keep 3 or 5 corners; only the count is checked.
	                      {"triangle", tri, 0, 4.5f},
	                      // Larger than the view: only the 20 x 20 cells on screen (and slivers along
	                      // the view's edges), whatever the lake's size.
	                      {"lake", square(500.f), 0, 400.f}};
	for (const Case& c : cases)
	{
		auto* shape = new CWaterShape;
		shape->setShape(c.Poly);
		CWaterModel* model = addWater(shape);
		render();
		const std::vector<CVector> tris = bufferVertices(*model);
		if (c.Vertices)
		{
			EXPECT_EQ(tris.size(), c.Vertices) << c.Name;
		}
		else
		{
			EXPECT_LE(tris.size(), 6u * 22 * 22) << c.Name;
		}
		EXPECT_NEAR(area(tris), c.Area, 1e-2f) << c.Name;
		// Unlinked once the buffer is filled.
		EXPECT_EQ(Scene.getRenderTrav().getFirstWaterModel(), nullptr);
		const CDriverNull::CDrawRecord* d = waterDraw();
		ASSERT_NE(d, nullptr) << c.Name;
		EXPECT_EQ(d->Count, model->getNumTris());
		Scene.deleteModel(model);
	}
}

TEST_F(WaterModelTest, TheWaterBufferIsSharedSizedWithSlackAndNeverShrinks)
{
	auto* a = new CWaterShape;
	a->setShape(square(2.5f));
	auto* b = new CWaterShape;
	CPolygon2D right;
	right.Vertices = {CVector2f(4.5f, -1.5f), CVector2f(6.5f, -1.5f), CVector2f(6.5f, 1.5f), CVector2f(4.5f, 1.5f)};
	b->setShape(right);
	CWaterModel* ma = addWater(a);
	CWaterModel* mb = addWater(b);
	render();
	// One buffer, one after the other in list order.
	CVertexBuffer& vb = Scene.getWaterVB();
	EXPECT_EQ(vb.getName(), "Water");
	EXPECT_EQ(vb.getVertexSize(), CWaterModel::WaterVertexHardSize);
	EXPECT_EQ(vb.getNumVertices(), 5000u);
	CWaterModel* first = ma->getStartTri() == 0 ? ma : mb;
	CWaterModel* second = first == ma ? mb : ma;
	EXPECT_NE(first->getNumTris(), 0u);
	EXPECT_NE(second->getNumTris(), 0u);
	EXPECT_EQ(second->getStartTri(), first->getNumTris());

	// An outline that covers no cell this frame draws nothing of the last one.
	CPolygon2D flat;
	flat.Vertices = {CVector2f(-1, 0.5f), CVector2f(0, 0.5f), CVector2f(1, 0.5f)};
	a->setShape(flat);
	b->setShape(flat);
	render();
	EXPECT_EQ(ma->getNumTris(), 0u);
	EXPECT_EQ(waterDraw(), nullptr);

	struct Case
	{
		uint32 Wanted, Vertices;
	};
	for (const Case& c : {Case{4000, 5000}, Case{5001, 6000}, Case{12000, 12000}, Case{10, 12000}, Case{0, 12000}})
	{
		CWaterModel::setupWaterVB(vb, c.Wanted, Drv);
		EXPECT_EQ(vb.getNumVertices(), c.Vertices) << c.Wanted;
	}
	// Another answer of the driver: the buffer is made again in the format that answer needs.
	Drv.Caps.WaterShader = false;
	CWaterModel::setupWaterVB(vb, 10, Drv);
	EXPECT_EQ(vb.getVertexSize(), CWaterModel::WaterVertexSoftSize);
	EXPECT_EQ(vb.getNumVertices(), 5000u);
}

TEST_F(WaterModelTest, TheWaterProgramTakesItsConstants)
{
	VXTEST::CAssertCounter asserts;
	auto* shape = new CWaterShape;
	shape->setShape(square(2.5f));
	shape->setHeightMapScale(0, CVector2f(2, 3));
	shape->setHeightMapScale(1, CVector2f(0.5f, 0.25f));
	shape->setEnvMap(0, memTexture());
	shape->setColorMap(memTexture());
	shape->setHeightMap(0, memTexture());
	// Placed away from the origin: the colour map follows the model's world place.
	shape->getDefaultPos()->setDefaultValue(CVector(3, 4, 0));
	addWater(shape);
	render();
	const CDriverNull::CDrawRecord* d = waterDraw();
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(d->Material.Shader, CMaterial::Water);
	EXPECT_EQ(d->Material.Textures[0], shape->getBumpMap(0));
	EXPECT_EQ(d->Material.Textures[2], shape->getEnvMap(0));
	EXPECT_EQ(d->Material.Textures[3], shape->getColorMap());
	EXPECT_EQ(Drv.getProgramConstantMatrix(0, 0), std::make_pair(uint32(IDriver::ModelViewProjection), 0u));
	EXPECT_TRUE(Drv.isProgramConstantFog(0, 4));
	const CVector4 expected[] = {{2, 3, 0, 0},  {0, 0, 0, 1},       {0.5f, 0.25f, 0, 0}, {0, 0, 0, 1},
	                             {0, 0, 10, 1}, {0.5f, 0.5f, 0, 1}, {1, 0, 0, -3},       {0, 1, 0, -4}};
	for (uint32 c = 5; c <= 12; ++c)
	{
		const CVector4 v = Drv.getProgramConstant(0, c);
		const CVector4& e = expected[c - 5];
		EXPECT_TRUE(v.x == e.x && v.y == e.y && v.z == e.z && v.w == e.w) << "c" << c;
	}
	// The diffuse variant, with its display name.
	auto* program = CVertexProgramWaterVPNoWave::getProgram(true);
	ASSERT_NE(program->getCompiledSource(), nullptr);
	EXPECT_EQ(program->getCompiledSource()->DisplayName, "WaterVPNoWave/vyxvp/diffuse");
	EXPECT_EQ(program->m_Idx.DiffuseMapVector1, 12u);
	EXPECT_EQ(CVertexProgramWaterVPNoWave::getProgram(false)->getSource(0)->DisplayName, "WaterVPNoWave/vyxvp");
	// Vertices are camera-relative: the model matrix follows the camera over the water.
	EXPECT_EQ(Drv.getModelMatrix().getPos(), CVector(0, 0, 0));
	EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(WaterModelTest, TheFixedPathWritesEnvironmentCoordinates)
{
	Drv.Caps.WaterShader = false;
	auto* shape = new CWaterShape;
	shape->setShape(square(2.5f));
	shape->setEnvMap(0, new CTextureFile("sky.tga"));
	CWaterModel* model = addWater(shape);
	render();
	CVertexBuffer& vb = Scene.getWaterVB();
	ASSERT_EQ(vb.getVertexSize(), CWaterModel::WaterVertexSoftSize);
	// Straight below the eye: u = 0.5 plus the ripple at time 0 (m = 0.5), v = 0.5. At (2, 0):
	// u = 0.5 - 0.5 e.x with e the unit vector to the eye.
	bool centre = false, side = false;
	CVertexBufferRead vba;
	vb.lock(vba);
	for (uint32 v = 0; v < model->getNumTris() * 3; ++v)
	{
		const CVector p = *static_cast<const CVector*>(vba.getVertexCoordPointer(v));
		const float* uv = static_cast<const float*>(vba.getTexCoordPointer(v, 0));
		if (p.norm() < 1e-4f)
		{
			centre = true;
			EXPECT_NEAR(uv[0], 0.5f + 0.025f, 1e-5f);
			EXPECT_NEAR(uv[1], 0.5f, 1e-5f);
		}
		if ((p - CVector(2, 0, 0)).norm() < 1e-4f)
		{
			side = true;
			const float d = std::sqrt(104.f);
			const float ripple = std::cos(2.f * 0.3f) * std::min(1.f, 1.f / (d * 0.2f)) * 0.05f;
			EXPECT_NEAR(uv[0], 0.5f + 0.5f * 2.f / d + ripple, 1e-5f);
		}
	}
	vba.unlock();
	EXPECT_TRUE(centre && side);
	const CDriverNull::CDrawRecord* d = waterDraw();
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(d->Material.Shader, CMaterial::Normal);
	EXPECT_EQ(d->Material.Textures[0], shape->getEnvMap(0));
	EXPECT_EQ(Drv.getActiveVertexProgram(), nullptr);
	// Without a colour map, stage 1 is the emboss of bump map 1, four times as strong.
	ASSERT_NE(model->getEmbossTexture(), nullptr);
	EXPECT_EQ(model->getEmbossTexture()->getBumpFactor(), 4.f);
	EXPECT_EQ(d->Material.Textures[1], static_cast<const ITexture*>(model->getEmbossTexture()));
}

TEST_F(WaterModelTest, EnvironmentMapsFollowTheSideOfTheViewer)
{
	CSmartPtr<ITexture> above = new CTextureFile("above.tga"), under = new CTextureFile("under.tga");
	auto* shape = new CWaterShape;
	shape->setShape(square(2.5f));
	shape->setEnvMap(0, above);
	addWater(shape);
	struct Case
	{
		float CamZ;
		bool WithUnder;
		const ITexture* Expected;
	};
	for (const Case& c :
	     {Case{10.f, true, above.getPtr()}, Case{-10.f, false, above.getPtr()}, Case{-10.f, true, under.getPtr()}})
	{
		shape->setEnvMap(1, c.WithUnder ? under.getPtr() : nullptr);
		placeCamera(c.CamZ);
		render();
		const CDriverNull::CDrawRecord* d = waterDraw();
		ASSERT_NE(d, nullptr) << c.CamZ;
		EXPECT_EQ(d->Material.Textures[2], c.Expected) << c.CamZ << " " << c.WithUnder;
	}
	// At the water's height nothing is drawn.
	placeCamera(0.f);
	CMatrix m = Camera->getMatrix();
	m.setPos(CVector(0, 0, 0));
	Camera->setMatrix(m);
	render();
	EXPECT_EQ(waterDraw(), nullptr);
}

TEST_F(WaterModelTest, ShapesAskingForTheSceneMapDrawWithItsProjection)
{
	struct CEnvMap : public CWaterEnvMap
	{
		uint32 Faces = 0;
		void render(uint32, double) override { ++Faces; }
	} map;
	map.init(8, 16, 0, Drv);
	CSmartPtr<ITexture> above = new CTextureFile("above.tga"), under = new CTextureFile("under.tga");
	auto* shape = new CWaterShape;
	shape->setShape(square(2.5f));
	shape->setEnvMap(0, above);
	shape->setEnvMap(1, under);
	shape->setUseSceneWaterEnvMap(1, true);
	addWater(shape);
	struct Case
	{
		float CamZ;
		bool SceneMap;
		const ITexture* Expected;
	};
	for (const Case& c : {Case{-10.f, false, under.getPtr()}, Case{-10.f, true, map.getProjection2D()},
	                      Case{10.f, true, above.getPtr()}})
	{
		Scene.setWaterEnvMap(c.SceneMap ? &map : nullptr);
		placeCamera(c.CamZ);
		render();
		const CDriverNull::CDrawRecord* d = waterDraw();
		ASSERT_NE(d, nullptr) << c.CamZ;
		EXPECT_EQ(d->Material.Textures[2], c.Expected) << c.CamZ << " " << c.SceneMap;
	}
	// The scene updates its map with its driver.
	Scene.updateWaterEnvMaps(1.0);
	EXPECT_EQ(map.Faces, 5u);
	Scene.setWaterEnvMap(nullptr);
}

TEST_F(WaterModelTest, OnlyTheTransparentPartFillsAndEmptiesTheWaterList)
{
	auto* shape = new CWaterShape;
	shape->setShape(square(2.5f));
	CWaterModel* model = addWater(shape);
	CRenderTrav& rt = Scene.getRenderTrav();
	Scene.beginPartRender();
	Scene.renderPart(CScene::RenderOpaque);
	EXPECT_EQ(rt.getFirstWaterModel(), model);
	EXPECT_TRUE(model->isLinked());
	Scene.renderPart(CScene::RenderFlare);
	EXPECT_EQ(rt.getFirstWaterModel(), model);
	EXPECT_EQ(waterDraw(), nullptr);

	// The list check: a listed model whose clipped polygon went is reported with the list dumped before.
	{
		VXTEST::CTextLogCapture capture;
		VXTEST::CAssertCounter asserts;
		rt.debugWaterModelMemory("opaque", true);
		EXPECT_EQ(asserts.count(), 0u);
		model->clearClippedPoly();
		rt.debugWaterModelMemory("flare", false);
		EXPECT_EQ(asserts.count(), 1u);
		std::string all;
		for (const std::string& line : capture.texts())
			all += line;
		EXPECT_NE(all.find("******* WaterModelList crash after flare"), std::string::npos);
		EXPECT_NE(all.find("List00: Ptr:"), std::string::npos);
		model->computeClippedPoly();
	}

	Scene.renderPart(CScene::RenderTransparent);
	Scene.endPartRender();
	EXPECT_EQ(rt.getFirstWaterModel(), nullptr);
	EXPECT_FALSE(model->isLinked());
	EXPECT_NE(waterDraw(), nullptr);
	// A listed model deleted outside a render leaves the list.
	Scene.beginPartRender();
	Scene.renderPart(CScene::RenderOpaque);
	Scene.endPartRender();
	EXPECT_EQ(rt.getFirstWaterModel(), model);
	Scene.deleteModel(model);
	EXPECT_EQ(rt.getFirstWaterModel(), nullptr);
}

TEST_F(WaterModelTest, AnOrthographicCameraDrawsAFlatFanInTheMeanColour)
{
	Camera->setFrustum(CFrustum(-10, 10, -10, 10, 1, 100, false));
	auto* shape = new CWaterShape;
	CPolygon2D penta;
	penta.Vertices = {CVector2f(0, -2), CVector2f(2, 0), CVector2f(1, 2), CVector2f(-1, 2), CVector2f(-2, 0)};
	shape->setShape(penta);
	CWaterModel* model = addWater(shape);
	render();
	EXPECT_EQ(Scene.getWaterVB().getNumVertices(), 0u);
	ASSERT_FALSE(Drv.getDraws().empty());
	const CDriverNull::CDrawRecord& d = Drv.getDraws().back();
	EXPECT_EQ(d.Count, 3u);
	EXPECT_EQ(d.Material.Color, CRGBA(0, 0, 255, 255));
	EXPECT_EQ(model->getNumTris(), 0u);
}

TEST_F(WaterModelTest, BlendMapsRegisterAtTheNextProgramRender)
{
	CWaterPoolManager& mgr = CWaterPoolManager::getInstance();
	auto* shape = new CWaterShape;
	shape->setShape(square(2.5f));
	shape->setEnvMap(0, new CTextureFile("plain.tga"));
	CWaterModel* model = addWater(shape);
	render();
	EXPECT_FALSE(mgr.isWaterShapeObserver(shape));
	shape->setEnvMap(0, new CTextureBlend);
	EXPECT_FALSE(mgr.isWaterShapeObserver(shape));
	render();
	EXPECT_TRUE(mgr.isWaterShapeObserver(shape));
	// The shape goes with its last model, and leaves the manager.
	Scene.deleteModel(model);
	EXPECT_EQ(mgr.getNumWaterShapes(), 0u);
}

TEST_F(WaterModelTest, ListenersHearOfSurfacesAndTheModelKeepsItsTracks)
{
	CWaterListener listener;
	Scene.setWaterCallback(&listener);
	auto* shape = new CWaterShape;
	shape->setShape(square(1.f));
	shape->enableSplash(false);
	shape->setUseSceneWaterEnvMap(1, true);
	shape->getDefaultPos()->setDefaultValue(CVector(4, 5, 6));
	shape->setWaterPoolID(3);
	shape->setWaterHeightFactor(2.f);
	CWaterModel* model = addWater(shape);
	ASSERT_EQ(listener.Added.size(), 1u);
	EXPECT_EQ(listener.Added[0].Poly.size(), 4u);
	EXPECT_EQ(listener.Added[0].Matrix.getPos(), CVector(4, 5, 6));
	EXPECT_FALSE(listener.Added[0].Splash);
	EXPECT_TRUE(listener.Added[0].SceneEnvMap);
	EXPECT_EQ(model->getDefaultTrack(ITransformable::PosValueId), shape->getDefaultPos());
	EXPECT_EQ(model->getDefaultTrack(ITransformable::ScaleValueId), shape->getDefaultScale());
	EXPECT_EQ(model->getWaterPoolID(), 3u);
	const CSceneModelRegistry::CEntry* entry = CSceneModelRegistry::instance().find(WaterModelClassId);
	ASSERT_NE(entry, nullptr);
	EXPECT_EQ(entry->BaseId, TransformShapeClassId);
	entry = CSceneModelRegistry::instance().find(WaveMakerModelClassId);
	ASSERT_NE(entry, nullptr);
	EXPECT_EQ(entry->BaseId, TransformShapeClassId);
	// A pool without waves: the surface is the model's height.
	EXPECT_EQ(model->getSurfaceHeight(CVector2f(4, 5)), 6.f);
	EXPECT_EQ(model->getAttenuatedSurfaceHeight(CVector2f(4, 5), CVector(1000, 0, 0)), 6.f);
	Scene.deleteModel(model);
	EXPECT_EQ(listener.Removed, std::vector<bool>{true});
}

TEST_F(WaterModelTest, AGroupReportsItsWaterOnceAtItsFinalPlace)
{
	CShapeBank bank;
	Scene.setShapeBank(&bank);
	auto* shape = new CWaterShape;
	shape->setShape(square(1.f));
	bank.add("lake.shape", shape);
	CWaterListener listener;
	Scene.setWaterCallback(&listener);
	CInstanceGroup::CInstance rec;
	rec.ShapeName = "lake.shape";
	rec.Position = CVector(7, 8, 9);
	CInstanceGroup g;
	g.build(CVector(), {rec}, {}, {});
	ASSERT_TRUE(g.addToScene(Scene, nullptr, 0));
	ASSERT_EQ(listener.Added.size(), 1u);
	EXPECT_EQ(listener.Added[0].Matrix.getPos(), CVector(7, 8, 9));
	EXPECT_EQ(listener.Added[0].Poly[2], CVector(1, 1, 0));
	EXPECT_TRUE(listener.Added[0].Splash);
	g.removeFromScene(Scene);
	EXPECT_EQ(listener.Removed.size(), 1u);
	Scene.setShapeBank(nullptr);
}

TEST_F(WaterModelTest, WaveMakersDisturbTheirPoolBySineOrImpulse)
{
	CWaterPoolSettings settings;
	settings.PoolId = 2;
	settings.GridSize = 16;
	settings.UnitSize = 1.f;
	CWaterHeightMap& hm = *CWaterPoolManager::getInstance().createWaterPool(settings);
	auto* shape = new CWaveMakerShape;
	shape->setPoolID(2);
	shape->setImpulsionMode(false);
	shape->setPeriod(1.f);
	shape->setIntensity(2.f);
	shape->setRadius(3.f);
	shape->getDefaultPos()->setDefaultValue(CVector(8.5f, 8.5f, 0));
	auto* model = dynamic_cast<CWaveMakerModel*>(shape->createInstance(Scene));
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(model->getPos(), CVector(8.5f, 8.5f, 0));
	Scene.animate(0.0);
	Scene.animate(0.07);
	render();
	// The cell two away from the centre takes intensity x cos(2 pi t) x cos(pi / 6).
	const float t = model->getTime();
	EXPECT_NEAR(t, 0.07f, 1e-5f);
	const float* next = hm.getMap((hm.getCurrentMapIndex() + 1) % 3).data();
	EXPECT_NEAR(next[10 + 8 * 32], 2.f * std::cos(2.f * 3.14159265f * t) * std::cos(3.14159265f / 6.f), 1e-4f);

	// A long frame moves the wave maker's clock by the pool's propagation time only.
	Scene.animate(5.0);
	render();
	EXPECT_NEAR(model->getTime(), t + hm.getPropagationTime(), 1e-5f);

	// Impulses once per period; a period or a radius read from a file that cannot work does nothing.
	shape->setImpulsionMode(true);
	shape->setPeriod(0.f);
	hm.setSize(16);
	Scene.animate(5.05);
	render();
	for (float v : hm.getMap(0))
		ASSERT_EQ(v, 0.f);
	for (float v : hm.getMap(1))
		ASSERT_EQ(v, 0.f);
	for (float v : hm.getMap(2))
		ASSERT_EQ(v, 0.f);
}

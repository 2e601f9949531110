// Lens flares: the shape's record and queries, and the model's occlusion cycle on the null
// driver's scripted queries (results read two frames late), its fading, distance limits, views and
// test meshes.
#include <gtest/gtest.h>

#include <memory>

#include "../../misc/text_log_capture.h"
#include "driver_null.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/flare_model.h"
#include "vyx/3d/flare_shape.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/plane.h"

using namespace VX3D;
using namespace VXMISC;
using VX3DTEST::readBytes;
using VX3DTEST::writeBytes;

namespace
{

ITexture* memTexture()
{
	static uint8 texels[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
	return new CTextureMem(texels, 16, false, false, 2, 2);
}

CMesh* triangleMesh()
{
	CMesh::CMeshBuild m;
	m.VertexFlags = CVertexBuffer::PositionFlag;
	m.Vertices = {CVector(-1, 0, -1), CVector(1, 0, -1), CVector(0, 0, 1)};
	CMesh::CFace face;
	for (int c = 0; c < 3; ++c)
		face.Corner[c].Vertex = c;
	m.Faces.push_back(face);
	CMeshBase::CMeshBaseBuild base;
	base.Materials.resize(1);
	auto* mesh = new CMesh;
	mesh->build(base, m);
	return mesh;
}

// The camera at the origin looks along +y with a 2 x 2 frustum at 1 m; the window is 640 x 480.
class FlareTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		registerSerial3d();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		Scene.initDefaultRoots();
		Scene.setDriver(&Drv);
		Scene.setShapeBank(&Bank);
		CDisplayMode mode;
		mode.Width = 640;
		mode.Height = 480;
		Drv.setMode(mode);
		Camera = static_cast<CCamera*>(Scene.createModel(CameraClassId));
		Scene.setCam(Camera);
		Camera->setFrustum(CFrustum(-1, 1, -1, 1, 1, 1000, true));
		Camera->setTransformMode(ITransformable::DirectMatrix);
		Camera->setMatrix(CMatrix());
		Shape = new CFlareShape;
		Shape->setTexture(0, memTexture());
		Shape->setPersistence(0.f);
		Shape->setNoDistanceLimit(true);
	}
	void TearDown() override
	{
		Scene.release();
		Bank.reset();
		Drv.release();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
	}

	CFlareModel* addFlare(const CVector& pos)
	{
		auto* model = dynamic_cast<CFlareModel*>(Shape->createInstance(Scene));
		EXPECT_NE(model, nullptr);
		model->setTransformMode(ITransformable::DirectMatrix);
		CMatrix m;
		m.setPos(pos);
		model->setMatrix(m);
		return model;
	}

	// One frame of the given length; returns the flare quads drawn.
	uint frame(float dt = 0.1f)
	{
		Time += dt;
		Drv.clearLogs();
		Scene.animate(Time);
		Scene.render();
		Drv.swapBuffers();
		uint quads = 0;
		for (const CDriverNull::CDrawRecord& d : Drv.getDraws())
			if (d.Kind == CDriverNull::DrawRawQuads)
				++quads;
		return quads;
	}

	CRGBA lastQuadColor() const
	{
		CRGBA color(0, 0, 0, 0);
		for (const CDriverNull::CDrawRecord& d : Drv.getDraws())
			if (d.Kind == CDriverNull::DrawRawQuads)
				color = d.Material.Color;
		return color;
	}

	CDriverNull Drv;
	CShapeBank Bank;
	CScene Scene{false};
	CCamera* Camera = nullptr;
	CSmartPtr<CFlareShape> Shape;
	double Time = 0;
};

} // namespace

TEST(FlareShapeTest, RecordVersionsAndQueries)
{
	registerSerial3d();
	CFlareShape shape;
	EXPECT_EQ(shape.getDistMax(), 1000.f);
	shape.setTexture(0, new CTextureFile("f0.tga"));
	shape.setTexture(3, new CTextureFile("f3.tga"));
	EXPECT_EQ(shape.getNumTriangles(10.f), 4.f);
	shape.setSize(0, 5.f);
	shape.setAttenuable(true);
	shape.setAttenuationRange(0.5f);
	shape.setFirstFlareKeepSize(true);
	shape.enableDazzle(true);
	shape.setDazzleColor(CRGBA(1, 2, 3, 4));
	shape.setMaxViewDist(200.f);
	shape.setOcclusionTestMeshName("occluder.shape");
	shape.setLookAtMode(false);
	shape.setAngleDisappear(30.f);

	// Clip: flare 0's size is the margin outside a plane.
	CMatrix at;
	at.setPos(CVector(4.9f, 0, 0));
	const std::vector<CPlane> planes{CPlane(1, 0, 0, 0)};
	EXPECT_TRUE(shape.clip(planes, at));
	at.setPos(CVector(5.1f, 0, 0));
	EXPECT_FALSE(shape.clip(planes, at));

	const std::vector<uint8> bytes = writeBytes(shape);
	CFlareShape back;
	readBytes(back, bytes);
	EXPECT_EQ(writeBytes(back), bytes);
	EXPECT_TRUE(back.getFirstFlareKeepSize());
	EXPECT_EQ(back.getAttenuationRange(), 0.5f);
	EXPECT_EQ(back.getDazzleColor(), CRGBA(1, 2, 3, 4));
	EXPECT_EQ(back.getMaxViewDist(), 200.f);
	EXPECT_FALSE(back.getLookAtMode());
	EXPECT_EQ(back.getAngleDisappear(), 30.f);
	EXPECT_EQ(back.getNumTriangles(0.f), 4.f);

	// Without a distance limit the two distances are absent and the flag stands twice.
	CFlareShape unlimited;
	unlimited.setNoDistanceLimit(true);
	CFlareShape limited;
	EXPECT_EQ(writeBytes(limited).size(), writeBytes(unlimited).size() + 8);

	// Older versions keep the constructor's values for what they lack.
	for (uint8 version : {uint8(1), uint8(3), uint8(4)})
	{
		CMemStream out;
		out.serialVersion(version);
		CRGBA color(10, 20, 30, 40);
		float persistence = 2.f, spacing = 1.5f;
		bool attenuable = false, keepSize = true;
		out.serial(color);
		out.serial(persistence);
		out.serial(spacing);
		out.serial(attenuable);
		out.serial(keepSize);
		for (uint i = 0; i < CFlareShape::MaxFlareNum; ++i)
		{
			CSmartPtr<ITexture> none;
			float size = 1.f, pos = 0.f;
			serialTexture(out, none);
			out.serial(size);
			out.serial(pos);
		}
		bool noLimit = true, dazzle = false;
		out.serial(noLimit);
		out.serial(dazzle);
		out.serial(noLimit);
		if (version >= 2)
		{
			float distMax = 50.f;
			out.serial(distMax);
		}
		if (version >= 4)
		{
			std::string name = "m.shape";
			bool scale = true, inherit = true, lookAt = false;
			float size = 2.f, angle = 3.f;
			out.serial(name);
			out.serial(scale);
			out.serial(size);
			out.serial(angle);
			out.serial(inherit);
			out.serial(lookAt);
		}
		CFlareShape old;
		readBytes(old, std::vector<uint8>(out.buffer(), out.buffer() + out.length()));
		SCOPED_TRACE(int(version));
		EXPECT_EQ(old.getColor(), color);
		EXPECT_TRUE(old.getNoDistanceLimit());
		// A stored keep-size flag of version 4 and lower reads false.
		EXPECT_FALSE(old.getFirstFlareKeepSize());
		EXPECT_EQ(old.getDistMax(), version >= 2 ? 50.f : 1000.f);
		EXPECT_EQ(old.getLookAtMode(), version < 4);
		EXPECT_EQ(old.getOcclusionTestMeshInheritScaleRot(), version >= 4);
		EXPECT_EQ(old.getOcclusionTestMeshName(), version >= 4 ? "m.shape" : "");
	}

	// Truncated records are refused.
	for (size_t cut : {size_t(0), bytes.size() / 2, bytes.size() - 1})
	{
		CFlareShape t;
		EXPECT_THROW(readBytes(t, std::vector<uint8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut))), EStream);
	}
}

TEST_F(FlareTest, FirstResultOnTheThirdFrameThenFades)
{
	addFlare(CVector(0, 10, 0));
	// Persistence 0: the visibility at once, but only once a result is read.
	EXPECT_EQ(frame(), 0u);
	EXPECT_EQ(frame(), 0u);
	EXPECT_EQ(frame(), 1u);
	EXPECT_EQ(lastQuadColor(), CRGBA(253, 253, 253, 253));

	// Persistence 1 at 0.1 s a frame: 0.1 more per result, never above 1.
	CFlareModel* slow = addFlare(CVector(1, 10, 0));
	Shape->setPersistence(1.f);
	frame();
	frame();
	for (int i = 1; i <= 12; ++i)
	{
		frame();
		EXPECT_NEAR(slow->getIntensity(0), std::min(1.f, 0.1f * float(i)), 1e-4f) << i;
	}
	// Occluded from now on: it falls by as much.
	Drv.scriptOcclusionQueries(IOcclusionQuery::Occluded, 0, 0);
	frame();
	frame();
	frame();
	EXPECT_NEAR(slow->getIntensity(0), 0.9f, 1e-4f);
}

TEST_F(FlareTest, SkippedFrameViewsAndDriverLimits)
{
	CFlareModel* flare = addFlare(CVector(0, 10, 0));
	for (int i = 0; i < 3; ++i)
		frame();
	EXPECT_EQ(flare->getIntensity(0), 1.f);
	// A frame without this flare (behind the camera): the next run starts over.
	flare->setMatrix(CMatrix());
	frame();
	CMatrix m;
	m.setPos(CVector(0, 10, 0));
	flare->setMatrix(m);
	EXPECT_EQ(frame(), 0u);
	EXPECT_EQ(flare->getIntensity(0), 0.f);
	EXPECT_EQ(frame(), 0u);
	EXPECT_EQ(frame(), 1u);

	// View 1 keeps its own state: its first frames draw nothing, view 0 stays lit.
	Scene.setFlareContext(1);
	EXPECT_EQ(frame(), 0u);
	EXPECT_EQ(flare->getIntensity(0), 1.f);
	EXPECT_EQ(flare->getIntensity(1), 0.f);
	{
		VXTEST::CAssertCounter asserts;
		Scene.setFlareContext(CFlareModel::MaxNumFlareContexts);
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_EQ(Scene.getFlareContext(), 1u);
	}
	Scene.setFlareContext(0);

	// A result not ready yet is read again next frame; no test is issued meanwhile.
	Drv.scriptOcclusionQueries(IOcclusionQuery::NotOccluded, 1, 5);
	const size_t live = Drv.liveOcclusionQueries();
	for (int i = 0; i < 3; ++i)
		frame();
	EXPECT_EQ(Drv.liveOcclusionQueries(), live);

	// A driver without queries never shows a flare.
	Drv.Caps.OcclusionQuery = false;
	EXPECT_EQ(frame(), 0u);
}

TEST_F(FlareTest, DistanceFactorAndAttenuation)
{
	Shape->setNoDistanceLimit(false);
	Shape->setMaxViewDist(100.f);
	Shape->setMaxViewDistRatio(0.9f);
	struct CCase
	{
		float Depth;
		int Quads;
		uint8 Channel;
	};
	// White modulated by trunc(factor x 255), then by the white transform colour (x 255 >> 8).
	const CCase cases[] = {{80.f, 1, 253}, {90.f, 1, 253}, {95.f, 1, 125}, {101.f, 0, 0}};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Depth);
		Scene.release();
		Scene.initDefaultRoots();
		Camera = static_cast<CCamera*>(Scene.createModel(CameraClassId));
		Scene.setCam(Camera);
		Camera->setFrustum(CFrustum(-1, 1, -1, 1, 1, 1000, true));
		addFlare(CVector(0, c.Depth, 0));
		frame();
		frame();
		EXPECT_EQ(frame(), uint(c.Quads));
		if (c.Quads)
		{
			EXPECT_EQ(lastQuadColor().R, c.Channel);
		}
	}

	// Attenuable with range 1: full at the centre, gone past half a screen width from it.
	Shape->setNoDistanceLimit(true);
	Shape->setAttenuable(true);
	Shape->setAttenuationRange(1.f);
	for (const auto& [x, quads] : {std::pair{0.f, 1u}, std::pair{12.f, 0u}})
	{
		Scene.release();
		Scene.initDefaultRoots();
		Camera = static_cast<CCamera*>(Scene.createModel(CameraClassId));
		Scene.setCam(Camera);
		Camera->setFrustum(CFrustum(-1, 1, -1, 1, 1, 1000, true));
		addFlare(CVector(x, 10, 0));
		frame();
		frame();
		EXPECT_EQ(frame(), quads) << x;
	}
}

TEST_F(FlareTest, TestMeshQueriesAndFailures)
{
	// A test mesh measures with two queries of its own, read like the point query.
	Bank.add("occluder.shape", triangleMesh());
	Shape->setOcclusionTestMeshName("occluder.shape");
	CFlareModel* flare = addFlare(CVector(0, 10, 0));
	frame();
	EXPECT_EQ(Drv.liveOcclusionQueries(), 2u);
	frame();
	EXPECT_EQ(frame(), 1u);
	EXPECT_EQ(flare->getIntensity(0), 1.f);
	// No pixel counted at all: the intensity stays.
	Drv.scriptOcclusionQueries(IOcclusionQuery::NotOccluded, 0, 0);
	frame();
	frame();
	EXPECT_EQ(flare->getIntensity(0), 1.f);
	Scene.renderOcclusionTestMeshs();

	// A shape that is not a mesh: warned once, then the point query.
	Bank.add("notmesh.shape", new CFlareShape);
	VXTEST::CTextLogCapture log;
	CSmartPtr<CFlareShape> other = new CFlareShape;
	other->setTexture(0, memTexture());
	other->setOcclusionTestMeshName("notmesh.shape");
	EXPECT_EQ(other->getOcclusionTestMesh(Bank), nullptr);
	EXPECT_EQ(other->getOcclusionTestMesh(Bank), nullptr);
	EXPECT_TRUE(other->hasOcclusionTestMeshFailed());
	EXPECT_EQ(log.lines(), 1u);
	EXPECT_TRUE(log.contains("notmesh.shape is not a mesh. Mesh required for occlusion testing"));
	// A missing one fails without a word of its own.
	CFlareShape missing;
	missing.setOcclusionTestMeshName("nowhere.shape");
	EXPECT_EQ(missing.getOcclusionTestMesh(Bank), nullptr);
	EXPECT_TRUE(missing.hasOcclusionTestMeshFailed());
	EXPECT_FALSE(log.contains("nowhere.shape is not a mesh"));
}

TEST_F(FlareTest, ModelRegistrationAndDriverChange)
{
	const CSceneModelRegistry::CEntry* entry = CSceneModelRegistry::instance().find(FlareModelClassId);
	ASSERT_NE(entry, nullptr);
	CFlareModel* flare = addFlare(CVector(0, 10, 0));
	EXPECT_TRUE(flare->isFlare());
	EXPECT_EQ(flare->getRenderFilterType(), 2048u);
	frame();
	frame();
	EXPECT_GT(Drv.liveOcclusionQueries(), 0u);
	// Another driver: the queries of the old one are deleted through it.
	CDriverNull other;
	CDisplayMode mode;
	mode.Width = 640;
	mode.Height = 480;
	other.setMode(mode);
	Scene.setDriver(&other);
	frame();
	EXPECT_EQ(Drv.liveOcclusionQueries(), 0u);
	Scene.deleteModel(flare);
	EXPECT_EQ(other.liveOcclusionQueries(), 0u);
	Scene.setDriver(&Drv);
	other.release();
}

// The multi-LOD mesh: build and polygon lines, slot choice and fading, coarse meshes, file form,
// and the triangle captures of its first slot.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "../../misc/text_log_capture.h"
#include "../../misc/vector_stream.h"
#include "mesh_geom_fixture.h"
#include "mesh_mrm_fixture.h"
#include "mesh_render_fixture.h"
#include "test_support.h"
#include "vyx/3d/coarse_mesh_manager.h"
#include "vyx/3d/instance_group_user.h"
#include "vyx/3d/instance_lighter.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_multi_lod.h"
#include "vyx/3d/mesh_multi_lod_instance.h"
#include "vyx/3d/ray_mesh.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/visual_collision_mesh.h"

using namespace VX3D;
using namespace VXMISC;
using VXTEST::CVectorStream;
using CMeshSlot = CMeshMultiLod::CMeshSlot;

namespace
{

// A geometry whose polygon count falls linearly with distance and which records its draws.
class CLineGeom : public IMeshGeom
{
public:
	struct CCall
	{
		float Polygons;
		uint32 Flags;
		float Alpha;
		bool operator==(const CCall& o) const { return Polygons == o.Polygons && Flags == o.Flags && Alpha == o.Alpha; }
	};

	CLineGeom(float count0, float perMetre, int* deaths = nullptr) : Count0(count0), PerMetre(perMetre), Deaths(deaths)
	{
	}
	~CLineGeom() override
	{
		if (Deaths)
			++*Deaths;
	}
	std::string getClassName() override { return "CLineGeom"; }
	void serial(IStream&) override {}
	void initInstance(CMeshBaseInstance*) override { ++Inits; }
	void render(IDriver*, CTransformShape*, float polygons, uint32 flags, float alpha) override
	{
		Renders.push_back({polygons, flags, alpha});
	}
	void renderSkin(CTransformShape*, float) override {}
	bool hasMeshVertexProgram() const override { return Program; }
	void profileSceneRender(CRenderTrav*, CTransformShape*, float polygons, uint32 flags) override
	{
		Profiles.push_back({polygons, flags, 0.f});
	}
	float getNumTriangles(float distance) override { return Count0 - PerMetre * distance; }
	const CAABBoxExt& getBoundingBox() const override { return Box; }
	bool supportMeshBlockRendering() const override { return true; }
	bool sortPerMaterial() const override { return false; }
	uint getNumRdrPassesForMesh() const override { return 1; }
	uint getNumRdrPassesForInstance(CMeshBaseInstance*) const override { return 1; }
	void beginMesh(CMeshBlockRenderContext&) override {}
	void activeInstance(CMeshBlockRenderContext&, CMeshBaseInstance*, float, void*) override {}
	void renderPass(CMeshBlockRenderContext&, CMeshBaseInstance*, float, uint) override {}
	void endMesh(CMeshBlockRenderContext&) override {}

	float Count0, PerMetre;
	int* Deaths;
	int Inits = 0;
	bool Program = false;
	CAABBoxExt Box;
	std::vector<CCall> Renders, Profiles;
};

using CCall = CLineGeom::CCall;

CMeshMultiLod::CMultiLodSlot slot(IMeshGeom* geom, float distMax, float blendLength, uint8 flags)
{
	CMeshMultiLod::CMultiLodSlot s;
	s.MeshGeom = geom;
	s.DistMax = distMax;
	s.BlendLength = blendLength;
	s.Flags = flags;
	return s;
}

CMeshGeom* stripGeom(uint32 quads, uint32 flags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag |
                                                  CVertexBuffer::TexCoord0Flag)
{
	CMesh::CMeshBuild m = VXTEST::makeStrip(quads, flags);
	auto* g = new CMeshGeom;
	g->build(m, 2);
	return g;
}

CMeshMRMGeom* mrmGeom()
{
	VXTEST::CMRMFixture fx(false);
	auto* g = new CMeshMRMGeom;
	fx.build(*g);
	return g;
}

CMeshBase::CMeshBaseBuild twoMaterials()
{
	CMeshBase::CMeshBaseBuild b;
	b.Materials.resize(2);
	b.Materials[1].setBlend(true);
	return b;
}

std::vector<uint8> write(CMeshMultiLod& shape)
{
	CVectorStream out;
	CShapeStream(&shape).serial(out);
	return out.Bytes;
}

// Reads a shape file; the caller owns the shape.
CMeshMultiLod* read(const std::vector<uint8>& bytes)
{
	CVectorStream in(true, bytes);
	CShapeStream stream;
	stream.serial(in);
	IShape* shape = stream.getShapePointer();
	auto* multiLod = dynamic_cast<CMeshMultiLod*>(shape);
	if (!multiLod)
		delete shape;
	return multiLod;
}

class MultiLodTest : public VXTEST::MeshRenderTest
{
protected:
	// Slots given out of order: the 200 m one first.
	//   G0: 1000 - 4d up to 50 m, fading out into G1 over 10 m;
	//   G1: 600 - 2d up to 100 m, fading in;
	//   G2: 300 - d up to 200 m, its own fade over 20 m.
	void buildThree(uint8 flags0 = CMeshSlot::BlendOut | CMeshSlot::IsOpaque, uint8 flags1 = CMeshSlot::BlendIn)
	{
		G0 = new CLineGeom(1000, 4);
		G1 = new CLineGeom(600, 2);
		G2 = new CLineGeom(300, 1);
		CMeshMultiLod::CMultiLodBuild b;
		b.BaseMesh = twoMaterials();
		b.StaticLod = true;
		b.LodMeshes = {slot(G2, 200, 20, CMeshSlot::IsOpaque), slot(G0, 50, 5, flags0), slot(G1, 100, 10, flags1)};
		Shape->build(b);
	}
	CMeshMultiLodInstance* instanceAt(float distance)
	{
		auto* mi = dynamic_cast<CMeshMultiLodInstance*>(Shape->createInstance(Scene));
		EXPECT_NE(mi, nullptr);
		place(mi, distance);
		return mi;
	}
	void place(CMeshMultiLodInstance* mi, float distance)
	{
		mi->setPos(CVector(distance, 0, 0));
		// The world matrix follows a newer hierarchy date.
		++Scene.getHrcTrav().CurrentDate;
		mi->update();
		mi->updateWorld();
		balance(mi);
	}
	void balance(CMeshMultiLodInstance* mi)
	{
		CLoadBalancingTrav& lb = Scene.getLoadBalancingTrav();
		lb.clearVisibleList();
		lb.addVisibleModel(mi);
		lb.traverse();
		lb.clearVisibleList();
	}
	void clearCalls()
	{
		for (CLineGeom* g : {G0, G1, G2})
		{
			g->Renders.clear();
			g->Profiles.clear();
		}
	}

	CSmartPtr<CMeshMultiLod> ShapeRef{new CMeshMultiLod};
	CMeshMultiLod* Shape = ShapeRef;
	CLineGeom *G0 = nullptr, *G1 = nullptr, *G2 = nullptr;
};

} // namespace

TEST_F(MultiLodTest, BuildSortsSlotsAndFitsPolygonLines)
{
	buildThree();
	ASSERT_EQ(Shape->getNumSlotMesh(), 3u);
	EXPECT_EQ(Shape->getMeshGeom(0), G0);
	EXPECT_EQ(Shape->getMeshGeom(1), G1);
	EXPECT_EQ(Shape->getMeshGeom(2), G2);
	EXPECT_TRUE(Shape->getStaticLod());
	EXPECT_EQ(Shape->getDistMax(), 200.f);
	struct Line
	{
		float Slope, Offset, End;
	} lines[] = {{-10, 1000, 500}, {-6, 800, 200}, {-1, 300, 100}};
	for (uint i = 0; i < 3; ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_FLOAT_EQ(Shape->getSlot(i).PolygonCountSlope, lines[i].Slope);
		EXPECT_FLOAT_EQ(Shape->getSlot(i).PolygonCountOffset, lines[i].Offset);
		EXPECT_FLOAT_EQ(Shape->getSlot(i).EndPolygonCount, lines[i].End);
	}

	struct Case
	{
		float Distance, Coarsest, Count;
	} cases[] = {
	    {25, -1, 750}, {75, -1, 350}, {150, -1, 150}, {300, -1, 0}, // past the end: the last line
	    {25, 0, 750},  {25, 50, 200},                               // the last slot at 50 m: 25 m counts as 100 m
	};
	for (const Case& c : cases)
		EXPECT_FLOAT_EQ(Shape->getNumTrianglesWithCoarsestDist(c.Distance, c.Coarsest), c.Count)
		    << c.Distance << " " << c.Coarsest;
	EXPECT_FLOAT_EQ(Shape->getNumTriangles(75), 350);

	CMeshMultiLodInstance* mi = instanceAt(25);
	mi->_CoarseMeshDist = 50;
	EXPECT_FLOAT_EQ(mi->getNumTriangles(25), 200);
	Scene.deleteModel(mi);
}

TEST_F(MultiLodTest, EqualDistancesKeepBuildOrderAndAFlatLineTakesItsEnd)
{
	int deaths = 0;
	auto* a = new CLineGeom(400, 1, &deaths);
	auto* b = new CLineGeom(100, 0, &deaths);
	auto* first = new CLineGeom(800, 4, &deaths);
	CMeshMultiLod::CMultiLodBuild build;
	build.BaseMesh = twoMaterials();
	build.LodMeshes = {slot(a, 100, 0, 0xfb), slot(b, 100, 0, 0), slot(first, 50, 0, 0)};
	Shape->build(build);
	ASSERT_EQ(Shape->getNumSlotMesh(), 3u);
	EXPECT_EQ(Shape->getMeshGeom(0), first);
	EXPECT_EQ(Shape->getMeshGeom(1), a);
	EXPECT_EQ(Shape->getMeshGeom(2), b);
	// Only the five known bits are kept.
	EXPECT_EQ(Shape->getSlot(1).Flags, 0x1b);
	// The last slot starts and ends at 100 m; its unchanging count ends at half.
	EXPECT_EQ(Shape->getSlot(2).PolygonCountSlope, 0.f);
	EXPECT_EQ(Shape->getSlot(2).EndPolygonCount, 50.f);
	EXPECT_EQ(Shape->getSlot(2).PolygonCountOffset, 50.f);

	// A budget below every end count picks the flat last slot, asked at its end distance.
	CMeshMultiLodInstance* mi = instanceAt(1000);
	EXPECT_EQ(mi->_Lod0, 2u);
	EXPECT_EQ(mi->_PolygonCountLod0, 100.f);
	EXPECT_TRUE(std::isfinite(mi->BlendFactor));
	Scene.deleteModel(mi);
	EXPECT_EQ(deaths, 0);
	CMeshMultiLod::CMultiLodBuild empty;
	Shape->build(empty);
	EXPECT_EQ(Shape->getNumSlotMesh(), 0u);
	EXPECT_EQ(deaths, 3);
	EXPECT_EQ(Shape->getDistMax(), -1.f);
}

TEST_F(MultiLodTest, TheBudgetPicksTheSlotAndTheBlendZoneFades)
{
	buildThree();
	struct Case
	{
		float Distance;
		uint32 Lod0;
		sint32 Lod1;
		bool Lod0Blend;
		float Blend;
		bool Transparent, Opaque;
	} cases[] = {
	    {10, 0, -1, false, 0, false, true},                                          // above slot 0's end count
	    {45, 0, 1, true, 0.5f, true, false},                                         // G0 fades out, G1 in
	    {42, 0, 1, true, 0.8f, true, false},    {75, 1, -1, false, 0, false, false}, // G1 has no opacity bits
	    {190, 2, -1, false, 0.5f, false, true}, // the last slot fades on its own length, without BlendOut
	    {400, 2, -1, false, 0, false, true},    // below every end count; never below 0
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Distance);
		CMeshMultiLodInstance* mi = instanceAt(c.Distance);
		EXPECT_EQ(mi->_Lod0, c.Lod0);
		EXPECT_EQ(mi->_Lod1, c.Lod1);
		EXPECT_EQ((mi->_BlendFlags & CMeshMultiLodInstance::Lod0Blend) != 0, c.Lod0Blend);
		if (c.Lod0Blend || c.Lod0 == 2)
		{
			EXPECT_NEAR(mi->BlendFactor, c.Blend, 1e-5f);
		}
		EXPECT_EQ(mi->getStateFlag(CTransform::IsTransparent) != 0, c.Transparent);
		EXPECT_EQ(mi->getStateFlag(CTransform::IsOpaque) != 0, c.Opaque);
		EXPECT_NEAR(mi->_PolygonCountLod0,
		            Shape->getMeshGeom(c.Lod0) == G0   ? 1000 - 4 * c.Distance
		            : Shape->getMeshGeom(c.Lod0) == G1 ? 600 - 2 * c.Distance
		                                               : 300 - c.Distance,
		            1e-2f);
		Scene.deleteModel(mi);
	}

	// Fading: the transparent pass draws G1 at 1 - factor without depth writes, then G0 at the factor.
	CMeshMultiLodInstance* mi = instanceAt(42);
	EXPECT_NEAR(mi->_PolygonCountLod1, 516, 1e-2f);
	clearCalls();
	Shape->render(&Drv, mi, false);
	ASSERT_EQ(G1->Renders.size(), 1u);
	EXPECT_EQ(G1->Renders[0].Flags, 0x1bu);
	EXPECT_NEAR(G1->Renders[0].Alpha, 0.2f, 1e-5f);
	ASSERT_EQ(G0->Renders.size(), 1u);
	EXPECT_EQ(G0->Renders[0].Flags, 0x0bu);
	EXPECT_NEAR(G0->Renders[0].Alpha, 0.8f, 1e-5f);
	float polygons = -1;
	EXPECT_EQ(Shape->supportMeshBlockRendering(mi, polygons), nullptr);
	Shape->profileSceneRender(&Scene.getRenderTrav(), mi, false);
	EXPECT_EQ(G1->Profiles.size(), 1u);
	EXPECT_EQ(G0->Profiles.size(), 1u);

	// A fading slot is not in the opaque pass.
	VXTEST::CAssertCounter asserts;
	clearCalls();
	Shape->render(&Drv, mi, true);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "passOpaque==false");
	EXPECT_TRUE(G0->Renders.empty());
	EXPECT_TRUE(G1->Renders.empty());

	// Out of the blend zone: opaque and transparent passes at full alpha, batched when opaque.
	place(mi, 10);
	clearCalls();
	Shape->render(&Drv, mi, true);
	Shape->render(&Drv, mi, false);
	EXPECT_EQ(G0->Renders, (std::vector<CCall>{{960, 0x05, 1.f}, {960, 0x02, 1.f}}));
	EXPECT_EQ(Shape->supportMeshBlockRendering(mi, polygons), G0);
	EXPECT_EQ(polygons, 960.f);
	Scene.deleteModel(mi);
}

TEST_F(MultiLodTest, FadingWithoutBlendOutAndBypassedOpacity)
{
	buildThree(CMeshSlot::IsOpaque | CMeshSlot::IsTransparent, CMeshSlot::BlendIn);
	CMeshMultiLodInstance* mi = instanceAt(45);
	EXPECT_EQ(mi->_Lod1, 1);
	EXPECT_EQ(mi->_BlendFlags & CMeshMultiLodInstance::Lod0Blend, 0u);
	EXPECT_TRUE(mi->getStateFlag(CTransform::IsOpaque));
	EXPECT_TRUE(mi->getStateFlag(CTransform::IsTransparent));
	clearCalls();
	Shape->render(&Drv, mi, true);
	Shape->render(&Drv, mi, false);
	EXPECT_EQ(G0->Renders, (std::vector<CCall>{{820, 0x05, 1.f}, {820, 0x02, 1.f}}));
	ASSERT_EQ(G1->Renders.size(), 1u);
	EXPECT_EQ(G1->Renders[0].Flags, 0x1bu);

	// Bypassed: only the fade without BlendOut still sets the opacity.
	buildThree(0, CMeshSlot::BlendIn);
	Scene.deleteModel(mi);
	mi = instanceAt(10);
	mi->setBypassLodOpacity(true);
	mi->setTransparency(true);
	mi->setOpacity(true);
	place(mi, 10);
	EXPECT_TRUE(mi->getStateFlag(CTransform::IsTransparent));
	EXPECT_TRUE(mi->getStateFlag(CTransform::IsOpaque));
	place(mi, 45);
	EXPECT_TRUE(mi->getStateFlag(CTransform::IsTransparent));
	EXPECT_FALSE(mi->getStateFlag(CTransform::IsOpaque));
	Scene.deleteModel(mi);
}

TEST_F(MultiLodTest, ASlotWithoutGeometryDrawsNothing)
{
	int deaths = 0;
	auto* near = new CLineGeom(100, 1, &deaths);
	auto* refused = new CLineGeom(50, 0, &deaths);
	CMeshMultiLod::CMultiLodBuild b;
	b.BaseMesh = twoMaterials();
	b.LodMeshes = {slot(near, 50, 0, CMeshSlot::IsOpaque), slot(refused, 100, 0, CMeshSlot::CoarseMesh)};
	{
		VXTEST::CAssertCounter asserts;
		Shape->build(b);
		EXPECT_EQ(asserts.count(), 0u);
	}
	// Not a plain geometry: a coarse slot refuses it.
	EXPECT_EQ(deaths, 1);
	EXPECT_EQ(Shape->getMeshGeom(1), nullptr);
	EXPECT_EQ(Shape->getSlot(0).EndPolygonCount, 0.f);
	EXPECT_EQ(Shape->getSlot(1).CoarseNumTris, 0u);
	EXPECT_EQ(Shape->getNumTrianglesWithCoarsestDist(80, -1), 0.f);

	CMeshMultiLodInstance* mi = instanceAt(80);
	EXPECT_EQ(mi->_Lod0, 0u); // the budget 0 fits slot 0's end count
	Scene.deleteModel(mi);

	// A build entry without geometry is reported and left empty.
	b.LodMeshes = {slot(nullptr, 50, 0, 0), slot(new CLineGeom(0, 0, &deaths), 100, 0, 0)};
	VXTEST::CAssertCounter asserts;
	Shape->build(b);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "mbuild.LodMeshes[slot].MeshGeom");
	mi = instanceAt(10);
	EXPECT_EQ(mi->_Lod0, 0xffffffffu);
	Shape->render(&Drv, mi, true);
	Shape->render(&Drv, mi, false);
	float polygons = 0;
	EXPECT_EQ(Shape->supportMeshBlockRendering(mi, polygons), nullptr);
	CAABBox box;
	box.setCenter(CVector(7, 7, 7));
	Shape->getAABBox(box);
	EXPECT_EQ(box.getCenter(), CVector(0, 0, 0)); // slot 1's geometry
	Scene.deleteModel(mi);
}

TEST_F(MultiLodTest, InstancesAndShapeQueries)
{
	auto* program = new CLineGeom(100, 0);
	program->Program = true;
	CMeshMultiLod::CMultiLodBuild b;
	b.BaseMesh = twoMaterials();
	b.BaseMesh.CollisionMeshGeneration = CMeshBase::CollisionMeshAlways;
	b.LodMeshes = {slot(program, 50, 0, 0), slot(stripGeom(1), 100, 0, CMeshSlot::CoarseMesh),
	               slot(stripGeom(3), 200, 0, CMeshSlot::CoarseMesh)};
	Shape->build(b);
	EXPECT_EQ(Shape->getVisualCollisionMesh(), nullptr); // slot 0 is not a plain geometry
	auto* mi = dynamic_cast<CMeshMultiLodInstance*>(Shape->createInstance(Scene));
	ASSERT_NE(mi, nullptr);
	EXPECT_EQ(mi->getRenderFilterType(), 0x80u);
	EXPECT_EQ(program->Inits, 1);
	EXPECT_EQ(mi->Materials.size(), 2u);
	// Room for the largest coarse geometry: 8 vertices.
	EXPECT_EQ(mi->_CoarseMeshVB.size(), 8u * Scene.getCoarseMeshManager()->getVertexSize());
	Scene.deleteModel(mi);

	b.LodMeshes = {slot(stripGeom(2), 50, 0, 0), slot(mrmGeom(), 100, 0, 0)};
	Shape->build(b);
	EXPECT_NE(Shape->getVisualCollisionMesh(), nullptr);
	mi = dynamic_cast<CMeshMultiLodInstance*>(Shape->createInstance(Scene));
	EXPECT_EQ(mi->getRenderFilterType(), 0x40u);
	EXPECT_TRUE(mi->_CoarseMeshVB.empty());
	CAABBox box;
	Shape->getAABBox(box);
	EXPECT_EQ(box.getMax(), CVector(2, 1, 0));
	Shape->buildCpuGeometry();
	EXPECT_EQ(Shape->getCpuGeometry().Vertices.size(), 6u);
	EXPECT_EQ(Shape->getCpuGeometry().Triangles.size(), 12u);
	Scene.deleteModel(mi);

	// An MRM first slot: its finest level, and the MRM distances reach it.
	b.LodMeshes = {slot(mrmGeom(), 50, 0, 0)};
	Shape->build(b);
	EXPECT_EQ(Shape->getVisualCollisionMesh(), nullptr);
	Shape->buildCpuGeometry();
	std::unique_ptr<CMeshMRMGeom> same(mrmGeom());
	std::vector<CVector> finestVertices;
	std::vector<uint32> finest;
	ASSERT_TRUE(same->buildGeometryForLod(same->getNbLodLoaded() - 1, finestVertices, finest));
	EXPECT_EQ(Shape->getCpuGeometry().Triangles, finest);
	EXPECT_EQ(Shape->getCpuGeometry().Vertices.size(), finestVertices.size());
	mi = dynamic_cast<CMeshMultiLodInstance*>(Shape->createInstance(Scene));
	mi->changeMRMDistanceSetup(1, 20, 30);
	const auto* mrm = dynamic_cast<const CMeshMRMGeom*>(Shape->getMeshGeom(0));
	ASSERT_NE(mrm, nullptr);
	EXPECT_EQ(mrm->getLevelDetail().DistanceCoarsest, 30.f);
	Scene.deleteModel(mi);
}

// ---------------------------------------------------------------------------------------------
// Coarse meshes

namespace
{

class CoarseTest : public MultiLodTest
{
protected:
	// G0 near, then a coarse strip of two quads (6 vertices, 4 triangles) up to 1000 m.
	void SetUp() override
	{
		MultiLodTest::SetUp();
		G0 = new CLineGeom(1000, 1);
		Coarse = stripGeom(2);
		CMeshMultiLod::CMultiLodBuild b;
		b.BaseMesh = twoMaterials();
		b.LodMeshes = {slot(G0, 100, 0, CMeshSlot::IsOpaque), slot(Coarse, 1000, 0, CMeshSlot::CoarseMesh)};
		Shape->build(b);
		Manager = Scene.getCoarseMeshManager();
		RenderTrav& trav = Scene.getRenderTrav();
		trav.SunDiffuse = CRGBA(200, 100, 50, 255);
		trav.SunAmbient = CRGBA(10, 20, 250, 255);
	}
	using RenderTrav = CRenderTrav;
	const uint8* vertex(CMeshMultiLodInstance* mi, uint32 i) const
	{
		return &mi->_CoarseMeshVB[size_t(i) * Manager->getVertexSize()];
	}
	CVector position(CMeshMultiLodInstance* mi, uint32 i) const
	{
		CVector p;
		std::memcpy(&p.x, vertex(mi, i), 12);
		return p;
	}
	CVector source(uint32 i) const
	{
		CVertexBufferRead vba;
		Coarse->getVertexBuffer().lock(vba);
		CVector p;
		std::memcpy(&p.x, vba.getVertexCoordPointer(i), 12);
		return p;
	}
	float sourceUV(uint32 i) const
	{
		CVertexBufferRead vba;
		Coarse->getVertexBuffer().lock(vba);
		float u;
		std::memcpy(&u, vba.getTexCoordPointer(i, 0), 4);
		return u;
	}
	CRGBA color(CMeshMultiLodInstance* mi, uint32 i) const
	{
		const uint8* c = vertex(mi, i) + Manager->getVertexBuffer().getColorOff();
		return CRGBA(c[0], c[1], c[2], c[3]);
	}

	CMeshGeom* Coarse = nullptr;
	CCoarseMeshManager* Manager = nullptr;
};

} // namespace

TEST_F(CoarseTest, ACoarseSlotJoinsTheManagerLitAndPlaced)
{
	EXPECT_EQ(Shape->getSlot(1).CoarseNumTris, 4u);
	EXPECT_EQ(Shape->getSlot(1).CoarseTriangles.size(), 12u);
	CMeshMultiLodInstance* mi = instanceAt(500);
	ASSERT_EQ(mi->_Lod0, 1u);
	// Only the opaque pass adds it.
	Shape->render(&Drv, mi, false);
	EXPECT_EQ(Manager->getNumVertices(), 0u);
	Shape->render(&Drv, mi, true);
	EXPECT_EQ(Manager->getNumVertices(), 6u);
	EXPECT_EQ(Manager->getNumTriangles(), 4u);
	EXPECT_EQ(mi->_LastCoarseMesh, Coarse);
	// The geometry's vertices moved by the instance, with their texture coordinates.
	for (uint32 i = 0; i < 6; ++i)
	{
		EXPECT_EQ(position(mi, i), source(i) + CVector(500, 0, 0)) << i;
		float uv[2];
		std::memcpy(uv, vertex(mi, i) + Manager->getVertexBuffer().getTexCoordOff(0), 8);
		EXPECT_EQ(uv[0], sourceUV(i)) << i;
		EXPECT_EQ(uv[1], 0.5f);
	}
	// Sun 200, 100, 50 at half the full contribution, plus ambient 10, 20, 250 saturated.
	EXPECT_EQ(color(mi, 5), CRGBA(109, 69, 255, 255));
	EXPECT_EQ(mi->getCoarseMeshLighting(), CRGBA(109, 69, 255, 255));
	Manager->flushRender(&Drv);

	// The colour waits for the lighting period; the position follows the matrix at once.
	Scene.getRenderTrav().SunAmbient = CRGBA(0, 0, 0, 255);
	mi->setPos(CVector(600, 0, 0));
	Shape->render(&Drv, mi, true);
	EXPECT_EQ(position(mi, 2), source(2) + CVector(600, 0, 0));
	EXPECT_EQ(color(mi, 5), CRGBA(109, 69, 255, 255));
	Manager->flushRender(&Drv);
	Scene.getHrcTrav().CurrentDate += Scene.getCoarseMeshLightingUpdate() + 1;
	Drv.Caps.VertexColorFormat = CVertexBuffer::VertexColorBGRA;
	Shape->render(&Drv, mi, true);
	EXPECT_EQ(color(mi, 5), CRGBA(24, 49, 99, 255)); // red and blue swapped
	Manager->flushRender(&Drv);
	Scene.deleteModel(mi);
}

TEST_F(CoarseTest, TheFilterBitHidesOnlyCoarseSlots)
{
	Scene.enableElementRender(0x1000, false);
	CMeshMultiLodInstance* mi = instanceAt(500);
	Shape->render(&Drv, mi, true);
	EXPECT_EQ(Manager->getNumVertices(), 0u);
	place(mi, 10);
	Shape->render(&Drv, mi, true);
	EXPECT_EQ(G0->Renders.size(), 1u);
	Scene.enableElementRender(0x1000, true);
	Scene.deleteModel(mi);
}

TEST_F(CoarseTest, AFullManagerIsFlushedOnceAndTriedAgain)
{
	CMeshMultiLodInstance* mi = instanceAt(500);
	std::vector<uint8> filler(size_t(CCoarseMeshManager::MaxVertices) * Manager->getVertexSize());
	std::vector<uint16> tri = {0, 1, 2};
	ASSERT_TRUE(Manager->addMesh(CCoarseMeshManager::MaxVertices - 2, filler.data(), 1, tri.data()));
	const size_t drawsBefore = Drv.getDraws().size();
	Shape->render(&Drv, mi, true);
	EXPECT_EQ(Drv.getDraws().size(), drawsBefore + 1);
	EXPECT_EQ(Manager->getNumVertices(), 6u);
	Manager->flushRender(&Drv);
	Scene.deleteModel(mi);
}

TEST_F(CoarseTest, ACoarseSlotFadesWithTheManagerMaterial)
{
	// The coarse slot fades in after G0 with a blend length of 50 m.
	auto* g0 = new CLineGeom(1000, 1);
	CMeshMultiLod::CMultiLodBuild b;
	b.BaseMesh = twoMaterials();
	b.LodMeshes = {slot(g0, 100, 0, CMeshSlot::BlendOut),
	               slot(stripGeom(2), 1000, 50, CMeshSlot::CoarseMesh | CMeshSlot::BlendIn)};
	Shape->build(b);
	CMeshMultiLodInstance* mi = instanceAt(75);
	ASSERT_EQ(mi->_Lod1, 1);
	EXPECT_NEAR(mi->BlendFactor, 0.5f, 1e-5f);
	const CMaterial before = Manager->getMaterial();
	const size_t drawsBefore = Drv.getDraws().size();
	Shape->render(&Drv, mi, false);
	// Drawn whole, its one pass, with the manager's material, which is put back.
	EXPECT_EQ(Drv.getDraws().size(), drawsBefore + 1);
	EXPECT_EQ(Manager->getMaterial().getColor(), before.getColor());
	EXPECT_EQ(Manager->getMaterial().getZWrite(), before.getZWrite());
	EXPECT_EQ(Manager->getMaterial().getSrcBlend(), before.getSrcBlend());
	EXPECT_EQ(Manager->getNumVertices(), 0u);
	ASSERT_EQ(g0->Renders.size(), 1u);
	EXPECT_EQ(g0->Renders[0].Flags, 0x0bu);
	Scene.deleteModel(mi);
}

// ---------------------------------------------------------------------------------------------
// File form

TEST_F(MultiLodTest, ShapeFileRoundTripsAndRefusesDamage)
{
	CMeshMultiLod::CMultiLodBuild b;
	b.BaseMesh = twoMaterials();
	b.StaticLod = true;
	b.LodMeshes = {slot(stripGeom(2), 50, 5, CMeshSlot::IsOpaque | CMeshSlot::BlendOut),
	               slot(mrmGeom(), 100, 10, CMeshSlot::BlendIn | CMeshSlot::IsTransparent),
	               slot(stripGeom(1), 300, 20, CMeshSlot::CoarseMesh)};
	Shape->build(b);
	const std::vector<uint8> bytes = write(*Shape);

	std::unique_ptr<CMeshMultiLod> back(read(bytes));
	ASSERT_NE(back, nullptr);
	ASSERT_EQ(back->getNumSlotMesh(), 3u);
	EXPECT_TRUE(back->getStaticLod());
	EXPECT_EQ(back->getDistMax(), 300.f);
	for (uint i = 0; i < 3; ++i)
	{
		SCOPED_TRACE(i);
		const CMeshSlot& a = Shape->getSlot(i);
		const CMeshSlot& r = back->getSlot(i);
		EXPECT_EQ(r.Flags, a.Flags);
		EXPECT_EQ(r.DistMax, a.DistMax);
		EXPECT_EQ(r.BlendLength, a.BlendLength);
		EXPECT_EQ(r.PolygonCountSlope, a.PolygonCountSlope);
		EXPECT_EQ(r.PolygonCountOffset, a.PolygonCountOffset);
		EXPECT_EQ(r.EndPolygonCount, a.EndPolygonCount);
		EXPECT_EQ(r.CoarseTriangles, a.CoarseTriangles);
	}
	EXPECT_NE(dynamic_cast<const CMeshMRMGeom*>(back->getMeshGeom(1)), nullptr);
	EXPECT_EQ(back->getSlot(2).CoarseNumTris, 2u);
	EXPECT_EQ(write(*back), bytes);

	for (size_t cut : {size_t(10), bytes.size() / 2, bytes.size() - 1})
		EXPECT_THROW(read(std::vector<uint8>(bytes.begin(), bytes.begin() + long(cut))), EStream) << cut;

	// The flags byte ends the file: a coarse last slot holding an MRM geometry loses it.
	b.LodMeshes = {slot(stripGeom(1), 50, 0, 0), slot(mrmGeom(), 100, 0, 0)};
	Shape->build(b);
	std::vector<uint8> coarseMrm = write(*Shape);
	coarseMrm.back() = CMeshSlot::CoarseMesh;
	back.reset(read(coarseMrm));
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->getMeshGeom(1), nullptr);
	EXPECT_EQ(back->getSlot(1).CoarseNumTris, 0u);
}

namespace
{

// A multi-LOD body written by hand: each slot's object, any object, shared or not.
// values: each slot's polygon slope, offset, distance, end count and blend length.
std::vector<uint8> handFile(const std::vector<IStreamable*>& objects, std::array<float, 5> values = {10, 0, 50, 0, 0})
{
	CVectorStream f;
	// The envelope: tag, object id, class name, then the body.
	uint32 magic = CShapeStream::Tag;
	f.serial(magic);
	uint64 id = 1000;
	f.serial(id);
	std::string name = "CMeshMultiLod";
	f.serial(name);
	f.serialVersion(0);
	CMeshMultiLod base;
	CMeshMultiLod::CMultiLodBuild b;
	b.BaseMesh = twoMaterials();
	base.build(b);
	base.serialMeshBase(f);
	bool staticLod = false;
	f.serial(staticLod);
	sint32 count = sint32(objects.size());
	f.serial(count);
	for (IStreamable* object : objects)
	{
		f.serialVersion(0);
		f.serialIStreamable(object);
		for (float v : values)
			f.serial(v);
		uint8 flags = 0;
		f.serial(flags);
	}
	return f.Bytes;
}

} // namespace

TEST_F(MultiLodTest, ReadingRefusesForeignAndSharedSlotObjects)
{
	{
		CSmartPtr<ITexture> texture(new CTextureFile("wood.tga"));
		ITexture* raw = texture;
		std::vector<uint8> bytes = handFile({raw});
		EXPECT_THROW(read(bytes), EInvalidDataStream);
	}
	{
		std::unique_ptr<CMeshGeom> geom(stripGeom(1));
		std::vector<uint8> bytes = handFile({geom.get(), geom.get()});
		EXPECT_THROW(read(bytes), EInvalidDataStream);
		std::unique_ptr<CMeshMultiLod> good(read(handFile({geom.get()})));
		ASSERT_NE(good, nullptr);
		EXPECT_EQ(good->getNumSlotMesh(), 1u);
		// A distance or blend length that is no number; an infinite one reads.
		const float nan = std::numeric_limits<float>::quiet_NaN();
		EXPECT_THROW(read(handFile({geom.get()}, {10, 0, nan, 0, 0})), EInvalidDataStream);
		EXPECT_THROW(read(handFile({geom.get()}, {10, 0, 50, 0, nan})), EInvalidDataStream);
		good.reset(read(handFile({geom.get()}, {0, 0, std::numeric_limits<float>::infinity(), 0, 0})));
		ASSERT_NE(good, nullptr);
	}
	{
		// A negative slot count, and one far past the data.
		std::vector<uint8> bytes = handFile({});
		for (sint32 count : {-1, 1 << 24})
		{
			std::memcpy(&bytes[bytes.size() - 4], &count, 4);
			EXPECT_THROW(read(bytes), EStream) << count;
		}
	}
	// A pass naming a material the shape lacks: one past its last, and far past; in a plain and an
	// MRM geometry.
	for (sint material : {2, 5})
	{
		SCOPED_TRACE(material);
		CMeshGeom* geom = stripGeom(1);
		geom->applyMaterialRemap(std::vector<sint>(2, material));
		std::unique_ptr<CMeshGeom> owner(geom);
		EXPECT_THROW(read(handFile({geom})), EInvalidDataStream);
		std::unique_ptr<CMeshMRMGeom> mrm(mrmGeom());
		mrm->applyMaterialRemap(std::vector<sint32>(8, material));
		EXPECT_THROW(read(handFile({mrm.get()})), EInvalidDataStream);
	}
}

// ---------------------------------------------------------------------------------------------
// Triangle captures

TEST_F(MultiLodTest, TriangleCapturesTakeTheFirstSlot)
{
	CMeshMultiLod::CMultiLodBuild b;
	b.BaseMesh = twoMaterials();
	b.LodMeshes = {slot(stripGeom(2), 50, 0, 0), slot(stripGeom(1), 100, 0, 0)};
	Shape->build(b);
	CShapeTriangleList list;
	list.build(*Shape);
	EXPECT_EQ(list.Triangles.size(), 4u);
	EXPECT_EQ(list.BBox.getMax(), CVector(2, 1, 0));

	std::vector<CInstanceLighter::CTriangle> obstacles;
	CMatrix m;
	m.setPos(CVector(0, 0, 10));
	CInstanceLighter::addShapeTriangles(Shape, m, obstacles, 3);
	ASSERT_EQ(obstacles.size(), 4u);
	EXPECT_EQ(obstacles[0].OwnerInstance, 3);
	EXPECT_EQ(obstacles[0].Triangle.V0.z, 10.f);

	b.LodMeshes = {slot(mrmGeom(), 50, 0, 0)};
	Shape->build(b);
	obstacles.clear();
	CInstanceLighter::addShapeTriangles(Shape, CMatrix(), obstacles, 0);
	EXPECT_EQ(obstacles.size(), 1u); // the MRM geometry's first LOD
	CShapeTriangleList mrmList;
	mrmList.build(*Shape);
	EXPECT_EQ(mrmList.Triangles.size(), 1u);

	// The plain and MRM shapes are captured too.
	CMesh mesh;
	CMesh::CMeshBuild strip = VXTEST::makeStrip(1, CVertexBuffer::PositionFlag);
	mesh.build(b.BaseMesh, strip);
	CShapeTriangleList meshList;
	meshList.build(mesh);
	EXPECT_EQ(meshList.Triangles.size(), 2u);

	b.LodMeshes.clear();
	Shape->build(b);
	obstacles.clear();
	CInstanceLighter::addShapeTriangles(Shape, CMatrix(), obstacles, 0);
	EXPECT_TRUE(obstacles.empty());
}

TEST_F(MultiLodTest, TheInstanceGroupSetsTheCoarseDistance)
{
	buildThree();
	CMeshMultiLodInstance* mi = instanceAt(25);
	CInstanceGroupUser group;
	CInstanceGroup& ig = group.getInternalIG();
	ig._InstanceRecords.resize(3);
	ig._InstanceModels = {nullptr, mi, static_cast<CTransformShape*>(Scene.createModel(TransformShapeClassId))};
	group.setCoarseMeshDist(1, 50);
	EXPECT_EQ(mi->_CoarseMeshDist, 50.f);
	group.setCoarseMeshDist(0, 10);
	group.setCoarseMeshDist(2, 10);
	VXTEST::CTextLogCapture capture;
	group.setCoarseMeshDist(3, 10);
	EXPECT_TRUE(capture.contains("CInstanceGroupUser::setCoarseMeshDist : instance index 3 is invalid"));
	EXPECT_EQ(mi->_CoarseMeshDist, 50.f);
	Scene.deleteModel(ig._InstanceModels[2]);
	Scene.deleteModel(mi);
	ig._InstanceModels.clear();
}

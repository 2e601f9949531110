// A shape file read through its envelope, its main-memory geometry built, then written back; a
// particle system's shape also builds its system from the bytes it holds. The seeds are plain,
// MRM, skinned MRM and multi-LOD meshes, a particle system and the water, wave-maker, flare and
// remanence shapes; the geometry class is registered too, so a file can name it where a shape or
// a vertex program is expected.
#include <memory>

#include "../tests/3d/mesh_mrm_fixture.h"
#include "../tests/3d/mesh_mrm_skinned_fixture.h"
#include "fuzz_target.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/flare_shape.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/mesh_multi_lod.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_isotropic_force.h"
#include "vyx/3d/ps_light.h"
#include "vyx/3d/ray_mesh.h"
#include "vyx/3d/seg_remanence_shape.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/water_shape.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/class_registry.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void registerClasses()
{
	static bool done = false;
	if (done)
		return;
	done = true;
	VX3D::registerSerial3d();
}

void read(const uint8_t* data, size_t size)
{
	registerClasses();
	CMemStream s(true);
	fillInput(s, data, size);
	VX3D::CShapeStream envelope;
	envelope.serial(s);
	std::unique_ptr<VX3D::IShape> shape(envelope.getShapePointer());
	if (!shape)
		return;
	// A particle system's shape holds its system as bytes: build one from them.
	if (auto* pss = dynamic_cast<VX3D::CParticleSystemShape*>(shape.get()))
	{
		VXMISC::CSmartPtr<VX3D::CParticleSystem> ps = pss->instantiateSystem(nullptr);
		VXMISC::CSmartPtr<VX3D::CParticleSystem> again = pss->instantiateSystem(nullptr);
		// Bytes that do not hold a system build none.
		if (ps)
		{
			VXMISC::CAABBox box;
			ps->computeBBox(box);
			ps->getParticleCount();
		}
	}
	shape->buildCpuGeometry();
	shape->getNumTriangles(75.f);
	VX3D::CShapeTriangleList triangles;
	triangles.build(*shape);
	VXMISC::CAABBox box;
	shape->getAABBox(box);
	CMemStream out;
	VX3D::CShapeStream(shape.get()).serial(out);
}

// A strip of quads with positions, normals, texture coordinates and colours.
VX3D::CMesh::CMeshBuild makeStrip(uint32 quads, uint32 flags)
{
	VX3D::CMesh::CMeshBuild m;
	m.VertexFlags = flags;
	for (uint32 i = 0; i <= quads; ++i)
	{
		m.Vertices.push_back(CVector(float(i), 0, 0));
		m.Vertices.push_back(CVector(float(i), 1, 0));
	}
	for (uint32 i = 0; i < quads; ++i)
	{
		const sint32 b = sint32(2 * i);
		const sint32 tris[2][3] = {{b, b + 2, b + 1}, {b + 1, b + 2, b + 3}};
		for (const auto& t : tris)
		{
			VX3D::CMesh::CFace face;
			for (int c = 0; c < 3; ++c)
			{
				face.Corner[c].Vertex = t[c];
				face.Corner[c].Normal = CVector(0, 0, 1);
				face.Corner[c].TexCoords[0] = {float(t[c]), 0.5f, 0.f};
				face.Corner[c].Color = CRGBA(uint8(t[c]), 2, 3, 4);
			}
			face.MaterialId = sint32(i & 1);
			m.Faces.push_back(face);
		}
	}
	return m;
}

void writeSeeds(CFuzzSeeds& seeds)
{
	using VX3D::CVertexBuffer;
	const uint32 plain = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag |
	                     CVertexBuffer::PrimaryColorFlag;
	std::vector<VX3D::CMesh::CMeshBuild> builds;
	builds.push_back(makeStrip(2, plain));
	// Skinned over three bones.
	builds.push_back(makeStrip(3, CVertexBuffer::PositionFlag | CVertexBuffer::PaletteSkinFlag));
	builds.back().BonesNames = {"root", "arm", "hand"};
	for (size_t v = 0; v < builds.back().Vertices.size(); ++v)
	{
		VX3D::CMesh::CSkinWeight sw;
		sw.MatrixId[0] = uint32(v % 3);
		sw.MatrixId[1] = uint32((v + 1) % 3);
		sw.Weights[0] = 0.75f;
		sw.Weights[1] = 0.25f;
		builds.back().SkinWeights.push_back(sw);
	}
	// With a blend shape.
	builds.push_back(makeStrip(1, plain));
	builds.back().BlendShapes.resize(1);
	builds.back().BlendShapes[0].Name = "smile";
	builds.back().BlendShapes[0].PosDeltas = {CVector(0, 1, 0)};
	builds.back().BlendShapes[0].VertexIds = {1};

	VX3D::CMeshBase::CMeshBaseBuild base;
	base.Materials.resize(2);
	base.Materials[0].setTexture(0, new VX3D::CTextureFile("wood.tga"));
	base.Materials[1].setBlend(true);
	VX3D::CMeshBase::CLightmapInfo info;
	info.LightGroup = 1;
	info.AnimatedLight = "torch";
	info.Stages = {{0, 1}};
	base.LightInfos = {info};
	base.DefaultMorphFactors = {0.5f};
	base.MorphNames = {"smile"};
	for (VX3D::CMesh::CMeshBuild& m : builds)
	{
		VX3D::CMesh mesh;
		mesh.build(base, m);
		mesh.setAnimatedMaterial(1, "glass");
		CMemStream s;
		VX3D::CShapeStream(&mesh).serial(s);
		seeds.add(s);
	}
	// A mesh that paints a LOD character's texture (CLodCharacterTexture), its animated material's
	// texture matrix moved (CTexMatDefaultTracks), lit into its lightmap's stage (CLightmapStage).
	{
		VX3D::CMeshBase::CMeshBaseBuild moved = base;
		CMatrix texMat;
		texMat.identity();
		texMat.setPos(CVector(0.25f, 0.5f, 0));
		moved.Materials[0].enableUserTexMat(0);
		moved.Materials[0].setUserTexMat(0, texMat);
		VX3D::CMesh mesh;
		mesh.build(moved, builds[0]);
		mesh.setAnimatedMaterial(0, "wood");
		VX3D::CLodCharacterTexture lod;
		lod.Width = lod.Height = 4;
		lod.Texture.resize(size_t(builds[0].Vertices.size()) * 4);
		for (size_t i = 0; i < lod.Texture.size(); ++i)
			lod.Texture[i] = {uint8(i), uint8(i % 4), uint8(i / 4), uint8(255 - i)};
		mesh.setLodCharacterTexture(lod);
		CMemStream s;
		VX3D::CShapeStream(&mesh).serial(s);
		seeds.add(s);
	}
	// MRM shapes, plain and skinned.
	for (bool skinned : {false, true})
	{
		VXTEST::CMRMFixture fx(skinned);
		VX3D::CMeshMRMGeom geom;
		fx.build(geom);
		VX3D::CMeshMRM mrm;
		mrm.build(base, geom);
		CMemStream s;
		VX3D::CShapeStream(&mrm).serial(s);
		seeds.add(s);
	}
	// Multi-LOD shapes: plain, MRM and coarse slots, then a coarse slot alone.
	{
		VX3D::CMeshMultiLod::CMultiLodBuild b;
		b.BaseMesh = base;
		b.StaticLod = true;
		VX3D::CMeshGeom* near = new VX3D::CMeshGeom;
		near->build(builds[0], 2);
		VXTEST::CMRMFixture fx(false);
		VX3D::CMeshMRMGeom* middle = new VX3D::CMeshMRMGeom;
		fx.build(*middle);
		VX3D::CMeshGeom* coarse = new VX3D::CMeshGeom;
		coarse->build(builds[2], 2);
		using CSlot = VX3D::CMeshMultiLod::CMeshSlot;
		b.LodMeshes = {{near, 50, 5, CSlot::BlendOut | CSlot::IsOpaque},
		               {middle, 100, 10, CSlot::BlendIn | CSlot::IsTransparent},
		               {coarse, 300, 20, CSlot::CoarseMesh}};
		VX3D::CMeshMultiLod multiLod;
		multiLod.build(b);
		CMemStream s;
		VX3D::CShapeStream(&multiLod).serial(s);
		seeds.add(s);

		VX3D::CMeshGeom* alone = new VX3D::CMeshGeom;
		alone->build(builds[0], 2);
		b.LodMeshes = {{alone, 1000, 0, CSlot::CoarseMesh}};
		VX3D::CMeshMultiLod coarseOnly;
		coarseOnly.build(b);
		CMemStream c;
		VX3D::CShapeStream(&coarseOnly).serial(c);
		seeds.add(c);
	}
	// A skinned MRM shape with a shadow skin.
	{
		VXTEST::CSkinnedMRMFixture fx;
		VX3D::CMeshMRMSkinnedGeom geom;
		fx.build(geom);
		geom.setShadowMesh({{CVector(0, 0, 1), 0}, {CVector(1, 0, 1), 1}, {CVector(0, 1, 1), 1}}, {0, 1, 2});
		VX3D::CMeshMRMSkinned skinned;
		skinned.build(base, geom);
		CMemStream s;
		VX3D::CShapeStream(&skinned).serial(s);
		seeds.add(s);
	}
	// A particle system file as the editor writes it: an emitting located, its target braked by a
	// friction and lit, the default tracks, a precomputed box and sharing.
	{
		VX3D::CParticleSystem ps;
		auto* source = new VX3D::CPSLocated;
		auto* target = new VX3D::CPSLocated;
		ps.attach(source);
		ps.attach(target);
		source->resize(2);
		target->resize(8);
		auto* emitter = new VX3D::CPSEmitterOmni;
		source->bind(emitter);
		emitter->setEmittedType(target);
		auto* friction = new VX3D::CPSFluidFriction(1.5f);
		source->bind(friction);
		friction->attachTarget(target);
		target->bind(new VX3D::CPSLight);
		source->newElement(CVector(0, 0, 1));
		ps.enableSharing(true);
		ps.setAutoComputeBBox(false);
		VXMISC::CAABBox box;
		box.setHalfSize(CVector(2, 2, 2));
		ps.setPrecomputedBBox(box);
		VX3D::CParticleSystemShape system;
		system.buildFromPS(ps);
		system.getDefaultPos()->setDefaultValue(CVector(1, 2, 3));
		system.getDefaultScale()->setDefaultValue(CVector(1, 1, 2));
		system.getUserParamDefaultTrack(1)->setDefaultValue(0.5f);
		CMemStream s;
		VX3D::CShapeStream(&system).serial(s);
		seeds.add(s);
	}
	// Water with its maps and outline, a wave maker, a flare and a remanence trail.
	std::vector<std::unique_ptr<VX3D::IShape>> effects;
	{
		auto water = std::make_unique<VX3D::CWaterShape>();
		CPolygon2D outline;
		outline.Vertices = {CVector2f(0, 0), CVector2f(4, 0), CVector2f(0, 4)};
		water->setShape(outline);
		water->setHeightMap(0, new VX3D::CTextureFile("displace.tga"));
		water->setHeightMap(1, new VX3D::CTextureFile("bump.tga"));
		auto* blend = new VX3D::CTextureBlend;
		blend->setBlendTexture(0, new VX3D::CTextureFile("sky.tga"));
		blend->setBlendTexture(1, new VX3D::CTextureFile("night.tga"));
		water->setEnvMap(0, blend);
		water->setColorMap(new VX3D::CTextureFile("sand.tga"));
		water->setWaterPoolID(7);
		effects.push_back(std::move(water));
		auto wave = std::make_unique<VX3D::CWaveMakerShape>();
		wave->setPoolID(7);
		effects.push_back(std::move(wave));
		auto flare = std::make_unique<VX3D::CFlareShape>();
		flare->setTexture(0, new VX3D::CTextureFile("flare0.tga"));
		flare->setOcclusionTestMeshName("occluder.shape");
		effects.push_back(std::move(flare));
		auto trail = std::make_unique<VX3D::CSegRemanenceShape>();
		trail->setNumCorners(3);
		trail->setCorner(2, CVector(0, 0, 2));
		trail->setAnimatedMaterial("glow");
		effects.push_back(std::move(trail));
	}
	for (const auto& effect : effects)
	{
		CMemStream es;
		VX3D::CShapeStream(effect.get()).serial(es);
		seeds.add(es);
	}
	// No shape at all.
	CMemStream s;
	VX3D::CShapeStream().serial(s);
	seeds.add(s);
}

const CFuzzTarget target("shape", read, writeSeeds);

} // namespace

// The plain mesh shape, its drawing on the recording driver, and the mesh instance base.
#include <deque>
#include <gtest/gtest.h>

#include <cmath>

#include "../../misc/vector_stream.h"
#include "mesh_geom_fixture.h"
#include "mesh_render_fixture.h"
#include "test_support.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/channel_mixer.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_block_manager.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/texture_multi_file.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/track_keyframer.h"
#include "vyx/misc/file.h"

using namespace VX3D;
using namespace VXMISC;
using VXTEST::CThinMeshInstance;
using VXTEST::CVectorStream;

namespace
{

// Two quads: the first drawn with material 0 (opaque), the second with material 1 (blending).
CMesh::CMeshBuild twoMaterialStrip()
{
	CMesh::CMeshBuild m =
	    VXTEST::makeStrip(2, CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
	// Each quad is two faces, so faces 2 and 3 are the second quad.
	m.Faces[2].MaterialId = 1;
	m.Faces[3].MaterialId = 1;
	return m;
}

CMeshBase::CMeshBaseBuild twoMaterials(bool withTexture = false)
{
	CMeshBase::CMeshBaseBuild b;
	b.Materials.resize(2);
	b.Materials[1].setBlend(true);
	if (withTexture)
		b.Materials[0].setTexture(0, new CTextureFile("wood.tga"));
	return b;
}

// The two-material strip built with b into a new mesh.
CSmartPtr<CMesh> stripMesh(CMeshBase::CMeshBaseBuild b = twoMaterials(), CMesh::CMeshBuild m = twoMaterialStrip())
{
	// The mesh and its build data are passed as copies, so a test can go on changing its own b and
	// build another mesh from it, as the animated light test does.
	CSmartPtr<CMesh> mesh(new CMesh);
	mesh->build(b, m);
	return mesh;
}

// The geometry of the skinned-geometry file, and a mesh base of one material for it.
CMeshGeom skinnedGeom()
{
	CMeshGeom g;
	// The geometry is read from the bytes of a file rather than built, so it arrives with its skin
	// weights and bone names.
	VXTEST::CSkinnedGeomFile file;
	CVectorStream in(true, file.bytes());
	g.serial(in);
	return g;
}

CMeshBase::CMeshBaseBuild oneMaterialBase()
{
	CMeshBase::CMeshBaseBuild b;
	b.Materials.resize(1);
	return b;
}

// The mixer plays the set's first animation in slot 0.
void playFirstAnimation(CChannelMixer& mixer, CAnimationSet& set)
{
	// The set has to be given first, because the animation in the next call is an index into it.
	// The set must already be built and has to outlive its use by the mixer.
	mixer.setAnimationSet(&set);
	mixer.setSlotAnimation(0, 0);
}

// Two meshes are taken as equal when they write the same bytes, which covers each stored field
// without comparing it by hand.
std::vector<uint8> writeMesh(CMesh& mesh)
{
	CVectorStream out;
	mesh.serial(out);
	return out.Bytes;
}

// A geometry whose heap bookkeeping a test can set.
class CHeapGeom : public CMeshGeom
{
public:
	// Writes the members directly, without a manager taking part, so that a state can be made
	// which the normal calls would not give.
	void setHeap(CMeshBlockManager* manager, uint32 id)
	{
		_MeshBlockManager = manager;
		_MeshVBHeapId = id;
	}
	bool atConstruction() const
	{
		// The head of the instance list is -1 and not 0 when empty, since 0 is a valid index.
		return _MeshBlockManager == nullptr && _MeshVBHeapId == 0 && _MeshBlockInstanceHead == -1 &&
		       _MeshVBHeapIndexStart == 0 && _MeshVBHeapNumVertices == 0;
	}
};

} // namespace

TEST(MeshGeomBase, HeapBookkeepingFromConstructionToDestruction)
{
	VXTEST::CAssertCounter asserts;
	{
		// The inner braces run the destructor before the count is read. With heap id 0 it has
		// nothing to give back and must not assert.
		CHeapGeom never;
		EXPECT_TRUE(never.atConstruction());
	}
	EXPECT_EQ(asserts.count(), 0u);
	// A heap slot without a manager cannot be given back.
	{
		CHeapGeom orphan;
		// A nonzero id says that the geometry sits in a heap. With no manager to release it, the
		// destructor asserts once.
		orphan.setHeap(nullptr, 1u << 8);
	}
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_MeshBlockManager");
}

using MeshShapeTest = VXTEST::MeshRenderTest;

TEST_F(MeshShapeTest, SavedInAShapeFileReloadedByTheBankAndInstanced)
{
	CMeshBase::CMeshBaseBuild b = twoMaterials(true);
	b.DefaultPos = CVector(1, 2, 3);
	CSmartPtr<CMesh> meshRef = stripMesh(b);
	CMesh& mesh = *meshRef;
	// A plain mesh reports 0 triangles at any distance asked here, although it has four.
	EXPECT_EQ(mesh.getNumTriangles(0.f), 0.f);
	EXPECT_EQ(mesh.getNumTriangles(1000.f), 0.f);
	{
		CShapeStream stream(&mesh);
		COFile f("strip.shape");
		stream.serial(f);
		// The file is closed before the bank opens it, so that buffered bytes are on disk.
		f.close();
	}
	CShapeBank bank;
	Scene.setShapeBank(&bank);
	bank.load("strip.shape");
	ASSERT_EQ(bank.getPresentState("strip.shape"), CShapeBank::Present);
	IShape* shape = bank.addRef("strip.shape");
	auto* read = dynamic_cast<CMesh*>(shape);
	ASSERT_NE(read, nullptr);
	EXPECT_EQ(read->getNbMaterial(), 2u);
	EXPECT_EQ(read->getNbRdrPass(0), mesh.getNbRdrPass(0));
	// The mesh read by the bank is written again, and equal bytes show that nothing was lost on
	// the way through the shape file.
	EXPECT_EQ(writeMesh(*read), writeMesh(mesh));

	CTransformShape* model = shape->createInstance(Scene);
	auto* mi = dynamic_cast<CMeshBaseInstance*>(model);
	ASSERT_NE(mi, nullptr);
	EXPECT_EQ(mi->Shape, shape);
	EXPECT_EQ(mi->Materials.size(), 2u);
	EXPECT_EQ(mi->AsyncTextures.size(), 2u);
	EXPECT_EQ(mi->getRenderFilterType(), 4u);
	EXPECT_EQ(mi->getPos(), CVector(1, 2, 3));
	// Both flags are set at once because one material is opaque and the other blends, so the model
	// is drawn in both passes.
	EXPECT_TRUE(mi->getStateFlag(CTransform::IsOpaque));
	EXPECT_TRUE(mi->getStateFlag(CTransform::IsTransparent));
	// Its materials are its own.
	mi->Materials[0].setBlend(true);
	EXPECT_FALSE(read->getMaterial(0).getBlend());
	// The model goes first, since it uses the shape that is then released. The scene must also
	// forget the bank, which is local and ends with this test.
	Scene.deleteModel(model);
	bank.release(shape);
	Scene.setShapeBank(nullptr);
}

TEST_F(MeshShapeTest, DamagedFilesAreRefused)
{
	CSmartPtr<CMesh> meshRef = stripMesh();
	CMesh& mesh = *meshRef;
	const std::vector<uint8> bytes = writeMesh(mesh);

	std::vector<uint8> old = bytes;
	// The first byte of a saved mesh is its version.
	old[0] = 5;
	// A try block is used instead of EXPECT_THROW because the text of the message is checked as
	// well. FAIL covers the case in which nothing is thrown.
	try
	{
		CVectorStream in(true, old);
		CMesh read;
		read.serial(in);
		FAIL() << "version 5 read";
	}
	catch (const EStream& e)
	{
		EXPECT_NE(std::string(e.what()).find("Mesh in Stream is too old (Mesh version < 6)"), std::string::npos);
	}

	// One cut falls well inside the data and the other removes just the last byte, so even the
	// final field must notice that the stream has ended.
	for (size_t cut : {bytes.size() / 3, bytes.size() - 1})
	{
		CVectorStream in(true, std::vector<uint8>(bytes.begin(), bytes.begin() + long(cut)));
		CMesh read;
		EXPECT_THROW(read.serial(in), EStream) << cut;
	}

	// A pass naming a third material of a two-material mesh.
	CMesh oneMaterial;
	CMeshBase::CMeshBaseBuild single = oneMaterialBase();
	CMesh::CMeshBuild allZero = VXTEST::makeStrip(1, CVertexBuffer::PositionFlag);
	oneMaterial.build(single, allZero);
	std::vector<uint8> good = writeMesh(oneMaterial);
	CMesh probe;
	{
		CVectorStream in(true, good);
		probe.serial(in);
	}
	// Point the pass at material 1 by rebuilding the same geometry with a remap.
	CMeshGeom geom = probe.getMeshGeom();
	// The only pass used material 0 and now names 1, while the mesh has a single material. The
	// file is complete and well formed, so the refusal comes from checking the material index and
	// not from running out of data.
	geom.applyMaterialRemap({1});
	CMesh bad;
	bad.build(single, geom);
	CVectorStream in(true, writeMesh(bad));
	CMesh read;
	EXPECT_THROW(read.serial(in), EInvalidDataStream);
}

TEST_F(MeshShapeTest, CollisionMeshAndCpuGeometry)
{
	CMesh::CMeshBuild m = twoMaterialStrip();
	CMeshBase::CMeshBaseBuild b = twoMaterials();
	CSmartPtr<CMesh> meshRef(new CMesh);
	CMesh& mesh = *meshRef;
	mesh.build(b, m);
	EXPECT_EQ(mesh.getVisualCollisionMesh(), nullptr);
	// The first build, with the default setting, makes no collision mesh. The same mesh is then
	// built again from the same data, with only this setting changed.
	b.CollisionMeshGeneration = CMeshBase::CollisionMeshAlways;
	mesh.build(b, m);
	EXPECT_NE(mesh.getVisualCollisionMesh(), nullptr);
	CMesh copy(mesh);
	EXPECT_NE(copy.getVisualCollisionMesh(), nullptr);
	// The copy must own a second collision mesh. With a shared pointer, the two meshes would
	// depend on each other's lifetime.
	EXPECT_NE(copy.getVisualCollisionMesh(), mesh.getVisualCollisionMesh());

	mesh.buildCpuGeometry();
	// Two quads share an edge, which gives 6 vertices. Their 4 triangles take 12 indices.
	EXPECT_EQ(mesh.getCpuGeometry().Vertices.size(), 6u);
	EXPECT_EQ(mesh.getCpuGeometry().Triangles.size(), 12u);

	CMeshBase::CMeshBaseBuild one = oneMaterialBase();
	CMesh skin;
	skin.build(one, skinnedGeom());
	skin.buildCpuGeometry();
	// A skinned geometry gives no CPU copy, and both lists stay empty.
	EXPECT_TRUE(skin.getCpuGeometry().Vertices.empty());
	EXPECT_TRUE(skin.getCpuGeometry().Triangles.empty());
}

TEST_F(MeshShapeTest, MeshBlockSupportGivesTheGeometry)
{
	CSmartPtr<CMesh> meshRef = stripMesh();
	CMesh& mesh = *meshRef;
	// Starts at a value that cannot be the answer, so the 0 expected below must have been written
	// by the call.
	float polygonCount = 7.f;
	ASSERT_TRUE(mesh.getMeshGeom().supportMeshBlockRendering());
	EXPECT_EQ(mesh.supportMeshBlockRendering(nullptr, polygonCount), &mesh.getMeshGeom());
	EXPECT_EQ(polygonCount, 0.f);
}

// ---------------------------------------------------------------------------------------------
// Drawing

using PlainRenderTest = VXTEST::MeshRenderTest;

TEST_F(PlainRenderTest, OpaqueAndTransparentPassesDrawTheirMaterialsOnly)
{
	CSmartPtr<CMesh> meshRef = stripMesh();
	CMesh& mesh = *meshRef;
	CMeshGeom& g = mesh.getMeshGeom();
	ASSERT_EQ(g.getNbMatrixBlock(), 1u);
	ASSERT_EQ(g.getNbRdrPass(0), 2u);
	// The order of the passes is not assumed: the opaque pass is the one that uses material 0, and
	// the other index is 1 minus it.
	const uint32 opaquePass = g.getRdrPassMaterial(0, 0) == 0 ? 0 : 1;
	CThinMeshInstance* mi = newBlendingInstance(&mesh);

	struct
	{
		uint32 Flags;
		std::vector<uint32> Passes;
	} cases[] = {{5, {opaquePass}}, {2, {1 - opaquePass}}, {7, {0, 1}}};
	for (const auto& c : cases)
	{
		Drv.clearLogs();
		g.render(&Drv, mi, 0.f, c.Flags, 1.f);
		// The matrix and the vertex buffer are set once for the whole geometry, and the index
		// buffer once per drawn pass. A repeated or missing call changes this list.
		std::vector<std::string> expected = {"setupModelMatrix", "activeVertexBuffer"};
		std::vector<VXTEST::MeshRenderTest::CDraw> expectedDraws;
		for (uint32 p : c.Passes)
		{
			expected.push_back("activeIndexBuffer");
			const CIndexBuffer& ib = g.getRdrPassPrimitiveBlock(0, p);
			// The draw covers the whole index buffer from 0, counted in triangles, hence the
			// division by 3.
			expectedDraws.push_back({&ib, 0, ib.getNumIndexes() / 3});
		}
		EXPECT_EQ(calls({"setupModelMatrix", "activeVertexBuffer", "activeIndexBuffer"}), expected) << c.Flags;
		EXPECT_EQ(draws(), expectedDraws) << c.Flags;
	}
	EXPECT_EQ(Drv.getRangeErrors(), 0u);
	// The shape's transparent pass is flag 2.
	Drv.clearLogs();
	mesh.render(&Drv, mi, false);
	ASSERT_EQ(Drv.getDraws().size(), 1u);
	EXPECT_EQ(Drv.getDraws()[0].IndexBuffer, &g.getRdrPassPrimitiveBlock(0, 1 - opaquePass));
	Scene.deleteModel(mi);
}

TEST_F(PlainRenderTest, GlobalAlphaFloorsToEightBits)
{
	CSmartPtr<CMesh> meshRef = stripMesh();
	CMesh& mesh = *meshRef;
	CThinMeshInstance* mi = newBlendingInstance(&mesh);
	// 0.5 * 255 is 127.5, which must be cut down to 127 and not rounded to 128.
	for (auto [alpha, expected] : {std::pair{1.f, "255"}, {0.5f, "127"}})
	{
		Drv.clearLogs();
		mesh.getMeshGeom().render(&Drv, mi, 0.f, IMeshGeom::RdrFlagOpaqueMaterial | IMeshGeom::RdrFlagGlobalAlpha,
		                          alpha);
		// Both sides measure how far an entry is from the end of the log: the left one for the
		// exact expected text, the right one for the first blend colour call of any value. They
		// agree when that first call has the expected alpha.
		EXPECT_EQ(Drv.getCallLog().end() - std::find(Drv.getCallLog().begin(), Drv.getCallLog().end(),
		                                             std::string("setConstantBlendColor 0 0 0 ") + expected),
		          Drv.getCallLog().end() - std::find_if(Drv.getCallLog().begin(), Drv.getCallLog().end(),
		                                                [](const std::string& s)
		                                                { return s.rfind("setConstantBlendColor", 0) == 0; }));
		ASSERT_EQ(Drv.getDraws().size(), 1u);
		// Drawn blended, then the material comes back.
		EXPECT_TRUE(Drv.getDraws()[0].Material.Flags & IDRV_MAT_BLENDING);
		// The material was made to blend for the draw alone. The instance's own setting must be
		// opaque again, or later renders would draw it in the wrong pass.
		EXPECT_FALSE(mi->Materials[0].getBlend());
	}
	Scene.deleteModel(mi);
}

TEST_F(PlainRenderTest, AnUnboundSkinShowsTheBindPose)
{
	CMeshBase::CMeshBaseBuild one = oneMaterialBase();
	CSmartPtr<CMesh> meshRef(new CMesh);
	CMesh& mesh = *meshRef;
	mesh.build(one, skinnedGeom());
	CMeshGeom& geom = mesh.getMeshGeom();
	std::vector<CVector> bindPose;
	ASSERT_TRUE(geom.retrieveVertices(bindPose));

	CSkeletonModel skeleton;
	// The bones keep pointers to these descriptions. A deque does not move its elements when it
	// grows, and being static it outlives the skeleton.
	static std::deque<CBoneBase> descs;
	for (const char* name : {"b0", "b1"})
	{
		CBoneBase* base = &descs.emplace_back();
		base->BoneName = name;
		skeleton.Bones.emplace_back(base);
		CMatrix skin;
		// Both bones move by 10 in x, so a vertex ends up 10 further whichever of them it follows.
		skin.setPos(CVector(10, 0, 0));
		skeleton.Bones.back().setBoneSkinMatrix(skin);
	}
	skeleton.initBoneUsages();
	// Turns the bone names of the geometry into indices in this skeleton. It comes after the bones
	// exist and before the instance is bound and drawn.
	geom.computeBonesId(&skeleton);
	CThinMeshInstance* mi = newInstance(&mesh, 1);
	mi->bindTo(&skeleton);
	Drv.clearLogs();
	geom.renderSkin(mi, 1.f);
	ASSERT_EQ(Drv.getDraws().size(), 2u);
	auto drawnPosition = [this](uint32 v)
	{
		// Reads from the vertices recorded with the last draw, not from the buffer, so it shows
		// what the driver received. The position is at the start of each vertex.
		const auto& d = Drv.getDraws().back();
		CVector p;
		std::memcpy(&p, d.Vertices.data() + size_t(v) * d.VertexSize, sizeof(p));
		return p;
	};
	EXPECT_EQ(drawnPosition(0), bindPose[0] + CVector(10, 0, 0));

	// The buffer still holds the positions moved by the skinned draw. A render without a skeleton
	// has to put the bind pose back first, or the vertices would stay 10 units off.
	mi->bindTo(nullptr);
	Drv.clearLogs();
	geom.render(&Drv, mi, 0.f, 5, 1.f);
	ASSERT_FALSE(Drv.getDraws().empty());
	for (uint32 v = 0; v < bindPose.size(); ++v)
		EXPECT_EQ(drawnPosition(v), bindPose[v]) << v;
	Scene.deleteModel(mi);
}

TEST_F(PlainRenderTest, VertexHeapIndicesAreShifted)
{
	CSmartPtr<CMesh> meshRef = stripMesh();
	CMesh& mesh = *meshRef;
	CMeshGeom& g = mesh.getMeshGeom();
	uint format = 0, numVertices = 0;
	ASSERT_TRUE(g.getVBHeapInfo(format, numVertices));
	EXPECT_EQ(format, g.getVertexBuffer().getVertexFormat());
	std::vector<uint8> heap(size_t(numVertices) * g.getVertexBuffer().getVertexSize());
	// The mesh is told that its vertices start at 100 in the heap. The vertex bytes are copied as
	// they are, and only the indices of the heap copy are shifted.
	g.computeMeshVBHeap(heap.data(), 100);

	CVertexBufferRead vba;
	g.getVertexBuffer().lock(vba);
	EXPECT_EQ(std::memcmp(heap.data(), vba.getVertexCoordPointer(), heap.size()), 0);
	vba.unlock();

	// The heap copy of each pass, read through the block renderer.
	CThinMeshInstance* mi = newBlendingInstance(&mesh);
	CMeshBlockRenderContext ctx{&Drv, &Scene, &Scene.getRenderTrav(), true};
	CVertexBuffer heapVB;
	heapVB.setVertexFormat(format);
	// Leaves room for the 100 vertices in front, so that shifted indices stay inside the buffer
	// and no range error is counted.
	heapVB.setNumVertices(numVertices + 100);
	// The heap buffer is made active here, before the log is cleared. The block calls below draw
	// from whichever vertex buffer is active.
	Drv.activeVertexBuffer(heapVB);
	Drv.clearLogs();
	// The calls have to keep this order: the mesh is begun, an instance is made active, its passes
	// are drawn, and the mesh is ended.
	g.beginMesh(ctx);
	g.activeInstance(ctx, mi, 0.f, nullptr);
	for (uint p = 0; p < g.getNumRdrPassesForInstance(mi); ++p)
		g.renderPass(ctx, mi, 0.f, p);
	g.endMesh(ctx);
	// The blending pass is left to the normal path.
	ASSERT_EQ(Drv.getDraws().size(), 1u);
	const auto& draw = Drv.getDraws()[0];
	std::vector<uint32> original;
	const uint32 opaquePass = g.getRdrPassMaterial(0, 0) == 0 ? 0 : 1;
	g.getRdrPassPrimitiveBlock(0, opaquePass).toSerialVector(original);
	ASSERT_EQ(draw.Indices.size(), original.size());
	for (size_t i = 0; i < original.size(); ++i)
		EXPECT_EQ(draw.Indices[i], original[i] + 100);
	EXPECT_EQ(Drv.getRangeErrors(), 0u);
	Scene.deleteModel(mi);
}

// ---------------------------------------------------------------------------------------------
// Mesh instances

using MeshInstanceTest = VXTEST::MeshRenderTest;

TEST_F(MeshInstanceTest, ChannelsOfMaterialsAndBlendShapes)
{
	CMeshBase::CMeshBaseBuild b = twoMaterials();
	b.DefaultMorphFactors = {0.25f};
	b.MorphNames = {"smile"};
	CSmartPtr<CMesh> meshRef = stripMesh(b);
	CMesh& mesh = *meshRef;
	// The name given here becomes part of the channel's name, so the track below is called
	// p.glass.diffuse.
	mesh.setAnimatedMaterial(1, "glass");

	CAnimationSet set;
	auto* anim = new CAnimation;
	auto* diffuse = new CTrackDefaultRGBA;
	diffuse->setDefaultValue(CRGBA(10, 20, 30, 255));
	anim->addTrack("p.glass.diffuse", diffuse);
	auto* factor = new CTrackDefaultFloat;
	factor->setDefaultValue(0.75f);
	anim->addTrack("p.smileMorphFactor", factor);
	set.addAnimation("a", anim);
	// The set is built after its animation and tracks are in place, and before the mixer uses it.
	set.build();
	CChannelMixer mixer;
	playFirstAnimation(mixer, set);

	CTransformShape* model = mesh.createInstance(Scene);
	auto* mi = static_cast<CMeshBaseInstance*>(model);
	ASSERT_EQ(mi->getNbBlendShape(), 1u);
	EXPECT_EQ(mi->_AnimatedMorphFactors[0].getFactor(), 0.25f);
	// An unknown name is ignored and leaves the factor as it was.
	mi->setBlendShapeFactor("nobody", 0.5f);
	EXPECT_EQ(mi->_AnimatedMorphFactors[0].getFactor(), 0.25f);
	mi->setBlendShapeFactor("smile", 0.5f);
	EXPECT_EQ(mi->_AnimatedMorphFactors[0].getFactor(), 0.5f);
	std::string name = "kept";
	// There is one blend shape, so index 1 is out of range and the string passed in must stay
	// untouched.
	mi->getBlendShapeName(1, name);
	EXPECT_EQ(name, "kept");
	mi->getBlendShapeName(0, name);
	EXPECT_EQ(name, "smile");

	// The tracks named prefix + material + "." + value and prefix + blend shape + "MorphFactor" drive them.
	mi->registerToChannelMixer(&mixer, "p.");
	mixer.eval(true, 1);
	EXPECT_EQ(mi->_AnimatedMorphFactors[0].getFactor(), 0.75f);
	// Sets alpha to 0 on both sides, so that only red, green and blue are compared.
	auto rgb = [](CRGBA c) { return CRGBA(c.R, c.G, c.B, 0); };
	EXPECT_NE(rgb(mi->Materials[1].getColor()), CRGBA(10, 20, 30, 0));
	// The morph factor has changed right after eval, but the colour reaches the material only when
	// the instance is traversed for its animation detail.
	mi->traverseAnimDetail();
	EXPECT_EQ(rgb(mi->Materials[1].getColor()), CRGBA(10, 20, 30, 0));
	// The channels are removed while both the mixer and the model still exist, before the model is
	// deleted.
	mi->registerToChannelMixer(nullptr, "");
	Scene.deleteModel(model);

	// Nothing animated: the transform's channels alone, and no forced detail pass.
	CSmartPtr<CMesh> plainRef = stripMesh();
	CMesh& plain = *plainRef;
	model = plain.createInstance(Scene);
	mi = static_cast<CMeshBaseInstance*>(model);
	mi->initAnimatedLightIndex(Scene);
	EXPECT_FALSE(mi->getStateFlag(CTransform::IsForceAnimDetail));
	CChannelMixer other;
	playFirstAnimation(other, set);
	mi->registerToChannelMixer(&other, "p.");
	other.eval(true, 1);
	mi->traverseAnimDetail();
	// The mixer plays the same set, but this mesh names no animated material, so the glass track
	// finds nothing to drive.
	EXPECT_EQ(mi->Materials[1].getColor(), plain.getMaterial(1).getColor());
	mi->registerToChannelMixer(nullptr, "");
	Scene.deleteModel(model);
}

TEST_F(MeshInstanceTest, LightmapFactorsFollowTheirGroup)
{
	CMeshBase::CMeshBaseBuild b = twoMaterials();
	CMeshBase::CLightmapInfo info;
	info.LightGroup = 2;
	info.AnimatedLight = "unknown";
	// The second pair names a material the mesh lacks.
	info.Stages = {{1, 0}, {9, 0}};
	b.LightInfos = {info};
	b.Materials[1].setShader(CMaterial::LightMap);
	CSmartPtr<CMesh> meshRef = stripMesh(b);
	CMesh& mesh = *meshRef;
	auto* mi = static_cast<CMeshBaseInstance*>(mesh.createInstance(Scene));
	mi->initAnimatedLightIndex(Scene);
	EXPECT_TRUE(mi->getStateFlag(CTransform::IsForceAnimDetail));
	// No animated light has this name, which gives the index -1. The factor then falls back to the
	// colour of the light group.
	ASSERT_EQ(mi->_AnimatedLightIndices, std::vector<sint32>{-1});
	Scene.setLightGroupColor(2, CRGBA(10, 20, 30, 255));
	mi->traverseAnimDetail();
	ASSERT_EQ(mi->Materials[1].getNumLightMaps(), 1u);
	EXPECT_EQ(mi->Materials[1].getLightMaps()[0].Factor, CRGBA(10, 20, 30, 255));
	Scene.deleteModel(mi);

	// Named after an animated light of the scene, the factor follows that light's colour for the
	// group; for a group the light holds no colour of, its factor.
	auto* set = new CAnimationSet;
	auto* anim = new CAnimation;
	auto* lamp = new CTrackDefaultRGBA;
	lamp->setDefaultValue(CRGBA(200, 100, 50, 255));
	anim->addTrack("LightmapController.lamp", lamp);
	set->addAnimation("lights", anim);
	set->build();
	Scene.setAutomaticAnimationSet(set);
	// The group colour is set before animate, since the colours of the animated lights are worked
	// out there.
	Scene.setLightGroupColor(0, CRGBA(255, 255, 255, 255));
	Scene.animate(0.5);
	b.LightInfos[0].AnimatedLight = "lamp";
	const CRGBA factor(200, 100, 50, 255);
	CRGBA lit0;
	// The expected colour comes from the same kind of product, white times the factor, so that any
	// rounding in modulate is part of the expectation.
	lit0.modulate(CRGBA(255, 255, 255, 255), factor);
	for (uint32 group : {0u, 2u})
	{
		const CRGBA expected = group == 0 ? lit0 : factor;
		b.LightInfos[0].LightGroup = group;
		// A new mesh and instance for each group, since the group is taken from the build data.
		CSmartPtr<CMesh> animatedRef = stripMesh(b);
		auto* lit = static_cast<CMeshBaseInstance*>(animatedRef->createInstance(Scene));
		lit->initAnimatedLightIndex(Scene);
		ASSERT_EQ(lit->_AnimatedLightIndices, std::vector<sint32>{0});
		lit->traverseAnimDetail();
		EXPECT_EQ(lit->Materials[1].getLightMaps()[0].Factor, expected) << group;
		EXPECT_EQ(Scene.getAnimatedLightFactor(0, group), expected);
		Scene.deleteModel(lit);
	}
	Scene.setLightGroupColor(0, CRGBA(0, 0, 0, 0));
	// The lamp's colours change only when the scene is animated again. Group 0 then gives black,
	// while group 1, for which the light has no colour, still gives the plain factor.
	Scene.animate(1.0);
	EXPECT_EQ(Scene.getAnimatedLightFactor(0, 0), CRGBA(0, 0, 0, 0));
	EXPECT_EQ(Scene.getAnimatedLightFactor(0, 1), factor);
	// No such light: the group's colour.
	EXPECT_EQ(Scene.getAnimatedLightFactor(1, 0), CRGBA(0, 0, 0, 0));
	// Index -1 means no light, so the colour of group 4 itself is returned. This test never sets
	// it, and it is white.
	EXPECT_EQ(Scene.getAnimatedLightFactor(-1, 4), CRGBA(255, 255, 255, 255));
	Scene.setAutomaticAnimationSet(nullptr);
}

TEST_F(MeshInstanceTest, AsyncModeShowsBlankCopiesOfFileTexturesOnly)
{
	CMeshBase::CMeshBaseBuild b = twoMaterials(true);
	// A texture that does not come from a file has no name to load later, so the mode must leave
	// it in place.
	b.Materials[1].setTexture(1, new CTextureMem);
	CSmartPtr<CMesh> meshRef = stripMesh(b);
	CMesh& mesh = *meshRef;
	auto* mi = static_cast<CMeshBaseInstance*>(mesh.createInstance(Scene));
	ITexture* memTex = mi->Materials[1].getTexture(1);
	mi->enableAsyncTextureMode(true);
	auto* blank = dynamic_cast<CTextureFile*>(mi->Materials[0].getTexture(0));
	ASSERT_NE(blank, nullptr);
	EXPECT_EQ(blank->getFileName(), "blank.tga");
	// The name of the wanted file is kept beside the material while the blank texture is shown.
	EXPECT_EQ(mi->AsyncTextures[0].TextureNames[0], "wood.tga");
	EXPECT_TRUE(mi->AsyncTextures[0].IsTextureFile[0]);
	EXPECT_FALSE(mi->AsyncTextures[1].IsTextureFile[1]);
	EXPECT_EQ(mi->Materials[1].getTexture(1), memTex);
	// The blank belongs to the instance alone; the shared mesh keeps its own texture.
	EXPECT_EQ(mesh.getMaterial(0).getTexture(0) == blank, false);
	// A second switch changes nothing.
	mi->enableAsyncTextureMode(true);
	// The same pointer as before shows that the second call did not swap the stage again.
	EXPECT_EQ(mi->Materials[0].getTexture(0), blank);
	EXPECT_TRUE(mi->isAsyncTextureReady());
	EXPECT_EQ(mi->getAsyncTextureId(0, 0), -1);

	mi->enableAsyncTextureMode(false);
	EXPECT_EQ(static_cast<CTextureFile*>(mi->Materials[0].getTexture(0))->getFileName(), "wood.tga");
	// The stored name is dropped once the real texture is back on the stage.
	EXPECT_TRUE(mi->AsyncTextures[0].TextureNames[0].empty());
	Scene.deleteModel(mi);
}

TEST_F(MeshInstanceTest, AutomaticAnimationLoopsTheSceneTime)
{
	CSmartPtr<CMesh> meshRef = stripMesh();
	CMesh& mesh = *meshRef;
	mesh.setAutoAnim(true);

	// pos.x follows the animation time from 10 to 12.
	CAnimationSet set;
	auto* anim = new CAnimation;
	auto* track = new CTrackKeyFramerLinearVector;
	CKey<CVector> k0, k1;
	k0.Value = CVector(10, 0, 0);
	k1.Value = CVector(12, 0, 0);
	// Keys of value 10 at time 10 and 12 at time 12 make pos.x equal to the animation time, so the
	// test can read the time from the position.
	track->insertKey(k0, 10.f);
	track->insertKey(k1, 12.f);
	anim->addTrack("pos", track);
	set.addAnimation("walk", anim);
	set.build();
	CChannelMixer mixer;
	playFirstAnimation(mixer, set);

	auto* mi = static_cast<CMeshBaseInstance*>(mesh.createInstance(Scene));
	mi->registerToChannelMixer(&mixer, "");
	// Scene times 5 and one far beyond float precision: begin + 1, then inside the loop.
	Scene.animate(0.0);
	for (double t : {5.0, 1e12 + 1.0})
	{
		Scene.animate(t);
		// Updating the instance is what moves its automatic animation to the scene time, so the
		// position is read after it.
		mi->updateWorldMatrixRecurs();
		const float x = mi->getPos().x;
		EXPECT_GE(x, 10.f) << t;
		EXPECT_LE(x, 12.f) << t;
		if (t < 1e6)
		{
			// The animation lasts 2, and 5 leaves a remainder of 1, so the time is 10 + 1 = 11.
			// For the huge time only the range is checked.
			EXPECT_FLOAT_EQ(x, 11.f) << t;
		}
	}
	mi->registerToChannelMixer(nullptr, "");
	Scene.deleteModel(mi);
}

TEST_F(MeshInstanceTest, TextureSetsInTheAsyncModeChangeOnlyTheWantedNames)
{
	CMeshBase::CMeshBaseBuild b = twoMaterials();
	auto* sets = new CTextureMultiFile(2);
	sets->setFileName(0, "day.tga");
	sets->setFileName(1, "night.tga");
	b.Materials[1].setTexture(0, sets);
	CSmartPtr<CMesh> meshRef = stripMesh(b);
	CMesh& mesh = *meshRef;
	auto* mi = static_cast<CMeshBaseInstance*>(mesh.createInstance(Scene));
	auto fileOf = [mi](uint32 mat)
	{ return static_cast<CTextureFile*>(mi->Materials[mat].getTexture(0))->getFileName(); };
	// Set 0 is shown until another one is selected.
	EXPECT_EQ(fileOf(1), "day.tga");
	mi->selectTextureSet(1);
	EXPECT_EQ(fileOf(1), "night.tga");

	mi->enableAsyncTextureMode(true);
	EXPECT_EQ(fileOf(1), "blank.tga");
	// Cleared first, so that the flag seen below can only come from selecting a set.
	mi->setAsyncTextureDirty(false);
	mi->selectTextureSet(0);
	EXPECT_EQ(fileOf(1), "blank.tga");
	// While the mode is on, selecting a set changes the name to load and marks the textures dirty,
	// but the blank stays on the stage.
	EXPECT_EQ(mi->AsyncTextures[1].TextureNames[0], "day.tga");
	EXPECT_TRUE(mi->isAsyncTextureDirty());
	// Back out of the mode, the stage shows the set chosen meanwhile.
	mi->enableAsyncTextureMode(false);
	EXPECT_EQ(fileOf(1), "day.tga");
	Scene.deleteModel(mi);
}

TEST_F(PlainRenderTest, ClipProfileAndDriverSwitches)
{
	CSmartPtr<CMesh> meshRef = stripMesh();
	CMesh& mesh = *meshRef;
	CMeshGeom& g = mesh.getMeshGeom();
	ASSERT_FALSE(g.isPreciseClipping());
	// The box (0..2, 0..1) lies wholly behind x > 2.5, but its sphere reaches over: a small box
	// is clipped by its sphere alone.
	const std::vector<CPlane> pyramid = {CPlane(-1, 0, 0, 2.05f)};
	// The plane is at x = 2.05. The sphere has its centre at x = 1 and a radius of about 1.118, so
	// it reaches 2.118 and the mesh is kept. Moved by -10, it ends near -7.88 and is rejected.
	EXPECT_TRUE(g.clip(pyramid, CMatrix()));
	CMatrix far;
	far.setPos(CVector(-10, 0, 0));
	EXPECT_FALSE(g.clip(pyramid, far));

	CThinMeshInstance* mi = newBlendingInstance(&mesh);
	CRenderTrav& trav = Scene.getRenderTrav();
	trav.MeshProfile = CMeshRenderProfile();
	mesh.profileSceneRender(&trav, mi, true);
	mesh.profileSceneRender(&trav, mi, false);
	// The two calls add up, with 2 triangles from the opaque pass and 2 from the blending one. The
	// opaque part is counted under the block figures and the blending part under the normal ones.
	EXPECT_EQ(trav.MeshProfile.TrianglesPerFormat[g.getVertexBuffer().getVertexFormat()], 4u);
	EXPECT_EQ(trav.MeshProfile.NumMeshRdrBlock, 1u);
	EXPECT_EQ(trav.MeshProfile.NumFaceRdrBlock, 2u);
	EXPECT_EQ(trav.MeshProfile.NumMeshRdrNormal, 1u);
	EXPECT_EQ(trav.MeshProfile.NumFaceRdrNormal, 2u);

	// A driver slow to unlock hardware buffers gets the mesh in RAM.
	Drv.Caps.SlowVBHardUnlock = true;
	// The switch to RAM happens during the render, so the preferred memory is read after it.
	g.render(&Drv, mi, 0.f, 5, 1.f);
	EXPECT_EQ(g.getVertexBuffer().getPreferredMemory(), CVertexBuffer::RAMPreferred);
	Scene.deleteModel(mi);
}

namespace
{

// A wind program that never runs.
class CWindTreeStandIn : public IMeshVertexProgram
{
public:
	// The class name is the one thing that marks this object as a wind tree; its other methods do
	// nothing, so no program is ever set up.
	std::string getClassName() override { return "CMeshVPWindTree"; }
	void serial(IStream&) override {}
	void initInstance(CMeshBaseInstance*) override {}
	bool needTangentSpace() const override { return false; }
	bool supportMeshBlockRendering() const override { return false; }
};

} // namespace

TEST_F(PlainRenderTest, AWindTreeWithoutItsProgramIsLitOncePerInstance)
{
	CMesh::CMeshBuild m = twoMaterialStrip();
	m.MeshVertexProgram = new CWindTreeStandIn;
	CSmartPtr<CMesh> meshRef = stripMesh(twoMaterials(), m);
	CMesh& mesh = *meshRef;
	ASSERT_TRUE(mesh.getMeshGeom().hasMeshVertexProgram());
	auto* mi = static_cast<CMeshBaseInstance*>(mesh.createInstance(Scene));
	// The render filter differs from that of the plain mesh, which is 4 in the shape file test.
	EXPECT_EQ(mi->getRenderFilterType(), 8u);
	mi->Materials[0].setShininess(3.f);
	mesh.render(&Drv, mi, true);
	EXPECT_TRUE(mi->_WindTreeFallbackDone);
	// As a fallback, the first render lights the instance's material and sets its shininess to 10
	// in place of the 3 given above.
	EXPECT_TRUE(mi->Materials[0].getFlags() & IDRV_MAT_LIT);
	EXPECT_EQ(mi->Materials[0].getShininess(), 10.f);
	// Converted once: a later change stays.
	mi->Materials[0].setShininess(3.f);
	mesh.render(&Drv, mi, true);
	EXPECT_EQ(mi->Materials[0].getShininess(), 3.f);
	Scene.deleteModel(mi);
}

TEST(MeshBaseFile, RoundTripOfEveryStoredField)
{
	// Has to come before reading, because the stored texture is created again through its
	// registered class.
	registerSerial3d();
	CMesh::CMeshBuild m = twoMaterialStrip();
	CMeshBase::CMeshBaseBuild b = twoMaterials(true);
	b.UseLightingLocalAttenuation = true;
	b.DefaultPos = CVector(1, 2, 3);
	b.DefaultScale = CVector(2, 2, 2);
	CMeshBase::CLightmapInfo info;
	info.LightGroup = 3;
	info.AnimatedLight = "torch";
	info.Stages = {{0, 1}, {1, 0}};
	b.LightInfos = {info};
	b.DefaultMorphFactors = {0.5f};
	b.MorphNames = {"smile"};
	b.CollisionMeshGeneration = CMeshBase::CollisionMeshNever;
	CMesh mesh;
	mesh.build(b, m);
	mesh.setAnimatedMaterial(0, "wood");
	mesh.setAutoAnim(true);
	mesh.setDistMax(40.f);
	CLodCharacterTexture lodTexture;
	lodTexture.Width = 16;
	lodTexture.Texture = {{1, 2, 3, 4}, {5, 6, 7, 8}};
	mesh.setLodCharacterTexture(lodTexture);
	// Empties the local object after it was handed over, so a mesh that kept a reference to it
	// would lose its texels here.
	lodTexture.Texture.clear();
	// The mesh holds a copy, and taking its own again keeps it.
	mesh.setLodCharacterTexture(*mesh.getLodCharacterTexture());
	const std::vector<uint8> bytes = writeMesh(mesh);

	CMesh read;
	CVectorStream in(true, bytes);
	read.serial(in);
	EXPECT_EQ(in.Pos, bytes.size());
	// Writing the mesh again gives the same bytes, so fields that have no check of their own below
	// are covered too.
	EXPECT_EQ(writeMesh(read), bytes);
	EXPECT_TRUE(read.getAutoAnim());
	EXPECT_EQ(read.getDistMax(), 40.f);
	EXPECT_TRUE(read.useLightingLocalAttenuation());
	EXPECT_EQ(read.getCollisionMeshGeneration(), CMeshBase::CollisionMeshNever);
	ASSERT_EQ(read.getLightInfos().size(), 1u);
	EXPECT_EQ(read.getLightInfos()[0].AnimatedLight, "torch");
	EXPECT_EQ(read.getLightInfos()[0].Stages.size(), 2u);
	ASSERT_EQ(read.getAnimatedMorphs().size(), 1u);
	EXPECT_EQ(read.getAnimatedMorphs()[0].Name, "smile");
	// The default factor is not stored.
	EXPECT_EQ(read.getAnimatedMorphs()[0].DefaultFactor.getDefaultValue(), 0.f);
	ASSERT_NE(read.getAnimatedMaterial(0), nullptr);
	EXPECT_EQ(read.getAnimatedMaterial(0)->Name, "wood");
	EXPECT_EQ(read.getDefaultPos()->getDefaultValue(), CVector(1, 2, 3));
	EXPECT_TRUE(read.hasOpaqueMaterial());
	EXPECT_TRUE(read.hasTransparentMaterial());
	const CLodCharacterTexture* readTexture = read.getLodCharacterTexture();
	ASSERT_NE(readTexture, nullptr);
	EXPECT_EQ(readTexture->Width, 16u);
	// The test never sets the height, so this is the default, carried through the file unchanged.
	EXPECT_EQ(readTexture->Height, 32u);
	ASSERT_EQ(readTexture->Texture.size(), 2u);
	EXPECT_EQ(readTexture->Texture[1].Q, 8u);
	read.resetLodCharacterTexture();
	EXPECT_EQ(read.getLodCharacterTexture(), nullptr);
	EXPECT_NE(writeMesh(read), bytes);

	// The mesh-base version follows the mesh's own: 0 is refused.
	std::vector<uint8> old = bytes;
	// Byte 0 is the version of the mesh and byte 1 that of its base. The first is left valid, so
	// the refusal comes from the base.
	old[1] = 0;
	CVectorStream oldIn(true, old);
	CMesh tooOld;
	try
	{
		tooOld.serial(oldIn);
		FAIL() << "mesh base version 0 read";
	}
	catch (const EStream& e)
	{
		EXPECT_NE(std::string(e.what()).find("Mesh in Stream is too old (MeshBase version < 1)"), std::string::npos);
	}
}

TEST(MeshBaseFile, MaterialUsageDropsAndRenames)
{
	CMeshBase::CMeshBaseBuild b;
	b.Materials.resize(3);
	CMeshBase::CLightmapInfo info;
	info.Stages = {{0, 0}, {1, 0}, {2, 1}};
	b.LightInfos = {info};
	CMesh::CMeshBuild m = twoMaterialStrip();
	// Faces use materials 0 and 2, which leaves 1 unused.
	m.Faces[2].MaterialId = m.Faces[3].MaterialId = 2;
	CMesh mesh;
	mesh.build(b, m);
	std::vector<sint> remap;
	mesh.removeUnusedMaterials(remap);
	// Indexed by the old material: 0 stays, 1 is gone and marked -1, and 2 moves down to 1.
	EXPECT_EQ(remap, (std::vector<sint>{0, -1, 1}));
	EXPECT_EQ(mesh.getNbMaterial(), 2u);
	// The lightmap stages follow the same remap: the pair {1, 0} is dropped with its material, and
	// {2, 1} becomes {1, 1} with its stage unchanged.
	ASSERT_EQ(mesh.getLightInfos()[0].Stages.size(), 2u);
	EXPECT_EQ(mesh.getLightInfos()[0].Stages[1].MaterialId, 1u);
	EXPECT_EQ(mesh.getLightInfos()[0].Stages[1].StageId, 1u);
	for (uint32 p = 0; p < mesh.getNbRdrPass(0); ++p)
		EXPECT_LT(mesh.getRdrPassMaterial(0, p), 2u);
}

// MRM drawing: LOD choice, geomorphs, draw sequences, LOD extraction, and skinning.
#include <deque>
#include <gtest/gtest.h>

#include <cstring>

#include "../../misc/text_log_capture.h"
#include "../../misc/vector_stream.h"
#include "mesh_mrm_fixture.h"
#include "mesh_render_fixture.h"
#include "test_support.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_mrm_instance.h"
#include "vyx/3d/texture_mem.h"

using namespace VX3D;
using namespace VXMISC;
using VXTEST::CMRMFixture;
using VXTEST::CThinMeshInstance;
using VXTEST::CVectorStream;

namespace
{

// The fixture's chain, its last LOD repeated up to five LODs.
void buildFiveLods(CMeshMRMGeom& g)
{
	CMRMFixture fx(false);
	// Lods[2] is the finest LOD of the fixture, so slots 3 and 4 become copies of it and the level
	// steps are 1/4 wide.
	fx.Record.Lods.resize(5, fx.Record.Lods[2]);
	fx.build(g);
}

// A vertex copied out of the buffer by value, so it can be compared after the lock is gone and
// after the buffer has been morphed again. Color keeps its default when the format has no colour.
struct CVertex
{
	CVector Pos, Normal;
	float U = 0, V = 0;
	CRGBA Color;
};

CVertex vertexOf(const CMeshMRMGeom& g, uint32 v)
{
	const CVertexBuffer& vb = g.getVertexBuffer();
	CVertexBufferRead vba;
	vb.lock(vba);
	CVertex out;
	// The accessors give raw pointers into the locked buffer. 12 bytes are the three floats of a
	// vector.
	std::memcpy(&out.Pos, vba.getVertexCoordPointer(v), 12);
	std::memcpy(&out.Normal, vba.getNormalCoordPointer(v), 12);
	std::memcpy(&out.U, vba.getTexCoordPointer(v, 0), 4);
	// V is the second float of the texture coordinate, 4 bytes after U.
	std::memcpy(&out.V, static_cast<const uint8*>(vba.getTexCoordPointer(v, 0)) + 4, 4);
	// A buffer without the colour flag has no colour to point at, so the flag is checked before
	// the read.
	if (vb.getVertexFormat() & CVertexBuffer::PrimaryColorFlag)
		std::memcpy(&out.Color, vba.getColorPointer(v), 4);
	return out;
}

// The fixture with a colour per vertex, which takes the geomorph off its 32-byte path.
void buildWithColors(CMeshMRMGeom& g)
{
	CMRMFixture fx(false);
	CVertexBuffer& vb = fx.Record.VBuffer;
	const uint32 n = vb.getNumVertices();
	CVertexBuffer colored;
	// Same components as the plain fixture plus the colour. Positions, normals and UVs must equal
	// the fixture's own, because GeomorphEndsAndBothPaths compares the two geometries with exact
	// equality.
	colored.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag |
	                        CVertexBuffer::PrimaryColorFlag);
	colored.setNumVertices(n);
	{
		// The inner block ends the write lock before the buffer is copied into the record.
		CVertexBufferReadWrite vba;
		colored.lock(vba);
		for (uint32 i = 0; i < n; ++i)
		{
			const CVector p = VXTEST::mrmPosition(i);
			vba.setVertexCoord(i, p.x, p.y, p.z);
			vba.setNormalCoord(i, CVector(0, 0, 1));
			vba.setTexCoord(i, 0, float(i) / 10.f, 0.5f);
			// Red rises and alpha falls with the index, so a blend with its ends swapped shows in
			// both channels. Vertex 2 gets R 80 and A 175. 40 * i fits a byte up to i = 6.
			vba.setColor(i, CRGBA(uint8(40 * i), 255, 0, uint8(255 - 40 * i)));
		}
	}
	// The buffer has to be replaced before build(), which makes the geometry from the record.
	vb = colored;
	fx.build(g);
}

} // namespace

TEST(MRMLevelDetail, BudgetsAndLevels)
{
	CMRMLevelDetail ld;
	ld.MinFaceCount = 10;
	ld.MaxFaceCount = 110;
	ld.DistanceFinest = 1;
	ld.DistanceMiddle = 10;
	ld.DistanceCoarsest = 50;
	// Run after the three distances are set and before the distance queries below.
	ld.compileDistanceSetup();
	// The level is clamped at both ends: the minimum count gives 0, and 1000, far above the
	// maximum of 110, gives 1.
	EXPECT_EQ(ld.getLevelDetailFromPolyCount(10.f), 0.f);
	EXPECT_EQ(ld.getLevelDetailFromPolyCount(1000.f), 1.f);
	// Distance 100 lies beyond DistanceCoarsest (50), so the count stays at MinFaceCount.
	EXPECT_EQ(ld.getNumTriangles(100.f), 10.f);
	// In front of DistanceFinest the count is not cut at MaxFaceCount: it reaches 10 + 105 = 115.
	EXPECT_FLOAT_EQ(ld.getNumTriangles(0.f), 10.f + 100.f * 1.05f);
	// The budget of a distance maps back to that distance's level.
	EXPECT_NEAR(ld.getLevelDetailFromPolyCount(ld.getNumTriangles(10.f)), 0.5f, 1e-5f);
	// With equal counts the range is zero and cannot be divided by. The level is then 1, even for
	// a budget of 0.
	ld.MinFaceCount = ld.MaxFaceCount;
	EXPECT_EQ(ld.getLevelDetailFromPolyCount(0.f), 1.f);
}

TEST(MRMRender, ChooseLodOverFiveLods)
{
	CMeshMRMGeom g;
	buildFiveLods(g);
	ASSERT_EQ(g.getNbLod(), 5u);
	// Each entry is level, expected LOD, expected alpha. With five LODs the level is scaled by 4:
	// 0.6 gives 2.4, which is LOD 3 with alpha 0.4, and 0.1 gives 0.4, which is LOD 1 with alpha
	// 0.4. The two ends give LOD 0 with alpha 0 and LOD 4 with alpha 1.
	VXTEST::expectLodChoices(g, {{0.f, 0, 0.f}, {0.6f, 3, 0.4f}, {1.f, 4, 1.f}, {0.1f, 1, 0.4f}});
	// Two of five loaded: every level above 0.25 draws LOD 1 entirely.
	CVectorStream unused(true);
	for (int i = 0; i < 3; ++i)
		g.unloadNextLod(unused);
	ASSERT_EQ(g.getNbLodLoaded(), 2u);
	// 0.26 * 4 = 1.04 would ask for LOD 2, which is no longer loaded. The choice falls back to the
	// finest loaded LOD, fully morphed.
	for (float level : {0.26f, 0.6f, 1.f})
	{
		// Start from a value no choice gives, so an alpha left unwritten fails the check below.
		float alpha = -1;
		EXPECT_EQ(g.chooseLod(level, alpha), 1u) << level;
		EXPECT_EQ(alpha, 1.f) << level;
	}
}

TEST(MRMRender, GeomorphEndsAndBothPaths)
{
	CMeshMRMGeom fast, generic;
	CMRMFixture fx(false);
	fx.build(fast);
	buildWithColors(generic);
	std::vector<CMRMGeomorph> geoms = fast.getLod(2).Geomorphs;
	ASSERT_EQ(geoms.size(), 2u);
	// Read the ends before the first morph. applyGeomorph writes the result of geomorph k into
	// vertex k of the same buffer.
	const CVertex start0 = vertexOf(fast, geoms[0].Start), end0 = vertexOf(fast, geoms[0].End);

	// Clamped: beyond 1 is Start, below 0 is End.
	for (auto [alpha, expected] : {std::pair{1.f, start0}, {1.5f, start0}, {0.f, end0}, {-0.5f, end0}})
	{
		// Alpha is the share of Start. Each call blends again from Start and End, not from the
		// previous result, so the alphas can come in any order.
		fast.applyGeomorph(geoms, alpha);
		const CVertex v = vertexOf(fast, 0);
		EXPECT_EQ(v.Pos, expected.Pos) << alpha;
		EXPECT_EQ(v.U, expected.U) << alpha;
	}
	for (float alpha : {0.3f, 0.75f})
	{
		fast.applyGeomorph(geoms, alpha);
		generic.applyGeomorph(geoms, alpha);
		for (uint32 k = 0; k < geoms.size(); ++k)
		{
			const CVertex a = vertexOf(fast, k), b = vertexOf(generic, k);
			// Exact equality is meant: the 32-byte path and the general one must give the same
			// floats, not just close ones.
			EXPECT_EQ(a.Pos, b.Pos);
			EXPECT_EQ(a.Normal, b.Normal);
			EXPECT_EQ(a.U, b.U);
			EXPECT_EQ(a.V, b.V);
		}
		// Colours blend in integers on a 0..256 factor.
		const CRGBA s = vertexOf(generic, geoms[0].Start).Color, e = vertexOf(generic, geoms[0].End).Color;
		// The factor is truncated: 0.3 * 256 = 76.8 becomes 76, leaving 180 for End, and 0.75
		// gives 192 and 64. The division by 256 below truncates too, so the expected bytes need
		// the same integer steps.
		const uint a = uint(alpha * 256);
		const CRGBA c = vertexOf(generic, 0).Color;
		EXPECT_EQ(c.R, (s.R * a + e.R * (256 - a)) / 256) << alpha;
		EXPECT_EQ(c.A, (s.A * a + e.A * (256 - a)) / 256) << alpha;
	}
	// At alpha 1 the factor is 256 and End weighs nothing, so the colour is exactly Start's. A top
	// factor of 255 would lose a little of it in the division by 256.
	generic.applyGeomorph(geoms, 1.f);
	EXPECT_EQ(vertexOf(generic, 0).Color, vertexOf(generic, geoms[0].Start).Color);
	generic.applyGeomorph(geoms, 0.f);
	EXPECT_EQ(vertexOf(generic, 0).Color, vertexOf(generic, geoms[0].End).Color);
}

TEST(MRMRender, BuildGeometryForLodCollapsesGeomorphsOntoEnd)
{
	CMeshMRMGeom g;
	CMRMFixture fx(false);
	fx.build(g);
	std::vector<CVector> vertices;
	std::vector<uint32> triangles;
	ASSERT_TRUE(g.buildGeometryForLod(0, vertices, triangles));
	// The coarsest LOD has no corner to collapse here, so its vertices and indices come out as
	// they are.
	EXPECT_EQ(vertices, (std::vector<CVector>{VXTEST::mrmPosition(0), VXTEST::mrmPosition(1), VXTEST::mrmPosition(2)}));
	EXPECT_EQ(triangles, (std::vector<uint32>{0, 1, 2}));

	// LOD 1: vertex 0 is geomorph 0, whose End is 4.
	ASSERT_TRUE(g.buildGeometryForLod(1, vertices, triangles));
	// Slot 0 is replaced by vertex 4, so only vertices 1 to 4 are used. They are packed in
	// ascending order and renumbered 0 to 3.
	EXPECT_EQ(vertices, (std::vector<CVector>{VXTEST::mrmPosition(1), VXTEST::mrmPosition(2), VXTEST::mrmPosition(3),
	                                          VXTEST::mrmPosition(4)}));
	// In the buffer's numbers these are (4, 1, 2), (1, 3, 2) and (2, 3, 4). Vertex 4 is now index
	// 3, in the first triangle as well, whose corner was slot 0.
	EXPECT_EQ(triangles, (std::vector<uint32>{3, 0, 1, 0, 2, 1, 1, 2, 3}));
	// The fixture has LODs 0 to 2, so 3 is out of range and refused by the return value.
	EXPECT_FALSE(g.buildGeometryForLod(3, vertices, triangles));
}

using MRMDrawTest = VXTEST::MeshRenderTest;

TEST_F(MRMDrawTest, PassesOfTheChosenLodUnderNormalisation)
{
	CMeshMRMGeom g;
	CMRMFixture fx(false);
	fx.build(g);
	CThinMeshInstance* mi = newBlendingInstance(nullptr);
	// Start with normalisation off, so that the last call checked in the loop proves render() puts
	// the earlier state back.
	Drv.enableNormalize(false);

	// Each case is budget, flags, expected LOD, expected passes. Flags 5 draw the opaque pass 0
	// and flags 2 the blended pass 1. The coarsest LOD has nothing to draw for flags 2, yet the
	// driver state must still be restored.
	const VXTEST::CLodDrawCase cases[] = {{1000.f, 5, 2, {0}}, {1000.f, 2, 2, {1}}, {0.f, 5, 0, {0}}, {0.f, 2, 0, {}}};
	for (const auto& c : cases)
	{
		Drv.clearLogs();
		g.render(&Drv, mi, c.Budget, c.Flags, 1.f);
		std::vector<CDraw> expected;
		for (uint32 p : c.Passes)
		{
			const CIndexBuffer& ib = g.getRdrPassPrimitiveBlock(c.Lod, p);
			// A draw is matched by the address of its index buffer, so it must use the geometry's
			// own block, from index 0 and with all of its triangles.
			expected.push_back({&ib, 0, ib.getNumIndexes() / 3});
		}
		EXPECT_EQ(draws(), expected) << c.Budget << " " << c.Flags;
		EXPECT_EQ(calls({"setupModelMatrix", "enableNormalize", "activeVertexBuffer", "activeIndexBuffer"}),
		          normalizedDrawCalls(c.Passes.size()));
		EXPECT_EQ(Drv.getCallLog().back(), "enableNormalize 0");
	}
	EXPECT_EQ(Drv.getRangeErrors(), 0u);
	Scene.deleteModel(mi);
}

// ---------------------------------------------------------------------------------------------
// Skinning

namespace
{

// Every bone gets the same translation along x. A vertex whose weights add up to 1 therefore moves
// by exactly shift, whichever bones it uses, and the tests need no per-bone arithmetic.
void skeletonOf(CSkeletonModel& skeleton, const std::vector<std::string>& names, float shift = 0.f)
{
	VXTEST::skeletonWith(skeleton, names,
	                     [shift](uint32)
	                     {
		                     CMatrix skin;
		                     skin.setPos(CVector(shift, 0, 0));
		                     return skin;
	                     });
}

} // namespace

TEST(MRMSkin, BindingToBonesRunsOnce)
{
	CMRMFixture fx(true);
	// The skin's bones are bone5 (local 0) and bone3 (local 1); vertex 4, past the geomorph
	// targets, is moved by bone5, which the skeleton lacks.
	fx.Record.SkinWeights[4].MatrixId[0] = 5;
	CMeshMRMGeom g;
	fx.build(g);
	CSkeletonModel skeleton;
	skeletonOf(skeleton, {"bone0", "bone1", "bone2", "bone3", "bone4"});
	VXTEST::CTextLogCapture log;
	// Bone names are looked up in the skeleton, then the weights and each LOD's MatrixInfluences
	// are rewritten in place from local numbers to skeleton indices.
	g.computeBonesId(&skeleton);
	EXPECT_TRUE(log.contains("Bone bone5 not found in the skeleton."));
	// Indexed by local bone: bone5 is missing and gets -1, bone3 is at index 3.
	EXPECT_EQ(g.getBonesId(), (std::vector<sint32>{-1, 3}));
	ASSERT_EQ(g.getBonesSphere().size(), 2u);
	// A negative radius marks the sphere of a bone that was not found.
	EXPECT_EQ(g.getBonesSphere()[0].Radius, -1.f);
	EXPECT_GE(g.getBonesSphere()[1].Radius, 0.f);
	// Weights cannot hold -1, so vertices of the missing bone fall back to matrix 0.
	// MatrixInfluences below gets the same 0.
	EXPECT_EQ(g.getSkinWeights()[4].MatrixId[0], 0u);
	EXPECT_EQ(g.getSkinWeights()[2].MatrixId[0], 3u);
	EXPECT_EQ(g.getLod(2).MatrixInfluences, (std::vector<uint32>{0, 3}));
	// The missing bone is left out here, although weights now refer to matrix 0.
	EXPECT_EQ(g.getBonesIdExtended(), (std::vector<uint32>{3}));

	CAABBox box;
	// No vertex uses bone 4: the call fails and also resets the box to an empty one at the origin.
	EXPECT_FALSE(g.getSkinBoneBBox(&skeleton, box, 4));
	EXPECT_EQ(box.getCenter(), CVector(0, 0, 0));
	EXPECT_EQ(box.getHalfSize(), CVector(0, 0, 0));
	EXPECT_TRUE(g.getSkinBoneBBox(&skeleton, box, 3));

	// Another skeleton, other bone order: nothing moves.
	const std::vector<CMesh::CSkinWeight> weights = g.getSkinWeights();
	CSkeletonModel other;
	skeletonOf(other, {"bone5", "bone4", "bone3", "bone2", "bone1", "bone0"});
	// The weights already hold skeleton indices. Taking them as local numbers again would look up
	// 3 in a table of two bones. So the first binding stays, although bone3 has index 2 in this
	// skeleton and bone5 exists at index 0.
	g.computeBonesId(&other);
	EXPECT_EQ(g.getBonesId(), (std::vector<sint32>{-1, 3}));
	EXPECT_EQ(g.getLod(2).MatrixInfluences, (std::vector<uint32>{0, 3}));
	// The weights were copied before the second binding, so a rewrite in place would show up as a
	// byte difference.
	for (size_t v = 0; v < weights.size(); ++v)
		EXPECT_EQ(std::memcmp(&weights[v], &g.getSkinWeights()[v], sizeof(weights[v])), 0) << v;
}

TEST(MRMSkin, BoneUsageRefusesASkeletonTooSmall)
{
	CMRMFixture fx(true);
	CMeshMRMGeom g;
	fx.build(g);
	CSkeletonModel full;
	skeletonOf(full, {"bone0", "bone1", "bone2", "bone3", "bone4", "bone5"});
	g.computeBonesId(&full);
	ASSERT_EQ(g.getBonesIdExtended(), (std::vector<uint32>{3, 5}));

	CSkeletonModel small;
	// Four bones give indices 0 to 3, so index 3 fits and index 5 does not.
	skeletonOf(small, {"bone0", "bone1", "bone2", "bone3"});
	VXTEST::CTextLogCapture log;
	g.updateSkeletonUsage(&small, true);
	EXPECT_TRUE(log.contains(" Skin is incompatible with Skeleton: tries to use bone 5"));
	// The refusal is for the whole skin: bone 3 exists, but its count is not raised either, so no
	// partial usage stays behind.
	EXPECT_EQ(small.getBoneUsage(3, CSkeletonModel::UsageNormal), 0u);

	g.updateSkeletonUsage(&full, true);
	EXPECT_EQ(full.getBoneUsage(3, CSkeletonModel::UsageNormal), 1u);
	EXPECT_EQ(full.getBoneUsage(5, CSkeletonModel::UsageNormal), 1u);
	// Usage is a count, and a call with false takes back what the call with true added.
	g.updateSkeletonUsage(&full, false);
	EXPECT_EQ(full.getBoneUsage(5, CSkeletonModel::UsageNormal), 0u);
}

TEST_F(MRMDrawTest, RenderSkinDrawsSkinnedAndSaveWritesTheBindPose)
{
	CMRMFixture fx(true);
	CMeshMRMGeom g;
	fx.build(g);
	CSkeletonModel skeleton;
	// The shift of 100 tells a skinned position from a bind-pose one in the checks below.
	skeletonOf(skeleton, {"bone0", "bone1", "bone2", "bone3", "bone4", "bone5"}, 100.f);
	CThinMeshInstance* mi = newInstance(nullptr, 2);
	mi->bindTo(&skeleton);

	Drv.clearLogs();
	g.renderSkin(mi, 1.f);
	// Both passes of the finest LOD are drawn, opaque and blended, as renderSkin takes no pass
	// flags.
	ASSERT_EQ(Drv.getDraws().size(), 2u);
	const auto& draw = Drv.getDraws()[0];
	CVector drawn;
	// Vertex 2 lies behind geomorph slots 0 and 1, so its drawn position is the bind pose moved by
	// the bones, with no morph involved. The position comes first in the vertex.
	std::memcpy(&drawn, draw.Vertices.data() + 2 * size_t(draw.VertexSize), sizeof(drawn));
	EXPECT_EQ(drawn, VXTEST::mrmPosition(2) + CVector(100, 0, 0));

	CVectorStream out;
	// Saved right after a skinned draw on purpose: positions moved by 100 must not reach the
	// stream.
	g.serial(out);
	CMeshMRMGeom read;
	CVectorStream in(true, out.Bytes);
	read.serial(in);
	for (uint32 v = 0; v < read.getOriginalSkinVertices().size(); ++v)
		EXPECT_EQ(read.getOriginalSkinVertices()[v], VXTEST::mrmPosition(v)) << v;

	// Unbound again, the LOD is drawn unskinned.
	mi->bindTo(nullptr);
	Drv.clearLogs();
	g.render(&Drv, mi, 1000.f, 5, 1.f);
	ASSERT_FALSE(Drv.getDraws().empty());
	const auto& plain = Drv.getDraws()[0];
	// The same vertex as before, now back at its bind position: the earlier skinning must leave no
	// trace in what is drawn.
	std::memcpy(&drawn, plain.Vertices.data() + 2 * size_t(plain.VertexSize), sizeof(drawn));
	EXPECT_EQ(drawn, VXTEST::mrmPosition(2));
	Scene.deleteModel(mi);
}

// ---------------------------------------------------------------------------------------------
// The MRM shape

namespace
{

CSmartPtr<CMeshMRM> makeMRMShape(bool skinned, uint32 numMaterials = 2)
{
	CMRMFixture fx(skinned);
	CMeshMRMGeom g;
	fx.build(g);
	CMeshBase::CMeshBaseBuild b;
	b.Materials.resize(numMaterials);
	// The fixture's second pass uses material 1, so blending it makes that pass the transparent
	// one. With a single material there is nothing to mark, and that pass points past the end of
	// the list.
	if (numMaterials > 1)
		b.Materials[1].setBlend(true);
	CSmartPtr<CMeshMRM> shape(new CMeshMRM);
	// The geometry is a local of this function, so the shape has to keep its own copy of it.
	shape->build(b, g);
	return shape;
}

} // namespace

using MRMShapeTest = VXTEST::MeshRenderTest;

TEST_F(MRMShapeTest, ShapeFileRoundTripAndInstance)
{
	CSmartPtr<CMeshMRM> shape = makeMRMShape(false);
	const std::vector<uint8> bytes = VXTEST::shapeFileBytes(shape);
	CSmartPtr<IShape> read = VXTEST::readShapeFile(bytes);
	auto* mrm = dynamic_cast<CMeshMRM*>(static_cast<IShape*>(read));
	ASSERT_NE(mrm, nullptr);
	EXPECT_EQ(mrm->getNbMaterial(), 2u);
	EXPECT_EQ(mrm->getMeshGeom().getNbLod(), 3u);
	// Writing the shape that was read must give the same bytes, which also covers fields this test
	// does not look at.
	EXPECT_EQ(VXTEST::shapeFileBytes(mrm), bytes);
	// Cut in the middle and one byte short: even the last missing byte must be noticed.
	VXTEST::expectCutShapeFilesRefused(bytes, {bytes.size() / 2, bytes.size() - 1});

	CTransformShape* model = mrm->createInstance(Scene);
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(model->getRenderFilterType(), 16u);
	float polygonCount = 3.f;
	// Null means that the shape does not take part in block rendering. The polygon count passed in
	// must then stay as it was.
	EXPECT_EQ(mrm->supportMeshBlockRendering(model, polygonCount), nullptr);
	EXPECT_EQ(polygonCount, 3.f);
	// The instance's budget picks the LOD: the opaque pass of the finest one.
	model->LoadBalancedFaceCount = 1000.f;
	Drv.clearLogs();
	mrm->render(&Drv, model, true);
	ASSERT_EQ(Drv.getDraws().size(), 1u);
	EXPECT_EQ(Drv.getDraws()[0].IndexBuffer, &mrm->getMeshGeom().getRdrPassPrimitiveBlock(2, 0));
	Scene.deleteModel(model);
}

TEST_F(MRMShapeTest, ReadingRefusesAPassBeyondTheMaterials)
{
	CSmartPtr<CMeshMRM> shape = makeMRMShape(false, 1);
	CVectorStream out;
	// Writing does not check the material number. It is the reader that compares each pass with
	// the number of materials and throws.
	shape->serial(out);
	CVectorStream in(true, out.Bytes);
	CSmartPtr<CMeshMRM> read(new CMeshMRM);
	EXPECT_THROW(read->serial(in), EInvalidDataStream);
}

TEST_F(MRMShapeTest, CpuGeometryAndMaterialUsage)
{
	CSmartPtr<CMeshMRM> plain = makeMRMShape(false);
	plain->buildCpuGeometry();
	std::vector<CVector> vertices;
	std::vector<uint32> triangles;
	ASSERT_TRUE(plain->getMeshGeom().buildGeometryForLod(2, vertices, triangles));
	// The CPU copy is taken from the finest LOD, with geomorph corners already collapsed onto
	// their End.
	EXPECT_EQ(plain->getCpuGeometry().Vertices, vertices);
	EXPECT_EQ(plain->getCpuGeometry().Triangles, triangles);
	CSmartPtr<CMeshMRM> skinned = makeMRMShape(true);
	skinned->buildCpuGeometry();
	// A skinned shape leaves the CPU copy empty.
	EXPECT_TRUE(skinned->getCpuGeometry().Vertices.empty());
	EXPECT_TRUE(skinned->getCpuGeometry().Triangles.empty());

	// Passes use materials 0 and 1 of 3, with 1 renamed 2: material 1 goes, 2 becomes 1.
	CMRMFixture fx(false);
	for (CMeshMRMGeom::CLod& lod : fx.Record.Lods)
		for (CMeshMRMGeom::CRdrPass& pass : lod.RdrPasses)
			if (pass.MaterialId == 1)
				pass.MaterialId = 2;
	CMeshMRMGeom g;
	// The material count must cover the highest number used, and the passes now go up to 2.
	g.build(fx.Mesh, fx.Record, 3);
	CMeshBase::CMeshBaseBuild b;
	b.Materials.resize(3);
	b.Materials[2].setBlend(true);
	CSmartPtr<CMeshMRM> three(new CMeshMRM);
	three->build(b, g);
	std::vector<sint32> remap;
	three->optimizeMaterialUsage(remap);
	// Indexed by old material number: the value is the new number, or -1 for a removed material.
	EXPECT_EQ(remap, (std::vector<sint32>{0, -1, 1}));
	EXPECT_EQ(three->getNbMaterial(), 2u);
	// The blended material moved from 2 to 1, and the passes in the geometry must be renumbered
	// with it.
	EXPECT_TRUE(three->getMaterial(1).getBlend());
	EXPECT_EQ(three->getMeshGeom().getRdrPassMaterial(2, 1), 1u);
}

// ---------------------------------------------------------------------------------------------
// Skin groups and the shadow skin

namespace
{

using CBoundMRMInstance = VXTEST::CBoundInstance<CMeshMRMInstance>;

// One LOD over 8 vertices: slots 0 and 1 geomorph (2, 3) and (4, 5); vertex 2 has two matrices,
// 3 three, 4 four, 5 to 7 one.
void buildGroupSkin(CMeshMRMGeom& g)
{
	CMRMFixture fx(true, 8);
	fx.Record.Lods.resize(1);
	CMeshMRMGeom::CLod& lod = fx.Record.Lods[0];
	// Start from a blank LOD, so nothing of the fixture's coarsest LOD is left in the lists.
	lod = CMeshMRMGeom::CLod();
	lod.NumWedges = 8;
	lod.RdrPasses.resize(2);
	VXTEST::setPass(lod.RdrPasses[0], 0, {0, 2, 3, 1, 4, 5});
	VXTEST::setPass(lod.RdrPasses[1], 1, {5, 6, 7});
	lod.Geomorphs = {{2, 3}, {4, 5}};
	// InfluencedVertices[k] holds the vertices with k + 1 matrices. Slots 0 and 1 are not listed,
	// since their content comes from the geomorphs.
	lod.InfluencedVertices[0] = {5, 6, 7};
	lod.InfluencedVertices[1] = {2};
	lod.InfluencedVertices[2] = {3};
	lod.InfluencedVertices[3] = {4};
	lod.MatrixInfluences = {5, 3, 4};
	auto& w = fx.Record.SkinWeights;
	// The default is one matrix at full weight. The three vertices below get two, three and four
	// matrices, with weights that add up to 1 and are exact as floats.
	for (auto& sw : w)
		sw = CMesh::CSkinWeight{{3, 0, 0, 0}, {1, 0, 0, 0}};
	w[2] = CMesh::CSkinWeight{{5, 3, 0, 0}, {0.5f, 0.5f, 0, 0}};
	w[3] = CMesh::CSkinWeight{{5, 3, 4, 0}, {0.5f, 0.25f, 0.25f, 0}};
	w[4] = CMesh::CSkinWeight{{5, 3, 4, 3}, {0.25f, 0.25f, 0.25f, 0.25f}};
	fx.build(g);
}

// Output vertices are VX3D_RAWSKIN_VERTEX_SIZE bytes apart and start with the position.
CVector outputPosition(const std::vector<uint8>& dest, uint32 v)
{
	CVector p;
	std::memcpy(&p, dest.data() + size_t(v) * VX3D_RAWSKIN_VERTEX_SIZE, sizeof(p));
	return p;
}

} // namespace

using SkinGroupTest = VXTEST::MeshRenderTest;

TEST_F(SkinGroupTest, GeometryGoesSlotsThenSoftThenHard)
{
	CMeshMRMGeom g;
	buildGroupSkin(g);
	CSkeletonModel skeleton;
	skeletonOf(skeleton, {"bone0", "bone1", "bone2", "bone3", "bone4", "bone5"}, 100.f);
	g.computeBonesId(&skeleton);
	CBoundMRMInstance mi;
	mi.Materials.resize(2);
	mi.bind(&skeleton, &Scene);

	std::vector<uint8> dest(8 * VX3D_RAWSKIN_VERTEX_SIZE);
	// All 8 vertices have to fit. With room for 7 the call returns -1 and does not even create the
	// cache.
	EXPECT_EQ(g.renderSkinGroupGeom(&mi, 1.f, 7, dest.data()), -1);
	EXPECT_EQ(mi._RawSkinCache, nullptr);
	ASSERT_EQ(g.renderSkinGroupGeom(&mi, 1.f, 8, dest.data()), 8);
	ASSERT_NE(mi._RawSkinCache, nullptr);
	const CRawSkinCache& raw = *mi._RawSkinCache;
	// Soft vertices are the ones a geomorph reads, 2 to 5. Hard ones, 6 and 7, are used by no
	// geomorph. With the 2 slots in front this makes 2 + 4 + 2 = 8 output vertices.
	EXPECT_EQ(raw.TotalSoftVertices, 4u);
	EXPECT_EQ(raw.TotalHardVertices, 2u);
	// The counts are kept by number of matrices: vertex 5 is the one soft vertex with a single
	// matrix.
	EXPECT_EQ(raw.SoftVertices[0], 1u);
	EXPECT_EQ(raw.HardVertices[0], 2u);
	// Soft: 5 (one matrix), 2, 3, 4; hard: 6, 7. Every bone moves by 100 along x.
	const CVector shift(100, 0, 0);
	const uint32 order[6] = {5, 2, 3, 4, 6, 7};
	for (uint32 k = 0; k < 6; ++k)
		EXPECT_EQ(outputPosition(dest, 2 + k), VXTEST::mrmPosition(order[k]) + shift) << k;
	// The one LOD has alpha 0: the slots take their End.
	EXPECT_EQ(outputPosition(dest, 0), VXTEST::mrmPosition(3) + shift);
	EXPECT_EQ(outputPosition(dest, 1), VXTEST::mrmPosition(5) + shift);

	// Same level, same data: the cache stays; new geometry data rebuilds it.
	const CRawSkinCache* before = mi._RawSkinCache;
	g.renderSkinGroupGeom(&mi, 1.f, 8, dest.data());
	EXPECT_EQ(mi._RawSkinCache, before);
	// The cache remembers the data id it was built from, so a changed id makes the next call build
	// it again.
	g.dirtMeshDataId();
	g.renderSkinGroupGeom(&mi, 1.f, 8, dest.data());
	EXPECT_EQ(mi._RawSkinCache->MeshDataId, g.getMeshDataId());

	// Drawn alone, the skin drops its grouped cache.
	mi.Materials.resize(2);
	g.renderSkin(&mi, 1.f);
	EXPECT_EQ(mi._RawSkinCache, nullptr);
}

TEST_F(SkinGroupTest, PrimitivesAreShiftedAndSpecularPassesListed)
{
	CMeshMRMGeom g;
	buildGroupSkin(g);
	CSkeletonModel skeleton;
	skeletonOf(skeleton, {"bone0", "bone1", "bone2", "bone3", "bone4", "bone5"});
	g.computeBonesId(&skeleton);
	CBoundMRMInstance mi;
	mi.Materials.resize(2);
	mi.Materials[1].setShader(CMaterial::Specular);
	CSmartPtr<ITexture> envMap = new CTextureMem;
	mi.Materials[1].setTexture(1, envMap);
	mi.bind(&skeleton, &Scene);
	std::vector<uint8> dest(8 * VX3D_RAWSKIN_VERTEX_SIZE);
	// The geometry goes first: it fixes the output order that the indices below are translated to.
	ASSERT_EQ(g.renderSkinGroupGeom(&mi, 1.f, 8, dest.data()), 8);

	// Stands for a buffer shared by a group of skins, where this skin starts at the base vertex
	// given to the draw call. It must be active before the primitives are drawn.
	CVertexBuffer stream;
	stream.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
	stream.setNumVertices(64);
	Drv.activeVertexBuffer(stream);
	Drv.clearLogs();
	std::vector<CSkinSpecularRdrPass> specular;
	g.renderSkinGroupPrimitives(&mi, 10, specular, 7);
	// Just the opaque pass is drawn. The specular one is put on the list with its skin index, for
	// a later call.
	ASSERT_EQ(Drv.getDraws().size(), 1u);
	// Slots stay, the others follow the output order: 2 -> 1 + 2, 3 -> 2 + 2, 4 -> 3 + 2, 5 -> 0 + 2.
	EXPECT_EQ(Drv.getDraws()[0].Indices, (std::vector<uint32>{10, 13, 14, 11, 15, 12}));
	ASSERT_EQ(specular.size(), 1u);
	EXPECT_EQ(specular[0].SkinIndex, 7u);
	EXPECT_EQ(specular[0].RdrPassIndex, 1u);
	EXPECT_EQ(specular[0].SpecId, Drv.getTextureHandle(*envMap));

	Drv.clearLogs();
	// No base vertex is passed here: the triangles shifted by the call above are used again.
	g.renderSkinGroupSpecularRdrPass(&mi, 1);
	ASSERT_EQ(Drv.getDraws().size(), 1u);
	// Vertex 5 is output vertex 2, while the hard vertices 6 and 7 keep their numbers. Base 10
	// gives 12, 16 and 17.
	EXPECT_EQ(Drv.getDraws()[0].Indices, (std::vector<uint32>{12, 16, 17}));

	// Another base vertex rebuilds the shifted triangles.
	Drv.clearLogs();
	g.renderSkinGroupPrimitives(&mi, 20, specular, 7);
	ASSERT_EQ(Drv.getDraws().size(), 1u);
	EXPECT_EQ(Drv.getDraws()[0].Indices.front(), 20u);
	EXPECT_EQ(mi._ShiftedTriangleCache->BaseVertex, 20u);
	EXPECT_EQ(Drv.getRangeErrors(), 0u);
}

TEST_F(SkinGroupTest, ShadowSkinOfThreeVerticesAndOneTriangle)
{
	CMeshMRMGeom g;
	buildGroupSkin(g);
	// Each shadow vertex has a position and one bone, numbered in the skin's own bone list. The
	// second list is the triangle.
	g.setShadowMesh({{CVector(0, 0, 0), 0}, {CVector(1, 0, 0), 0}, {CVector(0, 1, 0), 1}}, {0, 1, 2});
	CSkeletonModel skeleton;
	skeletonOf(skeleton, {"bone0", "bone1", "bone2", "bone3", "bone4", "bone5"}, 5.f);
	g.computeBonesId(&skeleton);
	CBoundMRMInstance mi;
	mi.bind(&skeleton, &Scene);
	std::vector<CVector> dest(3);
	// As with the group geometry, a buffer with too little room gives -1.
	EXPECT_EQ(g.renderShadowSkinGeom(&mi, 2, reinterpret_cast<uint8*>(dest.data())), -1);
	ASSERT_EQ(g.renderShadowSkinGeom(&mi, 3, reinterpret_cast<uint8*>(dest.data())), 3);
	// The vertex at x = 1 is moved by its bone's shift of 5.
	EXPECT_EQ(dest[1], CVector(6, 0, 0));

	CVertexBuffer stream;
	stream.setVertexFormat(CVertexBuffer::PositionFlag);
	stream.setNumVertices(16);
	Drv.activeVertexBuffer(stream);
	Drv.clearLogs();
	CMaterial cast;
	g.renderShadowSkinPrimitives(&mi, cast, &Drv, 4);
	ASSERT_EQ(Drv.getDraws().size(), 1u);
	EXPECT_EQ(Drv.getDraws()[0].Count, 1u);
	// The shadow vertices keep their order, so the indices 0, 1, 2 only get base vertex 4 added.
	EXPECT_EQ(Drv.getDraws()[0].Indices, (std::vector<uint32>{4, 5, 6}));

	// No triangle: nothing drawn.
	CMeshMRMGeom bare;
	// This geometry gets no shadow mesh, so its triangle list is empty and the driver must not be
	// called for a draw.
	buildGroupSkin(bare);
	Drv.clearLogs();
	bare.renderShadowSkinPrimitives(&mi, cast, &Drv, 0);
	EXPECT_TRUE(Drv.getDraws().empty());
}

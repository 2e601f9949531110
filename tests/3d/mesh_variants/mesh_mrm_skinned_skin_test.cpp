// A skinned MRM geometry with a skeleton: binding, raw skinning into the shared stream, skin
// groups, the shadow skin, and the skinned MRM shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../misc/text_log_capture.h"
#include "../../misc/vector_stream.h"
#include "mesh_mrm_skinned_fixture.h"
#include "mesh_render_fixture.h"
#include "test_support.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/mesh_mrm_skinned_instance.h"
#include "vyx/3d/texture_mem.h"

using namespace VX3D;
using namespace VXMISC;
using VXTEST::CVectorStream;

namespace
{

using CPackedVertex = CMeshMRMSkinnedGeom::CPackedVertex;

using CBoundSkinnedInstance = VXTEST::CBoundInstance<CMeshMRMSkinnedInstance>;

// n vertices at skinnedPosition(i), normal (0, 0, 1), uv (i / 10, 0.5), each on bone 0 of the
// build's bones b0 to b5, and one LOD to fill.
struct CSkinRecord
{
	// Both halves go to the same build and describe the same vertices, so the constructor fills
	// them in step.
	CMesh::CMeshBuild Mesh;
	CMeshMRMSkinnedGeom::CMeshBuildMRM Record;

	explicit CSkinRecord(uint32 n)
	{
		// The format and the vertex count come first, since they fix the layout that the locked
		// accessor writes into.
		CVertexBuffer& vb = Record.VBuffer;
		vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
		vb.setNumVertices(n);
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		for (uint32 i = 0; i < n; ++i)
		{
			vba.setVertexCoord(i, VXTEST::skinnedPosition(i));
			vba.setNormalCoord(i, CVector(0, 0, 1));
			// The first uv coordinate tells the vertex: 0.4 is vertex 4. A test can use it to see
			// that uvs followed their vertices into the output order.
			vba.setTexCoord(i, 0, float(i) / 10.f, 0.5f);
			Mesh.Vertices.push_back(VXTEST::skinnedPosition(i));
		}
		Mesh.BonesNames = {"b0", "b1", "b2", "b3", "b4", "b5"};
		Record.Skinned = true;
		// The distances have to rise from finest to coarsest.
		Record.DistanceFinest = 1.f;
		Record.DistanceMiddle = 10.f;
		Record.DistanceCoarsest = 50.f;
		// Every vertex starts wholly on bone 0, so a test has to write only the weights that
		// differ.
		Record.SkinWeights.assign(n, CMesh::CSkinWeight{{0, 0, 0, 0}, {1.f, 0, 0, 0}});
		Record.Lods.resize(1);
		// The LOD covers all n vertices. This is also the number that renderSkinGroupGeom()
		// returns and needs room for.
		Record.Lods[0].NumWedges = n;
	}
	CMeshMRMSkinnedGeom::CLod& lod() { return Record.Lods[0]; }
	// Three materials by default, enough for passes that name materials 0 to 2. Call it once the
	// LOD is filled, as it passes the record on as it then stands.
	void build(CMeshMRMSkinnedGeom& g, uint32 numMaterials = 3) { g.build(Mesh, Record, numMaterials); }
};

// The indices are a plain triangle list, three to a triangle, and name places in the LOD's
// vertices.
CMeshMRMSkinnedGeom::CRdrPass pass(uint32 material, std::vector<uint16> indices)
{
	CMeshMRMSkinnedGeom::CRdrPass p;
	p.MaterialId = material;
	p.PBlock = std::move(indices);
	return p;
}

// Bone i turns by 0.3 i about z and moves by (i, 2 i, 0).
CMatrix boneSkin(uint32 i)
{
	CMatrix m;
	m.rotateZ(0.3f * float(i));
	m.setPos(CVector(float(i), 2.f * float(i), 0));
	return m;
}

// The names and order of CSkinRecord's bones, so bone i of the record binds to bone i of a
// skeleton made from them.
const std::vector<std::string> SixBones = {"b0", "b1", "b2", "b3", "b4", "b5"};

// Reads a vector out of the raw output bytes. The offset selects the part of the vertex: 0 is the
// position, VX3D_RAWSKIN_NORMAL_OFF the normal. memcpy avoids reading floats through a byte
// pointer.
CVector vectorAt(const std::vector<uint8>& dest, uint32 v, uint32 offset = 0)
{
	CVector p;
	std::memcpy(&p, dest.data() + size_t(v) * VX3D_RAWSKIN_VERTEX_SIZE + offset, sizeof(p));
	return p;
}

void expectNear(const CVector& a, const CVector& b, float tolerance, const std::string& what)
{
	EXPECT_NEAR(a.x, b.x, tolerance) << what;
	EXPECT_NEAR(a.y, b.y, tolerance) << what;
	EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Ten geomorph slots over vertices 10 to 29 (the soft ones), then 70 hard vertices, all on one
// bone; three passes for materials 0, 1 and 2.
void buildHundred(CMeshMRMSkinnedGeom& g)
{
	CSkinRecord r(100);
	CMeshMRMSkinnedGeom::CLod& lod = r.lod();
	// Places 0 to 9 are where blended geomorphs are put, so their own vertices are never skinned.
	// Slot k blends vertices 10 + 2k and 11 + 2k, and slot 9 therefore ends at 28 and 29. With the
	// soft vertices that makes 10 + 20 + 70 = 100 places.
	for (uint32 k = 0; k < 10; ++k)
		lod.Geomorphs.push_back({10 + 2 * k, 11 + 2 * k});
	for (uint32 v = 10; v < 100; ++v)
		lod.SkinnedVertices[0].push_back(v);
	lod.MatrixInfluences = {0};
	// The first pass mixes all three kinds: place 0 is a geomorph slot, 10 a soft vertex and 30 to
	// 99 hard ones. A wrong offset for any kind would show in its indices.
	lod.RdrPass = {pass(0, {0, 10, 30, 31, 32, 99}), pass(1, {1, 2, 40}), pass(2, {50, 51, 52})};
	r.build(g);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Binding

TEST(SkinnedMRMBind, BonesOfTheSkeletonOnceMissingOnesOnBoneZero)
{
	// v0 on b5, v1 on b3 and b5, v2 to v5 on b3: the build names them b5 (0) and b3 (1).
	CSkinRecord r(6);
	r.Record.SkinWeights[0].MatrixId[0] = 5;
	r.Record.SkinWeights[1] = CMesh::CSkinWeight{{3, 5, 0, 0}, {0.5f, 0.5f, 0, 0}};
	for (uint32 v = 2; v < 6; ++v)
		r.Record.SkinWeights[v].MatrixId[0] = 3;
	// List k holds the vertices moved by k + 1 bones, so v1 with its two bones goes into the
	// second one.
	r.lod().SkinnedVertices[0] = {0, 2, 3, 4, 5};
	r.lod().SkinnedVertices[1] = {1};
	// These are still ids into the record's six names. The build and then the binding renumber
	// them, and both have to be followed here.
	r.lod().MatrixInfluences = {5, 3};
	r.lod().RdrPass = {pass(0, {0, 1, 2, 3, 4, 5})};
	CMeshMRMSkinnedGeom g;
	r.build(g);
	ASSERT_EQ(g.getBoneNames(), (std::vector<std::string>{"b5", "b3"}));
	// The second shadow vertex names a bone past the names: it follows bone 0.
	g.setShadowMesh({{CVector(0, 0, 0), 1}, {CVector(1, 0, 0), 7}}, {});

	// Stops at b4, so b5 cannot be found while b3 sits at index 3. All its bones get the identity,
	// which lets the spheres and boxes below be compared with unmoved vertex positions.
	CSkeletonModel skeleton;
	VXTEST::skeletonWith(skeleton, {"b0", "b1", "b2", "b3", "b4"}, [](uint32) { return CMatrix(); });
	VXTEST::CTextLogCapture log;
	{
		VXTEST::CAssertCounter asserts;
		g.computeBonesId(&skeleton);
		EXPECT_EQ(asserts.count(), 1u);
	}
	EXPECT_TRUE(log.contains("Bone b5 not found in the skeleton."));
	EXPECT_TRUE(g.isBoneIdComputed());
	// A missing bone keeps -1 here, although the vertices that used it are sent to bone 0.
	EXPECT_EQ(g.getBoneIds(), (std::vector<sint32>{-1, 3}));
	ASSERT_EQ(g.getBoneSpheres().size(), 2u);
	// A radius of -1 marks a bone without a sphere: b5 moved v0 and v1 but is not in the skeleton.
	EXPECT_EQ(g.getBoneSpheres()[0].Radius, -1.f);
	// Bone 3 moves v1 to v5.
	const CVector centre = (VXTEST::skinnedPosition(1) + VXTEST::skinnedPosition(5)) * 0.5f;
	expectNear(g.getBoneSpheres()[1].Center, centre, 1e-3f, "sphere centre");
	EXPECT_NEAR(g.getBoneSpheres()[1].Radius, (VXTEST::skinnedPosition(5) - centre).norm(), 1e-3f);
	const CPackedVertex* pv = g.getPackedVertexBuffer().getPackedVertices();
	// The binding rewrites the ids in the packed vertices themselves. v1 named b3 and b5, so it
	// now holds 3 and, for the missing bone, 0.
	EXPECT_EQ(pv[0].Matrices[0], 0u);
	EXPECT_EQ(pv[1].Matrices[0], 3u);
	EXPECT_EQ(pv[1].Matrices[1], 0u);
	EXPECT_EQ(pv[2].Matrices[0], 3u);
	// The influences {5, 3} have become skeleton ids by the same rule, with 0 for the missing b5.
	EXPECT_EQ(g.getLod(0).MatrixInfluences, (std::vector<uint32>{0, 3}));
	// The first shadow vertex named bone 1, which is b3 and so skeleton bone 3.
	EXPECT_EQ(g.getShadowSkin().Vertices[0].MatrixId, 3u);
	EXPECT_EQ(g.getShadowSkin().Vertices[1].MatrixId, 0u);
	// Only bones really found are listed. Bone 0 merely stands in for b5 and is not reported as
	// used.
	EXPECT_EQ(g.getBoneIdsExt(), (std::vector<uint32>{3}));

	// Boxes in the bone's space: none for an unused bone or a bone past the skeleton.
	CAABBox box;
	// Even when the answer is false the box is written, as an empty one at the origin.
	EXPECT_FALSE(g.getSkinBoneBBox(&skeleton, box, 4));
	EXPECT_EQ(box.getCenter(), CVector(0, 0, 0));
	EXPECT_EQ(box.getHalfSize(), CVector(0, 0, 0));
	{
		VXTEST::CAssertCounter asserts;
		// An index past the skeleton's bones raises an assert besides returning false.
		EXPECT_FALSE(g.getSkinBoneBBox(&skeleton, box, 99));
		EXPECT_EQ(asserts.count(), 1u);
	}
	EXPECT_FALSE(g.getSkinBoneBBox(nullptr, box, 3));
	ASSERT_TRUE(g.getSkinBoneBBox(&skeleton, box, 3));
	expectNear(box.getCenter(), centre, 1e-3f, "box centre");

	// Bound once: another skeleton changes nothing.
	CSkeletonModel other;
	VXTEST::skeletonWith(other, {"b5", "b4", "b3", "b2", "b1", "b0"}, [](uint32) { return CMatrix(); });
	// The vertices now hold skeleton ids. Mapping them a second time would take such an id, here
	// 3, for a place among the two names.
	g.computeBonesId(&other);
	EXPECT_EQ(g.getBoneIds(), (std::vector<sint32>{-1, 3}));
	EXPECT_EQ(pv[2].Matrices[0], 3u);

	// Usage counts: a skeleton lacking bone 3 is refused whole.
	CSkeletonModel small;
	VXTEST::skeletonWith(small, {"b0", "b1"}, [](uint32) { return CMatrix(); });
	// Bone 3 lies past this skeleton's two bones. The check has to come before any count is
	// raised, so that a refusal leaves no partial counts behind.
	g.updateSkeletonUsage(&small, true);
	EXPECT_TRUE(log.contains(" Skin is incompatible with Skeleton: tries to use bone 3"));
	EXPECT_EQ(small.getBoneUsage(0, CSkeletonModel::UsageNormal), 0u);
	g.updateSkeletonUsage(&skeleton, true);
	EXPECT_EQ(skeleton.getBoneUsage(3, CSkeletonModel::UsageNormal), 1u);
	// Takes back exactly what the call with true added.
	g.updateSkeletonUsage(&skeleton, false);
	EXPECT_EQ(skeleton.getBoneUsage(3, CSkeletonModel::UsageNormal), 0u);
}

// ---------------------------------------------------------------------------------------------
// Raw skinning and skin groups

using SkinnedMRMGroupTest = VXTEST::MeshRenderTest;

TEST_F(SkinnedMRMGroupTest, HardVerticesAreWeightedBoneSumsFromOffsetZero)
{
	// No geomorph: every vertex is hard. v0 (255, 0, 0, 0) and v4, v5 on one bone, v1 on two,
	// v2 on three, v3 on four.
	CSkinRecord r(6);
	// Each vertex gets its own bones, so a position computed with the wrong matrices cannot match
	// by chance.
	auto& w = r.Record.SkinWeights;
	w[0] = CMesh::CSkinWeight{{1, 0, 0, 0}, {1.f, 0, 0, 0}};
	w[1] = CMesh::CSkinWeight{{2, 3, 0, 0}, {0.5f, 0.5f, 0, 0}};
	w[2] = CMesh::CSkinWeight{{1, 2, 3, 0}, {0.5f, 0.25f, 0.25f, 0}};
	w[3] = CMesh::CSkinWeight{{1, 2, 3, 4}, {0.25f, 0.25f, 0.25f, 0.25f}};
	w[4] = CMesh::CSkinWeight{{4, 0, 0, 0}, {1.f, 0, 0, 0}};
	w[5] = CMesh::CSkinWeight{{5, 0, 0, 0}, {1.f, 0, 0, 0}};
	r.lod().SkinnedVertices[0] = {0, 4, 5};
	r.lod().SkinnedVertices[1] = {1};
	r.lod().SkinnedVertices[2] = {2};
	r.lod().SkinnedVertices[3] = {3};
	r.lod().MatrixInfluences = {1, 2, 3, 4, 5};
	r.lod().RdrPass = {pass(0, {0, 1, 2, 3, 4, 5})};
	CMeshMRMSkinnedGeom g;
	r.build(g);
	// Written unbound, read back below.
	CVectorStream unbound;
	g.serial(unbound);
	CSkeletonModel skeleton;
	VXTEST::skeletonWith(skeleton, SixBones, boneSkin);
	g.computeBonesId(&skeleton);
	CBoundSkinnedInstance mi;
	// One material for each of the three the geometry was built with.
	mi.Materials.resize(3);
	mi.bind(&skeleton, &Scene);

	// Room for exactly the LOD's six vertices; the return value is the number written.
	std::vector<uint8> dest(6 * VX3D_RAWSKIN_VERTEX_SIZE, 0);
	ASSERT_EQ(g.renderSkinGroupGeom(&mi, 1.f, 6, dest.data()), 6);
	ASSERT_NE(mi._RawSkinCache, nullptr);
	const CRawSkinCache& raw = *mi._RawSkinCache;
	// Soft vertices are those that geomorphs blend, so without geomorphs there are none and the
	// output starts with the hard ones.
	EXPECT_EQ(raw.TotalSoftVertices, 0u);
	EXPECT_EQ(raw.TotalHardVertices, 6u);
	EXPECT_EQ(raw.Vertices1.size(), 3u);
	EXPECT_EQ(raw.Vertices2.size(), 1u);
	EXPECT_EQ(raw.Vertices3.size(), 1u);
	EXPECT_EQ(raw.Vertices4.size(), 1u);

	// Output order: one bone (v0, v4, v5), then v1, v2, v3; each the sum of its bones' moves
	// weighted as packed.
	const CPackedVertex* pv = g.getPackedVertexBuffer().getPackedVertices();
	const float scale = g.getPackedVertexBuffer().getPositionScale();
	const uint32 order[6] = {0, 4, 5, 1, 2, 3};
	const uint numBones[6] = {1, 1, 1, 2, 3, 4};
	for (uint32 k = 0; k < 6; ++k)
	{
		const CPackedVertex& v = pv[order[k]];
		const CVector p(float(v.Position[0]) * scale, float(v.Position[1]) * scale, float(v.Position[2]) * scale);
		CVector pos(0, 0, 0), normal(0, 0, 0);
		for (uint j = 0; j < numBones[k]; ++j)
		{
			// A one-bone vertex is moved by its matrix alone and its weight byte is not applied.
			// The others use the bytes as packed: 0.5 has no exact value in 255ths, so the
			// expected sum must use the rounded weight.
			const float weight = numBones[k] == 1 ? 1.f : float(v.Weights[j]) / 255.f;
			// The build and the binding each renumber the bones, but the skeleton lists the same
			// names in the same order, so the ids come back to the ones written above.
			EXPECT_EQ(v.Matrices[j], w[order[k]].MatrixId[j]) << k;
			pos += boneSkin(v.Matrices[j]).mulPoint(p) * weight;
			normal += boneSkin(v.Matrices[j]).mulVector(CVector(0, 0, 1)) * weight;
		}
		expectNear(vectorAt(dest, k), pos, 1e-4f, "position " + std::to_string(k));
		expectNear(vectorAt(dest, k, VX3D_RAWSKIN_NORMAL_OFF), normal, 1e-4f, "normal " + std::to_string(k));
		// And within quantisation of the unpacked mesh.
		CVector exact(0, 0, 0);
		// Sums all four slots, as the unused ones weigh zero. The wider tolerance makes room for
		// the rounding of both positions and weights.
		for (uint j = 0; j < 4; ++j)
			exact +=
			    boneSkin(w[order[k]].MatrixId[j]).mulPoint(VXTEST::skinnedPosition(order[k])) * w[order[k]].Weights[j];
		expectNear(vectorAt(dest, k), exact, 0.05f, "exact " + std::to_string(k));
		float uv[2];
		std::memcpy(uv, dest.data() + k * VX3D_RAWSKIN_VERTEX_SIZE + VX3D_RAWSKIN_UV_OFF, sizeof(uv));
		EXPECT_NEAR(uv[0], float(order[k]) / 10.f, 1e-3f);
	}

	// The same LOD is not rebuilt; a geometry read again is.
	mi._RawSkinCache->Vertices1[0].Vertex = CVector(1000, 0, 0);
	g.renderSkinGroupGeom(&mi, 1.f, 6, dest.data());
	// The planted x of 1000 survives and is skinned with bone 1, so the second call used the cache
	// as it was. Output 0 is v0, the first of the one-bone vertices.
	EXPECT_EQ(vectorAt(dest, 0), boneSkin(1).mulPoint(CVector(1000, 0, 0)));
	// The bytes were written before the binding, so the geometry has to be bound again after the
	// read. The cache's MeshDataId no longer fits the new data, which forces the rebuild and drops
	// the planted vertex.
	CVectorStream in(true, unbound.Bytes);
	g.serial(in);
	g.computeBonesId(&skeleton);
	g.renderSkinGroupGeom(&mi, 1.f, 6, dest.data());
	EXPECT_EQ(mi._RawSkinCache->MeshDataId, g.getMeshDataVersion());
	expectNear(vectorAt(dest, 0), boneSkin(1).mulPoint(VXTEST::skinnedPosition(0)), 0.01f, "read again");
}

TEST_F(SkinnedMRMGroupTest, SlotsSoftHardAndShiftedPasses)
{
	CMeshMRMSkinnedGeom g;
	buildHundred(g);
	CSkeletonModel skeleton;
	VXTEST::skeletonWith(skeleton, SixBones, boneSkin);
	g.computeBonesId(&skeleton);
	CBoundSkinnedInstance mi;
	mi.Materials.resize(3);
	// Materials 1 and 2 are both specular, but only 1 has an environment texture, at stage 1. That
	// is what tells their SpecId values apart below.
	mi.Materials[1].setShader(CMaterial::Specular);
	CSmartPtr<ITexture> envMap = new CTextureMem;
	mi.Materials[1].setTexture(1, envMap);
	mi.Materials[2].setShader(CMaterial::Specular);
	mi.bind(&skeleton, &Scene);

	// Too few free vertices: -1, nothing written, no cache.
	std::vector<uint8> dest(100 * VX3D_RAWSKIN_VERTEX_SIZE, 0xcd);
	// One vertex short of the 100 needed. The room is checked first, so neither the 0xcd filling
	// nor the cache pointer may change.
	EXPECT_EQ(g.renderSkinGroupGeom(&mi, 1.f, 99, dest.data()), -1);
	EXPECT_EQ(mi._RawSkinCache, nullptr);
	EXPECT_EQ(std::count(dest.begin(), dest.end(), uint8(0xcd)), std::ptrdiff_t(dest.size()));
	ASSERT_EQ(g.renderSkinGroupGeom(&mi, 1.f, 100, dest.data()), 100);
	const CRawSkinCache& raw = *mi._RawSkinCache;
	EXPECT_EQ(raw.Geomorphs.size(), 10u);
	EXPECT_EQ(raw.TotalSoftVertices, 20u);
	EXPECT_EQ(raw.TotalHardVertices, 70u);
	// One LOD blends at alpha 0: each slot is its End; soft vertices follow the slots.
	const CMatrix m0 = boneSkin(0);
	// Slot 3 blends vertices 16 and 17, and its End is 17. Bone 0 does not move, so the expected
	// position is simply that of vertex 17.
	expectNear(vectorAt(dest, 3), m0.mulPoint(VXTEST::skinnedPosition(11 + 2 * 3)), 0.01f, "slot 3");
	expectNear(vectorAt(dest, 10), m0.mulPoint(VXTEST::skinnedPosition(10)), 0.01f, "first soft");
	expectNear(vectorAt(dest, 99), m0.mulPoint(VXTEST::skinnedPosition(99)), 0.01f, "last hard");

	// The group draws from this shared stream. It has to be active and large enough for the
	// shifted indices, up to 300 + 99 = 399 in the loop, as the driver counts indices out of
	// range.
	CVertexBuffer stream;
	stream.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
	stream.setNumVertices(VX3D_MESH_SKIN_MANAGER_MAXVERTICES);
	Drv.activeVertexBuffer(stream);
	std::vector<uint32> rawIndices;
	raw.RdrPasses[0].toSerialVector(rawIndices);
	// Slots keep their place, vertex v of the lists goes to v.
	EXPECT_EQ(rawIndices, (std::vector<uint32>{0, 10, 30, 31, 32, 99}));
	// The second base makes the shifted cache of the first one stale, so it has to be made again:
	// index 10 is drawn as 10 and then as 310.
	for (uint32 base : {0u, 300u})
	{
		Drv.clearLogs();
		std::vector<CSkinSpecularRdrPass> specular;
		g.renderSkinGroupPrimitives(&mi, base, specular, 7);
		// Only the pass of material 0 is drawn here. The two specular passes are put in the list
		// instead, with the skin index 7 handed through, to be drawn later one by one.
		ASSERT_EQ(Drv.getDraws().size(), 1u) << base;
		std::vector<uint32> shifted;
		for (uint32 idx : rawIndices)
			shifted.push_back(idx + base);
		EXPECT_EQ(Drv.getDraws()[0].Indices, shifted);
		EXPECT_EQ(mi._ShiftedTriangleCache->BaseVertex, base);
		ASSERT_EQ(specular.size(), 2u);
		EXPECT_EQ(specular[0].SkinIndex, 7u);
		EXPECT_EQ(specular[0].RdrPassIndex, 1u);
		EXPECT_EQ(specular[0].SpecId, Drv.getTextureHandle(*envMap));
		EXPECT_EQ(specular[1].RdrPassIndex, 2u);
		EXPECT_EQ(specular[1].SpecId, 0u);
	}
	Drv.clearLogs();
	// Takes its indices from the shifted cache of the last primitives call. That base was 300, so
	// pass 1 with {1, 2, 40} is drawn as {301, 302, 340}; calling it before
	// renderSkinGroupPrimitives() would leave no such indices.
	g.renderSkinGroupSpecularRdrPass(&mi, 1);
	ASSERT_EQ(Drv.getDraws().size(), 1u);
	EXPECT_EQ(Drv.getDraws()[0].Indices, (std::vector<uint32>{301, 302, 340}));
	EXPECT_EQ(Drv.getRangeErrors(), 0u);

	// Switched off, the instance drops its raw cache.
	g.updateRawSkinNormal(false, &mi, 0);
	EXPECT_EQ(mi._RawSkinCache, nullptr);
}

TEST_F(SkinnedMRMGroupTest, LodSwitchRebuildsTheCacheFromEmpty)
{
	CMeshMRMSkinnedGeom g;
	VXTEST::CSkinnedMRMFixture().build(g);
	CBoundSkinnedInstance mi;
	// Reads the cache through the instance on each call, as an update may replace the object.
	auto counts = [&]
	{
		const CRawSkinCache& raw = *mi._RawSkinCache;
		return std::vector<uint32>{
		    uint32(raw.LodId),     raw.HardVertices[0],   raw.HardVertices[1],          raw.SoftVertices[0],
		    raw.TotalSoftVertices, raw.TotalHardVertices, uint32(raw.Geomorphs.size()), uint32(raw.RdrPasses.size())};
	};
	// No skeleton is bound: the cache is filled from the geometry alone.
	g.updateRawSkinNormal(true, &mi, 2);
	const std::vector<uint32> finest = counts();
	// LOD 2 has two one-bone and one two-bone hard vertices, three soft ones, two geomorphs and
	// two passes.
	EXPECT_EQ(finest, (std::vector<uint32>{2, 2, 1, 3, 3, 3, 2, 2}));
	g.updateRawSkinNormal(true, &mi, 0);
	EXPECT_EQ(counts(), (std::vector<uint32>{0, 2, 1, 0, 0, 3, 0, 1}));
	// Back at LOD 2 the counts must equal the first ones. Lists that were not emptied before
	// filling would keep entries from the LODs before.
	g.updateRawSkinNormal(true, &mi, 2);
	EXPECT_EQ(counts(), finest);
}

TEST_F(SkinnedMRMGroupTest, NothingToDrawAndVertexListsTooLong)
{
	CBoundSkinnedInstance mi;
	CSkeletonModel skeleton;
	VXTEST::skeletonWith(skeleton, SixBones, boneSkin);
	mi.bind(&skeleton, &Scene);
	std::vector<uint8> dest(8 * VX3D_RAWSKIN_VERTEX_SIZE);
	std::vector<CSkinSpecularRdrPass> specular;

	// No LOD: 0, and the primitive pass draws nothing.
	CMeshMRMSkinnedGeom empty;
	EXPECT_TRUE(empty.supportSkinGrouping());
	// 0 says that there is nothing to skin, unlike the -1 for a stream without enough room.
	EXPECT_EQ(empty.renderSkinGroupGeom(&mi, 1.f, 8, dest.data()), 0);
	Drv.clearLogs();
	empty.renderSkinGroupPrimitives(&mi, 0, specular, 0);
	EXPECT_TRUE(Drv.getDraws().empty());

	// A vertex named twice in the lists would skin past the LOD: nothing is written.
	CSkinRecord r(4);
	// Five entries for a LOD of four vertices. Skinning them all would write a fifth vertex past
	// the four that the caller has room for.
	r.lod().SkinnedVertices[0] = {0, 1, 2, 3, 3};
	r.lod().MatrixInfluences = {0};
	r.lod().RdrPass = {pass(0, {0, 1, 2})};
	CMeshMRMSkinnedGeom g;
	r.build(g);
	g.computeBonesId(&skeleton);
	mi.Materials.resize(3);
	EXPECT_EQ(g.renderSkinGroupGeom(&mi, 1.f, 4, dest.data()), 0);
	EXPECT_EQ(mi._RawSkinCache, nullptr);
	// The primitive pass can follow a geometry pass that built no cache, so it must accept a null
	// one and leave the specular list empty.
	Drv.clearLogs();
	g.renderSkinGroupPrimitives(&mi, 0, specular, 0);
	EXPECT_TRUE(Drv.getDraws().empty());
	EXPECT_TRUE(specular.empty());
}

// ---------------------------------------------------------------------------------------------
// Shadow skin

TEST_F(SkinnedMRMGroupTest, ShadowSkinGroupsDrawsAndRayTests)
{
	CMeshMRMSkinnedGeom g;
	buildHundred(g);
	// Grouping needs at least one shadow vertex and allows 3000 at most, so both sides of each
	// limit are tried.
	const std::vector<std::pair<uint32, bool>> groupable = {
	    {0, false}, {1, true}, {2999, true}, {3000, true}, {3001, false}};
	for (const auto& [n, expected] : groupable)
	{
		g.setShadowMesh(std::vector<CShadowVertex>(n), {});
		EXPECT_EQ(g.supportShadowSkinGrouping(), expected) << n;
		EXPECT_EQ(g.getNumShadowSkinVertices(), n);
	}
	CSkeletonModel skeleton;
	VXTEST::skeletonWith(skeleton, SixBones, boneSkin);
	CBoundSkinnedInstance mi;
	mi.bind(&skeleton, &Scene);

	// 150 shadow vertices for 100 free: -1, nothing written.
	std::vector<CShadowVertex> verts(150);
	for (uint32 i = 0; i < 150; ++i)
		verts[i].Vertex = CVector(float(i), 0, 0);
	const std::vector<uint32> tris = {0, 1, 2, 2, 1, 149};
	g.setShadowMesh(verts, tris);
	// Comes after setShadowMesh() because the binding also renumbers the bones of the shadow
	// vertices.
	g.computeBonesId(&skeleton);
	// A shadow vertex is a bare position in the output, so an array of vectors can serve as the
	// destination. The value -7 occurs in no skinned vertex and shows whether anything was
	// written.
	std::vector<CVector> out(150, CVector(-7, -7, -7));
	EXPECT_EQ(g.renderShadowSkinGeom(&mi, 100, reinterpret_cast<uint8*>(out.data())), -1);
	EXPECT_EQ(out[0], CVector(-7, -7, -7));
	ASSERT_EQ(g.renderShadowSkinGeom(&mi, 150, reinterpret_cast<uint8*>(out.data())), 150);
	EXPECT_EQ(out[149], boneSkin(0).mulPoint(CVector(149, 0, 0)));

	CVertexBuffer stream;
	stream.setVertexFormat(CVertexBuffer::PositionFlag);
	stream.setNumVertices(CShadowSkin::MaxGroupVertices);
	Drv.activeVertexBuffer(stream);
	Drv.clearLogs();
	CMaterial cast;
	// The base 500 is added to each index, so the last vertex, 149, is drawn as 649.
	g.renderShadowSkinPrimitives(&mi, cast, &Drv, 500);
	ASSERT_EQ(Drv.getDraws().size(), 1u);
	EXPECT_EQ(Drv.getDraws()[0].Count, 2u);
	EXPECT_EQ(Drv.getDraws()[0].Indices, (std::vector<uint32>{500, 501, 502, 502, 501, 649}));
	EXPECT_EQ(Drv.getDraws()[0].IndexBuffer->getName(), "CMeshMRMSkinnedGeom::renderShadowSkinPrimitives::shiftedTris");
	// The shift goes into a separate index buffer. The geometry's own triangles have to stay
	// unshifted, as its next draw may use another base.
	EXPECT_EQ(g.getShadowSkin().Triangles, tris);

	// The ray along +z from (1, 0, -10) in bone 0's space meets the first triangle.
	g.setShadowMesh({{CVector(0, -1, 0), 0}, {CVector(3, -1, 0), 0}, {CVector(0, 2, 0), 0}}, {0, 1, 2});
	CMatrix toRay = boneSkin(0).inverted();
	toRay.setPos(toRay.getPos() + CVector(-0.5f, 0, 10));
	float dist2D = -1, distZ = -1;
	EXPECT_TRUE(g.intersectSkin(&mi, toRay, dist2D, distZ, false));
	// An instance without a skeleton has no bone matrices to pose the shadow with, so the test
	// answers false, as it does for a null instance.
	CBoundSkinnedInstance loose;
	EXPECT_FALSE(g.intersectSkin(&loose, toRay, dist2D, distZ, false));
	EXPECT_FALSE(g.intersectSkin(nullptr, toRay, dist2D, distZ, false));
}

// ---------------------------------------------------------------------------------------------
// The skinned MRM shape

namespace
{

// The least that isCompatible() accepts: position, normal, one uv set of two components and bones.
// Each case below changes one property of it, so a refusal has a single cause.
CMesh::CMeshBuild compatibleBuild(uint32 numVertices)
{
	CMesh::CMeshBuild m;
	m.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag |
	                CVertexBuffer::PaletteSkinFlag;
	m.NumCoords[0] = 2;
	m.Vertices.resize(numVertices);
	return m;
}

// The last material blends, so a render test can tell the two passes apart. Passing a
// secondMaterial at or past numMaterials gives a shape whose geometry names a material that it
// lacks.
CSmartPtr<CMeshMRMSkinned> makeSkinnedShape(uint32 numMaterials, uint32 secondMaterial = 1)
{
	VXTEST::CSkinnedMRMFixture fx;
	for (CMeshMRMSkinnedGeom::CLod& lod : fx.Record.Lods)
		for (CMeshMRMSkinnedGeom::CRdrPass& p : lod.RdrPass)
			if (p.MaterialId == 1)
				p.MaterialId = secondMaterial;
	CMeshMRMSkinnedGeom g;
	// Built for three materials whatever numMaterials says, so a pass on material 2 is accepted
	// here even when the shape gets only two.
	g.build(fx.Mesh, fx.Record, 3);
	CMeshBase::CMeshBaseBuild b;
	b.Materials.resize(numMaterials);
	b.Materials[numMaterials - 1].setBlend(true);
	CSmartPtr<CMeshMRMSkinned> shape(new CMeshMRMSkinned);
	shape->build(b, g);
	return shape;
}

} // namespace

TEST(SkinnedMRMShape, CompatibleBuilds)
{
	struct CCase
	{
		const char* What;
		std::function<void(CMesh::CMeshBuild&)> Change;
		bool Compatible;
	};
	// The vertex limit is tried on both sides: 4999 is still accepted and 5000 is not.
	const CCase cases[] = {
	    {"as is", [](CMesh::CMeshBuild&) {}, true},
	    {"4999 vertices", [](CMesh::CMeshBuild& m) { m.Vertices.resize(4999); }, true},
	    {"5000 vertices", [](CMesh::CMeshBuild& m) { m.Vertices.resize(5000); }, false},
	    {"colours", [](CMesh::CMeshBuild& m) { m.VertexFlags |= CVertexBuffer::PrimaryColorFlag; }, false},
	    {"second uv set", [](CMesh::CMeshBuild& m) { m.VertexFlags |= CVertexBuffer::TexCoord1Flag; }, false},
	    {"3-component uv", [](CMesh::CMeshBuild& m) { m.NumCoords[0] = 3; }, false},
	    {"no bones", [](CMesh::CMeshBuild& m) { m.VertexFlags &= ~uint32(CVertexBuffer::PaletteSkinFlag); }, false},
	    {"blend shape", [](CMesh::CMeshBuild& m) { m.BlendShapes.resize(1); }, false},
	};
	for (const CCase& c : cases)
	{
		CMesh::CMeshBuild m = compatibleBuild(10);
		c.Change(m);
		EXPECT_EQ(CMeshMRMSkinned::isCompatible(m), c.Compatible) << c.What;
	}
}

using SkinnedMRMShapeTest = VXTEST::MeshRenderTest;

TEST_F(SkinnedMRMShapeTest, FileRoundTripInstanceAndRender)
{
	CSmartPtr<CMeshMRMSkinned> shape = makeSkinnedShape(2);
	CSkeletonModel skeleton;
	VXTEST::skeletonWith(skeleton, {"bone3", "bone5"}, [](uint32) { return CMatrix(); });
	// Bound before it is written, to show that the file does not depend on a skeleton: the shape
	// read back is unbound, and writing it again gives the same bytes.
	shape->computeBonesId(&skeleton);
	ASSERT_TRUE(shape->getMeshGeom().isBoneIdComputed());

	const std::vector<uint8> bytes = VXTEST::shapeFileBytes(shape);
	CSmartPtr<IShape> read = VXTEST::readShapeFile(bytes);
	auto* skinned = dynamic_cast<CMeshMRMSkinned*>(static_cast<IShape*>(read));
	ASSERT_NE(skinned, nullptr);
	EXPECT_EQ(skinned->getClassName(), "CMeshMRMSkinned");
	EXPECT_EQ(skinned->getNbMaterial(), 2u);
	EXPECT_EQ(skinned->getMeshGeom().getNbLod(), 3u);
	EXPECT_FALSE(skinned->getMeshGeom().isBoneIdComputed());
	EXPECT_FALSE(skinned->getMeshGeom().isBoneIdExtComputed());
	EXPECT_EQ(VXTEST::shapeFileBytes(skinned), bytes);
	// Cut to nothing, to half and by a single byte; each of these has to be refused.
	VXTEST::expectCutShapeFilesRefused(bytes, {size_t(0), bytes.size() / 2, bytes.size() - 1});
	// Damaged: a pass names a material the mesh lacks.
	CSmartPtr<CMeshMRMSkinned> bad = makeSkinnedShape(2, 2);
	// Two materials with a pass on material 2, while only 0 and 1 exist. Writing does not object,
	// so the reader has to compare the passes with the material count.
	CVectorStream badOut;
	bad->serial(badOut);
	CVectorStream badIn(true, badOut.Bytes);
	CSmartPtr<CMeshMRMSkinned> refused(new CMeshMRMSkinned);
	EXPECT_THROW(refused->serial(badIn), EInvalidDataStream);

	CTransformShape* model = skinned->createInstance(Scene);
	auto* mi = dynamic_cast<CMeshMRMSkinnedInstance*>(model);
	ASSERT_NE(mi, nullptr);
	EXPECT_EQ(model->getRenderFilterType(), 16u);
	EXPECT_TRUE(mi->isSkinnable());
	EXPECT_TRUE(mi->supportSkinGrouping());
	// The fixture sets no shadow mesh, and without shadow vertices there is nothing to group.
	EXPECT_FALSE(mi->supportShadowSkinGrouping());
	float polygonCount = 3.f;
	EXPECT_EQ(skinned->supportMeshBlockRendering(model, polygonCount), nullptr);
	CAABBox box;
	skinned->getAABBox(box);
	EXPECT_EQ(box.getCenter(), skinned->getMeshGeom().getBoundingBox().getCenter());
	// The opaque pass draws the opaque material's pass, the other one the blending material's.
	model->LoadBalancedFaceCount = 1000.f;
	// The budget of 1000 faces is far above the four triangles of the finest LOD, so both passes
	// draw from that one: three opaque and one blending.
	for (bool opaque : {true, false})
	{
		Drv.clearLogs();
		skinned->render(&Drv, model, opaque);
		ASSERT_EQ(Drv.getDraws().size(), 1u) << opaque;
		EXPECT_EQ(Drv.getDraws()[0].Count, opaque ? 3u : 1u);
	}
	Scene.deleteModel(model);
}

TEST_F(SkinnedMRMShapeTest, MaterialUsageAndBuildFromMesh)
{
	// Passes use materials 0 and 2 of three: 1 goes, 2 becomes 1.
	CSmartPtr<CMeshMRMSkinned> three = makeSkinnedShape(3, 2);
	std::vector<sint32> remap;
	three->optimizeMaterialUsage(remap);
	// Indexed by the old material id: 0 stays, 1 is dropped and marked -1, and 2 moves to 1.
	EXPECT_EQ(remap, (std::vector<sint32>{0, -1, 1}));
	EXPECT_EQ(three->getNbMaterial(), 2u);
	// The blending material was the last of three. Finding it at 1 shows that the materials moved
	// together with the ids.
	EXPECT_TRUE(three->getMaterial(1).getBlend());
	// The passes of every LOD have to be renumbered, not just those of the finest. A leftover 2
	// would point past the two remaining materials.
	for (uint32 lod = 0; lod < three->getMeshGeom().getNbLod(); ++lod)
		for (uint32 p = 0; p < three->getMeshGeom().getNbRdrPass(lod); ++p)
			EXPECT_LE(three->getMeshGeom().getRdrPassMaterial(lod, p), 1u);
	EXPECT_EQ(three->getMeshGeom().getRdrPassMaterial(2, 1), 1u);
}

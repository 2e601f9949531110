// The render-time mesh tools: the morpher, global alpha and the shadow skin.
#include <deque>
#include <gtest/gtest.h>

#include <cfloat>

#include "../../misc/text_log_capture.h"
#include "driver_null.h"
#include "vyx/3d/animated_material.h"
#include "vyx/3d/global_alpha_setup.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/mesh_morpher.h"
#include "vyx/3d/shadow_skin.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/vertex_buffer.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Factors in percent, one per shape.
struct CFactors
{
	// Each morph is built with a pointer to this one base, so it is declared before Morphs and
	// outlives them.
	CMeshBase::CMorphBase Base;
	std::vector<CAnimatedMorph> Morphs;
	explicit CFactors(std::initializer_list<float> values)
	{
		for (float v : values)
		{
			Morphs.emplace_back(&Base);
			set(Morphs.size() - 1, v);
		}
	}
	// Writes the percentage straight into the animated value: 50 applies half of a shape's deltas,
	// 0 switches the shape off. The cast relies on the factor being a blendable float.
	void set(size_t i, float v)
	{
		static_cast<CAnimatedValueBlendable<float>*>(Morphs[i].getValue(CAnimatedMorph::FactorValue))->Value = v;
	}
};

// Puts vertex i at (i, 0, 0) with its normal along z, so an expected position can be read from the
// index alone. Calling it again with another count rebuilds the buffer, which
// RebuiltBufferIsCopiedAfresh relies on.
void fillVB(CVertexBuffer& vb, uint32 n, uint32 format)
{
	vb.setVertexFormat(format);
	vb.setNumVertices(n);
	CVertexBufferReadWrite vba;
	vb.lock(vba);
	for (uint32 i = 0; i < n; ++i)
	{
		vba.setVertexCoord(i, CVector(float(i), 0, 0));
		if (format & CVertexBuffer::NormalFlag)
			vba.setNormalCoord(i, CVector(0, 0, 1));
		if (format & CVertexBuffer::TexCoord0Flag)
			vba.setTexCoord(i, 0, 0.f, 0.f);
		// Red starts only 5 below the top of its byte, so that a modest colour delta runs past
		// 255.
		if (format & CVertexBuffer::PrimaryColorFlag)
			vba.setColor(i, CRGBA(250, 0, 0, 255));
	}
}

// Returns a copy, because the pointer is only read while the local accessor holds its lock.
CVector posOf(const CVertexBuffer& vb, uint32 i)
{
	CVertexBufferRead vba;
	vb.lock(vba);
	return *static_cast<const CVector*>(vba.getVertexCoordPointer(i));
}

// The two lists run in parallel: pos[k] is the delta of vertex refs[k]. The other delta lists stay
// empty, so such a shape moves positions only.
CBlendShape shape(std::vector<uint32> refs, std::vector<CVector> pos)
{
	CBlendShape bs;
	bs.VertexIds = std::move(refs);
	bs.PosDeltas = std::move(pos);
	return bs;
}

constexpr uint32 FullFormat = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag |
                              CVertexBuffer::PrimaryColorFlag;

} // namespace

TEST(MeshMorpher, FactorsScaleAndAddThenRestore)
{
	CVertexBuffer ori, dst;
	fillVB(dst, 4, FullFormat);
	CMeshMorpher m;
	m.BlendShapes.push_back(shape({1, 2}, {CVector(0, 2, 0), CVector(0, 4, 0)}));
	m.BlendShapes.push_back(shape({2}, {CVector(0, 0, 10)}));
	// ori is still empty here. The first update fills it from dst, and later updates start again
	// from that unmorphed copy.
	m.setBuffers(&ori, &dst, false);

	// Vertex 1 gets 0.5 * 2 = 1 in y. Vertex 2 is in both shapes, so it gets 0.5 * 4 = 2 in y and
	// the full 10 in z.
	CFactors f({50, 100});
	m.update(&f.Morphs);
	EXPECT_EQ(ori.getNumVertices(), 4u);
	EXPECT_EQ(posOf(dst, 1), CVector(1, 1, 0));
	EXPECT_EQ(posOf(dst, 2), CVector(2, 2, 10));
	EXPECT_EQ(posOf(dst, 0), CVector(0, 0, 0));

	// A factor of 0 skips the shape and brings its vertices back.
	f.set(0, 0);
	f.set(1, 0);
	m.update(&f.Morphs);
	EXPECT_EQ(posOf(dst, 1), CVector(1, 0, 0));
	EXPECT_EQ(posOf(dst, 2), CVector(2, 0, 0));
}

TEST(MeshMorpher, ColourClampsAndNormalOnlyShape)
{
	CVertexBuffer ori, dst;
	fillVB(dst, 2, FullFormat);
	CMeshMorpher m;
	CBlendShape col;
	col.VertexIds = {0};
	// Half of the colour range added to a red of 250 passes 255, so the result has to stop there
	// instead of wrapping round to a dark value.
	col.ColorDeltas = {CRGBAF(0.5f, 0, 0, 0)};
	CBlendShape nrm;
	nrm.VertexIds = {1};
	nrm.NormalDeltas = {CVector(1, 0, 0)};
	m.BlendShapes = {col, nrm};
	m.setBuffers(&ori, &dst, false);
	CFactors f({100, 100});
	m.update(&f.Morphs);
	CVertexBufferRead vba;
	dst.lock(vba);
	EXPECT_EQ(static_cast<const CRGBA*>(vba.getColorPointer(0))->R, 255);
	// The delta is simply added to (0, 0, 1) and the sum is not renormalised. The shape has no
	// position deltas, so the vertex itself must stay where it was.
	EXPECT_EQ(*static_cast<const CVector*>(vba.getNormalCoordPointer(1)), CVector(1, 0, 1));
	EXPECT_EQ(*static_cast<const CVector*>(vba.getVertexCoordPointer(1)), CVector(1, 0, 0));
}

TEST(MeshMorpher, RebuiltBufferIsCopiedAfresh)
{
	CVertexBuffer ori, dst;
	fillVB(dst, 3, FullFormat);
	CMeshMorpher m;
	m.BlendShapes.push_back(shape({0}, {CVector(0, 1, 0)}));
	m.setBuffers(&ori, &dst, false);
	CFactors f({100});
	m.update(&f.Morphs);
	// The copy in ori now holds 3 vertices while dst has 5, so the next update has to take a new
	// copy before it restores anything.
	fillVB(dst, 5, FullFormat);
	{
		// The inner scope ends the accessor before update needs the buffer. The odd position
		// differs from the (4, 0, 0) of fillVB, so finding it later shows that the copy was taken
		// from the present contents.
		CVertexBufferReadWrite vba;
		dst.lock(vba);
		vba.setVertexCoord(4, CVector(7, 7, 7));
	}
	f.set(0, 0);
	m.update(&f.Morphs);
	EXPECT_EQ(ori.getNumVertices(), 5u);
	EXPECT_EQ(posOf(dst, 4), CVector(7, 7, 7));
	EXPECT_EQ(posOf(dst, 0), CVector(0, 0, 0));
}

TEST(MeshMorpher, BadReferencesAndMissingFactorsAreSkipped)
{
	CVertexBuffer ori, dst;
	fillVB(dst, 2, FullFormat);
	CMeshMorpher m;
	// Vertex 99 does not exist in a buffer of 2: that reference is dropped while vertex 1 of the
	// same shape still moves. The second shape has no factor in the list below and is left out
	// whole.
	m.BlendShapes.push_back(shape({1, 99}, {CVector(0, 1, 0), CVector(0, 1, 0)}));
	m.BlendShapes.push_back(shape({0}, {CVector(0, 1, 0)}));
	m.setBuffers(&ori, &dst, false);
	CFactors f({100});
	m.update(&f.Morphs);
	EXPECT_EQ(posOf(dst, 1), CVector(1, 1, 0));
	EXPECT_EQ(posOf(dst, 0), CVector(0, 0, 0));
	// Without a factor list no shape applies, but the restore still happens: vertex 1 loses the y
	// of 1 it had.
	m.update(nullptr);
	EXPECT_EQ(posOf(dst, 1), CVector(1, 0, 0));
}

TEST(MeshMorpher, SkinnedUpdateMovesSkinArrays)
{
	CVertexBuffer ori, dst;
	fillVB(dst, 2, FullFormat);
	std::vector<CVector> pos(2), nrm(2);
	CMeshMorpher m;
	CBlendShape bs = shape({1}, {CVector(0, 3, 0)});
	bs.UVDeltas = {CUV(0.5f, 0.25f)};
	m.BlendShapes.push_back(bs);
	// In skinned mode the morphed positions and normals go to these arrays, for the skinning to
	// read, while the texture coordinates go to dst. That is why vertex 1 ends at (1, 3, 0) in pos
	// but stays at (1, 0, 0) in dst.
	m.setSkinnedBuffers(&ori, &dst, false, &pos, &nrm, nullptr, true);
	EXPECT_TRUE(m.isSkinnedRender());
	CFactors f({100});
	m.updateSkinned(&f.Morphs);
	EXPECT_EQ(pos[0], CVector(0, 0, 0));
	EXPECT_EQ(pos[1], CVector(1, 3, 0));
	EXPECT_EQ(nrm[1], CVector(0, 0, 1));
	EXPECT_EQ(posOf(dst, 1), CVector(1, 0, 0));
	CVertexBufferRead vba;
	dst.lock(vba);
	const float* uv = static_cast<const float*>(vba.getTexCoordPointer(1, 0));
	EXPECT_EQ(uv[0], 0.5f);
	EXPECT_EQ(uv[1], 0.25f);
}

TEST(MeshMorpher, RawSkinRebuildsUsedBlocks)
{
	CVertexBuffer ori;
	fillVB(ori, 3, CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
	// A raw vertex is 8 floats: position at 0 to 2, normal at 3 to 5, texture coordinate at 6 and
	// 7. The buffer must have that same layout to be copied into the blocks.
	ASSERT_EQ(ori.getVertexSize(), VX3D_RAWSKIN_VERTEX_SIZE);
	float blocks[2][8] = {};
	// The table is indexed by vertex, and a null entry marks a vertex without a block. Vertex 1 is
	// therefore skipped although the shape moves it, and reference 7 lies beyond the table and is
	// ignored.
	std::vector<float*> table = {blocks[0], nullptr, blocks[1], nullptr};
	CMeshMorpher m;
	m.BlendShapes.push_back(
	    shape({0, 1, 2, 7}, {CVector(0, 1, 0), CVector(0, 1, 0), CVector(0, 2, 0), CVector(1, 1, 1)}));
	// At half strength vertex 0 rises by 0.5 and vertex 2 by 1.
	CFactors f({50});
	m.updateRawSkin(&ori, table, &f.Morphs);
	EXPECT_EQ(blocks[0][0], 0.f);
	EXPECT_EQ(blocks[0][1], 0.5f);
	EXPECT_EQ(blocks[0][5], 1.f);
	EXPECT_EQ(blocks[1][0], 2.f);
	EXPECT_EQ(blocks[1][1], 1.f);
	// Rebuilt from the unmorphed buffer at every call.
	f.set(0, 0);
	m.updateRawSkin(&ori, table, &f.Morphs);
	EXPECT_EQ(blocks[1][1], 0.f);
}

// Global alpha, with the constant blend colour and without.
class GlobalAlpha : public ::testing::TestWithParam<bool>
{
protected:
	CDriverNull drv;
	CMaterial mat;
	// The flag selects the way alpha is applied: through the driver's constant colour when it is
	// set, through the material's opacity when it is not.
	void SetUp() override { drv.Caps.ConstantBlendColor = GetParam(); }
};

TEST_P(GlobalAlpha, PrepareAndRestore)
{
	mat.setBlend(false);
	mat.setSrcBlend(CMaterial::BlendOne);
	mat.setDstBlend(CMaterial::BlendZero);
	mat.setOpacity(200);
	mat.setZWrite(true);
	mat.setAlphaTest(true);
	mat.setAlphaTestThreshold(0.5f);
	CGlobalAlphaSetup setup;
	// The alpha is given twice, as a fraction and as a byte: 0.4 * 255 = 102.
	setup.prepareMaterial(mat, &drv, 0.4f, 102, true);
	EXPECT_TRUE(mat.getBlend());
	EXPECT_FALSE(mat.getZWrite());
	if (GetParam())
	{
		EXPECT_EQ(mat.getSrcBlend(), CMaterial::BlendConstantAlpha);
		EXPECT_EQ(mat.getDstBlend(), CMaterial::BlendInvConstantAlpha);
		// The constant colour carries the alpha here, so the opacity is raised to full and the
		// alpha test threshold can stay as it was.
		EXPECT_EQ(mat.getOpacity(), 255);
		EXPECT_EQ(mat.getAlphaTestThreshold(), 0.5f);
		ASSERT_FALSE(drv.getCallLog().empty());
		EXPECT_EQ(drv.getCallLog().back(), "setConstantBlendColor 0 0 0 102");
	}
	else
	{
		EXPECT_EQ(mat.getSrcBlend(), CMaterial::BlendSrcAlpha);
		EXPECT_EQ(mat.getDstBlend(), CMaterial::BlendInvSrcAlpha);
		EXPECT_EQ(mat.getOpacity(), 102);
		// Lower opacity also lowers the alpha that the test compares, so the threshold is scaled
		// with it: 0.5 * 0.4 = 0.2. Left at 0.5, the test would reject pixels just for being
		// faded.
		EXPECT_FLOAT_EQ(mat.getAlphaTestThreshold(), 0.2f);
	}
	// The old values are held in setup, so the same object has to do the prepare and then the
	// restore.
	setup.restoreMaterial(mat, &drv, true);
	EXPECT_FALSE(mat.getBlend());
	EXPECT_TRUE(mat.getZWrite());
	EXPECT_EQ(mat.getSrcBlend(), CMaterial::BlendOne);
	EXPECT_EQ(mat.getDstBlend(), CMaterial::BlendZero);
	EXPECT_EQ(mat.getOpacity(), 200);
	EXPECT_EQ(mat.getAlphaTestThreshold(), 0.5f);
}

TEST_P(GlobalAlpha, AdditiveKeepsDestinationOne)
{
	mat.setBlend(true);
	mat.setBlendFunc(CMaterial::BlendSrcAlpha, CMaterial::BlendOne);
	CGlobalAlphaSetup setup;
	setup.prepareMaterial(mat, &drv, 0.5f, 127, false);
	// Additive blending adds to what is already drawn. An inverse alpha factor here would darken
	// the destination, so only the source side may carry the fade.
	EXPECT_EQ(mat.getDstBlend(), CMaterial::BlendOne);
	setup.restoreMaterial(mat, &drv, false);
	EXPECT_EQ(mat.getSrcBlend(), CMaterial::BlendSrcAlpha);
	EXPECT_TRUE(mat.getBlend());
}

TEST_P(GlobalAlpha, CoarseFloorsAndEndsBlendOff)
{
	mat.setBlend(true);
	mat.setZWrite(false);
	mat.setColor(CRGBA(1, 2, 3, 4));
	CGlobalAlphaSetup setup;
	// 0.999 * 255 is 254.7, which is cut to 254, not rounded to 255. The colour's own alpha of 40
	// is replaced: by 255 with the constant colour, by 254 without.
	setup.prepareCoarseMaterial(mat, &drv, CRGBA(10, 20, 30, 40), 0.999f, true);
	if (GetParam())
	{
		EXPECT_EQ(mat.getColor(), CRGBA(10, 20, 30, 255));
		EXPECT_EQ(drv.getCallLog().back(), "setConstantBlendColor 0 0 0 254");
		EXPECT_EQ(mat.getDstBlend(), CMaterial::BlendInvConstantAlpha);
	}
	else
	{
		EXPECT_EQ(mat.getColor(), CRGBA(10, 20, 30, 254));
		EXPECT_EQ(mat.getDstBlend(), CMaterial::BlendInvSrcAlpha);
		EXPECT_FLOAT_EQ(mat.getAlphaTestThreshold(), 0.4995f);
	}
	// Unlike restoreMaterial, the coarse restore brings back only the colour as it was. Blend ends
	// off and z write on, although the material came in with the opposite of both.
	setup.restoreCoarseMaterial(mat, &drv, true);
	EXPECT_EQ(mat.getColor(), CRGBA(1, 2, 3, 4));
	EXPECT_FALSE(mat.getBlend());
	EXPECT_TRUE(mat.getZWrite());
	if (!GetParam())
	{
		EXPECT_EQ(mat.getAlphaTestThreshold(), 0.5f);
	}
}

INSTANTIATE_TEST_SUITE_P(ConstantBlendColor, GlobalAlpha, ::testing::Bool());

namespace
{
// Bones only point to their descriptions: these outlive every skeleton of the tests.
void addBones(CSkeletonModel& skel, uint32 n)
{
	// A deque keeps its elements in place when it grows at the end. A vector would move them and
	// leave the bones of earlier skeletons with dangling pointers.
	static std::deque<CBoneBase> descs;
	for (uint32 i = 0; i < n; ++i)
		skel.Bones.emplace_back(&descs.emplace_back());
}

CMatrix3x4 translation(float x, float y, float z)
{
	CMatrix m;
	m.identity();
	m.setPos(CVector(x, y, z));
	CMatrix3x4 r;
	r.set(m);
	return r;
}
} // namespace

TEST(ShadowSkin, SkinsInBlocksByBone)
{
	CShadowSkin skin;
	// The bone changes at vertex 256, which leaves 44 vertices on bone 1. The checks at 255 and
	// 256 catch a block that runs on with the wrong matrix.
	for (uint32 i = 0; i < 300; ++i)
		skin.Vertices.push_back({CVector(float(i), 0, 0), i < 256 ? 0u : 1u});
	std::vector<CMatrix3x4> bones = {translation(0, 1, 0), translation(0, 0, 2)};
	std::vector<CVector> out(300);
	skin.applySkin(out.data(), bones);
	EXPECT_EQ(out[0], CVector(0, 1, 0));
	EXPECT_EQ(out[255], CVector(255, 1, 0));
	EXPECT_EQ(out[256], CVector(256, 0, 2));
	EXPECT_EQ(out[299], CVector(299, 0, 2));
}

TEST(ShadowSkin, RayQuery)
{
	CSkeletonModel skel;
	addBones(skel, 1);
	CMatrix lift;
	lift.identity();
	lift.setPos(CVector(0, 0, 5));
	skel.Bones[0].setBoneSkinMatrix(lift);
	CMatrix toRay;
	toRay.identity();

	CShadowSkin skin;
	// Negative values cannot come from a hit, so they show that the query on an empty skin left
	// its outputs alone.
	float dist2D = -1, distZ = -1;
	EXPECT_FALSE(skin.getRayIntersection(toRay, skel, {0}, dist2D, distZ, true));
	EXPECT_EQ(dist2D, -1.f);

	// A triangle whose edge runs through the axis.
	skin.Vertices = {{CVector(0, -1, 0), 0}, {CVector(0, 1, 0), 0}, {CVector(2, 0, 0), 0}};
	skin.Triangles = {0, 1, 2};
	EXPECT_TRUE(skin.getRayIntersection(toRay, skel, {0}, dist2D, distZ, true));
	// The edge from (0, -1) to (0, 1) crosses the axis exactly, and a point on the edge counts as
	// inside. The depth of 5 comes from the bone's lift.
	EXPECT_EQ(dist2D, 0.f);
	EXPECT_EQ(distZ, 5.f);

	// Moved off the axis: a miss.
	toRay.setPos(CVector(10, 0, 0));
	// The triangle now spans x from 10 to 12. The return value is still true, so a caller must
	// tell a miss by dist2D, which is FLT_MAX here and was 0 for the hit.
	EXPECT_TRUE(skin.getRayIntersection(toRay, skel, {0}, dist2D, distZ, false));
	EXPECT_EQ(distZ, 0.f);
	EXPECT_EQ(dist2D, FLT_MAX);
}

TEST(ShadowSkin, FillGrowsBoneTable)
{
	CSkeletonModel skel;
	addBones(skel, 4);
	CMatrix m;
	m.identity();
	m.setPos(CVector(1, 2, 3));
	skel.Bones[3].setBoneSkinMatrix(m);
	std::vector<CMatrix3x4> bones;
	// Only bone 3 is asked for, yet the table grows to 4 entries so that it can be indexed by bone
	// number. Entries that were not listed are not filled: bone 0 keeps zeros, not an identity.
	fillBoneMatrices3x4(bones, {3}, skel);
	ASSERT_EQ(bones.size(), 4u);
	EXPECT_EQ(bones[3].a24, 2.f);
	EXPECT_EQ(bones[0].a11, 0.f);
	// A later call with lower bone numbers must not shrink the table.
	fillBoneMatrices3x4(bones, {1}, skel);
	EXPECT_EQ(bones.size(), 4u);
}

#include "vyx/3d/mesh_mrm.h"

namespace
{
// Three vertices: one influence with weight 0.5, two half influences, one unused by the LOD.
struct CSkinnedMRM
{
	CMeshMRMGeom Geom;
	CSkeletonModel Skel;
	explicit CSkinnedMRM(uint32 format = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag)
	{
		CMesh::CMeshBuild m;
		// These are not the positions the tests see skinned: those come from the vertex buffer,
		// where fillVB puts vertex i at (i, 0, 0).
		m.Vertices = {CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1)};
		m.BonesNames = {"a", "b"};
		CMeshMRMGeomBuild rec;
		rec.Skinned = true;
		rec.DistanceFinest = 0;
		rec.DistanceMiddle = 1;
		rec.DistanceCoarsest = 2;
		fillVB(rec.VBuffer, 3, format);
		rec.SkinWeights.resize(3);
		rec.SkinWeights[0].MatrixId[0] = 0;
		// A lone influence with a weight of 0.5 shows whether the weight is applied: if it were,
		// the vertex would be lifted by 5 instead of 10.
		rec.SkinWeights[0].Weights[0] = 0.5f;
		rec.SkinWeights[1].MatrixId[0] = 0;
		rec.SkinWeights[1].MatrixId[1] = 1;
		rec.SkinWeights[1].Weights[0] = 0.5f;
		rec.SkinWeights[1].Weights[1] = 0.5f;
		rec.SkinWeights[2].MatrixId[0] = 1;
		rec.SkinWeights[2].Weights[0] = 1.f;
		rec.Lods.resize(1);
		rec.Lods[0].NumWedges = 3;
		// The lists are grouped by number of influences: index 0 for one bone, index 1 for two.
		// Vertex 2 has a weight but is in neither list, so the skinning passes it by.
		rec.Lods[0].InfluencedVertices[0] = {0};
		rec.Lods[0].InfluencedVertices[1] = {1};
		rec.Lods[0].MatrixInfluences = {0, 1};
		Geom.build(m, rec, 1);
		addBones(Skel, 2);
		CMatrix up;
		up.identity();
		up.setPos(CVector(0, 0, 10));
		Skel.Bones[0].setBoneSkinMatrix(up);
		CMatrix turn;
		turn.identity();
		// A quarter turn takes (1, 0, 0) to (0, 1, 0), up to float rounding, hence the near
		// comparisons wherever this bone takes part.
		turn.rotateZ(1.5707964f);
		Skel.Bones[1].setBoneSkinMatrix(turn);
	}
	CVector pos(uint32 i) const { return posOf(Geom.getVertexBuffer(), i); }
	CVector normal(uint32 i) const
	{
		CVertexBufferRead vba;
		Geom.getVertexBuffer().lock(vba);
		return *static_cast<const CVector*>(vba.getNormalCoordPointer(i));
	}
};
} // namespace

TEST(MRMSkinning, InfluencesAndUnlistedVertices)
{
	CSkinnedMRM s;
	CMeshMRMGeom::CLod lod = s.Geom.getLod(0);
	s.Geom.applySkinWithNormal(lod, &s.Skel);
	// One influence: the full transform, whatever the weight.
	EXPECT_EQ(s.pos(0), CVector(0, 0, 10));
	// Two halves: the mean of both; the normal is not renormalised.
	EXPECT_NEAR(s.pos(1).x, 0.5f, 1e-6f);
	// Vertex 1 starts at (1, 0, 0). Bone 0 gives (1, 0, 10) and bone 1 gives (0, 1, 0), so the
	// halves add up to (0.5, 0.5, 5).
	EXPECT_NEAR(s.pos(1).y, 0.5f, 1e-6f);
	EXPECT_NEAR(s.pos(1).z, 5.f, 1e-6f);
	EXPECT_NEAR(s.normal(1).z, 1.f, 1e-6f);
	// Not listed by the LOD: untouched.
	EXPECT_EQ(s.pos(2), CVector(2, 0, 0));

	// Skinning writes into the geometry's own vertex buffer, so the variant without normals gets a
	// fresh fixture.
	CSkinnedMRM p;
	CMeshMRMGeom::CLod lod2 = p.Geom.getLod(0);
	p.Geom.applySkin(lod2, &p.Skel);
	EXPECT_EQ(p.pos(0), CVector(0, 0, 10));
	EXPECT_EQ(p.normal(0), CVector(0, 0, 1));
}

namespace
{
constexpr uint32 RawFormat = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;

// 32-byte raw output vertices, filled with a marker so that unwritten ones show.
struct CRawOut
{
	std::vector<float> F;
	explicit CRawOut(uint32 n) : F(size_t(n) * 8, -7.f) {}
	uint8* data() { return reinterpret_cast<uint8*>(F.data()); }
	CVector pos(uint32 i) const { return CVector(F[i * 8], F[i * 8 + 1], F[i * 8 + 2]); }
	CVector normal(uint32 i) const { return CVector(F[i * 8 + 3], F[i * 8 + 4], F[i * 8 + 5]); }
	CUV uv(uint32 i) const { return CUV(F[i * 8 + 6], F[i * 8 + 7]); }
	// One changed float is enough to count as written, so a partly written vertex is caught as
	// well.
	bool untouched(uint32 i) const
	{
		for (uint32 k = 0; k < 8; ++k)
			if (F[i * 8 + k] != -7.f)
				return false;
		return true;
	}
};

// Bone 0 lifts by 10 in z, bone 1 turns a quarter about z (the skinned fixture's bones).
// One-influence records: a soft one on bone 0, a hard one on bone 1; a soft half-and-half one;
// one geomorph from the first soft vertex to the second.
CRawSkinCache rawCache()
{
	CRawSkinCache c;
	c.Vertices1.resize(2);
	c.Vertices1[0].MatrixId = 0;
	c.Vertices1[0].Vertex = CVector(1, 0, 0);
	c.Vertices1[0].Normal = CVector(0, 0, 1);
	c.Vertices1[0].UV = CUV(0.25f, 0.5f);
	c.Vertices1[1].MatrixId = 1;
	c.Vertices1[1].Vertex = CVector(1, 0, 0);
	c.Vertices1[1].Normal = CVector(1, 0, 0);
	c.Vertices1[1].UV = CUV(1, 1);
	c.Vertices2.resize(1);
	c.Vertices2[0].MatrixId[0] = 0;
	c.Vertices2[0].MatrixId[1] = 1;
	c.Vertices2[0].Weights[0] = 0.5f;
	c.Vertices2[0].Weights[1] = 0.5f;
	c.Vertices2[0].Vertex = CVector(1, 0, 0);
	c.Vertices2[0].Normal = CVector(1, 0, 0);
	c.Vertices2[0].UV = CUV(0.75f, 0.f);
	// Soft and hard counts are kept per influence group, and within a group the soft records come
	// first. Vertices1 thus holds one soft then one hard record, and the totals below must be the
	// sums over the groups.
	c.SoftVertices[0] = 1;
	c.HardVertices[0] = 1;
	c.SoftVertices[1] = 1;
	c.TotalSoftVertices = 2;
	c.TotalHardVertices = 1;
	c.Geomorphs.resize(1);
	// Start and End index the soft vertices across all groups: 0 is the soft record of Vertices1,
	// 1 is the one of Vertices2.
	c.Geomorphs[0].Start = 0;
	c.Geomorphs[0].End = 1;
	return c;
}

void expectNear(const CVector& a, const CVector& b)
{
	EXPECT_NEAR(a.x, b.x, 1e-5f);
	EXPECT_NEAR(a.y, b.y, 1e-5f);
	EXPECT_NEAR(a.z, b.z, 1e-5f);
}
} // namespace

TEST(MRMRawSkinning, GeomorphsThenSoftThenHardWithClampedAlpha)
{
	CSkinnedMRM s(RawFormat);
	CMeshMRMGeom::CLod lod = s.Geom.getLod(0);
	const CVector soft0(1, 0, 10), soft1(0.5f, 0.5f, 5);
	const struct
	{
		// The geomorph is Start * alpha + End * (1 - alpha), with alpha clamped to 0..1. So -0.2
		// gives the end vertex, 1.7 the start vertex, and 0.5 the middle, (0.75, 0.25, 7.5).
		float AlphaLod;
		CVector Geomorph;
	} cases[] = {{-0.2f, soft1}, {1.7f, soft0}, {0.5f, (soft0 + soft1) * 0.5f}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.AlphaLod);
		CRawSkinCache raw = rawCache();
		// One geomorph, two soft and one hard vertex fill slots 0 to 3. The fifth slot is there to
		// show a write past the end.
		CRawOut out(5);
		s.Geom.applyRawSkinWithNormal(lod, raw, &s.Skel, out.data(), c.AlphaLod);
		expectNear(out.pos(0), c.Geomorph);
		// Soft: group 1 then group 2, after the one geomorph.
		expectNear(out.pos(1), soft0);
		expectNear(out.normal(1), CVector(0, 0, 1));
		EXPECT_EQ(out.uv(1).u, 0.25f);
		EXPECT_EQ(out.uv(1).v, 0.5f);
		expectNear(out.pos(2), soft1);
		expectNear(out.normal(2), CVector(0.5f, 0.5f, 0)); // not renormalised
		EXPECT_EQ(out.uv(2).u, 0.75f);
		// Hard, after the soft ones; one influence ignores the weight.
		expectNear(out.pos(3), CVector(0, 1, 0));
		expectNear(out.normal(3), CVector(0, 1, 0));
		EXPECT_TRUE(out.untouched(4));
	}
}

TEST(MRMRawSkinning, HardOnlyCacheStartsAtVertexZero)
{
	CSkinnedMRM s(RawFormat);
	CMeshMRMGeom::CLod lod = s.Geom.getLod(0);
	CRawSkinCache raw = rawCache();
	raw.SoftVertices[0] = 0;
	raw.HardVertices[0] = 2;
	raw.SoftVertices[1] = 0;
	raw.HardVertices[1] = 1;
	raw.TotalSoftVertices = 0;
	raw.TotalHardVertices = 3;
	// Geomorphs refer to soft vertices, and there are none left. With neither in front, the hard
	// vertices start at slot 0, group 1 before group 2.
	raw.Geomorphs.clear();
	CRawOut out(4);
	s.Geom.applyRawSkinWithNormal(lod, raw, &s.Skel, out.data(), 0.5f);
	expectNear(out.pos(0), CVector(1, 0, 10));
	expectNear(out.pos(1), CVector(0, 1, 0));
	expectNear(out.pos(2), CVector(0.5f, 0.5f, 5));
	EXPECT_TRUE(out.untouched(3));
}

TEST(MRMRawSkinning, DamagedCacheIsRefusedWithoutWritingOutside)
{
	VXTEST::CTextLogCapture capture;
	CSkinnedMRM s(RawFormat);
	CMeshMRMGeom::CLod lod = s.Geom.getLod(0);

	// Counts beyond the records: nothing written.
	CRawSkinCache tooMany = rawCache();
	// Vertices2 holds a single record. The total of 6 agrees with the counts 1 + 5, so the refusal
	// has to come from comparing the counts with the records themselves.
	tooMany.HardVertices[1] = 5;
	tooMany.TotalHardVertices = 6;
	CRawOut out(4);
	s.Geom.applyRawSkinWithNormal(lod, tooMany, &s.Skel, out.data(), 0.5f);
	for (uint32 i = 0; i < 4; ++i)
		EXPECT_TRUE(out.untouched(i));
	EXPECT_TRUE(capture.contains("raw skin counts do not match"));

	// A geomorph reading past the soft vertices: the geomorph slot is left, the rest skinned.
	CRawSkinCache badGeomorph = rawCache();
	// With two soft vertices the valid indices are 0 and 1, so 2 is the first one out of range.
	// The slot keeps its marker from the refused call above, and the vertices after it do not move
	// up.
	badGeomorph.Geomorphs[0].End = 2;
	s.Geom.applyRawSkinWithNormal(lod, badGeomorph, &s.Skel, out.data(), 0.5f);
	EXPECT_TRUE(out.untouched(0));
	expectNear(out.pos(1), CVector(1, 0, 10));
	expectNear(out.pos(3), CVector(0, 1, 0));
	EXPECT_TRUE(capture.contains("geomorph reads beyond the soft vertices"));

	// No destination.
	s.Geom.applyRawSkinWithNormal(lod, badGeomorph, &s.Skel, nullptr, 0.5f);
	EXPECT_TRUE(capture.contains("no destination vertices"));
}

TEST(MRMRawSkinning, ClearArraysFreesRecordsAndEmptiesLists)
{
	CRawSkinCache raw = rawCache();
	raw.Vertices3.resize(2);
	raw.Vertices4.resize(2);
	float block[8] = {};
	// The remap entries point into a local array, so clearArrays may drop the pointers but must
	// not free what they point to.
	raw.VertexRemap = {block, nullptr};
	raw.RdrPasses.resize(2);
	raw.clearArrays();
	// Capacity is checked, not size, because a plain clear would empty these vectors and still
	// hold their memory.
	EXPECT_EQ(raw.Vertices1.capacity() + raw.Vertices2.capacity() + raw.Vertices3.capacity() +
	              raw.Vertices4.capacity() + raw.VertexRemap.capacity(),
	          0u);
	EXPECT_TRUE(raw.Geomorphs.empty());
	EXPECT_TRUE(raw.RdrPasses.empty());
}

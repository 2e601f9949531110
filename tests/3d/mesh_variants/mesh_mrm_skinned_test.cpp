/*
 * Checks a skinned multi-resolution mesh geometry from build, through its file form, to LOD
 * choice, vertex blending, clipping and drawing. Most tests build a small shared fixture, read its
 * packed vertices and LODs back through the public getters, and compare them with values worked
 * out by hand. For the file tests, the geometry is copied into a plain record, changed there,
 * written out as bytes and read into a geometry again, so a single field can be made wrong while
 * the rest stays valid. The draw tests run the geometry against a logging driver and compare the
 * recorded calls and buffers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "mesh_mrm_skinned_fixture.h"
#include "mesh_render_fixture.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/register_3d.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;
using namespace VX3D;
using VXTEST::CSkinnedMRMFixture;

namespace
{

using CPackedVertex = CMeshMRMSkinnedGeom::CPackedVertex;
using CLod = CMeshMRMSkinnedGeom::CLod;

// Returns a copy, so vertices taken before a blend or a re-read can still be compared afterwards.
// An empty buffer hands out a null pointer, which becomes an empty vector here.
std::vector<CPackedVertex> packedVertices(const CMeshMRMSkinnedGeom& g)
{
	const CMeshMRMSkinnedGeom::CPackedVertexBuffer& vb = g.getPackedVertexBuffer();
	const CPackedVertex* first = vb.getPackedVertices();
	return first ? std::vector<CPackedVertex>(first, first + vb.getNumVertices()) : std::vector<CPackedVertex>();
}

bool sameVertex(const CPackedVertex& a, const CPackedVertex& b)
{
	// A byte compare is valid because the struct has no padding: eight 16-bit values for position,
	// normal and uv plus eight single bytes for bone ids and weights fill the 24 bytes asserted
	// below.
	return std::memcmp(&a, &b, sizeof(CPackedVertex)) == 0;
}

bool sameLod(const CLod& a, const CLod& b)
{
	// Sizes are compared first because the loops below index both sides by the length of the
	// first.
	if (a.NumWedges != b.NumWedges || a.MatrixInfluences != b.MatrixInfluences ||
	    a.RdrPass.size() != b.RdrPass.size() || a.Geomorphs.size() != b.Geomorphs.size())
		return false;
	for (size_t i = 0; i < a.RdrPass.size(); ++i)
		if (a.RdrPass[i].MaterialId != b.RdrPass[i].MaterialId || a.RdrPass[i].PBlock != b.RdrPass[i].PBlock)
			return false;
	for (size_t i = 0; i < a.Geomorphs.size(); ++i)
		if (a.Geomorphs[i].Start != b.Geomorphs[i].Start || a.Geomorphs[i].End != b.Geomorphs[i].End)
			return false;
	// One vertex list per influence count, in a fixed array, so there is no size to compare
	// beforehand.
	for (uint i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
		if (a.SkinnedVertices[i] != b.SkinnedVertices[i])
			return false;
	return true;
}

// The file form written field by field, from plain records, so that a test can damage any field.
struct CRawGeom
{
	// The order of the members is not the file order; bytes() alone decides that.
	std::vector<std::string> BoneNames;
	CAABBoxExt Box;
	CMRMLevelDetail LevelDetail;
	float PositionScale = 0.f;
	std::vector<CPackedVertex> Vertices;
	std::vector<CShadowVertex> ShadowVertices;
	// Flat list of indices into ShadowVertices, three to a triangle.
	std::vector<uint32> ShadowTriangles;
	std::vector<CLod> Lods;

	// Copies everything out of the geometry, so damage done to the record never reaches the source
	// and each case can start from a fresh copy.
	explicit CRawGeom(const CMeshMRMSkinnedGeom& g)
	    : BoneNames(g.getBoneNames()), Box(g.getBoundingBox()), LevelDetail(g.getLevelDetail()),
	      PositionScale(g.getPackedVertexBuffer().getPositionScale()), Vertices(packedVertices(g)),
	      ShadowVertices(g.getShadowSkin().Vertices), ShadowTriangles(g.getShadowSkin().Triangles)
	{
		for (uint32 i = 0; i < g.getNbLod(); ++i)
			Lods.push_back(g.getLod(i));
	}

	// Must follow the geometry's own serial step by step; RoundTripKeepsEveryField compares the
	// two outputs byte for byte, so a change of the file layout has to be made here as well. No
	// check is made on the values, which is what lets a damaged record be written. It is not const
	// because serial takes references that it would fill when reading.
	std::vector<uint8> bytes()
	{
		CMemStream s;
		s.serialVersion(0);
		s.serialCont(BoneNames);
		s.serial(Box);
		s.serial(LevelDetail.MaxFaceCount, LevelDetail.MinFaceCount);
		s.serial(LevelDetail.DistanceFinest, LevelDetail.DistanceMiddle, LevelDetail.DistanceCoarsest);
		s.serial(LevelDetail.InvDistanceRange, LevelDetail.DistanceExponent);
		// Second version mark: the packed vertices and their scale form a nested record with its
		// own version.
		s.serialVersion(0);
		s.serialCont(Vertices);
		s.serial(PositionScale);
		// The shadow vertices are written by hand as a signed count, then a version and two fields
		// for each one.
		sint32 n = sint32(ShadowVertices.size());
		s.serial(n);
		for (CShadowVertex& v : ShadowVertices)
		{
			s.serialVersion(0);
			s.serial(v.Vertex, v.MatrixId);
		}
		s.serialCont(ShadowTriangles);
		s.serialCont(Lods);
		return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
	}
};

std::vector<uint8> write(CMeshMRMSkinnedGeom& g)
{
	CMemStream s;
	g.serial(s);
	return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
}

// Reads into an existing geometry, replacing what it held. For empty input the fill is skipped, as
// data() may then be null, and the stream simply has nothing to give, so the first read fails.
void read(CMeshMRMSkinnedGeom& g, const std::vector<uint8>& bytes)
{
	CMemStream s(true);
	if (!bytes.empty())
		s.fillFrom(bytes.data(), uint32(bytes.size()));
	g.serial(s);
}

// A built fixture with a shadow mesh.
void buildFixture(CMeshMRMSkinnedGeom& g)
{
	CSkinnedMRMFixture fx;
	fx.build(g);
	// Bone ids 0 and 1 fit the two bones the fixture keeps, and indices 0 to 2 fit the three
	// shadow vertices. The damage cases use 2 and 3, the first values out of range.
	g.setShadowMesh({{CVector(0, 1, 2), 1}, {CVector(1, 1, 2), 0}, {CVector(0, 2, 2), 1}}, {0, 1, 2});
}

// A one-vertex-per-case build: one triangle over vertices 0, 1, 2 with the given positions,
// normals, uvs and weights.
struct CQuantCase
{
	CVector Position;
	CVector Normal;
	float U, V;
	float Weights[4];
};

// Slot 0 holds the case and slot 1 holds `other`, which takes part in the choice of the position
// scale. Its default of (1, 1, 1) is too small to affect that scale.
CMeshMRMSkinnedGeom::CPackedVertexBuffer packOne(const CQuantCase& c, CVector other = CVector(1, 1, 1))
{
	CVertexBuffer vb;
	vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
	vb.setNumVertices(2);
	{
		// The accessor lives only in this block, so it is gone before build reads the buffer.
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		vba.setVertexCoord(0, c.Position);
		vba.setNormalCoord(0, c.Normal);
		vba.setTexCoord(0, 0, c.U, c.V);
		vba.setVertexCoord(1, other);
		vba.setNormalCoord(1, CVector(0, 0, 1));
		vba.setTexCoord(1, 0, 0, 0);
	}
	std::vector<CMesh::CSkinWeight> w(2);
	for (uint j = 0; j < 4; ++j)
	{
		w[0].MatrixId[j] = j;
		w[0].Weights[j] = c.Weights[j];
	}
	// The second vertex needs a full weight of its own; its other slots keep their defaults.
	w[1].Weights[0] = 1.f;
	CMeshMRMSkinnedGeom::CPackedVertexBuffer packed;
	packed.build(vb, w);
	return packed;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Packed vertices and build

TEST(SkinnedMRMGeom, BuildPacksVerticesAndCompactsBones)
{
	CMeshMRMSkinnedGeom g;
	CSkinnedMRMFixture fx;
	fx.build(g);

	EXPECT_EQ(sizeof(CPackedVertex), 24u);
	CMemStream one;
	CPackedVertex v;
	v.serial(one);
	// The file form is one byte longer than the struct in memory, so a vertex cannot be written as
	// a raw copy of its 24 bytes.
	EXPECT_EQ(one.length(), 25u);

	const std::vector<CPackedVertex> vertices = packedVertices(g);
	ASSERT_EQ(vertices.size(), 6u);
	// 8 / 32767 is the smallest scale used: a mesh lying within 8 of the origin does not get a
	// finer one.
	EXPECT_EQ(g.getPackedVertexBuffer().getPositionScale(), float(8.0 / 32767.0));
	for (const CPackedVertex& p : vertices)
		EXPECT_EQ(p.Weights[0] + p.Weights[1] + p.Weights[2] + p.Weights[3], 255);
	// 0.5 and 0.5 give 128 and 128: the first takes the excess.
	EXPECT_EQ(vertices[0].Weights[0], 127);
	EXPECT_EQ(vertices[0].Weights[1], 128);
	// Bones in order of first use; a slot without weight keeps its id.
	EXPECT_EQ(g.getBoneNames(), (std::vector<std::string>{"bone5", "bone3"}));
	// Ids now index the compacted name list: bone5 becomes 0 and bone3 becomes 1, so vertex 1, led
	// by bone3, starts with 1. Slot 2 of that vertex has no weight and still holds 4, which is
	// past the end of the list, so an id may be used only after its weight is checked.
	EXPECT_EQ(vertices[0].Matrices[0], 0);
	EXPECT_EQ(vertices[0].Matrices[1], 1);
	EXPECT_EQ(vertices[1].Matrices[0], 1);
	EXPECT_EQ(vertices[1].Matrices[2], 4);
	// 1 / (8 / 32767) is 4095.875; adding 0.5 and flooring gives 4096.
	EXPECT_EQ(vertices[2].Position[0], sint16(std::floor(1.f / (8.f / 32767.f) + 0.5f)));
	EXPECT_EQ(vertices[2].Normal[2], 32767);
	// Texture coordinates use 8192 steps per unit, so 4096 stands for 0.5.
	EXPECT_EQ(vertices[2].UV[1], 4096);

	// The bone nobody uses leaves every LOD.
	ASSERT_EQ(g.getNbLod(), 3u);
	for (uint32 l = 0; l < 3; ++l)
		EXPECT_EQ(g.getLod(l).MatrixInfluences, (std::vector<uint32>{0, 1}));
	EXPECT_EQ(g.getLevelDetail().MinFaceCount, 1u);
	EXPECT_EQ(g.getLevelDetail().MaxFaceCount, 4u);
	EXPECT_EQ(g.getMeshDataVersion(), 1u);
	EXPECT_FALSE(g.isPreciseClipping());
	EXPECT_FALSE(g.isBoneIdComputed());

	// The decompressed weights.
	std::vector<CMesh::CSkinWeight> weights;
	g.getSkinWeights(weights);
	ASSERT_EQ(weights.size(), 6u);
	// Packing loses precision: 0.5 comes back as 127 / 255, about 0.498.
	EXPECT_FLOAT_EQ(weights[0].Weights[0], 127.f / 255.f);
	EXPECT_EQ(weights[0].MatrixId[1], 1u);
}

// Scale is the larger of 8 and the greatest absolute coordinate, divided by 32767. Normals are
// multiplied by 32767 and rounded, so 0.5 gives 16383.5 and then 16384. Texture coordinates are
// multiplied by 8192 and clamped to 16 bits: 4 would give 32768 and is held at 32767, while -4
// fits exactly as -32768.
TEST(SkinnedMRMGeom, QuantisationRoundsAndClamps)
{
	struct
	{
		CQuantCase In;
		CVector Other;
		float Scale;
		sint16 Position0, Normal0, U, V;
		uint8 Weights[4];
	} cases[] = {
	    // Within 8 of the origin the scale stays 8/32767.
	    {{CVector(1, 0, 0), CVector(-1, 0, 0), 4.f, -4.f, {1, 0, 0, 0}},
	     CVector(8, -8, 8),
	     float(8.0 / 32767.0),
	     4096,
	     -32767,
	     32767,
	     -32768,
	     {255, 0, 0, 0}},
	    // One vertex at x = 100 sets the scale and packs to the top.
	    {{CVector(100, 0, 0), CVector(0, 1, 0), 0.5f, 0.25f, {1.f / 3, 1.f / 3, 1.f / 3, 0}},
	     CVector(1, 1, 1),
	     float(100.0 / 32767.0),
	     32767,
	     0,
	     4096,
	     2048,
	     {85, 85, 85, 0}},
	    {{CVector(-50, 0, 0), CVector(0.5f, 0, 0), 0, 0, {0.5f, 0.5f, 0, 0}},
	     CVector(1, 1, 1),
	     float(50.0 / 32767.0),
	     -32767,
	     16384,
	     0,
	     0,
	     {127, 128, 0, 0}},
	};
	for (const auto& c : cases)
	{
		CMeshMRMSkinnedGeom::CPackedVertexBuffer packed = packOne(c.In, c.Other);
		// Exact float equality holds because the expected scale is also divided in double and then
		// narrowed to float.
		EXPECT_EQ(packed.getPositionScale(), c.Scale);
		const CPackedVertex& v = *packed.getPackedVertices();
		EXPECT_EQ(v.Position[0], c.Position0);
		EXPECT_EQ(v.Normal[0], c.Normal0);
		EXPECT_EQ(v.UV[0], c.U);
		EXPECT_EQ(v.UV[1], c.V);
		for (uint j = 0; j < 4; ++j)
			EXPECT_EQ(v.Weights[j], c.Weights[j]) << j;
	}

	// Decompression, at every stage.
	CQuantCase c{CVector(1, 2, -3), CVector(0, 0, -1), 0.25f, 1.5f, {1, 0, 0, 0}};
	CVertexBuffer out;
	packOne(c).fillVertexBuffer(out);
	ASSERT_EQ(out.getNumVertices(), 2u);
	EXPECT_EQ(out.getVertexFormat(),
	          CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
	CVertexBufferRead vba;
	out.lock(vba);
	CVector p, n;
	float uv[2];
	std::memcpy(&p, vba.getVertexCoordPointer(0), sizeof(p));
	std::memcpy(&n, vba.getNormalCoordPointer(0), sizeof(n));
	std::memcpy(uv, vba.getTexCoordPointer(0, 0), sizeof(uv));
	EXPECT_NEAR(p.y, 2.f, 1e-3f);
	EXPECT_NEAR(p.z, -3.f, 1e-3f);
	// These compare exactly: -32767 / 32767 is -1, and both texture coordinates are whole numbers
	// of 1/8192 steps (2048 and 12288).
	EXPECT_EQ(n.z, -1.f);
	EXPECT_EQ(uv[0], 0.25f);
	EXPECT_EQ(uv[1], 1.5f);
}

TEST(SkinnedMRMGeom, BuildWithoutFacesGivesAnEmptyGeometry)
{
	CMeshMRMSkinnedGeom g;
	CMesh::CMeshBuild m;
	// Vertices without faces count for nothing: the box stays at zero although the points lie
	// elsewhere, and the data version is not raised.
	m.Vertices = {CVector(1, 2, 3), CVector(4, 5, 6)};
	g.build(m, 1);
	EXPECT_EQ(g.getPackedVertexBuffer().getNumVertices(), 0u);
	EXPECT_EQ(g.getNbLod(), 0u);
	EXPECT_EQ(g.getBoundingBox().getCenter(), CVector::Zero);
	EXPECT_EQ(g.getBoundingBox().getHalfSize(), CVector::Zero);
	EXPECT_EQ(g.getMeshDataVersion(), 0u);
	EXPECT_EQ(g.getPackedVertexBuffer().getPackedVertices(), nullptr);
}

TEST(SkinnedMRMGeom, BuildsThroughTheMRMBuilder)
{
	// A skinned quad strip of four triangles over two bones.
	CMesh::CMeshBuild m;
	m.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag |
	                CVertexBuffer::PaletteSkinFlag;
	m.BonesNames = {"root", "arm"};
	for (uint32 i = 0; i < 6; ++i)
	{
		// Integer division and remainder place the points in three columns of two: (0,0), (0,1),
		// (1,0), (1,1), (2,0), (2,1).
		m.Vertices.push_back(CVector(float(i / 2), float(i % 2), 0));
		CMesh::CSkinWeight w;
		// The split falls inside the middle column: vertices 0 to 2 follow the first bone and 3 to
		// 5 the second.
		w.MatrixId[0] = i < 3 ? 0 : 1;
		w.Weights[0] = 1.f;
		m.SkinWeights.push_back(w);
	}
	for (sint32 q = 0; q < 2; ++q)
		for (sint32 t = 0; t < 2; ++t)
		{
			CMesh::CFace f;
			// Quad 0 gives triangles (0,2,1) and (1,2,3); quad 1 gives (2,4,3) and (3,4,5),
			// sharing the edge between 2 and 3.
			const sint32 a = 2 * q, tri[2][3] = {{a, a + 2, a + 1}, {a + 1, a + 2, a + 3}};
			for (uint c = 0; c < 3; ++c)
			{
				f.Corner[c].Vertex = tri[t][c];
				f.Corner[c].Normal = CVector(0, 0, 1);
			}
			m.Faces.push_back(f);
		}
	CMeshMRMSkinnedGeom g;
	g.build(m, 1);
	ASSERT_GT(g.getNbLod(), 0u);
	EXPECT_EQ(g.getLevelDetail().MaxFaceCount, 4u);
	EXPECT_EQ(g.getBoneNames(), (std::vector<std::string>{"root", "arm"}));
	for (const CPackedVertex& v : packedVertices(g))
		EXPECT_EQ(v.Weights[0], 255);
}

TEST(SkinnedMRMGeom, DistanceSetupAndMaterialRemap)
{
	CMeshMRMSkinnedGeom g;
	CSkinnedMRMFixture fx;
	fx.build(g);
	const CMRMLevelDetail before = g.getLevelDetail();
	// Distances must satisfy 0 <= finest < middle < coarsest. The three rows break this by finest
	// equal to middle, a negative finest, and middle equal to coarsest; each call must leave the
	// former setup in place.
	for (auto [f, m, c] : {std::tuple{10.f, 10.f, 20.f}, {-1.f, 5.f, 10.f}, {1.f, 5.f, 5.f}})
	{
		g.changeMRMDistanceSetup(f, m, c);
		EXPECT_EQ(g.getLevelDetail().DistanceFinest, before.DistanceFinest);
		EXPECT_EQ(g.getLevelDetail().DistanceCoarsest, before.DistanceCoarsest);
	}
	g.changeMRMDistanceSetup(0.f, 5.f, 20.f);
	EXPECT_EQ(g.getLevelDetail().DistanceMiddle, 5.f);
	// The stored inverse is 1 / (coarsest - finest), here 1 / (20 - 0), and has to be renewed
	// whenever the distances change.
	EXPECT_FLOAT_EQ(g.getLevelDetail().InvDistanceRange, 1.f / 20.f);

	// Entry i of the table is the new id of material i, so the two passes of LOD 2 swap materials
	// while their order stays the same.
	g.applyMaterialRemap({1, 0});
	EXPECT_EQ(g.getRdrPassMaterial(2, 0), 1u);
	EXPECT_EQ(g.getRdrPassMaterial(2, 1), 0u);
}

// ---------------------------------------------------------------------------------------------
// File

TEST(SkinnedMRMGeom, RoundTripKeepsEveryField)
{
	CMeshMRMSkinnedGeom g;
	buildFixture(g);
	const std::vector<uint8> bytes = write(g);
	// The writer lays the fields out as a reader of the file expects them.
	EXPECT_EQ(bytes, CRawGeom(g).bytes());

	CMeshMRMSkinnedGeom r;
	read(r, bytes);
	const std::vector<CPackedVertex> a = packedVertices(g), b = packedVertices(r);
	ASSERT_EQ(a.size(), b.size());
	for (size_t i = 0; i < a.size(); ++i)
		EXPECT_TRUE(sameVertex(a[i], b[i])) << i;
	EXPECT_EQ(r.getPackedVertexBuffer().getPositionScale(), g.getPackedVertexBuffer().getPositionScale());
	ASSERT_EQ(r.getNbLod(), g.getNbLod());
	for (uint32 l = 0; l < g.getNbLod(); ++l)
		EXPECT_TRUE(sameLod(r.getLod(l), g.getLod(l))) << l;
	const CMRMLevelDetail& x = g.getLevelDetail();
	const CMRMLevelDetail& y = r.getLevelDetail();
	EXPECT_EQ(std::tie(x.MinFaceCount, x.MaxFaceCount, x.DistanceFinest, x.DistanceMiddle, x.DistanceCoarsest,
	                   x.InvDistanceRange, x.DistanceExponent),
	          std::tie(y.MinFaceCount, y.MaxFaceCount, y.DistanceFinest, y.DistanceMiddle, y.DistanceCoarsest,
	                   y.InvDistanceRange, y.DistanceExponent));
	EXPECT_EQ(r.getBoneNames(), g.getBoneNames());
	EXPECT_EQ(r.getBoundingBox().getCenter(), g.getBoundingBox().getCenter());
	EXPECT_EQ(r.getBoundingBox().RadiusMax, g.getBoundingBox().RadiusMax);
	EXPECT_EQ(r.getNumShadowSkinVertices(), 3u);
	EXPECT_EQ(r.getShadowSkin().Triangles, g.getShadowSkin().Triangles);
	EXPECT_TRUE(r.supportShadowSkinGrouping());
	EXPECT_FALSE(r.isBoneIdComputed());
	EXPECT_FALSE(r.isBoneIdExtComputed());
	EXPECT_EQ(r.getMeshDataVersion(), 1u);

	// Through the class registry, as a shape file holds it.
	registerSerial3d();
	CMemStream poly;
	IStreamable* out = &g;
	poly.serialIStreamable(out);
	// Turns the written stream into an input over the same bytes. The read creates the object from
	// its class name, which is why registration comes before it.
	poly.switchMode();
	IStreamable* in = nullptr;
	poly.serialIStreamable(in);
	// The read hands back a raw pointer to a new object, which the caller has to delete.
	std::unique_ptr<IStreamable> owned(in);
	ASSERT_NE(dynamic_cast<CMeshMRMSkinnedGeom*>(in), nullptr);
	EXPECT_EQ(in->getClassName(), "CMeshMRMSkinnedGeom");
}

TEST(SkinnedMRMGeom, RefusesTruncatedAndDamagedFiles)
{
	CMeshMRMSkinnedGeom g;
	buildFixture(g);
	const std::vector<uint8> bytes = write(g);
	// Tries each possible cut, from no bytes up to one short of the full file; wherever the data
	// stops, the reader has to throw.
	for (size_t n = 0; n < bytes.size(); ++n)
	{
		CMeshMRMSkinnedGeom r;
		EXPECT_THROW(read(r, std::vector<uint8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(n))), EStream) << n;
	}

	// Each row breaks one rule, mostly by the smallest step: LOD 0 has three wedges, so index 3 is
	// the first one outside, and with six vertices in all, seven wedges are one too many.
	struct
	{
		const char* What;
		std::function<void(CRawGeom&)> Damage;
	} cases[] = {
	    {"5000 vertices", [](CRawGeom& r) { r.Vertices.resize(5000, r.Vertices[1]); }},
	    {"an index past the LOD", [](CRawGeom& r) { r.Lods[0].RdrPass[0].PBlock[2] = 3; }},
	    {"more wedges than vertices", [](CRawGeom& r) { r.Lods[2].NumWedges = 7; }},
	    {"a geomorph past the LOD", [](CRawGeom& r) { r.Lods[1].Geomorphs[0].End = 5; }},
	    {"more geomorphs than wedges",
	     [](CRawGeom& r) {
		     // Entry i of a geomorph list writes vertex slot i, so four entries would write past
		     // the three wedges of LOD 0. The pair itself is in range, which leaves the count as
		     // the only error.
		     r.Lods[0].Geomorphs.assign(4, CMRMGeomorph{0, 1});
	     }},
	    {"a skinned vertex past the LOD", [](CRawGeom& r) { r.Lods[0].SkinnedVertices[3] = {3}; }},
	    {"a vertex of an unknown bone", [](CRawGeom& r) { r.Vertices[4].Matrices[0] = 2; }},
	    {"a weighted slot of an unknown bone",
	     [](CRawGeom& r)
	     {
		     // The weight is what makes this id an error; further down the same id 200 without a
		     // weight is accepted.
		     r.Vertices[4].Matrices[3] = 200;
		     r.Vertices[4].Weights[3] = 1;
	     }},
	    {"an influence of an unknown bone", [](CRawGeom& r) { r.Lods[1].MatrixInfluences.push_back(2); }},
	    {"a shadow vertex of an unknown bone", [](CRawGeom& r) { r.ShadowVertices[0].MatrixId = 2; }},
	    {"a shadow triangle past the shadow vertices", [](CRawGeom& r) { r.ShadowTriangles[1] = 3; }},
	};
	for (const auto& c : cases)
	{
		// A new record for each row keeps the damage from adding up.
		CRawGeom raw(g);
		c.Damage(raw);
		CMeshMRMSkinnedGeom r;
		EXPECT_THROW(read(r, raw.bytes()), EStream) << c.What;
	}
	std::vector<uint8> newer = bytes;
	// The first byte is the version of the whole geometry, and a version above the known 0 is
	// refused.
	newer[0] = 1;
	CMeshMRMSkinnedGeom n;
	EXPECT_THROW(read(n, newer), EStream);

	// Unused slots keep any id.
	CRawGeom unused(g);
	unused.Vertices[4].Matrices[3] = 200;
	CMeshMRMSkinnedGeom r;
	EXPECT_NO_THROW(read(r, unused.bytes()));
	EXPECT_EQ(r.getMeshDataVersion(), 1u);
	// A second read into the same object raises the data version again, so anything that caches by
	// that number can see the change.
	read(r, unused.bytes());
	EXPECT_EQ(r.getMeshDataVersion(), 2u);
}

// ---------------------------------------------------------------------------------------------
// LOD choice, geomorphs, clipping

TEST(SkinnedMRMGeom, ChoosesTheLodAndItsBlend)
{
	CMeshMRMSkinnedGeom g;
	CSkinnedMRMFixture fx;
	fx.build(g);
	// Rows are level, LOD and blend. The level is scaled by the number of LODs less one and
	// rounded up: 0.3 * 2 = 0.6 gives LOD 1 with blend 0.6. A whole result counts as a finished
	// blend, so 0.5 gives LOD 1 with 1, not LOD 2 with 0.
	VXTEST::expectLodChoices(g, {{0.f, 0, 0.f}, {0.3f, 1, 0.6f}, {0.5f, 1, 1.f}, {1.f, 2, 1.f}});

	fx.Record.Lods.resize(1);
	CMeshMRMSkinnedGeom one;
	fx.build(one);
	for (float level : {0.f, 0.4f, 1.f})
	{
		// Starts at a value that is never expected, so the check fails if chooseLod leaves it
		// unwritten.
		float alpha = -1;
		EXPECT_EQ(one.chooseLod(level, alpha), 0u);
		EXPECT_EQ(alpha, 0.f);
	}
}

TEST(SkinnedMRMGeom, IntegerGeomorphBlendsThePackedSlots)
{
	CMeshMRMSkinnedGeom g;
	CSkinnedMRMFixture fx;
	fx.build(g);
	CRawGeom raw(g);
	raw.Vertices[3].Position[0] = 100;
	raw.Vertices[4].Position[0] = -100;
	raw.Vertices[3].Position[1] = 1;
	raw.Vertices[4].Position[1] = 0;
	raw.Vertices[3].Position[2] = -1;
	raw.Vertices[4].Position[2] = 0;
	raw.Vertices[3].UV[0] = 20;
	raw.Vertices[4].UV[0] = 10;
	const std::vector<uint8> bytes = raw.bytes();
	// Entry 0 blends vertices 3 and 4 into slot 0, with alpha as the weight of the start vertex,
	// 3.
	const std::vector<CMRMGeomorph> geoms = {{3, 4}};

	// Halves go down, not towards zero: at 0.5 the y of 1 and 0 gives 0, while the z of -1 and 0
	// gives -1. Alpha is clamped to 0..1, so 2 acts as 1 and -1 as 0.
	struct
	{
		float Alpha;
		sint16 X, Y, Z, U;
	} cases[] = {{0.5f, 0, 0, -1, 15},
	             {1.f, 100, 1, -1, 20},
	             {2.f, 100, 1, -1, 20},
	             {0.f, -100, 0, 0, 10},
	             {-1.f, -100, 0, 0, 10}};
	for (const auto& c : cases)
	{
		// Reads the geometry again because applyGeomorph overwrites slot 0 in place.
		read(g, bytes);
		const CPackedVertex weightsBefore = packedVertices(g)[0];
		g.applyGeomorph(geoms, c.Alpha);
		const CPackedVertex v = packedVertices(g)[0];
		EXPECT_EQ(std::tie(v.Position[0], v.Position[1], v.Position[2], v.UV[0]), std::tie(c.X, c.Y, c.Z, c.U))
		    << c.Alpha;
		EXPECT_EQ(std::memcmp(v.Matrices, weightsBefore.Matrices, 8), 0);
	}

	// Float blend of 32-byte vertices.
	const float src[2][8] = {{1, 2, 3, 0, 0, 1, 0.5f, 0.5f}, {3, 2, 1, 0, 1, 0, 0, 1}};
	float dst[8] = {};
	CMeshMRMSkinnedGeom::applyGeomorphPosNormalUV0({{1, 0}}, reinterpret_cast<const uint8*>(src),
	                                               reinterpret_cast<uint8*>(dst), 32, 0.25f, 0.75f);
	// The first weight goes with the start vertex: 0.25 * 3 + 0.75 * 1 = 1.5.
	EXPECT_EQ(dst[0], 0.25f * 3 + 0.75f * 1);
	EXPECT_EQ(dst[7], 0.25f * 1 + 0.75f * 0.5f);
}

TEST(SkinnedMRMGeom, ClipTestsTheBoxOnlyForLargeMeshes)
{
	CMeshMRMSkinnedGeom g;
	CSkinnedMRMFixture fx;
	fx.build(g);
	CMatrix identity;
	// Points on the positive side of a plane are outside. For half size 1 the sphere radius is
	// about 1.73, so a plane at 1.5 crosses the sphere and the mesh is kept, although the box is
	// outside. For half size 5 the radius is about 8.66: a plane at 6 still crosses the sphere,
	// but the box reaches only 5 and is rejected, while at 4 the box crosses too.
	for (auto [half, d, expected] : {std::tuple{1.f, 1.5f, true}, {5.f, 6.f, false}, {5.f, 4.f, true}})
	{
		CRawGeom raw(g);
		raw.Box.setCenter(CVector::Zero);
		raw.Box.setHalfSize(CVector(half, half, half));
		CMeshMRMSkinnedGeom r;
		read(r, raw.bytes());
		// The record stores no such flag, so reading has to derive it from the size of the box.
		EXPECT_EQ(r.isPreciseClipping(), half >= 5.f);
		// The sphere round the box crosses the plane; the box lies wholly out of it or not.
		std::vector<CPlane> pyramid = {CPlane(-1, 0, 0, d)};
		EXPECT_EQ(r.clip(pyramid, identity), expected) << half << " " << d;
		// A plane the sphere lies beyond.
		pyramid = {CPlane(-1, 0, 0, 2 * half * 2)};
		EXPECT_FALSE(r.clip(pyramid, identity));
	}
}

// ---------------------------------------------------------------------------------------------
// Direct render and profile

using SkinnedMRMDrawTest = VXTEST::MeshRenderTest;

TEST_F(SkinnedMRMDrawTest, DrawsTheChosenLodDecompressedUnderNormalisation)
{
	CMeshMRMSkinnedGeom g;
	CSkinnedMRMFixture fx;
	fx.build(g);
	VXTEST::CThinMeshInstance* mi = newBlendingInstance(nullptr);
	// Normalisation starts switched off so that its return to the old state after render can be
	// seen.
	Drv.enableNormalize(false);

	// Rows are budget, flags, expected LOD and expected passes. A budget of 1000 exceeds the four
	// faces of the finest LOD and selects it; 0 selects the coarsest. Bit 1 of the flags lets pass
	// 0 through and bit 2 pass 1.
	const VXTEST::CLodDrawCase cases[] = {
	    {1000.f, 5, 2, {0}}, {1000.f, 2, 2, {1}}, {1000.f, 3, 2, {0, 1}}, {0.f, 5, 0, {0}}, {0.f, 2, 0, {}}};
	for (const auto& c : cases)
	{
		Drv.clearLogs();
		g.render(&Drv, mi, c.Budget, c.Flags, 1.f);
		const auto& draws = Drv.getDraws();
		ASSERT_EQ(draws.size(), c.Passes.size()) << c.Budget << " " << c.Flags;
		for (size_t i = 0; i < draws.size(); ++i)
		{
			const std::vector<uint16>& pblock = g.getLod(c.Lod).RdrPass[c.Passes[i]].PBlock;
			EXPECT_EQ(draws[i].First, 0u);
			EXPECT_EQ(draws[i].Count, pblock.size() / 3);
			EXPECT_EQ(draws[i].Indices, std::vector<uint32>(pblock.begin(), pblock.end()));
			ASSERT_NE(draws[i].VertexBuffer, nullptr);
		}
		EXPECT_EQ(calls({"setupModelMatrix", "enableNormalize", "activeVertexBuffer", "activeIndexBuffer"}),
		          normalizedDrawCalls(c.Passes.size()));
		// Holds for the row without draws as well: once a LOD is chosen, the state is set up and
		// restored even if no pass matches.
		EXPECT_EQ(Drv.getCallLog().back(), "enableNormalize 0");
	}
	EXPECT_FALSE(Drv.isNormalizeEnabled());

	// The vertices drawn are the packed ones decompressed.
	Drv.clearLogs();
	g.render(&Drv, mi, 0.f, 1, 1.f);
	ASSERT_EQ(Drv.getDraws().size(), 1u);
	const std::vector<uint8>& bytes = Drv.getDraws()[0].Vertices;
	// The whole vertex buffer of six is decompressed, 32 bytes each, although LOD 0 uses only
	// three of them.
	ASSERT_EQ(bytes.size(), 6u * 32u);
	CVector p;
	std::memcpy(&p, bytes.data() + 2 * 32, sizeof(p));
	EXPECT_NEAR(p.x, 1.f, 1e-3f);
	EXPECT_NEAR(p.y, 0.5f, 1e-3f);

	// A global alpha is floored to a byte.
	Drv.clearLogs();
	g.render(&Drv, mi, 0.f, IMeshGeom::RdrFlagOpaqueMaterial | IMeshGeom::RdrFlagGlobalAlpha, 0.999f);
	const auto& log = Drv.getCallLog();
	// 0.999 * 255 is about 254.7, which rounding would have turned into 255.
	EXPECT_NE(std::find(log.begin(), log.end(), "setConstantBlendColor 0 0 0 254"), log.end());
	EXPECT_EQ(Drv.getRangeErrors(), 0u);
	Scene.deleteModel(mi);
}

TEST_F(SkinnedMRMDrawTest, DrawsNothingWithoutLodOrPassAndCountsTheProfile)
{
	CMeshMRMSkinnedGeom empty;
	VXTEST::CThinMeshInstance* mi = newBlendingInstance(nullptr);
	Drv.clearLogs();
	empty.render(&Drv, mi, 1000.f, 5, 1.f);
	// Without any LOD, render returns before touching the driver, so not even the state calls are
	// logged.
	EXPECT_TRUE(Drv.getCallLog().empty());

	CMeshMRMSkinnedGeom g;
	CSkinnedMRMFixture fx;
	// Emptied before the build, so budget 0 still selects LOD 0 but finds no pass in it.
	fx.Record.Lods[0].RdrPass.clear();
	fx.build(g);
	g.render(&Drv, mi, 0.f, 5, 1.f);
	EXPECT_TRUE(Drv.getDraws().empty());

	CRenderTrav& trav = Scene.getRenderTrav();
	// The counters belong to the scene's traversal and add up over calls, so they are cleared
	// first.
	trav.MeshProfile = CMeshRenderProfile();
	g.profileSceneRender(&trav, mi, 0.f, 5);
	EXPECT_EQ(trav.MeshProfile.NumMeshRdrNormal, 0u);
	g.profileSceneRender(&trav, mi, 1000.f, 5);
	g.profileSceneRender(&trav, mi, 1000.f, 2);
	// Pass 0 of the finest LOD has three triangles and pass 1 has one; the two calls add up to the
	// four faces of that LOD.
	EXPECT_EQ(trav.MeshProfile.TrianglesPerFormat[7], 3u + 1u);
	EXPECT_EQ(trav.MeshProfile.NumMeshRdrNormal, 2u);
	EXPECT_EQ(trav.MeshProfile.NumMeshRdrStd, 2u);
	EXPECT_EQ(trav.MeshProfile.NumFaceRdrNormal, 4u);
	Scene.deleteModel(mi);
}

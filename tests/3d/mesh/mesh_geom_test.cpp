#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

#include <memory>

#include "../../misc/text_log_capture.h"
#include "mesh_geom_fixture.h"
#include "mesh_render_fixture.h"
#include "test_support.h"
#include "vyx/3d/matrix_3x4.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/skeleton_model.h"

using namespace VX3D;
using VXMISC::CMatrix;
using VXMISC::CVector;
using VXMISC::uint32;
using VXMISC::uint8;
using VXTEST::CVectorStream;

namespace
{

class CBlockVertexProgram : public IMeshVertexProgram
{
public:
	VXMISC_DECLARE_CLASS(CBlockVertexProgram)
	void serial(VXMISC::IStream&) override {}
	void initInstance(CMeshBaseInstance*) override { ++Inits; }
	bool needTangentSpace() const override { return false; }
	bool supportMeshBlockRendering() const override { return true; }
	int Inits = 0;
};

int LiveNotPrograms = 0;

class CGeomTestNotProgram : public VXMISC::IStreamable
{
public:
	VXMISC_DECLARE_CLASS(CGeomTestNotProgram)
	CGeomTestNotProgram() { ++LiveNotPrograms; }
	~CGeomTestNotProgram() override { --LiveNotPrograms; }
	void serial(VXMISC::IStream& f) override { f.serialVersion(0); }
};

VXTEST::StartHook RegisterGeomClasses(
    []
    {
	    VXMISC_REGISTER_CLASS(CBlockVertexProgram);
	    VXMISC_REGISTER_CLASS(CGeomTestNotProgram);
    });

void readGeometry(CMeshGeom& g, const std::vector<uint8>& bytes)
{
	CVectorStream in(true, bytes);
	g.serial(in);
	EXPECT_EQ(in.Pos, bytes.size());
}

std::vector<uint8> writeGeometry(CMeshGeom& g)
{
	CVectorStream out;
	g.serial(out);
	return out.Bytes;
}

// Bones "b0", "b1" and "b2" (child of b1), each skin matrix a translation.
// Bones only point to their descriptions: these outlive every skeleton of the tests.
void makeSkeleton(CSkeletonModel& skeleton, const std::vector<std::string>& names)
{
	static std::deque<CBoneBase> descs;
	for (size_t i = 0; i < names.size(); ++i)
	{
		CBoneBase* base = &descs.emplace_back();
		base->BoneName = names[i];
		base->FatherId = names[i] == "b2" ? 1 : -1;
		base->InverseBindMatrix.setPos(CVector(0, 0, -float(i)));
		skeleton.Bones.emplace_back(base);
		CMatrix skin;
		skin.setPos(CVector(10.f * float(i + 1), 0, 0));
		skeleton.Bones.back().setBoneSkinMatrix(skin);
	}
	skeleton.initBoneUsages();
}

CVector vertexAt(const CMeshGeom& g, uint32 v)
{
	std::vector<CVector> vertices;
	EXPECT_TRUE(g.retrieveVertices(vertices));
	return vertices.at(v);
}

} // namespace

TEST(MeshGeom, BuiltGeometryRoundTrips)
{
	CMesh::CMeshBuild m =
	    VXTEST::makeStrip(3, CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
	m.Faces[1].MaterialId = 1;
	CMeshGeom g;
	g.build(m, 2);
	std::vector<uint8> bytes = writeGeometry(g);
	// Version 4, no bone names, a null vertex program.
	EXPECT_EQ(std::vector<uint8>(bytes.begin(), bytes.begin() + 13),
	          (std::vector<uint8>{4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
	EXPECT_EQ(bytes.back(), 0u);

	CMeshGeom back;
	readGeometry(back, bytes);
	EXPECT_EQ(writeGeometry(back), bytes);
	EXPECT_FALSE(back.isBoneIdComputed());
	EXPECT_EQ(back.getNbRdrPass(0), 2u);
	EXPECT_EQ(back.getBoundingBox().RadiusMax, g.getBoundingBox().RadiusMax);
	EXPECT_TRUE(back.supportMeshBlockRendering());
	EXPECT_EQ(back.getRdrPassPrimitiveBlock(0, 0).getFormat(), CIndexBuffer::Indices16);

	CMeshGeom copy(back);
	EXPECT_EQ(writeGeometry(copy), bytes);
}

TEST(MeshGeom, PassesPastSixteenBitIndicesSurviveTheFile)
{
	// 80002 vertices: the last triangles name vertices past 65535.
	CMesh::CMeshBuild m = VXTEST::makeStrip(40000, CVertexBuffer::PositionFlag);
	CMeshGeom g;
	g.build(m, 1);
	ASSERT_EQ(g.getVertexBuffer().getNumVertices(), 80002u);
	std::vector<uint32> built;
	ASSERT_TRUE(g.retrieveTriangles(built));
	const std::vector<uint8> bytes = writeGeometry(g);

	CMeshGeom back;
	readGeometry(back, bytes);
	EXPECT_EQ(back.getRdrPassPrimitiveBlock(0, 0).getFormat(), CIndexBuffer::Indices32);
	std::vector<uint32> read;
	ASSERT_TRUE(back.retrieveTriangles(read));
	EXPECT_EQ(read, built);
	EXPECT_EQ(*std::max_element(read.begin(), read.end()), 80001u);
	EXPECT_EQ(vertexAt(back, 80001), CVector(40000, 1, 0));
	EXPECT_EQ(writeGeometry(back), bytes);
}

TEST(MeshGeom, VertexProgramAndBlendShapesDecideMeshBlocks)
{
	CMesh::CMeshBuild m = VXTEST::makeStrip(1, CVertexBuffer::PositionFlag);
	m.MeshVertexProgram = new CBlockVertexProgram;
	CMeshGeom g;
	g.build(m, 1);
	EXPECT_TRUE(g.hasMeshVertexProgram());
	EXPECT_TRUE(g.supportMeshBlockRendering());
	EXPECT_FALSE(g.sortPerMaterial());
	g.initInstance(nullptr);
	EXPECT_EQ(static_cast<CBlockVertexProgram*>(m.MeshVertexProgram.getPtr())->Inits, 1);

	// The program and a blend shape travel through the file.
	std::vector<CBlendShape> shapes(1);
	shapes[0].Name = "smile";
	shapes[0].PosDeltas = {CVector(0, 1, 0)};
	shapes[0].VertexIds = {2};
	g.setBlendShapes(shapes);
	EXPECT_FALSE(g.supportMeshBlockRendering());
	EXPECT_EQ(g.getVertexBuffer().getPreferredMemory(), CVertexBuffer::RAMPreferred);
	CMeshGeom back;
	readGeometry(back, writeGeometry(g));
	ASSERT_EQ(back.getMeshMorpher().BlendShapes.size(), 1u);
	EXPECT_EQ(back.getMeshMorpher().BlendShapes[0].Name, "smile");
	EXPECT_EQ(back.getMeshMorpher().BlendShapes[0].VertexIds, std::vector<uint32>{2});
	EXPECT_NE(dynamic_cast<CBlockVertexProgram*>(back.getMeshVertexProgram()), nullptr);
}

TEST(MeshGeom, DamagedFilesAreRefused)
{
	std::vector<uint8> good = VXTEST::CSkinnedGeomFile().bytes();
	{
		CMeshGeom g;
		readGeometry(g, good);
	}
	struct Case
	{
		const char* what;
		std::vector<uint8> bytes;
	};
	auto with = [](auto change)
	{
		VXTEST::CSkinnedGeomFile file;
		change(file);
		return file.bytes();
	};
	std::vector<uint8> cut = good;
	cut.resize(good.size() / 2);
	std::vector<uint8> newer = good;
	newer[0] = 5;
	const Case cases[] = {
	    {"truncated", cut},
	    {"newer version", newer},
	    {"index beyond the vertices", with([](VXTEST::CSkinnedGeomFile& f) { f.LastIndex = 4; })},
	    {"seventeen matrices", with([](VXTEST::CSkinnedGeomFile& f) { f.NumMatrix = 17; })},
	    {"palette slot 16", with([](VXTEST::CSkinnedGeomFile& f) { f.Palette0[2] = 16; })},
	};
	for (const Case& c : cases)
	{
		CVectorStream in(true, c.bytes);
		CMeshGeom g;
		EXPECT_THROW(g.serial(in), VXMISC::EStream) << c.what;
		EXPECT_EQ(LiveNotPrograms, 0) << c.what;
	}
}

TEST(MeshGeom, AGeometryWhereTheVertexProgramGoesIsRefusedUnread)
{
	// Each geometry names another where its vertex program goes: the first is refused before it
	// reads, so nothing nests and nothing leaks.
	std::vector<uint8> bytes;
	const std::string name = "CMeshGeom";
	for (int level = 0; level < 40; ++level)
	{
		bytes.insert(bytes.end(), {4, 0, 0, 0, 0});
		bytes.insert(bytes.end(), {uint8(level + 1), 0, 0, 0, 0, 0, 0, 0, uint8(name.size()), 0, 0, 0});
		bytes.insert(bytes.end(), name.begin(), name.end());
	}
	registerSerial3d();
	CVectorStream in(true, bytes);
	CMeshGeom g;
	try
	{
		g.serial(in);
		ADD_FAILURE();
	}
	catch (const VXMISC::EStream& e)
	{
		EXPECT_NE(std::string(e.what()).find("The vertex program stored is not one"), std::string::npos) << e.what();
	}
}

TEST(MeshGeom, OldVersionsTakeBoneIdsFromTheBlocks)
{
	VXTEST::CSkinnedGeomFile file;
	file.Block0Bone = 5;
	file.Block1Bone = 0x7FFFFFF0;
	{
		CMeshGeom g;
		readGeometry(g, file.bytes());
		EXPECT_FALSE(g.isBoneIdComputed());
		EXPECT_TRUE(g.getBonesId().empty());
	}
	for (uint32 version : {3u, 1u, 0u})
	{
		file.Version = version;
		CMeshGeom g;
		readGeometry(g, file.bytes());
		EXPECT_TRUE(g.isBoneIdComputed()) << version;
		EXPECT_EQ(g.getBonesId(), (std::vector<VXMISC::sint32>{5, 0x7FFFFFF0})) << version;
		ASSERT_EQ(g.getBonesSphere().size(), 2u);
		EXPECT_EQ(g.getBonesSphere()[1].Radius, 0.f);
		EXPECT_TRUE(g.getBonesName().empty());
	}
}

TEST(MeshGeom, ShadowSkinTakesTheFirstBlocksBone)
{
	CMeshGeom g;
	readGeometry(g, VXTEST::CSkinnedGeomFile().bytes());
	const CShadowSkin& shadow = g.getShadowSkin();
	ASSERT_EQ(shadow.Vertices.size(), 4u);
	EXPECT_EQ(shadow.Triangles, (std::vector<uint32>{0, 1, 2, 0, 2, 3}));
	// Vertices 0 and 2 are met first in block 0 (bone 0); vertex 3 only in block 1.
	EXPECT_EQ(shadow.Vertices[0].MatrixId, 0u);
	EXPECT_EQ(shadow.Vertices[2].MatrixId, 0u);
	EXPECT_EQ(shadow.Vertices[3].MatrixId, 1u);
	EXPECT_EQ(g.getVertexBuffer().getPreferredMemory(), CVertexBuffer::RAMPreferred);
	EXPECT_FALSE(g.supportMeshBlockRendering());
}

TEST(MeshGeomSkin, SharedVerticesAreSkinnedOnceByTheFirstBlock)
{
	CMeshGeom g;
	readGeometry(g, VXTEST::CSkinnedGeomFile().bytes());
	CSkeletonModel skeleton;
	makeSkeleton(skeleton, {"b0", "b1"});
	g.computeBonesId(&skeleton);
	g.applySkin(&skeleton);
	EXPECT_FALSE(g.isOriginalSkinRestored());
	// Block 0 moves by 10, block 1 by 20.
	EXPECT_EQ(vertexAt(g, 0), CVector(10, 0, 0));
	EXPECT_EQ(vertexAt(g, 2), CVector(10, 1, 0));
	EXPECT_EQ(vertexAt(g, 3), CVector(21, 1, 0));
	EXPECT_EQ(g.getOriginalSkinVertices()[3], CVector(1, 1, 0));
	g.restoreOriginalSkinVertices();
	EXPECT_EQ(vertexAt(g, 3), CVector(1, 1, 0));
}

// The vertices to skin are found once per geometry: a new read or a copy brings its own.
TEST(MeshGeomSkin, SkinnedVerticesFollowANewReadAndACopy)
{
	VXTEST::CSkinnedGeomFile file;
	const std::vector<uint8> bothBlocks = file.bytes();
	// Block 1 draws (0, 2, 1): no block names vertex 3.
	file.LastIndex = 1;
	const std::vector<uint8> threeVertices = file.bytes();
	CSkeletonModel skeleton;
	makeSkeleton(skeleton, {"b0", "b1"});
	CMeshGeom g, copied;
	for (CMeshGeom* geom : {&g, &copied})
	{
		readGeometry(*geom, bothBlocks);
		geom->applySkin(&skeleton);
		ASSERT_EQ(vertexAt(*geom, 3), CVector(21, 1, 0));
		geom->restoreOriginalSkinVertices();
	}
	readGeometry(g, threeVertices);
	copied = g;
	for (CMeshGeom* geom : {&g, &copied})
	{
		geom->applySkin(&skeleton);
		EXPECT_EQ(vertexAt(*geom, 1), CVector(11, 0, 0));
		EXPECT_EQ(vertexAt(*geom, 3), CVector(1, 1, 0));
	}
}

TEST(MeshGeomSkin, WritingAfterSkinningWritesTheBindPose)
{
	const std::vector<uint8> bytes = VXTEST::CSkinnedGeomFile().bytes();
	CMeshGeom g;
	readGeometry(g, bytes);
	// Local ids equal the skeleton's ids here, so skinning needs no binding.
	CSkeletonModel skeleton;
	makeSkeleton(skeleton, {"b0", "b1"});
	g.applySkin(&skeleton);
	ASSERT_EQ(vertexAt(g, 1), CVector(11, 0, 0));
	EXPECT_EQ(writeGeometry(g), bytes);
	EXPECT_TRUE(g.isOriginalSkinRestored());
}

TEST(MeshGeomSkin, RaysMeetTheSkinnedShadow)
{
	VXTEST::CSkinnedGeomFile file;
	file.BonesNames = {"b0", "ghost"};
	CMeshGeom g;
	readGeometry(g, file.bytes());
	CSkeletonModel skeleton;
	makeSkeleton(skeleton, {"b0", "b1"});
	g.computeBonesId(&skeleton);
	VXTEST::CThinMeshInstance mi;
	float dist2D = -1, distZ = -1;
	EXPECT_FALSE(g.intersectSkin(&mi, CMatrix(), dist2D, distZ, false));
	EXPECT_FALSE(g.intersectSkin(nullptr, CMatrix(), dist2D, distZ, false));
	mi.bindTo(&skeleton);

	// The ray is +z in ray space; the answer is its distances. Block 0 skins by bone 0 (x + 10); the missing bone skins
	// with bone 0 too, so the unit quad lies at x 10 to 11.
	struct Case
	{
		float X, Y;
		bool Hit;
	};
	const Case cases[] = {{10.25f, 0.25f, true}, {10.6f, 0.8f, true}, {0.5f, 0.5f, false}, {11.5f, 0.5f, false}};
	for (const Case& c : cases)
	{
		CMatrix toRay;
		toRay.setPos(CVector(-c.X, -c.Y, 7));
		dist2D = distZ = -1;
		ASSERT_TRUE(g.intersectSkin(&mi, toRay, dist2D, distZ, false)) << c.X;
		// A hit has no 2D distance.
		EXPECT_EQ(dist2D == 0.f, c.Hit) << c.X;
		EXPECT_FLOAT_EQ(distZ, c.Hit ? 7.f : 0.f) << c.X;
	}
	mi.bindTo(nullptr);
}

TEST(MeshGeomSkin, BindingMapsNamesAndCountsBones)
{
	VXTEST::CSkinnedGeomFile file;
	file.BonesNames = {"b2", "ghost"};
	CMeshGeom g;
	readGeometry(g, file.bytes());
	CSkeletonModel skeleton;
	makeSkeleton(skeleton, {"b0", "b1", "b2"});
	{
		VXTEST::CTextLogCapture log;
		g.computeBonesId(&skeleton);
		EXPECT_TRUE(log.contains("Bone ghost not found in the skeleton."));
	}
	EXPECT_TRUE(g.isBoneIdComputed());
	EXPECT_EQ(g.getBonesId(), (std::vector<VXMISC::sint32>{2, -1}));
	// The missing bone skins with bone 0 and has no sphere.
	EXPECT_EQ(g.getMatrixBlock(0).MatrixId[0], 2u);
	EXPECT_EQ(g.getMatrixBlock(1).MatrixId[0], 0u);
	ASSERT_EQ(g.getBonesSphere().size(), 2u);
	EXPECT_EQ(g.getBonesSphere()[1].Radius, -1.f);
	// Bone 2 holds vertices 0 to 2, shifted by its inverse bind pose.
	EXPECT_EQ(g.getBonesSphere()[0].Center, CVector(0.5f, 0.5f, -2));
	EXPECT_EQ(g.getShadowSkin().Vertices[3].MatrixId, 0u);
	// With its parent.
	EXPECT_EQ(g.getBonesIdExtended(), (std::vector<uint32>{1, 2}));

	g.updateSkeletonUsage(&skeleton, true);
	EXPECT_EQ(skeleton.getBoneUsage(1, CSkeletonModel::UsageNormal), 1u);
	EXPECT_EQ(skeleton.getBoneUsage(2, CSkeletonModel::UsageNormal), 1u);
	EXPECT_EQ(skeleton.getBoneUsage(0, CSkeletonModel::UsageNormal), 0u);
	g.updateSkeletonUsage(&skeleton, false);
	EXPECT_EQ(skeleton.getBoneUsage(2, CSkeletonModel::UsageNormal), 0u);

	// A smaller skeleton lacks bone 2: reported and not counted.
	CSkeletonModel small;
	makeSkeleton(small, {"b0", "b1"});
	VXTEST::CTextLogCapture log;
	g.updateSkeletonUsage(&small, true);
	EXPECT_TRUE(log.contains("Skin is incompatible with Skeleton: tries to use bone 2"));
	EXPECT_EQ(small.getBoneUsage(1, CSkeletonModel::UsageNormal), 1u);

	// Bound geometries are never written.
	VXTEST::CAssertCounter asserts;
	writeGeometry(g);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_BoneIdComputed == false");
}

namespace
{

// A vertex program that lights with a tangent space.
class CTangentVertexProgram : public IMeshVertexProgram
{
public:
	VXMISC_DECLARE_CLASS(CTangentVertexProgram)
	void serial(VXMISC::IStream&) override {}
	void initInstance(CMeshBaseInstance*) override {}
	bool needTangentSpace() const override { return true; }
	bool supportMeshBlockRendering() const override { return false; }
};

VXTEST::StartHook RegisterTangentProgram([] { VXMISC_REGISTER_CLASS(CTangentVertexProgram); });

// A skinned grid of side x side quads over `bones` bones, with a normal per vertex; value(v, k)
// gives each vertex's numbers: k 0-2 position, 3-5 normal, 6-9 bone ids, 10-13 weights, 14-16
// the tangent, held in a three-float texture set for a vertex program lighting with tangents.
template <class F> CMeshGeom& buildSkinnedGrid(CMeshGeom& g, uint32 side, uint32 bones, F value, bool tangents = false)
{
	CMesh::CMeshBuild m;
	m.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::PaletteSkinFlag;
	if (tangents)
	{
		m.VertexFlags |= CVertexBuffer::TexCoord0Flag;
		m.NumCoords[0] = 3;
		m.MeshVertexProgram = new CTangentVertexProgram;
	}
	for (uint32 b = 0; b < bones; ++b)
		m.BonesNames.push_back("bone" + std::to_string(b));
	std::vector<CVector> normals;
	std::vector<CUVW> tangent;
	for (uint32 v = 0; v < (side + 1) * (side + 1); ++v)
	{
		m.Vertices.push_back(CVector(value(v, 0), value(v, 1), value(v, 2)));
		normals.push_back(CVector(value(v, 3), value(v, 4), value(v, 5)));
		if (tangents)
			tangent.push_back({value(v, 14), value(v, 15), value(v, 16)});
		CMesh::CSkinWeight sw;
		for (uint32 k = 0; k < 4; ++k)
		{
			sw.MatrixId[k] = uint32(value(v, 6 + k)) % bones;
			sw.Weights[k] = value(v, 10 + k);
		}
		m.SkinWeights.push_back(sw);
	}
	const auto corner = [&](uint32 x, uint32 y)
	{
		CMesh::CCorner c;
		c.Vertex = VXMISC::sint32(y * (side + 1) + x);
		c.Normal = normals[size_t(c.Vertex)];
		if (tangents)
			c.TexCoords[0] = tangent[size_t(c.Vertex)];
		return c;
	};
	for (uint32 y = 0; y < side; ++y)
		for (uint32 x = 0; x < side; ++x)
		{
			CMesh::CFace a, b;
			a.Corner[0] = corner(x, y), a.Corner[1] = corner(x + 1, y), a.Corner[2] = corner(x, y + 1);
			b.Corner[0] = corner(x + 1, y), b.Corner[1] = corner(x + 1, y + 1), b.Corner[2] = corner(x, y + 1);
			m.Faces.push_back(a);
			m.Faces.push_back(b);
		}
	g.build(m, 1);
	return g;
}

bool hasTangents(const CMeshGeom& g)
{
	return g.getVertexBuffer().getVertexFormat() & CVertexBuffer::TexCoord0Flag;
}

// The skinned positions, normals and tangents (when held), as bits (NaNs compare too).
std::vector<uint32> skinnedBits(const CMeshGeom& g)
{
	const CVertexBuffer& vb = g.getVertexBuffer();
	CVertexBufferRead vba;
	vb.lock(vba);
	std::vector<uint32> bits(vb.getNumVertices() * 9);
	for (uint32 v = 0; v < vb.getNumVertices(); ++v)
	{
		std::memcpy(&bits[9 * v], vba.getVertexCoordPointer(v), 12);
		std::memcpy(&bits[9 * v + 3], vba.getNormalCoordPointer(v), 12);
		if (hasTangents(g))
			std::memcpy(&bits[9 * v + 6], vba.getTexCoordPointer(v, 0), 12);
	}
	return bits;
}

// Which NaN an operation with two NaN operands gives depends on the order the compiler puts them
// in: every NaN counts as one.
std::vector<uint32> withOneNaN(std::vector<uint32> bits)
{
	for (uint32& b : bits)
		if ((b & 0x7f800000u) == 0x7f800000u && (b & 0x007fffffu) != 0)
			b = 0x7fc00000u;
	return bits;
}

template <class F> void forIndices(const CIndexBuffer& ib, F f)
{
	CIndexBufferRead iba;
	ib.lock(iba);
	const uint8* src = static_cast<const uint8*>(iba.getPtr());
	const size_t width = ib.getFormat() == CIndexBuffer::Indices32 ? 4 : 2;
	for (uint32 k = 0; k < ib.getNumIndexes(); ++k)
	{
		uint32 index = 0;
		std::memcpy(&index, src + width * k, width);
		f(index);
	}
}

// The skinning at its plainest, from the bind pose in the buffer: block by block, each vertex by
// the first block whose passes name it, blending all four of its matrices in order.
std::vector<uint32> plainSkinnedBits(const CMeshGeom& g, const CSkeletonModel& skeleton)
{
	const CVertexBuffer& vb = g.getVertexBuffer();
	const uint32 n = vb.getNumVertices();
	const bool tangents = hasTangents(g);
	CVertexBufferRead vba;
	vb.lock(vba);
	std::vector<CVector> src(3 * n);
	for (uint32 v = 0; v < n; ++v)
	{
		std::memcpy(&src[3 * v], vba.getVertexCoordPointer(v), 12);
		std::memcpy(&src[3 * v + 1], vba.getNormalCoordPointer(v), 12);
		if (tangents)
			std::memcpy(&src[3 * v + 2], vba.getTexCoordPointer(v, 0), 12);
	}
	std::vector<bool> done(n, false);
	std::vector<uint32> bits(n * 9);
	for (uint b = 0; b < g.getNbMatrixBlock(); ++b)
	{
		CMatrix3x4 m[16];
		const CMeshGeom::CMatrixBlock& mb = g.getMatrixBlock(b);
		for (uint32 i = 0; i < mb.NumMatrix; ++i)
			m[i].set(skeleton.getBoneSkinMatrix(mb.MatrixId[i]));
		for (uint p = 0; p < g.getNbRdrPass(b); ++p)
			forIndices(g.getRdrPassPrimitiveBlock(b, p),
			           [&](uint32 v)
			           {
				           if (done[v])
					           return;
				           done[v] = true;
				           const uint8* palette = static_cast<const uint8*>(vba.getPaletteSkinPointer(v));
				           float w[4];
				           std::memcpy(w, vba.getWeightPointer(v, 0), 16);
				           CVector out[3];
				           m[palette[0]].mulSetPoint(src[3 * v], w[0], out[0]);
				           m[palette[0]].mulSetVector(src[3 * v + 1], w[0], out[1]);
				           m[palette[0]].mulSetVector(src[3 * v + 2], w[0], out[2]);
				           for (uint k = 1; k < 4; ++k)
				           {
					           m[palette[k]].mulAddPoint(src[3 * v], w[k], out[0]);
					           m[palette[k]].mulAddVector(src[3 * v + 1], w[k], out[1]);
					           m[palette[k]].mulAddVector(src[3 * v + 2], w[k], out[2]);
				           }
				           std::memcpy(&bits[9 * v], out, tangents ? 36 : 24);
			           });
	}
	return bits;
}

void makeBones(CSkeletonModel& skeleton, uint32 bones, const std::function<float(uint32, uint32)>& entry)
{
	static std::deque<CBoneBase> descs;
	for (uint32 b = 0; b < bones; ++b)
	{
		CBoneBase* base = &descs.emplace_back();
		base->BoneName = "bone" + std::to_string(b);
		skeleton.Bones.emplace_back(base);
		float f[16];
		for (uint32 i = 0; i < 16; ++i)
			f[i] = entry(b, i);
		f[3] = f[7] = f[11] = 0, f[15] = 1;
		CMatrix skin;
		skin.set(f);
		skeleton.Bones.back().setBoneSkinMatrix(skin);
	}
	skeleton.initBoneUsages();
}

} // namespace

// Skinning leaves out matrices of weight 0 and walks the vertices once: the bits stay those of
// blending all four matrices block by block, also where a zero's sign, a huge value or a NaN
// would tell the two apart.
TEST(MeshGeomSkin, SkinningGivesTheBitsOfThePlainBlend)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// Smooth: the bench's kind of mesh, bones along the grid, two to four weights a vertex.
	const auto smooth = [](uint32 v, uint32 k) -> float
	{
		const uint32 x = v % 21, y = v / 21;
		if (k < 3)
			return k == 0 ? float(x) : k == 1 ? float(y) : 0.25f * float(x % 3);
		if (k < 6)
			return k == 5 ? 1.f : 0.f;
		if (k < 10)
			return float(x * 16 / 21 + (k - 6));
		if (k >= 14)
			return k == 14 ? 1.f : 0.f;
		const uint32 count = 2 + (x + y) % 3;
		return k - 10 < count ? 1.f / float(count) : 0.f;
	};
	// Random numbers from a pool that holds both zeros, huge values and, rarely, a NaN.
	uint32 seed = 7;
	const auto next = [&seed]
	{
		seed = seed * 1103515245u + 12345u;
		return seed >> 8;
	};
	const float pool[] = {0.f, -0.f, 1.f, -1.f, 0.5f, -2.f, 3.25f, 1e30f, -1e25f, 0.f, 1.f, 0.f};
	const auto pick = [&]
	{
		const uint32 r = next();
		return r % 997 == 0 ? nan : pool[r % std::size(pool)];
	};
	const auto random = [&](uint32, uint32 k) -> float { return k >= 6 && k < 10 ? float(next() % 64) : pick(); };
	const struct
	{
		const char* Name;
		std::function<float(uint32, uint32)> Vertex, Bone;
	} cases[] = {
	    {"smooth", smooth,
	     [](uint32 b, uint32 i) { return i % 5 == 0 ? 1.f
		                                 : i >= 12  ? 0.1f * float(b)
		                                            : 0.01f * float(b + i); }},
	    {"random", random, [&](uint32, uint32) { return pick(); }},
	};
	for (const bool tangents : {false, true})
		for (const auto& c : cases)
		{
			SCOPED_TRACE(std::string(c.Name) + (tangents ? " with tangents" : ""));
			CMeshGeom g;
			buildSkinnedGrid(g, 20, 20, c.Vertex, tangents);
			ASSERT_GT(g.getNbMatrixBlock(), 1u);
			CSkeletonModel skeleton;
			makeBones(skeleton, 20, c.Bone);
			g.computeBonesId(&skeleton);
			const std::vector<uint32> plain = withOneNaN(plainSkinnedBits(g, skeleton));
			g.applySkin(&skeleton);
			EXPECT_EQ(withOneNaN(skinnedBits(g)), plain);
			// Again, from the restored bind pose.
			g.restoreOriginalSkinVertices();
			g.applySkin(&skeleton);
			EXPECT_EQ(withOneNaN(skinnedBits(g)), plain);
		}
}

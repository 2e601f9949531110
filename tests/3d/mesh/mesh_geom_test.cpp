#include <deque>
#include <gtest/gtest.h>

#include <memory>

#include "../../misc/text_log_capture.h"
#include "mesh_geom_fixture.h"
#include "mesh_render_fixture.h"
#include "test_support.h"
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

	CMeshGeom copy(back);
	EXPECT_EQ(writeGeometry(copy), bytes);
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

	// The ray is +z in ray space; the answer is its distances. Block 0 skins by bone 0 (x + 10); the missing bone skins with
	// bone 0 too, so the unit quad lies at x 10 to 11.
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

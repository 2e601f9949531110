// LOD characters from skinned nodes: the single-level geometry read back, material 0's
// triangles selected, the deformer on again afterwards, and the .clod the command writes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "export_fixture.h"
#include "host_import.h"
#include "text_log_capture.h"
#include "vyx/3d/lod_character_shape.h"
#include "vyx/misc/file.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;
namespace fs = std::filesystem;

namespace
{

// A box skinned to two bones, its first six faces of material 0 and the others of material 1.
class LodCharacterExportTest : public CExportTest
{
protected:
	// The order matters: the nodes come first, then the derived object with its skin, then the
	// materials that are handed out as raw pointers. A bone's index is its place in the AddBone
	// calls, and both the vertex weights and Map rely on it.
	void SetUp() override
	{
		CExportTest::SetUp();
		Top = addNode("Top", nullptr);
		Arm = addNode("Arm", nullptr, Top);
		Arm->SetNodeTM(0, TransMatrix(Point3(1, 0, 0)));
		TriObject* box = boxObject();
		for (int f = 0; f < 12; ++f)
			box->GetMesh().faces[f].setMatID(f < 6 ? 0 : 1);
		Derived = CreateDerivedObject(box);
		Body = addNode("Body", Derived);
		Skin = new ISkinModifier;
		Derived->AddModifier(Skin);
		Skin->AddBone(Top, Top->GetNodeTM(0));
		Skin->AddBone(Arm, Arm->GetNodeTM(0));
		ISkinModifier::CContext& c = Skin->NodeContext(Body);
		c.Points.resize(8);
		// Each vertex hangs on one bone with full weight: even vertices on bone 0 (Top), odd ones
		// on bone 1 (Arm). Vertex 5 gives 5 & 1 = 1, so it follows Arm.
		for (int i = 0; i < 8; ++i)
			c.Points[size_t(i)].Bones = {{i & 1, 1.f}};
		Multi.reset(NewDefaultMultiMtl());
		Multi->SetNumSubMtls(2);
		// Each sub-material maps a bitmap on channel 1, so that the UVs are exported.
		Map1 = std::make_unique<BitmapTex>();
		Map1->AddParamBlock(0, "map");
		param(*Map1, "apply", TYPE_BOOL, 0);
		Map1->SetMapName("skin.tga");
		for (int i = 0; i < 2; ++i)
		{
			Subs[i] = std::make_unique<Mtl>(Class_ID(2, 0));
			Subs[i]->SetSubTexmap(ID_DI, Map1.get());
			Subs[i]->AddParamBlock(0, "mtl");
			Subs[i]->GetParamBlock(0)->AddParam(ParamID(1), "mapEnables", TYPE_BOOL_TAB, 12);
			// Turns on only the ID_DI entry of the twelve, the slot in which SetSubTexmap put the
			// bitmap.
			Subs[i]->GetParamBlock(0)->SetValue(ParamID(1), 0, 1, ID_DI);
			Multi->SetSubMtl(i, Subs[i].get());
		}
		Body->SetMtl(Multi.get());
		// The indices must match the AddBone order above; the first test expects the bone names in
		// this same order.
		Map = {{Top, 0}, {Arm, 1}};
	}
	CExportVyx exporter() { return CExportVyx(false, false, false, &Ip, "Vyx Export", nullptr); }

	INode *Top = nullptr, *Arm = nullptr, *Body = nullptr;
	IDerivedObject* Derived = nullptr;
	ISkinModifier* Skin = nullptr;
	// The materials and the bitmap are owned here, while the node and the parent material get
	// plain pointers from get(), so these must outlive every export that reads them.
	std::unique_ptr<Mtl> Multi, Subs[2];
	std::unique_ptr<BitmapTex> Map1;
	TInodePtrInt Map;
};

} // namespace

TEST_F(LodCharacterExportTest, SkinnedBoxFillsTheBuildAndSelectsMaterialZero)
{
	CExportVyx e = exporter();
	CLodCharacterShapeBuild plain;
	ASSERT_TRUE(e.buildLodCharacter(plain, *Body, 0, &Map));
	// Without texture coordinates every UV is (0, 0).
	for (const CTexCoord& uv : plain.UVs)
		EXPECT_EQ(uv.U + uv.V, 0.f);

	// Material 0's faces map to the left of the texture, material 1's to the right: only the
	// left half is drawn.
	Mesh& mesh = static_cast<TriObject*>(Derived->GetObjRef())->GetMesh();
	mesh.setMapSupport(1);
	// 36 is 12 faces times 3 corners: with no map vertex shared, each face can lie in its own half
	// of the texture.
	mesh.setNumMapVerts(1, 36);
	mesh.setNumMapFaces(1, 12);
	for (int f = 0; f < 12; ++f)
	{
		// Material 0 covers U from 0 to 0.4 and material 1 from 0.6 to 1. The gap around 0.5 keeps
		// both clear of the middle, where the texels are split below.
		const float u0 = f < 6 ? 0.f : 0.6f;
		mesh.Map(1).tv[3 * f] = Point3(u0, 0, 0);
		mesh.Map(1).tv[3 * f + 1] = Point3(u0 + 0.4f, 0, 0);
		mesh.Map(1).tv[3 * f + 2] = Point3(u0, 1, 0);
		mesh.Map(1).tf[f] = TVFace(DWORD_t(3 * f), DWORD_t(3 * f + 1), DWORD_t(3 * f + 2));
	}
	// The mesh was edited in place after the first build had evaluated the node, so its dependents
	// must be told, or a cached result without the UVs could be used again.
	Derived->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	CLodCharacterShapeBuild build;
	ASSERT_TRUE(e.buildLodCharacter(build, *Body, 0, &Map));
	ASSERT_NE(build.getTexelInfos(), nullptr);
	const uint32 w = build.getTexelGridWidth(), h = build.getTexelGridHeight();
	uint32 left = 0, right = 0;
	// The grid is stored row by row, so texel (x, y) is at y * w + x.
	for (uint32 y = 0; y < h; ++y)
		for (uint32 x = 0; x < w; ++x)
			if (!build.getTexelInfos()[y * w + x].isEmpty())
				++(x < w / 2 ? left : right);
	EXPECT_GT(left, 0u);
	EXPECT_EQ(right, 0u);
	EXPECT_TRUE(Skin->IsEnabled());
	ASSERT_FALSE(build.Vertices.empty());
	EXPECT_EQ(build.SkinWeights.size(), build.Vertices.size());
	EXPECT_EQ(build.UVs.size(), build.Vertices.size());
	EXPECT_EQ(build.Normals.size(), build.Vertices.size());
	// All 12 faces stay in the geometry, 12 * 3 = 36 indices: the choice of material 0 limits the
	// texels, not the triangles.
	ASSERT_EQ(build.TriangleIndices.size(), 36u);
	for (uint32 i : build.TriangleIndices)
		EXPECT_LT(i, build.Vertices.size());
	EXPECT_EQ(build.BoneNames, (std::vector<std::string>{"Top", "Arm"}));

	// Without a bone map nothing is built.
	CLodCharacterShapeBuild none;
	EXPECT_FALSE(e.buildLodCharacter(none, *Body, 0, nullptr));
}

TEST_F(LodCharacterExportTest, UnskinnedResultLeavesTheBuildAndTurnsTheDeformerBackOn)
{
	Skin->NullContext = true; // the mesh comes out without skin
	CExportVyx e = exporter();
	CLodCharacterShapeBuild build;
	EXPECT_FALSE(e.buildLodCharacter(build, *Body, 0, &Map));
	EXPECT_TRUE(build.Vertices.empty());
	EXPECT_TRUE(build.TriangleIndices.empty());
	EXPECT_TRUE(Skin->IsEnabled());
	Skin->NullContext = false;
	EXPECT_EQ(Skin->Outstanding(), 0);

	// An object that gives no triangle mesh.
	INode* helper = addNode("Helper", new GenericObject(Class_ID(0x1234, 0), HELPER_CLASS_ID));
	EXPECT_FALSE(e.buildLodCharacter(build, *helper, 0, &Map));
}

TEST_F(LodCharacterExportTest, GeometryThatIsNotFiniteWritesNoClod)
{
	// This test goes through the global exporter, which has to be given the fixture's interface
	// before it exports.
	theCVyxExport.init(false, false, &Ip, false);
	// Index 4 is the vertex that the message below calls 5, since it counts from 1.
	static_cast<TriObject*>(Derived->GetObjRef())->GetMesh().setVert(4, Point3(0, std::nanf(""), 0));
	const fs::path path = VXTEST::workDir() / "nan_body.clod";
	VXTEST::CTextLogCapture log;
	EXPECT_FALSE(theCVyxExport.exportLodCharacter(path.string().c_str(), *Body, 0));
	EXPECT_TRUE(log.contains("$Body is not exported: its vertex 5 is not finite"));
	EXPECT_FALSE(fs::exists(path));
}

TEST_F(LodCharacterExportTest, CommandWritesAClodThatReadsBack)
{
	INode* body = nullptr;
	ASSERT_NO_FATAL_FAILURE(importSimpleSkin(body));
	// A skip inside the helper only returns from the helper, so it is checked again here before
	// body is used.
	if (IsSkipped())
		return;
	Interface* ip = GetCOREInterface();
	const fs::path path = VXTEST::workDir() / "simple_skin.clod";
	Value* args[] = {new MAXNode(body), new String(path.string()), false_value};
	EXPECT_EQ(Primitive::Find("VyxExportLodCharacter")->Fn()(args, 3), true_value);
	ASSERT_TRUE(fs::exists(path));
	CLodCharacterShapeBuild read;
	CIFile in;
	ASSERT_TRUE(in.open(path.string()));
	read.serial(in);
	EXPECT_EQ(read.Vertices.size(), 10u);
	EXPECT_EQ(read.SkinWeights.size(), read.Vertices.size());
	EXPECT_FALSE(read.BoneNames.empty());
	EXPECT_EQ(read.TriangleIndices.size() % 3, 0u);
	// Zero is also a multiple of 3, so the check above would pass on an empty list.
	EXPECT_GT(read.TriangleIndices.size(), 0u);
	EXPECT_TRUE(CExportVyx::getModifier(*body, SKIN_CLASSID)->IsEnabled());

	// A destination that cannot be written is named with the reason.
	VXTEST::CTextLogCapture log;
	// The "missing" directory is not created here, so opening the file fails with the system's
	// reason, which the log must repeat.
	const fs::path missing = VXTEST::workDir() / "missing" / "simple_skin.clod";
	Value* into[] = {new MAXNode(body), new String(missing.string()), false_value};
	EXPECT_EQ(Primitive::Find("VyxExportLodCharacter")->Fn()(into, 3), false_value);
	EXPECT_TRUE(log.contains("Cannot write '" + missing.string() + "': No such file or directory"));
	// The host's scene is shared by the whole process, so it is emptied for the tests that follow.
	ip->ResetScene();
}

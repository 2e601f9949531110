// Shapes built from nodes, and the commands that write them: a checked temporary file replaces
// the destination in one rename, and a failure keeps the old file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "export_fixture.h"
#include "host_import.h"
#include "text_log_capture.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mrm_parameters.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/skeleton_weight.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;
namespace fs = std::filesystem;

namespace
{

// A closed box of 8 corners and 12 triangles.
TriObject* boxObject()
{
	TriObject* t = CreateNewTriObject();
	Mesh& m = t->GetMesh();
	m.setNumVerts(8);
	for (int i = 0; i < 8; ++i)
		m.verts[i] = Point3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
	const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
	                          {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
	m.setNumFaces(12);
	for (int f = 0; f < 12; ++f)
		m.faces[f].setVerts(faces[f][0], faces[f][1], faces[f][2]);
	return t;
}


class ShapeExportTest : public CExportTest
{
protected:
	void SetUp() override
	{
		CExportTest::SetUp();
		registerSerial3d();
		static int counter = 0;
		Dir = VXTEST::workDir() / ("shape_export_" + std::to_string(++counter));
		fs::create_directories(Dir);
	}
	// The checked file a failed move kept, named by its warning. Tests run in parallel share
	// the temporary folder, so a test removes only the files its own log names.
	static fs::path keptCheckedFile(const VXTEST::CTextLogCapture& log)
	{
		const std::string start = "Cannot move '";
		for (const auto& line : log.Lines)
		{
			const size_t at = line.Text.find(start);
			if (at == std::string::npos)
				continue;
			const size_t from = at + start.size(), end = line.Text.find('\'', from);
			if (end != std::string::npos)
				return line.Text.substr(from, end - from);
		}
		return {};
	}
	CExportVyx exporter(bool view = false) { return CExportVyx(false, view, false, &Ip, "Vyx Export", nullptr); }
	void useExporter()
	{
		theCVyxExport.init(false, false, &Ip, false);
	}
	fs::path Dir;
};

} // namespace

TEST_F(ShapeExportTest, MeshNodesBecomePlainOrMRMShapes)
{
	INode* box = addNode("Box01", boxObject());
	CExportVyx e = exporter();
	std::unique_ptr<IShape> shape(e.buildShape(*box, 0, nullptr, true));
	auto* mesh = dynamic_cast<CMesh*>(shape.get());
	ASSERT_NE(mesh, nullptr);
	EXPECT_GT(mesh->getVertexBuffer().getNumVertices(), 0u);
	EXPECT_EQ(mesh->getDistMax(), 1000.f);

	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_LOD_DIST_MAX, -5.f);
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_MRM_ACTIVE, 1);
	shape.reset(e.buildShape(*box, 0, nullptr, true));
	ASSERT_NE(dynamic_cast<CMeshMRM*>(shape.get()), nullptr);
	EXPECT_EQ(shape->getDistMax(), -1.f);

	// Without LODs allowed the distance keeps the shape's own default.
	shape.reset(e.buildShape(*box, 0, nullptr, false));
	EXPECT_EQ(shape->getDistMax(), -1.f);
}

TEST_F(ShapeExportTest, HelpersWithoutShapesAndObjectlessNodesGiveNone)
{
	INode* empty = addNode("nothing", nullptr);
	CExportVyx e = exporter();
	EXPECT_EQ(e.buildShape(*empty, 0, nullptr, true), nullptr);
	INode* remanence = addNode("trail", boxObject());
	CExportVyx::setScriptAppData(*remanence, VYX3D_APPDATA_USE_REMANENCE, 1);
	EXPECT_EQ(e.buildShape(*remanence, 0, nullptr, true), nullptr);
}

TEST_F(ShapeExportTest, MeshBaseBuildReadsTheNodeProperties)
{
	INode* box = addNode("Box01", boxObject());
	box->SetCastShadows(FALSE);
	CExportVyx e = exporter();
	struct Case
	{
		int Camera, Attenuation;
		uint32 Mode;
		bool Local;
	} cases[] = {{0, 0, 0, false}, {1, 1, 1, true}, {2, 2, 2, false}, {3, 1, 2, true}, {-4, 0, 0, false}};
	for (const Case& c : cases)
	{
		CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_CAMERA_COLLISION_MESH_GENERATION, c.Camera);
		CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_VERTEX_LIGHT_ATTENUATION, c.Attenuation);
		CMeshBase::CMeshBaseBuild base;
		CMaxBaseBuild max;
		CMatrix m;
		m.setPos(CVector(1, 2, 3));
		m.scale(2.f);
		e.buildBaseMeshInterface(base, max, *box, 0, m);
		EXPECT_EQ(base.CollisionMeshGeneration, c.Mode) << c.Camera;
		EXPECT_EQ(base.UseLightingLocalAttenuation, c.Local) << c.Attenuation;
		EXPECT_FALSE(base.bCastShadows);
		EXPECT_TRUE(base.bRcvShadows);
		EXPECT_EQ(base.Materials.size(), 1u);
		EXPECT_TRUE((base.DefaultPos - CVector(1, 2, 3)).norm() < 1e-5f);
		EXPECT_TRUE((base.DefaultScale - CVector(2, 2, 2)).norm() < 1e-5f);
	}
}

TEST_F(ShapeExportTest, MRMParametersKeepDefaultsAndRefuseBadReductions)
{
	INode* box = addNode("Box01", boxObject());
	CMRMParameters p;
	CExportVyx::buildMRMParameters(*box, p);
	EXPECT_EQ(p.StepCount, 11);
	EXPECT_EQ(p.Divisor, 20);
	EXPECT_EQ(p.SkinReduction, 1);
	EXPECT_EQ(p.DistanceCoarsest, 200.f);
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_MRM_STEPS, 4);
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_MRM_DIST_MIDDLE, 12.5f);
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_MRM_SKIN_REDUCTION, 2);
	CExportVyx::buildMRMParameters(*box, p);
	EXPECT_EQ(p.StepCount, 4);
	EXPECT_EQ(p.DistanceMiddle, 12.5f);
	EXPECT_EQ(p.SkinReduction, 2);
	VXTEST::CAssertCounter asserts;
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_MRM_SKIN_REDUCTION, 7);
	CExportVyx::buildMRMParameters(*box, p);
	EXPECT_EQ(p.SkinReduction, 2);
	EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(ShapeExportTest, DefaultTransformComposesAndCopies)
{
	CMatrix m;
	composeDefaultTransform(m, CVector(2, 2, 2), CQuat(), CVector(1, 0, 0));
	EXPECT_TRUE((m.mulPoint(CVector(1, 1, 1)) - CVector(3, 2, 2)).norm() < 1e-5f);
	CMeshBase::CMeshBaseBuild a, b;
	a.DefaultScale = CVector(3, 3, 3);
	a.DefaultPos = CVector(0, 5, 0);
	a.CollisionMeshGeneration = 2;
	a.bCastShadows = true;
	copyDefaultTransform(b, a);
	EXPECT_EQ(b.DefaultScale, a.DefaultScale);
	EXPECT_EQ(b.DefaultPos, a.DefaultPos);
	EXPECT_EQ(b.CollisionMeshGeneration, 2u);
	EXPECT_FALSE(b.bCastShadows);
}

TEST_F(ShapeExportTest, ExportMeshReplacesTheDestinationWithTheCheckedFile)
{
	INode* box = addNode("Box01", boxObject());
	useExporter();
	const fs::path dest = Dir / "box.shape";
	writeAll(dest, "old");
	VXTEST::CTextLogCapture log;
	ASSERT_TRUE(theCVyxExport.exportMesh(dest.string().c_str(), *box, 0));
	EXPECT_TRUE(log.contains("MOVE " + CPath::tempDirectory() + "_vyx_export_mesh_"));
	EXPECT_TRUE(log.contains(" -> " + dest.string()));
	std::unique_ptr<IShape> back = readShape(dest);
	ASSERT_NE(dynamic_cast<CMesh*>(back.get()), nullptr);
	EXPECT_GT(static_cast<CMesh*>(back.get())->getVertexBuffer().getNumVertices(), 0u);
	EXPECT_EQ(fs::status(dest).permissions() & fs::perms::owner_read, fs::perms::owner_read);

	// A truncated and a damaged copy are refused by the reader.
	const std::string bytes = readAll(dest);
	writeAll(Dir / "cut.shape", bytes.substr(0, bytes.size() / 2));
	EXPECT_EQ(readShape(Dir / "cut.shape"), nullptr);
	std::string damaged = bytes;
	for (size_t i = 8; i < damaged.size(); i += 7)
		damaged[i] = char(0xff);
	writeAll(Dir / "bad.shape", damaged);
	readShape(Dir / "bad.shape"); // an exception or a shape, never a crash
}

TEST_F(ShapeExportTest, FailedExportsKeepTheOldFile)
{
	useExporter();
	const fs::path dest = Dir / "keep.shape";
	writeAll(dest, "old");
	INode* empty = addNode("nothing", nullptr);
	EXPECT_FALSE(theCVyxExport.exportMesh(dest.string().c_str(), *empty, 0));
	INode* trail = addNode("trail", boxObject());
	CExportVyx::setScriptAppData(*trail, VYX3D_APPDATA_USE_REMANENCE, 1);
	EXPECT_FALSE(theCVyxExport.exportMesh(dest.string().c_str(), *trail, 0));
	EXPECT_EQ(readAll(dest), "old");

	// A destination the checked file cannot replace: false, and the checked file stays.
	INode* box = addNode("Box01", boxObject());
	const fs::path blocked = Dir / "blocked.shape";
	fs::create_directories(blocked / "inside");
	VXTEST::CTextLogCapture log;
	EXPECT_FALSE(theCVyxExport.exportMesh(blocked.string().c_str(), *box, 0));
	EXPECT_FALSE(log.contains("MOVE "));
	EXPECT_TRUE(fs::is_directory(blocked / "inside"));
	const fs::path kept = keptCheckedFile(log);
	ASSERT_FALSE(kept.empty());
	EXPECT_TRUE(fs::exists(kept));
	fs::remove(kept);
}

TEST_F(ShapeExportTest, CheckedFileReplacesAcrossFileSystems)
{
	const fs::path shm = "/dev/shm";
	if (!fs::is_directory(shm) || fs::status(shm).type() != fs::file_type::directory)
		GTEST_SKIP() << "no second file system";
	const fs::path checked = shm / ("vyx_checked_" + std::to_string(::getpid()));
	writeAll(checked, "new");
	const fs::path dest = Dir / "far.shape";
	writeAll(dest, "old");
	ASSERT_TRUE(replaceWithCheckedFile(dest.string(), checked.string()));
	EXPECT_EQ(readAll(dest), "new");
	EXPECT_FALSE(fs::exists(checked));
	for (const auto& entry : fs::directory_iterator(Dir))
		EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();

	// Into a missing folder: false, both files kept.
	writeAll(checked, "newer");
	EXPECT_FALSE(replaceWithCheckedFile((Dir / "missing" / "x.shape").string(), checked.string()));
	EXPECT_EQ(readAll(checked), "newer");
	EXPECT_EQ(readAll(dest), "new");
	fs::remove(checked);
}

TEST_F(ShapeExportTest, SkeletonWeightsOfTheMarkedNodes)
{
	INode* arm = addNode("Arm", boxObject());
	INode* leg = addNode("Leg", boxObject());
	const fs::path dest = Dir / "arm.swt";
	const std::vector<INode*> nodes{leg, arm};
	VXTEST::CTextLogCapture log;
	EXPECT_FALSE(theCVyxExport.exportSWT(dest.string().c_str(), nodes));
	EXPECT_TRUE(log.contains("No node found with a SWT Modifier"));
	EXPECT_FALSE(fs::exists(dest));

	CExportVyx::setScriptAppData(*arm, VYX3D_APPDATA_SKELETON_WEIGHT, 1);
	CExportVyx::setScriptAppData(*arm, VYX3D_APPDATA_SKELETON_WEIGHT_VALUE, 0.5f);
	ASSERT_TRUE(theCVyxExport.exportSWT(dest.string().c_str(), nodes));
	CSkeletonWeight back;
	CIFile in;
	ASSERT_TRUE(in.open(dest.string()));
	back.serial(in);
	ASSERT_EQ(back.getNumNodes(), 3u);
	const char* names[] = {"Arm.rotquat", "Arm.pos", "Arm.scale"};
	for (uint32 i = 0; i < 3; ++i)
	{
		EXPECT_EQ(back.getNodeName(i), names[i]);
		EXPECT_EQ(back.getNodeWeight(i), 0.5f);
	}
}

TEST_F(ShapeExportTest, ExportShapeScriptFunction)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	INode* box = ip->CreateObjectNode(boxObject());
	box->SetName("Box01");
	Primitive* fn = Primitive::Find("VyxExportShape");
	ASSERT_NE(fn, nullptr);
	const fs::path dest = Dir / "scripted.shape";
	Value* args[] = {new MAXNode(box), new String(dest.string())};
	EXPECT_THROW(fn->Fn()(args, 1), ArgCountError);
	try
	{
		fn->Fn()(args, 3);
	}
	catch (const ArgCountError& e)
	{
		EXPECT_NE(std::string(e.what()).find("export_shape"), std::string::npos);
	}

	for (uint32_t key : {VYX3D_APPDATA_DONT_EXPORT, VYX3D_APPDATA_COLLISION})
	{
		CExportVyx::setScriptAppData(*box, key, 1);
		VXTEST::CTextLogCapture log;
		EXPECT_EQ(fn->Fn()(args, 2), false_value);
		EXPECT_FALSE(log.contains("ret"));
		EXPECT_FALSE(fs::exists(dest));
		CExportVyx::setScriptAppData(*box, key, 0);
	}
	VXTEST::CTextLogCapture log;
	EXPECT_EQ(fn->Fn()(args, 2), true_value);
	EXPECT_TRUE(log.contains("ret"));
	EXPECT_NE(dynamic_cast<CMesh*>(readShape(dest).get()), nullptr);
	ip->ResetScene();
}

TEST_F(ShapeExportTest, SkinnedModelOfTheTestModelsExportsAndReadsBack)
{
	const std::string model = "/usr/share/assimp/models/glTF2/simple_skin/simple_skin.gltf";
	if (!fs::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::string error;
	ASSERT_TRUE(ImportModel(ip, model, &error)) << error;
	INode* body = ip->GetINodeByName("nodes[0]");
	ASSERT_NE(body, nullptr);
	theCVyxExport.init(false, false, ip, false);
	const fs::path dest = Dir / "simple_skin.shape";
	ASSERT_TRUE(theCVyxExport.exportMesh(dest.string().c_str(), *body, ip->GetTime()));
	std::unique_ptr<IShape> back = readShape(dest);
	auto* mesh = dynamic_cast<CMesh*>(back.get());
	ASSERT_NE(mesh, nullptr);
	EXPECT_GT(mesh->getVertexBuffer().getNumVertices(), 0u);
	EXPECT_GE(mesh->getNbMaterial(), 1u);
	ip->ResetScene();
}

TEST_F(ShapeExportTest, ParticleHelperStaysAParticleSystemWithRemanenceSet)
{
	const fs::path ps = Dir / "fire.ps";
	{
		CParticleSystemShape saved;
		COFile f;
		ASSERT_TRUE(f.open(ps.string()));
		CShapeStream stream(&saved);
		stream.serial(f);
		f.close();
	}
	GenericObject* obj = new GenericObject(VYX_PARTICLE_SYSTEM_CLASS_ID, HELPER_CLASS_ID);
	obj->AddParamBlock(0, "ps");
	IParamBlock2* b = obj->GetParamBlock(0);
	b->AddParam(ParamID(1), "ps_file_name", TYPE_STRING);
	b->SetValue(ParamID(1), 0, ps.string().c_str());
	INode* helper = addNode("fire", obj);
	CExportVyx::setScriptAppData(*helper, VYX3D_APPDATA_USE_REMANENCE, 1);
	CExportVyx e = exporter();
	std::unique_ptr<IShape> shape(e.buildShape(*helper, 0, nullptr, true));
	EXPECT_NE(dynamic_cast<CParticleSystemShape*>(shape.get()), nullptr);
}

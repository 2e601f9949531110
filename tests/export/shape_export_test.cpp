// Shapes built from nodes (plain, MRM, skinned MRM and multi-LOD meshes), and the commands that
// write them: a checked temporary file replaces the destination in one rename, and a failure
// keeps the old file.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <set>

#include "export_fixture.h"
#include "host_import.h"
#include "text_log_capture.h"
#include "unit_patch_object.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/mesh_multi_lod.h"
#include "vyx/3d/mesh_vp_per_pixel_light.h"
#include "vyx/3d/mesh_vp_wind_tree.h"
#include "vyx/3d/mrm_parameters.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/skeleton_weight.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/path.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;
namespace fs = std::filesystem;

namespace
{

// Gives each test a folder of its own and two ways to export. exporter() returns an object whose
// buildShape hands back a shape in memory, for tests of the content; useExporter() prepares the
// global theCVyxExport, whose commands write files, for tests of what happens on disk.
class ShapeExportTest : public CExportTest
{
protected:
	void SetUp() override
	{
		CExportTest::SetUp();
		registerSerial3d();
		// The static counter numbers the tests run by this process, so each gets a different
		// folder and finds no file of another.
		static int counter = 0;
		Dir = VXTEST::workDir() / ("shape_export_" + std::to_string(++counter));
		fs::create_directories(Dir);
	}
	// The checked file a failed move kept, named by its warning. Tests run in parallel share
	// the temporary folder, so a test removes only the files its own log names.
	// The checked files an export leaves in the temporary folder.
	static std::set<std::string> checkedFiles()
	{
		// Full paths are kept, so that leftBehind can ask for each file again without knowing the
		// folder.
		std::set<std::string> names;
		for (const auto& e : fs::directory_iterator(VXMISC::CPath::tempDirectory()))
			if (e.path().filename().string().rfind("_vyx_export_mesh_", 0) == 0)
				names.insert(e.path().string());
		return names;
	}
	// The checked files left behind since `before`: a test program exporting at the same time
	// makes files of its own for a moment (seconds, for a large export under the sanitizers on a
	// loaded machine), so only a file that stays ten seconds was left by this one.
	static std::set<std::string> leftBehind(const std::set<std::string>& before)
	{
		// The new files are listed once and then polled, up to 1000 times with 10 ms between.
		// Files that vanish are dropped, and those made after the listing are not looked at. With
		// nothing new the loop does not run, so the usual case costs no wait.
		std::set<std::string> left;
		for (const std::string& f : checkedFiles())
			if (!before.count(f))
				left.insert(f);
		for (int i = 0; i < 1000 && !left.empty(); ++i)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
			// erase returns the iterator after the removed entry, so the loop steps forward itself
			// only when the file is still there.
			for (auto it = left.begin(); it != left.end();)
				it = fs::exists(*it) ? std::next(it) : left.erase(it);
		}
		return left;
	}
	// The view flag is the second constructor argument. With it set, LODs marked coarse are built
	// as ordinary ones, which CoarseLodOfASkinnedMRMNodeIsAPlainGeometry relies on.
	CExportVyx exporter(bool view = false) { return CExportVyx(false, view, false, &Ip, "Vyx Export", nullptr); }
	// Call this before exportMesh or exportSWT. The exporter is a global, and
	// SkinnedModelOfTheTestModelsExportsAndReadsBack initialises the same one with the core
	// interface in place of Ip.
	void useExporter() { theCVyxExport.init(false, false, &Ip, false); }
	fs::path Dir;
};

} // namespace

// The MRM property alone decides between the two classes here: the same box gives a CMesh without
// it and a CMeshMRM with it.
TEST_F(ShapeExportTest, MeshNodesBecomePlainOrMRMShapes)
{
	INode* box = addNode("Box01", boxObject());
	CExportVyx e = exporter();
	// buildShape returns a raw pointer that the caller owns, hence the unique_ptr. The arguments
	// are the node, the time, the bone map (none here) and whether LODs are allowed.
	std::unique_ptr<IShape> shape(e.buildShape(*box, 0, nullptr, true));
	auto* mesh = dynamic_cast<CMesh*>(shape.get());
	ASSERT_NE(mesh, nullptr);
	EXPECT_GT(mesh->getVertexBuffer().getNumVertices(), 0u);
	// No distance is stored on the node yet, so this is the default of the property.
	EXPECT_EQ(mesh->getDistMax(), 1000.f);

	// A negative distance means no limit and is brought to one value: -5 is stored, -1 comes out.
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_LOD_DIST_MAX, -5.f);
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_MRM_ACTIVE, 1);
	shape.reset(e.buildShape(*box, 0, nullptr, true));
	ASSERT_NE(dynamic_cast<CMeshMRM*>(shape.get()), nullptr);
	EXPECT_EQ(shape->getDistMax(), -1.f);

	// Without LODs allowed the distance keeps the shape's own default.
	shape.reset(e.buildShape(*box, 0, nullptr, false));
	EXPECT_EQ(shape->getDistMax(), -1.f);
}

// A per-pixel lit material gives the mesh its program, kept through the shape's file.
TEST_F(ShapeExportTest, PerPixelLitMeshKeepsItsProgramThroughTheFile)
{
	// Shader types 7 and 8 both give the per-pixel program and differ in the specular flag, which
	// is on for 7 and off for 8.
	for (const auto& [type, specular] : {std::pair{7, true}, std::pair{8, false}})
	{
		SCOPED_TRACE(type);
		Ip.SceneMaterials().push_back(std::make_unique<Mtl>(VYX_MATERIAL_CLASS_ID));
		Mtl* m = Ip.SceneMaterials().back().get();
		m->AddParamBlock(0, "mtl");
		param(*m, "iShaderType", TYPE_INT, type);
		INode* box = addNode("Box01", boxObject());
		box->SetMtl(m);
		std::unique_ptr<IShape> shape(exporter().buildShape(*box, 0, nullptr, true));
		ASSERT_TRUE(dynamic_cast<CMesh*>(shape.get()));
		CMemStream saved;
		CShapeStream out(shape.get());
		out.serial(saved);
		// The same memory stream is written and then read. Without the switch the second serial
		// would write again and leave the input shape empty.
		saved.switchMode();
		CShapeStream in;
		in.serial(saved);
		std::unique_ptr<IShape> back(in.getShapePointer());
		// The built shape and the one read back go through the same checks. A failure on the first
		// points at the builder, a failure on the second alone at the serialisation.
		for (IShape* s : {shape.get(), back.get()})
		{
			auto* mesh = dynamic_cast<CMesh*>(s);
			ASSERT_TRUE(mesh);
			auto* program = dynamic_cast<CMeshVPPerPixelLight*>(mesh->getMeshGeom().getMeshVertexProgram());
			ASSERT_TRUE(program);
			EXPECT_EQ(program->SpecularLighting, specular);
		}
	}
}

// Neither a node without an object nor a mesh with the remanence property gives a shape. The box
// itself would export well, so its null result comes from the property.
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
	// The camera value is clamped to 0..2, so 3 gives mode 2 and -4 gives mode 0. The attenuation
	// is not clamped but compared: 1 turns the local attenuation on, while 2 leaves it off.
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
		// Scaling after setPos multiplies the axes and leaves the position alone, so the build
		// must split the matrix into position (1, 2, 3) and scale 2 again.
		m.scale(2.f);
		e.buildBaseMeshInterface(base, max, *box, 0, m);
		EXPECT_EQ(base.CollisionMeshGeneration, c.Mode) << c.Camera;
		EXPECT_EQ(base.UseLightingLocalAttenuation, c.Local) << c.Attenuation;
		// Casting was turned off on the node and receiving was not touched, which shows that the
		// two flags are read separately.
		EXPECT_FALSE(base.bCastShadows);
		EXPECT_TRUE(base.bRcvShadows);
		// The node has no material, yet one entry is made, so that its faces have something to
		// refer to.
		EXPECT_EQ(base.Materials.size(), 1u);
		EXPECT_TRUE((base.DefaultPos - CVector(1, 2, 3)).norm() < 1e-5f);
		EXPECT_TRUE((base.DefaultScale - CVector(2, 2, 2)).norm() < 1e-5f);
	}
}

TEST_F(ShapeExportTest, MRMParametersKeepDefaultsAndRefuseBadReductions)
{
	INode* box = addNode("Box01", boxObject());
	CMRMParameters p;
	// No MRM property is stored on the node yet, so these four numbers are the defaults.
	CExportVyx::buildMRMParameters(*box, p);
	EXPECT_EQ(p.StepCount, 11);
	EXPECT_EQ(p.Divisor, 20);
	EXPECT_EQ(p.SkinReduction, 1);
	EXPECT_EQ(p.DistanceCoarsest, 200.f);
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_MRM_STEPS, 4);
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_MRM_DIST_MIDDLE, 12.5f);
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_MRM_SKIN_REDUCTION, 2);
	// The same record is filled again. The later check of a refused value depends on what this
	// call leaves in it.
	CExportVyx::buildMRMParameters(*box, p);
	EXPECT_EQ(p.StepCount, 4);
	EXPECT_EQ(p.DistanceMiddle, 12.5f);
	EXPECT_EQ(p.SkinReduction, 2);
	// Another (which an export refuses first) keeps the record's.
	VXTEST::CAssertCounter asserts;
	// 7 lies outside 0..2. The field then keeps the 2 of the call before, not the default 1, and
	// no assertion is raised. A fresh record here would not tell these cases apart.
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_MRM_SKIN_REDUCTION, 7);
	CExportVyx::buildMRMParameters(*box, p);
	EXPECT_EQ(p.SkinReduction, 2);
	EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(ShapeExportTest, DefaultTransformComposesAndCopies)
{
	CMatrix m;
	// The scale comes before the move: (1, 1, 1) becomes (2, 2, 2) and then (3, 2, 2). Moving
	// first would give (4, 2, 2).
	composeDefaultTransform(m, CVector(2, 2, 2), CQuat(), CVector(1, 0, 0));
	EXPECT_TRUE((m.mulPoint(CVector(1, 1, 1)) - CVector(3, 2, 2)).norm() < 1e-5f);
	CMeshBase::CMeshBaseBuild a, b;
	a.DefaultScale = CVector(3, 3, 3);
	a.DefaultPos = CVector(0, 5, 0);
	a.CollisionMeshGeneration = 2;
	a.bCastShadows = true;
	// The destination is the first argument. Position, scale and the collision mode travel; the
	// shadow flag, which is not part of the placement, stays as b had it.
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
	// Text that is no shape stands at the destination, so a readable shape afterwards proves that
	// the file was replaced.
	writeAll(dest, "old");
	VXTEST::CTextLogCapture log;
	ASSERT_TRUE(theCVyxExport.exportMesh(dest.string().c_str(), *box, 0));
	// The log line names both ends of the move: the file in the temporary folder with its fixed
	// prefix, and the destination.
	EXPECT_TRUE(log.contains("MOVE " + CPath::tempDirectory() + "_vyx_export_mesh_"));
	EXPECT_TRUE(log.contains(" -> " + dest.string()));
	std::unique_ptr<IShape> back = readShape(dest);
	ASSERT_NE(dynamic_cast<CMesh*>(back.get()), nullptr);
	EXPECT_GT(static_cast<CMesh*>(back.get())->getVertexBuffer().getNumVertices(), 0u);
	EXPECT_EQ(fs::status(dest).permissions() & fs::perms::owner_read, fs::perms::owner_read);

	// A truncated and a damaged copy are refused by the reader.
	const std::string bytes = readAll(dest);
	// Half of the file is a valid beginning without an end. The reader must answer with null and
	// not with a partly filled shape.
	writeAll(Dir / "cut.shape", bytes.substr(0, bytes.size() / 2));
	EXPECT_EQ(readShape(Dir / "cut.shape"), nullptr);
	std::string damaged = bytes;
	// The first eight bytes are left as they are, so reading gets past the start of the file
	// before it meets damage. From there every seventh byte becomes 0xff, which hits counts and
	// lengths as well as plain values.
	for (size_t i = 8; i < damaged.size(); i += 7)
		damaged[i] = char(0xff);
	writeAll(Dir / "bad.shape", damaged);
	readShape(Dir / "bad.shape"); // an exception or a shape, never a crash
}

TEST_F(ShapeExportTest, WindTreeNodeWritesItsProgramAndRawColours)
{
	// A box whose colour channel carries the tree data, under a dark material.
	TriObject* tri = boxObject();
	// Map channel 0 is the host's vertex colour channel. All face corners share its single entry,
	// so every exported vertex must carry the same colour and one expected value serves for all.
	Mesh& m = tri->GetMesh();
	m.setMapSupport(0);
	m.setNumMapVerts(0, 1);
	m.setNumMapFaces(0, m.getNumFaces());
	m.mapVerts(0)[0] = Point3(0.5f, 0.25f, 1.f);
	for (int f = 0; f < m.getNumFaces(); ++f)
		m.mapFaces(0)[f].setTVerts(0, 0, 0);
	INode* box = addNode("tree", tri);
	// Program id 1 selects the wind tree; 0, at the end of the test, selects no program.
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_VERTEX_PROGRAM_ID, 1);
	CVPWindTreeAppData wind;
	wind.FreqScale = 3.f;
	wind.DistScale = 0.5f;
	wind.SpecularLighting = 1;
	// These are percentages, different for each level and reaching 0 and 100, so that a mixed-up
	// level or a lost end of the range shows.
	const int freq[3] = {10, 40, 100}, windDep[3] = {0, 25, 70}, xy[3] = {50, 20, 1}, z[3] = {5, 0, 90},
	          bias[3] = {0, 50, 100};
	for (int l = 0; l < 3; ++l)
	{
		wind.Frequency[l] = freq[l];
		wind.FrequencyWindDep[l] = windDep[l];
		wind.DistXY[l] = xy[l];
		wind.DistZ[l] = z[l];
		wind.Bias[l] = bias[l];
	}
	CExportVyx::setScriptAppDataVPWT(*box, wind);
	useExporter();

	// One node is exported both ways, as the plain and the MRM builder must each attach the
	// program and keep the raw colours.
	for (const bool mrm : {false, true})
	{
		SCOPED_TRACE(mrm ? "MRM" : "plain");
		CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_MRM_ACTIVE, mrm ? 1 : 0);
		const fs::path dest = Dir / (mrm ? "tree_mrm.shape" : "tree.shape");
		ASSERT_TRUE(theCVyxExport.exportMesh(dest.string().c_str(), *box, 0));
		std::unique_ptr<IShape> back = readShape(dest);
		ASSERT_NE(back, nullptr);
		const IMeshVertexProgram* program = nullptr;
		const CVertexBuffer* vb = nullptr;
		uint32 firstVertex = 0; // the MRM geomorph slots come first and are filled when drawn
		if (auto* plain = dynamic_cast<CMesh*>(back.get()))
		{
			program = plain->getMeshGeom().getMeshVertexProgram();
			vb = &plain->getVertexBuffer();
		}
		else if (auto* reduced = dynamic_cast<CMeshMRM*>(back.get()))
		{
			const CMeshMRMGeom& geom = reduced->getMeshGeom();
			program = geom.getMeshVertexProgram();
			vb = &geom.getVertexBuffer();
			// The geomorph slots are shared by all LODs, so the LOD with the most geomorphs tells
			// where the fixed vertices begin. The colour check must start there, since the slots
			// before it hold no colours yet.
			for (uint32 l = 0; l < geom.getNbLod(); ++l)
				firstVertex = std::max(firstVertex, uint32(geom.getLod(l).Geomorphs.size()));
		}
		ASSERT_EQ(mrm, dynamic_cast<CMeshMRM*>(back.get()) != nullptr);
		auto* tree = dynamic_cast<const CMeshVPWindTree*>(program);
		ASSERT_NE(tree, nullptr);
		EXPECT_TRUE(tree->SpecularLighting);
		for (int l = 0; l < 3; ++l)
		{
			// Each value is its percentage times a common scale. For level 0 the frequency is 3 *
			// 10 / 100 = 0.3, and the XY amplitude is 0.5 * 50 / 100 = 0.25.
			EXPECT_FLOAT_EQ(tree->Frequency[l], 3.f * float(freq[l]) / 100) << l;
			EXPECT_FLOAT_EQ(tree->WindFrequencyFactor[l], float(windDep[l]) / 100 * 3.f) << l;
			EXPECT_FLOAT_EQ(tree->AmplitudeXY[l], 0.5f * float(xy[l]) / 100) << l;
			EXPECT_FLOAT_EQ(tree->AmplitudeZ[l], float(z[l]) / 100 * 0.5f) << l;
		}
		// The bias is mapped from 0..100 to -2..2 without either scale: 0 gives -2, 50 gives 0 and
		// 100 gives 2.
		EXPECT_FLOAT_EQ(tree->Bias[0], -2.f);
		EXPECT_FLOAT_EQ(tree->Bias[1], 0.f);
		EXPECT_FLOAT_EQ(tree->Bias[2], 2.f);

		// The colours are the channel's, unmodulated by the material.
		ASSERT_TRUE(vb->getVertexFormat() & CVertexBuffer::PrimaryColorFlag);
		ASSERT_GT(vb->getNumVertices(), firstVertex);
		CVertexBufferRead read;
		vb->lock(read);
		for (uint32 v = firstVertex; v < vb->getNumVertices(); ++v)
		{
			const CRGBA c = *static_cast<const CRGBA*>(read.getColorPointer(v));
			// The channel value (0.5, 0.25, 1) times 255 is (127.5, 63.75, 255), rounded to 128,
			// 64 and 255. Alpha is full.
			EXPECT_EQ(c, CRGBA(128, 64, 255, 255)) << v;
		}
	}

	// Without the property the build has no program.
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_VERTEX_PROGRAM_ID, 0);
	// The last round of the loop left MRM on, which would give a CMeshMRM and fail the cast below.
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_MRM_ACTIVE, 0);
	std::unique_ptr<IShape> shape(exporter().buildShape(*box, 0, nullptr, true));
	auto* plain = dynamic_cast<CMesh*>(shape.get());
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(plain->getMeshGeom().getMeshVertexProgram(), nullptr);
}

// Goes through the ways an export can fail, from a node without a shape to a destination that
// cannot be written. The refusals share one destination holding "old", so a write that slipped
// through would show at the next check.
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
	// A transform that is not finite, its own or its parent's, would write NaN vertices.
	for (bool ofParent : {false, true})
	{
		// Both nodes are made anew in each round, so the bad transform of the first round is not
		// carried into the second.
		INode* parent = addNode("Far", boxObject());
		INode* nowhere = addNode("Nowhere", boxObject(), parent);
		(ofParent ? parent : nowhere)->SetNodeTM(0, TransMatrix(Point3(std::numeric_limits<float>::quiet_NaN(), 0, 0)));
		VXTEST::CTextLogCapture log;
		EXPECT_FALSE(theCVyxExport.exportMesh(dest.string().c_str(), *nowhere, 0));
		// The message names the exported node in both rounds, also when the bad number sits in its
		// parent.
		EXPECT_TRUE(log.contains("$Nowhere is not exported: its transform is not finite")) << ofParent;
		EXPECT_EQ(readAll(dest), "old");
	}
	// Nor geometry that is not finite, or so large that its normals and bounds overflow.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	FPO* land = unitPatchObject();
	// The index here counts from 0 and the message counts from 1, so verts[2] is told as vertex 3.
	land->patch.verts[2].p.y = nan;
	// -3e38 is itself a finite float, as the largest is about 3.4e38, so a test of each coordinate
	// lets it pass. Lengths computed from it overflow, and for that the size has its own check and
	// its own message.
	const std::pair<Object*, std::string> unsound[] = {
	    {boxObject(Point3(0, nan, 0)), "$Unsound is not exported: its vertex 1 is not finite"},
	    {boxObject(Point3(-3e38f, 0, 0)), "$Unsound is not exported: its size is too large to be finite"},
	    {land, "$Unsound is not exported: its vertex 3 is not finite"},
	};
	for (const auto& [object, reason] : unsound)
	{
		INode* node = addNode("Unsound", object);
		VXTEST::CTextLogCapture log;
		EXPECT_FALSE(theCVyxExport.exportMesh(dest.string().c_str(), *node, 0));
		EXPECT_TRUE(log.contains(reason)) << reason;
		EXPECT_EQ(readAll(dest), "old");
	}

	// A destination the checked file cannot replace, or in a missing folder: false, the warning
	// names the destination and why, and the checked file is gone.
	INode* box = addNode("Box01", boxObject());
	const fs::path blocked = Dir / "blocked.shape";
	// The entry inside makes the folder one that a rename cannot replace. It also lets the last
	// line of the test see that nothing in the folder was removed.
	fs::create_directories(blocked / "inside");
	// Taken before the failing exports: files that other test programs have already made are then
	// not counted as left behind.
	const std::set<std::string> before = checkedFiles();
	// A folder is told as one, also where the rename says it is busy.
	for (auto [path, why] : {std::pair{blocked, "it is a folder"},
	                         {fs::path("/"), "it is a folder"},
	                         {Dir / "missing" / "x.shape", "No such file or directory"}})
	{
		VXTEST::CTextLogCapture log;
		EXPECT_FALSE(theCVyxExport.exportMesh(path.string().c_str(), *box, 0));
		// The MOVE line belongs to a move that succeeded, so a log with a failure must not hold
		// it.
		EXPECT_FALSE(log.contains("MOVE "));
		EXPECT_TRUE(log.contains("Cannot write '" + path.string() + "': " + why)) << path;
		EXPECT_EQ(leftBehind(before), std::set<std::string>());
	}
	EXPECT_TRUE(fs::is_directory(blocked / "inside"));
}

// The write of the temporary file fails here, before the destination is touched. The user must be
// told that first error; a reader opening the already removed file would report a misleading
// second one.
TEST_F(ShapeExportTest, ACheckedFileThatCannotBeWrittenIsToldByItsWriteError)
{
	// A full disk: the reason is the write's, not a read of the removed file.
	INode* box = addNode("Box01", boxObject());
	useExporter();
	const fs::path dest = Dir / "full.shape";
	writeAll(dest, "old");
	const std::set<std::string> before = checkedFiles();
	VXTEST::CTextLogCapture log;
	{
		// The limit of 64 bytes is smaller than the shape and holds inside this block. It must end
		// before the checks, which run with the normal limit again.
		VXTEST::CFileSizeLimit full(64);
		EXPECT_FALSE(theCVyxExport.exportMesh(dest.string().c_str(), *box, 0));
	}
	EXPECT_TRUE(log.contains("Shape serialization failed!"));
	// The warning names the temporary file and not the destination, because that is the file whose
	// write failed.
	EXPECT_TRUE(log.contains("Cannot write '" + CPath::tempDirectory() + "_vyx_export_mesh_"));
	EXPECT_TRUE(log.contains("': File too large"));
	EXPECT_FALSE(log.contains("Failed to open file"));
	EXPECT_FALSE(log.contains("MOVE "));
	EXPECT_EQ(readAll(dest), "old");
	EXPECT_EQ(leftBehind(before), std::set<std::string>());
}

namespace
{
// The observer is a plain function without a context argument, so it records into a variable at
// namespace scope. A test must clear it before use.
std::vector<std::string> SyncSteps;
void recordSyncStep(const char* step, const std::string& path)
{
	SyncSteps.push_back(std::string(step) + " " + path);
}
} // namespace

// Records the order of the disk operations through the observer. The content of the files alone
// cannot show it, as a wrong order gives the same result unless the machine stops in between.
TEST_F(ShapeExportTest, CheckedFileIsSyncedBeforeItTakesTheDestinationsName)
{
	const fs::path checked = Dir / "checked.tmp0", dest = Dir / "synced.shape";
	writeAll(checked, "new");
	writeAll(dest, "old");
	SyncSteps.clear();
	CFile::setSyncObserver(recordSyncStep);
	const bool moved = replaceWithCheckedFile(dest.string(), checked.string());
	// The observer is taken off before the first ASSERT, which could leave the test early.
	// Otherwise later exports of this process would go on recording.
	CFile::setSyncObserver(nullptr);
	ASSERT_TRUE(moved);
	EXPECT_EQ(readAll(dest), "new");
	// Syncing the data before the rename means that the destination's name never leads to a file
	// whose content has not reached the disk. The folder is synced last, because the rename itself
	// is a change to the folder.
	EXPECT_EQ(SyncSteps, (std::vector<std::string>{"sync " + checked.string(), "rename " + dest.string(),
	                                               "folder " + Dir.string()}));
}

// A rename cannot cross file systems, so here the content has to be copied. The caller must see no
// difference: the destination is replaced, the checked file is gone and nothing extra stays.
TEST_F(ShapeExportTest, CheckedFileReplacesAcrossFileSystems)
{
	// On Linux this folder is normally a file system in memory, apart from the one holding the
	// test folder. Where it does not exist the test is skipped.
	const fs::path shm = "/dev/shm";
	if (!fs::is_directory(shm) || fs::status(shm).type() != fs::file_type::directory)
		GTEST_SKIP() << "no second file system";
	// The folder is shared by all processes, so the process id keeps test programs that run at
	// once from using the same name.
	const fs::path checked = shm / ("vyx_checked_" + std::to_string(::getpid()));
	writeAll(checked, "new");
	const fs::path dest = Dir / "far.shape";
	writeAll(dest, "old");
	ASSERT_TRUE(replaceWithCheckedFile(dest.string(), checked.string()));
	EXPECT_EQ(readAll(dest), "new");
	EXPECT_FALSE(fs::exists(checked));
	// A copy that needed an intermediate file next to the destination must have cleared it away by
	// now.
	for (const auto& entry : fs::directory_iterator(Dir))
		EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();

	// Into a missing folder: false, the checked file gone, nothing beside the destination.
	writeAll(checked, "newer");
	VXTEST::CTextLogCapture log;
	EXPECT_FALSE(replaceWithCheckedFile((Dir / "missing" / "x.shape").string(), checked.string()));
	EXPECT_TRUE(
	    log.contains("Cannot write '" + (Dir / "missing" / "x.shape").string() + "': No such file or directory"));
	// The checked file is used up in both outcomes, so a caller must not expect to retry with it.
	EXPECT_FALSE(fs::exists(checked));
	EXPECT_EQ(readAll(dest), "new");
	// The missing folder is reported and not created.
	EXPECT_FALSE(fs::exists(Dir / "missing"));
}

// The list decides which nodes are looked at, and the property on a node decides whether it is
// written. With no marked node the command fails before it creates a file.
TEST_F(ShapeExportTest, SkeletonWeightsOfTheMarkedNodes)
{
	INode* arm = addNode("Arm", boxObject());
	INode* leg = addNode("Leg", boxObject());
	const fs::path dest = Dir / "arm.swt";
	// The unmarked leg stands first, so the search has to go past a node without the property to
	// reach the arm.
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
	// A marked node gives three entries, for rotation, position and scale, all with its single
	// weight. Three in total therefore means that the leg added none.
	ASSERT_EQ(back.getNumNodes(), 3u);
	const char* names[] = {"Arm.rotquat", "Arm.pos", "Arm.scale"};
	for (uint32 i = 0; i < 3; ++i)
	{
		EXPECT_EQ(back.getNodeName(i), names[i]);
		EXPECT_EQ(back.getNodeWeight(i), 0.5f);
	}
}

// Runs the export as a script would, through the registered function, with its argument count
// check, its true or false result and its log lines.
TEST_F(ShapeExportTest, ExportShapeScriptFunction)
{
	Interface* ip = GetCOREInterface();
	// This scene is reached through a global and outlives the test, so it is emptied here and
	// again at the end.
	ip->ResetScene();
	INode* box = ip->CreateObjectNode(boxObject());
	box->SetName("Box01");
	Primitive* fn = Primitive::Find("VyxExportShape");
	ASSERT_NE(fn, nullptr);
	const fs::path dest = Dir / "scripted.shape";
	Value* args[] = {new MAXNode(box), new String(dest.string())};
	// The array holds two values while the calls claim 1 and 3. The count must therefore be
	// checked before the arguments are read: with 3 there is no third element to look at.
	EXPECT_THROW(fn->Fn()(args, 1), ArgCountError);
	try
	{
		fn->Fn()(args, 3);
	}
	catch (const ArgCountError& e)
	{
		EXPECT_STREQ(e.what(), "Argument count error: VyxExportShape wanted 2, got 3");
	}

	// Each skip says why, on the warning the failure line carries.
	for (const auto& [key, reason] :
	     {std::pair<uint32_t, const char*>{
	          VYX3D_APPDATA_DONT_EXPORT,
	          "Box01 is marked \"Don't export the shape\" in its node properties: no shape is written"},
	      {VYX3D_APPDATA_COLLISION, "Box01 is a collision mesh in its node properties: VyxExportCollision exports it, "
	                                "no shape is written"}})
	{
		CExportVyx::setScriptAppData(*box, key, 1);
		VXTEST::CTextLogCapture log;
		EXPECT_EQ(fn->Fn()(args, 2), false_value);
		// A skipped node must not leave the "ret" line that the successful export at the end
		// writes.
		EXPECT_FALSE(log.contains("ret"));
		EXPECT_TRUE(log.contains(reason)) << reason;
		EXPECT_FALSE(fs::exists(dest));
		// Reset for the next round, which tests its own property alone, and for the export at the
		// end, which must find neither.
		CExportVyx::setScriptAppData(*box, key, 0);
	}
	VXTEST::CTextLogCapture log;
	EXPECT_EQ(fn->Fn()(args, 2), true_value);
	EXPECT_EQ(log.functionOf("ret"), "export_shape_cf");
	EXPECT_NE(dynamic_cast<CMesh*>(readShape(dest).get()), nullptr);
	ip->ResetScene();
}

// Takes a skinned model from an imported file through the whole export. The scene is not the
// fixture's own but that of the core interface, where the import puts its nodes.
TEST_F(ShapeExportTest, SkinnedModelOfTheTestModelsExportsAndReadsBack)
{
	INode* body = nullptr;
	// A skip or a fatal failure inside a helper ends just the helper. The macro passes the failure
	// on, and the IsSkipped check below does the same for a skip; without them body would be used
	// while still null.
	ASSERT_NO_FATAL_FAILURE(importSimpleSkin(body));
	if (IsSkipped())
		return;
	Interface* ip = GetCOREInterface();
	// Not useExporter(), which would bind the exporter to Ip, while the imported node lives in the
	// core interface's scene.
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

// The remanence property suppresses the shape of a mesh, as an earlier test shows, but a particle
// helper is recognised by its class and must keep its shape.
TEST_F(ShapeExportTest, ParticleHelperStaysAParticleSystemWithRemanenceSet)
{
	// The block writes an empty particle system and closes the file, so that its bytes are on disk
	// before the export opens it by name.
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
	// The helper has no geometry of its own: it names the file its shape comes from.
	b->SetValue(ParamID(1), 0, ps.string().c_str());
	INode* helper = addNode("fire", obj);
	CExportVyx::setScriptAppData(*helper, VYX3D_APPDATA_USE_REMANENCE, 1);
	CExportVyx e = exporter();
	std::unique_ptr<IShape> shape(e.buildShape(*helper, 0, nullptr, true));
	EXPECT_NE(dynamic_cast<CParticleSystemShape*>(shape.get()), nullptr);
}

// Skinned MRM and multi-LOD shapes -----------------------------------------------------------------

namespace
{

// A flat grid of n x n vertices in z = 0 with 1 unit steps, its UVs on map channel 1.
TriObject* gridObject(int n)
{
	// Vertex (x, y) has the index y * n + x, and each cell gives two triangles. For n = 6 that
	// makes 36 vertices and 5 * 5 * 2 = 50 faces.
	TriObject* t = CreateNewTriObject();
	Mesh& m = t->GetMesh();
	m.setNumVerts(n * n);
	for (int y = 0; y < n; ++y)
		for (int x = 0; x < n; ++x)
			m.verts[size_t(y * n + x)] = Point3(float(x), float(y), 0);
	const int cells = (n - 1) * (n - 1);
	m.setNumFaces(2 * cells);
	m.setMapSupport(1);
	m.setNumMapVerts(1, n * n);
	m.setNumMapFaces(1, 2 * cells);
	// Map vertex i belongs to vertex i, so the faces below can use the same indices for both.
	// Dividing by n keeps the coordinates under 1: for n = 6 the last one is 5 / 6.
	for (int i = 0; i < n * n; ++i)
		m.mapVerts(1)[i] = m.verts[size_t(i)] / float(n);
	int f = 0;
	for (int y = 0; y + 1 < n; ++y)
		for (int x = 0; x + 1 < n; ++x)
		{
			// a and b are the lower corners of the cell, c and d the upper ones. Both triangles
			// share the edge from a to d and turn counter-clockwise, so their normals point to +z.
			const int a = y * n + x, b = a + 1, c = a + n, d = c + 1;
			for (const auto& tri : {std::array<int, 3>{a, b, d}, std::array<int, 3>{a, d, c}})
			{
				m.faces[size_t(f)].setVerts(tri[0], tri[1], tri[2]);
				// One smoothing group for all faces gives neighbours a common normal, so no vertex
				// has to be split and the vertex count of the grid stays predictable.
				m.faces[size_t(f)].setSmGroup(1);
				m.mapFaces(1)[size_t(f)].setTVerts(tri[0], tri[1], tri[2]);
				++f;
			}
		}
	return t;
}

// Adds materials, skinned grids and LOD lists to the fixture. One bone, with id 0 in Skeleton,
// carries every skinned node. Skins remembers the modifiers, so a test can ask after each build
// whether an export left one turned off. Maps owns the textures, which the materials refer to by
// pointer.
class LodShapeExportTest : public ShapeExportTest
{
protected:
	void SetUp() override
	{
		ShapeExportTest::SetUp();
		Bone = addNode("Bone", nullptr);
		Skeleton = {{Bone, 0}};
	}
	void TearDown() override
	{
		Maps.clear();
		ShapeExportTest::TearDown();
	}

	// An engine material of the scene; textured on stage 0 from map channel 1, or blended.
	Mtl* material(const char* name, bool textured, bool blended = false)
	{
		Ip.SceneMaterials().push_back(std::make_unique<Mtl>(VYX_MATERIAL_CLASS_ID));
		Mtl* m = Ip.SceneMaterials().back().get();
		m->SetName(name);
		m->AddParamBlock(0, "mtl");
		param(*m, "iShaderType", TYPE_INT, 1);
		param(*m, "bAlphaBlend", TYPE_BOOL, blended ? 1 : 0);
		// The alpha arguments of the stages read the source alpha.
		for (int stage = 1; stage <= 4; ++stage)
			for (int arg = 0; arg < 3; ++arg)
				param(*m, ("iAlphaArg" + std::to_string(arg) + "Operand_" + std::to_string(stage)).c_str(), TYPE_INT,
				      int(CMaterial::SrcAlpha) + 1);
		if (textured)
		{
			Maps.push_back(std::make_unique<BitmapTex>());
			BitmapTex* map = Maps.back().get();
			map->AddParamBlock(0, "map");
			param(*map, "apply", TYPE_BOOL, 0);
			map->SetMapName("skin.tga");
			// gridObject puts its UVs on this channel. A grid with this texture therefore exports
			// UV set 0, which the skinned MRM shape needs.
			map->MapChannel = 1;
			// Slot parameters count from 1 and engine stages from 0, so slot 1 is stage 0.
			param(*m, "bEnableSlot_1", TYPE_BOOL, 1);
			param(*m, "tTexture_1", map);
		}
		return m;
	}

	// A node whose every vertex is skinned to Bone, under the modifiers given first.
	INode* skinned(const char* name, TriObject* tri, std::initializer_list<Modifier*> below = {})
	{
		// The stack is built from the mesh upwards: the modifiers given come first and the skin
		// last, so a morpher deforms the mesh before the bones do.
		IDerivedObject* stack = CreateDerivedObject(tri);
		for (Modifier* m : below)
			stack->AddModifier(m);
		auto* skin = new ISkinModifier;
		stack->AddModifier(skin);
		INode* n = addNode(name, stack);
		// The weights belong to a pair of modifier and node, so the node must exist before its
		// context is asked for. One point per mesh vertex is needed, each bound to the bone with
		// full weight.
		ISkinModifier::CContext& c = skin->NodeContext(n);
		c.Points.resize(size_t(tri->GetMesh().getNumVerts()));
		for (auto& point : c.Points)
			point.Bones.emplace_back(skin->AddBone(Bone, Bone->GetNodeTM(0)), 1.f);
		Skins.push_back(skin);
		return n;
	}
	// A textured, skinned, MRM-active grid.
	INode* skinnedMRMGrid(const char* name, int n, std::initializer_list<Modifier*> below = {})
	{
		INode* node = skinned(name, gridObject(n), below);
		node->SetMtl(material("skin", true));
		CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_MRM_ACTIVE, 1);
		return node;
	}
	static void lodNames(INode& node, std::initializer_list<const char*> names)
	{
		// The count tells how many names to read, and the names lie at consecutive ids from
		// VYX3D_APPDATA_LOD_NAME on, so the two must be written together.
		CExportVyx::setScriptAppData(node, VYX3D_APPDATA_LOD_NAME_COUNT, int(names.size()));
		uint32 i = 0;
		for (const char* name : names)
			CExportVyx::setScriptAppData(node, VYX3D_APPDATA_LOD_NAME + i++, std::string(name));
	}
	bool skinsEnabled() const
	{
		for (const ISkinModifier* skin : Skins)
			if (!skin->IsEnabled())
				return false;
		return true;
	}

	INode* Bone = nullptr;
	TInodePtrInt Skeleton;
	std::vector<ISkinModifier*> Skins;
	std::vector<std::unique_ptr<BitmapTex>> Maps;
};

} // namespace

// The skinned MRM class takes a mesh when several conditions hold at once. The first case meets
// all of them, and each later one breaks a single condition and must fall back to CMeshMRM, still
// an MRM mesh and not a failed export.
TEST_F(LodShapeExportTest, SkinnedMRMShapeOnlyForCompatibleMeshesWithoutMorphTargets)
{
	CExportVyx e = exporter();
	// Position, normal, UV set 0 and skinning, no morph target: the skinned MRM shape.
	INode* body = skinnedMRMGrid("Body", 6);
	// Skeleton is the bone map. Passing null here would export the mesh without skinning.
	std::unique_ptr<IShape> shape(e.buildShape(*body, 0, &Skeleton, true));
	auto* skinnedShape = dynamic_cast<CMeshMRMSkinned*>(shape.get());
	ASSERT_NE(skinnedShape, nullptr);
	EXPECT_GT(skinnedShape->getMeshGeom().getNbLod(), 0u);
	EXPECT_EQ(skinnedShape->getNbMaterial(), 1u);
	EXPECT_EQ(shape->getDistMax(), 1000.f);
	EXPECT_TRUE(skinsEnabled());
	EXPECT_TRUE(Boxes.Calls.empty());

	// A morpher with a target: the MRM shape, skinned.
	INode* target = addNode("Target", gridObject(6));
	auto* morpher = new MorphR3;
	// The target is a grid of the same size, so its vertices match those of the morphed node one
	// to one. It is the assigned target that rules the skinned class out.
	ASSERT_TRUE(morpher->SetChannelTarget(0, target));
	INode* morphed = skinnedMRMGrid("Morphed", 6, {morpher});
	// Every reset frees the shape before it, so the pointers cast from that one must not be used
	// after this line.
	shape.reset(e.buildShape(*morphed, 0, &Skeleton, true));
	auto* mrm = dynamic_cast<CMeshMRM*>(shape.get());
	ASSERT_NE(mrm, nullptr);
	EXPECT_TRUE(mrm->getMeshGeom().isSkinned());
	EXPECT_TRUE(skinsEnabled());

	// Over 5000 vertices: the MRM shape.
	INode* big = skinnedMRMGrid("Big", 71);
	// 71 * 71 is 5041 vertices, just past the limit; a grid of 70 would have 4900 and stay below
	// it.
	shape.reset(e.buildShape(*big, 0, &Skeleton, true));
	mrm = dynamic_cast<CMeshMRM*>(shape.get());
	ASSERT_NE(mrm, nullptr);
	EXPECT_TRUE(mrm->getMeshGeom().isSkinned());

	// Without UV set 0 the format differs: the MRM shape.
	INode* bare = skinned("Bare", gridObject(6));
	// This node comes from skinned() directly, without the textured material, so it has no UV set
	// and MRM has to be turned on by hand.
	CExportVyx::setScriptAppData(*bare, VYX3D_APPDATA_MRM_ACTIVE, 1);
	shape.reset(e.buildShape(*bare, 0, &Skeleton, true));
	EXPECT_NE(dynamic_cast<CMeshMRM*>(shape.get()), nullptr);
	EXPECT_TRUE(skinsEnabled());
}

// The main node is slot 0, and each listed node that is found and gives a mesh adds a slot after
// it. Names that lead nowhere are passed over, so the slots are fewer than the list suggests.
TEST_F(LodShapeExportTest, MultiLodShapeHasASlotPerLodNodeFound)
{
	INode* main = addNode("Main", boxObject());
	main->SetNodeTM(0, TransMatrix(Point3(1, 2, 3)));
	INode* lod = addNode("Lod1", boxObject());
	lod->SetNodeTM(0, TransMatrix(Point3(5, 0, 0)));
	lod->SetMtl(material("Glass", false, true));
	// No node is called "Missing" at this point, so main and Lod1 make two slots.
	lodNames(*main, {"Lod1", "Missing"});
	CExportVyx::setScriptAppData(*main, VYX3D_APPDATA_LOD_DIST_MAX, 10.f);
	CExportVyx::setScriptAppData(*main, VYX3D_APPDATA_LOD_BLENDLENGTH, 2.f);
	CExportVyx::setScriptAppData(*main, VYX3D_APPDATA_LOD_BLEND_OUT, 0);
	CExportVyx::setScriptAppData(*main, VYX3D_APPDATA_EXPORT_ANIMATED_MATERIALS, 1);
	CExportVyx::setScriptAppData(*main, VYX3D_APPDATA_AUTOMATIC_ANIMATION, 1);
	// Lod1 gets just a distance. Its blend length and both blend flags below are therefore the
	// defaults: 5, on and on.
	CExportVyx::setScriptAppData(*lod, VYX3D_APPDATA_LOD_DIST_MAX, 50.f);

	CExportVyx e = exporter();
	std::unique_ptr<IShape> shape(e.buildShape(*main, 0, nullptr, true));
	auto* multi = dynamic_cast<CMeshMultiLod*>(shape.get());
	ASSERT_NE(multi, nullptr);
	ASSERT_EQ(multi->getNumSlotMesh(), 2u);
	EXPECT_TRUE(multi->getStaticLod());
	const CMeshMultiLod::CMeshSlot& first = multi->getSlot(0);
	EXPECT_EQ(first.DistMax, 10.f);
	EXPECT_EQ(first.BlendLength, 2.f);
	// Blending out was turned off on the main node, and its default material is opaque. In the
	// other slot the blended Glass material sets the transparent flag instead.
	EXPECT_EQ(first.Flags, CMeshMultiLod::CMeshSlot::BlendIn | CMeshMultiLod::CMeshSlot::IsOpaque);
	const CMeshMultiLod::CMeshSlot& second = multi->getSlot(1);
	EXPECT_EQ(second.DistMax, 50.f);
	EXPECT_EQ(second.BlendLength, 5.f);
	EXPECT_EQ(second.Flags, CMeshMultiLod::CMeshSlot::BlendIn | CMeshMultiLod::CMeshSlot::BlendOut |
	                            CMeshMultiLod::CMeshSlot::IsTransparent);
	ASSERT_NE(dynamic_cast<const CMeshGeom*>(multi->getMeshGeom(0)), nullptr);
	ASSERT_NE(dynamic_cast<const CMeshGeom*>(multi->getMeshGeom(1)), nullptr);
	// The LOD is placed in the main node's space; the shape stands where the main node does.
	EXPECT_TRUE(near(multi->getMeshGeom(0)->getBoundingBox().getMin(), CVector(0, 0, 0)));
	// The box's own minimum is the origin, so the LOD's minimum is the difference of the two
	// places: (5, 0, 0) - (1, 2, 3) = (4, -2, -3).
	EXPECT_TRUE(near(multi->getMeshGeom(1)->getBoundingBox().getMin(), CVector(4, -2, -3)));
	EXPECT_TRUE(near(multi->getDefaultPos()->getDefaultValue(), CVector(1, 2, 3)));
	// Both LODs' materials, animated under their names; no shape distance; automatic animation.
	ASSERT_EQ(multi->getNbMaterial(), 2u);
	// The materials of the slots are joined into one list in slot order, and the animated ones are
	// looked up by their index in it. A node without a material appears under the name "Default".
	ASSERT_EQ(multi->getAnimatedMaterials().size(), 2u);
	EXPECT_EQ(multi->getAnimatedMaterials().at(0).Name, "Default");
	EXPECT_EQ(multi->getAnimatedMaterials().at(1).Name, "Glass");
	// The shape's own distance is the last slot's, not the main node's.
	EXPECT_EQ(shape->getDistMax(), 50.f);
	EXPECT_TRUE(multi->getAutoAnim());

	// Dynamic LODs; without LODs allowed, the main node alone.
	CExportVyx::setScriptAppData(*main, VYX3D_APPDATA_LOD_DYNAMIC_MESH, 1);
	shape.reset(e.buildShape(*main, 0, nullptr, true));
	multi = dynamic_cast<CMeshMultiLod*>(shape.get());
	ASSERT_NE(multi, nullptr);
	EXPECT_FALSE(multi->getStaticLod());
	shape.reset(e.buildShape(*main, 0, nullptr, false));
	auto* single = dynamic_cast<CMesh*>(shape.get());
	ASSERT_NE(single, nullptr);
	// Lod1's Glass material must not come along when the main node is built alone.
	EXPECT_EQ(single->getNbMaterial(), 1u);

	// A LOD node without a triangle mesh gives no slot either.
	addNode("Missing", nullptr);
	// The name is now found, but its node has no object. The slot count stays at two, as it was
	// when the node did not exist.
	shape.reset(e.buildShape(*main, 0, nullptr, true));
	multi = dynamic_cast<CMeshMultiLod*>(shape.get());
	ASSERT_NE(multi, nullptr);
	EXPECT_EQ(multi->getNumSlotMesh(), 2u);
}

TEST_F(LodShapeExportTest, LodsPastTheReservedNamesAreToldByNode)
{
	INode* main = addNode("Main", boxObject());
	// Ten names are stored once, which is all the reserved ids can hold, and the loop below
	// changes just the count. With a count of 12 the last two names have no id of their own to be
	// read from.
	for (uint32 i = 0; i < VYX3D_APPDATA_LOD_NAME_COUNT_MAX; ++i)
	{
		const std::string name = "Lod" + std::to_string(i);
		addNode(name.c_str(), boxObject());
		CExportVyx::setScriptAppData(*main, VYX3D_APPDATA_LOD_NAME + i, name);
	}
	const std::string told = "Main has 12 LODs, a shape keeps 10: only its first 10 LOD names are exported";
	CExportVyx e = exporter();
	VXTEST::CTextLogCapture log;
	// 10 is the largest count accepted without a warning. Both rounds give 11 slots, the main node
	// and ten LODs, so the warning is the one difference.
	for (int count : {10, 12})
	{
		// Cleared so that a line from one round is not found in the next.
		log.clear();
		CExportVyx::setScriptAppData(*main, VYX3D_APPDATA_LOD_NAME_COUNT, count);
		std::unique_ptr<IShape> shape(e.buildShape(*main, 0, nullptr, true));
		auto* multi = dynamic_cast<CMeshMultiLod*>(shape.get());
		ASSERT_NE(multi, nullptr);
		EXPECT_EQ(multi->getNumSlotMesh(), VYX3D_APPDATA_LOD_NAME_COUNT_MAX + 1);
		EXPECT_EQ(log.contains(told), count == 12) << count;
		EXPECT_EQ(log.contains("LODs, a shape keeps"), count == 12) << count;
	}
}

// A coarse LOD loses both MRM and skinning, although its node has both, and keeps a vertex format
// of position and UV set 0 without normals. The fine LOD in the same shape is not affected.
TEST_F(LodShapeExportTest, CoarseLodOfASkinnedMRMNodeIsAPlainGeometry)
{
	INode* main = skinnedMRMGrid("Main", 6);
	CExportVyx::setScriptAppData(*main, VYX3D_APPDATA_LOD_DIST_MAX, 20.f);
	INode* coarse = skinnedMRMGrid("Coarse", 4);
	CExportVyx::setScriptAppData(*coarse, VYX3D_APPDATA_LOD_COARSE_MESH, 1);
	CExportVyx::setScriptAppData(*coarse, VYX3D_APPDATA_LOD_DIST_MAX, 100.f);
	lodNames(*main, {"Coarse"});

	CExportVyx e = exporter();
	std::unique_ptr<IShape> shape(e.buildShape(*main, 0, &Skeleton, true));
	auto* multi = dynamic_cast<CMeshMultiLod*>(shape.get());
	ASSERT_NE(multi, nullptr);
	ASSERT_EQ(multi->getNumSlotMesh(), 2u);
	// In a multi-LOD shape the fine mesh is a CMeshMRMGeom marked as skinned, though the same node
	// built alone would give the CMeshMRMSkinned class.
	auto* fine = dynamic_cast<const CMeshMRMGeom*>(multi->getMeshGeom(0));
	ASSERT_NE(fine, nullptr);
	EXPECT_TRUE(fine->isSkinned());
	auto* plain = dynamic_cast<const CMeshGeom*>(multi->getMeshGeom(1));
	ASSERT_NE(plain, nullptr);
	EXPECT_FALSE(plain->isSkinned());
	EXPECT_EQ(plain->getVertexBuffer().getVertexFormat(), CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
	EXPECT_TRUE(multi->getSlot(1).Flags & CMeshMultiLod::CMeshSlot::CoarseMesh);
	EXPECT_FALSE(multi->getSlot(0).Flags & CMeshMultiLod::CMeshSlot::CoarseMesh);
	EXPECT_TRUE(skinsEnabled());
	EXPECT_TRUE(Boxes.Calls.empty());

	// For the viewer no LOD is coarse: the second LOD is a skinned MRM geometry too.
	CExportVyx viewer = exporter(true);
	// Building for the viewer ignores the property still set on the node, so the flag is missing
	// from the slot as well.
	shape.reset(viewer.buildShape(*main, 0, &Skeleton, true));
	multi = dynamic_cast<CMeshMultiLod*>(shape.get());
	ASSERT_NE(multi, nullptr);
	auto* second = dynamic_cast<const CMeshMRMGeom*>(multi->getMeshGeom(1));
	ASSERT_NE(second, nullptr);
	EXPECT_TRUE(second->isSkinned());
	EXPECT_FALSE(multi->getSlot(1).Flags & CMeshMultiLod::CMeshSlot::CoarseMesh);
	EXPECT_TRUE(skinsEnabled());
}

// Calls the step that builds a single slot. It adds to lists shared by all slots, so material
// indices must go on from those already there.
TEST_F(LodShapeExportTest, MeshGeomOfOneLod)
{
	Ip.SceneMaterials().push_back(std::make_unique<Mtl>(MULTI_CLASS_ID));
	Mtl* multi = Ip.SceneMaterials().back().get();
	multi->SetSubMtl(0, material("Solid", false));
	multi->SetSubMtl(1, material("Glass", false, true));
	INode* node = skinned("Body", boxObject());
	node->SetMtl(multi);
	CExportVyx e = exporter();
	CMeshBase::CMeshBaseBuild base;
	// One material and one name are put in beforehand, as an earlier slot would leave them. The
	// two lists have to grow together, because an index is used in both.
	base.Materials.resize(1); // a LOD before this one
	std::vector<std::string> names{"First"};
	bool transparent = false, opaque = false;
	VXTEST::CTextLogCapture log;
	std::unique_ptr<IMeshGeom> geom(e.buildMeshGeom(*node, 0, &Skeleton, base, names, transparent, opaque, CMatrix()));
	auto* plain = dynamic_cast<CMeshGeom*>(geom.get());
	ASSERT_NE(plain, nullptr);
	EXPECT_TRUE(plain->isSkinned());
	// Both flags are set, since one node can have faces of both kinds: Solid is opaque and Glass
	// is blended.
	EXPECT_TRUE(transparent);
	EXPECT_TRUE(opaque);
	EXPECT_EQ(names, (std::vector<std::string>{"First", "Solid", "Glass"}));
	EXPECT_EQ(base.Materials.size(), 3u);
	EXPECT_TRUE(skinsEnabled());
	EXPECT_TRUE(log.contains("buildMeshGeom : "));
	EXPECT_TRUE(log.contains("End of Body \n"));

	// A node that gives no triangle mesh: none, and nothing appended.
	INode* empty = addNode("Empty", nullptr);
	// Both flags are still true from the build before, and a node without a mesh must set them to
	// false. They describe one call and are not gathered over several, so a caller has to use them
	// before the next one.
	geom.reset(e.buildMeshGeom(*empty, 0, nullptr, base, names, transparent, opaque, CMatrix()));
	EXPECT_EQ(geom, nullptr);
	EXPECT_FALSE(transparent);
	EXPECT_FALSE(opaque);
	EXPECT_EQ(names.size(), 3u);
	EXPECT_TRUE(log.contains("End of Empty \n"));
}

// Takes a multi-LOD shape through the file, so the slots' distances, flags and vertex formats are
// checked as the reader restores them.
TEST_F(LodShapeExportTest, ExportedMultiLodShapeReadsBack)
{
	INode* main = addNode("Main", boxObject());
	INode* coarse = addNode("Far", boxObject());
	lodNames(*main, {"Far"});
	CExportVyx::setScriptAppData(*main, VYX3D_APPDATA_LOD_DIST_MAX, 20.f);
	CExportVyx::setScriptAppData(*coarse, VYX3D_APPDATA_LOD_DIST_MAX, 200.f);
	CExportVyx::setScriptAppData(*coarse, VYX3D_APPDATA_LOD_BLENDLENGTH, 8.f);
	CExportVyx::setScriptAppData(*coarse, VYX3D_APPDATA_LOD_BLEND_IN, 0);
	CExportVyx::setScriptAppData(*coarse, VYX3D_APPDATA_LOD_COARSE_MESH, 1);
	useExporter();
	const fs::path dest = Dir / "lods.shape";
	ASSERT_TRUE(theCVyxExport.exportMesh(dest.string().c_str(), *main, 0));
	std::unique_ptr<IShape> back = readShape(dest);
	auto* multi = dynamic_cast<CMeshMultiLod*>(back.get());
	ASSERT_NE(multi, nullptr);
	ASSERT_EQ(multi->getNumSlotMesh(), 2u);
	EXPECT_TRUE(multi->getStaticLod());
	EXPECT_EQ(multi->getSlot(0).DistMax, 20.f);
	EXPECT_EQ(multi->getSlot(0).BlendLength, 5.f);
	// The main node has no blend properties, so both directions are on. The coarse node turns
	// blending in off and keeps blending out.
	EXPECT_EQ(multi->getSlot(0).Flags, CMeshMultiLod::CMeshSlot::BlendIn | CMeshMultiLod::CMeshSlot::BlendOut |
	                                       CMeshMultiLod::CMeshSlot::IsOpaque);
	EXPECT_EQ(multi->getSlot(1).DistMax, 200.f);
	EXPECT_EQ(multi->getSlot(1).BlendLength, 8.f);
	EXPECT_EQ(multi->getSlot(1).Flags, CMeshMultiLod::CMeshSlot::BlendOut | CMeshMultiLod::CMeshSlot::CoarseMesh |
	                                       CMeshMultiLod::CMeshSlot::IsOpaque);
	auto* far = dynamic_cast<const CMeshGeom*>(multi->getMeshGeom(1));
	ASSERT_NE(far, nullptr);
	EXPECT_EQ(far->getVertexBuffer().getVertexFormat(), CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
	EXPECT_EQ(back->getDistMax(), 200.f);
}

TEST_F(LodShapeExportTest, UnusedMaterialsOfASingleMeshAreDropped)
{
	// Faces use materials 0 and 2 of three: material 1 is dropped, material 2 becomes 1, and
	// only the used ones are animated.
	Ip.SceneMaterials().push_back(std::make_unique<Mtl>(MULTI_CLASS_ID));
	Mtl* multi = Ip.SceneMaterials().back().get();
	multi->SetSubMtl(0, material("First", false));
	multi->SetSubMtl(1, material("Unused", false));
	multi->SetSubMtl(2, material("Third", false));
	TriObject* tri = boxObject();
	// Even faces take material 0 and odd ones material 2, so no face refers to the one in the
	// middle.
	for (int f = 0; f < tri->GetMesh().getNumFaces(); ++f)
		tri->GetMesh().faces[size_t(f)].setMatID(f % 2 ? 2 : 0);
	INode* node = addNode("Box", tri);
	node->SetMtl(multi);
	CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_EXPORT_ANIMATED_MATERIALS, 1);
	CExportVyx e = exporter();
	std::unique_ptr<IShape> shape(e.buildShape(*node, 0, nullptr, true));
	auto* mesh = dynamic_cast<CMesh*>(shape.get());
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->getNbMaterial(), 2u);
	const auto& animated = mesh->getAnimatedMaterials();
	ASSERT_EQ(animated.size(), 2u);
	EXPECT_EQ(animated.at(0).Name, "First");
	EXPECT_EQ(animated.at(1).Name, "Third");
	const CMeshGeom& geom = mesh->getMeshGeom();
	// After the removal two materials are left, so every index in a render pass must be 0 or 1. A
	// pass that still held the old index 2 would point past the end of the list.
	for (uint32 pass = 0; pass < geom.getNbRdrPass(0); ++pass)
		EXPECT_LT(geom.getRdrPassMaterial(0, pass), 2u);
}

TEST_F(LodShapeExportTest, SkinnedNodeWithoutABoneMapKeepsItsEvaluatedMesh)
{
	// The skin stays on, so the node's mesh is the pipeline's result; the modifier look-ups in
	// between evaluate the node again and must not free the mesh being read.
	INode* body = skinnedMRMGrid("Body", 4);
	// The grid helper turns MRM on; without it the result is a plain CMesh, as the cast below
	// expects.
	CExportVyx::setScriptAppData(*body, VYX3D_APPDATA_MRM_ACTIVE, 0);
	CExportVyx e = exporter();
	// With no bone map the shape has no skinning, and the modifier must still be enabled when the
	// build is done.
	std::unique_ptr<IShape> shape(e.buildShape(*body, 0, nullptr, true));
	auto* mesh = dynamic_cast<CMesh*>(shape.get());
	ASSERT_NE(mesh, nullptr);
	EXPECT_FALSE(mesh->getMeshGeom().isSkinned());
	EXPECT_GT(mesh->getMeshGeom().getVertexBuffer().getNumVertices(), 0u);
	EXPECT_TRUE(skinsEnabled());
}

// MRM settings the builder cannot take are refused before anything is written, with one line
// naming the node and the setting; the scene build leaves such a node out.
TEST_F(LodShapeExportTest, UnsoundMRMSettingsAreRefusedByName)
{
	useExporter();
	const fs::path dest = Dir / "mrm.shape";
	writeAll(dest, "old");
	struct Case
	{
		uint32_t Key;
		// One type for all rows. The loop turns it into an int for the settings that are read as
		// integers.
		float Value;
		const char* Reason;
	};
	// Each row changes one setting and leaves the others at their defaults, which the messages
	// show: the distances are 5, 30 and 200. They must grow strictly, so a middle of 5 is refused
	// although it only equals the finest.
	const Case cases[] = {
	    {VYX3D_APPDATA_MRM_DIVISOR_POLY, 0, "MRM Divisor poly is 0, it must be at least 1"},
	    {VYX3D_APPDATA_MRM_DIVISOR_POLY, -3, "MRM Divisor poly is -3, it must be at least 1"},
	    {VYX3D_APPDATA_MRM_STEPS, 0, "MRM Steps count is 0, it must be at least 1"},
	    {VYX3D_APPDATA_MRM_STEPS, 100000, "MRM Steps count is 100000, it must be at most 1000"},
	    {VYX3D_APPDATA_MRM_DIST_FINEST, -1, "MRM Dist Finest is -1, it must be at least 0"},
	    {VYX3D_APPDATA_MRM_DIST_FINEST, 50,
	     "MRM distances must grow: Dist Finest 50, Dist middle 30, Dist coarsest 200"},
	    {VYX3D_APPDATA_MRM_DIST_COARSEST, 10,
	     "MRM distances must grow: Dist Finest 5, Dist middle 30, Dist coarsest 10"},
	    {VYX3D_APPDATA_MRM_DIST_MIDDLE, 5, "MRM distances must grow: Dist Finest 5, Dist middle 5, Dist coarsest 200"},
	    {VYX3D_APPDATA_MRM_SKIN_REDUCTION, 3, "MRM Skin reduction is 3, it must be 0 (Min), 1 (Max) or 2 (Best)"},
	    {VYX3D_APPDATA_MRM_SKIN_REDUCTION, -1, "MRM Skin reduction is -1, it must be 0 (Min), 1 (Max) or 2 (Best)"},
	};
	CExportVyx e = exporter();
	for (const Case& c : cases)
	{
		// A new node for each row, so that a bad setting of one row cannot cause the refusal of
		// the next.
		INode* node = addNode("Mrm", boxObject());
		CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_MRM_ACTIVE, 1);
		if (c.Key == VYX3D_APPDATA_MRM_DIVISOR_POLY || c.Key == VYX3D_APPDATA_MRM_STEPS ||
		    c.Key == VYX3D_APPDATA_MRM_SKIN_REDUCTION)
			CExportVyx::setScriptAppData(*node, c.Key, int(c.Value));
		else
			CExportVyx::setScriptAppData(*node, c.Key, c.Value);
		VXTEST::CTextLogCapture log;
		VXTEST::CAssertCounter asserts;
		EXPECT_FALSE(theCVyxExport.exportMesh(dest.string().c_str(), *node, 0));
		EXPECT_TRUE(log.contains(std::string("$Mrm is not exported: its ") + c.Reason)) << c.Reason;
		// The refusal gives its own reason, and the general line about a missing shape must not
		// follow it.
		EXPECT_FALSE(log.contains("gives no shape"));
		EXPECT_EQ(readAll(dest), "old");
		EXPECT_EQ(e.buildShape(*node, 0, nullptr, true), nullptr);
		EXPECT_EQ(asserts.count(), 0u) << c.Reason;
		// Off, the settings are not read.
		CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_MRM_ACTIVE, 0);
		// An empty text means that there is no fault. The bad value is still stored on the node at
		// this point, so the result comes from MRM being off.
		EXPECT_EQ(CExportVyx::mrmSettingsFault(*node), "");
	}

	// A LOD node's own settings refuse the multi-LOD shape; without LODs the main node is sound.
	INode* main = addNode("Main", boxObject());
	INode* lod = addNode("Lod1", boxObject());
	lodNames(*main, {"Lod1"});
	CExportVyx::setScriptAppData(*lod, VYX3D_APPDATA_MRM_ACTIVE, 1);
	CExportVyx::setScriptAppData(*lod, VYX3D_APPDATA_MRM_STEPS, 0);
	VXTEST::CTextLogCapture log;
	EXPECT_FALSE(theCVyxExport.exportMesh(dest.string().c_str(), *main, 0));
	// The message names the exported node first and then the LOD at fault, since the setting has
	// to be changed on the second.
	EXPECT_TRUE(log.contains("$Main is not exported: its LOD Lod1's MRM Steps count is 0, it must be at least 1"));
	EXPECT_EQ(readAll(dest), "old");
	// With LODs not allowed the LOD node's settings are not consulted, and the same main node
	// gives a mesh.
	std::unique_ptr<IShape> single(e.buildShape(*main, 0, nullptr, false));
	EXPECT_NE(dynamic_cast<CMesh*>(single.get()), nullptr);
}

// A LOD distance or blend length that is no number would leave the multi-LOD shape's blend
// undefined at every distance: the node is refused, naming the LOD and the setting.
TEST_F(LodShapeExportTest, LodDistancesThatAreNoNumberAreRefused)
{
	useExporter();
	const fs::path dest = Dir / "lod.shape";
	writeAll(dest, "old");
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case
	{
		bool OnLod;
		uint32_t Key;
		float Value;
		const char* Reason; // empty: exported
	};
	// Just nan is refused. An infinite distance, a negative one and a blend length of 0 still give
	// a multi-LOD shape, so the check must not be widened to all unusual values.
	const Case cases[] = {
	    {false, VYX3D_APPDATA_LOD_DIST_MAX, nan, "$Main is not exported: its Dist Max is nan, it must be a number"},
	    {true, VYX3D_APPDATA_LOD_DIST_MAX, nan,
	     "$Main is not exported: its LOD Lod1's Dist Max is nan, it must be a number"},
	    {true, VYX3D_APPDATA_LOD_BLENDLENGTH, nan,
	     "$Main is not exported: its LOD Lod1's Blend length is nan, it must be a number"},
	    {false, VYX3D_APPDATA_LOD_DIST_MAX, inf, ""},
	    {true, VYX3D_APPDATA_LOD_DIST_MAX, -4, ""},
	    {true, VYX3D_APPDATA_LOD_BLENDLENGTH, 0, ""},
	};
	CExportVyx e = exporter();
	INode* main = addNode("Main", boxObject());
	INode* lod = addNode("Lod1", boxObject());
	lodNames(*main, {"Lod1"});
	for (const Case& c : cases)
	{
		for (INode* n : {main, lod})
		{
			// The same two nodes serve all rows, so both settings are put back to 1000 and 5
			// first. Otherwise the nan of one row would still be there in the next.
			CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_LOD_DIST_MAX, 1000.f);
			CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_LOD_BLENDLENGTH, 5.f);
		}
		CExportVyx::setScriptAppData(c.OnLod ? *lod : *main, c.Key, c.Value);
		VXTEST::CTextLogCapture log;
		VXTEST::CAssertCounter asserts;
		std::unique_ptr<IShape> shape(e.buildShape(*main, 0, nullptr, true));
		if (*c.Reason)
		{
			EXPECT_FALSE(theCVyxExport.exportMesh(dest.string().c_str(), *main, 0));
			EXPECT_TRUE(log.contains(c.Reason)) << c.Reason;
			EXPECT_TRUE(readAll(dest) == "old");
			EXPECT_EQ(shape, nullptr);
			// Without LODs the node's own mesh does not blend: it is exported.
			std::unique_ptr<IShape> single(e.buildShape(*main, 0, nullptr, false));
			EXPECT_NE(dynamic_cast<CMesh*>(single.get()), nullptr) << c.Reason;
		}
		else
			EXPECT_NE(dynamic_cast<CMeshMultiLod*>(shape.get()), nullptr) << c.Key << " " << c.Value;
		EXPECT_EQ(asserts.count(), 0u);
	}
}

// A shape keeps a place, a turn and a scale along its own axes: a node turned under a parent
// scaled unevenly is skewed in the scene, which the shape drops, and is warned of exactly when
// the shape read back draws its vertices elsewhere than the host does.
TEST_F(ShapeExportTest, ASkewTheShapeCannotHoldIsWarnedOf)
{
	// The sine and cosine of 45 degrees. The first matrix turns the child about z by that angle;
	// the second flips x and keeps the axes parallel to the parent's.
	const float c = std::sqrt(0.5f);
	const Matrix3 turned(Point3(c, c, 0), Point3(-c, c, 0), Point3(0, 0, 1), Point3(0, 50, 10));
	const Matrix3 mirrored(Point3(-1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 50, 10));
	// A skew needs an uneven parent scale and a turn together. With scale (2, 1, 1) the turned
	// axes become (c/2, c) and (-c/2, c) relative to the parent; their product is 0.5 - 0.125 =
	// 0.375, so they are no longer at right angles. With (2, 2, 2) it is 0. The mirrored child
	// needs just a negative scale.
	const struct
	{
		Point3 ParentScale;
		const Matrix3& Child;
		bool Warned;
	} cases[] = {
	    {Point3(2, 1, 1), turned, true},
	    {Point3(2, 2, 2), turned, false},
	    {Point3(2, 1, 1), mirrored, false},
	};
	useExporter();
	Primitive* fn = Primitive::Find("VyxExportShape");
	ASSERT_NE(fn, nullptr);
	for (const auto& k : cases)
	{
		Ip.ResetScene();
		INode* parent = addNode("Crate", boxObject());
		// Points are multiplied from the left, so the scale acts first and the parent stays at
		// (100, 0, 0) and not at twice that.
		parent->SetNodeTM(0, ScaleMatrix(k.ParentScale) * TransMatrix(Point3(100, 0, 0)));
		INode* child = addNode("Child", boxObject(), parent);
		child->SetNodeTM(0, k.Child);
		const fs::path dest = Dir / "child.shape";
		Value* args[] = {new MAXNode(child), new String(dest.string())};
		CToldTexts told;
		EXPECT_EQ(fn->Fn()(args, 2), true_value);
		EXPECT_EQ(told.Warnings,
		          k.Warned ? std::vector<std::string>{"$'Child' is turned against the uneven scale of its parent "
		                                              "$'Crate': the shape keeps no skew, so it draws $'Child' "
		                                              "otherwise than the scene shows it (scale $'Crate' evenly, or "
		                                              "link $'Child' to the scene root)"}
		                   : std::vector<std::string>{})
		    << k.ParentScale.y;
		std::unique_ptr<IShape> shape = readShape(dest);
		auto* mesh = dynamic_cast<CMesh*>(shape.get());
		ASSERT_NE(mesh, nullptr);
		// Rebuilds the matrix the engine would draw with from the three defaults of the shape. In
		// this order a point is scaled, then turned, then moved, which leaves no place for a skew.
		CMatrix drawn;
		drawn.identity();
		drawn.setPos(mesh->getDefaultPos()->getDefaultValue());
		drawn.setRotFromQuat(mesh->getDefaultRotQuat()->getDefaultValue());
		drawn.scaleByVector(mesh->getDefaultScale()->getDefaultValue());
		// The host's vertices relative to the parent: the object's points through the local matrix.
		CMatrix local;
		// The child's matrix is in scene space. Multiplying by the parent's inverse gives the
		// place relative to the parent, which is what the shape's defaults describe.
		CExportVyx::convertMatrix(local, child->GetNodeTM(0) * Inverse(parent->GetNodeTM(0)));
		Mesh& host = static_cast<TriObject*>(child->GetObjectRef())->GetMesh();
		const CVertexBuffer& vb = mesh->getVertexBuffer();
		CVertexBufferRead read;
		vb.lock(read);
		// Exported vertices may be split and in another order than the host's, so indices cannot
		// be compared. Each one is matched with the nearest host vertex instead, and the largest
		// of these distances is kept.
		float worst = 0;
		for (uint i = 0; i < vb.getNumVertices(); ++i)
		{
			const CVector p = drawn.mulPoint(*static_cast<const CVector*>(read.getVertexCoordPointer(i)));
			float nearest = std::numeric_limits<float>::max();
			for (int v = 0; v < host.getNumVerts(); ++v)
			{
				CVector q;
				CExportVyx::convertVector(q, host.getVert(v));
				nearest = std::min(nearest, (local.mulPoint(q) - p).norm());
			}
			worst = std::max(worst, nearest);
		}
		// Ties the warning to the geometry in both directions: a warning without a displaced
		// vertex fails, and so does a displaced vertex without a warning.
		EXPECT_EQ(worst > 1e-3f, k.Warned) << worst;
	}
	// The check is of the time exported: a node that leaves out its parent's uneven scale, unturned at
	// 0 and turned at the time shown.
	Ip.ResetScene();
	INode* parent = addNode("Crate", boxObject());
	parent->SetNodeTM(0, ScaleMatrix(Point3(2, 1, 1)));
	INode* child = addNode("Child", boxObject(), parent);
	auto* prs = new Control(PRS_CONTROL_CLASS_ID);
	auto* rotation = new Control(LININTERP_ROTATION_CLASS_ID);
	// The host counts 4800 ticks to a second, so the child goes from unturned to the 45 degree
	// turn within the first second.
	for (const auto& [t, q] : {std::pair{0, Quat()}, std::pair{4800, Quat(turned)}})
	{
		ILinRotKey k;
		k.time = t;
		k.val = q;
		EXPECT_TRUE(rotation->SetKey(k));
	}
	prs->SetRotationController(rotation);
	prs->SetInheritanceFlags(INHERIT_SCL_X);
	child->SetTMController(prs);
	Interface* scripts = MAXScript_interface;
	// The shown time belongs to the whole program, so it is kept here and put back after the
	// export.
	const TimeValue shown = scripts->GetTime();
	// The script function takes no time argument, so the shown time is what selects the moment
	// exported.
	scripts->SetTime(4800);
	Value* args[] = {new MAXNode(child), new String((Dir / "child.shape").string())};
	CToldTexts told;
	EXPECT_EQ(fn->Fn()(args, 2), true_value);
	// A check made at time 0 would find the child unturned and give no warning.
	EXPECT_EQ(told.Warnings.size(), 1u);
	scripts->SetTime(shown);
	Ip.ResetScene();
}

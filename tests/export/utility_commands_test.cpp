// The utility's collision commands, its panel and its script functions.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>

#include "export_fixture.h"
#include "pending_exports.h"
#include "resource.h"
#include "test_support.h"
#include "text_log_capture.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/displayer.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/log.h"
#include "vyx/pacs/collision_mesh_build.h"
#include "vyx/pacs/primitive_block.h"
#include "win/process_end.h"

using namespace VXMISC;
using namespace VXEXPORTTEST;
namespace fs = std::filesystem;

namespace
{

// A unit quad of two triangles at height z.
TriObject* quad(float z)
{
	TriObject* t = CreateNewTriObject();
	Mesh& m = t->GetMesh();
	m.setNumVerts(4);
	m.setVert(0, Point3(0, 0, z));
	m.setVert(1, Point3(1, 0, z));
	m.setVert(2, Point3(1, 1, z));
	m.setVert(3, Point3(0, 1, z));
	m.setNumFaces(2);
	// Both faces wind counterclockwise seen from above and share the diagonal from vertex 0 to
	// vertex 2. Moving vertex 2 therefore changes both of them, which the test of geometry that is
	// not finite uses.
	m.faces[0].setVerts(0, 1, 2);
	m.faces[1].setVerts(0, 2, 3);
	return t;
}

// Gives each test an emptied scene and a work folder of its own, with helpers to make collision
// nodes and to read back the files written.
class UtilityTest : public CExportTest
{
protected:
	void SetUp() override
	{
		// The base fixture comes first; what follows builds on it, the configuration folder
		// included.
		CExportTest::SetUp();
		Core = GetCOREInterface();
		Core->ResetScene();
		Core->SetDir(APP_PLUGCFG_DIR, CfgDir.string());
		// The test framework makes a new fixture object for each test, so the count has to be
		// static to go on from one to the next: utility_1, then utility_2. Files of one test then
		// cannot satisfy the checks of another in the same run.
		static int counter = 0;
		Dir = VXTEST::workDir() / ("utility_" + std::to_string(++counter));
		fs::create_directories(Dir);
	}
	void TearDown() override
	{
		// Reverse order of the set-up: selection and scene are emptied while the base fixture
		// still stands.
		Core->ClearNodeSelection();
		Core->ResetScene();
		CExportTest::TearDown();
	}
	// Puts a quad into the scene and flags it as a collision mesh. A null group leaves the group
	// name unset on the node, which is not the same as storing a name.
	INode* collisionNode(const char* name, const char* group, float z)
	{
		INode* n = Core->CreateObjectNode(quad(z));
		n->SetName(name);
		CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_COLLISION, 1);
		if (group)
			CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_INSTANCE_GROUP_NAME, std::string(group));
		return n;
	}
	static VXPACS::CCollisionMeshBuild readBuild(const fs::path& path)
	{
		// An exception thrown while the stream is read passes through to the caller; the check on
		// the truncated file depends on that.
		VXPACS::CCollisionMeshBuild b;
		CIFile in;
		EXPECT_TRUE(in.open(path.string()));
		b.serial(in);
		return b;
	}
	Interface* Core = nullptr;
	fs::path Dir;
};

} // namespace

// Collision commands -----------------------------------------------------------------------------

TEST(CollisionFileName, OneComponentInTheFolder)
{
	// A slash is added to the folder only when it does not already end in a separator of either
	// kind. Separators inside the group name become underscores, so "../up\x" turns into the
	// single component ".._up_x" and cannot lead out of the folder.
	const struct
	{
		const char *Folder, *Group, *File;
	} cases[] = {
	    {"C:\\out", "groupname", "C:\\out/groupname.cmb"},
	    {"C:\\out\\", "groupname", "C:\\out\\groupname.cmb"},
	    {"C:\\out/", "groupname", "C:\\out/groupname.cmb"},
	    {"", "g", "g.cmb"},
	    {"out", "../up\\x", "out/.._up_x.cmb"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(collisionFileName(c.Folder, c.Group), c.File) << c.Folder << " " << c.Group;
}

TEST_F(UtilityTest, CollisionExportWritesOneFilePerGroup)
{
	// Two nodes share the group "house", so four nodes make three groups and at most three files.
	std::vector<INode*> nodes = {collisionNode("a", "house", 0), collisionNode("b", "house", 1),
	                             collisionNode("c", "", 2), collisionNode("d", "tower/top", 3)};
	theCVyxExport.init(false, false, Core, false);
	// One group cannot be written (named in a warning with the cause): the others still are, and
	// the export fails.
	fs::create_directories(Dir / "unknown_ig.cmb");
	{
		// The capture lives in its own block, so it covers this export and none of the later ones.
		VXTEST::CTextLogCapture log;
		EXPECT_FALSE(theCVyxExport.exportCollision(Dir.string(), nodes, 0));
		EXPECT_TRUE(log.contains("Cannot write '" + (Dir / "unknown_ig.cmb").string() + "': it is a folder"));
	}
	const VXPACS::CCollisionMeshBuild house = readBuild(Dir / "house.cmb");
	// Two quads of 2 faces and 4 vertices each give 4 faces and 8 vertices: the meshes are joined
	// in one build, and their vertices, at heights 0 and 1, stay separate.
	EXPECT_EQ(house.Faces.size(), 4u);
	EXPECT_EQ(house.Vertices.size(), 8u);
	EXPECT_EQ(readBuild(Dir / "tower_top.cmb").Faces.size(), 2u);

	// What was written reads back as it was built.
	std::vector<INode*> house2 = {nodes[0], nodes[1]};
	// The list hands out raw pointers that the caller owns, hence the delete after the comparison.
	std::vector<std::pair<std::string, VXPACS::CCollisionMeshBuild*>> list;
	ASSERT_TRUE(theCVyxExport._ExportVyx->createCollisionMeshBuildList(house2, 0, list));
	ASSERT_EQ(list.size(), 1u);
	// The comparison is exact, with no tolerance, so saving and loading may not round a
	// coordinate.
	EXPECT_EQ(list[0].second->Vertices, house.Vertices);
	delete list[0].second;

	// A truncated file is refused with the stream's exception.
	const std::string bytes = [&]
	{
		std::ifstream in(Dir / "house.cmb", std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}();
	// The stream is a temporary that closes at the end of the statement, so the half file is
	// complete on disk before it is read.
	std::ofstream(Dir / "short.cmb", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
	EXPECT_THROW(readBuild(Dir / "short.cmb"), Exception);

	// No folder named: the working folder.
	std::vector<INode*> tower = {nodes[3]};
	EXPECT_TRUE(theCVyxExport.exportCollision("", tower, 0));
	EXPECT_EQ(readBuild("tower_top.cmb").Faces.size(), 2u);
	// This file lies outside Dir, so it is removed by hand; left there, it could satisfy the same
	// check in a later run.
	fs::remove("tower_top.cmb");

	// No collision mesh: nothing to write, false.
	INode* plain = Core->CreateObjectNode(quad(0));
	// The node exists but carries no collision flag, and the result is the same as for a list
	// without nodes.
	std::vector<INode*> none = {plain};
	EXPECT_FALSE(theCVyxExport.exportCollision(Dir.string(), none, 0));
	std::vector<INode*> empty;
	EXPECT_FALSE(theCVyxExport.exportCollision(Dir.string(), empty, 0));
}

TEST_F(UtilityTest, CollisionExportRefusesGeometryThatIsNotFinite)
{
	theCVyxExport.init(false, false, Core, false);
	// The good node shares the group "yard" with the bad one, while the far node is in "wall". The
	// last case thus has one group that could be written and one that could not, and still expects
	// no file. A file that cannot be opened is treated differently: there the other groups are
	// written.
	INode* good = collisionNode("good", "yard", 0);
	INode* bad = collisionNode("bad", "yard", 1);
	INode* far = collisionNode("far", "wall", 2);
	struct
	{
		INode* Node;
		Point3 Vertex;
		Matrix3 Tm;
		// The message counts vertices from 1, so the vertex set at index 2 is reported as vertex
		// 3. In the scaled case the coordinates themselves still fit a float, at 1e30, but their
		// squares, 1e60, are far beyond its limit of about 3.4e38.
		const char* Why;
	} cases[] = {
	    {bad, Point3(std::nanf(""), 0, 1), Matrix3(1), "$bad is not exported: its vertex 3 is not finite"},
	    {bad, Point3(0, HUGE_VALF, 1), Matrix3(1), "$bad is not exported: its vertex 3 is not finite"},
	    {far, Point3(0, 0, 2), ScaleMatrix(Point3(1e30f, 1e30f, 1e30f)), "$far is not exported: its size is too large"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Why);
		// The cast holds because these nodes were made from the TriObject that quad() returns.
		static_cast<TriObject*>(c.Node->GetObjectRef())->GetMesh().setVert(2, c.Vertex);
		c.Node->SetNodeTM(0, c.Tm);
		std::vector<INode*> nodes = {good, c.Node};
		// A new capture for each case matters here: the first two expect the same text, and a
		// shared one would let the second pass on the message of the first.
		VXTEST::CTextLogCapture log;
		EXPECT_FALSE(theCVyxExport.exportCollision(Dir.string(), nodes, 0));
		EXPECT_TRUE(log.contains(c.Why)) << ::testing::PrintToString(log.texts());
		// Nothing is written, not even the other group's file.
		EXPECT_TRUE(fs::is_empty(Dir));
		// The bad node serves two cases in a row, so its corner goes back to (1, 1, 1) and its
		// matrix to the identity before the next one.
		static_cast<TriObject*>(c.Node->GetObjectRef())->GetMesh().setVert(2, Point3(1, 1, 1));
		c.Node->SetNodeTM(0, Matrix3(1));
	}
}

TEST_F(UtilityTest, PrimitiveFileIsAnXmlBlock)
{
	INode* box = Core->CreateObjectNode(new PacsPrimitiveObject(PACS_BOX_CLASS_ID));
	box->SetName("box");
	std::vector<INode*> nodes = {box};
	theCVyxExport.init(false, false, Core, false);
	const std::string path = (Dir / "prims.pacs_prim").string();
	// Fatal on failure, since the rest of the check needs the file.
	ASSERT_TRUE(theCVyxExport.exportPACSPrimitives(path, nodes, 0));
	VXPACS::CPrimitiveBlock back;
	CIFile in;
	ASSERT_TRUE(in.open(path));
	CIXml xml;
	// The XML reader is set up on the open file and the block is then read through it. The file is
	// declared first, so it is destroyed after the reader that uses it.
	ASSERT_TRUE(xml.init(in));
	back.serial(xml);
	EXPECT_EQ(back.Primitives.size(), 1u);

	// A folder where the file should be: it does not open (a warning and false), and nothing is
	// left beside it.
	VXTEST::CTextLogCapture log;
	EXPECT_FALSE(theCVyxExport.exportPACSPrimitives(Dir.string(), nodes, 0));
	EXPECT_TRUE(log.contains("Can't open the file " + Dir.string() + " for writing"));
	// The name is that of the folder with a suffix, so it would be a neighbour of Dir; looking
	// inside Dir would not find it.
	EXPECT_FALSE(std::filesystem::exists(Dir.string() + ".tmp0"));
}

// Panel ---------------------------------------------------------------------------------------------

namespace
{

// Runs the utility's real dialog procedure in a window of its own, so a test can press buttons and
// then look at the recorded message boxes and file dialogs.
class PanelTest : public UtilityTest
{
protected:
	void SetUp() override
	{
		// Has to come first: Core is set there, and both the global interface pointer and the
		// parent window are taken from it.
		UtilityTest::SetUp();
		theIP = Core;
		// This call makes a modeless dialog and returns at once, leaving the test free to drive
		// it; a modal one would hold the test until it closed.
		Panel = CreateDialogParamA(VXUI::findModule("vyx_export"), MAKEINTRESOURCE(IDD_PANEL), Core->GetMAXHWnd(),
		                           CVyxExportDlgProc, 0);
		ASSERT_NE(Panel, nullptr);
		ShowWindow(Panel, SW_SHOW);
	}
	void TearDown() override
	{
		// The window goes before the scene does, so its procedure still finds the interface while
		// it handles its destruction.
		DestroyWindow(Panel);
		UtilityTest::TearDown();
	}
	// The assertion leaves this helper only. The calling test records the failure and carries on.
	void press(int id) { ASSERT_TRUE(VXUI::click(GetDlgItem(Panel, id))); }
	// Collects the texts in the order the boxes came up, so one comparison checks their number,
	// wording and order.
	std::vector<std::string> boxTexts() const
	{
		std::vector<std::string> texts;
		for (const VXWIN::CMessageBoxCall& c : Boxes.Calls)
			texts.push_back(c.Text);
		return texts;
	}
	HWND Panel = nullptr;
};

} // namespace

TEST_F(PanelTest, NothingSelected)
{
	// A null argument asks for the locale without changing it. The answer is copied into a string
	// because a later setlocale call may overwrite the buffer it points to.
	const std::string locale = std::setlocale(LC_NUMERIC, nullptr);
	EXPECT_EQ(VXUI::state(GetDlgItem(Panel, IDC_VERSION)).Text, "hInstance NULL");
	// Without a selection these buttons stay silent: neither a message box nor a file dialog may
	// appear.
	for (int id : {IDC_EXPORT_MODEL, IDC_EXPORT_MODEL_ANIMATION, IDC_EXPORT_SCENE_ANIMATION, IDC_EXPORT_SWT,
	               IDC_EXPORT_INSTANCE_GROUP, IDC_TEST_INTERFACE_MESH, IDC_NODE_PROPERTIES})
		press(id);
	EXPECT_TRUE(Boxes.Calls.empty());
	EXPECT_TRUE(VXUI::fileDialogCalls().empty());

	press(IDC_EXPORT_SKELETON);
	// The answer has to be scripted before the press, because the dialog is opened and answered
	// while the click is handled. The collision button asks for the folder first and reports the
	// failure afterwards.
	VXUI::scriptFolderDialog(Dir.string());
	press(IDC_EXPORT_COLLISION);
	EXPECT_EQ(boxTexts(),
	          (std::vector<std::string>{"Select the root node of the skeleton.", "Error during export collision"}));
	EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx export");
	EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), locale);

	// Two nodes are no skeleton root either.
	Core->SelectNode(Core->CreateObjectNode(quad(0)), 0);
	// The zero keeps the earlier selection, so both nodes are now selected.
	Core->SelectNode(Core->CreateObjectNode(quad(1)), 0);
	press(IDC_EXPORT_SKELETON);
	EXPECT_EQ(Boxes.Calls.back().Text, "Select the root node of the skeleton.");
}

TEST_F(PanelTest, ModelKindsAndCollisionMeshes)
{
	// A patch object that is also a vegetable goes out as a zone.
	INode* patch = Core->CreateObjectNode(new GenericGeomObject(FPO_CLASS_ID, GEOMOBJECT_CLASS_ID));
	patch->SetName("Land");
	// The node now qualifies both as a patch and as a vegetable, and the title and filter checked
	// below show which kind wins.
	CExportVyx::setScriptAppData(*patch, VYX3D_APPDATA_VEGETABLE, 1);
	INode* wall = collisionNode("Wall", "castle", 0);
	Core->SelectNode(patch, 0);
	Core->SelectNode(wall, 0);
	const std::string zone = (Dir / "land.zone").string();
	// One answer is enough for two selected nodes, since the collision mesh is passed over by the
	// model export.
	VXUI::scriptFileDialog(zone);
	press(IDC_EXPORT_MODEL);
	// The collision mesh got no dialog of its own.
	ASSERT_EQ(VXUI::fileDialogCalls().size(), 1u);
	const VXUI::CFileDialogCall& call = VXUI::fileDialogCalls()[0];
	EXPECT_EQ(call.Title, "Save Land model...");
	EXPECT_EQ(call.Filters.front(), (std::pair<std::string, std::string>{"Vyx zone file (*.zone)", "*.zone"}));
	// The export itself fails and the box says so. That does not weaken the check on the kind, as
	// the message names a zone too.
	EXPECT_EQ(boxTexts(), std::vector<std::string>{"Error exporting the zone Land in the file\n" + zone});

	VXUI::scriptFolderDialog(Dir.string());
	press(IDC_EXPORT_COLLISION);
	EXPECT_TRUE(fs::exists(Dir / "castle.cmb"));
	// The count is still the one box of the zone export: the collision export succeeds without a
	// message, and the patch in the selection does not make it fail.
	EXPECT_EQ(Boxes.Calls.size(), 1u);
}

TEST_F(PanelTest, NodePropertiesOfTheSelection)
{
	INode* n = Core->CreateObjectNode(quad(0));
	n->SetName("Rock");
	Core->SelectNode(n, 0);
	press(IDC_NODE_PROPERTIES); // closed with its close box: the values as read go back
	// The reading falls back to 0 when nothing is stored, so 11 shows that the dialog wrote its
	// value to the node.
	EXPECT_EQ(CExportVyx::getScriptAppData(*n, VYX3D_APPDATA_MRM_STEPS, 0), 11);
}

// Script functions ----------------------------------------------------------------------------

namespace
{

// Calls a script function as the host would, by its registered name with an argument array and a
// count. An unknown name is recorded as a failure and gives null, so the test goes on to fail its
// comparison instead of calling through a null pointer.
Value* call(const char* name, std::vector<Value*> args)
{
	Primitive* fn = Primitive::Find(name);
	EXPECT_NE(fn, nullptr) << name;
	return fn ? fn->Fn()(args.data(), int(args.size())) : nullptr;
}

// Wraps the values in a script array in the order given; tests pass an empty one for a list
// without nodes.
Array* array(std::vector<Value*> items)
{
	Array* a = new Array;
	for (Value* v : items)
		a->append(v);
	return a;
}

void setMtime(const fs::path& path, time_t seconds, long nanoseconds)
{
	// The first entry is the access time, which is left alone; the second sets the modification
	// time. The nanosecond part lets two dates differ by less than a second.
	const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
	ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

TEST(ScriptFunctions, RegisterInOrder)
{
	const std::vector<std::string> order = {"VyxExportShape",
	                                        "VyxExportShapeEx",
	                                        "VyxExportSkeleton",
	                                        "VyxExportAnimation",
	                                        "VyxExportInstanceGroup",
	                                        "VyxExportSkeletonWeight",
	                                        "VyxViewShape",
	                                        "VyxTestFileDate",
	                                        "VyxExportVegetable",
	                                        "VyxReloadTexture",
	                                        "VyxExportCollision",
	                                        "VyxExportPACSPrimitives",
	                                        "VyxExportLodCharacter",
	                                        "VyxNodeProperties",
	                                        "VyxMirrorPhysique",
	                                        "VyxGetFileModificationDate",
	                                        "VyxSetFileModificationDate",
	                                        "VyxForceQuitOnMsgDisplayer",
	                                        "VyxForceQuitRightNow"};
	std::vector<std::string> ours;
	// The registry may hold names that are not ours, so unknown ones are skipped, and of a name
	// that occurs twice the first position counts.
	for (const std::string& name : Primitive::Names())
		// The plug-in library may be loaded beside these objects: each name counts once.
		if (std::find(order.begin(), order.end(), name) != order.end() &&
		    std::find(ours.begin(), ours.end(), name) == ours.end())
			ours.push_back(name);
	std::vector<std::string> expected;
	// The skeleton and animation functions are optional and are expected only where they are
	// registered. Another name missing from the registry stays in the expected list and makes the
	// comparison fail.
	for (const std::string& name : order)
		if (Primitive::Find(name) || (name != "VyxExportSkeleton" && name != "VyxExportAnimation"))
			expected.push_back(name);
	EXPECT_EQ(ours, expected);
}

// A point light the group writes with numbers that are not finite lights nothing: the group is
// refused naming the light and the number, and the old file stays. A directional light, which
// gives the group no point light, is no fault.
TEST_F(UtilityTest, InstanceGroupRefusesALightThatIsNotFinite)
{
	theCVyxExport.init(false, false, Core, false);
	INode* box = Core->CreateObjectNode(quad(0));
	box->SetName("Box");
	const std::string path = (Dir / "lit.ig").string();
	const float nan = std::nanf("");
	struct CCase
	{
		int Type;
		// The value 0 marks the case in which no parameter is set and the light is moved instead.
		GenLight::EParam Param;
		Point3 Value;    // a colour, else its x
		const char* Why; // null: the group is written
	} cases[] = {
	    {OMNI_LIGHT, GenLight::PMultiplier, Point3(nan, 0, 0), "the light $Lamp's multiplier is not finite (nan)"},
	    {OMNI_LIGHT, GenLight::PColor, Point3(1, HUGE_VALF, 1), "the light $Lamp's color is not finite (inf)"},
	    {FSPOT_LIGHT, GenLight::PHotspot, Point3(nan, 0, 0), "the light $Lamp's hotspot is not finite (nan)"},
	    {OMNI_LIGHT, GenLight::EParam(0), Point3(), "the light $Lamp's pos is not finite (nan)"},
	    {DIR_LIGHT, GenLight::PMultiplier, Point3(nan, 0, 0), nullptr},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Why ? c.Why : "directional");
		// Each case starts from a good group without the light, whose bytes are kept to show later
		// that a refused export left the file untouched.
		ASSERT_TRUE(theCVyxExport.exportInstanceGroup(path, {box}));
		const std::string groupBytes = readAll(Dir / "lit.ig");
		INode* lamp = Core->CreateObjectNode(new GenLight(Class_ID(0x77, 0), c.Type));
		lamp->SetName("Lamp");
		IParamBlock2& params = *lamp->GetObjectRef()->GetParamBlock(0);
		// The colour takes the whole point, other parameters take its x as a float, and the
		// position case puts the bad number in the node's matrix.
		if (c.Param == GenLight::PColor)
			params.SetValue(c.Param, 0, c.Value);
		else if (c.Param != GenLight::EParam(0))
			params.SetValue(c.Param, 0, c.Value.x);
		else
			lamp->SetNodeTM(0, TransMatrix(Point3(nan, 0, 0)));
		VXTEST::CTextLogCapture log;
		// A case without a reason expects true and one with a reason expects false.
		EXPECT_EQ(theCVyxExport.exportInstanceGroup(path, {box, lamp}), !c.Why);
		if (c.Why)
		{
			EXPECT_TRUE(log.contains(c.Why)) << ::testing::PrintToString(log.texts());
			// Compared inside a plain truth check, so a mismatch does not print the binary
			// contents of both files.
			EXPECT_TRUE(readAll(Dir / "lit.ig") == groupBytes);
		}
		// The light goes before the next case makes its own, so there is one node called Lamp at a
		// time.
		Core->DeleteNode(lamp);
	}
}

TEST_F(UtilityTest, ArgumentErrors)
{
	// Caught by hand because the wording of the error is checked as well as its type; reaching the
	// line after the call means nothing was thrown.
	try
	{
		call("VyxNodeProperties", {array({})});
		ADD_FAILURE() << "no argument-count error";
	}
	catch (const ArgCountError& e)
	{
		EXPECT_STREQ(e.what(), "Argument count error: VyxNodeProperties wanted 2, got 1");
	}
	// An element that is no node: a warning and false here, a type error there.
	{
		VXTEST::CTextLogCapture log;
		// These two functions catch the error themselves, log it and answer false. The log check
		// also pins the name of the function that wrote the line.
		EXPECT_EQ(call("VyxExportInstanceGroup", {array({new Integer(3)}), new String("x.ig")}), false_value);
		EXPECT_EQ(log.functionOf("ERROR (VyxExportInstanceGroup) catch (...)"), "export_ig_cf");
		EXPECT_EQ(call("VyxExportSkeletonWeight", {array({new Float(1.f)}), new String("x.swt")}), false_value);
		EXPECT_EQ(log.functionOf("ERROR (VyxExportSkeletonWeight) catch (...)"), "export_skeleton_weight_cf");
	}
	// Here the error is not caught by the function and reaches the script.
	EXPECT_THROW(call("VyxExportCollision", {array({new Integer(3)}), new String("out")}), TypeError);
	EXPECT_EQ(call("VyxExportInstanceGroup", {array({}), new String("x.ig")}), false_value);
	EXPECT_EQ(call("VyxExportCollision", {array({}), new String(Dir.string())}), false_value);
	// The element is what raises the error, not the null node: a null node with an empty array
	// gives false in the mirror test. A float is refused as a vertex number even when its value is
	// whole.
	EXPECT_THROW(call("VyxMirrorPhysique", {new MAXNode(nullptr), array({new Float(1.f)}), new Float(0.1f)}),
	             TypeError);
}

TEST_F(UtilityTest, OptionsTexturesAndViewer)
{
	// The options come from the arguments, not from the file; a collision node then exports nothing.
	INode* wall = collisionNode("Wall", nullptr, 0);
	// The three numbers differ, 1, 0.5 and 4, so one read from the wrong position shows in the
	// checks below.
	std::vector<Value*> args = {new MAXNode(wall), new String((Dir / "w.shape").string()),
	                            true_value,        true_value,
	                            new String("/lm"), new Integer(1),
	                            new Float(0.5f),   new Integer(4),
	                            true_value,        true_value,
	                            true_value};
	// False is the result of the export, which has nothing to write for a collision node. The
	// options are stored all the same, so they are checked despite it.
	EXPECT_EQ(call("VyxExportShapeEx", args), false_value);
	EXPECT_TRUE(theExportOptions.Shadow && theExportOptions.ExportLighting && theExportOptions.OutputLightmapLog);
	EXPECT_EQ(theExportOptions.LightmapPath, "/lm");
	EXPECT_EQ(theExportOptions.LightMethod, 1);
	EXPECT_EQ(theExportOptions.LumelSize, 0.5f);
	EXPECT_EQ(theExportOptions.OverSampling, 4);
	EXPECT_FALSE(fs::exists(Dir / "w.shape"));

	BitmapTex* bitmap = NewDefaultBitmapTex();
	bitmap->SetMapName("wall.tga");
	EXPECT_EQ(call("VyxReloadTexture", {new MAXTexture(bitmap)}), true_value);
	// The counter shows that the map was really read again; the returned true alone would not.
	EXPECT_EQ(bitmap->ReloadCount(), 1);
	EXPECT_THROW(call("VyxReloadTexture", {new Integer(1)}), ConversionError);
	delete bitmap;
	// Another map has no file: its false says why, for the batch run's failure line, naming its
	// class as a script does.
	struct CCheckerMap : Texmap
	{
		// Its class ID is not that of a bitmap map, so it takes the refusal path.
		CCheckerMap() : Texmap(Class_ID(0x1234, 0)) {}
		// The space is deliberate: the message has to show the class as Soft_Checker, with an
		// underscore.
		void GetClassName(MSTR& s) override { s = "Soft Checker"; }
	} checker;
	for (const auto& [name, why] : {std::pair<const char*, const char*>{"Tiles", "the Soft_Checker map Tiles is no "
	                                                                             "Bitmaptexture: it has no file to "
	                                                                             "read again"},
	                                {"", "the Soft_Checker map is no Bitmaptexture: it has no file to read again"}})
	{
		checker.SetName(name);
		VXTEST::CTextLogCapture log;
		EXPECT_EQ(call("VyxReloadTexture", {new MAXTexture(&checker)}), false_value);
		EXPECT_TRUE(log.contains(why)) << ::testing::PrintToString(log.texts());
	}

	EXPECT_EQ(call("VyxViewShape", {}), true_value);
}

TEST_F(UtilityTest, CollisionAndPropertiesFunctions)
{
	INode* wall = collisionNode("Wall", "keep", 0);
	EXPECT_EQ(call("VyxExportCollision", {array({new MAXNode(wall)}), new String(Dir.string())}), true_value);
	EXPECT_TRUE(fs::exists(Dir / "keep.cmb"));
	// With false as second argument the call returns without a press from the test, and 11 on the
	// node again shows that the values were written back.
	EXPECT_EQ(call("VyxNodeProperties", {array({new MAXNode(wall)}), false_value}), true_value);
	EXPECT_EQ(CExportVyx::getScriptAppData(*wall, VYX3D_APPDATA_MRM_STEPS, 0), 11);
}

TEST_F(UtilityTest, MirrorPhysique)
{
	INode* n = Core->CreateObjectNode(quad(0));
	// Precondition of the next call, which has to find no exporter in order to show that it makes
	// one.
	ASSERT_EQ(theCVyxExport._ExportVyx, nullptr);
	// No exporter yet: one is made; the mirror's own result comes back.
	EXPECT_EQ(call("VyxMirrorPhysique", {new MAXNode(n), array({new Integer(1), new Integer(2)}), new Float(0.1f)}),
	          false_value);
	EXPECT_NE(theCVyxExport._ExportVyx, nullptr);
	VXTEST::CTextLogCapture log;
	// Vertex numbers in scripts start at 1, so 0 is out of range and is refused with a message.
	EXPECT_EQ(call("VyxMirrorPhysique", {new MAXNode(n), array({new Integer(0)}), new Float(0.1f)}), false_value);
	EXPECT_TRUE(log.contains("below 1"));
	// The count is compared before and after because a null node has to raise exactly one
	// assertion and still return false to the script.
	const int asserts = VXTEST::assertCount();
	EXPECT_EQ(call("VyxMirrorPhysique", {new MAXNode(nullptr), array({}), new Float(0.1f)}), false_value);
	EXPECT_EQ(VXTEST::assertCount(), asserts + 1);
}

TEST_F(UtilityTest, FileDates)
{
	// No call leaves one of its files open (the engine's log may open its own on the first warning).
	const auto openFiles = [&]
	{
		int count = 0;
		std::error_code ec;
		// Each entry is a link to the file that is open, and rfind with position 0 tests whether
		// its path begins with Dir. The error code overload matters: an entry that cannot be read
		// gives an empty path and is not counted, where the other overload would throw.
		for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd"))
			if (fs::read_symlink(fd.path(), ec).string().rfind(Dir.string(), 0) == 0)
				++count;
		return count;
	};
	// Taken before the first call, as the baseline for the comparison at the end of the test.
	const int opened = openFiles();
	const fs::path src = Dir / "src.max", dst = Dir / "dst.shape", missing = Dir / "missing";
	std::ofstream(src) << "s";
	std::ofstream(dst) << "d";
	// The destination comes first and the source second. True means the destination has to be made
	// again: it is missing, or it is not newer than the source.
	auto test = [&](const fs::path& d, const fs::path& s) {
		return call("VyxTestFileDate", {new String(d.string()), new String(s.string())});
	};
	EXPECT_EQ(test(missing, src), true_value);
	setMtime(src, 1000000, 500);
	// Equal dates count as out of date. With the destination 100 ns later, at 600 against 500, it
	// is up to date, so a single unit of the file time decides.
	setMtime(dst, 1000000, 500);
	EXPECT_EQ(test(dst, src), true_value);
	setMtime(dst, 1000000, 600);
	EXPECT_EQ(test(dst, src), false_value);
	// No answer: undefined, and why on the log.
	for (const auto& [d, s, why] :
	     {std::tuple{dst, missing, "cannot read the date of '" + missing.string() + "': No such file or directory"},
	      std::tuple{dst, Dir, "cannot read the date of '" + Dir.string() + "': it is a folder"},
	      // A folder is no missing file: there is nothing to compare.
	      std::tuple{Dir, src, "cannot read the date of '" + Dir.string() + "': it is a folder"}})
	{
		VXTEST::CTextLogCapture log;
		// Undefined is a third answer, distinct from true and false, so a script can tell a failed
		// comparison from a result.
		EXPECT_EQ(test(d, s), undefined) << why;
		EXPECT_TRUE(log.contains("ERROR (VyxTestFileDate) " + why)) << why;
	}

	// 100 ns units since 1601, 16 lowercase digits, written back unchanged.
	setMtime(src, 1700000000, 123456700);
	Value* date = call("VyxGetFileModificationDate", {new String(src.string())});
	ASSERT_TRUE(is_string(date));
	const std::string text = date->to_string();
	// Worked out: 1700000000 s plus the 11644473600 s from 1601 to 1970 is 13344473600 s, or
	// 133444736000000000 units. The 123456700 ns add 1234567, and 133444736001234567 in
	// hexadecimal is this text, with a leading zero to make 16 digits.
	EXPECT_EQ(text, "01da1747c67fd687");
	EXPECT_EQ(call("VyxSetFileModificationDate", {new String(dst.string()), new String(text)}), true_value);
	struct stat st;
	// Read through the system and not through the script function, so an error shared by the
	// getter and the setter would still show.
	ASSERT_EQ(::stat(dst.c_str(), &st), 0);
	EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
	EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);
	EXPECT_EQ(std::string(call("VyxGetFileModificationDate", {new String(dst.string())})->to_string()), text);
	// Upper-case digits give the same date.
	setMtime(dst, 1000000, 0);
	EXPECT_EQ(call("VyxSetFileModificationDate", {new String(dst.string()), new String("01DA1747C67FD687")}),
	          true_value);
	EXPECT_EQ(std::string(call("VyxGetFileModificationDate", {new String(dst.string())})->to_string()), text);
	EXPECT_EQ(call("VyxGetFileModificationDate", {new String(missing.string())}), undefined);
	EXPECT_EQ(call("VyxGetFileModificationDate", {new String(Dir.string())}), undefined);
	// Each false names its cause on the log.
	struct Refused
	{
		fs::path File;
		std::string Date, Reason;
	};
	// The reasons are matched as part of the logged line, so some stop in mid-sentence. The limit
	// 7fffffffffffffff is the largest signed 64-bit number; 8000000000000000 is one past it.
	const Refused refused[] = {
	    {dst, "", "the date '' is no date: hexadecimal digits expected"},
	    {dst, "zz", "the date 'zz' is no date: hexadecimal digits expected"},
	    {dst, "01da1bd7", "the date '01da1bd7' is no date: hexadecimal digits expected"},
	    // A digit short or over, or a word after them, is a typing slip, not a date.
	    {dst, "01da1747c67fd68", "the date '01da1747c67fd68' is no date: hexadecimal digits expected (16"},
	    {dst, "01da1747c67fd6870", "the date '01da1747c67fd6870' is no date: hexadecimal digits expected (16"},
	    {dst, "123456789", "the date '123456789' is no date: hexadecimal digits expected (16"},
	    {dst, "01da1747c67fd687 x", "the date '01da1747c67fd687 x' is no date: hexadecimal digits expected (16"},
	    // Past the last time a file time gives.
	    {dst, "8000000000000000", "the date '8000000000000000' is no date: past the last file time, 7fffffffffffffff"},
	    {dst, "ffffffffffffffff", "the date 'ffffffffffffffff' is no date: past the last file time, 7fffffffffffffff"},
	    {missing, text, "cannot open '" + missing.string() + "' for writing: No such file or directory"},
	};
	for (const Refused& r : refused)
	{
		VXTEST::CTextLogCapture log;
		EXPECT_EQ(call("VyxSetFileModificationDate", {new String(r.File.string()), new String(r.Date)}), false_value)
		    << r.Date;
		EXPECT_TRUE(log.contains(r.Reason)) << r.Reason;
	}
	// Opening for writing must not create the file, and the refused dates must leave the existing
	// one with the date it had.
	EXPECT_FALSE(fs::exists(missing));
	EXPECT_EQ(std::string(call("VyxGetFileModificationDate", {new String(dst.string())})->to_string()), text);

	// True only when the file holds the date asked; a date its file system cannot hold (the first
	// and the last file time, past most file systems' range) leaves it as it was. Half a second
	// before 1970 is a second before it and half a second after.
	for (const char* asked : {"0000000000000000", "7fffffffffffffff", "019db1ded4f234c0", "01da1747c67fd687"})
	{
		VXTEST::CTextLogCapture log;
		// Whether a date can be held depends on the file system the test runs on, so both outcomes
		// are accepted. What is checked is that the answer agrees with the file. The third date is
		// 5000000 units before 1970, which the system stores as second -1 plus 500000000 ns.
		const bool set =
		    call("VyxSetFileModificationDate", {new String(dst.string()), new String(asked)}) == true_value;
		const std::string now = call("VyxGetFileModificationDate", {new String(dst.string())})->to_string();
		EXPECT_EQ(now, set ? std::string(asked) : text) << asked;
		if (!set)
			EXPECT_TRUE(log.contains("cannot set the date of '" + dst.string() + "' to " + asked +
			                         ": its file system holds no such date"))
			    << asked;
	}

	// A pipe no program has open is dated as any file, and no call waits for a reader or a writer.
	const fs::path pipe = Dir / "pipe";
	ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
	// This sets the date by path without opening the pipe, so it cannot block.
	setMtime(pipe, 1700000000, 123456700);
	date = call("VyxGetFileModificationDate", {new String(pipe.string())});
	ASSERT_TRUE(is_string(date));
	EXPECT_EQ(std::string(date->to_string()), text);
	// The source still has this same date, and equal dates give true.
	EXPECT_EQ(test(pipe, src), true_value);
	VXTEST::CTextLogCapture log;
	// Setting a date opens the file for writing. On a pipe without a reader, a non-blocking open
	// fails with this error, where a blocking one would wait.
	EXPECT_EQ(call("VyxSetFileModificationDate", {new String(pipe.string()), new String(text)}), false_value);
	EXPECT_TRUE(log.contains("cannot open '" + pipe.string() + "' for writing: No such device or address"));
	EXPECT_EQ(openFiles(), opened);
}

TEST_F(UtilityTest, BatchModeEndsTheHost)
{
	// Has to exist before the first call that ends the process: it records the exit codes and lets
	// the test go on.
	VXWIN::CRecordedProcessEnds ends;
	IVyxContext& context = IVyxContext::getInstance();
	// The displayer is held in two places, the global and the context, and both are saved for the
	// restore at the end.
	CMsgBoxDisplayer* const previous = DefaultMsgBoxDisplayer;
	CMsgBoxDisplayer* const contextPrevious = context.getDefaultMsgBoxDisplayer();
	VXTEST::CTextLogCapture log;
	EXPECT_EQ(call("VyxForceQuitOnMsgDisplayer", {}), true_value);
	EXPECT_EQ(log.functionOf("Enable force quit"), "force_quit_on_msg_displayer_cf");
	EXPECT_STREQ(std::getenv("VYX_IGNORE_ASSERT"), "1");
	EXPECT_TRUE(theCVyxExport._TerminateOnError);
	EXPECT_FALSE(theCVyxExport._ErrorInDialog);
	CMsgBoxDisplayer* suicide = DefaultMsgBoxDisplayer;
	// Fatal on purpose: the new displayer is deleted at the end, and if it were the previous one,
	// that would destroy an object still in use.
	ASSERT_NE(suicide, previous);
	EXPECT_EQ(suicide->getName(), "FORCEQUIT_MDB");
	// An error that reaches the displayer ends the host.
	context.getErrorLog()->displayLine("lost");
	EXPECT_EQ(ends.Codes, std::vector<int>{1});

	call("VyxForceQuitRightNow", {});
	// The second code comes from the direct call, added after the one the error line caused.
	EXPECT_EQ(ends.Codes, (std::vector<int>{1, 1}));
	EXPECT_EQ(log.functionOf("Force quit"), "force_quit_right_now_cf");

	// Batch mode lasts for the process: put the test's world back by hand.
	context.getAssertLog()->removeDisplayer(suicide);
	context.getErrorLog()->removeDisplayer(suicide);
	DefaultMsgBoxDisplayer = previous;
	context.setDefaultMsgBoxDisplayer(contextPrevious);
	// There may have been no displayer before, in which case there is nothing to put back on the
	// logs.
	if (previous)
	{
		context.getAssertLog()->addDisplayer(previous);
		context.getErrorLog()->addDisplayer(previous);
	}
	delete suicide;
	::unsetenv("VYX_IGNORE_ASSERT");
}

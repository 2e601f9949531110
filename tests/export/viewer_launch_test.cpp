// The viewer launch against a recording viewer library loaded under the viewer's name: the
// calls in their order, one skeleton for the meshes it skins, the shape names, the instance
// group with its animations, the sun, and the paths of the viewer's configuration file.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include "export_fixture.h"
#include "host_import.h"
#include "model_inspector.h"
#include "skinned_vertices.h"
#include "text_log_capture.h"
#include "viewer_lighting.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/primitive_profile.h"
#include "vyx/3d/register_3d.h"
#include "vyx/misc/path.h"
#include "win/user_config.h"

using namespace VXMISC;
using namespace VXEXPORTTEST;
namespace fs = std::filesystem;

namespace
{

using TCalls = std::vector<std::string>* (*)(bool running, bool initOk);
using TKeep = void (*)(std::vector<VX3D::IShape*>* shapes, std::vector<VX3D::CAnimation*>* animations);
using TTestHook = bool (*)(IModelInspector* viewer, const char* driverDir, void (*hook)(VX3D::IDriver*, void*),
                           void* user);

// The viewer library the launch finds: the test's copy, by its full path, when it is loaded.
std::string TestViewer;
void* findTestViewer()
{
	return TestViewer.empty() ? nullptr : ::dlopen(TestViewer.c_str(), RTLD_NOLOAD | RTLD_LAZY);
}

class ViewerLaunchTest : public CExportTest
{
protected:
	void SetUp() override
	{
		CExportTest::SetUp();
		VX3D::registerSerial3d();
		static int counter = 0;
		Dir = VXTEST::workDir() / ("viewer_" + std::to_string(++counter));
		fs::create_directories(Dir);
		// The plug-in links the real viewer: the launch looks for the test's own.
		TestViewer.clear();
		CVyxExport::FindViewerModule = &findTestViewer;
		// The recording viewer shows nothing: a display or none alike.
		CVyxExport::HasDisplay = [] { return true; };
	}
	void TearDown() override
	{
		CVyxExport::FindViewerModule = &CVyxExport::findLinkedViewerModule;
		CVyxExport::HasDisplay = &CVyxExport::displayIsSet;
		TestViewer.clear();
		if (Module)
			::dlclose(Module);
		CPath::clearMap();
		CPath::clearAltPaths();
		CExportTest::TearDown();
	}
	// Loads a copy of the recording viewer with that configuration file beside it.
	void loadViewer(const std::string& cfg, bool running = false, bool initOk = true)
	{
		const fs::path copy = Dir / fs::path(VYX_TEST_VIEWER).filename();
		fs::copy_file(VYX_TEST_VIEWER, copy, fs::copy_options::overwrite_existing);
		std::ofstream(Dir / "model_inspector.cfg") << cfg;
		Module = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
		ASSERT_NE(Module, nullptr) << ::dlerror();
		TestViewer = copy.string();
		auto calls = reinterpret_cast<TCalls>(::dlsym(Module, "recordingViewerCalls"));
		ASSERT_NE(calls, nullptr);
		Calls = calls(running, initOk);
		Calls->clear();
	}
	void view(Interface* ip)
	{
		theCVyxExport.init(true, true, ip, false);
		theCVyxExport.viewMesh(ip->GetTime());
	}
	fs::path Dir;
	void* Module = nullptr;
	std::vector<std::string>* Calls = nullptr;
};

} // namespace

// Without a display the viewer is not made: its loop would run unseen for ever. One line says so.
TEST_F(ViewerLaunchTest, NoDisplayStartsNoViewer)
{
	loadViewer("");
	Ip.SelectNode(addNode("Rock", boxObject()));
	CVyxExport::HasDisplay = [] { return false; };
	testing::internal::CaptureStderr();
	view(&Ip);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "VyxViewShape: no display to show the viewer on\n");
	EXPECT_TRUE(Calls->empty());
}

TEST_F(ViewerLaunchTest, SelectionGoesToTheViewerInOrder)
{
	loadViewer("search_pathes = { \"" + (Dir / "maps").string() + "\" };\n");
	fs::create_directories(Dir / "maps");
	std::ofstream(Dir / "maps" / "viewer_only_map.tga") << "x";
	INode* rock = addNode("Rock", boxObject());
	INode* stone = addNode("Stone", boxObject());
	CExportVyx::setScriptAppData(*stone, VYX3D_APPDATA_INSTANCE_SHAPE, std::string("stone.shape"));
	Ip.SetBackGround(0, Point3(1.f, 0.5f, 0.f));
	Ip.SelectNode(rock);
	Ip.SelectNode(stone, 0);
	view(&Ip);
	const std::vector<std::string> want = {"getInterface 4",
	                                       "isInstanceRunning",
	                                       "setWaterPoolManager",
	                                       "initUI",
	                                       "setAutomaticAnimationSet 1",
	                                       "addMesh rock.shape -1",
	                                       "addMesh stone.shape -1",
	                                       "addInstanceGroup 2",
	                                       "addAnimation 3dsmax current animation 0",
	                                       "addAnimation 3dsmax current animation 1",
	                                       "setBackGroundColor 255,127,0,255",
	                                       "resetCamera",
	                                       "go",
	                                       "closeUI",
	                                       "releaseInterface"};
	EXPECT_EQ(*Calls, want);
	// The configuration's search path was added.
	EXPECT_NE(CPath::lookup("viewer_only_map.tga", false, false), "");
}

// The viewer's bank keeps the first shape of a name: a different mesh of the same name gets a
// name of its own, which its instance in the group names; an equal one shares the first's. A name
// with a dot of its own, or none, is the one the instance names too.
TEST_F(ViewerLaunchTest, MeshesOfOneNameAreEachViewedAsThemselves)
{
	loadViewer("");
	const struct
	{
		const char* Name;
		Point3 Moved;
	} nodes[] = {{"Twin", Point3(0, 0, 0)},     {"Twin", Point3(-5, 0, 0)}, {"Twin", Point3(0, 0, 0)},
	             {"Twin (2)", Point3(0, 0, 0)}, {"twin", Point3(0, -3, 0)}, {"Rock.01", Point3(0, 0, 0)},
	             {"", Point3(0, 0, 0)},         {"", Point3(0, 0, 2)}};
	for (const auto& n : nodes)
		Ip.SelectNode(addNode(n.Name, boxObject(n.Moved)), 0);
	view(&Ip);
	std::vector<std::string> meshes;
	for (const std::string& call : *Calls)
		if (call.rfind("addMesh ", 0) == 0)
			meshes.push_back(call);
	EXPECT_EQ(meshes,
	          (std::vector<std::string>{"addMesh twin.shape -1", "addMesh twin (3).shape -1", "addMesh twin.shape -1",
	                                    "addMesh twin (2).shape -1", "addMesh twin (4).shape -1",
	                                    "addMesh rock.01.shape -1", "addMesh .shape -1", "addMesh  (2).shape -1"}));
	auto shapes = reinterpret_cast<std::vector<std::string>* (*)()>(::dlsym(Module, "recordingViewerGroupShapes"));
	ASSERT_NE(shapes, nullptr);
	EXPECT_EQ(*shapes(), (std::vector<std::string>{"Twin", "Twin (3)", "Twin", "Twin (2)", "twin (4)", "rock.01.shape",
	                                               ".shape", " (2)"}));
}

// What the real viewer drew: its frames, and the triangles of the first; the first frame ends
// the loop with Escape, a loop that missed it gets the frame's Exit.
struct CDrawnFrames
{
	int Frames = 0;
	uint32 Triangles = 0;
};
void countFrame(VX3D::IDriver* driver, void* user)
{
	auto& drawn = *static_cast<CDrawnFrames*>(user);
	const HWND view = reinterpret_cast<HWND>(driver->getDisplay());
	if (++drawn.Frames == 1)
	{
		VX3D::CPrimitiveProfile in, out;
		driver->profileRenderedPrimitives(in, out);
		drawn.Triangles = in.NTriangles;
		::PostMessageA(view, WM_KEYDOWN, 27, 0);
	}
	else if (drawn.Frames > 8)
		::PostMessageA(::GetParent(view), WM_COMMAND, 32824, 0);
}

TEST_F(ViewerLaunchTest, SelectionGoesToTheRealViewer)
{
	// The viewer library the plug-in links, beside its configuration, on the null driver; kept
	// loaded, as its engine state lives in it.
	const fs::path copy = Dir / fs::path(VYX_MODEL_INSPECTOR).filename();
	fs::copy_file(VYX_MODEL_INSPECTOR, copy, fs::copy_options::overwrite_existing);
	fs::create_directories(Dir / "maps");
	std::ofstream(Dir / "maps" / "viewer_only_map.tga") << "x";
	std::ofstream(Dir / "model_inspector.cfg") << "search_pathes = { \"" + (Dir / "maps").string() + "\" };\n";
	void* module = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
	ASSERT_NE(module, nullptr) << ::dlerror();
	TestViewer = copy.string();
	auto hook = reinterpret_cast<TTestHook>(::dlsym(module, "VyxModelInspectorTestHook"));
	ASSERT_NE(hook, nullptr);
	CDrawnFrames drawn;
	ASSERT_TRUE(hook(nullptr, VYX_NULL_DRIVER_DIR, &countFrame, &drawn));

	INode* rock = addNode("Rock", boxObject());
	INode* stone = addNode("Stone", boxObject());
	CExportVyx::setScriptAppData(*stone, VYX3D_APPDATA_INSTANCE_SHAPE, std::string("stone.shape"));
	Ip.SetBackGround(0, Point3(1.f, 0.5f, 0.f));
	Ip.SelectNode(rock);
	Ip.SelectNode(stone, 0);
	view(&Ip);
	hook(nullptr, nullptr, nullptr, nullptr);
	::dlclose(module);

	// The loop ended on the first frame's key, with both boxes in view, and nothing was refused.
	EXPECT_GE(drawn.Frames, 1);
	EXPECT_LE(drawn.Frames, 2);
	EXPECT_GE(drawn.Triangles, 24u);
	EXPECT_TRUE(Boxes.Calls.empty());
	EXPECT_NE(CPath::lookup("viewer_only_map.tga", false, false), "");
}

TEST_F(ViewerLaunchTest, RunningViewerOrFailedInitStopsTheLaunch)
{
	addNode("Rock", boxObject());
	Ip.SelectNode(Ip.GetINodeByName("Rock"));
	loadViewer("", true);
	view(&Ip);
	EXPECT_EQ(*Calls, (std::vector<std::string>{"getInterface 4", "isInstanceRunning", "releaseInterface"}));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "An instance of the viewer is currently running, please close it :)");
	::dlclose(Module);
	Module = nullptr;

	loadViewer("", false, false);
	view(&Ip);
	EXPECT_EQ(*Calls, (std::vector<std::string>{"getInterface 4", "isInstanceRunning", "setWaterPoolManager", "initUI",
	                                            "releaseInterface"}));
	ASSERT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_NE(Boxes.Calls[1].Text.find("Failed to initialize model inspector ui"), std::string::npos);
}

TEST_F(ViewerLaunchTest, ConfigurationVariablesAreReadApart)
{
	// Three remapping values: warned, nothing remapped; the search path still counts.
	loadViewer("extensions_remapping = { \"dds\", \"tga\", \"png\" };\nrecursive_search_pathes = { \"" +
	           (Dir / "deep").string() + "\" };\n");
	fs::create_directories(Dir / "deep" / "below");
	std::ofstream(Dir / "deep" / "below" / "deep_only.tga") << "x";
	VXTEST::CTextLogCapture log;
	regsiterMIPath();
	EXPECT_TRUE(log.contains("extensions_remapping must have a multiple of 2 entries"));
	EXPECT_NE(CPath::lookup("deep_only.tga", false, false), "");
	EXPECT_EQ(CPath::lookup("deep_only.dds", false, false), "");

	// A damaged configuration file leaves the launch before any viewer is made.
	std::ofstream(Dir / "model_inspector.cfg") << "search_pathes = {";
	Calls->clear();
	EXPECT_THROW(view(&Ip), Exception);
	EXPECT_TRUE(Calls->empty());
}

// The user's own model_inspector.cfg, in the configuration folder, comes before the one beside the
// viewer library, as the viewer reads it; a search path it names that is not found is warned of
// with the file's name.
TEST_F(ViewerLaunchTest, TheUsersOwnConfigurationComesFirst)
{
	fs::create_directories(Dir / "beside_maps");
	fs::create_directories(Dir / "own_maps");
	std::ofstream(Dir / "beside_maps" / "beside_only.tga") << "x";
	std::ofstream(Dir / "own_maps" / "own_only.tga") << "x";
	loadViewer("search_pathes = { \"" + (Dir / "beside_maps").string() + "\" };\n");
	const fs::path own = fs::path(VXWIN::userConfigFolder()) / "model_inspector.cfg";
	fs::create_directories(own.parent_path());
	std::ofstream(own) << "search_pathes = { \"" << (Dir / "own_maps").string() << "\", \"" << (Dir / "gone").string()
	                   << "\" };\n";
	VXTEST::CTextLogCapture log;
	regsiterMIPath();
	EXPECT_NE(CPath::lookup("own_only.tga", false, false), "");
	EXPECT_EQ(CPath::lookup("beside_only.tga", false, false), "");
	EXPECT_TRUE(log.contains(own.string() + ": search_pathes '" + (Dir / "gone").string() + "' is not found"));
	fs::remove(own);
	CPath::clearMap();
	regsiterMIPath();
	EXPECT_NE(CPath::lookup("beside_only.tga", false, false), "");
}

TEST_F(ViewerLaunchTest, SkinnedMeshesShareTheirSkeleton)
{
	INode* body = nullptr;
	ASSERT_NO_FATAL_FAILURE(importSimpleSkin(body));
	if (IsSkipped())
		return;
	Interface* ip = GetCOREInterface();
	ip->SelectNode(body);
	loadViewer("");
	view(ip);
	const std::vector<std::string> want = {"getInterface 4",
	                                       "isInstanceRunning",
	                                       "setWaterPoolManager",
	                                       "initUI",
	                                       "addSkel simple_skin (Z up)", // the importer's upright group
	                                       "addAnimation 3dsmax current animation 0",
	                                       "setAutomaticAnimationSet 1",
	                                       "addMesh nodes[0] 0 instance",
	                                       "addAnimation 3dsmax current animation 1",
	                                       "addInstanceGroup 0",
	                                       "setBackGroundColor 0,0,0,255",
	                                       "resetCamera",
	                                       "go",
	                                       "closeUI",
	                                       "releaseInterface"};
	EXPECT_EQ(*Calls, want);
	EXPECT_TRUE(Boxes.Calls.empty());
	ip->ResetScene();
}

TEST_F(ViewerLaunchTest, TwoMeshesOfOneSkeletonShareOneSkeletonInstance)
{
	INode* hips = addNode("Hips", nullptr);
	INode* arm = addNode("Arm", nullptr, hips);
	arm->SetNodeTM(0, TransMatrix(Point3(1, 0, 0)));
	// Each box is skinned whole to one bone of the skeleton.
	auto skinned = [&](const char* name, INode* bone)
	{
		IDerivedObject* stack = CreateDerivedObject(boxObject());
		auto* skin = new ISkinModifier;
		stack->AddModifier(skin);
		INode* n = addNode(name, stack);
		ISkinModifier::CContext& c = skin->NodeContext(n);
		c.Points.resize(8);
		for (auto& point : c.Points)
			point.Bones.emplace_back(skin->AddBone(bone, bone->GetNodeTM(0)), 1.f);
		Ip.SelectNode(n, 0);
		return n;
	};
	skinned("Left", hips);
	skinned("Right", arm);
	loadViewer("");
	view(&Ip);
	const std::vector<std::string> want = {"getInterface 4",
	                                       "isInstanceRunning",
	                                       "setWaterPoolManager",
	                                       "initUI",
	                                       "addSkel Hips",
	                                       "addAnimation 3dsmax current animation 0",
	                                       "setAutomaticAnimationSet 1",
	                                       "addMesh Left 0 instance",
	                                       "addAnimation 3dsmax current animation 1",
	                                       "addMesh Right 0 instance",
	                                       "addAnimation 3dsmax current animation 2",
	                                       "addInstanceGroup 0",
	                                       "setBackGroundColor 0,0,0,255",
	                                       "resetCamera",
	                                       "go",
	                                       "closeUI",
	                                       "releaseInterface"};
	EXPECT_EQ(*Calls, want);
	EXPECT_TRUE(Boxes.Calls.empty());
}

// A skinned box bound, then moved and turned with the node above it and its bone: on the skeleton
// the View makes, posed by the View's animation, its vertices are where the host's skin puts them.
TEST_F(ViewerLaunchTest, SkinnedMeshMovedAfterBindingIsViewedWhereTheHostSkinsIt)
{
	INode* top = addNode("Top", nullptr);
	INode* bone = addNode("Bone", nullptr, top);
	bone->SetNodeTM(0, TransMatrix(Point3(1, 0, 0)));
	IDerivedObject* stack = CreateDerivedObject(boxObject());
	auto* skin = new ISkinModifier;
	stack->AddModifier(skin);
	INode* body = addNode("Body", stack, top);
	ISkinModifier::CContext& context = skin->NodeContext(body);
	const int index = skin->AddBone(bone, bone->GetNodeTM(0));
	context.Points.resize(8);
	for (auto& point : context.Points)
		point.Bones.emplace_back(index, 1.f);
	// Moved by keys: the View's animation carries the place.
	auto* rotation = new Control(LININTERP_ROTATION_CLASS_ID);
	ILinRotKey turned;
	turned.val = QFromAngAxis(0.5f, Point3(0, 0, 1));
	EXPECT_TRUE(rotation->SetKey(turned));
	moveByKeys(*top, Point3(3, -2, 1), rotation);
	Ip.SelectNode(body);
	loadViewer("");

	std::vector<VX3D::IShape*> shapes;
	std::vector<VX3D::CAnimation*> animations;
	auto keep = reinterpret_cast<TKeep>(::dlsym(Module, "recordingViewerKeep"));
	ASSERT_NE(keep, nullptr);
	keep(&shapes, &animations);
	view(&Ip);
	keep(nullptr, nullptr);
	std::vector<std::unique_ptr<VX3D::IShape>> ownedShapes(shapes.begin(), shapes.end());
	std::vector<std::unique_ptr<VX3D::CAnimation>> ownedAnimations(animations.begin(), animations.end());
	// The skeleton and its animation, then the mesh and its own.
	ASSERT_EQ(shapes.size(), 2u);
	ASSERT_EQ(animations.size(), 2u);
	auto* skeleton = dynamic_cast<VX3D::CSkeletonShape*>(shapes[0]);
	auto* mesh = dynamic_cast<VX3D::CMesh*>(shapes[1]);
	ASSERT_TRUE(skeleton && mesh);
	ASSERT_TRUE(mesh->getMeshGeom().isSkinned());
	expectSameCorners(skinnedVertices(*mesh, *skeleton, *animations[0], 0.f), hostSkinnedVertices(*body, 0));
}

TEST_F(ViewerLaunchTest, FlaggedDirectionalLightIsTheSun)
{
	auto* sun = new GenLight(Class_ID(0x77, 0), DIR_LIGHT);
	sun->GetParamBlock(0)->SetValue(GenLight::PColor, 0, Point3(1.f, 0.8f, 0.4f));
	INode* sunNode = addNode("Sun", sun);
	CExportVyx::setScriptAppData(*sunNode, VYX3D_APPDATA_REALTIME_SUN_LIGHT, 1);
	addNode("Moon", new GenLight(Class_ID(0x77, 0), DIR_LIGHT)); // directional, not the sun
	Ip.SetAmbient(0, Point3(0.2f, 0.2f, 0.2f));
	theExportOptions.ExportLighting = true;
	theExportOptions.ExportBgColor = false;
	loadViewer("");
	view(&Ip);
	const std::vector<std::string> want = {"getInterface 4",
	                                       "isInstanceRunning",
	                                       "setWaterPoolManager",
	                                       "initUI",
	                                       "setAutomaticAnimationSet 1",
	                                       "addInstanceGroup 0", // lights are no instances
	                                       "setAmbientColor 0,0,0,255",
	                                       "setupSceneLightingSystem on 51,51,51,255 255,204,102,255",
	                                       "resetCamera",
	                                       "go",
	                                       "closeUI",
	                                       "releaseInterface"};
	EXPECT_EQ(*Calls, want);
}

// The View keeps no file: lightmaps the options send to a drive ("c:\temp", their default) go
// into the temporary folder; a folder of this system is kept.
TEST_F(ViewerLaunchTest, LightmapsOfADriveFolderGoToTheTemporaryFolder)
{
	const std::string kept = theExportOptions.LightmapPath;
	loadViewer("");
	for (const auto& [folder, used] : {std::pair<std::string, std::string>{"c:\\temp", CPath::tempDirectory()},
	                                   {"D:/maps", CPath::tempDirectory()},
	                                   {(Dir / "lm").string(), (Dir / "lm").string()}})
	{
		SCOPED_TRACE(folder);
		theExportOptions.LightmapPath = folder;
		view(&Ip);
		EXPECT_EQ(theCVyxExport._ExportVyx->getOptions().LightmapPath, used);
		// The options themselves are left as they were.
		EXPECT_EQ(theExportOptions.LightmapPath, folder);
	}
	theExportOptions.LightmapPath = kept;
}

TEST(ViewerLighting, OverSamplingIsAPowerOfTwoUpTo32AndOneIsNone)
{
	const std::pair<int, uint32> cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 4}, {16, 16}, {17, 32}, {64, 32}, {-5, 0}};
	for (const auto& [option, samples] : cases)
		EXPECT_EQ(lighterOverSampling(option), samples) << option;
}

TEST_F(ViewerLaunchTest, LighterReportsToItsProgressWindow)
{
	CMaxInstanceLighter lighter;
	lighter.Progress.initProgressBar(100, Ip);
	static_cast<VX3D::CInstanceLighter&>(lighter).progress("Lighting instances", 0.425f);
	EXPECT_EQ(lighter.Progress._Lines[0], "Lighting instances");
	EXPECT_FLOAT_EQ(lighter.Progress._Progress, 0.42f);
	lighter.Progress.uninitProgressBar();
}

TEST_F(ViewerLaunchTest, EmptyGroupLightsIntoAnEmptyGroup)
{
	theExportOptions.TestSurfaceLighting = true;
	theExportOptions.OverSampling = 3;
	theCVyxExport.init(true, true, &Ip, false);
	VX3D::CInstanceGroup group;
	VXPACS::CRetrieverBank* bank = nullptr;
	VXPACS::CGlobalRetriever* world = nullptr;
	std::unique_ptr<VX3D::CInstanceGroup> lit(
	    lightViewerGroup(*theCVyxExport._ExportVyx, Ip, group, {}, CVector(0, 1, -1), 0, bank, world));
	ASSERT_NE(lit, nullptr);
	EXPECT_EQ(lit->getNumInstance(), 0u);
	// No collision node: no collision world to light the surfaces with.
	EXPECT_EQ(bank, nullptr);
	EXPECT_EQ(world, nullptr);
}

TEST_F(ViewerLaunchTest, WithoutTheViewerLibraryNothingIsShown)
{
	addNode("Rock", boxObject());
	Ip.SelectNode(Ip.GetINodeByName("Rock"));
	VXTEST::CTextLogCapture log;
	view(&Ip);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_NE(Boxes.Calls[0].Text.find("'hModule'"), std::string::npos);
	EXPECT_TRUE(log.contains("The viewer library is not loaded"));
}

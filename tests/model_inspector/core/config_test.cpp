// model_inspector.cfg beside the library: what each key gives, and a bad file's messages.
#include "viewer_fixture.h"

#include <memory>

#include "shape_textures.h"
#include "sound_system.h"
#include "text_log_capture.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_fan_light.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_grouped.h"
#include "vyx/misc/file.h"
#include "win/user_config.h"

using namespace VXMI;
using namespace VXMITEST;

TEST_F(CViewerTest, OnlyTheFocalGivesTheDefaultsOfEveryOtherKey)
{
	writeConfig("camera_focal = 60;\n");
	CModelInspector viewer;
	viewer.loadConfigFile();
	EXPECT_TRUE(Boxes.Calls.empty());
	EXPECT_EQ(viewer.getCameraFocal(), 60.f);
	EXPECT_FALSE(viewer.isFog());
	EXPECT_FALSE(viewer.isSceneLightEnabled());
	EXPECT_EQ(viewer.getSceneLightSunAmbient(), VXMISC::CRGBA(0, 0, 0, 255));
	EXPECT_EQ(viewer.getSceneLightSunDiffuse(), VXMISC::CRGBA(255, 255, 255, 255));
	EXPECT_EQ(viewer.getSceneLightSunSpecular(), VXMISC::CRGBA(255, 255, 255, 255));
	EXPECT_NEAR(viewer.getSceneLightSunDir().x, 0.f, 1e-6f);
	EXPECT_NEAR(viewer.getSceneLightSunDir().y, 0.70711f, 1e-4f);
	EXPECT_NEAR(viewer.getSceneLightSunDir().z, -0.70711f, 1e-4f);
	EXPECT_EQ(viewer.getCharacterScalePos(), 1.f);
	EXPECT_EQ(viewer.getCloudScapeSetup().CloudCount, 0u);
}

TEST_F(CViewerTest, KeysAreReadAsTheirTypesSay)
{
	writeConfig("driver = \"Direct3D\";\n"
	            "scene_light_enabled = 1;\n"
	            "scene_light_sun_ambiant = { 300, 20, 20 };\n"
	            "scene_light_sun_dir = { 0, 0, 0 };\n"
	            "packed_sheet_path = \"packed\";\n"
	            "fog = 1; fog_start = 2.5; fog_end = 40; fog_color = { 1, 2, 3 };\n"
	            "cloud_count = 7; cloud_ambient = { 10, 20, 30 };\n");
	CSoundSystem::setSamplePath("");
	CSoundSystem::setPackedSheetPath("");
	CModelInspector viewer;
	viewer.readDriverConfig();
	viewer.loadConfigFile();
	// Only "direct3d" as written chooses that driver; another name, and a colour past 255, are
	// told with their file and line, the rest of the file read.
	EXPECT_FALSE(viewer.isDirect3d());
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	const std::string file = (Dir / "model_inspector.cfg").string();
	EXPECT_EQ(Boxes.Calls[0].Text,
	          file +
	              ", line 1: variable \"driver\" is \"Direct3D\", which is no driver (\"opengl\" or "
	              "\"direct3d\"): it is ignored\n" +
	              file +
	              ", line 3: variable \"scene_light_sun_ambiant\" holds 300, out of 0 to 255: it "
	              "is ignored");
	EXPECT_TRUE(viewer.isSceneLightEnabled());
	EXPECT_EQ(viewer.getSceneLightSunAmbient(), VXMISC::CRGBA(0, 0, 0, 255));
	EXPECT_EQ(viewer.getSceneLightSunDir(), VXMISC::CVector(0, 0, 0));
	// Without a sample path the packed sheets' is not read.
	EXPECT_EQ(CSoundSystem::getPackedSheetPath(), "");
	EXPECT_TRUE(viewer.isFog());
	EXPECT_EQ(viewer.getFogStart(), 2.5f);
	EXPECT_EQ(viewer.getFogEnd(), 40.f);
	EXPECT_EQ(viewer.getFogColor(), VXMISC::CRGBA(1, 2, 3, 255));
	EXPECT_EQ(viewer.getCloudScapeSetup().CloudCount, 7u);
	EXPECT_EQ(viewer.getCloudScapeSetup().Ambient, VXMISC::CRGBA(10, 20, 30, 255));

	writeConfig("driver = \"direct3d\";\n");
	viewer.readDriverConfig();
	EXPECT_TRUE(viewer.isDirect3d());
}

// The packed sound sheets go where packed_sheet_path says, else beside the sample banks, in the
// folder sample_path names: never into whatever folder the viewer was started in.
TEST_F(CViewerTest, PackedSoundSheetsGoWhereTheConfigurationSays)
{
	struct CRestorePaths
	{
		~CRestorePaths()
		{
			CSoundSystem::setSamplePath("");
			CSoundSystem::setPackedSheetPath("");
		}
	} restore;
	const std::pair<std::string, std::string> cases[] = {
	    {"sample_path = \"/snd/samples\";\n", "/snd/samples/"},
	    {"sample_path = \"/snd/samples\";\npacked_sheet_path = \"/snd/packed\";\n", "/snd/packed/"},
	    {"sample_path = \"/snd/samples\";\npacked_sheet_path = \"\";\n", ""},
	};
	for (const auto& [config, packed] : cases)
	{
		CSoundSystem::setSamplePath("");
		CSoundSystem::setPackedSheetPath("");
		writeConfig(config);
		CModelInspector viewer;
		viewer.loadConfigFile();
		EXPECT_EQ(CSoundSystem::getSamplePath(), "/snd/samples/") << config;
		EXPECT_EQ(CSoundSystem::getPackedSheetPath(), packed) << config;
	}
}

TEST_F(CViewerTest, PathsAndRemappingOfTheFile)
{
	std::filesystem::create_directories(Dir / "deep" / "below");
	std::ofstream(Dir / "deep" / "below" / "deep_only.tga") << "x";
	writeConfig("recursive_search_pathes = { \"" + (Dir / "deep").string() +
	            "\" };\n"
	            "extensions_remapping = { \"dds\", \"tga\", \"png\" };\n");
	VXTEST::CTextLogCapture log;
	CModelInspector viewer;
	viewer.loadConfigFile();
	EXPECT_TRUE(log.contains("extensions_remapping must have a multiple of 2 entries"));
	EXPECT_TRUE(log.contains("No automatic animation path specified"));
	EXPECT_NE(VXMISC::CPath::lookup("deep_only.tga", false, false), "");
	EXPECT_EQ(VXMISC::CPath::lookup("deep_only.dds", false, false), "");
	// A full path whose folder is gone is found by its name in the search paths.
	EXPECT_EQ(findFileInPath("/no/such/folder/deep_only.tga"), VXMISC::CPath::lookup("deep_only.tga", false, false));
	EXPECT_EQ(findFileInPath("/no/such/folder/nothing.tga"), "/no/such/folder/nothing.tga");
}

TEST_F(CViewerTest, ABadFileIsReportedAndLeavesTheRestAtItsDefaults)
{
	struct CCase
	{
		const char* Text; // null: no file
		float Focal;
		VXMISC::uint32 Clouds;
	};
	// A file that cannot be read leaves every key at its default; a key that cannot be taken as
	// written keeps its own, the others read.
	const CCase cases[] = {
	    {nullptr, 75.f, 25},
	    {"camera_focal = 50; scene_light_sun_ambiant = { 1, 2 }; cloud_count = 3;", 50.f, 3},
	    {"camera_focal = 50; scene_light_sun_dir = { 1, 2 }; cloud_count = 3;", 50.f, 3},
	    {"camera_focal = \"wide\"; cloud_count = 3;", 75.f, 3},
	    {"camera_focal = 50; cloud_count = -3;", 50.f, 0},
	    {"camera_focal = 0; cloud_count = 3;", 75.f, 3},
	    {"camera_focal = 180.0; cloud_count = 3;", 75.f, 3},
	    {"camera_focal = -75; cloud_count = 3;", 75.f, 3},
	    {"camera_focal = { 50", 75.f, 25},
	};
	for (const CCase& c : cases)
	{
		std::filesystem::remove(Dir / "model_inspector.cfg");
		if (c.Text)
			writeConfig(c.Text);
		Boxes.Calls.clear();
		CModelInspector viewer;
		viewer.readDriverConfig();
		viewer.loadConfigFile();
		SCOPED_TRACE(c.Text ? c.Text : "no file");
		ASSERT_EQ(Boxes.Calls.size(), 1u);
		EXPECT_EQ(Boxes.Calls[0].Caption, "Modelinspector.cfg");
		EXPECT_EQ(Boxes.Calls[0].Type & VXWIN::MbIconMask, VXWIN::MbIconWarning);
		EXPECT_FALSE(Boxes.Calls[0].Text.empty());
		EXPECT_FALSE(viewer.isDirect3d());
		EXPECT_EQ(viewer.getCameraFocal(), c.Focal);
		EXPECT_EQ(viewer.getCloudScapeSetup().CloudCount, c.Clouds);
		EXPECT_EQ(viewer.getSceneLightSunDiffuse(), VXMISC::CRGBA(255, 255, 255, 255));
	}
}

// The user's own model_inspector.cfg, in the configuration folder, comes before the one beside the
// library, for the driver choice and the full read; the log names the file read and a search path
// it names that is not found. The library's folder still holds the default scheme bank and state.
TEST_F(CViewerTest, TheUsersOwnFileComesBeforeTheOneBesideTheLibrary)
{
	writeConfig("camera_focal = 60;\n");
	const std::filesystem::path own = std::filesystem::path(VXWIN::userConfigFolder()) / "model_inspector.cfg";
	std::filesystem::create_directories(own.parent_path());
	std::ofstream(own) << "driver = \"direct3d\";\ncamera_focal = 40;\nsearch_pathes = { \"" << (Dir / "gone").string()
	                   << "\" };\n";
	VXTEST::CTextLogCapture log;
	CModelInspector viewer;
	viewer.readDriverConfig();
	viewer.loadConfigFile();
	EXPECT_TRUE(Boxes.Calls.empty());
	EXPECT_TRUE(viewer.isDirect3d());
	EXPECT_EQ(viewer.getCameraFocal(), 40.f);
	EXPECT_TRUE(log.contains("Model inspector configuration file is '" + own.string() + "'"));
	EXPECT_TRUE(log.contains(own.string() + ": search_pathes '" + (Dir / "gone").string() + "' is not found"));
	EXPECT_EQ(CModelInspector::getModulePath(), (Dir / "model_inspector.cfg").string());

	std::filesystem::remove(own);
	CModelInspector installed;
	installed.readDriverConfig();
	installed.loadConfigFile();
	EXPECT_FALSE(installed.isDirect3d());
	EXPECT_EQ(installed.getCameraFocal(), 60.f);
}

// A model_inspector.cfg of the user's that is no plain file is passed over for the one beside the
// library, and the box says so and why.
TEST_F(CViewerTest, AUsersFileThatIsNoPlainFileIsPassedOverInTheBox)
{
	writeConfig("camera_focal = 60;\n");
	const std::filesystem::path own = std::filesystem::path(VXWIN::userConfigFolder()) / "model_inspector.cfg";
	std::filesystem::create_directories(own);
	VXTEST::CTextLogCapture log;
	CModelInspector viewer;
	viewer.readDriverConfig();
	viewer.loadConfigFile();
	std::filesystem::remove(own);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "File \"" + own.string() + "\" is passed over: it is a folder; \"" +
	                                   (Dir / "model_inspector.cfg").string() + "\" is read in its place");
	EXPECT_EQ(viewer.getCameraFocal(), 60.f);
	EXPECT_TRUE(log.contains("Model inspector configuration file is '" + (Dir / "model_inspector.cfg").string() + "'"));
}

// The installed host loads the library through its run path, bin/../lib: the file is named in its
// plain form, and when neither place holds one the box names both, as for the plug-ins' files.
TEST_F(CViewerTest, AMissingFileIsToldWithBothPlacesLookedIn)
{
	std::filesystem::create_directories(Dir / "bin");
	std::filesystem::create_directories(Dir / "lib");
	CModelInspector::ModuleFileForTests = (Dir / "bin/../lib/libmodel_inspector_dll_r.so").string();
	const std::string installed = (Dir / "lib/model_inspector.cfg").string();
	const std::string own = VXWIN::userConfigFolder() + "model_inspector.cfg";
	ASSERT_FALSE(std::filesystem::exists(own));
	EXPECT_EQ(CModelInspector::getModulePath(), installed);
	VXTEST::CTextLogCapture log;
	CModelInspector viewer;
	viewer.loadConfigFile();
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text,
	          "File \"" + installed + "\" not found: no model_inspector.cfg: looked for " + own + ", then " +
	              installed + "; copy the installed one (lib/model_inspector.cfg) to " + own + " and edit it there");
	EXPECT_TRUE(log.contains("Model inspector configuration file is '" + installed + "'"));

	// A file that is there but does not read keeps the reader's own message.
	std::ofstream(installed) << "camera_focal = { 50";
	Boxes.Calls.clear();
	CModelInspector damaged;
	damaged.loadConfigFile();
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text.find("no model_inspector.cfg"), std::string::npos) << Boxes.Calls[0].Text;
}

// A texture a shape names is found beside the shape first, then on the configuration's search
// paths, whatever the letter case of the file on disk.
TEST_F(CViewerTest, ShapeTexturesAreFoundBesideThenOnThePathsWhateverTheirCase)
{
	namespace fs = std::filesystem;
	for (const char* folder : {"shapes", "maps", "empty"})
		fs::create_directories(Dir / folder);
	std::ofstream(Dir / "shapes" / "image1.jpg") << "x";
	std::ofstream(Dir / "shapes" / "Exact.tga") << "x";
	std::ofstream(Dir / "maps" / "WALL.Png") << "x";
	std::ofstream(Dir / "maps" / "image1.JPG") << "x";
	writeConfig("search_pathes = { \"" + (Dir / "maps").string() + "\" };\n");
	CModelInspector viewer;
	viewer.loadConfigFile();
	const std::string shape = (Dir / "shapes" / "box.shape").string();
	const struct
	{
		const char* Texture;
		fs::path Found;
	} cases[] = {
	    {"Exact.tga", Dir / "shapes" / "Exact.tga"},
	    {"IMAGE1.JPG", Dir / "shapes" / "image1.jpg"},
	    {"wall.png", Dir / "maps" / "WALL.Png"},
	    {"C:\\maps\\Wall.PNG", Dir / "maps" / "WALL.Png"},
	    {"missing.tga", fs::path()},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Texture);
		EXPECT_EQ(findShapeTexture(c.Texture, shape), c.Found.string());
		// Found, these stand-ins are no pictures.
		EXPECT_EQ(greyTextureReason(c.Texture, shape, true),
		          c.Found.empty() ? TextureNotFound : "cannot be read (the file is shorter than any picture's header)");
	}
	EXPECT_EQ(findShapeTexture("exact.TGA", (Dir / "empty" / "b.shape").string()), "");
}

// A name whose extension extensions_remapping shows is found beside the shape under the file's
// own extension, as the viewer finds it once the shape's folder is on its paths.
TEST_F(CViewerTest, ShapeTexturesAreFoundBesideUnderARemappedExtension)
{
	namespace fs = std::filesystem;
	fs::create_directories(Dir / "shapes");
	std::ofstream(Dir / "shapes" / "First.TGA") << "x";
	std::ofstream(Dir / "shapes" / "both.dds") << "x";
	std::ofstream(Dir / "shapes" / "both.tga") << "x";
	writeConfig("extensions_remapping = { \"tga\", \"dds\" };\n");
	CModelInspector viewer;
	viewer.loadConfigFile();
	// The remapping outlives the viewer: taken back for the tests after this one.
	const std::unique_ptr<void, void (*)(void*)> unmap(&viewer, [](void*)
	                                                   { VXMISC::CPath::remapExtension("tga", "dds", false); });
	const std::string shape = (Dir / "shapes" / "box.shape").string();
	EXPECT_EQ(findShapeTexture("first.dds", shape), (Dir / "shapes" / "First.TGA").string());
	EXPECT_EQ(findShapeTexture("both.dds", shape), (Dir / "shapes" / "both.dds").string());
	EXPECT_EQ(findShapeTexture("first.png", shape), "");
	EXPECT_EQ(greyTextureReason("first.dds", shape, true),
	          "cannot be read (the file is shorter than any picture's header)");
}

// A particle system's textures are those each of its renderers draws: a group's frames, a second
// stage and its alternate, and the one texture of a kind without frames.
TEST_F(CViewerTest, AParticleSystemNamesEveryTextureItsParticlesDraw)
{
	VX3D::registerSerial3d();
	VX3D::CParticleSystem ps;
	auto* located = new VX3D::CPSLocated;
	ps.attach(located);
	auto* faces = new VX3D::CPSFaceLookAt;
	located->bind(faces);
	std::vector<VXMISC::CSmartPtr<VX3D::ITexture>> frames = {new VX3D::CTextureFile("frame0.tga"),
	                                                         new VX3D::CTextureFile("frame1.tga")};
	VX3D::ITexture* framePointers[] = {frames[0], frames[1]};
	auto* group = new VX3D::CTextureGrouped;
	group->setTextures(framePointers, 2, false);
	faces->setTextureGroup(group);
	faces->enableMultiTexture();
	faces->setTexture2(new VX3D::CTextureFile("second.tga"));
	faces->enableAlternateTex();
	faces->setTexture2Alternate(new VX3D::CTextureFile("alternate.tga"));
	auto* fan = new VX3D::CPSFanLight;
	located->bind(fan);
	fan->setTexture(new VX3D::CTextureFile("fan.tga"));
	VX3D::CParticleSystemShape shape;
	shape.buildFromPS(ps);
	EXPECT_EQ(shapeTextureFiles(shape),
	          (std::vector<std::string>{"fan.tga", "frame0.tga", "frame1.tga", "second.tga", "alternate.tga"}));
}

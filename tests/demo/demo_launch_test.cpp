// The export utility's own viewer launch on the demo's room, as the demo drives it: the options
// file the utility reads, the room's meshes selected, the panel's View button; the viewer it starts
// runs headless. With the surface lighting test on, the collision floor becomes the global
// retriever the viewer's dynamic-object lighting test runs on: its object joins the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "demo_host.h"
#include "demo_launch.h"
#include "demo_room.h"
#include "demo_test_files.h"
#include "host/interface.h"
#include "host/scene_file.h"
#include "test_support.h"
#include "vyx/3d/register_3d.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"
#include "win/registry.h"

#ifdef VYX_MODEL_INSPECTOR

using namespace VXMISC;
using namespace VXDEMO;

namespace
{

const CRGBA Sky(0, 0, 160, 255);

class DemoLaunch : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		Suite = std::make_unique<VXTEST::CSuiteContext>("launch");
		Folder = Suite->folder();
		VX3D::registerSerial3d();
		Error = prepare();
		if (!Error.empty())
			return;
		VXWIN::CRegistry::instance().setStorageFile("");
		// The first launch twice: its frame does not depend on the machine's load.
		for (int k = 0; k < 3 && Error.empty(); ++k)
			Error = launch(k == 1, Shots[k]);
		VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
	}
	static void TearDownTestSuite() { Suite.reset(); }

	// The room's scene file, and the crate's shape for the lighting test's object, through the host.
	static std::string prepare()
	{
		if (std::string why = VXDEMOTEST::writeStoneTexture(Folder + "/stone.tga"); !why.empty())
			return why;
		Interface* ip = GetCOREInterface();
		buildLitRoom(ip, Folder + "/stone.tga", Folder + "/stone.tga");
		std::string why;
		const bool saved = SaveSceneFile(ip, Folder + "/room.vxs", &why);
		ip->ResetScene();
		if (!saved)
			return why;
		std::vector<std::string> lines;
		int status = 0;
		{
			const VXTEST::CChildLeakCheckOff noLeakCheck;
			status = runHost({VYX_HOST, "--plugin", VYX_EXPORT_PLUGIN, "--scene", Folder + "/room.vxs", "--script",
			                  "print (VyxExportShape $'Crate' " + scriptString(Folder + "/Crate.shape") + ")"},
			                 Folder, Folder + "/host.log", lines);
		}
		return VXDEMOTEST::hostVerdict(status, lines, 1);
	}

	// The room loaded in the host and viewed through the panel, lit, the surface lighting test on or off.
	static std::string launch(bool surfaceTest, CLaunchShot& shot)
	{
		Interface* ip = GetCOREInterface();
		ip->ResetScene();
		std::string why;
		if (!LoadSceneFile(ip, Folder + "/room.vxs", &why))
			return why;
		ip->SetBackGround(0, Point3(Sky.R / 255.f, Sky.G / 255.f, Sky.B / 255.f));
		CExportOptions options;
		options.ExportLighting = true;
		options.ExportBgColor = true;
		options.TestSurfaceLighting = surfaceTest;
		options.LightmapPath = Folder + "/lightmaps";
		std::filesystem::create_directories(options.LightmapPath);
		const std::string config = "search_pathes = { \"" + Folder + "\" };\nobject_light_test = \"Crate.shape\";\n";
		const bool ok =
		    launchViewerFromPanel(ip, VYX_EXPORT_PLUGIN, VYX_MODEL_INSPECTOR, VYX_OPENGL_DRIVER_DIR, Folder + "/viewer",
		                          config, options, {"Floor", "Crate", "Pillar", "Chest"}, 3, shot, why);
		ip->ResetScene();
		return ok ? std::string() : why;
	}

	void SetUp() override { ASSERT_TRUE(Error.empty()) << Error; }

	static std::string Folder, Error;
	static CLaunchShot Shots[3];
	static std::unique_ptr<VXTEST::CSuiteContext> Suite;
};

std::string DemoLaunch::Folder, DemoLaunch::Error;
CLaunchShot DemoLaunch::Shots[3];
std::unique_ptr<VXTEST::CSuiteContext> DemoLaunch::Suite;

} // namespace

// The panel's button builds the selected meshes into the one instance group the viewer lists,
// in the host's background colour, with nothing refused.
TEST_F(DemoLaunch, TheViewButtonShowsTheSelectionAsOneGroup)
{
	const CLaunchShot& shot = Shots[0];
	EXPECT_EQ(shot.Panel, "Parameters");
	EXPECT_EQ(shot.Entries, (std::vector<std::string>{"Floor", "Crate", "Pillar", "Chest"}));
	EXPECT_TRUE(shot.Boxes.empty());
	// The room's floor and its three boxes: 128 + 3 x 12 triangles at least.
	EXPECT_GE(shot.Triangles, 164u);
	const size_t total = size_t(shot.Shot.Picture.getWidth()) * shot.Shot.Picture.getHeight();
	ASSERT_GT(total, 0u);
	// Reset camera shows the whole room, a good part of the frame (88,855 of its 447,200 pixels).
	EXPECT_GT(offBackground(shot.Shot.Picture, Sky), total / 6) << "the reset camera frames the room";
	EXPECT_LT(offBackground(shot.Shot.Picture, Sky), total) << "the host's background shows around it";
}

// The same launch keeps the same frame, byte for byte.
TEST_F(DemoLaunch, TheSameLaunchKeepsTheSameFrame)
{
	const CBitmap &a = Shots[0].Shot.Picture, &b = Shots[2].Shot.Picture;
	ASSERT_EQ(a.getWidth(), b.getWidth());
	ASSERT_EQ(a.getHeight(), b.getHeight());
	EXPECT_EQ(Shots[2].Triangles, Shots[0].Triangles);
	EXPECT_EQ(figureAgainst(b, a).Pixels, 0u);
	const size_t bytes = size_t(a.getWidth()) * a.getHeight() * 4;
	ASSERT_GT(bytes, 0u);
	EXPECT_EQ(std::memcmp(&a.getPixels()[0], &b.getPixels()[0], bytes), 0);
}

// With the surface lighting test the launch builds the collision world of the room's collision
// floor and hands it to the viewer with the lit group: its lighting test's object (the crate's
// shape) then stands in the frame, drawn with the same passes as the room.
TEST_F(DemoLaunch, TheSurfaceLightingTestAddsTheLightingTestsObject)
{
	const CLaunchShot &off = Shots[0], &on = Shots[1];
	EXPECT_EQ(on.Entries, off.Entries) << "the test's object is no instance of the viewer's list";
	ASSERT_GT(on.Triangles, off.Triangles);
	EXPECT_EQ((on.Triangles - off.Triangles) % 12, 0u) << on.Triangles << " against " << off.Triangles;
	const CFigure object = figureAgainst(on.Shot.Picture, off.Shot.Picture);
	EXPECT_GT(object.Pixels, off.Shot.Picture.getWidth() * off.Shot.Picture.getHeight() / 100);
}

#endif

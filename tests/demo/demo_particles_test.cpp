// The demo's particle system: made through the particle editor's workspace by the demo's
// program of the viewer's objects, saved as the editor saves it, read back by the engine with
// what was built, and run in the viewer library, whose frames at two times differ where the
// particles fly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <memory>
#include <optional>

#include "demo_host.h"
#include "demo_viewer.h"
#include "run_program.h"
#include "test_support.h"
#include "virtual_display.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/shape.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "win/registry.h"

#if defined(VYX_DEMO_PARTICLES) && defined(VYX_MODEL_INSPECTOR)

using namespace VXMISC;
using namespace VXDEMO;

namespace
{

class DemoParticles : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		Suite = std::make_unique<VXTEST::CSuiteContext>("particles");
		Folder = Suite->folder();
		VX3D::registerSerial3d();
		std::vector<std::string> lines;
		// The folder given from its parent, as a user names a folder of their working one.
		const std::filesystem::path folder(Folder);
		const int status =
		    runHost({VYX_DEMO_PARTICLES, "--folder", folder.filename().string(), "--driver-dir", VYX_OPENGL_DRIVER_DIR},
		            folder.parent_path().string(), Folder + "/editor.log", lines);
		if (status != 0)
		{
			Error = "vyx_demo_particles exited " + std::to_string(status) + (lines.empty() ? "" : ": " + lines.back());
			return;
		}
		Summary = lines.empty() ? std::string() : lines.back();
		VXWIN::CRegistry::instance().setStorageFile("");
		if (!shootParticleSystem(VYX_MODEL_INSPECTOR, VYX_OPENGL_DRIVER_DIR, Folder + "/viewer",
		                         Folder + "/fountain.ps", Shots, Error))
			Shots.clear();
		VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
	}
	static void TearDownTestSuite()
	{
		Shots.clear();
		Suite.reset();
	}
	void SetUp() override { ASSERT_EQ(Shots.size(), 2u) << Error; }

	static std::string Folder, Error, Summary;
	static std::vector<CViewerShot> Shots;
	static std::unique_ptr<VXTEST::CSuiteContext> Suite;
};

std::string DemoParticles::Folder, DemoParticles::Error, DemoParticles::Summary;
std::vector<CViewerShot> DemoParticles::Shots;
std::unique_ptr<VXTEST::CSuiteContext> DemoParticles::Suite;

} // namespace

// A wrong command line exits 2 and says what is wrong; --help exits 0.
TEST(DemoParticlesCommandLine, AWrongCommandLineExitsTwo)
{
	const std::string folder = VXTEST::workDir().string();
	struct CCase
	{
		std::vector<std::string> Args;
		int Status;
		const char* Says;
	} cases[] = {
	    {{"--bogus"}, 2, "unknown option --bogus"},
	    {{"--folder"}, 2, "--folder needs a value"},
	    {{"--folder", folder}, 2, "--folder and --driver-dir are needed"},
	    {{}, 2, "--folder and --driver-dir are needed"},
	    {{"--help"}, 0, ""},
	};
	for (const CCase& c : cases)
	{
		std::vector<std::string> args{VYX_DEMO_PARTICLES};
		args.insert(args.end(), c.Args.begin(), c.Args.end());
		const VXTEST::CProgramRun r = VXTEST::runProgram(args, folder);
		EXPECT_EQ(r.Status, c.Status) << args.back();
		EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
		if (c.Status == 2)
		{
			EXPECT_NE(r.Err.find("usage: vyx_demo_particles"), std::string::npos) << r.Err;
		}
	}
}

// The .ps holds the system as built, under the names the editor shows; the workspace file names it.
TEST_F(DemoParticles, SavedSystemReadsBackAsBuilt)
{
	EXPECT_EQ(Summary, "a workspace \"demo\" of 1 node, its system \"fountain\" of 2 located");
	CIFile in;
	ASSERT_TRUE(in.open(Folder + "/fountain.ps"));
	VX3D::CShapeStream stream;
	stream.serial(in);
	std::unique_ptr<VX3D::IShape> shape(stream.getShapePointer());
	auto* pss = dynamic_cast<VX3D::CParticleSystemShape*>(shape.get());
	ASSERT_NE(pss, nullptr);
	ASSERT_TRUE(pss->hasSystem());
	CMemStream proto = pss->getSystemStream();
	if (!proto.isReading())
		proto.switchMode();
	proto.resetPointerTable();
	proto.seek(0, IStream::begin);
	VX3D::CParticleSystem* read = nullptr;
	const bool names = VX3D::CParticleSystem::LoadNames;
	VX3D::CParticleSystem::LoadNames = true;
	EXPECT_NO_THROW(proto.serialPtr(read));
	VX3D::CParticleSystem::LoadNames = names;
	std::unique_ptr<VX3D::CParticleSystem> system(read);
	ASSERT_NE(system, nullptr);
	EXPECT_EQ(system->getName(), "fountain");
	ASSERT_EQ(system->getNbProcess(), 2u);
	const struct
	{
		const char* Located;
		std::vector<std::string> Bound;
	} expected[] = {{"source", {"jet", "gravity"}}, {"drops", {"drop"}}};
	for (uint32 k = 0; k < 2; ++k)
	{
		auto* located = dynamic_cast<VX3D::CPSLocated*>(system->getProcess(k));
		ASSERT_NE(located, nullptr);
		EXPECT_EQ(located->getName(), expected[k].Located);
		std::vector<std::string> bound;
		for (uint32 b = 0; b < located->getNbBoundObjects(); ++b)
			bound.push_back(located->getBoundObject(b)->getName());
		EXPECT_EQ(bound, expected[k].Bound) << expected[k].Located;
	}
	// The sprite beside it: white, opaque in the middle, clear at the rim.
	CIFile tga;
	ASSERT_TRUE(tga.open(Folder + "/fountain_drop.tga"));
	CBitmap sprite;
	ASSERT_EQ(sprite.load(tga), 32);
	ASSERT_EQ(sprite.getWidth(), 32u);
	ASSERT_EQ(sprite.getHeight(), 32u);
	const auto& px = sprite.getPixels();
	const auto alpha = [&](uint32 x, uint32 y) { return px[(y * 32 + x) * 4 + 3]; };
	EXPECT_GT(alpha(16, 16), 240);
	EXPECT_LT(alpha(16, 4), alpha(16, 12));
	EXPECT_EQ(alpha(0, 0), 0);
	EXPECT_EQ(px[(16 * 32 + 16) * 4], 255);
	std::ifstream pws(Folder + "/demo.pws");
	const std::string text((std::istreambuf_iterator<char>(pws)), {});
	EXPECT_NE(text.find("fountain.ps"), std::string::npos) << text;
}

// The particles fly: the two frames differ over a good part of the picture, and each shows
// particles off the background.
TEST_F(DemoParticles, ViewerFramesAtTwoTimesDiffer)
{
	const CRGBA bg = ParticleBackground;
	const CBitmap &a = Shots[0].Picture, &b = Shots[1].Picture;
	ASSERT_EQ(a.getWidth(), b.getWidth());
	ASSERT_EQ(a.getHeight(), b.getHeight());
	const size_t pixels = size_t(a.getWidth()) * a.getHeight();
	EXPECT_GT(offBackground(a, bg, 0), pixels / 200);
	EXPECT_GT(offBackground(b, bg, 0), pixels / 200);
	EXPECT_GT(figureAgainst(a, b).Pixels, pixels / 50);
}

// The drops rise above the nozzle and fall back beside it: in each frame, more of the rows the
// particles cover lie above the nozzle than below it, particles lie on both sides of it, and
// none touches the frame's edge (the camera holds the whole arc).
TEST_F(DemoParticles, DropsFormAnArcAboveTheNozzle)
{
	for (const CViewerShot& shot : Shots)
	{
		float nx = 0, ny = 0;
		ASSERT_TRUE(projectInShot(shot, CVector(0, 0, 0), nx, ny));
		const uint32 w = shot.Picture.getWidth(), h = shot.Picture.getHeight();
		const auto& px = shot.Picture.getPixels();
		const CRGBA bg = ParticleBackground;
		uint32 above = 0, below = 0, left = 0, right = 0, edge = 0;
		for (uint32 y = 0; y < h; ++y)
		{
			bool row = false;
			for (uint32 x = 0; x < w; ++x)
			{
				const uint8* p = &px[(size_t(y) * w + x) * 4];
				if (std::abs(p[0] - bg.R) + std::abs(p[1] - bg.G) + std::abs(p[2] - bg.B) <= 24)
					continue;
				row = true;
				left += x + 2 < nx;
				right += x > nx + 2;
				edge += x == 0 || y == 0 || x + 1 == w || y + 1 == h;
			}
			if (row)
				(float(y) < ny ? above : below) += 1;
		}
		EXPECT_GT(above, h / 10) << "frame " << shot.Frames;
		EXPECT_GT(above, below) << "frame " << shot.Frames;
		EXPECT_GT(left, 20u) << "frame " << shot.Frames;
		EXPECT_GT(right, 20u) << "frame " << shot.Frames;
		EXPECT_EQ(edge, 0u) << "frame " << shot.Frames;
	}
}

// The drops are small sprites: the largest drop, anywhere in the system's box, spans at least
// two pixels and covers under 1 % of the frame.
TEST_F(DemoParticles, DropsAreSmallAgainstTheFrame)
{
	const CViewerShot& shot = Shots[0];
	const float largest = 0.11f;
	const CVector right = shot.View.inverted().getI().normed();
	const float frame = float(shot.Picture.getWidth()) * float(shot.Picture.getHeight());
	float smallest = 1e9f, biggest = 0;
	for (int c = 0; c < 8; ++c)
	{
		const CVector corner((c & 1) ? 1.4f : -1.4f, (c & 2) ? 1.4f : -1.4f, (c & 4) ? 1.7f : -0.3f);
		float x0, y0, x1, y1;
		ASSERT_TRUE(projectInShot(shot, corner, x0, y0));
		ASSERT_TRUE(projectInShot(shot, corner + right * (2.f * largest), x1, y1));
		const float side = std::hypot(x1 - x0, y1 - y0);
		smallest = std::min(smallest, side);
		biggest = std::max(biggest, side);
	}
	EXPECT_GT(smallest, 2.f);
	EXPECT_LT(biggest * biggest, frame / 100.f);
}

namespace
{
// In a child run anew: the demo's fountain and workspace made, then the viewer's windows pictured
// with them on an X server of its own. Tells the editor's panel on standard error and exits 0
// when the picture was made, without the exit handlers (the toolkit's threads are left to the end
// of the process).
[[noreturn]] void pictureViewerWindows()
{
	VXTEST::CSuiteContext suite("viewer_windows");
	const std::string folder = suite.folder();
	std::vector<std::string> lines;
	std::string display, error;
	CViewerWindowsShot shot;
	bool ok = runHost({VYX_DEMO_PARTICLES, "--folder", folder, "--driver-dir", VYX_OPENGL_DRIVER_DIR}, folder,
	                  folder + "/editor.log", lines) == 0;
	const pid_t server = ok ? VXTEST::startVirtualDisplay(display, "1280x1024x24") : 0;
	if (server)
	{
		::setenv("DISPLAY", display.c_str(), 1);
		VXWIN::CRegistry::instance().setStorageFile("");
		ok = shootViewerWindows(VYX_MODEL_INSPECTOR, VYX_OPENGL_DRIVER_DIR, folder + "/viewer", folder + "/fountain.ps",
		                        folder + "/demo.pws", shot, error);
		VXTEST::stopVirtualDisplay(server);
	}
	std::fprintf(stderr, "%s; %s; %s\n%s\n", server ? "shot" : "no fountain or no Xvfb", shot.Particles.c_str(),
	             shot.SystemDate.c_str(), error.c_str());
	std::fflush(stderr);
	std::_Exit(ok && shot.Picture.getWidth() > 0 ? 0 : 1);
}
} // namespace

// The viewer's windows with the particle editor, as the demo pictures them: the editor's panel
// counts the particles of the system it started, which the view shows (shootViewerWindows refuses
// a view without them), at a date past 0 (2.00 s as well as 1.96 s). The window toolkit, once opened, stays so in a
// process: the picture is made in a child.
TEST(DemoViewerWindows, TheEditorsPanelTellsOfTheSystemThePictureShows)
{
	if (!std::filesystem::exists("/usr/bin/Xvfb"))
		GTEST_SKIP() << "no Xvfb";
	const std::string style = GTEST_FLAG_GET(death_test_style);
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(pictureViewerWindows(), ::testing::ExitedWithCode(0),
	            "shot; Num particles : [1-9][0-9]* / 300; System date : (0\\.[0-9]*[1-9]|[1-9][0-9]*\\.)[0-9]* s");
	GTEST_FLAG_SET(death_test_style, style);
}

#endif

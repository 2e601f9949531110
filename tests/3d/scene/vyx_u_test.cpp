// The quick start on the null driver module: set-up and release cycles, a driver whose display
// fails, and screenshots on F12.
#include <gtest/gtest.h>

#include <filesystem>

#include "driver_null.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/vertex_stream_manager.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"

using namespace VX3D;
using namespace VXMISC;
namespace fs = std::filesystem;

namespace
{

// Drivers come from one module directory; the registered paths and the logs come back after.
class QuickStart : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Copied before use() clears the process-wide list, so that TearDown can put back what was
		// there.
		_Saved = CLibrary::getLibrarySearchPaths();
		use(VYX_NULL_DRIVER_DIR);
		InfoLog->addDisplayer(&Infos);
		WarningLog->addDisplayer(&Warnings);
	}
	void TearDown() override
	{
		// Either pointer is enough: a failed init() can leave the driver and the shape bank
		// without the rest. A test that has already released leaves both null, and release() is
		// not called again.
		if (CVYXU::Driver || CVYXU::ShapeBank)
			CVYXU::release();
		// The logs were given the addresses of these members, so they must let go before the
		// fixture is destroyed.
		InfoLog->removeDisplayer(&Infos);
		WarningLog->removeDisplayer(&Warnings);
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPaths(_Saved);
	}
	static void use(const std::string& dir)
	{
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPath(dir);
	}
	static bool init(bool direct3d = false)
	{
		CViewport viewport;
		// The width of 0.5 is read back from the scene in the first test, which shows that this
		// viewport gets there.
		viewport.init(0, 0, 0.5f, 1);
		return CVYXU::init(320, 200, viewport, 32, true, 0, false, direct3d);
	}
	// Counts the cameras among the scene's own models, so one left behind by release() shows even
	// when CVYXU::Camera is null.
	static size_t cameras()
	{
		size_t n = 0;
		for (CTransform* model : CVYXU::Scene->getModels())
			n += dynamic_cast<CCamera*>(model) != nullptr;
		return n;
	}
	// Finds a part of any text recorded so far. Texts of earlier set-ups count too, so a check
	// that something was not logged needs a clear() before the init().
	static bool logged(const VXTEST::CRecordingDisplayer& log, const std::string& text)
	{
		for (const std::string& t : log.texts())
			if (t.find(text) != std::string::npos)
				return true;
		return false;
	}
	// The driver came from the null driver's code, loaded as a module.
	static CDriverNull& driver() { return *static_cast<CDriverNull*>(CVYXU::Driver); }

	VXTEST::CRecordingDisplayer Infos, Warnings;

private:
	std::vector<std::string> _Saved;
};

} // namespace

TEST_F(QuickStart, InitGivesADriverASceneAndOneCameraAndReleaseUndoesThem)
{
	CScene* scene = nullptr;
	// The second cycle shows that init() works again after release() and takes up the same scene
	// object.
	for (int cycle = 0; cycle < 2; ++cycle)
	{
		SCOPED_TRACE(cycle);
		Infos.clear();
		ASSERT_TRUE(init());
		EXPECT_TRUE(logged(Infos, "Using the library 'vyx_drv_opengl_win'"));
		EXPECT_FALSE(logged(Infos, "vyx_drv_direct3d_win"));
		ASSERT_TRUE(CVYXU::Driver && CVYXU::ShapeBank && CVYXU::MeshSkinManager && CVYXU::Scene);
		if (cycle == 1)
		{
			EXPECT_EQ(CVYXU::Scene, scene);
		}
		scene = CVYXU::Scene;

		EXPECT_EQ(cameras(), 1u);
		ASSERT_NE(CVYXU::Camera, nullptr);
		EXPECT_EQ(scene->getCam(), CVYXU::Camera);
		const CFrustum& f = CVYXU::Camera->getFrustum();
		EXPECT_EQ(std::vector<float>({f.Left, f.Right, f.Bottom, f.Top, f.Near, f.Far}),
		          std::vector<float>({-0.13f, 0.13f, -0.1f, 0.1f, 0.15f, 1000}));
		EXPECT_TRUE(f.Perspective);
		EXPECT_EQ(scene->getViewport().getWidth(), 0.5f);
		EXPECT_EQ(scene->getDriver(), CVYXU::Driver);
		EXPECT_EQ(scene->getShapeBank(), CVYXU::ShapeBank);
		EXPECT_EQ(scene->getRenderTrav().getMeshSkinManager(), CVYXU::MeshSkinManager);
		EXPECT_TRUE(driver().isActive());
		EXPECT_TRUE(driver().isShown());

		CVYXU::clearBuffers(CRGBA(1, 2, 3, 4));
		EXPECT_EQ(driver().getClearColor(), CRGBA(1, 2, 3, 4));
		EXPECT_EQ(driver().getClearDepth(), 1.0f);

		CVYXU::release();
		EXPECT_EQ(CVYXU::Driver, nullptr);
		EXPECT_EQ(CVYXU::ShapeBank, nullptr);
		EXPECT_EQ(CVYXU::MeshSkinManager, nullptr);
		EXPECT_EQ(CVYXU::Camera, nullptr);
		// The scene outlives release(), but without its camera and its driver pointer, so it
		// refers to nothing that was released.
		EXPECT_EQ(CVYXU::Scene, scene);
		EXPECT_EQ(cameras(), 0u);
		EXPECT_EQ(scene->getDriver(), nullptr);
	}

	// Direct3D when asked, by its own library.
	Infos.clear();
	// Left set up at the end: TearDown does the release.
	ASSERT_TRUE(init(true));
	EXPECT_TRUE(logged(Infos, "Using the library 'vyx_drv_direct3d_win'"));
	EXPECT_FALSE(logged(Infos, "vyx_drv_opengl_win"));
}

// Textures of any size are taken as the driver takes them, and the flag comes back on release.
TEST_F(QuickStart, TextureSidesFollowTheDriversCapsUntilRelease)
{
	const bool saved = CTextureFile::SupportNonPowerOfTwoTextures;
	for (const bool before : {false, true})
		for (const auto& [dir, anySize] : {std::pair<std::string, bool>(VYX_NULL_DRIVER_DIR, true),
		                                   {std::string(VYX_FAKE_DRIVER_DIR) + "/power_of_two", false}})
		{
			SCOPED_TRACE(dir);
			// Starting from both values makes init() change the flag in some rounds: from false to
			// true with the null driver, from true to false with power_of_two. Release must then
			// bring back the starting value, whichever it was.
			CTextureFile::SupportNonPowerOfTwoTextures = before;
			use(dir);
			ASSERT_TRUE(init());
			EXPECT_EQ(CTextureFile::SupportNonPowerOfTwoTextures.load(), anySize);
			CVYXU::release();
			EXPECT_EQ(CTextureFile::SupportNonPowerOfTwoTextures.load(), before);
		}
	CTextureFile::SupportNonPowerOfTwoTextures = saved;
}

TEST_F(QuickStart, AFailedDisplayKeepsTheDriverAndReleaseTouchesNoScene)
{
	// As in a process whose first set-up fails: no scene yet.
	CScene* kept = CVYXU::Scene;
	// An earlier test in the same process may have left its scene, as release() keeps it; the null
	// checks below need it out of the way. It is put back at the end for later set-ups.
	CVYXU::Scene = nullptr;
	use(std::string(VYX_FAKE_DRIVER_DIR) + "/no_display");
	EXPECT_FALSE(init());
	EXPECT_TRUE(logged(Warnings, "CVYXU::initDriver: setDisplay() failed"));
	// The failure comes after the driver and the shape bank are made and before the skin manager,
	// scene and camera, so a caller still has something to release.
	EXPECT_NE(CVYXU::Driver, nullptr);
	EXPECT_NE(CVYXU::ShapeBank, nullptr);
	EXPECT_EQ(CVYXU::MeshSkinManager, nullptr);
	EXPECT_EQ(CVYXU::Camera, nullptr);
	EXPECT_EQ(CVYXU::Scene, nullptr);

	CVYXU::release();
	EXPECT_EQ(CVYXU::Driver, nullptr);
	EXPECT_EQ(CVYXU::ShapeBank, nullptr);
	EXPECT_EQ(CVYXU::Scene, nullptr);
	CVYXU::Scene = kept;
}

TEST_F(QuickStart, F12WritesOneNumberedScreenshotPerPush)
{
	// Files of an earlier run would upset the exists checks below.
	for (const char* name : {"screenshot000.tga", "screenshot001.tga", "screenshot002.tga"})
		fs::remove(name);
	ASSERT_TRUE(init());
	CVYXU::clearBuffers(CRGBA(10, 20, 30, 255));
	CEventEmitterBase& input = driver().getEmitter();

	// No key has been pushed yet, so screenshot() must write nothing.
	CVYXU::EventServer.pump();
	CVYXU::screenshot();
	EXPECT_FALSE(fs::exists("screenshot000.tga"));

	// Pushed twice between two calls: one shot.
	for (int i = 0; i < 2; ++i)
	{
		// 123 is the key code of F12. The events reach the listener only when the server is
		// pumped.
		input.keyDown(123);
		input.keyUp(123);
	}
	CVYXU::EventServer.pump();
	CVYXU::screenshot();
	// The first call used up the push, so this one must not write screenshot001.tga.
	CVYXU::screenshot();
	EXPECT_TRUE(fs::exists("screenshot000.tga"));
	EXPECT_FALSE(fs::exists("screenshot001.tga"));
	EXPECT_TRUE(logged(Infos, "Screenshot 'screenshot000.tga' saved"));

	// The listener forgets a reported push at the next release.
	input.keyUp(123);
	input.keyDown(123);
	CVYXU::EventServer.pump();
	CVYXU::screenshot();
	EXPECT_TRUE(fs::exists("screenshot001.tga"));
	EXPECT_FALSE(fs::exists("screenshot002.tga"));

	// The frame as an uncompressed 24-bit picture.
	CBitmap shot;
	CIFile f("screenshot000.tga");
	EXPECT_EQ(shot.load(f), 24);
	ASSERT_EQ(shot.getWidth(), 320u);
	ASSERT_EQ(shot.getHeight(), 200u);
	// A 24-bit picture stores no alpha: the 255 here comes from loading, and only the colour shows
	// what was cleared.
	EXPECT_EQ(shot.getPixelColor(5, 7), CRGBA(10, 20, 30, 255));
}

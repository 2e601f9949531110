// Driver loading on the fake driver modules.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "test_displayer.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/dru.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Each case loads from one registered module directory; the registered paths come back after.
class DruTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The search paths are static state of CLibrary, shared with the other tests in the
		// program, so they are saved here and put back in TearDown.
		_Saved = CLibrary::getLibrarySearchPaths();
		CLibrary::clearLibrarySearchPaths();
	}
	void TearDown() override
	{
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPaths(_Saved);
	}
	static void use(const std::string& dir)
	{
		// Clearing first leaves a single directory, so a module from an earlier use cannot answer
		// the load.
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPath(std::string(VYX_FAKE_DRIVER_DIR) + "/" + dir);
	}
	// Runs a create function and turns its outcome into text, so one comparison checks both the
	// exception class and its message. An exception derived from E matches too. Anything else
	// gives a fixed string that equals none of the expected reasons.
	template <class E> static std::string reasonOf(const std::function<IDriver*()>& create)
	{
		try
		{
			// Owns a driver that was created against expectation, so it is deleted before the
			// function returns.
			std::unique_ptr<IDriver> d(create());
		}
		catch (const E& e)
		{
			return e.what();
		}
		catch (...)
		{
			return "other exception";
		}
		return "no exception";
	}

private:
	std::vector<std::string> _Saved;
};

// Modules already mapped from a directory do not answer a bare name: whatever ran before.
TEST_F(DruTest, NoFileInTheRegisteredPathsIsNotFound)
{
	use("good");
	// Loads the module and keeps its driver alive, so the library is already in the process when
	// the paths are emptied.
	std::unique_ptr<IDriver> mapped(CDRU::createGlDriver());
	ASSERT_TRUE(mapped);
	CLibrary::clearLibrarySearchPaths();
	EXPECT_EQ(reasonOf<EDruOpenglDriverNotFound>(CDRU::createGlDriver), "vyx_drv_opengl_win not found");
	EXPECT_EQ(reasonOf<EDruOpenglEsDriverNotFound>(CDRU::createGlEsDriver), "vyx_drv_opengles_win not found");
	EXPECT_EQ(reasonOf<EDruDirect3dDriverNotFound>(CDRU::createD3DDriver), "vyx_drv_direct3d_win not found");
}

TEST_F(DruTest, AcceptedModulesGiveANewDriverEachCall)
{
	for (const char* dir : {"good", "no_version"})
	{
		use(dir);
		VXTEST::CRecordingDisplayer rd;
		// The displayer is a local of this pass, so it is taken off the log again before the
		// recorded texts are read.
		InfoLog->addDisplayer(&rd);
		std::unique_ptr<IDriver> a(CDRU::createGlDriver());
		std::unique_ptr<IDriver> b(CDRU::createGlDriver());
		InfoLog->removeDisplayer(&rd);
		EXPECT_TRUE(a && b) << dir;
		// Both drivers are alive at this point, so different addresses prove separate instances.
		EXPECT_NE(a.get(), b.get());
		// The log names the file as the platform spells it, hence the decorated name.
		std::string path =
		    std::string(VYX_FAKE_DRIVER_DIR) + "/" + dir + "/" + CLibrary::decorateLibName("vyx_drv_opengl_win");
		bool named = false;
		// Looks for the sentence inside each recorded text, so other messages and added prefixes
		// do not matter; one match is enough.
		for (const std::string& t : rd.texts())
			named |= t.find("Using the library 'vyx_drv_opengl_win' that is in the directory: '" + path + "'") !=
			         std::string::npos;
		EXPECT_TRUE(named) << dir;
	}
}

TEST_F(DruTest, EachFailureHasItsClassAndReason)
{
	use("old");
	// Each module directory stands for one kind of failure, and both the class and the full
	// message are compared.
	EXPECT_EQ(reasonOf<EDruOpenglDriverOldVersion>(CDRU::createGlDriver),
	          "vyx_drv_opengl_win is a too old version. Ask for a more recent file");
	EXPECT_EQ(reasonOf<EDruDirect3dDriverOldVersion>(CDRU::createD3DDriver),
	          "vyx_drv_direct3d_win is a too old version. Ask for a more recent file");
	use("new");
	EXPECT_EQ(reasonOf<EDruOpenglDriverUnknownVersion>(CDRU::createGlDriver),
	          "vyx_drv_opengl_win is more recent than the application");
	use("no_factory");
	EXPECT_EQ(reasonOf<EDruOpenglDriverCorrupted>(CDRU::createGlDriver),
	          "Can't get VX3D_createIDriverInstance from vyx_drv_opengl_win (Bad dll?)");
	use("null_factory");
	EXPECT_EQ(reasonOf<EDruOpenglDriverCantCreateDriver>(CDRU::createGlDriver),
	          "vyx_drv_opengl_win can't create driver");
	EXPECT_EQ(reasonOf<EDruOpenglEsDriverCantCreateDriver>(CDRU::createGlEsDriver),
	          "vyx_drv_opengles_win can't create driver");

	// OpenGL ES failures without classes of their own still name the library.
	for (const char* dir : {"old", "new", "no_factory"})
	{
		use(dir);
		// Catches by the general EDru class and checks only for the library name. Another
		// exception type, or none, returns a text without that name and fails.
		std::string reason = reasonOf<EDru>(CDRU::createGlEsDriver);
		EXPECT_NE(reason.find("vyx_drv_opengles_win"), std::string::npos) << dir << ": " << reason;
	}
}

} // namespace

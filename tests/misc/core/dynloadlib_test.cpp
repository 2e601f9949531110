#include "vyx/misc/dynloadlib.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

#include "test_support.h"
#include "text_log_capture.h"
#include "vyx/misc/app_context.h"

using namespace VXMISC;
namespace fs = std::filesystem;

namespace
{

TEST(DynLoadLib, DecorationRoundTrips)
{
	EXPECT_EQ(CLibrary::decorateLibName("vyx_drv_direct3d_win"), "libvyx_drv_direct3d_win_r.so");
	const struct
	{
		const char* in;
		const char* out;
	} cases[] = {
	    {"libvyx_drv_direct3d_win_r.so", "vyx_drv_direct3d_win"},
	    {"/some/dir/libvyx_drv_direct3d_win_r.so", "vyx_drv_direct3d_win"},
	    {"plain.so", "plain"},
	    {"lib_r.so", ""},
	    {"x", "x"}, // shorter than the suffix
	};
	for (const auto& c : cases)
		EXPECT_EQ(CLibrary::undecorateLibName(c.in), c.out) << c.in;
}

// The test library under its decorated name, copied into the directories given.
std::string placeLibrary(const std::string& dir)
{
	fs::create_directories(dir);
	const std::string path = dir + "/" + CLibrary::decorateLibName("vyx_dynlib");
	// A copy still mapped must never be rewritten.
	fs::copy_file(VYX_DYNLIB, path, fs::copy_options::skip_existing);
	return path;
}

struct CLibCounts
{
	int firstLoads, laterLoads, lastUnloads, otherUnloads, entryCalls;
};

CLibCounts counts(CLibrary& lib)
{
	int raw[5];
	reinterpret_cast<void (*)(int*)>(lib.getSymbolAddress("dynlibCounts"))(raw);
	return {raw[0], raw[1], raw[2], raw[3], raw[4]};
}

TEST(DynLoadLib, LoadsFromTheSearchPathsAndHandsOverTheContext)
{
	IVyxContext& context = IVyxContext::getInstance();
	static int run = 0; // fresh directories for each run of the test
	const std::string base = VXTEST::workDir().string() + "/search" + std::to_string(++run);
	fs::create_directories(base + "/libs_one");
	const std::string second = placeLibrary(base + "/libs_two");
	CLibrary::addLibrarySearchPath(base + "/libs_one");
	CLibrary::addLibrarySearchPath(base + "/libs_one/"); // the same directory
	CLibrary::addLibrarySearchPath(base + "/libs_two/");
	std::vector<std::string> paths = CLibrary::getLibrarySearchPaths();
	paths.erase(paths.begin(), paths.end() - 2);
	EXPECT_EQ(paths, (std::vector<std::string>{base + "/libs_one/", base + "/libs_two/"}));

	int marker = 0;
	context.setSingletonPointer("DynLibTestMarker", &marker);

	CLibrary lib;
	ASSERT_TRUE(lib.loadLibrary("vyx_dynlib", true, true));
	EXPECT_EQ(lib.getLibName(), second);
	ASSERT_TRUE(lib.hasLibraryInterface());
	EXPECT_EQ(lib.getLibraryInterface()->getLoadingCounter(), 1);
	CLibCounts c = counts(lib);
	EXPECT_EQ(c.firstLoads, 1);
	EXPECT_EQ(c.laterLoads, 0);
	// The library's context forwards to ours.
	auto singleton = reinterpret_cast<void* (*)(const char*)>(lib.getSymbolAddress("dynlibSingleton"));
	EXPECT_EQ(singleton("DynLibTestMarker"), &marker);

	initVyxLibrary(lib);
	c = counts(lib);
	EXPECT_EQ(c.entryCalls, 1);
	EXPECT_EQ(reinterpret_cast<IVyxContext* (*)()>(lib.getSymbolAddress("dynlibEntryContext"))(), &context);

	{
		CLibrary again("vyx_dynlib", true, true);
		c = counts(again);
		EXPECT_EQ(c.firstLoads, 1);
		EXPECT_EQ(c.laterLoads, 1);
		again.freeLibrary();
		EXPECT_FALSE(again.isLibraryLoaded());
		EXPECT_EQ(again.getLibName(), "");
	}
	c = counts(lib);
	EXPECT_EQ(c.otherUnloads, 1);
	EXPECT_EQ(c.lastUnloads, 0);
	lib.freeLibrary();
	EXPECT_FALSE(lib.hasLibraryInterface());
	context.releaseSingletonPointer("DynLibTestMarker", &marker);

	// Present in both directories: the first one wins.
	const std::string first = placeLibrary(base + "/libs_one");
	CLibrary fromFirst("vyx_dynlib", true, true);
	EXPECT_EQ(fromFirst.getLibName(), first);
	fromFirst.freeLibrary();
}

TEST(DynLoadLib, LastUnloadIsReported)
{
	IVyxContext::getInstance();
	const std::string path = placeLibrary(VXTEST::workDir().string() + "/libs_last");
	CLibrary lib(path, false, false);
	ASSERT_TRUE(lib.hasLibraryInterface());
	// Read the counters through a second handle that outlives the free.
	void* keep = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(keep, nullptr);
	lib.freeLibrary();
	int raw[5];
	reinterpret_cast<void (*)(int*)>(dlsym(keep, "dynlibCounts"))(raw);
	EXPECT_EQ(raw[0], 1);
	EXPECT_EQ(raw[2], 1);
	dlclose(keep);
}

TEST(DynLoadLib, FailuresAreReportedWithoutAHandle)
{
	IVyxContext::getInstance();
	VXTEST::CTextLogCapture capture;
	CLibrary lib;
	EXPECT_FALSE(lib.loadLibrary("no_such_library", true, true, false));
	EXPECT_FALSE(lib.isLibraryLoaded());
	EXPECT_TRUE(capture.contains("Load library 'libno_such_library_r.so' failed: "));
	EXPECT_TRUE(capture.contains("Loading library libno_such_library_r.so failed: Verify DLL existence"));

	VXTEST::CAssertCounter asserts;
	EXPECT_EQ(lib.getSymbolAddress("anything"), nullptr);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_LibHandle != NULL");
	initVyxLibrary(lib);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "lib.isLibraryLoaded()");
	EXPECT_EQ(asserts.count(), 2u);
}

TEST(DynLoadLib, OrdinaryLibraryHasNoInterface)
{
	IVyxContext::getInstance();
	VXTEST::CTextLogCapture capture;
	CLibrary lib(VYX_CTXLIB_A, false, false);
	ASSERT_TRUE(lib.isLibraryLoaded());
	EXPECT_FALSE(lib.hasLibraryInterface());
	EXPECT_EQ(lib.getLibraryInterface(), nullptr);
	EXPECT_TRUE(capture.contains("Getting symbol address of 'VyxLibraryEntry' failed: "));
	VXTEST::CAssertCounter asserts;
	initVyxLibrary(lib);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "funptrptr != NULL");
}

TEST(DynLoadLib, LibraryWithoutOwnershipStaysLoaded)
{
	IVyxContext::getInstance();
	const std::string path = placeLibrary(VXTEST::workDir().string() + "/libs_kept");
	{
		CLibrary lib(path, false, false, false);
		ASSERT_TRUE(lib.isLibraryLoaded());
	}
	void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
	ASSERT_NE(still, nullptr);
	dlclose(still);              // the reference NOLOAD took
	CLibrary owner(still, true); // wraps the handle left behind, and frees it
	EXPECT_EQ(owner.getLibName(), "unknown");
	EXPECT_FALSE(owner.hasLibraryInterface());
}

} // namespace

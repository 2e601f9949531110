// Loading a sound driver library by type: names, versions, factories and the messages of each
// failure, over the null driver's libraries and their variants.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "sound_driver_null.h"
#include "test_support.h"
#include "vyx/misc/dynloadlib.h"

using namespace VXSOUND;
using namespace VXMISC;
namespace fs = std::filesystem;

namespace
{

// Only the given directory is searched; the paths are restored after.
struct SoundDriverLoading : testing::Test
{
	void TearDown() override
	{
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPaths(Saved);
	}
	void searchOnly(const std::string& dir)
	{
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPath(dir);
	}
	// The message of what createDriver throws, or "" when it gives a driver.
	template <class E> std::string failure(ISoundDriver::TDriver type)
	{
		// Only E is caught. An exception of another type leaves this method and fails the test, so
		// the template argument checks the type while the returned text checks the message.
		try
		{
			std::unique_ptr<ISoundDriver> d(ISoundDriver::createDriver(nullptr, type));
		}
		catch (const E& e)
		{
			return e.what();
		}
		return "";
	}
	// Copied when the fixture is built, which is before the test body can call searchOnly;
	// TearDown gives this copy back, so the process-wide list is the same for the next test.
	std::vector<std::string> Saved = CLibrary::getLibrarySearchPaths();
};

} // namespace

TEST_F(SoundDriverLoading, EachTypeLoadsItsLibrary)
{
	searchOnly(VYX_NULL_SOUND_DRIVER_DIR);
	struct Case
	{
		// A plain number rather than the enum, so that the table can hold the bare 7, which must
		// load the same library as DriverAuto.
		uint32 Type;
		const char* Library;
	} cases[] = {
	    {ISoundDriver::DriverAuto, "vyx_drv_xaudio2_win"},
	    {ISoundDriver::DriverXAudio2, "vyx_drv_xaudio2_win"},
	    {7, "vyx_drv_xaudio2_win"},
	    {ISoundDriver::DriverFMod, "vyx_drv_fmod_win"},
	    {ISoundDriver::DriverOpenAl, "vyx_drv_openal_win"},
	    {ISoundDriver::DriverDSound, "vyx_drv_dsound_win"},
	};
	for (const Case& c : cases)
	{
		std::unique_ptr<ISoundDriver> d(ISoundDriver::createDriver(nullptr, ISoundDriver::TDriver(c.Type)));
		ASSERT_NE(d, nullptr);
		// The whole path is compared, not just the name: it shows that the library came from the
		// directory searched.
		EXPECT_EQ(d->LibraryFileName,
		          std::string(VYX_NULL_SOUND_DRIVER_DIR) + "/" + CLibrary::decorateLibName(c.Library))
		    << c.Type;
	}
}

TEST_F(SoundDriverLoading, TheProviderReachesTheFactory)
{
	searchOnly(VYX_NULL_SOUND_DRIVER_DIR);
	struct CProvider : ISoundDriver::IStringMapperProvider
	{
		TStringId map(const std::string&) override { return nullptr; }
		const std::string& unmap(TStringId) override { return Empty; }
		std::string Empty;
	} provider;
	std::unique_ptr<ISoundDriver> d(ISoundDriver::createDriver(&provider, ISoundDriver::DriverOpenAl));
	auto* null = dynamic_cast<CNullSoundDriver*>(d.get());
	ASSERT_NE(null, nullptr);
	EXPECT_EQ(null->getProvider(), &provider);
}

TEST_F(SoundDriverLoading, EachFailureHasItsExceptionAndMessage)
{
	const std::string fake = VYX_FAKE_SOUND_DRIVER_DIR;
	// This variant reports version 21, one below the 22 of the null driver's libraries; the one in
	// v23 reports 23, one above.
	searchOnly(fake + "/v21");
	EXPECT_EQ(failure<ESoundDriverOldVersion>(ISoundDriver::DriverDSound),
	          "vyx_drv_dsound_win is a too old version. Ask for a more recent file");
	searchOnly(fake + "/v23");
	EXPECT_EQ(failure<ESoundDriverUnknownVersion>(ISoundDriver::DriverDSound),
	          "vyx_drv_dsound_win is more recent than the application");
	searchOnly(fake + "/no_version");
	// An empty string here means that no exception came: a library without a version function
	// still gives a driver.
	EXPECT_EQ(failure<ESoundDriver>(ISoundDriver::DriverDSound), "");
	// Here the factory is found but returns null; in no_factory the symbol itself is missing,
	// which is another exception.
	searchOnly(fake + "/null_factory");
	EXPECT_EQ(failure<ESoundDriverCantCreateDriver>(ISoundDriver::DriverFMod), "vyx_drv_fmod_win can't create driver");
	searchOnly(fake + "/no_factory");
	EXPECT_EQ(failure<ESoundDriverCorrupted>(ISoundDriver::DriverFMod),
	          "Can't get VXSOUND_createISoundDriverInstance from vyx_drv_fmod_win (Bad dll?)");
	// The directory is made to exist, so what fails is finding the library, not reading the search
	// path.
	const fs::path empty = VXTEST::workDir() / "no_sound_drivers";
	fs::create_directories(empty);
	searchOnly(empty.string());
	EXPECT_EQ(failure<ESoundDriverNotFound>(ISoundDriver::DriverOpenAl),
	          "vyx_drv_openal_win or third-party library not found");
	// Every failure is of the base class too.
	EXPECT_EQ(failure<ESoundDriver>(ISoundDriver::DriverOpenAl), "vyx_drv_openal_win or third-party library not found");
}

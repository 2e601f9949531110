// The audio mixer over the null sound driver on a test clock, for the sound tests.
#ifndef VYX_TEST_NULL_MIXER_FIXTURE_H
#define VYX_TEST_NULL_MIXER_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "null_driver_library.h"
#include "sound_driver_null.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/path.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/misc/time_vx.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/group_controller.h"
#include "vyx/sound/sound.h"
#include "vyx/sound/stream_file_sound.h"
#include "vyx/sound/stream_file_source.h"

namespace VXTEST
{

using namespace VXSOUND;
using namespace VXMISC;

// A clock that stands still until a test moves Now. With a frequency of 1000 a counter tick is one
// millisecond, so both ways of reading it agree.
class CTestClock : public ITimerSource
{
public:
	bool queryFrequency(sint64& frequency) override
	{
		frequency = 1000;
		return true;
	}
	bool queryCounter(sint64& counter) override
	{
		counter = sint64(Now.load());
		return true;
	}
	uint64 milliseconds() override { return Now; }
	// Atomic because the test moves it while decoding threads may be running.
	std::atomic<uint64> Now{100000};
};

// Waits for a condition that another thread brings about (bounded, never a fixed sleep).
template <class F> bool waitUntil(F condition)
{
	// Real time, not the test clock, which would never reach a deadline while the test waits.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (!condition())
	{
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

struct CNullMixerFixture : testing::Test
{
	void SetUp() override
	{
		initDebugLogs();
		CSheetId::initWithoutSheet();
		// A failed ASSERT inside the helper leaves only the helper. This wrapper also ends SetUp,
		// so that a Control still null is not used below.
		ASSERT_NO_FATAL_FAILURE(VXTEST::openNullSoundDriver(Control));
		Control->reset();
		Control->setClock(&Clock);
		// The driver and CTime share one clock, so both see the same time pass.
		CTime::setTimerSource(&Clock);
	}
	void TearDown() override
	{
		// Sources point to their sounds and use the mixer, so they go first and the sounds last.
		Sources.clear();
		Mixer.reset();
		Sounds.clear();
		Control->reset();
		// Clock dies with the fixture, so CTime has to let go of it here.
		CTime::setTimerSource(nullptr);
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPaths(SavedLibPaths);
		CPath::clearMap();
	}
	CAudioMixerUser& mixer() { return static_cast<CAudioMixerUser&>(*Mixer); }
	void init(uint32 tracks = 8, bool autoLoad = false)
	{
		Mixer.reset(UAudioMixer::createAudioMixer());
		Mixer->init(tracks, false, false, nullptr, autoLoad, ISoundDriver::DriverAuto, false, true);
	}
	CGroupController* group() { return static_cast<CGroupController*>(mixer().getGroupController("sound:music:game")); }
	// Needs init() first, as the group comes from the mixer. Sounds owns the result.
	CStreamFileSound& fileSound(const std::string& path, bool async, bool loop = false)
	{
		auto s = std::make_unique<CStreamFileSound>();
		s->_FilePath = path;
		s->_Async = async;
		s->setLooping(loop);
		s->setPriority(CSound::PriorityHighest);
		s->setGroupController(group());
		CStreamFileSound& ref = *s;
		Sounds.push_back(std::move(s));
		return ref;
	}
	CStreamFileSource& fileSource(CStreamFileSound& sound)
	{
		Sources.emplace_back(new CStreamFileSource(&sound, false, nullptr, nullptr));
		return static_cast<CStreamFileSource&>(*Sources.back());
	}
	// Mixer updates until the condition holds.
	template <class F> bool updateUntil(F condition)
	{
		return waitUntil(
		    [&]
		    {
			    // Updates before testing, so at least one update runs even if the condition
			    // already holds.
			    Mixer->update();
			    return condition();
		    });
	}

	// Read while the fixture is constructed, before SetUp replaces the search paths; TearDown puts
	// them back.
	std::vector<std::string> SavedLibPaths = CLibrary::getLibrarySearchPaths();
	CTestClock Clock;
	CNullSoundControl* Control = nullptr;
	std::vector<std::unique_ptr<CSound>> Sounds;
	std::vector<std::unique_ptr<USource>> Sources;
	std::unique_ptr<UAudioMixer> Mixer;
};

} // namespace VXTEST

#endif

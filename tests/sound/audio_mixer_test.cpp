// The audio mixer over the null sound driver: set-up and its warnings, the configuration form and
// the reverb presets, the track policy, the gain groups and the source base.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "../misc/text_log_capture.h"
#include "null_driver_library.h"
#include "sample_bank_file.h"
#include "sound_driver_null.h"
#include "test_support.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/path.h"
#include "vyx/misc/progress_callback.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/group_controller_root.h"
#include "vyx/sound/mixing_track.h"
#include "vyx/sound/sample_bank_manager.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/sound.h"
#include "vyx/sound/source_common.h"

using namespace VXSOUND;
using namespace VXMISC;
namespace fs = std::filesystem;

namespace
{

// A source that takes a track while it plays, as the simple source will.
class CTestSource : public CSourceCommon
{
public:
	// With a null group the base falls back to the sound's own group, as TheSourceBase checks.
	CTestSource(CSound* sound, CGroupController* group = nullptr)
	    : CSourceCommon(sound, false, nullptr, nullptr, nullptr, group), _Sound(sound)
	{
	}
	// The track has to go back to the mixer here, because once this destructor is done the base
	// can no longer reach this class's stop(). The mixer relies on it when it deletes sources that
	// are still playing.
	~CTestSource() override
	{
		if (_Playing)
			stop();
	}
	CSound* getSound() override { return _Sound; }
	TSourceType getType() const override { return SOURCE_SIMPLE; }
	// When the mixer has no track to give, the base play() is skipped and the source stays stopped
	// with a null Track. The policy tests read Track to see whether a request was granted.
	void play() override
	{
		Track = CAudioMixerUser::instance()->getFreeTrack(this);
		if (Track)
			CSourceCommon::play();
	}
	// Also reached when the mixer cuts this source in favour of another. Clearing Track keeps a
	// second call from freeing the same track twice, and the _Playing check does the same for the
	// base's stop().
	void stop() override
	{
		if (Track)
			CAudioMixerUser::instance()->freeTrack(Track);
		Track = nullptr;
		if (_Playing)
			CSourceCommon::stop();
	}
	// Called when the source's own gain or that of a group above it changes. The counter lets
	// GainGroups prove that setting an unchanged gain causes no call, and the -1 start value marks
	// a gain not yet worked out.
	void updateFinalGain() override
	{
		++GainUpdates;
		FinalGain = _GroupController->getFinalGain() * _Gain;
	}

	// Its group went away with a root destroyed under it.
	void forgetGroup() { _GroupController = nullptr; }

	CTrack* Track = nullptr;
	int GainUpdates = 0;
	float FinalGain = -1.f;

private:
	CSound* _Sound;
};

// The null driver library the mixer loads, and its control object.
struct AudioMixer : testing::Test
{
	void SetUp() override
	{
		initDebugLogs();
		// Sheet names become ids without a sheet_id.bin.
		CSheetId::initWithoutSheet();
		// A fatal failure in the helper leaves SetUp at once, before Control is dereferenced on
		// the next line.
		ASSERT_NO_FATAL_FAILURE(VXTEST::openNullSoundDriver(Control));
		Control->reset();
	}
	void TearDown() override
	{
		// The mixer goes first: it deletes the remaining sources, which point to the sounds, and
		// it still uses the driver that Control steers.
		Mixer.reset();
		// gtest runs TearDown even after a failed SetUp, so Control may still be null.
		if (Control)
			Control->reset();
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPaths(SavedLibPaths);
		CPath::clearMap();
		// The configuration is also found in the working directory.
		fs::remove(VXTEST::workDir() / "default.mixer_config");
	}
	CAudioMixerUser& mixer() { return static_cast<CAudioMixerUser&>(*Mixer); }
	void initDefault(uint32 tracks = 32)
	{
		// The new mixer is created before reset() deletes the old one, and two living mixers raise
		// an assertion. Tests that call this a second time therefore empty Mixer first.
		Mixer.reset(UAudioMixer::createAudioMixer());
		Mixer->init(tracks, true, false, nullptr, true, ISoundDriver::DriverAuto, false, true);
	}
	// A simple sound heard from minDist to maxDist, in a group of the mixer's root.
	CSimpleSound& sound(float minDist = 1.f, float maxDist = 11.f)
	{
		// The vector holds pointers, so the returned reference stays valid when later calls make
		// it grow. It dies when Sounds is cleared.
		auto s = std::make_unique<CSimpleSound>();
		s->setDistances(minDist, maxDist);
		s->setGroupController(static_cast<CGroupController*>(mixer().getGroupController("sound:effects:game")));
		Sounds.push_back(std::move(s));
		return *Sounds.back();
	}
	// A playing source at distance d of the listener.
	CTestSource* source(CSound& snd, float d, uint32 priority = 2)
	{
		// The source is not started; the caller calls play(). It registers with the mixer, which
		// deletes whatever is still registered when it goes, so tests may drop the pointer. The
		// value d is a distance only while the listener stands at the origin.
		auto* s = new CTestSource(&snd);
		s->setPriority(priority);
		s->setPos(CVector(d, 0, 0));
		return s;
	}

	// Read when the fixture is constructed, so before SetUp can change the search paths, and put
	// back in TearDown.
	std::vector<std::string> SavedLibPaths = CLibrary::getLibrarySearchPaths();
	CNullSoundControl* Control = nullptr;
	std::vector<std::unique_ptr<CSimpleSound>> Sounds;
	// Declared last, so it is also destroyed before Sounds if TearDown did not get to it.
	std::unique_ptr<UAudioMixer> Mixer;
};

} // namespace

TEST_F(AudioMixer, SetUpMakesTheTracksAndHandsOutTrackZeroFirst)
{
	VXTEST::CTextLogCapture log;
	initDefault();
	EXPECT_EQ(mixer().getTrackCount(), 32u);
	EXPECT_EQ(mixer().getFreeTrackCount(), 32u);
	EXPECT_EQ(mixer().getPriorityReserve(HighestPri), 32u);
	EXPECT_EQ(mixer().getLowWaterMark(), 0u);
	// The driver was asked for streaming, effects, manual rolloff and local copies.
	auto init = Control->calls("initDevice");
	ASSERT_EQ(init.size(), 1u);
	EXPECT_EQ(uint32(init[0].Args[0]), 32u | 1u | 8u | 16u);
	EXPECT_TRUE(log.contains(
	    "AM: Initialized audio mixer with 32 voices, with EAX support and with 16 bits PCM sample source."));

	CTestSource* s = source(sound(), 0.f);
	s->play();
	EXPECT_EQ(s->Track, mixer().getTrack(0));
	EXPECT_EQ(mixer().getPlayingSourceCount(), 1u);
	EXPECT_EQ(mixer().getBusyTrackCount(), 1u);
	// The console sees this mixer while it lives.
	EXPECT_EQ(getAudioMixerInfo(), &mixer());
	EXPECT_TRUE(getAudioMixerInfo()->getTrackInfo(0).HasSource);
	Mixer.reset(); // deletes the source still registered
	EXPECT_EQ(getAudioMixerInfo(), nullptr);
}

TEST_F(AudioMixer, RefusedOptionsAreGivenUpWithTheirWarnings)
{
	VXTEST::CTextLogCapture log;
	// Both options are asked for in init() and refused by the driver. Set-up must carry on without
	// them, with a warning for each, instead of failing.
	Control->RefusedOptions = ISoundDriver::OptionAllowADPCM | ISoundDriver::OptionEnvironmentEffects;
	Mixer.reset(UAudioMixer::createAudioMixer());
	Mixer->init(32, true, true, nullptr, true, ISoundDriver::DriverAuto, false, true);
	EXPECT_TRUE(log.contains("AM: OptionEnvironmentEffects not available, _UseEax = false"));
	EXPECT_TRUE(log.contains("AM: OptionAllowADPCM not available, _UseADPCM = false"));
	EXPECT_TRUE(
	    log.contains("AM: Initialized audio mixer with 32 voices, WITHOUT EAX and with 16 bits PCM sample source."));
	EXPECT_FALSE(mixer().useEnvironmentEffects());
	EXPECT_EQ(mixer().getReverbEffect(), nullptr);
}

TEST_F(AudioMixer, ReverbGetsThePlainPreset)
{
	initDefault();
	ASSERT_NE(mixer().getReverbEffect(), nullptr);
	const CReverbEnvironment plain(-10.0f, -20.0f, 1.49f, 0.5f, -24.66f, 0.179f, -25.14f, 0.1f, 21.0f, 100.0f);
	EXPECT_EQ(mixer().getEnvironment("PLAIN"), plain);
	EXPECT_EQ(mixer().getEnvironment("no fx"), plain);
	EXPECT_EQ(mixer().getDefaultEnvironment(), plain);
	// An unknown name gives the default.
	EXPECT_EQ(mixer().getEnvironment("NO SUCH ROOM"), plain);
	// Set-up sends the environment once. Index 1 matches the second value of the preset, and index
	// 10 lies past its ten values.
	auto env = Control->calls("setEnvironment");
	ASSERT_EQ(env.size(), 1u);
	EXPECT_FLOAT_EQ(float(env[0].Args[1]), -20.f);
	EXPECT_FLOAT_EQ(float(env[0].Args[10]), 7.5f);
	// Each track's voice is routed to the reverb.
	EXPECT_EQ(Control->calls("setEffect").size(), 32u);

	// The reverb is created during device set-up, so the flag needs a new mixer to take effect.
	// Without a reverb the lookup returns a default-constructed environment, even for a known
	// preset name.
	Control->NoReverb = true;
	Mixer.reset();
	initDefault();
	EXPECT_FALSE(mixer().useEnvironmentEffects());
	EXPECT_EQ(mixer().getEnvironment("PLAIN"), CReverbEnvironment());
}

// Every preset in its registration order, each value inside the reverb guideline's range.
TEST_F(AudioMixer, PresetEnvironmentsLieInTheGuidelinesRanges)
{
	static const char* const Names[] = {
	    "GENERIC",    "PADDEDCELL",    "ROOM",       "BATHROOM",  "LIVINGROOM", "STONEROOM",
	    "AUDITORIUM", "CONCERTHALL",   "CAVE",       "ARENA",     "HANGAR",     "CARPETEDHALLWAY",
	    "HALLWAY",    "STONECORRIDOR", "ALLEY",      "FOREST",    "CITY",       "MOUNTAINS",
	    "QUARRY",     "PLAIN",         "PARKINGLOT", "SEWERPIPE", "UNDERWATER", "SMALLROOM",
	    "MEDIUMROOM", "LARGEROOM",     "MEDIUMHALL", "LARGEHALL", "PLATE"};
	initDefault();
	const auto presets = CAudioMixerUser::presetEnvironments();
	// The loop below indexes both arrays with one counter, so a difference in length must stop the
	// test here.
	ASSERT_EQ(presets.size(), std::size(Names));
	for (size_t i = 0; i < presets.size(); ++i)
	{
		const CReverbEnvironment& e = presets[i].Env;
		SCOPED_TRACE(Names[i]);
		EXPECT_STREQ(presets[i].Name, Names[i]);
		EXPECT_EQ(mixer().getEnvironment(Names[i]), e);
		// A value outside its range fails and is printed, and so is a NaN, as each comparison with
		// it is false.
		EXPECT_TRUE(e.Room >= -100.f && e.Room <= 0.f) << e.Room;
		EXPECT_TRUE(e.RoomHF >= -100.f && e.RoomHF <= 0.f) << e.RoomHF;
		EXPECT_TRUE(e.Reflections >= -100.f && e.Reflections <= 10.f) << e.Reflections;
		EXPECT_TRUE(e.Reverb >= -100.f && e.Reverb <= 20.f) << e.Reverb;
		EXPECT_TRUE(e.DecayTime >= 0.1f && e.DecayTime <= 20.f) << e.DecayTime;
		EXPECT_TRUE(e.DecayHFRatio >= 0.1f && e.DecayHFRatio <= 2.f) << e.DecayHFRatio;
		EXPECT_TRUE(e.ReflectionsDelay >= 0.f && e.ReflectionsDelay <= 0.3f) << e.ReflectionsDelay;
		EXPECT_TRUE(e.ReverbDelay >= 0.f && e.ReverbDelay <= 0.1f) << e.ReverbDelay;
		EXPECT_TRUE(e.Diffusion >= 0.f && e.Diffusion <= 100.f) << e.Diffusion;
		EXPECT_TRUE(e.Density >= 0.f && e.Density <= 100.f) << e.Density;
	}
	// The ranges can't notice two values swapped or mistyped within their limits, so a few presets
	// are also pinned to exact numbers.
	EXPECT_EQ(mixer().getEnvironment("GENERIC"),
	          CReverbEnvironment(-10.0f, -1.0f, 1.49f, 0.83f, -26.02f, 0.007f, 2.0f, 0.011f, 100.0f, 100.0f));
	EXPECT_FLOAT_EQ(mixer().getEnvironment("CITY").Reverb, -22.17f);
	EXPECT_FLOAT_EQ(mixer().getEnvironment("SEWERPIPE").ReverbDelay, 0.021f);
}

TEST_F(AudioMixer, DriverNamesAndRepeatedSetUp)
{
	VXTEST::CTextLogCapture log;
	Mixer.reset(UAudioMixer::createAudioMixer());
	std::vector<std::string> devices;
	// Calls made before a driver exists give a warning and return; they neither throw nor create
	// tracks.
	Mixer->getDevices(devices);
	EXPECT_TRUE(log.contains("AM: You must call 'initDriver' before calling 'getDevices'"));
	Mixer->initDevice("", CMixerInitInfo(), nullptr);
	EXPECT_TRUE(log.contains("AM: You must call 'initDriver' before calling 'initDevice'"));
	EXPECT_EQ(mixer().getTrackCount(), 0u);

	// Driver names are matched without regard to case. The null driver answers for all of them, so
	// the library's file name is what tells which one was picked.
	Mixer->initDriver("oPeNaL");
	ASSERT_NE(mixer().getSoundDriver(), nullptr);
	EXPECT_NE(mixer().getSoundDriver()->LibraryFileName.find("vyx_drv_openal_win"), std::string::npos);
	// A second initDriver or initDevice on the same mixer is ignored with a warning, and the
	// driver sees a single initDevice call.
	Mixer->initDriver("xaudio2");
	EXPECT_TRUE(log.contains("'initDriver' ignored"));
	Mixer->initDevice("", CMixerInitInfo(), nullptr);
	Mixer->initDevice("", CMixerInitInfo(), nullptr);
	EXPECT_TRUE(log.contains("'initDevice' ignored"));
	EXPECT_EQ(Control->calls("initDevice").size(), 1u);

	Mixer.reset(UAudioMixer::createAudioMixer());
	// An unknown name is not an error: the warning quotes it as given and in lower case, and the
	// XAudio2 library is loaded in its place.
	Mixer->initDriver("Beeper");
	EXPECT_TRUE(log.contains("AM: driverName value 'Beeper' ('beeper') is invalid."));
	EXPECT_NE(mixer().getSoundDriver()->LibraryFileName.find("vyx_drv_xaudio2_win"), std::string::npos);

	// A driver that cannot open a device leaves no driver behind.
	Mixer.reset(UAudioMixer::createAudioMixer());
	Control->InitDeviceThrows = true;
	// The exception reaches the caller, but the mixer has dropped the driver before that, so it is
	// left as if never set up.
	EXPECT_THROW(Mixer->init(32, false, false, nullptr, false, ISoundDriver::DriverAuto, false, true), ESoundDriver);
	EXPECT_EQ(mixer().getSoundDriver(), nullptr);
	EXPECT_EQ(mixer().getTrackCount(), 0u);
}

TEST_F(AudioMixer, ReservesAndTheSingleton)
{
	Mixer.reset(UAudioMixer::createAudioMixer());
	// The mark can't exceed the track count. There are no tracks yet, so 5 becomes 0; after set-up
	// with 32 tracks the same 5 is kept, and a reserve of 1000 comes down to 32.
	Mixer->setLowWaterMark(5);
	EXPECT_EQ(mixer().getLowWaterMark(), 0u);
	Mixer.reset();
	initDefault();
	Mixer->setPriorityReserve(HighestPri, 1000);
	EXPECT_EQ(mixer().getPriorityReserve(HighestPri), 32u);
	Mixer->setLowWaterMark(5);
	EXPECT_EQ(mixer().getLowWaterMark(), 5u);

	// Counts assertions, so that the one raised by the second mixer can be checked.
	VXTEST::CAssertCounter asserts;
	{
		// Destroyed at the end of the block, and its destructor must not clear the registration of
		// the first mixer.
		std::unique_ptr<UAudioMixer> second(UAudioMixer::createAudioMixer());
		EXPECT_GE(asserts.count(), 1u);
		EXPECT_EQ(CAudioMixerUser::instance(), &mixer()); // the first stays the one
	}
	EXPECT_EQ(CAudioMixerUser::instance(), &mixer());
	EXPECT_STREQ(CAudioMixerUser::getPriorityStr(MidPri), "MD");
	EXPECT_STREQ(CAudioMixerUser::getPriorityStr(HighestPri), "XH");
}

TEST_F(AudioMixer, TheConfigurationFormSetsReservesBanksAndFlags)
{
	for (const auto& f : fs::directory_iterator(VYX_SOUND_DATA_DIR))
		fs::copy_file(f.path(), VXTEST::workDir() / f.path().filename(), fs::copy_options::overwrite_existing);
	// The temporary stream closes the file at the end of the statement, before set-up reads it.
	// The form covers the odd cases: a reserve above the track count, one priority left out, an
	// empty bank name, and a second flag entry holding just a fade-in.
	std::ofstream(VXTEST::workDir() / "default.mixer_config")
	    << "<?xml version=\"1.0\"?>\n<FORM><STRUCT>"
	       "<ATOM Name=\"HighestPriorityReserve\" Value=\"100\"/><ATOM Name=\"LowPriorityReserve\" Value=\"3\"/>"
	       "<ATOM Name=\"LowWaterMark\" Value=\"4\"/>"
	       "<ARRAY Name=\"SampleBanks\"><ATOM Value=\"A\"/><ATOM Value=\"\"/><ATOM Value=\"B\"/></ARRAY>"
	       "<ARRAY Name=\"BackgroundFlags\">"
	       "<STRUCT><ATOM Name=\"InitialState\" Value=\"true\"/><ATOM Name=\"FadeIn\" Value=\"250\"/>"
	       "<ATOM Name=\"FadeOut\" Value=\"500\"/><ATOM Name=\"Name\" Value=\"Rain\"/><ATOM Name=\"ShortName\" "
	       "Value=\"R\"/></STRUCT>"
	       "<STRUCT><ATOM Name=\"FadeIn\" Value=\"7\"/></STRUCT>"
	       "</ARRAY></STRUCT></FORM>\n";
	VXTEST::writeSampleBank((VXTEST::workDir() / "A.sample_bank").string(), {});
	VXTEST::writeSampleBank((VXTEST::workDir() / "B.sample_bank").string(), {{"tick.wav", {1, 2, 3, 4}}});
	CPath::addSearchPath(VXTEST::workDir().string(), false, false);

	// Records each reported value, so both the number of steps and their spacing can be checked.
	struct CProgress : IProgressCallback
	{
		void progress(float v) override { Values.push_back(v); }
		std::vector<float> Values;
	} progress;
	Mixer.reset(UAudioMixer::createAudioMixer());
	Mixer->initDriver("auto");
	CMixerInitInfo info;
	Mixer->initDevice("", info, &progress);

	// The form asks for 100 and there are 32 tracks.
	EXPECT_EQ(mixer().getPriorityReserve(HighestPri), 32u);
	EXPECT_EQ(mixer().getPriorityReserve(LowPri), 3u);
	EXPECT_EQ(mixer().getPriorityReserve(MidPri), 32u); // absent: kept
	EXPECT_EQ(mixer().getLowWaterMark(), 4u);
	// Progress is reported before each of the three array entries as index / 3. The empty name
	// takes a step of its own although no bank is loaded for it, and 1 is not reported.
	ASSERT_EQ(progress.Values.size(), 3u);
	EXPECT_FLOAT_EQ(progress.Values[0], 0.f);
	EXPECT_FLOAT_EQ(progress.Values[1], 1.f / 3.f);
	EXPECT_FLOAT_EQ(progress.Values[2], 2.f / 3.f);
	std::vector<std::pair<std::string, uint32>> banks;
	Mixer->listLoadedSampleBanks(banks);
	ASSERT_EQ(banks.size(), 2u);
	std::sort(banks.begin(), banks.end()); // the manager lists them in no set order
	EXPECT_EQ(banks[0].first + banks[1].first, "AB");

	EXPECT_EQ(Mixer->getBackgroundFlagName(0), "Rain");
	EXPECT_EQ(Mixer->getBackgroundFlagShortName(0), "R");
	EXPECT_EQ(Mixer->getBackgroundFlagName(2), "Filter 2"); // past the array: names kept
	// There are 32 flags, numbered 0 to 31, so index 32 gives an empty name.
	EXPECT_EQ(Mixer->getBackgroundFlagName(32), "");
	const auto& flags = Mixer->queryBackgroundFlags();
	const auto& fades = Mixer->queryBackgroundFilterFades();
	EXPECT_TRUE(flags.Flags[0]);
	// The second entry has no InitialState, which reads as false; flags past the array copy the
	// first entry instead.
	EXPECT_FALSE(flags.Flags[1]);
	EXPECT_EQ(fades.FadeIn[0], 250);
	EXPECT_EQ(fades.FadeOut[0], 500);
	EXPECT_EQ(fades.FadeIn[1], 7);
	// Flags past the array take the first entry's values.
	EXPECT_TRUE(flags.Flags[5]);
	EXPECT_EQ(fades.FadeIn[31], 250);
	EXPECT_EQ(fades.FadeOut[31], 500);
}

TEST_F(AudioMixer, TheTrackPolicy)
{
	initDefault(4);
	CSimpleSound& snd = sound(1.f, 11.f);
	// Reserves apply at or below the low water mark.
	Mixer->setLowWaterMark(3);
	Mixer->setPriorityReserve(LowPri, 1);
	// With 4 tracks free, a is above the mark of 3 and gets one. Now 3 are free and the reserves
	// count: LowPri may hold 1 track and a has it, so b is refused. The reserve for HighestPri is
	// still 4, which lets c through.
	CTestSource* a = source(snd, 0.f, LowPri);
	a->play();
	ASSERT_NE(a->Track, nullptr);
	CTestSource* b = source(snd, 20.f, LowPri); // beyond its maximum: cuts nothing
	b->play();
	EXPECT_EQ(b->Track, nullptr);
	CTestSource* c = source(snd, 0.f, HighestPri);
	c->play();
	EXPECT_NE(c->Track, nullptr);

	// Waiting sources keep the last free tracks from all but the highest priority.
	Mixer->setLowWaterMark(0);
	// Two tracks are free and two sources wait, so nothing is left over for d. It can't cut a or c
	// either, as they are as audible as d is.
	CTestSource* w1 = source(snd, 0.f);
	CTestSource* w2 = source(snd, 0.f);
	mixer().addSourceWaitingForPlay(w1);
	mixer().addSourceWaitingForPlay(w2);
	CTestSource* d = source(snd, 0.f, HighPri);
	d->play();
	EXPECT_EQ(d->Track, nullptr);
	// Taken off the waiting list before the mixer is destroyed and deletes them.
	mixer().removeSourceWaitingForPlay(w1);
	mixer().removeSourceWaitingForPlay(w2);

	// Cutting: estimate 0.7 beats 0.5 (0.7 > 0.5 x 1.3), 0.6 does not.
	Mixer.reset();
	Sounds.clear();
	initDefault(1);
	CSimpleSound& s2 = sound(1.f, 11.f);
	// The estimate falls in a straight line from the minimum to the maximum distance: (11 - 6) /
	// (11 - 1) = 0.5. A newcomer must therefore beat 0.5 x 1.3 = 0.65 to take the track.
	CTestSource* playing = source(s2, 6.f); // 0.5
	playing->play();
	ASSERT_NE(playing->Track, nullptr);
	CTestSource* weak = source(s2, 5.f); // 0.6
	weak->play();
	EXPECT_EQ(weak->Track, nullptr);
	EXPECT_TRUE(playing->isPlaying());
	CTestSource* strong = source(s2, 4.f); // 0.7
	strong->play();
	EXPECT_NE(strong->Track, nullptr);
	// The cut stops the old source through its own stop(), which is how the track became free.
	EXPECT_FALSE(playing->isPlaying());
	EXPECT_FLOAT_EQ(mixer().getSourceAudibility(source(s2, 30.f)), 0.f);
	// Equal distances: full up to them, nothing beyond.
	CSimpleSound& point = sound(5.f, 5.f);
	// With both distances at 5 the straight-line formula would divide by zero, so this case needs
	// its own answer.
	EXPECT_FLOAT_EQ(mixer().getSourceAudibility(source(point, 5.f)), 1.f);
	EXPECT_FLOAT_EQ(mixer().getSourceAudibility(source(point, 5.5f)), 0.f);
}

TEST_F(AudioMixer, TrackCountLimits)
{
	VXTEST::CTextLogCapture log;
	// The limit has two forms. Here the driver reports its maximum in advance; below, with
	// SourceLimit, it fails while the sixth track is being created and the mixer keeps the five it
	// has.
	Control->MaxSources = 8;
	initDefault(32);
	EXPECT_TRUE(log.contains("AM: MaxTrack limited from 32 to 8"));
	EXPECT_EQ(mixer().getTrackCount(), 8u);
	Mixer.reset();

	Control->reset();
	Control->SourceLimit = 5;
	initDefault(32);
	EXPECT_TRUE(log.contains("AM: Failed to create another track, MaxTrack is 5 now"));
	EXPECT_EQ(mixer().getTrackCount(), 5u);
	EXPECT_EQ(mixer().getFreeTrackCount(), 5u);

	// Shrinking stops the playing sources from the last track backwards.
	CSimpleSound& snd = sound();
	std::vector<CTestSource*> all;
	// Tracks are handed out from 0 upwards, so all[i] sits on track i and the last two sources are
	// those to lose their tracks.
	for (int i = 0; i < 5; ++i)
	{
		all.push_back(source(snd, 0.f));
		all.back()->play();
	}
	Mixer->changeMaxTrack(3);
	EXPECT_EQ(mixer().getTrackCount(), 3u);
	EXPECT_TRUE(all[0]->isPlaying());
	EXPECT_TRUE(all[2]->isPlaying());
	EXPECT_FALSE(all[3]->isPlaying());
	EXPECT_FALSE(all[4]->isPlaying());
}

TEST_F(AudioMixer, GainGroups)
{
	initDefault();
	CGroupControllerRoot& root = *CGroupControllerRoot::getInstance();
	CGroupController* game = root.getGroupController("sound:music:game");
	// Paths ignore case and skip empty parts, so the three spellings name the same node.
	EXPECT_EQ(root.getGroupController("SOUND:Music:Game"), game);
	EXPECT_EQ(root.getGroupController("sound::music:game"), game);
	EXPECT_EQ(game->getPath(), "sound:music:game");
	EXPECT_EQ(root.getGroupController("sound"), &root);
	{
		VXTEST::CTextLogCapture log;
		// A reserved name gives a warning, yet the node is still made and can be used.
		CGroupController* gain = root.getGroupController("sound:gain");
		EXPECT_EQ(gain->getPath(), "sound:gain");
		EXPECT_TRUE(log.contains("Attempt to use reserved node name 'gain' in group controller path 'sound:gain'"));
		// A wrong first name is replaced by the root's, not placed below it: "music:game" becomes
		// "sound:game", which is another node than "sound:music:game".
		EXPECT_EQ(root.getGroupController("music:game"), root.getGroupController("sound:game"));
		EXPECT_TRUE(log.contains(
		    "Root node for group controller must always be 'sound', invalid group 'music:game' requested"));
	}

	CGroupController* music = root.getGroupController("sound:music");
	// Group gains are held to the range 0 to 1.
	game->setGain(1.5f);
	EXPECT_FLOAT_EQ(game->getGain(), 1.f);
	game->setGain(-0.2f);
	EXPECT_FLOAT_EQ(game->getGain(), 0.f);
	game->setGain(1.f);
	root.setGain(0.8f);
	music->setGain(0.5f);
	CSimpleSound& snd = sound();
	// The explicit group wins over the sound's own, which is sound:effects:game.
	auto* s = new CTestSource(&snd, music);
	// A group's final gain is the product along its path: 0.8 x 0.5 = 0.4.
	EXPECT_FLOAT_EQ(music->getFinalGain(), 0.4f);
	s->setGain(1.f);
	EXPECT_FLOAT_EQ(s->FinalGain, 0.4f);
	root.setGain(0.5f);
	// Changing the root alone reaches the source two levels down: 0.5 x 0.5 x 1 = 0.25.
	EXPECT_FLOAT_EQ(s->FinalGain, 0.25f);
	const int updates = s->GainUpdates;
	root.setGain(0.5f); // unchanged: no update
	EXPECT_EQ(s->GainUpdates, updates);
	delete s;
}

TEST_F(AudioMixer, AGroupRootDestroyedWithASourceStillInItAsserts)
{
	initDefault();
	VXTEST::CAssertCounter asserts;
	// A root of its own beside the mixer's (which stays the registered one).
	auto* root = new CGroupControllerRoot;
	CSimpleSound& snd = sound();
	auto* s = new CTestSource(&snd, root->getGroupController("sound:effects"));
	// Frees the group while the source is still listed in it, which raises the assertions checked
	// below.
	delete root;
	EXPECT_GE(asserts.count(), 2u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "m_Sources.empty()");
	// The group's memory is gone, so the source must drop its pointer before its destructor runs.
	s->forgetGroup();
	delete s;
}

TEST_F(AudioMixer, TheSourceBase)
{
	initDefault();
	CSimpleSound& snd = sound();
	snd.setGain(0.9f);
	snd.setPitch(1.5f);
	snd.setLooping(true);
	auto* s = new CTestSource(&snd);
	EXPECT_FLOAT_EQ(s->getGain(), 0.9f);
	EXPECT_FLOAT_EQ(s->getPitch(), 1.5f);
	EXPECT_TRUE(s->getLooping());
	EXPECT_EQ(s->getGroupController(), snd.getGroupController()); // a null group is the sound's
	s->setGain(-0.5f);
	EXPECT_FLOAT_EQ(s->getGain(), 0.f);
	s->setGain(2.f);
	EXPECT_FLOAT_EQ(s->getGain(), 1.f);
	s->setGain(0.8f);
	// The relative gain scales the source's own: 0.8 x 0.5 = 0.4. It is limited to 1 as well, so
	// setting 2 below brings back 0.8.
	s->setRelativeGain(0.5f);
	EXPECT_FLOAT_EQ(s->getGain(), 0.4f);
	EXPECT_FLOAT_EQ(s->getRelativeGain(), 0.5f);
	s->setRelativeGain(2.f);
	EXPECT_FLOAT_EQ(s->getGain(), 0.8f);
	s->setGain(0.f);
	s->setRelativeGain(0.5f);
	// With a gain of 0 the relative gain reads as 0, not as the 0.5 just set.
	EXPECT_FLOAT_EQ(s->getRelativeGain(), 0.f);
	// A NaN passes through a plain limit check, as each comparison with it is false, and is turned
	// into 0 here.
	s->setGain(std::nanf(""));
	EXPECT_FLOAT_EQ(s->getGain(), 0.f);
	EXPECT_EQ(s->getTime(), 0u);

	VXTEST::CAssertCounter asserts;
	// The base supports neither call: each raises one assertion and returns a failure value.
	EXPECT_EQ(s->lock(4096), nullptr);
	EXPECT_FALSE(s->unlock(10));
	EXPECT_EQ(asserts.count(), 2u);
	// A source is counted from its construction to its destruction, whether or not it plays.
	EXPECT_EQ(mixer().getSourceCount(), 1u);
	delete s;
	EXPECT_EQ(mixer().getSourceCount(), 0u);
}

TEST_F(AudioMixer, InterfaceOddsAndTheProfile)
{
	Mixer.reset(UAudioMixer::createAudioMixer());
	std::string title;
	// Without a driver to ask, the title becomes a placeholder and the call reports failure.
	EXPECT_FALSE(Mixer->getMusicTitle("music/theme.ogg", title));
	EXPECT_EQ(title, "???");
	// Default names pad the number to two places: "Filter31" here, but "Filter 2" for flag 2.
	EXPECT_EQ(Mixer->getBackgroundFlagName(31), "Filter31");
	EXPECT_EQ(Mixer->getBackgroundFlagShortName(7), "7");
	// An index past 31 is ignored when setting and reads back as empty.
	Mixer->setBackgroundFlagName(40, "X");
	EXPECT_EQ(Mixer->getBackgroundFlagName(40), "");
	std::string profile;
	Mixer->writeProfile(profile);
	// No driver: the report ends after the CPU line.
	const std::string cpu = "\tEstimated CPU: 0.000000%%\n";
	// The two percent signs are literal text in the report, as nothing formats this string.
	EXPECT_EQ(profile.substr(profile.size() - cpu.size()), cpu);
	Mixer.reset();

	initDefault();
	// An artist is known but no title yet, so the file name without its folder takes the title's
	// place.
	Control->MusicInfoFound = true;
	Control->MusicArtist = "Band";
	EXPECT_TRUE(Mixer->getMusicTitle("music/theme.ogg", title));
	EXPECT_EQ(title, "Band - theme.ogg");
	Control->MusicTitle = "Theme";
	Mixer->getMusicTitle("music/theme.ogg", title);
	EXPECT_EQ(title, "Band - Theme");
	// Emptied so that the searches below look at the report of the mixer that has a driver, not at
	// the earlier one.
	profile.clear();
	Mixer->writeProfile(profile);
	EXPECT_NE(profile.find("\tHighestPri: 0 / 32 \n\tHighPri:    0 / 32\n"), std::string::npos);
	EXPECT_NE(profile.find("Sound driver: \n" + std::string(CNullSoundDriver::ProfileLine)), std::string::npos);
	// Sets both the wav and the bank path, each with a closing slash added.
	Mixer->setSamplePath("samples");
	EXPECT_EQ(mixer().getSampleWavPath(), "samples/");
	EXPECT_EQ(mixer().getSampleBankPath(), "samples/");
	// With no music started the file counts as ended, so a caller waiting for the end does not
	// wait forever.
	EXPECT_TRUE(Mixer->isMusicFileEnded());
	EXPECT_FALSE(Mixer->playMusicFile("theme.ogg", 2000, false, false));
}

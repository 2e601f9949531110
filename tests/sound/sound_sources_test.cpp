// Simple and stream sources, the mixer's update with its events and waiting sources, and source
// creation, over the null sound driver on a test clock.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "../misc/text_log_capture.h"
#include "null_mixer_fixture.h"
#include "sample_bank_file.h"
#include "sound_driver_null.h"
#include "test_support.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/path.h"
#include "vyx/misc/time_vx.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/complex_sound.h"
#include "vyx/sound/complex_source.h"
#include "vyx/sound/group_controller_root.h"
#include "vyx/sound/mixing_track.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/simple_source.h"
#include "vyx/sound/sound_bank.h"
#include "vyx/sound/sound.h"
#include "vyx/sound/stream_sound.h"
#include "vyx/sound/stream_source.h"

using namespace VXSOUND;
using namespace VXMISC;
namespace fs = std::filesystem;

namespace
{

// A composed sound whose sub-sounds the test sets.
class CTestComposite : public CComplexSound
{
public:
	void listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs) override
	{
		subs.insert(subs.end(), Subs.begin(), Subs.end());
	}
	// The pointers are not owned: the sounds belong to the fixture's list. A null pointer stands
	// for an entry with a name but no sound, as the "(sample)" names below have.
	std::vector<std::pair<std::string, CSound*>> Subs;
};

// init, or a mixer made by hand, must come first in a test, since buffer, sound and simple all go
// through the mixer. What they return belongs to the fixture and stays valid until TearDown.
struct SoundSources : VXTEST::CNullMixerFixture
{
	void TearDown() override
	{
		// The mixer goes first, because its sources and tracks may still point to the buffers; the
		// base fixture goes last.
		Mixer.reset();
		Buffers.clear();
		CNullMixerFixture::TearDown();
	}
	void init(uint32 tracks = 32, bool autoLoad = false) { CNullMixerFixture::init(tracks, autoLoad); }
	// A loaded 44,100 Hz mono 16-bit buffer of ms milliseconds.
	IBuffer* buffer(uint32 ms, uint8 channels = 1)
	{
		Buffers.emplace_back(mixer().getSoundDriver()->createBuffer());
		IBuffer* b = Buffers.back().get();
		b->setFormat(IBuffer::FormatPCM, channels, 16, 44100);
		std::vector<uint8> bytes(88200u * channels * ms / 1000u, 0);
		b->fill(bytes.data(), uint32(bytes.size()));
		return b;
	}
	template <class T> T& sound(float maxDist = 100.f)
	{
		auto s = std::make_unique<T>();
		s->setDistances(1.f, maxDist);
		// Ties the gain of the sound to the tree of group controllers, which is how the root gain
		// in the first test reaches the voice.
		s->setGroupController(static_cast<CGroupController*>(mixer().getGroupController("sound:effects:game")));
		T& ref = *s;
		Sounds.push_back(std::move(s));
		return ref;
	}
	CSimpleSound& simple(uint32 ms = 1000, float maxDist = 100.f)
	{
		CSimpleSound& s = sound<CSimpleSound>(maxDist);
		s.setBuffer(buffer(ms));
		s.setBuffername(mixer().map("step"));
		return s;
	}
	CNullSoundSource* voiceOf(uint32 track)
	{
		return static_cast<CNullSoundSource*>(mixer().getTrack(track)->getPhysicalSource());
	}

	std::vector<std::unique_ptr<IBuffer>> Buffers;
};

void onEnd(USource*, void* param)
{
	++*static_cast<int*>(param);
}

} // namespace

TEST_F(SoundSources, ASimpleSourcePlaysItsSampleAndTheUpdateEndsIt)
{
	init();
	// The voice should get the product of both gains: 0.5 of the root times 0.8 of the sound is
	// 0.4.
	CGroupControllerRoot::getInstance()->setGain(0.5f);
	CSimpleSound& snd = simple(1000);
	snd.setGain(0.8f);
	std::unique_ptr<USource> s(Mixer->createSource(&snd));
	ASSERT_NE(s, nullptr);
	// Clears what setting up logged, so the calls counted below are those of play.
	Control->clearCalls();
	s->play();
	EXPECT_TRUE(s->isPlaying());
	auto gains = Control->calls("setGain");
	ASSERT_FALSE(gains.empty());
	EXPECT_FLOAT_EQ(float(gains.back().Args[0]), 0.4f);
	EXPECT_EQ(Control->calls("setStaticBuffer").size(), 1u);
	EXPECT_EQ(Mixer->getBusyTrackCount(), 1u);
	// One millisecond short of the sample's 1,000: the source has to play on, and the next update,
	// at exactly 1,000, ends it and frees its track.
	Clock.Now += 999;
	Mixer->update();
	EXPECT_TRUE(s->isPlaying());
	Clock.Now += 1;
	Mixer->update();
	EXPECT_FALSE(s->isPlaying());
	EXPECT_EQ(Mixer->getBusyTrackCount(), 0u);
	EXPECT_EQ(Mixer->getPlayingSourceCount(), 0u);

	// A spawned source calls back and deletes itself.
	int ended = 0;
	// Held as a plain pointer, because a spawned source deletes itself in the update that ends it:
	// owning it would delete it twice, and it must not be used after that update.
	USource* spawned = Mixer->createSource(&snd, true, onEnd, &ended);
	spawned->play();
	EXPECT_EQ(Mixer->getSourceCount(), 2u);
	Clock.Now += 1000;
	Mixer->update();
	EXPECT_EQ(ended, 1);
	EXPECT_EQ(Mixer->getSourceCount(), 1u);
	// Its callback cleared, it still goes.
	spawned = Mixer->createSource(&snd, true, onEnd, &ended);
	spawned->clearSpawnCallback();
	spawned->play();
	Clock.Now += 1000;
	Mixer->update();
	EXPECT_EQ(ended, 1);
	EXPECT_EQ(Mixer->getSourceCount(), 1u);
}

TEST_F(SoundSources, WithoutATrackLowerPrioritiesPlayMutedAndTheHighestWaits)
{
	// With a single track, the first source takes it and the two others show what each priority
	// gets without one.
	init(1);
	CSimpleSound& snd = simple(1000);
	std::unique_ptr<USource> first(Mixer->createSource(&snd));
	first->play();
	std::unique_ptr<USource> muted(Mixer->createSource(&snd));
	muted->setPriority(HighPri);
	muted->play();
	// A muted source counts as playing although no voice sounds; the update ends it by an event at
	// the time its sample would have ended.
	EXPECT_TRUE(muted->isPlaying());
	EXPECT_EQ(Mixer->getSilentPlayingCount(), 1u);
	std::unique_ptr<USource> waiting(Mixer->createSource(&snd));
	waiting->setPriority(HighestPri);
	waiting->play();
	EXPECT_FALSE(waiting->isPlaying());
	EXPECT_EQ(mixer().getSourcesWaitingForTrackCount(), 1u);
	EXPECT_EQ(Mixer->getPlayingSourceCount(), 2u);

	Clock.Now += 1000;
	Mixer->update(); // the first ends, the muted one's event fires, the waiting one plays
	EXPECT_FALSE(first->isPlaying());
	EXPECT_FALSE(muted->isPlaying());
	EXPECT_EQ(Mixer->getSilentPlayingCount(), 0u);
	EXPECT_TRUE(waiting->isPlaying());
	EXPECT_TRUE(static_cast<CSimpleSource&>(*waiting).hasTrack());
	EXPECT_EQ(mixer().getSourcesWaitingForTrackCount(), 0u);
}

TEST_F(SoundSources, DistanceAndCone)
{
	init();
	CSimpleSound& snd = simple(1000, 10.f);
	std::unique_ptr<USource> at(Mixer->createSource(&snd));
	// Exactly at the maximum distance of 10 the source still plays; at 10.01 play leaves it
	// stopped.
	at->setPos(CVector(10.f, 0.f, 0.f));
	Control->clearCalls();
	at->play();
	EXPECT_TRUE(at->isPlaying());
	// A null direction: omnidirectional.
	auto cones = Control->calls("setCone");
	ASSERT_EQ(cones.size(), 1u);
	EXPECT_EQ(cones[0].Args, (std::vector<double>{float(2 * M_PI), float(2 * M_PI), 1.0}));
	std::unique_ptr<USource> beyond(Mixer->createSource(&snd));
	beyond->setPos(CVector(10.01f, 0.f, 0.f));
	beyond->play();
	EXPECT_FALSE(beyond->isPlaying());
}

TEST_F(SoundSources, StreamSourceBuffers)
{
	init();
	CStreamSound& snd = sound<CStreamSound>();
	auto make = [&]()
	{ return std::unique_ptr<CStreamSource>(static_cast<CStreamSource*>(Mixer->createSource(&snd))); };
	std::unique_ptr<CStreamSource> s = make();
	ASSERT_NE(s, nullptr);
	s->setFormat(2, 16, 44100);
	uint32 samples = 0, bytes = 0;
	s->getRecommendedBufferSize(samples, bytes);
	// 40 ms of sound: 44,100 x 0.04 is 1,764 samples, and at 2 channels of 2 bytes that is 7,056
	// bytes.
	EXPECT_EQ(samples, 1764u);
	EXPECT_EQ(bytes, 7056u);
	EXPECT_EQ(s->getBytesPerSecond(), 176400u);

	auto write = [](CStreamSource& src, uint32 size)
	{
		uint8* p = src.lock(size);
		ASSERT_NE(p, nullptr);
		std::fill(p, p + size, uint8(1));
		src.unlock(size);
	};
	EXPECT_FALSE(s->hasFilledBuffersAvailable());
	write(*s, 7056);
	s->lock(16);
	s->unlock(0); // neither advances nor queues
	// Still 1, where the first write left it: unlocking 0 bytes gives up the buffer without using
	// it.
	EXPECT_EQ(s->getNextBuffer(), 1u);
	write(*s, 7056);
	EXPECT_TRUE(s->hasFilledBuffersAvailable());
	Control->clearCalls();
	s->play();
	EXPECT_TRUE(s->isPlaying());
	EXPECT_EQ(Control->calls("submitStreamingBuffer").size(), 2u);
	s->stop();

	std::unique_ptr<CStreamSource> full = make();
	full->setFormat(2, 16, 44100);
	EXPECT_EQ(full->getRecommendedSleepTime(), 0u);
	for (int i = 0; i < 3; ++i)
		write(*full, 7056);
	EXPECT_EQ(full->lock(10), nullptr); // all three filled
	// With all three filled, the wait is the length of one buffer: 7,056 bytes at 176,400 a second
	// is 40 ms.
	EXPECT_EQ(full->getRecommendedSleepTime(), 40u);
	full->setPitch(0.25f);
	// At a pitch of 0.25 a buffer would last 160 ms, but the sleep is capped at 80.
	EXPECT_EQ(full->getRecommendedSleepTime(), 80u);
	Control->clearCalls();
	full->play();
	EXPECT_EQ(Control->calls("submitStreamingBuffer").size(), 3u);

	// Before any format there is no rate: the longest sleep, no division.
	std::unique_ptr<CStreamSource> raw = make();
	for (int i = 0; i < 3; ++i)
		write(*raw, 100);
	EXPECT_EQ(raw->getRecommendedSleepTime(), 80u);
}

namespace
{
struct CCounter : CAudioMixerUser::IMixerUpdate
{
	void onUpdate() override { ++Calls; }
	int Calls = 0;
};
// Several recorders share one log, so the test sees their order. Then runs inside onEvent, which
// lets a test add or remove events while the mixer is handing them out.
struct CRecorder : CAudioMixerUser::IMixerEvent
{
	CRecorder(std::vector<int>& log, int id) : Log(log), Id(id) {}
	void onEvent() override
	{
		Log.push_back(Id);
		if (Then)
			Then();
	}
	std::vector<int>& Log;
	int Id;
	std::function<void()> Then;
};
} // namespace

TEST_F(SoundSources, UpdateObjectsAndEvents)
{
	init();
	CCounter a, b;
	// Both ways round before an update: registering and then unregistering leaves a out, while
	// unregistering b before it is registered has no effect and b is called.
	mixer().registerUpdate(&a);
	mixer().unregisterUpdate(&a);
	mixer().unregisterUpdate(&b);
	mixer().registerUpdate(&b);
	Control->clearCalls();
	Mixer->update();
	EXPECT_EQ(a.Calls, 0);
	EXPECT_EQ(b.Calls, 1);
	EXPECT_EQ(Control->calls("commit3DChanges").size(), 1u);
	mixer().unregisterUpdate(&b);
	Mixer->update();
	EXPECT_EQ(b.Calls, 1);

	std::vector<int> log;
	CRecorder e1(log, 1), e2(log, 2), e3(log, 3), e4(log, 4);
	// Events are dated in CTime's local time, which has to follow the test clock for the step of
	// 10 below to make them due.
	const sint64 now = CTime::getLocalTime();
	// e2 is added before e1 for the same time; events of equal time run in the order they were
	// added, so 2 comes before 1 in the log.
	mixer().addEvent(&e2, now + 10);
	mixer().addEvent(&e1, now + 10);
	mixer().addEvent(&e3, now);
	Mixer->update();
	EXPECT_EQ(log, (std::vector<int>{3}));
	// An event added inside onEvent waits for the next update, even when due.
	e1.Then = [&]() { mixer().addEvent(&e4, now); };
	// One that removes another's due event prevents it.
	CRecorder e5(log, 5);
	// e5 has the same time and is added last, so e2 has run, and removed it, before its turn
	// comes.
	mixer().addEvent(&e5, now + 10);
	e2.Then = [&]() { mixer().removeEvents(&e5); };
	Clock.Now += 10;
	Mixer->update();
	EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
	Mixer->update();
	EXPECT_EQ(log, (std::vector<int>{3, 2, 1, 4}));
}

TEST_F(SoundSources, OneFreeTrackServesOneWaitingSourcePerUpdate)
{
	init(1);
	CSimpleSound& snd = simple(1000);
	std::unique_ptr<USource> first(Mixer->createSource(&snd));
	first->play();
	std::vector<std::unique_ptr<USource>> waiting;
	for (int i = 0; i < 3; ++i)
	{
		waiting.emplace_back(Mixer->createSource(&snd));
		waiting.back()->setPriority(HighestPri);
		waiting.back()->play();
	}
	EXPECT_EQ(mixer().getSourcesWaitingForTrackCount(), 3u);
	Clock.Now += 1000;
	// first ends and frees the single track, which goes to the source that has waited longest; the
	// two others stay in the list.
	Mixer->update();
	EXPECT_TRUE(waiting[0]->isPlaying());
	EXPECT_FALSE(waiting[1]->isPlaying());
	EXPECT_FALSE(waiting[2]->isPlaying());
	EXPECT_EQ(mixer().getSourcesWaitingForTrackCount(), 2u);
	// A waiting source deleted is simply gone from the list.
	waiting[1].reset();
	EXPECT_EQ(mixer().getSourcesWaitingForTrackCount(), 1u);
}

TEST_F(SoundSources, Creation)
{
	VXTEST::CTextLogCapture log;
	init(32, true);
	EXPECT_EQ(Mixer->createSource(static_cast<CSound*>(nullptr)), nullptr);
	EXPECT_EQ(Mixer->getSourceCount(), 0u);

	// An unloaded sample is reported once per name.
	CSimpleSound& missing = sound<CSimpleSound>();
	missing.setBuffername(mixer().map("creation_test_missing"));
	EXPECT_EQ(Mixer->createSource(&missing), nullptr);
	EXPECT_TRUE(log.contains("Can't create the sound 'creation_test_missing'"));
	const size_t lines = log.lines();
	EXPECT_EQ(Mixer->createSource(&missing), nullptr);
	EXPECT_EQ(log.lines(), lines + 1); // only the bank search's warning again
	EXPECT_TRUE(log.contains("tryToLoadSoundBank : can't find sample bank for 'creation_test_missing.wav'"));

	// With auto-load, a sample found in a directory of the search paths loads that bank first.
	const fs::path forest = VXTEST::workDir() / "samples" / "forest";
	fs::create_directories(forest);
	// The content does not matter, as the test needs just a file name in a folder called forest:
	// the bank looked for is named after the folder.
	std::ofstream(forest / "creation_test_bird.wav") << "RIFF";
	CPath::addSearchPath((VXTEST::workDir() / "samples").string(), true, false);
	CSimpleSound& bird = sound<CSimpleSound>();
	bird.setBuffername(mixer().map("creation_test_bird"));
	Mixer->createSource(&bird);
	EXPECT_TRUE(log.contains("Could not find sample bank [forest.sample_bank]")); // the directory's bank
	std::vector<std::pair<std::string, uint32>> banks;
	Mixer->listLoadedSampleBanks(banks);
	EXPECT_TRUE(banks.empty());

	// A composed sound holding itself, directly or through another, is refused.
	CTestComposite& loop = sound<CTestComposite>();
	CTestComposite& inner = sound<CTestComposite>();
	inner.Subs = {{"loop", &loop}};
	loop.Subs = {{"inner", &inner}};
	EXPECT_EQ(Mixer->createSource(&loop), nullptr);
	EXPECT_TRUE(log.contains("contain an infinite recursion !"));
	// A cycle that avoids the sound being created ends too.
	CTestComposite& outer = sound<CTestComposite>();
	// From outer the walk goes to inner, loop and inner again without returning to outer, so
	// looking for the starting sound alone would not end it.
	outer.Subs = {{"inner", &inner}};
	EXPECT_EQ(Mixer->createSource(&outer), nullptr);
}

// A composed sound's sample whose file is on the search paths but that its folder's bank does not
// give (a bank file that is missing, damaged, or left the sample out) is looked for once: the
// source is made without it.
TEST_F(SoundSources, AComposedSoundLooksOnceForASampleItsBankDoesNotGive)
{
	VXTEST::CTextLogCapture log;
	init(32, true);
	const fs::path root = VXTEST::workDir() / "composed_samples";
	for (const char* bank : {"composed_held", "composed_nobank"})
		fs::create_directories(root / bank);
	std::ofstream(root / "composed_held" / "composed_left_out.wav") << "RIFF";
	std::ofstream(root / "composed_nobank" / "composed_bankless.wav") << "RIFF";
	// This bank can be read but holds another sample; the other folder gets no bank file at all,
	// which gives the two ways a bank can fail to provide the sample.
	VXTEST::writeSampleBank((root / "composed_held.sample_bank").string(),
	                        {{"composed_other.wav", std::vector<sint16>(64, 1)}});
	CPath::addSearchPath(root.string(), true, false);
	CTestComposite& composed = sound<CTestComposite>();
	composed.Subs = {{"composed_left_out (sample)", nullptr}, {"composed_bankless (sample)", nullptr}};
	const size_t before = log.lines();
	std::unique_ptr<USource> source(Mixer->createSource(&composed));
	EXPECT_NE(source, nullptr);
	EXPECT_TRUE(log.contains("Could not find sample bank [composed_nobank.sample_bank]"));
	// A search repeated for the same samples would keep adding warnings; fewer than 10 new lines
	// shows that it stopped.
	EXPECT_LT(log.lines(), before + 10);
}

// The first report of a sample that no loaded bank holds says where it was looked for and names
// a sample whose name differs only in letter case; names stay case-sensitive.
TEST_F(SoundSources, AMissingSampleIsToldWithItsBankAndANameInAnotherCase)
{
	VXTEST::CTextLogCapture log;
	init(32, true);
	const fs::path root = VXTEST::workDir() / "case_samples";
	fs::create_directories(root / "case_steps");
	std::ofstream(root / "case_steps" / "case_step.wav") << "RIFF";
	VXTEST::writeSampleBank((root / "case_steps.sample_bank").string(),
	                        {{"case_step.wav", std::vector<sint16>(64, 1)}});
	// A bank whose file is cut short loads none of its samples: its samples are not said to be missing from it.
	fs::create_directories(root / "case_cut");
	std::ofstream(root / "case_cut" / "case_cut.wav") << "RIFF";
	VXTEST::writeSampleBank((root / "case_cut.sample_bank").string(), {{"case_cut.wav", std::vector<sint16>(64, 1)}});
	fs::resize_file(root / "case_cut.sample_bank", fs::file_size(root / "case_cut.sample_bank") - 100);
	CPath::addSearchPath(root.string(), true, false);
	// Told is matched as a part of the log. The one for case_cut stops at the bracket, so the
	// reason that follows in it is not checked.
	const struct
	{
		const char* Sample;
		const char* Told;
	} cases[] = {
	    {"case_cut", "The sample case_cut.wav is in no loaded sample bank: looked for in the sample bank case_cut, "
	                 "whose file cannot be read ("},
	    {"Case_Step",
	     "The sample Case_Step.wav is in no loaded sample bank: looked for in the sample bank case_steps, which "
	     "does not hold it; the sample bank case_steps holds case_step.wav, a name that differs only in letter case "
	     "(sample names are case-sensitive)"},
	    {"case_nowhere", "The sample case_nowhere.wav is in no loaded sample bank: it is not found on the search "
	                     "paths, so no bank is known for it; no bank holds a sample of that name in another letter "
	                     "case"},
	};
	for (const auto& c : cases)
	{
		CSimpleSound& s = sound<CSimpleSound>();
		// Case_Step shows the difference: the search path finds case_step.wav in spite of the
		// capitals, which is how the bank is known, but the lookup inside the bank does not accept
		// it.
		s.setBuffername(mixer().map(c.Sample));
		EXPECT_EQ(Mixer->createSource(&s), nullptr);
		EXPECT_TRUE(log.contains(std::string("Can't create the sound '") + c.Sample + "'"));
		EXPECT_TRUE(log.contains(c.Told)) << c.Sample;
	}
	EXPECT_FALSE(log.contains("the sample bank case_cut, which does not hold it"));
	// Spelt as the bank spells it, the sample plays.
	CSimpleSound& exact = sound<CSimpleSound>();
	exact.setBuffername(mixer().map("case_step"));
	std::unique_ptr<USource> source(Mixer->createSource(&exact));
	EXPECT_NE(source, nullptr);
}

TEST_F(SoundSources, EnvironmentsWarnAndSelect)
{
	VXTEST::CTextLogCapture log;
	Mixer.reset(UAudioMixer::createAudioMixer());
	// Called on the mixer itself, because the fixture's init passes on just the track count and
	// the auto-load flag.
	Mixer->init(4, true, false, nullptr, false, ISoundDriver::DriverAuto, false, true);
	const CReverbEnvironment a(-1, -1, 1, 1, -1, 0.1f, -1, 0.1f, 50, 50), b(-2, -2, 2, 1, -2, 0.1f, -2, 0.1f, 50, 50);
	mixer().addEnvironment("cellar", a);
	EXPECT_FALSE(log.contains("Reverb environment cellar already exists"));
	mixer().addEnvironment("cellar", b);
	EXPECT_TRUE(log.contains("Reverb environment cellar already exists, replacing with new one"));
	EXPECT_EQ(mixer().getEnvironment("cellar"), b);
	EXPECT_EQ(mixer().getEnvironment("attic"), mixer().getDefaultEnvironment());
	EXPECT_TRUE(log.contains("Reverb environment 'attic' does not exist, returning default"));
	Mixer->selectEnvironment("attic");
	const size_t lines = log.lines();
	// The missing name was told on the first request; asking again gives the default without
	// another line in the log.
	EXPECT_EQ(mixer().getEnvironment("attic"), CReverbEnvironment());
	EXPECT_EQ(log.lines(), lines);
	auto env = Control->calls("setEnvironment");
	ASSERT_FALSE(env.empty());
	// Index 10 is the room size: it follows the ten values of the environment in the logged
	// arguments.
	EXPECT_FLOAT_EQ(float(env.back().Args[10]), 7.5f);
}

TEST_F(SoundSources, UserVariablesFromTheirSheets)
{
	// The sheets are copied to the work directory so the test can add its own next to them;
	// overwriting lets copies from an earlier run be replaced.
	for (const auto& f : fs::directory_iterator(VYX_SOUND_DATA_DIR))
		fs::copy_file(f.path(), VXTEST::workDir() / f.path().filename(), fs::copy_options::overwrite_existing);
	auto sheet = [](const char* file, const char* name, const char* param, std::vector<const char*> sounds)
	{
		std::ofstream out(VXTEST::workDir() / file);
		out << "<?xml version=\"1.0\"?>\n<FORM><STRUCT><ATOM Name=\"Name\" Value=\"" << name
		    << "\"/><ATOM Name=\"ParamId\" Value=\"" << param << "\"/><ARRAY Name=\"Sounds\">";
		for (const char* s : sounds)
			out << "<ATOM Value=\"" << s << "\"/>";
		out << "</ARRAY></STRUCT></FORM>\n";
	};
	// The letters at the front sort the files, so that the a file counts as the first to bind
	// engine.sound and the Gain of the b file is dropped.
	sheet("a_pitch.user_var_binding", "speed", "Pitch", {"engine.sound", "wind.sound"});
	sheet("b_pitch.user_var_binding", "speed", "Gain", {"engine.sound"}); // the first record wins
	sheet("c_gain.user_var_binding", "volume", "Gain", {"rain.sound"});
	sheet("d_bad.user_var_binding", "other", "Tempo", {"rain.sound"}); // unknown parameter: nothing
	sheet("e_bare.user_var_binding", "bare", "Gain", {"hail"});        // told, taken as hail.sound
	CPath::addSearchPath(VXTEST::workDir().string(), false, false);

	Mixer.reset(UAudioMixer::createAudioMixer());
	// Must come before initDevice, which reads the bindings and reports on them.
	Mixer->setPackedSheetPath(VXTEST::workDir().string(), true);
	Mixer->initDriver("auto");
	{
		VXTEST::CTextLogCapture log;
		const VXTEST::CAssertCounter asserts;
		Mixer->initDevice("", CMixerInitInfo(), nullptr);
		EXPECT_TRUE(log.contains(
		    "e_bare.user_var_binding: its Sounds names 'hail' without its .sound extension: taken as 'hail.sound'"));
		EXPECT_EQ(asserts.count(), 0u);
	}
	auto add = [&](const char* name, float gain) -> CSimpleSound&
	{
		// Made with new and handed to the sound bank, unlike the sounds of the fixture's list; the
		// test does not delete it. The bindings find a sound by its name in that bank.
		auto* s = new CSimpleSound;
		s->setName(CSheetId(name));
		s->setGain(gain);
		s->setBuffer(buffer(100000));
		s->setGroupController(static_cast<CGroupController*>(mixer().getGroupController("sound:effects:game")));
		mixer().getSoundBank()->addSound(s);
		return *s;
	};
	CSimpleSound& engine = add("engine.sound", 1.f);
	CSimpleSound& rain = add("rain.sound", 0.8f);
	CSimpleSound& plain = add("plain.sound", 1.f);
	// Set-up read the bindings before the sounds were in the bank: read them again.
	mixer().initUserVariables();
	EXPECT_EQ(engine.getUserVarControler(), mixer().map("speed"));
	EXPECT_EQ(rain.getUserVarControler(), mixer().map("volume"));
	EXPECT_EQ(plain.getUserVarControler(), nullptr);

	// A name without a binding reads 1, which changes nothing as a factor. A bound one reads 0
	// until it is set, and the sheet with the unknown parameter has bound nothing, so other reads
	// 1.
	EXPECT_FLOAT_EQ(Mixer->getUserVariable("unbound"), 1.f);
	EXPECT_FLOAT_EQ(Mixer->getUserVariable("speed"), 0.f);
	EXPECT_FLOAT_EQ(Mixer->getUserVariable("other"), 1.f);
	std::unique_ptr<USource> playing(Mixer->createSource(&engine));
	playing->play();
	Mixer->setUserVariable("speed", 1.5f);
	EXPECT_FLOAT_EQ(playing->getPitch(), 1.5f);
	std::unique_ptr<USource> later(Mixer->createSource(&engine));
	later->play();
	EXPECT_FLOAT_EQ(later->getPitch(), 1.5f);
	std::unique_ptr<USource> free(Mixer->createSource(&plain));
	free->play();
	EXPECT_FLOAT_EQ(free->getPitch(), 1.f);

	std::unique_ptr<USource> r(Mixer->createSource(&rain));
	r->play(); // the variable was never set: muted
	EXPECT_FLOAT_EQ(r->getGain(), 0.f);
	Mixer->setUserVariable("volume", 1.f);
	r->setRelativeGain(0.5f);
	Mixer->setUserVariable("volume", 0.5f);
	// 0.8 of the sound x 0.5 relative x 0.5 of the variable is 0.2. The variable is a factor of
	// its own, so the relative gain still reads 0.5.
	EXPECT_FLOAT_EQ(r->getGain(), 0.2f);
	EXPECT_FLOAT_EQ(r->getRelativeGain(), 0.5f);
	// The packed file was written to the work directory; left there, a later test could load these
	// bindings from it.
	fs::remove(VXTEST::workDir() / "user_var_binding.packed_sheets");
}

TEST_F(SoundSources, TheInformationCommandReadsTheMixer)
{
	init(2);
	CSimpleSound& snd = simple(1000);
	std::unique_ptr<USource> s(Mixer->createSource(&snd));
	s->play(); // takes track 0
	const CTrackInfo t0 = getAudioMixerInfo()->getTrackInfo(0), t1 = getAudioMixerInfo()->getTrackInfo(1);
	EXPECT_TRUE(t0.HasSource);
	EXPECT_TRUE(t0.SimpleSource);
	EXPECT_FALSE(t0.Available);
	EXPECT_TRUE(t0.Playing);
	EXPECT_FALSE(t1.HasSource);
	EXPECT_TRUE(t1.Available);
	EXPECT_EQ(getAudioMixerInfo()->getTrackCount(), 2u);
	EXPECT_EQ(getAudioMixerInfo()->getMaxTrackCount(), 32u);
}

namespace
{
// Sub-sounds of 10 s (or as given) in the sound bank, and a complex sound over them.
struct ComplexSource : SoundSources
{
	// Patterns name their sub-sounds by sheet id, so these have to be in the sound bank; those
	// made by the fixture's sound method are not put there.
	CSimpleSound& sub(const char* name, uint32 ms = 10000)
	{
		auto* s = new CSimpleSound;
		s->setName(CSheetId(name));
		s->setBuffer(buffer(ms));
		s->setGroupController(static_cast<CGroupController*>(mixer().getGroupController("sound:effects:game")));
		mixer().getSoundBank()->addSound(s);
		return *s;
	}
	CComplexSound& pattern(CComplexSound::TComplexMode mode, std::vector<const char*> list)
	{
		CComplexSound& c = sound<CComplexSound>();
		c._Mode = mode;
		for (const char* n : list)
			c._SoundList.push_back(CSheetId(n));
		return c;
	}
	std::unique_ptr<CComplexSource> start(CComplexSound& c)
	{
		std::unique_ptr<CComplexSource> s(static_cast<CComplexSource*>(Mixer->createSource(&c)));
		s->play();
		return s;
	}
	// Advances the clock in steps of 100 ms, updating each time, for ms milliseconds.
	void run(uint32 ms)
	{
		// Small steps let a chain of events unfold as in a running program: an event added while
		// another is handled waits for the next update. A length that is no multiple of 100 is
		// rounded up.
		for (uint32 t = 0; t < ms; t += 100)
		{
			Clock.Now += 100;
			Mixer->update();
		}
	}
	CSound* playingSound(USource* s) { return s && s->isPlaying() ? s->getSound() : nullptr; }
};
} // namespace

TEST_F(ComplexSource, ChainedCrossFades)
{
	init();
	CSimpleSound &a = sub("a.sound"), &b = sub("b.sound"), &c = sub("c.sound");
	// Sounds of 10 s with a fade of 3 s overlap, so one starts 7 s after the other: a at 0, b at 7
	// and c at 14. c starts to fade out at 21 and ends at 24.
	CComplexSound& chain = pattern(CComplexSound::ModeChained, {"a.sound", "b.sound", "c.sound"});
	chain._SoundSeq = {0, 1, 2};
	chain._XFadeLength = 3000;
	chain._DoFadeIn = chain._DoFadeOut = true;
	auto s = start(chain);
	EXPECT_EQ(s->getFadeLength(), 3000u);
	// A sound that fades in sits in source 2 and moves to source 1 once the fade is over; source 2
	// then holds the next sound, made ready but not started.
	EXPECT_EQ(playingSound(s->getSource2()), &a);
	Mixer->update();
	run(3000);
	EXPECT_EQ(playingSound(s->getSource1()), &a);
	EXPECT_EQ(s->getSource2()->getSound(), &b);
	EXPECT_FALSE(s->getSource2()->isPlaying());
	run(3900); // 6.9 s
	EXPECT_FALSE(s->getSource2()->isPlaying());
	run(100); // 7 s: the second starts
	EXPECT_EQ(playingSound(s->getSource2()), &b);
	run(3000 + 4000); // b fully in at 10 s, c starts at 14 s
	EXPECT_EQ(playingSound(s->getSource2()), &c);
	run(3000); // c alone from 17 s; its last event at its start (14 s) + 7 s
	EXPECT_EQ(playingSound(s->getSource1()), &c);
	EXPECT_EQ(s->getSource2(), nullptr);
	run(3900);
	EXPECT_TRUE(s->isPlaying());
	run(100 + 3000); // fades out from 21 s over 3 s
	EXPECT_FALSE(s->isPlaying());
	EXPECT_EQ(s->getSource1(), nullptr);
}

TEST_F(ComplexSource, ChainedFadeLengths)
{
	init();
	sub("long.sound");
	sub("short.sound", 4000);
	CComplexSound& beat = pattern(CComplexSound::ModeChained, {"long.sound"});
	beat._SoundSeq = {0, 0};
	beat._XFadeLength = 3000;
	beat._DoFadeIn = beat._DoFadeOut = true;
	// With a beat of 2 the fade of 3,000 comes out as 1,500 ms, both at the start and in the
	// transition to the second sound.
	beat._Beat = 2.f;
	auto s = start(beat);
	EXPECT_EQ(s->getFadeLength(), 1500u);
	Mixer->update();
	run(1500);
	EXPECT_EQ(s->getFadeLength(), 1500u); // the transition too
	s->stop();

	CComplexSound& mixed = pattern(CComplexSound::ModeChained, {"long.sound", "short.sound"});
	// short.sound lasts 4,000 ms, and half of it, 2,000, is below the 3,000 asked for.
	mixed._SoundSeq = {0, 1};
	mixed._XFadeLength = 3000;
	mixed._DoFadeIn = true;
	auto m = start(mixed);
	Mixer->update();
	run(3000);
	EXPECT_EQ(m->getFadeLength(), 2000u); // half the shorter sound
}

TEST_F(ComplexSource, SparseDelays)
{
	init();
	CSimpleSound &a = sub("a.sound", 1000), &b = sub("b.sound", 1000);
	CComplexSound& sparse = pattern(CComplexSound::ModeSparse, {"a.sound", "b.sound"});
	sparse._SoundSeq = {0, 1};
	// One delay before a, one between a and b, one after b: a plays from 0 to 1 s, b from 1.5 to
	// 2.5, and the pattern ends at 3.3 s.
	sparse._DelaySeq = {0, 500, 800};
	sparse.setGain(0.5f);
	auto s = start(sparse);
	EXPECT_EQ(playingSound(s->getSource1()), &a);
	// A gain of 0.5 reaches the sub-sound as its cube: 0.5 x 0.5 x 0.5 is 0.125.
	EXPECT_FLOAT_EQ(s->getSource1()->getRelativeGain(), 0.125f);
	run(1400);
	EXPECT_EQ(playingSound(s->getSource1()), nullptr); // a ended, b waits for its delay
	run(100);                                          // 1 s + 500 ms
	EXPECT_EQ(playingSound(s->getSource1()), &b);
	run(1700);
	EXPECT_TRUE(s->isPlaying());
	run(100); // 1.5 s + 1 s + 800 ms
	EXPECT_FALSE(s->isPlaying());

	CComplexSound& late = pattern(CComplexSound::ModeSparse, {"a.sound"});
	late._SoundSeq = {0};
	// A delay before the first sound: no sub-source exists until 2 s. There is no second delay, so
	// the pattern ends with the sound at 3 s.
	late._DelaySeq = {2000};
	auto l = start(late);
	EXPECT_EQ(l->getSource1(), nullptr);
	run(1900);
	EXPECT_EQ(l->getSource1(), nullptr);
	run(100);
	EXPECT_EQ(playingSound(l->getSource1()), &a);
	run(1000);
	EXPECT_FALSE(l->isPlaying());
}

TEST_F(ComplexSource, AllInOneAndDeferredStart)
{
	init();
	sub("a.sound", 1000);
	sub("b.sound", 1000);
	// missing.sound is not in the bank and is left out, so two sources start, not three.
	CComplexSound& all = pattern(CComplexSound::ModeAllInOne, {"a.sound", "b.sound", "missing.sound"});
	// Longer than the 1 s of the sub-sounds, so the end at 1.5 s comes from the set length and not
	// from them.
	all._PlayLength = 1500;
	all._PlayLengthValid = true;
	auto s = start(all);
	ASSERT_EQ(s->getAllSources().size(), 2u);
	run(1400);
	EXPECT_TRUE(s->isPlaying());
	run(100);
	EXPECT_FALSE(s->isPlaying());
	EXPECT_TRUE(s->getAllSources().empty());

	all.setLooping(true);
	auto looping = start(all);
	run(5000);
	EXPECT_TRUE(looping->isPlaying()); // no end event
	looping->stop();

	// Played at gain 0, the pattern waits for a gain.
	all.setGain(0.f);
	auto quiet = start(all);
	EXPECT_TRUE(quiet->isStartDeferred());
	EXPECT_TRUE(quiet->getAllSources().empty());
	// A gain above 0 is what starts the pattern: the two sub-sources are made inside this call,
	// without an update.
	quiet->setGain(0.3f);
	EXPECT_FALSE(quiet->isStartDeferred());
	EXPECT_EQ(quiet->getAllSources().size(), 2u);
	EXPECT_FLOAT_EQ(quiet->getAllSources()[0]->getRelativeGain(), 0.3f * 0.3f * 0.3f);
	const uint32 playing = Mixer->getPlayingSourceCount();
	quiet.reset();
	EXPECT_LT(Mixer->getPlayingSourceCount(), playing);

	// A complex source never played and stopped counts nothing.
	std::unique_ptr<USource> idle(Mixer->createSource(&all));
	const uint32 before = Mixer->getPlayingSourceCount();
	idle->stop();
	EXPECT_EQ(Mixer->getPlayingSourceCount(), before);
}

// Stream file sources on their decoding thread, the music faders, the music sound manager and the
// background and music sources, over the null sound driver on a test clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "../misc/text_log_capture.h"
#include "fuzz_ogg.h"
#include "null_mixer_fixture.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/path.h"
#include "vyx/misc/time_vx.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/background_sound.h"
#include "vyx/sound/background_sound_manager.h"
#include "vyx/sound/background_source.h"
#include "vyx/sound/group_controller.h"
#include "vyx/sound/music_channel_fader.h"
#include "vyx/sound/music_sound.h"
#include "vyx/sound/music_sound_manager.h"
#include "vyx/sound/music_source.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/simple_source.h"
#include "vyx/sound/sound.h"
#include "vyx/sound/sound_bank.h"
#include "vyx/sound/source_music_channel.h"
#include "vyx/sound/stream_file_source.h"

using namespace VXSOUND;
using namespace VXMISC;
using namespace VXTEST;

namespace
{

// Music gives each test a one-second tune to play on the null mixer but leaves init() to the test,
// so that fields of Control such as MusicMode can be set before the mixer is made. Tests built
// straight on it drive single stream sources and a fader of their own. MusicManager and Background
// build on it and call init() in their SetUp. No sound advances by real time: a test moves Clock,
// then calls an update, while decoding threads are waited for with waitUntil or updateUntil.
struct Music : CNullMixerFixture
{
	void SetUp() override
	{
		CNullMixerFixture::SetUp();
		// Written anew for each test, since one of them deletes the file. The 1.0 is the length in
		// seconds that the getLength checks expect.
		std::ofstream("tune.ogg", std::ios::binary) << VYXFUZZ::encodeOgg(2, 22050, 1.0);
	}
};

} // namespace

TEST_F(Music, ASynchronousPlayReturnsOnceABufferIsFilled)
{
	init();
	CStreamFileSource& s = fileSource(fileSound("tune.ogg", false));
	// The length is 0 until play has opened the file, then about 1.
	EXPECT_EQ(s.getLength(), 0.f);
	s.play();
	EXPECT_TRUE(s.isPlaying());
	EXPECT_FALSE(s.isLoadingAsync());
	EXPECT_TRUE(s.hasTrack());
	EXPECT_NEAR(s.getLength(), 1.f, 0.01f);
	EXPECT_FALSE(Control->calls("submitStreamingBuffer").empty());
	{
		VXTEST::CTextLogCapture log;
		s.play();
		EXPECT_TRUE(log.contains("Already playing"));
	}
	s.stop();
	// The decoding thread winds down in its own time after stop, so isPlaying may stay true for a
	// moment. No mixer update is needed for it to end.
	EXPECT_TRUE(waitUntil([&] { return !s.isPlaying(); }));
	EXPECT_TRUE(s.isEnded());
	EXPECT_FALSE(s.hasTrack());
	// All 3 buffers are back and the next index is 0 again, with nothing left over from the
	// stopped play.
	EXPECT_EQ(s.getFreeBufferCount(), 3u);
	EXPECT_EQ(s.getNextBuffer(), 0u);
}

TEST_F(Music, AnAsynchronousPlayStartsAtALaterUpdate)
{
	init();
	CStreamFileSource& s = fileSource(fileSound("tune.ogg", true, true));
	s.play();
	EXPECT_TRUE(s.isLoadingAsync());
	EXPECT_FALSE(s.hasTrack());
	// A second play while loading is the waiting list's: nothing is reported.
	{
		VXTEST::CTextLogCapture log;
		s.play();
		EXPECT_FALSE(log.contains("Already playing"));
	}
	// The track is handed over during a mixer update, so this wait has to run updates; waitUntil
	// alone would poll without them.
	EXPECT_TRUE(updateUntil([&] { return s.hasTrack(); }));
	EXPECT_FALSE(s.isLoadingAsync());
	EXPECT_TRUE(s.isPlaying());
	s.stop();
	EXPECT_TRUE(waitUntil([&] { return !s.isPlaying(); }));
}

TEST_F(Music, PauseKeepsTheDecoderAndResumeContinues)
{
	init();
	CStreamFileSource& s = fileSource(fileSound("tune.ogg", false));
	{
		VXTEST::CTextLogCapture log;
		s.resume();
		EXPECT_TRUE(log.contains("Not paused"));
	}
	s.play();
	s.pause();
	EXPECT_TRUE(waitUntil([&] { return !s.isPlaying(); }));
	// isPlaying is false for a paused and for an ended source alike; isEnded is what tells them
	// apart.
	EXPECT_FALSE(s.isEnded());
	{
		VXTEST::CTextLogCapture log;
		s.pause();
		EXPECT_TRUE(log.contains("Already paused"));
	}
	// The file is gone: only the decoder kept by the pause can go on.
	std::remove("tune.ogg");
	VXTEST::CTextLogCapture log;
	s.resume();
	EXPECT_TRUE(s.isPlaying());
	EXPECT_TRUE(s.hasTrack());
	// Had resume opened the file again, the missing tune.ogg would have logged this failure.
	EXPECT_FALSE(log.contains("Failed to create IAudioDecoder"));
	EXPECT_FALSE(log.contains("already exists"));
}

TEST_F(Music, AFileThatCannotBeDecodedEndsThePlay)
{
	init();
	// Four bytes only: this file exists but holds no audio, while absent.ogg is not there at all.
	// Both must end the same way.
	std::ofstream("tune.wav", std::ios::binary) << "RIFF";
	for (const char* file : {"absent.ogg", "tune.wav"})
		for (bool async : {false, true})
		{
			CStreamFileSource& s = fileSource(fileSound(file, async));
			VXTEST::CTextLogCapture log;
			s.play();
			// The same wait serves both modes: a synchronous play has ended by the first update,
			// an asynchronous one after its thread has tried the file.
			EXPECT_TRUE(updateUntil([&] { return s.isEnded(); })) << file << async;
			EXPECT_TRUE(log.contains("Failed to create IAudioDecoder, likely invalid format")) << file << async;
			EXPECT_FALSE(s.hasTrack());
		}
}

TEST_F(Music, TheEndOfAFileThatDoesNotLoopEndsTheSource)
{
	init();
	CStreamFileSource& s = fileSource(fileSound("tune.ogg", false));
	s.play();
	// The test clock plays what the voice holds; the thread ends once all is drained.
	EXPECT_TRUE(updateUntil(
	    [&]
	    {
		    // Time moves only here. Without this step the voice would never use up its buffers and
		    // the wait would fail after its 10 real seconds. At 100 ms a poll, the one-second tune
		    // takes about ten polls.
		    Clock.Now += 100;
		    return s.isEnded();
	    }));
	EXPECT_FALSE(s.hasTrack());
}

TEST_F(Music, TheFaderCrossFadesTwoChannels)
{
	// Set before init: in this mode the fader gets the driver's own music channels, whose calls
	// Control records. Without it the fader falls back on stream file sources.
	Control->MusicMode = CNullSoundControl::MusicRecording;
	// Far more than the 5000 ms the clock moves in this test, so no piece ends by itself and each
	// stop comes from the fader.
	Control->MusicLength = 100000;
	init();
	CMusicChannelFader fader;
	fader.init(mixer().getSoundDriver());
	ASSERT_TRUE(fader.isInitOk());
	EXPECT_TRUE(fader.isEnded());
	EXPECT_TRUE(fader.play("a.ogg", 0, false, false));
	// A cross-fade time of 0 gives full volume at once, before any update.
	EXPECT_FLOAT_EQ(fader.getFader(0).XFadeVolume, 1.f);
	EXPECT_FALSE(fader.isEnded());
	Clock.Now += 1000;
	fader.update();
	EXPECT_TRUE(fader.play("b.ogg", 2000, false, false));
	EXPECT_EQ(fader.getActiveFader(), 1u);
	// The volume follows the elapsed share of the cross-fade: 1000 / 2000 = 0.5, then 2000 / 2000
	// = 1. At 1 the old record stops and the new one drops its Fade flag.
	for (float expected : {0.5f, 1.f})
	{
		Clock.Now += 1000;
		fader.update();
		EXPECT_FLOAT_EQ(fader.getFader(1).XFadeVolume, expected);
	}
	EXPECT_FALSE(fader.getFader(0).Playing);
	EXPECT_FALSE(fader.getFader(1).Fade);
	// Without cross-fade the old piece stops at once.
	EXPECT_TRUE(fader.play("c.ogg", 0, false, false));
	EXPECT_FALSE(fader.getFader(1).Playing);
	EXPECT_TRUE(fader.getFader(0).Playing);
	EXPECT_FLOAT_EQ(fader.getFader(0).XFadeVolume, 1.f);

	// A third piece mid-fade cuts the record after the active one.
	fader.play("d.ogg", 2000, false, false);
	// After 500 of 2000 ms the new piece d, on record 1, stands at 0.25 while c is still fading
	// out on record 0.
	Clock.Now += 500;
	fader.update();
	EXPECT_TRUE(fader.getFader(0).Playing && fader.getFader(1).Playing);
	Control->clearCalls();
	fader.play("e.ogg", 2000, false, false);
	// With two records, the one after record 1 is record 0 again. It still holds c, which is cut
	// to make room for e: that is the single musicStop.
	EXPECT_EQ(fader.getActiveFader(), 0u);
	EXPECT_FLOAT_EQ(fader.getFader(0).XFadeVolume, 0.f);
	// A record that turns from fading in to fading out goes on from the volume it had reached, so
	// d stays at 0.25 and does not jump to 1.
	EXPECT_FLOAT_EQ(fader.getFader(1).XFadeVolume, 0.25f);
	EXPECT_EQ(Control->calls("musicStop").size(), 1u);
	// The volume scales every channel from the next update on.
	fader.setVolume(0.5f);
	Control->clearCalls();
	Clock.Now += 500;
	fader.update();
	auto volumes = Control->calls("musicSetVolume");
	// One call for two records: d falls by 500 / 2000 from 0.25 to 0 and is stopped in this
	// update, so only e has a volume set. That is its fade of 0.25 times the overall 0.5, or
	// 0.125.
	ASSERT_EQ(volumes.size(), 1u);
	EXPECT_FLOAT_EQ(float(volumes[0].Args[0]), 0.25f * 0.5f);
	EXPECT_FALSE(fader.getFader(1).Playing);
	// A stop with a time fades every record out.
	fader.stop(1000);
	Clock.Now += 1000;
	fader.update();
	EXPECT_TRUE(fader.isEnded());
	fader.release();
	EXPECT_FALSE(fader.isInitOk());
}

TEST_F(Music, ChannelsComeFromTheDriverOrStreamFileSources)
{
	init();
	CMusicChannelFader fader;
	fader.init(mixer().getSoundDriver());
	ASSERT_TRUE(fader.isInitOk());
	for (uint32 i = 0; i < 2; ++i)
		EXPECT_NE(dynamic_cast<CSourceMusicChannel*>(fader.getFader(i).MusicChannel), nullptr);
	// A source channel plays the file through a stream file source in the music group.
	EXPECT_TRUE(fader.play("tune.ogg", 0, false, true));
	auto* channel = static_cast<CSourceMusicChannel*>(fader.getFader(0).MusicChannel);
	ASSERT_NE(channel->getSource(), nullptr);
	EXPECT_TRUE(channel->getSource()->getSourceRelativeMode());
	EXPECT_EQ(channel->getSource()->getGroupController(), group());
	EXPECT_NEAR(fader.getLength(), 1.f, 0.01f);
	fader.release();

	// MusicMode is not set here, so the driver has no music channels of its own, and refusing
	// buffer streaming takes away the stream file fallback too. The fader then stays uninitialized
	// and play returns false.
	Control->RefusedOptions = ISoundDriver::OptionBufferStreaming;
	VXTEST::CTextLogCapture log;
	CMusicChannelFader none;
	none.init(mixer().getSoundDriver());
	EXPECT_TRUE(log.contains("No music channel available!"));
	EXPECT_FALSE(none.isInitOk());
	EXPECT_FALSE(none.play("tune.ogg", 0, false, false));
}

namespace
{

struct MusicManager : Music
{
	// Makes a music sound owned by Sounds; the reference stays good as the vector grows, because
	// only the pointers move. The tests count with these times: 1000 ms fade-in, 3000 ms fade-out,
	// 10000 ms minimum play and 5000 ms before a replay.
	CMusicSound& music(const std::string& file, bool loop, CSound::TPriorityLevel priority = CSound::PriorityMedium)
	{
		auto s = std::make_unique<CMusicSound>();
		s->_FileName = mixer().map(file);
		s->setLooping(loop);
		s->setPriority(priority);
		s->setGroupController(group());
		s->_FadeInLength = 1000;
		s->_FadeOutLength = 3000;
		s->_MinimumPlayTime = 10000;
		s->_TimeBeforeCanReplay = 5000;
		CMusicSound& ref = *s;
		Sounds.push_back(std::move(s));
		return ref;
	}
	USource* source(CMusicSound& ms)
	{
		Sources.emplace_back(Mixer->createSource(&ms));
		return Sources.back().get();
	}
	std::string lastPlayed()
	{
		// The file of the latest recorded musicPlay, or an empty string if none has started.
		auto plays = Control->calls("musicPlay");
		return plays.empty() ? std::string() : plays.back().Text;
	}
	void SetUp() override
	{
		Music::SetUp();
		Control->MusicMode = CNullSoundControl::MusicRecording;
		// Longer than any test here moves the clock, so no music runs out by itself.
		Control->MusicLength = 1000000;
		Control->KeepAllCalls = true; // the last music started, frames ago
		init();
	}
	CMusicSoundManager& manager() { return *mixer().getMusicSoundManager(); }
};

} // namespace

TEST_F(MusicManager, TheChoicePrefersPriorityThenNonLoopingThenTheGreaterName)
{
	CMusicSound& loopA = music("a.ogg", true);
	CMusicSound& loopB = music("b.ogg", true);
	CMusicSound& once = music("once.ogg", false);
	// Raised from 5000 so that b is still barred when a comes back. That happens 20003 ms after b
	// was replaced; with 5000 b would be free again and win by its name.
	loopB._TimeBeforeCanReplay = 25000;
	USource* a = source(loopA);
	ASSERT_EQ(static_cast<CSourceCommon*>(a)->getType(), CSourceCommon::SOURCE_MUSIC);
	USource* b = source(loopB);
	a->play();
	b->play();
	// play only offers the sources to the manager; the choice between them is made in update.
	Mixer->update();
	EXPECT_EQ(lastPlayed(), "b.ogg");
	EXPECT_EQ(manager().getCurrentMusicPlaying(), &loopB);
	// The minimum play time holds the current music.
	USource* o = source(once);
	o->play();
	// The limit is strict: at exactly 10000 ms b still holds, and one more millisecond frees the
	// choice.
	Clock.Now += 10000;
	Mixer->update();
	EXPECT_EQ(lastPlayed(), "b.ogg");
	Clock.Now += 1;
	Mixer->update();
	EXPECT_EQ(lastPlayed(), "once.ogg");
	EXPECT_TRUE(manager().isAlreadyPlayed(static_cast<CMusicSource*>(o)));
	// Its fade is the smaller of its fade-in and the old music's fade-out.
	EXPECT_EQ(loopB._LastPlayTime, sint64(Clock.Now.load()));

	// Once played, the non-looping one is not chosen again; the stopped b waits 25000 ms to replay,
	// while a (never stopped) may come back; a greater name never wins over the current music.
	Clock.Now += 10001;
	Mixer->update();
	EXPECT_EQ(lastPlayed(), "once.ogg");
	o->stop();
	Clock.Now += 10001;
	// This update only lets go of the stopped music; the next one, 1 ms later, picks a.
	Mixer->update();
	EXPECT_EQ(manager().getCurrentMusicPlaying(), nullptr);
	Clock.Now += 1;
	Mixer->update();
	EXPECT_EQ(lastPlayed(), "a.ogg");
	// A more important music wins at once after the minimum time.
	CMusicSound& urgent = music("urgent.ogg", true, CSound::PriorityHigh);
	source(urgent)->play();
	Clock.Now += 10001;
	Mixer->update();
	EXPECT_EQ(lastPlayed(), "urgent.ogg");
}

TEST_F(MusicManager, DisablingStopsAtOnceAndStoppingTheSourcesFades)
{
	CMusicSound& m = music("a.ogg", true);
	USource* s = source(m);
	s->play();
	Mixer->update();
	ASSERT_EQ(manager().getCurrentMusicPlaying(), &m);
	Control->clearCalls();
	Mixer->enableMusicManager(false);
	EXPECT_EQ(manager().getCurrentMusicPlaying(), nullptr);
	// The stop is recorded with no update in between, so there was no fade.
	EXPECT_EQ(Control->calls("musicStop").size(), 1u);
	// Well past the minimum play and replay times, so the silence can only come from the manager
	// being disabled. The source still plays and is picked up again on enabling.
	Clock.Now += 100000;
	Mixer->update();
	EXPECT_TRUE(Control->calls("musicPlay").empty());

	Mixer->enableMusicManager(true);
	Mixer->enableMusicTimeConstraint(false);
	Mixer->update();
	EXPECT_EQ(manager().getCurrentMusicPlaying(), &m);
	// Lets the 1000 ms fade-in finish, so that the fade-out below starts from full volume.
	Clock.Now += 1000;
	Mixer->update();
	// Its source gone, the music fades out over its fade-out length.
	Control->clearCalls();
	s->stop();
	Mixer->update();
	// The manager forgets the music as soon as the fade-out begins, although the channel still
	// sounds.
	EXPECT_EQ(manager().getCurrentMusicPlaying(), nullptr);
	// 2000 ms is short of the 3000 ms fade-out, so nothing has stopped yet; the next 1500 ms bring
	// it to 3500 and the channel stops.
	Clock.Now += 2000;
	Mixer->update();
	EXPECT_TRUE(Control->calls("musicStop").empty());
	Clock.Now += 1500;
	Mixer->update();
	EXPECT_EQ(Control->calls("musicStop").size(), 1u);
	EXPECT_TRUE(Mixer->isMusicFileEnded());
	// A music source that does not play leaves the manager alone.
	s->stop();
	EXPECT_TRUE(manager().getSources().empty());
}

namespace
{

struct Background : Music
{
	void SetUp() override
	{
		Music::SetUp();
		init();
		Buffer.reset(mixer().getSoundDriver()->createBuffer());
		Buffer->setFormat(IBuffer::FormatPCM, 1, 16, 44100);
		// One second of silence: 44100 mono samples of 2 bytes each.
		std::vector<uint8> bytes(88200, 0);
		Buffer->fill(bytes.data(), uint32(bytes.size()));
	}
	void TearDown() override
	{
		// The sounds in the bank were given a plain pointer to Buffer, so sources and mixer go
		// first and Buffer after them. The base TearDown then finds Sources and Mixer already
		// empty.
		Sources.clear();
		Mixer.reset();
		Buffer.reset();
		Music::TearDown();
	}
	// A looping simple sound of the bank, named name.
	CSheetId simple(const std::string& name, float gain)
	{
		// Not kept in Sounds like the other fixtures' sounds: it is handed to the mixer's sound
		// bank, where sub-sounds are looked up by name.
		auto* s = new CSimpleSound;
		s->setName(CSheetId(name));
		s->setGain(gain);
		s->setLooping(true);
		s->setDistances(1.f, 1000.f);
		s->setGroupController(group());
		s->setBuffer(Buffer.get());
		s->setBuffername(mixer().map(name));
		mixer().getSoundBank()->addSound(s);
		return s->getName();
	}
	std::unique_ptr<IBuffer> Buffer;
};

} // namespace

TEST_F(Background, SubSoundsFollowTheirFilterValues)
{
	CBackgroundSound bg;
	bg.setGroupController(group());
	CBackgroundSound::TBackgroundSubSound plain, flagged;
	plain.SoundId = simple("wind.sound", 1.f);
	flagged.SoundId = simple("rain.sound", 0.5f);
	// A sub-sound is scaled by the product of the filters it flags. One without flags, like plain,
	// plays whatever the values are.
	flagged.Filter[3] = flagged.Filter[7] = true;
	bg._SubSounds = {plain, flagged};
	CBackgroundSoundManager& manager = *mixer().getBackgroundSoundManager();
	// Set before play, so that rain has a product of 0 from the start and is left stopped.
	manager.setFilterValue(3, 0.f);
	Sources.emplace_back(Mixer->createSource(&bg));
	auto& source = static_cast<CBackgroundSource&>(*Sources.back());
	EXPECT_EQ(source.getType(), CSourceCommon::SOURCE_BACKGROUND);
	EXPECT_EQ(source.getSound(), nullptr);
	source.play();
	ASSERT_EQ(source.getSubSources().size(), 2u);
	EXPECT_TRUE(source.isPlaying());
	// These pointers are good only until the second play below, which deletes the sub-sources.
	USource* wind = source.getSubSources()[0].Source;
	USource* rain = source.getSubSources()[1].Source;
	EXPECT_TRUE(wind->isPlaying());
	EXPECT_FALSE(rain->isPlaying());
	EXPECT_EQ(source.getSubSources()[1].Status, CBackgroundSource::SUB_STATUS_STOP);

	float values[32];
	std::fill(std::begin(values), std::end(values), 1.f);
	values[3] = 0.5f;
	values[7] = 0.4f;
	source.updateFilterValues(values);
	EXPECT_TRUE(rain->isPlaying());
	// 0.5 * 0.4 = 0.2 from the two filters, times the sound's own gain of 0.5, gives 0.1.
	EXPECT_FLOAT_EQ(rain->getGain(), 0.2f * 0.5f);
	// A single zero among the flagged filters makes the product 0 and stops rain, whatever filter
	// 3 says.
	values[7] = 0.f;
	source.updateFilterValues(values);
	EXPECT_FALSE(rain->isPlaying());
	EXPECT_TRUE(wind->isPlaying());
	values[7] = 0.8f;
	source.updateFilterValues(values);
	EXPECT_TRUE(rain->isPlaying());
	EXPECT_FLOAT_EQ(rain->getGain(), 0.4f * 0.5f);

	// Playing again recreates the sub-sources; stopping deletes them.
	source.play();
	ASSERT_EQ(source.getSubSources().size(), 2u);
	// The background source and its two sub-sources; had the old pair been left behind, the count
	// would be 5.
	EXPECT_EQ(Mixer->getSourceCount(), 3u);
	source.stop();
	EXPECT_TRUE(source.getSubSources().empty());
	EXPECT_EQ(Mixer->getSourceCount(), 1u);
}

TEST_F(Background, ASubSourceThatFailsToStartIsRetriedEachUpdate)
{
	CBackgroundSound bg;
	bg.setGroupController(group());
	CBackgroundSound::TBackgroundSubSound plain;
	plain.SoundId = simple("wind.sound", 1.f);
	bg._SubSounds = {plain};
	Sources.emplace_back(Mixer->createSource(&bg));
	auto& source = static_cast<CBackgroundSource&>(*Sources.back());
	// Out of the sound's range, the sub-source does not start.
	source.setPos(CVector(5000.f, 0.f, 0.f));
	source.play();
	ASSERT_EQ(source.getSubSources().size(), 1u);
	EXPECT_EQ(source.getSubSources()[0].Status, CBackgroundSource::SUB_STATUS_PLAY_FAIL);
	Mixer->update();
	EXPECT_EQ(source.getSubSources()[0].Status, CBackgroundSource::SUB_STATUS_PLAY_FAIL);
	source.setPos(CVector::Zero);
	// Moving the source back does not start the sub-source by itself; the retry in this update
	// does.
	Mixer->update();
	EXPECT_EQ(source.getSubSources()[0].Status, CBackgroundSource::SUB_STATUS_PLAY);
}

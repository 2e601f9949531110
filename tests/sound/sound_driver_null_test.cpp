// The null sound driver: its voices against a test clock, its buffers, deferred changes, the
// switches the runtime must survive, and the libraries built under the driver names.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "null_mixer_fixture.h"
#include "sound_driver_null.h"
#include "sound_driver_stress.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/string_mapper.h"

using namespace VXSOUND;
using namespace VXMISC;
namespace fs = std::filesystem;

namespace
{

using VXTEST::CTestClock;

// Hands both directions to the process-wide mapper, so an id made through this provider can be
// turned back into its name by whatever uses that mapper.
class CProvider : public ISoundDriver::IStringMapperProvider
{
public:
	TStringId map(const std::string& name) override { return CStringIdMapper::getGlobalMapper().map(name); }
	const std::string& unmap(TStringId id) override { return CStringIdMapper::getGlobalMapper().unmap(id); }
};

struct NullSoundDriver : testing::Test
{
	void SetUp() override
	{
		// The clock does not start at 0, so a voice that counted from 0 instead of from its own
		// play would show a wrong time.
		Clock.Now = 1000;
		Control.setClock(&Clock);
	}

	// A loaded buffer of ms milliseconds of 44,100 Hz mono 16-bit sound.
	std::unique_ptr<IBuffer> pcm(uint32 ms)
	{
		std::unique_ptr<IBuffer> b(Driver.createBuffer());
		b->setFormat(IBuffer::FormatPCM, 1, 16, 44100);
		// 44,100 samples of 2 bytes are 88,200 bytes a second, so 100 ms takes 8,820 bytes. The
		// product fits in 32 bits up to 48,695 ms.
		std::vector<uint8> bytes(88200u * ms / 1000u, 0);
		b->fill(bytes.data(), uint32(bytes.size()));
		return b;
	}

	CTestClock Clock;
	CNullSoundControl Control;
	CProvider Provider;
	// Declared last, because it is built from Provider and Control: members are built in order of
	// declaration and destroyed in reverse, so both outlive the driver.
	CNullSoundDriver Driver{&Provider, Control};
};

} // namespace

TEST_F(NullSoundDriver, BufferDurationsFollowTheirFormat)
{
	// Ms is the bytes divided by the bytes a second: 88,200 bytes of 16-bit stereo at 44,100 Hz,
	// which takes 176,400 a second, last 500 ms, and 11,025 bytes of 4-bit ADPCM at 22,050 Hz last
	// 1,000 ms. A format that is unknown gives 0.
	struct Case
	{
		IBuffer::TBufferFormat Format;
		uint8 Channels, Bits;
		uint32 Rate, Bytes;
		float Ms;
	} cases[] = {
	    {IBuffer::FormatPCM, 1, 16, 44100, 88200, 1000.f},  {IBuffer::FormatPCM, 2, 16, 44100, 88200, 500.f},
	    {IBuffer::FormatPCM, 1, 8, 22050, 11025, 500.f},    {IBuffer::FormatADPCM, 1, 4, 22050, 11025, 1000.f},
	    {IBuffer::FormatPCM, 1, 16, 0, 88200, 0.f}, // no rate: no division
	    {IBuffer::FormatUnknown, 1, 16, 44100, 88200, 0.f},
	};
	for (const Case& c : cases)
	{
		std::unique_ptr<IBuffer> b(Driver.createBuffer());
		EXPECT_FLOAT_EQ(b->getDuration(), 0.f);
		b->setFormat(c.Format, c.Channels, c.Bits, c.Rate);
		std::vector<uint8> bytes(c.Bytes, 7);
		EXPECT_TRUE(b->fill(bytes.data(), c.Bytes));
		EXPECT_FLOAT_EQ(b->getDuration(), c.Ms) << int(c.Format) << " " << c.Rate;
		EXPECT_EQ(b->getSize(), c.Bytes);
		EXPECT_EQ(b->isStereo(), c.Channels == 2);
	}
}

TEST_F(NullSoundDriver, BuffersKeepNameBytesAndLoadState)
{
	std::unique_ptr<IBuffer> b(Driver.createBuffer());
	EXPECT_FALSE(b->isBufferLoaded());
	const TStringId name = Provider.map("step_grass");
	b->setName(name);
	EXPECT_EQ(b->getName(), name);
	uint8* p = b->lock(100);
	ASSERT_NE(p, nullptr);
	for (int i = 0; i < 100; ++i)
		p[i] = uint8(i);
	// The argument of unlock is the number of bytes kept. Keeping 0 succeeds but leaves the buffer
	// unloaded, even though 100 bytes were written.
	EXPECT_TRUE(b->unlock(0));
	EXPECT_FALSE(b->isBufferLoaded());
	p = b->lock(100);
	p[0] = 9;
	p[1] = 8;
	EXPECT_TRUE(b->unlock(2));
	EXPECT_TRUE(b->isBufferLoaded());
	EXPECT_EQ(static_cast<CNullSoundBuffer&>(*b).getData(), (std::vector<uint8>{9, 8}));
	// More than the capacity asked for is cut to it.
	b->lock(4);
	EXPECT_TRUE(b->unlock(1000));
	EXPECT_EQ(b->getSize(), 4u);
}

TEST_F(NullSoundDriver, AStaticVoicePlaysForItsBufferAndLoopsUntilStopped)
{
	std::unique_ptr<ISource> v(Driver.createSource());
	EXPECT_FALSE(v->play()); // no buffer
	std::unique_ptr<IBuffer> empty(Driver.createBuffer());
	v->setStaticBuffer(empty.get());
	EXPECT_FALSE(v->play()); // not loaded
	EXPECT_TRUE(v->isStopped());

	auto b = pcm(1000);
	v->setStaticBuffer(b.get());
	ASSERT_TRUE(v->play());
	// No update is called here: the voice finds its state and its time from the clock when it is
	// asked.
	Clock.Now += 400;
	EXPECT_TRUE(v->isPlaying());
	EXPECT_EQ(v->getTime(), 400u);
	// 400 + 600 reaches the length of 1,000 ms exactly, and the voice already counts as stopped at
	// that moment.
	Clock.Now += 600;
	EXPECT_FALSE(v->isPlaying());
	EXPECT_TRUE(v->isStopped());

	v->setLooping(true);
	ASSERT_TRUE(v->play());
	Clock.Now += 5000;
	EXPECT_TRUE(v->isPlaying());
	v->stop();
	EXPECT_TRUE(v->isStopped());

	Control.PlayFails = true;
	EXPECT_FALSE(v->play());
}

TEST_F(NullSoundDriver, AStreamingVoiceConsumesItsQueueInOrderThenStops)
{
	std::unique_ptr<ISource> v(Driver.createSource());
	v->setStreaming(true);
	// Counted from play, a ends at 100 ms, b at 300 and c at 600. The queue is given plain
	// pointers, so the three must stay alive until they are consumed.
	auto a = pcm(100), b = pcm(200), c = pcm(300);
	v->submitStreamingBuffer(a.get());
	v->submitStreamingBuffer(b.get());
	EXPECT_EQ(v->countStreamingBuffers(), 2u);
	ASSERT_TRUE(v->play());
	Clock.Now += 99;
	EXPECT_EQ(v->countStreamingBuffers(), 2u);
	Clock.Now += 1;
	EXPECT_EQ(v->countStreamingBuffers(), 1u);
	// Queued while b is playing, c follows it without a gap: 100 + 250 is 350 ms, past the end of
	// b, and one buffer is left.
	v->submitStreamingBuffer(c.get());
	Clock.Now += 250; // b ends at 300
	EXPECT_EQ(v->countStreamingBuffers(), 1u);
	EXPECT_TRUE(v->isPlaying());
	Clock.Now += 250; // c ends at 600
	EXPECT_EQ(v->countStreamingBuffers(), 0u);
	EXPECT_FALSE(v->isPlaying());
	EXPECT_TRUE(v->isStopped());
}

TEST_F(NullSoundDriver, DeferredPositionsWaitForTheCommit)
{
	std::unique_ptr<ISource> v(Driver.createSource());
	auto& nv = static_cast<CNullSoundSource&>(*v);
	v->setPos(CVector(1, 2, 3), false);
	EXPECT_EQ(nv.getPos(), CVector(1, 2, 3));
	// With true as the last argument the new value is held back, and the getters go on giving the
	// old one until commit3DChanges.
	v->setPos(CVector(4, 5, 6), true);
	v->setVelocity(CVector(0, 1, 0), true);
	EXPECT_EQ(nv.getPos(), CVector(1, 2, 3));
	EXPECT_EQ(nv.getVelocity(), CVector());
	Driver.commit3DChanges();
	EXPECT_EQ(nv.getPos(), CVector(4, 5, 6));
	EXPECT_EQ(nv.getVelocity(), CVector(0, 1, 0));
	v->setGain(0.25f);
	EXPECT_FLOAT_EQ(nv.getGain(), 0.25f);

	// The log keeps every call with its arguments.
	v->setCone(float(2 * M_PI), float(2 * M_PI), 1.f);
	auto cones = Control.calls("setCone");
	ASSERT_EQ(cones.size(), 1u);
	EXPECT_EQ(cones[0].Object, v.get());
	// The expected angles are cast to float first: the call takes floats and the log stores
	// doubles, so the double 2 * M_PI would not compare equal.
	EXPECT_EQ(cones[0].Args, (std::vector<double>{float(2 * M_PI), float(2 * M_PI), 1.0}));
	EXPECT_EQ(Control.calls("commit3DChanges").size(), 1u);
	auto gains = Control.calls("setGain");
	ASSERT_EQ(gains.size(), 1u);
	EXPECT_DOUBLE_EQ(gains[0].Args[0], 0.25);
}

TEST_F(NullSoundDriver, TheLogKeepsTheFrameTheLastCommitClosedUnlessAskedForMore)
{
	std::unique_ptr<ISource> v(Driver.createSource());
	auto gains = [&]
	{
		std::vector<double> g;
		for (const CNullSoundCall& c : Control.calls("setGain"))
			g.push_back(c.Args[0]);
		return g;
	};
	v->setGain(0.125f);
	Driver.commit3DChanges();
	v->setGain(0.25f);
	EXPECT_EQ(gains(), (std::vector<double>{0.125, 0.25})); // the frame closed and the one under way
	Driver.commit3DChanges();
	// The second commit drops the frame that the first one closed, and with it the gain 0.125, the
	// first commit and the createSource call.
	EXPECT_EQ(gains(), std::vector<double>{0.25});
	EXPECT_EQ(Control.calls("commit3DChanges").size(), 1u);
	EXPECT_TRUE(Control.calls("createSource").empty());
	for (int frame = 0; frame < 1000; ++frame)
	{
		v->setGain(0.5f);
		Driver.commit3DChanges();
	}
	// What is left of 1,000 frames is the last one, a setGain and its commit, so the log does not
	// grow with the running time.
	EXPECT_EQ(Control.calls().size(), 2u);

	Control.KeepAllCalls = true;
	for (int frame = 0; frame < 10; ++frame)
	{
		v->setGain(0.5f);
		Driver.commit3DChanges();
	}
	// One call kept from the frame before the switch was set, plus the 10 of the loop.
	EXPECT_EQ(Control.calls("commit3DChanges").size(), 11u);
	EXPECT_EQ(gains().size(), 11u);
	Control.reset();
	EXPECT_FALSE(Control.KeepAllCalls);
	EXPECT_TRUE(Control.calls().empty());
}

TEST_F(NullSoundDriver, VoicesDeletedWhileAnotherThreadCommitsEnd)
{
	EXPECT_GE(VXTEST::churnVoicesWhileCommitting(Driver, 10000), 32u);
	// However many commits the other thread made, the log holds at most the last one, since each
	// commit drops the frame before.
	EXPECT_LE(Control.calls("commit3DChanges").size(), 1u);
}

TEST_F(NullSoundDriver, SwitchesRefuseWhatTheRuntimeMustSurvive)
{
	std::vector<std::string> devices;
	Driver.getDevices(devices);
	EXPECT_EQ(devices, Control.Devices);

	Control.InitDeviceThrows = true;
	EXPECT_THROW(Driver.initDevice("", 0x3F), ESoundDriver);
	Control.InitDeviceThrows = false;
	Driver.initDevice("", 0x21);
	EXPECT_TRUE(Driver.getOption(ISoundDriver::OptionBufferStreaming));
	EXPECT_TRUE(Driver.getOption(ISoundDriver::OptionEnvironmentEffects));
	EXPECT_FALSE(Driver.getOption(ISoundDriver::OptionAllowADPCM)); // not asked for
	// Read when getOption is called, so an option already granted by initDevice can be taken away
	// without a new initDevice.
	Control.RefusedOptions = ISoundDriver::OptionEnvironmentEffects;
	EXPECT_FALSE(Driver.getOption(ISoundDriver::OptionEnvironmentEffects));

	EXPECT_EQ(Driver.countMaxSources(), 32u);
	Control.SourceLimit = 2;
	// These two fill the limit of 2, so the next createSource throws, although countMaxSources
	// gave 32 before.
	std::unique_ptr<ISource> a(Driver.createSource()), b(Driver.createSource());
	EXPECT_THROW(Driver.createSource(), ESoundDriver);

	std::unique_ptr<IReverbEffect> reverb(Driver.createReverbEffect());
	ASSERT_NE(reverb, nullptr);
	reverb->setEnvironment(CReverbEnvironment(), 7.5f);
	EXPECT_FLOAT_EQ(static_cast<CNullSoundReverb&>(*reverb).RoomSize, 7.5f);
	a->setEffect(reverb.get());
	EXPECT_EQ(static_cast<CNullSoundSource&>(*a).getEffect(), reverb.get());
	// A driver without reverb answers null instead of throwing; the caller has to check for it.
	// The music channel below does the same while no MusicMode is set.
	Control.NoReverb = true;
	EXPECT_EQ(Driver.createReverbEffect(), nullptr);

	EXPECT_EQ(Driver.createMusicChannel(), nullptr);
	Control.MusicMode = CNullSoundControl::MusicRecording;
	Control.MusicLength = 500;
	std::unique_ptr<IMusicChannel> music(Driver.createMusicChannel());
	ASSERT_NE(music, nullptr);
	EXPECT_TRUE(music->isEnded());
	EXPECT_TRUE(music->play("theme.ogg", false, false));
	EXPECT_FALSE(music->isEnded());
	// MusicLength is in milliseconds and getLength in seconds: 500 gives 0.5.
	EXPECT_FLOAT_EQ(music->getLength(), 0.5f);
	Clock.Now += 500;
	EXPECT_TRUE(music->isEnded());

	std::string artist, title;
	EXPECT_FALSE(Driver.getMusicInfo("theme.ogg", artist, title));
	Control.MusicInfoFound = true;
	Control.MusicArtist = "A";
	Control.MusicTitle = "T";
	EXPECT_TRUE(Driver.getMusicInfo("theme.ogg", artist, title));
	EXPECT_EQ(artist + title, "AT");
	Control.ExtendedQueryAnswer = 77;
	EXPECT_EQ(Driver.extendedQuery(3), 77u);

	std::string profile = "Sound driver: \n";
	Driver.writeProfile(profile);
	// Called twice to show that writeProfile appends to the text it is given, here the heading,
	// and does not replace it.
	Driver.writeProfile(profile);
	EXPECT_EQ(profile, std::string("Sound driver: \n") + CNullSoundDriver::ProfileLine + CNullSoundDriver::ProfileLine);
	Driver.startBench();
	Driver.endBench();
	Driver.displayBench(nullptr);
	EXPECT_EQ(Control.StartBenchCount + Control.EndBenchCount + Control.DisplayBenchCount, 3u);
}

TEST_F(NullSoundDriver, VoicesAndListenerMayOutliveTheirDriver)
{
	// The test deletes its own driver, so it cannot use the one of the fixture. The control is
	// declared first and thereby outlives the voice and the listener.
	CNullSoundControl control;
	auto* driver = new CNullSoundDriver(nullptr, control);
	std::unique_ptr<ISource> voice(driver->createSource());
	std::unique_ptr<IListener> listener(driver->createListener());
	delete driver;
	listener->setPos(CVector(1, 0, 0));
	EXPECT_EQ(listener->getPos(), CVector(1, 0, 0));
	voice->setGain(0.5f);
	voice.reset(); // must not reach the deleted driver
	SUCCEED();
}

// ---- the libraries ----

namespace
{

// These types must match the functions the libraries export, since reinterpret_cast checks nothing
// about the symbol's address.
typedef ISoundDriver* (*TCreate)(ISoundDriver::IStringMapperProvider*);
typedef uint32 (*TVersion)();
typedef CNullSoundControl* (*TControl)();

const char* const SoundDriverNames[] = {"vyx_drv_xaudio2_win", "vyx_drv_fmod_win", "vyx_drv_openal_win",
                                        "vyx_drv_dsound_win"};

// Loaded as the sound runtime loads drivers: never freed.
void* symbolOf(const std::string& dir, const std::string& name, const char* symbol)
{
	const std::string path = dir + "/" + CLibrary::decorateLibName(name);
	EXPECT_TRUE(fs::exists(path)) << path;
	CLibrary lib;
	EXPECT_TRUE(lib.loadLibrary(path, false, false, false)) << path;
	// Null when the library has no such symbol, which the variant tests rely on. The address is
	// used after lib is gone, so the library must stay loaded past this object.
	return lib.getSymbolAddress(symbol);
}

} // namespace

TEST(NullSoundDriverLibrary, EachNameGivesANewDriverKeepingTheProvider)
{
	CProvider provider;
	for (const char* name : SoundDriverNames)
	{
		auto version = reinterpret_cast<TVersion>(symbolOf(VYX_NULL_SOUND_DRIVER_DIR, name, VXSOUND_VERSION_PROC_NAME));
		ASSERT_NE(version, nullptr) << name;
		EXPECT_EQ(version(), 22u);
		auto create =
		    reinterpret_cast<TCreate>(symbolOf(VYX_NULL_SOUND_DRIVER_DIR, name, VXSOUND_CREATE_DRIVER_PROC_NAME));
		ASSERT_NE(create, nullptr);
		std::unique_ptr<ISoundDriver> a(create(&provider)), b(create(&provider));
		ASSERT_NE(a, nullptr);
		EXPECT_NE(a.get(), b.get());
		auto* null = dynamic_cast<CNullSoundDriver*>(a.get());
		ASSERT_NE(null, nullptr); // type information is shared with the library
		EXPECT_EQ(null->getProvider(), &provider);

		// The library's control object drives the drivers it made.
		auto control =
		    reinterpret_cast<TControl>(symbolOf(VYX_NULL_SOUND_DRIVER_DIR, name, "VXSOUND_nullDriverControl"));
		ASSERT_NE(control, nullptr);
		control()->InitDeviceThrows = true;
		EXPECT_THROW(a->initDevice("", 0), ESoundDriver); // caught across the library
		// The library stays loaded for the rest of the process, so a switch left set would reach
		// whatever test uses it next.
		control()->reset();
	}
}

TEST(NullSoundDriverLibrary, VariantsForTheLoadingChecks)
{
	const std::string dir = VYX_FAKE_SOUND_DRIVER_DIR;
	const std::string name = "vyx_drv_openal_win";
	auto version = [&](const char* variant)
	{ return reinterpret_cast<TVersion>(symbolOf(dir + "/" + variant, name, VXSOUND_VERSION_PROC_NAME)); };
	auto create = [&](const char* variant)
	{ return reinterpret_cast<TCreate>(symbolOf(dir + "/" + variant, name, VXSOUND_CREATE_DRIVER_PROC_NAME)); };
	// Checked before the pointer is called: the variants differ in which of the two functions they
	// export, and a missing one gives null.
	ASSERT_NE(version("v21"), nullptr);
	EXPECT_EQ(version("v21")(), 21u);
	EXPECT_EQ(version("v23")(), 23u);
	EXPECT_EQ(version("no_version"), nullptr);
	ASSERT_NE(create("no_version"), nullptr);
	std::unique_ptr<ISoundDriver> d(create("no_version")(nullptr));
	EXPECT_NE(d, nullptr);
	EXPECT_EQ(create("no_factory"), nullptr);
	EXPECT_NE(version("no_factory"), nullptr);
	ASSERT_NE(create("null_factory"), nullptr);
	EXPECT_EQ(create("null_factory")(nullptr), nullptr);
}

TEST(SoundDriverTypes, DisplayNames)
{
	EXPECT_STREQ(ISoundDriver::getDriverTypeName(ISoundDriver::DriverAuto), "AUTO");
	EXPECT_STREQ(ISoundDriver::getDriverTypeName(ISoundDriver::DriverFMod), "FMod");
	EXPECT_STREQ(ISoundDriver::getDriverTypeName(ISoundDriver::DriverOpenAl), "OpenAL");
	EXPECT_STREQ(ISoundDriver::getDriverTypeName(ISoundDriver::DriverDSound), "DSound");
	EXPECT_STREQ(ISoundDriver::getDriverTypeName(ISoundDriver::DriverXAudio2), "XAudio2");
	EXPECT_STREQ(ISoundDriver::getDriverTypeName(ISoundDriver::TDriver(9)), "UNKNOWN");
}

// The OpenAL sound driver, headless: the library writes what it mixes to a wave file that the
// tests read back (pitch, gain, channels, order of streamed buffers, panning).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "fuzz_ogg.h"
#include "sound_driver_al.h"
#include "sound_driver_stress.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/path.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/group_controller.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/sound.h"
#include "vyx/sound/sound_bank.h"

using namespace VXSOUND;
using namespace VXMISC;

namespace
{

// Plays generated tones through the driver into a wave file and measures that file in place of a
// sound card's output. A global environment configures the library before the first test. Tests
// make PCM with tone(), play it, release voices, buffers, listener and driver in that order, and
// only then call readWave() and measure with loudSpan(), pitchOf() and peak(), because the file is
// complete only once the device has closed. The output path is one for the whole process, so each
// result has to be read before another device writes there. Rate serves the configuration, the
// tones and the measurements alike, so frame counts convert directly to seconds.
const int Rate = 44100;

std::string wavePath()
{
	return (VXTEST::workDir() / "openal_out.wav").string();
}

// The library reads its configuration once, at its first call: point it at the wave writer.
class CWaveOutputEnvironment : public testing::Environment
{
public:
	// GoogleTest runs this before the first test, so the variables are in place before a driver is
	// made.
	void SetUp() override
	{
		const std::string conf = (VXTEST::workDir() / "openal.conf").string();
		std::ofstream f(conf);
		// readWave() accepts nothing but 16-bit stereo, so channels and sample-type have to stay
		// as they are. With HRTF off and speaker stereo, a sound's side shows as a plain level
		// difference between the channels.
		f << "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = " << Rate
		  << "\nhrtf = false\ndither = false\nstereo-mode = speakers\n[wave]\nfile = " << wavePath() << "\n";
		// Closing flushes the text, so the library finds a complete file.
		f.close();
		setenv("ALSOFT_CONF", conf.c_str(), 1);
		// The variable takes precedence over the file's drivers entry, and the last argument
		// replaces a value already set in the caller's shell.
		setenv("ALSOFT_DRIVERS", "wave", 1);
	}
};
// The initialiser registers the environment before main() runs the tests. GoogleTest takes
// ownership and deletes it.
const testing::Environment* const WaveEnvironment = testing::AddGlobalTestEnvironment(new CWaveOutputEnvironment);

// Interleaved 16-bit stereo frames of the wave file the device wrote when it closed.
struct CWave
{
	// One entry per frame in each, so both have the same length. Both are empty when the file is
	// absent or not in the expected format.
	std::vector<sint16> Left, Right;
};

// Walks the RIFF chunks up to the first data chunk and splits its frames into the two channels.
// Anything it can't use gives an empty wave, which the tests catch by asserting on Left or on
// loudSpan().
CWave readWave()
{
	std::ifstream f(wavePath(), std::ios::binary);
	std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
	CWave w;
	// The first 12 bytes are the RIFF header, before the first chunk. A file that could not be
	// opened leaves bytes empty and also ends here.
	if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF")
		return w;
	size_t pos = 12;
	uint16 channels = 0, bits = 0;
	while (pos + 8 <= bytes.size())
	{
		const std::string id(bytes.data() + pos, 4);
		uint32 size;
		std::memcpy(&size, bytes.data() + pos + 4, 4);
		pos += 8;
		// The channel count lies at offset 2 of the chunk and the sample width at offset 14. The
		// format tag at offset 0 is not looked at.
		if (id == "fmt " && pos + 16 <= bytes.size())
		{
			std::memcpy(&channels, bytes.data() + pos + 2, 2);
			std::memcpy(&bits, bytes.data() + pos + 14, 2);
		}
		else if (id == "data")
		{
			// Both are still 0 if no format chunk came before the data, so that order is required
			// too.
			if (channels != 2 || bits != 16)
				return w;
			// A size field larger than the file is cut to the bytes present. The loop then drops
			// an incomplete last frame: 10 bytes give two frames.
			const size_t end = std::min<size_t>(bytes.size(), size_t(pos) + size);
			for (size_t p = pos; p + 4 <= end; p += 4)
			{
				sint16 l, r;
				std::memcpy(&l, bytes.data() + p, 2);
				std::memcpy(&r, bytes.data() + p + 2, 2);
				w.Left.push_back(l);
				w.Right.push_back(r);
			}
			return w;
		}
		// Chunks start on even offsets, so a chunk of 5 bytes is followed by one byte of padding
		// and pos moves by 6.
		pos += size + (size & 1);
	}
	return w;
}

// Makes interleaved 16-bit PCM of a sine, as the bytes that fill() takes. At 44100 frames a
// second, tone(440, 0.25) has 11025 frames, or 22050 bytes in mono. rightSilent matters only with
// two or more channels.
std::vector<uint8> tone(double hz, double seconds, int channels = 1, bool rightSilent = false)
{
	const int n = int(seconds * Rate);
	std::vector<uint8> out(size_t(n) * channels * 2);
	for (int i = 0; i < n; ++i)
	{
		// An amplitude of 16000 is about half the 16-bit range, which leaves the mixer headroom
		// before it clips.
		const sint16 s = sint16(std::lround(16000.0 * std::sin(2 * M_PI * hz * i / Rate)));
		for (int c = 0; c < channels; ++c)
		{
			const sint16 v = (c == 1 && rightSilent) ? 0 : s;
			// The index counts samples and is doubled to bytes: frame 3, channel 1 of a stereo
			// tone starts at byte (3 * 2 + 1) * 2 = 14.
			std::memcpy(&out[(size_t(i) * channels + c) * 2], &v, 2);
		}
	}
	return out;
}

// Largest magnitude in [from, to), with to cut to the length. An empty window gives 0. Samples are
// widened to int, so -32768 counts as 32768.
int peak(const std::vector<sint16>& s, size_t from = 0, size_t to = SIZE_MAX)
{
	int p = 0;
	for (size_t i = from; i < std::min(to, s.size()); ++i)
		p = std::max(p, std::abs(int(s[i])));
	return p;
}

// Zero crossings per second over a window (the output is not dithered: silence is 0).
double pitchOf(const std::vector<sint16>& s, size_t from, size_t to)
{
	size_t first = SIZE_MAX, last = 0;
	int crossings = 0;
	for (size_t i = from + 1; i < std::min(to, s.size()); ++i)
	{
		// Zero counts as positive, so a sample lying exactly on zero does not count twice: -5, 0,
		// 5 is one crossing.
		if ((s[i - 1] < 0) != (s[i] < 0))
		{
			++crossings;
			first = std::min(first, i);
			last = i;
		}
	}
	// One crossing spans no time and would divide by zero below. The 0 returned fails the callers'
	// pitch checks.
	if (crossings < 2)
		return 0;
	// n crossings enclose n - 1 half periods, timed from the first to the last and not over the
	// whole window, so silence at its ends does not lower the result. 60 crossings of a 300 Hz
	// tone span 59 / 600 s, and 29.5 periods in that time give 300.
	return (crossings - 1) / 2.0 / (double(last - first) / Rate);
}

// The first and last frame louder than a tenth of the peak.
std::pair<size_t, size_t> loudSpan(const std::vector<sint16>& s)
{
	// The floor of 1 keeps silence from counting as loud. A silent or empty wave returns
	// {SIZE_MAX, 0}, which fails the callers' ASSERT_LT. The second index is that of the last loud
	// frame itself, not one past it.
	const int t = std::max(1, peak(s) / 10);
	size_t a = SIZE_MAX, b = 0;
	for (size_t i = 0; i < s.size(); ++i)
		if (std::abs(int(s[i])) >= t)
		{
			a = std::min(a, i);
			b = i;
		}
	return {a, b};
}

// Polls until the voice stops playing. After ten seconds it returns false, so a voice that never
// ends fails the test and doesn't hang the run.
bool waitStopped(ISource& v)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (v.isPlaying())
	{
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return true;
}

// Opens a device of its own for each test. Voices and buffers that a test makes have to go before
// Driver does.
struct OpenALDriver : testing::Test
{
	void SetUp() override
	{
		Driver = std::make_unique<CSoundDriverAL>(nullptr);
		// ADPCM is not among the options: one test checks that it reads as off, another that ADPCM
		// data plays all the same.
		ASSERT_NO_THROW(
		    Driver->initDevice("", ISoundDriver::OptionBufferStreaming | ISoundDriver::OptionManualRolloff));
		Listener.reset(Driver->createListener());
		Listener->setPos(CVector(0, 0, 0));
		// Facing +y with z up puts +x on the listener's right, which the panning test relies on.
		Listener->setOrientation(CVector(0, 1, 0), CVector(0, 0, 1));
	}

	// The caller owns the buffer and has to keep it for as long as a voice plays it. A failed
	// fill() is recorded, but the buffer is still returned.
	std::unique_ptr<IBuffer> buffer(const std::vector<uint8>& data, uint8 channels = 1)
	{
		std::unique_ptr<IBuffer> b(Driver->createBuffer());
		b->setFormat(IBuffer::FormatPCM, channels, 16, Rate);
		EXPECT_TRUE(b->fill(data.data(), uint32(data.size())));
		return b;
	}

	// Plays one buffer on a voice placed at pos with gain, to its end; the wave file after.
	CWave playOnce(const std::vector<uint8>& data, uint8 channels, float gain, CVector pos, bool relative)
	{
		auto b = buffer(data, channels);
		std::unique_ptr<ISource> v(Driver->createSource());
		v->setStaticBuffer(b.get());
		v->setSourceRelativeMode(relative);
		v->setPos(pos, false);
		// The positions used lie at most 10 from the listener, inside the minimum of 100, so
		// distance takes nothing off the level and only gain and panning show.
		v->setMinMaxDistances(100.f, 1000.f, false);
		v->setGain(gain);
		Driver->commit3DChanges();
		EXPECT_TRUE(v->play());
		EXPECT_TRUE(waitStopped(*v));
		EXPECT_TRUE(v->isStopped());
		// The voice goes before the buffer it plays, and both before the driver. Driver and
		// Listener are null afterwards, so a test that plays again has to call SetUp() first.
		v.reset();
		b.reset();
		Listener.reset();
		Driver.reset(); // closes the device, which completes the file
		return readWave();
	}

	std::unique_ptr<CSoundDriverAL> Driver;
	// Declared after Driver and so destroyed before it when a test leaves both to the fixture.
	std::unique_ptr<IListener> Listener;
};

} // namespace

TEST_F(OpenALDriver, PlaysAToneAtItsPitchAndGain)
{
	std::vector<std::string> devices;
	Driver->getDevices(devices);
	EXPECT_FALSE(devices.empty());
	EXPECT_TRUE(Driver->getOption(ISoundDriver::OptionBufferStreaming));
	EXPECT_FALSE(Driver->getOption(ISoundDriver::OptionAllowADPCM)); // not asked for
	std::string profile;
	Driver->writeProfile(profile);
	EXPECT_NE(profile.find("OpenAL device"), std::string::npos);

	// Relative mode at the origin puts the voice at the listener itself, so neither side is
	// favoured.
	const CWave full = playOnce(tone(440, 0.25), 1, 1.f, CVector(0, 0, 0), true);
	ASSERT_FALSE(full.Left.empty());
	const auto [a, b] = loudSpan(full.Left);
	ASSERT_LT(a, b);
	EXPECT_NEAR(double(b - a) / Rate, 0.25, 0.03);
	// pitchOf() excludes its end, while b is the last loud frame, hence b + 1.
	EXPECT_NEAR(pitchOf(full.Left, a, b + 1), 440.0, 10.0);
	const int fullPeak = peak(full.Left);

	// playOnce() has closed the device. This opens a new one, whose output takes the place of the
	// first wave, already held in full.
	SetUp();
	const CWave half = playOnce(tone(440, 0.25), 1, 0.5f, CVector(0, 0, 0), true);
	// The ratio of the two peaks cancels any constant gain of the mixer.
	EXPECT_NEAR(double(peak(half.Left)) / fullPeak, 0.5, 0.05);
}

TEST_F(OpenALDriver, AStereoBufferKeepsBothChannels)
{
	const CWave w = playOnce(tone(440, 0.2, 2, true), 2, 1.f, CVector(0, 0, 0), true);
	ASSERT_FALSE(w.Left.empty());
	EXPECT_GT(peak(w.Left), 4000);
	// Mixing the channels down would make both peaks alike, and swapping them would leave the left
	// one silent.
	EXPECT_LT(peak(w.Right), peak(w.Left) / 20);
}

TEST_F(OpenALDriver, ASourceOnTheRightIsLouderOnTheRight)
{
	// Not relative this time, so the side follows from the listener's orientation.
	const CWave w = playOnce(tone(440, 0.2), 1, 1.f, CVector(10, 0, 0), false);
	ASSERT_FALSE(w.Left.empty());
	EXPECT_GT(peak(w.Right), 2 * peak(w.Left));
}

TEST_F(OpenALDriver, StreamedBuffersPlayInOrder)
{
	// Equal lengths, each an octave above the last, so the pitch found in each third of the output
	// tells which buffer played there.
	auto a = buffer(tone(300, 0.15)), b = buffer(tone(600, 0.15)), c = buffer(tone(1200, 0.15));
	std::unique_ptr<ISource> v(Driver->createSource());
	v->setStreaming(true);
	v->setSourceRelativeMode(true);
	v->submitStreamingBuffer(a.get());
	v->submitStreamingBuffer(b.get());
	v->submitStreamingBuffer(c.get());
	EXPECT_EQ(v->countStreamingBuffers(), 3u);
	ASSERT_TRUE(v->play());
	ASSERT_TRUE(waitStopped(*v));
	// Buffers played to their end no longer count as queued.
	EXPECT_EQ(v->countStreamingBuffers(), 0u);
	v.reset();
	a.reset();
	b.reset();
	c.reset();
	Listener.reset();
	Driver.reset();
	const CWave w = readWave();
	const auto [from, to] = loudSpan(w.Left);
	ASSERT_LT(from, to);
	// Each third is about 6615 frames. The windows below leave out an eighth at both ends, some
	// 826 frames or 19 ms, so that a slightly misplaced boundary doesn't bring in the neighbouring
	// tone.
	const size_t third = (to - from) / 3;
	const double p1 = pitchOf(w.Left, from + third / 8, from + third - third / 8);
	const double p2 = pitchOf(w.Left, from + third + third / 8, from + 2 * third - third / 8);
	const double p3 = pitchOf(w.Left, from + 2 * third + third / 8, to - third / 8);
	EXPECT_NEAR(p1, 300, 15);
	EXPECT_NEAR(p2, 600, 25);
	EXPECT_NEAR(p3, 1200, 50);
}

TEST(OpenALRolloff, FullUpToTheMinimumDistanceSilentFromTheMaximum)
{
	for (double alpha : {0.0, 0.5, 1.0})
	{
		EXPECT_FLOAT_EQ(CSourceAL::rolloffGain(0.5f, 1.f, 11.f, alpha), 1.f) << alpha;
		EXPECT_FLOAT_EQ(CSourceAL::rolloffGain(1.f, 1.f, 11.f, alpha), 1.f) << alpha;
		EXPECT_FLOAT_EQ(CSourceAL::rolloffGain(11.f, 1.f, 11.f, alpha), 0.f) << alpha;
		EXPECT_FLOAT_EQ(CSourceAL::rolloffGain(30.f, 1.f, 11.f, alpha), 0.f) << alpha;
		// Between the two distances only the direction is checked, not the curve's shape: starting
		// from full gain, no step outward may raise the gain or take it below 0.
		float last = 1.f;
		for (float d = 1.5f; d < 11.f; d += 0.5f)
		{
			const float g = CSourceAL::rolloffGain(d, 1.f, 11.f, alpha);
			EXPECT_LE(g, last) << alpha << " at " << d;
			EXPECT_GE(g, 0.f);
			last = g;
		}
	}
}

TEST_F(OpenALDriver, VoicesDeletedWhileAnotherThreadCommitsEnd)
{
	EXPECT_GE(VXTEST::churnVoicesWhileCommitting(*Driver, 10000), 32u);
}

TEST(OpenALDriverLibrary, LoadsUnderBothNames)
{
	for (const char* name : {"vyx_drv_openal_win", "vyx_drv_xaudio2_win"})
	{
		CLibrary lib;
		// decorateLibName() turns the bare name into the platform's file name, and the full path
		// keeps the search paths out of it.
		const std::string path = std::string(VYX_OPENAL_SOUND_DRIVER_DIR) + "/" + CLibrary::decorateLibName(name);
		ASSERT_TRUE(lib.loadLibrary(path, false, false, false)) << path;
		// The cast has to match the exported function's real signature, since the compiler can't
		// check a symbol looked up by name.
		auto version = reinterpret_cast<uint32 (*)()>(lib.getSymbolAddress(VXSOUND_VERSION_PROC_NAME));
		ASSERT_NE(version, nullptr);
		// A literal, so a change of the driver's version has to be made here too.
		EXPECT_EQ(version(), 22u);
		EXPECT_NE(lib.getSymbolAddress(VXSOUND_CREATE_DRIVER_PROC_NAME), nullptr);
	}
}

TEST(OpenALDriverEffects, ReverbWhenTheLibraryHasItsEffects)
{
	CSoundDriverAL driver(nullptr);
	std::vector<std::string> devices;
	driver.getDevices(devices);
	ASSERT_FALSE(devices.empty());
	// A name from the list opens as the default does.
	driver.initDevice(devices[0], ISoundDriver::OptionEnvironmentEffects | ISoundDriver::OptionBufferStreaming |
	                                  ISoundDriver::OptionAllowADPCM);
	EXPECT_TRUE(driver.getOption(ISoundDriver::OptionAllowADPCM));
	// The fixture opens the same empty name on a new driver, so here it is the device already open
	// that makes the call throw.
	EXPECT_THROW(driver.initDevice("", 0), ESoundDriver);
	// Both outcomes are accepted. Without effects, the option reads as off although it was asked
	// for, and the factory returns null.
	if (!driver.hasEffects())
	{
		EXPECT_FALSE(driver.getOption(ISoundDriver::OptionEnvironmentEffects));
		EXPECT_EQ(driver.createReverbEffect(), nullptr);
		return;
	}
	EXPECT_TRUE(driver.getOption(ISoundDriver::OptionEnvironmentEffects));
	std::unique_ptr<IReverbEffect> reverb(driver.createReverbEffect());
	ASSERT_NE(reverb, nullptr);
	// Reading the error also clears it, so the check below speaks only for the two
	// setEnvironment() calls. An error stays until read, so one check covers both.
	alGetError();
	// Values past the library's ranges are clamped, not refused.
	reverb->setEnvironment(CReverbEnvironment(-10.f, -20.f, 1.49f, 0.5f, -24.66f, 0.179f, -25.14f, 0.1f, 21.f, 100.f),
	                       7.5f);
	reverb->setEnvironment(CReverbEnvironment(100.f, 100.f, 99.f, 9.f, 100.f, 9.f, 100.f, 9.f, 900.f, -5.f), 7.5f);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
	std::unique_ptr<ISource> v(driver.createSource());
	v->setEffect(reverb.get());
	// The effect is detached while both objects live. Locals are destroyed in reverse order, so
	// the voice goes before the reverb and the driver last.
	v->setEffect(nullptr);
	EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(OpenALDriverDevice, AnUnknownDeviceThrowsWithTheReason)
{
	CSoundDriverAL driver(nullptr);
	try
	{
		driver.initDevice("no such device here", 0);
		FAIL() << "opened";
	}
	catch (const ESoundDriver& e)
	{
		EXPECT_NE(std::string(e.what()).find("no such device here"), std::string::npos);
	}
}

// Without a device to open (the library on ALSA, whose configuration names none), the sound
// libraries' own lines stay off standard error and ALSA's go into the driver's debug log; the
// driver still throws. In a fresh process: the library reads its settings at its first call.
TEST(OpenALDriverDeathTest, NoDeviceLeavesStandardErrorToTheProgram)
{
	// This style starts the program anew for the child process, so the library has not yet read
	// any settings there. The child runs the test's lines up to EXPECT_EXIT as well.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const std::string none = (VXTEST::workDir() / "no_devices.conf").string();
	std::ofstream(none) << "\n";
	// The child sets its variables over those of the global environment and leaves the parent's
	// alone. It exits with 0 only if initDevice() threw and a debug line held "ALSA: ", while the
	// parent checks that its standard error has none of the three texts.
	EXPECT_EXIT(
	    {
		    ::setenv("ALSOFT_DRIVERS", "alsa", 1);
		    ::setenv("ALSOFT_CONF", none.c_str(), 1);
		    ::setenv("ALSA_CONFIG_PATH", none.c_str(), 1);
		    initDebugLogs();
		    VXTEST::CRecordingDisplayer lines;
		    DebugLog->addDisplayer(&lines);
		    bool thrown = false;
		    std::vector<std::string> devices;
		    {
			    CSoundDriverAL driver(nullptr);
			    driver.getDevices(devices);
			    try
			    {
				    // The driver's scope closes before the displayer is removed, so lines logged
				    // during its destruction are recorded too.
				    driver.initDevice("", 0);
			    }
			    catch (const ESoundDriver&)
			    {
				    thrown = true;
			    }
		    }
		    DebugLog->removeDisplayer(&lines);
		    bool alsa = false;
		    for (const std::string& t : lines.texts())
			    alsa = alsa || t.find("ALSA: ") != std::string::npos;
		    std::exit(thrown && alsa ? 0 : 1);
	    },
	    ::testing::ExitedWithCode(0), ::testing::Not(::testing::ContainsRegex("ALSA lib|AL lib|playback device")));
}

TEST_F(OpenALDriver, AnADPCMBufferIsDecodedAndPlays)
{
	// The tone through the engine's ADPCM coder: still a 440 Hz tone once decoded.
	const std::vector<uint8> pcm = tone(440, 0.25);
	// Two bytes make a sample: 22050 bytes become 11025 samples.
	std::vector<sint16> samples(pcm.size() / 2);
	std::memcpy(samples.data(), pcm.data(), pcm.size());
	std::vector<uint8> adpcm;
	ASSERT_TRUE(IBuffer::convertMono16PCMToMonoADPCM(samples.data(), uint32(samples.size()), adpcm));
	std::unique_ptr<IBuffer> b(Driver->createBuffer());
	b->setFormat(IBuffer::FormatADPCM, 1, 16, Rate);
	ASSERT_TRUE(b->fill(adpcm.data(), uint32(adpcm.size())));
	// Milliseconds of the decoded sound: 11025 samples / 44100 = 0.25 s.
	EXPECT_NEAR(b->getDuration(), 250.f, 1.f);
	std::unique_ptr<ISource> v(Driver->createSource());
	v->setStaticBuffer(b.get());
	v->setSourceRelativeMode(true);
	ASSERT_TRUE(v->play());
	ASSERT_TRUE(waitStopped(*v));
	v.reset();
	b.reset();
	Listener.reset();
	Driver.reset();
	const CWave w = readWave();
	const auto [from, to] = loudSpan(w.Left);
	ASSERT_LT(from, to);
	EXPECT_NEAR(pitchOf(w.Left, from, to + 1), 440.0, 10.0);
}

namespace
{

// The mixer with the OpenAL driver library, as the viewer loads it.
struct OpenALMixer : testing::Test
{
	// Leaves the driver's directory as the only library search path, and starts from an empty work
	// directory so that no bank of an earlier run is found.
	void SetUp() override
	{
		initDebugLogs();
		CSheetId::initWithoutSheet();
		Dir = VXTEST::workDir() / "openal_mixer";
		std::filesystem::remove_all(Dir);
		std::filesystem::create_directories(Dir);
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPath(VYX_OPENAL_SOUND_DRIVER_DIR);
		Mixer.reset(UAudioMixer::createAudioMixer());
		Mixer->init(8, false, false, nullptr, false, ISoundDriver::DriverAuto, false, true);
	}
	void TearDown() override
	{
		// The mixer goes first, while the paths it was set up with still hold. A test may have
		// reset it already, which makes this a no-op.
		Mixer.reset();
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPaths(SavedLibPaths);
		CPath::clearMap();
	}
	// An unchecked downcast, which relies on createAudioMixer() making a CAudioMixerUser.
	CAudioMixerUser& mixer() { return static_cast<CAudioMixerUser&>(*Mixer); }
	std::string file(const std::string& name, const std::string& bytes)
	{
		const std::string path = (Dir / name).string();
		// The temporary stream closes at the end of the statement, so the file is complete when
		// its path is returned.
		std::ofstream(path, std::ios::binary) << bytes;
		return path;
	}

	// Initialised when the fixture is constructed, before SetUp() clears the paths.
	std::vector<std::string> SavedLibPaths = CLibrary::getLibrarySearchPaths();
	std::filesystem::path Dir;
	std::unique_ptr<UAudioMixer> Mixer;
};

} // namespace

TEST_F(OpenALMixer, MusicTitlesComeFromTheFilesTags)
{
	ASSERT_NE(mixer().getSoundDriver(), nullptr);
	const std::string artistOnly = file("by_a.ogg", VYXFUZZ::encodeOgg(1, 8000, 0.1, {{"ARTIST", "A"}}));
	const std::string titled = file("titled.ogg", VYXFUZZ::encodeOgg(1, 8000, 0.1, {{"TITLE", "T"}}));
	std::string title;
	EXPECT_TRUE(Mixer->getMusicTitle(artistOnly, title));
	// An artist without a title is joined to the file's name.
	EXPECT_EQ(title, "A - by_a.ogg");
	EXPECT_TRUE(Mixer->getMusicTitle(titled, title));
	EXPECT_EQ(title, "T");
	EXPECT_FALSE(Mixer->getMusicTitle((Dir / "absent.ogg").string(), title));
	// A failed call still overwrites title, which held "T" until now.
	EXPECT_EQ(title, "???");
}

TEST_F(OpenALMixer, ASimpleSoundFromABankPlaysIntoTheWaveOutput)
{
	const double seconds = 0.5;
	const std::vector<uint8> pcm = tone(440, seconds);
	CMemStream wav(false);
	IBuffer::writeWav(pcm.data(), uint32(pcm.size()), IBuffer::FormatPCM, 1, 16, Rate, wav);
	const std::string wavPath =
	    file("a440.wav", std::string(reinterpret_cast<const char*>(wav.buffer()), wav.length()));
	// The sample is called after its file without the extension, the "a440" that the sound refers
	// to below.
	ASSERT_FALSE(UAudioMixer::buildSampleBank(std::vector<std::string>{wavPath}, Dir.string(), "tones").empty());
	CPath::addSearchPath(Dir.string(), false, false);
	ASSERT_GT(Mixer->loadSampleBank(false, "tones"), 0u);

	auto* sound = new CSimpleSound;
	sound->setName(CSheetId("a440.sound"));
	sound->setBuffername(mixer().map("a440"));
	sound->setDistances(1.f, 100.f);
	sound->setGroupController(static_cast<CGroupController*>(mixer().getGroupController("sound:effects:game")));
	mixer().getSoundBank()->addSound(sound);
	std::unique_ptr<USource> source(Mixer->createSource(CSheetId("a440.sound")));
	ASSERT_NE(source, nullptr);
	source->play();
	ASSERT_TRUE(source->isPlaying());
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// The mixer has to be updated while the source plays. If time runs out the loop just ends, and
	// the check after it reports the failure.
	while (source->isPlaying() && std::chrono::steady_clock::now() < deadline)
	{
		Mixer->update();
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	EXPECT_FALSE(source->isPlaying());
	// The source belongs to the mixer's world and has to go before it.
	source.reset();
	Mixer.reset(); // closes the device, which completes the file

	const CWave w = readWave();
	ASSERT_FALSE(w.Left.empty());
	const auto [from, to] = loudSpan(w.Left);
	ASSERT_LT(from, to);
	EXPECT_NEAR(double(to - from) / Rate, seconds, 0.02);
	EXPECT_NEAR(pitchOf(w.Left, from, to), 440, 10);
	// Played at the listener: both sides alike.
	EXPECT_NEAR(peak(w.Left, from, to), peak(w.Right, from, to), peak(w.Left, from, to) / 20);
	// Matching sides alone would also accept a nearly inaudible output.
	EXPECT_GT(peak(w.Left, from, to), 4000);
}

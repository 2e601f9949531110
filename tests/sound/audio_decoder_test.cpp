// The Ogg Vorbis decoder over files and memory streams, with fixtures encoded by the test.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "../misc/text_log_capture.h"
#include "fuzz_ogg.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/path.h"
#include "vyx/sound/audio_decoder.h"

using namespace VXSOUND;
using namespace VXMISC;

namespace
{

// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before the decoder opens it. Binary mode keeps the encoded bytes free of newline translation.
void writeFile(const std::string& name, const std::string& bytes)
{
	std::ofstream(name, std::ios::binary) << bytes;
}

struct AudioDecoder : testing::Test
{
	void SetUp() override { initDebugLogs(); }
	// The path map is static, so it is emptied here to keep files found in one test from reaching
	// the next.
	void TearDown() override { CPath::clearMap(); }
	// A memory stream holding bytes, read from its start.
	std::unique_ptr<CMemStream> stream(const std::string& bytes)
	{
		auto s = std::make_unique<CMemStream>(true);
		s->fillFrom(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()));
		return s;
	}
};

} // namespace

TEST_F(AudioDecoder, AStereoSecondDecodesToItsEndThenGivesNothing)
{
	// The decoder gets a raw pointer to the stream. Declared first, s is destroyed after d, so the
	// stream outlives its reader.
	auto s = stream(VYXFUZZ::encodeOgg(2, 44100, 1.0));
	std::unique_ptr<IAudioDecoder> d(IAudioDecoder::createAudioDecoder("ogg", s.get(), false));
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(d->getChannels(), 2);
	EXPECT_EQ(d->getSamplesPerSec(), 44100u);
	EXPECT_EQ(d->getBitsPerSample(), 16);
	EXPECT_NEAR(d->getLength(), 1.f, 0.01f);
	// 14112 bytes is 3528 stereo 16-bit frames, or 80 ms at 44100 Hz; the 7056 minimum is half of
	// that.
	std::vector<uint8> buffer(14112);
	uint32 total = 0, calls = 0, shortCalls = 0;
	// The call limit turns a decoder that never reports its end into a failure instead of a hang.
	while (!d->isMusicEnded() && calls < 1000)
	{
		const uint32 got = d->getNextBytes(buffer.data(), 7056, 14112);
		EXPECT_LE(got, 14112u);
		if (got < 7056)
			++shortCalls;
		total += got;
		++calls;
	}
	EXPECT_TRUE(d->isMusicEnded());
	// Falling below the minimum is allowed once, on the call that runs out of data. 176400 bytes
	// is exactly 25 times 7056, so that call may even return 0.
	EXPECT_EQ(shortCalls, 1u);
	// One second is 44100 frames of 2 channels at 2 bytes each: 176400 bytes.
	EXPECT_EQ(total, 44100u * 4u);
	EXPECT_EQ(d->getNextBytes(buffer.data(), 7056, 14112), 0u);
}

TEST_F(AudioDecoder, ALoopingDecoderWrapsAndAlwaysFillsTheMinimum)
{
	auto s = stream(VYXFUZZ::encodeOgg(1, 8000, 0.1));
	std::unique_ptr<IAudioDecoder> d(IAudioDecoder::createAudioDecoder("OGG", s.get(), true));
	ASSERT_NE(d, nullptr);
	std::vector<uint8> buffer(1200);
	// 0.1 s of mono 16-bit at 8 kHz is 1600 bytes: twenty calls go round several times.
	for (int i = 0; i < 20; ++i)
		EXPECT_GE(d->getNextBytes(buffer.data(), 600, 1200), 600u) << i;
	// Twenty calls of at least 600 bytes make 12000, which is 7.5 passes over the 1600 bytes, and
	// wrapping must not count as an end.
	EXPECT_FALSE(d->isMusicEnded());
	// Looping turned off, it ends at the next end of the data.
	d->setLooping(false);
	uint32 calls = 0;
	while (!d->isMusicEnded() && ++calls < 100)
		d->getNextBytes(buffer.data(), 600, 1200);
	EXPECT_TRUE(d->isMusicEnded());
}

TEST_F(AudioDecoder, AStreamAfterOtherDataDecodesAsTheBareFileAcrossALoop)
{
	const std::string ogg = VYXFUZZ::encodeOgg(1, 8000, 0.1);
	auto decodeAll = [](IStream* s)
	{
		std::unique_ptr<IAudioDecoder> d(IAudioDecoder::createAudioDecoder("ogg", s, true));
		std::vector<uint8> out;
		// A refused stream gives an empty result. The size assertion on the bare file then stops
		// the test, so two empty results can't pass as equal.
		if (!d)
			return out;
		std::vector<uint8> buffer(1000);
		// 1600 bytes a pass: past two loops.
		while (out.size() < 4000)
		{
			// A zero count ends the loop, since out would otherwise never reach 4000 bytes.
			const uint32 got = d->getNextBytes(buffer.data(), 500, 1000);
			if (got == 0)
				break;
			out.insert(out.end(), buffer.begin(), buffer.begin() + got);
		}
		return out;
	};
	auto bare = stream(ogg);
	const std::vector<uint8> expected = decodeAll(bare.get());
	ASSERT_GE(expected.size(), 4000u);
	// The 100 leading bytes are not Ogg data. A decoder that wrapped to offset 0 instead of the
	// position it was given would read them and differ from the bare file after the first pass.
	auto embedded = stream(std::string(100, '\x5A') + ogg);
	embedded->seek(100, IStream::begin);
	EXPECT_EQ(decodeAll(embedded.get()), expected);
}

TEST_F(AudioDecoder, FilesAreChosenByExtensionAndRefusedWithWarnings)
{
	writeFile("tone.OGG", VYXFUZZ::encodeOgg(1, 8000, 0.1));
	// Valid Ogg data under a wrong extension shows that the name decides the refusal, while
	// noise.ogg has the right name and bad contents.
	writeFile("tone.wav", VYXFUZZ::encodeOgg(1, 8000, 0.1));
	writeFile("noise.ogg", std::string(4000, 'x'));
	std::unique_ptr<IAudioDecoder> d(IAudioDecoder::createAudioDecoder("tone.OGG", false, false));
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(d->getSamplesPerSec(), 8000u);
	d.reset(IAudioDecoder::createAudioDecoder("tone.OGG", true, false));
	EXPECT_NE(d, nullptr);
	EXPECT_TRUE(IAudioDecoder::isMusicExtensionSupported("ogg"));
	// This lookup is case sensitive, although createAudioDecoder accepts tone.OGG above.
	EXPECT_FALSE(IAudioDecoder::isMusicExtensionSupported("OGG"));
	std::vector<std::string> extensions;
	IAudioDecoder::getMusicExtensions(extensions);
	EXPECT_EQ(extensions, std::vector<std::string>{"ogg"});

	struct
	{
		const char* File;
		const char* Warning;
	} refused[] = {
	    {"missing.ogg", "Music file missing.ogg does not exist!"},
	    {"tone.wav", "Music file type unknown: 'wav' (tone.wav)"},
	    {"noise.ogg", "not a valid Ogg Vorbis stream (noise.ogg)"},
	};
	for (const auto& r : refused)
	{
		// A fresh capture for each row keeps a warning from an earlier row from satisfying this
		// one.
		VXTEST::CTextLogCapture log;
		EXPECT_EQ(IAudioDecoder::createAudioDecoder(r.File, false, false), nullptr) << r.File;
		EXPECT_TRUE(log.contains(r.Warning)) << r.File;
	}
	VXTEST::CTextLogCapture log;
	EXPECT_EQ(IAudioDecoder::createAudioDecoder("ogg", nullptr, false), nullptr);
	EXPECT_TRUE(log.contains("Stream is NULL"));
}

TEST_F(AudioDecoder, InfoReadsTheTitleAndArtistTags)
{
	writeFile("plain.ogg", VYXFUZZ::encodeOgg(1, 8000, 0.1));
	// Tag names match in either case, and of the two titles the first wins, so "Second" is never
	// returned.
	writeFile("tagged.ogg",
	          VYXFUZZ::encodeOgg(1, 8000, 0.1, {{"TITLE", "Dawn"}, {"artist", "Quartet"}, {"title", "Second"}}));
	writeFile("tagged.mp3", "x");
	// The preset values show that a file without tags clears both outputs instead of leaving them
	// alone.
	std::string artist = "old", title = "old";
	EXPECT_TRUE(IAudioDecoder::getInfo("plain.ogg", artist, title));
	EXPECT_EQ(artist, "");
	EXPECT_EQ(title, "");
	EXPECT_TRUE(IAudioDecoder::getInfo("tagged.ogg", artist, title));
	EXPECT_EQ(artist, "Quartet");
	EXPECT_EQ(title, "Dawn");
	VXTEST::CTextLogCapture log;
	EXPECT_FALSE(IAudioDecoder::getInfo("tagged.mp3", artist, title));
	EXPECT_TRUE(log.contains("Music file type unknown: 'mp3' (tagged.mp3)"));
	EXPECT_EQ(artist, "");
	EXPECT_FALSE(IAudioDecoder::getInfo("gone.ogg", artist, title));
}

TEST_F(AudioDecoder, TruncatedAndCorruptedDataEndWithoutHanging)
{
	// Long enough for the audio pages to outweigh the headers.
	const std::string good = VYXFUZZ::encodeOgg(2, 22050, 6.0);
	std::string corrupted = good;
	// Damage starts a third of the way in, which leaves the headers readable. XOR with a non-zero
	// value is sure to change each byte it touches.
	for (size_t i = good.size() / 3; i < good.size(); i += 97)
		corrupted[i] = char(corrupted[i] ^ 0x5A);
	uint32 opened = 0;
	for (const std::string& bytes : {good.substr(0, good.size() * 3 / 4), good.substr(0, 30), corrupted})
		for (bool loop : {false, true})
		{
			auto s = stream(bytes);
			std::unique_ptr<IAudioDecoder> d(IAudioDecoder::createAudioDecoder("ogg", s.get(), loop));
			if (!d)
				continue;
			++opened;
			std::vector<uint8> buffer(4096);
			// A looping decoder need not end, so the call count bounds it; just the non-looping
			// one must report its end.
			for (int i = 0; i < 200 && !d->isMusicEnded(); ++i)
				EXPECT_LE(d->getNextBytes(buffer.data(), 2048, 4096), 4096u);
			if (!loop)
			{
				EXPECT_TRUE(d->isMusicEnded());
			}
		}
	// The cut file and the corrupted one still open; their damage shows while decoding.
	EXPECT_EQ(opened, 4u);
}

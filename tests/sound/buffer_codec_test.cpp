// The buffer's codecs: WAV in memory with its refusals, the conversions to mono 16-bit, the IMA
// ADPCM coder, and the compact sample formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "../misc/text_log_capture.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/sound/driver/sound_driver.h"

using namespace VXSOUND;
using namespace VXMISC;

namespace
{

std::vector<uint8> wavOf(const std::vector<uint8>& data, IBuffer::TBufferFormat format = IBuffer::FormatPCM,
                         uint8 channels = 1, uint8 bits = 16, uint32 rate = 22050)
{
	CMemStream out(false);
	IBuffer::writeWav(data.data(), uint32(data.size()), format, channels, bits, rate, out);
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

void put32(std::vector<uint8>& v, size_t at, uint32 x)
{
	for (int i = 0; i < 4; ++i)
		v[at + i] = uint8(x >> (8 * i));
}

struct CRead
{
	bool Ok = false;
	std::vector<uint8> Data;
	IBuffer::TBufferFormat Format = IBuffer::FormatUnknown;
	uint8 Channels = 0, Bits = 0;
	uint32 Rate = 0;
};
CRead read(const std::vector<uint8>& wav)
{
	CRead r;
	r.Ok = IBuffer::readWav(wav.data(), uint32(wav.size()), r.Data, r.Format, r.Channels, r.Bits, r.Rate);
	return r;
}

} // namespace

TEST(BufferWav, RoundTripAndLayout)
{
	const std::vector<uint8> data{1, 2, 3, 4, 5, 6};
	const std::vector<uint8> wav = wavOf(data, IBuffer::FormatPCM, 2, 16, 44100);
	ASSERT_EQ(wav.size(), 44u + 6u);
	EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
	const CRead r = read(wav);
	ASSERT_TRUE(r.Ok);
	EXPECT_EQ(r.Data, data);
	EXPECT_EQ(r.Format, IBuffer::FormatPCM);
	EXPECT_EQ(r.Channels, 2);
	EXPECT_EQ(r.Bits, 16);
	EXPECT_EQ(r.Rate, 44100u);
	// Byte rate and block alignment.
	EXPECT_EQ(wav[28] | wav[29] << 8 | wav[30] << 16, 176400);
	EXPECT_EQ(wav[32], 4);
}

TEST(BufferWav, Refusals)
{
	VXTEST::CTextLogCapture log;
	struct Case
	{
		std::vector<uint8> Wav;
		const char* Message;
	};
	std::vector<uint8> empty4 = wavOf({1, 2});
	put32(empty4, 4, 4);
	std::vector<uint8> size5 = {'R', 'I', 'F', 'F', 5, 0, 0, 0, 'W', 'A', 'V', 'E'};
	std::vector<uint8> notWave = wavOf({1, 2});
	notWave[8] = 'X';
	std::vector<uint8> shortFmt = wavOf({1, 2});
	put32(shortFmt, 16, 14);
	std::vector<uint8> none = wavOf({}); // the data header ends exactly at the end of the list
	const Case cases[] = {
	    {{'R', 'I', 'F'}, "WAV: Cannot find RIFF identifier"},
	    {empty4, "WAV: Empty RIFF file"},
	    {size5, "WAV: Cannot find 'fmt ' chunk"},
	    {notWave, "WAV: RIFF file does not contain WAVE data"},
	    {shortFmt, "WAV: The 'fmt ' chunk is incomplete"},
	    {none, "WAV: Cannot find 'data' chunk"},
	};
	for (const Case& c : cases)
	{
		log.clear();
		EXPECT_FALSE(read(c.Wav).Ok) << c.Message;
		EXPECT_TRUE(log.contains(c.Message)) << c.Message;
	}
	EXPECT_EQ(none.size(), 44u);
}

TEST(BufferWav, ChunkWalkAndOversizeData)
{
	VXTEST::CTextLogCapture log;
	// An odd chunk before "data", stepped over without a pad byte.
	std::vector<uint8> wav = wavOf({9, 8, 7, 6});
	std::vector<uint8> odd{'j', 'u', 'n', 'k', 3, 0, 0, 0, 0xAA, 0xBB, 0xCC};
	wav.insert(wav.begin() + 36, odd.begin(), odd.end());
	put32(wav, 4, uint32(wav.size() - 8));
	CRead r = read(wav);
	ASSERT_TRUE(r.Ok);
	EXPECT_EQ(r.Data, (std::vector<uint8>{9, 8, 7, 6}));
	// With the pad byte RIFF puts after an odd chunk, before "data" and before "fmt ".
	wav.insert(wav.begin() + 47, 0);
	put32(wav, 4, uint32(wav.size() - 8));
	r = read(wav);
	ASSERT_TRUE(r.Ok);
	EXPECT_EQ(r.Data, (std::vector<uint8>{9, 8, 7, 6}));
	EXPECT_EQ(r.Rate, 22050u);
	std::vector<uint8> padFirst = wavOf({5, 4, 3, 2});
	std::vector<uint8> junk{'J', 'U', 'N', 'K', 1, 0, 0, 0, 0x55, 0};
	padFirst.insert(padFirst.begin() + 12, junk.begin(), junk.end());
	put32(padFirst, 4, uint32(padFirst.size() - 8));
	r = read(padFirst);
	ASSERT_TRUE(r.Ok);
	EXPECT_EQ(r.Data, (std::vector<uint8>{5, 4, 3, 2}));
	EXPECT_EQ(r.Bits, 16);

	// A data chunk 100 bytes longer than the file is cut.
	std::vector<uint8> longer = wavOf({1, 2, 3, 4});
	put32(longer, 40, 104);
	r = read(longer);
	ASSERT_TRUE(r.Ok);
	EXPECT_EQ(r.Data, (std::vector<uint8>{1, 2, 3, 4}));
	EXPECT_TRUE(log.contains("WAV: Oversize 'data' chunk with dataSize 104 and wav size 48, cutting 100 bytes"));

	// Sizes that would run the walk past the input or wrap it.
	for (uint32 bad : {0xFFFFFFF0u, 0xFFFFFFFFu, 0x7FFFFFFFu})
	{
		std::vector<uint8> w = wavOf({1, 2, 3, 4});
		put32(w, 16, bad); // the fmt chunk's size
		EXPECT_FALSE(read(w).Ok);
		std::vector<uint8> big = wavOf({1, 2, 3, 4});
		put32(big, 4, bad); // the RIFF size
		EXPECT_TRUE(read(big).Ok);
	}
	// A truncated file never reads past its end.
	const std::vector<uint8> whole = wavOf({1, 2, 3, 4, 5, 6, 7, 8});
	for (size_t n = 0; n < whole.size(); ++n)
		read(std::vector<uint8>(whole.begin(), whole.begin() + n));
}

// A file's samples are its data chunk alone, whatever chunks stand before and after it.
TEST(BufferWav, AFileGivesItsDataChunkAlone)
{
	std::vector<uint8> wav = wavOf({9, 8, 7, 6, 5, 4}, IBuffer::FormatPCM, 2, 8, 8000);
	const std::vector<uint8> junk{'J', 'U', 'N', 'K', 1, 0, 0, 0, 0x77, 0};
	const std::vector<uint8> list{'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
	wav.insert(wav.begin() + 36, junk.begin(), junk.end());
	wav.insert(wav.end(), list.begin(), list.end());
	put32(wav, 4, uint32(wav.size() - 8));
	std::ofstream("chunks.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
	CRead r;
	std::string why = "untouched";
	ASSERT_TRUE(IBuffer::readWavFile("chunks.wav", r.Data, r.Format, r.Channels, r.Bits, r.Rate, &why));
	EXPECT_EQ(r.Data, (std::vector<uint8>{9, 8, 7, 6, 5, 4}));
	EXPECT_EQ(r.Channels, 2);
	EXPECT_EQ(r.Bits, 8);
	EXPECT_EQ(r.Rate, 8000u);
	EXPECT_EQ(why, "untouched");
	// Cut inside the data: the samples up to the end of the file.
	std::ofstream("chunks.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), 44 + 10 + 4);
	ASSERT_TRUE(IBuffer::readWavFile("chunks.wav", r.Data, r.Format, r.Channels, r.Bits, r.Rate, &why));
	EXPECT_EQ(r.Data, (std::vector<uint8>{9, 8, 7, 6}));
	EXPECT_NE(why.find("cutting 2 bytes"), std::string::npos);
	std::remove("chunks.wav");
}

TEST(BufferConversion, ToMono16)
{
	std::vector<sint16> out;
	auto pcm16 = [](std::vector<sint16> s)
	{
		std::vector<uint8> b(s.size() * 2);
		std::memcpy(b.data(), s.data(), b.size());
		return b;
	};
	std::vector<uint8> stereo = pcm16({1000, -3, -1, -2});
	ASSERT_TRUE(IBuffer::convertToMono16PCM(stereo.data(), uint32(stereo.size()), out, IBuffer::FormatPCM, 2, 16));
	EXPECT_EQ(out, (std::vector<sint16>{498, -1}));
	const std::vector<uint8> bytes8{128, 255, 0};
	ASSERT_TRUE(IBuffer::convertToMono16PCM(bytes8.data(), 3, out, IBuffer::FormatPCM, 1, 8));
	EXPECT_EQ(out, (std::vector<sint16>{0, 32512, -32768}));
	const sint32 wide[2] = {65536 * 100, -65536 * 50};
	ASSERT_TRUE(IBuffer::convertToMono16PCM(reinterpret_cast<const uint8*>(wide), 8, out, IBuffer::FormatPCM, 1, 32));
	EXPECT_EQ(out, (std::vector<sint16>{100, -50}));
	// A partial last frame is ignored.
	ASSERT_TRUE(IBuffer::convertToMono16PCM(stereo.data(), 6, out, IBuffer::FormatPCM, 2, 16));
	EXPECT_EQ(out.size(), 1u);
	EXPECT_FALSE(IBuffer::convertToMono16PCM(stereo.data(), 6, out, IBuffer::FormatPCM, 1, 24));
	EXPECT_FALSE(IBuffer::convertToMono16PCM(stereo.data(), 6, out, IBuffer::TBufferFormat(17), 1, 4));
	EXPECT_FALSE(IBuffer::convertToMono16PCM(stereo.data(), 0, out, IBuffer::FormatPCM, 1, 16));
	EXPECT_FALSE(IBuffer::convertToMono16PCM(stereo.data(), 6, out, IBuffer::FormatPCM, 0, 16));
}

TEST(BufferADPCM, EncodeAndDecode)
{
	const sint16 five[5] = {0, 1000, 2000, -3000, 500};
	std::vector<uint8> out;
	ASSERT_TRUE(IBuffer::convertMono16PCMToMonoADPCM(five, 5, out));
	EXPECT_EQ(out.size(), 2u);
	EXPECT_FALSE(IBuffer::convertMono16PCMToMonoADPCM(five, 0, out));
	uint8 direct[3] = {0xFF, 0xFF, 0xFF};
	IBuffer::TADPCMState enc;
	IBuffer::encodeADPCM(five, direct, 5, enc);
	EXPECT_EQ(direct[2] & 0x0F, 0); // the pending high nibble alone

	// The decoder reproduces the encoder's predictions, sample for sample, across calls.
	std::vector<sint16> signal(1000);
	for (size_t i = 0; i < signal.size(); ++i)
		signal[i] = sint16(12000 * std::sin(double(i) * 0.05) + 3000 * std::sin(double(i) * 0.37));
	std::vector<uint8> coded(signal.size() / 2);
	IBuffer::TADPCMState e, d;
	std::vector<sint16> predictions;
	for (size_t i = 0; i < signal.size(); i += 2)
	{
		IBuffer::encodeADPCM(&signal[i], &coded[i / 2], 2, e);
		predictions.push_back(e.PreviousSample);
	}
	std::vector<sint16> decoded(signal.size());
	IBuffer::decodeADPCM(coded.data(), decoded.data(), uint32(decoded.size()), d);
	for (size_t i = 0; i < predictions.size(); ++i)
		EXPECT_EQ(decoded[i * 2 + 1], predictions[i]) << i;
	EXPECT_EQ(d.PreviousSample, e.PreviousSample);
	EXPECT_EQ(d.StepIndex, e.StepIndex);
	// Close to the signal once the step has adapted.
	for (size_t i = 100; i < signal.size(); ++i)
		EXPECT_NEAR(decoded[i], signal[i], 2500) << i;
	// ADPCM through the converter: two samples a byte.
	std::vector<sint16> viaConvert;
	ASSERT_TRUE(
	    IBuffer::convertToMono16PCM(coded.data(), uint32(coded.size()), viaConvert, IBuffer::FormatADPCM, 1, 16));
	EXPECT_EQ(viaConvert, decoded);
}

// A loud sample clamps many predictions: the log tells the first and how many there were, not
// each one.
TEST(BufferADPCM, ClampsAreToldOncePerEncoding)
{
	VXTEST::CTextLogCapture log;
	std::vector<sint16> square(4000);
	for (size_t i = 0; i < square.size(); ++i)
		square[i] = (i / 50) % 2 ? sint16(-32768) : sint16(32767);
	std::vector<uint8> coded;
	ASSERT_TRUE(IBuffer::convertMono16PCMToMonoADPCM(square.data(), uint32(square.size()), coded));
	size_t over = 0;
	for (const auto& line : log.Lines)
		over += line.Text.find("over") != std::string::npos;
	EXPECT_EQ(over, 2u);
	EXPECT_TRUE(log.contains("over+ "));
	EXPECT_TRUE(log.contains("predictions over the 16-bit range clamped in 4000 samples"));
	// The clamped stream is the one the decoder reads back.
	std::vector<sint16> decoded(square.size());
	IBuffer::TADPCMState d;
	IBuffer::decodeADPCM(coded.data(), decoded.data(), uint32(decoded.size()), d);
	EXPECT_EQ(decoded[120], 32767);
}

// A step from 0 to 1000 and back, worked by hand from the IMA step and index tables: both
// directions share the tables, so only fixed values show a slip in them.
TEST(BufferADPCM, AStepUpAndDownGivesTheHandWorkedNibbles)
{
	const sint16 input[12] = {0, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 0, 0, 0, 0};
	const std::vector<uint8> nibbles{0x07, 0x77, 0x77, 0x50, 0xF8, 0x80};
	const std::vector<sint16> decoded{0, 11, 41, 104, 240, 533, 996, 1057, 216, 96, -13, 86};
	std::vector<uint8> coded(6);
	IBuffer::TADPCMState e;
	IBuffer::encodeADPCM(input, coded.data(), 12, e);
	EXPECT_EQ(coded, nibbles);
	EXPECT_EQ(e.PreviousSample, 86);
	EXPECT_EQ(e.StepIndex, 48);
	std::vector<sint16> out(12);
	IBuffer::TADPCMState d;
	IBuffer::decodeADPCM(nibbles.data(), out.data(), 12, d);
	EXPECT_EQ(out, decoded);
	EXPECT_EQ(d.PreviousSample, 86);
	EXPECT_EQ(d.StepIndex, 48);
}

TEST(SampleFormats, TableAndSizes)
{
	EXPECT_EQ(getPCMSizeFromDuration(1.0f, 2, 16, 44100), 176400u);
	EXPECT_EQ(getPCMSizeFromDuration(0.5f, 1, 8, 22050), 11025u);
	EXPECT_FLOAT_EQ(getDurationFromPCMSize(176400, 2, 16, 44100), 1.0f);
	TSampleFormat f;
	bufferFormatToSampleFormat(IBuffer::FormatADPCM, 2, 8, f);
	EXPECT_EQ(f, SampleMono16ADPCM);
	bufferFormatToSampleFormat(IBuffer::FormatPCM, 6, 24, f);
	EXPECT_EQ(f, SampleStereo16);
	bufferFormatToSampleFormat(IBuffer::TBufferFormat(7), 1, 16, f);
	EXPECT_EQ(f, SampleFormatUnknown);
	bufferFormatToSampleFormat(IBuffer::FormatPCM, 1, 8, f);
	EXPECT_EQ(f, SampleMono8);
	IBuffer::TBufferFormat bf;
	uint8 ch, bits;
	sampleFormatToBufferFormat(TSampleFormat(5), bf, ch, bits);
	EXPECT_EQ(uint32(bf) + ch + bits, 0u);
	sampleFormatToBufferFormat(SampleStereo8, bf, ch, bits);
	EXPECT_EQ(bf, IBuffer::FormatPCM);
	EXPECT_EQ(ch, 2);
	EXPECT_EQ(bits, 8);
}

// Sample bank files built from WAV directories, their header, and the pass that keeps a bank
// directory in step with its WAV directories.
#include <gtest/gtest.h>
#include <chrono>
#include <sys/stat.h>
#include <fcntl.h>
#include <future>

#include <filesystem>
#include <fstream>

#include "../misc/text_log_capture.h"
#include "../support/removed_at_end.h"
#include "null_mixer_fixture.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/sound/group_controller_root.h"
#include "vyx/sound/sample_bank_header.h"

using namespace VXSOUND;
using namespace VXMISC;
using namespace VXTEST;
namespace fs = std::filesystem;

namespace
{

void writeWav(const std::string& file, const std::vector<uint8>& data, uint8 channels, uint8 bits, uint32 rate = 22050,
              IBuffer::TBufferFormat format = IBuffer::FormatPCM)
{
	CMemStream out(false);
	IBuffer::writeWav(data.data(), uint32(data.size()), format, channels, bits, rate, out);
	std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.buffer()), out.length());
}

// Mono 16-bit samples as bytes.
std::vector<uint8> pcm16(const std::vector<sint16>& samples)
{
	std::vector<uint8> bytes;
	for (sint16 s : samples)
	{
		bytes.push_back(uint8(uint16(s) & 0xFF));
		bytes.push_back(uint8(uint16(s) >> 8));
	}
	return bytes;
}

std::vector<uint8> readFile(const std::string& file)
{
	std::ifstream in(file, std::ios::binary);
	return std::vector<uint8>(std::istreambuf_iterator<char>(in), {});
}

// The header of a bank file, and the position of the data after it.
CSampleBankHeader readHeader(const std::vector<uint8>& bytes, uint32& dataStart)
{
	CMemStream in(true);
	in.fillFrom(bytes.data(), uint32(bytes.size()));
	CSampleBankHeader header;
	header.serial(in);
	dataStart = uint32(in.getPos());
	return header;
}

} // namespace

TEST(SampleBankBuild, ABankHoldsEachWavAsMono16AndAdpcmInNameOrder)
{
	const VXTEST::CRemovedAtEnd gone{{"wavs", "banks"}};
	fs::create_directories("wavs");
	writeWav("wavs/a.wav", pcm16({100, -200, 300, -400}), 1, 16, 44100);
	// 8-bit stereo: stored as mono 16-bit.
	writeWav("wavs/b.wav", {128, 255, 0, 128, 200, 56, 128, 128}, 2, 8, 11025);
	writeWav("wavs/c.wav", pcm16({1, 2, 3, 4, 5, 6}), 1, 16);
	writeWav("wavs/x.wav.bak", pcm16({1, 2}), 1, 16);
	writeWav("wavs/X.WAV", pcm16({1, 2}), 1, 16);
	std::ofstream("wavs/broken.wav") << "not a wav";
	fs::create_directories("banks");
	VXTEST::CTextLogCapture log;
	const std::string path = UAudioMixer::buildSampleBank("wavs", "banks", "bank");
	EXPECT_TRUE(log.contains("IBuffer::readWav returned false"));
	EXPECT_EQ(path, "banks/bank.sample_bank");

	const std::vector<uint8> bytes = readFile(path);
	uint32 start = 0;
	const CSampleBankHeader h = readHeader(bytes, start);
	EXPECT_EQ(h.Name, (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
	EXPECT_EQ(h.SampleRate, (std::vector<uint32>{44100, 11025, 22050}));
	EXPECT_EQ(h.NbSample, (std::vector<uint32>{4, 4, 6}));
	EXPECT_EQ(h.SizeMono16, (std::vector<uint32>{8, 8, 12}));
	EXPECT_EQ(h.SizeAdpcm, (std::vector<uint32>{2, 2, 3}));
	EXPECT_EQ(h.OffsetMono16, (std::vector<uint32>{0, 10, 20}));
	EXPECT_EQ(h.OffsetAdpcm, (std::vector<uint32>{8, 18, 32}));
	ASSERT_EQ(bytes.size(), start + 35u);

	// b's data is what the converters make of it.
	std::vector<sint16> mono;
	const std::vector<uint8> b{128, 255, 0, 128, 200, 56, 128, 128};
	ASSERT_TRUE(IBuffer::convertToMono16PCM(b.data(), uint32(b.size()), mono, IBuffer::FormatPCM, 2, 8));
	std::vector<uint8> adpcm;
	ASSERT_TRUE(IBuffer::convertMono16PCMToMonoADPCM(mono.data(), uint32(mono.size()), adpcm));
	EXPECT_EQ(std::vector<uint8>(bytes.begin() + start + 10, bytes.begin() + start + 18), pcm16(mono));
	EXPECT_EQ(std::vector<uint8>(bytes.begin() + start + 18, bytes.begin() + start + 20), adpcm);

	// The header writes back byte for byte.
	CMemStream out(false);
	CSampleBankHeader copy = h;
	copy.serial(out);
	EXPECT_EQ(std::vector<uint8>(out.buffer(), out.buffer() + out.length()),
	          std::vector<uint8>(bytes.begin(), bytes.begin() + start));
}

TEST(SampleBankBuild, LongSamplesAreCountedInFullAndRefusedPastWhatTheBankHolds)
{
	const uint64 GiB = uint64(1) << 30;
	struct Case
	{
		uint64 Size;
		IBuffer::TBufferFormat Format;
		uint8 Channels, Bits;
		uint64 Count;
	};
	// 47 minutes of 96 kHz 16-bit mono is past 512 MiB; the counts of ordinary sizes are unchanged.
	const Case cases[] = {
	    {2 * 96000 * 2820, IBuffer::FormatPCM, 1, 16, 96000 * 2820},
	    {GiB, IBuffer::FormatPCM, 1, 16, GiB / 2},
	    {GiB, IBuffer::FormatPCM, 2, 16, GiB / 4},
	    {3 * GiB, IBuffer::FormatPCM, 1, 8, 3 * GiB},
	    {2 * GiB, IBuffer::FormatPCM, 1, 32, GiB / 2},
	    {2 * GiB, IBuffer::FormatADPCM, 1, 4, 4 * GiB},
	    {7, IBuffer::FormatPCM, 2, 16, 1},
	    {9, IBuffer::FormatPCM, 3, 8, 3},
	    {8, IBuffer::FormatPCM, 0, 16, 0},
	    {8, IBuffer::FormatPCM, 1, 24, 0},
	    {8, IBuffer::TBufferFormat(3), 1, 32, 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ(IBuffer::mono16Count(c.Size, c.Format, c.Channels, c.Bits), c.Count) << c.Size << " " << int(c.Bits);
	// A sample's mono 16-bit size is 32-bit: 2 GiB of 8-bit mono is past what a bank holds.
	EXPECT_LE(IBuffer::mono16Count(GiB, IBuffer::FormatPCM, 1, 8), CSampleBankHeader::MaxNbSample);
	EXPECT_GT(IBuffer::mono16Count(2 * GiB, IBuffer::FormatPCM, 1, 8), CSampleBankHeader::MaxNbSample);

	// The file a header makes, measured before it is written; a sample past 4 GiB is taken back.
	CSampleBankHeader h;
	h.addSample("a.wav", 44100, 4, 8, 2);
	CMemStream out(false);
	CSampleBankHeader copy = h;
	copy.serial(out);
	EXPECT_EQ(h.fileSize(), out.length() + 10u);
	h.addSample("long.wav", 96000, 0x7FFFFFFF, 0xFFFFFFFE, 0x3FFFFFFF);
	EXPECT_GT(h.fileSize(), CSampleBankHeader::MaxFileSize);
	h.removeLast();
	EXPECT_EQ(h.Name, std::vector<std::string>{"a.wav"});
	EXPECT_EQ(h.fileSize(), out.length() + 10u);
	EXPECT_EQ(h.OffsetAdpcm.size(), 1u);
	EXPECT_EQ(h.SizeMono16.size(), 1u);
}

TEST(SampleBankBuild, BlocksPastTwoGigabytesAreRead)
{
	// A sparse 3 GiB bank: its one sample's ADPCM block lies past the 16-bit data.
	const VXTEST::CRemovedAtEnd gone{{"large.sample_bank"}};
	const uint32 mono16Size = 0xC0000000u;
	CSampleBankHeader h;
	h.addSample("long.wav", 22050, mono16Size / 2, mono16Size, 4);
	CMemStream out(false);
	CSampleBankHeader copy = h;
	copy.serial(out);
	{
		std::ofstream file("large.sample_bank", std::ios::binary);
		file.write(reinterpret_cast<const char*>(out.buffer()), out.length());
		file.seekp(std::streamoff(out.length()) + std::streamoff(mono16Size));
		file.write("\x01\x02\x03\x04", 4);
		ASSERT_TRUE(file.good());
	}
	ASSERT_EQ(fs::file_size("large.sample_bank"), h.fileSize());
	CIFile in;
	ASSERT_TRUE(in.open("large.sample_bank"));
	CSampleBankHeader read;
	read.serial(in);
	std::vector<std::vector<uint8>> blocks;
	readSampleBankBlocks(in, read, true, [&](size_t, const std::vector<uint8>& block) { blocks.push_back(block); });
	EXPECT_EQ(blocks, (std::vector<std::vector<uint8>>{{1, 2, 3, 4}}));
	EXPECT_TRUE(in.isAtEnd());

	// One byte short of the block: refused.
	read.SizeAdpcm[0] = 5;
	ASSERT_TRUE(in.seek(sint32(out.length()), IStream::begin));
	EXPECT_THROW(readSampleBankBlocks(in, read, true, [](size_t, const std::vector<uint8>&) {}), EInvalidDataStream);
}

TEST(SampleBankBuild, TheHeaderIsWrittenInTheFilesFieldOrder)
{
	CSampleBankHeader h;
	h.addSample("ab.wav", 22050, 4, 8, 2);
	h.addSample("c.wav", 11025, 6, 12, 3);
	CMemStream out(false);
	h.serial(out);
	auto u32 = [](uint32 v) { return std::vector<uint8>{uint8(v), uint8(v >> 8), uint8(v >> 16), uint8(v >> 24)}; };
	std::vector<uint8> expected;
	auto add = [&](std::vector<uint8> bytes) { expected.insert(expected.end(), bytes.begin(), bytes.end()); };
	auto vec = [&](uint32 a, uint32 b)
	{
		add(u32(2));
		add(u32(a));
		add(u32(b));
	};
	add(u32(7)); // check
	add(u32(2)); // names
	add(u32(6));
	add({'a', 'b', '.', 'w', 'a', 'v'});
	add(u32(5));
	add({'c', '.', 'w', 'a', 'v'});
	vec(22050, 11025); // rates
	vec(4, 6);         // sample counts
	vec(0, 10);        // mono 16 offsets
	vec(8, 22);        // ADPCM offsets
	vec(8, 12);        // mono 16 sizes
	vec(2, 3);         // ADPCM sizes
	EXPECT_EQ(std::vector<uint8>(out.buffer(), out.buffer() + out.length()), expected);
}

TEST(SampleBankBuild, AnOddSampleCountKeepsItsLastSampleOutOfTheAdpcm)
{
	writeWav("seven.wav", pcm16({1, 2, 3, 4, 5, 6, 7}), 1, 16);
	CAssertCounter asserts;
	const std::string path = UAudioMixer::buildSampleBank(std::vector<std::string>{"seven.wav"}, ".", "odd");
	// An odd count is no broken invariant: no assertion report for a common WAV.
	EXPECT_EQ(asserts.count(), 0u);
	uint32 start = 0;
	const std::vector<uint8> bytes = readFile(path);
	const CSampleBankHeader h = readHeader(bytes, start);
	EXPECT_EQ(h.NbSample, std::vector<uint32>{7});
	EXPECT_EQ(h.SizeMono16, std::vector<uint32>{14});
	EXPECT_EQ(h.SizeAdpcm, std::vector<uint32>{3});
	EXPECT_EQ(std::vector<uint8>(bytes.begin() + start, bytes.begin() + start + 14), pcm16({1, 2, 3, 4, 5, 6, 7}));
	EXPECT_EQ(bytes.size(), start + 17u);

	// One sample alone: stored in 16 bits with no ADPCM byte.
	writeWav("one.wav", pcm16({-5}), 1, 16, 96000);
	const std::vector<uint8> single =
	    readFile(UAudioMixer::buildSampleBank(std::vector<std::string>{"one.wav"}, ".", "one"));
	const CSampleBankHeader s = readHeader(single, start);
	EXPECT_EQ(s.NbSample, std::vector<uint32>{1});
	EXPECT_EQ(s.SampleRate, std::vector<uint32>{96000});
	EXPECT_EQ(s.SizeAdpcm, std::vector<uint32>{0});
	EXPECT_EQ(std::vector<uint8>(single.begin() + start, single.end()), pcm16({-5}));
	EXPECT_EQ(asserts.count(), 0u);

	// Nothing convertible: no bank at all.
	std::ofstream("junk.wav") << "RIFF";
	EXPECT_EQ(UAudioMixer::buildSampleBank(std::vector<std::string>{"junk.wav", "absent.wav"}, ".", "none"), "");
	EXPECT_FALSE(fs::exists("none.sample_bank"));
}

// Each sample left out is told in one line that names its file and why.
TEST(SampleBankBuild, ASampleLeftOutIsToldWithItsFileAndWhy)
{
	const VXTEST::CRemovedAtEnd gone{{"told"}};
	fs::create_directories("told");
	const std::vector<uint8> six{1, 2, 3, 4, 5, 6};
	writeWav("told/s24.wav", six, 1, 24);
	writeWav("told/float.wav", {0, 0, 0x80, 0x3F}, 1, 32, 22050, IBuffer::TBufferFormat(3));
	writeWav("told/ext.wav", six, 2, 16, 22050, IBuffer::TBufferFormat(0xFFFE));
	writeWav("told/none.wav", six, 0, 16);
	writeWav("told/rate0.wav", six, 1, 16, 0);
	writeWav("told/rate2g.wav", six, 1, 16, 0x80000000u);
	writeWav("told/good.wav", pcm16({7, 8}), 1, 16);
	writeWav("told/cut.wav", pcm16({1, 2, 3}), 1, 16);
	fs::resize_file("told/cut.wav", 44 + 3);
	std::ofstream("told/broken.wav") << "not a wav";
	struct Case
	{
		const char* File;
		const char* Why;
	};
	const Case cases[] = {
	    {"told/s24.wav", "IBuffer::convertToMono16PCM returned false: told/s24.wav is left out of the sample bank: its "
	                     "samples are 24-bit PCM"},
	    {"told/float.wav", "told/float.wav is left out of the sample bank: its samples are floating-point"},
	    {"told/ext.wav", "told/ext.wav is left out of the sample bank: it is an extensible WAV (format tag 0xFFFE)"},
	    {"told/none.wav", "told/none.wav is left out of the sample bank: its 'fmt ' chunk gives 0 channels"},
	    {"told/rate0.wav",
	     "told/rate0.wav is left out of the sample bank: its 'fmt ' chunk gives a sample rate of 0, "},
	    {"told/rate2g.wav", "its 'fmt ' chunk gives a sample rate of 2147483648, which cannot be played"},
	    {"told/broken.wav", "IBuffer::readWav returned false: told/broken.wav is left out of the sample bank: WAV: "
	                        "Cannot find RIFF identifier"},
	    {"told/absent.wav", "told/absent.wav is left out of the sample bank: cannot open"},
	};
	std::vector<std::string> files{"told/good.wav", "told/cut.wav"};
	for (const Case& c : cases)
		files.push_back(c.File);
	VXTEST::CTextLogCapture log;
	const std::string path = UAudioMixer::buildSampleBank(files, "told", "told");
	for (const Case& c : cases)
		EXPECT_TRUE(log.contains(c.Why)) << c.Why;
	EXPECT_TRUE(log.contains("8-, 16- and 32-bit integer PCM"));
	// A data chunk cut short keeps its whole samples, and the line names its file.
	EXPECT_TRUE(
	    log.contains("told/cut.wav is kept cut short: WAV: Oversize 'data' chunk with dataSize 6 and wav size 47, "
	                 "cutting 3 bytes"));
	uint32 start = 0;
	const CSampleBankHeader h = readHeader(readFile(path), start);
	EXPECT_EQ(h.Name, (std::vector<std::string>{"good.wav", "cut.wav"}));
	EXPECT_EQ(h.NbSample, (std::vector<uint32>{2, 1}));
}

// A bank file that is a pipe nobody reads is not written, told, and not waited on.
TEST(SampleBankBuild, ABankThatIsAPipeIsNotWaitedOn)
{
	const VXTEST::CRemovedAtEnd gone{{"pipe_wavs", "pipe_banks"}};
	fs::create_directories("pipe_wavs");
	fs::create_directories("pipe_banks");
	writeWav("pipe_wavs/a.wav", pcm16({100, -200, 300, -400}), 1, 16, 44100);
	ASSERT_EQ(::mkfifo("pipe_banks/bank.sample_bank", 0600), 0);
	VXTEST::CTextLogCapture log;
	std::future<std::string> built =
	    std::async(std::launch::async, [] { return UAudioMixer::buildSampleBank("pipe_wavs", "pipe_banks", "bank"); });
	const bool answered = built.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
	if (!answered)
	{
		// Let the blocked open finish, so that the test ends.
		const int reader = ::open("pipe_banks/bank.sample_bank", O_RDONLY | O_NONBLOCK);
		if (reader >= 0)
			::close(reader);
	}
	EXPECT_TRUE(answered) << "the bank's writer waited for a reader of the pipe";
	EXPECT_EQ(built.get(), "");
	EXPECT_TRUE(log.contains("Can't open the sample bank file pipe_banks/bank.sample_bank for writing"));
}

TEST(SampleBankBuild, DamagedHeadersAreRefused)
{
	writeWav("a.wav", pcm16({1, 2, 3, 4}), 1, 16);
	const std::vector<uint8> good = readFile(UAudioMixer::buildSampleBank(std::vector<std::string>{"a.wav"}, ".", "b"));
	std::vector<uint8> otherCheck = good;
	otherCheck[0] = 8;
	// The sample-rate count (after check, name count, name length and name) says 2.
	std::vector<uint8> unequal = good;
	unequal[4 + 4 + 4 + 5] = 2;
	for (const auto& bytes : {std::vector<uint8>(good.begin(), good.begin() + 20), otherCheck, unequal})
	{
		uint32 start = 0;
		EXPECT_THROW(readHeader(bytes, start), EStream);
	}
	try
	{
		uint32 start = 0;
		readHeader(otherCheck, start);
	}
	catch (const EStream& e)
	{
		EXPECT_NE(std::string(e.what()).find("Invalid data format"), std::string::npos);
	}
	// Any one of the per-sample lists longer than the names.
	using List = std::vector<uint32> CSampleBankHeader::*;
	for (List list : {&CSampleBankHeader::SampleRate, &CSampleBankHeader::NbSample, &CSampleBankHeader::OffsetMono16,
	                  &CSampleBankHeader::OffsetAdpcm, &CSampleBankHeader::SizeMono16, &CSampleBankHeader::SizeAdpcm})
	{
		CSampleBankHeader h;
		h.addSample("a.wav", 22050, 4, 8, 2);
		(h.*list).push_back(1);
		CMemStream out(false);
		h.serial(out);
		uint32 start = 0;
		EXPECT_THROW(readHeader(std::vector<uint8>(out.buffer(), out.buffer() + out.length()), start),
		             EInvalidDataStream);
	}
}

TEST(SampleBankBuild, TheSoundBankBuildNeedsNoMixerAndLeavesNoRoot)
{
	ASSERT_FALSE(CGroupControllerRoot::isInitialized());
	const VXTEST::CRemovedAtEnd gone{{"sheets"}};
	fs::create_directories("sheets");
	EXPECT_EQ(UAudioMixer::buildSoundBank("sheets"), "sheets/sounds.packed_sheets");
	EXPECT_FALSE(CGroupControllerRoot::isInitialized());
}

namespace
{

struct SampleBankList : CNullMixerFixture
{
	void SetUp() override
	{
		CNullMixerFixture::SetUp();
		init();
		fs::create_directories("wav/alpha");
		fs::create_directories("wav/beta");
		fs::create_directories("bank");
		writeWav("wav/alpha/one.wav", pcm16({1, 2}), 1, 16);
		writeWav("wav/beta/two.wav", pcm16({3, 4}), 1, 16);
		mixer().setSamplePaths("wav/", "bank/");
	}
	// The tests of a run share one folder: each leaves it as it found it.
	void TearDown() override
	{
		for (const char* dir : {"wav", "bank", "my.wav.d", "b.sample_bank.d"})
			fs::remove_all(dir);
		CNullMixerFixture::TearDown();
	}
	// Makes every WAV older than the banks.
	void ageWavs()
	{
		for (const char* f : {"wav/alpha/one.wav", "wav/beta/two.wav"})
			CFile::setFileModificationDate(f, CFile::getFileModificationDate(f) - 100);
	}
	// The log of one pass.
	std::vector<std::string> pass()
	{
		VXTEST::CTextLogCapture log;
		mixer().buildSampleBankList();
		std::vector<std::string> lines;
		for (const char* what :
		     {"Compiling sample bank [alpha]", "Compiling sample bank [beta]", "Removing sample bank file [",
		      "Need to update bank file [alpha]", "Need to update bank file [beta]"})
			if (log.contains(what))
				lines.push_back(what);
		return lines;
	}
};

} // namespace

TEST_F(SampleBankList, BanksAreBuiltRemovedAndRebuiltWhenOutdated)
{
	// Bank files without their directory: one sorts before the first directory, one after the last.
	std::ofstream("bank/aaa.sample_bank") << "x";
	std::ofstream("bank/gone.sample_bank") << "x";
	std::ofstream("bank/notes.txt") << "kept";
	std::ofstream("bank/zz.sample_bank.old") << "kept";
	EXPECT_EQ(pass(), (std::vector<std::string>{"Compiling sample bank [alpha]", "Compiling sample bank [beta]",
	                                            "Removing sample bank file ["}));
	EXPECT_TRUE(fs::exists("bank/alpha.sample_bank"));
	EXPECT_TRUE(fs::exists("bank/beta.sample_bank"));
	EXPECT_FALSE(fs::exists("bank/aaa.sample_bank"));
	EXPECT_FALSE(fs::exists("bank/gone.sample_bank"));
	EXPECT_TRUE(fs::exists("bank/notes.txt"));
	EXPECT_TRUE(fs::exists("bank/zz.sample_bank.old"));
	// Dated the same second as the bank, the WAVs make it outdated; older ones do not.
	for (const char* f : {"wav/alpha/one.wav", "wav/beta/two.wav"})
		CFile::setFileModificationDate(f, CFile::getFileModificationDate("bank/alpha.sample_bank"));
	CFile::setFileModificationDate("bank/beta.sample_bank", CFile::getFileModificationDate("bank/alpha.sample_bank"));
	EXPECT_EQ(pass(),
	          (std::vector<std::string>{"Compiling sample bank [alpha]", "Compiling sample bank [beta]",
	                                    "Need to update bank file [alpha]", "Need to update bank file [beta]"}));
	ageWavs();
	EXPECT_TRUE(pass().empty());

	// One file more than the header's names leaves the bank alone.
	writeWav("wav/alpha/extra.wav", pcm16({5, 6}), 1, 16);
	CFile::setFileModificationDate("wav/alpha/extra.wav", 1000);
	EXPECT_TRUE(pass().empty());
	// Beside other files, a sample of the bank replaced since still rebuilds it.
	std::ofstream("wav/alpha/notes.txt") << "not a sample";
	writeWav("wav/alpha/one.wav", pcm16({7, 8}), 1, 16);
	CFile::setFileModificationDate("wav/alpha/one.wav", CFile::getFileModificationDate("bank/alpha.sample_bank"));
	EXPECT_EQ(pass(), (std::vector<std::string>{"Compiling sample bank [alpha]", "Need to update bank file [alpha]"}));
	fs::remove("wav/alpha/notes.txt");
	ageWavs();
	fs::remove("wav/alpha/extra.wav");

	// Another check value rebuilds.
	{
		std::fstream f("bank/beta.sample_bank", std::ios::binary | std::ios::in | std::ios::out);
		f.put(char(8));
	}
	EXPECT_EQ(pass(), (std::vector<std::string>{"Compiling sample bank [beta]", "Need to update bank file [beta]"}));
	ageWavs();

	// A replaced file of another name rebuilds.
	fs::rename("wav/beta/two.wav", "wav/beta/three.wav");
	EXPECT_EQ(pass(), (std::vector<std::string>{"Compiling sample bank [beta]", "Need to update bank file [beta]"}));

	// A removed directory's bank goes (the last one, without a line).
	fs::remove_all("wav/beta");
	pass();
	EXPECT_TRUE(fs::exists("bank/alpha.sample_bank"));
	EXPECT_FALSE(fs::exists("bank/beta.sample_bank"));
}

// The extensions are matched on the file names: folders named with ".wav" or ".sample_bank" in
// them take their samples and keep their banks, and a sample whose extension differs only in
// letter case is told, not taken.
TEST_F(SampleBankList, FolderNamesHoldingTheExtensionsChangeNothing)
{
	fs::create_directories("my.wav.d/gamma");
	fs::create_directories("b.sample_bank.d");
	writeWav("my.wav.d/gamma/one.wav", pcm16({1, 2}), 1, 16);
	writeWav("my.wav.d/gamma/LOUD.WAV", pcm16({3, 4}), 1, 16);
	CFile::setFileModificationDate("my.wav.d/gamma/one.wav",
	                               CFile::getFileModificationDate("my.wav.d/gamma/one.wav") - 100);
	CFile::setFileModificationDate("my.wav.d/gamma/LOUD.WAV",
	                               CFile::getFileModificationDate("my.wav.d/gamma/LOUD.WAV") - 100);
	mixer().setSamplePaths("my.wav.d/", "b.sample_bank.d/");
	{
		VXTEST::CTextLogCapture log;
		mixer().buildSampleBankList();
		EXPECT_TRUE(log.contains("Compiling sample bank [gamma]"));
		EXPECT_TRUE(log.contains("my.wav.d/gamma/LOUD.WAV is not taken into the sample bank gamma: a sample's "
		                         "extension is .wav, in small letters"));
	}
	uint32 start = 0;
	EXPECT_EQ(readHeader(readFile("b.sample_bank.d/gamma.sample_bank"), start).Name,
	          std::vector<std::string>{"one.wav"});
	VXTEST::CTextLogCapture log;
	mixer().buildSampleBankList();
	EXPECT_FALSE(log.contains("Compiling sample bank [gamma]"));
	EXPECT_FALSE(log.contains("Need to update bank file [gamma]"));
}

// A sample the bank left out, made readable since (or a sample added since the bank was built),
// rebuilds the bank: the count of files no longer keeps it as it was.
TEST_F(SampleBankList, ASampleLeftOutAndMendedSinceRebuildsItsBank)
{
	writeWav("wav/alpha/deep.wav", {1, 2, 3, 4, 5, 6}, 1, 24);
	pass();
	uint32 start = 0;
	EXPECT_EQ(readHeader(readFile("bank/alpha.sample_bank"), start).Name, std::vector<std::string>{"one.wav"});
	ageWavs();
	CFile::setFileModificationDate("wav/alpha/deep.wav", CFile::getFileModificationDate("wav/alpha/one.wav"));
	EXPECT_TRUE(pass().empty());
	// Saved again as 16-bit.
	writeWav("wav/alpha/deep.wav", pcm16({1, 2, 3}), 1, 16);
	CFile::setFileModificationDate("wav/alpha/deep.wav", CFile::getFileModificationDate("bank/alpha.sample_bank"));
	EXPECT_EQ(pass(), (std::vector<std::string>{"Compiling sample bank [alpha]", "Need to update bank file [alpha]"}));
	EXPECT_EQ(readHeader(readFile("bank/alpha.sample_bank"), start).Name,
	          (std::vector<std::string>{"deep.wav", "one.wav"}));
	// A file beside them that is no sample, however new, leaves the bank alone.
	ageWavs();
	CFile::setFileModificationDate("wav/alpha/deep.wav", CFile::getFileModificationDate("wav/alpha/one.wav"));
	std::ofstream("wav/alpha/notes.txt") << "not a sample";
	EXPECT_TRUE(pass().empty());
}

// A bank file whose samples' blocks reach past its end (cut short by a full disk or a copy
// stopped half way), dated after its samples, is made again: its header alone reads whole.
TEST_F(SampleBankList, ABankFileCutShortIsRebuilt)
{
	writeWav("wav/alpha/long.wav", pcm16(std::vector<sint16>(400, 9)), 1, 16);
	pass();
	ageWavs();
	CFile::setFileModificationDate("wav/alpha/long.wav", CFile::getFileModificationDate("wav/alpha/one.wav"));
	const uintmax_t whole = fs::file_size("bank/alpha.sample_bank");
	const uint32 date = CFile::getFileModificationDate("bank/alpha.sample_bank");
	uint32 start = 0;
	readHeader(readFile("bank/alpha.sample_bank"), start);
	for (const uintmax_t size : {whole - 1, uintmax_t(start)})
	{
		fs::resize_file("bank/alpha.sample_bank", size);
		CFile::setFileModificationDate("bank/alpha.sample_bank", date);
		EXPECT_EQ(pass(),
		          (std::vector<std::string>{"Compiling sample bank [alpha]", "Need to update bank file [alpha]"}))
		    << size;
		EXPECT_EQ(fs::file_size("bank/alpha.sample_bank"), whole);
		ageWavs();
		CFile::setFileModificationDate("wav/alpha/long.wav", CFile::getFileModificationDate("wav/alpha/one.wav"));
	}
	EXPECT_TRUE(pass().empty());
}

// Folders whose names sort one way as folders and another as bank files ("alpha.x" after "alpha"
// as a bank, before it as a folder) keep their banks from one start to the next.
TEST_F(SampleBankList, AFolderNamedAfterAnotherAndADotKeepsBothBanks)
{
	fs::create_directories("wav/alpha.x");
	writeWav("wav/alpha.x/three.wav", pcm16({5, 6}), 1, 16);
	pass();
	ageWavs();
	CFile::setFileModificationDate("wav/alpha.x/three.wav", CFile::getFileModificationDate("wav/alpha/one.wav"));
	VXTEST::CTextLogCapture log;
	mixer().buildSampleBankList();
	EXPECT_FALSE(log.contains("Removing sample bank file ["));
	EXPECT_FALSE(log.contains("Compiling sample bank ["));
	for (const char* bank : {"bank/alpha.sample_bank", "bank/alpha.x.sample_bank", "bank/beta.sample_bank"})
		EXPECT_TRUE(fs::exists(bank)) << bank;
}

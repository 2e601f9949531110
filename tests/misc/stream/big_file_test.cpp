/*
 * Exercises the archive registry and the streams opened through it, on small archives built by
 * CBnpImage as entry data, then a table, then a four-byte table position. Paths take the form
 * archive@entry: the registry resolves them to an archive, a size and an offset, and a CIFile then
 * reads that range, directly or from a cached copy. Registrations live in one shared CBigFile
 * instance, so the fixture clears them after each test. The later tests damage or shorten archives
 * and check what is refused.
 */
#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

#include "file_fixtures.h"
#include "vyx/misc/big_file.h"
#include "vyx/misc/file.h"

using namespace VXMISC;
using VXTEST::CBnpImage;

namespace
{

class BigFileTest : public ::testing::Test
{
protected:
	void SetUp() override { VXTEST::ensureContext(); }
	void TearDown() override
	{
		// Registrations sit in the singleton and outlive the fixture object; one left behind would
		// make a later add of the same name return false.
		CBigFile::getInstance().removeAll();
		CBigFile::getInstance().currentThreadFinished();
	}

	static std::string readEntry(const std::string& name, bool cache = false)
	{
		CIFile f;
		// Keeps the archive's own cache setting out of play, so the cache argument alone decides
		// how the entry is read.
		f.setAllowArchiveCacheOnOpen(false);
		f.setCacheFileOnOpen(cache);
		EXPECT_TRUE(f.open(name)) << name;
		std::string s(f.getStreamSize(), '\0');
		// A zero-length entry opens successfully and is at its end from the start.
		if (!s.empty())
			f.serialBuffer(reinterpret_cast<uint8*>(s.data()), uint32(s.size()));
		EXPECT_TRUE(f.isAtEnd());
		return s;
	}

	static CBnpImage sample()
	{
		CBnpImage img;
		img.addEntry("tex.dds", "DDS texture bytes");
		img.addEntry("Other.TXT", "second entry");
		img.addEntry("empty.bin", "");
		return img;
	}
};

} // namespace

TEST_F(BigFileTest, EntriesReadBackWithEveryFlagCombination)
{
	sample().write("data.bnp");
	for (uint32 flags : {0u, 1u, 2u, 3u})
	{
		SCOPED_TRACE(flags);
		ASSERT_TRUE(CBigFile::getInstance().add("data.bnp", flags));
		for (bool cache : {false, true})
		{
			EXPECT_EQ(readEntry("data.bnp@tex.dds", cache), "DDS texture bytes");
			EXPECT_EQ(readEntry("DATA.BNP@other.txt", cache), "second entry");
			EXPECT_EQ(readEntry("data.bnp@empty.bin", cache), "");
		}
		// The stream can also take the archive's own cache setting.
		CIFile f;
		ASSERT_TRUE(f.open("data.bnp@tex.dds"));
		char c = 0;
		f.serial(c);
		EXPECT_EQ(c, 'D');

		uint32 size = 0, offset = 0;
		EXPECT_TRUE(CBigFile::getInstance().getFileInfo("data.bnp@Other.txt", size, offset));
		EXPECT_EQ(size, 12u);
		// Entry data starts at offset 0 without gaps, so Other.TXT begins right after the 17 bytes
		// of tex.dds.
		EXPECT_EQ(offset, 17u);
		EXPECT_EQ(CFile::getFileSize("data.bnp@tex.dds"), 17u);
		f.close();
		// The next pass adds the same name again, which would fail if this registration stayed.
		CBigFile::getInstance().remove("data.bnp");
		EXPECT_FALSE(CBigFile::getInstance().isArchiveAdded("data.bnp"));
	}
}

TEST_F(BigFileTest, RegistryQueries)
{
	CBnpImage img = sample();
	img.addEntry("TEX.dds", "shadowed"); // same lower-cased name: the first record wins
	// 255 is the largest length that fits the one-byte name length of a table record.
	img.addEntry(std::string(255, 'n'), "long name");
	img.write("Data.bnp");
	CBigFile& bf = CBigFile::getInstance();
	ASSERT_TRUE(bf.add("./Data.bnp", 3));
	EXPECT_FALSE(bf.add("Data.bnp", 3)); // already added, first registration untouched

	EXPECT_TRUE(bf.isArchiveAdded("some/dir/data.bnp"));
	EXPECT_FALSE(bf.isArchiveAdded("Data.BNP")); // the key is lower-case
	EXPECT_EQ(bf.getArchivePath("data.bnp"), "./Data.bnp");

	// A failed listing leaves the caller's vector alone; a successful one replaces its contents
	// with lower-cased, sorted names without duplicates.
	std::vector<std::string> entries{"untouched"};
	EXPECT_FALSE(bf.listEntries("none.bnp", entries));
	EXPECT_EQ(entries.size(), 1u);
	ASSERT_TRUE(bf.listEntries("DATA.BNP", entries));
	EXPECT_EQ(entries, (std::vector<std::string>{"empty.bin", std::string(255, 'n'), "other.txt", "tex.dds"}));
	std::vector<std::string> archives;
	bf.listArchives(archives);
	EXPECT_EQ(archives, std::vector<std::string>{"./Data.bnp"});

	EXPECT_EQ(readEntry("data.bnp@TEX.DDS"), "DDS texture bytes");
	EXPECT_EQ(readEntry("data.bnp@" + std::string(255, 'N')), "long name");

	const char* stored = bf.getEntryNamePointer("Tex.DDS", "data.bnp");
	ASSERT_NE(stored, nullptr);
	EXPECT_STREQ(stored, "tex.dds");
	// tex.dd sorts directly before tex.dds, so a lookup that took the nearest name without a full
	// comparison would wrongly succeed.
	EXPECT_EQ(bf.getEntryNamePointer("tex.dd", "data.bnp"), nullptr);
	EXPECT_EQ(bf.getEntryNamePointer("tex.dds", "other.bnp"), nullptr);

	uint32 size, offset;
	bool cache, keep;
	VXTEST::CCapture warnings(WarningLog);
	EXPECT_EQ(bf.getFile("dir/data.bnp@tex.dds", size, offset, cache, keep), nullptr); // key is the bare name
	EXPECT_EQ(bf.getFile("data.bnp@missing", size, offset, cache, keep), nullptr);
	EXPECT_EQ(bf.getFile("data.bnp", size, offset, cache, keep), nullptr);
	EXPECT_TRUE(warnings.contains("BF: Couldn't load 'data.bnp@missing'"));
	EXPECT_FALSE(bf.getFileInfo("data.bnp@missing", size, offset));
	EXPECT_TRUE(warnings.contains("BF: Couldn't find 'data.bnp@missing' for info"));
}

TEST_F(BigFileTest, ArchiveWithoutEntries)
{
	CBnpImage().write("none.bnp");
	ASSERT_TRUE(CBigFile::getInstance().add("none.bnp", 1));
	std::vector<std::string> entries{"x"};
	EXPECT_TRUE(CBigFile::getInstance().listEntries("none.bnp", entries));
	EXPECT_TRUE(entries.empty());
	CIFile f;
	EXPECT_FALSE(f.open("none.bnp@anything"));
}

TEST_F(BigFileTest, DamagedArchivesAreRefusedAndLeaveNothingRegistered)
{
	// The image is 29 data bytes, a four-byte count, records of 16, 18 and 18 bytes, and the table
	// position in the last four bytes, 89 in all. The patches below rely on this layout.
	const std::string good = sample().bytes();
	struct Case
	{
		const char* What;
		std::string Bytes;
	};
	std::string offsetBeyond = good;
	{
		// tex.dds's offset field: table starts after the data, record = 1 + 7 + 4 + 4.
		size_t tablePos = 17 + 12;
		offsetBeyond.replace(tablePos + 4 + 1 + 7 + 4, 4, VXTEST::le32(0xfffffff0u));
	}
	std::string sizeBeyond = good;
	// The first record starts at 33; its size field follows the length byte and the
	// seven-character name, at 29 + 4 + 1 + 7 = 41.
	sizeBeyond.replace(29 + 4 + 1 + 7, 4, VXTEST::le32(1000));
	std::string hugeCount = good;
	hugeCount.replace(29, 4, VXTEST::le32(0x7fffffffu));
	std::string tableBeyond = good;
	tableBeyond.replace(good.size() - 4, 4, VXTEST::le32(0xffffff00u));
	// Drops the table position and the last six bytes of the empty.bin record, then appends a
	// valid position, so the only damage is a record with 12 of its 18 bytes.
	std::string cutRecord = good.substr(0, good.size() - 10) + VXTEST::le32(29);
	// With two bytes lost, the last four bytes of the truncated file are 00 00 1D 00, which reads
	// as position 0x001D0000, far beyond the end.
	const Case cases[] = {
	    {"empty file", ""},
	    {"shorter than a table", "abc"},
	    {"truncated: the table position is lost", good.substr(0, good.size() - 2)},
	    {"table position beyond the file", tableBeyond},
	    {"entry count beyond the table", hugeCount},
	    {"record cut short", cutRecord},
	    {"entry offset beyond the file", offsetBeyond},
	    {"entry size beyond the file", sizeBeyond},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.What);
		VXTEST::writeBytes("bad.bnp", c.Bytes);
		VXTEST::CCapture warnings(WarningLog);
		EXPECT_FALSE(CBigFile::getInstance().add("bad.bnp", 3));
		EXPECT_FALSE(CBigFile::getInstance().isArchiveAdded("bad.bnp"));
		EXPECT_TRUE(warnings.contains("bad.bnp")) << warnings.all();
	}
	// Nothing was left behind: the repaired archive registers under the same name.
	VXTEST::writeBytes("bad.bnp", good);
	EXPECT_TRUE(CBigFile::getInstance().add("bad.bnp", 3));
	EXPECT_EQ(readEntry("bad.bnp@tex.dds"), "DDS texture bytes");
	EXPECT_FALSE(CBigFile::getInstance().add("missing.bnp", 3));
	EXPECT_FALSE(CBigFile::getInstance().isArchiveAdded("missing.bnp"));
}

TEST_F(BigFileTest, UncachedStreamsOnOneThreadKeepTheirOwnPositions)
{
	CBnpImage img;
	img.addEntry("a.bin", "AAAAAAAA");
	img.addEntry("b.bin", "bbbbbbbb");
	img.write("two.bnp");
	ASSERT_TRUE(CBigFile::getInstance().add("two.bnp", CBigFile::KeepOpen));
	CIFile a, b;
	ASSERT_TRUE(a.open("two.bnp@a.bin"));
	ASSERT_TRUE(b.open("two.bnp@b.bin"));
	std::string ra, rb;
	for (int i = 0; i < 8; ++i)
	{
		char ca, cb;
		a.serial(ca);
		b.serial(cb);
		ra += ca;
		rb += cb;
	}
	EXPECT_EQ(ra, "AAAAAAAA");
	EXPECT_EQ(rb, "bbbbbbbb");
	EXPECT_TRUE(a.seek(2, IStream::begin));
	char c;
	// Moving b must not move a, which still stands at its byte 2; reading on from b's place would
	// give 'b'.
	b.seek(0, IStream::begin);
	b.serial(c);
	a.serial(c);
	EXPECT_EQ(c, 'A');
}

TEST_F(BigFileTest, EachThreadReadsThroughItsOwnHandle)
{
	CBnpImage img;
	img.addEntry("t.bin", "thread data");
	img.write("thr.bnp");
	ASSERT_TRUE(CBigFile::getInstance().add("thr.bnp", CBigFile::KeepOpen));
	CIFile mine;
	ASSERT_TRUE(mine.open("thr.bnp@t.bin"));
	char first;
	mine.serial(first);

	std::string other;
	std::thread t(
	    [&]
	    {
		    {
			    // The inner scope closes this stream before the thread gives up its archive
			    // handle.
			    CIFile f("thr.bnp@t.bin");
			    other.resize(f.getStreamSize());
			    f.serialBuffer(reinterpret_cast<uint8*>(other.data()), uint32(other.size()));
		    }
		    CBigFile::getInstance().currentThreadFinished();
	    });
	t.join();
	EXPECT_EQ(other, "thread data");
	// The other thread has read the whole entry and finished by now, yet this stream must go on at
	// its second byte.
	char second;
	mine.serial(second);
	EXPECT_EQ(std::string() + first + second, "th");
}

TEST_F(BigFileTest, CacheLoadThatReadsShortFailsTheOpen)
{
	CBnpImage img;
	img.addEntry("big.bin", std::string(4096, 'x'));
	img.write("shrink.bnp");
	ASSERT_TRUE(CBigFile::getInstance().add("shrink.bnp", CBigFile::CacheOnOpen));
	// The archive loses its tail after registration.
	ASSERT_EQ(truncate("shrink.bnp", 100), 0);
	CIFile f;
	EXPECT_FALSE(f.open("shrink.bnp@big.bin"));
	uint8 byte;
	EXPECT_THROW(f.serialBuffer(&byte, 1), EFile);
}

// readTable hands back the raw records: case, order and the repeated tex.dds survive, unlike in
// the registry's listing.
TEST_F(BigFileTest, TableReadInItsOwnOrderWithNamesAsStored)
{
	CBnpImage img = sample();
	img.addEntry("tex.dds", "again");
	img.write("order.bnp");
	FILE* f = std::fopen("order.bnp", "rb");
	ASSERT_NE(f, nullptr);
	std::vector<CBigFile::CTableRecord> records;
	EXPECT_TRUE(CBigFile::readTable(f, "order.bnp", records));
	std::fclose(f);
	ASSERT_EQ(records.size(), img.Records.size());
	for (size_t i = 0; i < records.size(); ++i)
	{
		EXPECT_EQ(records[i].Name, img.Records[i].Name);
		EXPECT_EQ(records[i].Size, img.Records[i].Size);
		EXPECT_EQ(records[i].Offset, img.Records[i].Offset);
	}

	// A record cut short: refused, the records before it kept.
	const std::string good = img.bytes();
	const uint32 tablePos = uint32(img.Data.size());
	VXTEST::writeBytes("cut.bnp", good.substr(0, good.size() - 10) + VXTEST::le32(tablePos));
	f = std::fopen("cut.bnp", "rb");
	ASSERT_NE(f, nullptr);
	VXTEST::CCapture warnings(WarningLog);
	EXPECT_FALSE(CBigFile::readTable(f, "cut.bnp", records));
	std::fclose(f);
	// The vector came in holding four records, so a count of three shows that readTable discards
	// the old ones. Record numbers in the warning start at zero.
	EXPECT_EQ(records.size(), 3u);
	EXPECT_TRUE(warnings.contains("record 3 truncated")) << warnings.all();
}

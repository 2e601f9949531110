// Packed sheets: building, reusing and refreshing the packed file, and refusing damaged ones.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/time.h>

#include "dorvain_fixtures.h"
#include "test_support.h"
#include "vyx/dorvain/load_form.h"
#include "vyx/dorvain/u_form_elm.h"
#include "vyx/misc/path.h"

using VXMISC::CSmartPtr;
using VXMISC::sint32;
using VXMISC::uint32;
using VXMISC::uint8;
using VXTEST::readSheet;
using VXTEST::writeSheet;

namespace
{

int RemovedCount = 0;
int ReadCount = 0;
bool FailWrite = false;

// A record of one value of the sheet, with the version given by the instance.
template <uint32 Version> struct CCountRecord
{
	sint32 Count = -1;
	static uint32 packedSheetVersion;
	void readDorvain(CSmartPtr<VXDORVAIN::UForm>& form, const std::string&)
	{
		++ReadCount;
		form->getRootNode().getValueByName(Count, "Count", VXDORVAIN::UFormElm::EvalDefinitions);
	}
	void serial(VXMISC::IStream& stream)
	{
		if (FailWrite && !stream.isReading())
			throw VXMISC::Exception("disk full");
		stream.serial(Count);
	}
	void onSheetRemoved() { ++RemovedCount; }
};
template <uint32 Version> uint32 CCountRecord<Version>::packedSheetVersion = Version;

typedef CCountRecord<3> TRecord;

void setDate(const std::string& path, time_t when)
{
	struct timeval times[2] = {{when, 0}, {when, 0}};
	utimes(path.c_str(), times);
}

class DorvainPacked : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// What another test of the program left (a packed file, a removed sheet) is not reused.
		clean();
		mkdir("sheets", 0755);
		writeSheet("sheets/int.typ", "<?xml version=\"1.0\"?>\n<TYPE Type=\"SignedInt\" Default=\"0\"/>\n");
		writeSheet("sheets/creature.dfn", "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"Count\" Type=\"Type\" "
		                                  "Filename=\"int.typ\"/></DFN>\n");
		for (int i = 0; i < 3; ++i)
			sheet(i, i * 10);
		VXMISC::CPath::addSearchPath("sheets", true, false);
		RemovedCount = ReadCount = 0;
	}
	void TearDown() override
	{
		VXMISC::CPath::clearMap();
		clean();
	}
	void clean()
	{
		std::filesystem::remove_all("sheets");
		std::filesystem::remove_all("packed");
		std::filesystem::remove(Packed);
	}

	void sheet(int i, int count)
	{
		std::string path = "sheets/s" + std::to_string(i) + ".creature";
		writeSheet(path, "<?xml version=\"1.0\"?>\n<FORM><STRUCT><ATOM Name=\"Count\" Value=\"" +
		                     std::to_string(count) + "\"/></STRUCT></FORM>\n");
		setDate(path, Base);
	}
	void ageAll()
	{
		for (const char* f : {"sheets/int.typ", "sheets/creature.dfn", "sheets/s0.creature", "sheets/s1.creature",
		                      "sheets/s2.creature"})
			setDate(f, Base);
		setDate(Packed, Base + 10);
	}
	// Loads again once every file is aged: the count of sheets read.
	int reloadAged(std::map<std::string, TRecord>& records)
	{
		ageAll();
		ReadCount = 0;
		loadForm("creature", Packed, records);
		return ReadCount;
	}

	const time_t Base = 1700000000;
	const std::string Packed = "test.packed_sheets";
};

} // namespace

TEST_F(DorvainPacked, BuildReuseRefreshAndRemove)
{
	std::map<std::string, TRecord> records;
	loadForm("creature", Packed, records);
	ASSERT_EQ(records.size(), 3u);
	EXPECT_EQ(records["s2.creature"].Count, 20);
	EXPECT_EQ(ReadCount, 3);
	std::string bytes = readSheet(Packed);
	ASSERT_GE(bytes.size(), 8u);
	EXPECT_EQ(bytes.substr(0, 4), "HSKP");
	EXPECT_EQ(bytes.substr(4, 4), std::string("\x05\0\0\0", 4));

	// Nothing newer: no sheet read, the file left as it was.
	std::map<std::string, TRecord> again;
	EXPECT_EQ(reloadAged(again), 0);
	EXPECT_EQ(again.size(), 3u);
	EXPECT_EQ(again["s1.creature"].Count, 10);
	EXPECT_EQ(readSheet(Packed), bytes);

	// One sheet of equal date, one a second newer: only the newer is read.
	sheet(0, 5);
	setDate("sheets/s0.creature", Base + 10);
	sheet(1, 6);
	setDate("sheets/s1.creature", Base + 11);
	loadForm("creature", Packed, again);
	EXPECT_EQ(ReadCount, 1);
	EXPECT_EQ(again["s0.creature"].Count, 0);
	EXPECT_EQ(again["s1.creature"].Count, 6);

	// A newer dependency recomputes every sheet.
	ageAll();
	setDate("sheets/int.typ", Base + 20);
	ReadCount = 0;
	loadForm("creature", Packed, again);
	EXPECT_EQ(ReadCount, 3);

	// A removed sheet runs its removal and the file is rewritten.
	ageAll();
	remove("sheets/s2.creature");
	VXMISC::CPath::clearMap();
	VXMISC::CPath::addSearchPath("sheets", true, false);
	loadForm("creature", Packed, again);
	EXPECT_EQ(RemovedCount, 1);
	EXPECT_EQ(again.size(), 2u);
	// A write that fails keeps the previous file whole.
	std::string before = readSheet(Packed);
	ageAll();
	sheet(0, 99);
	setDate("sheets/s0.creature", Base + 30);
	FailWrite = true;
	{
		VXTEST::CTextLogCapture log;
		loadForm("creature", Packed, again);
		EXPECT_TRUE(log.contains("it will be recreated next launch (disk full)"));
	}
	FailWrite = false;
	EXPECT_EQ(readSheet(Packed), before);
	std::map<std::string, TRecord> readOnly;
	loadForm("creature", Packed, readOnly, false, false);
	EXPECT_EQ(readOnly.size(), 2u);
	EXPECT_EQ(readOnly.count("s2.creature"), 0u);
}

// A packed file named with its folder is that folder's, also before it is written there: another
// of its name on the search paths is neither read nor written.
TEST_F(DorvainPacked, AFileNamedWithItsFolderIsThatFolders)
{
	std::map<std::string, TRecord> records;
	loadForm("creature", "sheets/test.packed_sheets", records);
	const std::string other = readSheet("sheets/test.packed_sheets");
	ASSERT_FALSE(other.empty());
	VXMISC::CPath::clearMap();
	VXMISC::CPath::addSearchPath("sheets", true, false);
	mkdir("packed", 0755);
	ReadCount = 0;
	std::map<std::string, TRecord> again;
	loadForm("creature", "packed/test.packed_sheets", again);
	EXPECT_EQ(ReadCount, 3);
	EXPECT_EQ(again.size(), 3u);
	EXPECT_EQ(readSheet("packed/test.packed_sheets").substr(0, 4), "HSKP");
	EXPECT_EQ(readSheet("sheets/test.packed_sheets"), other);
}

TEST_F(DorvainPacked, DamagedFilesAreUnreadable)
{
	std::map<std::string, TRecord> records;
	loadForm("creature", Packed, records);
	std::string good = readSheet(Packed);
	ASSERT_GT(good.size(), 40u);

	struct Case
	{
		std::string Bytes;
		const char* Reason;
	};
	std::string badHeader = good;
	badHeader[0] = 'X';
	std::string badFormat = good;
	badFormat[4] = 4;
	// A dependency block said to run past the end, skipped when the sheets are not read.
	std::string longBlock = good;
	longBlock.replace(9, 4, std::string(4, char(0x7F)));
	// The first dependency index sits just before the sheet count, record version and records.
	std::vector<Case> cases = {
	    {badHeader, "Invalid data format"},
	    {badFormat, "Invalid data format"},
	    {longBlock, "Dependency block past the end of the file"},
	    {good.substr(0, good.size() / 2), ""},
	    {good.substr(0, 6), ""},
	    {std::string(), ""},
	};
	// Every truncation point of the file is refused, never a crash.
	for (size_t cut = 0; cut < good.size(); cut += 3)
		cases.push_back({good.substr(0, cut), ""});
	for (const Case& c : cases)
	{
		writeSheet(Packed, c.Bytes);
		VXTEST::CTextLogCapture log;
		std::map<std::string, TRecord> got;
		got["stale"] = TRecord();
		loadForm("creature", Packed, got, false, false);
		EXPECT_TRUE(got.empty());
		EXPECT_TRUE(log.contains("Exception during reading the packed file and can't reconstruct them"));
		if (*c.Reason)
		{
			EXPECT_TRUE(log.contains(c.Reason));
		}
	}

	// A record version the code does not have.
	writeSheet(Packed, good);
	{
		VXTEST::CTextLogCapture log;
		std::map<std::string, CCountRecord<2>> older;
		loadForm("creature", Packed, older, false, false);
		EXPECT_TRUE(older.empty());
		EXPECT_TRUE(log.contains("The packed sheet version in stream is different of the code"));
	}

	// A dependency index past the dictionary: the file is rebuilt from the sheets.
	std::string patched = good;
	uint32 dictCount = uint8(good[13]);
	ASSERT_GT(dictCount, 0u);
	size_t firstEntry = 17;
	for (uint32 i = 0; i < dictCount; ++i)
		firstEntry += 4 + uint8(good[firstEntry]);
	firstEntry += 4; // entry count
	size_t pos = firstEntry;
	pos += 4 + uint8(good[pos]);     // first sheet name
	ASSERT_GT(uint8(good[pos]), 0u); // its dependency count
	// The first index: one past the last name, and far past.
	for (uint32 index : {dictCount, 0xFFu})
	{
		SCOPED_TRACE(index);
		patched[pos + 4] = char(index);
		writeSheet(Packed, patched);
		VXTEST::CTextLogCapture log;
		ReadCount = 0;
		std::map<std::string, TRecord> rebuilt;
		loadForm("creature", Packed, rebuilt);
		EXPECT_TRUE(log.contains("I'll reconstruct it"));
		EXPECT_EQ(ReadCount, 3);
		EXPECT_EQ(rebuilt.size(), 3u);
	}
	// Rebuilt as from nothing: no name or list of the damaged file is carried into the new one.
	EXPECT_EQ(readSheet(Packed), good);

	// A sheet of the records that the dependency list does not name (a letter of its name there
	// damaged): that sheet is read again, not asserted on and kept without its dependencies.
	std::string unlisted = good;
	ASSERT_EQ(good.substr(firstEntry + 4, 1), "s");
	unlisted[firstEntry + 4] = 'x';
	writeSheet(Packed, unlisted);
	ageAll();
	{
		VXTEST::CTextLogCapture log;
		VXTEST::CAssertCounter asserts;
		ReadCount = 0;
		std::map<std::string, TRecord> got;
		loadForm("creature", Packed, got);
		EXPECT_EQ(asserts.count(), 0u);
		EXPECT_EQ(ReadCount, 1);
		EXPECT_EQ(got.size(), 3u);
		EXPECT_EQ(got["s0.creature"].Count, 0);
	}
	// Rewritten whole: the next load reads no sheet.
	std::map<std::string, TRecord> again;
	EXPECT_EQ(reloadAged(again), 0);
	EXPECT_EQ(again.size(), 3u);
}

TEST_F(DorvainPacked, ProgressLine)
{
	EXPECT_EQ(VXDORVAIN::packedSheetProgress(4, 10, 6000), "40% completed (4/10), 9 seconds remaining");
}

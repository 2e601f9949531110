/*
 * Checks how CSheetId turns sheet names into numeric ids and back, with sheet_id.bin files built
 * in memory and written to the current directory. The lookup tables are static, so a test writes
 * its file, calls init and then asks for names, and the fixture calls uninit on both sides. The
 * low byte of an id is the type that belongs to the extension, and the bits above it number the
 * sheet: 0x201 is number 2 of type 1. Without a file, or without sound sheets in it, ids are
 * handed out as new names come up.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "maths_test_stream.h"
#include "test_support.h"
#include "text_log_capture.h"
#include "vyx/misc/sheet_id.h"

using namespace VXMISC;

namespace
{
typedef std::vector<std::pair<uint32, std::string>> TEntries;

// Builds the file layout: a 32-bit count, then for each entry the id, the name length and the
// characters without a closing zero. One entry {0x101, "a.creature"} takes 4 + 4 + 4 + 10 = 22
// bytes.
std::vector<uint8> sheetIdBytes(const TEntries& entries)
{
	std::vector<uint8> b;
	// Writes the low byte first, whatever the byte order of the machine.
	auto put32 = [&](uint32 v)
	{
		for (int i = 0; i < 4; ++i)
			b.push_back(uint8(v >> (8 * i)));
	};
	put32(uint32(entries.size()));
	for (const auto& e : entries)
	{
		put32(e.first);
		put32(uint32(e.second.size()));
		b.insert(b.end(), e.second.begin(), e.second.end());
	}
	return b;
}

void writeFile(const std::string& name, const std::vector<uint8>& bytes)
{
	std::ofstream f(name, std::ios::binary | std::ios::trunc);
	f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Types: 1 "creature", 2 "sound", 3 "item".
const TEntries Sheets = {
    {0x101, "Goblin.creature"}, {0x201, "troll.creature"}, {0x102, "FOO.sound"},
    {0x202, "bar.sound"},       {0x103, "sword.item"},     {0x203, "noext"},
};

class SheetId : public ::testing::Test
{
protected:
	// Also needed before the test, as another test of the binary may have left the tables loaded.
	void SetUp() override { CSheetId::uninit(); }
	void TearDown() override
	{
		CSheetId::uninit();
		// The test for a missing file depends on none being left behind.
		std::remove("sheet_id.bin");
	}
};
} // namespace

TEST_F(SheetId, NamesResolveThroughTheFile)
{
	writeFile("sheet_id.bin", sheetIdBytes(Sheets));
	CSheetId::init(false);
	const CSheetId foo("FOO.sound");
	EXPECT_EQ(foo.asInt(), 0x102u);
	// Names are turned to lower case on loading and on lookup, so the capitals of the file do not
	// come back.
	EXPECT_EQ(foo.toString(), "foo.sound");
	EXPECT_EQ(CSheetId("GOBLIN.Creature").asInt(), 0x101u);
	// The second argument supplies the extension if the name has none; a name with its own keeps
	// it, so "item" is ignored on the next line.
	EXPECT_EQ(CSheetId("goblin", "creature").asInt(), 0x101u);
	EXPECT_EQ(CSheetId("troll.creature", "item").asInt(), 0x201u);

	EXPECT_EQ(CSheetId::typeFromExtension("SOUND"), 2u);
	EXPECT_EQ(CSheetId::typeFromExtension("item"), 3u);
	EXPECT_EQ(CSheetId::typeFromExtension(""), 0u);
	EXPECT_EQ(CSheetId::typeFromExtension("nothing"), 0xFFFFFFFFu);
	EXPECT_EQ(CSheetId::fileExtensionFromType(1), "creature");

	// "#n" names are numbers, known or not; a leading zero or a bare "#" are names.
	CSheetId n;
	EXPECT_TRUE(n.buildSheetId("#12345"));
	EXPECT_EQ(n.asInt(), 12345u);
	EXPECT_FALSE(n.buildSheetId("#012345"));
	EXPECT_FALSE(n.buildSheetId("#"));
	// A failed buildSheetId leaves the id as it was.
	EXPECT_EQ(n.asInt(), 12345u);
	EXPECT_EQ(n.toString(), "<Sheet 12345 not found in sheet_id.bin>");
	// This form can be given back to buildSheetId, whether or not the number is in the file.
	EXPECT_EQ(n.toString(true), "#12345");

	{
		VXTEST::CTextLogCapture log;
		const CSheetId missing("nowhere.creature");
		EXPECT_EQ(missing, CSheetId::Unknown);
		EXPECT_TRUE(
		    log.contains("SHEETID: The sheet 'nowhere.creature' is not in sheet_id.bin, setting it to Unknown"));
		const CSheetId empty(std::string(""));
		EXPECT_TRUE(log.contains("SHEETID: Try to create an CSheetId with empty name. TODO: check why."));
	}
	// Starts from another value to show that assigning an unknown name overwrites the id with
	// Unknown, where buildSheetId would keep it.
	CSheetId assigned(7);
	assigned = std::string("nowhere.item");
	EXPECT_EQ(assigned, CSheetId::Unknown);

	std::vector<CSheetId> ids;
	std::vector<std::string> names;
	CSheetId::buildIdVector(ids);
	EXPECT_EQ(ids.size(), Sheets.size());
	EXPECT_EQ(ids.front().asInt(), 0x101u);
	ids.clear();
	CSheetId::buildIdVector(ids, names, "creature");
	EXPECT_EQ(ids, (std::vector<CSheetId>{CSheetId(0x101), CSheetId(0x201)}));
	EXPECT_EQ(names, (std::vector<std::string>{"goblin.creature", "troll.creature"}));
	// The vector is not cleared by the call and nothing matches, so the two ids from before
	// remain. That is also why it is cleared by hand above.
	CSheetId::buildIdVector(ids, "nothing");
	EXPECT_EQ(ids.size(), 2u);
}

TEST_F(SheetId, SerialRoundTrips)
{
	writeFile("sheet_id.bin", sheetIdBytes(Sheets));
	CSheetId::init(false);
	CSheetId a("troll.creature"), b("sword.item");
	VXTEST::CByteStream out;
	out.serial(a);
	b.serialString(out, "item");
	VXTEST::CByteStream in(out.bytes());
	CSheetId ra, rb;
	in.serial(ra);
	rb.serialString(in, "item");
	EXPECT_EQ(ra, a);
	EXPECT_EQ(rb, b);
	// The id takes four bytes. The name takes four for its length and ten for "sword.item", so the
	// extension is written too.
	EXPECT_EQ(out.bytes().size(), 4u + 4u + 10u);
}

TEST_F(SheetId, DynamicSoundIdsWithoutSoundSheets)
{
	writeFile("sheet_id.bin", sheetIdBytes({{0x101, "a.creature"}}));
	VXTEST::CTextLogCapture log;
	CSheetId::init(false);
	EXPECT_TRUE(log.contains("SHEETID: Loading without known sound sheet id"));
	// With no sound in the file, the extension gets the fixed type 80, which is 0x50. Number 0
	// belongs to "unknown.sound", and new names count up from 1: 0x150, 0x250.
	EXPECT_EQ(CSheetId::typeFromExtension("sound"), 80u);
	EXPECT_EQ(CSheetId("unknown.sound").asInt(), 80u);
	const CSheetId first("Boom.sound"), second("bang.sound");
	EXPECT_EQ(first.asInt(), 0x150u);
	EXPECT_EQ(second.asInt(), 0x250u);
	EXPECT_EQ(CSheetId("BOOM.SOUND.sound").asInt(), 0x350u);
	EXPECT_EQ(CSheetId("boom.sound").asInt(), 0x150u);
	// Lookup ignores case, but a name added this way keeps its first spelling, unlike those from
	// the file.
	EXPECT_EQ(first.toString(), "Boom.sound");
	EXPECT_EQ(CSheetId("x.creature"), CSheetId::Unknown);
}

TEST_F(SheetId, MissingFileStillGivesSoundIds)
{
	VXTEST::CTextLogCapture log;
	VXTEST::CAssertCounter asserts;
	CSheetId::init(false);
	EXPECT_TRUE(log.contains("<CSheetId::init> Can't open the file sheet_id.bin"));
	EXPECT_EQ(asserts.count(), 0u);
	EXPECT_EQ(CSheetId("a.sound").asInt(), 0x150u);
}

TEST_F(SheetId, DropMissingSheetsReportsEvenWhenAllExist)
{
	writeFile("sheet_id.bin", sheetIdBytes({{0x101, "here.creature"}, {0x201, "gone.creature"}}));
	// With true, init keeps the entries whose sheet file it can find, so this one must exist
	// before the call.
	writeFile("here.creature", {1});
	VXTEST::CTextLogCapture log;
	CSheetId::init(true);
	EXPECT_TRUE(log.contains("SHEETID: Removed 1 files on 2 from CSheetId because these files don't exist"));
	EXPECT_EQ(CSheetId("here.creature").asInt(), 0x101u);
	CSheetId g;
	EXPECT_FALSE(g.buildSheetId("gone.creature"));
	// The fixture removes sheet_id.bin but not this file.
	std::remove("here.creature");

	CSheetId::uninit();
	writeFile("sheet_id.bin", sheetIdBytes({}));
	VXTEST::CTextLogCapture log2;
	CSheetId::init(true);
	EXPECT_TRUE(log2.contains("SHEETID: Removed 0 files on 0"));
}

TEST_F(SheetId, DamagedFilesAreRefused)
{
	const std::vector<uint8> good = sheetIdBytes(Sheets);
	std::vector<std::vector<uint8>> bad;
	// The cuts fall inside the count, right after it, inside the first name's length, and one byte
	// before the end of the last name.
	for (size_t cut : {size_t(2), size_t(4), size_t(9), good.size() - 1})
		bad.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(cut));
	std::vector<uint8> hugeCount = good;
	// Sets the top byte of the count, which becomes 0x10000006, far more entries than the file
	// holds.
	hugeCount[3] = 0x10;
	bad.push_back(hugeCount);
	std::vector<uint8> negative = good;
	// The count becomes 0x80000006, negative if read as a signed number.
	negative[3] = 0x80;
	bad.push_back(negative);
	std::vector<uint8> longName = good;
	// Bytes 8 to 11 hold the length. It grows from 15 to 0x7F000F, well past the end of the file.
	longName[10] = 0x7f; // first name's length
	bad.push_back(longName);
	for (const auto& bytes : bad)
	{
		CSheetId::uninit();
		writeFile("sheet_id.bin", bytes);
		EXPECT_THROW(CSheetId::init(false), EStream) << bytes.size();
	}

	// A reload of a damaged file keeps the tables already loaded.
	CSheetId::uninit();
	writeFile("sheet_id.bin", good);
	CSheetId::init(false);
	writeFile("sheet_id.bin", hugeCount);
	EXPECT_THROW(CSheetId::cbFileChange("sheet_id.bin"), EStream);
	// Still found, so the old tables must not be touched until the new file has been read whole.
	EXPECT_EQ(CSheetId("FOO.sound").asInt(), 0x102u);
}

TEST_F(SheetId, ModeWithoutSheetFile)
{
	CSheetId::initWithoutSheet();
	EXPECT_EQ(CSheetId("unknown.unknown"), CSheetId::Unknown);
	const CSheetId a("one.thing"), b("Two.thing");
	// Types and numbers follow the order of first use: "unknown" took type 0, "thing" gets 1 and
	// "other" will get 2. Within a type, number 0 is kept for the name "unknown", so "one" is 1
	// and "two" is 2.
	EXPECT_EQ(a.asInt(), 0x101u);
	EXPECT_EQ(b.asInt(), 0x201u);
	EXPECT_EQ(CSheetId("unknown.thing").asInt(), 0x001u);
	EXPECT_EQ(CSheetId("ONE.thing"), a);
	EXPECT_EQ(b.toString(), "two.thing");
	EXPECT_EQ(CSheetId("unknown.other").asInt(), 0x002u);
	EXPECT_EQ(CSheetId::fileExtensionFromType(1), "thing");

	VXTEST::CTextLogCapture log;
	CSheetId::init(false);
	EXPECT_TRUE(log.contains("SHEETID: CSheetId is already initialized without sheet_id.bin"));

	// The id holds 256 types: more extensions are refused.
	for (int i = 3; i < 256; ++i)
		EXPECT_NE(CSheetId("x.e" + std::to_string(i)), CSheetId::Unknown);
	// Types 0 to 2 went to unknown, thing and other, and the loop took 3 to 255, so none is left
	// for this extension.
	CSheetId over;
	EXPECT_FALSE(over.buildSheetId("x.onetoomany"));

	// Serialising an id in this mode is expected to raise one assertion, so the counter has to
	// exist before the call.
	VXTEST::CAssertCounter asserts;
	VXTEST::CByteStream out;
	out.serial(over);
	EXPECT_EQ(asserts.count(), 1u);
}

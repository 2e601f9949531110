// Zone bank elements and the zone bank: categories, sizes, element files, directory loads and
// selections over the sample set.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kest_records.h"
#include "kest_zone_bank.h"
#include "test_support.h"
#include "vyx/misc/file.h"

using namespace VXKEST;
using namespace VXMISC;
using namespace VXSTELVANETEST;
namespace fs = std::filesystem;

namespace
{

// Checks zone bank elements on their own, then the bank that loads, finds and selects them.
// Elements are built from category and value pairs, written to memory or to .kestzone files and
// read back, with their sizes taken from the "size" text. The bank tests work on files in a fresh
// directory and compare selections by name, in selection order, through namesOf. Damaged streams
// must throw, while failing file loads return false and fill the error text.
std::vector<std::string> namesOf(const std::vector<const CKestZoneBankElement*>& selection)
{
	std::vector<std::string> names;
	for (const CKestZoneBankElement* e : selection)
		names.push_back(e->getName());
	return names;
}

// A fresh directory under the test's working directory.
fs::path freshDir(const char* name)
{
	const fs::path dir = VXTEST::workDir() / name;
	// Files left by an earlier run would upset the count of 28 and be loaded along with the new
	// ones.
	fs::remove_all(dir);
	fs::create_directories(dir);
	return dir;
}

} // namespace

TEST(KestZoneBankElement, CategoriesAndSizes)
{
	CKestZoneBankElement e;
	e.addCategory("zone", "A");
	e.addCategory("zone", "B");
	// Two values sit under "zone": the name is the first one added.
	EXPECT_EQ(e.getName(), "A");
	EXPECT_EQ(e.getCategory("absent"), "");
	struct Case
	{
		const char* Size;
		uint8 X, Y;
	};
	// A number that does not fit 8 bits becomes 0 and is not cut to its low byte: 300 gives 0, not
	// 44. The two halves are read apart, so "ax2" still yields 2 for Y, and " +7x-1" gives 7 by 0.
	for (const Case& c : {Case{"4x2", 4, 2}, Case{"300x1", 0, 1}, Case{"3", 3, 0}, Case{" +7x-1", 7, 0},
	                      Case{"ax2", 0, 2}, Case{"", 0, 0}})
	{
		CKestZoneBankElement s;
		// The empty case adds no size category at all, so convertSize also runs on an element
		// without one.
		if (*c.Size)
			s.addCategory("size", c.Size);
		s.convertSize();
		EXPECT_EQ(s.getSizeX(), c.X) << c.Size;
		EXPECT_EQ(s.getSizeY(), c.Y) << c.Size;
	}
}

TEST(KestZoneBankElement, RecordRoundTripsTakingItsSizesFromTheCategory)
{
	CKestZoneBankElement e;
	e.addCategory("zone", "z1");
	e.addCategory("size", "3x2");
	e.addCategory("material", "grass");
	const std::vector<bool> mask = {true, false, true, true, true, false, true, true, true};
	// These sizes contradict the category's 3x2. After reading, 3 and 2 must win, while the mask
	// keeps its nine entries.
	e.setMask(mask, 9, 9);
	for (bool xml : {false, true})
	{
		CMemStream mem = written(e, xml);
		CKestZoneBankElement back;
		readBack(mem, back, xml);
		EXPECT_EQ(back.getCategories(), e.getCategories());
		EXPECT_EQ(back.getMask(), mask);
		EXPECT_EQ(back.getSizeX(), 3);
		EXPECT_EQ(back.getSizeY(), 2);
		if (xml)
		{
			const std::string text(reinterpret_cast<const char*>(mem.buffer()), mem.length());
			for (const char* node : {"KESTZONE", "VERSION", "CATEGORIES", "MAP", "KEY", "MASK"})
				EXPECT_NE(text.find(node), std::string::npos) << node;
		}
		CMemStream cut(false);
		cut.serialBuffer(const_cast<uint8*>(mem.buffer()), mem.length() - 2);
		EXPECT_THROW(readBack(cut, back, xml), Exception);
	}
	// Without a size: 0 by 0 whatever was set.
	CKestZoneBankElement bare;
	bare.addCategory("zone", "z2");
	bare.setMask({true}, 1, 1);
	CKestZoneBankElement back;
	readBack(written(bare, true), back, true);
	EXPECT_EQ(back.getSizeX(), 0);
	EXPECT_EQ(back.getSizeY(), 0);
	// Another check text.
	CMemStream bin = written(e, false);
	std::string bytes(reinterpret_cast<const char*>(bin.buffer()), bin.length());
	// One letter replaces one letter, so the length stays right and only the content of the check
	// text is wrong.
	bytes.replace(bytes.find("KESTZONE"), 1, "C");
	CMemStream corrupt(false);
	corrupt.serialBuffer(reinterpret_cast<uint8*>(bytes.data()), uint32(bytes.size()));
	EXPECT_THROW(readBack(corrupt, back, false), EInvalidDataStream);
}

TEST(KestZoneBank, SampleSetLoadsAndSelects)
{
	const fs::path dir = freshDir("sample_bank");
	CKestZoneBank bank;
	bank.writeSampleBank(dir.string() + "/");
	// The bank is empty again; the 28 files remain.
	EXPECT_EQ(bank.findElement("Zone001"), nullptr);
	EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 28);

	const fs::path before = fs::current_path();
	std::string error;
	ASSERT_TRUE(bank.loadDirectory(dir.string(), error)) << error;
	EXPECT_EQ(fs::current_path(), before);
	const CKestZoneBankElement* z6 = bank.findElement("Zone006");
	ASSERT_NE(z6, nullptr);
	EXPECT_EQ(z6->getSizeX(), 4);
	EXPECT_EQ(z6->getSizeY(), 2);
	EXPECT_EQ(z6->getMask(), (std::vector<bool>{1, 1, 0, 0, 0, 1, 1, 0}));
	EXPECT_EQ(bank.findElement("ZT4")->getCategory("transname"), "titFleur-grozFleur");

	bank.selectWhere("material", "prairie");
	// Repeating a selection must not list an element twice.
	bank.selectWhere("material", "prairie");
	EXPECT_EQ(namesOf(bank.getSelection()), (std::vector<std::string>{"Zone008", "Zone009", "Zone010"}));
	bank.filterWhere("size", "2x2");
	EXPECT_EQ(namesOf(bank.getSelection()), (std::vector<std::string>{"Zone008", "Zone009"}));
	// Nothing resets the selection first. Zone008 and Zone009 passed the 2x2 filter, and the 1x1
	// filter below has to drop them if they are still selected.
	bank.selectWhere("material", "titFleur");
	bank.filterWhere("size", "1x1");
	EXPECT_EQ(namesOf(bank.getSelection()), (std::vector<std::string>{"Zone001", "Zone002"}));
	bank.resetSelection();
	EXPECT_TRUE(bank.getSelection().empty());

	std::vector<std::string> values;
	bank.listCategoryValues("transtype", values);
	EXPECT_EQ(values, (std::vector<std::string>{"Flat", "CornerA", "CornerB"}));
	// The list already holds "zone", which must appear once in the result and not be added again.
	std::vector<std::string> names{"zone"};
	bank.listCategoryNames(names);
	EXPECT_EQ(names, (std::vector<std::string>{"zone", "size", "transname", "transnum", "transtype", "material"}));
}

TEST(KestZoneBank, LoadingStopsAtAForeignFile)
{
	const fs::path dir = freshDir("foreign_bank");
	CKestZoneBankElement e;
	e.addCategory("zone", "same");
	e.addCategory("size", "1x1");
	e.addCategory("material", "first");
	ASSERT_TRUE(CKestZoneBank::saveElementFile(e, (dir / "a.kestzone").string()));
	CKestZoneBank bank;
	std::string error;
	ASSERT_TRUE(bank.loadElementFile((dir / "a.kestzone").string(), error)) << error;
	CKestZoneBankElement second;
	second.addCategory("zone", "same");
	second.addCategory("material", "second");
	ASSERT_TRUE(CKestZoneBank::saveElementFile(second, (dir / "b.kestzone").string()));
	// A name already in the bank is no failure: the load still returns true.
	ASSERT_TRUE(bank.loadElementFile((dir / "b.kestzone").string(), error));
	// The first of a name stays.
	EXPECT_EQ(bank.findElement("same")->getCategory("material"), "first");

	std::ofstream(dir / "c.kestzone") << "<?xml version=\"1.0\"?><OTHER/>";
	// The error has to name c.kestzone, so this text file must not be what stops the load.
	std::ofstream(dir / "notes.txt") << "not a zone";
	bank.clear();
	EXPECT_FALSE(bank.loadDirectory(dir.string(), error));
	// Searching backwards from position 0 can match only at the very start, so this tests the
	// prefix.
	EXPECT_EQ(error.rfind("Error while loading kestzone ", 0), 0u) << error;
	EXPECT_NE(error.find("c.kestzone"), std::string::npos) << error;

	EXPECT_FALSE(bank.loadElementFile((dir / "missing.kestzone").string(), error));
	EXPECT_EQ(error, "Can't open file " + (dir / "missing.kestzone").string());
	EXPECT_FALSE(bank.loadDirectory((dir / "nowhere").string(), error));
	EXPECT_NE(error.find("nowhere"), std::string::npos);
	// A save that cannot be made keeps nothing half-written.
	EXPECT_FALSE(CKestZoneBank::saveElementFile(e, (dir / "nowhere" / "x.kestzone").string()));
}

/*
 * Tests the two string tables, one that numbers texts and one that gives out a unique pointer per
 * text, through their add, look-up and serial calls. Serial cases go through a real file: one
 * helper writes with a file stream and returns the raw bytes, the other stores given bytes and
 * reads them back. What travels is the text and never the id, so a reader may end up with other
 * numbers than the writer. The last test shares one mapper between threads.
 */
#include <gtest/gtest.h>

#include <thread>

#include "file_fixtures.h"
#include "vyx/misc/file.h"
#include "vyx/misc/string_mapper.h"

using namespace VXMISC;

namespace
{

// Writes through a file stream and returns the bytes.
template <class F> std::string written(F write)
{
	{
		// The inner scope ends the stream before the file is read, so no buffered byte is missed.
		COFile out("mapper.bin");
		write(out);
		out.close();
	}
	return VXTEST::readBytes("mapper.bin");
}

template <class F> void readBack(const std::string& bytes, F read)
{
	VXTEST::writeBytes("mapper.bin", bytes);
	CIFile in("mapper.bin");
	read(in);
}

} // namespace

TEST(StaticStringMapper, IdsPackingAndClearing)
{
	VXTEST::ensureContext();
	CStaticStringMapper m;
	// Id 0 stands for the empty text without being added; real ids start at 1, and an unused id
	// gives null.
	EXPECT_STREQ(m.get(0), "");
	EXPECT_EQ(m.add("a"), 1u);
	EXPECT_EQ(m.add("b"), 2u);
	EXPECT_EQ(m.add("a"), 1u);
	EXPECT_TRUE(m.isAdded("b"));
	EXPECT_FALSE(m.isAdded("c"));
	EXPECT_STREQ(m.get(2), "b");
	EXPECT_EQ(m.get(7), nullptr);

	// Packing and expanding must keep every id, since callers hold on to the numbers.
	m.memoryCompress();
	EXPECT_STREQ(m.get(1), "a");
	EXPECT_STREQ(m.get(0), "");
	EXPECT_STREQ(m.get(2), "b");
	m.memoryExpand();
	EXPECT_EQ(m.add("c"), 3u);
	EXPECT_EQ(m.add("a"), 1u);
	EXPECT_STREQ(m.get(3), "c");

	m.clear();
	EXPECT_EQ(m.add("x"), 1u);
	EXPECT_EQ(m.get(2), nullptr);
}

TEST(StaticStringMapper, PackedFormIsReadOnly)
{
	VXTEST::ensureContext();
	CStaticStringMapper m;
	m.add("a");
	m.memoryCompress();
	// Each of the three calls asserts and then returns its failure value. isAdded says false even
	// for "a", which is in the table.
	VXTEST::CAssertCounter asserts;
	EXPECT_EQ(m.add("b"), 0u);
	EXPECT_FALSE(m.isAdded("a"));
	EXPECT_EQ(m.get(5), nullptr);
	EXPECT_EQ(asserts.count(), 3u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "stringId < _IdToStr.size()");
	m.memoryExpand();
	EXPECT_EQ(m.add("b"), 2u); // nothing was added while packed
}

TEST(StaticStringMapper, IdsTravelAsTexts)
{
	VXTEST::ensureContext();
	CStaticStringMapper writer;
	uint32 id = writer.add("a");
	// A four-byte length, low byte first, then the characters. The explicit size 5 is needed
	// because the literal contains zeros.
	EXPECT_EQ(written([&](IStream& s) { writer.serial(s, id); }), std::string("\x01\x00\x00\x00"
	                                                                          "a",
	                                                                          5));

	std::vector<uint32> ids{0, 1};
	// A count of 2, then id 0 as a text of length 0, then "a": 4 + 4 + 4 + 1 = 13 bytes.
	const std::string vec("\x02\x00\x00\x00"
	                      "\x00\x00\x00\x00"
	                      "\x01\x00\x00\x00"
	                      "a",
	                      13);
	EXPECT_EQ(written([&](IStream& s) { writer.serial(s, ids); }), vec);

	// The second reader already holds "b" as 1 and "a" as 2, so the same bytes give it another id
	// than the fresh one.
	CStaticStringMapper fresh, other;
	other.add("b");
	other.add("a");
	uint32 read1 = 99, read2 = 99;
	readBack(std::string("\x01\x00\x00\x00"
	                     "a",
	                     5),
	         [&](IStream& s) { fresh.serial(s, read1); });
	readBack(std::string("\x01\x00\x00\x00"
	                     "a",
	                     5),
	         [&](IStream& s) { other.serial(s, read2); });
	EXPECT_EQ(read1, 1u);
	EXPECT_EQ(read2, 2u); // the reader's own id of "a"

	std::vector<uint32> readIds;
	readBack(vec, [&](IStream& s) { other.serial(s, readIds); });
	EXPECT_EQ(readIds, (std::vector<uint32>{0, 2}));

	// A truncated text is a stream error, not a wrong id.
	uint32 bad = 99;
	// The length promises five characters but two follow. The read throws and leaves the caller's
	// id at 99.
	readBack(std::string("\x05\x00\x00\x00"
	                     "ab",
	                     6),
	         [&](IStream& s) { EXPECT_THROW(fresh.serial(s, bad), EStream); });
	EXPECT_EQ(bad, 99u);
}

TEST(StringIdMapper, UniqueCopiesAndTheirSerial)
{
	VXTEST::ensureContext();
	CStringIdMapper& global = CStringIdMapper::getGlobalMapper();
	EXPECT_EQ(global.map(""), nullptr);
	TTextId abc = global.map("abc");
	ASSERT_NE(abc, nullptr);
	EXPECT_EQ(*abc, "abc");
	// Built from two parts so the argument has its own storage: equal text, not an equal address,
	// yields the same pointer.
	EXPECT_EQ(global.map(std::string("ab") + "c"), abc);

	CStringIdMapper* local = CStringIdMapper::createMapper();
	// Each mapper keeps its own copies, so ids from different mappers must not be compared.
	EXPECT_NE(local->map("abc"), abc);
	EXPECT_EQ(*local->map("abc"), "abc");
	delete local;

	// Null and the empty text share one form, a length of zero; reading it has to overwrite the
	// old pointer with null.
	TTextId none = nullptr;
	EXPECT_EQ(written([&](IStream& s) { global.serial(s, none); }), std::string(4, '\0'));
	TTextId back = abc;
	readBack(std::string(4, '\0'), [&](IStream& s) { global.serial(s, back); });
	EXPECT_EQ(back, nullptr);
	EXPECT_EQ(written([&](IStream& s) { global.serial(s, abc); }), std::string("\x03\x00\x00\x00"
	                                                                           "abc",
	                                                                           7));
	readBack(std::string("\x03\x00\x00\x00"
	                     "abc",
	                     7),
	         [&](IStream& s) { global.serial(s, back); });
	EXPECT_EQ(back, abc);
}

TEST(StringIdMapper, ThreadsAgreeOnIds)
{
	CStringIdMapper* m = CStringIdMapper::createMapper();
	std::vector<std::vector<TTextId>> seen(4);
	std::vector<std::thread> threads;
	// Each thread fills only its own list in an outer vector sized beforehand, so the mapper is
	// the one object they contend for. Every name is asked for ten times per thread.
	for (size_t t = 0; t < seen.size(); ++t)
		threads.emplace_back(
		    [&, t]
		    {
			    for (int i = 0; i < 500; ++i)
				    seen[t].push_back(m->map("name" + std::to_string(i % 50)));
		    });
	for (auto& t : threads)
		t.join();
	for (size_t t = 1; t < seen.size(); ++t)
		EXPECT_EQ(seen[t], seen[0]);
	// Ids are pointers, so they are read before the mapper that issued them is deleted.
	EXPECT_EQ(*seen[0][7], "name7");
	delete m;
}

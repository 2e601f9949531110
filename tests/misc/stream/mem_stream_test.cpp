/*
 * Checks CMemStream by writing values into memory, calling switchMode to turn the same bytes into
 * input, and comparing what comes back. The stream has a binary and a text form, chosen by the
 * second constructor argument. One serial call works in both directions: its argument is the
 * source while writing and the destination while reading, which is why the values sit in named
 * variables. Where the exact layout matters, helpers copy the buffer out as bytes or as text.
 * Truncated, damaged or oversized data has to end in an exception.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "test_support.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;

namespace
{

// Takes length() bytes from the start of the buffer, wherever the position stands, and returns a
// copy, so the stream can go on changing afterwards.
std::vector<uint8> bytesOf(const CMemStream& s)
{
	return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
}

std::string textOf(const CMemStream& s)
{
	return std::string(reinterpret_cast<const char*>(s.buffer()), s.length());
}

// An object with a bit of everything, for copies through a stream.
struct CSample
{
	uint8 U8 = 0;
	sint8 S8 = 0;
	uint16 U16 = 0;
	sint16 S16 = 0;
	uint32 U32 = 0;
	sint32 S32 = 0;
	uint64 U64 = 0;
	sint64 S64 = 0;
	float F = 0;
	double D = 0;
	bool B = false;
	char C = 0;
	std::string Str;
	ucstring UStr;
	std::vector<uint8> Bytes;
	std::vector<bool> Flags;
	std::map<std::string, sint32> Map;

	// Serves both writing and reading, so the order of the calls is the layout: moving a field
	// here moves it in the bytes too.
	void serial(IStream& f)
	{
		f.serialVersion(1);
		f.serial(U8, S8, U16, S16);
		f.serial(U32, S32, U64, S64);
		f.serial(F, D, B, C);
		f.serial(Str, UStr);
		f.serialCont(Bytes);
		f.serialCont(Flags);
		f.serialCont(Map);
	}
	bool operator==(const CSample& o) const
	{
		return U8 == o.U8 && S8 == o.S8 && U16 == o.U16 && S16 == o.S16 && U32 == o.U32 && S32 == o.S32 &&
		       U64 == o.U64 && S64 == o.S64 && F == o.F && D == o.D && B == o.B && C == o.C && Str == o.Str &&
		       UStr == o.UStr && Bytes == o.Bytes && Flags == o.Flags && Map == o.Map;
	}
};

CSample sample()
{
	CSample s;
	// The integers lie where a mix-up of sign or width shows: 200 read as a signed byte would be
	// -56, and 60000 as a signed 16-bit number would be -5536.
	s.U8 = 200;
	s.S8 = -100;
	s.U16 = 60000;
	s.S16 = -30000;
	s.U32 = 4000000000u;
	s.S32 = -2000000000;
	s.U64 = 18000000000000000000ull;
	s.S64 = -9000000000000000000ll;
	// Both reals are exact in binary and need at most two decimals, so the six-decimal text form
	// loses nothing and operator== can compare them exactly.
	s.F = 1.5f;
	s.D = -2.25;
	s.B = true;
	s.C = 'z';
	// The blank inside would end a token in string mode, so the length written ahead of the text
	// has to decide where it stops: "9 two words ".
	s.Str = "two words";
	s.UStr = ucstring(u"\u00e9t\u00e9");
	s.Bytes = {1, 2, 3, 250};
	// Nine flags are one more than a byte has bits, so a packed form has to go on into a second
	// byte.
	s.Flags = {true, false, true, true, false, false, false, false, true};
	s.Map = {{"a", 1}, {"b b", -2}};
	return s;
}

} // namespace

TEST(MemStream, ObjectCopiedThroughTheStreamInBothForms)
{
	for (bool stringMode : {false, true})
	{
		const CSample original = sample();
		// Writing also takes a modifiable object, so a copy is streamed and the const original
		// stays as the reference.
		CSample copy = original;
		CMemStream s(false, stringMode);
		s.serial(copy);
		s.switchMode();
		CSample back;
		s.serial(back);
		EXPECT_EQ(back, original) << stringMode;
		EXPECT_EQ(s.getPos(), sint32(s.length())) << stringMode; // everything read
	}
}

TEST(MemStream, BinaryBytesAndGrowth)
{
	CMemStream s(false, false, 0);
	EXPECT_EQ(s.length(), 0u);
	uint32 v = 0x01020304;
	s.serial(v);
	// Lowest byte first: 0x01020304 is stored as 04 03 02 01.
	EXPECT_EQ(bytesOf(s), (std::vector<uint8>{4, 3, 2, 1}));
	// Past the 16-byte default capacity.
	std::string text(40, 'x');
	s.serial(text);
	// Four bytes for v, four for the length of the string and 40 for its characters.
	EXPECT_EQ(s.length(), 4u + 4u + 40u);

	CMemStream in(true);
	EXPECT_EQ(in.length(), 0u); // a fresh input stream holds nothing until it is filled
	EXPECT_EQ(in.prepareFillBuffer(0), nullptr);
	EXPECT_EQ(in.length(), 0u);
	const uint8 two[] = {0x34, 0x12};
	in.fillFrom(two, 2);
	uint16 w = 0;
	in.serial(w);
	EXPECT_EQ(w, 0x1234);
	// Puts the 0x34 under the next read again, so the bool comes from a byte that is neither 0 nor
	// 1.
	in.seek(0, IStream::begin);
	bool b = false;
	in.serial(b);
	EXPECT_TRUE(b); // any non-zero byte
}

TEST(MemStream, StringModeTokens)
{
	CMemStream s(false, true);
	uint8 u = 7;
	sint32 i = -5;
	bool b = true;
	s.serial(u, i, b);
	// One blank follows each value, the last one included, and the uint8 is written as a number,
	// not as a character.
	EXPECT_EQ(textOf(s), "7 -5 1 ");

	CMemStream t(false, true);
	std::string str = "ab";
	uint32 hex = 0xBEEF;
	char c = 'q';
	t.serial(str);
	t.serialHexUint32(hex);
	t.serial(c);
	// A string is its length, a blank, its text and a blank. Hex is lower case without a prefix,
	// and a char stands for itself.
	EXPECT_EQ(textOf(t), "2 ab beef q ");
	t.switchMode();
	std::string str2;
	uint32 hex2 = 0;
	char c2 = 0;
	t.serial(str2);
	t.serialHexUint32(hex2);
	t.serial(c2);
	EXPECT_EQ(str2, "ab");
	EXPECT_EQ(hex2, 0xBEEFu);
	EXPECT_EQ(c2, 'q');

	// The largest doubles print over 300 digits and still read back.
	CMemStream d(false, true);
	// With six decimals this takes a sign, 309 digits, a point and the decimals: 317 characters
	// before the blank.
	double big = -1.7976931348623157e308;
	d.serial(big);
	d.switchMode();
	double back = 0;
	d.serial(back);
	EXPECT_EQ(back, big);
}

TEST(MemStream, StringModeRealsIgnoreTheLocale)
{
	// Under a decimal comma, printf would write 1,500000 and strtod would stop at the point of
	// 1.500000, so neither direction may follow the locale.
	VX_WITH_COMMA_LOCALE(comma);
	CMemStream s(false, true);
	float f = 1.5f;
	double d = -0.25;
	s.serial(f, d);
	EXPECT_EQ(textOf(s), "1.500000 -0.250000 ");
	s.switchMode();
	float f2 = 0;
	double d2 = 0;
	s.serial(f2, d2);
	EXPECT_EQ(f2, 1.5f);
	EXPECT_EQ(d2, -0.25);
}

TEST(MemStream, StringModeDamage)
{
	struct Case
	{
		const char* Name;
		const char* Text;
		int Kind; // 0 uint8, 1 uint32, 2 string, 3 sint32
	};
	// A token is bounded by the longest text of its type: three digits for a uint8, eleven
	// characters for a sint32 such as -2147483648. "1234" and the 13 characters of "-123456789012"
	// exceed that.
	const Case cases[] = {
	    {"token too long for a uint8", "1234 ", 0},
	    {"no separator at the end", "12", 1},
	    {"empty", "", 1},
	    {"string longer than the stream", "99 ab ", 2},
	    {"string without its trailing blank", "2 ab", 2},
	    {"token too long for a sint32", "-123456789012 ", 3},
	};
	for (const Case& c : cases)
	{
		CMemStream in(true, true);
		in.fillFrom(reinterpret_cast<const uint8*>(c.Text), uint32(std::strlen(c.Text)));
		if (std::strlen(c.Text) == 0)
			in.resize(0);
		uint8 u8;
		uint32 u32;
		sint32 s32;
		std::string s;
		// The overload of serial is picked at compile time from the variable's type, so Kind has
		// to choose the variable at run time.
		switch (c.Kind)
		{
			case 0:
				EXPECT_THROW(in.serial(u8), EStreamOverflow) << c.Name;
				break;
			case 1:
				EXPECT_THROW(in.serial(u32), EStreamOverflow) << c.Name;
				break;
			case 2:
				EXPECT_THROW(in.serial(s), EStreamOverflow) << c.Name;
				break;
			case 3:
				EXPECT_THROW(in.serial(s32), EStreamOverflow) << c.Name;
				break;
		}
	}
	// Out-of-range numbers saturate as a 32-bit runtime does.
	CMemStream in(true, true);
	const char* text = "4294967296 -5 ";
	in.fillFrom(reinterpret_cast<const uint8*>(text), uint32(std::strlen(text)));
	uint32 big = 0, neg = 0;
	in.serial(big, neg);
	// 4294967296 is one more than a uint32 holds and stops at the maximum.
	EXPECT_EQ(big, 0xFFFFFFFFu);
	// A negative number wraps instead: 4294967296 - 5 is 0xFFFFFFFB.
	EXPECT_EQ(neg, 0xFFFFFFFBu);
}

TEST(MemStream, CopiesShareBytesUntilOneWrites)
{
	CMemStream a;
	uint32 v = 0x11111111;
	a.serial(v);
	CMemStream b(a);
	CMemStream c;
	c = a;
	uint32 w = 0x22222222;
	// The copy took over the position 4 as well, so this appends. The copy in c is first moved
	// back to 0 and overwrites its own bytes.
	b.serial(w);
	c.seek(0, IStream::begin);
	c.serial(w);
	EXPECT_EQ(bytesOf(a), (std::vector<uint8>{0x11, 0x11, 0x11, 0x11}));
	EXPECT_EQ(b.length(), 8u);
	EXPECT_EQ(bytesOf(c), (std::vector<uint8>{0x22, 0x22, 0x22, 0x22}));

	// Switching a copy to reading leaves the source writable where it was.
	CMemStream d(a);
	d.switchMode();
	a.serial(w);
	EXPECT_EQ(d.length(), 4u);
	EXPECT_EQ(a.length(), 8u);

	a.swap(b);
	EXPECT_EQ(bytesOf(a), (std::vector<uint8>{0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22}));
	// Swapping a stream with itself must not lose its bytes.
	a.swap(a);
	EXPECT_EQ(a.length(), 8u);
}

TEST(MemStream, SwitchModeSeekAndClear)
{
	CMemStream s;
	uint8 five[5] = {1, 2, 3, 4, 5};
	s.serialBuffer(five, 5);
	EXPECT_TRUE(s.seek(0, IStream::end));
	EXPECT_EQ(s.getPos(), 5);
	// Positions run from 0 to the length, 5 included. One past the end, 6, and 5 - 6 = -1 are
	// refused, and a refused seek leaves the position alone.
	EXPECT_FALSE(s.seek(1, IStream::end));
	EXPECT_FALSE(s.seek(6, IStream::begin));
	EXPECT_FALSE(s.seek(-6, IStream::current));
	EXPECT_EQ(s.getPos(), 5);
	s.switchMode();
	EXPECT_TRUE(s.isReading());
	EXPECT_EQ(s.length(), 5u);
	EXPECT_EQ(s.getPos(), 0);
	// Two before the end of five bytes is index 3, which holds 4.
	EXPECT_TRUE(s.seek(-2, IStream::end));
	uint8 b = 0;
	s.serial(b);
	EXPECT_EQ(b, 4);
	s.switchMode();
	EXPECT_FALSE(s.isReading());
	// Back in writing mode the position is the end, not index 4 where reading stopped, so new data
	// is appended.
	EXPECT_EQ(s.getPos(), 5);

	// A resize below the position never lets a write run past the bytes.
	s.resize(2);
	uint32 v = 7;
	s.serial(v);
	// The write starts at the old position 5 and covers 5 to 8, which makes nine bytes although
	// the resize left two.
	EXPECT_EQ(s.length(), 9u);

	s.clear();
	EXPECT_EQ(s.length(), 0u);
	s.switchMode();
	s.clear();
	EXPECT_EQ(s.length(), 0u); // an input stream is left empty
}

TEST(MemStream, ReadsPastTheEnd)
{
	CMemStream in(true);
	const uint8 three[] = {1, 2, 3};
	in.fillFrom(three, 3);
	// A recognizable pattern, so that even a partial copy into v would show.
	uint32 v = 0xAAAAAAAA;
	EXPECT_THROW(in.serial(v), EStreamOverflow);
	EXPECT_EQ(v, 0xAAAAAAAAu);
	EXPECT_EQ(in.getPos(), 0); // a failed read changes nothing
	uint8 buf[4];
	try
	{
		in.serialBuffer(buf, 4);
		FAIL();
	}
	catch (const EStreamOverflow& e)
	{
		EXPECT_NE(std::string(e.what()).find("CMemStream serialBuffer overflow: Read past 3 bytes"), std::string::npos);
	}
	// A length larger than what remains allocates nothing.
	const uint8 hugeString[] = {0xFF, 0xFF, 0xFF, 0x7F, 'a'};
	CMemStream s(true);
	s.fillFrom(hugeString, sizeof(hugeString));
	std::string str;
	EXPECT_THROW(s.serial(str), EStreamOverflow);
}

TEST(MemStream, WritingHugeStringsIsRefused)
{
	CMemStream bin, txt(false, true);
	std::string ok(1000000, 'a'), tooLong(1000001, 'a');
	EXPECT_NO_THROW(bin.serial(ok));
	EXPECT_THROW(bin.serial(tooLong), EInvalidDataStream);
	EXPECT_THROW(txt.serial(tooLong), EInvalidDataStream);
	ucstring u(1000001, u'a');
	EXPECT_THROW(txt.serial(u), EInvalidDataStream);
	// The refused string left nothing behind, not even its length: only the accepted one counts.
	EXPECT_EQ(bin.length(), 4u + 1000000u);
}

TEST(MemStream, NestedStreamRoundTripAndDamage)
{
	CMemStream inner;
	uint32 payload = 0xCAFEBABE;
	inner.serial(payload);
	CMemStream outer;
	outer.serialMemStream(inner);
	CMemStream empty;
	outer.serialMemStream(empty);
	// The size and payload of inner, then the size 0 of empty, which has no bytes after it.
	EXPECT_EQ(outer.length(), 4u + 4u + 4u);
	outer.switchMode();
	CMemStream back(true), backEmpty(true);
	outer.serialMemStream(back);
	outer.serialMemStream(backEmpty);
	EXPECT_TRUE(back.isReading());
	EXPECT_EQ(back.length(), 4u);
	uint32 got = 0;
	back.serial(got);
	EXPECT_EQ(got, payload);
	EXPECT_EQ(backEmpty.length(), 0u); // nothing of its default bytes left

	// Truncated, and a size beyond the data.
	std::vector<uint8> bytes = bytesOf(outer);
	// Two bytes end inside the size field. Six hold the whole size, 4, but only two of the four
	// payload bytes.
	for (uint32 cut : {2u, 6u})
	{
		CMemStream in(true);
		in.fillFrom(bytes.data(), cut);
		CMemStream target(true);
		EXPECT_THROW(in.serialMemStream(target), EStreamOverflow) << cut;
	}
	// The highest byte of the size, so 4 becomes 0x7F000004.
	bytes[3] = 0x7F;
	CMemStream in(true);
	in.fillFrom(bytes.data(), uint32(bytes.size()));
	CMemStream target(true);
	EXPECT_THROW(in.serialMemStream(target), EStreamOverflow);
}

TEST(MemStream, DumpBytes)
{
	CMemStream s;
	uint8 two[] = {0x0A, 0xFF};
	s.serialBuffer(two, 2);
	// Each byte takes two places, padded with a blank, and a blank follows it.
	EXPECT_EQ(s.dumpBytes(true), " A FF ");
	CMemStream t;
	uint8 text[] = {0x41, 0x0A};
	t.serialBuffer(text, 2);
	// A byte that cannot be printed, here the line feed, shows as a point.
	EXPECT_EQ(t.dumpBytes(false), "A.");
}

TEST(MemStream, OwnBytesAsSource)
{
	// A stream written into itself, and refilled from its own bytes.
	CMemStream s(false, false, 16);
	uint8 first[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
	s.serialBuffer(first, 12);
	// Needs 12 + 4 + 12 = 28 bytes with a capacity of 16, so the buffer grows while its own bytes
	// are the source. A source address taken before the growth would be stale.
	s.serialMemStream(s);
	EXPECT_EQ(s.length(), 12u + 4u + 12u);
	EXPECT_EQ(s.buffer()[16], 1);
	EXPECT_EQ(s.buffer()[27], 12);

	CMemStream in(true);
	in.fillFrom(first, 12);
	// The source overlaps the destination, so the eight bytes must survive being moved down by
	// four.
	in.fillFrom(in.buffer() + 4, 8);
	EXPECT_EQ(bytesOf(in), (std::vector<uint8>{5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(MemStream, AFreshInputStreamHoldsNothing)
{
	// Reading it would give bytes nobody wrote: it is empty, in every build.
	for (bool stringMode : {false, true})
	{
		// The 32 is room reserved, not content, so the length stays 0.
		CMemStream in(true, stringMode, 32);
		EXPECT_EQ(in.length(), 0u);
		uint64 a = 1;
		EXPECT_THROW(in.serial(a), EStream);
	}
	// Filled again with no bytes, it has none left to read.
	CMemStream refilled(true);
	const uint8 some[4] = {1, 2, 3, 4};
	refilled.fillFrom(some, 4);
	refilled.fillFrom(some, 0);
	EXPECT_EQ(refilled.length(), 0u);
	uint64 a = 1;
	EXPECT_THROW(refilled.serial(a), EStream);
}

/*
 * Checks the serial streams of the library from both ends: the exact bytes that values turn into,
 * and what a reader does with good, cut or damaged bytes. Most tests write through a
 * CVectorStream, or hand it a byte list to read, and compare its Bytes or Pos, the values or the
 * exception text. The records declared here have a single serial method that serves both
 * directions, so the order of calls in it is the layout. Later tests cover version policy, the
 * events of XML mode, CObjectVector, and the messages of errors met in files. The version policy
 * is shared by the streams, so a test that changes it must put it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"
#include "vector_stream.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"
#include "vyx/misc/stream.h"

using namespace VXMISC;
using VXTEST::CRecordingXmlStream;
using VXTEST::CVectorStream;

namespace
{

using Bytes = std::vector<uint8>;

// Runs the callback on a fresh writing stream and hands back what it produced, so a case can state
// its input as a lambda and its output as a byte list.
Bytes writeBytes(const std::function<void(IStream&)>& write)
{
	CVectorStream s;
	write(s);
	return s.Bytes;
}

// The fixed sint32 base makes the enum four bytes wide. Black is 3, which the "enum 3" case
// expects as 3, 0, 0, 0.
enum TColour : sint32
{
	Red,
	Green,
	Blue,
	Black
};

// A nested record with its own version number, used as a vector element and as a set key. The
// ordering compares A first and B on a tie, so it treats two records as equivalent exactly when
// operator== does.
struct CInner
{
	uint32 A = 0;
	std::string B;
	void serial(IStream& f)
	{
		f.serialVersion(1);
		f.serial(A, B);
	}
	bool operator==(const CInner& o) const = default;
	bool operator<(const CInner& o) const { return A < o.A || (A == o.A && B < o.B); }
};

// One of everything the stream encodes.
struct CEverything
{
	bool Flag = false;
	char C = 0;
	sint8 S8 = 0;
	uint8 U8 = 0;
	sint16 S16 = 0;
	uint16 U16 = 0;
	sint32 S32 = 0;
	uint32 U32 = 0;
	sint64 S64 = 0;
	uint64 U64 = 0;
	float F = 0;
	double D = 0;
	std::string Str;
	ucstring UStr;
	TColour Colour = Red;
	std::vector<uint32> Values;
	std::vector<bool> Bools;
	std::vector<uint8> Raw;
	std::vector<sint8> SignedRaw;
	std::list<std::string> Names;
	std::set<uint32> Ids;
	std::map<uint32, std::string> Labels;
	std::vector<CInner> Inners;
	std::vector<std::vector<sint16>> Grid;
	std::set<CInner> InnerSet;

	// Both writes and reads, so moving a call here changes both directions together, and the round
	// trip alone would not notice it. The fixed byte lists further down are what pin the encoding.
	void serial(IStream& f)
	{
		// The default policy lets older versions through, so the refusal has to be made here. When
		// the damage test zeroes the first byte, version 0 arrives and ends in this exception,
		// which callers catch as an EStream.
		if (f.serialVersion(3) < 3)
			throw EInvalidDataStream(f, "layout too old for this test");
		// A read of any other number throws, so damage to these four bytes ends the read before a
		// field is touched.
		f.serialCheckValue(uint32(0x45564552));
		f.serial(Flag, C, S8, U8, S16, U16, S32, U32);
		f.serial(S64, U64, F, D, Str, UStr);
		f.serialEnum(Colour);
		f.serialCont(Values);
		f.serialCont(Bools);
		f.serialCont(Raw);
		f.serialCont(SignedRaw);
		f.serialCont(Names);
		f.serialCont(Ids);
		f.serialCont(Labels);
		f.serialCont(Inners);
		f.serial(Grid);
		f.serialCont(InnerSet);
	}
	bool operator==(const CEverything& o) const = default;
};

// The values include negatives, numbers near the type limits, an empty string and an empty row, so
// that lost signs, cut high bytes or mishandled zero counts show up in the comparison.
CEverything sample()
{
	CEverything e;
	e.Flag = true;
	e.C = 'x';
	e.S8 = -5;
	e.U8 = 250;
	e.S16 = -30000;
	e.U16 = 60000;
	e.S32 = -2000000000;
	e.U32 = 4000000000u;
	e.S64 = -(sint64(1) << 60);
	e.U64 = ~uint64(0) - 7;
	e.F = 1.5f;
	e.D = -1.0 / 3.0;
	e.Str = "hello";
	e.UStr = ucstring(u"h\u00e9\u20ac");
	e.Colour = Blue;
	e.Values = {1, 2, 3, 0xdeadbeef};
	// Eleven flags do not fill whole bytes: packed from the low bit they give 0x59 for the first
	// eight and 0x03 for the last three.
	e.Bools = {true, false, false, true, true, false, true, false, true, true, false};
	e.Raw = {0, 1, 255};
	e.SignedRaw = {-1, 0, 127};
	e.Names = {"a", "", "ccc"};
	// A set iterates in sorted order, so these ids are written as 3, 5, 7 whatever the order here.
	e.Ids = {7, 3, 5};
	e.Labels = {{1, "one"}, {20, "twenty"}};
	e.Inners = {{1, "x"}, {2, ""}};
	e.Grid = {{1, -2}, {}, {3}};
	e.InnerSet = {{5, "five"}, {4, "four"}};
	return e;
}

Bytes sampleBytes()
{
	return writeBytes(
	    [](IStream& f)
	    {
		    CEverything e = sample();
		    f.serial(e);
	    });
}

} // namespace

TEST(Stream, BasicValuesHaveTheirExactBytes)
{
	struct Case
	{
		const char* Name;
		std::function<void(IStream&)> Write;
		Bytes Expected;
	};
	// Numbers go low byte first. A version up to 254 takes one byte; from 255 on, 0xff is followed
	// by the version in four bytes, so 300, which is 0x12c, becomes ff 2c 01 00 00. 255 itself
	// needs the long form because its single byte is the escape mark.
	const Case cases[] = {
	    {"version 254", [](IStream& f) { f.serialVersion(254); }, {0xfe}},
	    {"version 255", [](IStream& f) { f.serialVersion(255); }, {0xff, 0xff, 0, 0, 0}},
	    {"version 300", [](IStream& f) { f.serialVersion(300); }, {0xff, 0x2c, 0x01, 0, 0}},
	    {"empty string",
	     [](IStream& f)
	     {
		     std::string s;
		     f.serial(s);
	     },
	     {0, 0, 0, 0}},
	    {"string ab",
	     [](IStream& f)
	     {
		     std::string s = "ab";
		     f.serial(s);
	     },
	     {2, 0, 0, 0, 0x61, 0x62}},
	    {"derived string",
	     [](IStream& f)
	     {
		     // A class derived from std::string has no serial method of its own and must be
		     // written in the string form, with the same bytes as the case above.
		     struct CRich : public std::string
		     {
		     } s;
		     s.assign("ab");
		     f.serial(s);
	     },
	     {2, 0, 0, 0, 0x61, 0x62}},
	    {"ucstring e acute",
	     [](IStream& f)
	     {
		     // The count is in characters, not bytes: one character gives a count of 1 and then
		     // two bytes.
		     ucstring s(1, ucchar(0xe9));
		     f.serial(s);
	     },
	     {1, 0, 0, 0, 0xe9, 0}},
	    {"enum 3",
	     [](IStream& f)
	     {
		     TColour c = Black;
		     f.serialEnum(c);
	     },
	     {3, 0, 0, 0}},
	    {"check value", [](IStream& f) { f.serialCheckValue(uint32(0x12345678)); }, {0x78, 0x56, 0x34, 0x12}},
	    {"bool vector",
	     [](IStream& f)
	     {
		     // Flags are packed eight to a byte from the low bit up. Index 0 sets bit 0 of the
		     // first byte, 0x01; indexes 8 and 9 set bits 0 and 1 of the second, 0x03.
		     std::vector<bool> v(10, false);
		     v[0] = v[8] = v[9] = true;
		     f.serialCont(v);
	     },
	     {0x0a, 0, 0, 0, 0x01, 0x03}},
	    {"empty bool vector",
	     [](IStream& f)
	     {
		     std::vector<bool> v;
		     f.serialCont(v);
	     },
	     {0, 0, 0, 0}},
	    {"vector of two uint32",
	     [](IStream& f)
	     {
		     std::vector<uint32> v = {1, 2};
		     f.serialCont(v);
	     },
	     {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
	    {"map",
	     [](IStream& f)
	     {
		     // Pairs follow the count as key then value with nothing between them: 1 pair, key 5,
		     // then the string as its length 1 and 'z'.
		     std::map<uint32, std::string> m = {{5, "z"}};
		     f.serialCont(m);
	     },
	     {1, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 'z'}},
	    {"uint16 sint16",
	     [](IStream& f)
	     {
		     uint16 a = 0x1234;
		     sint16 b = -2;
		     f.serial(a, b);
	     },
	     {0x34, 0x12, 0xfe, 0xff}},
	    {"sint64",
	     [](IStream& f)
	     {
		     sint64 v = -2;
		     f.serial(v);
	     },
	     {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
	    {"float double",
	     [](IStream& f)
	     {
		     // The IEEE patterns are 0x3f800000 and 0x4000000000000000, written low byte first, so
		     // the nonzero bytes come last.
		     float a = 1.0f;
		     double b = 2.0;
		     f.serial(a, b);
	     },
	     {0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0x40}},
	    {"bool",
	     [](IStream& f)
	     {
		     bool a = true, b = false;
		     f.serial(a, b);
	     },
	     {1, 0}},
	    {"sized buffer",
	     [](IStream& f)
	     {
		     uint8 buf[3] = {7, 8, 9};
		     f.serialSizedBuffer(buf, 3);
	     },
	     {3, 0, 0, 0, 7, 8, 9}},
	};
	for (const Case& c : cases)
		EXPECT_EQ(writeBytes(c.Write), c.Expected) << c.Name;
}

TEST(Stream, ReadsVersionsAndTheirEscape)
{
	// The escaped version takes five bytes, so the second read must start at the sixth, 0xfe. The
	// argument 1000 is the newest version the reader accepts, which keeps both values clear of the
	// version check.
	CVectorStream in(true, {0xff, 0x2c, 0x01, 0, 0, 0xfe});
	EXPECT_EQ(in.serialVersion(1000), 300u);
	EXPECT_EQ(in.serialVersion(1000), 254u);
}

TEST(Stream, EverythingRoundTripsInStreamsOfKnownAndUnknownSize)
{
	Bytes bytes = sampleBytes();
	for (bool known : {true, false})
	{
		CVectorStream in(true, bytes, known);
		CEverything e;
		in.serial(e);
		EXPECT_EQ(e, sample()) << "known size " << known;
		// Equal values are not enough: a reader that stopped short or ran past the record would
		// misplace whatever follows it in a stream.
		EXPECT_EQ(in.Pos, bytes.size());
	}
}

TEST(Stream, TruncatedAndCorruptedDataThrowStreamErrors)
{
	Bytes bytes = sampleBytes();
	// Every truncation fails with a stream error, whether the stream knows its size or not.
	for (bool known : {true, false})
		for (size_t len = 0; len < bytes.size(); ++len)
		{
			// The length stops one short of the full record, since the full record would read
			// without error.
			CVectorStream in(true, Bytes(bytes.begin(), bytes.begin() + len), known);
			CEverything e;
			EXPECT_THROW(in.serial(e), EStream) << "length " << len;
		}
	// Any byte damaged: the read either succeeds or throws a stream error, with bounded memory.
	for (uint8 damage : {uint8(0xff), uint8(0x80), uint8(0x00)})
		for (size_t at = 0; at < bytes.size(); ++at)
		{
			Bytes damaged = bytes;
			// XOR with 0xff flips all the bits and with 0x80 just the top one, while 0 stands for
			// clearing the byte. A count byte of 4 thus becomes 0xfb, 0x84 or 0.
			damaged[at] = damage ? uint8(damaged[at] ^ damage) : uint8(0);
			for (bool known : {true, false})
			{
				CVectorStream in(true, damaged, known);
				CEverything e;
				// Success is a valid outcome, because a changed byte inside a plain number is just
				// another number.
				try
				{
					in.serial(e);
				}
				catch (const EStream&)
				{
				}
				// The limit is 4,194,304 elements in total. A Values count of 4 with 0x80 flipped
				// into its third byte becomes 8,388,612, so reserving that count before the data
				// is read would break the limit.
				EXPECT_LT(e.Str.capacity() + e.Values.capacity() + e.Raw.capacity() + e.Inners.capacity(), size_t(1)
				                                                                                               << 22)
				    << "byte " << at;
			}
		}
}

TEST(Stream, CountsAreCheckedAgainstWhatRemains)
{
	// A vector count of 1000 in a stream of 100 bytes.
	Bytes hundred(100, 0);
	// The count is 0x3e8 with its low byte first, which is 1000.
	hundred[0] = 0xe8;
	hundred[1] = 0x03;
	{
		CVectorStream in(true, hundred);
		std::vector<uint32> v;
		try
		{
			in.serialCont(v);
			FAIL() << "no overflow";
		}
		catch (const EStreamOverflow& e)
		{
			// 96 is the 100 bytes less the four of the count. The size named is the element count
			// itself, not the 4,000 bytes that 1000 values of uint32 would take.
			EXPECT_STREQ(e.what(), "test.bin: truncated or damaged: a size of 1,000 bytes where 96 remain "
			                       "(stream does not contain at least 1000 bytes for check)");
		}
		// The check comes before the vector grows, so a refused count leaves it empty.
		EXPECT_TRUE(v.empty());
	}
	// 90 bytes already read: a string of 50 fits the whole size but not what remains.
	{
		Bytes b(100, 0);
		// The length sits at bytes 90 to 93, so 6 bytes remain after it. 50 is below the total of
		// 100 but above those 6, which tells a check against the rest from one against the whole.
		b[90] = 50;
		CVectorStream in(true, b);
		in.Pos = 90;
		std::string s;
		EXPECT_THROW(in.serial(s), EStreamOverflow);
		EXPECT_TRUE(s.empty());
	}
	// Negative counts are damaged data.
	{
		// Four 0xff bytes are -1 as a signed count. That is reported as invalid data, not as an
		// overflow.
		CVectorStream in(true, {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0});
		std::vector<CInner> v;
		EXPECT_THROW(in.serialCont(v), EInvalidDataStream);
	}
}

TEST(Stream, HugeLengthsInAStreamOfUnknownSizeAllocateOnlyWhatIsRead)
{
	// The first four bytes are 0x7ffffff0, about two billion and still positive as a signed count,
	// so the test for negative counts does not stop it. Just eight bytes of data follow.
	const Bytes huge = {0xf0, 0xff, 0xff, 0x7f, 1, 2, 3, 4, 5, 6, 7, 8};
	// The targets live outside the callbacks so that their capacity can still be measured after
	// the exceptions.
	std::string s;
	std::vector<uint8> raw;
	std::vector<bool> bools;
	std::vector<CInner> inners;
	ucstring us;
	const std::function<void(IStream&)> reads[] = {
	    [&](IStream& f) { f.serial(s); },         [&](IStream& f) { f.serialCont(raw); },
	    [&](IStream& f) { f.serialCont(bools); }, [&](IStream& f) { f.serialCont(inners); },
	    [&](IStream& f) { f.serial(us); },
	};
	for (const auto& read : reads)
	{
		CVectorStream in(true, huge, false);
		EXPECT_THROW(read(in), EStream);
	}
	EXPECT_LT(s.capacity(), size_t(1) << 20);
	EXPECT_LT(raw.capacity(), size_t(1) << 20);
	// The capacity of a bool vector is counted in bits, so this limit amounts to 2 MiB.
	EXPECT_LT(bools.capacity(), size_t(1) << 24);
	EXPECT_LT(inners.capacity(), size_t(1) << 12);
	EXPECT_LT(us.capacity(), size_t(1) << 20);
}

// Covers both directions of a version mismatch under the default policy, then under the reverse
// one. The first value of the policy makes older data throw, the second newer data.
TEST(Stream, VersionPolicy)
{
	struct CVersioned
	{
		uint32 Read = 0;
		void serial(IStream& f) { Read = f.serialVersion(2); }
	};
	{
		CVectorStream in(true, {3});
		CVersioned v;
		try
		{
			in.serial(v);
			FAIL() << "newer version accepted";
		}
		catch (const ENewerStream& e)
		{
			EXPECT_STREQ(e.what(), "test.bin: written by a newer version (record version 3, this build reads up to 2) "
			                       "(In Stream: test.bin: The version in stream is newer than the class)");
			EXPECT_EQ(e.SourceName, "test.bin");
		}
	}
	{
		// Under the default policy an older version is not an error: serialVersion returns the 1
		// it read, and the class decides what to do with it.
		CVectorStream in(true, {1});
		CVersioned v;
		in.serial(v);
		EXPECT_EQ(v.Read, 1u);
	}
	bool older, newer;
	IStream::getVersionPolicy(older, newer);
	EXPECT_FALSE(older);
	EXPECT_TRUE(newer);
	// The setting is static and outlives this test. From here to the restoring call the test must
	// not return early.
	IStream::setVersionPolicy(true, false);
	{
		CVectorStream in(true, {1, 3});
		CVersioned v;
		try
		{
			in.serial(v);
			// FAIL would return from the test and skip the restoring call at the end, so this
			// records the failure and goes on.
			ADD_FAILURE() << "older version accepted";
		}
		catch (const EOlderStream& e)
		{
			EXPECT_STREQ(e.what(), "test.bin: written by an older version (record version 1, this build reads from 2) "
			                       "(In Stream: test.bin: The version in stream is older than the class)");
		}
		// The refused read has already consumed its byte, so this one gets the 3. It is newer than
		// 2, but newer versions no longer throw.
		in.serial(v);
		EXPECT_EQ(v.Read, 3u);
	}
	// Later tests expect a newer version to throw, so the defaults must be back before this one
	// ends.
	IStream::setVersionPolicy(false, true);
}

TEST(Stream, CheckValueMismatchIsInvalidData)
{
	// The bytes read as 0x12345679, one more than the expected value.
	CVectorStream in(true, {0x79, 0x56, 0x34, 0x12}, true, "");
	try
	{
		in.serialCheckValue(uint32(0x12345678));
		FAIL() << "mismatch accepted";
	}
	catch (const EInvalidDataStream& e)
	{
		EXPECT_STREQ(e.what(), "In Stream: : Invalid data format");
	}
}

TEST(Stream, StringsUpToAMillionBytesAreWritten)
{
	CVectorStream out;
	std::string ok(1000000, 'a');
	out.serial(ok);
	// The limit itself is allowed: 1,000,000 characters plus the four bytes of the length.
	EXPECT_EQ(out.Bytes.size(), 1000004u);

	std::string tooLong(1000001, 'a');
	// The limit applies to the number of characters, and the message gives that number, although
	// the text takes two bytes for each.
	ucstring tooLongU(1000001, ucchar('a'));
	CVectorStream out2;
	try
	{
		out2.serial(tooLong);
		FAIL();
	}
	catch (const EInvalidDataStream& e)
	{
		EXPECT_STREQ(e.what(), "IStream: Trying to write a string of 1000001 bytes");
	}
	try
	{
		out2.serial(tooLongU);
		FAIL();
	}
	catch (const EInvalidDataStream& e)
	{
		EXPECT_STREQ(e.what(), "IStream: Trying to write an ucstring of 1000001 bytes");
	}
	// The length is tested before anything is written, so a caller that catches the error has no
	// stray count in its output.
	EXPECT_TRUE(out2.Bytes.empty());
}

TEST(Stream, SizedBufferNeverOverrunsTheCallersBuffer)
{
	uint8 buf[6] = {1, 1, 1, 1, 1, 1};
	{
		CVectorStream in(true, {2, 0, 0, 0, 9, 8});
		// The 4 is the room in the buffer, not the length expected. The stream says 2, so two
		// bytes are filled and buf[2] keeps its 1.
		in.serialSizedBuffer(buf, 4);
		EXPECT_EQ(buf[0], 9);
		EXPECT_EQ(buf[1], 8);
		EXPECT_EQ(buf[2], 1);
	}
	{
		CVectorStream in(true, {5, 0, 0, 0, 1, 2, 3, 4, 5});
		// The stored length 5 exceeds the room of 4. The refusal comes before any copying: the
		// first byte stays 0, and the 0xaa bytes beyond the room show an overrun.
		uint8 guarded[6] = {0, 0, 0, 0, 0xaa, 0xaa};
		EXPECT_THROW(in.serialSizedBuffer(guarded, 4), EInvalidDataStream);
		EXPECT_EQ(guarded[0], 0);
		EXPECT_EQ(guarded[4], 0xaa);
	}
}

TEST(Stream, ExceptionReasons)
{
	CVectorStream named(true, {}, true, "shape.shape");
	EXPECT_STREQ(EStream().what(), "Stream Error");
	// A named stream puts its name and a short verdict in front and keeps the full reason in
	// brackets; SourceName carries the name on its own.
	EXPECT_STREQ(EStream(named).what(), "shape.shape: damaged (In Stream: shape.shape: Stream Error)");
	CVectorStream unnamed(true, {}, true, "");
	EXPECT_STREQ(EStream(unnamed).what(), "In Stream: : Stream Error");
	EXPECT_EQ(EStream(named).SourceName, "shape.shape");
	EXPECT_STREQ(EStreamOverflow().what(), "Stream Overflow Error");

	// A stream without seek support.
	struct CNoSeek : public IStream
	{
		CNoSeek() : IStream(true) {}
		void serialBuffer(uint8*, uint32) override {}
		void serialBit(bool&) override {}
	} noSeek;
	try
	{
		noSeek.getPos();
		FAIL();
	}
	catch (const ESeekNotSupported& e)
	{
		EXPECT_STREQ(e.what(), "In Stream: : Seek fonctionnality is not supported");
	}
	EXPECT_THROW(noSeek.seek(0, IStream::begin), ESeekNotSupported);
	EXPECT_EQ(noSeek.getStreamSize(), 0u);
}

TEST(Stream, XmlHooksNameTheStructure)
{
	CRecordingXmlStream out;
	out.serialVersion(2);
	out.serialCheckValue(uint32(1));
	std::vector<uint32> v = {4, 5};
	out.serialCont(v);
	std::set<uint8> s = {1};
	out.serialCont(s);
	std::map<uint8, uint8> m = {{1, 2}};
	out.serialCont(m);
	// "<NAME" opens a node head, "@size" is an attribute, ">" ends the head and "/" closes the
	// node. Map entries give a KEY node and then an ELM node, with no node around the pair.
	const std::vector<std::string> expected = {
	    "<VERSION", ">",    "/",     "<CHECK", ">",    "/",          "<VECTOR", "@size", ">",    "<ELM", ">",
	    "/",        "<ELM", ">",     "/",      "/",    "<CONTAINER", "@size",   ">",     "<ELM", ">",    "/",
	    "/",        "<MAP", "@size", ">",      "<KEY", ">",          "/",       "<ELM",  ">",    "/",    "/"};
	EXPECT_EQ(out.Events, expected);
	// The byte vectors open no node.
	out.Events.clear();
	std::vector<uint8> raw = {1};
	out.serialCont(raw);
	EXPECT_TRUE(out.Events.empty());
}

TEST(Stream, CopyAssignAndSwap)
{
	CRecordingXmlStream xml(true);
	CVectorStream plain(false);

	// A copy takes over the reading direction but not XML mode.
	CVectorStream copy(xml);
	EXPECT_TRUE(copy.isReading());
	EXPECT_FALSE(copy.isXmlMode());

	CRecordingXmlStream assigned(false);
	// The casts pick the assignment of the base class. XML mode belongs to the target and stays
	// on, although the source has it off.
	static_cast<IStream&>(assigned) = static_cast<const IStream&>(plain);
	EXPECT_FALSE(assigned.isReading());
	EXPECT_TRUE(assigned.isXmlMode());

	// Unlike copying and assigning, swap exchanges XML mode as well as the direction.
	xml.IStream::swap(plain);
	EXPECT_FALSE(xml.isReading());
	EXPECT_FALSE(xml.isXmlMode());
	EXPECT_TRUE(plain.isReading());
	EXPECT_TRUE(plain.isXmlMode());
	plain.IStream::swap(plain);
	EXPECT_TRUE(plain.isReading());
}

namespace
{
// Alive rises in each constructor and falls in the destructor, so it equals the number of living
// objects. Assignment leaves it alone because it creates none. The tests expect it to start and
// end at 0.
struct CCounted
{
	static inline int Alive = 0;
	int V = 7;
	CCounted() { ++Alive; }
	CCounted(const CCounted& o) : V(o.V) { ++Alive; }
	CCounted(CCounted&& o) noexcept : V(o.V) { ++Alive; }
	CCounted& operator=(const CCounted&) = default;
	~CCounted() { --Alive; }
};
} // namespace

TEST(ObjectVector, ExactSizeAlignedAndBounded)
{
	CObjectVector<uint8, false> bytes;
	bytes.resize(5);
	EXPECT_EQ(bytes.size(), 5u);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes.getPtr()) % 16, 0u);
	const uint8 src[5] = {1, 2, 3, 4, 5};
	bytes.copy(0, 5, src);
	bytes.resize(3);
	EXPECT_EQ(bytes[2], 3);
	CObjectVector<uint8, false> copied(bytes);
	EXPECT_EQ(copied.size(), 3u);
	EXPECT_EQ(copied[1], 2);
	// Resizing to nothing also gives up the storage, so the pointer becomes null.
	bytes.resize(0);
	EXPECT_EQ(bytes.getPtr(), nullptr);
	EXPECT_EQ(bytes.size(), 0u);

	// A copy beyond the size is refused by an assertion and writes nothing past the elements.
	VXTEST::CAssertCounter asserts;
	// Five elements from index 2 would end at 7 in a vector of 3. After the assertion the copy is
	// cut to what fits: copied[2] changes from 3 to 1, the first source byte.
	copied.copy(2, 5, src);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "dstLast<=_Size");
	EXPECT_EQ(copied[2], 1);
}

TEST(ObjectVector, ObjectsAreBuiltAndDestroyed)
{
	{
		CObjectVector<CCounted> v;
		v.resize(4);
		EXPECT_EQ(CCounted::Alive, 4);
		v[0].V = 9;
		// Shrinking destroys the two elements beyond the new size and keeps the values of the
		// first two, so the 9 survives.
		v.resize(2);
		EXPECT_EQ(CCounted::Alive, 2);
		EXPECT_EQ(v[0].V, 9);
		CObjectVector<CCounted> w(v);
		EXPECT_EQ(CCounted::Alive, 4);
		// Both vectors hold two objects before and after, so the total stays 4; leaked or doubly
		// destroyed elements would shift it.
		w = v;
		EXPECT_EQ(CCounted::Alive, 4);
	}
	EXPECT_EQ(CCounted::Alive, 0);
}

// A record whose reader refuses a grid larger than it can hold.
struct CGridRecord
{
	std::string Name;
	uint32 Size = 0;
	void serial(IStream& f)
	{
		// The outermost node, so in an XML file it must be the root. The case with an OTHER root
		// fails on this name.
		f.xmlPush("GRID");
		f.serialVersion(5);
		f.serial(Name, Size);
		// Checked on reading alone, so the test can write a record of size 100 through this same
		// method and get a file that is well formed but refused.
		if (f.isReading() && Size > 64)
			throw EInvalidDataStream(f, "CGridRecord: bad grid size");
		f.xmlPop();
	}
};

TEST(Stream, ErrorsReadingAFileNameItAndSayWhatIsWrong)
{
	const std::filesystem::path dir = VXTEST::workDir() / "stream_errors";
	std::filesystem::create_directories(dir);
	const std::string binary = (dir / "grid.bin").string(), xml = (dir / "grid.xml").string();
	CGridRecord damaged{"g", 100};
	// Version 5, then a name length of 0x82eb84d2, which is 2,196,473,042. The 1204 zero bytes
	// appended next are what the message reports as remaining.
	Bytes hugeName = {5, 0xd2, 0x84, 0xeb, 0x82};
	hugeName.resize(hugeName.size() + 1204, 0);
	auto writeRaw = [&](const Bytes& bytes)
	{
		// The file object ends with the lambda, which closes the file before the reading half of
		// the case opens it.
		COFile out(binary);
		out.serialBuffer(const_cast<uint8*>(bytes.data()), uint32(bytes.size()));
	};
	auto writeText = [&](const std::string& text)
	{
		COFile out(xml);
		out.serialBuffer(reinterpret_cast<uint8*>(const_cast<char*>(text.data())), uint32(text.size()));
	};
	const std::string badXml = "<?xml version=\"1.0\"?>\n<GRID></X>";
	// The parser's own wording is taken from a parse of the same text in memory, so the expected
	// message does not depend on the XML library's phrasing.
	std::string parserText;
	try
	{
		CMemStream unnamed(true);
		unnamed.fillFrom(reinterpret_cast<const uint8*>(badXml.data()), uint32(badXml.size()));
		CIXml x;
		x.init(unnamed);
	}
	catch (const EXmlParsingError& e)
	{
		parserText = e.what();
	}
	ASSERT_FALSE(parserText.empty());
	// Read as a file, as XML, or as the file's bytes taken into memory.
	enum class EVia
	{
		File,
		Xml,
		Memory
	};
	struct SCase
	{
		const char* Why;
		std::function<void()> Write;
		// A reference to one of the two path strings above, which outlive the table.
		const std::string& Path;
		EVia Via;
		std::string Message;
	};
	const SCase cases[] = {
	    {"truncated size", [&] { writeRaw(hugeName); }, binary, EVia::File,
	     binary + ": truncated or damaged: a size of 2,196,473,042 bytes where 1,204 remain "
	              "(stream does not contain at least 2196473042 bytes for check)"},
	    {"newer version", [&] { writeRaw({7}); }, binary, EVia::File,
	     binary + ": written by a newer version (record version 7, this build reads up to 5) (In Stream: " + binary +
	         ": The version in stream is newer than the class)"},
	    {"the class's own damage",
	     [&]
	     {
		     COFile out(binary);
		     out.serial(damaged);
	     },
	     binary, EVia::File, binary + ": damaged (In Stream: " + binary + ": CGridRecord: bad grid size)"},
	    {"the class's own damage in XML",
	     [&]
	     {
		     COFile out(xml);
		     COXml x;
		     ASSERT_TRUE(x.init(&out));
		     x.serial(damaged);
		     x.flush();
	     },
	     xml, EVia::Xml, xml + ": damaged (In Stream: " + xml + ": CGridRecord: bad grid size)"},
	    {"XML of another record", [&] { writeText("<?xml version=\"1.0\"?>\n<OTHER/>"); }, xml, EVia::Xml,
	     xml + ": Vyx XML Syntax error : root node has the wrong name : \"OTHER\" should have \"GRID\""},
	    {"malformed XML", [&] { writeText(badXml); }, xml, EVia::Xml, xml + ": " + parserText},
	    {"truncated in memory",
	     [&] {
		     // The version is complete but only two of the four length bytes are there, so the
		     // read runs out inside the length itself, before there is a size to check.
		     writeRaw({5, 4, 0});
	     },
	     binary, EVia::Memory, binary + ": truncated (Stream Overflow Error)"},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.Why);
		c.Write();
		CIFile in(c.Path);
		CGridRecord back;
		try
		{
			if (c.Via == EVia::Xml)
			{
				CIXml x;
				ASSERT_TRUE(x.init(in));
				x.serial(back);
			}
			else if (c.Via == EVia::Memory)
			{
				CMemStream mem(true);
				const uint32 size = in.getStreamSize();
				// prepareFillBuffer makes room for the whole file and returns where to put it, so
				// the bytes go straight into the memory stream.
				in.serialBuffer(mem.prepareFillBuffer(size), size);
				// Gives the memory stream the file's name, which the expected message and
				// SourceName both carry.
				mem.setStreamName(in.getStreamName());
				mem.serial(back);
			}
			else
				in.serial(back);
			ADD_FAILURE() << "read";
		}
		catch (const EStream& e)
		{
			EXPECT_EQ(std::string(e.what()), c.Message);
			EXPECT_EQ(e.SourceName, c.Path);
		}
	}
	// Each input file was closed at the end of its loop turn; Windows would refuse to delete one
	// still open.
	std::filesystem::remove_all(dir);
}

/*
 * Checks CBitMemStream, which packs values at bit positions instead of byte positions. Many tests
 * write, compare the raw bytes or call switchMode, and then read the same widths back in the same
 * order, since the data does not describe itself. Malformed input is built from literal bytes and
 * must raise an exception, while some misuse by the caller trips an assertion that is counted so
 * the test can go on. The last tests cover the text forms of a stream and the static switch for
 * traffic logging.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/bit_mem_stream.h"
#include "vyx/misc/command.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace
{

// length() counts a partly filled last byte, so its unused low bits are compared too, as zeros.
std::vector<uint8> bytesOf(const CBitMemStream& s)
{
	return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
}

CBitMemStream inputOf(std::vector<uint8> bytes)
{
	CBitMemStream in(true);
	in.fillFrom(bytes.data(), uint32(bytes.size()));
	return in;
}

} // namespace

TEST(BitMemStream, PacksMostSignificantBitFirst)
{
	CBitMemStream s;
	uint32 five = 5, one = 1;
	// 101 followed by 00001 gives 10100001, which is 0xA1.
	s.serial(five, 3);
	s.serial(one, 5);
	EXPECT_EQ(bytesOf(s), std::vector<uint8>{0xA1});
	s.switchMode();
	uint32 a = 0, b = 0;
	s.serial(a, 3);
	s.serial(b, 5);
	EXPECT_EQ(a, 5u);
	EXPECT_EQ(b, 1u);

	CBitMemStream t;
	bool bit = true;
	uint32 ones = 0xFFFF;
	// One bit plus sixteen makes 17, so a third byte is started with only its top bit set, 0x80.
	t.serialBit(bit);
	t.serial(ones, 16);
	EXPECT_EQ(bytesOf(t), (std::vector<uint8>{0xFF, 0xFF, 0x80}));
	EXPECT_EQ(t.length(), 3u);
	EXPECT_EQ(t.getPosInBit(), 17);

	// Only the low bits of a value are written.
	CBitMemStream m;
	uint32 wide = 0xFFFFFFF2;
	m.serial(wide, 4);
	m.serial(wide, 4);
	EXPECT_EQ(bytesOf(m), std::vector<uint8>{0x22});
}

TEST(BitMemStream, SixtyFourBitOrders)
{
	CBitMemStream s;
	uint64 v = 0x0000000100000002ull;
	// Without a width, the low 32-bit word goes first and the high word second. With a width of 40
	// the order is reversed: the top 8 bits, then the low 32.
	s.serial(v);
	EXPECT_EQ(bytesOf(s), (std::vector<uint8>{0, 0, 0, 2, 0, 0, 0, 1}));

	CBitMemStream t;
	t.serial(v, 40);
	EXPECT_EQ(bytesOf(t), (std::vector<uint8>{0x01, 0, 0, 0, 2}));
	t.switchMode();
	// Starts as all ones, so the comparison also shows that the 24 bits above the 40 read are
	// cleared.
	uint64 back = ~0ull;
	t.serial(back, 40);
	EXPECT_EQ(back, v);
}

TEST(BitMemStream, ValuesRoundTripAtOddBitPositions)
{
	CBitMemStream s;
	bool lead = true;
	s.serialBit(lead); // everything after is off byte boundaries
	uint8 u8 = 0xC3;
	sint16 s16 = -1234;
	sint32 s32 = -123456789;
	float f = -3.5f;
	double d = 1e100;
	sint64 s64 = -5;
	char c = 'Z';
	std::string str = "hello";
	ucstring ustr(u"h\u00e9");
	std::vector<bool> flags = {true, false, true, true, false, true, false, false, true, true};
	std::vector<uint8> bytes = {0, 255, 17};
	uint32 hex = 0xDEADBEEF;
	CMemStream sub;
	uint32 subValue = 42;
	sub.serial(subValue);
	s.serial(u8, s16, s32, f);
	s.serial(d, s64, c, str);
	s.serial(ustr);
	s.serialCont(flags);
	s.serialCont(bytes);
	s.serialHexUint32(hex);
	s.serialMemStream(sub);

	s.switchMode();
	bool lead2 = false;
	uint8 u8b;
	sint16 s16b;
	sint32 s32b;
	float fb;
	double db;
	sint64 s64b;
	char cb;
	std::string strb;
	ucstring ustrb;
	std::vector<bool> flagsb;
	std::vector<uint8> bytesb;
	uint32 hexb;
	CMemStream subb(true);
	s.serialBit(lead2);
	s.serial(u8b, s16b, s32b, fb);
	s.serial(db, s64b, cb, strb);
	s.serial(ustrb);
	s.serialCont(flagsb);
	s.serialCont(bytesb);
	s.serialHexUint32(hexb);
	s.serialMemStream(subb);
	EXPECT_TRUE(lead2);
	EXPECT_EQ(u8b, u8);
	EXPECT_EQ(s16b, s16);
	EXPECT_EQ(s32b, s32);
	EXPECT_EQ(fb, f);
	EXPECT_EQ(db, d);
	EXPECT_EQ(s64b, s64);
	EXPECT_EQ(cb, c);
	EXPECT_EQ(strb, str);
	EXPECT_EQ(ustrb, ustr);
	EXPECT_EQ(flagsb, flags);
	EXPECT_EQ(bytesb, bytes);
	EXPECT_EQ(hexb, hex);
	uint32 subBack = 0;
	subb.serial(subBack);
	EXPECT_EQ(subBack, subValue);
}

TEST(BitMemStream, SwitchingBackKeepsTheWritePosition)
{
	CBitMemStream s;
	uint32 v = 0xABC;
	s.serial(v, 12);
	s.switchMode();
	EXPECT_EQ(s.length(), 2u);
	uint32 back = 0;
	s.serial(back, 12); // reading starts at bit 0
	EXPECT_EQ(back, 0xABCu);
	s.switchMode();
	// Bit 12 lies inside the second byte, so the next four bits complete 0xC0 to 0xCD instead of
	// starting a new byte.
	EXPECT_EQ(s.getPosInBit(), 12);
	uint32 more = 0xD;
	s.serial(more, 4);
	EXPECT_EQ(bytesOf(s), (std::vector<uint8>{0xAB, 0xCD}));
}

TEST(BitMemStream, Errors)
{
	CBitMemStream s;
	uint32 v = 0;
	try
	{
		s.serial(v, 33);
		FAIL();
	}
	catch (const EMemStream& e)
	{
		EXPECT_STREQ(e.what(), "trying to serial 33 bits");
	}
	// One byte holds 8 bits, so a 9-bit read fails before any bit is taken, and the 1-bit read
	// after it still gets the top bit of 0x80.
	CBitMemStream in = inputOf({0x80});
	EXPECT_THROW(in.serial(v, 9), EStreamOverflow);
	EXPECT_EQ(in.getPosInBit(), 0); // nothing consumed
	in.serial(v, 1);
	EXPECT_EQ(v, 1u);

	// Lengths from the data beyond what remains.
	struct Case
	{
		const char* Name;
		std::vector<uint8> Bytes;
		int Kind;
	};
	// Counts are 32 bits with the high byte first: {0, 0, 1, 0} announces 256 elements where one
	// byte is left, and a leading 0x80 makes the count negative. The truncated string lacks part
	// of the length itself.
	const Case cases[] = {
	    {"string", {0, 0, 0, 9, 'a'}, 0},       {"sub-stream", {0, 0, 1, 0, 'a'}, 1},
	    {"bool vector", {0, 0, 1, 0, 0xFF}, 2}, {"negative bool count", {0x80, 0, 0, 0, 0xFF}, 2},
	    {"truncated string", {0, 0, 0}, 0},     {"byte vector", {0x7F, 0, 0, 0, 1}, 3},
	};
	for (const Case& c : cases)
	{
		CBitMemStream bad = inputOf(c.Bytes);
		std::string str;
		CMemStream sub(true);
		std::vector<bool> flags;
		std::vector<uint8> bytes;
		switch (c.Kind)
		{
			case 0:
				EXPECT_THROW(bad.serial(str), EStream) << c.Name;
				break;
			case 1:
				EXPECT_THROW(bad.serialMemStream(sub), EInvalidDataStream) << c.Name;
				break;
			case 2:
				EXPECT_THROW(bad.serialCont(flags), EInvalidDataStream) << c.Name;
				break;
			case 3:
				EXPECT_THROW(bad.serialCont(bytes), EStreamOverflow) << c.Name;
				break;
		}
	}
	CBitMemStream out;
	std::string huge(1000001, 'x');
	EXPECT_THROW(out.serial(huge), EInvalidDataStream);

	CBitMemStream reading = inputOf({1});
	CBitMemStream other;
	VXTEST::CAssertCounter counter;
	reading.append(other);
	EXPECT_EQ(counter.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "!isReading()");
}

TEST(BitMemStream, ReservePokeAndAppend)
{
	CBitMemStream s;
	// reserveBytes returns the bit position where the gap starts and moves past it. The poke then
	// fills bits 6 and 7 of the gap, giving 00000011.
	EXPECT_EQ(s.reserveBytes(1), 0u);
	s.poke(3, 6, 2);
	EXPECT_EQ(bytesOf(s), std::vector<uint8>{0x03});
	EXPECT_EQ(s.getPosInBit(), 8); // the position is kept

	CBitMemStream p;
	p.reserveBits(40);
	// 36 bits poked at bit 2 cover bits 2 to 37 of the 40 reserved, so they are off byte
	// boundaries and exceed one 32-bit word. Setting the first and last bit shows a loss at either
	// end.
	CBitSet bits(36);
	bits.set(0);
	bits.set(35);
	p.pokeBits(bits, 2);
	p.switchMode();
	uint32 pad = 0;
	p.serial(pad, 2);
	CBitSet back(36);
	p.readBits(back);
	EXPECT_EQ(back, bits);

	// Poking past the last byte is refused, never written.
	CBitMemStream small(false, 16);
	VXTEST::CAssertCounter counter;
	// The buffer has 16 bytes, or 128 bits; a 16-bit poke at bit 124 would run to bit 139.
	small.poke(0xFFFF, 15 * 8 + 4, 16);
	EXPECT_GE(counter.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_Buffer.Pos < _Buffer.getBuffer().size()");

	CBitMemStream twelve;
	uint32 v = 0xFFF;
	twelve.serial(v, 12);
	CBitMemStream dst;
	uint32 one = 1;
	dst.serial(one, 1);
	// append copies 12 bits, not two whole bytes: 1 + 12 = 13 ones, stored as 11111111 11111000.
	dst.append(twelve);
	EXPECT_EQ(dst.getPosInBit(), 13);
	EXPECT_EQ(bytesOf(dst), (std::vector<uint8>{0xFF, 0xF8}));
}

TEST(BitMemStream, CopiesAndClear)
{
	CBitMemStream a;
	uint32 v = 0x5;
	a.serial(v, 3);
	CBitMemStream b(a);
	// The copy has its own bytes and position: b becomes 101101 (0xB4) while a stays 101 (0xA0).
	b.serial(v, 3);
	EXPECT_EQ(bytesOf(a), std::vector<uint8>{0xA0});
	EXPECT_EQ(bytesOf(b), std::vector<uint8>{0xB4});
	a.swap(b);
	EXPECT_EQ(a.getPosInBit(), 6);
	a.clear();
	EXPECT_EQ(a.getPosInBit(), 0);
	EXPECT_EQ(a.length(), 0u);
}

TEST(BitMemStream, ItemTextsAndDisplay)
{
	CBitMemStream s;
	bool t = true;
	uint32 v = 300;
	float f = 2.5f;
	s.serialBit(t);
	s.serial(v, 9);
	s.serial(f);
	uint8 text[] = {'a', '#'};
	s.serialBuffer(text, 2);
	struct Case
	{
		CBitItemInfo Item;
		const char* Expected;
	};
	// Each item gives a bit position, a bit length and a type. The number starts at bit 1, the
	// float at 10 and the buffer at 42. The first four stream bits are 1100, and the field text
	// prints the lowest bit first, hence 0011. An item that runs past the end yields a text, not
	// an exception.
	const Case cases[] = {
	    {{0, 1, CBitItemInfo::Bool}, "TRUE"},     {{1, 9, CBitItemInfo::Uint32}, "300"},
	    {{1, 9, CBitItemInfo::Uint64}, "300"},    {{10, 32, CBitItemInfo::Float}, "2.5"},
	    {{0, 4, CBitItemInfo::BitField}, "0011"}, // the first stream bit is the field's high bit
	    {{42, 16, CBitItemInfo::Buffer}, "[a?]"}, {{40, 100000, CBitItemInfo::Uint32}, "<Stream Overflow>"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(s.getItemText(c.Item), c.Expected);
	// Producing the texts must leave mode and position alone: 1 + 9 + 32 + 16 = 58 bits were
	// written.
	EXPECT_FALSE(s.isReading());
	EXPECT_EQ(s.getPosInBit(), 58);

	initDebugLogs();
	VXTEST::CRecordingDisplayer rec("BMS_TEST");
	CLog log;
	log.addDisplayer(&rec);
	CBitMemStream empty;
	empty.displayStream("t", &log);
	ASSERT_EQ(rec.Lines.size(), 1u);
	EXPECT_NE(rec.Lines[0].Text.find("OBMS t: Empty"), std::string::npos);
	rec.clear();
	CBitMemStream two;
	uint32 b = 0x1FF;
	// Nine ones fill the first byte and one bit of the second, which leaves byte index 1 with 7
	// bits free; <P> marks that position in the dump.
	two.serial(b, 9);
	two.displayStream("x", &log);
	ASSERT_EQ(rec.Lines.size(), 2u);
	EXPECT_NE(rec.Lines[0].Text.find("OBMS x: BitPos=9 Pos=1 FreeBits=7 Size="), std::string::npos);
	EXPECT_NE(rec.Lines[1].Text.find("11111111 1<P>0000000 "), std::string::npos);

	rec.clear();
	CBitMemStream three;
	uint32 w = 0xABCDEF;
	three.serial(w, 24);
	// Bits 0 to 23 are three whole bytes. The recorded lines are joined so the check does not
	// depend on how the bytes are spread over them.
	displayBitStream(three, 0, 23, &log);
	std::string all;
	for (const std::string& line : rec.texts())
		all += line + "|";
	for (const char* byte : {"10101011", "11001101", "11101111"})
		EXPECT_NE(all.find(byte), std::string::npos) << all;
}

TEST(BitMemStream, VerboseAllTrafficCommand)
{
	initDebugLogs();
	CLog log;
	// The switch is static and outlives the test, so its value is saved here and put back at the
	// end.
	const bool before = CBitMemStream::verboseAllTraffic();
	EXPECT_TRUE(ICommand::executeLine("verboseAllTraffic on", log));
	EXPECT_TRUE(CBitMemStream::verboseAllTraffic());
	// An unknown argument still counts as a handled command but leaves the setting as it was.
	EXPECT_TRUE(ICommand::executeLine("verboseAllTraffic maybe", log));
	EXPECT_TRUE(CBitMemStream::verboseAllTraffic());

	// Traffic lines while it is on.
	VXTEST::CRecordingDisplayer rec("TRAFFIC_TEST");
	DebugLog->addDisplayer(&rec);
	CBitMemStream s;
	uint32 v = 7;
	s._serialAndLog("seven", v, 3);
	// Detached before the assertion that can leave the test early, since DebugLog would otherwise
	// keep a pointer to a local that is gone.
	DebugLog->removeDisplayer(&rec);
	ASSERT_FALSE(rec.Lines.empty());
	EXPECT_NE(rec.Lines.back().Text.find(": seven: 3 bits at bitpos 0 (7)"), std::string::npos);

	EXPECT_TRUE(ICommand::executeLine("verboseAllTraffic 0", log));
	EXPECT_FALSE(CBitMemStream::verboseAllTraffic());
	EXPECT_TRUE(ICommand::executeLine("verboseAllTraffic", log));
	EXPECT_FALSE(CBitMemStream::verboseAllTraffic());
	EXPECT_FALSE(ICommand::executeLine("verboseAllTraffic on off", log));
	EXPECT_FALSE(CBitMemStream::verboseAllTraffic());
	CBitMemStream::setVerboseAllTraffic(before);
}

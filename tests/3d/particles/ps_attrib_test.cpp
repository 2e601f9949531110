// Per-particle tables: insertion limits, removal by moving the last element, and the records of
// each element type with their older versions and damaged forms.
#include <gtest/gtest.h>

#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/ps_attrib.h"
#include "vyx/3d/ps_plane_basis.h"
#include "vyx/misc/mem_stream.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Copies the table out through its iterators, so one comparison checks size, order and contents
// together.
std::vector<float> values(const CPSAttrib<float>& t)
{
	return std::vector<float>(t.begin(), t.end());
}

TEST(PSAttrib, InsertionRefusesOnlyFromAMaximumOfTwo)
{
	// A new table reports a maximum of 1 yet takes a second element. insert returns the index
	// given to the element, or -1 when it refuses.
	CPSAttrib<float> t;
	EXPECT_EQ(t.getSize(), 0u);
	EXPECT_EQ(t.getMaxSize(), 1u);
	EXPECT_EQ(t.insert(1.f), 0);
	EXPECT_EQ(t.insert(2.f), 1);

	CPSAttrib<float> full;
	full.resize(3);
	for (float v : {1.f, 2.f, 3.f})
		full.insert(v);
	// A refusal changes nothing: with a maximum of 3, the fourth insertion leaves 1, 2, 3 as they
	// were.
	EXPECT_EQ(full.insert(4.f), -1);
	EXPECT_EQ(values(full), (std::vector<float>{1, 2, 3}));
}

TEST(PSAttrib, RemovalMovesTheLastElementIntoTheHole)
{
	struct Case
	{
		uint32 Index;
		std::vector<float> Expected;
	};
	// Each case starts from {1, 2, 3}. Removing index 0 puts 3 into slot 0 and gives {3, 2}, and
	// removing the last index only shortens the table. Order is therefore not kept, and an index
	// held for the last element goes stale after a removal.
	for (const Case& c : {Case{0, {3, 2}}, Case{1, {1, 3}}, Case{2, {1, 2}}})
	{
		CPSAttrib<float> t;
		t.resize(3);
		for (float v : {1.f, 2.f, 3.f})
			t.insert(v);
		t.remove(c.Index);
		EXPECT_EQ(values(t), c.Expected) << c.Index;
	}
}

TEST(PSAttrib, ResizeKeepsElementsAndReleaseStartsAgain)
{
	CPSAttrib<float> t;
	t.resize(10);
	for (float v : {1.f, 2.f, 3.f, 4.f})
		t.insert(v);
	// Lowering the maximum below the count drops no element, so the size may exceed the maximum,
	// here 4 against 2.
	t.resize(2);
	EXPECT_EQ(t.getSize(), 4u);
	EXPECT_EQ(t.getMaxSize(), 2u);
	t.resize(100);
	// clear keeps the maximum at 100, whereas release takes it back to the 1 of a new table.
	t.clear();
	EXPECT_EQ(t.getMaxSize(), 100u);
	t.release();
	EXPECT_EQ(t.getSize(), 0u);
	EXPECT_EQ(t.getMaxSize(), 1u);
}

// maxSize has to be large enough for all the elements, since a refused insertion would make the
// size check fail. T needs an equality operator.
template <class T> void expectRoundTrip(const std::vector<T>& elements, uint32 maxSize)
{
	CPSAttrib<T> t;
	t.resize(maxSize);
	for (const T& e : elements)
		t.insert(e);
	std::vector<uint8> bytes = VX3DTEST::writeBytes(t);
	CPSAttrib<T> back;
	VX3DTEST::readBytes(back, bytes);
	EXPECT_EQ(back.getMaxSize(), maxSize);
	// This stops the helper on a wrong size, before the loop indexes elements that were not read.
	ASSERT_EQ(back.getSize(), elements.size());
	for (uint32 k = 0; k < elements.size(); ++k)
		EXPECT_TRUE(back[k] == elements[k]) << typeid(T).name() << " " << k;
	// Version 5, maximum, count.
	EXPECT_EQ(bytes[0], 5);
	// The header takes 1 + 4 + 4 = 9 bytes, so three floats of 4 bytes make a record of 21.
	EXPECT_EQ(bytes.size(), 9 + elements.size() * PSAttribDetail::streamBytes<T>());
}

TEST(PSAttrib, EveryElementTypeRoundTrips)
{
	expectRoundTrip<float>({0.5f, -2.f, 3.f}, 8);
	expectRoundTrip<CVector>({CVector(1, 2, 3), CVector(-1, 0, 4)}, 4);
	expectRoundTrip<uint32>({7u, 0xffffffffu}, 2);
	expectRoundTrip<sint32>({-7, 12}, 3);
	expectRoundTrip<CRGBA>({CRGBA(1, 2, 3, 4), CRGBA(255, 0, 128, 9)}, 2);
	expectRoundTrip<CRadiusPair>({CRadiusPair{1.f, 2.f}}, 1);
	CPlaneBasis b;
	b.X = CVector(1, 0, 0);
	b.Y = CVector(0, 0, 1);
	expectRoundTrip<CPlaneBasis>({b, CPlaneBasis(CVector(0, 0, 1))}, 5);
	// An empty table with a maximum of 0 must still write its nine header bytes and read back with
	// that maximum.
	expectRoundTrip<float>({}, 0);
}

// A record written by hand: version byte, then 32-bit fields and float elements, then a sentinel.
std::vector<uint8> record(uint8 version, std::vector<uint32> fields, std::vector<float> elements)
{
	CMemStream s(false);
	s.serial(version);
	for (uint32& f : fields)
		s.serial(f);
	for (float& e : elements)
		s.serial(e);
	// Placed directly after the elements, this value shows whether a reader consumed exactly the
	// record: one element too few or too many and the next read returns something else.
	uint32 sentinel = 0xC0FFEE;
	s.serial(sentinel);
	return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
}

// Reads a table then the sentinel that follows it.
CPSAttrib<float> readWithSentinel(const std::vector<uint8>& bytes)
{
	CMemStream in(true);
	in.fillFrom(bytes.data(), uint32(bytes.size()));
	CPSAttrib<float> t;
	t.serial(in);
	uint32 sentinel = 0;
	in.serial(sentinel);
	EXPECT_EQ(sentinel, 0xC0FFEEu);
	return t;
}

TEST(PSAttrib, OlderVersionsRead)
{
	// Version 4, maximum 2, count 5: two kept, all five consumed.
	CPSAttrib<float> v4 = readWithSentinel(record(4, {2, 5}, {1, 2, 3, 4, 5}));
	EXPECT_EQ(values(v4), (std::vector<float>{1, 2}));
	EXPECT_EQ(v4.getMaxSize(), 2u);
	// Version 3: maximum 6, count 3, capacity 2.
	CPSAttrib<float> v3 = readWithSentinel(record(3, {6, 3, 2}, {1, 2, 3}));
	// The capacity of 2 limits what is kept here, not the maximum of 6. The third element is still
	// consumed, or the sentinel would not match.
	EXPECT_EQ(values(v3), (std::vector<float>{1, 2}));
	EXPECT_EQ(v3.getMaxSize(), 6u);
	// Version 1: count, maximum, count again.
	CPSAttrib<float> v1 = readWithSentinel(record(1, {3, 4, 3}, {7, 8, 9}));
	EXPECT_EQ(values(v1), (std::vector<float>{7, 8, 9}));
	EXPECT_EQ(v1.getMaxSize(), 4u);
	// Version 5 does not compare the count with the maximum.
	CPSAttrib<float> v5 = readWithSentinel(record(5, {8, 3}, {1, 2, 3}));
	EXPECT_EQ(v5.getSize(), 3u);
	EXPECT_EQ(v5.getMaxSize(), 8u);
}

TEST(PSAttrib, DummyCollisionRecordsAreConsumed)
{
	CMemStream s(false);
	uint8 ver = 5;
	uint32 maxSize = 2, count = 2;
	s.serial(ver, maxSize, count);
	for (int k = 0; k < 2; ++k)
	{
		// Each element carries its own version byte, followed by a distance and two vectors. The
		// test checks only the count and that both elements are consumed up to the sentinel.
		uint8 elemVer = 1;
		float dist = 1.f;
		CVector a(1, 2, 3), b(4, 5, 6);
		s.serial(elemVer, dist, a, b);
	}
	uint32 sentinel = 0xC0FFEE;
	s.serial(sentinel);
	CMemStream in(true);
	in.fillFrom(s.buffer(), s.length());
	CPSAttrib<CDummyCollision> t;
	t.serial(in);
	EXPECT_EQ(t.getSize(), 2u);
	uint32 after = 0;
	in.serial(after);
	EXPECT_EQ(after, 0xC0FFEEu);
}

TEST(PSAttrib, DamagedRecordsAreRefusedBeforeAllocating)
{
	VXTEST::CAssertCounter asserts;
	struct Case
	{
		const char* Name;
		std::vector<uint8> Bytes;
	};
	std::vector<uint8> good = record(5, {4, 3}, {1, 2, 3});
	// The whole record has 9 header bytes, 12 of elements and 4 of sentinel. Cutting 8 removes the
	// sentinel and the third float, leaving a count of 3 with data for two.
	std::vector<uint8> truncated(good.begin(), good.end() - 8);
	// 65536 is the first value refused for either field. The counts of 60000 are within that
	// limit, so they have to be refused by comparing them with the few bytes left in the stream.
	const Case cases[] = {
	    {"version 2", record(2, {}, {})},
	    {"newer version", record(6, {1, 0}, {})},
	    {"maximum 65536", record(5, {65536, 0}, {})},
	    {"count 65536", record(5, {4, 65536}, {})},
	    {"count beyond the data", record(5, {4, 60000}, {1})},
	    {"old count beyond the data", record(4, {4, 60000}, {1})},
	    {"truncated", truncated},
	};
	for (const Case& c : cases)
	{
		CPSAttrib<float> t;
		t.resize(3);
		t.insert(42.f);
		CMemStream in(true);
		in.fillFrom(c.Bytes.data(), uint32(c.Bytes.size()));
		EXPECT_THROW(t.serial(in), EStream) << c.Name;
	}
	// Only version 2 reports its assertion.
	EXPECT_EQ(asserts.count(), 1u);
}

TEST(PSPlaneBasis, BuiltFromANormal)
{
	struct Case
	{
		CVector Normal, X, Y;
	};
	// In each case the cross product of X and Y gives back the normal's direction. The normal of
	// length 5 must give the same basis as the unit one, so the length plays no part.
	for (const Case& c : {Case{CVector(0, 0, 1), CVector(0, 1, 0), CVector(-1, 0, 0)},
	                      Case{CVector(1, 0, 0), CVector(0, 0, 1), CVector(0, -1, 0)},
	                      Case{CVector(0, 0, 5), CVector(0, 1, 0), CVector(-1, 0, 0)}})
	{
		CPlaneBasis b(c.Normal);
		EXPECT_LT((b.X - c.X).norm(), 1e-6f);
		EXPECT_LT((b.Y - c.Y).norm(), 1e-6f);
	}
}

// The colour and plane-basis tables: the insert limit after resize(2), and a version-4 record of
// five elements with a maximum of three keeps three and consumes the other two.
template <class T> void expectLimitsAndOldRecord(const std::vector<T>& five)
{
	CPSAttrib<T> t;
	t.resize(2);
	EXPECT_EQ(t.insert(five[0]), 0);
	EXPECT_EQ(t.insert(five[1]), 1);
	EXPECT_EQ(t.insert(five[2]), -1);
	EXPECT_EQ(t.getSize(), 2u);

	CMemStream s(false);
	uint8 ver = 4;
	// The count is fixed at 5 while the loop below writes whatever it is given, so callers must
	// pass exactly five elements or the sentinel ends up in the wrong place.
	uint32 maxSize = 3, size = 5;
	s.serial(ver, maxSize, size);
	for (T e : five)
		s.serial(e);
	uint32 sentinel = 0xC0FFEE;
	s.serial(sentinel);
	CMemStream in(true);
	in.fillFrom(s.buffer(), s.length());
	CPSAttrib<T> back;
	back.serial(in);
	ASSERT_EQ(back.getSize(), 3u);
	for (uint32 k = 0; k < 3; ++k)
		EXPECT_TRUE(back[k] == five[k]) << k;
	uint32 after = 0;
	in.serial(after);
	EXPECT_EQ(after, 0xC0FFEEu);
}

TEST(PSAttrib, ColourAndPlaneBasisTables)
{
	expectLimitsAndOldRecord<CRGBA>(
	    {CRGBA(1, 2, 3, 4), CRGBA(5, 6, 7, 8), CRGBA(9, 10, 11, 12), CRGBA(13, 14, 15, 16), CRGBA(17, 18, 19, 20)});
	std::vector<CPlaneBasis> bases;
	for (const CVector& n : {CVector(0, 0, 1), CVector(1, 0, 0), CVector(0, 1, 0), CVector(1, 1, 0), CVector(0, 1, 1)})
		bases.push_back(CPlaneBasis(n));
	expectLimitsAndOldRecord<CPlaneBasis>(bases);
}

TEST(PSAttrib, ResizeLimit)
{
	VXTEST::CAssertCounter asserts;
	CPSAttrib<CRGBA> t;
	t.resize(65535);
	EXPECT_EQ(asserts.count(), 0u);
	// 65535 is the largest accepted maximum; 65536 equals 1 << 16 and fails the strict comparison.
	t.resize(65536);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "nbInstances < (1 << 16)");
	// An index past the end reports and touches nothing.
	t.insert(CRGBA(1, 2, 3, 4));
	// The table holds one element, so index 1 is just past the end. The insertion before it
	// reports nothing, which brings the total to two assertions.
	t.remove(1);
	EXPECT_EQ(t.getSize(), 1u);
	EXPECT_EQ(asserts.count(), 2u);
}

} // namespace

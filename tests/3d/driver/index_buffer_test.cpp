/*
 * Exercises CIndexBuffer through its public calls: switching the index width, writing and reading
 * streams, and moving between local memory and a driver record. Expected streams are built byte by
 * byte with putU32 and putVector, so a change in the stored layout shows up even if writer and
 * reader change together. fillTriangles writes through a lock and indicesOf reads back through
 * another, which gives the tests one width-independent view of the contents. Damaged input has to
 * end in a stream exception.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "../../misc/text_log_capture.h"
#include "../../misc/vector_stream.h"
#include "buffer_records.h"
#include "test_support.h"
#include "vyx/3d/index_buffer.h"

using namespace VX3D;
using VXMISC::uint32;
using VXMISC::uint8;
using VXTEST::CVectorStream;

namespace
{

// Appends the low byte first, whatever the host's byte order: 0x10000 becomes 0, 0, 1, 0.
void putU32(std::vector<uint8>& bytes, uint32 v)
{
	for (int i = 0; i < 4; ++i)
		bytes.push_back(uint8(v >> (8 * i)));
}

// Stores the length before the values, so (bytes, 3, 4) appends 3, 4, 5, 6 as four 32-bit numbers.
void putVector(std::vector<uint8>& bytes, uint32 count, uint32 first)
{
	putU32(bytes, count);
	for (uint32 i = 0; i < count; ++i)
		putU32(bytes, first + i);
}

// Widens 16-bit indices to 32 bits, so buffers of different formats can be compared directly.
std::vector<uint32> indicesOf(const CIndexBuffer& ib)
{
	std::vector<uint32> v;
	CIndexBufferRead iba;
	ib.lock(iba);
	for (uint32 i = 0; i < ib.getNumIndexes(); ++i)
		v.push_back(ib.getFormat() == CIndexBuffer::Indices16 ? *static_cast<const VXMISC::uint16*>(iba.getPtr(i))
		                                                      : *static_cast<const uint32*>(iba.getPtr(i)));
	return v;
}

void fillTriangles(CIndexBuffer& ib, uint32 triangles, uint32 base = 0)
{
	// The count is set before the lock because setTri then writes positions 0 to 3 * triangles -
	// 1.
	ib.setNumIndexes(3 * triangles);
	CIndexBufferReadWrite iba;
	ib.lock(iba);
	for (uint32 t = 0; t < triangles; ++t)
		iba.setTri(3 * t, base + 3 * t, base + 3 * t + 1, base + 3 * t + 2);
}

} // namespace

TEST(IndexBuffer, FormatSwitchKeepsTheCount)
{
	CIndexBuffer ib;
	EXPECT_EQ(ib.getFormat(), CIndexBuffer::Indices32);
	// Base 1 makes the indices 1 to 30, none of them zero, so the zeros expected after the switch
	// prove that the old contents were dropped.
	fillTriangles(ib, 10, 1);
	ib.setFormat(CIndexBuffer::Indices16);
	EXPECT_EQ(ib.getNumIndexes(), 30u);
	EXPECT_EQ(ib.getIndexNumBytes(), 2u);
	EXPECT_EQ(indicesOf(ib), std::vector<uint32>(30, 0));
}

TEST(IndexBuffer, RoundTripsInBothWidths)
{
	for (CIndexBuffer::TFormat format : {CIndexBuffer::Indices16, CIndexBuffer::Indices32})
	{
		CIndexBuffer ib;
		ib.setFormat(format);
		fillTriangles(ib, 4, 100);
		ib.setPreferredMemory(CVertexBuffer::StaticPreferred, false);
		CVectorStream out;
		ib.serial(out);
		// Layout of version 2: version byte, index count, capacity, the vector with its own
		// length, then the preferred memory as 32 bits. The values are 32 bits wide for both
		// formats.
		std::vector<uint8> expected = {2};
		putU32(expected, 12);
		putU32(expected, 12);
		putVector(expected, 12, 100);
		putU32(expected, CVertexBuffer::StaticPreferred);
		EXPECT_EQ(out.Bytes, expected);

		// The file does not carry the width: the reader keeps its own.
		CVectorStream in(true, out.Bytes);
		CIndexBuffer back;
		// The format must be chosen before serial. The values 100 to 111 fit in 16 bits, so even a
		// stream written from a 32-bit buffer loads here.
		back.setFormat(CIndexBuffer::Indices16);
		back.serial(in);
		EXPECT_EQ(back.getFormat(), CIndexBuffer::Indices16);
		EXPECT_EQ(indicesOf(back), indicesOf(ib));
		EXPECT_EQ(back.getPreferredMemory(), CVertexBuffer::StaticPreferred);
	}

	CIndexBuffer empty;
	CVectorStream out;
	empty.serial(out);
	CVectorStream in(true, out.Bytes);
	CIndexBuffer back;
	back.serial(in);
	EXPECT_EQ(back.getNumIndexes(), 0u);
	EXPECT_EQ(in.Pos, out.Bytes.size());
}

TEST(IndexBuffer, WideValuesInA16BitBufferAreRefused)
{
	std::vector<uint8> bytes = {2};
	putU32(bytes, 2);
	putU32(bytes, 2);
	putU32(bytes, 2);
	// 0xffff is the largest value a 16-bit index can hold and 0x10000 the first that is too big,
	// so the pair tests the exact limit.
	putU32(bytes, 0xffff);
	putU32(bytes, 0x10000);
	putU32(bytes, 0);
	CVectorStream in(true, bytes);
	CIndexBuffer ib;
	ib.setFormat(CIndexBuffer::Indices16);
	VXTEST::CAssertCounter asserts;
	EXPECT_THROW(ib.serial(in), VXMISC::EInvalidDataStream);
	// The refusal has to come as an exception alone, without an assert on the way.
	EXPECT_EQ(asserts.count(), 0u);

	// The same values fit a 32-bit buffer.
	CVectorStream again(true, bytes);
	CIndexBuffer wide;
	wide.serial(again);
	EXPECT_EQ(indicesOf(wide), (std::vector<uint32>{0xffff, 0x10000}));
}

TEST(IndexBuffer, OldVersionsRead)
{
	// Version 0: three blocks, the middle one holds the triangles.
	std::vector<uint8> v0 = {0};
	putU32(v0, 5);
	putU32(v0, 6);
	putVector(v0, 2, 900);
	// Version 0 counts triangles: 10 of them give 30 indexes, and room for 12 gives a capacity of
	// 36.
	putU32(v0, 10);
	putU32(v0, 12);
	putVector(v0, 30, 0);
	putU32(v0, 7);
	putU32(v0, 8);
	putVector(v0, 1, 901);
	CVectorStream in0(true, v0);
	CIndexBuffer ib0;
	ib0.serial(in0);
	EXPECT_EQ(in0.Pos, v0.size());
	EXPECT_EQ(ib0.getNumIndexes(), 30u);
	EXPECT_EQ(ib0.getCapacity(), 36u);
	EXPECT_EQ(indicesOf(ib0)[29], 29u);

	// Version 1: five booleans after the preferred memory.
	std::vector<uint8> v1 = {1};
	putU32(v1, 3);
	putU32(v1, 3);
	putVector(v1, 3, 4);
	putU32(v1, 0);
	v1.insert(v1.end(), {1, 0, 1, 0, 1});
	CVectorStream in1(true, v1);
	CIndexBuffer ib1;
	ib1.serial(in1);
	// The end position proves that the five boolean bytes are consumed although no getter is
	// checked for them.
	EXPECT_EQ(in1.Pos, v1.size());
	EXPECT_EQ(indicesOf(ib1), (std::vector<uint32>{4, 5, 6}));
}

TEST(IndexBuffer, DamagedStreamsAreRefused)
{
	auto v2 = [](uint32 count, uint32 capacity, uint32 stored)
	{
		std::vector<uint8> b = {2};
		putU32(b, count);
		putU32(b, capacity);
		putVector(b, stored, 0);
		putU32(b, 0);
		return b;
	};
	struct Case
	{
		const char* what;
		std::vector<uint8> bytes;
	};
	std::vector<uint8> cut = v2(3, 3, 3);
	// Six bytes less removes the preferred memory and the upper half of the last index.
	cut.resize(cut.size() - 6);
	std::vector<uint8> hugeVector = v2(3, 3, 3);
	// Byte 12 is the top byte of the vector length (1 + 4 + 4 bytes precede that field), so the
	// length 3 becomes 0x7f000003.
	hugeVector[12] = 0x7f;
	const Case cases[] = {
	    {"count above capacity", v2(4, 3, 3)},
	    {"capacity beyond the file", v2(3, 0x40000000, 3)},
	    {"truncated", cut},
	    {"vector count beyond the file", hugeVector},
	    {"bad preferred memory",
	     [&]
	     {
		     std::vector<uint8> b = v2(0, 0, 0);
		     b.back() = 0x70;
		     return b;
	     }()},
	};
	for (const Case& c : cases)
	{
		CVectorStream in(true, c.bytes);
		CIndexBuffer ib;
		EXPECT_THROW(ib.serial(in), VXMISC::EStream) << c.what;
	}
}

TEST(IndexBuffer, ResidencyOfVolatileBuffersCopiesTheCountOnly)
{
	CIndexBuffer ib;
	ib.reserve(30);
	fillTriangles(ib, 2);
	ib.setPreferredMemory(CVertexBuffer::AGPVolatile, false);
	VXTEST::CRamIBRecord* record = VXTEST::makeResident<VXTEST::CRamIBRecord>(ib, CVertexBuffer::AGPResident);
	// Only the 6 used indexes of 4 bytes reach the record, while the resident size below reports
	// the reserved 30.
	EXPECT_EQ(record->Memory.size(), 6u * 4u);
	EXPECT_EQ(ib.getResidentSize(), 30u);
	EXPECT_TRUE(ib.isResident());
	{
		// The inner block ends the accessor, the log capture and the assert counter before local
		// memory is restored.
		VXTEST::CTextLogCapture log;
		VXTEST::CAssertCounter asserts;
		CIndexBufferRead iba;
		ib.lock(iba);
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_TRUE(log.contains("Try to read a write only index buffer"));
	}
	ib.restoreLocalMemory();
	EXPECT_FALSE(ib.isResident());
	EXPECT_EQ(ib._InternalFlags, CIndexBuffer::TouchedAll);

	// A RAM buffer reads the driver's copy back.
	CIndexBuffer ram;
	fillTriangles(ram, 1, 7);
	VXTEST::CRamIBRecord* r = VXTEST::makeResident<VXTEST::CRamIBRecord>(ram);
	EXPECT_EQ(indicesOf(ram), (std::vector<uint32>{7, 8, 9}));
	// Changing the record's first byte turns index 7 into 1, which shows that the restore takes
	// its data from the record and not from an older local copy.
	r->Memory[0] = 1;
	ram.restoreLocalMemory();
	EXPECT_EQ(indicesOf(ram), (std::vector<uint32>{1, 8, 9}));
}

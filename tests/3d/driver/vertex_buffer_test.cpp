/*
 * Checks the vertex buffer's layout, its serialized forms, its locks and its moves between local
 * and driver memory. Most tests fill a sample buffer, pass it through one operation and compare
 * raw vertex bytes, so a wrong offset or a lost value shows up without a check for each value.
 * Streams of older versions are built by hand, byte by byte. Driver memory is played by a record
 * in RAM that counts locks and unlocks. The format must be set before the vertices, because
 * changing it empties the buffer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "../../misc/text_log_capture.h"
#include "../../misc/vector_stream.h"
#include "buffer_records.h"
#include "test_support.h"
#include "vyx/3d/vertex_buffer.h"

using namespace VX3D;
using VXMISC::CRGBA;
using VXMISC::CVector;
using VXMISC::uint32;
using VXMISC::uint8;
using VXTEST::CVectorStream;

namespace
{

// Appends the value's bytes in the machine's own order, so the hand-made streams match the format
// on little-endian machines. T must be a plain value without pointers.
template <class T> void put(std::vector<uint8>& bytes, T value)
{
	const uint8* p = reinterpret_cast<const uint8*>(&value);
	bytes.insert(bytes.end(), p, p + sizeof(T));
}

// A buffer of every kind of value, filled with distinct data.
void fillSample(CVertexBuffer& vb, uint32 count)
{
	// The palette flag brings the four weights with it. A vertex takes 12 + 12 + 8 + 8 + 4 + 16 +
	// 4 = 64 bytes.
	vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag |
	                   CVertexBuffer::TexCoord2Flag | CVertexBuffer::PrimaryColorFlag | CVertexBuffer::PaletteSkinFlag);
	vb.setNumVertices(count);
	vb.setName("sample");
	// A routing other than the identity, so that a copy or a stream that loses it is noticed.
	vb.setUVRouting(1, 2);
	CVertexBufferReadWrite vba;
	vb.lock(vba);
	for (uint32 i = 0; i < count; ++i)
	{
		float f = float(i);
		vba.setVertexCoord(i, f, f + 0.5f, -f);
		vba.setNormalCoord(i, CVector(0, 0, 1));
		vba.setTexCoord(i, 0, f, 2 * f);
		vba.setTexCoord(i, 2, -f, 3 * f);
		vba.setColor(i, CRGBA(uint8(i), 20, 30, 40));
		CPaletteSkin ps;
		ps.MatrixId[0] = uint8(i);
		ps.MatrixId[3] = 7;
		vba.setPaletteSkin(i, ps);
		for (uint8 w = 0; w < 4; ++w)
			vba.setWeight(i, w, 0.25f * w);
	}
}

std::vector<uint8> vertexBytes(const CVertexBuffer& vb)
{
	CVertexBufferRead vba;
	vb.lock(vba);
	// The position sits at offset 0, so its pointer is also the start of the vertex; buffers
	// passed here need a position. The bytes are copied before the accessor goes and ends the
	// lock.
	const uint8* p = static_cast<const uint8*>(vba.getVertexCoordPointer());
	return std::vector<uint8>(p, p + size_t(vb.getNumVertices()) * vb.getVertexSize());
}

} // namespace

TEST(VertexBuffer, FormatGivesPackedOffsets)
{
	CVertexBuffer vb;
	vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
	// Three floats, three floats and two floats: 12 + 12 + 8 = 32.
	EXPECT_EQ(vb.getVertexSize(), 32u);
	EXPECT_EQ(vb.getValueOffEx(CVertexBuffer::Position), 0u);
	EXPECT_EQ(vb.getNormalOff(), 12u);
	EXPECT_EQ(vb.getTexCoordOff(0), 24u);
	vb.setNumVertices(5);
	vb.setVertexFormat(vb.getVertexFormat() | CVertexBuffer::PrimaryColorFlag);
	EXPECT_EQ(vb.getColorOff(), 32u);
	EXPECT_EQ(vb.getVertexSize(), 36u);
	// Any format change leaves no vertex.
	EXPECT_EQ(vb.getNumVertices(), 0u);

	{
		VXTEST::CTextLogCapture log;
		vb.dumpFormat();
		EXPECT_TRUE(log.contains("Component :PrimaryColor; type :UChar4"));
	}

	vb.setVertexFormat(CVertexBuffer::WeightFlag);
	EXPECT_EQ(vb.getValueType(CVertexBuffer::Weight), CVertexBuffer::Float4);
	EXPECT_EQ(vb.getNumWeight(), 4u);
	EXPECT_FALSE(vb.hasValueEx(CVertexBuffer::PaletteSkin));
	// A bit that belongs to no value is dropped, which leaves an empty format and a vertex of no
	// size.
	vb.setVertexFormat(0x2000);
	EXPECT_EQ(vb.getVertexFormat(), 0u);
	EXPECT_EQ(vb.getVertexSize(), 0u);
}

TEST(VertexBuffer, HeaderOfPositionOnlyListsDefaultTypes)
{
	CVertexBuffer vb;
	vb.setVertexFormat(CVertexBuffer::PositionFlag);
	CVectorStream out;
	vb.serialHeader(out);
	// The header version, the format on two bytes, then one type byte for each of the 16 values,
	// including those the format doesn't use.
	std::vector<uint8> expected = {3, 1, 0, 7, 7, 4, 4, 4, 4, 4, 4, 4, 4, 12, 12, 10, 12, 1, 1};
	put<uint32>(expected, 0); // vertices
	expected.push_back(0);    // RGBA
	put<uint32>(expected, 0); // RAMPreferred
	put<uint32>(expected, 0); // empty name
	EXPECT_EQ(out.Bytes, expected);
}

TEST(VertexBuffer, RoundTripKeepsEveryByte)
{
	CVertexBuffer vb;
	fillSample(vb, 4);
	vb.setPreferredMemory(CVertexBuffer::AGPPreferred, false);
	CVectorStream out;
	vb.serial(out);
	// Version 2, then a version-3 header, then a version-2 subset.
	EXPECT_EQ(out.Bytes[0], 2u);
	EXPECT_EQ(out.Bytes[1], 3u);

	CVectorStream in(true, out.Bytes);
	CVertexBuffer back;
	back.serial(in);
	// The reader must consume exactly what was written, or data following the buffer in a file
	// would be misread.
	EXPECT_EQ(in.Pos, in.Bytes.size());
	EXPECT_EQ(back.getVertexFormat(), vb.getVertexFormat());
	EXPECT_EQ(back.getVertexSize(), vb.getVertexSize());
	EXPECT_EQ(back.getName(), "sample");
	EXPECT_EQ(back.getPreferredMemory(), CVertexBuffer::AGPPreferred);
	EXPECT_EQ(back.getUVRouting()[1], 2u);
	EXPECT_EQ(vertexBytes(back), vertexBytes(vb));
	// Writing the copy again also compares state that no check above reads directly.
	CVectorStream again;
	back.serial(again);
	EXPECT_EQ(again.Bytes, out.Bytes);
}

TEST(VertexBuffer, DamagedStreamsAreRefused)
{
	CVertexBuffer vb;
	fillSample(vb, 3);
	CVectorStream out;
	vb.serial(out);
	const std::vector<uint8> good = out.Bytes;

	struct Case
	{
		const char* what;
		size_t offset; // byte changed, or the size kept when cut
		int value;     // -1: cut there
	};
	// Offsets count from the start of the full stream: buffer version at 0, header version at 1,
	// format at 2, types from 4 to 19, vertex count from 20 to 23 and colour order at 24. Putting
	// 0x7f in byte 23, the count's high byte, turns 3 vertices into 0x7f000003, over two billion.
	const Case cases[] = {
	    {"cut in the vertices", good.size() - 20, -1},
	    {"cut in the header", 10, -1},
	    {"bad value type", 4, 200},
	    {"huge vertex count", 23, 0x7f},
	    {"newer version", 0, 3},
	    {"bad colour order", 24, 2},
	    // Types that exist but that the value cannot take: refused before the layout is built.
	    {"position of one float", 4, CVertexBuffer::Float1},
	    {"normal of two floats", 5, CVertexBuffer::Float2},
	    {"colour of three floats", 4 + CVertexBuffer::PrimaryColor, CVertexBuffer::Float3},
	    {"palette of one float", 4 + CVertexBuffer::PaletteSkin, CVertexBuffer::Float1},
	};
	VXTEST::CAssertCounter asserts;
	for (const Case& c : cases)
	{
		std::vector<uint8> bytes = good;
		if (c.value < 0)
			bytes.resize(c.offset);
		else
			bytes[c.offset] = uint8(c.value);
		CVectorStream in(true, bytes);
		CVertexBuffer back;
		EXPECT_THROW(back.serial(in), VXMISC::EStream) << c.what;
	}
	// Damaged data must be refused by exception alone; assertions are kept for misuse by the
	// caller.
	EXPECT_EQ(asserts.count(), 0u);
}

TEST(VertexBuffer, OldFormatsReadWithWeightsAndPalette)
{
	for (int version = 0; version <= 1; ++version)
	{
		// The stream is the version, the flags, the count, then for each vertex a position, two
		// weights and, in version 1 only, four matrix ids. Two vertices make 9 + 2 x 20 = 49 bytes
		// in version 0 and 9 + 2 x 24 = 57 in version 1.
		std::vector<uint8> bytes = {uint8(version)};
		put<uint32>(bytes, 0x1 | 0x4);
		put<uint32>(bytes, 2);
		for (int v = 0; v < 2; ++v)
		{
			put<float>(bytes, 1.f + v);
			put<float>(bytes, 2.f);
			put<float>(bytes, 3.f);
			put<float>(bytes, 0.75f);
			put<float>(bytes, 0.25f);
			if (version == 1)
				for (uint8 id : {uint8(4 + v), uint8(5), uint8(6), uint8(7)})
					bytes.push_back(id);
		}
		CVectorStream in(true, bytes);
		CVertexBuffer vb;
		vb.serial(in);
		EXPECT_EQ(in.Pos, bytes.size()) << version;
		EXPECT_EQ(vb.getVertexFormat(), CVertexBuffer::PositionFlag | CVertexBuffer::PaletteSkinFlag);
		EXPECT_EQ(vb.getValueType(CVertexBuffer::Weight), CVertexBuffer::Float2);
		// The vertex keeps the room of four weights.
		EXPECT_EQ(vb.getVertexSize(), 12u + 16u + 4u);
		ASSERT_EQ(vb.getNumVertices(), 2u);
		CVertexBufferRead vba;
		vb.lock(vba);
		EXPECT_EQ(static_cast<const float*>(vba.getVertexCoordPointer(1))[0], 2.f);
		EXPECT_EQ(*static_cast<const float*>(vba.getWeightPointer(1, 1)), 0.25f);
		// Weights the stream doesn't hold read as zero from the spare room.
		EXPECT_EQ(*static_cast<const float*>(vba.getWeightPointer(1, 2)), 0.f);
		const uint8* palette = static_cast<const uint8*>(vba.getPaletteSkinPointer(1));
		// Version 0 stores no ids, so they come back as 0. In version 1, vertex 1 was given 4 + 1
		// = 5.
		EXPECT_EQ(palette[0], version == 1 ? 5u : 0u);
		EXPECT_EQ(palette[3], version == 1 ? 7u : 0u);
	}
}

TEST(VertexBuffer, OldHeaderGivesTheWeightTypeItsLayout)
{
	// Buffer version 2 with header version 0, which has no type list and no colour order.
	std::vector<uint8> bytes = {2, 0};
	put<uint32>(bytes, 0x1 | 0x4);
	put<uint32>(bytes, 1);
	bytes.push_back(1); // subset version 1: identity routing
	for (float f : {1.f, 2.f, 3.f, 0.5f, 0.5f})
		put<float>(bytes, f);
	bytes.insert(bytes.end(), {1, 2, 3, 4});
	CVectorStream in(true, bytes);
	CVertexBuffer vb;
	vb.serial(in);
	EXPECT_EQ(in.Pos, bytes.size());
	EXPECT_EQ(vb.getValueType(CVertexBuffer::Weight), CVertexBuffer::Float2);
	// The two weights take only 8 bytes here, since the vertices are stored in this packed layout;
	// the older formats above keep 16.
	EXPECT_EQ(vb.getVertexSize(), 12u + 8u + 4u);
	EXPECT_EQ(vb.getVertexColorFormat(), CVertexBuffer::VertexColorRGBA);
	CVertexBufferRead vba;
	vb.lock(vba);
	EXPECT_EQ(static_cast<const uint8*>(vba.getPaletteSkinPointer(0))[3], 4u);
}

TEST(VertexBuffer, SubsetsOfEmptyAndOldBuffers)
{
	CVertexBuffer vb;
	vb.setVertexFormat(CVertexBuffer::PositionFlag);
	CVectorStream out;
	VXTEST::CAssertCounter asserts;
	vb.serialSubset(out, 0, 0);
	EXPECT_EQ(asserts.count(), 0u);
	// With no vertices, a subset is just its version followed by the eight routing entries.
	EXPECT_EQ(out.Bytes, (std::vector<uint8>{2, 0, 1, 2, 3, 4, 5, 6, 7}));

	// The routing is disturbed first, so that the 0 found afterwards proves that reading a version
	// 1 subset resets it.
	vb.setUVRouting(0, 5);
	CVectorStream in(true, {1});
	vb.serialSubset(in, 0, 0);
	EXPECT_EQ(vb.getUVRouting()[0], 0u);
}

// An empty subset at the end is what an MRM level that adds no vertex stores; a range past the
// vertices is a damaged file.
TEST(VertexBuffer, SubsetsAtTheEndAndPastTheVertices)
{
	CVertexBuffer vb;
	fillSample(vb, 3);
	CVectorStream out;
	VXTEST::CAssertCounter asserts;
	vb.serialSubset(out, 3, 3);
	CVectorStream in(true, out.Bytes);
	vb.serialSubset(in, 3, 3);
	EXPECT_EQ(in.Pos, out.Bytes.size());
	EXPECT_EQ(asserts.count(), 0u);

	// With three vertices, the first range ends too far, the second is empty but starts too far,
	// and the third runs backwards.
	for (const auto& [start, end] : {std::pair<uint, uint>{2, 4}, {4, 4}, {3, 2}})
	{
		CVectorStream bad(true, out.Bytes);
		EXPECT_THROW(vb.serialSubset(bad, start, end), VXMISC::EStream) << start << " " << end;
	}
	EXPECT_EQ(asserts.count(), 0u);
}

TEST(VertexBuffer, ColorOrderSwitchesBackAndRefusesResident)
{
	CVertexBuffer vb;
	fillSample(vb, 3);
	std::vector<uint8> before = vertexBytes(vb);
	ASSERT_TRUE(vb.setVertexColorFormat(CVertexBuffer::VertexColorBGRA));
	{
		CVertexBufferRead vba;
		vb.lock(vba);
		const uint8* c = static_cast<const uint8*>(vba.getColorPointer(2));
		// Vertex 2 was given red 2, green 20, blue 30 and alpha 40, so in this order its bytes are
		// 30, 20, 2, 40.
		EXPECT_EQ(c[0], 30u);
		EXPECT_EQ(c[2], 2u);
	}
	{
		// Writers follow the order.
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		// The same colour as before: if the accessor ignored the order, red and blue would come
		// back swapped after the switch below.
		vba.setColor(2, CRGBA(2, 20, 30, 40));
	}
	ASSERT_TRUE(vb.setVertexColorFormat(CVertexBuffer::VertexColorRGBA));
	EXPECT_EQ(vertexBytes(vb), before);

	VXTEST::makeResident<VXTEST::CRamVBRecord>(vb);
	// Once the buffer is resident, the change is refused by the return value and the order stays
	// as it was.
	EXPECT_FALSE(vb.setVertexColorFormat(CVertexBuffer::VertexColorBGRA));
	EXPECT_EQ(vb.getVertexColorFormat(), CVertexBuffer::VertexColorRGBA);
}

TEST(VertexBuffer, NestedLocksShareMemoryAndUnlockOnce)
{
	CVertexBuffer vb;
	fillSample(vb, 2);
	VXTEST::CRamVBRecord* record = VXTEST::makeResident<VXTEST::CRamVBRecord>(vb);
	// Counts are taken after the buffer became resident, so locks made by the move itself don't
	// matter.
	int locks = record->Locks, unlocks = record->Unlocks;
	{
		CVertexBufferReadWrite outer, inner;
		vb.lock(outer);
		vb.lock(inner);
		EXPECT_EQ(outer.getVertexCoordPointer(), inner.getVertexCoordPointer());
		EXPECT_EQ(outer.getVertexCoordPointer(), record->Memory.data());
		inner.unlock();
		// The inner unlock only lowers the lock count; the driver's memory is released when the
		// outer accessor goes.
		EXPECT_EQ(record->Unlocks, unlocks);
	}
	EXPECT_EQ(record->Locks, locks + 1);
	EXPECT_EQ(record->Unlocks, unlocks + 1);

	VXTEST::CAssertCounter asserts;
	{
		CVertexBufferReadWrite outer, inner;
		vb.lock(outer);
		// A nested lock must ask for the same range as the outer one, which here covers the whole
		// buffer.
		vb.lock(inner, 1, 2);
	}
	EXPECT_EQ(asserts.count(), 1u);
	CVertexBuffer fresh;
	// Unlocking a buffer that isn't locked asserts and leaves the count at zero, so the buffer
	// doesn't look locked afterwards.
	fresh.unlock();
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_LockCounter != 0");
	EXPECT_FALSE(fresh.isLocked());
}

TEST(VertexBuffer, ReadLockOfWriteOnlyMemoryIsReported)
{
	CVertexBuffer vb;
	fillSample(vb, 2);
	VXTEST::makeResident<VXTEST::CRamVBRecord>(vb, CVertexBuffer::AGPResident);
	VXTEST::CTextLogCapture log;
	VXTEST::CAssertCounter asserts;
	CVertexBufferRead vba;
	vb.lock(vba);
	// The lock is reported twice, by an assertion and by a log message.
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_TRUE(log.contains("Try to read a write only vertex buffer"));
}

TEST(VertexBuffer, ResidencyMovesTheContent)
{
	struct Case
	{
		CVertexBuffer::TPreferredMemory memory;
		bool copiesUsedOnly;
		bool readsBack;
	};
	const Case cases[] = {
	    {CVertexBuffer::RAMPreferred, false, true},
	    {CVertexBuffer::StaticPreferred, false, true},
	    {CVertexBuffer::RAMVolatile, true, false},
	};
	for (const Case& c : cases)
	{
		CVertexBuffer vb;
		fillSample(vb, 3);
		// Room for 10 vertices with 3 in use tells the two sizes apart: 64 x 10 = 640 bytes for
		// the whole capacity, 64 x 3 = 192 for volatile memory.
		vb.reserve(10);
		vb.setPreferredMemory(c.memory, false);
		std::vector<uint8> content = vertexBytes(vb);
		VXTEST::CRamVBRecord* record = VXTEST::makeResident<VXTEST::CRamVBRecord>(vb);
		EXPECT_TRUE(vb.isResident());
		EXPECT_EQ(vb._InternalFlags, 0u);
		uint32 expectedSize = vb.getVertexSize() * (c.copiesUsedOnly ? 3u : 10u);
		EXPECT_EQ(vb.getResidentSize(), expectedSize) << c.memory;
		EXPECT_TRUE(std::equal(content.begin(), content.end(), record->Memory.begin()));
		// The driver edits its copy; moving back reads it unless the buffer is volatile.
		record->Memory[0] ^= 0xFF;
		// The buffer lets go of its record here, so the record pointer must not be used after this
		// call.
		vb.restoreLocalMemory();
		EXPECT_FALSE(vb.isResident());
		EXPECT_TRUE(vb.DrvInfos == 0);
		EXPECT_EQ(vb._InternalFlags, CVertexBuffer::TouchedAll);
		std::vector<uint8> after = vertexBytes(vb);
		// Flipping every bit makes byte 0 differ for certain. The change is seen after a read
		// back, while a volatile buffer keeps its earlier local content.
		EXPECT_EQ(after[0] != content[0], c.readsBack) << c.memory;
	}
}

TEST(VertexBuffer, CopiesKeepRoutingButNotResidency)
{
	CVertexBuffer vb("source");
	fillSample(vb, 2);
	vb.setPreferredMemory(CVertexBuffer::StaticPreferred, false);
	VXTEST::makeResident<VXTEST::CRamVBRecord>(vb, CVertexBuffer::RAMResident);
	CVertexBuffer copy(vb);
	EXPECT_EQ(copy.getUVRouting()[1], 2u);
	// The name isn't copied, unlike the routing and the vertices.
	EXPECT_EQ(copy.getName(), "");
	EXPECT_EQ(copy.getLocation(), CVertexBuffer::NotResident);
	EXPECT_EQ(copy._InternalFlags, CVertexBuffer::TouchedAll);
	EXPECT_EQ(vertexBytes(copy), vertexBytes(vb));

	CVertexBuffer dest;
	// The destination has no format yet; it takes the source's along with the vertices.
	vb.copyVertices(dest);
	EXPECT_EQ(vertexBytes(dest), vertexBytes(vb));
}

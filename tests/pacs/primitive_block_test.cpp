// Primitive blocks in their binary and XML forms.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"
#include "vyx/pacs/primitive_block.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

// Takes a block of two primitives through the binary and the XML form and checks that damaged
// input ends in an exception. The binary tests write to a string, change or cut single bytes of it
// and read it again, which relies on a fixed layout: a head of 9 bytes, then 62 bytes for each
// record. The XML tests do the same with files in the working directory.
CPrimitiveBlock sampleBlock()
{
	CPrimitiveBlock b;
	CPrimitiveDesc box;
	// The fractions here are exact in binary, so they can pass through the text of the XML form
	// and still compare equal.
	box.Length[0] = 2.5f, box.Length[1] = 4.f, box.Height = 3.f, box.Attenuation = 0.25f;
	box.Reaction = CPrimitiveDesc::TReaction(0x20);
	box.Trigger = CPrimitiveDesc::TTrigger(CPrimitiveDesc::EnterTrigger | CPrimitiveDesc::OverlapTrigger);
	// The top bit of the collision mask is set, so a reader that took the mask for a signed number
	// would show up.
	box.Obstacle = false, box.OcclusionMask = 0x5, box.CollisionMask = 0x80000001u;
	box.Position = CVector(1.5f, -2.f, 7.25f), box.Orientation = 1.25f, box.UserData = 0x0004000300020001ull;
	CPrimitiveDesc cylinder;
	cylinder.Type = CPrimitiveDesc::Cylinder, cylinder.Length[0] = 0.5f, cylinder.Height = 2.f;
	cylinder.UserData = 0xFFFF000000000000ull;
	b.Primitives = {box, cylinder};
	return b;
}

void expectSame(const CPrimitiveDesc& a, const CPrimitiveDesc& b)
{
	// These checks don't stop at the first difference, so one run lists all the fields that
	// differ.
	EXPECT_EQ(a.Length[0], b.Length[0]);
	EXPECT_EQ(a.Length[1], b.Length[1]);
	EXPECT_EQ(a.Height, b.Height);
	EXPECT_EQ(a.Attenuation, b.Attenuation);
	EXPECT_EQ(a.Type, b.Type);
	EXPECT_EQ(a.Reaction, b.Reaction);
	EXPECT_EQ(a.Trigger, b.Trigger);
	EXPECT_EQ(a.Obstacle, b.Obstacle);
	EXPECT_EQ(a.OcclusionMask, b.OcclusionMask);
	EXPECT_EQ(a.CollisionMask, b.CollisionMask);
	EXPECT_EQ(a.Position, b.Position);
	EXPECT_EQ(a.Orientation, b.Orientation);
	EXPECT_EQ(a.UserData, b.UserData);
}

std::string binaryOf(CPrimitiveBlock& b)
{
	CMemStream out;
	out.serial(b);
	// The length is passed because the bytes contain zeros, at which a plain C string would end.
	return std::string(reinterpret_cast<const char*>(out.buffer()), out.length());
}

std::unique_ptr<UPrimitiveBlock> readBinary(const std::string& bytes)
{
	// The flag makes this a stream for reading; the block created from it belongs to the caller,
	// hence the unique_ptr.
	CMemStream in(true);
	in.fillFrom(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()));
	return std::unique_ptr<UPrimitiveBlock>(UPrimitiveBlock::createPrimitiveBlock(in));
}

void writeXmlFile(CPrimitiveBlock& b, const std::string& path)
{
	COFile file;
	ASSERT_TRUE(file.open(path));
	{
		// The inner scope destroys the XML stream while the file is still open, so anything its
		// destructor writes can still reach the file.
		COXml xml;
		ASSERT_TRUE(xml.init(&file, "1.0"));
		xml.serial(b);
	}
	file.close();
}

} // namespace

TEST(PrimitiveBlock, BinaryFormRoundTripsWithItsSizes)
{
	CPrimitiveBlock empty;
	const std::string e = binaryOf(empty);
	// Four bytes of check, one of version and four of count.
	ASSERT_EQ(e.size(), 9u);
	EXPECT_EQ(e.substr(0, 4), "PRBK");
	EXPECT_EQ(e[4], 0); // block version

	CPrimitiveBlock b = sampleBlock();
	const std::string bytes = binaryOf(b);
	// A record has 1 byte of version, 8 of lengths, 4 of height, 4 of attenuation, 12 of kinds, 1
	// of obstacle, 8 of masks, 12 of position, 4 of orientation and 8 of user value: 62. The first
	// starts at 9, so its height is at 9 + 1 + 8 = 18 and its occlusion mask at 39.
	ASSERT_EQ(bytes.size(), 9u + 2 * 62u);
	EXPECT_EQ(bytes[9], 1); // record version
	// The first record's height and attenuation after its lengths, its two masks after the three kinds
	// and the obstacle flag.
	float height = 0, attenuation = 0;
	uint32 occlusion = 0, collision = 0;
	std::memcpy(&height, &bytes[18], 4);
	std::memcpy(&attenuation, &bytes[22], 4);
	std::memcpy(&occlusion, &bytes[39], 4);
	std::memcpy(&collision, &bytes[43], 4);
	EXPECT_EQ(height, 3.f);
	EXPECT_EQ(attenuation, 0.25f);
	EXPECT_EQ(occlusion, 0x5u);
	EXPECT_EQ(collision, 0x80000001u);
	std::unique_ptr<UPrimitiveBlock> read = readBinary(bytes);
	ASSERT_NE(read, nullptr);
	EXPECT_EQ(read->getNbPrimitive(), 2u);
	EXPECT_EQ(read->getUserData(0), 0x0004000300020001ull);
	const auto& back = static_cast<CPrimitiveBlock&>(*read);
	for (size_t i = 0; i < 2; ++i)
		expectSame(back.Primitives[i], b.Primitives[i]);
	// Writing the block again and comparing bytes also covers what expectSame() might not look at.
	EXPECT_EQ(binaryOf(const_cast<CPrimitiveBlock&>(back)), bytes);
}

TEST(PrimitiveBlock, VersionZeroRecordsHaveNoUserData)
{
	CPrimitiveBlock b = sampleBlock();
	// With a single record, the end of the stream is the end of that record, so its user value can
	// be cut off by a resize.
	b.Primitives.resize(1);
	std::string bytes = binaryOf(b);
	// The record's version byte goes to 0 and its last 8 bytes (the user value) go away.
	bytes[9] = 0;
	bytes.resize(bytes.size() - 8);
	std::unique_ptr<UPrimitiveBlock> read = readBinary(bytes);
	EXPECT_EQ(read->getUserData(0), 0u);
	// The fields before the missing value still have to be read from their usual places.
	EXPECT_EQ(static_cast<CPrimitiveBlock&>(*read).Primitives[0].Position, b.Primitives[0].Position);
}

TEST(PrimitiveBlock, DamagedBinaryIsRefused)
{
	CPrimitiveBlock b = sampleBlock();
	const std::string bytes = binaryOf(b);
	std::string badCheck = bytes;
	badCheck[0] = 'Q';
	try
	{
		readBinary(badCheck);
		ADD_FAILURE() << "a wrong check read";
	}
	catch (const EInvalidDataStream& e)
	{
		EXPECT_NE(std::string(e.what()).find("Invalid data format"), std::string::npos) << e.what();
	}
	// The cuts fall inside the check, inside the count, inside the first record's height (bytes 18
	// to 21) and one byte before the end.
	for (size_t cut : {size_t(3), size_t(8), size_t(20), bytes.size() - 1})
		EXPECT_THROW(readBinary(bytes.substr(0, cut)), EStream) << cut;
	std::string newerBlock = bytes, newerRecord = bytes, hugeCount = bytes;
	// One above the versions written: 0 for the block and 1 for a record.
	newerBlock[4] = 1;
	newerRecord[9] = 2;
	// Little-endian for 2147483647 records, with data for just two behind the count; the read has
	// to end in a stream exception.
	std::memcpy(&hugeCount[5], "\xff\xff\xff\x7f", 4);
	EXPECT_THROW(readBinary(newerBlock), ENewerStream);
	EXPECT_THROW(readBinary(newerRecord), ENewerStream);
	EXPECT_THROW(readBinary(hugeCount), EStream);
}

TEST(PrimitiveBlock, XmlFileRoundTrips)
{
	CPrimitiveBlock b = sampleBlock();
	writeXmlFile(b, "prims.xml");
	std::ifstream text("prims.xml");
	const std::string doc((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
	for (const char* node : {"PRIMITIVE_BLOCK", "CHECK", "PRIMITIVES", "VECTOR", "ELM", "OCCLUSION_MASK", "USER_DATA"})
		EXPECT_NE(doc.find(node), std::string::npos) << node;

	std::unique_ptr<UPrimitiveBlock> read(UPrimitiveBlock::createPrimitiveBlockFromFile("prims.xml"));
	ASSERT_NE(read, nullptr);
	ASSERT_EQ(read->getNbPrimitive(), 2u);
	for (size_t i = 0; i < 2; ++i)
		expectSame(static_cast<CPrimitiveBlock&>(*read).Primitives[i], b.Primitives[i]);
}

TEST(PrimitiveBlock, FilesThatAreNotBlocks)
{
	// A file that can't be opened gives null, while one that opens but can't be read as a block
	// throws.
	EXPECT_EQ(UPrimitiveBlock::createPrimitiveBlockFromFile("no_such_prims.xml"), nullptr);
	{
		// The temporary stream closes at the end of the statement, so the text is on disk before
		// it is read.
		std::ofstream("not_xml.prim") << "plain words, no markup";
	}
	try
	{
		// The delete matters only if the call returns after all; the block would then belong to
		// this test.
		delete UPrimitiveBlock::createPrimitiveBlockFromFile("not_xml.prim");
		ADD_FAILURE() << "a text file read";
	}
	catch (const Exception& e)
	{
		EXPECT_STREQ(e.what(), "Unable to init an xml input file from not_xml.prim");
	}
	// XML that is cut short or names another format.
	CPrimitiveBlock b = sampleBlock();
	writeXmlFile(b, "prims.xml");
	std::ifstream in("prims.xml");
	const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::ofstream(("cut.xml")) << doc.substr(0, doc.size() / 2);
	EXPECT_THROW(delete UPrimitiveBlock::createPrimitiveBlockFromFile("cut.xml"), Exception);
	std::string other = doc;
	other.replace(other.find("PRIMITIVES"), 10, "PRIMITIVEZ");
	std::ofstream("other.xml") << other;
	EXPECT_THROW(delete UPrimitiveBlock::createPrimitiveBlockFromFile("other.xml"), Exception);
}

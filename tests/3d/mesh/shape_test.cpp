/*
 * Tests the envelope that stores a shape in a file: a tag, an object id, the class name and the
 * body written by the shape's own serial. Expected files are built byte by byte, then compared
 * with what CShapeStream writes or fed to it for reading. Two registered classes, one a shape and
 * one not, count their live objects, so the failure cases can show that a half-read object is
 * freed. The last test covers the defaults of the shape base class.
 */
#include <gtest/gtest.h>

#include "../../misc/vector_stream.h"
#include "test_support.h"
#include "vyx/3d/shape.h"
#include "vyx/misc/class_registry.h"

using namespace VX3D;
using VXMISC::uint32;
using VXMISC::uint8;
using VXTEST::CVectorStream;

namespace
{

// A plain int will do, as these tests run on one thread.
int LiveObjects = 0;

class CEnvelopeTestShape : public IShape
{
public:
	VXMISC_DECLARE_CLASS(CEnvelopeTestShape)
	CEnvelopeTestShape() { ++LiveObjects; }
	~CEnvelopeTestShape() override { --LiveObjects; }
	void render(IDriver*, CTransformShape*, bool) override {}
	void flushTextures(IDriver&, uint) override {}
	float getNumTriangles(float) override { return 0; }
	void serial(VXMISC::IStream& f) override
	{
		f.serialVersion(0);
		f.serial(Value);
		// Thrown after the object was created and partly read, so the reader has something to
		// free.
		if (Value == 0xBAD)
			throw VXMISC::EStream("bad body");
	}
	uint32 Value = 0;
};

class CEnvelopeTestTrack : public VXMISC::IStreamable
{
public:
	VXMISC_DECLARE_CLASS(CEnvelopeTestTrack)
	CEnvelopeTestTrack() { ++LiveObjects; }
	~CEnvelopeTestTrack() override { --LiveObjects; }
	void serial(VXMISC::IStream& f) override { f.serialVersion(0); }
};

VXTEST::StartHook RegisterClasses(
    []
    {
	    VXMISC_REGISTER_CLASS(CEnvelopeTestShape);
	    VXMISC_REGISTER_CLASS(CEnvelopeTestTrack);
    });

// Bytes up to the body: the 4-byte tag, the id 1 in 8 bytes, the name length in 4 and the name. An
// 18-letter name gives 34 bytes. Just the low length byte is filled in, so names must stay below
// 256 letters.
std::vector<uint8> envelopeHead(const std::string& className)
{
	std::vector<uint8> b = {'S', 'H', 'A', 'P', 1, 0, 0, 0, 0, 0, 0, 0, uint8(className.size()), 0, 0, 0};
	const size_t head = b.size();
	b.resize(head + className.size());
	std::copy(className.begin(), className.end(), b.begin() + std::ptrdiff_t(head));
	return b;
}

} // namespace

TEST(ShapeStream, WritesTagIdNameAndBody)
{
	CEnvelopeTestShape shape;
	shape.Value = 0x01020304;
	CVectorStream out;
	CShapeStream(&shape).serial(out);
	std::vector<uint8> expected = envelopeHead("CEnvelopeTestShape");
	// The version byte 0, then 0x01020304 with its low byte first.
	expected.insert(expected.end(), {0, 4, 3, 2, 1});
	EXPECT_EQ(out.Bytes, expected);

	CVectorStream in(true, out.Bytes);
	CShapeStream reader;
	reader.serial(in);
	auto* back = dynamic_cast<CEnvelopeTestShape*>(reader.getShapePointer());
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->Value, 0x01020304u);
	delete back;
}

TEST(ShapeStream, NullShapeIsEightZeroBytes)
{
	CVectorStream out;
	CShapeStream().serial(out);
	EXPECT_EQ(out.Bytes, (std::vector<uint8>{'S', 'H', 'A', 'P', 0, 0, 0, 0, 0, 0, 0, 0}));
	CVectorStream in(true, out.Bytes);
	// Starts from a non-null pointer, so the null found afterwards must come from the read.
	CShapeStream reader(reinterpret_cast<IShape*>(1));
	reader.serial(in);
	EXPECT_EQ(reader.getShapePointer(), nullptr);
}

TEST(ShapeStream, BadFilesFailAndFreeWhatWasMade)
{
	std::vector<uint8> badBody = envelopeHead("CEnvelopeTestShape");
	// Version 0 and then 0xBAD, low byte first, the value at which the shape's serial throws.
	badBody.insert(badBody.end(), {0, 0xAD, 0x0B, 0, 0});
	std::vector<uint8> track = envelopeHead("CEnvelopeTestTrack");
	// The version byte completes the track's body, so the object reads well and fails just for not
	// being a shape.
	track.push_back(0);
	std::vector<uint8> truncated = envelopeHead("CEnvelopeTestShape");
	// The version and one of the four value bytes: the stream ends inside the body.
	truncated.insert(truncated.end(), {0, 1});
	struct Case
	{
		const char* what;
		std::vector<uint8> bytes;
		const char* message;
	};
	const Case cases[] = {
	    {"swapped tag", {'P', 'A', 'H', 'S', 0, 0, 0, 0, 0, 0, 0, 0}, "Invalid data format"},
	    {"unknown class", envelopeHead("CNeverRegistered"), "Class not registered"},
	    {"not a shape", track, "not a shape"},
	    {"body throws", badBody, "bad body"},
	    {"truncated body", truncated, ""},
	};
	for (const Case& c : cases)
	{
		CVectorStream in(true, c.bytes);
		CShapeStream reader;
		try
		{
			reader.serial(in);
			ADD_FAILURE() << c.what;
		}
		catch (const VXMISC::Exception& e)
		{
			// An empty message is found in every text, so the truncated case accepts any wording.
			EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
		}
		EXPECT_EQ(reader.getShapePointer(), nullptr) << c.what;
		EXPECT_EQ(LiveObjects, 0) << c.what;
	}
}

TEST(Shape, BaseSlotsAndDistance)
{
	CEnvelopeTestShape shape;
	EXPECT_EQ(shape.getDistMax(), -1.f);
	// A negative distance reads back as -1, while 0 is kept as a real distance.
	shape.setDistMax(-5);
	EXPECT_EQ(shape.getDistMax(), -1.f);
	shape.setDistMax(0);
	EXPECT_EQ(shape.getDistMax(), 0.f);
	VXMISC::CAABBox box;
	box.setHalfSize(VXMISC::CVector(1, 1, 1));
	shape.getAABBox(box);
	EXPECT_EQ(box.getHalfSize(), VXMISC::CVector(0, 0, 0));
	float polygons = 0;
	EXPECT_TRUE(shape.clip({}, VXMISC::CMatrix()));
	EXPECT_FALSE(shape.useLightingLocalAttenuation());
	EXPECT_EQ(shape.supportMeshBlockRendering(nullptr, polygons), nullptr);
}

/*
 * Checks a vegetable shape from its building to its file. Building reduces a request to the flags
 * and vertex values that can be drawn and works out the bend weights; reading takes back what was
 * written and refuses records that contradict themselves. Shapes come from the fixture's helpers,
 * go to bytes through writeBytes and return through readBytes into another shape. The refusal
 * cases damage either the bytes or the fields of a shape already built, because build would settle
 * some of these contradictions itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "test_3d.h"
#include "test_support.h"
#include "vegetable_fixture.h"
#include "vyx/3d/vegetable_shape.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;
using VX3DTEST::readBytes;
using VX3DTEST::writeBytes;
using namespace VX3D;
using VXTEST::makeVegetableBuild;

namespace
{

// The weight is the first float of texture coordinate 1, so the cast holds only for shapes that
// keep floats there, as built ones do.
float bendWeight(const CVegetableShape& s, uint32 i)
{
	CVertexBufferRead vba;
	s.VB.lock(vba);
	return static_cast<const float*>(vba.getTexCoordPointer(i, 1))[0];
}

} // namespace

TEST(VegetableShape, BuildDropsWhatCannotBeDrawn)
{
	// The first six flags are the request, the last four what must be left of it. In the last row
	// lighting stays but is not precomputed, so blending and best-sided lighting both go, although
	// the shape has two sides.
	struct
	{
		bool Normals, Lighted, Precomputed, Double, Alpha, Best;
		bool ExpLighted, ExpPrecomputed, ExpAlpha, ExpBest;
	} cases[] = {
	    // Lighting without normals builds unlit, and nothing that depends on it survives.
	    {false, true, true, true, true, true, false, false, true, false},
	    {true, true, true, true, true, true, true, true, true, true},
	    // Blending needs two sides, and precomputed lighting when lit.
	    {true, false, false, false, true, false, false, false, false, false},
	    {true, true, false, true, true, true, true, false, false, false},
	};
	for (const auto& c : cases)
	{
		CVegetableShapeBuild b = makeVegetableBuild({CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 0, 2)}, c.Normals);
		b.Lighted = c.Lighted;
		b.PrecomputedLighting = c.Precomputed;
		b.DoubleSided = c.Double;
		b.AlphaBlend = c.Alpha;
		b.BestSidedLighting = c.Best;
		CVegetableShape s;
		s.build(b);
		EXPECT_EQ(s.Lighted, c.ExpLighted);
		EXPECT_EQ(s.PrecomputedLighting, c.ExpPrecomputed);
		EXPECT_EQ(s.AlphaBlend, c.ExpAlpha);
		EXPECT_EQ(s.BestSidedLighting, c.ExpBest);
		EXPECT_EQ(s.DoubleSided, c.Double);
		// Normals are kept for lit shapes alone: the third row supplies them without asking for
		// lighting, and the built format has none.
		EXPECT_EQ((s.VB.getVertexFormat() & CVertexBuffer::NormalFlag) != 0, c.ExpLighted);
		EXPECT_EQ(s.TriangleIndices, (std::vector<uint32>{0, 1, 2}));
		EXPECT_EQ(s.InstanceVertices.size(), 3u);
	}
}

TEST(VegetableShape, BendWeightsComeFromRedElseHeight)
{
	// By height, a weight is z over the highest z, times BendWeightFactor: the middle vertex gives
	// 2 / 4 * 0.5 = 0.25.
	const std::vector<CVector> pos = {CVector(0, 0, 0), CVector(1, 0, 2), CVector(0, 0, 4)};
	CVegetableShapeBuild byHeight = makeVegetableBuild(pos, false);
	byHeight.BendWeightFactor = 0.5f;
	CVegetableShape h;
	h.build(byHeight);
	EXPECT_FLOAT_EQ(bendWeight(h, 0), 0.f);
	EXPECT_FLOAT_EQ(bendWeight(h, 1), 0.25f);
	EXPECT_FLOAT_EQ(bendWeight(h, 2), 0.5f);

	// Red wins even where the height says otherwise.
	CVegetableShapeBuild byRed = makeVegetableBuild(pos, false, {255, 0, 51});
	// Red counts as a fraction of 255: the last vertex gets 51 / 255 * 0.5 = 0.1, where its height
	// would give 0.5.
	byRed.BendWeightFactor = 0.5f;
	CVegetableShape r;
	r.build(byRed);
	EXPECT_FLOAT_EQ(bendWeight(r, 0), 0.5f);
	EXPECT_FLOAT_EQ(bendWeight(r, 1), 0.f);
	EXPECT_FLOAT_EQ(bendWeight(r, 2), 0.1f);

	// Everything at or under z = 0: no bending at all.
	CVegetableShape flat;
	// The highest z is 0 here, so it cannot serve as a divisor, and the negative heights must not
	// turn into negative weights.
	flat.build(makeVegetableBuild({CVector(0, 0, 0), CVector(1, 0, -1), CVector(0, 1, -2)}, false));
	for (uint32 i = 0; i < 3; ++i)
		EXPECT_EQ(bendWeight(flat, i), 0.f);
}

TEST(VegetableShape, FileStartsWithVersionAndWordsAndRoundTrips)
{
	CVegetableShape s = VXTEST::makeVegetableQuad(true, true, true, true, true);
	s.BendCenterMode = BendCenterZ;
	const std::vector<uint8> bytes = writeBytes(s);
	// The checks below read the version byte and 16 header bytes directly, so the test stops here
	// if they are not there.
	ASSERT_GT(bytes.size(), 17u);
	EXPECT_EQ(bytes[0], 1);
	EXPECT_EQ(std::memcmp(bytes.data() + 1, "VYX__VEGETABLE__", 16), 0);

	CVegetableShape back;
	readBytes(back, bytes);
	EXPECT_TRUE(back.Lighted && back.DoubleSided && back.PrecomputedLighting && back.AlphaBlend &&
	            back.BestSidedLighting);
	EXPECT_EQ(back.BendCenterMode, BendCenterZ);
	EXPECT_EQ(back.TriangleIndices, s.TriangleIndices);
	EXPECT_EQ(back.VB.getNumVertices(), 4u);
	EXPECT_EQ(back.InstanceVertices.size(), 4u);
	// Writing the copy again also covers what is not compared field by field, such as the vertex
	// values.
	EXPECT_EQ(writeBytes(back), bytes);

	// Version 0 has no best-sided flag: the last byte goes.
	std::vector<uint8> v0 = bytes;
	v0[0] = 0;
	v0.pop_back();
	CVegetableShape old;
	// Set beforehand, so that the check proves reading clears the flag instead of leaving it
	// untouched.
	old.BestSidedLighting = true;
	readBytes(old, v0);
	EXPECT_FALSE(old.BestSidedLighting);
	EXPECT_TRUE(old.AlphaBlend);
}

TEST(VegetableShape, DamagedFilesAreRefused)
{
	CVegetableShape s = VXTEST::makeVegetableQuad(true, false, false, false);
	const std::vector<uint8> bytes = writeBytes(s);
	for (size_t cut : {size_t(0), size_t(5), bytes.size() / 2, bytes.size() - 1})
	{
		CVegetableShape t;
		EXPECT_THROW(readBytes(t, std::vector<uint8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut))), EStream)
		    << cut;
	}
	// A wrong header word.
	std::vector<uint8> word = bytes;
	// Index 0 is the version, so index 9 is the ninth header character, an E.
	word[9] = 'X';
	CVegetableShape w;
	EXPECT_THROW(readBytes(w, word), EStream);

	// Indices past the vertices, a count that is not a multiple of 3, a lit shape without normals.
	auto refused = [](CVegetableShape& shape)
	{
		// Writing stands outside the expectation: it must accept the bad shape, and the refusal
		// has to come from reading.
		const std::vector<uint8> b = writeBytes(shape);
		CVegetableShape t;
		EXPECT_THROW(readBytes(t, b), EStream);
	};
	CVegetableShape badIndex = VXTEST::makeVegetableQuad(false, false, false, false);
	// The quad has 4 vertices, so 3 is the highest valid index.
	badIndex.TriangleIndices[4] = 4;
	refused(badIndex);
	CVegetableShape badCount = VXTEST::makeVegetableQuad(false, false, false, false);
	badCount.TriangleIndices.pop_back();
	refused(badCount);
	CVegetableShape noNormals = VXTEST::makeVegetableQuad(false, false, false, false);
	// Set after the build, which would have dropped lighting for want of normals.
	noNormals.Lighted = true;
	refused(noNormals);
	// Values of another type than the build makes: the bend weight of one float, a position of
	// shorts. The manager plants from floats; such a file would be read past its vertices.
	for (CVertexBuffer::TValue value : {CVertexBuffer::TexCoord1, CVertexBuffer::Position})
	{
		CVegetableShape odd = VXTEST::makeVegetableQuad(false, false, false, false);
		// Kept because the format is rebuilt from nothing below. With the same vertex count
		// restored, the triangle indices stay in range and only the value type can cause the
		// refusal.
		const uint32 n = odd.VB.getNumVertices();
		odd.VB.clearValueEx();
		odd.VB.addValueEx(CVertexBuffer::Position,
		                  value == CVertexBuffer::Position ? CVertexBuffer::Short3 : CVertexBuffer::Float3);
		odd.VB.addValueEx(CVertexBuffer::TexCoord0, CVertexBuffer::Float2);
		odd.VB.addValueEx(CVertexBuffer::TexCoord1,
		                  value == CVertexBuffer::TexCoord1 ? CVertexBuffer::Float1 : CVertexBuffer::Float2);
		odd.VB.initEx();
		odd.VB.setNumVertices(n);
		refused(odd);
	}

	// Scattered damage gives an engine exception or a shape, never a crash.
	std::vector<uint8> damaged = bytes;
	// Starts past the 17 bytes of version and header, so that the damage reaches the fields behind
	// them instead of failing at the header check.
	for (size_t i = 20; i < damaged.size(); i += 7)
		damaged[i] ^= 0xA5;
	// Either outcome passes, but an exception of a type outside the engine's would escape this
	// catch and fail the test.
	try
	{
		CVegetableShape d;
		readBytes(d, damaged);
	}
	catch (const Exception&)
	{
	}
}

TEST(VegetableShape, LoadShapeFindsTheFileOrAnswersFalse)
{
	VXTEST::ensureVegetableContext();
	CVegetableShape s = VXTEST::makeVegetableQuad(false, false, true, false);
	const std::string path = VXTEST::writeVegetableShape(s, "load_shape_test.veget");
	CVegetableShape back;
	EXPECT_TRUE(back.loadShape(path));
	EXPECT_TRUE(back.DoubleSided);
	CVegetableShape none;
	EXPECT_FALSE(none.loadShape((VXTEST::workDir() / "no_such_shape.veget").string()));
}

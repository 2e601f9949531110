/*
 * Tests the path of a LOD character from source mesh to bank. A build holds the mesh lists, and
 * its compile() bakes a position and a normal for each texel of a 32 by 32 grid. buildMesh turns a
 * build into a shape, addAnim then packs animation keys to 16 bits against that shape's vertices,
 * and a bank finds its shapes by name. Each kind of record is also written to bytes and read back,
 * in its current and older versions, and then damaged in one place at a time to see the reader
 * throw.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "test_3d.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/3d/lod_character_shape_bank.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/log.h"

using namespace VX3D;
using namespace VXMISC;
using VX3DTEST::readBytes;
using VX3DTEST::writeBytes;

namespace
{

// A unit quad over the whole UV square whose positions are the UVs in texels (U 32, V 32, 0):
// a texel's position tells which sample it kept.
CLodCharacterShapeBuild makeQuadBuild()
{
	CLodCharacterShapeBuild b;
	const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	for (auto& c : uv)
	{
		b.Vertices.emplace_back(c[0] * 32, c[1] * 32, 0);
		b.UVs.emplace_back(c[0], c[1]);
		b.Normals.emplace_back(0, 0, 1);
		CMesh::CSkinWeight w;
		// The two vertices on the right, 1 and 2, follow bone 1 ("arm") and the others follow bone
		// 0. The bone alpha test depends on this split.
		w.MatrixId[0] = c[0] > 0 ? 1 : 0;
		w.Weights[0] = 1;
		b.SkinWeights.push_back(w);
	}
	b.BoneNames = {"root", "arm"};
	b.TriangleIndices = {0, 1, 2, 0, 2, 3};
	return b;
}

// A small triangle in the corner (0, 0) of the UV square, a texel wide.
CLodCharacterShapeBuild makeCornerBuild(float u0 = 0.f)
{
	// Keeps all four vertices so that the lists still match in length, though the one triangle
	// left uses three of them. u0 slides the triangle sideways for the wrapping tests.
	CLodCharacterShapeBuild b = makeQuadBuild();
	const float d = 1.f / 32;
	b.UVs = {{u0, 0}, {u0 + d, 0}, {u0 + d, d}, {u0, d}};
	b.TriangleIndices = {0, 1, 2};
	return b;
}

// The tags and version of a record written by hand.
void writeHeader(CMemStream& s, const char* kind, uint32 version)
{
	// Each tag is exactly four bytes, without the terminating zero. The const_cast serves a call
	// that takes a writable pointer; the streams passed here are open for writing, so the
	// characters are just read.
	for (const char* tag : {"VYX_", "CLOD", kind})
		s.serialBuffer(reinterpret_cast<uint8*>(const_cast<char*>(tag)), 4);
	s.serialVersion(version);
}

const CLodTexelInfo& texel(const CLodCharacterShapeBuild& b, uint32 x, uint32 y)
{
	// The grid is stored row by row.
	return b.getTexelInfos()[y * b.getTexelGridWidth() + x];
}

} // namespace

TEST(LodCharacterShapeBuild, OverSampleFactorPicksTheSampleNearestTheTexelCentre)
{
	// The kept sample's offset in its texel: 0.5 for odd factors, (os / 2 - 0.5) / os for even
	// ones (the first of the four nearest).
	const struct
	{
		uint32 overSample;
		float offset;
	} cases[] = {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.25f}, {24, 0.375f}, {25, 0.5f}};
	// The factor counts samples per texel, and the os of the formula above is the side of the
	// sample square, the whole part of the square root. 2 and 3 give side 1, so 0.5; 4 gives side
	// 2, so (1 - 0.5) / 2 = 0.25; 24 gives side 4, so (2 - 0.5) / 4 = 0.375.
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.overSample);
		CLodCharacterShapeBuild b = makeQuadBuild();
		// The empty selection does not match the two triangles in length, so both are drawn.
		b.compile({}, c.overSample);
		ASSERT_EQ(b.getTexelGridWidth(), 32u);
		ASSERT_EQ(b.getTexelGridHeight(), 32u);
		for (uint32 t : {0u, 7u, 31u})
		{
			const CLodTexelInfo& i = texel(b, t, t);
			// The quad's positions are its UVs in texels, so texel 7 with offset 0.25 must hold
			// 7.25.
			EXPECT_NEAR(i.Pos.x, float(t) + c.offset, 1e-3f);
			EXPECT_NEAR(i.Pos.y, float(t) + c.offset, 1e-3f);
			EXPECT_NEAR(i.Normal.z, 1.f, 1e-5f);
		}
	}
}

TEST(LodCharacterShapeBuild, SelectionDilationAndUncoveredTexels)
{
	// A selection of the right length, all false: nothing is drawn.
	CLodCharacterShapeBuild none = makeQuadBuild();
	none.compile({false, false}, 25);
	for (uint32 i = 0; i < 1024; ++i)
		EXPECT_TRUE(none.getTexelInfos()[i].isEmpty());
	// An empty texel is marked by a normal of length 1000, which no unit normal can equal.
	EXPECT_EQ(none.getTexelInfos()[0].Normal, CVector(1000, 0, 0));
	EXPECT_EQ(none.getTexelInfos()[0].Pos, CVector(0, 0, 0));

	// A selection of the wrong length selects every triangle.
	CLodCharacterShapeBuild all = makeQuadBuild();
	all.compile({false}, 1);
	// These opposite corners lie in different triangles of the quad, so both must have been
	// selected.
	EXPECT_FALSE(texel(all, 31, 0).isEmpty());
	EXPECT_FALSE(texel(all, 0, 31).isEmpty());

	// One covered texel spreads to its neighbours only; farther ones stay empty.
	CLodCharacterShapeBuild corner = makeCornerBuild();
	corner.compile({}, 25);
	EXPECT_FALSE(texel(corner, 0, 0).isEmpty());
	// The triangle covers just texel (0, 0). Its neighbours receive a copy of that texel's data,
	// hence the equal positions, and the copying stops after one step.
	EXPECT_EQ(texel(corner, 1, 1).Pos, texel(corner, 0, 0).Pos);
	EXPECT_EQ(texel(corner, 1, 0).Pos, texel(corner, 0, 0).Pos);
	EXPECT_TRUE(texel(corner, 2, 0).isEmpty());
	EXPECT_TRUE(texel(corner, 5, 5).isEmpty());

	// UVs one unit to the right wrap onto the same texels.
	CLodCharacterShapeBuild wrapped = makeCornerBuild(1.f);
	wrapped.compile({}, 25);
	for (uint32 y = 0; y < 3; ++y)
		for (uint32 x = 0; x < 3; ++x)
			EXPECT_EQ(texel(wrapped, x, y).isEmpty(), texel(corner, x, y).isEmpty());

	// Negative columns wrap as unsigned values: -5..-1 land on columns 91..95 of the 160, so
	// texels 18 and 19, not 31.
	CLodCharacterShapeBuild negative = makeCornerBuild(-1.f / 32);
	// Factor 25 gives 5 samples a side, so 32 * 5 = 160 columns. 2^32 leaves 96 when divided by
	// 160, so column -5 becomes 91 and -1 becomes 95; divided by 5 these fall in texels 18 and 19.
	// A signed wrap would have reached texel 31.
	negative.compile({}, 25);
	EXPECT_FALSE(texel(negative, 18, 0).isEmpty());
	EXPECT_FALSE(texel(negative, 19, 0).isEmpty());
	EXPECT_TRUE(texel(negative, 31, 0).isEmpty());
}

TEST(LodCharacterShapeBuild, ClodRoundTripsAndReadsVersionZero)
{
	CLodCharacterShapeBuild b = makeQuadBuild();
	b.compile({}, 25);
	std::vector<uint8> bytes = writeBytes(b);
	// Guards the read of the twelve tag bytes below.
	ASSERT_GE(bytes.size(), 12u);
	EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), "VYX_CLODBULD");
	CLodCharacterShapeBuild r;
	readBytes(r, bytes);
	EXPECT_EQ(r.Vertices, b.Vertices);
	EXPECT_EQ(r.UVs, b.UVs);
	EXPECT_EQ(r.Normals, b.Normals);
	EXPECT_EQ(r.BoneNames, b.BoneNames);
	EXPECT_EQ(r.TriangleIndices, b.TriangleIndices);
	ASSERT_EQ(r.SkinWeights.size(), b.SkinWeights.size());
	EXPECT_EQ(r.SkinWeights[1].MatrixId[0], 1u);
	// Writing the copy again and comparing bytes also covers what is not compared above, such as
	// the texel grid.
	EXPECT_EQ(writeBytes(r), bytes);

	// Version 0: no UVs, normals or grid in the file.
	CMemStream v0(false);
	writeHeader(v0, "BULD", 0);
	v0.serialCont(b.Vertices);
	v0.serialCont(b.SkinWeights);
	v0.serialCont(b.BoneNames);
	v0.serialCont(b.TriangleIndices);
	CLodCharacterShapeBuild old;
	readBytes(old, std::vector<uint8>(v0.buffer(), v0.buffer() + v0.length()));
	// The reader fills in what the old version lacks so that the lists stay parallel: a zero UV
	// and a +Z normal for each of the 4 vertices, and a full grid of 1024 empty texels.
	EXPECT_EQ(old.UVs, std::vector<CTexCoord>(4, CTexCoord(0, 0)));
	EXPECT_EQ(old.Normals, std::vector<CVector>(4, CVector(0, 0, 1)));
	ASSERT_EQ(old.getTexelGridWidth() * old.getTexelGridHeight(), 1024u);
	EXPECT_TRUE(old.getTexelInfos()[1023].isEmpty());
}

TEST(LodCharacterShapeBuild, ClodReaderRefusesDamage)
{
	CLodCharacterShapeBuild good = makeQuadBuild();
	good.compile({}, 1);
	const std::vector<uint8> bytes = writeBytes(good);
	// The cuts fall before the first byte, inside the tags, just after the twelve tag bytes and
	// the version byte, halfway, and one byte short of the end.
	for (size_t len : {size_t(0), size_t(5), size_t(13), bytes.size() / 2, bytes.size() - 1})
	{
		CLodCharacterShapeBuild r;
		EXPECT_THROW(readBytes(r, std::vector<uint8>(bytes.begin(), bytes.begin() + len)), EStream) << len;
	}
	std::vector<uint8> badTag = bytes;
	badTag[5] = 'X';
	CLodCharacterShapeBuild r;
	EXPECT_THROW(readBytes(r, badTag), EInvalidDataStream);

	// The writer stores what it is given: each damage below is written, then refused.
	const std::function<void(CLodCharacterShapeBuild&)> damages[] = {
	    [](CLodCharacterShapeBuild& b) { b.TriangleIndices[4] = 4; },
	    [](CLodCharacterShapeBuild& b) { b.TriangleIndices[4] = 0x10002; },
	    [](CLodCharacterShapeBuild& b) { b.TriangleIndices.push_back(1); },
	    [](CLodCharacterShapeBuild& b) { b.UVs.pop_back(); },
	    [](CLodCharacterShapeBuild& b) { b.Normals.emplace_back(); },
	    [](CLodCharacterShapeBuild& b) { b.SkinWeights.pop_back(); },
	    [](CLodCharacterShapeBuild& b) { b.SkinWeights[2].MatrixId[0] = 2; },
	    [](CLodCharacterShapeBuild& b) { b.SkinWeights[0].Weights[1] = 0.5f, b.SkinWeights[0].MatrixId[1] = 9; },
	};
	// Each damage starts from a fresh copy, so a single fault is tested at a time. Index 0x10002
	// must be checked at full width: cut to 16 bits it would pass as vertex 2. The last damage
	// puts weight on a second influence whose bone, 9, does not exist.
	for (size_t i = 0; i < std::size(damages); ++i)
	{
		SCOPED_TRACE(i);
		CLodCharacterShapeBuild b = good;
		damages[i](b);
		CLodCharacterShapeBuild read;
		EXPECT_THROW(readBytes(read, writeBytes(b)), EStream);
	}
	// A grid whose size is not its texel count.
	CMemStream s(false);
	writeHeader(s, "BULD", 1);
	// An empty build supplies lists that agree with each other, so the one fault left is the grid:
	// 32 * 32 asks for 1024 texels and 3 are stored.
	CLodCharacterShapeBuild e;
	s.serialCont(e.Vertices);
	s.serialCont(e.SkinWeights);
	s.serialCont(e.BoneNames);
	s.serialCont(e.TriangleIndices);
	s.serialCont(e.UVs);
	s.serialCont(e.Normals);
	uint32 w = 32, h = 32;
	std::vector<CLodTexelInfo> infos(3);
	s.serial(w, h);
	s.serialCont(infos);
	EXPECT_THROW(readBytes(e, std::vector<uint8>(s.buffer(), s.buffer() + s.length())), EStream);
}

namespace
{

// The fields of a shape record, written as the reader expects them.
struct CShapeRecord
{
	uint32 Version = 1;
	std::string Name = "orc";
	uint32 NumVertices = 3;
	uint32 NumTriangles = 1;
	std::vector<CLodBoneInfluence> Bones = {{"root", {{0, 1.f}, {2, 0.5f}}}};
	std::map<std::string, uint32> BoneMap = {{"root", 0}};
	std::vector<uint32> Indices = {0, 1, 2};
	std::vector<CLodCharacterShape::CAnim> Anims = {
	    {"walk", 2, 1.f, 1.f, CVector(1, 1, 1), std::vector<CLodPackedKey>(6)}};
	std::map<std::string, uint32> AnimMap = {{"walk", 0}};
	std::vector<CTexCoord> UVs = std::vector<CTexCoord>(3);
	std::vector<CVector> Normals = std::vector<CVector>(3);

	std::vector<uint8> bytes()
	{
		// The order of these calls is the file format; the reader takes the fields in the same
		// sequence.
		CMemStream s(false);
		writeHeader(s, "SHAP", Version);
		s.serial(Name, NumVertices, NumTriangles);
		s.serialCont(Bones);
		s.serialCont(BoneMap);
		s.serialCont(Indices);
		s.serialCont(Anims);
		s.serialCont(AnimMap);
		// UVs and normals entered the record with version 1, so for version 0 they must be left
		// out altogether, not written as empty lists.
		if (Version >= 1)
		{
			s.serialCont(UVs);
			s.serialCont(Normals);
		}
		return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
	}
};

// A shape built from the quad with one animation of two keys.
CLodCharacterShape makeShape()
{
	// The mesh must be built first, as it fixes the 4 vertices each key is checked against. Keys
	// are stored one after the other, and Y holds the key number, so the two keys differ.
	CLodCharacterShape shape;
	shape.buildMesh("orc", makeQuadBuild());
	CLodCharacterShape::CAnimBuild anim;
	anim.Name = "walk";
	anim.NumKeys = 2;
	anim.AnimLength = 2.f;
	for (uint32 k = 0; k < 2; ++k)
		for (uint32 v = 0; v < 4; ++v)
			anim.Keys.emplace_back(float(v), float(k), -float(v + k));
	EXPECT_TRUE(shape.addAnim(anim));
	return shape;
}

} // namespace

TEST(LodCharacterShape, BuildMeshMapsBonesAndAlphas)
{
	const CLodCharacterShape shape = makeShape();
	EXPECT_EQ(shape.getName(), "orc");
	EXPECT_EQ(shape.getNumVertices(), 4u);
	EXPECT_EQ(shape.getNumTriangles(), 2u);
	EXPECT_EQ(shape.getBoneIdByName("arm"), 1);
	EXPECT_EQ(shape.getBoneIdByName("leg"), -1);
	EXPECT_EQ(shape.getAnimIdByName("walk"), 0);
	EXPECT_EQ(shape.getTriangleArray()[5], 3);
	EXPECT_EQ(shape.getUVs()[2], CTexCoord(1, 1));
	std::vector<uint8> alphas = {9};
	// Whatever the list held before is dropped: one entry of 9 becomes four zeros, one per vertex.
	shape.startBoneAlpha(alphas);
	EXPECT_EQ(alphas, std::vector<uint8>(4, 0));
	shape.addBoneAlpha(1, alphas);
	// Bone 7 does not exist and changes nothing. Bone 1 has full weight on vertices 1 and 2, which
	// gives them 255.
	shape.addBoneAlpha(7, alphas);
	EXPECT_EQ(alphas, (std::vector<uint8>{0, 255, 255, 0}));

	// A build whose lists do not match: asserted, and the shape still holds one entry per vertex.
	VXTEST::CAssertCounter asserts;
	CLodCharacterShapeBuild bad = makeQuadBuild();
	bad.UVs.pop_back();
	bad.TriangleIndices[1] = 9;
	bad.SkinWeights[3].MatrixId[0] = 5;
	CLodCharacterShape s;
	s.buildMesh("bad", bad);
	// One assertion for each of the three faults. The bad index is replaced by 0 and the missing
	// UV by (0, 0), so the shape can still be used without reading past its lists.
	EXPECT_EQ(asserts.count(), 3u);
	EXPECT_EQ(s.getTriangleArray()[1], 0);
	EXPECT_EQ(s.getUVs()[3], CTexCoord(0, 0));
}

TEST(LodCharacterShape, AddAnimPacksWithinSixteenBits)
{
	CLodCharacterShape shape;
	CLodCharacterShapeBuild b = makeQuadBuild();
	shape.buildMesh("orc", b);

	CLodCharacterShape::CAnimBuild small;
	small.Name = "small";
	small.NumKeys = 1;
	small.AnimLength = 0.f;
	// The largest extents are 0.005, 0.01 and 0. Each axis is packed over at least 0.01, so X and
	// Z are raised to that and the flat Z axis does not divide by zero.
	small.Keys = {{0.005f, -0.01f, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
	ASSERT_TRUE(shape.addAnim(small));
	const CLodCharacterShape::CAnim* a = shape.getAnim(0);
	EXPECT_EQ(a->UnpackScale, CVector(0.01f, 0.01f, 0.01f) * (1.f / 32767.f));
	// A length of 0 is raised to 0.001, which keeps the stored inverse finite at 1000.
	EXPECT_FLOAT_EQ(a->AnimLength, 0.001f);
	EXPECT_FLOAT_EQ(a->InvAnimLength, 1000.f);
	EXPECT_EQ(a->Keys[0].Y, -32767);

	CLodCharacterShape::CAnimBuild big;
	big.Name = "big";
	big.NumKeys = 1;
	big.AnimLength = 4.f;
	// Each axis has its own scale, 3 for X and 7 for Y, so the extremes use the whole 16-bit
	// range. The positive end may land one step low through float rounding, so both values are
	// accepted.
	big.Keys = {{-3.f, 7.f, 0}, {3.f, -7.f, 0}, {1.5f, 0, 0}, {0, 0, 0}};
	ASSERT_TRUE(shape.addAnim(big));
	a = shape.getAnim(1);
	EXPECT_FLOAT_EQ(a->InvAnimLength, 0.25f);
	EXPECT_EQ(a->Keys[0].X, -32767);
	EXPECT_TRUE(a->Keys[1].X == 32767 || a->Keys[1].X == 32766);
	EXPECT_TRUE(a->Keys[0].Y == 32767 || a->Keys[0].Y == 32766);
	EXPECT_EQ(a->Keys[1].Y, -32767);
	EXPECT_NEAR(a->Keys[2].X * a->UnpackScale.x, 1.5f, 1e-3f);

	// A repeated name, or keys of another count, change nothing.
	EXPECT_FALSE(shape.addAnim(big));
	VXTEST::CAssertCounter asserts;
	// A new name leaves the key count as the only fault: 3 positions where 1 key of 4 vertices
	// needs 4.
	big.Name = "short";
	big.Keys.pop_back();
	EXPECT_FALSE(shape.addAnim(big));
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(shape.getNumAnims(), 2u);
}

TEST(LodCharacterShape, GetAnimKeyClampsAndWraps)
{
	const CLodCharacterShape shape = makeShape();
	const CLodPackedKey* k0 = shape.getAnim(0)->Keys.data();
	// One key is 4 packed positions, one per vertex, so the second key starts 4 further on.
	const CLodPackedKey* k1 = k0 + 4;
	CVector scale;
	const struct
	{
		double time;
		bool wrap;
		const CLodPackedKey* key;
	} cases[] = {{0, false, k0},  {0.99, false, k0}, {1.0, false, k1}, {5.0, false, k1},
	             {-3, false, k0}, {2.5, true, k0},   {3.5, true, k1},  {-0.5, true, k0}};
	// The animation lasts 2 seconds and has 2 keys, so each holds for one second. Without
	// wrapping, 5.0 stays on the last key; with it, 3.5 becomes 1.5 and picks key 1. A negative
	// time goes to the first key even when wrapping: -0.5 does not become 1.5.
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.time);
		EXPECT_EQ(shape.getAnimKey(0, c.time, c.wrap, scale), c.key);
	}
	EXPECT_EQ(scale, shape.getAnim(0)->UnpackScale);
	// The shape has animation 0 alone, so an id past the end gives null.
	EXPECT_EQ(shape.getAnimKey(1, 0, true, scale), nullptr);
}

TEST(LodCharacterShape, RecordRoundTripsAndReadsVersionZero)
{
	CLodCharacterShape shape = makeShape();
	const std::vector<uint8> bytes = writeBytes(shape);
	EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), "VYX_CLODSHAP");
	CLodCharacterShape r;
	readBytes(r, bytes);
	EXPECT_EQ(writeBytes(r), bytes);
	EXPECT_EQ(r.getAnimIdByName("walk"), 0);
	EXPECT_EQ(r.getBone(1)->InfluencedVertices.size(), 2u);
	EXPECT_EQ(r.getNormals()[0], CVector(0, 0, 1));
	// An animation: version 0, its name, key count, length, then the length's inverse.
	CLodCharacterShape::CAnim anim = *r.getAnim(0);
	const std::vector<uint8> animBytes = writeBytes(anim);
	const float length = 2.f, inverse = 0.5f;
	// One version byte, the name's length in four bytes with the lowest first, its four letters,
	// then the key count in the same form. The two floats that follow are copied in the machine's
	// own byte order.
	std::vector<uint8> head = {0, 4, 0, 0, 0, 'w', 'a', 'l', 'k', 2, 0, 0, 0};
	head.insert(head.end(), reinterpret_cast<const uint8*>(&length), reinterpret_cast<const uint8*>(&length) + 4);
	head.insert(head.end(), reinterpret_cast<const uint8*>(&inverse), reinterpret_cast<const uint8*>(&inverse) + 4);
	ASSERT_GE(animBytes.size(), head.size());
	EXPECT_EQ(std::vector<uint8>(animBytes.begin(), animBytes.begin() + std::ptrdiff_t(head.size())), head);

	CShapeRecord v0;
	// bytes() leaves out the UVs and normals for this version, so the reader has to supply them
	// for all 3 vertices.
	v0.Version = 0;
	CLodCharacterShape old;
	readBytes(old, v0.bytes());
	EXPECT_EQ(old.getUVs()[2], CTexCoord(0, 0));
	EXPECT_EQ(old.getNormals()[2], CVector(0, 0, 1));
}

TEST(LodCharacterShape, RecordReaderRefusesDamage)
{
	{
		CShapeRecord good;
		CLodCharacterShape s;
		EXPECT_NO_THROW(readBytes(s, good.bytes()));
		const std::vector<uint8> bytes = good.bytes();
		// Length 3 ends inside the first tag, and 14 ends one byte into the name's length, after
		// 12 tag bytes and the version byte.
		for (size_t len : {size_t(3), size_t(14), bytes.size() / 2, bytes.size() - 1})
			EXPECT_THROW(readBytes(s, std::vector<uint8>(bytes.begin(), bytes.begin() + len)), EStream) << len;
	}
	// Several of these keep the sizes plausible so that one check has to catch them: 0x10001 would
	// pass as vertex 1 if cut to 16 bits, and an animation with 0 keys and an empty key list
	// agrees with itself but has nothing to play.
	const std::function<void(CShapeRecord&)> damages[] = {
	    [](CShapeRecord& r) { r.Indices[2] = 3; },
	    [](CShapeRecord& r) { r.Indices[2] = 0x10001; },
	    [](CShapeRecord& r) { r.NumTriangles = 2; },
	    [](CShapeRecord& r) { r.Bones[0].InfluencedVertices[1].VertexId = 3; },
	    [](CShapeRecord& r) { r.BoneMap["arm"] = 1; },
	    [](CShapeRecord& r) { r.Anims[0].Keys.pop_back(); },
	    [](CShapeRecord& r) { r.Anims[0].NumKeys = 0, r.Anims[0].Keys.clear(); },
	    [](CShapeRecord& r) { r.AnimMap["run"] = 1; },
	    [](CShapeRecord& r) { r.UVs.pop_back(); },
	    [](CShapeRecord& r) { r.Normals.emplace_back(); },
	    [](CShapeRecord& r)
	    {
		    // With the lists empty and no UVs or normals in version 0, nothing in the record
		    // contradicts the vertex count. The count itself has to be refused, before the reader
		    // fills in default UVs and normals for two billion vertices.
		    r.Version = 0, r.NumVertices = 0x7fffffff, r.Indices.clear(), r.NumTriangles = 0, r.Anims.clear(),
		    r.AnimMap.clear(), r.Bones[0].InfluencedVertices.clear();
	    },
	};
	for (size_t i = 0; i < std::size(damages); ++i)
	{
		SCOPED_TRACE(i);
		CShapeRecord r;
		damages[i](r);
		CLodCharacterShape s;
		EXPECT_THROW(readBytes(s, r.bytes()), EStream);
	}
}

TEST(LodCharacterShapeBank, NamesAndFile)
{
	CLodCharacterShapeBank bank;
	uint32 next = 0;
	for (const char* name : {"orc", "elf", "orc"})
	{
		// Ids are the shapes' places: 0, 1, 2.
		const uint32 id = bank.addShape();
		EXPECT_EQ(id, next++);
		bank.getShapeFullAccess(id)->buildMesh(name, makeQuadBuild());
	}
	// Names are looked up in a map that compile() builds, so a shape already in the bank is not
	// found by name before that.
	EXPECT_EQ(bank.getShapeIdByName("orc"), -1);
	EXPECT_EQ(bank.getShape(3), nullptr);
	EXPECT_EQ(bank.getShapeFullAccess(3), nullptr);

	initDebugLogs();
	VXTEST::CRecordingDisplayer rd;
	WarningLog->addDisplayer(&rd);
	// True means that a name occurred twice. The first "orc", id 0, keeps the name.
	EXPECT_TRUE(bank.compile());
	WarningLog->removeDisplayer(&rd);
	ASSERT_EQ(rd.Lines.size(), 1u);
	EXPECT_NE(rd.Lines[0].Text.find("Found a CLod with same name in the bank: orc"), std::string::npos);
	EXPECT_EQ(bank.getShapeIdByName("orc"), 0);
	EXPECT_EQ(bank.getShapeIdByName("elf"), 1);

	// The stored map answers before any compile.
	const std::vector<uint8> bytes = writeBytes(bank);
	CLodCharacterShapeBank r;
	readBytes(r, bytes);
	EXPECT_EQ(r.getNumShapes(), 3u);
	EXPECT_EQ(r.getShapeIdByName("elf"), 1);
	EXPECT_EQ(writeBytes(r), bytes);

	// Truncated, and a map entry past the shapes.
	EXPECT_THROW(readBytes(r, std::vector<uint8>(bytes.begin(), bytes.end() - 2)), EStream);
	CLodCharacterShapeBank one;
	one.addShape();
	one.getShapeFullAccess(0)->buildMesh("orc", makeQuadBuild());
	one.compile();
	std::vector<uint8> b1 = writeBytes(one);
	// The name map comes last in the file and ends with the id of "orc", four bytes with the
	// lowest first. Setting that byte to 1 points the name past the single shape.
	b1[b1.size() - 4] = 1;
	EXPECT_THROW(readBytes(r, b1), EStream);
	EXPECT_FALSE(one.compile());
}

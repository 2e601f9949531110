/*
 * Checks how vegetables are spread over a tile, stored in streams and turned into instances.
 * Generation goes from a density and the slope to a list of positions, limited by caps on
 * instances, vertices and blended triangles. The positions depend on place and seed alone, so a
 * tile can be dropped and generated again. Records and tile descriptors are written, read back and
 * compared byte by byte, then cut short and damaged. The last test follows one instance through
 * reservation, compilation and generation into the vertex buffer. The fixture supplies a manager
 * with no hard buffer capacity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "driver_null.h"
#include "test_support.h"
#include "vegetable_fixture.h"
#include "vyx/3d/tile_vegetable_desc.h"
#include "vyx/3d/vegetable.h"
#include "vyx/3d/vegetable_manager.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

template <class T> std::vector<uint8> bytesOf(T& obj)
{
	CMemStream out;
	obj.serial(out);
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

template <class T> void readInto(T& obj, const std::vector<uint8>& b)
{
	CMemStream in(true);
	in.fillFrom(b.data(), uint32(b.size()));
	obj.serial(in);
}

// Every cut is a stream exception; scattered damage an engine exception or a record.
template <class T> void expectRefusesDamage(const std::vector<uint8>& bytes)
{
	// The record must not be empty, as size() - 1 would wrap around. A cut at 0 tests a stream
	// without even a version byte.
	for (size_t cut : {size_t(0), size_t(1), bytes.size() / 2, bytes.size() - 1})
	{
		T t;
		EXPECT_THROW(readInto(t, std::vector<uint8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut))), EStream)
		    << cut;
	}
	std::vector<uint8> damaged = bytes;
	// Starting at 3 spares the version byte, so the damage reaches the fields behind it. In a
	// vegetable record byte 3 belongs to the name's length and turns 10 into more than 16 million.
	// Reading must refuse that itself: an exception of another kind, such as std::bad_alloc, is
	// not caught below and fails the test.
	for (size_t i = 3; i < damaged.size(); i += 5)
		damaged[i] = 0xff;
	try
	{
		T t;
		readInto(t, damaged);
	}
	catch (const Exception&)
	{
	}
}

class Vegetable : public testing::Test
{
protected:
	// With hard capacities of 0 the instances go to the software buffers, which is where the last
	// test looks for its vertices.
	Vegetable() : Mgr(0, 0, 1, 60.f) { VXTEST::ensureVegetableContext(); }
	CVegetableManager Mgr;
};

} // namespace

TEST_F(Vegetable, SlopeRules)
{
	// The expected factors fit 1 - d x d, where d is the distance from the best slope relative to
	// the distance at which the factor reaches 0. For the floor rule from 0, a normal z of 0.5
	// gives d = 0.5 and a factor of 0.75.
	struct
	{
		int Mode;
		float A, B;
		float NormalZ, Factor;
	} cases[] = {
	    {0, 0.f, 0.f, 1.f, 1.f},
	    {0, 0.f, 0.f, 0.5f, 0.75f},
	    {0, 0.f, 0.f, 0.f, 0.f},
	    {1, 0.f, 0.f, -1.f, 1.f},
	    {1, 0.f, 0.f, 0.f, 0.f},
	    // Equal bounds: no slope limit at all.
	    {2, 0.3f, 0.3f, -1.f, 1.f},
	    {2, 0.3f, 0.3f, 1.f, 1.f},
	    {2, -0.5f, 0.5f, 0.f, 1.f},
	    {2, -0.5f, 0.5f, 0.5f, 0.f},
	};
	for (const auto& c : cases)
	{
		CVegetable v;
		if (c.Mode == 0)
			v.setAngleFloor(c.A);
		else if (c.Mode == 1)
			v.setAngleCeiling(c.A);
		else
			v.setAngleWall(c.A, c.B);
		EXPECT_EQ(v.getAngleMode(), CVegetable::TAngleMode(c.Mode));
		EXPECT_FLOAT_EQ(v.slopeFactor(CVector(0, 0, c.NormalZ)), c.Factor) << c.Mode << " " << c.NormalZ;
	}
	// The default rule is the floor rule from 0.
	CVegetable d;
	EXPECT_FLOAT_EQ(d.slopeFactor(CVector(0, 0, 0.5f)), 0.75f);
}

TEST_F(Vegetable, InstanceCountsFollowTheDensity)
{
	CVegetable v;
	v.registerToManager(&Mgr);
	EXPECT_EQ(v.getShape(), nullptr);
	std::vector<CVector2f> out;
	const CVector up(0, 0, 1);
	const CVector borders[4] = {CVector(0, 0.5f, 0), CVector(1, 0.5f, 0), CVector(0.5f, 0, 0), CVector(0.5f, 1, 0)};
	// Density (0, 0, f) gives nothing, wherever the tile is.
	v.Density = CNoiseValue(0.f, 0.f, 3.f);
	for (float x = 0; x < 50.f; x += 3.7f)
	{
		v.generateGroupFromEdges(CVector(x, x * 0.5f, 0), borders, up, 4.f, 0, out);
		EXPECT_TRUE(out.empty());
	}
	// An expectation of 2.5 gives 2 or 3, both seen.
	int seen[4] = {0, 0, 0, 0};
	for (float x = 0; x < 40.f; x += 0.37f)
	{
		// The same vector is passed again without being cleared, so the call must replace its
		// contents and not append to them.
		v.generateGroupEx(2.5f, CVector(x, 0, 0), up, 0, out);
		// Has to be an ASSERT: it leaves the test before a larger size could index past the four
		// counters.
		ASSERT_TRUE(out.size() == 2 || out.size() == 3);
		++seen[out.size()];
		for (const CVector2f& p : out)
			EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1);
	}
	EXPECT_GT(seen[2], 0);
	EXPECT_GT(seen[3], 0);
	// The global density and MaxDensity 0 cut everything.
	v.Density = CNoiseValue(5.f, 0.f, 1.f);
	v.MaxDensity = 0.f;
	v.generateGroupFromCenter(CVector(1, 2, 0), up, 4.f, 0, out);
	EXPECT_TRUE(out.empty());
	// A negative maximum means no limit, in contrast to 0, which allows nothing.
	v.MaxDensity = -1.f;
	Mgr.setGlobalDensity(0.f);
	v.generateGroupFromCenter(CVector(1, 2, 0), up, 4.f, 0, out);
	EXPECT_TRUE(out.empty());
	Mgr.setGlobalDensity(1.f);
	v.generateGroupFromCenter(CVector(1, 2, 0), up, 4.f, 0, out);
	// Density 5 on an area of 4 asks for 5 x 4 = 20 instances.
	EXPECT_GE(out.size(), 20u);
	// Hostile densities are capped, not allocated.
	v.Density = CNoiseValue(1e30f, 0.f, 1.f);
	v.generateGroupFromCenter(CVector(1, 2, 0), up, 4.f, 0, out);
	// 4e30 does not fit an integer, so the cap must be applied before the count is converted.
	EXPECT_EQ(out.size(), size_t(CVegetable::MaxInstancesPerGroup));
	v.Density = CNoiseValue(std::nanf(""), 0.f, 1.f);
	v.generateGroupFromCenter(CVector(1, 2, 0), up, 4.f, 0, out);
	// Comparisons with NaN are false, so a plain upper limit would not stop it; it has to count as
	// no instances.
	EXPECT_TRUE(out.empty());
	// A shape of 1000 vertices: fewer instances, so that one tile stays within its vertex budget.
	std::vector<CVector> strip;
	for (int i = 0; i < 1000; ++i)
		strip.emplace_back(float(i & 1), 0.f, float(i / 2));
	CVegetableShape big;
	big.build(VXTEST::makeVegetableBuild(strip, false));
	v.ShapeName = VXTEST::writeVegetableShape(big, "big_strip.veget");
	v.registerToManager(&Mgr);
	ASSERT_NE(v.getShape(), nullptr);
	v.Density = CNoiseValue(1e6f, 0.f, 1.f);
	v.generateGroupFromCenter(CVector(1, 2, 0), up, 4.f, 0, out);
	// The density asks for 1e6 x 4 instances, so the vertex budget decides, rounded down to whole
	// shapes.
	EXPECT_EQ(out.size(), size_t(CVegetable::MaxVerticesPerGroup / 1000));
}

TEST_F(Vegetable, BlendedShapesGetNoMoreInstancesThanATileSorts)
{
	const CVector up(0, 0, 1);
	// Blended shapes are limited by triangles: 65 x 1000 = 65000 fit and 66000 do not, so one
	// shape of 70000 gets no instance at all. The same shape unblended is limited by vertices, and
	// a strip of 1000 triangles has 1002.
	struct
	{
		uint32 Triangles;
		bool Blended;
		size_t Instances;
	} cases[] = {
	    {1000, true, 65},
	    {1000, false, CVegetable::MaxVerticesPerGroup / 1002},
	    {70000, true, 0},
	};
	for (const auto& c : cases)
	{
		std::vector<CVector> strip;
		for (uint32 i = 0; i < c.Triangles + 2; ++i)
			strip.emplace_back(float(i & 1), 0.f, float(i / 2) * 0.001f);
		VX3D::CVegetableShapeBuild b = VXTEST::makeVegetableBuild(strip, false);
		b.Lighted = false;
		b.DoubleSided = true;
		b.AlphaBlend = c.Blended;
		CVegetableShape shape;
		shape.build(b);
		CVegetable v;
		// All cases share one manager, so the file names differ to keep a case from being given
		// the shape of an earlier one.
		v.ShapeName = VXTEST::writeVegetableShape(shape, "strip_" + std::to_string(c.Triangles) +
		                                                     (c.Blended ? "_blended" : "") + ".veget");
		v.registerToManager(&Mgr);
		ASSERT_NE(v.getShape(), nullptr);
		v.Density = CNoiseValue(1e6f, 0.f, 1.f);
		std::vector<CVector2f> out;
		v.generateGroupFromCenter(CVector(1, 2, 0), up, 4.f, 0, out);
		EXPECT_EQ(out.size(), c.Instances) << c.Triangles << " " << c.Blended;
	}
}

TEST_F(Vegetable, PositionsDependOnlyOnPlaceAndSeed)
{
	CVegetable v;
	v.Density = CNoiseValue(3.f, 2.f, 0.3f);
	v.registerToManager(&Mgr);
	const CVector up(0, 0, 1);
	auto tile = [&](float x, float y, uint32 seed)
	{
		// The tile is a 2 x 2 square with its corner at (x, y), which matches the area of 4; the
		// four border points are the middles of its edges.
		const CVector c(x + 1, y + 1, 0);
		const CVector b[4] = {CVector(x, y + 1, 0), CVector(x + 2, y + 1, 0), CVector(x + 1, y, 0),
		                      CVector(x + 1, y + 2, 0)};
		std::vector<CVector2f> out;
		v.generateGroupFromEdges(c, b, up, 4.f, seed, out);
		return out;
	};
	const std::vector<CVector2f> a = tile(0, 0, 3), b = tile(20, 6, 3);
	// In the other order, with other tiles in between: the same positions.
	const std::vector<CVector2f> b2 = tile(20, 6, 3);
	(void)tile(7, 7, 1);
	const std::vector<CVector2f> a2 = tile(0, 0, 3);
	// Two empty lists would be equal as well and prove nothing.
	ASSERT_FALSE(a.empty());
	EXPECT_EQ(a, a2);
	EXPECT_EQ(b, b2);
	// Another seed draws other positions.
	EXPECT_NE(tile(0, 0, 4), a);
}

TEST_F(Vegetable, RecordRoundTripsAndReadsVersionZero)
{
	CVegetable v;
	v.ShapeName = "fern.veget";
	v.Density = CNoiseValue(1.5f, 0.5f, 2.f);
	v.MaxDensity = 4.f;
	v.setAngleCeiling(-0.2f);
	v.RotateX = CNoiseValue(0.5f, 0.f, 1.f);
	v.RotateZ = CNoiseValue(0.f, 6.28f, 1.f);
	v.BendFrequencyFactor = 1.5f;
	v.ColorNoise.Gradients = {CRGBAF(1, 0, 0, 1), CRGBAF(0, 0, 1, 1)};
	v.DistType = 2;
	const std::vector<uint8> bytes = bytesOf(v);
	EXPECT_EQ(bytes[0], 1);
	CVegetable back;
	readInto(back, bytes);
	EXPECT_EQ(back.ShapeName, "fern.veget");
	EXPECT_EQ(back.getAngleMode(), CVegetable::AngleCeiling);
	EXPECT_EQ(back.BendFrequencyFactor, 1.5f);
	EXPECT_EQ(back.ColorNoise.Gradients.size(), 2u);
	EXPECT_EQ(bytesOf(back), bytes);
	// Fields in their file places: version 1, the name at 4 + 10, each noise value 13 bytes.
	auto at = [&](size_t i, auto value)
	{
		// Copies the bytes, since the offsets are not aligned for a float. The second argument
		// serves just to choose the type.
		std::memcpy(&value, &bytes[i], sizeof(value));
		return value;
	};
	// 1 version byte, 4 for the name's length and 10 for the name make 15; the density's 13 bytes
	// then end at 28.
	EXPECT_EQ(at(28, 0.f), 4.f); // the maximum density, after the density
	EXPECT_EQ(at(32, 0.f), v.getNormalZMin());
	EXPECT_EQ(at(36, 0.f), v.getNormalZMax());
	EXPECT_EQ(at(48, sint32()), sint32(CVegetable::AngleCeiling));
	// The extra 1 steps over the byte that precedes the three floats of a noise value.
	EXPECT_EQ(at(52 + 2 * 13 + 1, 0.f), 0.5f); // the x rotation's value, after the two scales
	EXPECT_EQ(at(52 + 3 * 13 + 1, 0.f), 0.f);
	EXPECT_EQ(at(52 + 5 * 13 + 1, 0.f), 1.f); // the bend factor's value, then the bend phase's
	EXPECT_EQ(at(52 + 6 * 13 + 1, 0.f), 0.f);
	// An angle mode out of its range.
	for (sint32 mode : {-1, sint32(CVegetable::AngleModeCount)})
	{
		std::vector<uint8> bad = bytes;
		std::memcpy(&bad[48], &mode, 4);
		CVegetable refused;
		EXPECT_THROW(readInto(refused, bad), EInvalidDataStream) << mode;
	}

	std::vector<uint8> v0 = bytes;
	v0[0] = 0;
	// The last 4 bytes hold the bend frequency factor, which version 0 does not have. Reading must
	// then set it to 1; the 3 stored beforehand shows that the old value is not simply left in
	// place.
	v0.resize(v0.size() - 4);
	CVegetable old;
	old.BendFrequencyFactor = 3.f;
	readInto(old, v0);
	EXPECT_EQ(old.BendFrequencyFactor, 1.f);
	EXPECT_EQ(old.DistType, 2u);
	expectRefusesDamage<CVegetable>(bytes);
}

TEST_F(Vegetable, DescriptorListsSeedsAndRecord)
{
	std::vector<CVegetable> vegets;
	for (uint32 type : {0u, 0u, 2u, 2u, 2u, 3u, 7u})
	{
		vegets.emplace_back();
		vegets.back().DistType = type;
		vegets.back().ShapeName = "v" + std::to_string(vegets.size());
	}
	CTileVegetableDesc desc;
	EXPECT_TRUE(desc.isEmpty());
	desc.build(vegets);
	EXPECT_FALSE(desc.isEmpty());
	// A list's seed is the number of vegetables in the lists before it: sizes 2, 0, 3, 1, 1 give
	// 0, 2, 2, 5, 6. Numbering thus continues from list to list.
	const uint32 sizes[5] = {2, 0, 3, 1, 1};
	const uint32 seeds[5] = {0, 2, 2, 5, 6};
	for (uint d = 0; d < 5; ++d)
	{
		EXPECT_EQ(desc.getVegetableList(d).size(), sizes[d]);
		EXPECT_EQ(desc.getVegetableSeed(d), seeds[d]);
	}
	// Type 7 lands in the last list.
	EXPECT_EQ(desc.getVegetableList(4)[0].ShapeName, "v7");

	const std::vector<uint8> bytes = bytesOf(desc);
	CTileVegetableDesc back;
	readInto(back, bytes);
	EXPECT_FALSE(back.isEmpty());
	EXPECT_EQ(back.getVegetableSeed(3), 5u);
	EXPECT_EQ(back.getVegetableList(2)[1].ShapeName, "v4");
	EXPECT_EQ(bytesOf(back), bytes);
	// Each distance type's list, then its seed: the first count after the version, the last seed at the end.
	EXPECT_EQ(std::vector<uint8>(bytes.begin() + 1, bytes.begin() + 5), (std::vector<uint8>{2, 0, 0, 0}));
	EXPECT_EQ(std::vector<uint8>(bytes.end() - 4, bytes.end()), (std::vector<uint8>{6, 0, 0, 0}));
	expectRefusesDamage<CTileVegetableDesc>(bytes);

	// An empty descriptor: version 0 and five empty lists with zero seeds.
	CTileVegetableDesc empty;
	const std::vector<uint8> e = bytesOf(empty);
	// 1 + 5 x 8 = 41 bytes: 4 for a list's count and 4 for its seed.
	EXPECT_EQ(e, std::vector<uint8>(1 + 5 * 8, 0));
	// The target still holds the earlier lists, so reading has to replace them.
	readInto(back, e);
	EXPECT_TRUE(back.isEmpty());
	back.build(vegets);
	back.clear();
	EXPECT_TRUE(back.isEmpty());

	// Registration fetches each vegetable's shape; a missing one leaves it without.
	desc.registerToManager(&Mgr);
	EXPECT_EQ(desc.getVegetableList(0)[0].getShape(), nullptr);
}

TEST_F(Vegetable, InstancesAreColouredBentAndScaledByTheirNoise)
{
	CDriverNull drv;
	drv.Caps.VertexProgram = true;
	Mgr.updateDriver(&drv);
	CVegetableShape quad = VXTEST::makeVegetableQuad(false, false, false, false);
	CVegetable v;
	v.ShapeName = VXTEST::writeVegetableShape(quad, "generate_instance.veget");
	// All four scale values 0: the shape keeps its size.
	v.ScaleXY = CNoiseValue(0, 0, 1);
	v.ScaleZ = CNoiseValue(0, 0, 1);
	v.ColorNoise.Gradients = {CRGBAF(0.5f, 1.f, 1.f, 1.f)};
	v.registerToManager(&Mgr);
	ASSERT_NE(v.getShape(), nullptr);

	CVegetableClipBlock* cb = Mgr.createClipBlock();
	CVegetableSortBlock* sb = Mgr.createSortBlock(cb, CVector(0, 0, 0), 1.f);
	CVegetableInstanceGroup* ig = Mgr.createIg(sb);
	CVegetableInstanceGroupReserve reserve;
	v.reserveIgAddInstances(reserve, WaterAbove, 1);
	Mgr.reserveIgCompile(ig, reserve);
	CMatrix m;
	m.setPos(CVector(10, 0, 0));
	Mgr.lockBuffers();
	// An unlit shape ignores the modulation colours.
	v.generateInstance(ig, m, CRGBAF(0, 0, 0, 1), CRGBAF(0, 0, 0, 1), 20.f, WaterAbove, CVegetableUV8());
	Mgr.unlockBuffers();
	const CVegetableRdrPass& p = ig->getRdrPass(VX3D_VEGETABLE_RDRPASS_UNLIT);
	ASSERT_EQ(p.NVertices, 4u);
	CVertexBuffer& vb =
	    Mgr.getVBAllocatorForRdrPassAndVBHardMode(VX3D_VEGETABLE_RDRPASS_UNLIT, p.HardMode).getSoftwareVertexBuffer();
	{
		CVertexBufferRead vba;
		vb.lock(vba);
		const uint8* v3 = static_cast<const uint8*>(vba.getVertexCoordPointer(p.Vertices[3]));
		const float* pos = reinterpret_cast<const float*>(v3 + vb.getValueOffEx(CVertexBuffer::Position));
		// The buffer holds the position relative to the instance, so the 10 from the matrix is
		// absent and vertex 3 stays at x = 1. The clip block's box is in world space and must
		// reach x = 11.
		EXPECT_FLOAT_EQ(pos[0], 1.f);
		EXPECT_FLOAT_EQ(pos[2], 1.f);
		const CRGBA col = *reinterpret_cast<const CRGBA*>(v3 + vb.getValueOffEx(CVertexBuffer::PrimaryColor));
		// A single gradient colour leaves the noise nothing to blend: 0.5 x 255 = 127.5 is
		// truncated to 127, and 1 gives 255. The black modulation colours would have made both 0.
		EXPECT_EQ(col.R, 127);
		EXPECT_EQ(col.G, 255);
	}
	EXPECT_TRUE(cb->getBBox().include(CVector(11, 0, 1)));
	Mgr.deleteIg(ig);
	Mgr.deleteSortBlock(sb);
	Mgr.deleteClipBlock(cb);
}

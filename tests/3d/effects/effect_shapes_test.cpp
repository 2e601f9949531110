// The water, wave-maker, flare, remanence and vegetable records: their defaults, the bounds their
// setters keep, and their files, which round-trip and refuse truncated or damaged bytes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "test_support.h"
#include "vyx/3d/flare_shape.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/seg_remanence_shape.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/vegetable_shape.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/3d/water_shape.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// The shape goes through CShapeStream, so the bytes name its class as well as its fields and
// readShape can rebuild the right type. The caller keeps the shape: the tests pass the address of
// a local.
std::vector<uint8> shapeBytes(IShape* shape)
{
	CMemStream out;
	CShapeStream(shape).serial(out);
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

// The reverse of shapeBytes. The stream creates the shape and the caller owns the result; if the
// read throws, nothing is returned.
std::unique_ptr<IShape> readShape(const std::vector<uint8>& bytes)
{
	CMemStream in(true);
	in.fillFrom(bytes.data(), uint32(bytes.size()));
	CShapeStream stream;
	stream.serial(in);
	return std::unique_ptr<IShape>(stream.getShapePointer());
}

// Every cut of the file is refused with a stream exception; damaged bytes give an engine exception or a
// record, never a crash.
void expectRefusesDamage(const std::vector<uint8>& bytes, const std::function<void(const std::vector<uint8>&)>& read)
{
	// For a record of 100 bytes the cuts are 0, 33, 50 and 99. The bytes must not be empty, since
	// size() - 1 would wrap around.
	for (size_t cut : {size_t(0), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1})
		EXPECT_THROW(read(std::vector<uint8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut))), EStream) << cut;
	std::vector<uint8> damaged = bytes;
	// Offsets 6, 11, 16 and so on are overwritten. The first six bytes stay as written, so that
	// the damage falls further into the data.
	for (size_t i = 6; i < damaged.size(); i += 5)
		damaged[i] = 0xff;
	// Both outcomes pass here. An exception of a type outside Exception is not caught and fails
	// the test.
	try
	{
		read(damaged);
	}
	catch (const Exception&)
	{
	}
}

// Reading a shape back creates it by its registered class, so registration has to come before any
// call to readShape.
class EffectShapesTest : public testing::Test
{
protected:
	void SetUp() override { registerSerial3d(); }
};

} // namespace

// Nearly every field gets a value unlike its default, so a field dropped by the writer or the
// reader shows up after the round trip.
TEST_F(EffectShapesTest, WaterShapeRoundTrips)
{
	CWaterShape water;
	EXPECT_EQ(water.getWaterHeightFactor(), 3.f);
	EXPECT_TRUE(water.isSplashEnabled());
	EXPECT_EQ(water.getMeanEnvMapColor(), CRGBA(0, 0, 255, 255));
	CPolygon2D outline;
	outline.Vertices = {CVector2f(0, 0), CVector2f(4, 0), CVector2f(2, 3)};
	water.setShape(outline);
	water.setHeightMap(0, new CTextureFile("displace.tga"));
	water.setHeightMap(1, new CTextureFile("bump.tga"));
	water.setHeightMapScale(1, CVector2f(2, 3));
	water.setHeightMapSpeed(0, CVector2f(0.5f, 0.25f));
	auto* blend = new CTextureBlend;
	blend->setBlendTexture(0, new CTextureFile("day.tga"));
	blend->setBlendTexture(1, new CTextureFile("night.tga"));
	water.setEnvMap(0, blend);
	// Slot 1 gets the flag but no texture, so it must read back as a null map with the flag still
	// set.
	water.setUseSceneWaterEnvMap(1, true);
	water.setColorMap(new CTextureFile("sand.tga"));
	water.setColorMapMatrix(CVector2f(1, 2), CVector2f(3, 4), CVector2f(5, 6));
	water.setWaterPoolID(9);
	water.setWaterHeightFactor(2.5f);
	water.enableSplash(false);
	water.getDefaultPos()->setDefaultValue(CVector(1, 2, 3));
	water.setDistMax(250.f);

	// Kept for two later uses: comparison with a second write, and as the source of the cut and
	// damaged copies.
	const std::vector<uint8> bytes = shapeBytes(&water);
	std::unique_ptr<IShape> back = readShape(bytes);
	auto* w = dynamic_cast<CWaterShape*>(back.get());
	ASSERT_NE(w, nullptr);
	EXPECT_EQ(w->getShape(), outline);
	auto* bump = dynamic_cast<CTextureFile*>(w->getHeightMap(1));
	ASSERT_NE(bump, nullptr);
	EXPECT_EQ(bump->getFileName(), "bump.tga");
	EXPECT_EQ(w->getHeightMapScale(1), CVector2f(2, 3));
	EXPECT_EQ(w->getHeightMapSpeed(0), CVector2f(0.5f, 0.25f));
	EXPECT_NE(dynamic_cast<CTextureBlend*>(w->getEnvMap(0)), nullptr);
	EXPECT_EQ(w->getEnvMap(1), nullptr);
	EXPECT_FALSE(w->getUseSceneWaterEnvMap(0));
	EXPECT_TRUE(w->getUseSceneWaterEnvMap(1));
	CVector2f c0, c1, offset;
	w->getColorMapMatrix(c0, c1, offset);
	EXPECT_EQ(c1, CVector2f(3, 4));
	EXPECT_EQ(offset, CVector2f(5, 6));
	EXPECT_EQ(w->getWaterPoolID(), 9u);
	EXPECT_EQ(w->getWaterHeightFactor(), 2.5f);
	EXPECT_FALSE(w->isSplashEnabled());
	EXPECT_EQ(w->getDefaultPos()->getDefaultValue(), CVector(1, 2, 3));
	EXPECT_EQ(w->getDistMax(), 250.f);
	// The box follows the outline alone: (0,0), (4,0) and (2,3) give a flat box up to (4,3,0). The
	// default position (1,2,3) does not move it.
	CAABBox box;
	w->getAABBox(box);
	EXPECT_EQ(box.getMin(), CVector(0, 0, 0));
	EXPECT_EQ(box.getMax(), CVector(4, 3, 0));
	// Plain maps and blends register only at the next render.
	EXPECT_FALSE(CWaterPoolManager::getInstance().isWaterShapeObserver(w));
	// Writing the copy again covers the fields that are not compared one by one above.
	EXPECT_EQ(shapeBytes(w), bytes);
	expectRefusesDamage(bytes, [](const std::vector<uint8>& b) { readShape(b); });

	VXTEST::CAssertCounter asserts;
	// There are two environment slots, so index 2 is one past the end and must assert exactly
	// once.
	water.setUseSceneWaterEnvMap(2, true);
	EXPECT_EQ(asserts.count(), 1u);
}

namespace
{

// A water record written field by field: the version, the outline and the two bump maps vary.
std::vector<uint8> waterRecord(uint32 version, const CPolygon2D& outline, ITexture* bump0)
{
	// The fields have to follow the order in which CWaterShape reads them. No class is written, so
	// the result suits readWater and not readShape.
	CMemStream out;
	out.serialVersion(version);
	CPolygon2D poly = outline;
	poly.serial(out);
	uint32 pool = 2;
	out.serial(pool);
	// Five texture pointers are written, and only the third can be non-null.
	for (int i = 0; i < 5; ++i)
	{
		IStreamable* p = i == 2 ? bump0 : nullptr;
		out.serialIStreamable(p);
	}
	// The vectors run (0,1), (1,1) up to (6,1).
	for (int i = 0; i < 7; ++i)
	{
		CVector2f v(float(i), 1.f);
		v.serial(out);
	}
	CTrackDefaultVector pos, scale;
	CTrackDefaultQuat rot;
	scale.setDefaultValue(CVector(1, 1, 1));
	pos.serial(out);
	scale.serial(out);
	rot.serial(out);
	float ratio = 0.6f, factor = 2.f;
	out.serial(ratio);
	out.serial(factor);
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

// Calls serial on the given shape directly, without CShapeStream, so values absent from the record
// stay as the shape already had them.
void readWater(CWaterShape& shape, const std::vector<uint8>& bytes)
{
	CMemStream in(true);
	in.fillFrom(bytes.data(), uint32(bytes.size()));
	shape.serial(in);
}

} // namespace

TEST_F(EffectShapesTest, OldWaterRecordsKeepTheDefaultsAndBadOnesAreRefused)
{
	CPolygon2D outline;
	outline.Vertices = {CVector2f(-1, -2), CVector2f(3, 0), CVector2f(0, 5)};
	CWaterShape fresh;
	// A version 0 record stops after the height factor. The splash flag, the scene map flags and
	// the maximum distance therefore come from the constructor, while the pool 2 and the factor 2
	// come from the record.
	readWater(fresh, waterRecord(0, outline, nullptr));
	EXPECT_TRUE(fresh.isSplashEnabled());
	EXPECT_FALSE(fresh.getUseSceneWaterEnvMap(0));
	EXPECT_FALSE(fresh.getUseSceneWaterEnvMap(1));
	EXPECT_EQ(fresh.getDistMax(), -1.f);
	EXPECT_EQ(fresh.getWaterPoolID(), 2u);
	EXPECT_EQ(fresh.getWaterHeightFactor(), 2.f);
	EXPECT_EQ(fresh.getColorMap(), nullptr);
	CAABBox box;
	fresh.getAABBox(box);
	// Each axis is taken separately: the lowest x and y are -1 and -2, the highest 3 and 5, though
	// no single vertex is (3,5).
	EXPECT_EQ(box.getMin(), CVector(-1, -2, 0));
	EXPECT_EQ(box.getMax(), CVector(3, 5, 0));

	// No outline, or a bump map that is a plain texture: stream errors.
	CWaterShape bad;
	EXPECT_THROW(readWater(bad, waterRecord(0, CPolygon2D(), nullptr)), EStream);
	// waterRecord takes a raw pointer, so the smart pointer holds the texture during the call and
	// frees it afterwards.
	CSmartPtr<ITexture> plain = new CTextureFile("bump.tga");
	EXPECT_THROW(readWater(bad, waterRecord(0, outline, plain)), EStream);
	// The body is the one accepted above as version 0; only the version number differs.
	EXPECT_THROW(readWater(bad, waterRecord(5, outline, nullptr)), EStream);
}

TEST_F(EffectShapesTest, MeanEnvironmentColourAndBlendRegistration)
{
	VXTEST::CAssertCounter none;
	CWaterShape water;
	// Raw RGBA texels of 2 x 2 pixels.
	static uint8 texels[16] = {10, 0, 3, 255, 20, 0, 3, 255, 10, 100, 3, 255, 20, 100, 3, 255};
	// Red is (10 + 20 + 10 + 20) / 4 = 15 and green (0 + 0 + 100 + 100) / 4 = 50. The smart
	// pointer keeps the texture alive when slot 0 is cleared, as it is used again below.
	CSmartPtr<ITexture> env = new CTextureMem(texels, 16, false, false, 2, 2);
	water.setEnvMap(0, env);
	// The means of each channel, then the same colour without a second look.
	EXPECT_EQ(water.getMeanEnvMapColor(), CRGBA(15, 50, 3, 255));
	// With the map gone, the colour worked out earlier is still returned.
	water.setEnvMap(0, nullptr);
	EXPECT_EQ(water.getMeanEnvMapColor(), CRGBA(15, 50, 3, 255));

	CWaterPoolManager& mgr = CWaterPoolManager::getInstance();
	// Setting a blend does not register the shape by itself; updateBlendRegistration does. After
	// the blend is replaced by a plain texture, the next update removes the shape again.
	water.setEnvMap(1, new CTextureBlend);
	EXPECT_FALSE(mgr.isWaterShapeObserver(&water));
	water.updateBlendRegistration();
	EXPECT_TRUE(mgr.isWaterShapeObserver(&water));
	water.setEnvMap(1, env);
	water.updateBlendRegistration();
	EXPECT_FALSE(mgr.isWaterShapeObserver(&water));
	EXPECT_EQ(none.count(), 0u);
}

TEST_F(EffectShapesTest, WaveMakerFlareAndRemanenceRoundTrip)
{
	CWaveMakerShape wave;
	EXPECT_EQ(wave.getPeriod(), 1.f);
	EXPECT_EQ(wave.getRadius(), 3.f);
	EXPECT_EQ(wave.getIntensity(), 1.f);
	EXPECT_TRUE(wave.getImpulsionMode());
	wave.setPoolID(4);
	// Set away from the origin so that the check after reading can tell a lost position from a
	// stored one.
	wave.getDefaultPos()->setDefaultValue(CVector(1, 2, 3));
	wave.setImpulsionMode(false);
	std::unique_ptr<IShape> back = readShape(shapeBytes(&wave));
	auto* w = dynamic_cast<CWaveMakerShape*>(back.get());
	ASSERT_NE(w, nullptr);
	EXPECT_EQ(w->getPoolID(), 4u);
	// The position is not stored: a wave maker read back sits at the origin.
	EXPECT_EQ(w->getDefaultPos()->getDefaultValue(), CVector(0, 0, 0));
	EXPECT_FALSE(w->getImpulsionMode());

	CFlareShape flare;
	EXPECT_EQ(flare.getColor(), CRGBA(255, 255, 255, 255));
	EXPECT_EQ(flare.getDazzleColor(), CRGBA(0, 0, 0, 255));
	EXPECT_FLOAT_EQ(flare.getRelativePos(3), 0.3f);
	EXPECT_EQ(flare.getSize(9), 1.f);
	EXPECT_EQ(flare.getMaxViewDist(), 1000.f);
	EXPECT_FLOAT_EQ(flare.getMaxViewDistRatio(), 0.9f);
	EXPECT_TRUE(flare.getLookAtMode());
	// The raw pointer is read after setTexture, so it relies on the shape holding the texture.
	// setTexture itself switches both wrap modes to clamp.
	auto* texture = new CTextureFile("flare2.tga");
	flare.setTexture(2, texture);
	EXPECT_EQ(texture->getWrapS(), ITexture::Clamp);
	EXPECT_EQ(texture->getWrapT(), ITexture::Clamp);
	flare.setSize(2, 4.f);
	flare.enableDazzle();
	flare.setOcclusionTestMeshName("rock.shape");
	{
		VXTEST::CAssertCounter asserts;
		// MaxFlareNum is one past the last slot; each of the two setters must assert once.
		flare.setSize(CFlareShape::MaxFlareNum, 2.f);
		flare.setTexture(CFlareShape::MaxFlareNum, nullptr);
		EXPECT_EQ(asserts.count(), 2u);
	}
	const std::vector<uint8> flareBytes = shapeBytes(&flare);
	// Assigning to back destroys the wave maker, so w must not be used from here on. The same
	// happens to f when the trail is read.
	back = readShape(flareBytes);
	auto* f = dynamic_cast<CFlareShape*>(back.get());
	ASSERT_NE(f, nullptr);
	// Slot 2 is filled and slot 1 empty, which shows that textures keep their index in the file.
	EXPECT_NE(dynamic_cast<CTextureFile*>(f->getTexture(2)), nullptr);
	EXPECT_EQ(f->getTexture(1), nullptr);
	EXPECT_EQ(f->getSize(2), 4.f);
	EXPECT_TRUE(f->hasDazzle());
	EXPECT_EQ(f->getOcclusionTestMeshName(), "rock.shape");
	EXPECT_EQ(shapeBytes(f), flareBytes);
	expectRefusesDamage(flareBytes, [](const std::vector<uint8>& b) { readShape(b); });

	CSegRemanenceShape trail;
	EXPECT_EQ(trail.getNumSlices(), 8u);
	EXPECT_FLOAT_EQ(trail.getSliceTime(), 0.05f);
	EXPECT_EQ(trail.getRollupRatio(), 1.f);
	{
		// Out of bounds: asserted, the old value kept.
		VXTEST::CAssertCounter asserts;
		// One slice and one corner are refused, as are a zero slice time and a negative rollup
		// ratio: four calls, four asserts.
		trail.setNumSlices(1);
		trail.setSliceTime(0.f);
		trail.setRollupRatio(-1.f);
		trail.setNumCorners(1);
		EXPECT_EQ(asserts.count(), 4u);
		EXPECT_EQ(trail.getNumSlices(), 8u);
		EXPECT_EQ(trail.getNumCorners(), 2u);
	}
	// Two slices is the lowest count, as 1 was refused just above.
	trail.setNumSlices(2);
	// The corner count must grow first, because corner 3 exists only once there are four.
	trail.setNumCorners(4);
	trail.setCorner(3, CVector(0, 0, 3));
	trail.setShiftTexture();
	trail.setAnimatedMaterial("glow");
	{
		VXTEST::CAssertCounter asserts;
		// The material name can be set once. The second call asserts, and "glow" is what the file
		// must hold.
		trail.setAnimatedMaterial("again");
		EXPECT_EQ(asserts.count(), 1u);
	}
	const std::vector<uint8> trailBytes = shapeBytes(&trail);
	back = readShape(trailBytes);
	auto* t = dynamic_cast<CSegRemanenceShape*>(back.get());
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t->getNumSlices(), 2u);
	ASSERT_EQ(t->getNumCorners(), 4u);
	EXPECT_EQ(t->getCorner(3), CVector(0, 0, 3));
	EXPECT_TRUE(t->getShiftTexture());
	EXPECT_EQ(t->getAnimatedMaterialName(), "glow");
	EXPECT_EQ(shapeBytes(t), trailBytes);
	expectRefusesDamage(trailBytes, [](const std::vector<uint8>& b) { readShape(b); });
}

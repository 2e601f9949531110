#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "driver_double.h"
#include "test_3d.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/water_height_map.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/3d/water_shape.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// The manager is process-wide: each test starts and ends with no pool.
class WaterPoolTest : public ::testing::Test
{
protected:
	CWaterPoolManager& mgr = CWaterPoolManager::getInstance();
	void SetUp() override { mgr.reset(); }
	void TearDown() override { mgr.reset(); }

	static CWaterPoolSettings settings(uint32 id, const char* name, bool waves)
	{
		CWaterPoolSettings s;
		s.PoolId = id;
		s.PoolName = name;
		s.GridSize = 32;
		s.Damping = 0.5f + float(id) / 100.f;
		s.FilterWeight = float(id);
		s.UnitSize = 1.f + float(id);
		s.WavesEnabled = waves;
		s.WaveIntensity = 2.5f;
		s.WavePeriod = 0.25f;
		s.WaveImpulsionRadius = 5;
		s.BorderWaves = false;
		return s;
	}

	std::vector<uint8> writeBank()
	{
		CMemStream out(false);
		mgr.serial(out);
		return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
	}
	void readBank(const std::vector<uint8>& bytes)
	{
		CMemStream in(true);
		in.fillFrom(bytes.data(), uint32(bytes.size()));
		mgr.serial(in);
	}
	// A bank of count pools without waves or names, each asking for a grid of the given side:
	// written with small grids, then the side of every record replaced. The manager is left empty.
	std::vector<uint8> bankOfSide(uint32 count, uint32 side)
	{
		CWaterPoolSettings s;
		s.GridSize = 8;
		s.WavesEnabled = false;
		for (uint32 k = 0; k < count; ++k)
		{
			s.PoolId = k;
			mgr.createWaterPool(s);
		}
		std::vector<uint8> bytes = writeBank();
		mgr.reset();
		// After the version and the count: id, map id, name, version, then the side.
		const size_t record = (bytes.size() - 5) / count;
		for (uint32 k = 0; k < count; ++k)
			std::memcpy(&bytes[5 + k * record + 4 + 8 + 4 + 1], &side, 4);
		return bytes;
	}
};

class CSetupCounter : public VX3DTEST::CDriverDouble
{
public:
	std::vector<ITexture*> Setups;
	bool setupTexture(ITexture& tex) override
	{
		Setups.push_back(&tex);
		return true;
	}
};

void expectPool(const CWaterHeightMap& hm, const CWaterPoolSettings& s)
{
	EXPECT_EQ(hm.getName(), s.PoolName);
	EXPECT_EQ(hm.getSize(), s.GridSize);
	EXPECT_FLOAT_EQ(hm.getDamping(), s.Damping);
	EXPECT_FLOAT_EQ(hm.getFilterWeight(), s.FilterWeight);
	EXPECT_FLOAT_EQ(hm.getUnitSize(), s.UnitSize);
	EXPECT_EQ(hm.areWavesEnabled(), s.WavesEnabled);
	if (s.WavesEnabled)
	{
		EXPECT_FLOAT_EQ(hm.getWaveIntensity(), s.WaveIntensity);
		EXPECT_FLOAT_EQ(hm.getWavePeriod(), s.WavePeriod);
		EXPECT_EQ(hm.getWaveImpulsionRadius(), s.WaveImpulsionRadius);
		EXPECT_EQ(hm.getBorderWaves(), s.BorderWaves);
	}
	else
	{
		// The height map's own defaults.
		EXPECT_FLOAT_EQ(hm.getWaveIntensity(), 0.f);
		EXPECT_FLOAT_EQ(hm.getWavePeriod(), 0.f);
		EXPECT_EQ(hm.getWaveImpulsionRadius(), 3u);
		EXPECT_TRUE(hm.getBorderWaves());
	}
}

} // namespace

TEST_F(WaterPoolTest, BankRoundTripsInIdOrderAndSkipsWavesWhenOff)
{
	CWaterPoolSettings s7 = settings(7, "lake", true), s3 = settings(3, "pond", false);
	mgr.createWaterPool(s7);
	mgr.createWaterPool(s3);
	std::vector<uint8> bytes = writeBank();
	// version byte, count, then the first pool's id: 3.
	ASSERT_GE(bytes.size(), 9u);
	EXPECT_EQ(bytes[5], 3u);

	// The pond without waves writes 5 fewer fields (4 + 4 + 4 + 1 + 4 bytes).
	mgr.reset();
	mgr.createWaterPool(settings(3, "pond", true));
	mgr.createWaterPool(s7);
	EXPECT_EQ(writeBank().size(), bytes.size() + 17);

	mgr.reset();
	readBank(bytes);
	ASSERT_EQ(mgr.getNumPools(), 2u);
	EXPECT_EQ(mgr.getPoolID(0), 3u);
	EXPECT_EQ(mgr.getPoolID(1), 7u);
	expectPool(mgr.getPoolByID(3), s3);
	expectPool(mgr.getPoolByID(7), s7);
	EXPECT_EQ(writeBank(), bytes);

	// The floats in their places: the pond's after its id, map id, name, version and side; the
	// lake's wave intensity and period after its waves flag.
	auto floatAt = [&](size_t i)
	{
		float v;
		std::memcpy(&v, &bytes[i], 4);
		return v;
	};
	const size_t pond = 5 + 4 + 8 + 8 + 1 + 4, lake = pond + 3 * 4 + 1 + 4 + 8 + 8 + 1 + 4;
	EXPECT_EQ(floatAt(pond), s3.Damping);
	EXPECT_EQ(floatAt(pond + 4), s3.FilterWeight);
	EXPECT_EQ(floatAt(pond + 8), s3.UnitSize);
	EXPECT_EQ(floatAt(lake + 3 * 4 + 1), s7.WaveIntensity);
	EXPECT_EQ(floatAt(lake + 3 * 4 + 5), s7.WavePeriod);
}

TEST_F(WaterPoolTest, XmlBankRoundTrips)
{
	CWaterPoolSettings s7 = settings(7, "lake", true), s3 = settings(3, "pond", false);
	mgr.createWaterPool(s7);
	mgr.createWaterPool(s3);
	CMemStream xmlBytes(false);
	{
		COXml xml;
		ASSERT_TRUE(xml.init(&xmlBytes));
		mgr.serial(xml);
	}
	std::string text(reinterpret_cast<const char*>(xmlBytes.buffer()), xmlBytes.length());
	EXPECT_NE(text.find("WaterPoolManager"), std::string::npos);
	EXPECT_NE(text.find("NAME=\"lake\""), std::string::npos);
	EXPECT_NE(text.find("WAVE_IMPULSION_RADIUS"), std::string::npos);

	mgr.reset();
	CMemStream in(true);
	in.fillFrom(xmlBytes.buffer(), xmlBytes.length());
	CIXml xml;
	ASSERT_TRUE(xml.init(in));
	mgr.serial(xml);
	ASSERT_EQ(mgr.getNumPools(), 2u);
	expectPool(mgr.getPoolByID(3), s3);
	expectPool(mgr.getPoolByID(7), s7);
}

TEST_F(WaterPoolTest, DamagedBankLeavesThePoolsInPlace)
{
	mgr.createWaterPool(settings(7, "lake", true));
	mgr.createWaterPool(settings(3, "pond", false));
	std::vector<uint8> good = writeBank();
	mgr.reset();
	mgr.createWaterPool(settings(9, "kept", false));

	std::vector<std::vector<uint8>> bad;
	for (size_t cut : {size_t(1), size_t(7), good.size() / 2, good.size() - 1})
		bad.emplace_back(good.begin(), good.begin() + long(cut));
	// Grid size 4 and a huge grid size of the first map (after its name "pond").
	size_t sizeAt = 1 + 4 + 4 + 8 + 4 + 4 + 1;
	for (uint32 size : {4u, 0x40000000u})
	{
		std::vector<uint8> b = good;
		std::memcpy(&b[sizeAt], &size, 4);
		bad.push_back(b);
	}
	// A newer version.
	bad.push_back(good);
	bad.back()[0] = 1;
	for (const std::vector<uint8>& b : bad)
	{
		EXPECT_THROW(readBank(b), EStream);
		ASSERT_EQ(mgr.getNumPools(), 1u);
		EXPECT_EQ(mgr.getPoolByID(9).getName(), "kept");
	}
}

// A damaged bank names what is wrong: a value that is no number, a pool id or a map used twice.
TEST_F(WaterPoolTest, DamagedBanksSayWhy)
{
	mgr.createWaterPool(settings(3, "pond", false));
	mgr.createWaterPool(settings(7, "lake", true));
	const std::vector<uint8> good = writeBank();
	mgr.reset();
	// The first place of a float's bytes (the lake's values are its own).
	auto at = [&](float v)
	{
		uint8 b[4];
		std::memcpy(b, &v, 4);
		const auto it = std::search(good.begin(), good.end(), b, b + 4);
		EXPECT_NE(it, good.end()) << v;
		return size_t(it - good.begin());
	};
	const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
	struct CCase
	{
		size_t At;
		std::vector<uint8> Bytes;
		std::string Reason;
	};
	auto bytesOf = [](const auto& v)
	{
		std::vector<uint8> b(sizeof(v));
		std::memcpy(b.data(), &v, sizeof(v));
		return b;
	};
	// After the version and the count, the pond's record: its id, its map's id, its name, its
	// version, side, three floats and the waves flag; then the lake's id and its map's.
	const size_t lake = 5 + 4 + 8 + 4 + 4 + 1 + 4 + 3 * 4 + 1;
	const CCase cases[] = {
	    {at(0.57f), bytesOf(nan), "CWaterHeightMap: bad damping (not a finite number)"},
	    {at(7.f), bytesOf(-inf), "CWaterHeightMap: bad filter weight (not a finite number)"},
	    {at(8.f), bytesOf(inf), "CWaterHeightMap: bad unit size (not a finite number)"},
	    {at(2.5f), bytesOf(nan), "CWaterHeightMap: bad wave intensity (not a finite number)"},
	    {at(0.25f), bytesOf(inf), "CWaterHeightMap: bad wave period (not a finite number)"},
	    {good.size() - 4, bytesOf(nan), "CWaterHeightMap: bad propagation time (not a finite number)"},
	    {lake, bytesOf(uint32(3)), "CWaterPoolManager: pool 3 used twice"},
	    {lake + 4, bytesOf(uint64(0)), "CWaterPoolManager: pool 7 without a map"},
	    {lake + 4, bytesOf(uint64(1)), "CWaterPoolManager: pool 7 shares the map of another pool"},
	};
	mgr.createWaterPool(settings(9, "kept", false));
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Reason);
		std::vector<uint8> b = good;
		ASSERT_LE(c.At + c.Bytes.size(), b.size());
		std::copy(c.Bytes.begin(), c.Bytes.end(), b.begin() + long(c.At));
		try
		{
			readBank(b);
			ADD_FAILURE() << "taken";
		}
		catch (const EInvalidDataStream& e)
		{
			EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
		}
		ASSERT_EQ(mgr.getNumPools(), 1u);
		EXPECT_EQ(mgr.getPoolByID(9).getName(), "kept");
	}

	// In the text form, a damping written as nan.
	CMemStream xmlBytes(false);
	{
		COXml xml;
		ASSERT_TRUE(xml.init(&xmlBytes));
		mgr.serial(xml);
	}
	std::string text(reinterpret_cast<const char*>(xmlBytes.buffer()), xmlBytes.length());
	const size_t from = text.find("<DAMPING>") + 9;
	ASSERT_NE(from, std::string::npos + 9);
	text.replace(from, text.find("</DAMPING>") - from, "nan");
	CMemStream in(true);
	in.fillFrom(reinterpret_cast<const uint8*>(text.data()), uint32(text.size()));
	CIXml xml;
	ASSERT_TRUE(xml.init(in));
	try
	{
		mgr.serial(xml);
		ADD_FAILURE() << "taken";
	}
	catch (const EInvalidDataStream& e)
	{
		EXPECT_NE(std::string(e.what()).find("bad damping (not a finite number)"), std::string::npos) << e.what();
	}
	EXPECT_FLOAT_EQ(mgr.getPoolByID(9).getDamping(), 0.59f);
}

// The maps a bank asks for are bounded as a whole before any of them is made.
TEST_F(WaterPoolTest, BankOfTooManyLargeMapsIsRefusedBeforeItsMaps)
{
	std::vector<uint8> two = bankOfSide(2, CWaterHeightMap::MaxSize);
	// One pool more than the bank holds, and far more.
	for (uint32 count : {5u, 100u})
	{
		std::vector<uint8> huge = bankOfSide(count, CWaterHeightMap::MaxSize);
		mgr.createWaterPool(settings(9, "kept", false));
		EXPECT_THROW(readBank(huge), EInvalidDataStream) << count;
		ASSERT_EQ(mgr.getNumPools(), 1u);
		EXPECT_EQ(mgr.getPoolByID(9).getName(), "kept");
		mgr.reset();
	}
	mgr.createWaterPool(settings(9, "kept", false));

	readBank(two);
	ASSERT_EQ(mgr.getNumPools(), 2u);
	EXPECT_EQ(mgr.getPoolByID(1).getSize(), CWaterHeightMap::MaxSize);
}

// Waves from a point need a radius: a stored 0 is refused, a 1 runs.
TEST_F(WaterPoolTest, WavesWithoutARadiusAreRefused)
{
	CWaterPoolSettings s = settings(4, "waves", true);
	s.GridSize = 8;
	s.WavePeriod = 0.f;
	s.WaveImpulsionRadius = 1;
	mgr.createWaterPool(s);
	const std::vector<uint8> one = writeBank();
	mgr.reset();
	// The radius, then the borders flag and the propagation time end the bank.
	std::vector<uint8> flat = one;
	ASSERT_EQ(flat[flat.size() - 9], 1u);
	flat[flat.size() - 9] = 0;

	EXPECT_THROW(readBank(flat), EInvalidDataStream);
	EXPECT_EQ(mgr.getNumPools(), 0u);
	for (bool border : {false, true})
	{
		readBank(one);
		CWaterHeightMap& hm = mgr.getPoolByID(4);
		ASSERT_EQ(hm.getWaveImpulsionRadius(), 1u);
		hm.setWaves(hm.getWaveIntensity(), hm.getWavePeriod(), 1, border);
		VXTEST::CAssertCounter asserts;
		hm.animate(0.05f);
		hm.animate(0.2f);
		EXPECT_EQ(asserts.count(), 0u) << border;
	}
}

// The largest bank the reader takes is the largest the writer writes: one pool more is refused
// at save, and nothing is written.
TEST_F(WaterPoolTest, LargestBankRoundTripsAndOneMoreIsRefusedAtSave)
{
	CWaterPoolSettings s;
	s.GridSize = 512;
	for (uint32 k = 0; k < 16; ++k)
	{
		s.PoolId = k;
		mgr.createWaterPool(s);
	}
	EXPECT_EQ(mgr.getBankCells(16, 0), CWaterHeightMap::MaxBankCells);
	EXPECT_FALSE(mgr.canHoldPool(16, 16));
	EXPECT_TRUE(mgr.canHoldPool(3, 512));
	EXPECT_FALSE(mgr.canHoldPool(3, 1024));
	const std::vector<uint8> bytes = writeBank();
	mgr.reset();
	readBank(bytes);
	ASSERT_EQ(mgr.getNumPools(), 16u);
	EXPECT_EQ(mgr.getPoolByID(15).getSize(), 512u);
	EXPECT_EQ(writeBank(), bytes);

	s.PoolId = 16;
	s.GridSize = 16;
	mgr.createWaterPool(s);
	CMemStream out(false);
	try
	{
		mgr.serial(out);
		ADD_FAILURE() << "a bank past the bound was written";
	}
	catch (const EStream&)
	{
		ADD_FAILURE() << "not a write refusal";
	}
	catch (const Exception& e)
	{
		EXPECT_NE(std::string(e.what()).find("16778240 map cells"), std::string::npos) << e.what();
	}
	EXPECT_EQ(out.length(), 0u);
	mgr.reset();
}

// A side past the bound and a radius of 0 never reach a pool, whatever the waves flag.
TEST_F(WaterPoolTest, SideAboveTheBoundAndZeroRadiusAreRefused)
{
	for (bool waves : {false, true})
	{
		mgr.reset();
		CWaterPoolSettings s = settings(2, "big", waves);
		s.GridSize = 2048;
		s.WaveImpulsionRadius = 0;
		VXTEST::CAssertCounter asserts;
		CWaterHeightMap& hm = *mgr.createWaterPool(s);
		EXPECT_EQ(asserts.count(), 2u);
		EXPECT_EQ(hm.getSize(), 256u) << "a new pool gets the default side";
		EXPECT_EQ(hm.getWaveImpulsionRadius(), 3u);
		hm.setSize(32);
		hm.setSize(2048);
		hm.setSize(4);
		hm.setWaves(2.f, 0.5f, 0, !waves);
		EXPECT_EQ(asserts.count(), 5u);
		EXPECT_EQ(hm.getSize(), 32u);
		EXPECT_EQ(hm.getMap(0).size(), 4u * 32 * 32);
		EXPECT_EQ(hm.getWaveImpulsionRadius(), 3u);
		EXPECT_FLOAT_EQ(hm.getWaveIntensity(), 2.f) << "the other wave settings taken";
		EXPECT_EQ(hm.getBorderWaves(), !waves);
		EXPECT_FALSE(mgr.canHoldPool(2, 2048));
		const std::vector<uint8> bytes = writeBank();
		readBank(bytes);
		EXPECT_EQ(mgr.getPoolByID(2).getSize(), 32u);
	}
}

TEST_F(WaterPoolTest, UnknownIdGivesPoolZeroUntouched)
{
	CWaterHeightMap& made = mgr.getPoolByID(42);
	EXPECT_FALSE(mgr.hasPool(42));
	ASSERT_TRUE(mgr.hasPool(0));
	EXPECT_EQ(made.getSize(), 256u);
	EXPECT_FLOAT_EQ(made.getDamping(), 0.99f);

	CWaterPoolSettings s = settings(0, "zero", true);
	mgr.createWaterPool(s);
	CWaterHeightMap& again = mgr.getPoolByID(43);
	EXPECT_EQ(&again, &made);
	expectPool(again, s);
	EXPECT_FALSE(mgr.hasPool(43));
	EXPECT_EQ(mgr.getNumPools(), 1u);

	mgr.removePool(0);
	EXPECT_EQ(mgr.getNumPools(), 0u);
}

// A lookup in a full bank gives a default pool kept outside it: the bank still saves, as it was.
TEST_F(WaterPoolTest, ALookupInAFullBankLeavesItSavable)
{
	CWaterPoolSettings s;
	for (uint32 id = 1; id <= 64; ++id)
	{
		s.PoolId = id;
		mgr.createWaterPool(s);
	}
	ASSERT_EQ(mgr.getBankCells(0, 0), CWaterHeightMap::MaxBankCells);
	const std::vector<uint8> full = writeBank();
	VXTEST::CRecordingDisplayer warnings("WATER_WARNINGS");
	initDebugLogs(); // the logs a test run alone has not made yet
	WarningLog->addDisplayer(&warnings);
	CWaterHeightMap& stand = mgr.getPoolByID(1000);
	CWaterHeightMap& again = mgr.getPoolByID(1001);
	WarningLog->removeDisplayer(&warnings);
	EXPECT_EQ(&again, &stand);
	EXPECT_EQ(stand.getSize(), 256u);
	EXPECT_FLOAT_EQ(stand.getDamping(), 0.99f);
	ASSERT_EQ(warnings.texts().size(), 1u);
	EXPECT_NE(warnings.texts()[0].find("Water pool 1000 is not in the bank"), std::string::npos) << warnings.texts()[0];
	EXPECT_FALSE(mgr.hasPool(0));
	EXPECT_EQ(mgr.getNumPools(), 64u);
	EXPECT_EQ(writeBank(), full);

	// With room again, the lookup makes pool 0 in the bank.
	mgr.removePool(64);
	CWaterHeightMap& zero = mgr.getPoolByID(1000);
	EXPECT_NE(&zero, &stand);
	EXPECT_TRUE(mgr.hasPool(0));
	EXPECT_EQ(mgr.getNumPools(), 64u);
}

TEST_F(WaterPoolTest, BlendFactorSetsUpOnlyChangedMaps)
{
	VXMISC::CSmartPtr<CTextureBlend> b0 = new CTextureBlend, b1 = new CTextureBlend, b2 = new CTextureBlend;
	VXMISC::CSmartPtr<ITexture> plain = new CTextureMem;
	b1->setBlendFactor(128);
	{
		CWaterShape a, b, none;
		a.setEnvMap(0, b0);
		a.setEnvMap(1, b1);
		b.setEnvMap(1, b2);
		none.setEnvMap(0, plain);
		EXPECT_FALSE(mgr.isWaterShapeObserver(&a));
		for (CWaterShape* s : {&a, &b, &none})
			s->updateBlendRegistration();
		EXPECT_TRUE(mgr.isWaterShapeObserver(&a));
		EXPECT_TRUE(mgr.isWaterShapeObserver(&b));
		EXPECT_FALSE(mgr.isWaterShapeObserver(&none));
		mgr.unregisterWaterShape(&none);
		EXPECT_EQ(mgr.getNumWaterShapes(), 2u);

		CSetupCounter drv;
		mgr.setBlendFactor(&drv, 0.5f);
		EXPECT_EQ(b0->getBlendFactor(), 128u);
		EXPECT_EQ(b1->getBlendFactor(), 128u);
		EXPECT_EQ(b2->getBlendFactor(), 128u);
		EXPECT_EQ(drv.Setups, (std::vector<ITexture*>{b0.getPtr(), b2.getPtr()}));
		EXPECT_FALSE(b0->getReleasable());

		// Plain maps end the registration; a shape that goes before its next check leaves too.
		b.setEnvMap(1, plain);
		b.updateBlendRegistration();
		EXPECT_FALSE(mgr.isWaterShapeObserver(&b));
		a.setEnvMap(0, plain);
		a.setEnvMap(1, plain);
		EXPECT_TRUE(mgr.isWaterShapeObserver(&a));
	}
	EXPECT_EQ(mgr.getNumWaterShapes(), 0u);
}

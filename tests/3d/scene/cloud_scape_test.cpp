/*
 * Runs a cloud scape against a driver double or a null driver, with a clock and a random seed that
 * the tests control, so that the sky and the measured times repeat. A scape is built first, then
 * filled by init and moved on by anim, which advances the wind, the transitions between setups and
 * the billboards in steps limited by its own measured cost. The tests read clouds, powers,
 * textures and materials back through the scape's getters after these calls. The timer source and
 * the random generator are shared by the whole process, so the fixture sets both before building
 * the scape and puts them back after destroying it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "driver_double.h"
#include "driver_null.h"
#include "vyx/3d/cloud_scape.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/time_vx.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// An engine clock that moves by a set amount on every reading.
class CTickClock : public ITimerSource
{
public:
	sint64 Now = 1000;
	// With 0 the time stands still and a call seems to cost nothing.
	sint64 Tick = 0;
	bool queryFrequency(sint64& f) override
	{
		// A frequency of 1000 makes one count of the counter a millisecond.
		f = 1000;
		return true;
	}
	bool queryCounter(sint64& c) override
	{
		// Reading the counter does not move the clock; only milliseconds() does.
		c = Now;
		return true;
	}
	uint64 milliseconds() override
	{
		// Moves before answering, so two readings in a row differ by exactly one Tick.
		Now += Tick;
		return uint64(Now);
	}
};

class CloudScapeTest : public ::testing::Test
{
protected:
	CTickClock Clock;
	VX3DTEST::CDriverDouble Driver;
	std::unique_ptr<CCloudScape> Scape;
	void SetUp() override
	{
		CTime::setTimerSource(&Clock);
		// Seeded before the scape is constructed, so every random number it draws comes from a
		// known sequence.
		crtSrand(1);
		Scape.reset(new CCloudScape(&Driver));
	}
	void TearDown() override
	{
		// The scape goes first, while the driver and the clock still exist. The timer source is
		// then taken away, as it would otherwise point to a clock that dies with the fixture.
		Scape.reset();
		CTime::setTimerSource(nullptr);
		crtSrand(1);
	}
};

} // namespace

TEST_F(CloudScapeTest, DefaultInitShowsTwentyFiveCloudsInTheSky)
{
	Scape->init(nullptr, nullptr);
	EXPECT_EQ(Scape->getSchedule().size(), 512u);
	EXPECT_EQ(Scape->getCurrentSetup().CloudCount, 25u);
	for (uint i = 0; i < CCloudScape::MaxClouds; ++i)
	{
		const CCloud& c = Scape->getCloud(i);
		// Clouds fill the slots from 0 without gaps: 0 to 24 are active at full power 255, the
		// rest are off.
		EXPECT_EQ(Scape->isCloudActive(i), i < 25) << i;
		EXPECT_EQ(Scape->getCloudPower(i), i < 25 ? 255 : 0) << i;
		// _Pos is a corner of the cloud's box, so half the size is added before the limits are
		// checked.
		const CVector centre = c._Pos + c._Size * 0.5f;
		// The wind only moves them along X.
		EXPECT_LE(std::fabs(centre.y), 400.f) << i;
		EXPECT_GE(centre.z, 45.f) << i;
		EXPECT_LE(centre.z, 125.f) << i;
		EXPECT_EQ(c._NbOctaves, 4u);
		EXPECT_EQ(c._Width, 64u);
		if (i < 25)
		{
			EXPECT_EQ(c._AmbientColor, CRGBA(120, 140, 160, 255));
			EXPECT_EQ(c._DiffuseColor, CRGBA(255, 255, 255, 255));
			EXPECT_NE(c._TexBill, nullptr) << i;
		}
	}
	// Every cloud's two billboards, the inactive ones' empty.
	uint32 expected = 0;
	for (uint i = 0; i < CCloudScape::MaxClouds; ++i)
	{
		const CCloud& c = Scape->getCloud(i);
		// Four bytes per texel for each square billboard: a side of 64 would add 4 × 64 × 64 =
		// 16384 bytes.
		expected += 4 * c._BillSize * c._BillSize + 4 * c._OldBillSize * c._OldBillSize;
	}
	EXPECT_EQ(Scape->getMemSize(), expected);
	EXPECT_GT(expected, 0u);
	// The places come from the process generator: the same seed, the same sky.
	crtSrand(1);
	CCloudScape again(&Driver);
	again.init(nullptr, nullptr);
	EXPECT_EQ(again.getCloud(7)._Size, Scape->getCloud(7)._Size);
}

TEST_F(CloudScapeTest, NewCloudsFadeInOneByOne)
{
	Scape->init(nullptr, nullptr);
	SCloudScapeSetup s;
	// 15 more than the default 25, so slots 25 to 39 are the ones that fade in.
	s.CloudCount = 40;
	s.TransitionTime = 120.f;
	Scape->setNewSetup(s);
	// The first step ends the running transition and starts the new one.
	Scape->anim(0.05, nullptr);
	uint32 lastCount = Scape->getCurrentSetup().CloudCount;
	bool sawPartial = false;
	// 2500 steps of 0.05 s are 125 s, a little longer than the transition of 120 s.
	for (int k = 0; k < 125 * 20; ++k)
	{
		Scape->anim(0.05, nullptr);
		const uint32 n = Scape->getCurrentSetup().CloudCount;
		// At most one cloud joins per step, so the sky never fills in a jump.
		EXPECT_LE(n, lastCount + 1);
		lastCount = n;
		for (uint i = 25; i < 40; ++i)
		{
			// A slot that is not active yet must have no power, or it would show before its turn.
			EXPECT_TRUE(Scape->isCloudActive(i) || Scape->getCloudPower(i) == 0);
			sawPartial |= Scape->getCloudPower(i) > 1 && Scape->getCloudPower(i) < 255;
		}
		// Step 600 is about 30 s in, a quarter of the transition: all 40 clouds are already
		// counted, though they may still be fading.
		if (k == 30 * 20)
		{
			EXPECT_EQ(n, 40u);
		}
	}
	EXPECT_TRUE(sawPartial);
	for (uint i = 25; i < 40; ++i)
		EXPECT_EQ(Scape->getCloudPower(i), 255) << i;
	EXPECT_FALSE(Scape->isCloudActive(40));
}

TEST_F(CloudScapeTest, StepIsBoundedByTheTimeBudget)
{
	Scape->init(nullptr, nullptr);
	struct
	{
		double Dt;
		double Used;
	} cases[] = {{1.0, 0.075}, {0.001, 0.005}, {0.05, 0.05}};
	for (const auto& c : cases)
	{
		for (int k = 0; k < 50; ++k)
			Scape->anim(c.Dt, nullptr);
		EXPECT_DOUBLE_EQ(Scape->getLastStep(), c.Used) << c.Dt;
	}
	// A call that takes 30 ms halves the limit on the next one.
	Clock.Tick = 30;
	Scape->anim(1.0, nullptr);
	const double limit = Scape->getStepLimit();
	Scape->anim(1.0, nullptr);
	// Halving stops at 0.005: a limit of 0.04 would become 0.02, while 0.008 would become 0.005.
	// The step asked for, 1.0, is far above the limit, so the step used equals it.
	EXPECT_DOUBLE_EQ(Scape->getStepLimit(), std::max(limit / 2, 0.005));
	EXPECT_DOUBLE_EQ(Scape->getLastStep(), std::max(limit / 2, 0.005));
}

TEST_F(CloudScapeTest, CloudsWrapAroundTheSky)
{
	SCloudScapeSetup s;
	s.WindSpeed = 200.f;
	Scape->init(&s, nullptr);
	bool wrapped = false;
	for (int k = 0; k < 400; ++k)
	{
		Scape->anim(0.05, nullptr);
		for (uint i = 0; i < 25; ++i)
		{
			// A generous upper bound, 400 + 200 × 30 = 6400; a cloud that never came back would
			// drift towards it.
			EXPECT_LE(Scape->getCloud(i)._Pos.x, 400.f + 200.f * 30.f) << i;
			// Set to 2 when it wraps; the billboard made at once brings it to 1.
			wrapped |= Scape->getCloud(i)._WaitCount != 0;
		}
	}
	EXPECT_TRUE(wrapped);
	// Checks only that drawing works with clouds that have wrapped.
	Scape->render();
}

TEST_F(CloudScapeTest, SharedTexturesAndMaterialsAreMadeOnce)
{
	Scape->init(nullptr, nullptr);
	const CCloudSliceTextures& slices = Scape->getSliceTextures();
	// Plain pointers copied before the second init, in the same order as the sizes below, so a
	// replaced atlas would be noticed at the end.
	const CTextureMem* const targets[] = {slices.SliceAtlas, slices.SecondAtlas, slices.SliceBuffer};
	const uint32 sizes[][2] = {{256, 256}, {256, 256}, {64, 32}};
	for (int t = 0; t < 3; ++t)
	{
		SCOPED_TRACE(t);
		ASSERT_NE(targets[t], nullptr);
		EXPECT_EQ(targets[t]->getWidth(), sizes[t][0]);
		EXPECT_EQ(targets[t]->getHeight(), sizes[t][1]);
		EXPECT_EQ(targets[t]->getPixelFormat(), CBitmap::RGBA);
		EXPECT_TRUE(targets[t]->getRenderTarget());
		EXPECT_FALSE(targets[t]->getReleasable());
		EXPECT_EQ(targets[t]->getWrapS(), ITexture::Clamp);
		EXPECT_EQ(targets[t]->getMinFilter(), ITexture::LinearMipMapOff);
		EXPECT_TRUE(targets[t]->isDeletable());
	}
	const struct
	{
		// Src and Dst are compared only for rows that blend; in the others they merely fill the
		// table.
		const CMaterial* Mat;
		CRGBA Color;
		bool Blend;
		CMaterial::TBlend Src, Dst;
		const ITexture* Stage0;
	} materials[] = {
	    {&slices.LightingMaterial, CRGBA(0, 0, 0, 255), true, CMaterial::BlendInvSrcAlpha, CMaterial::BlendSrcAlpha,
	     slices.SliceAtlas},
	    {&slices.BillboardMaterial, CRGBA(0, 0, 0, 255), false, CMaterial::BlendOne, CMaterial::BlendZero,
	     slices.SliceAtlas},
	    // The slices take the ambient colour of the last cloud drawn.
	    {&slices.MultiplyMaterial, CRGBA(120, 140, 160, 255), true, CMaterial::BlendOne, CMaterial::BlendInvSrcAlpha,
	     slices.SecondAtlas},
	    {&slices.ClearMaterial, CRGBA(255, 255, 255, 255), false, CMaterial::BlendOne, CMaterial::BlendZero,
	     slices.SliceBuffer},
	};
	for (const auto& m : materials)
	{
		EXPECT_EQ(m.Mat->getColor(), m.Color);
		EXPECT_EQ(m.Mat->getBlend(), m.Blend);
		if (m.Blend)
		{
			EXPECT_EQ(m.Mat->getSrcBlend(), m.Src);
			EXPECT_EQ(m.Mat->getDstBlend(), m.Dst);
		}
		EXPECT_EQ(m.Mat->getTexture(0), m.Stage0);
		EXPECT_EQ(m.Mat->getZFunc(), CMaterial::ZAlways);
		EXPECT_FALSE(m.Mat->getZWrite());
	}
	EXPECT_EQ(slices.MultiplyMaterial.getTexture(1), slices.SecondAtlas);
	EXPECT_EQ(slices.MultiplyMaterial.getTexEnvOpRGB(0), CMaterial::Add);
	EXPECT_EQ(slices.MultiplyMaterial.getTexEnvOpRGB(1), CMaterial::Modulate);

	// The mask: an alpha atlas, 32 at the volume's centre, 255 in its corners.
	const CCloudMaskTexture& mask = Scape->getMaskTexture();
	ASSERT_NE(mask.Texture, nullptr);
	EXPECT_EQ(mask.Texture->getPixelFormat(), CBitmap::Alpha);
	EXPECT_EQ(mask.Texture->getWidth(), 256u);
	EXPECT_EQ(mask.Texture->getWrapS(), ITexture::Repeat);
	EXPECT_EQ(mask.Material.getTexture(0), mask.Texture);
	EXPECT_EQ(mask.Material.getTexEnvOpAlpha(0), CMaterial::Add);
	ASSERT_EQ(mask.MemSize, 256u * 256u);
	EXPECT_EQ(mask.Mem[0], 255);
	// Slices are 64 wide and 32 high, so a width of 256 holds 4 per row. Slice 16 then has i = 0
	// and j = 4, and its centre is row 16 + 4 × 32 = 144, column 32, which is byte 144 × 256 + 32
	// = 36896.
	const uint32 centreSlice = 16, i = centreSlice % mask.NbW, j = centreSlice / mask.NbW;
	EXPECT_LT(mask.Mem[32 + 64 * (i + (16 + j * 32) * mask.NbW)], 40);

	EXPECT_EQ(Scape->getQuadVertexBuffer().getNumVertices(), 4u);
	EXPECT_EQ(Scape->getQuadVertexBuffer().getName(), "CloudScape");
	const CMaterial& bill = Scape->getBillboardMaterial();
	EXPECT_TRUE(bill.getAlphaTest());
	EXPECT_EQ(bill.getAlphaTestThreshold(), 1.f / 128.f);
	EXPECT_EQ(bill.getTexEnvOpRGB(1), CMaterial::InterpolateDiffuse);
	EXPECT_TRUE(Scape->getQuadMaterial().getDoubleSided());

	// A second init keeps them.
	Scape->init(nullptr, nullptr);
	EXPECT_EQ(Scape->getSliceTextures().SliceAtlas, targets[0]);
	EXPECT_EQ(Scape->getMaskTexture().Texture, mask.Texture);
}

TEST_F(CloudScapeTest, ADriverResetRebuildsTheBillboardsOfActiveClouds)
{
	// The null driver can lose its device, which drops the driver's side of each texture; the test
	// therefore builds its own scape on it.
	CDriverNull drv;
	ASSERT_TRUE(drv.init(0, nullptr));
	CCloudScape scape(&drv);
	scape.init(nullptr, nullptr);
	// A slot without a texture does not count as lost; a texture that exists but has no driver
	// data does, in either billboard.
	auto lost = [&](uint i)
	{
		const CCloud& c = scape.getCloud(i);
		return (c._TexBill && !c._TexBill->TextureDrvShare.get()) ||
		       (c._TexOldBill && !c._TexOldBill->TextureDrvShare.get());
	};
	for (uint i = 0; i < 25; ++i)
	{
		ASSERT_NE(scape.getCloud(i)._TexBill, nullptr) << i;
		EXPECT_FALSE(lost(i)) << i;
	}
	drv.loseDevice();
	for (uint i = 0; i < 25; ++i)
		EXPECT_TRUE(lost(i)) << i;
	EXPECT_EQ(scape.getCloud(30)._TexBill, nullptr); // never shown: nothing to rebuild

	// One step is enough: the scape sees that the driver's reset counter differs from its own,
	// rebuilds the billboards of all 25 clouds and takes over the new count.
	scape.anim(0.04, nullptr);
	EXPECT_EQ(scape.getResetCounter(), drv.getResetCounter());
	for (uint i = 0; i < 25; ++i)
		EXPECT_FALSE(lost(i)) << i;
	EXPECT_TRUE(drv.release());
}

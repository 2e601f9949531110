/*
 * Runs a cloud scape on a test driver and a hand-moved clock, and checks the sky after init, the
 * fade to a larger setup, the bounds on a time step and the clouds' wrap-around. The clock source
 * and the random seed are process-wide, so the fixture sets both before it builds the scape and
 * puts them back once the scape is gone. With the clock standing still, calls seem to take no
 * time; one test moves it to imitate slow calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "driver_double.h"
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
	sint64 Tick = 0;
	bool queryFrequency(sint64& f) override
	{
		// A thousand counts a second gives the counter the same unit as milliseconds().
		f = 1000;
		return true;
	}
	bool queryCounter(sint64& c) override
	{
		// Reading the counter leaves the time alone; the clock moves in milliseconds().
		c = Now;
		return true;
	}
	uint64 milliseconds() override
	{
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
		crtSrand(1);
		Scape.reset(new CCloudScape(&Driver));
	}
	void TearDown() override
	{
		// The scape goes first, while its clock is still installed. The source is a bare pointer
		// to a fixture member, so it must be reset before the fixture dies.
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
		EXPECT_EQ(Scape->isCloudActive(i), i < 25) << i;
		EXPECT_EQ(Scape->getCloudPower(i), i < 25 ? 255 : 0) << i;
		// _Pos is a corner of the cloud's box, so half the size leads to the centre.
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
			EXPECT_GT(c.NumGenBills, 0u) << i;
		}
	}
	// Every cloud's two billboards, the inactive ones' empty.
	uint32 expected = 0;
	for (uint i = 0; i < CCloudScape::MaxClouds; ++i)
	{
		const CCloud& c = Scape->getCloud(i);
		// Current and previous billboards both count, at 4 bytes a pixel: a side of 64 gives 4 *
		// 64 * 64 = 16384.
		expected += 4 * c._BillSize * c._BillSize + 4 * c._OldBillSize * c._OldBillSize;
	}
	EXPECT_EQ(Scape->getMemSize(), expected);
	EXPECT_GT(expected, 0u);
	// The places come from the process generator: the same seed, the same sky.
	crtSrand(1);
	// Built straight after seeding, as in SetUp, so both scapes draw the same run of numbers.
	CCloudScape again(&Driver);
	again.init(nullptr, nullptr);
	EXPECT_EQ(again.getCloud(7)._Size, Scape->getCloud(7)._Size);
}

TEST_F(CloudScapeTest, NewCloudsFadeInOneByOne)
{
	Scape->init(nullptr, nullptr);
	SCloudScapeSetup s;
	s.CloudCount = 40;
	s.TransitionTime = 120.f;
	Scape->setNewSetup(s);
	// The first step ends the running transition and starts the new one.
	Scape->anim(0.05, nullptr);
	uint32 lastCount = Scape->getCurrentSetup().CloudCount;
	bool sawPartial = false;
	// 2500 steps of 0.05 s make 125 s, a little more than the 120 s transition.
	for (int k = 0; k < 125 * 20; ++k)
	{
		Scape->anim(0.05, nullptr);
		const uint32 n = Scape->getCurrentSetup().CloudCount;
		EXPECT_LE(n, lastCount + 1);
		lastCount = n;
		for (uint i = 25; i < 40; ++i)
		{
			// A cloud that is not active yet must have no power, so none shows before its turn.
			EXPECT_TRUE(Scape->isCloudActive(i) || Scape->getCloudPower(i) == 0);
			sawPartial |= Scape->getCloudPower(i) > 1 && Scape->getCloudPower(i) < 255;
		}
		// About 30 s in, all 40 clouds are counted, though the transition still runs.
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
	// The floor holds here too: a limit of 0.04 would become 0.02, but 0.008 would become 0.005,
	// not 0.004.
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
			EXPECT_LE(Scape->getCloud(i)._Pos.x, 400.f + 200.f * 30.f) << i;
			// Gathered over all steps, since the state that marks a wrap need not last until the
			// end.
			wrapped |= Scape->getCloud(i)._WaitCount == 2;
		}
	}
	EXPECT_TRUE(wrapped);
	Scape->render();
}

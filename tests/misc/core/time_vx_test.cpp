#include <gtest/gtest.h>

#include <bit>
#include <ctime>

#include "vyx/misc/time_vx.h"
#include "vyx/misc/win_thread.h"

using namespace VXMISC;

namespace
{

// A scripted clock: the counter advances by Step at each read.
class CFakeSource : public ITimerSource
{
public:
	sint64 Frequency = 1000000;
	bool HasFrequency = true;
	sint64 Counter = 0;
	sint64 Step = 10;
	uint64 Ms = 0;
	int CounterReads = 0;

	bool queryFrequency(sint64& f) override
	{
		f = Frequency;
		return HasFrequency;
	}
	bool queryCounter(sint64& c) override
	{
		++CounterReads;
		Counter += Step;
		c = Counter;
		return true;
	}
	uint64 milliseconds() override { return Ms; }
};

struct CSourceScope
{
	explicit CSourceScope(ITimerSource* s) { CTime::setTimerSource(s); }
	~CSourceScope() { CTime::setTimerSource(nullptr); }
};

// Samples the probe takes: 32 passes over the processors it can pin to, in mask order.
int expectedSamples()
{
	uint64 mask = IProcess::getCurrentProcess()->getCPUMask();
	int perPass = 0;
	for (int bit = 0; bit < 64; ++bit)
		if (mask & (uint64(1) << bit))
		{
			if (bit >= 32)
				break;
			++perPass;
		}
	return 32 * perPass;
}

} // namespace

TEST(Time, RelativeTimeText)
{
	const std::pair<sint64, const char*> cases[] = {
	    {0, "0 seconds "},
	    {3661, "1 hours 1 minutes 1 seconds "},
	    {-60, "1 minutes "},
	    {86400, "1 days "},
	    {34128000, "1 years 1 months "},
	    {604800 + 2 * 86400 + 5, "1 weeks 2 days 5 seconds "},
	};
	for (const auto& c : cases)
		EXPECT_EQ(CTime::relativeTimeText(c.first), c.second) << c.first;
}

TEST(Time, MillisecondClockIs64BitAndMonotonic)
{
	sint64 a = CTime::getLocalTime();
	sint64 b = CTime::getLocalTime();
	EXPECT_LE(a, b);

	CFakeSource fake;
	CSourceScope scope(&fake);
	fake.Ms = (uint64(1) << 32) + 5;
	EXPECT_EQ(CTime::getLocalTime(), sint64((uint64(1) << 32) + 5));

	// The counter conversion does not overflow for a nanosecond counter after 200 days.
	const sint64 ns200Days = sint64(200) * 86400 * 1000000000;
	EXPECT_EQ(CTime::ticksToMilliseconds(ns200Days + 999999, 1000000000), sint64(200) * 86400 * 1000);
	EXPECT_EQ(CTime::ticksToMilliseconds(1500, 1000), 1500);
	EXPECT_EQ(CTime::ticksToMilliseconds(3, 3579545), 0);
}

TEST(Time, TicksAndCalendar)
{
	uint64 t0 = CTime::getPerformanceTicks();
	EXPECT_GT(CTime::getPerformanceTicks(), t0);
	EXPECT_DOUBLE_EQ(CTime::ticksToSeconds(1500000000), 1.5);
	EXPECT_NEAR(double(CTime::secondsSince1970()), double(std::time(nullptr)), 2.0);
	EXPECT_EQ(CTime::fileTimeOfEpoch(), 116444736000000000ULL);
}

TEST(Time, ProbeUsesAGoodCounterAndSwitchesTheClockToIt)
{
	CFakeSource fake;
	CSourceScope scope(&fake);
	CTimerProbeResult result;
	CTime::probeTimerInfo(result);
	EXPECT_TRUE(result.HighPrecision);
	EXPECT_FALSE(result.SingleCoreOnly);
	EXPECT_EQ(result.Resolution, 1000000);
	EXPECT_EQ(fake.CounterReads, 1 + expectedSamples());

	fake.Step = 0;
	fake.Counter = 2500000;
	EXPECT_EQ(CTime::getLocalTime(), 2500);
}

TEST(Time, ProbeFindsUnreliableAndMissingCounters)
{
	{
		// Going backwards on every sample.
		CFakeSource fake;
		fake.Step = -1;
		CSourceScope scope(&fake);
		CTimerProbeResult result;
		CTime::probeTimerInfo(result);
		EXPECT_TRUE(result.HighPrecision);
		EXPECT_EQ(result.SingleCoreOnly, expectedSamples() > 0);
	}
	{
		// A 1000 Hz counter is no high-precision counter: the millisecond clock stays.
		CFakeSource fake;
		fake.Frequency = 1000;
		fake.Ms = 77;
		CSourceScope scope(&fake);
		CTimerProbeResult result;
		CTime::probeTimerInfo(result);
		EXPECT_FALSE(result.HighPrecision);
		EXPECT_EQ(result.Resolution, 1000);
		EXPECT_EQ(fake.CounterReads, 1);
		EXPECT_EQ(CTime::getLocalTime(), 77);
	}
}

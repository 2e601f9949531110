#include "vyx/misc/time_vx.h"

#include <atomic>
#include <ctime>
#include <sched.h>

#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"
#include "vyx/misc/win_thread.h"

namespace VXMISC
{

namespace
{

sint64 monotonicNanoseconds()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return sint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The counter is the monotonic clock in nanoseconds; its frequency is fixed.
class CSystemTimerSource : public ITimerSource
{
public:
	bool queryFrequency(sint64& frequency) override
	{
		frequency = 1000000000;
		return true;
	}
	bool queryCounter(sint64& counter) override
	{
		counter = monotonicNanoseconds();
		return true;
	}
	uint64 milliseconds() override { return uint64(monotonicNanoseconds() / 1000000); }
	void yield() override
	{
		sched_yield();
		sched_yield();
	}
};

CSystemTimerSource SystemSource;
std::atomic<ITimerSource*> Source{&SystemSource};

ITimerSource& source()
{
	return *Source.load(std::memory_order_acquire);
}

// Written by probeTimerInfo, read by getLocalTime.
std::atomic<bool> HighPrecision{false};
std::atomic<sint64> HighPrecisionFrequency{0};

// Tick rate measured once when the counter has no frequency.
std::atomic<sint64> MeasuredTickRate{0};

} // namespace

void CTime::setTimerSource(ITimerSource* timerSource)
{
	Source.store(timerSource ? timerSource : &SystemSource, std::memory_order_release);
	HighPrecision = false;
	HighPrecisionFrequency = 0;
	MeasuredTickRate = 0;
}

sint64 CTime::ticksToMilliseconds(sint64 ticks, sint64 frequency)
{
	if (frequency <= 0)
		return 0;
	// Split so that ticks × 1000 cannot overflow (a nanosecond counter would after 106 days).
	return (ticks / frequency) * 1000 + ((ticks % frequency) * 1000) / frequency;
}

sint64 CTime::getLocalTime()
{
	if (HighPrecision.load(std::memory_order_relaxed))
	{
		sint64 counter;
		if (source().queryCounter(counter))
			return ticksToMilliseconds(counter, HighPrecisionFrequency.load(std::memory_order_relaxed));
	}
	return sint64(source().milliseconds());
}

uint64 CTime::getPerformanceTicks()
{
	sint64 counter;
	if (!source().queryCounter(counter))
		return 0;
	return uint64(counter);
}

double CTime::ticksToSeconds(uint64 ticks)
{
	sint64 frequency;
	if (source().queryFrequency(frequency) && frequency > 0)
		return double(sint64(ticks)) / double(frequency);

	sint64 rate = MeasuredTickRate.load();
	if (rate == 0)
	{
		// Measure the counter against the millisecond clock over a little more than a second.
		ITimerSource& src = source();
		sint64 ticksBefore = sint64(getPerformanceTicks());
		uint64 timeBefore = src.milliseconds(), timeAfter = timeBefore;
		sint64 ticksAfter = ticksBefore;
		sint64 realStart = monotonicNanoseconds();
		while (timeAfter - timeBefore <= 1000)
		{
			ticksAfter = sint64(getPerformanceTicks());
			timeAfter = src.milliseconds();
			// A clock that does not move would never end the measure.
			if (monotonicNanoseconds() - realStart > 5000000000LL)
				break;
		}
		if (timeAfter > timeBefore && ticksAfter > ticksBefore)
			rate = (ticksAfter - ticksBefore) * 1000 / sint64(timeAfter - timeBefore);
		if (rate <= 0)
			rate = 1000;
		MeasuredTickRate = rate;
	}
	return double(sint64(ticks)) / double(rate);
}

sint64 CTime::secondsSince1970()
{
	return sint64(std::time(nullptr));
}

std::string CTime::relativeTimeText(sint64 seconds)
{
	uint64 rest = seconds < 0 ? uint64(0) - uint64(seconds) : uint64(seconds);
	struct Unit
	{
		uint64 Seconds;
		const char* Name;
	};
	static const Unit units[] = {{31536000, " years "}, {2592000, " months "}, {604800, " weeks "},
	                             {86400, " days "},     {3600, " hours "},     {60, " minutes "}};
	std::string text;
	for (const Unit& u : units)
	{
		uint64 n = rest / u.Seconds;
		rest %= u.Seconds;
		if (n)
			text += toString("%llu", (unsigned long long)n) + u.Name;
	}
	if (rest || text.empty())
		text += toString("%llu", (unsigned long long)rest) + " seconds ";
	return text;
}

uint64 CTime::fileTimeOfEpoch()
{
	// 369 years of 100-nanosecond units between 1601-01-01 and 1970-01-01.
	return 116444736000000000ULL;
}

void CTime::probeTimerInfo(CTimerProbeResult& result)
{
	ITimerSource& src = source();

	sint64 frequency = 0;
	if (src.queryFrequency(frequency))
		result.Resolution = frequency;
	else
	{
		vxdebug("Cannot query performance frequency");
		result.HighPrecision = false;
	}
	if (frequency == 1000)
	{
		vxdebug("Higher precision timer not available, OS defaulted to GetTickCount");
		result.HighPrecision = false;
	}
	sint64 previous = 0;
	if (!src.queryCounter(previous))
	{
		vxdebug("Cannot query performance counter");
		result.HighPrecision = false;
		result.Resolution = 1000;
	}
	HighPrecisionFrequency = frequency;
	HighPrecision = result.HighPrecision;
	if (!result.HighPrecision)
		previous = sint64(src.milliseconds());

	uint64 processMask = IProcess::getCurrentProcess()->getCPUMask();
	IThread* thread = IThread::getCurrentThread();
	uint64 threadMask = thread ? thread->getCPUMask() : 0;

	uint32 identical = 0, backwards = 0, regular = 0, skipping = 0, frequencyBug = 0;
	for (uint32 pass = 0; pass < 32; ++pass)
	{
		for (uint32 bit = 0; bit < 64; ++bit)
		{
			uint64 cpu = uint64(1) << bit;
			if (!(processMask & cpu))
				continue;
			// Without a thread object the thread cannot be pinned.
			if (!thread || !thread->setCPUMask(cpu))
				break;
			src.yield();
			if (result.HighPrecision)
			{
				sint64 f = 0;
				if (src.queryFrequency(f) && f != frequency)
					++frequencyBug;
				sint64 sample = 0;
				src.queryCounter(sample);
				if (sample == previous)
					++identical;
				else if (sample < previous)
					++backwards;
				if (sample > previous + frequency / 20)
					++skipping;
				else if (sample > previous)
					++regular;
				previous = sample;
			}
			else
			{
				uint64 sample = src.milliseconds();
				uint64 prev = uint64(previous);
				if (sample == prev)
					++identical;
				else if (sample < prev)
					++backwards;
				if (sample - prev > 50)
					++skipping;
				else if (sample > prev)
					++regular;
				previous = sint64(sample);
			}
		}
	}
	if (thread && threadMask)
		thread->setCPUMask(threadMask);

	vxdebug("Timer resolution: %i Hz", int(result.Resolution));
	vxdebug("Time identical: %i, backwards: %i, regular: %i, skipping: %i, frequency bug: %i", int(identical),
	        int(backwards), int(regular), int(skipping), int(frequencyBug));
	if (identical > regular)
		vxwarning("The system timer is of relatively low resolution, you may experience issues");
	if (backwards || frequencyBug)
	{
		vxwarning("The current system timer is not reliable across multiple cpu cores");
		result.SingleCoreOnly = true;
	}
	else
		result.SingleCoreOnly = false;

	if (result.Resolution == 14318180)
		vxdebug("Detected known HPET era timer frequency");
	else if (result.Resolution == 3579545)
		vxdebug("Detected known AHCI era timer frequency");
	else if (result.Resolution == 1193182)
		vxdebug("Detected known i8253/i8254 era timer frequency");
}

} // namespace VXMISC

// CTime: the engine's clocks.
#ifndef VX_TIME_VX_H
#define VX_TIME_VX_H

#include <string>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

struct CTimerProbeResult
{
	// Must be true when the probe starts.
	bool HighPrecision = true;
	// The counter went backwards or changed frequency between processors.
	bool SingleCoreOnly = false;
	// Ticks per second of the counter; 1000 when no counter can be read.
	sint64 Resolution = 1000;
};

// Where the clocks come from: the system by default, a double in tests.
class ITimerSource
{
public:
	virtual ~ITimerSource() {}
	virtual bool queryFrequency(sint64& frequency) = 0;
	virtual bool queryCounter(sint64& counter) = 0;
	// Milliseconds since an arbitrary origin, 64-bit and monotonic.
	virtual uint64 milliseconds() = 0;
	// Gives up the processor (between probe samples).
	virtual void yield() {}
};

class CTime
{
public:
	// Tests the high-resolution counter, reports it, and switches getLocalTime to it when usable.
	static void probeTimerInfo(CTimerProbeResult& result);

	// Milliseconds from an arbitrary origin; 64-bit and monotonic, it never wraps.
	static sint64 getLocalTime();
	// The high-resolution counter, 0 when it cannot be read.
	static uint64 getPerformanceTicks();
	static double ticksToSeconds(uint64 ticks);
	static sint64 secondsSince1970();
	// "1 hours 1 minutes 1 seconds " for 3661; the sign is dropped.
	static std::string relativeTimeText(sint64 seconds);
	// 1 January 1970 in file time (100-nanosecond units since 1601).
	static uint64 fileTimeOfEpoch();

	// Replaces the clock source (null restores the system's); the high-precision switch is reset.
	static void setTimerSource(ITimerSource* source);

	// ticks × 1000 / frequency without overflowing for large tick counts.
	static sint64 ticksToMilliseconds(sint64 ticks, sint64 frequency);
};

} // namespace VXMISC

#endif

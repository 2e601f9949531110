// Description of the machine: operating system, processor and its features, memory, display.
#ifndef VX_SYSTEM_INFO_H
#define VX_SYSTEM_INFO_H

#include <string>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CSystemInfo
{
public:
	static std::string osDescription();
	static std::string processorDescription();

	// Hz, measured at the first call and kept; quick takes about 100 ms, the other form longer.
	static uint64 getProcessorFrequency(bool quick = false);

	static bool cpuidAvailable();
	static uint32 cpuFeatureBits();
	static bool mmxAvailable();
	static bool sseAvailable();
	static bool hyperThreadingAvailable();

	// The process-wide feature flags, fixed when the module is loaded.
	static bool hasMMX();
	static bool hasSSE();

	static bool isNtFamily();

	static std::string availableHDSpace(const std::string& path);
	static uint64 availablePhysicalMemory();
	static uint64 totalPhysicalMemory();
	static uint64 usedVirtualMemory();
	static uint64 processUsedMemory();

	static bool getVideoInfo(std::string& deviceName, uint64& driverVersion);
};

} // namespace VXMISC

#endif

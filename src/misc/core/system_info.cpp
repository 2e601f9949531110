/*
 * Describes the machine: operating system, processor, memory and display driver. Raw records come
 * from VXWIN::systemInfoSource(), and the CSystemInfo methods turn them into text, numbers or
 * flags. The processor frequency and the MMX and SSE flags are computed once and then kept, while
 * the other figures are asked for again on each call. The flags are already read while the module
 * loads, so the source must be usable that early. The classes at the end present some of these
 * figures as console variables.
 */
#include "vyx/misc/system_info.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "win/system_info_source.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/string_common.h"
#include "vyx/misc/time_vx.h"
#include "vyx/misc/variable.h"

namespace VXMISC
{

namespace
{

// The texts start with a space because they are appended to the system name. An unknown type gives
// null, which lets the caller print the number instead.
const char* editionText(uint32 type)
{
	switch (type)
	{
		case 1:
			return " Ultimate Edition";
		case 2:
			return " Home Basic Edition";
		case 3:
			return " Home Premium Edition";
		case 4:
			return " Enterprise Edition";
		case 5:
			return " Home Basic N Edition";
		case 6:
			return " Business Edition";
		case 7:
			return " Standard Edition";
		case 8:
			return " Datacenter Edition";
		case 9:
			return " Small Business Server";
		case 10:
			return " Enterprise Edition";
		case 11:
			return " Starter Edition";
		case 12:
			return " Datacenter Edition (core installation)";
		case 13:
			return " Standard Edition (core installation)";
		case 14:
			return " Enterprise Edition (core installation)";
		case 15:
			return " Enterprise Edition for Itanium-based Systems";
		case 16:
			return " Business N Edition";
		case 17:
			return " Web Server Edition";
		case 18:
			return " Cluster Server Edition";
		case 19:
			return " Home Server Edition";
		case 20:
			return " Storage Server Express Edition";
		case 21:
			return " Storage Server Standard Edition";
		case 22:
			return " Storage Server Workgroup Edition";
		case 23:
			return " Storage Server Enterprise Edition";
		case 24:
			return " Essential Server Solutions Edition";
		case 25:
			return " Small Business Server Premium Edition";
		case 0xABCDABCD:
			return " Unlicensed";
		default:
			return nullptr;
	}
}

bool startsWithNoCase(const std::string& s, const std::string& prefix)
{
	if (s.size() < prefix.size())
		return false;
	// The casts matter because tolower is undefined for negative values, which a plain char above
	// 0x7F may have.
	for (size_t i = 0; i < prefix.size(); ++i)
		if (std::tolower((unsigned char)s[i]) != std::tolower((unsigned char)prefix[i]))
			return false;
	return true;
}

size_t findNoCase(const std::string& s, const std::string& what)
{
	// The bound is written as a sum because s.size() - what.size() would wrap around when what is
	// the longer one.
	for (size_t i = 0; i + what.size() <= s.size(); ++i)
		if (startsWithNoCase(s.substr(i, what.size()), what))
			return i;
	return std::string::npos;
}

// The feature flags are fixed while the module loads.
[[maybe_unused]] const bool MmxPresent = CSystemInfo::hasMMX();
[[maybe_unused]] const bool SsePresent = CSystemInfo::hasSSE();

// Two first calls at once both measure; each stores a whole value.
std::atomic<uint64> ProcessorFrequency{0};
// This flag, not a nonzero frequency, marks the measurement as done, so a failed measurement
// stored as 0 is not repeated.
std::atomic<bool> ProcessorFrequencyMeasured{false};

} // namespace

// Builds the name from left to right: product, edition, architecture, service pack, build, then
// the bare version numbers. A version 6.1 workstation of type 1 on x64 with build 7601 gives
// "Microsoft Windows 7 Ultimate Edition 64-bit Service Pack 1 (Build 7601) (6.1 7601)".
std::string CSystemInfo::osDescription()
{
	VXWIN::ISystemInfoSource& src = VXWIN::systemInfoSource();
	std::string os = "Unknown";
	VXWIN::CVersionRecord v;
	if (!src.getVersionRecord(v, true) && !src.getVersionRecord(v, false))
	{
		// No version record on this platform: the system's own identification.
		VXWIN::CUnameRecord u;
		if (src.getUname(u))
		{
			std::string s = u.SysName;
			// Empty parts are skipped so that the joined text has no double spaces.
			for (const std::string* part : {&u.Release, &u.Version, &u.Machine})
				if (!part->empty())
					s += " " + *part;
			return s;
		}
		return os + " Can't GetVersionEx()";
	}

	const uint16 arch = src.nativeArchitecture();
	const bool workstation = v.ProductType == 1;
	// On the Windows 9x line the upper half of the build number repeats the version, so only the
	// low 16 bits are kept: 0x040A08AE becomes 0x08AE, which is 2222.
	const uint32 build = v.Build & 0xFFFF;

	// NT 4 and older don't enter this branch; they reach the last else and are named by number
	// alone.
	if (v.PlatformId == 2 && v.Major > 4)
	{
		os = "Microsoft";
		if (v.Major >= 7)
			os += " Windows (not released)";
		else if (v.Major == 6)
		{
			switch (v.Minor)
			{
				case 2:
					os += workstation ? " Windows 8" : " Windows Server 2012";
					break;
				case 1:
					os += workstation ? " Windows 7" : " Windows Server 2008 R2";
					break;
				case 0:
					os += workstation ? " Windows Vista" : " Windows Server 2008";
					break;
				default:
					os += " Windows (not released)";
					break;
			}
			uint32 type = 0;
			if (src.getProductInfo(v.Major, v.Minor, v.ServicePackMajor, v.ServicePackMinor, type))
			{
				const char* edition = editionText(type);
				os += edition ? std::string(edition) : toString(" Unknown Edition (0x%04x)", type);
			}
			if (arch == VXWIN::ArchX64)
				os += " 64-bit";
			else if (arch == VXWIN::ArchX86)
				os += " 32-bit";
		}
		else if (v.Minor == 2)
		{
			// The major version can only be 5 from here to the end of this chain, since 4 and
			// below were excluded and 6 and above are handled earlier.
			if (src.isServerR2())
				os += " Windows Server 2003 R2";
			else if (v.SuiteMask == 0x2000)
				os += " Windows Storage Server 2003";
			else if (workstation && arch == VXWIN::ArchX64)
				os += " Windows XP Professional x64 Edition";
			else
				os += " Windows Server 2003";
			if (!workstation)
			{
				if (arch == VXWIN::ArchIA64)
				{
					if (v.SuiteMask & 0x80)
						os += " Datacenter Edition for Itanium-based Systems";
					else if (v.SuiteMask & 0x2)
						os += " Enterprise Edition for Itanium-based Systems";
				}
				else if (arch == VXWIN::ArchX64)
				{
					// The bits are tested from the larger edition down: a mask of 0x82 has both
					// set and is reported as Datacenter.
					if (v.SuiteMask & 0x80)
						os += " Datacenter x64 Edition";
					else if (v.SuiteMask & 0x2)
						os += " Enterprise x64 Edition";
					else
						os += " Standard x64 Edition";
				}
				else if (v.SuiteMask & 0x2)
					os += " Enterprise Edition";
				else if (v.SuiteMask & 0x80)
					os += " Datacenter Edition";
				else if (v.SuiteMask & 0x400)
					os += " Web Edition";
				else if (v.SuiteMask & 0x4000)
					os += " Compute Cluster Edition";
				else
					os += " Standard Edition";
			}
		}
		else if (v.Minor == 1)
			os += (v.SuiteMask & 0x200) ? " Windows XP Home Edition" : " Windows XP Professional";
		else if (v.Minor == 0)
		{
			os += " Windows 2000";
			if (workstation)
				os += " Professional";
			else if (v.SuiteMask & 0x80)
				os += " Datacenter Server";
			else if (v.SuiteMask & 0x2)
				os += " Advanced Server";
			else
				os += " Server";
		}
		else
			os += " Unknown Windows";

		if (!v.ServicePack.empty())
			os += " " + v.ServicePack;
		os += toString(" (Build %u)", build);
	}
	else if (v.PlatformId == 1)
	{
		os = "Microsoft";
		// On these systems the text holds a letter after a leading space, as in " A", so the
		// second character is the one to compare. Texts shorter than two characters count as
		// having no letter.
		const char sp = v.ServicePack.size() > 1 ? v.ServicePack[1] : '\0';
		if (v.Major == 4 && v.Minor == 0)
		{
			os += " Windows 95";
			if (sp == 'C' || sp == 'B')
				os += " OSR2";
		}
		else if (v.Major == 4 && v.Minor == 10)
		{
			os += " Windows 98";
			if (sp == 'A')
				os += " SE";
		}
		else if (v.Major == 4 && v.Minor == 90)
			os += " Windows Millennium Edition";
		else
			os += " Windows 9x";
	}
	else if (v.PlatformId == 0)
		os = toString("Microsoft Windows %u.%u + Win32s", v.Major, v.Minor);
	else
		os = toString("Microsoft Windows %u.%u", v.Major, v.Minor);

	// The plain numbers follow each name that is built from a version record, so a system with a
	// vague name can still be told apart.
	os += toString(" (%u.%u %u)", v.Major, v.Minor, build);
	return os;
}

// Joins name, identifier, vendor, speed and processor count with slashes. A missing key gives
// "Unknown" for the first four, and a missing field inside the key gets its own placeholder.
std::string CSystemInfo::processorDescription()
{
	VXWIN::ISystemInfoSource& src = VXWIN::systemInfoSource();
	std::string proc = "Unknown";
	VXWIN::CProcessorKey key;
	if (src.getProcessorKey(0, key))
	{
		// The texts are read into 1024-byte buffers.
		auto value = [](const std::string& s, const char* missing)
		{ return s.empty() ? std::string(missing) : s.substr(0, 1023); };
		proc = value(key.NameString, "UnknownProc") + " / " + value(key.Identifier, "UnknownIdentifier") + " / " +
		       value(key.VendorIdentifier, "UnknownVendor") + " / ";
		// A negative MHz means that the speed is not known. Otherwise it is rounded down to a
		// multiple of ten: 2794 / 10 * 10 gives 2790.
		if (key.MHz >= 0)
			proc += toString("%uMHz", uint32(key.MHz) / 10 * 10);
		else
			proc += "UnknownFreq";
	}
	uint32 count = 1;
	VXWIN::CProcessorKey other;
	// Processor keys are probed in order from 1, stopping at the first gap or at a count of 8. The
	// count starts at 1, so one processor is reported even without a key.
	while (count < 8 && src.getProcessorKey(count, other))
		++count;
	proc += toString(" / %u Processors found", count);
	// Some processor names are padded with leading spaces, which are removed here.
	size_t first = proc.find_first_not_of(' ');
	return first == std::string::npos ? std::string() : proc.substr(first);
}

// Compares the time stamp counter with the performance counter over the same span and returns
// cycles per second. The first finished measurement is kept, so quick has no effect on later
// calls. The quick way sleeps about 100 ms; the other runs five long busy loops and keeps the
// calling thread occupied.
uint64 CSystemInfo::getProcessorFrequency(bool quick)
{
	if (ProcessorFrequencyMeasured.load())
		return ProcessorFrequency.load();
	double freq;
	if (quick)
	{
		uint64 ticksBefore = CTime::getPerformanceTicks();
		uint64 tscBefore = CHTimer::readTimeStampCounter();
		sleepMs(100);
		// Both counters are read in the same order as before the sleep, so the delay between the
		// two reads largely cancels out. A counter that advanced 300000000 in 0.1 seconds gives
		// 3000000000 Hz.
		uint64 ticksAfter = CTime::getPerformanceTicks();
		uint64 tscAfter = CHTimer::readTimeStampCounter();
		freq = double(tscAfter - tscBefore) / CTime::ticksToSeconds(ticksAfter - ticksBefore);
	}
	else
	{
		uint64 bestTicks = 0, bestTsc = 0;
		for (int sample = 0; sample < 5; ++sample)
		{
			uint64 ticksBefore = CTime::getPerformanceTicks();
			uint64 tscBefore = CHTimer::readTimeStampCounter();
			// volatile forces each increment to be carried out; without it the compiler could
			// remove the loop and leave nothing to time.
			volatile uint32 count = 0;
			for (uint32 i = 0; i < 50000000; ++i)
				count = count + 1;
			uint64 tscAfter = CHTimer::readTimeStampCounter();
			uint64 ticksAfter = CTime::getPerformanceTicks();
			if (ticksAfter - ticksBefore > bestTicks)
			{
				// Both spans are taken from the same sample, since mixing two samples would make
				// the quotient meaningless.
				bestTicks = ticksAfter - ticksBefore;
				bestTsc = tscAfter - tscBefore;
			}
		}
		freq = double(bestTsc) * 1.0 / CTime::ticksToSeconds(bestTicks);
	}
	// Converting a double outside the 64-bit range is undefined, and 1.8e19 lies just below 2 to
	// the 64th. Zero elapsed time gives infinity or NaN, which fails the comparison and yields 0.
	uint64 result = (freq > 0 && freq < 1.8e19) ? uint64(freq) : 0;
	// The value is stored before the flag, so a thread that sees the flag set also sees a stored
	// frequency.
	ProcessorFrequency.store(result);
	ProcessorFrequencyMeasured.store(true);
	vxinfo("SI: CSystemInfo: Processor frequency is %.0f MHz", freq / 1000000.0);
	return result;
}

bool CSystemInfo::cpuidAvailable()
{
	return VXWIN::systemInfoSource().cpuidAvailable();
}

// Returns the EDX feature word of CPUID leaf 1. Without CPUID it is 0, so the tests built on it
// answer false.
uint32 CSystemInfo::cpuFeatureBits()
{
	VXWIN::ISystemInfoSource& src = VXWIN::systemInfoSource();
	if (!src.cpuidAvailable())
		return 0;
	uint32_t regs[4];
	src.cpuid(1, regs);
	return regs[3];
}

bool CSystemInfo::mmxAvailable()
{
	return (cpuFeatureBits() >> 23) & 1;
}

bool CSystemInfo::sseAvailable()
{
	if (!((cpuFeatureBits() >> 25) & 1))
		return false;
	try
	{
		// The feature bit speaks for the processor alone, and the system must support the SSE
		// registers too. An instruction is therefore tried, and an exception from it counts as no
		// SSE.
		return VXWIN::systemInfoSource().sseInstructionRuns();
	}
	catch (...)
	{
		return false;
	}
}

bool CSystemInfo::hyperThreadingAvailable()
{
	VXWIN::ISystemInfoSource& src = VXWIN::systemInfoSource();
	if (!src.cpuidAvailable())
		return false;
	uint32_t regs[4];
	src.cpuid(0, regs);
	char vendor[13];
	// CPUID leaf 0 spreads the vendor text over EBX, EDX and ECX in that order, hence the indexes
	// 1, 3, 2. It must be copied out before the next call reuses regs.
	std::memcpy(vendor, &regs[1], 4);
	std::memcpy(vendor + 4, &regs[3], 4);
	std::memcpy(vendor + 8, &regs[2], 4);
	vendor[12] = '\0';
	src.cpuid(1, regs);
	const uint32 version = regs[0];
	// The base family is in bits 8 to 11 and the extended family in bits 20 to 27. A version word
	// of 0x00000F29 has base family 0xF and passes.
	const bool familyOk = ((version >> 8) & 0xF) == 0xF || ((version >> 20) & 0xFF) != 0;
	if (familyOk && std::strcmp(vendor, "GenuineIntel") == 0)
		return (regs[3] >> 28) & 1;
	return false;
}

bool CSystemInfo::hasMMX()
{
	// The static local runs the test on the first call alone; later calls return the stored
	// answer.
	static const bool present = mmxAvailable();
	return present;
}

bool CSystemInfo::hasSSE()
{
	static const bool present = sseAvailable();
	return present;
}

// Platform id 2 marks the NT line. A system without a version record answers false.
bool CSystemInfo::isNtFamily()
{
	VXWIN::ISystemInfoSource& src = VXWIN::systemInfoSource();
	VXWIN::CVersionRecord v;
	if (!src.getVersionRecord(v, true) && !src.getVersionRecord(v, false))
		return false;
	return v.PlatformId == 2;
}

std::string CSystemInfo::availableHDSpace(const std::string&)
{
	return "NoInfo";
}

// A failed query is reported as 0, as in the two methods that follow, so 0 can't be told from a
// real zero.
uint64 CSystemInfo::availablePhysicalMemory()
{
	VXWIN::CMemoryStatus m;
	return VXWIN::systemInfoSource().getMemoryStatus(m) ? m.AvailPhys : 0;
}

uint64 CSystemInfo::totalPhysicalMemory()
{
	VXWIN::CMemoryStatus m;
	return VXWIN::systemInfoSource().getMemoryStatus(m) ? m.TotalPhys : 0;
}

uint64 CSystemInfo::usedVirtualMemory()
{
	VXWIN::CMemoryStatus m;
	return VXWIN::systemInfoSource().getMemoryStatus(m) ? m.UsedVirtual : 0;
}

uint64 CSystemInfo::processUsedMemory()
{
	return VXWIN::systemInfoSource().processHeapBusyBytes();
}

namespace
{

// Opens a key written as the system writes it: a kernel path or a named root, else the machine root.
VXWIN::TRegRead readKeyValue(VXWIN::ISystemInfoSource& src, std::string key, const std::string& value, std::string& out)
{
	static const std::string kernelMachine = "\\registry\\machine";
	// The kernel prefix is replaced without its trailing backslash, so the separator stays in
	// place for the table below. "\REGISTRY\Machine\System\X" becomes
	// "HKEY_LOCAL_MACHINE\System\X" and is then opened as "System\X" under the machine root.
	if (startsWithNoCase(key, kernelMachine))
		key = "HKEY_LOCAL_MACHINE" + key.substr(kernelMachine.size());
	static const struct
	{
		const char* Prefix;
		VXWIN::TRegRoot Root;
	} roots[] = {
	    {"HKEY_CLASSES_ROOT\\", VXWIN::HKeyClassesRoot},
	    {"HKEY_CURRENT_CONFIG\\", VXWIN::HKeyCurrentConfig},
	    {"HKEY_CURRENT_USER\\", VXWIN::HKeyCurrentUser},
	    {"HKEY_LOCAL_MACHINE\\", VXWIN::HKeyLocalMachine},
	    {"HKEY_USERS\\", VXWIN::HKeyUsers},
	    {"HKEY_PERFORMANCE_DATA\\", VXWIN::HKeyPerformanceData},
	    {"HKEY_DYN_DATA\\", VXWIN::HKeyDynData},
	};
	VXWIN::TRegRoot root = VXWIN::HKeyLocalMachine;
	for (const auto& r : roots)
	{
		// Each prefix ends in a backslash, so a key that merely begins with similar letters is not
		// mistaken for a root.
		if (startsWithNoCase(key, r.Prefix))
		{
			root = r.Root;
			key = key.substr(std::strlen(r.Prefix));
			break;
		}
	}
	return src.readMachineValue(root, key, value, out, 512);
}

// Reads one value and reports the failure; false when it is missing or empty.
bool readVideoValue(VXWIN::ISystemInfoSource& src, const std::string& key, const std::string& value, std::string& out)
{
	switch (readKeyValue(src, key, value, out))
	{
		case VXWIN::RegCantOpen:
			vxwarning("CSystemInfo::getVideoInfo : can't open key %s", key.c_str());
			return false;
		case VXWIN::RegCantQuery:
			// rfind with position 0 tests for a prefix without searching the rest of the key. It
			// affects the wording of the warning, not the result.
			if (value == "ImagePath" && key.rfind("System\\CurrentControlSet\\Services\\", 0) == 0)
				vxwarning("CSystemInfo::getVideoInfo : can't query ImagePath in key %s", key.c_str());
			else
				vxwarning("CSystemInfo::getVideoInfo : can't query value %s in key %s", value.c_str(), key.c_str());
			return false;
		case VXWIN::RegOk:
			break;
	}
	if (out.empty())
	{
		if (value == "ImagePath" && key.rfind("System\\CurrentControlSet\\Services\\", 0) == 0)
			vxwarning("CSystemInfo::getVideoInfo : empty value ImagePath in key %s", key.c_str());
		else
			vxwarning("CSystemInfo::getVideoInfo : empty value %s in key %s", value.c_str(), key.c_str());
		return false;
	}
	return true;
}

} // namespace

// Looks for the primary display device and reads the version of its driver file. deviceName is set
// as soon as a suitable device is found, so it may be filled even when the result is false;
// driverVersion is written on success alone. A device whose driver can't be read is passed over
// and the search goes on.
bool CSystemInfo::getVideoInfo(std::string& deviceName, uint64& driverVersion)
{
	VXWIN::ISystemInfoSource& src = VXWIN::systemInfoSource();
	if (!src.hasDisplayEnumeration())
	{
		vxwarning("CSystemInfo::getVideoInfo : No EnumDisplayDevices function");
		return false;
	}

	VXWIN::CVersionRecord v;
	const bool hasVersion = src.getVersionRecord(v, true) || src.getVersionRecord(v, false);
	const bool nt = hasVersion && v.PlatformId == 2 && v.Major > 3;

	bool found = false;
	VXWIN::CDisplayDevice dev;
	// dev is reset between rounds so that fields left unset for one device don't carry over from
	// the previous one.
	for (uint32 i = 0; src.enumDisplayDevice(i, dev); ++i, dev = VXWIN::CDisplayDevice())
	{
		if (!dev.PrimaryDevice || !dev.AttachedToDesktop || dev.MirroringDriver || dev.DeviceKey.empty())
			continue;
		found = true;
		deviceName = dev.DeviceString;

		std::string key = dev.DeviceKey;
		std::string value;
		bool service = false;
		if (!nt)
		{
			// Outside the NT line the driver's file name is stored directly, as the value drv
			// under the device's default subkey.
			key += "\\default";
			value = "drv";
		}
		else if ((v.Major == 5 && v.Minor == 1) || v.Major >= 6)
		{
			// The last part of the key is replaced by Video: "...\{id}\0000" becomes
			// "...\{id}\Video", where the value Service names the driver service.
			size_t slash = key.rfind('\\');
			if (slash != std::string::npos)
				key = key.substr(0, slash + 1);
			key += "Video";
			value = "Service";
			service = true;
		}
		else
		{
			// The key is cut at its device part, whatever its case: "...\Services\abc\Device0"
			// becomes "...\Services\abc\", where ImagePath is read.
			size_t device = findNoCase(key, "\\device");
			if (device != std::string::npos)
				key = key.substr(0, device + 1);
			value = "ImagePath";
		}

		std::string text;
		if (!readVideoValue(src, key, value, text))
			continue;
		if (service)
		{
			// The value names the driver service; its image path is the file. When it cannot be read,
			// leave this device rather than probe a file named after the service.
			std::string serviceKey = "System\\CurrentControlSet\\Services\\" + text;
			if (!readVideoValue(src, serviceKey, "ImagePath", text))
				continue;
		}

		// The image path on the NT line is taken relative to the Windows directory, the 9x driver
		// name relative to the system directory.
		std::string dir = nt ? src.windowsDirectory() : src.systemDirectory();
		if (nt)
			vxassert(!dir.empty() && "GetWindowsDirectoryA(value, 512) != 0");
		else
			vxassert(!dir.empty() && "GetSystemDirectoryA(value, 512) != 0");
		std::string file = dir.substr(0, 511) + "\\" + text;

		uint32_t ms = 0, ls = 0;
		switch (src.getFileVersion(file, ms, ls))
		{
			case VXWIN::VerOk:
				// The cast must come before the shift, because ms has 32 bits. Version
				// 8.17.12.5896 has ms 0x00080011 and ls 0x000C1708, which join to
				// 0x00080011000C1708.
				driverVersion = (uint64(ms) << 32) | ls;
				return true;
			case VXWIN::VerNoLibrary:
				vxwarning("CSystemInfo::getVideoInfo : No version dll");
				break;
			case VXWIN::VerNoFunctions:
				vxwarning(
				    "CSystemInfo::getVideoInfo : No VerQuery, GetFileVersionInfoSize, GetFileVersionInfo functions");
				break;
			case VXWIN::VerSizeZero:
				vxwarning("CSystemInfo::getVideoInfo : GetFileVersionInfoSize == 0 (%s)", file.c_str());
				break;
			case VXWIN::VerInfoFails:
				vxwarning("CSystemInfo::getVideoInfo : GetFileVersionInfo fails (%s)", file.c_str());
				break;
			case VXWIN::VerQueryFails:
				vxwarning("CSystemInfo::getVideoInfo : VerQueryValue fails (%s)", file.c_str());
				break;
		}
	}
	// Failures on a device that was found have already been reported, so this warning is kept for
	// the case where no device qualified.
	if (!found)
		vxwarning("CSystemInfo::getVideoInfo : No primary display device found");
	return false;
}

// ---------------------------------------------------------------------------------------------
// Console variables

class AvailableHDSpaceClass : public IVariable
{
public:
	AvailableHDSpaceClass() : IVariable("vyx", "AvailableHDSpace", "Hard drive space left in bytes", "[<value>]") {}
	bool fromString(const std::string& val, bool) override
	{
		std::string v = val;
		return access(v, false);
	}
	std::string toString(bool) const override
	{
		std::string v;
		access(v, true);
		return v;
	}

private:
	// Reading answers for the stored path and forgets it; writing stores the path.
	bool access(std::string& v, bool get) const
	{
		if (get)
		{
			v = CSystemInfo::availableHDSpace(_Path);
			// The path serves a single read; the next read without a new write passes an empty
			// path.
			_Path.clear();
		}
		else
			_Path = v;
		return true;
	}
	// Mutable because toString is const, yet reading the variable clears the path.
	mutable std::string _Path;
};

namespace
{
// A memory figure in the human-readable byte form; writing it changes nothing.
template <uint64 (*Figure)()> class CMemoryFigureVariable : public IVariable
{
public:
	// The figure is a template argument, so each derived class supplies a function and its texts
	// and needs no code of its own. The function is called on each read, so the value shown is
	// current.
	CMemoryFigureVariable(const char* name, const char* help) : IVariable("vyx", name, help, "[<value>]") {}
	bool fromString(const std::string&, bool) override { return true; }
	std::string toString(bool) const override { return bytesToReadable(Figure()); }
};
} // namespace

class AvailablePhysicalMemoryClass : public CMemoryFigureVariable<&CSystemInfo::availablePhysicalMemory>
{
public:
	AvailablePhysicalMemoryClass()
	    : CMemoryFigureVariable("AvailablePhysicalMemory", "Physical memory available on this computer in bytes")
	{
	}
};

class TotalPhysicalMemoryClass : public CMemoryFigureVariable<&CSystemInfo::totalPhysicalMemory>
{
public:
	TotalPhysicalMemoryClass()
	    : CMemoryFigureVariable("TotalPhysicalMemory", "Total physical memory on this computer in bytes")
	{
	}
};

class ProcessUsedMemoryClass : public CMemoryFigureVariable<&CSystemInfo::processUsedMemory>
{
public:
	ProcessUsedMemoryClass() : CMemoryFigureVariable("ProcessUsedMemory", "Memory used by this process in bytes") {}
};

class OSClass : public IVariable
{
public:
	OSClass() : IVariable("vyx", "OS", "OS used", "[<value>]") {}
	// Writing is accepted and ignored, so setting the variable neither fails nor changes the
	// description.
	bool fromString(const std::string&, bool) override { return true; }
	std::string toString(bool) const override { return CSystemInfo::osDescription(); }
};

namespace
{
// These objects are constructed while the module loads and live until it ends.
AvailableHDSpaceClass AvailableHDSpaceInstance;
AvailablePhysicalMemoryClass AvailablePhysicalMemoryInstance;
TotalPhysicalMemoryClass TotalPhysicalMemoryInstance;
ProcessUsedMemoryClass ProcessUsedMemoryInstance;
OSClass OSInstance;
} // namespace

} // namespace VXMISC

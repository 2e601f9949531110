#include "win/system_info_source.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VX_HAS_CPUID 1
#endif

#include "vyx/misc/number_text.h"

namespace VXWIN
{

namespace
{

std::string trim(const std::string& s)
{
	size_t b = s.find_first_not_of(" \t");
	if (b == std::string::npos)
		return std::string();
	size_t e = s.find_last_not_of(" \t\r\n");
	return s.substr(b, e - b + 1);
}

// "name : value" lines of one /proc file, in order.
std::vector<std::pair<std::string, std::string>> readProcFields(const char* path)
{
	std::vector<std::pair<std::string, std::string>> fields;
	std::ifstream in(path);
	std::string line;
	while (std::getline(in, line))
	{
		size_t colon = line.find(':');
		if (colon == std::string::npos)
		{
			fields.emplace_back(std::string(), std::string());
			continue;
		}
		fields.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
	}
	return fields;
}

// A "<number> kB" field of /proc/meminfo or /proc/self/status, in bytes; 0 when absent.
uint64_t procKilobytes(const char* path, const char* name)
{
	for (const auto& f : readProcFields(path))
		if (f.first == name)
			return std::strtoull(f.second.c_str(), nullptr, 10) * 1024;
	return 0;
}

// The machine: Linux has no Windows version record; the description comes from uname.
class CLinuxSystemInfoSource : public ISystemInfoSource
{
public:
	bool getVersionRecord(CVersionRecord&, bool) override { return false; }

	uint16_t nativeArchitecture() override
	{
#if defined(__x86_64__)
		return ArchX64;
#elif defined(__i386__)
		return ArchX86;
#else
		return ArchUnknown;
#endif
	}

	bool getProductInfo(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t&) override
	{
		return false;
	}
	bool isServerR2() override
	{
		return false;
	}

	bool getUname(CUnameRecord& record) override
	{
		struct utsname u;
		if (uname(&u) != 0)
			return false;
		record.SysName = u.sysname;
		record.Release = u.release;
		record.Version = u.version;
		record.Machine = u.machine;
		return true;
	}

	bool getProcessorKey(uint32_t index, CProcessorKey& key) override
	{
		// One /proc/cpuinfo block per processor; blank lines separate them.
		uint32_t current = 0;
		bool inBlock = false;
		bool found = false;
		std::string family, model, stepping;
		for (const auto& f : readProcFields("/proc/cpuinfo"))
		{
			if (f.first.empty())
			{
				if (inBlock)
				{
					if (current == index)
						break;
					++current;
					inBlock = false;
				}
				continue;
			}
			inBlock = true;
			if (current != index)
				continue;
			found = true;
			if (f.first == "model name" || f.first == "Processor")
				key.NameString = f.second;
			else if (f.first == "vendor_id" || f.first == "CPU implementer")
				key.VendorIdentifier = f.second;
			else if (f.first == "cpu family")
				family = f.second;
			else if (f.first == "model")
				model = f.second;
			else if (f.first == "stepping")
				stepping = f.second;
			else if (f.first == "cpu MHz")
				key.MHz = int64_t(VXMISC::scanDouble(f.second.c_str()));
		}
		if (!found)
			return false;
		if (!family.empty())
		{
			struct utsname u;
			std::string machine = uname(&u) == 0 ? u.machine : "cpu";
			key.Identifier = machine + " Family " + family + " Model " + model + " Stepping " + stepping;
		}
		return true;
	}

	bool cpuidAvailable() override
	{
#ifdef VX_HAS_CPUID
		return __get_cpuid_max(0, nullptr) != 0;
#else
		return false;
#endif
	}

	void cpuid(uint32_t leaf, uint32_t regs[4]) override
	{
		regs[0] = regs[1] = regs[2] = regs[3] = 0;
#ifdef VX_HAS_CPUID
		unsigned a, b, c, d;
		if (__get_cpuid(leaf, &a, &b, &c, &d))
		{
			regs[0] = a;
			regs[1] = b;
			regs[2] = c;
			regs[3] = d;
		}
#else
		(void)leaf;
#endif
	}

	bool sseInstructionRuns() override
	{
#if defined(__x86_64__)
		// Part of the 64-bit instruction set: it always runs.
		__asm__ __volatile__("xorps %%xmm0, %%xmm0" ::: "xmm0");
		return true;
#else
		return false;
#endif
	}

	bool getMemoryStatus(CMemoryStatus& status) override
	{
		struct sysinfo si;
		if (sysinfo(&si) != 0)
			return false;
		status.TotalPhys = uint64_t(si.totalram) * si.mem_unit;
		uint64_t avail = procKilobytes("/proc/meminfo", "MemAvailable");
		status.AvailPhys = avail ? avail : uint64_t(si.freeram + si.bufferram) * si.mem_unit;
		status.UsedVirtual = procKilobytes("/proc/self/status", "VmSize");
		return true;
	}

	uint64_t processHeapBusyBytes() override
	{
		struct mallinfo2 mi = mallinfo2();
		uint64_t busy = uint64_t(mi.uordblks) + uint64_t(mi.hblkhd);
		// An allocator that keeps no such figures (a sanitiser's, for one) gives the resident size.
		return busy ? busy : procKilobytes("/proc/self/status", "VmRSS");
	}

	bool hasDisplayEnumeration() override
	{
		return true;
	}
	bool enumDisplayDevice(uint32_t, CDisplayDevice&) override
	{
		return false;
	}
	TRegRead readMachineValue(TRegRoot, const std::string&, const std::string&, std::string&, uint32_t) override
	{
		return RegCantOpen;
	}
	std::string windowsDirectory() override
	{
		return std::string();
	}
	std::string systemDirectory() override
	{
		return std::string();
	}
	TFileVersionRead getFileVersion(const std::string&, uint32_t&, uint32_t&) override
	{
		return VerNoLibrary;
	}
};

std::atomic<ISystemInfoSource*> Installed{nullptr};

} // namespace

ISystemInfoSource& defaultSystemInfoSource()
{
	static CLinuxSystemInfoSource source;
	return source;
}

ISystemInfoSource& systemInfoSource()
{
	ISystemInfoSource* s = Installed.load(std::memory_order_acquire);
	return s ? *s : defaultSystemInfoSource();
}

ISystemInfoSource* setSystemInfoSource(ISystemInfoSource* source)
{
	return Installed.exchange(source, std::memory_order_acq_rel);
}

} // namespace VXWIN

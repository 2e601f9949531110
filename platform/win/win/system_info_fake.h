// Test double of the system-information source: every answer is a field the test sets.
#ifndef VX_WIN_SYSTEM_INFO_FAKE_H
#define VX_WIN_SYSTEM_INFO_FAKE_H

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "win/system_info_source.h"

namespace VXWIN
{

// Answers system-information queries from public fields, so that a test decides what the machine
// looks like. The overrides read the fields at call time, so a change between two calls shows in
// the next answer. Indexed queries fail past the end of their vector, and map look-ups match
// exactly. Only the file-version query alters the object, by logging its path.
class CFakeSystemInfoSource : public ISystemInfoSource
{
public:
	bool HasExtendedRecord = false;
	bool HasShortRecord = false;
	CVersionRecord Version;
	uint16_t Architecture = ArchX86;
	bool HasProductInfo = false;
	uint32_t ProductType = 0;
	bool ServerR2 = false;
	bool HasUname = false;
	CUnameRecord Uname;
	std::vector<CProcessorKey> ProcessorKeys; // keys 0, 1, ... that exist
	bool CpuidAvailable = false;
	std::map<uint32_t, std::vector<uint32_t>> CpuidLeaves; // leaf -> EAX, EBX, ECX, EDX
	bool SseRuns = true;
	bool HasMemoryStatus = true;
	CMemoryStatus Memory;
	uint64_t HeapBusy = 0;
	bool HasDisplayEnumeration = true;
	std::vector<CDisplayDevice> Devices;
	// (root, key, value) -> text; keys compare exactly.
	std::map<std::tuple<TRegRoot, std::string, std::string>, std::string> Registry;
	// Keys that open even when the value asked for is absent; a key whose value is found in
	// Registry needs no entry here.
	std::vector<std::tuple<TRegRoot, std::string>> OpenableKeys;
	std::string WindowsDirectory = "C:\\WINDOWS";
	std::string SystemDirectory = "C:\\WINDOWS\\system32";
	TFileVersionRead VersionResult = VerOk;
	std::map<std::string, std::pair<uint32_t, uint32_t>> FileVersions;
	std::vector<std::string> VersionQueries;

	bool getVersionRecord(CVersionRecord& record, bool extended) override
	{
		// Both forms share the one Version record; extended only selects which flag decides
		// success.
		if (extended ? !HasExtendedRecord : !HasShortRecord)
			return false;
		record = Version;
		return true;
	}
	uint16_t nativeArchitecture() override { return Architecture; }
	bool getProductInfo(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t& type) override
	{
		// Filled in even when the answer is false, unlike the version record above, which is left
		// untouched on failure.
		type = ProductType;
		return HasProductInfo;
	}
	bool isServerR2() override { return ServerR2; }
	bool getUname(CUnameRecord& record) override
	{
		record = Uname;
		return HasUname;
	}
	bool getProcessorKey(uint32_t index, CProcessorKey& key) override
	{
		if (index >= ProcessorKeys.size())
			return false;
		key = ProcessorKeys[index];
		return true;
	}
	bool cpuidAvailable() override { return CpuidAvailable; }
	void cpuid(uint32_t leaf, uint32_t regs[4]) override
	{
		// Cleared first, so an unlisted leaf reads as zeros and a short list leaves the rest zero:
		// {7} gives 7, 0, 0, 0.
		regs[0] = regs[1] = regs[2] = regs[3] = 0;
		auto it = CpuidLeaves.find(leaf);
		if (it != CpuidLeaves.end())
			for (size_t i = 0; i < 4 && i < it->second.size(); ++i)
				regs[i] = it->second[i];
	}
	bool sseInstructionRuns() override { return SseRuns; }
	bool getMemoryStatus(CMemoryStatus& status) override
	{
		status = Memory;
		return HasMemoryStatus;
	}
	uint64_t processHeapBusyBytes() override { return HeapBusy; }
	bool hasDisplayEnumeration() override { return HasDisplayEnumeration; }
	bool enumDisplayDevice(uint32_t index, CDisplayDevice& device) override
	{
		if (index >= Devices.size())
			return false;
		device = Devices[index];
		return true;
	}
	TRegRead readMachineValue(TRegRoot root, const std::string& key, const std::string& value, std::string& out,
	                          uint32_t maxLen) override
	{
		bool opens = false;
		for (const auto& k : OpenableKeys)
			if (std::get<0>(k) == root && std::get<1>(k) == key)
				opens = true;
		auto it = Registry.find({root, key, value});
		// With only value "A" stored under key "K", asking for "B" gives RegCantOpen; once "K" is
		// also in OpenableKeys, it gives RegCantQuery.
		if (!opens && it == Registry.end())
			return RegCantOpen;
		if (it == Registry.end())
			return RegCantQuery;
		// Longer text is cut without an error: "abcdef" with maxLen 3 gives "abc" and RegOk.
		out = it->second.substr(0, maxLen);
		return RegOk;
	}
	std::string windowsDirectory() override { return WindowsDirectory; }
	std::string systemDirectory() override { return SystemDirectory; }
	TFileVersionRead getFileVersion(const std::string& path, uint32_t& ms, uint32_t& ls) override
	{
		// Logged before any result is chosen, so failed queries are recorded too, in call order.
		VersionQueries.push_back(path);
		if (VersionResult != VerOk)
			return VersionResult;
		auto it = FileVersions.find(path);
		// An unlisted path leaves ms and ls as the caller had them.
		if (it == FileVersions.end())
			return VerSizeZero;
		ms = it->second.first;
		ls = it->second.second;
		return VerOk;
	}
};

} // namespace VXWIN

#endif

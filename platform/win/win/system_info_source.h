// Where the machine description comes from: the operating-system version record, the processor
// description keys, the processor identification instruction, memory figures and the display
// adapters. The default source reads this machine (uname, /proc, sysinfo, cpuid); tests install
// a double.
#ifndef VX_WIN_SYSTEM_INFO_SOURCE_H
#define VX_WIN_SYSTEM_INFO_SOURCE_H

#include <cstdint>
#include <string>

#include "vyx/misc/types_vx.h"
#include "win/registry.h"

namespace VXWIN
{

// The system version record (the fields the description rules read).
struct CVersionRecord
{
	uint32_t PlatformId = 0; // 0 Win32s, 1 the 9x family, 2 NT
	uint32_t Major = 0;
	uint32_t Minor = 0;
	uint32_t Build = 0;
	std::string ServicePack; // service pack text, may be empty
	uint16_t ServicePackMajor = 0;
	uint16_t ServicePackMinor = 0;
	uint16_t SuiteMask = 0;
	uint8_t ProductType = 0; // 1 workstation
};

enum TArchitecture : uint16_t
{
	ArchX86 = 0,
	ArchIA64 = 6,
	ArchX64 = 9,
	ArchUnknown = 0xFFFF
};

// The host's own identification (uname).
struct CUnameRecord
{
	std::string SysName;
	std::string Release;
	std::string Version;
	std::string Machine;
};

// One processor description key; an empty text or a negative frequency means the value is absent.
struct CProcessorKey
{
	std::string NameString;
	std::string Identifier;
	std::string VendorIdentifier;
	int64_t MHz = -1;
};

struct CMemoryStatus
{
	uint64_t TotalPhys = 0;
	uint64_t AvailPhys = 0;
	uint64_t UsedVirtual = 0; // address space the process uses
};

struct CDisplayDevice
{
	std::string DeviceString; // description text
	std::string DeviceKey;
	bool PrimaryDevice = false;
	bool AttachedToDesktop = false;
	bool MirroringDriver = false;
};

enum TRegRead
{
	RegOk,
	RegCantOpen,
	RegCantQuery
};

enum TFileVersionRead
{
	VerOk,
	VerNoLibrary,
	VerNoFunctions,
	VerSizeZero,
	VerInfoFails,
	VerQueryFails
};

class VX_EXPORT ISystemInfoSource
{
public:
	virtual ~ISystemInfoSource() = default;

	// The version record; false when the system has none (extended: the long form of the record).
	virtual bool getVersionRecord(CVersionRecord& record, bool extended) = 0;
	virtual uint16_t nativeArchitecture() = 0;
	// The edition number of the product; false when the system cannot tell it.
	virtual bool getProductInfo(uint32_t major, uint32_t minor, uint32_t spMajor, uint32_t spMinor, uint32_t& type) = 0;
	virtual bool isServerR2() = 0;
	virtual bool getUname(CUnameRecord& record) = 0;

	// Processor description key number index (0 to 7); false when the key does not exist.
	virtual bool getProcessorKey(uint32_t index, CProcessorKey& key) = 0;

	virtual bool cpuidAvailable() = 0;
	// Registers EAX, EBX, ECX, EDX of identification leaf leaf.
	virtual void cpuid(uint32_t leaf, uint32_t regs[4]) = 0;
	// Whether an SSE instruction runs on this processor.
	virtual bool sseInstructionRuns() = 0;

	virtual bool getMemoryStatus(CMemoryStatus& status) = 0;
	// Bytes of the busy blocks of the process's heaps.
	virtual uint64_t processHeapBusyBytes() = 0;

	// Display devices, from index 0 until false.
	virtual bool hasDisplayEnumeration() = 0;
	virtual bool enumDisplayDevice(uint32_t index, CDisplayDevice& device) = 0;
	// A string value of the system's registry, at most maxLen bytes.
	virtual TRegRead readMachineValue(TRegRoot root, const std::string& key, const std::string& value, std::string& out,
	                                  uint32_t maxLen) = 0;
	virtual std::string windowsDirectory() = 0;
	virtual std::string systemDirectory() = 0;
	virtual TFileVersionRead getFileVersion(const std::string& path, uint32_t& versionMS, uint32_t& versionLS) = 0;
};

// The source in use: the installed one, else the default source of this machine.
VX_EXPORT ISystemInfoSource& systemInfoSource();
// Installs a source (null restores the default); returns the previous installed one.
VX_EXPORT ISystemInfoSource* setSystemInfoSource(ISystemInfoSource* source);
// The default source of this machine.
VX_EXPORT ISystemInfoSource& defaultSystemInfoSource();

} // namespace VXWIN

#endif

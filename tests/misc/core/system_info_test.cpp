/*
 * Checks the system report, covering OS name, processor, memory, video driver and console
 * variables, mostly against a fake source whose fields each test fills in. The fixture installs
 * that source and a recorder on the warning log before each test and removes both afterwards.
 * Tests then set the fake's records, call the static query functions and compare texts, numbers
 * and warnings. The two tests without the fixture run on the real machine, so they check only
 * relations and lower bounds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/utsname.h>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/command.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/log.h"
#include "vyx/misc/system_info.h"
#include "win/registry.h"
#include "win/system_info_fake.h"

using namespace VXMISC;
using VXWIN::CFakeSystemInfoSource;

namespace
{

// Installs a fake source for the life of the fixture.
struct SystemInfoFixture : testing::Test
{
	CFakeSystemInfoSource Fake;
	VXTEST::CRecordingDisplayer Warnings{"SI_WARNINGS"};
	// The logs are created first because WarningLog is used right after.
	void SetUp() override
	{
		VXWIN::setSystemInfoSource(&Fake);
		initDebugLogs();
		WarningLog->addDisplayer(&Warnings);
	}
	void TearDown() override
	{
		WarningLog->removeDisplayer(&Warnings);
		// The fake dies with the fixture, so the global pointer to it has to be reset; the tests
		// without the fixture also rely on this to see the real machine.
		VXWIN::setSystemInfoSource(nullptr);
	}
	// Searches everything recorded since the test began. Warnings pile up across the steps of a
	// test, so a check that one is absent must come before the step that raises it.
	bool warned(const std::string& text) const
	{
		for (const std::string& t : Warnings.texts())
			if (t.find(text) != std::string::npos)
				return true;
		return false;
	}
};

// One version record with the text it must produce. Platform 2 is the NT family, 1 the 9x family
// and 0 Win32s.
struct OsCase
{
	uint32 Platform, Major, Minor, Build;
	const char* ServicePack;
	uint8 ProductType;
	uint16 Suite;
	uint16 Arch;
	bool HasProductInfo;
	uint32 Product;
	bool ServerR2;
	const char* Expected;
};

} // namespace

TEST_F(SystemInfoFixture, OsDescriptionFromVersionRecords)
{
	using namespace VXWIN;
	// For 9x only the low 16 bits of the build count: 0x040A08AE ends in 0x08AE, which is 2222. In
	// the 5.x server rows the suite mask picks the edition, and product type 1 or 3 separates XP
	// x64 from Server 2003 under the same 5.2. The product code is used in the 6.x rows but not in
	// the 10.0 row, and one without a name is shown in hex.
	const OsCase cases[] = {
	    {2, 6, 1, 7601, "Service Pack 1", 1, 0, ArchX64, true, 1, false,
	     "Microsoft Windows 7 Ultimate Edition 64-bit Service Pack 1 (Build 7601) (6.1 7601)"},
	    {1, 4, 10, 0x040A08AE, " A ", 0, 0, ArchX86, false, 0, false, "Microsoft Windows 98 SE (4.10 2222)"},
	    {2, 6, 0, 6002, "Service Pack 2", 1, 0, ArchX86, true, 0x99, false,
	     "Microsoft Windows Vista Unknown Edition (0x0099) 32-bit Service Pack 2 (Build 6002) (6.0 6002)"},
	    {2, 6, 2, 9200, "", 3, 0, ArchX64, true, 0xABCDABCD, false,
	     "Microsoft Windows Server 2012 Unlicensed 64-bit (Build 9200) (6.2 9200)"},
	    {2, 5, 2, 3790, "Service Pack 2", 3, 0x2, ArchX64, false, 0, false,
	     "Microsoft Windows Server 2003 Enterprise x64 Edition Service Pack 2 (Build 3790) (5.2 3790)"},
	    {2, 5, 2, 3790, "", 3, 0x80, ArchIA64, false, 0, false,
	     "Microsoft Windows Server 2003 Datacenter Edition for Itanium-based Systems (Build 3790) (5.2 3790)"},
	    {2, 5, 2, 3790, "", 3, 0, ArchX86, false, 0, true,
	     "Microsoft Windows Server 2003 R2 Standard Edition (Build 3790) (5.2 3790)"},
	    {2, 5, 2, 3790, "", 3, 0x400, ArchX86, false, 0, false,
	     "Microsoft Windows Server 2003 Web Edition (Build 3790) (5.2 3790)"},
	    {2, 5, 2, 3790, "", 1, 0, ArchX64, false, 0, false,
	     "Microsoft Windows XP Professional x64 Edition (Build 3790) (5.2 3790)"},
	    {2, 5, 2, 3790, "", 3, 0x2000, ArchX86, false, 0, false,
	     "Microsoft Windows Storage Server 2003 Standard Edition (Build 3790) (5.2 3790)"},
	    {2, 5, 1, 2600, "Service Pack 3", 1, 0x200, ArchX86, false, 0, false,
	     "Microsoft Windows XP Home Edition Service Pack 3 (Build 2600) (5.1 2600)"},
	    {2, 5, 0, 2195, "", 3, 0x2, ArchX86, false, 0, false,
	     "Microsoft Windows 2000 Advanced Server (Build 2195) (5.0 2195)"},
	    {2, 5, 0, 2195, "", 1, 0, ArchX86, false, 0, false,
	     "Microsoft Windows 2000 Professional (Build 2195) (5.0 2195)"},
	    {2, 5, 3, 1, "", 1, 0, ArchX86, false, 0, false, "Microsoft Unknown Windows (Build 1) (5.3 1)"},
	    {2, 10, 0, 19045, "", 1, 0, ArchX64, true, 1, false,
	     "Microsoft Windows (not released) (Build 19045) (10.0 19045)"},
	    {2, 4, 0, 1381, "Service Pack 6", 1, 0, ArchX86, false, 0, false, "Microsoft Windows 4.0 (4.0 1381)"},
	    {1, 4, 0, 950, " B", 0, 0, ArchX86, false, 0, false, "Microsoft Windows 95 OSR2 (4.0 950)"},
	    {1, 4, 90, 3000, "", 0, 0, ArchX86, false, 0, false, "Microsoft Windows Millennium Edition (4.90 3000)"},
	    {1, 4, 3, 1, "", 0, 0, ArchX86, false, 0, false, "Microsoft Windows 9x (4.3 1)"},
	    {0, 3, 10, 0, "", 0, 0, ArchX86, false, 0, false, "Microsoft Windows 3.10 + Win32s (3.10 0)"},
	};
	for (const OsCase& c : cases)
	{
		Fake.HasExtendedRecord = true;
		// A fresh record per row, so no field leaks from the row before.
		Fake.Version = VXWIN::CVersionRecord();
		Fake.Version.PlatformId = c.Platform;
		Fake.Version.Major = c.Major;
		Fake.Version.Minor = c.Minor;
		Fake.Version.Build = c.Build;
		Fake.Version.ServicePack = c.ServicePack;
		Fake.Version.ProductType = c.ProductType;
		Fake.Version.SuiteMask = c.Suite;
		Fake.Architecture = c.Arch;
		Fake.HasProductInfo = c.HasProductInfo;
		Fake.ProductType = c.Product;
		Fake.ServerR2 = c.ServerR2;
		EXPECT_EQ(CSystemInfo::osDescription(), c.Expected);
		EXPECT_EQ(CSystemInfo::isNtFamily(), c.Platform == 2);
	}

	// The short record when the extended one fails.
	Fake.HasExtendedRecord = false;
	// The expected text is the last table row again: its version, 3.10 on platform 0, is still in
	// the fake.
	Fake.HasShortRecord = true;
	EXPECT_EQ(CSystemInfo::osDescription(), "Microsoft Windows 3.10 + Win32s (3.10 0)");

	// No record: the host's own identification, else the failure text.
	Fake.HasShortRecord = false;
	Fake.HasUname = true;
	// The four fields are joined with single blanks, in this order.
	Fake.Uname = {"Linux", "6.1.0-18-amd64", "#1 SMP", "x86_64"};
	EXPECT_EQ(CSystemInfo::osDescription(), "Linux 6.1.0-18-amd64 #1 SMP x86_64");
	EXPECT_FALSE(CSystemInfo::isNtFamily());
	Fake.HasUname = false;
	EXPECT_EQ(CSystemInfo::osDescription(), "Unknown Can't GetVersionEx()");
}

TEST_F(SystemInfoFixture, ProcessorDescriptionAndCount)
{
	// Without a single processor key the count is still 1, not 0.
	EXPECT_EQ(CSystemInfo::processorDescription(), "Unknown / 1 Processors found");

	VXWIN::CProcessorKey key;
	// The leading blanks must not reach the report.
	key.NameString = "  Test CPU 3000";
	key.Identifier = "x86 Family 6 Model 15 Stepping 6";
	key.VendorIdentifier = "GenuineIntel";
	// Shown as 2390MHz: the frequency is rounded down to a multiple of ten.
	key.MHz = 2399;
	// One key per processor. The count is 2, but the name and the other details are printed once.
	Fake.ProcessorKeys = {key, key};
	EXPECT_EQ(CSystemInfo::processorDescription(),
	          "Test CPU 3000 / x86 Family 6 Model 15 Stepping 6 / GenuineIntel / 2390MHz / 2 Processors found");

	// Missing values, and no more than 8 processors counted.
	Fake.ProcessorKeys.assign(12, VXWIN::CProcessorKey());
	EXPECT_EQ(CSystemInfo::processorDescription(),
	          "UnknownProc / UnknownIdentifier / UnknownVendor / UnknownFreq / 8 Processors found");
}

TEST_F(SystemInfoFixture, ProcessorFeatureBits)
{
	// Builds the answer to CPUID leaf 0 in the order EAX, EBX, ECX, EDX. The processor returns the
	// twelve letters in EBX, EDX, ECX, so the middle four go to r[3] and the last four to r[2];
	// EAX = 1 names leaf 1 as the highest.
	auto vendorLeaf = [](const char* vendor)
	{
		uint32 r[4] = {1, 0, 0, 0};
		std::memcpy(&r[1], vendor, 4);
		std::memcpy(&r[3], vendor + 4, 4);
		std::memcpy(&r[2], vendor + 8, 4);
		return std::vector<uint32>(r, r + 4);
	};
	struct Case
	{
		bool Cpuid;
		const char* Vendor;
		uint32 Version;  // leaf 1 EAX
		uint32 Features; // leaf 1 EDX
		// Whether an SSE instruction really executes. The feature bit alone is not enough, as the
		// last row shows.
		bool SseRuns;
		bool Mmx, Sse, HyperThreading;
	};
	const uint32 mmx = 1u << 23, sse = 1u << 25, ht = 1u << 28;
	// Hyper-threading needs the feature bit, the Intel vendor name, and family 15 or a non-zero
	// extended family. 0x106A5 has family 6 with only the extended model set, so it fails;
	// 0x00100600 has bit 20, the extended family, set, so it passes. An AMD processor of family 15
	// is refused.
	const Case cases[] = {
	    {false, "GenuineIntel", 0xF00, mmx | sse | ht, true, false, false, false},
	    {true, "GenuineIntel", 0xF29, mmx | sse | ht, true, true, true, true},
	    {true, "GenuineIntel", 0x06F6, mmx | sse | ht, true, true, true, false}, // family 6, no extended family
	    {true, "GenuineIntel", 0x106A5, mmx | ht, true, true, false, false},     // extended model only
	    {true, "GenuineIntel", 0x00100600, ht, true, false, false, true},        // extended family set
	    {true, "AuthenticAMD", 0xF00, mmx | sse | ht, true, true, true, false},
	    {true, "GenuineIntel", 0x6F6, sse, false, false, false, false}, // the SSE instruction faults
	};
	for (const Case& c : cases)
	{
		Fake.CpuidAvailable = c.Cpuid;
		Fake.CpuidLeaves[0] = vendorLeaf(c.Vendor);
		Fake.CpuidLeaves[1] = {c.Version, 0, 0, c.Features};
		Fake.SseRuns = c.SseRuns;
		EXPECT_EQ(CSystemInfo::cpuidAvailable(), c.Cpuid);
		// Without CPUID the bits read as 0, even though the fake's leaves are filled.
		EXPECT_EQ(CSystemInfo::cpuFeatureBits(), c.Cpuid ? c.Features : 0u);
		EXPECT_EQ(CSystemInfo::mmxAvailable(), c.Mmx) << c.Vendor << std::hex << c.Version;
		EXPECT_EQ(CSystemInfo::sseAvailable(), c.Sse) << c.Vendor << std::hex << c.Version;
		EXPECT_EQ(CSystemInfo::hyperThreadingAvailable(), c.HyperThreading) << c.Vendor << std::hex << c.Version;
	}
}

TEST_F(SystemInfoFixture, MemoryFigures)
{
	Fake.Memory.TotalPhys = 2ull << 30;
	Fake.Memory.AvailPhys = 1ull << 30;
	Fake.Memory.UsedVirtual = 123456;
	Fake.HeapBusy = 4096;
	EXPECT_EQ(CSystemInfo::totalPhysicalMemory(), 2ull << 30);
	EXPECT_EQ(CSystemInfo::availablePhysicalMemory(), 1ull << 30);
	EXPECT_EQ(CSystemInfo::usedVirtualMemory(), 123456u);
	EXPECT_EQ(CSystemInfo::processUsedMemory(), 4096u);
	EXPECT_EQ(CSystemInfo::availableHDSpace("c:"), "NoInfo");
	// A failed memory query reads as 0, although the fake still holds the 2 GB figure.
	Fake.HasMemoryStatus = false;
	EXPECT_EQ(CSystemInfo::totalPhysicalMemory(), 0u);
}

TEST_F(SystemInfoFixture, VideoInfoFollowsTheDriverKeys)
{
	using namespace VXWIN;
	// NT 6.1: the device key's parent "Video" key names the driver service.
	Fake.HasExtendedRecord = true;
	Fake.Version.PlatformId = 2;
	Fake.Version.Major = 6;
	Fake.Version.Minor = 1;
	// The first two devices each differ from the wanted one in a single flag, the last or the
	// first, so both flags have to be checked to get past them.
	CDisplayDevice mirror{"Mirror", "\\Registry\\Machine\\System\\Mirror\\0000", true, true, true};
	CDisplayDevice secondary{"Second", "\\Registry\\Machine\\System\\Second\\0000", false, true, false};
	CDisplayDevice primary{"Test Adapter", "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{G}\\0000",
	                       true, true, false};
	Fake.Devices = {mirror, secondary, primary};
	// The \Registry\Machine prefix selects the local machine root, and the last part of the device
	// key, 0000, is replaced by Video.
	Fake.Registry[{HKeyLocalMachine, "System\\CurrentControlSet\\Control\\Video\\{G}\\Video", "Service"}] = "tdrv";
	Fake.Registry[{HKeyLocalMachine, "System\\CurrentControlSet\\Services\\tdrv", "ImagePath"}] =
	    "System32\\drivers\\tdrv.sys";
	// The relative image path is completed with the Windows directory. The two words join as high
	// and low half, giving 0x0008001100020003.
	Fake.FileVersions["C:\\WINDOWS\\System32\\drivers\\tdrv.sys"] = {0x00080011, 0x00020003};

	std::string name;
	uint64 version = 0;
	ASSERT_TRUE(CSystemInfo::getVideoInfo(name, version));
	EXPECT_EQ(name, "Test Adapter");
	EXPECT_EQ(version, 0x0008001100020003ull);
	EXPECT_EQ(Fake.VersionQueries, std::vector<std::string>{"C:\\WINDOWS\\System32\\drivers\\tdrv.sys"});

	// A service without an image path: the device is left, nothing probed under the service's name.
	Fake.Registry.erase({HKeyLocalMachine, "System\\CurrentControlSet\\Services\\tdrv", "ImagePath"});
	// Keeps the service key openable after its value is gone, so the warning is about the missing
	// value and not about the key.
	Fake.OpenableKeys.push_back({HKeyLocalMachine, "System\\CurrentControlSet\\Services\\tdrv"});
	// The query from the successful look-up has to go, or the emptiness check below would find it.
	Fake.VersionQueries.clear();
	EXPECT_FALSE(CSystemInfo::getVideoInfo(name, version));
	EXPECT_TRUE(
	    warned("CSystemInfo::getVideoInfo : can't query ImagePath in key System\\CurrentControlSet\\Services\\tdrv"));
	EXPECT_TRUE(Fake.VersionQueries.empty());
	// Must stand before the last step, which raises this very warning.
	EXPECT_FALSE(warned("No primary display device found"));

	// The 9x family: the "default" subkey's "drv" value, under a named root, in the system directory.
	Fake.Version.PlatformId = 1;
	Fake.Version.Major = 4;
	Fake.Version.Minor = 10;
	// Here the root is spelled out by name at the start of the key, and the driver file is looked
	// up in system32, not directly in the Windows directory.
	Fake.Devices = {{"Old Adapter", "HKEY_CURRENT_CONFIG\\Display\\0000", true, true, false}};
	Fake.Registry[{HKeyCurrentConfig, "Display\\0000\\default", "drv"}] = "old.drv";
	Fake.FileVersions["C:\\WINDOWS\\system32\\old.drv"] = {4, 10};
	ASSERT_TRUE(CSystemInfo::getVideoInfo(name, version));
	EXPECT_EQ(name, "Old Adapter");
	EXPECT_EQ(version, (4ull << 32) | 10);

	// NT 5.2: the image path beside the "\Device" part of the key; a failing version lookup.
	Fake.Version.PlatformId = 2;
	Fake.Version.Major = 5;
	Fake.Version.Minor = 2;
	// The prefix and the device part are in capitals, so both have to be recognised whatever their
	// case. The key is cut in front of DEVICE0 and keeps its trailing backslash, as the registry
	// entry below shows.
	Fake.Devices = {{"Srv Adapter", "\\REGISTRY\\Machine\\System\\Services\\sdrv\\DEVICE0", true, true, false}};
	Fake.Registry[{HKeyLocalMachine, "System\\Services\\sdrv\\", "ImagePath"}] = "sdrv.sys";
	Fake.VersionResult = VerQueryFails;
	EXPECT_FALSE(CSystemInfo::getVideoInfo(name, version));
	// The file was found but its version could not be read; the bare name sdrv.sys was placed
	// directly under the Windows directory.
	EXPECT_TRUE(warned("CSystemInfo::getVideoInfo : VerQueryValue fails (C:\\WINDOWS\\sdrv.sys)"));

	Fake.Devices.clear();
	EXPECT_FALSE(CSystemInfo::getVideoInfo(name, version));
	EXPECT_TRUE(warned("CSystemInfo::getVideoInfo : No primary display device found"));
}

TEST(SystemInfo, ThisMachine)
{
	struct utsname u;
	ASSERT_EQ(uname(&u), 0);
	// rfind with position 0 can match only at the start, so this is a prefix test.
	EXPECT_EQ(CSystemInfo::osDescription().rfind(u.sysname, 0), 0u) << CSystemInfo::osDescription();
	const std::string proc = CSystemInfo::processorDescription();
	EXPECT_NE(proc.find("Processors found"), std::string::npos) << proc;
	EXPECT_GT(CSystemInfo::totalPhysicalMemory(), 0u);
	EXPECT_LE(CSystemInfo::availablePhysicalMemory(), CSystemInfo::totalPhysicalMemory());
	EXPECT_GT(CSystemInfo::processUsedMemory(), 0u);
	EXPECT_FALSE(CSystemInfo::isNtFamily());
#if defined(__x86_64__)
	// Every x86-64 processor has CPUID, MMX and SSE, so these can be demanded here but not on
	// other targets.
	EXPECT_TRUE(CSystemInfo::cpuidAvailable());
	EXPECT_TRUE(CSystemInfo::hasSSE());
	EXPECT_TRUE(CSystemInfo::hasMMX());
#endif
	std::string name;
	uint64 version = 0;
	// The real machine offers no display device records, so the query must fail without a fake.
	EXPECT_FALSE(CSystemInfo::getVideoInfo(name, version));
}

TEST(SystemInfo, ProcessorFrequencyMeasuredOnce)
{
	initDebugLogs();
	const uint64 f = CSystemInfo::getProcessorFrequency(true);
	EXPECT_GT(f, 10000000u); // well above 10 MHz on anything that runs these tests
	// Kept: the slow form is not measured again.
	EXPECT_EQ(CSystemInfo::getProcessorFrequency(false), f);
}

TEST_F(SystemInfoFixture, ConsoleVariables)
{
	// Chosen to show the units: 2 GB prints as 2048MB, 10000 bytes as 9KB because 9.77 is cut, not
	// rounded, and 8388608 bytes as exactly 8MB.
	Fake.Memory.TotalPhys = 2ull << 30;
	Fake.Memory.AvailPhys = 10000;
	Fake.HeapBusy = 8388608;
	Fake.HasUname = true;
	Fake.Uname = {"Linux", "6.1", "#1", "x86_64"};
	// The recorder sits on a log of its own, so only what the command prints is captured.
	VXTEST::CRecordingDisplayer out("SI_VARS");
	CLog log;
	log.addDisplayer(&out);
	struct Case
	{
		const char* Line;
		// Quiet drops both the "Executing command" line and the "Variable ... =" prefix, leaving
		// the bare value.
		bool Quiet;
		const char* Printed;
	};
	const Case cases[] = {
	    {"TotalPhysicalMemory", false, "Variable TotalPhysicalMemory = 2048MB\n"},
	    {"AvailablePhysicalMemory 5", false, "Variable AvailablePhysicalMemory = 9KB\n"}, // the write is ignored
	    {"ProcessUsedMemory", true, "8MB\n"},
	    {"OS", false, "Variable OS = Linux 6.1 #1 x86_64\n"},
	    {"AvailableHDSpace c:", false, "Variable AvailableHDSpace = NoInfo\n"},
	    {"AvailableHDSpace", true, "NoInfo\n"},
	};
	for (const Case& c : cases)
	{
		out.clear();
		EXPECT_TRUE(ICommand::executeLine(c.Line, log, c.Quiet)) << c.Line;
		std::vector<std::string> expected;
		if (!c.Quiet)
			expected.push_back(std::string("Executing command : '") + c.Line + "'\n");
		expected.push_back(c.Printed);
		EXPECT_EQ(out.texts(), expected) << c.Line;
	}
	// One argument is taken as a value to write, two are refused.
	EXPECT_FALSE(ICommand::executeLine("OS a b", log, true));
	ICommand* os = ICommand::findCommand("OS");
	// Stops the test here, since the next lines follow the pointer.
	ASSERT_NE(os, nullptr);
	EXPECT_EQ(os->Category, "vyx");
	EXPECT_EQ(os->HelpText, "OS used");
	EXPECT_EQ(os->ArgumentsText, "[<value>]");
}

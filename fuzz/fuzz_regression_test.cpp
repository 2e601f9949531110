// The fuzz targets of a module, run in its test program: every seed is a valid file its reader
// takes without an exception, and the inputs kept from faults found (fuzz/regressions/<target>/)
// end cleanly with the sanitizers quiet.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "fuzz_target.h"

namespace
{

std::string readAll(const std::filesystem::path& path)
{
	std::ifstream f(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

const uint8_t* bytes(const std::string& s)
{
	return reinterpret_cast<const uint8_t*>(s.data());
}

// The fuzz targets' scratch files and folders in the temporary folder that are named after this
// process (other tests of the program may keep theirs until it ends).
std::set<std::string> fuzzScratch()
{
	const std::string pid = "_" + std::to_string(::getpid());
	std::set<std::string> found;
	std::error_code error;
	for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), error))
	{
		const std::string name = entry.path().filename().string();
		const size_t at = name.find(pid);
		if (name.rfind("vyx_fuzz", 0) == 0 && at != std::string::npos &&
		    (at + pid.size() == name.size() || !std::isdigit(uint8_t(name[at + pid.size()]))))
			found.insert(entry.path().string());
	}
	return found;
}

} // namespace

TEST(VYX_FUZZ_SUITE, SeedsAreRead)
{
	ASSERT_FALSE(VYXFUZZ::fuzzTargets().empty());
	// What an earlier process of the same number left is not this run's.
	const std::set<std::string> before = fuzzScratch();
	for (const VYXFUZZ::CFuzzTarget* target : VYXFUZZ::fuzzTargets())
	{
		std::vector<std::string> seeds = VYXFUZZ::fuzzSeeds(*target);
		EXPECT_FALSE(seeds.empty()) << target->Name;
		for (size_t i = 0; i < seeds.size(); ++i)
		{
			SCOPED_TRACE(std::string(target->Name) + " seed " + std::to_string(i));
			EXPECT_NO_THROW(target->Entry(bytes(seeds[i]), seeds[i].size()));
		}
	}
	for (const std::string& path : fuzzScratch())
		EXPECT_TRUE(before.count(path)) << path << " was left behind";
}

TEST(VYX_FUZZ_SUITE, KeptInputsEndCleanly)
{
	std::filesystem::path root = VYX_FUZZ_REGRESSIONS_DIR;
	for (const VYXFUZZ::CFuzzTarget* target : VYXFUZZ::fuzzTargets())
	{
		std::filesystem::path dir = root / target->Name;
		if (!std::filesystem::is_directory(dir))
			continue;
		for (const auto& file : std::filesystem::directory_iterator(dir))
		{
			SCOPED_TRACE(file.path().string());
			std::string input = readAll(file.path());
			VYXFUZZ::runFuzzTarget(*target, bytes(input), input.size());
		}
	}
}

// Every reader answers the empty and a one-byte input.
TEST(VYX_FUZZ_SUITE, TinyInputsEndCleanly)
{
	const uint8_t one = 0xff;
	for (const VYXFUZZ::CFuzzTarget* target : VYXFUZZ::fuzzTargets())
	{
		SCOPED_TRACE(target->Name);
		VYXFUZZ::runFuzzTarget(*target, nullptr, 0);
		VYXFUZZ::runFuzzTarget(*target, &one, 1);
	}
}

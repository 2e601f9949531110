// The inputs the fuzzers found faults with, fed again to their readers: each must end in an
// engine exception or a clean result, with the sanitizers quiet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "file_fixtures.h"
#include "fuzz_readers.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/mem_stream.h"

namespace
{

std::vector<char> readAll(const std::filesystem::path& path)
{
	std::ifstream f(path, std::ios::binary);
	return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace

TEST(FuzzRegressionTest, KeptInputsEndCleanly)
{
	VXTEST::ensureContext();
	std::filesystem::path root = VYX_FUZZ_REGRESSIONS_DIR;
	std::set<std::string> readers;
	for (const VYXFUZZ::CFuzzReader* r = VYXFUZZ::FuzzReaders; r->Name; ++r)
		readers.insert(r->Name);
	if (!std::filesystem::exists(root))
		GTEST_SKIP() << "no kept inputs";
	for (const auto& dir : std::filesystem::directory_iterator(root))
	{
		std::string name = dir.path().filename().string();
		// A folder of kept inputs names a reader.
		ASSERT_TRUE(readers.count(name)) << name;
		for (const auto& file : std::filesystem::directory_iterator(dir.path()))
		{
			SCOPED_TRACE(file.path().string());
			std::vector<char> bytes = readAll(file.path());
			EXPECT_NO_THROW(VYXFUZZ::runFuzzReader(name.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
		}
	}
}

// Every reader answers the empty and a one-byte input.
TEST(FuzzRegressionTest, TinyInputsEndCleanly)
{
	VXTEST::ensureContext();
	const uint8_t one = 0xff;
	for (const VYXFUZZ::CFuzzReader* r = VYXFUZZ::FuzzReaders; r->Name; ++r)
	{
		SCOPED_TRACE(r->Name);
		EXPECT_NO_THROW(VYXFUZZ::runFuzzReader(r->Name, nullptr, 0));
		EXPECT_NO_THROW(VYXFUZZ::runFuzzReader(r->Name, &one, 1));
	}
}

// A header of a huge image, then a marker: the rows the library would make up are refused,
// not gathered into a huge image.
TEST(FuzzRegressionTest, JpegRowsPastAMarkerAreRefused)
{
	VXTEST::ensureContext();
	std::vector<char> bytes = readAll(std::filesystem::path(VYX_FUZZ_REGRESSIONS_DIR) / "bitmap_jpeg" / "huge_rows_after_marker.jpg");
	ASSERT_FALSE(bytes.empty());
	VXMISC::CMemStream s(true);
	s.fillFrom(reinterpret_cast<const VXMISC::uint8*>(bytes.data()), VXMISC::uint32(bytes.size()));
	VXMISC::CBitmap bitmap;
	EXPECT_EQ(bitmap.load(s), 0);
	EXPECT_EQ(bitmap.getWidth(), 0u);
}

// Inputs the fuzzers found faults with, checked for the reader's exact answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_fixtures.h"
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

// A header of a huge image, then a marker: the rows the library would make up are refused,
// not gathered into a huge image.
TEST(FuzzRegressionTest, JpegRowsPastAMarkerAreRefused)
{
	VXTEST::ensureContext();
	std::vector<char> bytes =
	    readAll(std::filesystem::path(VYX_FUZZ_REGRESSIONS_DIR) / "bitmap_jpeg" / "huge_rows_after_marker.jpg");
	ASSERT_FALSE(bytes.empty());
	VXMISC::CMemStream s(true);
	s.fillFrom(reinterpret_cast<const VXMISC::uint8*>(bytes.data()), VXMISC::uint32(bytes.size()));
	VXMISC::CBitmap bitmap;
	EXPECT_EQ(bitmap.load(s), 0);
	EXPECT_EQ(bitmap.getWidth(), 0u);
}

// What several demo suites write or read alike: the room's grey stone, the host's verdict.
#ifndef VX_DEMO_TEST_FILES_H
#define VX_DEMO_TEST_FILES_H

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"

namespace VXDEMOTEST
{

// The floor's stone: a plain grey 8 x 8 texture in a 24-bit TGA. Empty, or why not.
inline std::string writeStoneTexture(const std::string& path)
{
	VXMISC::CBitmap stone;
	stone.resize(8, 8, VXMISC::CBitmap::RGBA);
	for (size_t i = 0; i < stone.getPixels().size(); ++i)
		stone.getPixels()[i] = i % 4 == 3 ? 255 : 150;
	VXMISC::COFile f;
	if (!f.open(path, false, false, true) || !stone.writeTGA(f, 24))
		return "cannot write the stone texture";
	f.close();
	return std::string();
}

// Empty where the host exited 0 having printed "true" that many times; else its status and lines.
inline std::string hostVerdict(int status, const std::vector<std::string>& lines, std::ptrdiff_t trues)
{
	if (status == 0 && std::count(lines.begin(), lines.end(), "true") == trues)
		return std::string();
	std::string why = "vyx_host exited " + std::to_string(status);
	for (const std::string& l : lines)
		why += "\n" + l;
	return why;
}

} // namespace VXDEMOTEST

#endif

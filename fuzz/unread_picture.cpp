// What tells why the engine does not read a picture: the file's first bytes and a JPEG's segments.
#include "fuzz_cmyk_jpeg.h"
#include "fuzz_target.h"
#include "vyx/misc/bitmap.h"

#include <string>
#include <vector>

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	unreadPictureFormat(s);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	// Printed inks with no JFIF header, behind a profile segment too, and with one.
	std::vector<uint8_t> inks = cmykJpeg(6, 4, true);
	seeds.add(std::string(inks.begin(), inks.end()));
	const uint8_t profile[] = {0xFF, 0xE2, 0, 6, 'I', 'C', 'C', 0};
	inks.insert(inks.begin() + 2, std::begin(profile), std::end(profile));
	seeds.add(std::string(inks.begin(), inks.end()));
	const std::vector<uint8_t> jfif = cmykJpeg(6, 4, true, false, true);
	seeds.add(std::string(jfif.begin(), jfif.end()));
	// A BMP's and a colour-mapped TGA's headers, and a DDS of plain pixels.
	seeds.add("BM" + std::string(60, '\0'));
	seeds.add(std::string("\0\1\1\0\0\1\0\x18\0\0\0\0\1\0\1\0\x08\0", 18) + std::string(4, '\0'));
	std::string dds = "DDS " + std::string(124, '\0');
	dds[4] = 124;
	seeds.add(dds);
}

const CFuzzTarget target("unread_picture", read, writeSeeds);

} // namespace

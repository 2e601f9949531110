// A text file in UTF-16 as the import hands it to the importer: empty without a byte order mark,
// else UTF-8 of at most three bytes for each two read.
#include <cstdlib>
#include <string>

#include "fuzz_target.h"
#include "fuzz_utf16.h"
#include "host_import.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	const std::string text = Utf16TextAsUtf8(bytes);
	const bool marked = size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff));
	if ((!marked && !text.empty()) || text.size() > size / 2 * 3)
		std::abort();
	// Each character's lead byte, then its continuation bytes.
	for (size_t i = 0; i < text.size();)
	{
		const unsigned lead = (unsigned char)text[i];
		const size_t length = lead < 0x80         ? 1
		                      : (lead >> 5) == 6  ? 2
		                      : (lead >> 4) == 14 ? 3
		                      : (lead >> 3) == 30 ? 4
		                                          : 0;
		if (!length || i + length > text.size())
			std::abort();
		for (size_t k = 1; k < length; ++k)
			if (((unsigned char)text[i + k] & 0xc0) != 0x80)
				std::abort();
		i += length;
	}
}

// An Irrlicht mesh's head and an AC3D file's in both byte orders, with a character past the basic
// plane, one of a pair without its partner, and an odd last byte.
void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add(utf16Text(u"<?xml version=\"1.0\"?>\r\n<mesh version=\"1.0\">\u00e9</mesh>\r\n", true));
	seeds.add(utf16Text(u"AC3Db\nOBJECT world\nname \"\u4e2d\"\n", false));
	seeds.add(utf16Text(u"\U0001f600" + std::u16string(1, char16_t(0xdc00)) + u"x", true) + "y");
}

const CFuzzTarget target("utf16_text", read, writeSeeds);

} // namespace

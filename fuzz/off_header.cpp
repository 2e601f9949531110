// The import's check of an OFF file's header against its size: empty, or a reason that names a
// damaged file, whatever the text and size.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_target.h"
#include "host_import.h"

using namespace VYXFUZZ;

namespace
{

// The first 8 bytes, when there are so many, give the size the file claims; the rest is its text.
void read(const uint8_t* data, size_t size)
{
	unsigned long long claimed = size;
	if (size >= 8)
	{
		std::memcpy(&claimed, data, 8);
		data += 8, size -= 8;
	}
	const std::string why = OffCountsPastSize(std::string(reinterpret_cast<const char*>(data), size), claimed);
	if (!why.empty() && why.find("(a damaged file)") == std::string::npos)
		std::abort();
}

std::string sized(unsigned long long size, const std::string& text)
{
	return std::string(reinterpret_cast<const char*>(&size), 8) + text;
}

// Headers as OFF files write them: counts on their own line or the keyword's, after comments, of a
// coloured or n-dimensional file, of binary data, and one past its size.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string body = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
	seeds.add(sized(38, "OFF\n3 1 0\n" + body));
	seeds.add(sized(100, "# by hand\nCOFF 3 1 0\n" + body));
	seeds.add(sized(100, "nOFF\n3\n3 1 0\n" + body));
	seeds.add(sized(60, "OFF BINARY\n" + std::string("\0\0\0\3\0\0\0\1", 8)));
	seeds.add(sized(47, "OFF\n353535235358 6 0\n" + body));
}

const CFuzzTarget target("off_header", read, writeSeeds);

} // namespace

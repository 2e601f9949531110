// The import's check of a binary glTF file's header against its size: empty, or a reason that
// names a cut or damaged file, whatever the bytes and size.
#include <string>

#include "fuzz_header_counts.h"
#include "fuzz_target.h"
#include "host_import.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	readSizedHeader(data, size, GlbLengthPastSize, "(a cut or damaged file)");
}

// A header as a binary glTF file writes it: the magic, the version and the file's length.
std::string glbHeader(uint32_t version, uint32_t length)
{
	std::string bytes = "glTF";
	for (const uint32_t word : {version, length})
		for (int i = 0; i < 4; ++i)
			bytes += char((word >> (8 * i)) & 0xff);
	return bytes;
}

// Headers of version 1 and 2 files, whole and cut, and of a version no reader knows.
void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add(sizedHeader(48, glbHeader(2, 48) + std::string("\x1c\0\0\0JSON", 8)));
	seeds.add(sizedHeader(17721, glbHeader(1, 17754)));
	seeds.add(sizedHeader(100, glbHeader(3, 200)));
}

const CFuzzTarget target("glb_length", read, writeSeeds);

} // namespace

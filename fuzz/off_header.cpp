// The import's check of an OFF file's header against its size: empty, or a reason that names a
// damaged file, whatever the text and size.
#include <string>

#include "fuzz_header_counts.h"
#include "fuzz_target.h"
#include "host_import.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	readSizedHeader(data, size, OffCountsPastSize);
}

// Headers as OFF files write them: counts on their own line or the keyword's, after comments, of a
// coloured or n-dimensional file, of binary data, and one past its size.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string body = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
	seeds.add(sizedHeader(38, "OFF\n3 1 0\n" + body));
	seeds.add(sizedHeader(100, "# by hand\nCOFF 3 1 0\n" + body));
	seeds.add(sizedHeader(100, "nOFF\n3\n3 1 0\n" + body));
	seeds.add(sizedHeader(60, "OFF BINARY\n" + std::string("\0\0\0\3\0\0\0\1", 8)));
	seeds.add(sizedHeader(47, "OFF\n353535235358 6 0\n" + body));
}

const CFuzzTarget target("off_header", read, writeSeeds);

} // namespace

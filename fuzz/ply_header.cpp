// The import's check of a PLY file's header against its size: empty, or a reason that names a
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
	readSizedHeader(data, size, PlyCountsPastSize);
}

// Headers as PLY files write them: ASCII and binary, of lists, comments and line ends of either
// kind, and one past its size.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
	const std::string tri = "ply\nformat ascii 1.0\ncomment by hand\nelement vertex 3\n" + xyz +
	                        "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
	seeds.add(sizedHeader(tri.size() + 26, tri + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"));
	const std::string bin = "ply\r\nformat binary_little_endian 1.0\r\nelement vertex 1\r\nproperty double x\r\n"
	                        "element edge 2\r\nproperty list uint int i\r\nend_header\r\n";
	seeds.add(sizedHeader(bin.size() + 16, bin + std::string(16, '\0')));
	seeds.add(sizedHeader(114, "ply\nformat ascii 1.0\nelement vertex 400000000\n" + xyz + "end_header\n0 0 0\n"));
}

const CFuzzTarget target("ply_header", read, writeSeeds);

} // namespace

// The frames of a vertex animation a model file's header gives, counted: none from bytes shorter
// than the smallest header or of no mark the count is read after.
#include <cstdlib>
#include <string>

#include "fuzz_md2.h"
#include "fuzz_target.h"
#include "host_import.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	if (VertexAnimationFrames(bytes) != 0 &&
	    (size < 68 || (bytes.compare(0, 3, "IDP") != 0 && bytes.compare(0, 3, "MDL") != 0)))
		std::abort();
}

// An MD2 file of three frames, its header alone and that header cut short of its offsets.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string file = md2File(3);
	seeds.add(file);
	seeds.add(file.substr(0, 68));
	seeds.add(file.substr(0, 44));
}

const CFuzzTarget target("vertex_animation_frames", read, writeSeeds);

} // namespace

// The import's reading of the frame rate an MD5 animation file gives: 0, or a finite rate above 0,
// whatever the text.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz_target.h"
#include "host_import.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	const double rate = Md5FrameRate(std::string(reinterpret_cast<const char*>(data), size));
	if (!(rate == 0 || (std::isfinite(rate) && rate > 0)))
		std::abort();
}

// A header as an exporter writes it, spaced with a tab, with a rate that is none, and without one.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string joints = "numJoints 2\n";
	const std::string rest = "numAnimatedComponents 1\n\nhierarchy {\n\t\"root\" -1 0 0\n\t\"arm\" 0 8 0\n}\n";
	seeds.add("MD5Version 10\ncommandline \"\"\n\nnumFrames 3\n" + joints + "frameRate 24\n" + rest);
	seeds.add("MD5Version 10\r\nnumFrames 3\r\nframeRate\t29.97\r\n" + rest);
	seeds.add("MD5Version 10\nframeRate -5\n" + rest);
	seeds.add("MD5Version 10\n" + joints + rest);
}

const CFuzzTarget target("md5_frame_rate", read, writeSeeds);

} // namespace

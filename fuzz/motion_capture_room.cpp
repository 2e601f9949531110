// The import's copy of a motion capture file with room for its frames: a refusal with its reason,
// or the whole text with the header lines set before each block.
#include <cstdlib>
#include <string>

#include "fuzz_target.h"
#include "host_import.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	std::string why;
	const std::string copy = RoomyMotionCapture(text, why);
	if (copy.empty() ? why.empty() && !text.empty() : !why.empty() || copy.size() < text.size())
		std::abort();
}

// Files as a capture writes them: every frame of the range, fewer, more, one past it, no
// $LastFrame, and one whose range is past what a take holds.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string head = "$Filename apex.csm\n$FirstFrame 1\n";
	const std::string order = "$Rate 30\n\n$Order\nBASE APEX\n\n$Points\n";
	const std::string frames = "1 1 0 0 0 0 1\n2 2 0 0 0 0 1\n3 3 0 0 0 0 1\n";
	seeds.add(head + "$LastFrame 3\n" + order + frames);
	seeds.add(head + "$LastFrame 3\n" + order + "1 1 0 0 0 0 1\n");
	seeds.add(head + "$LastFrame 2\n" + order + frames + "4 4 0 0 0 0 1\n5 5 0 0 0 0 1\n");
	seeds.add(head + "$LastFrame 3\n" + order + "1 1 0 0 0 0 1\n9 9 0 0 0 0 1\n");
	seeds.add(head + order + frames);
	seeds.add(head + "$LastFrame 4000000000\n" + order + frames);
}

const CFuzzTarget target("motion_capture_room", read, writeSeeds);

} // namespace

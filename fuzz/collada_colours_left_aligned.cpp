// The import's copy of a Collada file whose colours begin with blanks: none when it writes none,
// else the same text of the same length, its blanks alone moved.
#include <string>

#include "fuzz_left_aligned.h"
#include "fuzz_target.h"
#include "host_import.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	checkLeftAligned(text, ColladaColoursLeftAligned(text));
}

// An effect's colours after a line break and spaces, one written flush, a self-closed one, a
// <color_target>, and a cut element.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string head = "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n<library_effects><effect><phong>\n";
	const std::string tail = "</phong></effect></library_effects>\n</COLLADA>\n";
	seeds.add(head +
	          "<emission><color>\n  0 0 0 1</color></emission>\n<ambient><color sid=\"a\">  0.5 0.5 0.5 1 "
	          "</color></ambient>\n" +
	          tail);
	seeds.add(head + "<diffuse><color>1 1 1 1</color></diffuse><specular><color/></specular><color_target>" + tail);
	seeds.add(head + "<emission><color>   ");
}

const CFuzzTarget target("collada_colours_left_aligned", read, writeSeeds);

} // namespace

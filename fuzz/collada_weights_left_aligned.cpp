// The import's copy of a Collada file whose weight lists begin with blanks: none when it writes
// none, else the same text of the same length, its blanks alone moved.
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
	checkLeftAligned(text, ColladaWeightsLeftAligned(text));
}

// A skin's weight lists after a line break and spaces, one written flush, a polygon list's
// counts, a self-closed list, a <vertices> element, and a cut element.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string head =
	    "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n<library_controllers><controller><skin>\n";
	const std::string tail = "</skin></controller></library_controllers>\n</COLLADA>\n";
	seeds.add(head + "<vertex_weights count=\"2\"><vcount>\n  1 2 </vcount><v>  0 0 0 1 1 2</v></vertex_weights>\n" +
	          tail);
	seeds.add(head +
	          "<vertex_weights count=\"1\"><vcount>1</vcount><v/></vertex_weights><polylist><vcount> 3</vcount>" +
	          "</polylist><vertices id=\"v\"/>" + tail);
	seeds.add(head + "<vertex_weights><v>   ");
}

const CFuzzTarget target("collada_weights_left_aligned", read, writeSeeds);

} // namespace

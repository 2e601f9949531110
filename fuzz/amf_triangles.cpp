// The triangles an AMF text's volumes hold, as the import counts them to tell those the importer
// leaves out: a count no larger than the triangle elements the text holds, whatever the text.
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
	size_t elements = 0;
	for (size_t at = text.find("<triangle"); at != std::string::npos; at = text.find("<triangle", at + 1))
		++elements;
	if (AmfTriangles(text) > elements)
		std::abort();
}

// A mesh of two volumes, two objects with an empty volume, a triangle outside any volume, and the
// file cut inside its second volume.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string triangle = "<triangle><v1>0</v1><v2>1</v2><v3>2</v3></triangle>";
	const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<amf unit=\"inch\" version=\"1.1\">\n";
	const std::string mesh = "<object id=\"1\"><mesh><vertices><vertex><coordinates><x>0</x><y>0</y><z>0</z>"
	                         "</coordinates></vertex></vertices>";
	const std::string volume =
	    "<volume materialid=\"2\"><metadata type=\"name\">side</metadata>" + triangle + triangle + "</volume>";
	const std::string tail = "</mesh></object>\n<material id=\"2\"><color><r>0.1</r><g>0.1</g><b>0.1</b></color>"
	                         "</material>\n</amf>\n";
	seeds.add(head + mesh + volume + volume + tail);
	seeds.add(head + mesh + volume + "</mesh></object>" + mesh + "<volume/>" + volume + tail);
	seeds.add(head + mesh + volume + triangle + tail);
	seeds.add(head + mesh + volume + volume.substr(0, volume.size() / 2));
}

const CFuzzTarget target("amf_triangles", read, writeSeeds);

} // namespace

// The import's reading of the up axis an OpenGEX file declares: 'y' or 'z', whatever the text.
#include <cstdlib>
#include <string>

#include "fuzz_target.h"
#include "host_import.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	const char up = OgexUpAxis(std::string(reinterpret_cast<const char*>(data), size));
	if (up != 'y' && up != 'z')
		std::abort();
}

// The metrics as an exporter writes them at a file's head, spaced as it spaces them, and none.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string node = "GeometryNode $node1\n{\n\tName {string {\"apex\"}}\n}\n";
	seeds.add("Metric (key = \"distance\") {float {1}}\nMetric (key = \"up\") {string {\"z\"}}\n" + node);
	seeds.add("Metric (key = \"up\") {string {\"y\"}}\n" + node);
	seeds.add("Metric(key=\"up\"){string{\"y\"}}" + node);
	seeds.add(node);
}

const CFuzzTarget target("ogex_up_axis", read, writeSeeds);

} // namespace

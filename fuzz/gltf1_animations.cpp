// The animations of a glTF 1.0 file's JSON text, counted: no more than the text has names in it.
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
	// Each animation is a name of the object, two quotes and a colon at least.
	if (Gltf1Animations(text) * 3 > text.size())
		std::abort();
}

// A file of two animations, one of version 1 written as a number with one animation of samplers,
// and the first cut inside its animations.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string file =
	    "{\"asset\": {\"version\": \"1.0\"}, \"animations\": {\"spin\": {\"channels\": [{\"sampler\": \"s\","
	    " \"target\": {\"id\": \"wheel\", \"path\": \"rotation\"}}], \"samplers\": {\"s\": {\"input\": \"t\","
	    " \"interpolation\": \"LINEAR\", \"output\": \"r\"}}}, \"roll\": {}},\n"
	    "\"nodes\": {\"wheel\": {\"rotation\": [0, 0.70710678, 0, 0.70710678]}}}\n";
	seeds.add(file);
	seeds.add("{\"asset\": {\"version\": 1}, \"animations\": {\"a\\u00e9\": {\"samplers\": {}}}}");
	seeds.add(file.substr(0, file.find("\"roll\"")));
}

const CFuzzTarget target("gltf1_animations", read, writeSeeds);

} // namespace

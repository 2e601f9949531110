// The nodes of a glTF 1.0 file's JSON text: each one's rotation of unit length, its translation,
// rotation and scale finite.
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
	const std::string text(reinterpret_cast<const char*>(data), size);
	for (const auto& [id, node] : Gltf1Nodes(text))
	{
		float length = 0;
		for (const float q : node.Rotation)
			length += q * q;
		if (std::fabs(length - 1) > 1e-4f)
			std::abort();
		for (int k = 0; k < 3; ++k)
			if (!std::isfinite(node.Translation[k]) || !std::isfinite(node.Scale[k]))
				std::abort();
	}
}

// A turned and scaled node with a child of its own and one given by a matrix, written with escapes
// and nested extras, and the file cut inside its nodes.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string file =
	    "{\"asset\": {\"version\": \"1.0\"}, \"scene\": \"s\", \"scenes\": {\"s\": {\"nodes\": [\"turned\"]}},\n"
	    "\"nodes\": {\"turned\": {\"children\": [\"wheel\", \"fixed\"], \"translation\": [1, 2, 3],"
	    " \"rotation\": [0, 0, -0.087155743, 0.996194698], \"scale\": [2, 2, 2]},\n"
	    " \"wheel\": {\"translation\": [1e0, -0.0, 0], \"rotation\": [0, 0.70710678, 0, 0.70710678]},\n"
	    " \"fixed\": {\"matrix\": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1]}}}\n";
	seeds.add(file);
	seeds.add("{\"asset\": {\"version\": 1, \"extras\": [[{\"a\": [null, true, false]}]]},\n"
	          "\"nodes\": {\"wh\\u00e9\\\"el\\ud83d\\ude00\": {\"scale\": [1, 1E+2, 0.5e-1]}}}");
	seeds.add(file.substr(0, file.find("\"wheel\": {") + 12));
}

const CFuzzTarget target("gltf1_nodes", read, writeSeeds);

} // namespace

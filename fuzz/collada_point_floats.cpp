// The import's copy of a Collada file whose single numbers are written with a decimal comma: none
// when it writes none, else the same text with a point for each such comma alone.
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
	const std::string copy = ColladaPointFloats(text);
	if (copy.empty())
		return;
	if (copy.size() != text.size() || copy == text)
		std::abort();
	for (size_t i = 0; i < text.size(); ++i)
		if (copy[i] != text[i] && !(text[i] == ',' && copy[i] == '.'))
			std::abort();
}

// An effect as a writer with a decimal comma writes it, its numbers alone, in arrays and colours,
// with exponents and signs; the same with points; a self-closed and a cut element.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string head = "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.0\">\n<library_effects><effect><phong>\n";
	const std::string tail = "</phong></effect></library_effects>\n</COLLADA>\n";
	seeds.add(head +
	          "<shininess><float sid=\"shininess\">2,000000</float></shininess>\n"
	          "<transparent><color>1,000000  1,000000 1,000000 1,000000</color></transparent>\n"
	          "<transparency><float sid=\"transparency\"> 0,200000 </float></transparency>\n" +
	          tail);
	seeds.add(head +
	          "<transparency><float>0.2</float></transparency>\n<float_array count=\"2\">1,5 2,5</float_array>\n" +
	          tail);
	seeds.add(head + "<float>-1,5e+2</float><float>+3,25E-1</float><float>1,</float><float>,5</float><float/>\n" +
	          tail);
	seeds.add(head + "<float sid=\"transparency\">0,5");
}

const CFuzzTarget target("collada_point_floats", read, writeSeeds);

} // namespace

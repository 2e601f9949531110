// The paint window's keys.cfg: bindings, preview light and zoom speed read from any file.
#include <cstdlib>

#include "fuzz_target.h"
#include "paint_keys.h"
#include "vyx/misc/config_file.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CTempFile file(".cfg", data, size);
	CConfigFile cf;
	cf.load(file.Path);
	const CPaintConfig saved = paintConfig();
	loadPaintConfig(cf);
	// Whatever the file holds, the light keeps its alpha and every binding is a key.
	bool kept =
	    paintConfig().LightDiffuse.A == saved.LightDiffuse.A && paintConfig().LightAmbiant.A == saved.LightAmbiant.A;
	for (int binding : paintConfig().KeyBindings)
		kept = kept && binding >= 0 && binding < 255;
	paintConfig() = saved;
	if (!kept)
		std::abort();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add("ZoomIn = 33;\nSelect = 32;\nLightDiffuse = {300, 0, 0};\nLightAmbiant = {1, 2, 3};\n"
	          "LightDirection = {1, 1, -1};\nLightMultiply = 0.5;\nZoomSpeed = 150;\n");
	seeds.add("GetState = \"text\";\nLightDirection = {1, 2};\nZoomSpeed = {};\n");
	seeds.add("Select = 999;\nPick = 80.5;\nSelcet = 32;\nLightDirection = {1, 1, -0.5};\n");
}

const CFuzzTarget target("paint_keys", read, writeSeeds);

} // namespace

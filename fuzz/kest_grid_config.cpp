// The Stelvane grid's settings file (stelvane.cfg): its sizes read, or refused with a reason.
#include <cmath>
#include <cstdlib>

#include "fuzz_kest.h"
#include "fuzz_target.h"

using namespace VXMISC;
using namespace VXKEST;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CTempFile file(".cfg", data, size);
	CKestConfig config;
	try
	{
		config.readConfiguration(file.Path.c_str(), false);
	}
	catch (const Exception&)
	{
		return;
	}
	// What is read is a grid and a snapshot of some pixels.
	if (!(config.CellSize > 0.f) || !std::isfinite(config.CellSize) || !(config.Snap >= 0.f) ||
	    !std::isfinite(config.Snap) || config.ZoneSnapshotResolution < 1 || config.ZoneSnapshotResolution > 2048)
		std::abort();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add("cell_size = 160;\nsnap = 0.1;\nzone_snapeshot_res = 128;\nprimitive_class_filename = \"\";\n");
	seeds.add("// mine\r\ncell_size = \"160\";\r\nsnap = { 0.5 };\r\nzone_snapeshot_res = 64.0;\r\n"
	          "primitive_class_filename = \"\";");
}

const CFuzzTarget target("kest_grid_config", read, writeSeeds);

} // namespace

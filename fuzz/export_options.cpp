// The export options file (VyxExportScene.cfg) read into a record and written back.
#include "export_options.h"
#include "fuzz_target.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CExportOptions options;
	options.serial(s);
	CMemStream out;
	options.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CExportOptions options;
	CMemStream defaults;
	// Stored before the edits below, so this seed holds the record just as it is constructed.
	options.serial(defaults);
	seeds.add(defaults);
	// The record is reused: the second seed differs from the first in these three fields alone.
	options.LightmapPath = "/maps/lightmaps";
	options.OverSampling = 8;
	options.OutputLightmapLog = true;
	CMemStream edited;
	options.serial(edited);
	seeds.add(edited);
}

const CFuzzTarget target("export_options", read, writeSeeds);

} // namespace

// A zone file imported into a landscape patch object, as the patch converter's import does: the
// zone read, its patches, tiles and colours turned into a patch mesh, which is then bound.
#include "fuzz_target.h"
#include "fuzz_zone.h"
#include "vyx_patch_mesh.h"

using namespace VYXFUZZ;

namespace
{

void importZone(VX3D::CZone& zone)
{
	PatchMesh patch;
	FPatchMesh imported;
	imported.TileSteps = -5;
	int zoneId = 0;
	imported.importZone(&patch, zone, zoneId);
}

const CFuzzTarget target("zone_import", readFuzzZone<importZone>, addFuzzZoneSeeds);

} // namespace

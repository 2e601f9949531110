#include "vyx/3d/tessellation.h"

#include "vyx/3d/landscape_stub_log.h"

namespace VX3D
{

// Stubs until split and merge come with the tessellation.
void CTessFace::updateRefineSplit()
{
	recordLandscapeStub("CTessFace::updateRefineSplit");
	unlinkSelf();
}

void CTessFace::updateRefineMerge()
{
	recordLandscapeStub("CTessFace::updateRefineMerge");
	unlinkSelf();
}

} // namespace VX3D

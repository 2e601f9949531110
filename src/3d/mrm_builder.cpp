/*
 * Checks that the three distances in the parameters strictly increase from a finest one of at
 * least zero, then copies them into the geometry build; the other arguments are not read.
 */
#include "vyx/3d/mrm_builder.h"

#include "vyx/3d/mesh_mrm.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

void CMRMBuilder::compileMRM(const CMesh::CMeshBuild& /* mbuild */, std::vector<CMesh::CMeshBuild*>& /* bsList */,
                             const CMRMParameters& params, CMeshMRMGeomBuild& mrmMesh, uint32 /* numMaxMaterial */)
{
	vxassertmsg(params.DistanceFinest >= 0, ("params.DistanceFinest>=0"));
	vxassert(params.DistanceMiddle > params.DistanceFinest);
	vxassert(params.DistanceCoarsest > params.DistanceMiddle);
	mrmMesh.DistanceFinest = params.DistanceFinest;
	mrmMesh.DistanceMiddle = params.DistanceMiddle;
	mrmMesh.DistanceCoarsest = params.DistanceCoarsest;
}

} // namespace VX3D

// Tangent space for the per-pixel lighting vertex programs: a copy of a mesh build whose
// corners carry a unit tangent (the direction U grows in) in an extra three-coordinate UV set.
#ifndef VX_3D_TANGENT_SPACE_BUILD_H
#define VX_3D_TANGENT_SPACE_BUILD_H

#include "vyx/3d/mesh.h"

namespace VX3D
{

// The tangents go to UV set 1 when the input has UV set 0, else to UV set 0. Always true.
bool BuildTangentSpace(CMesh::CMeshBuild& outMeshBuild, const CMesh::CMeshBuild& inMeshBuild);

} // namespace VX3D

#endif

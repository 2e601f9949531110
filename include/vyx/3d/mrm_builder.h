// The MRM builder: turns a mesh build into the chain of levels of detail of an MRM geometry.
#ifndef VX_3D_MRM_BUILDER_H
#define VX_3D_MRM_BUILDER_H

#include <vector>

#include "vyx/3d/mesh.h"

namespace VX3D
{

class CMeshMRMGeomBuild;

class CMRMParameters
{
public:
	// Distances, in world units, of the finest, the middle and the coarsest LOD.
	float DistanceFinest = 5.f;
	float DistanceMiddle = 30.f;
	float DistanceCoarsest = 200.f;
};

class CMRMBuilder
{
public:
	// Fills the record from the mesh build. Only the distances are produced so far: the
	// simplification itself comes with the builder proper, and the record is left without LOD.
	void compileMRM(const CMesh::CMeshBuild& mbuild, std::vector<CMesh::CMeshBuild*>& bsList,
	                const CMRMParameters& params, CMeshMRMGeomBuild& mrmMesh, uint32 numMaxMaterial);
};

} // namespace VX3D

#endif

// The instance models of mesh shapes; the mesh-block renderer draws them in batches.
#ifndef VX_3D_MESH_BASE_INSTANCE_H
#define VX_3D_MESH_BASE_INSTANCE_H

#include "vyx/3d/transform_shape.h"

namespace VX3D
{

class CMeshBaseInstance : public CTransformShape
{
public:
	// Set by the wind-tree program's initInstance.
	float _WindTreePhase = 0.f;
};

} // namespace VX3D

#endif

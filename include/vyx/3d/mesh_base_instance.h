// The instance models of mesh shapes; the mesh-block renderer draws them in batches.
#ifndef VX_3D_MESH_BASE_INSTANCE_H
#define VX_3D_MESH_BASE_INSTANCE_H

#include "vyx/3d/transform_shape.h"

namespace VX3D
{

class CMeshBaseInstance : public CTransformShape
{
public:
	float getAsyncTextureDistance() const { return _AsyncTextureDistance; }
	void setAsyncTextureDistance(float dist) { _AsyncTextureDistance = dist; }

	// Streamed textures asked by this instance and not loaded yet; the texture manager counts.
	sint32 _AsyncTextureToLoadRefCount = 0;

private:
	float _AsyncTextureDistance = 0.f;
};

} // namespace VX3D

#endif

// CVegetableManager: the vegetation of a landscape, its buffers and its lighting.
#ifndef VX3D_VEGETABLE_MANAGER_H
#define VX3D_VEGETABLE_MANAGER_H

#include "vyx/misc/types_vx.h"

namespace VX3D
{

class IDriver;

// Stub until the vegetation comes: it keeps its settings and lock state and records its calls.
class CVegetableManager
{
public:
	CVegetableManager(VXMISC::uint maxVertexVbHardUnlit, VXMISC::uint maxVertexVbHardLighted,
	                  VXMISC::uint nbBlendLayers = 20, float blendLayerDistMax = 60.f);

	void updateDriver(IDriver* driver);
	void lockBuffers();
	void unlockBuffers();
	void updateLighting();

	VXMISC::uint getMaxVertexVbHardUnlit() const { return _MaxVertexVbHardUnlit; }
	VXMISC::uint getMaxVertexVbHardLighted() const { return _MaxVertexVbHardLighted; }
	VXMISC::uint getNbBlendLayers() const { return _NbBlendLayers; }
	float getBlendLayerDistMax() const { return _BlendLayerDistMax; }
	bool areBuffersLocked() const { return _Locked; }

private:
	VXMISC::uint _MaxVertexVbHardUnlit;
	VXMISC::uint _MaxVertexVbHardLighted;
	VXMISC::uint _NbBlendLayers;
	float _BlendLayerDistMax;
	bool _Locked = false;
};

} // namespace VX3D

#endif

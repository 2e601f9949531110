#include "vyx/3d/vegetable_manager.h"

#include "vyx/3d/landscape_stub_log.h"

using namespace VXMISC;

namespace VX3D
{

// Stub until the vegetation comes: settings and lock state only.
CVegetableManager::CVegetableManager(uint maxVertexVbHardUnlit, uint maxVertexVbHardLighted, uint nbBlendLayers,
                                     float blendLayerDistMax)
    : _MaxVertexVbHardUnlit(maxVertexVbHardUnlit), _MaxVertexVbHardLighted(maxVertexVbHardLighted),
      _NbBlendLayers(nbBlendLayers), _BlendLayerDistMax(blendLayerDistMax)
{
}

void CVegetableManager::updateDriver(IDriver*)
{
	recordLandscapeStub("CVegetableManager::updateDriver");
}

void CVegetableManager::lockBuffers()
{
	_Locked = true;
}

void CVegetableManager::unlockBuffers()
{
	_Locked = false;
}

void CVegetableManager::updateLighting()
{
	recordLandscapeStub("CVegetableManager::updateLighting");
}

} // namespace VX3D

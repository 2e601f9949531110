// The basic scene models that carry no more than their flags yet.
#include "vyx/3d/quad_grid_clip_manager.h"
#include "vyx/3d/scene.h"

namespace VX3D
{

void CQuadGridClipManager::registerBasic()
{
	CScene::registerModel(QuadGridClipManagerClassId, TransformClassId, CQuadGridClipManager::creator);
}

void CQuadGridClipManager::init(float clusterSize, uint numDist, float maxDist, float radiusMax)
{
	_ClusterSize = clusterSize;
	_NumDist = numDist;
	_MaxDist = maxDist;
	_RadiusMax = radiusMax;
}

void CQuadGridClipManager::reset() {}

} // namespace VX3D

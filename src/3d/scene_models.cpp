// The basic scene models that carry no more than their flags yet.
#include "vyx/3d/camera.h"
#include "vyx/3d/scene.h"

namespace VX3D
{

void CCamera::registerBasic()
{
	CScene::registerModel(CameraClassId, TransformClassId, CCamera::creator);
}

} // namespace VX3D

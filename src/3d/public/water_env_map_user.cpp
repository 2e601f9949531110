/*
 * Renders a scene into the faces of a water environment map. The map asks for one face at a time,
 * the helper turns the face number into a camera rotation, and the scene renderer draws with its
 * own camera, then puts the scene's state back.
 */
#include "vyx/3d/water_env_map_user.h"

#include "vyx/3d/driver_user.h"
#include "vyx/3d/u_scene.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

void CWaterEnvMapUser::CWaterEnvMapInternal::render(uint32 face, double time)
{
	vxassert(Driver);
	if (Driver && Render)
		Render->render(face, time, *Driver);
}

void CWaterEnvMapUser::init(uint cubeMapSize, uint projection2DSize, double updateTime)
{
	// The user driver must be set in EnvMap before this call, since it is used here without a
	// test.
	EnvMap.init(cubeMapSize, projection2DSize, updateTime, *EnvMap.Driver->getDriver());
}

CMatrix CWaterEnvMapRenderHelper::faceMatrix(uint face)
{
	const CVector I(1, 0, 0), J(0, 1, 0), K(0, 0, 1);
	CMatrix m;
	switch (face)
	{
		case 0:
			m.setRot(J, -I, -K);
			break;
		case 1:
			m.setRot(-J, I, -K);
			break;
		case 2:
			m.setRot(I, J, -K);
			break;
		case 3:
			m.setRot(-I, -J, -K);
			break;
		case 4:
			m.setRot(-I, K, -J);
			break;
		case 5:
			m.setRot(-I, -K, J);
			break;
		default:
			vxassert(0);
			break;
	}
	return m;
}

void CWaterEnvMapRenderHelper::render(uint face, double time, UDriver& drv)
{
	if (face > 5)
	{
		vxassert(0);
		return;
	}
	doRender(faceMatrix(face), time, drv);
}

void CWaterEnvMapRenderFromUScene::setScene(UScene* scene, UCamera cam)
{
	_Scene = scene;
	_Cam = cam;
	if (scene)
		vxassert(!_Cam.empty());
}

void CWaterEnvMapRenderFromUScene::doRender(const CMatrix& camMatrix, double time, UDriver& drv)
{
	if (!_Scene)
		return;
	preRender(time, drv);
	UCamera oldCam = _Scene->getCam();
	if (_Cam.empty())
		return;
	_Scene->setCam(_Cam);
	_Cam.setTransformMode(UTransformable::DirectMatrix, CMatrix::TRotOrder(4));
	vxassert(!_Cam.empty());
	// The half width equals the near distance, so each side opens by 45 degrees and a face covers
	// exactly 90.
	_Cam.setFrustum(-_NearDist, _NearDist, -_NearDist, _NearDist, _NearDist, _FarDist, true);
	// The faces are mirrored: the culling is turned round while they are drawn.
	const uint32 cull = drv.getCullMode();
	drv.setCullMode(cull == 0 ? 1 : 0);
	// The face matrix carries the rotation only; the position is added to a copy.
	CMatrix camera = camMatrix;
	camera.setPos(_CamPos);
	_Cam.setMatrix(camera);
	const CViewport oldViewport = _Scene->getViewport();
	_Scene->setViewport(CViewport());
	_Scene->beginPartRender();
	_Scene->renderPart(_RenderPart);
	_Scene->endPartRender(true, true);
	_Scene->setViewport(oldViewport);
	drv.setCullMode(cull);
	if (!oldCam.empty())
		_Scene->setCam(oldCam);
	postRender(time, drv);
}

} // namespace VX3D

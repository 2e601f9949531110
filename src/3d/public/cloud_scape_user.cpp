/*
 * Owns a CCloudScape and forwards calls to it, adding the scene's current camera where the engine
 * object needs one. The scene is only borrowed, so it must outlive the last init() or anim().
 */
#include "vyx/3d/cloud_scape_user.h"

#include "vyx/3d/cloud_scape.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

// _CloudScape starts null and is made in the body, once the scene has been checked.
CCloudScapeUser::CCloudScapeUser(CScene* scene) : _CloudScape(nullptr), _Scene(scene)
{
	vxassert(scene);
	_CloudScape = new CCloudScape(scene ? scene->getDriver() : nullptr);
}

CCloudScapeUser::~CCloudScapeUser()
{
	delete _CloudScape;
}

void CCloudScapeUser::init(SCloudScapeSetup* setup)
{
	_CloudScape->init(setup, _Scene->getCam());
}

void CCloudScapeUser::set(SCloudScapeSetup& setup)
{
	_CloudScape->setNewSetup(setup);
}

void CCloudScapeUser::anim(double elapsedTime)
{
	_CloudScape->anim(elapsedTime, _Scene->getCam());
}

void CCloudScapeUser::render()
{
	_CloudScape->render();
}

VXMISC::uint32 CCloudScapeUser::getMemSize()
{
	return _CloudScape->getMemSize();
}

void CCloudScapeUser::setQuality(float quality)
{
	_CloudScape->setQuality(quality);
}

// The rate is a count of half clouds per step, not a time.
void CCloudScapeUser::setCloudUpdateRate(VXMISC::uint32 rate)
{
	_CloudScape->setHalfCloudsPerStep(rate);
}

bool CCloudScapeUser::getSpareFlag()
{
	return _CloudScape->isDebugDisplay();
}

void CCloudScapeUser::setSpareFlag(bool flag)
{
	_CloudScape->setDebugDisplay(flag);
}

} // namespace VX3D

// The public scene over the engine's.
#ifndef VX3D_SCENE_USER_H
#define VX3D_SCENE_USER_H

#include "vyx/3d/scene.h"
#include "vyx/3d/u_scene.h"

namespace VX3D
{

class CDriverUser;

class CSceneUser : public UScene
{
public:
	// Shell until the scene wrapper: the engine scene over the driver, nothing more.
	CSceneUser(CDriverUser* drv, bool bSmallScene);
	~CSceneUser() override;

	UCamera getCam() override { return UCamera(_Scene.getCam()); }
	CScene& getScene() { return _Scene; }

private:
	CDriverUser* _DriverUser;
	CScene _Scene;
};

} // namespace VX3D

#endif

// The public scene.
#ifndef VX3D_U_SCENE_H
#define VX3D_U_SCENE_H

#include "vyx/3d/u_camera.h"

namespace VX3D
{

class UScene
{
public:
	virtual ~UScene() {}
	// The current camera; empty when the scene has none.
	virtual UCamera getCam() = 0;
	// Shell: the other scene operations come with the scene wrapper.
};

} // namespace VX3D

#endif

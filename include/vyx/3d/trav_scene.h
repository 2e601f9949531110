// What every traversal of a scene holds: its scene.
#ifndef VX3D_TRAV_SCENE_H
#define VX3D_TRAV_SCENE_H

#include <vector>

#include "vyx/misc/types_vx.h"

namespace VX3D
{

class CScene;
class CTransform;

class CTravScene
{
public:
	CScene* Scene = nullptr;
};

} // namespace VX3D

#endif

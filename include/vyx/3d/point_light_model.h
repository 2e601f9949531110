// A scene model that carries a dynamic point light.
#ifndef VX3D_POINT_LIGHT_MODEL_H
#define VX3D_POINT_LIGHT_MODEL_H

#include "vyx/3d/point_light.h"
#include "vyx/3d/transform.h"

namespace VX3D
{

class CPointLightModel : public CTransform
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CPointLightModel; }

	CPointLight PointLight;
};

} // namespace VX3D

#endif

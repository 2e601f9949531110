// The description of one light handed to a driver's light slots.
#ifndef VX3D_LIGHT_H
#define VX3D_LIGHT_H

#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CLight
{
public:
	enum TLightType
	{
		DirectionalLight = 0,
		PointLight,
		SpotLight
	};

	VXMISC::sint32 Type = DirectionalLight;
	VXMISC::CRGBA AmbientColor = VXMISC::CRGBA(0, 0, 0, 255);
	VXMISC::CRGBA DiffuseColor = VXMISC::CRGBA(0, 0, 0, 255);
	VXMISC::CRGBA SpecularColor = VXMISC::CRGBA(0, 0, 0, 255);
	VXMISC::CVector Position = VXMISC::CVector(0, 0, 0);
	VXMISC::CVector Direction = VXMISC::CVector(0, 0, 0);
	float SpotExponent = 0;
	float SpotCutoff = 0;
	float AttConstant = 1;
	float AttLinear = 0;
	float AttQuadratic = 0;
};

} // namespace VX3D

#endif

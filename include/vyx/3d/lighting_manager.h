// Dynamic lighting of the models by the scene's point lights.
#ifndef VX3D_LIGHTING_MANAGER_H
#define VX3D_LIGHTING_MANAGER_H

#include "vyx/3d/light_contribution.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{

class CTransform;
class ILogicInfo;

class CLightingManager
{
public:
	// Small grids of 4 cells per side instead of 128.
	explicit CLightingManager(bool bSmallScene);

	VXMISC::uint32 getQuadGridSize() const { return _QuadGridSize; }

	void eraseStaticLightedModel(CTransform* model);
	void insertStaticLightedModel(CTransform* model);
	void computeModelLightContributions(VXMISC::CRGBA sunAmbient, CTransform* model, CLightContribution& lightContrib,
	                                    ILogicInfo* logicInfo);

	void setMaxLightContribution(VXMISC::uint nlights);
	VXMISC::uint getMaxLightContribution() const { return _MaxLightContribution; }
	void setLightTransitionThreshold(float lightTransitionThreshold);
	float getLightTransitionThreshold() const { return _LightTransitionThreshold; }

private:
	VXMISC::uint32 _QuadGridSize;
	VXMISC::uint _MaxLightContribution = 3;
	float _LightTransitionThreshold = 0.1f;
};

} // namespace VX3D

#endif

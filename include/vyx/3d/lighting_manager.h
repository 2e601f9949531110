// Dynamic lighting of the models: the frame's point lights in four grid levels, and for each
// model that asks, its strongest lights, the merged rest and the sun.
#ifndef VX3D_LIGHTING_MANAGER_H
#define VX3D_LIGHTING_MANAGER_H

#include <vector>

#include "vyx/3d/light_contribution.h"
#include "vyx/3d/quad_grid.h"
#include "vyx/misc/bsphere.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{

class CTransform;
class ILogicInfo;

class CLightingManager
{
public:
	enum
	{
		NumLightGrid = 4
	};

	// A light of the grids and its sphere of influence.
	struct CPointLightInfo
	{
		CPointLight* Light = nullptr;
		VXMISC::CBSphere Sphere;
	};

	// Small grids: 4 cells a side at the finest level instead of 128.
	explicit CLightingManager(bool bSmallScene);

	// The side, in cells, of grid level 0; and of any level.
	VXMISC::uint32 getQuadGridSize() const { return _GridSize[0]; }
	VXMISC::uint32 getQuadGridSize(VXMISC::uint32 level) const { return _GridSize[level < NumLightGrid ? level : 0]; }

	// The frozen lightable models, found by the dynamic lights around them.
	void eraseStaticLightedModel(CTransform* model);
	void insertStaticLightedModel(CTransform* model);

	void clearDynamicLights();
	void addDynamicLight(CPointLight* light);
	const std::vector<CPointLight*>& getDynamicLights() const { return _DynamicLightList; }
	// Appends (light, 1) for each dynamic light whose sphere holds the position.
	void getDynamicPointLightList(const VXMISC::CVector& worldPos, std::vector<CPointLightInfluence>& lightList);

	void computeModelLightContributions(VXMISC::CRGBA sunAmbient, CTransform* model, CLightContribution& lightContrib,
	                                    ILogicInfo* logicInfo);

	// At most six.
	void setMaxLightContribution(VXMISC::uint nlights);
	VXMISC::uint getMaxLightContribution() const { return _MaxLightContribution; }
	// Kept when not positive.
	void setNoAttLightRadius(float noAttLightRadius);
	float getNoAttLightRadius() const { return _NoAttLightRadius; }
	void setOutOfAttLightInfFactor(float outOfAttLightInfFactor);
	float getOutOfAttLightInfFactor() const { return _OutOfAttLightInfFactor; }
	// Clamped to [0, 1].
	void setLightTransitionThreshold(float lightTransitionThreshold);
	float getLightTransitionThreshold() const { return _LightTransitionThreshold; }

private:
	CQuadGrid<CTransform*> _StaticLightedModelQuadGrid[NumLightGrid];
	CQuadGrid<CPointLightInfo> _LightQuadGrid[NumLightGrid];
	float _LightQuadGridRadiusLimit[NumLightGrid] = {20.f, 80.f, 320.f, 1280.f};
	VXMISC::uint32 _GridSize[NumLightGrid];
	std::vector<CPointLight*> _DynamicLightList;
	VXMISC::uint _MaxLightContribution = 3;
	float _NoAttLightRadius = 1000.f;
	float _OutOfAttLightInfFactor = 0.1f;
	float _LightTransitionThreshold = 0.1f;
};

} // namespace VX3D

#endif

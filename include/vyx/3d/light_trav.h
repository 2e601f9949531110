// The light pass over the visible lightable models.
#ifndef VX3D_LIGHT_TRAV_H
#define VX3D_LIGHT_TRAV_H

#include "vyx/3d/lighting_manager.h"
#include "vyx/3d/trav_scene.h"

namespace VX3D
{

class CLightTrav : public CTravScene
{
public:
	explicit CLightTrav(bool bSmallScene) : LightingManager(bSmallScene) {}

	CLightingManager LightingManager;
	bool LightingSystemEnabled = false;

	void traverse();
	void reserveLightedList(VXMISC::uint32 numModels) { _LightedList.reserve(numModels); }
	void addLightedModel(CTransform* model) { _LightedList.push_back(model); }
	void clearLightedList() { _LightedList.clear(); }

private:
	std::vector<CTransform*> _LightedList;
};

} // namespace VX3D

#endif

// The light pass: the frame's dynamic lights, then the visible lightable models choose theirs.
#ifndef VX3D_LIGHT_TRAV_H
#define VX3D_LIGHT_TRAV_H

#include "vyx/3d/fast_ptr_list.h"
#include "vyx/3d/lighting_manager.h"
#include "vyx/3d/trav_scene.h"

namespace VX3D
{

class CPointLightModel;

class CLightTrav : public CTravScene
{
public:
	explicit CLightTrav(bool bSmallScene);

	bool LightingSystemEnabled = false;
	CLightingManager LightingManager;

	void traverse();
	// Grows the list to at least that many entries; never shrinks it.
	void reserveLightedList(VXMISC::uint32 numModels);
	void addLightedModel(CTransform* model);
	void clearLightedList() { _CurrentNumVisibleModels = 0; }
	VXMISC::uint32 getNumLightedModels() const { return _CurrentNumVisibleModels; }
	const std::vector<CTransform*>& getLightedList() const { return _LightedList; }
	// With the model's own node.
	void addPointLightModel(CPointLightModel* pl, CFastPtrListNode* node) { _LightModelList.insert(pl, node); }
	VXMISC::uint32 getNumPointLightModels() const { return _LightModelList.size(); }

private:
	std::vector<CTransform*> _LightedList;
	VXMISC::uint32 _CurrentNumVisibleModels = 0;
	CFastPtrList<CPointLightModel> _LightModelList;
};

} // namespace VX3D

#endif

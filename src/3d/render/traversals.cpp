// The short traversals of a frame: hierarchy, animation detail and light.
#include <algorithm>

#include "vyx/3d/anim_detail_trav.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/hrc_trav.h"
#include "vyx/3d/light.h"
#include "vyx/3d/light_trav.h"
#include "vyx/3d/point_light_model.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/transform.h"
#include "vyx/misc/hierarchical_timer.h"

namespace VX3D
{

// The date advances after the hierarchy walk, so code run by updateWorldMatrixRecurs() still sees
// the old value. CAnimDetailTrav::traverse() does the reverse and advances its own date before its
// walk.
void CHrcTrav::traverse()
{
	HTIMER_SCOPE("VX3D_TravHRC");
	_MovingObjects.clear();
	if (Scene && Scene->getRoot())
		Scene->getRoot()->updateWorldMatrixRecurs();
	++CurrentDate;
}

void CAnimDetailTrav::traverseHrcRecurs(CTransform* model)
{
	model->traverseAnimDetail();
	const uint32 n = model->hrcGetNumChildren();
	for (uint32 i = 0; i < n; ++i)
		traverseHrcRecurs(model->hrcGetChild(i));
}

void CAnimDetailTrav::traverse()
{
	HTIMER_SCOPE("VX3D_TravAnimDetail");
	++CurrentDate;
	for (uint32 i = 0; i < _CurrentNumVisibleModels; ++i)
	{
		CTransform* model = _VisibleList[i];
		// A model with an ancestor skeleton is left out here because traverseHrcRecurs() reaches
		// it from that skeleton, after its parent; taking it here too would repeat its work.
		if (!model || model->getAncestorSkeletonModel())
			continue;
		if (model->getStateFlag(CTransform::IsSkeleton))
			traverseHrcRecurs(model);
		else
			model->traverseAnimDetail();
	}
}

CLightTrav::CLightTrav(bool bSmallScene) : LightingManager(bSmallScene), _LightedList(1024, nullptr) {}

void CLightTrav::reserveLightedList(uint32 numModels)
{
	if (_LightedList.size() < numModels)
		_LightedList.resize(numModels, nullptr);
}

void CLightTrav::addLightedModel(CTransform* model)
{
	// reserveLightedList() makes the room when a model is created; if the list is full all the
	// same, it grows by one slot so that the write below stays in range.
	if (_CurrentNumVisibleModels >= _LightedList.size())
		_LightedList.resize(_CurrentNumVisibleModels + 1, nullptr);
	_LightedList[_CurrentNumVisibleModels++] = model;
}

void CLightTrav::traverse()
{
	HTIMER_SCOPE("VX3D_TravLight");
	if (!LightingSystemEnabled)
		return;

	// The merged lights change with the dynamic lights: those models choose again.
	for (uint32 i = 0; i < _CurrentNumVisibleModels; ++i)
		if (CTransform* model = _LightedList[i])
			if (model->getLightContribution().UseMergedPointLight)
				model->resetLighting();

	// The dynamic-lightmap light is off until a point-light model takes it.
	if (IDriver* drv = Scene ? Scene->getDriver() : nullptr)
	{
		CLight off;
		const VXMISC::CRGBA black(0, 0, 0, 255);
		off.setupDirectional(black, black, black, VXMISC::CVector(1, 0, 0));
		drv->setAuxiliaryLight(false, off);
	}

	// The old dynamic lights go first, then the point-light models run, and the lighted models
	// come last, so that they choose among the lights of this frame.
	LightingManager.clearDynamicLights();
	CPointLightModel** lights = _LightModelList.begin();
	for (uint32 i = 0; i < _LightModelList.size(); ++i)
		lights[i]->traverseLight();

	for (uint32 i = 0; i < _CurrentNumVisibleModels; ++i)
		if (CTransform* model = _LightedList[i])
			model->traverseLight();
}

} // namespace VX3D

// The scene's traversals in their plainest form: each walks its list or its roots.
#include <algorithm>

#include "vyx/3d/anim_detail_trav.h"
#include "vyx/3d/clip_trav.h"
#include "vyx/3d/hrc_trav.h"
#include "vyx/3d/light_trav.h"
#include "vyx/3d/load_balancing_trav.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/root_model.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/transform.h"

namespace VX3D
{

void CHrcTrav::traverse()
{
	_MovingObjects.clear();
	if (Scene && Scene->getRoot())
		Scene->getRoot()->updateWorldMatrixRecurs();
	// Advances even without a scene, and after the update, so the models updated above still see
	// the previous date; CAnimDetailTrav advances before its walk.
	++CurrentDate;
}

void CAnimDetailTrav::traverse()
{
	++CurrentDate;
	for (CTransform* model : _VisibleList)
		model->traverseAnimDetail();
}

CLightingManager::CLightingManager(bool bSmallScene) : _QuadGridSize(bSmallScene ? 4 : 128) {}

void CLightingManager::eraseStaticLightedModel(CTransform*) {}

void CLightingManager::insertStaticLightedModel(CTransform*) {}

void CLightingManager::computeModelLightContributions(VXMISC::CRGBA, CTransform*, CLightContribution&, ILogicInfo*) {}

void CLightingManager::setMaxLightContribution(VXMISC::uint nlights)
{
	// A request above VX3D_MAX_LIGHT_CONTRIBUTION is cut to it; 0 is accepted.
	_MaxLightContribution = std::min(nlights, VXMISC::uint(VX3D_MAX_LIGHT_CONTRIBUTION));
}

void CLightingManager::setLightTransitionThreshold(float lightTransitionThreshold)
{
	// Kept within 0 to 1: 1.5 becomes 1 and -0.2 becomes 0.
	_LightTransitionThreshold = std::clamp(lightTransitionThreshold, 0.f, 1.f);
}

void CLightTrav::traverse()
{
	// The list is walked but not cleared here, unlike _MovingObjects in CHrcTrav::traverse().
	for (CTransform* model : _LightedList)
		model->traverseLight();
}

} // namespace VX3D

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
	++CurrentDate;
}

void CClipTrav::buildPyramid()
{
	using VXMISC::CVector;
	const CFrustum& f = ViewFrustum;
	const CVector o(0, 0, 0);
	const CVector lb(f.Left, f.Near, f.Bottom), lt(f.Left, f.Near, f.Top);
	const CVector rb(f.Right, f.Near, f.Bottom), rt(f.Right, f.Near, f.Top);
	const CVector lbF(f.Left, f.Far, f.Bottom), ltF(f.Left, f.Far, f.Top);
	const CVector rbF(f.Right, f.Far, f.Bottom), rtF(f.Right, f.Far, f.Top);
	ViewPlanes.resize(6);
	ViewPlanes[0].makeFromPoints(lt, lb, rt);
	ViewPlanes[1].makeFromPoints(lbF, ltF, rtF);
	if (f.Perspective)
	{
		ViewPlanes[2].makeFromPoints(o, lt, lb);
		ViewPlanes[3].makeFromPoints(o, rt, lt);
		ViewPlanes[4].makeFromPoints(o, rb, rt);
		ViewPlanes[5].makeFromPoints(o, lb, rb);
	}
	else
	{
		ViewPlanes[2].makeFromPoints(lt, ltF, lbF);
		ViewPlanes[3].makeFromPoints(lt, rtF, ltF);
		ViewPlanes[4].makeFromPoints(rt, rbF, rtF);
		ViewPlanes[5].makeFromPoints(lb, lbF, rbF);
	}
	WorldPlanes.resize(6);
	for (size_t i = 0; i < 6; ++i)
		WorldPlanes[i] = ViewPlanes[i] * ViewMatrix;
	FrustumWorldPlanes = WorldPlanes;
}

void CClipTrav::reserveVisibleList(VXMISC::uint32 numModels)
{
	if (_VisibleList.size() < numModels)
		_VisibleList.resize(numModels, nullptr);
}

void CClipTrav::addVisibleModel(CTransform* model)
{
	if (_CurrentNumVisibleModels >= _VisibleList.size())
		_VisibleList.resize(_CurrentNumVisibleModels + 1, nullptr);
	model->_IndexInVisibleList = VXMISC::sint32(_CurrentNumVisibleModels);
	_VisibleList[_CurrentNumVisibleModels++] = model;
}

void CClipTrav::traverse()
{
	++CurrentDate;
	update();
	buildPyramid();
	// Indices of the last frame are forgotten.
	for (VXMISC::uint32 i = 0; i < _CurrentNumVisibleModels; ++i)
		if (_VisibleList[i])
			_VisibleList[i]->_IndexInVisibleList = -1;
	_CurrentNumVisibleModels = 0;
	if (!Scene)
		return;
	Scene->getAnimDetailTrav().clearVisibleList();
	Scene->getLoadBalancingTrav().clearVisibleList();
	Scene->getLightTrav().clearLightedList();
	Scene->getRenderTrav().clearRenderList();
	if (Scene->getRoot())
		Scene->getRoot()->traverseClip();
	if (Scene->getSonsOfAncestorSkeletonModelGroup())
		Scene->getSonsOfAncestorSkeletonModelGroup()->traverseClip();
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
	_MaxLightContribution = std::min(nlights, VXMISC::uint(VX3D_MAX_LIGHT_CONTRIBUTION));
}

void CLightingManager::setLightTransitionThreshold(float lightTransitionThreshold)
{
	_LightTransitionThreshold = std::clamp(lightTransitionThreshold, 0.f, 1.f);
}

void CLightTrav::traverse()
{
	for (CTransform* model : _LightedList)
		model->traverseLight();
}

} // namespace VX3D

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

void CClipTrav::setCamMatrix(const VXMISC::CMatrix& camMatrix)
{
	CamMatrix = camMatrix;
	CamPos = camMatrix.getPos();
	CamLook = camMatrix.getJ();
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

CLoadBalancingTrav::CLoadBalancingTrav()
{
	_DefaultGroup = getLoadBalancingGroup("Default");
}

CLoadBalancingGroup* CLoadBalancingTrav::getLoadBalancingGroup(const std::string& group)
{
	auto it = _Groups.find(group);
	if (it == _Groups.end())
	{
		it = _Groups.emplace(group, CLoadBalancingGroup()).first;
		it->second.Name = group;
	}
	return &it->second;
}

float CLoadBalancingTrav::getNbFaceAsked() const
{
	float n = 0;
	for (const auto& g : _Groups)
		n += g.second.NbFaceAsked;
	return n;
}

void CLoadBalancingTrav::setGroupLoadMaxPolygon(const std::string& group, VXMISC::uint nFaces)
{
	getLoadBalancingGroup(group)->NbFaceWanted = float(nFaces);
}

VXMISC::uint CLoadBalancingTrav::getGroupLoadMaxPolygon(const std::string& group)
{
	return VXMISC::uint(getLoadBalancingGroup(group)->NbFaceWanted);
}

float CLoadBalancingTrav::getGroupNbFaceAsked(const std::string& group) const
{
	auto it = _Groups.find(group);
	return it == _Groups.end() ? 0.f : it->second.NbFaceAsked;
}

void CLoadBalancingTrav::traverse()
{
	for (CTransform* model : _VisibleList)
		model->traverseLoadBalancing();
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

void CRenderTrav::setSunDirection(const VXMISC::CVector& dir)
{
	_SunDirection = dir.normed();
}

void CRenderTrav::addRenderModel(CTransform* model)
{
	model->setIndexInRenderList(VXMISC::uint8(_RenderList.size()));
	_RenderList.push_back(model);
}

void CRenderTrav::removeRenderModel(CTransform* model)
{
	auto it = std::find(_RenderList.begin(), _RenderList.end(), model);
	if (it != _RenderList.end())
		_RenderList.erase(it);
}

void CRenderTrav::traverse(VXMISC::uint32 renderPart, bool /* firstRenderPart */)
{
	if (renderPart & CScene::RenderOpaque)
	{
		_CurrentPassOpaque = true;
		for (CTransform* model : _RenderList)
			if (model->getStateFlag(CTransform::IsOpaque))
				model->traverseRender();
	}
	if (renderPart & CScene::RenderTransparent)
	{
		_CurrentPassOpaque = false;
		for (CTransform* model : _RenderList)
			if (model->getStateFlag(CTransform::IsTransparent))
				model->traverseRender();
	}
	_CurrentPassOpaque = true;
}

} // namespace VX3D

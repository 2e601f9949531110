/*
 * Fits the load of the visible models to a face budget per named group. traverse() visits the
 * models twice: the first pass runs with the groups' asked counts set back to zero, then each
 * group turns wanted over asked into a smoothed ratio, and the second pass runs with those ratios
 * in place. The visible list is a buffer with a separate count of the entries in use, and null
 * entries are skipped.
 */
#include "vyx/3d/load_balancing_trav.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/transform.h"
#include "vyx/misc/hierarchical_timer.h"

namespace VX3D
{

void CLoadBalancingGroup::computeRatioAndSmooth(TPolygonBalancingMode mode)
{
	// The default group has no budget, so its ratio is 1 whatever the mode.
	if (DefaultGroup)
		mode = PolygonBalancingOff;
	float ratio = 1.f;
	if (mode != PolygonBalancingOff && NbFaceAsked != 0.f)
	{
		ratio = float(NbFaceWanted) / NbFaceAsked;
		if (mode == PolygonBalancingClamp)
			ratio = std::clamp(ratio, 0.f, 1.f);
	}
	if (mode != _PrecPolygonBalancingMode)
	{
		_ValueSmoother.init(50);
		_PrecPolygonBalancingMode = mode;
	}
	if (mode != PolygonBalancingOff)
	{
		if (std::isfinite(ratio))
			_ValueSmoother.addValue(ratio);
		float smooth = _ValueSmoother.getSmoothValue();
		// The average lags behind a sudden load, so its history is dropped once the result would
		// pass the budget by more than 10%. With 5000 faces wanted, 10000 asked and a smooth value
		// of 0.8, 8000 exceeds 5500 and the average restarts at 0.5 * 1.1 = 0.55.
		if (smooth * NbFaceAsked > float(NbFaceWanted) * 1.1f)
		{
			_ValueSmoother.reset();
			smooth = ratio * 1.1f;
			_ValueSmoother.addValue(smooth);
		}
		ratio = smooth;
	}
	_FaceRatio = ratio;
}

CLoadBalancingTrav::CLoadBalancingTrav() : _VisibleList(1024, nullptr)
{
	// This pointer into _Groups is kept, so an entry must not move when other groups are added.
	_DefaultGroup = getLoadBalancingGroup("Default");
	_DefaultGroup->DefaultGroup = true;
}

void CLoadBalancingTrav::reserveVisibleList(VXMISC::uint32 numModels)
{
	if (_VisibleList.size() < numModels)
		_VisibleList.resize(numModels, nullptr);
}

void CLoadBalancingTrav::addVisibleModel(CTransform* model)
{
	if (_CurrentNumVisibleModels >= _VisibleList.size())
		_VisibleList.resize(_CurrentNumVisibleModels + 1, nullptr);
	_VisibleList[_CurrentNumVisibleModels++] = model;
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

void CLoadBalancingTrav::setGroupNbFaceWanted(const std::string& group, VXMISC::uint nFaces)
{
	getLoadBalancingGroup(group)->NbFaceWanted = nFaces;
}

VXMISC::uint CLoadBalancingTrav::getGroupNbFaceWanted(const std::string& group)
{
	return getLoadBalancingGroup(group)->NbFaceWanted;
}

float CLoadBalancingTrav::getGroupNbFaceAsked(const std::string& group) const
{
	auto it = _Groups.find(group);
	return it == _Groups.end() ? 0.f : it->second.NbFaceAsked;
}

void CLoadBalancingTrav::traverse()
{
	HTIMER_SCOPE("VX3D_TravLoadBalancing");
	update();
	for (auto& g : _Groups)
		g.second.NbFaceAsked = 0.f;
	_LoadPass = 0;
	for (VXMISC::uint32 i = 0; i < _CurrentNumVisibleModels; ++i)
		if (_VisibleList[i])
			_VisibleList[i]->traverseLoadBalancing();
	_SumNbFacePass0 = 0.f;
	for (auto& g : _Groups)
	{
		g.second.computeRatioAndSmooth(PolygonBalancingMode);
		_SumNbFacePass0 += g.second.NbFaceAsked;
	}
	_LoadPass = 1;
	for (VXMISC::uint32 i = 0; i < _CurrentNumVisibleModels; ++i)
		if (_VisibleList[i])
			_VisibleList[i]->traverseLoadBalancing();
}

} // namespace VX3D

// The load-balancing pass: polygon budgets shared within named groups.
#ifndef VX3D_LOAD_BALANCING_TRAV_H
#define VX3D_LOAD_BALANCING_TRAV_H

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "vyx/3d/camera_trav.h"
#include "vyx/3d/trav_scene.h"

namespace VX3D
{

// A running mean of the last values added.
class CValueSmoother
{
public:
	explicit CValueSmoother(VXMISC::uint n = 50) { init(n); }
	void init(VXMISC::uint n)
	{
		_Values.assign(n, 0.f);
		reset();
	}
	void reset()
	{
		std::fill(_Values.begin(), _Values.end(), 0.f);
		_CurIndex = 0;
		_NumFilled = 0;
		_Sum = 0.f;
		_LastValue = 0.f;
	}
	void addValue(float x)
	{
		if (_Values.empty())
			return;
		_Sum += x - _Values[_CurIndex];
		_Values[_CurIndex] = x;
		_CurIndex = (_CurIndex + 1) % VXMISC::uint(_Values.size());
		if (_NumFilled < _Values.size())
			++_NumFilled;
		_LastValue = x;
	}
	float getSmoothValue() const { return _NumFilled ? _Sum / float(_NumFilled) : 0.f; }
	VXMISC::uint getNumFilled() const { return _NumFilled; }

private:
	std::vector<float> _Values;
	VXMISC::uint _CurIndex = 0;
	VXMISC::uint _NumFilled = 0;
	float _Sum = 0.f;
	float _LastValue = 0.f;
};

class CLoadBalancingGroup
{
public:
	enum TPolygonBalancingMode
	{
		PolygonBalancingOff = 0,
		PolygonBalancingOn,
		PolygonBalancingClamp,
		CountPolygonBalancing
	};

	std::string Name;
	bool DefaultGroup = false;
	// Pass 0: what the group's models would draw.
	float NbFaceAsked = 0.f;
	VXMISC::uint32 NbFaceWanted = 20000;

	float getFaceRatio() const { return _FaceRatio; }
	void computeRatioAndSmooth(TPolygonBalancingMode mode);

private:
	float _FaceRatio = 1.f;
	CValueSmoother _ValueSmoother;
	TPolygonBalancingMode _PrecPolygonBalancingMode = PolygonBalancingOff;
};

class CLoadBalancingTrav : public CTravScene, public CCameraTrav
{
public:
	CLoadBalancingTrav();

	CLoadBalancingGroup::TPolygonBalancingMode PolygonBalancingMode = CLoadBalancingGroup::PolygonBalancingOff;

	void setPolygonBalancingMode(CLoadBalancingGroup::TPolygonBalancingMode mode) { PolygonBalancingMode = mode; }
	CLoadBalancingGroup::TPolygonBalancingMode getPolygonBalancingMode() const { return PolygonBalancingMode; }

	void traverse();
	// 0 or 1; the models read it in traverseLoadBalancing.
	VXMISC::uint32 getLoadPass() const { return _LoadPass; }
	// Grows the list to at least that many entries; never shrinks it.
	void reserveVisibleList(VXMISC::uint32 numModels);
	void addVisibleModel(CTransform* model);
	void clearVisibleList() { _CurrentNumVisibleModels = 0; }

	// The group of that name, created when missing.
	CLoadBalancingGroup* getLoadBalancingGroup(const std::string& group);
	CLoadBalancingGroup* getDefaultGroup() { return _DefaultGroup; }
	// The pass-0 faces of every group at the last traversal.
	float getNbFaceAsked() const { return _SumNbFacePass0; }
	void setGroupNbFaceWanted(const std::string& group, VXMISC::uint nFaces);
	VXMISC::uint getGroupNbFaceWanted(const std::string& group);
	void setGroupLoadMaxPolygon(const std::string& group, VXMISC::uint nFaces) { setGroupNbFaceWanted(group, nFaces); }
	VXMISC::uint getGroupLoadMaxPolygon(const std::string& group) { return getGroupNbFaceWanted(group); }
	// 0 for a missing group, which is not created.
	float getGroupNbFaceAsked(const std::string& group) const;

private:
	VXMISC::uint32 _LoadPass = 0;
	float _SumNbFacePass0 = 0.f;
	CLoadBalancingGroup* _DefaultGroup;
	std::map<std::string, CLoadBalancingGroup> _Groups;
	std::vector<CTransform*> _VisibleList;
	VXMISC::uint32 _CurrentNumVisibleModels = 0;
};

} // namespace VX3D

#endif

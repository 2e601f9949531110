// The load-balancing pass: polygon budgets shared within named groups.
#ifndef VX3D_LOAD_BALANCING_TRAV_H
#define VX3D_LOAD_BALANCING_TRAV_H

#include <map>
#include <string>

#include "vyx/3d/frustum.h"
#include "vyx/3d/trav_scene.h"
#include "vyx/misc/matrix.h"

namespace VX3D
{

class CLoadBalancingGroup
{
public:
	std::string Name;
	float NbFaceWanted = 20000.f;
	float NbFaceAsked = 0.f;
};

class CLoadBalancingTrav : public CTravScene
{
public:
	CLoadBalancingTrav();

	CFrustum ViewFrustum;
	VXMISC::CMatrix CamMatrix;

	void setFrustum(const CFrustum& frustum) { ViewFrustum = frustum; }
	void setCamMatrix(const VXMISC::CMatrix& camMatrix) { CamMatrix = camMatrix; }

	void traverse();
	void reserveVisibleList(VXMISC::uint32 numModels) { _VisibleList.reserve(numModels); }
	void addVisibleModel(CTransform* model) { _VisibleList.push_back(model); }
	void clearVisibleList() { _VisibleList.clear(); }

	// The group of that name, created when missing.
	CLoadBalancingGroup* getLoadBalancingGroup(const std::string& group);
	CLoadBalancingGroup* getDefaultGroup() { return _DefaultGroup; }
	float getNbFaceAsked() const;
	void setGroupLoadMaxPolygon(const std::string& group, VXMISC::uint nFaces);
	VXMISC::uint getGroupLoadMaxPolygon(const std::string& group);
	float getGroupNbFaceAsked(const std::string& group) const;

private:
	std::map<std::string, CLoadBalancingGroup> _Groups;
	CLoadBalancingGroup* _DefaultGroup;
	std::vector<CTransform*> _VisibleList;
};

} // namespace VX3D

#endif

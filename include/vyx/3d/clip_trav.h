// The clip pass: which models are visible this frame, and the traversals' lists of them.
#ifndef VX3D_CLIP_TRAV_H
#define VX3D_CLIP_TRAV_H

#include "vyx/3d/frustum.h"
#include "vyx/3d/trav_scene.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CCamera;
class CCluster;
class CQuadGridClipManager;

class CClipTrav : public CTravScene
{
public:
	CFrustum ViewFrustum;
	CCamera* Camera = nullptr;
	VXMISC::CMatrix CamMatrix;
	VXMISC::CVector CamPos = VXMISC::CVector::Zero;
	CCluster* RootCluster = nullptr;
	bool ForceNoFrustumClip = false;
	VXMISC::uint64 CurrentDate = 0;
	// The world-space pyramid (outside in front), six planes.
	std::vector<VXMISC::CPlane> WorldFrustumPyramid;
	VXMISC::CVector CamLook = VXMISC::CVector::AxisJ;

	std::vector<CTransform*> _VisibleList;
	VXMISC::uint32 _CurrentNumVisibleModels = 0;

	void setFrustum(const CFrustum& frustum) { ViewFrustum = frustum; }
	void setCamMatrix(const VXMISC::CMatrix& camMatrix);
	void setQuadGridClipManager(CQuadGridClipManager* manager) { _QuadGridClipManager = manager; }
	CQuadGridClipManager* getQuadGridClipManager() const { return _QuadGridClipManager; }
	void setRootCluster(CCluster* cluster) { RootCluster = cluster; }
	void registerCluster(CCluster*) {}
	void unregisterCluster(CCluster*) {}

	void traverse();
	void reserveVisibleList(VXMISC::uint32 numModels);
	// Stores the model's index in it.
	void addVisibleModel(CTransform* model);

private:
	CQuadGridClipManager* _QuadGridClipManager = nullptr;
};

} // namespace VX3D

#endif

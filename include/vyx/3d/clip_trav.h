// The clip pass: which models are visible this frame, and the traversals' lists of them.
#ifndef VX3D_CLIP_TRAV_H
#define VX3D_CLIP_TRAV_H

#include "vyx/3d/camera_trav.h"
#include "vyx/3d/trav_scene.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CCamera;
class CCluster;
class CQuadGridClipManager;

class CClipTrav : public CTravScene, public CCameraTrav
{
public:
	CCamera* Camera = nullptr;
	CCluster* RootCluster = nullptr;
	bool ForceNoFrustumClip = false;
	VXMISC::uint64 CurrentDate = 0;
	// The pyramid in camera space and in world space (outside in front), six planes each.
	std::vector<VXMISC::CPlane> ViewPlanes = std::vector<VXMISC::CPlane>(6);
	std::vector<VXMISC::CPlane> WorldPlanes = std::vector<VXMISC::CPlane>(6);
	std::vector<VXMISC::CPlane> FrustumWorldPlanes = std::vector<VXMISC::CPlane>(6);

	std::vector<CTransform*> _VisibleList;
	VXMISC::uint32 _CurrentNumVisibleModels = 0;

	void setQuadGridClipManager(CQuadGridClipManager* manager) { _QuadGridClipManager = manager; }
	CQuadGridClipManager* getQuadGridClipManager() const { return _QuadGridClipManager; }
	void setRootCluster(CCluster* cluster) { RootCluster = cluster; }
	void registerCluster(CCluster*) {}
	void unregisterCluster(CCluster*) {}

	void traverse();
	// The view planes of the frustum, and their world form through the view matrix.
	void buildPyramid();
	void reserveVisibleList(VXMISC::uint32 numModels);
	// Stores the model's index in it.
	void addVisibleModel(CTransform* model);

private:
	CQuadGridClipManager* _QuadGridClipManager = nullptr;
};

} // namespace VX3D

#endif

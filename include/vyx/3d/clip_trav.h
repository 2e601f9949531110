// The clip pass: which models are visible this frame, and the traversals' lists of them.
#ifndef VX3D_CLIP_TRAV_H
#define VX3D_CLIP_TRAV_H

#include <utility>
#include <vector>

#include "vyx/3d/camera_trav.h"
#include "vyx/3d/quad_grid.h"
#include "vyx/3d/trav_scene.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CCamera;
class CCluster;
class CQuadGridClipManager;
class CSkeletonModel;

class CClipTrav : public CTravScene, public CCameraTrav
{
public:
	CClipTrav();

	CCamera* Camera = nullptr;
	CCluster* RootCluster = nullptr;
	bool ForceNoFrustumClip = false;
	// Set while a clip cluster shows models that lie wholly in the view.
	bool SkipFrustumTest = false;
	// The clip date: raised at the start of every walk.
	VXMISC::uint64 CurrentDate = 0;
	// The pyramid in camera space and in world space (outside in front), six planes each.
	std::vector<VXMISC::CPlane> ViewPlanes = std::vector<VXMISC::CPlane>(6);
	std::vector<VXMISC::CPlane> WorldPlanes = std::vector<VXMISC::CPlane>(6);
	std::vector<VXMISC::CPlane> FrustumWorldPlanes = std::vector<VXMISC::CPlane>(6);
	// Every cluster of the scene's instance groups, by its world box: 64 x 64 cells of 16.
	CQuadGrid<CCluster*> ClusterGrid;
	// While tracking, the clusters the last walk visited.
	bool TrackVisibleClusters = false;
	std::vector<CCluster*> VisibleClusters;
	// The working list of balanceSkeletonLodCharacters, kept between frames.
	std::vector<std::pair<VXMISC::uint32, CSkeletonModel*>> SkeletonPriorities;

	std::vector<CTransform*> _VisibleList;
	VXMISC::uint32 _CurrentNumVisibleModels = 0;

	void setQuadGridClipManager(CQuadGridClipManager* manager) { _QuadGridClipManager = manager; }
	void setClipManager(CQuadGridClipManager* manager) { _QuadGridClipManager = manager; }
	CQuadGridClipManager* getQuadGridClipManager() const { return _QuadGridClipManager; }
	void setRootCluster(CCluster* cluster) { RootCluster = cluster; }
	// Into and out of the cluster grid.
	void registerCluster(CCluster* cluster) { insertClusterInGrid(cluster); }
	void unregisterCluster(CCluster* cluster) { eraseClusterFromGrid(cluster); }
	void insertClusterInGrid(CCluster* cluster);
	void eraseClusterFromGrid(CCluster* cluster);
	// The innermost clusters holding the point, or the root cluster; true.
	bool findClustersAt(std::vector<CCluster*>& clusters, const VXMISC::CVector& pos);
	// The same into an emptied list.
	void fullSearch(std::vector<CCluster*>& clusters, const VXMISC::CVector& pos)
	{
		clusters.clear();
		findClustersAt(clusters, pos);
	}

	void setTrackVisibleClusters(bool track) { TrackVisibleClusters = track; }
	bool isTrackingVisibleClusters() const { return TrackVisibleClusters; }
	void recordVisibleCluster(CCluster* cluster) { VisibleClusters.push_back(cluster); }
	const std::vector<CCluster*>& getVisibleClusters() const { return VisibleClusters; }

	void traverse();
	// The view planes of the frustum, and their world form through the view matrix.
	void buildPyramid();
	void reserveVisibleList(VXMISC::uint32 numModels);
	// Stores the model's index in it.
	void addVisibleModel(CTransform* model);
	// The skeletons beyond the scene's full-form count show their LOD characters.
	void balanceSkeletonLodCharacters();
	// Lists the casters seen this frame with the shadow map manager, moves every caster's fades
	// and lets the manager choose the maps to regenerate.
	void clipShadowCasters();

private:
	// The moving models re-filed into the clusters that now hold them.
	void refileMovingObjects();

	CQuadGridClipManager* _QuadGridClipManager = nullptr;
};

} // namespace VX3D

#endif

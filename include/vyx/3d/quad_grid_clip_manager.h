// Clips the moving shape models of the open world through a window of square cells on the ground
// plane that follows the camera.
#ifndef VX3D_QUAD_GRID_CLIP_MANAGER_H
#define VX3D_QUAD_GRID_CLIP_MANAGER_H

#include <vector>

#include "vyx/3d/fast_ptr_list.h"
#include "vyx/3d/transform.h"

namespace VX3D
{

class CClipTrav;
class CQuadGridClipCluster;

class CQuadGridClipManager : public CTransform
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CQuadGridClipManager; }

	CQuadGridClipManager();
	~CQuadGridClipManager() override;

	void init(float clusterSize, uint numDist, float maxDist, float radiusMax);
	// Deletes every cell, its models going back under the root cluster.
	void reset();

	// Moves the window of cells around the camera.
	virtual void updateClustersFromCamera(const CVector& camPos);
	// Files the model in the cell under its centre; false outside the window.
	virtual bool linkModel(CTransform* model);

	void updateWorldMatrixRecurs() override {}
	void traverseClip() override;
	void traverseAnimDetail() override {}
	void traverseLoadBalancing() override {}
	void traverseLight() override {}
	void traverseRender() override {}
	void profileRender() override {}

	// Statistics on the info log.
	void profile() const;

	float getClusterSize() const { return ClusterSize; }
	uint getNumDist() const { return uint(NumDist); }
	float getMaxDist() const { return MaxDist; }
	float getRadiusMax() const { return RadiusMax; }
	sint32 getX() const { return _X; }
	sint32 getY() const { return _Y; }
	sint32 getWidth() const { return _Width; }
	sint32 getHeight() const { return _Height; }
	// The cell (x, y) of the window, or null outside it.
	CQuadGridClipCluster* getCell(sint32 x, sint32 y) const;
	uint32 getNumNotEmptyCells() const { return NotEmptyCells.size(); }

	void deleteCaseModels(CClipTrav* clipTrav, sint32 x, sint32 y);
	void newCaseModels(CQuadGridClipCluster*& cluster, const CAABBox& box);

private:
	float ClusterSize = 0.f;
	float RadiusMax = 0.f;
	float MaxDist = 0.f;
	sint32 NumDist = 0;
	sint32 _X = 0;
	sint32 _Y = 0;
	sint32 _Width = 0;
	sint32 _Height = 0;
	std::vector<CQuadGridClipCluster*> Cells;
	CFastPtrList<CQuadGridClipCluster> NotEmptyCells;
};

} // namespace VX3D

#endif

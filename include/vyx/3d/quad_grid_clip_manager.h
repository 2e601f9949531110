// Clips the frozen models of a scene through a grid of clusters.
#ifndef VX3D_QUAD_GRID_CLIP_MANAGER_H
#define VX3D_QUAD_GRID_CLIP_MANAGER_H

#include "vyx/3d/transform.h"

namespace VX3D
{

class CQuadGridClipManager : public CTransform
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CQuadGridClipManager; }

	void init(float clusterSize, uint numDist, float maxDist, float radiusMax);
	// Deletes the clip cases and their clusters.
	void reset();

	// What the clip traversal asks each frame, until the manager's cells come: the cells around the
	// camera follow it (nothing yet), and a moving model asks to be filed in them (refused yet).
	virtual void updateClustersFromCamera(const CVector& /* camPos */) {}
	virtual bool linkModel(CTransform* /* model */) { return false; }

	float getClusterSize() const { return _ClusterSize; }
	uint getNumDist() const { return _NumDist; }
	float getMaxDist() const { return _MaxDist; }
	float getRadiusMax() const { return _RadiusMax; }

private:
	float _ClusterSize = 0.f;
	uint _NumDist = 0;
	float _MaxDist = 0.f;
	float _RadiusMax = 0.f;
};

} // namespace VX3D

#endif

// A cell of an instance group's cluster system.
#ifndef VX3D_CLUSTER_H
#define VX3D_CLUSTER_H

#include <string>
#include <vector>

#include "vyx/3d/quad_grid.h"
#include "vyx/3d/transform.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/plane.h"

namespace VX3D
{

class CInstanceGroup;

// Until portal clusters come (their portals, sound and record), a cluster is its volume, its
// father and its place in the clip traversal's grid; its clip walk visits its clip sons.
class CCluster : public CTransform
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CCluster; }

	CCluster();
	// Leaves the clip traversal's grid when still in it.
	~CCluster() override;

	std::string Name;
	// The group whose cluster system holds this cluster.
	CInstanceGroup* Group = nullptr;
	// The father in the group's cluster tree, or null; not owned.
	CCluster* FatherCluster = nullptr;
	// Where the cluster sits in the clip traversal's grid; a null node when out of it.
	CQuadGrid<CCluster*>::CIterator GridIterator;
	// The volume (planes facing outwards) and its box, local and world.
	std::vector<VXMISC::CPlane> _LocalVolume;
	std::vector<VXMISC::CPlane> _Volume;
	CAABBox LocalBox;
	CAABBox WorldBox;
	// Set by the clip traversal while the camera stands in it.
	bool CameraInside = false;

	// A plane of the hull from a triangle in the local frame.
	bool makeVolume(const CVector& p1, const CVector& p2, const CVector& p3);
	// Plane by plane within 0.005.
	bool isIn(const CVector& p) const;
	// The sphere touches or enters the volume.
	bool isIn(const CVector& center, float radius) const;
	// The world volume and box from the local ones.
	void setWorldMatrix(const CMatrix& m);

	// The hierarchy update, then the world volume; a cluster with a volume that sits in the grid
	// is filed again there when its world matrix changed.
	void updateWorldMatrixRecurs() override;
	// Visits the clip sons, recording the cluster when the traversal tracks visible clusters.
	void traverseClip() override;
};

} // namespace VX3D

#endif

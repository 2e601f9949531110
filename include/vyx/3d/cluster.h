// A cell of an instance group's cluster system: a convex volume with its portals, its father and
// children, its sound group and environment effect, and its clip and ray walks.
#ifndef VX3D_CLUSTER_H
#define VX3D_CLUSTER_H

#include <string>
#include <vector>

#include "vyx/3d/quad_grid.h"
#include "vyx/3d/transform.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/string_mapper.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

class CInstanceGroup;
class CPortal;

class CCluster : public CTransform
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CCluster; }

	CCluster();
	// Leaves its father, its children, and the clip traversal's grid when still in it.
	~CCluster() override;

	// Where the cluster sits in the clip traversal's grid; a null node when out of it.
	CQuadGrid<CCluster*>::CIterator GridIterator;
	std::string ClusterName;
	// Visibility and sound between this cluster and its father.
	bool SeesFather = false;
	bool SeenFromFather = false;
	bool HearsFather = false;
	bool HeardFromFather = false;
	// The cluster tree of the group; not owned.
	CCluster* FatherCluster = nullptr;
	std::vector<CCluster*> ChildClusters;
	// The group whose cluster system holds this cluster.
	CInstanceGroup* OwnerGroup = nullptr;
	// Portals touching the cluster; not owned.
	std::vector<CPortal*> Portals;
	// The volume (planes facing outwards) and its box, local and world.
	CAABBox LocalBox;
	std::vector<VXMISC::CPlane> _LocalVolume;
	CAABBox WorldBox;
	std::vector<VXMISC::CPlane> _Volume;
	VXMISC::TTextId SoundGroupId = nullptr;
	VXMISC::TTextId EnvironmentFxId = nullptr;
	// Set while a walk is inside the cluster.
	bool Visited = false;
	// Set by the clip traversal while the camera stands in it.
	bool CameraInside = false;

	void setSoundGroup(const std::string& soundGroup);
	void setSoundGroup(VXMISC::TTextId id) { SoundGroupId = id; }
	const std::string& getSoundGroup() const;
	VXMISC::TTextId getSoundGroupId() const { return SoundGroupId; }
	void setEnvironmentFx(const std::string& environmentFx);
	void setEnvironmentFx(VXMISC::TTextId id) { EnvironmentFxId = id; }
	const std::string& getEnvironmentFx() const;
	VXMISC::TTextId getEnvironmentFxId() const { return EnvironmentFxId; }

	// A plane of the hull from a triangle in the local frame; false when the triangle lies wholly
	// outside a plane already there.
	bool makeVolume(const VXMISC::CVector& p1, const VXMISC::CVector& p2, const VXMISC::CVector& p3);
	// Plane by plane within 0.005.
	bool isIn(const VXMISC::CVector& p) const;
	// The sphere touches or enters the volume.
	bool isIn(const VXMISC::CVector& center, float radius) const;
	// Some corner of the box behind each plane.
	bool isIn(const CAABBox& box) const;
	// Some part of the segment inside; both ends are clipped to it.
	bool isIn(VXMISC::CVector& p1, VXMISC::CVector& p2) const;

	void resetPortalLinks() { Portals.clear(); }
	void linkPortal(CPortal* portal) { Portals.push_back(portal); }
	void unlinkPortal(CPortal* portal);
	void unlinkFromParent();
	void unlinkChildren();

	// The world volume and box from the local ones.
	void setWorldMatrix(const CMatrix& m);
	// Bakes the matrix into both volumes and boxes.
	void applyMatrix(const CMatrix& m);

	// The hierarchy update, then the world volume and the portals; a cluster with a volume that
	// sits in the grid is filed again there when its world matrix changed.
	void updateWorldMatrixRecurs() override;
	void traverseClip() override;
	bool clip() override { return true; }
	// The walk through the portals, the father and the children, narrowing the clip pyramid.
	void traverseClipFrom(CCluster* caller);
	// The clusters a segment reaches from this one, each once.
	void walkRay(const VXMISC::CVector& start, const VXMISC::CVector& end, std::vector<CCluster*>& clusters);

	// The cluster record, version 3 (0 to 3 read).
	void serial(VXMISC::IStream& f);
};

} // namespace VX3D

#endif

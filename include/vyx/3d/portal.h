// A portal: a planar convex polygon joining at most two clusters, through which one is seen or
// heard from the other.
#ifndef VX3D_PORTAL_H
#define VX3D_PORTAL_H

#include <string>
#include <vector>

#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/string_mapper.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

class CCluster;

class CPortal
{
public:
	CPortal();

	// Takes the first free side; false when both are taken.
	bool attachCluster(CCluster* cluster);
	int clusterCount() const;
	void clearClusters();
	CCluster* getCluster(int side) const { return side >= 0 && side < 2 ? _Sides[side] : nullptr; }

	// At least 3 points, every point from the fourth on within 0.005 of the plane of the first
	// three; false leaves the portal as it was. Sets both the local and the world polygon.
	bool setPolygon(const std::vector<VXMISC::CVector>& poly);
	void getPolygon(std::vector<VXMISC::CVector>& dest) const { dest = _PolyLocal; }
	const std::vector<VXMISC::CVector>& getWorldPolygon() const { return _PolyWorld; }

	void setName(const std::string& name) { _PortalName = name; }
	const std::string& getName() const { return _PortalName; }
	void open(bool opened) { _IsOpen = opened; }
	bool isOpened() const { return _IsOpen; }

	void setOcclusionModel(const std::string& name);
	void setOpenOcclusionModel(const std::string& name);
	// The model's name; empty for the null id.
	std::string getOcclusionModel() const;
	std::string getOpenOcclusionModel() const;
	VXMISC::TTextId getOcclusionModelId() const { return _OcclusionModel; }
	VXMISC::TTextId getOpenOcclusionModelId() const { return _OpenOcclusionModel; }

	// Narrows the pyramid (planes facing outwards) to the world polygon seen from the observer:
	// planes 0 and 1 are kept, one plane per point of the clipped polygon follows. False, the
	// pyramid unchanged, when the portal is closed or nothing of it is left inside the pyramid.
	bool narrowPyramid(const VXMISC::CVector& observer, std::vector<VXMISC::CPlane>& pyramid) const;
	// The point lies on the front side of the world polygon.
	bool facesPoint(const VXMISC::CVector& p) const;
	// The segment passes through the world polygon.
	bool crossedBySegment(const VXMISC::CVector& start, const VXMISC::CVector& end) const;

	// The world polygon is the local one placed by the matrix.
	void applyMatrix(const VXMISC::CMatrix& m);

	void serial(VXMISC::IStream& f);

private:
	CCluster* _Sides[2];
	std::string _PortalName;
	bool _IsOpen;
	std::vector<VXMISC::CVector> _PolyLocal;
	std::vector<VXMISC::CVector> _PolyWorld;
	VXMISC::TTextId _OcclusionModel;
	VXMISC::TTextId _OpenOcclusionModel;
};

} // namespace VX3D

#endif

// One side of one grid cell on the border of a zone: its vertices in the edge's own frame (start
// corner at the origin, end corner at (cell size, 0)), with where it lies in its zone.
#ifndef VX_KEST_ZONE_EDGE_H
#define VX_KEST_ZONE_EDGE_H

#include <vector>

#include "vyx/misc/matrix.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/vector.h"

namespace VXKEST
{

class CKestConfig;
class CKestErrorReport;

class CZoneEdge
{
public:
	// Takes the five values when the first vertex lies on the start corner and the last on the
	// end corner, within the snap; else one entry (16, 0, -1) and false, the edge unchanged.
	bool build(const std::vector<VXMISC::CVector>& theEdge, const std::vector<VXMISC::uint32>& theId,
	           VXMISC::uint32 rotation, VXMISC::sint32 offsetX, VXMISC::sint32 offsetY, const CKestConfig& config,
	           CKestErrorReport& errors);
	// The edge looks the same from both ends: every vertex has another one near its mirror.
	bool checkSymmetry(const CKestConfig& config, CKestErrorReport& errors) const;
	// Vertex by vertex against other; entries name other's vertex ids; errors is not cleared.
	bool checkSameAs(const CZoneEdge& other, const CKestConfig& config, CKestErrorReport& errors) const;
	// The same edge read from its other end.
	void reverse(const CKestConfig& config);
	// The local frame to zone space, anchored on the grid corner of the offset.
	void computeMatrix(VXMISC::CMatrix& matrix, const CKestConfig& config) const;

	void serial(VXMISC::IStream& s);

	const std::vector<VXMISC::CVector>& getVertices() const { return _Vertices; }
	const std::vector<VXMISC::uint32>& getVertexIds() const { return _VerticesId; }
	VXMISC::uint32 getRotation() const { return _Rotation; }
	VXMISC::sint32 getOffsetX() const { return _OffsetX; }
	VXMISC::sint32 getOffsetY() const { return _OffsetY; }

private:
	std::vector<VXMISC::CVector> _Vertices;
	std::vector<VXMISC::uint32> _VerticesId;
	VXMISC::uint32 _Rotation = 0;
	VXMISC::sint32 _OffsetX = 0;
	VXMISC::sint32 _OffsetY = 0;
};

} // namespace VXKEST

#endif

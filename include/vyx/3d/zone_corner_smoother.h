// Which patch corners of a zone may smooth the displacement noise: those whose edges are all
// smooth and whose vertex is an inner vertex of four patch corners or lies on a multiple bind.
#ifndef VX_ZONE_CORNER_SMOOTHER_H
#define VX_ZONE_CORNER_SMOOTHER_H

#include <map>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VX3D
{

class CZone;
class CPatch;
class CTessVertex;

class CZoneCornerSmoother
{
public:
	// Sets the corner smooth flag of every patch of zone; the neighbour zones (whose patches may
	// share corners with it) are only read.
	void computeAllCornerSmoothFlags(CZone* zone, std::vector<CZone*> neighborZones);

private:
	struct CCornerVertexInfo
	{
		VXMISC::sint32 CornerCount = 0;
		bool OnBind = false;
		bool AllEdgesSmooth = true;
	};
	struct CPatchFlags
	{
		bool SmoothEdge[4];
		bool CornerOnBind[4];
	};

	static CPatchFlags collectPatchFlags(const CPatch& patch);
	void addCorner(VXMISC::sint32 vertex, int corner, const CPatchFlags& flags);

	std::map<VXMISC::sint32, CCornerVertexInfo> _VertexInfos;
	std::map<const CTessVertex*, VXMISC::sint32> _VertexMap;
};

} // namespace VX3D

#endif

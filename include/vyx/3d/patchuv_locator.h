// CPatchUVLocator: carries a point given in the tile coordinates of a patch (S in 0..OrderS,
// T in 0..OrderT), near or beyond one of its edges, into the neighbour patch that covers it.
#ifndef VX3D_PATCHUV_LOCATOR_H
#define VX3D_PATCHUV_LOCATOR_H

#include "vyx/3d/patch.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector_2f.h"

namespace VX3D
{

class CPatchUVLocator
{
public:
	// bindInfo is the edge's neighbourhood as CPatch::getBindNeighbor gives it (Zone set).
	void build(const CPatch* patchCenter, VXMISC::sint edgeCenter, const CPatch::CBindInfo& bindInfo);

	// Which of the neighbours along the edge covers the point.
	VXMISC::uint selectPatch(const VXMISC::CVector2f& uvIn) const;
	// The point in neighbour patchId (neighbour 0 whatever the index when there is one).
	void locateUV(const VXMISC::CVector2f& uvIn, VXMISC::uint patchId, CPatch*& patchOut,
	              VXMISC::CVector2f& uvOut) const;

	// Every neighbour has the centre patch's tile density along the edge.
	bool sameEdgeOrder() const { return _SameEdgeOrder; }
	VXMISC::uint getNPatchs() const { return _NPatchs; }

private:
	// (S, T) -> S U + T V + O.
	struct CUVBasis
	{
		VXMISC::CVector2f U, V, O;
		VXMISC::CVector2f apply(const VXMISC::CVector2f& p) const
		{
			return VXMISC::CVector2f(p.x * U.x + p.y * V.x + O.x, p.x * U.y + p.y * V.y + O.y);
		}
	};

	const CPatch* _CenterPatch = nullptr;
	VXMISC::uint _CenterPatchEdge = 0;
	VXMISC::uint _NPatchs = 0;
	CPatch* _NeighborPatch[4] = {nullptr, nullptr, nullptr, nullptr};
	CUVBasis _NeighborBasis[4];
	bool _SameEdgeOrder = true;
};

} // namespace VX3D

#endif

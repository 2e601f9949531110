// Which patch of which zone, and the collision pieces of a patch: triangles at a fixed tile
// subdivision, and quad blocks of at most 4 x 4 tiles with their 5 x 5 tile corners.
#ifndef VX3D_PATCH_IDENT_H
#define VX3D_PATCH_IDENT_H

#include "vyx/misc/triangle.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/uv.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

// One patch of a loaded zone.
class CPatchIdent
{
public:
	VXMISC::uint32 ZoneId = 0;
	VXMISC::uint16 PatchId = 0;

	CPatchIdent() = default;
	CPatchIdent(VXMISC::uint32 zoneId, VXMISC::uint16 patchId) : ZoneId(zoneId), PatchId(patchId) {}
	bool operator==(const CPatchIdent& o) const { return ZoneId == o.ZoneId && PatchId == o.PatchId; }
	bool operator<(const CPatchIdent& o) const { return ZoneId != o.ZoneId ? ZoneId < o.ZoneId : PatchId < o.PatchId; }
};

// A collision triangle with the patch coordinates (s, t) of its corners.
class CTrianglePatch : public VXMISC::CTriangle
{
public:
	VXMISC::CUV Uv0, Uv1, Uv2;
	CPatchIdent PatchId;
};

#define VX_PATCH_BLOCK_MAX_QUAD 4
#define VX_PATCH_BLOCK_MAX_VERTEX 5

// Tiles s in [S0, S1) and t in [T0, T1) of a patch of the given orders.
class CPatchBlockIdent
{
public:
	CPatchIdent PatchId;
	VXMISC::uint8 OrderS = 0, OrderT = 0;
	VXMISC::uint8 S0 = 0, S1 = 0, T0 = 0, T1 = 0;

	// The orders are not compared; zone ids are ordered as signed values.
	bool operator==(const CPatchBlockIdent& o) const
	{
		return PatchId == o.PatchId && S0 == o.S0 && S1 == o.S1 && T0 == o.T0 && T1 == o.T1;
	}
	bool operator!=(const CPatchBlockIdent& o) const { return !(*this == o); }
	bool operator<(const CPatchBlockIdent& o) const
	{
		if (PatchId.ZoneId != o.PatchId.ZoneId)
			return VXMISC::sint32(PatchId.ZoneId) < VXMISC::sint32(o.PatchId.ZoneId);
		if (PatchId.PatchId != o.PatchId.PatchId)
			return PatchId.PatchId < o.PatchId.PatchId;
		if (S0 != o.S0)
			return S0 < o.S0;
		if (S1 != o.S1)
			return S1 < o.S1;
		if (T0 != o.T0)
			return T0 < o.T0;
		return T1 < o.T1;
	}
};

class CPatchQuadBlock
{
public:
	CPatchBlockIdent PatchBlockId;
	// Vertex (column j, row i) at j + 5i: the tile corner (S0 + j, T0 + i).
	VXMISC::CVector Vertices[VX_PATCH_BLOCK_MAX_VERTEX * VX_PATCH_BLOCK_MAX_VERTEX];

	// The two triangles of quad quadId: the tile (S0 + quadId & 3, T0 + quadId / 4).
	void buildTileTriangles(VXMISC::uint8 quadId, CTrianglePatch triangles[2]) const;
};

} // namespace VX3D

#endif

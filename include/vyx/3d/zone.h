// CZone: one piece of landscape, its patches, their connectivity, the corner vertices it shares
// with neighbour zones and its named point lights, with its .zone file form.
#ifndef VX3D_ZONE_H
#define VX3D_ZONE_H

#include <vector>

#include "vyx/3d/patch.h"
#include "vyx/3d/point_light_named_array.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/bit_set.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

// The packed control point as the zone code names it.
typedef CVector3s CVectorS16;

// A base vertex of this zone that is also a base vertex of a neighbour zone.
class CBorderVertex
{
public:
	VXMISC::uint16 CurrentVertex = 0;
	VXMISC::uint16 NeighborZoneId = 0;
	VXMISC::uint16 NeighborVertex = 0;

	void serial(VXMISC::IStream& f);
	bool operator==(const CBorderVertex& o) const
	{
		return CurrentVertex == o.CurrentVertex && NeighborZoneId == o.NeighborZoneId &&
		       NeighborVertex == o.NeighborVertex;
	}
};

// The editable description of one patch.
class CPatchInfo
{
public:
	// What one edge of a patch is glued to.
	class CBindInfo
	{
	public:
		// 0: free; 1, 2 or 4: that many neighbour patches share the edge; 5: the edge is one part of
		// a longer edge of a bigger neighbour (only Next[0] and Edge[0] count).
		VXMISC::uint8 NPatchs = 0;
		// Zone of the neighbours (this zone's own id for inner edges).
		VXMISC::uint16 ZoneId = 0;
		VXMISC::uint16 Next[4] = {0, 0, 0, 0};
		// Which edge (0..3) of each neighbour touches this edge.
		VXMISC::uint8 Edge[4] = {0, 0, 0, 0};

		void serial(VXMISC::IStream& f);
		bool operator==(const CBindInfo& o) const;
	};
};

// The connectivity of one patch.
class CPatchConnect
{
public:
	// Handed to the patch's compile; 0 lets the patch work one out.
	float TessErrorSize = 0.f;
	// Corner indices among the zone's base vertices.
	VXMISC::uint16 BaseVertices[4] = {0, 0, 0, 0};
	CPatchInfo::CBindInfo BindEdges[4];

	void serial(VXMISC::IStream& f);
	bool operator==(const CPatchConnect& o) const;
};

class CZone
{
public:
	CZone() = default;

	// Reading refuses a file whose indices do not fit the zone (counts, corners, border vertices,
	// binds, light indices); every patch then counts as not visible until its first clip.
	void serial(VXMISC::IStream& f);

	VXMISC::uint16 getZoneId() const { return ZoneId; }
	const VXMISC::CAABBoxExt& getZoneBB() const { return BB; }
	const VXMISC::CVector& getPatchBias() const { return PatchBias; }
	float getPatchScale() const { return PatchScale; }
	VXMISC::sint32 getNumVertices() const { return NumVertices; }
	const std::vector<CBorderVertex>& getBorderVertices() const { return BorderVertices; }
	VXMISC::sint getNumPatchs() const { return VXMISC::sint(Patchs.size()); }
	const CPatch* getPatch(VXMISC::sint patch) const;
	CPatch* getPatch(VXMISC::sint patch);
	const CPatchConnect* getPatchConnect(VXMISC::sint patch) const;
	const CPointLightNamedArray& getPointLightArray() const { return _PointLightArray; }

	// One bit per patch, set: not visible.
	bool isPatchRenderClipped(VXMISC::uint patch) const;
	const VXMISC::CBitSet& getPatchRenderClipped() const { return PatchRenderClipped; }
	const VXMISC::CBitSet& getPatchOldRenderClipped() const { return PatchOldRenderClipped; }

	static constexpr VXMISC::uint32 CurrentVersion = 4;
	// "ZONE" in file order.
	static constexpr VXMISC::uint32 CheckValue = 0x454E4F5A;

private:
	void checkStoredIndices(VXMISC::IStream& f) const;

	VXMISC::uint16 ZoneId = 0;
	VXMISC::CAABBoxExt BB;
	VXMISC::CVector PatchBias;
	float PatchScale = 0.f;
	VXMISC::sint32 NumVertices = 0;
	std::vector<CBorderVertex> BorderVertices;
	std::vector<CPatch> Patchs;
	std::vector<CPatchConnect> PatchConnects;
	VXMISC::CBitSet PatchRenderClipped;
	VXMISC::CBitSet PatchOldRenderClipped;
	CPointLightNamedArray _PointLightArray;
};

} // namespace VX3D

#endif

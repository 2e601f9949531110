// CZoneSymmetrisation: the symmetry and rotation state of every tile of a zone, which mirrored or
// rotated zones need to keep their oriented tiles right.
#ifndef VX3D_ZONE_SYMMETRISATION_H
#define VX3D_ZONE_SYMMETRISATION_H

#include <string>
#include <vector>

#include "vyx/3d/zone.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

class CTileBank;

class CZoneSymmetrisation
{
public:
	enum TState
	{
		Nothing = 0,
		Regular,
		Goofy,
		Oriented
	};

	CZoneSymmetrisation() = default;

	// Tile state of a tile of a patch (0: nothing known); out of range gives Nothing.
	TState getTileState(VXMISC::uint patch, VXMISC::uint tile, VXMISC::uint layer) const;

	// Classifies every tile of the patches. Stub until the classification is written: every tile
	// gets state 0 and the call succeeds.
	bool build(const std::vector<CPatchInfo>& patchInfo, float snapCell, float weldThreshold, const CTileBank& bank,
	           std::vector<std::string>& errorDesc, const VXMISC::CMatrix& toOriginSpace);

	VXMISC::uint getPatchCount() const { return VXMISC::uint(_TilesLayerStates.size()); }

private:
	// Per patch, per tile, the states of its three layers (two bits each).
	std::vector<std::vector<VXMISC::uint8>> _TilesLayerStates;
};

// What the last CPatchInfo::transform call was given, as it was given, so that its callers can be
// checked.
struct CPatchInfoTransformCall
{
	VXMISC::uint Calls = 0;
	size_t PatchCount = 0;
	std::vector<CPatchInfo> PatchInfo;
	const CZoneSymmetrisation* ZoneSymmetry = nullptr;
	const CTileBank* Bank = nullptr;
	bool Symmetry = false;
	VXMISC::uint Rotate = 0;
	float SnapCell = 0.f;
	float WeldThreshold = 0.f;
	VXMISC::CMatrix ToOriginSpace;
};
CPatchInfoTransformCall lastPatchInfoTransform();
void recordPatchInfoTransform(const std::vector<CPatchInfo>& patchInfo, const CZoneSymmetrisation& zoneSymmetry,
                              const CTileBank& bank, bool symmetry, VXMISC::uint rotate, float snapCell,
                              float weldThreshold, const VXMISC::CMatrix& toOriginSpace);
void resetPatchInfoTransformRecord();

} // namespace VX3D

#endif

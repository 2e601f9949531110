#include "vyx/3d/zone_symmetrisation.h"

#include <mutex>

#include "vyx/3d/zone.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

std::mutex TransformRecordMutex;
CPatchInfoTransformCall TransformRecord;

} // namespace

CZoneSymmetrisation::TState CZoneSymmetrisation::getTileState(uint patch, uint tile, uint layer) const
{
	if (patch >= _TilesLayerStates.size() || tile >= _TilesLayerStates[patch].size() || layer >= 3)
		return Nothing;
	return TState((_TilesLayerStates[patch][tile] >> (layer * 2)) & 3);
}

bool CZoneSymmetrisation::build(const std::vector<CPatchInfo>& patchInfo, float /* snapCell */,
                                float /* weldThreshold */, const CTileBank& /* bank */,
                                std::vector<std::string>& /* errorDesc */, const CMatrix& /* toOriginSpace */)
{
	// Stub until the tile classification is written: every tile is in state 0.
	_TilesLayerStates.resize(patchInfo.size());
	for (size_t p = 0; p < patchInfo.size(); ++p)
		_TilesLayerStates[p].assign(size_t(patchInfo[p].OrderS) * patchInfo[p].OrderT, 0);
	return true;
}

void recordPatchInfoTransform(const std::vector<CPatchInfo>& patchInfo, const CZoneSymmetrisation& zoneSymmetry,
                              const CTileBank& bank, bool symmetry, uint rotate, float snapCell, float weldThreshold,
                              const CMatrix& toOriginSpace)
{
	std::lock_guard<std::mutex> lock(TransformRecordMutex);
	++TransformRecord.Calls;
	TransformRecord.PatchCount = patchInfo.size();
	TransformRecord.PatchInfo = patchInfo;
	TransformRecord.ZoneSymmetry = &zoneSymmetry;
	TransformRecord.Bank = &bank;
	TransformRecord.Symmetry = symmetry;
	TransformRecord.Rotate = rotate;
	TransformRecord.SnapCell = snapCell;
	TransformRecord.WeldThreshold = weldThreshold;
	TransformRecord.ToOriginSpace = toOriginSpace;
}

CPatchInfoTransformCall lastPatchInfoTransform()
{
	std::lock_guard<std::mutex> lock(TransformRecordMutex);
	return TransformRecord;
}

void resetPatchInfoTransformRecord()
{
	std::lock_guard<std::mutex> lock(TransformRecordMutex);
	TransformRecord = CPatchInfoTransformCall();
}

} // namespace VX3D

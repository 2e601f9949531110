/*
 * Keeps light grids for the surfaces of retrievers and answers which static lights act at a point.
 * build() copies the grids and renumbers their light ids to match the point light list of the
 * owning group. getStaticLightSetup() then finds the grid by retriever id and surface index and
 * lets it fill in the result.
 */
#include "vyx/3d/ig_surface_light.h"

#include <string>

#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

using namespace VXMISC;

namespace VX3D
{

void CIGSurfaceLight::CRetrieverGridSet::serial(IStream& f)
{
	(void)f.serialVersion(0);
	f.serialCont(PerSurface);
}

void CIGSurfaceLight::setOwner(CInstanceGroup* owner)
{
	vxassert(owner != nullptr);
	_Owner = owner;
}

// The cell size goes back to 1 and not 0, so that its inverse stays finite.
void CIGSurfaceLight::clear()
{
	_SurfaceGrids.clear();
	_GridCellSize = 1.f;
	_InvGridCellSize = 1.f;
}

void CIGSurfaceLight::build(const TRetrieverGridMap& retrieverGridMap, float cellSize,
                            const std::vector<uint32>& lightRemap)
{
	_SurfaceGrids = retrieverGridMap;
	vxassert(cellSize > 0);
	_GridCellSize = cellSize;
	_InvGridCellSize = 1.f / cellSize;
	// Ids are replaced in the private copy, once each. With lightRemap {2, 0, 1}, an id of 1
	// becomes 0. An id past the table keeps its value.
	const auto remap = [&lightRemap](uint8& id)
	{
		vxassert(id < lightRemap.size());
		if (id < lightRemap.size())
			id = uint8(lightRemap[id]);
	};
	for (auto& entry : _SurfaceGrids)
		for (CSurfaceLightGrid& grid : entry.second.PerSurface)
			for (CSurfaceLightGrid::CCellCorner& corner : grid.Cells)
			{
				for (uint8& id : corner.LightIds)
				{
					// 0xFF ends the list, so used slots come first.
					if (id == 0xFF)
						break;
					remap(id);
				}
				if (corner.AmbientLightId != 0xFF)
					remap(corner.AmbientLightId);
			}
}

void CIGSurfaceLight::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(1);
	f.serial(_GridCellSize);
	f.serial(_InvGridCellSize);
	if (ver >= 1)
		f.serialCont(_SurfaceGrids);
	else
	{
		// Version 0 keyed the grids by name, while lookups go by number. The old map is still
		// read, to bring the stream to the data behind it, and then dropped.
		std::map<std::string, CRetrieverGridSet> legacy;
		f.serialCont(legacy);
		_SurfaceGrids.clear();
	}
}

bool CIGSurfaceLight::getStaticLightSetup(CRGBA sunAmbient, uint32 retrieverId, sint32 surfaceId,
                                          const CVector& localPos, std::vector<CPointLightInfluence>& pointLightList,
                                          uint8& sunContribution, CRGBA& localAmbient) const
{
	vxassert(_Owner);
	// The outputs are set before the lookups, so a false return still leaves full sun and the
	// sun's ambient. pointLightList is not touched in that case.
	sunContribution = 255;
	localAmbient = sunAmbient;
	const auto it = _SurfaceGrids.find(retrieverId);
	if (it == _SurfaceGrids.end())
		return false;
	// The sign is tested before the cast, which would turn -1 into a huge index.
	if (surfaceId < 0 || uint32(surfaceId) >= it->second.PerSurface.size())
		return false;
	it->second.PerSurface[uint32(surfaceId)].getStaticLightSetup(sunAmbient, localPos, pointLightList, sunContribution,
	                                                             *this, localAmbient);
	return true;
}

} // namespace VX3D

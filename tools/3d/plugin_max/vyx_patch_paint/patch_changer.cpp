/*
 * Gathers edits to patches as private working copies, then writes them into the landscape's zones
 * together. The copies live in a map keyed by zone and patch, so repeated edits of one patch build
 * on each other before the zone sees them. Applying them does not empty the map.
 */
#include "patch_changer.h"

#include <set>

#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/debug.h"

using namespace VX3D;

CVyxPatchChanger::CValue* CVyxPatchChanger::value(int zoneId, int patch)
{
	// A zone the paint window could not build has nothing to change.
	CZone* zone = _Landscape ? _Landscape->getZone(zoneId) : nullptr;
	if (!zone || patch < 0 || patch >= zone->getNumPatchs())
		return nullptr;
	// Creates an empty entry on first use; map entries do not move, so pointers handed out earlier
	// survive later insertions.
	return &_Changes[{zoneId, patch}];
}

std::vector<CTileElement>* CVyxPatchChanger::getTileArray(int zoneId, int patch)
{
	CValue* v = value(zoneId, patch);
	if (!v)
		return nullptr;
	if (!v->Tiles)
		v->Tiles = std::make_unique<std::vector<CTileElement>>(_Landscape->getZone(zoneId)->getPatchTexture(patch));
	return v->Tiles.get();
}

std::vector<CTileColor>* CVyxPatchChanger::getColorArray(int zoneId, int patch)
{
	CValue* v = value(zoneId, patch);
	if (!v)
		return nullptr;
	if (!v->Colors)
		v->Colors = std::make_unique<std::vector<CTileColor>>(_Landscape->getZone(zoneId)->getPatchColor(patch));
	return v->Colors.get();
}

void CVyxPatchChanger::applyChanges(bool)
{
	if (!_Landscape)
		return;
	// A set, so a neighbour bound to several changed patches is refreshed once.
	std::set<std::pair<int, int>> neighbours;
	for (const auto& [key, value] : _Changes)
	{
		CZone* zone = _Landscape->getZone(key.first);
		vxassert(zone);
		if (!zone)
			continue;
		const CPatch* patch = zone->getPatch(key.second);
		vxassert(patch);
		if (!patch)
			continue;
		for (uint edge = 0; edge < 4; ++edge)
		{
			CPatch::CBindInfo info;
			patch->getBindNeighbor(edge, info);
			if (!info.Zone)
				continue;
			// Capped so the loop reads no further than Next[3], even when the count is larger.
			const int n = std::min<int>(info.NPatchs, 4);
			for (int i = 0; i < n; ++i)
				if (info.Next[i])
					neighbours.insert({info.Zone->getZoneId(), info.Next[i]->PatchId});
		}
	}
	for (const auto& key : neighbours)
	{
		// A neighbour that was itself changed is left to the last loop, which refreshes it after
		// its new content is written.
		if (_Changes.count(key))
			continue;
		if (CZone* zone = _Landscape->getZone(key.first))
			zone->refreshTesselationGeometry(key.second);
	}
	for (const auto& [key, value] : _Changes)
	{
		CZone* zone = _Landscape->getZone(key.first);
		vxassert(zone);
		if (!zone)
			continue;
		// Either pointer is null when that array was never requested for the patch.
		zone->changePatchTextureAndColor(key.second, value.Tiles.get(), value.Colors.get());
		zone->refreshTesselationGeometry(key.second);
	}
}

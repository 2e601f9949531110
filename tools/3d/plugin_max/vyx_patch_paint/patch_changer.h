// Collects the tile and colour changes of one painting action per (zone, patch) and pushes them into
// the zones of the paint window in one pass.
#ifndef VX_PATCH_CHANGER_H
#define VX_PATCH_CHANGER_H

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "vyx/3d/tile_element.h"

namespace VX3D
{
class CLandscape;
}

class CVyxPatchChanger
{
public:
	explicit CVyxPatchChanger(VX3D::CLandscape* landscape) : _Landscape(landscape) {}

	// The working copy of a patch's tiles (colours), copied from the zone on first request; null
	// when the landscape has no such zone or patch.
	std::vector<VX3D::CTileElement>* getTileArray(int zoneId, int patch);
	std::vector<VX3D::CTileColor>* getColorArray(int zoneId, int patch);
	// Writes every working copy into its zone and refreshes the geometry of the changed patches and
	// of their bound neighbours. The flag has no effect.
	void applyChanges(bool displace);

	struct CValue
	{
		std::unique_ptr<std::vector<VX3D::CTileElement>> Tiles;
		std::unique_ptr<std::vector<VX3D::CTileColor>> Colors;
	};
	const std::map<std::pair<int, int>, CValue>& changes() const { return _Changes; }

private:
	CValue* value(int zoneId, int patch);
	VX3D::CLandscape* _Landscape;
	std::map<std::pair<int, int>, CValue> _Changes;
};

#endif

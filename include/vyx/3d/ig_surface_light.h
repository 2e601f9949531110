// The surface light grids of an instance group, per collision retriever and surface.
#ifndef VX3D_IG_SURFACE_LIGHT_H
#define VX3D_IG_SURFACE_LIGHT_H

#include <map>
#include <vector>

#include "vyx/3d/surface_light_grid.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

class CInstanceGroup;
struct CPointLightInfluence;

class CIGSurfaceLight
{
public:
	// The grids of one retriever, by surface number.
	struct CRetrieverGridSet
	{
		std::vector<CSurfaceLightGrid> PerSurface;
		void serial(VXMISC::IStream& f);
	};
	using TRetrieverGridMap = std::map<VXMISC::uint32, CRetrieverGridSet>;

	CIGSurfaceLight() = default;

	void setOwner(CInstanceGroup* owner);
	CInstanceGroup* getOwner() const { return _Owner; }
	// No grids, cell size 1.
	void clear();
	// Copies the grids and remaps their light ids through lightRemap.
	void build(const TRetrieverGridMap& retrieverGridMap, float cellSize,
	           const std::vector<VXMISC::uint32>& lightRemap);
	// Version 1; a version 0 block's string-keyed grids are dropped.
	void serial(VXMISC::IStream& f);

	// True when a grid of that surface answered; the sun contribution is 255 and the local
	// ambient the default colour otherwise.
	bool getStaticLightSetup(VXMISC::CRGBA sunAmbient, VXMISC::uint32 retrieverId, VXMISC::sint32 surfaceId,
	                         const VXMISC::CVector& localPos, std::vector<CPointLightInfluence>& pointLightList,
	                         VXMISC::uint8& sunContribution, VXMISC::CRGBA& localAmbient) const;

	float getGridCellSize() const { return _GridCellSize; }
	float getInvGridCellSize() const { return _InvGridCellSize; }
	const TRetrieverGridMap& getGrids() const { return _SurfaceGrids; }

private:
	CInstanceGroup* _Owner = nullptr;
	float _GridCellSize = 1.f;
	float _InvGridCellSize = 1.f;
	TRetrieverGridMap _SurfaceGrids;
};

} // namespace VX3D

#endif

// A grid of light sample corners laid over one walkable surface of an instance group.
#ifndef VX3D_SURFACE_LIGHT_GRID_H
#define VX3D_SURFACE_LIGHT_GRID_H

#include <vector>

#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"
#include "vyx/misc/vector_2f.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

class CIGSurfaceLight;
struct CPointLightInfluence;

class CSurfaceLightGrid
{
public:
	static constexpr VXMISC::uint32 NumLightPerCorner = 2;

	struct CCellCorner
	{
		VXMISC::uint8 SunFactor = 0;
		// Indices into the group's point lights; 0xFF ends the list.
		VXMISC::uint8 LightIds[NumLightPerCorner] = {0xFF, 0xFF};
		VXMISC::uint8 AmbientLightId = 0xFF;

		// Version 1; an older corner has no local ambient.
		void serial(VXMISC::IStream& f);
		bool operator==(const CCellCorner&) const = default;
	};

	// Local x, y of corner (0, 0).
	VXMISC::CVector2f Origin;
	VXMISC::uint32 Width = 0;
	VXMISC::uint32 Height = 0;
	// Width x Height corners, row by row.
	std::vector<CCellCorner> Cells;

	// Version 0. Reading refuses a grid under 2 x 2 corners or whose corners are not Width x Height.
	void serial(VXMISC::IStream& f);

	// Appends the interpolated static lights at the local position, with the sun factor and the
	// local ambient of the four corners around it; the ambient's alpha is left as it was.
	void getStaticLightSetup(VXMISC::CRGBA sunAmbient, const VXMISC::CVector& localPos,
	                         std::vector<CPointLightInfluence>& pointLightList, VXMISC::uint8& sunContribution,
	                         const CIGSurfaceLight& owner, VXMISC::CRGBA& localAmbient) const;
};

} // namespace VX3D

#endif

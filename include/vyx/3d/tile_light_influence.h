// The static point-light influence stored at each corner of a patch's 2 x 2-tile blocks.
#ifndef VX3D_TILE_LIGHT_INFLUENCE_H
#define VX3D_TILE_LIGHT_INFLUENCE_H

#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

class CTileLightInfluence
{
public:
	static constexpr VXMISC::uint NumLightPerCorner = 2;

	// Indices into the zone's point lights, 255 for none; the second is 255 when the first is.
	VXMISC::uint8 LightIds[NumLightPerCorner] = {0xFF, 0xFF};
	// Diffuse factor of light i in bits 4i..4i+3.
	VXMISC::uint8 DiffuseFactors = 0;

	// Factor 0..255 of light i (0 or 1), kept in sixteenths: the stored nibble is f >> 4 and
	// reads back as nibble x 17.
	void setDiffuseLightFactor(VXMISC::uint i, VXMISC::uint8 factor);
	VXMISC::uint8 getDiffuseLightFactor(VXMISC::uint i) const;

	void serial(VXMISC::IStream& f);

	bool operator==(const CTileLightInfluence& o) const
	{
		return LightIds[0] == o.LightIds[0] && LightIds[1] == o.LightIds[1] && DiffuseFactors == o.DiffuseFactors;
	}
};

} // namespace VX3D

#endif

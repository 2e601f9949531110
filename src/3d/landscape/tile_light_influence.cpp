/*
 * Packs two light factors into one byte, four bits each, and streams them with the two light ids.
 */
#include "vyx/3d/tile_light_influence.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

void CTileLightInfluence::setDiffuseLightFactor(VXMISC::uint i, VXMISC::uint8 factor)
{
	static_assert(CTileLightInfluence::NumLightPerCorner == 2, "CTileLightInfluence::NumLightPerCorner == 2");
	vxassert(i == 0 || i == 1);
	if (i > 1)
		return;
	const VXMISC::uint shift = 4 * i;
	// The low four bits of factor are lost: 200 is stored as 12 and read back as 12 * 17 = 204,
	// while 0 and 255 come back unchanged.
	DiffuseFactors = VXMISC::uint8((DiffuseFactors & ~(0x0F << shift)) | ((factor >> 4) << shift));
}

VXMISC::uint8 CTileLightInfluence::getDiffuseLightFactor(VXMISC::uint i) const
{
	vxassert(i == 0 || i == 1);
	if (i > 1)
		return 0;
	return VXMISC::uint8(((DiffuseFactors >> (4 * i)) & 0x0F) * 17);
}

void CTileLightInfluence::serial(VXMISC::IStream& f)
{
	f.serial(LightIds[0], LightIds[1], DiffuseFactors);
}

} // namespace VX3D

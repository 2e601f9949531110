#include "vyx/3d/tile_light_influence.h"

#include "vyx/misc/stream.h"

namespace VX3D
{

void CTileLightInfluence::serial(VXMISC::IStream& f)
{
	f.serial(LightIds[0], LightIds[1], DiffuseFactors);
}

} // namespace VX3D

#include "vyx/3d/surface_light_grid.h"

#include "vyx/misc/stream.h"

using namespace VXMISC;

namespace VX3D
{

void CSurfaceLightGrid::CCellCorner::serial(IStream& f)
{
	static_assert(NumLightPerCorner == 2, "NumLightPerCorner==2");
	const uint32 ver = f.serialVersion(1);
	if (ver >= 1)
		f.serial(AmbientLightId);
	else
		AmbientLightId = 0xFF;
	f.serial(SunFactor);
	f.serial(LightIds[0], LightIds[1]);
}

void CSurfaceLightGrid::serial(IStream& f)
{
	(void)f.serialVersion(0);
	f.serial(Origin.x, Origin.y);
	f.serial(Width, Height);
	f.serialCont(Cells);
	if (f.isReading() && (Width < 2 || Height < 2 || uint64(Width) * Height != Cells.size()))
		throw EInvalidDataStream(f, "CSurfaceLightGrid: the corners do not fill a grid of at least 2 x 2");
}

void CSurfaceLightGrid::getStaticLightSetup(CRGBA, const CVector&, std::vector<CPointLightInfluence>&, uint8&,
                                            const CIGSurfaceLight&, CRGBA&) const
{
}

} // namespace VX3D

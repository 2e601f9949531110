/*
 * Looks up stored lighting on a 2D grid of corners and blends it at a position.
 * getStaticLightSetup() finds the cell under the position, weighs its four corners bilinearly in
 * integers and yields point lights, a sun share and an ambient colour. Corners name lights by
 * index into the array of the owner's instance group, with 0xFF for none.
 */
#include "vyx/3d/surface_light_grid.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/ig_surface_light.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/light_influence_interpolator.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/point_light_named_array.h"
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
	// The product is taken in 64 bits so that large sizes cannot wrap round and match the cell
	// count.
	if (f.isReading() && (Width < 2 || Height < 2 || uint64(Width) * Height != Cells.size()))
		throw EInvalidDataStream(f, "CSurfaceLightGrid: the corners do not fill a grid of at least 2 x 2");
}

void CSurfaceLightGrid::getStaticLightSetup(CRGBA sunAmbient, const CVector& localPos,
                                            std::vector<CPointLightInfluence>& pointLightList, uint8& sunContribution,
                                            const CIGSurfaceLight& owner, CRGBA& localAmbient) const
{
	static_assert(NumLightPerCorner == 2, "CSurfaceLightGrid::NumLightPerCorner==2");
	static_assert(CLightInfluenceInterpolator::NumLightPerCorner == 2,
	              "CLightInfluenceInterpolator::NumLightPerCorner==2");
	// Without a full cell to blend, the outputs are left as they came in.
	if (Width < 2 || Height < 2 || Cells.size() < size_t(Width) * Height)
		return;

	const float px = (localPos.x - Origin.x) * owner.getInvGridCellSize();
	const float py = (localPos.y - Origin.y) * owner.getInvGridCellSize();
	// Fixed point 24.8, clamped to the grid; NaN clamps to 0.
	const auto toFixed = [](float v, uint32 size)
	{
		const double f = std::floor(double(v) * 256);
		const double hi = double(size - 1) * 256;
		return sint32(f > 0 ? std::min(f, hi) : 0);
	};
	const sint32 x = toFixed(px, Width), y = toFixed(py, Height);
	// The last cell also takes in the grid's far border, so fx can reach 256. With Width = 5 and
	// px = 4, x = 1024, cx = min(4, 3) = 3 and fx = 256, which puts all the weight on the right
	// column.
	const sint32 cx = std::min(x >> 8, sint32(Width) - 2);
	const sint32 cy = std::min(y >> 8, sint32(Height) - 2);
	const sint32 fx = x - 256 * cx, fy = y - 256 * cy;

	// The instance group's lights; none makes every id of the grid 255.
	CInstanceGroup* ig = owner.getOwner();
	std::vector<CPointLightNamed>* table = ig ? &ig->getPointLightArray().getPointLights() : nullptr;
	const uint32 numLights = table ? uint32(table->size()) : 0;

	CLightInfluenceInterpolator interp;
	uint32 sun = 0;
	uint32 ambR = 0, ambG = 0, ambB = 0, coverage = 0;
	for (uint32 i = 0; i < 2; ++i)
		for (uint32 j = 0; j < 2; ++j)
		{
			const CCellCorner& cell = Cells[(cy + i) * Width + cx + j];
			CLightInfluenceInterpolator::CCorner& corner = interp.Corners[2 * i + j];
			for (uint32 l = 0; l < NumLightPerCorner; ++l)
			{
				// The first id that is 0xFF or out of range ends the corner's list; later ones are
				// not looked at.
				const uint8 id = cell.LightIds[l];
				if (id == 0xFF || id >= numLights)
					break;
				corner.Lights[l] = &(*table)[id];
			}
			// The four weights add up to 65536, which is why the sums are shifted down by 16 at
			// the end. The largest sum for a channel, 65536 * 255, fits in 32 bits.
			const uint32 w = uint32(j ? fx : 256 - fx) * uint32(i ? fy : 256 - fy);
			sun += w * cell.SunFactor;
			if (cell.AmbientLightId != 0xFF && cell.AmbientLightId < numLights)
			{
				const CPointLightNamed& light = (*table)[cell.AmbientLightId];
				CRGBA amb = light.getAmbient();
				if (light.getAddAmbientWithSun())
					amb.add(amb, sunAmbient);
				ambR += w * amb.R;
				ambG += w * amb.G;
				ambB += w * amb.B;
				coverage += w * 256;
			}
		}
	interp.interpolate(pointLightList, float(fx) / 256.f, float(fy) / 256.f);

	sunContribution = uint8(sun >> 16);
	// The sun's ambient fills the share of the corners that have no ambient light. With half the
	// weight covered, coverage >> 16 = 128 and rest = 128: a sun red of 100 gives 50, a light red
	// of 200 gives 100, together 150.
	const uint32 rest = 256 - (coverage >> 16);
	const auto channel = [rest](uint8 sunChannel, uint32 acc)
	{ return uint8(std::min<uint32>(255, ((sunChannel * rest) >> 8) + (acc >> 16))); };
	localAmbient.R = channel(sunAmbient.R, ambR);
	localAmbient.G = channel(sunAmbient.G, ambG);
	localAmbient.B = channel(sunAmbient.B, ambB);
}

} // namespace VX3D

/*
 * Blends the lights of four corners bilinearly at (s, t) and lists each distinct light once per
 * call, its influence being the sum of the weights of the corners that name it.
 */
#include "vyx/3d/light_influence_interpolator.h"

#include "vyx/3d/point_light.h"
#include "vyx/3d/point_light_named_array.h"

namespace VX3D
{

void CLightInfluenceInterpolator::interpolate(std::vector<CPointLightInfluence>& pointLightList, float s, float t)
{
	static_assert(NumLightPerCorner == 2, "CLightInfluenceInterpolator::NumLightPerCorner==2");
	// A slot left by an earlier call would index another list, so these lights are reset first.
	for (CCorner& corner : Corners)
		for (CPointLightNamed* light : corner.Lights)
			if (light)
				light->InfluenceSlot = -1;

	// The weights add up to 1: s = 0.25, t = 0.5 gives 0.375, 0.125, 0.375, 0.125.
	Corners[0].Weight = (1 - s) * (1 - t);
	Corners[1].Weight = s * (1 - t);
	Corners[2].Weight = (1 - s) * t;
	Corners[3].Weight = s * t;

	for (const CCorner& corner : Corners)
		for (CPointLightNamed* light : corner.Lights)
		{
			if (!light)
				continue;
			if (light->InfluenceSlot == -1)
			{
				light->InfluenceSlot = VXMISC::sint32(pointLightList.size());
				CPointLightInfluence entry;
				entry.PointLight = light;
				entry.Influence = corner.Weight;
				pointLightList.push_back(entry);
			}
			else
				pointLightList[size_t(light->InfluenceSlot)].Influence += corner.Weight;
		}
}

} // namespace VX3D

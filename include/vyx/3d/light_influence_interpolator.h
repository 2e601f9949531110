// The bilinear blend of the static point lights of a cell's four corners into a list of
// influences.
#ifndef VX3D_LIGHT_INFLUENCE_INTERPOLATOR_H
#define VX3D_LIGHT_INFLUENCE_INTERPOLATOR_H

#include <vector>

#include "vyx/misc/types_vx.h"

namespace VX3D
{

class CPointLightNamed;
struct CPointLightInfluence;

class CLightInfluenceInterpolator
{
public:
	static constexpr VXMISC::uint32 NumLightPerCorner = 2;

	struct CCorner
	{
		// Null for none.
		CPointLightNamed* Lights[NumLightPerCorner] = {nullptr, nullptr};
		float Weight = 0.f;
	};

	// Corners (0, 0), (1, 0), (0, 1), (1, 1) of the cell.
	CCorner Corners[4];

	// Appends one entry per light of the corners, weighted by s (along x) and t (along y) in
	// [0, 1]; a light at several corners gets the sum of their weights. Entries already in the
	// list are left alone.
	void interpolate(std::vector<CPointLightInfluence>& pointLightList, float s, float t);
};

} // namespace VX3D

#endif

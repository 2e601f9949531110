#include "vyx/3d/mrm_level_detail.h"

#include <cmath>

namespace VX3D
{

void CMRMLevelDetail::compileDistanceSetup()
{
	InvDistanceRange = 1.f / (DistanceCoarsest - DistanceFinest);
	DistanceExponent = std::log(0.5f) / std::log((DistanceCoarsest - DistanceMiddle) * InvDistanceRange);
}

} // namespace VX3D

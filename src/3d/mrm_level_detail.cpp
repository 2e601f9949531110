#include "vyx/3d/mrm_level_detail.h"

#include <cmath>

namespace VX3D
{

void CMRMLevelDetail::compileDistanceSetup()
{
	InvDistanceRange = 1.f / (DistanceCoarsest - DistanceFinest);
	DistanceExponent = std::log(0.5f) / std::log((DistanceCoarsest - DistanceMiddle) * InvDistanceRange);
}

float CMRMLevelDetail::getLevelDetailFromDist(float dist) const
{
	if (dist <= DistanceFinest)
		return 1.f;
	if (dist >= DistanceCoarsest)
		return 0.f;
	return std::pow((DistanceCoarsest - dist) * InvDistanceRange, DistanceExponent);
}

float CMRMLevelDetail::getLevelDetailFromPolyCount(float polygonCount) const
{
	if (MinFaceUsed >= MaxFaceUsed)
		return 1.f;
	// The 0.05 given by getNumTriangles is taken back.
	float ld = (polygonCount - float(MinFaceUsed)) / float(MaxFaceUsed - MinFaceUsed) - 0.05f;
	if (ld < 0.f)
		ld = 0.f;
	if (ld > 1.f)
		ld = 1.f;
	return ld;
}

float CMRMLevelDetail::getNumTriangles(float dist) const
{
	const float ld = getLevelDetailFromDist(dist);
	if (ld <= 0.f)
		return float(MinFaceUsed);
	return float(MinFaceUsed) + float(MaxFaceUsed - MinFaceUsed) * (ld + 0.05f);
}

} // namespace VX3D

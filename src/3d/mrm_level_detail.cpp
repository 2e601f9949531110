/*
 * Converts a distance or a face count into a level from 0 to 1; compileDistanceSetup must run
 * before distances are converted.
 */
#include "vyx/3d/mrm_level_detail.h"

#include <algorithm>
#include <cmath>

namespace VX3D
{

void CMRMLevelDetail::compileDistanceSetup()
{
	InvDistanceRange = 1.f / (DistanceCoarsest - DistanceFinest);
	const float ratio = (DistanceCoarsest - DistanceMiddle) * InvDistanceRange;
	// Makes the middle distance give level 0.5: distances 0, 25 and 100 give ratio 0.75 and
	// exponent about 2.41.
	DistanceExponent = float(std::log(0.5) / std::log(double(ratio)));
}

float CMRMLevelDetail::getLevelDetailFromDist(float dist) const
{
	if (dist <= DistanceFinest)
		return 1.f;
	if (dist >= DistanceCoarsest)
		return 0.f;
	return std::pow((DistanceCoarsest - dist) * InvDistanceRange, DistanceExponent);
}

float CMRMLevelDetail::getLevelDetailFromPolyCount(float faceCount) const
{
	if (MaxFaceCount <= MinFaceCount)
		return 1.f;
	const float level = (faceCount - float(MinFaceCount)) / float(MaxFaceCount - MinFaceCount) - 0.05f;
	return std::clamp(level, 0.f, 1.f);
}

float CMRMLevelDetail::getNumTriangles(float dist) const
{
	const float level = getLevelDetailFromDist(dist);
	if (level <= 0.f)
		return float(MinFaceCount);
	// Undoes the 0.05 offset of getLevelDetailFromPolyCount: counts 100 and 1100 at level 0.5 give
	// 650.
	return float(MinFaceCount) + (float(MaxFaceCount) - float(MinFaceCount)) * (level + 0.05f);
}

} // namespace VX3D

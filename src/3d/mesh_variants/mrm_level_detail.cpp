/*
 * Turns a viewing distance into a detail level from 0 to 1, and that level into a triangle count
 * or a pair of LODs to blend. The distance setters store three distances and derive the curve from
 * them, which getLevelDetailFromDist then reads.
 */
#include "vyx/3d/mrm_level_detail.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

// Chooses the exponent that makes the level exactly 0.5 at DistanceMiddle. For distances 10, 30
// and 90 the ratio is 60 / 80 = 0.75 and the exponent about 2.41, as 0.75 to that power is 0.5.
// The three distances must strictly increase, or the division or the logarithms break down.
void CMRMLevelDetail::compileDistanceSetup()
{
	InvDistanceRange = 1.f / (DistanceCoarsest - DistanceFinest);
	const float ratio = (DistanceCoarsest - DistanceMiddle) * InvDistanceRange;
	DistanceExponent = float(std::log(0.5) / std::log(double(ratio)));
}

void CMRMLevelDetail::buildDistanceSetup(float distanceFinest, float distanceMiddle, float distanceCoarsest)
{
	DistanceFinest = distanceFinest;
	DistanceMiddle = distanceMiddle;
	DistanceCoarsest = distanceCoarsest;
	vxassertmsg(DistanceFinest >= 0, ("_LevelDetail.DistanceFinest>=0"));
	vxassertmsg(DistanceMiddle > DistanceFinest, ("_LevelDetail.DistanceMiddle > _LevelDetail.DistanceFinest"));
	vxassertmsg(DistanceCoarsest > DistanceMiddle, ("_LevelDetail.DistanceCoarsest > _LevelDetail.DistanceMiddle"));
	compileDistanceSetup();
}

void CMRMLevelDetail::changeDistanceSetup(float distanceFinest, float distanceMiddle, float distanceCoarsest)
{
	// Written as a negated conjunction so that a NaN is refused as well. A refused setup leaves
	// the previous one whole.
	if (!(distanceFinest >= 0 && distanceFinest < distanceMiddle && distanceMiddle < distanceCoarsest))
		return;
	DistanceFinest = distanceFinest;
	DistanceMiddle = distanceMiddle;
	DistanceCoarsest = distanceCoarsest;
	compileDistanceSetup();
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
	// Equal counts would divide by zero below.
	if (MaxFaceCount <= MinFaceCount)
		return 1.f;
	// Undoes the 0.05 that getNumTriangles adds. With 100 to 1100 faces, 600 gives 0.45, and level
	// 0.45 gives back 600.
	const float level = (faceCount - float(MinFaceCount)) / float(MaxFaceCount - MinFaceCount) - 0.05f;
	return std::clamp(level, 0.f, 1.f);
}

float CMRMLevelDetail::getNumTriangles(float dist) const
{
	const float level = getLevelDetailFromDist(dist);
	if (level <= 0.f)
		return float(MinFaceCount);
	return float(MinFaceCount) + (float(MaxFaceCount) - float(MinFaceCount)) * (level + 0.05f);
}

// Picks the finer LOD of the pair to blend and sets alphaLod to the way from lodId - 1 to it. With
// 11 LODs and level 0.53, f is 5.3, so LOD 6 at 0.3. A whole f of 5 gives LOD 5 at 1.
VXMISC::uint32 chooseMRMLod(VXMISC::uint32 numLods, VXMISC::uint32 numLoaded, float levelDetail, float& alphaLod)
{
	const float f = float(VXMISC::sint(numLods) - 1) * levelDetail;
	VXMISC::sint lodId = VXMISC::sint(std::ceil(f));
	if (lodId <= 0)
	{
		lodId = 0;
		alphaLod = 0;
	}
	else
		alphaLod = f - float(lodId - 1);
	// A LOD not loaded yet is replaced by the finest loaded one, shown in full. With nothing
	// loaded lodId becomes -1, and the return turns it into 0.
	if (lodId >= VXMISC::sint(numLoaded))
	{
		lodId = VXMISC::sint(numLoaded) - 1;
		alphaLod = 1;
	}
	return lodId < 0 ? 0 : VXMISC::uint32(lodId);
}

void CMRMLevelDetail::serial(VXMISC::IStream& f)
{
	f.serial(MaxFaceCount, MinFaceCount);
	f.serial(DistanceFinest, DistanceMiddle, DistanceCoarsest);
	// The derived values are stored too, so reading does not call compileDistanceSetup.
	f.serial(InvDistanceRange, DistanceExponent);
}

} // namespace VX3D

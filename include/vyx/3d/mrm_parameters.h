// The parameters of an MRM build.
#ifndef VX_3D_MRM_PARAMETERS_H
#define VX_3D_MRM_PARAMETERS_H

#include "vyx/misc/types_vx.h"

namespace VX3D
{

class CMRMParameters
{
public:
	enum TSkinReduction
	{
		SkinReductionMin = 0,
		SkinReductionMax = 1,
		SkinReductionBest = 2
	};

	// Number of LODs built.
	sint32 StepCount = 11;
	// The coarsest LOD aims at the face count divided by this.
	sint32 Divisor = 20;
	// How many matrices a blended skin weight keeps.
	sint32 SkinReduction = SkinReductionMax;
	// Distances, in world units, of the finest, the middle and the coarsest LOD.
	float DistanceFinest = 5.f;
	float DistanceMiddle = 30.f;
	float DistanceCoarsest = 200.f;
};

} // namespace VX3D

#endif

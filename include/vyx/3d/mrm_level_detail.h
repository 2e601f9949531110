// The face counts of an MRM chain and the distance curve that turns a distance into a level of
// detail.
#ifndef VX_3D_MRM_LEVEL_DETAIL_H
#define VX_3D_MRM_LEVEL_DETAIL_H

#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

class CMRMLevelDetail
{
public:
	// Triangles of the coarsest and of the finest LOD.
	VXMISC::uint32 MinFaceCount = 0;
	VXMISC::uint32 MaxFaceCount = 0;
	float DistanceFinest = 0.f;
	float DistanceMiddle = 0.f;
	float DistanceCoarsest = 0.f;
	// Derived by compileDistanceSetup.
	float InvDistanceRange = 0.f;
	float DistanceExponent = 0.f;

	// The curve reaches one half at DistanceMiddle.
	void compileDistanceSetup();
	// The distances of a build, which must grow from a finest at 0 or more; then compiled.
	void buildDistanceSetup(float distanceFinest, float distanceMiddle, float distanceCoarsest);
	// Ignored unless 0 <= finest < middle < coarsest; then compiled.
	void changeDistanceSetup(float distanceFinest, float distanceMiddle, float distanceCoarsest);
	// 1 up to DistanceFinest, 0 from DistanceCoarsest on.
	float getLevelDetailFromDist(float dist) const;
	// The level that draws faceCount faces, in [0, 1].
	float getLevelDetailFromPolyCount(float faceCount) const;
	// Up to 5% above MaxFaceCount near the camera; getLevelDetailFromPolyCount takes it back.
	float getNumTriangles(float dist) const;

	// The seven fields in the order the MRM geometries store them, with no version of their own.
	void serial(VXMISC::IStream& f);
};

// The LOD of a chain of numLods (coarsest first) for a level of detail, and alphaLod, the blend
// towards it; capped to the numLoaded first LODs.
VXMISC::uint32 chooseMRMLod(VXMISC::uint32 numLods, VXMISC::uint32 numLoaded, float levelDetail, float& alphaLod);

} // namespace VX3D

#endif

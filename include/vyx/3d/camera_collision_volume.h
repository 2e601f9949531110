// The volume around the segment from a camera's target to the camera: a plain segment, a square
// box or a square cone widening from the target, tested against triangles for the distance from
// the target at which geometry enters it.
#ifndef VX3D_CAMERA_COLLISION_VOLUME_H
#define VX3D_CAMERA_COLLISION_VOLUME_H

#include "vyx/misc/aabbox.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CCameraCollisionVolume
{
public:
	VXMISC::CVector Start;
	VXMISC::CVector End;
	// Half width at Start.
	float Radius = 0.f;
	bool Cone = false;
	bool SimpleRay = false;
	VXMISC::CAABBox BBox;

	// Scratch of the clipping: a triangle clipped by six planes has at most nine points.
	VXMISC::CVector PolyA[9];
	VXMISC::CVector PolyB[9];
	// Faces relative to Start, inside on the negative side.
	VXMISC::CPlane Planes[6];
	VXMISC::sint32 NumPlanes = 0;
	float EndRadius = 0.f;
	float StartRatio = 0.f;
	float EndRatio = 0.f;
	float InvRatioRange = 0.f;
	float Length = 0.f;
	VXMISC::CVector Direction;

	// A box (radius at both ends) or a cone (apex at start, four times the radius at end).
	void build(const VXMISC::CVector& start, const VXMISC::CVector& end, float radius, bool cone);
	void buildRay(const VXMISC::CVector& start, const VXMISC::CVector& end);
	// The source volume carried by the matrix, its radius scaled with it.
	void buildTransformed(const CCameraCollisionVolume& src, const VXMISC::CMatrix& m);

	// Lowers sqrDist to the squared distance from Start at which the triangle enters the volume;
	// never raises it.
	void minimizeSqrDistance(const VXMISC::CVector& t0, const VXMISC::CVector& t1, const VXMISC::CVector& t2,
	                         float& sqrDist);

private:
	float sampleCone(VXMISC::sint32 numPoints, const VXMISC::CVector* poly) const;
};

} // namespace VX3D

#endif

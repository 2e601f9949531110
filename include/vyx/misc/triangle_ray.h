// A ray for triangle tests that are exact on shared corners and edges.
#ifndef VX_TRIANGLE_RAY_H
#define VX_TRIANGLE_RAY_H

#include "vyx/misc/vector.h"

namespace VXMISC
{

// The ray o + t d in a frame of its own, sheared so that the ray runs along its z axis. Each corner
// is moved there on its own and the edge functions are exact in double on those float coordinates:
// faces sharing a corner or an edge see it alike, and a ray through it crosses at least one of them.
class CTriangleRay
{
public:
	// Where the ray's line crosses a triangle.
	struct CHit
	{
		// The point o + T d; T is negative behind o.
		double T;
		// The weights of the three corners; their sum is 1.
		double Bary[3];
		// The ray meets the face's front: (p1 - p0) ^ (p2 - p0) points against the direction.
		bool Front;
	};

	// A null direction crosses nothing.
	CTriangleRay(const CVector& origin, const CVector& direction);

	// The ray's line against triangle (p0, p1, p2), from either side, its edges and corners
	// included; false for a triangle seen edge-on or a corner that is not finite.
	bool intersect(const CVector& p0, const CVector& p1, const CVector& p2, CHit& hit) const;

private:
	CVector _Origin;
	int _Kx, _Ky, _Kz;
	// The shear, and the ray's step along its main axis.
	float _Sx, _Sy, _Dz;
};

} // namespace VXMISC

#endif

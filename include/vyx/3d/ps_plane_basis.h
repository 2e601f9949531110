// CPlaneBasis: two orthonormal vectors spanning a plane, the orientation of a particle.
#ifndef VX3D_PS_PLANE_BASIS_H
#define VX3D_PS_PLANE_BASIS_H

#include "vyx/misc/matrix.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

struct CPlaneBasis
{
	VXMISC::CVector X, Y;

	CPlaneBasis() = default;
	// The I and J axes of the basis whose K axis is the normal.
	explicit CPlaneBasis(const VXMISC::CVector& normal);
	void serial(VXMISC::IStream& f) { f.serial(X, Y); }
	bool operator==(const CPlaneBasis& o) const { return X == o.X && Y == o.Y; }
};

} // namespace VX3D

#endif

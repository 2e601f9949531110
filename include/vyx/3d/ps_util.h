// CPSUtil: static helpers shared by the particle code.
#ifndef VX3D_PS_UTIL_H
#define VX3D_PS_UTIL_H

#include "vyx/misc/matrix.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CPSUtil
{
public:
	// Writes into dest's rotation an orthonormal basis whose K axis is the direction of v (a null
	// v gives a null K); the translation is left as it is.
	static void buildBasisFromVector(const VXMISC::CVector& v, VXMISC::CMatrix& dest);
};

} // namespace VX3D

#endif

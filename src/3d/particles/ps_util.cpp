#include "vyx/3d/ps_util.h"

#include <cmath>

namespace VX3D
{

using VXMISC::CVector;

void CPSUtil::buildBasisFromVector(const CVector& v, VXMISC::CMatrix& dest)
{
	const CVector k = v.normed();
	// The helper axis: the first of I, J, K not almost parallel to K.
	const CVector axes[3] = {CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1)};
	CVector a = axes[2];
	for (const CVector& axis : axes)
		if (1.f - std::fabs(k * axis) > 0.001f)
		{
			a = axis;
			break;
		}
	CVector i = k ^ a;
	i -= (i * k) * k;
	i.normalize();
	const CVector j = k ^ i;
	dest.setRot(i, j, k, true);
}

} // namespace VX3D

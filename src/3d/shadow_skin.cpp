#include "vyx/3d/shadow_skin.h"

namespace VX3D
{

bool CShadowSkin::getRayIntersection(const VXMISC::CMatrix& /* toRaySpace */, CSkeletonModel& /* skeleton */,
                                     const std::vector<uint32>& /* matrixInfs */, float& /* dist2D */,
                                     float& /* distZ */, bool /* computeDist2D */)
{
	return false;
}

} // namespace VX3D

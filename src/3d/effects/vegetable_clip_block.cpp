/*
 * Grows a box point by point, keeps the sphere round it, and rejects the block as soon as that
 * sphere fails one plane of a pyramid.
 */
#include "vyx/3d/vegetable_clip_block.h"

using namespace VXMISC;

namespace VX3D
{

void CVegetableClipBlock::extendSphere(const CVector& p)
{
	if (_Empty)
	{
		_Empty = false;
		_BBox.setCenter(p);
		_BBox.setHalfSize(CVector(0, 0, 0));
		_BSphere.Center = p;
		_BSphere.Radius = 0.f;
		return;
	}
	extendBBoxOnly(p);
	updateSphere();
}

// The sphere is left stale here, so updateSphere must follow before clip is asked.
void CVegetableClipBlock::extendBBoxOnly(const CVector& p)
{
	if (!_BBox.include(p))
		_BBox.extend(p);
}

void CVegetableClipBlock::updateSphere()
{
	_BSphere.Center = _BBox.getCenter();
	_BSphere.Radius = _BBox.getHalfSize().norm();
}

bool CVegetableClipBlock::clip(const std::vector<CPlane>& pyramid) const
{
	if (_Empty)
		return false;
	for (const CPlane& p : pyramid)
		if (!_BSphere.clipBack(p))
			return false;
	return true;
}

} // namespace VX3D

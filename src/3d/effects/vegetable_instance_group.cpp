/*
 * Scales light colours by their factors and keeps instance groups in a circular doubly linked
 * list, where a group on its own points to itself both ways.
 */
#include "vyx/3d/vegetable_instance_group.h"

#include "vyx/3d/point_light_named_array.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

void CVegetableLightInfo::computeCurrentColors()
{
	for (uint32 i = 0; i < NumLights && i < 2; ++i)
	{
		if (!PointLight[i])
			continue;
		const CRGBA c = PointLight[i]->UnanimatedDiffuse;
		const uint32 f = PointLightFactor[i];
		// Factors count in 256ths: a channel of 200 with a factor of 128 gives (200 * 128) >> 8 =
		// 100.
		Color[i] = CRGBA(uint8((c.R * f) >> 8), uint8((c.G * f) >> 8), uint8((c.B * f) >> 8), uint8((c.A * f) >> 8));
	}
}

CVegetableInstanceGroup::CVegetableInstanceGroup() : _ULPrec(this), _ULNext(this) {}

CVegetableInstanceGroup::~CVegetableInstanceGroup()
{
	unlinkUL();
}

bool CVegetableInstanceGroup::isEmpty() const
{
	for (const CVegetableRdrPass& p : _RdrPass)
		if (p.NTriangles > 0)
			return false;
	return true;
}

void CVegetableInstanceGroup::linkBeforeUL(CVegetableInstanceGroup* igNext)
{
	vxassert(igNext);
	if (!igNext)
		return;
	// Leaving the old ring first also updates igNext->_ULPrec when this group stood just before
	// it; read earlier, it would link the group to itself.
	unlinkUL();
	// Alone in its ring, linked before itself: stays alone.
	if (igNext == this)
		return;
	_ULNext = igNext;
	_ULPrec = igNext->_ULPrec;
	_ULPrec->_ULNext = this;
	igNext->_ULPrec = this;
}

void CVegetableInstanceGroup::unlinkUL()
{
	_ULNext->_ULPrec = _ULPrec;
	_ULPrec->_ULNext = _ULNext;
	_ULPrec = this;
	_ULNext = this;
}

} // namespace VX3D

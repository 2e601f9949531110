#include "vyx/3d/bone.h"

#include "vyx/misc/debug.h"

namespace VX3D
{

const CBoneBase& CBone::getBoneBase() const
{
	vxassert(_BoneBase);
	static const CBoneBase none;
	return _BoneBase ? *_BoneBase : none;
}

} // namespace VX3D

// The public animation set over the engine's.
#ifndef VX3D_ANIMATION_SET_USER_H
#define VX3D_ANIMATION_SET_USER_H

#include "vyx/3d/animation_set.h"
#include "vyx/3d/u_animation_set.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

class CDriverUser;

class CAnimationSetUser : public UAnimationSet
{
public:
	// Shell until the animation set wrapper: an empty set, or one read from the stream.
	CAnimationSetUser(CDriverUser* drv, bool headerOptim = false) : _DriverUser(drv), _AnimationSet(headerOptim) {}
	CAnimationSetUser(CDriverUser* drv, VXMISC::IStream& f) : _DriverUser(drv) { _AnimationSet.serial(f); }
	~CAnimationSetUser() override = default;

	CAnimationSet& getAnimationSet() { return _AnimationSet; }

private:
	CDriverUser* _DriverUser;
	CAnimationSet _AnimationSet;
};

} // namespace VX3D

#endif

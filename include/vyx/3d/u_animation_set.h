// The public animation set.
#ifndef VX3D_U_ANIMATION_SET_H
#define VX3D_U_ANIMATION_SET_H

namespace VX3D
{

class UAnimationSet
{
public:
	virtual ~UAnimationSet() {}
	// Shell: the animation operations come with the animation set wrapper.
};

} // namespace VX3D

#endif

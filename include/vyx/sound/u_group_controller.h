// A gain group of the sound tree, as users see it.
#ifndef VX_SOUND_U_GROUP_CONTROLLER_H
#define VX_SOUND_U_GROUP_CONTROLLER_H

namespace VXSOUND
{

class UGroupController
{
public:
	// Clamped to [0, 1].
	virtual void setGain(float gain) = 0;
	virtual float getGain() = 0;
	virtual ~UGroupController() = default;
};

} // namespace VXSOUND

#endif

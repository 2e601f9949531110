// The channel mixer, reduced to what animatables call to register their values: a mixer has
// no animation set yet, so it knows no channel name.
#ifndef VX3D_CHANNEL_MIXER_H
#define VX3D_CHANNEL_MIXER_H

#include <string>

#include "vyx/3d/animated_value.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class IAnimatable;
class ITrack;

class CChannelMixer : public VXMISC::CRefCount
{
public:
	// The channel id of the name, or -1 when the animation set has no channel of that name.
	sint32 addChannel(const std::string& channelName, IAnimatable* animatable, IAnimatedValue* value,
	                  ITrack* defaultValue, uint32 valueId, uint32 ownerValueId, bool detail);
};

} // namespace VX3D

#endif

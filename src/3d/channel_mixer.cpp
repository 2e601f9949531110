#include "vyx/3d/channel_mixer.h"

namespace VX3D
{

sint32 CChannelMixer::addChannel(const std::string&, IAnimatable*, IAnimatedValue*, ITrack*, uint32, uint32, bool)
{
	return -1;
}

} // namespace VX3D

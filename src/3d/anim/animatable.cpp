/*
 * Registers one animated value with a channel mixer, under the prefix joined to the value's name;
 * gives -1 for a null mixer, else the result of addChannel.
 */
#include "vyx/3d/animatable.h"

#include "vyx/3d/channel_mixer.h"

namespace VX3D
{

sint32 IAnimatable::addValue(CChannelMixer* chanMixer, uint32 valueId, uint32 ownerValueId, const std::string& prefix,
                             bool detail)
{
	vxassert(chanMixer);
	if (!chanMixer)
		return -1;
	std::string name = prefix + getValueName(valueId);
	return chanMixer->addChannel(name, this, getValue(valueId), getDefaultTrack(valueId), valueId, ownerValueId,
	                             detail);
}

} // namespace VX3D

// What the console learns of the audio mixer, when one exists: the mixer installs itself here at
// creation and removes itself at destruction.
#ifndef VX_SOUND_INFO_H
#define VX_SOUND_INFO_H

#include <string>

#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXSOUND
{

// One track slot of the mixer, as the sound-information command writes it.
struct CTrackInfo
{
	bool Exists = false; // false: an empty slot
	bool Available = false;
	bool Playing = false;
	bool HasSource = false;
	bool SimpleSource = false; // a source of type 0, which may have a buffer
	VXMISC::sint32 SoundId = 0;
	std::string BufferName; // empty when the simple source has no buffer
	VXMISC::CVector Position;
};

class IAudioMixerInfo
{
public:
	virtual ~IAudioMixerInfo() = default;
	virtual VXMISC::uint32 getTrackCount() const = 0;
	// The sound driver's maximum number of tracks.
	virtual VXMISC::uint32 getMaxTrackCount() const = 0;
	virtual CTrackInfo getTrackInfo(VXMISC::uint32 index) const = 0;
	virtual std::string getProfileText() const = 0;
};

// nullptr while no mixer exists.
void setAudioMixerInfo(IAudioMixerInfo* mixer);
IAudioMixerInfo* getAudioMixerInfo();

} // namespace VXSOUND

#endif

// Two music channels cross-faded into one music: the mixer's music and its event music.
// Playing and fading come with the music channels; until then a fader only knows its driver.
#ifndef VX_SOUND_MUSIC_CHANNEL_FADER_H
#define VX_SOUND_MUSIC_CHANNEL_FADER_H

#include <string>

#include "vyx/sound/driver/sound_driver.h"

namespace VXSOUND
{

class CMusicChannelFader
{
public:
	CMusicChannelFader() = default;
	virtual ~CMusicChannelFader() { release(); }

	void init(ISoundDriver* soundDriver) { _SoundDriver = soundDriver; }
	void release() { _SoundDriver = nullptr; }
	void reset() {}
	void update() {}
	// True when its initialisation found music channels.
	bool isInitOk() const { return false; }
	bool play(const std::string& /* filepath */, uint32 /* xFadeTime */, bool /* async */, bool /* loop */) { return false; }
	void stop(uint32 /* xFadeTime */) {}
	void pause() {}
	void resume() {}
	bool isEnded() { return true; }
	float getLength() { return 0.f; }
	void setVolume(float /* gain */) {}
	ISoundDriver* getSoundDriver() const { return _SoundDriver; }

private:
	ISoundDriver* _SoundDriver = nullptr;
};

} // namespace VXSOUND

#endif

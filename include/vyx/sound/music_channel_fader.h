// Two music channels cross-faded into one music: the mixer's music and its event music.
#ifndef VX_SOUND_MUSIC_CHANNEL_FADER_H
#define VX_SOUND_MUSIC_CHANNEL_FADER_H

#include <string>

#include "vyx/sound/driver/sound_driver.h"

namespace VXSOUND
{

class CMusicChannelFader
{
public:
	CMusicChannelFader();
	virtual ~CMusicChannelFader() { release(); }
	CMusicChannelFader(const CMusicChannelFader&) = delete;
	CMusicChannelFader& operator=(const CMusicChannelFader&) = delete;

	// Two channels of the driver, or of stream file sources when it streams buffers; without
	// either, the fader stays without a driver.
	void init(ISoundDriver* soundDriver);
	void release();
	// Drops what both channels play, without a fade.
	void reset();
	void update();
	// True when its initialisation found music channels.
	bool isInitOk() const { return _SoundDriver != nullptr; }
	bool play(const std::string& filepath, uint32 xFadeTime, bool async, bool loop);
	void stop(uint32 xFadeTime);
	void pause();
	void resume();
	bool isEnded();
	float getLength();
	void setVolume(float gain);
	ISoundDriver* getSoundDriver() const { return _SoundDriver; }

	struct CMusicFader
	{
		IMusicChannel* MusicChannel = nullptr;
		float XFadeVolume = 0.f;
		// Per second; negative while fading out.
		float XFadeDVolume = 0.f;
		bool Playing = false;
		bool Fade = false;
	};
	const CMusicFader& getFader(uint32 i) const { return _MusicFader[i & 1]; }
	uint32 getActiveFader() const { return _ActiveMusicFader; }

private:
	void updateVolume();

	ISoundDriver* _SoundDriver = nullptr;
	CMusicFader _MusicFader[2];
	uint32 _ActiveMusicFader = 0;
	float _Gain = 1.f;
	VXMISC::sint64 _LastTime = 0;
};

} // namespace VXSOUND

#endif

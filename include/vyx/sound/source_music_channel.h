// A music channel that plays its file through a stream file source.
#ifndef VX_SOUND_SOURCE_MUSIC_CHANNEL_H
#define VX_SOUND_SOURCE_MUSIC_CHANNEL_H

#include "vyx/sound/driver/sound_driver.h"
#include "vyx/sound/sound.h"
#include "vyx/sound/stream_file_sound.h"

namespace VXSOUND
{

class CStreamFileSource;

class CSourceMusicChannel : public IMusicChannel
{
public:
	CSourceMusicChannel() = default;
	~CSourceMusicChannel() override;

	bool play(const std::string& filepath, bool async, bool loop) override;
	void stop() override;
	void reset() override;
	void pause() override;
	void resume() override;
	bool isEnded() override;
	bool isLoadingAsync() override;
	float getLength() override;
	void setVolume(float gain) override;

	CStreamFileSource* getSource() const { return m_Source; }

private:
	// Held by value, so the channel has one sound to set up at a time. A stream file source keeps
	// a plain pointer to its sound, so m_Source must be gone before this member is destroyed.
	CStreamFileSound m_Sound;
	// Null on a new channel, so whoever calls getSource() has to test it.
	CStreamFileSource* m_Source = nullptr;
	float m_Gain = 1.f;
};

} // namespace VXSOUND

#endif

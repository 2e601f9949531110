// Chooses, among the music sources that play, the music heard on the mixer's music fader.
#ifndef VX_SOUND_MUSIC_SOUND_MANAGER_H
#define VX_SOUND_MUSIC_SOUND_MANAGER_H

#include <set>

#include "vyx/misc/types_vx.h"
#include "vyx/sound/music_sound.h"

namespace VXSOUND
{

class CMusicSound;
class CMusicSource;

class CMusicSoundManager
{
public:
	CMusicSoundManager() = default;
	virtual ~CMusicSoundManager() = default;

	void addMusicSourcePlaying(CMusicSource* source);
	void removeMusicSourcePlaying(CMusicSource* source);
	// Once per mixer update.
	void update();
	void startMusic(CMusicSound* newMs, CMusicSource* newSrc);
	void stopMusic(bool allowFade);

	// Disabling stops the current music at once.
	void enable(bool enable);
	bool isEnabled() const { return _Enabled; }
	void enableTimeConstraint(bool enable) { _TimeConstraintEnabled = enable; }
	bool isTimeConstraintEnabled() const { return _TimeConstraintEnabled; }

	CMusicSound* getCurrentMusicPlaying() const { return _CurrentMusicPlaying; }
	const std::set<CMusicSource*>& getSources() const { return _Sources; }
	bool isAlreadyPlayed(CMusicSource* source) const { return _AlreadyPlayedSources.count(source) != 0; }

private:
	bool _Enabled = true;
	bool _TimeConstraintEnabled = true;
	CMusicSound* _CurrentMusicPlaying = nullptr;
	VXMISC::sint64 _PlayStartTime = -2147483648LL;
	std::set<CMusicSource*> _Sources;
	std::set<CMusicSource*> _AlreadyPlayedSources;
};

} // namespace VXSOUND

#endif

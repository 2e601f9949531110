// Chooses the music that music sources play. Its choice comes with the music channels; until
// then it keeps its two switches.
#ifndef VX_SOUND_MUSIC_SOUND_MANAGER_H
#define VX_SOUND_MUSIC_SOUND_MANAGER_H

namespace VXSOUND
{

class CMusicSoundManager
{
public:
	CMusicSoundManager() = default;
	virtual ~CMusicSoundManager() = default;
	void enable(bool enable) { _Enabled = enable; }
	bool isEnabled() const { return _Enabled; }
	void enableTimeConstraint(bool enable) { _TimeConstraintEnabled = enable; }
	bool isTimeConstraintEnabled() const { return _TimeConstraintEnabled; }

private:
	bool _Enabled = true;
	bool _TimeConstraintEnabled = true;
};

} // namespace VXSOUND

#endif

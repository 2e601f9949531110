// The sound animations of the application: one manager at a time, built after the mixer.
#ifndef VX_SOUND_SOUND_ANIM_MANAGER_H
#define VX_SOUND_SOUND_ANIM_MANAGER_H

#include <map>
#include <string>
#include <vector>

namespace VXSOUND
{

class UAudioMixer;
class CSoundAnimation;

class CSoundAnimManager
{
public:
	// Throws Exception when a manager exists already.
	explicit CSoundAnimManager(UAudioMixer* mixer);
	virtual ~CSoundAnimManager();
	CSoundAnimManager(const CSoundAnimManager&) = delete;
	CSoundAnimManager& operator=(const CSoundAnimManager&) = delete;

	static CSoundAnimManager* instance() { return _Instance; }
	UAudioMixer* getMixer() const { return _Mixer; }

private:
	static CSoundAnimManager* _Instance;
	UAudioMixer* _Mixer;
	std::map<std::string, unsigned> _IdMap;
	std::vector<CSoundAnimation*> _Animations;
};

} // namespace VXSOUND

#endif

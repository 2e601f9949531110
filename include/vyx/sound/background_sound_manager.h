// The ambient sounds of the zones around the listener, with 32 background flags and their fades.
// Zones and their sources come with the sound data; until then the manager keeps its flags,
// fades and listener position.
#ifndef VX_SOUND_BACKGROUND_SOUND_MANAGER_H
#define VX_SOUND_BACKGROUND_SOUND_MANAGER_H

#include <string>

#include "vyx/misc/vector.h"
#include "vyx/sound/u_audio_mixer.h"

namespace VXKEST
{
class CKestConfig;
class IPrimitive;
}

namespace VXSOUND
{

class CBackgroundSoundManager
{
public:
	CBackgroundSoundManager() = default;
	virtual ~CBackgroundSoundManager() = default;

	void update() {}
	void setListenerPosition(const VXMISC::CVector& pos) { _LastPosition = pos; }
	void setBackgroundFlags(const UAudioMixer::TBackgroundFlagStates& flags) { _BackgroundFlags = flags; }
	const UAudioMixer::TBackgroundFlagStates& getBackgroundFlags() const { return _BackgroundFlags; }
	void setBackgroundFilterFades(const UAudioMixer::TBackgroundFlagFades& fades) { _FilterFades = fades; }
	const UAudioMixer::TBackgroundFlagFades& getBackgroundFilterFades() const { return _FilterFades; }
	void loadPrimitives(const VXKEST::IPrimitive* /* root */) {}
	void load(const std::string& zone, VXKEST::CKestConfig& /* config */) { _LoadedZone = zone; }
	void play() { _Playing = true; }
	void stop() { _Playing = false; }
	bool isPlaying() const { return _Playing; }
	const std::string& getLoadedZone() const { return _LoadedZone; }
	// The 32 current filter values that background sources read when they start.
	const float* getFilterValues() const { return _FilterValues; }
	void setFilterValue(VXMISC::uint32 i, float value) { _FilterValues[i & 31] = value; }

private:
	UAudioMixer::TBackgroundFlagStates _BackgroundFlags{};
	UAudioMixer::TBackgroundFlagFades _FilterFades{};
	VXMISC::CVector _LastPosition;
	std::string _LoadedZone;
	bool _Playing = false;
	float _FilterValues[32] = {1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f,
		1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f};
};

} // namespace VXSOUND

#endif

#include "vyx/sound/sound_bank.h"

#include "vyx/sound/sound.h"

namespace VXSOUND
{

CSoundBank::~CSoundBank()
{
	for (auto& s : _Sounds)
		delete s.second;
}

void CSoundBank::load(const std::string& /* packedSheetDir */, bool /* update */)
{
	// The packed sheet of sounds is read by the sound data (stub until it lands).
	_Loaded = true;
}

CSound* CSoundBank::getSound(const VXMISC::CSheetId& id) const
{
	auto found = _Sounds.find(id);
	return found == _Sounds.end() ? nullptr : found->second;
}

void CSoundBank::getSheetIds(std::vector<VXMISC::CSheetId>& ids) const
{
	for (const auto& s : _Sounds)
		ids.push_back(s.first);
}

void CSoundBank::addSound(CSound* sound)
{
	auto& slot = _Sounds[sound->getName()];
	if (slot != sound)
		delete slot;
	slot = sound;
}

} // namespace VXSOUND

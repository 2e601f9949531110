#include "vyx/sound/sound_anim_manager.h"

#include "vyx/misc/common.h"

namespace VXSOUND
{

CSoundAnimManager* CSoundAnimManager::_Instance = nullptr;

CSoundAnimManager::CSoundAnimManager(UAudioMixer* mixer) : _Mixer(mixer)
{
	if (_Instance)
		throw VXMISC::Exception("Duplicate instanciation of CSoundAnimManager singleton");
	_Instance = this;
}

CSoundAnimManager::~CSoundAnimManager()
{
	if (_Instance == this)
		_Instance = nullptr;
	_IdMap.clear();
	_Animations.clear();
}

} // namespace VXSOUND

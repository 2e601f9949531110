#include "vyx/sound/sound.h"

#include "vyx/sound/audio_mixer_user.h"

namespace VXSOUND
{

uint32 CSimpleSound::getLength()
{
	return _Buffer ? uint32(_Buffer->getDuration()) : 0;
}

void CSimpleSound::listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs)
{
	// The sample itself, null while its bank is not loaded.
	subs.emplace_back(VXMISC::CStringIdMapper::getGlobalMapper().unmap(_Buffername) + " (sample)",
		_Buffer ? this : nullptr);
}

void CComplexSound::listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs)
{
	CAudioMixerUser* mixer = CAudioMixerUser::isInitialized() ? CAudioMixerUser::instance() : nullptr;
	for (const VXMISC::CSheetId& id : _SoundList)
		subs.emplace_back(id.toString(), mixer ? mixer->findSound(id) : nullptr);
}

void CStreamFileSound::setMusicFilePath(const std::string& filePath, bool async, bool loop)
{
	_SheetId = VXMISC::CSheetId("music_channel.sound");
	_GroupController = CAudioMixerUser::isInitialized()
		? static_cast<CGroupController*>(CAudioMixerUser::instance()->getGroupController("sound:music:game"))
		: nullptr;
	_Gain = 1.f;
	_Loop = loop;
	_Async = async;
	_FilePath = filePath;
}

} // namespace VXSOUND

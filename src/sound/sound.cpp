#include "vyx/sound/sound.h"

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

} // namespace VXSOUND

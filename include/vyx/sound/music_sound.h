// A music file that the music manager chooses among others.
#ifndef VX_SOUND_MUSIC_SOUND_H
#define VX_SOUND_MUSIC_SOUND_H

#include <string>
#include <utility>
#include <vector>

#include "vyx/sound/sound.h"

namespace VXSOUND
{

class CMusicSound : public CSound
{
public:
	TSoundKind getKind() const override { return KindMusic; }
	void importForm(const std::string& filename, VXDORVAIN::UFormElm& root) override;
	uint32 getLength() override { return 0; }
	float getMaxDistance() const override { return 0.f; }
	// Plays nothing at a place: the list comes back empty.
	void listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs) override { subs.clear(); }
	void serial(VXMISC::IStream& s) override;

	VXMISC::sint64 _LastPlayTime = -2147483648LL;
	TStringId _FileName = nullptr;
	VXMISC::sint32 _FadeInLength = 2000;
	VXMISC::sint32 _FadeOutLength = 2000;
	VXMISC::sint32 _MinimumPlayTime = 10000;
	VXMISC::sint32 _TimeBeforeCanReplay = 0;
};

} // namespace VXSOUND

#endif

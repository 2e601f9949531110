// Ambient sub-sounds played together, each heard only while the background filter values of the
// flags in its filter are above zero.
#ifndef VX_SOUND_BACKGROUND_SOUND_H
#define VX_SOUND_BACKGROUND_SOUND_H

#include <string>
#include <utility>
#include <vector>

#include "vyx/sound/sound.h"

namespace VXSOUND
{

class CBackgroundSound : public CSound
{
public:
	struct TBackgroundSubSound
	{
		VXMISC::CSheetId SoundId;
		bool Filter[32] = {};
	};
	TSoundKind getKind() const override { return KindBackground; }
	void importForm(const std::string& filename, VXDORVAIN::UFormElm& root) override;
	uint32 getLength() override;
	float getMaxDistance() const override;
	void listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs) override;
	void serial(VXMISC::IStream& s) override;
	const std::vector<TBackgroundSubSound>& getSounds() const { return _SubSounds; }

	std::vector<TBackgroundSubSound> _SubSounds;
	uint32 _PlayLength = 0;
	bool _PlayLengthValid = false;
};

} // namespace VXSOUND

#endif

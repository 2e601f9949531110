/*
 * Implements a composite sound: a list of references to other sounds, each stored with 32 on/off
 * filter flags. The list is filled either from a sheet form or from a binary stream, and both ways
 * drop the cached play length. Length and maximum distance are derived by looking the sub-sounds
 * up through the mixer at call time, so references that don't resolve are skipped.
 */
#include "vyx/sound/background_sound.h"

#include <algorithm>
#include <cmath>

#include "vyx/dorvain/u_form_elm.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/string_common.h"
#include "vyx/misc/stream.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/context_sound.h"
#include "vyx/sound/group_controller_root.h"
#include "vyx/sound/sample_bank_manager.h"
#include "vyx/sound/sound_bank.h"

using namespace VXMISC;
using VXDORVAIN::UFormElm;

namespace VXSOUND
{

void CBackgroundSound::importForm(const std::string& filename, UFormElm& root)
{
	checkSoundType(root, "background_sound.dfn");
	CSound::importForm(filename, root);
	_SubSounds.clear();
	UFormElm* sounds = nullptr;
	if (root.getNodeByName(&sounds, ".SoundType.Sounds", nullptr, false, 0) && sounds && sounds->isArray())
	{
		uint32 size = 0;
		sounds->getArraySize(size);
		for (uint32 i = 0; i < size; ++i)
		{
			TBackgroundSubSound sub;
			UFormElm* entry = nullptr;
			if (sounds->getArrayNode(&entry, i) && entry)
			{
				std::string name;
				entry->getValueByName(name, "Sound");
				sub.SoundId = soundSheetOf(filename, "Sounds", name);
				for (uint32 f = 0; f < 32; ++f)
				{
					char flag[16];
					// Two digits with a leading zero: index 3 reads the field Filter03, index 31
					// reads Filter31.
					formatC(flag, sizeof(flag), "Filter%2.2u", f);
					entry->getValueByName(sub.Filter[f], flag, UFormElm::EvalFull);
				}
			}
			// Pushed even when the node is missing, so list positions keep matching the form's
			// array.
			_SubSounds.push_back(sub);
		}
	}
	_PlayLengthValid = false;
}

uint32 CBackgroundSound::getLength()
{
	if (_PlayLengthValid)
		return _PlayLength;
	// Tells "nothing resolved" from a genuine length of 0, because only a resolved result is
	// cached.
	bool found = false;
	uint32 length = 0;
	for (const TBackgroundSubSound& sub : _SubSounds)
		if (CSound* sound = mixerSound(sub.SoundId))
		{
			found = true;
			length = std::max(length, sound->getLength());
		}
	if (!found)
		return 0; // computed again next call
	_PlayLength = length;
	_PlayLengthValid = true;
	return _PlayLength;
}

float CBackgroundSound::getMaxDistance() const
{
	float distance = 0.f;
	for (const TBackgroundSubSound& sub : _SubSounds)
		if (CSound* sound = mixerSound(sub.SoundId))
			distance = std::max(distance, sound->getMaxDistance());
	// Never reports 0: with no resolved sub-sound, or only zero distances, the result is 1.
	return distance == 0.f ? 1.f : distance;
}

void CBackgroundSound::listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs)
{
	for (const TBackgroundSubSound& sub : _SubSounds)
		subs.emplace_back(sub.SoundId.toString(), mixerSound(sub.SoundId));
}

void CBackgroundSound::serial(IStream& s)
{
	CSound::serial(s);
	uint32 n = uint32(_SubSounds.size());
	s.serial(n);
	if (s.isReading())
	{
		// An entry takes at least its name's length word and 32 flag bytes.
		if (s.getStreamSize() != 0 && uint64(n) * 36 > uint64(s.getStreamSize()))
			throw EInvalidDataStream(s, "Invalid data format");
		_SubSounds.assign(n, TBackgroundSubSound());
	}
	for (TBackgroundSubSound& sub : _SubSounds)
	{
		// Name first, then the flags in index order: this is the stream layout for both
		// directions.
		sub.SoundId.serialString(s, "sound");
		for (bool& f : sub.Filter)
			s.serial(f);
	}
	if (s.isReading())
		_PlayLengthValid = false;
}

} // namespace VXSOUND

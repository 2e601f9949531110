/*
 * Loads a music sound's settings from a sheet form or from a packed stream, and attaches it to the
 * game music group either way. serial handles both reading and writing, so its field order is the
 * stream layout and has to stay the same for existing data to be readable.
 */
#include "vyx/sound/music_sound.h"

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

void CMusicSound::importForm(const std::string& filename, UFormElm& root)
{
	checkSoundType(root, "music_sound.dfn");
	CSound::importForm(filename, root);
	std::string file;
	root.getValueByName(file, ".SoundType.FileName");
	// Directories are dropped, so "music/town.ogg" is kept as "town.ogg"; an empty name gives a
	// null id.
	file = CFile::getFilename(file);
	_FileName = file.empty() ? nullptr : CStringIdMapper::getGlobalMapper().map(file);
	root.getValueByName(_FadeInLength, ".SoundType.FadeInLength", UFormElm::EvalFull);
	root.getValueByName(_FadeOutLength, ".SoundType.FadeOutLength", UFormElm::EvalFull);
	root.getValueByName(_MinimumPlayTime, ".SoundType.MinimumPlayTime", UFormElm::EvalFull);
	root.getValueByName(_TimeBeforeCanReplay, ".SoundType.TimeBeforeCanReplay", UFormElm::EvalFull);
	bindGroupController("sound:music:game");
}

void CMusicSound::serial(IStream& s)
{
	s.serialVersion(0);
	CSound::serial(s);
	// The name goes into the stream as text, since an id means something just to the mapper that
	// issued it, and is mapped anew on reading.
	std::string file = _FileName ? CStringIdMapper::getGlobalMapper().unmap(_FileName) : std::string();
	s.serial(file);
	if (s.isReading())
		_FileName = file.empty() ? nullptr : CStringIdMapper::getGlobalMapper().map(file);
	s.serial(_FadeInLength);
	s.serial(_FadeOutLength);
	s.serial(_MinimumPlayTime);
	s.serial(_TimeBeforeCanReplay);
	if (s.isReading())
		bindGroupController("sound:music:game");
}

} // namespace VXSOUND

/*
 * Describes a sound streamed from a file by adding a path and an async flag to the stream sound.
 * The values come from a sheet form, from a serial stream or, for music, from code alone.
 */
#include "vyx/sound/stream_file_sound.h"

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

void CStreamFileSound::importForm(const std::string& filename, UFormElm& root)
{
	CStreamSound::importForm(filename, root);
	root.getValueByName(_Async, ".SoundType.Async", UFormElm::EvalFull);
	root.getValueByName(_FilePath, ".SoundType.FilePath");
}

void CStreamFileSound::serial(IStream& s)
{
	CStreamSound::serial(s);
	// These two follow the base class data, and the order is the stored format: reading and
	// writing both run through it.
	s.serial(_Async);
	s.serial(_FilePath);
}

void CStreamFileSound::setupForMusicChannel(const std::string& filePath, bool async, bool loop)
{
	_SheetId = CSheetId("music_channel.sound");
	// Full-circle cones and the zero direction below make the sound equally loud from every side.
	_InternalConeAngle = _ExternalConeAngle = float(2 * M_PI);
	_Loop = loop;
	_Gain = 1.f;
	_ExternalGain = 1.f;
	_Direction = CVector(0, 0, 0);
	_Pitch = 1.f;
	_Priority = PriorityHighest;
	_MaxDistance = 9000.f;
	_MinDistance = 1000.f;
	_Async = async;
	_FilePath = filePath;
	// Replaces the dialog group that the base class binds when it loads a sheet.
	bindGroupController("sound:music:game");
}

} // namespace VXSOUND

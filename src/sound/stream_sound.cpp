/*
 * Adds distances and an alpha value to the basic sound and ties streamed sounds to the dialog
 * group. Both ways of loading, form and serial stream, end by binding that group.
 */
#include "vyx/sound/stream_sound.h"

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

void CStreamSound::importForm(const std::string& filename, UFormElm& root)
{
	CSound::importForm(filename, root);
	root.getValueByName(_MaxDistance, ".SoundType.MaxDistance", UFormElm::EvalFull);
	root.getValueByName(_MinDistance, ".SoundType.MinDistance", UFormElm::EvalFull);
	root.getValueByName(_Alpha, ".SoundType.Alpha", UFormElm::EvalFull);
	bindGroupController("sound:dialog:game");
}

void CStreamSound::serial(IStream& s)
{
	CSound::serial(s);
	// Reading and writing share this order, so a change to it changes the stored format.
	s.serial(_MinDistance);
	s.serial(_Alpha);
	// The group is not written by this method, so it is bound again after reading; writing leaves
	// it as it is.
	if (s.isReading())
		bindGroupController("sound:dialog:game");
}

} // namespace VXSOUND

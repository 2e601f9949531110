/*
 * Holds the set of sounds tied to one moment of an animation and starts a spawned source for each
 * when played.
 */
#include "vyx/sound/sound_anim_marker.h"

#include "vyx/misc/debug.h"
#include "vyx/sound/sound.h"
#include "vyx/sound/u_audio_mixer.h"
#include "vyx/sound/u_source.h"

using namespace VXMISC;

namespace VXSOUND
{

void CSoundAnimMarker::addSound(const CSheetId& id)
{
	if (!_Sounds.insert(id).second)
		vxwarning("Duplicate sound (%s)", id.toString().c_str());
}

void CSoundAnimMarker::removeSound(const CSheetId& id)
{
	if (_Sounds.erase(id) == 0)
		vxwarning("No sound was removed (%s)", id.toString().c_str());
}

void CSoundAnimMarker::getSounds(std::vector<CSheetId>& sounds) const
{
	// Appends to the caller's list without clearing it.
	sounds.insert(sounds.end(), _Sounds.begin(), _Sounds.end());
}

void CSoundAnimMarker::play(UAudioMixer* mixer, VX3D::CCluster* cluster, CSoundContext& context)
{
	if (!mixer)
		return;
	for (const CSheetId& id : _Sounds)
		if (USource* source = mixer->createSource(id, true, nullptr, nullptr, cluster, &context, nullptr))
		{
			// A spawned source belongs to the sound runtime.
			source->setRelativeGain(context.GainFactor);
			source->setPos(context.SourcePos);
			// Comes after the settings because a spawned source can delete itself inside play, as
			// CSimpleSource does when its sample is not loaded; the pointer must not be used
			// afterwards.
			source->play();
		}
}

} // namespace VXSOUND

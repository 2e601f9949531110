/*
 * Chooses which one of the registered music sources is heard. Sources are added and removed from
 * outside; update, called repeatedly, compares their sounds with the current one and starts, ends
 * or keeps music through the mixer. Last play times are stored on the sound, so its replay delay
 * holds for all sources sharing it.
 */
#include "vyx/sound/music_sound.h"
#include "vyx/sound/music_sound_manager.h"

#include <algorithm>

#include "vyx/misc/debug.h"
#include "vyx/misc/time_vx.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/music_source.h"
#include "vyx/sound/sound.h"

using namespace VXMISC;

namespace VXSOUND
{

namespace
{

const sint64 NeverStopped = -2147483648LL;

std::string fileNameOf(const CMusicSound* ms)
{
	return ms->_FileName ? CStringIdMapper::getGlobalMapper().unmap(ms->_FileName) : std::string();
}

} // namespace

void CMusicSoundManager::addMusicSourcePlaying(CMusicSource* source)
{
	if (source)
		_Sources.insert(source);
}

void CMusicSoundManager::removeMusicSourcePlaying(CMusicSource* source)
{
	_Sources.erase(source);
	_AlreadyPlayedSources.erase(source);
}

void CMusicSoundManager::update()
{
	if (!_Enabled)
		return;
	const sint64 now = CTime::getLocalTime();
	// Until the minimum time is over nothing is decided, not even a stop: started at 10000 with a
	// minimum of 5000, the piece is first reconsidered at 15001.
	if (_TimeConstraintEnabled && _CurrentMusicPlaying &&
	    !(now > _PlayStartTime + _CurrentMusicPlaying->_MinimumPlayTime))
		return;

	// The current piece is the one to beat, and a lower priority value wins; bestSrc stays null
	// until a candidate does.
	CMusicSound* best = _CurrentMusicPlaying;
	CMusicSource* bestSrc = nullptr;
	for (CMusicSource* src : _Sources)
	{
		CSound* sound = src->getSound();
		if (!sound || sound->getKind() != CSound::KindMusic)
			continue;
		auto* ms = static_cast<CMusicSound*>(sound);
		if (_AlreadyPlayedSources.count(src))
			continue;
		if (_TimeConstraintEnabled && ms->_LastPlayTime > NeverStopped &&
		    !(now > ms->_LastPlayTime + ms->_TimeBeforeCanReplay))
			continue;
		if (!best)
		{
			best = ms;
			bestSrc = src;
		}
		else if (ms->getPriority() < best->getPriority())
		{
			best = ms;
			bestSrc = src;
		}
		else if (ms->getPriority() == best->getPriority())
		{
			// At equal priority a one-shot piece beats a loop; otherwise the current piece stays,
			// and among new candidates the greater file name wins, so the order of the set has no
			// say.
			if (!ms->getLooping() && best->getLooping())
			{
				best = ms;
				bestSrc = src;
			}
			else if (ms->getLooping() == best->getLooping() && best != _CurrentMusicPlaying &&
			         fileNameOf(ms) > fileNameOf(best))
			{
				best = ms;
				bestSrc = src;
			}
		}
	}

	if (best && best != _CurrentMusicPlaying)
		startMusic(best, bestSrc);
	else if (_CurrentMusicPlaying)
	{
		if (!_CurrentMusicPlaying->getLooping() && CAudioMixerUser::instance()->isMusicFileEnded())
			stopMusic(false);
		else
		{
			bool stillPlayed = false;
			// Compared by sound, not source: a second source of the same sound keeps the music
			// going.
			for (CMusicSource* src : _Sources)
				if (src->getSound() == _CurrentMusicPlaying)
				{
					stillPlayed = true;
					break;
				}
			if (!stillPlayed)
				stopMusic(true);
		}
	}
}

void CMusicSoundManager::startMusic(CMusicSound* newMs, CMusicSource* newSrc)
{
	vxassert(newMs && newSrc);
	if (!newMs || !newSrc)
		return;
	sint32 fade = newMs->_FadeInLength;
	// A crossfade takes the shorter time: a fade-in of 3000 and the old piece's fade-out of 1000
	// give 1000.
	if (_CurrentMusicPlaying)
		fade = std::min(fade, _CurrentMusicPlaying->_FadeOutLength);
	CAudioMixerUser::instance()->playMusicFile(fileNameOf(newMs), uint32(std::max<sint32>(fade, 0)), true,
	                                           newMs->getLooping());
	const sint64 now = CTime::getLocalTime();
	if (_CurrentMusicPlaying)
		_CurrentMusicPlaying->_LastPlayTime = now;
	_CurrentMusicPlaying = newMs;
	_PlayStartTime = now;
	// A one-shot piece is not picked again for this source until the source is removed and added
	// anew.
	if (!newMs->getLooping())
		_AlreadyPlayedSources.insert(newSrc);
}

void CMusicSoundManager::stopMusic(bool allowFade)
{
	if (!_CurrentMusicPlaying)
		return;
	CAudioMixerUser::instance()->stopMusicFile(
	    allowFade ? uint32(std::max<sint32>(_CurrentMusicPlaying->_FadeOutLength, 0)) : 0);
	_CurrentMusicPlaying->_LastPlayTime = CTime::getLocalTime();
	_CurrentMusicPlaying = nullptr;
}

void CMusicSoundManager::enable(bool enable)
{
	if (!enable)
		stopMusic(false);
	_Enabled = enable;
}

} // namespace VXSOUND

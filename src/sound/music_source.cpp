/*
 * Plays no music itself: play and stop enter the source into the music manager or take it out, and
 * the manager's update decides what is heard.
 */
#include "vyx/sound/music_sound.h"
#include "vyx/sound/music_source.h"

#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/music_sound_manager.h"
#include "vyx/sound/sound.h"

namespace VXSOUND
{

namespace
{

CMusicSoundManager* musicManager()
{
	// Null while no mixer is initialized, so a source can still be destroyed then without touching
	// a manager.
	return CAudioMixerUser::isInitialized() ? CAudioMixerUser::instance()->getMusicSoundManager() : nullptr;
}

} // namespace

CMusicSource::CMusicSource(CMusicSound* musicSound, bool spawn, TSpawnEndCallback cb, void* cbUserParam,
                           VX3D::CCluster* cluster, CGroupController* groupController)
    : CSourceCommon(musicSound, spawn, cb, cbUserParam, cluster, groupController), _MusicSound(musicSound)
{
}

CMusicSource::~CMusicSource()
{
	if (_Playing)
		stop();
	// Also runs for a source that was not playing; erasing an absent source does no harm.
	if (CMusicSoundManager* manager = musicManager())
		manager->removeMusicSourcePlaying(this);
}

CSound* CMusicSource::getSound()
{
	return _MusicSound;
}

void CMusicSource::play()
{
	if (_Playing)
		return;
	if (CMusicSoundManager* manager = musicManager())
		manager->addMusicSourcePlaying(this);
	CSourceCommon::play();
}

void CMusicSource::stop()
{
	if (!_Playing)
		return;
	if (CMusicSoundManager* manager = musicManager())
		manager->removeMusicSourcePlaying(this);
	CSourceCommon::stop();
}

} // namespace VXSOUND

/*
 * Plays a background sound as a group of sub-sources, one per entry of its sound list, and lets 32
 * filter values decide which of them are heard. play() builds the group, applies the manager's
 * current filter values and then calls the base class. updateFilterValues() starts, stops or
 * rescales the sub-sources; those that fail to start are retried from onUpdate() while this source
 * is registered with the mixer. Position, velocity, direction and gain go to the base class first
 * and then to the sub-sources.
 */
#include "vyx/sound/background_sound.h"
#include "vyx/sound/background_source.h"

#include <algorithm>
#include <cstring>

#include "vyx/sound/background_sound_manager.h"
#include "vyx/sound/sound.h"

using namespace VXMISC;

namespace VXSOUND
{

CBackgroundSource::CBackgroundSource(CBackgroundSound* backgroundSound, bool spawn, TSpawnEndCallback cb,
                                     void* cbUserParam, VX3D::CCluster* cluster, CGroupController* groupController)
    : CSourceCommon(backgroundSound, spawn, cb, cbUserParam, cluster, groupController),
      _BackgroundSound(backgroundSound)
{
}

CBackgroundSource::~CBackgroundSource()
{
	if (_Playing)
		stop();
	// updateFilterValues() may have registered this object, so the mixer has to forget it before
	// the memory goes away.
	CAudioMixerUser::instance()->unregisterUpdate(this);
}

float CBackgroundSource::soundGainOf(USource* source)
{
	CSound* sound = static_cast<CSourceCommon*>(source)->getSound();
	return sound ? sound->getGain() : 1.f;
}

void CBackgroundSource::play()
{
	// Without this, a second play() would append a second set of sub-sources to the first.
	if (_Playing)
		stop();
	CAudioMixerUser* mixer = CAudioMixerUser::instance();
	if (_BackgroundSound)
		for (const CBackgroundSound::TBackgroundSubSound& info : _BackgroundSound->getSounds())
		{
			TSubSource sub;
			sub.Source =
			    mixer->createSource(info.SoundId, false, nullptr, nullptr, _Cluster, nullptr, _GroupController);
			// A source that could not be created stays in the list as null, which is why the loops
			// over _SubSources test Source.
			if (sub.Source)
				sub.Source->setPriority(_Priority);
			// Starting from STOP makes the filter update below treat a positive factor as a reason
			// to start the sub-source.
			sub.Status = SUB_STATUS_STOP;
			std::copy(std::begin(info.Filter), std::end(info.Filter), sub.Filter);
			_SubSources.push_back(sub);
		}
	if (CBackgroundSoundManager* manager = mixer->getBackgroundSoundManager())
		updateFilterValues(manager->getFilterValues());
	CSourceCommon::play();
}

void CBackgroundSource::stop()
{
	if (_Playing)
		while (!_SubSources.empty())
		{
			delete _SubSources.back().Source;
			_SubSources.pop_back();
		}
	CSourceCommon::stop();
	CAudioMixerUser::instance()->unregisterUpdate(this);
}

void CBackgroundSource::updateFilterValues(const float* filterValues)
{
	bool failed = false;
	for (TSubSource& sub : _SubSources)
	{
		if (!sub.Source)
			continue;
		// Product of the values whose filter flag is set. Flags 0 and 3 with values 0.5 and 0.4
		// give 0.2; one zero silences the sub-source, and no flags at all leave it at 1.
		float g = 1.f;
		for (uint32 i = 0; i < 32; ++i)
			if (sub.Filter[i])
				g *= filterValues[i];
		const float soundGain = soundGainOf(sub.Source);
		if (g == 0.f && sub.Status != SUB_STATUS_STOP)
		{
			if (sub.Source->isPlaying())
				sub.Source->stop();
			sub.Status = SUB_STATUS_STOP;
		}
		else if (g > 0.f && sub.Status != SUB_STATUS_PLAY)
		{
			sub.Source->setGain(g * soundGain);
			sub.Source->setRelativeGain(_Gain);
			CSound* sound = static_cast<CSourceCommon*>(sub.Source)->getSound();
			sub.Source->setPitch((sound ? sound->getPitch() : 1.f) * _Pitch);
			sub.Source->setPos(_Position);
			sub.Source->play();
			// play() may not succeed, so the result is read back; PLAY_FAIL marks the sub-source
			// for onUpdate().
			sub.Status = sub.Source->isPlaying() ? SUB_STATUS_PLAY : SUB_STATUS_PLAY_FAIL;
		}
		else
		{
			// Reached by a sub-source that already plays, whose gain follows the filter, or by a
			// stopped one at factor 0.
			sub.Source->setGain(g * soundGain);
			sub.Source->setRelativeGain(_Gain);
		}
		if (sub.Status == SUB_STATUS_PLAY_FAIL)
			failed = true;
	}
	if (failed)
		CAudioMixerUser::instance()->registerUpdate(this);
}

void CBackgroundSource::onUpdate()
{
	bool failed = false;
	for (TSubSource& sub : _SubSources)
		if (sub.Status == SUB_STATUS_PLAY_FAIL && sub.Source)
		{
			sub.Source->play();
			sub.Status = sub.Source->isPlaying() ? SUB_STATUS_PLAY : SUB_STATUS_PLAY_FAIL;
			failed = failed || sub.Status == SUB_STATUS_PLAY_FAIL;
		}
	// Registration ends once no sub-source is left to retry; updateFilterValues() registers again
	// if a later start fails.
	if (!failed)
		CAudioMixerUser::instance()->unregisterUpdate(this);
}

void CBackgroundSource::setPos(const CVector& pos)
{
	CSourceCommon::setPos(pos);
	for (TSubSource& sub : _SubSources)
		if (sub.Source)
			sub.Source->setPos(pos);
}

void CBackgroundSource::setVelocity(const CVector& vel)
{
	CSourceCommon::setVelocity(vel);
	for (TSubSource& sub : _SubSources)
		if (sub.Source)
			sub.Source->setVelocity(vel);
}

void CBackgroundSource::setDirection(const CVector& dir)
{
	CSourceCommon::setDirection(dir);
	for (TSubSource& sub : _SubSources)
		if (sub.Source)
			sub.Source->setDirection(dir);
}

void CBackgroundSource::setGain(float gain)
{
	CSourceCommon::setGain(gain);
	for (TSubSource& sub : _SubSources)
		if (sub.Source)
		{
			sub.Source->setGain(gain * soundGainOf(sub.Source));
			sub.Source->setRelativeGain(_Gain);
		}
}

void CBackgroundSource::setRelativeGain(float gain)
{
	CSourceCommon::setRelativeGain(gain);
	for (TSubSource& sub : _SubSources)
		if (sub.Source)
			sub.Source->setRelativeGain(_Gain);
}

} // namespace VXSOUND

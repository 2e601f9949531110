/*
 * Plays one sample sound on a mixer track, or keeps up the appearance when no track is free.
 * Starting takes one of four paths: give up if the sample is absent, not loaded or out of range;
 * play on a track; queue with the mixer at the highest priority; or run muted until a timed event
 * ends it. Stopping undoes the state that is active, after which a spawned source reports its end
 * and deletes itself. The setters store a value in the base class first and forward it only while
 * a track is held.
 */
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/simple_source.h"

#include <cmath>

#include "vyx/misc/debug.h"
#include "vyx/misc/time_vx.h"
#include "vyx/sound/group_controller.h"
#include "vyx/sound/mixing_track.h"
#include "vyx/sound/sound.h"

using namespace VXMISC;

namespace VXSOUND
{

CSimpleSource::CSimpleSource(CSimpleSound* simpleSound, bool spawn, TSpawnEndCallback cb, void* cbUserParam,
                             VX3D::CCluster* cluster, CGroupController* groupController)
    : CSourceCommon(simpleSound, spawn, cb, cbUserParam, cluster, groupController), _SimpleSound(simpleSound),
      _Alpha(simpleSound ? float(simpleSound->getAlpha()) : 0.f)
{
	vxassert(_SimpleSound != 0);
}

CSimpleSource::~CSimpleSource()
{
	// Must be set before stop, which leads to endSpawned: the callback still runs, but the object
	// is not deleted a second time.
	_Destroying = true;
	if (_Playing)
		stop();
	// A pending event would otherwise call onEvent on a destroyed object.
	CAudioMixerUser::instance()->removeEvents(this);
}

CSound* CSimpleSource::getSound()
{
	return _SimpleSound;
}

IBuffer* CSimpleSource::getBuffer()
{
	return _SimpleSound ? _SimpleSound->fetchBuffer() : nullptr;
}

VXMISC::CVector CSimpleSource::getVirtualPos() const
{
	return CSourceCommon::getVirtualPos();
}

void CSimpleSource::initPhysicalSource()
{
	CTrack* track = CAudioMixerUser::instance()->getFreeTrack(this);
	if (track)
	{
		vxassert(track->m_PhysicalSource);
		_Track = track;
	}
}

void CSimpleSource::releasePhysicalSource()
{
	if (!_Track)
		return;
	ISource* pSource = _Track->m_PhysicalSource;
	vxassert(pSource != NULL);
	if (pSource)
	{
		// The source is stopped and loses its buffer before the track goes back to the mixer, so
		// the next user of the track does not inherit this sample.
		pSource->stop();
		pSource->setStaticBuffer(nullptr);
	}
	CAudioMixerUser::instance()->freeTrack(_Track);
	_Track = nullptr;
}

void CSimpleSource::endSpawned()
{
	if (!_Spawn)
		return;
	// The callback runs first, while the source it receives still exists. After this method the
	// object may be gone, so callers must return without touching a member.
	if (_SpawnEndCallback)
		_SpawnEndCallback(this, _CallbackUserParam);
	if (!_Destroying)
		delete this;
}

void CSimpleSource::play()
{
	CAudioMixerUser* mixer = CAudioMixerUser::instance();
	IBuffer* buffer = getBuffer();
	if (!buffer || !buffer->isBufferLoaded() || !isInRange())
	{
		_WaitingForPlay = false;
		endSpawned();
		return;
	}
	if (!_Track)
		initPhysicalSource();
	if (_Track)
	{
		ISource* pSource = _Track->m_PhysicalSource;
		vxassert(pSource != NULL);
		pSource->setStaticBuffer(buffer);
		pSource->setPos(getVirtualPos(), false);
		// Distances, direction and velocity are set for buffers that are not stereo; a stereo
		// sample skips them.
		if (!buffer->isStereo())
		{
			pSource->setMinMaxDistances(_SimpleSound->getMinDistance(), _SimpleSound->getMaxDistance(), false);
			setDirection(_Direction);
			pSource->setVelocity(_Velocity, true);
		}
		pSource->setGain(_GroupController->getFinalGain() * _Gain);
		pSource->setSourceRelativeMode(_RelativeMode);
		pSource->setLooping(_Looping);
		pSource->setPitch(_Pitch);
		pSource->setAlpha(_Alpha);
		if (!pSource->play())
			vxwarning("Failed to play physical sound source. This is a serious error");
		CSourceCommon::play();
		_WaitingForPlay = false;
		return;
	}
	// A waiting source does not count as playing, as CSourceCommon::play is not called on this
	// path. The assertion in stop relies on that.
	if (_Priority == HighestPri)
	{
		mixer->addSourceWaitingForPlay(this);
		_WaitingForPlay = true;
		return;
	}
	// No track: play muted until the sound's length has passed.
	const sint64 end = CTime::getLocalTime() + sint64(_SimpleSound->getLength());
	// A sound with a length of 1500 started at local time 10000 gets its event at 11500.
	mixer->addEvent(this, end);
	_PlayMuted = true;
	mixer->incSilentPlaying();
	CSourceCommon::play();
	_WaitingForPlay = false;
}

void CSimpleSource::onEvent()
{
	if (!_Playing)
		return;
	// Cleared before stop so that stop does not lower the silent count a second time for the same
	// muted play.
	_PlayMuted = false;
	CAudioMixerUser::instance()->decSilentPlaying();
	stop();
}

void CSimpleSource::stop()
{
	CAudioMixerUser* mixer = CAudioMixerUser::instance();
	// A source still in the queue has not started, so it leaves the queue and the test below
	// returns.
	if (_WaitingForPlay)
	{
		vxassert(!_Playing);
		mixer->removeSourceWaitingForPlay(this);
		_WaitingForPlay = false;
	}
	if (!_Playing)
		return;
	if (_Track)
		releasePhysicalSource();
	else if (_PlayMuted)
	{
		_PlayMuted = false;
		mixer->decSilentPlaying();
		mixer->removeEvents(this);
	}
	CSourceCommon::stop();
	// Stays last, because a spawned source is deleted in this call.
	endSpawned();
}

uint32 CSimpleSource::getTime()
{
	return _Track ? _Track->m_PhysicalSource->getTime() : 0;
}

void CSimpleSource::setLooping(bool loop)
{
	CSourceCommon::setLooping(loop);
	if (_Track)
		_Track->m_PhysicalSource->setLooping(loop);
}

void CSimpleSource::setPos(const CVector& pos)
{
	CSourceCommon::setPos(pos);
	// The physical source receives the virtual position, which getVirtualPos works out from the
	// one just stored.
	if (_Track)
		_Track->m_PhysicalSource->setPos(getVirtualPos(), true);
}

void CSimpleSource::setVelocity(const CVector& vel)
{
	CSourceCommon::setVelocity(vel);
	if (_Track)
		_Track->m_PhysicalSource->setVelocity(vel, true);
}

void CSimpleSource::setDirection(const CVector& dir)
{
	CSourceCommon::setDirection(dir);
	IBuffer* buffer = getBuffer();
	if (!_Track || !buffer || buffer->isStereo())
		return;
	applyDirectionAndCone(*_Track->m_PhysicalSource, *_SimpleSound, dir);
}

void CSimpleSource::setPitch(float pitch)
{
	CSourceCommon::setPitch(pitch);
	if (_Track)
		_Track->m_PhysicalSource->setPitch(pitch);
}

void CSimpleSource::setSourceRelativeMode(bool mode)
{
	CSourceCommon::setSourceRelativeMode(mode);
	if (_Track)
		_Track->m_PhysicalSource->setSourceRelativeMode(mode);
}

void CSimpleSource::updateFinalGain()
{
	// The group's gain scales the source's own: 0.5 and 0.8 give 0.4.
	if (_Track)
		_Track->m_PhysicalSource->setGain(_GroupController->getFinalGain() * _Gain);
}

} // namespace VXSOUND

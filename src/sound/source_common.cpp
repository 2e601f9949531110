/*
 * Keeps the playback state that sources share and registers each source with the mixer and its
 * group controller from construction to destruction. The sound's settings are copied once, in the
 * constructor; later changes go through the setters. play and stop keep the mixer's count of
 * playing sources and the user variable binding in step, so they must be called in pairs. Gain
 * setters end in updateFinalGain, where a derived source can pass the result to its voice.
 */
#include "vyx/sound/source_common.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/debug.h"
#include "vyx/misc/time_vx.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/clustered_sound.h"
#include "vyx/sound/group_controller.h"
#include "vyx/sound/sound.h"

using namespace VXMISC;

namespace VXSOUND
{

namespace
{
// Below 0 or not a number gives 0, above 1 gives 1.
float clampGain(float g)
{
	// Comparisons with a NaN are false, so the negated test catches it; a plain g <= 0 would let
	// it through to std::min.
	return !(g > 0.f) ? 0.f : std::min(g, 1.f);
}
} // namespace

CSourceCommon::CSourceCommon(CSound* sound, bool spawn, TSpawnEndCallback cb, void* cbUserParam,
                             VX3D::CCluster* cluster, CGroupController* groupController)
    : _Spawn(spawn), _SpawnEndCallback(cb), _CallbackUserParam(cbUserParam), _Cluster(cluster),
      _GroupController(groupController)
{
	_UserVarController = sound ? sound->getUserVarControler() : nullptr;
	// A controller given by the caller wins over the one of the sound.
	if (!_GroupController && sound)
		_GroupController = sound->getGroupController();
	vxassert(_GroupController);
	CAudioMixerUser::instance()->addSource(this);
	if (_GroupController)
		_GroupController->addSource(this);
	if (sound)
	{
		_Gain = sound->getGain();
		_InitialGain = _Gain;
		_Pitch = sound->getPitch();
		_Looping = sound->getLooping();
		_Priority = sound->getPriority();
		_Direction = sound->getDirection();
	}
}

CSourceCommon::~CSourceCommon()
{
	if (_GroupController)
		_GroupController->removeSource(this);
	// At shutdown the mixer may be gone before the last sources, so it is asked for only while it
	// exists.
	if (CAudioMixerUser::isInitialized())
		CAudioMixerUser::instance()->removeSource(this);
}

VXMISC::CVector CSourceCommon::getVirtualPos() const
{
	CAudioMixerUser* mixer = CAudioMixerUser::instance();
	if (_Cluster && mixer->getClusteredSound())
	{
		const SAudibleClusterStatus* status = mixer->getClusteredSound()->getAudibleClusterStatus(_Cluster);
		if (status)
		{
			// The virtual point lies from the listener along the status direction, at Dist plus
			// the source's distance d to the status position. PosAlpha blends the two: 0 gives the
			// real position, 1 the virtual one, 0.25 a quarter of the way.
			const float d = (status->Position - _Position).norm();
			const CVector v = mixer->getListenerPos() + status->Direction * (status->Dist + d);
			return _Position * (1.f - status->PosAlpha) + v * status->PosAlpha;
		}
	}
	return _Position;
}

bool CSourceCommon::isInRange() const
{
	CSound* sound = const_cast<CSourceCommon*>(this)->getSound();
	if (!sound)
		return false;
	// In relative mode the position already is the offset from the listener. Squared lengths are
	// compared, limit included: an offset of (3, 4, 0) gives 25 and is in range for a maximum
	// distance of 5.
	const CVector rel = _RelativeMode ? _Position : CAudioMixerUser::instance()->getListenerPos() - _Position;
	const float maxDist = sound->getMaxDistance();
	return rel.sqrnorm() <= maxDist * maxDist;
}

void CSourceCommon::play()
{
	CAudioMixerUser::instance()->incPlayingSource();
	_Playing = true;
	_PlayStart = CTime::getLocalTime();
	if (_UserVarController)
		CAudioMixerUser::instance()->bindSourceToUserVariable(this, _UserVarController);
}

void CSourceCommon::stop()
{
	CAudioMixerUser::instance()->decPlayingSource();
	_Playing = false;
	if (_UserVarController)
		CAudioMixerUser::instance()->unbindSourceFromUserVariable(this, _UserVarController);
}

uint32 CSourceCommon::getTime()
{
	return _Playing ? uint32(CTime::getLocalTime() - _PlayStart) : 0;
}

void CSourceCommon::setGain(float gain)
{
	_Gain = clampGain(gain);
	_InitialGain = _Gain;
	updateFinalGain();
}

void CSourceCommon::setRelativeGain(float gain)
{
	// Scales the base set by setGain or the sound, not the current gain, so repeated calls do not
	// compound: base 0.8 and relative 0.5 give 0.4 each time, and getRelativeGain returns 0.5.
	_Gain = _InitialGain * clampGain(gain);
	updateFinalGain();
}

float CSourceCommon::getRelativeGain() const
{
	return _InitialGain == 0.f ? 0.f : _Gain / _InitialGain;
}

void CSourceCommon::setFormat(uint8, uint8, uint32)
{
	// The streaming calls from here on assert in this class; a source that streams has to override
	// them.
	vxassertmsg(false, ("VXSOUND::CSourceCommon::setFormat"));
}

void CSourceCommon::getFormat(uint8&, uint8&, uint32&) const
{
	vxassertmsg(false, ("VXSOUND::CSourceCommon::getFormat"));
}

uint8* CSourceCommon::lock(uint32)
{
	vxassertmsg(false, ("VXSOUND::CSourceCommon::lock"));
	return nullptr;
}

bool CSourceCommon::unlock(uint32)
{
	vxassertmsg(false, ("VXSOUND::CSourceCommon::unlock"));
	return false;
}

void CSourceCommon::getRecommendedBufferSize(uint32&, uint32&) const
{
	vxassertmsg(false, ("VXSOUND::CSourceCommon::getRecommendedBufferSize"));
}

uint32 CSourceCommon::getRecommendedSleepTime() const
{
	vxassertmsg(false, ("VXSOUND::CSourceCommon::getRecommendedSleepTime"));
	return 0;
}

bool CSourceCommon::hasFilledBuffersAvailable() const
{
	vxassertmsg(false, ("VXSOUND::CSourceCommon::hasFilledBuffersAvailable"));
	return false;
}

void CSourceCommon::applyDirectionAndCone(ISource& voice, const CSound& sound, const CVector& dir)
{
	// A zero vector stands for no direction. The cone then spans the full circle at gain 1, so the
	// axis set with it has no audible effect.
	if (dir.x == 0.f && dir.y == 0.f && dir.z == 0.f)
	{
		voice.setCone(float(2 * M_PI), float(2 * M_PI), 1.f);
		voice.setDirection(CVector(1.f, 0.f, 0.f));
	}
	else
	{
		voice.setCone(sound.getConeInnerAngle(), sound.getConeOuterAngle(), sound.getConeOuterGain());
		voice.setDirection(dir);
	}
}

} // namespace VXSOUND

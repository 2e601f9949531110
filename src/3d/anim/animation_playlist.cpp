/*
 * Stores for each mixer slot an animation, its time origin, speed, wrap mode, skeleton weight and
 * weight ramp, and turns a global time into slot settings. setupMixer() is the only step that
 * touches the mixer: per slot it finds the local time, decides whether the slot plays, then sets
 * or empties it. Setters therefore take effect at the next setupMixer(), which is to be called for
 * each new time. The time and weight functions change nothing in the playlist.
 */
#include "vyx/3d/animation_playlist.h"

#include <cmath>

#include "vyx/3d/animation_set.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

// Guards the public slot accessors: after the assertion, a setter ignores a bad slot and a getter
// gives the value an emptied slot would have.
bool CAnimationPlaylist::ok(uint8 slot)
{
	vxassert(slot<CChannelMixer::NumAnimationSlot);
	return slot < CChannelMixer::NumAnimationSlot;
}

CAnimationPlaylist::CAnimationPlaylist()
{
	// emptyAll() leaves the wrap modes alone, so they need their own start value here; a later
	// emptyAll() keeps the modes set by then.
	emptyAll();
	for (TWrapMode& mode : _WrapModes)
		mode = Clamp;
}

void CAnimationPlaylist::emptyAll()
{
	for (uint32 i = 0; i < CChannelMixer::NumAnimationSlot; ++i)
	{
		_Animations[i] = empty;
		_SkeletonWeights[i] = empty;
		_InvertWeights[i] = false;
		_TimeOrigins[i] = 0;
		_SpeedFactors[i] = 1.f;
		_StartWeights[i] = 1.f;
		_StartWeightTimes[i] = 0;
		_EndWeights[i] = 1.f;
		_EndWeightTimes[i] = 0;
		_Smoothness[i] = 0.f;
	}
}

void CAnimationPlaylist::setAnimation(uint8 slot, uint32 animation)
{
	if (ok(slot))
		_Animations[slot] = animation;
}

uint32 CAnimationPlaylist::getAnimation(uint8 slot) const
{
	return ok(slot) ? _Animations[slot] : uint32(empty);
}

void CAnimationPlaylist::setSkeletonWeight(uint8 slot, uint32 skeletonId, bool inverted)
{
	if (!ok(slot))
		return;
	_SkeletonWeights[slot] = skeletonId;
	_InvertWeights[slot] = inverted;
}

uint32 CAnimationPlaylist::getSkeletonWeight(uint8 slot, bool& inverted) const
{
	if (!ok(slot))
	{
		inverted = false;
		return empty;
	}
	inverted = _InvertWeights[slot];
	return _SkeletonWeights[slot];
}

void CAnimationPlaylist::setTimeOrigin(uint8 slot, double timeOrigin)
{
	if (ok(slot))
		_TimeOrigins[slot] = timeOrigin;
}

double CAnimationPlaylist::getTimeOrigin(uint8 slot) const
{
	return ok(slot) ? _TimeOrigins[slot] : 0.0;
}

void CAnimationPlaylist::setSpeedFactor(uint8 slot, float speedFactor)
{
	if (ok(slot))
		_SpeedFactors[slot] = speedFactor;
}

float CAnimationPlaylist::getSpeedFactor(uint8 slot) const
{
	return ok(slot) ? _SpeedFactors[slot] : 1.f;
}

void CAnimationPlaylist::setStartWeight(uint8 slot, float startWeight, double time)
{
	if (!ok(slot))
		return;
	_StartWeights[slot] = startWeight;
	_StartWeightTimes[slot] = time;
}

float CAnimationPlaylist::getStartWeight(uint8 slot, double& time) const
{
	time = ok(slot) ? _StartWeightTimes[slot] : 0.0;
	return ok(slot) ? _StartWeights[slot] : 1.f;
}

void CAnimationPlaylist::setEndWeight(uint8 slot, float endWeight, double time)
{
	if (!ok(slot))
		return;
	_EndWeights[slot] = endWeight;
	_EndWeightTimes[slot] = time;
}

float CAnimationPlaylist::getEndWeight(uint8 slot, double& time) const
{
	time = ok(slot) ? _EndWeightTimes[slot] : 0.0;
	return ok(slot) ? _EndWeights[slot] : 1.f;
}

void CAnimationPlaylist::setWeightSmoothness(uint8 slot, float smoothness)
{
	if (ok(slot))
		_Smoothness[slot] = smoothness;
}

float CAnimationPlaylist::getWeightSmoothness(uint8 slot) const
{
	return ok(slot) ? _Smoothness[slot] : 0.f;
}

void CAnimationPlaylist::setWrapMode(uint8 slot, TWrapMode wrapMode)
{
	if (ok(slot))
		_WrapModes[slot] = wrapMode;
}

CAnimationPlaylist::TWrapMode CAnimationPlaylist::getWrapMode(uint8 slot) const
{
	return ok(slot) ? _WrapModes[slot] : Clamp;
}

float CAnimationPlaylist::getLocalTime(uint8 slot, double globalTime, const CAnimationSet& animSet) const
{
	// Without a valid slot or a known animation there is no range to map into, so the global time
	// comes back unchanged.
	if (!ok(slot))
		return float(globalTime);
	const CAnimation* anim = animSet.getAnimation(_Animations[slot]);
	if (!anim)
		return float(globalTime);
	const float begin = anim->getBeginTime();
	const float end = anim->getEndTime();
	// Origin 10, speed 2 and begin 0 put global time 11.5 at local time 3. The subtraction is done
	// in double, as a large global time in float would lose the small differences.
	float t = begin + float((globalTime - _TimeOrigins[slot]) * double(_SpeedFactors[slot]));
	switch (_WrapModes[slot])
	{
		case Clamp:
			if (begin > t)
				t = begin;
			if (end < t)
				t = end;
			break;
		case Repeat:
		{
			// With begin 1 and end 5 the length is 4: t = 7 gives 1 + 6 % 4 = 3. Below the begin,
			// fmod keeps the negative sign, so one length is added: t = 0 gives 1 - 1 + 4 = 4.
			const float length = end - begin;
			// An empty range has no remainder: the begin time.
			if (!(length > 0.f))
				t = begin;
			else if (t >= begin)
				t = begin + std::fmod(t - begin, length);
			else
				t = begin + std::fmod(t - begin, length) + length;
			break;
		}
		// Disable leaves the time outside the range, which is how setupMixer() sees that the slot
		// is not to play.
		default:
			break;
	}
	return t;
}

float CAnimationPlaylist::getLocalWeight(uint8 slot, double globalTime) const
{
	if (!ok(slot))
		return 1.f;
	return getWeightValue(_StartWeightTimes[slot], _EndWeightTimes[slot], globalTime, _StartWeights[slot],
	                      _EndWeights[slot], _Smoothness[slot]);
}

float CAnimationPlaylist::getWeightValue(double startWeightTime, double endWeightTime, double time, float startWeight,
                                         float endWeight, float smoothness)
{
	// These two tests also cover equal or reversed times, so the divisions below run only when
	// start < time < end and never by zero.
	if (time <= startWeightTime)
		return startWeight;
	if (time >= endWeightTime)
		return endWeight;
	const double sw = startWeight, ew = endWeight;
	const double u = (time - startWeightTime) / (endWeightTime - startWeightTime);
	const double linear = sw + (ew - sw) * (time - startWeightTime) / (endWeightTime - startWeightTime);
	// Almost no smoothness: the straight ramp alone, without the cubic.
	if (double(smoothness) < double(0.0001f))
		return float(linear);
	// A cubic that leaves and arrives with zero slope, mixed with the ramp by smoothness. Weights
	// 0 to 1 at u = 0.25 give 0.1875 - 0.03125 = 0.15625 against 0.25 for the ramp; smoothness 0.5
	// gives 0.203125.
	const double smooth = sw + (2 * sw - 2 * ew) * u * u * u + (3 * ew - 3 * sw) * u * u;
	return float(double(smoothness) * smooth + (1.0 - double(smoothness)) * linear);
}

void CAnimationPlaylist::setupMixer(CChannelMixer& mixer, double time) const
{
	const CAnimationSet* animSet = mixer.getAnimationSet();
	for (uint8 s = 0; s < CChannelMixer::NumAnimationSlot; ++s)
	{
		// A slot is switched off only by the Disable mode. Without an animation set no time can be
		// worked out, but the animation and weights are still passed on.
		bool enabled = true;
		if (animSet && _Animations[s] != empty)
		{
			const float localTime = getLocalTime(s, time, *animSet);
			if (_WrapModes[s] == Disable)
			{
				const CAnimation* anim = animSet->getAnimation(_Animations[s]);
				// Both ends of the range still play. An id the set does not know switches the slot
				// off.
				enabled = anim && localTime >= anim->getBeginTime() && localTime <= anim->getEndTime();
			}
			if (enabled)
				mixer.setSlotTime(s, localTime);
		}
		if (enabled)
		{
			if (_Animations[s] == empty)
				mixer.emptySlot(s);
			else
				mixer.setSlotAnimation(s, _Animations[s]);
			// The mixer keeps its state between calls, so a skeleton weight no longer wanted has
			// to be reset explicitly.
			if (_SkeletonWeights[s] == empty)
				mixer.resetSkeletonWeight(s);
			else
				mixer.applySkeletonWeight(s, _SkeletonWeights[s], _InvertWeights[s]);
			mixer.setSlotWeight(s, getWeightValue(_StartWeightTimes[s], _EndWeightTimes[s], time, _StartWeights[s],
			                                      _EndWeights[s], _Smoothness[s]));
		}
		else
			mixer.emptySlot(s);
	}
}

void CAnimationPlaylist::serial(VXMISC::IStream& f)
{
	f.serialVersion(0);
	for (uint32 i = 0; i < CChannelMixer::NumAnimationSlot; ++i)
	{
		// Reading and writing share these calls, so their order is the stream layout; a field
		// added or moved needs a new version number.
		f.serial(_Animations[i], _SkeletonWeights[i], _InvertWeights[i], _TimeOrigins[i], _SpeedFactors[i]);
		f.serial(_StartWeights[i], _StartWeightTimes[i], _EndWeights[i], _EndWeightTimes[i], _Smoothness[i]);
		// The mode travels as a sint32, which keeps its stored size apart from that of the enum.
		sint32 mode = sint32(_WrapModes[i]);
		f.serial(mode);
		// A mode from a stream is one of the three, or wraps nothing.
		if (f.isReading())
			_WrapModes[i] = mode >= 0 && mode < sint32(WrapModeCount) ? TWrapMode(mode) : Disable;
	}
}

} // namespace VX3D

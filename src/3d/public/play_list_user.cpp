/*
 * Pairs a playlist, which keeps animation settings per slot, with a channel mixer that carries the
 * channels of registered transforms. Slot setters and getters go to the playlist, while
 * registration, channel reset and channel enabling go to the mixer. The two meet in
 * setupAndEvaluate(), which feeds the playlist into the mixer for a given time and then evaluates
 * it. The animation set given at construction is bound to the mixer for the life of the object.
 */
#include "vyx/3d/play_list_user.h"

#include "vyx/3d/animation_set_user.h"
#include "vyx/3d/transform.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

CHTimer UIPlayListTimer("VX3D_UI_PlayList");

} // namespace

CPlayListUser::CPlayListUser(CSmartPtr<CAnimationSet> animationSet)
    : _PlayList(new CAnimationPlaylist), _ChannelMixer(new CChannelMixer), _AnimationSet(animationSet)
{
	// Wrap modes cross between the two enums by plain number, so the build stops if the empty
	// value or the mode count differs. The order of the modes is not compared and has to be kept
	// equal by hand.
	static_assert((uint)UPlayList::empty == (uint)CAnimationPlaylist::empty);
	static_assert((uint)UPlayList::WrapModeCount == (uint)CAnimationPlaylist::WrapModeCount);
	vxassert(animationSet!=NULL);
	_ChannelMixer->setAnimationSet(_AnimationSet);
}

CPlayListUser::~CPlayListUser()
{
	// Assigning null in the body fixes the order in which the three references are let go, instead
	// of leaving it to the declaration order of the members.
	_AnimationSet = nullptr;
	_ChannelMixer = nullptr;
	_PlayList = nullptr;
}

void CPlayListUser::registerTransform(UTransform object, const char* prefix)
{
	CHTimerScope timerScope(&UIPlayListTimer);
	CTransform* obj = object.getObjectPtr();
	vxassert(obj);
	// An empty handle registers nothing. A null prefix is replaced before the call, so callers may
	// leave it out.
	if (obj)
		obj->registerToChannelMixer(_ChannelMixer, prefix ? prefix : "");
}

void CPlayListUser::resetAllChannels()
{
	CHTimerScope timerScope(&UIPlayListTimer);
	// Only the mixer's channels are cleared and the slots keep their settings; emptyPlayList()
	// does the reverse.
	_ChannelMixer->clearChannels();
}

void CPlayListUser::emptyPlayList()
{
	CHTimerScope timerScope(&UIPlayListTimer);
	_PlayList->emptyAll();
}

void CPlayListUser::setAnimation(uint8 slot, uint32 animation)
{
	CHTimerScope timerScope(&UIPlayListTimer);
	_PlayList->setAnimation(slot, animation);
}

uint32 CPlayListUser::getAnimation(uint8 slot) const
{
	CHTimerScope timerScope(&UIPlayListTimer);
	return _PlayList->getAnimation(slot);
}

void CPlayListUser::setTimeOrigin(uint8 slot, double timeOrigin)
{
	CHTimerScope timerScope(&UIPlayListTimer);
	_PlayList->setTimeOrigin(slot, timeOrigin);
}

double CPlayListUser::getTimeOrigin(uint8 slot) const
{
	CHTimerScope timerScope(&UIPlayListTimer);
	return _PlayList->getTimeOrigin(slot);
}

void CPlayListUser::setSpeedFactor(uint8 slot, float speedFactor)
{
	CHTimerScope timerScope(&UIPlayListTimer);
	_PlayList->setSpeedFactor(slot, speedFactor);
}

float CPlayListUser::getSpeedFactor(uint8 slot) const
{
	CHTimerScope timerScope(&UIPlayListTimer);
	return _PlayList->getSpeedFactor(slot);
}

void CPlayListUser::setWrapMode(uint8 slot, TWrapMode wrapMode)
{
	CHTimerScope timerScope(&UIPlayListTimer);
	_PlayList->setWrapMode(slot, CAnimationPlaylist::TWrapMode(wrapMode));
}

UPlayList::TWrapMode CPlayListUser::getWrapMode(uint8 slot) const
{
	CHTimerScope timerScope(&UIPlayListTimer);
	return TWrapMode(_PlayList->getWrapMode(slot));
}

void CPlayListUser::setStartWeight(uint8 slot, float startWeight, double time)
{
	CHTimerScope timerScope(&UIPlayListTimer);
	_PlayList->setStartWeight(slot, startWeight, time);
}

float CPlayListUser::getStartWeight(uint8 slot, double& time) const
{
	CHTimerScope timerScope(&UIPlayListTimer);
	return _PlayList->getStartWeight(slot, time);
}

void CPlayListUser::setEndWeight(uint8 slot, float endWeight, double time)
{
	CHTimerScope timerScope(&UIPlayListTimer);
	_PlayList->setEndWeight(slot, endWeight, time);
}

float CPlayListUser::getEndWeight(uint8 slot, double& time) const
{
	CHTimerScope timerScope(&UIPlayListTimer);
	return _PlayList->getEndWeight(slot, time);
}

void CPlayListUser::setWeightSmoothness(uint8 slot, float smoothness)
{
	CHTimerScope timerScope(&UIPlayListTimer);
	_PlayList->setWeightSmoothness(slot, smoothness);
}

float CPlayListUser::getWeightSmoothness(uint8 slot) const
{
	CHTimerScope timerScope(&UIPlayListTimer);
	return _PlayList->getWeightSmoothness(slot);
}

// Gives both ends of the slot the same weight and the same time, which leaves no ramp between
// them. For example, setWeight(2, 0.5f) sets start and end of slot 2 to 0.5 at time 0, replacing
// times given earlier through setStartWeight() and setEndWeight().
void CPlayListUser::setWeight(uint8 slot, float weight)
{
	CHTimerScope timerScope(&UIPlayListTimer);
	_PlayList->setStartWeight(slot, weight, 0);
	_PlayList->setEndWeight(slot, weight, 0);
}

float CPlayListUser::getLocalTime(uint8 slot, double globalTime, const UAnimationSet& animSet) const
{
	CHTimerScope timerScope(&UIPlayListTimer);
	const CAnimationSet* cAnimSet = static_cast<const CAnimationSetUser&>(animSet).getAnimationSetPtr();
	vxassert(cAnimSet);
	// The time is worked out against the set passed in, not the one held by this object. Without
	// an engine set behind it the result is 0.
	return cAnimSet ? _PlayList->getLocalTime(slot, globalTime, *cAnimSet) : 0.f;
}

float CPlayListUser::getLocalWeight(uint8 slot, double globalTime) const
{
	CHTimerScope timerScope(&UIPlayListTimer);
	return _PlayList->getLocalWeight(slot, globalTime);
}

void CPlayListUser::setSkeletonWeight(uint8 slot, uint32 skeletonId, bool inverted)
{
	CHTimerScope timerScope(&UIPlayListTimer);
	_PlayList->setSkeletonWeight(slot, skeletonId, inverted);
}

uint32 CPlayListUser::getSkeletonWeight(uint8 slot, bool& inverted) const
{
	CHTimerScope timerScope(&UIPlayListTimer);
	return _PlayList->getSkeletonWeight(slot, inverted);
}

void CPlayListUser::enableChannel(uint32 channelId, bool enable)
{
	CHTimerScope timerScope(&UIPlayListTimer);
	_ChannelMixer->setChannelEnabled(channelId, enable);
}

bool CPlayListUser::isChannelEnabled(uint32 channelId) const
{
	CHTimerScope timerScope(&UIPlayListTimer);
	return _ChannelMixer->isChannelEnabled(channelId);
}

void CPlayListUser::setupAndEvaluate(double time)
{
	// The order matters: eval() works on what setupMixer() has just written, so swapping the two
	// would evaluate the mixer with the state of an earlier call.
	_PlayList->setupMixer(*_ChannelMixer, time);
	_ChannelMixer->eval(false);
}

} // namespace VX3D

/*
 * Blends the animations of a fixed number of slots into the values of registered channels. Setting
 * a slot's animation, adding a channel or changing a flag just marks state dirty; refresh, run by
 * eval and evalChannels, then binds one track per slot to each channel, chains the animated
 * channels into a global and a detail list, and copies the enabled ones into vectors. Evaluation
 * reads slot times and weights afresh, writes the channel values and touches their objects. The
 * animation set must be given before channels or slot animations.
 */
#include "vyx/3d/channel_mixer.h"

#include "vyx/3d/animation.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/skeleton_weight.h"
#include "vyx/3d/track.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

namespace
{

// Every track evaluation of every mixer writes here: one thread only.
CAnimatedValueSet& scratchValues()
{
	static CAnimatedValueSet values;
	return values;
}

} // namespace

CChannelMixer::CChannelMixer() = default;

CChannelMixer::~CChannelMixer()
{
	_Channels.clear();
}

bool CChannelMixer::checkSlot(uint32 slot) const
{
	vxassert(slot<NumAnimationSlot);
	return slot < NumAnimationSlot;
}

// Channel ids belong to one animation set, so changing the set drops the channels. The mixer keeps
// a plain pointer and does not own the set.
void CChannelMixer::setAnimationSet(const CAnimationSet* animationSet)
{
	_AnimationSet = animationSet;
	clearChannels();
}

void CChannelMixer::touch(CChannel& chan, IAnimatable* object)
{
	object->touch(chan.ValueId);
	object->touch(chan.OwnerValueId);
	object->touchParents();
}

void CChannelMixer::affectDefault(CChannel& chan)
{
	chan.Value->affect(chan.DefaultTrack->eval(0.f, scratchValues()));
}

sint32 CChannelMixer::addChannel(const std::string& channelName, IAnimatable* animatable, IAnimatedValue* value,
                                 ITrack* defaultValue, uint32 valueId, uint32 ownerValueId, bool detail)
{
	vxassert(_AnimationSet);
	vxassert(animatable);
	vxassert(value);
	vxassert(defaultValue);
	if (!_AnimationSet || !animatable || !value || !defaultValue)
		return -1;
	const uint32 id = _AnimationSet->getChannelIdByName(channelName);
	if (id == CAnimationSet::NotFound)
		return -1;

	CChannel& chan = _Channels[id];
	// Adding a name again overwrites its channel, and the assignment puts flags, slot weights and
	// links back to their initial state.
	chan = CChannel();
	chan.Detail = detail;
	// Found once here, so that evalSingleChannel can use static casts on each evaluation.
	chan.IsQuat = dynamic_cast<CAnimatedValueBlendable<CQuat>*>(value) != nullptr;
	chan.Name = channelName;
	chan.Object = animatable;
	chan.Value = value;
	chan.ValueId = valueId;
	chan.OwnerValueId = ownerValueId;
	chan.DefaultTrack = defaultValue;
	for (ITrack*& track : chan.SlotTracks)
		track = defaultValue;
	// The lists point into the map: they are rebuilt at the next refresh.
	_FirstGlobalChannel = _FirstDetailChannel = nullptr;
	for (auto& entry : _Channels)
		entry.second.NextInList = nullptr;
	_GlobalEvalList.clear();
	_DetailEvalList.clear();
	markSlotsDirty();

	affectDefault(chan);
	touch(chan, animatable);
	return sint32(id);
}

void CChannelMixer::clearChannels()
{
	_Channels.clear();
	_FirstGlobalChannel = _FirstDetailChannel = nullptr;
	_GlobalEvalList.clear();
	_DetailEvalList.clear();
	markSlotsDirty();
}

void CChannelMixer::setFlag(uint32 channelId, uint8 flag, bool enable)
{
	auto it = _Channels.find(channelId);
	if (it == _Channels.end())
		return;
	// Clears the given bits, then sets them again when enabling: with flags 3, disabling 1 leaves
	// 2. rebuildEvalLists takes only channels whose flags equal 3, so this one drops out of eval.
	// Track bindings are unaffected, so just the lists are refilled.
	it->second.EnableFlags = uint8((it->second.EnableFlags & ~flag) | (enable ? flag : 0));
	_ListToEvalDirt = true;
}

bool CChannelMixer::hasFlag(uint32 channelId, uint8 flag) const
{
	auto it = _Channels.find(channelId);
	return it != _Channels.end() && (it->second.EnableFlags & flag) != 0;
}

void CChannelMixer::setSlotAnimation(uint32 slot, uint32 animationId)
{
	if (!checkSlot(slot))
		return;
	vxassert(_AnimationSet);
	if (!_AnimationSet)
		return;
	CAnimation* animation = _AnimationSet->getAnimation(animationId);
	if (animation != _Slots[slot].Animation)
	{
		_Slots[slot].Animation = animation;
		_Slots[slot].Dirty = true;
		_BindingsDirty = true;
	}
}

const CAnimation* CChannelMixer::getSlotAnimation(uint32 slot) const
{
	vxassert(slot < NumAnimationSlot);
	return slot < NumAnimationSlot ? _Slots[slot].Animation : nullptr;
}

// Time and weight are read at each evaluation and need no dirty mark.
void CChannelMixer::setSlotTime(uint32 slot, float time)
{
	if (checkSlot(slot))
		_Slots[slot].Time = time;
}

void CChannelMixer::setSlotWeight(uint32 slot, float weight)
{
	if (checkSlot(slot))
		_Slots[slot].Weight = weight;
}

void CChannelMixer::emptySlot(uint32 slot)
{
	if (!checkSlot(slot))
		return;
	CSlot& s = _Slots[slot];
	if (!s.Animation)
		return;
	s.Animation = nullptr;
	s.SkeletonWeight = nullptr;
	s.InvertSkeletonWeight = false;
	s.Dirty = true;
	_BindingsDirty = true;
}

void CChannelMixer::emptyAllSlots()
{
	for (uint32 s = 0; s < NumAnimationSlot; ++s)
		emptySlot(s);
}

void CChannelMixer::applySkeletonWeight(uint32 slot, uint32 skeletonId, bool invert)
{
	if (!checkSlot(slot))
		return;
	vxassert(_AnimationSet);
	if (!_AnimationSet)
		return;
	CSkeletonWeight* weights = _AnimationSet->getSkeletonWeight(skeletonId);
	CSlot& s = _Slots[slot];
	if (weights == s.SkeletonWeight && invert == s.InvertSkeletonWeight)
		return;
	s.SkeletonWeight = weights;
	s.InvertSkeletonWeight = invert;
	if (!weights)
		return;
	for (uint32 i = 0; i < weights->getNumNodes(); ++i)
	{
		const uint32 id = _AnimationSet->getChannelIdByName(weights->getNodeName(i));
		if (id == CAnimationSet::NotFound)
			continue;
		auto it = _Channels.find(id);
		if (it != _Channels.end())
		{
			// Inversion takes the complement: a node weight of 0.25 becomes 0.75.
			const float w = weights->getNodeWeight(i);
			it->second.SlotWeights[slot] = invert ? 1.f - w : w;
		}
	}
}

void CChannelMixer::resetSkeletonWeight(uint32 slot)
{
	if (!checkSlot(slot))
		return;
	CSlot& s = _Slots[slot];
	if (!s.SkeletonWeight)
		return;
	s.SkeletonWeight = nullptr;
	s.InvertSkeletonWeight = false;
	for (auto& entry : _Channels)
		entry.second.SlotWeights[slot] = 1.f;
}

// Makes the next refresh look up the tracks of each filled slot again, as a new channel has none
// but its default. Empty slots are passed over there and need no mark.
void CChannelMixer::markSlotsDirty()
{
	for (CSlot& slot : _Slots)
		if (slot.Animation)
			slot.Dirty = true;
	_BindingsDirty = true;
}

void CChannelMixer::clearDirtyFlags()
{
	for (CSlot& slot : _Slots)
		slot.Dirty = false;
	_BindingsDirty = false;
}

// Looks up tracks just for slots marked dirty; the others keep the tracks bound earlier. An
// emptied slot is in neither array, so its old track no longer counts as a binding. The two lists
// are rebuilt whole, in the map's order.
void CChannelMixer::refreshBindings()
{
	uint32 changed[NumAnimationSlot], unchanged[NumAnimationSlot];
	uint32 numChanged = 0, numUnchanged = 0;
	for (uint32 s = 0; s < NumAnimationSlot; ++s)
	{
		if (!_Slots[s].Animation)
			continue;
		if (_Slots[s].Dirty)
			changed[numChanged++] = s;
		else
			unchanged[numUnchanged++] = s;
	}
	const bool byChannelId = _AnimationSet && _AnimationSet->isAnimHeaderOptimized();
	CChannel** lastGlobal = &_FirstGlobalChannel;
	CChannel** lastDetail = &_FirstDetailChannel;
	for (auto& entry : _Channels)
	{
		CChannel& chan = entry.second;
		bool bound = false;
		for (uint32 i = 0; i < numChanged; ++i)
		{
			const uint32 s = changed[i];
			const CAnimation* animation = _Slots[s].Animation;
			const uint32 trackId = byChannelId ? animation->getIdTrackByChannelId(uint16(entry.first))
			                                   : animation->getIdTrackByName(chan.Name);
			// A null track of a damaged file plays as the default.
			ITrack* track = trackId == CAnimation::NotFound ? nullptr : animation->getTrack(trackId);
			if (!track)
				chan.SlotTracks[s] = chan.DefaultTrack;
			else
			{
				chan.SlotTracks[s] = track;
				bound = true;
			}
		}
		// No changed slot animates the channel, but an unchanged one still may, which shows as a
		// track other than the default. A channel that was not animated before has no such track,
		// so the search is skipped.
		if (!bound && chan.Animated)
		{
			for (uint32 i = 0; i < numUnchanged && !bound; ++i)
				bound = chan.SlotTracks[unchanged[i]] != chan.DefaultTrack;
			if (!bound)
			{
				// Its last animation has gone: back to the default value.
				if (IAnimatable* object = chan.Object)
				{
					affectDefault(chan);
					touch(chan, object);
				}
			}
		}
		chan.NextInList = nullptr;
		if (bound)
		{
			chan.Animated = true;
			// Refers to the tail of the list the channel belongs to: the address of the pointer to
			// fill next, either the list head or the last channel's NextInList. An empty list thus
			// needs no special case.
			CChannel**& last = chan.Detail ? lastDetail : lastGlobal;
			*last = &chan;
			last = &chan.NextInList;
		}
		else
			chan.Animated = false;
	}
	*lastGlobal = nullptr;
	*lastDetail = nullptr;
	_ListToEvalDirt = true;
}

void CChannelMixer::rebuildEvalLists()
{
	auto fill = [this](std::vector<CChannel*>& list, CChannel* first)
	{
		list.clear();
		list.reserve(_Channels.size());
		for (CChannel* chan = first; chan; chan = chan->NextInList)
			if (chan->EnableFlags == 3)
				list.push_back(chan);
	};
	fill(_GlobalEvalList, _FirstGlobalChannel);
	fill(_DetailEvalList, _FirstDetailChannel);
	_ListToEvalDirt = false;
}

void CChannelMixer::refresh()
{
	// The order matters: refreshBindings reads the dirty flags before they are cleared, and it
	// marks the lists for the rebuild below.
	if (_BindingsDirty)
	{
		refreshBindings();
		clearDirtyFlags();
	}
	if (_ListToEvalDirt)
	{
		rebuildEvalLists();
		vxassert(!_ListToEvalDirt);
	}
}

// The array must have room for NumAnimationSlot entries. Slots come out in ascending order, so the
// lowest one sets the quaternion reference in evalSingleChannel.
uint32 CChannelMixer::activeSlots(uint32* slots) const
{
	uint32 n = 0;
	for (uint32 s = 0; s < NumAnimationSlot; ++s)
		if (_Slots[s].Animation && _Slots[s].Weight > 0.f)
			slots[n++] = s;
	return n;
}

void CChannelMixer::eval(bool detail, uint64 evalDetailDate)
{
	if (detail)
	{
		// Detail channels are evaluated once per date. A slot changed after that shows at the next
		// date.
		if (sint64(evalDetailDate) == _LastDetailEvalDate)
			return;
		_LastDetailEvalDate = sint64(evalDetailDate);
	}
	refresh();
	std::vector<CChannel*>& list = detail ? _DetailEvalList : _GlobalEvalList;
	if (list.empty())
		return;
	uint32 active[NumAnimationSlot];
	const uint32 numActive = activeSlots(active);
	if (numActive == 0)
		return;
	// With one active slot there is nothing to blend, so its value is taken whole: a slot weight
	// of 0.3 acts like 1. Only a channel weight of exactly 0 leaves the value alone.
	if (numActive == 1)
	{
		const uint32 s = active[0];
		const float time = _Slots[s].Time;
		for (CChannel* chan : list)
		{
			IAnimatable* object = chan->Object;
			if (!object || chan->SlotWeights[s] == 0.f)
				continue;
			chan->Value->affect(chan->SlotTracks[s]->eval(time, scratchValues()));
			touch(*chan, object);
		}
		return;
	}
	for (CChannel* chan : list)
		evalSingleChannel(*chan, active, numActive);
}

void CChannelMixer::evalSingleChannel(CChannel& chan, const uint32* activeSlot, uint32 numActive)
{
	IAnimatable* object = chan.Object;
	if (!object)
		return;
	bool first = true;
	float sum = 0.f;
	// A copy, because the next eval may overwrite the scratch value the first result lives in.
	CQuat reference = CQuat::Identity;
	CAnimatedValueSet& values = scratchValues();
	for (uint32 i = 0; i < numActive; ++i)
	{
		const uint32 s = activeSlot[i];
		const float w = chan.SlotWeights[s] * _Slots[s].Weight;
		if (w == 0.f)
			continue;
		const IAnimatedValue& result = chan.SlotTracks[s]->eval(_Slots[s].Time, values);
		if (first)
		{
			if (chan.IsQuat)
				reference = static_cast<const CAnimatedValueQuat&>(result).Value;
			chan.Value->affect(result);
			sum = w;
			first = false;
		}
		else
		{
			if (chan.IsQuat)
			{
				CAnimatedValueQuat& quat =
				    const_cast<CAnimatedValueQuat&>(static_cast<const CAnimatedValueQuat&>(result));
				// A quaternion and its negative are the same rotation, but blending across the
				// sign would take the long way round. Against the reference (0, 0, 0, 1), a result
				// of (0, 0, 0, -1) has dot product -1 and is negated.
				if (CQuat::dotProduct(quat.Value, reference) < 0.f)
					quat.Value = -quat.Value;
			}
			// The factor is the weight gathered so far over the new total, so slot weights need
			// not add up to 1. Weights 0.5, 0.25 and 0.25 give 0.5 / 0.75 = 0.67, then 0.75 / 1 =
			// 0.75.
			chan.Value->blend(result, sum / (sum + w));
			sum += w;
		}
	}
	touch(chan, object);
}

// Evaluates the listed channels at once, whatever their enable flags or the last detail date. A
// channel that no animation binds gets its default track, and ids not in the map are skipped.
void CChannelMixer::evalChannels(sint32* channelIdArray, uint32 numID)
{
	if (!channelIdArray || numID == 0)
		return;
	refresh();
	uint32 active[NumAnimationSlot];
	const uint32 numActive = activeSlots(active);
	if (numActive == 0)
		return;
	for (uint32 i = 0; i < numID; ++i)
	{
		auto it = _Channels.find(uint32(channelIdArray[i]));
		if (it != _Channels.end())
			evalSingleChannel(it->second, active, numActive);
	}
}

} // namespace VX3D

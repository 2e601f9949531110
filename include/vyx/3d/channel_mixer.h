// The channel mixer: binds the animated values of scene objects to the tracks of up to eight
// animations of one animation set and writes the blend of them into the values.
#ifndef VX3D_CHANNEL_MIXER_H
#define VX3D_CHANNEL_MIXER_H

#include <map>
#include <string>
#include <vector>

#include "vyx/3d/animatable.h"
#include "vyx/3d/animated_value.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

using VXMISC::sint64;
using VXMISC::uint64;
using VXMISC::uint8;

class CAnimation;
class CAnimationSet;
class CSkeletonWeight;
class ITrack;

class CChannelMixer : public VXMISC::CRefCount
{
public:
	enum
	{
		NumAnimationSlot = 8
	};

	CChannelMixer();
	~CChannelMixer();
	CChannelMixer(const CChannelMixer&) = delete;
	CChannelMixer& operator=(const CChannelMixer&) = delete;

	// Drops every channel: the animatables must register again.
	void setAnimationSet(const CAnimationSet* animationSet);
	const CAnimationSet* getAnimationSet() const { return _AnimationSet; }

	// The channel id of the name, or -1 when the animation set has no channel of that name.
	sint32 addChannel(const std::string& channelName, IAnimatable* animatable, IAnimatedValue* value,
	                  ITrack* defaultValue, uint32 valueId, uint32 ownerValueId, bool detail);
	void clearChannels();
	void setChannelEnabled(uint32 channelId, bool enable) { setFlag(channelId, 1, enable); }
	bool isChannelEnabled(uint32 channelId) const { return hasFlag(channelId, 1); }
	void lodEnableChannel(uint32 channelId, bool enable) { setFlag(channelId, 2, enable); }
	bool isChannelLodEnabled(uint32 channelId) const { return hasFlag(channelId, 2); }

	// Slots run from 0 to 7; a larger one is reported and changes nothing.
	void setSlotAnimation(uint32 slot, uint32 animationId);
	const CAnimation* getSlotAnimation(uint32 slot) const;
	void setSlotTime(uint32 slot, float time);
	void setSlotWeight(uint32 slot, float weight);
	void emptySlot(uint32 slot);
	void emptyAllSlots();
	void applySkeletonWeight(uint32 slot, uint32 skeletonId, bool invert);
	void resetSkeletonWeight(uint32 slot);

	// The global channels, or the detail ones at most once per date.
	void eval(bool detail, uint64 evalDetailDate = 0);
	// The chosen channels, whatever their flags.
	void evalChannels(sint32* channelIdArray, uint32 numID);
	void resetDetailEvalDate() { _LastDetailEvalDate = -1; }

private:
	struct CSlot
	{
		CAnimation* Animation = nullptr;
		CSkeletonWeight* SkeletonWeight = nullptr;
		bool InvertSkeletonWeight = false;
		float Time = 0.f;
		float Weight = 1.f;
		bool Dirty = false;
	};

	struct CChannel
	{
		bool Animated = false;
		bool Detail = false;
		uint8 EnableFlags = 3;
		bool IsQuat = false;
		std::string Name;
		VXMISC::CRefPtr<IAnimatable> Object;
		IAnimatedValue* Value = nullptr;
		uint32 ValueId = 0;
		uint32 OwnerValueId = 0;
		ITrack* DefaultTrack = nullptr;
		ITrack* SlotTracks[NumAnimationSlot] = {};
		float SlotWeights[NumAnimationSlot] = {1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f};
		CChannel* NextInList = nullptr;
	};

	bool checkSlot(uint32 slot) const;
	void setFlag(uint32 channelId, uint8 flag, bool enable);
	bool hasFlag(uint32 channelId, uint8 flag) const;
	void markSlotsDirty();
	void clearDirtyFlags();
	void refreshBindings();
	void rebuildEvalLists();
	void refresh();
	uint32 activeSlots(uint32* slots) const;
	void evalSingleChannel(CChannel& chan, const uint32* activeSlot, uint32 numActive);
	static void affectDefault(CChannel& chan);
	static void touch(CChannel& chan, IAnimatable* object);

	CSlot _Slots[NumAnimationSlot];
	const CAnimationSet* _AnimationSet = nullptr;
	std::map<uint32, CChannel> _Channels;
	CChannel* _FirstGlobalChannel = nullptr;
	CChannel* _FirstDetailChannel = nullptr;
	sint64 _LastDetailEvalDate = -1;
	bool _BindingsDirty = false;
	bool _ListToEvalDirt = false;
	std::vector<CChannel*> _GlobalEvalList;
	std::vector<CChannel*> _DetailEvalList;
};

} // namespace VX3D

#endif

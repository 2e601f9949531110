// A play list: per mixer slot, the animation, its time origin, speed and wrap mode, its skeleton
// weight template and its weight ramp; it sets a channel mixer up for a global time.
#ifndef VX3D_ANIMATION_PLAYLIST_H
#define VX3D_ANIMATION_PLAYLIST_H

#include "vyx/3d/channel_mixer.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

class CAnimationSet;

class CAnimationPlaylist : public VXMISC::CRefCount
{
public:
	enum
	{
		empty = 0xffffffff
	};
	enum TWrapMode
	{
		Clamp = 0,
		Repeat,
		Disable,
		WrapModeCount
	};

	CAnimationPlaylist();

	void emptyAll();
	void setAnimation(uint8 slot, uint32 animation);
	uint32 getAnimation(uint8 slot) const;
	void setSkeletonWeight(uint8 slot, uint32 skeletonId, bool inverted);
	uint32 getSkeletonWeight(uint8 slot, bool& inverted) const;
	void setTimeOrigin(uint8 slot, double timeOrigin);
	double getTimeOrigin(uint8 slot) const;
	void setSpeedFactor(uint8 slot, float speedFactor);
	float getSpeedFactor(uint8 slot) const;
	void setStartWeight(uint8 slot, float startWeight, double time);
	float getStartWeight(uint8 slot, double& time) const;
	void setEndWeight(uint8 slot, float endWeight, double time);
	float getEndWeight(uint8 slot, double& time) const;
	void setWeightSmoothness(uint8 slot, float smoothness);
	float getWeightSmoothness(uint8 slot) const;
	void setWrapMode(uint8 slot, TWrapMode wrapMode);
	TWrapMode getWrapMode(uint8 slot) const;

	float getLocalTime(uint8 slot, double globalTime, const CAnimationSet& animSet) const;
	float getLocalWeight(uint8 slot, double globalTime) const;
	static float getWeightValue(double startWeightTime, double endWeightTime, double time, float startWeight,
	                            float endWeight, float smoothness);
	void setupMixer(CChannelMixer& mixer, double time) const;
	void serial(VXMISC::IStream& f);

private:
	// Slots beyond the last are reported: setters then change nothing, getters give the defaults.
	static bool ok(uint8 slot);

	uint32 _Animations[CChannelMixer::NumAnimationSlot];
	uint32 _SkeletonWeights[CChannelMixer::NumAnimationSlot];
	bool _InvertWeights[CChannelMixer::NumAnimationSlot];
	double _TimeOrigins[CChannelMixer::NumAnimationSlot];
	float _SpeedFactors[CChannelMixer::NumAnimationSlot];
	float _StartWeights[CChannelMixer::NumAnimationSlot];
	double _StartWeightTimes[CChannelMixer::NumAnimationSlot];
	float _EndWeights[CChannelMixer::NumAnimationSlot];
	double _EndWeightTimes[CChannelMixer::NumAnimationSlot];
	float _Smoothness[CChannelMixer::NumAnimationSlot];
	TWrapMode _WrapModes[CChannelMixer::NumAnimationSlot];
};

} // namespace VX3D

#endif

// The public play list: eight slots of animation, timing, weight and skeleton weight, feeding a
// channel mixer into which scene objects register their animated values.
#ifndef VX3D_U_PLAY_LIST_H
#define VX3D_U_PLAY_LIST_H

#include "vyx/3d/u_instance.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

class UAnimationSet;

class UPlayList
{
public:
	// No animation or skeleton weight in a slot.
	static constexpr VXMISC::uint32 empty = 0xFFFFFFFF;
	enum TWrapMode
	{
		WrapClamp = 0,
		WrapRepeat,
		WrapDisable,
		WrapModeCount
	};

	virtual ~UPlayList() {}
	// The model's animated values join this play list's mixer under the channel-name prefix.
	virtual void registerTransform(UTransform object, const char* prefix = "") = 0;
	virtual void resetAllChannels() = 0;
	// Every slot back to its start values but its wrap mode.
	virtual void emptyPlayList() = 0;
	virtual void setAnimation(VXMISC::uint8 slot, VXMISC::uint32 animation) = 0;
	virtual VXMISC::uint32 getAnimation(VXMISC::uint8 slot) const = 0;
	virtual void setTimeOrigin(VXMISC::uint8 slot, double timeOrigin) = 0;
	virtual double getTimeOrigin(VXMISC::uint8 slot) const = 0;
	virtual void setSpeedFactor(VXMISC::uint8 slot, float speedFactor) = 0;
	virtual float getSpeedFactor(VXMISC::uint8 slot) const = 0;
	virtual void setWrapMode(VXMISC::uint8 slot, TWrapMode wrapMode) = 0;
	virtual TWrapMode getWrapMode(VXMISC::uint8 slot) const = 0;
	virtual void setStartWeight(VXMISC::uint8 slot, float startWeight, double time) = 0;
	virtual float getStartWeight(VXMISC::uint8 slot, double& time) const = 0;
	virtual void setEndWeight(VXMISC::uint8 slot, float endWeight, double time) = 0;
	virtual float getEndWeight(VXMISC::uint8 slot, double& time) const = 0;
	virtual void setWeightSmoothness(VXMISC::uint8 slot, float smoothness) = 0;
	virtual float getWeightSmoothness(VXMISC::uint8 slot) const = 0;
	// A constant weight.
	virtual void setWeight(VXMISC::uint8 slot, float weight) = 0;
	virtual float getLocalTime(VXMISC::uint8 slot, double globalTime, const UAnimationSet& animSet) const = 0;
	virtual float getLocalWeight(VXMISC::uint8 slot, double globalTime) const = 0;
	virtual void setSkeletonWeight(VXMISC::uint8 slot, VXMISC::uint32 skeletonId, bool inverted = false) = 0;
	virtual VXMISC::uint32 getSkeletonWeight(VXMISC::uint8 slot, bool& inverted) const = 0;
	virtual void enableChannel(VXMISC::uint32 channelId, bool enable) = 0;
	virtual bool isChannelEnabled(VXMISC::uint32 channelId) const = 0;
};

// Makes and owns play lists and animates all of them at a time.
class UPlayListManager
{
public:
	virtual ~UPlayListManager() {}
	virtual UPlayList* createPlayList(UAnimationSet* animSet) = 0;
	virtual void deletePlayList(UPlayList* playList) = 0;
	// Sets every play list's mixer up for the time and evaluates it.
	virtual void animate(double time) = 0;
	// The same without evaluating.
	virtual void setup(double time) = 0;
};

} // namespace VX3D

#endif

// The public animation set: animations and skeleton weight templates loaded from files, with
// their names and ids, and the channels of the built set.
#ifndef VX3D_U_ANIMATION_SET_H
#define VX3D_U_ANIMATION_SET_H

#include <string>

#include "vyx/misc/types_vx.h"

namespace VX3D
{

class UAnimation;

class UAnimationSet
{
public:
	// The id of an unknown name, and the result of a failed load.
	static constexpr VXMISC::uint32 NotFound = 0xFFFFFFFF;

	virtual ~UAnimationSet() {}
	// 0 is taken as 1.
	virtual void setSampleDivisor(VXMISC::uint32 sampleDivisor) = 0;
	virtual VXMISC::uint32 getSampleDivisor() const = 0;
	virtual VXMISC::uint32 addAnimation(const char* fileName, const char* animName,
	                                    bool displayMissingFileWarningMessage = true) = 0;
	virtual void build() = 0;
	virtual VXMISC::uint32 addSkeletonWeight(const char* fileName, const char* skelName) = 0;
	virtual VXMISC::uint32 getNumAnimation() const = 0;
	virtual VXMISC::uint32 getAnimationIdByName(const std::string& name) const = 0;
	virtual const std::string& getAnimationName(VXMISC::uint32 animationId) const = 0;
	virtual UAnimation* getAnimation(VXMISC::uint32 animId) = 0;
	virtual VXMISC::uint32 getNumSkeletonWeight() const = 0;
	virtual VXMISC::uint32 getSkeletonWeightIdByName(const std::string& name) const = 0;
	virtual const std::string& getSkeletonWeightName(VXMISC::uint32 skeletonId) const = 0;
	virtual VXMISC::uint32 getChannelIdByName(const std::string& name) const = 0;
};

} // namespace VX3D

#endif

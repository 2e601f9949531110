// The public animation set over the engine's, which play lists made on it keep alive.
#ifndef VX3D_ANIMATION_SET_USER_H
#define VX3D_ANIMATION_SET_USER_H

#include "vyx/3d/animation_set.h"
#include "vyx/3d/u_animation_set.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

class CDriverUser;

class CAnimationSetUser : public UAnimationSet
{
public:
	// An empty set.
	explicit CAnimationSetUser(CDriverUser* owner, bool headerOptim = false);
	// A set read from the stream; a damaged one raises the stream's exception.
	CAnimationSetUser(CDriverUser* owner, VXMISC::IStream& f);
	~CAnimationSetUser() override;

	void setSampleDivisor(VXMISC::uint32 sampleDivisor) override;
	VXMISC::uint32 getSampleDivisor() const override;
	VXMISC::uint32 addAnimation(const char* fileName, const char* animName,
	                            bool displayMissingFileWarningMessage = true) override;
	void build() override;
	VXMISC::uint32 addSkeletonWeight(const char* fileName, const char* skelName) override;
	VXMISC::uint32 getNumAnimation() const override;
	VXMISC::uint32 getAnimationIdByName(const std::string& name) const override;
	const std::string& getAnimationName(VXMISC::uint32 animationId) const override;
	UAnimation* getAnimation(VXMISC::uint32 animId) override;
	VXMISC::uint32 getNumSkeletonWeight() const override;
	VXMISC::uint32 getSkeletonWeightIdByName(const std::string& name) const override;
	const std::string& getSkeletonWeightName(VXMISC::uint32 skeletonId) const override;
	VXMISC::uint32 getChannelIdByName(const std::string& name) const override;

	CAnimationSet& getAnimationSet() { return *_AnimationSet; }
	CAnimationSet* getAnimationSetPtr() const { return _AnimationSet; }

private:
	VXMISC::CSmartPtr<CAnimationSet> _AnimationSet;
	CDriverUser* _Owner;
};

} // namespace VX3D

#endif

// An animation set: owns animations and skeleton weight templates, names them, and numbers
// every distinct track name as a channel.
#ifndef VX3D_ANIMATION_SET_H
#define VX3D_ANIMATION_SET_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "vyx/3d/animation.h"
#include "vyx/3d/skeleton_weight.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class IDriver;
class CShapeBank;

class CAnimationSet : public VXMISC::CRefCount
{
public:
	// Returned by the three lookups by name. It is never a usable index, so compare with it before
	// passing the result to a getter.
	static constexpr uint32 NotFound = 0xffffffff;

	explicit CAnimationSet(bool headerOptim = false);
	~CAnimationSet();
	// The set owns its animations and skeleton weights through raw pointers, so a copy would share
	// them with a second owner.
	CAnimationSet(const CAnimationSet&) = delete;
	CAnimationSet& operator=(const CAnimationSet&) = delete;

	// The set owns the animation from now on; the new animation id.
	uint32 addAnimation(const char* name, CAnimation* animation);
	uint32 addSkeletonWeight(const char* name, CSkeletonWeight* skeletonWeight);
	void build();
	void serial(VXMISC::IStream& f);
	// Reads every file of that extension under the path; true when all of them loaded.
	bool loadFromFiles(const std::string& path, bool recurse, const char* ext, bool wantWarningMessage);
	void preloadSSShapes(IDriver& drv, CShapeBank& shapeBank);
	void reset();

	// Zero is stored as 1, which keeps the divisor usable in a division.
	void setSampleDivisor(uint32 sampleDivisor) { _SampleDivisor = sampleDivisor ? sampleDivisor : 1; }
	uint32 getSampleDivisor() const { return _SampleDivisor; }
	bool isAnimHeaderOptimized() const { return _AnimHeaderOptimisation; }

	uint32 getNumAnimation() const { return uint32(_Animation.size()); }
	uint32 getNumSkeletonWeight() const { return uint32(_SkeletonWeight.size()); }
	uint32 getAnimationIdByName(const std::string& name) const { return find(_AnimationIdByName, name); }
	uint32 getSkeletonWeightIdByName(const std::string& name) const { return find(_SkeletonWeightIdByName, name); }
	uint32 getChannelIdByName(const std::string& name) const { return find(_ChannelIdByName, name); }
	const std::string& getAnimationName(uint32 animationId) const
	{
		// Unlike getAnimation(), this has no fallback after the assertion: the id must be below
		// getNumAnimation().
		vxassert(animationId<_AnimationName.size());
		return _AnimationName[animationId];
	}
	// Null for an id out of range (after the assertion).
	CAnimation* getAnimation(uint32 animationId) const
	{
		vxassert(animationId<_Animation.size());
		return animationId < _Animation.size() ? _Animation[animationId] : nullptr;
	}
	CSkeletonWeight* getSkeletonWeight(uint32 skeletonId) const
	{
		vxassert(skeletonId<_SkeletonWeight.size());
		return skeletonId < _SkeletonWeight.size() ? _SkeletonWeight[skeletonId] : nullptr;
	}
	const std::string& getSkeletonWeightName(uint32 skeletonId) const
	{
		vxassert(skeletonId<_SkeletonWeightName.size());
		return _SkeletonWeightName[skeletonId];
	}
	const std::string& getChannelName(uint32 channelId) const
	{
		vxassert(channelId<_ChannelName.size());
		// The result is a reference, so the fallback must be a string that outlives the call, not
		// a temporary.
		return channelId < _ChannelName.size() ? _ChannelName[channelId] : emptyName();
	}
	// Counts the map, not _ChannelName. With three names in the map and the vector not yet filled,
	// this gives 3 while getChannelName(0) still asserts and returns the empty name.
	uint32 getNumChannel() const { return uint32(_ChannelIdByName.size()); }
	const std::set<std::string>& getSSSShapes() const { return _SSSShapes; }

private:
	static uint32 find(const std::map<std::string, uint32>& map, const std::string& name)
	{
		// Uses find() because operator[] would insert an unknown name with id 0, which is a valid
		// id, and cannot be called on a const map.
		auto it = map.find(name);
		return it == map.end() ? NotFound : it->second;
	}
	static const std::string& emptyName();
	void buildChannelNameFromMap();
	void deleteAll();

	// Indexed by animation id in parallel with _AnimationName, as _SkeletonWeight is with
	// _SkeletonWeightName. Entries of a pair must be added and removed together, or names and
	// objects drift apart.
	std::vector<CAnimation*> _Animation;
	std::vector<CSkeletonWeight*> _SkeletonWeight;
	std::vector<std::string> _ChannelName;
	std::vector<std::string> _AnimationName;
	std::vector<std::string> _SkeletonWeightName;
	std::map<std::string, uint32> _ChannelIdByName;
	std::map<std::string, uint32> _AnimationIdByName;
	std::map<std::string, uint32> _SkeletonWeightIdByName;
	uint32 _SampleDivisor = 1;
	bool _AnimHeaderOptimisation;
	bool _Built = false;
	// A set, so a shape listed by several animations is held once, whereas each CAnimation keeps
	// its own list with any repeats.
	std::set<std::string> _SSSShapes;
};

} // namespace VX3D

#endif

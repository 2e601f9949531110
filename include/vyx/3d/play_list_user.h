// The public play list over the engine's, with its own channel mixer, and the public play list
// manager that owns play lists.
#ifndef VX3D_PLAY_LIST_USER_H
#define VX3D_PLAY_LIST_USER_H

#include "vyx/3d/animation_playlist.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/channel_mixer.h"
#include "vyx/3d/play_list_manager.h"
#include "vyx/3d/ptr_set.h"
#include "vyx/3d/u_play_list.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

// Public calls go through one object that holds an engine play list, the channel mixer that play
// list feeds and the animation set, each by counted pointer. Slots are addressed by an 8-bit index
// in the per-slot calls, while channels are addressed by a 32-bit id.
class CPlayListUser : public UPlayList
{
public:
	// Taking a counted pointer keeps the set alive for as long as this play list, even if its
	// other holders let go of it.
	explicit CPlayListUser(VXMISC::CSmartPtr<CAnimationSet> animationSet);
	~CPlayListUser() override;

	void registerTransform(UTransform object, const char* prefix = "") override;
	void resetAllChannels() override;
	void emptyPlayList() override;
	void setAnimation(VXMISC::uint8 slot, VXMISC::uint32 animation) override;
	VXMISC::uint32 getAnimation(VXMISC::uint8 slot) const override;
	void setTimeOrigin(VXMISC::uint8 slot, double timeOrigin) override;
	double getTimeOrigin(VXMISC::uint8 slot) const override;
	void setSpeedFactor(VXMISC::uint8 slot, float speedFactor) override;
	float getSpeedFactor(VXMISC::uint8 slot) const override;
	void setWrapMode(VXMISC::uint8 slot, TWrapMode wrapMode) override;
	TWrapMode getWrapMode(VXMISC::uint8 slot) const override;
	void setStartWeight(VXMISC::uint8 slot, float startWeight, double time) override;
	// The weight is the return value; the time that goes with it comes back through the reference.
	float getStartWeight(VXMISC::uint8 slot, double& time) const override;
	void setEndWeight(VXMISC::uint8 slot, float endWeight, double time) override;
	float getEndWeight(VXMISC::uint8 slot, double& time) const override;
	void setWeightSmoothness(VXMISC::uint8 slot, float smoothness) override;
	float getWeightSmoothness(VXMISC::uint8 slot) const override;
	void setWeight(VXMISC::uint8 slot, float weight) override;
	float getLocalTime(VXMISC::uint8 slot, double globalTime, const UAnimationSet& animSet) const override;
	float getLocalWeight(VXMISC::uint8 slot, double globalTime) const override;
	void setSkeletonWeight(VXMISC::uint8 slot, VXMISC::uint32 skeletonId, bool inverted = false) override;
	VXMISC::uint32 getSkeletonWeight(VXMISC::uint8 slot, bool& inverted) const override;
	void enableChannel(VXMISC::uint32 channelId, bool enable) override;
	bool isChannelEnabled(VXMISC::uint32 channelId) const override;

	// The play list's own mixer set up for the time and evaluated.
	void setupAndEvaluate(double time);

	// The reference adds no count, so it must not outlive this object unless the caller takes a
	// counted pointer of its own.
	CAnimationPlaylist& getPlayList() { return *_PlayList; }
	CChannelMixer& getChannelMixer() { return *_ChannelMixer; }

private:
	// Both are reference counted so that the manager's weak references see them go.
	VXMISC::CSmartPtr<CAnimationPlaylist> _PlayList;
	VXMISC::CSmartPtr<CChannelMixer> _ChannelMixer;
	VXMISC::CSmartPtr<CAnimationSet> _AnimationSet;
};

class CPlayListManagerUser : public UPlayListManager
{
public:
	CPlayListManagerUser() = default;
	~CPlayListManagerUser() override;

	UPlayList* createPlayList(UAnimationSet* animSet) override;
	void deletePlayList(UPlayList* playList) override;
	void animate(double time) override;
	void setup(double time) override;

	// Counts the public play lists, not the engine pairs: CPlayListManager::size() may still
	// include a pair whose play list has died, until the next animate or setup.
	size_t playListCount() const { return _PlayLists.size(); }
	// Pairs added directly through this reference have no CPlayListUser and do not show in
	// playListCount().
	CPlayListManager& getPlayListManager() { return _PlayListManager; }

private:
	CPlayListManager _PlayListManager;
	// Declared after the pair list, so it is destroyed first, while the weak references to its
	// play lists and mixers still exist.
	CPtrSet<CPlayListUser> _PlayLists;
};

} // namespace VX3D

#endif

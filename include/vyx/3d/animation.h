// An animation: tracks addressed by channel names, the .anim file, and the two compressions an
// animation set with header optimisation applies.
#ifndef VX3D_ANIMATION_H
#define VX3D_ANIMATION_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vyx/3d/track.h"
#include "vyx/3d/u_animation.h"

namespace VX3D
{

using VXMISC::uint16;

class CAnimationSet;
class CTrackSamplePack;

class CAnimation : public UAnimation
{
public:
	// The largest uint32, returned in place of a track id. Compare with it before calling
	// getTrack(), which indexes the vector without a range check.
	static constexpr uint32 NotFound = 0xffffffff;

	CAnimation();
	// Defined out of line because CTrackSamplePack is only declared here, and the unique_ptr needs
	// the complete type to delete it.
	~CAnimation() override;
	// The tracks are owned through raw pointers, so a member-wise copy would leave two animations
	// owning the same ones.
	CAnimation(const CAnimation&) = delete;
	CAnimation& operator=(const CAnimation&) = delete;

	// The animation owns the track from now on.
	void addTrack(const std::string& name, ITrack* track);
	uint32 getIdTrackByName(const std::string& name) const;
	// Takes 16 bits, while CAnimationSet gives channel ids as uint32. Its NotFound would narrow to
	// 65535 here, so test for that before the call.
	uint32 getIdTrackByChannelId(uint16 channelId) const;
	void getTrackNames(std::set<std::string>& setString) const;
	uint32 getNumTrack() const { return uint32(_TrackVector.size()); }
	ITrack* getTrack(uint32 trackId) const { return _TrackVector[trackId]; }

	void setMinEndTime(float minEndTime) { _MinEndTime = minEndTime; }
	float getMinEndTime() const { return _MinEndTime; }
	void addSSSShape(const std::string& shape) { _SSSShapes.push_back(shape); }
	const std::vector<std::string>& getSSSShapes() const { return _SSSShapes; }
	const std::string& getName() const { return _Name; }
	void setName(const std::string& name) { _Name = name; }

	void applySampleDivisor(uint32 sampleDivisor);
	void applyTrackQuatHeaderCompression();
	void applyAnimHeaderCompression(CAnimationSet* animationSetOwner, const std::map<std::string, uint32>& channelMap);
	const CTrackSamplePack* getTrackSamplePack() const { return _TrackSamplePack.get(); }

	void serial(VXMISC::IStream& f);

	UTrack* getTrackByName(const char* name) override;
	void releaseTrack(UTrack* track) override;
	float getBeginTime() const override;
	float getEndTime() const override;
	bool allTracksLoop() const override;

private:
	friend class CAnimationSet;

	std::string _Name;
	std::map<std::string, uint32> _IdByName;
	std::vector<ITrack*> _TrackVector;
	float _MinEndTime;
	// The times and the loop flag are caches, mutable so that const getters can refresh them. Each
	// has its own touched flag, which starts true because the initial values come from no track.
	// Code that changes the tracks must set the flags again.
	mutable float _BeginTime = 0.f;
	mutable float _EndTime = 0.f;
	mutable bool _AnimLoop = true;
	mutable bool _BeginTimeTouched = true;
	mutable bool _EndTimeTouched = true;
	mutable bool _AnimLoopTouched = true;
	std::unique_ptr<CTrackSamplePack> _TrackSamplePack;
	std::vector<uint16> _IdByChannelId;
	CAnimationSet* _AnimationSetOwner = nullptr;
	std::vector<std::string> _SSSShapes;
};

} // namespace VX3D

#endif

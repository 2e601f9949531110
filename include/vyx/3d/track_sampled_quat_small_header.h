// The compact form of short sampled rotation tracks: indices into a pack of timing headers, key
// times and keys that their animation owns and shares between all of them.
#ifndef VX3D_TRACK_SAMPLED_QUAT_SMALL_HEADER_H
#define VX3D_TRACK_SAMPLED_QUAT_SMALL_HEADER_H

#include "vyx/3d/track_sampled_quat.h"

namespace VX3D
{

class CTrackSamplePack
{
public:
	VXMISC::CObjectVector<CSampledTrackHeader> TrackHeaders;
	VXMISC::CObjectVector<uint8, false> Times;
	VXMISC::CObjectVector<CQuatPack, false> Keys;
};

// What the first pass of the quaternion header compression gathers.
class CQuatHeaderCounter
{
public:
	std::vector<CSampledTrackHeader> TrackHeaders;
	uint32 NumKeys = 0;
};

class CTrackSampledQuatSmallHeader : public ITrack
{
public:
	CTrackSampledQuatSmallHeader(CTrackSamplePack* pack, uint8 headerIndex, uint8 numKeys, uint16 keyOffset);
	// The pack belongs to the animation.
	~CTrackSampledQuatSmallHeader() override = default;

	std::string getClassName() override { return "CTrackSampledQuatSmallHeader"; }
	// Never stored: the compressed animation is not written.
	void serial(IStream& f) override;
	float getBeginTime() override;
	float getEndTime() override;
	bool getLoopMode() override;
	const IAnimatedValue& eval(const float& date, CAnimatedValueSet& values) override;

	uint32 evalTime(const float& date, uint32& keyId0, uint32& keyId1, float& blend);

private:
	const CSampledTrackHeader& header() const { return _TrackSamplePack->TrackHeaders[_HeaderIndex]; }

	CTrackSamplePack* _TrackSamplePack;
	uint8 _HeaderIndex;
	uint8 _NumKeys;
	uint16 _KeyOffset;
};

} // namespace VX3D

#endif

// Quaternions packed as four 16-bit fixed-point numbers, and the sampled rotation track whose
// keys they are.
#ifndef VX3D_TRACK_SAMPLED_QUAT_H
#define VX3D_TRACK_SAMPLED_QUAT_H

#include <vector>

#include "vyx/3d/track_sampled_common.h"

namespace VX3D
{

using VXMISC::sint16;

class CQuatPack
{
public:
	sint16 x = 0, y = 0, z = 0, w = 0;

	// Normalised in double precision, then each component rounded to the nearest 1/32767; a
	// quaternion of norm 0 packs as the identity.
	void pack(const CQuat& q);
	void unpack(CQuat& q) const;
	bool operator==(const CQuatPack& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
	bool operator!=(const CQuatPack& o) const { return !(*this == o); }
	void serial(IStream& f) { f.serial(x, y, z, w); }
};

class CTrackSampledQuat : public CTrackSampledCommon
{
public:
	CTrackSampledQuat() = default;
	~CTrackSampledQuat() override = default;
	VXMISC_DECLARE_CLASS(CTrackSampledQuat)

	// timeList: the frame of each key, from 0; the keys are packed.
	void build(const std::vector<uint16>& timeList, const std::vector<CQuat>& keyList, float beginTime, float endTime);
	void serial(IStream& f) override;
	const IAnimatedValue& eval(const float& date, CAnimatedValueSet& values) override;
	void applySampleDivisor(uint32 sampleDivisor) override;
	// Short tracks of one block share their timing header and key store with the animation's
	// other tracks.
	bool applyTrackQuatHeaderCompressionPass0(CQuatHeaderCounter& quatCounter) override;
	ITrack* applyTrackQuatHeaderCompressionPass1(uint32& globalKeyOffset, CTrackSamplePack& trackSamplePack) override;

	uint32 getNumKeys() const { return _Keys.size(); }
	const VXMISC::CObjectVector<CQuatPack, false>& getKeys() const { return _Keys; }

private:
	// The three refusals both passes share.
	bool compressible(uint32 keysBefore) const;

	VXMISC::CObjectVector<CQuatPack, false> _Keys;
};

} // namespace VX3D

#endif

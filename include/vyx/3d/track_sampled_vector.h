// The sampled position and scale track: vector keys at whole frames, blended linearly.
#ifndef VX3D_TRACK_SAMPLED_VECTOR_H
#define VX3D_TRACK_SAMPLED_VECTOR_H

#include <vector>

#include "vyx/3d/track_sampled_common.h"

namespace VX3D
{

class CTrackSampledVector : public CTrackSampledCommon
{
public:
	CTrackSampledVector() = default;
	~CTrackSampledVector() override = default;
	VXMISC_DECLARE_CLASS(CTrackSampledVector)

	// timeList: the frame of each key, from 0.
	void build(const std::vector<uint16>& timeList, const std::vector<CVector>& keyList, float beginTime,
	           float endTime);
	void serial(IStream& f) override;
	const IAnimatedValue& eval(const float& date, CAnimatedValueSet& values) override;
	void applySampleDivisor(uint32 sampleDivisor) override;

	uint32 getNumKeys() const { return _Keys.size(); }
	const VXMISC::CObjectVector<CVector, false>& getKeys() const { return _Keys; }

private:
	VXMISC::CObjectVector<CVector, false> _Keys;
};

} // namespace VX3D

#endif

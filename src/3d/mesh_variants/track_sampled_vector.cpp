/*
 * Stores position-like keys as plain vectors and evaluates them by linear blending, with the
 * timing work left to the shared sampled track code.
 */
#include "vyx/3d/track_sampled_vector.h"

#include "vyx/misc/debug.h"

namespace VX3D
{

void CTrackSampledVector::build(const std::vector<uint16>& timeList, const std::vector<CVector>& keyList,
                                float beginTime, float endTime)
{
	buildKeys(timeList, keyList, beginTime, endTime, _Keys, [](CVector& k, const CVector& v) { k = v; });
}

void CTrackSampledVector::serial(IStream& f)
{
	f.serialVersion(0);
	serialCommon(f);
	serialKeys(f, _Keys, 12);
}

const IAnimatedValue& CTrackSampledVector::eval(const float& date, CAnimatedValueSet& values)
{
	uint32 k0 = 0, k1 = 0;
	float blend = 0.f;
	// With n at 2, keys of 2 and 6 and a blend of 0.25 give 3. Without keys, the caller's previous
	// value is returned.
	const uint32 n = evalTime(date, _Keys.size(), k0, k1, blend);
	if (n == 1)
		values.ValueVector.Value = _Keys[k0];
	else if (n == 2)
		values.ValueVector.Value = _Keys[k0] * (1.f - blend) + _Keys[k1] * blend;
	else if (n != 0)
		vxstop;
	return values.ValueVector;
}

void CTrackSampledVector::applySampleDivisor(uint32 sampleDivisor)
{
	applySampleDivisorKeys(sampleDivisor, _Keys);
}

} // namespace VX3D

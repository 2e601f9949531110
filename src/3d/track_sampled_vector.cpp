/*
 * Plays a track of vector keys by blending linearly between the two around a date. Key i belongs
 * to time i, so the keys must stay in step with the times handled by the common part, both when
 * the track is built and when it is thinned.
 */
#include "vyx/3d/track_sampled_vector.h"

#include <algorithm>

#include "vyx/misc/debug.h"

namespace VX3D
{

void CTrackSampledVector::build(const std::vector<uint16>& timeList, const std::vector<CVector>& keyList,
                                float beginTime, float endTime)
{
	// clang-format off
	vxassert(endTime>beginTime || (beginTime==endTime && keyList.size()<=1));
	vxassert(keyList.size()==timeList.size());
	// clang-format on
	_Keys.clear();
	_TimeBlocks.clear();
	buildCommon(timeList, beginTime, endTime);
	// The shorter list sets the count, so neither is read past its end.
	const uint32 n = uint32(std::min(keyList.size(), timeList.size()));
	_Keys.resize(n);
	for (uint32 i = 0; i < n; ++i)
		_Keys[i] = keyList[i];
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
	const uint32 n = evalTime(date, _Keys.size(), k0, k1, blend);
	// One key is used as it is; with two, a blend of 0.25 between 10 and 20 gives 10 * 0.75 + 20 *
	// 0.25 = 12.5.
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
	if (sampleDivisor < 2)
		return;
	// Kept between calls so that thinning allocates once: one thread only.
	static std::vector<uint32> keyToKeep;
	applySampleDivisorCommon(sampleDivisor, keyToKeep);
	// keyToKeep holds indexes into the old keys, so the new array is filled apart and swapped in
	// last.
	VXMISC::CObjectVector<CVector, false> keys;
	keys.resize(uint32(keyToKeep.size()));
	for (uint32 i = 0; i < keyToKeep.size(); ++i)
		keys[i] = _Keys[keyToKeep[i]];
	_Keys.swap(keys);
}

} // namespace VX3D

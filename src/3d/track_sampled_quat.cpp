/*
 * Stores rotations as four 16-bit integers and plays tracks whose keys and times lie in a
 * CTrackSamplePack. evalTime() finds the keys around a date and returns how many of them count,
 * and eval() unpacks and blends those into the caller's value set. The track reads its keys
 * through a pointer and an offset into the pack, so the pack must still exist at each evaluation.
 */
#include "vyx/3d/track_sampled_quat.h"

#include <cmath>

#include "vyx/3d/track_sampled_quat_small_header.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

namespace
{

sint16 packComponent(float v)
{
	// 0.5 gives 16383.5, then 16384 after rounding. The negated test below also sends NaN to
	// -32767, and the limits are symmetric, so -32768 is not produced.
	float s = std::floor(v * 32767.f + 0.5f);
	if (!(s >= -32767.f))
		s = -32767.f;
	else if (s > 32767.f)
		s = 32767.f;
	return sint16(s);
}

} // namespace

void CQuatPack::pack(const CQuat& q)
{
	x = packComponent(q.x);
	y = packComponent(q.y);
	z = packComponent(q.z);
	w = packComponent(q.w);
}

void CQuatPack::unpack(CQuat& q) const
{
	const float k = 1.f / 32767.f;
	q.set(float(x) * k, float(y) * k, float(z) * k, float(w) * k);
	// Rounding each component alone moves the length off 1, so it is restored here.
	q.normalize();
}

CTrackSampledQuatSmallHeader::CTrackSampledQuatSmallHeader(CTrackSamplePack* pack, uint8 headerIndex, uint8 numKeys,
                                                           uint16 keyOffset)
    : _TrackSamplePack(pack), _HeaderIndex(headerIndex), _NumKeys(numKeys), _KeyOffset(keyOffset)
{
	vxassert(pack);
}

void CTrackSampledQuatSmallHeader::serial(IStream&)
{
	vxstop;
}

float CTrackSampledQuatSmallHeader::getBeginTime() { return header().BeginTime; }
float CTrackSampledQuatSmallHeader::getEndTime() { return header().EndTime; }
bool CTrackSampledQuatSmallHeader::getLoopMode() { return header().LoopMode; }

uint32 CTrackSampledQuatSmallHeader::evalTime(const float& date, uint32& keyId0, uint32& keyId1, float& blend)
{
	if (_NumKeys == 0)
		return 0;
	if (_NumKeys == 1)
	{
		keyId0 = 0;
		return 1;
	}
	const CSampledTrackHeader& h = header();
	if (h.LoopMode)
	{
		// clang-format off
		vxassert(h.TotalRange>0);
		// clang-format on
	}
	const float t = sampledLocalTime(date, h.LoopMode, h.BeginTime, h.TotalRange, h.OOTotalRange);
	// Key times are single bytes, so 255 is the highest frame one can name.
	const uint32 frame = sampledFrame(t, h.OODeltaTime, 255);
	const uint8* times = _TrackSamplePack->Times.getPtr() + _KeyOffset;
	keyId0 = sampledSearch(times, _NumKeys, frame);
	// The last key has no follower to blend with: with 5 keys, index 4 returns 1 and leaves keyId1
	// and blend untouched.
	if (keyId0 >= uint32(_NumKeys) - 1)
		return 1;
	keyId1 = keyId0 + 1;
	blend = sampledBlend(t, times[keyId0], times[keyId1], h.DeltaTime, h.OODeltaTime);
	return 2;
}

const IAnimatedValue& CTrackSampledQuatSmallHeader::eval(const float& date, CAnimatedValueSet& values)
{
	uint32 k0 = 0, k1 = 0;
	float blend = 0.f;
	const uint32 n = evalTime(date, k0, k1, blend);
	const CQuatPack* keys = _TrackSamplePack->Keys.getPtr() + _KeyOffset;
	if (n == 1)
		keys[k0].unpack(values.ValueQuat.Value);
	else if (n == 2)
	{
		if (keys[k0] == keys[k1])
			keys[k0].unpack(values.ValueQuat.Value);
		else
		{
			CQuat q0, q1;
			keys[k0].unpack(q0);
			keys[k1].unpack(q1);
			values.ValueQuat.Value = CQuat::slerp(q0, q1, blend);
		}
	}
	else if (n != 0)
		vxstop;
	// Without keys the value set keeps what it held before.
	return values.ValueQuat;
}

} // namespace VX3D

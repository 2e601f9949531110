/*
 * Stores rotation keys as four 16-bit integers and evaluates them by slerp between neighbouring
 * keys. Tracks with few keys can move into a pack shared by many: pass 0 counts keys and collects
 * distinct timing headers, the pack is sized from that, and pass 1 copies the keys and returns a
 * small track made of a header index, a key count and an offset. Both passes should visit the
 * tracks in the same order, since the limits depend on the keys counted so far.
 */
#include "vyx/3d/track_sampled_quat.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/track_sampled_quat_small_header.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

namespace
{

sint16 packComponent(double v)
{
	double s = std::floor(v * 32767.0 + 0.5);
	if (!(s >= -32767.0))
		s = -32767.0;
	else if (s > 32767.0)
		s = 32767.0;
	return sint16(s);
}

// In place, in double precision; norm 0 (or not a number) gives the identity.
void normalizeDouble(double c[4])
{
	const double norm = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
	if (!(norm > 0.0))
	{
		c[0] = c[1] = c[2] = 0.0;
		c[3] = 1.0;
		return;
	}
	const double k = 1.0 / norm;
	for (int i = 0; i < 4; ++i)
		c[i] *= k;
}

} // namespace

void CQuatPack::pack(const CQuat& q)
{
	double c[4] = {double(q.x), double(q.y), double(q.z), double(q.w)};
	// Brings the components into -1 to 1, so the clamp in packComponent does not distort the
	// rotation.
	normalizeDouble(c);
	x = packComponent(c[0]);
	y = packComponent(c[1]);
	z = packComponent(c[2]);
	w = packComponent(c[3]);
}

void CQuatPack::unpack(CQuat& q) const
{
	const double k = double(1.f / 32767.f);
	double c[4] = {double(x) * k, double(y) * k, double(z) * k, double(w) * k};
	// Rounding to 16 bits leaves the length slightly off 1, and slerp expects unit quaternions.
	normalizeDouble(c);
	q.set(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
}

void CTrackSampledQuat::build(const std::vector<uint16>& timeList, const std::vector<CQuat>& keyList, float beginTime,
                              float endTime)
{
	buildKeys(timeList, keyList, beginTime, endTime, _Keys, [](CQuatPack& k, const CQuat& q) { k.pack(q); });
}

void CTrackSampledQuat::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(1);
	// Version 0 wrote the timing without a version of its own.
	serialCommon(f, ver >= 1);
	serialKeys(f, _Keys, 8);
}

// Writes into the caller's value set and returns a reference into it. A track without keys leaves
// the previous value there.
const IAnimatedValue& CTrackSampledQuat::eval(const float& date, CAnimatedValueSet& values)
{
	uint32 k0 = 0, k1 = 0;
	float blend = 0.f;
	const uint32 n = evalTime(date, _Keys.size(), k0, k1, blend);
	if (n == 1)
		_Keys[k0].unpack(values.ValueQuat.Value);
	else if (n == 2)
	{
		// Identical packed keys need no slerp; one unpacking gives the result.
		if (_Keys[k0] == _Keys[k1])
			_Keys[k0].unpack(values.ValueQuat.Value);
		else
		{
			CQuat q0, q1;
			_Keys[k0].unpack(q0);
			_Keys[k1].unpack(q1);
			values.ValueQuat.Value = CQuat::slerp(q0, q1, blend);
		}
	}
	else if (n != 0)
		vxstop;
	return values.ValueQuat;
}

void CTrackSampledQuat::applySampleDivisor(uint32 sampleDivisor)
{
	applySampleDivisorKeys(sampleDivisor, _Keys);
}

// The limits come from the small track's fields: an 8-bit key count and a 16-bit offset into the
// pack. After 65500 keys a track of 36 still fits, one of 37 does not. The sum is made in 64 bits
// so that it cannot wrap.
bool CTrackSampledQuat::compressible(uint32 keysBefore) const
{
	return _TimeBlocks.size() < 2 && _Keys.size() < 256 && VXMISC::uint64(keysBefore) + _Keys.size() <= 65536;
}

// A refused track leaves the counter as it was, so it takes no room in the pack.
bool CTrackSampledQuat::applyTrackQuatHeaderCompressionPass0(CQuatHeaderCounter& quatCounter)
{
	if (!compressible(quatCounter.NumKeys))
		return false;
	const CSampledTrackHeader header = getHeader();
	bool found = false;
	for (const CSampledTrackHeader& h : quatCounter.TrackHeaders)
		if (h == header)
		{
			found = true;
			break;
		}
	if (!found)
	{
		// The small track stores its header index in 8 bits, so at most 256 distinct headers can
		// be told apart. A track whose header is already listed is still accepted when the list is
		// full.
		if (quatCounter.TrackHeaders.size() >= 256)
			return false;
		vxassert(quatCounter.TrackHeaders.size()<256);
		quatCounter.TrackHeaders.push_back(header);
	}
	quatCounter.NumKeys += _Keys.size();
	return true;
}

// Returns a new track that reads its keys from the pack, or null with the offset unchanged.
// globalKeyOffset is the first free slot and moves on by the keys copied.
ITrack* CTrackSampledQuat::applyTrackQuatHeaderCompressionPass1(uint32& globalKeyOffset,
                                                                CTrackSamplePack& trackSamplePack)
{
	if (!compressible(globalKeyOffset))
		return nullptr;
	const CSampledTrackHeader header = getHeader();
	uint32 index = 0;
	while (index < trackSamplePack.TrackHeaders.size() && !(trackSamplePack.TrackHeaders[index] == header))
		++index;
	if (index == trackSamplePack.TrackHeaders.size() || index > 255)
		return nullptr;
	const uint32 n = _Keys.size();
	const uint32 o = globalKeyOffset;
	// The pack is sized by the first pass: never write past it.
	if (VXMISC::uint64(o) + n > trackSamplePack.Times.size() || VXMISC::uint64(o) + n > trackSamplePack.Keys.size())
		return nullptr;
	for (uint32 j = 0; j < n; ++j)
	{
		// compressible allows at most one time block, so block 0 holds the times of all the keys.
		trackSamplePack.Times[o + j] = _TimeBlocks[0].Times[j];
		trackSamplePack.Keys[o + j] = _Keys[j];
	}
	globalKeyOffset += n;
	return new CTrackSampledQuatSmallHeader(&trackSamplePack, uint8(index), uint8(n), uint16(o));
}

CTrackSampledQuatSmallHeader::CTrackSampledQuatSmallHeader(CTrackSamplePack* pack, uint8 headerIndex, uint8 numKeys,
                                                           uint16 keyOffset)
    : _TrackSamplePack(pack), _HeaderIndex(headerIndex), _NumKeys(numKeys), _KeyOffset(keyOffset)
{
	vxassert(pack);
}

// A small track cannot be streamed by itself, as its keys and header lie in the shared pack.
void CTrackSampledQuatSmallHeader::serial(IStream&)
{
	vxstop;
}

float CTrackSampledQuatSmallHeader::getBeginTime()
{
	return header().BeginTime;
}
float CTrackSampledQuatSmallHeader::getEndTime()
{
	return header().EndTime;
}
bool CTrackSampledQuatSmallHeader::getLoopMode()
{
	return header().LoopMode;
}

// Returns how many keys take part: 0 for an empty track, 1 when keyId0 alone gives the value, 2
// when keyId1 and blend are set as well. The indices count from this track's first key, not from
// the start of the pack.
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
		vxassert(h.TotalRange>0);
	}
	const float t = sampledLocalTime(date, h.LoopMode, h.BeginTime, h.TotalRange, h.OOTotalRange);
	const uint32 frame = sampledFrame(t, h.OODeltaTime, 255);
	// Times and keys of one track start at the same offset in their two arrays; eval applies it to
	// the keys.
	const uint8* times = _TrackSamplePack->Times.getPtr() + _KeyOffset;
	keyId0 = sampledSearch(times, _NumKeys, frame);
	// On the last key there is no next one to blend with, so its value is held.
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
	return values.ValueQuat;
}

} // namespace VX3D

// The timing of the sampled tracks: keys taken at whole frames, their frame numbers packed into
// blocks of 8-bit offsets, and the search of the keys around an evaluation time.
#ifndef VX3D_TRACK_SAMPLED_COMMON_H
#define VX3D_TRACK_SAMPLED_COMMON_H

#include <vector>

#include "vyx/3d/track.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/object_vector.h"

namespace VX3D
{

using VXMISC::uint16;
using VXMISC::uint8;

// The timing of a track whose keys lie in one block.
struct CSampledTrackHeader
{
	bool LoopMode = true;
	float BeginTime = 0.f;
	float EndTime = 0.f;
	float TotalRange = 0.f;
	float OOTotalRange = 0.f;
	float DeltaTime = 0.f;
	float OODeltaTime = 0.f;

	// Exact comparison, as headers are shared only when bit-equal in value.
	bool operator==(const CSampledTrackHeader& o) const
	{
		return LoopMode == o.LoopMode && BeginTime == o.BeginTime && EndTime == o.EndTime &&
		       TotalRange == o.TotalRange && OOTotalRange == o.OOTotalRange && DeltaTime == o.DeltaTime &&
		       OODeltaTime == o.OODeltaTime;
	}
};

class CTrackSampledCommon : public ITrack
{
public:
	// A run of keys whose frames lie within 255 frames of the run's first key.
	class CTimeBlock
	{
	public:
		uint16 TimeOffset = 0;
		uint32 KeyOffset = 0;
		VXMISC::CObjectVector<uint8, false> Times;

		void serial(IStream& f);
	};

	CTrackSampledCommon() = default;
	~CTrackSampledCommon() override = default;

	float getBeginTime() override { return _BeginTime; }
	float getEndTime() override { return _EndTime; }
	bool getLoopMode() override { return _LoopMode; }
	void setLoopMode(bool loop) { _LoopMode = loop; }

	const VXMISC::CObjectVector<CTimeBlock>& getTimeBlocks() const { return _TimeBlocks; }
	// The header of the timing floats.
	CSampledTrackHeader getHeader() const;

protected:
	// timeList: one frame number per key, ascending from 0, at most 255 frames apart.
	void buildCommon(const std::vector<uint16>& timeList, float beginTime, float endTime);
	// How many keys to use (0, 1 or 2), the first and second key and the blend between them.
	uint32 evalTime(const float& date, uint32 numKeys, uint32& keyId0, uint32& keyId1, float& blend);
	// Thins the blocks; keyToKeep receives the old indices of the kept keys, ascending.
	void applySampleDivisorCommon(uint32 sampleDivisor, std::vector<uint32>& keyToKeep);
	// version 0 is the common part's own version byte; withVersion false is the old form without it.
	void serialCommon(IStream& f, bool withVersion = true);
	// The number of keys the blocks hold.
	uint32 getNumKeysInBlocks() const;
	// The key vector after the timing: a count, then each key; reading refuses keys that the
	// time blocks do not describe one for one.
	template <class TKey> void serialKeys(IStream& f, VXMISC::CObjectVector<TKey, false>& keys, uint32 keyBytes);
	// The build of a concrete track: the timing, then store(key, source) for each key.
	template <class TKey, class TSource, class TStore>
	void buildKeys(const std::vector<uint16>& timeList, const std::vector<TSource>& keyList, float beginTime,
	               float endTime, VXMISC::CObjectVector<TKey, false>& keys, TStore store);
	// Thins the timing and keeps the keys it keeps.
	template <class TKey> void applySampleDivisorKeys(uint32 sampleDivisor, VXMISC::CObjectVector<TKey, false>& keys);

	bool _LoopMode = true;
	float _BeginTime = 0.f;
	float _EndTime = 0.f;
	float _TotalRange = 0.f;
	float _OOTotalRange = 0.f;
	float _DeltaTime = 0.f;
	float _OODeltaTime = 0.f;
	VXMISC::CObjectVector<CTimeBlock> _TimeBlocks;
};

template <class TKey>
void CTrackSampledCommon::serialKeys(IStream& f, VXMISC::CObjectVector<TKey, false>& keys, uint32 keyBytes)
{
	uint32 n = keys.size();
	f.serial(n);
	if (f.isReading())
	{
		keys.clear();
		if (n > 0x7fffffff / keyBytes)
			throw VXMISC::EInvalidDataStream(f, "Invalid sampled track key count");
		f.checkAvailableSize(n * keyBytes);
		if (n != getNumKeysInBlocks())
			throw VXMISC::EInvalidDataStream(f, "Sampled track keys differ from its time blocks");
		keys.resize(n);
	}
	for (uint32 i = 0; i < n; ++i)
		f.serial(keys[i]);
}

template <class TKey, class TSource, class TStore>
void CTrackSampledCommon::buildKeys(const std::vector<uint16>& timeList, const std::vector<TSource>& keyList,
                                    float beginTime, float endTime, VXMISC::CObjectVector<TKey, false>& keys,
                                    TStore store)
{
	vxassert(endTime>beginTime || (beginTime==endTime && keyList.size()<=1));
	vxassert(keyList.size()==timeList.size());
	keys.clear();
	_TimeBlocks.clear();
	buildCommon(timeList, beginTime, endTime);
	const uint32 n = uint32(keyList.size() < timeList.size() ? keyList.size() : timeList.size());
	keys.resize(n);
	for (uint32 i = 0; i < n; ++i)
		store(keys[i], keyList[i]);
}

template <class TKey>
void CTrackSampledCommon::applySampleDivisorKeys(uint32 sampleDivisor, VXMISC::CObjectVector<TKey, false>& keys)
{
	if (sampleDivisor < 2)
		return;
	// One list per track class, kept between calls so that thinning allocates once: one thread only.
	static std::vector<uint32> keyToKeep;
	applySampleDivisorCommon(sampleDivisor, keyToKeep);
	VXMISC::CObjectVector<TKey, false> kept;
	kept.resize(uint32(keyToKeep.size()));
	for (uint32 i = 0; i < keyToKeep.size(); ++i)
		kept[i] = keys[keyToKeep[i]];
	keys.swap(kept);
}

// Local time of a track: wrapped into its range in loop mode.
float sampledLocalTime(float date, bool loop, float beginTime, float totalRange, float ooTotalRange);
// Frame index of a local time, floor(t * ooDeltaTime) clamped to 0..maxFrame (NaN gives 0).
uint32 sampledFrame(float t, float ooDeltaTime, uint32 maxFrame);
// The last position whose value is at or before v, by binary search (0 when none).
uint32 sampledSearch(const uint8* times, uint32 count, uint32 v);
// The blend between two keys of frames f0 and f1.
float sampledBlend(float t, uint32 f0, uint32 f1, float deltaTime, float ooDeltaTime);

} // namespace VX3D

#endif

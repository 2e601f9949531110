#include "vyx/3d/track_sampled_common.h"

#include <cmath>

#include "vyx/misc/debug.h"

namespace VX3D
{

using VXMISC::EInvalidDataStream;

void CTrackSampledCommon::CTimeBlock::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(TimeOffset);
	f.serial(KeyOffset);
	uint32 n = Times.size();
	f.serial(n);
	if (f.isReading())
	{
		// The count is a sint32 in the file: a negative one reads as a huge uint32.
		if (n > 0x7fffffff)
			throw EInvalidDataStream(f, "Invalid time block size");
		f.checkAvailableSize(n);
		Times.resize(n);
	}
	if (n)
		f.serialBuffer(Times.getPtr(), n);
}

CSampledTrackHeader CTrackSampledCommon::getHeader() const
{
	CSampledTrackHeader h;
	h.LoopMode = _LoopMode;
	h.BeginTime = _BeginTime;
	h.EndTime = _EndTime;
	h.TotalRange = _TotalRange;
	h.OOTotalRange = _OOTotalRange;
	h.DeltaTime = _DeltaTime;
	h.OODeltaTime = _OODeltaTime;
	return h;
}

uint32 CTrackSampledCommon::getNumKeysInBlocks() const
{
	uint32 n = 0;
	for (uint32 i = 0; i < _TimeBlocks.size(); ++i)
		n += _TimeBlocks[i].Times.size();
	return n;
}

void CTrackSampledCommon::buildCommon(const std::vector<uint16>& timeList, float beginTime, float endTime)
{
	vxassert(endTime>beginTime || (beginTime==endTime && timeList.size()<=1));
	_TimeBlocks.clear();
	const uint32 n = uint32(timeList.size());
	_BeginTime = beginTime;
	_EndTime = endTime;
	if (n > 1)
	{
		vxassert(timeList[0] == 0);
		std::vector<uint32> blockStarts;
		sint32 blockStart = -1000000;
		for (uint32 i = 0; i < n; ++i)
		{
			if (i > 0)
			{
				vxassert(timeList[i]>timeList[i-1]);
				vxassert(timeList[i]-timeList[i-1] <= 255);
			}
			if (sint32(timeList[i]) - blockStart >= 256)
			{
				blockStart = timeList[i];
				blockStarts.push_back(i);
			}
		}
		_TimeBlocks.resize(uint32(blockStarts.size()));
		for (uint32 b = 0; b < blockStarts.size(); ++b)
		{
			const uint32 first = blockStarts[b];
			const uint32 last = b + 1 < blockStarts.size() ? blockStarts[b + 1] : n;
			CTimeBlock& block = _TimeBlocks[b];
			block.KeyOffset = first;
			block.TimeOffset = timeList[first];
			block.Times.resize(last - first);
			for (uint32 j = first; j < last; ++j)
				block.Times[j - first] = uint8(timeList[j] - block.TimeOffset);
		}
		const uint32 totalFrameCount = uint32(timeList[n - 1] - timeList[0]);
		vxassert(totalFrameCount>0);
		_TotalRange = endTime - beginTime;
		_DeltaTime = _TotalRange / float(totalFrameCount);
		_OODeltaTime = 1.f / _DeltaTime;
		_OOTotalRange = 1.f / _TotalRange;
	}
	else
	{
		_TotalRange = _OOTotalRange = _DeltaTime = _OODeltaTime = 0.f;
		if (n == 1)
		{
			_TimeBlocks.resize(1);
			_TimeBlocks[0].Times.resize(1);
			_TimeBlocks[0].Times[0] = 0;
		}
	}
}

float sampledLocalTime(float date, bool loop, float beginTime, float totalRange, float ooTotalRange)
{
	float t = date - beginTime;
	if (loop)
	{
		if (t < 0.f || t >= totalRange)
		{
			t = float(double(t) - std::floor(double(t) * double(ooTotalRange)) * double(totalRange));
			if (!(t >= 0.f && t < totalRange))
				t = 0.f;
		}
	}
	return t;
}

uint32 sampledFrame(float t, float ooDeltaTime, uint32 maxFrame)
{
	const double f = std::floor(double(t) * double(ooDeltaTime));
	if (!(f > 0.0))
		return 0;
	if (f >= double(maxFrame))
		return maxFrame;
	return uint32(f);
}

uint32 sampledSearch(const uint8* times, uint32 count, uint32 v)
{
	uint32 lo = 0, hi = count;
	while (lo + 1 < hi)
	{
		const uint32 mid = (lo + hi) / 2;
		if (v < times[mid])
			hi = mid;
		else
			lo = mid;
	}
	return lo;
}

float sampledBlend(float t, uint32 f0, uint32 f1, float deltaTime, float ooDeltaTime)
{
	const float t0 = float(f0) * deltaTime;
	float blend;
	if (f1 - f0 == 1)
		blend = (t - t0) * ooDeltaTime;
	else
		blend = (t - t0) / (float(f1) * deltaTime - t0);
	if (blend < 0.f)
		blend = 0.f;
	else if (blend > 1.f)
		blend = 1.f;
	return blend;
}

uint32 CTrackSampledCommon::evalTime(const float& date, uint32 numKeys, uint32& keyId0, uint32& keyId1, float& blend)
{
	if (numKeys == 0)
		return 0;
	if (numKeys == 1 || _TimeBlocks.size() == 0)
	{
		keyId0 = 0;
		return 1;
	}
	if (_LoopMode)
	{
		vxassert(_TotalRange>0);
	}
	const float t = sampledLocalTime(date, _LoopMode, _BeginTime, _TotalRange, _OOTotalRange);
	const uint32 frame = sampledFrame(t, _OODeltaTime, 65535);

	uint32 lo = 0, hi = _TimeBlocks.size();
	while (lo + 1 < hi)
	{
		const uint32 mid = (lo + hi) / 2;
		if (frame < _TimeBlocks[mid].TimeOffset)
			hi = mid;
		else
			lo = mid;
	}
	const uint32 tbId = lo;
	const CTimeBlock& block = _TimeBlocks[tbId];
	sint32 rel = sint32(frame) - sint32(block.TimeOffset);
	rel = rel < 0 ? 0 : (rel > 255 ? 255 : rel);
	const uint32 p = sampledSearch(block.Times.getPtr(), block.Times.size(), uint32(rel));

	keyId0 = block.KeyOffset + p;
	if (keyId0 >= numKeys - 1)
	{
		// The last key holds.
		keyId0 = numKeys - 1;
		return 1;
	}
	keyId1 = keyId0 + 1;
	const uint32 f0 = block.TimeOffset + block.Times[p];
	uint32 f1;
	if (p + 1 < block.Times.size())
		f1 = block.TimeOffset + block.Times[p + 1];
	else
	{
		vxassert(tbId+1<_TimeBlocks.size());
		if (tbId + 1 >= _TimeBlocks.size())
			return 1;
		f1 = _TimeBlocks[tbId + 1].TimeOffset;
	}
	blend = sampledBlend(t, f0, f1, _DeltaTime, _OODeltaTime);
	return 2;
}

void CTrackSampledCommon::applySampleDivisorCommon(uint32 sampleDivisor, std::vector<uint32>& keyToKeep)
{
	// Kept between calls so that thinning allocates once: one thread only.
	static std::vector<uint32> blockStart, blockEnd;
	vxassert(sampleDivisor>=2);
	keyToKeep.clear();
	blockStart.resize(_TimeBlocks.size());
	blockEnd.resize(_TimeBlocks.size());
	uint32 lastFrame = 0;
	for (uint32 b = 0; b < _TimeBlocks.size(); ++b)
	{
		const CTimeBlock& block = _TimeBlocks[b];
		blockStart[b] = uint32(keyToKeep.size());
		const uint32 n = block.Times.size();
		for (uint32 j = 0; j < n; ++j)
		{
			const uint32 frame = block.TimeOffset + block.Times[j];
			if (frame - lastFrame >= sampleDivisor || j == 0 || j + 1 == n)
			{
				lastFrame = frame;
				keyToKeep.push_back(block.KeyOffset + j);
			}
		}
		blockEnd[b] = uint32(keyToKeep.size());
	}
	for (uint32 b = 0; b < _TimeBlocks.size(); ++b)
	{
		CTimeBlock& block = _TimeBlocks[b];
		std::vector<uint8> times;
		for (uint32 k = blockStart[b]; k < blockEnd[b]; ++k)
			times.push_back(block.Times[keyToKeep[k] - block.KeyOffset]);
		block.Times.resize(uint32(times.size()));
		for (uint32 k = 0; k < times.size(); ++k)
			block.Times[k] = times[k];
		block.KeyOffset = blockStart[b];
	}
}

void CTrackSampledCommon::serialCommon(IStream& f, bool withVersion)
{
	if (withVersion)
		f.serialVersion(0);
	f.serial(_LoopMode);
	f.serial(_BeginTime, _EndTime, _TotalRange, _OOTotalRange);
	f.serial(_DeltaTime, _OODeltaTime);
	uint32 n = _TimeBlocks.size();
	f.serial(n);
	if (f.isReading())
	{
		_TimeBlocks.clear();
		// Each block takes at least 11 bytes.
		if (n > 0x7fffffff)
			throw EInvalidDataStream(f, "Invalid time block count");
		f.checkAvailableSize(n);
		_TimeBlocks.resize(n);
	}
	uint32 nextKey = 0;
	for (uint32 i = 0; i < n; ++i)
	{
		CTimeBlock& block = _TimeBlocks[i];
		block.serial(f);
		// Evaluation walks the blocks as one run of keys: refuse gaps and empty blocks.
		if (f.isReading() && (block.Times.size() == 0 || block.KeyOffset != nextKey))
		{
			_TimeBlocks.clear();
			throw EInvalidDataStream(f, "Invalid sampled track time blocks");
		}
		nextKey = block.KeyOffset + block.Times.size();
	}
}

} // namespace VX3D

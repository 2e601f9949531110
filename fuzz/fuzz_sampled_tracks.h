// Sampled rotation and position tracks for the animation tests and fuzz targets, written after
// the sampled track contract (timing of CTrackSampledCommon, keys after it) and stored under the
// class names the files use.
#ifndef VYX_FUZZ_SAMPLED_TRACKS_H
#define VYX_FUZZ_SAMPLED_TRACKS_H

#include <typeinfo>

#include "fuzz_tracks.h"
#include "vyx/3d/track_sampled_quat_small_header.h"

namespace VYXFUZZ
{

template <class TKey>
class CTestTrackSampled : public VX3D::CTrackSampledCommon
{
public:
	void serialKeys(VXMISC::IStream& f)
	{
		VXMISC::uint32 n = _Keys.size();
		f.serial(n);
		if (f.isReading())
		{
			if (n > 0x7fffffff)
				throw VXMISC::EInvalidDataStream(f, "Invalid key count");
			f.checkAvailableSize(n);
			_Keys.resize(n);
		}
		for (VXMISC::uint32 i = 0; i < n; ++i)
			_Keys[i].serial(f);
		// The timing must describe exactly these keys.
		if (f.isReading() && getNumKeysInBlocks() != n)
			throw VXMISC::EInvalidDataStream(f, "Key count differs from the time blocks");
	}
	void thin(VXMISC::uint32 divisor)
	{
		if (divisor < 2)
			return;
		std::vector<VXMISC::uint32> keep;
		applySampleDivisorCommon(divisor, keep);
		VXMISC::CObjectVector<TKey, false> keys;
		keys.resize(VXMISC::uint32(keep.size()));
		for (VXMISC::uint32 i = 0; i < keep.size(); ++i)
			keys[i] = _Keys[keep[i]];
		_Keys.swap(keys);
	}
	VXMISC::uint32 getNumKeys() const { return _Keys.size(); }
	using VX3D::CTrackSampledCommon::evalTime;

	VXMISC::CObjectVector<TKey, false> _Keys;
};

struct CVectorKey
{
	VXMISC::CVector V;
	void serial(VXMISC::IStream& f) { f.serial(V); }
};

class CTestTrackSampledQuat : public CTestTrackSampled<VX3D::CQuatPack>
{
public:
	std::string getClassName() override { return "CTrackSampledQuat"; }
	static VXMISC::IClassable* creator() { return new CTestTrackSampledQuat; }

	void build(const std::vector<VXMISC::uint16>& times, const std::vector<VXMISC::CQuat>& keys, float begin, float end)
	{
		buildCommon(times, begin, end);
		_Keys.resize(VXMISC::uint32(keys.size()));
		for (VXMISC::uint32 i = 0; i < keys.size(); ++i)
			_Keys[i].pack(keys[i]);
	}
	void serial(VXMISC::IStream& f) override
	{
		const VXMISC::uint32 ver = f.serialVersion(1);
		serialCommon(f, ver >= 1);
		serialKeys(f);
	}
	const VX3D::IAnimatedValue& eval(const float& date, VX3D::CAnimatedValueSet& values) override
	{
		VXMISC::uint32 k0 = 0, k1 = 0;
		float blend = 0;
		const VXMISC::uint32 n = evalTime(date, _Keys.size(), k0, k1, blend);
		if (n == 1)
			_Keys[k0].unpack(values.ValueQuat.Value);
		else if (n == 2)
		{
			VXMISC::CQuat q0, q1;
			_Keys[k0].unpack(q0);
			_Keys[k1].unpack(q1);
			values.ValueQuat.Value = _Keys[k0] == _Keys[k1] ? q0 : VXMISC::CQuat::slerp(q0, q1, blend);
		}
		return values.ValueQuat;
	}
	void applySampleDivisor(VXMISC::uint32 divisor) override { thin(divisor); }

	bool eligible(VXMISC::uint32 keysBefore) const
	{
		return _TimeBlocks.size() <= 1 && _Keys.size() < 256 && keysBefore + _Keys.size() <= 65536;
	}
	bool applyTrackQuatHeaderCompressionPass0(VX3D::CQuatHeaderCounter& counter) override
	{
		if (!eligible(counter.NumKeys))
			return false;
		const VX3D::CSampledTrackHeader h = getHeader();
		bool found = false;
		for (const VX3D::CSampledTrackHeader& other : counter.TrackHeaders)
			found = found || other == h;
		if (!found)
		{
			if (counter.TrackHeaders.size() >= 256)
				return false;
			counter.TrackHeaders.push_back(h);
		}
		counter.NumKeys += _Keys.size();
		return true;
	}
	VX3D::ITrack* applyTrackQuatHeaderCompressionPass1(VXMISC::uint32& globalKeyOffset,
	                                                   VX3D::CTrackSamplePack& pack) override
	{
		if (!eligible(globalKeyOffset))
			return nullptr;
		const VX3D::CSampledTrackHeader h = getHeader();
		VXMISC::uint32 index = 0;
		while (index < pack.TrackHeaders.size() && !(pack.TrackHeaders[index] == h))
			++index;
		if (index == pack.TrackHeaders.size())
			return nullptr;
		for (VXMISC::uint32 i = 0; i < _Keys.size(); ++i)
		{
			pack.Times[globalKeyOffset + i] = _TimeBlocks[0].Times[i];
			pack.Keys[globalKeyOffset + i] = _Keys[i];
		}
		auto* small = new VX3D::CTrackSampledQuatSmallHeader(&pack, VXMISC::uint8(index), VXMISC::uint8(_Keys.size()),
		                                                     VXMISC::uint16(globalKeyOffset));
		globalKeyOffset += _Keys.size();
		return small;
	}
};

class CTestTrackSampledVector : public CTestTrackSampled<CVectorKey>
{
public:
	std::string getClassName() override { return "CTrackSampledVector"; }
	static VXMISC::IClassable* creator() { return new CTestTrackSampledVector; }

	void build(const std::vector<VXMISC::uint16>& times, const std::vector<VXMISC::CVector>& keys, float begin,
	           float end)
	{
		buildCommon(times, begin, end);
		_Keys.resize(VXMISC::uint32(keys.size()));
		for (VXMISC::uint32 i = 0; i < keys.size(); ++i)
			_Keys[i].V = keys[i];
	}
	void serial(VXMISC::IStream& f) override
	{
		f.serialVersion(0);
		serialCommon(f);
		serialKeys(f);
	}
	const VX3D::IAnimatedValue& eval(const float& date, VX3D::CAnimatedValueSet& values) override
	{
		VXMISC::uint32 k0 = 0, k1 = 0;
		float blend = 0;
		const VXMISC::uint32 n = evalTime(date, _Keys.size(), k0, k1, blend);
		if (n == 1)
			values.ValueVector.Value = _Keys[k0].V;
		else if (n == 2)
			values.ValueVector.Value = _Keys[k0].V * (1.f - blend) + _Keys[k1].V * blend;
		return values.ValueVector;
	}
	void applySampleDivisor(VXMISC::uint32 divisor) override { thin(divisor); }
};

// The key-framer, default and sampled track classes.
inline void ensureSampledTrackClasses()
{
	VX3D::registerSerial3d();
	auto add = addClassOnce;
	add("CTrackSampledQuat", CTestTrackSampledQuat::creator, typeid(CTestTrackSampledQuat).name());
	add("CTrackSampledVector", CTestTrackSampledVector::creator, typeid(CTestTrackSampledVector).name());
}

} // namespace VYXFUZZ

#endif

/*
 * Stores keys in a map ordered by time and evaluates a track at any date. Changing keys, range or
 * loop mode only sets _KeysChanged; the next eval, getBeginTime or getEndTime then recomputes the
 * range, the loop bounds and each key's inverse segment length. eval wraps the date when looping,
 * finds the keys on either side and hands them to the scheme's evalSegment, which writes the
 * result into the caller's value set.
 */
#include "vyx/3d/track_keyframer.h"

#include <cmath>

#include "keyframer_values.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace KeyFramer;

// ---------------------------------------------------------------------------------------------
// Keys, range and search

template <class KeyT> void ITrackKeyFramer<KeyT>::insertKey(const KeyT& key, float time)
{
	// A NaN time has no place in the ordered map.
	vxassert(time == time);
	if (!(time == time))
		return;
	// insert does not replace: a second key at the same time is ignored and the first stays.
	_MapKey.insert(std::make_pair(time, key));
	_KeysChanged = true;
}

// Fixes the range by hand, so precomputeKeys no longer takes it from the first and last key. A
// range longer than the keys leaves a gap, which a looping track uses to move from the last key
// back to the first.
template <class KeyT> void ITrackKeyFramer<KeyT>::setRange(float begin, float end)
{
	_RangeFromKeys = false;
	_RangeBeginTime = begin;
	_RangeEndTime = end;
	_KeysChanged = true;
}

template <class KeyT> void ITrackKeyFramer<KeyT>::enableLoop(bool loop)
{
	_LoopMode = loop;
	_KeysChanged = true;
}

template <class KeyT> void ITrackKeyFramer<KeyT>::getKeysInRange(float t1, float t2, std::vector<float>& result)
{
	result.clear();
	vxassert(t1 <= t2);
	if (!(t1 <= t2))
		return;
	// Both ends are included: with keys at 0, 1 and 2, the range 1 to 2 returns 1 and 2.
	auto last = _MapKey.upper_bound(t2);
	for (auto it = _MapKey.lower_bound(t1); it != last; ++it)
		result.push_back(it->first);
}

template <class KeyT> void ITrackKeyFramer<KeyT>::serial(IStream& f)
{
	f.serialVersion(0);
	// Set first, so that a track read in part still recomputes what it holds.
	if (f.isReading())
		_KeysChanged = true;
	f.serialCont(_MapKey);
	if (f.isReading())
	{
		// A NaN time read into an empty map stays there and takes every later key: damaged data.
		// (Read later, it only finds the slot of a key already there.)
		for (auto& entry : _MapKey)
			if (!(entry.first == entry.first))
			{
				_MapKey.clear();
				throw VXMISC::EInvalidDataStream(f, "Invalid key time");
			}
	}
	// The loop bounds and segment lengths are not stored, as precomputeKeys derives them from
	// these fields and the keys.
	f.serial(_RangeFromKeys, _RangeBeginTime, _RangeEndTime, _LoopMode);
}

template <class KeyT> float ITrackKeyFramer<KeyT>::getBeginTime()
{
	// The range may come from the keys, so pending changes are worked in before it is returned.
	if (_KeysChanged)
	{
		precomputeKeys();
		_KeysChanged = false;
	}
	return _RangeBeginTime;
}

template <class KeyT> float ITrackKeyFramer<KeyT>::getEndTime()
{
	if (_KeysChanged)
	{
		precomputeKeys();
		_KeysChanged = false;
	}
	return _RangeEndTime;
}

// Keys at 0, 1 and 3 with a set range of 0 to 4 give a gap of 4 - 3 = 1, a total range of 4 and a
// loop from 0 to 4; the inverse lengths are 1, 0.5 and, for the last key, 1 / gap = 1. The loop
// starts at the first key, not at the range's beginning. With the range taken from the keys the
// gap is 0, and so is the last key's inverse length.
template <class KeyT> void ITrackKeyFramer<KeyT>::precomputeKeys()
{
	float first = 0.f, last = 0.f;
	if (!_MapKey.empty())
	{
		first = _MapKey.begin()->first;
		last = _MapKey.rbegin()->first;
	}
	if (_RangeFromKeys)
	{
		_RangeBeginTime = first;
		_RangeEndTime = last;
		_LoopGap = 0.f;
	}
	else
		_LoopGap = (_RangeEndTime - _RangeBeginTime) - (last - first);
	_TotalRange = _RangeEndTime - _RangeBeginTime;
	if (_TotalRange > 0.f)
		_OOTotalRange = 1.f / _TotalRange;
	_LoopStart = first;
	_LoopEnd = first + _TotalRange;

	for (auto it = _MapKey.begin(); it != _MapKey.end(); ++it)
	{
		auto next = std::next(it);
		if (next != _MapKey.end())
			it->second.InvDeltaTime = 1.f / (next->first - it->first);
		else
			it->second.InvDeltaTime = _LoopGap > 0.f ? 1.f / _LoopGap : 0.f;
	}
}

template <class KeyT> float ITrackKeyFramer<KeyT>::segmentTime(const KeyT& previous, float datePrevious, float date)
{
	// The multiplication replaces a division per evaluation: from a key at 1 to one at 3, date 2
	// gives (2 - 1) * 0.5 = 0.5.
	return clampUnit((date - datePrevious) * previous.InvDeltaTime);
}

template <class KeyT> const IAnimatedValue& ITrackKeyFramer<KeyT>::eval(const float& time, CAnimatedValueSet& values)
{
	float date = time;
	if (_KeysChanged)
	{
		precomputeKeys();
		_KeysChanged = false;
	}
	IAnimatedValue& target = selectValue(values);
	// Without keys the target is returned unwritten.
	if (_MapKey.empty())
		return target;

	const bool looping = _LoopMode && _MapKey.size() >= 2;
	if (looping)
	{
		vxassert(_LoopEnd > _LoopStart);
		// Written so that a NaN date wraps too, and ends at the loop start.
		if (!(date >= _LoopStart && date < _LoopEnd))
		{
			// Takes off whole loops, in double to keep precision on large dates. For a loop from 0
			// to 4, date 9.5 gives floor(2.375) = 2 and becomes 1.5, while -1 gives floor(-0.25) =
			// -1 and becomes 3. Rounding back to float can land on the loop end, hence the second
			// test.
			double d = (double(date) - double(_LoopStart)) * double(_OOTotalRange);
			date = float(double(date) - std::floor(d) * double(_TotalRange));
			if (!(date >= _LoopStart && date < _LoopEnd))
				date = _LoopStart;
		}
	}

	const KeyT* previous = nullptr;
	const KeyT* next = nullptr;
	float datePrevious = 0.f, dateNext = 0.f;
	// Finds the first key strictly after the date, so a date exactly on a key starts that key's
	// segment. Before the first key there is no previous one.
	auto it = _MapKey.upper_bound(date);
	if (it != _MapKey.end())
	{
		next = &it->second;
		dateNext = it->first;
		if (it != _MapKey.begin())
		{
			--it;
			previous = &it->second;
			datePrevious = it->first;
		}
	}
	else if (looping)
	{
		// Past the last key a loop runs on to the first key, placed at the loop end. With keys at
		// 0, 1 and 3 and a loop end of 4, date 3.5 lies halfway between the last value and the
		// first.
		previous = &_MapKey.rbegin()->second;
		datePrevious = _MapKey.rbegin()->first;
		next = &_MapKey.begin()->second;
		dateNext = _LoopEnd;
	}
	else
	{
		// Past the last key without a loop, that key is passed alone and its value holds.
		next = &_MapKey.rbegin()->second;
		dateNext = _MapKey.rbegin()->first;
	}

	evalSegment(previous, next, datePrevious, dateNext, date, target);
	return target;
}

// ---------------------------------------------------------------------------------------------
// Constant and linear schemes

template <class KeyT, class T, class TValue>
void CTrackKeyFramerConst<KeyT, T, TValue>::evalSegment(const KeyT* previous, const KeyT* next, float, float, float,
                                                        IAnimatedValue& result)
{
	// The value steps at each key without blending; before the first key, that key's value is
	// used.
	const KeyT* key = previous ? previous : next;
	if (key)
		static_cast<TValue&>(result).Value = key->Value;
}

template <class KeyT, class T>
void CTrackKeyFramerLinear<KeyT, T>::evalSegment(const KeyT* previous, const KeyT* next, float datePrevious, float,
                                                 float date, IAnimatedValue& result)
{
	T& out = valueOf<T>(result);
	if (!previous || !next)
	{
		if (const KeyT* key = previous ? previous : next)
			out = key->Value;
		return;
	}
	// Colours blend with an integer factor from 0 to 256, so 0.5 gives 128. Integers round to the
	// nearest with halves upward: midway from 1 to 2 gives floor(1.5 + 0.5) = 2.
	const float t = this->segmentTime(*previous, datePrevious, date);
	if constexpr (std::is_same_v<T, CQuat>)
		out = CQuat::slerp(previous->Value, next->Value, t);
	else if constexpr (std::is_same_v<T, CRGBA>)
		out.blend(previous->Value, next->Value, uint32(t * 256.f));
	else if constexpr (std::is_same_v<T, sint32>)
		out = truncateToSint32(std::floor(float(previous->Value) * (1.f - t) + float(next->Value) * t + 0.5f));
	else
		out = previous->Value * (1.f - t) + next->Value * t;
}

// ---------------------------------------------------------------------------------------------
// The public key adders of the float tracks

bool CTrackKeyFramerLinearFloat::addLinearFloatKey(const ULinearFloatKey& key)
{
	CKey<float> k;
	k.Value = key.Value;
	insertKey(k, key.Time);
	_KeysChanged = true;
	return true;
}

bool CTrackKeyFramerTCBFloat::addTCBFloatKey(const UTCBFloatKey& key)
{
	// Only the caller's parameters are filled in here; what depends on neighbouring keys waits for
	// the next precomputeKeys.
	CKeyTCB<float> k;
	k.Value = key.Value;
	k.Tension = key.Tension;
	k.Continuity = key.Continuity;
	k.Bias = key.Bias;
	k.LeaveEase = key.LeaveEase;
	k.ArriveEase = key.ArriveEase;
	insertKey(k, key.Time);
	_KeysChanged = true;
	return true;
}

bool CTrackKeyFramerBezierFloat::addBezierFloatKey(const UBezierFloatKey& key)
{
	CKeyBezier<float> k;
	k.Value = key.Value;
	k.InTangent = key.InTangent;
	k.OutTangent = key.OutTangent;
	k.Hold = key.Hold;
	insertKey(k, key.Time);
	_KeysChanged = true;
	return true;
}

// The template bodies are in this source file, so a new key type needs its own line here to link.
template class ITrackKeyFramer<CKey<float>>;
template class ITrackKeyFramer<CKey<CVector>>;
template class ITrackKeyFramer<CKey<CQuat>>;
template class ITrackKeyFramer<CKey<sint32>>;
template class ITrackKeyFramer<CKey<CRGBA>>;
template class ITrackKeyFramer<CKey<std::string>>;
template class ITrackKeyFramer<CKey<bool>>;
template class ITrackKeyFramer<CKeyTCB<float>>;
template class ITrackKeyFramer<CKeyTCB<CVector>>;
template class ITrackKeyFramer<CKeyTCB<CAngleAxis>>;
template class ITrackKeyFramer<CKeyBezier<float>>;
template class ITrackKeyFramer<CKeyBezier<CVector>>;
template class ITrackKeyFramer<CKeyBezier<CQuat>>;

template class CTrackKeyFramerConst<CKey<float>, float, CAnimatedValueBlendable<float>>;
template class CTrackKeyFramerConst<CKey<CVector>, CVector, CAnimatedValueBlendable<CVector>>;
template class CTrackKeyFramerConst<CKey<CQuat>, CQuat, CAnimatedValueBlendable<CQuat>>;
template class CTrackKeyFramerConst<CKey<sint32>, sint32, CAnimatedValueBlendable<sint32>>;
template class CTrackKeyFramerConst<CKey<CRGBA>, CRGBA, CAnimatedValueBlendable<CRGBA>>;
template class CTrackKeyFramerConst<CKey<std::string>, std::string, CAnimatedValueNotBlendable<std::string>>;
template class CTrackKeyFramerConst<CKey<bool>, bool, CAnimatedValueNotBlendable<bool>>;

// Strings and booleans are absent, as they have no values in between; they use the constant scheme
// above.
template class CTrackKeyFramerLinear<CKey<float>, float>;
template class CTrackKeyFramerLinear<CKey<CVector>, CVector>;
template class CTrackKeyFramerLinear<CKey<CQuat>, CQuat>;
template class CTrackKeyFramerLinear<CKey<sint32>, sint32>;
template class CTrackKeyFramerLinear<CKey<CRGBA>, CRGBA>;

} // namespace VX3D

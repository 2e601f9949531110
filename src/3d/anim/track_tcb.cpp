#include <cmath>
#include <numbers>

#include "keyframer_values.h"
#include "vyx/3d/track_keyframer.h"
#include "vyx/misc/matrix.h"

namespace VX3D
{

using namespace KeyFramer;
using VXMISC::CMatrix;

namespace
{
constexpr double Pi = std::numbers::pi;
// Steps of a full turn or more take their own path: a single squad cannot turn that far.
constexpr double FullTurn = 2.0 * Pi - 1e-6;
constexpr double HalfTurn = Pi - 1e-6;
} // namespace

// ---------------------------------------------------------------------------------------------
// TCB computations

template <class KeyT, class T, class MapT> void CTCBTools<KeyT, T, MapT>::prepareEaseTerms(MapT& keys, bool loopMode)
{
	for (auto it = keys.begin(); it != keys.end(); ++it)
	{
		KeyT& key = it->second;
		auto nextIt = std::next(it);
		if (nextIt == keys.end() && loopMode && keys.size() >= 2)
			nextIt = keys.begin();
		if (nextIt == keys.end())
		{
			key.EaseScale = 0.5f;
			continue;
		}
		float e1 = key.LeaveEase;
		float e2 = nextIt->second.ArriveEase;
		const float sum = e1 + e2;
		if (sum > 1.f)
		{
			e1 /= sum;
			e2 /= sum;
		}
		key.EaseLeave = e1;
		key.EaseArrive = e2;
		key.EaseScale = 1.f / (2.f - e1 - e2);
		if (e1 != 0.f)
			key.EaseLeaveFactor = key.EaseScale / e1;
		if (e2 != 0.f)
			key.EaseArriveFactor = key.EaseScale / e2;
	}
}

template <class KeyT, class T, class MapT> float CTCBTools<KeyT, T, MapT>::easeTime(const KeyT& key, float t)
{
	if (t == 0.f || t == 1.f || key.EaseScale == 0.5f)
		return t;
	if (t < key.EaseLeave)
		return key.EaseLeaveFactor * t * t;
	if (t < 1.f - key.EaseArrive)
		return key.EaseScale * (2.f * t - key.EaseLeave);
	const float u = 1.f - t;
	return 1.f - key.EaseArriveFactor * u * u;
}

template <class KeyT, class T, class MapT>
void CTCBTools<KeyT, T, MapT>::tcbFactors(const KeyT& key, float timeBefore, float time, float timeAfter, float loopGap,
                                          bool firstKey, bool lastKey, bool loopMode, float& a, float& b, float& c,
                                          float& d)
{
	float fp, fn;
	if (!loopMode && (firstKey || lastKey))
		fp = fn = 1.f;
	else
	{
		float dp, dn;
		if (firstKey)
		{
			dp = loopGap;
			dn = timeAfter - time;
		}
		else if (lastKey)
		{
			dp = time - timeBefore;
			dn = loopGap;
		}
		else
		{
			dp = time - timeBefore;
			dn = timeAfter - time;
		}
		const float m = (dp + dn) / 2.f;
		fp = dp / m;
		fn = dn / m;
	}
	const float absC = std::fabs(key.Continuity);
	fp = fp + absC - absC * fp;
	fn = fn + absC - absC * fn;

	const float tension = 1.f - key.Tension;
	const float cont = key.Continuity;
	const float bias = key.Bias;
	a = tension * (1.f - cont) * (1.f + bias) / 2.f * fp;
	b = tension * (1.f + cont) * (1.f - bias) / 2.f * fp;
	c = tension * (1.f + cont) * (1.f + bias) / 2.f * fn;
	d = tension * (1.f - cont) * (1.f - bias) / 2.f * fn;
}

template <class KeyT, class T, class MapT>
void CTCBTools<KeyT, T, MapT>::hermiteWeights(float s, float& h1, float& h2, float& h3, float& h4)
{
	const float s2 = s * s;
	const float s3 = s2 * s;
	h2 = 3.f * s2 - 2.f * s3;
	h1 = 1.f - h2;
	h3 = s3 - 2.f * s2 + s;
	h4 = s3 - s2;
}

// ---------------------------------------------------------------------------------------------
// Float and vector keys

template <class KeyT, class T> void CTrackKeyFramerTCB<KeyT, T>::precomputeKeys()
{
	ITrackKeyFramer<KeyT>::precomputeKeys();
	auto& keys = this->_MapKey;
	const bool loop = this->_LoopMode;
	this->prepareEaseTerms(keys, loop);
	const size_t count = keys.size();
	if (count < 2)
		return;

	KeyT& first = keys.begin()->second;
	KeyT& last = keys.rbegin()->second;
	if (count == 2 && !loop)
	{
		const auto delta = last.Value - first.Value;
		first.OutTangent = delta * (1.f - first.Tension);
		last.InTangent = delta * (1.f - last.Tension);
		return;
	}

	for (auto it = keys.begin(); it != keys.end(); ++it)
	{
		const bool isFirst = it == keys.begin();
		auto nextIt = std::next(it);
		const bool isLast = nextIt == keys.end();
		if (!loop && (isFirst || isLast))
			continue;
		auto prevIt = isFirst ? std::prev(keys.end()) : std::prev(it);
		if (isLast)
			nextIt = keys.begin();
		KeyT& key = it->second;
		float a, b, c, d;
		this->tcbFactors(key, prevIt->first, it->first, nextIt->first, this->_LoopGap, isFirst, isLast, loop, a, b, c,
		                 d);
		const auto before = key.Value - prevIt->second.Value;
		const auto after = nextIt->second.Value - key.Value;
		key.InTangent = before * a + after * b;
		key.OutTangent = before * c + after * d;
	}

	if (!loop)
	{
		KeyT& second = std::next(keys.begin())->second;
		KeyT& beforeLast = std::prev(keys.end(), 2)->second;
		first.OutTangent = ((second.Value - first.Value) * 3.f - second.InTangent) * (1.f - first.Tension) * 0.5f;
		last.InTangent = ((last.Value - beforeLast.Value) * 3.f - beforeLast.OutTangent) * (1.f - last.Tension) * 0.5f;
	}
}

template <class KeyT, class T>
void CTrackKeyFramerTCB<KeyT, T>::evalSegment(const KeyT* previous, const KeyT* next, float datePrevious, float,
                                              float date, IAnimatedValue& result)
{
	T& out = valueOf<T>(result);
	if (!previous || !next)
	{
		if (const KeyT* key = previous ? previous : next)
			convert(key->Value, out);
		return;
	}
	const float s = this->easeTime(*previous, this->segmentTime(*previous, datePrevious, date));
	float h1, h2, h3, h4;
	this->hermiteWeights(s, h1, h2, h3, h4);
	convert(previous->Value * h1 + next->Value * h2 + previous->OutTangent * h3 + next->InTangent * h4, out);
}

// ---------------------------------------------------------------------------------------------
// Rotation keys

typedef CKeyTCB<CAngleAxis> TKeyRot;

namespace
{
// The pure quaternion of an axis: a half turn about it.
CQuat axisQuat(const CVector& axis)
{
	return CQuat(axis.x, axis.y, axis.z, 0.f);
}
} // namespace

void CTrackKeyFramerTCB<TKeyRot, CAngleAxis>::precomputeKeys()
{
	ITrackKeyFramer<TKeyRot>::precomputeKeys();
	auto& keys = _MapKey;
	const bool loop = _LoopMode;
	prepareEaseTerms(keys, loop);

	// Accumulate the steps into absolute rotations.
	const TKeyRot* prevKey = nullptr;
	for (auto& entry : keys)
	{
		TKeyRot& key = entry.second;
		if (!prevKey)
			key.RelativeRotation = key.Value;
		else
		{
			CMatrix m;
			m.identity();
			m.setRotFromQuat(prevKey->AbsRotation);
			m.invert();
			key.RelativeRotation.Axis = m.mulPoint(key.Value.Axis);
			key.RelativeRotation.Angle = key.Value.Angle;
		}
		key.RelativeRotation.Axis.normalize();
		if (key.RelativeRotation.Angle < 0.f)
		{
			key.RelativeRotation.Axis = -key.RelativeRotation.Axis;
			key.RelativeRotation.Angle = -key.RelativeRotation.Angle;
		}
		key.AbsRotation.setAngleAxis(key.RelativeRotation.Axis, key.RelativeRotation.Angle);
		if (prevKey)
			key.AbsRotation = prevKey->AbsRotation * key.AbsRotation;
		prevKey = &key;
	}

	if (keys.size() < 2)
		return;

	for (auto it = keys.begin(); it != keys.end(); ++it)
	{
		const bool isFirst = it == keys.begin();
		auto nextIt = std::next(it);
		const bool isLast = nextIt == keys.end();
		auto prevIt = isFirst ? std::prev(keys.end()) : std::prev(it);
		if (isLast)
			nextIt = keys.begin();
		TKeyRot& key = it->second;
		const TKeyRot& prev = prevIt->second;
		const TKeyRot& next = nextIt->second;

		CQuat g(0.f, 0.f, 0.f, 1.f), h(0.f, 0.f, 0.f, 1.f);
		if (!isFirst || loop)
		{
			if (double(key.RelativeRotation.Angle) > FullTurn)
				g = axisQuat(key.RelativeRotation.Axis).log();
			else
			{
				CQuat p = prev.AbsRotation;
				p.makeClosest(key.AbsRotation);
				g = CQuat::logDifference(p, key.AbsRotation);
			}
		}
		if (!isLast || loop)
		{
			if (double(next.RelativeRotation.Angle) > FullTurn)
				h = axisQuat(next.RelativeRotation.Axis).log();
			else
			{
				CQuat n = next.AbsRotation;
				n.makeClosest(key.AbsRotation);
				h = CQuat::logDifference(key.AbsRotation, n);
			}
		}
		if (!loop)
		{
			if (isFirst)
				g = h;
			if (isLast)
				h = g;
		}
		float a, b, c, d;
		tcbFactors(key, prevIt->first, it->first, nextIt->first, _LoopGap, isFirst, isLast, loop, a, b, c, d);
		key.InControl = key.AbsRotation * ((g * (1.f - a) - h * b) * 0.5f).exp();
		key.OutControl = key.AbsRotation * ((g * c + h * (d - 1.f)) * 0.5f).exp();
	}
}

void CTrackKeyFramerTCB<TKeyRot, CAngleAxis>::evalSegment(const TKeyRot* previous, const TKeyRot* next,
                                                          float datePrevious, float, float date, IAnimatedValue& result)
{
	CQuat& out = valueOf<CQuat>(result);
	if (!previous || !next)
	{
		if (const TKeyRot* key = previous ? previous : next)
			out = key->AbsRotation;
		return;
	}
	const float s = easeTime(*previous, segmentTime(*previous, datePrevious, date));
	const float half = next->RelativeRotation.Angle * 0.5f;
	if (double(half) < HalfTurn)
	{
		out = CQuat::squad(previous->AbsRotation, previous->OutControl, next->InControl, next->AbsRotation, s);
		return;
	}

	// A full turn or more: out along the step's axis, round, then into the next key.
	const CQuat axis = axisQuat(next->RelativeRotation.Axis);
	const float n = half / float(Pi);
	float v = 2.f * s * n;
	if (v < 1.f)
	{
		const CQuat q = previous->AbsRotation * axis;
		out = CQuat::squad(previous->AbsRotation, previous->OutControl, q, q, v);
		return;
	}
	const float w = v - (2.f * n - 1.f);
	if (w <= 0.f)
	{
		// The remainder of whole double steps (exact, and bounded for huge angles).
		if (v >= 2.f)
			v = std::fmod(v, 2.f);
		const CQuat q = previous->AbsRotation * axis;
		out = CQuat::slerp(previous->AbsRotation, q, v);
	}
	else
	{
		const CQuat q = (-next->AbsRotation) * axis;
		out = CQuat::squad(q, q, next->InControl, next->AbsRotation, w);
	}
}

template class CTCBTools<CKeyTCB<float>, float, ITrackKeyFramer<CKeyTCB<float>>::TMapTimeCKey>;
template class CTCBTools<CKeyTCB<CVector>, CVector, ITrackKeyFramer<CKeyTCB<CVector>>::TMapTimeCKey>;
template class CTCBTools<CKeyTCB<float>, sint32, ITrackKeyFramer<CKeyTCB<float>>::TMapTimeCKey>;
template class CTCBTools<CKeyTCB<CVector>, CRGBA, ITrackKeyFramer<CKeyTCB<CVector>>::TMapTimeCKey>;
template class CTCBTools<TKeyRot, CAngleAxis, ITrackKeyFramer<TKeyRot>::TMapTimeCKey>;

template class CTrackKeyFramerTCB<CKeyTCB<float>, float>;
template class CTrackKeyFramerTCB<CKeyTCB<CVector>, CVector>;
template class CTrackKeyFramerTCB<CKeyTCB<float>, sint32>;
template class CTrackKeyFramerTCB<CKeyTCB<CVector>, CRGBA>;

} // namespace VX3D

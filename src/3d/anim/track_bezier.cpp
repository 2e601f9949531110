#include "keyframer_values.h"
#include "vyx/3d/track_keyframer.h"

namespace VX3D
{

using namespace KeyFramer;

template <class KeyT, class T> void CTrackKeyFramerBezier<KeyT, T>::precomputeKeys()
{
	ITrackKeyFramer<KeyT>::precomputeKeys();
	if constexpr (std::is_same_v<T, CQuat>)
	{
		auto& keys = this->_MapKey;
		if (keys.size() < 2)
			return;
		// Each key is first brought to the hemisphere of the one before it (already processed).
		// The one after is not processed yet: the neighbours of the control term are taken on the
		// key's side too, or a stored sign flip would bend the curve off the short way.
		for (auto it = keys.begin(); it != keys.end(); ++it)
		{
			KeyT& key = it->second;
			const KeyT* prev = it == keys.begin() ? nullptr : &std::prev(it)->second;
			auto nextIt = std::next(it);
			const KeyT* next = nextIt == keys.end() ? nullptr : &nextIt->second;
			if (prev)
				key.Value.makeClosest(prev->Value);
			CQuat qp = prev ? prev->Value : next->Value;
			CQuat qn = next ? next->Value : prev->Value;
			qp.makeClosest(key.Value);
			qn.makeClosest(key.Value);
			const CQuat sum = CQuat::logDifference(key.Value, qp) + CQuat::logDifference(key.Value, qn);
			key.SquadControl = key.Value * (sum * -0.25f).exp();
		}
	}
}

template <class KeyT, class T>
void CTrackKeyFramerBezier<KeyT, T>::evalSegment(const KeyT* previous, const KeyT* next, float datePrevious,
                                                 float dateNext, float date, IAnimatedValue& result)
{
	T& out = valueOf<T>(result);
	if constexpr (std::is_same_v<T, CQuat>)
	{
		if (previous && next)
			out = CQuat::squad(previous->Value, previous->SquadControl, next->SquadControl, next->Value,
			                   this->segmentTime(*previous, datePrevious, date));
		else if (const KeyT* key = previous ? previous : next)
			out = key->Value;
	}
	else
	{
		if (previous && next && !previous->Hold)
		{
			const float t = this->segmentTime(*previous, datePrevious, date);
			const float length = dateNext - datePrevious;
			const auto p1 = previous->Value + previous->OutTangent * (length / 3.f);
			const auto p2 = next->Value + next->InTangent * (length / 3.f);
			const float u = 1.f - t;
			convert(previous->Value * (u * u * u) + p1 * (3.f * u * u * t) + p2 * (3.f * u * t * t) +
			            next->Value * (t * t * t),
			        out);
		}
		// A held key keeps its value until the next one.
		else if (const KeyT* key = previous ? previous : next)
			convert(key->Value, out);
	}
}

template class CTrackKeyFramerBezier<CKeyBezier<float>, float>;
template class CTrackKeyFramerBezier<CKeyBezier<CVector>, CVector>;
template class CTrackKeyFramerBezier<CKeyBezier<CQuat>, CQuat>;
template class CTrackKeyFramerBezier<CKeyBezier<float>, sint32>;
template class CTrackKeyFramerBezier<CKeyBezier<CVector>, CRGBA>;

} // namespace VX3D

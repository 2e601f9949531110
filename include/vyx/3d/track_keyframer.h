// Key-framer tracks: keys sorted by time, evaluated by finding the keys on both sides of a date
// and interpolating between them by one of four schemes (constant, linear, TCB, Bezier).
#ifndef VX3D_TRACK_KEYFRAMER_H
#define VX3D_TRACK_KEYFRAMER_H

#include <map>
#include <vector>

#include "vyx/3d/key.h"
#include "vyx/3d/track.h"

namespace VX3D
{

struct ULinearFloatKey
{
	float Time = 0.f;
	float Value = 0.f;
};

struct UBezierFloatKey
{
	float Time = 0.f;
	float Value = 0.f;
	float InTangent = 0.f;
	float OutTangent = 0.f;
	bool Hold = false;
};

struct UTCBFloatKey
{
	float Time = 0.f;
	float Value = 0.f;
	float Tension = 0.f;
	float Continuity = 0.f;
	float Bias = 0.f;
	float LeaveEase = 0.f;
	float ArriveEase = 0.f;
};

// The second interface of every key-framer track, reached by a dynamic cast.
class UTrackKeyframer
{
public:
	virtual ~UTrackKeyframer() {}
	// The times of the keys with t1 <= time <= t2, ascending.
	virtual void getKeysInRange(float t1, float t2, std::vector<float>& result) = 0;
	// Each is refused (false) by every class but its own float track.
	virtual bool addLinearFloatKey(const ULinearFloatKey& /* key */) { return false; }
	virtual bool addBezierFloatKey(const UBezierFloatKey& /* key */) { return false; }
	virtual bool addTCBFloatKey(const UTCBFloatKey& /* key */) { return false; }
};

// Keys, time range, loop and key search; the schemes add the interpolation of a segment. Derived
// data (spans, tangents, ease terms) is recomputed by the first evaluation after a change.
template <class KeyT> class ITrackKeyFramer : public ITrack, public UTrackKeyframer
{
public:
	typedef KeyT TKey;
	typedef std::map<float, KeyT> TMapTimeCKey;

	// A key at a time that already has one is dropped.
	void insertKey(const KeyT& key, float time);
	void setRange(float begin, float end);
	void enableLoop(bool loop);

	void getKeysInRange(float t1, float t2, std::vector<float>& result) override;

	// Version 0, the keys by time, then range-from-keys, range begin and end, and the loop flag.
	void serial(IStream& f) override;

	float getBeginTime() override;
	float getEndTime() override;
	const IAnimatedValue& eval(const float& time, CAnimatedValueSet& values) override;
	bool getLoopMode() override { return _LoopMode; }

	const TMapTimeCKey& getKeys() const { return _MapKey; }

protected:
	virtual void precomputeKeys();
	// The member of the track's value kind.
	virtual IAnimatedValue& selectValue(CAnimatedValueSet& values) = 0;
	// Either key may be null; with both, t = (date - datePrevious) * previous->InvDeltaTime in 0..1.
	virtual void evalSegment(const KeyT* previous, const KeyT* next, float datePrevious, float dateNext, float date,
	                         IAnimatedValue& result) = 0;

	// The segment parameter of a date between two keys.
	static float segmentTime(const KeyT& previous, float datePrevious, float date);

	bool _KeysChanged = false;
	bool _LoopMode = false;
	bool _RangeFromKeys = true;
	float _RangeBeginTime = 0.f;
	float _RangeEndTime = 0.f;
	// From the last key to the loop end.
	float _LoopGap = 0.f;
	float _LoopStart = 0.f;
	float _LoopEnd = 0.f;
	float _TotalRange = 0.f;
	float _OOTotalRange = 0.f;
	TMapTimeCKey _MapKey;
};

// ---------------------------------------------------------------------------------------------
// Schemes. TValue is the animated value class the track writes.

template <class KeyT, class T, class TValue> class CTrackKeyFramerConst : public ITrackKeyFramer<KeyT>
{
protected:
	void evalSegment(const KeyT* previous, const KeyT* next, float datePrevious, float dateNext, float date,
	                 IAnimatedValue& result) override;
};

template <class KeyT, class T>
using CTrackKeyFramerConstBlendable = CTrackKeyFramerConst<KeyT, T, CAnimatedValueBlendable<T>>;
template <class KeyT, class T>
using CTrackKeyFramerConstNotBlendable = CTrackKeyFramerConst<KeyT, T, CAnimatedValueNotBlendable<T>>;

template <class KeyT, class T> class CTrackKeyFramerLinear : public ITrackKeyFramer<KeyT>
{
protected:
	void evalSegment(const KeyT* previous, const KeyT* next, float datePrevious, float dateNext, float date,
	                 IAnimatedValue& result) override;
};

// The TCB computations shared by the TCB tracks.
template <class KeyT, class T, class MapT> class CTCBTools
{
protected:
	static void prepareEaseTerms(MapT& keys, bool loopMode);
	static float easeTime(const KeyT& key, float t);
	// a, b: weights of the arriving tangent; c, d: of the leaving one.
	static void tcbFactors(const KeyT& key, float timeBefore, float time, float timeAfter, float loopGap, bool firstKey,
	                       bool lastKey, bool loopMode, float& a, float& b, float& c, float& d);
	static void hermiteWeights(float s, float& h1, float& h2, float& h3, float& h4);
};

// KeyT = CKeyTCB<float> or CKeyTCB<CVector>; T = float, CVector, sint32 (over float keys) or CRGBA
// (over vector keys of channels in 0..1).
template <class KeyT, class T>
class CTrackKeyFramerTCB : public ITrackKeyFramer<KeyT>,
                           public CTCBTools<KeyT, T, typename ITrackKeyFramer<KeyT>::TMapTimeCKey>
{
protected:
	void precomputeKeys() override;
	void evalSegment(const KeyT* previous, const KeyT* next, float datePrevious, float dateNext, float date,
	                 IAnimatedValue& result) override;
};

// Rotations: angle-axis steps accumulated into quaternions, interpolated by squad.
template <>
class CTrackKeyFramerTCB<CKeyTCB<CAngleAxis>, CAngleAxis>
    : public ITrackKeyFramer<CKeyTCB<CAngleAxis>>,
      public CTCBTools<CKeyTCB<CAngleAxis>, CAngleAxis, ITrackKeyFramer<CKeyTCB<CAngleAxis>>::TMapTimeCKey>
{
protected:
	void precomputeKeys() override;
	void evalSegment(const CKeyTCB<CAngleAxis>* previous, const CKeyTCB<CAngleAxis>* next, float datePrevious,
	                 float dateNext, float date, IAnimatedValue& result) override;
};

// KeyT = CKeyBezier<float>, CKeyBezier<CVector> or CKeyBezier<CQuat>; T as for the TCB tracks.
template <class KeyT, class T> class CTrackKeyFramerBezier : public ITrackKeyFramer<KeyT>
{
protected:
	void precomputeKeys() override;
	void evalSegment(const KeyT* previous, const KeyT* next, float datePrevious, float dateNext, float date,
	                 IAnimatedValue& result) override;
};

extern template class ITrackKeyFramer<CKey<float>>;
extern template class ITrackKeyFramer<CKey<CVector>>;
extern template class ITrackKeyFramer<CKey<CQuat>>;
extern template class ITrackKeyFramer<CKey<sint32>>;
extern template class ITrackKeyFramer<CKey<CRGBA>>;
extern template class ITrackKeyFramer<CKey<std::string>>;
extern template class ITrackKeyFramer<CKey<bool>>;
extern template class ITrackKeyFramer<CKeyTCB<float>>;
extern template class ITrackKeyFramer<CKeyTCB<CVector>>;
extern template class ITrackKeyFramer<CKeyTCB<CAngleAxis>>;
extern template class ITrackKeyFramer<CKeyBezier<float>>;
extern template class ITrackKeyFramer<CKeyBezier<CVector>>;
extern template class ITrackKeyFramer<CKeyBezier<CQuat>>;

extern template class CTrackKeyFramerConst<CKey<float>, float, CAnimatedValueBlendable<float>>;
extern template class CTrackKeyFramerConst<CKey<CVector>, CVector, CAnimatedValueBlendable<CVector>>;
extern template class CTrackKeyFramerConst<CKey<CQuat>, CQuat, CAnimatedValueBlendable<CQuat>>;
extern template class CTrackKeyFramerConst<CKey<sint32>, sint32, CAnimatedValueBlendable<sint32>>;
extern template class CTrackKeyFramerConst<CKey<CRGBA>, CRGBA, CAnimatedValueBlendable<CRGBA>>;
extern template class CTrackKeyFramerConst<CKey<std::string>, std::string, CAnimatedValueNotBlendable<std::string>>;
extern template class CTrackKeyFramerConst<CKey<bool>, bool, CAnimatedValueNotBlendable<bool>>;

extern template class CTrackKeyFramerLinear<CKey<float>, float>;
extern template class CTrackKeyFramerLinear<CKey<CVector>, CVector>;
extern template class CTrackKeyFramerLinear<CKey<CQuat>, CQuat>;
extern template class CTrackKeyFramerLinear<CKey<sint32>, sint32>;
extern template class CTrackKeyFramerLinear<CKey<CRGBA>, CRGBA>;

extern template class CTrackKeyFramerTCB<CKeyTCB<float>, float>;
extern template class CTrackKeyFramerTCB<CKeyTCB<CVector>, CVector>;
extern template class CTrackKeyFramerTCB<CKeyTCB<float>, sint32>;
extern template class CTrackKeyFramerTCB<CKeyTCB<CVector>, CRGBA>;

extern template class CTrackKeyFramerBezier<CKeyBezier<float>, float>;
extern template class CTrackKeyFramerBezier<CKeyBezier<CVector>, CVector>;
extern template class CTrackKeyFramerBezier<CKeyBezier<CQuat>, CQuat>;
extern template class CTrackKeyFramerBezier<CKeyBezier<float>, sint32>;
extern template class CTrackKeyFramerBezier<CKeyBezier<CVector>, CRGBA>;

// ---------------------------------------------------------------------------------------------
// The concrete tracks, created by name when an animation is read.

// The class, the value set member it writes, then its scheme.
#define VX3D_KEYFRAMER_TRACK(_class_, _member_, ...)                                                                   \
	class _class_ : public __VA_ARGS__                                                                                 \
	{                                                                                                                  \
	public:                                                                                                            \
		VXMISC_DECLARE_CLASS(_class_)                                                                                  \
                                                                                                                       \
	protected:                                                                                                         \
		IAnimatedValue& selectValue(CAnimatedValueSet& values) override { return values._member_; }                    \
	}

VX3D_KEYFRAMER_TRACK(CTrackKeyFramerConstFloat, ValueFloat, CTrackKeyFramerConstBlendable<CKey<float>, float>);
VX3D_KEYFRAMER_TRACK(CTrackKeyFramerConstVector, ValueVector, CTrackKeyFramerConstBlendable<CKey<CVector>, CVector>);
VX3D_KEYFRAMER_TRACK(CTrackKeyFramerConstQuat, ValueQuat, CTrackKeyFramerConstBlendable<CKey<CQuat>, CQuat>);
VX3D_KEYFRAMER_TRACK(CTrackKeyFramerConstInt, ValueInt, CTrackKeyFramerConstBlendable<CKey<sint32>, sint32>);
VX3D_KEYFRAMER_TRACK(CTrackKeyFramerConstRGBA, ValueRGBA, CTrackKeyFramerConstBlendable<CKey<CRGBA>, CRGBA>);
VX3D_KEYFRAMER_TRACK(CTrackKeyFramerConstString, ValueString,
                     CTrackKeyFramerConstNotBlendable<CKey<std::string>, std::string>);
VX3D_KEYFRAMER_TRACK(CTrackKeyFramerConstBool, ValueBool, CTrackKeyFramerConstNotBlendable<CKey<bool>, bool>);

VX3D_KEYFRAMER_TRACK(CTrackKeyFramerLinearVector, ValueVector, CTrackKeyFramerLinear<CKey<CVector>, CVector>);
VX3D_KEYFRAMER_TRACK(CTrackKeyFramerLinearQuat, ValueQuat, CTrackKeyFramerLinear<CKey<CQuat>, CQuat>);
VX3D_KEYFRAMER_TRACK(CTrackKeyFramerLinearInt, ValueInt, CTrackKeyFramerLinear<CKey<sint32>, sint32>);
VX3D_KEYFRAMER_TRACK(CTrackKeyFramerLinearRGBA, ValueRGBA, CTrackKeyFramerLinear<CKey<CRGBA>, CRGBA>);

VX3D_KEYFRAMER_TRACK(CTrackKeyFramerTCBVector, ValueVector, CTrackKeyFramerTCB<CKeyTCB<CVector>, CVector>);
VX3D_KEYFRAMER_TRACK(CTrackKeyFramerTCBQuat, ValueQuat, CTrackKeyFramerTCB<CKeyTCB<CAngleAxis>, CAngleAxis>);
VX3D_KEYFRAMER_TRACK(CTrackKeyFramerTCBInt, ValueInt, CTrackKeyFramerTCB<CKeyTCB<float>, sint32>);
VX3D_KEYFRAMER_TRACK(CTrackKeyFramerTCBRGBA, ValueRGBA, CTrackKeyFramerTCB<CKeyTCB<CVector>, CRGBA>);

VX3D_KEYFRAMER_TRACK(CTrackKeyFramerBezierVector, ValueVector, CTrackKeyFramerBezier<CKeyBezier<CVector>, CVector>);
VX3D_KEYFRAMER_TRACK(CTrackKeyFramerBezierQuat, ValueQuat, CTrackKeyFramerBezier<CKeyBezier<CQuat>, CQuat>);
VX3D_KEYFRAMER_TRACK(CTrackKeyFramerBezierInt, ValueInt, CTrackKeyFramerBezier<CKeyBezier<float>, sint32>);
VX3D_KEYFRAMER_TRACK(CTrackKeyFramerBezierRGBA, ValueRGBA, CTrackKeyFramerBezier<CKeyBezier<CVector>, CRGBA>);

#undef VX3D_KEYFRAMER_TRACK

// The three float tracks also take keys through the public interface.
class CTrackKeyFramerLinearFloat : public CTrackKeyFramerLinear<CKey<float>, float>
{
public:
	VXMISC_DECLARE_CLASS(CTrackKeyFramerLinearFloat)
	bool addLinearFloatKey(const ULinearFloatKey& key) override;

protected:
	IAnimatedValue& selectValue(CAnimatedValueSet& values) override { return values.ValueFloat; }
};

class CTrackKeyFramerTCBFloat : public CTrackKeyFramerTCB<CKeyTCB<float>, float>
{
public:
	VXMISC_DECLARE_CLASS(CTrackKeyFramerTCBFloat)
	bool addTCBFloatKey(const UTCBFloatKey& key) override;

protected:
	IAnimatedValue& selectValue(CAnimatedValueSet& values) override { return values.ValueFloat; }
};

class CTrackKeyFramerBezierFloat : public CTrackKeyFramerBezier<CKeyBezier<float>, float>
{
public:
	VXMISC_DECLARE_CLASS(CTrackKeyFramerBezierFloat)
	bool addBezierFloatKey(const UBezierFloatKey& key) override;

protected:
	IAnimatedValue& selectValue(CAnimatedValueSet& values) override { return values.ValueFloat; }
};

} // namespace VX3D

#endif

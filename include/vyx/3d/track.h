// Tracks: functions from a float time to a value of one of seven kinds, and the default tracks
// that hold one constant value.
#ifndef VX3D_TRACK_H
#define VX3D_TRACK_H

#include <string>

#include "vyx/3d/animated_value.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

using VXMISC::IStream;

class CQuatHeaderCounter;
class CTrackSamplePack;

// The public face of a track.
class UTrack : public VXMISC::IStreamable
{
public:
	~UTrack() override {}

	virtual float getBeginTime() = 0;
	virtual float getEndTime() = 0;

	// True with res set when the track's value is of res's kind; false and res untouched otherwise.
	virtual bool interpolate(const float& time, bool& res) = 0;
	virtual bool interpolate(const float& time, std::string& res) = 0;
	virtual bool interpolate(const float& time, CQuat& res) = 0;
	virtual bool interpolate(const float& time, CVector& res) = 0;
	virtual bool interpolate(const float& time, CRGBA& res) = 0;
	virtual bool interpolate(const float& time, sint32& res) = 0;
	virtual bool interpolate(const float& time, float& res) = 0;
};

// The engine's track. A track has one owner.
class ITrack : public UTrack
{
public:
	// These evaluate into one value set shared by every track: one thread only.
	bool interpolate(const float& time, bool& res) override;
	bool interpolate(const float& time, std::string& res) override;
	bool interpolate(const float& time, CQuat& res) override;
	bool interpolate(const float& time, CVector& res) override;
	bool interpolate(const float& time, CRGBA& res) override;
	bool interpolate(const float& time, sint32& res) override;
	bool interpolate(const float& time, float& res) override;

	// Writes the value at time into the member of values of the track's kind and returns it.
	virtual const IAnimatedValue& eval(const float& time, CAnimatedValueSet& values) = 0;
	virtual bool getLoopMode() = 0;

	// Animation post-processing; only sampled tracks take part.
	virtual void applySampleDivisor(uint32 /* divisor */) {}
	virtual bool applyTrackQuatHeaderCompressionPass0(CQuatHeaderCounter& /* counter */) { return false; }
	virtual ITrack* applyTrackQuatHeaderCompressionPass1(uint32& /* globalKeyOffset */, CTrackSamplePack& /* pack */)
	{
		return nullptr;
	}
};

// A constant track.
class ITrackDefault : public ITrack
{
public:
	float getBeginTime() override { return 0.f; }
	float getEndTime() override { return 0.f; }
	bool getLoopMode() override { return true; }
};

// The held value and its record: the version, then the value.
template <class T> class CTrackDefaultValue : public ITrackDefault
{
public:
	void setDefaultValue(const T& value) { _Value = value; }
	const T& getDefaultValue() const { return _Value; }

	void serial(IStream& f) override
	{
		f.serialVersion(0);
		f.serial(_Value);
	}

protected:
	T _Value{};
};

// T = float, CVector, CQuat, sint32, CRGBA.
template <class T> class CTrackDefaultBlendable : public CTrackDefaultValue<T>
{
};

// T = std::string, bool.
template <class T> class CTrackDefaultNotBlendable : public CTrackDefaultValue<T>
{
};

#define VX3D_DEFAULT_TRACK(_class_, _base_, _member_)                                                                  \
	class _class_ : public _base_                                                                                      \
	{                                                                                                                  \
	public:                                                                                                            \
		VXMISC_DECLARE_CLASS(_class_)                                                                                  \
		const IAnimatedValue& eval(const float&, CAnimatedValueSet& values) override                                   \
		{                                                                                                              \
			values._member_.Value = this->_Value;                                                                      \
			return values._member_;                                                                                    \
		}                                                                                                              \
	}

VX3D_DEFAULT_TRACK(CTrackDefaultFloat, CTrackDefaultBlendable<float>, ValueFloat);
VX3D_DEFAULT_TRACK(CTrackDefaultVector, CTrackDefaultBlendable<CVector>, ValueVector);
VX3D_DEFAULT_TRACK(CTrackDefaultQuat, CTrackDefaultBlendable<CQuat>, ValueQuat);
VX3D_DEFAULT_TRACK(CTrackDefaultInt, CTrackDefaultBlendable<sint32>, ValueInt);
VX3D_DEFAULT_TRACK(CTrackDefaultRGBA, CTrackDefaultBlendable<CRGBA>, ValueRGBA);
VX3D_DEFAULT_TRACK(CTrackDefaultString, CTrackDefaultNotBlendable<std::string>, ValueString);
VX3D_DEFAULT_TRACK(CTrackDefaultBool, CTrackDefaultNotBlendable<bool>, ValueBool);

#undef VX3D_DEFAULT_TRACK

} // namespace VX3D

#endif

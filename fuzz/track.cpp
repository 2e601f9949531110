// A track read through a polymorphic pointer, as animation and shape files hold it, then
// evaluated over and beyond its range and written back.
#include <cmath>
#include <memory>

#include "fuzz_target.h"
#include "fuzz_tracks.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

// Evaluates the track at dates inside, at the ends of and far outside its range, then asks for its
// keys if it is a keyframer. The results are dropped; only the calls matter.
void evalEverywhere(ITrack& track)
{
	const float begin = track.getBeginTime(), end = track.getEndTime();
	track.getLoopMode();
	CAnimatedValueSet values;
	// For a range of 0 to 5 the dates are 0, 5, 2.5, -1 and 5.37, then two huge ones and a NaN.
	for (float date : {begin, end, (begin + end) / 2, begin - 1.f, end + 0.37f, -1e30f, 1e30f, std::nanf("")})
	{
		track.eval(date, values);
		float f;
		CQuat q;
		CRGBA c;
		sint32 i;
		// Every track is asked for all four value types, whatever type it holds, so the overloads
		// that do not match its type run too. The variables are not read afterwards, as a call may
		// leave them unset.
		track.interpolate(date, f);
		track.interpolate(date, q);
		track.interpolate(date, c);
		track.interpolate(date, i);
	}
	if (auto* keyframer = dynamic_cast<UTrackKeyframer*>(&track))
	{
		std::vector<float> times;
		// Both ends come from the input, so begin may lie after end or be a NaN; the comparison is
		// then false and the keys are not asked for.
		if (begin <= end)
			keyframer->getKeysInRange(begin, end, times);
	}
}

void read(const uint8_t* data, size_t size)
{
	// The classes have to be registered before the stream is read, since a polymorphic pointer is
	// rebuilt from the class the record names.
	VX3D::registerSerial3d();
	CMemStream s(true);
	fillInput(s, data, size);
	// The owner frees the object on every path out, including when it is not a track; track is
	// only a view of it.
	std::unique_ptr<IStreamable> owner = readStreamable(s);
	IStreamable* object = owner.get();
	auto* track = dynamic_cast<ITrack*>(object);
	if (!track)
		return;
	evalEverywhere(*track);
	CMemStream out;
	IStreamable* p = track;
	out.serialIStreamable(p);
}

// Writes one seed: a track with one key for each value, 2.5 apart from -1. setKey runs after Value
// is set, so it may derive other fields from it.
template <class TTrack, class T, class F>
void addTrack(CFuzzSeeds& seeds, const std::vector<T>& values, bool loop, F setKey)
{
	TTrack track;
	float time = -1.f;
	for (const T& value : values)
	{
		typename TTrack::TKey key;
		key.Value = value;
		setKey(key);
		track.insertKey(key, time);
		time += 2.5f;
	}
	track.enableLoop(loop);
	// With three values the keys lie at -1, 1.5 and 4 and time ends at 6.5, so the range is -2 to
	// 7.5, wider than the keys on both sides.
	if (loop)
		track.setRange(-2.f, time + 1.f);
	CMemStream s;
	IStreamable* p = &track;
	s.serialIStreamable(p);
	seeds.add(s);
}

// For key types with nothing more to set: the empty lambda leaves every field but Value as the
// key's constructor made it.
template <class TTrack, class T> void addTrack(CFuzzSeeds& seeds, const std::vector<T>& values, bool loop)
{
	addTrack<TTrack>(seeds, values, loop, [](auto&) {});
}

// A default track has no keys, only the one value.
template <class TTrack, class T> void addDefault(CFuzzSeeds& seeds, const T& value)
{
	TTrack track;
	track.setDefaultValue(value);
	CMemStream s;
	IStreamable* p = &track;
	s.serialIStreamable(p);
	seeds.add(s);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	const std::vector<float> floats = {0.f, 3.f, -1.f};
	const std::vector<CVector> vectors = {CVector(0, 1, 0.5f), CVector(1, 0, 0.25f), CVector(0.5f, 0.5f, 1)};
	CQuat turn;
	turn.setAngleAxis(CVector(0, 0, 1), 1.f);
	const std::vector<CQuat> quats = {CQuat::Identity, turn, -turn};
	const std::vector<CAngleAxis> steps = {CAngleAxis(CVector(0, 0, 1), 0.5f), CAngleAxis(CVector(1, 0, 0), -1.f),
	                                       CAngleAxis(CVector(0, 1, 1), 7.f)};
	auto tcb = [](auto& key)
	{
		key.Tension = 0.2f;
		key.Continuity = -0.1f;
		key.Bias = 0.3f;
		key.LeaveEase = 0.6f;
		key.ArriveEase = 0.8f;
	};
	// Copies Value, so it relies on addTrack having set it first, and on both fields having
	// compatible types.
	auto bezier = [](auto& key)
	{
		key.OutTangent = key.Value;
		key.Hold = true;
	};
	for (bool loop : {false, true})
	{
		addTrack<CTrackKeyFramerConstFloat>(seeds, floats, loop);
		addTrack<CTrackKeyFramerConstVector>(seeds, vectors, loop);
		addTrack<CTrackKeyFramerConstQuat>(seeds, quats, loop);
		addTrack<CTrackKeyFramerConstInt>(seeds, std::vector<sint32>{1, -2}, loop);
		addTrack<CTrackKeyFramerConstRGBA>(seeds, std::vector<CRGBA>{CRGBA(1, 2, 3, 4), CRGBA::White}, loop);
		addTrack<CTrackKeyFramerConstString>(seeds, std::vector<std::string>{"idle", "", "run"}, loop);
		addTrack<CTrackKeyFramerConstBool>(seeds, std::vector<bool>{true, false}, loop);
		addTrack<CTrackKeyFramerLinearFloat>(seeds, floats, loop);
		addTrack<CTrackKeyFramerLinearVector>(seeds, vectors, loop);
		addTrack<CTrackKeyFramerLinearQuat>(seeds, quats, loop);
		addTrack<CTrackKeyFramerLinearInt>(seeds, std::vector<sint32>{10, -20, 30}, loop);
		addTrack<CTrackKeyFramerLinearRGBA>(seeds, std::vector<CRGBA>{CRGBA::Black, CRGBA::Cyan}, loop);
		addTrack<CTrackKeyFramerTCBFloat>(seeds, floats, loop, tcb);
		addTrack<CTrackKeyFramerTCBVector>(seeds, vectors, loop, tcb);
		addTrack<CTrackKeyFramerTCBQuat>(seeds, steps, loop, tcb);
		// The TCB and Bezier integer tracks take float keys and the colour ones take vectors,
		// unlike the constant and linear tracks above, whose keys have the value's own type.
		addTrack<CTrackKeyFramerTCBInt>(seeds, floats, loop, tcb);
		addTrack<CTrackKeyFramerTCBRGBA>(seeds, vectors, loop, tcb);
		addTrack<CTrackKeyFramerBezierFloat>(seeds, floats, loop, bezier);
		addTrack<CTrackKeyFramerBezierVector>(seeds, vectors, loop, bezier);
		addTrack<CTrackKeyFramerBezierQuat>(seeds, quats, loop);
		addTrack<CTrackKeyFramerBezierInt>(seeds, floats, loop, bezier);
		addTrack<CTrackKeyFramerBezierRGBA>(seeds, vectors, loop, bezier);
	}
	addDefault<CTrackDefaultFloat>(seeds, 1.5f);
	addDefault<CTrackDefaultVector>(seeds, CVector(1, 2, 3));
	addDefault<CTrackDefaultQuat>(seeds, turn);
	addDefault<CTrackDefaultInt>(seeds, sint32(-7));
	addDefault<CTrackDefaultString>(seeds, std::string("walk"));
	addDefault<CTrackDefaultBool>(seeds, true);
	addDefault<CTrackDefaultRGBA>(seeds, CRGBA(9, 8, 7, 6));
}

const CFuzzTarget target("track", read, writeSeeds);

} // namespace

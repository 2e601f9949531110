/*
 * Exercises key-framed tracks: keys go in at a time, then the track is evaluated at a date or its
 * derived key fields are read back. The first tests pin down looping, ranges, held ends and the
 * linear and constant blends with small hand-worked numbers. The later ones compare a record with
 * its exact bytes, then send tracks of many kinds through write and read, and finally damage those
 * bytes. The round-trip helpers hand tracks around as ITrack, so one loop can treat float, vector,
 * rotation, colour, string and bool tracks alike.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "test_support.h"
#include "track_test_util.h"

using namespace VX3D;
using VX3DTEST::readTrack;
using VX3DTEST::writeTrack;
using VXMISC::uint8;

namespace
{

// SetUp runs before each test of the fixture, so the registration is repeated many times in one
// process and has to tolerate that. The tests that read a track back depend on it.
class KeyFramer : public ::testing::Test
{
protected:
	void SetUp() override { VX3DTEST::registerTrackClasses(); }
};

// Pairs are time first, value second. The other fields of a key keep their defaults, so a TCB or
// Bezier track filled this way would get no tension, ease or tangent from here.
template <class TTrack>
void addKeys(TTrack& track, const std::vector<std::pair<float, typename TTrack::TKey::TValueType>>& keys)
{
	for (const auto& [time, value] : keys)
	{
		typename TTrack::TKey key;
		key.Value = value;
		track.insertKey(key, time);
	}
}

float evalFloat(ITrack& track, float date)
{
	// NaN compares unequal to everything, so a track that reports success without writing a value
	// still fails the caller's comparison.
	float v = std::nanf("");
	EXPECT_TRUE(track.interpolate(date, v));
	return v;
}

// 0/0, 5/10, 10/0.
void fillTriangle(CTrackKeyFramerLinearFloat& track)
{
	addKeys(track, {{0.f, 0.f}, {5.f, 10.f}, {10.f, 0.f}});
}

} // namespace

TEST_F(KeyFramer, LoopingLinearTrackWrapsOverItsRange)
{
	CTrackKeyFramerLinearFloat track;
	fillTriangle(track);
	track.enableLoop(true);
	// Range from the keys: the last key's time is the loop end, which maps to the start.
	struct
	{
		// Date 12 wraps to 2, two fifths of the way from 0 up to 10, which gives 4. Date -3 wraps
		// to 7, two fifths of the way back down, which gives 6.
		float Date, Value;
	} fromKeys[] = {{12.f, 4.f}, {10.f, 0.f}, {-3.f, 6.f}, {5.f, 10.f}, {2.5f, 5.f}};
	for (auto c : fromKeys)
		EXPECT_FLOAT_EQ(evalFloat(track, c.Date), c.Value) << c.Date;
	EXPECT_EQ(track.getBeginTime(), 0.f);
	EXPECT_EQ(track.getEndTime(), 10.f);

	// An explicit range leaves a gap from the last key back to the first.
	CTrackKeyFramerLinearFloat ranged;
	addKeys(ranged, {{0.f, 8.f}, {5.f, 10.f}, {10.f, 0.f}});
	ranged.enableLoop(true);
	// The range is longer than the keys: between 10 and 20 the track blends from the last value,
	// 0, to the first key's 8, as if that key stood again at 20.
	ranged.setRange(0.f, 20.f);
	struct
	{
		// Date 15 is halfway through the gap: 4. Date -5 wraps to the same place. Date 41 wraps to
		// 1, a fifth of the way from 8 to 10: 8.4.
		float Date, Value;
	} withGap[] = {{15.f, 4.f}, {10.f, 0.f}, {20.f, 8.f}, {-5.f, 4.f}, {41.f, 8.4f}};
	for (auto c : withGap)
		EXPECT_FLOAT_EQ(evalFloat(ranged, c.Date), c.Value) << c.Date;
	EXPECT_EQ(ranged.getEndTime(), 20.f);
}

TEST_F(KeyFramer, DatesOutsideTheKeysHoldTheEndValues)
{
	CTrackKeyFramerLinearFloat track;
	fillTriangle(track);
	for (float date : {-100.f, 0.f})
		EXPECT_EQ(evalFloat(track, date), 0.f);
	EXPECT_EQ(evalFloat(track, 5.f), 10.f);
	EXPECT_EQ(evalFloat(track, 10.f), 0.f);
	// A huge date must not upset the key search; without looping it lands on the last key's value.
	EXPECT_EQ(evalFloat(track, 1e30f), 0.f);

	// One key: its value at every date, looping or not.
	for (bool loop : {false, true})
	{
		CTrackKeyFramerLinearFloat single;
		addKeys(single, {{3.f, 7.f}});
		// With one key the range taken from the keys has no length, so looping has nothing to wrap
		// over and must still give the value.
		single.enableLoop(loop);
		for (float date : {-1.f, 3.f, 4.f, 1e9f})
			EXPECT_EQ(evalFloat(single, date), 7.f) << loop << " " << date;
	}

	// No key: the value set keeps what it held.
	CTrackKeyFramerLinearFloat empty;
	CAnimatedValueSet set;
	// 2.5 is a marker: eval on a track without keys has to leave it alone rather than write a
	// default.
	set.ValueFloat.Value = 2.5f;
	empty.eval(1.f, set);
	EXPECT_EQ(set.ValueFloat.Value, 2.5f);
}

TEST_F(KeyFramer, LinearSchemesOfEachKind)
{
	CTrackKeyFramerLinearInt ints;
	addKeys(ints, {{0.f, 0}, {1.f, 1}});
	// Starting at -1 makes the later 0 proof that the track wrote it. The blend is rounded to the
	// nearest integer, with 0.5 going up to 1 and 0.49 down to 0.
	sint32 i = -1;
	EXPECT_TRUE(ints.interpolate(0.5f, i));
	EXPECT_EQ(i, 1);
	EXPECT_TRUE(ints.interpolate(0.49f, i));
	EXPECT_EQ(i, 0);

	CTrackKeyFramerLinearVector vectors;
	addKeys(vectors, {{0.f, CVector(0, 0, 0)}, {2.f, CVector(2, 4, -6)}});
	CVector v;
	EXPECT_TRUE(vectors.interpolate(0.5f, v));
	// A quarter of the way along the segment. The numbers are exact in binary, so plain equality
	// holds.
	EXPECT_EQ(v, CVector(0.5f, 1, -1.5f));

	CTrackKeyFramerLinearQuat quats;
	CQuat turn;
	turn.setAngleAxis(CVector(0, 0, 1), 1.f);
	addKeys(quats, {{0.f, CQuat::Identity}, {1.f, turn}});
	CQuat q;
	EXPECT_TRUE(quats.interpolate(0.25f, q));
	EXPECT_EQ(q, CQuat::slerp(CQuat::Identity, turn, 0.25f));

	// Colours blend by t * 256; t = 1 gives the next colour exactly.
	struct CProbe : CTrackKeyFramerLinearRGBA
	{
		CRGBA at(float t)
		{
			CKey<CRGBA> a, b;
			a.Value = CRGBA(0, 100, 255, 255);
			b.Value = CRGBA(255, 0, 1, 0);
			// Set by hand to match the segment from 0 to 1, since these keys are not inserted in a
			// track.
			a.InvDeltaTime = 1.f;
			CAnimatedValueRGBA out;
			evalSegment(&a, &b, 0.f, 1.f, t, out);
			return out.Value;
		}
	} probe;
	EXPECT_EQ(probe.at(1.f), CRGBA(255, 0, 1, 0));
	// t = 0.5 weighs both colours by 128 of 256. Red is 255 * 128 / 256 = 127.5, cut to 127; blue
	// is (255 + 1) * 128 / 256 = 128.
	EXPECT_EQ(probe.at(0.5f), CRGBA(127, 50, 128, 127));
	// Beyond the segment the weight is held at the next colour, so the channels cannot overshoot
	// or wrap around.
	EXPECT_EQ(probe.at(2.f), CRGBA(255, 0, 1, 0));
}

TEST_F(KeyFramer, ConstantSchemeSteps)
{
	CTrackKeyFramerConstString names;
	addKeys(names, {{0.f, std::string("idle")}, {2.f, std::string("walk")}});
	std::string s;
	// A constant track keeps a key's value right up to the next key's time and changes exactly on
	// it. Before the first key it gives the first value.
	EXPECT_TRUE(names.interpolate(1.99f, s));
	EXPECT_EQ(s, "idle");
	EXPECT_TRUE(names.interpolate(2.f, s));
	EXPECT_EQ(s, "walk");
	EXPECT_TRUE(names.interpolate(-1.f, s));
	EXPECT_EQ(s, "idle");

	CTrackKeyFramerConstBool flags;
	addKeys(flags, {{1.f, true}, {3.f, false}});
	bool b = false;
	EXPECT_TRUE(flags.interpolate(2.f, b));
	EXPECT_TRUE(b);
	// Left unset on purpose of the check: a bool track answers false to a float request, and f is
	// not read afterwards.
	float f;
	EXPECT_FALSE(flags.interpolate(2.f, f));
}

TEST_F(KeyFramer, KeysInRangeAndPublicAdders)
{
	CTrackKeyFramerLinearFloat track;
	fillTriangle(track);
	std::vector<float> times;
	// Both ends of the range are inclusive, so a range of zero length on a key still finds it.
	track.getKeysInRange(5.f, 5.f, times);
	EXPECT_EQ(times, std::vector<float>{5.f});
	// The vector still holds 5 from the call above. Getting exactly 0 and 5 back shows that the
	// call replaces the contents instead of appending.
	track.getKeysInRange(-1.f, 7.f, times);
	EXPECT_EQ(times, (std::vector<float>{0.f, 5.f}));
	{
		VXTEST::CAssertCounter asserts;
		// A reversed range raises one assert and also empties the vector, so the times of the
		// earlier call do not survive as a false result.
		track.getKeysInRange(6.f, 4.f, times);
		EXPECT_TRUE(times.empty());
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_EQ(VXTEST::lastAssertExpression(), "t1 <= t2");
	}

	// A key at a time that has one keeps the old key.
	EXPECT_TRUE(track.addLinearFloatKey({5.f, 99.f}));
	// The adder returned true although its 99 was dropped: true means that the track takes this
	// kind of key, not that the value was stored.
	EXPECT_EQ(evalFloat(track, 5.f), 10.f);
	EXPECT_TRUE(track.addLinearFloatKey({20.f, 2.f}));
	// Halfway between 0 at time 10 and the new 2 at time 20. The new key moves the end of the
	// track from 10 to 20.
	EXPECT_EQ(evalFloat(track, 15.f), 1.f);
	EXPECT_FALSE(track.addTCBFloatKey({}));
	EXPECT_FALSE(track.addBezierFloatKey({}));

	CTrackKeyFramerTCBVector vectors;
	// Through the interface all the adders can be called on any track. One that does not fit the
	// track's key type or scheme reports false, here even the TCB adder, because this track holds
	// vectors.
	UTrackKeyframer& face = vectors;
	EXPECT_FALSE(face.addTCBFloatKey({}));
	EXPECT_FALSE(face.addLinearFloatKey({}));

	CTrackKeyFramerBezierFloat bezier;
	// The last field is Hold: the value stays 3 up to the next key instead of moving towards 5.
	EXPECT_TRUE(bezier.addBezierFloatKey({1.f, 3.f, 0.f, 0.f, true}));
	EXPECT_TRUE(bezier.addBezierFloatKey({2.f, 5.f, 0.f, 0.f, false}));
	EXPECT_EQ(evalFloat(bezier, 1.5f), 3.f);
	CTrackKeyFramerTCBFloat tcb;
	EXPECT_TRUE(tcb.addTCBFloatKey({0.f, 1.f, 0.f, 0.f, 0.f, 0.6f, 0.f}));
	EXPECT_TRUE(tcb.addTCBFloatKey({1.f, 2.f, 0.f, 0.f, 0.f, 0.f, 0.8f}));
	// The result is dropped: the call is there to have the derived key fields worked out before
	// they are read below.
	tcb.getEndTime();
	const CKeyTCB<float>& first = tcb.getKeys().begin()->second;
	EXPECT_EQ(first.LeaveEase, 0.6f);
	// The leave ease of the first key and the arrive ease of the second share one segment. They
	// add up to 1.4, more than the whole, so they are scaled to sum to 1: 0.8 / 1.4 is about
	// 0.571. The entered LeaveEase stays 0.6.
	EXPECT_EQ(first.EaseArrive, 0.8f / (0.6f + 0.8f));
}

TEST_F(KeyFramer, EmptyLoopRangeReportsAndHoldsTheStart)
{
	CTrackKeyFramerLinearFloat track;
	fillTriangle(track);
	track.enableLoop(true);
	track.setRange(5.f, 5.f);
	VXTEST::CAssertCounter asserts;
	// A loop of zero length cannot wrap a date. The track raises one assert and gives 0, the first
	// key's value, and not the 10 held by the key at 5.
	EXPECT_EQ(evalFloat(track, 7.f), 0.f);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_LoopEnd > _LoopStart");
	// A NaN date ends at the loop start too.
	track.setRange(0.f, 10.f);
	EXPECT_EQ(evalFloat(track, std::nanf("")), 0.f);
}

TEST_F(KeyFramer, TrackRecordMatchesItsBytes)
{
	CTrackKeyFramerLinearFloat track;
	addKeys(track, {{0.f, 0.f}, {5.f, 10.f}});
	track.setRange(0.f, 20.f);
	track.enableLoop(true);
	VXMISC::CMemStream out;
	track.serial(out);
	// Little-endian throughout, with floats as their IEEE bytes: 0x40a00000 is 5, 0x41200000 is 10
	// and 0x41a00000 is 20. A key takes 9 bytes: time 4, version 1, value 4. The damage test
	// further down relies on the same offsets.
	const std::vector<uint8> expected = {
	    0,                                        // version
	    2, 0, 0,    0,                            // key count
	    0, 0, 0,    0,    0, 0, 0,    0,    0,    // time 0: version, value 0
	    0, 0, 0xa0, 0x40, 0, 0, 0,    0x20, 0x41, // time 5: version, value 10
	    0,                                        // range not from the keys
	    0, 0, 0,    0,    0, 0, 0xa0, 0x41,       // range 0 to 20
	    1,                                        // loop
	};
	EXPECT_EQ(VX3DTEST::bytesOf(out), expected);
}

namespace
{

// The value of a track at a date as text, whatever its kind; floats by their bits.
std::string evalText(ITrack& track, float date)
{
	// Text made from the bits makes the comparison exact: a difference in the last bit shows, as
	// does 0 against -0, which compare equal as floats.
	auto bits = [](float f)
	{
		VXMISC::uint32 u;
		std::memcpy(&u, &f, 4);
		return std::to_string(u) + " ";
	};
	// These stay unset. A variable is read only after interpolate returned true for its type, so
	// the chain below finds the kind of the track by asking in turn.
	float f;
	sint32 i;
	CVector v;
	CQuat q;
	CRGBA c;
	std::string s;
	bool b;
	if (track.interpolate(date, f))
		return bits(f);
	if (track.interpolate(date, i))
		return std::to_string(i);
	if (track.interpolate(date, v))
		return bits(v.x) + bits(v.y) + bits(v.z);
	if (track.interpolate(date, q))
		return bits(q.x) + bits(q.y) + bits(q.z) + bits(q.w);
	if (track.interpolate(date, c))
		return std::to_string(c.R) + " " + std::to_string(c.G) + " " + std::to_string(c.B) + " " + std::to_string(c.A);
	if (track.interpolate(date, s))
		return s;
	if (track.interpolate(date, b))
		return b ? "true" : "false";
	return "none";
}

CQuat turnZ(float angle)
{
	CQuat q;
	q.setAngleAxis(CVector(0, 0, 1), angle);
	return q;
}

// Keys stand 1.5 apart, from 0. The requires tests let one template serve the different key types:
// a branch that names a field the key lacks is discarded at compile time.
template <class TTrack, class T> std::unique_ptr<ITrack> makeTrack(const std::vector<T>& values, bool loop)
{
	auto track = std::make_unique<TTrack>();
	float time = 0.f;
	for (const T& value : values)
	{
		typename TTrack::TKey key;
		key.Value = value;
		if constexpr (requires { key.Tension; })
		{
			key.Tension = 0.1f;
			key.Continuity = -0.2f;
			key.Bias = 0.3f;
			// 0.25 and 0.5 add up to less than 1, so these eases are used without being scaled.
			key.LeaveEase = 0.25f;
			key.ArriveEase = 0.5f;
		}
		if constexpr (requires { key.Hold; })
		{
			key.OutTangent = value;
			// With keys at 0, 1.5 and 3, the first segment follows its tangents and the next is
			// held, so both paths of the Bezier track are covered.
			key.Hold = time > 1.f;
		}
		track->insertKey(key, time);
		time += 1.5f;
	}
	track->enableLoop(loop);
	if (loop)
		track->setRange(-0.5f, 4.5f);
	return track;
}

std::vector<std::unique_ptr<ITrack>> everyKeyFramer(bool loop)
{
	const std::vector<float> floats = {0.f, 2.f, -1.f};
	const std::vector<CVector> vectors = {CVector(0, 1, 0.5f), CVector(1, 0, 0.25f), CVector(0.5f, 0.5f, 1)};
	// The minus sign stores the same rotation with opposite components, which makes the track deal
	// with neighbours in opposite hemispheres.
	const std::vector<CQuat> quats = {CQuat::Identity, turnZ(1.f), -turnZ(2.f)};
	const std::vector<CAngleAxis> steps = {CAngleAxis(CVector(0, 0, 1), 0.5f), CAngleAxis(CVector(1, 0, 0), -1.f),
	                                       CAngleAxis(CVector(0, 1, 1), 7.f)};
	std::vector<std::unique_ptr<ITrack>> t;
	t.push_back(makeTrack<CTrackKeyFramerConstFloat>(floats, loop));
	t.push_back(makeTrack<CTrackKeyFramerConstVector>(vectors, loop));
	t.push_back(makeTrack<CTrackKeyFramerConstQuat>(quats, loop));
	t.push_back(makeTrack<CTrackKeyFramerConstInt>(std::vector<sint32>{1, -2, 3}, loop));
	t.push_back(makeTrack<CTrackKeyFramerConstRGBA>(std::vector<CRGBA>{CRGBA(1, 2, 3, 4), CRGBA(5, 6, 7, 8)}, loop));
	t.push_back(makeTrack<CTrackKeyFramerConstString>(std::vector<std::string>{"a", "", "ccc"}, loop));
	t.push_back(makeTrack<CTrackKeyFramerConstBool>(std::vector<bool>{true, false}, loop));
	t.push_back(makeTrack<CTrackKeyFramerLinearFloat>(floats, loop));
	t.push_back(makeTrack<CTrackKeyFramerLinearVector>(vectors, loop));
	t.push_back(makeTrack<CTrackKeyFramerLinearQuat>(quats, loop));
	t.push_back(makeTrack<CTrackKeyFramerLinearInt>(std::vector<sint32>{10, -20, 30}, loop));
	t.push_back(
	    makeTrack<CTrackKeyFramerLinearRGBA>(std::vector<CRGBA>{CRGBA(0, 0, 0, 0), CRGBA(255, 128, 3, 9)}, loop));
	t.push_back(makeTrack<CTrackKeyFramerTCBFloat>(floats, loop));
	t.push_back(makeTrack<CTrackKeyFramerTCBVector>(vectors, loop));
	t.push_back(makeTrack<CTrackKeyFramerTCBQuat>(steps, loop));
	// TCB and Bezier integer tracks take float keys and their colour tracks take vector keys; the
	// conversion happens on evaluation.
	t.push_back(makeTrack<CTrackKeyFramerTCBInt>(std::vector<float>{0.f, 20.f, -10.f}, loop));
	t.push_back(makeTrack<CTrackKeyFramerTCBRGBA>(vectors, loop));
	t.push_back(makeTrack<CTrackKeyFramerBezierFloat>(floats, loop));
	t.push_back(makeTrack<CTrackKeyFramerBezierVector>(vectors, loop));
	t.push_back(makeTrack<CTrackKeyFramerBezierQuat>(quats, loop));
	t.push_back(makeTrack<CTrackKeyFramerBezierInt>(std::vector<float>{0.f, 20.f, -10.f}, loop));
	t.push_back(makeTrack<CTrackKeyFramerBezierRGBA>(vectors, loop));
	return t;
}

} // namespace

TEST_F(KeyFramer, EveryTrackReadBackEvaluatesAsTheOneWritten)
{
	// Dates lie on keys, between them and outside them. In the loop from -0.5 to 4.5, date 9 wraps
	// to 4, inside the gap, and -2 wraps to 3.
	const float dates[] = {-2.f, 0.f, 0.4f, 1.5f, 2.2f, 3.f, 3.7f, 4.5f, 9.f};
	for (bool loop : {false, true})
		for (auto& track : everyKeyFramer(loop))
		{
			SCOPED_TRACE(track->getClassName() + (loop ? " looping" : ""));
			const std::vector<uint8> bytes = writeTrack(track.get());
			std::unique_ptr<ITrack> back(readTrack(bytes));
			ASSERT_TRUE(back);
			EXPECT_EQ(back->getClassName(), track->getClassName());
			EXPECT_EQ(back->getLoopMode(), loop);
			for (float date : dates)
				EXPECT_EQ(evalText(*back, date), evalText(*track, date)) << date;
			EXPECT_EQ(back->getEndTime(), track->getEndTime());
			// Without this, two tracks that both answer "none" would pass the comparison above.
			EXPECT_NE(evalText(*track, 0.f), "none");
		}
}

TEST_F(KeyFramer, DamagedRecordsAreRefused)
{
	for (auto& track : everyKeyFramer(true))
	{
		SCOPED_TRACE(track->getClassName());
		const std::vector<uint8> bytes = writeTrack(track.get());
		// Cut 0 is the empty stream. Steps of 3 keep the run short while still cutting inside the
		// header, the keys and the trailing fields.
		for (size_t cut = 0; cut < bytes.size(); cut += 3)
		{
			std::vector<uint8> part(bytes.begin(), bytes.begin() + cut);
			// Deleting the result frees the track should a damaged record be accepted after all.
			EXPECT_THROW(delete readTrack(part), VXMISC::EStream) << cut;
		}
	}

	CTrackKeyFramerLinearFloat track;
	fillTriangle(track);
	std::vector<uint8> bytes = writeTrack(&track);
	// Start of the track's own record, behind the class name and the 12 bytes counted here. From
	// it: version at 0, key count at 1 to 4, first key at 5.
	const size_t body = 8 + 4 + std::string("CTrackKeyFramerLinearFloat").size();
	// A count beyond what the stream holds.
	std::vector<uint8> counted = bytes;
	// The count bytes 3, 0, 0, 0 become 0xff, 0, 0, 0x7f, a count of 0x7f0000ff that is still
	// positive as a signed number.
	counted[body + 1] = 0xff;
	counted[body + 4] = 0x7f;
	EXPECT_THROW(delete readTrack(counted), VXMISC::EStream);
	// A newer key record.
	std::vector<uint8> newer = bytes;
	// Offset 9 is the first key's version byte, right behind its 4-byte time.
	newer[body + 9] = 1;
	EXPECT_THROW(delete readTrack(newer), VXMISC::ENewerStream);
	// A NaN first key time (a later one only finds the slot of another key).
	std::vector<uint8> nan = bytes;
	// The upper two bytes of the time become 0x7fc0, a quiet NaN. A NaN has no place in an
	// ordering by time.
	nan[body + 5 + 2] = 0xc0;
	nan[body + 5 + 3] = 0x7f;
	EXPECT_THROW(delete readTrack(nan), VXMISC::EInvalidDataStream);
	// Two entries of one time: the later wins.
	std::vector<uint8> twice = bytes;
	// Copies the first key's time, 0, over the second's, 9 bytes further on. Its value 10 then
	// replaces the 0, unlike insertion, where the key already present stays.
	std::memcpy(&twice[body + 5 + 9], &twice[body + 5], 4);
	std::unique_ptr<ITrack> merged(readTrack(twice));
	EXPECT_EQ(evalFloat(*merged, 0.f), 10.f);
}

/*
 * Checks the curves of TCB and Bezier tracks against values worked out by hand. TCB tracks derive
 * tangents, eases and absolute rotations from the entered keys, so tests that look at those fields
 * first evaluate the track or call getEndTime. Bezier tracks use the tangents entered with the
 * keys, or hold a value up to the next key. Rotation keys need the most care: a TCB key is a step
 * from the key before and may exceed a full turn, while a Bezier key is an absolute quaternion
 * whose sign may be changed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "track_test_util.h"

using namespace VX3D;

namespace
{

constexpr float TwoPi = float(2 * std::numbers::pi);

CKeyTCB<float> tcbKey(float value, float tension = 0.f)
{
	CKeyTCB<float> k;
	k.Value = value;
	k.Tension = tension;
	return k;
}

float evalFloat(ITrack& track, float date)
{
	// NaN as the start value makes a track that writes nothing fail the caller's check.
	float v = std::nanf("");
	EXPECT_TRUE(track.interpolate(date, v));
	return v;
}

CQuat evalQuat(ITrack& track, float date)
{
	CQuat q(0, 0, 0, 0);
	EXPECT_TRUE(track.interpolate(date, q));
	return q;
}

// Compares component by component, so q and -q count as different although they are the same
// rotation. Several tests depend on that to check the sign.
void expectNear(const CQuat& q, const CQuat& expected)
{
	EXPECT_NEAR(q.x, expected.x, 1e-5f);
	EXPECT_NEAR(q.y, expected.y, 1e-5f);
	EXPECT_NEAR(q.z, expected.z, 1e-5f);
	EXPECT_NEAR(q.w, expected.w, 1e-5f);
}

CQuat turnZ(float angle)
{
	CQuat q;
	q.setAngleAxis(CVector(0, 0, 1), angle);
	return q;
}

} // namespace

TEST(TCBTrack, EvenKeysGetCentredTangentsAndPassThroughEveryValue)
{
	CTrackKeyFramerTCBFloat track;
	// Uneven steps, so that the tangents differ from key to key.
	const float values[] = {0.f, 1.f, 4.f, 9.f, 3.f};
	for (int i = 0; i < 5; ++i)
		track.insertKey(tcbKey(values[i]), float(i));
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(evalFloat(track, float(i)), values[i]) << i;

	auto it = std::next(track.getKeys().begin());
	for (int i = 1; i < 4; ++i, ++it)
	{
		// For the key at 1 this is (4 - 0) / 2 = 2, at 2 it is 4 and at 3 it is (3 - 4) / 2 =
		// -0.5. The end keys have one neighbour and are checked separately.
		const float centred = (values[i + 1] - values[i - 1]) / 2.f;
		EXPECT_FLOAT_EQ(it->second.InTangent, centred) << i;
		EXPECT_FLOAT_EQ(it->second.OutTangent, centred) << i;
		// Without eases the scale is 1 / (2 - 0 - 0).
		EXPECT_EQ(it->second.EaseScale, 0.5f);
	}
	// The end keys: ((V1 - V0) * 3 - In1) / 2 and its mirror.
	EXPECT_FLOAT_EQ(track.getKeys().begin()->second.OutTangent, (3.f - 2.f) / 2.f);
	// (3 - 9) * 3 = -18, less the inner tangent -0.5, then halved: -8.75.
	EXPECT_FLOAT_EQ(track.getKeys().rbegin()->second.InTangent, (-18.f + 0.5f) / 2.f);
}

TEST(TCBTrack, TwoKeysGetStraightTangents)
{
	CTrackKeyFramerTCBFloat track;
	track.insertKey(tcbKey(0.f, 0.5f), 0.f);
	track.insertKey(tcbKey(3.f), 1.f);
	track.getEndTime();
	// Tension takes its share off the difference of the values: 3 * (1 - 0.5) = 1.5 for the first
	// key, the full 3 for the second.
	EXPECT_EQ(track.getKeys().begin()->second.OutTangent, 1.5f);
	EXPECT_EQ(track.getKeys().rbegin()->second.InTangent, 3.f);

	// Without tension both tangents equal the difference, so the curve is a straight line: 1.5 at
	// 0.5 and 0.75 at 0.25.
	CTrackKeyFramerTCBFloat plain;
	plain.insertKey(tcbKey(0.f), 0.f);
	plain.insertKey(tcbKey(3.f), 1.f);
	EXPECT_FLOAT_EQ(evalFloat(plain, 0.5f), 1.5f);
	// h1..h4 at s = 0.25 with both tangents 3.
	EXPECT_FLOAT_EQ(evalFloat(plain, 0.25f), 3.f * 0.15625f + 3.f * 0.140625f - 3.f * 0.046875f);
}

TEST(TCBTrack, EasesBeyondOneAreShared)
{
	CTrackKeyFramerTCBFloat track;
	ASSERT_TRUE(track.addTCBFloatKey({0.f, 0.f, 0.f, 0.f, 0.f, 0.6f, 0.f}));
	ASSERT_TRUE(track.addTCBFloatKey({1.f, 10.f, 0.f, 0.f, 0.f, 0.f, 0.8f}));
	track.getEndTime();
	const CKeyTCB<float>& k = track.getKeys().begin()->second;
	// The entered eases sum to 1.4 and are divided by it, giving about 0.429 and 0.571. They then
	// fill the whole segment, so the scale is 1 / (2 - 1) = 1.
	const float e1 = 0.6f / (0.6f + 0.8f), e2 = 0.8f / (0.6f + 0.8f);
	EXPECT_EQ(k.EaseLeave, e1);
	EXPECT_EQ(k.EaseArrive, e2);
	EXPECT_EQ(k.EaseScale, 1.f / (2.f - e1 - e2));
	EXPECT_EQ(k.EaseLeaveFactor, k.EaseScale / e1);
	// No segment follows the last key, so its scale stays at the value without eases.
	EXPECT_EQ(track.getKeys().rbegin()->second.EaseScale, 0.5f);

	// The eased parameter: k t^2 / e1 at first, symmetric at the end, exact at both ends.
	EXPECT_EQ(evalFloat(track, 0.f), 0.f);
	EXPECT_EQ(evalFloat(track, 1.f), 10.f);
	// 0.1 lies within the leaving part, which ends at 0.429, so s is about 2.333 * 0.01 = 0.0233.
	// With both tangents 10 the weights below sum to s, and the value is about 0.233.
	const float s = k.EaseLeaveFactor * 0.1f * 0.1f;
	const float h2 = 3 * s * s - 2 * s * s * s, h3 = s * s * s - 2 * s * s + s, h4 = s * s * s - s * s;
	EXPECT_FLOAT_EQ(evalFloat(track, 0.1f), 10.f * h2 + 10.f * h3 + 10.f * h4);
}

TEST(TCBTrack, IntegerAndColourTracksConvert)
{
	CTrackKeyFramerTCBRGBA colours;
	CKeyTCB<CVector> key;
	key.Value = CVector(1.2f, -0.1f, 0.5f);
	colours.insertKey(key, 0.f);
	CRGBA c;
	EXPECT_TRUE(colours.interpolate(3.f, c));
	// Channels are held to 0..1 before scaling: 1.2 gives 255 and -0.1 gives 0. 0.5 gives 127.5,
	// cut to 127. Alpha, which the key does not have, is 255.
	EXPECT_EQ(c, CRGBA(255, 0, 127, 255));

	CTrackKeyFramerTCBInt ints;
	ints.insertKey(tcbKey(2.5f), 0.f);
	ints.insertKey(tcbKey(-7.4f), 1.f);
	sint32 i = 0;
	EXPECT_TRUE(ints.interpolate(0.f, i));
	// Integers round to the nearest, unlike colours: 2.5 gives 3 and -7.4 gives -7.
	EXPECT_EQ(i, 3);
	EXPECT_TRUE(ints.interpolate(5.f, i));
	EXPECT_EQ(i, -7);
}

TEST(TCBTrack, RotationStepsAccumulate)
{
	CTrackKeyFramerTCBQuat track;
	CKeyTCB<CAngleAxis> key;
	// The axis has length 2 on purpose: the result must be the same turn as with a unit axis.
	key.Value = CAngleAxis(CVector(0, 0, 2), 0.5f);
	track.insertKey(key, 0.f);
	key.Value = CAngleAxis(CVector(0, 0, 1), -0.25f);
	track.insertKey(key, 1.f);
	key.Value = CAngleAxis(CVector(1, 0, 0), 1.f);
	track.insertKey(key, 2.f);
	expectNear(evalQuat(track, 0.f), turnZ(0.5f));
	// 0.5 - 0.25: a key's value is a step from the key before it, not an absolute rotation.
	expectNear(evalQuat(track, 1.f), turnZ(0.25f));
	CQuat x;
	x.setAngleAxis(CVector(1, 0, 0), 1.f);
	// Each step is about a world axis: expressed in the previous key's frame, then applied in it.
	expectNear(evalQuat(track, 2.f), x * turnZ(0.25f));
	const auto& last = track.getKeys().rbegin()->second;
	// The world x axis as seen from a frame already turned by 0.25 about z: (cos 0.25, -sin 0.25,
	// 0).
	EXPECT_NEAR(last.RelativeRotation.Axis.x, std::cos(0.25f), 1e-5f);
	EXPECT_NEAR(last.RelativeRotation.Axis.y, -std::sin(0.25f), 1e-5f);
}

TEST(TCBTrack, FullTurnStepsTakeTheirOwnPath)
{
	auto make = [](float step)
	{
		auto track = std::make_unique<CTrackKeyFramerTCBQuat>();
		CKeyTCB<CAngleAxis> key;
		key.Value = CAngleAxis(CVector(0, 0, 1), 0.f);
		track->insertKey(key, 0.f);
		key.Value = CAngleAxis(CVector(0, 0, 1), step);
		track->insertKey(key, 1.f);
		return track;
	};
	// Half a turn about z: sin 90° in z and cos 90° in w.
	const CQuat half(0, 0, 1, 0);

	// A full turn: a quarter of the way is a squad towards the half turn about the step's axis.
	auto full = make(TwoPi);
	// The two keys are the same orientation, so a blend between them alone would not move. The
	// path goes through the half turn instead, and date 0.25 is 0.5 of its first half.
	EXPECT_EQ(evalQuat(*full, 0.25f), CQuat::squad(CQuat::Identity, CQuat::Identity, half, half, 0.5f));
	expectNear(evalQuat(*full, 0.25f), turnZ(TwoPi / 4));
	expectNear(evalQuat(*full, 0.75f), turnZ(3 * TwoPi / 4));

	// Two full turns: half a turn at a quarter, whole turns at the half.
	auto twice = make(2 * TwoPi);
	expectNear(evalQuat(*twice, 0.25f), half);
	expectNear(evalQuat(*twice, 0.5f), CQuat::Identity);
	// With a step this large the turn count is beyond what a float can resolve, so the test asks
	// just for a finite result.
	auto many = make(1e30f);
	CQuat q = evalQuat(*many, 0.5f);
	EXPECT_TRUE(std::isfinite(q.w));

	// Just under a turn: one squad between the keys.
	auto under = make(TwoPi - 0.01f);
	const auto& p = under->getKeys().begin()->second;
	// Has AbsRotation and the control rotations worked out before they are read. p is a reference
	// to the stored key and so sees them.
	under->getEndTime();
	const auto& n = under->getKeys().rbegin()->second;
	EXPECT_EQ(evalQuat(*under, 0.25f), CQuat::squad(p.AbsRotation, p.OutControl, n.InControl, n.AbsRotation, 0.25f));
}

TEST(BezierTrack, HoldAndTangents)
{
	CTrackKeyFramerBezierFloat held;
	// The out tangent of 5 must have no effect while Hold is set.
	held.addBezierFloatKey({0.f, 1.f, 0.f, 5.f, true});
	held.addBezierFloatKey({2.f, 5.f, 0.f, 0.f, false});
	for (float date : {0.f, 1.f, 1.99f})
		EXPECT_EQ(evalFloat(held, date), 1.f) << date;
	EXPECT_EQ(evalFloat(held, 2.f), 5.f);

	CTrackKeyFramerBezierFloat flat;
	flat.addBezierFloatKey({0.f, 2.f, 0.f, 0.f, false});
	flat.addBezierFloatKey({1.f, 6.f, 0.f, 0.f, false});
	// Zero tangents give a slow start and end: 4 at the middle, but at 0.1 about 2.11, where a
	// straight line would be at 2.4.
	EXPECT_EQ(evalFloat(flat, 0.5f), 4.f);
	EXPECT_LT(evalFloat(flat, 0.1f), 2.f + 0.4f);

	// Tangents per unit time over a segment of length 3: p1 = 0 + 1, p2 = 3 - (-1)... both 1.
	CTrackKeyFramerBezierFloat sloped;
	sloped.addBezierFloatKey({0.f, 0.f, 0.f, 1.f, false});
	sloped.addBezierFloatKey({3.f, 3.f, 1.f, 0.f, false});
	// The control points are 0, 1, 4 and 3: a tangent times a third of the length, 1 * 3 / 3, is
	// added to the value at its key. The weights at the middle are 1/8, 3/8, 3/8 and 1/8, giving
	// 2.25.
	EXPECT_FLOAT_EQ(evalFloat(sloped, 1.5f), 0.375f * 1.f + 0.375f * 4.f + 0.125f * 3.f);

	CTrackKeyFramerBezierRGBA colours;
	CKeyBezier<CVector> key;
	key.Value = CVector(1.2f, -0.1f, 0.5f);
	colours.insertKey(key, 0.f);
	CRGBA c;
	EXPECT_TRUE(colours.interpolate(0.f, c));
	EXPECT_EQ(c, CRGBA(255, 0, 127, 255));
}

TEST(BezierTrack, OppositeHemisphereKeyIsNegated)
{
	auto make = [](const CQuat& second)
	{
		// Three keys, so that the segments before and after the second key both depend on its
		// sign.
		auto track = std::make_unique<CTrackKeyFramerBezierQuat>();
		CKeyBezier<CQuat> key;
		key.Value = CQuat::Identity;
		track->insertKey(key, 0.f);
		key.Value = second;
		track->insertKey(key, 1.f);
		key.Value = turnZ(2.f);
		track->insertKey(key, 2.f);
		return track;
	};
	const CQuat quarter = turnZ(TwoPi / 4);
	auto plain = make(quarter);
	auto flipped = make(-quarter);
	EXPECT_EQ(evalQuat(*flipped, 1.f), quarter);
	// The stored key itself changes sign, not just the evaluated result; the lookup by 1.f works
	// because the time was inserted as exactly that float.
	EXPECT_EQ(flipped->getKeys().find(1.f)->second.Value, quarter);
	// The same short way as the track stored on one side.
	for (float date : {0.25f, 0.5f, 0.75f, 1.5f})
		expectNear(evalQuat(*flipped, date), evalQuat(*plain, date));
}

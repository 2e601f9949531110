/*
 * Checks how animated values blend, copy and start out, and how floats become integers. A template
 * helper loads two values of one kind, blends the second into the first and returns the receiver,
 * so each expectation reads as receiver, other value, factor.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vyx/3d/animated_value.h"

using namespace VX3D;

namespace
{

template <class TValue, class T> T blended(const T& self, const T& other, float factor)
{
	TValue a, b;
	a.Value = self;
	b.Value = other;
	a.blend(b, factor);
	return a.Value;
}

} // namespace

TEST(AnimatedValue, BlendWeighsTheReceiverByTheFactor)
{
	// The result is self * factor + other * (1 - factor): 2 * 0.25 + 4 * 0.75 = 3.5.
	EXPECT_FLOAT_EQ(blended<CAnimatedValueFloat>(2.f, 4.f, 0.25f), 3.5f);
	EXPECT_EQ(blended<CAnimatedValueFloat>(2.f, 4.f, 1.f), 2.f);
	EXPECT_EQ(blended<CAnimatedValueFloat>(2.f, 4.f, 0.f), 4.f);
	EXPECT_EQ(blended<CAnimatedValueVector>(CVector(1, 2, 3), CVector(3, 2, 1), 0.5f), CVector(2, 2, 2));

	// Integers truncate toward zero.
	EXPECT_EQ(blended<CAnimatedValueInt>(sint32(1), sint32(2), 0.5f), 1);
	// The blend is -1.5; rounding down would give -2.
	EXPECT_EQ(blended<CAnimatedValueInt>(sint32(-1), sint32(-2), 0.5f), -1);
	EXPECT_EQ(blended<CAnimatedValueInt>(sint32(7), sint32(-3), 0.f), -3);
	// Saturated rather than overflowing.
	EXPECT_EQ(blended<CAnimatedValueInt>(sint32(0x7fffffff), sint32(0x7fffffff), 0.5f), 0x7fffffff);

	// Colours weigh in 256ths: 0.999 gives 255, 1 keeps the receiver exactly.
	const CRGBA self(255, 0, 100, 200), other(0, 255, 0, 0);
	// Red is 255 * 255 / 256 = 254.004 and alpha 200 * 255 / 256 = 199.2, both cut down; green
	// gets 255 * 1 / 256, which is below 1 and so 0.
	EXPECT_EQ(blended<CAnimatedValueRGBA>(self, other, 0.999f), CRGBA(254, 0, 99, 199));
	EXPECT_EQ(blended<CAnimatedValueRGBA>(self, other, 1.f), self);
	EXPECT_EQ(blended<CAnimatedValueRGBA>(self, other, 0.f), other);

	// Not blendable: one half keeps, below takes the other.
	EXPECT_TRUE(blended<CAnimatedValueBool>(true, false, 0.5f));
	EXPECT_FALSE(blended<CAnimatedValueBool>(true, false, 0.49f));
	EXPECT_EQ(blended<CAnimatedValueString>(std::string("a"), std::string("b"), 0.5f), "a");
	EXPECT_EQ(blended<CAnimatedValueString>(std::string("a"), std::string("b"), 0.49f), "b");
}

TEST(AnimatedValue, QuaternionBlendIsAnUnflippedSlerp)
{
	// Dot 0.9999995: within 1e-6 of 1, so the weights are linear.
	const float c = 0.9999995f;
	// The x part makes near a unit quaternion, as x * x + c * c = 1.
	const CQuat id(0, 0, 0, 1), near(std::sqrt(1.f - c * c), 0, 0, c);
	EXPECT_EQ(blended<CAnimatedValueQuat>(id, near, 0.5f), id * 0.5f + near * 0.5f);

	// A negative dot product takes the long arc: no hemisphere flip.
	const float h = std::sqrt(0.5f);
	// The dot product with id is -0.707, an arc of 135 degrees, so half way is 67.5: z = -sin 67.5
	// and w = cos 67.5. A flipped blend would give z = 0.38 and w = 0.92.
	const CQuat opposite(0, 0, -h, -h);
	CQuat q = blended<CAnimatedValueQuat>(id, opposite, 0.5f);
	EXPECT_NEAR(q.z, -0.9238795f, 1e-5f);
	EXPECT_NEAR(q.w, 0.3826834f, 1e-5f);
	// Factor 1 keeps the receiver.
	EXPECT_EQ(blended<CAnimatedValueQuat>(near, opposite, 1.f), near);
}

TEST(AnimatedValue, AffectCopiesAndTheSetStartsWithIdentityAndEmptyString)
{
	CAnimatedValueRGBA a, b;
	b.Value = CRGBA(1, 2, 3, 4);
	a.affect(b);
	EXPECT_EQ(a.Value, b.Value);
	CAnimatedValueString s, t;
	t.Value = "x";
	s.affect(t);
	EXPECT_EQ(s.Value, "x");

	CAnimatedValueSet set;
	EXPECT_TRUE(set.ValueQuat.Value.isIdentity());
	EXPECT_TRUE(set.ValueString.Value.empty());
}

TEST(AnimatedValue, TruncationToIntegerIsSafeForAnyFloat)
{
	EXPECT_EQ(truncateToSint32(-2.9f), -2);
	// Casting a float outside the integer's range, or a NaN, is undefined in C++, so the limits
	// and 0 are part of the contract.
	EXPECT_EQ(truncateToSint32(1e20f), 0x7fffffff);
	EXPECT_EQ(truncateToSint32(-1e20f), sint32(-0x7fffffff - 1));
	EXPECT_EQ(truncateToSint32(std::nanf("")), 0);
}

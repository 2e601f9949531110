/*
 * Pins down the arithmetic of the vector, plane and quaternion types. Results that floats hold
 * exactly, or whose rounding is part of the contract, are compared with EXPECT_EQ; those that
 * gather rounding errors go through a tolerance. Null, NaN and opposite inputs are covered beside
 * the ordinary ones, since each type has its own answer to them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "maths_test_stream.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/quat.h"
#include "vyx/misc/uv.h"
#include "vyx/misc/vector.h"
#include "vyx/misc/vector_2f.h"

using namespace VXMISC;

TEST(Vector, ProductsAndNorms)
{
	// Between two vectors * is the dot product, here 4 - 10 + 18 = 12, and ^ the cross product,
	// here (27, 6, -13).
	const CVector u(1, 2, 3), v(4, -5, 6);
	EXPECT_EQ(u * v, 1 * 4 - 2 * 5 + 3 * 6);
	EXPECT_EQ(u ^ v, CVector(2 * 6 + 3 * 5, 3 * 4 - 1 * 6, -1 * 5 - 2 * 4));
	EXPECT_EQ(u * 2.f, CVector(2, 4, 6));
	EXPECT_EQ(2.f * u, CVector(2, 4, 6));
	EXPECT_EQ(CVector(3, 4, 0).norm(), 5.f);
	EXPECT_EQ(CVector(3, 4, 0).sqrnorm(), 25.f);
	EXPECT_EQ(CVector2f(3, 4).norm(), 5.f);
	EXPECT_EQ(CUV(1, 2) + CUV(3, 4) * 0.5f, CUV(2.5f, 4.f));
}

TEST(Vector, NormalizeUsesTheReciprocalAndLeavesNullAlone)
{
	// A null vector has no reciprocal norm: 0 times infinity would turn it into NaN.
	CVector z(0, 0, 0);
	z.normalize();
	EXPECT_EQ(z, CVector(0, 0, 0));
	CVector d(0, 0, -2);
	d.normalize();
	EXPECT_EQ(d, CVector(0, 0, -1));
	// Multiplying by 1/n differs from dividing by n in the last bit for some values.
	CVector w(1, 1, 1);
	// Taken before normalize() changes w.
	const float n = w.norm();
	w.normalize();
	EXPECT_EQ(w.x, 1.f * (1.f / n));
}

TEST(Vector, LexicographicOrder)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case
	{
		// A NaN coordinate is less than nothing and nothing is less than it, so {nan, 0, 0} and
		// {1, 0, 0} compare false both ways.
		CVector a, b;
		bool less;
	} cases[] = {
	    {{1, 5, 5}, {2, 0, 0}, true},     {{1, 2, 3}, {1, 2, 3}, false},   {{1, 2, 3}, {1, 2, 4}, true},
	    {{1, 3, 0}, {1, 2, 9}, false},    {{nan, 0, 0}, {1, 0, 0}, false}, {{1, 0, 0}, {nan, 0, 0}, false},
	    {{0, nan, 0}, {0, 1, -5}, false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.a < c.b, c.less) << c.a.toString() << " < " << c.b.toString();

	// The order merges equal vertices in sets.
	std::set<CVector> s = {{1, 2, 3}, {1, 2, 3}, {0, 9, 9}};
	// Neither {1, 2, 3} is less than the other, so the set keeps one. {0, 9, 9} comes first
	// because x decides before y and z.
	EXPECT_EQ(s.size(), 2u);
	EXPECT_EQ(*s.begin(), CVector(0, 9, 9));
}

TEST(Vector, MinMaxTextAndSerial)
{
	CVector m;
	// Works on each coordinate by itself: x and y of the result come from different arguments.
	m.minOf(CVector(1, 5, -2), CVector(3, 0, -2));
	EXPECT_EQ(m, CVector(1, 0, -2));
	m.maxOf(CVector(1, 5, -2), CVector(3, 0, -1));
	EXPECT_EQ(m, CVector(3, 5, -1));

	EXPECT_EQ(CVector::toString(CVector(1, 2, 3)), "1.000000 2.000000 3.000000");

	VXTEST::CByteStream out;
	CVector v(1.5f, -2.f, 1e-3f);
	out.serial(v);
	EXPECT_EQ(out.bytes().size(), 12u); // three bare floats, no version
	// serial() writes or reads by the stream's mode, so the stream must be switched before the
	// same call can fill back.
	out.rewindForReading();
	CVector back;
	out.serial(back);
	EXPECT_EQ(back, v);

	// Eight bytes hold two of the three floats.
	VXTEST::CByteStream shortIn(std::vector<uint8>(8, 0));
	EXPECT_THROW(shortIn.serial(back), EStream);
}

TEST(Vector, Constants)
{
	EXPECT_EQ(CVector::Zero, CVector(0, 0, 0));
	EXPECT_EQ(CVector::AxisI ^ CVector::AxisJ, CVector::AxisK);
	EXPECT_TRUE(CQuat::Identity.isIdentity());
}

TEST(Plane, SignedDistance)
{
	const CPlane p(0, 0, 1, -2); // z = 2, normal +z
	// The product is a*x + b*y + c*z + d, here 3 - 2 = 1. It is a true distance only because the
	// normal has length 1; its sign tells the side.
	EXPECT_EQ(p * CVector(5, 5, 3), 1.f);
	EXPECT_EQ(p * CVector(5, 5, 1), -1.f);
	EXPECT_EQ(p * CVector(0, 0, 2), 0.f);
}

// ---------------------------------------------------------------------------------------------

namespace
{
// Compares the components, so q and -q count as different although they are the same rotation.
void expectQuatNear(const CQuat& a, const CQuat& b, float tol = 1e-6f)
{
	EXPECT_NEAR(a.x, b.x, tol);
	EXPECT_NEAR(a.y, b.y, tol);
	EXPECT_NEAR(a.z, b.z, tol);
	EXPECT_NEAR(a.w, b.w, tol);
}
} // namespace

TEST(Quat, AngleAxisRoundsDoubleTrigonometry)
{
	CQuat q;
	// The axis has length 2, yet z must be sin(0.5) and not twice that: the axis is normalized
	// first. The sine is taken in double of half the angle, then rounded to float.
	q.setAngleAxis(CVector(0, 0, 2), 1.f);
	EXPECT_EQ(q.x, 0.f);
	EXPECT_EQ(q.z, float(std::sin(0.5)));
	EXPECT_EQ(q.w, float(std::cos(0.5)));
}

TEST(Quat, ProductConjugateInvertNormalize)
{
	CQuat a, b;
	// Turns about one axis add up, so 0.4 and 0.6 must give 1.0.
	a.setAngleAxis(CVector(0, 0, 1), 0.4f);
	b.setAngleAxis(CVector(0, 0, 1), 0.6f);
	CQuat ab;
	ab.setAngleAxis(CVector(0, 0, 1), 1.0f);
	expectQuatNear(a * b, ab);
	expectQuatNear(a * a.conjugate(), CQuat::Identity);
	// i * j = k
	EXPECT_EQ(CQuat(1, 0, 0, 0) * CQuat(0, 1, 0, 0), CQuat(0, 0, 1, 0));

	// The inverse is the conjugate over the squared norm: 2 / 4 = 0.5.
	CQuat s(0, 0, 0, 2);
	s.invert();
	EXPECT_EQ(s, CQuat(0, 0, 0, 0.5f));
	// A null quaternion has no inverse and stays as it is, but normalizing it gives the identity,
	// unlike a null vector, which stays null.
	CQuat null(0, 0, 0, 0);
	null.invert();
	EXPECT_EQ(null, CQuat(0, 0, 0, 0));
	null.normalize();
	EXPECT_EQ(null, CQuat::Identity);
	CQuat n(0, 3, 0, 4);
	n.normalize();
	expectQuatNear(n, CQuat(0, 0.6f, 0, 0.8f));
}

TEST(Quat, SlerpAndClosest)
{
	CQuat q;
	q.setAngleAxis(CVector(1, 1, 0), 0.7f);
	// Equal quaternions take the linear branch: exactly (1 - t) q + t q.
	EXPECT_EQ(CQuat::slerp(q, q, 0.3f), q * 0.7f + q * 0.3f);
	// Halfway between the identity and a half turn about Z is a quarter turn, with sine and cosine
	// of 45 degrees.
	expectQuatNear(CQuat::slerp(CQuat(0, 0, 0, 1), CQuat(0, 0, 1, 0), 0.5f), CQuat(0, 0, 0.70710678f, 0.70710678f));
	expectQuatNear(CQuat::slerp(CQuat(0, 0, 0, 1), CQuat(0, 0, 1, 0), 0.f), CQuat(0, 0, 0, 1));
	// No sign flip inside slerp: opposite quaternions are interpolated the long way.
	const CQuat opp = CQuat::slerp(CQuat(0, 0, 0, 1), CQuat(0, 0, 0, -1), 0.5f);
	// The angle between the two has a sine of 0, by which the spherical weights would be divided.
	// Only a finite result is asked for.
	EXPECT_TRUE(std::isfinite(opp.w));

	// The dot product with the target is -1, and a negative one negates the quaternion.
	CQuat c(0, 0, 0, -1);
	c.makeClosest(CQuat(0, 0, 0, 1));
	EXPECT_EQ(c, CQuat(0, 0, 0, 1));
	CQuat d(0, 0, 0, -1);
	d.makeClosest(CQuat(0, 0, 1, 0)); // dot 0: unchanged
	EXPECT_EQ(d, CQuat(0, 0, 0, -1));
}

TEST(Quat, LogExpAndSquad)
{
	CQuat q;
	q.setAngleAxis(CVector(0, 1, 0), 1.2f);
	// The logarithm is the axis times half the angle, 1.2 / 2 = 0.6, with w = 0.
	const CQuat l = q.log();
	EXPECT_EQ(l.w, 0.f);
	EXPECT_NEAR(l.y, 0.6f, 1e-6f);
	expectQuatNear(l.exp(), q);
	// The identity has no axis to divide out, so both directions need this special case.
	EXPECT_EQ(CQuat::Identity.log(), CQuat(0, 0, 0, 0));
	EXPECT_EQ(CQuat(0, 0, 0, 0).exp(), CQuat::Identity);

	CQuat p;
	p.setAngleAxis(CVector(0, 1, 0), 0.2f);
	// From p to q is a turn of 1.0 about Y.
	const CQuat diff = CQuat::logDifference(p, q);
	// Half of 1.2 - 0.2.
	EXPECT_NEAR(diff.y, 0.5f, 1e-6f);

	CQuat a, b;
	a.setAngleAxis(CVector(1, 0, 0), 0.3f);
	b.setAngleAxis(CVector(1, 0, 0), 0.5f);
	// The inner quaternions a and b only bend the curve: at 0 and 1 it must still meet p and q.
	expectQuatNear(CQuat::squad(p, a, b, q, 0.f), p);
	expectQuatNear(CQuat::squad(p, a, b, q, 1.f), q);
}

#include <gtest/gtest.h>

#include "host/sdk.h"

namespace
{
// The engine's view of a host matrix: position, rotation (x, y, z, -w), and the scale as the
// diagonal of the stretch times the sign.
struct CParts
{
	Point3 Pos, Scale;
	Quat Rot; // engine convention
};

CParts exportParts(const Matrix3& m)
{
	AffineParts ap;
	decomp_affine(m, &ap);
	Matrix3 u, k = ScaleMatrix(ap.k);
	ap.u.MakeMatrix(u);
	Matrix3 s = Inverse(u) * k * u;
	return CParts{ap.t, Point3(ap.f * s[0].x, ap.f * s[1].y, ap.f * s[2].z), Quat(ap.q.x, ap.q.y, ap.q.z, -ap.q.w)};
}

// Rebuilds a host matrix from the engine parts: scale, then the rotation, then the translation.
Matrix3 rebuild(const CParts& p)
{
	Matrix3 r;
	Quat host(p.Rot.x, p.Rot.y, p.Rot.z, -p.Rot.w);
	host.MakeMatrix(r);
	Matrix3 m = ScaleMatrix(p.Scale) * r;
	m.SetTrans(p.Pos);
	return m;
}
} // namespace

TEST(HostMaths, DecompositionRebuildsScaledRotatedTranslatedMatrices)
{
	struct
	{
		Point3 Scale;
		float Angle;
		Point3 Axis, Pos;
	} cases[] = {
	    {{1, 1, 1}, 0.f, {0, 0, 1}, {0, 0, 0}},
	    {{2, 3, 4}, 0.7f, {0, 0, 1}, {10, -5, 2}},
	    {{-1, 2, 3}, 1.2f, {1, 1, 0}, {1, 2, 3}}, // mirror
	    {{0.5f, -0.5f, -2}, 2.5f, {0.3f, -1, 0.2f}, {-7, 0, 0.5f}},
	    {{1, 1, -1}, 3.1f, {1, 0, 0}, {0, 0, 0}},
	    // Flattened along one axis or more: no inverse, still a rotation and a scale.
	    {{2, 0, 3}, 0.7f, {1, 1, 0}, {4, 5, 6}},
	    {{0, 1, 1}, 1.9f, {0, 0, 1}, {0, 0, 0}},
	    {{-1, 0, 2}, 2.2f, {1, -2, 3}, {1e5f, -1e5f, 0}},
	    {{0, 0, 2}, 0.9f, {2, 1, 0}, {0, 0, 0}},
	    {{0, 0, 0}, 0.4f, {0, 1, 0}, {1, 1, 1}},
	};
	for (auto& c : cases)
	{
		Matrix3 rot;
		QFromAngAxis(c.Angle, c.Axis).MakeMatrix(rot);
		Matrix3 m = ScaleMatrix(c.Scale) * rot;
		m.SetTrans(c.Pos);
		CParts p = exportParts(m);
		EXPECT_TRUE(rebuild(p).Equals(m, 1e-5f)) << c.Scale.x << " " << c.Scale.y << " " << c.Scale.z;
		AffineParts ap;
		decomp_affine(m, &ap);
		EXPECT_EQ(ap.f, c.Scale.x * c.Scale.y * c.Scale.z < 0 ? -1.f : 1.f);
	}
}

TEST(HostMaths, RowVectorsAndInverse)
{
	Matrix3 m = RotateZMatrix(float(M_PI / 2)) * TransMatrix(Point3(1, 2, 3));
	Point3 p = Point3(1, 0, 0) * m;
	EXPECT_NEAR(p.x, 1, 1e-6);
	EXPECT_NEAR(p.y, 3, 1e-6);
	EXPECT_NEAR(p.z, 3, 1e-6);
	EXPECT_TRUE((m * Inverse(m)).Equals(Matrix3(), 1e-6f));
	EXPECT_TRUE(Matrix3().IsIdentity());
	EXPECT_EQ(Matrix3().GetIdentFlags(), MAT_IDENT);
	Matrix3 t;
	t.SetTrans(Point3(1, 0, 0));
	EXPECT_EQ(t.GetIdentFlags() & POS_IDENT, 0u);
}

TEST(HostMaths, TimeAndIntervals)
{
	EXPECT_EQ(TIME_TICKSPERSEC, 4800);
	EXPECT_EQ(GetFrameRate(), 30);
	EXPECT_EQ(GetTicksPerFrame(), 160);
	EXPECT_TRUE(FOREVER.InInterval(123456));
	EXPECT_FALSE(NEVER.InInterval(0));
	EXPECT_TRUE((Interval(0, 10) & Interval(5, 20)) == Interval(5, 10));
	EXPECT_TRUE((Interval(0, 1) & Interval(5, 6)).Empty());
	EXPECT_TRUE(Class_ID(1, 0xffffffff) < Class_ID(2, 0));
}

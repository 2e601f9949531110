/*
 * Checks the conversions of CFrustum between points in space and fractions of its window. Depth
 * runs along y, and x and z span the window, whose corners lie at 0 and 1. Perspective and
 * orthographic frustums are both covered, as are windows without any size.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "test_support.h"
#include "vyx/3d/frustum.h"

using namespace VX3D;
using VXMISC::CVector;

TEST(Frustum, InitFromSizeAndFieldOfView)
{
	CFrustum f;
	f.init(2, 1.5f, 1, 100, true);
	float l, r, b, t, n, z;
	f.getValues(l, r, b, t, n, z);
	EXPECT_EQ(l, -1.f);
	EXPECT_EQ(r, 1.f);
	EXPECT_EQ(b, -0.75f);
	EXPECT_EQ(t, 0.75f);
	EXPECT_EQ(n, 1.f);
	EXPECT_EQ(z, 100.f);
	EXPECT_NEAR(f.getAspectRatio(), 1.3333333f, 1e-6f);

	// The angle is horizontal: at 90 degrees the width is 2 * tan(45) * 1 = 2, and the height is
	// that divided by the aspect ratio, 1.
	f.initPerspective(float(std::numbers::pi / 2), 2.f, 1, 10);
	EXPECT_NEAR(f.Right - f.Left, 2.f, 1e-6f);
	EXPECT_NEAR(f.Top - f.Bottom, 1.f, 1e-6f);
	// An aspect ratio of zero gives zero height instead of a division, and a flat window reports a
	// ratio of 1.
	f.initPerspective(1.f, 0.f, 1, 10);
	EXPECT_EQ(f.Top - f.Bottom, 0.f);
	EXPECT_EQ(f.getAspectRatio(), 1.f);
}

TEST(Frustum, ProjectAndUnprojectPerspective)
{
	CFrustum f(-1, 1, -0.75f, 0.75f, 1, 100, true);
	CVector p = f.project(CVector(0, 1, 0));
	EXPECT_EQ(p, CVector(0.5f, 0.5f, 0));
	p = f.project(CVector(1, 1, 0.75f)); // the top right corner of the near window
	EXPECT_NEAR(p.x, 1.f, 1e-6f);
	EXPECT_NEAR(p.y, 1.f, 1e-6f);

	CVector q = f.unProjectZ(CVector(0.5f, 0.5f, 7));
	EXPECT_EQ(q, CVector(0, 7, 0));

	// A point 10 in front: projectZ gives -10, unProjectZ takes +10 back to the point.
	const CVector a(2, 10, -3);
	CVector s = f.projectZ(a);
	EXPECT_EQ(s.z, -10.f);
	CVector back = f.unProjectZ(CVector(s.x, s.y, 10));
	EXPECT_NEAR(back.x, a.x, 1e-5f);
	EXPECT_NEAR(back.y, a.y, 1e-5f);
	EXPECT_NEAR(back.z, a.z, 1e-5f);

	EXPECT_NEAR(f.unProject(CVector(0.5f, 0.5f, 0)).y, 1.f, 1e-5f);
	EXPECT_NEAR(f.unProject(CVector(0.5f, 0.5f, 1)).y, 100.f, 1e-3f);
}

TEST(Frustum, OrthographicAndEmptyWindow)
{
	CFrustum f(-2, 2, -1, 1, 1, 10, false);
	CVector p = f.project(CVector(1, 5, 0.5f));
	EXPECT_EQ(p, CVector(0.75f, 0.75f, 0));
	EXPECT_EQ(f.unProjectZ(CVector(0.25f, 0.5f, 3)), CVector(0.25f, -3, 0.5f));
	{
		// Counts within this block only.
		VXTEST::CAssertCounter asserts;
		f.unProject(CVector(0.5f, 0.5f, 0.5f));
		EXPECT_EQ(asserts.count(), 1u);
	}

	// projectZ stays finite over a window without width or height.
	CFrustum empty(0, 0, 0, 0, 1, 10, false);
	CVector z = empty.projectZ(CVector(1, 4, 1));
	EXPECT_EQ(z, CVector(1.5f, 1.5f, -4));
}

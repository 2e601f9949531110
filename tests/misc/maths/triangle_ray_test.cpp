/*
 * Checks CTriangleRay::intersect in two ways: single triangles with worked answers, then a bent
 * mesh whose rays aim at corners and edges that its faces share. A hit gives the distance along
 * the ray as a multiple of the direction, the weights of the three corners and the side crossed.
 * The second test asks that no ray slips between neighbouring faces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bent_mesh.h"
#include "vyx/misc/triangle_ray.h"

using namespace VXMISC;

TEST(TriangleRay, CrossesFromEitherSideEdgesAndCornersIncluded)
{
	// Facing +z.
	const CVector p0(0, 0, 0), p1(2, 0, 0), p2(0, 2, 0);
	struct Case
	{
		const char* what;
		CVector origin, direction;
		bool hit;
		// The point struck is origin + t * direction, so t is no length: from z = -2 with a step
		// of 2 it is 1. It can be negative, and the sign is left to the caller. The weights follow
		// p0, p1, p2: 0.5, 0.25, 0.25 gives (0.5, 0.5, 0).
		double t, bary[3];
		// True when the ray runs against the triangle's normal, here towards -z.
		bool front;
	};
	const Case cases[] = {
	    {"from above", {0.5f, 0.5f, 3}, {0, 0, -1}, true, 3, {0.5, 0.25, 0.25}, true},
	    {"from below, a longer step", {0.5f, 0.5f, -2}, {0, 0, 2}, true, 1, {0.5, 0.25, 0.25}, false},
	    {"behind the start", {0.5f, 0.5f, -1}, {0, 0, -1}, true, -1, {0.5, 0.25, 0.25}, true},
	    {"slanted, mostly along x", {-1.5f, 0.25f, 1.5f}, {1, 0, -0.5f}, true, 3, {0.125, 0.75, 0.125}, true},
	    {"on an edge", {1, 0, 5}, {0, 0, -1}, true, 5, {0.5, 0.5, 0}, true},
	    {"on the long edge", {1, 1, 5}, {0, 0, -1}, true, 5, {0, 0.5, 0.5}, true},
	    {"on a corner", {0, 2, -5}, {0, 0, 1}, true, 5, {0, 0, 1}, false},
	    {"beside", {1.5f, 1.5f, 1}, {0, 0, -1}, false, 0, {}, false},
	    {"in its plane", {-1, 0.5f, 0}, {1, 0, 0}, false, 0, {}, false},
	    {"a null direction", {0.5f, 0.5f, 1}, {0, 0, 0}, false, 0, {}, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		CTriangleRay::CHit hit{};
		ASSERT_EQ(CTriangleRay(c.origin, c.direction).intersect(p0, p1, p2, hit), c.hit);
		if (!c.hit)
			continue;
		EXPECT_DOUBLE_EQ(hit.T, c.t);
		for (int k = 0; k < 3; ++k)
			EXPECT_DOUBLE_EQ(hit.Bary[k], c.bary[k]) << k;
		EXPECT_EQ(hit.Front, c.front);
	}

	// Flat or broken triangles cross nothing.
	const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
	// Aimed at (0.5, 0.5, 0), which lies on the flat triangle below, so that one is refused for
	// its shape and not for being missed.
	const CTriangleRay down(CVector(0.5f, 0.5f, 3), CVector(0, 0, -1));
	CTriangleRay::CHit hit;
	EXPECT_FALSE(down.intersect(p0, CVector(1, 1, 0), CVector(2, 2, 0), hit));
	EXPECT_FALSE(down.intersect(p0, p1, CVector(0, nan, 0), hit));
	EXPECT_FALSE(down.intersect(p0, p1, CVector(0, 2, inf), hit));
	EXPECT_FALSE(down.intersect(CVector(-inf, -inf, 0), CVector(inf, -inf, 0), CVector(0, inf, 0), hit));
}

TEST(TriangleRay, RaysThroughSharedCornersAndEdgesCrossTheirFaces)
{
	const VXTEST::CBentMesh mesh = VXTEST::bentMesh();
	const auto& v = mesh.Vertices;
	for (const VXTEST::CBentMeshRay& r : VXTEST::raysThroughSharedCornersAndEdges(mesh, 200))
	{
		// The direction is the whole way from start to aim, so the aim lies at T = 1. The filter
		// below uses this to drop faces of the mesh crossed elsewhere.
		const CTriangleRay ray(r.Start, r.Aim - r.Start);
		int crossed = 0, around = 0;
		for (size_t t = 0; t < mesh.Triangles.size(); t += 3)
		{
			const CVector& a = v[mesh.Triangles[t]];
			const CVector& b = v[mesh.Triangles[t + 1]];
			const CVector& c = v[mesh.Triangles[t + 2]];
			// Stays 0 when the aim is no corner of the mesh, as on the inside of an edge.
			around += a == r.Aim || b == r.Aim || c == r.Aim;
			CTriangleRay::CHit hit;
			if (!ray.intersect(a, b, c, hit) || std::fabs(hit.T - 1) > 1e-5)
				continue;
			++crossed;
			EXPECT_EQ(hit.Front, r.Start.z > 0);
			EXPECT_NEAR(hit.Bary[0] + hit.Bary[1] + hit.Bary[2], 1, 1e-12);
		}
		// On a slanted ray rounding may put the aim slightly to one side, so there only one
		// crossed face is asked for.
		const bool straight = r.Start.x == r.Aim.x && r.Start.y == r.Aim.y;
		// Straight down or up onto a corner, the ray is on it exactly: every face holding it is crossed.
		if (straight && around != 0)
			EXPECT_EQ(crossed, around) << r.text();
		else
			EXPECT_GE(crossed, 1) << r.text();
	}
}

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "vyx/3d/camera_collision_volume.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// A square in the plane x = at, |y| and |z| up to half.
struct CQuad
{
	CVector P[4];
};
CQuad wall(float at, float y0, float y1, float z0, float z1)
{
	return {{CVector(at, y0, z0), CVector(at, y1, z0), CVector(at, y1, z1), CVector(at, y0, z1)}};
}

float distanceTo(CCameraCollisionVolume& v, const CQuad& q, float start = FLT_MAX)
{
	float d = start;
	v.minimizeSqrDistance(q.P[0], q.P[1], q.P[2], d);
	v.minimizeSqrDistance(q.P[0], q.P[2], q.P[3], d);
	return d;
}

bool finitePlanes(const CCameraCollisionVolume& v)
{
	for (const CPlane& p : v.Planes)
		if (!std::isfinite(p.a) || !std::isfinite(p.b) || !std::isfinite(p.c) || !std::isfinite(p.d))
			return false;
	return true;
}

} // namespace

TEST(CameraCollisionVolume, BoxAndConeBuild)
{
	CCameraCollisionVolume box, cone;
	box.build(CVector(1.f, 2.f, 3.f), CVector(11.f, 2.f, 3.f), 0.5f, false);
	cone.build(CVector(1.f, 2.f, 3.f), CVector(11.f, 2.f, 3.f), 0.5f, true);
	EXPECT_EQ(box.NumPlanes, 6);
	EXPECT_EQ(cone.NumPlanes, 5);
	EXPECT_EQ(box.EndRadius, 0.5f);
	EXPECT_EQ(cone.EndRadius, 2.f);
	EXPECT_FLOAT_EQ(cone.Length, 10.f);
	EXPECT_EQ(cone.Direction, CVector(1.f, 0.f, 0.f));
	EXPECT_FLOAT_EQ(cone.StartRatio, 0.05f);
	EXPECT_FLOAT_EQ(cone.EndRatio, 0.2f);
	EXPECT_FLOAT_EQ(cone.InvRatioRange, 1.f / 0.15f);
	EXPECT_EQ(box.InvRatioRange, 0.f);
	EXPECT_EQ(cone.BBox.getMin(), CVector(-1.f, 0.f, 1.f));
	EXPECT_EQ(cone.BBox.getMax(), CVector(13.f, 4.f, 5.f));
	EXPECT_FALSE(box.SimpleRay);

	// The planes hold the volume: the segment's middle inside, points beyond each face outside.
	for (CCameraCollisionVolume* v : {&box, &cone})
	{
		for (sint32 p = 0; p < v->NumPlanes; ++p)
			EXPECT_LT(v->Planes[p] * CVector(5.f, 0.f, 0.f), 0.f) << p;
		for (const CVector& out : {CVector(5.f, 3.f, 0.f), CVector(5.f, -3.f, 0.f), CVector(5.f, 0.f, 3.f),
		                           CVector(5.f, 0.f, -3.f), CVector(10.5f, 0.f, 0.f)})
		{
			bool outside = false;
			for (sint32 p = 0; p < v->NumPlanes; ++p)
				outside |= v->Planes[p] * out > 0.f;
			EXPECT_TRUE(outside) << out.x << " " << out.y << " " << out.z;
		}
	}
	// A box has a near face; a cone has none.
	EXPECT_GT(box.Planes[5] * CVector(-0.5f, 0.f, 0.f), 0.f);
}

TEST(CameraCollisionVolume, RayAndDegenerateBuilds)
{
	CCameraCollisionVolume ray;
	ray.buildRay(CVector(0.f, 0.f, 0.f), CVector(0.f, 3.f, 4.f));
	EXPECT_TRUE(ray.SimpleRay);
	EXPECT_EQ(ray.Radius, 0.f);
	EXPECT_FLOAT_EQ(ray.Length, 5.f);
	EXPECT_FLOAT_EQ(ray.BBox.getMin().x, -0.01f);
	EXPECT_FLOAT_EQ(ray.BBox.getMax().z, 4.01f);

	// A vertical segment keeps the frame (1, 0, 0), Direction, (0, 0, 1): the volume is flat, its
	// far face the plane y = 0.
	CCameraCollisionVolume up;
	up.build(CVector(0.f, 0.f, 0.f), CVector(0.f, 0.f, 10.f), 1.f, false);
	EXPECT_EQ(up.Direction, CVector(0.f, 0.f, 1.f));
	EXPECT_TRUE(finitePlanes(up));
	EXPECT_FLOAT_EQ(up.Planes[2].b, 1.f);
	EXPECT_FLOAT_EQ(up.Planes[2].d, 0.f);

	// A null segment gets no infinite ratio, and reports nothing.
	CCameraCollisionVolume null;
	null.build(CVector(1.f, 1.f, 1.f), CVector(1.f, 1.f, 1.f), 0.5f, true);
	EXPECT_EQ(null.Length, 0.f);
	EXPECT_EQ(null.StartRatio, 0.f);
	EXPECT_EQ(null.EndRatio, 0.f);
	EXPECT_EQ(null.InvRatioRange, 0.f);
	EXPECT_TRUE(finitePlanes(null));
	EXPECT_EQ(distanceTo(null, wall(1.f, -5.f, 5.f, -5.f, 5.f)), FLT_MAX);
}

TEST(CameraCollisionVolume, BuildTransformed)
{
	CCameraCollisionVolume src;
	src.build(CVector(0.f, 0.f, 0.f), CVector(10.f, 0.f, 0.f), 0.5f, true);

	struct Case
	{
		const char* Name;
		CMatrix M;
		float Scale;
	};
	Case cases[3];
	cases[0].Name = "rotation and translation";
	cases[0].M.identity();
	cases[0].M.rotateZ(1.f);
	cases[0].M.setPos(CVector(3.f, 4.f, 5.f));
	cases[0].Scale = 1.f;
	cases[1].Name = "uniform scale";
	cases[1].M.identity();
	cases[1].M.scale(2.f);
	cases[1].Scale = 2.f;
	cases[2].Name = "any scale";
	cases[2].M.identity();
	cases[2].M.scaleByVector(CVector(1.f, 2.f, 6.f));
	cases[2].Scale = 3.f;
	for (const Case& c : cases)
	{
		CCameraCollisionVolume v;
		v.buildTransformed(src, c.M);
		EXPECT_TRUE(v.Cone) << c.Name;
		EXPECT_FLOAT_EQ(v.Radius, 0.5f * c.Scale) << c.Name;
		EXPECT_EQ(v.Start, c.M.mulPoint(src.Start)) << c.Name;
		EXPECT_EQ(v.End, c.M.mulPoint(src.End)) << c.Name;
	}
	// Uniform scale: radius and length double, the ratios stay.
	CCameraCollisionVolume twice;
	twice.buildTransformed(src, cases[1].M);
	EXPECT_FLOAT_EQ(twice.Length, 20.f);
	EXPECT_FLOAT_EQ(twice.StartRatio, src.StartRatio);

	CCameraCollisionVolume ray, moved;
	ray.buildRay(CVector(0.f, 0.f, 0.f), CVector(10.f, 0.f, 0.f));
	moved.buildTransformed(ray, cases[1].M);
	EXPECT_TRUE(moved.SimpleRay);
	EXPECT_EQ(moved.End, CVector(20.f, 0.f, 0.f));
	EXPECT_FLOAT_EQ(distanceTo(moved, wall(8.f, -1.f, 1.f, -1.f, 1.f)), 64.f);
}

TEST(CameraCollisionVolume, MinimizeSqrDistance)
{
	CCameraCollisionVolume box;
	box.build(CVector(0.f, 0.f, 0.f), CVector(10.f, 0.f, 0.f), 0.5f, false);
	// Across the middle: the start's projection.
	EXPECT_FLOAT_EQ(distanceTo(box, wall(5.f, -3.f, 3.f, -3.f, 3.f)), 25.f);
	// Only the part inside the box counts: a wall off the axis is reached at its inner edge.
	EXPECT_FLOAT_EQ(distanceTo(box, wall(5.f, 0.25f, 3.f, -3.f, 3.f)), 25.f + 0.0625f);
	// A triangle slanted towards the start: its nearest corner inside the box.
	{
		float d = FLT_MAX;
		box.minimizeSqrDistance(CVector(2.f, 0.f, 0.f), CVector(8.f, 3.f, -3.f), CVector(8.f, -3.f, 3.f), d);
		EXPECT_FLOAT_EQ(d, 4.f);
	}
	// Wholly outside one plane, or beyond the far face: unchanged.
	EXPECT_EQ(distanceTo(box, wall(5.f, 1.f, 3.f, -3.f, 3.f)), FLT_MAX);
	EXPECT_EQ(distanceTo(box, wall(11.f, -3.f, 3.f, -3.f, 3.f)), FLT_MAX);
	// Never raised.
	EXPECT_EQ(distanceTo(box, wall(5.f, -3.f, 3.f, -3.f, 3.f), 1.f), 1.f);

	// A plain segment: the hit's distance along the segment, clamped to its length.
	CCameraCollisionVolume ray;
	ray.buildRay(CVector(0.f, 0.f, 0.f), CVector(10.f, 0.f, 0.f));
	EXPECT_FLOAT_EQ(distanceTo(ray, wall(4.f, -1.f, 1.f, -1.f, 1.f)), 16.f);
	EXPECT_FLOAT_EQ(distanceTo(ray, wall(10.0005f, -1.f, 1.f, -1.f, 1.f)), 100.f);
	EXPECT_EQ(distanceTo(ray, wall(10.01f, -1.f, 1.f, -1.f, 1.f)), FLT_MAX);
	EXPECT_EQ(distanceTo(ray, wall(4.f, 0.5f, 1.f, -1.f, 1.f)), FLT_MAX);
}

TEST(CameraCollisionVolume, ConeSampling)
{
	CCameraCollisionVolume cone;
	cone.build(CVector(0.f, 0.f, 0.f), CVector(10.f, 0.f, 0.f), 0.5f, true);
	// Across the axis: about the wall's distance.
	const float across = distanceTo(cone, wall(5.f, -3.f, 3.f, -3.f, 3.f));
	EXPECT_GE(across, 25.f);
	EXPECT_LT(across, 5.2f * 5.2f);
	// Grazing the border: counted nearly the full length away.
	const float grazing = distanceTo(cone, wall(5.f, 0.9f, 3.f, -3.f, 3.f));
	EXPECT_GT(grazing, 8.5f * 8.5f);
	EXPECT_LE(grazing, 100.f);
	// Outside the cone at that depth, though inside the box of the same radius at the far end.
	EXPECT_EQ(distanceTo(cone, wall(2.f, 0.6f, 3.f, -3.f, 3.f)), FLT_MAX);
	// Sampling only when it may lower the distance.
	EXPECT_EQ(distanceTo(cone, wall(5.f, -3.f, 3.f, -3.f, 3.f), 16.f), 16.f);
}

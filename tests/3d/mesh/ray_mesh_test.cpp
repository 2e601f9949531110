/*
 * Checks ray picking against triangle meshes at three levels. The first tests call the triangle
 * routine directly with vertices already in ray space, where the ray starts at the origin and runs
 * along +Z. The next ones go through a geometry that takes a world matrix, a start and a
 * direction, and must reduce to the same two outputs: the distance across the ray, 0 on a hit, and
 * the distance along it. The last test covers the triangle list and bounding box collected from a
 * mesh, which depend on its materials and, for MRM, on its LOD.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "bent_mesh.h"
#include "mesh_geom_fixture.h"
#include "mesh_mrm_fixture.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/ray_mesh.h"
#include "vyx/3d/shape.h"

using namespace VX3D;
using VXMISC::CMatrix;
using VXMISC::CVector;
using VXMISC::uint16;
using VXMISC::uint32;

TEST(RayMesh, TrianglesInRaySpace)
{
	// Triangle A at z = 5 around the ray; B, the same shape at z = 2, wound the other way.
	const std::vector<CVector> vertices = {CVector(-1, -1, 5), CVector(1, -1, 5), CVector(0, 1, 5), CVector(-1, -1, 2),
	                                       CVector(0, 1, 2), CVector(1, -1, 2),
	                                       // A triangle with a corner on the ray, and one with an edge along x = 0.
	                                       CVector(0, 0, 3), CVector(1, 0, 3), CVector(1, 1, 3), CVector(0, -1, 4),
	                                       CVector(0, 1, 4), CVector(1, 0, 4)};
	struct Case
	{
		const char* what;
		std::vector<uint32> triangles;
		float dist2D, distZ;
	};
	// The second case lists the farther triangle first (z = 5, then z = 2), so keeping the first
	// hit would fail. Its two windings are opposite, so culling by facing would lose one of them.
	const Case cases[] = {
	    {"one triangle", {0, 1, 2}, 0, 5},
	    {"the nearer of two", {0, 1, 2, 3, 4, 5}, 0, 2},
	    {"through a corner", {6, 7, 8}, 0, 3},
	    {"along an edge", {9, 10, 11}, 0, 4},
	};
	for (const Case& c : cases)
	{
		// Starting at -1, which no case expects, shows up an output that was left unwritten.
		float dist2D = -1, distZ = -1;
		EXPECT_TRUE(intersectRayWithTriangles(vertices, c.triangles, dist2D, distZ, true)) << c.what;
		EXPECT_EQ(dist2D, c.dist2D) << c.what;
		EXPECT_FLOAT_EQ(distZ, c.distZ) << c.what;
		std::vector<uint16> short16(c.triangles.begin(), c.triangles.end());
		// 16-bit indices must give the same depth, and a hit must still be found when the distance
		// across the ray is not asked for.
		EXPECT_TRUE(intersectRayWithTriangles(vertices, short16, dist2D, distZ, false)) << c.what;
		EXPECT_FLOAT_EQ(distZ, c.distZ) << c.what;
	}

	// A triangle behind the start still holds the ray, at 0.
	const std::vector<CVector> behind = {CVector(-1, -1, -3), CVector(1, -1, -3), CVector(0, 1, -3)};
	float dist2D, distZ;
	EXPECT_TRUE(intersectRayWithTriangles(behind, std::vector<uint32>{0, 1, 2}, dist2D, distZ, true));
	EXPECT_EQ(distZ, 0.f);

	// Two indices make no triangle, and only then is the result false here. A plain miss returns
	// true, so callers must read dist2D to tell a hit.
	EXPECT_FALSE(intersectRayWithTriangles(vertices, std::vector<uint32>{0, 1}, dist2D, distZ, true));
}

TEST(RayMesh, MissesGiveTheDistanceAcrossTheRay)
{
	// Nearest to the origin: an edge foot at (3, 0), or the corner (3, 4).
	const std::vector<CVector> edge = {CVector(3, -1, 0), CVector(3, 1, 0), CVector(5, 0, 0)};
	const std::vector<CVector> corner = {CVector(3, 4, 0), CVector(6, 4, 0), CVector(3, 8, 0)};
	// Degenerate in projection: skipped.
	const std::vector<CVector> flat = {CVector(0.5f, 0.5f, 0), CVector(0.5f, 0.5f, 1), CVector(2, 2, 0)};
	struct Case
	{
		const std::vector<CVector>* vertices;
		float expected;
	};
	// For the corner, sqrt(3 * 3 + 4 * 4) = 5. The flat triangle projects onto a line, so nothing
	// is measured and FLT_MAX stays.
	const Case cases[] = {{&edge, 3}, {&corner, 5}, {&flat, FLT_MAX}};
	for (const Case& c : cases)
	{
		float dist2D = -1, distZ = -1;
		EXPECT_TRUE(intersectRayWithTriangles(*c.vertices, std::vector<uint32>{0, 1, 2}, dist2D, distZ, true));
		EXPECT_FLOAT_EQ(dist2D, c.expected);
		EXPECT_EQ(distZ, 0.f);
		EXPECT_TRUE(intersectRayWithTriangles(*c.vertices, std::vector<uint32>{0, 1, 2}, dist2D, distZ, false));
		// With the flag off a miss reports FLT_MAX rather than a measured distance, yet it still
		// differs from the 0 of a hit.
		EXPECT_EQ(dist2D, FLT_MAX);
	}
}

TEST(RayMesh, FastIntersectPlacesTheGeometry)
{
	CShapeCpuGeometry geom;
	float dist2D, distZ;
	EXPECT_FALSE(geom.fastIntersect(CMatrix(), CVector::Zero, CVector(0, 0, 1), dist2D, distZ, true));
	geom.Vertices = {CVector(-1, -1, 0), CVector(1, -1, 0), CVector(0, 1, 0)};
	geom.Triangles = {0, 1, 2};

	CMatrix world;
	world.setPos(CVector(10, 0, 7));
	struct Case
	{
		CVector start, dir;
		bool hit;
		float dist;
	};
	// The world matrix puts the triangle at z = 7. Direction (0, 0, 3) still gives 7, not 7 / 3,
	// so distances don't scale with the direction's length. From z = 10 looking down, 10 - 7 = 3.
	const Case cases[] = {
	    {CVector(10, 0, 0), CVector(0, 0, 0), true, 7}, // a null direction is +Z
	    {CVector(10, 0, 0), CVector(0, 0, 3), true, 7},
	    {CVector(10, 0, 10), CVector(0, 0, -1), true, 3},
	    {CVector(0, 0, 0), CVector(0, 0, 1), false, std::sqrt(82.f)}, // nearest: the corner (9, -1)
	};
	for (const Case& c : cases)
	{
		EXPECT_TRUE(geom.fastIntersect(world, c.start, c.dir, dist2D, distZ, true));
		if (c.hit)
		{
			EXPECT_EQ(dist2D, 0.f);
			EXPECT_NEAR(distZ, c.dist, 1e-5f);
		}
		else
			EXPECT_NEAR(dist2D, c.dist, 1e-5f);
	}
}

TEST(RayMesh, RaysThroughSharedCornersAndEdgesHit)
{
	const VXTEST::CBentMesh mesh = VXTEST::bentMesh();
	CShapeCpuGeometry geom;
	geom.Vertices = mesh.Vertices;
	geom.Triangles = mesh.Triangles;
	int misses = 0;
	for (const VXTEST::CBentMeshRay& r : VXTEST::raysThroughSharedCornersAndEdges(mesh, 200))
	{
		float dist2D = -1, distZ = -1;
		ASSERT_TRUE(geom.fastIntersect(CMatrix(), r.Start, r.Aim - r.Start, dist2D, distZ, true));
		// The comparison with 0 is exact because a ray slipping between two neighbouring triangles
		// would leave only a tiny distance, which a tolerance would hide.
		if (dist2D == 0.f)
			EXPECT_NEAR(distZ, (r.Aim - r.Start).norm(), 1e-4f) << r.text();
		else if (misses++ == 0)
			ADD_FAILURE() << "missed " << r.text();
	}
	EXPECT_EQ(misses, 0);
}

TEST(ShapeTriangleList, CapturesOpaquePassesOnly)
{
	CMesh::CMeshBuild m =
	    VXTEST::makeStrip(2, CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
	// Moves one of the four triangles to a second material, so the expected counts split 3 to 1.
	m.Faces[3].MaterialId = 1;
	CMeshGeom plain;
	plain.build(m, 2);

	std::vector<CMaterial> materials(2);
	CShapeTriangleList list;
	list.build(plain, materials);
	EXPECT_EQ(list.Triangles.size(), 4u);
	EXPECT_EQ(list.BBox.getMin(), CVector(0, 0, 0));
	EXPECT_EQ(list.BBox.getMax(), CVector(2, 1, 0));

	// A blended material leaves its pass out; one whose id has no material is skipped.
	materials[1].setBlend(true);
	CShapeTriangleList opaque;
	opaque.build(plain, materials);
	EXPECT_EQ(opaque.Triangles.size(), 3u);
	CShapeTriangleList unknown;
	unknown.build(plain, std::vector<CMaterial>(1));
	EXPECT_EQ(unknown.Triangles.size(), 3u);

	materials[0].setBlend(true);
	CShapeTriangleList none;
	none.build(plain, materials);
	EXPECT_TRUE(none.Triangles.empty());
	EXPECT_EQ(none.BBox.getCenter(), CVector::Zero);
	EXPECT_EQ(none.BBox.getHalfSize(), CVector::Zero);

	none.swap(list);
	EXPECT_EQ(none.Triangles.size(), 4u);
	EXPECT_EQ(none.BBox.getMax(), CVector(2, 1, 0));
	EXPECT_TRUE(list.Triangles.empty());

	// An MRM geometry gives the triangles of its coarsest LOD.
	VXTEST::CMRMFixture fx(false);
	CMeshMRMGeom mrm;
	fx.build(mrm);
	CShapeTriangleList coarse;
	coarse.build(mrm, std::vector<CMaterial>(2));
	// Stops the test here if the count is wrong, since the next check indexes the first triangle.
	ASSERT_EQ(coarse.Triangles.size(), 1u);
	EXPECT_EQ(coarse.Triangles[0].V2, VXTEST::mrmPosition(2));
	EXPECT_EQ(coarse.BBox.getMax(), CVector(2, 4, 1));
}

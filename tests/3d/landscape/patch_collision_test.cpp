// The patch's collision queries: triangles and quad blocks inside a box, a block's corners, and
// the triangles of one quad.
#include <gtest/gtest.h>

#include "landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/zone.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

class PatchCollision : public VXTEST::CLandscapeTest
{
protected:
	PatchCollision() { Land.init(); }

	// A compiled one-patch zone of side 10 at the origin, with its z bulging by (s, t).
	const CPatch& addPatch(uint8 orderS, uint8 orderT)
	{
		CZone zone;
		CPatchInfo pi = VXTEST::makeSquarePatchInfo(0, 0, 10, orderS, orderT);
		pi.Patch.Interiors[0].z = 3;
		zone.build(1, {pi}, {});
		EXPECT_TRUE(Land.addZone(zone));
		return *Land.getZone(1)->getPatch(0);
	}

	static CAABBox box(const CVector& a, const CVector& b)
	{
		CAABBox bb;
		bb.setMinMax(a, b);
		return bb;
	}

	CLandscape Land;
};

TEST_F(PatchCollision, TrianglesInABox)
{
	const CPatch& pa = addPatch(2, 2);
	const CPatchIdent id(1, 0);
	const CAABBox all = box(CVector(-100, -100, -100), CVector(100, 100, 100));
	std::vector<CTrianglePatch> tris(1);
	pa.addTrianglesInBBox(id, all, tris, 0);
	ASSERT_EQ(tris.size(), 9u); // appended
	pa.addTrianglesInBBox(id, all, tris, 2);
	ASSERT_EQ(tris.size(), 9u + 128u);

	// Tile (0, 0) at level 0: two triangles over its corners, in patch coordinates.
	const CTrianglePatch& a = tris[1];
	const CTrianglePatch& b = tris[2];
	EXPECT_EQ(a.PatchId, id);
	EXPECT_EQ(a.Uv0.u, 0.f);
	EXPECT_EQ(a.Uv1.v, 0.5f);
	EXPECT_EQ(a.Uv2.u, 0.5f);
	EXPECT_EQ(a.V0, pa.computeVertex(0, 0));
	EXPECT_EQ(a.V1, pa.computeVertex(0, 0.5f));
	EXPECT_EQ(a.V2, pa.computeVertex(0.5f, 0.5f));
	EXPECT_EQ(b.V0, a.V2);
	EXPECT_EQ(b.V1, pa.computeVertex(0.5f, 0));
	EXPECT_EQ(b.V2, a.V0);
	EXPECT_EQ(b.Uv1.u, 0.5f);
	EXPECT_EQ(b.Uv1.v, 0.f);

	// A small box at the corner (10, 10) keeps only the tiles whose quads reach it.
	std::vector<CTrianglePatch> near;
	pa.addTrianglesInBBox(id, box(CVector(9.5f, 9.5f, -5), CVector(11, 11, 5)), near, 1);
	ASSERT_EQ(near.size(), 2u);
	EXPECT_EQ(near[0].Uv2.u, 1.f);
	EXPECT_EQ(near[0].Uv2.v, 1.f);
	// Away from the patch: nothing.
	pa.addTrianglesInBBox(id, box(CVector(50, 50, 0), CVector(60, 60, 1)), near, 2);
	EXPECT_EQ(near.size(), 2u);
}

TEST_F(PatchCollision, BlocksSplitAlongTheLongerSide)
{
	const CPatch& pa = addPatch(8, 2);
	std::vector<CPatchBlockIdent> blocks;
	pa.addPatchBlocksInBBox(CPatchIdent(1, 0), box(CVector(-100, -100, -100), CVector(100, 100, 100)), blocks);
	ASSERT_EQ(blocks.size(), 2u);
	for (uint i = 0; i < 2; ++i)
	{
		EXPECT_EQ(blocks[i].S0, 4 * i);
		EXPECT_EQ(blocks[i].S1, 4 * i + 4);
		EXPECT_EQ(blocks[i].T0, 0);
		EXPECT_EQ(blocks[i].T1, 2);
		EXPECT_EQ(blocks[i].OrderS, 8);
		EXPECT_EQ(blocks[i].OrderT, 2);
		EXPECT_EQ(blocks[i].PatchId, CPatchIdent(1, 0));
	}
	// A box over the last tiles only: the second block.
	blocks.clear();
	pa.addPatchBlocksInBBox(CPatchIdent(1, 0), box(CVector(9.9f, 2, -1), CVector(12, 3, 1)), blocks);
	ASSERT_EQ(blocks.size(), 1u);
	EXPECT_EQ(blocks[0].S0, 4);

	// The box of the control points, one unit larger every side.
	const CAABBox bb = pa.buildBBox();
	EXPECT_EQ(bb.getMin(), CVector(-1, -1, -1));
	EXPECT_EQ(bb.getMax(), CVector(11, 11, 4));
}

TEST_F(PatchCollision, QuadBlockCornersAndTileTriangles)
{
	const CPatch& pa = addPatch(8, 2);
	CPatchQuadBlock qb;
	qb.PatchBlockId.PatchId = CPatchIdent(1, 0);
	qb.PatchBlockId.OrderS = 8;
	qb.PatchBlockId.OrderT = 2;
	qb.PatchBlockId.S0 = 4;
	qb.PatchBlockId.S1 = 8;
	qb.PatchBlockId.T0 = 0;
	qb.PatchBlockId.T1 = 2;
	pa.fillPatchQuadBlock(qb);
	for (uint i = 0; i <= 2; ++i)
		for (uint j = 0; j <= 4; ++j)
			EXPECT_EQ(qb.Vertices[j + 5 * i], pa.computeContinousVertex(float(4 + j) / 8, float(i) / 2)) << i << j;

	// Quad 5 of a block at (4, 8) is tile (5, 9), from vertices 6, 11, 12 and 7.
	CPatchQuadBlock q;
	q.PatchBlockId.PatchId = CPatchIdent(3, 4);
	q.PatchBlockId.OrderS = q.PatchBlockId.OrderT = 16;
	q.PatchBlockId.S0 = 4;
	q.PatchBlockId.S1 = 8;
	q.PatchBlockId.T0 = 8;
	q.PatchBlockId.T1 = 12;
	for (uint v = 0; v < 25; ++v)
		q.Vertices[v] = CVector(float(v), 0, 0);
	CTrianglePatch tris[2];
	q.buildTileTriangles(5, tris);
	EXPECT_EQ(tris[0].V0.x, 6);
	EXPECT_EQ(tris[0].V1.x, 11);
	EXPECT_EQ(tris[0].V2.x, 12);
	EXPECT_EQ(tris[1].V0.x, 12);
	EXPECT_EQ(tris[1].V1.x, 7);
	EXPECT_EQ(tris[1].V2.x, 6);
	EXPECT_EQ(tris[0].Uv0.u, 5.f / 16);
	EXPECT_EQ(tris[0].Uv0.v, 9.f / 16);
	EXPECT_EQ(tris[0].Uv2.u, 6.f / 16);
	EXPECT_EQ(tris[0].Uv2.v, 10.f / 16);
	EXPECT_EQ(tris[1].Uv1.u, 6.f / 16);
	EXPECT_EQ(tris[1].Uv1.v, 9.f / 16);
	EXPECT_EQ(tris[1].PatchId, CPatchIdent(3, 4));

	// A block that does not fit its patch is refused and left as it was.
	VXTEST::CAssertCounter asserts;
	CPatchQuadBlock bad = qb;
	bad.PatchBlockId.S1 = 9;
	bad.Vertices[0] = CVector(7, 7, 7);
	pa.fillPatchQuadBlock(bad);
	EXPECT_EQ(bad.Vertices[0], CVector(7, 7, 7));
	EXPECT_GT(asserts.count(), 0u);
}

TEST_F(PatchCollision, BorderCornersFollowTheLoadedNeighbour)
{
	CZone left, right;
	VXTEST::buildRowZone(left, 1, 0, -1, 2);
	VXTEST::buildRowZone(right, 2, 1, 1, -1);
	{
		std::vector<CPatchInfo> infos;
		std::vector<CBorderVertex> borders;
		right.extractPatchInfos(infos, borders);
		infos[0].Patch.Tangents[0].z = 4;
		infos[0].Patch.Tangents[1].z = 4;
		right.build(2, infos, borders, 0);
	}
	ASSERT_TRUE(Land.addZone(right));
	ASSERT_TRUE(Land.addZone(left));
	const CPatch& r = *Land.getZone(2)->getPatch(0);
	const CPatch& l = *Land.getZone(1)->getPatch(0);
	CPatchQuadBlock qr, ql;
	for (CPatchQuadBlock* q : {&qr, &ql})
	{
		q->PatchBlockId.OrderS = q->PatchBlockId.OrderT = 2;
		q->PatchBlockId.S1 = q->PatchBlockId.T1 = 2;
	}
	r.fillPatchQuadBlock(qr);
	l.fillPatchQuadBlock(ql);
	// Right's column 0 meets left's column 2: the same positions, between both surfaces.
	for (uint i = 0; i <= 2; ++i)
	{
		EXPECT_NEAR((qr.Vertices[5 * i] - ql.Vertices[2 + 5 * i]).norm(), 0, 1e-5f) << i;
		if (i == 1)
		{
			EXPECT_LT(qr.Vertices[5 * i].z, r.computeVertex(0, 0.5f).z);
		}
	}
}

} // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"

using namespace VXMISC;
using namespace VX3D;
using VXTEST::makeSquarePatchInfo;

namespace
{

class PatchCompile : public VXTEST::CLandscapeTest
{
protected:
	PatchCompile() { Land.init(); }

	CLandscape Land;
};

} // namespace

TEST_F(PatchCompile, LevelsRootsAndErrorSizeFollowTheOrders)
{
	const struct
	{
		uint8 S, T;
		sint32 Tile, TessBlock, Square;
		// The corners of Son0 (base, left, right) and Son1's base.
		int Base0, Left0, Right0, Base1;
	} cases[] = {{2, 2, 2, 0, 0, 1, 2, 0, 3},
	             {2, 16, 5, 3, 3, 0, 1, 3, 2},
	             {16, 2, 5, 3, 3, 1, 2, 0, 3},
	             {16, 16, 8, 6, 0, 1, 2, 0, 3}};
	for (const auto& c : cases)
	{
		CZone zone;
		zone.build(1, {makeSquarePatchInfo(0, 0, 8, c.S, c.T)}, {});
		ASSERT_TRUE(Land.addZone(zone));
		const CPatch& pa = *Land.getZone(1)->getPatch(0);
		EXPECT_EQ(pa.TileLimitLevel, c.Tile);
		EXPECT_EQ(pa.TessBlockLimitLevel, c.TessBlock);
		EXPECT_EQ(pa.SquareLimitLevel, c.Square);
		// A flat square of side a has the error size a * a; each root half of it.
		EXPECT_NEAR(pa.ErrorSize, 64.f, 1e-2f);
		EXPECT_EQ(pa.Son0->FaceSize, pa.ErrorSize / 2);
		EXPECT_EQ(pa.Son0->VBase, pa.BaseVertices[c.Base0]);
		EXPECT_EQ(pa.Son0->VLeft, pa.BaseVertices[c.Left0]);
		EXPECT_EQ(pa.Son0->VRight, pa.BaseVertices[c.Right0]);
		EXPECT_EQ(pa.Son1->VBase, pa.BaseVertices[c.Base1]);
		EXPECT_EQ(pa.Son0->FVBase, &pa.BaseFarVertices[c.Base0]);
		EXPECT_EQ(pa.Son0->FBase, pa.Son1);
		EXPECT_EQ(pa.Son1->FBase, pa.Son0);
		EXPECT_EQ(pa.Son0->FLeft, nullptr);
		EXPECT_EQ(pa.Son0->isRectangular(), c.Square > 0);
		// Each corner's far vertex carries it at its param.
		EXPECT_EQ(pa.BaseFarVertices[2].Source, pa.BaseVertices[2]);
		EXPECT_EQ(pa.BaseFarVertices[2].Param, CParamCoord(uint16(0x8000), uint16(0x8000)));
		EXPECT_EQ(pa.BaseVertices[1]->EndPos, pa.computeVertex(0, 1));
		EXPECT_EQ(pa.BaseVertices[1]->LargestFaceSize, 1.f);
		EXPECT_NEAR(pa.BaseVertices[2]->Pos.x, 8.f, 1e-3f);
		// Half the diagonal of the square, or of the rectangle's long side and its diagonal.
		EXPECT_NEAR(pa.Son0->SplitRadius, c.Square ? std::sqrt(80.f) : std::sqrt(32.f), 1e-3f);
		EXPECT_TRUE(pa.isRenderClipped());
		EXPECT_EQ(pa.NumRenderableFaces, 2);
		Land.removeZone(1);
	}
	// A given error size is kept.
	CPatchInfo pi = makeSquarePatchInfo(0, 0, 8);
	pi.TessErrorSize = 3;
	CZone zone;
	zone.build(1, {pi}, {});
	ASSERT_TRUE(Land.addZone(zone));
	EXPECT_EQ(Land.getZone(1)->getPatch(0)->ErrorSize, 3.f);
}

TEST_F(PatchCompile, ReleaseGivesTheRootsBackAndHidesThePatch)
{
	CPatchInfo apart = makeSquarePatchInfo(30, 0, 10);
	for (int c = 0; c < 4; ++c)
		apart.BaseVertices[c] = uint16(4 + c);
	CZone zone;
	zone.build(1, {makeSquarePatchInfo(0, 0, 10), apart}, {});
	TZoneMap zones;
	zone.compile(&Land, zones);
	EXPECT_EQ(Land.getNumTessFaces(), 4);
	// Patch 1 is shown once (x < 20 is outside), patch 0 never.
	zone.clip({CPlane(-1, 0, 0, 20)});
	EXPECT_TRUE(zone.getPatch(0)->isRenderClipped());
	EXPECT_FALSE(zone.getPatch(1)->isRenderClipped());
	zone.release(zones);
	for (sint i = 0; i < 2; ++i)
	{
		const CPatch& pa = *zone.getPatch(i);
		EXPECT_EQ(pa.Zone, nullptr);
		EXPECT_EQ(pa.Son0, nullptr);
		EXPECT_TRUE(zone.getPatchRenderClipped().get(i));
		EXPECT_TRUE(zone.getPatchOldRenderClipped().get(i));
		// The stored record stays.
		EXPECT_EQ(pa.OrderS, 2);
		EXPECT_EQ(pa.Tiles.size(), 4u);
	}
	EXPECT_EQ(zone.getPatch(1)->Far0, -1);
	EXPECT_EQ(Land.getNumTessFaces(), 0);
}

TEST_F(PatchCompile, TheUnpackCacheForgetsAReleasedPatch)
{
	CPatchInfo right = makeSquarePatchInfo(10, 0, 10);
	for (int c = 0; c < 4; ++c)
		right.BaseVertices[c] = uint16(4 + c);
	CZone zone;
	zone.build(1, {makeSquarePatchInfo(0, 0, 10), right}, {});
	TZoneMap zones;
	zone.compile(&Land, zones);
	CPatch& a = *zone.getPatch(0);
	CPatch& b = *zone.getPatch(1);
	// One cache for all patches, unpacked for whichever is asked.
	EXPECT_EQ(a.unpackIntoCache(), b.unpackIntoCache());
	EXPECT_NEAR(b.computeVertex(1, 0).x, 20.f, 1e-3f);
	EXPECT_NEAR(a.computeVertex(1, 0).x, 10.f, 1e-3f);
	EXPECT_NEAR(a.unpackIntoCache()->Vertices[3].x, 10.f, 1e-3f);

	// The same patch, at the same address, with other points once released: its corners come
	// from the new points.
	zone.release(zones);
	std::swap(a.Vertices[0], a.Vertices[3]);
	zone.compile(&Land, zones);
	EXPECT_NEAR(a.BaseVertices[3]->EndPos.x, 0.f, 1e-3f);
	EXPECT_NEAR(a.BaseVertices[0]->EndPos.x, 10.f, 1e-3f);
	zone.release(zones);
}

TEST_F(PatchCompile, TheTileUnderACoordinateIsTheNearest)
{
	CPatch pa;
	pa.OrderS = 2;
	pa.OrderT = 4;
	pa.Tiles.resize(8);
	const struct
	{
		float U, V;
		size_t Index;
	} cases[] = {{0.49f, 0, 1}, {1.f, 0, 1}, {0.2f, 0, 0}, {-3.f, -1, 0}, {0, 0.3f, 2}, {0.7f, 0.95f, 7}, {5, 5, 7}};
	for (const auto& c : cases)
		EXPECT_EQ(pa.getTileElement(CVector2f(c.U, c.V)), &pa.Tiles[c.Index]) << c.U << " " << c.V;
	EXPECT_EQ(pa.getOrderForEdge(0), 4);
	EXPECT_EQ(pa.getOrderForEdge(1), 2);
	pa.Flags = 0;
	pa.setSmoothFlag(2, true);
	EXPECT_EQ(pa.Flags, 0x10);
	EXPECT_TRUE(pa.getSmoothFlag(2));
	EXPECT_FALSE(pa.getSmoothFlag(1));
}

// The debug drawing of an instance group's clusters and portals on the recording driver.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "driver_null.h"
#include "test_font.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/font_manager.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/portal.h"
#include "vyx/3d/text_context.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

class ClusterDebugDisplay : public testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(drv.init(0, nullptr));
		ASSERT_TRUE(drv.setDisplay(0, CDisplayMode(800, 600, 32, true, false, 0, -1), true, true));
		// The text context draws through this driver and font manager, so name draws land in the
		// same log as the cluster geometry.
		text.init(&drv, &fonts);
		text.setFontGenerator(VX3DTEST::ScalableTestFont);
		text.setFontSize(17);
	}
	void TearDown() override
	{
		// The font manager is invalidated while the driver is still up; the release comes after.
		fonts.invalidate();
		EXPECT_TRUE(drv.release());
	}
	// Builds a cluster directly from its planes and world box, without a scene. The test owns the
	// result and hands the group a plain pointer, so it must keep the cluster alive while the
	// group draws.
	std::unique_ptr<CCluster> cluster(std::vector<CPlane> planes, const CVector& centre, const CVector& halfSize,
	                                  const char* name = "")
	{
		auto c = std::make_unique<CCluster>();
		c->_Volume = std::move(planes);
		c->WorldBox.setCenter(centre);
		c->WorldBox.setHalfSize(halfSize);
		c->ClusterName = name;
		return c;
	}
	static std::vector<CVector> positions(const CDriverNull::CDrawRecord& draw)
	{
		// Treats the vertex bytes as tightly packed positions, so it suits only draws whose format
		// holds nothing else. It returns the whole buffer, which may be more than the draw's
		// indices use.
		std::vector<CVector> result(draw.Vertices.size() / sizeof(CVector));
		if (!result.empty())
			std::memcpy(result.data(), draw.Vertices.data(), result.size() * sizeof(CVector));
		return result;
	}

	CDriverNull drv;
	CFontManager fonts;
	CTextContext text;
	CInstanceGroup group;
};

} // namespace

TEST_F(ClusterDebugDisplay, AGroupOutOfASceneDrawsNothing)
{
	drv.clearLogs();
	// No cluster has been added, so there is nothing to draw, and the font size must come back
	// unchanged on this path too.
	group.drawClusterDebug(&drv, &text);
	EXPECT_TRUE(drv.getDraws().empty());
	EXPECT_EQ(text.getFontSize(), 17u);
	group.drawClusterDebug(nullptr, &text); // no driver: nothing either
}

TEST_F(ClusterDebugDisplay, AOnePlaneClusterDrawsOneSquareTwice)
{
	// The plane z = 1 with an unnormalised normal; the box's half-size has length 5.
	auto c = cluster({CPlane(0, 0, 2, -2)}, CVector(1, 2, 7), CVector(3, 4, 0));
	// A null entry must be skipped: the four draws counted below all come from the real cluster.
	group.addClusterModel(nullptr);
	group.addClusterModel(c.get());
	drv.clearLogs();
	// Without a text context the geometry is still drawn.
	group.drawClusterDebug(&drv, nullptr);
	const std::vector<CDriverNull::CDrawRecord>& draws = drv.getDraws();
	ASSERT_EQ(draws.size(), 4u); // faces and outlines, in two passes; no portal
	// The first pass ignores depth, so hidden parts show; the second draws over it where the depth
	// test passes.
	const CMaterial::TZFunc zfuncs[] = {CMaterial::ZAlways, CMaterial::ZLessEqual};
	for (int pass = 0; pass < 2; ++pass)
	{
		SCOPED_TRACE(pass);
		const CDriverNull::CDrawRecord& faces = draws[2 * pass];
		const CDriverNull::CDrawRecord& lines = draws[2 * pass + 1];
		EXPECT_EQ(faces.Kind, CDriverNull::DrawTriangles);
		EXPECT_EQ(faces.Count, 2u);
		// Two triangles fanned from corner 0, while the outline's index pairs walk the same four
		// corners and close back to 0.
		EXPECT_EQ(faces.Indices, (std::vector<uint32>{0, 1, 2, 0, 2, 3}));
		EXPECT_EQ(faces.Material.ZFunc, zfuncs[pass]);
		EXPECT_EQ(faces.Material.Color, CRGBA(255, 128, 255, 50));
		EXPECT_EQ(faces.Material.SrcBlend, CMaterial::BlendSrcAlpha);
		EXPECT_EQ(faces.Material.DstBlend, CMaterial::BlendInvSrcAlpha);
		EXPECT_EQ(lines.Kind, CDriverNull::DrawLines);
		EXPECT_EQ(lines.Indices, (std::vector<uint32>{0, 1, 1, 2, 2, 3, 3, 0}));
		EXPECT_EQ(lines.Material.Color, CRGBA(0, 0, 0, 50));
		EXPECT_EQ(lines.Material.ZFunc, zfuncs[pass]);
	}
	const std::vector<CVector> square = positions(draws[0]);
	ASSERT_GE(square.size(), 4u);
	float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
	for (int v = 0; v < 4; ++v)
	{
		// The plane 2z - 2 = 0 is z = 1, so the normal's length of 2 must not shift the square.
		EXPECT_FLOAT_EQ(square[v].z, 1.f);
		minX = std::min(minX, square[v].x);
		maxX = std::max(maxX, square[v].x);
		minY = std::min(minY, square[v].y);
		maxY = std::max(maxY, square[v].y);
	}
	// The square is centred on the box centre moved onto the plane, (1, 2, 1), and reaches ten
	// times the half-size length each way: 10 * 5 = 50, so x runs from -49 to 51 and y from -48 to
	// 52.
	EXPECT_FLOAT_EQ(minX, -49.f);
	EXPECT_FLOAT_EQ(maxX, 51.f);
	EXPECT_FLOAT_EQ(minY, -48.f);
	EXPECT_FLOAT_EQ(maxY, 52.f);
}

TEST_F(ClusterDebugDisplay, BoxFacesPortalsAndNamesWithTheFontSizeRestored)
{
	// The unit box: each face square is cut down to the box's face by the other planes.
	auto c = cluster({CPlane(1, 0, 0, -1), CPlane(-1, 0, 0, -1), CPlane(0, 1, 0, -1), CPlane(0, -1, 0, -1),
	                  CPlane(0, 0, 1, -1), CPlane(0, 0, -1, -1)},
	                 CVector(0, 0, 0), CVector(1, 1, 1), "hall");
	auto empty = cluster({CPlane(1, 0, 0, -1)}, CVector(0, 0, 0), CVector(1, 1, 1));
	CPortal door;
	// A square in the box's x = 1 face, half as wide as the face, with four corners.
	ASSERT_TRUE(door.setPolygon(
	    {CVector(1, -0.5f, -0.5f), CVector(1, 0.5f, -0.5f), CVector(1, 0.5f, 0.5f), CVector(1, -0.5f, 0.5f)}));
	CMatrix identity;
	identity.identity();
	door.applyMatrix(identity);
	// Linked to the box alone, so the second cluster has no portal draws.
	c->linkPortal(&door);
	group.addClusterModel(c.get());
	group.addClusterModel(empty.get());
	drv.clearLogs();
	group.drawClusterDebug(&drv, &text);
	// Drawing the name may change the size of the shared text context; the caller must get its own
	// back.
	EXPECT_EQ(text.getFontSize(), 17u);

	const std::vector<CDriverNull::CDrawRecord>& draws = drv.getDraws();
	// The box: faces, outlines, portal, portal outline, twice; the one-plane cluster: two draws,
	// twice; then the name of the box (the empty name draws nothing).
	ASSERT_EQ(draws.size(), 8u + 4u + 1u);
	// Six faces of two triangles make 12, and six outlines of four segments make 24. The portal's
	// single polygon gives 2 and 4.
	EXPECT_EQ(draws[0].Count, 12u);
	EXPECT_EQ(draws[1].Count, 24u);
	EXPECT_EQ(draws[2].Count, 2u);
	EXPECT_EQ(draws[2].Material.Color, CRGBA(128, 255, 128, 25));
	EXPECT_EQ(draws[3].Count, 4u);
	// Uncut squares would reach about 17 from the centre, ten times the half-size length of 1.73.
	// The margin above 1 allows for rounding in the cuts.
	for (const CVector& v : positions(draws[0]))
	{
		EXPECT_LE(std::fabs(v.x), 1.0001f);
		EXPECT_LE(std::fabs(v.y), 1.0001f);
		EXPECT_LE(std::fabs(v.z), 1.0001f);
	}
	// The name comes after both passes, as one quad for each letter.
	EXPECT_EQ(draws.back().Kind, CDriverNull::DrawRawQuads);
	EXPECT_EQ(draws.back().Count, 4u); // "hall"
}

// The water environment map: faces rendered over the update period, the projection after the
// fifth face, and the flatten mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "driver_null.h"
#include "vyx/3d/water_env_map.h"
#include "vyx/misc/string_common.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

class CRecordingEnvMap : public CWaterEnvMap
{
public:
	std::vector<std::pair<uint32, double>> Faces;
	void render(uint32 face, double time) override { Faces.emplace_back(face, time); }
};

class WaterEnvMapTest : public ::testing::Test
{
protected:
	void SetUp() override { ASSERT_TRUE(Drv.init(0, nullptr)); }
	void TearDown() override { Drv.release(); }

	// The faces and projections of one update.
	std::pair<std::vector<uint32>, uint32> update(double time)
	{
		Map.Faces.clear();
		Drv.clearLogs();
		Map.update(time, Drv);
		std::vector<uint32> faces;
		for (const auto& f : Map.Faces)
			faces.push_back(f.first);
		uint32 projections = 0;
		for (const CDriverNull::CDrawRecord& d : Drv.getDraws())
			if (d.Kind == CDriverNull::DrawTriangles && d.Count == CWaterEnvMap::FVBNumTriangles)
				++projections;
		return {faces, projections};
	}

	CDriverNull Drv;
	CRecordingEnvMap Map;
};

using Faces = std::vector<uint32>;

} // namespace

TEST_F(WaterEnvMapTest, NoUpdateTimeRefreshesEverythingAtEachNewTime)
{
	Map.init(16, 32, 0, Drv);
	EXPECT_EQ(Map.getCubeMap()->getWidth(), 16u);
	EXPECT_EQ(Map.getProjection2D()->getWidth(), 32u);
	EXPECT_TRUE(Map.getCubeMap()->getRenderTarget());
	for (double t : {0.0, 0.25})
	{
		const auto r = update(t);
		EXPECT_EQ(r.first, (Faces{0, 1, 2, 3, 4})) << t;
		EXPECT_EQ(r.second, 1u) << t;
		for (const auto& f : Map.Faces)
			EXPECT_EQ(f.second, t);
		// Each face into its cube face, then the projection, then back to the screen.
		const auto& log = Drv.getCallLog();
		std::vector<std::string> targets;
		for (const std::string& line : log)
			if (line.rfind("setRenderTarget", 0) == 0)
				targets.push_back(line);
		ASSERT_EQ(targets.size(), 7u);
		EXPECT_EQ(targets[0], "setRenderTarget texture 0 0 16 16 0 0");
		EXPECT_EQ(targets[4], "setRenderTarget texture 0 0 16 16 0 4");
		EXPECT_EQ(targets[5], "setRenderTarget texture 0 0 32 32 0 0");
		EXPECT_EQ(targets[6], "setRenderTarget frame 0 0 0 0 0 0");
	}
	// The same time again: nothing.
	const auto again = update(0.25);
	EXPECT_TRUE(again.first.empty());
	EXPECT_EQ(again.second, 0u);
}

TEST_F(WaterEnvMapTest, OneFacePerTickProjectingWithTheFifth)
{
	Map.init(8, 8, 6, Drv);
	// The first update after init renders the whole cycle at once.
	auto r = update(0.5);
	EXPECT_EQ(r.first, (Faces{0, 1, 2, 3, 4}));
	EXPECT_EQ(r.second, 1u);
	// Then one face per second, all of a cycle at the time of its first face.
	for (uint32 k = 0; k < 5; ++k)
	{
		r = update(1.5 + k);
		EXPECT_EQ(r.first, (Faces{k})) << k;
		EXPECT_EQ(Map.Faces.at(0).second, 1.5) << k;
		EXPECT_EQ(r.second, k == 4 ? 1u : 0u) << k;
	}
	// Skipped ticks render several faces, never past the fifth, and nothing carries over.
	r = update(8.5);
	EXPECT_EQ(r.first, (Faces{0, 1, 2}));
	r = update(15.5);
	EXPECT_EQ(r.first, (Faces{3, 4}));
	EXPECT_EQ(r.second, 1u);
	r = update(16.5);
	EXPECT_EQ(r.first, (Faces{0}));
	// Within a tick nothing is due.
	r = update(16.9);
	EXPECT_TRUE(r.first.empty());
	// Invalidated: the next update renders every face again.
	Map.invalidate();
	r = update(17.0);
	EXPECT_EQ(r.first, (Faces{0, 1, 2, 3, 4}));
	EXPECT_EQ(r.second, 1u);
}

TEST_F(WaterEnvMapTest, TheFlattenMeshLooksUpTheUpperHalf)
{
	Map.init(8, 8, 0, Drv);
	Map.setAlpha(100);
	update(1.0);
	const CDriverNull::CDrawRecord* draw = nullptr;
	for (const CDriverNull::CDrawRecord& d : Drv.getDraws())
		if (d.Count == CWaterEnvMap::FVBNumTriangles)
			draw = &d;
	ASSERT_NE(draw, nullptr);
	EXPECT_EQ(draw->Material.Textures[0], Map.getCubeMap());
	EXPECT_EQ(draw->Material.ZFunc, CMaterial::ZAlways);
	ASSERT_EQ(draw->Indices.size(), 3 * CWaterEnvMap::FVBNumTriangles);
	for (uint32 i : draw->Indices)
		EXPECT_LT(i, CWaterEnvMap::FVBNumVertices);
	ASSERT_EQ(draw->VertexSize, 24u);
	ASSERT_GE(draw->Vertices.size(), size_t(24) * CWaterEnvMap::FVBNumVertices);
	const auto vertex = [&](uint32 ring, uint32 sector, float(&out)[6])
	{ std::memcpy(out, draw->Vertices.data() + 24 * CWaterEnvMap::getFVBVertex(ring, sector), sizeof(out)); };
	for (uint32 sector = 0; sector < CWaterEnvMap::FVBNumSectors; ++sector)
		for (uint32 ring = 0; ring <= CWaterEnvMap::FVBNumSections; ++ring)
		{
			float v[6];
			vertex(ring, sector, v);
			EXPECT_FLOAT_EQ(v[1], 0.5f);
			// Unit directions of the upper half: cube-space y is the world's z.
			EXPECT_NEAR(v[3] * v[3] + v[4] * v[4] + v[5] * v[5], 1.f, 1e-5f);
			EXPECT_GE(v[4], -1e-6f);
			const float radius = ring == CWaterEnvMap::FVBNumSections
			                         ? std::max(std::fabs(v[0]), std::fabs(v[2]))
			                         : std::hypot(v[0], v[2]) * 9.f / float(std::max(ring, 1u));
			EXPECT_NEAR(radius, ring == 0 ? 0.f : 1.f, 1e-5f) << ring << " " << sector;
		}
	// The centre looks straight up; the horizon ring at radius 1 looks along its direction.
	float c[6], h[6];
	vertex(0, 0, c);
	EXPECT_NEAR(c[4], 1.f, 1e-6f);
	vertex(9, 0, h);
	EXPECT_NEAR(h[4], 0.f, 1e-6f);
	EXPECT_NEAR(h[3], -h[0], 1e-5f);
	EXPECT_NEAR(h[5], -h[2], 1e-5f);
}

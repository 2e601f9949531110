#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/patchdlm_context.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/texture_dlm.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

CPointLight pointLight(const CVector& pos, float attBegin, float attEnd, CRGBA diffuse = CRGBA(255, 255, 255))
{
	CPointLight l;
	l.setPosition(pos);
	l.setupAttenuation(attBegin, attEnd);
	l.setDiffuse(diffuse);
	return l;
}

class PatchDLMContext : public VXTEST::CLandscapeTest
{
protected:
	PatchDLMContext() { Land.init(); }
	~PatchDLMContext() override { Land.clear(); }

	// A flat patch of side 10 at the origin, facing -z, tile colours 0x8410 (half of each channel).
	CPatch& addPatch(uint8 s, uint8 t, uint16 id = 1)
	{
		CPatchInfo pi = VXTEST::makeSquarePatchInfo(0, 0, 10, s, t);
		for (CTileColor& c : pi.TileColors)
			c.Color = 0x8410;
		CZone zone;
		zone.build(id, {pi}, {});
		EXPECT_TRUE(Land.addZone(zone));
		return *Land.getZone(id)->getPatch(0);
	}

	CRGBA texel(uint x, uint y) const
	{
		const CTextureDLM& tex = *Land.getDynamicLightmap();
		return reinterpret_cast<const CRGBA*>(tex.getPixels(0).getPtr())[y * tex.getWidth() + x];
	}

	CLandscape Land;
};

TEST(PatchDLMPointLight, CompileBoundsTheLight)
{
	CPatchDLMPointLight pl;
	// No falloff: reaches the landscape's maximum, falling off over its last hundredth.
	pl.compile(pointLight(CVector(1, 2, 3), 0, 0), CRGBA(255, 255, 255), 30);
	EXPECT_FLOAT_EQ(pl.AttEnd, 30);
	EXPECT_FLOAT_EQ(pl.AttBegin, 29.7f);
	EXPECT_EQ(pl.BSphere.Center, CVector(1, 2, 3));
	EXPECT_FLOAT_EQ(pl.BSphere.Radius, 30);
	EXPECT_EQ(pl.BBox.getHalfSize(), CVector(30, 30, 30));
	EXPECT_FALSE(pl.IsSpot);
	// White on a white material stays 255; on 127 it halves.
	EXPECT_EQ(pl.ColorR, 255);
	pl.compile(pointLight(CVector(0, 0, 0), 5, 50, CRGBA(200, 100, 255)), CRGBA(127, 255, 0), 30);
	EXPECT_EQ(pl.ColorR, 100);
	EXPECT_EQ(pl.ColorG, 100);
	EXPECT_EQ(pl.ColorB, 0);
	// A longer light is cut at the maximum; its start stays when below.
	EXPECT_FLOAT_EQ(pl.AttEnd, 30);
	EXPECT_FLOAT_EQ(pl.AttBegin, 5);

	CPointLight spot = pointLight(CVector(0, 0, 10), 0, 20);
	spot.setType(CPointLight::SpotLight);
	spot.setupSpotDirection(CVector(0, 0, -1));
	// Wider than a half space: the sphere is the point light's.
	spot.setupSpotAngle(1.7f, 1.8f);
	pl.compile(spot, CRGBA(255, 255, 255), 30);
	EXPECT_TRUE(pl.IsSpot);
	EXPECT_EQ(pl.BSphere.Center, CVector(0, 0, 10));
	EXPECT_FLOAT_EQ(pl.BSphere.Radius, 20);
	// Narrow: centred on the axis, enclosing the cone's tip and its cap.
	spot.setupSpotAngle(0.2f, 0.3f);
	pl.compile(spot, CRGBA(255, 255, 255), 30);
	EXPECT_NEAR(pl.BSphere.Center.x, 0, 1e-5f);
	EXPECT_LT(pl.BSphere.Center.z, 10);
	EXPECT_GE(pl.BSphere.Radius + 1e-4f, (pl.BSphere.Center - CVector(0, 0, 10)).norm());
	EXPECT_GE(pl.BSphere.Radius + 1e-4f, (pl.BSphere.Center - CVector(0, 0, -10)).norm());
	EXPECT_LT(pl.BSphere.Radius, 20);
}

TEST_F(PatchDLMContext, ClustersVerticesAndTextureSpace)
{
	struct Case
	{
		uint8 S, T;
		size_t Clusters;
		uint32 TopSkip;
	};
	const Case cases[] = {
	    {16, 16, 64 + 16 + 4, 20}, {8, 8, 16 + 4, 4}, {4, 4, 4, 0}, {2, 2, 1, 0}, {16, 2, 8 + 4 + 2, 6}};
	uint16 id = 1;
	for (const Case& c : cases)
	{
		CPatch& pa = addPatch(c.S, c.T, id++);
		pa.addRefDLMContext();
		const CPatchDLMContext* ctx = pa.getDLMContext();
		ASSERT_NE(ctx, nullptr);
		EXPECT_EQ(ctx->getClusters().size(), c.Clusters) << int(c.S) << "x" << int(c.T);
		EXPECT_EQ(ctx->getClusters()[0].SkipCount, c.TopSkip) << int(c.S) << "x" << int(c.T);
		EXPECT_EQ(ctx->getVertices().size(), size_t(c.S + 1) * (c.T + 1));
		// The last vertex is the far corner, with the surface normal.
		EXPECT_NEAR((ctx->getVertices().back().Pos - CVector(10, 10, 0)).norm(), 0, 1e-4f);
		EXPECT_NEAR(ctx->getVertices().back().Normal.z, -1, 1e-4f);
		// Patch corners map to the centres of the slot's corner texels.
		float us, vs, ub, vb;
		ASSERT_TRUE(pa.getDLMUvScaleBias(us, vs, ub, vb));
		EXPECT_FLOAT_EQ(ub * 512, float(ctx->TexX) + 0.5f);
		EXPECT_FLOAT_EQ((ub + us) * 512, float(ctx->TexX + c.S) + 0.5f);
		EXPECT_FLOAT_EQ((vb + vs) * 256, float(ctx->TexY + c.T) + 0.5f);
		EXPECT_LE(ctx->UMin8, ctx->UMax8);
		EXPECT_EQ(ctx->UMin8, uint8(std::ceil(ub * 255)));
	}
	// The leaves of a 16 x 2 patch follow their parents: node, node, leaf, leaf, node, leaf, leaf, node...
	const std::vector<CPatchDLMContext::CCluster>& cl = Land.getZone(5)->getPatch(0)->getDLMContext()->getClusters();
	EXPECT_EQ(cl[1].SkipCount, 2u);
	EXPECT_EQ(cl[2].SkipCount, 0u);
	EXPECT_EQ(cl[2].X, 0);
	EXPECT_EQ(cl[3].X, 1);
	EXPECT_EQ(cl[7].SkipCount, 6u);
	EXPECT_EQ(cl[9].X, 4);
	EXPECT_EQ(Land.getPatchDLMContextList().size(), 5);
	EXPECT_GT(Land.getDLMMemoryLoad(), 512u * 256u * 4u);
	// Dropping the last reference deletes the context and gives its slot back.
	const uint32 empty = Land.getDynamicLightmap()->getNumEmptyBlocks();
	Land.getZone(1)->getPatch(0)->decRefDLMContext();
	EXPECT_EQ(Land.getZone(1)->getPatch(0)->getDLMContext(), nullptr);
	EXPECT_EQ(Land.getDynamicLightmap()->getNumEmptyBlocks(), empty + 1);
	EXPECT_EQ(Land.getPatchDLMContextList().size(), 4);
}

TEST_F(PatchDLMContext, LightsAddSaturateAndSkipWhatTheyMiss)
{
	CPatch& pa = addPatch(4, 4);
	pa.addRefDLMContext();
	CPatchDLMContext& ctx = *pa.getDLMContext();
	EXPECT_TRUE(ctx.isSrcAllBlack());

	// Far away: nothing lit, still black.
	CPatchDLMPointLight pl;
	pl.compile(pointLight(CVector(100, 100, -1), 1, 2), CRGBA(255, 255, 255), 30);
	pa.addDLMLight(pl);
	EXPECT_TRUE(ctx.isSrcAllBlack());
	EXPECT_EQ(ctx.LightCountThisFrame, 1u);

	// Straight in front of the corner (0, 0), full up to 3 units: only that corner's leaf is lit.
	pl.compile(pointLight(CVector(0, 0, -1), 3, 3.5f, CRGBA(200, 100, 0)), CRGBA(255, 255, 255), 30);
	ctx.addPointLightInfluence(pl);
	EXPECT_FALSE(ctx.isSrcAllBlack());
	const std::vector<CRGBA>& lm = ctx.getLightMap();
	EXPECT_EQ(lm[0], CRGBA(200, 100, 0, 0));
	// Vertex (1, 0) is 2.5 units along, sqrt(7.25) away: lit less by the angle.
	const float d = std::sqrt(7.25f);
	EXPECT_EQ(lm[1].R, uint8(std::floor(200 * (1 / d))));
	EXPECT_EQ(lm[4], CRGBA(0, 0, 0, 0));
	// Twice the same: the channel saturates.
	ctx.addPointLightInfluence(pl);
	EXPECT_EQ(lm[0], CRGBA(255, 200, 0, 0));

	// A start not below the end lights fully up to the end and nothing past it.
	ctx.clearLightMap();
	pl.compile(pointLight(CVector(0, 0, -1), 5, 3), CRGBA(255, 255, 255), 30);
	ctx.addPointLightInfluence(pl);
	EXPECT_EQ(lm[0].R, 255);
	EXPECT_EQ(lm[2].R, 0);
	// Equal spot cones: full inside the cone, nothing outside.
	ctx.clearLightMap();
	CPointLight spot = pointLight(CVector(0, 0, -1), 10, 20);
	spot.setType(CPointLight::SpotLight);
	spot.setupSpotDirection(CVector(0, 0, 1));
	spot.setupSpotAngle(0.5f, 0.5f);
	pl.compile(spot, CRGBA(255, 255, 255), 30);
	ctx.addPointLightInfluence(pl);
	EXPECT_EQ(lm[0].R, 255);
	EXPECT_EQ(lm[2].R, 0);
}

TEST_F(PatchDLMContext, CopyToTextureModulatesAndWritesBlackOnce)
{
	CPatch& pa = addPatch(2, 2);
	pa.addRefDLMContext();
	CPatchDLMContext& ctx = *pa.getDLMContext();
	CTextureDLM& tex = *Land.getDynamicLightmap();
	const uint x = ctx.TexX, y = ctx.TexY;

	// Black: the first copy clears the slot, the second writes nothing.
	tex.fillRect(x, y, 3, 3, 7);
	ctx.copyToTexture(0);
	EXPECT_EQ(texel(x, y), CRGBA(0, 0, 0, 0));
	EXPECT_TRUE(ctx.isDstAllBlack());
	tex.fillRect(x, y, 3, 3, 7);
	ctx.copyToTexture(0);
	EXPECT_EQ(texel(x + 2, y + 2), CRGBA(7, 7, 7, 7));

	CPatchDLMPointLight pl;
	pl.compile(pointLight(CVector(5, 5, -1), 20, 25, CRGBA(200, 200, 200)), CRGBA(255, 255, 255), 30);
	ctx.addPointLightInfluence(pl);
	const CRGBA centre = ctx.getLightMap()[4];
	ASSERT_EQ(centre.R, 200);
	// Mode 0: by the tile colour 0x8410, half of each channel.
	ctx.copyToTexture(0);
	EXPECT_EQ(texel(x + 1, y + 1), CRGBA(100, 100, 100, 7));
	// Mode 2: by the constant colour; any other: as it is.
	ctx.copyToTexture(2, CRGBA(64, 128, 255));
	EXPECT_EQ(texel(x + 1, y + 1), CRGBA(50, 100, 199, 7));
	ctx.copyToTexture(3);
	EXPECT_EQ(texel(x + 1, y + 1), centre);
	// Mode 1: by the far colours, black without far tiles.
	ctx.copyToTexture(1);
	EXPECT_EQ(texel(x + 1, y + 1).R, 0);
	EXPECT_EQ(ctx.getFarColors().size(), 9u);
}

TEST_F(PatchDLMContext, FarColoursTakeTheFarTilesTimesTheTileColours)
{
	// Tile 0 of the far bank: 2 x 2 pixels at level 1, a second layer half over it.
	std::vector<CTileFar> tiles(2);
	const auto fill = [&tiles](uint i, CRGBA c)
	{
		for (uint o = 0; o < 3; ++o)
		{
			const uint n = (4u >> o) * (4u >> o);
			std::vector<CRGBA> px(n, c);
			tiles[i].setPixels(CTileFar::diffuse, CTileFar::TOrder(o), px.data(), n);
		}
	};
	fill(0, CRGBA(100, 200, 40, 255));
	fill(1, CRGBA(0, 0, 200, 128));
	CMemStream out(false);
	uint32 tagFar = 0x5F524146, tagBank = 0x4B4E4142;
	out.serial(tagFar);
	out.serial(tagBank);
	out.serialVersion(0);
	out.serialCont(tiles);
	CMemStream in(true);
	in.fillFrom(out.buffer(), out.length());
	Land.TileFarBank.serial(in);
	CPatchInfo pi = VXTEST::makeSquarePatchInfo(0, 0, 10, 2, 2);
	for (CTileElement& te : pi.Tiles)
	{
		te.Tile[0] = 0;
		te.Tile[1] = 1;
	}
	for (CTileColor& c : pi.TileColors)
		c.Color = 0xFFFF;
	CZone zone;
	zone.build(1, {pi}, {});
	ASSERT_TRUE(Land.addZone(zone));
	CPatch& pa = *Land.getZone(1)->getPatch(0);
	pa.addRefDLMContext();
	const std::vector<CRGBA>& far = pa.getDLMContext()->getFarColors();
	// Layer 1 blends 128 of (0, 0, 200) over (100, 200, 40): (50, 100, 120).
	for (const CRGBA& c : far)
	{
		EXPECT_EQ(c.R, (50 * 31) >> 5);
		EXPECT_EQ(c.G, (100 * 63) >> 6);
		EXPECT_EQ(c.B, (120 * 31) >> 5);
	}
}

TEST_F(PatchDLMContext, AFullTextureMapsThePatchToTheBlackTexel)
{
	CTextureDLM& tex = *Land.getDynamicLightmap();
	uint32 x, y;
	std::vector<std::pair<uint32, uint32>> taken;
	while (tex.createLightMap(17, 17, x, y))
		taken.push_back({x, y});
	CPatch& pa = addPatch(2, 2);
	pa.addRefDLMContext();
	CPatchDLMContext& ctx = *pa.getDLMContext();
	EXPECT_EQ(ctx.getTextureDLM(), nullptr);
	float us, vs, ub, vb;
	ASSERT_TRUE(pa.getDLMUvScaleBias(us, vs, ub, vb));
	EXPECT_EQ(us, 0);
	EXPECT_EQ(vs, 0);
	EXPECT_EQ(ub, 1);
	EXPECT_EQ(vb, 1);
	EXPECT_EQ(ctx.UMin8, 255);
	CPatchDLMPointLight pl;
	pl.compile(pointLight(CVector(5, 5, -1), 20, 25), CRGBA(255, 255, 255), 30);
	ctx.addPointLightInfluence(pl);
	ctx.copyToTexture(3);
	EXPECT_EQ(texel(511, 255), CRGBA(0, 0, 0, 255));
	pa.decRefDLMContext();
	for (const auto& p : taken)
		tex.releaseLightMap(p.first, p.second);
}

TEST_F(PatchDLMContext, TheLandscapeLightsTheFramesPatches)
{
	CPatch& near = addPatch(2, 2, 1);
	CPatchInfo pi = VXTEST::makeSquarePatchInfo(100, 0, 10, 2, 2);
	CZone zone;
	zone.build(2, {pi}, {});
	ASSERT_TRUE(Land.addZone(zone));
	CPatch& farPatch = *Land.getZone(2)->getPatch(0);

	// Seen: the lights reach the lightmaps.
	Land.clip(CVector(), {});
	CPointLight l = pointLight(CVector(5, 5, -1), 3, 5);
	const std::vector<CPointLight*> lights{&l};
	Land.applyDynamicLights(lights);
	ASSERT_NE(near.getDLMContext(), nullptr);
	EXPECT_EQ(farPatch.getDLMContext(), nullptr);
	EXPECT_FALSE(near.getDLMContext()->isSrcAllBlack());
	// A frame without light clears the lightmap and lets the context go at its end.
	Land.applyDynamicLights({});
	EXPECT_EQ(near.getDLMContext(), nullptr);
	EXPECT_TRUE(Land.getPatchDLMContextList().empty());
	Land.setDynamicLightMaxRange(0.5f);
	EXPECT_EQ(Land.getDynamicLightMaxRange(), 1.f);
}

} // namespace

// A context builds its surface at the first light that reaches it; the light map it then gets
// is the one of a context whose surface was built first, bit for bit, for random lights on a
// curved patch.
TEST_F(PatchDLMContext, TheSurfaceIsBuiltAtTheFirstLightAsItWouldBeBefore)
{
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> bump(-4.f, 4.f), place(-5.f, 15.f), radius(1.f, 12.f);
	CPatchInfo pi = VXTEST::makeSquarePatchInfo(0, 0, 10, 8, 8);
	for (CVector& t : pi.Patch.Tangents)
		t.z = bump(rng);
	for (CVector& t : pi.Patch.Interiors)
		t.z = bump(rng);
	CZone zone;
	zone.build(1, {pi}, {});
	ASSERT_TRUE(Land.addZone(zone));
	CPatch& pa = *Land.getZone(1)->getPatch(0);
	CPatchDLMContext lazy, built;
	ASSERT_TRUE(lazy.generate(&pa, Land.getDynamicLightmap(), &Land.getPatchDLMContextList()));
	ASSERT_TRUE(built.generate(&pa, Land.getDynamicLightmap(), &Land.getPatchDLMContextList()));
	const size_t unlit = lazy.getMemoryUsage();
	EXPECT_EQ(built.getVertices().size(), 81u);
	EXPECT_GT(built.getMemoryUsage(), unlit);
	for (int i = 0; i < 16; ++i)
	{
		const float r = radius(rng);
		CPatchDLMPointLight pl;
		pl.compile(pointLight(CVector(place(rng), place(rng), -bump(rng) - 4), r / 2, r), CRGBA(255, 180, 90), 30);
		lazy.addPointLightInfluence(pl);
		built.addPointLightInfluence(pl);
		ASSERT_TRUE(lazy.getLightMap() == built.getLightMap()) << "light " << i;
	}
	EXPECT_FALSE(lazy.isSrcAllBlack());
	EXPECT_EQ(lazy.getMemoryUsage(), built.getMemoryUsage());
}

// The cloud noise and one cloud's passes: density, lighting, billboards and their cross-fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver_null.h"
#include "vyx/3d/cloud.h"
#include "vyx/3d/cloud_scape.h"
#include "vyx/3d/noise_3d.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/string_common.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Gives each test a cloud of 64 x 32 x 32 whose 32 slices lie 4 across and 8 down in an atlas of
// 256 x 256. The tests work on the cloud's own members, then read what the driver logged: draws
// with their material and vertices, and calls as text.
class CloudTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		crtSrand(1);
		ASSERT_TRUE(Drv.init(0, nullptr));
		Scape = std::make_unique<CCloudScape>(&Drv);
		Volume.init(64, 32, 32);
		Clamp.init(64, 32, 32);
		Cloud = std::make_unique<CCloud>(Scape.get());
		Cloud->_VolumeTextures = &Volume;
		Cloud->_ClampTexture = &Clamp;
		Cloud->init(64, 32, 32, 0.122f, 4);
		Cloud->_Pos = CVector(-30.f, 80.f, 70.f);
		// With the position above, the centre is position + size / 2 = (0, 95, 85), the value the
		// billboard tests expect.
		Cloud->_Size = CVector(60.f, 30.f, 30.f);
	}
	void TearDown() override
	{
		// Cloud before scape before driver, because each was built with a pointer to the next.
		Cloud.reset();
		Scape.reset();
		Drv.release();
		crtSrand(1);
	}

	// The draws made with a material of that colour alpha, or with the given texture on stage 0.
	std::vector<const CDriverNull::CDrawRecord*> drawsWith(const ITexture* stage0) const
	{
		// The texture of stage 0 decides. The pointers lead into the driver's own log, so use them
		// before it is cleared or more is drawn.
		std::vector<const CDriverNull::CDrawRecord*> out;
		for (const CDriverNull::CDrawRecord& d : Drv.getDraws())
			if (d.Material.Textures[0] == stage0)
				out.push_back(&d);
		return out;
	}
	size_t countCalls(const std::string& prefix) const
	{
		// rfind with position 0 can match at the start only, so it is a prefix test. Arguments
		// left off the prefix are not compared.
		return size_t(std::count_if(Drv.getCallLog().begin(), Drv.getCallLog().end(),
		                            [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
	}
	// The positions of the shared quad in the last draw.
	std::vector<CVector> lastQuad() const
	{
		// Needs at least one logged draw with four vertices. Positions are copied from offset 0 of
		// each vertex, stepping by the draw's own vertex size; memcpy avoids reading floats from
		// unaligned bytes.
		const CDriverNull::CDrawRecord& d = Drv.getDraws().back();
		std::vector<CVector> q(4);
		for (uint32 k = 0; k < 4; ++k)
			std::memcpy(&q[k], d.Vertices.data() + k * d.VertexSize, sizeof(CVector));
		return q;
	}

	CDriverNull Drv;
	std::unique_ptr<CCloudScape> Scape;
	CCloudSliceTextures Volume;
	CCloudMaskTexture Clamp;
	std::unique_ptr<CCloud> Cloud;
};

void expectQuad(const std::vector<CVector>& got, const CVector (&want)[4])
{
	for (uint32 k = 0; k < 4; ++k)
	{
		EXPECT_NEAR(got[k].x, want[k].x, 1e-3f) << k;
		EXPECT_NEAR(got[k].y, want[k].y, 1e-3f) << k;
		EXPECT_NEAR(got[k].z, want[k].z, 1e-3f) << k;
	}
}

// The billboard quad of a box seen from the origin.
void billboardQuad(const CVector& centre, const CVector& size, CVector (&q)[4])
{
	CVector I, J, K;
	float left, right, up, down, near, far;
	CCloud::computeBillboardFrame(CVector(0.f, 0.f, 0.f), centre, size, I, J, K, left, right, up, down, near, far);
	const CVector o = J * near;
	q[0] = o + I * left + K * down;
	q[1] = o + I * right + K * down;
	q[2] = o + I * right + K * up;
	q[3] = o + I * left + K * up;
}

} // namespace

TEST(CloudNoise3D, SizesSliceGridsAndBytesFromTheGenerator)
{
	struct Case
	{
		// Requested sizes, then expected sizes, then the slice grid. The grid has a cell for each
		// slice: 4 x 8 = 32 for the first row, 2 x 2 = 4 for the last.
		uint32 W, H, D, Width, Height, Depth, NbW, NbH;
	};
	const Case cases[] = {{100, 3, 32, 64, 4, 32, 4, 8},
	                      {64, 64, 16, 64, 64, 16, 4, 4},
	                      {5, 8, 8, 8, 8, 8, 2, 4},
	                      {1, 1, 1, 4, 4, 4, 2, 2}};
	for (const Case& c : cases)
	{
		CDriverNull drv;
		// Seeded right before init and again below, so the test can replay the same numbers: first
		// one per pixel, then the offsets.
		crtSrand(7);
		CCloudNoise3D noise(&drv);
		noise.init(c.W, c.H, c.D);
		EXPECT_EQ(noise.getWidth(), c.Width);
		EXPECT_EQ(noise.getHeight(), c.Height);
		EXPECT_EQ(noise.getDepth(), c.Depth);
		EXPECT_EQ(noise.getNbSliceW(), c.NbW);
		EXPECT_EQ(noise.getNbSliceH(), c.NbH);
		ASSERT_NE(noise.getTexture(), nullptr);
		EXPECT_EQ(noise.getTexture()->getWidth(), c.Width * c.NbW);
		EXPECT_EQ(noise.getTexture()->getHeight(), c.Height * c.NbH);
		EXPECT_EQ(noise.getTexture()->getWrapS(), ITexture::Repeat);

		// Bytes r x 256 / 32767, saturated: 32767 and 32640 both give 255; then the offsets.
		crtSrand(7);
		const auto& pixels = noise.getTexture()->getPixels();
		ASSERT_EQ(pixels.size(), c.Width * c.Height * c.Depth);
		bool mismatch = false;
		// The |= does not stop at a mismatch, so one number is drawn per pixel and the generator
		// stands at the first offset afterwards.
		for (uint32 i = 0; i < pixels.size(); ++i)
			mismatch |= pixels[i] != std::min<uint32>(255, uint32(crtRand()) * 256 / 32767);
		EXPECT_FALSE(mismatch);
		ASSERT_EQ(noise.getOffsets().size(), c.Depth);
		const float ox = float(crtRand()) / 32767.f;
		EXPECT_EQ(noise.getOffsets()[0].x, ox);
		// Later inits change nothing.
		noise.init(8, 8, 8);
		EXPECT_EQ(noise.getWidth(), c.Width);
	}
	crtSrand(1);
}

TEST(CloudNoise3D, GridsBlendTwoSlicesInOneOrTwoPasses)
{
	for (bool twoStages : {true, false})
	{
		CDriverNull drv;
		drv.Caps.CloudRenderPath = twoStages;
		CCloudNoise3D noise(&drv);
		noise.init(64, 64, 32);
		EXPECT_EQ(noise.isTwoStages(), twoStages);
		// Depth 8.25 of 32: slices 8 and 9, three quarters of slice 8.
		noise.drawGrid(2, 1, 10, 20, 0.5f, 0.25f, 8.25f / 32.f, 1.f, 1.f, 0.f, 0.5f);
		// With two stages one quad samples both slices; otherwise each slice has a quad of its
		// own.
		const uint32 perCell = twoStages ? 4 : 8;
		EXPECT_EQ(noise.getNumVertices(), 2 * perCell);
		{
			CVertexBufferRead vba;
			noise.getVertexBuffer().lock(vba);
			// Third corner of the second cell: cells are 10 wide and 20 high, so it is at (20,
			// 20).
			const CVector* p = static_cast<const CVector*>(vba.getVertexCoordPointer(perCell + 2));
			EXPECT_EQ(*p, CVector(20.f, 20.f, 0.f));
			const float* uv = static_cast<const float*>(vba.getTexCoordPointer(0, 0));
			// Texture coordinates count cells of the atlas, so u is divided by its 4 columns and v
			// by its 8 rows, then moved by the slice's offset.
			EXPECT_FLOAT_EQ(uv[0], 0.5f / 4 + noise.getOffsets()[8].x);
			EXPECT_FLOAT_EQ(uv[1], 0.25f / 8 + noise.getOffsets()[8].y);
			const CRGBA* col = static_cast<const CRGBA*>(vba.getColorPointer(0));
			if (twoStages)
			{
				const float* uv1 = static_cast<const float*>(vba.getTexCoordPointer(2, 1));
				EXPECT_FLOAT_EQ(uv1[0], 1.5f / 4 + noise.getOffsets()[9].x);
				// 0.75 x 255 = 191.25, cut to 191. The overall 0.5 is not in it: it shows in the
				// material colour below as 127.
				EXPECT_EQ(col->A, 191);
			}
			else
			{
				const float* second = static_cast<const float*>(vba.getTexCoordPointer(4, 0));
				EXPECT_FLOAT_EQ(second[0], 0.5f / 4 + noise.getOffsets()[9].x);
				// Here the 0.5 goes into the vertices: 0.75 x 0.5 x 255 gives 95 and 0.25 x 0.5 x
				// 255 gives 31.
				EXPECT_EQ(col->A, 95);
				EXPECT_EQ(static_cast<const CRGBA*>(vba.getColorPointer(4))->A, 31);
			}
		}
		drv.clearLogs();
		noise.flush();
		ASSERT_EQ(drv.getDraws().size(), 1u);
		const CDriverNull::CDrawRecord& d = drv.getDraws()[0];
		EXPECT_EQ(d.Kind, CDriverNull::DrawRawQuads);
		EXPECT_EQ(d.Count, twoStages ? 2u : 4u);
		EXPECT_EQ(d.Material.Shader, twoStages ? CMaterial::Cloud : CMaterial::Normal);
		if (twoStages)
		{
			EXPECT_EQ(d.Material.Color.A, 127);
		}
		EXPECT_EQ(noise.getNumVertices(), 0u);
	}
}

// A slice is appended after what was drawn, its coordinates taken in one cell of the atlas.
TEST(CloudNoise3D, SlicesAppendOneCellAtTheirDepth)
{
	for (bool twoStages : {true, false})
	{
		CDriverNull drv;
		drv.Caps.CloudRenderPath = twoStages;
		CCloudNoise3D noise(&drv);
		noise.init(64, 64, 32);
		const uint32 perCell = twoStages ? 4 : 8;
		// One grid cell comes first, so the slice must start at vertex perCell and not at 0.
		noise.drawGrid(1, 1, 10, 20, 0.f, 0.f, 0.f, 1.f, 1.f, 0.f, 1.f);
		const CVector corners[4] = {CVector(1, 2, 3), CVector(4, 2, 3), CVector(4, 5, 3), CVector(1, 5, 3)};
		const CUV uvs[4] = {CUV(0.f, 0.f), CUV(1.f, 0.f), CUV(1.f, 1.f), CUV(0.5f, 1.f)};
		// Depth 2.25 + 8.25 / 32: slices 8 and 9, three quarters of slice 8.
		noise.drawSlice(corners, uvs, 2.f + 8.25f / 32.f, 0.5f);
		ASSERT_EQ(noise.getNumVertices(), 2 * perCell) << twoStages;
		CVertexBufferRead vba;
		noise.getVertexBuffer().lock(vba);
		// The grid's cell stays.
		EXPECT_EQ(*static_cast<const CVector*>(vba.getVertexCoordPointer(2)), CVector(10.f, 20.f, 0.f));
		for (uint32 k = 0; k < perCell; ++k)
		{
			const uint32 v = perCell + k, corner = k % 4;
			// With two stages, stage 0 takes slice 8 for all four corners; otherwise vertices 0 to
			// 3 take slice 8 and 4 to 7 slice 9.
			const uint32 slice = twoStages || k < 4 ? 8 : 9;
			EXPECT_EQ(*static_cast<const CVector*>(vba.getVertexCoordPointer(v)), corners[corner]) << k;
			const float* uv = static_cast<const float*>(vba.getTexCoordPointer(v, 0));
			EXPECT_FLOAT_EQ(uv[0], uvs[corner].u / 4 + noise.getOffsets()[slice].x) << k;
			EXPECT_FLOAT_EQ(uv[1], uvs[corner].v / 8 + noise.getOffsets()[slice].y) << k;
			if (twoStages)
			{
				EXPECT_FLOAT_EQ(static_cast<const float*>(vba.getTexCoordPointer(v, 1))[0],
				                uvs[corner].u / 4 + noise.getOffsets()[9].x);
			}
		}
		const CRGBA* col = static_cast<const CRGBA*>(vba.getColorPointer(perCell));
		EXPECT_EQ(col->A, twoStages ? 191 : 95);
		if (!twoStages)
		{
			EXPECT_EQ(static_cast<const CRGBA*>(vba.getColorPointer(perCell + 4))->A, 31);
		}
	}
}

TEST_F(CloudTest, DensityDrawsTheOctavesThenTheFadedClamp)
{
	CCloudNoise3D noise(&Drv);
	noise.init(64, 64, 32);
	struct Case
	{
		// F is the expected alpha of the clamp draw. The rows fit 255 - Power x (255 - Fade) /
		// 255: 128 and 0 give 127, 255 and 128 give 128.
		uint8 Power, Fade, F;
	};
	const Case cases[] = {{255, 0, 0}, {0, 0, 255}, {255, 255, 255}, {128, 0, 127}, {255, 128, 128}};
	for (const Case& c : cases)
	{
		Cloud->_CloudPower = c.Power;
		Cloud->_DistanceFade = c.Fade;
		Drv.clearLogs();
		Cloud->buildDensity(noise);
		EXPECT_EQ(countCalls("setRenderTarget texture 0 0 256 256"), 1u);
		const auto octaves = drawsWith(noise.getTexture());
		ASSERT_EQ(octaves.size(), 4u);
		EXPECT_EQ(octaves[0]->Count, 32u);
		// The fourth octave has a sixteenth of full weight, 15 after integer division.
		EXPECT_EQ(octaves[3]->Material.Color.A, 255 / 16);
		const CDriverNull::CDrawRecord& clamp = Drv.getDraws().back();
		EXPECT_EQ(clamp.Material.Textures[0], Clamp.Texture.getPtr());
		EXPECT_EQ(clamp.Material.Color, CRGBA(255, 255, 255, c.F)) << int(c.Power) << " " << int(c.Fade);
		EXPECT_EQ(Volume.SliceAtlas->getMagFilter(), ITexture::Nearest);
	}
}

TEST_F(CloudTest, LightingMakesOneTargetAndOneCopyPerCellBothWays)
{
	for (bool canCopy : {true, false})
	{
		Drv.Caps.CopyFrameBuffer = canCopy;
		Drv.clearLogs();
		// The alpha starts at 0 to show that computeLighting sets it to 255 itself, before the
		// clear uses the colour.
		Cloud->_DiffuseColor = CRGBA(200, 210, 220, 0);
		Cloud->computeLighting();
		EXPECT_EQ(Cloud->_DiffuseColor.A, 255);
		EXPECT_EQ(countCalls("clearRGBABuffer 200 210 220 255"), 1u);
		// The light texture once per cell and once first; the first cell of the lit atlas lies there too.
		EXPECT_EQ(countCalls("setRenderTarget texture 0 0 64 32 0 0"), canCopy ? 33u : 34u) << canCopy;
		// Asked for once per cell in both cases; without the capability the 32 fallback draws
		// below come in addition.
		EXPECT_EQ(countCalls("copyFrameBufferToTexture"), 32u);
		EXPECT_EQ(drawsWith(Volume.SliceAtlas).size(), 31u + 32u); // attenuate after the first cell, opacity
		EXPECT_EQ(Volume.SliceAtlas->getMagFilter(), ITexture::Linear);
		// Without copies, each cell's light is drawn into its place in the lit atlas.
		const auto copies = drawsWith(Volume.SliceBuffer);
		EXPECT_EQ(copies.size(), canCopy ? 0u : 32u);
		// The last cell, column 3 and row 7: x = 3 x 64 = 192 and y = 7 x 32 = 224.
		EXPECT_EQ(countCalls("copyFrameBufferToTexture 0 192 224 0 0 64 32"), 1u);
		EXPECT_EQ(countCalls("setRenderTarget texture 192 224 64 32 0 0"), canCopy ? 0u : 1u);
	}
	Drv.Caps.CopyFrameBuffer = true;
}

TEST_F(CloudTest, DensityDebugViewDrawsTheAtlasInTheCorner)
{
	Drv.clearLogs();
	Cloud->debugDrawDensity();
	ASSERT_EQ(Drv.getDraws().size(), 1u);
	const CDriverNull::CDrawRecord& d = Drv.getDraws()[0];
	EXPECT_EQ(d.Kind, CDriverNull::DrawRawQuads);
	EXPECT_EQ(d.Count, 1u);
	EXPECT_EQ(d.Material.Textures[0], Volume.SliceAtlas.getPtr());
	EXPECT_EQ(d.Material.ZFunc, CMaterial::ZAlways);
	// The mask holds three flags and just one may remain, so this also checks that blending and
	// depth writes are off.
	EXPECT_EQ(d.Material.Flags & (IDRV_MAT_BLENDING | IDRV_MAT_Z_WRITE | IDRV_MAT_TWO_SIDED), IDRV_MAT_TWO_SIDED);
	EXPECT_EQ(countCalls("setFrustum 0 1 0 1 -1 1 0"), 1u);
	EXPECT_EQ(countCalls("setupViewport 0 0 1 1"), 1u);
	// 256 pixels on a display of 800 x 600, as fractions: 0.32 wide and about 0.427 high.
	const CVector corner[4] = {CVector(0, 0, 0), CVector(256.f / 800, 0, 0), CVector(256.f / 800, 256.f / 600, 0),
	                           CVector(0, 256.f / 600, 0)};
	expectQuad(lastQuad(), corner);
}

TEST_F(CloudTest, BillboardFrameHoldsTheBox)
{
	CVector I, J, K;
	float left, right, up, down, near, far;
	// A cube of side 10 straight ahead at distance 100: half a side each way gives 95 and 105 in
	// depth, -5 and 5 across.
	CCloud::computeBillboardFrame(CVector(0.f, 0.f, 0.f), CVector(0.f, 100.f, 0.f), CVector(10.f, 10.f, 10.f), I, J, K,
	                              left, right, up, down, near, far);
	EXPECT_EQ(J, CVector(0.f, 1.f, 0.f));
	EXPECT_EQ(I, CVector(1.f, 0.f, 0.f));
	EXPECT_EQ(K, CVector(0.f, 0.f, 1.f));
	EXPECT_FLOAT_EQ(near, 95.f);
	EXPECT_FLOAT_EQ(far, 105.f);
	EXPECT_FLOAT_EQ(left, -5.f);
	EXPECT_FLOAT_EQ(right, 5.f);
	EXPECT_FLOAT_EQ(down, -5.f);
	EXPECT_FLOAT_EQ(up, 5.f);
}

TEST_F(CloudTest, BillboardsExchangeAndOnlyTheCurrentOneResizes)
{
	Cloud->clearBillboards(nullptr);
	EXPECT_EQ(Cloud->_BillSize, 4u);
	EXPECT_EQ(Cloud->_OldBillSize, 4u);
	EXPECT_EQ(Cloud->_BillCenter, CVector(0.f, 95.f, 85.f));
	const CTextureMem* first = Cloud->_TexBill;
	Cloud->_WaitCount = 2;
	Drv.clearLogs();
	Cloud->renderBillboard(nullptr, 32);
	EXPECT_EQ(Cloud->_BillSize, 32u);
	EXPECT_EQ(Cloud->_OldBillSize, 4u);
	// The textures trade places: what was current is now the old one, and just the new current one
	// is resized.
	EXPECT_EQ(Cloud->_TexOldBill.getPtr(), first);
	EXPECT_EQ(Cloud->_WaitCount, 1);
	EXPECT_EQ(countCalls("setRenderTarget texture 0 0 32 32"), 1u);
	// The 32 slices, top first, with the ambient colour.
	const auto slices = drawsWith(Volume.SecondAtlas);
	ASSERT_EQ(slices.size(), 32u);
	EXPECT_EQ(slices[0]->Material.Color, Cloud->_AmbientColor);

	Cloud->_Pos.x += 10.f;
	Cloud->renderBillboard(nullptr, 16);
	EXPECT_EQ(Cloud->_BillSize, 16u);
	EXPECT_EQ(Cloud->_OldBillSize, 32u);
	// The centre travels with the exchange, so the old billboard stays where it was drawn although
	// the cloud has moved by 10.
	EXPECT_EQ(Cloud->_OldBillCenter, CVector(0.f, 95.f, 85.f));
	EXPECT_EQ(Cloud->_BillCenter, CVector(10.f, 95.f, 85.f));
	EXPECT_EQ(Cloud->_LastX, -20.f);
	EXPECT_EQ(Cloud->_WaitCount, 0);
}

TEST_F(CloudTest, DrawingCrossFadesFromTheOldQuadToTheCurrent)
{
	// No billboards yet: nothing.
	Cloud->drawBillboard(nullptr);
	EXPECT_TRUE(Drv.getDraws().empty());
	Cloud->clearBillboards(nullptr);
	Cloud->renderBillboard(nullptr, 8);
	const CVector oldCentre = Cloud->_BillCenter;
	Cloud->_Pos.x += 20.f;
	Cloud->renderBillboard(nullptr, 8);
	const CVector centre = Cloud->_BillCenter;
	CVector oldQuad[4], quad[4];
	// Quads are built as seen from the origin, the viewer that the null argument leads to in these
	// tests.
	billboardQuad(oldCentre, Cloud->_Size, oldQuad);
	billboardQuad(centre, Cloud->_Size, quad);

	// The fade waits until the count is 0; until then nothing is drawn.
	for (uint8 wait : {2, 1})
	{
		Cloud->_WaitCount = wait;
		Drv.clearLogs();
		Cloud->drawBillboard(nullptr);
		EXPECT_TRUE(Drv.getDraws().empty()) << int(wait);
	}
	Cloud->_WaitCount = 0;
	struct Case
	{
		double Elapsed, Duration;
		uint8 Alpha;
		bool Current;
	};
	// Past the end, and a fade of no length, show the current billboard alone.
	const Case cases[] = {{0., 10., 0, false}, {20., 10., 255, true}, {5., 0., 255, true}, {1., -1., 255, true}};
	for (const Case& c : cases)
	{
		Cloud->_Elapsed = c.Elapsed;
		Cloud->_Duration = c.Duration;
		Drv.clearLogs();
		Cloud->drawBillboard(nullptr);
		ASSERT_EQ(Drv.getDraws().size(), 1u);
		const CDriverNull::CDrawRecord& d = Drv.getDraws()[0];
		EXPECT_EQ(d.Material.Textures[0], Cloud->_TexOldBill.getPtr());
		EXPECT_EQ(d.Material.Textures[1], Cloud->_TexBill.getPtr());
		EXPECT_EQ(d.Material.Color.A, c.Alpha) << c.Elapsed << " " << c.Duration;
		expectQuad(lastQuad(), c.Current ? quad : oldQuad);
	}
	// Half way: the mean of both quads.
	Cloud->_Elapsed = 5.;
	Cloud->_Duration = 10.;
	Drv.clearLogs();
	Cloud->drawBillboard(nullptr);
	CVector mid[4];
	for (uint32 k = 0; k < 4; ++k)
		mid[k] = (quad[k] + oldQuad[k]) * 0.5f;
	expectQuad(lastQuad(), mid);
	// 5 of 10 gives 0.5 x 255 = 127.5, cut to 127.
	EXPECT_EQ(Drv.getDraws()[0].Material.Color.A, 127);
}

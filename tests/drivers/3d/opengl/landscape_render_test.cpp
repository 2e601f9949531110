// The landscape's near tiles drawn by the OpenGL driver, through its vertex program and without.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../../3d/landscape/landscape_fixture.h"
#include "driver_opengl.h"
#include "test_support.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

constexpr uint16 Size = 64;
const CRGBA Red(200, 40, 30, 255), Blue(30, 60, 210, 255);
const CPlane NoClip[4] = {CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1)};

// A tile bitmap of one colour, as a 24-bit TGA.
void writeTile(const std::string& path, CRGBA c)
{
	CBitmap tile;
	tile.resize(128, 128, CBitmap::RGBA);
	auto& pixels = tile.getPixels();
	for (uint32 i = 0; i < 128 * 128; ++i)
		pixels[i * 4] = c.R, pixels[i * 4 + 1] = c.G, pixels[i * 4 + 2] = c.B, pixels[i * 4 + 3] = 255;
	COFile f;
	ASSERT_TRUE(f.open(path, false, false, true));
	ASSERT_TRUE(tile.writeTGA(f, 24));
	f.close();
}

// A 2x2-tile ground patch of side 20 at the origin, its left tiles red and its right ones blue,
// seen from above through an orthographic box of side 24 around its centre. The parameter
// chooses the landscape's vertex program.
class OpenGLLandscape : public VXTEST::CLandscapeTest, public ::testing::WithParamInterface<bool>
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(Driver->init(0, nullptr) || !Driver->hasContext());
		if (!Driver->hasContext())
			GTEST_SKIP() << "EGL makes no OpenGL 3.3 context on this machine";
		ASSERT_TRUE(Driver->setDisplay(0, CDisplayMode(Size, Size, 32, true, true), false, false));
		ASSERT_TRUE(Driver->activate());
		Driver->Caps.VertexProgram = GetParam();
		Driver->Caps.VertexProgramEmulated = !GetParam();

		const std::string dir = (VXTEST::workDir() / "landscape_tiles").string();
		CFile::createDirectoryTree(dir);
		writeTile(dir + "/red.tga", Red);
		writeTile(dir + "/blue.tga", Blue);
		Land.init();
		Land.TileBank.setAbsPath(dir + "/");
		// Tile (s, t) is tile s + 2 t: t runs along x.
		for (const char* name : {"red.tga", "red.tga", "blue.tga", "blue.tga"})
			Land.TileBank.getTile(Land.TileBank.createTile())->setFileName(CTile::diffuse, name);
		// Unlit: the tiles show as they are.
		Land.setupStaticLight(CRGBA(255, 255, 255, 255), CRGBA(255, 255, 255, 255), 1.f);
		Land.setTileNear(1000.f);
		CPatchInfo patch = VXTEST::makeGroundPatchInfo(0, 0, 20, 2, 0);
		// White tile colours leave the light as it is.
		for (CTileColor& c : patch.TileColors)
			c.Color = 0xFFFF;
		CZone zone;
		zone.build(1, {patch}, {});
		ASSERT_TRUE(Land.addZone(zone));
	}
	void TearDown() override
	{
		Land.clear();
		Driver->release();
	}

	// One frame from above the patch's centre, written into the frame.
	void drawFrame()
	{
		const CVector eye(10, 10, 30);
		CMatrix camera;
		camera.setPos(eye);
		camera.rotateX(-float(M_PI) / 2);
		Driver->setFrustum(-12, 12, -12, 12, 1, 100, false);
		Driver->setupViewMatrix(camera.inverted());
		Driver->setupModelMatrix(CMatrix());
		Driver->clearRGBABuffer(CRGBA(128, 128, 128, 255));
		Driver->clearZBuffer(1);
		Land.flushTiles(Driver, 0, 4);
		Land.setDriver(Driver);
		Land.clip(eye, {});
		Land.refine(eye);
		Land.render(eye, CVector(0, 0, -1), NoClip, false);
	}

	void expectColours()
	{
		CBitmap frame;
		ASSERT_TRUE(Driver->getBuffer(frame));
		// World x = 10 + (column - 32) * 24 / 64; rows alike on y.
		const struct
		{
			sint32 X, Y;
			CRGBA Want;
		} cases[] = {{16, 20, Red}, {16, 44, Red}, {48, 20, Blue}, {48, 44, Blue}, {1, 32, CRGBA(128, 128, 128, 255)}};
		for (const auto& c : cases)
		{
			const CRGBA got = frame.getPixelColor(c.X, c.Y);
			SCOPED_TRACE(testing::Message() << "pixel " << c.X << "," << c.Y << " is " << int(got.R) << " "
			                                << int(got.G) << " " << int(got.B));
			EXPECT_NEAR(got.R, c.Want.R, 4);
			EXPECT_NEAR(got.G, c.Want.G, 4);
			EXPECT_NEAR(got.B, c.Want.B, 4);
		}
	}

	VXMISC::CSmartPtr<CDriverGL> Driver = new CDriverGL;
	CLandscape Land;
};

TEST_P(OpenGLLandscape, NearTilesShowTheirTextures)
{
	drawFrame();
	expectColours();
}

// Another driver of the process makes its own context current: its life around the tiles'
// loading and drawing, as a viewer opened beside the landscape has, and its end take nothing
// from them.
TEST_P(OpenGLLandscape, NearTilesShowTheirTexturesWhileAnotherDriverLives)
{
	VXMISC::CSmartPtr<CDriverGL> other = new CDriverGL;
	ASSERT_TRUE(other->init(0, nullptr));
	drawFrame();
	other->release();
	drawFrame();
	expectColours();
}

TEST_P(OpenGLLandscape, NearTilesShowTheirTexturesAfterAnotherDriverCameAndWent)
{
	{
		VXMISC::CSmartPtr<CDriverGL> other = new CDriverGL;
		ASSERT_TRUE(other->init(0, nullptr));
		other->release();
	}
	drawFrame();
	expectColours();
}

INSTANTIATE_TEST_SUITE_P(ProgramAndPlain, OpenGLLandscape, ::testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Program" : "Plain"; });

} // namespace

// The OpenGL driver rendering off-screen: clears, read-back, triangles, depth, textures,
// materials and lights, checked on real pixels. Without an EGL context the rendering tests skip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "driver_opengl.h"
#include "test_support.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/light.h"
#include "vyx/3d/material.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"

using namespace VX3D;
using namespace VXMISC;

// What the platform's GL libraries keep for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libEGL_mesa\nleak:libgallium\nleak:swrast_dri\nleak:libLLVM\nleak:libglapi\nleak:libGLX_mesa\n";
}

namespace
{

constexpr uint16 Size = 64;

// A driver with a context and a 64x64 off-screen frame; an orthographic box of [-1, 1] looking
// down +Y from the origin.
class OpenGLDriver : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(Driver->init(0, nullptr) || !Driver->hasContext());
		if (!Driver->hasContext())
			GTEST_SKIP() << "EGL makes no OpenGL 3.3 context on this machine";
		ASSERT_TRUE(Driver->setDisplay(0, CDisplayMode(Size, Size, 32, true, true), false, false));
		ASSERT_TRUE(Driver->activate());
		Driver->setFrustum(-1, 1, -1, 1, 1, 10, false);
		Driver->setupViewMatrix(CMatrix());
		Driver->setupModelMatrix(CMatrix());
		Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
		Driver->clearZBuffer(1);
	}
	void TearDown() override { Driver->release(); }

	CRGBA pixel(uint32 x, uint32 y)
	{
		CBitmap frame;
		EXPECT_TRUE(Driver->getBuffer(frame));
		return frame.getPixelColor(sint32(x), sint32(y));
	}

	// A triangle around the frame's centre at depth y, facing the camera, of one colour or with
	// texture coordinates and normals (0, -1, 0).
	void triangle(CVertexBuffer& vb, float y, float scale = 0.8f)
	{
		vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
		vb.setNumVertices(3);
		CVertexBufferReadWrite rw;
		vb.lock(rw);
		const float xz[3][2] = {{-1, -1}, {1, -1}, {0, 1}};
		for (uint i = 0; i < 3; ++i)
		{
			rw.setVertexCoord(i, xz[i][0] * scale, y, xz[i][1] * scale);
			rw.setNormalCoord(i, CVector(0, -1, 0));
			rw.setTexCoord(i, 0, 0.5f, 0.5f);
		}
	}

	void draw(CVertexBuffer& vb, CMaterial& mat)
	{
		ASSERT_TRUE(Driver->activeVertexBuffer(vb));
		ASSERT_TRUE(Driver->renderRawTriangles(mat, 0, 1));
	}

	static CMaterial flat(CRGBA color)
	{
		CMaterial mat;
		mat.initUnlit();
		mat.setColor(color);
		return mat;
	}

	VXMISC::CSmartPtr<CDriverGL> Driver = new CDriverGL;
};

void expectNear(CRGBA got, CRGBA want)
{
	EXPECT_NEAR(got.R, want.R, 2);
	EXPECT_NEAR(got.G, want.G, 2);
	EXPECT_NEAR(got.B, want.B, 2);
	EXPECT_NEAR(got.A, want.A, 2);
}

} // namespace

TEST(OpenGLDriverNoContext, SlotsBeforeInitFailCleanly)
{
	CSmartPtr<CDriverGL> driver = new CDriverGL;
	CBitmap frame;
	EXPECT_FALSE(driver->setDisplay(0, CDisplayMode(32, 32, 32), false, false));
	EXPECT_FALSE(driver->activate());
	EXPECT_FALSE(driver->clearRGBABuffer(CRGBA(1, 2, 3, 4)));
	EXPECT_FALSE(driver->clearZBuffer(1));
	EXPECT_FALSE(driver->getBuffer(frame));
	EXPECT_FALSE(driver->swapBuffers());
	EXPECT_STREQ(driver->getVideocardName(), "OpenGL (no context)");
	EXPECT_TRUE(driver->release());
}

TEST_F(OpenGLDriver, ClearsAndReadsBackColourAndDepth)
{
	EXPECT_FALSE(Driver->getRendererName().empty());
	ASSERT_TRUE(Driver->clearRGBABuffer(CRGBA(10, 20, 30, 40)));
	ASSERT_TRUE(Driver->clearZBuffer(0.25f));
	expectNear(pixel(0, 0), CRGBA(10, 20, 30, 40));
	expectNear(pixel(Size - 1, Size - 1), CRGBA(10, 20, 30, 40));
	CIntRect rect(60, 60, 10, 10);
	std::vector<float> depths;
	Driver->readDepthBufferRect(depths, rect);
	ASSERT_EQ(rect.Width, 4);
	ASSERT_EQ(depths.size(), 16u);
	EXPECT_NEAR(depths[0], 0.25f, 1e-3);
	// A masked channel keeps its value.
	Driver->setColorMask(true, false, true, true);
	Driver->clearRGBABuffer(CRGBA(200, 200, 200, 255));
	Driver->setColorMask(true, true, true, true);
	expectNear(pixel(5, 5), CRGBA(200, 20, 200, 255));
	uint64 frames = Driver->getFrameCount();
	EXPECT_TRUE(Driver->swapBuffers());
	EXPECT_EQ(Driver->getFrameCount(), frames + 1);
}

TEST_F(OpenGLDriver, DrawsATriangleAndChecksRangesFirst)
{
	CVertexBuffer vb("tri");
	triangle(vb, 2);
	CMaterial mat = flat(CRGBA(255, 0, 0, 255));
	draw(vb, mat);
	expectNear(pixel(Size / 2, Size / 2), CRGBA(255, 0, 0, 255));
	expectNear(pixel(1, 1), CRGBA(0, 0, 0, 255));
	// The top row of the image is the top of the view: the apex is there, the base corners not.
	expectNear(pixel(Size / 2, 8), CRGBA(255, 0, 0, 255));
	expectNear(pixel(2, 8), CRGBA(0, 0, 0, 255));

	// Indexed, and out of range: refused before any GL call, counted as the null driver counts.
	CIndexBuffer ib("tri");
	ib.setNumIndexes(3);
	{
		CIndexBufferReadWrite rw;
		ib.lock(rw);
		rw.setTri(0, 0, 1, 2);
	}
	ASSERT_TRUE(Driver->activeIndexBuffer(ib));
	CMaterial green = flat(CRGBA(0, 255, 0, 255));
	EXPECT_TRUE(Driver->renderTriangles(green, 0, 1));
	expectNear(pixel(Size / 2, Size / 2), CRGBA(0, 255, 0, 255));
	EXPECT_FALSE(Driver->renderTriangles(green, 0, 2));
	EXPECT_FALSE(Driver->renderRawTriangles(green, 1, 1));
	EXPECT_EQ(Driver->getRangeErrors(), 2u);
	EXPECT_EQ(Driver->getPrimitiveCounts().NTriangles, 2u);
	EXPECT_TRUE(Driver->getDraws().empty());
}

TEST_F(OpenGLDriver, NearerTriangleWinsInEitherOrder)
{
	CVertexBuffer nearVb("near"), farVb("far");
	triangle(nearVb, 2, 0.5f);
	triangle(farVb, 5, 0.9f);
	CMaterial nearMat = flat(CRGBA(0, 0, 255, 255)), farMat = flat(CRGBA(255, 255, 0, 255));
	for (bool nearFirst : {true, false})
	{
		Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
		Driver->clearZBuffer(1);
		if (nearFirst)
			draw(nearVb, nearMat), draw(farVb, farMat);
		else
			draw(farVb, farMat), draw(nearVb, nearMat);
		expectNear(pixel(Size / 2, Size / 2), CRGBA(0, 0, 255, 255));
		expectNear(pixel(Size / 2, Size - 6), CRGBA(255, 255, 0, 255));
	}
}

TEST_F(OpenGLDriver, ModulatesTextureByDiffuseAndSharesByName)
{
	const uint32 bytes = 4 * 4 * 4;
	uint8* data = new uint8[bytes];
	for (uint32 i = 0; i < bytes; i += 4)
		data[i] = 200, data[i + 1] = 100, data[i + 2] = 50, data[i + 3] = 255;
	CSmartPtr<CTextureMem> tex = new CTextureMem(data, bytes, true, false, 4, 4, CBitmap::RGBA);
	tex->setShareName("opengl_test_tex");
	CVertexBuffer vb("tri");
	triangle(vb, 2);
	CMaterial mat = flat(CRGBA(128, 255, 255, 255));
	mat.setTexture(0, tex);
	ASSERT_TRUE(Driver->setupTexture(*tex));
	EXPECT_TRUE(Driver->isTexturePresent(*tex));
	draw(vb, mat);
	expectNear(pixel(Size / 2, Size / 2), CRGBA(100, 100, 50, 255));

	// A second texture of the same name joins the first copy.
	uint8* other = new uint8[bytes]();
	CSmartPtr<CTextureMem> twin = new CTextureMem(other, bytes, true, false, 4, 4, CBitmap::RGBA);
	twin->setShareName("opengl_test_tex");
	ASSERT_TRUE(Driver->setupTexture(*twin));
	EXPECT_EQ(Driver->getTextureHandle(*twin), Driver->getTextureHandle(*tex));

	// Stage 0 replacing by the texture alone.
	mat.texEnvOpRGB(0, CMaterial::Replace);
	Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
	draw(vb, mat);
	expectNear(pixel(Size / 2, Size / 2), CRGBA(200, 100, 50, 255));
	// Added to the diffuse colour, clamped.
	mat.texEnvOpRGB(0, CMaterial::Add);
	mat.texEnvArg1RGB(0, CMaterial::Diffuse, CMaterial::SrcColor);
	Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
	draw(vb, mat);
	expectNear(pixel(Size / 2, Size / 2), CRGBA(255, 255, 255, 255));
}

TEST_F(OpenGLDriver, BlendsAndAlphaTests)
{
	CVertexBuffer vb("tri");
	triangle(vb, 2);
	Driver->clearRGBABuffer(CRGBA(100, 0, 0, 255));
	CMaterial add = flat(CRGBA(50, 60, 0, 255));
	add.setBlend(true);
	add.setBlendFunc(CMaterial::BlendOne, CMaterial::BlendOne);
	draw(vb, add);
	expectNear(pixel(Size / 2, Size / 2), CRGBA(150, 60, 0, 255));

	CMaterial alpha = flat(CRGBA(0, 0, 255, 128));
	alpha.setBlend(true);
	alpha.setBlendFunc(CMaterial::BlendSrcAlpha, CMaterial::BlendInvSrcAlpha);
	alpha.setZFunc(CMaterial::ZAlways);
	Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
	draw(vb, alpha);
	expectNear(pixel(Size / 2, Size / 2), CRGBA(0, 0, 128, 191));

	// Alpha 128 against thresholds just above and below.
	for (auto [threshold, drawn] : {std::pair{0.55f, false}, std::pair{0.45f, true}})
	{
		CMaterial tested = flat(CRGBA(0, 255, 0, 128));
		tested.setAlphaTest(true);
		tested.setAlphaTestThreshold(threshold);
		tested.setZFunc(CMaterial::ZAlways);
		Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
		draw(vb, tested);
		expectNear(pixel(Size / 2, Size / 2), drawn ? CRGBA(0, 255, 0, 128) : CRGBA(0, 0, 0, 255));
	}
}

TEST_F(OpenGLDriver, LightsADirectionalLightByItsAngle)
{
	CVertexBuffer vb("tri");
	triangle(vb, 2);
	for (float degrees : {0.f, 60.f})
	{
		float a = degrees * float(M_PI) / 180;
		CLight light;
		// Towards +Y (onto the face, whose normal is -Y), tilted in the XY plane.
		light.setupDirectional(CRGBA(0, 0, 0), CRGBA(255, 255, 255), CRGBA(0, 0, 0), CVector(std::sin(a), std::cos(a), 0));
		Driver->setLight(0, light);
		Driver->enableLight(0, true);
		Driver->setAmbientColor(CRGBA(0, 0, 0, 255));
		CMaterial lit;
		lit.initLit();
		lit.setLighting(true, CRGBA(0, 0, 0), CRGBA(0, 0, 0), CRGBA(200, 200, 200, 255), CRGBA(0, 0, 0));
		Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
		draw(vb, lit);
		uint8 want = uint8(std::lround(200 * std::cos(a)));
		expectNear(pixel(Size / 2, Size / 2), CRGBA(want, want, want, 255));
	}
	Driver->enableLight(0, false);
}

TEST_F(OpenGLDriver, WritesTheFrameAsPNG)
{
	CVertexBuffer vb("tri");
	triangle(vb, 2);
	CMaterial mat = flat(CRGBA(255, 128, 0, 255));
	draw(vb, mat);
	CBitmap frame;
	ASSERT_TRUE(Driver->getBuffer(frame));
	COFile out;
	ASSERT_TRUE(out.open("triangle.png"));
	EXPECT_TRUE(frame.writePNG(out, 32));
}

TEST(OpenGLDriverModule, LoadsAndCreatesAWorkingDriver)
{
	CLibrary lib;
	ASSERT_TRUE(lib.loadLibrary(std::string(VYX_OPENGL_DRIVER_DIR) + "/" + CLibrary::decorateLibName("vyx_drv_opengl_win"),
	                            false, false, false));
	auto create = reinterpret_cast<IDriver* (*)()>(lib.getSymbolAddress("VX3D_createIDriverInstance"));
	auto version = reinterpret_cast<uint32 (*)()>(lib.getSymbolAddress("VX3D_interfaceVersion"));
	ASSERT_NE(create, nullptr);
	ASSERT_NE(version, nullptr);
	EXPECT_EQ(version(), IDriver::InterfaceVersion);
	CSmartPtr<IDriver> driver = create();
	if (!driver->init(0, nullptr))
		GTEST_SKIP() << "EGL makes no OpenGL 3.3 context on this machine";
	ASSERT_TRUE(driver->setDisplay(0, CDisplayMode(16, 16, 32, true, true), false, false));
	ASSERT_TRUE(driver->clearRGBABuffer(CRGBA(1, 2, 3, 255)));
	CBitmap frame;
	ASSERT_TRUE(driver->getBuffer(frame));
	EXPECT_EQ(frame.getPixelColor(3, 3), CRGBA(1, 2, 3, 255));
	EXPECT_FALSE(driver->supportVertexProgram(0));
	EXPECT_FALSE(driver->supportPerPixelLighting(true));
	EXPECT_TRUE(driver->release());
}

// The OpenGL driver rendering off-screen: clears, read-back, triangles, depth, textures,
// materials and lights, checked on real pixels. Without an EGL context the rendering tests skip.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>

#include "driver_opengl.h"
#include "heap_peak.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/light.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/texture_blank.h"
#include "vyx/3d/texture_cube.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"

using namespace VX3D;
using namespace VXMISC;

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

	// A quad across the view from height zBottom to zTop at depth y, texture v 0 at its top.
	static void quad(CVertexBuffer& vb, float zBottom, float zTop, float y = 2)
	{
		vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::TexCoord1Flag);
		vb.setNumVertices(4);
		CVertexBufferReadWrite rw;
		vb.lock(rw);
		const float corners[4][4] = {{-1, zBottom, 0, 1}, {1, zBottom, 1, 1}, {1, zTop, 1, 0}, {-1, zTop, 0, 0}};
		for (uint i = 0; i < 4; ++i)
		{
			rw.setVertexCoord(i, corners[i][0], y, corners[i][1]);
			rw.setTexCoord(i, 0, corners[i][2], corners[i][3]);
			rw.setTexCoord(i, 1, corners[i][2], corners[i][3]);
		}
	}

	void drawQuad(CVertexBuffer& vb, CMaterial& mat)
	{
		ASSERT_TRUE(Driver->activeVertexBuffer(vb));
		ASSERT_TRUE(Driver->renderRawQuads(mat, 0, 1));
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

// A texture of RGBA pixels, given row by row from the top.
CSmartPtr<CTextureMem> texture(uint32 width, uint32 height, std::initializer_list<CRGBA> pixels)
{
	uint8* data = new uint8[width * height * 4];
	uint32 i = 0;
	for (CRGBA c : pixels)
		data[i] = c.R, data[i + 1] = c.G, data[i + 2] = c.B, data[i + 3] = c.A, i += 4;
	CSmartPtr<CTextureMem> tex = new CTextureMem(data, width * height * 4, true, false, width, height, CBitmap::RGBA);
	tex->setFilterMode(ITexture::Nearest, ITexture::NearestMipMapOff);
	tex->setWrapS(ITexture::Clamp);
	tex->setWrapT(ITexture::Clamp);
	return tex;
}

// The result of a query once the GL has it (it renders on threads of its own).
IOcclusionQuery::TOcclusionType resultOf(IOcclusionQuery& query)
{
	IOcclusionQuery::TOcclusionType state = query.getResultState();
	for (int i = 0; i < 2000 && state == IOcclusionQuery::NotAvailable; ++i)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		state = query.getResultState();
	}
	return state;
}

uint8 scaled(uint32 a, uint32 b)
{
	return uint8(std::min<uint32>(255, uint32(std::lround(a * b / 255.0))));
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

// A picture given to the frame is read back as it was, rows from the top; parts of the frame
// are cut to it; a picture of another size is refused.
TEST_F(OpenGLDriver, FillsTheFrameFromABitmapAndReadsPartsBack)
{
	CBitmap picture;
	picture.resize(Size, Size, CBitmap::RGBA);
	uint8* p = picture.getPixels(0).getPtr();
	for (uint32 i = 0; i < uint32(Size) * Size; ++i)
		p[i * 4] = uint8(i % Size * 4), p[i * 4 + 1] = uint8(i / Size * 4), p[i * 4 + 2] = 7, p[i * 4 + 3] = 255;
	ASSERT_TRUE(Driver->fillBuffer(picture));
	CBitmap frame;
	ASSERT_TRUE(Driver->getBuffer(frame));
	EXPECT_EQ(std::memcmp(frame.getPixels(0).getPtr(), p, picture.getPixels(0).size()), 0);
	CIntRect rect(Size - 2, 3, 10, 2);
	CBitmap part;
	Driver->getBufferPart(part, rect);
	ASSERT_EQ(rect.Width, 2);
	ASSERT_EQ(part.getWidth(), 2u);
	EXPECT_EQ(part.getPixelColor(1, 1), CRGBA(uint8((Size - 1) * 4), 16, 7, 255));
	CIntRect outside(Size + 5, 0, 4, 4);
	Driver->getBufferPart(part, outside);
	EXPECT_EQ(outside.Width, 0);
	CBitmap small;
	small.resize(Size / 2, Size, CBitmap::RGBA);
	EXPECT_FALSE(Driver->fillBuffer(small));
}

// The warnings of the drivers' shared base name the driver.
TEST(OpenGLDriverNoContext, WarningsNameTheirDriver)
{
	VXTEST::CRecordingDisplayer warnings;
	VXMISC::initDebugLogs();
	VXMISC::WarningLog->addDisplayer(&warnings);
	CSmartPtr<CDriverGL> gl = new CDriverGL;
	gl->setLight(9, CLight());
	VXMISC::WarningLog->removeDisplayer(&warnings);
	EXPECT_EQ(warnings.texts(), (std::vector<std::string>{"OpenGL driver: light 9 past the 8 lights\n"}));
	EXPECT_TRUE(gl->release());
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
	// An index written past the vertices after a draw that passed is refused too, and drawn
	// again once written back.
	for (uint32 last : {3u, 2u})
	{
		{
			CIndexBufferReadWrite rw;
			ib.lock(rw);
			rw.setTri(0, 0, 1, last);
		}
		ASSERT_TRUE(Driver->activeIndexBuffer(ib));
		EXPECT_EQ(Driver->renderTriangles(green, 0, 1), last < 3);
	}
	EXPECT_EQ(Driver->getRangeErrors(), 3u);
	EXPECT_TRUE(Driver->getDraws().empty());
}

// A frame of many draws, as of a group of many instances, asks for no memory for a log of the
// calls: the driver that renders keeps none.
TEST_F(OpenGLDriver, DrawsKeepNoLogOfTheCalls)
{
	CVertexBuffer vb("instance");
	triangle(vb, 2);
	CIndexBuffer ib("instance");
	ib.setNumIndexes(3);
	{
		CIndexBufferReadWrite rw;
		ib.lock(rw);
		rw.setTri(0, 0, 1, 2);
	}
	CMaterial mat = flat(CRGBA(255, 0, 0, 255));
	const auto drawAll = [&](int count)
	{
		for (int i = 0; i < count; ++i)
		{
			Driver->setupModelMatrix(CMatrix());
			ASSERT_TRUE(Driver->activeVertexBuffer(vb));
			ASSERT_TRUE(Driver->activeIndexBuffer(ib));
			ASSERT_TRUE(Driver->renderTriangles(mat, 0, 1));
		}
	};
	drawAll(1);
	constexpr int Count = 1000;
	size_t asked = 0;
	{
		const VXTEST::CHeapPeak heap;
		drawAll(Count);
		asked = heap.allocated();
	}
	EXPECT_LT(asked, Count * 16u);
	EXPECT_TRUE(Driver->getCallLog().empty());
	expectNear(pixel(Size / 2, Size / 2), CRGBA(255, 0, 0, 255));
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

TEST_F(OpenGLDriver, MakesTheLevelsOfALargeTextureInTheirOneChain)
{
	// Texels alternately black and white, drawn far smaller than they are: the levels GL makes
	// average them, and GL holds the picture once, in the chain of its levels (a third more).
	constexpr uint32 Side = 2048, Bytes = Side * Side * 4;
	uint8* data = new uint8[Bytes];
	for (uint32 y = 0; y < Side; ++y)
		for (uint32 x = 0; x < Side; ++x)
		{
			uint8* p = data + (size_t(y) * Side + x) * 4;
			p[0] = p[1] = p[2] = (x + y) % 2 ? 255 : 0;
			p[3] = 255;
		}
	CSmartPtr<CTextureMem> tex = new CTextureMem(data, Bytes, true, false, Side, Side, CBitmap::RGBA);
	ASSERT_TRUE(tex->mipMapOn());
	tex->generate();
	size_t peak = 0;
	{
		VXTEST::CHeapPeak watch;
		ASSERT_TRUE(Driver->setupTexture(*tex));
		peak = watch.bytes();
	}
	EXPECT_LT(peak, size_t(Bytes) * 3 / 2);
	CVertexBuffer vb("tri");
	triangle(vb, 2);
	CMaterial mat = flat(CRGBA(255, 255, 255, 255));
	mat.setTexture(0, tex);
	mat.texEnvOpRGB(0, CMaterial::Replace);
	draw(vb, mat);
	expectNear(pixel(Size / 2, Size / 2), CRGBA(128, 128, 128, 255));
}

TEST_F(OpenGLDriver, SendsEachLevelOfAChainAloneAndGLHoldsTheChainOnce)
{
	// A chain of every level, in each format the driver converts or sends as it is: each level
	// sent is converted alone, and GL holds the chain once (a third more than its first level),
	// keeping no first level aside. The plain chains are of texels alternately black and white,
	// the DXTC ones grey.
	constexpr uint32 Side = 1024, Texels = Side * Side, Levels = 11;
	struct Case
	{
		const char* Name;
		CBitmap::TPixelFormat Format;
		ITexture::TUploadFormat Upload;
		double HeldBytes; // of a texel of the first level, in GL
		CRGBA Drawn;
	};
	const CRGBA grey(128, 128, 128, 255), white(255, 255, 255, 255);
	const Case cases[] = {
	    {"grey", CBitmap::Luminance, ITexture::Auto, 4, grey},
	    {"alpha", CBitmap::Alpha, ITexture::Auto, 4, white},
	    {"DXTC1", CBitmap::DXTC1, ITexture::Auto, 0.5, CRGBA(132, 130, 132, 255)},
	    {"DXTC5", CBitmap::DXTC5, ITexture::Auto, 1, CRGBA(132, 130, 132, 255)},
	    {"DXTC1 decoded", CBitmap::DXTC1, ITexture::RGBA8888, 4, CRGBA(128, 130, 128, 255)},
	    {"offsets", CBitmap::RGBA, ITexture::DsDt, 2, CRGBA(0, 0, 0, 255)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		const bool dxtc = c.Format == CBitmap::DXTC1 || c.Format == CBitmap::DXTC5;
		if (dxtc && c.Upload == ITexture::Auto && !Driver->compressesDXTC())
			continue;
		uint8* data = new uint8[Texels * 4];
		for (uint32 i = 0; i < Texels; ++i)
		{
			std::fill_n(data + size_t(i) * 4, 3, uint8((i % Side + i / Side) % 2 ? 255 : 0));
			data[size_t(i) * 4 + 3] = 255;
		}
		CSmartPtr<CTextureMem> tex = new CTextureMem(data, Texels * 4, true, false, Side, Side, CBitmap::RGBA);
		tex->generate();
		if (dxtc)
		{
			// Blocks of one colour (565): an opaque alpha block first in DXTC5.
			tex->resize(Side, Side, c.Format);
			tex->setMipMapCount(Levels);
			const size_t block = c.Format == CBitmap::DXTC1 ? 8 : 16;
			for (uint32 level = 0; level < Levels; ++level)
			{
				const uint32 side = std::max(Side >> level, 1u);
				tex->resizeMipMap(level, sint32(side), sint32(side));
				const uint16 colour = 0x8410;
				CObjectVector<uint8, false>& bytes = tex->getPixels(level);
				for (size_t at = 0; at + block <= bytes.size(); at += block)
				{
					uint8* b = bytes.getPtr() + at;
					std::fill_n(b, block, uint8(0));
					if (block == 16)
						b[0] = b[1] = 255, b += 8;
					b[0] = uint8(colour), b[1] = uint8(colour >> 8);
				}
			}
		}
		else
		{
			tex->buildMipMaps();
			ASSERT_TRUE(tex->convertToType(c.Format));
		}
		tex->setUploadFormat(c.Upload);
		ASSERT_EQ(tex->getMipMapCount(), Levels);
		size_t peak = 0, asked = 0;
		const size_t before = VXTEST::liveHeapBytes();
		{
			VXTEST::CHeapPeak watch;
			ASSERT_TRUE(Driver->setupTexture(*tex));
			peak = watch.bytes();
			asked = watch.allocated();
		}
		const size_t kept = VXTEST::liveHeapBytes() - before;
		const double held = c.HeldBytes * Texels * 4 / 3;
		EXPECT_LT(double(peak), held * 1.5);
		EXPECT_LT(double(asked), held * 4);
		if (dxtc && c.Upload == ITexture::Auto)
			EXPECT_LT(double(kept), c.HeldBytes * Texels / 2);
		CVertexBuffer vb("tri");
		triangle(vb, 2);
		CMaterial mat = flat(CRGBA(255, 255, 255, 255));
		mat.setTexture(0, tex);
		mat.texEnvOpRGB(0, CMaterial::Replace);
		mat.texEnvOpAlpha(0, CMaterial::Replace);
		Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
		draw(vb, mat);
		expectNear(pixel(Size / 2, Size / 2), c.Drawn);
	}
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

	// The test keeps what lies above the threshold, in the frame's 8-bit steps: alpha 128 at
	// exactly 128/255 is dropped, at the default 0.5 kept, alpha 127 at 0.5 dropped.
	struct AlphaCase
	{
		uint8 Alpha;
		float Threshold;
		bool Drawn;
	};
	const AlphaCase alphaCases[] = {{128, 0.55f, false},      {128, 0.45f, true}, {128, 128 / 255.f, false},
	                                {128, 127 / 255.f, true}, {128, 0.5f, true},  {127, 0.5f, false}};
	CSmartPtr<CTextureMem> white = texture(1, 1, {CRGBA(255, 255, 255, 255)});
	for (const AlphaCase& c : alphaCases)
		for (bool textured : {false, true})
		{
			SCOPED_TRACE(testing::Message() << int(c.Alpha) << " at " << c.Threshold << (textured ? " textured" : ""));
			CMaterial tested = flat(CRGBA(0, 255, 0, c.Alpha));
			// Through a texture stage the alpha comes interpolated and sampled.
			if (textured)
				tested.setTexture(0, white);
			tested.setAlphaTest(true);
			tested.setAlphaTestThreshold(c.Threshold);
			tested.setZFunc(CMaterial::ZAlways);
			Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
			draw(vb, tested);
			expectNear(pixel(Size / 2, Size / 2), c.Drawn ? CRGBA(0, 255, 0, c.Alpha) : CRGBA(0, 0, 0, 255));
		}
}

// Every pair of blend factors, the constant ones by the colour setConstantBlendColor gives,
// against the frame's colour read back.
TEST_F(OpenGLDriver, BlendsByEveryFactorPair)
{
	const CRGBA src(200, 100, 50, 160), dst(100, 150, 200, 120), constant(50, 100, 150, 80);
	auto factor = [&](CMaterial::TBlend b, int channel)
	{
		auto f = [](uint8 v) { return v / 255.0; };
		const uint8 s[4] = {src.R, src.G, src.B, src.A}, k[4] = {constant.R, constant.G, constant.B, constant.A};
		switch (b)
		{
			case CMaterial::BlendOne:
				return 1.0;
			case CMaterial::BlendZero:
				return 0.0;
			case CMaterial::BlendSrcAlpha:
				return f(src.A);
			case CMaterial::BlendInvSrcAlpha:
				return 1 - f(src.A);
			case CMaterial::BlendSrcColor:
				return f(s[channel]);
			case CMaterial::BlendInvSrcColor:
				return 1 - f(s[channel]);
			case CMaterial::BlendConstantColor:
				return f(k[channel]);
			case CMaterial::BlendInvConstantColor:
				return 1 - f(k[channel]);
			case CMaterial::BlendConstantAlpha:
				return f(constant.A);
			default:
				return 1 - f(constant.A);
		}
	};
	CVertexBuffer vb("tri");
	triangle(vb, 2);
	Driver->setConstantBlendColor(constant);
	for (uint32 sf = 0; sf < CMaterial::blendCount; ++sf)
		for (uint32 df = 0; df < CMaterial::blendCount; ++df)
		{
			SCOPED_TRACE(testing::Message() << "src " << sf << " dst " << df);
			CMaterial mat = flat(src);
			mat.setBlend(true);
			mat.setBlendFunc(CMaterial::TBlend(sf), CMaterial::TBlend(df));
			Driver->clearRGBABuffer(dst);
			draw(vb, mat);
			const uint8 s[4] = {src.R, src.G, src.B, src.A}, d[4] = {dst.R, dst.G, dst.B, dst.A};
			uint8 want[4];
			for (int c = 0; c < 4; ++c)
				want[c] = uint8(std::lround(std::min(255.0, s[c] * factor(CMaterial::TBlend(sf), c) +
				                                                d[c] * factor(CMaterial::TBlend(df), c))));
			expectNear(pixel(Size / 2, Size / 2), CRGBA(want[0], want[1], want[2], want[3]));
		}
	// A colour set before the context exists reaches it too.
	Driver->release();
	Driver = new CDriverGL;
	Driver->setConstantBlendColor(CRGBA(0, 0, 0, 64));
	ASSERT_TRUE(Driver->init(0, nullptr));
	ASSERT_TRUE(Driver->setDisplay(0, CDisplayMode(Size, Size, 32, true, true), false, false));
	Driver->setFrustum(-1, 1, -1, 1, 1, 10, false);
	CMaterial faded = flat(CRGBA(255, 255, 255, 255));
	faded.setBlend(true);
	faded.setBlendFunc(CMaterial::BlendConstantAlpha, CMaterial::BlendInvConstantAlpha);
	Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
	draw(vb, faded);
	expectNear(pixel(Size / 2, Size / 2), CRGBA(64, 64, 64, 255));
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
		light.setupDirectional(CRGBA(0, 0, 0), CRGBA(255, 255, 255), CRGBA(0, 0, 0),
		                       CVector(std::sin(a), std::cos(a), 0));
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

// A face turned 45 degrees about Z, its model stretched three times along X: its normal goes by
// the inverse transpose (towards the light), not by the stretch (away from it).
TEST_F(OpenGLDriver, LightsNormalsByTheInverseTransposeUnderNonUniformScale)
{
	CVertexBuffer vb("tri");
	vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag);
	vb.setNumVertices(3);
	{
		CVertexBufferReadWrite rw;
		vb.lock(rw);
		// In the plane x - y = -2/3 through (0, 2/3, 0), so that the stretched face sits at y = 2/3 + x.
		const float pts[3][2] = {{-0.25f, -0.8f}, {0.25f, -0.8f}, {0, 0.8f}};
		for (uint i = 0; i < 3; ++i)
		{
			rw.setVertexCoord(i, pts[i][0], 2 + pts[i][0], pts[i][1]);
			rw.setNormalCoord(i, CVector(1, -1, 0).normed());
		}
	}
	CLight light;
	light.setupDirectional(CRGBA(0, 0, 0), CRGBA(255, 255, 255), CRGBA(0, 0, 0), CVector(0, 1, 0));
	Driver->setLight(0, light);
	Driver->enableLight(0, true);
	Driver->setAmbientColor(CRGBA(0, 0, 0, 255));
	for (float stretch : {1.f, 3.f})
	{
		SCOPED_TRACE(stretch);
		CMatrix model;
		model.setScale(CVector(stretch, 1, 1));
		Driver->setupModelMatrix(model);
		CMaterial lit;
		lit.initLit();
		lit.setDoubleSided(true);
		lit.setLighting(true, CRGBA(0, 0, 0), CRGBA(0, 0, 0), CRGBA(200, 200, 200, 255), CRGBA(0, 0, 0));
		Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
		draw(vb, lit);
		// The surface normal of the stretched face is (1, -stretch, 0) normalised.
		uint8 want = uint8(std::lround(200 * stretch / std::sqrt(1 + stretch * stretch)));
		expectNear(pixel(Size / 2, Size / 2), CRGBA(want, want, want, 255));
	}
	Driver->setupModelMatrix(CMatrix());
	Driver->enableLight(0, false);
}

TEST_F(OpenGLDriver, WritesTheFrameAsPNG)
{
	CVertexBuffer vb("tri");
	triangle(vb, 2);
	CMaterial mat = flat(CRGBA(255, 128, 0, 200));
	Driver->clearRGBABuffer(CRGBA(10, 20, 30, 255));
	draw(vb, mat);
	CBitmap frame;
	ASSERT_TRUE(Driver->getBuffer(frame));
	{
		COFile out;
		ASSERT_TRUE(out.open("triangle.png"));
		ASSERT_TRUE(frame.writePNG(out, 32));
	}
	CBitmap back;
	CIFile in;
	ASSERT_TRUE(in.open("triangle.png"));
	ASSERT_NE(back.load(in), 0);
	ASSERT_TRUE(back.convertToType(CBitmap::RGBA));
	ASSERT_EQ(back.getWidth(), frame.getWidth());
	ASSERT_EQ(back.getHeight(), frame.getHeight());
	ASSERT_EQ(back.getPixels(0).size(), frame.getPixels(0).size());
	EXPECT_EQ(std::memcmp(back.getPixels(0).getPtr(), frame.getPixels(0).getPtr(), frame.getPixels(0).size()), 0);
	// The frame holds both colours: the compare is not of a blank picture.
	EXPECT_EQ(back.getPixelColor(Size / 2, Size / 2), CRGBA(255, 128, 0, 200));
	EXPECT_EQ(back.getPixelColor(1, 1), CRGBA(10, 20, 30, 255));
}

TEST_F(OpenGLDriver, KeepsBuffersInGLAndSendsThemWhenWritten)
{
	CVertexBuffer vb("quad");
	quad(vb, -1, 1);
	CMaterial mat = flat(CRGBA(0, 0, 255, 255));
	uint32 before = Driver->getBufferUploads();
	drawQuad(vb, mat);
	drawQuad(vb, mat);
	EXPECT_EQ(Driver->getBufferUploads(), before + 1);
	expectNear(pixel(2, 2), CRGBA(0, 0, 255, 255));

	// A write sends the buffer again; drawn from vertex 4 on, only the upper half is covered.
	vb.setNumVertices(8);
	{
		CVertexBufferReadWrite rw;
		vb.lock(rw);
		const float corners[4][2] = {{-1, 0}, {1, 0}, {1, 1}, {-1, 1}};
		for (uint i = 0; i < 4; ++i)
			rw.setVertexCoord(4 + i, corners[i][0], 2, corners[i][1]);
	}
	Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
	CMaterial red = flat(CRGBA(255, 0, 0, 255));
	ASSERT_TRUE(Driver->activeVertexBuffer(vb));
	ASSERT_TRUE(Driver->renderRawQuads(red, 4, 1));
	EXPECT_EQ(Driver->getBufferUploads(), before + 2);
	expectNear(pixel(Size / 2, 4), CRGBA(255, 0, 0, 255));
	expectNear(pixel(Size / 2, Size - 4), CRGBA(0, 0, 0, 255));
	EXPECT_FALSE(Driver->renderRawQuads(red, 5, 1));

	// Both index sizes, drawn from an offset into the index buffer.
	for (CIndexBuffer::TFormat format : {CIndexBuffer::Indices16, CIndexBuffer::Indices32})
	{
		CIndexBuffer ib("quad");
		ib.setFormat(format);
		ib.setNumIndexes(9);
		{
			CIndexBufferReadWrite rw;
			ib.lock(rw);
			rw.setTri(0, 0, 1, 2);
			rw.setTri(3, 4, 5, 6);
			rw.setTri(6, 4, 6, 7);
		}
		Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
		ASSERT_TRUE(Driver->activeVertexBuffer(vb));
		ASSERT_TRUE(Driver->activeIndexBuffer(ib));
		ASSERT_TRUE(Driver->renderTriangles(red, 3, 2));
		expectNear(pixel(Size / 2, 4), CRGBA(255, 0, 0, 255));
		expectNear(pixel(Size / 2, Size - 4), CRGBA(0, 0, 0, 255));
	}

	// A lost device empties the buffers; the engine's refill reaches GL again.
	CVertexBuffer kept("kept");
	kept.setPreferredMemory(CVertexBuffer::StaticPreferred, true);
	quad(kept, -1, 1);
	drawQuad(kept, mat);
	uint32 sent = Driver->getBufferUploads();
	Driver->loseDevice();
	Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
	drawQuad(kept, mat);
	EXPECT_GT(Driver->getBufferUploads(), sent);
	expectNear(pixel(2, Size - 2), CRGBA(0, 0, 255, 255));
}

TEST_F(OpenGLDriver, CombinesStageZeroByEveryOperator)
{
	// Texture (200, 100, 40, 153), diffuse (100, 200, 255, 102), constant (50, 0, 250, 204).
	CSmartPtr<CTextureMem> tex = texture(1, 1, {CRGBA(200, 100, 40, 153)});
	CVertexBuffer vb("tri");
	triangle(vb, 2);
	struct Case
	{
		CMaterial::TTexOperator Op;
		CRGBA Want;
	};
	auto lerp = [](uint8 a, uint8 b, uint8 t) { return uint8(std::lround((a * t + b * (255 - t)) / 255.0)); };
	const Case cases[] = {
	    {CMaterial::Replace, CRGBA(200, 100, 40, 153)},
	    {CMaterial::Modulate, CRGBA(scaled(200, 100), scaled(100, 200), scaled(40, 255), scaled(153, 102))},
	    {CMaterial::Add, CRGBA(255, 255, 255, 255)},
	    {CMaterial::AddSigned, CRGBA(172, 172, 167, 127)},
	    {CMaterial::InterpolateTexture, CRGBA(lerp(200, 100, 153), lerp(100, 200, 153), lerp(40, 255, 153), 133)},
	    // On stage 0 the previous colour is the diffuse one.
	    {CMaterial::InterpolatePrevious, CRGBA(lerp(200, 100, 102), lerp(100, 200, 102), lerp(40, 255, 102), 122)},
	    {CMaterial::InterpolateDiffuse, CRGBA(lerp(200, 100, 102), lerp(100, 200, 102), lerp(40, 255, 102), 122)},
	    {CMaterial::InterpolateConstant, CRGBA(lerp(200, 100, 204), lerp(100, 200, 204), lerp(40, 255, 204), 143)},
	    {CMaterial::MultiplyAdd, CRGBA(128, 78, 255, 255)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(int(c.Op));
		CMaterial mat = flat(CRGBA(100, 200, 255, 102));
		mat.setTexture(0, tex);
		mat.texConstantColor(0, CRGBA(50, 0, 250, 204));
		mat.texEnvOpRGB(0, c.Op);
		mat.texEnvOpAlpha(0, c.Op);
		mat.texEnvArg1RGB(0, CMaterial::Diffuse, CMaterial::SrcColor);
		mat.texEnvArg1Alpha(0, CMaterial::Diffuse, CMaterial::SrcAlpha);
		// MultiplyAdd: texture x diffuse + constant.
		mat.texEnvArg2RGB(0, CMaterial::Constant, CMaterial::SrcColor);
		mat.texEnvArg2Alpha(0, CMaterial::Constant, CMaterial::SrcAlpha);
		ASSERT_TRUE(Driver->setupTexture(*tex));
		Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
		draw(vb, mat);
		expectNear(pixel(Size / 2, Size / 2), c.Want);
	}
	// Operands: the inverted texture colour, and the texture alpha as a colour.
	CMaterial mat = flat(CRGBA(255, 255, 255, 255));
	mat.setTexture(0, tex);
	mat.texEnvOpRGB(0, CMaterial::Replace);
	mat.texEnvArg0RGB(0, CMaterial::Texture, CMaterial::InvSrcColor);
	mat.texEnvOpAlpha(0, CMaterial::Replace);
	mat.texEnvArg0Alpha(0, CMaterial::Texture, CMaterial::InvSrcAlpha);
	draw(vb, mat);
	expectNear(pixel(Size / 2, Size / 2), CRGBA(55, 155, 215, 102));
	mat.texEnvArg0RGB(0, CMaterial::Texture, CMaterial::SrcAlpha);
	draw(vb, mat);
	expectNear(pixel(Size / 2, Size / 2), CRGBA(153, 153, 153, 102));
}

TEST_F(OpenGLDriver, FogsByEyeDistance)
{
	CVertexBuffer vb("tri");
	triangle(vb, 4);
	CMaterial mat = flat(CRGBA(200, 0, 0, 255));
	Driver->setupFog(2, 6, CRGBA(0, 0, 200, 255));
	Driver->enableFog(true);
	draw(vb, mat);
	Driver->enableFog(false);
	// At distance 4 of a fog from 2 to 6: half fog.
	expectNear(pixel(Size / 2, Size / 2), CRGBA(100, 0, 100, 255));
	EXPECT_FALSE(Driver->isFogActive());
}

TEST_F(OpenGLDriver, SendsDXTCCompressedWhenTheContextTakesIt)
{
	// One DXT1 block: colour 0 pure red (565), every texel index 0.
	const uint8 block[8] = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
	CVertexBuffer vb("tri");
	triangle(vb, 2);
	for (ITexture::TUploadFormat format : {ITexture::Auto, ITexture::RGBA8888})
	{
		SCOPED_TRACE(int(format));
		uint8* data = new uint8[8];
		std::copy_n(block, 8, data);
		CSmartPtr<CTextureMem> tex = new CTextureMem(data, 8, true, false, 4, 4, CBitmap::DXTC1);
		tex->setUploadFormat(format);
		ASSERT_TRUE(Driver->setupTexture(*tex));
		bool compressed = false;
		EXPECT_NE(Driver->getGLTexture(*tex, &compressed), 0u);
		EXPECT_EQ(compressed, Driver->compressesDXTC() && format == ITexture::Auto);
		CMaterial mat = flat(CRGBA(255, 255, 255, 255));
		mat.setTexture(0, tex);
		Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
		draw(vb, mat);
		expectNear(pixel(Size / 2, Size / 2), CRGBA(255, 0, 0, 255));
	}
}

TEST_F(OpenGLDriver, ReflectsIntoCubeMapsAndMapsCoordinatesByUserMatrices)
{
	const CRGBA faces[6] = {CRGBA(255, 0, 0, 255),   CRGBA(0, 255, 0, 255),   CRGBA(0, 0, 255, 255),
	                        CRGBA(255, 255, 0, 255), CRGBA(0, 255, 255, 255), CRGBA(255, 0, 255, 255)};
	CSmartPtr<CTextureCube> cube = new CTextureCube;
	for (uint32 f = 0; f < 6; ++f)
		cube->setTexture(CTextureCube::TFace(f), texture(1, 1, {faces[f]}));
	ASSERT_TRUE(Driver->setupTexture(*cube));
	CVertexBuffer vb("tri");
	triangle(vb, 2);
	// Seen along +Y, a face turned to the eye reflects the -Y direction.
	CMaterial mat = flat(CRGBA(255, 255, 255, 255));
	mat.setTexture(0, cube);
	mat.setTexCoordGen(0, true);
	mat.setTexCoordGenMode(0, 0);
	draw(vb, mat);
	expectNear(pixel(Size / 2, Size / 2), faces[CTextureCube::negative_y]);

	// Object-space coordinates through a user matrix: x from -1 to 1 becomes u from 0 to 1.
	CSmartPtr<CTextureMem> halves = texture(2, 1, {CRGBA(255, 0, 0, 255), CRGBA(0, 255, 0, 255)});
	ASSERT_TRUE(Driver->setupTexture(*halves));
	CMatrix toUV;
	toUV.setRot(CVector(0.5f, 0, 0), CVector(0, 0, 0), CVector(0, 0, 0));
	toUV.setPos(CVector(0.5f, 0.5f, 0));
	CVertexBuffer full("quad");
	quad(full, -1, 1);
	for (bool byDriver : {false, true})
	{
		SCOPED_TRACE(byDriver);
		CMaterial planar = flat(CRGBA(255, 255, 255, 255));
		planar.setTexture(0, halves);
		planar.enableUserTexMat(0, true);
		planar.setUserTexMat(0, toUV);
		if (byDriver)
			Driver->setStageTexGenMode(0, 2);
		else
		{
			planar.setTexCoordGen(0, true);
			planar.setTexCoordGenMode(0, 1);
		}
		Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
		drawQuad(full, planar);
		Driver->setStageTexGenMode(0, 0);
		expectNear(pixel(8, Size / 2), CRGBA(255, 0, 0, 255));
		expectNear(pixel(Size - 8, Size / 2), CRGBA(0, 255, 0, 255));
	}
}

TEST_F(OpenGLDriver, DrawsTheUserColourLightmapAndSpecularShaders)
{
	CVertexBuffer vb("quad");
	quad(vb, -1, 1);
	// User colour: the texture over the user colour by half, times the diffuse colour.
	CSmartPtr<CTextureMem> half = texture(1, 1, {CRGBA(200, 0, 0, 128)});
	CMaterial user = flat(CRGBA(255, 255, 255, 255));
	user.setShader(CMaterial::UserColor);
	user.setTexture(0, half);
	user.setUserColor(CRGBA(0, 0, 200, 255));
	ASSERT_TRUE(Driver->setupTexture(*half));
	drawQuad(vb, user);
	expectNear(pixel(Size / 2, Size / 2), CRGBA(scaled(200, 128), 0, scaled(200, 127), 255));

	// Lightmaps: the base texture times the sum of each lightmap by its factor, doubled on demand.
	CSmartPtr<CTextureMem> base = texture(1, 1, {CRGBA(200, 100, 50, 255)});
	CSmartPtr<CTextureMem> lm0 = texture(1, 1, {CRGBA(64, 64, 64, 255)});
	CSmartPtr<CTextureMem> lm1 = texture(1, 1, {CRGBA(128, 128, 128, 255)});
	CMaterial lightMapped = flat(CRGBA(255, 255, 255, 255));
	lightMapped.setShader(CMaterial::LightMap);
	lightMapped.setTexture(0, base);
	lightMapped.setLightMap(0, lm0);
	lightMapped.setLightMap(1, lm1);
	lightMapped.setLightMapFactor(1, CRGBA(255, 0, 128, 255));
	lightMapped.flushTextures(*Driver, 0);
	for (bool doubled : {false, true})
	{
		SCOPED_TRACE(doubled);
		CMaterial mat = lightMapped;
		mat.setLMCColors(doubled);
		float k = doubled ? 2.f : 1.f;
		float r = (64 + 128) / 255.f, g = 64 / 255.f, b = (64 + 128 * 128 / 255.f) / 255.f;
		Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
		drawQuad(vb, mat);
		expectNear(pixel(Size / 2, Size / 2),
		           CRGBA(uint8(std::min(255.f, std::round(200 * r * k))), uint8(std::round(100 * g * k)),
		                 uint8(std::round(50 * b * k)), 255));
	}

	// Specular: the texture by the diffuse, plus the reflection map masked by the texture alpha.
	CSmartPtr<CTextureMem> masked = texture(1, 1, {CRGBA(100, 100, 100, 128)});
	CSmartPtr<CTextureCube> env = new CTextureCube;
	for (uint32 f = 0; f < 6; ++f)
		env->setTexture(CTextureCube::TFace(f), texture(1, 1, {CRGBA(200, 100, 0, 255)}));
	CMaterial shiny = flat(CRGBA(255, 255, 255, 255));
	shiny.setShader(CMaterial::Specular);
	shiny.setTexture(0, masked);
	shiny.setTexture(1, env);
	shiny.flushTextures(*Driver, 0);
	Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
	drawQuad(vb, shiny);
	expectNear(pixel(Size / 2, Size / 2), CRGBA(100 + scaled(200, 128), 100 + scaled(100, 128), 100, 255));
}

TEST_F(OpenGLDriver, RendersIntoTexturesAndCopiesTheFrame)
{
	// The top half green over red, drawn into a texture, then shown across the frame.
	CVertexBuffer top("top"), full("full");
	quad(top, 0, 1);
	quad(full, -1, 1);
	CMaterial green = flat(CRGBA(0, 255, 0, 255));
	CSmartPtr<CTextureBlank> target = new CTextureBlank;
	target->resize(32, 32);
	target->setRenderTarget(true);
	target->setFilterMode(ITexture::Nearest, ITexture::NearestMipMapOff);
	ASSERT_TRUE(Driver->setRenderTarget(target, 0, 0, 32, 32, 0, 0));
	EXPECT_EQ(Driver->getRenderTarget(), target);
	Driver->clearRGBABuffer(CRGBA(255, 0, 0, 255));
	Driver->clearZBuffer(1);
	drawQuad(top, green);
	ASSERT_TRUE(Driver->setRenderTarget(nullptr, 0, 0, 0, 0, 0, 0));
	// The frame did not change meanwhile.
	expectNear(pixel(Size / 2, Size / 2), CRGBA(0, 0, 0, 255));
	CMaterial shown = flat(CRGBA(255, 255, 255, 255));
	shown.setTexture(0, target);
	drawQuad(full, shown);
	expectNear(pixel(Size / 2, 4), CRGBA(0, 255, 0, 255));
	expectNear(pixel(Size / 2, Size - 4), CRGBA(255, 0, 0, 255));

	// The frame copied into a texture keeps its top at the top.
	CSmartPtr<CTextureBlank> copy = new CTextureBlank;
	copy->resize(Size, Size);
	copy->setFilterMode(ITexture::Nearest, ITexture::NearestMipMapOff);
	ASSERT_TRUE(Driver->setupTexture(*copy));
	ASSERT_TRUE(Driver->copyFrameBufferToTexture(copy, 0, 0, 0, 0, 0, 0, 0));
	Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
	CMaterial copied = flat(CRGBA(255, 255, 255, 255));
	copied.setTexture(0, copy);
	drawQuad(full, copied);
	expectNear(pixel(Size / 2, 4), CRGBA(0, 255, 0, 255));
	expectNear(pixel(Size / 2, Size - 4), CRGBA(255, 0, 0, 255));

	// Refused: no texture, a level the texture lacks, a rectangle outside the target.
	EXPECT_FALSE(Driver->copyFrameBufferToTexture(nullptr, 0, 0, 0, 0, 0, 0, 0));
	EXPECT_FALSE(Driver->copyFrameBufferToTexture(copy, 3, 0, 0, 0, 0, 0, 0));
	EXPECT_FALSE(Driver->setRenderTarget(target, 40, 0, 8, 8, 0, 0));
	EXPECT_EQ(Driver->getRenderTarget(), nullptr);
}

TEST_F(OpenGLDriver, CountsSamplesOfOcclusionQueries)
{
	ASSERT_TRUE(Driver->supportOcclusionQuery());
	CVertexBuffer nearVb("near"), farVb("far");
	quad(nearVb, -1, 1, 2);
	quad(farVb, -0.5f, 0.5f, 5);
	CMaterial mat = flat(CRGBA(255, 255, 255, 255));
	IOcclusionQuery* query = Driver->createOcclusionQuery();
	ASSERT_NE(query, nullptr);
	EXPECT_EQ(query->getResultState(), IOcclusionQuery::NotAvailable);
	query->begin();
	drawQuad(nearVb, mat);
	query->end();
	Driver->swapBuffers();
	EXPECT_EQ(resultOf(*query), IOcclusionQuery::NotOccluded);
	EXPECT_EQ(query->getPassedSampleCount(), uint32(Size) * Size);
	// Behind what is drawn: no sample passes.
	query->begin();
	drawQuad(farVb, mat);
	query->end();
	Driver->swapBuffers();
	EXPECT_EQ(resultOf(*query), IOcclusionQuery::Occluded);
	EXPECT_EQ(query->getPassedSampleCount(), 0u);
	Driver->deleteOcclusionQuery(query);
	EXPECT_EQ(Driver->liveOcclusionQueries(), 0u);
	// One left to the driver goes with its release.
	Driver->createOcclusionQuery()->begin();
}

// A query still counting when the driver goes is ended before its context is destroyed: the
// context went with the query active, which corrupted the heap now and then.
TEST_F(OpenGLDriver, AQueryLeftCountingGoesWithItsContextCleanly)
{
	ASSERT_TRUE(Driver->supportOcclusionQuery());
	CVertexBuffer vb("quad");
	quad(vb, -1, 1, 2);
	CMaterial mat = flat(CRGBA(255, 255, 255, 255));
	for (int i = 0; i < 12; ++i)
	{
		IOcclusionQuery* query = Driver->createOcclusionQuery();
		ASSERT_NE(query, nullptr);
		query->begin();
		drawQuad(vb, mat);
		Driver->release();
		SetUp();
	}
}

// The renderer's threads go with the last driver released (none is left running into the end of
// the process, where the leak checker stops every thread); a driver released beside another
// leaves that one drawing, and a driver made after them all draws again.
TEST(OpenGLDriverThreads, GoWithTheLastDriverReleased)
{
	const std::set<long> before = VXTEST::threadIds();
	const auto draws = [](CDriverGL& driver, CRGBA colour)
	{
		CBitmap frame;
		return driver.activate() && driver.clearRGBABuffer(colour) && driver.getBuffer(frame) &&
		       frame.getPixelColor(3, 3) == colour;
	};
	for (int round = 0; round < 2; ++round)
	{
		CSmartPtr<CDriverGL> first = new CDriverGL, second = new CDriverGL;
		if (!first->init(0, nullptr))
			GTEST_SKIP() << "EGL makes no OpenGL 3.3 context on this machine";
		ASSERT_TRUE(second->init(0, nullptr));
		for (CDriverGL* driver : {first.getPtr(), second.getPtr()})
			ASSERT_TRUE(driver->setDisplay(0, CDisplayMode(16, 16, 32, true, true), false, false));
		EXPECT_TRUE(draws(*first, CRGBA(1, 2, 3, 255)));
		EXPECT_TRUE(first->release());
		EXPECT_TRUE(draws(*second, CRGBA(4, 5, 6, 255)));
		EXPECT_TRUE(second->release());
		std::vector<long> left;
		for (long id : VXTEST::threadIds())
			if (!before.count(id))
				left.push_back(id);
		EXPECT_TRUE(left.empty()) << left.size() << " threads left running in round " << round;
	}
}

TEST(OpenGLDriverModule, LoadsAndCreatesAWorkingDriver)
{
	CLibrary lib;
	ASSERT_TRUE(
	    lib.loadLibrary(std::string(VYX_OPENGL_DRIVER_DIR) + "/" + CLibrary::decorateLibName("vyx_drv_opengl_win"),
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
	EXPECT_TRUE(driver->supportVertexProgram(CVertexProgram::vyxvp));
	EXPECT_FALSE(driver->isVertexProgramEmulated());
	EXPECT_TRUE(driver->supportPerPixelLighting(true));
	EXPECT_TRUE(driver->release());
}

// A mesh shape of two quads, left red and right green, drawn through its instance in a scene:
// both passes reach the frame where the build put them.
TEST_F(OpenGLDriver, DrawsAMeshShapeThroughItsInstance)
{
	registerSerial3d();
	CScene::registerBasics();
	CMesh::CMeshBuild m;
	m.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag;
	const float corners[4][2] = {{0, -0.5f}, {0.8f, -0.5f}, {0.8f, 0.5f}, {0, 0.5f}};
	for (float x0 : {-0.9f, 0.1f})
		for (const auto& c : corners)
			m.Vertices.push_back(CVector(x0 + c[0], 2, c[1]));
	const sint32 tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
	for (sint32 q = 0; q < 2; ++q)
		for (const auto& t : tris)
		{
			CMesh::CFace f;
			for (int i = 0; i < 3; ++i)
			{
				f.Corner[i].Vertex = 4 * q + t[i];
				f.Corner[i].Normal = CVector(0, -1, 0);
			}
			f.MaterialId = q;
			m.Faces.push_back(f);
		}
	CMeshBase::CMeshBaseBuild b;
	b.Materials = {flat(CRGBA(255, 0, 0, 255)), flat(CRGBA(0, 255, 0, 255))};
	CSmartPtr<CMesh> mesh = new CMesh;
	mesh->build(b, m);

	CScene scene(false);
	scene.initDefaultRoots();
	scene.setDriver(Driver);
	auto* mi = static_cast<CMeshBaseInstance*>(scene.createModel(MeshBaseInstanceClassId));
	ASSERT_NE(mi, nullptr);
	mi->Shape = mesh;
	mi->Materials = b.Materials;
	mesh->render(Driver, mi, true);
	expectNear(pixel(Size / 4, Size / 2), CRGBA(255, 0, 0, 255));
	expectNear(pixel(3 * Size / 4, Size / 2), CRGBA(0, 255, 0, 255));
	expectNear(pixel(Size / 2, Size / 2), CRGBA(0, 0, 0, 255));
	expectNear(pixel(Size / 4, 2), CRGBA(0, 0, 0, 255));
	EXPECT_EQ(Driver->getRangeErrors(), 0u);
	scene.deleteModel(mi);
	scene.release();
}

namespace
{
// A grid across the view at depths from 2 to 6, with normals, four coordinate sets (the second
// of four components) and, when asked, vertex colours.
void grid(CVertexBuffer& vb, CIndexBuffer& ib, std::mt19937& rng, bool colours)
{
	constexpr uint32 N = 6;
	std::uniform_real_distribution<float> any(-0.5f, 1.5f), tilt(-0.6f, 0.6f), w(0.5f, 2.f);
	vb.clearValueEx();
	vb.addValueEx(CVertexBuffer::Position, CVertexBuffer::Float3);
	vb.addValueEx(CVertexBuffer::Normal, CVertexBuffer::Float3);
	vb.addValueEx(CVertexBuffer::TexCoord0, CVertexBuffer::Float2);
	vb.addValueEx(CVertexBuffer::TexCoord1, CVertexBuffer::Float4);
	vb.addValueEx(CVertexBuffer::TexCoord2, CVertexBuffer::Float2);
	vb.addValueEx(CVertexBuffer::TexCoord3, CVertexBuffer::Float3);
	if (colours)
		vb.addValueEx(CVertexBuffer::PrimaryColor, CVertexBuffer::UChar4);
	vb.initEx();
	vb.setNumVertices(N * N);
	{
		CVertexBufferReadWrite rw;
		vb.lock(rw);
		for (uint32 r = 0; r < N; ++r)
			for (uint32 c = 0; c < N; ++c)
			{
				uint32 i = r * N + c;
				float x = -1.2f + 2.4f * c / (N - 1), z = 1.2f - 2.4f * r / (N - 1);
				rw.setVertexCoord(i, x * (2 + r * 0.8f), 2 + r * 0.8f, z * (2 + r * 0.8f));
				rw.setNormalCoord(i, CVector(tilt(rng), -1, tilt(rng)).normed());
				rw.setTexCoord(i, 0, any(rng), any(rng));
				float q = w(rng);
				auto* t1 = static_cast<float*>(rw.getTexCoordPointer(i, 1));
				t1[0] = any(rng) * q, t1[1] = any(rng) * q, t1[2] = any(rng), t1[3] = q;
				rw.setTexCoord(i, 2, any(rng), any(rng));
				auto* t3 = static_cast<float*>(rw.getTexCoordPointer(i, 3));
				t3[0] = any(rng), t3[1] = any(rng), t3[2] = any(rng);
				if (colours)
					rw.setColor(i, CRGBA(uint8(rng()), uint8(rng()), uint8(rng()), uint8(rng())));
			}
	}
	ib.setFormat(CIndexBuffer::Indices16);
	ib.setNumIndexes((N - 1) * (N - 1) * 6);
	CIndexBufferReadWrite rw;
	ib.lock(rw);
	uint32 n = 0;
	for (uint32 r = 0; r + 1 < N; ++r)
		for (uint32 c = 0; c + 1 < N; ++c, n += 6)
		{
			uint32 a = r * N + c;
			rw.setTri(n, a, a + 1, a + N + 1);
			rw.setTri(n + 3, a, a + N + 1, a + N);
		}
}

CRGBA anyColour(std::mt19937& rng)
{
	return CRGBA(uint8(rng()), uint8(rng()), uint8(rng()), uint8(rng()));
}

CSmartPtr<ITexture> anyTexture(std::mt19937& rng, bool cube)
{
	auto flat = [&]()
	{
		CSmartPtr<CTextureMem> tex = texture(2, 2, {anyColour(rng), anyColour(rng), anyColour(rng), anyColour(rng)});
		tex->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
		tex->setWrapS(rng() % 2 ? ITexture::Clamp : ITexture::Repeat);
		return tex;
	};
	if (!cube)
		return flat().getPtr();
	CSmartPtr<CTextureCube> tex = new CTextureCube;
	for (uint32 f = 0; f < 6; ++f)
		tex->setTexture(CTextureCube::TFace(f), flat());
	return tex.getPtr();
}

// A material of random state and values, with the driver's lights and fog to match.
// The n-th of a run: its stages' operators go through every operator as n grows.
CMaterial anyMaterial(CDriverGL& driver, std::mt19937& rng, uint32 n)
{
	std::uniform_real_distribution<float> unit(0, 1), signedUnit(-1, 1);
	CMaterial mat;
	mat.initUnlit();
	const CMaterial::TShader shaders[] = {CMaterial::Normal,    CMaterial::Normal,   CMaterial::Normal,
	                                      CMaterial::UserColor, CMaterial::LightMap, CMaterial::Specular};
	CMaterial::TShader shader = n % 2 ? shaders[rng() % 6] : CMaterial::Normal;
	mat.setShader(shader);
	mat.setDoubleSided(true);
	mat.setColor(anyColour(rng));
	uint32 stages = shader == CMaterial::Normal ? 1 + (n / 2) % 4 : rng() % 5;
	for (uint32 s = 0; s < stages; ++s)
	{
		// The specular shader's second stage is its reflection map.
		bool cube = shader == CMaterial::Specular ? s == 1 : rng() % 5 == 0;
		mat.setTexture(uint8(s), anyTexture(rng, cube));
		if (shader == CMaterial::Normal)
		{
			// Sources and operands at random, operators in turn.
			CMaterial::CTexEnv env;
			env.Env = uint32(rng());
			env.set(CMaterial::CTexEnv::OpRGB, (n + s * 3) % CMaterial::TexOperatorCount);
			env.set(CMaterial::CTexEnv::OpAlpha, (n * 7 + s) % CMaterial::TexOperatorCount);
			mat.setTexEnvMode(s, env.Env);
			mat.texConstantColor(s, anyColour(rng));
		}
		if (rng() % 3 == 0)
		{
			mat.setTexCoordGen(s, true);
			mat.setTexCoordGenMode(s, rng() % 4);
		}
		if (rng() % 3 == 0)
		{
			CMatrix m;
			m.setRot(CVector(signedUnit(rng) * 2, signedUnit(rng), 0), CVector(signedUnit(rng), signedUnit(rng) * 2, 0),
			         CVector(0, 0, 1));
			m.setPos(CVector(signedUnit(rng), signedUnit(rng), 0));
			mat.enableUserTexMat(s, true);
			mat.setUserTexMat(s, m);
		}
		// Coordinates from the driver's stage mode.
		driver.setStageTexGenMode(s, rng() % 4 == 0 ? 1 + rng() % 3 : 0);
	}
	if (shader == CMaterial::UserColor)
		mat.setUserColor(anyColour(rng));
	if (shader == CMaterial::LightMap)
	{
		uint32 maps = rng() % 4;
		for (uint32 i = 0; i < maps; ++i)
		{
			mat.setLightMap(i, anyTexture(rng, false));
			mat.setLightMapFactor(i, anyColour(rng));
			mat.setLightMapColors(i, CRGBA(uint8(rng() % 64), uint8(rng() % 64), uint8(rng() % 64)), anyColour(rng));
		}
		mat.setLMCColors(rng() % 2);
	}
	if (rng() % 2)
	{
		mat.setLighting(true, CRGBA(uint8(rng() % 64), uint8(rng() % 64), uint8(rng() % 64)), anyColour(rng),
		                anyColour(rng), anyColour(rng), 1 + unit(rng) * 40);
		mat.setVertexColorLit(rng() % 2);
	}
	uint32 lights = rng() % 4;
	for (uint32 i = 0; i < CDriverGL::MaxLights; ++i)
	{
		driver.enableLight(uint8(i), i < lights);
		if (i >= lights)
			continue;
		CLight light;
		CVector dir = CVector(signedUnit(rng) * 0.5f, 1, signedUnit(rng) * 0.5f).normed();
		CVector pos(signedUnit(rng) * 2, unit(rng), signedUnit(rng) * 2);
		switch (rng() % 3)
		{
			case 0:
				light.setupDirectional(anyColour(rng), anyColour(rng), anyColour(rng), dir);
				break;
			case 1:
				light.setupPointLight(anyColour(rng), anyColour(rng), anyColour(rng), pos, dir, 1, unit(rng) * 0.3f,
				                      unit(rng) * 0.1f);
				break;
			default:
				light.setupSpotLight(anyColour(rng), anyColour(rng), anyColour(rng), pos, dir, unit(rng) * 8,
				                     0.3f + unit(rng), 1, unit(rng) * 0.3f);
				break;
		}
		driver.setLight(uint8(i), light);
	}
	driver.setAmbientColor(anyColour(rng));
	driver.enableFog(rng() % 3 == 0);
	driver.setupFog(1 + unit(rng) * 2, 4 + unit(rng) * 3, anyColour(rng));
	if (rng() % 3 == 0)
	{
		mat.setAlphaTest(true);
		mat.setAlphaTestThreshold(unit(rng));
	}
	return mat;
}
} // namespace

// Random material states drawn by their made programs and by the general program: the same pixels.
TEST_F(OpenGLDriver, MadeProgramsDrawAsTheGeneralProgramOnRandomStates)
{
	std::mt19937 rng(1234);
	CMatrix model;
	model.setRot(CVector(1, 0, 0.2f), CVector(0, 1, 0), CVector(0, 0, 1.3f));
	Driver->setupModelMatrix(model);
	uint32 differing = 0, drawn = 0;
	// Each state costs the rasteriser a compile of both programs: a few states, each of many parts.
	for (int n = 0; n < 20; ++n)
	{
		SCOPED_TRACE(n);
		CVertexBuffer vb("grid");
		CIndexBuffer ib("grid");
		grid(vb, ib, rng, rng() % 2);
		CMaterial mat = anyMaterial(*Driver, rng, uint32(n));
		CBitmap frames[2];
		for (bool general : {true, false})
		{
			Driver->useGeneralProgram(general);
			Driver->clearRGBABuffer(CRGBA(30, 60, 90, 120));
			Driver->clearZBuffer(1);
			ASSERT_TRUE(Driver->activeVertexBuffer(vb));
			ASSERT_TRUE(Driver->activeIndexBuffer(ib));
			ASSERT_TRUE(Driver->renderTriangles(mat, 0, ib.getNumIndexes() / 3));
			ASSERT_TRUE(Driver->getBuffer(frames[general]));
		}
		const uint8* a = frames[0].getPixels(0).getPtr();
		const uint8* b = frames[1].getPixels(0).getPtr();
		uint32 off = 0;
		for (uint32 i = 0; i < uint32(Size) * Size; ++i)
		{
			int d = 0;
			for (int c = 0; c < 4; ++c)
				d = std::max(d, std::abs(int(a[i * 4 + c]) - int(b[i * 4 + c])));
			off += d > 2;
			drawn += a[i * 4] != 30 || a[i * 4 + 1] != 60 || a[i * 4 + 2] != 90;
		}
		EXPECT_EQ(off, 0u) << Driver->programKeyOf(mat).describe();
		differing += off;
	}
	for (uint32 s = 0; s < 4; ++s)
		Driver->setStageTexGenMode(s, 0);
	Driver->useGeneralProgram(false);
	// The states drew something, and more than one program was made.
	EXPECT_GT(drawn, 20u * Size * Size / 4);
	EXPECT_GT(Driver->getProgramCount(), 15u);
}

// A program is made once per material state: values go as uniforms to the program in place,
// a change of state takes (and keeps) a program of its own.
TEST_F(OpenGLDriver, MakesOneProgramPerStateAndSendsValuesAsUniforms)
{
	CVertexBuffer vb("tri");
	triangle(vb, 2);
	CSmartPtr<CTextureMem> tex = texture(1, 1, {CRGBA(200, 100, 50, 255)});
	CSmartPtr<CTextureCube> cube = new CTextureCube;
	for (uint32 f = 0; f < 6; ++f)
		cube->setTexture(CTextureCube::TFace(f), texture(1, 1, {CRGBA(0, 0, 255, 255)}));
	CLight sun;
	sun.setupDirectional(CRGBA(0, 0, 0), CRGBA(255, 255, 255), CRGBA(0, 0, 0), CVector(0, 1, 0));
	CLight lamp;
	lamp.setupPointLight(CRGBA(0, 0, 0), CRGBA(255, 0, 0), CRGBA(0, 0, 0), CVector(0, 0, 0), CVector(0, 1, 0));
	struct Case
	{
		const char* What;
		std::function<void(CMaterial&)> Change;
		bool NewProgram;
	};
	const Case cases[] = {
	    {"diffuse colour", [](CMaterial& m) { m.setDiffuse(CRGBA(10, 200, 10)); }, false},
	    {"shininess", [](CMaterial& m) { m.setShininess(3); }, false},
	    {"constant colour", [](CMaterial& m) { m.texConstantColor(0, CRGBA(1, 2, 3, 4)); }, false},
	    {"alpha threshold", [](CMaterial& m) { m.setAlphaTestThreshold(0.2f); }, false},
	    {"texture matrix", [](CMaterial& m) { m.setUserTexMat(0, CMatrix()); }, false},
	    {"light colour",
	     [&](CMaterial&)
	     {
		     sun.DiffuseColor = CRGBA(0, 255, 0);
		     Driver->setLight(0, sun);
	     },
	     false},
	    {"fog range", [&](CMaterial&) { Driver->setupFog(0, 1, CRGBA(255, 0, 0)); }, false},
	    // Modulate takes two arguments: the third is no part of its state.
	    {"unused argument", [](CMaterial& m) { m.texEnvArg2RGB(0, CMaterial::Constant, CMaterial::InvSrcColor); },
	     false},
	    {"same texture kind", [&](CMaterial& m) { m.setTexture(0, texture(1, 1, {CRGBA(1, 1, 1, 255)})); }, false},
	    {"operator", [](CMaterial& m) { m.texEnvOpRGB(0, CMaterial::Add); }, true},
	    {"source", [](CMaterial& m) { m.texEnvArg0RGB(0, CMaterial::Constant, CMaterial::SrcColor); }, true},
	    {"operand", [](CMaterial& m) { m.texEnvArg0Alpha(0, CMaterial::Texture, CMaterial::InvSrcAlpha); }, true},
	    {"unlit", [](CMaterial& m) { m.setLighting(false); }, true},
	    {"second light",
	     [&](CMaterial&)
	     {
		     Driver->setLight(1, sun);
		     Driver->enableLight(1, true);
	     },
	     true},
	    {"point light", [&](CMaterial&) { Driver->setLight(0, lamp); }, true},
	    {"fog", [&](CMaterial&) { Driver->enableFog(true); }, true},
	    {"no alpha test", [](CMaterial& m) { m.setAlphaTest(false); }, true},
	    {"coordinates made", [](CMaterial& m) { m.setTexCoordGen(0, true); }, true},
	    {"driver's coordinates", [&](CMaterial&) { Driver->setStageTexGenMode(0, 2); }, true},
	    {"no texture matrix", [](CMaterial& m) { m.enableUserTexMat(0, false); }, true},
	    {"second stage", [&](CMaterial& m) { m.setTexture(1, tex); }, true},
	    {"cube map", [&](CMaterial& m) { m.setTexture(0, cube); }, true},
	    {"lightmap shader",
	     [&](CMaterial& m)
	     {
		     m.setShader(CMaterial::LightMap);
		     m.setTexture(0, tex);
		     m.setLightMap(0, tex);
	     },
	     true},
	};
	auto base = [&]()
	{
		CMaterial m;
		m.initLit();
		m.setLighting(true, CRGBA(0, 0, 0), CRGBA(0, 0, 0), CRGBA(200, 200, 200, 255), CRGBA(0, 0, 0));
		m.setTexture(0, tex);
		m.setAlphaTest(true);
		m.setAlphaTestThreshold(0.1f);
		m.enableUserTexMat(0, true);
		return m;
	};
	auto reset = [&]()
	{
		sun.DiffuseColor = CRGBA(255, 255, 255);
		Driver->setLight(0, sun);
		Driver->enableLight(0, true);
		Driver->enableLight(1, false);
		Driver->enableFog(false);
		Driver->setupFog(2, 6, CRGBA(0, 0, 0));
		Driver->setStageTexGenMode(0, 0);
	};
	ASSERT_TRUE(Driver->activeVertexBuffer(vb));
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.What);
		reset();
		CMaterial before = base();
		draw(vb, before);
		CGLProgramKey beforeKey = Driver->programKeyOf(before);
		uint32 linked = Driver->getProgramsLinked();
		CMaterial after = base();
		c.Change(after);
		CBitmap unchanged;
		ASSERT_TRUE(Driver->getBuffer(unchanged));
		Driver->clearRGBABuffer(CRGBA(0, 0, 0, 255));
		draw(vb, after);
		EXPECT_EQ(Driver->programKeyOf(after) == beforeKey, !c.NewProgram);
		// A value change links nothing; a state change at most its one program.
		EXPECT_LE(Driver->getProgramsLinked(), linked + (c.NewProgram ? 1 : 0));
		// Drawn again, neither state links anything.
		linked = Driver->getProgramsLinked();
		draw(vb, after);
		reset();
		draw(vb, before);
		EXPECT_EQ(Driver->getProgramsLinked(), linked);
	}
	// The values reached the program they were sent to: a colour drawn with no program made.
	reset();
	CMaterial red = flat(CRGBA(255, 0, 0, 255)), blue = flat(CRGBA(0, 0, 255, 255));
	draw(vb, red);
	uint32 linked = Driver->getProgramsLinked();
	draw(vb, blue);
	EXPECT_EQ(Driver->getProgramsLinked(), linked);
	expectNear(pixel(Size / 2, Size / 2), CRGBA(0, 0, 255, 255));
	Driver->enableLight(0, false);
}

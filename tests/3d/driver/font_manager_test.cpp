// Computed strings and the font manager: quads and metrics of a string, the window-height
// scaling, screen, scene and clipped drawing through the recording driver, and the material.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "driver_null.h"
#include "test_font.h"
#include "test_support.h"
#include "vyx/3d/font_generator.h"
#include "vyx/3d/font_manager.h"
#include "vyx/3d/frustum.h"
#include "vyx/misc/app_context.h"

using namespace VX3D;
using namespace VXMISC;
using VX3DTEST::BitmapFontSize;

namespace
{

struct CQuadCorner
{
	float X, Z, U, V;
};

// Gives each test a fresh generator, null driver and font manager on an 800 x 600 window. The null
// driver records its draws, so a test computes a string, renders it and inspects the last record.
// TearDown() also fails a test that raised an assertion, so tests must stay on paths that raise
// none.
class FontManager : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		IVyxContext::getInstance();
		// 'A' and 'B' stand on the baseline, 'g' goes 3 pixels below it.
		VX3DTEST::writeBitmapFont(
		    "text.bdf",
		    {{'A', 6, 10, 0, 8}, {'B', 5, 10, 0, 7}, {'g', 5, 8, -3, 6}, {' ', 0, 0, 0, 4}, {0xE9, 4, 4, 0, 5}});
	}
	void SetUp() override
	{
		gen = std::make_unique<CFontGenerator>("text.bdf");
		ASSERT_TRUE(gen->isOk());
		ASSERT_TRUE(drv.init(0, nullptr));
		setWindow(800, 600);
	}
	void TearDown() override
	{
		EXPECT_TRUE(drv.release());
		EXPECT_EQ(asserts.count(), 0u) << VXTEST::lastAssertExpression();
	}
	// Tests call this again to change the window size, which both the size scaling and the screen
	// positions depend on.
	void setWindow(uint32 w, uint32 h)
	{
		ASSERT_TRUE(drv.setDisplay(0, CDisplayMode(w, h, 32, true, false, 0, -1), true, true));
	}
	// The closing false turns window-height scaling off, so sizes in the expectations are font
	// pixels.
	void compute(const char16_t* text, CComputedString& out, uint32 size = BitmapFontSize)
	{
		fm.computeString(ucstring(text), gen.get(), CRGBA(255, 255, 255, 255), size, &drv, out, false);
	}
	// Text lies in the XZ plane, so y is checked to be 0 here and left out of the returned
	// corners. Four successive corners make one letter.
	static std::vector<CQuadCorner> corners(CVertexBuffer& vb)
	{
		std::vector<CQuadCorner> c;
		CVertexBufferRead r;
		vb.lock(r);
		for (uint32 i = 0; i < vb.getNumVertices(); ++i)
		{
			const CVector& p = *static_cast<const CVector*>(r.getVertexCoordPointer(i));
			const float* uv = static_cast<const float*>(r.getTexCoordPointer(i, 0));
			EXPECT_EQ(p.y, 0.f);
			c.push_back({p.x, p.z, uv[0], uv[1]});
		}
		return c;
	}
	const CDriverNull::CDrawRecord& lastDraw()
	{
		// An empty record stands in when nothing was drawn, so a test reports a wrong value
		// instead of reading the back of an empty list.
		static const CDriverNull::CDrawRecord none;
		return drv.getDraws().empty() ? none : drv.getDraws().back();
	}

	// Members are destroyed in reverse order: the manager goes before the driver and the generator
	// it was given, and the assertion counter goes last.
	VXTEST::CAssertCounter asserts;
	std::unique_ptr<CFontGenerator> gen;
	CDriverNull drv;
	CFontManager fm;
};

TEST_F(FontManager, StringBecomesOneQuadPerLetter)
{
	CComputedString s;
	EXPECT_EQ(s.Vertices.getName(), "CComputedString");
	EXPECT_EQ(s.SelectStart, 0u);
	EXPECT_EQ(s.SelectSize, 0xFFFFFFFFu);
	fm.computeString(ucstring(u"AB"), gen.get(), CRGBA(10, 20, 30, 40), BitmapFontSize, &drv, s, false);
	EXPECT_EQ(s.Color, CRGBA(10, 20, 30, 40));
	EXPECT_EQ(s.Material, fm.getFontMaterial());
	const std::vector<CQuadCorner> c = corners(s.Vertices);
	// The pen moves by the advance, not by the glyph width: 'A' covers 0 to 6 and advances 8, so
	// 'B' covers 8 to 13.
	ASSERT_EQ(c.size(), 8u);
	// Bottom left, bottom right, top right, top left; v grows downwards in the texture.
	const float x[8] = {0, 6, 6, 0, 8, 13, 13, 8};
	const float z[8] = {0, 0, 10, 10, 0, 0, 10, 10};
	for (uint32 i = 0; i < 8; ++i)
	{
		EXPECT_EQ(c[i].X, x[i]) << i;
		EXPECT_EQ(c[i].Z, z[i]) << i;
	}
	// The texture is 1024 pixels on a side, so a glyph 6 wide and 10 high spans 6/1024 by 10/1024
	// of it.
	EXPECT_FLOAT_EQ(c[1].U - c[0].U, 6.f / 1024);
	EXPECT_FLOAT_EQ(c[0].V - c[3].V, 10.f / 1024);
	EXPECT_EQ(c[0].U, c[3].U);
	EXPECT_EQ(c[2].V, c[3].V);
	// The width adds up advances, 8 + 7 = 15, while XMax below stops at the last drawn edge, 8 + 5
	// = 13.
	EXPECT_EQ(s.StringWidth, 15.f);
	EXPECT_EQ(s.StringHeight, 10.f);
	EXPECT_EQ(s.BaselineOffset, 0.f);
	EXPECT_EQ(s.XMin, 0.f);
	EXPECT_EQ(s.XMax, 13.f);
	EXPECT_EQ(s.ZMax, 10.f);

	// A descender moves the bottom below the baseline.
	compute(u"Ag", s);
	// 'A' reaches 10 above the baseline and 'g' 3 below it, which makes 13. The offset is stored
	// as a positive distance although ZMin is negative.
	EXPECT_EQ(s.StringHeight, 13.f);
	EXPECT_EQ(s.BaselineOffset, 3.f);
	EXPECT_EQ(s.ZMin, -3.f);

	// Spaces advance the pen and draw nothing.
	compute(u"   ", s);
	EXPECT_EQ(s.Vertices.getNumVertices(), 0u);
	EXPECT_EQ(s.StringWidth, 12.f);
	EXPECT_EQ(s.StringHeight, 0.f);
	EXPECT_EQ(s.BaselineOffset, 0.f);

	// The byte string widens each byte, 0xE9 included.
	CComputedString wide, narrow;
	compute(u"A\u00e9", wide);
	// Where char is signed, 0xE9 is a negative value, and widening it without going through an
	// unsigned byte would look up 0xFFE9 instead. Eight vertices show that the second byte gave a
	// quad too.
	fm.computeString(std::string("A\xE9"), gen.get(), CRGBA(255, 255, 255, 255), BitmapFontSize, &drv, narrow, false);
	EXPECT_EQ(narrow.Vertices.getNumVertices(), 8u);
	EXPECT_EQ(narrow.StringWidth, wide.StringWidth);
}

TEST_F(FontManager, FontThatFailedToOpenDrawsNothing)
{
	CFontGenerator broken("no_such_font.ttf");
	ASSERT_FALSE(broken.isOk());
	CComputedString s;
	fm.computeString(ucstring(u"AB"), &broken, CRGBA(255, 255, 255, 255), BitmapFontSize, &drv, s, false);
	EXPECT_EQ(s.Vertices.getNumVertices(), 0u);
	EXPECT_EQ(s.StringWidth, 0.f);
	// A string without quads must return before the driver is asked to draw, so the record list
	// stays empty.
	s.render2D(drv, 0, 0);
	EXPECT_TRUE(drv.getDraws().empty());
}

TEST_F(FontManager, ScalableFontAdvancesAddUp)
{
	CFontGenerator dejavu(VX3DTEST::ScalableTestFont);
	CComputedString s;
	fm.computeString(ucstring(u"AB"), &dejavu, CRGBA(255, 255, 255, 255), 12, &drv, s, false);
	uint32 w, h, pitch, index;
	sint32 left, top, advA, advB;
	// Both calls overwrite the same size and offset variables; only the two advances matter here.
	dejavu.getBitmap(u'A', 12, w, h, pitch, left, top, advA, index);
	dejavu.getBitmap(u'B', 12, w, h, pitch, left, top, advB, index);
	EXPECT_EQ(s.Vertices.getNumVertices(), 8u);
	EXPECT_EQ(s.StringWidth, float(advA + advB));
	s.render2D(drv, 0, 0);
	EXPECT_EQ(lastDraw().Kind, CDriverNull::DrawRawQuads);
	EXPECT_EQ(lastDraw().Count, 2u);
	EXPECT_EQ(drv.getRangeErrors(), 0u);
}

TEST_F(FontManager, SizeFollowsWindowHeight)
{
	CFontGenerator dejavu(VX3DTEST::ScalableTestFont);
	const struct
	{
		// The size is scaled by window height / 600, with 2 as the smallest result. So 12 at
		// height 1200 gives 24, 30 at height 300 gives 15, and 1 at height 600 is raised to 2.
		uint32 Height, Size, Expected;
	} cases[] = {{1200, 12, 24}, {600, 1, 2}, {600, 12, 12}, {300, 30, 15}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Height);
		setWindow(800, c.Height);
		CComputedString scaled, direct;
		fm.computeString(ucstring(u"Hg"), &dejavu, CRGBA(255, 255, 255, 255), c.Size, &drv, scaled, true);
		fm.computeString(ucstring(u"Hg"), &dejavu, CRGBA(255, 255, 255, 255), c.Expected, &drv, direct, false);
		EXPECT_EQ(scaled.StringWidth, direct.StringWidth);
		EXPECT_EQ(scaled.StringHeight, direct.StringHeight);
		EXPECT_EQ(corners(scaled.Vertices).size(), 8u);
		// Corner 2 is the top right of 'H'. Its equality shows that vertices stay at the scaled
		// pixel size and are not shrunk back to the requested one.
		EXPECT_EQ(corners(scaled.Vertices)[2].Z, corners(direct.Vertices)[2].Z);
	}
	// No window: only the colour is set.
	CDriverNull bare;
	CComputedString s;
	// The marker 77 must survive: without a window height there is nothing to scale by, and the
	// call returns before it touches the metrics.
	s.StringWidth = 77;
	fm.computeString(ucstring(u"A"), gen.get(), CRGBA(1, 2, 3, 4), 16, &bare, s, true);
	EXPECT_EQ(s.Color, CRGBA(1, 2, 3, 4));
	EXPECT_EQ(s.StringWidth, 77.f);
	EXPECT_EQ(s.Vertices.getNumVertices(), 0u);
}

TEST_F(FontManager, InfoMatchesTheComputedString)
{
	CComputedString full, info;
	compute(u"gAB A", full);
	// Takes the same arguments as computeString() but fills only the metrics, so text can be
	// measured without building vertices.
	fm.computeStringInfo(ucstring(u"gAB A"), gen.get(), CRGBA(255, 255, 255, 255), BitmapFontSize, &drv, info, false);
	EXPECT_EQ(info.StringWidth, full.StringWidth);
	EXPECT_EQ(info.StringHeight, full.StringHeight);
	EXPECT_EQ(info.BaselineOffset, full.BaselineOffset);
	EXPECT_EQ(info.Vertices.getNumVertices(), 0u);
	EXPECT_EQ(fm.getCacheInformation(), "MaxMemory: 1000000 MemSize: 0 NbChar: 0");
	fm.setMaxMemory(42);
	EXPECT_EQ(fm.getCacheInformation(), "MaxMemory: 42 MemSize: 0 NbChar: 0");
}

TEST_F(FontManager, MaterialAndInvalidate)
{
	CMaterial* mat = fm.getFontMaterial();
	EXPECT_EQ(fm.getFontMaterial(), mat);
	EXPECT_TRUE(mat->getBlend());
	EXPECT_EQ(mat->getSrcBlend(), CMaterial::BlendSrcAlpha);
	EXPECT_EQ(mat->getDstBlend(), CMaterial::BlendInvSrcAlpha);
	EXPECT_EQ(mat->getTexture(0), fm.getTexture());
	EXPECT_EQ(mat->getTexEnvOpRGB(0), CMaterial::Replace);

	CComputedString s;
	compute(u"A", s);
	// The smart pointer keeps the old texture alive through invalidate(). Without it the new
	// texture could land at the same address, and reading the old glyph list below would touch
	// freed memory.
	CSmartPtr<CTextureFont> old = fm.getTexture();
	fm.invalidate();
	EXPECT_NE(fm.getTexture(), (CTextureFont*)old);
	// The material object stays the same, so strings that hold a pointer to it pick up the new
	// texture. Their texture coordinates still refer to the old one, which is why the string is
	// computed again before it is drawn.
	EXPECT_EQ(mat->getTexture(0), fm.getTexture());
	compute(u"A", s);
	EXPECT_EQ(fm.getTexture()->getFront(1)->Char, u'A');
	EXPECT_EQ(old->getFront(1)->Char, u'A');
	s.render2D(drv, 0, 0);
	EXPECT_EQ(lastDraw().Material.Textures[0], fm.getTexture());
}

TEST_F(FontManager, HotSpots)
{
	CComputedString s;
	s.StringWidth = 10;
	s.StringHeight = 4;
	// The index runs through z first: index / 3 picks 0, half or full width and index % 3 picks 0,
	// half or full height. Index 4 gives (-5, 0, -2), the shift that centres the string.
	const CVector expected[CComputedString::HotSpotCount] = {{0, 0, 0},   {0, 0, -2},   {0, 0, -4},
	                                                         {-5, 0, 0},  {-5, 0, -2},  {-5, 0, -4},
	                                                         {-10, 0, 0}, {-10, 0, -2}, {-10, 0, -4}};
	for (uint32 h = 0; h < CComputedString::HotSpotCount; ++h)
		EXPECT_EQ(s.getHotSpotVector(CComputedString::THotSpot(h)), expected[h]) << h;
}

TEST_F(FontManager, ScreenAndSceneDrawing)
{
	CComputedString s;
	compute(u"AB", s);
	s.Color = CRGBA(200, 100, 50, 255);
	s.render2D(drv, 0.5f, 0.5f, CComputedString::Middle);
	float l, r, b, t, n, f;
	bool persp;
	drv.getFrustum(l, r, b, t, n, f, persp);
	EXPECT_EQ(r, 800.f);
	EXPECT_EQ(t, 600.f);
	EXPECT_EQ(n, -1.f);
	EXPECT_FALSE(persp);
	EXPECT_EQ(drv.getModelMatrix().getPos(), CVector(393, 0, 295)); // 400 - 7.5 and 300 - 5, rounded
	ASSERT_EQ(lastDraw().Kind, CDriverNull::DrawRawQuads);
	// First counts vertices while Count counts quads, so the letter at index 1 starts at vertex 4.
	EXPECT_EQ(lastDraw().First, 0u);
	EXPECT_EQ(lastDraw().Count, 2u);
	EXPECT_EQ(lastDraw().Material.ZFunc, CMaterial::ZAlways);
	EXPECT_EQ(lastDraw().Material.Flags & IDRV_MAT_Z_WRITE, 0u);
	EXPECT_EQ(lastDraw().Material.Color, s.Color);

	// The selection: the second letter alone, and a start past the letters draws none.
	const struct
	{
		// A start beyond the two letters is held at 2, giving vertex 8 and no quads; the draw is
		// still recorded, unlike that of an empty string. Size 0xFFFFFFFF means up to the end, and
		// adding it to a start of 1 would wrap to 0, so the size has to be limited by what
		// remains.
		uint32 Start, Size, First, Count;
	} selections[] = {{1, 1, 4, 1}, {1, 0xFFFFFFFF, 4, 1}, {0, 1, 0, 1}, {5, 0xFFFFFFFF, 8, 0}};
	for (const auto& sel : selections)
	{
		s.SelectStart = sel.Start;
		s.SelectSize = sel.Size;
		s.render2D(drv, 0, 0);
		EXPECT_EQ(lastDraw().First, sel.First) << sel.Start;
		EXPECT_EQ(lastDraw().Count, sel.Count) << sel.Start;
	}
	EXPECT_EQ(drv.getRangeErrors(), 0u);

	// The selection is kept in the string between draws, so it must be opened again before the
	// whole text is expected.
	s.SelectStart = 0;
	s.SelectSize = 0xFFFFFFFF;
	CMatrix world;
	world.identity();
	world.setPos(CVector(1, 2, 3));
	s.render3D(drv, world);
	// In the scene one font pixel is 1 / window height of a unit, so text as tall as the 600-pixel
	// window would be 1 unit high.
	EXPECT_FLOAT_EQ(drv.getModelMatrix().getI().x, 1.f / 600);
	EXPECT_EQ(drv.getModelMatrix().getPos(), CVector(1, 2, 3));
	// render2D() left the shared material with depth testing and writing off, so render3D() must
	// set both again.
	EXPECT_EQ(lastDraw().Material.ZFunc, CMaterial::ZLessEqual);
	EXPECT_NE(lastDraw().Material.Flags & IDRV_MAT_Z_WRITE, 0u);
	EXPECT_EQ(lastDraw().Count, 2u);

	// Computed again, the string draws its new quads.
	compute(u"gA", s);
	s.render2D(drv, 0, 0);
	float firstZ;
	ASSERT_GE(lastDraw().Vertices.size(), 3 * sizeof(float));
	// The position comes first in a vertex, so the third float is z; the size check above keeps
	// this copy within the recorded bytes.
	std::memcpy(&firstZ, lastDraw().Vertices.data() + 2 * sizeof(float), sizeof(float));
	EXPECT_EQ(firstZ, -3.f);
}

// Vertex i of the buffer: position, texture coordinate and colour as the bytes lie.
struct CBufferVertex
{
	CVector Pos;
	float U, V;
	uint8 Color[4];
};
std::vector<CBufferVertex> bufferVertices(CRenderStringBuffer& rb)
{
	std::vector<CBufferVertex> out;
	CVertexBufferRead r;
	rb.Vertices.lock(r);
	// NumQuads tells how much of the buffer is in use, so the reading stops there rather than at
	// the vertex buffer's own size.
	for (uint32 i = 0; i < rb.NumQuads * 4; ++i)
	{
		CBufferVertex v;
		v.Pos = *static_cast<const CVector*>(r.getVertexCoordPointer(i));
		const float* uv = static_cast<const float*>(r.getTexCoordPointer(i, 0));
		v.U = uv[0];
		v.V = uv[1];
		std::memcpy(v.Color, r.getColorPointer(i), 4);
		out.push_back(v);
	}
	return out;
}

TEST_F(FontManager, ClippedStringsGoToTheBuffer)
{
	CComputedString s;
	compute(u"AB", s);
	const std::vector<CQuadCorner> src = corners(s.Vertices);
	CRenderStringBuffer rb;
	EXPECT_EQ(rb.Vertices.getName(), "CRenderStringBuffer");

	// Wholly inside: both quads, moved to (80, 60).
	s.render2DClip(drv, rb, 0.1f, 0.1f);
	ASSERT_EQ(rb.NumQuads, 2u);
	std::vector<CBufferVertex> v = bufferVertices(rb);
	// Vertex 5 is the bottom right corner of 'B', 13 pixels from the string's origin.
	EXPECT_EQ(v[5].Pos, CVector(80 + 13, 0, 60));
	EXPECT_EQ(v[5].U, src[5].U);

	// Cut at x = 3 pixels on the left and 7 on the right: half of 'A', no 'B'.
	rb.NumQuads = 0;
	// render2DClip() appends to what the buffer holds, hence the reset before each case. The last
	// four arguments are left, bottom, right and top as fractions of the window. 'A' spans 0 to 6
	// and is kept from 3 to 6; 'B' starts at 8, past the right edge at 7.
	s.render2DClip(drv, rb, 0, 0, 3.f / 800, 0, 7.f / 800, 1);
	ASSERT_EQ(rb.NumQuads, 1u);
	v = bufferVertices(rb);
	EXPECT_FLOAT_EQ(v[0].Pos.x, 3.f);
	EXPECT_FLOAT_EQ(v[3].Pos.x, 3.f);
	EXPECT_FLOAT_EQ(v[1].Pos.x, 6.f);
	// Moving an edge must move its texture coordinate by the same share, or the glyph would look
	// squeezed. The cut halves 'A', so U is the midpoint.
	EXPECT_FLOAT_EQ(v[0].U, (src[0].U + src[1].U) / 2);
	EXPECT_FLOAT_EQ(v[3].U, (src[3].U + src[2].U) / 2);
	EXPECT_EQ(v[1].U, src[1].U);
	// Cut at the top, 4 of the 10 rows kept.
	rb.NumQuads = 0;
	s.render2DClip(drv, rb, 0, 0, 0, 0, 1, 4.f / 600);
	ASSERT_EQ(rb.NumQuads, 2u);
	v = bufferVertices(rb);
	EXPECT_FLOAT_EQ(v[2].Pos.z, 4.f);
	EXPECT_FLOAT_EQ(v[2].V, src[1].V + (src[2].V - src[1].V) * 0.4f);
	// Wholly outside: nothing.
	rb.NumQuads = 0;
	s.render2DClip(drv, rb, 0.9f, 0.9f, 0, 0, 0.5f, 0.5f);
	EXPECT_EQ(rb.NumQuads, 0u);

	// The buffer draws its quads in screen space and empties.
	s.render2DClip(drv, rb, 0, 0);
	rb.flush(drv, fm.getFontMaterial());
	EXPECT_EQ(rb.NumQuads, 0u);
	ASSERT_EQ(lastDraw().Kind, CDriverNull::DrawRawQuads);
	EXPECT_EQ(lastDraw().First, 0u);
	EXPECT_EQ(lastDraw().Count, 2u);
	EXPECT_EQ(lastDraw().Material.ZFunc, CMaterial::ZAlways);
	// The quads already hold window pixels, so the model matrix has to be the identity.
	EXPECT_EQ(drv.getModelMatrix().getPos(), CVector(0, 0, 0));
	EXPECT_EQ(drv.getModelMatrix().getI(), CVector(1, 0, 0));
	float l, r, b, t, n, f;
	bool persp;
	drv.getFrustum(l, r, b, t, n, f, persp);
	EXPECT_EQ(r, 800.f);
	EXPECT_FALSE(persp);
	// Flushing an empty buffer must add no draw.
	const size_t draws = drv.getDraws().size();
	rb.flush(drv, fm.getFontMaterial());
	EXPECT_EQ(drv.getDraws().size(), draws);
	// The next frame's quads reach the driver through the same buffer.
	s.render2DClip(drv, rb, 0.5f, 0);
	rb.flush(drv, fm.getFontMaterial());
	ASSERT_GE(lastDraw().Vertices.size(), sizeof(float));
	float firstX;
	std::memcpy(&firstX, lastDraw().Vertices.data(), sizeof(float));
	EXPECT_EQ(firstX, 400.f);
	EXPECT_EQ(drv.getRangeErrors(), 0u);
}

TEST_F(FontManager, LetterColoursInTheDriverByteOrder)
{
	CComputedString s;
	compute(u"ABAB", s);
	s.Color = CRGBA(255, 255, 255, 255);
	s.LetterColors.pushLetterColor(1, CRGBA(255, 0, 0, 255));
	// One colour was pushed, so index 1 is past the list: the index comes back as 0xFFFFFFFF and
	// the colour as opaque black.
	EXPECT_EQ(s.LetterColors.getLetterIndex(1), 0xFFFFFFFFu);
	EXPECT_EQ(s.LetterColors.getLetterColor(1), CRGBA(0, 0, 0, 255));
	for (uint32 format : {0u, 1u})
	{
		SCOPED_TRACE(format);
		// The format decides whether red is the first or the third byte. It is set before the
		// buffer is filled because the colour bytes are stored in that order.
		drv.Caps.VertexColorFormat = format;
		CRenderStringBuffer rb;
		s.render2DClip(drv, rb, 0, 0);
		ASSERT_EQ(rb.NumQuads, 4u);
		const std::vector<CBufferVertex> v = bufferVertices(rb);
		// The letter colour is combined with the string colour, and 255 * 255 / 256 cuts to 254.
		// Letter 0 comes before the first pushed colour and keeps the plain 255.
		const uint8 red[4] = {uint8(format ? 0 : 254), 0, uint8(format ? 254 : 0), 254};
		EXPECT_EQ(v[0].Color[0], 255);
		EXPECT_EQ(v[3].Color[1], 255);
		// A pushed colour holds until the next one, so letters 1 to 3 are all red.
		for (uint32 q = 1; q < 4; ++q)
			EXPECT_EQ(0, std::memcmp(v[q * 4].Color, red, 4)) << q;
		EXPECT_EQ(rb.Vertices.getVertexColorFormat(), CVertexBuffer::TVertexColorFormat(format));
	}
}

TEST_F(FontManager, UnProjectedQuadsLieAtTheDepth)
{
	CComputedString s;
	compute(u"AB", s);
	s.LetterColors.pushLetterColor(0, CRGBA(0, 0, 0, 255));
	CRenderStringBuffer rb;
	// With an orthographic window from 0 to 1 on both axes, window fractions come out as the same
	// coordinates.
	CFrustum frustum(0, 1, 0, 1, 0.1f, 10, false);
	CMatrix scale;
	scale.identity();
	s.render2DUnProjected(drv, rb, frustum, scale, 0.5f, 0.5f, 3.f);
	ASSERT_EQ(rb.NumQuads, 2u);
	const std::vector<CBufferVertex> v = bufferVertices(rb);
	// Orthographic: (x, y, depth) of the window lands at (x, -depth, y).
	EXPECT_FLOAT_EQ(v[2].Pos.x, (400.f + 6) / 800);
	EXPECT_FLOAT_EQ(v[2].Pos.y, -3.f);
	EXPECT_FLOAT_EQ(v[2].Pos.z, (300.f + 10) / 600);
	// Letter colours are not used here.
	EXPECT_EQ(v[0].Color[0], 255);
	// Unlike flush(), this draw is tested against the depth buffer and writes to it, so scene
	// objects can hide the text.
	rb.flushUnProjected(drv, fm.getFontMaterial(), true);
	EXPECT_EQ(rb.NumQuads, 0u);
	EXPECT_EQ(lastDraw().Material.ZFunc, CMaterial::ZLessEqual);
	EXPECT_NE(lastDraw().Material.Flags & IDRV_MAT_Z_WRITE, 0u);
	EXPECT_EQ(lastDraw().Count, 2u);
}

} // namespace

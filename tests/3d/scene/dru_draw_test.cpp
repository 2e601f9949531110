// Immediate drawing on the null driver: screen-space set-up, geometry and materials of each
// function, 16-bit batches of the unlit lists, and the viewport.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "driver_null.h"
#include "test_support.h"
#include "vyx/3d/dru.h"
#include "vyx/3d/frustum.h"
#include "vyx/3d/texture_blank.h"
#include "vyx/3d/vertex_buffer.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Gives each test a fresh null driver with an 800 by 600 display. The checks in TearDown apply to
// every test built on it, so a draw that reads outside its buffers or raises an assert fails even
// when the test body does not look for that.
class DruDraw : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// A fatal failure here makes gtest skip the test body, though TearDown still runs.
		ASSERT_TRUE(drv.init(0, nullptr));
		ASSERT_TRUE(drv.setDisplay(0, CDisplayMode(800, 600, 32, true, false, 0, -1), true, true));
		ASSERT_TRUE(drv.activate());
	}
	void TearDown() override
	{
		EXPECT_EQ(drv.getRangeErrors(), 0u);
		EXPECT_TRUE(drv.release());
		// Read after the release, so asserts raised while the driver shuts down count too.
		EXPECT_EQ(asserts.count(), 0u) << VXTEST::lastAssertExpression();
	}

	// Position n of a draw's vertices.
	static CVector position(const CDriverNull::CDrawRecord& d, uint32 n)
	{
		CVector v;
		// Takes the first bytes of the vertex, so it relies on the position sitting at offset 0 of
		// the format. The record holds raw bytes, and copying them avoids reading a CVector
		// through a misaligned pointer. There is no range check on n.
		std::memcpy(&v, d.Vertices.data() + size_t(n) * d.VertexSize, sizeof(v));
		return v;
	}
	// The segments of a line draw, as (start, end) points.
	static std::vector<std::pair<CVector, CVector>> segments(const CDriverNull::CDrawRecord& d)
	{
		std::vector<std::pair<CVector, CVector>> out;
		// Written as i + 1 < size so that an empty index list gives no segments instead of
		// wrapping the unsigned size below zero. An odd last index is dropped.
		for (size_t i = 0; i + 1 < d.Indices.size(); i += 2)
			out.emplace_back(position(d, d.Indices[i]), position(d, d.Indices[i + 1]));
		return out;
	}
	// Checks the state a screen function leaves in the driver after its draw: identity view and
	// model matrices, the unit orthographic frustum and the viewport it was given.
	void expectScreenSpace(const CViewport& viewport)
	{
		CMatrix identity;
		identity.identity();
		// Compares bytes, so the matrix has to be the exact identity; even a negative zero would
		// fail.
		EXPECT_EQ(std::memcmp(drv.getViewMatrix().get(), identity.get(), 16 * sizeof(float)), 0);
		EXPECT_EQ(std::memcmp(drv.getModelMatrix().get(), identity.get(), 16 * sizeof(float)), 0);
		float l, r, b, t, n, f;
		bool perspective;
		drv.getFrustum(l, r, b, t, n, f, perspective);
		// Window coordinates run from 0 to 1 along x and z. The shapes are drawn at y = 0, which
		// lies inside the depth range of -1 to 1.
		EXPECT_EQ(std::vector<float>({l, r, b, t, n, f}), std::vector<float>({0, 1, 0, 1, -1, 1}));
		EXPECT_FALSE(perspective);
		CViewport set;
		drv.getViewport(set);
		EXPECT_EQ(set.getX(), viewport.getX());
		EXPECT_EQ(set.getY(), viewport.getY());
		EXPECT_EQ(set.getWidth(), viewport.getWidth());
		EXPECT_EQ(set.getHeight(), viewport.getHeight());
	}

	CDriverNull drv;
	VXTEST::CAssertCounter asserts;
};

bool near(const CVector& a, const CVector& b)
{
	// Corners such as centre plus radius are computed in floats, so positions are compared by
	// distance rather than by equality.
	return (a - b).norm() < 1e-6f;
}

} // namespace

TEST_F(DruDraw, ALineCrossesTheViewportWhateverTheCamera)
{
	// A camera of the caller's.
	CMatrix view;
	// View, model and frustum all get values that differ from the screen-space ones, so
	// expectScreenSpace can pass only if drawLine replaces them.
	view.identity();
	view.translate(CVector(5, -3, 2));
	drv.setupViewMatrix(view);
	drv.setupModelMatrix(view);
	drv.setFrustum(-1, 1, -1, 1, 0.1f, 100, true);
	CViewport viewport;
	viewport.init(0.25f, 0.5f, 0.5f, 0.25f);

	// Drops what earlier calls recorded, so that draw 0 below is the line's own.
	drv.clearLogs();
	CDRU::drawLine(0, 0, 1, 1, drv, CRGBA(10, 20, 30, 40), viewport);
	expectScreenSpace(viewport);
	ASSERT_EQ(drv.getDraws().size(), 1u);
	const CDriverNull::CDrawRecord& d = drv.getDraws()[0];
	EXPECT_EQ(d.Kind, CDriverNull::DrawLines);
	EXPECT_EQ(d.Count, 1u);
	EXPECT_EQ(d.VertexBuffer->getName(), "CDRU::drawLine");
	EXPECT_EQ(d.IndexBuffer->getName(), "CDRU::drawLine");
	EXPECT_EQ(d.VertexBuffer->getVertexFormat(), CVertexBuffer::PositionFlag);
	EXPECT_EQ(d.VertexBuffer->getPreferredMemory(), CVertexBuffer::RAMVolatile);
	EXPECT_EQ(d.IndexBuffer->getFormat(), CIndexBuffer::Indices16);
	ASSERT_EQ(segments(d).size(), 1u);
	EXPECT_TRUE(near(segments(d)[0].first, CVector(0, 0, 0)));
	// The screen's y becomes the vertex's z: the end point (1, 1) is stored as (1, 0, 1).
	EXPECT_TRUE(near(segments(d)[0].second, CVector(1, 0, 1)));

	// Blended by alpha over everything, in the given colour, depth still written.
	EXPECT_TRUE(d.Material.Flags & IDRV_MAT_BLENDING);
	EXPECT_TRUE(d.Material.Flags & IDRV_MAT_Z_WRITE);
	EXPECT_FALSE(d.Material.Flags & IDRV_MAT_LIT);
	EXPECT_EQ(d.Material.SrcBlend, CMaterial::BlendSrcAlpha);
	EXPECT_EQ(d.Material.DstBlend, CMaterial::BlendInvSrcAlpha);
	EXPECT_EQ(d.Material.ZFunc, CMaterial::ZAlways);
	EXPECT_EQ(d.Material.Color, CRGBA(10, 20, 30, 40));
}

TEST_F(DruDraw, EachScreenFunctionDrawsItsShape)
{
	// One call with fixed arguments and the record it must leave. Name is both the expected vertex
	// buffer name and the start of the trace message.
	struct CCase
	{
		const char* Name;
		std::function<void(IDriver&, const CViewport&)> Draw;
		CDriverNull::TDrawKind Kind;
		// Compared for equality, so an extra vertex component fails as well as a missing one.
		uint32 Format;
		std::vector<CVector> Corners;
	};
	// The four channels differ, so a swapped pair would show. The lambdas capture this by
	// reference, which holds because they run inside this test.
	const CRGBA c(1, 2, 3, 4);
	const uint32 pos = CVertexBuffer::PositionFlag;
	// Quad corners go lower left, lower right, upper right, upper left. The overload with three
	// numbers takes a centre and a half side: 0.5 with 0.25 gives corners at 0.25 and 0.75.
	const std::vector<CCase> cases = {
	    {"CDRU::drawTriangle",
	     [&](IDriver& d, const CViewport& v) { CDRU::drawTriangle(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, d, c, v); },
	     CDriverNull::DrawTriangles,
	     pos,
	     {{0.1f, 0, 0.2f}, {0.3f, 0, 0.4f}, {0.5f, 0, 0.6f}}},
	    {"CDRU::drawQuad",
	     [&](IDriver& d, const CViewport& v) { CDRU::drawQuad(0.1f, 0.2f, 0.3f, 0.4f, d, c, v); },
	     CDriverNull::DrawRawQuads,
	     pos,
	     {{0.1f, 0, 0.2f}, {0.3f, 0, 0.2f}, {0.3f, 0, 0.4f}, {0.1f, 0, 0.4f}}},
	    {"CDRU::drawQuad",
	     [&](IDriver& d, const CViewport& v) { CDRU::drawQuad(0.5f, 0.5f, 0.25f, d, c, v); },
	     CDriverNull::DrawRawQuads,
	     pos,
	     {{0.25f, 0, 0.25f}, {0.75f, 0, 0.25f}, {0.75f, 0, 0.75f}, {0.25f, 0, 0.75f}}},
	    {"CDRU::drawQuad",
	     [&](IDriver& d, const CViewport& v)
	     {
		     // A different colour for each corner, listed in corner order, so a colour attached to
		     // the wrong vertex is caught.
		     CDRU::drawQuad(0, 0, 1, 1, CRGBA(255, 0, 0, 255), CRGBA(0, 255, 0, 255), CRGBA(0, 0, 255, 255),
		                    CRGBA(9, 9, 9, 9), d, v);
	     },
	     CDriverNull::DrawRawQuads,
	     pos | CVertexBuffer::PrimaryColorFlag,
	     {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
	};
	CViewport viewport;
	// The letterbox starts at y = 0.125, unlike the default viewport, so a function that ignored
	// its viewport argument would fail.
	viewport.initLetterbox();
	for (const CCase& k : cases)
	{
		// Three cases share the name CDRU::drawQuad, so the position in the table is added: the
		// second case traces as CDRU::drawQuad1. The subtraction needs k to be a reference into
		// cases, not a copy.
		SCOPED_TRACE(k.Name + std::to_string(&k - cases.data()));
		drv.clearLogs();
		k.Draw(drv, viewport);
		expectScreenSpace(viewport);
		ASSERT_EQ(drv.getDraws().size(), 1u);
		const CDriverNull::CDrawRecord& d = drv.getDraws()[0];
		EXPECT_EQ(d.Kind, k.Kind);
		// Count is in primitives, so one quad counts 1 and not 4.
		EXPECT_EQ(d.Count, 1u);
		EXPECT_EQ(d.VertexBuffer->getName(), k.Name);
		EXPECT_EQ(d.VertexBuffer->getVertexFormat(), k.Format);
		// Fatal on a mismatch, because the loop below reads one vertex for each expected corner.
		ASSERT_EQ(d.VertexBuffer->getNumVertices(), k.Corners.size());
		for (uint32 i = 0; i < k.Corners.size(); ++i)
			EXPECT_TRUE(near(position(d, i), k.Corners[i])) << i;
		if (k.Kind == CDriverNull::DrawTriangles)
		{
			EXPECT_EQ(d.Indices, (std::vector<uint32>{0, 1, 2}));
		}
		EXPECT_TRUE(d.Material.Flags & IDRV_MAT_BLENDING);
		EXPECT_EQ(d.Material.ZFunc, CMaterial::ZAlways);
		if (k.Format & CVertexBuffer::PrimaryColorFlag)
		{
			// The vertices carry the colours; the material keeps white.
			EXPECT_EQ(d.Material.Color, CRGBA(255, 255, 255, 255));
			const CRGBA expected[4] = {CRGBA(255, 0, 0, 255), CRGBA(0, 255, 0, 255), CRGBA(0, 0, 255, 255),
			                           CRGBA(9, 9, 9, 9)};
			for (uint32 i = 0; i < 4; ++i)
			{
				CRGBA got;
				// The colour of vertex i starts at i times the stride plus the colour offset of
				// the format.
				std::memcpy(&got, d.Vertices.data() + i * d.VertexSize + d.VertexBuffer->getColorOff(), 4);
				EXPECT_EQ(got, expected[i]) << i;
			}
		}
		else
		{
			EXPECT_EQ(d.Material.Color, c);
		}
	}
}

TEST_F(DruDraw, ABitmapIsBlendedOnlyWhenAsked)
{
	// Held by a smart pointer for the whole test, since the recorded material is later compared
	// with this address.
	CSmartPtr<ITexture> tex = new CTextureBlank;
	for (bool blend : {false, true})
	{
		drv.clearLogs();
		CDRU::drawBitmap(0.25f, 0.5f, 0.5f, 0.25f, *tex, drv, CViewport(), blend);
		expectScreenSpace(CViewport());
		ASSERT_EQ(drv.getDraws().size(), 1u);
		const CDriverNull::CDrawRecord& d = drv.getDraws()[0];
		EXPECT_EQ(d.Kind, CDriverNull::DrawTriangles);
		EXPECT_EQ(d.Count, 2u);
		EXPECT_EQ(d.VertexBuffer->getName(), "CDRU::drawBitmap");
		// Four vertices make two triangles that share the diagonal from 0 to 2.
		EXPECT_EQ(d.Indices, (std::vector<uint32>{0, 1, 2, 2, 3, 0}));
		EXPECT_TRUE(near(position(d, 0), CVector(0.25f, 0, 0.5f)));
		// Position plus size: 0.25 + 0.5 across and 0.5 + 0.25 up both give 0.75.
		EXPECT_TRUE(near(position(d, 2), CVector(0.75f, 0, 0.75f)));
		float uv[2];
		// Vertex 0 is the lower left corner and carries v = 1, so v runs against the screen's
		// upward direction.
		std::memcpy(uv, d.Vertices.data() + d.VertexBuffer->getTexCoordOff(0), sizeof(uv));
		EXPECT_EQ(uv[0], 0);
		EXPECT_EQ(uv[1], 1);
		EXPECT_EQ(d.Material.Textures[0], tex.getPtr());
		EXPECT_EQ(bool(d.Material.Flags & IDRV_MAT_BLENDING), blend);
		// The blend functions are the same in both passes; only the blending flag follows the
		// argument.
		EXPECT_EQ(d.Material.SrcBlend, CMaterial::BlendSrcAlpha);
		EXPECT_EQ(d.Material.DstBlend, CMaterial::BlendInvSrcAlpha);
		EXPECT_EQ(d.Material.ZFunc, CMaterial::ZAlways);
		EXPECT_EQ(d.Material.Color, CRGBA(255, 255, 255, 255));
	}
}

TEST_F(DruDraw, WiredShapesDrawTheirEdges)
{
	drv.clearLogs();
	CDRU::drawWiredQuad(0.5f, 0.5f, 0.25f, drv, CRGBA(255, 255, 255, 255), CViewport());
	ASSERT_EQ(drv.getDraws().size(), 4u);
	const CVector a(0.25f, 0, 0.25f), b(0.75f, 0, 0.75f);
	// Left, right, top and bottom, each in the direction it is drawn. The comparison is by draw
	// number, so changing the order or direction of the edges breaks it.
	const std::pair<CVector, CVector> edges[4] = {
	    {a, CVector(a.x, 0, b.z)}, {CVector(b.x, 0, a.z), b}, {CVector(a.x, 0, b.z), b}, {a, CVector(b.x, 0, a.z)}};
	for (uint i = 0; i < 4; ++i)
	{
		auto s = segments(drv.getDraws()[i]);
		ASSERT_EQ(s.size(), 1u);
		EXPECT_TRUE(near(s[0].first, edges[i].first) && near(s[0].second, edges[i].second)) << i;
	}

	// The unit cube: twelve unlit segments of one colour, under the caller's matrices.
	CMatrix model;
	model.identity();
	// The wired quad has just left its own model matrix in the driver. An offset is set here so
	// the check after the box can tell an untouched matrix from a reset one.
	model.translate(CVector(7, 7, 7));
	drv.setupModelMatrix(model);
	drv.clearLogs();
	CDRU::drawWiredBox(CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1), CRGBA(0, 255, 0, 255),
	                   drv);
	EXPECT_EQ(drv.getModelMatrix().getPos(), CVector(7, 7, 7));
	ASSERT_EQ(drv.getDraws().size(), 12u);
	// Edges are stored with the smaller corner first, so one edge drawn in both directions would
	// count once.
	std::set<std::pair<int, int>> cubeEdges;
	// Packs a cube corner into three bits, x lowest. Adding 0.5 rounds to the nearest whole
	// number: (1, 0, 1) gives 1 | 4 = 5.
	auto corner = [](const CVector& v) { return int(v.x + 0.5f) | int(v.y + 0.5f) << 1 | int(v.z + 0.5f) << 2; };
	for (const CDriverNull::CDrawRecord& d : drv.getDraws())
	{
		EXPECT_EQ(d.VertexBuffer->getName(), "CDRU::drawLinesUnlit");
		EXPECT_EQ(d.Material.Color, CRGBA(0, 255, 0, 255));
		EXPECT_FALSE(d.Material.Flags & IDRV_MAT_BLENDING);
		EXPECT_EQ(d.Material.ZFunc, CMaterial::ZLessEqual);
		auto s = segments(d);
		ASSERT_EQ(s.size(), 1u);
		// The ends of a cube edge differ in exactly one bit: corners 5 and 7 differ in y alone,
		// while a face diagonal such as 5 and 6 would differ in two.
		int p = corner(s[0].first), q = corner(s[0].second);
		// One axis apart.
		EXPECT_EQ(__builtin_popcount(p ^ q), 1);
		cubeEdges.insert({std::min(p, q), std::max(p, q)});
	}
	// Twelve draws giving twelve different edges means that none is missing or repeated.
	EXPECT_EQ(cubeEdges.size(), 12u);
}

TEST_F(DruDraw, UnlitListsNeverWrapTheirIndices)
{
	CMaterial mat;
	mat.initUnlit();
	drv.clearLogs();
	CDRU::drawTrianglesUnlit(std::vector<CTriangleUV>(), mat, drv);
	CDRU::drawLinesUnlit(std::vector<CLine>(), mat, drv);
	// Empty lists must return before any driver call, which is stricter than recording no draw.
	EXPECT_TRUE(drv.getCallLog().empty());

	struct CCase
	{
		uint32 Count;
		// The expected size of each draw, in order; the sizes add up to Count.
		std::vector<uint32> Batches;
	};
	// 21845 triangles and 32767 segments fill 16-bit indices.
	for (const CCase& k : std::vector<CCase>{{3, {3}}, {21845, {21845}}, {21846, {21845, 1}}})
	{
		std::vector<CTriangleUV> tris(k.Count);
		for (uint32 i = 0; i < k.Count; ++i)
		{
			// Each triangle carries its list number in x and in the v of its second vertex, so a
			// record shows which triangle it came from. Floats hold these whole numbers exactly,
			// which allows equality below.
			tris[i].V0 = CVector(float(i), 0, 0);
			tris[i].V1 = CVector(float(i), 1, 0);
			tris[i].V2 = CVector(float(i), 0, 1);
			tris[i].Uv1 = CUV(0.5f, float(i));
		}
		drv.clearLogs();
		CDRU::drawTrianglesUnlit(tris, mat, drv);
		ASSERT_EQ(drv.getDraws().size(), k.Batches.size()) << k.Count;
		// List number of the current batch's first triangle.
		uint32 first = 0;
		for (size_t b = 0; b < k.Batches.size(); ++b)
		{
			const CDriverNull::CDrawRecord& d = drv.getDraws()[b];
			EXPECT_EQ(d.Kind, CDriverNull::DrawTriangles);
			EXPECT_EQ(d.First, 0u);
			EXPECT_EQ(d.Count, k.Batches[b]);
			EXPECT_EQ(d.VertexBuffer->getName(), "CDRU::drawTrianglesUnlit");
			ASSERT_EQ(d.Indices.size(), 3 * size_t(k.Batches[b]));
			// Indices start again at 0 in each batch. A full one ends at 3 * 21845 - 1 = 65534,
			// which fits in 16 bits; the single triangle left over ends at 2.
			EXPECT_EQ(d.Indices.back(), 3 * k.Batches[b] - 1);
			// The batch's last triangle is the list's.
			const uint32 last = first + k.Batches[b] - 1;
			// With 21846 triangles the second batch has first = 21845, so its only triangle must
			// be number 21845. A batch that read from the start of the list again would show x =
			// 0.
			EXPECT_EQ(position(d, d.Indices.back()), tris[last].V2);
			float uv[2];
			// The index before the last one belongs to V1, the vertex whose texture coordinate was
			// set above.
			std::memcpy(uv,
			            d.Vertices.data() + size_t(d.Indices[d.Indices.size() - 2]) * d.VertexSize +
			                d.VertexBuffer->getTexCoordOff(0),
			            sizeof(uv));
			EXPECT_EQ(uv[1], float(last));
			first += k.Batches[b];
		}
	}

	// 65535 lines are 2 * 32767 + 1, so the splitting has to go on past a second full batch.
	for (const CCase& k : std::vector<CCase>{{1, {1}}, {32767, {32767}}, {65535, {32767, 32767, 1}}})
	{
		std::vector<CLine> lines(k.Count);
		for (uint32 i = 0; i < k.Count; ++i)
			lines[i] = CLine(CVector(float(i), 0, 0), CVector(float(i), 1, 0));
		drv.clearLogs();
		CDRU::drawLinesUnlit(lines, mat, drv);
		ASSERT_EQ(drv.getDraws().size(), k.Batches.size()) << k.Count;
		uint32 first = 0;
		for (size_t b = 0; b < k.Batches.size(); ++b)
		{
			const CDriverNull::CDrawRecord& d = drv.getDraws()[b];
			EXPECT_EQ(d.Kind, CDriverNull::DrawLines);
			EXPECT_EQ(d.Count, k.Batches[b]);
			auto s = segments(d);
			ASSERT_EQ(s.size(), k.Batches[b]);
			// The same numbering check as for triangles, here on both ends of the batch's last
			// segment.
			EXPECT_EQ(s.back().first, lines[first + k.Batches[b] - 1].V0);
			EXPECT_EQ(s.back().second, lines[first + k.Batches[b] - 1].V1);
			first += k.Batches[b];
		}
	}
}

TEST(Viewport, InitClampsIntoTheWindow)
{
	struct CCase
	{
		// x, y, width and height, in both arrays.
		float In[4];
		float Out[4];
	};
	// The position is clamped to 0..1, and the size to what is left beyond it: x = 0.8 with width
	// 0.5 leaves 0.2, x = 2 becomes 1 with width 0, and a negative width becomes 0.
	const CCase cases[] = {
	    {{0.8f, -0.5f, 0.5f, 2}, {0.8f, 0, 0.2f, 1}},
	    {{0.25f, 0.5f, 0.5f, 0.25f}, {0.25f, 0.5f, 0.5f, 0.25f}},
	    {{2, 1.5f, 1, 1}, {1, 1, 0, 0}},
	    {{-1, 0.5f, -3, 0.75f}, {0, 0.5f, 0, 0.5f}},
	};
	for (const CCase& k : cases)
	{
		CViewport v;
		v.init(k.In[0], k.In[1], k.In[2], k.In[3]);
		// Compared with a float tolerance because 1 - 0.8f is not exactly 0.2f.
		EXPECT_FLOAT_EQ(v.getX(), k.Out[0]);
		EXPECT_FLOAT_EQ(v.getY(), k.Out[1]);
		EXPECT_FLOAT_EQ(v.getWidth(), k.Out[2]);
		EXPECT_FLOAT_EQ(v.getHeight(), k.Out[3]);
	}
	CViewport v;
	EXPECT_EQ(v.getWidth(), 1);
	v.initLetterbox();
	EXPECT_EQ(std::vector<float>({v.getX(), v.getY(), v.getWidth(), v.getHeight()}),
	          std::vector<float>({0, 0.125f, 1, 0.75f}));
	// Called on the letterboxed viewport, so it has to reset y and height.
	v.initFullScreen();
	EXPECT_EQ(std::vector<float>({v.getX(), v.getY(), v.getWidth(), v.getHeight()}), std::vector<float>({0, 0, 1, 1}));
}

TEST(Viewport, APointGivesTheCameraRayThroughTheNearPlane)
{
	CMatrix cam;
	cam.identity();
	cam.translate(CVector(10, 20, 30));
	// A quarter turn takes the camera's x axis to world y and its y axis to world -x; the position
	// set before it stays.
	cam.rotateZ(1.5707963f);
	const CFrustum frustum(-0.4f, 0.4f, -0.3f, 0.3f, 0.5f, 100);
	CViewport v;
	v.init(0.5f, 0, 0.5f, 1);
	CVector start, dir;
	// The right half of the window: its left edge, at mid height, looks left of the axis.
	v.getRayFromPoint(0.5f, 0.5f, start, dir, cam, frustum);
	// The ray starts at the camera itself, not on the near plane.
	EXPECT_EQ(start, CVector(10, 20, 30));
	// Camera (-0.4, 0.5, 0) turned a quarter about z.
	EXPECT_NEAR(dir.x, -0.5f, 1e-6f);
	EXPECT_NEAR(dir.y, -0.4f, 1e-6f);
	EXPECT_NEAR(dir.z, 0, 1e-6f);
	// The window's upper right corner is also the viewport's, so the near plane point is (0.4,
	// 0.5, 0.3), turned to (-0.5, 0.4, 0.3). The direction keeps that length and is not
	// normalised.
	v.getRayFromPoint(1, 1, start, dir, cam, frustum);
	EXPECT_NEAR(dir.x, -0.5f, 1e-6f);
	EXPECT_NEAR(dir.y, 0.4f, 1e-6f);
	EXPECT_NEAR(dir.z, 0.3f, 1e-6f);
}

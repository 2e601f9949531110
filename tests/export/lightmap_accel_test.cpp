// Light accelerators and soft shadows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "export_lightmap_accel.h"
#include "test_support.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

bool near(const CVector& a, const CVector& b, float eps = 1e-5f)
{
	return (a - b).norm() < eps;
}

// The number of elements a grid holds.
size_t countOf(const TRTGrid& grid)
{
	TRTGrid copy(grid);
	copy.selectAll();
	size_t n = 0;
	for (auto it = copy.begin(); it != copy.end(); ++it)
		++n;
	return n;
}

// The faces a query selects, in order.
std::vector<const SCasterFace*> selected(IRTLightAccel& accel)
{
	std::vector<const SCasterFace*> faces;
	for (; !accel.isEndSel(); accel.nextSel())
		faces.push_back(accel.getSel().Face);
	return faces;
}

// One mesh of triangles given by their corners; faces and vertices in the same order.
struct SMesh
{
	SCasterMesh Build;
	CMeshBase::CMeshBaseBuild Base;

	// Faces keep their addresses: the grids point at them.
	SMesh() { Build.Faces.reserve(16); }

	SCasterFace* add(const CVector& a, const CVector& b, const CVector& c)
	{
		SCasterFace f;
		for (const CVector& v : {a, b, c})
		{
			f.Vertex[Build.Vertices.size() % 3] = sint32(Build.Vertices.size());
			Build.Vertices.push_back(v);
		}
		Build.Faces.push_back(f);
		return &Build.Faces.back();
	}
	SGridCell cell(const SCasterFace* f) { return SGridCell{f, &Build, &Base}; }
};

TEST(LightAccelDir, FrameSelectionAndWrap)
{
	CRTLightAccelDir x;
	x.create(64, 1.f / 64, CVector(1, 0, 0));
	// Auxiliary axis (0, 1, 0): light space I, J, K are world Y, Z, X.
	EXPECT_TRUE(near(x.ToLightSpace.mulPoint(CVector(1, 0, 0)), CVector(0, 0, 1)));
	EXPECT_TRUE(near(x.ToLightSpace.mulPoint(CVector(0, 1, 0)), CVector(1, 0, 0)));
	CRTLightAccelDir z;
	z.create(64, 1.f / 64, CVector(0, 0, 1));
	// Auxiliary axis (1, 0, 0): the identity.
	EXPECT_TRUE(near(z.ToLightSpace.mulPoint(CVector(0.3f, 0.2f, 0.1f)), CVector(0.3f, 0.2f, 0.1f)));
	EXPECT_EQ(x.MinDistance, 100000.f);
	EXPECT_EQ(x.MaxDistance, -100000.f);

	SMesh m;
	SCasterFace* small = m.add(CVector(0.1f, 0.1f, 5), CVector(0.12f, 0.1f, 5), CVector(0.1f, 0.12f, 5));
	SCasterFace* other = m.add(CVector(0.5f, 0.5f, 0), CVector(0.52f, 0.5f, 0), CVector(0.5f, 0.52f, 0));
	z.insert(CTriangle(m.Build.Vertices[0], m.Build.Vertices[1], m.Build.Vertices[2]), m.cell(small));
	z.insert(CTriangle(m.Build.Vertices[3], m.Build.Vertices[4], m.Build.Vertices[5]), m.cell(other));

	z.select(CVector(0.11f, 0.11f, -3)); // any depth along the light
	EXPECT_EQ(selected(z), std::vector<const SCasterFace*>{small});
	z.select(CVector(0.11f + 2.f, 0.11f, 0)); // one grid span (64 cells of 2 / 64) away: the wrapped cell
	EXPECT_EQ(selected(z), std::vector<const SCasterFace*>{small});
	z.select(CVector(0.3f, 0.3f, 0));
	EXPECT_TRUE(z.isEndSel());
	EXPECT_EQ(z.getSel().Face, nullptr); // past the end: an empty cell, no crash
	z.nextSel();
	z.selectInRadius(CVector(0.3f, 0.3f, 0), 0.15f);
	EXPECT_EQ(selected(z).size(), 2u);

	// A zero half cell still makes a grid.
	CRTLightAccelDir flat;
	flat.create(64, 0.f, CVector(0, 0, -1));
	flat.insert(CTriangle(m.Build.Vertices[0], m.Build.Vertices[1], m.Build.Vertices[2]), m.cell(small));
	flat.select(CVector(0.1f, 0.1f, 0));
	EXPECT_FALSE(flat.isEndSel());
}

TEST(LightAccelPoint, FacesOfDirections)
{
	struct
	{
		CVector V;
		sint32 Face;
	} cases[] = {{{1, 1, 1}, 5},  {{1, 0, 1}, 3},  {{0, 0, -1}, 1}, {{0, 0, 0}, 5}, {{0, 0, 2}, 0},
	             {{-3, 1, 0}, 2}, {{3, -1, 2}, 3}, {{0, -2, 1}, 4}, {{1, 4, 0}, 5}};
	for (const auto& c : cases)
		EXPECT_EQ(CRTLightAccelPoint::getFace(c.V), c.Face) << c.V.x << " " << c.V.y << " " << c.V.z;
	EXPECT_EQ(CRTLightAccelPoint::getFace(CVector(std::nanf(""), 0, 0)), -1);
}

TEST(LightAccelPoint, InsertAcrossFacesAndSelect)
{
	CRTLightAccelPoint accel;
	accel.create(64);
	SMesh m;
	// Across the +X/+Z edge of the cube.
	SCasterFace* edge = m.add(CVector(3, -0.2f, 1), CVector(1, -0.2f, 3), CVector(2, 0.3f, 2));
	accel.insert(CTriangle(m.Build.Vertices[0], m.Build.Vertices[1], m.Build.Vertices[2]), m.cell(edge));
	const size_t expected[6] = {1, 0, 0, 1, 0, 0};
	for (uint32 f = 0; f < 6; ++f)
		EXPECT_EQ(countOf(accel.Grids[f]), expected[f]) << f;

	// Wholly behind face 0 (z < 0): not in it.
	SCasterFace* below = m.add(CVector(0.2f, 0.1f, -2), CVector(-0.2f, 0.1f, -2), CVector(0, -0.2f, -2));
	accel.insert(CTriangle(m.Build.Vertices[3], m.Build.Vertices[4], m.Build.Vertices[5]), m.cell(below));
	EXPECT_EQ(countOf(accel.Grids[0]), 1u);
	EXPECT_EQ(countOf(accel.Grids[1]), 1u);

	accel.select(CVector(2, 0, 2.1f));
	EXPECT_EQ(selected(accel), std::vector<const SCasterFace*>{edge});
	accel.select(CVector(2.1f, 0, 2));
	EXPECT_EQ(selected(accel), std::vector<const SCasterFace*>{edge});
	accel.select(CVector(0, 0, -1));
	EXPECT_EQ(selected(accel), std::vector<const SCasterFace*>{below});
	// selectInRadius only rewinds: the finished selection stays finished.
	accel.selectInRadius(CVector(0, 0, -1), 5);
	EXPECT_TRUE(accel.isEndSel());
	accel.select(CVector(0, 1, 0));
	EXPECT_TRUE(accel.isEndSel());
	EXPECT_EQ(accel.getSel().Face, nullptr);

	// A direction that fits no face asserts and selects nothing.
	VXTEST::CAssertCounter asserts;
	accel.select(CVector(std::nanf(""), 0, 0));
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "sel.nSelGrid!=-1");
	EXPECT_TRUE(accel.isEndSel());
}

TEST(LightAccelPoint, SharedSidePlanesClassifyFacesAsEachFacesOwnSides)
{
	// Random triangles, and triangles whose corners lie on the planes between the faces
	// (x = +-y, y = +-z, x = +-z), on the axes, at the light and at infinity.
	uint32 seed = 11;
	auto unit = [&seed]
	{
		seed = seed * 1103515245u + 12345u;
		return float(seed >> 8) / float(1u << 24) * 2.f - 1.f;
	};
#ifdef __SSE2__
	EXPECT_EQ(CRTLightAccelPoint::sharedSidePlanes(), 6u);
#endif
	const float inf = std::numeric_limits<float>::infinity();
	auto corner = [&](uint32 kind)
	{
		const float a = unit() * 4, b = unit() * 4, t = unit() < 0 ? -1.f : 1.f;
		switch (kind % 8)
		{
			case 0:
				return CVector(a, t * a, b);
			case 1:
				return CVector(b, a, t * a);
			case 2:
				return CVector(a, b, t * a);
			case 3:
				return CVector(a, t * a, t * a);
			case 4:
				return CVector(0, 0, a);
			case 5:
				return CVector(0, 0, 0);
			case 6:
				return CVector(a, b, unit() < -0.9f ? inf : unit() * 4);
			default:
				return CVector(a * 1e-30f, b * 1e-30f, unit() * 1e-30f);
		}
	};
	for (uint32 n = 0; n < 200000; ++n)
	{
		CTriangle tri;
		CVector* v[3] = {&tri.V0, &tri.V1, &tri.V2};
		for (CVector* c : v)
			*c = n % 3 == 0 ? CVector(unit() * 4, unit() * 4, unit() * 4) : corner(uint32(unit() * 4 + 4));
		uint8 shared[CRTLightAccelPoint::FaceCount], plain[CRTLightAccelPoint::FaceCount];
		CRTLightAccelPoint::classifyFaces(tri, shared);
		CRTLightAccelPoint::classifyFacesPlain(tri, plain);
		for (uint32 f = 0; f < CRTLightAccelPoint::FaceCount; ++f)
			ASSERT_EQ(shared[f], plain[f])
			    << n << " face " << f << ": " << tri.V0.x << " " << tri.V0.y << " " << tri.V0.z << " / " << tri.V1.x
			    << " " << tri.V1.y << " " << tri.V1.z << " / " << tri.V2.x << " " << tri.V2.y << " " << tri.V2.z;
	}
	// One wholly inside face 0's pyramid, one across the +X/+Z edge, one behind face 0.
	uint8 first[CRTLightAccelPoint::FaceCount];
	CRTLightAccelPoint::classifyFaces(CTriangle(CVector(0.1f, 0, 1), CVector(-0.1f, 0.1f, 1), CVector(0, -0.1f, 1)),
	                                  first);
	EXPECT_EQ(first[0], 4);
	CRTLightAccelPoint::classifyFaces(CTriangle(CVector(3, -0.2f, 1), CVector(1, -0.2f, 3), CVector(2, 0.3f, 2)),
	                                  first);
	EXPECT_LT(first[0], 4);
	EXPECT_LT(first[3], 4);
	EXPECT_EQ(first[1], CRTLightAccelPoint::FaceMissed);
}

TEST(FlatShadowGrid, CellsOfBoxesAsTheQuadGridGivesThem)
{
	// Cell borders, halves, the grid's side and beyond, past 2^30 cells, infinities, not a number.
	const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
	const float values[] = {0.f,        -0.f,        0.3f,       -0.3f, 1.f,    -1.f,         0.5f,
	                        -0.5f,      31.5f,       63.99f,     64.f,  64.5f,  -64.5f,       128.f,
	                        1e-40f,     -1e-40f,     8388607.5f, 1e10f, -1e10f, 1073741824.f, -1073741824.f,
	                        1.07374e9f, -1.07374e9f, 2e9f,       inf,   -inf,   nan};
	const float scales[] = {64.f, 1.f, 0.37f, 1e-3f, 1e20f};
	const uint32 sizes[] = {64, 16, 1};
	uint32 seed = 5;
	auto next = [&seed]
	{
		seed = seed * 1103515245u + 12345u;
		return seed >> 8;
	};
	auto pick = [&]
	{
		const uint32 r = next();
		return r % 4 == 0 ? float(r >> 2 & 0xffff) / 256.f - 128.f : values[r % std::size(values)];
	};
	for (uint32 n = 0; n < 100000; ++n)
	{
		const CVector bmin(pick(), pick(), pick()), bmax(pick(), pick(), pick());
		const float oo = scales[next() % std::size(scales)];
		const uint32 size = sizes[next() % std::size(sizes)];
		sint32 e[4], g[4];
		TRTGrid::boxToCellsOf(bmin, bmax, size, oo, e[0], e[1], e[2], e[3]);
		CFlatShadowGrid::cellsOf(bmin, bmax, size, oo, g[0], g[1], g[2], g[3]);
		for (int k = 0; k < 4; ++k)
			ASSERT_EQ(g[k], e[k]) << n << " " << k << ": " << bmin.x << " " << bmin.y << " / " << bmax.x << " "
			                      << bmax.y << " x " << oo << " in " << size;
	}
}

TEST(FlatShadowGrid, EveryCellHoldsWhatTheQuadGridSelectsThere)
{
	// Boxes of every size, across the grid's sides and wider than the grid, on a grid of 64
	// cells a side and one of 2, in a plain and a turned basis.
	uint32 seed = 9;
	auto unit = [&seed]
	{
		seed = seed * 1103515245u + 12345u;
		return float(seed >> 8) / float(1u << 24);
	};
	CMatrix turned;
	turned.identity();
	turned.setRot(CVector(0, 0, 1), CVector(1, 0, 0), CVector(0, 1, 0), true);
	std::vector<SCasterFace> faces(700);
	for (const uint32 size : {64u, 2u})
		for (const bool turn : {false, true})
		{
			SCOPED_TRACE(testing::Message() << size << (turn ? " turned" : ""));
			CMatrix basis;
			basis.identity();
			if (turn)
				basis = turned;
			const float cell = 0.25f;
			TRTGrid quad;
			quad.create(size, cell);
			quad.changeBase(basis);
			CFlatShadowGrid flat;
			flat.create(size, cell, basis, 16);
			for (uint32 i = 0; i < faces.size(); ++i)
			{
				const float extent = i % 50 == 0 ? 40.f : i % 3 == 0 ? 3.f : 0.6f;
				const CVector lo((unit() - 0.5f) * 40, (unit() - 0.5f) * 40, (unit() - 0.5f) * 40);
				const CVector hi = lo + CVector(unit() * extent, unit() * extent, unit() * extent);
				quad.insert(lo, hi, SGridCell{&faces[i], nullptr, nullptr});
				flat.insert(lo, hi, i);
			}
			flat.build();
			const CMatrix back = basis.inverted();
			size_t held = 0;
			for (uint32 y = 0; y < size; ++y)
				for (uint32 x = 0; x < size; ++x)
				{
					const CVector p = back.mulPoint(CVector((float(x) + 0.5f) * cell, (float(y) + 0.5f) * cell, 0));
					ASSERT_EQ(flat.cellOf(p), x + y * size);
					std::vector<const SCasterFace*> expected, got;
					quad.select(p, p);
					for (auto it = quad.begin(); it != quad.end(); ++it)
						expected.push_back(it->Face);
					uint32 count = 0;
					const uint32* items = flat.select(p, count);
					for (uint32 k = 0; k < count; ++k)
						got.push_back(&faces[items[k]]);
					ASSERT_EQ(got, expected) << x << ", " << y;
					held += got.size();
				}
			EXPECT_GT(held, faces.size());
		}
}

// The octagon of radius 1 inscribed in the disc.
const float theOctagonArea = float(2 * std::sqrt(2.0));

TEST(SoftShadow, InitAndOccluders)
{
	CSoftShadowArea s;
	EXPECT_TRUE(s.Polygons.empty());
	// Light straight above: the light frame is the world moved to the lumel.
	s.init(8, CVector(1, 2, 3), CVector(0, 0, -1), 1, 10);
	ASSERT_EQ(s.Polygons.size(), 1u);
	ASSERT_EQ(s.Polygons[0].size(), 8u);
	EXPECT_NEAR(s.Polygons[0][2].y, 1.f, 1e-6f);
	EXPECT_NEAR(s.area(), theOctagonArea, 1e-5f);
	EXPECT_TRUE(near(s.ToLightSpace.mulPoint(CVector(1, 2, 13)), CVector(0, 0, 10)));
	EXPECT_EQ(s.ConeLength, 10.f);

	// Triangles of half size h (area 2 h^2) at a height above the lumel.
	struct
	{
		float Z, H;
		float Fraction;
	} cases[] = {
	    {0.005f, 0.5f, 1},                     // closer than the near plane
	    {-2, 0.5f, 1},                         // behind the lumel
	    {5, 0.25f, 1 - 0.5f / theOctagonArea}, // enlarged twice onto the disc
	    {20, 0.5f, 1 - 0.5f / theOctagonArea}, // beyond the disc: its own size
	};
	for (const auto& c : cases)
	{
		s.init(8, CVector(1, 2, 3), CVector(0, 0, -1), 1, 10);
		const CVector o(1, 2, 3 + c.Z);
		s.addOccluder(o + CVector(-c.H, -c.H, 0), o + CVector(c.H, -c.H, 0), o + CVector(0, c.H, 0));
		EXPECT_NEAR(s.area() / theOctagonArea, c.Fraction, 1e-4f) << c.Z;
	}
}

TEST(SoftShadow, Subtraction)
{
	CSoftShadowArea s;
	s.init(8, CVector(0, 0, 0), CVector(0, 0, -1), 1, 10);
	// Along an edge of the octagon, from outside: nothing is hidden.
	const CVector2f p0 = s.Polygons[0][0], p1 = s.Polygons[0][1];
	s.subtractTriangle(p0, p1, CVector2f(2, 2));
	EXPECT_NEAR(s.area(), theOctagonArea, 1e-5f);

	// A thin triangle across the centre splits it in two.
	s.subtractTriangle(CVector2f(-0.1f, -5), CVector2f(0.1f, -5), CVector2f(0, 5));
	EXPECT_EQ(s.Polygons.size(), 2u);
	EXPECT_NEAR(s.area(), theOctagonArea - 0.2f, 0.01f);
	for (const auto& poly : s.Polygons)
		EXPECT_GE(poly.size(), 3u);

	// The lower half, given clockwise.
	s.init(8, CVector(0, 0, 0), CVector(0, 0, -1), 1, 10);
	s.subtractTriangle(CVector2f(-10, 0), CVector2f(0, -10), CVector2f(10, 0));
	EXPECT_NEAR(s.area(), theOctagonArea / 2, 1e-5f);
	s.subtractTriangle(CVector2f(-10, -1), CVector2f(10, -1), CVector2f(0, 10));
	EXPECT_TRUE(s.Polygons.empty());
	EXPECT_EQ(s.area(), 0.f);
}

TEST(SoftShadow, PolygonHelpers)
{
	typedef CSoftShadowArea::TPolygon P;
	P a = {{0, 0}, {0.005f, 0}, {1, 0}, {1, 1}};
	CSoftShadowArea::removeShortEdges(a);
	EXPECT_EQ(a, (P{{0.005f, 0}, {1, 0}, {1, 1}}));
	// The last point meets the first point kept.
	P b = {{0, 0}, {1, 0}, {1, 1}, {0.005f, 0.005f}};
	CSoftShadowArea::removeShortEdges(b);
	EXPECT_EQ(b, (P{{0, 0}, {1, 0}, {1, 1}}));

	const CVector2f r(0, -1), e(0, 1);
	EXPECT_EQ(CSoftShadowArea::intersectSegmentLine({-1, 0}, {1, 0}, r, e), CVector2f(0, 0));
	EXPECT_EQ(CSoftShadowArea::intersectSegmentLine({1, 0}, {2, 0}, r, e), CVector2f(1, 0));    // t <= 0
	EXPECT_EQ(CSoftShadowArea::intersectSegmentLine({-2, 0}, {-1, 0}, r, e), CVector2f(-1, 0)); // t >= 1
	EXPECT_EQ(CSoftShadowArea::intersectSegmentLine({-1, 0}, {-1, 1}, r, e), CVector2f(-1, 0)); // parallel

	const CVector2f t[3] = {{0, 0}, {1, 0}, {0, 1}};
	EXPECT_TRUE(CSoftShadowArea::touchesTriangle(P{{0.2f, 0.2f}, {2, 0.2f}, {0.2f, 2}}, t));
	EXPECT_FALSE(CSoftShadowArea::touchesTriangle(P{{1, 0}, {2, 0}, {1, 1}}, t)); // a shared corner
	EXPECT_FALSE(CSoftShadowArea::touchesTriangle(P{{3, 3}, {4, 3}, {3, 4}}, t));
}

TEST(SoftShadow, ShadowFactorThroughTheAccelerator)
{
	SMesh m;
	CRTLightAccelDir accel;
	accel.create(64, 4.f / 64, CVector(0, 0, -1));
	CRGBAF result(9, 9, 9, 9);
	const CVector lumel(0, 0, 0), end(0, 0, 0.01f);
	ASSERT_TRUE(CSoftShadowArea::computeShadowFactor(result, lumel, end, accel, CVector(0, 0, -1), 1, 10));
	EXPECT_EQ(result, CRGBAF(1, 1, 1, 255));

	// A radius of 0 has no disc: the caller takes the hard test.
	result = CRGBAF(9, 9, 9, 9);
	EXPECT_FALSE(CSoftShadowArea::computeShadowFactor(result, lumel, end, accel, CVector(0, 0, -1), 0, 10));
	EXPECT_EQ(result, CRGBAF(9, 9, 9, 9));

	// At half the cone length, enlarged twice, it hides the whole disc.
	SCasterFace* cover = m.add(CVector(-2, -1, 5), CVector(2, -1, 5), CVector(0, 2, 5));
	CTriangle tri;
	ASSERT_TRUE(m.cell(cover).getTriangle(tri));
	accel.insert(tri, m.cell(cover));
	ASSERT_TRUE(CSoftShadowArea::computeShadowFactor(result, lumel, end, accel, CVector(0, 0, -1), 1, 10));
	EXPECT_EQ(result, CRGBAF(0, 0, 0, 0));

	// A part: the visible fraction in r, g, b and 255 in alpha.
	SMesh m2;
	CRTLightAccelDir accel2;
	accel2.create(64, 4.f / 64, CVector(0, 0, -1));
	SCasterFace* part = m2.add(CVector(-0.5f, -0.5f, 20), CVector(0.5f, -0.5f, 20), CVector(0, 0.5f, 20));
	ASSERT_TRUE(m2.cell(part).getTriangle(tri));
	accel2.insert(tri, m2.cell(part));
	ASSERT_TRUE(CSoftShadowArea::computeShadowFactor(result, lumel, end, accel2, CVector(0, 0, -1), 1, 10));
	EXPECT_NEAR(result.R, 1 - 0.5f / theOctagonArea, 1e-4f);
	EXPECT_EQ(result.G, result.R);
	EXPECT_EQ(result.A, 255.f);

	// A face naming a missing vertex is no occluder.
	m2.Build.Faces.back().Vertex[1] = 99;
	EXPECT_FALSE(m2.cell(part).getTriangle(tri));
	ASSERT_TRUE(CSoftShadowArea::computeShadowFactor(result, lumel, end, accel2, CVector(0, 0, -1), 1, 10));
	EXPECT_EQ(result, CRGBAF(1, 1, 1, 255));
}

// A scene at a hundredth of its size hides as much of the disc, near the lumel and far from it.
TEST(SoftShadow, AHundredthOfTheSceneInAHundredthOfTheUnitHidesAlike)
{
	const CVector far[3] = {CVector(-0.5f, -0.5f, 5), CVector(0.5f, -0.5f, 5), CVector(0, 0.5f, 5)};
	const CVector near[3] = {CVector(-0.02f, -0.02f, 0.5f), CVector(0.02f, -0.02f, 0.5f), CVector(0, 0.02f, 0.5f)};
	for (const CVector* occluder : {far, near})
	{
		float fraction[2];
		for (int k = 0; k < 2; ++k)
		{
			const float s = k == 0 ? 1.f : 0.01f;
			SMesh m;
			CRTLightAccelDir accel;
			accel.create(64, 4.f * s / 64, CVector(0, 0, -1));
			SCasterFace* face = m.add(occluder[0] * s, occluder[1] * s, occluder[2] * s);
			CTriangle tri;
			ASSERT_TRUE(m.cell(face).getTriangle(tri));
			accel.insert(tri, m.cell(face));
			CRGBAF result;
			ASSERT_TRUE(CSoftShadowArea::computeShadowFactor(result, CVector(0, 0, 0), CVector(0, 0, 0.01f * s), accel,
			                                                 CVector(0, 0, -1), s, 10 * s, s));
			fraction[k] = result.R;
		}
		EXPECT_GT(fraction[0], 0.1f);
		EXPECT_LT(fraction[0], 0.99f);
		EXPECT_NEAR(fraction[1], fraction[0], 1e-3f);
	}
}

} // namespace

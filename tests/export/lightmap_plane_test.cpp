// Lumel planes and the face groups of a lightmapped mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <numeric>
#include <tuple>

#include "export_lightmap_light.h"
#include "export_lightmap_plane.h"
#include "export_lightmap_workers.h"
#include "vyx/3d/material.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

typedef CMesh::CFace CFace;

bool near(const CVector& a, const CVector& b)
{
	return (a - b).norm() < 1e-5f;
}

// A face of three vertex indices, their lightmap coordinates and one normal for every corner.
CFace face(sint32 v0, sint32 v1, sint32 v2, SLMPoint a, SLMPoint b, SLMPoint c, CVector n = CVector(0, 0, 1),
           sint32 material = 0)
{
	CFace f;
	const sint32 v[3] = {v0, v1, v2};
	const SLMPoint uv[3] = {a, b, c};
	for (uint32 i = 0; i < 3; ++i)
	{
		f.Corner[i].Vertex = v[i];
		f.Corner[i].Normal = n;
		f.Corner[i].TexCoords[1].U = float(uv[i].x);
		f.Corner[i].TexCoords[1].V = float(uv[i].y);
	}
	f.MaterialId = material;
	return f;
}

TLMFaceList listOf(std::vector<CFace>& faces)
{
	TLMFaceList list;
	for (CFace& f : faces)
		list.push_back(&f);
	return list;
}

// A plane of w x h lumels, every lumel used, layer 0 of colour c.
SLightmapPlane filled(uint32 w, uint32 h, const CRGBAF& c = CRGBAF(0, 0, 0, 0))
{
	SLightmapPlane p;
	p.resize(w, h);
	std::fill(p.Mask.begin(), p.Mask.end(), uint8(1));
	std::fill(p.LumelColors.begin(), p.LumelColors.end(), c);
	return p;
}

// Plane -------------------------------------------------------------------------------------------

TEST(LightmapPlane, NewPlaneBuildAndRasterise)
{
	const SLightmapPlane empty;
	EXPECT_EQ(empty.Width, 1u);
	EXPECT_EQ(empty.Height, 1u);
	EXPECT_EQ(empty.LayerCount, 1u);
	EXPECT_EQ(empty.Mask, std::vector<uint8>{0});
	EXPECT_EQ(empty.ShadowCodes, std::vector<uint8>{0});
	ASSERT_EQ(empty.LumelColors.size(), 1u);
	EXPECT_EQ(empty.LumelColors[0], CRGBAF(0, 0, 0, 0));

	std::vector<CFace> faces = {face(0, 1, 2, {0.5, 0.5}, {2.5, 0.5}, {0.5, 2.5})};
	TLMFaceList list = listOf(faces);
	SLightmapPlane p;
	p.addLayer();
	p.buildFromFaces(list.begin(), 1);
	EXPECT_EQ(p.X, 0);
	EXPECT_EQ(p.Y, 0);
	EXPECT_EQ(p.Width, 4u);
	EXPECT_EQ(p.Height, 4u);
	EXPECT_EQ(p.LumelColors.size(), 32u);
	EXPECT_EQ(p.Faces, list);
	// The lumels the triangle needs: all but the far corner beyond its long edge.
	const std::vector<uint8> expected = {1, 1, 1, 1, //
	                                     1, 1, 1, 1, //
	                                     1, 1, 1, 0, //
	                                     1, 1, 0, 0};
	EXPECT_EQ(p.Mask, expected);

	// Negative coordinates place the plane below zero.
	std::vector<CFace> shifted = {face(0, 1, 2, {-3.2, -1.5}, {-1.2, -1.5}, {-3.2, 0.7})};
	TLMFaceList l2 = listOf(shifted);
	SLightmapPlane q;
	q.buildFromFaces(l2.begin(), 1);
	EXPECT_EQ(q.X, -4);
	EXPECT_EQ(q.Y, -2);
	EXPECT_EQ(q.Width, 4u);
	EXPECT_EQ(q.Height, 4u);
}

// The marks of a face in rows rowBegin .. rowEnd - 1 of a plane, each square tested on its own.
void referenceRasterise(SLightmapPlane& plane, const CFace& f, uint32 rowBegin, uint32 rowEnd)
{
	rowEnd = std::min(rowEnd, plane.Height);
	auto toInt = [](double v)
	{
		if (!(v > -1e9))
			return v > 0 ? 1000000000 : -1000000000;
		return v > 1e9 ? 1000000000 : sint32(v);
	};
	SLMPoint p[3];
	double minU = 1e300, maxU = -1e300, minV = 1e300, maxV = -1e300;
	for (uint32 c = 0; c < 3; ++c)
	{
		p[c] = {f.Corner[c].TexCoords[1].U, f.Corner[c].TexCoords[1].V};
		minU = std::min(minU, p[c].x), maxU = std::max(maxU, p[c].x);
		minV = std::min(minV, p[c].y), maxV = std::max(maxV, p[c].y);
	}
	auto mark = [&](sint64 c, sint64 r)
	{
		if (c >= 0 && r >= sint64(rowBegin) && c < sint64(plane.Width) && r < sint64(rowEnd))
			plane.Mask[plane.lumel(uint32(c), uint32(r))] = 1;
	};
	const sint64 c0 = sint64(toInt(std::floor(minU - 0.5))) - plane.X,
	             r0 = sint64(toInt(std::floor(minV - 0.5))) - plane.Y;
	const sint64 c1 = sint64(toInt(std::floor(maxU + 0.5))) - plane.X,
	             r1 = sint64(toInt(std::floor(maxV + 0.5))) - plane.Y;
	for (SLMPoint& q : p)
		q.x -= plane.X, q.y -= plane.Y;
	for (sint64 r = std::max<sint64>({r0, -1, sint64(rowBegin) - 1}); r < r1 && r < sint64(rowEnd); ++r)
		for (sint64 c = std::max<sint64>(c0, -1); c < c1 && c < sint64(plane.Width); ++c)
		{
			const double cx = double(c) + 0.5, cy = double(r) + 0.5;
			const SLMPoint s[4] = {{cx, cy}, {cx + 1, cy}, {cx, cy + 1}, {cx + 1, cy + 1}};
			bool touches = false;
			for (uint32 i = 0; i < 4 && !touches; ++i)
				touches = SLightmapPlane::isPointInTriangle(s[i], p[0], p[1], p[2]);
			static const uint32 side[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
			for (uint32 i = 0; i < 4 && !touches; ++i)
				for (uint32 e = 0; e < 3 && !touches; ++e)
					touches = SLightmapPlane::segmentsCross(s[side[i][0]], s[side[i][1]], p[e], p[(e + 1) % 3]);
			if (touches)
				mark(c, r), mark(c + 1, r), mark(c, r + 1), mark(c + 1, r + 1);
		}
	for (const SLMPoint& q : p)
	{
		const sint64 cc = toInt(q.x - 0.5), rc = toInt(q.y - 0.5);
		mark(cc, rc), mark(cc + 1, rc), mark(cc, rc + 1), mark(cc + 1, rc + 1);
	}
}

TEST(LightmapPlane, RasterisedFaceMarksWhatEachSquareTestedAloneMarks)
{
	// Faces in and around a plane: of every size, slivers, corners on the lumels' corners and
	// centres, a line, a point, faces beyond the plane and not a number; all rows, then bands.
	uint32 seed = 2027;
	auto rnd = [&seed]()
	{
		seed = seed * 214013u + 2531011u;
		return double((seed >> 16) & 0x7fff) / 32767.0;
	};
	auto snap = [&](double v) { return rnd() < 0.3 ? std::floor(v) + (rnd() < 0.5 ? 0.5 : 0.0) : v; };
	std::vector<CFace> faces;
	for (int i = 0; i < 600; ++i)
	{
		const double size = rnd() < 0.7 ? 4 : 40;
		auto point = [&](double x, double y) { return SLMPoint{snap(x), snap(y)}; };
		const SLMPoint a = point(rnd() * 50 - 10, rnd() * 40);
		faces.push_back(face(0, 1, 2, a, point(a.x + (rnd() - 0.5) * size, a.y + (rnd() - 0.5) * size),
		                     point(a.x + (rnd() - 0.5) * size, a.y + (rnd() - 0.5) * (rnd() < 0.2 ? 0.05 : size))));
	}
	faces.push_back(face(0, 1, 2, {1.5, 4.5}, {5.5, 8.5}, {9.5, 12.5}));
	faces.push_back(face(0, 1, 2, {7.5, 9.5}, {7.5, 9.5}, {7.5, 9.5}));
	faces.push_back(face(0, 1, 2, {-3, 2}, {std::nan(""), 5}, {4, 9}));
	faces.push_back(face(0, 1, 2, {1e12, 2}, {-1e12, 5}, {4, 1e12}));
	SLightmapPlane plane;
	plane.resize(37, 29);
	plane.X = -5, plane.Y = 3;
	// Each face alone, then over the marks of the faces before it.
	SLightmapPlane expected = plane;
	uint32 marked = 0;
	for (size_t i = 0; i < faces.size(); ++i)
	{
		SCOPED_TRACE(i);
		const uint32 rowBegin = i % 2 ? 0 : uint32(rnd() * 29), rowEnd = i % 2 ? 29 : rowBegin + uint32(rnd() * 12);
		if (i % 8 == 0 || i < faces.size() / 2)
		{
			std::fill(plane.Mask.begin(), plane.Mask.end(), uint8(0));
			expected.Mask = plane.Mask;
		}
		plane.rasterizeFace(faces[i], rowBegin, rowEnd);
		referenceRasterise(expected, faces[i], rowBegin, rowEnd);
		ASSERT_TRUE(plane.Mask == expected.Mask);
		marked += std::count(plane.Mask.begin(), plane.Mask.end(), uint8(1)) > 0;
	}
	EXPECT_GT(marked, 200u);
}

TEST(LightmapPlane, OversizedPlaneIsCut)
{
	// Stray coordinates far apart: the plane stops one lumel beyond the largest lightmap.
	std::vector<CFace> faces = {face(0, 1, 2, {0.5, 0.5}, {100000.5, 0.5}, {0.5, 3.5})};
	TLMFaceList list = listOf(faces);
	SLightmapPlane p;
	p.buildFromFaces(list.begin(), 1);
	EXPECT_EQ(p.Width, SLightmapPlane::MaxSide + 1);
	EXPECT_EQ(p.Height, 5u);
	EXPECT_EQ(p.Mask.size(), size_t(p.Width) * 5);
	EXPECT_EQ(p.Mask[p.lumel(p.Width - 1, 0)], 1);
	SLightmapPlane big;
	big.resize(SLightmapPlane::MaxSide, SLightmapPlane::MaxSide);
	EXPECT_FALSE(p.findPlace(big));
}

TEST(LightmapPlane, ResizeKeepsTheTopLeft)
{
	SLightmapPlane p = filled(3, 2);
	for (uint32 i = 0; i < 6; ++i)
	{
		p.LumelColors[i] = CRGBAF(float(i), 0, 0, 1);
		p.ShadowCodes[i] = uint8(i);
	}
	p.addLayer();
	p.LumelColors[6 + 4] = CRGBAF(9, 9, 9, 9); // layer 1 at (1, 1)
	p.X = 5;
	p.resize(2, 3);
	EXPECT_EQ(p.X, 5);
	EXPECT_EQ(p.Mask, (std::vector<uint8>{1, 1, 1, 1, 0, 0}));
	EXPECT_EQ(p.ShadowCodes, (std::vector<uint8>{0, 1, 3, 4, 0, 0}));
	EXPECT_EQ(p.LumelColors[p.colorIndex(1, 1, 0)].R, 4.f);
	EXPECT_EQ(p.LumelColors[p.colorIndex(1, 1, 1)], CRGBAF(9, 9, 9, 9));
	EXPECT_EQ(p.LumelColors[p.colorIndex(0, 2, 1)], CRGBAF(0, 0, 0, 0));
	EXPECT_EQ(p.LumelColors.size(), 12u);

	// Wider: each row keeps its lumels, the new columns are empty.
	p.resize(4, 2);
	EXPECT_EQ(p.Mask, (std::vector<uint8>{1, 1, 0, 0, 1, 1, 0, 0}));
	EXPECT_EQ(p.ShadowCodes, (std::vector<uint8>{0, 1, 0, 0, 3, 4, 0, 0}));
	EXPECT_EQ(p.LumelColors[p.colorIndex(1, 1, 0)].R, 4.f);
	EXPECT_EQ(p.LumelColors[p.colorIndex(1, 1, 1)], CRGBAF(9, 9, 9, 9));
	EXPECT_EQ(p.LumelColors[p.colorIndex(2, 1, 1)], CRGBAF(0, 0, 0, 0));
}

TEST(LightmapPlane, ScaleUpAndBackDown)
{
	SLightmapPlane p = filled(2, 3, CRGBAF(0.5f, 0.25f, 1, 1));
	p.X = 3;
	p.Y = -2;
	p.Mask[p.lumel(1, 2)] = 0;
	p.ShadowCodes[p.lumel(0, 1)] = 7;
	p.scale(2);
	EXPECT_EQ(p.Width, 4u);
	EXPECT_EQ(p.Height, 6u);
	EXPECT_EQ(p.X, 6);
	EXPECT_EQ(p.Y, -4);
	EXPECT_EQ(p.Mask[p.lumel(3, 5)], 0);
	EXPECT_EQ(p.Mask[p.lumel(2, 4)], 0);
	EXPECT_EQ(p.Mask[p.lumel(1, 5)], 1);
	EXPECT_EQ(p.ShadowCodes[p.lumel(1, 3)], 7);
	EXPECT_EQ(p.LumelColors[p.lumel(3, 3)], CRGBAF(0.5f, 0.25f, 1, 1));
	// One of the four copies of lumel (0, 0) changes: back down, the mean of the four.
	p.LumelColors[p.lumel(1, 1)] = CRGBAF(1.5f, 0.25f, 1, 1);
	p.scale(0.5);
	EXPECT_EQ(p.Width, 2u);
	EXPECT_EQ(p.Height, 3u);
	EXPECT_EQ(p.X, 3);
	EXPECT_EQ(p.Y, -2);
	EXPECT_EQ(p.LumelColors[0], CRGBAF(0.75f, 0.25f, 1, 1));
	EXPECT_EQ(p.LumelColors[p.lumel(1, 2)], CRGBAF(0.5f, 0.25f, 1, 1)); // colour kept, mask empty
	EXPECT_EQ(p.Mask[p.lumel(1, 2)], 0);
	EXPECT_EQ(p.ShadowCodes[p.lumel(0, 1)], 7);

	// A negative factor counts as 0.
	p.scale(-1);
	EXPECT_EQ(p.Width, 0u);
	EXPECT_TRUE(p.Mask.empty());
}

TEST(LightmapPlane, ScaleAndShadowBordersOnThreadsMatchThePlainWay)
{
	// Two layers of odd sizes, random colours, masks and codes: rows cut into bands on the
	// threads must give every bit the plain walk gives, up by 3 and 4 and back down.
	CLumelWorkers workers(4, [] {});
	uint32 seed = 5;
	auto rnd = [&seed](uint32 n)
	{
		seed = seed * 214013u + 2531011u;
		return ((seed >> 16) & 0x7fff) % n;
	};
	for (const auto& [w, h, factor] : {std::tuple{37u, 29u, 3.0}, std::tuple{20u, 41u, 4.0}})
	{
		SCOPED_TRACE(w);
		SLightmapPlane plain;
		plain.addLayer();
		plain.resize(w, h);
		for (size_t i = 0; i < plain.Mask.size(); ++i)
		{
			plain.Mask[i] = uint8(rnd(3) != 0);
			plain.ShadowCodes[i] = uint8(rnd(4) == 0 ? rnd(256) : 9);
		}
		for (CRGBAF& c : plain.LumelColors)
			c = CRGBAF(float(rnd(1000)) / 999.f, float(rnd(1000)) / 777.f, float(rnd(3)), 1.f);
		SLightmapPlane threaded = plain;
		plain.markShadowBorders();
		threaded.markShadowBorders(&workers);
		EXPECT_EQ(plain.ShadowCodes, threaded.ShadowCodes);
		for (const double f : {factor, 1.0 / factor})
		{
			plain.scale(f);
			threaded.scale(f, &workers);
			ASSERT_EQ(plain.Width, threaded.Width);
			ASSERT_EQ(plain.Height, threaded.Height);
			EXPECT_EQ(plain.Mask, threaded.Mask);
			EXPECT_EQ(plain.ShadowCodes, threaded.ShadowCodes);
			ASSERT_EQ(plain.LumelColors.size(), threaded.LumelColors.size());
			for (size_t i = 0; i < plain.LumelColors.size(); ++i)
				ASSERT_EQ(plain.LumelColors[i], threaded.LumelColors[i]) << i;
		}
	}
}

TEST(LightmapPlane, FindPlaceAndPutIn)
{
	SLightmapPlane big = filled(4, 4);
	std::fill(big.Mask.begin(), big.Mask.end(), uint8(0));
	SLightmapPlane same = filled(4, 4, CRGBAF(1, 0, 0, 1));
	EXPECT_TRUE(same.findPlace(big));
	EXPECT_EQ(same.X, 0);
	EXPECT_EQ(same.Y, 0);
	SLightmapPlane wide = filled(5, 1);
	EXPECT_FALSE(wide.findPlace(big));

	// Interleaved used lumels: both fit in the same rectangle.
	SLightmapPlane even = filled(4, 4, CRGBAF(1, 0, 0, 1)), odd = filled(4, 4, CRGBAF(0, 1, 0, 1));
	for (uint32 i = 0; i < 16; ++i)
		(((i + i / 4) % 2) ? even : odd).Mask[i] = 0;
	odd.addLayer();
	ASSERT_TRUE(even.findPlace(big));
	even.putIn(big, false);
	ASSERT_TRUE(odd.findPlace(big));
	EXPECT_EQ(odd.X, 0);
	odd.putIn(big, false);
	EXPECT_EQ(big.LayerCount, 2u);
	EXPECT_EQ(big.Mask, std::vector<uint8>(16, 1));
	EXPECT_EQ(big.LumelColors[big.lumel(0, 0)], CRGBAF(1, 0, 0, 1));
	EXPECT_EQ(big.LumelColors[big.lumel(1, 0)], CRGBAF(0, 1, 0, 1));
	EXPECT_FALSE(same.fitsAt(big));

	// A full big plane: the first free place in row order wins.
	SLightmapPlane big2 = filled(4, 3);
	big2.Mask[big2.lumel(2, 1)] = big2.Mask[big2.lumel(3, 1)] = 0;
	big2.Mask[big2.lumel(1, 2)] = big2.Mask[big2.lumel(2, 2)] = 0;
	SLightmapPlane one = filled(2, 1, CRGBAF(0, 0, 1, 1));
	ASSERT_TRUE(one.findPlace(big2));
	EXPECT_EQ(one.X, 2);
	EXPECT_EQ(one.Y, 1);
	one.putIn(big2, true);
	EXPECT_EQ(big2.LumelColors[big2.lumel(2, 1)], CRGBAF(0, 0, 0, 0)); // mask only
	EXPECT_FALSE(filled(2, 2).findPlace(big2));
}

TEST(LightmapPlane, CopyGeometryAndLayer)
{
	SLightmapPlane src = filled(3, 2, CRGBAF(0.25f, 0.5f, 0.75f, 1));
	src.X = -1;
	src.Y = 4;
	src.Mask[2] = 0;
	CFace f;
	src.Faces = {&f};
	SLightmapPlane work;
	work.addLayer();
	work.copyGeometry(src);
	EXPECT_EQ(work.Width, 3u);
	EXPECT_EQ(work.X, -1);
	EXPECT_EQ(work.Y, 4);
	EXPECT_EQ(work.Mask, src.Mask);
	EXPECT_EQ(work.Faces, src.Faces);
	EXPECT_EQ(work.LayerCount, 2u);

	SLightmapPlane dst;
	src.copyLayerTo(dst, 2);
	EXPECT_EQ(dst.Width, 3u);
	EXPECT_EQ(dst.Height, 2u);
	EXPECT_EQ(dst.LayerCount, 3u);
	EXPECT_EQ(dst.LumelColors[dst.colorIndex(2, 1, 2)], CRGBAF(0.25f, 0.5f, 0.75f, 1));
	EXPECT_EQ(dst.LumelColors[dst.colorIndex(2, 1, 1)], CRGBAF(0, 0, 0, 0));
}

TEST(LightmapPlane, ShadowBordersAndMarks)
{
	SLightmapPlane p = filled(4, 3);
	std::fill(p.ShadowCodes.begin(), p.ShadowCodes.end(), uint8(2));
	SLightmapPlane uniform = p;
	uniform.markShadowBorders();
	EXPECT_EQ(uniform.ShadowCodes, std::vector<uint8>(12, 0));

	p.ShadowCodes[p.lumel(1, 1)] = 255;
	p.markShadowBorders();
	const std::vector<uint8> expected = {0, 1, 0, 0, //
	                                     1, 1, 1, 0, //
	                                     0, 1, 0, 0};
	EXPECT_EQ(p.ShadowCodes, expected);
	p.restrictMaskToMarks();
	EXPECT_EQ(p.Mask, expected);
}

TEST(LightmapPlane, LayerTests)
{
	SLightmapPlane p = filled(2, 2, CRGBAF(0.5f, 0.5f, 0.5f, 1));
	p.Mask[3] = 0;
	p.LumelColors[3] = CRGBAF(5, 5, 5, 1); // unused: ignored by the average and the uniform test
	p.LumelColors[1].A = 7;                // alpha is not compared
	const CRGBAF avg = p.averageLayerColor(0);
	EXPECT_FLOAT_EQ(avg.R, 0.5f);
	EXPECT_FLOAT_EQ(avg.A, 3.f);
	EXPECT_TRUE(p.isLayerUniform(0, avg, 1.f / 256));
	p.LumelColors[0].G = 0.51f;
	EXPECT_FALSE(p.isLayerUniform(0, avg, 1.f / 256));
	EXPECT_FALSE(p.isLayerUniform(1, avg, 1.f / 256));
	EXPECT_EQ(p.averageLayerColor(1), CRGBAF(0, 0, 0, 0));
	SLightmapPlane unused = filled(2, 1, CRGBAF(1, 1, 1, 1));
	std::fill(unused.Mask.begin(), unused.Mask.end(), uint8(0));
	EXPECT_EQ(unused.averageLayerColor(0), CRGBAF(0, 0, 0, 0));
}

TEST(LightmapPlane, PlacedLayersAreWrittenAsBytesOverEmptyLumels)
{
	SLightmapPlane p = filled(3, 1);
	p.LumelColors[0] = CRGBAF(1.5f, 0.999f, 0, 1);
	p.LumelColors[1] = CRGBAF(0.5f, -1, 1, 1);
	p.Mask[2] = 0;
	CBitmap b;
	EXPECT_TRUE(writePlacedLayer(b, 3, 1, {&p}, 0));
	ASSERT_EQ(b.getWidth(), 3u);
	ASSERT_EQ(b.getHeight(), 1u);
	const uint8* px = b.getPixels(0).getPtr();
	EXPECT_EQ(std::vector<uint8>(px, px + 12), (std::vector<uint8>{255, 254, 0, 255, 127, 0, 255, 255, 0, 0, 0, 0}));
	// Not a number and the infinities, and values just either side of a byte.
	SLightmapPlane odd = filled(2, 1);
	odd.LumelColors[0] =
	    CRGBAF(std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1);
	odd.LumelColors[1] = CRGBAF(0.0039f, 0.00393f, 0.75f, std::nanf(""));
	EXPECT_TRUE(writePlacedLayer(b, 2, 1, {&odd}, 0));
	px = b.getPixels(0).getPtr();
	EXPECT_EQ(std::vector<uint8>(px, px + 8), (std::vector<uint8>{0, 255, 0, 255, 0, 1, 191, 255}));

	// A layer the plane lacks is black where it is used.
	EXPECT_FALSE(writePlacedLayer(b, 3, 1, {&p}, 1));
	px = b.getPixels(0).getPtr();
	EXPECT_EQ(std::vector<uint8>(px, px + 12), (std::vector<uint8>{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0}));

	// Along an axis: 127 stands for origin + axis; the empty lumel is the grey of colour 0.
	p.LumelColors[0] = CRGBAF(0.75f, 0.75f, 0.75f, 1);
	p.LumelColors[1] = CRGBAF(0, 0, 0, 1);
	p.LumelColors[2] = CRGBAF(2, 2, 2, 1);
	const CRGBAF origin(0.25f, 0.25f, 0.25f, 1), axis(0.5f, 0.5f, 0.5f, 1), below(-0.5f, -0.5f, -0.5f, 1);
	writePlacedLayer(b, 3, 1, {&p}, 0, &origin, &axis);
	px = b.getPixels(0).getPtr();
	EXPECT_EQ(std::vector<uint8>(px, px + 12), (std::vector<uint8>{127, 127, 127, 255, 0, 0, 0, 255, 0, 0, 0, 0}));
	writePlacedLayer(b, 3, 1, {&p}, 0, &below, &axis);
	px = b.getPixels(0).getPtr();
	EXPECT_EQ(std::vector<uint8>(px, px + 12),
	          (std::vector<uint8>{255, 255, 255, 255, 127, 127, 127, 255, 127, 127, 127, 0}));
	const CRGBAF none(0, 0, 0, 1);
	writePlacedLayer(b, 3, 1, {&p}, 0, &origin, &none);
	px = b.getPixels(0).getPtr();
	EXPECT_EQ(std::vector<uint8>(px, px + 12), (std::vector<uint8>{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0}));

	// Black is judged on the used lumels alone; not-a-number counts as dark.
	struct SCase
	{
		const char* Name;
		CRGBAF Used, Unused;
		bool Lit;
	};
	for (const SCase& c : {SCase{"dim", CRGBAF(0.06f, 0.06f, 0.06f, 1), CRGBAF(1, 1, 1, 1), false},
	                       SCase{"not a number", CRGBAF(std::nanf(""), 0, 0, 1), CRGBAF(0, 0, 0, 1), false},
	                       SCase{"blue", CRGBAF(0, 0, 0.0601f, 1), CRGBAF(0, 0, 0, 1), true}})
	{
		SLightmapPlane q = filled(2, 1, c.Used);
		q.Mask[1] = 0;
		q.LumelColors[1] = c.Unused;
		EXPECT_EQ(writePlacedLayer(b, 2, 1, {&q}, 0), c.Lit) << c.Name;
	}
}

TEST(LightmapPlane, PlacedLayerPutsEachPlaneAtItsPlaceAlikeOnThreads)
{
	// Planes at their places in a 9 x 37 lightmap (bands of rows on the threads): one past its right and
	// bottom sides, one over another's lumel, one past the top, one past the left.
	uint32 seed = 3;
	auto rnd = [&seed]
	{
		seed = seed * 1103515245u + 12345u;
		return float(seed >> 16 & 0xff) / 255.f;
	};
	std::vector<SLightmapPlane> planes;
	for (const auto& [x, y, w, h] : {std::tuple{0, 0, 4, 9}, std::tuple{5, 3, 3, 30}, std::tuple{7, 33, 4, 6},
	                                 std::tuple{6, 4, 1, 1}, std::tuple{1, -2, 2, 4}, std::tuple{-3, 12, 5, 3}})
	{
		SLightmapPlane p = filled(uint32(w), uint32(h));
		p.X = x;
		p.Y = y;
		p.addLayer();
		for (CRGBAF& c : p.LumelColors)
			c = CRGBAF(rnd(), rnd(), rnd(), 1);
		for (uint8& m : p.Mask)
			m = rnd() < 0.8f;
		planes.push_back(p);
	}
	planes[3].Mask[0] = 1;
	std::vector<const SLightmapPlane*> order;
	for (const SLightmapPlane& p : planes)
		order.push_back(&p);
	// Each lumel as the last plane over it has it.
	auto expected = [&](uint32 layer)
	{
		std::vector<uint8> bytes(9 * 37 * 4, 0);
		for (const SLightmapPlane& p : planes)
			for (uint32 r = 0; r < p.Height; ++r)
				for (uint32 c = 0; c < p.Width; ++c)
				{
					const sint32 x = p.X + sint32(c), y = p.Y + sint32(r);
					if (!p.Mask[p.lumel(c, r)] || x < 0 || y < 0 || x >= 9 || y >= 37)
						continue;
					const CRGBAF& colour = p.LumelColors[p.colorIndex(c, r, layer)];
					uint8* px = &bytes[size_t(x + y * 9) * 4];
					px[0] = uint8(colour.R * 255.f);
					px[1] = uint8(colour.G * 255.f);
					px[2] = uint8(colour.B * 255.f);
					px[3] = 255;
				}
		return bytes;
	};
	// The TGA made with the layer is the bitmap writer's file, byte for byte, and reads back as the
	// layer; one vector serves every layer.
	auto writtenTGA = [](CBitmap& bitmap)
	{
		CMemStream file(false, false, 0);
		EXPECT_TRUE(bitmap.writeTGA(file, 32, false));
		return std::vector<uint8>(file.buffer(), file.buffer() + file.length());
	};
	CLumelWorkers workers(4, [] {});
	std::vector<uint8> aloneTGA, threadedTGA;
	const CRGBAF origin(0.1f, 0.2f, 0.3f, 1), axis(0.5f, 0.4f, 0.3f, 1);
	for (uint32 layer = 0; layer < 3; ++layer)
	{
		SCOPED_TRACE(layer);
		const bool grey = layer == 2;
		CBitmap alone, threaded;
		EXPECT_TRUE(writePlacedLayer(alone, 9, 37, order, layer & 1, grey ? &origin : nullptr, grey ? &axis : nullptr,
		                             nullptr, &aloneTGA));
		EXPECT_TRUE(writePlacedLayer(threaded, 9, 37, order, layer & 1, grey ? &origin : nullptr,
		                             grey ? &axis : nullptr, &workers, &threadedTGA));
		const uint8* a = alone.getPixels(0).getPtr();
		const uint8* t = threaded.getPixels(0).getPtr();
		if (!grey)
		{
			EXPECT_EQ(std::vector<uint8>(a, a + 9 * 37 * 4), expected(layer));
		}
		EXPECT_EQ(std::vector<uint8>(t, t + 9 * 37 * 4), std::vector<uint8>(a, a + 9 * 37 * 4));
		EXPECT_EQ(aloneTGA, writtenTGA(alone));
		EXPECT_EQ(threadedTGA, writtenTGA(threaded));
		CMemStream file(true);
		file.fillFrom(threadedTGA.data(), uint32(threadedTGA.size()));
		CBitmap back;
		ASSERT_EQ(back.readTGA(file), 32);
		const uint8* r = back.getPixels(0).getPtr();
		EXPECT_EQ(std::vector<uint8>(r, r + 9 * 37 * 4), std::vector<uint8>(t, t + 9 * 37 * 4));
	}
}

TEST(LightmapPlane, PointAndSegmentTests)
{
	const SLMPoint a{0, 0}, b{2, 0}, c{0, 2};
	struct
	{
		SLMPoint P;
		bool Inside, Strict;
	} points[] = {{{0.5, 0.5}, true, true}, {{1, 1}, true, false}, {{0, 0}, true, false}, {{1.5, 1.5}, false, false}};
	for (const auto& t : points)
	{
		EXPECT_EQ(SLightmapPlane::isPointInTriangle(t.P, a, b, c), t.Inside);
		EXPECT_EQ(SLightmapPlane::isPointInTriangle(t.P, a, c, b), t.Inside); // either winding
		EXPECT_EQ(isInsideTriangle(t.P, a, b, c), t.Inside);
		EXPECT_EQ(isStrictlyInsideTriangle(t.P, a, c, b), t.Strict);
	}
	struct
	{
		SLMPoint P, Q, A, B;
		bool Cross;
	} segments[] = {
	    {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
	    {{0, 0}, {1, 1}, {1, 1}, {2, 0}, false}, // touching at an end
	    {{0, 0}, {2, 0}, {1, 0}, {3, 0}, false}, // collinear
	    {{0, 0}, {1, 0}, {0, 1}, {1, 1}, false}, // parallel
	};
	for (const auto& s : segments)
	{
		EXPECT_EQ(SLightmapPlane::segmentsCross(s.P, s.Q, s.A, s.B), s.Cross);
		EXPECT_EQ(doSegmentsCross(s.P, s.Q, s.A, s.B), s.Cross);
	}
	EXPECT_TRUE(isNear({0, 0}, {0.9, -0.9}, 1, 1));
	EXPECT_FALSE(isNear({0, 0}, {1, 0}, 1, 1));
}

// Face groups -------------------------------------------------------------------------------------

TEST(LightmapFaces, KeepSortAndRuns)
{
	CMeshBase::CMeshBaseBuild base;
	base.Materials.resize(3);
	base.Materials[2].setShader(CMaterial::LightMap);
	base.Materials[0].setShader(CMaterial::LightMap);
	std::vector<CFace> faces(5);
	const sint32 materials[5] = {0, 2, 1, 2, 9};
	for (uint32 i = 0; i < 5; ++i)
		faces[i].MaterialId = materials[i];
	CMesh::CMeshBuild mesh;
	TLMFaceList list = listOf(faces);
	keepLightmappedFaces(mesh, base, list);
	EXPECT_EQ(list, (TLMFaceList{&faces[0], &faces[1], &faces[3]}));
	base.Materials[0].setShader(CMaterial::Normal);
	base.Materials[2].setShader(CMaterial::Normal);
	TLMFaceList none = listOf(faces);
	keepLightmappedFaces(mesh, base, none);
	EXPECT_TRUE(none.empty());

	TLMFaceList sorted = {&faces[0], &faces[1], &faces[2], &faces[3]};
	TLMRunList runs;
	sortFacesByMaterial(runs, sorted.begin(), 4);
	std::vector<sint32> order;
	for (CFace* f : sorted)
		order.push_back(f->MaterialId);
	EXPECT_EQ(order, (std::vector<sint32>{2, 2, 1, 0}));
	EXPECT_EQ(runs, (TLMRunList{2, 1, 1}));
}

TEST(LightmapFaces, Continuity)
{
	const CFace a = face(0, 1, 2, {0, 0}, {1, 0}, {0, 1});
	const CFace b = face(2, 1, 3, {0, 1}, {1, 0}, {1, 1}); // shares 1-2, opposite winding
	EXPECT_TRUE(areFacesContinuous(a, b, true, true));
	EXPECT_TRUE(areFacesContinuous(b, a, true, true));
	EXPECT_FALSE(areFacesContinuous(a, face(3, 4, 5, {0, 0}, {1, 0}, {0, 1}), false, false));
	EXPECT_FALSE(areFacesContinuous(a, face(0, 3, 4, {0, 0}, {1, 0}, {0, 1}), false, false)); // one vertex only

	CFace bent = b;
	bent.Corner[0].Normal = CVector(0, std::sin(0.05f), std::cos(0.05f)); // 1 - cos > 0.001
	EXPECT_FALSE(areFacesContinuous(a, bent, false, true));
	EXPECT_TRUE(areFacesContinuous(a, bent, false, false));

	CFace moved = b;
	moved.Corner[0].TexCoords[1].U += 0.002f;
	EXPECT_FALSE(areFacesContinuous(a, moved, true, false));
	EXPECT_TRUE(areFacesContinuous(a, moved, false, true));

	// Faces that share every edge are compared along the last edge of the first that the other
	// has: a's edge from vertex 2 to 0, so the bent corner at vertex 1 is not looked at.
	CFace back = face(2, 1, 0, {0, 1}, {1, 0}, {0, 0});
	back.Corner[1].Normal = bent.Corner[0].Normal;
	EXPECT_TRUE(areFacesContinuous(a, back, true, true));
	EXPECT_TRUE(areFacesContinuous(back, a, true, true));
	back.Corner[0].Normal = bent.Corner[0].Normal;
	EXPECT_FALSE(areFacesContinuous(a, back, false, true));
}

// A cube of 8 vertices and 12 triangles, with the face normal at every corner (hard) or the
// normalised position (smooth).
std::vector<CFace> cube(bool smooth)
{
	const CVector v[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
	                      {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
	const sint32 quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {3, 0, 4, 7}};
	std::vector<CFace> faces;
	for (const auto& q : quads)
	{
		const CVector n = ((v[q[1]] - v[q[0]]) ^ (v[q[2]] - v[q[0]])).normed();
		const sint32 tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
		for (const auto& t : tris)
		{
			CFace f = face(t[0], t[1], t[2], {0, 0}, {1, 0}, {0, 1}, n);
			if (smooth)
				for (CMesh::CCorner& c : f.Corner)
					c.Normal = v[c.Vertex].normed();
			faces.push_back(f);
		}
	}
	return faces;
}

TEST(LightmapFaces, SmoothGroups)
{
	std::vector<CFace> hard = cube(false);
	TLMFaceList list = listOf(hard);
	// Interleave the cube's sides so that grouping must reorder.
	std::swap(list[1], list[10]);
	TLMRunList runs;
	buildSmoothGroups(runs, list.begin(), uint32(list.size()));
	EXPECT_EQ(runs, TLMRunList(6, 2));
	for (uint32 g = 0; g < 6; ++g)
		EXPECT_TRUE(near(list[2 * g]->Corner[0].Normal, list[2 * g + 1]->Corner[0].Normal)) << g;
	EXPECT_EQ(list[0], &hard[0]);
	EXPECT_EQ(list[1], &hard[1]);

	std::vector<CFace> smooth = cube(true);
	TLMFaceList round = listOf(smooth);
	buildSmoothGroups(runs, round.begin(), uint32(round.size()));
	EXPECT_EQ(runs, TLMRunList{12});
	// Breadth first from face 0: its neighbours in increasing order come next.
	EXPECT_EQ(round[0], &smooth[0]);
	EXPECT_EQ(round[1], &smooth[1]);

	buildSmoothGroups(runs, round.begin(), 0);
	EXPECT_TRUE(runs.empty());

	// With a progress sink, line 4 tells the two steps.
	struct CLines : IProgress
	{
		std::vector<std::pair<sint32, std::string>> Lines;
		VXMISC::uint32 Updates = 0;
		void setLine(sint32 line, const std::string& text) override { Lines.emplace_back(line, text); }
		void update() override { ++Updates; }
	} sink;
	theLightmapOptions.Progress = &sink;
	buildSmoothGroups(runs, round.begin(), uint32(round.size()));
	theLightmapOptions = CExportOptions();
	EXPECT_EQ(sink.Lines, (std::vector<std::pair<sint32, std::string>>{{4, "Grouping (1/2)"}, {4, "Grouping (2/2)"}}));
	EXPECT_EQ(sink.Updates, 2u);
}

TEST(LightmapFaces, MappingChecksAndNormalisation)
{
	std::vector<CFace> quad = {face(0, 1, 2, {0, 0}, {0.5, 0}, {0.5, 0.5}),
	                           face(0, 2, 3, {0, 0}, {0.5, 0.5}, {0, 0.5})};
	TLMFaceList list = listOf(quad);
	EXPECT_TRUE(isMappedUV2(list.begin(), 2));
	std::vector<CFace> far = quad;
	far[1].Corner[2].TexCoords[1].V = 64.5f;
	TLMFaceList farList = listOf(far);
	EXPECT_FALSE(isMappedUV2(farList.begin(), 2));
	std::vector<CFace> zero = {face(0, 1, 2, {0, 0}, {0, 0}, {0, 0})};
	TLMFaceList zeroList = listOf(zero);
	EXPECT_FALSE(isMappedUV2(zeroList.begin(), 1));
	std::vector<CFace> nan = quad;
	nan[0].Corner[0].TexCoords[1].U = std::nanf("");
	TLMFaceList nanList = listOf(nan);
	EXPECT_FALSE(isMappedUV2(nanList.begin(), 2));

	const std::vector<CVector> world = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
	EXPECT_NEAR(getTriangleArea(world[0], world[1], world[2]), 0.5f, 1e-6f);
	ASSERT_TRUE(normalizeGroupUV2(0.25, world, list.begin(), 2));
	EXPECT_NEAR(quad[0].Corner[2].TexCoords[1].U, 4.f, 1e-5f);
	EXPECT_NEAR(quad[0].Corner[2].TexCoords[1].V, 4.f, 1e-5f);
	EXPECT_NEAR(quad[1].Corner[2].TexCoords[1].V, 4.f, 1e-5f);
	EXPECT_FALSE(normalizeGroupUV2(0.25, world, zeroList.begin(), 1));

	offsetFacesUV2(list.begin(), 2, -1, 2);
	EXPECT_NEAR(quad[0].Corner[2].TexCoords[1].U, 3.f, 1e-5f);
	EXPECT_NEAR(quad[0].Corner[2].TexCoords[1].V, 6.f, 1e-5f);
	scaleFacesUV2(list.begin(), 2, 2);
	divideFacesUV2(list.begin(), 2, 4, 8);
	EXPECT_NEAR(quad[0].Corner[2].TexCoords[1].U, 1.5f, 1e-5f);
	EXPECT_NEAR(quad[0].Corner[2].TexCoords[1].V, 1.5f, 1e-5f);
}

TEST(LightmapFaces, OverlapAndPlanes)
{
	const CFace a = face(0, 1, 2, {0, 0}, {2, 0}, {0, 2});
	EXPECT_FALSE(doFacesOverlapUV2(a, a));                                     // identical
	EXPECT_FALSE(doFacesOverlapUV2(a, face(1, 2, 3, {2, 0}, {0, 2}, {2, 2}))); // touching
	EXPECT_TRUE(doFacesOverlapUV2(a, face(1, 2, 3, {2, 0}, {0, 2}, {0.5, 0.5})));
	EXPECT_TRUE(doFacesOverlapUV2(a, face(3, 4, 5, {0.2, 0.2}, {0.6, 0.2}, {0.2, 0.6}))); // inside

	// Against its plain form: boxes that overlap strictly, and a strict crossing of two edges or
	// a corner strictly inside the other face. The faces' corners often meet, lie on a line (as
	// rounded or exactly) or are not numbers.
	// (Values a face's coordinates hold exactly.)
	const double values[] = {0, 0.5, 1, 1.5, 2, double(0.3f), double(1.7f), std::nan(""), HUGE_VAL};
	uint64 seed = 7;
	auto pick = [&](uint32 n)
	{
		seed = seed * 6364136223846793005ull + 1442695040888963407ull;
		return uint32((seed >> 33) % n);
	};
	auto point = [&] { return pick(40) ? SLMPoint{values[pick(7)], values[pick(7)]} : SLMPoint{values[pick(9)], 1}; };
	uint32 overlapping = 0;
	for (uint32 n = 0; n < 20000; ++n)
	{
		const SLMPoint p[3] = {point(), point(), point()}, q[3] = {point(), point(), point()};
		auto apart = [](const SLMPoint* a, const SLMPoint* b, double SLMPoint::*c) {
			return std::max({a[0].*c, a[1].*c, a[2].*c}) <= std::min({b[0].*c, b[1].*c, b[2].*c});
		};
		const bool boxes = !(apart(p, q, &SLMPoint::x) || apart(q, p, &SLMPoint::x) || apart(p, q, &SLMPoint::y) ||
		                     apart(q, p, &SLMPoint::y));
		bool plain = false;
		for (uint32 i = 0; boxes && i < 3; ++i)
		{
			plain = plain || isStrictlyInsideTriangle(p[i], q[0], q[1], q[2]) ||
			        isStrictlyInsideTriangle(q[i], p[0], p[1], p[2]);
			for (uint32 j = 0; j < 3; ++j)
				plain = plain || doSegmentsCross(p[i], p[(i + 1) % 3], q[j], q[(j + 1) % 3]);
		}
		const bool fast = doFacesOverlapUV2(face(0, 1, 2, p[0], p[1], p[2]), face(3, 4, 5, q[0], q[1], q[2]));
		ASSERT_EQ(fast, plain) << n;
		overlapping += plain;
	}
	EXPECT_GT(overlapping, 2000u);
	EXPECT_LT(overlapping, 18000u);

	// A quad mapped flat: one plane. Two continuous faces folded onto overlapping coordinates: two.
	std::vector<CFace> quad = {face(0, 1, 2, {0, 0}, {2, 0}, {2, 2}), face(0, 2, 3, {0, 0}, {2, 2}, {0, 2})};
	TLMFaceList list = listOf(quad);
	TLMRunList runs;
	splitGroupIntoPlanes(runs, list.begin(), 2);
	EXPECT_EQ(runs, TLMRunList{2});
	std::vector<CFace> folded = {face(0, 1, 2, {0, 0}, {2, 0}, {2, 2}), face(0, 2, 3, {0, 0}, {2, 2}, {1.5, 0.5})};
	TLMFaceList f = listOf(folded);
	splitGroupIntoPlanes(runs, f.begin(), 2);
	EXPECT_EQ(runs, (TLMRunList{1, 1}));
	// Mirrored onto the same triangle: no strict overlap, one plane.
	std::vector<CFace> mirrored = {face(0, 1, 2, {0, 0}, {2, 0}, {2, 2}), face(0, 2, 3, {0, 0}, {2, 2}, {2, 0})};
	TLMFaceList m = listOf(mirrored);
	splitGroupIntoPlanes(runs, m.begin(), 2);
	EXPECT_EQ(runs, TLMRunList{2});

	// Faces reached through the queue are gathered next to the plane's first face.
	std::vector<CFace> strip = {face(0, 1, 2, {0, 0}, {1, 0}, {0, 1}), face(7, 8, 9, {5, 5}, {6, 5}, {5, 6}),
	                            face(2, 1, 3, {0, 1}, {1, 0}, {1, 1}), face(3, 1, 4, {1, 1}, {1, 0}, {2, 0})};
	TLMFaceList s = listOf(strip);
	splitGroupIntoPlanes(runs, s.begin(), 4);
	EXPECT_EQ(runs, (TLMRunList{3, 1}));
	EXPECT_EQ(s, (TLMFaceList{&strip[0], &strip[2], &strip[3], &strip[1]}));
	splitGroupIntoPlanes(runs, s.begin(), 0);
	EXPECT_TRUE(runs.empty());
}

// The grouping and the split, as plain scans of every pair and every later position: the fast
// forms must order the faces the same way.
void referenceSmoothGroups(TLMRunList& runs, TLMFaceList& faces)
{
	const uint32 n = uint32(faces.size());
	std::vector<std::vector<uint32>> next(n);
	for (uint32 j = 0; j < n; ++j)
		for (uint32 i = j + 1; i < n; ++i)
			if (areFacesContinuous(*faces[i], *faces[j], false, true))
			{
				next[j].push_back(i);
				next[i].push_back(j);
			}
	std::vector<bool> seen(n, false);
	std::vector<uint32> order;
	runs.clear();
	for (uint32 j = 0; j < n; ++j)
	{
		if (seen[j])
			continue;
		seen[j] = true;
		size_t take = order.size();
		order.push_back(j);
		for (; take < order.size(); ++take)
			for (uint32 m : next[order[take]])
				if (!seen[m])
				{
					seen[m] = true;
					order.push_back(m);
				}
		runs.push_back(uint32(order.size()) - (runs.empty() ? 0 : std::accumulate(runs.begin(), runs.end(), 0u)));
	}
	TLMFaceList out;
	for (uint32 i : order)
		out.push_back(faces[i]);
	faces = out;
}

void referenceSplit(TLMRunList& runs, TLMFaceList& f)
{
	const uint32 n = uint32(f.size());
	runs.assign(n, 1);
	uint32 planes = 0, planeFirst = 0, planeLast = 0, k = 1;
	std::deque<CFace*> queue;
	while (k <= n)
	{
		queue.push_back(f[planeFirst]);
		while (!queue.empty())
		{
			CFace* a = queue.front();
			queue.pop_front();
			for (uint32 g = k; g < n; ++g)
			{
				if (!areFacesContinuous(*a, *f[g], true, true))
					continue;
				bool overlaps = false;
				for (uint32 p = planeFirst; p <= planeLast; ++p)
					overlaps = overlaps || doFacesOverlapUV2(*f[g], *f[p]);
				if (overlaps)
					continue;
				queue.push_back(f[g]);
				std::swap(f[g], f[++planeLast]);
				++k;
				++runs[planes];
			}
		}
		++planes;
		planeFirst = planeLast = planeLast + 1;
		++k;
	}
	runs.resize(planes);
}

TEST(LightmapFaces, MaterialSortMatchesThePairwiseSwaps)
{
	uint32 seed = 4321;
	auto rnd = [&seed](uint32 n)
	{
		seed = seed * 214013u + 2531011u;
		return ((seed >> 16) & 0x7fff) % n;
	};
	// Few materials (found by position), then more than the positions serve.
	for (uint32 materials : {1u, 2u, 6u, 100u})
	{
		std::vector<CFace> faces(300);
		for (CFace& f : faces)
			f.MaterialId = sint32(rnd(materials));
		TLMFaceList fast = listOf(faces), slow = fast;
		TLMRunList runs;
		sortFacesByMaterial(runs, fast.begin(), uint32(fast.size()));
		for (size_t i = 0; i + 1 < slow.size(); ++i)
			for (size_t j = i + 1; j < slow.size(); ++j)
				if (slow[i]->MaterialId < slow[j]->MaterialId)
					std::swap(slow[i], slow[j]);
		EXPECT_EQ(fast, slow) << materials;
		EXPECT_LE(runs.size(), materials);
		EXPECT_EQ(std::accumulate(runs.begin(), runs.end(), 0u), 300u);
	}
}

TEST(LightmapFaces, PlaneRasterisedOnManyThreadsMarksTheSameLumels)
{
	CLumelWorkers workers(4, [] {});
	uint32 seed = 77;
	auto rnd = [&seed]()
	{
		seed = seed * 214013u + 2531011u;
		return double((seed >> 16) & 0x7fff) / 32767.0;
	};
	// Triangles of every size over 60 x 70 lumels, slivers among them; then one reaching far
	// down, and one not a number, which every band of rows meets.
	std::vector<CFace> faces;
	for (int i = 0; i < 400; ++i)
	{
		const SLMPoint a{rnd() * 60, rnd() * 70};
		const double size = rnd() < 0.8 ? 3 : 25;
		faces.push_back(face(0, 1, 2, a, {a.x + (rnd() - 0.5) * size, a.y + (rnd() - 0.5) * size},
		                     {a.x + (rnd() - 0.5) * size, a.y + (rnd() - 0.5) * 0.1}));
	}
	for (const double far : {0.0, 2000.0, std::nan("")})
	{
		SCOPED_TRACE(far);
		std::vector<CFace> all = faces;
		if (far != 0.0)
			all.push_back(face(0, 1, 2, {10, 10}, {12, 10}, {11, far}));
		TLMFaceList list = listOf(all);
		SLightmapPlane one, many;
		one.buildFromFaces(list.begin(), uint32(list.size()));
		many.buildFromFaces(list.begin(), uint32(list.size()), &workers);
		EXPECT_GT(one.Height, 48u);
		EXPECT_EQ(many.X, one.X);
		EXPECT_EQ(many.Y, one.Y);
		EXPECT_EQ(many.Width, one.Width);
		EXPECT_EQ(many.Height, one.Height);
		EXPECT_TRUE(many.Mask == one.Mask);
		EXPECT_GT(std::count(one.Mask.begin(), one.Mask.end(), uint8(1)), 1000);
	}
}

TEST(LightmapFaces, NormalisationOnThreadsGivesTheSerialBits)
{
	// A thousand random faces, one with a vertex out of range: the scale sums every face's areas.
	uint32 seed = 5;
	auto rnd = [&seed]()
	{
		seed = seed * 214013u + 2531011u;
		return float((seed >> 16) & 0x7fff) / 32767.f;
	};
	std::vector<CVector> world(600);
	for (CVector& v : world)
		v = CVector(rnd() * 10, rnd() * 10, rnd() * 3);
	std::vector<CFace> faces;
	for (int i = 0; i < 1000; ++i)
		faces.push_back(face(sint32(rnd() * 599), sint32(rnd() * 599), i == 7 ? 100000 : sint32(rnd() * 599),
		                     {rnd(), rnd()}, {rnd(), rnd()}, {rnd(), rnd()}));
	CLumelWorkers workers(4, [] {});
	std::vector<CFace> threaded = faces, later = faces;
	TLMFaceList serialList = listOf(faces), threadedList = listOf(threaded), laterList = listOf(later);
	ASSERT_TRUE(normalizeGroupUV2(0.25, world, serialList.begin(), 1000));
	ASSERT_TRUE(normalizeGroupUV2(0.25, world, threadedList.begin(), 1000, &workers));
	// The scale left to the split, which applies it first: the same planes of the same bits.
	double scale = 0;
	ASSERT_TRUE(normalizeGroupUV2(0.25, world, laterList.begin(), 1000, &workers, &scale));
	EXPECT_EQ(std::memcmp(&later[3].Corner[1].TexCoords[1], &threaded[3].Corner[1].TexCoords[1], sizeof(CUVW)) == 0,
	          scale == 1.0);
	TLMRunList planes, laterPlanes;
	splitGroupIntoPlanes(planes, threadedList.begin(), 1000, &workers);
	splitGroupIntoPlanes(laterPlanes, laterList.begin(), 1000, &workers, nullptr, 0, &scale);
	EXPECT_EQ(planes, laterPlanes);
	for (size_t i = 0; i < faces.size(); ++i)
	{
		ASSERT_EQ(threadedList[i] - threaded.data(), laterList[i] - later.data()) << i;
		for (int c = 0; c < 3; ++c)
		{
			ASSERT_EQ(std::memcmp(&faces[i].Corner[c].TexCoords[1], &threaded[i].Corner[c].TexCoords[1], sizeof(CUVW)),
			          0)
			    << i;
			ASSERT_EQ(std::memcmp(&later[i].Corner[c].TexCoords[1], &threaded[i].Corner[c].TexCoords[1], sizeof(CUVW)),
			          0)
			    << i;
		}
	}
	// No area: refused, nothing moved.
	for (CFace& f : threaded)
		for (CMesh::CCorner& c : f.Corner)
			c.TexCoords[1] = CUVW(1, 2, 0);
	EXPECT_FALSE(normalizeGroupUV2(0.25, world, threadedList.begin(), 1000, &workers));
	EXPECT_EQ(threaded[999].Corner[2].TexCoords[1].U, 1.f);
}

TEST(LightmapFaces, FastGroupingAndSplitMatchPlainScans)
{
	// A 12 x 12 grid of quads: two normals by region, lightmap coordinates jittered, some
	// quads folded over their neighbours, some seams in the coordinates, a few faces that
	// repeat a vertex.
	const int n = 12;
	CLumelWorkers workers(3, [] {});
	// Vertex numbers close together, then far apart with one quad's map far from the others',
	// then with many faces that name one vertex twice, each continuous with all the others there.
	for (const auto& [start, spread, island, fan] :
	     {std::tuple{12345u, 1, false, false}, std::tuple{7u, 1, false, false}, std::tuple{99u, 1000, true, false},
	      std::tuple{5u, 1, false, true}})
	{
		SCOPED_TRACE(start);
		uint32 seed = start;
		auto rnd = [&seed]()
		{
			seed = seed * 214013u + 2531011u;
			return double((seed >> 16) & 0x7fff) / 32767.0;
		};
		std::vector<CFace> faces;
		faces.reserve(n * n * 2);
		for (int y = 0; y < n; ++y)
			for (int x = 0; x < n; ++x)
			{
				auto v = [&](int i, int j) { return ((y + j) * (n + 1) + (x + i)) * spread; };
				auto uv = [&](int i, int j)
				{
					const int gx = x + i, gy = y + j;
					SLMPoint p{gx + 0.3 * std::sin(gx * 1.7 + gy), gy + 0.3 * std::cos(gx + gy * 2.3)};
					return p;
				};
				const CVector normal = (x < 5 && y < 7) ? CVector(0, 0, 1) : CVector(0, 1, 0);
				SLMPoint a = uv(0, 0), b = uv(1, 0), c = uv(1, 1), d = uv(0, 1);
				if (rnd() < 0.15) // folded: the far corner lands inside the quad's own other half
					c = SLMPoint{a.x + 0.2, a.y + 0.7};
				if (rnd() < 0.1) // a seam
					a.x += 0.01;
				if (island && x == 3 && y == 9)
					for (SLMPoint* p : {&a, &b, &c, &d})
						p->x += 5000, p->y += 5000;
				faces.push_back(face(v(0, 0), v(1, 0), v(1, 1), a, b, c, normal));
				faces.push_back(face(v(0, 0), v(1, 1), v(0, 1), a, c, d, normal));
				// Now and then a face that names a vertex twice, on the quad's diagonal.
				if ((x + y * n) % 29 == 3)
					faces.push_back(face(v(0, 0), v(1, 1), v(1, 1), a, c, c, normal));
			}
		for (int k = 0; fan && k < 40; ++k)
			faces.push_back(
			    face((n + 1) * (n + 1) + k, 0, 0, {-std::cos(k * 0.04), -std::sin(k * 0.04)}, {0, 0}, {0, 0}));
		TLMFaceList fast = listOf(faces), slow = fast, threaded = fast;
		TLMRunList fastRuns, slowRuns, threadedRuns;
		buildSmoothGroups(fastRuns, fast.begin(), uint32(fast.size()));
		buildSmoothGroups(threadedRuns, threaded.begin(), uint32(threaded.size()), &workers);
		referenceSmoothGroups(slowRuns, slow);
		EXPECT_EQ(fastRuns, slowRuns);
		EXPECT_EQ(fast, slow);
		EXPECT_EQ(threadedRuns, slowRuns);
		EXPECT_EQ(threaded, slow);
		EXPECT_EQ(fastRuns.size(), fan ? 3u : 2u);

		// Each group split with the faces around the vertices that the grouping kept, as with its
		// own.
		TLMFaceList kept = listOf(faces);
		TLMRunList keptRuns, planeRuns, ownRuns;
		SLMVertexFaces around;
		buildSmoothGroups(keptRuns, kept.begin(), uint32(kept.size()), &workers, false, &around);
		EXPECT_EQ(kept, slow);
		TLMFaceList own = kept;
		uint32 place = 0;
		for (const uint32 size : keptRuns)
		{
			splitGroupIntoPlanes(planeRuns, kept.begin() + place, size, &workers, &around, place);
			splitGroupIntoPlanes(ownRuns, own.begin() + place, size);
			EXPECT_EQ(planeRuns, ownRuns);
			place += size;
		}
		EXPECT_EQ(kept, own);

		splitGroupIntoPlanes(fastRuns, fast.begin(), uint32(fast.size()));
		splitGroupIntoPlanes(threadedRuns, threaded.begin(), uint32(threaded.size()), &workers);
		referenceSplit(slowRuns, slow);
		EXPECT_EQ(fastRuns, slowRuns);
		EXPECT_EQ(fast, slow);
		EXPECT_EQ(threadedRuns, slowRuns);
		EXPECT_EQ(threaded, slow);
		EXPECT_GT(fastRuns.size(), 2u);
	}
}

TEST(LightmapFaces, KeptFacesAroundEachVertexNameEachFaceOnce)
{
	// Faces that name a vertex at two corners, in each pair of places, or at all three; the
	// vertex numbers close together (from a negative one too), then far apart.
	for (const auto& [base, spread] : {std::pair{0, 1}, std::pair{-5, 1}, std::pair{7, 1000000}})
	{
		SCOPED_TRACE(spread);
		auto v = [&](int k) { return base + k * spread; };
		const SLMPoint a{0, 0}, b{1, 0}, c{0, 1};
		std::vector<CFace> faces = {face(v(0), v(1), v(2), a, b, c), face(v(0), v(0), v(1), a, a, b),
		                            face(v(1), v(2), v(1), b, c, b), face(v(2), v(0), v(0), c, a, a),
		                            face(v(0), v(0), v(0), a, a, a), face(v(3), v(2), v(3), a, c, a)};
		TLMFaceList list = listOf(faces);
		TLMRunList runs;
		SLMVertexFaces around;
		buildSmoothGroups(runs, list.begin(), uint32(list.size()), nullptr, false, &around);
		std::vector<std::pair<sint32, uint32>> expected;
		for (uint32 f = 0; f < faces.size(); ++f)
			for (const CMesh::CCorner& corner : faces[f].Corner)
				expected.emplace_back(corner.Vertex, f);
		std::sort(expected.begin(), expected.end());
		expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
		EXPECT_EQ(around.Pairs, expected);
		EXPECT_EQ(around.Start.empty(), spread > 1);
		for (size_t i = 0; !around.Start.empty() && i + 1 < around.Start.size(); ++i)
		{
			const sint32 vertex = around.Low + sint32(i);
			const auto count = std::count_if(expected.begin(), expected.end(),
			                                 [&](const std::pair<sint32, uint32>& e) { return e.first == vertex; });
			const auto from = std::lower_bound(expected.begin(), expected.end(), std::pair{vertex, 0u});
			EXPECT_EQ(around.Start[i], uint32(from - expected.begin())) << vertex;
			EXPECT_EQ(around.Start[i + 1] - around.Start[i], uint32(count)) << vertex;
		}
	}
}

TEST(LightmapFaces, SplitOfWindingRibbonsMatchesThePlainScan)
{
	// Ribbons of quads along random winding paths in the lightmap, each face continuous with the
	// next: where a ribbon crosses itself, faces overlap from every side of each other.
	uint32 seed = 77;
	auto rnd = [&seed]()
	{
		seed = seed * 214013u + 2531011u;
		return double((seed >> 16) & 0x7fff) / 32767.0;
	};
	uint32 split = 0;
	for (int ribbon = 0; ribbon < 200; ++ribbon)
	{
		SCOPED_TRACE(ribbon);
		std::vector<CFace> faces;
		double x = 0, y = 0, heading = rnd() * 6.3, turn = 0;
		SLMPoint left{0, 0.5}, right{0, -0.5};
		for (int i = 0; i < 24; ++i)
		{
			turn = std::clamp(turn + (rnd() - 0.5) * 0.5, -0.6, 0.6);
			heading += turn;
			x += std::cos(heading), y += std::sin(heading);
			const SLMPoint nextLeft{x - 0.5 * std::sin(heading), y + 0.5 * std::cos(heading)};
			const SLMPoint nextRight{x + 0.5 * std::sin(heading), y - 0.5 * std::cos(heading)};
			faces.push_back(face(2 * i, 2 * i + 1, 2 * i + 3, left, right, nextRight));
			faces.push_back(face(2 * i, 2 * i + 3, 2 * i + 2, left, nextRight, nextLeft));
			left = nextLeft, right = nextRight;
		}
		TLMFaceList fast = listOf(faces), slow = fast;
		TLMRunList fastRuns, slowRuns;
		splitGroupIntoPlanes(fastRuns, fast.begin(), uint32(fast.size()));
		referenceSplit(slowRuns, slow);
		ASSERT_EQ(fastRuns, slowRuns);
		ASSERT_EQ(fast, slow);
		split += fastRuns.size() > 1;
	}
	EXPECT_GT(split, 50u);
}

} // namespace

// The polygon shadow receiver: shared vertices, limits, draws under a shadow, clipped triangles
// and camera collision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "driver_null.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/3d/material.h"
#include "vyx/3d/shadow_map.h"
#include "vyx/3d/shadow_map_manager.h"
#include "vyx/3d/shadow_poly_receiver.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/triangle.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// A map whose volume is the box [lo, hi] relative to the caster.
void boxVolume(CShadowMap& map, const CVector& lo, const CVector& hi)
{
	map.ProjectionMatrix.identity();
	map.ProjectionMatrix.setRot(CVector(hi.x - lo.x, 0, 0), CVector(0, hi.y - lo.y, 0), CVector(0, 0, hi.z - lo.z));
	map.ProjectionMatrix.setPos(lo);
	map.buildClipVolume();
}

CTriangle tri(float x0, float y0, float x1, float y1, float x2, float y2)
{
	return CTriangle(CVector(x0, y0, 0), CVector(x1, y1, 0), CVector(x2, y2, 0));
}

} // namespace

TEST(ShadowPolyReceiverTest, VerticesAreSharedAndCounted)
{
	CShadowPolyReceiver r(32, 4.f);
	const uint32 a = r.insertTriangle(tri(0, 0, 1, 0, 0, 1));
	const uint32 b = r.insertTriangle(tri(1, 0, 1, 1, 0, 1));
	EXPECT_EQ(r.getNumUsedVertices(), 4u);
	const auto& v = r.getVertices();
	ASSERT_EQ(v.size(), 4u);
	EXPECT_EQ(v[0].RefCount, 1);
	EXPECT_EQ(v[1].RefCount, 2);
	EXPECT_EQ(v[2].RefCount, 2);
	EXPECT_EQ(v[3].RefCount, 1);

	// Removing one leaves the shared ones at 1 and frees the other, reused next.
	r.removeTriangle(a);
	EXPECT_EQ(r.getVertices()[1].RefCount, 1);
	EXPECT_EQ(r.getVertices()[0].RefCount, 0);
	EXPECT_EQ(r.getNumUsedVertices(), 3u);
	EXPECT_EQ(r.allocateVertex(CVector(5, 5, 5)), 0u);
	r.incVertexRefCount(0);
	r.releaseVertex(0);
	EXPECT_EQ(r.getNumUsedVertices(), 3u);

	// The same triangle twice: two ids, every vertex at 2 more.
	const uint32 c = r.insertTriangle(tri(1, 0, 1, 1, 0, 1));
	EXPECT_EQ(c, a);
	EXPECT_NE(c, b);
	EXPECT_EQ(r.getVertices()[1].RefCount, 2);
	EXPECT_EQ(r.getVertices()[3].RefCount, 2);

	// Out of range or free ids are ignored after their assertion.
	VXTEST::CAssertCounter asserts;
	r.removeTriangle(99);
	r.removeTriangle(c);
	r.removeTriangle(c);
	EXPECT_EQ(asserts.count(), 2u);
	EXPECT_EQ(r.getVertices()[1].RefCount, 1);
}

TEST(ShadowPolyReceiverTest, AVertexNeverReachesA256thUse)
{
	CShadowPolyReceiver r(32, 4.f);
	for (int i = 0; i < 255; ++i)
		ASSERT_NE(r.insertTriangle(tri(0, 0, 1, float(i), 2, float(i))), CShadowPolyReceiver::NoTriangle);
	EXPECT_EQ(r.getVertices()[0].RefCount, 255);
	const size_t ids = r.getNumTriangleIds();
	VXTEST::CAssertCounter asserts;
	EXPECT_EQ(r.insertTriangle(tri(0, 0, 5, 5, 6, 5)), CShadowPolyReceiver::NoTriangle);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(r.getNumTriangleIds(), ids);
	EXPECT_EQ(r.getVertices()[0].RefCount, 255);
	// A position with a NaN is refused as well.
	EXPECT_EQ(r.insertTriangle(CTriangle(CVector(NAN, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0))),
	          CShadowPolyReceiver::NoTriangle);
}

namespace
{

// The plain way of sharing vertices by position: an ordered map, ids taken from a free list.
struct CPlainSharing
{
	std::map<CVector, uint32> Ids;
	std::vector<CVector> Pos;
	std::vector<int> Refs;
	std::vector<uint32> FreeVertices, FreeTriangles;
	std::vector<std::vector<uint32>> Triangles;

	uint32 insert(const CTriangle& t)
	{
		const CVector c[3] = {t.V0, t.V1, t.V2};
		for (const CVector& v : c)
			if (Ids.count(v) && Refs[Ids[v]] + std::count(c, c + 3, v) > 255)
				return CShadowPolyReceiver::NoTriangle;
		uint32 id;
		if (!FreeTriangles.empty())
			id = FreeTriangles.back(), FreeTriangles.pop_back();
		else
			id = uint32(Triangles.size()), Triangles.emplace_back();
		Triangles[id].clear();
		for (const CVector& v : c)
		{
			auto it = Ids.find(v);
			uint32 vid;
			if (it != Ids.end())
				vid = it->second;
			else
			{
				if (!FreeVertices.empty())
					vid = FreeVertices.back(), FreeVertices.pop_back(), Pos[vid] = v, Refs[vid] = 0;
				else
					vid = uint32(Pos.size()), Pos.push_back(v), Refs.push_back(0);
				Ids[v] = vid;
			}
			++Refs[vid];
			Triangles[id].push_back(vid);
		}
		return id;
	}
	void remove(uint32 id)
	{
		for (uint32 v : Triangles[id])
			if (--Refs[v] == 0)
			{
				FreeVertices.push_back(v);
				Ids.erase(Pos[v]);
			}
		Triangles[id].clear();
		FreeTriangles.push_back(id);
	}
};

void expectSameSharing(const CShadowPolyReceiver& r, const CPlainSharing& plain)
{
	ASSERT_EQ(r.getNumUsedVertices(), plain.Ids.size());
	ASSERT_EQ(r.getVertices().size(), plain.Pos.size());
	for (size_t v = 0; v < plain.Pos.size(); ++v)
	{
		ASSERT_EQ(int(r.getVertices()[v].RefCount), plain.Refs[v]) << "vertex " << v;
		if (plain.Refs[v] > 0)
		{
			ASSERT_EQ(r.getVertices()[v].Pos, plain.Pos[v]) << "vertex " << v;
		}
	}
}

} // namespace

// Vertices shared by position as the plain ordered map shares them: 0 and -0 alike, a corner
// repeated inside a triangle, the 256th use refused, ids reused; on fixed and random triangles
// over a small grid of positions, so that many are shared and freed again.
TEST(ShadowPolyReceiverTest, SharesVerticesAsThePlainMapDoes)
{
	CShadowPolyReceiver r(32, 4.f);
	CPlainSharing plain;
	std::vector<uint32> live;
	const auto insert = [&](const CTriangle& t)
	{
		const uint32 want = plain.insert(t);
		VXTEST::CAssertCounter asserts;
		ASSERT_EQ(r.insertTriangle(t), want);
		if (want != CShadowPolyReceiver::NoTriangle)
			live.push_back(want);
		expectSameSharing(r, plain);
	};
	const auto remove = [&](size_t i)
	{
		plain.remove(live[i]);
		r.removeTriangle(live[i]);
		live.erase(live.begin() + std::ptrdiff_t(i));
		expectSameSharing(r, plain);
	};
	insert(CTriangle(CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0)));
	insert(CTriangle(CVector(-0.f, 0, -0.f), CVector(0, -0.f, 1), CVector(1, 0, 0)));
	insert(CTriangle(CVector(2, 2, 2), CVector(2, 2, 2), CVector(3, 2, 2)));
	for (int i = 0; i < 128; ++i)
		insert(CTriangle(CVector(5, 5, 0), CVector(5, 6, float(i)), CVector(5, 5, 0)));
	remove(0);
	remove(0);

	std::mt19937 rng(7);
	std::uniform_int_distribution<int> coord(-3, 3), choice(0, 9);
	const auto point = [&]
	{ return CVector(float(coord(rng)) * 0.5f, float(coord(rng)) * 0.5f, float(coord(rng) % 2)); };
	for (int step = 0; step < 6000; ++step)
	{
		if (!live.empty() && choice(rng) < 4)
			remove(std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng));
		else
			insert(CTriangle(point(), point(), point()));
		if (HasFatalFailure())
			return;
	}
	while (!live.empty())
		remove(live.size() - 1);
	EXPECT_EQ(r.getNumUsedVertices(), 0u);
}

// Triangles of three new corners, the table growing at the first, second or third of them:
// every vertex is found again by the next triangles there, as the plain map finds it.
TEST(ShadowPolyReceiverTest, ATableGrowingInsideATriangleFindsEveryVertex)
{
	for (int lead = 0; lead < 3; ++lead)
	{
		SCOPED_TRACE(lead);
		CShadowPolyReceiver r(32, 4.f);
		CPlainSharing plain;
		std::vector<CTriangle> fresh;
		std::vector<uint32> live;
		const auto insert = [&](const CTriangle& t)
		{
			const uint32 id = plain.insert(t);
			ASSERT_EQ(r.insertTriangle(t), id);
			live.push_back(id);
			expectSameSharing(r, plain);
		};
		for (int i = 0; i < lead; ++i)
			insert(CTriangle(CVector(-1, float(i), 0), CVector(-1, float(i), 0), CVector(-1, float(i), 0)));
		for (int i = 0; i < 200; ++i)
			fresh.emplace_back(CVector(float(i), 0, 0), CVector(float(i), 1, 0), CVector(float(i), 2, 0.5f));
		for (int pass = 0; pass < 2; ++pass)
			for (const CTriangle& t : fresh)
			{
				insert(t);
				if (HasFatalFailure())
					return;
			}
		for (uint32 id : live)
		{
			plain.remove(id);
			r.removeTriangle(id);
		}
		expectSameSharing(r, plain);
		EXPECT_EQ(r.getNumUsedVertices(), 0u);
	}
}

// A vertex allocated a second time at a held position is not found by it: its release warns
// and leaves the first one found, still shared by the next triangle there.
TEST(ShadowPolyReceiverTest, ReleasingASecondVertexAtAPlaceKeepsTheFirst)
{
	initDebugLogs();
	VXTEST::CRecordingDisplayer warnings("SPR_WARNINGS");
	WarningLog->addDisplayer(&warnings);
	CShadowPolyReceiver r(32, 4.f);
	r.insertTriangle(tri(0, 0, 1, 0, 0, 1));
	const uint32 second = r.allocateVertex(CVector(0, 0, 0));
	EXPECT_EQ(second, 3u);
	r.incVertexRefCount(second);
	r.releaseVertex(second);
	WarningLog->removeDisplayer(&warnings);
	ASSERT_EQ(warnings.texts().size(), 1u);
	EXPECT_NE(warnings.texts()[0].find("vertex 3 doesn't exist in _VertexMap, this should not happen"),
	          std::string::npos);
	r.insertTriangle(tri(0, 0, 2, 0, 0, 2));
	EXPECT_EQ(r.getVertices()[0].RefCount, 2);
	EXPECT_EQ(r.getNumUsedVertices(), 5u);
}

TEST(ShadowPolyReceiverTest, DrawsOnlyTheTrianglesUnderTheShadow)
{
	CDriverNull drv;
	CShadowMapManager manager;
	CShadowMap map(&manager);
	boxVolume(map, CVector(-2, -2, -2), CVector(2, 2, 2));
	CMaterial mat;
	mat.initUnlit();

	CShadowPolyReceiver r(32, 4.f);
	r.insertTriangle(tri(0, 0, 1, 0, 0, 1));
	r.insertTriangle(tri(1, 0, 1, 1, 0, 1));
	// Within the cells of the box but outside the volume's x range.
	r.insertTriangle(tri(3, 0, 3.5f, 0, 3, 1));
	// Far away.
	r.insertTriangle(tri(40, 40, 41, 40, 40, 41));

	drv.clearLogs();
	r.renderShadow(&drv, mat, &map, CVector(0.5f, 0.5f, 0), CVector(0, 0, 0.25f));
	ASSERT_EQ(drv.getDraws().size(), 1u);
	const auto& draw = drv.getDraws()[0];
	EXPECT_EQ(draw.Count, 2u);
	ASSERT_EQ(draw.Indices.size(), 6u);
	// Four distinct vertices, each written once.
	EXPECT_EQ(*std::max_element(draw.Indices.begin(), draw.Indices.end()), 3u);
	// Each written vertex moved by the delta.
	ASSERT_EQ(draw.VertexSize, 12u);
	ASSERT_GE(draw.Vertices.size(), 4u * 12u);
	for (size_t i = 0; i < 4; ++i)
	{
		float z;
		std::memcpy(&z, draw.Vertices.data() + i * 12 + 8, 4);
		EXPECT_FLOAT_EQ(z, 0.25f);
	}

	// A shadow over no triangle: nothing drawn.
	drv.clearLogs();
	r.renderShadow(&drv, mat, &map, CVector(-60, -61, 0), CVector::Zero);
	EXPECT_TRUE(drv.getDraws().empty());

	// Only the first 7 planes are used: an eighth that excludes everything changes nothing.
	map.ClipPlanes.push_back(map.ClipPlanes[0]);
	map.ClipPlanes.push_back(CPlane(0, 0, 1, 1000));
	r.renderShadow(&drv, mat, &map, CVector(0.5f, 0.5f, 0), CVector::Zero);
	ASSERT_EQ(drv.getDraws().size(), 1u);
	EXPECT_EQ(drv.getDraws()[0].Count, 2u);
}

TEST(ShadowPolyReceiverTest, ADrawOfMoreThan32767VerticesGoesInBatches)
{
	CDriverNull drv;
	CShadowMapManager manager;
	CShadowMap map(&manager);
	boxVolume(map, CVector(-100, -100, -2), CVector(100, 100, 2));
	CMaterial mat;
	mat.initUnlit();
	CShadowPolyReceiver r(32, 4.f);
	// 11000 triangles of three vertices of their own: 33000 vertices.
	for (int i = 0; i < 11000; ++i)
	{
		const float x = float(i % 100) * 1.5f - 75.f, y = float(i / 100) * 1.2f - 66.f;
		r.insertTriangle(tri(x, y, x + 1.f, y, x, y + 1.f));
	}
	ASSERT_EQ(r.getNumUsedVertices(), 33000u);
	r.renderShadow(&drv, mat, &map, CVector::Zero, CVector::Zero);
	ASSERT_EQ(drv.getDraws().size(), 2u);
	EXPECT_EQ(drv.getDraws()[0].Count + drv.getDraws()[1].Count, 11000u);
	EXPECT_EQ(drv.getDraws()[0].Count, 32766u / 3u);
	EXPECT_EQ(drv.getRangeErrors(), 0u);
}

TEST(ShadowPolyReceiverTest, ClippedTrianglesUnderAPolygon)
{
	CShadowMapManager manager;
	CShadowMap map(&manager);
	boxVolume(map, CVector(-1, -1, -1), CVector(0.5f, 10, 1));
	CShadowPolyReceiver r(32, 4.f);
	r.insertTriangle(tri(0, 0, 1, 0, 0, 1));
	CPolygon2D poly;
	poly.Vertices = {CVector2f(-1, -1), CVector2f(3, -1), CVector2f(3, 3), CVector2f(-1, 3)};

	std::vector<CColoredVertex> out;
	r.computeClippedTrisWithPolyClip(&map, CVector::Zero, CVector(0, 0, 1), poly, out, false);
	ASSERT_FALSE(out.empty());
	ASSERT_EQ(out.size() % 3, 0u);
	for (const CColoredVertex& v : out)
	{
		EXPECT_LE(v.Pos.x, 0.5f + 1e-5f);
		EXPECT_FLOAT_EQ(v.Pos.z, 1.f);
		EXPECT_EQ(v.Color, CRGBA(255, 255, 255, 255));
	}

	// Up-facing: a triangle facing up keeps full alpha, one facing down gives nothing.
	r.computeClippedTrisWithPolyClip(&map, CVector::Zero, CVector::Zero, poly, out, true);
	ASSERT_FALSE(out.empty());
	EXPECT_EQ(out[0].Color.A, 255);
	CShadowPolyReceiver down(32, 4.f);
	down.insertTriangle(tri(0, 0, 0, 1, 1, 0));
	down.computeClippedTrisWithPolyClip(&map, CVector::Zero, CVector::Zero, poly, out, true);
	EXPECT_TRUE(out.empty());
}

TEST(ShadowPolyReceiverTest, CameraCollisionAlongTheSegment)
{
	CShadowPolyReceiver r(32, 4.f);
	// A wall across x = 5.
	r.insertTriangle(CTriangle(CVector(5, -5, -5), CVector(5, 5, -5), CVector(5, 0, 5)));
	EXPECT_NEAR(r.computeCameraCollision(CVector(0, 0, 0), CVector(10, 0, 0), 0, 0.f), 0.5f, 1e-4f);
	EXPECT_NEAR(r.computeCameraCollision(CVector(0, 0, 0), CVector(10, 0, 0), 1, 0.5f), 0.5f, 1e-3f);
	EXPECT_NEAR(r.computeCameraCollision(CVector(0, 0, 0), CVector(10, 0, 0), 2, 0.2f), 0.5f, 1e-3f);
	// Nothing hit.
	EXPECT_EQ(r.computeCameraCollision(CVector(0, 0, 0), CVector(4, 0, 0), 0, 0.f), 1.f);
	EXPECT_EQ(r.computeCameraCollision(CVector(0, 20, 0), CVector(10, 20, 0), 1, 0.5f), 1.f);
}

// The grid takes a triangle only when a query needs it: a receiver queried after every change and
// one queried once at the end give the same ids, draws, clipped triangles and collisions.
TEST(ShadowPolyReceiverTest, AQueryLateSeesWhatAQueryAfterEachChangeSees)
{
	CShadowPolyReceiver eager(32, 4.f), late(32, 4.f);
	std::mt19937 rng(11);
	std::vector<uint32> live;
	for (int step = 0; step < 4000; ++step)
	{
		// Mostly removals once many are in, so that removed triangles pile up between queries.
		const bool insert = live.size() < 40 || rng() % 100 < 45;
		if (insert)
		{
			const auto at = [&] { return float(rng() % 48) * 0.5f; };
			const float x = at(), y = at();
			const CTriangle t(CVector(x, y, at() * 0.1f), CVector(x + 2.5f, y, 0), CVector(x, y + 2.5f, 1));
			const uint32 id = eager.insertTriangle(t);
			ASSERT_EQ(late.insertTriangle(t), id) << step;
			live.push_back(id);
		}
		else
		{
			const size_t k = rng() % live.size();
			eager.removeTriangle(live[k]);
			late.removeTriangle(live[k]);
			live[k] = live.back();
			live.pop_back();
		}
		eager.computeCameraCollision(CVector(0, 0, 0.5f), CVector(24, 24, 0.5f), 0, 0.f);
		ASSERT_EQ(late.getNumUsedVertices(), eager.getNumUsedVertices()) << step;
	}

	CDriverNull drv;
	CShadowMapManager manager;
	CShadowMap map(&manager);
	boxVolume(map, CVector(-6, -6, -2), CVector(6, 6, 2));
	CMaterial mat;
	mat.initUnlit();
	const auto draws = [&](CShadowPolyReceiver& r)
	{
		drv.clearLogs();
		r.renderShadow(&drv, mat, &map, CVector(10, 12, 0), CVector(0, 0, 0.1f));
		std::vector<std::vector<uint32>> out;
		for (const auto& d : drv.getDraws())
			out.push_back(d.Indices);
		return out;
	};
	const auto drawn = draws(eager);
	ASSERT_FALSE(drawn.empty());
	EXPECT_EQ(draws(late), drawn);

	CPolygon2D poly;
	poly.Vertices = {CVector2f(2, 3), CVector2f(20, 5), CVector2f(14, 21)};
	std::vector<CColoredVertex> a, b;
	eager.computeClippedTrisWithPolyClip(&map, CVector(10, 12, 0), CVector::Zero, poly, a, false);
	late.computeClippedTrisWithPolyClip(&map, CVector(10, 12, 0), CVector::Zero, poly, b, false);
	ASSERT_EQ(a.size(), b.size());
	for (size_t i = 0; i < a.size(); ++i)
		EXPECT_EQ(a[i].Pos, b[i].Pos) << i;

	// Removing a triangle the grid holds twice is refused the second time, as for one it does not.
	VXTEST::CAssertCounter asserts;
	late.removeTriangle(live[0]);
	late.removeTriangle(live[0]);
	EXPECT_EQ(asserts.count(), 1u);
}

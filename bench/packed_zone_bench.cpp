// Packed collision zones of a 160-metre zone of about 100 000 triangles: building, ray and
// polygon queries; and the 16-bit record of a smaller one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <vector>

#include "vyx/3d/packed_zone.h"
#include "vyx/3d/tessellation.h"
#include "vyx/misc/mem_stream.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// A rolling grid of n x n squares of 160 / n metres, two triangles each.
struct CZoneLeaves
{
	// Faces point at vertices and Leaves at faces, so growth must not move elements. Adding at the
	// end of a deque keeps their addresses; a vector would leave the pointers dangling when it
	// reallocates.
	std::deque<CTessVertex> Vertices;
	std::deque<CTessFace> Faces;
	std::vector<const CTessFace*> Leaves;

	explicit CZoneLeaves(int n)
	{
		// With n = 224 a square is about 0.71 metres wide, and the grid has 225 x 225 vertices and
		// 100,352 triangles.
		const float step = 160.f / float(n);
		for (int j = 0; j <= n; ++j)
			for (int i = 0; i <= n; ++i)
			{
				const float x = float(i) * step, y = float(j) * step;
				Vertices.emplace_back().EndPos = CVector(x, y, 4.f * std::sin(x * 0.1f) * std::cos(y * 0.07f));
			}
		auto v = [&](int i, int j) { return &Vertices[size_t(i + (n + 1) * j)]; };
		for (int j = 0; j < n; ++j)
			for (int i = 0; i < n; ++i)
			{
				// a starts at the square's low corner and b at the opposite one; they share the
				// edge between the other two corners and wind the same way. The reference a stays
				// valid when b is added, again thanks to the deque.
				CTessFace& a = Faces.emplace_back();
				a.VBase = v(i, j);
				a.VLeft = v(i + 1, j);
				a.VRight = v(i, j + 1);
				CTessFace& b = Faces.emplace_back();
				b.VBase = v(i + 1, j + 1);
				b.VLeft = v(i, j + 1);
				b.VRight = v(i + 1, j);
				Leaves.push_back(&a);
				Leaves.push_back(&b);
			}
	}
};

// Made on the first call and kept until exit, so the packed zones can be built from the same
// leaves each time.
const CZoneLeaves& leaves()
{
	static const CZoneLeaves l(224);
	return l;
}

// Built once and shared by the ray and polygon queries, which call it before their loops and so do
// not time the build.
CSmartPtr<CPackedZone32> zone()
{
	static CSmartPtr<CPackedZone32> z;
	if (!z)
	{
		z = new CPackedZone32;
		z->build(leaves().Leaves, 2.f, {}, {}, CAABBox(), 0, 0);
	}
	return z;
}

void BM_PackedZoneBuild(benchmark::State& state)
{
	for (auto _ : state)
	{
		CPackedZone32 z;
		z.build(leaves().Leaves, 2.f, {}, {}, CAABBox(), 0, 0);
		benchmark::DoNotOptimize(z.Triangles.data());
	}
	state.SetItemsProcessed(state.iterations() * int64_t(leaves().Leaves.size()));
}

void BM_PackedZoneRaytrace(benchmark::State& state)
{
	CSmartPtr<CPackedZone32> z = zone();
	CVector hit;
	uint32 i = 0, hits = 0;
	for (auto _ : state)
	{
		// 157 is prime, so the starts go through 157 different places before repeating; i = 1
		// gives (38.5, 54.5). The ray falls from 20 to -20 and passes the ground's heights, -4 to
		// 4, near its middle, still over the grid.
		const float x = float((i * 37) % 157) + 1.5f, y = float((i * 53) % 157) + 1.5f;
		++i;
		hits += z->raytrace(CVector(x, y, 20), CVector(x + 3, y - 2, -20), hit) ? 1 : 0;
	}
	benchmark::DoNotOptimize(hits);
	state.SetItemsProcessed(state.iterations());
}

void BM_PackedZoneSelectTriangles(benchmark::State& state)
{
	CSmartPtr<CPackedZone32> z = zone();
	std::vector<CTriangle> tris;
	CPolygon2D poly;
	uint32 i = 0;
	for (auto _ : state)
	{
		// The corner stays below 150 and the triangle adds at most 6 and 7, so it lies inside the
		// 160 metres. i = 5 gives (35, 115).
		const float x = float((i * 37) % 150), y = float((i * 53) % 150);
		++i;
		poly.Vertices = {CVector2f(x, y), CVector2f(x + 6, y + 1), CVector2f(x + 3, y + 7)};
		z->selectTriangles(poly, tris);
		benchmark::DoNotOptimize(tris.data());
	}
	state.SetItemsProcessed(state.iterations());
}

void BM_PackedZone16Record(benchmark::State& state)
{
	// 32 768 triangles in 4-metre cells: within the 16-bit limits.
	static const CZoneLeaves small(128);
	CPackedZone32 z;
	z.build(small.Leaves, 4.f, {}, {}, CAABBox(), 0, 0);
	CSmartPtr<CPackedZone16> z16 = z.toPackedZone16();
	// The conversion yields null for a zone beyond the 16-bit limits; the benchmark is then
	// reported as skipped.
	if (!z16)
	{
		state.SkipWithError("the zone does not fit the 16-bit form");
		return;
	}
	size_t bytes = 0;
	for (auto _ : state)
	{
		// One iteration is a round trip: write the zone, copy the bytes into a reading stream, and
		// load them into a new zone.
		CMemStream out(false);
		z16->serial(out);
		CMemStream in(true);
		in.fillFrom(out.buffer(), out.length());
		CPackedZone16 read;
		read.serial(in);
		// The same zone is written each time, so the last length serves for the bytes per
		// triangle.
		bytes = out.length();
		benchmark::DoNotOptimize(read.Vertices.data());
	}
	state.counters["bytes_per_triangle"] = double(bytes) / double(z16->Triangles.size());
	state.SetItemsProcessed(state.iterations() * int64_t(z16->Triangles.size()));
}

} // namespace

BENCHMARK(BM_PackedZoneBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackedZoneRaytrace);
BENCHMARK(BM_PackedZoneSelectTriangles);
BENCHMARK(BM_PackedZone16Record)->Unit(benchmark::kMillisecond);

#include "export_lightmap_accel.h"

#include <algorithm>
#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "vyx/3d/cube_grid.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// What getSel gives once the selection is over.
const SGridCell theNoCell;

} // namespace

CMatrix lightFrameAlong(const CVector& k)
{
	const CVector h = std::fabs(k * CVector(1, 0, 0)) > 0.99f ? CVector(0, 1, 0) : CVector(1, 0, 0);
	const CVector a = (k ^ h).normed();
	const CVector b = (a ^ k).normed();
	CMatrix m;
	m.identity();
	m.setRot(b, a, k, true);
	return m;
}

namespace
{

// A cube face of the point accelerator (the cube grid's faces): the basis of its grid, its
// projection plane and the four planes through the light and its edges, the inside of its
// pyramid in front of them.
struct SCubeFace
{
	CMatrix Basis;
	CPlane Projection;
	CPlane Sides[4];
#ifdef __SSE2__
	// The sides' coefficients, one side a lane.
	struct SSides
	{
		__m128 A, B, C, D;
	} Lanes;
#endif
};

struct SCubeFaces
{
	SCubeFace Faces[CRTLightAccelPoint::FaceCount];

	SCubeFaces()
	{
		for (uint32 f = 0; f < CRTLightAccelPoint::FaceCount; ++f)
		{
			const CCubeGridFace& d = cubeGridFace(f);
			SCubeFace& face = Faces[f];
			face.Basis.identity();
			// The first face keeps the grid's own identity basis.
			if (f != 0)
				face.Basis.setRot(d.I, d.J, d.K, true);
			face.Projection = cubeGridFacePlane(f);
			for (uint32 e = 0; e < 4; ++e)
			{
				CPlane& side = face.Sides[e];
				side.makeFromPoints(CVector(0, 0, 0), d.Corners[e], d.Corners[(e + 1) % 4]);
				if (side * d.N < 0.f)
					side.invert();
			}
#ifdef __SSE2__
			const CPlane* p = face.Sides;
			face.Lanes.A = _mm_setr_ps(p[0].a, p[1].a, p[2].a, p[3].a);
			face.Lanes.B = _mm_setr_ps(p[0].b, p[1].b, p[2].b, p[3].b);
			face.Lanes.C = _mm_setr_ps(p[0].c, p[1].c, p[2].c, p[3].c);
			face.Lanes.D = _mm_setr_ps(p[0].d, p[1].d, p[2].d, p[3].d);
#endif
		}
	}
};

const SCubeFaces& cubeFaces()
{
	static const SCubeFaces faces;
	return faces;
}
// Built at load, as the accelerators of a calculation may be made at any time after.
const SCubeFaces& theCubeFacesAtLoad = cubeFaces();

} // namespace

bool SGridCell::getTriangle(CTriangle& tri) const
{
	if (!Face || !MeshBuild)
		return false;
	CVector* v[3] = {&tri.V0, &tri.V1, &tri.V2};
	for (uint32 c = 0; c < 3; ++c)
	{
		const sint32 index = Face->Corner[c].Vertex;
		if (index < 0 || size_t(index) >= MeshBuild->Vertices.size())
			return false;
		*v[c] = MeshBuild->Vertices[size_t(index)];
	}
	return true;
}

// Directional light -------------------------------------------------------------------------------

CRTLightAccelDir::CRTLightAccelDir() : Grid(16) {}

void CRTLightAccelDir::create(uint32 size, float halfCell, const CVector& dir)
{
	// A light of no radius (a mesh of one point) still gets cells of some size.
	const float cell = 2.f * halfCell;
	Grid.create(size, cell > 0.f ? cell : 1.f);
	ToLightSpace = lightFrameAlong(dir).inverted();
	CMatrix identity;
	identity.identity();
	Grid.changeBase(identity);
}

void CRTLightAccelDir::insert(const CTriangle& tri, const SGridCell& elt)
{
	const CVector a = ToLightSpace.mulPoint(tri.V0), b = ToLightSpace.mulPoint(tri.V1),
	              c = ToLightSpace.mulPoint(tri.V2);
	CVector bmin, bmax;
	bmin.minOf(a, b);
	bmin.minOf(bmin, c);
	bmax.maxOf(a, b);
	bmax.maxOf(bmax, c);
	Grid.insert(bmin, bmax, elt);
}

void CRTLightAccelDir::selectInRadius(const CVector& p, float radius)
{
	const CVector q = ToLightSpace.mulPoint(p);
	const float d = radius * float(std::sqrt(2.0));
	Grid.select(CVector(q.x - d, q.y - d, q.z), CVector(q.x + d, q.y + d, q.z));
	Cursor = Grid.begin();
}

void CRTLightAccelDir::select(const CVector& p)
{
	const CVector q = ToLightSpace.mulPoint(p);
	Grid.select(q, q);
	Cursor = Grid.begin();
}

const SGridCell& CRTLightAccelDir::getSel()
{
	return isEndSel() ? theNoCell : *Cursor;
}

void CRTLightAccelDir::nextSel()
{
	if (!isEndSel())
		++Cursor;
}

bool CRTLightAccelDir::isEndSel()
{
	return Cursor == Grid.end();
}

// Point light -------------------------------------------------------------------------------------

CRTLightAccelPoint::CRTLightAccelPoint()
{
	for (uint32 f = 0; f < FaceCount; ++f)
		Grids[f].changeBase(cubeFaces().Faces[f].Basis);
}

void CRTLightAccelPoint::create(uint32 size)
{
	for (TRTGrid& grid : Grids)
		grid.create(size, 1.f / float(size ? size : 1));
}

uint32 CRTLightAccelPoint::faceBoxes(const CTriangle& tri, CVector bmin[FaceCount], CVector bmax[FaceCount])
{
	const SCubeFaces& faces = cubeFaces();
	uint32 reached = 0;
#ifdef __SSE2__
	// The corners' coordinates in every lane, once for the six faces.
	const __m128 cx[3] = {_mm_set1_ps(tri.V0.x), _mm_set1_ps(tri.V1.x), _mm_set1_ps(tri.V2.x)};
	const __m128 cy[3] = {_mm_set1_ps(tri.V0.y), _mm_set1_ps(tri.V1.y), _mm_set1_ps(tri.V2.y)};
	const __m128 cz[3] = {_mm_set1_ps(tri.V0.z), _mm_set1_ps(tri.V1.z), _mm_set1_ps(tri.V2.z)};
	// And the corners side by side, the first again in the last lane.
	const __m128 tx = _mm_setr_ps(tri.V0.x, tri.V1.x, tri.V2.x, tri.V0.x);
	const __m128 ty = _mm_setr_ps(tri.V0.y, tri.V1.y, tri.V2.y, tri.V0.y);
	const __m128 tz = _mm_setr_ps(tri.V0.z, tri.V1.z, tri.V2.z, tri.V0.z);
#endif
	for (uint32 f = 0; f < FaceCount; ++f)
	{
		const SCubeFace& face = faces.Faces[f];
		// The clipping keeps a polygon wholly in front of a side as it is and gives nothing of
		// one wholly behind: the triangle goes through the clipping only from the first side it
		// crosses.
		uint32 s = 0;
#ifdef __SSE2__
		{
			// The four sides at once, each lane as CPlane's product computes it.
			const SCubeFace::SSides& sides = face.Lanes;
			auto inFront = [&](int k)
			{
				const __m128 r = _mm_add_ps(
				    _mm_add_ps(_mm_add_ps(_mm_mul_ps(sides.A, cx[k]), _mm_mul_ps(sides.B, cy[k])),
				               _mm_mul_ps(sides.C, cz[k])),
				    sides.D);
				return uint32(_mm_movemask_ps(_mm_cmpgt_ps(r, _mm_setzero_ps())));
			};
			const uint32 k0 = inFront(0), k1 = inFront(1), k2 = inFront(2);
			const uint32 all = k0 & k1 & k2, any = k0 | k1 | k2;
			while (s < 4 && (all >> s & 1))
				++s;
			if (s < 4 && !(any >> s & 1))
				continue;
		}
#else
		bool out = false;
		for (; s < 4; ++s)
		{
			const CPlane& side = face.Sides[s];
			const sint32 kept =
			    sint32((side * tri.V0) > 0.f) + sint32((side * tri.V1) > 0.f) + sint32((side * tri.V2) > 0.f);
			if (kept == 0)
				out = true;
			if (kept != 3)
				break;
		}
		if (out)
			continue;
#endif
		auto box = [&](const CVector* poly, sint32 count)
		{
			CVector lo(1, 1, 1), hi(-1, -1, -1);
			for (sint32 i = 0; i < count; ++i)
			{
				const CVector q = face.Projection.intersect(CVector(0, 0, 0), poly[i]);
				lo.minOf(lo, q);
				hi.maxOf(hi, q);
			}
			bmin[f] = lo;
			bmax[f] = hi;
			reached |= 1u << f;
		};
		if (s == 4)
		{
#ifdef __SSE2__
			// The three corners projected at once, each lane as CPlane::intersect computes it
			// from the origin.
			const CPlane& plane = face.Projection;
			const float d0 = plane * CVector(0, 0, 0);
			const __m128 x = tx, y = ty, z = tz;
			const __m128 zero = _mm_setzero_ps(), vd0 = _mm_set1_ps(d0);
			const __m128 d1 = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(plane.a), x),
			                                                   _mm_mul_ps(_mm_set1_ps(plane.b), y)),
			                                        _mm_mul_ps(_mm_set1_ps(plane.c), z)),
			                             _mm_set1_ps(plane.d));
			const __m128 delta = _mm_sub_ps(d1, vd0);
			const __m128 t = _mm_div_ps(_mm_sub_ps(zero, vd0), delta);
			// Where delta is 0, the origin.
			const __m128 keep = _mm_cmpneq_ps(delta, zero);
			auto along = [&](__m128 c) { return _mm_and_ps(keep, _mm_add_ps(zero, _mm_mul_ps(_mm_sub_ps(c, zero), t))); };
			alignas(16) float qx[4], qy[4], qz[4];
			_mm_store_ps(qx, along(x));
			_mm_store_ps(qy, along(y));
			_mm_store_ps(qz, along(z));
			CVector lo(1, 1, 1), hi(-1, -1, -1);
			for (uint32 i = 0; i < 3; ++i)
			{
				const CVector q(qx[i], qy[i], qz[i]);
				lo.minOf(lo, q);
				hi.maxOf(hi, q);
			}
			bmin[f] = lo;
			bmax[f] = hi;
			reached |= 1u << f;
#else
			const CVector corners[3] = {tri.V0, tri.V1, tri.V2};
			box(corners, 3);
#endif
			continue;
		}
		// Room for the clipped polygons, left unset.
		alignas(CVector) unsigned char room[2][CubeGridClipPoints * sizeof(CVector)];
		CVector* poly[2] = {reinterpret_cast<CVector*>(room[0]), reinterpret_cast<CVector*>(room[1])};
		poly[0][0] = tri.V0;
		poly[0][1] = tri.V1;
		poly[0][2] = tri.V2;
		sint32 count = 3;
		uint32 cur = 0;
		for (; s < 4 && count >= 3; ++s)
		{
			const CPlane& side = face.Sides[s];
			sint32 kept = 0;
			for (sint32 i = 0; i < count; ++i)
				kept += (side * poly[cur][i]) > 0.f;
			if (kept == 0)
				count = 0;
			else if (kept != count)
			{
				count = side.clipPolygonFront(poly[cur], poly[1 - cur], count);
				cur = 1 - cur;
			}
		}
		if (count >= 3)
			box(poly[cur], count);
	}
	return reached;
}

CVector CRTLightAccelPoint::projectOnFace(uint32 f, const CVector& v)
{
	return cubeFaces().Faces[f].Projection.intersect(CVector(0, 0, 0), v);
}

const CMatrix& CRTLightAccelPoint::faceBasis(uint32 f)
{
	return cubeFaces().Faces[f].Basis;
}

void CRTLightAccelPoint::insert(const CTriangle& tri, const SGridCell& elt)
{
	for (uint32 f = 0; f < FaceCount; ++f)
	{
		const SCubeFace& face = cubeFaces().Faces[f];
		CVector poly[2][CubeGridClipPoints] = {{tri.V0, tri.V1, tri.V2}};
		sint32 count = 3;
		uint32 cur = 0;
		for (uint32 s = 0; s < 4 && count >= 3; ++s)
		{
			count = face.Sides[s].clipPolygonFront(poly[cur], poly[1 - cur], count);
			cur = 1 - cur;
		}
		if (count < 3)
			continue;
		CVector bmin(1, 1, 1), bmax(-1, -1, -1);
		for (sint32 i = 0; i < count; ++i)
		{
			const CVector q = face.Projection.intersect(CVector(0, 0, 0), poly[cur][i]);
			bmin.minOf(bmin, q);
			bmax.maxOf(bmax, q);
		}
		Grids[f].insert(bmin, bmax, elt);
	}
}

sint32 CRTLightAccelPoint::getFace(const CVector& v)
{
	return cubeGridSelectFace(v);
}

void CRTLightAccelPoint::select(const CVector& v)
{
	struct
	{
		sint32 nSelGrid;
	} sel = {getFace(v)};
	// clang-format off
	vxassert(sel.nSelGrid!=-1);
	// clang-format on
	Selection.clear();
	SelectionCursor = 0;
	// A direction that fits no face (not a number) selects nothing.
	if (sel.nSelGrid < 0)
		return;
	const uint32 f = uint32(sel.nSelGrid);
	const CVector q = cubeFaces().Faces[f].Projection.intersect(CVector(0, 0, 0), v);
	Grids[f].select(q, q);
	Selection.emplace_back(f, Grids[f].begin());
	skipEmpty();
}

void CRTLightAccelPoint::skipEmpty()
{
	while (SelectionCursor < Selection.size() &&
	       Selection[SelectionCursor].second == Grids[Selection[SelectionCursor].first].end())
		++SelectionCursor;
}

void CRTLightAccelPoint::selectInRadius(const CVector&, float)
{
	SelectionCursor = 0;
	skipEmpty();
}

const SGridCell& CRTLightAccelPoint::getSel()
{
	return isEndSel() ? theNoCell : *Selection[SelectionCursor].second;
}

void CRTLightAccelPoint::nextSel()
{
	if (isEndSel())
		return;
	++Selection[SelectionCursor].second;
	skipEmpty();
}

bool CRTLightAccelPoint::isEndSel()
{
	return SelectionCursor >= Selection.size();
}

// Flat grid ---------------------------------------------------------------------------------------

void CFlatShadowGrid::create(uint32 size, float eltSize, const CMatrix& basis, size_t expected)
{
	_SizePower = ceilLog2(size ? size : 1);
	_Size = 1u << _SizePower;
	_EltSize = eltSize > 0.f ? eltSize : 1.f;
	_InvEltSize = 1.f / _EltSize;
	_Basis = basis;
	_Boxes.clear();
	_Boxes.reserve(expected);
	_Starts.assign(size_t(_Size) * _Size + 1, 0);
	_Items.reset();
}

void CFlatShadowGrid::insert(const CVector& bmin, const CVector& bmax, uint32 index)
{
	SBox box;
	box.Index = index;
	TRTGrid::boxToCellsOf(_Basis.mulPoint(bmin), _Basis.mulPoint(bmax), _Size, _InvEltSize, box.X0, box.X1, box.Y0,
	                      box.Y1);
	_Boxes.push_back(box);
}

void CFlatShadowGrid::build()
{
	// A grid never created holds nothing.
	if (_Starts.empty())
		return;
	const uint32 mask = _Size - 1;
	const size_t cells = size_t(_Size) * _Size;
	// Counts, then the end of each cell, then each cell filled from its end: the quad grid
	// selects a cell's elements newest first.
	// The counts through the corners of each box (a box past the grid's side split in two along
	// it), summed over the rows and columns.
	const uint32 side = _Size + 1;
	std::vector<sint32> corners(size_t(side) * side, 0);
	for (const SBox& b : _Boxes)
	{
		const sint32 n = sint32(_Size);
		const sint32 xs[2][2] = {{b.X0, std::min(b.X1, n)}, {0, b.X1 - n}};
		const sint32 ys[2][2] = {{b.Y0, std::min(b.Y1, n)}, {0, b.Y1 - n}};
		for (const auto& y : ys)
			for (const auto& x : xs)
				if (x[0] < x[1] && y[0] < y[1])
				{
					corners[size_t(y[0]) * side + size_t(x[0])] += 1;
					corners[size_t(y[0]) * side + size_t(x[1])] -= 1;
					corners[size_t(y[1]) * side + size_t(x[0])] -= 1;
					corners[size_t(y[1]) * side + size_t(x[1])] += 1;
				}
	}
	uint32 sum = 0;
	std::vector<sint32> column(_Size, 0);
	for (uint32 y = 0; y < _Size; ++y)
	{
		sint32 run = 0;
		for (uint32 x = 0; x < _Size; ++x)
		{
			run += corners[size_t(y) * side + x];
			column[x] += run;
			_Starts[(size_t(y) << _SizePower) + x] = sum += uint32(column[x]);
		}
	}
	_Starts[cells] = sum;
	_Items.reset(new uint32[sum ? sum : 1]);
	uint32* const items = _Items.get();
	uint32* const starts = _Starts.data();
	for (const SBox& b : _Boxes)
	{
		// In locals: the stores below could otherwise be the box's own fields.
		const uint32 index = b.Index;
		const sint32 x0 = b.X0, x1 = b.X1, y1 = b.Y1;
		// The part of the row inside the grid, then the part wrapped past its side.
		const sint32 inside = std::min(x1, sint32(_Size));
		for (sint32 y = b.Y0; y < y1; ++y)
		{
			uint32* const row = starts + (size_t(uint32(y) & mask) << _SizePower);
			for (sint32 x = x0; x < inside; ++x)
				items[--row[x]] = index;
			for (sint32 x = std::max(x0, inside); x < x1; ++x)
				items[--row[uint32(x) & mask]] = index;
		}
	}
	_Boxes.clear();
	_Boxes.shrink_to_fit();
}

uint32 CFlatShadowGrid::cellOf(const CVector& p) const
{
	const CVector q = _Basis.mulPoint(p);
	sint32 x0, x1, y0, y1;
	TRTGrid::boxToCellsOf(q, q, _Size, _InvEltSize, x0, x1, y0, y1);
	return (uint32(x0) & (_Size - 1)) + ((uint32(y0) & (_Size - 1)) << _SizePower);
}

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
	// Four planes' coefficients, one plane a lane.
	struct SSides
	{
		__m128 A, B, C, D;
	};
	// The projection's coefficients in every lane, and its product with the origin.
	__m128 PA, PB, PC, PD, PD0;
#endif
};

// What classifyFaces gives, a byte a face: in First, bit s for the first side s the triangle
// crosses, bit 4 for none; in Reached, bit 4 of the faces not missed.
struct SFaceSides
{
	uint64 First = 0, Reached = 0;

	static SFaceSides of(const uint8 first[CRTLightAccelPoint::FaceCount])
	{
		SFaceSides r;
		for (uint32 f = 0; f < CRTLightAccelPoint::FaceCount; ++f)
			if (first[f] != CRTLightAccelPoint::FaceMissed)
			{
				r.First |= uint64(1u << first[f]) << (8 * f);
				r.Reached |= uint64(16) << (8 * f);
			}
		return r;
	}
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
#ifdef __SSE2__
			face.PA = _mm_set1_ps(face.Projection.a);
			face.PB = _mm_set1_ps(face.Projection.b);
			face.PC = _mm_set1_ps(face.Projection.c);
			face.PD = _mm_set1_ps(face.Projection.d);
			face.PD0 = _mm_set1_ps(face.Projection * CVector(0, 0, 0));
#endif
			for (uint32 e = 0; e < 4; ++e)
			{
				CPlane& side = face.Sides[e];
				side.makeFromPoints(CVector(0, 0, 0), d.Corners[e], d.Corners[(e + 1) % 4]);
				if (side * d.N < 0.f)
					side.invert();
			}
		}
		// Neighbouring faces share their sides, one the other's exact opposite: each side
		// becomes a bit of the shared planes' signs (in front: bit k, behind: bit 16 + k).
		for (uint32 f = 0; f < CRTLightAccelPoint::FaceCount; ++f)
			for (uint32 e = 0; e < 4; ++e)
			{
				const CPlane& side = Faces[f].Sides[e];
				uint32 k = 0;
				for (; k < PlaneCount; ++k)
				{
					const CPlane& q = Planes[k];
					if (q.a == side.a && q.b == side.b && q.c == side.c && q.d == side.d)
					{
						SideBit[f][e] = uint8(k);
						break;
					}
					if (q.a == -side.a && q.b == -side.b && q.c == -side.c && q.d == -side.d)
					{
						SideBit[f][e] = uint8(16 + k);
						break;
					}
				}
				if (k < PlaneCount)
					continue;
				if (PlaneCount == MaxShared)
				{
					Shared = false;
					return;
				}
				Planes[PlaneCount] = side;
				SideBit[f][e] = uint8(PlaneCount++);
			}
		for (uint32 k = PlaneCount; k < MaxShared; ++k)
			Planes[k] = CPlane(0, 0, 0, 0);
		// The sides' bits of every face, a byte a face, from the planes' bits in front and behind.
		Tabled = PlaneCount <= 6;
		for (uint32 i = 0; i < 64; ++i)
			for (uint32 f = 0; f < CRTLightAccelPoint::FaceCount; ++f)
				for (uint32 e = 0; e < 4; ++e)
				{
					const uint32 bit = SideBit[f][e];
					if (bit < 16 ? (i >> bit & 1) : (i >> (bit - 16) & 1))
						(bit < 16 ? FrontSides : BehindSides)[i] |= uint64(1) << (8 * f + e);
				}
#ifdef __SSE2__
		for (uint32 g = 0; g < MaxShared / 4; ++g)
		{
			const CPlane* p = Planes + 4 * g;
			Lanes[g].A = _mm_setr_ps(p[0].a, p[1].a, p[2].a, p[3].a);
			Lanes[g].B = _mm_setr_ps(p[0].b, p[1].b, p[2].b, p[3].b);
			Lanes[g].C = _mm_setr_ps(p[0].c, p[1].c, p[2].c, p[3].c);
			Lanes[g].D = _mm_setr_ps(p[0].d, p[1].d, p[2].d, p[3].d);
		}
#endif
		Shared = true;
	}

	// The planes the faces' sides lie on, each once (the unused ones null).
	static constexpr uint32 MaxShared = 16;
	CPlane Planes[MaxShared];
	uint32 PlaneCount = 0;
	uint8 SideBit[CRTLightAccelPoint::FaceCount][4] = {};
#ifdef __SSE2__
	SCubeFace::SSides Lanes[MaxShared / 4];
#endif
	bool Shared = false;
	// With at most 6 planes: FrontSides[b] the sides (bit 8 f + e) in front of the planes of
	// the bits b, BehindSides[b] those behind them.
	bool Tabled = false;
	uint64 FrontSides[64] = {}, BehindSides[64] = {};

	// classifyFaces, with the shared planes.
	SFaceSides classify(const CTriangle& tri) const;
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
	if (!Face || !Mesh)
		return false;
	CVector* v[3] = {&tri.V0, &tri.V1, &tri.V2};
	for (uint32 c = 0; c < 3; ++c)
	{
		const sint32 index = Face->Vertex[c];
		if (index < 0 || size_t(index) >= Mesh->Vertices.size())
			return false;
		*v[c] = Mesh->Vertices[size_t(index)];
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

void CRTLightAccelPoint::classifyFacesPlain(const CTriangle& tri, uint8 first[FaceCount])
{
	const SCubeFaces& faces = cubeFaces();
	for (uint32 f = 0; f < FaceCount; ++f)
	{
		const SCubeFace& face = faces.Faces[f];
		uint32 s = 0;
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
		first[f] = uint8(out ? FaceMissed : s);
	}
}

uint32 CRTLightAccelPoint::sharedSidePlanes()
{
#ifdef __SSE2__
	return cubeFaces().Shared ? cubeFaces().PlaneCount : 0;
#else
	return 0;
#endif
}

void CRTLightAccelPoint::classifyFaces(const CTriangle& tri, uint8 first[FaceCount])
{
	const SFaceSides sides = cubeFaces().classify(tri);
	for (uint32 f = 0; f < FaceCount; ++f)
	{
		const uint32 b = uint32(sides.First >> (8 * f)) & 0xff;
		first[f] = uint8(!(sides.Reached >> (8 * f) & 16) ? FaceMissed : __builtin_ctz(b));
	}
}

namespace
{

#ifdef __SSE2__
SFaceSides SCubeFaces::classify(const CTriangle& tri) const
{
	if (!Shared)
	{
		uint8 first[CRTLightAccelPoint::FaceCount];
		CRTLightAccelPoint::classifyFacesPlain(tri, first);
		return SFaceSides::of(first);
	}
	// Each corner against every shared plane, four at a time, each lane as CPlane's product
	// computes it: a side's product is the exact opposite of its plane's.
	const CVector* corners[3] = {&tri.V0, &tri.V1, &tri.V2};
	const __m128 zero = _mm_setzero_ps();
	auto group = [&](const SCubeFace::SSides& p, const CVector& v, uint32 g)
	{
		const __m128 r =
		    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(p.A, _mm_set1_ps(v.x)), _mm_mul_ps(p.B, _mm_set1_ps(v.y))),
		                          _mm_mul_ps(p.C, _mm_set1_ps(v.z))),
		               p.D);
		return uint32(_mm_movemask_ps(_mm_cmpgt_ps(r, zero))) << (4 * g) |
		       uint32(_mm_movemask_ps(_mm_cmplt_ps(r, zero))) << (16 + 4 * g);
	};
	uint32 all = ~0u, any = 0;
	if (Tabled)
	{
		// Two groups of planes; then every face at once, without a branch on the corners'
		// sides: in each face's byte, the lowest side not all corners keep (bit 4: none), and
		// the face missed when no corner keeps that side.
		const SCubeFace::SSides p0 = Lanes[0], p1 = Lanes[1];
		for (const CVector* v : corners)
		{
			const uint32 m = group(p0, *v, 0) | group(p1, *v, 1);
			all &= m;
			any |= m;
		}
		const uint64 kept = FrontSides[all & 63] | BehindSides[all >> 16 & 63];
		const uint64 some = FrontSides[any & 63] | BehindSides[any >> 16 & 63];
		const uint64 ones = 0x010101010101, lows = 0x0f0f0f0f0f0f, fours = 0x101010101010;
		SFaceSides r;
		r.First = ~kept & (kept + ones);
		r.Reached = ~((r.First & ~some & lows) + lows) & fours;
		return r;
	}
	const uint32 groups = (PlaneCount + 3) / 4;
	for (const CVector* v : corners)
	{
		uint32 m = 0;
		for (uint32 g = 0; g < groups; ++g)
			m |= group(Lanes[g], *v, g);
		all &= m;
		any |= m;
	}
	uint8 first[CRTLightAccelPoint::FaceCount];
	for (uint32 f = 0; f < CRTLightAccelPoint::FaceCount; ++f)
	{
		const uint8* bit = SideBit[f];
		uint32 s = 0;
		while (s < 4 && (all >> bit[s] & 1))
			++s;
		first[f] = uint8(s < 4 && !(any >> bit[s] & 1) ? CRTLightAccelPoint::FaceMissed : s);
	}
	return SFaceSides::of(first);
}
#else
SFaceSides SCubeFaces::classify(const CTriangle& tri) const
{
	uint8 first[CRTLightAccelPoint::FaceCount];
	CRTLightAccelPoint::classifyFacesPlain(tri, first);
	return SFaceSides::of(first);
}
#endif

} // namespace

namespace
{

// The box of points projected on a face's plane from the light (the origin), from (1, 1, 1) and
// (-1, -1, -1) on, each point as CPlane::intersect projects it.
void projectedBox(const SCubeFace& face, const CVector* points, sint32 count, CVector& bmin, CVector& bmax)
{
#ifdef __SSE2__
	const __m128 zero = _mm_setzero_ps(), vd0 = face.PD0, a = face.PA, b = face.PB, c = face.PC, d = face.PD;
	// Each point's coordinates in the lanes of a register, from (1, 1, 1, 1) and (-1, -1, -1, -1).
	__m128 lo = _mm_set1_ps(1.f), hi = _mm_set1_ps(-1.f);
	for (sint32 i = 0; i < count; i += 4)
	{
		// Four points a time, the last repeated to fill the lanes.
		const CVector& p0 = points[i];
		const CVector& p1 = points[std::min(i + 1, count - 1)];
		const CVector& p2 = points[std::min(i + 2, count - 1)];
		const CVector& p3 = points[std::min(i + 3, count - 1)];
		const __m128 x = _mm_setr_ps(p0.x, p1.x, p2.x, p3.x);
		const __m128 y = _mm_setr_ps(p0.y, p1.y, p2.y, p3.y);
		const __m128 z = _mm_setr_ps(p0.z, p1.z, p2.z, p3.z);
		const __m128 d1 = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, x), _mm_mul_ps(b, y)), _mm_mul_ps(c, z)), d);
		const __m128 delta = _mm_sub_ps(d1, vd0);
		const __m128 t = _mm_div_ps(_mm_sub_ps(zero, vd0), delta);
		// Where delta is 0, the origin.
		const __m128 keep = _mm_cmpneq_ps(delta, zero);
		auto along = [&](__m128 v) { return _mm_and_ps(keep, _mm_add_ps(zero, _mm_mul_ps(_mm_sub_ps(v, zero), t))); };
		__m128 q0 = along(x), q1 = along(y), q2 = along(z), q3 = zero;
		_MM_TRANSPOSE4_PS(q0, q1, q2, q3);
		lo = _mm_min_ps(q0, lo), hi = _mm_max_ps(q0, hi);
		lo = _mm_min_ps(q1, lo), hi = _mm_max_ps(q1, hi);
		lo = _mm_min_ps(q2, lo), hi = _mm_max_ps(q2, hi);
		lo = _mm_min_ps(q3, lo), hi = _mm_max_ps(q3, hi);
	}
	alignas(16) float l[4], h[4];
	_mm_store_ps(l, lo);
	_mm_store_ps(h, hi);
	bmin = CVector(l[0], l[1], l[2]);
	bmax = CVector(h[0], h[1], h[2]);
#else
	CVector lo(1, 1, 1), hi(-1, -1, -1);
	for (sint32 i = 0; i < count; ++i)
	{
		const CVector q = face.Projection.intersect(CVector(0, 0, 0), points[i]);
		lo.minOf(lo, q);
		hi.maxOf(hi, q);
	}
	bmin = lo;
	bmax = hi;
#endif
}

// CPlane::clipPolygonFront of the n points of in, d their products with the plane.
sint32 clipFront(const CVector* in, const float* d, CVector* out, sint32 n)
{
	sint32 count = 0;
	for (sint32 j = 0, prev = n - 1; j < n; prev = j++)
	{
		const bool kept = d[j] > 0.f;
		if (kept != (d[prev] > 0.f))
		{
			// CPlane::intersect from the previous point.
			const float delta = d[j] - d[prev];
			out[count++] = delta == 0.f ? in[prev] : in[prev] + (in[j] - in[prev]) * ((0.f - d[prev]) / delta);
		}
		if (kept)
			out[count++] = in[j];
	}
	return count;
}

} // namespace

uint32 CRTLightAccelPoint::faceBoxes(const CTriangle& tri, CVector bmin[FaceCount], CVector bmax[FaceCount])
{
	const SCubeFaces& faces = cubeFaces();
	// The clipping keeps a polygon wholly in front of a side as it is and gives nothing of one
	// wholly behind: the triangle goes through the clipping only from the first side it crosses.
	const SFaceSides sides = faces.classify(tri);
	uint32 reached = 0;
	const CVector corners[3] = {tri.V0, tri.V1, tri.V2};
	for (uint64 todo = sides.Reached; todo; todo &= todo - 1)
	{
		const uint32 f = uint32(__builtin_ctzll(todo)) >> 3;
		const SCubeFace& face = faces.Faces[f];
		const uint32 firstSide = uint32(sides.First >> (8 * f)) & 0xff;
		if (firstSide & 16)
		{
			projectedBox(face, corners, 3, bmin[f], bmax[f]);
			reached |= 1u << f;
			continue;
		}
		uint32 s = uint32(__builtin_ctz(firstSide));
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
			float d[CubeGridClipPoints];
			sint32 kept = 0;
			for (sint32 i = 0; i < count; ++i)
			{
				d[i] = side * poly[cur][i];
				kept += d[i] > 0.f;
			}
			if (kept == 0)
				count = 0;
			else if (kept != count)
			{
				count = clipFront(poly[cur], d, poly[1 - cur], count);
				cur = 1 - cur;
			}
		}
		if (count >= 3)
		{
			projectedBox(face, poly[cur], count, bmin[f], bmax[f]);
			reached |= 1u << f;
		}
	}
	return reached;
}

CVector CRTLightAccelPoint::projectOnFace(uint32 f, const CVector& v)
{
	return cubeGridKeepInside(f, cubeFaces().Faces[f].Projection.intersect(CVector(0, 0, 0), v));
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
	vxassert(sel.nSelGrid!=-1);
	Selection.clear();
	SelectionCursor = 0;
	// A direction that fits no face (not a number) selects nothing.
	if (sel.nSelGrid < 0)
		return;
	const uint32 f = uint32(sel.nSelGrid);
	const CVector q = projectOnFace(f, v);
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
	const float* e = basis.get();
	std::copy(e, e + 16, _E);
	_Has3x3 =
	    (basis.getStateBits() & (CMatrix::StateRotation | CMatrix::StateScaleUniform | CMatrix::StateScaleAny)) != 0;
	_HasTranslation = (basis.getStateBits() & CMatrix::StateTranslation) != 0;
	_Boxes.clear();
	_Boxes.reserve(expected);
	// The starts are made by build, on the thread that builds the grid.
	_Starts.clear();
	_Items.reset();
}

void CFlatShadowGrid::build()
{
	// A grid never created holds nothing.
	if (_Size == 0)
		return;
	const uint32 n = _Size;
	// A box's columns or rows (its range wrapped round the grid's side) as at most two runs.
	struct SRuns
	{
		uint32 A0, A1, B1; // [A0, A1) then [0, B1)
	};
	auto runs = [n](sint32 lo, sint32 hi)
	{
		const uint32 a0 = uint32(lo), a1 = uint32(hi);
		return a1 > n ? SRuns{a0, n, a1 - n} : SRuns{a0, a1, 0};
	};
	// The counts through the corners of each box's pieces, summed over the rows and columns;
	// then the end of each cell, and each cell filled from its end, as the quad grid selects a
	// cell's elements newest first.
	const uint32 side = n + 1;
	std::vector<sint32> corners(size_t(side) * side, 0);
	for (const SBox& b : _Boxes)
	{
		const SRuns xr = runs(b.X0, b.X1), yr = runs(b.Y0, b.Y1);
		const uint32 xs[2][2] = {{xr.A0, xr.A1}, {0, xr.B1}};
		const uint32 ys[2][2] = {{yr.A0, yr.A1}, {0, yr.B1}};
		for (const auto& y : ys)
			for (const auto& x : xs)
				if (x[0] < x[1] && y[0] < y[1])
				{
					corners[size_t(y[0]) * side + x[0]] += 1;
					corners[size_t(y[0]) * side + x[1]] -= 1;
					corners[size_t(y[1]) * side + x[0]] -= 1;
					corners[size_t(y[1]) * side + x[1]] += 1;
				}
	}
	// The items from 1 on: the first is the spare slot of the fill below.
	_Starts.resize(size_t(n) * n + 1 + FillChunk);
	uint32* const starts = _Starts.data();
	const uint32 power = _SizePower;
	uint32 sum = 1;
	std::vector<sint32> column(n, 0);
	sint32* const columns = column.data();
	for (uint32 y = 0; y < n; ++y)
	{
		const sint32* const cornerRow = corners.data() + size_t(y) * side;
		uint32* const startRow = starts + (size_t(y) << power);
		sint32 run = 0;
		for (uint32 x = 0; x < n; ++x)
		{
			run += cornerRow[x];
			columns[x] += run;
			startRow[x] = sum += uint32(columns[x]);
		}
	}
	const size_t cells = size_t(n) * n;
	starts[cells] = sum;
	// The runs are short and of every length: they are walked FillChunk cells at a time, the cells
	// past a run's end given their own value back and their item written to the spare slot, so
	// that the loops rarely branch the wrong way. The starts have room for the last row's.
	_Items.reset(new uint32[sum]);
	uint32* const items = _Items.get();
	for (size_t c = cells + 1; c < _Starts.size(); ++c)
		starts[c] = sum;
	for (const SBox& b : _Boxes)
	{
		const uint32 index = b.Index;
		const SRuns xr = runs(b.X0, b.X1), yr = runs(b.Y0, b.Y1);
		auto fill = [&](uint32* row, uint32 x0, uint32 x1)
		{
#ifdef __SSE2__
			static_assert(FillChunk == 4, "one register of counters a step");
			const __m128i limit = _mm_set1_epi32(sint32(x1));
			for (uint32 x = x0; x < x1; x += FillChunk)
			{
				const __m128i in =
				    _mm_cmplt_epi32(_mm_add_epi32(_mm_set1_epi32(sint32(x)), _mm_setr_epi32(0, 1, 2, 3)), limit);
				__m128i* const at = reinterpret_cast<__m128i*>(row + x);
				const __m128i slots = _mm_add_epi32(_mm_loadu_si128(at), in);
				_mm_storeu_si128(at, slots);
				const __m128i to = _mm_and_si128(in, slots);
				items[uint32(_mm_cvtsi128_si32(to))] = index;
				items[uint32(_mm_cvtsi128_si32(_mm_shuffle_epi32(to, 0x55)))] = index;
				items[uint32(_mm_cvtsi128_si32(_mm_shuffle_epi32(to, 0xaa)))] = index;
				items[uint32(_mm_cvtsi128_si32(_mm_shuffle_epi32(to, 0xff)))] = index;
			}
#else
			for (uint32 x = x0; x < x1; x += FillChunk)
				for (uint32 k = 0; k < FillChunk; ++k)
				{
					const uint32 cell = x + k;
					const bool in = cell < x1;
					const uint32 slot = row[cell] - in;
					row[cell] = slot;
					items[in ? slot : 0] = index;
				}
#endif
		};
		auto fillRows = [&](uint32 y0, uint32 y1)
		{
			for (uint32 y = y0; y < y1; ++y)
			{
				uint32* const row = starts + (size_t(y) << power);
				fill(row, xr.A0, xr.A1);
				if (xr.B1)
					fill(row, 0, xr.B1);
			}
		};
		fillRows(yr.A0, yr.A1);
		if (yr.B1)
			fillRows(0, yr.B1);
	}
	_Starts.resize(cells + 1);
	_Boxes.clear();
	_Boxes.shrink_to_fit();
}

uint32 CFlatShadowGrid::cellOf(const CVector& p) const
{
	const CVector q = toBasis(p);
	sint32 x0, x1, y0, y1;
	TRTGrid::boxToCellsOf(q, q, _Size, _InvEltSize, x0, x1, y0, y1);
	return (uint32(x0) & (_Size - 1)) + ((uint32(y0) & (_Size - 1)) << _SizePower);
}

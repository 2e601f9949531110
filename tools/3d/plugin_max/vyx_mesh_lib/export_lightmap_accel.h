// Per-light acceleration grids of the shadow tests (the scene triangles that may lie between a
// lumel and a light), and the soft-shadow estimate of directional lights.
#ifndef VX_EXPORT_LIGHTMAP_ACCEL_H
#define VX_EXPORT_LIGHTMAP_ACCEL_H

#include <memory>
#include <utility>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "vyx/3d/mesh_base.h"
#include "vyx/3d/quad_grid.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/triangle.h"
#include "vyx/misc/vector.h"
#include "vyx/misc/vector_2f.h"

// A shadow caster's face, what the shadow tests read of it: its corners' vertices and first
// texture coordinates, and its material.
struct SCasterFace
{
	VXMISC::sint32 Vertex[3] = {0, 0, 0};
	VXMISC::sint32 MaterialId = 0;
	float U[3] = {0.f, 0.f, 0.f};
	float V[3] = {0.f, 0.f, 0.f};
};

// A shadow caster's vertices and faces.
struct SCasterMesh
{
	std::vector<VXMISC::CVector> Vertices;
	std::vector<SCasterFace> Faces;
};

// A triangle stored in the grids: the face, its mesh and its materials (none owned).
struct SGridCell
{
	const SCasterFace* Face = nullptr;
	const SCasterMesh* Mesh = nullptr;
	const VX3D::CMeshBase::CMeshBaseBuild* MeshBaseBuild = nullptr;

	// The face's three vertex positions in corner order; false when a corner names no vertex.
	bool getTriangle(VXMISC::CTriangle& tri) const;
};

// A query is select or selectInRadius, then getSel and nextSel until isEndSel. The selection is
// conservative: the caller makes the exact test.
class IRTLightAccel
{
public:
	virtual ~IRTLightAccel() = default;
	// Stores the element in the cells the triangle's projection covers.
	virtual void insert(const VXMISC::CTriangle& tri, const SGridCell& elt) = 0;
	virtual void selectInRadius(const VXMISC::CVector& p, float radius) = 0;
	virtual void select(const VXMISC::CVector& p) = 0;
	virtual const SGridCell& getSel() = 0;
	virtual void nextSel() = 0;
	virtual bool isEndSel() = 0;
};

typedef VX3D::CQuadGrid<SGridCell> TRTGrid;

// The rotation whose K axis is k, its I and J made from an auxiliary axis away from k.
VXMISC::CMatrix lightFrameAlong(const VXMISC::CVector& k);

// A directional light: the triangles projected along the light into one grid.
class CRTLightAccelDir : public IRTLightAccel
{
public:
	// Along the direction, of the inserted triangles, less and plus their radius; kept by the
	// shadow world's build.
	float MinDistance = 100000.f;
	float MaxDistance = -100000.f;

	CRTLightAccelDir();
	// Before any insertion: size x size cells of 2 * halfCell, along dir.
	void create(VXMISC::uint32 size, float halfCell, const VXMISC::CVector& dir);

	void insert(const VXMISC::CTriangle& tri, const SGridCell& elt) override;
	void selectInRadius(const VXMISC::CVector& p, float radius) override;
	void select(const VXMISC::CVector& p) override;
	const SGridCell& getSel() override;
	void nextSel() override;
	bool isEndSel() override;

	TRTGrid Grid;
	VXMISC::CMatrix ToLightSpace; // rotation only, K along the light
	TRTGrid::CIterator Cursor;
};

// A point or spot light: the directions from the light, one grid per face of a cube around it.
// Triangles and queried positions are relative to the light.
class CRTLightAccelPoint : public IRTLightAccel
{
public:
	static constexpr VXMISC::uint32 FaceCount = 6;

	CRTLightAccelPoint();
	// Before any insertion: size x size cells of 1 / size per face.
	void create(VXMISC::uint32 size);

	void insert(const VXMISC::CTriangle& tri, const SGridCell& elt) override;
	// Selects nothing new: it only rewinds the current selection.
	void selectInRadius(const VXMISC::CVector& p, float radius) override;
	void select(const VXMISC::CVector& v) override;
	const SGridCell& getSel() override;
	void nextSel() override;
	bool isEndSel() override;

	// The cube face a direction falls in (the highest-numbered on an edge); -1 for none.
	static VXMISC::sint32 getFace(const VXMISC::CVector& v);
	// The boxes (on the faces' projection planes) that insert gives the triangle, relative to
	// the light; bit f of the result for each face f the triangle reaches.
	static VXMISC::uint32 faceBoxes(const VXMISC::CTriangle& tri, VXMISC::CVector bmin[FaceCount],
	                                VXMISC::CVector bmax[FaceCount]);
	// Per face, the first of its four sides the triangle crosses (4 for none), or FaceMissed
	// when it lies wholly behind one of them before that. The plain form tests each face's own
	// sides; the other shares the planes between neighbouring faces, with the same result.
	static constexpr VXMISC::uint8 FaceMissed = 5;
	static void classifyFaces(const VXMISC::CTriangle& tri, VXMISC::uint8 first[FaceCount]);
	static void classifyFacesPlain(const VXMISC::CTriangle& tri, VXMISC::uint8 first[FaceCount]);
	// The planes the faces' sides lie on (6: x = +-y, y = +-z, x = +-z), 0 where classifyFaces takes
	// the plain form.
	static VXMISC::uint32 sharedSidePlanes();
	// What select projects a direction on to, on face f: a point of the face, its edges just inside.
	static VXMISC::CVector projectOnFace(VXMISC::uint32 f, const VXMISC::CVector& v);
	static const VXMISC::CMatrix& faceBasis(VXMISC::uint32 f);

	TRTGrid Grids[FaceCount];
	VXMISC::uint32 SelectionCursor = 0;
	std::vector<std::pair<VXMISC::uint32, TRTGrid::CIterator>> Selection;

private:
	void skipEmpty();
};

// A quad grid of triangle indices frozen into flat arrays: each cell a run of indices in the
// order the quad grid's select of that cell gives them, newest inserted first. Queried once
// built, and read-only then, so that any number of threads may query it.
class CFlatShadowGrid
{
public:
	// size x size cells of side eltSize, boxes mapped by basis; room for expected boxes.
	void create(VXMISC::uint32 size, float eltSize, const VXMISC::CMatrix& basis, size_t expected = 0);
	// The cells a box covers, and its triangle.
	struct SBox
	{
		VXMISC::uint32 Index;
		VXMISC::sint32 X0, X1, Y0, Y1;
	};
	// What insert stores; any number of threads may ask it once the grid is created.
	SBox boxOf(const VXMISC::CVector& bmin, const VXMISC::CVector& bmax, VXMISC::uint32 index) const
	{
		SBox box;
		box.Index = index;
		cellsOf(toBasis(bmin), toBasis(bmax), _Size, _InvEltSize, box.X0, box.X1, box.Y0, box.Y1);
		return box;
	}
	// As the quad grid's insert; the indices are laid out by build, once after the insertions.
	void insert(const VXMISC::CVector& bmin, const VXMISC::CVector& bmax, VXMISC::uint32 index)
	{
		_Boxes.push_back(boxOf(bmin, bmax, index));
	}
	// The boxes as if inserted one after the other.
	void insert(const std::vector<SBox>& boxes) { _Boxes.insert(_Boxes.end(), boxes.begin(), boxes.end()); }
	// The quad grid's boxToCellsOf, the four roundings at once.
	static void cellsOf(const VXMISC::CVector& bmin, const VXMISC::CVector& bmax, VXMISC::uint32 size, float oo,
	                    VXMISC::sint32& x0, VXMISC::sint32& x1, VXMISC::sint32& y0, VXMISC::sint32& y1)
	{
#ifdef __SSE2__
		// (low x, low y, high x, high y) in cells, the highs negated: their ceiling is the floor
		// of their opposite. Beyond 2^30 cells (and for not a number) as the quad grid brings them in.
		const __m128 u = _mm_setr_ps(bmin.x, bmin.y, bmin.x, bmin.y), v = _mm_setr_ps(bmax.x, bmax.y, bmax.x, bmax.y);
		__m128 w = _mm_mul_ps(_mm_movelh_ps(_mm_min_ps(v, u), _mm_max_ps(v, u)), _mm_set1_ps(oo));
		w = _mm_xor_ps(w, _mm_setr_ps(0.f, 0.f, -0.f, -0.f));
		w = _mm_and_ps(w, _mm_cmpord_ps(w, w));
		const __m128 limit = _mm_set1_ps(1073741824.f);
		w = _mm_min_ps(_mm_max_ps(w, _mm_sub_ps(_mm_setzero_ps(), limit)), limit);
		__m128i i = _mm_cvttps_epi32(w);
		i = _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), w)));
		const __m128i highs = _mm_setr_epi32(0, 0, -1, -1);
		i = _mm_sub_epi32(_mm_xor_si128(i, highs), highs);
		alignas(16) VXMISC::sint32 c[4];
		_mm_store_si128(reinterpret_cast<__m128i*>(c), i);
		wrapCells(x0, x1, c[0], c[2], size);
		wrapCells(y0, y1, c[1], c[3], size);
#else
		TRTGrid::boxToCellsOf(bmin, bmax, size, oo, x0, x1, y0, y1);
#endif
	}
	void build();

	// The run of the cell holding the point (a box of no size), as the quad grid's select gives it.
	const VXMISC::uint32* select(const VXMISC::CVector& p, VXMISC::uint32& count) const
	{
		const VXMISC::uint32 c = cellOf(p);
		count = _Starts[c + 1] - _Starts[c];
		return _Items.get() + _Starts[c];
	}
	VXMISC::uint32 cellOf(const VXMISC::CVector& p) const;
	VXMISC::CVector toBasis(const VXMISC::CVector& p) const
	{
		VXMISC::CVector r = p;
		if (_Has3x3)
			r = VXMISC::CVector(_E[0] * p.x + _E[4] * p.y + _E[8] * p.z, _E[1] * p.x + _E[5] * p.y + _E[9] * p.z,
			                    _E[2] * p.x + _E[6] * p.y + _E[10] * p.z);
		if (_HasTranslation)
		{
			r.x += _E[12];
			r.y += _E[13];
			r.z += _E[14];
		}
		return r;
	}

private:
	// As the quad grid wraps a range of cells round the grid's side.
	static void wrapCells(VXMISC::sint32& a, VXMISC::sint32& b, VXMISC::sint32 lo, VXMISC::sint32 hi,
	                      VXMISC::uint32 size)
	{
		if (lo == hi)
			++hi;
		if (VXMISC::sint64(hi) - lo < VXMISC::sint64(size))
		{
			lo &= VXMISC::sint32(size - 1);
			hi &= VXMISC::sint32(size - 1);
			if (lo >= hi)
				hi += VXMISC::sint32(size);
		}
		else
		{
			lo = 0;
			hi = VXMISC::sint32(size);
		}
		a = lo;
		b = hi;
	}

	// The cells build fills at a time.
	static constexpr VXMISC::uint32 FillChunk = 4;
	VXMISC::uint32 _Size = 0;
	VXMISC::uint32 _SizePower = 0;
	float _EltSize = 1.f;
	float _InvEltSize = 1.f;
	VXMISC::CMatrix _Basis;
	// The basis's elements and parts, mapped as its mulPoint maps a point.
	float _E[16] = {};
	bool _Has3x3 = false, _HasTranslation = false;
	std::vector<SBox> _Boxes;
	std::vector<VXMISC::uint32> _Starts;      // per cell, and one past the last (more while building); by build
	std::unique_ptr<VXMISC::uint32[]> _Items; // _Starts's last entry of them (the first spare), set by build
	size_t _Expected = 0;                     // the boxes to expect
};

// The part of a directional light's disc, seen from a lumel, that no occluder hides. The lumel
// is the origin of a frame whose K axis points at the light; the disc stands at ConeLength.
class CSoftShadowArea
{
public:
	typedef std::vector<VXMISC::CVector2f> TPolygon;

	VXMISC::CMatrix ToLightSpace;
	float ConeLength = 0.f;
	// The unit of the near plane's 0.01 and of the 0.01 below which an edge is dropped.
	float Unit = 1.f;
	VXMISC::CPlane NearPlane;
	VXMISC::CPlane FarPlane;
	VXMISC::CPlane BeyondPlane;
	// Convex, counter-clockwise pieces of at least three points; empty when all is hidden.
	std::vector<TPolygon> Polygons;

	void init(VXMISC::uint32 pointCount, const VXMISC::CVector& lumel, const VXMISC::CVector& lightDirection,
	          float radius, float coneLength, float unit = 1.f);
	void addOccluder(const VXMISC::CVector& t0, const VXMISC::CVector& t1, const VXMISC::CVector& t2);
	void subtractTriangle(const VXMISC::CVector2f& a, const VXMISC::CVector2f& b, const VXMISC::CVector2f& c);
	float area() const;

	// T counter-clockwise.
	static bool touchesTriangle(const TPolygon& s, const VXMISC::CVector2f T[3]);
	// Appends the pieces of s outside T.
	static void splitByTriangle(const TPolygon& s, const VXMISC::CVector2f T[3], std::vector<TPolygon>& out,
	                            float unit = 1.f);
	static void removeShortEdges(TPolygon& poly, float unit = 1.f);
	static VXMISC::CVector2f intersectSegmentLine(const VXMISC::CVector2f& p0, const VXMISC::CVector2f& p1,
	                                              const VXMISC::CVector2f& r, const VXMISC::CVector2f& e);

	// The soft shadow factor of a directional light at lumel position p, e the end of its hard
	// segment, through the light's accelerator: (f, f, f, 255) for the visible fraction f of the
	// disc, (0, 0, 0, 0) when all is hidden. False, result untouched, when the disc has no area
	// (a radius of 0): the caller then takes the hard test. Its fixed lengths are in unit.
	static bool computeShadowFactor(VXMISC::CRGBAF& result, const VXMISC::CVector& p, const VXMISC::CVector& e,
	                                IRTLightAccel& accel, const VXMISC::CVector& direction, float radius,
	                                float coneLength, float unit = 1.f);
};

#endif

// CCubeGrid: the elements that may cut a segment from a fixed centre to a point. Triangles are
// projected onto the six faces of a cube around the centre, each face a quad grid; after
// compile the faces are flat arrays (CCompiledGrid) that a query reads one cell of.
#ifndef VX3D_CUBE_GRID_H
#define VX3D_CUBE_GRID_H

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "vyx/3d/quad_grid.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/triangle.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

// A quad grid frozen into one array: each cell is a run of elements.
template <class T> class CCompiledGrid
{
public:
	struct CCell
	{
		T* First = nullptr;
		uint32 Count = 0;
	};

	CCompiledGrid() { _Cells.resize(size_t(_Size) * _Size); }

	CCompiledGrid(const CCompiledGrid& o) { copyFrom(o); }
	CCompiledGrid& operator=(const CCompiledGrid& o)
	{
		if (this != &o)
			copyFrom(o);
		return *this;
	}

	// Reads the quad grid's elements cell by cell; the quad grid's selection is cleared after.
	void build(CQuadGrid<T>& quadGrid)
	{
		_Elements.clear();
		_Size = quadGrid.getSize();
		_SizePower = VXMISC::ceilLog2(_Size);
		_CellSize = quadGrid.getEltSize();
		_Basis = quadGrid.getBasis();
		_Cells.assign(size_t(_Size) * _Size, CCell());
		const VXMISC::CMatrix inv = _Basis.inverted();

		auto selectCell = [&](uint32 x, uint32 y)
		{
			const VXMISC::CVector p =
			    inv.mulPoint(VXMISC::CVector((x + 0.5f) * _CellSize, (y + 0.5f) * _CellSize, 0.f));
			quadGrid.select(p, p);
		};
		size_t total = 0;
		for (uint32 y = 0; y < _Size; ++y)
			for (uint32 x = 0; x < _Size; ++x)
			{
				selectCell(x, y);
				uint32 count = 0;
				for (typename CQuadGrid<T>::CIterator it = quadGrid.begin(); it != quadGrid.end(); ++it)
					++count;
				_Cells[size_t(y) * _Size + x].Count = count;
				total += count;
			}
		_Elements.resize(total);

		size_t k = 0;
		for (uint32 y = 0; y < _Size; ++y)
			for (uint32 x = 0; x < _Size; ++x)
			{
				selectCell(x, y);
				CCell& c = _Cells[size_t(y) * _Size + x];
				if (k < total)
					c.First = &_Elements[k];
				for (typename CQuadGrid<T>::CIterator it = quadGrid.begin(); it != quadGrid.end(); ++it)
					_Elements[k++] = *it;
			}
		quadGrid.clearSelection();
	}

	// First element and count of the cell holding the point (in world space of the face).
	T* select(const VXMISC::CVector& point, uint32& count)
	{
		sint32 x, y;
		getCellCoordinates(_Basis.mulPoint(point), x, y);
		const CCell& c = _Cells[size_t(y) * _Size + size_t(x)];
		count = c.Count;
		return c.First;
	}

	// Cell of a point already in the grid's basis; the grid wraps.
	void getCellCoordinates(const VXMISC::CVector& q, sint32& x, sint32& y) const
	{
		const float oo = 1.f / _CellSize;
		x = sint32(uint32(toCell(std::floor(q.x * oo))) & (_Size - 1));
		y = sint32(uint32(toCell(std::floor(q.y * oo))) & (_Size - 1));
	}

	uint32 getSize() const { return _Size; }
	float getCellSize() const { return _CellSize; }
	const VXMISC::CMatrix& getBasis() const { return _Basis; }
	const std::vector<T>& getElements() const { return _Elements; }

private:
	// Coordinates beyond any grid, and NaN, are brought into range before the conversion.
	static sint32 toCell(float v)
	{
		const float limit = 1073741824.f;
		if (!(v > -limit && v < limit))
			return 0;
		return sint32(v);
	}

	void copyFrom(const CCompiledGrid& o)
	{
		_Elements = o._Elements;
		_Cells = o._Cells;
		for (CCell& c : _Cells)
			if (c.First)
				c.First = _Elements.data() + (c.First - o._Elements.data());
		_Size = o._Size;
		_SizePower = o._SizePower;
		_CellSize = o._CellSize;
		_Basis = o._Basis;
	}

	std::vector<T> _Elements;
	std::vector<CCell> _Cells;
	uint32 _Size = 16;
	uint32 _SizePower = 4;
	float _CellSize = 1.f;
	VXMISC::CMatrix _Basis;
};

// The faces of a cube around the origin: 0 +Z, 1 -Z, 2 -X, 3 +X, 4 -Y, 5 +Y. N is the outward
// normal, I, J, K the basis given to the face's grid and Corners the face's square, in order.
struct CCubeGridFace
{
	VXMISC::CVector N, I, J, K;
	VXMISC::CVector Corners[4];
};

inline const CCubeGridFace& cubeGridFace(uint32 f)
{
	using VXMISC::CVector;
	static const CCubeGridFace faces[6] = {
	    {CVector(0, 0, 1),
	     CVector(1, 0, 0),
	     CVector(0, 1, 0),
	     CVector(0, 0, 1),
	     {CVector(-1, -1, 1), CVector(1, -1, 1), CVector(1, 1, 1), CVector(-1, 1, 1)}},
	    {CVector(0, 0, -1),
	     CVector(1, 0, 0),
	     CVector(0, -1, 0),
	     CVector(0, 0, -1),
	     {CVector(1, -1, -1), CVector(-1, -1, -1), CVector(-1, 1, -1), CVector(1, 1, -1)}},
	    {CVector(-1, 0, 0),
	     CVector(0, 0, 1),
	     CVector(0, 1, 0),
	     CVector(-1, 0, 0),
	     {CVector(-1, -1, -1), CVector(-1, -1, 1), CVector(-1, 1, 1), CVector(-1, 1, -1)}},
	    {CVector(1, 0, 0),
	     CVector(0, 0, -1),
	     CVector(0, 1, 0),
	     CVector(1, 0, 0),
	     {CVector(1, -1, 1), CVector(1, -1, -1), CVector(1, 1, -1), CVector(1, 1, 1)}},
	    {CVector(0, -1, 0),
	     CVector(1, 0, 0),
	     CVector(0, 0, 1),
	     CVector(0, -1, 0),
	     {CVector(-1, -1, -1), CVector(1, -1, -1), CVector(1, -1, 1), CVector(-1, -1, 1)}},
	    {CVector(0, 1, 0),
	     CVector(1, 0, 0),
	     CVector(0, 0, -1),
	     CVector(0, 1, 0),
	     {CVector(1, 1, 1), CVector(1, 1, -1), CVector(-1, 1, -1), CVector(-1, 1, 1)}},
	};
	return faces[f];
}

// Room for a triangle clipped by a face's four side planes. A clipping of k points gives at most
// k + 1 points when they stay convex, but 2 k when rounding lets every edge cross the plane.
constexpr uint32 CubeGridClipPoints = 3 << 4;

// Plane of normal N through 0.5 N: where a face projects its directions.
inline VXMISC::CPlane cubeGridFacePlane(uint32 f)
{
	VXMISC::CPlane p;
	p.make(cubeGridFace(f).N, cubeGridFace(f).N * 0.5f);
	return p;
}

// A point of face f's plane kept just inside the face's square: a direction along an edge between
// two faces meets the face's edge, where its grid's cells wrap round to those of the opposite edge.
inline VXMISC::CVector cubeGridKeepInside(uint32 f, VXMISC::CVector q)
{
	constexpr float inside = 0x1.fffffep-2f; // the float just below 0.5
	const VXMISC::CVector& n = cubeGridFace(f).N;
	if (n.x == 0.f)
		q.x = std::clamp(q.x, -inside, inside);
	if (n.y == 0.f)
		q.y = std::clamp(q.y, -inside, inside);
	if (n.z == 0.f)
		q.z = std::clamp(q.z, -inside, inside);
	return q;
}

// Where a direction from the origin, of face f, meets that face's plane, just inside the face.
inline VXMISC::CVector cubeGridProjectOnFace(uint32 f, const VXMISC::CVector& v)
{
	return cubeGridKeepInside(f, cubeGridFacePlane(f).intersect(VXMISC::CVector(0.f, 0.f, 0.f), v));
}

// The face a direction from the origin falls in; on an edge or a corner the highest-numbered
// face, -1 for none (a component that is not a number).
inline sint32 cubeGridSelectFace(const VXMISC::CVector& v)
{
	const float x = v.x, y = v.y, z = v.z;
	sint32 face = -1;
	if (-z <= x && x <= z && -z <= y && y <= z && z >= 0)
		face = 0;
	if (z <= x && x <= -z && z <= y && y <= -z && z <= 0)
		face = 1;
	if (x <= 0 && x <= y && y <= -x && x <= z && z <= -x)
		face = 2;
	if (x >= 0 && -x <= y && y <= x && -x <= z && z <= x)
		face = 3;
	if (y <= x && x <= -y && y <= 0 && y <= z && z <= -y)
		face = 4;
	if (-y <= x && x <= y && y >= 0 && -y <= z && z <= y)
		face = 5;
	return face;
}

template <class T> class CCubeGrid
{
public:
	CCubeGrid()
	{
		for (uint32 f = 0; f < 6; ++f)
		{
			const CCubeGridFace& d = cubeGridFace(f);
			VXMISC::CMatrix basis;
			basis.setRot(d.I, d.J, d.K);
			_Grids[f].changeBase(basis);
		}
	}

	CCubeGrid(const CCubeGrid& o) { copyFrom(o); }
	CCubeGrid& operator=(const CCubeGrid& o)
	{
		if (this != &o)
			copyFrom(o);
		return *this;
	}

	// Each face square of side 1 gets size x size cells.
	void create(const VXMISC::CVector& centre, uint32 size)
	{
		vxassert(!_Compiled);
		if (_Compiled)
			return;
		_Centre = centre;
		for (CQuadGrid<T>& g : _Grids)
			g.create(size, 1.f / float(size));
	}

	void insert(const VXMISC::CTriangle& tri, T elt)
	{
		vxassert(!_Compiled);
		if (_Compiled)
			return;
		const VXMISC::CTriangle local(tri.V0 - _Centre, tri.V1 - _Centre, tri.V2 - _Centre);
		for (uint32 f = 0; f < 6; ++f)
			insertInFace(f, local, elt);
	}

	// Freezes the faces; the face grids are emptied.
	void compile()
	{
		vxassert(!_Compiled);
		if (_Compiled)
			return;
		for (uint32 f = 0; f < 6; ++f)
		{
			_CompiledGrids[f].build(_Grids[f]);
			// A new empty grid, so that the node memory is released.
			_Grids[f].~CQuadGrid<T>();
			new (&_Grids[f]) CQuadGrid<T>(16);
		}
		_Compiled = true;
		_SelFirst = nullptr;
		_SelIndex = 0;
		_SelCount = 0;
	}

	void select(const VXMISC::CVector& point)
	{
		vxassert(_Compiled);
		_SelFirst = nullptr;
		_SelIndex = 0;
		_SelCount = 0;
		if (!_Compiled)
			return;
		const VXMISC::CVector v = point - _Centre;
		const sint32 nSelGrid = cubeGridSelectFace(v);
		vxassert(nSelGrid != -1);
		if (nSelGrid == -1)
			return;
		const VXMISC::CVector hit = cubeGridProjectOnFace(uint32(nSelGrid), v);
		_SelFirst = _CompiledGrids[nSelGrid].select(hit, _SelCount);
	}

	T getSel()
	{
		vxassert(_Compiled);
		vxassert(_SelIndex < _SelCount);
		return _SelFirst[_SelIndex];
	}
	void nextSel()
	{
		vxassert(_Compiled);
		++_SelIndex;
	}
	bool isEndSel()
	{
		vxassert(_Compiled);
		return _SelIndex >= _SelCount;
	}

	bool isCompiled() const { return _Compiled; }

private:
	// The triangle (relative to the centre) clipped to the face's pyramid and projected onto
	// the face square; registered over the projection's box.
	void insertInFace(uint32 f, const VXMISC::CTriangle& tri, T elt)
	{
		const CCubeGridFace& d = cubeGridFace(f);
		VXMISC::CVector bufA[CubeGridClipPoints], bufB[CubeGridClipPoints];
		VXMISC::CVector* in = bufA;
		VXMISC::CVector* out = bufB;
		in[0] = tri.V0;
		in[1] = tri.V1;
		in[2] = tri.V2;
		sint32 n = 3;
		for (uint32 k = 0; k < 4; ++k)
		{
			VXMISC::CPlane side;
			side.makeFromPoints(VXMISC::CVector(0.f, 0.f, 0.f), d.Corners[k], d.Corners[(k + 1) % 4]);
			n = side.clipPolygonFront(in, out, n);
			std::swap(in, out);
			if (n == 0)
				return;
		}
		if (n < 3)
			return;
		const VXMISC::CPlane plane = cubeGridFacePlane(f);
		VXMISC::CVector bmin(1.f, 1.f, 1.f), bmax(-1.f, -1.f, -1.f);
		for (sint32 i = 0; i < n; ++i)
		{
			const VXMISC::CVector p = plane.intersect(VXMISC::CVector(0.f, 0.f, 0.f), in[i]);
			bmin.minOf(bmin, p);
			bmax.maxOf(bmax, p);
		}
		_Grids[f].insert(bmin, bmax, elt);
	}

	void copyFrom(const CCubeGrid& o)
	{
		_Centre = o._Centre;
		for (uint32 f = 0; f < 6; ++f)
		{
			_Grids[f] = o._Grids[f];
			_CompiledGrids[f] = o._CompiledGrids[f];
		}
		_Compiled = o._Compiled;
		// The selection refers to this grid's own arrays.
		_SelFirst = nullptr;
		for (uint32 f = 0; f < 6 && o._SelFirst; ++f)
		{
			const std::vector<T>& src = o._CompiledGrids[f].getElements();
			if (!src.empty() && o._SelFirst >= src.data() && o._SelFirst < src.data() + src.size())
				_SelFirst = const_cast<T*>(_CompiledGrids[f].getElements().data()) + (o._SelFirst - src.data());
		}
		_SelIndex = _SelFirst ? o._SelIndex : 0;
		_SelCount = _SelFirst ? o._SelCount : 0;
	}

	VXMISC::CVector _Centre = VXMISC::CVector(0.f, 0.f, 0.f);
	CQuadGrid<T> _Grids[6];
	CCompiledGrid<T> _CompiledGrids[6];
	bool _Compiled = false;
	T* _SelFirst = nullptr;
	uint32 _SelIndex = 0;
	uint32 _SelCount = 0;
};

} // namespace VX3D

#endif

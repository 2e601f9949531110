#include "export_lightmap_accel.h"

#include <cmath>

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

bool CRTLightAccelPoint::faceBox(const CTriangle& tri, uint32 f, CVector& bmin, CVector& bmax)
{
	const SCubeFace& face = cubeFaces().Faces[f];
	CVector poly[2][CubeGridClipPoints];
	poly[0][0] = tri.V0;
	poly[0][1] = tri.V1;
	poly[0][2] = tri.V2;
	sint32 count = 3;
	uint32 cur = 0;
	for (uint32 s = 0; s < 4; ++s)
	{
		// What the clipping gives when every point or none is in front, without the copy.
		const CPlane& side = face.Sides[s];
		sint32 kept = 0;
		for (sint32 i = 0; i < count; ++i)
			kept += (side * poly[cur][i]) > 0.f;
		if (kept == 0)
			return false;
		if (kept == count)
			continue;
		count = side.clipPolygonFront(poly[cur], poly[1 - cur], count);
		cur = 1 - cur;
		if (count < 3)
			return false;
	}
	bmin = CVector(1, 1, 1);
	bmax = CVector(-1, -1, -1);
	for (sint32 i = 0; i < count; ++i)
	{
		const CVector q = face.Projection.intersect(CVector(0, 0, 0), poly[cur][i]);
		bmin.minOf(bmin, q);
		bmax.maxOf(bmax, q);
	}
	return true;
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

void CFlatShadowGrid::create(uint32 size, float eltSize, const CMatrix& basis)
{
	_SizePower = ceilLog2(size ? size : 1);
	_Size = 1u << _SizePower;
	_EltSize = eltSize > 0.f ? eltSize : 1.f;
	_Basis = basis;
	_Boxes.clear();
	_Starts.assign(size_t(_Size) * _Size + 1, 0);
	_Items.clear();
}

void CFlatShadowGrid::insert(const CVector& bmin, const CVector& bmax, uint32 index)
{
	SBox box;
	box.Index = index;
	TRTGrid::boxToCells(_Basis.mulPoint(bmin), _Basis.mulPoint(bmax), _Size, _EltSize, box.X0, box.X1, box.Y0, box.Y1);
	_Boxes.push_back(box);
}

void CFlatShadowGrid::build()
{
	const uint32 mask = _Size - 1;
	const size_t cells = size_t(_Size) * _Size;
	std::vector<uint32> next(cells + 1, 0);
	auto forCells = [&](const SBox& b, auto func)
	{
		for (sint32 y = b.Y0; y < b.Y1; ++y)
		{
			const uint32 row = (uint32(y) & mask) << _SizePower;
			for (sint32 x = b.X0; x < b.X1; ++x)
				func(row + (uint32(x) & mask));
		}
	};
	for (const SBox& b : _Boxes)
		forCells(b, [&](uint32 c) { ++next[c + 1]; });
	for (size_t c = 0; c < cells; ++c)
		next[c + 1] += next[c];
	_Starts = next;
	_Items.resize(next[cells]);
	// The quad grid selects a cell's elements newest first.
	for (size_t i = _Boxes.size(); i-- > 0;)
		forCells(_Boxes[i], [&](uint32 c) { _Items[next[c]++] = _Boxes[i].Index; });
	_Boxes.clear();
	_Boxes.shrink_to_fit();
}

uint32 CFlatShadowGrid::cellOf(const CVector& p) const
{
	const CVector q = _Basis.mulPoint(p);
	sint32 x0, x1, y0, y1;
	TRTGrid::boxToCells(q, q, _Size, _EltSize, x0, x1, y0, y1);
	return (uint32(x0) & (_Size - 1)) + ((uint32(y0) & (_Size - 1)) << _SizePower);
}

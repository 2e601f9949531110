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

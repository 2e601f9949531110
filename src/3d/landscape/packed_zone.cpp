/*
 * Packs the triangles of a landscape zone, and of the shapes placed on it, into a grid of square
 * cells, with each vertex coordinate held in 4095 steps. The 32-bit form is built first, can be
 * narrowed to 16 bits where the counts allow, and either form can be stored. In both, a cell holds
 * ListEnd or the start of a run of triangle indices that itself finishes with ListEnd. The queries
 * convert positions to cells, follow those runs and decode triangles through UnpackScale, which is
 * derived from PackScale and must be recomputed whenever that changes. The raster functions at the
 * end join row spans for drawing.
 */
#include "vyx/3d/packed_zone.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "vyx/3d/driver.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/material.h"
#include "vyx/3d/tessellation.h"
#include "vyx/3d/vector_packer.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/noise.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

const uint32 IndexWidths[4] = {2, 4, 8, 16};
const uint32 CoordWidths[4] = {2, 6, 9, 12};

bool finite(const CVector& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

[[noreturn]] void invalid(const IStream& f)
{
	throw EInvalidDataStream(f, "Invalid data format");
}

// Whether a box of that size, counted in cells, lies within the polygon rasteriser's coordinates.
bool fitsRasteriser(const CVector& size, float cellSize)
{
	const double most = CPolygon2D::MaxBorderCoordinate;
	// A NaN size compares false here and so counts as not fitting.
	return double(size.x) / cellSize < most && double(size.y) / cellSize < most;
}

} // namespace

CPackedZoneBase::CPackedZoneBase()
{
	BBox.setCenter(CVector(0, 0, 0));
	BBox.setHalfSize(CVector(0, 0, 0));
}

void CPackedZoneVertex::serial(IStream& f)
{
	f.serial(X);
	f.serial(Y);
	f.serial(Z);
}

template <class TIndex> void CPackedZoneTri<TIndex>::serial(IStream& f)
{
	f.serial(V0);
	f.serial(V1);
	f.serial(V2);
}

template class CPackedZoneTri<uint32>;
template class CPackedZoneTri<uint16>;

// Fields and queries shared by both forms.

template <class TIndex> void CPackedZoneT<TIndex>::computeUnpackScale()
{
	// PackScale maps a whole axis to 0..1, so an axis of 6 units has scale 1/6 and one step is
	// 6/4095, about 0.00147. A scale of 0 marks a flat axis: dividing by it would give infinity,
	// while 0 decodes every point to GridOrigin on that axis.
	auto unpack = [](float p) { return p == 0.f ? 0.f : 1.f / (p * 4095.f); };
	UnpackScale = CVector(unpack(PackScale.x), unpack(PackScale.y), unpack(PackScale.z));
}

template <class TIndex> void CPackedZoneT<TIndex>::unpackTriangle(const TTri& tri, CTriangle& result) const
{
	auto decode = [this](TIndex i)
	{
		// The index is not tested here: addVertex hands it out in a built zone, and checkRead has
		// compared it with the vertex count in a read one.
		const CPackedZoneVertex& v = Vertices[i];
		return CVector(GridOrigin.x + UnpackScale.x * float(v.X), GridOrigin.y + UnpackScale.y * float(v.Y),
		               GridOrigin.z + UnpackScale.z * float(v.Z));
	};
	result.V0 = decode(tri.V0);
	result.V1 = decode(tri.V1);
	result.V2 = decode(tri.V2);
}

// Walks the cells under the segment from start towards end and stops at the first cell that holds
// a hit; among the triangles of that cell, the hit closest to start wins. testedTriangles, when
// given, gains each triangle tried, so one that spans several cells can appear more than once. hit
// and normal are written only when the result is true.
template <class TIndex>
bool CPackedZoneT<TIndex>::raytrace(const CVector& start, const CVector& end, CVector& hit,
                                    std::vector<CTriangle>* testedTriangles, CVector* normal) const
{
	if (CellGrid.Cells.empty())
		return false;
	const CVector bmin = BBox.getMin();
	// Positions are counted in cells from the lower corner of the box: with bmin.x = 100 and
	// CellSize = 2, start.x = 105 becomes 2.5.
	const CVector2f start2((start.x - bmin.x) / CellSize, (start.y - bmin.y) / CellSize);
	const CVector2f dir((end.x - start.x) / CellSize, (end.y - start.y) / CellSize);
	sint32 x = 0, y = 0;
	CGridTraversal::firstCell(start2, x, y);
	// The walk goes straight to its first cell in the grid, and ends where it leaves the grid: the
	// cells outside are never tested, however long the segment or damaged the box.
	const sint32 lastX = sint32(std::min<uint32>(CellGrid.Width, INT_MAX)) - 1;
	const sint32 lastY = sint32(std::min<uint32>(CellGrid.Height, INT_MAX)) - 1;
	if (lastX < 0 || lastY < 0 || !CGridTraversal::enterBox(start2, dir, 0, 0, lastX, lastY, x, y))
		return false;
	do
	{
		if (x < 0 || y < 0 || x > lastX || y > lastY)
			return false;
		const TIndex first = CellGrid(uint32(x), uint32(y));
		// In a do-while loop, continue jumps to the condition, so nextCell still runs and the walk
		// moves on past an empty cell.
		if (first == ListEnd)
			continue;
		float best = FLT_MAX;
		bool found = false;
		CVector bestHit, bestNormal;
		// No length is kept for a run. Only the closing ListEnd stops this loop, so whatever fills
		// CellTriLists must end each run with it.
		for (size_t i = first; CellTriLists[i] != ListEnd; ++i)
		{
			const CTriangle tri = unpackTriangle(Triangles[CellTriLists[i]]);
			if (testedTriangles)
				testedTriangles->push_back(tri);
			CPlane plane;
			plane.makeFromPoints(tri.V0, tri.V1, tri.V2);
			CVector h;
			if (tri.intersect(start, end, h, plane))
			{
				const float d = (h - start).norm();
				if (d < best)
				{
					best = d;
					found = true;
					bestHit = h;
					bestNormal = CVector(plane.a, plane.b, plane.c);
				}
			}
		}
		if (found)
		{
			hit = bestHit;
			if (normal)
			{
				*normal = bestNormal;
				normal->normalize();
			}
			return true;
		}
	} while (CGridTraversal::nextCell(start2, dir, x, y));
	return false;
}

template <class TIndex>
void CPackedZoneT<TIndex>::selectTriangles(const CPolygon2D& polygon, std::vector<CTriangle>& triangles) const
{
	// Only the 32-bit form empties the caller's vector; the 16-bit form appends to what is already
	// there.
	if constexpr (sizeof(TIndex) == 4)
		triangles.clear();
	if (CellGrid.Cells.empty())
		return;
	const CVector bmin = BBox.getMin();
	CPolygon2D cells = polygon;
	for (CVector2f& v : cells.Vertices)
		v = CVector2f((v.x - bmin.x) / CellSize, (v.y - bmin.y) / CellSize);
	CPolygon2D::TRowBorders borders;
	sint32 minY = 0;
	cells.computeOuterBorders(borders, minY);
	// A triangle is listed in each cell it covers, so this table keeps one that spans several
	// cells from being returned more than once.
	std::vector<bool> done(Triangles.size(), false);
	for (size_t r = 0; r < borders.size(); ++r)
	{
		const sint64 y = sint64(minY) + sint64(r);
		if (y < 0 || y >= sint64(CellGrid.Height))
			continue;
		// Clamping the span before the loop bounds the work by the grid, however far the polygon
		// reaches. A span wholly outside the grid, or an empty one, leaves x0 above x1 and the
		// loop does not run.
		const sint64 x0 = std::max<sint64>(borders[r].first, 0);
		const sint64 x1 = std::min<sint64>(borders[r].second, sint64(CellGrid.Width) - 1);
		for (sint64 x = x0; x <= x1; ++x)
		{
			const TIndex first = CellGrid(uint32(x), uint32(y));
			if (first == ListEnd)
				continue;
			for (size_t i = first; CellTriLists[i] != ListEnd; ++i)
			{
				const TIndex t = CellTriLists[i];
				if (done[t])
					continue;
				done[t] = true;
				triangles.push_back(unpackTriangle(Triangles[t]));
			}
		}
	}
}

template <class TIndex>
void CPackedZoneT<TIndex>::render(CVertexBuffer& vb, IDriver& drv, CMaterial& material, const CMatrix& cameraMatrix,
                                  uint32 batchSize, const CVector frustumCorners[8])
{
	// With no room in the buffer nothing can be drawn.
	if (Triangles.empty() || batchSize == 0 || CellGrid.Cells.empty())
		return;
	// A batch larger than every listed triangle draws the same, in a buffer that fits.
	batchSize = std::min(batchSize, uint32(CellTriLists.size()));
	const IDriver::TPolygonMode oldMode = drv.getPolygonMode();
	CVector corners[8];
	// The raster is built in grid coordinates, so x and y are taken relative to GridOrigin. Height
	// plays no part in choosing cells and is left as it is.
	for (uint i = 0; i < 8; ++i)
		corners[i] = cameraMatrix.mulPoint(frustumCorners[i]) - CVector(GridOrigin.x, GridOrigin.y, 0);

	CPolygon2D::TRowBorders raster;
	// This start value is never used as a row: while the raster is empty, computeRastersUnion
	// takes the row number of the other input.
	sint32 minY = INT_MAX;
	static const uint8 Faces[6][4] = {{0, 1, 2, 3}, {1, 5, 6, 2}, {4, 5, 6, 7},
	                                  {0, 4, 7, 3}, {0, 1, 5, 4}, {3, 7, 6, 2}};
	// The six faces of the frustum are rastered one after the other into a single union, so the
	// cells drawn are those under its footprint seen from above.
	for (const auto& q : Faces)
		addQuadToRaster(corners[q[0]], corners[q[1]], corners[q[2]], corners[q[3]], raster, minY, CellSize);

	auto draw = [&](uint32 count)
	{
		drv.setPolygonMode(IDriver::Filled);
		drv.activeVertexBuffer(vb);
		drv.renderRawTriangles(material, 0, count);
	};

	vb.setNumVertices(3 * batchSize);
	CVertexBufferReadWrite vba;
	vb.lock(vba);
	uint32 written = 0;
	for (size_t r = 0; r < raster.size(); ++r)
	{
		const sint64 y = sint64(minY) + sint64(r);
		if (y < 0 || y >= sint64(CellGrid.Height))
			continue;
		for (sint64 x = std::max<sint64>(raster[r].first, 0); x <= raster[r].second; ++x)
		{
			if (x >= sint64(CellGrid.Width))
				break;
			const TIndex first = CellGrid(uint32(x), uint32(y));
			if (first == ListEnd)
				continue;
			// Unlike selectTriangles, nothing here remembers what was drawn, so a triangle listed
			// in several visited cells is written once for each.
			for (size_t i = first; CellTriLists[i] != ListEnd; ++i)
			{
				const CTriangle tri = unpackTriangle(Triangles[CellTriLists[i]]);
				*static_cast<CVector*>(vba.getVertexCoordPointer(3 * written)) = tri.V0;
				*static_cast<CVector*>(vba.getVertexCoordPointer(3 * written + 1)) = tri.V1;
				*static_cast<CVector*>(vba.getVertexCoordPointer(3 * written + 2)) = tri.V2;
				if (++written == batchSize)
				{
					// The buffer is unlocked before it is drawn and locked again for the next
					// batch. With batchSize = 100 and 250 triangles to write, this happens twice
					// and the last 50 are drawn after the loops.
					vba.unlock();
					draw(written);
					vb.lock(vba);
					written = 0;
				}
			}
		}
	}
	vba.unlock();
	if (written)
		draw(written);
	drv.setPolygonMode(oldMode);
}

// Refuses a record whose indices could lead outside their arrays, because the queries follow them
// without tests of their own. serial runs it on a temporary, before the live zone takes anything
// over.
template <class TIndex> void CPackedZoneT<TIndex>::checkRead(const IStream& f) const
{
	const size_t numVertices = Vertices.size();
	for (const TTri& t : Triangles)
		if (t.V0 >= numVertices || t.V1 >= numVertices || t.V2 >= numVertices)
			invalid(f);
	// A ListEnd in last place means that a run started anywhere in the array comes to an end
	// inside it.
	if (!CellTriLists.empty() && CellTriLists.back() != ListEnd)
		invalid(f);
	for (TIndex v : CellTriLists)
		if (v != ListEnd && v >= Triangles.size())
			invalid(f);
	// The product is taken in 64 bits, as 32 bits could wrap to a matching count: 65536 x 65536
	// would become 0 and agree with an empty grid.
	if (uint64(CellGrid.Width) * CellGrid.Height != CellGrid.Cells.size())
		invalid(f);
	// A run may start only at index 0 or right after a ListEnd, so a cell cannot point into the
	// middle of another cell's run.
	for (TIndex start : CellGrid.Cells)
		if (start != ListEnd && (start >= CellTriLists.size() || (start > 0 && CellTriLists[start - 1] != ListEnd)))
			invalid(f);
	// The queries divide by the cell size and walk cells from the box.
	if (!CellGrid.Cells.empty() && (!(CellSize > 0.f) || !std::isfinite(CellSize) || !finite(BBox.getCenter()) ||
	                                !finite(BBox.getHalfSize()) || !finite(GridOrigin) || !finite(PackScale)))
		invalid(f);
	// A query over the box rasterises it in cells, which the rasteriser takes within its bound.
	if (!CellGrid.Cells.empty() && !fitsRasteriser(BBox.getHalfSize() * 2.f, CellSize))
		invalid(f);
}

// Takes the arrays over by swapping instead of copying, which leaves the old ones in from.
// UnpackScale is not part of a record, so it is recomputed once PackScale has arrived.
template <class TIndex> void CPackedZoneT<TIndex>::assignFields(CPackedZoneT& from)
{
	BBox = from.BBox;
	ZoneCoordX = from.ZoneCoordX;
	ZoneCoordY = from.ZoneCoordY;
	Vertices.swap(from.Vertices);
	Triangles.swap(from.Triangles);
	CellTriLists.swap(from.CellTriLists);
	std::swap(CellGrid, from.CellGrid);
	CellSize = from.CellSize;
	GridOrigin = from.GridOrigin;
	PackScale = from.PackScale;
	computeUnpackScale();
}

// The member bodies are defined in this source file, so the two index types in use are
// instantiated explicitly; a further type would need its own line.
template class CPackedZoneT<uint32>;
template class CPackedZoneT<uint16>;

// Build.

uint32 CPackedZone32::addVertex(const CVector& v, CPackedZoneGrid<std::vector<uint32>>& vertexGrid)
{
	// Returns the index of a stored vertex with the same packed coordinates, or adds a new one.
	// The search covers just one cell of vertexGrid, which keeps it short; equal packed points
	// whose exact positions fall in different cells are stored twice, which costs room but changes
	// no triangle.
	const CVector rel((v.x - GridOrigin.x) * PackScale.x, (v.y - GridOrigin.y) * PackScale.y,
	                  (v.z - GridOrigin.z) * PackScale.z);
	// Inside the box rel is in [0, 1]; the clamps only keep a point of a loose shape box in.
	auto cell = [](float r, uint32 size)
	{
		// With size = 3, r = 0.5 gives 1.5 and cell 1, while r = 1 gives 3 and is pulled back to
		// cell 2. NaN fails the test below and lands in cell 0.
		const float c = float(size) * r;
		if (!(c > 0.f))
			return uint32(0);
		return c >= float(size) ? size - 1 : std::min(uint32(c), size - 1);
	};
	auto quantise = [](float r)
	{
		// The cast drops the fraction, so r = 0.5 gives 2047.5 and is stored as 2047.
		const float q = r * 4095.f;
		if (!(q > 0.f))
			return uint16(0);
		return q >= 4095.f ? uint16(4095) : uint16(q);
	};
	CPackedZoneVertex pv;
	pv.X = quantise(rel.x);
	pv.Y = quantise(rel.y);
	pv.Z = quantise(rel.z);
	std::vector<uint32>& list = vertexGrid(cell(rel.x, vertexGrid.Width), cell(rel.y, vertexGrid.Height));
	for (uint32 i : list)
		if (Vertices[i] == pv)
			return i;
	const uint32 index = uint32(Vertices.size());
	Vertices.push_back(pv);
	list.push_back(index);
	return index;
}

// Stores a triangle once and lists its index in each grid cell that its footprint covers. The
// footprint comes from the exact positions, not the packed ones. If it yields no rows, the
// triangle is dropped, although its vertices have been added by then.
void CPackedZone32::addTriangle(const CVector& a, const CVector& b, const CVector& c,
                                CPackedZoneGrid<std::vector<uint32>>& vertexGrid,
                                CPackedZoneGrid<std::vector<uint32>>& triangleGrid)
{
	TTri tri;
	tri.V0 = addVertex(a, vertexGrid);
	tri.V1 = addVertex(b, vertexGrid);
	tri.V2 = addVertex(c, vertexGrid);
	CPolygon2D poly;
	for (const CVector* p : {&a, &b, &c})
		poly.Vertices.emplace_back((p->x - GridOrigin.x) / CellSize, (p->y - GridOrigin.y) / CellSize);
	CPolygon2D::TRowBorders borders;
	sint32 minY = 0;
	poly.computeOuterBorders(borders, minY);
	if (borders.empty())
		return;
	const uint32 index = uint32(Triangles.size());
	Triangles.push_back(tri);
	for (size_t r = 0; r < borders.size(); ++r)
	{
		const sint64 y = sint64(minY) + sint64(r);
		if (y < 0)
			continue;
		if (y >= sint64(triangleGrid.Height))
			break;
		for (sint64 x = borders[r].first; x <= borders[r].second; ++x)
		{
			if (x < 0)
				continue;
			if (x >= sint64(triangleGrid.Width))
				break;
			triangleGrid(uint32(x), uint32(y)).push_back(index);
		}
	}
}

// Works in four stages: the box and the instances that count, the grid size and scales, the
// triangles sorted into per-cell lists, and those lists flattened into CellTriLists. On an early
// return the arrays and the grid are empty, so the queries come back with nothing.
void CPackedZone32::build(const std::vector<const CTessFace*>& leaves, float cellSize,
                          std::vector<CInstanceGroup*> instanceGroups, const CPackedZoneShapeCache& shapeCache,
                          const CAABBox& baseZoneBBox, sint32 zoneX, sint32 zoneY)
{
	vxassert(cellSize > 0);
	Vertices.clear();
	Triangles.clear();
	CellTriLists.clear();
	CellGrid.clear();
	if (leaves.empty() || !(cellSize > 0))
		return;

	// Begins at a real vertex, since a box begun at the origin would stretch to include it.
	BBox.setMinMax(leaves[0]->VBase->EndPos, leaves[0]->VBase->EndPos);
	for (const CTessFace* face : leaves)
	{
		BBox.extend(face->VBase->EndPos);
		BBox.extend(face->VLeft->EndPos);
		BBox.extend(face->VRight->EndPos);
	}
	// The instances are tested against this copy and not against BBox, which grows with each one
	// accepted. Testing against BBox would make the outcome depend on the order of the instances.
	CAABBox land = BBox;
	land.extend(baseZoneBBox.getMin());
	land.extend(baseZoneBBox.getMax());
	const CVector landMin = land.getMin(), landMax = land.getMax();

	std::vector<std::pair<const CPackedZoneShapeEntry*, CMatrix>> instances;
	for (CInstanceGroup* ig : instanceGroups)
	{
		if (!ig)
			continue;
		for (uint32 i = 0; i < ig->getNumInstance(); ++i)
		{
			const std::string& name = ig->getInstance(i).ShapeName;
			const std::string ext = toLower(CFile::getExtension(name));
			if (ext == "pacs_prim")
				continue;
			// Cache keys are looked up in lower case, and a name without an extension gets one:
			// Rock is looked up as rock.shape. An instance whose shape is not in the cache is left
			// out.
			std::string key = toLower(name);
			if (ext.empty())
				key += ".shape";
			const auto it = shapeCache.find(key);
			if (it == shapeCache.end())
				continue;
			CMatrix m;
			ig->getInstanceMatrix(i, m);
			const CAABBox box = CAABBox::transformAABBox(m, it->second.BBox);
			const CVector bmin = box.getMin(), bmax = box.getMax();
			if (landMax.x > bmin.x && landMax.y > bmin.y && landMin.y <= bmax.y && landMin.x <= bmax.x)
			{
				BBox.extend(bmin);
				BBox.extend(bmax);
				// The stored pointer refers into shapeCache, which therefore has to stay unchanged
				// until the triangles are added below.
				instances.emplace_back(&it->second, m);
			}
		}
	}

	const CVector bmin = BBox.getMin(), bmax = BBox.getMax();
	// Rounds up so that the last, partly used cell is kept: an extent of 5 with cells of 2 gives
	// 3. Using double lets an oversized count reach the limit test without wrapping.
	const double cellsX = std::ceil(double(bmax.x - bmin.x) / cellSize);
	const double cellsY = std::ceil(double(bmax.y - bmin.y) / cellSize);
	// Far more cells than any zone needs: a cell size or a box out of proportion, which neither the
	// queries' rasteriser nor the reader would take.
	const double most = double(1 << 26);
	// The limits are written as a negated "within bounds" test so that NaN counts are refused too.
	if (!(cellsX <= most && cellsY <= most && cellsX * cellsY <= most) || !fitsRasteriser(bmax - bmin, cellSize))
	{
		vxwarning("CPackedZone32::build: %g x %g cells of %g, not built", cellsX, cellsY, double(cellSize));
		return;
	}
	const uint32 width = uint32(cellsX);
	const uint32 height = uint32(cellsY);
	const float heightExtent = bmax.z - bmin.z;
	if (width == 0 || height == 0)
		return;

	CellGrid.init(width, height, ListEnd);
	CPackedZoneGrid<std::vector<uint32>> vertexGrid, triangleGrid;
	vertexGrid.init(width, height, {});
	triangleGrid.init(width, height, {});
	CellSize = cellSize;
	GridOrigin = bmin;
	// Scales by whole cells and not by the extent of the box: 3 cells of 2 give 1/6 even if the
	// box is only 5 wide. That way the scaled coordinate times the width is the cell number. A
	// flat zone gets a z scale of 0, which avoids a division by zero.
	PackScale = CVector(1.f / (float(width) * cellSize), 1.f / (float(height) * cellSize),
	                    heightExtent == 0.f ? 0.f : 1.f / heightExtent);

	for (const CTessFace* face : leaves)
		addTriangle(face->VBase->EndPos, face->VLeft->EndPos, face->VRight->EndPos, vertexGrid, triangleGrid);
	for (const auto& inst : instances)
		for (const CTriangle& t : inst.first->Triangles)
			addTriangle(inst.second.mulPoint(t.V0), inst.second.mulPoint(t.V1), inst.second.mulPoint(t.V2), vertexGrid,
			            triangleGrid);

	for (uint32 y = 0; y < height; ++y)
		for (uint32 x = 0; x < width; ++x)
		{
			std::vector<uint32>& list = triangleGrid(x, y);
			if (list.empty())
				continue;
			// The start is taken before the run is appended. Lists {0, 2} and {2} become 0, 2,
			// ListEnd, 2, ListEnd, and their cells hold 0 and 3. A cell with no triangles keeps
			// the ListEnd it was initialised with.
			CellGrid(x, y) = uint32(CellTriLists.size());
			// Triangles are added in index order, so each run is already ascending.
			std::sort(list.begin(), list.end());
			CellTriLists.insert(CellTriLists.end(), list.begin(), list.end());
			CellTriLists.push_back(ListEnd);
		}
	ZoneCoordX = zoneX;
	ZoneCoordY = zoneY;
	computeUnpackScale();
}

// Returns null when a count does not fit, so the caller must be ready to keep the 32-bit form.
CSmartPtr<CPackedZone16> CPackedZone32::toPackedZone16() const
{
	// 0xFFFF is the 16-bit ListEnd; a size past 65535 could not be stored in the 16-bit record.
	if (Vertices.size() > 65535 || Triangles.size() > 65534 || CellTriLists.size() > 65534 || CellGrid.Width > 65535 ||
	    CellGrid.Height > 65535)
		return nullptr;
	CSmartPtr<CPackedZone16> pz(new CPackedZone16);
	pz->BBox = BBox;
	pz->Vertices = Vertices;
	pz->CellSize = CellSize;
	pz->GridOrigin = GridOrigin;
	pz->PackScale = PackScale;
	pz->ZoneCoordX = ZoneCoordX;
	pz->ZoneCoordY = ZoneCoordY;
	pz->Triangles.resize(Triangles.size());
	for (size_t i = 0; i < Triangles.size(); ++i)
	{
		pz->Triangles[i].V0 = uint16(Triangles[i].V0);
		pz->Triangles[i].V1 = uint16(Triangles[i].V1);
		pz->Triangles[i].V2 = uint16(Triangles[i].V2);
	}
	// The cast has to turn the 32-bit ListEnd into 0xFFFF, which requires its low 16 bits to be
	// all ones. Triangle indices stop at 65533 and cannot be mistaken for it.
	pz->CellTriLists.resize(CellTriLists.size());
	for (size_t i = 0; i < CellTriLists.size(); ++i)
		pz->CellTriLists[i] = uint16(CellTriLists[i]);
	pz->CellGrid.Width = CellGrid.Width;
	pz->CellGrid.Height = CellGrid.Height;
	pz->CellGrid.Cells.resize(CellGrid.Cells.size());
	for (size_t i = 0; i < CellGrid.Cells.size(); ++i)
		pz->CellGrid.Cells[i] = uint16(CellGrid.Cells[i]);
	pz->computeUnpackScale();
	return pz;
}

// Records.

void CPackedZone32::serial(IStream& f)
{
	// Reading fills a temporary that replaces this zone only after checkRead has accepted it, so a
	// refused record leaves the zone as it was. The order of the calls below is the record layout,
	// for reading and writing alike.
	f.serialVersion(0);
	CPackedZone32 read;
	CPackedZone32& z = f.isReading() ? read : *this;
	f.serial(z.BBox);
	f.serialCont(z.Vertices);
	f.serialCont(z.Triangles);
	f.serialCont(z.CellTriLists);
	f.serialCont(z.CellGrid.Cells);
	f.serial(z.CellGrid.Width);
	f.serial(z.CellGrid.Height);
	f.serial(z.CellSize);
	f.serial(z.GridOrigin);
	f.serial(z.PackScale);
	f.serial(z.ZoneCoordX);
	f.serial(z.ZoneCoordY);
	if (f.isReading())
	{
		read.checkRead(f);
		assignFields(read);
	}
}

void CPackedZone16::serial(IStream& f)
{
	// Tested before anything is written, so a refusal leaves no partial record. The sides are cut
	// to 16 bits further down.
	if (!f.isReading() && (CellGrid.Width > 65535 || CellGrid.Height > 65535))
		throw EStream(f, "CPackedZone16: a grid over 65535 cells a side cannot be stored");
	f.serialVersion(0);
	CPackedZone16 read;
	CPackedZone16& z = f.isReading() ? read : *this;
	f.serial(z.BBox);

	std::vector<uint16> values;
	if (!f.isReading())
	{
		// Coordinates are stored axis by axis: vertices (1, 2, 3) and (4, 5, 6) go out as 1, 4, 2,
		// 5, 3, 6. The reader takes n as a third of the count and finds Y at n + i and Z at 2n +
		// i.
		values.reserve(z.Vertices.size() * 3);
		for (const CPackedZoneVertex& v : z.Vertices)
			values.push_back(v.X);
		for (const CPackedZoneVertex& v : z.Vertices)
			values.push_back(v.Y);
		for (const CPackedZoneVertex& v : z.Vertices)
			values.push_back(v.Z);
	}
	CVectorPacker().serialPackedVector16(values, f, CoordWidths);
	if (f.isReading())
	{
		const size_t n = values.size() / 3;
		z.Vertices.resize(n);
		for (size_t i = 0; i < n; ++i)
		{
			z.Vertices[i].X = values[i];
			z.Vertices[i].Y = values[n + i];
			z.Vertices[i].Z = values[2 * n + i];
		}
	}

	// The vector is reused for the triangle indices, so the coordinates must go first or they
	// would be written again in front.
	values.clear();
	if (!f.isReading())
		for (const TTri& t : z.Triangles)
			values.insert(values.end(), {t.V0, t.V1, t.V2});
	CVectorPacker().serialPackedVector16(values, f, IndexWidths);
	if (f.isReading())
	{
		z.Triangles.resize(values.size() / 3);
		for (size_t i = 0; i < z.Triangles.size(); ++i)
		{
			z.Triangles[i].V0 = values[3 * i];
			z.Triangles[i].V1 = values[3 * i + 1];
			z.Triangles[i].V2 = values[3 * i + 2];
		}
	}

	CVectorPacker().serialPackedVector16(z.CellTriLists, f, IndexWidths);
	uint16 width = uint16(z.CellGrid.Width), height = uint16(z.CellGrid.Height);
	f.serial(width);
	f.serial(height);
	CVectorPacker().serialPackedVector16(z.CellGrid.Cells, f, IndexWidths);
	if (f.isReading())
	{
		if (z.CellGrid.Cells.size() != size_t(width) * height)
			invalid(f);
		z.CellGrid.Width = width;
		z.CellGrid.Height = height;
	}
	f.serial(z.CellSize);
	f.serial(z.GridOrigin);
	f.serial(z.PackScale);
	f.serial(z.ZoneCoordX);
	f.serial(z.ZoneCoordY);
	if (f.isReading())
	{
		read.checkRead(f);
		assignFields(read);
	}
}

// Rasters.

void computeRastersUnion(const CPolygon2D::TRowBorders& inRaster0, sint32 minY0,
                         const CPolygon2D::TRowBorders& inRaster1, sint32 minY1, CPolygon2D::TRowBorders& outRaster,
                         sint32& outMinY)
{
	// The output is overwritten before the inputs have been read through, so it must not be the
	// same object as either.
	vxassert(&outRaster != &inRaster0);
	vxassert(&outRaster != &inRaster1);
	if (inRaster0.empty() && inRaster1.empty())
	{
		outRaster.clear();
		outMinY = -1;
		return;
	}
	if (inRaster1.empty())
	{
		outRaster = inRaster0;
		outMinY = minY0;
		return;
	}
	if (inRaster0.empty())
	{
		outRaster = inRaster1;
		outMinY = minY1;
		return;
	}
	const sint64 first = std::min(minY0, minY1);
	// Rows 2 to 4 joined with rows 4 to 7 give first = 2, end = 8 and six output rows. The sums
	// are 64-bit because a row number near the sint32 limit plus a size could overflow.
	const sint64 end = std::max(sint64(minY0) + sint64(inRaster0.size()), sint64(minY1) + sint64(inRaster1.size()));
	outMinY = sint32(first);
	// Each row starts as an empty span, which the first min and max replace. A row between two
	// rasters that do not touch stays empty, and loops over it do nothing.
	outRaster.assign(size_t(end - first), std::make_pair(sint32(INT_MAX), sint32(INT_MIN)));
	auto unite = [&](const CPolygon2D::TRowBorders& in, sint32 minY)
	{
		for (size_t r = 0; r < in.size(); ++r)
		{
			// An empty input row adds nothing.
			if (in[r].first > in[r].second)
				continue;
			// The result has one span per row, so a gap is filled: (1, 2) and (5, 6) become (1,
			// 6).
			std::pair<sint32, sint32>& row = outRaster[size_t(sint64(minY) + sint64(r) - first)];
			row.first = std::min(row.first, in[r].first);
			row.second = std::max(row.second, in[r].second);
		}
	};
	unite(inRaster0, minY0);
	unite(inRaster1, minY1);
}

void addQuadToRaster(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3,
                     CPolygon2D::TRowBorders& raster, sint32& minY, float cellSize)
{
	// cellSize must not be zero. The corners are scaled to cells and must already be relative to
	// the grid origin.
	const float scale = 1.f / cellSize;
	CPolygon2D poly;
	for (const CVector* p : {&p0, &p1, &p2, &p3})
		poly.Vertices.emplace_back(p->x * scale, p->y * scale);
	CPolygon2D::TRowBorders quad;
	sint32 quadMinY = 0;
	poly.computeOuterBorders(quad, quadMinY);
	CPolygon2D::TRowBorders united;
	sint32 unitedMinY = 0;
	// The union goes to a separate raster and is swapped in afterwards, because
	// computeRastersUnion may not write to one of its inputs.
	computeRastersUnion(raster, minY, quad, quadMinY, united, unitedMinY);
	raster.swap(united);
	minY = unitedMinY;
}

} // namespace VX3D

/*
 * Stores a triangle mesh in its own space and answers two queries on it: how far a camera volume
 * can travel, and which triangles receive a shadow. build copies the geometry and sorts the
 * triangles into a static grid over x and y. Both queries bring their volume into mesh space and
 * take candidate triangles from the grid before testing them more closely. The grid has a fixed
 * order of use: create, add for each triangle, compile, then select.
 */
#include "vyx/3d/visual_collision_mesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vyx/3d/driver.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/material.h"
#include "vyx/3d/shadow_map.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/plane.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Scratch of the queries, shared by every mesh of a thread and kept until the thread ends.
thread_local std::vector<uint16> CameraSelection;
thread_local std::vector<uint16> ShadowSelection;
thread_local std::vector<uint8> VertexClipCodes;

// A cell bound: the value clamped to [lo, hi] before it becomes an integer (NaN gives lo).
sint32 clampCell(float v, sint32 lo, sint32 hi)
{
	// Compared as floats because converting a float beyond the integer's range is undefined: with
	// bounds 0 and 15, 1e20 returns 15 without being converted.
	if (!(v >= float(lo)))
		return lo;
	if (v >= float(hi))
		return hi;
	return sint32(v);
}

CAABBox boxOfPoints(const CVector& first, const CVector* others, size_t count)
{
	// Starts as a zero-size box on the first point, so only the given points shape it. With a
	// count of 0, others is not read.
	CAABBox box;
	box.setCenter(first);
	box.setHalfSize(CVector(0.f, 0.f, 0.f));
	for (size_t i = 0; i < count; ++i)
		box.extend(others[i]);
	return box;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Static grid

void CVisualCollisionMesh::CStaticGrid::create(uint32 nbQuads, uint32 nbElts, const CAABBox& gridBBox)
{
	// A power of two is required because cells are addressed as x + (y << _SizeLog2).
	vxassert(nbQuads > 0 && isPowerOf2(sint32(nbQuads)));
	_Size = nbQuads;
	_SizeLog2 = ceilLog2(nbQuads);
	_Cells.assign(size_t(nbQuads) * nbQuads, CCell());
	_CellData.clear();
	_EltBoxes.assign(nbElts, CEltBox());
	_EltStamp.clear();
	_GridDataSize = 0;
	_Origin = gridBBox.getMin();
	// Holds the extent first and is then turned into cells per unit: 16 cells over 32 units give
	// 0.5.
	_CellScale = gridBBox.getMax() - gridBBox.getMin();
	// Along an axis without extent every box falls into cell 0.
	_CellScale.x = _CellScale.x > 0.f ? float(nbQuads) / _CellScale.x : 0.f;
	_CellScale.y = _CellScale.y > 0.f ? float(nbQuads) / _CellScale.y : 0.f;
	_QueryStamp = 0;
}

// Returns a half-open range that covers at least one cell per axis. With 0.5 cells per unit and
// the origin at 0, a box from 3 to 5 spans 1.5 to 2.5 and gets cells 1 and 2, while a flat box at
// 4 gets cell 2. Boxes beyond the grid fall into its border cells.
CVisualCollisionMesh::CStaticGrid::CEltBox CVisualCollisionMesh::CStaticGrid::cellRange(const CAABBox& bbox) const
{
	const CVector mn = bbox.getMin() - _Origin, mx = bbox.getMax() - _Origin;
	const sint32 size = sint32(_Size);
	CEltBox r;
	const sint32 x0 = clampCell(std::floor(_CellScale.x * mn.x), 0, size - 1);
	const sint32 y0 = clampCell(std::floor(_CellScale.y * mn.y), 0, size - 1);
	r.X0 = uint32(x0);
	r.Y0 = uint32(y0);
	r.X1 = uint32(clampCell(std::ceil(_CellScale.x * mx.x), x0 + 1, size));
	r.Y1 = uint32(clampCell(std::ceil(_CellScale.y * mx.y), y0 + 1, size));
	return r;
}

// First of two passes: it only counts how many ids each cell will hold. Call it once per id,
// because a second call would reserve room again while compile uses the last range only.
void CVisualCollisionMesh::CStaticGrid::add(uint16 id, const CAABBox& bbox)
{
	vxassert(id < _EltBoxes.size() && _Size > 0);
	if (id >= _EltBoxes.size() || _Size == 0)
		return;
	const CEltBox r = cellRange(bbox);
	_EltBoxes[id] = r;
	for (uint32 y = r.Y0; y < r.Y1; ++y)
		for (uint32 x = r.X0; x < r.X1; ++x)
			++_Cells[x + (y << _SizeLog2)].Count;
	_GridDataSize += (r.X1 - r.X0) * (r.Y1 - r.Y0);
}

// Second pass: turns the counts into start offsets in one packed array and then writes the ids.
// Counts of 2, 0 and 3 give starts 0, 2 and 2 and a total of 5.
void CVisualCollisionMesh::CStaticGrid::compile()
{
	_CellData.resize(_GridDataSize);
	uint32 idx = 0;
	for (CCell& cell : _Cells)
	{
		cell.Start = idx;
		idx += cell.Count;
		// From here Count is the write position inside the cell, and it climbs back to its old
		// value as the ids are written.
		cell.Count = 0;
	}
	vxassert(_GridDataSize == idx);
	for (size_t id = 0; id < _EltBoxes.size(); ++id)
	{
		const CEltBox& r = _EltBoxes[id];
		for (uint32 y = r.Y0; y < r.Y1; ++y)
			for (uint32 x = r.X0; x < r.X1; ++x)
			{
				CCell& cell = _Cells[x + (y << _SizeLog2)];
				_CellData[cell.Start + cell.Count] = uint16(id);
				++cell.Count;
			}
	}
	_EltStamp.assign(_EltBoxes.size(), 0);
	// With the boxes gone add refuses every id, so refilling the grid has to begin with create.
	_EltBoxes.clear();
	_EltBoxes.shrink_to_fit();
}

// Returns how many ids were written to the front of selection; what lies behind them is left from
// earlier queries. The vector grows to the element count and is not shrunk, so n cannot run past
// its end.
uint32 CVisualCollisionMesh::CStaticGrid::select(const CAABBox& bbox, std::vector<uint16>& selection)
{
	if (selection.size() < _EltStamp.size())
		selection.resize(_EltStamp.size(), 0);
	if (_Size == 0 || _EltStamp.empty())
		return 0;
	// A wrapped stamp would match elements stamped long ago.
	if (++_QueryStamp == 0)
	{
		std::fill(_EltStamp.begin(), _EltStamp.end(), 0);
		// Not 0, because the stamps were just reset to 0 and every element would then look already
		// selected.
		_QueryStamp = 1;
	}
	const CEltBox r = cellRange(bbox);
	uint32 n = 0;
	for (uint32 y = r.Y0; y < r.Y1; ++y)
		for (uint32 x = r.X0; x < r.X1; ++x)
		{
			const CCell& cell = _Cells[x + (y << _SizeLog2)];
			for (uint32 i = 0; i < cell.Count; ++i)
			{
				const uint16 id = _CellData[cell.Start + i];
				// An element can lie in several cells. Its stamp lets it into the selection once
				// per query, without a search through the ids found so far.
				if (_EltStamp[id] != _QueryStamp)
				{
					_EltStamp[id] = _QueryStamp;
					selection[n++] = id;
				}
			}
		}
	return n;
}

// Gives an empty list for a cell outside the grid, and also between add and compile, when counts
// exist but _CellData is still empty.
std::vector<uint16> CVisualCollisionMesh::CStaticGrid::getCell(uint32 x, uint32 y) const
{
	if (x >= _Size || y >= _Size)
		return {};
	const CCell& cell = _Cells[x + (y << _SizeLog2)];
	if (cell.Start + cell.Count > _CellData.size())
		return {};
	return std::vector<uint16>(_CellData.begin() + cell.Start, _CellData.begin() + cell.Start + cell.Count);
}

// ---------------------------------------------------------------------------------------------
// Mesh

bool CVisualCollisionMesh::build(const std::vector<CVector>& vertices, const std::vector<uint32>& triangles,
                                 CVertexBuffer& vbForShadowRender)
{
	// The checks come before the first write, so a rejected mesh leaves the earlier contents as
	// they were. The size limits also bound the narrowing to uint16 of vertex indices and triangle
	// ids below.
	if (vertices.empty() || triangles.empty() || vertices.size() > MaxVertices || triangles.size() > MaxIndices)
		return false;
	// The indices come from shape files: each must name a vertex.
	for (uint32 index : triangles)
		if (index >= vertices.size())
			return false;

	_CollisionVertices = vertices;
	_CollisionTriangles.resize(triangles.size());
	for (size_t i = 0; i < triangles.size(); ++i)
		_CollisionTriangles[i] = uint16(triangles[i]);

	const CAABBox meshBox = boxOfPoints(vertices[0], vertices.data() + 1, vertices.size() - 1);
	// Trailing indices that make no triangle are kept but not indexed.
	const uint32 numTris = uint32(triangles.size() / 3);
	// Seven indices, for example, give two triangles, and the last index is left out of the grid.
	_TriangleGrid.create(16, numTris, meshBox);
	for (uint32 i = 0; i < numTris; ++i)
	{
		const CVector corners[2] = {vertices[triangles[3 * i + 1]], vertices[triangles[3 * i + 2]]};
		_TriangleGrid.add(uint16(i), boxOfPoints(vertices[triangles[3 * i]], corners, 2));
	}
	_TriangleGrid.compile();

	// Must hold its vertices in the same order as the vertices argument, since receiveShadowMap
	// draws it with indices taken from _CollisionTriangles.
	_ShadowVertexBuffer = &vbForShadowRender;
	return true;
}

CAABBox CVisualCollisionMesh::computeWorldBBox(const CMatrix& instanceMatrix) const
{
	CAABBox box;
	if (_CollisionVertices.empty())
		return box;
	box.setCenter(instanceMatrix.mulPoint(_CollisionVertices[0]));
	for (size_t i = 1; i < _CollisionVertices.size(); ++i)
		box.extend(instanceMatrix.mulPoint(_CollisionVertices[i]));
	return box;
}

// Works in mesh space, so the volume is transformed once instead of every triangle. Distance and
// length are both local, so a uniform scale in the instance matrix cancels out of the fraction.
float CVisualCollisionMesh::getCameraCollision(const CMatrix& instanceMatrix, const CCameraCollisionVolume& volume)
{
	CCameraCollisionVolume local;
	local.buildTransformed(volume, instanceMatrix.inverted());
	const uint32 n = _TriangleGrid.select(local.BBox, CameraSelection);
	float d2 = FLT_MAX;
	for (uint32 i = 0; i < n; ++i)
	{
		const uint16* tri = &_CollisionTriangles[size_t(CameraSelection[i]) * 3];
		local.minimizeSqrDistance(_CollisionVertices[tri[0]], _CollisionVertices[tri[1]], _CollisionVertices[tri[2]],
		                          d2);
	}
	// FLT_MAX means that no triangle lowered the distance, and a zero length would divide by zero;
	// both count as no hit. Otherwise a d2 of 9 with a length of 12 gives 3 / 12 = 0.25.
	if (d2 == FLT_MAX || !(local.Length > 0.f))
		return 1.f;
	return std::min(1.f, std::sqrt(d2) / local.Length);
}

void CVisualCollisionMesh::receiveShadowMap(const CMatrix& instanceMatrix, const CShadowProjectionContext& context)
{
	if (_CollisionVertices.empty() || _ShadowVertexBuffer == 0)
		return;
	vxassert(context.Driver && context.ShadowMap && context.Projector && context.Material && context.IndexBuffer);
	if (!context.Driver || !context.ShadowMap || !context.Projector || !context.Material || !context.IndexBuffer)
		return;

	const CMatrix invInstance = instanceMatrix.inverted();
	// The box may take in more triangles than the shadow touches; the clip codes below thin them
	// out.
	const CAABBox localBox = CAABBox::transformAABBox(invInstance, context.ShadowWorldBB);
	const uint32 n = _TriangleGrid.select(localBox, ShadowSelection);
	if (n == 0)
		return;

	if (VertexClipCodes.size() < _CollisionVertices.size())
		VertexClipCodes.resize(_CollisionVertices.size());
	// Codes depend on this mesh and this shadow map, so those of the last call must go. Only the
	// part this mesh uses is cleared, as the vector may be longer.
	std::fill(VertexClipCodes.begin(), VertexClipCodes.begin() + sint32(_CollisionVertices.size()), 0);

	// The map's planes are relative to the caster: carried into the mesh's space.
	CPlane planes[7];
	// Seven at most, because a code has eight bits and 0x80 is the mark for computed. Further
	// planes are ignored, which only lets more triangles through.
	const uint32 numPlanes = uint32(std::min<size_t>(7, context.ShadowMap->ClipPlanes.size()));
	CMatrix toLocal, fromCaster;
	fromCaster.identity();
	fromCaster.setPos(-context.CasterPos);
	// Takes a mesh point to the world and then relative to the caster: with the caster at x = 100,
	// a vertex at world x = 103 arrives at 3.
	toLocal.setMulMatrix(fromCaster, instanceMatrix);
	for (uint32 p = 0; p < numPlanes; ++p)
		planes[p] = context.ShadowMap->ClipPlanes[p] * toLocal;

	CIndexBuffer& ib = *context.IndexBuffer;
	ib.setFormat(CIndexBuffer::Indices16);
	// Makes room for the case where no triangle is dropped. The buffer is shared between meshes
	// and only grows here.
	if (ib.getNumIndexes() < 3 * n)
		ib.setNumIndexes(3 * n);
	uint32 written = 0;
	{
		CIndexBufferReadWrite iba;
		ib.lock(iba);
		vxassert(iba.getFormat() == CIndexBuffer::Indices16);
		uint16* dest = static_cast<uint16*>(iba.getPtr());
		if (iba.getFormat() != CIndexBuffer::Indices16 || !dest)
			return;
		for (uint32 i = 0; i < n; ++i)
		{
			const uint16* tri = &_CollisionTriangles[size_t(ShadowSelection[i]) * 3];
			// Collects the planes that all three corners are outside of. Codes 0x81, 0x83 and 0x85
			// leave 0x01, so the triangle is dropped; 0x81, 0x82 and 0x80 leave 0, so it is kept
			// even if it misses the shadow.
			uint8 shared = 0x7f;
			for (uint32 c = 0; c < 3; ++c)
			{
				uint8& code = VertexClipCodes[tri[c]];
				if (code == 0)
				{
					const CVector& v = _CollisionVertices[tri[c]];
					for (uint32 p = 0; p < numPlanes; ++p)
						if (planes[p] * v > 0.f)
							code |= uint8(1u << p);
					// Makes the code nonzero even for a vertex inside every plane, so triangles
					// sharing the vertex do not compute it again.
					code |= 0x80;
				}
				shared &= code;
			}
			// Wholly outside one plane: dropped.
			if ((shared & 0x7f) != 0)
				continue;
			dest[written++] = tri[0];
			dest[written++] = tri[1];
			dest[written++] = tri[2];
		}
	}
	if (written == 0)
		return;
	IDriver& driver = *context.Driver;
	// The indices name vertices in mesh space, so the instance matrix has to be the model matrix
	// for this draw.
	driver.setupModelMatrix(instanceMatrix);
	context.Projector->applyToMaterial(instanceMatrix, *context.Material);
	driver.activeVertexBuffer(*_ShadowVertexBuffer);
	driver.activeIndexBuffer(ib);
	driver.renderTriangles(*context.Material, 0, written / 3);
}

} // namespace VX3D

// The polygon shadow receiver: shared vertices, triangles in a quad grid, shadow draws, clipped
// triangles under a polygon and camera collision.
#include "vyx/3d/shadow_poly_receiver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "vyx/3d/camera_collision_volume.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/material.h"
#include "vyx/3d/shadow_map.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/vector_lanes.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// The limit leaves bit 7 of a vertex's 8-bit ClipFlags free: planes take bits 0 to 6, and 0x80
// marks the flags as computed.
const uint32 MaxClipPlanes = 7;
// VBIdx is 16-bit signed: a batch writes at most this many vertices.
const uint32 MaxBatchVertices = 32767;

// Scratch lists shared by every receiver (rendering thread only).
std::vector<CPlane>& worldPlanes()
{
	static std::vector<CPlane> list;
	return list;
}

std::vector<uint32>& selectionShape()
{
	static std::vector<uint32> list;
	return list;
}

// The position in this list is the vertex's index in the current batch, so its size is also the
// next free place in the vertex buffer.
std::vector<uint32>& writtenVertices()
{
	static std::vector<uint32> list;
	return list;
}

bool isValidDouble(float v)
{
	return std::isfinite(v);
}

} // namespace

// The grid stays empty until a selection needs it. New triangles wait in a pending list, and the
// vertex and index buffers are refilled for each shadow drawn.
CShadowPolyReceiver::CShadowPolyReceiver(uint32 quadGridSize, float quadGridCellSize) : _TriangleGrid(16)
{
	_Vertices.reserve(64);
	_FreeVertexIds.reserve(64);
	_Triangles.reserve(64);
	_FreeTriangleIds.reserve(64);
	_TriangleGrid.create(quadGridSize, quadGridCellSize);

	_VB.setVertexFormat(CVertexBuffer::PositionFlag);
	_VB.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
	_VB.setName("CShadowPolyReceiver");
	_IB.setFormat(CIndexBuffer::Indices16);
	_IB.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
	if (_IB.getName().empty())
		_IB.setName("CShadowPolyReceiver");
}

// Returns the triangle's id, or NoTriangle when a coordinate is not finite or a vertex would
// exceed its use limit. Both refusals come before the first change, so there is nothing to undo.
// Corners at equal positions share one vertex, and the triangle reaches the grid only at the next
// flush.
uint32 CShadowPolyReceiver::insertTriangle(const CTriangle& tri)
{
	const CVector* corners[3] = {&tri.V0, &tri.V1, &tri.V2};

	// Positions are found by value: a NaN would never find itself.
	for (int c = 0; c < 3; ++c)
		if (!isValidDouble(corners[c]->x) || !isValidDouble(corners[c]->y) || !isValidDouble(corners[c]->z))
		{
			vxassert(isValidDouble(corners[c]->x) && isValidDouble(corners[c]->y) && isValidDouble(corners[c]->z));
			return NoTriangle;
		}

	// The three probes start together: their first slots, then the vertices those hold, are
	// fetched before any is compared.
	uint32 hash[3], stop[3];
	for (int c = 0; c < 3; ++c)
		hash[c] = hashOf(*corners[c]);
	if (!_VertexTable.empty())
	{
		const uint32 mask = uint32(_VertexTable.size() - 1);
		for (int c = 0; c < 3; ++c)
			__builtin_prefetch(&_VertexTable[hash[c] & mask]);
		for (int c = 0; c < 3; ++c)
		{
			// The hash is compared before the vertex is fetched, so a slot held by some other
			// position costs no extra memory access.
			const CVertexSlot& first = _VertexTable[hash[c] & mask];
			if (first.Id != NoVertex && first.Hash == hash[c])
				__builtin_prefetch(&_Vertices[first.Id]);
		}
	}

	// A vertex never reaches a 256th use: such a triangle is refused before anything changes.
	uint32 found[3];
	for (int c = 0; c < 3; ++c)
	{
		found[c] = findVertex(*corners[c], hash[c], stop[c]);
		if (found[c] == NoVertex)
			continue;
		// Corners of this triangle at the same position each add a use. With a limit of 255, a
		// vertex at 254 that serves two corners would reach 256, so the triangle is refused.
		uint32 uses = 0;
		for (int o = 0; o < 3; ++o)
			if (*corners[o] == *corners[c])
				++uses;
		if (uint32(_Vertices[found[c]].RefCount) + uses > VX3D_SPR_MAX_REF_COUNT)
		{
			vxassert(_Vertices[found[c]].RefCount < VX3D_SPR_MAX_REF_COUNT);
			return NoTriangle;
		}
	}

	// Ids of removed triangles are reused first, so _Triangles grows only when none is free. The
	// index buffer is sized with it, at three indexes per slot.
	uint32 id;
	if (!_FreeTriangleIds.empty())
	{
		id = _FreeTriangleIds.back();
		_FreeTriangleIds.pop_back();
	}
	else
	{
		_Triangles.emplace_back();
		id = uint32(_Triangles.size() - 1);
		_IB.setNumIndexes(uint32(3 * _Triangles.size()));
	}

	// The probed slots are valid only for a table of this size. If mapping one corner makes the
	// table grow, the corners after it must start from their own hash again.
	const size_t probedTableSize = _VertexTable.size();
	CTriangleId triId;
	for (int c = 0; c < 3; ++c)
	{
		// A corner may repeat an earlier one of the same triangle, new until then; no other
		// vertex holds a new corner's position.
		uint32 vid = found[c];
		for (int o = 0; o < c && vid == NoVertex; ++o)
			if (*corners[o] == *corners[c])
				vid = triId.Vertex[o];
		if (vid == NoVertex)
		{
			vid = newVertex(*corners[c]);
			// Only entries were made since its probe: unless the table grew, the slot it stopped
			// on is still where a new probe would look for room.
			mapVertex(vid, hash[c], _VertexTable.size() == probedTableSize ? stop[c] : NoVertex);
		}
		// Below 255 uses: checked above for a found vertex, at most 3 for a new one.
		++_Vertices[vid].RefCount;
		// The slot stores ids and not pointers, because a later newVertex may reallocate
		// _Vertices.
		triId.Vertex[c] = vid;
	}

	CVector boxMin, boxMax;
	boxCornersOf(tri.V0, tri.V1, tri.V2, boxMin, boxMax);
	CTriangleSlot& slot = _Triangles[id];
	// Pending is the triangle's index in _PendingTriangles, which lets removeTriangle find the
	// entry without a search.
	slot.Pending = uint32(_PendingTriangles.size());
	slot.Tri = triId;
	_PendingTriangles.push_back({id, boxMin, boxMax});
	return id;
}

// Handles a triangle in either of its two states, still pending or already in the grid. With
// asserts off, an id out of range or one already removed changes nothing.
void CShadowPolyReceiver::removeTriangle(uint32 id)
{
	vxassert(id<_Triangles.size());
	if (id >= _Triangles.size())
		return;
	CTriangleSlot& slot = _Triangles[id];
	vxassert(slot.It!=_TriangleGrid.end() || slot.Pending!=NoTriangle);
	if (slot.Pending != NoTriangle)
	{
		// The entry is only marked, since erasing it would shift the ones behind it and spoil the
		// Pending index held in their slots.
		_PendingTriangles[slot.Pending].Id = NoTriangle;
		slot.Pending = NoTriangle;
		releaseTriangleVertices(slot.Tri);
		_FreeTriangleIds.push_back(id);
		// The removed ones leave the list once they are the greater part of it.
		if (++_NumDroppedPending > 64 && 2 * _NumDroppedPending > _PendingTriangles.size())
		{
			size_t kept = 0;
			for (const CPendingTriangle& p : _PendingTriangles)
				if (p.Id != NoTriangle)
				{
					// Compacting moves entries, so each kept triangle gets its new index. With 65
					// removed, a list of 129 is compacted (130 > 129), while one of 130 is not.
					_Triangles[p.Id].Pending = uint32(kept);
					_PendingTriangles[kept++] = p;
				}
			_PendingTriangles.resize(kept);
			_NumDroppedPending = 0;
		}
		return;
	}
	if (slot.It == _TriangleGrid.end())
		return;
	releaseTriangleVertices(slot.Tri);
	_TriangleGrid.erase(slot.It);
	// Resetting the iterator is what makes a second removal of this id return early, and it leaves
	// the slot ready for reuse.
	slot.It = _TriangleGrid.end();
	_FreeTriangleIds.push_back(id);
}

// Gives back one use per corner and frees the vertices that reach zero. The hash must be that of
// the stored position, since it leads to the table slot to clear.
void CShadowPolyReceiver::releaseTriangleVertices(const CTriangleId& tri)
{
	// The three vertices are fetched together, then the table slots of those about to be freed.
	for (uint32 v : tri.Vertex)
		__builtin_prefetch(&_Vertices[v]);
	uint32 hash[3];
	bool hashed[3];
	const uint32 mask = uint32(_VertexTable.size() - 1);
	for (int c = 0; c < 3; ++c)
	{
		const CReceiverVertex& v = _Vertices[tri.Vertex[c]];
		// Only a vertex on its last use needs its hash. One that fills two corners has a count of
		// 2 or more here, so if it is freed below, its hash is computed then.
		hashed[c] = v.RefCount == 1 && !_VertexTable.empty();
		if (hashed[c])
		{
			hash[c] = hashOf(v.Pos);
			__builtin_prefetch(&_VertexTable[hash[c] & mask]);
		}
	}
	for (int c = 0; c < 3; ++c)
	{
		const uint32 id = tri.Vertex[c];
		CReceiverVertex& v = _Vertices[id];
		vxassert(v.RefCount>0);
		if (v.RefCount == 0 || --v.RefCount > 0)
			continue;
		_FreeVertexIds.push_back(id);
		unmapVertex(id, hashed[c] ? hash[c] : hashOf(v.Pos));
	}
}

// Moves the waiting triangles into the grid. Every selection in this file calls it first,
// otherwise triangles added since the last one would be missed. A triangle added and removed
// between two selections never touches the grid.
void CShadowPolyReceiver::flushPendingTriangles()
{
	for (const CPendingTriangle& p : _PendingTriangles)
		if (p.Id != NoTriangle)
		{
			CTriangleSlot& slot = _Triangles[p.Id];
			slot.It = _TriangleGrid.insert(p.Min, p.Max, slot.Tri);
			slot.Pending = NoTriangle;
		}
	_PendingTriangles.clear();
	_NumDroppedPending = 0;
}

// Makes a new vertex even when the position is already known. In that case the table keeps the
// earlier id, so later triangles go on sharing that one.
uint32 CShadowPolyReceiver::allocateVertex(const CVector& v)
{
	vxassert(isValidDouble(v.x) && isValidDouble(v.y) && isValidDouble(v.z));
	const uint32 hash = hashOf(v);
	uint32 stop;
	const bool isNew = findVertex(v, hash, stop) == NoVertex;
	const uint32 id = newVertex(v);
	if (isNew)
		mapVertex(id, hash, stop);
	return id;
}

// Takes a free id or appends one, but does not enter it in the position table: that is left to the
// caller, which already has the hash.
uint32 CShadowPolyReceiver::newVertex(const CVector& v)
{
	uint32 id;
	CReceiverVertex vert;
	vert.Pos = v;
	if (!_FreeVertexIds.empty())
	{
		id = _FreeVertexIds.back();
		_FreeVertexIds.pop_back();
		_Vertices[id] = vert;
	}
	else
	{
		_Vertices.push_back(vert);
		id = uint32(_Vertices.size() - 1);
		_VB.setNumVertices(uint32(_Vertices.size()));
	}
	return id;
}

void CShadowPolyReceiver::releaseVertex(uint32 id)
{
	vxassert(id<_Vertices.size());
	if (id >= _Vertices.size())
		return;
	vxassert(_Vertices[id].RefCount>0);
	if (_Vertices[id].RefCount == 0)
		return;
	if (--_Vertices[id].RefCount > 0)
		return;
	// Freeing leaves the position in place, so it can still be hashed on the next line. It is
	// overwritten only when newVertex reuses the id.
	_FreeVertexIds.push_back(id);
	unmapVertex(id, hashOf(_Vertices[id].Pos));
}

namespace
{

// Equal floats must give equal bits here, or findVertex could start from the wrong slot and miss a
// vertex at the same position.
uint32 positionBits(float f)
{
	// 0 and -0 are the same position.
	if (f == 0)
		return 0;
	uint32 u;
	std::memcpy(&u, &f, 4);
	return u;
}

} // namespace

uint32 CShadowPolyReceiver::hashOf(const CVector& v)
{
	uint32 h = positionBits(v.x) * 0x9E3779B1u;
	h ^= positionBits(v.y) * 0x85EBCA77u + (h >> 15);
	h ^= positionBits(v.z) * 0xC2B2AE3Du + (h >> 13);
	h ^= h >> 16;
	return h;
}

// Linear probing from the hash's home slot. Returns the vertex id with slot on its entry, or
// NoVertex with slot on the empty place that ended the search. With no table yet, slot is NoVertex
// too.
uint32 CShadowPolyReceiver::findVertex(const CVector& v, uint32 hash, uint32& slot) const
{
	slot = NoVertex;
	if (_VertexTable.empty())
		return NoVertex;
	const uint32 mask = uint32(_VertexTable.size() - 1);
	// This loop has no other end than a match or an empty slot. It stops because mapVertex keeps
	// at least half of the table empty.
	for (slot = hash & mask;; slot = (slot + 1) & mask)
	{
		const CVertexSlot& entry = _VertexTable[slot];
		if (entry.Id == NoVertex || (entry.Hash == hash && _Vertices[entry.Id].Pos == v))
			return entry.Id;
	}
}

// Enters a vertex whose position is not yet mapped. The from argument is the slot where a probe
// for this hash stopped, or NoVertex to start at the home slot.
void CShadowPolyReceiver::mapVertex(uint32 id, uint32 hash, uint32 from)
{
	const auto place = [this](const CVertexSlot& entry, uint32 slot)
	{
		const uint32 mask = uint32(_VertexTable.size() - 1);
		// A slot that was empty when probed may have been taken by an earlier corner since then,
		// so the walk goes on from there to the next empty one.
		while (_VertexTable[slot].Id != NoVertex)
			slot = (slot + 1) & mask;
		_VertexTable[slot] = entry;
	};
	// Grows before the table would be more than half full: 64 slots hold 32 entries, and the 33rd
	// (66 > 64) doubles it to 128. Sizes start at 64 and double, so they stay powers of two, which
	// the masks rely on.
	if (2 * (_NumMappedVertices + 1) > _VertexTable.size())
	{
		std::vector<CVertexSlot> old(std::max<size_t>(64, 2 * _VertexTable.size()));
		old.swap(_VertexTable);
		const uint32 mask = uint32(_VertexTable.size() - 1);
		for (const CVertexSlot& moved : old)
			if (moved.Id != NoVertex)
				place(moved, moved.Hash & mask);
		// The probed slot belonged to the old table and means nothing in the new one.
		from = NoVertex;
	}
	place({id, hash}, from != NoVertex ? from : hash & uint32(_VertexTable.size() - 1));
	++_NumMappedVertices;
}

// Removes the entry and closes the gap without leaving a marker, because findVertex would take the
// emptied slot as the end of a probe and lose the entries behind it.
void CShadowPolyReceiver::unmapVertex(uint32 id, uint32 hash)
{
	// Only the vertex itself leaves: another one entered under the same position stays.
	const uint32 mask = uint32(_VertexTable.size() - 1);
	uint32 hole = NoVertex;
	if (!_VertexTable.empty())
		for (uint32 slot = hash & mask; _VertexTable[slot].Id != NoVertex; slot = (slot + 1) & mask)
			if (_VertexTable[slot].Id == id)
			{
				hole = slot;
				break;
			}
	if (hole == NoVertex)
	{
		vxwarning("vertex %u doesn't exist in _VertexMap, this should not happen", id);
		return;
	}
	// The entries after the hole that may not sit past it move back into it.
	for (uint32 slot = (hole + 1) & mask; _VertexTable[slot].Id != NoVertex; slot = (slot + 1) & mask)
	{
		const uint32 home = _VertexTable[slot].Hash & mask;
		// True when the entry's home slot does not lie after the hole and up to the entry,
		// counting round the end of the table. With the hole at 5, an entry in slot 6 moves if its
		// home is 4 but stays if it is 6. With the hole at 63, an entry in slot 0 moves if its
		// home is 63 and stays if it is 0.
		const bool pastHole = hole <= slot ? home <= hole || home > slot : home <= hole && home > slot;
		if (pastHole)
		{
			_VertexTable[hole] = _VertexTable[slot];
			hole = slot;
		}
	}
	_VertexTable[hole] = CVertexSlot();
	--_NumMappedVertices;
}

// Adds a use unless the count is at its limit, since one more would break the bound that
// insertTriangle checks.
void CShadowPolyReceiver::incVertexRefCount(uint32 id)
{
	vxassert(id<_Vertices.size());
	vxassert(_Vertices[id].RefCount < VX3D_SPR_MAX_REF_COUNT);
	if (id < _Vertices.size() && _Vertices[id].RefCount < VX3D_SPR_MAX_REF_COUNT)
		++_Vertices[id].RefCount;
}

// The shadow map's planes are relative to the caster. Moving them once lets clipFlags and the
// clipping code test stored vertex positions directly, instead of shifting every vertex.
void CShadowPolyReceiver::buildWorldPlanes(const CShadowMap* shadowMap, const CVector& casterPos)
{
	std::vector<CPlane>& planes = worldPlanes();
	const size_t n = std::min<size_t>(MaxClipPlanes, shadowMap->ClipPlanes.size());
	planes.resize(n);
	CMatrix toCaster;
	toCaster.identity();
	toCaster.setPos(-casterPos);
	for (size_t i = 0; i < n; ++i)
		planes[i] = shadowMap->ClipPlanes[i] * toCaster;
}

// Returns one bit per plane that has the vertex on its positive, outer side. The result is kept in
// the vertex, so triangles sharing it test it once. Callers must zero ClipFlags for the selected
// vertices whenever the planes change.
uint8 CShadowPolyReceiver::clipFlags(CReceiverVertex& v) const
{
	if (v.ClipFlags == 0)
	{
		const std::vector<CPlane>& planes = worldPlanes();
		uint8 flags = 0;
		for (size_t j = 0; j < planes.size(); ++j)
			if (planes[j] * v.Pos > 0.f)
				flags |= uint8(1u << j);
		// The mark keeps a vertex inside all planes from looking uncomputed. Outside planes 0 and
		// 2 gives 0x85, outside none gives 0x80.
		v.ClipFlags = flags | 0x80;
	}
	return v.ClipFlags;
}

// Selects by the receiver box moved to the caster, then draws. The clip planes reject triangles
// later, as the box is only a coarse test.
void CShadowPolyReceiver::renderShadow(IDriver* drv, CMaterial& shadowMat, const CShadowMap* shadowMap,
                                       const CVector& casterPos, const CVector& vertDelta)
{
	if (!shadowMap)
		return;
	CAABBox box = shadowMap->ReceiverBox;
	box.setCenter(box.getCenter() + casterPos);
	flushPendingTriangles();
	_TriangleGrid.select(box.getMin(), box.getMax());
	if (_TriangleGrid.begin() == _TriangleGrid.end())
		return;
	renderSelectedTriangles(drv, shadowMat, shadowMap, casterPos, vertDelta);
}

void CShadowPolyReceiver::renderShadowInPolygon(IDriver* drv, CMaterial& shadowMat, const CShadowMap* shadowMap,
                                                const CVector& casterPos, const CVector& vertDelta,
                                                const CPolygon2D& poly)
{
	if (!shadowMap)
		return;
	selectByPolygon(poly);
	renderSelectedTriangles(drv, shadowMat, shadowMap, casterPos, vertDelta);
}

void CShadowPolyReceiver::selectByPolygon(const CPolygon2D& poly)
{
	std::vector<uint32>& cells = selectionShape();
	flushPendingTriangles();
	_TriangleGrid.buildSelectionShape(cells, poly);
	_TriangleGrid.selectFromCells(cells);
}

void CShadowPolyReceiver::renderSelectedTriangles(IDriver* drv, CMaterial& shadowMat, const CShadowMap* shadowMap,
                                                  const CVector& casterPos, const CVector& vertDelta)
{
	// Both fields are left over from an earlier draw, perhaps with other planes. Resetting only
	// the selected vertices keeps the cost tied to the selection and not to the whole receiver.
	for (auto it = _TriangleGrid.begin(); it != _TriangleGrid.end(); ++it)
		for (uint32 v : it->Vertex)
		{
			_Vertices[v].ClipFlags = 0;
			_Vertices[v].VBIdx = -1;
		}
	buildWorldPlanes(shadowMap, casterPos);

	_VB.setNumVertices(uint32(_Vertices.size()));
	_IB.setNumIndexes(uint32(3 * _Triangles.size()));
	std::vector<uint32>& written = writtenVertices();
	written.clear();
	uint32 numIndices = 0;

	CVertexBufferReadWrite vba;
	CIndexBufferReadWrite iba;
	_VB.lock(vba);
	_IB.lock(iba);
	// Unlocks before drawing and leaves both buffers unlocked, so the caller must lock them again
	// if it has more to write.
	auto flush = [&]()
	{
		vba.unlock();
		iba.unlock();
		if (drv && numIndices > 0)
		{
			drv->activeVertexBuffer(_VB);
			drv->activeIndexBuffer(_IB);
			drv->renderTriangles(shadowMat, 0, numIndices / 3);
		}
	};

	for (auto it = _TriangleGrid.begin(); it != _TriangleGrid.end(); ++it)
	{
		// ANDing the three flags leaves a bit only where all corners are outside the same plane.
		// Corners outside different planes give 0, and the triangle is drawn, as it may still
		// cross the volume.
		uint8 all = 0x7F;
		for (uint32 v : it->Vertex)
			all &= clipFlags(_Vertices[v]);
		// Wholly outside one plane; a straddling triangle is drawn whole.
		if ((all & 0x7F) != 0)
			continue;

		uint32 needed = 0;
		for (uint32 v : it->Vertex)
			if (_Vertices[v].VBIdx < 0)
				++needed;
		// A full batch is drawn and the next one starts.
		if (written.size() + needed > MaxBatchVertices)
		{
			// At 32766 vertices, a triangle needing two more would make 32768, so the batch is
			// drawn first. Its vertices then lose their index, because the next batch must write
			// them again.
			flush();
			for (uint32 v : written)
				_Vertices[v].VBIdx = -1;
			written.clear();
			numIndices = 0;
			_VB.lock(vba);
			_IB.lock(iba);
		}
		// Fetched per triangle, since a new batch locks the buffer again and may get another
		// address.
		uint16* indices = static_cast<uint16*>(iba.getPtr());
		for (uint32 v : it->Vertex)
		{
			CReceiverVertex& rv = _Vertices[v];
			if (rv.VBIdx < 0)
			{
				rv.VBIdx = sint16(written.size());
				written.push_back(v);
				// The offset is applied only to the written copy. Clipping uses the stored
				// position, which other shadows share.
				vba.setVertexCoord(uint(rv.VBIdx), rv.Pos + vertDelta);
			}
			indices[numIndices++] = uint16(rv.VBIdx);
		}
	}
	flush();
}

// Fills destTris with a plain triangle list, three entries each, cut to the clip planes. The
// polygon only selects grid cells; triangles are not cut to its outline. With
// colorUpfacingVertices, alpha is 255 at vertices whose summed normal does not point down and 0 at
// the others.
void CShadowPolyReceiver::computeClippedTrisWithPolyClip(const CShadowMap* shadowMap, const CVector& casterPos,
                                                         const CVector& vertDelta, const CPolygon2D& poly,
                                                         std::vector<CColoredVertex>& destTris,
                                                         bool colorUpfacingVertices)
{
	destTris.clear();
	if (!shadowMap)
		return;
	selectByPolygon(poly);
	if (_TriangleGrid.begin() == _TriangleGrid.end())
		return;

	// These lists are static to avoid allocating per call, so they hold values from earlier calls,
	// even from other receivers. firstNormal is therefore set again below for each selected
	// vertex.
	static std::vector<CVector> vertexNormals;
	static std::vector<uint8> firstNormal;
	static std::vector<CTriangleId> kept;
	vertexNormals.resize(_Vertices.size());
	firstNormal.resize(_Vertices.size(), 1);
	kept.clear();

	for (auto it = _TriangleGrid.begin(); it != _TriangleGrid.end(); ++it)
		for (uint32 v : it->Vertex)
			_Vertices[v].ClipFlags = 0;
	buildWorldPlanes(shadowMap, casterPos);
	const std::vector<CPlane>& planes = worldPlanes();

	for (auto it = _TriangleGrid.begin(); it != _TriangleGrid.end(); ++it)
	{
		uint8 all = 0x7F;
		for (uint32 v : it->Vertex)
		{
			all &= clipFlags(_Vertices[v]);
			firstNormal[v] = 1;
		}
		if ((all & 0x7F) == 0)
			kept.push_back(*it);
	}

	if (colorUpfacingVertices)
	{
		for (const CTriangleId& tri : kept)
		{
			const CVector& a = _Vertices[tri.Vertex[0]].Pos;
			const CVector& b = _Vertices[tri.Vertex[1]].Pos;
			const CVector& c = _Vertices[tri.Vertex[2]].Pos;
			const CVector n = ((b - a) ^ (c - a)).normed();
			for (uint32 v : tri.Vertex)
			{
				// The first normal replaces the stale value and later ones are added. The sum
				// needs no normalizing, as only the sign of its z is used.
				if (firstNormal[v])
				{
					vertexNormals[v] = n;
					firstNormal[v] = 0;
				}
				else
					vertexNormals[v] += n;
			}
		}
		// Weights ride in the u of the clipped UVs.
		static std::vector<CVector> corner0, corner1;
		static std::vector<CUV> weight0, weight1;
		// Cutting a convex polygon by a plane adds at most one vertex, so a triangle cut by 7
		// planes has at most 10.
		const size_t room = planes.size() + 3;
		corner0.resize(room);
		corner1.resize(room);
		weight0.resize(room);
		weight1.resize(room);
		for (const CTriangleId& tri : kept)
		{
			for (int k = 0; k < 3; ++k)
			{
				corner0[k] = _Vertices[tri.Vertex[k]].Pos;
				weight0[k] = CUV(vertexNormals[tri.Vertex[k]].z >= 0.f ? 1.f : 0.f, 0.f);
			}
			sint32 count = 3;
			CVector* pIn = corner0.data();
			CVector* pOut = corner1.data();
			CUV* wIn = weight0.data();
			CUV* wOut = weight1.data();
			for (const CPlane& plane : planes)
			{
				count = plane.clipPolygonBack(pIn, wIn, pOut, wOut, count);
				vxassert(count <= (sint) corner1.size());
				if (count < 3)
				{
					count = 0;
					break;
				}
				// After the swap pIn holds the latest result, so the fan below reads from it
				// whatever the number of planes, even none.
				std::swap(pIn, pOut);
				std::swap(wIn, wOut);
			}
			// Splits the convex result into a fan around vertex 0: five vertices give (0,1,2),
			// (0,2,3) and (0,3,4).
			for (sint32 k = 0; k + 2 < count; ++k)
			{
				const uint8 a0 = uint8(wIn[0].u * 255.f);
				const uint8 a1 = uint8(wIn[k + 1].u * 255.f);
				const uint8 a2 = uint8(wIn[k + 2].u * 255.f);
				// With zero alpha at all three corners the triangle would be invisible.
				if (a0 == 0 && a1 == 0 && a2 == 0)
					continue;
				destTris.push_back({pIn[0] + vertDelta, CRGBA(255, 255, 255, a0)});
				destTris.push_back({pIn[k + 1] + vertDelta, CRGBA(255, 255, 255, a1)});
				destTris.push_back({pIn[k + 2] + vertDelta, CRGBA(255, 255, 255, a2)});
			}
		}
	}
	else
	{
		for (const CTriangleId& tri : kept)
		{
			CPolygon clipped;
			clipped.Vertices = {_Vertices[tri.Vertex[0]].Pos, _Vertices[tri.Vertex[1]].Pos,
			                    _Vertices[tri.Vertex[2]].Pos};
			clipped.clipByPlanes(planes);
			const size_t count = clipped.Vertices.size();
			// Written as k + 2 < count because count is unsigned: count - 2 would wrap round for a
			// polygon that was clipped away.
			for (size_t k = 0; k + 2 < count; ++k)
			{
				const CRGBA white(255, 255, 255, 255);
				destTris.push_back({clipped.Vertices[0] + vertDelta, white});
				destTris.push_back({clipped.Vertices[k + 1] + vertDelta, white});
				destTris.push_back({clipped.Vertices[k + 2] + vertDelta, white});
			}
		}
	}
}

// Returns how far along the way from start to end the camera may go, from 0 to 1, where 1 means
// nothing was hit. Mode 0 tests a ray and ignores radius; other modes test a volume.
float CShadowPolyReceiver::computeCameraCollision(const CVector& start, const CVector& end, uint mode, float radius)
{
	CCameraCollisionVolume shape;
	flushPendingTriangles();
	if (mode == 0)
	{
		shape.buildRay(start, end);
		_TriangleGrid.selectRay(start, end);
	}
	else
	{
		shape.build(start, end, radius, mode == 2);
		_TriangleGrid.select(shape.BBox.getMin(), shape.BBox.getMax());
	}
	const float maxFloat = std::numeric_limits<float>::max();
	float d = maxFloat;
	for (auto it = _TriangleGrid.begin(); it != _TriangleGrid.end(); ++it)
		shape.minimizeSqrDistance(_Vertices[it->Vertex[0]].Pos, _Vertices[it->Vertex[1]].Pos,
		                          _Vertices[it->Vertex[2]].Pos, d);
	// An unchanged maximum means no triangle lowered the distance.
	if (d == maxFloat)
		return 1.f;
	float result = 1.f;
	// The distance is squared, so 4 over a length of 10 gives 2 / 10 = 0.2. A zero length would
	// divide by zero and keeps the result at 1.
	if (shape.Length > 0.f)
		result = std::min(std::sqrt(d) / shape.Length, 1.f);
	return result;
}

} // namespace VX3D

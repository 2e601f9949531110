/*
 * Keeps a grid of 4-unit cells over an instance's exterior edges, to find quickly those a move or
 * box may cross. build() walks the edges in short steps through the global retriever, makes an
 * entry for each pairing of edge and outside surface, and lists entry numbers by cell. Each _Quad
 * pointer is null or leads into the shared block _QuadData, to a count followed by that many entry
 * numbers. The selectEdges() overloads fill scratch.ExteriorEdgeHits and drop duplicates through
 * scratch.ChainLookup, which must hold 0xFFFF on entry and is restored afterwards.
 */
#include "vyx/pacs/edge_quad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyx/misc/debug.h"
#include "vyx/pacs/cell_coord.h"
#include "vyx/pacs/global_retriever.h"
#include "vyx/pacs/pacs_error.h"

using namespace VXMISC;

namespace VXPACS
{

namespace
{

const float CellSize = 4.0f;

} // namespace

void CExteriorEdgeEntry::serial(IStream& f)
{
	f.serial(EdgeId, ChainId);
	f.serial(Interior.RetrieverInstanceId, Interior.SurfaceIndex);
	f.serial(Exterior.RetrieverInstanceId, Exterior.SurfaceIndex);
}

CEdgeQuad& CEdgeQuad::operator=(const CEdgeQuad& o)
{
	// Without this test, self-assignment would free the block before copying from it.
	if (this == &o)
		return *this;
	_EdgeEntries = o._EdgeEntries;
	_Width = o._Width;
	_Height = o._Height;
	_OriginX = o._OriginX;
	_OriginY = o._OriginY;
	_QuadDataLen = o._QuadDataLen;
	_QuadData.reset();
	if (_QuadDataLen > 0)
	{
		_QuadData = std::make_unique<uint16[]>(_QuadDataLen / 2);
		std::memcpy(_QuadData.get(), o._QuadData.get(), _QuadDataLen);
	}
	// The pointers in o lead into its own block, so each is rebuilt at the same distance from the
	// start of the new one.
	_Quad.assign(o._Quad.size(), nullptr);
	for (size_t i = 0; i < o._Quad.size(); ++i)
		if (o._Quad[i] != nullptr)
			_Quad[i] = _QuadData.get() + (o._Quad[i] - o._QuadData.get());
	return *this;
}

void CEdgeQuad::clear()
{
	_Quad.clear();
	_QuadData.reset();
	_QuadDataLen = 0;
	_EdgeEntries.clear();
	_Width = _Height = 0;
	_OriginX = _OriginY = 0;
}

// Gives half-open ranges. Clamping both ends makes a box outside the grid come out empty: columns
// 10 to 12 in a grid 8 wide become 8 to 8.
void CEdgeQuad::getGridBounds(sint32& x0, sint32& y0, sint32& x1, sint32& y1, const CVector& minP,
                              const CVector& maxP) const
{
	// In 64 bits: the origin of a read quad may be anywhere in the 32-bit range.
	auto clampTo = [](sint64 v, sint64 hi) { return sint32(std::min(std::max(v, sint64(0)), hi)); };
	x0 = clampTo(sint64(cellCoord(std::floor(minP.x / CellSize))) - _OriginX, _Width);
	y0 = clampTo(sint64(cellCoord(std::floor(minP.y / CellSize))) - _OriginY, _Height);
	x1 = clampTo(sint64(cellCoord(std::ceil(maxP.x / CellSize))) - _OriginX, _Width);
	y1 = clampTo(sint64(cellCoord(std::ceil(maxP.y / CellSize))) - _OriginY, _Height);
}

// Edge i runs from its own Start to the Start of edge i + 1, so the last element begins no edge
// and fewer than two elements leave the quad empty. The instance must already be known to global,
// as its origin is read from there.
void CEdgeQuad::build(const CExteriorEdgeMesh& mesh, CGlobalRetriever& global, CCollisionScratch& scratch,
                      sint32 thisInstance)
{
	const std::vector<CExteriorEdge>& edges = mesh.Edges;
	_EdgeEntries.clear();
	_Quad.clear();
	_QuadData.reset();
	_QuadDataLen = 0;
	_Width = _Height = 0;
	_OriginX = _OriginY = 0;
	if (edges.size() < 2)
		return;
	const size_t n = edges.size();
	// Entries store the edge number in 16 bits.
	if (n > 65536)
		vxpacsfatal("too many exterior edges (%u)", uint32(n));

	CAABBox box;
	box.setCenter(edges[0].Start);
	// The last element is taken as a repeat of the first that closes the outline, so it adds
	// nothing to the box. For the same reason the edge before edge 0 is n - 2 further down.
	for (size_t i = 1; i + 1 < n; ++i)
		box.extend(edges[i].Start);
	const CVector bmin = box.getMin(), bmax = box.getMax();
	_OriginX = cellCoord(std::floor(bmin.x / CellSize));
	_OriginY = cellCoord(std::floor(bmin.y / CellSize));
	_Width = uint32(std::max(cellCoord(std::ceil(bmax.x / CellSize)) - _OriginX, 0));
	_Height = uint32(std::max(cellCoord(std::ceil(bmax.y / CellSize)) - _OriginY, 0));
	if (uint64(_Width) * _Height > (uint64(1) << 24))
		vxpacsfatal("edge quad of %u x %u cells is too large", _Width, _Height);
	std::vector<std::vector<uint16>> cells(size_t(_Width) * _Height);

	// Edges are relative to the instance. The origin is added only for lookups in the world (w0,
	// w1); the grid itself stays in the instance's coordinates (l0, l1).
	const CVector origin = global.getInstance(thisInstance)._Origin;
	for (size_t i = 0; i + 1 < n; ++i)
	{
		const CExteriorEdge& edge = edges[i];
		// Edges with link -2 get no entries, so a selection does not return them. Link -1 is an
		// edge without an interior behind it, and 0 or more is an index into ExteriorLinks.
		if (edge.Link == -2)
			continue;
		const float len = (edges[i + 1].Start - edge.Start).norm();
		// Steps are about 0.1 long at most: a length of 0.25 gives 3 steps.
		const uint32 steps = uint32(len / 0.1f) + 1;

		CSurfaceRef interior;
		uint16 chainId = 0xFFFF;
		if (edge.Link >= 0)
		{
			if (size_t(edge.Link) >= mesh.ExteriorLinks.size())
				vxpacsfatal("exterior edge %d names the missing link %d", sint32(i), edge.Link);
			const CExteriorLink& link = mesh.ExteriorLinks[size_t(edge.Link)];
			interior = CSurfaceRef(thisInstance, link.SurfaceId);
			chainId = link.ChainId;
		}
		const size_t prev = i == 0 ? n - 2 : i - 1;
		// If neither this edge nor the one before it has a link, the step is walked backwards,
		// unless its far end is in no instance.
		const bool oriented = edge.Link != -1 || edges[prev].Link != -1;

		for (uint32 j = 0; j < steps; ++j)
		{
			const float t0 = float(j) / float(steps), t1 = float(j + 1) / float(steps);
			CVector l0 = edge.Start * (1 - t0) + edges[i + 1].Start * t0;
			CVector l1 = edge.Start * (1 - t1) + edges[i + 1].Start * t1;
			CVector w0 = l0 + origin, w1 = l1 + origin;
			// The interior itself may already be in the world (relinking): it is not beyond its edges.
			global._ExcludedInstances.assign(1, uint32(thisInstance));
			UGlobalPos g0 = global.retrievePosition(w0);
			g0.LocalPosition.Estimate.z = global.getGroundHeight(g0);
			// The list is set again so that the second lookup does not depend on what the first
			// one leaves in it.
			global._ExcludedInstances.assign(1, uint32(thisInstance));
			UGlobalPos g1 = global.retrievePosition(w1);
			g1.LocalPosition.Estimate.z = global.getGroundHeight(g1);
			if (!oriented)
			{
				// The local, world and retrieved ends are swapped together, so that contact times
				// measured from g0 still match positions between l0 and l1.
				std::swap(w0, w1), std::swap(l0, l1), std::swap(g0, g1);
				if (g0.InstanceId == -1)
					std::swap(w0, w1), std::swap(l0, l1), std::swap(g0, g1);
			}
			const std::vector<CCollisionContact>* found = global.testCylinderMovement(g0, w1 - w0, 0.01f, scratch);
			if (found == nullptr)
				continue;
			std::vector<CCollisionContact> contacts = *found;
			// An edge with an interior link is expected to lie on one outside surface. Crossings
			// are logged and dropped, and the whole step then counts for the surface where it
			// starts.
			if (edge.Link != -1 && !contacts.empty())
			{
				vxwarning("In VXPACS::CEdgeQuad::build()");
				vxwarning("ERROR: exterior edge %d with interior link crosses some surfaces", sint32(i));
				contacts.clear();
			}
			// Markers at times 0 and 1 turn n contacts into n + 1 stretches, each on
			// contacts[k].Surface. One crossing at 0.4 gives 0 to 0.4 on the starting surface and
			// 0.4 to 1 on the one entered.
			CCollisionContact first;
			first.Time = 0.0;
			first.Surface = CSurfaceRef(g0.InstanceId, g0.LocalPosition.Surface);
			contacts.insert(contacts.begin(), first);
			CCollisionContact last = contacts.back();
			last.Time = 1.0;
			contacts.push_back(last);

			for (size_t k = 0; k + 1 < contacts.size(); ++k)
			{
				const float ta = float(contacts[k].Time), tb = float(contacts[k + 1].Time);
				const CVector p = l0 * (1 - ta) + l1 * ta;
				const CVector q = l0 * (1 - tb) + l1 * tb;
				CVector pmin(std::min(p.x, q.x), std::min(p.y, q.y), 0),
				    pmax(std::max(p.x, q.x), std::max(p.y, q.y), 0);
				// A stretch parallel to an axis has no width, and on a cell border its range would
				// be empty; the margin reaches the cells on both sides.
				if (pmin.x == pmax.x)
					pmin.x -= 0.001f, pmax.x += 0.001f;
				if (pmin.y == pmax.y)
					pmin.y -= 0.001f, pmax.y += 0.001f;
				sint32 x0, y0, x1, y1;
				getGridBounds(x0, y0, x1, y1, pmin, pmax);

				const CSurfaceRef& outside = contacts[k].Surface;
				// Further steps along the same edge on the same outside surface reuse the entry,
				// so a long edge does not add one for every step.
				sint32 entry = -1;
				for (size_t e = 0; e < _EdgeEntries.size(); ++e)
				{
					const CExteriorEdgeEntry& ee = _EdgeEntries[e];
					if (ee.EdgeId != uint16(i) || ee.Exterior != outside)
						continue;
					if (ee.ChainId != chainId || ee.Interior != interior)
					{
						vxwarning("In VXPACS::CEdgeQuad::build()");
						vxpacsfatal("exterior edge %d has different interior linkage", sint32(i));
					}
					entry = sint32(e);
					break;
				}
				if (entry == -1)
				{
					// Cells store entry numbers in 16 bits.
					if (_EdgeEntries.size() >= 65536)
						vxpacsfatal("too many exterior edge entries");
					CExteriorEdgeEntry ee;
					ee.EdgeId = uint16(i);
					ee.ChainId = chainId;
					ee.Interior = interior;
					ee.Exterior = outside;
					entry = sint32(_EdgeEntries.size());
					_EdgeEntries.push_back(ee);
				}
				for (sint32 y = y0; y < y1; ++y)
					for (sint32 x = x0; x < x1; ++x)
					{
						std::vector<uint16>& list = cells[size_t(y) * _Width + size_t(x)];
						// Neighbouring steps often fall in the same cell, which should name the
						// entry once.
						if (std::find(list.begin(), list.end(), uint16(entry)) == list.end())
							list.push_back(uint16(entry));
					}
			}
		}
	}

	vxinfo("Built ExteriorEdgeQuad, linked following doors:");
	for (size_t e = 0; e < _EdgeEntries.size(); ++e)
	{
		const CExteriorEdgeEntry& ee = _EdgeEntries[e];
		if (edges[ee.EdgeId].Link == -1)
			continue;
		if (ee.Interior.RetrieverInstanceId == -1 || ee.Interior.SurfaceIndex == -1 ||
		    ee.Exterior.RetrieverInstanceId == -1 || ee.Exterior.SurfaceIndex == -1)
			vxwarning("In VXPACS::CEdgeQuad::build(): exterior door %d has corrupted link", sint32(e));
		else
			vxinfo("Inst=%d ExtEdge=%d IntInst=%d IntSurf=%d IntChain=%d ExtInst=%d ExtSurf=%d", thisInstance,
			       sint32(ee.EdgeId), ee.Interior.RetrieverInstanceId, ee.Interior.SurfaceIndex, sint32(ee.ChainId),
			       ee.Exterior.RetrieverInstanceId, ee.Exterior.SurfaceIndex);
	}

	// A cell with 3 entries takes 4 words, the first being the count. _QuadDataLen is in bytes,
	// hence the doubling.
	uint64 words = 0;
	for (const std::vector<uint16>& list : cells)
		if (!list.empty())
			words += 1 + list.size();
	_QuadDataLen = uint32(words * 2);
	_Quad.assign(cells.size(), nullptr);
	if (words == 0)
		return;
	_QuadData = std::make_unique<uint16[]>(size_t(words));
	uint16* ptr = _QuadData.get();
	for (size_t c = 0; c < cells.size(); ++c)
	{
		if (cells[c].empty())
			continue;
		_Quad[c] = ptr;
		*ptr++ = uint16(cells[c].size());
		for (uint16 e : cells[c])
			*ptr++ = e;
	}
}

// x and y must lie in the grid. An entry whose lookup value is no longer 0xFFFF was found in an
// earlier cell, so count stays equal to the size of ExteriorEdgeHits.
void CEdgeQuad::collectCell(sint32 x, sint32 y, CCollisionScratch& scratch, sint32& count) const
{
	const uint16* cell = _Quad[size_t(y) * _Width + size_t(x)];
	if (cell == nullptr)
		return;
	const uint16 n = *cell++;
	for (uint16 k = 0; k < n; ++k)
	{
		const uint16 e = cell[k];
		if (scratch.ChainLookup[e] == 0xFFFF)
		{
			scratch.ChainLookup[e] = uint16(count);
			scratch.ExteriorEdgeHits.push_back(e);
			++count;
		}
	}
}

// Undoes just the lookup entries that were used. It must run before ExteriorEdgeHits is cleared,
// as that list names them.
sint32 CEdgeQuad::restoreLookup(CCollisionScratch& scratch, sint32 count)
{
	for (uint16 e : scratch.ExteriorEdgeHits)
		scratch.ChainLookup[e] = 0xFFFF;
	return count;
}

sint32 CEdgeQuad::selectEdges(const CAABBox& box, CCollisionScratch& scratch) const
{
	scratch.ExteriorEdgeHits.clear();
	sint32 count = 0;
	sint32 x0, y0, x1, y1;
	getGridBounds(x0, y0, x1, y1, box.getMin(), box.getMax());
	for (sint32 y = y0; y < y1; ++y)
		for (sint32 x = x0; x < x1; ++x)
			collectCell(x, y, scratch, count);
	return restoreLookup(scratch, count);
}

// Goes through the columns the segment crosses and, in each, through the rows it covers there.
// Heights are ignored, and a segment beside the grid returns 0 before the lookup is touched.
sint32 CEdgeQuad::selectEdges(const CVector& start, const CVector& end, CCollisionScratch& scratch) const
{
	scratch.ExteriorEdgeHits.clear();
	sint32 count = 0;
	CVector s = start, e = end;
	if (s.x > e.x)
		std::swap(s, e);
	const float gx0 = CellSize * float(_OriginX), gx1 = CellSize * float(sint64(_OriginX) + _Width);
	const float gy0 = CellSize * float(_OriginY), gy1 = CellSize * float(sint64(_OriginY) + _Height);
	if (e.x < gx0 || s.x > gx1 || std::max(s.y, e.y) < gy0 || std::min(s.y, e.y) > gy1)
		return 0;
	const bool vertical = s.x == e.x;
	// The y of the segment at x (the clipping keeps the segment's own line).
	auto yAt = [&](float x) { return vertical ? s.y : s.y + (e.y - s.y) * (x - s.x) / (e.x - s.x); };
	if (!vertical)
	{
		if (s.x < gx0)
			s = CVector(gx0, yAt(gx0), 0);
		if (e.x > gx1)
			e = CVector(gx1, yAt(gx1), 0);
	}
	sint64 c0 = sint64(cellCoord(std::floor(s.x / CellSize))) - _OriginX;
	sint64 c1 = sint64(cellCoord(std::ceil(e.x / CellSize))) - _OriginX;
	// A vertical segment at x = 8 gives 2 for both floor and ceil, which would visit no column;
	// the extra step takes in column 2. Rows are treated the same way below.
	if (c1 == c0)
		++c1;
	c0 = std::max<sint64>(c0, 0);
	c1 = std::min<sint64>(c1, _Width);
	for (sint64 c = c0; c < c1; ++c)
	{
		float ylow, yhigh;
		if (vertical)
		{
			ylow = std::min(s.y, e.y), yhigh = std::max(s.y, e.y);
		}
		else
		{
			// Limits the segment to this column, so that the rows visited follow its slope.
			const float xa = std::max(s.x, CellSize * float(c + _OriginX));
			const float xb = std::min(e.x, CellSize * float(c + _OriginX + 1));
			ylow = yAt(xa), yhigh = yAt(xb);
			if (ylow > yhigh)
				std::swap(ylow, yhigh);
		}
		ylow = std::max(ylow, gy0);
		yhigh = std::min(yhigh, gy1);
		sint64 r0 = sint64(cellCoord(std::floor(ylow / CellSize))) - _OriginY;
		sint64 r1 = sint64(cellCoord(std::ceil(yhigh / CellSize))) - _OriginY;
		if (r1 == r0)
			++r1;
		r0 = std::max<sint64>(r0, 0);
		r1 = std::min<sint64>(r1, _Height);
		for (sint64 r = r0; r < r1; ++r)
			collectCell(sint32(c), sint32(r), scratch, count);
	}
	return restoreLookup(scratch, count);
}

// Pointers are stored as byte offsets into the block, with 0xFFFFFFFF for an empty cell, and
// turned back into pointers on reading.
void CEdgeQuad::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(_OriginX, _OriginY, _Width, _Height, _QuadDataLen);
	f.serialCont(_EdgeEntries);
	if (f.isReading())
	{
		_Quad.clear();
		_QuadData.reset();
		if (_QuadDataLen % 2 != 0 || _EdgeEntries.size() > 65536)
			throw EInvalidDataStream(f, "damaged edge quad");
		f.checkAvailableSize(_QuadDataLen);
		std::vector<uint16> words;
		// The reserve is capped, so memory grows with the data read and not with the stated
		// length.
		words.reserve(std::min<uint32>(_QuadDataLen / 2, 65536));
		for (uint32 i = 0; i < _QuadDataLen / 2; ++i)
		{
			uint16 w;
			f.serial(w);
			words.push_back(w);
		}
		uint32 cellCount;
		f.serial(cellCount);
		if (uint64(cellCount) != uint64(_Width) * _Height)
			throw EInvalidDataStream(f, "edge quad cell count differs from its size");
		// From 2^30 cells on, count * 4 would wrap in 32 bits, so the size is checked only below
		// that.
		if (cellCount < (1u << 30))
			f.checkAvailableSize(cellCount * 4);
		std::vector<uint32> offsets;
		offsets.reserve(std::min<uint32>(cellCount, 65536));
		for (uint32 c = 0; c < cellCount; ++c)
		{
			uint32 off;
			f.serial(off);
			if (off != 0xFFFFFFFF)
			{
				// The offset is tested before the count at that place is read. Offset 6 is word 3;
				// if that word holds 2, words 4 and 5 must exist too, so at least 6 words are
				// needed.
				if (off % 2 != 0 || off / 2 >= words.size() || off / 2 + 1 + words[off / 2] > words.size())
					throw EInvalidDataStream(f, "edge quad cell offset out of range");
				// Selections hand these numbers out as indices of entries, so each is checked here
				// once.
				for (uint32 k = 0; k < words[off / 2]; ++k)
					if (words[off / 2 + 1 + k] >= _EdgeEntries.size())
						throw EInvalidDataStream(f, "edge quad entry index out of range");
			}
			offsets.push_back(off);
		}
		if (!words.empty())
		{
			_QuadData = std::make_unique<uint16[]>(words.size());
			std::memcpy(_QuadData.get(), words.data(), words.size() * 2);
		}
		// Pointers are set only now that the block has its final address; words could still move
		// while it grew.
		_Quad.assign(cellCount, nullptr);
		for (uint32 c = 0; c < cellCount; ++c)
			if (offsets[c] != 0xFFFFFFFF)
				_Quad[c] = _QuadData.get() + offsets[c] / 2;
	}
	else
	{
		for (uint32 i = 0; i < _QuadDataLen / 2; ++i)
			f.serial(_QuadData[i]);
		uint32 cellCount = uint32(_Quad.size());
		f.serial(cellCount);
		for (uint16* cell : _Quad)
		{
			uint32 off = cell == nullptr ? 0xFFFFFFFF : uint32((cell - _QuadData.get()) * 2);
			f.serial(off);
		}
	}
}

} // namespace VXPACS

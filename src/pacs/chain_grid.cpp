/*
 * Sorts the edges of a retriever's sub-chains into square cells of 4 units, so that a move or a
 * box has to look only at nearby edges. build() gathers lists of edge ranges per cell and packs
 * them into one byte buffer, while _Cells keeps the byte offset of each list or EmptyCell. The two
 * selectEdges() overloads visit the cells covered by a box or a segment and merge their ranges in
 * the caller's scratch, one range per sub-chain. They rely on scratch.ChainLookup holding 0xFFFF
 * on entry, and endSelection() puts that value back.
 */
#include "vyx/pacs/chain_grid.h"

#include <cmath>

#include "vyx/pacs/chain.h"
#include "vyx/pacs/cell_coord.h"
#include "vyx/pacs/local_retriever.h"

using namespace VXMISC;

namespace VXPACS
{

namespace
{

const float CellSize = 4.f;

// Rounds down, not towards zero: -0.5 falls in cell -1, so the cells on both sides of zero keep
// the same size.
sint32 floorCell(float v)
{
	return cellCoord(std::floor(double(v) / CellSize));
}
// Gives an exclusive end: 5.0 gives 2, which covers cells 0 and 1, while exactly 4.0 gives 1.
sint32 ceilCell(float v)
{
	return cellCoord(std::ceil(double(v) / CellSize));
}

// Cuts the half-open range [a, b) to the grid. A range wholly outside ends with a >= b, so the
// callers' loops do not run.
void clampRange(sint32& a, sint32& b, uint32 size)
{
	if (a < 0)
		a = 0;
	if (b > sint32(size))
		b = sint32(size);
}

// Low byte first, the order in which serial() refills the buffer, so built and loaded grids share
// one layout.
void putU16(std::vector<uint8>& d, uint32 offset, uint16 v)
{
	d[offset] = uint8(v & 0xFF);
	d[offset + 1] = uint8(v >> 8);
}

} // namespace

void CChainGrid::clear()
{
	_Cells.clear();
	_Data.clear();
	_DataSize = 0;
	_Width = _Height = 0;
	_OriginX = _OriginY = 0;
}

void CChainGrid::getCellRange(const CVector2f& bmin, const CVector2f& bmax, sint32& x0, sint32& x1, sint32& y0,
                              sint32& y1) const
{
	x0 = floorCell(bmin.x) - _OriginX;
	x1 = ceilCell(bmax.x) - _OriginX;
	// Equal ends mean a flat box lying on a cell border: x = 8 gives 2 for both floor and ceil.
	// The range grows to cells 1 and 2, as the border belongs to both.
	if (x0 == x1)
		--x0, ++x1;
	y0 = floorCell(bmin.y) - _OriginY;
	y1 = ceilCell(bmax.y) - _OriginY;
	if (y0 == y1)
		--y0, ++y1;
	clampRange(x0, x1, _Width);
	clampRange(y0, y1, _Height);
}

// Keeps one range per sub-chain in a cell. If edges 3 and 7 touch it, the range becomes 3 to 8
// (end excluded) and takes in 4 to 6 as well, so a selection may hold edges that lie outside the
// cell.
void CChainGrid::addEdge(std::vector<CEdgeRange>& cell, uint16 subChain, uint16 edge)
{
	for (CEdgeRange& r : cell)
	{
		if (r.SubChain != subChain)
			continue;
		if (edge < r.FirstEdge)
			r.FirstEdge = edge;
		if (uint32(edge) + 1 > r.EndEdge)
			r.EndEdge = uint16(edge + 1);
		return;
	}
	cell.emplace_back(subChain, edge, uint16(edge + 1));
}

void CChainGrid::build(const CLocalRetriever& lr)
{
	clear();
	const std::vector<CSubChain>& subChains = lr._SubChains;

	CVector2f bmin, bmax;
	bool first = true;
	for (const CSubChain& s : subChains)
		for (const CFixedVector2& v : s.Vertices)
		{
			const CVector2f p = v.unpack();
			if (first)
				bmin = bmax = p, first = false;
			else
				bmin.minOf(bmin, p), bmax.maxOf(bmax, p);
		}

	// The origin and size must be set before any edge is placed, because getCellRange() subtracts
	// the one and clamps to the other.
	_OriginX = floorCell(bmin.x);
	_OriginY = floorCell(bmin.y);
	_Width = uint32(ceilCell(bmax.x) - _OriginX);
	_Height = uint32(ceilCell(bmax.y) - _OriginY);

	std::vector<std::vector<CEdgeRange>> cells(size_t(_Width) * _Height);
	for (size_t i = 0; i < subChains.size(); ++i)
	{
		const std::vector<CFixedVector2>& v = subChains[i].Vertices;
		for (size_t j = 0; j + 1 < v.size(); ++j)
		{
			CVector2f emin, emax;
			emin.minOf(v[j].unpack(), v[j + 1].unpack());
			emax.maxOf(v[j].unpack(), v[j + 1].unpack());
			// An edge parallel to an axis gets a little thickness, so that one lying on a cell
			// border is listed on both sides of it.
			if (emin.x == emax.x)
				emin.x -= 0.001f, emax.x += 0.001f;
			if (emin.y == emax.y)
				emin.y -= 0.001f, emax.y += 0.001f;
			sint32 x0, x1, y0, y1;
			getCellRange(emin, emax, x0, x1, y0, y1);
			for (sint32 y = y0; y < y1; ++y)
				for (sint32 x = x0; x < x1; ++x)
					addEdge(cells[size_t(x) + size_t(y) * _Width], uint16(i), uint16(j));
		}
	}

	// A cell in use takes 2 bytes for its count and 6 for each range, so two ranges take 14 bytes.
	// Empty cells take none.
	uint32 size = 0;
	for (const auto& c : cells)
		if (!c.empty())
			size += 2 + 6 * uint32(c.size());
	_Data.assign(size, 0);
	_DataSize = size;
	_Cells.assign(cells.size(), EmptyCell);
	uint32 at = 0;
	for (size_t i = 0; i < cells.size(); ++i)
	{
		if (cells[i].empty())
			continue;
		_Cells[i] = at;
		putU16(_Data, at, uint16(cells[i].size()));
		at += 2;
		for (const CEdgeRange& r : cells[i])
		{
			putU16(_Data, at, r.SubChain);
			putU16(_Data, at + 2, r.FirstEdge);
			putU16(_Data, at + 4, r.EndEdge);
			at += 6;
		}
	}
}

// A cell number past the end gives an empty result, just as an empty cell does.
std::vector<CEdgeRange> CChainGrid::getCell(uint32 cell) const
{
	std::vector<CEdgeRange> r;
	if (cell >= _Cells.size() || _Cells[cell] == EmptyCell)
		return r;
	uint32 at = _Cells[cell];
	const uint16 n = readU16(at);
	at += 2;
	for (uint16 k = 0; k < n; ++k, at += 6)
		r.emplace_back(readU16(at), readU16(at + 2), readU16(at + 4));
	return r;
}

// The cell must lie in the grid; callers ensure it by clamping. ChainLookup maps a sub-chain to
// its index in EdgeRanges, so edges 2 to 5 from one cell and 4 to 9 from the next become a single
// range 2 to 9.
void CChainGrid::mergeCell(uint32 cell, CCollisionScratch& scratch) const
{
	uint32 at = _Cells[cell];
	if (at == EmptyCell)
		return;
	const uint16 n = readU16(at);
	at += 2;
	for (uint16 k = 0; k < n; ++k, at += 6)
	{
		const CEdgeRange r(readU16(at), readU16(at + 2), readU16(at + 4));
		uint16& look = scratch.ChainLookup[r.SubChain];
		if (look == 0xFFFF)
		{
			look = uint16(scratch.EdgeRanges.size());
			scratch.EdgeRanges.push_back(r);
		}
		else
		{
			CEdgeRange& m = scratch.EdgeRanges[look];
			if (r.FirstEdge < m.FirstEdge)
				m.FirstEdge = r.FirstEdge;
			if (r.EndEdge > m.EndEdge)
				m.EndEdge = r.EndEdge;
		}
	}
}

// Resets just the lookup entries this selection used, which is cheaper than refilling the table.
// EdgeRanges stays filled for the caller.
uint32 CChainGrid::endSelection(CCollisionScratch& scratch) const
{
	for (const CEdgeRange& r : scratch.EdgeRanges)
		scratch.ChainLookup[r.SubChain] = 0xFFFF;
	return uint32(scratch.EdgeRanges.size());
}

uint32 CChainGrid::selectEdges(const CAABBox& box, CCollisionScratch& scratch) const
{
	scratch.EdgeRanges.clear();
	const CVector bmin = box.getMin(), bmax = box.getMax();
	sint32 x0, x1, y0, y1;
	getCellRange(CVector2f(bmin.x, bmin.y), CVector2f(bmax.x, bmax.y), x0, x1, y0, y1);
	for (sint32 y = y0; y < y1; ++y)
		for (sint32 x = x0; x < x1; ++x)
			mergeCell(uint32(x) + uint32(y) * _Width, scratch);
	return endSelection(scratch);
}

uint32 CChainGrid::selectEdges(const CVector& start, const CVector& end, CCollisionScratch& scratch) const
{
	scratch.EdgeRanges.clear();
	if (_Width == 0 || _Height == 0)
		return 0;
	double sx = start.x, sy = start.y, ex = end.x, ey = end.y;
	// The column loop runs from left to right. Both coordinates are swapped together, so the
	// segment itself stays the same.
	if (ex < sx)
		std::swap(sx, ex), std::swap(sy, ey);

	const double gx0 = double(_OriginX) * CellSize, gy0 = double(_OriginY) * CellSize;
	const double gx1 = double(_OriginX + sint32(_Width)) * CellSize,
	             gy1 = double(_OriginY + sint32(_Height)) * CellSize;
	if (ex < gx0 || sx > gx1 || std::max(sy, ey) < gy0 || std::min(sy, ey) > gy1)
		return 0;

	// Clip to the rectangle, the ends sliding along the segment.
	double t0 = 0.0, t1 = 1.0;
	const double dx = ex - sx, dy = ey - sy;
	// Handles one border of the rectangle. A negative p means the segment enters there and may
	// raise t0; a positive p means it leaves and may lower t1. From x = -4 to 12 against a left
	// border at 0, p = -16 and q = -4, so t0 becomes 0.25.
	auto clip = [&](double p, double q)
	{
		// p*t <= q
		if (p == 0.0)
			return q >= 0.0;
		const double r = q / p;
		if (p < 0.0)
		{
			if (r > t1)
				return false;
			if (r > t0)
				t0 = r;
		}
		else
		{
			if (r < t0)
				return false;
			if (r < t1)
				t1 = r;
		}
		return true;
	};
	if (!clip(-dx, sx - gx0) || !clip(dx, gx1 - sx) || !clip(-dy, sy - gy0) || !clip(dy, gy1 - sy))
		return 0;
	const double cx0 = sx + dx * t0, cy0 = sy + dy * t0, cx1 = sx + dx * t1, cy1 = sy + dy * t1;

	sint32 c0 = floorCell(float(cx0)) - _OriginX, c1 = ceilCell(float(cx1)) - _OriginX;
	clampRange(c0, c1, _Width);
	for (sint32 c = c0; c < c1; ++c)
	{
		const double left = double(c + _OriginX) * CellSize, right = left + CellSize;
		double ya, yb;
		// The interpolation below would divide by zero for a vertical segment, so its whole y
		// extent is used.
		if (cx0 == cx1)
			ya = cy0, yb = cy1;
		else
		{
			// Only the part of the segment inside this column decides the rows, so a diagonal move
			// does not visit its whole bounding rectangle.
			const double xa = std::max(cx0, left), xb = std::min(cx1, right);
			ya = cy0 + (cy1 - cy0) * (xa - cx0) / (cx1 - cx0);
			yb = cy0 + (cy1 - cy0) * (xb - cx0) / (cx1 - cx0);
		}
		if (yb < ya)
			std::swap(ya, yb);
		sint32 r0 = floorCell(float(ya)) - _OriginY, r1 = ceilCell(float(yb)) - _OriginY;
		clampRange(r0, r1, _Height);
		for (sint32 r = r0; r < r1; ++r)
			mergeCell(uint32(c) + uint32(r) * _Width, scratch);
	}
	return endSelection(scratch);
}

// serial() checks that the lists fit the buffer but has no sub-chains to compare them with. Edge e
// joins vertices e and e + 1, so a range ending at 4 needs at least 5 vertices.
bool CChainGrid::checkRanges(const std::vector<CSubChain>& subChains) const
{
	for (uint32 cell = 0; cell < _Cells.size(); ++cell)
		for (const CEdgeRange& r : getCell(cell))
		{
			if (r.SubChain >= subChains.size() || r.FirstEdge >= r.EndEdge)
				return false;
			if (size_t(r.EndEdge) + 1 > subChains[r.SubChain].Vertices.size())
				return false;
		}
	return true;
}

void CChainGrid::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(_OriginX, _OriginY, _Width, _Height, _DataSize);
	if (f.isReading())
	{
		try
		{
			if (_DataSize & 1)
				throw EInvalidDataStream(f, "Chain grid: odd buffer size");
			// Cells are numbered within what cellCoord gives, so that cell arithmetic cannot overflow.
			const sint64 limit = cellCoord(1.0e10);
			if (_OriginX < -limit || _OriginY < -limit || _OriginX + sint64(_Width) > limit ||
			    _OriginY + sint64(_Height) > limit)
				throw EInvalidDataStream(f, "Chain grid: origin or size out of range");
			f.checkAvailableSize(_DataSize);
			std::vector<uint8> data;
			// Reserves 1 MiB at most; beyond that the vector grows as data arrives, not on the
			// word of the size field.
			data.reserve(_DataSize < (1u << 20) ? _DataSize : (1u << 20));
			for (uint32 i = 0; i < _DataSize / 2; ++i)
			{
				uint16 v;
				f.serial(v);
				data.push_back(uint8(v & 0xFF));
				data.push_back(uint8(v >> 8));
			}
			_Data.swap(data);

			uint32 count;
			f.serial(count);
			if (uint64(_Width) * _Height != count)
				throw EInvalidDataStream(f, "Chain grid: cell count does not match its size");
			// Keeps count * 4 below within 32 bits.
			if (count > (1u << 28))
				throw EInvalidDataStream(f, "Chain grid: too many cells");
			f.checkAvailableSize(count * 4);
			_Cells.assign(count, EmptyCell);
			for (uint32& c : _Cells)
			{
				f.serial(c);
				if (c == EmptyCell)
					continue;
				// The first test must come first, as readU16() reads the list's count from _Data.
				// The sums are in 64 bits so that an offset near the 32-bit limit cannot wrap.
				if (uint64(c) + 2 > _DataSize || uint64(c) + 2 + 6 * uint64(readU16(c)) > _DataSize)
					throw EInvalidDataStream(f, "Chain grid: cell list out of the buffer");
			}
		}
		catch (...)
		{
			// A failed read leaves an empty grid, not a half-filled one.
			clear();
			throw;
		}
	}
	else
	{
		for (uint32 i = 0; i < _DataSize / 2; ++i)
		{
			uint16 v = readU16(i * 2);
			f.serial(v);
		}
		uint32 count = uint32(_Cells.size());
		f.serial(count);
		for (uint32 c : _Cells)
			f.serial(c);
	}
}

} // namespace VXPACS

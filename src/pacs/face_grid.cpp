/*
 * Finds the ids of the boxes that may cover a point in the plane, using a square grid that wraps
 * around, so that places beyond its width fold back onto it. The builder collects ids in one list
 * per cell; create packs the lists into one id array with a start index per cell, and select
 * copies one slice back out. Insertion and lookup must share truncCell and the same mask, or an id
 * would be filed in a cell that its lookup does not visit.
 */
#include "vyx/pacs/face_grid.h"

#include <cmath>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXPACS
{

namespace
{

// trunc(v / size) as an integer whose low bits a mask keeps; far values and NaN give 0.
sint64 truncCell(float v, float size)
{
	const double q = std::trunc(double(v) / double(size));
	// The test is a negated less-than, so NaN, which fails the comparison, also gives 0; the bound
	// keeps the cast to sint64 in range.
	if (!(std::fabs(q) < 1.0e15))
		return 0;
	return sint64(q);
}

} // namespace

void CFaceGrid::CFaceGridBuild::init(uint32 width, float cellSize)
{
	vxassert(VXMISC::isPowerOf2(sint32(width)));
	Width = width;
	CellSize = cellSize;
	Grid.clear();
	Grid.resize(size_t(width) * width);
}

void CFaceGrid::CFaceGridBuild::insert(const CVector2f& bmin, const CVector2f& bmax, uint32 id)
{
	if (Width == 0)
		return;
	const sint64 mask = sint64(Width) - 1;
	auto span = [&](float lo, float hi, sint64& first, sint64& last)
	{
		first = truncCell(lo, CellSize);
		last = truncCell(hi, CellSize);
		if (last - first < sint64(Width))
		{
			first &= mask;
			last &= mask;
			// A span that wraps is unrolled past the width and masked again on use: with width 8,
			// cells 6 to 9 mask to 6 and 1, become 6 to 9, and visit columns 6, 7, 0 and 1.
			if (last < first)
				last += Width;
		}
		else
		{
			// A span as wide as the grid takes each column once; following it further would file
			// the id twice in a cell.
			first = 0;
			last = Width - 1;
		}
	};
	sint64 x0, x1, y0, y1;
	span(bmin.x, bmax.x, x0, x1);
	span(bmin.y, bmax.y, y0, y1);
	for (sint64 y = y0; y <= y1; ++y)
		for (sint64 x = x0; x <= x1; ++x)
			Grid[size_t((y & mask) * Width + (x & mask))].push_back(id);
}

void CFaceGrid::create(const CFaceGridBuild& fgb)
{
	vxassert(fgb.Grid.size() == fgb.Width * fgb.Width);
	vxassert(fgb.Width < 32768);
	clear();
	_Width = uint16(fgb.Width);
	CellSize = fgb.CellSize;
	_WidthShift = uint16(ceilLog2(fgb.Width));
	for (const std::vector<uint32>& cell : fgb.Grid)
	{
		// The start is taken before the ids are appended, so an empty cell has the same start as
		// the next one.
		_CellStarts.push_back(uint32(_CellIds.size()));
		_CellIds.insert(_CellIds.end(), cell.begin(), cell.end());
	}
}

uint32 CFaceGrid::cellOf(float x, float y) const
{
	const sint64 mask = sint64(_Width) - 1;
	const sint64 cx = truncCell(x, CellSize) & mask, cy = truncCell(y, CellSize) & mask;
	return uint32(cx + (cy << _WidthShift));
}

void CFaceGrid::select(const CVector& point, std::vector<uint32>& ids) const
{
	ids.clear();
	if (_Width == 0)
		return;
	const uint32 index = cellOf(point.x, point.y);
	if (index >= _CellStarts.size())
		return;
	const uint32 begin = _CellStarts[index];
	const uint32 end = index + 1 < _CellStarts.size() ? _CellStarts[index + 1] : uint32(_CellIds.size());
	for (uint32 i = begin; i < end && i < _CellIds.size(); ++i)
		ids.push_back(_CellIds[i]);
}

void CFaceGrid::clear()
{
	_Width = 0;
	_WidthShift = 0;
	CellSize = 0.f;
	_CellStarts.clear();
	_CellIds.clear();
}

void CFaceGrid::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(_Width, _WidthShift, CellSize);
	f.serialCont(_CellStarts);
	f.serialCont(_CellIds);
	if (!f.isReading())
		return;
	// Starts that run in order within the ids, one per cell of a power-of-two grid.
	bool valid = _Width < 32768 && isPowerOf2(_Width) && _WidthShift == ceilLog2(_Width);
	valid = valid && _CellStarts.size() == (_Width == 0 ? 0 : size_t(_Width) * _Width);
	for (size_t i = 0; valid && i < _CellStarts.size(); ++i)
		valid = _CellStarts[i] <= _CellIds.size() && (i == 0 || _CellStarts[i - 1] <= _CellStarts[i]);
	if (!valid)
	{
		// A rejected stream leaves an empty grid, in which select finds nothing.
		clear();
		throw EInvalidDataStream(f, "Face grid: cell starts do not fit the grid");
	}
}

} // namespace VXPACS

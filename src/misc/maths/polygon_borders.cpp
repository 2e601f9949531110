// Rasterisation of convex 2D polygons into row borders, in 16.16 fixed point.
#include <cmath>
#include <limits>

#include "vyx/misc/polygon.h"

namespace VXMISC
{

namespace
{

typedef CPolygon2D::TRowBorders TRowBorders;
typedef CPolygon2D::TVec2fVect::const_iterator TIt;

// Positions are kept on 64 bits so that a step never overflows; inside the valid coordinate
// range the values are those of 32-bit 16.16 arithmetic.
typedef sint64 TFixed;

sint32 truncToInt(double v)
{
	if (!(v == v))
		return 0;
	if (v >= 2147483647.0)
		return std::numeric_limits<sint32>::max();
	if (v <= -2147483648.0)
		return std::numeric_limits<sint32>::min();
	return sint32(v);
}

TFixed toFixed(float v)
{
	return truncToInt(double(v) * 65536.0);
}

sint32 cell(TFixed v)
{
	return sint32(v >> 16);
}

sint32 floorInt(float v)
{
	return truncToInt(std::floor(v));
}

sint32 ceilInt(float v)
{
	return truncToInt(std::ceil(v));
}

// Coordinates that the fixed-point arithmetic can carry (NaN is not).
bool validCoordinates(const CPolygon2D::TVec2fVect& vertices)
{
	for (const CVector2f& v : vertices)
		if (!(v.x >= -CPolygon2D::MaxBorderCoordinate && v.x < CPolygon2D::MaxBorderCoordinate &&
		      v.y >= -CPolygon2D::MaxBorderCoordinate && v.y < CPolygon2D::MaxBorderCoordinate))
			return false;
	return true;
}

struct CBounds
{
	float MinX, MaxX, MinY, MaxY;
	TIt Top, Bottom;
};

CBounds scan(const CPolygon2D::TVec2fVect& v)
{
	CBounds b{v[0].x, v[0].x, v[0].y, v[0].y, v.begin(), v.begin()};
	for (TIt it = v.begin(); it != v.end(); ++it)
	{
		if (it->x < b.MinX)
			b.MinX = it->x;
		if (it->x > b.MaxX)
			b.MaxX = it->x;
		if (it->y < b.MinY)
		{
			b.MinY = it->y;
			b.Top = it;
		}
		if (it->y > b.MaxY)
		{
			b.MaxY = it->y;
			b.Bottom = it;
		}
	}
	return b;
}

// Walks both chains of a polygon that is not flat: edge(upper, lower, isLeft) for each edge.
template <class F> void walkChains(const CPolygon2D::TVec2fVect& v, const CBounds& b, bool doublePrecisionSide, F edge)
{
	const size_t n = v.size();
	TIt e = b.Top;
	for (size_t step = 0; step < n && Next(e, v)->y == b.MinY; ++step)
		e = Next(e, v);
	TIt f = Next(e, v);
	for (size_t step = 0; step < n && f->y != b.MinY; ++step)
		f = Next(f, v);
	const TIt p = Prev(f, v);

	bool firstIsLeft;
	if (e->x != f->x)
		firstIsLeft = e->x < f->x;
	else
	{
		const TIt ne = Next(e, v);
		if (doublePrecisionSide)
			firstIsLeft = (double(ne->x) - double(e->x)) * (double(p->y) - double(f->y)) -
			                  (double(ne->y) - double(e->y)) * (double(p->x) - double(f->x)) <
			              0.0;
		else
			firstIsLeft = (ne->x - e->x) * (p->y - f->y) - (ne->y - e->y) * (p->x - f->x) < 0.f;
	}

	TIt it = e;
	for (size_t step = 0; step < n; ++step)
	{
		const TIt next = Next(it, v);
		edge(*it, *next, firstIsLeft);
		if (next == b.Bottom)
			break;
		it = next;
	}
	it = b.Bottom;
	for (size_t step = 0; step < n; ++step)
	{
		const TIt next = Next(it, v);
		edge(*next, *it, !firstIsLeft);
		if (next == f)
			break;
		it = next;
	}
}

// An edge of a chain over the rows of the outer and inner borders: the rows from the one of its top
// point to the one of its bottom point, and the fixed-point x where it crosses the first row line
// below its top point.
struct CEdgeRows
{
	CEdgeRows(const CVector2f& p0, const CVector2f& p1, sint32 firstRow)
	    : Count(truncToInt(double(ceilInt(p1.y)) - double(floorInt(p0.y)))), First(sint64(floorInt(p0.y)) - firstRow),
	      Dx(p1.x - p0.x)
	{
		if (Count <= 0)
			return;
		const float dy = p1.y - p0.y;
		const float slope = dy == 0.f ? 0.f : Dx / dy;
		Step = toFixed(slope);
		X = toFixed((std::ceil(p0.y) - p0.y) * slope + p0.x);
	}
	sint32 Count;
	sint64 First;
	float Dx;
	TFixed Step = 0;
	TFixed X = 0;
};

// The chains' edges that cross at least one row, each with its rows.
template <class F> void walkEdgeRows(const CPolygon2D::TVec2fVect& v, const CBounds& b, sint32 firstRow, F edge)
{
	walkChains(v, b, true,
	           [&](const CVector2f& p0, const CVector2f& p1, bool left)
	           {
		           const CEdgeRows e(p0, p1, firstRow);
		           if (e.Count > 0)
			           edge(e, p0, p1, left);
	           });
}

// Moves one border of row `row` to value when that widens it (outer) or narrows it (inner); rows
// outside the table are ignored.
void pushBorder(CPolygon2D::TRowBorders& borders, sint64 row, sint32 value, bool left, bool outer)
{
	if (row < 0 || row >= sint64(borders.size()))
		return;
	auto& r = borders[size_t(row)];
	if (left)
		r.first = left == outer ? std::min(r.first, value) : std::max(r.first, value);
	else
		r.second = left == outer ? std::min(r.second, value) : std::max(r.second, value);
}
// The start of the outer and inner borders: false, with no first row, for a polygon without
// vertices or with coordinates the rasterisers cannot take.
bool startRowBorders(const CPolygon2D& polygon, CPolygon2D::TRowBorders& borders, sint32& minRow)
{
	borders.clear();
	if (!polygon.Vertices.empty() && validCoordinates(polygon.Vertices))
		return true;
	polygon.checkValidBorders();
	minRow = -1;
	return false;
}
} // namespace

void CPolygon2D::checkValidBorders() const
{
	for (size_t k = 0; k < Vertices.size(); ++k)
	{
		vxassert(Vertices[k].x >= -32000.f);
		vxassert(Vertices[k].x < 32000.f);
		vxassert(Vertices[k].y >= -32000.f);
		vxassert(Vertices[k].y < 32000.f);
	}
}

void CPolygon2D::computeBorders(TRowBorders& borders, sint32& minRow) const
{
	if (Vertices.size() < 3)
	{
		borders.clear();
		return;
	}
	if (!validCoordinates(Vertices))
	{
		checkValidBorders();
		borders.clear();
		return;
	}
	const CBounds b = scan(Vertices);
	minRow = ceilInt(b.MinY);
	const sint32 rows = ceilInt(b.MaxY) - minRow;
	if (rows <= 0)
	{
		borders.clear();
		return;
	}
	borders.resize(size_t(rows), std::pair<sint32, sint32>(0, 0));
	const sint32 firstRow = minRow;
	walkChains(Vertices, b, false,
	           [&](const CVector2f& p0, const CVector2f& p1, bool left)
	           {
		           const sint32 startRow = ceilInt(p0.y);
		           const sint32 count = truncToInt(double(ceilInt(p1.y)) - double(startRow));
		           if (count <= 0)
			           return;
		           const float slope = (p1.x - p0.x) / (p1.y - p0.y);
		           TFixed x = toFixed((float(startRow) - p0.y) * slope + p0.x);
		           const TFixed step = toFixed(slope);
		           if (left)
			           x += 0xFFFF;
		           for (sint32 i = 0; i < count; ++i, x += step)
		           {
			           const sint64 row = sint64(startRow) - firstRow + i;
			           if (row < 0 || row >= sint64(borders.size()))
				           continue;
			           if (left)
				           borders[size_t(row)].first = cell(x);
			           else
				           borders[size_t(row)].second = cell(x);
		           }
	           });
}

void CPolygon2D::computeOuterBorders(TRowBorders& borders, sint32& minRow) const
{
	if (!startRowBorders(*this, borders, minRow))
		return;
	const CBounds b = scan(Vertices);
	minRow = floorInt(b.MinY);
	const sint32 polyHeight = floorInt(b.MaxY) + 1 - minRow;
	vxassert(polyHeight > 0);
	if (polyHeight <= 0)
		return;
	borders.resize(size_t(polyHeight), std::pair<sint32, sint32>(0, 0));
	const sint32 left0 = floorInt(b.MinX), right0 = ceilInt(b.MaxX);
	if (b.MinY == b.MaxY)
	{
		// One flat row: from the cell of the left-most point to the cell of the right-most one.
		borders[0].first = left0;
		borders[0].second = floorInt(b.MaxX);
		return;
	}
	for (auto& r : borders)
		r = std::pair<sint32, sint32>(right0, left0);
	walkEdgeRows(Vertices, b, minRow,
	             [&](const CEdgeRows& e, const CVector2f& p0, const CVector2f& p1, bool left)
	             {
		             const sint32 count = e.Count;
		             const TFixed step = e.Step;
		             TFixed x = e.X;
		             if (std::floor(p0.y) == p0.y)
			             x += step;
		             auto take = [&](sint32 i, sint32 value) { pushBorder(borders, e.First + i, value, left, true); };
		             // Whether the extreme point of the edge within a row lies on the row's bottom line.
		             const bool extremeAtBottom = left ? (e.Dx < 0.f) : (e.Dx >= 0.f);
		             if (extremeAtBottom)
		             {
			             for (sint32 i = 0; i < count - 1; ++i, x += step)
				             take(i, cell(x));
			             take(count - 1, floorInt(p1.x));
		             }
		             else
		             {
			             take(0, floorInt(p0.x));
			             for (sint32 i = 1; i < count; ++i, x += step)
				             take(i, cell(x));
		             }
	             });
}

void CPolygon2D::computeInnerBorders(TRowBorders& borders, sint32& minRow) const
{
	if (!startRowBorders(*this, borders, minRow))
		return;
	const CBounds b = scan(Vertices);
	if (b.MinY == b.MaxY)
	{
		minRow = -1;
		return;
	}
	minRow = floorInt(b.MinY);
	const sint32 rows = ceilInt(b.MaxY) - minRow;
	if (rows <= 0)
	{
		minRow = -1;
		return;
	}
	borders.resize(size_t(rows), std::pair<sint32, sint32>(floorInt(b.MinX) - 1, ceilInt(b.MaxX)));
	walkEdgeRows(Vertices, b, minRow,
	             [&](const CEdgeRows& e, const CVector2f& p0, const CVector2f& p1, bool left)
	             {
		             const sint32 count = e.Count;
		             const TFixed step = e.Step;
		             TFixed x = e.X + (left ? 0xFFFF : -0xFFFF);
		             const bool partial = std::floor(p0.y) != p0.y;
		             auto take = [&](sint32 i, sint32 value) { pushBorder(borders, e.First + i, value, left, false); };
		             // Whether the inner limit of the edge within a row lies on the row's top line.
		             const bool limitAtTop = left ? (e.Dx < 0.f) : (e.Dx >= 0.f);
		             sint32 i = 0;
		             if (limitAtTop)
		             {
			             if (partial)
			             {
				             take(0, left ? ceilInt(p0.x) : floorInt(p0.x) - 1);
				             i = 1;
			             }
			             for (; i < count; ++i, x += step)
				             take(i, cell(x));
		             }
		             else
		             {
			             if (partial)
			             {
				             take(0, cell(x));
				             i = 1;
			             }
			             for (; i < count; ++i)
			             {
				             if (i == count - 1)
					             take(i, left ? ceilInt(p1.x) : floorInt(p1.x) - 1);
				             else
				             {
					             x += step;
					             take(i, cell(x));
				             }
			             }
		             }
	             });
	if (std::floor(b.MinY) != b.MinY)
		borders.front() = std::pair<sint32, sint32>(1, 0);
	if (std::floor(b.MaxY) != b.MaxY)
		borders.back() = std::pair<sint32, sint32>(1, 0);
}

} // namespace VXMISC

/*
 * Links loose vertex pairs into one closed border on the grid, cuts it at the grid corners into
 * one-cell edges, and fills a cell mask from them. In build, each piece between two corners is
 * turned into its own frame and handed to CZoneEdge. The report keeps one entry for each vertex,
 * so a later finding replaces an earlier note. getMask works from edge offsets and rotations
 * alone, so it serves built and loaded templates alike, and it counts on the inside lying to the
 * left.
 */
#include "zone_template.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <set>

#include "vyx/3d/zone_symmetrisation.h"
#include "vyx/kest/kest_config.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXKEST
{

// Error report

void CKestErrorReport::clear()
{
	mainCode = NoError;
	_Errors.clear();
	_EntryOfVertex.clear();
}

void CKestErrorReport::addVertexError(uint32 code, uint32 vertexId, sint32 argument)
{
	auto it = _EntryOfVertex.find(vertexId);
	if (it != _EntryOfVertex.end())
	{
		// The entry keeps its place in the list, so the positions held in the map stay right.
		_Errors[it->second] = CVertexError{code, vertexId, argument};
		return;
	}
	_EntryOfVertex.emplace(vertexId, _Errors.size());
	_Errors.push_back(CVertexError{code, vertexId, argument});
}

const char* CKestErrorReport::getErrorText(sint32 code)
{
	// The texts stand in the order of TError, so a new code needs its text at the same position.
	// Codes outside the range, such as -1 or 17, give the unknown error text.
	static const char* const texts[ErrorCount] = {
	    "No error",
	    "No vertex in the edge list",
	    "Opened edges detected",
	    "Multiple edge on the boundary",
	    "Vertex list invalid. One vertex should be a corner",
	    "The vertex has not been inserted in the edge list",
	    "The vertex has been inserted in the edge list",
	    "Flat zone, all vertices are in the same corner",
	    "The zone must have 4 edges to define a material",
	    "A edge of the zone is not symetrical",
	    "Not the same number of vertex",
	    "Some vertices are not the same",
	    "No corner found",
	    "A edge has two times the same corner",
	    "A corner is missing in this edge",
	    "A boundary vertex is used by multiple edges",
	    "Unknown error",
	};
	return code >= 0 && code < ErrorCount ? texts[code] : texts[UnknownError];
}

// Zone template

namespace
{

constexpr uint32 OnGridX = 1, OnGridY = 2, Corner = OnGridX | OnGridY;

bool onGrid(float v, const CKestConfig& config)
{
	return VX3D::CZoneSymmetrisation::snapOnGrid(v, config.CellSize, config.Snap);
}

} // namespace

// Adding a half before the floor picks the nearest line on both sides of zero: at cell size 2,
// 3.99 gives index 2 and -2.01 gives -1.
sint32 CZoneTemplate::getSnappedIndex(float value, float cellSize, float snap)
{
	float snapped = value;
	const bool snappedOnGrid = VX3D::CZoneSymmetrisation::snapOnGrid(snapped, cellSize, snap);
	vxassert(snappedOnGrid);
	// Kept in the 32-bit range, far as a coordinate may lie.
	const double index = std::floor(double(snapped / cellSize + 0.5f));
	return sint32(std::clamp(index, double(INT_MIN), double(INT_MAX)));
}

// At cell size 1, (0, 0) to (2, 0) follows a y line and gives false, while (0, 0) to (1, 1) gives
// true. An x off the grid at either end gives false.
bool CZoneTemplate::crossesXLines(const CVector& a, const CVector& b, const CKestConfig& config)
{
	if (!onGrid(a.x, config) || !onGrid(b.x, config))
		return false;
	const float c = config.CellSize, s = config.Snap;
	if (getSnappedIndex(a.x, c, s) == getSnappedIndex(b.x, c, s))
		return false;
	// Along a y line it is a side of the grid, however many cells it spans.
	return !(onGrid(a.y, config) && onGrid(b.y, config) && getSnappedIndex(a.y, c, s) == getSnappedIndex(b.y, c, s));
}

bool CZoneTemplate::build(const std::vector<CVector>& vertices, const std::vector<std::pair<uint32, uint32>>& indexes,
                          const CKestConfig& config, CKestErrorReport& errors)
{
	typedef CKestErrorReport R;
	auto fail = [&errors](sint32 code)
	{
		errors.mainCode = code;
		return false;
	};

	// 1. Grid flags.
	errors.clear();
	std::vector<uint32> flags(vertices.size(), 0);
	for (size_t i = 0; i < vertices.size(); ++i)
		flags[i] = (onGrid(vertices[i].x, config) ? OnGridX : 0) | (onGrid(vertices[i].y, config) ? OnGridY : 0);
	auto index = [&](uint32 v, bool y)
	{ return getSnappedIndex(y ? vertices[v].y : vertices[v].x, config.CellSize, config.Snap); };

	// 2. Boundary edges: the pairs along a grid line.
	std::map<uint32, uint32> edgePair, edgePairReverse;
	for (const std::pair<uint32, uint32>& e : indexes)
	{
		const uint32 a = e.first, b = e.second;
		// A pair naming no vertex is no edge of this zone.
		if (a >= vertices.size() || b >= vertices.size())
			continue;
		// A shared bit means that both ends are on x lines or both on y lines, not yet that they
		// are on the same line; step 7 tests further.
		if (!flags[a] || !flags[b] || !(flags[a] & flags[b]))
			continue;
		// A vertex may start one pair and end one pair, which keeps the two maps exact inverses
		// and the chains free of branches. A pair given twice fails here as well.
		const bool aUsed = edgePair.count(a) != 0, bUsed = edgePairReverse.count(b) != 0;
		if (aUsed || bUsed)
		{
			if (aUsed)
				errors.addVertexError(R::VertexUsedTwice, a, 0);
			if (bUsed)
				errors.addVertexError(R::VertexUsedTwice, b, 0);
			return fail(R::VertexUsedTwice);
		}
		edgePair[a] = b;
		edgePairReverse[b] = a;
	}

	// 3. Per-vertex notes.
	for (uint32 i = 0; i < uint32(vertices.size()); ++i)
		errors.addVertexError(edgePair.count(i) ? R::VertexInserted : R::VertexNotInserted, i, 0);

	// 4.
	if (edgePair.empty())
		return fail(R::NoEdgeVertex);

	// 5. Chains.
	std::vector<std::deque<uint32>> segments;
	while (!edgePair.empty())
	{
		// Links are erased as they are taken, which ends the walk on a loop: 0-1, 1-2, 2-0 gives
		// 0, 1, 2, 0, and the link from 0 is already gone.
		auto it = edgePair.begin();
		const uint32 first = it->first;
		uint32 next = it->second;
		std::deque<uint32> segment{first, next};
		edgePair.erase(it);
		auto rev = edgePairReverse.find(next);
		vxassert(rev != edgePairReverse.end());
		if (rev != edgePairReverse.end())
			edgePairReverse.erase(rev);
		for (auto f = edgePair.find(next); f != edgePair.end(); f = edgePair.find(next))
		{
			next = f->second;
			segment.push_back(next);
			edgePair.erase(f);
			auto r = edgePairReverse.find(next);
			vxassert(r != edgePairReverse.end());
			if (r != edgePairReverse.end())
				edgePairReverse.erase(r);
		}
		// An open chain may have been entered in its middle, so it also grows backwards: with 5-2
		// and 2-7 the walk starts at 2, gives 2, 7 and then puts 5 in front.
		if (next != first)
			for (auto r = edgePairReverse.find(segment.front()); r != edgePairReverse.end();
			     r = edgePairReverse.find(segment.front()))
			{
				const uint32 previous = r->second;
				segment.push_front(previous);
				edgePairReverse.erase(r);
				auto f = edgePair.find(previous);
				vxassert(f != edgePair.end());
				if (f != edgePair.end())
					edgePair.erase(f);
			}
		segments.push_back(std::move(segment));
	}

	// 6. One closed loop.
	for (size_t n = 0; n < segments.size(); ++n)
		if (segments[n].front() != segments[n].back())
		{
			errors.addVertexError(R::OpenedEdges, segments[n].front(), sint32(n));
			errors.addVertexError(R::OpenedEdges, segments[n].back(), sint32(n));
			errors.mainCode = R::OpenedEdges;
		}
	// Several chains outrank an open one as the main code, but the entries for the open ends stay.
	if (segments.size() > 1)
		errors.mainCode = R::MultipleEdgesOnBoundary;
	if (errors.mainCode != R::NoError)
		return false;
	std::deque<uint32>& loop = segments.front();

	// 7. Grid-line test, on the x indices: a pair from one x line to another must run along a y line.
	for (size_t i = 0; i + 1 < loop.size(); ++i)
	{
		const uint32 a = loop[i], b = loop[i + 1];
		if (crossesXLines(vertices[a], vertices[b], config))
		{
			errors.addVertexError(R::VertexListInvalid, a, 0);
			errors.addVertexError(R::VertexListInvalid, b, 0);
			errors.mainCode = R::VertexListInvalid;
		}
	}
	if (errors.mainCode != R::NoError)
		return false;

	// 8. The loop without its repeated start, from its first corner.
	loop.pop_front();
	const size_t count = loop.size();
	size_t start = count;
	for (size_t i = 0; i < count && start == count; ++i)
		if ((flags[loop[i]] & Corner) == Corner)
			start = i;
	if (start == count)
		return fail(R::NoCornerFound);

	// 9. One edge between each two neighbouring corners.
	std::vector<uint32> current{loop[start]};
	size_t cut = 0;
	// The last step, equal to count, comes back to the start corner and so closes the last edge.
	for (size_t step = 1; step <= count; ++step)
	{
		const uint32 v = loop[(start + step) % count];
		current.push_back(v);
		if ((flags[v] & Corner) != Corner)
			continue;
		const uint32 first = current.front();
		const sint32 x0 = index(first, false), y0 = index(first, true), x1 = index(v, false), y1 = index(v, true);
		if (x0 == x1 && y0 == y1)
		{
			errors.addVertexError(R::TwoTimesSameCorner, first, 0);
			errors.addVertexError(R::TwoTimesSameCorner, v, 0);
			return fail(R::TwoTimesSameCorner);
		}
		// In 64 bits: clamped indices may lie the whole 32-bit range apart.
		const sint64 dx = sint64(x1) - x0, dy = sint64(y1) - y0;
		// At cell size 1, a side from (0, 0) to (2, 0) with no vertex at (1, 0) gives dx 2 and
		// stops here.
		if (std::abs(dx) > 1 || std::abs(dy) > 1)
		{
			errors.addVertexError(R::CornerMissing, first, 0);
			errors.addVertexError(R::CornerMissing, v, 0);
			return fail(R::CornerMissing);
		}
		uint32 rotation = 4;
		if (dx == 1 && dy == 0)
			rotation = 0;
		else if (dx == 0 && dy == 1)
			rotation = 1;
		else if (dx == -1 && dy == 0)
			rotation = 2;
		else if (dx == 0 && dy == -1)
			rotation = 3;
		vxassert(rotation != 4);

		// Into the edge's frame by whole quarter turns, exact: a vertex on the grid stays on it,
		// whatever the snap.
		std::vector<CVector> local;
		local.reserve(current.size());
		for (uint32 id : current)
		{
			// Positions are taken from the first corner, which lands on exactly (0, 0). With
			// rotation 1 and cell size 1, the end at (0, 1) turns to (1, 0).
			const CVector& v = vertices[id];
			const float x = v.x - vertices[first].x, y = v.y - vertices[first].y;
			// 0 - x, not -x: no negative zero in the records.
			const CVector turned[4] = {{x, y, v.z}, {y, 0.f - x, v.z}, {0.f - x, 0.f - y, v.z}, {0.f - y, x, v.z}};
			local.push_back(turned[rotation & 3]);
		}

		_Edges.resize(cut + 1);
		// CZoneEdge::build clears the report it is given, so a separate one keeps the vertex notes
		// gathered so far.
		CKestErrorReport edgeErrors;
		if (!_Edges.back().build(local, current, rotation, x0, y0, config, edgeErrors))
			return fail(R::FlatZone);
		++cut;
		if (step == count)
			break;
		// The corner belongs to both edges: it ends this one and starts the next.
		current.assign(1, v);
	}
	_Edges.resize(cut);

	// 10. The edge from the corner of smallest x index, then largest y index, comes first.
	uint32 best = 0xffffffff;
	sint32 bestX = INT_MAX, bestY = INT_MIN;
	for (uint32 i = 0; i < uint32(_Edges.size()); ++i)
	{
		CMatrix m;
		_Edges[i].computeMatrix(m, config);
		const CVector p = m.mulPoint(_Edges[i].getVertices().front());
		const sint32 xi = getSnappedIndex(p.x, config.CellSize, config.Snap),
		             yi = getSnappedIndex(p.y, config.CellSize, config.Snap);
		// For a single cell between (0, 0) and (1, 1), the edge going down from (0, 1) wins.
		if (xi < bestX || (xi == bestX && yi > bestY))
		{
			best = i;
			bestX = xi;
			bestY = yi;
		}
	}
	vxassert(best != 0xffffffff);
	// Rotating the list, not sorting it, keeps the end of one edge on the start of the next.
	if (best != 0xffffffff)
		std::rotate(_Edges.begin(), _Edges.begin() + best, _Edges.end());
	return true;
}

bool CZoneTemplate::getMask(std::vector<bool>& mask, uint32& width, uint32& height) const
{
	// Indexed by rotation: the step to the edge's end, the cell on its left, and the walk towards
	// the side it forms. Rotation 0 runs along +x below its cell, so its walk goes down in y.
	static const sint32 endDx[4] = {1, 0, -1, 0}, endDy[4] = {0, 1, 0, -1};
	static const sint32 cellDx[4] = {0, -1, -1, 0}, cellDy[4] = {0, 0, -1, -1};
	static const sint32 walkDx[4] = {0, 1, 0, -1}, walkDy[4] = {-1, 0, 1, 0};

	// In 64 bits: an edge read from a file may sit at any offset.
	sint64 maxX = INT_MIN, maxY = INT_MIN;
	for (const CZoneEdge& e : _Edges)
	{
		const uint32 rot = e.getRotation();
		vxassert(rot < 4);
		if (rot >= 4)
			continue;
		// Ends are enough, since on a closed loop each start is another edge's end. A greatest x
		// index of 3 means cells 0 to 2, so width 3.
		maxX = std::max<sint64>(maxX, sint64(e.getOffsetX()) + endDx[rot]);
		maxY = std::max<sint64>(maxY, sint64(e.getOffsetY()) + endDy[rot]);
	}
	// A border wholly at negative indices holds no cell of the mask.
	const sint64 w64 = std::max<sint64>(maxX, 0), h64 = std::max<sint64>(maxY, 0);
	mask.clear();
	// The sides need their own limits: when one is 0 the product is 0 too, yet the other must
	// still fit in sint32.
	if (uint64(w64) * uint64(h64) > MaxMaskCells || w64 > INT_MAX || h64 > INT_MAX)
	{
		width = height = 0;
		return false;
	}
	const sint32 w = sint32(w64), h = sint32(h64);
	width = uint32(w);
	height = uint32(h);
	mask.assign(size_t(w) * size_t(h), false);
	if (mask.empty())
		return true;

	auto inside = [w, h](sint64 x, sint64 y) { return x >= 0 && x < w && y >= 0 && y < h; };
	std::vector<uint32> sides(mask.size(), 0);
	std::set<std::pair<sint32, sint32>> border;
	for (const CZoneEdge& e : _Edges)
	{
		const uint32 rot = e.getRotation();
		if (rot >= 4)
			continue;
		const sint64 x = sint64(e.getOffsetX()) + cellDx[rot], y = sint64(e.getOffsetY()) + cellDy[rot];
		if (!inside(x, y))
			continue;
		// A cell may have several border sides, one bit each. The cell at the smallest x and y of
		// a square gets bits 0 and 3, value 9.
		sides[size_t(y) * size_t(w) + size_t(x)] |= 1u << rot;
		border.emplace(sint32(x), sint32(y));
	}
	// The sides must be complete before the first walk, or a walk could pass through one not yet
	// marked.
	for (const std::pair<sint32, sint32>& cell : border)
	{
		mask[size_t(cell.second) * size_t(w) + size_t(cell.first)] = true;
		// A walk marks cells until it stands in one with a border on side j. In a 3 by 3 square,
		// the walk along +x from (0, 1) marks the centre and ends at (2, 1).
		for (uint32 j = 0; j < 4; ++j)
		{
			sint32 x = cell.first, y = cell.second;
			// A flood that leaves the rectangle (a clockwise loop) stops at its side.
			while (!(sides[size_t(y) * size_t(w) + size_t(x)] & (1u << j)))
			{
				x += walkDx[j];
				y += walkDy[j];
				if (!inside(x, y))
					break;
				mask[size_t(y) * size_t(w) + size_t(x)] = true;
			}
		}
	}
	return true;
}

void CZoneTemplate::serial(IStream& s)
{
	s.xmlPush("KEST_ZONE_TEMPLATE");
	s.serialCheckValue(std::string("KestZoneTemplate"));
	s.xmlPush("EDGES");
	// Reading and writing share this order of calls, so changing it changes the stored record.
	s.serialCont(_Edges);
	s.xmlPop();
	s.xmlPop();
}

} // namespace VXKEST

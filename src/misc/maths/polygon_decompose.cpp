/*
 * Works on a polygon through its projection to the basis plane: one method cuts it into convex
 * pieces, the other stitches holes into its outline. Both take buildProjectedPolygon's flat copy
 * and edge tree for their tests, while the vertices they output are the unprojected ones, which
 * works because the two share the same indices. Splitting eats away a list of indices piece by
 * piece. Merging works on lists of entries and touches Vertices only at the very end.
 */
#include <list>
#include <vector>

#include "vyx/misc/debug.h"
#include "vyx/misc/polygon.h"
#include "vyx/misc/polygon_edge_tree.h"

namespace VXMISC
{

bool CPolygon::toConvexPolygons(std::list<CPolygon>& outputPolygons, const CMatrix& basis) const
{
	if (Vertices.size() < 3)
		return false;
	CPolygon proj;
	CEdgeBSPNode tree;
	buildProjectedPolygon(proj, tree, basis);

	typedef std::list<uint32> TIndexList;
	typedef TIndexList::iterator TIt;
	// Indices of the vertices not yet cut away. Erasing from a list leaves the other iterators
	// valid, which the walk below relies on.
	TIndexList vertexList;
	for (uint32 i = 0; i < (uint32)Vertices.size(); ++i)
		vertexList.push_back(i);

	auto diagonal = [&](TIt x, TIt y) { return isDiagonal(proj, tree, *x, *y); };

	TIt first = vertexList.begin();
	TIt stop = first;
	for (;;)
	{
		// Forward growth from first.
		TIt b = first;
		TIt s = Next(first, vertexList);
		TIt c = s;
		TIt e = Next(c, vertexList);
		bool grown = false;
		while (e != first)
		{
			// The new vertex must see the last-but-one vertex, the second and the first. Together
			// these keep the corners at the new vertex and at both ends of the piece convex.
			// Neighbours count as seeing each other, so a triangle needs only its one real
			// diagonal.
			if (diagonal(b, e) && diagonal(s, e) && diagonal(e, first))
			{
				grown = true;
				b = c;
				c = e;
				e = Next(e, vertexList);
			}
			else
			{
				// Step back so that e is the last accepted vertex and c the one before it; the
				// backward tests need both.
				e = c;
				c = b;
				break;
			}
		}

		// The walk came full circle, so all that is left is convex and forms the last piece.
		if (e == first)
		{
			// A backward growth that took every other vertex leaves only its piece's two ends:
			// the polygon is covered, and two vertices are no piece.
			if (vertexList.size() < 3)
				return true;
			outputPolygons.push_back(CPolygon());
			CPolygon& piece = outputPolygons.back();
			piece.Vertices.reserve(vertexList.size());
			for (uint32 index : vertexList)
				piece.Vertices.push_back(Vertices[index]);
			return true;
		}

		// Backward growth; it may run on past the forward piece's end.
		TIt g = first;
		TIt h = s;
		TIt a = Prev(first, vertexList);
		while (a != first)
		{
			// The mirror image of the forward test: h is the piece's vertex after the next one,
			// while c and e are its far end.
			if (diagonal(h, a) && diagonal(c, a) && diagonal(e, a))
			{
				grown = true;
				h = g;
				g = a;
				a = Prev(a, vertexList);
			}
			else
			{
				a = g;
				break;
			}
		}

		if (grown)
		{
			// Counts both ends: from 5 to 2 in a ring of 0 to 5 is three steps, so four vertices.
			size_t count = 1;
			for (TIt it = a; it != e; it = Next(it, vertexList))
				++count;
			outputPolygons.push_back(CPolygon());
			CPolygon& piece = outputPolygons.back();
			piece.Vertices.reserve(count);
			piece.Vertices.push_back(Vertices[*a]);
			// Only the vertices strictly between the ends leave the list. Both ends stay, as the
			// cut between them becomes an edge of the remaining polygon.
			a = Next(a, vertexList);
			while (a != e)
			{
				piece.Vertices.push_back(Vertices[*a]);
				a = vertexList.erase(a);
				if (a == vertexList.end())
					a = vertexList.begin();
			}
			piece.Vertices.push_back(Vertices[*e]);
			// The old first may just have been erased, so the walk restarts from e, which is still
			// in the list.
			first = e;
			stop = e;
		}
		else
		{
			first = Next(first, vertexList);
			// A full lap without growth since the last cut means failure; pieces found earlier
			// stay in outputPolygons.
			if (first == stop)
				return false;
		}
	}
}

namespace
{
// An entry of a merged boundary: a vertex of the outer polygon (Poly < 0) or of a hole.
struct CEntry
{
	sint32 Poly;
	uint32 Index;
	bool operator==(const CEntry& o) const { return Poly == o.Poly && Index == o.Index; }
};
typedef std::vector<CEntry> TEntries;

// Inserts after the first entry of bridge the chain from the hole's own vertex k, cyclically, then
// that vertex and the bridge vertex again.
void insertChain(TEntries& dest, const CEntry& bridge, const TEntries& hole, const CEntry& k)
{
	size_t at = 0;
	while (at < dest.size() && !(dest[at] == bridge))
		++at;
	size_t start = 0;
	while (start < hole.size() && !(hole[start] == k))
		++start;
	// For an outline A B C with bridge B and a hole p q r entered at q, the result is A B q r p q
	// B C: the hole's size plus two entries. The hole's own order is kept, not reversed.
	vxassert(at < dest.size() && start < hole.size());
	if (at >= dest.size() || start >= hole.size())
		return;
	TEntries chain;
	chain.reserve(hole.size() + 2);
	for (size_t i = 0; i < hole.size(); ++i)
		chain.push_back(hole[(start + i) % hole.size()]);
	chain.push_back(k);
	chain.push_back(bridge);
	dest.insert(dest.begin() + (std::ptrdiff_t)(at + 1), chain.begin(), chain.end());
}
} // namespace

bool CPolygon::mergeHoles(const std::vector<CPolygon>& holes, const CMatrix& basis)
{
	if (Vertices.empty())
		return false;
	for (const CPolygon& hole : holes)
		if (hole.Vertices.empty())
			return false;
	const uint32 none = CEdgeBSPNode::NoIndex;
	const size_t holeCount = holes.size();

	CPolygon outerProj;
	CEdgeBSPNode outerTree;
	buildProjectedPolygon(outerProj, outerTree, basis);
	std::vector<CPolygon> holeProj(holeCount);
	std::vector<CEdgeBSPNode> holeTrees(holeCount);
	// Each hole's boundary so far, which grows when an earlier hole is joined to it.
	std::vector<TEntries> working(holeCount);
	for (size_t h = 0; h < holeCount; ++h)
	{
		holes[h].buildProjectedPolygon(holeProj[h], holeTrees[h], basis);
		for (uint32 k = 0; k < (uint32)holes[h].Vertices.size(); ++k)
			working[h].push_back(CEntry{(sint32)h, k});
	}
	TEntries result;
	for (uint32 j = 0; j < (uint32)Vertices.size(); ++j)
		result.push_back(CEntry{-1, j});

	for (size_t i = 0; i < holeCount; ++i)
	{
		const uint32 nI = (uint32)holes[i].Vertices.size();
		bool joined = false;
		// Bridge to the outer polygon.
		for (uint32 j = 0; j < (uint32)Vertices.size() && !joined; ++j)
		{
			for (uint32 k = 0; k < nI && !joined; ++k)
			{
				const CVector& p0 = outerProj.Vertices[j];
				const CVector& p1 = holeProj[i].Vertices[k];
				// Edges that touch the bridge's own end are left out by index; none leaves out no
				// edge on that side.
				if (outerTree.intersect(p0, p1, j, none))
					continue;
				bool blocked = false;
				for (size_t l = 0; l < holeCount && !blocked; ++l)
					blocked = holeTrees[l].intersect(p0, p1, none, l == i ? k : none);
				if (blocked)
					continue;
				insertChain(result, CEntry{-1, j}, working[i], CEntry{(sint32)i, k});
				joined = true;
			}
		}
		// Else bridge to a later hole, which brings this one with it.
		for (size_t m = i + 1; m < holeCount && !joined; ++m)
		{
			for (uint32 j = 0; j < (uint32)holes[m].Vertices.size() && !joined; ++j)
			{
				for (uint32 k = 0; k < nI && !joined; ++k)
				{
					const CVector& p0 = holeProj[m].Vertices[j];
					const CVector& p1 = holeProj[i].Vertices[k];
					if (holeTrees[m].intersect(p0, p1, j, none))
						continue;
					bool blocked = false;
					for (size_t l = 0; l < holeCount && !blocked; ++l)
						blocked = holeTrees[l].intersect(p0, p1, l == m ? j : none, l == i ? k : none);
					if (blocked)
						continue;
					insertChain(working[m], CEntry{(sint32)m, j}, working[i], CEntry{(sint32)i, k});
					joined = true;
				}
			}
		}
		if (!joined)
			return false;
	}

	// Built apart because it still reads Vertices; every failure returns before the swap and so
	// leaves the polygon unchanged.
	std::vector<CVector> merged;
	merged.reserve(result.size());
	for (const CEntry& e : result)
		merged.push_back(e.Poly < 0 ? Vertices[e.Index] : holes[(size_t)e.Poly].Vertices[e.Index]);
	Vertices.swap(merged);
	return true;
}

} // namespace VXMISC

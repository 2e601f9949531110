/*
 * Works out whether each tile layer of a zone's patches is aligned with or swapped against a
 * square grid, and keeps the answers packed in one 16-bit word per tile. build sizes and clears
 * the words, seeds the tiles on border edges, then floods the states through neighbouring tiles
 * with the same tile set and matching orientation. The flood runs twice over the patches: first
 * from tiles that already have a state, then from those still without one, which start as aligned.
 * Seeding has to be finished for the whole zone before flooding, because the flood does not
 * overwrite a state that is already set.
 */
#include "vyx/3d/zone_symmetrisation.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "vyx/3d/tile_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

constexpr uint16 EmptyTile = 0xFFFF;
constexpr sint32 OffGrid = INT_MIN;

// The tile element of (s, t), null when the patch's tiles do not fit its orders.
const CTileElement* tileAt(const CPatchInfo& p, uint s, uint t)
{
	if (s >= p.OrderS || t >= p.OrderT || p.Tiles.size() != size_t(p.OrderS) * p.OrderT)
		return nullptr;
	return &p.Tiles[s + t * p.OrderS];
}

// The tile set of a tile number, -1 when none (or outside the bank).
sint tileSetOf(const CTileBank& bank, uint tile)
{
	// A negative count is clamped to 0 before the cast, which would otherwise turn it into a huge
	// unsigned limit.
	if (tile >= uint(std::max(0, bank.getTileCount())))
		return -1;
	int tileSet = -1, number = 0;
	CTileBank::TTileType type;
	bank.getTileXRef(int(tile), tileSet, number, type);
	return tileSet < bank.getTileSetCount() ? tileSet : -1;
}

// The tiles along edge e, as (s, t) pairs.
template <class F> void forEdgeTiles(const CPatchInfo& p, uint e, F f)
{
	// Edge 0 is the s = 0 side, 1 the last t, 2 the last s and 3 the t = 0 side. CornerTileOfEdge
	// and the neighbour steps in propagateTileState rely on the same numbering.
	const uint os = p.OrderS, ot = p.OrderT;
	switch (e)
	{
		case 0:
			for (uint t = 0; t < ot; ++t)
				f(0u, t);
			break;
		case 1:
			for (uint s = 0; s < os; ++s)
				f(s, ot - 1);
			break;
		case 2:
			for (uint t = 0; t < ot; ++t)
				f(os - 1, t);
			break;
		default:
			for (uint s = 0; s < os; ++s)
				f(s, 0u);
			break;
	}
}

// Per edge: lies on a grid line of constant x, of constant y.
void edgeAlignments(const CPatchInfo& p, float cell, float snap, const CMatrix& toOriginSpace, bool xAligned[4],
                    bool yAligned[4])
{
	sint32 ix[4], iy[4];
	// c is a copy, so the snapping stays inside the lambda. Half a unit is added before the
	// division so that a line which rounds slightly low still gets its own index: with cell 10, 30
	// gives 30.5 / 10, index 3, and -10 gives -9.5 / 10, index -1.
	auto index = [cell, snap](float c)
	{
		if (!CZoneSymmetrisation::snapOnGrid(c, cell, snap))
			return OffGrid;
		// Floor, so that lines on either side of 0 keep their own indices.
		const double i = std::floor((double(c) + 0.5) / cell);
		// INT_MIN itself is refused along with the values out of range, because it is the OffGrid
		// marker.
		return i > double(INT_MAX) || i <= double(INT_MIN) ? OffGrid : sint32(i);
	};
	for (uint i = 0; i < 4; ++i)
	{
		const CVector v = toOriginSpace.mulPoint(p.Patch.Vertices[i]);
		ix[i] = index(v.x);
		iy[i] = index(v.y);
	}
	for (uint e = 0; e < 4; ++e)
	{
		// Edge e joins vertices e and e + 1, and edge 3 closes back to vertex 0. Both ends must
		// snap to the same line: with cell 10 and snap 0.5, ends at x = 20.1 and 19.9 both give
		// index 2.
		const uint n = (e + 1) & 3;
		xAligned[e] = ix[e] != OffGrid && ix[e] == ix[n];
		yAligned[e] = iy[e] != OffGrid && iy[e] == iy[n];
	}
}

// The tile shared by edges e and e + 1, as flags that pick the first (0) or last (1) s and t. Edge
// 0 (s = 0) and edge 1 (last t) meet at {0, 1}.
const uint CornerTileOfEdge[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

} // namespace

// Each layer takes two bits, so layer 4 sits in bits 8 and 9. Layers 0 to 2 are the tile's own
// layers; 3 holds the border state from setTileState and 4 the one from setOrientedTileState.
CZoneSymmetrisation::TState CZoneSymmetrisation::getTileState(uint patch, uint tile, uint layer) const
{
	vxassert(layer < 5);
	if (patch >= _TilesLayerStates.size() || tile >= _TilesLayerStates[patch].size() || layer >= 5)
		return TileStateNone;
	return TState((_TilesLayerStates[patch][tile] >> (layer * 2)) & 3);
}

// Bit 10, just above the five layer states, marks a tile where two border edges meet.
bool CZoneSymmetrisation::getOrientedTileCorner(uint patch, uint tile) const
{
	if (patch >= _TilesLayerStates.size() || tile >= _TilesLayerStates[patch].size())
		return false;
	return (_TilesLayerStates[patch][tile] & (1u << 10)) != 0;
}

// Clears the layer's two bits before writing them; layer 2 uses mask 0x30. The indices are not
// checked, so build must have sized the words first, and a state must fit in two bits or it would
// spill into the next layer.
void CZoneSymmetrisation::setLayerState(uint patch, uint tile, uint layer, TState state)
{
	uint16& w = _TilesLayerStates[patch][tile];
	w = uint16((w & ~(3u << (layer * 2))) | (uint(state) << (layer * 2)));
}

void CZoneSymmetrisation::setOrientedTileCorner(uint patch, uint tile, bool corner)
{
	uint16& w = _TilesLayerStates[patch][tile];
	w = uint16(corner ? (w | (1u << 10)) : (w & ~(1u << 10)));
}

// Changes value only when it returns true. With cell 10 and snap 0.5, 20.3 is 0.3 above its lower
// line and becomes 20, while 29.8 is 0.2 below the upper line and becomes 30.
bool CZoneSymmetrisation::snapOnGrid(float& value, float cellSize, float snap)
{
	const float _floor = float(std::floor(value / cellSize) * cellSize);
	vxassert(_floor <= value);
	const float r = value - _floor;
	if (r <= snap)
	{
		value = _floor;
		return true;
	}
	if (cellSize - r <= snap)
	{
		value = _floor + cellSize;
		return true;
	}
	return false;
}

// Seeds the border tiles for layers whose tile set is not oriented. Here the whole patch has one
// state, so its border edges must all agree.
bool CZoneSymmetrisation::setTileState(const std::vector<CPatchInfo>& patchInfo, uint patch, float snapCell, float snap,
                                       const CTileBank& bank, const CMatrix& toOriginSpace)
{
	const CPatchInfo& p = patchInfo[patch];
	if (p.Tiles.size() != size_t(p.OrderS) * p.OrderT)
		return false;
	bool xa[4], ya[4];
	edgeAlignments(p, snapCell, snap, toOriginSpace, xa, ya);
	bool aligned = false, swapped = false, border[4] = {false, false, false, false};
	for (uint e = 0; e < 4; ++e)
	{
		// Both ends of such an edge snap to the same grid point, which leaves the edge without a
		// direction.
		if (xa[e] && ya[e])
			return false;
		if (!xa[e] && !ya[e])
			continue;
		// Even edges on an x line and odd edges on a y line mean aligned; the two other pairings
		// mean swapped. Edge 1 on an x line gives true != true, so swapped.
		const bool odd = (e & 1) != 0;
		((xa[e] != odd) ? aligned : swapped) = true;
		border[e] = true;
	}
	if (aligned && swapped)
		return false;
	// A patch with no edge on the grid is valid; its layers can still get a state from
	// propagateTileState.
	if (!aligned && !swapped)
		return true;
	const TState state = aligned ? TileStateAligned : TileStateSwapped;
	bool ok = true;
	for (uint e = 0; e < 4 && ok; ++e)
		if (border[e])
			forEdgeTiles(p, e,
			             [&](uint s, uint t)
			             {
				             // forEdgeTiles cannot be stopped half way, so the tiles left after a
				             // failure are skipped here.
				             if (!ok)
					             return;
				             const uint tile = s + t * p.OrderS;
				             setLayerState(patch, tile, 3, state);
				             for (uint l = 0; l < 3 && ok; ++l)
				             {
					             const uint16 number = p.Tiles[tile].Tile[l];
					             if (number == EmptyTile)
						             continue;
					             const sint tileSet = tileSetOf(bank, number);
					             if (tileSet < 0)
					             {
						             vxwarning(
						                 "CZoneSymmetrisation::setTileState : tile %d has an unknown tileSet (%d)",
						                 int(number), int(tileSet));
						             ok = false;
					             }
					             else if (!bank.getTileSet(tileSet)->getOriented())
						             setLayerState(patch, tile, l, state);
				             }
			             });
	return ok;
}

// Seeds the border tiles for layers whose tile set is oriented. Unlike setTileState, the state
// comes from the edge number alone, whichever axis the edge lies on, so one patch can hold both
// states.
bool CZoneSymmetrisation::setOrientedTileState(const std::vector<CPatchInfo>& patchInfo, uint patch, float snapCell,
                                               float snap, const CTileBank& bank, const CMatrix& toOriginSpace)
{
	const CPatchInfo& p = patchInfo[patch];
	if (p.Tiles.size() != size_t(p.OrderS) * p.OrderT)
		return false;
	bool xa[4], ya[4];
	edgeAlignments(p, snapCell, snap, toOriginSpace, xa, ya);
	bool border[4] = {false, false, false, false};
	for (uint e = 0; e < 4; ++e)
	{
		if (xa[e] && ya[e])
			return false;
		border[e] = xa[e] || ya[e];
	}
	bool ok = true;
	for (uint e = 0; e < 4 && ok; ++e)
	{
		if (!border[e])
			continue;
		const TState state = (e & 1) ? TileStateSwapped : TileStateAligned;
		forEdgeTiles(p, e,
		             [&](uint s, uint t)
		             {
			             if (!ok)
				             return;
			             const uint tile = s + t * p.OrderS;
			             setLayerState(patch, tile, 4, state);
			             for (uint l = 0; l < 3 && ok; ++l)
			             {
				             const uint16 number = p.Tiles[tile].Tile[l];
				             if (number == EmptyTile)
					             continue;
				             const sint tileSet = tileSetOf(bank, number);
				             if (tileSet < 0)
				             {
					             vxwarning(
					                 "CZoneSymmetrisation::setOrientedTileState : tile %d has an unknown tileSet (%d)",
					                 int(number), int(tileSet));
					             ok = false;
				             }
				             else if (bank.getTileSet(tileSet)->getOriented())
					             setLayerState(patch, tile, l, state);
			             }
		             });
	}
	if (!ok)
		return false;
	// A corner tile lies on two edges that ask for opposite states, and the later edge has
	// overwritten the earlier. The mark makes propagateTileState leave its oriented layers out, as
	// start and as neighbour.
	for (uint e = 0; e < 4; ++e)
		if (border[e] && border[(e + 1) & 3])
		{
			const uint s = CornerTileOfEdge[e][0] ? p.OrderS - 1u : 0u;
			const uint t = CornerTileOfEdge[e][1] ? p.OrderT - 1u : 0u;
			setOrientedTileCorner(patch, s + t * p.OrderS, true);
		}
	return true;
}

// Floods the states of one tile, layer by layer, with an explicit stack in place of recursion.
// Returns false only for a tile number outside the bank or a broken binding; a tile with nothing
// to spread returns true.
bool CZoneSymmetrisation::propagateTileState(const std::vector<CPatchInfo>& patchInfo, uint patch, uint s, uint t,
                                             const CTileBank& bank, bool forced)
{
	struct CNode
	{
		uint Patch;
		uint16 S, T;
		uint Edge;
		uint Orient;
		TState State;
	};
	const CPatchInfo& start = patchInfo[patch];
	const CTileElement* element = tileAt(start, s, t);
	if (!element)
		return true;
	const uint startTile = s + t * start.OrderS;
	std::vector<CNode> stack;
	for (uint layer = 0; layer < 3; ++layer)
	{
		const uint16 number = element->Tile[layer];
		if (number == EmptyTile)
			continue;
		if (number >= uint(std::max(0, bank.getTileCount())))
		{
			vxwarning("CZoneSymmetrisation::propagateTileState: Invalid tile index");
			return false;
		}
		const sint tileSet = tileSetOf(bank, number);
		if (tileSet < 0)
		{
			vxwarning("CZoneSymmetrisation::propagateTileState: tile %d has an unknown tileSet (%d)", int(number),
			          int(tileSet));
			continue;
		}
		const bool oriented = bank.getTileSet(tileSet)->getOriented();
		if (oriented && getOrientedTileCorner(patch, startTile))
			continue;
		TState state = getTileState(patch, startTile, layer);
		// The plain pass starts from layers that have a state, the forced pass from layers that
		// have none.
		if (forced ? state != TileStateNone : state == TileStateNone)
			continue;
		if (forced)
		{
			state = TileStateAligned;
			setLayerState(patch, startTile, layer, state);
		}

		stack.clear();
		// Edge 0 means no neighbour has been tried yet. The state of a layer is set before its
		// node is pushed, so the flood cannot come back to it.
		stack.push_back({patch, uint16(s), uint16(t), 0, element->getTileOrient(layer), state});
		while (!stack.empty())
		{
			const CNode node = stack.back();
			stack.pop_back();
			const CPatchInfo& current = patchInfo[node.Patch];
			for (uint j = node.Edge; j < 4; ++j)
			{
				// Unsigned: one before 0 is outside too.
				const uint16 ns = uint16(j == 0 ? node.S - 1 : j == 2 ? node.S + 1 : node.S);
				const uint16 nt = uint16(j == 3 ? node.T - 1 : j == 1 ? node.T + 1 : node.T);
				CNode next = {node.Patch, ns, nt, 0, node.Orient, node.State};
				if (ns >= current.OrderS || nt >= current.OrderT)
				{
					const CPatchInfo::CBindInfo& bind = current.BindEdges[j];
					if (bind.NPatchs == 0)
						continue;
					// The position runs along the edge in the direction of the vertex order, hence
					// counted backwards on edges 2 and 3: with OrderT 4, t = 0 on edge 2 is
					// position 3.
					const sint position = sint(j == 0   ? node.T
					                           : j == 1 ? node.S
					                           : j == 2 ? current.OrderT - 1 - node.T
					                                    : current.OrderS - 1 - node.S);
					uint patchOut = 0;
					sint sOut = 0, tOut = 0;
					// A bound edge whose neighbour cannot be reached is a broken zone.
					if (!current.getNeighborTile(node.Patch, j, position, patchOut, sOut, tOut, patchInfo) ||
					    patchOut == node.Patch || patchOut >= patchInfo.size() || sOut < 0 || tOut < 0 ||
					    sOut >= sint(patchInfo[patchOut].OrderS) || tOut >= sint(patchInfo[patchOut].OrderT))
						return false;
					// A count of 5 is read as one entry, Next[0]; other counts are capped at 4
					// entries.
					const uint entries = bind.NPatchs == 5 ? 1u : std::min<uint>(bind.NPatchs, 4u);
					uint edgePatch = 0;
					while (edgePatch < entries && bind.Next[edgePatch] != patchOut)
						++edgePatch;
					if (edgePatch >= entries)
						return false;
					next.Patch = patchOut;
					next.S = uint16(sOut);
					next.T = uint16(tOut);
					// Turns the orientation by the angle between the two patches. Leaving by edge
					// 2 into edge 0 adds 0 - 2 + 2 = 0 and changes nothing; entering by edge 1
					// adds 1, a quarter turn, and an odd turn exchanges aligned and swapped.
					next.Orient = (node.Orient + bind.Edge[edgePatch] - j + 2) & 3;
					if ((next.Orient & 1) != (node.Orient & 1))
						next.State = node.State == TileStateAligned ? TileStateSwapped : TileStateAligned;
				}
				const CTileElement* neighbor = tileAt(patchInfo[next.Patch], next.S, next.T);
				if (!neighbor)
					continue;
				// The match may be found on a different layer of the neighbour than the one the
				// flood started on.
				uint k = 0;
				for (; k < 3; ++k)
				{
					const uint16 n = neighbor->Tile[k];
					if (n == EmptyTile)
						continue;
					if (n >= uint(std::max(0, bank.getTileCount())))
					{
						vxwarning("CZoneSymmetrisation::propagateTileState: Invalid tile index");
						return false;
					}
					if (tileSetOf(bank, n) == tileSet && neighbor->getTileOrient(k) == next.Orient)
						break;
				}
				if (k == 3)
					continue;
				const uint neighborTile = next.S + next.T * patchInfo[next.Patch].OrderS;
				if (oriented && getOrientedTileCorner(next.Patch, neighborTile))
					continue;
				// The first state to arrive wins. This also ends the flood, since each step
				// forward uses up a layer without a state.
				if (getTileState(next.Patch, neighborTile, k) != TileStateNone)
					continue;
				setLayerState(next.Patch, neighborTile, k, next.State);
				// The current node goes back under the new one to resume at its next edge; after
				// edge 3 it has none left.
				if (j < 3)
				{
					CNode back = node;
					back.Edge = j + 1;
					stack.push_back(back);
				}
				stack.push_back(next);
				break;
			}
		}
	}
	return true;
}

// Returns false only when propagation fails. A patch that fails seeding adds to errorDesc, twice
// if both steps reject it, and the work goes on, so callers must look at errorDesc as well as the
// result.
bool CZoneSymmetrisation::build(const std::vector<CPatchInfo>& patchInfo, float snapCell, float weldThreshold,
                                const CTileBank& bank, std::vector<std::string>& errorDesc,
                                const CMatrix& toOriginSpace)
{
	errorDesc.clear();
	_TilesLayerStates.resize(patchInfo.size());
	for (size_t p = 0; p < patchInfo.size(); ++p)
		_TilesLayerStates[p].assign(size_t(patchInfo[p].OrderS) * patchInfo[p].OrderT, 0);

	for (uint p = 0; p < patchInfo.size(); ++p)
	{
		const std::string invalid = "Patch nb " + toString(p) + " is invalid";
		if (!setTileState(patchInfo, p, snapCell, weldThreshold, bank, toOriginSpace))
			errorDesc.push_back(invalid);
		if (!setOrientedTileState(patchInfo, p, snapCell, weldThreshold, bank, toOriginSpace))
			errorDesc.push_back(invalid);
	}
	// The forced pass must come second: run first, it would mark unseeded layers as aligned before
	// the border states could reach them.
	for (bool forced : {false, true})
		for (uint p = 0; p < patchInfo.size(); ++p)
			for (uint t = 0; t < patchInfo[p].OrderT; ++t)
				for (uint s = 0; s < patchInfo[p].OrderS; ++s)
					if (!propagateTileState(patchInfo, p, s, t, bank, forced))
					{
						errorDesc.push_back("Error during propagation. Topology invalid.");
						return false;
					}
	return true;
}

} // namespace VX3D

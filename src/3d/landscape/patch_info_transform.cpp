// Mirroring and quarter turns of a zone's patch infos: corners, tangents, colours, smoothing,
// binds and tiles, each tile layer's tile and orientation re-chosen for its new placement.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "vyx/3d/tile_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_symmetrisation.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

constexpr uint EmptyTile = 0xFFFF;

// Reverses the patch along s by reordering its data; no coordinate is negated here. Edges 0 and 2
// trade places, while 1 and 3 keep theirs and run backwards, hence the swaps of tangents 2 with 3
// and 6 with 7.
void mirrorGeometry(CPatchInfo& pi)
{
	CBezierPatch& p = pi.Patch;
	std::swap(p.Vertices[0], p.Vertices[3]);
	std::swap(p.Vertices[1], p.Vertices[2]);
	std::swap(p.Tangents[0], p.Tangents[5]);
	std::swap(p.Tangents[1], p.Tangents[4]);
	std::swap(p.Tangents[2], p.Tangents[3]);
	std::swap(p.Tangents[6], p.Tangents[7]);
	std::swap(p.Interiors[0], p.Interiors[3]);
	std::swap(p.Interiors[1], p.Interiors[2]);

	const uint width = uint(pi.OrderS) + 1;
	// Colours sit on tile corners, so a row has OrderS + 1 entries. With OrderS 4, columns 0 and 4
	// and columns 1 and 3 trade and column 2 stays. An array of another size is left alone.
	if (pi.TileColors.size() == size_t(width) * (uint(pi.OrderT) + 1))
		for (uint v = 0; v <= pi.OrderT; ++v)
			for (uint u = 0; u < width / 2; ++u)
				std::swap(pi.TileColors[v * width + u], pi.TileColors[v * width + pi.OrderS - u]);

	// Edges 0 and 2 trade their smoothing; 1 and 3 and the upper bits stay.
	const uint8 f = pi.SmoothFlags;
	// A value of 6 (edges 1 and 2) becomes 3 (edges 0 and 1).
	pi.SmoothFlags = uint8((f & ~0x5u) | ((f & 1u) << 2) | ((f >> 2) & 1u));
}

void mirrorBinds(CPatchInfo& pi)
{
	std::swap(pi.BindEdges[0], pi.BindEdges[2]);
	std::swap(pi.BaseVertices[0], pi.BaseVertices[3]);
	std::swap(pi.BaseVertices[1], pi.BaseVertices[2]);
	for (CPatchInfo::CBindInfo& bind : pi.BindEdges)
	{
		const uint count = bind.NPatchs;
		// The edges now run the other way, so their neighbours are met in reverse order.
		if (count == 2 || count == 4)
			for (uint k = 0; k < count / 2; ++k)
			{
				std::swap(bind.Next[k], bind.Next[count - 1 - k]);
				std::swap(bind.Edge[k], bind.Edge[count - 1 - k]);
			}
		// A count of 5 marks an edge that is one part of a larger neighbour's edge, as
		// getNeighborTile reads it, and has a single entry.
		const uint entries = count == 5 ? 1 : std::min(count, 4u);
		// The mirrored neighbour's edges 0 and 2 trade places too.
		for (uint k = 0; k < entries; ++k)
			if ((bind.Edge[k] & 1) == 0)
				bind.Edge[k] = uint8((bind.Edge[k] + 2) & 3);
	}
}

void tileError()
{
	vxwarning("Error getting symmetrical / rotated zone tile.");
}

} // namespace

bool CPatchInfo::transform(std::vector<CPatchInfo>& patchInfo, CZoneSymmetrisation& zoneSymmetry, const CTileBank& bank,
                           bool symmetry, uint rotate, float snapCell, float weldThreshold,
                           const CMatrix& toOriginSpace)
{
	std::vector<std::string> errors;
	// Must run before the mirroring, because the tile states are looked up further down by the
	// index a tile had before it.
	if (!zoneSymmetry.build(patchInfo, snapCell, weldThreshold, bank, errors, toOriginSpace))
		return false;
	if (symmetry)
	{
		for (CPatchInfo& pi : patchInfo)
			mirrorGeometry(pi);
		for (CPatchInfo& pi : patchInfo)
			mirrorBinds(pi);
	}

	for (size_t i = 0; i < patchInfo.size(); ++i)
	{
		CPatchInfo& pi = patchInfo[i];
		const uint orderS = pi.OrderS, orderT = pi.OrderT;
		if (pi.Tiles.size() != size_t(orderS) * orderT)
			continue;
		// The copy is needed because a mirrored row reads tiles already written: with orderS 4, u
		// 3 reads column 0, which u 0 has overwritten.
		const std::vector<CTileElement> source = pi.Tiles;
		for (uint v = 0; v < orderT; ++v)
			for (uint u = 0; u < orderS; ++u)
			{
				const uint srcU = symmetry ? orderS - 1 - u : u;
				const uint srcIndex = v * orderS + srcU;
				const CTileElement& src = source[srcIndex];
				CTileElement& dst = pi.Tiles[v * orderS + u];
				dst = src;
				for (int layer = 0; layer < 3; ++layer)
				{
					if (dst.Tile[layer] == EmptyTile)
						continue;
					const bool reversed = symmetry && zoneSymmetry.getTileState(uint(i), srcIndex, uint(layer)) ==
					                                      CZoneSymmetrisation::TileStateSwapped;
					uint tile = dst.Tile[layer];
					// Fresh copies per layer, since an oriented tile set zeroes rot for its own
					// layer alone.
					bool sym = symmetry;
					uint rot = rotate;
					if (!getTileSymmetryRotate(bank, tile, sym, rot))
					{
						tileError();
						return false;
					}
					uint orient = dst.getTileOrient(layer);
					// Tile orientations turn against rotate, so 1 is passed as 3, while 0 stays 0.
					if (!transformTile(bank, tile, orient, sym, (4 - rot) & 3, reversed))
					{
						tileError();
						return false;
					}
					dst.Tile[layer] = uint16(tile);
					dst.setTileOrient(layer, uint8(orient));
				}
				bool is256 = false;
				uint8 offset = 0;
				dst.getTile256Info(is256, offset);
				if (dst.Tile[0] != EmptyTile && is256)
				{
					const bool reversed = symmetry && zoneSymmetry.getTileState(uint(i), srcIndex, 0) ==
					                                      CZoneSymmetrisation::TileStateSwapped;
					bool sym = symmetry;
					uint rot = rotate;
					getTileSymmetryRotate(bank, dst.Tile[0], sym, rot);
					// The orientation comes from src because the layer loop has already rewritten
					// the one in dst.
					transformTile256Offset(bank, offset, src.getTileOrient(0), sym, (4 - rot) & 3, reversed);
					dst.setTile256Info(true, offset);
				}
			}
	}
	return true;
}

// Cuts the requested change down to what the tile's set allows: rotate may drop to 0, symmetry is
// not altered. When no change is requested it returns true before the tile index is checked.
bool CPatchInfo::getTileSymmetryRotate(const CTileBank& bank, uint tile, bool& symmetry, uint& rotate)
{
	if ((!symmetry && rotate == 0) || tile == 0xFFFFFFFF)
		return true;
	if (tile >= uint(std::max(0, bank.getTileCount())))
		return false;
	int tileSet = -1, number = 0;
	CTileBank::TTileType type;
	bank.getTileXRef(int(tile), tileSet, number, type);
	if (tileSet < 0 || tileSet >= bank.getTileSetCount())
	{
		vxwarning("tile %d has an unknown tileSet (%d)", int(tile), tileSet);
		return false;
	}
	// The tiles of an oriented set are never turned.
	if (bank.getTileSet(tileSet)->getOriented())
		rotate = 0;
	return true;
}

// Works out the tile and orientation for the new placement. A transition tile is replaced by the
// one in its set whose four borders equal the moved ones; other tiles keep their index and change
// orientation. Both outputs are written only on success.
bool CPatchInfo::transformTile(const CTileBank& bank, uint& tile, uint& tileRotation, bool symmetry, uint rotate,
                               bool reversed)
{
	if (rotate == 0 && !symmetry)
		return true;
	if (tile >= uint(std::max(0, bank.getTileCount())))
		return false;
	int tileSet = -1, number = 0;
	CTileBank::TTileType type;
	bank.getTileXRef(int(tile), tileSet, number, type);
	if (type == CTileBank::transition)
	{
		vxassert(number >= 0);
		vxassert(number < CTileSet::count);
		if (number < 0 || number >= CTileSet::count || tileSet < 0 || tileSet >= bank.getTileSetCount())
			return false;
		const CTileSet& set = *bank.getTileSet(tileSet);
		const auto transition = CTileSet::TTransition(number);
		using B = CTileBorder;
		// The order left, bottom, right, top goes round the tile, so a quarter turn becomes an
		// index shift.
		CTileSet::TBorder border[4] = {
		    CTileSet::getOrientedBorder(B::left, CTileSet::getEdgeType(transition, B::left)),
		    CTileSet::getOrientedBorder(B::bottom, CTileSet::getEdgeType(transition, B::bottom)),
		    CTileSet::getOrientedBorder(B::right, CTileSet::getEdgeType(transition, B::right)),
		    CTileSet::getOrientedBorder(B::top, CTileSet::getEdgeType(transition, B::top))};
		if (symmetry)
		{
			// An odd orientation has the tile lying on its side, so the mirror exchanges its top
			// and bottom rather than left and right; reversed flips that choice. The borders are
			// inverted too because their ends trade places.
			if (((tileRotation & 1) != 0) != reversed)
			{
				std::swap(border[1], border[3]);
				for (CTileSet::TBorder& b : border)
					b = CTileSet::getInvertBorder(b);
			}
			else
			{
				std::swap(border[0], border[2]);
				for (CTileSet::TBorder& b : border)
					b = CTileSet::getInvertBorder(b);
			}
		}
		// With rotate 1 the new left is the old bottom, the bottom the old right, the right the
		// old top and the top the old left.
		const CTileSet::TBorder left = CTileSet::getOrientedBorder(B::left, border[rotate & 3]);
		const CTileSet::TBorder bottom = CTileSet::getOrientedBorder(B::bottom, border[(1 + rotate) & 3]);
		const CTileSet::TBorder right = CTileSet::getOrientedBorder(B::right, border[(2 + rotate) & 3]);
		const CTileSet::TBorder top = CTileSet::getOrientedBorder(B::top, border[(3 + rotate) & 3]);
		const CTileSet::TTransition found = CTileSet::getTransitionTile(top, bottom, left, right);
		vxassert((CTileSet::TTransition)found != CTileSet::notfound);
		// No transition of the set has these borders, or it has no tile: the tile cannot turn.
		if (found == CTileSet::notfound)
			return false;
		const CTileSetTransition* t = set.getTransition(found);
		if (!t || t->getTile() < 0)
			return false;
		tile = uint(t->getTile());
	}
	// A reversed tile under a mirror gets a further half turn: orientation 3 with rotate 2 gives 3
	// + 2 + 2, which is 3 modulo 4.
	tileRotation = (tileRotation + rotate + (symmetry && reversed ? 2 : 0)) & 3;
	return true;
}

void CPatchInfo::transformTile256Offset(const CTileBank& /* bank */, uint8& offset, uint tileRotation, bool symmetry,
                                        uint rotate, bool reversed)
{
	if (rotate == 0 && !symmetry)
		return;
	if (symmetry)
	{
		// The mirror pairs offsets 0 with 3 and 1 with 2. Offset 1 with orientation 0, not
		// reversed, becomes 2; with orientation 1 it moves two further, to 0.
		offset = uint8(3 - (offset & 3));
		if (reversed == ((tileRotation & 1) == 0))
			offset = uint8((offset + 2) & 3);
	}
	offset = uint8((offset - rotate) & 3);
}

// Finds the tile that touches tile number position of the edge from outside. patchId must be this
// patch's own index in patchInfo, as the search in a larger neighbour's binds compares against it.
// The outputs count only when the result is true; patchOut may be written before a failure.
bool CPatchInfo::getNeighborTile(uint patchId, uint edge, sint position, uint& patchOut, sint& sOut, sint& tOut,
                                 const std::vector<CPatchInfo>& patchInfo) const
{
	vxassert(edge < 4);
	if (edge >= 4)
		return false;
	auto lengthOn = [](const CPatchInfo& p, uint e) { return sint((e & 1) ? p.OrderS : p.OrderT); };
	const sint length = lengthOn(*this, edge);
	vxassert((uint)position < (uint)length);
	if (position < 0 || position >= length)
		return false;
	const CBindInfo& bind = BindEdges[edge];
	uint neighborEdge = 0;
	sint q = 0;
	if (bind.NPatchs == 1 || bind.NPatchs == 2 || bind.NPatchs == 4)
	{
		// The edge is shared equally by its neighbours. Length 8 with two neighbours and position
		// 5 gives neighbour 1, place 1 in its part, and q 2 after the reversal.
		const sint partLength = length / bind.NPatchs;
		if (partLength == 0)
			return false;
		const uint k = uint(position / partLength);
		patchOut = bind.Next[k];
		neighborEdge = bind.Edge[k] & 3;
		if (patchOut >= patchInfo.size() || lengthOn(patchInfo[patchOut], neighborEdge) != partLength)
			return false;
		// The shared edge runs the other way on the neighbour.
		q = partLength - (position % partLength) - 1;
	}
	else if (bind.NPatchs == 5)
	{
		patchOut = bind.Next[0];
		neighborEdge = bind.Edge[0] & 3;
		if (patchOut >= patchInfo.size())
			return false;
		const CBindInfo& other = patchInfo[patchOut].BindEdges[neighborEdge];
		const uint neighborEdgeCount = other.NPatchs;
		if (neighborEdgeCount != 1 && neighborEdgeCount != 2 && neighborEdgeCount != 4)
			return false;
		const sint partLength = lengthOn(patchInfo[patchOut], neighborEdge) / sint(neighborEdgeCount);
		if (partLength != length)
			return false;
		// Looks for this patch's slot on the larger neighbour's edge. With partLength 4 and slot
		// 1, positions 0 to 3 give q 7 down to 4.
		uint neighborPosition = 0;
		while (neighborPosition < neighborEdgeCount && other.Next[neighborPosition] != patchId)
			++neighborPosition;
		vxassert(neighborPosition != neighborEdgeCount);
		if (neighborPosition == neighborEdgeCount)
			return false;
		q = partLength * sint(neighborPosition + 1) - position - 1;
	}
	else
		return false;

	const CPatchInfo& n = patchInfo[patchOut];
	// q goes round the neighbour through edges 0, 1, 2, 3: t rising, s rising, t falling, s
	// falling. Edge 2 with OrderT 4 and q 0 therefore lands on row 3.
	switch (neighborEdge)
	{
		case 0:
			sOut = 0, tOut = q;
			break;
		case 1:
			sOut = q, tOut = sint(n.OrderT) - 1;
			break;
		case 2:
			sOut = sint(n.OrderS) - 1, tOut = sint(n.OrderT) - q - 1;
			break;
		default:
			sOut = sint(n.OrderS) - q - 1, tOut = 0;
			break;
	}
	return true;
}

} // namespace VX3D

/*
 * Files terrain quads into a square grid of 2-metre cells, so that a position leads straight to
 * the few quads that may lie under it. build empties the grid, shifts the quads by delta and has
 * addQuadToGrid link a node into each cell a quad's box touches; select applies the same shift and
 * returns the head of one cell's list. The grid repeats in both directions, so a list can also
 * hold quads from far away. Nodes are taken from the owner and given back in clear, so the owner
 * has to outlive the grid.
 */
#include "vyx/3d/landscape_collision_grid.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

static_assert((VX_COLGRID_SIZE & (VX_COLGRID_SIZE - 1)) == 0, "isPowerOf2(VX_COLGRID_SIZE)");

namespace
{

constexpr sint Mask = VX_COLGRID_SIZE - 1;

sint floorToInt(float v)
{
	const double f = std::floor(double(v));
	// Out of the int range (or not a number): a value no cell takes.
	if (!(f >= -2147483647.0 && f <= 2147483647.0))
		return -1;
	return sint(f);
}

} // namespace

CLandscapeCollisionGrid::CLandscapeCollisionGrid(CVisualCollisionManager* owner) : _Owner(owner)
{
	_SizePower = 0;
	while ((1 << _SizePower) < VX_COLGRID_SIZE)
		++_SizePower;
	for (CVisualTileDescNode*& cell : _Grid)
		cell = nullptr;
}

CLandscapeCollisionGrid::~CLandscapeCollisionGrid()
{
	clear();
}

void CLandscapeCollisionGrid::clear()
{
	if (_Cleared)
		return;
	for (CVisualTileDescNode*& cell : _Grid)
	{
		while (cell)
		{
			CVisualTileDescNode* next = cell->Next;
			_Owner->deleteTileDescNode(cell);
			cell = next;
		}
	}
	_Cleared = true;
}

void CLandscapeCollisionGrid::build(const std::vector<CPatchQuadBlock*>& quadBlocks, const CVector& delta)
{
	clear();
	// Has to be reset before nodes are linked, or the next clear would return early and leave them
	// in place.
	_Cleared = false;
	_Delta = delta;
	for (size_t i = 0; i < quadBlocks.size(); ++i)
	{
		// Skipped entries keep their place, so BlockId remains an index into the caller's vector.
		if (!quadBlocks[i])
			continue;
		const CPatchQuadBlock& block = *quadBlocks[i];
		const CPatchBlockIdent& id = block.PatchBlockId;
		const sint lenS = std::min<sint>(sint(id.S1) - sint(id.S0), VX_PATCH_BLOCK_MAX_QUAD);
		const sint lenT = std::min<sint>(sint(id.T1) - sint(id.T0), VX_PATCH_BLOCK_MAX_QUAD);
		sint corners[VX_PATCH_BLOCK_MAX_VERTEX * VX_PATCH_BLOCK_MAX_VERTEX][2];
		for (sint j = 0; j <= lenT; ++j)
			for (sint k = 0; k <= lenS; ++k)
			{
				const CVector& v = block.Vertices[k + VX_PATCH_BLOCK_MAX_VERTEX * j];
				corners[k + VX_PATCH_BLOCK_MAX_VERTEX * j][0] = floorToInt(delta.x + v.x);
				corners[k + VX_PATCH_BLOCK_MAX_VERTEX * j][1] = floorToInt(delta.y + v.y);
			}
		for (sint j = 0; j < lenT; ++j)
			for (sint k = 0; k < lenS; ++k)
			{
				const sint c[4] = {k + 5 * j, k + 1 + 5 * j, k + 1 + 5 * (j + 1), k + 5 * (j + 1)};
				sint x0 = corners[c[0]][0], x1 = x0, y0 = corners[c[0]][1], y1 = y0;
				for (sint n = 1; n < 4; ++n)
				{
					x0 = std::min(x0, corners[c[n]][0]);
					x1 = std::max(x1, corners[c[n]][0]);
					y0 = std::min(y0, corners[c[n]][1]);
					y1 = std::max(y1, corners[c[n]][1]);
				}
				addQuadToGrid(uint16(i), uint16(k + VX_PATCH_BLOCK_MAX_QUAD * j), x0, x1, y0, y1);
			}
	}
}

void CLandscapeCollisionGrid::addQuadToGrid(uint16 blockId, uint16 quadId, sint x0, sint x1, sint y0, sint y1)
{
	vxassert(x0 >= 0 && x1 >= x0);
	vxassert(y0 >= 0 && y1 >= y0);
	if (x0 < 0 || x1 < x0 || y0 < 0 || y1 < y0)
		return;
	// 2-metre cells; the end is one past the last cell touched.
	x0 >>= 1;
	// A box from x = 5 to 8 touches cells 2, 3 and 4, which gives the range 2 to 5.
	x1 = (x1 >> 1) + 1;
	y0 >>= 1;
	y1 = (y1 >> 1) + 1;
	auto wrap = [](sint& a, sint& b)
	{
		// Masking both ends of a span longer than the grid would lose cells, so such a span
		// becomes one full turn.
		if (b - a >= VX_COLGRID_SIZE)
		{
			a = 0;
			b = VX_COLGRID_SIZE;
			return;
		}
		a &= Mask;
		b &= Mask;
		// With N cells, the range N - 1 to N + 1 masks to N - 1 and 1; adding N restores its
		// length, and the loops below fold N back to 0.
		if (b <= a)
			b += VX_COLGRID_SIZE;
	};
	wrap(x0, x1);
	wrap(y0, y1);
	for (sint y = y0; y < y1; ++y)
		for (sint x = x0; x < x1; ++x)
		{
			CVisualTileDescNode*& cell = _Grid[((y & Mask) << _SizePower) + (x & Mask)];
			CVisualTileDescNode* node = _Owner->newTileDescNode();
			node->BlockId = blockId;
			node->QuadId = quadId;
			node->Next = cell;
			cell = node;
		}
}

CVisualTileDescNode* CLandscapeCollisionGrid::select(const CVector& pos) const
{
	const CVector local = (pos + _Delta) * 0.5f;
	const sint x = floorToInt(local.x), y = floorToInt(local.y);
	return _Grid[((y & Mask) << _SizePower) + (x & Mask)];
}

} // namespace VX3D

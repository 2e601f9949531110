// CLandscapeCollisionGrid: which quads of a visual-collision entity's patch quad blocks lie
// under a point: 32 x 32 cells of 2 metres, wrapping every 64 metres, each listing the quads
// whose rectangle touches it, in nodes of the owning manager's pool.
#ifndef VX3D_LANDSCAPE_COLLISION_GRID_H
#define VX3D_LANDSCAPE_COLLISION_GRID_H

#include <vector>

#include "vyx/3d/visual_collision_manager.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

#define VX_COLGRID_SIZE 32

namespace VX3D
{

class CLandscapeCollisionGrid
{
public:
	explicit CLandscapeCollisionGrid(CVisualCollisionManager* owner);
	~CLandscapeCollisionGrid();
	CLandscapeCollisionGrid(const CLandscapeCollisionGrid&) = delete;
	CLandscapeCollisionGrid& operator=(const CLandscapeCollisionGrid&) = delete;

	// Gives every node back.
	void clear();
	// Lists each quad of each block; delta is added to world positions and must keep the blocks'
	// local coordinates positive.
	void build(const std::vector<CPatchQuadBlock*>& quadBlocks, const VXMISC::CVector& delta);
	// The first node of the cell under pos (walk Next), null for an empty cell.
	CVisualTileDescNode* select(const VXMISC::CVector& pos) const;

private:
	void addQuadToGrid(VXMISC::uint16 blockId, VXMISC::uint16 quadId, VXMISC::sint x0, VXMISC::sint x1, VXMISC::sint y0,
	                   VXMISC::sint y1);

	CVisualCollisionManager* _Owner;
	bool _Cleared = true;
	CVisualTileDescNode* _Grid[VX_COLGRID_SIZE * VX_COLGRID_SIZE];
	VXMISC::CVector _Delta = VXMISC::CVector(0, 0, 0);
	VXMISC::sint32 _SizePower;
};

} // namespace VX3D

#endif

// CVisualCollisionManager: the pools from which visual-collision entities take the landscape
// pieces they test against: the descriptor nodes of their collision grids and their patch quad
// blocks.
#ifndef VX3D_VISUAL_COLLISION_MANAGER_H
#define VX3D_VISUAL_COLLISION_MANAGER_H

#include "vyx/3d/patch_ident.h"
#include "vyx/misc/block_memory.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

// One entry of a collision-grid cell: a quad of a quad block.
class CVisualTileDescNode
{
public:
	// Place of the block in the entity's quad blocks.
	VXMISC::uint16 BlockId = 0;
	// s + 4 x t within the block.
	VXMISC::uint16 QuadId = 0;
	CVisualTileDescNode* Next = nullptr;
};

// Stub until the collision entities come: only the pools; attaching a landscape, the entities,
// the collision meshes and their queries come with them.
class CVisualCollisionManager
{
public:
	CVisualCollisionManager() = default;
	CVisualCollisionManager(const CVisualCollisionManager&) = delete;
	CVisualCollisionManager& operator=(const CVisualCollisionManager&) = delete;

	CVisualTileDescNode* newTileDescNode() { return _TileDescNodeAllocator.allocate(); }
	void deleteTileDescNode(CVisualTileDescNode* node) { _TileDescNodeAllocator.free(node); }
	CPatchQuadBlock* allocPatchQuadBlock() { return _PatchQuadBlockAllocator.allocate(); }
	void freePatchQuadBlock(CPatchQuadBlock* block) { _PatchQuadBlockAllocator.free(block); }

private:
	VXMISC::CBlockMemory<CVisualTileDescNode> _TileDescNodeAllocator{40000};
	VXMISC::CBlockMemory<CPatchQuadBlock> _PatchQuadBlockAllocator{160};
};

} // namespace VX3D

#endif

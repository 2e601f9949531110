// CVisualCollisionManager: fast, approximate contact with the visible world. It binds collision
// entities to one landscape, keeps the pools from which they take the landscape pieces they test
// against, turns landscape lumels into sun contribution, and keeps the registered static
// collision meshes against which it answers camera and ray queries and projects shadow maps.
#ifndef VX3D_VISUAL_COLLISION_MANAGER_H
#define VX3D_VISUAL_COLLISION_MANAGER_H

#include <map>
#include <vector>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/patch_ident.h"
#include "vyx/3d/quad_grid.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/block_memory.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CLandscape;
class CMaterial;
class CShadowMap;
class CShadowTexMatrices;
class CVisualCollisionEntity;
class CVisualCollisionMesh;
class CCameraCollisionVolume;
class IDriver;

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

class CVisualCollisionManager
{
public:
	// One entry of getMeshesInBox; the pointers live while the instance is registered.
	struct CMeshInstanceInfo
	{
		// Null when the mesh was destroyed.
		CVisualCollisionMesh* Mesh = nullptr;
		const VXMISC::CMatrix* WorldMatrix = nullptr;
		const VXMISC::CAABBox* WorldBBox = nullptr;
		VXMISC::uint32 ID = 0;
	};

	CVisualCollisionManager();
	// Every entity must be deleted first.
	~CVisualCollisionManager();
	CVisualCollisionManager(const CVisualCollisionManager&) = delete;
	CVisualCollisionManager& operator=(const CVisualCollisionManager&) = delete;

	// Weak: a destroyed landscape reads as none.
	void attachLandscape(CLandscape* landscape);
	CLandscape* getLandscape() const;

	// The caller owns the entity until deleteEntity (null does nothing).
	CVisualCollisionEntity* createEntity();
	void deleteEntity(CVisualCollisionEntity* entity);

	// Pools of the entities' collision grids and quad blocks.
	CVisualTileDescNode* newTileDescNode() { return _TileDescNodeAllocator.allocate(); }
	void deleteTileDescNode(CVisualTileDescNode* node) { _TileDescNodeAllocator.free(node); }
	CPatchQuadBlock* allocPatchQuadBlock() { return _PatchQuadBlockAllocator.allocate(); }
	void freePatchQuadBlock(CPatchQuadBlock* block) { _PatchQuadBlockAllocator.free(block); }
	VXMISC::sint32 getNumTileDescNodes() const { return _TileDescNodeAllocator.getNumAllocatedElements(); }
	VXMISC::sint32 getNumPatchQuadBlocks() const { return _PatchQuadBlockAllocator.getNumAllocatedElements(); }

	// Entry i = floor(255 x ((i / 255) / maxThreshold) ^ power), power clamped to [0, 1]; a
	// threshold of 0 or below acts as the smallest positive float.
	void setSunContributionCurve(float power, float maxThreshold);
	static void buildSunContributionTable(float power, float maxThreshold, VXMISC::uint8 table[256]);
	VXMISC::uint8 getSunContribution(VXMISC::uint8 lumel) const { return _SunContributionLUT[lumel]; }
	const VXMISC::uint8* getSunContributionLUT() const { return _SunContributionLUT; }

	void setViewerInside(bool inside) { _ViewerInside = inside; }
	bool isViewerInside() const { return _ViewerInside; }

	// The free fraction of the segment (1 when nothing is hit), landscape and meshes together.
	float testCameraCollision(const VXMISC::CVector& start, const VXMISC::CVector& end, float radius, bool cone);
	bool testRayCollision(const VXMISC::CVector& start, const VXMISC::CVector& end, bool landscapeOnly);

	// Ids start at 1 and are never reused; a null mesh registers nothing and gives 0.
	VXMISC::uint32 addMeshInstance(CVisualCollisionMesh* mesh, const VXMISC::CMatrix& instanceMatrix,
	                               bool skipWhenInside, bool skipWhenOutside);
	void removeMeshInstance(VXMISC::uint32 id);
	// Every registered instance whose world box meets the box, whatever the viewer's side.
	void getMeshesInBox(const VXMISC::CAABBox& box, std::vector<CMeshInstanceInfo>& result);
	size_t getNumMeshInstances() const { return _MeshInstances.size(); }

	// Draws the shadow onto the instances it covers; the material is restored afterwards.
	void receiveShadowMap(IDriver* drv, CShadowMap* shadowMap, const VXMISC::CVector& casterPos, CMaterial& shadowMat,
	                      const CShadowTexMatrices& shadowProj);

private:
	struct CMeshInstanceCol;
	typedef CQuadGrid<CMeshInstanceCol*> TMeshGrid;

	struct CMeshInstanceCol
	{
		VXMISC::CRefPtr<CVisualCollisionMesh> Mesh;
		VXMISC::CMatrix WorldMatrix;
		VXMISC::CAABBox WorldBBox;
		TMeshGrid::CIterator GridNode;
		bool SkipWhenInside = false;
		bool SkipWhenOutside = false;
		VXMISC::uint32 ID = 0;

		float testCameraCollision(const CCameraCollisionVolume& volume);
	};

	bool takesPart(const CMeshInstanceCol& col) const
	{
		return (!col.SkipWhenInside || !_ViewerInside) && (!col.SkipWhenOutside || _ViewerInside);
	}
	void selectBox(const VXMISC::CAABBox& box);

	VXMISC::CRefPtr<CLandscape> _Landscape;
	VXMISC::CBlockMemory<CVisualTileDescNode> _TileDescNodeAllocator{40000};
	VXMISC::CBlockMemory<CPatchQuadBlock> _PatchQuadBlockAllocator{160};
	std::map<VXMISC::uint32, CMeshInstanceCol> _MeshInstances;
	TMeshGrid _MeshQuadGrid{16};
	VXMISC::uint32 _NextMeshInstanceId = 1;
	VXMISC::uint8 _SunContributionLUT[256];
	bool _ViewerInside = false;
	CIndexBuffer _ShadowIndexBuffer;
};

} // namespace VX3D

#endif

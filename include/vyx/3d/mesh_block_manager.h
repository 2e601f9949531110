// The mesh-block manager batches instances of one geometry and keeps small geometries in a
// shared vertex heap.
#ifndef VX_3D_MESH_BLOCK_MANAGER_H
#define VX_3D_MESH_BLOCK_MANAGER_H

#include <map>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VX3D
{

class IMeshGeom;
class IDriver;
class CScene;
class CRenderTrav;
class CMeshBaseInstance;

class CMeshBlockManager
{
public:
	CMeshBlockManager();
	~CMeshBlockManager();
	CMeshBlockManager(const CMeshBlockManager&) = delete;
	CMeshBlockManager& operator=(const CMeshBlockManager&) = delete;

	// Collects an instance for the next flush; opaque part only.
	void addInstance(IMeshGeom* meshGeom, CMeshBaseInstance* inst, float polygonCount);
	// Draws the batched instances, geometry by geometry, then empties the lists.
	void flush(IDriver* drv, CScene* scene, CRenderTrav* renderTrav);
	// Releases the geometry's allocation in the vertex heap.
	void freeMeshVBHeap(IMeshGeom* mesh);
	// Frees every heap but block 0.
	void releaseVBHeaps();
	// No vertex-buffer heap is offered.
	bool addVBHeap(IDriver* /* drv */, VXMISC::uint32 /* vertexFormat */, VXMISC::uint32 /* maxVertices */)
	{
		return false;
	}

private:
	struct CInstanceInfo
	{
		IMeshGeom* MeshGeom = nullptr;
		CMeshBaseInstance* MBI = nullptr;
		float PolygonCount = 0.f;
		VXMISC::sint32 NextInstance = -1;
	};
	struct CVBHeapBlock
	{
		std::vector<CInstanceInfo> RdrInstances;
		std::vector<IMeshGeom*> RdrMeshGeoms;
		std::vector<IMeshGeom*> AllocatedMeshGeoms;
		std::vector<VXMISC::uint32> FreeIds;
	};

	void allocateMeshVBHeap(IMeshGeom* mesh);
	void render(CVBHeapBlock* block, IMeshGeom* meshGeom);

	std::map<VXMISC::uint32, VXMISC::uint32> _VBHeapMap;
	std::vector<CVBHeapBlock*> _VBHeapBlocks;
	IDriver* _Driver = nullptr;
	CScene* _Scene = nullptr;
	CRenderTrav* _RenderTrav = nullptr;
	bool _RenderThroughVBHeap = false;
};

} // namespace VX3D

#endif

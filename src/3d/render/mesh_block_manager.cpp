/*
 * Queues mesh instances during a frame and draws them grouped by mesh in flush(). Block 0 takes
 * the meshes without a vertex buffer heap, the later blocks those that share one. The instances of
 * a mesh form a linked list inside its block's instance array, with the head index stored in the
 * mesh itself. flush() draws each list through render(), then empties the queues and resets the
 * heads for the next round.
 */
#include "vyx/3d/mesh_block_manager.h"

#include "vyx/3d/driver.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

namespace VX3D
{

namespace
{
// A mesh's heap id packs the block index in the low 8 bits and its slot in the block above them:
// slot 5 of block 2 gives 2 | (5 << 8) = 1282. An id of 0 means no heap, and its block index then
// leads to block 0.
constexpr VXMISC::uint32 HeapBlockBits = 8;
constexpr VXMISC::uint32 HeapBlockMask = (1u << HeapBlockBits) - 1;
} // namespace

CMeshBlockManager::CMeshBlockManager()
{
	auto* block = new CVBHeapBlock;
	block->RdrInstances.reserve(100);
	block->RdrMeshGeoms.reserve(100);
	_VBHeapBlocks.push_back(block);
}

CMeshBlockManager::~CMeshBlockManager()
{
	releaseVBHeaps();
	delete _VBHeapBlocks[0];
}

void CMeshBlockManager::addInstance(IMeshGeom* meshGeom, CMeshBaseInstance* inst, float polygonCount)
{
	vxassert(meshGeom && inst);
	if (!meshGeom || !inst)
		return;
	// Heap space is asked for once, when the mesh first meets a manager. A mesh that gets none is
	// not tried again here on later calls.
	if (!meshGeom->_MeshBlockManager)
	{
		meshGeom->_MeshBlockManager = this;
		allocateMeshVBHeap(meshGeom);
	}
	const VXMISC::uint32 blockId = meshGeom->_MeshVBHeapId & HeapBlockMask;
	if (blockId >= _VBHeapBlocks.size())
		return;
	CVBHeapBlock* block = _VBHeapBlocks[blockId];
	// A head of -1 marks a mesh not queued yet, so it enters the mesh list once however many
	// instances follow.
	if (meshGeom->_MeshBlockInstanceHead == -1)
		block->RdrMeshGeoms.push_back(meshGeom);
	CInstanceInfo info;
	info.MeshGeom = meshGeom;
	info.MBI = inst;
	info.PolygonCount = polygonCount;
	// New instances go to the front. If a mesh has entries 0 and 3, its head is 3, entry 3 points
	// to 0 and entry 0 to -1, so the last one added is drawn first. Links are indices because the
	// array may reallocate as it grows.
	info.NextInstance = meshGeom->_MeshBlockInstanceHead;
	meshGeom->_MeshBlockInstanceHead = VXMISC::sint32(block->RdrInstances.size());
	block->RdrInstances.push_back(info);
}

void CMeshBlockManager::allocateMeshVBHeap(IMeshGeom* mesh)
{
	VXMISC::uint vertexFormat = 0, numVertices = 0;
	if (!mesh->getVBHeapInfo(vertexFormat, numVertices) || numVertices == 0)
		return;
	auto it = _VBHeapMap.find(vertexFormat);
	if (it == _VBHeapMap.end() || it->second >= _VBHeapBlocks.size())
		return;
	CVBHeapBlock* block = _VBHeapBlocks[it->second];
	VXMISC::uint32 meshId;
	// Slots given back are reused first; the other slots keep their numbers, since those are part
	// of the ids held by the meshes.
	if (!block->FreeIds.empty())
	{
		meshId = block->FreeIds.back();
		block->FreeIds.pop_back();
		block->AllocatedMeshGeoms[meshId] = mesh;
	}
	else
	{
		meshId = VXMISC::uint32(block->AllocatedMeshGeoms.size());
		block->AllocatedMeshGeoms.push_back(mesh);
	}
	mesh->_MeshVBHeapId = it->second | (meshId << HeapBlockBits);
	mesh->_MeshVBHeapNumVertices = numVertices;
}

void CMeshBlockManager::freeMeshVBHeap(IMeshGeom* mesh)
{
	vxassert(mesh && mesh->_MeshVBHeapId);
	if (!mesh || !mesh->_MeshVBHeapId)
		return;
	const VXMISC::uint32 blockId = mesh->_MeshVBHeapId & HeapBlockMask;
	const VXMISC::uint32 meshId = mesh->_MeshVBHeapId >> HeapBlockBits;
	vxassert(blockId < _VBHeapBlocks.size());
	if (blockId >= _VBHeapBlocks.size())
		return;
	CVBHeapBlock* block = _VBHeapBlocks[blockId];
	vxassert(meshId < block->AllocatedMeshGeoms.size());
	if (meshId >= block->AllocatedMeshGeoms.size())
		return;
	block->AllocatedMeshGeoms[meshId] = nullptr;
	block->FreeIds.push_back(meshId);
	mesh->_MeshVBHeapId = 0;
	mesh->_MeshVBHeapNumVertices = 0;
}

void CMeshBlockManager::releaseVBHeaps()
{
	// Block 0 is no heap and stays. freeMeshVBHeap() clears the slots without resizing the array
	// being walked, and sets each mesh's id back to 0 before its block is deleted.
	for (size_t b = 1; b < _VBHeapBlocks.size(); ++b)
	{
		CVBHeapBlock* block = _VBHeapBlocks[b];
		for (IMeshGeom* mesh : block->AllocatedMeshGeoms)
			if (mesh)
				freeMeshVBHeap(mesh);
		for (IMeshGeom* mesh : block->AllocatedMeshGeoms)
			vxassert(mesh == nullptr);
		delete block;
	}
	_VBHeapBlocks.resize(1);
	_VBHeapMap.clear();
}

void CMeshBlockManager::flush(IDriver* drv, CScene* scene, CRenderTrav* renderTrav)
{
	HTIMER_SCOPE("VX3D_MeshBlockManager");
	vxassert(drv && scene && renderTrav);
	if (!drv || !scene || !renderTrav)
		return;
	_Driver = drv;
	_Scene = scene;
	_RenderTrav = renderTrav;
	for (size_t b = 0; b < _VBHeapBlocks.size(); ++b)
	{
		_RenderThroughVBHeap = b != 0;
		CVBHeapBlock* block = _VBHeapBlocks[b];
		for (IMeshGeom* meshGeom : block->RdrMeshGeoms)
			render(block, meshGeom);
	}
	for (CVBHeapBlock* block : _VBHeapBlocks)
	{
		// Without this reset the next addInstance() would take the mesh as already queued and link
		// to an entry of the emptied array.
		for (IMeshGeom* meshGeom : block->RdrMeshGeoms)
			meshGeom->_MeshBlockInstanceHead = -1;
		block->RdrMeshGeoms.clear();
		block->RdrInstances.clear();
	}
}

void CMeshBlockManager::render(CVBHeapBlock* block, IMeshGeom* meshGeom)
{
	CMeshBlockRenderContext ctx;
	ctx.Driver = _Driver;
	ctx.Scene = _Scene;
	ctx.RenderTrav = _RenderTrav;
	ctx.RenderThroughVBHeap = _RenderThroughVBHeap;
	auto instance = [](const CInstanceInfo& info) { return info.MBI; };

	meshGeom->beginMesh(ctx);
	// Each instance with its own cull side (a mirrored one turned), the driver's put back after.
	const VXMISC::uint32 cull = _Driver->getCullMode();
	auto activate = [&](const CInstanceInfo& info)
	{
		// The side is worked out from the mode saved before the first instance, not from the
		// current one, so a turn made for one instance does not carry over to the next.
		const VXMISC::uint32 drawn = info.MBI ? info.MBI->drawnCullMode(cull) : cull;
		if (drawn != _Driver->getCullMode())
			_Driver->setCullMode(drawn);
		meshGeom->activeInstance(ctx, instance(info), info.PolygonCount, nullptr);
	};
	const VXMISC::sint32 head = meshGeom->_MeshBlockInstanceHead;
	if (meshGeom->sortPerMaterial())
	{
		// Pass by pass over all instances: 3 passes on 10 instances cost 30 activations, against
		// 10 in the other branch, but draws of the same pass stay together.
		const VXMISC::uint numPasses = meshGeom->getNumRdrPassesForMesh();
		for (VXMISC::uint p = 0; p < numPasses; ++p)
			for (VXMISC::sint32 i = head; i != -1; i = block->RdrInstances[i].NextInstance)
			{
				const CInstanceInfo& info = block->RdrInstances[i];
				activate(info);
				meshGeom->renderPass(ctx, instance(info), info.PolygonCount, p);
			}
	}
	else
	{
		for (VXMISC::sint32 i = head; i != -1; i = block->RdrInstances[i].NextInstance)
		{
			const CInstanceInfo& info = block->RdrInstances[i];
			activate(info);
			const VXMISC::uint numPasses = meshGeom->getNumRdrPassesForInstance(instance(info));
			for (VXMISC::uint p = 0; p < numPasses; ++p)
				meshGeom->renderPass(ctx, instance(info), info.PolygonCount, p);
		}
	}
	meshGeom->endMesh(ctx);
	if (_Driver->getCullMode() != cull)
		_Driver->setCullMode(cull);
}

} // namespace VX3D

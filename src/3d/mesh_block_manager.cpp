/*
 * Takes a mesh out of its vertex heap by resetting the heap fields kept in the mesh; flush does
 * nothing.
 */
#include "vyx/3d/mesh_block_manager.h"

#include "vyx/3d/mesh_geom.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

void CMeshBlockManager::freeMeshVBHeap(IMeshGeom* mesh)
{
	vxassert(mesh && mesh->_MeshVBHeapId);
	if (!mesh)
		return;
	mesh->_MeshVBHeapId = 0;
	mesh->_MeshVBHeapNumVertices = 0;
	mesh->_MeshBlockManager = nullptr;
}

void CMeshBlockManager::flush(IDriver*, CScene*, CRenderTrav*) {}

} // namespace VX3D

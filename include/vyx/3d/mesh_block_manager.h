// The mesh-block manager batches instances of one geometry and keeps small geometries in a
// shared vertex heap.
#ifndef VX_3D_MESH_BLOCK_MANAGER_H
#define VX_3D_MESH_BLOCK_MANAGER_H

namespace VX3D
{

class IMeshGeom;
class IDriver;
class CScene;
class CRenderTrav;

class CMeshBlockManager
{
public:
	// Releases the geometry's allocation in the vertex heap.
	void freeMeshVBHeap(IMeshGeom* mesh);
	// Draws the batched instances; the opaque part calls it after the opaque models.
	void flush(IDriver* drv, CScene* scene, CRenderTrav* renderTrav);
};

} // namespace VX3D

#endif

// The vertex program a mesh geometry may carry; shared by reference count and stored in shape
// files by class name.
#ifndef VX_3D_MESH_VERTEX_PROGRAM_H
#define VX_3D_MESH_VERTEX_PROGRAM_H

#include "vyx/misc/class_registry.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CMaterial;
class CMeshBaseInstance;
class CScene;
class CVertexBuffer;
class IDriver;

class IMeshVertexProgram : public VXMISC::CRefCount, public VXMISC::IStreamable
{
public:
	~IMeshVertexProgram() override = default;
	virtual void initInstance(CMeshBaseInstance* instance) = 0;
	// False: the program cannot run and the mesh is drawn without it.
	virtual bool begin(IDriver* /* drv */, CScene* /* scene */, CMeshBaseInstance* /* instance */,
	                   const VXMISC::CMatrix& /* invertedModelMat */, const VXMISC::CVector& /* viewerPos */)
	{
		return false;
	}
	virtual void end(IDriver* /* drv */) {}
	virtual void setupForMaterial(const CMaterial& /* mat */, IDriver* /* drv */, CScene* /* scene */,
	                              CVertexBuffer* /* vb */)
	{
	}
	// The tangent vector lives in the last texture-coordinate set.
	virtual bool needTangentSpace() const = 0;
	virtual bool supportMeshBlockRendering() const = 0;
	virtual bool isMBRVertexProgramUsable(IDriver* /* drv */) { return false; }
	virtual void beginMBRMesh(IDriver* /* drv */, CScene* /* scene */) {}
	virtual void beginMBRInstance(IDriver* /* drv */, CScene* /* scene */, CMeshBaseInstance* /* instance */,
	                              const VXMISC::CMatrix& /* invertedModelMat */)
	{
	}
	virtual void endMBRMesh(IDriver* /* drv */) {}
	// How far the program may move a vertex from its place in the geometry.
	virtual float getMaxVertexDeformation() const { return 0.f; }
};

} // namespace VX3D

#endif

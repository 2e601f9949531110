// The vertex program a mesh geometry may carry; shared by reference count and stored in shape
// files by class name.
#ifndef VX_3D_MESH_VERTEX_PROGRAM_H
#define VX_3D_MESH_VERTEX_PROGRAM_H

#include "vyx/misc/class_registry.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CMeshBaseInstance;

class IMeshVertexProgram : public VXMISC::CRefCount, public VXMISC::IStreamable
{
public:
	~IMeshVertexProgram() override = default;
	virtual void initInstance(CMeshBaseInstance* instance) = 0;
	// The tangent vector lives in the last texture-coordinate set.
	virtual bool needTangentSpace() const = 0;
	virtual bool supportMeshBlockRendering() const = 0;
};

} // namespace VX3D

#endif

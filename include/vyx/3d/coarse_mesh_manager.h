// Batches the coarse meshes of distant instances: their vertices and indices join one vertex
// buffer and one index buffer, drawn with one material in one call.
#ifndef VX3D_COARSE_MESH_MANAGER_H
#define VX3D_COARSE_MESH_MANAGER_H

#include <string>
#include <vector>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/material.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class IDriver;

class CCoarseMeshManager
{
public:
	enum
	{
		MaxVertices = 20000,
		MaxTriangles = 10000
	};
	// Position, first texture coordinate and primary colour.
	static constexpr VXMISC::uint32 VertexFormat =
	    CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::PrimaryColorFlag;

	CCoarseMeshManager();

	// Marks the whole texture changed, so that the driver loads it again.
	void setTextureFile(const std::string& file);
	const std::string& getTextureFile() const { return _Texture->getFileName(); }

	// Keeps the pointers, not copies: they must stay valid until the next flush. Empty meshes are
	// accepted and ignored; false, recording nothing, when the mesh does not fit in what is left.
	bool addMesh(VXMISC::uint numVertices, const VXMISC::uint8* vBuffer, VXMISC::uint numTris,
	             const VXMISC::uint16* indexBuffer);
	// Draws the recorded meshes in one call and forgets them.
	void flushRender(IDriver* drv);

	VXMISC::uint getVertexSize() const { return _VBuffer.getVertexSize(); }
	VXMISC::uint32 getNumVertices() const { return _CurrentNumVertices; }
	VXMISC::uint32 getNumTriangles() const { return _CurrentNumTriangles; }
	const CVertexBuffer& getVertexBuffer() const { return _VBuffer; }
	const CIndexBuffer& getIndexBuffer() const { return _IBuffer; }
	CMaterial& getMaterial() { return _Material; }
	ITexture* getTexture() const { return _Texture; }

private:
	struct CMeshInfo
	{
		VXMISC::uint NumVertices = 0;
		const VXMISC::uint8* VBuffer = nullptr;
		VXMISC::uint NumTris = 0;
		const VXMISC::uint16* IndexBuffer = nullptr;
	};

	CVertexBuffer _VBuffer;
	CIndexBuffer _IBuffer;
	VXMISC::uint32 _CurrentNumVertices = 0;
	VXMISC::uint32 _CurrentNumTriangles = 0;
	VXMISC::CSmartPtr<CTextureFile> _Texture;
	CMaterial _Material;
	std::vector<CMeshInfo> _Meshs;
};

} // namespace VX3D

#endif

/*
 * Gathers small meshes that share one texture and draws them with a single call. addMesh queues a
 * mesh and counts its vertices and triangles; flushRender copies the queue into one vertex and one
 * index buffer, draws it and empties it. The counts must match the queue, as they size the buffers
 * and tell addMesh how much room is left.
 */
#include "vyx/3d/coarse_mesh_manager.h"

#include <cstring>

#include "vyx/3d/driver.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

CCoarseMeshManager::CCoarseMeshManager()
{
	_VBuffer.setVertexFormat(VertexFormat);
	_VBuffer.setNumVertices(MaxVertices);
	_VBuffer.setName("CCoarseMeshManager");
	_VBuffer.setPreferredMemory(CVertexBuffer::AGPVolatile, false);

	_IBuffer.setFormat(CIndexBuffer::Indices16);
	_IBuffer.setNumIndexes(MaxTriangles * 3);
	_IBuffer.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
	if (_IBuffer.getName().empty())
		_IBuffer.setName("CCoarseMeshManager");

	_Texture = new CTextureFile;
	_Texture->setTextureGroup(new CTextureGroup("COARSE MESH MANAGER"));

	_Material.initUnlit();
	_Material.setDoubleSided(true);
	_Material.setAlphaTest(true);
	_Material.setColor(CRGBA(255, 255, 255, 255));
	_Material.setBlendFunc(CMaterial::BlendSrcAlpha, CMaterial::BlendInvSrcAlpha);
	_Material.setTexture(0, _Texture);
}

void CCoarseMeshManager::setTextureFile(const std::string& file)
{
	_Texture->setFileName(file);
	_Texture->touch();
}

bool CCoarseMeshManager::addMesh(uint numVertices, const uint8* vBuffer, uint numTris, const uint16* indexBuffer)
{
	HTIMER_SCOPE("VX3D_StaticLod_AddMesh");
	if (numVertices == 0 || numTris == 0)
		return true;
	// False means that this mesh no longer fits and was not queued; it can be added again after
	// flushRender has emptied the queue.
	if (_CurrentNumVertices + numVertices > MaxVertices || _CurrentNumTriangles + numTris > MaxTriangles)
		return false;
	CMeshInfo info;
	info.NumVertices = numVertices;
	// The pointers are kept and the data is not copied, so both arrays must stay valid and
	// unchanged until flushRender.
	info.VBuffer = vBuffer;
	info.NumTris = numTris;
	info.IndexBuffer = indexBuffer;
	_Meshs.push_back(info);
	_CurrentNumVertices += numVertices;
	_CurrentNumTriangles += numTris;
	return true;
}

void CCoarseMeshManager::flushRender(IDriver* drv)
{
	HTIMER_SCOPE("VX3D_StaticLod_Render");
	if (_Meshs.empty() || !drv)
		return;

	if (!_VBuffer.isResident() && drv->getVertexColorFormat() == CVertexBuffer::VertexColorBGRA)
	{
		_VBuffer.setNumVertices(0);
		_VBuffer.setVertexColorFormat(CVertexBuffer::VertexColorBGRA);
	}

	_VBuffer.setNumVertices(_CurrentNumVertices);
	_IBuffer.setNumIndexes(_CurrentNumTriangles * 3);
	{
		CVertexBufferReadWrite vba;
		CIndexBufferReadWrite iba;
		_VBuffer.lock(vba);
		_IBuffer.lock(iba);
		uint8* vDst = static_cast<uint8*>(vba.getVertexCoordPointer());
		uint16* iDst = static_cast<uint16*>(iba.getPtr());
		const uint vertexSize = _VBuffer.getVertexSize();
		uint32 v = 0, t = 0;
		for (const CMeshInfo& mesh : _Meshs)
		{
			// A raw copy: the source vertices must already have this buffer's layout and size.
			std::memcpy(vDst + size_t(v) * vertexSize, mesh.VBuffer, size_t(mesh.NumVertices) * vertexSize);
			// Indices are shifted to the mesh's place in the shared buffer: after a first mesh of
			// 10 vertices, index 3 of the second becomes 13.
			for (uint32 i = 0; i < mesh.NumTris * 3; ++i)
				iDst[size_t(t) * 3 + i] = uint16(mesh.IndexBuffer[i] + v);
			v += mesh.NumVertices;
			t += mesh.NumTris;
		}
	}

	if (_CurrentNumVertices && _CurrentNumTriangles)
	{
		// The identity matrix means that the vertices must come in world space.
		drv->setupModelMatrix(CMatrix());
		drv->activeVertexBuffer(_VBuffer);
		drv->activeIndexBuffer(_IBuffer);
		drv->renderTriangles(_Material, 0, _CurrentNumTriangles);
	}
	_CurrentNumVertices = 0;
	_CurrentNumTriangles = 0;
	_Meshs.clear();
}

} // namespace VX3D

/*
 * Serializes mesh corners, faces and skin weights, with the order of calls as the stream layout,
 * and sets the UV defaults of a mesh build.
 */
#include "vyx/3d/mesh.h"

#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

void CMesh::CCorner::serial(IStream& f)
{
	vxassert(0);
	f.serial(Vertex);
	f.serial(Normal);
	for (CUVW& uvw : TexCoords)
		f.serial(uvw.U, uvw.V, uvw.W);
	f.serial(Color);
	f.serial(Specular);
}

void CMesh::CFace::serial(IStream& f)
{
	for (CCorner& c : Corner)
		c.serial(f);
	f.serial(MaterialId, SmoothGroup);
}

void CMesh::CSkinWeight::serial(IStream& f)
{
	for (uint32 i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
		f.serial(MatrixId[i], Weights[i]);
}

CMesh::CMeshBuild::CMeshBuild()
{
	for (uint32 i = 0; i < CVertexBuffer::MaxStage; ++i)
	{
		NumCoords[i] = 2;
		// The routing starts as the identity: stage 3 gets 3.
		UVRouting[i] = uint8(i);
	}
}

} // namespace VX3D

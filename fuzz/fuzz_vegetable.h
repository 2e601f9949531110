// What the vegetable shape fuzz targets share: the quad their seeds are built from.
#ifndef VYX_FUZZ_VEGETABLE_H
#define VYX_FUZZ_VEGETABLE_H

#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/vegetable_shape.h"

namespace VYXFUZZ
{

// Builds mesh as a 1 x 1 quad standing in x and z, with normals and texture coordinates, and gives
// a vegetable build of its vertices and first pass (the shape's other settings left as they come).
inline VX3D::CVegetableShapeBuild fuzzVegetableQuad(VX3D::CMesh& mesh)
{
	using namespace VX3D;
	using VXMISC::CVector;
	CMesh::CMeshBuild m;
	m.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;
	m.Vertices = {CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 0, 1), CVector(1, 0, 1)};
	const VXMISC::sint32 tris[2][3] = {{0, 1, 2}, {2, 1, 3}};
	for (const auto& t : tris)
	{
		CMesh::CFace face;
		for (int c = 0; c < 3; ++c)
		{
			face.Corner[c].Vertex = t[c];
			face.Corner[c].Normal = CVector(0, -1, 0);
			face.Corner[c].TexCoords[0] = {float(t[c] & 1), float(t[c] >> 1), 0.f};
		}
		m.Faces.push_back(face);
	}
	CMeshBase::CMeshBaseBuild base;
	base.Materials.resize(1);
	mesh.build(base, m);
	CVegetableShapeBuild build;
	build.VB = mesh.getVertexBuffer();
	build.PB = mesh.getMeshGeom().getRdrPassPrimitiveBlock(0, 0);
	return build;
}

} // namespace VYXFUZZ

#endif

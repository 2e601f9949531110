// A hand-made MRM builder record for a skinned MRM geometry: three LODs over six vertices moved
// by bones 5 and 3 of a six-bone build.
#ifndef VX_TEST_3D_MESH_MRM_SKINNED_FIXTURE_H
#define VX_TEST_3D_MESH_MRM_SKINNED_FIXTURE_H

#include <string>
#include <vector>

#include "vyx/3d/mesh_mrm_skinned.h"

namespace VXTEST
{

// Vertex i lies at (i / 2, i / 4, 1) with normal (0, 0, 1) and uv (i / 10, 0.5).
inline VXMISC::CVector skinnedPosition(VXMISC::uint32 i)
{
	return VXMISC::CVector(float(i) * 0.5f, float(i) * 0.25f, 1.f);
}

struct CSkinnedMRMFixture
{
	VX3D::CMesh::CMeshBuild Mesh;
	VX3D::CMeshMRMSkinnedGeom::CMeshBuildMRM Record;

	CSkinnedMRMFixture()
	{
		using namespace VX3D;
		const VXMISC::uint32 numVertices = 6;
		CVertexBuffer& vb = Record.VBuffer;
		vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
		vb.setNumVertices(numVertices);
		{
			CVertexBufferReadWrite vba;
			vb.lock(vba);
			for (VXMISC::uint32 i = 0; i < numVertices; ++i)
			{
				vba.setVertexCoord(i, skinnedPosition(i));
				vba.setNormalCoord(i, VXMISC::CVector(0, 0, 1));
				vba.setTexCoord(i, 0, float(i) / 10.f, 0.5f);
			}
		}
		for (VXMISC::uint32 i = 0; i < numVertices; ++i)
			Mesh.Vertices.push_back(skinnedPosition(i));
		Mesh.BonesNames = {"bone0", "bone1", "bone2", "bone3", "bone4", "bone5"};
		Record.Skinned = true;
		Record.DistanceFinest = 1.f;
		Record.DistanceMiddle = 10.f;
		Record.DistanceCoarsest = 50.f;

		// Vertex 0 is shared by bones 5 and 3, the others follow bone 3; slot 2 names an unused bone.
		Record.SkinWeights.resize(numVertices);
		for (CMesh::CSkinWeight& w : Record.SkinWeights)
			w = CMesh::CSkinWeight{{3, 0, 4, 0}, {1.f, 0, 0, 0}};
		Record.SkinWeights[0] = CMesh::CSkinWeight{{5, 3, 0, 0}, {0.5f, 0.5f, 0, 0}};

		// LOD 0: one triangle; LOD 1: three over five vertices; LOD 2: four over six.
		Record.Lods.resize(3);
		auto pass = [](VXMISC::uint32 material, std::vector<VXMISC::uint16> indices)
		{
			CMeshMRMSkinnedGeom::CRdrPass p;
			p.MaterialId = material;
			p.PBlock = std::move(indices);
			return p;
		};
		Record.Lods[0].NumWedges = 3;
		Record.Lods[0].RdrPass = {pass(0, {0, 1, 2})};
		Record.Lods[1].NumWedges = 5;
		Record.Lods[1].RdrPass = {pass(0, {0, 1, 2, 1, 3, 2}), pass(1, {2, 3, 4})};
		Record.Lods[1].Geomorphs = {{3, 4}};
		Record.Lods[2].NumWedges = 6;
		Record.Lods[2].RdrPass = {pass(0, {0, 1, 2, 1, 3, 2, 3, 5, 4}), pass(1, {2, 3, 4})};
		Record.Lods[2].Geomorphs = {{3, 5}, {4, 5}};
		for (CMeshMRMSkinnedGeom::CLod& lod : Record.Lods)
		{
			// Bone 2 moves nothing: the build drops it.
			lod.MatrixInfluences = {5, 3, 2};
			lod.SkinnedVertices[1] = {0};
			for (VXMISC::uint32 v = 1; v < lod.NumWedges; ++v)
				lod.SkinnedVertices[0].push_back(v);
		}
	}

	void build(VX3D::CMeshMRMSkinnedGeom& geom) { geom.build(Mesh, Record, 2); }
};

} // namespace VXTEST

#endif

// Hand-made MRM builder records: a chain of three LODs over six vertices, optionally skinned.
#ifndef VX_TEST_3D_MESH_MRM_FIXTURE_H
#define VX_TEST_3D_MESH_MRM_FIXTURE_H

#include <string>
#include <vector>

#include "vyx/3d/mesh_mrm.h"

namespace VXTEST
{

inline void setPass(VX3D::CMeshMRMGeom::CRdrPass& pass, VXMISC::uint32 material,
                    const std::vector<VXMISC::uint32>& indices)
{
	pass.MaterialId = material;
	// The block gets its size first, then its contents from the same list.
	pass.PBlock.setNumIndexes(VXMISC::uint32(indices.size()));
	pass.PBlock.restoreFromSerialVector(indices);
}

// Vertex i lies at (i, i * i, 1) with normal (0, 0, 1) and u = i / 10.
inline VXMISC::CVector mrmPosition(VXMISC::uint32 i)
{
	// The y values grow as squares, so no three vertices lie on a line and no triangle is flat: 1,
	// 2 and 3 are at (1, 1), (2, 4) and (3, 9).
	return VXMISC::CVector(float(i), float(i * i), 1.f);
}

struct CMRMFixture
{
	// Both records are public, so a test can change them between the constructor and build.
	VX3D::CMesh::CMeshBuild Mesh;
	VX3D::CMeshMRMGeomBuild Record;

	// Needs at least 6 vertices, because the finest LOD draws index 5. A larger count adds wedges
	// to LOD 2 that no triangle uses; LODs 0 and 1 stay as they are.
	explicit CMRMFixture(bool skinned, VXMISC::uint32 numVertices = 6)
	{
		using namespace VX3D;
		CVertexBuffer& vb = Record.VBuffer;
		vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
		vb.setNumVertices(numVertices);
		{
			CVertexBufferReadWrite vba;
			vb.lock(vba);
			for (VXMISC::uint32 i = 0; i < numVertices; ++i)
			{
				const VXMISC::CVector p = mrmPosition(i);
				vba.setVertexCoord(i, p.x, p.y, p.z);
				vba.setNormalCoord(i, VXMISC::CVector(0, 0, 1));
				vba.setTexCoord(i, 0, float(i) / 10.f, 0.5f);
			}
		}
		for (VXMISC::uint32 i = 0; i < numVertices; ++i)
			Mesh.Vertices.push_back(mrmPosition(i));
		Record.DistanceFinest = 1.f;
		Record.DistanceMiddle = 10.f;
		Record.DistanceCoarsest = 50.f;

		// LOD 0: one triangle; LOD 1: three over five vertices; LOD 2: four over six.
		Record.Lods.resize(3);
		Record.Lods[0].NumWedges = 3;
		Record.Lods[0].RdrPasses.resize(1);
		setPass(Record.Lods[0].RdrPasses[0], 0, {0, 1, 2});
		Record.Lods[1].NumWedges = 5;
		Record.Lods[1].RdrPasses.resize(2);
		setPass(Record.Lods[1].RdrPasses[0], 0, {0, 1, 2, 1, 3, 2});
		setPass(Record.Lods[1].RdrPasses[1], 1, {2, 3, 4});
		Record.Lods[1].Geomorphs = {{3, 4}};
		Record.Lods[2].NumWedges = numVertices;
		Record.Lods[2].RdrPasses.resize(2);
		setPass(Record.Lods[2].RdrPasses[0], 0, {0, 1, 2, 1, 3, 2, 3, 5, 4});
		setPass(Record.Lods[2].RdrPasses[1], 1, {2, 3, 4});
		Record.Lods[2].Geomorphs = {{3, 5}, {4, 5}};

		// A plain record ends here, with no bone names, skin weights or influence lists.
		if (!skinned)
			return;
		Record.Skinned = true;
		Mesh.BonesNames = {"bone0", "bone1", "bone2", "bone3", "bone4", "bone5"};
		// Vertex 0 is moved by bones 5 and 3, the others by bone 3 alone.
		Record.SkinWeights.resize(numVertices);
		for (VXMISC::uint32 i = 0; i < numVertices; ++i)
		{
			Record.SkinWeights[i].MatrixId[0] = 3;
			Record.SkinWeights[i].Weights[0] = 1.f;
			// Unused: no weight.
			Record.SkinWeights[i].MatrixId[2] = 4;
		}
		Record.SkinWeights[0].MatrixId[0] = 5;
		// 0.625 and 0.375 are exact in binary and add up to exactly 1.
		Record.SkinWeights[0].Weights[0] = 0.625f;
		Record.SkinWeights[0].MatrixId[1] = 3;
		Record.SkinWeights[0].Weights[1] = 0.375f;
		for (VXMISC::uint32 l = 0; l < 3; ++l)
		{
			CMeshMRMGeom::CLod& lod = Record.Lods[l];
			lod.MatrixInfluences = {5, 3};
			// List 1 takes vertex 0, the one with two bones. List 0 takes the single-bone vertices
			// from 2 on except 3: {2} for LOD 0, {2, 4} for LOD 1 and {2, 4, 5} for LOD 2.
			lod.InfluencedVertices[1] = {0};
			for (VXMISC::uint32 v = 2; v < lod.NumWedges; ++v)
				if (v != 3)
					lod.InfluencedVertices[0].push_back(v);
		}
	}

	void build(VX3D::CMeshMRMGeom& geom) { geom.build(Mesh, Record, 2); }
};

} // namespace VXTEST

#endif

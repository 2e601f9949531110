// Small geometries for the mesh tests: build records, and the file of a two-block skinned
// geometry written field by field in the geometry format.
#ifndef VX_TEST_3D_MESH_GEOM_FIXTURE_H
#define VX_TEST_3D_MESH_GEOM_FIXTURE_H

#include <string>
#include <vector>

#include "../misc/vector_stream.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/vertex_buffer.h"

namespace VXTEST
{

// A face whose corners use the given positions, with a normal and texture coordinates.
inline VX3D::CMesh::CFace makeFace(VXMISC::sint32 a, VXMISC::sint32 b, VXMISC::sint32 c, VXMISC::sint32 material = 0)
{
	VX3D::CMesh::CFace face;
	const VXMISC::sint32 v[3] = {a, b, c};
	for (int i = 0; i < 3; ++i)
	{
		face.Corner[i].Vertex = v[i];
		face.Corner[i].Normal = VXMISC::CVector(0, 0, 1);
		face.Corner[i].TexCoords[0] = {float(v[i]), 0.5f, 0.f};
	}
	face.MaterialId = material;
	return face;
}

// A strip of n quads (2n triangles) over 2n + 2 positions.
inline VX3D::CMesh::CMeshBuild makeStrip(VXMISC::uint32 quads, VXMISC::uint32 flags)
{
	VX3D::CMesh::CMeshBuild m;
	m.VertexFlags = flags;
	for (VXMISC::uint32 i = 0; i <= quads; ++i)
	{
		m.Vertices.push_back(VXMISC::CVector(float(i), 0, 0));
		m.Vertices.push_back(VXMISC::CVector(float(i), 1, 0));
	}
	for (VXMISC::uint32 i = 0; i < quads; ++i)
	{
		VXMISC::sint32 b = VXMISC::sint32(2 * i);
		m.Faces.push_back(makeFace(b, b + 2, b + 1));
		m.Faces.push_back(makeFace(b + 1, b + 2, b + 3));
	}
	return m;
}

// The fields of the two-block skinned geometry file, each open to damage.
struct CSkinnedGeomFile
{
	VXMISC::uint32 Version = 4;
	std::vector<std::string> BonesNames = {"b0", "b1"};
	// Four vertices on the unit square, each moved by palette slot 0 alone.
	VXMISC::uint8 Palette0[4] = {0, 0, 0, 0};
	// Block 0 draws (0, 1, 2) with bone 0, block 1 draws (0, 2, 3) with bone 1.
	VXMISC::uint32 Block0Bone = 0, Block1Bone = 1;
	VXMISC::uint32 NumMatrix = 1;
	VXMISC::uint32 LastIndex = 3;
	// Empty: no vertex program. Else the class named there, with a body of one version byte.
	std::string ProgramClass;

	std::vector<VXMISC::uint8> bytes() const
	{
		using namespace VX3D;
		CVectorStream f;
		VXMISC::uint32 version = f.serialVersion(Version);
		if (version >= 4)
		{
			std::vector<std::string> names = BonesNames;
			f.serialCont(names);
		}
		if (version >= 3)
		{
			VXMISC::uint64 programId = ProgramClass.empty() ? 0 : 1;
			f.serial(programId);
			if (programId)
			{
				std::string name = ProgramClass;
				f.serial(name);
				f.serialVersion(0);
			}
		}
		if (version >= 1)
		{
			CMeshMorpher morpher;
			morpher.serial(f);
		}
		CVertexBuffer vb;
		vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::PaletteSkinFlag);
		vb.setNumVertices(4);
		{
			CVertexBufferReadWrite vba;
			vb.lock(vba);
			for (VXMISC::uint32 i = 0; i < 4; ++i)
			{
				vba.setVertexCoord(i, float(i & 1), float(i >> 1), 0);
				CPaletteSkin ps;
				ps.MatrixId[0] = Palette0[i];
				vba.setPaletteSkin(i, ps);
				vba.setWeight(i, 0, 1.f);
			}
		}
		f.serial(vb);
		VXMISC::sint32 blocks = 2;
		f.serial(blocks);
		const VXMISC::uint32 bones[2] = {Block0Bone, Block1Bone};
		const VXMISC::uint32 tris[2][3] = {{0, 1, 2}, {0, 2, LastIndex}};
		for (int b = 0; b < 2; ++b)
		{
			f.serialVersion(0);
			for (VXMISC::uint32 i = 0; i < 16; ++i)
			{
				VXMISC::uint32 id = i == 0 ? bones[b] : 0;
				f.serial(id);
			}
			VXMISC::uint32 numMatrix = NumMatrix;
			f.serial(numMatrix);
			VXMISC::sint32 passes = 1;
			f.serial(passes);
			f.serialVersion(0);
			VXMISC::uint32 material = 0;
			f.serial(material);
			CIndexBuffer ib;
			ib.setNumIndexes(3);
			{
				CIndexBufferReadWrite iba;
				ib.lock(iba);
				iba.setTri(0, tris[b][0], tris[b][1], tris[b][2]);
			}
			f.serial(ib);
		}
		VXMISC::CAABBoxExt box;
		box.setMinMax(VXMISC::CVector(0, 0, 0), VXMISC::CVector(1, 1, 0));
		f.serial(box);
		bool skinned = true;
		f.serial(skinned);
		return f.Bytes;
	}
};

} // namespace VXTEST

#endif

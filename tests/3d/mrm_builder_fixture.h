// Closed torus grids and small loops for the MRM builder.
#ifndef VX_TEST_3D_MRM_BUILDER_FIXTURE_H
#define VX_TEST_3D_MRM_BUILDER_FIXTURE_H

#include <cmath>

#include "vyx/3d/mesh.h"

namespace VXTEST
{

// A closed torus of 2 * nu * nv faces, with normals and one UV set (UVs seamless per vertex).
// Two faces for each of nu x nv quads, their corners from corner(i, j, quadI, quadJ) at the quad's
// grid points.
template <class TCorner>
void addQuadFaces(VX3D::CMesh::CMeshBuild& mb, VXMISC::uint32 nu, VXMISC::uint32 nv, const TCorner& corner)
{
	for (VXMISC::uint32 j = 0; j < nv; ++j)
	{
		for (VXMISC::uint32 i = 0; i < nu; ++i)
		{
			VX3D::CMesh::CFace f0, f1;
			f0.Corner[0] = corner(i, j, i, j);
			f0.Corner[1] = corner(i + 1, j, i, j);
			f0.Corner[2] = corner(i + 1, j + 1, i, j);
			f1.Corner[0] = corner(i, j, i, j);
			f1.Corner[1] = corner(i + 1, j + 1, i, j);
			f1.Corner[2] = corner(i, j + 1, i, j);
			mb.Faces.push_back(f0);
			mb.Faces.push_back(f1);
		}
	}
}

inline VX3D::CMesh::CMeshBuild makeTorus(VXMISC::uint32 nu, VXMISC::uint32 nv)
{
	using namespace VX3D;
	using VXMISC::CVector;
	CMesh::CMeshBuild mb;
	mb.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;
	const double pi = 3.14159265358979323846;
	std::vector<CVector> normals;
	for (VXMISC::uint32 j = 0; j < nv; ++j)
	{
		for (VXMISC::uint32 i = 0; i < nu; ++i)
		{
			const double a = 2 * pi * i / nu, b = 2 * pi * j / nv;
			const CVector n(float(std::cos(a) * std::cos(b)), float(std::sin(a) * std::cos(b)), float(std::sin(b)));
			mb.Vertices.push_back(CVector(float(std::cos(a) * 3), float(std::sin(a) * 3), 0) + n);
			normals.push_back(n);
		}
	}
	auto corner = [&](VXMISC::uint32 i, VXMISC::uint32 j, VXMISC::uint32, VXMISC::uint32)
	{
		CMesh::CCorner c;
		c.Vertex = VXMISC::sint32((j % nv) * nu + (i % nu));
		c.Normal = normals[size_t(c.Vertex)];
		c.TexCoords[0].U = float(c.Vertex % 7) / 7.f;
		c.TexCoords[0].V = float(c.Vertex % 5) / 5.f;
		return c;
	};
	addQuadFaces(mb, nu, nv, corner);
	return mb;
}

// The torus with every position and normal moved a little at random, random materials 0 and 1,
// and a random quarter of the corners given UVs of their own: the same mesh for the same seed.
inline VX3D::CMesh::CMeshBuild makeJitteredTorus(VXMISC::uint32 nu, VXMISC::uint32 nv, VXMISC::uint32 seed)
{
	using namespace VX3D;
	CMesh::CMeshBuild mb = makeTorus(nu, nv);
	auto rnd = [&seed]
	{
		seed = seed * 1103515245u + 12345u;
		return (seed >> 8) & 0xFFFF;
	};
	auto jitter = [&rnd](float amount) { return (float(rnd()) / 65535.f - 0.5f) * amount; };
	for (VXMISC::CVector& v : mb.Vertices)
		v += VXMISC::CVector(jitter(0.08f), jitter(0.08f), jitter(0.08f));
	for (CMesh::CFace& f : mb.Faces)
	{
		f.MaterialId = rnd() % 3 == 0 ? 1 : 0;
		for (CMesh::CCorner& c : f.Corner)
		{
			c.Normal += VXMISC::CVector(jitter(0.2f), jitter(0.2f), jitter(0.2f));
			if (rnd() % 4 == 0)
			{
				c.TexCoords[0].U = float(rnd() % 1000) / 1000.f;
				c.TexCoords[0].V = float(rnd() % 1000) / 1000.f;
			}
		}
	}
	return mb;
}

} // namespace VXTEST

#endif

/*
 * Builds a tangent for each face corner and stores it as a three-component texture coordinate set
 * of the output mesh. The input is copied first, then the faces around each vertex are listed so
 * that corners can share or accumulate tangents. A tangent follows the gradient of U over the
 * neighbouring faces and is made perpendicular to the corner normal.
 */
#include "vyx/3d/tangent_space_build.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/triangle.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

bool sameUVW(const CUVW& a, const CUVW& b)
{
	return a.U == b.U && a.V == b.V && a.W == b.W;
}

bool isNull(const CUVW& t)
{
	return t.U == 0.f && t.V == 0.f && t.W == 0.f;
}

} // namespace

bool BuildTangentSpace(CMesh::CMeshBuild& outMeshBuild, const CMesh::CMeshBuild& inMeshBuild)
{
	vxassert(&outMeshBuild != &inMeshBuild);
	outMeshBuild = inMeshBuild;
	// With texture coordinates in the input, set 0 keeps them and the tangents go to set 1.
	const uint set = (inMeshBuild.VertexFlags & CVertexBuffer::TexCoord0Flag) ? 1 : 0;
	outMeshBuild.VertexFlags |= CVertexBuffer::TexCoord0Flag << set;
	outMeshBuild.NumCoords[set] = 3;

	// The faces around each vertex, in face order (a face listing a vertex twice is there twice).
	std::vector<std::vector<uint>> vertFaces(outMeshBuild.Vertices.size());
	for (uint f = 0; f < outMeshBuild.Faces.size(); ++f)
		for (CMesh::CCorner& c : outMeshBuild.Faces[f].Corner)
		{
			// A null value marks a tangent as not computed yet, which the sharing test below
			// relies on.
			c.TexCoords[set] = CUVW();
			if (c.Vertex >= 0 && size_t(c.Vertex) < vertFaces.size())
				vertFaces[size_t(c.Vertex)].push_back(f);
		}

	auto vertex = [&](sint32 v) {
		return v >= 0 && size_t(v) < outMeshBuild.Vertices.size() ? outMeshBuild.Vertices[size_t(v)] : CVector(0, 0, 0);
	};

	for (uint f = 0; f < outMeshBuild.Faces.size(); ++f)
		for (uint k = 0; k < 3; ++k)
		{
			CMesh::CCorner& c = outMeshBuild.Faces[f].Corner[k];
			// A corner with an invalid vertex index keeps its null tangent.
			if (c.Vertex < 0 || size_t(c.Vertex) >= vertFaces.size())
				continue;
			const std::vector<uint>& around = vertFaces[size_t(c.Vertex)];
			const CVector& n = c.Normal;
			const CUVW uv0 = c.TexCoords[0];

			// A corner of the same vertex, normal and UV already has its tangent: share it.
			bool reused = false;
			for (uint g : around)
			{
				const CMesh::CCorner* found = nullptr;
				for (const CMesh::CCorner& o : outMeshBuild.Faces[g].Corner)
					if (o.Vertex == c.Vertex && !isNull(o.TexCoords[set]) && o.Normal == n &&
					    sameUVW(o.TexCoords[0], uv0))
						found = &o;
				if (found)
				{
					c.TexCoords[set] = found->TexCoords[set];
					reused = true;
					break;
				}
			}
			if (reused)
				continue;

			CVector sum(0, 0, 0);
			for (uint g : around)
			{
				const CMesh::CFace& face = outMeshBuild.Faces[g];
				// A face that uses this vertex with another normal or UV lies across a crease or
				// seam and adds nothing.
				bool smooth = true;
				for (const CMesh::CCorner& o : face.Corner)
					if (o.Vertex == c.Vertex && !(o.Normal == n && sameUVW(o.TexCoords[0], uv0)))
						smooth = false;
				if (!smooth)
					continue;
				const CVector p0 = vertex(face.Corner[0].Vertex), p1 = vertex(face.Corner[1].Vertex),
				              p2 = vertex(face.Corner[2].Vertex);
				CVector grad;
				CTriangle(p0, p1, p2)
				    .computeGradient(face.Corner[0].TexCoords[0].U, face.Corner[1].TexCoords[0].U,
				                     face.Corner[2].TexCoords[0].U, grad);
				// The cross product's length is twice the face area, so larger faces weigh more.
				sum += ((p1 - p0) ^ (p2 - p0)).norm() * grad;
			}
			sum.normalize();
			const CVector inNormal = inMeshBuild.Faces[f].Corner[k].Normal;
			// Removes the part along the normal: sum (0.6, 0, 0.8) with normal (0, 0, 1) leaves
			// (0.6, 0, 0), normalized to (1, 0, 0).
			CVector t = sum - (sum * inNormal) * inNormal;
			t.normalize();
			c.TexCoords[set].U = t.x;
			c.TexCoords[set].V = t.y;
			c.TexCoords[set].W = t.z;
		}
	return true;
}

} // namespace VX3D

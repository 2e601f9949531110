// A collision mesh build over a grid of quads, two counter-clockwise triangles a quad.
#ifndef VX_TEST_CMB_GRID_H
#define VX_TEST_CMB_GRID_H

#include <functional>
#include <ostream>

#include "vyx/pacs/collision_mesh_build.h"

namespace VXTEST
{

struct CCmbGrid
{
	VXMISC::uint32 QuadsX = 1, QuadsY = 1;
	float QuadSize = 1.f;
	VXMISC::CVector Origin;
	VXMISC::sint32 Surface = 0;
	// The material of quad (x, y).
	std::function<VXMISC::sint32(VXMISC::uint32, VXMISC::uint32)> Material;
};

// Appends the grid's vertices and faces; border edges are visible.
inline void addCmbGrid(VXPACS::CCollisionMeshBuild& b, const CCmbGrid& g)
{
	using VXMISC::uint32;
	const uint32 base = uint32(b.Vertices.size());
	for (uint32 y = 0; y <= g.QuadsY; ++y)
		for (uint32 x = 0; x <= g.QuadsX; ++x)
			b.Vertices.push_back(g.Origin + VXMISC::CVector(float(x) * g.QuadSize, float(y) * g.QuadSize, 0.f));
	for (uint32 y = 0; y < g.QuadsY; ++y)
		for (uint32 x = 0; x < g.QuadsX; ++x)
		{
			const uint32 v0 = base + y * (g.QuadsX + 1) + x, v1 = v0 + 1, v2 = v0 + g.QuadsX + 2,
			             v3 = v0 + g.QuadsX + 1;
			VXPACS::CCollisionFace f;
			f.Surface = g.Surface;
			f.Material = g.Material ? g.Material(x, y) : 0;
			f.Visibility[0] = f.Visibility[1] = f.Visibility[2] = true;
			f.V[0] = v0, f.V[1] = v1, f.V[2] = v2;
			b.Faces.push_back(f);
			f.V[0] = v0, f.V[1] = v2, f.V[2] = v3;
			b.Faces.push_back(f);
		}
}

// Hides every edge of the build lying on the segment y = value (within the faces given).
inline void hideEdgesAtY(VXPACS::CCollisionMeshBuild& b, float y, VXMISC::sint32 surface)
{
	for (VXPACS::CCollisionFace& f : b.Faces)
	{
		if (f.Surface != surface)
			continue;
		for (VXMISC::uint32 k = 0; k < 3; ++k)
			if (b.Vertices[f.V[(k + 1) % 3]].y == y && b.Vertices[f.V[(k + 2) % 3]].y == y)
				f.Visibility[k] = false;
	}
}

// The triangles as OBJ text ("v x y z" lines, then "f a b c" with 1-based indices).
inline void writeCmbObj(const VXPACS::CCollisionMeshBuild& b, std::ostream& out)
{
	for (const VXMISC::CVector& v : b.Vertices)
		out << "v " << v.x << ' ' << v.y << ' ' << v.z << '\n';
	for (const VXPACS::CCollisionFace& f : b.Faces)
		out << "f " << f.V[0] + 1 << ' ' << f.V[1] + 1 << ' ' << f.V[2] + 1 << '\n';
}

} // namespace VXTEST

#endif

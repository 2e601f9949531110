// A small bent mesh for ray tests, and rays through its shared corners and edges.
#ifndef VX_TEST_BENT_MESH_H
#define VX_TEST_BENT_MESH_H

#include <sstream>
#include <string>
#include <vector>

#include "vyx/misc/vector.h"

namespace VXTEST
{

// 4 x 4 corners on bumps, two triangles a square, wound counter-clockwise seen from +z.
struct CBentMesh
{
	std::vector<VXMISC::CVector> Vertices;
	std::vector<VXMISC::uint32> Triangles;
};

inline CBentMesh bentMesh()
{
	CBentMesh m;
	for (int j = 0; j < 4; ++j)
		for (int i = 0; i < 4; ++i)
			m.Vertices.emplace_back(0.7f * float(i) + 0.13f, 0.9f * float(j) - 0.31f,
			                        0.1f * float((i * 7 + j * 3) % 5) - 0.2f);
	for (VXMISC::uint32 j = 0; j < 3; ++j)
		for (VXMISC::uint32 i = 0; i < 3; ++i)
		{
			const VXMISC::uint32 a = 4 * j + i, b = a + 1, c = a + 5, d = a + 4;
			m.Triangles.insert(m.Triangles.end(), {a, b, c, a, c, d});
		}
	return m;
}

// A ray from Start to Aim, which is a corner inside the mesh or the middle of an edge inside it.
struct CBentMeshRay
{
	VXMISC::CVector Start, Aim;

	std::string text() const
	{
		std::ostringstream s;
		s.precision(9);
		s << "from " << Start.x << " " << Start.y << " " << Start.z << " to " << Aim.x << " " << Aim.y << " " << Aim.z;
		return s.str();
	}
};

// From above and below the mesh, straight and slanted: perAim rays at each aim, their starts
// spread over 6 x 6 around it.
inline std::vector<CBentMeshRay> raysThroughSharedCornersAndEdges(const CBentMesh& m, int perAim)
{
	std::vector<VXMISC::CVector> aims;
	const auto& v = m.Vertices;
	for (int j = 1; j < 3; ++j)
		for (int i = 1; i < 3; ++i)
			aims.push_back(v[size_t(4 * j + i)]);
	for (size_t t = 0; t < m.Triangles.size(); t += 3)
		for (size_t k = 0; k < 3; ++k)
		{
			const VXMISC::CVector& a = v[m.Triangles[t + k]];
			const VXMISC::CVector& b = v[m.Triangles[t + (k + 1) % 3]];
			// Each edge inside the mesh once: from its lower corner index.
			auto along = [&](float VXMISC::CVector::*axis, float at) { return a.*axis == at && b.*axis == at; };
			const bool border = along(&VXMISC::CVector::x, v[0].x) || along(&VXMISC::CVector::x, v[3].x) ||
			                    along(&VXMISC::CVector::y, v[0].y) || along(&VXMISC::CVector::y, v[12].y);
			if (m.Triangles[t + k] < m.Triangles[t + (k + 1) % 3] && !border)
				aims.push_back((a + b) * 0.5f);
		}
	std::vector<CBentMeshRay> rays;
	VXMISC::uint32 seed = 1;
	auto offset = [&]
	{
		seed = seed * 1103515245u + 12345u;
		return float((seed >> 8) & 0xffff) / 65536.f * 6.f - 3.f;
	};
	for (const VXMISC::CVector& aim : aims)
		for (int k = 0; k < perAim; ++k)
		{
			const float height = k % 2 ? 4.f : -3.f;
			if (k < 2)
				rays.push_back({VXMISC::CVector(aim.x, aim.y, height), aim});
			else
			{
				const float dx = offset(), dy = offset();
				rays.push_back({VXMISC::CVector(aim.x + dx, aim.y + dy, height), aim});
			}
		}
	return rays;
}

} // namespace VXTEST

#endif

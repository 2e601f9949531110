// A grid of unit quad patches in the xy plane for the host patch tests: vertex (i, j) at (i, j, 0),
// index j * (w + 1) + i; edge vectors at the edge thirds, shared by neighbours; interiors per
// patch at their corners, automatic.
#ifndef VX_TEST_HOST_PATCH_FIXTURE_H
#define VX_TEST_HOST_PATCH_FIXTURE_H

#include <map>

#include "host/sdk.h"

inline PatchMesh patchGrid(int w, int h)
{
	PatchMesh m;
	m.setNumVerts((w + 1) * (h + 1));
	for (int j = 0; j <= h; ++j)
		for (int i = 0; i <= w; ++i)
			m.verts[size_t(j * (w + 1) + i)].p = Point3(i, j, 0);
	std::map<std::pair<int, int>, int> near; // (from, to) -> the vector near 'from'
	std::vector<Point3> vecs;
	auto vec = [&](int a, int b)
	{
		auto it = near.find({a, b});
		if (it != near.end())
			return it->second;
		const Point3 pa = m.verts[size_t(a)].p, pb = m.verts[size_t(b)].p;
		vecs.push_back(pa + (pb - pa) / 3.f);
		return near[{a, b}] = int(vecs.size()) - 1;
	};
	m.setNumPatches(w * h);
	for (int j = 0; j < h; ++j)
		for (int i = 0; i < w; ++i)
		{
			Patch& p = m.patches[size_t(j * w + i)];
			const int v0 = j * (w + 1) + i, v1 = v0 + w + 1, v2 = v1 + 1, v3 = v0 + 1;
			p.setVerts(v0, v1, v2, v3);
			for (int k = 0; k < 4; ++k)
			{
				p.vec[2 * k] = vec(p.v[k], p.v[(k + 1) % 4]);
				p.vec[2 * k + 1] = vec(p.v[(k + 1) % 4], p.v[k]);
			}
			for (int k = 0; k < 4; ++k)
			{
				vecs.push_back(m.verts[size_t(p.v[k])].p);
				p.interior[k] = int(vecs.size()) - 1;
			}
		}
	m.setNumVecs(int(vecs.size()));
	for (size_t k = 0; k < vecs.size(); ++k)
		m.vecs[k].p = vecs[k];
	return m;
}

#endif

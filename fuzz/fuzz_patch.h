// What the patch modifier fuzz targets share: the one-quad host patch their nodes are edited on.
#ifndef VYX_FUZZ_PATCH_H
#define VYX_FUZZ_PATCH_H

#include "host/sdk.h"

namespace VYXFUZZ
{

// One quad on [0, 1] x [0, 1], its edge vectors spread along y = 0.5.
inline PatchMesh quad()
{
	PatchMesh m;
	m.setNumVerts(4);
	m.setNumVecs(12);
	m.setNumPatches(1);
	for (int i = 0; i < 4; ++i)
		m.verts[size_t(i)].p = Point3(i == 2 || i == 3 ? 1.f : 0.f, i == 1 || i == 2 ? 1.f : 0.f, 0.f);
	for (int i = 0; i < 12; ++i)
		m.vecs[size_t(i)].p = Point3(float(i) / 12.f, 0.5f, 0.f);
	Patch& p = m.patches[0];
	p.SetType(PATCH_QUAD);
	p.setVerts(0, 1, 2, 3);
	for (int i = 0; i < 8; ++i)
		p.vec[i] = 4 + i;
	for (int i = 0; i < 4; ++i)
		p.interior[i] = i;
	m.buildLinkages();
	return m;
}

} // namespace VYXFUZZ

#endif

// A landscape patch object of one patch over the unit square, 4 x 2 tiles, for the export tests.
#ifndef VX_TEST_EXPORT_UNIT_PATCH_OBJECT_H
#define VX_TEST_EXPORT_UNIT_PATCH_OBJECT_H

#include <gtest/gtest.h>

#include "fpo.h"

namespace VXEXPORTTEST
{

// Sets up a host patch with its corners and two tangent handles per edge, links it, then builds a
// new FPO from it and gives patch 0 its tile orders. The caller receives the raw pointer.
inline FPO* unitPatchObject()
{
	PatchObject host;
	PatchMesh& m = host.patch;
	m.setNumVerts(4);
	m.setNumVecs(12);
	m.setNumPatches(1);
	const Point3 corners[4] = {Point3(0, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0), Point3(1, 0, 0)};
	for (int i = 0; i < 4; ++i)
		m.verts[size_t(i)].p = corners[i];
	Patch& p = m.patches[0];
	p.SetType(PATCH_QUAD);
	p.setVerts(0, 1, 2, 3);
	for (int k = 0; k < 4; ++k)
	{
		// For k = 0 the edge runs from (0, 0, 0) to (0, 1, 0), so vectors 4 and 5 land at y = 1/3
		// and 2/3.
		m.vecs[size_t(4 + 2 * k)].p = corners[k] + (corners[(k + 1) % 4] - corners[k]) / 3.f;
		m.vecs[size_t(5 + 2 * k)].p = corners[(k + 1) % 4] + (corners[k] - corners[(k + 1) % 4]) / 3.f;
		p.vec[2 * k] = 4 + 2 * k;
		p.vec[2 * k + 1] = 5 + 2 * k;
		p.interior[k] = k;
	}
	EXPECT_TRUE(m.buildLinkages());
	FPO* o = new FPO(host);
	o->PatchData->getUIPatch(0).Init(2, 1, false);
	return o;
}

} // namespace VXEXPORTTEST

#endif

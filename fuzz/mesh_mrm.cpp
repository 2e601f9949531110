// An MRM geometry read whole and LOD by LOD, its triangles captured, then written back.
#include "../tests/3d/mesh_mrm_fixture.h"
#include "fuzz_target.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/ray_mesh.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	VX3D::CMeshMRMGeom whole;
	{
		CMemStream s(true);
		fillInput(s, data, size);
		whole.serial(s);
	}
	VX3D::CMeshMRMGeom streamed;
	{
		// The same bytes go through a second stream, because the first has already been consumed.
		CMemStream s(true);
		fillInput(s, data, size);
		streamed.loadFirstLod(s);
		// Runs once per level although the first is already loaded, so loadNextLod is also called
		// when no level is left.
		for (uint32 i = 0; i < streamed.getNbLod(); ++i)
			streamed.loadNextLod(s);
		streamed.unloadNextLod(s);
	}
	VX3D::CShapeTriangleList triangles;
	triangles.build(whole, std::vector<VX3D::CMaterial>(2));
	for (uint32 l = 0; l < whole.getNbLod(); ++l)
	{
		std::vector<CVector> vertices;
		std::vector<uint32> indices;
		whole.buildGeometryForLod(l, vertices, indices);
		// A copy, so that applying the geomorphs can't disturb the level that is written back
		// below.
		std::vector<VX3D::CMRMGeomorph> geoms = whole.getLod(l).Geomorphs;
		whole.applyGeomorph(geoms, 0.5f);
	}
	// A geometry of skeleton bone ids is not saved.
	if (whole.isBoneIdComputed())
		return;
	CMemStream out;
	whole.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	for (bool skinned : {false, true})
	{
		VXTEST::CMRMFixture fx(skinned);
		VX3D::CMeshMRMGeom geom;
		fx.build(geom);
		// Only the skinned seed gets a shadow mesh: three vertices, each with a position and an
		// index of 0 or 1, joined by one triangle.
		if (skinned)
			geom.setShadowMesh({{CVector(0, 1, 2), 1}, {CVector(1, 1, 2), 0}, {CVector(0, 2, 2), 1}}, {0, 1, 2});
		CMemStream s;
		geom.serial(s);
		seeds.add(s);
	}
	// A last level that adds no vertex.
	VXTEST::CMRMFixture fx(false);
	// Level 2 is repeated, so the fixture must have at least three levels. With the geomorphs
	// cleared, the copy refers to the same vertices as the level before it.
	fx.Record.Lods.push_back(fx.Record.Lods[2]);
	fx.Record.Lods.back().Geomorphs.clear();
	VX3D::CMeshMRMGeom geom;
	fx.build(geom);
	CMemStream s;
	geom.serial(s);
	seeds.add(s);
}

const CFuzzTarget target("mesh_mrm", read, writeSeeds);

} // namespace

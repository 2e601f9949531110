// A skinned MRM geometry read through a polymorphic pointer, as shape files hold it; every LOD
// chosen and geomorphed, the vertices decompressed, then written back.
#include <memory>

#include "../tests/3d/mesh_mrm_skinned_fixture.h"
#include "fuzz_target.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/register_3d.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

// Turns the input bytes into an object through the polymorphic loader and goes on only if it is a
// CMeshMRMSkinnedGeom; another class or a null pointer ends the run quietly. The geometry is then
// put through its LOD, index, vertex and weight calls and saved, with no result compared. The
// seeds are written in the same polymorphic form that read expects. Both functions register the 3D
// classes first, so neither relies on the other having run.
void read(const uint8_t* data, size_t size)
{
	VX3D::registerSerial3d();
	CMemStream s(true);
	fillInput(s, data, size);
	std::unique_ptr<IStreamable> owner = readStreamable(s);
	auto* geom = dynamic_cast<VX3D::CMeshMRMSkinnedGeom*>(owner.get());
	if (!geom)
		return;
	for (float level : {0.f, 0.3f, 1.f})
	{
		float alpha;
		const uint32 lod = geom->chooseLod(level, alpha);
		// A geometry without LODs has no valid index, so the chosen one is checked before getLod
		// uses it.
		if (lod < geom->getNbLod())
			geom->applyGeomorph(geom->getLod(lod).Geomorphs, alpha);
	}
	for (uint32 l = 0; l < geom->getNbLod(); ++l)
		for (uint32 p = 0; p < geom->getNbRdrPass(l); ++p)
		{
			VX3D::CIndexBuffer ib;
			geom->getLod(l).fillIndexBuffer(p, ib);
		}
	VX3D::CVertexBuffer vb;
	geom->getPackedVertexBuffer().fillVertexBuffer(vb);
	std::vector<VX3D::CMesh::CSkinWeight> weights;
	geom->getSkinWeights(weights);
	CMemStream out;
	geom->serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	VX3D::registerSerial3d();
	VX3D::CMeshMRMSkinnedGeom empty;
	VX3D::CMeshMRMSkinnedGeom built;
	VXTEST::CSkinnedMRMFixture().build(built);
	built.setShadowMesh({{CVector(0, 1, 2), 1}, {CVector(1, 1, 2), 0}, {CVector(0, 2, 2), 1}}, {0, 1, 2});
	for (VX3D::CMeshMRMSkinnedGeom* geom : {&empty, &built})
	{
		CMemStream s;
		IStreamable* object = geom;
		s.serialIStreamable(object);
		seeds.add(s);
	}
}

const CFuzzTarget target("mesh_mrm_skinned", read, writeSeeds);

} // namespace

// A plain mesh geometry (its matrix blocks and their render passes) read, its triangles taken,
// then written back.
#include "../tests/3d/mesh_geom_fixture.h"
#include "fuzz_target.h"
#include "vyx/3d/mesh_geom.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	VX3D::CMeshGeom geom;
	{
		CMemStream s(true);
		fillInput(s, data, size);
		geom.serial(s);
	}
	std::vector<uint32> triangles;
	geom.retrieveTriangles(triangles);
	CMemStream out;
	geom.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	using VX3D::CVertexBuffer;
	for (uint32 flags :
	     {uint32(CVertexBuffer::PositionFlag),
	      uint32(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag)})
	{
		VX3D::CMesh::CMeshBuild m = VXTEST::makeStrip(3, flags);
		VX3D::CMeshGeom geom;
		geom.build(m, 1);
		CMemStream s;
		geom.serial(s);
		seeds.add(s);
	}
}

const CFuzzTarget target("mesh_geom", read, writeSeeds);

} // namespace

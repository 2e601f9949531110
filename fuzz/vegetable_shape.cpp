// A vegetable shape file (.veget) read and written back; the seed is a small quad.
#include "fuzz_target.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/vegetable_shape.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CVegetableShape shape;
	shape.serial(s);
	CMemStream out;
	shape.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CMesh::CMeshBuild m;
	m.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;
	m.Vertices = {CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 0, 1), CVector(1, 0, 1)};
	const sint32 tris[2][3] = {{0, 1, 2}, {2, 1, 3}};
	for (const auto& t : tris)
	{
		CMesh::CFace face;
		for (int c = 0; c < 3; ++c)
		{
			face.Corner[c].Vertex = t[c];
			face.Corner[c].Normal = CVector(0, -1, 0);
			face.Corner[c].TexCoords[0] = {float(t[c] & 1), float(t[c] >> 1), 0.f};
		}
		m.Faces.push_back(face);
	}
	CMeshBase::CMeshBaseBuild base;
	base.Materials.resize(1);
	CMesh mesh;
	mesh.build(base, m);
	CVegetableShapeBuild build;
	build.VB = mesh.getVertexBuffer();
	build.PB = mesh.getMeshGeom().getRdrPassPrimitiveBlock(0, 0);
	build.Lighted = true;
	build.BendWeightFactor = 0.5f;
	build.PrecomputedLighting = true;
	build.BestSidedLighting = true;
	CVegetableShape shape;
	shape.build(build);
	CMemStream s;
	shape.serial(s);
	seeds.add(s);
}

const CFuzzTarget target("vegetable_shape", read, writeSeeds);

} // namespace

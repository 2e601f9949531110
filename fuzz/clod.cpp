// A ".clod" LOD character build, read, turned into a shape and written back.
#include "fuzz_target.h"
#include "vyx/3d/lod_character_shape.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	VX3D::CLodCharacterShapeBuild build;
	build.serial(s);
	// Only what the reader accepted and a shape needs: vertices and triangles.
	if (!build.Vertices.empty() && !build.TriangleIndices.empty())
	{
		VX3D::CLodCharacterShape shape;
		shape.buildMesh("fuzz", build);
		std::vector<uint8> alphas;
		shape.startBoneAlpha(alphas);
		for (uint32 b = 0; b < shape.getNumBones(); ++b)
			shape.addBoneAlpha(b, alphas);
	}
	// Reached even when no shape was made, so a build without vertices or triangles is still
	// written back.
	CMemStream out;
	build.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	VX3D::CLodCharacterShapeBuild build;
	const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	for (uint32 i = 0; i < 4; ++i)
	{
		build.Vertices.emplace_back(uv[i][0], 0.f, uv[i][1]);
		build.UVs.emplace_back(uv[i][0], uv[i][1]);
		build.Normals.emplace_back(0.f, -1.f, 0.f);
		VX3D::CMesh::CSkinWeight w;
		// Integer division splits the square: vertices 0 and 1 lean 0.75 on matrix 0 and 0.25 on
		// matrix 1, vertices 2 and 3 the other way round, and each vertex's two weights sum to 1.
		w.MatrixId[0] = i / 2;
		w.Weights[0] = 0.75f;
		w.MatrixId[1] = 1 - i / 2;
		w.Weights[1] = 0.25f;
		build.SkinWeights.push_back(w);
	}
	build.BoneNames = {"pelvis", "spine"};
	build.TriangleIndices = {0, 1, 2, 0, 2, 3};
	build.compile({true, false}, 4);
	CMemStream s;
	build.serial(s);
	seeds.add(s);

	// A build with nothing in it, for the path in read that skips the shape and goes straight to
	// writing back.
	VX3D::CLodCharacterShapeBuild empty;
	CMemStream e;
	empty.serial(e);
	seeds.add(e);
}

const CFuzzTarget target("clod", read, writeSeeds);

} // namespace

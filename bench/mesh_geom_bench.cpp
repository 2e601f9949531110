// Plain mesh geometries: software skinning (vertices per second, 4 weights, 30 bones) and the
// build of a 100k-face mesh (welding and passes).
#include <benchmark/benchmark.h>

#include <string>

#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/skeleton_model.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// A grid of quads, (side + 1)² positions and 2 side² faces, in two materials.
CMesh::CMeshBuild makeGrid(uint32 side, uint32 flags)
{
	CMesh::CMeshBuild m;
	m.VertexFlags = flags;
	for (uint32 y = 0; y <= side; ++y)
		for (uint32 x = 0; x <= side; ++x)
			m.Vertices.push_back(CVector(float(x), float(y), 0));
	// Vertex numbers run row by row, side + 1 to a row: with side 224, corner(1, 2) is 2 * 225 + 1
	// = 451. Faces meeting at a position get identical corners there, which gives the build
	// something to weld.
	auto corner = [&](uint32 x, uint32 y)
	{
		CMesh::CCorner c;
		c.Vertex = sint32(y * (side + 1) + x);
		c.Normal = CVector(0, 0, 1);
		c.TexCoords[0] = {float(x) / float(side), float(y) / float(side), 0};
		return c;
	};
	for (uint32 y = 0; y < side; ++y)
		for (uint32 x = 0; x < side; ++x)
		{
			// The two triangles share the diagonal from (x + 1, y) to (x, y + 1) and wind the same
			// way.
			CMesh::CFace a, b;
			a.Corner[0] = corner(x, y);
			a.Corner[1] = corner(x + 1, y);
			a.Corner[2] = corner(x, y + 1);
			b.Corner[0] = corner(x + 1, y);
			b.Corner[1] = corner(x + 1, y + 1);
			b.Corner[2] = corner(x, y + 1);
			// The material changes every eight columns: x from 0 to 7 gives 0, 8 to 15 gives 1, 16
			// to 23 gives 0 again.
			a.MaterialId = b.MaterialId = sint32((x / 8) & 1);
			m.Faces.push_back(a);
			m.Faces.push_back(b);
		}
	return m;
}

const uint32 NumBones = 30;

// Four bones per vertex, chosen along the grid so that faces share most of theirs.
void skinGrid(CMesh::CMeshBuild& m, uint32 side)
{
	for (uint32 b = 0; b < NumBones; ++b)
		m.BonesNames.push_back("bone" + std::to_string(b));
	for (size_t v = 0; v < m.Vertices.size(); ++v)
	{
		uint32 x = uint32(v % (side + 1));
		// x is at most side, so first stays at 25 or below and first + 3 below NumBones. With side
		// 100, x = 50 gives 50 * 26 / 101 = 12, hence bones 12 to 15.
		uint32 first = x * (NumBones - 4) / (side + 1);
		CMesh::CSkinWeight sw;
		for (uint32 k = 0; k < 4; ++k)
		{
			sw.MatrixId[k] = first + k;
			sw.Weights[k] = 0.25f;
		}
		m.SkinWeights.push_back(sw);
	}
}

void BM_SoftwareSkinning(benchmark::State& state)
{
	const uint32 side = uint32(state.range(0));
	CMesh::CMeshBuild m = makeGrid(side, CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag |
	                                         CVertexBuffer::TexCoord0Flag | CVertexBuffer::PaletteSkinFlag);
	skinGrid(m, side);
	CMeshGeom geom;
	geom.build(m, 2);

	CSkeletonModel skeleton;
	for (uint32 b = 0; b < NumBones; ++b)
	{
		auto* base = new CBoneBase;
		// The names repeat those skinGrid put in BonesNames. Each bone then turns and shifts a
		// little more than the one before, so the 30 matrices differ.
		base->BoneName = "bone" + std::to_string(b);
		skeleton.Bones.emplace_back(base);
		CMatrix skin;
		skin.rotateZ(0.01f * float(b));
		skin.setPos(CVector(0.1f * float(b), 0, 0));
		skeleton.Bones.back().setBoneSkinMatrix(skin);
	}
	skeleton.initBoneUsages();
	geom.computeBonesId(&skeleton);

	for (auto _ : state)
	{
		geom.applySkin(&skeleton);
		benchmark::ClobberMemory();
	}
	// The rate counts the vertices of the built buffer, which need not equal the grid's positions.
	state.SetItemsProcessed(int64_t(state.iterations()) * geom.getVertexBuffer().getNumVertices());
	state.counters["vertices"] = double(geom.getVertexBuffer().getNumVertices());
	state.counters["blocks"] = double(geom.getNbMatrixBlock());
}
BENCHMARK(BM_SoftwareSkinning)->Arg(100)->Arg(160)->Arg(220)->Unit(benchmark::kMillisecond);

void BM_MeshBuild(benchmark::State& state)
{
	// 224² quads: about 100k faces.
	const CMesh::CMeshBuild source =
	    makeGrid(224, CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
	for (auto _ : state)
	{
		// The copy is inside the loop, so its cost and that of destroying mesh and geometry are
		// part of the measured time.
		CMesh::CMeshBuild m = source;
		CMeshGeom geom;
		geom.build(m, 2);
		benchmark::DoNotOptimize(geom.getVertexBuffer().getNumVertices());
	}
	state.counters["faces"] = double(source.Faces.size());
}
BENCHMARK(BM_MeshBuild)->Unit(benchmark::kMillisecond);

} // namespace

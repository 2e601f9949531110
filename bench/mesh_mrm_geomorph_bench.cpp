// MRM geomorphs (geomorphs per second, 4096 per call): the 32-byte position, normal and uv path,
// and the generic path that a vertex colour forces on the same vertices.
#include <benchmark/benchmark.h>

#include "vyx/3d/mesh_mrm.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

const uint32 NumGeomorphs = 4096;

// One LOD over 3 x NumGeomorphs vertices: geomorph k blends vertices N + k and 2N + k.
void buildGeometry(CMeshMRMGeom& geom, bool withColor)
{
	const uint32 numVerts = 3 * NumGeomorphs;
	CMesh::CMeshBuild mesh;
	CMeshMRMGeomBuild record;
	uint32 flags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;
	if (withColor)
		flags |= CVertexBuffer::PrimaryColorFlag;
	record.VBuffer.setVertexFormat(flags);
	record.VBuffer.setNumVertices(numVerts);
	{
		// The inner block ends the accessor's life before the buffer goes to build.
		CVertexBufferReadWrite vba;
		record.VBuffer.lock(vba);
		for (uint32 i = 0; i < numVerts; ++i)
		{
			vba.setVertexCoord(i, float(i), float(i % 7), 1.f);
			vba.setNormalCoord(i, CVector(0, 0, 1));
			vba.setTexCoord(i, 0, float(i) / float(numVerts), 0.5f);
			if (withColor)
				vba.setColor(i, CRGBA(uint8(i), 128, 64, 255));
		}
	}
	for (uint32 i = 0; i < numVerts; ++i)
		mesh.Vertices.push_back(CVector(float(i), float(i % 7), 1.f));
	record.DistanceFinest = 1.f;
	record.DistanceMiddle = 10.f;
	record.DistanceCoarsest = 50.f;
	record.Lods.resize(1);
	CMeshMRMGeom::CLod& lod = record.Lods[0];
	lod.NumWedges = numVerts;
	lod.RdrPasses.resize(1);
	std::vector<uint32> indices;
	for (uint32 i = 0; i + 2 < numVerts; i += 3)
		indices.insert(indices.end(), {i, i + 1, i + 2});
	lod.RdrPasses[0].PBlock.setNumIndexes(uint32(indices.size()));
	lod.RdrPasses[0].PBlock.restoreFromSerialVector(indices);
	// For k = 0 the pair is 4096 and 8192, for k = 4095 it is 8191 and 12287, the last vertex.
	// Vertices 0 to 4095 are never a source.
	for (uint32 k = 0; k < NumGeomorphs; ++k)
		lod.Geomorphs.push_back({NumGeomorphs + k, 2 * NumGeomorphs + k});
	geom.build(mesh, record, 1);
}

void geomorph(benchmark::State& state, bool withColor)
{
	CMeshMRMGeom geom;
	buildGeometry(geom, withColor);
	std::vector<CMRMGeomorph> geoms = geom.getLod(0).Geomorphs;
	float alpha = 0.f;
	for (auto _ : state)
	{
		geom.applyGeomorph(geoms, alpha);
		// An eighth is exact in binary, so alpha reaches 1 exactly and then restarts: nine values
		// from 0 to 1, both ends included.
		alpha = alpha >= 1.f ? 0.f : alpha + 0.125f;
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * NumGeomorphs);
}

// Position, normal and one uv pair make 12 + 12 + 8 = 32 bytes a vertex, with no colour in the
// format.
void BM_GeomorphPosNormalUV0(benchmark::State& state)
{
	geomorph(state, false);
}
BENCHMARK(BM_GeomorphPosNormalUV0);

// Vertices, geomorphs and loop are those of the other run; only the added colour, and with it the
// vertex format, differs, so the two rates can be compared directly.
void BM_GeomorphGeneric(benchmark::State& state)
{
	geomorph(state, true);
}
BENCHMARK(BM_GeomorphGeneric);

} // namespace

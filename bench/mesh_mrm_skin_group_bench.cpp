// Grouped raw skinning of an MRM skin (vertices per second): 4000 vertices moved by one to four
// of 30 bones, 400 of them geomorph targets, into a 32-byte position, normal and uv stream.
#include <benchmark/benchmark.h>

#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_mrm_instance.h"
#include "vyx/3d/skeleton_model.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

const uint32 NumVertices = 4000;
const uint32 NumGeomorphs = 400;
const uint32 NumBones = 30;

void buildSkin(CMeshMRMGeom& geom)
{
	CMesh::CMeshBuild mesh;
	CMeshMRMGeomBuild record;
	record.Skinned = true;
	record.VBuffer.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag |
	                               CVertexBuffer::TexCoord0Flag);
	record.VBuffer.setNumVertices(NumVertices);
	{
		CVertexBufferReadWrite vba;
		record.VBuffer.lock(vba);
		for (uint32 i = 0; i < NumVertices; ++i)
		{
			vba.setVertexCoord(i, float(i % 64), float(i / 64), 0.f);
			vba.setNormalCoord(i, CVector(0, 0, 1));
			vba.setTexCoord(i, 0, float(i % 64) / 64.f, float(i / 64) / 64.f);
		}
	}
	for (uint32 b = 0; b < NumBones; ++b)
		mesh.BonesNames.push_back("bone" + std::to_string(b));
	record.SkinWeights.resize(NumVertices);
	record.DistanceFinest = 1.f;
	record.DistanceMiddle = 10.f;
	record.DistanceCoarsest = 50.f;
	record.Lods.resize(1);
	CMeshMRMGeom::CLod& lod = record.Lods[0];
	lod.NumWedges = NumVertices;
	for (uint32 i = 0; i < NumVertices; ++i)
	{
		mesh.Vertices.push_back(CVector(float(i % 64), float(i / 64), 0.f));
		CMesh::CSkinWeight& w = record.SkinWeights[i];
		// Vertices take one to four weights in turn: i = 5 gets two, bones 5 and 12, at 0.5 each.
		// The steps of 7 add up to at most 21, less than NumBones, so a vertex never names a bone
		// twice.
		const uint32 count = 1 + i % 4;
		for (uint32 j = 0; j < count; ++j)
		{
			w.MatrixId[j] = (i + 7 * j) % NumBones;
			w.Weights[j] = 1.f / float(count);
		}
		// The first 400 vertices are geomorph targets and stay out of the skinning lists. The
		// other 3,600 are sorted by weight count, 900 to a list: vertex 400 goes to list 0, vertex
		// 403 to list 3.
		if (i >= NumGeomorphs)
			lod.InfluencedVertices[count - 1].push_back(i);
	}
	for (uint32 b = 0; b < NumBones; ++b)
		lod.MatrixInfluences.push_back(b);
	// Each target blends two neighbouring skinned vertices: k = 0 takes 400 and 401, k = 399 takes
	// 1198 and 1199.
	for (uint32 k = 0; k < NumGeomorphs; ++k)
		lod.Geomorphs.push_back({NumGeomorphs + 2 * k, NumGeomorphs + 2 * k + 1});
	std::vector<uint32> indices;
	// Starting past the geomorph targets leaves 3,600 vertices, exactly 1,200 triangles that share
	// no vertex.
	for (uint32 i = NumGeomorphs; i + 2 < NumVertices; i += 3)
		indices.insert(indices.end(), {i, i + 1, i + 2});
	lod.RdrPasses.resize(1);
	lod.RdrPasses[0].PBlock.setNumIndexes(uint32(indices.size()));
	lod.RdrPasses[0].PBlock.restoreFromSerialVector(indices);
	geom.build(mesh, record, 1);
}

void BM_GroupedRawSkinning(benchmark::State& state)
{
	CMeshMRMGeom geom;
	buildSkin(geom);
	CSkeletonModel skeleton;
	for (uint32 b = 0; b < NumBones; ++b)
	{
		auto* base = new CBoneBase;
		base->BoneName = "bone" + std::to_string(b);
		skeleton.Bones.emplace_back(base);
		CMatrix skin;
		skin.setRotFromEuler(CVector(0, 0, 0.01f * float(b)), CMatrix::XYZ);
		skin.setPos(CVector(float(b), 0, 0));
		skeleton.Bones.back().setBoneSkinMatrix(skin);
	}
	skeleton.initBoneUsages();
	geom.computeBonesId(&skeleton);
	CMeshMRMInstance instance;
	// This has to come before the loop, which dereferences the instance's raw skin cache.
	geom.updateRawSkinNormal(true, &instance, 0);
	// Room for 4,400 vertices, allocated once so that the loop does not time this allocation.
	std::vector<uint8> stream(size_t(NumVertices + NumGeomorphs) * VX3D_RAWSKIN_VERTEX_SIZE);
	// getLod hands out a const LOD; the geometry behind the cast is itself a non-const local.
	auto& lod = const_cast<CMeshMRMGeom::CLod&>(geom.getLod(0));
	for (auto _ : state)
	{
		geom.applyRawSkinWithNormal(lod, *instance._RawSkinCache, &skeleton, stream.data(), 0.5f);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * NumVertices);
	// The cache the geometry made, as a skeleton's unbinding clears it.
	instance.clearRawSkinCache();
}
BENCHMARK(BM_GroupedRawSkinning);

} // namespace

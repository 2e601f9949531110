// Grouped skinning of MRM geometries: the per-instance raw skin and shifted-triangle caches,
// the skin group's geometry and primitive passes, and the shadow skin.
#include <cstring>

#include "vyx/3d/driver.h"
#include "vyx/3d/matrix_3x4.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_mrm_instance.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"
#include "mesh_skin_group.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Copies the first numMatrix matrix ids and weights of a vertex. The list the vertex came from
// gives the count, so list 1 copies two pairs.
template <class TRecord> void fillRecord(TRecord& r, const CMesh::CSkinWeight& w, uint numMatrix)
{
	for (uint j = 0; j < numMatrix; ++j)
	{
		r.MatrixId[j] = w.MatrixId[j];
		r.Weights[j] = w.Weights[j];
	}
}

// Chosen over the template for one-matrix records, whose MatrixId is a single value and not an
// array. No weight is copied.
void fillRecord(CRawSkinVertex1& r, const CMesh::CSkinWeight& w, uint /* numMatrix */)
{
	r.MatrixId = w.MatrixId[0];
}

} // namespace

// Joins the index lists of all passes into one stream and adds baseVertex to each index, so that
// the skin can be drawn from its place in a shared vertex buffer. Each pass keeps its start and
// triangle count in that stream.
void CShiftedTriangleCache::build(const std::vector<const CIndexBuffer*>& sources, uint32 baseVertex)
{
	RdrPasses.resize(sources.size());
	uint32 totalTris = 0;
	for (size_t k = 0; k < sources.size(); ++k)
	{
		// Triangles is a start counted in indices, not in triangles. Sources of 12 and 7 indices
		// give starts 0 and 12, and counts 4 and 2.
		RdrPasses[k].Triangles = 3 * totalTris;
		RdrPasses[k].NumTriangles = sources[k]->getNumIndexes() / 3;
		totalTris += RdrPasses[k].NumTriangles;
	}
	std::vector<uint32> all, indices;
	all.reserve(size_t(totalTris) * 3);
	for (size_t k = 0; k < sources.size(); ++k)
	{
		sources[k]->toSerialVector(indices);
		// An incomplete last triangle is cut off to agree with the counts above; otherwise the
		// starts of the later passes would be wrong.
		indices.resize(size_t(RdrPasses[k].NumTriangles) * 3);
		for (uint32 idx : indices)
			all.push_back(idx + baseVertex);
	}
	// The shared stream is addressed with 16-bit indices: a skin past it is not drawn.
	bool fits = true;
	// The test is on the shifted value: index 600 fits alone, but at base vertex 65000 it becomes
	// 65600, past 65535.
	for (uint32 idx : all)
		fits = fits && idx <= 0xffff;
	RawIndices.setFormat(CIndexBuffer::Indices16);
	if (!fits)
	{
		vxwarning("updateShiftedTriangleCache: skin beyond 16-bit indices at base vertex %u", baseVertex);
		// The passes are emptied along with the stream but stay in the list, so pass numbers still
		// match those of the level.
		all.clear();
		for (CRdrPass& pass : RdrPasses)
			pass.Triangles = pass.NumTriangles = 0;
	}
	RawIndices.setNumIndexes(uint32(all.size()));
	RawIndices.restoreFromSerialVector(all);
}

// Sorts the level's vertices into one record array per matrix count, numbers the skinned output
// and rewrites the pass indices to that numbering. With enabled false it only drops the cache. The
// output is laid out as geomorph slots, then soft vertices, then hard ones, and Geomorphs,
// RdrPasses and renderSkinGroupGeom all go by this order.
void CMeshMRMGeom::updateRawSkinNormal(bool enabled, CMeshMRMInstance* mi, sint curLodId)
{
	if (!mi)
		return;
	if (!enabled)
	{
		mi->clearRawSkinCache();
		return;
	}
	if (!prepareRawSkinCache(mi, _MeshDataId, sint32(curLodId)))
		return;
	HTIMER_SCOPE("VX3D_CMeshMRMGeom_updateRawSkinNormal");
	CRawSkinCache& raw = *mi->_RawSkinCache;
	if (curLodId < 0 || uint32(curLodId) >= _Lods.size())
		return;
	CLod& lod = _Lods[uint32(curLodId)];
	const uint32 numVerts = _VBufferFinal.getNumVertices();
	const uint32 numGeoms = uint32(lod.Geomorphs.size());

	// Geomorph sources are soft.
	static std::vector<uint8> softFlags;
	softFlags.assign(numVerts, 0);
	for (const CMRMGeomorph& g : lod.Geomorphs)
		if (g.Start < numVerts && g.End < numVerts)
			softFlags[g.Start] = softFlags[g.End] = 1;

	for (uint i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
		for (uint32 v : lod.InfluencedVertices[i])
		{
			// The counters are only added to here, so they rely on a new cache starting at zero.
			if (v < numVerts && softFlags[v])
				++raw.SoftVertices[i];
			else
				++raw.HardVertices[i];
		}
	for (uint i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
	{
		raw.TotalSoftVertices += raw.SoftVertices[i];
		raw.TotalHardVertices += raw.HardVertices[i];
	}

	// Output numbers: the soft vertices of every list, then the hard ones.
	static std::vector<uint32> outNumber;
	static std::vector<uint32> recordOf;
	constexpr uint32 NoOutput = 0xffffffff;
	outNumber.assign(numVerts, NoOutput);
	recordOf.assign(numVerts, NoOutput);
	// Each list gets its own run in the soft part and in the hard part. Soft counts 2, 1, 0, 0 and
	// hard counts 3, 4, 0, 0 give soft starts 0, 2, 3, 3 and hard starts 3, 6, 10, 10.
	uint32 softStart[VX3D_MESH_SKINNING_MAX_MATRIX], hardStart[VX3D_MESH_SKINNING_MAX_MATRIX];
	uint32 nextSoft = 0, nextHard = raw.TotalSoftVertices;
	for (uint i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
	{
		softStart[i] = nextSoft;
		hardStart[i] = nextHard;
		nextSoft += raw.SoftVertices[i];
		nextHard += raw.HardVertices[i];
	}
	raw.Vertices1.resize(lod.InfluencedVertices[0].size());
	raw.Vertices2.resize(lod.InfluencedVertices[1].size());
	raw.Vertices3.resize(lod.InfluencedVertices[2].size());
	raw.Vertices4.resize(lod.InfluencedVertices[3].size());

	CVertexBufferRead vba;
	_VBufferFinal.lock(vba);
	const bool haveUV = _VBufferFinal.hasValueEx(CVertexBuffer::TexCoord0);
	for (uint i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
	{
		uint32 soft = softStart[i], hard = hardStart[i];
		for (uint32 v : lod.InfluencedVertices[i])
		{
			if (v >= numVerts || v >= _SkinWeights.size() || v >= _OriginalSkinVertices.size())
				continue;
			const bool isSoft = softFlags[v] != 0;
			const uint32 out = isSoft ? soft++ : hard++;
			outNumber[v] = out;
			// Inside one record array the soft records come first too. In a list with hardStart 20
			// and 2 soft vertices, hard output 21 goes to record 21 - 20 + 2 = 3.
			const uint32 index = isSoft ? out - softStart[i] : out - hardStart[i] + raw.SoftVertices[i];
			// The top two bits hold the list number, which is enough for four lists, and the low
			// 30 bits the record index.
			recordOf[v] = index | (uint32(i) << 30);
			// A missing normal becomes the K axis and missing texture coordinates become zero, so
			// the record is filled completely.
			const CVector normal = v < _OriginalSkinNormals.size() ? _OriginalSkinNormals[v] : CVector(0, 0, 1);
			CUV uv(0, 0);
			if (haveUV)
				std::memcpy(&uv, vba.getTexCoordPointer(v, 0), sizeof(uv));
			auto fill = [&](auto& record)
			{
				fillRecord(record, _SkinWeights[v], i + 1);
				record.Vertex = _OriginalSkinVertices[v];
				record.Normal = normal;
				record.UV = uv;
			};
			switch (i)
			{
				case 0:
					fill(raw.Vertices1[index]);
					break;
				case 1:
					fill(raw.Vertices2[index]);
					break;
				case 2:
					fill(raw.Vertices3[index]);
					break;
				default:
					fill(raw.Vertices4[index]);
					break;
			}
		}
	}
	vba.unlock();

	raw.Geomorphs.resize(numGeoms);
	for (uint32 k = 0; k < numGeoms; ++k)
	{
		const CMRMGeomorph& g = lod.Geomorphs[k];
		raw.Geomorphs[k].Start = g.Start < numVerts ? outNumber[g.Start] : NoOutput;
		raw.Geomorphs[k].End = g.End < numVerts ? outNumber[g.End] : NoOutput;
	}

	// Indices below the geomorph count are the geomorph slots; the others follow the output order.
	raw.RdrPasses.resize(lod.RdrPasses.size());
	for (size_t p = 0; p < lod.RdrPasses.size(); ++p)
	{
		const CIndexBuffer& src = lod.RdrPasses[p].PBlock;
		CIndexBuffer& dst = raw.RdrPasses[p];
		dst.setFormat(src.getFormat());
		dst.setNumIndexes(src.getNumIndexes());
		std::vector<uint32> indices;
		indices.reserve(src.getNumIndexes());
		forEachIndex(src,
		             [&](uint32 idx)
		             {
			             // With 3 geomorphs, index 2 stays as it is and a vertex with output
			             // number 5 becomes 8. An index without output turns into 0 and is not
			             // dropped, which keeps the index count and the grouping by three.
			             if (idx >= numGeoms)
				             idx = idx < numVerts && outNumber[idx] != NoOutput ? outNumber[idx] + numGeoms : 0;
			             indices.push_back(idx);
		             });
		dst.restoreFromSerialVector(indices);
	}

	if (!_MeshMorpher.BlendShapes.empty())
	{
		// Gives blend shapes the address of each vertex position inside its record; a vertex
		// without a record stays null. The addresses are taken after the arrays got their final
		// size, as a later resize could leave them dangling.
		raw.VertexRemap.assign(numVerts, nullptr);
		for (uint32 v = 0; v < numVerts; ++v)
		{
			const uint32 r = recordOf[v];
			if (r == NoOutput)
				continue;
			const uint32 index = r & 0x3fffffff;
			switch (r >> 30)
			{
				case 0:
					raw.VertexRemap[v] = &raw.Vertices1[index].Vertex.x;
					break;
				case 1:
					raw.VertexRemap[v] = &raw.Vertices2[index].Vertex.x;
					break;
				case 2:
					raw.VertexRemap[v] = &raw.Vertices3[index].Vertex.x;
					break;
				default:
					raw.VertexRemap[v] = &raw.Vertices4[index].Vertex.x;
					break;
			}
		}
	}
}

// Writes the skinned vertices of one instance to vbDest and returns their number. 0 means there is
// nothing to draw, -1 that the remaining room is below the level's NumWedges.
sint CMeshMRMGeom::renderSkinGroupGeom(CMeshMRMInstance* mi, float alphaMRM, uint32 remainingVertices, uint8* vbDest)
{
	HTIMER_SCOPE("VX3D_MeshMRMGeom_rdrSkinGrpGeom");
	IDriver* drv = skinSceneDriver(mi);
	vxassert(drv);
	if (!drv || _Lods.empty() || _NumLodLoaded == 0)
		return 0;
	float alphaLod;
	const uint32 lodId = chooseLod(alphaMRM, alphaLod);
	// Kept on the geometry and not on the instance. The primitive and specular passes read the
	// level back from here, so they count on this call having been made last for the same
	// instance.
	_LastSkinGroupLod = uint8(lodId);
	CLod& lod = _Lods[lodId];
	if (lod.RdrPasses.empty())
		return 0;
	if (remainingVertices < lod.NumWedges)
		return -1;
	CSkeletonModel* skeleton = mi->getFatherSkeletonModel();
	vxassert(_Skinned && mi->getStateFlag(CTransform::IsSkinned) && skeleton);
	const bool useNormal = (_VBufferFinal.getVertexFormat() & CVertexBuffer::NormalFlag) != 0;
	vxassert(useNormal);
	if (!_Skinned || !skeleton || !useNormal)
		return 0;
	HTIMER_SCOPE("VX3D_MeshMRMGeom_rdrSkinGrpGeom_go");

	updateRawSkinNormal(true, mi, sint(lodId));
	vxassert(mi->_RawSkinCache);
	CRawSkinCache& raw = *mi->_RawSkinCache;
	// Comes after the raw skin update, which makes VertexRemap, and before the skinning, which
	// reads the records it points into.
	if (!_MeshMorpher.BlendShapes.empty())
		_MeshMorpher.updateRawSkin(&_VBufferFinal, raw.VertexRemap, &mi->_AnimatedMorphFactors);
	{
		HTIMER_SCOPE("VX3D_RawSkinning");
		applyRawSkinWithNormal(lod, raw, skeleton, vbDest, alphaLod);
	}
	// Geomorph slots are output vertices too: 3 geomorphs, 10 soft and 20 hard vertices give 33.
	return sint(raw.Geomorphs.size() + raw.TotalSoftVertices + raw.TotalHardVertices);
}

void CMeshMRMGeom::updateShiftedTriangleCache(CMeshMRMInstance* mi, sint curLodId, uint32 baseVertex)
{
	if (!mi)
		return;
	if (curLodId < 0 || uint32(curLodId) >= _Lods.size())
		return;
	CShiftedTriangleCache* cache = newShiftedTriangleCache(mi, _MeshDataId, sint32(curLodId), baseVertex);
	if (!cache)
		return;
	CLod& lod = _Lods[uint32(curLodId)];
	std::vector<const CIndexBuffer*> sources;
	// The raw skin's passes are numbered in the order of the skinned output. The level's own lists
	// serve only when the instance has no raw skin with the same number of passes.
	if (mi->_RawSkinCache && mi->_RawSkinCache->RdrPasses.size() == lod.RdrPasses.size())
		for (const CIndexBuffer& ib : mi->_RawSkinCache->RdrPasses)
			sources.push_back(&ib);
	else
		for (const CRdrPass& pass : lod.RdrPasses)
			sources.push_back(&pass.PBlock);

	cache->build(sources, baseVertex);
}

void CMeshMRMGeom::renderSkinGroupPrimitives(CMeshMRMInstance* mi, uint32 baseVertex,
                                             std::vector<CSkinSpecularRdrPass>& specularRdrPasses, uint32 skinIndex)
{
	HTIMER_SCOPE("VX3D_MeshMRMGeom_rdrSkinGrpPrimitives");
	IDriver* drv = skinSceneDriver(mi);
	vxassert(drv);
	if (!drv || _LastSkinGroupLod >= _Lods.size())
		return;
	updateShiftedTriangleCache(mi, _LastSkinGroupLod, baseVertex);
	vxassert(mi->_ShiftedTriangleCache);
	CShiftedTriangleCache* cache = mi->_ShiftedTriangleCache;
	if (!cache)
		return;
	CLod& lod = _Lods[_LastSkinGroupLod];
	renderShiftedPasses(
	    drv, *cache, lod.RdrPasses.size(), [&](size_t i) { return instanceMaterial(mi, lod.RdrPasses[i].MaterialId); },
	    specularRdrPasses, skinIndex);
}

// Draws one pass from the triangles that renderSkinGroupPrimitives cached and builds nothing
// itself, so that call has to come first. rdrPassId is checked against both the level and the
// cache.
void CMeshMRMGeom::renderSkinGroupSpecularRdrPass(CMeshMRMInstance* mi, uint32 rdrPassId)
{
	HTIMER_SCOPE("VX3D_MeshMRMGeom_rdrSkinGrpSpecularRdrPass");
	IDriver* drv = skinSceneDriver(mi);
	vxassert(drv);
	vxassert(mi && mi->_ShiftedTriangleCache);
	if (!drv || !mi || !mi->_ShiftedTriangleCache || _LastSkinGroupLod >= _Lods.size())
		return;
	CLod& lod = _Lods[_LastSkinGroupLod];
	CShiftedTriangleCache& cache = *mi->_ShiftedTriangleCache;
	if (rdrPassId >= lod.RdrPasses.size() || rdrPassId >= cache.RdrPasses.size())
		return;
	CMaterial* m = instanceMaterial(mi, lod.RdrPasses[rdrPassId].MaterialId);
	if (!m)
		return;
	renderShiftedPass(drv, cache, rdrPassId, *m);
}

sint CMeshMRMGeom::renderShadowSkinGeom(CMeshMRMInstance* mi, uint32 remainingVertices, uint8* vbDest)
{
	HTIMER_SCOPE("VX3D_MeshMRMGeom_RenderShadow");
	// Static scratch shared by all callers, so two calls must not overlap.
	static std::vector<CMatrix3x4> boneMat3x4;
	return renderShadowSkinGeomOf(_ShadowSkin, _Lods, mi, remainingVertices, vbDest, boneMat3x4);
}

void CMeshMRMGeom::renderShadowSkinPrimitives(CMeshMRMInstance* /* mi */, CMaterial& castMat, IDriver* drv,
                                              uint32 baseVertex)
{
	vxassert(drv);
	if (!drv || _ShadowSkin.Triangles.empty())
		return;
	HTIMER_SCOPE("VX3D_MeshMRMGeom_RenderShadow");
	// Shared by every plain MRM geometry, refilled for each skin.
	static CIndexBuffer shiftedTris;
	renderShadowSkinTriangles(_ShadowSkin, shiftedTris, "CMeshMRMGeom::renderShadowSkinPrimitives::shiftedTris",
	                          castMat, drv, baseVertex);
}

bool CMeshMRMGeom::intersectSkin(CMeshMRMInstance* mi, const CMatrix& toRaySpace, float& dist2D, float& distZ,
                                 bool computeDist2D)
{
	return intersectShadowSkin(_ShadowSkin, _Lods, mi, toRaySpace, dist2D, distZ, computeDist2D);
}

} // namespace VX3D

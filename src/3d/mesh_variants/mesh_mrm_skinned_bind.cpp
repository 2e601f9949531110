// Binding of a skinned MRM geometry to a skeleton, and the raw skin cache of an instance: the
// LOD's packed vertices decompressed and grouped by bone count, soft ones (geomorph sources) first.
#include <cstring>

#include "mesh_skin_group.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/mesh_mrm_skinned_instance.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

using CPackedVertex = CMeshMRMSkinnedGeom::CPackedVertex;

// Scales the stored integers back to mesh units by the buffer's position scale: a stored 512 with
// a scale of 1/256 gives 2.
CVector packedPosition(const CPackedVertex& v, float scale)
{
	return CVector(float(v.Position[0]) * scale, float(v.Position[1]) * scale, float(v.Position[2]) * scale);
}

// Slot 0 always, then up to the first later slot of weight 0.
uint usedSlots(const CPackedVertex& v)
{
	// Weights 200, 55, 0, 0 give 2. Weights 255, 0, 10, 0 give 1, because the count stops at the
	// first zero and the 10 behind it is not read.
	uint n = 1;
	while (n < VX3D_MESH_MRM_SKINNED_MAX_MATRIX && v.Weights[n] != 0)
		++n;
	return n;
}

// Copies the first n influences, turning byte weights into fractions: 255 becomes 1 and 51 becomes
// 0.2. The caller picks n, which must not exceed the slots of the record.
template <class TRecord> void fillWeights(TRecord& r, const CPackedVertex& v, uint n)
{
	for (uint i = 0; i < n; ++i)
	{
		r.MatrixId[i] = v.Matrices[i];
		r.Weights[i] = float(v.Weights[i]) * (1.f / 255.f);
	}
}

// Overload for the one-bone record, which holds a single matrix id and no weight. Being a plain
// function it is preferred over the template, so generic callers need no special case.
void fillWeights(CRawSkinVertex1& r, const CPackedVertex& v, uint /* n */)
{
	r.MatrixId = v.Matrices[0];
}

} // namespace

// Rewrites the bone ids in the packed vertices, LODs and shadow skin from the mesh's own numbering
// to the one in the remap table. The ids are replaced in place, so the flag must keep this from
// running twice: a second pass would remap ids that are already remapped.
void CMeshMRMSkinnedGeom::computeBonesId(CSkeletonModel* skeleton)
{
	if (!_BoneIdComputed)
	{
		vxassert(skeleton);
		if (skeleton)
		{
			std::vector<uint32> remap;
			skeleton->remapSkinBones(_BoneNames, _BoneIds, remap);

			CBoneBoxes boxes(_BoneNames.size());
			std::vector<CPackedVertex>& vertices = _VBufferFinal._Vertices;
			const float scale = _VBufferFinal.getPositionScale();
			// The first vertices are the slots that geomorphs write to, as many as the LOD with
			// the most geomorphs needs. They hold blended results, not source data, so the loop
			// starts behind them.
			for (size_t v = maxGeomorphCount(_Lods); v < vertices.size(); ++v)
			{
				CPackedVertex& pv = vertices[v];
				const CVector p = packedPosition(pv, scale);
				const uint n = usedSlots(pv);
				for (uint k = 0; k < n; ++k)
				{
					// The old id is kept in a local because the next statements overwrite it in
					// the vertex, while the bone names, ids and boxes are still indexed by it.
					const uint32 srcId = pv.Matrices[k];
					vxassert(srcId < remap.size());
					pv.Matrices[k] = uint8(remappedBone(remap, srcId) & 0xff);
					// A negative bone id marks a bone the skeleton did not provide. Its vertices
					// are still remapped above but add nothing to a box.
					if (srcId >= _BoneIds.size() || srcId >= _BoneNames.size() || _BoneIds[srcId] < 0)
						continue;
					const CBone& bone = skeleton->Bones[size_t(_BoneIds[srcId])];
					// The inverse bind matrix takes the position into the bone's own space, so the
					// resulting sphere can follow the bone in any pose.
					boxes.add(srcId, bone.getBoneBase().InverseBindMatrix.mulPoint(p));
				}
			}
			boxes.getSpheres(_BoneSpheres);
			remapBoneLists(_Lods, _ShadowSkin.Vertices, remap);
			_BoneIdComputed = true;
		}
	}
	if (!_BoneIdExtComputed)
	{
		vxassert(skeleton);
		if (skeleton)
			computeBonesIdExtended(skeleton, _BoneIds, _BoneIdsExt);
		_BoneIdExtComputed = true;
	}
}

// Uses the extended bone list, so computeBonesId must have filled it first. A call with increment
// false has to use the same list as the call it undoes.
void CMeshMRMSkinnedGeom::updateSkeletonUsage(CSkeletonModel* skeleton, bool increment)
{
	// The skin does not fit this skeleton: no count at all changes, so binding and unbinding stay even.
	updateBonesUsage(skeleton, _BoneIdsExt, increment, true);
}

// Builds the box, in bone space, of the vertices influenced by one bone. Returns false with a zero
// box at the origin when no vertex uses it or the bone does not exist.
bool CMeshMRMSkinnedGeom::getSkinBoneBBox(CSkeletonModel* skeleton, CAABBox& bbox, uint32 boneId) const
{
	bbox.setCenter(CVector(0, 0, 0));
	bbox.setHalfSize(CVector(0, 0, 0));
	if (!skeleton)
		return false;
	vxassertmsg(boneId < skeleton->Bones.size(), ("boneId<skeleton->Bones.size()"));
	if (boneId >= skeleton->Bones.size())
		return false;
	const CMatrix& invBindPos = skeleton->Bones[boneId].getBoneBase().InverseBindMatrix;
	const std::vector<CPackedVertex>& vertices = _VBufferFinal._Vertices;
	const float scale = _VBufferFinal.getPositionScale();
	bool found = false;
	for (size_t v = maxGeomorphCount(_Lods); v < vertices.size(); ++v)
	{
		const CPackedVertex& pv = vertices[v];
		const uint n = usedSlots(pv);
		for (uint k = 0; k < n; ++k)
		{
			// boneId is a skeleton index, so this comparison only makes sense once computeBonesId
			// has rewritten the vertex ids.
			if (pv.Matrices[k] != boneId)
				continue;
			const CVector q = invBindPos.mulPoint(packedPosition(pv, scale));
			if (!found)
			{
				// The first point becomes the centre of the zero-sized box. Extending from the
				// initial origin instead would wrongly include the origin.
				bbox.setCenter(q);
				found = true;
			}
			else
				bbox.extend(q);
		}
	}
	return found;
}

void CMeshMRMSkinnedGeom::updateRawSkinNormal(bool enabled, CMeshMRMSkinnedInstance* mi, sint32 lodId)
{
	if (!mi)
		return;
	if (!enabled)
	{
		mi->clearRawSkinCache();
		return;
	}
	// A false result ends the call with the cache left as it is. After a true result the counts
	// below are added to, so they must start at zero.
	if (!prepareRawSkinCache(mi, _MeshDataVersion, lodId))
		return;
	HTIMER_SCOPE("VX3D_CMeshMRMGeom_updateRawSkinNormal");
	CRawSkinCache& raw = *mi->_RawSkinCache;
	if (lodId < 0 || uint32(lodId) >= _Lods.size())
		return;
	const CLod& lod = _Lods[uint32(lodId)];
	const std::vector<CPackedVertex>& vertices = _VBufferFinal._Vertices;
	const uint32 numVerts = uint32(vertices.size());
	const uint32 numGeoms = uint32(lod.Geomorphs.size());

	// Geomorph sources are soft.
	static std::vector<uint8> softFlags;
	softFlags.assign(numVerts, 0);
	for (const CMRMGeomorph& g : lod.Geomorphs)
		if (g.Start < numVerts && g.End < numVerts)
			softFlags[g.Start] = softFlags[g.End] = 1;

	// A vertex past the buffer is left out of every count.
	auto isSoft = [&](uint32 v) { return softFlags[v] != 0; };
	// First pass: count soft and hard vertices per bone count, since the record arrays and the
	// start offsets depend on the totals.
	for (uint i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
	{
		for (uint32 v : lod.SkinnedVertices[i])
			if (v < numVerts)
				++(isSoft(v) ? raw.SoftVertices[i] : raw.HardVertices[i]);
		raw.TotalSoftVertices += raw.SoftVertices[i];
		raw.TotalHardVertices += raw.HardVertices[i];
	}

	// Output order: the soft vertices of every bone count, then the hard ones. A vertex no list
	// names is drawn as the first output vertex.
	static std::vector<uint32> remap;
	remap.assign(numVerts, 0);
	// With soft counts 2, 1, 0, 0 and hard counts 3, 4, 0, 0, the soft starts are 0, 2, 3, 3 and
	// the hard starts are 3, 6, 10, 10.
	uint32 softStart[VX3D_MESH_SKINNING_MAX_MATRIX], hardStart[VX3D_MESH_SKINNING_MAX_MATRIX];
	softStart[0] = 0;
	hardStart[0] = raw.TotalSoftVertices;
	for (uint i = 1; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
	{
		softStart[i] = softStart[i - 1] + raw.SoftVertices[i - 1];
		hardStart[i] = hardStart[i - 1] + raw.HardVertices[i - 1];
	}
	raw.Vertices1.resize(size_t(raw.SoftVertices[0]) + raw.HardVertices[0]);
	raw.Vertices2.resize(size_t(raw.SoftVertices[1]) + raw.HardVertices[1]);
	raw.Vertices3.resize(size_t(raw.SoftVertices[2]) + raw.HardVertices[2]);
	raw.Vertices4.resize(size_t(raw.SoftVertices[3]) + raw.HardVertices[3]);

	const float scale = _VBufferFinal.getPositionScale();
	for (uint i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
	{
		uint32 soft = softStart[i], hard = hardStart[i];
		for (uint32 v : lod.SkinnedVertices[i])
		{
			if (v >= numVerts)
				continue;
			const bool vSoft = isSoft(v);
			const uint32 out = vSoft ? soft++ : hard++;
			remap[v] = out;
			// Each record array holds its soft vertices first, then its hard ones. With the counts
			// above, the first hard two-bone vertex has output 6 and index 6 - 6 + 1 = 1.
			const size_t index = vSoft ? out - softStart[i] : out - hardStart[i] + raw.SoftVertices[i];
			const CPackedVertex& pv = vertices[v];
			auto fill = [&](auto& record)
			{
				// The influence count comes from the list the vertex is in, not from its weights.
				fillWeights(record, pv, i + 1);
				record.Vertex = packedPosition(pv, scale);
				record.Normal =
				    CVector(float(pv.Normal[0]), float(pv.Normal[1]), float(pv.Normal[2])) * (1.f / 32767.f);
				record.UV = CUV(float(pv.UV[0]) * (1.f / 8192.f), float(pv.UV[1]) * (1.f / 8192.f));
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

	raw.Geomorphs.resize(numGeoms);
	for (uint32 k = 0; k < numGeoms; ++k)
	{
		const CMRMGeomorph& g = lod.Geomorphs[k];
		raw.Geomorphs[k].Start = g.Start < numVerts ? remap[g.Start] : 0;
		raw.Geomorphs[k].End = g.End < numVerts ? remap[g.End] : 0;
	}

	// Indices below the geomorph count are the geomorph slots; the others follow the output order.
	raw.RdrPasses.resize(lod.RdrPass.size());
	std::vector<uint32> indices;
	for (size_t p = 0; p < lod.RdrPass.size(); ++p)
	{
		const std::vector<uint16>& src = lod.RdrPass[p].PBlock;
		indices.clear();
		// The geomorph results come first in the output, so other vertices move up by their
		// number. With 2 geomorphs, index 1 stays 1, and index 7 with remap 4 becomes 6.
		for (uint32 x : src)
			indices.push_back(x < numGeoms ? x : (x < numVerts ? remap[x] : 0) + numGeoms);
		CIndexBuffer& dst = raw.RdrPasses[p];
		dst.setFormat(CIndexBuffer::Indices16);
		vxassertmsg(dst.getFormat() == CIndexBuffer::Indices16, ("ibaWrite.getFormat() == CIndexBuffer::Indices16"));
		dst.setNumIndexes(uint32(indices.size()));
		dst.restoreFromSerialVector(indices);
	}
}

void CMeshMRMSkinnedGeom::applyRawSkinWithNormal(CLod& lod, CRawSkinCache& rawSkinLod, const CSkeletonModel* skeleton,
                                                 uint8* dest, float alphaLod)
{
	applyRawSkinCache(lod.MatrixInfluences, rawSkinLod, skeleton, dest, alphaLod);
}

} // namespace VX3D

// Software skinning of a skinned MRM geometry, for its current LOD only.
#include <algorithm>
#include <cstring>

#include "vyx/3d/driver.h"
#include "vyx/3d/matrix_3x4.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_mrm_instance.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/fast_mem.h"
#include "vyx/misc/hierarchical_timer.h"
#include "mesh_skin_group.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Bits combined into the attribs argument of skinGroup. The normal and tangent bits promise that
// CSkinSource has those arrays.
enum TSkinAttributes
{
	SkinPosition = 1,
	SkinNormal = 2,
	SkinTangent = 4
};

inline void writeVector(uint8* dst, const CVector& v)
{
	std::memcpy(dst, &v, sizeof(CVector));
}

// k influences; one influence ignores its weight.
template <uint K>
void skinPoint(const std::vector<CMatrix3x4>& m, const uint32* ids, const float* weights, const CVector& p,
               CVector& out)
{
	// Resolved at compile time, so for a K of 1 the weights pointer is not read and may be null,
	// as recordWeights returns for CRawSkinVertex1.
	if constexpr (K == 1)
		m[ids[0]].mulSetPoint(p, out);
	else
	{
		// The first influence sets out and the others add to it, so out needs no initial value.
		// Weights of 0.75 and 0.25 give three quarters of the first bone's point plus one quarter
		// of the second's.
		m[ids[0]].mulSetPoint(p, weights[0], out);
		for (uint i = 1; i < K; ++i)
			m[ids[i]].mulAddPoint(p, weights[i], out);
	}
}

template <uint K>
void skinVector(const std::vector<CMatrix3x4>& m, const uint32* ids, const float* weights, const CVector& n,
                CVector& out)
{
	if constexpr (K == 1)
		m[ids[0]].mulSetVector(n, out);
	else
	{
		m[ids[0]].mulSetVector(n, weights[0], out);
		for (uint i = 1; i < K; ++i)
			m[ids[i]].mulAddVector(n, weights[i], out);
	}
}

template <uint K> bool bonesKnown(const std::vector<CMatrix3x4>& m, const uint32* ids)
{
	for (uint i = 0; i < K; ++i)
		if (ids[i] >= m.size())
			return false;
	return true;
}

// Source arrays indexed by the same vertex number. Norm and Tangent stay null when the matching
// bit in attribs is off. Each array in use must be at least as long as Weights, because skinGroup
// checks the index against Weights alone.
struct CSkinSource
{
	const std::vector<CMesh::CSkinWeight>* Weights;
	const std::vector<CVector>* Pos;
	const std::vector<CVector>* Norm;
	const std::vector<CVector>* Tangent;
};

template <uint K>
void skinGroup(const std::vector<uint32>& verts, const CSkinSource& src, const std::vector<CMatrix3x4>& m,
               uint32 attribs, uint8* vb, uint32 vertexSize, uint32 normalOff, uint32 tgOff)
{
	const size_t numVerts = src.Weights->size();
	const bool withNormal = (attribs & SkinNormal) != 0;
	const bool withTangent = (attribs & SkinTangent) != 0;
	if (withNormal)
	{
		// Warm the cache with the group's source data first.
		for (uint32 v : verts)
		{
			if (v >= numVerts)
				continue;
			CFastMem::prefetchRange(&(*src.Weights)[v], uint32(sizeof((*src.Weights)[v])));
			CFastMem::prefetchRange(&(*src.Pos)[v], uint32(sizeof((*src.Pos)[v])));
			CFastMem::prefetchRange(&(*src.Norm)[v], uint32(sizeof((*src.Norm)[v])));
			if (withTangent)
				CFastMem::prefetchRange(&(*src.Tangent)[v], uint32(sizeof((*src.Tangent)[v])));
		}
	}
	for (uint32 v : verts)
	{
		// A vertex or a bone beyond the geometry's tables is left as it is.
		if (v >= numVerts)
			continue;
		const CMesh::CSkinWeight& sw = (*src.Weights)[v];
		if (!bonesKnown<K>(m, sw.MatrixId))
			continue;
		uint8* dst = vb + size_t(v) * vertexSize;
		CVector out;
		skinPoint<K>(m, sw.MatrixId, sw.Weights, (*src.Pos)[v], out);
		writeVector(dst, out);
		if (withNormal)
		{
			skinVector<K>(m, sw.MatrixId, sw.Weights, (*src.Norm)[v], out);
			writeVector(dst + normalOff, out);
		}
		if (withTangent)
		{
			skinVector<K>(m, sw.MatrixId, sw.Weights, (*src.Tangent)[v], out);
			writeVector(dst + tgOff, out);
		}
	}
}

void skinLod(CMeshMRMGeom::CLod& lod, const CSkinSource& src, std::vector<CMatrix3x4>& boneMat3x4,
             const CSkeletonModel* skeleton, uint32 attribs, uint8* vb, uint32 vertexSize, uint32 normalOff,
             uint32 tgOff)
{
	if (skeleton)
		fillBoneMatrices3x4(boneMat3x4, lod.MatrixInfluences, *skeleton);
	// Slot i lists the vertices with i + 1 influences, so the number of bones is fixed per group
	// instead of tested per vertex. A vertex placed in too low a slot would lose influences. The
	// matrices have to be filled before this point, since all four groups read them.
	skinGroup<1>(lod.InfluencedVertices[0], src, boneMat3x4, attribs, vb, vertexSize, normalOff, tgOff);
	skinGroup<2>(lod.InfluencedVertices[1], src, boneMat3x4, attribs, vb, vertexSize, normalOff, tgOff);
	skinGroup<3>(lod.InfluencedVertices[2], src, boneMat3x4, attribs, vb, vertexSize, normalOff, tgOff);
	skinGroup<4>(lod.InfluencedVertices[3], src, boneMat3x4, attribs, vb, vertexSize, normalOff, tgOff);
}

// Raw records of one influence count into consecutive 32-byte vertices; a record naming an
// unknown bone leaves its vertex as it is.
inline const uint32* recordIds(const CRawSkinVertex1& r)
{
	return &r.MatrixId;
}
inline const float* recordWeights(const CRawSkinVertex1&)
{
	return nullptr;
}
template <uint N> const uint32* recordIds(const CRawSkinVertexN<N>& r)
{
	return r.MatrixId;
}
template <uint N> const float* recordWeights(const CRawSkinVertexN<N>& r)
{
	return r.Weights;
}

template <uint K, class TRecord>
uint8* skinRawGroup(const TRecord* records, uint32 count, const std::vector<CMatrix3x4>& m, uint8* dst)
{
	// dst advances in the loop header, so a skipped record still takes up its 32 bytes and later
	// records keep their places.
	for (uint32 i = 0; i < count; ++i, dst += VX3D_RAWSKIN_VERTEX_SIZE)
	{
		const TRecord& r = records[i];
		const uint32* ids = recordIds(r);
		if (!bonesKnown<K>(m, ids))
			continue;
		CVector out;
		skinPoint<K>(m, ids, recordWeights(r), r.Vertex, out);
		writeVector(dst, out);
		skinVector<K>(m, ids, recordWeights(r), r.Normal, out);
		writeVector(dst + VX3D_RAWSKIN_NORMAL_OFF, out);
		std::memcpy(dst + VX3D_RAWSKIN_UV_OFF, &r.UV, 2 * sizeof(float));
	}
	// Points just past this group, which is where the next influence count begins.
	return dst;
}

// Counts that fit their arrays and add up to the totals.
bool rawCountsValid(const CRawSkinCache& c)
{
	const size_t sizes[4] = {c.Vertices1.size(), c.Vertices2.size(), c.Vertices3.size(), c.Vertices4.size()};
	// The sums are 64-bit so that huge counts cannot wrap round and pass the comparison.
	uint64 soft = 0, hard = 0;
	for (uint i = 0; i < 4; ++i)
	{
		// Each array holds its soft records first and its hard ones after them, so the two counts
		// together must fit: 3 soft and 5 hard need at least 8 records.
		if (uint64(c.SoftVertices[i]) + c.HardVertices[i] > sizes[i])
			return false;
		soft += c.SoftVertices[i];
		hard += c.HardVertices[i];
	}
	return soft == c.TotalSoftVertices && hard == c.TotalHardVertices;
}

} // namespace

void CRawSkinCache::clearArrays()
{
	// Swapped out, so that the memory is freed, not only the sizes cleared.
	std::vector<CRawSkinVertex1>().swap(Vertices1);
	std::vector<CRawSkinVertex2>().swap(Vertices2);
	std::vector<CRawSkinVertex3>().swap(Vertices3);
	std::vector<CRawSkinVertex4>().swap(Vertices4);
	std::vector<float*>().swap(VertexRemap);
	Geomorphs.clear();
	RdrPasses.clear();
}

void CMeshMRMGeom::applyGeomorphPosNormalUV0(const std::vector<CMRMGeomorph>& geoms, const uint8* src, uint8* dst,
                                             uint32 vertexSize, float a, float b)
{
	vxassert(vertexSize == 32);
	for (size_t k = 0; k < geoms.size(); ++k, dst += vertexSize)
	{
		float start[8], end[8], out[8];
		std::memcpy(start, src + size_t(geoms[k].Start) * vertexSize, sizeof(start));
		std::memcpy(end, src + size_t(geoms[k].End) * vertexSize, sizeof(end));
		// Mixes position, normal and UV alike, eight floats in all. With a = 0.25 and b = 0.75, a
		// start x of 4 and an end x of 8 give 7.
		for (uint i = 0; i < 8; ++i)
			out[i] = a * start[i] + b * end[i];
		std::memcpy(dst, out, sizeof(out));
	}
}

void CMeshMRMGeom::applyRawSkinWithNormal(CLod& lod, CRawSkinCache& raw, const CSkeletonModel* skeleton, uint8* dest,
                                          float alphaLod)
{
	vxassert(_Skinned);
	if (_SkinWeights.empty())
		return;
	vxassert(_VBufferFinal.getVertexFormat() ==
	         (CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag));
	vxassert(_VBufferFinal.getValueType(CVertexBuffer::TexCoord0) == CVertexBuffer::Float2);
	vxassert(_VBufferFinal.getVertexSize() == VX3D_RAWSKIN_VERTEX_SIZE);
	vxassert(_VBufferFinal.getNormalOff() == VX3D_RAWSKIN_NORMAL_OFF);
	vxassert(_VBufferFinal.getTexCoordOff() == VX3D_RAWSKIN_UV_OFF);
	applyRawSkinCache(lod.MatrixInfluences, raw, skeleton, dest, alphaLod);
}

// Fills dest as three runs of 32-byte vertices: geomorphs, soft vertices, hard vertices. With 2
// geomorphs, 5 soft and 10 hard, the soft run starts at byte 64 and the hard run at 224, and dest
// must hold 17 vertices, or 544 bytes. Soft vertices are the ones geomorphs may read; hard ones
// are not blended.
void applyRawSkinCache(const std::vector<uint32>& matrixInfluences, CRawSkinCache& raw, const CSkeletonModel* skeleton,
                       uint8* dest, float alphaLod)
{
	if (dest == nullptr)
	{
		vxwarning("applyRawSkinWithNormal: no destination vertices");
		return;
	}
	// The counts drive pointer walks over the record arrays and into dest, so they are checked
	// before anything is written.
	if (!rawCountsValid(raw))
	{
		vxwarning("applyRawSkinWithNormal: raw skin counts do not match their records, nothing skinned");
		return;
	}

	// Kept between calls to reuse its memory, like scratch below, so two calls must not run at the
	// same time.
	static std::vector<CMatrix3x4> boneMat3x4;
	if (skeleton)
		fillBoneMatrices3x4(boneMat3x4, matrixInfluences, *skeleton);

	const size_t numGeoms = raw.Geomorphs.size();
	if (raw.TotalSoftVertices > 0)
	{
		// Soft vertices are skinned here first because they are needed twice: copied to their own
		// run in dest and read as the two ends of geomorphs.
		static std::vector<uint8> scratch;
		const size_t softBytes = size_t(raw.TotalSoftVertices) * VX3D_RAWSKIN_VERTEX_SIZE;
		if (scratch.size() < softBytes)
			scratch.resize(softBytes);
		uint8* out = scratch.data();
		out = skinRawGroup<1>(raw.Vertices1.data(), raw.SoftVertices[0], boneMat3x4, out);
		out = skinRawGroup<2>(raw.Vertices2.data(), raw.SoftVertices[1], boneMat3x4, out);
		out = skinRawGroup<3>(raw.Vertices3.data(), raw.SoftVertices[2], boneMat3x4, out);
		skinRawGroup<4>(raw.Vertices4.data(), raw.SoftVertices[3], boneMat3x4, out);
		CFastMem::memcpy(dest + numGeoms * VX3D_RAWSKIN_VERTEX_SIZE, scratch.data(), softBytes);

		// One index out of range drops the whole geomorph pass; the soft and hard runs are still
		// written.
		bool geomsValid = true;
		for (const CMRMGeomorph& g : raw.Geomorphs)
			geomsValid = geomsValid && g.Start < raw.TotalSoftVertices && g.End < raw.TotalSoftVertices;
		if (!geomsValid)
			vxwarning("applyRawSkinWithNormal: a geomorph reads beyond the soft vertices, geomorphs skipped");
		else
		{
			// The clamp keeps both weights within 0 to 1. An alphaLod of 0.25 takes a quarter of
			// Start and three quarters of End, and 1 gives Start alone.
			const float a = std::clamp(alphaLod, 0.f, 1.f);
			CMeshMRMGeom::applyGeomorphPosNormalUV0(raw.Geomorphs, scratch.data(), dest, VX3D_RAWSKIN_VERTEX_SIZE, a,
			                                        1.f - a);
		}
	}
	if (raw.TotalHardVertices > 0)
	{
		uint8* out = dest + (numGeoms + raw.TotalSoftVertices) * VX3D_RAWSKIN_VERTEX_SIZE;
		// Hard records follow the soft ones in each array, so the soft count is the offset of the
		// first hard record.
		out = skinRawGroup<1>(raw.Vertices1.data() + raw.SoftVertices[0], raw.HardVertices[0], boneMat3x4, out);
		out = skinRawGroup<2>(raw.Vertices2.data() + raw.SoftVertices[1], raw.HardVertices[1], boneMat3x4, out);
		out = skinRawGroup<3>(raw.Vertices3.data() + raw.SoftVertices[2], raw.HardVertices[2], boneMat3x4, out);
		skinRawGroup<4>(raw.Vertices4.data() + raw.SoftVertices[3], raw.HardVertices[3], boneMat3x4, out);
	}
}

void CMeshMRMGeom::applySkin(CLod& lod, const CSkeletonModel* skeleton)
{
	vxassert(_Skinned);
	if (_SkinWeights.empty())
		return;
	const uint32 flags = _VBufferFinal.getVertexFormat();
	vxassert(flags & CVertexBuffer::PositionFlag);
	// skinGroup bounds its index by the weight count, so the source array and the buffer must both
	// be at least that long before it runs.
	if (!(flags & CVertexBuffer::PositionFlag) || _OriginalSkinVertices.size() < _SkinWeights.size() ||
	    _VBufferFinal.getNumVertices() < _SkinWeights.size())
		return;
	CVertexBufferReadWrite vba;
	_VBufferFinal.lock(vba);
	static std::vector<CMatrix3x4> boneMat3x4;
	const CSkinSource src{&_SkinWeights, &_OriginalSkinVertices, nullptr, nullptr};
	skinLod(lod, src, boneMat3x4, skeleton, SkinPosition, static_cast<uint8*>(vba.getVertexCoordPointer(0)),
	        _VBufferFinal.getVertexSize(), 0, 0);
}

void CMeshMRMGeom::applySkinWithNormal(CLod& lod, const CSkeletonModel* skeleton)
{
	vxassert(_Skinned);
	if (_SkinWeights.empty())
		return;
	const uint32 flags = _VBufferFinal.getVertexFormat();
	vxassert((flags & CVertexBuffer::PositionFlag) && (flags & CVertexBuffer::NormalFlag));
	if (!(flags & CVertexBuffer::PositionFlag) || !(flags & CVertexBuffer::NormalFlag) ||
	    _OriginalSkinVertices.size() < _SkinWeights.size() || _OriginalSkinNormals.size() < _SkinWeights.size() ||
	    _VBufferFinal.getNumVertices() < _SkinWeights.size())
		return;
	CVertexBufferReadWrite vba;
	_VBufferFinal.lock(vba);
	static std::vector<CMatrix3x4> boneMat3x4;
	const CSkinSource src{&_SkinWeights, &_OriginalSkinVertices, &_OriginalSkinNormals, nullptr};
	skinLod(lod, src, boneMat3x4, skeleton, SkinPosition | SkinNormal,
	        static_cast<uint8*>(vba.getVertexCoordPointer(0)), _VBufferFinal.getVertexSize(),
	        _VBufferFinal.getNormalOff(), 0);
}

// tangentSpaceTexCoord is the texture coordinate stage that receives the skinned tangents;
// renderSkin passes the last one in use.
void CMeshMRMGeom::applySkinWithTangentSpace(CLod& lod, const CSkeletonModel* skeleton, uint tangentSpaceTexCoord)
{
	vxassert(_Skinned);
	if (_SkinWeights.empty())
		return;
	const uint32 flags = _VBufferFinal.getVertexFormat();
	vxassert((flags & CVertexBuffer::PositionFlag) && (flags & CVertexBuffer::NormalFlag));
	// The stage is compared with MaxStage first, so the shift is not evaluated for a stage out of
	// range. Stage 1 tests the bit one above TexCoord0Flag.
	const bool tgPresent = tangentSpaceTexCoord < CVertexBuffer::MaxStage &&
	                       (flags & (uint32(CVertexBuffer::TexCoord0Flag) << tangentSpaceTexCoord)) != 0;
	if (!(flags & CVertexBuffer::PositionFlag) || !(flags & CVertexBuffer::NormalFlag) || !tgPresent ||
	    _OriginalSkinVertices.size() < _SkinWeights.size() || _OriginalSkinNormals.size() < _SkinWeights.size() ||
	    _OriginalTGSpace.size() < _SkinWeights.size() || _VBufferFinal.getNumVertices() < _SkinWeights.size())
		return;
	CVertexBufferReadWrite vba;
	_VBufferFinal.lock(vba);
	static std::vector<CMatrix3x4> boneMat3x4;
	const CSkinSource src{&_SkinWeights, &_OriginalSkinVertices, &_OriginalSkinNormals, &_OriginalTGSpace};
	skinLod(lod, src, boneMat3x4, skeleton, SkinPosition | SkinNormal | SkinTangent,
	        static_cast<uint8*>(vba.getVertexCoordPointer(0)), _VBufferFinal.getVertexSize(),
	        _VBufferFinal.getNormalOff(), _VBufferFinal.getTexCoordOff(uint8(tangentSpaceTexCoord)));
}

// ---------------------------------------------------------------------------------------------
// Binding to a skeleton

namespace
{

// Entry j of a weight is used when it is the first or weighs more than 0; the first unused
// entry after the first ends the list.
uint usedInfluences(const CMesh::CSkinWeight& w)
{
	// Weights of 0.7, 0.3, 0, 0 give 2, and 0.5, 0, 0.5, 0 give 1, since the gap stops the count.
	// The result is never below 1, and the bound is tested before the array is read.
	uint n = 1;
	while (n < VX3D_MESH_SKINNING_MAX_MATRIX && w.Weights[n] > 0)
		++n;
	return n;
}

} // namespace

void CMeshMRMGeom::computeBonesId(CSkeletonModel* skeleton)
{
	// Turns the bone ids stored in the skin into ids of the given skeleton, once per geometry. The
	// flag is needed because MatrixId is rewritten in place, and a second pass would remap ids
	// already remapped.
	if (!_BoneIdComputed)
	{
		vxassert(skeleton);
		if (skeleton)
		{
			std::vector<uint32> remap;
			skeleton->remapSkinBones(_BonesName, _BonesId, remap);
			vxassert(_OriginalSkinVertices.size() == _SkinWeights.size());

			CBoneBoxes boxes(_BonesId.size());
			const size_t numVerts = std::min(_OriginalSkinVertices.size(), _SkinWeights.size());
			// The vertices before this index are slots for geomorph results, so they take no part
			// in the binding.
			for (size_t v = maxGeomorphCount(_Lods); v < numVerts; ++v)
			{
				CMesh::CSkinWeight& w = _SkinWeights[v];
				const uint n = usedInfluences(w);
				for (uint j = 0; j < n; ++j)
				{
					// Kept before the id is overwritten, because _BonesId and boxes are indexed by
					// the skin's own numbering.
					const uint32 srcId = w.MatrixId[j];
					vxassert(srcId < remap.size());
					w.MatrixId[j] = remappedBone(remap, srcId);
					// A negative _BonesId entry names no skeleton bone, so there is no bind matrix
					// to use and no box to grow.
					if (srcId >= remap.size() || _BonesId[srcId] < 0)
						continue;
					const CBone& bone = skeleton->Bones[size_t(_BonesId[srcId])];
					// The inverse bind matrix takes the vertex into the bone's own space, where
					// the box stays valid however the bone moves.
					boxes.add(srcId, bone.getBoneBase().InverseBindMatrix.mulPoint(_OriginalSkinVertices[v]));
				}
			}
			boxes.getSpheres(_BonesSphere);

			remapBoneLists(_Lods, _ShadowSkin.Vertices, remap);
			// Set inside the skeleton test, so a call without a skeleton leaves the work for a
			// later call.
			_BoneIdComputed = true;
		}
	}
	if (!_BoneIdExtended)
	{
		vxassert(skeleton);
		if (skeleton)
		{
			computeBonesIdExtended(skeleton, _BonesId, _BonesIdExtended);
			_BoneIdExtended = true;
		}
	}
}

// The list used here is filled by computeBonesId, which therefore has to run first.
void CMeshMRMGeom::updateSkeletonUsage(CSkeletonModel* skeleton, bool increment)
{
	// The skin does not fit this skeleton: no count at all changes, so binding and unbinding stay even.
	updateBonesUsage(skeleton, _BonesIdExtended, increment, true);
}

// boneId is a skeleton index, so the comparison holds once computeBonesId has remapped the
// weights. Without a skeleton, with an id out of range or with no vertex on the bone, the result
// is false and a zero-size box at the origin.
bool CMeshMRMGeom::getSkinBoneBBox(CSkeletonModel* skeleton, CAABBox& bbox, uint32 boneId) const
{
	bbox.setCenter(CVector(0, 0, 0));
	bbox.setHalfSize(CVector(0, 0, 0));
	if (!skeleton)
		return false;
	vxassert(boneId < skeleton->Bones.size());
	vxassert(_OriginalSkinVertices.size() == _SkinWeights.size());
	if (boneId >= skeleton->Bones.size())
		return false;
	const CMatrix& invBindPos = skeleton->Bones[boneId].getBoneBase().InverseBindMatrix;
	bool found = false;
	const size_t numVerts = std::min(_OriginalSkinVertices.size(), _SkinWeights.size());
	for (size_t v = maxGeomorphCount(_Lods); v < numVerts; ++v)
	{
		const CMesh::CSkinWeight& w = _SkinWeights[v];
		const uint n = usedInfluences(w);
		for (uint j = 0; j < n; ++j)
		{
			if (w.MatrixId[j] != boneId)
				continue;
			const CVector p = invBindPos.mulPoint(_OriginalSkinVertices[v]);
			// The first point moves the zero-size box onto itself, since extending from the origin
			// would take in the origin too. Points at x 4 and 6 give centre 5 and half size 1.
			if (!found)
			{
				bbox.setCenter(p);
				found = true;
			}
			else
				bbox.extend(p);
		}
	}
	return found;
}

// Each stage builds on the one before: the morpher changes the source arrays, skinning turns them
// into vertices of _VBufferFinal, geomorphs blend those, and the passes draw them.
void CMeshMRMGeom::renderSkin(CTransformShape* trans, float levelDetail)
{
	HTIMER_SCOPE("VX3D_MeshMRMGeom_renderSkin");
	if (_Lods.empty() || _NumLodLoaded == 0)
		return;
	auto* mi = dynamic_cast<CMeshBaseInstance*>(trans);
	CScene* scene = mi ? mi->getOwnerScene() : nullptr;
	IDriver* drv = scene ? scene->getRenderTrav().getDriver() : nullptr;
	vxassert(drv);
	// This also covers a trans that is not a CMeshBaseInstance: mi is then null, which makes scene
	// and drv null, so mi can be used without a test from here on.
	if (!drv)
		return;
	float alphaLod;
	const uint32 lodId = chooseLod(levelDetail, alphaLod);
	CLod& lod = _Lods[lodId];
	if (lod.RdrPasses.empty())
		return;
	CSkeletonModel* skeleton = mi->getFatherSkeletonModel();
	vxassert(_Skinned && mi->getStateFlag(CTransform::IsSkinned) && skeleton);
	if (!_Skinned || !skeleton)
		return;
	HTIMER_SCOPE("VX3D_MeshMRMGeom_renderSkin_go");

	const bool useTangentSpace = _MeshVertexProgram && _MeshVertexProgram->needTangentSpace();
	if (!_MeshMorpher.BlendShapes.empty())
	{
		_MeshMorpher.setSkinnedBuffers(&_VBufferOriginal, &_VBufferFinal, useTangentSpace, &_OriginalSkinVertices,
		                               &_OriginalSkinNormals, useTangentSpace ? &_OriginalTGSpace : nullptr, true);
		_MeshMorpher.updateSkinned(&mi->_AnimatedMorphFactors);
	}
	updateRawSkinNormal(false, dynamic_cast<CMeshMRMInstance*>(mi), sint(lodId));

	if (_VBufferFinal.getVertexFormat() & CVertexBuffer::NormalFlag)
	{
		// The morpher also takes the last texture coordinate in use as the tangent stage, and the
		// two must agree. Testing for more than 0 keeps the subtraction from wrapping.
		if (useTangentSpace && _VBufferFinal.getNumTexCoordUsed() > 0)
			applySkinWithTangentSpace(lod, skeleton, _VBufferFinal.getNumTexCoordUsed() - 1);
		else
			applySkinWithNormal(lod, skeleton);
	}
	else
		applySkin(lod, skeleton);
	lod.OriginalSkinRestored = false;

	// LOD 0 is drawn as skinned, without a blend. For the others skinning has to be done first, so
	// that both ends of a geomorph are in the current pose.
	if (lodId > 0)
		applyGeomorph(lod.Geomorphs, alphaLod);

	// Remembers whether begin succeeded: only then do the passes get the vertex program, and only
	// then is end called.
	bool useVP = false;
	if (_MeshVertexProgram)
		useVP = _MeshVertexProgram->begin(drv, scene, mi, skeleton->getWorldMatrix().inverted(),
		                                  scene->getRenderTrav().CamPos);
	drv->activeVertexBuffer(_VBufferFinal);
	const CPassDraw draw = passDraw(drv, scene, &_VBufferFinal, useVP ? _MeshVertexProgram.getPtr() : nullptr, 0, 1.f);
	for (CRdrPass& pass : lod.RdrPasses)
		if (CMaterial* m = instanceMaterial(mi, pass.MaterialId))
			drawPass(draw, *m, pass.PBlock);
	if (useVP)
		_MeshVertexProgram->end(drv);
}

} // namespace VX3D

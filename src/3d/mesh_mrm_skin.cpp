// Software skinning of a skinned MRM geometry, for its current LOD only.
#include <cstring>

#include "vyx/3d/matrix_3x4.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/fast_mem.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Bits that are combined into a mask: position with normal is 3, and all of them together 7.
// skinGroup tests the normal and tangent bits, while the position is written in any case.
enum TSkinAttributes
{
	SkinPosition = 1,
	SkinNormal = 2,
	SkinTangent = 4
};

inline void writeVector(uint8* dst, const CVector& v)
{
	// The destination is a raw byte address inside a vertex, so the bytes are copied instead of
	// assigning through a CVector pointer.
	std::memcpy(dst, &v, sizeof(CVector));
}

// k influences; one influence ignores its weight.
template <uint K>
void skinPoint(const std::vector<CMatrix3x4>& m, const CMesh::CSkinWeight& sw, const CVector& p, CVector& out)
{
	if constexpr (K == 1)
		m[sw.MatrixId[0]].mulSetPoint(p, out);
	else
	{
		// The first influence sets out and the others add to it, so out needs no initial value.
		// With weights 0.25 and 0.75 the result is a quarter of the first bone's point plus three
		// quarters of the second's.
		m[sw.MatrixId[0]].mulSetPoint(p, sw.Weights[0], out);
		for (uint i = 1; i < K; ++i)
			m[sw.MatrixId[i]].mulAddPoint(p, sw.Weights[i], out);
	}
}

// Same blend as skinPoint, with the matrices' vector calls. The sum is not normalised: two unit
// normals at right angles, weighted 0.5 each, give a length of about 0.707.
template <uint K>
void skinVector(const std::vector<CMatrix3x4>& m, const CMesh::CSkinWeight& sw, const CVector& n, CVector& out)
{
	if constexpr (K == 1)
		m[sw.MatrixId[0]].mulSetVector(n, out);
	else
	{
		m[sw.MatrixId[0]].mulSetVector(n, sw.Weights[0], out);
		for (uint i = 1; i < K; ++i)
			m[sw.MatrixId[i]].mulAddVector(n, sw.Weights[i], out);
	}
}

// Borrowed tables, all indexed by the same vertex number. Norm and Tangent may be null only when
// the matching attribute bit is clear, since skinGroup dereferences them whenever the bit is set.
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
	// The weight table sets the bound for all source tables. The applySkin methods check
	// beforehand that the others, and the vertex buffer, are at least as long.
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
		bool bonesOk = true;
		// K ids are checked, those the blend will use; further ids in the weight entry are not
		// looked at.
		for (uint i = 0; i < K; ++i)
			bonesOk = bonesOk && sw.MatrixId[i] < m.size();
		if (!bonesOk)
			continue;
		// Offsets count from the position of vertex 0. With a vertex size of 32 and a normal
		// offset of 12, vertex 10 has its position at byte 320 and its normal at 332. Widening v
		// first keeps the product out of 32-bit arithmetic.
		uint8* dst = vb + size_t(v) * vertexSize;
		CVector out;
		skinPoint<K>(m, sw, (*src.Pos)[v], out);
		writeVector(dst, out);
		if (withNormal)
		{
			skinVector<K>(m, sw, (*src.Norm)[v], out);
			writeVector(dst + normalOff, out);
		}
		if (withTangent)
		{
			skinVector<K>(m, sw, (*src.Tangent)[v], out);
			writeVector(dst + tgOff, out);
		}
	}
}

void skinLod(CMeshMRMGeom::CLod& lod, const CSkinSource& src, std::vector<CMatrix3x4>& boneMat3x4,
             const CSkeletonModel* skeleton, uint32 attribs, uint8* vb, uint32 vertexSize, uint32 normalOff,
             uint32 tgOff)
{
	// Without a skeleton the table is used as the caller passed it. If it is empty, the bone test
	// in skinGroup fails for every vertex and nothing is written.
	if (skeleton)
		fillBoneMatrices3x4(boneMat3x4, lod.MatrixInfluences, *skeleton);
	// List i holds the vertices blended from i + 1 bones, so list 2 goes to the three-bone
	// version. Choosing the count per list keeps it out of the per-vertex work.
	skinGroup<1>(lod.InfluencedVertices[0], src, boneMat3x4, attribs, vb, vertexSize, normalOff, tgOff);
	skinGroup<2>(lod.InfluencedVertices[1], src, boneMat3x4, attribs, vb, vertexSize, normalOff, tgOff);
	skinGroup<3>(lod.InfluencedVertices[2], src, boneMat3x4, attribs, vb, vertexSize, normalOff, tgOff);
	skinGroup<4>(lod.InfluencedVertices[3], src, boneMat3x4, attribs, vb, vertexSize, normalOff, tgOff);
}

} // namespace

void CMeshMRMGeom::applySkin(CLod& lod, const CSkeletonModel* skeleton)
{
	vxassert(_Skinned);
	if (_SkinWeights.empty())
		return;
	const uint32 flags = _VBufferFinal.getVertexFormat();
	vxassert(flags & CVertexBuffer::PositionFlag);
	// Repeats the asserted condition so that the method still leaves if execution goes on after
	// the assert. The size tests matter because skinGroup bounds its indices by the weight count
	// alone.
	if (!(flags & CVertexBuffer::PositionFlag) || _OriginalSkinVertices.size() < _SkinWeights.size() ||
	    _VBufferFinal.getNumVertices() < _SkinWeights.size())
		return;
	CVertexBufferReadWrite vba;
	_VBufferFinal.lock(vba);
	// Static so that its storage is reused from call to call. The calls share this one table, so
	// they must not overlap.
	static std::vector<CMatrix3x4> boneMat3x4;
	const CSkinSource src{&_SkinWeights, &_OriginalSkinVertices, nullptr, nullptr};
	// Both offsets are 0 because neither the normal nor the tangent bit is set, and they are not
	// read.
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
	// Normals are read by the same index as positions, so their table must cover the weight count
	// as well.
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

void CMeshMRMGeom::applySkinWithTangentSpace(CLod& lod, const CSkeletonModel* skeleton, uint tangentSpaceTexCoord)
{
	vxassert(_Skinned);
	if (_SkinWeights.empty())
		return;
	const uint32 flags = _VBufferFinal.getVertexFormat();
	vxassert((flags & CVertexBuffer::PositionFlag) && (flags & CVertexBuffer::NormalFlag));
	// The stage is compared with MaxStage before the shift, which keeps the shift in range. Stage
	// 2, for example, tests TexCoord0Flag shifted left by two.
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
	// The skinned tangent goes into the texture coordinate slot of the chosen stage, and that
	// stage was checked to be present in the format.
	skinLod(lod, src, boneMat3x4, skeleton, SkinPosition | SkinNormal | SkinTangent,
	        static_cast<uint8*>(vba.getVertexCoordPointer(0)), _VBufferFinal.getVertexSize(),
	        _VBufferFinal.getNormalOff(), _VBufferFinal.getTexCoordOff(uint8(tangentSpaceTexCoord)));
}

} // namespace VX3D

// Skinning of plain geometries: the bind-pose copies, software skinning, binding to a skeleton's
// bones and the shadow skin.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyx/3d/matrix_3x4.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

constexpr uint MaxModelMatrix = 16;

// Kept from one call to the next: a slot that a block does not set keeps the last block's
// matrix. Skinning runs on the rendering thread only.
CMatrix3x4 SkinMatrices[MaxModelMatrix];

bool valueFits(const CVertexBuffer& vb, CVertexBuffer::TValue value, uint bytes)
{
	return vb.hasValueEx(value) && uint(vb.getValueOffEx(value)) + bytes <= vb.getVertexSize();
}

// The last texture-coordinate set, when it can hold a tangent (three floats).
bool tangentSet(const CVertexBuffer& vb, uint& set)
{
	uint used = vb.getNumTexCoordUsed();
	vxassert(used > 0);
	if (used == 0)
		return false;
	set = used - 1;
	return valueFits(vb, CVertexBuffer::TValue(CVertexBuffer::TexCoord0 + set), 12);
}

CVector readVector(const void* p)
{
	CVector v;
	std::memcpy(&v.x, p, 4);
	std::memcpy(&v.y, static_cast<const uint8*>(p) + 4, 4);
	std::memcpy(&v.z, static_cast<const uint8*>(p) + 8, 4);
	return v;
}

void writeVector(void* p, const CVector& v)
{
	std::memcpy(p, &v.x, 4);
	std::memcpy(static_cast<uint8*>(p) + 4, &v.y, 4);
	std::memcpy(static_cast<uint8*>(p) + 8, &v.z, 4);
}

} // namespace

void CMeshGeom::bkupOriginalSkinVertices()
{
	vxassert(_Skinned);
	_OriginalSkinVertices.clear();
	_OriginalSkinNormals.clear();
	_OriginalTGSpace.clear();
	const uint32 n = _VBuffer.getNumVertices();
	if (n == 0)
		return;
	CVertexBufferRead vba;
	_VBuffer.lock(vba);
	if (valueFits(_VBuffer, CVertexBuffer::Position, 12))
	{
		_OriginalSkinVertices.resize(n);
		for (uint32 i = 0; i < n; ++i)
			_OriginalSkinVertices[i] = readVector(vba.getVertexCoordPointer(i));
	}
	if (valueFits(_VBuffer, CVertexBuffer::Normal, 12))
	{
		_OriginalSkinNormals.resize(n);
		for (uint32 i = 0; i < n; ++i)
			_OriginalSkinNormals[i] = readVector(vba.getNormalCoordPointer(i));
	}
	uint set;
	if (_MeshVertexProgram && _MeshVertexProgram->needTangentSpace() && tangentSet(_VBuffer, set))
	{
		_OriginalTGSpace.resize(n);
		for (uint32 i = 0; i < n; ++i)
			_OriginalTGSpace[i] = readVector(vba.getTexCoordPointer(i, set));
	}
}

void CMeshGeom::restoreOriginalSkinVertices()
{
	vxassert(_Skinned);
	const uint32 n = _VBuffer.getNumVertices();
	CVertexBufferReadWrite vba;
	_VBuffer.lock(vba);
	if (n && _OriginalSkinVertices.size() == n)
		for (uint32 i = 0; i < n; ++i)
			writeVector(vba.getVertexCoordPointer(i), _OriginalSkinVertices[i]);
	if (n && _OriginalSkinNormals.size() == n)
		for (uint32 i = 0; i < n; ++i)
			writeVector(vba.getNormalCoordPointer(i), _OriginalSkinNormals[i]);
	if (_MeshVertexProgram && _MeshVertexProgram->needTangentSpace())
	{
		uint numTexCoords = _VBuffer.getNumTexCoordUsed();
		vxassert(numTexCoords >= 2);
		vxassert(_OriginalTGSpace.size() == n);
		uint set;
		if (n && _OriginalTGSpace.size() == n && tangentSet(_VBuffer, set))
			for (uint32 i = 0; i < n; ++i)
				writeVector(vba.getTexCoordPointer(i, set), _OriginalTGSpace[i]);
	}
	_OriginalSkinRestored = true;
}

namespace
{

constexpr uint32 NoBlock = ~uint32(0);

// Below this, a matrix entry times a coordinate, summed four times, stays finite.
constexpr float SkinBound = 1e18f;

bool bounded(const CVector& v)
{
	return std::fabs(v.x) < SkinBound && std::fabs(v.y) < SkinBound && std::fabs(v.z) < SkinBound;
}

bool bounded(const CMatrix3x4& m)
{
	for (float a : {m.a11, m.a12, m.a13, m.a14, m.a21, m.a22, m.a23, m.a24, m.a31, m.a32, m.a33, m.a34})
		if (!(std::fabs(a) < SkinBound))
			return false;
	return true;
}

bool hasNegativeZero(const CVector& v)
{
	return (v.x == 0 && std::signbit(v.x)) || (v.y == 0 && std::signbit(v.y)) || (v.z == 0 && std::signbit(v.z));
}

// The four weighted matrices of a vertex, summed in order. Those from `used` on have weight 0 and
// are left out: with bounded values its term is a zero, which changes no sum but can turn a -0 into
// a +0, so a result with a -0 is made again with all four.
template <bool Point>
[[gnu::always_inline]] inline void blend(const CMatrix3x4* const m[4], const float w[4], uint used, const CVector& src, CVector& out)
{
	const auto set = [&](uint k)
	{
		if (Point)
			m[k]->mulSetPoint(src, w[k], out);
		else
			m[k]->mulSetVector(src, w[k], out);
	};
	const auto add = [&](uint k)
	{
		if (Point)
			m[k]->mulAddPoint(src, w[k], out);
		else
			m[k]->mulAddVector(src, w[k], out);
	};
	set(0);
	for (uint k = 1; k < used; ++k)
		add(k);
	if (used != 4 && hasNegativeZero(out))
	{
		set(0);
		for (uint k = 1; k < 4; ++k)
			add(k);
	}
}

} // namespace

void CMeshGeom::applySkin(CSkeletonModel* skeleton)
{
	if (_OriginalSkinVertices.empty() || !skeleton)
		return;
	const uint32 n = _VBuffer.getNumVertices();
	if (_OriginalSkinVertices.size() != n)
		return;
	const bool withNormals = _OriginalSkinNormals.size() == n;
	bool withTangents = false;
	uint tgSet = 0;
	if (withNormals && !_OriginalTGSpace.empty())
		withTangents = tangentSet(_VBuffer, tgSet) && _OriginalTGSpace.size() == n;

	// Each vertex is skinned once, by the matrices of the first block whose passes name it.
	thread_local std::vector<uint32> blockOf;
	thread_local std::vector<CMatrix3x4> matrices;
	thread_local std::vector<uint8> blockBounded;
	blockOf.assign(n, NoBlock);
	matrices.resize(_MatrixBlocks.size() * MaxModelMatrix);
	blockBounded.assign(_MatrixBlocks.size(), 1);
	for (size_t b = 0; b < _MatrixBlocks.size(); ++b)
	{
		const CMatrixBlock& mb = _MatrixBlocks[b];
		const uint32 numMatrix = std::min<uint32>(mb.NumMatrix, MaxModelMatrix);
		for (const CRdrPass& pass : mb.RdrPass)
			forEachIndex(pass.PBlock,
			             [&](uint32 index)
			             {
				             if (index < n && blockOf[index] == NoBlock)
					             blockOf[index] = uint32(b);
			             });
		// Slots past the block's matrices keep what an earlier block left there.
		CMatrix3x4* m = &matrices[b * MaxModelMatrix];
		if (b > 0)
			std::copy_n(&matrices[(b - 1) * MaxModelMatrix], MaxModelMatrix, m);
		else
			std::copy_n(SkinMatrices, MaxModelMatrix, m);
		for (uint32 i = 0; i < numMatrix; ++i)
			m[i].set(skeleton->getBoneSkinMatrix(mb.MatrixId[i]));
		for (uint32 i = 0; i < MaxModelMatrix; ++i)
			if (!bounded(m[i]))
				blockBounded[b] = 0;
	}
	if (!_MatrixBlocks.empty())
		std::copy_n(&matrices[(_MatrixBlocks.size() - 1) * MaxModelMatrix], MaxModelMatrix, SkinMatrices);

	CVertexBufferReadWrite vba;
	_VBuffer.lock(vba);
	const uint8* palettes = static_cast<const uint8*>(vba.getPaletteSkinPointer(0));
	const uint8* weights = static_cast<const uint8*>(vba.getWeightPointer(0, 0));
	uint8* positions = static_cast<uint8*>(vba.getVertexCoordPointer(0));
	uint8* normals = withNormals ? static_cast<uint8*>(vba.getNormalCoordPointer(0)) : nullptr;
	uint8* tangents = withTangents ? static_cast<uint8*>(vba.getTexCoordPointer(0, tgSet)) : nullptr;
	_OriginalSkinRestored = false;
	if (!palettes || !weights || !positions)
		return;
	const size_t stride = _VBuffer.getVertexSize();
	for (uint32 v = 0; v < n; ++v)
	{
		const uint32 b = blockOf[v];
		if (b == NoBlock)
			continue;
		const uint8* palette = palettes + v * stride;
		vxassert(palette[0] < MaxModelMatrix);
		vxassert(palette[1] < MaxModelMatrix);
		vxassert(palette[2] < MaxModelMatrix);
		vxassert(palette[3] < MaxModelMatrix);
		if ((palette[0] | palette[1] | palette[2] | palette[3]) >= MaxModelMatrix)
			continue;
		float w[4];
		std::memcpy(w, weights + v * stride, sizeof(w));
		const CMatrix3x4* blockMatrices = &matrices[b * MaxModelMatrix];
		const CMatrix3x4* const m[4] = {blockMatrices + palette[0], blockMatrices + palette[1],
		                                blockMatrices + palette[2], blockMatrices + palette[3]};
		const CVector& src = _OriginalSkinVertices[v];
		bool skip = blockBounded[b] && bounded(src);
		if (withNormals)
			skip = skip && bounded(_OriginalSkinNormals[v]);
		if (withTangents)
			skip = skip && bounded(_OriginalTGSpace[v]);
		// The matrices of weight 0 at the end are left out.
		uint used = 4;
		if (skip)
			while (used > 1 && w[used - 1] == 0)
				--used;

		CVector out;
		blend<true>(m, w, used, src, out);
		writeVector(positions + v * stride, out);
		if (withNormals)
		{
			blend<false>(m, w, used, _OriginalSkinNormals[v], out);
			writeVector(normals + v * stride, out);
		}
		if (withTangents)
		{
			blend<false>(m, w, used, _OriginalTGSpace[v], out);
			writeVector(tangents + v * stride, out);
		}
	}
}

void CMeshGeom::computeBonesId(CSkeletonModel* skeleton)
{
	if (!_BoneIdComputed)
	{
		vxassert(skeleton);
		if (skeleton)
		{
			std::vector<uint32> remap;
			skeleton->remapSkinBones(_BonesName, _BonesId, remap);
			for (CMatrixBlock& mb : _MatrixBlocks)
			{
				for (uint32 i = 0; i < mb.NumMatrix && i < 16; ++i)
				{
					// An id past the table binds to bone 0, like a missing bone.
					vxassert(mb.MatrixId[i] < remap.size());
					mb.MatrixId[i] = mb.MatrixId[i] < remap.size() ? remap[mb.MatrixId[i]] : 0;
				}
			}

			// A box per local bone, of the vertices it moves, in the bone's space.
			CBoneBoxes boxes(_BonesId.size());
			for (CShadowVertex& sv : _ShadowSkin.Vertices)
			{
				const uint32 srcId = sv.MatrixId;
				vxassert(srcId < remap.size());
				if (srcId >= remap.size())
				{
					sv.MatrixId = 0;
					continue;
				}
				sv.MatrixId = remap[srcId];
				if (_BonesId[srcId] < 0)
					continue;
				const CBone& bone = skeleton->Bones[size_t(_BonesId[srcId])];
				boxes.add(srcId, bone.getBoneBase().InverseBindMatrix.mulPoint(sv.Vertex));
			}
			boxes.getSpheres(_BonesSphere);
			_BoneIdComputed = true;
		}
	}
	if (!_BoneIdExtended)
	{
		vxassert(skeleton);
		if (skeleton)
			computeBonesIdExtended(skeleton, _BonesId, _BonesIdExtended);
		_BoneIdExtended = true;
	}
}

void IMeshGeom::CBoneBoxes::add(size_t bone, const CVector& p)
{
	if (bone >= _Boxes.size())
		return;
	if (!_Set[bone])
	{
		_Boxes[bone].setCenter(p);
		_Boxes[bone].setHalfSize(CVector(0, 0, 0));
		_Set[bone] = true;
	}
	else
		_Boxes[bone].extend(p);
}

void IMeshGeom::CBoneBoxes::getSpheres(std::vector<CBSphere>& spheres) const
{
	spheres.resize(_Boxes.size());
	for (size_t i = 0; i < _Boxes.size(); ++i)
		spheres[i] = _Set[i] ? CBSphere(_Boxes[i].getCenter(), _Boxes[i].getHalfSize().norm())
		                     : CBSphere(CVector(0, 0, 0), -1);
}

void CMeshGeom::updateSkeletonUsage(CSkeletonModel* skeleton, bool increment)
{
	updateBonesUsage(skeleton, _BonesIdExtended, increment, false);
}

void IMeshGeom::computeBonesIdExtended(const CSkeletonModel* skeleton, const std::vector<sint32>& bonesId,
                                       std::vector<uint32>& bonesIdExtended)
{
	std::vector<bool> flags(skeleton->Bones.size(), false);
	for (sint32 id : bonesId)
		if (id >= 0 && size_t(id) < flags.size())
			skeleton->flagBoneAndParents(uint32(id), flags);
	bonesIdExtended.clear();
	for (uint32 i = 0; i < flags.size(); ++i)
		if (flags[i])
			bonesIdExtended.push_back(i);
}

void IMeshGeom::updateBonesUsage(CSkeletonModel* skeleton, const std::vector<uint32>& bonesIdExtended, bool increment,
                                 bool allOrNothing)
{
	if (!skeleton)
		return;
	if (allOrNothing)
		for (uint32 id : bonesIdExtended)
			if (id >= skeleton->Bones.size())
			{
				vxerror(" Skin is incompatible with Skeleton: tries to use bone %d", sint32(id));
				return;
			}
	for (uint32 id : bonesIdExtended)
	{
		if (id >= skeleton->Bones.size())
		{
			vxerror(" Skin is incompatible with Skeleton: tries to use bone %d", sint32(id));
			continue;
		}
		if (increment)
			skeleton->incBoneUsage(id, CSkeletonModel::UsageNormal);
		else
			skeleton->decBoneUsage(id, CSkeletonModel::UsageNormal);
	}
}

void CMeshGeom::buildShadowSkin()
{
	_ShadowSkin.Vertices.clear();
	_ShadowSkin.Triangles.clear();
	const uint16 format = _VBuffer.getVertexFormat();
	vxassert(_Skinned && (format & CVertexBuffer::PaletteSkinFlag) && (format & CVertexBuffer::PositionFlag));
	const uint32 n = _VBuffer.getNumVertices();
	if (!_Skinned || n == 0 || (format & CVertexBuffer::PaletteSkinFlag) != CVertexBuffer::PaletteSkinFlag ||
	    !valueFits(_VBuffer, CVertexBuffer::Position, 12))
		return;

	_ShadowSkin.Vertices.resize(n);
	{
		CVertexBufferRead vba;
		_VBuffer.lock(vba);
		for (uint32 i = 0; i < n; ++i)
		{
			_ShadowSkin.Vertices[i].Vertex = readVector(vba.getVertexCoordPointer(i));
			_ShadowSkin.Vertices[i].MatrixId = static_cast<const uint8*>(vba.getPaletteSkinPointer(i))[0];
		}
	}

	size_t numIndices = 0;
	for (const CMatrixBlock& mb : _MatrixBlocks)
		for (const CRdrPass& pass : mb.RdrPass)
			numIndices += pass.PBlock.getNumIndexes();
	bool retrieved = retrieveTriangles(_ShadowSkin.Triangles);
	vxassertmsg(retrieved, ("retrieveTriangles(_ShadowSkin.Triangles)"));
	vxassert(numIndices == _ShadowSkin.Triangles.size());

	std::vector<bool> met(n, false);
	size_t iStart = 0;
	for (const CMatrixBlock& mb : _MatrixBlocks)
	{
		size_t iEnd = iStart;
		for (const CRdrPass& pass : mb.RdrPass)
			iEnd += pass.PBlock.getNumIndexes();
		vxassert(iStart <= iEnd && iEnd <= _ShadowSkin.Triangles.size());
		iEnd = std::min(iEnd, _ShadowSkin.Triangles.size());
		for (size_t i = iStart; i < iEnd; ++i)
		{
			const uint32 v = _ShadowSkin.Triangles[i];
			if (v >= n || met[v])
				continue;
			met[v] = true;
			const uint32 matId = _ShadowSkin.Vertices[v].MatrixId;
			vxassert(matId < mb.NumMatrix);
			if (matId < mb.NumMatrix && matId < 16)
				_ShadowSkin.Vertices[v].MatrixId = mb.MatrixId[matId];
		}
		iStart = std::max(iStart, iEnd);
	}
}

bool CMeshGeom::intersectSkin(CTransformShape* mi, const CMatrix& toRaySpace, float& dist2D, float& distZ,
                              bool computeDist2D)
{
	if (!mi || _OriginalSkinVertices.empty())
		return false;
	CSkeletonModel* skeleton = mi->getFatherSkeletonModel();
	if (!skeleton)
		return false;
	// The bones the shadow vertices name; a missing one skins with bone 0.
	_RayBonesId.resize(_BonesId.size());
	for (size_t i = 0; i < _BonesId.size(); ++i)
		_RayBonesId[i] = _BonesId[i] < 0 ? 0 : uint32(_BonesId[i]);
	return _ShadowSkin.getRayIntersection(toRaySpace, *skeleton, _RayBonesId, dist2D, distZ, computeDist2D);
}

} // namespace VX3D

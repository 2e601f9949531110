// Skinning of plain geometries: the bind-pose copies, software skinning, binding to a skeleton's
// bones and the shadow skin.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyx/3d/matrix_3x4.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/debug.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Keeps a mesh's bind-pose vectors apart from its vertex buffer and rewrites that buffer from them
// for each new pose of a skeleton. The copies must be taken while the buffer still holds the bind
// pose, because skinning reads the copies and overwrites the buffer. The shadow skin is also read
// from the buffer and has to be built before the bones are bound, since binding rewrites in place
// the ids of both the matrix blocks and the shadow vertices. Skinning goes through runs of
// consecutive vertices that share a matrix block, each run blending up to four matrices per
// vertex. The SSE2 and scalar halves offer the same names, so the loop over the vertices is
// written once.
constexpr uint MaxModelMatrix = 16;

// Kept from one call to the next: a slot that a block does not set keeps the last block's
// matrix. Skinning runs on the rendering thread only.
CMatrix3x4 SkinMatrices[MaxModelMatrix];

// Presence is tested first, so the offset is asked for only when the format has the value. A value
// ending exactly at the vertex size still fits: offset 20 with 12 bytes in a 32-byte vertex
// passes.
bool valueFits(const CVertexBuffer& vb, CVertexBuffer::TValue value, uint bytes)
{
	return vb.hasValueEx(value) && uint(vb.getValueOffEx(value)) + bytes <= vb.getVertexSize();
}

// The last texture-coordinate set, when it can hold a tangent (three floats).
bool tangentSet(const CVertexBuffer& vb, uint& set)
{
	uint used = vb.getNumTexCoordUsed();
	vxassert(used > 0);
	// With no set in use the subtraction below would wrap round, so the function returns with the
	// output left unwritten; callers read it only after a true result. Two sets in use give set 1.
	if (used == 0)
		return false;
	set = used - 1;
	return valueFits(vb, CVertexBuffer::TValue(CVertexBuffer::TexCoord0 + set), 12);
}

// Copying bytes puts no alignment demand on the vertex data.
CVector readVector(const void* p)
{
	CVector v;
	std::memcpy(&v.x, p, 4);
	std::memcpy(&v.y, static_cast<const uint8*>(p) + 4, 4);
	std::memcpy(&v.z, static_cast<const uint8*>(p) + 8, 4);
	return v;
}

// Writes exactly 12 bytes, so whatever follows the vector in the vertex is kept.
void writeVector(void* p, const CVector& v)
{
	std::memcpy(p, &v.x, 4);
	std::memcpy(static_cast<uint8*>(p) + 4, &v.y, 4);
	std::memcpy(static_cast<uint8*>(p) + 8, &v.z, 4);
}

} // namespace

// Each array ends up either empty or with one entry per vertex. The other methods rely on this and
// compare sizes to learn which vectors were saved.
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
	// The tangent is saved only when the vertex program asks for it, and from the last
	// texture-coordinate set, the same one that restoring and skinning write to.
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
	// An array whose size differs from the current vertex count is not written back, as its
	// entries would no longer match the vertices.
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

bool bounded(const CMatrix3x4& m)
{
	// The comparison is negated so that a NaN, which compares false with everything, counts as
	// unbounded.
	for (float a : {m.a11, m.a12, m.a13, m.a14, m.a21, m.a22, m.a23, m.a24, m.a31, m.a32, m.a33, m.a34})
		if (!(std::fabs(a) < SkinBound))
			return false;
	return true;
}

// A vertex's matrices of weight 0 at the end are left out when its vectors and the block's
// matrices are bounded: each such term is then a zero, which changes no sum but can turn a -0
// into a +0, so a result with a -0 is made again with all four matrices, in order.
#ifdef __SSE2__

// A matrix by columns, the fourth lane 0: a row's products summed in the scalar order.
struct CSkinColumns
{
	__m128 C[4];
	void set(const CMatrix3x4& m)
	{
		// Lane 0 takes the first argument, so lanes 0, 1 and 2 of a sum of columns are x, y and z
		// of the result.
		C[0] = _mm_setr_ps(m.a11, m.a21, m.a31, 0.f);
		C[1] = _mm_setr_ps(m.a12, m.a22, m.a32, 0.f);
		C[2] = _mm_setr_ps(m.a13, m.a23, m.a33, 0.f);
		C[3] = _mm_setr_ps(m.a14, m.a24, m.a34, 0.f);
	}
};

struct CSkinSource
{
	__m128 X, Y, Z;
	explicit CSkinSource(const CVector& v) : X(_mm_set1_ps(v.x)), Y(_mm_set1_ps(v.y)), Z(_mm_set1_ps(v.z)) {}
};

// w × (M·v + t) or w × M·v.
template <bool Point>
[[gnu::always_inline]] inline __m128 skinTerm(const CSkinColumns& m, const CSkinSource& s, __m128 w)
{
	// The grouping fixes the order of the float additions; another order could round differently
	// from the scalar sum.
	__m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.C[0], s.X), _mm_mul_ps(m.C[1], s.Y)), _mm_mul_ps(m.C[2], s.Z));
	if (Point)
		r = _mm_add_ps(r, m.C[3]);
	return _mm_mul_ps(w, r);
}

// 1 when every coordinate is below the bound (a NaN is not).
inline int boundedMask(const CVector& v)
{
	// -0.f has only its sign bit set, so the and-not clears the signs and leaves absolute values.
	// The fourth lane is 0 and passes the test, which is why a full pass is 0xf.
	const __m128 a = _mm_andnot_ps(_mm_set1_ps(-0.f), _mm_setr_ps(v.x, v.y, v.z, 0.f));
	return _mm_movemask_ps(_mm_cmplt_ps(a, _mm_set1_ps(SkinBound))) == 0xf;
}

// Whether x, y or z is a -0.
inline int negativeZero(__m128 v)
{
	// The comparison gives all ones for either zero, and the AND then restores the value's own
	// bits, so a sign bit survives only for a -0. The 7 drops the unused fourth lane.
	return _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(v, _mm_setzero_ps()), v)) & 7;
}

inline void store(uint8* p, __m128 v)
{
	// Two partial stores, 8 bytes for x and y and 4 for z, keep the fourth lane from overwriting
	// the next value in the vertex.
	_mm_storel_pi(reinterpret_cast<__m64*>(p), v);
	_mm_store_ss(reinterpret_cast<float*>(p + 8), _mm_movehl_ps(v, v));
}

template <bool Normals, bool Tangents> struct CSkinVertex
{
	CSkinSource P, N, T;
	__m128 OutP, OutN, OutT;

	// Without normals or tangents the pointers may be null, so the position fills the unused
	// sources; blend() does not read them then.
	CSkinVertex(const CVector& p, const CVector* n, const CVector* t) : P(p), N(Normals ? *n : p), T(Tangents ? *t : p)
	{
	}
	// The first term is assigned instead of being added to a zeroed sum, because +0 plus -0 is +0
	// and would lose the sign. The first matrix is therefore applied whatever its weight, and used
	// must be at least 1.
	void blend(const CSkinColumns* const m[4], const float w[4], uint used)
	{
		__m128 wk = _mm_set1_ps(w[0]);
		OutP = skinTerm<true>(*m[0], P, wk);
		if (Normals)
			OutN = skinTerm<false>(*m[0], N, wk);
		if (Tangents)
			OutT = skinTerm<false>(*m[0], T, wk);
		for (uint k = 1; k < used; ++k)
		{
			wk = _mm_set1_ps(w[k]);
			OutP = _mm_add_ps(OutP, skinTerm<true>(*m[k], P, wk));
			if (Normals)
				OutN = _mm_add_ps(OutN, skinTerm<false>(*m[k], N, wk));
			if (Tangents)
				OutT = _mm_add_ps(OutT, skinTerm<false>(*m[k], T, wk));
		}
	}
	int negativeZeros() const
	{
		int z = negativeZero(OutP);
		if (Normals)
			z |= negativeZero(OutN);
		if (Tangents)
			z |= negativeZero(OutT);
		return z;
	}
};

using CBlockMatrix = CSkinColumns;
inline void setBlockMatrix(CSkinColumns& d, const CMatrix3x4& s)
{
	d.set(s);
}

#else

bool bounded(const CVector& v)
{
	return std::fabs(v.x) < SkinBound && std::fabs(v.y) < SkinBound && std::fabs(v.z) < SkinBound;
}

inline int boundedMask(const CVector& v)
{
	return bounded(v);
}

bool hasNegativeZero(const CVector& v)
{
	return (v.x == 0 && std::signbit(v.x)) || (v.y == 0 && std::signbit(v.y)) || (v.z == 0 && std::signbit(v.z));
}

// Scalar counterpart of the SSE2 blend: the first matrix sets the output and the following ones
// add to it, in index order. A point takes the translation, a vector does not.
template <bool Point>
void skinBlend(const CMatrix3x4* const m[4], const float w[4], uint used, const CVector& src, CVector& out)
{
	if (Point)
		m[0]->mulSetPoint(src, w[0], out);
	else
		m[0]->mulSetVector(src, w[0], out);
	for (uint k = 1; k < used; ++k)
		if (Point)
			m[k]->mulAddPoint(src, w[k], out);
		else
			m[k]->mulAddVector(src, w[k], out);
}

inline void store(uint8* p, const CVector& v)
{
	writeVector(p, v);
}

template <bool Normals, bool Tangents> struct CSkinVertex
{
	// These refer to the caller's vectors, which have to outlive the object; N and T may be null
	// when their template flag is false.
	const CVector &P, *N, *T;
	CVector OutP, OutN, OutT;

	CSkinVertex(const CVector& p, const CVector* n, const CVector* t) : P(p), N(n), T(t) {}
	void blend(const CMatrix3x4* const m[4], const float w[4], uint used)
	{
		skinBlend<true>(m, w, used, P, OutP);
		if (Normals)
			skinBlend<false>(m, w, used, *N, OutN);
		if (Tangents)
			skinBlend<false>(m, w, used, *T, OutT);
	}
	int negativeZeros() const
	{
		return hasNegativeZero(OutP) || (Normals && hasNegativeZero(OutN)) || (Tangents && hasNegativeZero(OutT));
	}
};

using CBlockMatrix = CMatrix3x4;
inline void setBlockMatrix(CMatrix3x4& d, const CMatrix3x4& s)
{
	d = s;
}

#endif

// The vertices' bind-pose vectors and their places in the buffer.
struct CSkinBuffers
{
	// The buffer pointers address vertex 0, and vertex v lies v * Stride bytes further on. The
	// source arrays are packed and indexed by v directly.
	const uint8* Palettes;
	const uint8* Weights;
	uint8* Positions;
	uint8* Normals;
	uint8* Tangents;
	size_t Stride;
	const CVector* SrcPositions;
	const CVector* SrcNormals;
	const CVector* SrcTangents;
};

// The matrices are the 16 slots of the run's block, and palette entries index into them. The
// template flags settle at compile time which vectors are read and written, so a pointer for a
// disabled vector may be null.
template <bool Normals, bool Tangents>
void skinRun(const CSkinBuffers& b, uint32 first, uint32 count, const CBlockMatrix* matrices, bool matricesBounded)
{
	for (uint32 v = first; v < first + count; ++v)
	{
		const size_t at = v * b.Stride;
		const uint8* palette = b.Palettes + at;
		vxassert(palette[0] < MaxModelMatrix);
		vxassert(palette[1] < MaxModelMatrix);
		vxassert(palette[2] < MaxModelMatrix);
		vxassert(palette[3] < MaxModelMatrix);
		// One test covers four indices because the limit is a power of two: values below 16 cannot
		// OR to 16 or more, and a larger one keeps its high bit. For 3, 5, 0 and 17 the result is
		// 23, so the vertex is passed over and keeps its present contents.
		if ((palette[0] | palette[1] | palette[2] | palette[3]) >= MaxModelMatrix)
			continue;
		float w[4];
		std::memcpy(w, b.Weights + at, sizeof(w));
		const CBlockMatrix* const m[4] = {matrices + palette[0], matrices + palette[1], matrices + palette[2],
		                                  matrices + palette[3]};
		CSkinVertex<Normals, Tangents> sv(b.SrcPositions[v], Normals ? &b.SrcNormals[v] : nullptr,
		                                  Tangents ? &b.SrcTangents[v] : nullptr);
		// Trailing matrices may be dropped only if the block's matrices and all the vectors being
		// skinned are bounded; an infinity or NaN times a weight of 0 is a NaN, not a zero.
		int skip = int(matricesBounded) & boundedMask(b.SrcPositions[v]);
		if (Normals)
			skip &= boundedMask(b.SrcNormals[v]);
		if (Tangents)
			skip &= boundedMask(b.SrcTangents[v]);
		// One past the last weight that is not 0 (a NaN is not), at least 1.
		const uint nonZero = 1u | uint(w[1] != 0) << 1 | uint(w[2] != 0) << 2 | uint(w[3] != 0) << 3;
		// Weights 0.5, 0.5, 0, 0 give bits 0b11 and 2 matrices; 0.7, 0, 0.3, 0 give 0b101 and 3,
		// so a zero between two weights is still blended. The constant low bit keeps the argument
		// of clz from being 0, for which it is undefined.
		const uint used = skip ? uint(32 - __builtin_clz(nonZero)) : 4u;
		sv.blend(m, w, used);
		if (used != 4 && sv.negativeZeros())
			sv.blend(m, w, 4);
		store(b.Positions + at, sv.OutP);
		if (Normals)
			store(b.Normals + at, sv.OutN);
		if (Tangents)
			store(b.Tangents + at, sv.OutT);
	}
}

} // namespace

// Assigns each indexed vertex to one block and joins neighbours of the same block. With vertices 0
// to 2 and 4 in block 0 and vertex 3 in no block, the runs are {0, 3, 0} and {4, 1, 0}.
void CMeshGeom::buildSkinRuns(uint32 numVertices)
{
	std::vector<uint32> blockOf(numVertices, NoBlock);
	for (size_t b = 0; b < _MatrixBlocks.size(); ++b)
		for (const CRdrPass& pass : _MatrixBlocks[b].RdrPass)
			forEachIndex(pass.PBlock,
			             [&](uint32 index)
			             {
				             // The first block to name a vertex keeps it, so a shared vertex is
				             // skinned once. Indices beyond the buffer are ignored.
				             if (index < numVertices && blockOf[index] == NoBlock)
					             blockOf[index] = uint32(b);
			             });
	_SkinRuns.clear();
	for (uint32 v = 0; v < numVertices; ++v)
	{
		// A vertex that no pass indexes gets no run, so skinning leaves it as it is in the buffer.
		if (blockOf[v] == NoBlock)
			continue;
		if (!_SkinRuns.empty() && _SkinRuns.back().Block == blockOf[v] &&
		    _SkinRuns.back().First + _SkinRuns.back().Count == v)
			++_SkinRuns.back().Count;
		else
			_SkinRuns.push_back({v, 1, blockOf[v]});
	}
	// applySkin compares this count with the buffer's and builds the runs again only when they
	// differ.
	_SkinRunsVertices = numVertices;
}

// Works from the saved bind pose and not from the buffer's last result, so poses do not
// accumulate. The matrix ids of the blocks are passed straight to the skeleton, which is why
// computeBonesId has to have mapped them first.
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
	// Tangents are skinned only together with normals, which leaves three combinations to choose
	// from below.
	if (withNormals && !_OriginalTGSpace.empty())
		withTangents = tangentSet(_VBuffer, tgSet) && _OriginalTGSpace.size() == n;
	if (_SkinRunsVertices != n)
		buildSkinRuns(n);

	// Each block's matrices; slots past a block's own keep what an earlier block left there.
	thread_local std::vector<CBlockMatrix> matrices;
	thread_local std::vector<uint8> blockBounded;
	// Block b owns the 16 entries from b * 16, so slot 3 of block 2 is entry 35. All entries are
	// filled again below, so what earlier calls left here does not matter.
	matrices.resize(_MatrixBlocks.size() * MaxModelMatrix);
	blockBounded.assign(_MatrixBlocks.size(), 1);
	for (size_t b = 0; b < _MatrixBlocks.size(); ++b)
	{
		const CMatrixBlock& mb = _MatrixBlocks[b];
		const uint32 numMatrix = std::min<uint32>(mb.NumMatrix, MaxModelMatrix);
		for (uint32 i = 0; i < numMatrix; ++i)
			SkinMatrices[i].set(skeleton->getBoneSkinMatrix(mb.MatrixId[i]));
		// All 16 slots are copied and tested, not just the block's own, because skinRun accepts
		// any palette index below 16.
		for (uint32 i = 0; i < MaxModelMatrix; ++i)
		{
			setBlockMatrix(matrices[b * MaxModelMatrix + i], SkinMatrices[i]);
			if (!bounded(SkinMatrices[i]))
				blockBounded[b] = 0;
		}
	}

	CVertexBufferReadWrite vba;
	// Read and write access is needed: palettes and weights are read from the same buffer that
	// receives the results.
	_VBuffer.lock(vba);
	CSkinBuffers buffers;
	buffers.Palettes = static_cast<const uint8*>(vba.getPaletteSkinPointer(0));
	buffers.Weights = static_cast<const uint8*>(vba.getWeightPointer(0, 0));
	buffers.Positions = static_cast<uint8*>(vba.getVertexCoordPointer(0));
	buffers.Normals = withNormals ? static_cast<uint8*>(vba.getNormalCoordPointer(0)) : nullptr;
	buffers.Tangents = withTangents ? static_cast<uint8*>(vba.getTexCoordPointer(0, tgSet)) : nullptr;
	buffers.Stride = _VBuffer.getVertexSize();
	buffers.SrcPositions = _OriginalSkinVertices.data();
	buffers.SrcNormals = withNormals ? _OriginalSkinNormals.data() : nullptr;
	buffers.SrcTangents = withTangents ? _OriginalTGSpace.data() : nullptr;
	_OriginalSkinRestored = false;
	if (!buffers.Palettes || !buffers.Weights || !buffers.Positions)
		return;
	const auto run = withTangents ? skinRun<true, true> : withNormals ? skinRun<true, false> : skinRun<false, false>;
	for (const CSkinRun& r : _SkinRuns)
		run(buffers, r.First, r.Count, &matrices[r.Block * MaxModelMatrix], blockBounded[r.Block] != 0);
}

// The ids are mapped in place, so the flag guards against a second pass that would take mapped ids
// for local ones. Without a skeleton the flag stays false and the mapping can still be done by a
// later call.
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
				// The local id is kept aside before being overwritten, because the boxes and
				// _BonesId are indexed by it.
				const uint32 srcId = sv.MatrixId;
				vxassert(srcId < remap.size());
				if (srcId >= remap.size())
				{
					sv.MatrixId = 0;
					continue;
				}
				sv.MatrixId = remap[srcId];
				// A negative id means the bone has no match in the skeleton and so no bind matrix;
				// its box stays unset and its sphere gets radius -1.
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
		// Reads _BonesId, so it has to follow the mapping above.
		if (skeleton)
			computeBonesIdExtended(skeleton, _BonesId, _BonesIdExtended);
		_BoneIdExtended = true;
	}
}

void IMeshGeom::CBoneBoxes::add(size_t bone, const CVector& p)
{
	if (bone >= _Boxes.size())
		return;
	// The first point replaces the box's contents; extending an unset box would take in whatever
	// it held before.
	if (!_Set[bone])
	{
		_Boxes[bone].setCenter(p);
		_Boxes[bone].setHalfSize(CVector(0, 0, 0));
		_Set[bone] = true;
	}
	else
		_Boxes[bone].extend(p);
}

// Each sphere reaches the corners of its box: a half size of (3, 4, 0) gives radius 5. A bone
// without points gets radius -1, which sets it apart from a bone with a single point, whose radius
// is 0.
void IMeshGeom::CBoneBoxes::getSpheres(std::vector<CBSphere>& spheres) const
{
	spheres.resize(_Boxes.size());
	for (size_t i = 0; i < _Boxes.size(); ++i)
		spheres[i] =
		    _Set[i] ? CBSphere(_Boxes[i].getCenter(), _Boxes[i].getHalfSize().norm()) : CBSphere(CVector(0, 0, 0), -1);
}

// Increment and decrement go through the same extended list, so the usage counts balance as long
// as the list is unchanged between the two calls.
void CMeshGeom::updateSkeletonUsage(CSkeletonModel* skeleton, bool increment)
{
	updateBonesUsage(skeleton, _BonesIdExtended, increment, false);
}

void IMeshGeom::computeBonesIdExtended(const CSkeletonModel* skeleton, const std::vector<sint32>& bonesId,
                                       std::vector<uint32>& bonesIdExtended)
{
	// One flag per skeleton bone merges parents shared by several bones, so the resulting list has
	// no duplicates and is in ascending order.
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
	// The whole list is checked before any count changes, so a bad id leaves the skeleton
	// untouched. Without allOrNothing, the loop below skips bad ids one at a time and still counts
	// the others.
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

// Takes positions and triangles from the mesh and reduces each vertex to its first palette entry.
// That entry is a slot within a block at first, and the walk over the triangles turns it into the
// block's matrix id.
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
		// The accessor lives only in this inner scope, so it is gone before the triangles are
		// retrieved.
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

	// Marks vertices already translated; a second translation would take a matrix id for a palette
	// slot.
	std::vector<bool> met(n, false);
	// The triangle list is cut up by index counts, which relies on it following the order of
	// blocks and passes. Blocks with 6 and 9 indices own the ranges 0 to 5 and 6 to 14.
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
		// The clamp above can pull the end below the start when the list is short; the maximum
		// keeps the next range from going backwards.
		iStart = std::max(iStart, iEnd);
	}
}

// Returns false with both distances unwritten when there is no instance, saved bind pose or parent
// skeleton. Otherwise the shadow skin does the test with the skeleton's bones.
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

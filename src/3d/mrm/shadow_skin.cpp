/*
 * Skins vertices that each follow a single bone, and tests a ray against the deformed mesh. A
 * table of 3x4 matrices indexed by bone is filled first, by fillBoneMatrices3x4() or inside
 * getRayIntersection(), and applySkin() then moves the vertices through it. Triangles hold indexes
 * local to the skin, which fillShiftedTriangles() offsets by a base vertex.
 */
#include "vyx/3d/shadow_skin.h"

#include <algorithm>
#include <cstring>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/ray_mesh.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/fast_mem.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{
constexpr uint32 ShadowSkinBlock = 256;

void growTo(std::vector<CMatrix3x4>& boneMat3x4, uint32 b)
{
	// Bones skipped by the growth get all-zero matrices, which applySkin() can't tell from filled
	// ones: matrixInfs has to name every bone the vertices use.
	if (boneMat3x4.size() <= b)
		boneMat3x4.resize(size_t(b) + 1, CMatrix3x4{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}
} // namespace

void CShadowVertex::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(Vertex);
	f.serial(MatrixId);
}

void fillBoneMatrices3x4(std::vector<CMatrix3x4>& boneMat3x4, const std::vector<uint32>& matrixInfs,
                         const CSkeletonModel& skeleton)
{
	for (uint32 b : matrixInfs)
	{
		growTo(boneMat3x4, b);
		boneMat3x4[b].set(skeleton.getBoneSkinMatrix(b));
	}
}

void CShadowSkin::applySkin(CVector* dst, const std::vector<CMatrix3x4>& boneMat3x4) const
{
	const uint32 numVerts = uint32(Vertices.size());
	const CShadowVertex* src = Vertices.data();
	for (uint32 start = 0; start < numVerts; start += ShadowSkinBlock)
	{
		// The last block may be short: 600 vertices go as 256, 256 and 88.
		const uint32 n = std::min(ShadowSkinBlock, numVerts - start);
		CFastMem::prefetchRange(src + start, n * uint32(sizeof(CShadowVertex)));
		for (uint32 i = start; i < start + n; ++i)
		{
			// A bone the table does not hold leaves the vertex unskinned.
			if (src[i].MatrixId < boneMat3x4.size())
				boneMat3x4[src[i].MatrixId].mulSetPoint(src[i].Vertex, dst[i]);
			else
				dst[i] = src[i].Vertex;
		}
	}
}

void CShadowSkin::fillShiftedTriangles(CIndexBuffer& ib, const char* name, uint32 baseVertex) const
{
	ib.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
	if (ib.getName().empty())
		ib.setName(name);
	ib.setFormat(CIndexBuffer::Indices16);
	const uint32 n = uint32(Triangles.size());
	ib.setNumIndexes(n);
	if (n == 0)
		return;
	CIndexBufferReadWrite iba;
	ib.lock(iba);
	uint8* out = static_cast<uint8*>(iba.getPtr());
	for (uint32 i = 0; i < n; ++i)
	{
		// The sum has to stay within 65535 to fit the 16-bit format; index 10 with base 300 is
		// written as 310.
		const VXMISC::uint16 idx = VXMISC::uint16(Triangles[i] + baseVertex);
		std::memcpy(out + 2 * size_t(i), &idx, 2);
	}
}

bool CShadowSkin::getRayIntersection(const CMatrix& toRaySpace, CSkeletonModel& skeleton,
                                     const std::vector<uint32>& matrixInfs, float& dist2D, float& distZ,
                                     bool computeDist2D)
{
	// Shared scratch: the query runs on the render thread only, and only grows these.
	static std::vector<CVector> skinned;
	static std::vector<CMatrix3x4> boneMat3x4;
	// Exactly this skin's vertices; the capacity only grows, so a warm query allocates nothing.
	skinned.resize(Vertices.size());
	for (uint32 b : matrixInfs)
	{
		growTo(boneMat3x4, b);
		CMatrix m;
		// Joins the bone's matrix with toRaySpace once per bone, so that applySkin() takes each
		// vertex to ray space in a single product.
		m.setMulMatrix(toRaySpace, skeleton.getBoneSkinMatrix(b));
		boneMat3x4[b].set(m);
	}
	applySkin(skinned.data(), boneMat3x4);
	return intersectRayWithTriangles(skinned, Triangles, dist2D, distZ, computeDist2D);
}

} // namespace VX3D

// CTessBlock: the unit of clipping and drawing of a patch's tessellation (2 x 2 tiles): its
// leaf faces, far and near vertices, tile materials, bounds and the face vectors drawn for it.
// CFaceVectorAllocator: the landscape's recycled face vectors (a 32-bit triangle count, then
// three 32-bit vertex-buffer indices per triangle).
#ifndef VX3D_TESS_BLOCK_H
#define VX3D_TESS_BLOCK_H

#include <vector>

#include <xmmintrin.h>

#include "vyx/3d/tess_list.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/bsphere.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{
class CPlane;
}

namespace VX3D
{

class CPatch;
class CPatchRdrPass;
class CTessFace;
class CTessFarVertex;
class CTessNearVertex;
class CTessVertex;
class CTileMaterial;
class CLandscapeVegetableBlock;
class CFaceVectorAllocator;

// Planes of the view pyramid against which blocks are clipped.
constexpr VXMISC::uint VX3D_TESSBLOCK_NUM_CLIP_PLANE = 4;

// Four clip planes side by side, their a, b, c and d each in one register.
struct CClipPlanes4
{
	explicit CClipPlanes4(const VXMISC::CPlane planes[4]);
	__m128 A, B, C, D;
};

// What the geomorph of every frame reads of a listed far vertex, so that it loads no far vertex.
struct CFarVertexRef
{
	CTessVertex* Source;
	VXMISC::uint32 Far0Index, Far1Index;
};

// And of a listed near vertex.
struct CNearVertexRef
{
	CTessVertex* Source;
	VXMISC::uint32 TileIndex;
};

// What every frame's clip and draw read of a block fills its first cache line, what its
// geomorph reads the second.
class alignas(64) CTessBlock
{
public:
	VXMISC::uint32* Far0FaceVector = nullptr;
	VXMISC::uint32* Far1FaceVector = nullptr;
	VXMISC::CBSphere BoundingSphere;
	VXMISC::sint32 UseCount = 0;
	bool BoxEmpty = true;
	bool Clipped = true;
	bool FarOnly = false;
	bool NoFar1 = false;
	VXMISC::CAABBox BoundingBox;
	CTessList<CTessFarVertex> FarVertexList;

private:
	std::vector<CFarVertexRef> _FarVertices;
	VXMISC::uint32 _FarVerticesChanges = 0;
	bool _FarVerticesMade = false;

public:
	CTessList<CTessNearVertex> NearVertexList;

private:
	std::vector<CNearVertexRef> _NearVertices;
	VXMISC::uint32 _NearVerticesChanges = 0;
	bool _NearVerticesMade = false;

public:
	CTessList<CTessFace> FaceList;
	CTileMaterial* TileMaterials[4] = {nullptr, nullptr, nullptr, nullptr};
	VXMISC::sint32 TileMaterialCount = 0;
	VXMISC::uint32 LightMapId = 0;
	VXMISC::sint32 LightMapRefCount = 0;
	CPatchRdrPass* LightMapRdrPass = nullptr;
	// The lightmap's slot is held but its texels are not written yet (taken while the patch was
	// far); never set without a reference.
	bool LightMapPending = false;
	CLandscapeVegetableBlock* VegetableBlock = nullptr;

	CTessBlock();
	~CTessBlock();
	// A copy is a fresh block of the same patch (blocks are made in bulk when a patch needs them).
	CTessBlock(const CTessBlock& o) : CTessBlock() { _Patch = o._Patch; }
	// Assigning gives a fresh block of the other's patch (only blocks of unused patches are assigned).
	CTessBlock& operator=(const CTessBlock& o);

	void init(CPatch* patch) { _Patch = patch; }
	void setPatch(CPatch* patch) { _Patch = patch; }
	CPatch* getPatch() const { return _Patch; }

	// Inline, with the steps of CAABBox's include and extend: each face appended to a block
	// extends its box six times.
	void extendBBox(const VXMISC::CVector& p)
	{
		if (BoxEmpty)
		{
			BoxEmpty = false;
			BoundingBox.setCenter(p);
			BoundingBox.setHalfSize(VXMISC::CVector(0, 0, 0));
		}
		else
			extendBBoxOnly(p);
	}
	void extendBBoxOnly(const VXMISC::CVector& p)
	{
		VXMISC::CVector bmin = BoundingBox.getMin(), bmax = BoundingBox.getMax();
		if (bmin.x <= p.x && p.x <= bmax.x && bmin.y <= p.y && p.y <= bmax.y && bmin.z <= p.z && p.z <= bmax.z)
			return;
		bmin.minOf(bmin, p);
		bmax.maxOf(bmax, p);
		BoundingBox.setMinMax(bmin, bmax);
	}
	// Extends the box by each point in turn, bit for bit as extendBBox() one by one, the three
	// coordinates at once.
	void extendBBox(const VXMISC::CVector* const points[], size_t count);
	void updateBSphere()
	{
		BoundingSphere.Center = BoundingBox.getCenter();
		BoundingSphere.Radius = BoundingBox.getHalfSize().norm();
	}

	void resetClip() { Clipped = FarOnly = NoFar1 = false; }
	void forceClip() { Clipped = true; }
	// Against the four planes of CLandscapeGlobals::CurrentClipPlanes.
	void clip();
	// The same test against the four planes at once (each plane's distance reckoned as in clip()).
	void clip(const CClipPlanes4& planes)
	{
		const VXMISC::CVector& c = BoundingSphere.Center;
		const __m128 d = _mm_add_ps(
		    _mm_add_ps(_mm_add_ps(_mm_mul_ps(planes.A, _mm_set1_ps(c.x)), _mm_mul_ps(planes.B, _mm_set1_ps(c.y))),
		               _mm_mul_ps(planes.C, _mm_set1_ps(c.z))),
		    planes.D);
		Clipped = _mm_movemask_ps(_mm_cmpgt_ps(d, _mm_set1_ps(BoundingSphere.Radius))) != 0;
	}
	void clipFar(const VXMISC::CVector& center, float nearDist, float transition);
	bool visibleFar0() const { return !Clipped && !FarOnly; }
	bool visibleTile() const { return !Clipped && !FarOnly; }
	bool visibleFar1() const { return !Clipped && !NoFar1; }

	void createFaceVectorFar0(CFaceVectorAllocator& alloc);
	void deleteFaceVectorFar0(CFaceVectorAllocator& alloc);
	void refillFaceVectorFar0();
	void createFaceVectorFar1(CFaceVectorAllocator& alloc);
	void deleteFaceVectorFar1(CFaceVectorAllocator& alloc);
	void refillFaceVectorFar1();
	// The far face vectors a patch's far levels ask for (made, not filled when fill is false).
	void createFaceVectorsFar(CFaceVectorAllocator& alloc, bool far0, bool far1, bool fill);
	// Fills the Far0 (Far1) face vectors the blocks hold where far0 (far1), their face lists walked
	// side by side, so that the faces of several lists are fetched at once.
	static void fillFaceVectorsFar(CTessBlock* const* blocks, size_t count, bool far0 = true, bool far1 = true);
	// The most blocks fillFaceVectorsFar takes.
	static constexpr size_t MaxFarFills = 8;
	void createFaceVectorTile(CFaceVectorAllocator& alloc);
	void deleteFaceVectorTile(CFaceVectorAllocator& alloc);
	void refillFaceVectorTile();

	// The far vertices in list order, kept for the geomorph of every frame, which walks them
	// without waiting on each link; made again once the list has changed or farVerticesChanged()
	// was called. Inline: the geomorph asks for it for every block of every frame.
	const std::vector<CFarVertexRef>& farVertices()
	{
		if (!_FarVerticesMade || _FarVerticesChanges != FarVertexList.Changes)
			remakeFarVertices();
		return _FarVertices;
	}
	// A listed far vertex took another source or other buffer slots.
	void farVerticesChanged() { _FarVerticesMade = false; }
	// The same for the near vertices.
	const std::vector<CNearVertexRef>& nearVertices()
	{
		if (!_NearVerticesMade || _NearVerticesChanges != NearVertexList.Changes)
			remakeNearVertices();
		return _NearVertices;
	}
	void nearVerticesChanged() { _NearVerticesMade = false; }
	// The copies while they hold their lists as they stand, else null: a walk of one stands for a
	// walk of its list, and a copy whose slots are written as its list's are stays current.
	std::vector<CFarVertexRef>* currentFarVertices()
	{
		return _FarVerticesMade && _FarVerticesChanges == FarVertexList.Changes ? &_FarVertices : nullptr;
	}
	std::vector<CNearVertexRef>* currentNearVertices()
	{
		return _NearVerticesMade && _NearVerticesChanges == NearVertexList.Changes ? &_NearVertices : nullptr;
	}
	// The start of the copy, as it stands, into the cache.
	void prefetchFarVertices() const
	{
		if (!_FarVertices.empty())
			__builtin_prefetch(_FarVertices.data());
	}

	// Nothing when already listed; otherwise goes right after root and drops its face vectors.
	void appendToModifyList(CTessBlock& root, CFaceVectorAllocator& alloc);
	void removeFromModifyList();
	bool isInModifyList() const { return _ModifyPrev != nullptr; }
	// On the root: the first block to rebuild.
	CTessBlock* getNextToModify() const { return _ModifyNext; }

private:
	void remakeFarVertices();
	void remakeNearVertices();

	CPatch* _Patch = nullptr;
	CTessBlock* _ModifyPrev = nullptr;
	CTessBlock* _ModifyNext = nullptr;
};

class CFaceVectorAllocator
{
public:
	enum
	{
		NumLists = 33
	};

	CFaceVectorAllocator() = default;
	~CFaceVectorAllocator() { purge(); }
	CFaceVectorAllocator(const CFaceVectorAllocator&) = delete;
	CFaceVectorAllocator& operator=(const CFaceVectorAllocator&) = delete;

	// Room for 2^ceilLog2(n) triangles; the first word holds n.
	VXMISC::uint32* createFaceVector(VXMISC::uint32 numTris);
	void deleteFaceVector(VXMISC::uint32* fv);
	// Frees every block kept for reuse.
	void purge();

	// The list a count goes to, and the bytes of one of its blocks.
	static VXMISC::uint listOf(VXMISC::uint32 numTris);
	static size_t blockBytes(VXMISC::uint list);
	VXMISC::uint32 getNumFree(VXMISC::uint list) const;

	// Blocks up to this size are cut from large pages of the allocator's own, which every frame's
	// render walks; bigger ones come from the global allocator.
	static constexpr size_t MaxCutBytes = size_t(64) << 10;

private:
	VXMISC::uint32* _Free[NumLists] = {};
	// The large pages the blocks are cut from, and what is left of the last one.
	std::vector<void*> _Pages;
	VXMISC::uint8* _Cut = nullptr;
	size_t _CutLeft = 0;
};

} // namespace VX3D

#endif

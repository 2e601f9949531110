/*
 * Keeps a tessellated block ready for drawing: its bounds, clip flags, array copies of its vertex
 * lists and index arrays called face vectors. A face vector holds the triangle count in element 0
 * and then three vertex indices for each triangle. CFaceVectorAllocator hands them out from free
 * lists sorted by power of two capacity. They are created from the face lists, can be refilled
 * while the face count stays the same, and go back to the allocator when the block enters the
 * modify list.
 */
#include "vyx/3d/tess_block.h"

#include <emmintrin.h>
#include <new>

#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/tessellation.h"
#include "vyx/misc/block_memory.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/vector_lanes.h"

using namespace VXMISC;

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// Tess blocks.

CTessBlock::CTessBlock()
{
	BoundingBox.setCenter(CVector(0, 0, 0));
	BoundingBox.setHalfSize(CVector(0, 0, 0));
}

CTessBlock::~CTessBlock()
{
	if (isInModifyList())
		removeFromModifyList();
	vxassert(LightMapRefCount==0);
}

// Takes over just the patch of the other block and puts the members below back to an empty state.
// The face vector pointers are dropped without going to an allocator, so the vectors have to be
// given back beforehand.
CTessBlock& CTessBlock::operator=(const CTessBlock& o)
{
	if (this == &o)
		return *this;
	removeFromModifyList();
	vxassert(LightMapRefCount == 0 && UseCount == 0);
	Far0FaceVector = Far1FaceVector = nullptr;
	BoundingBox.setCenter(CVector(0, 0, 0));
	BoundingBox.setHalfSize(CVector(0, 0, 0));
	BoundingSphere = CBSphere();
	BoxEmpty = Clipped = true;
	FarOnly = NoFar1 = false;
	FarVertexList.clear();
	NearVertexList.clear();
	FaceList.clear();
	for (CTileMaterial*& tm : TileMaterials)
		tm = nullptr;
	UseCount = TileMaterialCount = LightMapRefCount = 0;
	LightMapId = 0;
	LightMapRdrPass = nullptr;
	VegetableBlock = nullptr;
	_Patch = o._Patch;
	return *this;
}

static_assert(sizeof(CPlane) == 4 * sizeof(float), "a plane is its a, b, c and d");

CClipPlanes4::CClipPlanes4(const CPlane planes[4])
{
	// Each load takes the a, b, c and d of one plane. The transpose turns these rows into columns,
	// so A ends up with the four a's, B with the four b's and so on, ready for testing one point
	// against four planes at once.
	A = _mm_loadu_ps(&planes[0].a);
	B = _mm_loadu_ps(&planes[1].a);
	C = _mm_loadu_ps(&planes[2].a);
	D = _mm_loadu_ps(&planes[3].a);
	_MM_TRANSPOSE4_PS(A, B, C, D);
}

void CTessBlock::extendBBox(const CVector* const points[], size_t count)
{
	if (count == 0)
		return;
	// The box's centre and half size in lanes, each step the one extendBBox() takes: the same
	// operations on each coordinate (minima and maxima chosen as minOf() and maxOf() choose, NaN
	// included), the fourth lane 0 throughout.
	size_t i = 0;
	__m128 centre, half;
	// Read before BoxEmpty is lowered: a first point has to be stored even if no later point grows
	// the box.
	bool changed = BoxEmpty;
	if (BoxEmpty)
	{
		BoxEmpty = false;
		centre = lanesOf(*points[i++]);
		half = _mm_setzero_ps();
	}
	else
	{
		centre = lanesOf(BoundingBox.getCenter());
		half = lanesOf(BoundingBox.getHalfSize());
	}
	__m128 lo = _mm_sub_ps(centre, half), hi = _mm_add_ps(centre, half);
	for (; i < count; ++i)
	{
		const __m128 p = lanesOf(*points[i]);
		// The fourth lane compares 0 with 0 and passes, so 15 means inside on all three axes. A
		// NaN fails the test, and the min and max below then return their second operand, the old
		// bound.
		if (_mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(lo, p), _mm_cmple_ps(p, hi))) == 15)
			continue;
		const __m128 newLo = _mm_min_ps(p, lo), newHi = _mm_max_ps(p, hi);
		// With x from 0 to 2 and a point at x = 4, centre becomes 2 and half 2. lo and hi are then
		// taken from these rounded values rather than from newLo and newHi, as if the box had been
		// stored and read back.
		centre = _mm_mul_ps(_mm_add_ps(newLo, newHi), _mm_set1_ps(0.5f));
		half = _mm_sub_ps(newHi, centre);
		lo = _mm_sub_ps(centre, half);
		hi = _mm_add_ps(centre, half);
		changed = true;
	}
	if (changed)
	{
		BoundingBox.setCenter(vectorOf(centre));
		BoundingBox.setHalfSize(vectorOf(half));
	}
}

void CTessBlock::clip()
{
	Clipped = false;
	// The planes face outwards, so the block is clipped once its sphere lies wholly beyond any one
	// of them. A sphere out of view but not wholly beyond a single plane still counts as visible.
	for (uint i = 0; i < VX3D_TESSBLOCK_NUM_CLIP_PLANE; ++i)
		if (CLandscapeGlobals::CurrentClipPlanes[i] * BoundingSphere.Center > BoundingSphere.Radius)
		{
			Clipped = true;
			break;
		}
}

void CTessBlock::clipFar(const CVector& center, float nearDist, float transition)
{
	const float d = (center - BoundingSphere.Center).norm();
	// The sphere spans distances d - Radius to d + Radius. With d = 50, Radius = 5 and transition
	// = 4, nearDist = 40 sets FarOnly (40 < 45) and nearDist = 60 sets NoFar1 (56 > 55). The flags
	// are raised here but never lowered.
	if (nearDist < d - BoundingSphere.Radius)
		FarOnly = true;
	else if (nearDist - transition > d + BoundingSphere.Radius)
		NoFar1 = true;
}

void CTessBlock::remakeFarVertices()
{
	_FarVertices.clear();
	for (CTessFarVertex* fv = FarVertexList.Root; fv; fv = CTessList<CTessFarVertex>::next(fv))
		_FarVertices.push_back({fv->Source, fv->Far0Index, fv->Far1Index});
	_FarVerticesMade = true;
	// The list's change count is kept with the copy, so that comparing the two tells whether the
	// copy is out of date.
	_FarVerticesChanges = FarVertexList.Changes;
}

void CTessBlock::remakeNearVertices()
{
	_NearVertices.clear();
	for (CTessNearVertex* nv = NearVertexList.Root; nv; nv = CTessList<CTessNearVertex>::next(nv))
		_NearVertices.push_back({nv->Source, nv->TileIndex});
	_NearVerticesMade = true;
	_NearVerticesChanges = NearVertexList.Changes;
}

namespace
{

// The Far0 and (or) Far1 indices of the three far vertices of each face of the list, into far0
// and far1 where given. While a face is read, the far vertices of the next one and the link and
// far vertex pointers of the one after are fetched.
void fillFar(uint32* far0, uint32* far1, const CTessList<CTessFace>& faces)
{
	uint32* dst0 = far0 ? far0 + 1 : nullptr;
	uint32* dst1 = far1 ? far1 + 1 : nullptr;
	for (const CTessFace* f = faces.Root; f; f = CTessList<CTessFace>::next(f))
	{
		if (const CTessFace* n1 = CTessList<CTessFace>::next(f))
		{
			for (const CTessFarVertex* v : {n1->FVBase, n1->FVLeft, n1->FVRight})
				__builtin_prefetch(v);
			if (const CTessFace* n2 = CTessList<CTessFace>::next(n1))
			{
				__builtin_prefetch(n2);
				__builtin_prefetch(&n2->FVRight);
			}
		}
		const CTessFarVertex* v[3] = {f->FVBase, f->FVLeft, f->FVRight};
		if (dst0)
		{
			*dst0++ = v[0]->Far0Index;
			*dst0++ = v[1]->Far0Index;
			*dst0++ = v[2]->Far0Index;
		}
		if (dst1)
		{
			*dst1++ = v[0]->Far1Index;
			*dst1++ = v[1]->Far1Index;
			*dst1++ = v[2]->Far1Index;
		}
	}
}

} // namespace

void CTessBlock::createFaceVectorFar0(CFaceVectorAllocator& alloc)
{
	vxassert(Far0FaceVector==NULL);
	if (FaceList.empty())
		return;
	Far0FaceVector = alloc.createFaceVector(uint32(FaceList.size()));
	refillFaceVectorFar0();
}

void CTessBlock::deleteFaceVectorFar0(CFaceVectorAllocator& alloc)
{
	if (Far0FaceVector)
	{
		alloc.deleteFaceVector(Far0FaceVector);
		Far0FaceVector = nullptr;
	}
}

// The vector must have been created for the present number of faces: the fill goes by the list,
// not by the count in element 0.
void CTessBlock::refillFaceVectorFar0()
{
	if (FaceList.empty())
		return;
	vxassert(Far0FaceVector!=NULL);
	if (Far0FaceVector)
		fillFar(Far0FaceVector, nullptr, FaceList);
}

void CTessBlock::createFaceVectorFar1(CFaceVectorAllocator& alloc)
{
	vxassert(Far1FaceVector==NULL);
	if (FaceList.empty())
		return;
	Far1FaceVector = alloc.createFaceVector(uint32(FaceList.size()));
	refillFaceVectorFar1();
}

void CTessBlock::deleteFaceVectorFar1(CFaceVectorAllocator& alloc)
{
	if (Far1FaceVector)
	{
		alloc.deleteFaceVector(Far1FaceVector);
		Far1FaceVector = nullptr;
	}
}

void CTessBlock::refillFaceVectorFar1()
{
	if (FaceList.empty())
		return;
	vxassert(Far1FaceVector!=NULL);
	if (Far1FaceVector)
		fillFar(nullptr, Far1FaceVector, FaceList);
}

// Fills both vectors in one walk of the list. With fill false the count is set but the indices
// stay unwritten until fillFaceVectorsFar() or a refill.
void CTessBlock::createFaceVectorsFar(CFaceVectorAllocator& alloc, bool far0, bool far1, bool fill)
{
	vxassert(!far0 || Far0FaceVector==NULL);
	vxassert(!far1 || Far1FaceVector==NULL);
	if (FaceList.empty())
		return;
	if (far0)
		Far0FaceVector = alloc.createFaceVector(uint32(FaceList.size()));
	if (far1)
		Far1FaceVector = alloc.createFaceVector(uint32(FaceList.size()));
	if (fill && (far0 || far1))
		fillFar(far0 ? Far0FaceVector : nullptr, far1 ? Far1FaceVector : nullptr, FaceList);
}

// Walks several lists in turn, so that the fetches for one list can complete while the others are
// worked on. One call takes on at most MaxFarFills lists, so larger sets have to be split by the
// caller.
void CTessBlock::fillFaceVectorsFar(CTessBlock* const* blocks, size_t count, bool far0, bool far1)
{
	// One walk a list: the face to read next, whose line was fetched a round ago, and the face
	// read in the last round, whose far vertices were fetched then and are written now.
	struct CWalk
	{
		const CTessFace* Next;
		const CTessFace* Read;
		uint32* Dst0;
		uint32* Dst1;
	};
	CWalk walks[MaxFarFills];
	size_t live = 0;
	for (size_t i = 0; i < count && live < MaxFarFills; ++i)
	{
		CTessBlock& b = *blocks[i];
		uint32* dst0 = far0 && b.Far0FaceVector ? b.Far0FaceVector + 1 : nullptr;
		uint32* dst1 = far1 && b.Far1FaceVector ? b.Far1FaceVector + 1 : nullptr;
		if (b.FaceList.empty() || (!dst0 && !dst1))
			continue;
		walks[live++] = {b.FaceList.Root, nullptr, dst0, dst1};
		__builtin_prefetch(b.FaceList.Root);
		__builtin_prefetch(&b.FaceList.Root->FVRight);
	}
	const auto write = [](CWalk& w)
	{
		const CTessFace* f = w.Read;
		const CTessFarVertex* v[3] = {f->FVBase, f->FVLeft, f->FVRight};
		if (w.Dst0)
		{
			*w.Dst0++ = v[0]->Far0Index;
			*w.Dst0++ = v[1]->Far0Index;
			*w.Dst0++ = v[2]->Far0Index;
		}
		if (w.Dst1)
		{
			*w.Dst1++ = v[0]->Far1Index;
			*w.Dst1++ = v[1]->Far1Index;
			*w.Dst1++ = v[2]->Far1Index;
		}
	};
	while (live > 0)
		for (size_t i = 0; i < live;)
		{
			CWalk& w = walks[i];
			// A list of faces A and B takes three rounds: fetch A's vertices; write A and fetch
			// B's; write B and finish.
			if (w.Read)
				write(w);
			const CTessFace* f = w.Next;
			if (!f)
			{
				// Done: the last walk takes its place.
				w = walks[--live];
				// i stays put, so the walk moved into this slot still gets its turn in this round.
				continue;
			}
			for (const CTessFarVertex* v : {f->FVBase, f->FVLeft, f->FVRight})
				__builtin_prefetch(v);
			if (const CTessFace* n = CTessList<CTessFace>::next(f))
			{
				__builtin_prefetch(n);
				__builtin_prefetch(&n->FVRight);
			}
			w.Read = f;
			w.Next = CTessList<CTessFace>::next(f);
			++i;
		}
}

void CTessBlock::createFaceVectorTile(CFaceVectorAllocator& alloc)
{
	for (CTileMaterial* tm : TileMaterials)
	{
		if (!tm)
			continue;
		for (uint pass = 0; pass < VX3D_MAX_TILE_FACE; ++pass)
			if (!tm->TileFaceList[pass].empty())
			{
				vxassert(tm->TileFaceVectors[pass] == NULL);
				if (!tm->TileFaceVectors[pass])
					tm->TileFaceVectors[pass] = alloc.createFaceVector(uint32(tm->TileFaceList[pass].size()));
			}
	}
	refillFaceVectorTile();
}

void CTessBlock::deleteFaceVectorTile(CFaceVectorAllocator& alloc)
{
	for (CTileMaterial* tm : TileMaterials)
	{
		if (!tm)
			continue;
		for (uint32*& fv : tm->TileFaceVectors)
			if (fv)
			{
				alloc.deleteFaceVector(fv);
				fv = nullptr;
			}
	}
}

void CTessBlock::refillFaceVectorTile()
{
	for (CTileMaterial* tm : TileMaterials)
	{
		if (!tm)
			continue;
		for (uint pass = 0; pass < VX3D_MAX_TILE_FACE; ++pass)
		{
			const CTessList<CTileFace>& list = tm->TileFaceList[pass];
			if (list.empty())
				continue;
			uint32* faceVector = tm->TileFaceVectors[pass];
			vxassert(faceVector!=NULL);
			if (!faceVector)
				continue;
			uint32* dst = faceVector + 1;
			for (const CTileFace* tf = list.Root; tf; tf = CTessList<CTileFace>::next(tf))
			{
				*dst++ = tf->V[0]->TileIndex;
				*dst++ = tf->V[1]->TileIndex;
				*dst++ = tf->V[2]->TileIndex;
			}
		}
	}
}

void CTessBlock::appendToModifyList(CTessBlock& root, CFaceVectorAllocator& alloc)
{
	if (isInModifyList())
		return;
	// root acts as the head of the list. Blocks go in right behind it, so a linked block has a
	// non-null _ModifyPrev and removal needs no special case for the first one.
	_ModifyPrev = &root;
	_ModifyNext = root._ModifyNext;
	if (_ModifyNext)
		_ModifyNext->_ModifyPrev = this;
	root._ModifyNext = this;
	// The vectors are sized for the present faces, so they go back before the face lists change.
	deleteFaceVectorFar0(alloc);
	deleteFaceVectorFar1(alloc);
	deleteFaceVectorTile(alloc);
}

void CTessBlock::removeFromModifyList()
{
	if (_ModifyPrev)
		_ModifyPrev->_ModifyNext = _ModifyNext;
	if (_ModifyNext)
		_ModifyNext->_ModifyPrev = _ModifyPrev;
	_ModifyPrev = _ModifyNext = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Face vectors.

uint CFaceVectorAllocator::listOf(uint32 numTris)
{
	// Finds the smallest k with 2^k >= numTris: 0 and 1 give 0, 5 gives 3. The 64-bit shift lets k
	// reach 32 for counts above 2^31.
	uint k = 0;
	while (k < 32 && (uint64(1) << k) < numTris)
		++k;
	return k;
}

size_t CFaceVectorAllocator::blockBytes(uint list)
{
	// 4 bytes for the count and 12 for the indices of each triangle: list 3 has room for 8
	// triangles in 4 + 96 = 100 bytes.
	return 4 + 12 * (size_t(1) << list);
}

uint32* CFaceVectorAllocator::createFaceVector(uint32 numTris)
{
	const uint k = listOf(numTris);
	if (!_Free[k])
	{
		const size_t bytes = blockBytes(k);
		uint32* block;
		if (bytes <= MaxCutBytes)
		{
			// Cut on 16 bytes, as the global allocator aligns.
			const size_t cut = (bytes + 15) & ~size_t(15);
			if (_CutLeft < cut)
			{
				// Room for the pointer is made first, so that push_back() cannot throw and lose
				// the page just allocated.
				_Pages.reserve(_Pages.size() + 1);
				_Pages.push_back(allocateLargePages(LargePage));
				_Cut = static_cast<uint8*>(_Pages.back());
				_CutLeft = LargePage;
			}
			block = reinterpret_cast<uint32*>(_Cut);
			_Cut += cut;
			_CutLeft -= cut;
		}
		else
			block = static_cast<uint32*>(::operator new(bytes));
		*reinterpret_cast<uint32**>(block) = nullptr;
		// The link needs a pointer's room: the smallest block (16 bytes) has it.
		_Free[k] = block;
	}
	uint32* fv = _Free[k];
	// The link has to be read before the count is written, as both lie at the start of the block.
	_Free[k] = *reinterpret_cast<uint32**>(fv);
	fv[0] = numTris;
	return fv;
}

void CFaceVectorAllocator::deleteFaceVector(uint32* fv)
{
	if (!fv)
		return;
	// The count picks the free list, so users must leave element 0 as createFaceVector() set it.
	// The memory is kept for reuse until purge().
	const uint k = listOf(fv[0]);
	*reinterpret_cast<uint32**>(fv) = _Free[k];
	_Free[k] = fv;
}

void CFaceVectorAllocator::purge()
{
	// Vectors cut from pages must have been given back by now, since the pages are freed whole.
	// Larger blocks were allocated singly and are deleted singly. The pages go last because free
	// list links lie inside them.
	for (uint k = 0; k < NumLists; ++k)
		for (uint32*& head = _Free[k]; head;)
		{
			uint32* next = *reinterpret_cast<uint32**>(head);
			if (blockBytes(k) > MaxCutBytes)
				::operator delete(head);
			head = next;
		}
	for (void* page : _Pages)
		freeLargePages(page);
	_Pages.clear();
	_Cut = nullptr;
	_CutLeft = 0;
}

uint32 CFaceVectorAllocator::getNumFree(uint list) const
{
	uint32 n = 0;
	if (list < NumLists)
		for (uint32* p = _Free[list]; p; p = *reinterpret_cast<uint32**>(p))
			++n;
	return n;
}

} // namespace VX3D

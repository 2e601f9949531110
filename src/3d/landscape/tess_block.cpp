#include "vyx/3d/tess_block.h"

#include <new>

#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/tessellation.h"
#include "vyx/misc/block_memory.h"
#include "vyx/misc/debug.h"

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

void CTessBlock::extendBBox(const CVector& p)
{
	if (BoxEmpty)
	{
		BoxEmpty = false;
		BoundingBox.setCenter(p);
		BoundingBox.setHalfSize(CVector(0, 0, 0));
	}
	else
		extendBBoxOnly(p);
}

void CTessBlock::extendBBoxOnly(const CVector& p)
{
	if (!BoundingBox.include(p))
		BoundingBox.extend(p);
}

void CTessBlock::updateBSphere()
{
	BoundingSphere.Center = BoundingBox.getCenter();
	BoundingSphere.Radius = BoundingBox.getHalfSize().norm();
}

void CTessBlock::clip()
{
	Clipped = false;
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
	if (nearDist < d - BoundingSphere.Radius)
		FarOnly = true;
	else if (nearDist - transition > d + BoundingSphere.Radius)
		NoFar1 = true;
}

const std::vector<CFarVertexRef>& CTessBlock::farVertices()
{
	if (!_FarVerticesMade || _FarVerticesChanges != FarVertexList.Changes)
	{
		_FarVertices.clear();
		for (CTessFarVertex* fv = FarVertexList.Root; fv; fv = CTessList<CTessFarVertex>::next(fv))
			_FarVertices.push_back({fv->Source, fv->Far0Index, fv->Far1Index});
		_FarVerticesMade = true;
		_FarVerticesChanges = FarVertexList.Changes;
	}
	return _FarVertices;
}

const std::vector<CNearVertexRef>& CTessBlock::nearVertices()
{
	if (!_NearVerticesMade || _NearVerticesChanges != NearVertexList.Changes)
	{
		_NearVertices.clear();
		for (CTessNearVertex* nv = NearVertexList.Root; nv; nv = CTessList<CTessNearVertex>::next(nv))
			_NearVertices.push_back({nv->Source, nv->TileIndex});
		_NearVerticesMade = true;
		_NearVerticesChanges = NearVertexList.Changes;
	}
	return _NearVertices;
}

namespace
{

// The Far0 or Far1 indices of the three far vertices of each face of the list. While a face is
// read, the far vertices of the next one and the next one after are fetched.
template <bool Far1> void fillFar(uint32* fv, const CTessList<CTessFace>& faces)
{
	uint32* dst = fv + 1;
	for (const CTessFace* f = faces.Root; f; f = CTessList<CTessFace>::next(f))
	{
		if (const CTessFace* n1 = CTessList<CTessFace>::next(f))
		{
			for (const CTessFarVertex* v : {n1->FVBase, n1->FVLeft, n1->FVRight})
				__builtin_prefetch(v);
			if (const CTessFace* n2 = CTessList<CTessFace>::next(n1))
				__builtin_prefetch(n2);
		}
		*dst++ = Far1 ? f->FVBase->Far1Index : f->FVBase->Far0Index;
		*dst++ = Far1 ? f->FVLeft->Far1Index : f->FVLeft->Far0Index;
		*dst++ = Far1 ? f->FVRight->Far1Index : f->FVRight->Far0Index;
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

void CTessBlock::refillFaceVectorFar0()
{
	if (FaceList.empty())
		return;
	vxassert(Far0FaceVector!=NULL);
	if (Far0FaceVector)
		fillFar<false>(Far0FaceVector, FaceList);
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
		fillFar<true>(Far1FaceVector, FaceList);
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
	_ModifyPrev = &root;
	_ModifyNext = root._ModifyNext;
	if (_ModifyNext)
		_ModifyNext->_ModifyPrev = this;
	root._ModifyNext = this;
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
	uint k = 0;
	while (k < 32 && (uint64(1) << k) < numTris)
		++k;
	return k;
}

size_t CFaceVectorAllocator::blockBytes(uint list)
{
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
	_Free[k] = *reinterpret_cast<uint32**>(fv);
	fv[0] = numTris;
	return fv;
}

void CFaceVectorAllocator::deleteFaceVector(uint32* fv)
{
	if (!fv)
		return;
	const uint k = listOf(fv[0]);
	*reinterpret_cast<uint32**>(fv) = _Free[k];
	_Free[k] = fv;
}

void CFaceVectorAllocator::purge()
{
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

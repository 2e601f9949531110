// The patch's tess blocks and render lists, its far levels, vertex-buffer entries and face
// vectors, and the triangles it appends to the landscape's passes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>

#include <emmintrin.h>

#include "vyx/3d/bezier_patch.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/patchdlm_context.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

using G = CLandscapeGlobals;

// Casts the untyped Next link of a list node back to the node's own type, so T must be the type
// that was put in the list.
template <class T> T* nextOf(const T* node)
{
	return static_cast<T*>(node->Next);
}

// The destination is a byte pointer because callers add a vertex's offset in bytes to an attribute
// pointer; two floats, 8 bytes, are written.
void writeFloat2(uint8* p, float u, float v)
{
	float* f = reinterpret_cast<float*>(p);
	f[0] = u;
	f[1] = v;
}

void writeVector(uint8* p, const CVector& v)
{
	float* f = reinterpret_cast<float*>(p);
	f[0] = v.x;
	f[1] = v.y;
	f[2] = v.z;
}

// Lanes 0 to 2.
void writeVector(uint8* p, __m128 v)
{
	// Exactly 12 bytes are written: lanes 0 and 1 by the first store, then lane 2, brought down to
	// the low place by movehl. A plain 16-byte store would run over the 4 bytes after the vector,
	// which may hold another attribute.
	float* f = reinterpret_cast<float*>(p);
	_mm_storel_pi(reinterpret_cast<__m64*>(f), v);
	_mm_store_ss(f + 2, _mm_movehl_ps(v, v));
}

// The indices of a face vector's n triangles to dst, in 16-byte moves: most vectors hold a few
// triangles, for which a call of the library's copy costs more than the copy. The last move may
// overlap the one before; nothing outside the n triangles is read or written.
void copyFaceIndices(const uint32* fv, uint32 n, uint32* dst)
{
	// A face vector starts with its triangle count, followed by three indices per triangle, so the
	// indices begin one word in.
	const uint32* src = fv + 1;
	const size_t words = size_t(3) * n;
	const auto move4 = [&](size_t at)
	{
		_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at),
		                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at)));
	};
	// With fewer than 4 words, the closing move at words - 4 would wrap below zero, so these are
	// copied singly.
	if (words < 4)
	{
		// No triangle or one.
		for (size_t k = 0; k < words; ++k)
			dst[k] = src[k];
		return;
	}
	// The test is strict so that the closing move has at least one word left to copy. For 2
	// triangles there are 6 words: the loop moves words 0 to 3, then the last move takes words 2
	// to 5. For 4 triangles there are 12 words: moves at 0 and 4, then the last at 8 with no
	// overlap.
	size_t k = 0;
	for (; k + 4 < words; k += 4)
		move4(k);
	move4(words - 4);
}

// Append one face vector to the pass triangle array.
void appendFaceVector(const uint32* fv, uint32& profile)
{
	// A null vector adds nothing, neither triangles nor profile counts.
	if (!fv)
		return;
	const uint32 n = fv[0];
	// With no array to write to, the indices are skipped while the position and the counts still
	// advance by the same amounts.
	if (G::PassTriCurPtr)
	{
		copyFaceIndices(fv, n, G::PassTriCurPtr);
		G::PassTriCurPtr += 3 * n;
	}
	G::PassTriWritePosition += 3 * n;
	G::PassTriCount += n;
	profile += n;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Tess blocks.

void CPatch::addRefTessBlocks()
{
	// Faces, far vertices inside a block, near vertices and tile materials take one reference
	// apiece through here; the first one builds the blocks. They are sized only while the vector
	// is empty, so the Block pointers kept by vertices stay valid as long as a reference is held.
	++TessBlockRefCount;
	if (!TessBlocks.empty())
		return;
	const uint os = OrderS / 2, ot = OrderT / 2;
	vxassert(os>0);
	vxassert(ot>0);
	// One block covers 2 by 2 tiles, so a patch of 16 by 8 tiles gets 8 * 4 = 32 blocks.
	TessBlocks.resize(size_t(os) * ot);
	for (CTessBlock& b : TessBlocks)
		b.setPatch(this);
	createVegetableClipBlocks();
	if (CLandscape* land = getLandscape())
		land->linkPatchToNearRing(this);
}

// Gives back one reference, and the last one destroys the blocks. A caller must therefore be done
// with its CTessBlock pointer before this call.
void CPatch::decRefTessBlocks()
{
	--TessBlockRefCount;
	if (TessBlockRefCount == 0)
		clearTessBlocks();
	vxassert(TessBlockRefCount>=0);
	if (TessBlockRefCount < 0)
		TessBlockRefCount = 0;
}

// Drops the blocks whatever the count says and sets it to 0. The vegetation clip blocks and the
// near ring link, both made along with the blocks, go first; a patch without a zone skips that
// part.
void CPatch::clearTessBlocks()
{
	if (Zone)
	{
		deleteVegetableClipBlocks();
		if (CLandscape* land = getLandscape())
			land->unlinkPatchFromNearRing(this);
	}
	TessBlockRefCount = 0;
	TessBlocks.clear();
}

// Inserts this patch just before patchNext in a circular, doubly linked ring. An unlinked patch
// points to itself both ways, so patchNext must already have a valid predecessor link, if only to
// itself.
void CPatch::linkBeforeNearUL(CPatch* patchNext)
{
	vxassert(patchNext);
	if (!patchNext || patchNext == this)
		return;
	// Taken out of its present place first, or its old neighbours would go on pointing at it. For
	// a patch linked to itself this changes nothing.
	if (_ULNearPrec && _ULNearNext)
		unlinkNearUL();
	_ULNearNext = patchNext;
	_ULNearPrec = patchNext->_ULNearPrec;
	patchNext->_ULNearPrec = this;
	_ULNearPrec->_ULNearNext = this;
}

void CPatch::unlinkNearUL()
{
	// Links that were never set are turned into a ring of one, which makes a repeated unlink
	// harmless.
	if (!_ULNearPrec || !_ULNearNext)
	{
		_ULNearPrec = _ULNearNext = this;
		return;
	}
	_ULNearPrec->_ULNearNext = _ULNearNext;
	_ULNearNext->_ULNearPrec = _ULNearPrec;
	_ULNearPrec = _ULNearNext = this;
}

// Called only on a render clipped patch: the master block's vertices then hold no buffer slots
// that emptying the lists would lose. Near vertices are never put in the master block, hence the
// last check.
void CPatch::resetMasterBlock()
{
	vxassert(isRenderClipped());
	MasterBlock.FarVertexList.clear();
	MasterBlock.FaceList.clear();
	NumRenderableFaces = 0;
	vxassert(MasterBlock.NearVertexList.size()==0);
}

// Finds the block from a point inside the face: the middle of the left and right corners, averaged
// with the base. Corners may lie on a block border, this point does not for a face within one
// block. With OrderS 16, S of left 4096, right 6144 and base 4096 gives 4608, and 4608 * 8 >> 15
// is column 1.
uint CPatch::getNumTessBlock(const CTessFace* face) const
{
	const uint s = (((uint(face->ParamLeft.S) + face->ParamRight.S) >> 1) + face->ParamBase.S) >> 1;
	const uint t = (((uint(face->ParamLeft.T) + face->ParamRight.T) >> 1) + face->ParamBase.T) >> 1;
	const uint os = OrderS / 2;
	return ((s * os) >> 15) + ((t * (OrderT / 2)) >> 15) * os;
}

void CPatch::prefetchTessBlockOf(const CTessFace* face) const
{
	const uint i = getNumTessBlock(face);
	if (i >= TessBlocks.size())
		return;
	const char* p = reinterpret_cast<const char*>(&TessBlocks[i]);
	// The block may span several cache lines, so one address is fetched for every 64 bytes of it.
	for (size_t at = 0; at < sizeof(CTessBlock); at += 64)
		__builtin_prefetch(p + at);
}

// Sorts a parameter point by its place on the block grid: placement 0 is a block corner, 1 the
// inside of a block, 2 an edge. With 8 columns, S 4096 gives 32768, whose low 15 bits are zero, so
// it lies on a column border. The index is meant for placement 1 only: S 0x8000 gives column 8,
// one past the last.
void CPatch::getNumTessBlock(const CParamCoord& pc, int& placement, uint& index) const
{
	const uint32 ps = uint32(pc.S) * (OrderS / 2);
	const uint32 pt = uint32(pc.T) * (OrderT / 2);
	const bool onCol = (ps & 0x7FFF) == 0, onRow = (pt & 0x7FFF) == 0;
	index = (ps >> 15) + (pt >> 15) * (OrderS / 2);
	placement = onCol && onRow ? 0 : (!onCol && !onRow ? 1 : 2);
}

// The block holding tile (ts, tt), and the tile's place among the block's four. With OrderS 16,
// tile (5, 3) gives block 2 + 1 * 8 = 10 and slot 2 + 1 = 3.
void CPatch::computeTileSlot(uint& block, uint& slot, uint ts, uint tt) const
{
	block = ts / 2 + (tt / 2) * (OrderS / 2);
	slot = ((tt & 1) << 1) | (ts & 1);
}

// Queues the block so that its face vectors are made again later, once however many faces change.
// A render clipped patch is left out, since updateRenderClipVB makes its vectors anew when it
// returns.
void CPatch::markTessBlockFaceVectorDirty(CTessBlock* block)
{
	if (!block || isRenderClipped() || block->isInModifyList())
		return;
	if (CLandscape* land = getLandscape())
		block->appendToModifyList(land->getTessBlockModificationRoot(), land->getFaceVectorAllocator());
}

// ---------------------------------------------------------------------------------------------
// Render lists.

void CPatch::appendFaceToRenderList(CTessFace* face)
{
	++NumRenderableFaces;
	// Coarse faces go to the master block and take no reference on the tess blocks.
	// removeFaceFromRenderList makes the same test, so the face's level and TessBlockLimitLevel
	// must not change while it is listed.
	if (sint32(face->Level) < TessBlockLimitLevel)
	{
		MasterBlock.FaceList.append(face);
		++MasterBlock.UseCount;
		markTessBlockFaceVectorDirty(&MasterBlock);
		return;
	}
	addRefTessBlocks();
	CTessBlock* b = tessBlockOf(getNumTessBlock(face));
	if (!b)
		return;
	b->FaceList.append(face);
	++b->UseCount;
	markTessBlockFaceVectorDirty(b);
	// Both ends of the geomorph go into the box, because a vertex is drawn somewhere between its
	// start and end positions. The box only grows here, and removing a face does not shrink it.
	const CVector* const corners[6] = {&face->VBase->EndPos,   &face->VLeft->EndPos,   &face->VRight->EndPos,
	                                   &face->VBase->StartPos, &face->VLeft->StartPos, &face->VRight->StartPos};
	b->extendBBox(corners, 6);
	b->updateBSphere();
	if (face->TileMaterial)
		addFaceToTileLists(face);
}

void CPatch::removeFaceFromRenderList(CTessFace* face)
{
	--NumRenderableFaces;
	vxassert(NumRenderableFaces>=0);
	if (sint32(face->Level) < TessBlockLimitLevel)
	{
		MasterBlock.FaceList.remove(face);
		--MasterBlock.UseCount;
		markTessBlockFaceVectorDirty(&MasterBlock);
		return;
	}
	// The block is found again from the face's parameters, which must be those it was appended
	// with.
	CTessBlock* b = tessBlockOf(getNumTessBlock(face));
	if (!b)
		return;
	b->FaceList.remove(face);
	--b->UseCount;
	markTessBlockFaceVectorDirty(b);
	if (face->TileMaterial)
		removeFaceFromTileLists(face);
	// Last, as this may destroy the block that the lines above still use.
	decRefTessBlocks();
}

// For a face already in the render list whose tile material comes or changes: only the tile lists,
// the shadow receiver and the dirty mark are touched. Counts and references stay as they are.
void CPatch::appendFaceToTileRenderList(CTessFace* face)
{
	if (!face->TileMaterial)
		return;
	markTessBlockFaceVectorDirty(tessBlockOf(getNumTessBlock(face)));
	addFaceToTileLists(face);
}

void CPatch::removeFaceFromTileRenderList(CTessFace* face)
{
	if (!face->TileMaterial)
		return;
	markTessBlockFaceVectorDirty(tessBlockOf(getNumTessBlock(face)));
	removeFaceFromTileLists(face);
}

void CPatch::addFaceToTileLists(CTessFace* face)
{
	CTileMaterial* tm = face->TileMaterial;
	// Only the passes the material really has get a tile face, and removeFaceFromTileLists walks
	// by the same test. A pass must therefore not appear or vanish between the two calls, or a
	// tile face would be left in a list or removed from one it is not in.
	for (uint i = 0; i < VX3D_MAX_TILE_FACE; ++i)
		if (tm->Pass[i].PatchRdrPass)
		{
			vxassert(face->TileFaces[i]);
			if (face->TileFaces[i])
				tm->TileFaceList[i].append(face->TileFaces[i]);
		}
	if (CLandscape* land = getLandscape())
		face->ShadowMapTriId = land->addFaceToShadowReceiver(face);
}

void CPatch::removeFaceFromTileLists(CTessFace* face)
{
	CTileMaterial* tm = face->TileMaterial;
	for (uint i = 0; i < VX3D_MAX_TILE_FACE; ++i)
		if (tm->Pass[i].PatchRdrPass)
		{
			vxassert(face->TileFaces[i]);
			if (face->TileFaces[i])
				tm->TileFaceList[i].remove(face->TileFaces[i]);
		}
	// A negative id means the face has no triangle in the shadow receiver. It is set back to -1
	// below so that a second removal does not release the triangle twice.
	if (face->ShadowMapTriId >= 0)
	{
		if (CLandscape* land = getLandscape())
			land->removeFaceFromShadowReceiver(face->ShadowMapTriId);
	}
	face->ShadowMapTriId = -1;
}

// A vertex strictly inside a block belongs to that block. One on an edge or corner is shared by
// neighbouring blocks and goes to the master block, whose far vertices keep their buffer slots
// whichever tess blocks are visible.
void CPatch::appendFarVertexToRenderList(CTessFarVertex* fv)
{
	int placement;
	uint index;
	getNumTessBlock(fv->Param, placement, index);
	if (placement == 1)
	{
		addRefTessBlocks();
		fv->Block = tessBlockOf(index);
	}
	else
		fv->Block = &MasterBlock;
	if (fv->Block)
		fv->Block->FarVertexList.append(fv);
}

void CPatch::removeFarVertexFromRenderList(CTessFarVertex* fv)
{
	int placement;
	uint index;
	// The list comes from the stored Block, but whether a reference was taken is worked out again
	// from Param, which must be unchanged since the append.
	getNumTessBlock(fv->Param, placement, index);
	if (fv->Block)
		fv->Block->FarVertexList.remove(fv);
	fv->Block = nullptr;
	if (placement == 1)
		decRefTessBlocks();
}

void CPatch::appendNearVertexToRenderList(CTileMaterial* tileMat, CTessNearVertex* nv)
{
	vxassert(tileMat);
	if (!tileMat)
		return;
	addRefTessBlocks();
	uint block, slot;
	// Unlike a far vertex, a near vertex is placed by its tile and not by its own parameters: it
	// carries that tile's texture coordinates, so it belongs to one tile even when it lies on a
	// border.
	computeTileSlot(block, slot, tileMat->TileS, tileMat->TileT);
	nv->Block = tessBlockOf(block);
	if (nv->Block)
		nv->Block->NearVertexList.append(nv);
}

void CPatch::removeNearVertexFromRenderList(CTileMaterial* tileMat, CTessNearVertex* nv)
{
	vxassert(tileMat);
	if (!tileMat)
		return;
	if (nv->Block)
		nv->Block->NearVertexList.remove(nv);
	nv->Block = nullptr;
	decRefTessBlocks();
}

// Registers a tile with its block. The tile counts in the block's UseCount next to the faces, and
// preRender force-clips a block whose UseCount is 0. The reference on the lightmap context taken
// here is given back in removeTileMaterialFromRenderList.
void CPatch::appendTileMaterialToRenderList(CTileMaterial* tm)
{
	vxassert(tm);
	if (!tm)
		return;
	addRefTessBlocks();
	uint block, slot;
	computeTileSlot(block, slot, tm->TileS, tm->TileT);
	CTessBlock* b = tessBlockOf(block);
	if (!b)
		return;
	b->TileMaterials[slot] = tm;
	++b->UseCount;
	++b->TileMaterialCount;
	++MasterBlock.TileMaterialCount;
	addRefDLMContext();
	CLandscape* land = getLandscape();
	// The first tile of a block brings its vegetation; the removal of the last one releases it.
	if (b->TileMaterialCount == 1 && land && land->isVegetableActive())
		createVegetableBlock(block, tm->TileS, tm->TileT);
	if (land && land->hasTileCallbacks())
	{
		const CBezierPatch* bp = unpackIntoCache();
		CTileCreatedInfo info;
		// With OrderS 16, tile column 5 spans s from 5/16 = 0.3125 to 6/16 = 0.375, with its
		// centre at 5.5/16 = 0.34375. The corners go round the tile, not row by row.
		const float os = float(OrderS), ot = float(OrderT), ts = float(tm->TileS), tt = float(tm->TileT);
		info.Corners[0] = bp->eval(ts / os, tt / ot);
		info.Corners[1] = bp->eval((ts + 1) / os, tt / ot);
		info.Corners[2] = bp->eval((ts + 1) / os, (tt + 1) / ot);
		info.Corners[3] = bp->eval(ts / os, (tt + 1) / ot);
		info.Center = bp->eval((ts + 0.5f) / os, (tt + 0.5f) / ot);
		info.Normal = bp->evalNormal((ts + 0.5f) / os, (tt + 0.5f) / ot);
		// The material's address serves as the tile's id, and the removal notice sends the same
		// number, so listeners can pair the two.
		info.TileID = sint64(intptr_t(tm));
		land->notifyTileAdded(info);
	}
}

void CPatch::removeTileMaterialFromRenderList(CTileMaterial* tm)
{
	vxassert(tm);
	if (!tm)
		return;
	uint block, slot;
	computeTileSlot(block, slot, tm->TileS, tm->TileT);
	CTessBlock* b = tessBlockOf(block);
	if (!b)
		return;
	// The slot and the counts are cleared before the references are given back, since
	// decRefTessBlocks may destroy the block.
	b->TileMaterials[slot] = nullptr;
	--b->UseCount;
	--b->TileMaterialCount;
	--MasterBlock.TileMaterialCount;
	if (b->TileMaterialCount == 0)
		releaseVegetableBlock(block);
	decRefTessBlocks();
	decRefDLMContext(1);
	if (CLandscape* land = getLandscape())
		land->notifyTileRemoved(sint64(intptr_t(tm)));
}

// Grows the block's box after the end positions of a face's vertices have changed. Faces in the
// master block are skipped.
void CPatch::extendTessBlockWithEndPos(CTessFace* face)
{
	if (sint32(face->Level) < TessBlockLimitLevel)
		return;
	CTessBlock* b = tessBlockOf(getNumTessBlock(face));
	if (!b)
		return;
	for (const CTessVertex* v : {face->VBase, face->VLeft, face->VRight})
		b->extendBBox(v->EndPos);
	b->updateBSphere();
}

// Returns false and leaves the four outputs untouched when the patch has no lightmap context, so
// callers set their own defaults first.
bool CPatch::getDLMUvScaleBias(float& uScale, float& vScale, float& uBias, float& vBias) const
{
	if (!_DLMContext)
		return false;
	uScale = _DLMContext->UScale;
	vScale = _DLMContext->VScale;
	uBias = _DLMContext->UBias;
	vBias = _DLMContext->VBias;
	return true;
}

// ---------------------------------------------------------------------------------------------
// Tiles of the landscape.

namespace
{

// The layer a tile pass draws: the pass itself for RGB, the topmost filled one for ADD.
uint tileLayer(const CTileElement& te, uint pass)
{
	// The layers are filled from the bottom and 0xFFFF marks an empty one. With tiles 12, 40 and
	// 0xFFFF the additive pass uses layer 1.
	if (pass != VX3D_TILE_PASS_ADD)
		return pass;
	if (te.Tile[1] == 0xFFFF)
		return 0;
	if (te.Tile[2] == 0xFFFF)
		return 1;
	return 2;
}

} // namespace

// Fills one entry per tile face pass, null where nothing is to be drawn. An id out of range or a
// missing landscape gives only nulls.
void CPatch::getTileRenderPasses(sint tileId, CPatchRdrPass* passes[VX3D_MAX_TILE_FACE])
{
	CLandscape* land = getLandscape();
	const CTileElement* te = land && tileId >= 0 && size_t(tileId) < Tiles.size() ? &Tiles[size_t(tileId)] : nullptr;
	for (uint pass = 0; pass < VX3D_MAX_TILE_FACE; ++pass)
	{
		passes[pass] = nullptr;
		if (!te)
			continue;
		const uint16 n = te->Tile[tileLayer(*te, pass)];
		// The base pass is asked for even when its tile is empty, so the landscape decides what an
		// unset tile looks like. The upper layers are left out when empty.
		if (pass == VX3D_TILE_PASS_RGB0 || n != 0xFFFF)
			passes[pass] = land->getTileRenderPass(n, pass == VX3D_TILE_PASS_ADD);
	}
}

void CPatch::getTileUvInfo(sint tileId, uint pass, bool alpha, uint8& orient, CVector& uvScaleBias, bool& is256x256,
                           uint8& uvOff)
{
	// The outputs get neutral values first, scale 1 with no bias or turn, because several exits
	// below return without setting them.
	orient = 0;
	uvScaleBias = CVector(0, 0, 1);
	is256x256 = false;
	uvOff = 0;
	CLandscape* land = getLandscape();
	if (!land || tileId < 0 || size_t(tileId) >= Tiles.size() || pass > VX3D_TILE_PASS_ADD)
		return;
	const CTileElement& te = Tiles[size_t(tileId)];
	const uint layer = tileLayer(te, pass);
	const uint16 n = te.Tile[layer];
	if (n == 0xFFFF)
		return;
	orient = te.getTileOrient(int(layer));
	te.getTile256Info(is256x256, uvOff);
	const CLandscape::TTileBitmap bitmap =
	    alpha ? CLandscape::TileAlpha
	          : (pass == VX3D_TILE_PASS_ADD ? CLandscape::TileAdditive : CLandscape::TileDiffuse);
	uint8 rot = 0;
	land->getTileUvScaleBiasRot(n, bitmap, uvScaleBias, rot);
	// Only the alpha bitmap has a rotation of its own to add. Orientations count quarter turns, so
	// orient 3 with rot 2 gives 5 & 3 = 1.
	if (alpha)
		orient = uint8((orient + rot) & 3);
}

// ---------------------------------------------------------------------------------------------
// Far levels.

// In line: every patch asks every frame, and most keep their levels.
[[gnu::always_inline]] inline void CPatch::computeNewFar(const CBSphere& patchSphere, sint& newFar0, sint& newFar1)
{
	// The distance to the nearest point of the patch's sphere, negative when the origin is inside
	// it. The level goes by this nearest point, so no part of the patch is drawn coarser than its
	// distance calls for.
	const float r = (G::RefineOrigin - patchSphere.Center).norm() - patchSphere.Radius;
	float d;
	if (r < G::TileNearDistance)
	{
		newFar0 = 0;
		d = r - G::TileNearDistance;
	}
	else if (r < G::FarLevel2Distance)
	{
		newFar0 = 1;
		d = r - G::FarLevel2Distance;
	}
	else if (r < G::FarLevel3Distance)
	{
		newFar0 = 2;
		d = r - G::FarLevel3Distance;
	}
	else
	{
		newFar0 = 3;
		d = 0;
	}
	newFar1 = 0;
	// The far side of the sphere is at r + 2 * Radius. If that reaches the band before the level's
	// limit, the next level is blended in as Far1. With radius 8, limit 50 and band 10, r = 30
	// gives d = -20, above -26, so Far1 is on; r = 20 gives -30 and it is off.
	if (newFar0 < 3 && d > -(2 * patchSphere.Radius + G::FarTransitionDistance))
		newFar1 = newFar0 + 1;

	// Far0 and Far1 are not updated here: the callers still need the old levels to give back what
	// was allocated under them.
	if (newFar0 != Far0 || newFar1 != Far1)
		changeFarPasses(newFar0, newFar1);
}

// Moves the patch's two far passes from the old levels to the new. A pass still needed under the
// other role is handed over with its texture mapping instead of being freed and asked for again.
// The caller stores the new levels afterwards.
void CPatch::changeFarPasses(sint newFar0, sint newFar1)
{
	CLandscape* land = getLandscape();
	CPatchRdrPass* oldPassFar0 = _PatchRdrPassFar0;
	CPatchRdrPass* oldPassFar1 = _PatchRdrPassFar1;
	if (!oldPassFar0)
		vxassert(Far0<=0);
	if (!oldPassFar1)
		vxassert(Far1<=0);
	// The mapping of Far0 is saved because the Far0 step may overwrite it before the Far1 step
	// takes it over.
	const float oldFar0UScale = Far0UScale, oldFar0VScale = Far0VScale, oldFar0UBias = Far0UBias,
	            oldFar0VBias = Far0VBias;
	const bool oldFar0Rotated = (Flags & Far0Rotated) != 0;

	// Nulling the member keeps a pass that changes role from being freed below; the old pointer is
	// kept in a local. Going from levels (1, 2) to (2, 0), the level 2 pass becomes Far0 and only
	// the level 1 pass is freed.
	if (newFar1 == Far0 && Far0 > 0)
		_PatchRdrPassFar0 = nullptr;
	if (newFar0 == Far1 && Far1 > 0)
		_PatchRdrPassFar1 = nullptr;

	if (newFar0 != Far0)
	{
		if (_PatchRdrPassFar0 && land)
			land->freeFarRenderPass(this, _PatchRdrPassFar0, Far0);
		_PatchRdrPassFar0 = nullptr;
		if (newFar0 > 0)
		{
			if (newFar0 == Far1)
			{
				_PatchRdrPassFar0 = oldPassFar1;
				Far0UScale = Far1UScale;
				Far0VScale = Far1VScale;
				Far0UBias = Far1UBias;
				Far0VBias = Far1VBias;
				Flags = uint8((Flags & ~Far0Rotated) | ((Flags & Far1Rotated) ? Far0Rotated : 0));
			}
			else if (land)
			{
				bool rot = false;
				_PatchRdrPassFar0 =
				    land->getFarRenderPass(this, uint(newFar0), Far0UScale, Far0UBias, Far0VScale, Far0VBias, rot);
				Flags = uint8((Flags & ~Far0Rotated) | (rot ? Far0Rotated : 0));
			}
		}
	}

	if (newFar1 != Far1)
	{
		if (_PatchRdrPassFar1 && land)
			land->freeFarRenderPass(this, _PatchRdrPassFar1, Far1);
		_PatchRdrPassFar1 = nullptr;
		if (newFar1 > 0)
		{
			// The patch comes nearer: from levels (2, 0) to (1, 2), the old Far0 pass carries on
			// as Far1 with the mapping saved above.
			if (newFar1 == Far0)
			{
				_PatchRdrPassFar1 = oldPassFar0;
				Far1UScale = oldFar0UScale;
				Far1VScale = oldFar0VScale;
				Far1UBias = oldFar0UBias;
				Far1VBias = oldFar0VBias;
				Flags = uint8((Flags & ~Far1Rotated) | (oldFar0Rotated ? Far1Rotated : 0));
			}
			else if (land)
			{
				bool rot = false;
				_PatchRdrPassFar1 =
				    land->getFarRenderPass(this, uint(newFar1), Far1UScale, Far1UBias, Far1VScale, Far1VBias, rot);
				Flags = uint8((Flags & ~Far1Rotated) | (rot ? Far1Rotated : 0));
			}
			vxassert(_PatchRdrPassFar1);
			const float dist =
			    newFar1 == 1 ? G::TileNearDistance : (newFar1 == 2 ? G::FarLevel2Distance : G::FarLevel3Distance);
			// The blend runs from dist - FarTransitionDistance to dist, in squared distances so
			// that no root is needed per vertex. With dist 50 and band 10 the minimum is 1600 and
			// the factor 1/900: a vertex at 45 gets (2025 - 1600) / 900, about 0.47.
			const float s = dist - G::FarTransitionDistance;
			TransitionSqrMin = s * s;
			OOTransitionSqrDelta = 1.f / (dist * dist - TransitionSqrMin);
		}
	}
}

void CPatch::freeFarRenderPasses()
{
	CLandscape* land = getLandscape();
	if (_PatchRdrPassFar0 && land)
		land->freeFarRenderPass(this, _PatchRdrPassFar0, Far0);
	if (_PatchRdrPassFar1 && land)
		land->freeFarRenderPass(this, _PatchRdrPassFar1, Far1);
	_PatchRdrPassFar0 = nullptr;
	_PatchRdrPassFar1 = nullptr;
	// Level -1 means not yet computed: the next preRender then takes its full path and rebuilds
	// slots and face vectors. The passes are freed first because the free call needs the old
	// levels.
	Far0 = Far1 = -1;
}

// ---------------------------------------------------------------------------------------------
// Vertex-buffer entries and face vectors.

namespace
{

// The block's copies of its vertices hold their sources and slots: made again after new ones.
void farVertexMoved(CTessFarVertex* fv)
{
	if (fv->Block)
		fv->Block->farVerticesChanged();
}

void nearVertexMoved(CTessNearVertex* nv)
{
	if (nv->Block)
		nv->Block->nearVerticesChanged();
}

} // namespace

namespace
{

// Each vertex of a list takes a new slot of the buffer, or gives its slot back, in list order.
// Given back, the slots are read from the list's copy while it is current, without a walk of the
// links; taken, they are written into the copy too, which so stays current (one that is not is
// made again before it is read).
template <class TVertex, class TRef, class FSlot>
void updateSlots(CTessList<TVertex>& list, std::vector<TRef>* copy, CLandscapeVBAllocator& vba, bool alloc, FSlot slot)
{
	// The slot function works on list vertices and on their copies alike, since both have an index
	// field of the same name.
	if (!alloc)
	{
		if (copy)
			for (TRef& r : *copy)
				vba.deleteVertex(slot(r));
		else
			for (TVertex* v = list.Root; v; v = CTessList<TVertex>::next(v))
				vba.deleteVertex(slot(*v));
		return;
	}
	TRef* r = copy ? copy->data() : nullptr;
	for (TVertex* v = list.Root; v; v = CTessList<TVertex>::next(v))
	{
		slot(*v) = vba.allocateVertex();
		if (r)
			slot(*r++) = slot(*v);
	}
}

} // namespace

void CPatch::updateFarVBAlloc(CTessBlock& block, bool far1, bool alloc)
{
	if (far1)
		updateSlots(block.FarVertexList, block.currentFarVertices(), *G::CurrentFar1VBAllocator, alloc,
		            [](auto& v) -> uint32& { return v.Far1Index; });
	else
		updateSlots(block.FarVertexList, block.currentFarVertices(), *G::CurrentFar0VBAllocator, alloc,
		            [](auto& v) -> uint32& { return v.Far0Index; });
}

void CPatch::updateTileVBAlloc(CTessBlock& block, bool alloc)
{
	updateSlots(block.NearVertexList, block.currentNearVertices(), *G::CurrentTileVBAllocator, alloc,
	            [](auto& v) -> uint32& { return v.TileIndex; });
}

// Takes or gives back the slots of the whole patch at its present levels. Freeing must see the
// same levels and block visibility as the allocation did, otherwise slots leak or are freed twice.
// At level -1 nothing happens. The master block has no visibility test, as its vertices are shared
// between blocks.
void CPatch::updateVBAlloc(bool alloc)
{
	if (Far0 > 0)
	{
		updateFarVBAlloc(MasterBlock, false, alloc);
		for (CTessBlock& b : TessBlocks)
			if (b.visibleFar0())
				updateFarVBAlloc(b, false, alloc);
	}
	else if (Far0 == 0)
	{
		for (CTessBlock& b : TessBlocks)
			if (b.visibleTile())
				updateTileVBAlloc(b, alloc);
	}
	if (Far1 > 0)
	{
		updateFarVBAlloc(MasterBlock, true, alloc);
		for (CTessBlock& b : TessBlocks)
			if (b.visibleFar1())
				updateFarVBAlloc(b, true, alloc);
	}
}

void CPatch::createFaceVectorFar1()
{
	if (Far1 <= 0)
		return;
	// Vectors are made for the blocks regardless of visibility, but left unfilled; one batched
	// fill afterwards covers them together. preRender later refills a block's vector when it
	// becomes visible.
	CFaceVectorAllocator& alloc = getLandscape()->getFaceVectorAllocator();
	MasterBlock.createFaceVectorsFar(alloc, false, true, false);
	for (CTessBlock& b : TessBlocks)
		b.createFaceVectorsFar(alloc, false, true, false);
	fillFaceVectorsFar(false, true);
}

void CPatch::fillFaceVectorsFar(bool far0, bool far1)
{
	CTessBlock* blocks[CTessBlock::MaxFarFills];
	size_t n = 0;
	blocks[n++] = &MasterBlock;
	for (CTessBlock& b : TessBlocks)
	{
		// A full batch is sent only when another block needs room, so the call after the loop
		// always has at least one block. With a limit of 32, 64 tess blocks and the master block
		// would go as 32, 32 and 1.
		if (n == CTessBlock::MaxFarFills)
		{
			CTessBlock::fillFaceVectorsFar(blocks, n, far0, far1);
			n = 0;
		}
		blocks[n++] = &b;
	}
	CTessBlock::fillFaceVectorsFar(blocks, n, far0, far1);
}

void CPatch::deleteFaceVectorFar1()
{
	if (Far1 <= 0)
		return;
	CFaceVectorAllocator& alloc = getLandscape()->getFaceVectorAllocator();
	MasterBlock.deleteFaceVectorFar1(alloc);
	for (CTessBlock& b : TessBlocks)
		b.deleteFaceVectorFar1(alloc);
}

// Far0 at level 0 means tiles. The master block then gets no vector, since only tess blocks hold
// tile faces.
void CPatch::createFaceVectorFar0OrTile()
{
	CFaceVectorAllocator& alloc = getLandscape()->getFaceVectorAllocator();
	if (Far0 > 0)
	{
		MasterBlock.createFaceVectorsFar(alloc, true, false, false);
		for (CTessBlock& b : TessBlocks)
			b.createFaceVectorsFar(alloc, true, false, false);
		fillFaceVectorsFar(true, false);
	}
	else if (Far0 == 0)
		for (CTessBlock& b : TessBlocks)
			b.createFaceVectorTile(alloc);
}

void CPatch::deleteFaceVectorFar0OrTile()
{
	CFaceVectorAllocator& alloc = getLandscape()->getFaceVectorAllocator();
	if (Far0 > 0)
	{
		MasterBlock.deleteFaceVectorFar0(alloc);
		for (CTessBlock& b : TessBlocks)
			b.deleteFaceVectorFar0(alloc);
	}
	else if (Far0 == 0)
		for (CTessBlock& b : TessBlocks)
			b.deleteFaceVectorTile(alloc);
}

// Gives back slots and face vectors as the present Far0 and Far1 describe them, so it has to run
// before new levels are stored.
void CPatch::deleteVBAndFaceVector()
{
	if (!getLandscape())
		return;
	updateVBAlloc(false);
	deleteFaceVectorFar1();
	deleteFaceVectorFar0OrTile();
}

void CPatch::allocateVBAndFaceVector()
{
	// Slots come before face vectors, the same order preRender keeps when a block turns visible
	// and its vector is refilled after its vertices have taken new slots.
	updateVBAlloc(true);
	createFaceVectorFar1();
	createFaceVectorFar0OrTile();
}

// The Far1 half of deleteVBAndFaceVector, for when only the blended level changes. The slots and
// vectors of Far0 or the tiles stay in use.
void CPatch::deleteVBAndFaceVectorFar1Only()
{
	if (Far1 > 0)
	{
		updateFarVBAlloc(MasterBlock, true, false);
		for (CTessBlock& b : TessBlocks)
			if (b.visibleFar1())
				updateFarVBAlloc(b, true, false);
	}
	deleteFaceVectorFar1();
}

void CPatch::allocateVBAndFaceVectorFar1Only()
{
	if (Far1 > 0)
	{
		updateFarVBAlloc(MasterBlock, true, true);
		for (CTessBlock& b : TessBlocks)
			if (b.visibleFar1())
				updateFarVBAlloc(b, true, true);
	}
	createFaceVectorFar1();
}

void CPatch::updateRenderClipVB(bool renderClipped)
{
	if (!getLandscape())
		return;
	if (renderClipped)
	{
		// The slots are freed before the blocks are clipped, because updateVBAlloc goes by the
		// visibility they were taken under. Once clipped, the blocks take their slots again one at
		// a time in preRender, as they come into view.
		deleteVBAndFaceVector();
		for (CTessBlock& b : TessBlocks)
			b.forceClip();
	}
	else
	{
		allocateVBAndFaceVector();
		fillVB();
	}
}

// ---------------------------------------------------------------------------------------------
// Filling the vertex buffers.

namespace
{

// Where a far level puts the patch in its far texture.
struct CFarMapping
{
	float UScale, VScale, UBias, VBias;
	bool Rotated;
};

// What the fill of a patch's far vertices into a far buffer reads besides each vertex, gathered
// once in locals: the writes into the buffer could otherwise alias all of it.
struct CFarFill
{
	uint8 *Coord, *Color, *GeomInfo, *DeltaPos, *AlphaInfo, *Tex0, *Tex1;
	uint32 VertexSize, NumVertices;
	CFarMapping Map;
	bool Dlm;
	float DlmUScale = 0, DlmVScale = 0, DlmUBias = 0, DlmVBias = 0;
	bool Far1, VertexProgram;
	CVector PZB;
	float OOThreshold, TransitionSqrMin, OOTransitionSqrDelta;
};

// Gathers the buffer pointers, the texture mapping of the chosen level and the frame's values.
// Without a lightmap context the lightmap fields keep their zeros, and Dlm tells the vertex fill
// to ignore them.
CFarFill farFill(const CPatch& pa, bool far1)
{
	// The buffer is written in place: locked and not being reallocated.
	[[maybe_unused]] CLandscapeVBAllocator* const vba = far1 ? G::CurrentFar1VBAllocator : G::CurrentFar0VBAllocator;
	vxassert(vba);
	vxassert(vba->bufferLocked());
	vxassert(!vba->reallocationOccurs());
	const CFarVertexBufferInfo& info = far1 ? G::CurrentFar1VBInfo : G::CurrentFar0VBInfo;
	CFarFill f;
	f.Coord = info.VertexCoordPointer;
	f.Color = info.ColorPointer;
	f.GeomInfo = info.GeomInfoPointer;
	f.DeltaPos = info.DeltaPosPointer;
	f.AlphaInfo = info.AlphaInfoPointer;
	f.Tex0 = info.TexCoordPointer0;
	f.Tex1 = info.TexCoordPointer1;
	f.VertexSize = info.VertexSize;
	f.NumVertices = info.NumVertices;
	if (far1)
		f.Map = {pa.Far1UScale, pa.Far1VScale, pa.Far1UBias, pa.Far1VBias, (pa.Flags & CPatch::Far1Rotated) != 0};
	else
		f.Map = {pa.Far0UScale, pa.Far0VScale, pa.Far0UBias, pa.Far0VBias, (pa.Flags & CPatch::Far0Rotated) != 0};
	f.Dlm = pa.getDLMUvScaleBias(f.DlmUScale, f.DlmVScale, f.DlmUBias, f.DlmVBias);
	f.Far1 = far1;
	f.VertexProgram = G::UseVertexProgram;
	f.PZB = G::PZBModelPosition;
	f.OOThreshold = G::OOThreshold;
	f.TransitionSqrMin = pa.TransitionSqrMin;
	f.OOTransitionSqrDelta = pa.OOTransitionSqrDelta;
	return f;
}

// A far vertex into its slot of a far buffer. Far1 also writes its blend with Far0: opaque
// white on the software path, the transition's squared distances for the program.
[[gnu::always_inline]] inline void fillFarVertex(const CFarFill& f, uint32 index, const CTessFarVertex* fv)
{
	// A buffer without a pointer or a slot past its end is skipped without writing.
	if (!f.Coord || index >= f.NumVertices)
		return;
	const uint32 off = index * f.VertexSize;
	const float s = fv->Param.getS(), t = fv->Param.getT();
	float u, v;
	if (f.Map.Rotated)
	{
		// A rotated tile swaps the axes: u follows t and v runs against s. With scale 0.5 and no
		// bias, s 0.25 and t 1 give u 0.5 and v 0.375, where an unrotated one gives 0.125 and 0.5.
		u = f.Map.UBias + f.Map.UScale * t;
		v = f.Map.VBias + f.Map.VScale * (1 - s);
	}
	else
	{
		u = f.Map.UBias + f.Map.UScale * s;
		v = f.Map.VBias + f.Map.VScale * t;
	}
	// Without a lightmap context both coordinates are 1. fillVBFarsDLMUvOnly writes the same
	// values by the same formula, and the two must stay alike.
	float du = 1, dv = 1;
	if (f.Dlm)
	{
		du = s * f.DlmUScale + f.DlmUBias;
		dv = t * f.DlmVScale + f.DlmVBias;
	}
	const CTessVertex* src = fv->Source;
	if (!f.VertexProgram)
	{
		// The software path stores the current position relative to the model position, which
		// computeSoftGeomorph rewrites. The program path below stores the start position and the
		// way to the end position, so the vertex program can do the morph itself.
		writeVector(f.Coord + off, src->Pos - f.PZB);
		if (f.Far1 && f.Color)
			*reinterpret_cast<CRGBA*>(f.Color + off) = CRGBA(255, 255, 255, 255);
	}
	else
	{
		writeVector(f.Coord + off, src->StartPos);
		writeFloat2(f.GeomInfo + off, src->LargestFaceSize * f.OOThreshold, src->MaxNearLimit);
		writeVector(f.DeltaPos + off, src->EndPos - src->StartPos);
		if (f.Far1 && f.AlphaInfo)
			writeFloat2(f.AlphaInfo + off, f.TransitionSqrMin, f.OOTransitionSqrDelta);
	}
	writeFloat2(f.Tex0 + off, u, v);
	writeFloat2(f.Tex1 + off, du, dv);
}

} // namespace

void CPatch::fillFar0VertexVB(CTessFarVertex* fv)
{
	fillFarVertex(farFill(*this, false), fv->Far0Index, fv);
}

void CPatch::fillFar1VertexVB(CTessFarVertex* fv)
{
	fillFarVertex(farFill(*this, true), fv->Far1Index, fv);
}

// The near counterpart of fillFarVertex: the same two position layouts, but with three texture
// coordinate pairs taken ready-made from the near vertex instead of a mapping of the patch.
void CPatch::fillTileVertexVB(CTessNearVertex* nv)
{
	vxassert(G::CurrentTileVBAllocator);
	vxassert(CLandscapeGlobals::CurrentTileVBAllocator->bufferLocked());
	vxassert(!CLandscapeGlobals::CurrentTileVBAllocator->reallocationOccurs());
	const CNearVertexBufferInfo& info = G::CurrentTileVBInfo;
	if (!info.VertexCoordPointer || nv->TileIndex >= info.NumVertices)
		return;
	const uint32 off = nv->TileIndex * info.VertexSize;
	const CTessVertex* src = nv->Source;
	if (!G::UseVertexProgram)
		writeVector(info.VertexCoordPointer + off, src->Pos - G::PZBModelPosition);
	else
	{
		writeVector(info.VertexCoordPointer + off, src->StartPos);
		writeFloat2(info.GeomInfoPointer + off, src->LargestFaceSize * G::OOThreshold, src->MaxNearLimit);
		writeVector(info.DeltaPosPointer + off, src->EndPos - src->StartPos);
	}
	writeFloat2(info.TexCoordPointer0 + off, nv->Uv0[0], nv->Uv0[1]);
	writeFloat2(info.TexCoordPointer1 + off, nv->Uv1[0], nv->Uv1[1]);
	writeFloat2(info.TexCoordPointer2 + off, nv->Uv2[0], nv->Uv2[1]);
}

namespace
{

void fillFarList(const CFarFill& f, const CTessList<CTessFarVertex>& list)
{
	for (const CTessFarVertex* fv = list.Root; fv; fv = nextOf(fv))
		fillFarVertex(f, f.Far1 ? fv->Far1Index : fv->Far0Index, fv);
}

} // namespace

void CPatch::fillFarVertexListVB(CTessList<CTessFarVertex>& list, bool far1)
{
	if (list.Root)
		fillFarList(farFill(*this, far1), list);
}

void CPatch::fillTileVertexListVB(CTessList<CTessNearVertex>& list)
{
	for (CTessNearVertex* nv = list.Root; nv; nv = nextOf(nv))
		fillTileVertexVB(nv);
}

void CPatch::fillVBFarLevel(bool far1)
{
	// The level is tested first, so the allocator is only looked at for a level in use. A buffer
	// being reallocated is not written, as farFill demands.
	if ((far1 ? Far1 : Far0) <= 0 ||
	    (far1 ? G::CurrentFar1VBAllocator : G::CurrentFar0VBAllocator)->reallocationOccurs())
		return;
	// The patch's and the frame's values gathered once for all its lists, at the first vertex.
	std::optional<CFarFill> f;
	const auto fill = [&](const CTessList<CTessFarVertex>& list)
	{
		if (!list.Root)
			return;
		if (!f)
			f = farFill(*this, far1);
		fillFarList(*f, list);
	};
	fill(MasterBlock.FarVertexList);
	for (const CTessBlock& b : TessBlocks)
		if (far1 ? b.visibleFar1() : b.visibleFar0())
			fill(b.FarVertexList);
}

void CPatch::fillVBFar0Only()
{
	fillVBFarLevel(false);
}

void CPatch::fillVBFar1Only()
{
	fillVBFarLevel(true);
}

// Writes the vertices that have slots at the present levels: Far0 or the tiles, then Far1. It does
// not allocate, so updateVBAlloc must have run before.
void CPatch::fillVB()
{
	if (Far0 > 0)
		fillVBFar0Only();
	else if (Far0 == 0 && !G::CurrentTileVBAllocator->reallocationOccurs())
		for (CTessBlock& b : TessBlocks)
			if (b.visibleTile())
				fillTileVertexListVB(b.NearVertexList);
	fillVBFar1Only();
}

void CPatch::fillVBIfVisible()
{
	if (!isRenderClipped())
		fillVB();
}

// Rewrites only the second texture coordinate of the far vertices, for a change of the lightmap's
// place. The visibility tests match those of the allocation, so slots of hidden blocks, which may
// by now belong to other vertices, are not touched.
void CPatch::fillVBFarsDLMUvOnly()
{
	float us = 0, vs = 0, ub = 1, vb = 1;
	const bool ctx = getDLMUvScaleBias(us, vs, ub, vb);
	const auto write = [&](const CFarVertexBufferInfo& info, CTessList<CTessFarVertex>& list, bool far1)
	{
		if (!info.TexCoordPointer1)
			return;
		for (CTessFarVertex* fv = list.Root; fv; fv = nextOf(fv))
		{
			const uint32 idx = far1 ? fv->Far1Index : fv->Far0Index;
			if (idx >= info.NumVertices)
				continue;
			const float s = fv->Param.getS(), t = fv->Param.getT();
			writeFloat2(info.TexCoordPointer1 + idx * info.VertexSize, ctx ? s * us + ub : 1.f,
			            ctx ? t * vs + vb : 1.f);
		}
	};
	if (Far0 > 0 && !G::CurrentFar0VBAllocator->reallocationOccurs())
	{
		vxassert(CLandscapeGlobals::CurrentFar0VBAllocator->bufferLocked());
		write(G::CurrentFar0VBInfo, MasterBlock.FarVertexList, false);
		for (CTessBlock& b : TessBlocks)
			if (b.visibleFar0())
				write(G::CurrentFar0VBInfo, b.FarVertexList, false);
	}
	if (Far1 > 0 && !G::CurrentFar1VBAllocator->reallocationOccurs())
	{
		vxassert(CLandscapeGlobals::CurrentFar1VBAllocator->bufferLocked());
		write(G::CurrentFar1VBInfo, MasterBlock.FarVertexList, true);
		for (CTessBlock& b : TessBlocks)
			if (b.visibleFar1())
				write(G::CurrentFar1VBInfo, b.FarVertexList, true);
	}
}

// ---------------------------------------------------------------------------------------------
// Vertex checks of the tessellation.

void CPatch::checkCreateVertexVBFar(CTessFarVertex* pVert)
{
	vxassert(pVert);
	if (!pVert || isRenderClipped() || !pVert->Block)
		return;
	// The conditions for taking a slot are those of updateVBAlloc: master block vertices always,
	// others only in a visible block. checkDeleteVertexVBFar repeats them, so that a slot is
	// returned exactly when one was taken.
	const bool master = pVert->Block == &MasterBlock;
	if (Far0 > 0 && (master || pVert->Block->visibleFar0()))
		pVert->Far0Index = G::CurrentFar0VBAllocator->allocateVertex();
	if (Far1 > 0 && (master || pVert->Block->visibleFar1()))
		pVert->Far1Index = G::CurrentFar1VBAllocator->allocateVertex();
	// After the new slots are stored, so that a copy made from here on holds them.
	farVertexMoved(pVert);
}

void CPatch::checkFillVertexVBFar(CTessFarVertex* pVert, bool newSource)
{
	vxassert(pVert);
	if (!pVert || !pVert->Block)
		return;
	// The block's copy must hold a new source, clipped or not.
	if (newSource)
		farVertexMoved(pVert);
	if (isRenderClipped())
		return;
	const bool master = pVert->Block == &MasterBlock;
	if (Far0 > 0 && (master || pVert->Block->visibleFar0()) && !G::CurrentFar0VBAllocator->reallocationOccurs())
		fillFar0VertexVB(pVert);
	if (Far1 > 0 && (master || pVert->Block->visibleFar1()) && !G::CurrentFar1VBAllocator->reallocationOccurs())
		fillFar1VertexVB(pVert);
}

void CPatch::checkDeleteVertexVBFar(CTessFarVertex* pVert)
{
	vxassert(pVert);
	if (!pVert || isRenderClipped() || !pVert->Block)
		return;
	const bool master = pVert->Block == &MasterBlock;
	if (Far0 > 0 && (master || pVert->Block->visibleFar0()))
		G::CurrentFar0VBAllocator->deleteVertex(pVert->Far0Index);
	if (Far1 > 0 && (master || pVert->Block->visibleFar1()))
		G::CurrentFar1VBAllocator->deleteVertex(pVert->Far1Index);
}

void CPatch::checkCreateVertexVBNear(CTessNearVertex* pVert)
{
	vxassert(pVert);
	if (!pVert || isRenderClipped() || !pVert->Block)
		return;
	// Near vertices only have a slot while the patch draws tiles, that is at Far0 level 0.
	if (Far0 == 0 && pVert->Block->visibleTile())
		pVert->TileIndex = G::CurrentTileVBAllocator->allocateVertex();
	nearVertexMoved(pVert);
}

void CPatch::checkFillVertexVBNear(CTessNearVertex* pVert, bool newSource)
{
	vxassert(pVert);
	if (!pVert || !pVert->Block)
		return;
	// Before the clip test, for the block's copy must follow the source even while the patch is
	// not drawn.
	if (newSource)
		nearVertexMoved(pVert);
	if (isRenderClipped())
		return;
	if (Far0 == 0 && pVert->Block->visibleTile() && !G::CurrentTileVBAllocator->reallocationOccurs())
		fillTileVertexVB(pVert);
}

void CPatch::checkDeleteVertexVBNear(CTessNearVertex* pVert)
{
	vxassert(pVert);
	if (!pVert || isRenderClipped() || !pVert->Block)
		return;
	if (Far0 == 0 && pVert->Block->visibleTile())
		G::CurrentTileVBAllocator->deleteVertex(pVert->TileIndex);
}

// ---------------------------------------------------------------------------------------------
// Per frame.

void CPatch::preRenderClipped(const CBSphere& patchSphere)
{
	// A clipped patch holds no slots or face vectors, so only its levels and far passes follow the
	// distance. When it comes back, updateRenderClipVB allocates at the levels kept here.
	sint newFar0, newFar1;
	computeNewFar(patchSphere, newFar0, newFar1);
	Far0 = newFar0;
	Far1 = newFar1;
}

void CPatch::preRender(const CBSphere& patchSphere)
{
	preRender(patchSphere, CClipPlanes4(G::CurrentClipPlanes));
}

void CPatch::preRender(const CBSphere& patchSphere, const CClipPlanes4& planes)
{
	sint newFar0, newFar1;
	computeNewFar(patchSphere, newFar0, newFar1);
	const sint oldFar0 = Far0, oldFar1 = Far1;
	// Switching between tiles and far, or starting from level -1, changes which buffer and vectors
	// are used, so both are rebuilt. Going from far level 1 to 2 keeps the slots and vectors, and
	// only the vertices are filled again with the new texture mapping.
	const bool tileModeChange =
	    (oldFar0 != newFar0 && (oldFar0 == 0 || newFar0 == 0)) || oldFar0 == -1 || oldFar1 == -1;

	// Deletion runs while Far0 and Far1 still hold the old levels, allocation after the new ones
	// are stored.
	if (tileModeChange)
		deleteVBAndFaceVector();
	else if (oldFar1 != newFar1)
		deleteVBAndFaceVectorFar1Only();

	Far0 = newFar0;
	Far1 = newFar1;

	if (tileModeChange)
	{
		allocateVBAndFaceVector();
		fillVB();
	}
	else
	{
		if (Far0 != oldFar0)
			fillVBFar0Only();
		if (Far1 != oldFar1)
		{
			allocateVBAndFaceVectorFar1Only();
			fillVBFar1Only();
		}
	}

	// The patch's full face count is added, hidden blocks included: an upper bound on what will be
	// drawn.
	if (Far0 > 0 && _PatchRdrPassFar0)
		_PatchRdrPassFar0->addRenderedFaces(uint32(NumRenderableFaces));
	if (Far1 > 0 && _PatchRdrPassFar1)
		_PatchRdrPassFar1->addRenderedFaces(uint32(NumRenderableFaces));

	// Only with tiles blended into far level 1 can a block be clipped by distance as well, for its
	// tile or its far part.
	const bool doClipFar = Far0 == 0 && Far1 == 1;
	for (CTessBlock& b : TessBlocks)
	{
		// The visibility before clipping is the one the allocations above went by, so comparing it
		// with the result below takes or frees slots for just the blocks that changed.
		const bool wasFar0OrTile = b.visibleFar0();
		const bool wasFar1 = b.visibleFar1();
		if (b.UseCount == 0)
			b.forceClip();
		else
		{
			// Clipping starts from a clean state each frame: the planes first, then the distance
			// test, which may drop one of the two levels.
			b.resetClip();
			b.clip(planes);
			if (doClipFar)
				b.clipFar(G::RefineOrigin, G::TileNearDistance, G::FarTransitionDistance);
			if (Far0 == 0 && b.visibleTile())
			{
				// A lightmap taken while the patch was far gets its texels before its tiles draw.
				if (b.LightMapPending)
					updateTessBlockLighting(uint(&b - TessBlocks.data()));
				// Tiles join their passes only here, after the clipping, so hidden blocks add
				// none.
				for (CTileMaterial* tm : b.TileMaterials)
					if (tm)
						tm->appendTileToEachRenderPass(uint(NumRenderableFaces));
			}
		}

		const bool nowFar0OrTile = b.visibleFar0();
		const bool nowFar1 = b.visibleFar1();
		if (Far0 > 0 && nowFar0OrTile != wasFar0OrTile)
		{
			if (nowFar0OrTile)
			{
				// A block that appears takes slots, fills them unless the buffer is being
				// reallocated, then renews its face vector, whose indices would otherwise refer to
				// slots it no longer owns.
				updateFarVBAlloc(b, false, true);
				if (!G::CurrentFar0VBAllocator->reallocationOccurs())
					fillFarVertexListVB(b.FarVertexList, false);
				b.refillFaceVectorFar0();
			}
			else
				updateFarVBAlloc(b, false, false);
		}
		else if (Far0 == 0 && nowFar0OrTile != wasFar0OrTile)
		{
			if (nowFar0OrTile)
			{
				updateTileVBAlloc(b, true);
				if (!G::CurrentTileVBAllocator->reallocationOccurs())
					fillTileVertexListVB(b.NearVertexList);
				b.refillFaceVectorTile();
			}
			else
				updateTileVBAlloc(b, false);
		}
		// Apart from the chain above, since a block may change its Far1 visibility and its Far0 or
		// tile visibility in the same frame.
		if (Far1 > 0 && nowFar1 != wasFar1)
		{
			if (nowFar1)
			{
				updateFarVBAlloc(b, true, true);
				if (!G::CurrentFar1VBAllocator->reallocationOccurs())
					fillFarVertexListVB(b.FarVertexList, true);
				b.refillFaceVectorFar1();
			}
			else
				updateFarVBAlloc(b, true, false);
		}
	}
	// The face vectors the far passes draw of the patch, as their lists keep them (drawn from the
	// end): each visible block's, the last block first, then the master block's.
	const auto listed = [this](CPatchRdrPass* pass, uint far, auto vectorOf, const uint32* master)
	{
		CPatchRdrPass::CFarFaces& list = pass->rdrFarFaces(far);
		for (size_t k = TessBlocks.size(); k-- > 0;)
			if (const uint32* v = vectorOf(TessBlocks[k]))
				list.Vectors.push_back(v);
		if (master)
			list.Vectors.push_back(master);
		++list.Patches;
		// Again the whole patch's count, so it bounds the triangles of the vectors just listed.
		list.MaxFaces += uint32(NumRenderableFaces);
	};
	if (Far0 > 0 && _PatchRdrPassFar0)
		listed(
		    _PatchRdrPassFar0, 0, [](const CTessBlock& b) { return b.visibleFar0() ? b.Far0FaceVector : nullptr; },
		    MasterBlock.Far0FaceVector);
	if (Far1 > 0 && _PatchRdrPassFar1)
		listed(
		    _PatchRdrPassFar1, 1, [](const CTessBlock& b) { return b.visibleFar1() ? b.Far1FaceVector : nullptr; },
		    MasterBlock.Far1FaceVector);
}

// Makes one block's vectors again for the levels in use. The result tells whether a far level is
// drawn, so a caller passing fillFar false knows there are far vectors it has to fill. The master
// block has no tile vector.
bool CPatch::recreateTessBlockFaceVector(CTessBlock& block, bool fillFar)
{
	if (isRenderClipped())
		return false;
	CFaceVectorAllocator& alloc = getLandscape()->getFaceVectorAllocator();
	if (Far0 == 0 && &block != &MasterBlock)
		block.createFaceVectorTile(alloc);
	block.createFaceVectorsFar(alloc, Far0 > 0, Far1 > 0, fillFar);
	return Far0 > 0 || Far1 > 0;
}

namespace
{

// How many of a block's sources are fetched before its walk, and how far ahead in it.
constexpr size_t SourcesAhead = 8;

// A pool vertex fills one cache line.
void prefetchVertex(const CTessVertex* v)
{
	__builtin_prefetch(v, 1);
}

} // namespace

void CPatch::computeSoftGeomorph()
{
	CPatch* self = this;
	computeSoftGeomorph(&self, 1);
}

// The array must hold numPatches + numAhead entries: the first numPatches are geomorphed and
// written, the others are only fetched into the cache for a later call.
void CPatch::computeSoftGeomorph(CPatch* const* patches, size_t numPatches, size_t numAhead)
{
	const size_t numFetched = numPatches + numAhead;
	// The frame's values in locals, set up once for every patch: the buffer writes could
	// otherwise alias the globals.
	const CTessVertex::CGeomorphFrame frame = CTessVertex::CGeomorphFrame::current();
	const CVector pzb = G::PZBModelPosition;
	// Lane 3 is zero and of no account: only lanes 0 to 2 of the difference are written.
	const __m128 pzb4 = _mm_setr_ps(pzb.x, pzb.y, pzb.z, 0.f);
	struct CTarget
	{
		uint8 *VertexCoordPointer, *ColorPointer;
		uint32 VertexSize, NumVertices;
	};
	const auto target = [](const CFarVertexBufferInfo& i) -> CTarget {
		return {i.VertexCoordPointer, i.ColorPointer, i.VertexSize, i.NumVertices};
	};
	const CTarget far0 = target(G::CurrentFar0VBInfo), far1 = target(G::CurrentFar1VBInfo);
	const CNearVertexBufferInfo& nearInfo = G::CurrentTileVBInfo;
	const CTarget tile = {nearInfo.VertexCoordPointer, nullptr, nearInfo.VertexSize, nearInfo.NumVertices};
	const auto writePos = [&pzb](uint8* base, uint32 index, uint32 vertexSize, uint32 numVertices, const CVector& p)
	{
		if (base && index < numVertices)
			writeVector(base + index * vertexSize, p - pzb);
	};
	// One walk of a block's far vertices: each geomorphed, then written into the far passes
	// drawn. A vertex's position depends on nothing but the vertex and the frame, so writing it at
	// once gives what a write after all the lists were geomorphed would. The vertices come from
	// the block's copy of its list order, so that the ones a few steps ahead are fetched while
	// this one is worked on. Which far buffers the block writes is chosen once, before the walk:
	// a buffer it does not write gets a count of 0, so that no index is below it.
	const auto walk = [&](CTessBlock & block, bool toFar0, bool toFar1, float transitionSqrMin,
	                      float ooTransitionSqrDelta) __attribute__((always_inline))
	{
		// The list's start in a local: the byte-wide colour writes could otherwise alias it.
		const CFarVertexRef* const list = block.farVertices().data();
		const size_t n = block.farVertices().size();
		// Indices are unsigned, so the one comparison with the count covers a missing buffer, an
		// unwanted one and a slot out of range together.
		const uint32 far0Count = toFar0 && far0.VertexCoordPointer ? far0.NumVertices : 0;
		const uint32 far1Count = toFar1 && far1.VertexCoordPointer ? far1.NumVertices : 0;
		const uint32 colourCount = toFar1 && far1.ColorPointer ? far1.NumVertices : 0;
		// Most blocks write no far 1 vertex: their walk leaves out its tests.
		const auto run = [&](auto writesFar1) __attribute__((always_inline))
		{
			const auto vertex = [&](const CFarVertexRef* fv) __attribute__((always_inline))
			{
				// The position is computed and stored in the vertex even if no buffer takes it,
				// because near vertices read it from there afterwards.
				CTessVertex* v = fv->Source;
				v->computeGeomPos(frame);
				const CVector& p = v->Pos;
				if (fv->Far0Index < far0Count)
					writeVector(far0.VertexCoordPointer + fv->Far0Index * far0.VertexSize, p - pzb);
				if constexpr (writesFar1)
				{
					if (fv->Far1Index < far1Count)
						writeVector(far1.VertexCoordPointer + fv->Far1Index * far1.VertexSize, p - pzb);
					if (fv->Far1Index < colourCount)
					{
						// The alpha is 0 at the near edge of the transition band and 1 at the far
						// edge. With minimum 1600 and factor 1/900, distance 45 gives 425 / 900 =
						// 0.472, stored as 120 of 255.
						float a = ((p - frame.RefineOrigin).sqrnorm() - transitionSqrMin) * ooTransitionSqrDelta;
						a = std::min(1.f, std::max(0.f, a));
						*reinterpret_cast<CRGBA*>(far1.ColorPointer + fv->Far1Index * far1.VertexSize) =
						    CRGBA(255, 255, 255, uint8(255 * a));
					}
				}
			};
			// Four vertices geomorphed at once, then written one by one.
			const auto four = [&](const CFarVertexRef* fv) __attribute__((always_inline))
			{
				__m128 p0, p1, p2, p3;
				CTessVertex::computeGeomPos4(fv[0].Source, fv[1].Source, fv[2].Source, fv[3].Source, frame, p0, p1, p2,
				                             p3);
				const auto write = [&](const CFarVertexRef& r, __m128 p) __attribute__((always_inline))
				{
					const __m128 d = _mm_sub_ps(p, pzb4);
					if (r.Far0Index < far0Count)
						writeVector(far0.VertexCoordPointer + r.Far0Index * far0.VertexSize, d);
					if constexpr (writesFar1)
						if (r.Far1Index < far1Count)
							writeVector(far1.VertexCoordPointer + r.Far1Index * far1.VertexSize, d);
				};
				write(fv[0], p0);
				write(fv[1], p1);
				write(fv[2], p2);
				write(fv[3], p3);
				if constexpr (writesFar1)
				{
					// Their alphas side by side, each reckoned as for one vertex.
					_MM_TRANSPOSE4_PS(p0, p1, p2, p3);
					// After the transpose p0 holds the four x, p1 the y and p2 the z. The
					// positions were already written above, since p0 to p3 no longer hold one
					// vertex each.
					const __m128 dx = _mm_sub_ps(p0, _mm_set1_ps(frame.RefineOrigin.x)),
					             dy = _mm_sub_ps(p1, _mm_set1_ps(frame.RefineOrigin.y)),
					             dz = _mm_sub_ps(p2, _mm_set1_ps(frame.RefineOrigin.z));
					const __m128 sqrDist =
					    _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
					__m128 a = _mm_mul_ps(_mm_sub_ps(sqrDist, _mm_set1_ps(transitionSqrMin)),
					                      _mm_set1_ps(ooTransitionSqrDelta));
					a = _mm_min_ps(_mm_max_ps(a, _mm_setzero_ps()), _mm_set1_ps(1.f));
					// Truncates like the cast to uint8 in the one-vertex path, so a vertex gets
					// the same alpha whichever path it falls in.
					const __m128i alpha = _mm_cvttps_epi32(_mm_mul_ps(_mm_set1_ps(255.f), a));
					// R, G and B 255 and the alpha in the high byte: CRGBA's bytes in order.
					const __m128i colours = _mm_or_si128(_mm_slli_epi32(alpha, 24), _mm_set1_epi32(0x00ffffff));
					const auto colour = [&](const CFarVertexRef& r, uint32 c) __attribute__((always_inline))
					{
						if (r.Far1Index < colourCount)
							std::memcpy(far1.ColorPointer + r.Far1Index * far1.VertexSize, &c, 4);
					};
					// The shuffles bring lanes 1, 2 and 3 down to lane 0 in turn, from where the
					// 32 bits are read.
					colour(fv[0], uint32(_mm_cvtsi128_si32(colours)));
					colour(fv[1], uint32(_mm_cvtsi128_si32(_mm_shuffle_epi32(colours, 0x55))));
					colour(fv[2], uint32(_mm_cvtsi128_si32(_mm_shuffle_epi32(colours, 0xaa))));
					colour(fv[3], uint32(_mm_cvtsi128_si32(_mm_shuffle_epi32(colours, 0xff))));
				}
			};
			// The vertices four at a time with the sources of the next fours fetched ahead, then
			// the last fours without, then the last few one by one.
			size_t i = 0;
			// The bound keeps the fetched entries, up to i + 11, inside the list. With 22 vertices
			// this loop does 0 to 11, the next 12 to 19, and the last 20 and 21. The first 8
			// sources are not fetched here but by fetchSources, one patch earlier.
			for (; i + SourcesAhead + 4 <= n; i += 4)
			{
				for (size_t k = 0; k < 4; ++k)
					prefetchVertex(list[i + SourcesAhead + k].Source);
				four(&list[i]);
			}
			for (; i + 4 <= n; i += 4)
				four(&list[i]);
			for (; i < n; ++i)
				vertex(&list[i]);
		};
		// The choice is made once per block and compiled into two walks, so a block without Far1
		// vertices to write pays for no test of them.
		if (far1Count > 0 || colourCount > 0)
			run(std::true_type{});
		else
			run(std::false_type{});
	};
	// What a walk reads, fetched a few patches ahead in the order it is read: the patch's fields
	// four patches before its walk, the lines of its blocks three before, their copies of their far
	// vertex lists two before, the first sources of each copy one before.
	const auto fetchBlocks = [](const CPatch& pa)
	{
		const auto lines = [](const CTessBlock& b)
		{
			__builtin_prefetch(&b);
			__builtin_prefetch(reinterpret_cast<const uint8*>(&b) + 64);
		};
		lines(pa.MasterBlock);
		for (const CTessBlock& b : pa.TessBlocks)
			lines(b);
	};
	const auto fetchFarCopies = [](const CPatch& pa)
	{
		// The master block is fetched without a clip test, because its walk has none either.
		pa.MasterBlock.prefetchFarVertices();
		for (const CTessBlock& b : pa.TessBlocks)
			if (!b.Clipped)
				b.prefetchFarVertices();
	};
	const auto fetchSources = [](CPatch& pa)
	{
		const auto sources = [](CTessBlock& b)
		{
			const std::vector<CFarVertexRef>& list = b.farVertices();
			// At most SourcesAhead sources, which is where the walk's own fetching takes over.
			for (size_t i = 0; i < std::min(list.size(), SourcesAhead); ++i)
				prefetchVertex(list[i].Source);
		};
		sources(pa.MasterBlock);
		for (CTessBlock& b : pa.TessBlocks)
			if (!b.Clipped && !b.FarVertexList.empty())
				sources(b);
	};
	for (size_t at = 0; at < numPatches; ++at)
	{
		if (at + 4 < numFetched)
		{
			const CPatch& ahead = *patches[at + 4];
			__builtin_prefetch(&ahead.Zone);
			__builtin_prefetch(&ahead.TessBlocks);
			__builtin_prefetch(&ahead.Far0);
		}
		if (at + 3 < numFetched)
			fetchBlocks(*patches[at + 3]);
		if (at + 2 < numFetched)
			fetchFarCopies(*patches[at + 2]);
		// The four stages for different patches run side by side in one turn of the loop, so by
		// the time a patch is walked its data has been asked for in order, pointer before target.
		if (at + 1 < numFetched)
			fetchSources(*patches[at + 1]);
		// A clipped patch's far vertices keep the buffer slots they had: nothing of it is written.
		CPatch& pa = *patches[at];
		if (pa.isRenderClipped())
			continue;
		// Read once into locals, since the buffer writes in the walks could otherwise force them
		// to be loaded again.
		const sint far0Level = pa.Far0, far1Level = pa.Far1;
		const float transitionSqrMin = pa.TransitionSqrMin, ooTransitionSqrDelta = pa.OOTransitionSqrDelta;
		walk(pa.MasterBlock, far0Level > 0, far1Level > 0, transitionSqrMin, ooTransitionSqrDelta);
		for (CTessBlock& b : pa.TessBlocks)
			if (!b.Clipped && !b.FarVertexList.empty())
				walk(b, far0Level > 0 && b.visibleFar0(), far1Level > 0 && b.visibleFar1(), transitionSqrMin,
				     ooTransitionSqrDelta);
		// A near vertex's source may be listed in another block: written once every block is done.
		if (far0Level == 0)
			for (CTessBlock& b : pa.TessBlocks)
				if (b.visibleTile())
					for (const CNearVertexRef& nv : b.nearVertices())
						writePos(tile.VertexCoordPointer, nv.TileIndex, tile.VertexSize, tile.NumVertices,
						         nv.Source->Pos);
	}
}

namespace
{

// How many face vectors ahead of the one copied are fetched.
constexpr size_t FaceVectorsAhead = 8;

} // namespace

// Appends the triangles of the face vectors that preRender listed for this pass, with Far0 and
// Far1 in separate lists. Running from the end draws a patch's master block first and then its
// tess blocks from the first up.
void CPatch::renderFar(const CPatchRdrPass& pass, uint far)
{
	const CPatchRdrPass::CFarFaces& list = pass.getRdrFarFaces(far);
	const uint32* const* const vectors = list.Vectors.data();
	// The write position and the count are held here and stored once every vector is copied.
	uint32* const dst = G::PassTriCurPtr;
	uint32 numTris = 0;
	for (size_t i = list.Vectors.size(); i-- > 0;)
	{
		// The fetched line holds the vector's count and its first indices. The last few vectors of
		// the walk have none so far ahead, hence the test.
		if (i >= FaceVectorsAhead)
			__builtin_prefetch(vectors[i - FaceVectorsAhead]);
		const uint32* fv = vectors[i];
		// No null test is needed here: preRender lists only vectors that exist.
		const uint32 n = fv[0];
		if (dst)
			copyFaceIndices(fv, n, dst + 3 * numTris);
		numTris += n;
	}
	// With no array the counts still advance, just as in appendFaceVector.
	if (dst)
		G::PassTriCurPtr = dst + 3 * numTris;
	G::PassTriWritePosition += 3 * numTris;
	G::PassTriCount += numTris;
	G::PassProfile[far == 0 ? G::ProfileFar0 : G::ProfileFar1] += numTris;
	G::PassProfile[far == 0 ? G::ProfileFar0Patches : G::ProfileFar1Patches] += list.Patches;
}

// ---------------------------------------------------------------------------------------------
// Tile materials in their passes.

void CTileMaterial::appendTileToEachRenderPass(uint numRenderedFaces)
{
	// Runs over all the tile passes, not only those with faces of their own, so the lightmap pass
	// gets the tile too. Each pass is told the patch's full face count, an upper bound for one
	// tile.
	for (uint i = 0; i < VX3D_MAX_TILE_PASS; ++i)
		if (CPatchRdrPass* pass = Pass[i].PatchRdrPass)
		{
			pass->addRenderedFaces(numRenderedFaces);
			pass->appendRdrTile(i, &Pass[i]);
		}
}

void CTileMaterial::renderTilePassRGB0()
{
	vxassert(Pass[VX3D_TILE_PASS_RGB0].PatchRdrPass);
	appendFaceVector(TileFaceVectors[VX3D_TILE_PASS_RGB0], G::PassProfile[VX3D_TILE_PASS_RGB0]);
}

void CTileMaterial::renderTilePassLightmap()
{
	vxassert(Pass[VX3D_TILE_PASS_LIGHTMAP].PatchRdrPass);
	// The lightmap is drawn over the same triangles as the base pass, so it uses that pass's face
	// vector and only counts in its own profile entry.
	appendFaceVector(TileFaceVectors[VX3D_TILE_PASS_RGB0], G::PassProfile[VX3D_TILE_PASS_LIGHTMAP]);
}

void CTileMaterial::renderTile(uint pass)
{
	// The bound comes first, as it guards both arrays: a pass without faces of its own, or one the
	// material lacks, draws nothing.
	if (pass >= VX3D_MAX_TILE_FACE || !Pass[pass].PatchRdrPass)
		return;
	appendFaceVector(TileFaceVectors[pass], G::PassProfile[pass]);
}

} // namespace VX3D

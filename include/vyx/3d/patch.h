// CPatch: one bicubic patch of a landscape zone: its stored record (packed control points, tiles,
// tile-corner colours, compressed lumels, light influences and flags) and its state once its
// zone is compiled into a landscape.
#ifndef VX3D_PATCH_H
#define VX3D_PATCH_H

#include <vector>

#include "vyx/3d/bezier_patch.h"
#include "vyx/3d/patch_ident.h"
#include "vyx/3d/tess_block.h"
#include "vyx/3d/tessellation.h"
#include "vyx/3d/tile_element.h"
#include "vyx/3d/tile_light_influence.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/bsphere.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

// A control point packed as three sint16, unpacked with the zone's patch bias and scale.
class CVector3s
{
public:
	VXMISC::sint16 x = 0, y = 0, z = 0;

	CVector3s() = default;
	CVector3s(VXMISC::sint16 ix, VXMISC::sint16 iy, VXMISC::sint16 iz) : x(ix), y(iy), z(iz) {}

	void serial(VXMISC::IStream& f);
	bool operator==(const CVector3s& o) const { return x == o.x && y == o.y && z == o.z; }

	// Per axis (v - bias) / scale, clamped to the sint16 range and truncated toward zero.
	void pack(const VXMISC::CVector& v, const VXMISC::CVector& bias, float scale);
	void unpack(VXMISC::CVector& v, const VXMISC::CVector& bias, float scale) const;
};

class CZone;
class CLandscape;
class CPatchRdrPass;
class CPatchDLMContext;
class CVegetableClipBlock;
class CVegetableInstanceGroup;
class CLandscapeVegetableBlockCreateContext;
class CPatchDLMPointLight;
struct CPointLightInfluence;

// Shadow lumels per tile edge.
constexpr VXMISC::uint VX_LUMEL_BY_TILE = 4;

class CPatch
{
public:
	// What one edge of a compiled patch is glued to.
	class CBindInfo
	{
	public:
		// Null when no neighbour is loaded on that edge.
		CZone* Zone = nullptr;
		// 0, 1, 2, 4, or 5 for one of the 2 or 4 small patches along a bigger neighbour's edge.
		VXMISC::sint32 NPatchs = 0;
		// For 5: how many small patches the bigger one has on that edge, and which one this is.
		VXMISC::uint8 MultipleBindNum = 0;
		VXMISC::uint8 MultipleBindId = 0;
		CPatch* Next[4] = {nullptr, nullptr, nullptr, nullptr};
		VXMISC::sint32 Edge[4] = {0, 0, 0, 0};
	};

	// Corner i starts edge i: corner 0 at (s, t) = (0, 0), 1 at (0, 1), 2 at (1, 1), 3 at (1, 0).
	CVector3s Vertices[4];
	// Two per edge: 2i next to corner i, 2i + 1 next to corner i + 1.
	CVector3s Tangents[8];
	CVector3s Interiors[4];
	// One 8-byte block per tile.
	std::vector<VXMISC::uint8> CompressedLumels;
	// OrderS x OrderT, tile (u, v) at u + v x OrderS.
	std::vector<CTileElement> Tiles;
	// (OrderS + 1) x (OrderT + 1), corner (u, v) at u + v x (OrderS + 1).
	std::vector<CTileColor> TileColors;
	// (OrderS / 2 + 1) x (OrderT / 2 + 1), one per corner of each 2 x 2-tile block.
	std::vector<CTileLightInfluence> TileLightInfluences;
	VXMISC::uint8 NoiseRotation = 0;

private:
	VXMISC::uint8 _CornerSmoothFlag = 0;

public:
	// The owning zone while compiled, and the patch's index in it.
	CZone* Zone = nullptr;
	VXMISC::uint16 PatchId = 0;
	// Tiles along s and t: 2, 4, 8 or 16 each.
	VXMISC::uint8 OrderS = 0;
	VXMISC::uint8 OrderT = 0;
	// The zone's refine-all pass skips the patch.
	bool ExcludeFromRefineAll = false;
	// log2(OrderS) + log2(OrderT): faces of this level are half a tile; two levels up a face
	// still lies in one tess block; below SquareLimitLevel faces are halves of a rectangle.
	VXMISC::sint32 TessBlockLimitLevel = 0;
	VXMISC::sint32 TileLimitLevel = 0;
	VXMISC::sint32 SquareLimitLevel = 0;
	// Each root face starts with half of it as its face size.
	float ErrorSize = 0.f;
	// The two root faces, null when not compiled.
	CTessFace* Son0 = nullptr;
	CTessFace* Son1 = nullptr;
	// Corner vertices, shared with the neighbour patches; base vertex i sits at corner i.
	CTessVertex* BaseVertices[4] = {nullptr, nullptr, nullptr, nullptr};
	// Owned: far vertex i carries base vertex i at corner i.
	CTessFarVertex BaseFarVertices[4];
	// (s, t) into the rooms of the far textures.
	float Far0UScale = 0.f, Far0VScale = 0.f, Far0UBias = 0.f, Far0VBias = 0.f;
	float Far1UScale = 0.f, Far1VScale = 0.f, Far1UBias = 0.f, Far1VBias = 0.f;
	// Bit 0, 1: the Far0, Far1 room is rotated; bits 2..5: smoothing across edges 0..3.
	VXMISC::uint8 Flags = 0;
	enum
	{
		Far0Rotated = 1,
		Far1Rotated = 2
	};
	float TransitionSqrMin = 0.f;
	float OOTransitionSqrDelta = 0.f;
	// Far levels: -1 not computed, 0 tiles, 1 to 3 far-texture levels.
	VXMISC::sint32 Far0 = -1;
	VXMISC::sint32 Far1 = -1;
	// Leaves filed in the blocks' face lists.
	VXMISC::sint32 NumRenderableFaces = 0;
	// (OrderS / 2) x (OrderT / 2) blocks while something uses them, else empty.
	std::vector<CTessBlock> TessBlocks;
	CTessBlock MasterBlock;
	VXMISC::sint32 TessBlockRefCount = 0;
	std::vector<CVegetableClipBlock*> VegetableClipBlocks;

	// Reading refuses a record whose orders are not 2, 4, 8 or 16 or whose arrays do not fit them.
	void serial(VXMISC::IStream& f);

	void setCornerSmoothFlag(VXMISC::uint corner, bool smooth);
	bool getCornerSmoothFlag(VXMISC::uint corner) const;

	// (OrderS / 2 + 1) x (OrderT / 2 + 1) influences that name no light.
	void clearTileLightInfluences();

	CPatch() = default;
	~CPatch();
	// A copy takes the fields as they are; only patches outside any landscape are copied.
	CPatch(const CPatch&) = default;
	CPatch& operator=(const CPatch&) = default;

	// Life in a landscape.
	void compile(CZone* z, VXMISC::uint patchId, VXMISC::uint8 orderS, VXMISC::uint8 orderT,
	             CTessVertex* baseVertices[4], float errorSize = 0.f);
	void makeRoots();
	void release();
	void bind(CBindInfo bindInfos[4], bool rebind);
	void unbind();
	void getBindNeighbor(VXMISC::uint edge, CBindInfo& bindInfo) const;
	CZone* getBindZoneNeighbor(VXMISC::uint edge) const { return edge < 4 ? _BindZoneNeighbor[edge] : nullptr; }
	// The root face on an edge, its link on it, and the root vertex at the edge's first point.
	CTessFace* getRootFaceForEdge(VXMISC::sint edge) const;
	CTessVertex* getRootVertexForEdge(VXMISC::sint edge) const;
	void changeEdgeNeighbor(VXMISC::sint edge, CTessFace* to);
	// The coarsest face with the edge uv0-uv1 (patch parameters) takes linkTo as neighbour on it.
	CTessFace* linkTessFaceWithEdge(const VXMISC::CVector2f& uv0, const VXMISC::CVector2f& uv1, CTessFace* linkTo);
	// computeVertex, but a corner is its base vertex's end position.
	VXMISC::CVector computeVertexButCorner(float s, float t, bool& onCorner) const;
	// The same position on both sides of a bound edge: the mean of both surfaces, corners from
	// the shared base vertices.
	VXMISC::CVector computeContinousVertex(float s, float t) const;

	// Collision: the box of the control points, one unit larger on every side (room for the
	// noise); the triangles of the tiles inside a box at 1 << tileTessLevel quads a tile side
	// (0 to 2); the blocks of at most 4 x 4 tiles inside a box; a block's tile corners.
	VXMISC::CAABBox buildBBox() const;
	static void buildBBoxFromBezierPatch(const CBezierPatch& p, VXMISC::CAABBox& bbox);
	void addTrianglesInBBox(CPatchIdent patchId, const VXMISC::CAABBox& bbox, std::vector<CTrianglePatch>& triangles,
	                        VXMISC::uint8 tileTessLevel) const;
	void addPatchBlocksInBBox(CPatchIdent patchId, const VXMISC::CAABBox& bbox,
	                          std::vector<CPatchBlockIdent>& blocks) const;
	void fillPatchQuadBlock(CPatchQuadBlock& quadBlock) const;

	// True without a zone, or when the zone's bit for this patch is set (inline, with the zone).
	inline bool isRenderClipped() const;
	CLandscape* getLandscape() const;

	// Geometry, with the zone's patch bias and scale.
	void unpack(CBezierPatch& p) const;
	// One process-wide unpacked patch, unpacked again only for another patch; valid until the
	// next call for another patch. Render thread only.
	const CBezierPatch* unpackIntoCache() const;
	// On the surface at (s, t) in [0, 1], displaced by the noise when the landscape's is on.
	VXMISC::CVector computeVertex(float s, float t) const;
	// The noise push at (s, t): the tiles' noise blended across tile and patch borders, along a
	// normal blended across smooth edges and corners and fading to 0 on edges that are not.
	VXMISC::CVector computeNoiseDisplacement(float s, float t) const;
	// On the current tessellation at uv, clamped to [0, 1]; the null vector when no leaf holds it.
	VXMISC::CVector getTesselatedPos(const VXMISC::CVector2f& uv) const;
	// Every leaf, Son0's tree first, depth first, left son first.
	void appendTessellationLeaves(std::vector<const CTessFace*>& leaves) const;
	// The tile under a patch coordinate (nearest column and row, clamped).
	CTileElement* getTileElement(const VXMISC::CVector2f& uv);
	VXMISC::uint8 getOrderForEdge(VXMISC::sint8 edge) const;
	bool getSmoothFlag(VXMISC::uint edge) const { return (Flags & (1u << ((edge & 3) + 2))) != 0; }
	void setSmoothFlag(VXMISC::uint edge, bool smooth);
	VXMISC::CAABBox computeBBox() const;
	void computeDefaultErrorSize();

	// Shadow lumels: OrderS x 4 by OrderT x 4 bytes in, OrderS x OrderT x 8 compressed bytes kept.
	void packShadowMap(const VXMISC::uint8* lumels);
	void unpackShadowMap(VXMISC::uint8* lumels) const;
	void resetCompressedLumels();
	// The 8-byte block of 16 lumels: both decoders are part of the format, they differ by one.
	static void decodeLumelBlock(const VXMISC::uint8* src, VXMISC::uint8* dst);
	static VXMISC::uint8 decodeLumel(const VXMISC::uint8* src, VXMISC::uint lumel);
	static void encodeLumelBlock(const VXMISC::uint8* values, VXMISC::uint8 e0, VXMISC::uint8 e1, VXMISC::uint8* dst);
	static VXMISC::uint lumelBlockError(const VXMISC::uint8* a, const VXMISC::uint8* b);
	// Raw shadow values of a tile (4 x 4 at dst, stride bytes a row), of one lumel, under a uv.
	void getTileShadowValues(VXMISC::uint ts, VXMISC::uint tt, VXMISC::uint8* dst, VXMISC::uint stride) const;
	VXMISC::uint8 getShadowValue(VXMISC::uint ts, VXMISC::uint tt, VXMISC::uint x, VXMISC::uint y) const;
	VXMISC::uint8 getLumel(const VXMISC::CVector2f& uv) const;
	// The zone's point lights acting at uv, appended with their weights.
	void appendTileLightInfluences(const VXMISC::CVector2f& uv,
	                               std::vector<CPointLightInfluence>& pointLightList) const;

	// Colours of the lumels: tile-corner colours, point-light colours of the influence corners
	// ((OrderS + 1) x (OrderT + 1) at half intensity for the far pictures), and lumels lit as
	// the landscape lights them, 4 x 4 for a tile, 4 along a tile edge, or one.
	void getTileCornerColors(VXMISC::uint ts, VXMISC::uint tt, VXMISC::CRGBA corners[4]) const;
	VXMISC::CRGBA getTLICornerColor(VXMISC::uint x, VXMISC::uint y) const;
	void getTileTLIColors(VXMISC::uint ts, VXMISC::uint tt, VXMISC::CRGBA corners[4]) const;
	void computeHalfTLIColors(VXMISC::CRGBA* dst) const;
	void computeTileLumels(VXMISC::uint ts, VXMISC::uint tt, VXMISC::CRGBA* dst, VXMISC::uint stride) const;
	void computeTileLumelsEdge(VXMISC::uint ts, VXMISC::uint tt, VXMISC::uint edge, VXMISC::CRGBA* dst,
	                           VXMISC::uint stride, bool inverse) const;
	void computeTileLumelsPixel(VXMISC::uint ts, VXMISC::uint tt, VXMISC::uint x, VXMISC::uint y,
	                            VXMISC::CRGBA& texel) const;
	void computeTileLumelsAutoPixel(VXMISC::uint ts, VXMISC::uint tt, VXMISC::uint x, VXMISC::uint y,
	                                VXMISC::CRGBA& texel) const;
	// A point (tile units) just past a corner, looked up across one more edge when lookAround.
	void computeLumelAcrossCorner(const VXMISC::CVector2f& p, VXMISC::CRGBA& texel, bool lookAround) const;
	// The 10 x 10 lightmap of the tess block of tiles (s0, t0) to (s0 + 1, t0 + 1).
	void computeNearBlockLightmap(VXMISC::uint s0, VXMISC::uint t0, VXMISC::CRGBA* dst) const;
	// Texels rewritten (100) when the block has a lightmap, else 0.
	VXMISC::uint updateTessBlockLighting(VXMISC::uint numTb);

	// Frame passes and whole-tessellation requests of the zone.
	void updateRenderClipVB(bool renderClipped);
	void preRender(const VXMISC::CBSphere& patchSphere);
	// The same, the clip planes of CLandscapeGlobals::CurrentClipPlanes given side by side.
	void preRender(const VXMISC::CBSphere& patchSphere, const CClipPlanes4& planes);
	void preRenderClipped(const VXMISC::CBSphere& patchSphere);
	// The block's face vectors made again; false fillFar leaves its far ones to be filled by the
	// caller (CTessBlock::fillFaceVectorsFar). True when the block has far ones.
	bool recreateTessBlockFaceVector(CTessBlock& block, bool fillFar = true);
	// The Far0 and (or) Far1 face vectors of the master block and the tess blocks filled.
	void fillFaceVectorsFar(bool far0, bool far1);
	void deleteVBAndFaceVector();
	void allocateVBAndFaceVector();
	void freeFarRenderPasses();
	void fillVBIfVisible();
	void fillVB();
	void fillVBFarsDLMUvOnly();
	// Software geomorph of the far vertices, written into the far and tile buffers; none when the
	// patch is render clipped.
	void computeSoftGeomorph();
	// The same for each patch in turn: the frame's values set up once, what each walk reads
	// fetched a few patches before it.
	// The numAhead patches that follow are only fetched from, for the walks to come.
	static void computeSoftGeomorph(CPatch* const* patches, size_t numPatches, size_t numAhead = 0);
	// Fetches ahead what preRender reads first: the patch's fields (blocks false), then the first
	// line of each tess block. Inline: the zone asks twice for every patch it renders.
	void prefetchPreRender(bool blocks) const
	{
		if (!blocks)
		{
			__builtin_prefetch(&Far0);
			__builtin_prefetch(&TessBlocks);
			__builtin_prefetch(&_PatchRdrPassFar0);
			return;
		}
		for (const CTessBlock& b : TessBlocks)
			__builtin_prefetch(&b);
	}
	// Appends the triangles of a far level (0 or 1) of a pass to the pass triangle array.
	static void renderFar(const CPatchRdrPass& pass, VXMISC::uint far);
	CPatchRdrPass* getPatchRdrPassFar0() const { return _PatchRdrPassFar0; }
	CPatchRdrPass* getPatchRdrPassFar1() const { return _PatchRdrPassFar1; }

	// Tess blocks and their render lists.
	void addRefTessBlocks();
	void decRefTessBlocks();
	VXMISC::uint getNumTessBlock(const CTessFace* face) const;
	// Placement 0: tess-block corner, 1: inside tess block index, 2: on one tess-block edge.
	void getNumTessBlock(const CParamCoord& pc, int& placement, VXMISC::uint& index) const;
	void computeTileSlot(VXMISC::uint& block, VXMISC::uint& slot, VXMISC::uint ts, VXMISC::uint tt) const;
	void markTessBlockFaceVectorDirty(CTessBlock* block);
	// Fetches the tess block that holds the face (at or below the tess block level).
	void prefetchTessBlockOf(const CTessFace* face) const;
	void appendFaceToRenderList(CTessFace* face);
	void removeFaceFromRenderList(CTessFace* face);
	void appendFaceToTileRenderList(CTessFace* face);
	void removeFaceFromTileRenderList(CTessFace* face);
	void appendFarVertexToRenderList(CTessFarVertex* fv);
	void removeFarVertexFromRenderList(CTessFarVertex* fv);
	void appendNearVertexToRenderList(CTileMaterial* tileMat, CTessNearVertex* nv);
	void removeNearVertexFromRenderList(CTileMaterial* tileMat, CTessNearVertex* nv);
	void appendTileMaterialToRenderList(CTileMaterial* tm);
	void removeTileMaterialFromRenderList(CTileMaterial* tm);
	void extendTessBlockWithEndPos(CTessFace* face);
	void clearTessBlocks();
	void resetMasterBlock();
	// The landscape's near update-lighting ring.
	void linkBeforeNearUL(CPatch* patchNext);
	void unlinkNearUL();
	CPatch* getNextNearUL() const { return _ULNearNext; }
	// Vertex-buffer entries of far and near vertices.
	void checkCreateVertexVBFar(CTessFarVertex* pVert);
	// newSource: the vertex took another source, which the block's copy must take too.
	void checkFillVertexVBFar(CTessFarVertex* pVert, bool newSource = true);
	void checkDeleteVertexVBFar(CTessFarVertex* pVert);
	void checkCreateVertexVBNear(CTessNearVertex* pVert);
	void checkFillVertexVBNear(CTessNearVertex* pVert, bool newSource = true);
	void checkDeleteVertexVBNear(CTessNearVertex* pVert);

	// Tiles: render passes and UV information of a tile's layers, the tess blocks' lightmaps.
	// The render pass of each tile pass but the lightmap, null where the tile has no layer for it.
	void getTileRenderPasses(VXMISC::sint tileId, CPatchRdrPass* passes[VX3D_MAX_TILE_FACE]);
	void getTileUvInfo(VXMISC::sint tileId, VXMISC::uint pass, bool alpha, VXMISC::uint8& orient,
	                   VXMISC::CVector& uvScaleBias, bool& is256x256, VXMISC::uint8& uvOff);
	VXMISC::uint getTileLightMap(VXMISC::uint ts, VXMISC::uint tt, CPatchRdrPass*& rdrpass);
	void getTileLightMapUvInfo(VXMISC::uint ts, VXMISC::uint tt, VXMISC::CVector& uvScaleBias);
	void releaseTileLightMap(VXMISC::uint ts, VXMISC::uint tt);
	// Dynamic-lightmap context users: tile materials, and the lights of this and the last frame.
	void addRefDLMContext();
	void decRefDLMContext(VXMISC::sint32 count = 1);
	VXMISC::sint32 getDLMContextRefCount() const { return _DLMContextRefCount; }
	void beginDLMLighting();
	void addDLMLight(const CPatchDLMPointLight& light);
	CPatchDLMContext* getDLMContext() const { return _DLMContext; }
	void endDLMLighting();
	// False without a context.
	bool getDLMUvScaleBias(float& uScale, float& vScale, float& uBias, float& vBias) const;
	void refineAll();
	void averageTesselationVertices();
	void refreshTesselationGeometry();
	void forceMergeAtTileLevel();
	void deleteTileUvs();
	void recreateTileUvs();

	// Vegetation: one block per tess block showing tiles, in clip blocks of 2 x 2 tess blocks.
	void generateTileVegetable(CVegetableInstanceGroup* vegetIg, VXMISC::uint32 distType, VXMISC::uint32 ts,
	                           VXMISC::uint32 tt, CLandscapeVegetableBlockCreateContext& vbCreateCtx);
	void createVegetableBlock(VXMISC::uint numTessBlock, VXMISC::uint ts, VXMISC::uint tt);
	void releaseVegetableBlock(VXMISC::uint numTessBlock);
	void deleteAllVegetableBlocks();
	void recreateAllVegetableBlocks();
	void createVegetableClipBlocks();
	void deleteVegetableClipBlocks();

	// Tiles.
	void copyTileFlagsFromPatch(const CPatch* src);
	// Every tile corner takes colors[vegetable state of its tile] in 5-6-5 form.
	void setupColorsFromTileFlags(const VXMISC::CRGBA colors[4]);

	static constexpr VXMISC::uint32 CurrentVersion = 7;

private:
	// Noise, in tile coordinates: a tile's raw value at a point, the smoothings and the normals.
	void computeNoiseUV(float s, float t, VXMISC::uint& u, VXMISC::uint& v) const;
	void noiseTileCentre(float s, float t, float& sc, float& tc) const;
	float computeDisplaceTileRaw(float tileS, float tileT, float pointS, float pointT) const;
	float computeDisplaceInnerSmooth(float s, float t) const;
	float computeDisplaceEdgeSmooth(float s, float t, VXMISC::sint bx, VXMISC::sint by) const;
	float computeDisplaceCornerSmooth(float s, float t, VXMISC::sint bx, VXMISC::sint by) const;
	float computeDisplaceAcrossEdge(float tileS, float tileT, float pointS, float pointT) const;
	VXMISC::CVector computeNormalEdgeSmooth(float s, float t, VXMISC::sint bx, VXMISC::sint by) const;
	VXMISC::CVector computeNormalCornerSmooth(float s, float t, VXMISC::sint bx, VXMISC::sint by) const;
	VXMISC::CVector computeNormalAcrossEdge(float s, float t, VXMISC::sint excludedEdge) const;

	// A tile face's entries in its material's lists and in the shadow receiver, its block's face
	// vectors left to the caller.
	void addFaceToTileLists(CTessFace* face);
	void removeFaceFromTileLists(CTessFace* face);
	CTessBlock* tessBlockOf(VXMISC::uint index)
	{
		vxassert(index < TessBlocks.size());
		return index < TessBlocks.size() ? &TessBlocks[index] : nullptr;
	}
	const VXMISC::uint8* lumelBlock(VXMISC::uint ts, VXMISC::uint tt) const;
	void computeLumelColor(VXMISC::uint ts, VXMISC::uint tt, VXMISC::uint x, VXMISC::uint y, VXMISC::uint8 shadow,
	                       const VXMISC::CRGBA tliCorners[4], const VXMISC::CRGBA colorCorners[4],
	                       VXMISC::CRGBA& texel) const;
	void computeNewFar(const VXMISC::CBSphere& patchSphere, VXMISC::sint& newFar0, VXMISC::sint& newFar1);
	// The far passes and transition of new far levels.
	void changeFarPasses(VXMISC::sint newFar0, VXMISC::sint newFar1);
	// The slots of a block's far vertices in the far 0 (far 1) buffer, or of its near vertices in
	// the tile buffer, taken or given back.
	void updateFarVBAlloc(CTessBlock& block, bool far1, bool alloc);
	void updateTileVBAlloc(CTessBlock& block, bool alloc);
	void updateVBAlloc(bool alloc);
	void createFaceVectorFar1();
	void deleteFaceVectorFar1();
	void createFaceVectorFar0OrTile();
	void deleteFaceVectorFar0OrTile();
	void deleteVBAndFaceVectorFar1Only();
	void allocateVBAndFaceVectorFar1Only();
	void fillFar0VertexVB(CTessFarVertex* fv);
	void fillFar1VertexVB(CTessFarVertex* fv);
	void fillTileVertexVB(CTessNearVertex* nv);
	// The vertices of a far list into the far 1 (far 0) buffer, as fillFar1VertexVB (fillFar0VertexVB)
	// writes each.
	void fillFarVertexListVB(CTessList<CTessFarVertex>& list, bool far1);
	void fillTileVertexListVB(CTessList<CTessNearVertex>& list);
	void fillVBFar0Only();
	void fillVBFar1Only();
	// The master block's far vertices and each visible block's into the far 1 (far 0) buffer.
	void fillVBFarLevel(bool far1);

	CPatchRdrPass* _PatchRdrPassFar0 = nullptr;
	CPatchRdrPass* _PatchRdrPassFar1 = nullptr;
	CZone* _BindZoneNeighbor[4] = {nullptr, nullptr, nullptr, nullptr};
	CPatch* _ULNearPrec = nullptr;
	CPatch* _ULNearNext = nullptr;
	CPatchDLMContext* _DLMContext = nullptr;
	VXMISC::sint32 _DLMContextRefCount = 0;
};

} // namespace VX3D

#endif

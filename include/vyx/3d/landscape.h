// CLandscape: the tessellated patch landscape. It owns its zones by id, the pools the
// tessellation takes its records from, the vertex-buffer allocators, the patch grid, and drives
// clipping and refinement every frame. CLandscapeGlobals: the module-wide values the
// tessellation and patch code read.
#ifndef VX3D_LANDSCAPE_H
#define VX3D_LANDSCAPE_H

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vyx/3d/driver.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/landscapevb_allocator.h"
#include "vyx/3d/material.h"
#include "vyx/3d/patch_ident.h"
#include "vyx/3d/patch_rdr_pass.h"
#include "vyx/3d/quad_grid.h"
#include "vyx/3d/shadow_poly_receiver.h"
#include "vyx/3d/tess_block.h"
#include "vyx/3d/tess_face_priority_list.h"
#include "vyx/3d/tessellation.h"
#include "vyx/3d/texture_dlm.h"
#include "vyx/3d/texture_far.h"
#include "vyx/3d/texture_near.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/3d/vegetable_manager.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/block_memory.h"
#include "vyx/misc/common.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/triangle.h"
#include "vyx/misc/vector.h"
#include "vyx/misc/vector_2f.h"

namespace VX3D
{

class IDriver;
class CLandscapeModel;
class CScene;
class CPatchDLMContext;
class CPointLight;
class CHeightMap;
class CShadowMap;
struct CPointLightInfluence;

// The 16 x 16 placeholder of a tile without diffuse bitmap: a white frame and an arrow pointing
// to row 0 on transparent black. It is never stored.
class CTextureCross : public ITexture
{
public:
	void doGenerate(bool async = false) override;
	void serial(VXMISC::IStream& f) override;
	std::string getClassName() override { return "CTextureCross"; }
};

// A bicubic Bezier patch of heights: vertex 0 at (s, t) = (0, 0), 1 at (0, 1), 2 at (1, 1),
// 3 at (1, 0); tangent 2k leaves vertex k towards k + 1, 2k + 1 leaves k + 1 towards k.
struct CZBezierPatch
{
	float Vertices[4] = {0, 0, 0, 0};
	float Tangents[8] = {0, 0, 0, 0, 0, 0, 0, 0};
	float Interiors[4] = {0, 0, 0, 0};

	void makeInteriors();
	float eval(float s, float t) const;
};

// Bind errors found by verifyBinds: the patches (zone id, patch index) whose edge bind the
// neighbour does not return.
class EBadBind : public VXMISC::Exception
{
public:
	struct CBindError
	{
		VXMISC::uint32 ZoneId;
		VXMISC::uint32 PatchId;
		CBindError(VXMISC::uint32 z, VXMISC::uint32 p) : ZoneId(z), PatchId(p) {}
	};

	EBadBind() = default;
	EBadBind(const EBadBind& o);
	~EBadBind() override;
	// Rebuilt on each call; lives as long as the exception.
	const char* what() const noexcept override;

	std::vector<CBindError> BindErrors;

private:
	mutable std::string _Output;
};

// Module-wide values written by a landscape before any tessellation or patch work. Render thread
// only, so one landscape works at a time.
struct CLandscapeGlobals
{
	static float FarTransitionDistance;
	static VXMISC::uint MaxTileSubdivision;
	static float TileNearDistance;
	static float TileFarDistance;
	static float TileNearDistanceSq;
	static float TileFarDistanceSq;
	static float OOTileDistanceDeltaSq;
	static float TileTexelSize;
	static float TileTexelBias128, TileTexelScale128;
	static float TileTexelBias256, TileTexelScale256;
	static float Threshold;
	static float OOThreshold;
	static VXMISC::CVector RefineOrigin;
	static VXMISC::CBSphere FarTileBounds;
	static VXMISC::CBSphere NearTileBounds;
	static VXMISC::CVector PZBModelPosition;
	static CLandscapeVBAllocator* CurrentFar0VBAllocator;
	static CLandscapeVBAllocator* CurrentFar1VBAllocator;
	static CLandscapeVBAllocator* CurrentTileVBAllocator;
	static CFarVertexBufferInfo CurrentFar0VBInfo;
	static CFarVertexBufferInfo CurrentFar1VBInfo;
	static CNearVertexBufferInfo CurrentTileVBInfo;
	static bool UseVertexProgram;
	// Far levels 2 and 3 start at these distances.
	static constexpr float FarLevel2Distance = 200.f;
	static constexpr float FarLevel3Distance = 400.f;
	static VXMISC::uint32 RefineDate;
	static VXMISC::uint32 RenderDate;
	static VXMISC::CPlane CurrentClipPlanes[4];

	// The shared index buffer of the current tile pass.
	static CIndexBuffer& passTriArray();
	static VXMISC::uint32 PassTriWritePosition;
	static CIndexBuffer::TFormat PassTriIndexFormat;
	static VXMISC::uint32 PassTriCount;
	// Where the next index goes in the locked pass triangle array; null outside a pass draw.
	static VXMISC::uint32* PassTriCurPtr;
	// Triangles appended per pass this frame, and the far patches drawn.
	enum
	{
		ProfileFar0 = 5,
		ProfileFar1 = 6,
		ProfileFar0Patches = 7,
		ProfileFar1Patches = 8,
		NumPassProfiles = 9
	};
	static VXMISC::uint32 PassProfile[NumPassProfiles];
	static IDriver* PassDriver;

	// Refine profile counters.
	static VXMISC::uint32 ProfileCounters[8];
	static VXMISC::uint32 SplitPassCount;
};

// What the tile callbacks get for a new tile.
struct CTileCreatedInfo
{
	VXMISC::sint64 TileID = 0;
	VXMISC::CVector Corners[4];
	VXMISC::CVector Center;
	VXMISC::CVector Normal;
};

// Told of the tiles that appear and disappear near the viewer. Callbacks must not be added or
// removed from inside their calls.
class ITileCallback
{
public:
	virtual ~ITileCallback() = default;
	virtual void onTileAdded(const CTileCreatedInfo& info) = 0;
	virtual void onTileRemoved(VXMISC::sint64 tileId) = 0;
};

class CLandscape : public VXMISC::CRefCount
{
public:
	// The drawable data of a loaded tile id.
	struct CTileInfo
	{
		CPatchRdrPass* DiffuseRdrPass = nullptr;
		// Null without additive bitmap.
		CPatchRdrPass* AdditiveRdrPass = nullptr;
		// (u bias, v bias, scale).
		VXMISC::CVector DiffuseUvScaleBias = VXMISC::CVector(0, 0, 1);
		VXMISC::CVector AlphaUvScaleBias = VXMISC::CVector(0, 0, 1);
		VXMISC::CVector AdditiveUvScaleBias = VXMISC::CVector(0, 0, 1);
		VXMISC::uint8 RotAlpha = 0;
	};

	// An element of the patch grid.
	class CPatchIdentEx : public CPatchIdent
	{
	public:
		CPatch* Patch = nullptr;
	};

	CLandscape();
	virtual ~CLandscape();
	CLandscape(const CLandscape&) = delete;
	CLandscape& operator=(const CLandscape&) = delete;

	// The depth-compare function of the tile and far pass materials.
	virtual void setZFunc(CMaterial::TZFunc val);

	// Called once by the owning model after it set itself as owner.
	void init();
	void setOwnerModel(CLandscapeModel* model) { _OwnerModel = model; }
	// The scene of the owning model, for animated lights; none without a model.
	CScene* getScene() const;

	// Parameters.
	void setThreshold(float thre);
	float getThreshold() const { return _RefineThreshold; }
	void setTileNear(float tileNear);
	float getTileNear() const { return _TileNearDistance; }
	void setTileMaxSubdivision(VXMISC::uint tileDiv);
	VXMISC::uint getTileMaxSubdivision() const { return VXMISC::uint(_MaxTileSubdivision); }
	void setNoiseEnabled(bool enabled) { _NoiseEnabled = enabled; }
	bool isNoiseEnabled() const { return _NoiseEnabled; }
	void setRefineEnabled(bool enabled) { _RefineEnabled = enabled; }
	bool isRefineEnabled() const { return _RefineEnabled; }
	bool isLocked() const { return _LockCount != 0; }
	VXMISC::uint32 getLockCount() const { return _LockCount; }
	bool isFullRetestPending() const { return _FullRetestPending; }
	float getThresholdChangePending() const { return _ThresholdChangePending; }
	bool mustRefillVB() const { return _MustRefillVB; }
	void setMustRefillVB() { _MustRefillVB = true; }

	// Zones.
	bool addZone(const CZone& zone);
	bool removeZone(VXMISC::uint16 zoneId);
	void clear();
	void listZoneIds(std::vector<VXMISC::uint16>& zoneIds) const;
	static void makeZoneName(VXMISC::sint zoneId, std::string& zoneName);
	const CZone* getZone(VXMISC::sint zoneId) const;
	CZone* getZone(VXMISC::sint zoneId);
	void verifyBinds();
	void verifyBinds(VXMISC::uint16 zoneId);
	// (0, 0, dz) of the height field at (x, y); zero outside it or without one.
	VXMISC::CVector getHeightFieldOffset(float x, float y) const;
	// A map of 1 point or less on a side keeps the height field as it was.
	void buildHeightField(const CHeightMap& heightMap);

	// Patch queries; an unloaded zone gives null, (0, 0, 0), 255 or nothing.
	CTileElement* getTileElement(const CPatchIdent& patchId, const VXMISC::CVector2f& uv);
	VXMISC::CVector getTesselatedPos(const CPatchIdent& patchId, const VXMISC::CVector2f& uv) const;
	VXMISC::uint8 getLumel(const CPatchIdent& patchId, const VXMISC::CVector2f& uv) const;
	void appendTileLightInfluences(const CPatchIdent& patchId, const VXMISC::CVector2f& uv,
	                               std::vector<CPointLightInfluence>& pointLightList) const;
	void fillPatchQuadBlock(CPatchQuadBlock& quadBlock) const;
	// Box queries through the patch grid.
	void collectTrianglesInBox(const VXMISC::CAABBox& bbox, std::vector<CTrianglePatch>& triangles,
	                           VXMISC::uint8 tileTessLevel);
	void collectPatchBlocksInBox(const VXMISC::CAABBox& bbox, std::vector<CPatchBlockIdent>& blocks);
	// The tile triangles (two per tile, at the surface with noise) of the patches whose sphere
	// meets the box's; with faceSplit only those that meet the box.
	void buildCollideFaces(const VXMISC::CAABBoxExt& bbox, std::vector<VXMISC::CTriangle>& faces, bool faceSplit);
	void buildCollideFaces(VXMISC::sint zoneId, VXMISC::sint patch, std::vector<VXMISC::CTriangle>& faces);
	void collectTessellationLeaves(std::vector<const CTessFace*>& leaves) const;
	CQuadGrid<CPatchIdentEx>& getPatchGrid() { return _PatchGrid; }

	// Frame update.
	void setDriver(IDriver* drv);
	IDriver* getDriver() const { return _RenderDriver; }
	bool isVertexProgramOk() const { return _VertexProgramOk; }
	bool driverSupportsVegetation() const { return _DriverSupportsVegetation; }
	void refreshGlobalsAndLock(const VXMISC::CVector& refineCenter);
	void lockRenderBuffers();
	void unlockRenderBuffers(bool force = false);
	void clip(const VXMISC::CVector& refineCenter, const std::vector<VXMISC::CPlane>& pyramid);
	void refine(const VXMISC::CVector& refineCenter);
	void refineAllZones(const VXMISC::CVector& refineCenter);
	void excludePatchFromFullRefine(VXMISC::uint16 zoneId, VXMISC::uint patch, bool exclude);
	void averageTesselationVertices();
	void flushTessBlockChanges();
	void rebuildAllTileUvs();
	void setPZBModelPosition(const VXMISC::CVector& p) { _PZBModelPosition = p; }
	const VXMISC::CVector& getLastRefineCenter() const { return _LastRefineCenter; }
	const VXMISC::CVector& getPZBModelPosition() const { return _PZBModelPosition; }

	// Pools of the tessellation records. A new face joins the new leaves.
	CTessFace* allocTessFace();
	void freeTessFace(CTessFace* f);
	CTessVertex* allocTessVertex() { return _VertexPool.allocate(); }
	void freeTessVertex(CTessVertex* v) { _VertexPool.free(v); }
	CTessNearVertex* allocTessNearVertex() { return _NearVertexPool.allocate(); }
	void freeTessNearVertex(CTessNearVertex* v) { _NearVertexPool.free(v); }
	CTessFarVertex* allocTessFarVertex() { return _FarVertexPool.allocate(); }
	void freeTessFarVertex(CTessFarVertex* v) { _FarVertexPool.free(v); }
	CTileMaterial* allocTileMaterial() { return _TileMaterialPool.allocate(); }
	void freeTileMaterial(CTileMaterial* m) { _TileMaterialPool.free(m); }
	CTileFace* allocTileFace() { return _TileFacePool.allocate(); }
	void freeTileFace(CTileFace* f) { _TileFacePool.free(f); }
	// Records handed out by the pools and not given back.
	VXMISC::sint32 getNumTessFaces() const { return _FacePool.getNumAllocatedElements(); }
	VXMISC::sint32 getNumTessVertices() const { return _VertexPool.getNumAllocatedElements(); }
	VXMISC::sint32 getNumTessFarVertices() const { return _FarVertexPool.getNumAllocatedElements(); }
	VXMISC::sint32 getNumTessNearVertices() const { return _NearVertexPool.getNumAllocatedElements(); }
	VXMISC::sint32 getNumTileMaterials() const { return _TileMaterialPool.getNumAllocatedElements(); }
	VXMISC::sint32 getNumTileFaces() const { return _TileFacePool.getNumAllocatedElements(); }

	// What the tessellation reaches.
	CTessFacePriorityList& getSplitTestList() { return _SplitTestList; }
	CTessFacePriorityList& getMergeTestList() { return _MergeTestList; }
	CTessFaceRingNode& getNewLeaves() { return _NewLeaves; }
	CTessBlock& getTessBlockModificationRoot() { return _TessBlockModificationRoot; }
	CFaceVectorAllocator& getFaceVectorAllocator() { return _FaceVectorAllocator; }
	CLandscapeVBAllocator& getFar0VBAllocator() { return _Far0VBAllocator; }
	CLandscapeVBAllocator& getFar1VBAllocator() { return _Far1VBAllocator; }
	CLandscapeVBAllocator& getTileVBAllocator() { return _TileVBAllocator; }
	const CLandscapeVBAllocator& getFar0VBAllocator() const { return _Far0VBAllocator; }
	const CLandscapeVBAllocator& getFar1VBAllocator() const { return _Far1VBAllocator; }
	const CLandscapeVBAllocator& getTileVBAllocator() const { return _TileVBAllocator; }
	const CVegetableManager& getVegetableManager() const { return *_Vegetables; }
	CVegetableManager& getVegetableManager() { return *_Vegetables; }
	// Every living vegetable block of the patches.
	CTessList<CLandscapeVegetableBlock>& getVegetableBlockList() { return _VegetableBlockList; }
	// The vegetation of a tile's tile set; an empty one without a tile set.
	const CTileVegetableDesc& getTileVegetableDesc(VXMISC::uint16 tileId) const
	{
		return TileBank.getTileVegetableDesc(tileId);
	}
	const CMaterial& getTilePassMaterial() const { return _TilePassMaterial; }
	const CMaterial& getFarPassMaterial() const { return _FarPassMaterial; }
	const CShadowPolyReceiver& getShadowReceiver() const
	{
		buildShadowReceiver();
		return _ShadowReceiver;
	}
	const CTextureDLM* getDynamicLightmap() const { return _DynamicLightmap; }
	CTextureDLM* getDynamicLightmap() { return _DynamicLightmap; }
	// The dynamic-lightmap contexts of the patches, and the frame's dynamic point lights on them.
	CTessList<CPatchDLMContext>& getPatchDLMContextList() { return _PatchDLMContextList; }
	void applyDynamicLights(const std::vector<CPointLight*>& pls);
	// The texture's bytes and the contexts'.
	VXMISC::uint getDLMMemoryLoad() const;
	// Below 1 becomes 1.
	void setDynamicLightMaxRange(float maxAttEnd) { _DLMMaxRange = std::max(maxAttEnd, 1.f); }
	float getDynamicLightMaxRange() const { return _DLMMaxRange; }
	void setVegetableDLMColor(const VXMISC::CRGBA& c) { _DLMVegetationColor = c; }
	const VXMISC::CRGBA& getVegetableDLMColor() const { return _DLMVegetationColor; }
	const VXMISC::CRGBA* getStaticLightTable() const { return _StaticLightTable; }
	// The 256 colours by lumel shade: ambient at 0, up to ambient and diffuse x multiply, at
	// half intensity.
	void setupStaticLight(const VXMISC::CRGBA& diffuse, const VXMISC::CRGBA& ambient, float multiply);
	// Lumels lit from the surface normal instead of the shadow map.
	void setAutomaticLighting(bool enable) { _AutoLightingEnabled = enable; }
	bool getAutomaticLighting() const { return _AutoLightingEnabled; }
	void setAutomaticLightDirection(const VXMISC::CVector& dir);
	const VXMISC::CVector& getAutomaticLightDirection() const { return _AutoLightDirection; }
	// The colour every point light of the landscape is multiplied by.
	void setPointLightDiffuse(const VXMISC::CRGBA& c) { _PointLightDiffuse = c; }
	const VXMISC::CRGBA& getPointLightDiffuse() const { return _PointLightDiffuse; }

	CTileBank TileBank;
	CTileFarBank TileFarBank;

	// Draws the frame's passes: tiles (RGB0, RGB1, RGB2, LIGHTMAP, ADD when asked), the dynamic
	// lightmaps, Far0, Far1 and the vegetation.
	void render(const VXMISC::CVector& refineCenter, const VXMISC::CVector& frontVector,
	            const VXMISC::CPlane pyramid[4], bool doTileAddPass = false);
	// Called when the scene profiles its render: the landscape adds nothing.
	void reportRenderProfile() {}
	// Render passes of the far textures, tiles and tile lightmaps.
	enum TTileBitmap
	{
		TileDiffuse = 0,
		TileAdditive,
		TileAlpha
	};
	// The far texture that received the patch's rectangle at far level farIndex (1 to 3): an
	// exact free fit first, else the smallest larger free rectangle, else a new texture.
	CPatchRdrPass* getFarRenderPass(CPatch* pPatch, VXMISC::uint farIndex, float& farUScale, float& farUBias,
	                                float& farVScale, float& farVBias, bool& bRot);
	void freeFarRenderPass(CPatch* pPatch, CPatchRdrPass* pass, VXMISC::uint farIndex);
	CPatchRdrPass* getTileRenderPass(VXMISC::uint16 tileId, bool additiveRdrPass);
	// The tile must be loaded.
	void getTileUvScaleBiasRot(VXMISC::uint16 tileId, TTileBitmap bitmap, VXMISC::CVector& uvScaleBias,
	                           VXMISC::uint8& rotAlpha);
	// Tile lightmaps of 10 x 10 texels; an id is near texture index x 2601 + slot. Without a map, the
	// slot is taken and left as it is, for a refill.
	VXMISC::uint getTileLightMap(const VXMISC::CRGBA map[VX_TILE_LIGHTMAP_SIZE * VX_TILE_LIGHTMAP_SIZE],
	                             CPatchRdrPass*& lightmapRdrPass);
	// (u bias, v bias, scale) of a tile: one texel inside the slot, 4 texels per tile.
	void getTileLightMapUvScaleBias(VXMISC::uint tileLightMapId, VXMISC::CVector& uvScaleBias) const;
	void releaseTileLightMap(VXMISC::uint tileLightMapId);
	void refillTileLightMap(VXMISC::uint tileLightMapId,
	                        const VXMISC::CRGBA map[VX_TILE_LIGHTMAP_SIZE * VX_TILE_LIGHTMAP_SIZE]);
	VXMISC::sint32 getNumTileLightMaps() const { return _NumTileLightMaps; }
	static constexpr VXMISC::uint NumTileLightMapsPerTexture = 2601;
	// The far and near textures and their pixel totals.
	size_t getNumFarTextures() const { return _FarTexturePasses.size(); }
	CPatchRdrPass* getFarTexturePass(size_t i) const { return _FarTexturePasses[i]; }
	CTextureFar* getULFarCursor() const { return _ULFarCursor; }
	VXMISC::sint32 getULTotalFarPixels() const { return _ULTotalFarPixels; }
	size_t getNumNearTextures() const { return _TextureNears.size(); }
	CPatchRdrPass* getNearTexturePass(size_t i) const { return _TextureNears[i]; }
	VXMISC::sint32 getFreeNearLightmapSlots() const { return _FreeNearLightmapSlots; }
	VXMISC::sint32 getULTotalNearPixels() const { return _ULTotalNearPixels; }

	// Tile callbacks, in registration order.
	// Asserts on a null or a registered callback.
	void addTileCallback(ITileCallback* cb);
	void removeTileCallback(ITileCallback* cb);
	bool hasTileCallbacks() const { return !_TileCallbacks.empty(); }
	void notifyTileAdded(const CTileCreatedInfo& info);
	void notifyTileRemoved(VXMISC::sint64 tileId);

	// The shadow receiver's triangle of a tile face; -1 when the receiver cannot take it. Until
	// the receiver is first needed, a stamp below -1 instead, later faces with lower stamps.
	VXMISC::sint32 addFaceToShadowReceiver(CTessFace* face);
	void removeFaceFromShadowReceiver(VXMISC::sint32 id);

	// The ring of patches that have tess blocks, walked by the near-lightmap refresh.
	void linkPatchToNearRing(CPatch* patch);
	void unlinkPatchFromNearRing(CPatch* patch);
	CPatch* getNearULRoot() const { return _ULNearCursor; }

	bool isVegetableActive() const { return _VegetationEnabled && _DriverSupportsVegetation; }
	bool isVegetableEnabled() const { return _VegetationEnabled; }
	// Vegetation: switching on makes every patch's vegetable blocks, off deletes them.
	void setVegetableEnabled(bool enable);
	void loadVegetableTexture(const std::string& textureFileName);
	void setupVegetableLighting(const VXMISC::CRGBA& ambient, const VXMISC::CRGBA& diffuse,
	                            const VXMISC::CVector& directionalLight);
	void setVegetableWind(const VXMISC::CVector& windDir, float windFreq, float windPower, float windBendMin);
	void setVegetableTime(double time);
	void setVegetableLightingTime(double time);
	void setVegetableLightingFrequency(float freq);
	VXMISC::uint getVegetableFaceCount() const;
	void createVegetableBlendLayerModels(CScene* scene);
	// The current density rebuilds nothing; another one rebuilds every patch's blocks.
	void setVegetableDensity(float density);
	float getVegetableDensity() const;
	void colourTilesByVegetableState(const VXMISC::CRGBA colors[4]);

	// Shadows cast onto the landscape, and collisions with the faces that receive them.
	void renderReceivedShadow(IDriver* drv, CShadowMap* shadowMap, const VXMISC::CVector& casterPos,
	                          const CMaterial& shadowMat, const VXMISC::CVector& pzb);
	float getShadowReceiverCollision(const VXMISC::CVector& start, const VXMISC::CVector& end, float radius, bool cone);
	float getShadowReceiverRayCollision(const VXMISC::CVector& start, const VXMISC::CVector& end);

	// Tile textures: loaded on first use, shared by file name, passes shared by texture pair.
	void flushTiles(IDriver* drv, VXMISC::uint32 tileStart, VXMISC::uint32 nbTiles);
	void releaseTiles(VXMISC::uint32 tileStart, VXMISC::uint32 nbTiles);
	// Only while no zone is loaded.
	void releaseAllTiles();
	// Checks the far bank against the tile bank; false when far tiles of a wrong size were emptied.
	bool initTileBanks();
	bool isFarBankValid() const { return _FarBankValid; }
	const CTileInfo* getTileInfo(VXMISC::uint16 tileId) const { return TileInfos[tileId]; }
	size_t getNumSharedTilePasses() const { return _TileRdrPassSet.size(); }
	ITexture* getTileTexture(VXMISC::uint16 tileId, TTileBitmap bitmapType, VXMISC::CVector& uvScaleBias);
	const CTileVegetableDesc& getTileVegetableDescriptor(VXMISC::uint16 tileId) const
	{
		return getTileVegetableDesc(tileId);
	}
	bool isTileCallback(ITileCallback* cb) const;
	size_t getNumTileCallbacks() const { return _TileCallbacks.size(); }

	// Gradual relighting of the far and near lightmaps: a fraction freq of all their pixels a
	// second, spread over the frames.
	void setLightingUpdateFrequency(float freq) { _ULRate = std::max(freq, 0.f); }
	float getLightingUpdateFrequency() const { return _ULRate; }
	void advanceLighting(double time);
	void updateAllLighting();
	void spreadFarLighting(float ratio);
	void spreadNearLighting(float ratio);
	VXMISC::uint getDynamicLightingMemory() const { return getDLMMemoryLoad(); }
	// The zones' named point lights: animated-light indices, factors, and their removal.
	void bindAnimatedLights(const CScene& scene);
	void updateLightingFactors(const CScene& scene);
	void clearPointLights();
	void setPointLightFactor(const CScene& scene) { updateLightingFactors(scene); }
	// The shared index array of a pass: sized and locked by init, drawn and unlocked by draw.
	static void initPassTriArray(CPatchRdrPass& pass, VXMISC::uint32 numIndexes);
	static void drawPassTriArray(CMaterial& mat);

private:
	friend class CZone;
	// The stamped tile faces, oldest first.
	std::vector<CTessFace*> stampedShadowFaces() const;
	// Enters the stamped faces into the shadow receiver, oldest first.
	void buildShadowReceiver() const;
	// Stamps the faces anew from -2 so that the stamps do not run out.
	void renumberShadowStamps();
	struct CPassLess
	{
		bool operator()(const CPatchRdrPass& a, const CPatchRdrPass& b) const
		{
			if (a.TextureDiffuse.getPtr() != b.TextureDiffuse.getPtr())
				return a.TextureDiffuse.getPtr() < b.TextureDiffuse.getPtr();
			return a.TextureAlpha.getPtr() < b.TextureAlpha.getPtr();
		}
	};
	typedef std::set<CPatchRdrPass, CPassLess> TTileRdrPassSet;
	struct CHeightField
	{
		std::vector<CZBezierPatch> ZPatchs;
		float OriginX = 0, OriginY = 0;
		float SizeX = 1, SizeY = 1;
		float OOSizeX = 1, OOSizeY = 1;
		VXMISC::sint32 Width = 0, Height = 0;
	};

	void loadTile(VXMISC::uint16 tileId);
	void releaseTile(VXMISC::uint16 tileId);
	ITexture* findTileTexture(const std::string& textName, bool clamp);
	CPatchRdrPass* findTileRdrPass(const CPatchRdrPass& pass);
	bool eraseTileFarIfNotGood(VXMISC::uint tileNumber, VXMISC::uint sizeOrder0, VXMISC::uint sizeOrder1,
	                           VXMISC::uint sizeOrder2);
	void setupTilePassMaterial(VXMISC::uint pass);
	void unlinkFarTexture(CPatchRdrPass* pass);

	CLandscapeModel* _OwnerModel = nullptr;
	// The tessellation's records, which every frame walks in no address order, on large pages.
	VXMISC::CBlockMemory<CTessFace, true, false> _FacePool{16000, true};
	VXMISC::CBlockMemory<CTessVertex, true, false> _VertexPool{16000, true};
	VXMISC::CBlockMemory<CTessNearVertex, true, false> _NearVertexPool{8000, true};
	VXMISC::CBlockMemory<CTessFarVertex, true, false> _FarVertexPool{8000, true};
	VXMISC::CBlockMemory<CTileMaterial, true, false> _TileMaterialPool{8000, true};
	VXMISC::CBlockMemory<CTileFace, true, false> _TileFacePool{8000, true};
	CFaceVectorAllocator _FaceVectorAllocator;
	CTessBlock _TessBlockModificationRoot;
	TZoneMap Zones;
	float _TileNearDistance = 100.f;
	float _RefineThreshold = 0.001f;
	bool _RefineEnabled = true;
	float _FarTransitionDistance = 10.f;
	VXMISC::sint32 _MaxTileSubdivision = 0;
	float _ThresholdChangePending = 0.f;
	VXMISC::CRefPtr<IDriver> _RenderDriver;
	CLandscapeVBAllocator _Far0VBAllocator{CLandscapeVBAllocator::Far0, "LandscapeFar0VB"};
	CLandscapeVBAllocator _Far1VBAllocator{CLandscapeVBAllocator::Far1, "LandscapeFar1VB"};
	CLandscapeVBAllocator _TileVBAllocator{CLandscapeVBAllocator::Tile, "LandscapeTileVB"};
	VXMISC::uint32 _LockCount = 0;
	bool _VertexProgramOk = false;
	bool _MustRefillVB = false;
	// The patches of the frame's software geomorph, kept to spare the allocation.
	std::vector<CPatch*> _SoftGeomorphPatches;
	// This frame's patches were geomorphed as their zones were pre-rendered.
	bool _SoftGeomorphDone = false;
	// The dynamic lightmap contexts of the frame's far patches, listed by the walk before the
	// tile passes and copied after them.
	std::vector<CPatchDLMContext*> _FarDLMContexts;
	CMaterial _TilePassMaterial;
	CMaterial _FarPassMaterial;
	bool _FarBankValid = false;
	VXMISC::CRGBA _StaticLightTable[256];
	bool _AutoLightingEnabled = false;
	VXMISC::CVector _AutoLightDirection{0.f, 0.f, -1.f};
	CQuadGrid<CPatchIdentEx> _PatchGrid{16};
	bool _NoiseEnabled = true;
	CTessFacePriorityList _SplitTestList;
	CTessFacePriorityList _MergeTestList;
	VXMISC::CVector _LastRefineCenter;
	bool _FullRetestPending = true;
	CTessFaceRingNode _NewLeaves;
	// Where the runs of the faces pulled for the refine's tests start, the last run first.
	std::vector<CTessFaceRingNode*> _SplitHeads, _MergeHeads;
	CVegetableManager* _Vegetables = nullptr;
	CTessList<CLandscapeVegetableBlock> _VegetableBlockList;
	bool _VegetationEnabled = false;
	bool _DriverSupportsVegetation = false;
	VXMISC::CVector _PZBModelPosition;
	VXMISC::CSmartPtr<CTextureDLM> _DynamicLightmap;
	CTessList<CPatchDLMContext> _PatchDLMContextList;
	float _DLMMaxRange = 30.f;
	VXMISC::CRGBA _DLMVegetationColor{180, 180, 180, 255};
	VXMISC::CRGBA _PointLightDiffuse{255, 255, 255, 255};
	// Built from the tile faces, in the order they came, when first needed; kept up to date since.
	mutable CShadowPolyReceiver _ShadowReceiver{32, 4.f};
	mutable bool _ShadowReceiverBuilt = false;
	VXMISC::sint32 _NextShadowStamp = -2;
	// Indexed by tile id, null until the tile is loaded.
	std::vector<CTileInfo*> TileInfos;
	TTileRdrPassSet _TileRdrPassSet;
	// Weak: a texture lives while a pass holds it.
	std::map<std::string, VXMISC::CRefPtr<ITexture>> _TileTextureMap;
	VXMISC::CSmartPtr<CTextureGroup> _TileTextureGroup;
	VXMISC::CSmartPtr<CTextureGroup> _NearTextureGroup;
	VXMISC::CSmartPtr<CTextureGroup> _FarTextureGroup;
	CHeightField _HeightField;
	// Relighting.
	float _ULRate = 0.f;
	bool _ULLastTimeSet = false;
	double _ULLastTime = 0;
	double _ULCurrentTime = 0;
	float _ULFarPixelBudget = 0.f;
	float _ULNearPixelBudget = 0.f;
	std::vector<CPatchDLMPointLight> _DLMLights;
	// One pass per far texture, in the ring of far re-lighting from the cursor.
	std::vector<VXMISC::CSmartPtr<CPatchRdrPass>> _FarTexturePasses;
	CTextureFar* _ULFarCursor = nullptr;
	VXMISC::sint32 _ULTotalFarPixels = 0;
	// One pass per near texture of tile lightmaps.
	std::vector<VXMISC::CSmartPtr<CPatchRdrPass>> _TextureNears;
	VXMISC::sint32 _FreeNearLightmapSlots = 0;
	VXMISC::sint32 _ULTotalNearPixels = 0;
	VXMISC::sint32 _NumTileLightMaps = 0;
	std::vector<ITileCallback*> _TileCallbacks;
	CPatch* _ULNearCursor = nullptr;
	VXMISC::sint32 _ULNearBlockCursor = 0;
};

} // namespace VX3D

#endif

// The scene: owns its models, its traversals and its roots; creates models by class id, renders
// frames in parts and defers the deletions asked for while rendering.
#ifndef VX3D_SCENE_H
#define VX3D_SCENE_H

#include <algorithm>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vyx/3d/anim_detail_trav.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/clip_trav.h"
#include "vyx/3d/hrc_trav.h"
#include "vyx/3d/light_trav.h"
#include "vyx/3d/load_balancing_trav.h"
#include "vyx/3d/particle_system_manager.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/skeleton_spawn_script.h"
#include "vyx/3d/transform.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/3d/viewport.h"
#include "vyx/misc/class_id.h"
#include "vyx/misc/model_registry.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CCamera;
class CCluster;
class CRootModel;
class CQuadGridClipManager;
class CInstanceGroup;
class CCoarseMeshManager;
class CShapeBank;
class CSkeletonModel;
class CTransformShape;
class CAnimationSet;
class CAnimatedLightmap;
class CPlayListManager;
class CLodCharacterManager;
class CAsyncTextureManager;
class CVisualCollisionManager;
class CWaterEnvMap;
class CFlareModel;

// Told when water surfaces come into the scene or leave it.
class IWaterInstanceListener
{
public:
	virtual ~IWaterInstanceListener() {}
	virtual void onWaterAdded(const std::vector<VXMISC::CVector>& polygon, const VXMISC::CMatrix& modelMatrix,
	                          bool splash, bool usesSceneEnvMap) = 0;
	virtual void onWaterRemoved(bool usesSceneEnvMap) = 0;
};

// Called around the projection of the shadow maps on their receivers, in the opaque part of a
// render.
class IShadowProjectCallback
{
public:
	virtual ~IShadowProjectCallback() {}
	virtual void begin() = 0;
	virtual void end() = 0;
};

// The scene's model registry, shared by every scene of the library.
typedef VXMISC::CModelRegistry<CTransform> CSceneModelRegistry;

class CScene
{
public:
	// Frame parts.
	enum TRenderPart : uint32
	{
		RenderNothing = 0,
		RenderOpaque = 1,
		RenderTransparent = 2,
		RenderFlare = 4,
		RenderAll = 7
	};

	typedef CTransform* (*TModelCreator)();
	typedef std::list<CSkeletonModel*> TSkeletonModelList;
	typedef TSkeletonModelList::iterator ItSkeletonModelList;

	static void registerBasics();
	static void registerModel(const CClassId& idModel, const CClassId& idModelBase, TModelCreator creator);

	explicit CScene(bool bSmallScene);
	CScene(const CScene&) = delete;
	CScene& operator=(const CScene&) = delete;
	~CScene();

	void initDefaultRoots();
	void initQuadGridClipManager();
	void release();

	// A new model of the class, linked under the root; null when the class is unknown.
	CTransform* createModel(const CClassId& idModel);
	void deleteModel(CTransform* model);
	void updateModels();

	// Frame.
	void animate(double atTime);
	void beginPartRender();
	void renderPart(uint32 rp, bool doHrcPass = true);
	void endPartRender();
	void render(bool doHrcPass = true);
	void profileNextRender();
	void resetRenderStats();

	void setDriver(IDriver* drv) { RenderTrav.setDriver(drv); }
	IDriver* getDriver() const { return RenderTrav.getDriver(); }
	void setShapeBank(CShapeBank* shapeBank) { _ShapeBank = shapeBank; }
	CShapeBank* getShapeBank() const { return _ShapeBank; }
	void setCam(CCamera* cam) { CurrentCamera = cam; }
	CCamera* getCam() const { return CurrentCamera; }
	void setViewport(const CViewport& viewport) { _Viewport = viewport; }
	const CViewport& getViewport() const { return _Viewport; }
	CParticleSystemManager& getParticleSystemManager() { return _ParticleSystemManager; }

	ItSkeletonModelList appendSkeletonModelToList(CSkeletonModel* skel);
	void eraseSkeletonModelToList(ItSkeletonModelList it);

	CTransform* getRoot() const { return Root; }
	CCluster* getRootCluster() const { return RootCluster; }
	CRootModel* getSonsOfAncestorSkeletonModelGroup() const { return SonsOfAncestorSkeletonModelGroup; }
	CInstanceGroup* getGlobalInstanceGroup() const { return _GlobalInstanceGroup; }
	CQuadGridClipManager* getQuadGridClipManager() const { return _QuadGridClipManager; }
	CCoarseMeshManager* getCoarseMeshManager() const { return _CoarseMeshManager; }
	CTransform* getUpdateModelListHead() const { return _UpdateModelList; }
	const std::set<CTransform*>& getModels() const { return _Models; }

	CHrcTrav& getHrcTrav() { return HrcTrav; }
	CClipTrav& getClipTrav() { return ClipTrav; }
	CLightTrav& getLightTrav() { return LightTrav; }
	CAnimDetailTrav& getAnimDetailTrav() { return AnimDetailTrav; }
	CLoadBalancingTrav& getLoadBalancingTrav() { return LoadBalancingTrav; }
	CRenderTrav& getRenderTrav() { return RenderTrav; }

	double getCurrentTime() const { return _CurrentTime; }
	float getEllapsedTime() const { return _EllapsedTime; }
	double getCurrentSystemTime() const { return _GlobalSystemTime; }
	double getEllapsedSystemTime() const { return _DeltaSystemTimeBetweenRender; }
	uint64 getNumRender() const { return _NumRender; }
	bool isRendering() const { return _IsRendering; }
	uint32 getRenderedPart() const { return _RenderedPart; }
	bool isNextRenderProfile() const { return _NextRenderProfile; }

	uint32 getFilterRenderFlags() const { return _FilterRenderFlags; }
	void setFilterRenderFlags(uint32 flags) { _FilterRenderFlags = flags; }
	// Sets or clears filter bits (0x100 allows shadow maps).
	void enableElementRender(uint32 elt, bool state)
	{
		if (state)
			_FilterRenderFlags |= elt;
		else
			_FilterRenderFlags &= ~elt;
	}
	// The frame number, raised by the first part of each frame.
	uint64 getFrameCount() const { return _NumRender; }
	// The view the flares keep their state for, below 4.
	void setFlareContext(uint context);
	uint getFlareContext() const { return _FlareContext; }
	// Debug display: every flare's occlusion test mesh, half transparent.
	void renderOcclusionTestMeshs();
	const CVector& getSunDirection() const { return RenderTrav.getSunDirection(); }
	CRGBA getSunDiffuse() const { return RenderTrav.SunDiffuse; }

	// Shadow casters and the settings of the shadow passes.
	void registerShadowCasterToList(CTransform* sc);
	void unregisterShadowCasterToList(CTransform* sc);
	const std::vector<CTransform*>& getShadowCasterList() const { return _ShadowCasterList; }
	// The shadow-map manager smooths the casters' polygons.
	void enableShadowPolySmooth(bool enable) { RenderTrav.ShadowMapManager.setSmoothCasters(enable); }
	bool getEnableShadowPolySmooth() const { return RenderTrav.ShadowMapManager.getSmoothCasters(); }
	// Both at least 0.
	void setShadowMapDistFade(float start, float end)
	{
		setShadowMapDistFadeStart(start);
		setShadowMapDistFadeEnd(end);
	}
	CRGBA getSunAmbient() const { return RenderTrav.SunAmbient; }
	// The render and light traversals light with the point lights, or with the default sun.
	void enableLightingSystem(bool enable)
	{
		_LightingSystemEnabled = enable;
		RenderTrav.LightingSystemEnabled = enable;
		LightTrav.LightingSystemEnabled = enable;
	}
	bool isLightingSystemEnabled() const { return _LightingSystemEnabled; }
	// The colours of the lightmaps' light groups; white beyond the last.
	uint getNumLightGroups() const { return uint(_LightGroupColor.size()); }
	void setLightGroupColor(uint lightGroup, CRGBA color)
	{
		if (lightGroup >= _LightGroupColor.size())
			_LightGroupColor.resize(lightGroup + 1, CRGBA(255, 255, 255, 255));
		_LightGroupColor[lightGroup] = color;
	}
	CRGBA getLightmapGroupColor(uint lightGroup) const
	{
		return lightGroup < _LightGroupColor.size() ? _LightGroupColor[lightGroup] : CRGBA(255, 255, 255, 255);
	}
	uint32 getMaxSkeletonsInNotCLodForm() const { return _MaxSkeletonsInNotCLodForm; }
	void setMaxSkeletonsInNotCLodForm(uint32 m) { _MaxSkeletonsInNotCLodForm = m; }
	const TSkeletonModelList& getSkeletonModelList() const { return _SkeletonModelList; }
	float getGlobalWindPower() const { return _GlobalWindPower; }
	const CVector& getGlobalWindDirection() const { return _GlobalWindDirection; }

	// Index of the animated lightmap of that name; -1 when unknown.
	sint getAnimatedLightNameToIndex(const std::string& name) const
	{
		auto it = _AnimatedLightNameToIndex.find(name);
		return it == _AnimatedLightNameToIndex.end() ? -1 : sint(it->second);
	}
	uint32 getNumAnimatedLight() const { return uint32(_AnimatedLightPtr.size()); }
	// The factor of animated lightmap lightmapIndex for a light group; the group's colour when
	// there is no such lightmap.
	CRGBA getAnimatedLightFactor(sint lightmapIndex, uint lightGroup) const;
	// Not owned; the public driver gives its own.
	void setAsyncTextureManager(CAsyncTextureManager* manager) { _AsyncTextureManager = manager; }
	CAsyncTextureManager* getAsyncTextureManager() const { return _AsyncTextureManager; }
	// Not owned; the public driver gives its own. Skeletons far away draw through it.
	void setLodCharacterManager(CLodCharacterManager* manager) { _LodCharacterManager = manager; }
	CLodCharacterManager* getLodCharacterManager() const { return _LodCharacterManager; }
	// Not owned; may be null.
	void setShadowProjectCallback(IShadowProjectCallback* callback) { _ShadowProjectCallback = callback; }
	IShadowProjectCallback* getShadowProjectCallback() const { return _ShadowProjectCallback; }

	// Clamped to [0.01, 0.1] s by the caller; creates the instances loaded in the background.
	void updateWaitingInstances(double systemTimeEllapsed);

	// Instances of shapes by file name. The synchronous one loads the shape when missing and
	// gives null when it cannot; the asynchronous one sets *pInstance to null now and to the
	// instance at the end of a rendered frame once the shape is loaded.
	CTransformShape* createInstance(const std::string& shapeName);
	void createInstanceAsync(const std::string& shapeName, CTransformShape** pInstance, const CVector& position,
	                         uint selectedTexture);
	void deleteInstance(CTransformShape* model);
	// Spawn-script creations asked while rendering; they run when the render ends.
	void addSpawnScriptModelRequest(const CSkeletonSpawnScript::CModelRequest& req);
	void flushSpawnScriptModelRequests();
	// The one buffer that the frame's water models fill.
	CVertexBuffer& getWaterVB() { return _WaterVB; }
	// Not owned; null when none. Water shapes that ask for it draw with its projection.
	void setWaterEnvMap(CWaterEnvMap* map) { _WaterEnvMap = map; }
	CWaterEnvMap* getWaterEnvMap() const { return _WaterEnvMap; }
	// Updates the water environment map with the scene's driver, which must be set.
	void updateWaterEnvMaps(double time);
	void setWaterCallback(IWaterInstanceListener* wcb) { _WaterCallback = wcb; }
	IWaterInstanceListener* getWaterCallback() const { return _WaterCallback; }
	size_t getNumSpawnScriptModelRequests() const { return _SSSModelRequests.size(); }
	size_t getNumWaitingInstances() const { return _WaitingInstances.size(); }
	// Texture bytes uploaded per second of frame time for shapes loaded in the background.
	static constexpr uint32 UploadBytesPerSecond = 100 * 256 * 256;
	static uint32 uploadBudget(double systemTimeEllapsed) { return uint32(systemTimeEllapsed * UploadBytesPerSecond); }

	// Light animations: the tracks "LightmapController.<light>" of the set's animations drive one
	// animated lightmap per light name. A null set only clears them.
	void setAutomaticAnimationSet(CAnimationSet* as);
	CAnimationSet* getAutomaticAnimationSet() const { return _AutomaticAnimationSet; }
	CAnimatedLightmap* getAnimatedLight(uint index) const
	{
		return index < _AnimatedLightPtr.size() ? _AnimatedLightPtr[index] : nullptr;
	}
	CPlayListManager* getLightAnimationPlayListManager() const { return _LMAnimsAuto; }
	void addInstanceGroupForLightAnimation(CInstanceGroup* ig);
	void removeInstanceGroupForLightAnimation(CInstanceGroup* ig);

	// The cluster system a ray from a point of clusterSystem ends in; null for the root one. When
	// the end lies in no cluster the ray crosses, it is moved just inside the nearest one.
	CInstanceGroup* findCameraClusterSystemFromRay(CInstanceGroup* clusterSystem, const CVector& startPos,
	                                               CVector& endPos);

	// Settings, clamped where the traversals need it.
	void setAmbientGlobal(CRGBA ambient) { RenderTrav.AmbientGlobal = ambient; }
	CRGBA getAmbientGlobal() const { return RenderTrav.AmbientGlobal; }
	void setSunAmbient(CRGBA ambient) { RenderTrav.SunAmbient = ambient; }
	void setSunDiffuse(CRGBA diffuse) { RenderTrav.SunDiffuse = diffuse; }
	void setSunSpecular(CRGBA specular) { RenderTrav.SunSpecular = specular; }
	CRGBA getSunSpecular() const { return RenderTrav.SunSpecular; }
	// Normalised; a null vector stays null.
	void setSunDirection(const CVector& direction) { RenderTrav.setSunDirection(direction); }
	// At most 6.
	void setMaxLightContribution(uint nlights) { LightTrav.LightingManager.setMaxLightContribution(nlights); }
	uint getMaxLightContribution() const { return LightTrav.LightingManager.getMaxLightContribution(); }
	// Clamped to [0, 1].
	void setLightTransitionThreshold(float lightTransitionThreshold)
	{
		LightTrav.LightingManager.setLightTransitionThreshold(lightTransitionThreshold);
	}
	float getLightTransitionThreshold() const { return LightTrav.LightingManager.getLightTransitionThreshold(); }
	// At least 1.
	void setCoarseMeshLightingUpdate(uint8 period) { _CoarseMeshLightingUpdate = std::max(period, uint8(1)); }
	uint8 getCoarseMeshLightingUpdate() const { return _CoarseMeshLightingUpdate; }
	void setGlobalWindPower(float power) { _GlobalWindPower = power; }
	// Horizontal: z is dropped before the normalisation.
	void setGlobalWindDirection(const CVector& dir);
	void setLayersRenderingOrder(bool directOrder = true) { RenderTrav.LayersRenderingOrder = directOrder; }
	bool getLayersRenderingOrder() const { return RenderTrav.LayersRenderingOrder; }
	float getNbFaceAsked() const { return LoadBalancingTrav.getNbFaceAsked(); }
	// At least 1.
	void setGroupLoadMaxPolygon(const std::string& group, uint nFaces)
	{
		LoadBalancingTrav.setGroupLoadMaxPolygon(group, std::max(nFaces, uint(1)));
	}
	uint getGroupLoadMaxPolygon(const std::string& group) { return LoadBalancingTrav.getGroupLoadMaxPolygon(group); }
	float getGroupNbFaceAsked(const std::string& group) const { return LoadBalancingTrav.getGroupNbFaceAsked(group); }
	void setPolygonBalancingMode(CLoadBalancingGroup::TPolygonBalancingMode polBalMode)
	{
		LoadBalancingTrav.setPolygonBalancingMode(polBalMode);
	}
	CLoadBalancingGroup::TPolygonBalancingMode getPolygonBalancingMode() const
	{
		return LoadBalancingTrav.getPolygonBalancingMode();
	}
	// The shadow receivers of the visual collision, and the statistics of a profiled frame.
	void setVisualCollisionManagerForShadow(CVisualCollisionManager* manager)
	{
		_VisualCollisionManagerForShadow = manager;
	}
	CVisualCollisionManager* getVisualCollisionManagerForShadow() const { return _VisualCollisionManagerForShadow; }
	const std::map<uint32, uint32>& getBenchRenderMRM() const { return _BenchRenderMRM; }
	const std::map<uint32, uint32>& getBenchRenderMesh() const { return _BenchRenderMesh; }
	const uint32* getBenchCounters() const { return _BenchCounters; }
	void clearProfileRequest() { _NextRenderProfile = false; }
	// At least 2, raised to a power of two.
	void setShadowMapTextureSize(uint32 size);
	uint32 getShadowMapTextureSize() const { return _ShadowMapTextureSize; }
	void setShadowMapBlurSize(uint32 bs) { _ShadowMapBlurSize = bs; }
	uint32 getShadowMapBlurSize() const { return _ShadowMapBlurSize; }
	// At least 0.
	void setShadowMapDistFadeStart(float dist) { _ShadowMapDistFadeStart = std::max(dist, 0.f); }
	float getShadowMapDistFadeStart() const { return _ShadowMapDistFadeStart; }
	void setShadowMapDistFadeEnd(float dist) { _ShadowMapDistFadeEnd = std::max(dist, 0.f); }
	float getShadowMapDistFadeEnd() const { return _ShadowMapDistFadeEnd; }
	void setShadowMapMaxCasterInScreen(uint32 num) { _ShadowMapMaxCasterInScreen = num; }
	uint32 getShadowMapMaxCasterInScreen() const { return _ShadowMapMaxCasterInScreen; }
	void setShadowMapMaxCasterAround(uint32 num) { _ShadowMapMaxCasterAround = num; }
	uint32 getShadowMapMaxCasterAround() const { return _ShadowMapMaxCasterAround; }

private:
	friend class CTransform;
	friend class CFlareModel;

	void clearLightAnimations();

	// Work lists of findCameraClusterSystemFromRay, kept between calls.
	std::vector<CCluster*> _RayStartClusters;
	std::vector<CCluster*> _RayVisitedClusters;
	std::vector<CInstanceGroup*> _RayCandidates;

	// Render statistics of the next profiled frame.
	std::map<uint32, uint32> _BenchRenderMRM;
	std::map<uint32, uint32> _BenchRenderMesh;
	uint32 _BenchCounters[16] = {};

	VXMISC::CRefPtr<CCamera> CurrentCamera;
	CViewport _Viewport;
	double _CurrentTime = 0;
	double _RealTime = 0;
	double _InitTime = 0;
	bool _FirstAnimateCall = true;
	float _EllapsedTime = 0;
	double _DeltaSystemTimeBetweenRender = 0;
	double _GlobalSystemTime = 0;
	uint64 _NumRender = 0;

	CHrcTrav HrcTrav;
	CClipTrav ClipTrav;
	CLightTrav LightTrav;
	CAnimDetailTrav AnimDetailTrav;
	CLoadBalancingTrav LoadBalancingTrav;
	CRenderTrav RenderTrav;

	CTransform* Root = nullptr;
	CCluster* RootCluster = nullptr;
	CRootModel* SonsOfAncestorSkeletonModelGroup = nullptr;

	std::map<std::string, uint> _AnimatedLightNameToIndex;
	std::list<CAnimatedLightmap*> _AnimatedLight;
	std::vector<CAnimatedLightmap*> _AnimatedLightPtr;
	CPlayListManager* _LMAnimsAuto = nullptr;
	std::vector<CRGBA> _LightGroupColor;
	std::set<CInstanceGroup*> _AnimatedIgSet;
	CShapeBank* _ShapeBank = nullptr;
	std::multimap<std::string, CTransformShape**> _WaitingInstances;
	CInstanceGroup* _GlobalInstanceGroup = nullptr;
	CCoarseMeshManager* _CoarseMeshManager = nullptr;
	CLodCharacterManager* _LodCharacterManager = nullptr;
	IShadowProjectCallback* _ShadowProjectCallback = nullptr;
	CQuadGridClipManager* _QuadGridClipManager = nullptr;
	bool _LightingSystemEnabled = false;
	uint8 _CoarseMeshLightingUpdate = 50;
	CParticleSystemManager _ParticleSystemManager;
	float _GlobalWindPower = 0.2f;
	CVector _GlobalWindDirection = CVector(1, 0, 0);
	VXMISC::CSmartPtr<CAnimationSet> _AutomaticAnimationSet;
	CAsyncTextureManager* _AsyncTextureManager = nullptr;
	TSkeletonModelList _SkeletonModelList;
	uint32 _MaxSkeletonsInNotCLodForm = 20;
	uint32 _FilterRenderFlags = 0xffffffff;
	bool _NextRenderProfile = false;
	IWaterInstanceListener* _WaterCallback = nullptr;
	void* _PolyDrawingCallback = nullptr;
	CFlareModel* _FirstFlare = nullptr;
	std::vector<CTransform*> _ShadowCasterList;
	std::set<CTransform*> _Models;
	CTransform* _UpdateModelList = nullptr;
	uint32 _FlareContext = 0;
	uint32 _ShadowMapTextureSize = 64;
	uint32 _ShadowMapBlurSize = 2;
	float _ShadowMapDistFadeStart = 40.f;
	float _ShadowMapDistFadeEnd = 50.f;
	uint32 _ShadowMapMaxCasterInScreen = 16;
	uint32 _ShadowMapMaxCasterAround = 64;
	CVisualCollisionManager* _VisualCollisionManagerForShadow = nullptr;
	bool _IsRendering = false;
	std::vector<CTransform*> _ToDelete;
	uint32 _RenderedPart = 0;
	CWaterEnvMap* _WaterEnvMap = nullptr;
	CVertexBuffer _WaterVB;
	std::vector<CSkeletonSpawnScript::CModelRequest> _SSSModelRequests;
	bool _RequestParticlesAnimate = false;
};

} // namespace VX3D

#endif

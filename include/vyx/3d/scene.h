// The scene: owns its models, its traversals and its roots; creates models by class id, renders
// frames in parts and defers the deletions asked for while rendering.
#ifndef VX3D_SCENE_H
#define VX3D_SCENE_H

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
#include "vyx/3d/transform.h"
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
class CSkeletonSpawnRequest;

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
	const CVector& getSunDirection() const { return RenderTrav.getSunDirection(); }
	CRGBA getSunDiffuse() const { return RenderTrav.SunDiffuse; }

	// Shadow casters and the settings of the shadow passes.
	void registerShadowCasterToList(CTransform* sc);
	void unregisterShadowCasterToList(CTransform* sc);
	const std::vector<CTransform*>& getShadowCasterList() const { return _ShadowCasterList; }
	uint32 getShadowMapTextureSize() const { return _ShadowMapTextureSize; }
	void setShadowMapTextureSize(uint32 size) { _ShadowMapTextureSize = size; }
	uint32 getShadowMapBlurSize() const { return _ShadowMapBlurSize; }
	void setShadowMapBlurSize(uint32 size) { _ShadowMapBlurSize = size; }
	float getShadowMapDistFadeStart() const { return _ShadowMapDistFadeStart; }
	float getShadowMapDistFadeEnd() const { return _ShadowMapDistFadeEnd; }
	void setShadowMapDistFade(float start, float end)
	{
		_ShadowMapDistFadeStart = start;
		_ShadowMapDistFadeEnd = end;
	}
	uint32 getShadowMapMaxCasterInScreen() const { return _ShadowMapMaxCasterInScreen; }
	void setShadowMapMaxCasterInScreen(uint32 n) { _ShadowMapMaxCasterInScreen = n; }
	uint32 getShadowMapMaxCasterAround() const { return _ShadowMapMaxCasterAround; }
	void setShadowMapMaxCasterAround(uint32 n) { _ShadowMapMaxCasterAround = n; }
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
	CAsyncTextureManager* getAsyncTextureManager() const { return _AsyncTextureManager; }

	// Clamped to [0.01, 0.1] s by the caller; creates the instances loaded in the background.
	void updateWaitingInstances(double systemTimeEllapsed);

private:
	friend class CTransform;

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
	void* _WaterCallback = nullptr;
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
	std::vector<CSkeletonSpawnRequest*> _SSSModelRequests;
	bool _RequestParticlesAnimate = false;
};

} // namespace VX3D

#endif

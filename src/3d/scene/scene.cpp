/*
 * Owns the models of a 3D scene and takes them through each frame. animate() moves the clock and
 * the light animations; then a render is opened, drawn in one or more parts and closed. The first
 * part updates the models and runs the hierarchy, clip, detail, load and light traversals, while
 * later parts just draw. Between opening and closing, deletions are queued; the closing step
 * carries them out, runs the spawn requests and fills in instances whose shapes have finished
 * loading. release() takes everything down in a fixed order.
 */
#include "vyx/3d/scene.h"

#include <algorithm>

#include "vyx/3d/landscape_model.h"
#include "vyx/3d/animated_lightmap.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/animation_playlist.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/coarse_mesh_manager.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/flare_model.h"
#include "vyx/3d/seg_remanence.h"
#include "vyx/3d/material.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/play_list_manager.h"
#include "vyx/3d/point_light_model.h"
#include "vyx/3d/quad_grid_clip_manager.h"
#include "vyx/3d/root_model.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/3d/vegetable_blend_layer_model.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_instance.h"
#include "vyx/3d/mesh_mrm_instance.h"
#include "vyx/3d/mesh_mrm_skinned_instance.h"
#include "vyx/3d/mesh_multi_lod_instance.h"
#include "vyx/3d/water_env_map.h"
#include "vyx/3d/water_model.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/string_common.h"
#include "vyx/misc/time_vx.h"

namespace VX3D
{

void CScene::registerBasics()
{
	// Every class of BasicModelClasses.
	CTransform::registerBasic();
	CCamera::registerBasic();
	CMeshBaseInstance::registerBasic();
	CMeshInstance::registerBasic();
	CMeshMRMInstance::registerBasic();
	CMeshMRMSkinnedInstance::registerBasic();
	CLandscapeModel::registerBasic();
	CTransformShape::registerBasic();
	CSkeletonModel::registerBasic();
	CParticleSystemModel::registerBasic();
	CMeshMultiLodInstance::registerBasic();
	CCluster::registerBasic();
	CWaterModel::registerBasic();
	CWaveMakerModel::registerBasic();
	CFlareModel::registerBasic();
	CSegRemanence::registerBasic();
	CVegetableBlendLayerModel::registerBasic();
	CRootModel::registerBasic();
	CPointLightModel::registerBasic();
	CQuadGridClipManager::registerBasic();
}

void CScene::registerModel(const CClassId& idModel, const CClassId& idModelBase, TModelCreator creator)
{
	CSceneModelRegistry::instance().registerModel(idModel, idModelBase, creator);
}

CScene::CScene(bool bSmallScene) : LightTrav(bSmallScene)
{
	HrcTrav.Scene = this;
	ClipTrav.Scene = this;
	LightTrav.Scene = this;
	AnimDetailTrav.Scene = this;
	LoadBalancingTrav.Scene = this;
	RenderTrav.Scene = this;
	_CoarseMeshManager = new CCoarseMeshManager;
	_CoarseMeshManager->setTextureFile("vyx_coarse_texture.tga");
	_LMAnimsAuto = new CPlayListManager;
}

CScene::~CScene()
{
	release();
	// Goes after release(), which still empties it through clearLightAnimations().
	delete _LMAnimsAuto;
	_LMAnimsAuto = nullptr;
}

void CScene::initDefaultRoots()
{
	// Root is made first, while there is no root for createModel() to link it to. The models made
	// after it are hung under it in both the hierarchy and the clip graph, and are unlinked below
	// where that is not wanted.
	Root = createModel(TransformClassId);
	if (Root)
		Root->freeze();

	_GlobalInstanceGroup = new CInstanceGroup;

	RootCluster = static_cast<CCluster*>(createModel(ClusterClassId));
	if (RootCluster)
	{
		// Only the hierarchy link is cut: the root cluster stays a clip child of Root, where
		// createModel() put it.
		RootCluster->hrcUnlink();
		RootCluster->ClusterName = "ClusterRoot";
		RootCluster->OwnerGroup = _GlobalInstanceGroup;
		_GlobalInstanceGroup->_ClusterInstances.push_back(RootCluster);
	}
	ClipTrav.setRootCluster(RootCluster);

	SonsOfAncestorSkeletonModelGroup = static_cast<CRootModel*>(createModel(RootModelClassId));
	if (SonsOfAncestorSkeletonModelGroup)
	{
		SonsOfAncestorSkeletonModelGroup->hrcUnlink();
		if (Root)
			Root->clipDelChild(SonsOfAncestorSkeletonModelGroup);
	}
}

void CScene::initQuadGridClipManager()
{
	if (_QuadGridClipManager)
		return;
	_QuadGridClipManager = static_cast<CQuadGridClipManager*>(createModel(QuadGridClipManagerClassId));
	if (!_QuadGridClipManager)
		return;
	_QuadGridClipManager->hrcUnlink();
	// createModel() hung the manager under Root; it moves below the root cluster so that clipping
	// reaches it from there alone.
	_QuadGridClipManager->clipUnlinkFromAll();
	if (RootCluster)
		RootCluster->clipAddChild(_QuadGridClipManager);
	_QuadGridClipManager->init(400.f, 10, 1000.f, 1500.f);
}

CTransform* CScene::createModel(const CClassId& idModel)
{
	vxassert(idModel!=CClassId::Null);
	CTransform* m = CSceneModelRegistry::instance().createModel(idModel);
	if (!m)
		return nullptr;
	m->_OwnerScene = this;
	if (Root)
	{
		Root->hrcLinkSon(m);
		Root->clipAddChild(m);
	}
	_Models.insert(m);
	m->linkToUpdateList();
	m->initModel();
	uint32 n = uint32(_Models.size());
	ClipTrav.reserveVisibleList(n);
	AnimDetailTrav.reserveVisibleList(n);
	LoadBalancingTrav.reserveVisibleList(n);
	LightTrav.reserveLightedList(n);
	RenderTrav.reserveRenderList(n);
	return m;
}

void CScene::deleteModel(CTransform* model)
{
	if (!model)
		return;
	// The traversals may still hold the model while a render is open, so it is just queued and
	// taken from the render list; endPartRender() calls here again to delete it.
	if (_IsRendering)
	{
		_ToDelete.push_back(model);
		RenderTrav.removeRenderModel(model);
		return;
	}
	// A pointer that is not in the set is ignored, so a model queued twice is deleted once.
	auto it = _Models.find(model);
	if (it == _Models.end())
		return;
	_Models.erase(it);
	delete model;
}

void CScene::updateModels()
{
	CTransform* model = _UpdateModelList;
	while (model)
	{
		// Read before update(), in case that takes the model out of the list.
		CTransform* next = model->_NextModelToUpdate;
		model->update();
		model = next;
	}
}

void CScene::release()
{
	// Deletions must not be deferred here, or the loop below would never end.
	if (_IsRendering)
		endPartRender();

	// Comes first because the cells of the manager link models that the loop below deletes.
	if (_QuadGridClipManager)
		_QuadGridClipManager->reset();
	// The shadow lists name models that are deleted below.
	RenderTrav.ShadowMapManager.clearFrameLists();

	// The three roots may be parents of other models, so they must outlive them. The loop takes
	// them out of the set without deleting them: with five models, it deletes two and drops three.
	CTransform* roots[3] = {Root, RootCluster, SonsOfAncestorSkeletonModelGroup};
	while (!_Models.empty())
	{
		CTransform* m = *_Models.begin();
		if (m == roots[0] || m == roots[1] || m == roots[2])
			_Models.erase(_Models.begin());
		else
			deleteModel(m);
	}

	// deleteModel() ignores a model that is not in the set, so the roots go back in before their
	// own turn, with Root last.
	for (CTransform* r : roots)
		if (r)
			_Models.insert(r);
	if (SonsOfAncestorSkeletonModelGroup)
		deleteModel(SonsOfAncestorSkeletonModelGroup);
	SonsOfAncestorSkeletonModelGroup = nullptr;
	if (RootCluster)
		deleteModel(RootCluster);
	RootCluster = nullptr;
	if (Root)
		deleteModel(Root);
	Root = nullptr;

	_UpdateModelList = nullptr;
	_ShapeBank = nullptr;
	CurrentCamera = nullptr;
	_QuadGridClipManager = nullptr;
	ClipTrav.setQuadGridClipManager(nullptr);
	ClipTrav.setRootCluster(nullptr);
	_LodCharacterManager = nullptr;

	delete _CoarseMeshManager;
	_CoarseMeshManager = nullptr;
	delete _GlobalInstanceGroup;
	_GlobalInstanceGroup = nullptr;
	clearLightAnimations();
	_AutomaticAnimationSet = nullptr;
	// Pending requests are forgotten, so nothing is written later through the pointers that
	// callers gave to createInstanceAsync().
	_WaitingInstances.clear();
	_SSSModelRequests.clear();
}

void CScene::registerShadowCasterToList(CTransform* sc)
{
	if (sc && std::find(_ShadowCasterList.begin(), _ShadowCasterList.end(), sc) == _ShadowCasterList.end())
		_ShadowCasterList.push_back(sc);
}

void CScene::unregisterShadowCasterToList(CTransform* sc)
{
	auto it = std::find(_ShadowCasterList.begin(), _ShadowCasterList.end(), sc);
	if (it != _ShadowCasterList.end())
		_ShadowCasterList.erase(it);
}

CScene::ItSkeletonModelList CScene::appendSkeletonModelToList(CSkeletonModel* skel)
{
	return _SkeletonModelList.insert(_SkeletonModelList.end(), skel);
}

void CScene::eraseSkeletonModelToList(ItSkeletonModelList it)
{
	_SkeletonModelList.erase(it);
}

void CScene::animate(double atTime)
{
	if (_FirstAnimateCall)
	{
		_InitTime = atTime;
		_RealTime = atTime;
		_EllapsedTime = 0.01f;
		_FirstAnimateCall = false;
	}
	else
	{
		// A clock that runs backwards counts as a step of 0.01: after 10.0 and 10.04 the step is
		// 0.04, and a following 9.0 gives 0.01 while _RealTime drops to 9.0, so later steps are
		// measured from there.
		_EllapsedTime = float(atTime - _RealTime);
		if (_EllapsedTime < 0.f)
			_EllapsedTime = 0.01f;
		_EllapsedTime = std::fabs(_EllapsedTime);
		_RealTime = atTime;
		_CurrentTime += _EllapsedTime;
	}
	// The light factors take their animated colours, then the groups' colours follow.
	_LMAnimsAuto->animate(_CurrentTime);
	for (CAnimatedLightmap* light : _AnimatedLightPtr)
		light->updateGroupColors(*this);
	for (CInstanceGroup* ig : _AnimatedIgSet)
		ig->setPointLightFactor(*this);
	_RenderedPart = 0;
	_RequestParticlesAnimate = true;
}

void CScene::beginPartRender()
{
	vxassert(!_IsRendering);
	_IsRendering = true;
	_RenderedPart = 0;
}

// rp is a set of bits, and each may be drawn once between begin and end. With bits 1 and then 2,
// the first call runs the traversals and draws, the second just draws, and _RenderedPart ends as
// 3. A zero rp returns early and does not use up the first part.
void CScene::renderPart(uint32 rp, bool doHrcPass)
{
	vxassert(_IsRendering);
	if (rp == 0)
		return;
	vxassert((rp & _RenderedPart) == 0);

	bool firstPart = _RenderedPart == 0;
	if (firstPart)
	{
		RenderTrav.clearWaterModelList();
		// The chain is rebuilt while drawing; an old link could name a flare deleted since.
		_FirstFlare = nullptr;

		double systemTime = VXMISC::CTime::ticksToSeconds(VXMISC::CTime::getPerformanceTicks());
		// Zero means that nothing was rendered before, so there is no earlier time to subtract and
		// a step of 20 ms is assumed.
		if (_GlobalSystemTime == 0)
			_DeltaSystemTimeBetweenRender = 0.020;
		else
			_DeltaSystemTimeBetweenRender = systemTime - _GlobalSystemTime;
		_GlobalSystemTime = systemTime;
		++_NumRender;

		CCamera* cam = CurrentCamera;
		vxassert(CurrentCamera);

		updateModels();

		if (cam)
		{
			ClipTrav.setFrustum(cam->getFrustum());
			RenderTrav.setFrustum(cam->getFrustum());
			LoadBalancingTrav.setFrustum(cam->getFrustum());
		}
		RenderTrav.setViewport(_Viewport);
		ClipTrav.Camera = cam;
		ClipTrav.setQuadGridClipManager(_QuadGridClipManager);

		if (doHrcPass)
			HrcTrav.traverse();

		// Read after the hierarchy pass, which may change the camera's world matrix; read earlier,
		// the view could lag behind the models. Without the pass the matrix is taken as it stands.
		if (cam)
		{
			ClipTrav.setCamMatrix(cam->getWorldMatrix());
			RenderTrav.setCamMatrix(cam->getWorldMatrix());
			LoadBalancingTrav.setCamMatrix(cam->getWorldMatrix());
		}

		ClipTrav.traverse();
		AnimDetailTrav.traverse();
		LoadBalancingTrav.traverse();

		// animate() raises this request, so two renders after one animate() move the particles
		// once.
		if (_RequestParticlesAnimate)
		{
			_ParticleSystemManager.animatePermanentSystems(_EllapsedTime);
			_RequestParticlesAnimate = false;
		}

		LightTrav.traverse();
	}

	RenderTrav.traverse(rp, firstPart);
	RenderTrav.ShadowMapManager.clearFrameLists();
	// The point queries of the flares listed while drawing.
	if ((rp & RenderFlare) && _FirstFlare)
	{
		IDriver* drv = getDriver();
		CFlareModel::updateOcclusionQueryBegin(drv);
		for (CFlareModel* flare = _FirstFlare; flare; flare = flare->getNextFlare())
			flare->updateOcclusionQuery(drv);
		CFlareModel::updateOcclusionQueryEnd(drv);
	}
	_RenderedPart |= rp;
}

void CScene::endPartRender()
{
	vxassert(_IsRendering);
	// Cleared first: with the flag still up, deleteModel() would queue the models again instead of
	// deleting them.
	_IsRendering = false;

	std::vector<CTransform*> toDelete;
	toDelete.swap(_ToDelete);
	for (CTransform* m : toDelete)
		deleteModel(m);

	flushSpawnScriptModelRequests();

	_ParticleSystemManager.refreshModels(ClipTrav.WorldPlanes, ClipTrav.CamPos);

	// The time is bounded, so a pause of 2 seconds counts as 0.1 in the upload budget and a very
	// quick frame as 0.01.
	updateWaitingInstances(std::clamp(_DeltaSystemTimeBetweenRender, 0.01, 0.1));

	_NextRenderProfile = false;

	if (IDriver* drv = getDriver())
	{
		drv->activeVertexProgram(nullptr);
		drv->activeSecondaryProgram(nullptr);
		drv->activeTertiaryProgram(nullptr);
	}

	// A second render without a new animate() then sees no time pass.
	_EllapsedTime = 0;
}

void CScene::render(bool doHrcPass)
{
	beginPartRender();
	renderPart(RenderAll, doHrcPass);
	endPartRender();
}

void CScene::profileNextRender()
{
	_NextRenderProfile = true;
	resetRenderStats();
}

void CScene::resetRenderStats()
{
	_BenchRenderMRM.clear();
	_BenchRenderMesh.clear();
	std::fill(std::begin(_BenchCounters), std::end(_BenchCounters), 0u);
}

void CScene::updateWaitingInstances(double systemTimeEllapsed)
{
	if (!_ShapeBank)
		return;
	// The budget is set before the shapes are processed, and the states are read afterwards, so a
	// shape that completes now gets its instance in this same call.
	_ShapeBank->setMaxBytesToUpload(uploadBudget(systemTimeEllapsed));
	_ShapeBank->processWaitingShapes();

	for (auto it = _WaitingInstances.begin(); it != _WaitingInstances.end();)
	{
		CShapeBank::TShapeState state = _ShapeBank->getPresentState(it->first);
		if (state == CShapeBank::AsyncLoadError)
		{
			vxwarning("Can't load the shape %s: its instance is dropped", it->first.c_str());
			it = _WaitingInstances.erase(it);
		}
		else if (state == CShapeBank::Present)
		{
			IShape* shape = _ShapeBank->addRef(it->first);
			*it->second = shape ? shape->createInstance(*this) : nullptr;
			it = _WaitingInstances.erase(it);
		}
		else
			++it;
	}
}

CTransformShape* CScene::createInstance(const std::string& shapeName)
{
	vxassert(_ShapeBank != NULL);
	if (!_ShapeBank)
		return nullptr;
	if (_ShapeBank->getPresentState(shapeName) != CShapeBank::Present)
	{
		_ShapeBank->load(shapeName);
		if (_ShapeBank->getPresentState(shapeName) != CShapeBank::Present)
			return nullptr;
	}
	IShape* shape = _ShapeBank->addRef(shapeName);
	if (!shape)
		return nullptr;
	CTransformShape* model = shape->createInstance(*this);
	if (!model)
		return nullptr;
	model->setDistMax(shape->getDistMax());

	// Mesh instances find their animated lights, and may play the animation named as their file.
	auto* mb = dynamic_cast<CMeshBase*>(shape);
	auto* mi = dynamic_cast<CMeshBaseInstance*>(model);
	if (mb && mi)
	{
		mi->initAnimatedLightIndex(*this);
		if (_AutomaticAnimationSet && mb->getAutoAnim())
		{
			std::string animName = VXMISC::toLower(VXMISC::CFile::getFilenameWithoutExtension(shapeName));
			uint32 animId = _AutomaticAnimationSet->getAnimationIdByName(animName);
			if (animId != CAnimationSet::NotFound)
			{
				auto* mixer = new CChannelMixer;
				mixer->setAnimationSet(_AutomaticAnimationSet);
				mixer->setSlotAnimation(0, animId);
				mi->registerToChannelMixer(mixer, "");
				mi->setStateFlag(CTransform::IsDeleteChannelMixer, true);
			}
		}
	}
	// A landscape finds the animated lights of its zones' point lights.
	if (auto* lm = dynamic_cast<CLandscapeModel*>(model))
		lm->Landscape.bindAnimatedLights(*this);
	return model;
}

// The instance is not made here, even when the shape is present: updateWaitingInstances() makes it
// at the end of a render and writes it through pInstance, which must stay valid until then. Null
// is what the caller sees meanwhile, and what stays if the load fails.
void CScene::createInstanceAsync(const std::string& shapeName, CTransformShape** pInstance, const CVector& position,
                                 uint selectedTexture)
{
	vxassert(_ShapeBank != NULL);
	if (!pInstance)
		return;
	*pInstance = nullptr;
	if (!_ShapeBank)
		return;
	_WaitingInstances.insert(std::make_pair(shapeName, pInstance));
	if (_ShapeBank->getPresentState(shapeName) == CShapeBank::Present)
		return;
	_ShapeBank->loadAsync(VXMISC::toLower(shapeName), getDriver(), position, nullptr, selectedTexture);
}

void CScene::addSpawnScriptModelRequest(const CSkeletonSpawnScript::CModelRequest& req)
{
	_SSSModelRequests.push_back(req);
}

void CScene::flushSpawnScriptModelRequests()
{
	// A creation may ask for another: run what was asked until now.
	std::vector<CSkeletonSpawnScript::CModelRequest> requests;
	requests.swap(_SSSModelRequests);
	for (CSkeletonSpawnScript::CModelRequest& req : requests)
		req.execute();
}

void CScene::deleteInstance(CTransformShape* model)
{
	if (!model)
		return;
	// Taken before the model goes, since it may be deleted at once. The local hold is dropped
	// again before release(), where the reference taken by addRef() keeps the shape alive.
	VXMISC::CSmartPtr<IShape> shape = model->Shape;
	deleteModel(model);
	if (shape && _ShapeBank)
	{
		IShape* s = shape;
		shape = nullptr;
		_ShapeBank->release(s);
	}
}

void CScene::clearLightAnimations()
{
	// The mixers write into the lights' factors, so the play lists go before the lights they feed.
	if (_LMAnimsAuto)
		_LMAnimsAuto->deleteAll();
	_AnimatedLightNameToIndex.clear();
	for (CAnimatedLightmap* light : _AnimatedLight)
		delete light;
	_AnimatedLight.clear();
	_AnimatedLightPtr.clear();
}

void CScene::setAutomaticAnimationSet(CAnimationSet* as)
{
	// The set may be the one held already: hold the new one before letting the old one go.
	VXMISC::CSmartPtr<CAnimationSet> keep = as;
	_AutomaticAnimationSet = keep;
	clearLightAnimations();
	if (!as)
		return;
	_LightGroupColor.clear();

	static const std::string prefix = "LightmapController.";
	for (uint32 i = 0; i < as->getNumAnimation(); ++i)
	{
		CAnimation* anim = as->getAnimation(i);
		if (!anim)
			continue;
		std::set<std::string> trackNames;
		anim->getTrackNames(trackNames);
		for (const std::string& trackName : trackNames)
		{
			if (trackName.compare(0, prefix.size(), prefix) != 0)
				continue;
			// What follows the last dot is the name: LightmapController.room.lamp gives lamp. When
			// several tracks or animations yield the same name, the first one found wins.
			std::string lightName = trackName.substr(trackName.rfind('.') + 1);
			if (_AnimatedLightNameToIndex.count(lightName))
				continue;

			auto* mixer = new CChannelMixer;
			mixer->setAnimationSet(as);
			auto* light = new CAnimatedLightmap(uint(_LightGroupColor.size()));
			_AnimatedLight.push_back(light);
			_AnimatedLightPtr.push_back(light);
			// The position in _AnimatedLightPtr is the index that getAnimatedLightFactor() takes,
			// so the entries must keep their order.
			_AnimatedLightNameToIndex[lightName] = uint(_AnimatedLightPtr.size() - 1);
			light->setName(trackName);
			mixer->addChannel(trackName, light, light->getValue(CAnimatedLightmap::FactorValue),
			                  light->getDefaultTrack(CAnimatedLightmap::FactorValue), CAnimatedLightmap::FactorValue,
			                  CAnimatedLightmap::OwnerBit, false);

			auto* playList = new CAnimationPlaylist;
			playList->setAnimation(0, i);
			playList->setWrapMode(0, CAnimationPlaylist::Repeat);
			_LMAnimsAuto->addPlaylist(playList, mixer);
		}
	}
}

void CScene::addInstanceGroupForLightAnimation(CInstanceGroup* ig)
{
	vxassert(ig);
	vxassert(_AnimatedIgSet.find(ig) == _AnimatedIgSet.end());
	if (ig)
		_AnimatedIgSet.insert(ig);
}

void CScene::removeInstanceGroupForLightAnimation(CInstanceGroup* ig)
{
	vxassert(ig);
	// animate() calls each group in the set, so a group has to be removed before it is deleted.
	_AnimatedIgSet.erase(ig);
}

void CScene::setFlareContext(uint context)
{
	vxassertmsg(context < CFlareModel::MaxNumFlareContexts, ("context < MaxNumFlareContexts"));
	if (context < CFlareModel::MaxNumFlareContexts)
		_FlareContext = context;
}

void CScene::renderOcclusionTestMeshs()
{
	IDriver* drv = RenderTrav.getDriver();
	vxassertmsg(drv, ("RenderTrav.getDriver()"));
	if (!drv)
		return;
	drv->setupViewport(RenderTrav.Viewport);
	drv->activeVertexProgram(nullptr);
	drv->activeSecondaryProgram(nullptr);
	drv->activeTertiaryProgram(nullptr);
	const IDriver::TPolygonMode oldMode = drv->getPolygonMode();
	// Drawn over the scene: no depth test, no depth write.
	CMaterial m;
	m.initUnlit();
	m.setColor(CRGBA(255, 255, 255, 127));
	m.setBlend(true);
	m.setBlendFunc(CMaterial::BlendSrcAlpha, CMaterial::BlendInvSrcAlpha);
	m.setZWrite(false);
	m.setZFunc(CMaterial::ZAlways);
	// With the depth test off, what is drawn last lies on top: the half-transparent faces come
	// first, then the black edges.
	const std::pair<CRGBA, IDriver::TPolygonMode> passes[2] = {{CRGBA(255, 255, 255, 127), IDriver::Filled},
	                                                           {CRGBA(0, 0, 0, 255), IDriver::Line}};
	for (const auto& pass : passes)
	{
		m.setColor(pass.first);
		drv->setupMaterial(m);
		drv->setPolygonMode(pass.second);
		for (CTransform* model : _Models)
			if (model->isFlare())
				static_cast<CFlareModel*>(model)->renderOcclusionTestMesh(*drv);
	}
	drv->setPolygonMode(oldMode);
}

void CScene::setGlobalWindDirection(const CVector& dir)
{
	// The wind stays horizontal and of unit length: (3, 4, 5) becomes (0.6, 0.8, 0).
	_GlobalWindDirection = CVector(dir.x, dir.y, 0.f).normed();
}

void CScene::setShadowMapTextureSize(uint32 size)
{
	// Rounds up to a power of two, at least 2: 0 gives 2, 256 stays and 300 gives 512. The upper
	// bound stops the loop at the top bit, since one more shift would make p zero and the loop
	// endless.
	size = std::max(size, uint32(2));
	uint32 p = 2;
	while (p < size && p < 0x80000000u)
		p <<= 1;
	_ShadowMapTextureSize = p;
}

// Finds the cluster system in which a camera at endPos stands, by following the segment from
// startPos. endPos is also an output: it is pulled back when no visited cluster holds it but the
// segment crosses one.
CInstanceGroup* CScene::findCameraClusterSystemFromRay(CInstanceGroup* clusterSystem, const CVector& startPos,
                                                       CVector& endPos)
{
	_RayStartClusters.clear();
	_RayVisitedClusters.clear();
	_RayCandidates.clear();

	ClipTrav.ClusterGrid.select(startPos, startPos);
	for (auto it = ClipTrav.ClusterGrid.begin(); it != ClipTrav.ClusterGrid.end(); ++it)
	{
		CCluster* c = *it;
		if (c && c->OwnerGroup == clusterSystem && c->isIn(startPos))
			_RayStartClusters.push_back(c);
	}
	ClipTrav.ClusterGrid.clearSelection();
	if (_RayStartClusters.empty() && RootCluster)
		_RayStartClusters.push_back(RootCluster);

	for (CCluster* c : _RayStartClusters)
		c->walkRay(startPos, endPos, _RayVisitedClusters);

	for (CCluster* c : _RayVisitedClusters)
		if (c->isIn(endPos) &&
		    std::find(_RayCandidates.begin(), _RayCandidates.end(), c->OwnerGroup) == _RayCandidates.end())
			_RayCandidates.push_back(c->OwnerGroup);

	if (_RayCandidates.empty())
	{
		// The nearest cluster that the segment crosses takes the end just inside it.
		CCluster* best = nullptr;
		float bestDist = 0.f;
		for (CCluster* c : _RayVisitedClusters)
		{
			// isIn() shortens the copies to the part inside the cluster, so d is how far the end
			// sticks out.
			CVector p1 = startPos, p2 = endPos;
			if (!c->isIn(p1, p2))
				continue;
			float d = (endPos - p2).norm();
			if (!best || d < bestDist)
			{
				best = c;
				bestDist = d;
			}
		}
		if (best)
		{
			_RayCandidates.push_back(best->OwnerGroup);
			CVector back = startPos - endPos;
			float length = back.norm();
			back.normalize();
			// The extra 0.05 puts the end inside rather than on the border: a segment of length 10
			// that leaves the cluster at 7 has bestDist 3 and ends at 6.95. The cap keeps it from
			// passing startPos.
			endPos += back * std::min(bestDist + 0.05f, length);
		}
	}

	if (_RayCandidates.empty())
		return nullptr;
	// A lone candidate that is the root system gives null, the same answer as no candidate at all,
	// so callers cannot tell the two apart.
	CInstanceGroup* rootSystem = RootCluster ? RootCluster->OwnerGroup : nullptr;
	if (_RayCandidates.size() == 1)
		return _RayCandidates[0] == rootSystem ? nullptr : _RayCandidates[0];
	// The deepest cluster system wins: the longest chain of parents, the later one on ties.
	auto depth = [](const CInstanceGroup* group)
	{
		size_t n = 0;
		// A loop of parents is cut.
		for (const CInstanceGroup* g = group; g && n <= 4096; g = g->_ParentGroup)
			++n;
		return n;
	};
	CInstanceGroup* best = nullptr;
	size_t bestDepth = 0;
	for (CInstanceGroup* candidate : _RayCandidates)
	{
		const size_t d = depth(candidate);
		if (!best || d >= bestDepth)
		{
			best = candidate;
			bestDepth = d;
		}
	}
	return best;
}

void CScene::updateWaterEnvMaps(double time)
{
	IDriver* drv = getDriver();
	vxassert(drv);
	if (drv && _WaterEnvMap)
		_WaterEnvMap->update(time, *drv);
}

CRGBA CScene::getAnimatedLightFactor(sint lightmapIndex, uint lightGroup) const
{
	// An index of -1, or one left from a longer list of lights, falls back to the plain colour of
	// the group.
	if (lightmapIndex >= 0 && uint(lightmapIndex) < _AnimatedLightPtr.size() && _AnimatedLightPtr[lightmapIndex])
		return _AnimatedLightPtr[lightmapIndex]->getFactor(lightGroup);
	return getLightmapGroupColor(lightGroup);
}

} // namespace VX3D

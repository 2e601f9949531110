/*
 * Owns the models of a scene and runs its frames. createModel() builds a model from the class
 * registry, links it under Root and enlarges the traversal lists; deleteModel() destroys it, or
 * queues it while a frame is being rendered. A frame is beginPartRender(), one or more
 * renderPart() calls and endPartRender(). The first part updates the models and runs the
 * traversals whose results the later parts share, and the end carries out the queued deletions.
 * animate() sets the elapsed time that the next frame uses.
 */
#include "vyx/3d/scene.h"

#include <algorithm>

#include "vyx/3d/animation_set.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/coarse_mesh_manager.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/point_light_model.h"
#include "vyx/3d/quad_grid_clip_manager.h"
#include "vyx/3d/root_model.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_mrm_instance.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/time_vx.h"

namespace VX3D
{

void CScene::registerBasics()
{
	// In the order of BasicModelClasses; the classes not built yet register themselves later.
	CTransform::registerBasic();
	CCamera::registerBasic();
	CMeshBaseInstance::registerBasic();
	CMeshMRMInstance::registerBasic();
	CTransformShape::registerBasic();
	CCluster::registerBasic();
	CRootModel::registerBasic();
	CPointLightModel::registerBasic();
	CQuadGridClipManager::registerBasic();
}

// Class creators go into one registry shared by all scenes. A class must be registered before
// createModel() is asked for it, which includes the root classes used by initDefaultRoots().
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
}

CScene::~CScene()
{
	release();
}

// Root must come first, because createModel() links later models under it; Root itself is made
// while there is nothing to link to. The other two are then taken out of the hierarchy, and
// SonsOfAncestorSkeletonModelGroup also leaves Root's clip children.
void CScene::initDefaultRoots()
{
	Root = createModel(TransformClassId);
	if (Root)
		Root->freeze();

	_GlobalInstanceGroup = new CInstanceGroup;

	RootCluster = static_cast<CCluster*>(createModel(ClusterClassId));
	if (RootCluster)
	{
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
	// A second call changes nothing, so there is at most one manager until release() clears the
	// pointer.
	if (_QuadGridClipManager)
		return;
	_QuadGridClipManager = static_cast<CQuadGridClipManager*>(createModel(QuadGridClipManagerClassId));
	if (!_QuadGridClipManager)
		return;
	_QuadGridClipManager->hrcUnlink();
	// createModel() has made it a clip child of Root. That link is cut so that the manager is
	// reached through RootCluster alone.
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
	// Set before initModel(), so that the model can already reach its scene there.
	m->_OwnerScene = this;
	if (Root)
	{
		Root->hrcLinkSon(m);
		Root->clipAddChild(m);
	}
	_Models.insert(m);
	m->linkToUpdateList();
	m->initModel();
	// The lists are sized by the count of all models, so each has room even if every model is
	// visible in the same frame.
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
	// The traversals may still hold the pointer, so the object lives on until endPartRender(). It
	// leaves the render list at once and is not drawn in the parts still to come.
	if (_IsRendering)
	{
		_ToDelete.push_back(model);
		RenderTrav.removeRenderModel(model);
		return;
	}
	auto it = _Models.find(model);
	// A pointer that is not in the set is ignored. A model queued twice during a frame is
	// therefore deleted once: the second attempt no longer finds it.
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
		// The link is read before update(), so the walk goes on correctly even if the model leaves
		// the list or is relinked during the call.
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

	if (_QuadGridClipManager)
		_QuadGridClipManager->reset();
	// The shadow lists name models that are deleted below.
	RenderTrav.ShadowMapManager.clearFrameLists();

	// The roots are only taken out of the set in this loop, so the other models are destroyed
	// while their parents still exist.
	CTransform* roots[3] = {Root, RootCluster, SonsOfAncestorSkeletonModelGroup};
	while (!_Models.empty())
	{
		CTransform* m = *_Models.begin();
		if (m == roots[0] || m == roots[1] || m == roots[2])
			_Models.erase(_Models.begin());
		else
			deleteModel(m);
	}

	// The roots go back into the set because deleteModel() ignores a model it does not find there.
	// Root is deleted last.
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
	// The light-animation play lists are deleted by their manager once it exists.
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

// The caller keeps the returned iterator and hands it to eraseSkeletonModelToList(), so removal
// needs no search.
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
	// The first call has no earlier time to compare with, so it reports 0.01 s and leaves
	// _CurrentTime as it is. After that, calls at 10.0 and 10.5 give 0.5 s; a step back to 9.0
	// gives 0.01 s, and the next difference is taken from 9.0.
	if (_FirstAnimateCall)
	{
		_InitTime = atTime;
		_RealTime = atTime;
		_EllapsedTime = 0.01f;
		_FirstAnimateCall = false;
	}
	else
	{
		_EllapsedTime = float(atTime - _RealTime);
		if (_EllapsedTime < 0.f)
			_EllapsedTime = 0.01f;
		_EllapsedTime = std::fabs(_EllapsedTime);
		_RealTime = atTime;
		_CurrentTime += _EllapsedTime;
	}
	// Light animations, their group colours and the animated groups follow with their classes.
	_RenderedPart = 0;
	_RequestParticlesAnimate = true;
}

void CScene::beginPartRender()
{
	vxassert(!_IsRendering);
	_IsRendering = true;
	_RenderedPart = 0;
}

void CScene::renderPart(uint32 rp, bool doHrcPass)
{
	vxassert(_IsRendering);
	if (rp == 0)
		return;
	// rp is a bit mask, and a bit may be rendered once per frame. Rendering part 1 and then part 2
	// leaves _RenderedPart at 3, and the second call goes straight to the render traversal.
	vxassert((rp & _RenderedPart) == 0);

	bool firstPart = _RenderedPart == 0;
	if (firstPart)
	{
		RenderTrav.clearWaterModelList();
		_FirstFlare = nullptr;

		double systemTime = VXMISC::CTime::ticksToSeconds(VXMISC::CTime::getPerformanceTicks());
		if (_GlobalSystemTime == 0)
			_DeltaSystemTimeBetweenRender = 0.020;
		else
			_DeltaSystemTimeBetweenRender = systemTime - _GlobalSystemTime;
		_GlobalSystemTime = systemTime;
		++_NumRender;

		CCamera* cam = CurrentCamera;
		vxassert(CurrentCamera);

		// Runs before the hierarchy pass, so that world matrices are built from this frame's local
		// ones.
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

		if (cam)
		{
			// Read after the hierarchy pass, since the camera is itself a model whose world matrix
			// that pass updates. Without the pass, the matrix is the one from the last update.
			ClipTrav.setCamMatrix(cam->getWorldMatrix());
			RenderTrav.setCamMatrix(cam->getWorldMatrix());
			LoadBalancingTrav.setCamMatrix(cam->getWorldMatrix());
		}

		ClipTrav.traverse();
		AnimDetailTrav.traverse();
		LoadBalancingTrav.traverse();

		// The request is set by animate() and cleared here, so rendering several frames after one
		// animate() moves the particles once.
		if (_RequestParticlesAnimate)
		{
			_ParticleSystemManager.processAnimate(_EllapsedTime);
			_RequestParticlesAnimate = false;
		}

		LightTrav.traverse();
	}

	RenderTrav.traverse(rp, firstPart);
	RenderTrav.ShadowMapManager.clearFrameLists();
	// The flares' occlusion queries join with the flare models.
	_RenderedPart |= rp;
}

void CScene::endPartRender()
{
	vxassert(_IsRendering);
	// Must be cleared before the loop below, or deleteModel() would queue the models again instead
	// of deleting them.
	_IsRendering = false;

	std::vector<CTransform*> toDelete;
	toDelete.swap(_ToDelete);
	for (CTransform* m : toDelete)
		deleteModel(m);

	_SSSModelRequests.clear();

	_ParticleSystemManager.refreshModels(ClipTrav.WorldPlanes, ClipTrav.CamPos);

	// A stall of 0.5 s counts as 0.1 s here, and a very short frame as at least 0.01 s.
	updateWaitingInstances(std::clamp(_DeltaSystemTimeBetweenRender, 0.01, 0.1));

	_NextRenderProfile = false;

	if (IDriver* drv = getDriver())
	{
		drv->activeVertexProgram(nullptr);
		drv->activeSecondaryProgram(nullptr);
		drv->activeTertiaryProgram(nullptr);
	}

	// A further render without a new animate() then sees no time passing.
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
	// endPartRender() clears the flag, so the statistics cover a single frame.
	_NextRenderProfile = true;
	resetRenderStats();
}

void CScene::resetRenderStats()
{
	_BenchRenderMRM.clear();
	_BenchRenderMesh.clear();
	std::fill(std::begin(_BenchCounters), std::end(_BenchCounters), 0u);
}

void CScene::updateWaitingInstances(double /* systemTimeEllapsed */)
{
	// Background instances join with the shape bank's asynchronous loads.
}

} // namespace VX3D

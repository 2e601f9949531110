/*
 * Puts the public scene interface over an engine scene, adding timers, handle checks, ownership of
 * created objects and the bookkeeping of asynchronous loads. Pending loads wait in
 * _WaitingInstances and _WaitingIGs, where their results are written. The updateWaitingInstances()
 * poll then passes finished objects to the callers' slots. It runs after render() or
 * endPartRender() when asked for, or by a direct call. Rendering in parts goes through
 * beginPartRender(), renderPart() and endPartRender(), and needs a current camera just as render()
 * does.
 */
#include "vyx/3d/scene_user.h"

#include "vyx/3d/animation_set_user.h"
#include "vyx/3d/coarse_mesh_manager.h"
#include "vyx/3d/driver_user.h"
#include "vyx/3d/flare_model.h"
#include "vyx/3d/instance_group_user.h"
#include "vyx/3d/lod_character_manager.h"
#include "vyx/3d/lod_character_shape.h"
#include "vyx/3d/lod_character_shape_bank.h"
#include "vyx/3d/quad_grid_clip_manager.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/3d/water_env_map_user.h"
#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/class_id.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/path.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{
CHTimer RenderTimer("VX3D_Render_Scene");
CHTimer RenderBeginTimer("VX3D_Render_Scene_Begin");
CHTimer RenderPartTimer("VX3D_Render_Scene_Part");
CHTimer RenderEndTimer("VX3D_Render_Scene_End");
CHTimer AnimateTimer("VX3D_Render_Animate_Scene");
CHTimer InstanceTimer("VX3D_CreateOrLoad_Instance");
CHTimer SkeletonTimer("VX3D_CreateOrLoad_Skeleton");
CHTimer AsyncIGTimer("VX3D_Load_AsyncIG");
CHTimer CLodTimer("VX3D_Load_CLodOrCoarseMesh");
CHTimer ElementTimer("VX3D_Misc_Scene_CreateDel_Element");
CHTimer UITimer("VX3D_UI_Scene");

// The balancing modes are cast by number in setPolygonBalancingMode() and its getter, so a mode
// added to only one of the enums has to stop the build.
static_assert(uint(CLoadBalancingGroup::CountPolygonBalancing) == uint(UScene::CountPolygonBalancing),
              "(uint)CScene::CountPolygonBalancing == (uint)CSceneUser::CountPolygonBalancing");

// The caller's failure marker.
UInstanceGroup* failedGroup()
{
	// An address with all bits set differs from null, so a caller can tell a failed load from an
	// empty slot. It may only be compared, not dereferenced or deleted.
	return reinterpret_cast<UInstanceGroup*>(~uintptr_t(0));
}

// Takes a waiting group out of the scene's hands: stops, removes and deletes what it produced.
void dropWaitingGroup(CSceneUser& scene, CSceneUser::CWaitingIG& record)
{
	// The result has three meanings: null while the load is running, a marker when it failed, or a
	// real group that has to be taken apart according to its state.
	CInstanceGroupUser* group = readAsyncResult(&record.LoadedGroup);
	if (group == nullptr)
	{
		// Still loading: the loader writes the record once.
		stopCreatingInstanceGroupUser(&record.LoadedGroup);
		return;
	}
	// The failure marker is no object, so it is sorted out before the state is asked for.
	if (group == instanceGroupUserFailed())
		return;
	switch (group->getAddToSceneState())
	{
		case UInstanceGroup::StateNotAdded:
			delete group;
			break;
		// An attachment under way is stopped before the group is deleted, and a group already
		// attached is removed first, so that the scene does not go on working with a deleted
		// group.
		case UInstanceGroup::StateAdding:
			group->stopAddToSceneAsync();
			delete group;
			break;
		case UInstanceGroup::StateAdded:
			group->removeFromScene(scene);
			delete group;
			break;
		default:
			break;
	}
}
} // namespace

CSceneUser::CSceneUser(CDriverUser* drv, bool bSmallScene) : _DriverUser(drv), _Scene(bSmallScene)
{
	vxassert(drv);
	_Scene.initDefaultRoots();
	// A null driver trips the assert above, yet is still passed on as null here instead of being
	// dereferenced.
	_Scene.setDriver(drv ? drv->getDriver() : nullptr);
	_Scene.setViewport(CViewport());
	_Scene.initQuadGridClipManager();
	// The scene gets a camera at once, so checkCamera() can pass before the caller has chosen one.
	// The owner test in setCam() holds because the camera is created from _Scene.
	setCam(createCamera());
}

CSceneUser::~CSceneUser()
{
	// No loader may write into a record once it is gone.
	for (CWaitingIG& record : _WaitingIGs)
		dropWaitingGroup(*this, record);
	_WaitingIGs.clear();
	_VisualCollisionManagers.clear();
	// Landscapes and cloudscapes were built with a pointer to _Scene, so they are cleared before
	// it is released. The driver and camera links are cut only after release().
	_Landscapes.clear();
	_CloudScapes.clear();
	_Scene.release();
	_Scene.setDriver(nullptr);
	_Scene.setCam(nullptr);
	_DriverUser = nullptr;
}

// Rendering.

bool CSceneUser::checkCamera() const
{
	if (_Scene.getCam())
		return true;
	vxerror("render(): try to render with no camera linked (may have been deleted)");
	return false;
}

void CSceneUser::restoreDriverContext(bool restore)
{
	// Restoring is up to the caller, and is skipped when the scene has no driver.
	if (restore && _DriverUser)
		_DriverUser->restoreMatrixContext();
}

void CSceneUser::render(bool updateWaiting, bool restoreMatrixContextAfterRender)
{
	{
		// The inner block closes the render timer before the poll, so time spent on waiting groups
		// counts for AsyncIGTimer and not for RenderTimer. With no camera the return leaves the
		// whole method, so neither the poll nor the matrix restore takes place.
		CHTimerScope timerScope(&RenderTimer);
		if (!checkCamera())
			return;
		_Scene.render(true);
		// A profile request covers one render, so it is dropped as soon as that render is done.
		_Scene.clearProfileRequest();
	}
	if (updateWaiting)
		updateWaitingInstances();
	restoreDriverContext(restoreMatrixContextAfterRender);
}

void CSceneUser::beginPartRender()
{
	CHTimerScope timerScope(&RenderBeginTimer);
	_Scene.beginPartRender();
}

void CSceneUser::renderPart(uint32 parts)
{
	CHTimerScope timerScope(&RenderPartTimer);
	// The camera is checked for each part, but not in beginPartRender() or endPartRender(). A
	// frame without a camera therefore draws no parts and still reaches the poll in
	// endPartRender().
	if (!checkCamera())
		return;
	_Scene.renderPart(parts, true);
}

void CSceneUser::endPartRender(bool updateWaiting, bool restoreMatrixContextAfterRender)
{
	{
		CHTimerScope timerScope(&RenderEndTimer);
		_Scene.endPartRender();
		// The request is cleared here and not in renderPart(), so it covers every part drawn in
		// the frame.
		_Scene.clearProfileRequest();
	}
	if (updateWaiting)
		updateWaitingInstances();
	restoreDriverContext(restoreMatrixContextAfterRender);
}

void CSceneUser::updateWaitingInstances(double elapsedTime)
{
	// The engine goes first, so an instance it completes during this call can be handed over by
	// the poll right after it.
	_Scene.updateWaitingInstances(elapsedTime);
	updateWaitingInstances();
}

void CSceneUser::updateWaitingInstances()
{
	CHTimerScope timerScope(&AsyncIGTimer);
	for (auto it = _WaitingInstances.begin(); it != _WaitingInstances.end();)
	{
		// A null value means the load is still running. Once it is filled, the shape is written
		// into the caller's handle, which must stay valid until then. Since erase() returns the
		// next position, the loop advances only in the other branch.
		if (it->second)
		{
			*it->first = UInstance(it->second);
			it = _WaitingInstances.erase(it);
		}
		else
			++it;
	}
	for (auto it = _WaitingIGs.begin(); it != _WaitingIGs.end();)
	{
		// A record advances by at most one step per poll. A group that arrives not yet added
		// starts attaching in this pass, and is handed over in a later one at the earliest.
		CInstanceGroupUser* group = readAsyncResult(&it->LoadedGroup);
		if (group == nullptr)
		{
			++it;
			continue;
		}
		// The caller learns of the failure through the marker in its slot. There is no group to
		// delete, so the record is simply removed.
		if (group == instanceGroupUserFailed())
		{
			*it->CallerSlot = failedGroup();
			it = _WaitingIGs.erase(it);
			continue;
		}
		switch (group->getAddToSceneState())
		{
			case UInstanceGroup::StateNotAdded:
				// The callback runs before the attachment starts, so it can work on a group that
				// is not in the scene yet. The caller's slot has not been written at this point.
				if (it->Callback)
					it->Callback->onInstanceGroupLoaded(group);
				group->addToSceneAsync(*this, _DriverUser, it->SelectedTexture);
				++it;
				break;
			case UInstanceGroup::StateAdding:
				++it;
				break;
			case UInstanceGroup::StateAdded:
				// Position, rotation and the link to the global group are set before the caller's
				// slot is written, so a group read from the slot is already in place.
				group->setPos(it->Offset);
				group->setRotQuat(it->Rotation);
				setToGlobalInstanceGroup(group);
				*it->CallerSlot = group;
				// With the record gone, dropWaitingGroup() can no longer reach the group. From
				// here the caller owns it and ends it with deleteInstanceGroup().
				it = _WaitingIGs.erase(it);
				break;
			default:
				// A group in any other state is given up, and the caller sees the same marker as
				// for a failed load.
				delete group;
				it->LoadedGroup = instanceGroupUserFailed();
				*it->CallerSlot = failedGroup();
				it = _WaitingIGs.erase(it);
				break;
		}
	}
}

void CSceneUser::animate(double time)
{
	CHTimerScope timerScope(&AnimateTimer);
	_Scene.animate(time);
}

// Camera and viewport.

void CSceneUser::setCam(UCamera cam)
{
	CHTimerScope timerScope(&UITimer);
	if (cam.empty())
	{
		vxerror("setCam(): cannot set a NULL camera");
		return;
	}
	CCamera* camera = cam.getObjectPtr();
	// A camera can only be current in the scene that created it. A refused camera, like an empty
	// handle, leaves the present one in place.
	if (camera->getOwnerScene() != &_Scene)
	{
		vxerror("setCam(): try to set a current camera not created from this scene");
		return;
	}
	_Scene.setCam(camera);
}

UCamera CSceneUser::getCam()
{
	CHTimerScope timerScope(&UITimer);
	return UCamera(_Scene.getCam());
}

void CSceneUser::setViewport(const CViewport& viewport)
{
	CHTimerScope timerScope(&UITimer);
	_Scene.setViewport(viewport);
}

CViewport CSceneUser::getViewport()
{
	CHTimerScope timerScope(&UITimer);
	return _Scene.getViewport();
}

UInstanceGroup* CSceneUser::findCameraClusterSystemFromRay(UInstanceGroup* startClusterSystem, const CVector& startPos,
                                                           CVector& endPos)
{
	CHTimerScope timerScope(&UITimer);
	// Groups are translated on both sides of the call: the public start group to its engine
	// object, and the engine's answer back to its public wrapper. endPos is a non-const reference,
	// so the engine can change the caller's vector.
	CInstanceGroup* found =
	    _Scene.findCameraClusterSystemFromRay(CInstanceGroupUser::engineOf(startClusterSystem), startPos, endPos);
	return CInstanceGroupUser::userOf(found);
}

// Models.

UCamera CSceneUser::createCamera()
{
	CHTimerScope timerScope(&ElementTimer);
	// The cast relies on CameraClassId producing a CCamera. If creation gives null, the frustum is
	// skipped and the null pointer is wrapped as it is.
	auto* camera = static_cast<CCamera*>(_Scene.createModel(CameraClassId));
	if (camera)
		camera->setFrustum(0.26f, 0.2f, 0.15f, 1000.f, true);
	return UCamera(camera);
}

void CSceneUser::deleteCamera(UCamera& cam)
{
	CHTimerScope timerScope(&ElementTimer);
	_Scene.deleteModel(cam.getObjectPtr());
	// The model is gone by now, so the caller's handle is detached from it. Copies of the handle
	// made earlier are not touched and must not be used. The other delete methods that take a
	// handle by reference follow the same pattern.
	cam.detach();
}

UInstance CSceneUser::createInstance(const std::string& shapeName)
{
	CHTimerScope timerScope(&InstanceTimer);
	return UInstance(_Scene.createInstance(shapeName));
}

void CSceneUser::createInstanceAsync(const std::string& shapeName, UInstance* ppInstance, const CVector& position,
                                     uint selectedTexture)
{
	CHTimerScope timerScope(&InstanceTimer);
	// The address of the caller's handle is the key, so one handle has one entry at a time. The
	// scene is given the address of the value inside the map, which means the container must keep
	// its elements in place while the load runs.
	CTransformShape*& entry = _WaitingInstances[ppInstance];
	// Null marks the entry as pending for updateWaitingInstances(), so it has to be set before the
	// request goes out.
	entry = nullptr;
	_Scene.createInstanceAsync(shapeName, &entry, position, selectedTexture);
}

void CSceneUser::deleteInstance(UInstance& inst)
{
	CHTimerScope timerScope(&ElementTimer);
	_Scene.deleteInstance(static_cast<CTransformShape*>(inst.getObjectPtr()));
	inst.detach();
}

void CSceneUser::createInstanceGroupAndAddToSceneAsync(const std::string& instanceGroup, UInstanceGroup** pIG,
                                                       const CVector& offset, const CQuat& rotation,
                                                       uint selectedTexture, IInstanceGroupLoadCallback* callback)
{
	CHTimerScope timerScope(&AsyncIGTimer);
	// The request is filled in and stored before the loader starts, since the loader must be given
	// the result field of the stored copy and not of this local one.
	CWaitingIG record;
	record.CallerSlot = pIG;
	record.Offset = offset;
	record.Rotation = rotation;
	record.SelectedTexture = selectedTexture;
	record.Callback = callback;
	_WaitingIGs.push_front(record);
	// The list keeps the record where it is: the loader writes into it.
	createInstanceGroupUserAsync(instanceGroup, &_WaitingIGs.front().LoadedGroup);
}

void CSceneUser::stopCreatingAndAddingIG(UInstanceGroup** pIG)
{
	CHTimerScope timerScope(&AsyncIGTimer);
	// The address of the caller's slot identifies the request. Only the first match is dropped,
	// and because new requests go to the front, that is the latest one if a slot was used twice. A
	// group already handed over has no record left, so the call then does nothing.
	for (auto it = _WaitingIGs.begin(); it != _WaitingIGs.end(); ++it)
	{
		if (it->CallerSlot != pIG)
			continue;
		dropWaitingGroup(*this, *it);
		_WaitingIGs.erase(it);
		return;
	}
}

void CSceneUser::deleteInstanceGroup(UInstanceGroup* group)
{
	// Meant for groups the caller already owns; null is harmless to delete. _WaitingIGs is not
	// searched, so a pending request has to be ended with stopCreatingAndAddingIG().
	delete group;
}

UTransform CSceneUser::createTransform()
{
	CHTimerScope timerScope(&ElementTimer);
	return UTransform(_Scene.createModel(TransformClassId));
}

void CSceneUser::deleteTransform(UTransform& tr)
{
	CHTimerScope timerScope(&ElementTimer);
	_Scene.deleteModel(tr.getObjectPtr());
	tr.detach();
}

USkeleton CSceneUser::createSkeleton(const std::string& shapeName)
{
	CHTimerScope timerScope(&SkeletonTimer);
	return USkeleton(_Scene.createInstance(shapeName));
}

void CSceneUser::deleteSkeleton(USkeleton& skel)
{
	CHTimerScope timerScope(&ElementTimer);
	// A skeleton is created from a shape through createInstance(), so it goes back through
	// deleteInstance(), while transforms, cameras and lights use deleteModel().
	_Scene.deleteInstance(static_cast<CTransformShape*>(skel.getObjectPtr()));
	skel.detach();
}

ULandscape* CSceneUser::createLandscape()
{
	CHTimerScope timerScope(&ElementTimer);
	// The set holds the landscape until deleteLandscape() or the scene's destructor takes it out.
	// The caller may use the returned pointer but must not delete it.
	return _Landscapes.insert(new CLandscapeUser(&_Scene));
}

void CSceneUser::deleteLandscape(ULandscape* landscape)
{
	CHTimerScope timerScope(&ElementTimer);
	_Landscapes.erase(static_cast<CLandscapeUser*>(landscape), "Object do not exist in the set");
}

UCloudScape* CSceneUser::createCloudScape()
{
	CHTimerScope timerScope(&ElementTimer);
	return _CloudScapes.insert(new CCloudScapeUser(&_Scene));
}

void CSceneUser::deleteCloudScape(UCloudScape* cloudScape)
{
	_CloudScapes.erase(static_cast<CCloudScapeUser*>(cloudScape), "Object do not exist in the set");
}

void CSceneUser::setToGlobalInstanceGroup(UInstanceGroup* group)
{
	CHTimerScope timerScope(&ElementTimer);
	// The poll runs this for each group it hands over. A group with no engine object behind it is
	// skipped.
	if (CInstanceGroup* engine = CInstanceGroupUser::engineOf(group))
		engine->setInstancesClusterSystem(_Scene.getGlobalInstanceGroup());
}

UPointLight CSceneUser::createPointLight()
{
	CHTimerScope timerScope(&ElementTimer);
	return UPointLight(_Scene.createModel(PointLightModelClassId));
}

void CSceneUser::deletePointLight(UPointLight& light)
{
	CHTimerScope timerScope(&ElementTimer);
	_Scene.deleteModel(light.getObjectPtr());
	light.detach();
}

UPlayListManager* CSceneUser::createPlayListManager()
{
	CHTimerScope timerScope(&ElementTimer);
	return _PlayListManagers.insert(new CPlayListManagerUser);
}

void CSceneUser::deletePlayListManager(UPlayListManager* playListManager)
{
	CHTimerScope timerScope(&ElementTimer);
	_PlayListManagers.erase(static_cast<CPlayListManagerUser*>(playListManager),
	                        "deletePlayListManager(): Bad PlayListManager ptr");
}

void CSceneUser::setAutomaticAnimationSet(UAnimationSet* as)
{
	CHTimerScope timerScope(&ElementTimer);
	vxassert(as);
	if (!as)
		return;
	// The set is built before the engine receives it, so the scene is not given an unbuilt one.
	as->build();
	_Scene.setAutomaticAnimationSet(&static_cast<CAnimationSetUser*>(as)->getAnimationSet());
}

UVisualCollisionManager* CSceneUser::createVisualCollisionManager()
{
	CHTimerScope timerScope(&ElementTimer);
	return _VisualCollisionManagers.insert(new CVisualCollisionManagerUser);
}

void CSceneUser::deleteVisualCollisionManager(UVisualCollisionManager* manager)
{
	CHTimerScope timerScope(&ElementTimer);
	auto* user = static_cast<CVisualCollisionManagerUser*>(manager);
	// Membership is tested before getManager(), so a pointer this set does not hold is not read.
	// If the manager is the one in use for shadows, that link is cut before the erase, which keeps
	// the scene from holding on to a removed manager.
	if (user && _VisualCollisionManagers.contains(user) &&
	    _Scene.getVisualCollisionManagerForShadow() == user->getManager())
		_Scene.setVisualCollisionManagerForShadow(nullptr);
	_VisualCollisionManagers.erase(user, "Object do not exist in the set");
}

// Load balancing and coarse meshes.

void CSceneUser::setPolygonBalancingMode(TPolygonBalancingMode polBalMode)
{
	CHTimerScope timerScope(&UITimer);
	_Scene.setPolygonBalancingMode(CLoadBalancingGroup::TPolygonBalancingMode(polBalMode));
}

UScene::TPolygonBalancingMode CSceneUser::getPolygonBalancingMode() const
{
	CHTimerScope timerScope(&UITimer);
	return TPolygonBalancingMode(_Scene.getPolygonBalancingMode());
}

float CSceneUser::getNbFaceAsked() const
{
	CHTimerScope timerScope(&UITimer);
	return _Scene.getNbFaceAsked();
}

void CSceneUser::setGroupLoadMaxPolygon(const std::string& group, uint nFaces)
{
	CHTimerScope timerScope(&UITimer);
	_Scene.setGroupLoadMaxPolygon(group, nFaces);
}

uint CSceneUser::getGroupLoadMaxPolygon(const std::string& group)
{
	CHTimerScope timerScope(&UITimer);
	return _Scene.getGroupLoadMaxPolygon(group);
}

float CSceneUser::getGroupNbFaceAsked(const std::string& group) const
{
	CHTimerScope timerScope(&UITimer);
	return _Scene.getGroupNbFaceAsked(group);
}

void CSceneUser::setMaxFullDetailSkeletons(uint m)
{
	CHTimerScope timerScope(&UITimer);
	// The same limit has two names: full detail in the public interface, and not in CLod form in
	// the engine.
	_Scene.setMaxSkeletonsInNotCLodForm(m);
}

uint CSceneUser::getMaxFullDetailSkeletons() const
{
	CHTimerScope timerScope(&UITimer);
	return _Scene.getMaxSkeletonsInNotCLodForm();
}

void CSceneUser::setCoarseMeshManagerTexture(const char* sPath)
{
	CHTimerScope timerScope(&CLodTimer);
	// Without a coarse mesh manager the path is dropped silently. A null path is replaced before
	// the call.
	if (CCoarseMeshManager* manager = _Scene.getCoarseMeshManager())
		manager->setTextureFile(sPath ? sPath : "");
}

void CSceneUser::setCoarseMeshLightingUpdate(uint8 period)
{
	CHTimerScope timerScope(&UITimer);
	_Scene.setCoarseMeshLightingUpdate(period);
}

uint8 CSceneUser::getCoarseMeshLightingUpdate() const
{
	CHTimerScope timerScope(&UITimer);
	return _Scene.getCoarseMeshLightingUpdate();
}

// Lighting.

void CSceneUser::enableLightingSystem(bool enable)
{
	CHTimerScope timerScope(&UITimer);
	// No copy of the lighting state is kept in this class. Each setter in this group writes to
	// _Scene and each getter reads from it, so the two cannot drift apart.
	_Scene.enableLightingSystem(enable);
}

void CSceneUser::setAmbientGlobal(CRGBA ambient)
{
	CHTimerScope timerScope(&UITimer);
	_Scene.setAmbientGlobal(ambient);
}

void CSceneUser::setSunAmbient(CRGBA ambient)
{
	CHTimerScope timerScope(&UITimer);
	_Scene.setSunAmbient(ambient);
}

void CSceneUser::setSunDiffuse(CRGBA diffuse)
{
	CHTimerScope timerScope(&UITimer);
	_Scene.setSunDiffuse(diffuse);
}

void CSceneUser::setSunSpecular(CRGBA specular)
{
	CHTimerScope timerScope(&UITimer);
	_Scene.setSunSpecular(specular);
}

void CSceneUser::setSunDirection(const CVector& direction)
{
	CHTimerScope timerScope(&UITimer);
	_Scene.setSunDirection(direction);
}

void CSceneUser::setLightGroupColor(uint lightmapGroup, CRGBA color)
{
	CHTimerScope timerScope(&UITimer);
	_Scene.setLightGroupColor(lightmapGroup, color);
}

CRGBA CSceneUser::getAmbientGlobal() const
{
	CHTimerScope timerScope(&UITimer);
	return _Scene.getAmbientGlobal();
}

CRGBA CSceneUser::getSunAmbient() const
{
	CHTimerScope timerScope(&UITimer);
	return _Scene.getSunAmbient();
}

CRGBA CSceneUser::getSunDiffuse() const
{
	CHTimerScope timerScope(&UITimer);
	return _Scene.getSunDiffuse();
}

CRGBA CSceneUser::getSunSpecular() const
{
	CHTimerScope timerScope(&UITimer);
	return _Scene.getSunSpecular();
}

CVector CSceneUser::getSunDirection() const
{
	CHTimerScope timerScope(&UITimer);
	return _Scene.getSunDirection();
}

void CSceneUser::setMaxLightContribution(uint nlights)
{
	CHTimerScope timerScope(&UITimer);
	_Scene.setMaxLightContribution(nlights);
}

uint CSceneUser::getMaxLightContribution() const
{
	CHTimerScope timerScope(&UITimer);
	return _Scene.getMaxLightContribution();
}

void CSceneUser::setLightTransitionThreshold(float lightTransitionThreshold)
{
	CHTimerScope timerScope(&UITimer);
	_Scene.setLightTransitionThreshold(lightTransitionThreshold);
}

float CSceneUser::getLightTransitionThreshold() const
{
	CHTimerScope timerScope(&UITimer);
	return _Scene.getLightTransitionThreshold();
}

void CSceneUser::setLayersRenderingOrder(bool directOrder)
{
	CHTimerScope timerScope(&UITimer);
	_Scene.setLayersRenderingOrder(directOrder);
}

bool CSceneUser::getLayersRenderingOrder() const
{
	CHTimerScope timerScope(&UITimer);
	return _Scene.getLayersRenderingOrder();
}

// Wind, coarse LOD characters, flares, profiling.

void CSceneUser::setGlobalWindPower(float gwp)
{
	CHTimerScope timerScope(&UITimer);
	_Scene.setGlobalWindPower(gwp);
}

float CSceneUser::getGlobalWindPower() const
{
	CHTimerScope timerScope(&UITimer);
	return _Scene.getGlobalWindPower();
}

void CSceneUser::setGlobalWindDirection(const CVector& gwd)
{
	_Scene.setGlobalWindDirection(gwd);
}

const CVector& CSceneUser::getGlobalWindDirection() const
{
	CHTimerScope timerScope(&UITimer);
	// The reference is passed through from the engine scene, so a caller that needs the value to
	// stay the same should copy it.
	return _Scene.getGlobalWindDirection();
}

void CSceneUser::resetCLodManager()
{
	CHTimerScope timerScope(&UITimer);
	vxassert(_Scene.getLodCharacterManager());
	if (CLodCharacterManager* manager = _Scene.getLodCharacterManager())
		manager->reset();
}

uint32 CSceneUser::loadCLodShapeBank(const std::string& fileName)
{
	CHTimerScope timerScope(&CLodTimer);
	CLodCharacterManager* manager = _Scene.getLodCharacterManager();
	vxassert(manager);
	if (!manager)
		return 0;
	// The file is looked up and opened before a bank exists, so an exception at this point leaves
	// the manager unchanged.
	CIFile file(CPath::lookup(fileName));
	const uint32 bankId = manager->createShapeBank();
	CLodCharacterShapeBank* bank = manager->getShapeBank(bankId);
	vxassert(bank);
	if (bank)
	{
		try
		{
			bank->serial(file);
		}
		catch (...)
		{
			// A bank that does not read is not kept half made.
			manager->deleteShapeBank(bankId);
			// Each change to the banks is followed by compile(): here after the removal, below
			// after a load, and in deleteCLodShapeBank().
			manager->compile();
			// The exception continues to the caller once the bank is removed, so no id is returned
			// for a bank that failed to read.
			throw;
		}
	}
	manager->compile();
	return bankId;
}

void CSceneUser::deleteCLodShapeBank(uint32 bankId)
{
	CHTimerScope timerScope(&CLodTimer);
	CLodCharacterManager* manager = _Scene.getLodCharacterManager();
	vxassert(manager);
	if (!manager)
		return;
	manager->deleteShapeBank(bankId);
	manager->compile();
}

sint32 CSceneUser::getCLodShapeIdByName(const std::string& name) const
{
	CHTimerScope timerScope(&UITimer);
	CLodCharacterManager* manager = _Scene.getLodCharacterManager();
	vxassert(manager);
	// The result is signed so that -1 can stand for no manager.
	return manager ? manager->getShapeIdByName(name) : -1;
}

sint32 CSceneUser::getCLodAnimIdByName(uint32 shapeId, const std::string& name) const
{
	CHTimerScope timerScope(&UITimer);
	CLodCharacterManager* manager = _Scene.getLodCharacterManager();
	vxassert(manager);
	const CLodCharacterShape* shape = manager ? manager->getShape(shapeId) : nullptr;
	// Both a missing manager and an unknown shape give -1, so the caller cannot tell the two
	// apart.
	return shape ? shape->getAnimIdByName(name) : -1;
}

uint CSceneUser::getNumFlareContexts() const
{
	return CFlareModel::MaxNumFlareContexts;
}

void CSceneUser::setFlareContext(uint context)
{
	// Valid contexts run from 0 to MaxNumFlareContexts - 1, so a value equal to the count is
	// already refused. The current context then stays as it was.
	if (context >= CFlareModel::MaxNumFlareContexts)
	{
		vxwarning("Invalid flare context");
		return;
	}
	_Scene.setFlareContext(context);
}

uint CSceneUser::getFlareContext() const
{
	return _Scene.getFlareContext();
}

void CSceneUser::enableElementRender(uint32 elementMask, bool state)
{
	_Scene.enableElementRender(elementMask, state);
}

void CSceneUser::profileNextRender()
{
	// Profiling takes three steps: this request, then a render, then getProfileResults(). The
	// request is cleared at the end of render() or endPartRender(), so it has to be made again for
	// each frame to be measured.
	_Scene.profileNextRender();
}

void CSceneUser::getProfileResults(CBenchResults& results)
{
	results.MeshMRMProfileTriVBFormat = _Scene.getBenchRenderMRM();
	results.MeshProfileTriVBFormat = _Scene.getBenchRenderMesh();
	// Exactly 16 counters are copied, so the engine's array and results.Counters must each have
	// room for 16. A change of size on either side has to be matched here.
	std::copy(_Scene.getBenchCounters(), _Scene.getBenchCounters() + 16, results.Counters);
}

void CSceneUser::profileQuadGridClipManager()
{
	if (CQuadGridClipManager* manager = _Scene.getQuadGridClipManager())
		manager->profile();
}

// Shadow maps, callbacks, transparency, water.

uint CSceneUser::getShadowMapTextureSize() const
{
	return _Scene.getShadowMapTextureSize();
}

void CSceneUser::setShadowMapTextureSize(uint size)
{
	_Scene.setShadowMapTextureSize(size);
}

uint CSceneUser::getShadowMapBlurSize() const
{
	return _Scene.getShadowMapBlurSize();
}

void CSceneUser::setShadowMapBlurSize(uint bs)
{
	_Scene.setShadowMapBlurSize(bs);
}

void CSceneUser::setRenderTravFlag(bool flag)
{
	_Scene.getRenderTrav().UserFlag = flag;
}

bool CSceneUser::getRenderTravFlag() const
{
	// The traversal is reached through a non-const accessor, so const is cast away; the flag is
	// only read.
	return const_cast<CScene&>(_Scene).getRenderTrav().UserFlag;
}

void CSceneUser::setShadowMapDistFadeStart(float dist)
{
	_Scene.setShadowMapDistFadeStart(dist);
}

float CSceneUser::getShadowMapDistFadeStart() const
{
	return _Scene.getShadowMapDistFadeStart();
}

void CSceneUser::setShadowMapDistFadeEnd(float dist)
{
	_Scene.setShadowMapDistFadeEnd(dist);
}

float CSceneUser::getShadowMapDistFadeEnd() const
{
	return _Scene.getShadowMapDistFadeEnd();
}

void CSceneUser::setShadowMapMaxCasterInScreen(uint num)
{
	_Scene.setShadowMapMaxCasterInScreen(num);
}

uint CSceneUser::getShadowMapMaxCasterInScreen() const
{
	return _Scene.getShadowMapMaxCasterInScreen();
}

void CSceneUser::setShadowMapMaxCasterAround(uint num)
{
	_Scene.setShadowMapMaxCasterAround(num);
}

uint CSceneUser::getShadowMapMaxCasterAround() const
{
	return _Scene.getShadowMapMaxCasterAround();
}

void CSceneUser::setVisualCollisionManagerForShadows(UVisualCollisionManager* vcm)
{
	auto* user = static_cast<CVisualCollisionManagerUser*>(vcm);
	// The scene is given the inner manager and not the wrapper, which is why
	// deleteVisualCollisionManager() compares against getManager(). Null switches the link off.
	_Scene.setVisualCollisionManagerForShadow(user ? user->getManager() : nullptr);
}

void CSceneUser::setWaterSurfaceCallback(IWaterInstanceListener* wcb)
{
	// Nothing in this class deletes the listener, so it must stay valid for as long as it is set.
	_Scene.setWaterCallback(wcb);
}

IWaterInstanceListener* CSceneUser::getWaterSurfaceCallback() const
{
	return _Scene.getWaterCallback();
}

void CSceneUser::setPolyDrawingCallback(IShadowProjectCallback* callback)
{
	_Scene.setShadowProjectCallback(callback);
}

IShadowProjectCallback* CSceneUser::getPolyDrawingCallback() const
{
	return _Scene.getShadowProjectCallback();
}

void CSceneUser::setupTransparencySorting(uint8 maxPriority, uint numDistanceEntries)
{
	_Scene.getRenderTrav().setupTransparencySorting(maxPriority, numDistanceEntries);
}

void CSceneUser::setWaterEnvMap(UWaterEnvMap* map)
{
	auto* user = static_cast<CWaterEnvMapUser*>(map);
	// A map made for another driver is refused and the previous map stays. Null passes the test
	// and removes the current map.
	if (user && user->getDriverUser() != _DriverUser)
	{
		vxwarning("Water envmap can only be set in a scene that was created from the same driver");
		return;
	}
	// The engine receives the inner EnvMap while _WaterEnvMap keeps the public pointer. Both are
	// changed together, after the check, so that they describe the same map.
	_Scene.setWaterEnvMap(user ? &user->EnvMap : nullptr);
	_WaterEnvMap = map;
}

void CSceneUser::updateWaterEnvMaps(double time)
{
	_Scene.updateWaterEnvMaps(time);
}

} // namespace VX3D

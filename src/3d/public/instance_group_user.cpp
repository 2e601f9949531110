/*
 * Wraps an engine instance group so that callers can load it, place it in a scene and query its
 * instances through public types. Public scene, driver and group arguments are cast down to their
 * engine objects, and the calls go on to _InstanceGroup. A group is loaded by init, then added to
 * a scene at once or asynchronously; the asynchronous path completes only when the caller polls
 * getAddToSceneState. Both paths fill _Instances, the table behind the lookups by name, and
 * removeFromScene empties it. The free functions at the end create groups directly or through a
 * result slot.
 */
#include "vyx/3d/instance_group_user.h"

#include "vyx/3d/async_file_manager_3d.h"
#include "vyx/3d/driver_user.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_multi_lod_instance.h"
#include "vyx/3d/scene_user.h"
#include "vyx/3d/text_context_user.h"
#include "vyx/misc/class_id.h"
#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/stream.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{
// What the record getters give after the error of a bad index.
const std::string NoName;
// Kept at namespace scope because the getters return references, which must stay valid after the
// call. A bad index therefore also gives a scale of zero, not of one.
const CVector NoVector(0, 0, 0);
const CQuat NoQuat(0, 0, 0, 1);

// The static_cast has no run-time check, so the scene must really be a CSceneUser.
CScene& engineScene(UScene& scene)
{
	return static_cast<CSceneUser&>(scene).getScene();
}

// A null driver is passed on as null, so the engine group decides what adding without a driver
// means.
IDriver* engineDriver(UDriver* driver)
{
	return driver ? static_cast<CDriverUser*>(driver)->getDriver() : nullptr;
}
} // namespace

// Sets the back pointer that userOf follows from an engine group to its wrapper.
CInstanceGroupUser::CInstanceGroupUser()
{
	_InstanceGroup._UserIg = this;
}

CInstanceGroupUser::~CInstanceGroupUser()
{
	_Instances.clear();
}

// The reverse of engineOf. Gives null for a null group and for one whose _UserIg is not a
// CInstanceGroupUser.
CInstanceGroupUser* CInstanceGroupUser::userOf(CInstanceGroup* group)
{
	return group ? dynamic_cast<CInstanceGroupUser*>(group->_UserIg) : nullptr;
}

// dynamic_cast accepts null, so a null group and another implementation of the interface both give
// null. The result points into the wrapper and dies with it.
CInstanceGroup* CInstanceGroupUser::engineOf(UInstanceGroup* group)
{
	auto* user = dynamic_cast<CInstanceGroupUser*>(group);
	return user ? &user->_InstanceGroup : nullptr;
}

// Returns false for an empty name, a file that is not found or does not open, and a stream error.
// Only EStream is caught; other exceptions reach the caller.
bool CInstanceGroupUser::init(const std::string& fileName, bool async)
{
	if (fileName.empty())
		return false;
	const std::string path = VXMISC::CPath::lookup(fileName, false);
	if (path.empty())
		return false;
	VXMISC::CIFile file;
	// Both options must be set before open, because the caching takes place on opening.
	file.setAsyncLoading(async);
	file.setCacheFileOnOpen(async);
	if (!file.open(path))
		return false;
	try
	{
		// An error can strike midway and leave the group partly read, so after a false return the
		// object should be discarded, as createInstanceGroupUser does.
		_InstanceGroup.serial(file);
	}
	catch (const VXMISC::EStream& e)
	{
		vxwarning("Can't load instance group '%s': %s", path.c_str(), e.what());
		return false;
	}
	file.close();
	return true;
}

// Callbacks.

void CInstanceGroupUser::setShapeNameCallback(IInstanceShapeNamer* callback)
{
	_InstanceGroup.setShapeNamer(callback);
}

void CInstanceGroupUser::setInstanceAddRemoveCallback(IGroupSceneObserver* callback)
{
	_InstanceGroup.setSceneObserver(callback);
}

void CInstanceGroupUser::setAddBeginCallback(IGroupAddStartListener* callback)
{
	_InstanceGroup.setAddStartListener(callback);
}

// Scene.

void CInstanceGroupUser::fillInstances()
{
	// An instance may have no model. It is then left out of the table, so the lookups by name miss
	// it although its index is valid.
	for (uint32 i = 0; i < _InstanceGroup.getNumInstance(); ++i)
		if (CTransformShape* model = _InstanceGroup.getInstanceModel(i))
			_Instances.emplace(_InstanceGroup.getInstanceName(i), model);
}

// A failed add leaves the name table and the state as they were.
bool CInstanceGroupUser::addToScene(UScene& scene, UDriver* driver, uint selectedTexture)
{
	if (!_InstanceGroup.addToScene(engineScene(scene), engineDriver(driver), selectedTexture))
		return false;
	fillInstances();
	_AddToSceneState = StateAdded;
	return true;
}

// Only starts the work. Names can't be looked up until getAddToSceneState has seen the group in
// the scene.
void CInstanceGroupUser::addToSceneAsync(UScene& scene, UDriver* driver, uint selectedTexture)
{
	_InstanceGroup.beginAsyncAdd(engineScene(scene), engineDriver(driver), selectedTexture);
	_AddToSceneState = StateAdding;
}

void CInstanceGroupUser::stopAddToSceneAsync()
{
	_InstanceGroup.cancelAsyncAdd();
	// Only an add in progress is reset; a group that is already in the scene keeps StateAdded and
	// its name table.
	if (_AddToSceneState == StateAdding)
		_AddToSceneState = StateNotAdded;
}

UInstanceGroup::TState CInstanceGroupUser::getAddToSceneState()
{
	const CInstanceGroup::TState state = _InstanceGroup.pollAsyncAdd();
	// True only on the first poll that finds the group in the scene: the state then becomes
	// StateAdded, so later polls don't fill the table again.
	if (_AddToSceneState == StateAdding && state == CInstanceGroup::InScene)
	{
		fillInstances();
		_AddToSceneState = StateAdded;
	}
	// Returns the engine's state, not _AddToSceneState. The plain cast needs both enums to use the
	// same numeric values.
	return TState(state);
}

void CInstanceGroupUser::removeFromScene(UScene& scene)
{
	_InstanceGroup.removeFromScene(engineScene(scene));
	// The table holds raw model pointers, so it must be emptied here, or lookups by name would
	// hand out models that have left the scene.
	_Instances.clear();
	_AddToSceneState = StateNotAdded;
}

// Records.

uint CInstanceGroupUser::getNumInstance() const
{
	return _InstanceGroup.getNumInstance();
}

const std::string& CInstanceGroupUser::getShapeName(uint instanceNb) const
{
	// Valid indices run from 0 to the count minus one: with 3 instances, 2 passes and 3 is
	// refused.
	if (instanceNb >= getNumInstance())
	{
		vxerror("getShapeName*(): bad instance Id");
		return NoName;
	}
	return _InstanceGroup.getInstance(instanceNb).ShapeName;
}

const std::string& CInstanceGroupUser::getInstanceName(uint instanceNb) const
{
	if (instanceNb >= getNumInstance())
	{
		vxerror("getInstanceName*(): bad instance Id");
		return NoName;
	}
	return _InstanceGroup.getInstanceName(instanceNb);
}

// A bad index leaves dest untouched, so the caller should give it a value first.
void CInstanceGroupUser::getInstanceMatrix(uint instanceNb, CMatrix& dest) const
{
	if (instanceNb >= getNumInstance())
	{
		vxerror("getInstanceMatrix*(): bad instance Id");
		return;
	}
	_InstanceGroup.getInstanceMatrix(instanceNb, dest);
}

const CVector& CInstanceGroupUser::getInstancePos(uint instanceNb) const
{
	if (instanceNb >= getNumInstance())
	{
		vxerror("getInstancePos*(): bad instance Id");
		return NoVector;
	}
	return _InstanceGroup.getInstancePos(instanceNb);
}

const CQuat& CInstanceGroupUser::getInstanceRot(uint instanceNb) const
{
	if (instanceNb >= getNumInstance())
	{
		vxerror("getInstanceRot*(): bad instance Id");
		return NoQuat;
	}
	return _InstanceGroup.getInstanceRot(instanceNb);
}

const CVector& CInstanceGroupUser::getInstanceScale(uint instanceNb) const
{
	if (instanceNb >= getNumInstance())
	{
		vxerror("getInstanceScale*(): bad instance Id");
		return NoVector;
	}
	return _InstanceGroup.getInstanceScale(instanceNb);
}

UInstance CInstanceGroupUser::getInstance(uint instanceNb) const
{
	return UInstance(_InstanceGroup.getInstanceModel(instanceNb));
}

// Finds the model by name, then scans the model list for the same pointer to get its index. Gives
// -1 for an unknown name, which includes any name before the group is in a scene.
sint CInstanceGroupUser::getInstanceIdByName(const std::string& name) const
{
	auto it = _Instances.find(name);
	if (it == _Instances.end())
		return -1;
	const std::vector<CTransformShape*>& models = _InstanceGroup._InstanceModels;
	for (size_t i = 0; i < models.size(); ++i)
		if (models[i] == it->second)
			return sint(i);
	return -1;
}

// An unknown name gives a default-constructed UInstance and logs nothing.
UInstance CInstanceGroupUser::getByName(const std::string& name) const
{
	auto it = _Instances.find(name);
	return it == _Instances.end() ? UInstance() : UInstance(it->second);
}

void CInstanceGroupUser::setBlendShapeFactor(const std::string& bsName, float rFactor)
{
	// The cast gives null for an empty slot and for a model that is not a mesh, so both are
	// skipped.
	for (CTransformShape* model : _InstanceGroup._InstanceModels)
		if (auto* mesh = dynamic_cast<CMeshBaseInstance*>(model))
			mesh->setBlendShapeFactor(bsName, rFactor);
}

// Hierarchy and clusters.

void CInstanceGroupUser::createRoot(UScene& scene)
{
	CScene& engine = engineScene(scene);
	if (!_InstanceGroup._RootModel)
		_InstanceGroup._RootModel = engine.createModel(TransformClassId);
	// The position goes back to the origin even when the root already existed, so setPos must come
	// after createRoot.
	_InstanceGroup.setGroupPosition(CVector(0, 0, 0));
}

void CInstanceGroupUser::setClusterSystemForInstances(UInstanceGroup* pClusterSystem)
{
	// A null argument reaches the engine as null and without a warning, unlike in
	// linkToParentCluster.
	_InstanceGroup.setInstancesClusterSystem(engineOf(pClusterSystem));
}

bool CInstanceGroupUser::linkToParentCluster(UInstanceGroup* father)
{
	CInstanceGroup* parent = engineOf(father);
	if (!parent)
	{
		vxwarning("Trying to link a cluster system to a NULL parent cluster");
		return false;
	}
	return _InstanceGroup.linkToParentCluster(parent);
}

// Null when there is no parent, and also when the parent has no wrapper of this class.
UInstanceGroup* CInstanceGroupUser::getParentClusterSystem() const
{
	return userOf(_InstanceGroup._ParentGroup);
}

void CInstanceGroupUser::getDynamicPortals(std::vector<std::string>& names)
{
	_InstanceGroup.getNamedPortals(names);
}

void CInstanceGroupUser::setDynamicPortal(const std::string& name, bool opened)
{
	_InstanceGroup.setPortalOpen(name, opened);
}

bool CInstanceGroupUser::getDynamicPortal(const std::string& name)
{
	return _InstanceGroup.isPortalOpen(name);
}

void CInstanceGroupUser::setPos(const CVector& pos)
{
	_InstanceGroup.setGroupPosition(pos);
}

void CInstanceGroupUser::setRotQuat(const CQuat& q)
{
	_InstanceGroup.setGroupRotation(q);
}

CVector CInstanceGroupUser::getPos()
{
	return _InstanceGroup.getGroupPosition();
}

CQuat CInstanceGroupUser::getRotQuat()
{
	return _InstanceGroup.getGroupRotation();
}

void CInstanceGroupUser::freezeHRC()
{
	for (CTransformShape* model : _InstanceGroup._InstanceModels)
		if (model)
			model->freezeHRC();
}

void CInstanceGroupUser::unfreezeHRC()
{
	_InstanceGroup.unfreezeHRC();
}

bool CInstanceGroupUser::getStaticLightSetup(CRGBA sunAmbient, uint retrieverIdentifier, sint surfaceId,
                                             const CVector& localPos, std::vector<CPointLightInfluence>& pointLightList,
                                             uint8& sunContribution, CRGBA& localAmbient)
{
	return _InstanceGroup.getSurfaceLight().getStaticLightSetup(sunAmbient, retrieverIdentifier, surfaceId, localPos,
	                                                            pointLightList, sunContribution, localAmbient);
}

// Distances.

void CInstanceGroupUser::setDistMax(uint instance, float dist)
{
	if (instance >= getNumInstance())
	{
		vxwarning("CInstanceGroupUser::setDistMax : instance index %d is invalid", int(instance));
		return;
	}
	if (CTransformShape* model = _InstanceGroup.getInstanceModel(instance))
		model->setDistMax(dist);
}

// The value -1 means there is no distance to give: a bad index, or an instance without a model.
float CInstanceGroupUser::getDistMax(uint instance) const
{
	if (instance >= getNumInstance())
	{
		vxwarning("CInstanceGroupUser::getDistMax : instance index %d is invalid", int(instance));
		return -1.f;
	}
	CTransformShape* model = _InstanceGroup.getInstanceModel(instance);
	return model ? model->getDistMax() : -1.f;
}

// Has an effect only on multi-LOD instances; an empty slot or another kind of model is ignored
// silently.
void CInstanceGroupUser::setCoarseMeshDist(uint instance, float dist)
{
	if (instance >= getNumInstance())
	{
		vxwarning("CInstanceGroupUser::setCoarseMeshDist : instance index %d is invalid", int(instance));
		return;
	}
	if (auto* multiLod = dynamic_cast<CMeshMultiLodInstance*>(_InstanceGroup.getInstanceModel(instance)))
		multiLod->_CoarseMeshDist = dist;
}

float CInstanceGroupUser::getCoarseMeshDist(uint instance) const
{
	if (instance >= getNumInstance())
	{
		vxwarning("getCoarseMeshDist::getDistMax : instance index %d is invalid", int(instance));
		return -1.f;
	}
	auto* multiLod = dynamic_cast<CMeshMultiLodInstance*>(_InstanceGroup.getInstanceModel(instance));
	return multiLod ? multiLod->_CoarseMeshDist : -1.f;
}

// Debug and flags.

void CInstanceGroupUser::drawClustersDebug(UDriver* driver, UTextContext* textContext)
{
	if (!driver)
		return;
	auto* user = static_cast<CDriverUser*>(driver);
	_InstanceGroup.drawClusterDebug(user->getDriver(), CTextContextUser::engineContext(textContext));
	// The engine has drawn straight on the inner driver, so the wrapper must restore its matrix
	// context afterwards.
	user->restoreMatrixContext();
}

// The index test comes first and stops the expression, so a bad index gives false without reading
// a record or logging.
bool CInstanceGroupUser::getInstanceExtraFlag1(uint instanceNb) const
{
	return instanceNb < getNumInstance() && _InstanceGroup.getInstance(instanceNb).NoShadowForInterior;
}

bool CInstanceGroupUser::getInstanceExtraFlag2(uint instanceNb) const
{
	return instanceNb < getNumInstance() && _InstanceGroup.getInstance(instanceNb).NoShadowForExterior;
}

// The caller owns the returned group. A failed load deletes the partly read object and gives null.
CInstanceGroupUser* createInstanceGroupUser(const std::string& name)
{
	CInstanceGroupUser* group = new CInstanceGroupUser;
	// Synchronous: the file keeps its own loading options.
	if (!group->init(name, false))
	{
		delete group;
		return nullptr;
	}
	return group;
}

// Returns without a group; the result arrives later in *slot, so the slot must stay valid until
// the load has ended.
void createInstanceGroupUserAsync(const std::string& name, CInstanceGroupUser** slot)
{
	if (slot == nullptr)
	{
		vxwarning("createInstanceGroupUserAsync: no result slot for '%s', nothing queued", name.c_str());
		return;
	}
	CAsyncFileManager3D::getInstance().loadIGUser(name, *slot);
}

void stopCreatingInstanceGroupUser(CInstanceGroupUser** slot)
{
	if (slot == nullptr)
	{
		vxwarning("stopCreatingInstanceGroupUser: no result slot");
		return;
	}
	CInstanceGroupUser* group;
	// Blocks until the load delivers its result, looking again every 2 ms. Call it only for a slot
	// with a load queued, otherwise the wait has no end.
	while ((group = VXMISC::readAsyncResult(slot)) == nullptr)
		VXMISC::sleepMs(2);
	// The failure marker is not a real group and must not be deleted.
	if (group != instanceGroupUserFailed())
		delete group;
}

} // namespace VX3D

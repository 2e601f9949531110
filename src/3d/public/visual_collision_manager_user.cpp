/*
 * Wraps the engine's collision manager and its entities behind the public interface. Each public
 * entity owns one engine entity, made by the manager in the constructor and given back in the
 * destructor, so an entity must not outlive its manager. Calls are passed on with their arguments,
 * while landscapes, meshes and drivers are first unwrapped to their engine objects. Entity calls
 * are timed in three groups: ground snapping, light queries and the rest.
 */
#include "vyx/3d/visual_collision_manager_user.h"

#include "vyx/3d/driver_user.h"
#include "vyx/3d/landscape_user.h"
#include "vyx/3d/point_light.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{
CHTimer SnapTimer("VX3D_Misc_VisualCollisionEntity_Snap");
CHTimer UITimer("VX3D_UI_VisualCollisionEntity");
CHTimer LightTimer("VX3D_Misc_VisualCollisionEntity_GetLight");
} // namespace

// Manager.

void CVisualCollisionManagerUser::buildSunContributionTable(float power, float maxThreshold, uint8 table[256])
{
	// The qualified name is needed: without it the method would call itself.
	CVisualCollisionManager::buildSunContributionTable(power, maxThreshold, table);
}

CVisualCollisionManagerUser::CVisualCollisionManagerUser() = default;

CVisualCollisionManagerUser::~CVisualCollisionManagerUser()
{
	// The entity destructors call back into _Manager, so they have to run while it still exists.
	// Clearing here makes that independent of the order in which the members are declared.
	_Entities.clear();
}

// A null landscape is valid and detaches the current one. A landscape of another class is refused
// with a warning, and the one attached before stays in place.
void CVisualCollisionManagerUser::setLandscape(ULandscape* landscape)
{
	auto* user = dynamic_cast<CLandscapeUser*>(landscape);
	if (landscape && !user)
	{
		vxwarning("setLandscape: the landscape was not created by a scene");
		return;
	}
	_Manager.attachLandscape(user ? &user->getLandscape() : nullptr);
}

// The set takes ownership of the new entity; the caller returns it through deleteEntity and never
// deletes it directly.
UVisualCollisionEntity* CVisualCollisionManagerUser::createEntity()
{
	return _Entities.insert(new CVisualCollisionEntityUser(this));
}

// The set looks for the entity by its pointer, and the text is the message it is given for one
// that it does not hold.
void CVisualCollisionManagerUser::deleteEntity(UVisualCollisionEntity* entity)
{
	_Entities.erase(static_cast<CVisualCollisionEntityUser*>(entity), "Object do not exist in the set");
}

void CVisualCollisionManagerUser::setSunContributionPower(float power, float maxThreshold)
{
	_Manager.setSunContributionCurve(power, maxThreshold);
}

void CVisualCollisionManagerUser::setPlayerInside(bool state)
{
	_Manager.setViewerInside(state);
}

float CVisualCollisionManagerUser::getCameraCollision(const CVector& start, const CVector& end, float radius, bool cone)
{
	return _Manager.testCameraCollision(start, end, radius, cone);
}

bool CVisualCollisionManagerUser::getRayCollision(const CVector& start, const CVector& end, bool landscapeOnly)
{
	return _Manager.testRayCollision(start, end, landscapeOnly);
}

uint CVisualCollisionManagerUser::addMeshInstanceCollision(const UVisualCollisionMesh& mesh,
                                                           const CMatrix& instanceMatrix, bool avoidCollisionWhenInside,
                                                           bool avoidCollisionWhenOutside)
{
	// An empty mesh has no engine object to add, so 0 is returned and the engine manager is not
	// called.
	if (mesh.empty())
		return 0;
	return _Manager.addMeshInstance(mesh.getObjectPtr(), instanceMatrix, avoidCollisionWhenInside,
	                                avoidCollisionWhenOutside);
}

// Takes the id that addMeshInstanceCollision returned for the instance.
void CVisualCollisionManagerUser::removeMeshCollision(uint id)
{
	_Manager.removeMeshInstance(id);
}

// Replaces what dest held, and leaves it empty if no instance is found. The engine's results go
// into a local list first, because their mesh is a plain engine pointer while dest needs the
// public mesh type.
void CVisualCollisionManagerUser::getMeshes(const CAABBox& aabbox, std::vector<CMeshInstanceColInfo>& dest)
{
	std::vector<CVisualCollisionManager::CMeshInstanceInfo> found;
	_Manager.getMeshesInBox(aabbox, found);
	dest.resize(found.size());
	for (size_t i = 0; i < found.size(); ++i)
	{
		// The public mesh is made to refer to the engine mesh already in use; no collision data is
		// built here.
		dest[i].Mesh.attach(found[i].Mesh);
		dest[i].WorldMatrix = found[i].WorldMatrix;
		dest[i].WorldBBox = found[i].WorldBBox;
		dest[i].ID = found[i].ID;
	}
}

// Entity.

CVisualCollisionEntityUser::CVisualCollisionEntityUser(CVisualCollisionManagerUser* manager)
    : _ManagerOf(manager), _Entity(manager->getManager()->createEntity())
{
}

// Gives back the engine entity made in the constructor, which is why the manager has to be alive
// at this point.
CVisualCollisionEntityUser::~CVisualCollisionEntityUser()
{
	_ManagerOf->getManager()->deleteEntity(_Entity);
}

// pos and normal are passed by reference straight to the engine entity, which works on the
// caller's own vectors. The returned flag should be checked before they are used.
bool CVisualCollisionEntityUser::snapToGround(CVector& pos, CVector& normal)
{
	CHTimerScope timerScope(&SnapTimer);
	return _Entity->snapToGround(pos, normal);
}

bool CVisualCollisionEntityUser::snapToGround(CVector& pos)
{
	CHTimerScope timerScope(&SnapTimer);
	return _Entity->snapToGround(pos);
}

void CVisualCollisionEntityUser::setGroundMode(bool groundMode)
{
	CHTimerScope timerScope(&UITimer);
	_Entity->setGroundTest(groundMode);
}

void CVisualCollisionEntityUser::setCeilMode(bool ceilMode)
{
	CHTimerScope timerScope(&UITimer);
	_Entity->setCeilingTest(ceilMode);
}

bool CVisualCollisionEntityUser::isGroundMode() const
{
	CHTimerScope timerScope(&UITimer);
	return _Entity->getGroundTest();
}

bool CVisualCollisionEntityUser::isCeilMode() const
{
	CHTimerScope timerScope(&UITimer);
	return _Entity->getCeilingTest();
}

void CVisualCollisionEntityUser::setSnapToRenderedTesselation(bool snapMode)
{
	CHTimerScope timerScope(&UITimer);
	_Entity->setSnapToTessellation(snapMode);
}

bool CVisualCollisionEntityUser::isSnapToRenderedTesselation() const
{
	CHTimerScope timerScope(&UITimer);
	return _Entity->getSnapToTessellation();
}

// Only UserSurfaceData is handed to the engine; other fields of info keep the values the caller
// gave them.
bool CVisualCollisionEntityUser::getSurfaceInfo(const CVector& pos, CSurfaceInfo& info)
{
	CHTimerScope timerScope(&UITimer);
	return _Entity->getSurfaceInfo(pos, info.UserSurfaceData);
}

bool CVisualCollisionEntityUser::getStaticLightSetup(CRGBA sunAmbient, const CVector& pos,
                                                     std::vector<CPointLightInfluence>& pointLightList,
                                                     uint8& sunContribution, CRGBA& localAmbient)
{
	// Light queries have their own timer, so their cost doesn't hide among the small setters and
	// getters.
	CHTimerScope timerScope(&LightTimer);
	return _Entity->getLightSetup(sunAmbient, pos, pointLightList, sunContribution, localAmbient);
}

// Draws only if drv is a CDriverUser that has an engine driver; in other cases the call does
// nothing.
void CVisualCollisionEntityUser::displayDebugGrid(UDriver& drv) const
{
	CHTimerScope timerScope(&UITimer);
	if (CDriverUser* user = dynamic_cast<CDriverUser*>(&drv))
		if (IDriver* d = user->getDriver())
			_Entity->drawDebugGrid(*d);
}

} // namespace VX3D

#include "vyx/3d/visual_collision_manager_user.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vyx/3d/landscape_user.h"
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
	power = std::clamp(power, 0.f, 1.f);
	// A threshold of 0 or below (or not a number) is the smallest positive one: no division by 0.
	if (!(maxThreshold > 0.f))
		maxThreshold = std::numeric_limits<float>::min();
	for (uint i = 0; i < 256; ++i)
	{
		const double v = std::floor(std::pow((double(i) / 255.) / double(maxThreshold), double(power)) * 255.);
		table[i] = uint8(std::clamp(v, 0., 255.));
	}
}

CVisualCollisionManagerUser::CVisualCollisionManagerUser()
{
	buildSunContributionTable(0.5f, 0.5f, _SunContributionLUT);
}

CVisualCollisionManagerUser::~CVisualCollisionManagerUser()
{
	_Entities.clear();
}

void CVisualCollisionManagerUser::setLandscape(ULandscape* landscape)
{
	auto* user = dynamic_cast<CLandscapeUser*>(landscape);
	if (landscape && !user)
	{
		vxwarning("setLandscape: the landscape was not created by a scene");
		return;
	}
	_Landscape = user ? &user->getLandscape() : nullptr;
}

UVisualCollisionEntity* CVisualCollisionManagerUser::createEntity()
{
	return _Entities.insert(new CVisualCollisionEntityUser(this));
}

void CVisualCollisionManagerUser::deleteEntity(UVisualCollisionEntity* entity)
{
	_Entities.erase(static_cast<CVisualCollisionEntityUser*>(entity), "Object do not exist in the set");
}

void CVisualCollisionManagerUser::setSunContributionPower(float power, float maxThreshold)
{
	buildSunContributionTable(power, maxThreshold, _SunContributionLUT);
}

void CVisualCollisionManagerUser::setPlayerInside(bool state)
{
	_PlayerInside = state;
}

float CVisualCollisionManagerUser::getCameraCollision(const CVector&, const CVector&, float, bool)
{
	// Stub: nothing to hit until the engine manager has its queries.
	return 1.f;
}

bool CVisualCollisionManagerUser::getRayCollision(const CVector&, const CVector&, bool)
{
	// Stub: nothing to hit until the engine manager has its queries.
	return false;
}

uint CVisualCollisionManagerUser::addMeshInstanceCollision(const UVisualCollisionMesh& mesh, const CMatrix&, bool, bool)
{
	if (mesh.empty())
		return 0;
	// Stub: registered with the engine manager once it takes collision meshes; none meanwhile.
	vxwarning("addMeshInstanceCollision: the collision manager takes no meshes yet");
	return 0;
}

void CVisualCollisionManagerUser::removeMeshCollision(uint)
{
	// Stub: nothing is registered until the engine manager takes collision meshes.
}

void CVisualCollisionManagerUser::getMeshes(const CAABBox&, std::vector<CMeshInstanceColInfo>& dest)
{
	// Stub: the engine manager's records once it takes collision meshes; none meanwhile.
	dest.clear();
}

// Entity.

CVisualCollisionEntityUser::CVisualCollisionEntityUser(CVisualCollisionManagerUser* manager) : _ManagerOf(manager)
{
}

CVisualCollisionEntityUser::~CVisualCollisionEntityUser() = default;

bool CVisualCollisionEntityUser::snapToGround(CVector& pos, CVector& normal)
{
	CHTimerScope timerScope(&SnapTimer);
	// Stub: the engine entity finds the surface under the position once the engine has entities.
	(void)pos;
	(void)normal;
	return false;
}

bool CVisualCollisionEntityUser::snapToGround(CVector& pos)
{
	CVector normal;
	return snapToGround(pos, normal);
}

void CVisualCollisionEntityUser::setGroundMode(bool groundMode)
{
	CHTimerScope timerScope(&UITimer);
	_GroundMode = groundMode;
}

void CVisualCollisionEntityUser::setCeilMode(bool ceilMode)
{
	CHTimerScope timerScope(&UITimer);
	_CeilMode = ceilMode;
}

bool CVisualCollisionEntityUser::isGroundMode() const
{
	CHTimerScope timerScope(&UITimer);
	return _GroundMode;
}

bool CVisualCollisionEntityUser::isCeilMode() const
{
	CHTimerScope timerScope(&UITimer);
	return _CeilMode;
}

void CVisualCollisionEntityUser::setSnapToRenderedTesselation(bool snapMode)
{
	CHTimerScope timerScope(&UITimer);
	_SnapToRenderedTesselation = snapMode;
}

bool CVisualCollisionEntityUser::isSnapToRenderedTesselation() const
{
	CHTimerScope timerScope(&UITimer);
	return _SnapToRenderedTesselation;
}

bool CVisualCollisionEntityUser::getSurfaceInfo(const CVector&, CSurfaceInfo&)
{
	// Stub: the engine entity's surface query once the engine has entities.
	return false;
}

bool CVisualCollisionEntityUser::getStaticLightSetup(CRGBA sunAmbient, const CVector& pos,
                                                     std::vector<CPointLightInfluence>& pointLightList,
                                                     uint8& sunContribution, CRGBA& localAmbient)
{
	CHTimerScope timerScope(&LightTimer);
	localAmbient = sunAmbient;
	// Stub: the landscape triangle under the position (its lumel through the manager's table, its
	// tile's point lights) is found by the engine entity once it exists; meanwhile none is.
	(void)pos;
	(void)pointLightList;
	sunContribution = 255;
	return false;
}

void CVisualCollisionEntityUser::displayDebugGrid(UDriver&) const
{
	// Stub: drawn by the engine entity once the engine has entities.
}

} // namespace VX3D

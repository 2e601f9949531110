// The public visual collision manager and its entities.
#ifndef VX3D_VISUAL_COLLISION_MANAGER_USER_H
#define VX3D_VISUAL_COLLISION_MANAGER_USER_H

#include "vyx/3d/ptr_set.h"
#include "vyx/3d/u_visual_collision_manager.h"
#include "vyx/3d/visual_collision_entity.h"
#include "vyx/3d/visual_collision_manager.h"

namespace VX3D
{

// Puts the public collision interfaces in front of the engine's own collision classes. The manager
// object holds the engine manager by value together with a set of entity wrappers, and each
// wrapper keeps a pointer back to its manager and one to an engine entity. Engine entities give
// their landscape blocks and grid nodes back to the engine manager's pools when they die, so the
// wrappers have to go before it.
class CLandscape;
class CVisualCollisionManagerUser;

class CVisualCollisionEntityUser : public UVisualCollisionEntity
{
public:
	explicit CVisualCollisionEntityUser(CVisualCollisionManagerUser* manager);
	~CVisualCollisionEntityUser() override;

	bool snapToGround(VXMISC::CVector& pos, VXMISC::CVector& normal) override;
	bool snapToGround(VXMISC::CVector& pos) override;
	void setGroundMode(bool groundMode) override;
	void setCeilMode(bool ceilMode) override;
	bool isGroundMode() const override;
	bool isCeilMode() const override;
	void setSnapToRenderedTesselation(bool snapMode) override;
	bool isSnapToRenderedTesselation() const override;
	bool getSurfaceInfo(const VXMISC::CVector& pos, CSurfaceInfo& info) override;
	bool getStaticLightSetup(VXMISC::CRGBA sunAmbient, const VXMISC::CVector& pos,
	                         std::vector<CPointLightInfluence>& pointLightList, VXMISC::uint8& sunContribution,
	                         VXMISC::CRGBA& localAmbient) override;
	// Can be const although the engine's drawDebugGrid is not, because constness stops at the
	// _Entity pointer.
	void displayDebugGrid(UDriver& drv) const override;

	CVisualCollisionEntity* getEntity() const { return _Entity; }

private:
	CVisualCollisionManagerUser* _ManagerOf;
	// Made and deleted by the engine manager.
	CVisualCollisionEntity* _Entity;
};

class CVisualCollisionManagerUser : public UVisualCollisionManager
{
public:
	CVisualCollisionManagerUser();
	// Deletes the entities still here first.
	~CVisualCollisionManagerUser() override;
	CVisualCollisionManagerUser(const CVisualCollisionManagerUser&) = delete;
	CVisualCollisionManagerUser& operator=(const CVisualCollisionManagerUser&) = delete;

	void setLandscape(ULandscape* landscape) override;
	UVisualCollisionEntity* createEntity() override;
	void deleteEntity(UVisualCollisionEntity* entity) override;
	// By the engine's table formula, power 0.5 and threshold 1 turn lumel 64 into floor(255 x
	// sqrt(64 / 255)) = 127.
	void setSunContributionPower(float power, float maxThreshold) override;
	void setPlayerInside(bool state) override;
	// The engine's result is a fraction of the segment, not a distance: 0.25 on a segment 8 units
	// long leaves 2 units free.
	float getCameraCollision(const VXMISC::CVector& start, const VXMISC::CVector& end, float radius,
	                         bool cone) override;
	bool getRayCollision(const VXMISC::CVector& start, const VXMISC::CVector& end, bool landscapeOnly = false) override;
	// The engine tests each flag against the viewer's side, so an instance with both set takes
	// part on neither side.
	VXMISC::uint addMeshInstanceCollision(const UVisualCollisionMesh& mesh, const VXMISC::CMatrix& instanceMatrix,
	                                      bool avoidCollisionWhenInside, bool avoidCollisionWhenOutside) override;
	void removeMeshCollision(VXMISC::uint id) override;
	void getMeshes(const VXMISC::CAABBox& aabbox, std::vector<CMeshInstanceColInfo>& dest) override;

	// The sun contribution of a landscape lumel.
	VXMISC::uint8 sunContribution(VXMISC::uint8 lumel) const { return _Manager.getSunContribution(lumel); }
	bool isPlayerInside() const { return _Manager.isViewerInside(); }
	// Can turn null between two calls, since the engine manager holds the landscape weakly.
	CLandscape* getLandscape() const { return _Manager.getLandscape(); }
	size_t entityCount() const { return _Entities.size(); }
	// Entities created directly through this pointer are not in _Entities, so the caller must
	// delete them before this object goes.
	CVisualCollisionManager* getManager() { return &_Manager; }

	// The table of setSunContributionPower.
	static void buildSunContributionTable(float power, float maxThreshold, VXMISC::uint8 table[256]);

private:
	// Declared first: it outlives the entities.
	CVisualCollisionManager _Manager;
	CPtrSet<CVisualCollisionEntityUser> _Entities;
};

} // namespace VX3D

#endif

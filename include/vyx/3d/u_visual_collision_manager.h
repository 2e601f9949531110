// The public visual collision: positions snapped to the landscape and to registered collision
// meshes, camera and ray tests, and the static lighting under a position.
#ifndef VX3D_U_VISUAL_COLLISION_MANAGER_H
#define VX3D_U_VISUAL_COLLISION_MANAGER_H

#include <vector>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CVisualCollisionMesh;
class UDriver;
class ULandscape;
struct CPointLightInfluence;

// A handle over a collision mesh: one pointer, never owned.
class UVisualCollisionMesh
{
public:
	UVisualCollisionMesh() = default;
	explicit UVisualCollisionMesh(CVisualCollisionMesh* mesh) : _Object(mesh) {}
	bool empty() const { return _Object == nullptr; }
	void attach(CVisualCollisionMesh* mesh) { _Object = mesh; }
	CVisualCollisionMesh* getObjectPtr() const { return _Object; }

private:
	CVisualCollisionMesh* _Object = nullptr;
};

// The surface under a snapped position.
struct CSurfaceInfo
{
	VXMISC::uint32 UserSurfaceData = 0;
};

class UVisualCollisionEntity
{
public:
	virtual ~UVisualCollisionEntity() {}
	// Moves the position onto the surface under it; false when there is none.
	virtual bool snapToGround(VXMISC::CVector& pos, VXMISC::CVector& normal) = 0;
	virtual bool snapToGround(VXMISC::CVector& pos) = 0;
	virtual void setGroundMode(bool groundMode) = 0;
	virtual void setCeilMode(bool ceilMode) = 0;
	virtual bool isGroundMode() const = 0;
	virtual bool isCeilMode() const = 0;
	virtual void setSnapToRenderedTesselation(bool snapMode) = 0;
	virtual bool isSnapToRenderedTesselation() const = 0;
	virtual bool getSurfaceInfo(const VXMISC::CVector& pos, CSurfaceInfo& info) = 0;
	// False, with a contribution of 255 and the sun ambient, when no landscape is under the position.
	virtual bool getStaticLightSetup(VXMISC::CRGBA sunAmbient, const VXMISC::CVector& pos,
	                                 std::vector<CPointLightInfluence>& pointLightList, VXMISC::uint8& sunContribution,
	                                 VXMISC::CRGBA& localAmbient) = 0;
	virtual void displayDebugGrid(UDriver& drv) const = 0;
};

class UVisualCollisionManager
{
public:
	// A registered collision mesh instance met by getMeshes.
	struct CMeshInstanceColInfo
	{
		UVisualCollisionMesh Mesh;
		const VXMISC::CMatrix* WorldMatrix = nullptr;
		const VXMISC::CAABBox* WorldBBox = nullptr;
		VXMISC::uint32 ID = 0;
	};

	virtual ~UVisualCollisionManager() {}
	virtual void setLandscape(ULandscape* landscape) = 0;
	virtual UVisualCollisionEntity* createEntity() = 0;
	virtual void deleteEntity(UVisualCollisionEntity* entity) = 0;
	// Lumel i gives floor(((i / 255) / maxThreshold)^power * 255), at most 255.
	virtual void setSunContributionPower(float power, float maxThreshold) = 0;
	virtual void setPlayerInside(bool state) = 0;
	// The free fraction of the segment for a sphere (or cone) of that radius; 1 when nothing is hit.
	virtual float getCameraCollision(const VXMISC::CVector& start, const VXMISC::CVector& end, float radius,
	                                 bool cone) = 0;
	virtual bool getRayCollision(const VXMISC::CVector& start, const VXMISC::CVector& end,
	                             bool landscapeOnly = false) = 0;
	// 0 for an empty mesh, which registers nothing.
	virtual VXMISC::uint addMeshInstanceCollision(const UVisualCollisionMesh& mesh,
	                                              const VXMISC::CMatrix& instanceMatrix, bool avoidCollisionWhenInside,
	                                              bool avoidCollisionWhenOutside) = 0;
	virtual void removeMeshCollision(VXMISC::uint id) = 0;
	virtual void getMeshes(const VXMISC::CAABBox& aabbox, std::vector<CMeshInstanceColInfo>& dest) = 0;
};

} // namespace VX3D

#endif

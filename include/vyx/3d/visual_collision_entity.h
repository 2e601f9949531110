// CVisualCollisionEntity: lets an object moving over the landscape stand on the ground the player
// sees. It keeps a private copy of the landscape around its last position (the patch quad blocks
// of a 20 x 20 area and a grid of which tiles cover which 2-unit cell) and caches its last answer.
#ifndef VX3D_VISUAL_COLLISION_ENTITY_H
#define VX3D_VISUAL_COLLISION_ENTITY_H

#include <vector>

#include "vyx/3d/landscape_collision_grid.h"
#include "vyx/3d/patch_ident.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"
#include "vyx/misc/vector_2f.h"

namespace VX3D
{

class CVisualCollisionManager;
class IDriver;
struct CPointLightInfluence;

class CVisualCollisionEntity
{
public:
	// Called by CVisualCollisionManager::createEntity.
	explicit CVisualCollisionEntity(CVisualCollisionManager* owner);
	// Gives every quad block and grid node back to the manager.
	~CVisualCollisionEntity();
	CVisualCollisionEntity(const CVisualCollisionEntity&) = delete;
	CVisualCollisionEntity& operator=(const CVisualCollisionEntity&) = delete;

	// Puts pos on the ground under or over it (within 100 units) and gives the normal there;
	// false, pos unchanged, without ground.
	bool snapToGround(VXMISC::CVector& pos, VXMISC::CVector& normal);
	bool snapToGround(VXMISC::CVector& pos);

	// localAmbient is sunAmbient; without ground the sun contribution is 255 and the list is
	// left as it was.
	bool getLightSetup(const VXMISC::CRGBA& sunAmbient, const VXMISC::CVector& pos,
	                   std::vector<CPointLightInfluence>& pointLightList, VXMISC::uint8& sunContribution,
	                   VXMISC::CRGBA& localAmbient);
	// The surface value of the tile set of the tile under pos; false without tile or tile set.
	bool getSurfaceInfo(const VXMISC::CVector& pos, VXMISC::uint32& surface);

	// Lines along the edges and diagonals of the loaded tiles.
	void drawDebugGrid(IDriver& drv);

	void setGroundTest(bool on) { _GroundTest = on; }
	bool getGroundTest() const { return _GroundTest; }
	void setCeilingTest(bool on) { _CeilingTest = on; }
	bool getCeilingTest() const { return _CeilingTest; }
	void setSnapToTessellation(bool on) { _SnapToTessellation = on; }
	bool getSnapToTessellation() const { return _SnapToTessellation; }

	// The nearest triangle under or over pos (within 100 units) and the point of it on the
	// vertical; null when none. The triangle lives until the next successful query.
	const CTrianglePatch* getPatchTriangleUnderUs(const VXMISC::CVector& pos, VXMISC::CVector& res);

	// Observations.
	const std::vector<CPatchQuadBlock*>& getPatchQuadBlocks() const { return _PatchQuadBlocks; }
	const VXMISC::CAABBox& getValidityBox() const { return _ValidityBox; }
	bool isCacheValid() const { return _CacheValid; }
	// Blocks taken from the manager by refreshes so far (a refresh that keeps a block takes none).
	VXMISC::uint32 getNumBlocksFilled() const { return _NumBlocksFilled; }

	// The patch coordinates of pos on the triangle.
	static VXMISC::CVector2f computeUvForPos(const CTrianglePatch& tri, const VXMISC::CVector& pos);

private:
	bool triangleIntersect(const CTrianglePatch& tri, const VXMISC::CVector& bottom, const VXMISC::CVector& top,
	                       VXMISC::CVector& hit) const;
	static bool insideTriangleCCW(const CTrianglePatch& tri, const VXMISC::CVector& p);
	static bool insideTriangleCW(const CTrianglePatch& tri, const VXMISC::CVector& p);
	void snapToTessellation(VXMISC::CVector& pos, const CTrianglePatch& tri);
	void updateLandscapeIfNeeded(const VXMISC::CVector& pos);
	void refreshLandscape(const VXMISC::CVector& pos);

	CVisualCollisionManager* _Owner;
	bool _CeilingTest = false;
	bool _GroundTest = true;
	bool _SnapToTessellation = true;
	std::vector<CPatchQuadBlock*> _PatchQuadBlocks;
	CLandscapeCollisionGrid _LandscapeQuadGrid;
	// A zero half size: nothing loaded.
	VXMISC::CAABBox _ValidityBox;
	bool _CacheValid = false;
	VXMISC::CVector _CacheInput;
	VXMISC::CVector _CacheOutput;
	CTrianglePatch _CacheTriangle;
	VXMISC::uint32 _NumBlocksFilled = 0;
};

} // namespace VX3D

#endif

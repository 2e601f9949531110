// What a shadow caster owns: its texture from the manager's pool, the projection of that texture
// onto the world behind it, the receiving volume and the fades; and the texture matrices that map
// a receiver into the shadow texture.
#ifndef VX3D_SHADOW_MAP_H
#define VX3D_SHADOW_MAP_H

#include <vector>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

class CMaterial;
class CShadowMapManager;
class ITexture;

class CShadowMap
{
public:
	// Maps the unit cube onto the shadow volume, relative to the caster's position: I across the
	// texture's width, J along the light for the shadow depth, K across its height.
	VXMISC::CMatrix ProjectionMatrix;
	// The faces of the receiving volume, normals outwards, relative to the caster's position.
	std::vector<VXMISC::CPlane> ClipPlanes;
	// The box of the volume's corners, relative to the caster's position.
	VXMISC::CAABBox ReceiverBox;
	VXMISC::uint64 LastGeneratedFrame = 0;
	// 0 visible to 1 invisible.
	float DistanceFade = 0.f;
	float AroundFade = 0.f;
	float ScreenFade = 0.f;
	// Time the in-screen fade has yet to account for.
	float ScreenFadeStep = 1.f;

	explicit CShadowMap(CShadowMapManager* smm);
	~CShadowMap();
	CShadowMap(const CShadowMap&) = delete;
	CShadowMap& operator=(const CShadowMap&) = delete;

	// A texture of the size raised to a power of 2 (at least 2) unless the size is the current one.
	void initTexture(VXMISC::uint32 textSize);
	// Hands the texture back to the pool.
	void freeTexture();
	ITexture* getTexture() const;
	VXMISC::uint32 getTextSize() const { return _TextSize; }
	CShadowMapManager* getManager() const { return _ShadowMapManager; }

	// The camera that draws the caster's box seen along the light into the unit cube, one texel
	// free on each side across the light.
	void buildCasterCameraMatrix(const VXMISC::CVector& lightDir, const VXMISC::CMatrix& localPosMatrix,
	                             const VXMISC::CAABBox& bbShape, VXMISC::CMatrix& cameraMatrix);
	// The projection from the camera slid back to the back point's depth, then the volume.
	void buildProjectionInfos(const VXMISC::CMatrix& cameraMatrix, const VXMISC::CVector& backPoint, float shadowDepth);
	void buildClipVolume();

	// Clamps the fades and computes the final one; a map faded out by distance or around the
	// camera gives its texture back.
	void updateFades();
	float getFinalFade() const { return _FinalFade; }
	float getDistAroundFade() const { return _DistAroundFade; }

private:
	VXMISC::CSmartPtr<ITexture> _Texture;
	VXMISC::uint32 _TextSize = 0;
	CShadowMapManager* _ShadowMapManager = nullptr;
	float _DistAroundFade = 0.f;
	float _FinalFade = 1.f;
};

class CShadowTexMatrices
{
public:
	// World to shadow space.
	VXMISC::CMatrix WorldToShadow;
	// Shadow space to stage 0 coordinates (u, v, w) = (x, z, y).
	VXMISC::CMatrix Stage0Remap;
	// Shadow space to stage 1 coordinates (u, v, w) = (y, z, x).
	VXMISC::CMatrix Stage1Remap;

	CShadowTexMatrices();

	void setProjection(const VXMISC::CMatrix& worldToShadow) { WorldToShadow = worldToShadow; }
	// Stage s's user texture matrix = StagesRemap x WorldToShadow x receiverWorld; both stages
	// must have their user texture matrices enabled.
	void applyToMaterial(const VXMISC::CMatrix& receiverWorld, CMaterial& material) const;
};

// A rotation whose J axis is the direction, I and K completed orthonormally with K towards world Z,
// or world Y for a direction near the vertical.
void setRotFromDirectionJ(VXMISC::CMatrix& m, const VXMISC::CVector& dir);

} // namespace VX3D

#endif

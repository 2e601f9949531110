// Shadow maps: texture from the pool, caster camera, projection volume and fades; the texture
// matrices of the receivers.
#include "vyx/3d/shadow_map.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/material.h"
#include "vyx/3d/shadow_map_manager.h"
#include "vyx/3d/texture.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

// Builds an orthonormal basis whose J axis is the direction. The helper axis changes when the
// direction is nearly vertical, because the cross product of parallel vectors is null. For (0, 0,
// -1) the helper is Y, which gives I = (1, 0, 0) and K = (0, 1, 0).
void setRotFromDirectionJ(CMatrix& m, const CVector& dir)
{
	const CVector j = dir.normed();
	const CVector ref = std::fabs(j.z) < 0.9f ? CVector(0.f, 0.f, 1.f) : CVector(0.f, 1.f, 0.f);
	const CVector i = (j ^ ref).normed();
	const CVector k = (i ^ j).normed();
	m.identity();
	m.setRot(i, j, k, true);
}

CShadowMap::CShadowMap(CShadowMapManager* smm) : _ShadowMapManager(smm)
{
	vxassert(smm);
	ProjectionMatrix.identity();
}

// Hands the texture back to the manager's pool, so the manager must outlive its shadow maps.
CShadowMap::~CShadowMap()
{
	freeTexture();
}

ITexture* CShadowMap::getTexture() const
{
	return _Texture;
}

void CShadowMap::initTexture(uint32 textSize)
{
	textSize = std::max(textSize, 2u);
	// Compared before the rounding: a size that is not a power of 2 reallocates each time.
	if (textSize == _TextSize)
		return;
	// Must come before the new size is stored, since freeTexture() sets _TextSize to 0.
	freeTexture();
	_TextSize = nextPowerOf2(textSize);
	if (_ShadowMapManager)
		_Texture = _ShadowMapManager->allocateTexture(_TextSize);
	// Frame 0 makes the map look very old, which raises its weight in selectCastersToGenerate().
	LastGeneratedFrame = 0;
}

void CShadowMap::freeTexture()
{
	if (_Texture)
	{
		if (_ShadowMapManager)
			_ShadowMapManager->releaseTexture(_Texture);
		_Texture = nullptr;
	}
	_TextSize = 0;
}

void CShadowMap::buildCasterCameraMatrix(const CVector& lightDir, const CMatrix& localPosMatrix, const CAABBox& bbShape,
                                         CMatrix& cameraMatrix)
{
	setRotFromDirectionJ(cameraMatrix, lightDir);

	CMatrix toCamera;
	toCamera.setMulMatrix(cameraMatrix.inverted(), localPosMatrix);
	CAABBox bbLocal = CAABBox::transformAABBox(toCamera, bbShape);

	// One texel free on each side across the light.
	if (_TextSize > 0)
	{
		// For a 64 texel map the factor is 66 / 64 = 1.03125. Y runs along the light and needs no
		// margin.
		const float f = float(_TextSize + 2) / float(_TextSize);
		CVector hs = bbLocal.getHalfSize();
		hs.x *= f;
		hs.z *= f;
		bbLocal.setHalfSize(hs);
	}

	// The origin goes to the minimum corner of the box and the axes get its full lengths, so the
	// matrix takes the unit cube onto the box.
	cameraMatrix.translate(bbLocal.getCenter() - bbLocal.getHalfSize());
	const CVector hs = bbLocal.getHalfSize();
	cameraMatrix.setRot(cameraMatrix.getI() * (2.f * hs.x), cameraMatrix.getJ() * (2.f * hs.y),
	                    cameraMatrix.getK() * (2.f * hs.z));
}

void CShadowMap::buildProjectionInfos(const CMatrix& cameraMatrix, const CVector& backPoint, float shadowDepth)
{
	CVector origin = cameraMatrix.getPos();
	const CVector i = cameraMatrix.getI();
	const CVector j = cameraMatrix.getJ().normed();
	const CVector k = cameraMatrix.getK();
	// Slides the origin along the light until it is level with backPoint. With origin * j = 2 and
	// backPoint * j = 5 it moves by 3, and the position across the light is unchanged.
	origin += j * ((backPoint * j) - (origin * j));
	ProjectionMatrix.identity();
	ProjectionMatrix.setRot(i, j * shadowDepth, k);
	ProjectionMatrix.setPos(origin);
	buildClipVolume();
}

void CShadowMap::buildClipVolume()
{
	const CVector o = ProjectionMatrix.getPos();
	const CVector i = ProjectionMatrix.getI();
	const CVector j = ProjectionMatrix.getJ();
	const CVector k = ProjectionMatrix.getK();
	ClipPlanes.resize(6);
	// The normals point out of the volume: three faces pass through the origin corner and three
	// through the opposite sides.
	ClipPlanes[0].make(-j, o);
	ClipPlanes[1].make(-i, o);
	ClipPlanes[2].make(-k, o);
	ClipPlanes[3].make(i, o + i);
	ClipPlanes[4].make(k, o + k);
	ClipPlanes[5].make(j, o + j);

	const CVector c = o + i + j + k;
	ReceiverBox.setCenter(o);
	ReceiverBox.setHalfSize(CVector::Zero);
	// The origin is already the centre of the empty box, so these seven points complete the eight
	// corners.
	for (const CVector& p : {o + i, o + j, o + k, c - i, c - j, c - k, c})
		ReceiverBox.extend(p);
}

void CShadowMap::updateFades()
{
	DistanceFade = std::clamp(DistanceFade, 0.f, 1.f);
	AroundFade = std::clamp(AroundFade, 0.f, 1.f);
	ScreenFade = std::clamp(ScreenFade, 0.f, 1.f);
	_DistAroundFade = std::max(AroundFade, DistanceFade);
	_FinalFade = std::max(_DistAroundFade, ScreenFade);
	// Faded out by distance or around the camera: the texture goes back to the pool.
	if (_DistAroundFade == 1.f)
		freeTexture();
}

CShadowTexMatrices::CShadowTexMatrices()
{
	WorldToShadow.identity();
	// Stage 0 reads the shadow texture across the light and stage 1 reads the fade along it. The
	// point (0.2, 0.5, 0.7) of the projection volume becomes (0.2, 0.7, 0.5) for stage 0 and (0.5,
	// 0.7, 0.2) for stage 1.
	Stage0Remap.setRot(CVector(1.f, 0.f, 0.f), CVector(0.f, 0.f, 1.f), CVector(0.f, 1.f, 0.f), true);
	Stage1Remap.setRot(CVector(0.f, 0.f, 1.f), CVector(1.f, 0.f, 0.f), CVector(0.f, 1.f, 0.f), true);
}

void CShadowTexMatrices::applyToMaterial(const CMatrix& receiverWorld, CMaterial& material) const
{
	CMatrix toShadow, stage;
	toShadow.setMulMatrix(WorldToShadow, receiverWorld);
	stage.setMulMatrix(Stage0Remap, toShadow);
	material.setUserTexMat(0, stage);
	stage.setMulMatrix(Stage1Remap, toShadow);
	material.setUserTexMat(1, stage);
}

} // namespace VX3D

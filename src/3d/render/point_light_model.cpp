/*
 * Places a light in the scene as a model and refreshes it once per light traversal. initModel()
 * enters it in the scene's light traversal; traverseLight() then frees the models lit before,
 * updates position and direction, and hands the light to the lighting manager. A light clipped
 * along with its skeleton goes on from a stored offset, and its spot direction is blended back
 * when it becomes visible again.
 */
#include "vyx/3d/point_light_model.h"

#include "vyx/3d/driver.h"
#include "vyx/3d/light.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"

namespace VX3D
{

namespace
{
const float Pi = 3.14159265358979323846f;
}

void CPointLightModel::registerBasic()
{
	CScene::registerModel(PointLightModelClassId, TransformClassId, CPointLightModel::creator);
}

CPointLightModel::CPointLightModel() = default;

CPointLightModel::~CPointLightModel()
{
	_LightedModelListNode.unlink();
	PointLight.resetLightedModels();
}

void CPointLightModel::initModel()
{
	CTransform::initModel();
	if (_OwnerScene)
		_OwnerScene->getLightTrav().addPointLightModel(this, &_LightedModelListNode);
}

void CPointLightModel::traverseLight()
{
	// Done before any early return, so a light that is now hidden also lets go of the models it
	// lit.
	PointLight.resetLightedModels();
	if (!isHrcVisible() || !_OwnerScene)
		return;
	const bool spot = PointLight.getType() == CPointLight::SpotLight;
	if (isClipVisible())
	{
		PointLight.setPosition(getWorldMatrix().getPos());
		if (spot)
		{
			// Back from a clipped skeleton: turn to the real direction over 20 frames.
			_TimeFromLastClippedSpotDirection -= 0.05f;
			const CVector j = getWorldMatrix().getJ();
			if (_TimeFromLastClippedSpotDirection <= 0.f)
				PointLight.setupSpotDirection(j);
			else
				PointLight.setupSpotDirection(_LastWorldSpotDirectionWhenOutOfFrustum *
				                                  _TimeFromLastClippedSpotDirection +
				                              j * (1.f - _TimeFromLastClippedSpotDirection));
		}
	}
	else if (CSkeletonModel* skel = getAncestorSkeletonModel())
	{
		PointLight.setPosition(skel->getWorldMatrix().mulPoint(_DeltaPosToSkeletonWhenOutOfFrustum));
		// The value 1 marks a direction already saved, so only the first clipped frame stores it.
		// If the clip comes in the middle of a blend, the blended direction is saved and the next
		// blend starts there.
		if (spot && _TimeFromLastClippedSpotDirection != 1.f)
		{
			_LastWorldSpotDirectionWhenOutOfFrustum = PointLight.getSpotDirection();
			_TimeFromLastClippedSpotDirection = 1.f;
		}
	}
	else
		return;

	_OwnerScene->getLightTrav().LightingManager.addDynamicLight(&PointLight);

	if (_InfluenceLightMap)
	{
		IDriver* drv = _OwnerScene->getDriver();
		if (!drv)
			return;
		CLight light;
		const CRGBA black(0, 0, 0, 255);
		if (spot)
			light.setupSpotLight(black, PointLight.getDiffuse(), PointLight.getSpecular(), PointLight.getPosition(),
			                     PointLight.getSpotDirection(), 1.f, Pi / 2, 1.f, 0.f, 0.f);
		else
			light.setupPointLight(black, PointLight.getDiffuse(), PointLight.getSpecular(), PointLight.getPosition(),
			                      CVector(1, 0, 0), 1.f, 0.f, 0.f);
		light.setupAttenuation(PointLight.getAttenuationBegin(), PointLight.getAttenuationEnd());
		// Replaces the exponent of 1 given above. The angle lies a tenth of the way from begin to
		// end: 45 and 90 degrees give 49.5.
		if (spot)
			light.setupSpotExponent(PointLight.getSpotAngleBegin() * 0.9f + PointLight.getSpotAngleEnd() * 0.1f);
		drv->setAuxiliaryLight(true, light);
	}
}

} // namespace VX3D

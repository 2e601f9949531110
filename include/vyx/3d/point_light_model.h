// A scene model that carries a dynamic point light: it follows the model, joins the lighting
// manager every frame and may light the lightmapped geometry.
#ifndef VX3D_POINT_LIGHT_MODEL_H
#define VX3D_POINT_LIGHT_MODEL_H

#include "vyx/3d/fast_ptr_list.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/transform.h"

namespace VX3D
{

class CPointLightModel : public CTransform
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CPointLightModel; }

	CPointLightModel();
	// Leaves the light traversal's list and resets the models it lights.
	~CPointLightModel() override;
	// Joins the light traversal's list of point-light models.
	void initModel() override;
	// Once a frame: moves the light and hands it to the lighting manager.
	void traverseLight() override;

	CPointLight PointLight;

	// Where the light stands, from its skeleton, while sticked to a clipped skeleton.
	void setDeltaPosToSkeletonWhenOutOfFrustum(const CVector& deltaPos)
	{
		_DeltaPosToSkeletonWhenOutOfFrustum = deltaPos;
	}
	const CVector& getDeltaPosToSkeletonWhenOutOfFrustum() const { return _DeltaPosToSkeletonWhenOutOfFrustum; }
	// The light also acts as the driver's light of dynamic lightmaps.
	void setInfluenceLightMap(bool enable) { _InfluenceLightMap = enable; }
	bool getInfluenceLightMap() const { return _InfluenceLightMap; }
	float getTimeFromLastClippedSpotDirection() const { return _TimeFromLastClippedSpotDirection; }

private:
	CFastPtrListNode _LightedModelListNode;
	CVector _DeltaPosToSkeletonWhenOutOfFrustum = CVector(0, 0, 1.5f);
	CVector _LastWorldSpotDirectionWhenOutOfFrustum = CVector(0, 1, 0);
	float _TimeFromLastClippedSpotDirection = 0.f;
	bool _InfluenceLightMap = false;
};

} // namespace VX3D

#endif

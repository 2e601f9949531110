// The model the scene renders from: a frustum and a world position.
#ifndef VX3D_CAMERA_H
#define VX3D_CAMERA_H

#include "vyx/3d/frustum.h"
#include "vyx/3d/transform.h"

namespace VX3D
{

class CCamera : public CTransform
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CCamera; }

	void setFrustum(const CFrustum& frustum) { _Frustum = frustum; }
	void setFrustum(float left, float right, float bottom, float top, float znear, float zfar,
	                bool perspective = true)
	{
		_Frustum.init(left, right, bottom, top, znear, zfar, perspective);
	}
	const CFrustum& getFrustum() const { return _Frustum; }

private:
	CFrustum _Frustum;
};

} // namespace VX3D

#endif

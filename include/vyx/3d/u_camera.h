// A handle over a camera model.
#ifndef VX3D_U_CAMERA_H
#define VX3D_U_CAMERA_H

#include <vector>

#include "vyx/3d/camera.h"
#include "vyx/3d/frustum.h"
#include "vyx/3d/u_transformable.h"
#include "vyx/misc/plane.h"

namespace VX3D
{

// Wraps a camera model and passes each camera request on to it, keeping no frustum or other camera
// state of its own. The pointer sits in the base class as _Object, and both accessors bring it
// back to CCamera with a static_cast, which checks nothing at run time, so the object held has to
// be a CCamera. The forwarding calls use it untested: a handle must hold a camera before the first
// of them.
class UCamera : public UTransformable
{
public:
	UCamera() = default;
	explicit UCamera(CCamera* camera) : UTransformable(camera) {}

	CCamera* getObjectPtr() const { return static_cast<CCamera*>(_Object); }

	void setFrustum(const CFrustum& frustum) { camera()->setFrustum(frustum); }
	CFrustum getFrustum() const { return camera()->getFrustum(); }
	// The number of floats picks the overload: six give the edges and depths, four, as in
	// setFrustum(4, 3, 0.1f, 100), give width, height and depths.
	void setFrustum(float left, float right, float bottom, float top, float znear, float zfar, bool perspective = true)
	{
		camera()->setFrustumPlanes(left, right, bottom, top, znear, zfar, perspective);
	}
	void setFrustum(float width, float height, float znear, float zfar, bool perspective = true)
	{
		camera()->setFrustum(width, height, znear, zfar, perspective);
	}
	void getFrustum(float& left, float& right, float& bottom, float& top, float& znear, float& zfar) const
	{
		camera()->getFrustumPlanes(left, right, bottom, top, znear, zfar);
	}
	bool isOrtho() const { return camera()->isOrthographic(); }
	bool isPerspective() const { return camera()->hasPerspective(); }
	void setPerspective(float fov, float aspectRatio, float znear, float zfar)
	{
		camera()->setPerspectiveFrustum(fov, aspectRatio, znear, zfar);
	}
	// Six planes, in world space or in the parent's space.
	void buildCameraPyramid(std::vector<VXMISC::CPlane>& planes, bool worldSpace)
	{
		camera()->computePyramidPlanes(planes, worldSpace);
	}
	// Eight corners, likewise.
	void buildCameraPyramidCorners(std::vector<VXMISC::CVector>& corners, bool worldSpace)
	{
		camera()->computePyramidCorners(corners, worldSpace);
	}

private:
	CCamera* camera() const { return static_cast<CCamera*>(_Object); }
};

} // namespace VX3D

#endif

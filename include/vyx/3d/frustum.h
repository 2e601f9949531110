// A view volume: left, right, bottom, top, near, far and a perspective flag.
#ifndef VX3D_FRUSTUM_H
#define VX3D_FRUSTUM_H

#include <vector>

#include "vyx/misc/plane.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CFrustum
{
public:
	float Left = -1.f, Right = 1.f, Bottom = -1.f, Top = 1.f, Near = 1.f, Far = 10.f;
	bool Perspective = true;

	CFrustum() = default;
	CFrustum(float left, float right, float bottom, float top, float znear, float zfar, bool perspective = true)
	{
		init(left, right, bottom, top, znear, zfar, perspective);
	}
	void init(float left, float right, float bottom, float top, float znear, float zfar, bool perspective = true)
	{
		Left = left;
		Right = right;
		Bottom = bottom;
		Top = top;
		Near = znear;
		Far = zfar;
		Perspective = perspective;
	}
	// A rectangle of that size centred on the axis.
	void init(float width, float height, float znear, float zfar, bool perspective = true)
	{
		init(-width / 2, width / 2, -height / 2, height / 2, znear, zfar, perspective);
	}
	// From a field of view (radians) and a width / height ratio; a null ratio gives a null height.
	void initPerspective(float fov, float aspectRatio, float znear, float zfar);
	void getValues(float& left, float& right, float& bottom, float& top, float& znear, float& zfar) const
	{
		left = Left;
		right = Right;
		bottom = Bottom;
		top = Top;
		znear = Near;
		zfar = Far;
	}
	// Width over height; 1 for a window without height.
	float getAspectRatio() const;

	// Camera space (x right, y forward, z up) to screen space (0 to 1, y up), z 0. Unguarded.
	VXMISC::CVector project(const VXMISC::CVector& v) const;
	// As project, guarded against an empty window, with the z of the result -v.y.
	VXMISC::CVector projectZ(const VXMISC::CVector& v) const;
	// A screen position with a depth-buffer value in z (0 near, 1 far) back to camera space.
	// Perspective frustums only.
	VXMISC::CVector unProject(const VXMISC::CVector& v) const;
	// A screen position with a camera distance in z back to camera space.
	VXMISC::CVector unProjectZ(const VXMISC::CVector& v) const;
	// The six planes of the volume in camera space: near, far, left, top, right, bottom.
	void getPlanes(std::vector<VXMISC::CPlane>& planes) const;
};

} // namespace VX3D

#endif

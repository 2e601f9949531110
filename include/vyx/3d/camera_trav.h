// The camera data a traversal carries: the frustum, the camera matrix and what follows from it.
#ifndef VX3D_CAMERA_TRAV_H
#define VX3D_CAMERA_TRAV_H

#include "vyx/3d/frustum.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CCameraTrav
{
public:
	CCameraTrav() { ViewFrustum.init(1.f, 1.f, 0.01f, 1.f, true); }

	CFrustum ViewFrustum;
	// Camera to world, and its inverse.
	VXMISC::CMatrix CamMatrix;
	VXMISC::CMatrix ViewMatrix;
	VXMISC::CVector CamPos = VXMISC::CVector::Zero;
	VXMISC::CVector CamLook = VXMISC::CVector::Zero;

	void setFrustum(float width, float height, float znear, float zfar, bool perspective = true)
	{
		ViewFrustum.init(width, height, znear, zfar, perspective);
	}
	void setFrustum(const CFrustum& frustum) { ViewFrustum = frustum; }
	void setCamMatrix(const VXMISC::CMatrix& camMatrix) { CamMatrix = camMatrix; }
	// View matrix, position and direction from the camera matrix.
	void update()
	{
		ViewMatrix = CamMatrix.inverted();
		CamPos = CamMatrix.getPos();
		CamLook = CamMatrix.mulVector(VXMISC::CVector::AxisJ);
	}
};

} // namespace VX3D

#endif

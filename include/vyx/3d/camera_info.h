// The description from which the scene makes a camera model.
#ifndef VX3D_CAMERA_INFO_H
#define VX3D_CAMERA_INFO_H

#include "vyx/misc/vector.h"

namespace VX3D
{

struct CCameraInfo
{
	VXMISC::CVector Pos;
	VXMISC::CVector TargetPos; // with TargetMode
	float Roll = 0.f;          // with TargetMode
	float Fov = 0.f;           // with UseFov
	bool TargetMode = false;
	bool UseFov = false;

	void clear() { *this = CCameraInfo(); }
};

} // namespace VX3D

#endif

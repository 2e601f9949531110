// The rectangle of the window a scene or a screen-space primitive is drawn in, in fractions of
// the window measured from its bottom left corner.
#ifndef VX3D_VIEWPORT_H
#define VX3D_VIEWPORT_H

#include <algorithm>

#include "vyx/misc/matrix.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CFrustum;

class CViewport
{
public:
	CViewport() { initFullScreen(); }

	void initFullScreen()
	{
		_X = 0;
		_Y = 0;
		_Width = 1;
		_Height = 1;
	}
	// Clamped so that the rectangle stays inside the window.
	void init(float x, float y, float width, float height)
	{
		_X = std::clamp(x, 0.f, 1.f);
		_Y = std::clamp(y, 0.f, 1.f);
		_Width = std::clamp(width, 0.f, 1.f - _X);
		_Height = std::clamp(height, 0.f, 1.f - _Y);
	}
	// A centred band three quarters of the window high.
	void initLetterbox()
	{
		_X = 0;
		_Y = 0.125f;
		_Width = 1;
		_Height = 0.75f;
	}

	// The camera ray through a point of the window (fractions from the bottom left): it starts at
	// the camera position, and its direction, not normalised, reaches the near plane.
	void getRayFromPoint(float x, float y, VXMISC::CVector& start, VXMISC::CVector& dir,
	                     const VXMISC::CMatrix& camMatrix, const CFrustum& camFrust) const;

	float getX() const { return _X; }
	float getY() const { return _Y; }
	float getWidth() const { return _Width; }
	float getHeight() const { return _Height; }

private:
	float _X, _Y, _Width, _Height;
};

} // namespace VX3D

#endif

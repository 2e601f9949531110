// The rectangle of the window a scene or a screen-space primitive is drawn in, in fractions of
// the window measured from its bottom left corner.
#ifndef VX3D_VIEWPORT_H
#define VX3D_VIEWPORT_H

#include <algorithm>

namespace VX3D
{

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

	float getX() const { return _X; }
	float getY() const { return _Y; }
	float getWidth() const { return _Width; }
	float getHeight() const { return _Height; }

private:
	float _X, _Y, _Width, _Height;
};

} // namespace VX3D

#endif

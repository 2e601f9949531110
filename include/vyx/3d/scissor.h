// The scissor rectangle, in fractions of the render target.
#ifndef VX3D_SCISSOR_H
#define VX3D_SCISSOR_H

namespace VX3D
{

class CScissor
{
public:
	float X = 0;
	float Y = 0;
	float Width = 1;
	float Height = 1;

	CScissor() = default;
	CScissor(float x, float y, float width, float height) : X(x), Y(y), Width(width), Height(height) {}
};

} // namespace VX3D

#endif

// Smooth 3D noise from a fixed random grid, colour gradients picked by it, integer rectangles
// and stepping of a 2D segment through a unit grid.
#ifndef VX_NOISE_H
#define VX_NOISE_H

#include <vector>

#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"
#include "vyx/misc/vector_2f.h"

namespace VXMISC
{

class IStream;

// The process-wide noise grid: built once, on first use, from the 15-bit generator seeded with
// 0 (a private sequence: the process generator is left alone); read-only afterwards.
struct CNoiseGrid
{
	static constexpr uint32 Size = 32;
	uint8 Table[Size * Size * Size];
	float OctaveWeights[3];
	CVector OctaveOffsets[3];

	static const CNoiseGrid& get();
	uint8 cell(sint32 x, sint32 y, sint32 z) const { return Table[(x & 31) + (y & 31) * 32 + (z & 31) * 1024]; }
	// The smooth noise of one octave, in [0, 1].
	float smooth(const CVector& p) const;
	// The three octaves, in [0, 1].
	float noise(const CVector& p) const;
	// The raw cell value of the point, / 255.
	float cellValue(const CVector& p) const;
};

class CNoiseValue
{
public:
	float AbsValue = 0.f;
	float RandValue = 1.f;
	float Frequency = 1.f;

	CNoiseValue() = default;
	CNoiseValue(float absValue, float randValue, float frequency)
	    : AbsValue(absValue), RandValue(randValue), Frequency(frequency)
	{
	}

	float eval(const CVector& pos) const;
	float evalRandom(const CVector& pos) const;
	void serial(IStream& f);
};

class CColorNoiseGradient
{
public:
	CNoiseValue NoiseValue;
	std::vector<CRGBAF> Gradients;

	// Leaves out unchanged when there is no colour.
	void eval(const CVector& pos, CRGBAF& out) const;
	void serial(IStream& f);
};

class CIntRect
{
public:
	sint32 X = 0, Y = 0, Width = 0, Height = 0;

	CIntRect() = default;
	CIntRect(sint32 x, sint32 y, sint32 width, sint32 height) : X(x), Y(y), Width(width), Height(height) {}

	// Origin and size (the two setters cannot share one name: both take four integers).
	void setWH(sint32 x, sint32 y, sint32 width, sint32 height)
	{
		X = x;
		Y = y;
		Width = width;
		Height = height;
	}
	// From two corners in any order.
	void set(sint32 x0, sint32 y0, sint32 x1, sint32 y1);
	// Grows to hold the pixel (x, y).
	void extend(sint32 x, sint32 y);

	bool operator==(const CIntRect& r) const { return X == r.X && Y == r.Y && Width == r.Width && Height == r.Height; }
};

class CGridTraversal
{
public:
	static void firstCell(const CVector2f& start, sint32& x, sint32& y);
	// Moves to the next cell the segment start..start+delta enters; false when it ends in this one.
	static bool nextCell(const CVector2f& start, const CVector2f& delta, sint32& x, sint32& y);
	// Moves (x, y), a cell of that walk, on to the first cell of the walk inside [minX, maxX] x
	// [minY, maxY], the cell nextCell would reach, without stepping through the cells before it;
	// false when the walk ends outside the box, or start or delta is not finite.
	static bool enterBox(const CVector2f& start, const CVector2f& delta, sint32 minX, sint32 minY, sint32 maxX,
	                     sint32 maxY, sint32& x, sint32& y);
};

} // namespace VXMISC

#endif

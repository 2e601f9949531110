// Helpers of the 3D tests: image files written into the working directory, and stream round
// trips.
#ifndef VX3D_TEST_3D_H
#define VX3D_TEST_3D_H

#include <string>
#include <vector>

#include "vyx/3d/register_3d.h"
#include "vyx/3d/texture.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/rgba.h"

namespace VX3DTEST
{

// A 32-bit TGA of one colour; returns the name.
std::string writeTga(const std::string& name, VXMISC::uint32 width, VXMISC::uint32 height, VXMISC::CRGBA color);
// A TGA from a bitmap (RGBA or, with 8 bits, grey).
std::string writeTga(const std::string& name, VXMISC::CBitmap& bitmap, VXMISC::uint32 depth = 32);

// A bitmap filled from a function of (x, y).
template <class F> VXMISC::CBitmap makeBitmap(VXMISC::uint32 width, VXMISC::uint32 height, F color)
{
	VXMISC::CBitmap b;
	b.resize(VXMISC::sint32(width), VXMISC::sint32(height), VXMISC::CBitmap::RGBA);
	VXMISC::uint8* p = b.getPixels(0).getPtr();
	for (VXMISC::uint32 y = 0; y < height; ++y)
		for (VXMISC::uint32 x = 0; x < width; ++x)
		{
			VXMISC::CRGBA c = color(x, y);
			VXMISC::uint8* t = p + (y * width + x) * 4;
			t[0] = c.R;
			t[1] = c.G;
			t[2] = c.B;
			t[3] = c.A;
		}
	return b;
}

// The bytes an object writes.
template <class T> std::vector<VXMISC::uint8> writeBytes(T& object)
{
	VXMISC::CMemStream out(false);
	object.serial(out);
	return std::vector<VXMISC::uint8>(out.buffer(), out.buffer() + out.length());
}

// Reads an object back from bytes.
template <class T> void readBytes(T& object, const std::vector<VXMISC::uint8>& bytes)
{
	VXMISC::CMemStream in(true);
	in.fillFrom(bytes.data(), VXMISC::uint32(bytes.size()));
	object.serial(in);
}

} // namespace VX3DTEST

#endif

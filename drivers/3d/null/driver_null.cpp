// The null driver: what it reads back is the frame image of the driver base.
#include "driver_null.h"

#include <cstring>

namespace VX3D
{

using namespace VXMISC;

CDriverNull::CDriverNull() : CDriverBase("Null driver") {}

CDriverNull::~CDriverNull() = default;

// The bitmap takes the mode's size even without a frame; false then tells the caller that no
// picture was copied.
bool CDriverNull::getBuffer(CBitmap& bitmap)
{
	bitmap.resize(sint32(_Mode.Width), sint32(_Mode.Height), CBitmap::RGBA);
	if (_Frame.empty())
		return false;
	std::memcpy(bitmap.getPixels(0).getPtr(), _Frame.data(), _Frame.size());
	return true;
}

void CDriverNull::getZBuffer(std::vector<float>& zbuffer)
{
	zbuffer = _Depth;
}

// The caller's rectangle is cut to the frame and handed back so; the bitmap has the cut size.
void CDriverNull::getBufferPart(CBitmap& bitmap, CIntRect& rect)
{
	rect = clipToFrame(rect, _Mode.Width, _Mode.Height);
	bitmap.resize(rect.Width, rect.Height, CBitmap::RGBA);
	uint8* dest = bitmap.getPixels(0).getPtr();
	// Copied row by row, as the frame's rows are wider than the rectangle's: in a mode 100 wide, X
	// 5 and Y 2 start at byte (2 * 100 + 5) * 4 = 820.
	for (sint32 y = 0; y < rect.Height; ++y)
		std::memcpy(dest + size_t(y) * rect.Width * 4, _Frame.data() + (size_t(rect.Y + y) * _Mode.Width + rect.X) * 4,
		            size_t(rect.Width) * 4);
}

void CDriverNull::readDepthBufferRect(std::vector<float>& depths, CIntRect& rect)
{
	rect = clipToFrame(rect, _Mode.Width, _Mode.Height);
	depths.clear();
	for (sint32 y = 0; y < rect.Height; ++y)
		for (sint32 x = 0; x < rect.Width; ++x)
			depths.push_back(_Depth[size_t(rect.Y + y) * _Mode.Width + rect.X + x]);
}

bool CDriverNull::fillBuffer(CBitmap& bitmap)
{
	note("fillBuffer");
	// The copy below takes as many bytes as the frame has, so the bitmap must match it in size and
	// format.
	if (bitmap.getPixelFormat() != CBitmap::RGBA || bitmap.getWidth() != _Mode.Width ||
	    bitmap.getHeight() != _Mode.Height || _Frame.empty())
		return false;
	std::memcpy(_Frame.data(), bitmap.getPixels(0).getPtr(), _Frame.size());
	return true;
}

} // namespace VX3D

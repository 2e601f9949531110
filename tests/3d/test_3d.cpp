/*
 * The one-colour form fills a bitmap and passes it to the other, at the default depth of 32, which
 * closes the file before returning.
 */
#include "test_3d.h"

#include "vyx/misc/file.h"

namespace VX3DTEST
{

using namespace VXMISC;
using namespace VX3D;

std::string writeTga(const std::string& name, uint32 width, uint32 height, CRGBA color)
{
	CBitmap b = makeBitmap(width, height, [&](uint32, uint32) { return color; });
	return writeTga(name, b);
}

std::string writeTga(const std::string& name, CBitmap& bitmap, uint32 depth)
{
	COFile f(name);
	bitmap.writeTGA(f, depth);
	f.close();
	return name;
}

} // namespace VX3DTEST

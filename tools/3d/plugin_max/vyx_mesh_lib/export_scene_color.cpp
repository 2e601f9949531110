// The scene's ambient and background colours as the host holds them.
#include <algorithm>

#include "export_vyx.h"

using namespace VXMISC;

namespace
{

// Each channel times 255, clamped; opaque.
CRGBA sceneColor(const Point3& c)
{
	auto channel = [](float v) { return uint8(std::clamp(v * 255.f, 0.f, 255.f)); };
	return CRGBA(channel(c.x), channel(c.y), channel(c.z), 255);
}

} // namespace

CRGBA CExportVyx::getSceneAmbientColor(TimeValue time)
{
	if (!_Ip)
		return CRGBA(0, 0, 0, 255);
	Interval valid = FOREVER;
	return sceneColor(_Ip->GetAmbient(time, valid));
}

CRGBA CExportVyx::getSceneBackgroundColor(TimeValue time)
{
	if (!_Ip)
		return CRGBA(0, 0, 0, 255);
	Interval valid = FOREVER;
	return sceneColor(_Ip->GetBackGround(time, valid));
}

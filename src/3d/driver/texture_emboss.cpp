/*
 * Turns a height map into a lit RGBA image: the slopes between neighbouring texels give a normal,
 * and its dot product with the light direction scales the diffuse colour on top of the ambient
 * one. doGenerate prepares the height map, takes the image size from it and lets it go once the
 * texels are written. After a read, serial touches the texture so that it is drawn again from the
 * new values.
 */
#include "vyx/3d/texture_emboss.h"

#include <algorithm>

#include "vyx/misc/debug.h"

#include "height_map.h"

namespace VX3D
{

using namespace VXMISC;

CTextureEmboss::CTextureEmboss()
    : _Ambient(0, 0, 0, 255), _Diffuse(255, 255, 255, 255), _LightDir(CVector(1, 1, 1).normed()), _BumpFactor(1.f)
{
}

std::string CTextureEmboss::getShareName() const
{
	return heightMapShareName("Emboss:");
}

void CTextureEmboss::doGenerate(bool async)
{
	if (!prepareHeightMap(async))
		return;
	const sint32 width = sint32(_HeightMap->getWidth());
	const sint32 height = sint32(_HeightMap->getHeight());
	releaseMipMaps();
	resize(width, height, CBitmap::RGBA, true);

	const uint8* src = _HeightMap->getPixels(0).getPtr();
	uint8* dst = getPixels(0).getPtr();
	auto h = [&](sint32 x, sint32 y) { return float(src[(y * width + x) * 4]); };
	forEachWrappedTexel(width, height,
	                    [&](sint32 x, sint32 y, sint32 xLeft, sint32 xRight, sint32 yUp, sint32 yDown)
	                    {
		                    float dx = (h(xRight, y) - h(xLeft, y)) / 256.f * _BumpFactor;
		                    float dy = (h(x, yUp) - h(x, yDown)) / 256.f * _BumpFactor;
		                    // However large _BumpFactor is, a slope stops at 1, which is 45
		                    // degrees along that axis.
		                    dx = std::clamp(dx, -1.f, 1.f);
		                    dy = std::clamp(dy, -1.f, 1.f);
		                    CVector n(dx, dy, 1.f);
		                    n.normalize();
		                    float l = _LightDir * n;
		                    // NaN counts as no light; a light vector read from a file may be longer than 1.
		                    if (!(l > 0.f))
			                    l = 0.f;
		                    const float kf = l * 255.f;
		                    // The cap keeps the cast defined and the products below, at most 255 *
		                    // 65535, inside 32 bits.
		                    const uint32 k = kf >= 65535.f ? 65535u : uint32(kf);
		                    uint8* texel = dst + (size_t(y) * width + x) * 4;
		                    // Flat ground under the default light gives l = 0.577, k = 147 and,
		                    // for white, (255 * 147) >> 8 = 146.
		                    texel[0] = uint8(std::min<uint32>(255, _Ambient.R + ((_Diffuse.R * k) >> 8)));
		                    texel[1] = uint8(std::min<uint32>(255, _Ambient.G + ((_Diffuse.G * k) >> 8)));
		                    texel[2] = uint8(std::min<uint32>(255, _Ambient.B + ((_Diffuse.B * k) >> 8)));
		                    texel[3] = 255;
	                    });
	releaseSource(_HeightMap);
}

void CTextureEmboss::serial(IStream& f)
{
	CTextureReadGuard guard(f, this);
	f.serialVersion(0);
	ITexture::serial(f);
	serialTexture(f, _HeightMap);
	f.serial(_Ambient);
	f.serial(_Diffuse);
	f.serial(_LightDir);
	f.serial(_DisableSharing);
	if (f.isReading())
		touch();
}

} // namespace VX3D

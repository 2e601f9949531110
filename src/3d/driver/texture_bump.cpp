/*
 * Turns a height map into a texture of horizontal and vertical height differences, optionally
 * scaled to fill a signed byte. The factor that undoes the scaling is kept for
 * getNormalizationFactor: sharable textures hold a counted reference to an entry in a static map,
 * keyed by share name, and the others use _OwnFactor. Map lookups and count changes happen under
 * one mutex, and the pointer to a shared factor stays valid while the texture holds its reference.
 */
#include "vyx/3d/texture_bump.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "vyx/misc/debug.h"

#include "height_map.h"

namespace VX3D
{

using namespace VXMISC;

std::map<std::string, CTextureBump::CNormalizationInfo> CTextureBump::NormalizationMap;
std::mutex CTextureBump::NormalizationMapMutex;

CTextureBump::CTextureBump()
    : _NormalizationFactor(nullptr), _ForceNormalize(true), _FactorInMap(false), _OwnFactor(1.f)
{
	// Uses the variant that does not go through setFilterMode, which stops the program for this
	// class.
	setFilterModeNoTouch(Linear, LinearMipMapOff);
}

CTextureBump::~CTextureBump()
{
	dropNormalizationEntry();
	_HeightMap = nullptr;
}

void CTextureBump::dropNormalizationEntry()
{
	std::lock_guard<std::mutex> lock(NormalizationMapMutex);
	dropNormalizationEntryLocked();
}

// The caller must already hold NormalizationMapMutex. The last reference erases the entry, and the
// factor pointer is cleared because it may point into it.
void CTextureBump::dropNormalizationEntryLocked()
{
	if (_FactorInMap)
	{
		auto it = NormalizationMap.find(_NormalizationKey);
		if (it != NormalizationMap.end() && --it->second.RefCount == 0)
			NormalizationMap.erase(it);
	}
	_FactorInMap = false;
	_NormalizationKey.clear();
	_NormalizationFactor = nullptr;
}

void CTextureBump::useNormalizationEntry(std::map<std::string, CNormalizationInfo>::iterator it)
{
	// One reference per texture: the entry it held before is let go first.
	if (_FactorInMap && _NormalizationKey == it->first)
		return;
	// The early return above ensures that the entry dropped here is a different one, and erasing
	// it from a std::map leaves the iterator valid.
	dropNormalizationEntryLocked();
	++it->second.RefCount;
	_NormalizationKey = it->first;
	_FactorInMap = true;
	_NormalizationFactor = &it->second.Factor;
}

void CTextureBump::setFilterMode(TMagFilter /* magf */, TMinFilter /* minf */)
{
	vxstop;
}

std::string CTextureBump::getShareName() const
{
	return heightMapShareName("BumpDsDt:");
}

void CTextureBump::doGenerate(bool async)
{
	if (!prepareHeightMap(async))
		return;
	const sint32 width = sint32(_HeightMap->getWidth());
	const sint32 height = sint32(_HeightMap->getHeight());
	const bool rgba = getUploadFormat() == RGBA8888;
	releaseMipMaps();
	resize(width, height, rgba ? CBitmap::RGBA : CBitmap::DsDt, true);

	const uint8* src = _HeightMap->getPixels(0).getPtr();
	uint8* dst = getPixels(0).getPtr();
	const uint32 texelSize = rgba ? 4 : 2;
	// The second byte of each four-byte texel serves as the height.
	auto h = [&](sint32 x, sint32 y) { return sint32(src[(y * width + x) * 4 + 1]); };

	// The differences themselves, before they wrap into bytes.
	std::vector<sint16> diffs(size_t(width) * height * 2);
	// Differences of two bytes run from -255 to 255, too wide for a signed byte; the largest
	// magnitude sets the scale.
	sint32 maxDiff = 0;
	forEachWrappedTexel(width, height,
	                    [&](sint32 x, sint32 y, sint32 xLeft, sint32 xRight, sint32 yUp, sint32 yDown)
	                    {
		                    const sint32 du = h(xRight, y) - h(xLeft, y);
		                    const sint32 dv = h(x, yDown) - h(x, yUp);
		                    const size_t i = size_t(y) * width + x;
		                    diffs[i * 2] = sint16(du);
		                    diffs[i * 2 + 1] = sint16(dv);
		                    maxDiff = std::max(maxDiff, std::max(std::abs(du), std::abs(dv)));
	                    });

	float factor = 1.f;
	float scale = 1.f;
	// A flat map has a largest difference of 0, which would divide by zero, so it keeps the factor
	// 1.
	bool normalize = _ForceNormalize && maxDiff != 0;
	if (normalize)
	{
		// With a largest difference of 50 the scale is 2.54: 50 is stored as 127 and -25 as -63
		// after truncation. The factor, about 0.394, leads back to the original heights.
		scale = 127.f / float(maxDiff);
		factor = 1.f / scale;
	}
	const size_t count = size_t(width) * height;
	for (size_t i = 0; i < count; ++i)
	{
		sint32 du = diffs[i * 2], dv = diffs[i * 2 + 1];
		if (normalize)
		{
			du = sint32(std::clamp(scale * float(du), -128.f, 127.f));
			dv = sint32(std::clamp(scale * float(dv), -128.f, 127.f));
		}
		uint8* texel = dst + i * texelSize;
		if (rgba)
		{
			// RGBA texels are offset by 128, so a zero slope is stored as 128. The DsDt branch
			// keeps two's complement bytes, where 0 stays 0 and -1 becomes 255.
			texel[0] = uint8((du + 128) & 0xFF);
			texel[1] = uint8((dv + 128) & 0xFF);
			texel[2] = 0;
			texel[3] = 255;
		}
		else
		{
			texel[0] = uint8(du & 0xFF);
			texel[1] = uint8(dv & 0xFF);
		}
	}

	if (supportSharing())
	{
		const std::string name = getShareName();
		std::lock_guard<std::mutex> lock(NormalizationMapMutex);
		auto it = NormalizationMap.find(name);
		// An entry already present keeps its factor. A new one starts with a count of 0, because
		// useNormalizationEntry adds this texture's reference.
		if (it == NormalizationMap.end())
			it = NormalizationMap.emplace(name, CNormalizationInfo{0, factor}).first;
		useNormalizationEntry(it);
	}
	else
	{
		// Comes before the assignments below, since dropping also clears _NormalizationFactor.
		dropNormalizationEntry();
		_OwnFactor = factor;
		_NormalizationFactor = &_OwnFactor;
	}
	releaseSource(_HeightMap);
}

float CTextureBump::getNormalizationFactor()
{
	// While the texture is touched, the factor held may belong to earlier settings, so it is not
	// used.
	if (!touched() && _NormalizationFactor)
		return *_NormalizationFactor;
	if (!_HeightMap)
		return 1.f;
	if (supportSharing())
	{
		// A texture of the same share name may have computed the factor already, which spares
		// generating the pixels here.
		const std::string name = getShareName();
		std::lock_guard<std::mutex> lock(NormalizationMapMutex);
		auto it = NormalizationMap.find(name);
		if (it != NormalizationMap.end())
		{
			useNormalizationEntry(it);
			return *_NormalizationFactor;
		}
	}
	// The factor is a by-product of generation, so the pixels are built in full and let go again
	// if the texture is releasable.
	doGenerate(false);
	if (getReleasable())
		release();
	return _NormalizationFactor ? *_NormalizationFactor : 1.f;
}

void CTextureBump::serial(IStream& f)
{
	CTextureReadGuard guard(f, this);
	uint32 ver = f.serialVersion(3);
	ITexture::serial(f);
	serialTexture(f, _HeightMap);
	f.serial(_DisableSharing);
	// The flag is read and discarded to keep the stream in step with the fields after it.
	if (ver >= 1)
	{
		bool unused = false;
		f.serial(unused);
	}
	if (ver >= 2)
		f.serial(_ForceNormalize);
	if (f.isReading())
		touch();
}

} // namespace VX3D

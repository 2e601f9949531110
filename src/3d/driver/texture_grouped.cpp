/*
 * Stacks several textures of equal size and format from top to bottom in one bitmap and works out
 * the texture coordinates of the parts. setTextures stores the sources, doGenerate draws them into
 * the bitmap and releases them, and computeTexCoords derives the coordinates from the height of
 * one part. That height is also kept by share name in a table common to the grouped textures,
 * which lets updateTexCoords place the parts of a known group without drawing it again.
 */
#include "vyx/3d/texture_grouped.h"

#include <algorithm>

#include "vyx/3d/texture_file.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

// Maps a share name to the height of one part. doGenerate fills it and updateTexCoords reads it,
// both under the mutex because the table is shared between objects.
std::map<std::string, uint32> CTextureGrouped::GroupHeightMap;
std::mutex CTextureGrouped::GroupHeightMapMutex;

CTextureGrouped::CTextureGrouped() : _NbTex(0), _DeltaUV(0, 0)
{
	setFilterModeNoTouch(Linear, LinearMipMapOff);
}

CTextureGrouped::CTextureGrouped(const CTextureGrouped& src) : ITexture(src)
{
	_NbTex = src._NbTex;
	_Textures = src._Textures;
	_DeltaUV = src._DeltaUV;
	_TexUVs = src._TexUVs;
}

CTextureGrouped& CTextureGrouped::operator=(const CTextureGrouped& src)
{
	if (this != &src)
	{
		ITexture::operator=(src);
		_NbTex = src._NbTex;
		_Textures = src._Textures;
		_DeltaUV = src._DeltaUV;
		_TexUVs = src._TexUVs;
	}
	return *this;
}

// An index past the end asserts and otherwise yields four zero coordinates, so the returned
// reference stays valid.
const CTextureGrouped::TFourUV& CTextureGrouped::getTexUV(uint index) const
{
	static const TFourUV none = {};
	vxassert(index < _TexUVs.size());
	return index < _TexUVs.size() ? _TexUVs[index] : none;
}

// Generates the textures to learn their real size and format and compares them with the first one.
// The loop stops at a null or a mismatch, and the sources are released again whatever the outcome.
bool CTextureGrouped::areValid(ITexture** textureTab, uint nbTex)
{
	bool ok = true;
	uint32 width = 0, height = 0;
	CBitmap::TPixelFormat format = CBitmap::RGBA;
	for (uint k = 0; k < nbTex; ++k)
	{
		ITexture* tex = textureTab[k];
		if (!tex)
		{
			ok = false;
			break;
		}
		tex->generate();
		if (k == 0)
		{
			width = tex->getWidth();
			height = tex->getHeight();
			format = tex->getPixelFormat();
		}
		else if (tex->getWidth() != width || tex->getHeight() != height || tex->getPixelFormat() != format)
		{
			ok = false;
			break;
		}
	}
	for (uint k = 0; k < nbTex; ++k)
		releaseSource(textureTab[k]);
	return ok;
}

void CTextureGrouped::setTextures(ITexture** textureTab, uint nbTex, bool checkTexturesCompatibility)
{
	vxassert(nbTex > 0);
	if (checkTexturesCompatibility && !areValid(textureTab, nbTex))
	{
		displayIncompatibleTextureWarning(textureTab, nbTex);
		// One misfit replaces the whole set, because the placeholders agree among themselves but
		// need not agree with the remaining textures. The new pointers are written into the
		// caller's own array, and _Textures then holds them by smart pointer.
		for (uint k = 0; k < nbTex; ++k)
			textureTab[k] = new CTextureFile("DummyTex");
	}
	_Textures.assign(textureTab, textureTab + nbTex);
	_TexUVs.assign(nbTex, TFourUV{});
	_DeltaUV = CUV(0, 0);
	_NbTex = nbTex;
	touch();
	vxassert(_NbTex == _Textures.size());
}

void CTextureGrouped::getTextures(CSmartPtr<ITexture>* textureTab) const
{
	// The caller provides room for _NbTex pointers.
	for (uint32 k = 0; k < _NbTex && k < _Textures.size(); ++k)
		textureTab[k] = _Textures[k];
}

void CTextureGrouped::displayIncompatibleTextureWarning(ITexture** textureTab, uint nbTex)
{
	vxwarning("=======================================================");
	vxwarning("CTextureGrouped : found incompatible textures, that differs by size or format :");
	for (uint k = 0; k < nbTex; ++k)
	{
		ITexture* tex = textureTab[k];
		if (tex)
			vxwarning("%s", tex->supportSharing() ? tex->getShareName().c_str() : "Not Shared");
		else
			vxwarning("NULL Texture found");
	}
	vxwarning("=======================================================");
}

void CTextureGrouped::release()
{
	for (CSmartPtr<ITexture>& tex : _Textures)
		releaseSource(tex);
	ITexture::release();
}

bool CTextureGrouped::supportSharing() const
{
	for (const CSmartPtr<ITexture>& tex : _Textures)
		if (!tex || !tex->supportSharing())
			return false;
	return true;
}

// Joins the names in stacking order, so "a.tga" and "b.tga" give "groupedTex:a.tga|b.tga|". The
// same textures in another order form another group, as their coordinates differ.
std::string CTextureGrouped::getShareName() const
{
	vxassert(supportSharing());
	std::string name = "groupedTex:";
	for (const CSmartPtr<ITexture>& tex : _Textures)
		if (tex && tex->supportSharing())
			name += tex->getShareName() + "|";
	return name;
}

void CTextureGrouped::computeTexCoords(uint32 subHeight)
{
	uint32 n = uint32(_Textures.size());
	if (n == 0)
		return;
	// The cap is the largest power of two in 32 bits, so rounding up cannot overflow.
	uint64 total = std::min<uint64>(uint64(subHeight) * n, 0x80000000u);
	uint32 p = nextPowerOf2(uint32(total));
	// Three parts of height 64 fill 192 rows of a 256 row bitmap, so dv = 0.75 / 3 = 0.25 and the
	// second part spans v from 0.25 to 0.5. The last quarter is padding that no coordinate
	// reaches.
	float dv = (float(total) / float(p)) * (1.f / float(n));
	_DeltaUV = CUV(1, dv);
	_TexUVs.resize(n);
	for (uint32 k = 0; k < n; ++k)
	{
		_TexUVs[k].uv0 = CUV(0, k * dv);
		_TexUVs[k].uv1 = CUV(1, k * dv);
		_TexUVs[k].uv2 = CUV(1, (k + 1) * dv);
		_TexUVs[k].uv3 = CUV(0, (k + 1) * dv);
	}
}

void CTextureGrouped::doGenerate(bool async)
{
	vxassert(_NbTex == _Textures.size());
	if (_Textures.empty() || !_Textures[0])
	{
		makeDummy();
		return;
	}
	ITexture* first = _Textures[0];
	first->generate(async);
	uint32 width = first->getWidth(), height = first->getHeight();
	uint64 total = uint64(height) * _Textures.size();
	// The total is computed in 64 bits and tested before resize, so a huge source height cannot
	// wrap round to a small bitmap.
	if (width == 0 || height == 0 || width > MaxGroupedSide || total > MaxGroupedSide)
	{
		vxwarning("CTextureGrouped : %u textures of %ux%u do not fit in one texture", uint32(_Textures.size()), width,
		          height);
		makeDummy();
	}
	else
	{
		uint32 p = nextPowerOf2(uint32(total));
		resize(sint32(width), sint32(p), first->getPixelFormat(), true);
		for (uint32 k = 0; k < _Textures.size(); ++k)
		{
			ITexture* tex = _Textures[k];
			if (tex)
				tex->generate(async);
			// The sources may differ here because setTextures can be told to skip its check. A
			// single mismatch turns the whole group into a placeholder.
			if (!tex || tex->getWidth() != width || tex->getHeight() != height ||
			    tex->getPixelFormat() != getPixelFormat())
			{
				makeDummy();
				break;
			}
			blit(tex, 0, sint32(k * height));
		}
	}
	for (CSmartPtr<ITexture>& tex : _Textures)
		releaseSource(tex);
	if (height != 0 && total <= MaxGroupedSide)
	{
		if (supportSharing())
		{
			const std::string name = getShareName();
			std::lock_guard<std::mutex> lock(GroupHeightMapMutex);
			GroupHeightMap[name] = height;
		}
		computeTexCoords(height);
	}
}

void CTextureGrouped::updateTexCoords()
{
	if (_Textures.empty())
		return;
	const bool sharing = supportSharing();
	const std::string name = sharing ? getShareName() : std::string();
	// Generating fills the entry; the lock is not held meanwhile.
	auto knownHeight = [&](uint32& height)
	{
		if (!sharing)
			return false;
		std::lock_guard<std::mutex> lock(GroupHeightMapMutex);
		auto it = GroupHeightMap.find(name);
		if (it == GroupHeightMap.end())
			return false;
		height = it->second;
		return true;
	};
	uint32 height = 0;
	bool known = knownHeight(height);
	if (!known)
	{
		// Generating is done for the height it leaves in the table, and the pixels are released
		// straight away. doGenerate locks the same mutex, which is not recursive, so holding it
		// across this call would deadlock.
		generate();
		release();
		known = knownHeight(height);
	}
	if (!known)
	{
		_DeltaUV = CUV(1, 1);
		_TexUVs.resize(_Textures.size());
		for (TFourUV& uvs : _TexUVs)
			uvs = TFourUV{CUV(0, 0), CUV(1, 0), CUV(1, 1), CUV(0, 1)};
	}
	else
		computeTexCoords(height);
}

void CTextureGrouped::serial(IStream& f)
{
	CTextureReadGuard guard(f, this);
	f.serialVersion(1);
	if (f.isReading())
	{
		uint32 n;
		f.serial(n);
		// A pointer id at least per texture.
		uint64 need = uint64(n) * 8;
		// The test comes before the vector is allocated, so a damaged count fails here instead of
		// asking for a huge block.
		f.checkAvailableSize(need > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32(need));
		std::vector<CSmartPtr<ITexture>> read(n);
		for (CSmartPtr<ITexture>& tex : read)
			serialTexture(f, tex);
		if (n == 0)
		{
			_Textures.clear();
			_TexUVs.clear();
			_NbTex = 0;
			touch();
			return;
		}
		// The vector of smart pointers keeps the textures alive while setTextures works on raw
		// ones.
		std::vector<ITexture*> raw(n);
		for (uint32 k = 0; k < n; ++k)
			raw[k] = read[k];
		setTextures(raw.data(), n, false);
		updateTexCoords();
	}
	else
	{
		uint32 n = _NbTex;
		f.serial(n);
		for (uint32 k = 0; k < n; ++k)
			serialTexture(f, _Textures[k]);
	}
}

} // namespace VX3D

/*
 * Common behaviour of textures: it keeps their settings, tracks what has to be rebuilt and reads
 * or writes their records. Setters mark either the whole texture as touched or just its filter and
 * wrap state; generate() runs doGenerate only while _GoodGenerate is false, and touch() clears
 * that flag. For streams, a list per thread names the composite textures being read, and
 * serialTexture searches it to refuse a texture that would contain itself.
 */
#include "vyx/3d/texture.h"

#include <algorithm>
#include <vector>

#include "vyx/3d/driver.h"
#include "vyx/misc/debug.h"
#include "vyx/3d/typed_streamable.h"

namespace VX3D
{

using namespace VXMISC;

ITexture::ITexture()
    : _Touched(false), _FilterOrWrapModeTouched(false), _GoodGenerate(false), _Releasable(true), _RenderTarget(false),
      _UploadFormat(Auto), _WrapS(Repeat), _WrapT(Repeat), _MinFilter(LinearMipMapLinear), _MagFilter(Linear)
{
}

ITexture::ITexture(const ITexture& other)
    : CBitmap(), CRefCount(), IStreamable(), _Touched(false), _FilterOrWrapModeTouched(false), _GoodGenerate(false),
      _Releasable(true), _RenderTarget(false), _UploadFormat(Auto), _WrapS(Repeat), _WrapT(Repeat),
      _MinFilter(LinearMipMapLinear), _MagFilter(Linear)
{
	operator=(other);
}

ITexture& ITexture::operator=(const ITexture& other)
{
	if (this == &other)
		return *this;
	// Settings only: the pixels, the group, the driver link and the rectangles stay.
	_UploadFormat = other._UploadFormat;
	_Releasable = other._Releasable;
	_WrapS = other._WrapS;
	_WrapT = other._WrapT;
	_MinFilter = other._MinFilter;
	_MagFilter = other._MagFilter;
	_RenderTarget = other._RenderTarget;
	_FilterOrWrapModeTouched = other._FilterOrWrapModeTouched;
	touch();
	return *this;
}

ITexture::~ITexture()
{
	releaseDriverSetup();
	_TextureGroup = nullptr;
}

void ITexture::releaseDriverSetup()
{
	if (TextureDrvShare.get())
		TextureDrvShare.kill();
}

void ITexture::touch()
{
	// A full invalidation covers the rectangles pending from touchRect, so they are dropped.
	_ListInvalidRect.clear();
	_Touched = true;
	_GoodGenerate = false;
}

void ITexture::touchRect(const CIntRect& rect)
{
	vxassert(!supportSharing());
	vxassert(!isTextureCube());
	// Once everything is invalidated a rectangle adds nothing and is not recorded, but the pixels
	// are out of date in either case, so _GoodGenerate is cleared below regardless.
	if (!isAllInvalidated())
	{
		_ListInvalidRect.push_back(rect);
		_Touched = true;
	}
	_GoodGenerate = false;
}

void ITexture::generate(bool async)
{
	if (!_GoodGenerate)
	{
		doGenerate(async);
		// Set after doGenerate returns: if that throws, the next call tries again, and a touch()
		// made during it does not cause another run.
		_GoodGenerate = true;
	}
}

void ITexture::release()
{
	reset(CBitmap::RGBA);
	// The next generate() has to rebuild the pixels. Unlike touch(), this function does not itself
	// set _Touched.
	_GoodGenerate = false;
}

void ITexture::setFilterMode(TMagFilter magf, TMinFilter minf)
{
	// Read before the filters change, because the comparison at the end needs the old state.
	bool mipMapBefore = mipMapOn();
	if (magf != _MagFilter)
		_MagFilter = magf;
	if (minf != _MinFilter)
		_MinFilter = minf;
	_FilterOrWrapModeTouched = true;
	// The mipmap chain comes or goes: regenerate.
	if (mipMapBefore != mipMapOn())
		touch();
}

void ITexture::setUploadFormat(TUploadFormat format)
{
	if (format != _UploadFormat)
	{
		_UploadFormat = format;
		touch();
	}
}

void ITexture::setWrapS(TWrapMode mode)
{
	if (mode != _WrapS)
	{
		_WrapS = mode;
		// The wrap mode affects sampling and not the pixels, so nothing is regenerated.
		_FilterOrWrapModeTouched = true;
	}
}

void ITexture::setWrapT(TWrapMode mode)
{
	if (mode != _WrapT)
	{
		_WrapT = mode;
		_FilterOrWrapModeTouched = true;
	}
}

void ITexture::setRenderTarget(bool enable)
{
	_RenderTarget = enable;
	touch();
}

namespace
{

// An enumeration read from a file must be one of its values.
template <class E> void serialBoundedEnum(IStream& f, E& value, sint32 count)
{
	if (f.isReading())
	{
		// The value is checked as a plain integer before the cast. With a count of 4, 0 to 3 pass,
		// while -1 or 4 throw and leave the setting as it was.
		sint32 v;
		f.serial(v);
		if (v < 0 || v >= count)
			throw EInvalidDataStream(f, "texture setting out of range");
		value = static_cast<E>(v);
	}
	else
		f.serialEnum(value);
}

} // namespace

void ITexture::serial(IStream& f)
{
	uint32 ver = f.serialVersion(1);
	serialBoundedEnum(f, _UploadFormat, UploadFormatCount);
	serialBoundedEnum(f, _WrapS, WrapModeCount);
	serialBoundedEnum(f, _WrapT, WrapModeCount);
	serialBoundedEnum(f, _MinFilter, MinFilterCount);
	serialBoundedEnum(f, _MagFilter, MagFilterCount);
	// Version 0 records end before this flag, so _GreyAsAlpha keeps its present value for them.
	if (ver >= 1)
	{
		bool greyAsAlpha = _GreyAsAlpha;
		f.serial(greyAsAlpha);
		_GreyAsAlpha = greyAsAlpha;
	}
}

namespace
{
// The composite textures whose records are being read on this thread.
thread_local std::vector<const ITexture*> TexturesBeingRead;
} // namespace

// Lives as long as the composite's serial call, so that nested serialTexture calls find the
// texture in the list. When writing, _Texture stays null and the destructor does nothing; when the
// depth check throws, nothing has been pushed yet.
CTextureReadGuard::CTextureReadGuard(IStream& f, const ITexture* texture) : _Texture(nullptr)
{
	if (f.isReading())
	{
		// Each level costs stack when read and again when generated.
		if (TexturesBeingRead.size() >= MaxTextureNesting)
			throw EInvalidDataStream(f, "textures nested too deep");
		_Texture = texture;
		TexturesBeingRead.push_back(texture);
	}
}

CTextureReadGuard::~CTextureReadGuard()
{
	if (_Texture)
	{
		// Searches from the back to remove the latest entry. The base of a reverse iterator lies
		// one past its element, hence the std::next before base().
		auto it = std::find(TexturesBeingRead.rbegin(), TexturesBeingRead.rend(), _Texture);
		if (it != TexturesBeingRead.rend())
			TexturesBeingRead.erase(std::next(it).base());
	}
}

void serialTexture(IStream& f, CSmartPtr<ITexture>& texture)
{
	if (!f.isReading())
	{
		IStreamable* p = texture.getPtr();
		f.serialIStreamable(p);
		return;
	}
	bool made = false;
	ITexture* tex = readTypedStreamable<ITexture>(f, "texture expected", made);
	if (!tex)
	{
		texture = nullptr;
		return;
	}
	// A link to a texture still being read would close a cycle, in which the reference counts
	// could not fall to zero and generating could recurse without end.
	if (std::find(TexturesBeingRead.begin(), TexturesBeingRead.end(), tex) != TexturesBeingRead.end())
		throw EInvalidDataStream(f, "texture refers to itself");
	texture = tex;
}

} // namespace VX3D

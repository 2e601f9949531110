/*
 * Fills a bitmap from an image file found through the search path, then adapts it for use as a
 * texture. doGenerate hands its own bitmap to buildBitmapFromFile, which looks the file up, opens
 * and loads it, and passes a good image to finishBitmapFromFile for the user colour and the
 * power-of-two rule. A file that is missing or damaged ends in a placeholder and a warning instead
 * of an exception from the stream. The loading works on a plain CBitmap, so other texture classes
 * can call it as well.
 */
#include "vyx/3d/texture_file.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/path.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

using namespace VXMISC;

// While this is false, an image whose sides are not powers of two is expanded or replaced by a
// placeholder. It is atomic because loading may run in one thread while another sets it.
std::atomic<bool> CTextureFile::SupportNonPowerOfTwoTextures{false};

CTextureFile::CTextureFile()
    : _AllowDegradation(true), _SupportSharing(true), _ExpandCanvasNonPOW2(false), _MipMapSkipAtLoad(0)
{
}

CTextureFile::CTextureFile(const std::string& fileName)
    : _FileName(fileName), _AllowDegradation(true), _SupportSharing(true), _ExpandCanvasNonPOW2(false),
      _MipMapSkipAtLoad(0)
{
	touch();
}

CTextureFile::CTextureFile(const CTextureFile& other) : ITexture(other)
{
	_FileName = other._FileName;
	_AllowDegradation = other._AllowDegradation;
	_SupportSharing = other._SupportSharing;
	_ExpandCanvasNonPOW2 = other._ExpandCanvasNonPOW2;
	_MipMapSkipAtLoad = other._MipMapSkipAtLoad;
}

CTextureFile& CTextureFile::operator=(const CTextureFile& other)
{
	if (this != &other)
	{
		ITexture::operator=(other);
		_FileName = other._FileName;
		_AllowDegradation = other._AllowDegradation;
		_SupportSharing = other._SupportSharing;
		_ExpandCanvasNonPOW2 = other._ExpandCanvasNonPOW2;
		_MipMapSkipAtLoad = other._MipMapSkipAtLoad;
	}
	return *this;
}

void CTextureFile::setFileName(const std::string& fileName)
{
	touch();
	_FileName = fileName;
}

std::string CTextureFile::getShareName() const
{
	// Lower case makes two spellings of one file name share the same texture.
	return toLower(_FileName);
}

void CTextureFile::doGenerate(bool async)
{
	HTIMER_SCOPE("VX3D_TextureFileDoGenerate");
	buildBitmapFromFile(*this, _FileName, async, _MipMapSkipAtLoad, _ExpandCanvasNonPOW2);
}

void CTextureFile::serial(IStream& f)
{
	uint32 ver = f.serialVersion(1);
	ITexture::serial(f);
	f.serial(_FileName);
	// Version 0 streams have no degradation flag, so reading one sets it to true, as the
	// constructors do. The sharing, canvas and mipmap skip settings are not part of the stream.
	if (ver >= 1)
		f.serial(_AllowDegradation);
	else if (f.isReading())
		_AllowDegradation = true;
	if (f.isReading())
		touch();
}

namespace
{

// The companion is read whole: it decides per pixel where the user colour shows.
void applyUserColor(CBitmap& dest, const std::string& fileName, const std::string& path, bool async)
{
	HTIMER_SCOPE("VX3D_buildBitmapUserColor");
	std::string ext = CFile::getExtension(fileName);
	std::string companion = CFile::getFilenameWithoutExtension(fileName) + "_usercolor";
	if (!ext.empty())
		companion += "." + ext;
	std::string companionPath = CPath::lookup(companion, false, false);
	if (companionPath.empty())
		return;

	CBitmap userColor;
	userColor.setGreyAsAlpha(true);
	CIFile file;
	file.setAsyncLoading(async);
	file.setCacheFileOnOpen(async);
	if (!file.open(companionPath))
	{
		vxwarning("Missing textureFile: %s", companionPath.c_str());
		dest.makeDummy();
		return;
	}
	try
	{
		userColor.load(file);
	}
	catch (const EStream&)
	{
		// Unreadable: its size (none) tells it apart below.
		userColor.reset();
	}
	// An unreadable companion has been reset, so it fails this test too and the texture keeps its
	// own pixels. A companion that cannot even be opened turns the whole texture into a
	// placeholder above.
	if (userColor.getWidth() != dest.getWidth() || userColor.getHeight() != dest.getHeight())
	{
		vxinfo("User color texture is not the same size than the texture. (Tex : %s, Usercolor : %s)", path.c_str(),
		       companionPath.c_str());
		return;
	}
	if (!userColor.convertToType(CBitmap::Alpha))
	{
		vxinfo("Can't convert the usercolor texture %s in alpha mode", companionPath.c_str());
		return;
	}
	CObjectVector<uint8, false>& pixels = dest.getPixels(0);
	const CObjectVector<uint8, false>& mask = userColor.getPixels(0);
	uint32 count = dest.getWidth() * dest.getHeight();
	if (pixels.size() < count * 4 || mask.size() < count)
		return;
	// Rounds to the nearest byte and clamps, since float error can push a value slightly outside 0
	// to 1.
	auto store = [](float v) -> uint8
	{
		float s = std::floor(v * 255.f + 0.5f);
		return uint8(std::clamp(s, 0.f, 255.f));
	};
	for (uint32 i = 0; i < count; ++i)
	{
		// Texels with a non-zero mask stay as they are. Under a mask of 0 the colour becomes black
		// and the brightness moves into alpha: (128, 128, 128) has grey 0.502, so it is stored as
		// (0, 0, 0) with alpha 127.
		if (mask[i] != 0)
			continue;
		float m = float(mask[i]) / 255.f;
		uint8* texel = &pixels[i * 4];
		float r = texel[0] / 255.f, g = texel[1] / 255.f, b = texel[2] / 255.f;
		float grey = 0.3f * r + 0.56f * g + 0.14f * b;
		float alpha = 1.f - (1.f - m) * grey;
		if (alpha > 0.f)
		{
			r = r * m / alpha;
			g = g * m / alpha;
			b = b * m / alpha;
		}
		else
			r = g = b = 0.f;
		texel[0] = store(r);
		texel[1] = store(g);
		texel[2] = store(b);
		texel[3] = store(alpha);
	}
}

} // namespace

void CTextureFile::buildBitmapFromFile(CBitmap& dest, const std::string& fileName, bool async, uint8 mipMapSkip,
                                       bool expandCanvasNonPOW2)
{
	HTIMER_SCOPE("VX3D_buildBitmapFromFile");
	std::string path;
	{
		HTIMER_SCOPE("VX3D_buildBitmapPathLookup");
		path = CPath::lookup(fileName, false, true);
	}
	if (path.empty())
	{
		HTIMER_SCOPE("VX3D_makeDummyBitmap");
		dest.makeDummy();
		vxwarning("Missing textureFile: %s", fileName.c_str());
		return;
	}

	CIFile file;
	{
		HTIMER_SCOPE("VX3D_buildBitmapFileCache");
		file.setAsyncLoading(async);
		file.setCacheFileOnOpen(false);
	}
	// Declared outside the block so that the timer measures the opening alone and the result is
	// still there afterwards.
	bool opened;
	{
		HTIMER_SCOPE("VX3D_openBitmapFile");
		opened = file.open(path);
	}
	if (!opened)
	{
		HTIMER_SCOPE("VX3D_makeDummyBitmap");
		dest.makeDummy();
		vxwarning("Missing textureFile: %s", fileName.c_str());
		return;
	}

	{
		HTIMER_SCOPE("VX3D_loadBitmap");
		uint8 loaded = 0;
		try
		{
			loaded = dest.load(file, mipMapSkip);
		}
		catch (const EStream&)
		{
			loaded = 0;
		}
		// A damaged image becomes the placeholder too.
		if (loaded == 0 || dest.getWidth() == 0 || dest.getHeight() == 0)
		{
			dest.makeDummy();
			vxwarning("Bad textureFile: %s", fileName.c_str());
			return;
		}
	}

	finishBitmapFromFile(dest, fileName, path, async, expandCanvasNonPOW2);
}

void CTextureFile::finishBitmapFromFile(CBitmap& dest, const std::string& fileName, const std::string& path, bool async,
                                        bool expandCanvasNonPOW2)
{
	// The user colour code reads and writes four bytes per texel, so other formats skip it. It
	// runs before the canvas grows because the companion has to match the size of the image as
	// loaded.
	if (dest.getPixelFormat() == CBitmap::RGBA)
		applyUserColor(dest, fileName, path, async);

	HTIMER_SCOPE("VX3D_buildBitmapPowerOf2");
	uint32 width = dest.getWidth(), height = dest.getHeight();
	if (!isPowerOf2(sint32(width)) || !isPowerOf2(sint32(height)))
	{
		if (expandCanvasNonPOW2)
		{
			// A 300x200 image goes to the top left corner of a 512x256 canvas of the same format.
			// Texture coordinates meant for the image alone then have to be scaled by 300/512 and
			// 200/256. The mipmaps of the old size are dropped first, and the swap gives dest the
			// new pixels while the old ones go away with the local bitmap.
			CBitmap expanded;
			expanded.resize(sint32(nextPowerOf2(width)), sint32(nextPowerOf2(height)), dest.getPixelFormat(), true);
			dest.releaseMipMaps();
			expanded.blit(&dest, 0, 0);
			dest.swap(expanded);
		}
		else if (!(SupportNonPowerOfTwoTextures && dest.getMipMapCount() == 1))
		{
			vxwarning("TextureFile: %s is not a Power Of 2: %d,%d", fileName.c_str(), sint32(width), sint32(height));
			dest.makeNotPowerOf2Dummy();
		}
	}
}

} // namespace VX3D

/*
 * Makes a texture from a block of memory, which holds either a complete image file or the raw
 * pixels of the first level. The constructor and setPointer record the block and mark the texture
 * as touched, and the pixels are read from it when doGenerate runs. The block therefore has to
 * stay valid until then, even when the texture does not own it.
 */
#include "vyx/3d/texture_mem.h"

#include <algorithm>
#include <cstring>

#include "vyx/misc/debug.h"
#include "vyx/misc/mem_stream.h"

namespace VX3D
{

using namespace VXMISC;

CTextureMem::CTextureMem()
    : _Data(nullptr), _DataSize(0), _Delete(false), _IsFile(false), _AllowDegradation(false), _TexType(CBitmap::RGBA),
      _TexWidth(0), _TexHeight(0)
{
}

CTextureMem::CTextureMem(uint8* data, uint32 length, bool del, bool isFile, uint width, uint height,
                         CBitmap::TPixelFormat texType)
    : _Data(data), _DataSize(length), _Delete(del), _IsFile(isFile), _AllowDegradation(false), _TexType(texType),
      _TexWidth(width), _TexHeight(height)
{
	setTouched();
}

CTextureMem::~CTextureMem()
{
	freeData();
}

// An owned block is released with delete[], so it must come from new[]. Clearing the pointer makes
// a second call harmless.
void CTextureMem::freeData()
{
	if (_Delete)
		delete[] _Data;
	_Data = nullptr;
}

void CTextureMem::setPointer(uint8* data, uint32 length, bool del, bool isFile, uint width, uint height,
                             CBitmap::TPixelFormat texType)
{
	// Passing the current block again updates its size, format or ownership, and freeing it here
	// would leave _Data dangling.
	if (data != _Data)
		freeData();
	_Data = data;
	_DataSize = length;
	_Delete = del;
	_IsFile = isFile;
	_TexWidth = width;
	_TexHeight = height;
	_TexType = texType;
	// Not touch(): the rectangles and the generated flag stay as they are.
	setTouched();
}

std::string CTextureMem::getShareName() const
{
	vxassert(!_ShareName.empty());
	return _ShareName;
}

void CTextureMem::doGenerate(bool /* async */)
{
	if (!_Data)
	{
		makeDummy();
		return;
	}
	if (_IsFile)
	{
		CMemStream m(true);
		m.fillFrom(_Data, _DataSize);
		uint8 loaded = 0;
		try
		{
			loaded = load(m);
		}
		catch (const EStream&)
		{
			loaded = 0;
		}
		// A damaged image becomes the placeholder.
		if (loaded == 0 || getWidth() == 0 || getHeight() == 0)
			makeDummy();
		return;
	}
	resize(sint32(_TexWidth), sint32(_TexHeight), _TexType, true);
	CObjectVector<uint8, false>& level0 = getPixels(0);
	// Never past the level or the block.
	uint32 n = std::min<uint32>(_DataSize, uint32(level0.size()));
	if (n)
		std::memcpy(level0.getPtr(), _Data, n);
	buildMipMaps();
}

void CTextureMem::serial(IStream& /* f */)
{
	vxstop;
}

ITexture* CTextureMem::getWhitePixelTexture()
{
	// The pixel is static and del is false, so it outlives the texture's use of it and is not
	// deleted. The local static builds the texture once, even if several threads ask for it first.
	static uint8 whitePixel[4] = {255, 255, 255, 255};
	static CSmartPtr<CTextureMem> texture = []
	{
		CTextureMem* t = new CTextureMem(whitePixel, 4, false, false, 1, 1, CBitmap::RGBA);
		t->setShareName("#WhitePix1x1");
		return CSmartPtr<CTextureMem>(t);
	}();
	return texture;
}

} // namespace VX3D

/*
 * Holds several file names for one texture and loads the selected one through CTextureFile. The
 * choice of name goes through getTexIndex, for loading and for the share name alike, so a missing
 * variant falls back to the first file in both.
 */
#include "vyx/3d/texture_multi_file.h"

#include <algorithm>

#include "vyx/3d/texture_file.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

CTextureMultiFile::CTextureMultiFile(uint numTexs) : _CurrSelectedTexture(0)
{
	_FileNames.resize(numTexs);
}

void CTextureMultiFile::setNumTextures(uint numTexs)
{
	_FileNames.resize(numTexs);
	if (_FileNames.empty())
		_CurrSelectedTexture = 0;
	else
		_CurrSelectedTexture = std::clamp<sint32>(_CurrSelectedTexture, 0, sint32(_FileNames.size()) - 1);
}

void CTextureMultiFile::setFileName(uint index, const char* fileName)
{
	vxassert(index < _FileNames.size());
	if (index >= _FileNames.size())
		return;
	_FileNames[index] = fileName ? fileName : "";
	if (sint32(index) == _CurrSelectedTexture)
		touch();
}

// With the names "a.tga", "" and "c.tga", index 2 gives 2, while 1 (empty) and 7 (out of range)
// give 0. The result is -1 when the first name would be needed and is empty too.
sint32 CTextureMultiFile::getTexIndex(uint index) const
{
	if (_FileNames.empty())
		return -1;
	if (index >= _FileNames.size())
		index = 0;
	if (!_FileNames[index].empty())
		return sint32(index);
	return _FileNames[0].empty() ? -1 : 0;
}

const std::string& CTextureMultiFile::getFileName(uint index) const
{
	static const std::string dummy;
	sint32 used = getTexIndex(index);
	return used < 0 ? dummy : _FileNames[uint(used)];
}

std::string CTextureMultiFile::getShareName() const
{
	return getFileName(uint(_CurrSelectedTexture));
}

void CTextureMultiFile::selectTexture(uint index)
{
	if (sint32(index) != _CurrSelectedTexture)
	{
		_CurrSelectedTexture = sint32(index);
		touch();
	}
}

ITexture* CTextureMultiFile::buildSelectedVersion(uint index)
{
	CTextureFile* file = new CTextureFile;
	// Copies the shared ITexture settings alone. setFileName comes afterwards because it touches
	// the new texture, which marks it for loading whatever the copy brought along.
	static_cast<ITexture&>(*file) = static_cast<const ITexture&>(*this);
	file->setFileName(getFileName(index));
	return file;
}

void CTextureMultiFile::doGenerate(bool async)
{
	sint32 used = getTexIndex(uint(_CurrSelectedTexture));
	if (used < 0)
		makeDummy();
	else
		CTextureFile::buildBitmapFromFile(*this, _FileNames[uint(used)], async);
}

void CTextureMultiFile::serial(IStream& f)
{
	f.serialVersion(0);
	ITexture::serial(f);
	f.serialCont(_FileNames);
	uint32 selected = uint32(_CurrSelectedTexture);
	f.serial(selected);
	if (f.isReading())
	{
		_CurrSelectedTexture = sint32(selected);
		touch();
	}
}

} // namespace VX3D

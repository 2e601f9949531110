/*
 * Stores many named colour versions of a few shared textures compactly. Names and colour deltas of
 * all instances lie in one byte array, and an instance keeps only its offset and the id of its
 * texture. compilePtrs turns these into pointers, which buildColorVersion and the manager's
 * handles depend on. When filling a bank by hand, call it after the last addition; serial does so
 * itself after checking what it read.
 */
#include "vyx/3d/hls_texture_bank.h"

#include <cstring>

#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

using namespace VXMISC;

void CHLSTextureBank::CTextureInstance::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(DataIndex);
	f.serial(ColorTextureId);
}

void CHLSTextureBank::CTextureInstance::buildColorVersion(CBitmap& out) const
{
	// The deltas start right after the name's zero byte, three bytes per mask, so the name has to
	// be skipped first.
	const uint8* name = _DataPtr;
	while (*name)
		++name;
	_ColorTexture->buildColorVersion(reinterpret_cast<const CHLSColorDelta*>(name + 1), out);
}

bool CHLSTextureBank::CTextureInstanceHandle::operator<(const CTextureInstanceHandle& other) const
{
	return std::strcmp(Texture->getName(), other.Texture->getName()) < 0;
}

void CHLSTextureBank::reset()
{
	_ColorTextures.clear();
	_TextureInstanceData.clear();
	_TextureInstances.clear();
}

uint32 CHLSTextureBank::addColorTexture(const CHLSColorTexture& colorTexture)
{
	_ColorTextures.push_back(colorTexture);
	return uint32(_ColorTextures.size() - 1);
}

void CHLSTextureBank::addTextureInstance(const std::string& nameIn, uint32 colorTextureId,
                                         const std::vector<CHLSColorDelta>& cols)
{
	// Names are stored in lower case, which lets the manager find them whatever the case of the
	// request.
	const std::string name = toLower(nameIn);
	vxassert(colorTextureId < _ColorTextures.size());
	if (colorTextureId >= _ColorTextures.size())
		return;
	const CHLSColorTexture& colText = _ColorTextures[colorTextureId];
	vxassert(cols.size() == colText.getNumMasks());
	if (cols.size() != colText.getNumMasks())
		return;
	CTextureInstance inst;
	inst.DataIndex = uint32(_TextureInstanceData.size());
	inst.ColorTextureId = colorTextureId;
	_TextureInstanceData.insert(_TextureInstanceData.end(), name.begin(), name.end());
	_TextureInstanceData.push_back(0);
	for (const CHLSColorDelta& d : cols)
	{
		// The byte order must match CHLSColorDelta, because buildColorVersion reads these bytes as
		// an array of that type.
		_TextureInstanceData.push_back(d.DHue);
		_TextureInstanceData.push_back(uint8(d.DLum));
		_TextureInstanceData.push_back(uint8(d.DSat));
	}
	_TextureInstances.push_back(inst);
}

void CHLSTextureBank::compilePtrs()
{
	if (_TextureInstanceData.empty())
		return;
	for (CTextureInstance& inst : _TextureInstances)
	{
		// Growth of either vector can move its contents, so these pointers hold only until the
		// next addition.
		inst._DataPtr = _TextureInstanceData.data() + inst.DataIndex;
		inst._ColorTexture = &_ColorTextures[inst.ColorTextureId];
	}
}

void CHLSTextureBank::fillHandleArray(std::vector<CTextureInstanceHandle>& handles) const
{
	for (const CTextureInstance& inst : _TextureInstances)
		handles.push_back(CTextureInstanceHandle{&inst});
}

void CHLSTextureBank::serial(IStream& f)
{
	f.serialVersion(0);
	f.serialCont(_ColorTextures);
	f.serialCont(_TextureInstanceData);
	f.serialCont(_TextureInstances);
	if (f.isReading())
	{
		// The check must come before compilePtrs, which uses the offsets and texture ids without
		// testing them.
		checkRead(f);
		compilePtrs();
	}
}

void CHLSTextureBank::checkRead(const IStream& f) const
{
	auto refuse = [&f](const char* what) { throw EInvalidDataStream(f, std::string("HLS texture bank: ") + what); };
	const size_t size = _TextureInstanceData.size();
	for (const CTextureInstance& inst : _TextureInstances)
	{
		if (inst.ColorTextureId >= _ColorTextures.size())
			refuse("instance of a missing colour texture");
		if (inst.DataIndex >= size)
			refuse("instance name outside the data");
		const uint8* begin = _TextureInstanceData.data() + inst.DataIndex;
		const void* zero = std::memchr(begin, 0, size - inst.DataIndex);
		if (!zero)
			refuse("instance name without its end");
		const size_t deltas = size_t(static_cast<const uint8*>(zero) - _TextureInstanceData.data()) + 1;
		// With a two-letter name at offset 0, deltas start at byte 3; two masks then need a size
		// of at least 9, as (9 - 3) / 3 = 2.
		if ((size - deltas) / 3 < _ColorTextures[inst.ColorTextureId].getNumMasks())
			refuse("instance deltas outside the data");
	}
}

} // namespace VX3D

/*
 * Packs small lightmaps into one RGBA texture cut into square blocks, each block holding lightmaps
 * of a single size at a time. createLightMap takes a slot from a partly used block of the wanted
 * size, or claims an empty block, and hands back the texel origin; releaseLightMap finds block and
 * slot again from that origin alone. Between calls a block is either empty and listed in
 * _EmptyBlocks, partly used and linked in the _FreeLists entry of its size, or full and in
 * neither. The write methods fill a rectangle named by the caller, without checking that it is an
 * allocated slot, and report it through touchRect.
 */
#include "vyx/3d/texture_dlm.h"

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/fast_mem.h"
#include "vyx/misc/noise.h"

using namespace VXMISC;

namespace VX3D
{

// A block of 18 holds 6 x 6 = 36 slots of the smallest size, 3 x 3, and a block of 10 holds 9, so
// the 64 bits of FreeSpace suffice for either.
static_assert(VX_DLM_BLOCK_SIZE == 10 || VX_DLM_BLOCK_SIZE == 18, "VX_DLM_BLOCK_SIZE==10 || VX_DLM_BLOCK_SIZE==18");

CTextureDLM::CTextureDLM(uint32 width, uint32 height)
{
	vxassert(width >= VX_DLM_BLOCK_SIZE);
	vxassert(height >= VX_DLM_BLOCK_SIZE);
	vxassert(VXMISC::isPowerOf2(sint32(width)));
	vxassert(VXMISC::isPowerOf2(sint32(height)));
	// The division leaves a strip at the right and bottom outside all blocks: 256 texels in blocks
	// of 10 give 25 blocks and 6 spare texels. A power of two is never a multiple of 10 or 18, so
	// the strip exists and no slot covers the black corner texel.
	_BlocksPerLine = width / VX_DLM_BLOCK_SIZE;
	const uint32 lines = height / VX_DLM_BLOCK_SIZE;
	const uint32 nBlocks = lines * _BlocksPerLine;
	vxassert(nBlocks >= VX_DLM_LIGHTMAP_TYPE_SIZE);

	resize(sint32(width), sint32(height), CBitmap::RGBA, true);
	setUploadFormat(RGBA8888);
	setFilterMode(Linear, LinearMipMapOff);
	setWrapS(Clamp);
	setWrapT(Clamp);
	setReleasable(false);

	_Blocks.resize(nBlocks);
	_EmptyBlocks.reserve(nBlocks);
	for (uint32 i = 0; i < nBlocks; ++i)
	{
		_Blocks[i].OriginX = uint16((i % _BlocksPerLine) * VX_DLM_BLOCK_SIZE);
		_Blocks[i].OriginY = uint16((i / _BlocksPerLine) * VX_DLM_BLOCK_SIZE);
		_EmptyBlocks.push_back(i);
	}
	// Lightmaps missing from the atlas all map here.
	if (width > 0 && height > 0)
		*texel(width - 1, height - 1) = CRGBA(0, 0, 0, 255);
}

void CTextureDLM::serial(IStream&)
{
	vxstop;
}

// Turns the edges 3, 5, 9 and 17 into 0 to 3 and combines them with the height as the high base-4
// digit. 9 x 5 gives 2 + 4 * 1 = 6 but 5 x 9 gives 1 + 4 * 2 = 9, so the two orientations never
// share a block.
uint32 CTextureDLM::getTypeForSize(uint32 width, uint32 height)
{
	vxassert(width == 3 || width == 5 || width == 9 || width == 17);
	vxassert(height == 3 || height == 5 || height == 9 || height == 17);
	const uint32 id = (ceilLog2(width - 1) - 1) + 4 * (ceilLog2(height - 1) - 1);
	vxassert(id < VX_DLM_LIGHTMAP_TYPE_SIZE);
	return id;
}

bool CTextureDLM::hasRoomForLightMap(uint32 width, uint32 height) const
{
	return _FreeLists[getTypeForSize(width, height)] != nullptr || !_EmptyBlocks.empty();
}

// The links point at elements of _Blocks, so that vector must keep its size once lists exist.
void CTextureDLM::linkFreeBlock(uint32 lMapType, CDLMBlock* block)
{
	block->NextFree = _FreeLists[lMapType];
	block->PrevFree = nullptr;
	if (block->NextFree)
		block->NextFree->PrevFree = block;
	_FreeLists[lMapType] = block;
}

void CTextureDLM::unlinkFreeBlock(uint32 lMapType, CDLMBlock* block)
{
	if (block->NextFree)
		block->NextFree->PrevFree = block->PrevFree;
	if (block->PrevFree)
		block->PrevFree->NextFree = block->NextFree;
	if (_FreeLists[lMapType] == block)
		_FreeLists[lMapType] = block->NextFree;
	block->PrevFree = block->NextFree = nullptr;
}

bool CTextureDLM::createLightMap(uint32 w, uint32 h, uint32& x, uint32& y)
{
	if (!hasRoomForLightMap(w, h))
		return false;
	const uint32 type = getTypeForSize(w, h);
	if (!_FreeLists[type])
	{
		vxassert(_EmptyBlocks.size() > 0);
		CDLMBlock* block = &_Blocks[_EmptyBlocks.back()];
		_EmptyBlocks.pop_back();
		vxassert(block->FreeSpace == 0);
		block->Width = uint8(w);
		block->Height = uint8(h);
		linkFreeBlock(type, block);
	}
	CDLMBlock* block = _FreeLists[type];
	const uint32 n = slotsPerBlock(*block);
	vxassert(n <= 64);
	uint32 i = 0;
	// A set bit marks a slot in use, despite the field's name. A linked block has a clear bit,
	// because it is unlinked as soon as its last slot goes.
	while (i < n && (block->FreeSpace & (uint64(1) << i)))
		++i;
	vxassert(i < n);
	block->FreeSpace |= uint64(1) << i;
	const uint32 perRow = VX_DLM_BLOCK_SIZE / w;
	// Slots run row by row: with blocks of 18 and a 5 x 5 lightmap, perRow is 3 and slot 4 lies 5
	// texels right and 5 down from the block origin.
	x = block->OriginX + w * (i % perRow);
	y = block->OriginY + h * (i / perRow);
	if (block->FreeSpace == fullMask(n))
		unlinkFreeBlock(type, block);
	return true;
}

void CTextureDLM::releaseLightMap(uint32 x, uint32 y)
{
	const uint32 blockId = (y / VX_DLM_BLOCK_SIZE) * _BlocksPerLine + x / VX_DLM_BLOCK_SIZE;
	vxassert(blockId < _Blocks.size());
	// The column needs its own test, since one past the last would land on the next row's first
	// block: with 25 blocks of 10 a line, x = 252 gives column 25.
	if (blockId >= _Blocks.size() || x / VX_DLM_BLOCK_SIZE >= _BlocksPerLine)
		return;
	CDLMBlock* block = &_Blocks[blockId];
	if (block->Width == 0 || block->Height == 0)
	{
		vxassert(block->FreeSpace != 0);
		return;
	}
	const uint32 n = slotsPerBlock(*block);
	const uint32 type = getTypeForSize(block->Width, block->Height);
	const bool wasFull = block->FreeSpace == fullMask(n);
	const uint32 rx = x - block->OriginX, ry = y - block->OriginY;
	const uint32 bitX = rx / block->Width, bitY = ry / block->Height;
	vxassert(rx == bitX * block->Width);
	vxassert(ry == bitY * block->Height);
	const uint32 perRow = VX_DLM_BLOCK_SIZE / block->Width;
	const uint32 slot = bitY * perRow + bitX;
	// A shift by 64 or more is undefined, so such a slot gets an empty mask and is refused below.
	const uint64 mask = slot < 64 ? uint64(1) << slot : 0;
	vxassert(block->FreeSpace & mask);
	// A position that is not the origin of a slot in use changes nothing.
	if (rx != bitX * block->Width || ry != bitY * block->Height || bitX >= perRow || slot >= n ||
	    !(block->FreeSpace & mask))
		return;
	block->FreeSpace &= ~mask;
	const bool isEmpty = block->FreeSpace == 0;
	// A block with one slot, such as 17 x 17 in 18, goes from full to empty at once and was in no
	// list, so it must not be unlinked.
	if (wasFull && isEmpty)
		_EmptyBlocks.push_back(blockId);
	else if (wasFull)
		linkFreeBlock(type, block);
	else if (isEmpty)
	{
		unlinkFreeBlock(type, block);
		_EmptyBlocks.push_back(blockId);
	}
}

// Accepts or refuses the whole rectangle and trims nothing. The 64-bit sums keep a huge x + w from
// wrapping round and passing.
bool CTextureDLM::clipRect(uint32 x, uint32 y, uint32 w, uint32 h) const
{
	const uint64 width = getWidth(), height = getHeight();
	const bool inside = uint64(x) + w <= width && uint64(y) + h <= height;
	vxassert(inside);
	return inside && w > 0 && h > 0;
}

CRGBA* CTextureDLM::texel(uint32 x, uint32 y)
{
	return reinterpret_cast<CRGBA*>(&getPixels()[0]) + size_t(y) * getWidth() + x;
}

void CTextureDLM::copyRect(uint32 x, uint32 y, uint32 w, uint32 h, const CRGBA* textMap)
{
	if (!clipRect(x, y, w, h))
		return;
	for (uint32 j = 0; j < h; ++j)
	{
		CRGBA* dst = texel(x, y + j);
		for (uint32 i = 0; i < w; ++i)
			dst[i] = *textMap++;
	}
	touchRect(CIntRect(sint32(x), sint32(y), sint32(w), sint32(h)));
}

void CTextureDLM::fillRect(uint32 x, uint32 y, uint32 w, uint32 h, uint8 value)
{
	if (!clipRect(x, y, w, h))
		return;
	for (uint32 j = 0; j < h; ++j)
	{
		CRGBA* dst = texel(x, y + j);
		for (uint32 i = 0; i < w; ++i)
			dst[i] = CRGBA(value, value, value, value);
	}
	touchRect(CIntRect(sint32(x), sint32(y), sint32(w), sint32(h)));
}

// Alpha in the atlas stays as it was. The 5 and 6-bit factors count as 32nds and 64ths, so even
// full red darkens a little: 31 * 255 >> 5 = 247.
void CTextureDLM::modulateAndFillRect565(uint32 x, uint32 y, uint32 w, uint32 h, const CRGBA* textMap,
                                         const uint16* modColor)
{
	if (!clipRect(x, y, w, h))
		return;
	CFastMem::prefetchRange(textMap, w * h * uint32(sizeof(CRGBA)));
	CFastMem::prefetchRange(modColor, w * h * uint32(sizeof(uint16)));
	for (uint32 j = 0; j < h; ++j)
	{
		CRGBA* dst = texel(x, y + j);
		for (uint32 i = 0; i < w; ++i, ++textMap, ++modColor)
		{
			const uint32 c = *modColor;
			dst[i].R = uint8(((c >> 11) * textMap->R) >> 5);
			dst[i].G = uint8((((c >> 5) & 63) * textMap->G) >> 6);
			dst[i].B = uint8(((c & 31) * textMap->B) >> 5);
		}
	}
	touchRect(CIntRect(sint32(x), sint32(y), sint32(w), sint32(h)));
}

void CTextureDLM::modulateAndFillRect8888(uint32 x, uint32 y, uint32 w, uint32 h, const CRGBA* textMap,
                                          const CRGBA* modColor)
{
	if (!clipRect(x, y, w, h))
		return;
	CFastMem::prefetchRange(textMap, w * h * uint32(sizeof(CRGBA)));
	CFastMem::prefetchRange(modColor, w * h * uint32(sizeof(CRGBA)));
	for (uint32 j = 0; j < h; ++j)
	{
		CRGBA* dst = texel(x, y + j);
		for (uint32 i = 0; i < w; ++i, ++textMap, ++modColor)
		{
			dst[i].R = uint8((modColor->R * textMap->R) >> 8);
			dst[i].G = uint8((modColor->G * textMap->G) >> 8);
			dst[i].B = uint8((modColor->B * textMap->B) >> 8);
		}
	}
	touchRect(CIntRect(sint32(x), sint32(y), sint32(w), sint32(h)));
}

void CTextureDLM::modulateConstantAndFillRect(uint32 x, uint32 y, uint32 w, uint32 h, const CRGBA* textMap,
                                              CRGBA modColor)
{
	if (!clipRect(x, y, w, h))
		return;
	CFastMem::prefetchRange(textMap, w * h * uint32(sizeof(CRGBA)));
	for (uint32 j = 0; j < h; ++j)
	{
		CRGBA* dst = texel(x, y + j);
		for (uint32 i = 0; i < w; ++i, ++textMap)
		{
			dst[i].R = uint8((modColor.R * textMap->R) >> 8);
			dst[i].G = uint8((modColor.G * textMap->G) >> 8);
			dst[i].B = uint8((modColor.B * textMap->B) >> 8);
		}
	}
	touchRect(CIntRect(sint32(x), sint32(y), sint32(w), sint32(h)));
}

} // namespace VX3D

// CTextureDLM: the landscape's dynamic-lightmap atlas. Square blocks of 18 texels each serve one
// lightmap size (3, 5, 9 or 17 texels a side) and hold as many lightmaps of it as fit; the
// pixels stay in memory and only touched rectangles are uploaded again.
#ifndef VX3D_TEXTURE_DLM_H
#define VX3D_TEXTURE_DLM_H

#include <string>
#include <vector>

#include "vyx/3d/texture.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{

using VXMISC::uint16;
using VXMISC::uint32;
using VXMISC::uint64;
using VXMISC::uint8;

constexpr uint32 VX_DLM_BLOCK_SIZE = 18;
constexpr uint32 VX_DLM_LIGHTMAP_TYPE_SIZE = 16;

class CTextureDLM : public ITexture
{
public:
	// Both powers of two, at least 18. The last texel is opaque black and lies in no block.
	CTextureDLM(uint32 width, uint32 height);

	// The pixels are written directly.
	void doGenerate(bool /* async */ = false) override {}
	std::string getClassName() override { return "CTextureDLM"; }
	// Never stored.
	void serial(VXMISC::IStream& f) override;

	// Size class 0..15 of a lightmap (sides 3, 5, 9 or 17).
	static uint32 getTypeForSize(uint32 width, uint32 height);
	bool hasRoomForLightMap(uint32 width, uint32 height) const;
	// False, with nothing changed, when no block has room for that size.
	bool createLightMap(uint32 width, uint32 height, uint32& x, uint32& y);
	// x, y of a slot given by createLightMap.
	void releaseLightMap(uint32 x, uint32 y);

	// Rectangle writes of w x h texels from sources read row after row; each touches the
	// rectangle. The modulating ones leave the alpha as it was.
	void copyRect(uint32 x, uint32 y, uint32 w, uint32 h, const VXMISC::CRGBA* textMap);
	void fillRect(uint32 x, uint32 y, uint32 w, uint32 h, uint8 value);
	void modulateAndFillRect565(uint32 x, uint32 y, uint32 w, uint32 h, const VXMISC::CRGBA* textMap,
	                            const uint16* modColor);
	void modulateAndFillRect8888(uint32 x, uint32 y, uint32 w, uint32 h, const VXMISC::CRGBA* textMap,
	                             const VXMISC::CRGBA* modColor);
	void modulateConstantAndFillRect(uint32 x, uint32 y, uint32 w, uint32 h, const VXMISC::CRGBA* textMap,
	                                 VXMISC::CRGBA modColor);

	uint32 getNumBlocks() const { return uint32(_Blocks.size()); }
	uint32 getNumEmptyBlocks() const { return uint32(_EmptyBlocks.size()); }

private:
	struct CDLMBlock
	{
		uint8 Width = 0;
		uint8 Height = 0;
		uint16 OriginX = 0;
		uint16 OriginY = 0;
		// Bit i set while slot i is in use.
		uint64 FreeSpace = 0;
		CDLMBlock* PrevFree = nullptr;
		CDLMBlock* NextFree = nullptr;
	};

	static uint32 slotsPerBlock(const CDLMBlock& b)
	{
		return (VX_DLM_BLOCK_SIZE / b.Width) * (VX_DLM_BLOCK_SIZE / b.Height);
	}
	static uint64 fullMask(uint32 n) { return n >= 64 ? ~uint64(0) : (uint64(1) << n) - 1; }
	void linkFreeBlock(uint32 lMapType, CDLMBlock* block);
	void unlinkFreeBlock(uint32 lMapType, CDLMBlock* block);
	// The rectangle inside the texture, or false.
	bool clipRect(uint32 x, uint32 y, uint32 w, uint32 h) const;
	VXMISC::CRGBA* texel(uint32 x, uint32 y);

	uint32 _BlocksPerLine = 0;
	std::vector<CDLMBlock> _Blocks;
	std::vector<uint32> _EmptyBlocks;
	CDLMBlock* _FreeLists[VX_DLM_LIGHTMAP_TYPE_SIZE] = {};
};

} // namespace VX3D

#endif

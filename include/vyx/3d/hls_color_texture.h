// A DXTC5 texture shipped once and recoloured per region: masks mark blocks fully or partly
// covered, and a coloured version recolours each masked region by its own HLS delta.
#ifndef VX3D_HLS_COLOR_TEXTURE_H
#define VX3D_HLS_COLOR_TEXTURE_H

#include <vector>

#include "vyx/misc/bitmap.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::sint8;
using VXMISC::uint;
using VXMISC::uint32;
using VXMISC::uint8;

// Hue shift in 1/256 turns; lightness and saturation changes applied doubled on a 0..255 scale.
struct CHLSColorDelta
{
	uint8 DHue = 0;
	sint8 DLum = 0;
	sint8 DSat = 0;
};

static_assert(sizeof(CHLSColorDelta) == 3, "an HLS delta is three bytes");

class CHLSColorTexture
{
public:
	// Data: 16 mask bytes per mixed block, then the bit field of full blocks at FullBlockIndex and
	// the bit field of mixed blocks at MixtBlockIndex.
	struct CMask
	{
		uint32 FullBlockIndex = 0;
		uint32 MixtBlockIndex = 0;
		std::vector<uint8> Data;

		void serial(VXMISC::IStream& f);
	};

	CHLSColorTexture() { reset(); }

	void reset();
	// The DXTC5 levels of the bitmap (a texture larger than 1x1 comes with its mipmaps).
	void setBitmap(const VXMISC::CBitmap& bmp);
	// A mask read in the red channel; values below threshold count as 0, above 255 - threshold as 255.
	void addMask(const VXMISC::CBitmap& bmp, uint threshold = 15);
	uint32 getNumMasks() const { return uint32(_Masks.size()); }
	// deltas points at getNumMasks() deltas, one per mask in order.
	void buildColorVersion(const CHLSColorDelta* deltas, VXMISC::CBitmap& out) const;

	// Reading refuses a texture whose sizes, bit fields and masks do not fit its data.
	void serial(VXMISC::IStream& f);

	uint32 getWidth() const { return _Width; }
	uint32 getHeight() const { return _Height; }
	uint32 getNumMipMap() const { return _NumMipMap; }
	const std::vector<uint8>& getTexture() const { return _Texture; }
	const std::vector<CMask>& getMasks() const { return _Masks; }

	// Block codec of the colour half of a DXTC5 block (8 bytes: two 5-6-5 colours, 32 bits of
	// indices), four-colour palette always.
	static void decodeColorBlock(const uint8* block, VXMISC::CRGBA colors[16]);
	static void encodeColorBlock(const VXMISC::CRGBA colors[16], uint8* block);

private:
	uint32 _Width = 0;
	uint32 _Height = 0;
	uint32 _NumMipMap = 0;
	uint32 _BlockToCompressIndex = 0;
	std::vector<uint8> _Texture;
	std::vector<CMask> _Masks;

	uint32 numBlocks() const { return _BlockToCompressIndex / 16; }
	void checkRead(const VXMISC::IStream& f) const;
};

} // namespace VX3D

#endif

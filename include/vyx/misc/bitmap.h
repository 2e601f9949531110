// In-memory image: one pixel format, up to 16 mipmap levels, each a plain byte array stored row by
// row, top row first. The base of every texture.
#ifndef VX_BITMAP_H
#define VX_BITMAP_H

#include <string>

#include "vyx/misc/object_vector.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

// A stream could not be positioned where an image reader needs it.
class ESeekFailed : public EStream
{
public:
	explicit ESeekFailed(const std::string& reason = "Seek failed");
};

// A DDS file whose header cannot be used.
class EDDSBadHeader : public EStream
{
public:
	EDDSBadHeader();
};

class CBitmap
{
public:
	enum TPixelFormat : uint32
	{
		RGBA = 0,
		Luminance,
		Alpha,
		AlphaLuminance,
		DXTC1,
		DXTC1Alpha,
		DXTC3,
		DXTC5,
		DsDt,
		ModeCount,
		DonTKnow = 0xffffffff
	};

	static constexpr uint32 MAX_MIPMAP = 16;
	// Bits per pixel of each format, indexed by the format value.
	static const uint32 bitPerPixels[ModeCount];

	// RGBA, no pixel, one level, grey read as alpha.
	TPixelFormat PixelFormat = RGBA;

	CBitmap();
	CBitmap(const CBitmap& other);
	CBitmap& operator=(const CBitmap& other);
	virtual ~CBitmap();

	// Sizes of level mipMap: level k > 0 halves level k - 1 rounding up, and is 0 once an earlier
	// level (from 1 on) is already 1x1.
	virtual uint32 getWidth(uint32 mipMap = 0) const;
	virtual uint32 getHeight(uint32 mipMap = 0) const;

	// Exchanges everything with other without copying pixels.
	void swap(CBitmap& other);

	uint32 getSize(uint32 mipMap = 0) const { return getWidth(mipMap) * getHeight(mipMap); }
	uint32 getMipMapCount() const { return _MipMapCount; }
	TPixelFormat getPixelFormat() const { return PixelFormat; }
	// Levels of a complete chain down to 1x1 (1 when a side is not a power of two).
	uint32 getFullMipMapCount() const;
	bool getGreyAsAlpha() const { return _GreyAsAlpha; }
	void setGreyAsAlpha(bool greyAsAlpha) { _GreyAsAlpha = greyAsAlpha; }

	// The bytes of a level.
	CObjectVector<uint8, false>& getPixels(uint32 numMipMap = 0);
	const CObjectVector<uint8, false>& getPixels(uint32 numMipMap = 0) const;

	// Sizes level numMipMap to ceil4(width) x ceil4(height) x bitsPerPixel / 8 bytes (sides rounded
	// up to multiples of 4 for every format); zeroed when reset is set.
	void resizeMipMap(uint32 numMipMap, sint32 width, sint32 height, bool reset = false);
	// Drops the mipmaps, sets the size (and the format unless DonTKnow) and sizes level 0.
	void resize(sint32 width, sint32 height, TPixelFormat format = DonTKnow, bool reset = false);
	// Stores the count only; the caller fills the levels.
	void setMipMapCount(uint8 count);
	void reset(TPixelFormat format = RGBA);
	void releaseMipMaps();
	// Hands up to maxCount levels to the caller's array (exchanging buffers) and leaves the bitmap empty.
	void detachMipMaps(CObjectVector<uint8, false>* mipMaps, uint32 maxCount);

	// Copy of level 0 (RGBA, Alpha or Luminance) into the caller's buffer, top row first or, for the
	// DIB form, bottom row first.
	void getData(uint8*& extractData) const;
	void getDibData(uint8*& extractData) const;

	// Placeholder pictures (32x32 RGBA): a missing texture, a texture whose sides are not powers of two.
	void makeDummy();
	void makeNotPowerOf2Dummy();

	// TGA. readTGA returns the pixel depth, 0 when the image cannot be decoded (the bitmap is then
	// unchanged); writeTGA writes level 0 uncompressed, rows bottom first.
	uint8 readTGA(IStream& f);
	bool writeTGA(IStream& f, uint32 depth = 0, bool upsideDown = false);
	// writeTGA's pieces, for a file made elsewhere: the header of an uncompressed image of width x
	// height pixels of depth bits (grey: 8 bits of luminance), and a row of width RGBA pixels as
	// such a file of depth 16, 24 or 32 holds it.
	static constexpr uint32 TGAHeaderBytes = 18;
	static void makeTGAHeader(uint8* header, uint32 width, uint32 height, uint32 depth, bool grey, bool upsideDown);
	static void makeTGARow(const uint8* rgba, uint32 width, uint32 depth, uint8* row);

	// DDS (DXT1, DXT3, DXT5; stream after "DDS "): 24 for DXTC1, 32 for the others. A refused file
	// leaves the bitmap unchanged.
	uint8 readDDS(IStream& f, uint32 mipMapSkip);
	// Whole-level decoding of every level to RGBA.
	bool decodeDXTC1(bool alpha);
	bool decodeDXTC3();
	bool decodeDXTC5();
	// One texel of a compressed level, as whole-level decoding gives it; defaultColor outside the level.
	CRGBA getDXTCTexel(uint32 x, uint32 y, uint32 numMipMap = 0, CRGBA defaultColor = CRGBA(0, 0, 0, 0)) const;
	// Mirrors the compressed levels (power-of-two images only).
	void flipDXTCLevels(bool vertical);
	enum TDXTCBlock
	{
		DXT1Block,
		DXT3Block,
		DXT5Block
	};
	void flipDXTCMipMap(bool vertical, uint32 mm, TDXTCBlock type);

	// JPEG and PNG: the readers return the depth (0 on failure, bitmap unchanged), the writers false
	// for a format they cannot write. PNG reading starts after the four signature bytes.
	uint8 readJPG(IStream& f);
	bool writeJPG(IStream& f, uint8 quality = 80);
	uint8 readPNG(IStream& f);
	bool writePNG(IStream& f, uint32 depth = 0);

	// Any supported image, chosen by its first four bytes; 0 when not recognised.
	uint8 load(IStream& f, uint32 mipMapSkip = 0);
	// Why the last load or read refused its file (0 or an exception), in a user's words and without
	// the file's name ("TGA: ..."); empty when it read the file or did not say.
	const std::string& getLoadFailure() const { return _LoadFailure; }
	// The size from the header alone; 0 x 0 when unknown. The stream is left at its start.
	static void loadSize(IStream& f, uint32& width, uint32& height);
	static void loadSize(const std::string& path, uint32& width, uint32& height);

	// Pixel-format conversion in place, every level; false (nothing changed) for a conversion not
	// offered or an empty picture. A conversion that fails leaves the bitmap as it was.
	bool convertToType(TPixelFormat type);
	bool convertToRGBA();
	bool convertToLuminance();
	bool convertToAlpha();
	bool convertToAlphaLuminance();
	bool convertToDXTC5();

	// Full 2x2 box-filtered chain of a single-level RGBA bitmap with power-of-two sides.
	void buildMipMaps();
	// Resizes the RGBA picture (linear when enlarging, area-weighted when shrinking); a bitmap that
	// had mipmaps gets a new chain.
	void resample(sint32 nNewWidth, sint32 nNewHeight);
	static void resamplePicture32(const CRGBA* pSrc, CRGBA* pDest, sint32 nSrcWidth, sint32 nSrcHeight,
	                              sint32 nDestWidth, sint32 nDestHeight);
	// Exact halving: each destination pixel is the rounded mean of a 2x2 block.
	static void resamplePicture32Fast(const CRGBA* pSrc, CRGBA* pDest, sint32 nSrcWidth, sint32 nSrcHeight,
	                                  sint32 nDestWidth, sint32 nDestHeight);

	// Copies a clipped rectangle of an RGBA source into this RGBA bitmap.
	void blit(const CBitmap& src, sint32 srcX, sint32 srcY, sint32 srcWidth, sint32 srcHeight, sint32 destX,
	          sint32 destY);
	// Copies the whole source picture to (x, y), in any format of this bitmap (DXTC by blocks,
	// x and y multiples of 4).
	bool blit(const CBitmap* src, sint32 x, sint32 y);
	// This bitmap becomes (factor * Bm1 + (256 - factor) * Bm0) >> 8, per byte.
	void blend(CBitmap& Bm0, CBitmap& Bm1, uint16 factor, bool inputBitmapIsMutable = false);
	void flipHorizontal();
	void flipVertical();
	// Quarter turns; every level is turned (or the chain rebuilt). A compressed bitmap is left as it is.
	void rotateCounterClockwise();
	void rotateQuarterClockwise();
	void rotateQuarterCounterClockwise();
	// One pixel of a level; black outside it.
	CRGBA getPixelColor(sint32 x, sint32 y, uint32 numMipMap = 0) const;
	// Bilinear colour at a texture coordinate of level 0, clamped to [0, 1] or wrapped per axis.
	CRGBAF getColor(float x, float y) const;
	CRGBAF getColor(float x, float y, bool tileU, bool tileV) const;

protected:
	CObjectVector<uint8, false> _Data[MAX_MIPMAP];
	uint8 _MipMapCount = 1;
	bool _GreyAsAlpha = true;
	uint32 _Width = 0;
	uint32 _Height = 0;
	std::string _LoadFailure;

private:
	void makeFromBitPattern(const uint8 bitPattern[1024]);
	uint32 level0DataSize() const;
};

// What a picture the engine does not read is, told by its first bytes (BMP and PCX, the skins of
// several model formats, a colour-mapped or 15-bit TGA, a DDS of other pixels than DXTC blocks, a JPEG that
// starts with no JFIF header), with the way out; empty for any other. Reads the stream from its
// start; a stream that cannot seek tells nothing.
std::string unreadPictureFormat(IStream& picture);

} // namespace VXMISC

#endif

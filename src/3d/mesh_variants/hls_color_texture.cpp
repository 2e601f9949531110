/*
 * Produces recoloured versions of one DXTC5 texture, each mask choosing the area that one colour
 * delta affects. setBitmap stores the compressed levels, then addMask sorts every 4x4 block into
 * outside, full or mixed for that mask. buildColorVersion recolours full blocks through their end
 * colours alone, and decodes, blends and encodes again the blocks that some mask only partly
 * covers. _Texture holds all levels back to back, followed by one bit per block that marks those
 * needing encoding. Block numbers run through the levels in order, and all bit fields share that
 * numbering.
 */
#include "vyx/3d/hls_color_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyx/3d/fast_hls_modifier.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{

// Shared scratch of buildColorVersion: grow-only, one build at a time.
std::vector<uint8> DstTexture;
// Holds 16 decoded colours per block, indexed by block number. Entries survive from earlier
// builds, so a block must be decoded into it before anything blends over it.
std::vector<CRGBA> BlockColors;

// Rounds up to whole 32-bit words and returns bytes: 33 blocks need 2 words, so 8 bytes.
inline uint32 bitFieldSize(uint32 numBlocks)
{
	return ((numBlocks + 31) >> 5) * 4;
}

inline bool testBit(const uint8* field, uint32 b)
{
	return (field[b >> 3] >> (b & 7)) & 1;
}

inline void setBit(uint8* field, uint32 b)
{
	field[b >> 3] = uint8(field[b >> 3] | (1u << (b & 7)));
}

// Partly filled blocks at the right and bottom edges count as whole ones: a 5x4 level has 2 * 1 =
// 2 blocks.
inline uint32 levelBlocks(uint32 w, uint32 h)
{
	return ((w + 3) >> 2) * ((h + 3) >> 2);
}

inline void write16(uint8* p, uint16 v)
{
	p[0] = uint8(v);
	p[1] = uint8(v >> 8);
}

// The factors are 31/255 and 63/255 in 16-bit fixed point, and 0x8000 rounds to nearest. Red 255
// gives (255 * 7967 + 32768) >> 16 = 31. Inputs must lie in 0..255, or a field would spill into
// its neighbour.
inline uint16 pack565(sint32 r, sint32 g, sint32 b)
{
	const uint32 r5 = uint32(r * 7967 + 0x8000) >> 16;
	const uint32 g6 = uint32(g * 16191 + 0x8000) >> 16;
	const uint32 b5 = uint32(b * 7967 + 0x8000) >> 16;
	return uint16((r5 << 11) | (g6 << 5) | b5);
}

// Builds the four-colour palette whatever the order of c0 and c1, as DXTC5 requires. The weights
// 85 and 171 out of 256 approximate one third and two thirds of the way to the second colour.
void palette(uint16 c0, uint16 c1, CRGBA pal[4])
{
	pal[0] = CRGBA(0, 0, 0, 255);
	pal[0].fromRGB565(c0);
	pal[1] = CRGBA(0, 0, 0, 255);
	pal[1].fromRGB565(c1);
	pal[2].blend(pal[0], pal[1], 85);
	pal[3].blend(pal[0], pal[1], 171);
}

// The colour half of a block with both ends recoloured by a delta, indices kept.
void recolorBlock(const uint8* src, uint8* dst, const CHLSColorDelta& delta)
{
	const CFastHLSModifier& hls = CFastHLSModifier::getInstance();
	// The stored lightness and saturation deltas are in half steps, so 20 means a shift of 40 on
	// the 0..255 scale. The hue delta is used unscaled.
	const sint32 dLum = 2 * sint32(delta.DLum), dSat = 2 * sint32(delta.DSat);
	write16(dst, hls.applyHLSMod(readLE16(src), delta.DHue, dLum, dSat));
	write16(dst + 2, hls.applyHLSMod(readLE16(src + 2), delta.DHue, dLum, dSat));
	if (dst != src)
		std::memcpy(dst + 4, src + 4, 4);
}

} // namespace

void CHLSColorTexture::CMask::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(FullBlockIndex);
	f.serial(MixtBlockIndex);
	f.serialCont(Data);
}

void CHLSColorTexture::reset()
{
	_Width = _Height = _NumMipMap = 0;
	_BlockToCompressIndex = 0;
	_Texture.clear();
	_Masks.clear();
}

// Replaces the texture and drops all masks, whose block numbers belong to the former bitmap. Masks
// must therefore be added after this call.
void CHLSColorTexture::setBitmap(const CBitmap& bmp)
{
	const uint32 width = bmp.getWidth(), height = bmp.getHeight(), mmCount = bmp.getMipMapCount();
	vxassert(bmp.getPixelFormat() == CBitmap::DXTC5);
	vxassert(width >= 1 && height >= 1);
	vxassert(mmCount > 1 || width * height == 1);
	reset();
	uint32 totalBytes = 0;
	for (uint32 m = 0; m < mmCount; ++m)
		totalBytes += bmp.getPixels(m).size();
	uint32 blocks = 0;
	// Level sizes halve rounding up, for example 5, 3, 2, 1. The other loops over levels use the
	// same step; if one differed, its block numbers would no longer match.
	for (uint32 m = 0, w = width, h = height; m < mmCount; ++m, w = (w + 1) >> 1, h = (h + 1) >> 1)
		blocks += levelBlocks(w, h);
	// The zeroed tail is the bit field of blocks to encode again; addMask sets its bits.
	_Texture.assign(size_t(totalBytes) + bitFieldSize(blocks), 0);
	uint8* dst = _Texture.data();
	for (uint32 m = 0; m < mmCount; ++m)
	{
		const CObjectVector<uint8, false>& level = bmp.getPixels(m);
		if (level.size())
			std::memcpy(dst, level.getPtr(), level.size());
		dst += level.size();
	}
	_BlockToCompressIndex = totalBytes;
	_Width = width;
	_Height = height;
	_NumMipMap = mmCount;
}

// Reads the mask from the red channel of bmpIn at each level. A first pass classifies the blocks,
// so that the size of the mask data is known before the second pass fills it. A mask whose size
// does not match the texture is dropped without changing anything.
void CHLSColorTexture::addMask(const CBitmap& bmpIn, uint threshold)
{
	CBitmap bmp(bmpIn);
	bmp.convertToType(CBitmap::RGBA);
	bmp.buildMipMaps();
	vxassert(bmp.getWidth() == _Width);
	vxassert(bmp.getHeight() == _Height);
	vxassert(bmp.getMipMapCount() == _NumMipMap);
	if (bmp.getWidth() != _Width || bmp.getHeight() != _Height || bmp.getMipMapCount() < _NumMipMap)
		return;

	// Each block: 0 outside, 1 full, 2 mixed.
	std::vector<uint8> kinds;
	for (uint32 m = 0, w = _Width, h = _Height; m < _NumMipMap; ++m, w = (w + 1) >> 1, h = (h + 1) >> 1)
	{
		const uint8* pix = bmp.getPixels(m).getPtr();
		for (uint32 by = 0; by < (h + 3) >> 2; ++by)
			for (uint32 bx = 0; bx < (w + 3) >> 2; ++bx)
			{
				// The pixels of the level the block covers.
				const uint32 bw = std::min(w - bx * 4, 4u), bh = std::min(h - by * 4, 4u);
				uint32 sum = 0;
				for (uint32 y = 0; y < bh; ++y)
					for (uint32 x = 0; x < bw; ++x)
					{
						uint32 v = pix[4 * ((by * 4 + y) * w + bx * 4 + x)];
						// Snaps nearly black and nearly white values, so that slight noise does
						// not turn a block into a costly mixed one. With a threshold of 15, 14
						// counts as 0 and 241 as 255. This affects the classification only; mixed
						// blocks store the values as read.
						if (v < threshold)
							v = 0;
						else if (v > 255 - threshold)
							v = 255;
						sum += v;
					}
				kinds.push_back(sum == 0 ? 0 : (sum == 255 * bw * bh ? 1 : 2));
			}
	}
	const uint32 numTotalBlock = uint32(kinds.size());
	const uint32 numMixtBlock = uint32(std::count(kinds.begin(), kinds.end(), uint8(2)));
	const uint32 bitDataSize = bitFieldSize(numTotalBlock);

	CMask mask;
	// Layout: 16 weight bytes per mixed block, then the bit field of full blocks, then that of
	// mixed blocks. With 3 mixed blocks the fields start at byte 48.
	mask.Data.assign(size_t(numMixtBlock) * 16 + 2 * bitDataSize, 0);
	mask.FullBlockIndex = numMixtBlock * 16;
	mask.MixtBlockIndex = numMixtBlock * 16 + bitDataSize;
	uint32 bitId = 0, mixtBlockId = 0;
	for (uint32 m = 0, w = _Width, h = _Height; m < _NumMipMap; ++m, w = (w + 1) >> 1, h = (h + 1) >> 1)
	{
		const uint8* pix = bmp.getPixels(m).getPtr();
		for (uint32 by = 0; by < (h + 3) >> 2; ++by)
			for (uint32 bx = 0; bx < (w + 3) >> 2; ++bx, ++bitId)
			{
				const uint32 bw = std::min(w - bx * 4, 4u), bh = std::min(h - by * 4, 4u);
				vxassert(bitId < numTotalBlock);
				if (kinds[bitId] == 1)
					setBit(&mask.Data[mask.FullBlockIndex], bitId);
				else if (kinds[bitId] == 2)
				{
					vxassert(mixtBlockId < numMixtBlock);
					uint8* values = &mask.Data[size_t(mixtBlockId++) * 16];
					// Rows are always 4 bytes apart, even in a block cut by the level's edge. The
					// positions outside the level keep weight 0, so blending leaves them alone.
					for (uint32 y = 0; y < bh; ++y)
						for (uint32 x = 0; x < bw; ++x)
							values[x + 4 * y] = pix[4 * ((by * 4 + y) * w + bx * 4 + x)];
					setBit(&mask.Data[mask.MixtBlockIndex], bitId);
				}
			}
	}
	vxassert(bitDataSize == _Texture.size() - _BlockToCompressIndex);
	if (bitDataSize != _Texture.size() - _BlockToCompressIndex)
		return;
	// A block that is mixed in at least one mask must be encoded again, so the bits are merged
	// over all masks.
	for (uint32 i = 0; i < bitDataSize; ++i)
		_Texture[_BlockToCompressIndex + i] |= mask.Data[mask.MixtBlockIndex + i];
	_Masks.push_back(std::move(mask));
}

void CHLSColorTexture::decodeColorBlock(const uint8* block, CRGBA colors[16])
{
	CRGBA pal[4];
	palette(readLE16(block), readLE16(block + 2), pal);
	const uint32 indices = readLE32(block + 4);
	// Each pixel has a 2-bit palette index, the first pixel in the lowest bits.
	for (uint32 p = 0; p < 16; ++p)
		colors[p] = pal[(indices >> (2 * p)) & 3];
}

// Fits a line through the 16 colours, takes its two extremes as end colours and gives each pixel
// the nearest palette entry. The ends are written with the minimum first, which is fine in DXTC5
// because their order does not select a mode there.
void CHLSColorTexture::encodeColorBlock(const CRGBA colors[16], uint8* block)
{
	sint32 mean[3] = {0, 0, 0};
	for (uint32 p = 0; p < 16; ++p)
		mean[0] += colors[p].R, mean[1] += colors[p].G, mean[2] += colors[p].B;
	for (sint32& m : mean)
		m >>= 4;
	sint32 diff[16][3];
	for (uint32 p = 0; p < 16; ++p)
	{
		diff[p][0] = sint32(colors[p].R) - mean[0];
		diff[p][1] = sint32(colors[p].G) - mean[1];
		diff[p][2] = sint32(colors[p].B) - mean[2];
	}
	static const sint32 W[3] = {77, 143, 36};
	sint64 cov[3][3];
	for (uint32 i = 0; i < 3; ++i)
		for (uint32 j = 0; j < 3; ++j)
		{
			sint64 sum = 0;
			// Both channel weights go into each product. Dividing a row by the column weights
			// further down leaves the row's own weight as a common factor, which the normalization
			// removes.
			for (uint32 p = 0; p < 16; ++p)
				sum += sint64(diff[p][i]) * diff[p][j] * ((W[i] * W[j]) >> 4);
			cov[i][j] = sum;
		}
	// The covariance row with the largest absolute sum serves as an estimate of the main colour
	// direction, which avoids an eigenvector search. On a tie the first row stays.
	uint32 row = 0;
	sint64 best = -1;
	for (uint32 i = 0; i < 3; ++i)
	{
		const sint64 s = std::llabs(cov[i][0]) + std::llabs(cov[i][1]) + std::llabs(cov[i][2]);
		if (s > best)
			best = s, row = i;
	}
	float axis[3] = {float(cov[row][0]) / 77.f, float(cov[row][1]) / 143.f, float(cov[row][2]) / 36.f};
	const float norm = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
	// Sixteen equal colours give a zero axis. The division is skipped, both extremes stay 0, and
	// both end colours become the mean.
	if (norm > 0)
		for (float& a : axis)
			a /= norm;
	sint32 A[3];
	for (uint32 i = 0; i < 3; ++i)
		A[i] = sint32(std::floor(axis[i] * 65536.f));
	sint32 tmin = 0, tmax = 0;
	for (uint32 p = 0; p < 16; ++p)
	{
		// The axis has 16 fractional bits and at most unit length, so the sum stays near 255 *
		// 1.74 * 65536, about 29 million, and fits 32 bits.
		const sint32 t = diff[p][0] * A[0] + diff[p][1] * A[1] + diff[p][2] * A[2];
		if (p == 0 || t < tmin)
			tmin = t;
		if (p == 0 || t > tmax)
			tmax = t;
	}
	sint32 emin[3], emax[3];
	for (uint32 i = 0; i < 3; ++i)
	{
		// t and A each carry 16 fractional bits, 32 in the product; the shifts by 12 and 20 remove
		// them in two steps.
		emin[i] = std::clamp<sint32>(mean[i] + sint32((sint64(tmin >> 12) * A[i]) >> 20), 0, 255);
		emax[i] = std::clamp<sint32>(mean[i] + sint32((sint64(tmax >> 12) * A[i]) >> 20), 0, 255);
	}
	const uint16 c0 = pack565(emin[0], emin[1], emin[2]);
	const uint16 c1 = pack565(emax[0], emax[1], emax[2]);
	write16(block, c0);
	write16(block + 2, c1);
	CRGBA pal[4];
	palette(c0, c1, pal);
	uint32 indices = 0;
	for (uint32 p = 0; p < 16; ++p)
	{
		uint32 bestIndex = 0;
		sint32 bestDist = 0;
		for (uint32 k = 0; k < 4; ++k)
		{
			const sint32 dr = sint32(colors[p].R) - pal[k].R, dg = sint32(colors[p].G) - pal[k].G,
			             db = sint32(colors[p].B) - pal[k].B;
			const sint32 d = dr * dr + dg * dg + db * db;
			// The strict comparison keeps the lowest index on a tie, so a block of one colour gets
			// index 0 throughout.
			if (k == 0 || d < bestDist)
				bestDist = d, bestIndex = k;
		}
		indices |= bestIndex << (2 * p);
	}
	block[4] = uint8(indices), block[5] = uint8(indices >> 8), block[6] = uint8(indices >> 16),
	block[7] = uint8(indices >> 24);
}

// Needs one delta per mask, in the order the masks were added. Work happens in the shared scratch
// arrays, and the alpha halves of the blocks pass through unchanged.
void CHLSColorTexture::buildColorVersion(const CHLSColorDelta* deltas, CBitmap& out) const
{
	const uint32 blocks = numBlocks();
	// The scratch may be larger than this texture needs, so the end of valid data is
	// _BlockToCompressIndex and not the vector's size.
	DstTexture.resize(std::max<size_t>(DstTexture.size(), _BlockToCompressIndex));
	if (_BlockToCompressIndex)
		std::memcpy(DstTexture.data(), _Texture.data(), _BlockToCompressIndex);
	BlockColors.resize(std::max<size_t>(BlockColors.size(), size_t(blocks) * 16));
	const uint8* src = _Texture.data();
	uint8* dst = DstTexture.data();
	const uint8* compress = src + _BlockToCompressIndex;

	// Blocks to encode again start from their original colours, so parts that no mask covers keep
	// them.
	for (uint32 b = 0; b < blocks; ++b)
		if (testBit(compress, b))
			decodeColorBlock(src + size_t(b) * 16 + 8, &BlockColors[size_t(b) * 16]);

	for (uint32 i = 0; i < _Masks.size(); ++i)
	{
		const CMask& mask = _Masks[i];
		const CHLSColorDelta& delta = deltas[i];
		const uint8* full = mask.Data.data() + mask.FullBlockIndex;
		const uint8* mixt = mask.Data.data() + mask.MixtBlockIndex;
		const uint8* values = mask.Data.data();
		for (uint32 b = 0; b < blocks; ++b)
		{
			if (testBit(full, b))
			{
				uint8* block = dst + size_t(b) * 16 + 8;
				// Recolours from the source and not from the result so far, so where two masks
				// fully cover a block, the later one wins instead of adding its delta.
				recolorBlock(src + size_t(b) * 16 + 8, block, delta);
				// The decoded copy lets a later mask that covers this block partly blend over the
				// new colours.
				decodeColorBlock(block, &BlockColors[size_t(b) * 16]);
			}
			if (testBit(mixt, b))
			{
				uint8 temp[8];
				recolorBlock(src + size_t(b) * 16 + 8, temp, delta);
				CRGBA recolored[16];
				decodeColorBlock(temp, recolored);
				CRGBA* colors = &BlockColors[size_t(b) * 16];
				for (uint32 p = 0; p < 16; ++p)
					colors[p].blendRGB(CRGBA(colors[p]), recolored[p], values[p]);
				// Weights are stored for mixed blocks only, so the pointer moves on only here.
				// This loop must visit blocks in the order addMask stored them.
				values += 16;
			}
		}
	}

	// Replaces the colour half of every marked block, including one that a full mask has already
	// written to dst.
	for (uint32 b = 0; b < blocks; ++b)
		if (testBit(compress, b))
			encodeColorBlock(&BlockColors[size_t(b) * 16], dst + size_t(b) * 16 + 8);

	out.reset(CBitmap::DXTC5);
	out.resize(sint32(_Width), sint32(_Height), CBitmap::DXTC5);
	const uint8* dstPtr = dst;
	for (uint32 m = 0, w = _Width, h = _Height; m < _NumMipMap; ++m, w = (w + 1) >> 1, h = (h + 1) >> 1)
	{
		out.resizeMipMap(m, sint32(w), sint32(h));
		CObjectVector<uint8, false>& level = out.getPixels(m);
		if (level.size())
			std::memcpy(level.getPtr(), dstPtr, level.size());
		dstPtr += level.size();
	}
	vxassert(dstPtr == dst + _BlockToCompressIndex);
	out.setMipMapCount(uint8(_NumMipMap));
}

void CHLSColorTexture::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(_Width);
	f.serial(_Height);
	f.serial(_NumMipMap);
	f.serial(_BlockToCompressIndex);
	f.serialCont(_Texture);
	f.serialCont(_Masks);
	if (f.isReading())
		checkRead(f);
}

void CHLSColorTexture::checkRead(const IStream& f) const
{
	auto refuse = [&f](const char* what) { throw EInvalidDataStream(f, std::string("HLS colour texture: ") + what); };
	if (_NumMipMap == 0)
	{
		// An empty texture, as reset leaves it.
		if (_Width || _Height || _BlockToCompressIndex || !_Texture.empty() || !_Masks.empty())
			refuse("no level but data");
		return;
	}
	if (_Width == 0 || _Height == 0 || _NumMipMap > CBitmap::MAX_MIPMAP)
		refuse("bad size or level count");
	// Counts the levels down to 1x1, rounding up as elsewhere: a longer side of 5 goes 5, 3, 2, 1
	// and allows 4 levels.
	uint32 chain = 1;
	for (uint32 s = std::max(_Width, _Height); s > 1; s = (s + 1) >> 1)
		++chain;
	if (_NumMipMap > chain)
		refuse("more levels than the chain down to 1x1");
	// Every level in 16-byte blocks, as the bitmap levels are stored; stop once past the data.
	uint64 blocks = 0;
	for (uint32 m = 0, w = _Width, h = _Height; m < _NumMipMap; ++m, w = (w + 1) >> 1, h = (h + 1) >> 1)
	{
		blocks += uint64((w + 3) >> 2) * ((h + 3) >> 2);
		if (blocks * 16 > _Texture.size())
			refuse("levels larger than the data");
	}
	if (blocks * 16 != _BlockToCompressIndex)
		refuse("level sizes do not match the data");
	const uint32 bits = bitFieldSize(uint32(blocks));
	if (_Texture.size() != size_t(_BlockToCompressIndex) + bits)
		refuse("bad block bit field size");
	const uint8* compress = _Texture.data() + _BlockToCompressIndex;
	for (const CMask& mask : _Masks)
	{
		const size_t size = mask.Data.size();
		// Each start is compared with the size before the subtraction, because the unsigned
		// difference would wrap if the start lay beyond the end.
		if (mask.FullBlockIndex > size || size - mask.FullBlockIndex < bits || mask.MixtBlockIndex > size ||
		    size - mask.MixtBlockIndex < bits)
			refuse("mask bit field outside its data");
		const uint8* mixt = mask.Data.data() + mask.MixtBlockIndex;
		uint64 mixed = 0;
		for (uint32 b = 0; b < blocks; ++b)
			if (testBit(mixt, b))
			{
				// buildColorVersion decodes only marked blocks, so a mixed block without its mark
				// would be blended over leftover scratch colours.
				if (!testBit(compress, b))
					refuse("mixed block not marked for compression");
				++mixed;
			}
		// The weights sit ahead of both bit fields, so 16 bytes per mixed block must fit before
		// whichever field starts first.
		if (mixed * 16 > std::min<size_t>(mask.FullBlockIndex, mask.MixtBlockIndex))
			refuse("mask values outside its data");
	}
}

} // namespace VX3D

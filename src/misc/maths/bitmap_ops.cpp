// Pixel operations on bitmaps: blit, blend, flips, quarter turns and colour queries.
#include <emmintrin.h>

#include <cmath>

#include "vyx/misc/bitmap.h"
#include "vyx/misc/debug.h"

namespace VXMISC
{

namespace
{

// Copies, blends, mirrors, turns and samples bitmaps, mostly on level 0. Operations check format
// and buffer size first and return without drawing when these do not fit. The RGBA flips and
// quarter turns change level 0, drop the smaller levels and have buildMipMaps make them again,
// while rotateCounterClockwise turns the existing levels one by one. Filtered colour queries
// gather four neighbouring pixels, through getPixelColor for RGBA and DXTC, and weight them.
typedef CObjectVector<uint8, false> TLevel;

bool isDXTCFormat(CBitmap::TPixelFormat f)
{
	return f == CBitmap::DXTC1 || f == CBitmap::DXTC1Alpha || f == CBitmap::DXTC3 || f == CBitmap::DXTC5;
}

// Level 0 holds at least the picture's pixels.
bool holdsPicture(const CBitmap& bm, uint32 bytesPerPixel)
{
	// Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0 and pass.
	return uint64(bm.getWidth()) * bm.getHeight() * bytesPerPixel <= bm.getPixels(0).size();
}

// Turns w x h pixels of bpp bytes: dest(x', y') in a picture h wide from src(x, y).
// clockwise: (x, y) -> (h - 1 - y, x); otherwise (x, y) -> (y, w - 1 - x).
void turn(const uint8* src, uint8* dst, uint32 w, uint32 h, uint32 bpp, bool clockwise)
{
	for (uint32 y = 0; y < h; ++y)
		for (uint32 x = 0; x < w; ++x)
		{
			// A 3 x 2 picture becomes 2 x 3, so destination rows are h pixels long. Its pixel (0,
			// 0) lands on (1, 0) clockwise and on (0, 2) otherwise.
			const uint32 nx = clockwise ? h - 1 - y : y;
			const uint32 ny = clockwise ? x : w - 1 - x;
			std::memcpy(dst + (size_t(ny) * h + nx) * bpp, src + (size_t(y) * w + x) * bpp, bpp);
		}
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Blit

void CBitmap::blit(const CBitmap& src, sint32 srcX, sint32 srcY, sint32 srcWidth, sint32 srcHeight, sint32 destX,
                   sint32 destY)
{
	vxassert(PixelFormat == RGBA);
	vxassert(src.PixelFormat == RGBA);
	if (PixelFormat != RGBA || src.PixelFormat != RGBA || !holdsPicture(*this, 4) || !holdsPicture(src, 4))
		return;
	// 64-bit so that extreme arguments cannot overflow.
	sint64 sx = srcX, sy = srcY, sw = srcWidth, sh = srcHeight, dx = destX, dy = destY;
	const sint64 srcW = src.getWidth(), srcH = src.getHeight(), dstW = getWidth(), dstH = getHeight();
	// Clips one axis against both pictures, moving the source and destination starts together so
	// that pixels keep their pairing. It returns false when nothing is left.
	auto clipAxis = [](sint64& s, sint64& size, sint64& d, sint64 srcSide, sint64 dstSide)
	{
		// A start of -2 with size 5 and destination 0 becomes start 0, size 3, destination 2.
		if (s < 0)
		{
			size += s;
			d -= s;
			s = 0;
			if (size < 1)
				return false;
		}
		if (s + size > srcSide)
		{
			size = srcSide - s;
			if (size < 1)
				return false;
		}
		// The mirror case: destination -3 with size 10 and source 0 becomes destination 0, size 7,
		// source 3. The source end was clipped before, and moving the start by what the size loses
		// keeps that end where it is.
		if (d < 0)
		{
			size += d;
			s -= d;
			d = 0;
			if (size < 1)
				return false;
		}
		if (d + size > dstSide)
		{
			size = dstSide - d;
			if (size < 1)
				return false;
		}
		return size >= 1;
	};
	if (!clipAxis(sx, sw, dx, srcW, dstW) || !clipAxis(sy, sh, dy, srcH, dstH))
		return;
	const uint8* s = src.getPixels(0).getPtr();
	uint8* d = _Data[0].getPtr();
	for (sint64 row = 0; row < sh; ++row)
		std::memcpy(d + (size_t(dy + row) * size_t(dstW) + size_t(dx)) * 4,
		            s + (size_t(sy + row) * size_t(srcW) + size_t(sx)) * 4, size_t(sw) * 4);
}

// Copies the whole level 0 of src to (x, y), clipped to this bitmap. A picture that falls entirely
// outside counts as success; false means a null source, formats that differ or cannot be copied, a
// DXTC position off the block grid, or a level too small for its size.
bool CBitmap::blit(const CBitmap* src, sint32 x, sint32 y)
{
	if (src == nullptr)
		return false;
	vxassert(this->PixelFormat == src->PixelFormat);
	if (PixelFormat != src->PixelFormat)
		return false;
	const bool dxtc = isDXTCFormat(PixelFormat);
	if (dxtc)
	{
		vxassert(!(x & 3 || y & 3));
		// DXTC data is copied in blocks of 4 x 4 pixels, so the position must be a multiple of 4.
		// Negative multiples pass as well: -4 & 3 is 0.
		if ((x & 3) || (y & 3))
			return false;
	}
	vxassert(PixelFormat != DonTKnow);
	// Also keeps the bitPerPixels lookup below within the table.
	if (PixelFormat >= ModeCount)
		return false;

	// (ox, oy) is the first source pixel and (px, py) the first destination pixel, in 64 bits so
	// that sums with large sides do not overflow. With x = -4 and a source 8 wide, ox becomes 4,
	// px 0 and w 4.
	sint64 w = src->_Width, h = src->_Height, ox = 0, oy = 0, px = x, py = y;
	const sint64 thisW = _Width, thisH = _Height;
	if (px < 0)
	{
		w += px;
		if (w < 1)
			return true;
		ox = -px;
		px = 0;
	}
	if (py < 0)
	{
		h += py;
		if (h < 1)
			return true;
		oy = -py;
		py = 0;
	}
	if (px + w - 1 >= thisW)
	{
		w = thisW - px;
		if (w < 1)
			return true;
	}
	if (py + h - 1 >= thisH)
		h = thisH - py;
	if (h < 1)
		return true;

	uint32 unit;
	sint64 srcStride, dstStride;
	if (dxtc)
	{
		// Whole blocks; a side that is not a multiple of 4 still has its last partial block.
		unit = (PixelFormat == DXTC1 || PixelFormat == DXTC1Alpha) ? 8 : 16;
		// From here on positions, sizes and strides count blocks instead of pixels: a width of 6
		// becomes 2 blocks. The starts are multiples of 4, so their division is exact.
		w = (w + 3) / 4;
		h = (h + 3) / 4;
		ox /= 4;
		oy /= 4;
		px /= 4;
		py /= 4;
		srcStride = (sint64(src->_Width) + 3) / 4;
		dstStride = (thisW + 3) / 4;
		w = std::min(w, dstStride - px);
		w = std::min(w, srcStride - ox);
		h = std::min(h, (thisH + 3) / 4 - py);
		h = std::min(h, (sint64(src->_Height) + 3) / 4 - oy);
	}
	else
	{
		unit = bitPerPixels[PixelFormat] / 8;
		srcStride = src->_Width;
		dstStride = thisW;
	}
	if (w < 1 || h < 1)
		return true;
	const TLevel& from = src->_Data[0];
	TLevel& to = _Data[0];
	// Both levels must hold every unit touched.
	if (uint64((oy + h - 1) * srcStride + ox + w) * unit > from.size() ||
	    uint64((py + h - 1) * dstStride + px + w) * unit > to.size())
		return false;
	// For DXTC one pass copies a row of blocks, which is four pixel rows.
	for (sint64 row = 0; row < h; ++row)
		std::memcpy(to.getPtr() + size_t((py + row) * dstStride + px) * unit,
		            from.getPtr() + size_t((oy + row) * srcStride + ox) * unit, size_t(w) * unit);
	return true;
}

// ---------------------------------------------------------------------------------------------
// Blend

void CBitmap::blend(CBitmap& Bm0, CBitmap& Bm1, uint16 factor, bool inputBitmapIsMutable)
{
	// The weight runs to 256, not 255, so that both ends are exact: 0 gives Bm0 and 256 gives Bm1.
	vxassert(factor <= 256);
	vxassert(Bm0._Width != 0 && Bm0._Height != 0 && Bm1._Width != 0 && Bm1._Height != 0);
	vxassert(Bm0._Width == Bm1._Width);
	vxassert(Bm0._Height == Bm1._Height);
	if (factor > 256 || Bm0._Width == 0 || Bm0._Height == 0 || Bm0._Width != Bm1._Width || Bm0._Height != Bm1._Height)
		return;

	CBitmap copy0, copy1;
	CBitmap* src0 = &Bm0;
	CBitmap* src1 = &Bm1;
	// Redirects the source pointer to a converted local copy unless the caller allows the input
	// itself to be converted. An input that is RGBA already is used directly.
	auto toRGBA = [&](CBitmap*& bm, CBitmap& copy)
	{
		if (bm->PixelFormat == RGBA)
			return true;
		if (!inputBitmapIsMutable)
		{
			copy = *bm;
			bm = &copy;
		}
		return bm->convertToRGBA();
	};
	if (!toRGBA(src0, copy0) || !toRGBA(src1, copy1))
		return;
	if (!holdsPicture(*src0, 4) || !holdsPicture(*src1, 4))
		return;
	const uint32 width = src0->_Width, height = src0->_Height;
	// A bitmap blended into itself already has the right size and format, and is not resized while
	// its pixels are still to be read. Blending in place works because an output byte depends just
	// on the input bytes at the same index.
	if (this != src0 && this != src1)
		resize(sint32(width), sint32(height), RGBA, true);

	const size_t bytes = size_t(width) * height * 4;
	// Taken after the resize, which may change this bitmap's buffer.
	const uint8* b0 = src0->_Data[0].getPtr();
	const uint8* b1 = src1->_Data[0].getPtr();
	uint8* out = _Data[0].getPtr();
	// The weights add up to 256, so the shift by 8 divides by their sum. With factor 64, bytes 100
	// and 200 give (192 * 100 + 64 * 200) >> 8 = 125.
	const uint32 f1 = factor, f0 = 256u - factor;
	size_t i = 0;
	if (MMXAvailable.load(std::memory_order_relaxed))
	{
		// Sixteen bytes at a time in 16-bit lanes: the same formula, so the same bytes.
		const __m128i zero = _mm_setzero_si128();
		// The weighted sum is at most 255 * 256 = 65280, which fits an unsigned 16-bit lane. The
		// shift must therefore be the logical one, and the packing never has to saturate.
		const __m128i m0 = _mm_set1_epi16(sint16(f0));
		const __m128i m1 = _mm_set1_epi16(sint16(f1));
		for (; i + 16 <= bytes; i += 16)
		{
			const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b0 + i));
			const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b1 + i));
			const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), m0),
			                                                _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), m1)),
			                                  8);
			const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), m0),
			                                                _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), m1)),
			                                  8);
			_mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
		}
	}
	// Finishes the last bytes short of a group of sixteen, or does the whole picture when the flag
	// is off.
	for (; i < bytes; ++i)
		out[i] = uint8((f1 * b1[i] + f0 * b0[i]) >> 8);
}

// ---------------------------------------------------------------------------------------------
// Flips and turns

void CBitmap::flipHorizontal()
{
	if (PixelFormat != RGBA)
	{
		flipDXTCLevels(false);
		return;
	}
	if (!holdsPicture(*this, 4))
		return;
	const bool hadMipMaps = _MipMapCount > 1;
	releaseMipMaps();
	uint32* p = reinterpret_cast<uint32*>(_Data[0].getPtr());
	for (uint32 y = 0; y < _Height; ++y)
	{
		uint32* row = p + size_t(y) * _Width;
		// Stopping at half the width keeps pairs from being swapped back; the middle pixel of an
		// odd row stays put.
		for (uint32 x = 0; x < _Width / 2; ++x)
			std::swap(row[x], row[_Width - 1 - x]);
	}
	if (hadMipMaps)
		buildMipMaps();
}

// Mirrors top to bottom by swapping whole rows, with the same handling of other formats and of the
// smaller levels as flipHorizontal.
void CBitmap::flipVertical()
{
	if (PixelFormat != RGBA)
	{
		flipDXTCLevels(true);
		return;
	}
	if (!holdsPicture(*this, 4))
		return;
	const bool hadMipMaps = _MipMapCount > 1;
	releaseMipMaps();
	uint8* p = _Data[0].getPtr();
	const size_t rowBytes = size_t(_Width) * 4;
	for (uint32 y = 0; y < _Height / 2; ++y)
		std::swap_ranges(p + y * rowBytes, p + (y + 1) * rowBytes, p + (_Height - 1 - y) * rowBytes);
	if (hadMipMaps)
		buildMipMaps();
}

// Turns the existing levels themselves instead of rebuilding them, so it also takes uncompressed
// formats other than RGBA.
void CBitmap::rotateCounterClockwise()
{
	// Compressed blocks cannot be turned in place: such a bitmap is left as it is.
	if (isDXTCFormat(PixelFormat) || PixelFormat >= ModeCount)
	{
		vxwarning("rotateCounterClockwise: a bitmap of format %u is not rotated", uint32(PixelFormat));
		return;
	}
	const uint32 bpp = bitPerPixels[PixelFormat] / 8;
	const uint32 count = std::min<uint32>(_MipMapCount, MAX_MIPMAP);
	// Every level is turned aside first, so that a failure changes nothing.
	TLevel turned[MAX_MIPMAP];
	for (uint32 level = 0; level < count; ++level)
	{
		const uint32 w = getWidth(level), h = getHeight(level);
		const TLevel& src = _Data[level];
		if (uint64(w) * h * bpp > src.size())
			return;
		turned[level].resize(src.size());
		if (src.size())
		{
			// The level may be larger than its picture; the bytes past the turned pixels are then
			// zero.
			std::memset(turned[level].getPtr(), 0, src.size());
			turn(src.getPtr(), turned[level].getPtr(), w, h, bpp, false);
		}
	}
	for (uint32 level = 0; level < count; ++level)
		_Data[level].swap(turned[level]);
	// Done after the loops, since the level sizes above are those of the unturned picture.
	std::swap(_Width, _Height);
}

// Shared body of the two quarter turns. data, width and height are the bitmap's own members,
// handed over by the callers, so swapping them here changes bm itself.
static void rotateRGBA(CBitmap& bm, TLevel* data, uint32& width, uint32& height, bool clockwise)
{
	if (bm.PixelFormat != CBitmap::RGBA)
	{
		vxwarning("%s: only an RGBA bitmap is rotated, not format %u",
		          clockwise ? "rotateQuarterClockwise" : "rotateQuarterCounterClockwise", uint32(bm.PixelFormat));
		return;
	}
	if (!holdsPicture(bm, 4))
		return;
	// Filled before the bitmap is touched, so a failed allocation leaves picture and levels
	// intact.
	TLevel turned;
	turned.resize(data[0].size());
	if (data[0].size())
		turn(data[0].getPtr(), turned.getPtr(), width, height, 4, clockwise);
	const bool hadMipMaps = bm.getMipMapCount() > 1;
	bm.releaseMipMaps();
	data[0].swap(turned);
	std::swap(width, height);
	// Must follow the swap of the sides, which buildMipMaps reads.
	if (hadMipMaps)
		bm.buildMipMaps();
}

void CBitmap::rotateQuarterClockwise()
{
	rotateRGBA(*this, _Data, _Width, _Height, true);
}

// Unlike rotateCounterClockwise, this accepts RGBA alone and rebuilds the smaller levels from the
// turned level 0.
void CBitmap::rotateQuarterCounterClockwise()
{
	rotateRGBA(*this, _Data, _Width, _Height, false);
}

// ---------------------------------------------------------------------------------------------
// Colour queries

CRGBA CBitmap::getPixelColor(sint32 x, sint32 y, uint32 numMipMap) const
{
	if (numMipMap >= MAX_MIPMAP)
		return CRGBA::Black;
	const uint32 w = getWidth(numMipMap), h = getHeight(numMipMap);
	switch (PixelFormat)
	{
		case RGBA:
		{
			// As unsigned values negative coordinates become huge, -1 turning into 4294967295, so
			// one comparison rejects both sides.
			if (w == 0 || uint32(x) >= w || uint32(y) >= h)
				return CRGBA::Black;
			const size_t at = (size_t(uint32(y)) * w + uint32(x)) * 4;
			const TLevel& level = _Data[numMipMap];
			// A level that was not filled, or is shorter than its size implies, reads as black.
			if (at + 4 > level.size())
				return CRGBA::Black;
			const uint8* p = level.getPtr() + at;
			return CRGBA(p[0], p[1], p[2], p[3]);
		}
		case DXTC1:
		case DXTC1Alpha:
		case DXTC3:
		case DXTC5:
			return getDXTCTexel(uint32(x), uint32(y), numMipMap, CRGBA::Black);
		default:
			vxassert(false);
			return CRGBA::Black;
	}
}

CRGBAF CBitmap::getColor(float x, float y) const
{
	return getColor(x, y, false, false);
}

// Bilinear sampling at (x, y), where 0 to 1 spans the picture. A tiled axis wraps around, an
// untiled one is clamped to the edge pixels. Formats it does not sample, and empty pictures, give
// transparent black.
CRGBAF CBitmap::getColor(float x, float y, bool tileU, bool tileV) const
{
	const uint32 w = getWidth(0), h = getHeight(0);
	if (w == 0 || h == 0)
		return CRGBAF(0, 0, 0, 0);
	if (PixelFormat == AlphaLuminance || PixelFormat == DsDt || PixelFormat >= ModeCount)
		return CRGBAF(0, 0, 0, 0);

	// Sample cells and weight on one axis.
	auto axis = [](float v, uint32 side, bool tile, uint32& c0, uint32& c1, float& t)
	{
		if (!tile)
		{
			// Written as a negation so that NaN is clamped to 0 too.
			if (!(v >= 0.f))
				v = 0.f;
			if (v > 1.f)
				v = 1.f;
			// 0 and 1 fall exactly on the first and last pixel. With side 4, v = 0.5 gives f =
			// 1.5, so cells 1 and 2 at weight 0.5. The last cell has itself as neighbour.
			const float f = float(side - 1) * v;
			c0 = uint32(std::floor(f));
			if (c0 > side - 1)
				c0 = side - 1;
			c1 = c0 == side - 1 ? c0 : c0 + 1;
			t = f - float(c0);
			return;
		}
		// Scaled by the full side, so that 1 wraps back to pixel 0. With side 4, v = -0.125 gives
		// f = -0.5 and n = -1, which wraps to cell 3 with neighbour 0 and weight 0.5.
		const double f = std::isfinite(v) ? double(side) * double(v) : 0.0;
		const double n = std::floor(f);
		double m = std::fmod(n, double(side));
		// fmod keeps the sign of n, so a negative remainder is moved up into the range.
		if (m < 0)
			m += double(side);
		c0 = uint32(m) % side;
		c1 = (c0 + 1) % side;
		t = float(f - n);
	};
	uint32 x0, x1, y0, y1;
	float tx, ty;
	axis(x, w, tileU, x0, x1, tx);
	axis(y, h, tileV, y0, y1, ty);

	const uint32 channels = (PixelFormat == RGBA || isDXTCFormat(PixelFormat)) ? 4 : 1;
	float c[4][4];
	// The corner order must match the weights below: x varies first, then y.
	const uint32 xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
	for (int i = 0; i < 4; ++i)
	{
		if (PixelFormat == RGBA || isDXTCFormat(PixelFormat))
		{
			const CRGBA p = getPixelColor(sint32(xs[i]), sint32(ys[i]), 0);
			c[i][0] = p.R;
			c[i][1] = p.G;
			c[i][2] = p.B;
			c[i][3] = p.A;
		}
		else
		{
			const size_t at = size_t(ys[i]) * w + xs[i];
			c[i][0] = at < _Data[0].size() ? float(_Data[0][uint32(at)]) : 0.f;
		}
	}
	float r[4];
	for (uint32 k = 0; k < channels; ++k)
	{
		float v = c[0][k] * (1 - tx) * (1 - ty) + c[1][k] * tx * (1 - ty) + c[2][k] * (1 - tx) * ty + c[3][k] * tx * ty;
		if (v < 0.f)
			v = 0.f;
		if (v > 255.f)
			v = 255.f;
		r[k] = v;
	}
	if (channels == 4)
		return CRGBAF(r[0] / 255.f, r[1] / 255.f, r[2] / 255.f, r[3] / 255.f);
	// Luminance becomes an opaque grey, while the remaining one-byte format becomes white with the
	// sample as alpha.
	const float v = r[0] / 255.f;
	if (PixelFormat == Luminance)
		return CRGBAF(v, v, v, 1.f);
	return CRGBAF(1.f, 1.f, 1.f, v);
}

} // namespace VXMISC

// Mipmap chains and resampling of RGBA pictures.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vyx/misc/bitmap.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"

namespace VXMISC
{

namespace
{

// Builds the smaller levels of an RGBA bitmap and resizes its picture. CBitmap::resample checks
// the request, fills a separate level through resamplePicture32, swaps it in and then rebuilds the
// chain if there was one. resamplePicture32 sends exact halvings to the integer path of
// resamplePicture32Fast. Other sizes go through float colours, rows first and then columns, with
// resampleLine doing both passes. New levels are filled in local buffers and swapped into _Data at
// the end, so an allocation that throws leaves the bitmap as it was.
typedef CObjectVector<uint8, false> TLevel;

// Multiplies in 64 bits and throws when the byte count does not fit the uint32 it returns: 32768 x
// 32768 pixels of 4 bytes make 2^32, one too many.
uint32 checkedBytes(uint64 pixels, uint32 bytesPerPixel)
{
	const uint64 bytes = pixels * bytesPerPixel;
	if (bytes > 0xffffffffu)
		throw EReallocationFailed();
	return uint32(bytes);
}

CRGBAF toFloat(const CRGBA& c)
{
	return CRGBAF(c.R / 255.f, c.G / 255.f, c.B / 255.f, c.A / 255.f);
}

template <class TReal> CRGBAF scaled(const CRGBAF& c, TReal f)
{
	return CRGBAF(float(c.R * f), float(c.G * f), float(c.B * f), float(c.A * f));
}

// One line of n source samples (stride apart) resampled into m destination samples.
template <class TStep>
void resampleLine(const CRGBAF* src, sint32 srcStride, sint32 n, CRGBAF* dst, sint32 dstStride, sint32 m, bool isX)
{
	if (m == n)
	{
		for (sint32 i = 0; i < n; ++i)
			dst[ptrdiff_t(i) * dstStride] = src[ptrdiff_t(i) * srcStride];
		return;
	}
	// The summed step can pass the last sample on long lines: it is read instead.
	auto at = [&](sint32 i) -> const CRGBAF& { return src[ptrdiff_t(std::min(i, n - 1)) * srcStride]; };
	if (m > n)
	{
		// Enlarging is linear interpolation with sample centres at i + 0.5. For n = 2 and m = 4
		// the step is 0.5 and samples A, B become A, A, (A + B) / 2, B.
		const TStep d = TStep(n) / TStep(m);
		TStep p = 0;
		for (sint32 k = 0; k < m; ++k, p += d)
		{
			const sint32 i = sint32(std::floor(p));
			const TStep t = p - TStep(i);
			const TStep fVirgule = t;
			vxassert(fVirgule>=0.f);
			CRGBAF r;
			// Left of the centre the blend partner is the previous sample, right of it the next
			// one. The two weights add up to 1, and at either end of the line, where there is no
			// partner, the sample is taken whole.
			if (t < TStep(0.5))
			{
				if (p < 1)
					r = at(i);
				else
					r = scaled(at(i), t + TStep(0.5)) + scaled(at(i - 1), TStep(0.5) - t);
			}
			else
			{
				if (p >= TStep(n - 1))
					r = at(i);
				else
					r = scaled(at(i), TStep(1.5) - t) + scaled(at(i + 1), t - TStep(0.5));
			}
			dst[ptrdiff_t(k) * dstStride] = r;
		}
		return;
	}
	// Shrinking averages the d source samples each destination sample covers, with partial samples
	// weighted by the part covered. For n = 3 and m = 2, d is 1.5: the first result is (s0 + 0.5 *
	// s1) / 1.5, the second (0.5 * s1 + s2) / 1.5.
	const double d = double(n) / double(m);
	if (isX)
	{
		const double fXdelta = d;
		vxassert(fXdelta>1.f);
	}
	else
	{
		const double fYdelta = d;
		vxassert(fYdelta>1.f);
	}
	double p = 0;
	for (sint32 k = 0; k < m; ++k)
	{
		const double end = p + d;
		CRGBAF acc(0, 0, 0, 0);
		// The test against n ends the last window when rounding puts its end slightly past the
		// line.
		while (p < end && sint32(p) != n)
		{
			const double next = std::min(std::floor(p) + 1, end);
			acc += scaled(at(sint32(std::floor(p))), next - p);
			p = next;
		}
		p = end;
		dst[ptrdiff_t(k) * dstStride] = scaled(acc, 1.0 / d);
	}
}

uint8 toByte(float v)
{
	// Truncated toward zero; the weights keep v within [0, 1].
	const float b = v * 255.f;
	// Written as a negation so that NaN also gives 0.
	if (!(b > 0.f))
		return 0;
	if (b >= 255.f)
		return 255;
	return uint8(b);
}

} // namespace

void CBitmap::buildMipMaps()
{
	// Works from a single level with power of two sides, so a side above 1 halves exactly; a
	// bitmap that already has a chain is left alone.
	if (PixelFormat != RGBA || _MipMapCount != 1 || !isPowerOf2(sint32(_Width)) || !isPowerOf2(sint32(_Height)))
		return;
	if (uint64(_Width) * _Height * 4 > _Data[0].size())
		return;
	// Built aside: a failed allocation leaves the single level.
	TLevel levels[MAX_MIPMAP];
	uint32 count = 1;
	uint32 w = _Width, h = _Height;
	const uint8* src = _Data[0].getPtr();
	while ((w > 1 || h > 1) && count < MAX_MIPMAP)
	{
		// Rounding up holds a side at 1 while the other still shrinks: 4 x 1 goes to 2 x 1, then 1
		// x 1.
		const uint32 nw = (w + 1) >> 1, nh = (h + 1) >> 1;
		TLevel& level = levels[count];
		level.resize(checkedBytes(uint64(nw) * nh, 4));
		const uint32 sx = w / nw, sy = h / nh;
		// Along a side that is already 1 the neighbour offset is 0, so the same pixel is counted
		// twice instead of reading outside the level.
		const uint32 e = sx == 2 ? 1 : 0, f = sy == 2 ? 1 : 0;
		uint8* dst = level.getPtr();
		for (uint32 y = 0; y < nh; ++y)
			for (uint32 x = 0; x < nw; ++x)
			{
				const uint8* a = src + (size_t(sy * y) * w + sx * x) * 4;
				const uint8* b = a + e * 4;
				const uint8* c = a + size_t(f) * w * 4;
				const uint8* d = c + e * 4;
				uint8* out = dst + (size_t(y) * nw + x) * 4;
				for (int k = 0; k < 4; ++k)
					out[k] = uint8((a[k] + b[k] + c[k] + d[k] + 2) >> 2);
			}
		// The next level is averaged from this one, not from level 0; its buffer stays alive in
		// levels.
		src = dst;
		w = nw;
		h = nh;
		++count;
	}
	for (uint32 i = 1; i < count; ++i)
		_Data[i].swap(levels[i]);
	_MipMapCount = uint8(count);
}

void CBitmap::resample(sint32 nNewWidth, sint32 nNewHeight)
{
	vxassert(PixelFormat == RGBA);
	if (PixelFormat != RGBA)
		return;
	// Noted before the levels are released, to decide on the rebuild at the end.
	const bool hadMipMaps = _MipMapCount > 1;
	if (nNewWidth <= 0 || nNewHeight <= 0)
	{
		releaseMipMaps();
		_Width = 0;
		_Height = 0;
		return;
	}
	const uint64 srcPixels = uint64(_Width) * _Height;
	if (srcPixels * 4 > _Data[0].size())
		return;
	// The new level is made before anything changes.
	TLevel level;
	level.resize(checkedBytes(uint64(nNewWidth) * uint64(nNewHeight), 4));
	// resamplePicture32 writes nothing for an empty source, so the new pixels are zeroed here.
	if (srcPixels == 0)
		std::fill(level.getPtr(), level.getPtr() + level.size(), uint8(0));
	else
		resamplePicture32(reinterpret_cast<const CRGBA*>(_Data[0].getPtr()), reinterpret_cast<CRGBA*>(level.getPtr()),
		                  sint32(_Width), sint32(_Height), nNewWidth, nNewHeight);
	releaseMipMaps();
	_Data[0].swap(level);
	_Width = uint32(nNewWidth);
	_Height = uint32(nNewHeight);
	// buildMipMaps needs the new sides in place, and builds nothing unless both are powers of two.
	if (hadMipMaps)
		buildMipMaps();
}

void CBitmap::resamplePicture32(const CRGBA* pSrc, CRGBA* pDest, sint32 nSrcWidth, sint32 nSrcHeight, sint32 nDestWidth,
                                sint32 nDestHeight)
{
	if (nSrcWidth <= 0 || nSrcHeight <= 0 || nDestWidth <= 0 || nDestHeight <= 0)
		return;
	if (nSrcWidth % 2 == 0 && nSrcHeight % 2 == 0 && nDestWidth == nSrcWidth / 2 && nDestHeight == nSrcHeight / 2)
	{
		resamplePicture32Fast(pSrc, pDest, nSrcWidth, nSrcHeight, nDestWidth, nDestHeight);
		return;
	}
	// The intermediate picture has the new width but still the old height.
	const uint64 workCount = uint64(nDestWidth) * uint64(nSrcHeight);
	const uint64 srcCount = uint64(nSrcWidth) * uint64(nSrcHeight);
	if (workCount * sizeof(CRGBAF) > 0xffffffffu || srcCount * sizeof(CRGBAF) > 0xffffffffu)
		throw EReallocationFailed();
	std::vector<CRGBAF> source(srcCount);
	for (uint64 i = 0; i < srcCount; ++i)
		source[i] = toFloat(pSrc[i]);
	std::vector<CRGBAF> work(workCount);
	for (sint32 y = 0; y < nSrcHeight; ++y)
		resampleLine<float>(&source[size_t(y) * nSrcWidth], 1, nSrcWidth, &work[size_t(y) * nDestWidth], 1, nDestWidth,
		                    true);
	std::vector<CRGBAF> column{};
	column.resize(size_t(nDestHeight));
	for (sint32 x = 0; x < nDestWidth; ++x)
	{
		// A column is read with a stride of one work row. The float or double argument matters to
		// the enlarging branch; shrinking computes in double either way.
		resampleLine<double>(&work[size_t(x)], nDestWidth, nSrcHeight, column.data(), 1, nDestHeight, false);
		for (sint32 y = 0; y < nDestHeight; ++y)
		{
			const CRGBAF& c = column[size_t(y)];
			pDest[size_t(y) * nDestWidth + x] = CRGBA(toByte(c.R), toByte(c.G), toByte(c.B), toByte(c.A));
		}
	}
}

void CBitmap::resamplePicture32Fast(const CRGBA* pSrc, CRGBA* pDest, sint32 nSrcWidth, sint32 nSrcHeight,
                                    sint32 nDestWidth, sint32 nDestHeight)
{
	vxassert(nSrcWidth % 2 == 0);
	vxassert(nSrcHeight % 2 == 0);
	vxassert(nSrcWidth / 2 == nDestWidth);
	vxassert(nSrcHeight / 2 == nDestHeight);
	if (nSrcWidth % 2 != 0 || nSrcHeight % 2 != 0 || nSrcWidth / 2 != nDestWidth || nSrcHeight / 2 != nDestHeight)
		return;
	for (sint32 y = 0; y < nDestHeight; ++y)
		for (sint32 x = 0; x < nDestWidth; ++x)
		{
			const CRGBA& a = pSrc[size_t(2 * y) * nSrcWidth + 2 * x];
			const CRGBA& b = pSrc[size_t(2 * y + 1) * nSrcWidth + 2 * x];
			const CRGBA& c = pSrc[size_t(2 * y) * nSrcWidth + 2 * x + 1];
			const CRGBA& d = pSrc[size_t(2 * y + 1) * nSrcWidth + 2 * x + 1];
			// Adding 1 before the shift rounds up from a remainder of three: a sum of 7 gives 2, a
			// sum of 6 gives 1. buildMipMaps adds 2 and gives 2 for both.
			pDest[size_t(y) * nDestWidth + x] =
			    CRGBA(uint8((a.R + b.R + c.R + d.R + 1) >> 2), uint8((a.G + b.G + c.G + d.G + 1) >> 2),
			          uint8((a.B + b.B + c.B + d.B + 1) >> 2), uint8((a.A + b.A + c.A + d.A + 1) >> 2));
		}
}

} // namespace VXMISC

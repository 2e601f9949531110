// TGA reading (true colour and grey, plain and run-length) and writing (uncompressed) of CBitmap.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pixel_rows.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

namespace
{
// One stored pixel (16, 24 or 32 bits) to R, G, B, A; a 16-bit one's alpha is its attribute bit
// when attributeAlpha is set, else opaque.
inline void decodeTrueColour(const uint8* src, uint32 depth, uint8* dst, bool attributeAlpha = false)
{
	switch (depth)
	{
		case 16:
		{
			const uint32 word = readLE16(src);
			const uint32 r = (word >> 10) & 0x1f, g = (word >> 5) & 0x1f, b = word & 0x1f;
			dst[0] = uint8((r << 3) | (r >> 2));
			dst[1] = uint8((g << 3) | (g >> 2));
			dst[2] = uint8((b << 3) | (b >> 2));
			dst[3] = attributeAlpha && (word & 0x8000) == 0 ? 0 : 255;
			break;
		}
		case 24:
			dst[0] = src[2];
			dst[1] = src[1];
			dst[2] = src[0];
			dst[3] = 255;
			break;
		default: // 32
			dst[0] = src[2];
			dst[1] = src[1];
			dst[2] = src[0];
			dst[3] = src[3];
			break;
	}
}

// A row of 32-bit BGRA pixels to RGBA, the same bytes as decodeTrueColour per pixel; src may be
// dst.
void decodeRowBGRA(const uint8* src, uint32 width, uint8* dst)
{
	uint32 x = 0;
#ifdef __SSE2__
	const __m128i keep = _mm_set1_epi32(int(0xff00ff00u)), low = _mm_set1_epi32(0xff);
	for (; x + 4 <= width; x += 4)
	{
		const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(x) * 4));
		const __m128i swapped =
		    _mm_or_si128(_mm_and_si128(v, keep), _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
		                                                      _mm_slli_epi32(_mm_and_si128(v, low), 16)));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(x) * 4), swapped);
	}
#endif
	for (; x < width; ++x)
	{
		const uint8* p = src + size_t(x) * 4;
		const uint8 b = p[0], g = p[1], r = p[2], a = p[3];
		uint8* q = dst + size_t(x) * 4;
		q[0] = r;
		q[1] = g;
		q[2] = b;
		q[3] = a;
	}
}

// Reads and drops count bytes.
void skipBytes(IStream& f, uint32 count)
{
	uint8 buf[256];
	while (count)
	{
		const uint32 n = std::min<uint32>(count, sizeof(buf));
		f.serialBuffer(buf, n);
		count -= n;
	}
}

void reverseRows(uint8* data, uint32 rowBytes, uint32 rows)
{
	if (rowBytes == 0 || rows < 2)
		return;
	std::vector<uint8> tmp(rowBytes);
	for (uint32 top = 0, bottom = rows ? rows - 1 : 0; top < bottom; ++top, --bottom)
	{
		uint8* a = data + size_t(top) * rowBytes;
		uint8* b = data + size_t(bottom) * rowBytes;
		std::memcpy(tmp.data(), a, rowBytes);
		std::memcpy(a, b, rowBytes);
		std::memcpy(b, tmp.data(), rowBytes);
	}
}
// The 18-byte file header, in file order.
struct TTgaHeader
{
	uint8 IdLength = 0, ColorMapType = 0, ImageType = 0;
	uint16 ColorMapFirst = 0, ColorMapLength = 0;
	uint8 ColorMapEntrySize = 0;
	uint16 XOrigin = 0, YOrigin = 0, Width = 0, Height = 0;
	uint8 Depth = 0, Descriptor = 0;

	void serial(IStream& f)
	{
		f.serial(IdLength);
		f.serial(ColorMapType);
		f.serial(ImageType);
		f.serial(ColorMapFirst);
		f.serial(ColorMapLength);
		f.serial(ColorMapEntrySize);
		f.serial(XOrigin);
		f.serial(YOrigin);
		f.serial(Width);
		f.serial(Height);
		f.serial(Depth);
		f.serial(Descriptor);
	}
};
} // namespace

uint8 CBitmap::readTGA(IStream& f)
{
	_LoadFailure.clear();
	if (!f.isReading())
		return 0;
	if (!f.seek(0, IStream::begin))
		throw ESeekFailed();
	// Damage the header or the stream shows, told in the user's words and thrown.
	const auto damaged = [&](const std::string& why)
	{
		_LoadFailure = "TGA: " + why;
		throw EInvalidDataStream(f, _LoadFailure);
	};

	TTgaHeader header;
	header.serial(f);
	const uint8 idLength = header.IdLength, colorMapType = header.ColorMapType, imageType = header.ImageType;
	const uint8 colorMapEntrySize = header.ColorMapEntrySize, depth = header.Depth, descriptor = header.Descriptor;
	const uint16 colorMapLength = header.ColorMapLength, width = header.Width, height = header.Height;

	const bool grey = imageType == 3 || imageType == 11;
	const bool runLength = imageType == 10 || imageType == 11;
	if (imageType != 2 && imageType != 3 && imageType != 10 && imageType != 11)
	{
		vxwarning("readTga : image type %u is not supported", uint32(imageType));
		_LoadFailure = toString("TGA: image type %u is not supported", uint32(imageType));
		return 0;
	}
	if (grey ? depth != 8 : (depth != 16 && depth != 24 && depth != 32))
	{
		vxwarning("readTga : pixel depth %u does not fit image type %u", uint32(depth), uint32(imageType));
		_LoadFailure = toString("TGA: pixel depth %u does not fit image type %u", uint32(depth), uint32(imageType));
		return 0;
	}

	// What the stream holds past the header, when its size is known.
	const uint32 streamSize = f.getStreamSize();
	const sint32 afterHeader = f.getPos();
	const bool sized = streamSize != 0 && afterHeader >= 0 && uint32(afterHeader) <= streamSize;
	uint64 left = sized ? streamSize - uint32(afterHeader) : 0;
	if (sized && idLength > left)
		damaged(toString("its image ID of %u bytes runs past the end of the file", uint32(idLength)));
	left -= idLength;
	skipBytes(f, idLength);
	// The image types read here never index a colour map: a map that is present sits between the
	// image ID and the pixels and is skipped whole.
	if (colorMapType != 0)
	{
		vxinfo("readTga : color-map not supported");
		const uint32 mapBytes = uint32(colorMapLength) * ((uint32(colorMapEntrySize) + 7) / 8);
		if (sized && mapBytes > left)
			damaged(toString("its colour map of %u entries of %u bits runs past the end of the file",
			                 uint32(colorMapLength), uint32(colorMapEntrySize)));
		left -= mapBytes;
		skipBytes(f, mapBytes);
	}

	const uint32 inBytes = depth / 8;
	const uint32 outBytes = grey ? 1 : 4;
	const uint64 pixels = uint64(width) * height;
	const uint64 size = pixels * outBytes;
	if (size > 0xffffffffu)
	{
		vxwarning("readTga : image of %u x %u is too large", uint32(width), uint32(height));
		_LoadFailure = toString("TGA: image of %u x %u is too large", uint32(width), uint32(height));
		return 0;
	}
	// The least input the header announces, refused before anything is allocated when the stream
	// is shorter: a file cut short, or an image ID or a colour map longer than the file holds.
	const uint64 leastInput = runLength ? ((pixels + 127) / 128) * (1 + inBytes) : pixels * inBytes;
	if (sized && leastInput > left)
		damaged(toString("its %u x %u pixels of %u bits need ", uint32(width), uint32(height), uint32(depth)) +
		        (runLength ? "at least " : "") +
		        toString("%u bytes where %u remain after its image ID of %u bytes", uint32(leastInput), uint32(left),
		                 uint32(idLength)) +
		        (colorMapType != 0 ? " and its colour map" : "") + ": the file is cut short or its header damaged");
	f.checkAvailableSize(uint32(leastInput));

	const bool bottomUp = (descriptor & 0x20) == 0;
	const bool attributeAlpha = depth == 16 && (descriptor & 0x0f) == 1;
	CObjectVector<uint8, false> data;
	data.resize(uint32(size));
	uint8* out = data.getPtr();

	if (pixels == 0)
	{
		// Nothing to decode: an empty picture.
	}
	else if (!runLength)
	{
		const uint32 rowBytes = inBytes * width;
		const uint64 inputBytes = uint64(rowBytes) * height;
		// From a memory stream the grey, 24- and 32-bit rows are decoded where they lie: one pass
		// over the picture, and no copy whose speed hangs on how the two blocks lie in memory.
		uint32 available = 0;
		const uint8* inMemory = depth == 16 ? nullptr : bytesInMemory(f, available);
		if (inMemory && (available < inputBytes || inputBytes > uint64(0x7fffffff)))
			inMemory = nullptr; // the stream reader below reports the short stream
		const bool inPlace = depth != 16;
		std::vector<uint8> row(inPlace ? 0 : rowBytes);
		for (uint32 k = 0; inMemory && k < height; ++k)
		{
			const uint32 y = bottomUp ? height - 1 - k : k;
			uint8* dst = out + size_t(y) * width * outBytes;
			const uint8* src = inMemory + size_t(k) * rowBytes;
			if (depth == 32)
				decodeRowBGRA(src, width, dst);
			else if (depth == 24)
				expandRow3To4(src, width, dst, true);
			else if (rowBytes)
				std::memcpy(dst, src, rowBytes);
		}
		if (inMemory && !f.seek(sint32(inputBytes), IStream::current))
			throw ESeekFailed();
		// Otherwise grey, 24- and 32-bit rows are read into their place in the picture (24-bit ones
		// into the row's last three quarters, expanded front to back), 16-bit ones through a row
		// buffer.
		for (uint32 k = 0; !inMemory && k < height; ++k)
		{
			const uint32 y = bottomUp ? height - 1 - k : k;
			uint8* dst = out + size_t(y) * width * outBytes;
			uint8* src = !inPlace ? row.data() : depth == 24 ? dst + width : dst;
			if (rowBytes)
				f.serialBuffer(src, rowBytes);
			if (depth == 32)
				decodeRowBGRA(src, width, dst);
			else if (depth == 24)
				expandRow3To4(src, width, dst, true);
			else if (!grey)
				for (uint32 x = 0; x < width; ++x)
					decodeTrueColour(&src[size_t(x) * inBytes], depth, dst + size_t(x) * 4, attributeAlpha);
		}
	}
	else
	{
		const uint32 total = uint32(pixels);
		uint32 n = 0;
		uint8 pixel[4];
		uint8 decoded[4];
		try
		{
			while (n < total)
			{
				uint8 packet;
				f.serial(packet);
				// A packet reaching past the last pixel is clipped to the image.
				const uint32 count = std::min<uint32>((packet & 0x7f) + 1, total - n);
				if (packet & 0x80)
				{
					f.serialBuffer(pixel, inBytes);
					if (grey)
						decoded[0] = pixel[0];
					else
						decodeTrueColour(pixel, depth, decoded, attributeAlpha);
					for (uint32 k = 0; k < count; ++k, ++n)
						std::memcpy(out + size_t(n) * outBytes, decoded, outBytes);
				}
				else
				{
					for (uint32 k = 0; k < count; ++k, ++n)
					{
						f.serialBuffer(pixel, inBytes);
						if (grey)
							out[n] = pixel[0];
						else
							decodeTrueColour(pixel, depth, out + size_t(n) * 4, attributeAlpha);
					}
				}
			}
		}
		catch (const EStream&)
		{
			// A file cut short (its own reader's exception): what was being read is told.
			damaged(toString("a run-length packet runs past the end of the file at pixel %u of %u", n + 1, total));
		}
		if (bottomUp)
			reverseRows(out, width * outBytes, height);
	}

	// One attribute bit in a 16-bit file is the pixel's alpha; one that no pixel sets means the
	// writer left it clear, and the picture is opaque.
	if (attributeAlpha)
	{
		bool anySet = false;
		for (uint64 i = 0; i < pixels && !anySet; ++i)
			anySet = out[i * 4 + 3] != 0;
		for (uint64 i = 0; i < pixels && !anySet; ++i)
			out[i * 4 + 3] = 255;
	}
	// Rows stored from their right pixel are mirrored back.
	if ((descriptor & 0x10) != 0 && width > 1)
		for (uint32 y = 0; y < height; ++y)
		{
			uint8* row = out + size_t(y) * width * outBytes;
			for (uint32 l = 0, r = width - 1; l < r; ++l, --r)
				std::swap_ranges(row + size_t(l) * outBytes, row + size_t(l + 1) * outBytes,
				                 row + size_t(r) * outBytes);
		}

	// Only a complete decode changes the bitmap.
	_Data[0].swap(data);
	_Width = width;
	_Height = height;
	PixelFormat = grey ? (_GreyAsAlpha ? Alpha : Luminance) : RGBA;
	_MipMapCount = 1;
	return depth;
}

bool CBitmap::writeTGA(IStream& f, uint32 depth, bool upsideDown)
{
	if (f.isReading())
		return false;
	const bool grey = PixelFormat == Alpha || PixelFormat == Luminance;
	if (PixelFormat != RGBA && !grey)
	{
		vxwarning("writeTga : pixel format %u cannot be written", uint32(PixelFormat));
		return false;
	}
	if (depth == 0)
		depth = grey ? 8 : 32;
	if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
	{
		vxwarning("writeTga : depth %u is not supported", depth);
		return false;
	}
	// A grey image is one byte per pixel; a true-colour image has no 8-bit form.
	if (grey ? depth != 8 : depth == 8)
	{
		vxwarning("writeTga : depth %u cannot be written for pixel format %u", depth, uint32(PixelFormat));
		return false;
	}
	// The header holds 16-bit sides.
	if (_Width > 0xffff || _Height > 0xffff)
	{
		vxwarning("writeTga : image of %u x %u is too large", _Width, _Height);
		return false;
	}
	const uint32 pixelBytes = grey ? 1 : 4;
	if (uint64(_Width) * _Height * pixelBytes > _Data[0].size())
	{
		vxwarning("writeTga : level 0 holds fewer pixels than the image size");
		return false;
	}

	uint8 header[TGAHeaderBytes];
	makeTGAHeader(header, _Width, _Height, depth, grey, upsideDown);
	f.serialBuffer(header, TGAHeaderBytes);

	const uint32 rowBytes = depth * _Width / 8;
	if (!rowBytes)
		return true;
	std::vector<uint8> row(rowBytes);
	const uint8* pixels = _Data[0].getPtr();
	// Rows from the bottom one up: an ordinary bottom-up file.
	for (uint32 k = 0; k < _Height; ++k)
	{
		const uint8* src = pixels + size_t(_Height - 1 - k) * _Width * pixelBytes;
		if (grey)
			std::memcpy(row.data(), src, _Width);
		else
			makeTGARow(src, _Width, depth, row.data());
		f.serialBuffer(row.data(), rowBytes);
	}
	return true;
}

void CBitmap::makeTGAHeader(uint8* header, uint32 width, uint32 height, uint32 depth, bool grey, bool upsideDown)
{
	// No image ID and no colour map; the origin at 0, 0; 16-bit fields little-endian.
	std::memset(header, 0, TGAHeaderBytes);
	header[2] = grey ? 3 : 2;
	header[12] = uint8(width & 0xff);
	header[13] = uint8(width >> 8);
	header[14] = uint8(height & 0xff);
	header[15] = uint8(height >> 8);
	header[16] = uint8(depth);
	header[17] = upsideDown ? 0x20 : 0;
}

void CBitmap::makeTGARow(const uint8* src, uint32 width, uint32 depth, uint8* dst)
{
	switch (depth)
	{
		case 32:
			for (uint32 x = 0; x < width; ++x, src += 4, dst += 4)
			{
				dst[0] = src[2];
				dst[1] = src[1];
				dst[2] = src[0];
				dst[3] = src[3];
			}
			break;
		case 24:
			for (uint32 x = 0; x < width; ++x, src += 4, dst += 3)
			{
				dst[0] = src[2];
				dst[1] = src[1];
				dst[2] = src[0];
			}
			break;
		default: // 16
			for (uint32 x = 0; x < width; ++x, src += 4, dst += 2)
			{
				const uint32 word = (uint32(src[0] >> 3) << 10) | (uint32(src[1] >> 3) << 5) | uint32(src[2] >> 3);
				dst[0] = uint8(word & 0xff);
				dst[1] = uint8(word >> 8);
			}
			break;
	}
}

} // namespace VXMISC

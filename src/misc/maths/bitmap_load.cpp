// Loading a CBitmap from any supported file by its first four bytes, and reading an image's size
// from its header alone.
#include <cstring>
#include <typeinfo>
#include <vector>

#include "pixel_rows.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

namespace
{
const uint32 DDS_HEADER = 0x20534444; // "DDS "
const uint32 PNG_HEADER = 0x474E5089; // 0x89 "PNG"
const uint32 JPG_HEADER = 0xE0FFD8FF; // start of image, then APP0
const uint32 DDSD_LINEARSIZE = 0x80000;

bool isTGAType(uint8 type)
{
	return type == 2 || type == 3 || type == 10 || type == 11;
}

bool isTGADepth(uint8 depth)
{
	return depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

void seekToStart(IStream& f)
{
	if (!f.seek(0, IStream::begin))
		throw ESeekFailed();
}

uint32 readBigEndian32(IStream& f)
{
	uint8 b[4];
	f.serialBuffer(b, 4);
	return (uint32(b[0]) << 24) | (uint32(b[1]) << 16) | (uint32(b[2]) << 8) | uint32(b[3]);
}

uint32 readBigEndian16(IStream& f)
{
	uint8 b[2];
	f.serialBuffer(b, 2);
	return (uint32(b[0]) << 8) | uint32(b[1]);
}

const char* const NoPictureHeader = "no TGA, PNG, JPEG or DDS header starts the file";

// Where a TGA file's pixels end: its end, or before a version 2 footer and the areas it points
// to; 0 when the stream's size is unknown. Leaves the stream where it found it.
uint64 tgaPixelsEnd(IStream& f, uint64 pixelsStart)
{
	const uint32 size = f.getStreamSize();
	const sint32 pos = f.getPos();
	const uint32 FooterBytes = 26;
	if (size == 0 || pos < 0)
		return 0;
	uint64 end = size;
	if (size >= pixelsStart + FooterBytes && f.seek(sint32(size - FooterBytes), IStream::begin))
	{
		uint8 footer[FooterBytes];
		f.serialBuffer(footer, FooterBytes);
		// Some writers leave the signature's closing NUL out: their footer is a byte shorter.
		const uint32 cut = std::memcmp(footer + 8, "TRUEVISION-XFILE.", 18) == 0   ? 0
		                   : std::memcmp(footer + 9, "TRUEVISION-XFILE.", 17) == 0 ? 1
		                                                                           : FooterBytes;
		if (cut < FooterBytes)
		{
			end = size - (FooterBytes - cut);
			for (uint32 at : {cut, cut + 4})
			{
				const uint32 offset = uint32(footer[at]) | uint32(footer[at + 1]) << 8 | uint32(footer[at + 2]) << 16 |
				                      uint32(footer[at + 3]) << 24;
				if (offset >= pixelsStart && offset < end)
					end = offset;
			}
		}
	}
	if (!f.seek(pos, IStream::begin))
		throw ESeekFailed();
	return end;
}

void skip(IStream& f, uint32 count)
{
	if (count > 0 && !f.seek(sint32(count), IStream::current))
		throw ESeekFailed();
}

void ddsSize(IStream& f, uint32& width, uint32& height)
{
	uint32 size = 0;
	f.serial(size);
	// The words up to the width; a header too small to hold them gives no size.
	if (size < 20)
		return;
	uint32 flags = 0, h = 0, w = 0;
	f.serial(flags);
	if ((flags & DDSD_LINEARSIZE) == 0)
		vxwarning("A DDS doesn't have the flag DDSD_LINEARSIZE");
	f.serial(h);
	f.serial(w);
	height = h;
	width = w;
}

void pngSize(IStream& f, uint32& width, uint32& height)
{
	f.serialCheckValue(uint32(0x0A1A0A0D));
	try
	{
		for (;;)
		{
			const uint32 length = readBigEndian32(f);
			uint8 type[4];
			f.serialBuffer(type, 4);
			if (type[0] == 'I' && type[1] == 'H' && type[2] == 'D' && type[3] == 'R')
			{
				const uint32 w = readBigEndian32(f);
				const uint32 h = readBigEndian32(f);
				width = w;
				height = h;
				return;
			}
			if (type[0] == 'I' && type[1] == 'E' && type[2] == 'N' && type[3] == 'D')
				return;
			if (length > 0x7ffffffb)
				return;
			skip(f, length + 4);
		}
	}
	catch (const EStream&)
	{
	}
}

void jpegSize(IStream& f, uint32& width, uint32& height)
{
	// The sides as the picture is drawn: an Exif orientation may turn it a quarter.
	uint32 orientation = 1;
	bool exifSeen = false;
	try
	{
		for (;;)
		{
			uint8 c;
			f.serial(c);
			if (c != 0xFF)
				continue;
			uint8 m;
			f.serial(m);
			if (m == 0x00 || m == 0xDA || (m >= 0xD0 && m <= 0xD8))
				continue;
			if (m == 0xD9)
				return;
			if (m == 0xDD || m == 0xDC)
			{
				skip(f, 4);
				continue;
			}
			if (m == 0xDF)
			{
				skip(f, 3);
				continue;
			}
			const uint32 length = readBigEndian16(f);
			if (m >= 0xC0 && m <= 0xC3)
			{
				uint8 precision;
				f.serial(precision);
				const uint32 h = readBigEndian16(f);
				const uint32 w = readBigEndian16(f);
				height = orientation >= 5 ? w : h;
				width = orientation >= 5 ? h : w;
				return;
			}
			// The first Exif block, as the reader takes it.
			if (m == 0xE1 && length >= 8 && !exifSeen)
			{
				std::vector<uint8> block(length - 2);
				f.serialBuffer(block.data(), uint32(block.size()));
				if (std::memcmp(block.data(), "Exif\0\0", 6) == 0)
				{
					orientation = exifOrientation(block.data() + 6, block.size() - 6);
					exifSeen = true;
				}
				continue;
			}
			if (length < 2)
				return;
			skip(f, length - 2);
		}
	}
	catch (const EStream&)
	{
	}
}
} // namespace

const uint8* bytesInMemory(IStream& f, uint32& available)
{
	available = 0;
	// The exact class only: a derived stream may read its bytes another way.
	if (typeid(f) != typeid(CMemStream))
		return nullptr;
	const CMemStream& mem = static_cast<const CMemStream&>(f);
	if (!mem.isReading() || mem.stringMode() || mem.buffer() == nullptr)
		return nullptr;
	const uint32 pos = mem.getBytePos(), length = mem.length();
	if (pos > length)
		return nullptr;
	available = length - pos;
	return mem.buffer() + pos;
}

uint8 CBitmap::load(IStream& f, uint32 mipMapSkip)
{
	vxassert(f.isReading());
	_LoadFailure.clear();
	if (!f.isReading())
		return 0;
	uint32 signature = 0;
	try
	{
		f.serial(signature);
	}
	catch (const EStream&)
	{
		// Shorter than any image.
		_LoadFailure = f.getStreamSize() == 0 ? "the file is empty" : "the file is shorter than any picture's header";
		return 0;
	}
	if (signature == DDS_HEADER)
		return readDDS(f, mipMapSkip);
	if (signature == PNG_HEADER)
		return readPNG(f);
	if (signature == JPG_HEADER)
		return readJPG(f);

	seekToStart(f);
	try
	{
		uint8 idLength, colorMapType, imageType, colorMapEntrySize, depth, descriptor;
		uint16 colorMapFirst, colorMapLength, xOrigin, yOrigin, width, height;
		f.serial(idLength, colorMapType, imageType);
		if (isTGAType(imageType))
		{
			f.serial(colorMapFirst, colorMapLength, colorMapEntrySize);
			f.serial(xOrigin, yOrigin, width, height, depth);
		}
		if (!isTGAType(imageType) || !isTGADepth(depth))
		{
			_LoadFailure = NoPictureHeader;
			return 0;
		}
		f.serial(descriptor);
		// A plain file's pixels fill it up to its footer: more bytes there mean an image ID length
		// (or a colour map) shorter than what the file holds, whose pixels would show shifted.
		const uint64 pixelBytes = uint64(width) * height * (depth / 8u);
		const uint64 before = TGAHeaderBytes + uint64(idLength) +
		                      (colorMapType != 0 ? uint64(colorMapLength) * ((colorMapEntrySize + 7u) / 8u) : 0);
		const uint64 end = tgaPixelsEnd(f, before);
		const bool depthFits = imageType == 3 ? depth == 8 : depth != 8;
		if (imageType <= 3 && depthFits && end > before + pixelBytes)
		{
			_LoadFailure = toString("TGA: its image ID of %u bytes leaves %u bytes for its %u x %u pixels of %u bits, "
			                        "which take %u: its header is damaged",
			                        uint32(idLength), uint32(end - before), uint32(width), uint32(height),
			                        uint32(depth), uint32(pixelBytes));
			throw EInvalidDataStream(f, _LoadFailure);
		}
	}
	catch (const EInvalidDataStream&)
	{
		throw;
	}
	catch (const EStream&)
	{
		_LoadFailure = NoPictureHeader;
		return 0;
	}
	seekToStart(f);
	return readTGA(f);
}

void CBitmap::loadSize(IStream& f, uint32& width, uint32& height)
{
	width = 0;
	height = 0;
	vxassert(f.isReading());
	if (!f.isReading())
		return;
	uint32 signature = 0;
	try
	{
		f.serial(signature);
		if (signature == DDS_HEADER)
			ddsSize(f, width, height);
		else if (signature == PNG_HEADER)
			pngSize(f, width, height);
		else if (signature == JPG_HEADER)
			jpegSize(f, width, height);
		else
		{
			seekToStart(f);
			uint8 idLength, colorMapType, imageType, colorMapEntrySize, depth, descriptor;
			uint16 colorMapFirst, colorMapLength, xOrigin, yOrigin, w, h;
			f.serial(idLength, colorMapType, imageType);
			if (!isTGAType(imageType))
			{
				vxwarning("Invalid TGA format, type %u in not supported (must be 2,3,10 or 11)", uint32(imageType));
				return;
			}
			f.serial(colorMapFirst, colorMapLength, colorMapEntrySize);
			f.serial(xOrigin, yOrigin, w, h, depth);
			if (!isTGADepth(depth))
			{
				vxwarning("Invalid TGA format, bit depth %u in not supported (must be 8,16,24 or 32)", uint32(depth));
				return;
			}
			f.serial(descriptor);
			width = w;
			height = h;
		}
	}
	catch (const ESeekFailed&)
	{
		throw;
	}
	catch (const EInvalidDataStream&)
	{
		// A PNG signature whose next bytes are not the PNG ones.
		width = height = 0;
		throw;
	}
	catch (const EStream&)
	{
		// A header cut short: no size.
		width = height = 0;
	}
	seekToStart(f);
}

void CBitmap::loadSize(const std::string& path, uint32& width, uint32& height)
{
	width = 0;
	height = 0;
	CIFile f;
	if (f.open(path, false))
		loadSize(f, width, height);
}

} // namespace VXMISC

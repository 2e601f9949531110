// JPEG reading and writing of CBitmap through libjpeg.
//
// libjpeg reports errors by calling a routine that must not return; ours long-jumps back to the
// decode or encode frame that armed it. Those frames and every callback between them hold only
// plain C data, so no C++ object is ever skipped, and no C++ exception ever crosses the library.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "pixel_rows.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/debug.h"

namespace VXMISC
{

namespace
{
const uint32 JpegBufferSize = 4096;

struct TJpegError
{
	jpeg_error_mgr Pub;
	jmp_buf Jump;
	char Message[JMSG_LENGTH_MAX]; // the library's text of the error that stopped it
};

// State of one read or write: the stream and the transfer buffer.
struct TJpegSource
{
	jpeg_source_mgr Pub;
	IStream* Stream;
	uint32 StreamSize;
	// A memory stream's bytes, handed to the decoder whole in place of Buffer.
	const uint8* Memory;
	JOCTET Buffer[JpegBufferSize];
};

struct TJpegDestination
{
	jpeg_destination_mgr Pub;
	IStream* Stream;
	bool Failed;
	JOCTET Buffer[JpegBufferSize];
};

void jpgErrorExit(j_common_ptr cinfo)
{
	vxwarning("error while processing JPEG image");
	TJpegError* error = reinterpret_cast<TJpegError*>(cinfo->err);
	(*cinfo->err->format_message)(cinfo, error->Message);
	longjmp(error->Jump, 1);
}

void jpgOutputMessage(j_common_ptr /* cinfo */)
{
	// Warnings of damaged data are not shown one by one.
}

// ---- source

void jpgDecompressInit(j_decompress_ptr cinfo)
{
	TJpegSource* src = reinterpret_cast<TJpegSource*>(cinfo->src);
	bool sized = false;
	try
	{
		if (src->Stream->seek(0, IStream::end))
		{
			sint32 pos = src->Stream->getPos();
			src->StreamSize = pos > 0 ? uint32(pos) : 0;
			sized = true;
		}
		src->Stream->seek(0, IStream::begin);
	}
	catch (const std::exception&)
	{
		sized = false;
	}
	if (!sized)
	{
		vxwarning("can't get JPEG stream size");
		src->StreamSize = 0;
	}
	src->Pub.next_input_byte = src->Buffer;
	src->Pub.bytes_in_buffer = 0;
	uint32 available = 0;
	src->Memory = bytesInMemory(*src->Stream, available);
	if (src->Memory && available)
	{
		src->Pub.next_input_byte = src->Memory;
		src->Pub.bytes_in_buffer = available;
		src->StreamSize = available;
	}
	else
		src->Memory = nullptr;
}

// Reads the next piece of the file. The end of the data is an error: a truncated file fails
// instead of decoding into made-up pixels.
boolean jpgDecompressFill(j_decompress_ptr cinfo)
{
	TJpegSource* src = reinterpret_cast<TJpegSource*>(cinfo->src);
	uint32 count = 0;
	bool failed = false;
	// A memory stream's bytes were all handed over at the start.
	if (src->Memory)
		ERREXIT(cinfo, JERR_INPUT_EOF);
	try
	{
		sint32 pos = src->Stream->getPos();
		uint32 left = pos >= 0 && uint32(pos) < src->StreamSize ? src->StreamSize - uint32(pos) : 0;
		count = left < JpegBufferSize ? left : JpegBufferSize;
		if (count > 0)
			src->Stream->serialBuffer(src->Buffer, count);
	}
	catch (const std::exception&)
	{
		failed = true;
	}
	if (failed)
	{
		vxwarning("error while reading JPEG image");
		count = 0;
	}
	if (count == 0)
		ERREXIT(cinfo, JERR_INPUT_EOF);
	src->Pub.next_input_byte = src->Buffer;
	src->Pub.bytes_in_buffer = count;
	return TRUE;
}

void jpgDecompressSkip(j_decompress_ptr cinfo, long count)
{
	TJpegSource* src = reinterpret_cast<TJpegSource*>(cinfo->src);
	if (count <= 0)
		return;
	while (count > long(src->Pub.bytes_in_buffer))
	{
		count -= long(src->Pub.bytes_in_buffer);
		jpgDecompressFill(cinfo);
	}
	src->Pub.next_input_byte += size_t(count);
	src->Pub.bytes_in_buffer -= size_t(count);
}

// A memory stream is left after the bytes the decoder used, as a read through Buffer leaves it.
void jpgDecompressTerm(j_decompress_ptr cinfo)
{
	TJpegSource* src = reinterpret_cast<TJpegSource*>(cinfo->src);
	if (!src->Memory)
		return;
	try
	{
		src->Stream->seek(sint32(src->StreamSize - uint32(src->Pub.bytes_in_buffer)), IStream::begin);
	}
	catch (const std::exception&)
	{
	}
}

// ---- destination

void jpgCompressInit(j_compress_ptr cinfo)
{
	TJpegDestination* dest = reinterpret_cast<TJpegDestination*>(cinfo->dest);
	dest->Pub.next_output_byte = dest->Buffer;
	dest->Pub.free_in_buffer = JpegBufferSize;
}

bool writeOut(TJpegDestination* dest, uint32 count)
{
	try
	{
		dest->Stream->serialBuffer(dest->Buffer, count);
		return true;
	}
	catch (const std::exception&)
	{
		return false;
	}
}

boolean jpgCompressEmpty(j_compress_ptr cinfo)
{
	TJpegDestination* dest = reinterpret_cast<TJpegDestination*>(cinfo->dest);
	if (!writeOut(dest, JpegBufferSize))
	{
		dest->Failed = true;
		ERREXIT(cinfo, JERR_FILE_WRITE);
	}
	dest->Pub.next_output_byte = dest->Buffer;
	dest->Pub.free_in_buffer = JpegBufferSize;
	return TRUE;
}

void jpgCompressTerm(j_compress_ptr cinfo)
{
	TJpegDestination* dest = reinterpret_cast<TJpegDestination*>(cinfo->dest);
	uint32 count = JpegBufferSize - uint32(dest->Pub.free_in_buffer);
	if (count > 0 && !writeOut(dest, count))
	{
		dest->Failed = true;
		ERREXIT(cinfo, JERR_FILE_WRITE);
	}
}

// ---- decoding frame: plain data only between setjmp and every longjmp.

struct TJpegRead
{
	TJpegError Error;
	TJpegSource Source;
	jpeg_decompress_struct Info;
	uint8* Pixels; // malloc'ed, grown row by row
	// The bitmap's new level, sized whole and decoded into when the stream is large enough for the
	// image (InLevel set); Pixels stays null then.
	CObjectVector<uint8, false>* Level;
	bool InLevel;
	uint32 Width;
	uint32 Height;
	uint32 BytesPerPixel;
	uint32 Orientation; // of its Exif block, 0 or 1 when upright
	const char* Failure;
};

// The level of width x height pixels turned upright as an Exif orientation of 2 to 8 says: each
// pixel of the upright picture read from the stored one at base + x * dx + y * dy.
void orientLevel(CObjectVector<uint8, false>& level, uint32& width, uint32& height, uint32 bpp, uint32 orientation)
{
	const sint64 w = width, h = height;
	sint64 base = 0, dx = 1, dy = w;
	switch (orientation)
	{
		case 2: // mirrored
			base = w - 1, dx = -1, dy = w;
			break;
		case 3: // half turn
			base = (h - 1) * w + w - 1, dx = -1, dy = -w;
			break;
		case 4: // flipped
			base = (h - 1) * w, dx = 1, dy = -w;
			break;
		case 5: // transposed
			base = 0, dx = w, dy = 1;
			break;
		case 6: // stored a quarter turn anticlockwise
			base = (h - 1) * w, dx = -w, dy = 1;
			break;
		case 7: // transposed the other way
			base = (h - 1) * w + w - 1, dx = -w, dy = -1;
			break;
		case 8: // stored a quarter turn clockwise
			base = w - 1, dx = w, dy = -1;
			break;
		default:
			return;
	}
	const bool turned = orientation >= 5;
	const uint32 upWidth = turned ? height : width, upHeight = turned ? width : height;
	CObjectVector<uint8, false> upright;
	upright.resize(level.size());
	const uint8* src = level.getPtr();
	uint8* dst = upright.getPtr();
	for (uint32 y = 0; y < upHeight; ++y)
		for (uint32 x = 0; x < upWidth; ++x, dst += bpp)
			std::memcpy(dst, src + size_t(base + sint64(x) * dx + sint64(y) * dy) * bpp, bpp);
	level.swap(upright);
	width = upWidth;
	height = upHeight;
}

// A damaged file cannot make the whole level sized up front much larger than itself.
const uint64 JpegUpFrontRatio = 256;
const uint64 JpegUpFrontFloor = uint64(1) << 20;

// Sizes the level; false when memory runs out. Called between library calls, so that no
// exception reaches the library.
bool sizeLevel(CObjectVector<uint8, false>* level, uint32 bytes) noexcept
{
	try
	{
		level->resize(bytes);
		return true;
	}
	catch (...)
	{
		return false;
	}
}

// Doubles the pixel block as rows arrive, never past the whole image.
bool growPixels(TJpegRead* r, size_t& capacity, size_t needed, size_t whole)
{
	if (needed <= capacity)
		return true;
	size_t next = capacity ? capacity : 65536;
	while (next < needed)
		next *= 2;
	next = std::max(needed, std::min(next, whole));
	uint8* grown = static_cast<uint8*>(std::realloc(r->Pixels, next));
	if (grown == nullptr)
		return false;
	r->Pixels = grown;
	capacity = next;
	return true;
}

// One row of C M Y K samples as R G B 255. Files with the Adobe marker store the inks inverted
// (255 is no ink), as the tools that write it do.
void cmykRowToRgba(const uint8* src, uint32 width, bool inverted, uint8* dst)
{
	for (uint32 x = 0; x < width; ++x, src += 4, dst += 4)
	{
		const uint32 k = inverted ? src[3] : 255u - src[3];
		for (int c = 0; c < 3; ++c)
			dst[c] = uint8(((inverted ? src[c] : 255u - src[c]) * k + 127) / 255);
		dst[3] = 255;
	}
}

// Returns true with r->Pixels holding Width x Height pixels of BytesPerPixel bytes.
bool decodeJpeg(TJpegRead* r)
{
	r->Info.err = jpeg_std_error(&r->Error.Pub);
	r->Error.Pub.error_exit = jpgErrorExit;
	r->Error.Pub.output_message = jpgOutputMessage;
	r->Pixels = nullptr;
	r->Failure = nullptr;
	if (setjmp(r->Error.Jump))
	{
		jpeg_destroy_decompress(&r->Info);
		std::free(r->Pixels);
		r->Pixels = nullptr;
		if (r->Failure == nullptr)
			r->Failure = r->Error.Message[0] ? r->Error.Message : "failed to setjump";
		return false;
	}
	jpeg_create_decompress(&r->Info);
	// A damaged header cannot make the library take more than this for its own buffers.
	r->Info.mem->max_memory_to_use = 1L << 30;
	r->Source.Pub.init_source = jpgDecompressInit;
	r->Source.Pub.fill_input_buffer = jpgDecompressFill;
	r->Source.Pub.skip_input_data = jpgDecompressSkip;
	r->Source.Pub.resync_to_restart = jpeg_resync_to_restart;
	r->Source.Pub.term_source = jpgDecompressTerm;
	r->Source.Pub.bytes_in_buffer = 0;
	r->Source.Pub.next_input_byte = nullptr;
	r->Info.src = &r->Source.Pub;
	// The Exif block, for the orientation the camera was held in.
	jpeg_save_markers(&r->Info, JPEG_APP0 + 1, 0xFFFF);

	if (jpeg_read_header(&r->Info, TRUE) != JPEG_HEADER_OK)
	{
		jpeg_destroy_decompress(&r->Info);
		r->Failure = "failed to read header";
		return false;
	}
	r->Orientation = 1;
	for (jpeg_saved_marker_ptr m = r->Info.marker_list; m; m = m->next)
		if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
		{
			r->Orientation = exifOrientation(m->data + 6, m->data_length - 6);
			break;
		}
	const bool grey = r->Info.jpeg_color_space == JCS_GRAYSCALE;
	// The library gives no RGB from printed inks: it hands out CMYK (YCCK turned into it), which
	// becomes RGB here.
	const bool cmyk = r->Info.jpeg_color_space == JCS_CMYK || r->Info.jpeg_color_space == JCS_YCCK;
	const bool invertedInks = r->Info.saw_Adobe_marker;
#ifdef JCS_ALPHA_EXTENSIONS
	// The library writes R G B 255 itself, straight into the picture's rows.
	const bool direct = !cmyk;
	r->Info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_RGBA;
#else
	const bool direct = grey;
	r->Info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
#endif
	if (!jpeg_start_decompress(&r->Info))
	{
		jpeg_destroy_decompress(&r->Info);
		r->Failure = "failed to start decompressing";
		return false;
	}
	r->Width = r->Info.output_width;
	r->Height = r->Info.output_height;
	const uint32 components = uint32(r->Info.output_components);
	r->BytesPerPixel = grey ? 1 : 4;
	const size_t rowBytes = size_t(r->Width) * r->BytesPerPixel;
	// No coding reaches a ratio of 4096 pixel bytes per stored byte on a real picture: past it
	// (with room for any small image) a few bytes would size a huge one.
	const uint64 imageBytes = uint64(rowBytes) * r->Height;
	if (imageBytes > 0xffffffffu || imageBytes > (uint64(64) << 20) + uint64(r->Source.StreamSize) * 4096)
	{
		r->Failure = "JPEG image too large";
		jpeg_destroy_decompress(&r->Info);
		return false;
	}
	JSAMPARRAY row = direct ? nullptr
	                        : (*r->Info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&r->Info), JPOOL_IMAGE,
	                                                       r->Width * components, 1);
	// A stream large enough for the image gets the whole level at once; any other grows its block
	// as rows arrive.
	r->InLevel = imageBytes > 0 && imageBytes <= JpegUpFrontFloor + uint64(r->Source.StreamSize) * JpegUpFrontRatio &&
	             sizeLevel(r->Level, uint32(imageBytes));
	size_t capacity = 0;
	const long headerWarnings = r->Error.Pub.num_warnings;
	while (r->Info.output_scanline < r->Info.output_height)
	{
		const uint32 y = r->Info.output_scanline;
		if (!r->InLevel && !growPixels(r, capacity, rowBytes * (y + 1), rowBytes * r->Info.output_height))
		{
			r->Failure = "not enough memory for the JPEG image";
			jpeg_destroy_decompress(&r->Info);
			std::free(r->Pixels);
			r->Pixels = nullptr;
			return false;
		}
		uint8* dst = (r->InLevel ? r->Level->getPtr() : r->Pixels) + rowBytes * y;
		JSAMPROW into = direct ? dst : row[0];
		if (jpeg_read_scanlines(&r->Info, &into, 1) != 1)
		{
			r->Failure = "failed to read scanline";
			jpeg_destroy_decompress(&r->Info);
			std::free(r->Pixels);
			r->Pixels = nullptr;
			return false;
		}
		// Past a marker or damaged data the library makes up rows without reading: a few bytes
		// would then size a huge image.
		// The arithmetic decoder stops at a marker silently: one met with more rows still to come
		// than the two row groups the decoder runs ahead of the output (the group being output and
		// the one below it that smooth upsampling reads; a restart marker aside) means the rest
		// would be made up too. The Huffman decoder warns instead.
		const int marker = r->Info.unread_marker;
		const uint32 groupRows = uint32(r->Info.max_v_samp_factor) * DCTSIZE;
		const bool stoppedEarly = r->Info.arith_code && marker != 0 && (marker < 0xD0 || marker > 0xD7) &&
		                          r->Info.output_scanline + 2 * groupRows < r->Info.output_height;
		if (r->Error.Pub.num_warnings > headerWarnings || stoppedEarly)
		{
			r->Failure = "corrupt JPEG data";
			jpeg_destroy_decompress(&r->Info);
			std::free(r->Pixels);
			r->Pixels = nullptr;
			return false;
		}
		if (cmyk)
			cmykRowToRgba(row[0], r->Width, invertedInks, dst);
		else if (!direct)
			expandRow3To4(row[0], r->Width, dst, false);
	}
	if (!jpeg_finish_decompress(&r->Info))
		vxwarning("failed to finish decompressing");
	jpeg_destroy_decompress(&r->Info);
	if (!r->InLevel && r->Pixels == nullptr)
	{
		r->Failure = "empty JPEG image";
		return false;
	}
	return true;
}

// ---- encoding frame

struct TJpegWrite
{
	TJpegError Error;
	TJpegDestination Destination;
	jpeg_compress_struct Info;
	const uint8* Pixels;
	uint32 Width;
	uint32 Height;
	uint32 BytesPerPixel; // of the source pixels
	uint32 Components;    // 3 (RGB) or 1 (grey)
	int Quality;
	uint8* Row; // malloc'ed row buffer
	const char* Failure;
};

bool encodeJpeg(TJpegWrite* w)
{
	w->Info.err = jpeg_std_error(&w->Error.Pub);
	w->Error.Pub.error_exit = jpgErrorExit;
	w->Error.Pub.output_message = jpgOutputMessage;
	w->Row = static_cast<uint8*>(std::malloc(size_t(w->Width) * w->Components));
	w->Failure = nullptr;
	if (w->Row == nullptr)
	{
		w->Failure = "not enough memory for the JPEG row";
		return false;
	}
	if (setjmp(w->Error.Jump))
	{
		jpeg_destroy_compress(&w->Info);
		std::free(w->Row);
		w->Row = nullptr;
		if (w->Failure == nullptr)
			w->Failure = "failed to setjump";
		return false;
	}
	jpeg_create_compress(&w->Info);
	w->Info.image_width = w->Width;
	w->Info.image_height = w->Height;
	w->Info.input_components = int(w->Components);
	w->Info.in_color_space = w->Components == 3 ? JCS_RGB : JCS_GRAYSCALE;
	w->Destination.Pub.init_destination = jpgCompressInit;
	w->Destination.Pub.empty_output_buffer = jpgCompressEmpty;
	w->Destination.Pub.term_destination = jpgCompressTerm;
	w->Destination.Failed = false;
	w->Info.dest = &w->Destination.Pub;
	jpeg_set_defaults(&w->Info);
	jpeg_set_quality(&w->Info, w->Quality, TRUE);
	jpeg_start_compress(&w->Info, TRUE);
	JSAMPROW rows[1] = {w->Row};
	bool ok = true;
	for (uint32 y = 0; y < w->Height; ++y)
	{
		const uint8* src = w->Pixels + size_t(y) * w->Width * w->BytesPerPixel;
		for (uint32 x = 0; x < w->Width; ++x)
			for (uint32 c = 0; c < w->Components; ++c)
				w->Row[x * w->Components + c] = src[x * w->BytesPerPixel + c];
		if (jpeg_write_scanlines(&w->Info, rows, 1) != 1)
		{
			w->Failure = "failed to write scanline";
			ok = false;
			break;
		}
	}
	if (ok)
		jpeg_finish_compress(&w->Info);
	jpeg_destroy_compress(&w->Info);
	std::free(w->Row);
	w->Row = nullptr;
	return ok;
}
} // namespace

uint32 exifOrientation(const uint8* tiff, size_t size)
{
	if (size < 8 || tiff[0] != tiff[1] || (tiff[0] != 'I' && tiff[0] != 'M'))
		return 1;
	const bool little = tiff[0] == 'I';
	const auto get16 = [&](size_t at)
	{ return little ? uint32(tiff[at]) | uint32(tiff[at + 1]) << 8 : uint32(tiff[at]) << 8 | uint32(tiff[at + 1]); };
	const auto get32 = [&](size_t at)
	{ return little ? get16(at) | get16(at + 2) << 16 : get16(at) << 16 | get16(at + 2); };
	const uint64 directory = get32(4);
	if (get16(2) != 42 || directory + 2 > size)
		return 1;
	const uint64 count = get16(size_t(directory));
	if (directory + 2 + count * 12 > size)
		return 1;
	for (uint64 i = 0; i < count; ++i)
	{
		const size_t entry = size_t(directory + 2 + i * 12);
		if (get16(entry) != 0x0112)
			continue;
		// One short.
		const uint32 value = get16(entry + 8);
		return get16(entry + 2) == 3 && get32(entry + 4) == 1 && value >= 1 && value <= 8 ? value : 1;
	}
	return 1;
}

uint8 CBitmap::readJPG(IStream& f)
{
	_LoadFailure.clear();
	if (!f.isReading())
		return 0;
	TJpegRead* r = static_cast<TJpegRead*>(std::calloc(1, sizeof(TJpegRead)));
	if (r == nullptr)
		return 0;
	// Only a complete image changes the bitmap.
	CObjectVector<uint8, false> level;
	r->Source.Stream = &f;
	r->Level = &level;
	const bool ok = decodeJpeg(r);
	if (!ok)
	{
		_LoadFailure = std::string("JPEG: ") + (r->Failure ? r->Failure : "failed to read JPEG image");
		vxwarning("%s", r->Failure ? r->Failure : "failed to read JPEG image");
		std::free(r);
		return 0;
	}
	if (!r->InLevel)
	{
		try
		{
			level.resize(r->Width * r->Height * r->BytesPerPixel);
		}
		catch (...)
		{
			std::free(r->Pixels);
			std::free(r);
			throw;
		}
		std::memcpy(level.getPtr(), r->Pixels, level.size());
	}
	uint32 width = r->Width, height = r->Height;
	const uint32 bpp = r->BytesPerPixel, orientation = r->Orientation;
	std::free(r->Pixels);
	std::free(r);
	orientLevel(level, width, height, bpp, orientation);
	releaseMipMaps();
	PixelFormat = bpp == 1 ? (_GreyAsAlpha ? Alpha : Luminance) : RGBA;
	_Width = width;
	_Height = height;
	_Data[0].swap(level);
	return bpp == 1 ? 8 : 24;
}

bool CBitmap::writeJPG(IStream& f, uint8 quality)
{
	if (f.isReading())
		return false;
	uint32 bpp, components;
	switch (PixelFormat)
	{
		case RGBA:
			bpp = 4, components = 3;
			break;
		case Luminance:
		case Alpha:
			bpp = 1, components = 1;
			break;
		case AlphaLuminance:
			bpp = 2, components = 1;
			break;
		default:
			return false;
	}
	const uint32 width = getWidth(), height = getHeight();
	if (width == 0 || height == 0 || uint64(_Data[0].size()) < uint64(width) * height * bpp)
		return false;
	TJpegWrite* w = static_cast<TJpegWrite*>(std::calloc(1, sizeof(TJpegWrite)));
	if (w == nullptr)
		return false;
	w->Destination.Stream = &f;
	w->Pixels = _Data[0].getPtr();
	w->Width = width;
	w->Height = height;
	w->BytesPerPixel = bpp;
	w->Components = components;
	w->Quality = quality > 100 ? 100 : quality;
	const bool ok = encodeJpeg(w);
	if (!ok)
		vxwarning("%s", w->Failure ? w->Failure : "failed to write JPEG image");
	std::free(w);
	return ok;
}

} // namespace VXMISC

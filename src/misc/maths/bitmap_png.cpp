// PNG reading and writing of CBitmap through libpng.
//
// libpng reports errors through a handler that must not return; ours long-jumps to the frame that
// armed the structure's jump buffer. Those frames hold only plain data, and the stream callbacks
// catch the stream's exceptions, keep them and rethrow them once libpng has been left.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

#include <png.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pixel_rows.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/debug.h"

namespace VXMISC
{

namespace
{
struct TPngIo
{
	IStream* Stream = nullptr;
	std::exception_ptr Error;
};

void setPNGWarning(png_structp /* png */, png_const_charp message)
{
	vxwarning("%s", message ? message : "");
}

// The library's message, kept for the reader's failure where it gave a buffer.
struct TPngMessage
{
	char Text[160];
};

void setPNGError(png_structp png, png_const_charp message)
{
	vxwarning("%s", message ? message : "");
	if (auto* kept = static_cast<TPngMessage*>(png_get_error_ptr(png)))
		std::snprintf(kept->Text, sizeof(kept->Text), "%s", message ? message : "");
	png_longjmp(png, 1);
}

// Moves the bytes through the stream, whichever way it goes; a failure is kept and
// raised to libpng with the given message.
void transferPNGData(png_structp png, png_bytep data, png_size_t length, const char* failure)
{
	TPngIo* io = static_cast<TPngIo*>(png_get_io_ptr(png));
	if (io == nullptr || io->Stream == nullptr)
		return;
	bool failed = false;
	try
	{
		if (length > 0xffffffffu)
			throw EStreamOverflow();
		io->Stream->serialBuffer(data, uint32(length));
	}
	catch (...)
	{
		io->Error = std::current_exception();
		failed = true;
	}
	if (failed)
		png_error(png, failure);
}

void readPNGData(png_structp png, png_bytep data, png_size_t length)
{
	transferPNGData(png, data, length, "error while reading PNG image");
}

void writePNGData(png_structp png, png_bytep data, png_size_t length)
{
	transferPNGData(png, data, length, "error while writing PNG image");
}

// ---- reading frame: plain data only between setjmp and every longjmp.

struct TPngRead
{
	png_structp Png;
	png_infop Info;
	png_bytepp Rows;
	png_bytep Block;   // the decoded rows when they do not go straight to the bitmap
	png_bytep Scratch; // for Gamma16 with tables: what the row above gives the next (see convertRow16)
	png_size_t RowBytes;
	uint32 Width;
	uint32 Height;
	uint32 Channels;
	int ColorType;
	bool ExpandRGB;     // 8-bit RGB rows made RGBA here rather than by libpng's filler
	bool ExpandPalette; // 8-bit palette rows made RGBA here rather than by libpng's expansion
	bool Interlaced;
	const uint8* Gamma16; // 16-bit RGBA rows made 8-bit here through these tables (see gamma16Tables)
	bool HighBytes16;     // for Gamma16: each sample's high byte
	bool Streamed;        // stores to the bitmap that go around the cache (streamRow)
	png_bytep Target;     // rows taken from libpng's own (takeRow): the rows being filled, and the next one
	uint32 NextRow;
	uint32 Palette[256]; // for ExpandPalette: R G B A of each index, in memory order
	uint64 DecodedLimit; // 0: not bounded
	const char* Failure;
	TPngMessage Library; // libpng's message of the error that stopped it
};

void freeRows(TPngRead* r)
{
	png_free(r->Png, r->Rows);
	png_free(r->Png, r->Block);
	png_free(r->Png, r->Scratch);
	r->Rows = nullptr;
	r->Block = nullptr;
	r->Scratch = nullptr;
}

bool failedPng(TPngRead* r)
{
	freeRows(r);
	png_destroy_read_struct(&r->Png, &r->Info, nullptr);
	if (r->Failure == nullptr)
		r->Failure = r->Library.Text[0] ? r->Library.Text : "failed to setjump";
	return false;
}

// What libpng's strip to 8 bits and gamma correction make of each 16-bit sample of an RGBA image:
// four tables of 65536 entries (red, green, blue, alpha), learnt once per file gamma and
// significant bits from libpng itself, on an image holding every sample value.
struct TGamma16Key
{
	png_fixed_point Gamma;
	int SigBits[4]; // 0 without sBIT
	bool operator<(const TGamma16Key& o) const
	{
		if (Gamma != o.Gamma)
			return Gamma < o.Gamma;
		return std::lexicographical_compare(SigBits, SigBits + 4, o.SigBits, o.SigBits + 4);
	}
};

struct TMemoryPng
{
	std::vector<uint8> Bytes;
	size_t Pos = 0;
};

void writeMemoryPng(png_structp png, png_bytep data, png_size_t length)
{
	auto* m = static_cast<TMemoryPng*>(png_get_io_ptr(png));
	m->Bytes.insert(m->Bytes.end(), data, data + length);
}

void readMemoryPng(png_structp png, png_bytep data, png_size_t length)
{
	auto* m = static_cast<TMemoryPng*>(png_get_io_ptr(png));
	if (length > m->Bytes.size() - m->Pos)
		png_error(png, "end of the image");
	std::memcpy(data, m->Bytes.data() + m->Pos, length);
	m->Pos += length;
}

// Null when libpng fails on its own image.
bool learnGamma16(const TGamma16Key& key, std::vector<uint8>& tables)
{
	TMemoryPng image;
	const uint32 side = 256;
	{
		png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, setPNGError, setPNGWarning);
		if (!png)
			return false;
		png_infop info = png_create_info_struct(png);
		std::vector<uint8> row(size_t(side) * 8);
		if (!info || setjmp(*png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf))))
		{
			png_destroy_write_struct(&png, info ? &info : nullptr);
			return false;
		}
		png_set_write_fn(png, &image, writeMemoryPng, nullptr);
		png_set_compression_level(png, 1);
		png_set_filter(png, 0, PNG_FILTER_NONE);
		png_set_IHDR(png, info, side, side, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
		             PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
		png_set_gAMA_fixed(png, info, key.Gamma);
		if (key.SigBits[0] != 0)
		{
			png_color_8 sig;
			sig.red = png_byte(key.SigBits[0]), sig.green = png_byte(key.SigBits[1]);
			sig.blue = png_byte(key.SigBits[2]), sig.alpha = png_byte(key.SigBits[3]), sig.gray = 0;
			png_set_sBIT(png, info, &sig);
		}
		png_write_info(png, info);
		for (uint32 y = 0; y < side; ++y)
		{
			for (uint32 x = 0; x < side; ++x)
				for (uint32 c = 0; c < 4; ++c)
				{
					row[size_t(x) * 8 + c * 2] = uint8(y);
					row[size_t(x) * 8 + c * 2 + 1] = uint8(x);
				}
			png_write_row(png, row.data());
		}
		png_write_end(png, info);
		png_destroy_write_struct(&png, &info);
	}
	tables.assign(size_t(4) << 16, 0);
	png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, setPNGError, setPNGWarning);
	if (!png)
		return false;
	png_infop info = png_create_info_struct(png);
	std::vector<uint8> row(size_t(side) * 4);
	if (!info || setjmp(*png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf))))
	{
		png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
		return false;
	}
	png_set_read_fn(png, &image, readMemoryPng);
	png_read_info(png, info);
	// The transforms decodePngHeader asks of such a file.
	png_set_strip_16(png);
	double gamma = 0;
	if (png_get_gAMA(png, info, &gamma))
		png_set_gamma(png, 2.2, gamma);
	png_read_update_info(png, info);
	if (png_get_rowbytes(png, info) != row.size())
		png_error(png, "unexpected rows");
	for (uint32 y = 0; y < side; ++y)
	{
		png_read_row(png, row.data(), nullptr);
		for (uint32 x = 0; x < side; ++x)
			for (uint32 c = 0; c < 4; ++c)
				tables[(size_t(c) << 16) + (y << 8) + x] = row[size_t(x) * 4 + c];
	}
	png_read_end(png, nullptr);
	png_destroy_read_struct(&png, &info, nullptr);
	return true;
}

// Packs each channel's table by the low bits its value never depends on; the four shifts follow
// the tables, then whether every channel is just its sample's high byte (see highBytes16).
void packGamma16(std::vector<uint8>& tables)
{
	std::vector<uint8> packed(size_t(4) << 16, 0);
	packed.resize(packed.size() + 5);
	bool highBytes = true;
	for (uint32 c = 0; c < 4; ++c)
	{
		const uint8* t = tables.data() + (size_t(c) << 16);
		uint32 k = 8;
		auto ignores = [&](uint32 bits)
		{
			for (uint32 v = 0; v < 65536; ++v)
				if (t[v] != t[v & ~((1u << bits) - 1)])
					return false;
			return true;
		};
		while (k > 0 && !ignores(k))
			--k;
		for (uint32 v = 0; v < 65536; v += 1u << k)
			packed[(size_t(c) << 16) + (v >> k)] = t[v];
		packed[(size_t(4) << 16) + c] = uint8(k);
		for (uint32 v = 0; v < 65536 && highBytes; v += 256)
			highBytes = k == 8 && t[v] == v >> 8;
	}
	packed[(size_t(4) << 16) + 4] = highBytes;
	tables.swap(packed);
}

const uint8* gamma16Tables(const TGamma16Key& key)
{
	static std::mutex mutex;
	static std::map<TGamma16Key, std::vector<uint8>> known;
	std::lock_guard<std::mutex> lock(mutex);
	auto it = known.find(key);
	if (it == known.end())
	{
		std::vector<uint8> tables;
		if (learnGamma16(key, tables))
			packGamma16(tables);
		else
			tables.clear();
		it = known.emplace(key, std::move(tables)).first;
	}
	return it->second.empty() ? nullptr : it->second.data();
}

#ifdef __SSE2__
inline __m128i load16(const uint8* p)
{
	return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// Whether the 64 bytes at a equal those at b.
inline bool equal64(const uint8* a, const uint8* b)
{
#ifdef __SSE2__
	const __m128i e = _mm_and_si128(
	    _mm_and_si128(_mm_cmpeq_epi8(load16(a), load16(b)), _mm_cmpeq_epi8(load16(a + 16), load16(b + 16))),
	    _mm_and_si128(_mm_cmpeq_epi8(load16(a + 32), load16(b + 32)), _mm_cmpeq_epi8(load16(a + 48), load16(b + 48))));
	return _mm_movemask_epi8(e) == 0xffff;
#else
	return std::memcmp(a, b, 64) == 0;
#endif
}

// Whether each of the eight 8-byte pixels at a equals the pixel at p.
inline bool run64(const uint8* a, const uint8* p)
{
#ifdef __SSE2__
	const __m128i w = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
	                                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
	const __m128i e =
	    _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load16(a), w), _mm_cmpeq_epi8(load16(a + 16), w)),
	                  _mm_and_si128(_mm_cmpeq_epi8(load16(a + 32), w), _mm_cmpeq_epi8(load16(a + 48), w)));
	return _mm_movemask_epi8(e) == 0xffff;
#else
	for (int i = 0; i < 8; ++i)
		if (std::memcmp(a + i * 8, p, 8) != 0)
			return false;
	return true;
#endif
}

// The 4 bytes at p, eight times over at dst.
inline void repeat32(uint8* dst, const uint8* p)
{
#ifdef __SSE2__
	uint32 v;
	std::memcpy(&v, p, 4);
	const __m128i w = _mm_set1_epi32(int(v));
	_mm_storeu_si128(reinterpret_cast<__m128i*>(dst), w);
	_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), w);
#else
	for (int i = 0; i < 8; ++i)
		std::memcpy(dst + i * 4, p, 4);
#endif
}

// Rows of images from this size on go to the bitmap with stores around the cache (streamRow),
// smaller ones through the cache, where they stay.
const uint64 StreamedImageBytes = uint64(2) << 20;

// A row of 16-bit RGBA samples (big-endian) to 8-bit ones through the four tables. Pictures have
// flat areas: a pixel equal to the one before it takes that pixel's result, eight pixels equal
// to the one before them or (below the first row, whose result dstAbove is) to those above take
// theirs at once. above holds what that test needs of each eight pixels above and is left with
// those of this row: their samples or, where they repeat the pixel before them (flag in runs),
// that pixel.
void convertRow16(const uint8* src, uint32 width, const uint8* tables, uint8* dst, const uint8* dstAbove, uint8* above,
                  uint8* runs)
{
	// Each table as small as what it gives allows: the low bits a channel's value ignores are
	// dropped from its index (libpng's own tables ignore at least the low five).
	uint32 shift[4];
	const uint8* t[4];
	for (uint32 c = 0; c < 4; ++c)
	{
		shift[c] = tables[(size_t(4) << 16) + c];
		t[c] = tables + (size_t(c) << 16);
	}
	auto sample = [](const uint8* p) { return uint32(p[0]) << 8 | p[1]; };
	// Past the row's first pixel, the result of the pixel before s is at d - 4.
	auto pixel = [&](const uint8* s, uint8* d, bool first)
	{
		if (!first && std::memcmp(s, s - 8, 8) == 0)
			std::memcpy(d, d - 4, 4);
		else
			for (uint32 c = 0; c < 4; ++c)
				d[c] = t[c][sample(s + c * 2) >> shift[c]];
	};
	uint32 x = 0;
	for (uint32 block = 0; x + 8 <= width; x += 8, ++block, src += 64, dst += 32)
	{
		// The row being converted is in the cache, the row above mostly no longer: it is read only
		// where the run test fails.
		uint8* a = above + size_t(x) * 8;
		if (x > 0 && run64(src, src - 8))
		{
			repeat32(dst, dst - 4);
			std::memcpy(a, src - 8, 8);
			runs[block] = 1;
		}
		else if (dstAbove && (runs[block] ? run64(src, a) : equal64(src, a)))
			std::memcpy(dst, dstAbove + size_t(x) * 4, 32);
		else
		{
			for (uint32 i = 0; i < 8; ++i)
				pixel(src + i * 8, dst + i * 4, x + i == 0);
			std::memcpy(a, src, 64);
			runs[block] = 0;
		}
	}
	for (; x < width; ++x, src += 8, dst += 4)
		pixel(src, dst, x == 0);
}

// A libpng row transform, the last of each row: the decoded row to the next target row, read where
// libpng decoded it rather than copied out first. 16-bit rows give their high bytes or go through
// the tables, RGB rows are widened, others (of large images only) streamed as they are.
void takeRow(png_structp png, png_row_infop info, png_bytep data)
{
	TPngRead* r = static_cast<TPngRead*>(png_get_user_transform_ptr(png));
	if (!r->Target || r->NextRow >= r->Height)
		return;
	png_bytep dst = r->Target + size_t(r->NextRow) * r->RowBytes;
	if (r->HighBytes16)
	{
		if (info->rowbytes != size_t(r->Width) * 8)
			return;
		highBytes16(data, size_t(r->Width) * 4, dst, r->Streamed);
	}
	else if (r->Gamma16)
	{
		if (info->rowbytes != size_t(r->Width) * 8)
			return;
		convertRow16(data, r->Width, r->Gamma16, dst, r->NextRow > 0 ? dst - r->RowBytes : nullptr, r->Scratch,
		             r->Scratch + size_t(r->Width) * 8);
	}
	else if (r->ExpandRGB)
	{
		if (info->rowbytes != size_t(r->Width) * 3)
			return;
		expandRow3To4(data, r->Width, dst, false, r->Streamed);
	}
	else if (info->rowbytes == r->RowBytes)
		streamRow(dst, data, r->RowBytes);
	else
		return;
	++r->NextRow;
}

// The header and the transforms to 8-bit samples; the pixels are read by decodePngImage.
bool decodePngHeader(TPngRead* r, TPngIo* io)
{
	r->Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r->Library, setPNGError, setPNGWarning);
	if (r->Png == nullptr)
	{
		r->Failure = "failed to create the png read struct";
		return false;
	}
	r->Info = png_create_info_struct(r->Png);
	if (r->Info == nullptr)
	{
		png_destroy_read_struct(&r->Png, nullptr, nullptr);
		r->Failure = "failed to create the png info struct";
		return false;
	}
	if (setjmp(*png_set_longjmp_fn(r->Png, longjmp, sizeof(jmp_buf))))
		return failedPng(r);
	png_set_read_fn(r->Png, io, readPNGData);
	png_set_sig_bytes(r->Png, 4);
#ifdef PNG_IGNORE_ADLER32
	// Every chunk's CRC is still checked, which covers the compressed data; the checksum of the
	// inflated data only repeats it.
	png_set_option(r->Png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
	png_read_info(r->Png, r->Info);

	png_uint_32 width = 0, height = 0;
	int bitDepth = 0, colorType = 0;
	png_get_IHDR(r->Png, r->Info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
	const bool transparency = png_get_valid(r->Png, r->Info, PNG_INFO_tRNS) != 0;
	double gamma = 0;
	const bool gammaSet = png_get_gAMA(r->Png, r->Info, &gamma) != 0;
	const bool progressive = png_get_interlace_type(r->Png, r->Info) == PNG_INTERLACE_NONE;
	r->Interlaced = !progressive;
	// 16-bit RGBA with a plain gamma: libpng decodes, the samples go through tables of what its
	// own strip and correction give.
	if (bitDepth == 16 && colorType == PNG_COLOR_TYPE_RGB_ALPHA && gammaSet && progressive && !transparency &&
	    !png_get_valid(r->Png, r->Info, PNG_INFO_sRGB) && !png_get_valid(r->Png, r->Info, PNG_INFO_iCCP))
	{
		TGamma16Key key = {};
		png_get_gAMA_fixed(r->Png, r->Info, &key.Gamma);
		png_color_8p sig = nullptr;
		if (png_get_sBIT(r->Png, r->Info, &sig) && sig)
		{
			key.SigBits[0] = sig->red, key.SigBits[1] = sig->green;
			key.SigBits[2] = sig->blue, key.SigBits[3] = sig->alpha;
		}
		r->Gamma16 = gamma16Tables(key);
	}
	r->HighBytes16 = r->Gamma16 && r->Gamma16[(size_t(4) << 16) + 4];
	if (progressive)
	{
		// Only decodePngImage gives it rows to fill.
		png_set_read_user_transform_fn(r->Png, takeRow);
		png_set_user_transform_info(r->Png, r, 0, 0);
	}
	if (bitDepth == 16 && !r->Gamma16)
		png_set_strip_16(r->Png);
	if (bitDepth < 8)
		png_set_packing(r->Png);
	if (gammaSet && !r->Gamma16)
		png_set_gamma(r->Png, 2.2, gamma);
	r->ExpandRGB = colorType == PNG_COLOR_TYPE_RGB && bitDepth == 8 && !transparency && !gammaSet && progressive;
	r->ExpandPalette = colorType == PNG_COLOR_TYPE_PALETTE && bitDepth == 8 && !gammaSet && progressive;
	if (r->ExpandPalette)
	{
		// What libpng's expansion gives: the colour of the entry (black past the palette's end),
		// the alpha of tRNS (opaque past its end).
		png_colorp palette = nullptr;
		int numPalette = 0;
		png_get_PLTE(r->Png, r->Info, &palette, &numPalette);
		png_bytep trans = nullptr;
		int numTrans = 0;
		if (transparency)
			png_get_tRNS(r->Png, r->Info, &trans, &numTrans, nullptr);
		for (int i = 0; i < 256; ++i)
		{
			uint8 rgba[4] = {0, 0, 0, 255};
			if (palette && i < numPalette)
				rgba[0] = palette[i].red, rgba[1] = palette[i].green, rgba[2] = palette[i].blue;
			if (trans && i < numTrans)
				rgba[3] = trans[i];
			std::memcpy(&r->Palette[i], rgba, 4);
		}
	}
	else if (bitDepth < 8 || colorType == PNG_COLOR_TYPE_PALETTE || transparency)
		png_set_expand(r->Png);
	// Colour without alpha gets an opaque alpha; plain grey stays one sample a pixel.
	if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && (colorType != PNG_COLOR_TYPE_GRAY || transparency) &&
	    !r->ExpandRGB && !r->ExpandPalette)
		png_set_filler(r->Png, 0xff, PNG_FILLER_AFTER);
	png_set_interlace_handling(r->Png);
	png_read_update_info(r->Png, r->Info);
	png_get_IHDR(r->Png, r->Info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
	r->RowBytes = png_get_rowbytes(r->Png, r->Info);
	r->Channels = png_get_channels(r->Png, r->Info);
	if (r->ExpandRGB || r->ExpandPalette || r->Gamma16)
	{
		// The rows as the filler or the expansion would have made them.
		r->RowBytes = size_t(width) * 4;
		r->Channels = 4;
		colorType = PNG_COLOR_TYPE_RGB_ALPHA;
	}
	r->Width = width;
	r->Height = height;
	r->ColorType = colorType;
	// Deflate cannot expand data by much more than a thousand times, and expansion to 8-bit RGBA
	// at most 32 times more: a header that announces more pixels than the stream can hold is damaged.
	if (r->DecodedLimit != 0 && uint64(r->RowBytes) * height > r->DecodedLimit)
	{
		r->Failure = "PNG image larger than its data";
		png_error(r->Png, "image larger than its data");
	}
	return true;
}

// The pixels, into target (rows of RowBytes, top first) or, for null, into Block.
bool decodePngImage(TPngRead* r, png_bytep target)
{
	if (setjmp(*png_set_longjmp_fn(r->Png, longjmp, sizeof(jmp_buf))))
		return failedPng(r);
	if (target == nullptr)
		r->Block = static_cast<png_bytep>(png_malloc(r->Png, r->RowBytes * (r->Height ? r->Height : 1)));
	png_bytep const base = target ? target : r->Block;
	const bool large = uint64(r->RowBytes) * r->Height >= StreamedImageBytes;
	if (r->Gamma16 || r->ExpandRGB || (target && !r->Interlaced && !r->ExpandPalette && large))
	{
		// Each row put in place from libpng's own (takeRow). Rows converted through the tables read
		// the result above them back: those stay in the cache.
		r->Target = base;
		const bool tables = r->Gamma16 && !r->HighBytes16;
		r->Streamed = large && !tables;
		if (tables)
			r->Scratch = static_cast<png_bytep>(png_malloc(r->Png, size_t(r->Width) * 8 + r->Width / 8 + 1));
		for (uint32 y = 0; y < r->Height; ++y)
			png_read_row(r->Png, nullptr, nullptr);
		if (r->NextRow != r->Height)
			png_error(r->Png, "rows missing");
		if (r->Streamed)
			fenceRows();
	}
	else if (r->ExpandPalette)
	{
		// Each row of indices read into its last quarter and widened in place.
		for (uint32 y = 0; y < r->Height; ++y)
		{
			png_bytep row = base + size_t(y) * r->RowBytes;
			png_read_row(r->Png, row + size_t(r->Width) * 3, nullptr);
			expandRowIndexed(row + size_t(r->Width) * 3, r->Width, r->Palette, row);
		}
	}
	else
	{
		r->Rows = static_cast<png_bytepp>(png_malloc(r->Png, sizeof(png_bytep) * (r->Height ? r->Height : 1)));
		for (uint32 i = 0; i < r->Height; ++i)
			r->Rows[i] = base + size_t(i) * r->RowBytes;
		png_read_image(r->Png, r->Rows);
	}
	png_read_end(r->Png, nullptr);
	return true;
}

// ---- writing frame

struct TPngWrite
{
	png_structp Png;
	png_infop Info;
	png_bytep Row;
	const uint8* Pixels;
	uint32 Width;
	uint32 Height;
	uint32 Depth;
	uint32 SourceBpp;
	CBitmap::TPixelFormat Format;
	const char* Failure;
};

void buildRow(const TPngWrite* w, uint32 y, png_bytep row)
{
	const uint8* src = w->Pixels + size_t(y) * w->Width * w->SourceBpp;
	const uint32 outBpp = w->Depth / 8;
	for (uint32 x = 0; x < w->Width; ++x)
	{
		const uint8* p = src + size_t(x) * w->SourceBpp;
		png_bytep o = row + size_t(x) * outBpp;
		if (w->Format == CBitmap::RGBA)
		{
			if (outBpp <= 2)
			{
				o[0] = CRGBA(p[0], p[1], p[2]).toGray();
				if (outBpp == 2)
					o[1] = p[3];
			}
			else
				std::memcpy(o, p, outBpp);
		}
		else if (w->Format == CBitmap::AlphaLuminance && outBpp == 2)
		{
			o[0] = p[0];
			o[1] = p[1];
		}
		else if (outBpp == 1)
			o[0] = p[0];
		else if (outBpp == 2)
		{
			// A one-byte image has no second channel: opaque for grey, the value itself for alpha.
			o[0] = p[0];
			o[1] = w->Format == CBitmap::Alpha ? p[0] : 255;
		}
		else
		{
			o[0] = o[1] = o[2] = p[0];
			if (outBpp == 4)
				o[3] = w->Format == CBitmap::AlphaLuminance ? p[1] : (w->Format == CBitmap::Alpha ? p[0] : 255);
		}
	}
}

bool encodePng(TPngWrite* w, TPngIo* io)
{
	w->Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, setPNGError, setPNGWarning);
	if (w->Png == nullptr)
	{
		w->Failure = "couldn't save PNG image.";
		return false;
	}
	w->Info = png_create_info_struct(w->Png);
	if (w->Info == nullptr)
	{
		png_destroy_write_struct(&w->Png, nullptr);
		w->Failure = "couldn't save PNG image.";
		return false;
	}
	if (setjmp(*png_set_longjmp_fn(w->Png, longjmp, sizeof(jmp_buf))))
	{
		if (w->Row != nullptr)
			png_free(w->Png, w->Row);
		w->Row = nullptr;
		png_destroy_write_struct(&w->Png, &w->Info);
		if (w->Failure == nullptr)
			w->Failure = "couldn't set setjmp";
		return false;
	}
	png_set_write_fn(w->Png, io, writePNGData, nullptr);
	int colorType;
	switch (w->Depth)
	{
		case 8:
			colorType = PNG_COLOR_TYPE_GRAY;
			break;
		case 16:
			colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
			break;
		case 24:
			colorType = PNG_COLOR_TYPE_RGB;
			break;
		default:
			colorType = PNG_COLOR_TYPE_RGB_ALPHA;
			break;
	}
	png_set_IHDR(w->Png, w->Info, w->Width, w->Height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
	             PNG_FILTER_TYPE_DEFAULT);
	png_color_8 sigBit;
	std::memset(&sigBit, 0, sizeof(sigBit));
	if (colorType & PNG_COLOR_MASK_COLOR)
		sigBit.red = sigBit.green = sigBit.blue = 8;
	else
		sigBit.gray = 8;
	sigBit.alpha = (colorType & PNG_COLOR_MASK_ALPHA) ? 8 : 0;
	png_set_sBIT(w->Png, w->Info, &sigBit);
	png_write_info(w->Png, w->Info);
	png_set_shift(w->Png, &sigBit);
	png_set_packing(w->Png);
	w->Row = static_cast<png_bytep>(png_malloc(w->Png, size_t(w->Width) * (w->Depth / 8)));
	for (uint32 y = 0; y < w->Height; ++y)
	{
		buildRow(w, y, w->Row);
		png_write_row(w->Png, w->Row);
	}
	png_write_end(w->Png, w->Info);
	png_free(w->Png, w->Row);
	w->Row = nullptr;
	png_destroy_write_struct(&w->Png, &w->Info);
	return true;
}
} // namespace

uint8 CBitmap::readPNG(IStream& f)
{
	_LoadFailure.clear();
	if (!f.isReading())
		return 0;
	TPngIo io;
	io.Stream = &f;
	TPngRead r;
	std::memset(&r, 0, sizeof(r));
	const uint32 size = f.getStreamSize();
	if (size != 0)
	{
		const sint32 pos = f.getPos();
		const uint64 left = pos >= 0 && uint32(pos) <= size ? size - uint32(pos) : 0;
		r.DecodedLimit = left * 1032 * 32 + (1u << 20);
	}
	bool ok = decodePngHeader(&r, &io);
	TPixelFormat format = RGBA;
	uint32 bpp = 0;
	CObjectVector<uint8, false> level;
	bool allocated = false;
	if (ok)
	{
		switch (r.ColorType)
		{
			case PNG_COLOR_TYPE_RGB_ALPHA:
			case PNG_COLOR_TYPE_RGB:
			case PNG_COLOR_TYPE_PALETTE:
				format = RGBA, bpp = 4;
				break;
			case PNG_COLOR_TYPE_GRAY:
				format = _GreyAsAlpha ? Alpha : Luminance, bpp = 1;
				break;
			case PNG_COLOR_TYPE_GRAY_ALPHA:
				format = AlphaLuminance, bpp = 2;
				break;
			default:
				break;
		}
		// The filler makes every colour type at least as wide as the bytes taken from it.
		const bool usable = bpp != 0 && r.Channels >= bpp && uint64(r.Width) * r.Height * bpp <= 0xffffffffu;
		if (usable)
		{
			try
			{
				level.resize(r.Width * r.Height * bpp);
				allocated = true;
			}
			catch (...)
			{
			}
		}
		if (!allocated)
		{
			png_destroy_read_struct(&r.Png, &r.Info, nullptr);
			vxwarning("%s", usable ? "not enough memory for the PNG image" : "unknown iColorType");
			_LoadFailure = usable ? "PNG: not enough memory for the image" : "PNG: unknown colour type";
			return 0;
		}
		// Rows of exactly the bitmap's pixels are decoded in place, others taken apart after.
		const bool direct = r.Channels == bpp && r.RowBytes == size_t(r.Width) * bpp;
		ok = decodePngImage(&r, direct ? level.getPtr() : nullptr);
		if (ok && !direct)
			for (uint32 y = 0; y < r.Height; ++y)
			{
				const uint8* src = r.Block + size_t(y) * r.RowBytes;
				uint8* dst = level.getPtr() + size_t(y) * r.Width * bpp;
				for (uint32 x = 0; x < r.Width; ++x)
					for (uint32 k = 0; k < bpp; ++k)
						dst[size_t(x) * bpp + k] = src[size_t(x) * r.Channels + k];
			}
	}
	if (!ok)
	{
		_LoadFailure =
		    io.Error ? std::string("PNG: the file ends before its image does") : "PNG: " + std::string(r.Failure);
		if (io.Error)
			std::rethrow_exception(io.Error);
		vxwarning("%s", r.Failure);
		return 0;
	}
	freeRows(&r);
	png_destroy_read_struct(&r.Png, &r.Info, nullptr);
	releaseMipMaps();
	PixelFormat = format;
	_Width = r.Width;
	_Height = r.Height;
	_Data[0].swap(level);
	return uint8(bpp * 8);
}

bool CBitmap::writePNG(IStream& f, uint32 depth)
{
	if (f.isReading())
		return false;
	uint32 sourceBpp;
	switch (PixelFormat)
	{
		case RGBA:
			sourceBpp = 4;
			break;
		case Luminance:
		case Alpha:
			sourceBpp = 1;
			break;
		case AlphaLuminance:
			sourceBpp = 2;
			break;
		default:
			return false;
	}
	const uint32 width = getWidth(), height = getHeight();
	if (width == 0 || height == 0 || uint64(_Data[0].size()) < uint64(width) * height * sourceBpp)
		return false;
	if (depth == 0)
		depth = sourceBpp * 8;
	if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
		return false;
	TPngIo io;
	io.Stream = &f;
	TPngWrite w;
	std::memset(&w, 0, sizeof(w));
	w.Pixels = _Data[0].getPtr();
	w.Width = width;
	w.Height = height;
	w.Depth = depth;
	w.SourceBpp = sourceBpp;
	w.Format = PixelFormat;
	const bool ok = encodePng(&w, &io);
	if (!ok)
	{
		if (io.Error)
			std::rethrow_exception(io.Error);
		vxwarning("%s", w.Failure);
	}
	return ok;
}

} // namespace VXMISC

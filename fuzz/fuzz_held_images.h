// Writers of the BMP and GIF files a model file may hold, for the seeds of their decoders' fuzz
// targets and for the tests that read them back, and of a glTF text holding one.
#ifndef VYX_FUZZ_HELD_IMAGES_H
#define VYX_FUZZ_HELD_IMAGES_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace VYXFUZZ
{

// An RGBA image, top row first.
struct CRgbaImage
{
	uint32_t Width = 0, Height = 0;
	std::vector<uint8_t> Pixels;
	uint32_t at(uint32_t x, uint32_t y) const
	{
		const uint8_t* p = &Pixels[(size_t(y) * Width + x) * 4];
		return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	}
};

// width x height pixels of the first count colours of a fixed set (red, green, blue, white,
// black, yellow, then two that no 5 or 6-bit channel holds exactly), in a pattern whose every
// row differs; with translucent, the later pixels of each row are half or wholly transparent.
inline CRgbaImage heldImagePattern(uint32_t width, uint32_t height, uint32_t count, bool translucent = false)
{
	static const uint8_t colours[][3] = {{255, 0, 0}, {0, 255, 0},   {0, 0, 255},   {255, 255, 255},
	                                     {0, 0, 0},   {255, 255, 0}, {12, 200, 77}, {140, 3, 250}};
	count = std::clamp<uint32_t>(count, 1, 8);
	CRgbaImage image{width, height, {}};
	for (uint32_t y = 0; y < height; ++y)
		for (uint32_t x = 0; x < width; ++x)
		{
			// Runs of one colour, and single pixels, for the RLE writers' two kinds of runs.
			const uint32_t k = (x < width / 2 ? y : x * 3 + y) % count;
			image.Pixels.insert(image.Pixels.end(), colours[k], colours[k] + 3);
			image.Pixels.push_back(translucent && x >= width / 2 ? uint8_t(x % 2 ? 0 : 128) : uint8_t(255));
		}
	return image;
}

namespace HeldImageDetail
{
inline void put16(std::string& b, uint32_t v)
{
	b += char(v & 0xff);
	b += char((v >> 8) & 0xff);
}
inline void put32(std::string& b, uint32_t v)
{
	put16(b, v & 0xffff);
	put16(b, v >> 16);
}
} // namespace HeldImageDetail

struct CBmpForm
{
	uint32_t Bits = 24;
	// 0 plain, 1 RLE8, 2 RLE4, 3 bit fields.
	uint32_t Compression = 0;
	bool TopDown = false;
	// 12 (the oldest header, 3-byte palette entries), 40, or 124 (masks and alpha inside).
	uint32_t HeaderSize = 40;
};

// The image as a BMP file of the form. Its colours must fit the form: at most 2^Bits for a
// palette, alpha only at 32 bits with bit fields.
inline std::string writeBmp(const CRgbaImage& image, const CBmpForm& form)
{
	using namespace HeldImageDetail;
	const uint32_t w = image.Width, h = image.Height, bits = form.Bits;
	std::vector<uint32_t> palette;
	if (bits <= 8)
		for (uint32_t y = 0; y < h; ++y)
			for (uint32_t x = 0; x < w; ++x)
				if (std::find(palette.begin(), palette.end(), image.at(x, y)) == palette.end())
					palette.push_back(image.at(x, y));
	auto index = [&](uint32_t x, uint32_t y)
	{ return uint32_t(std::find(palette.begin(), palette.end(), image.at(x, y)) - palette.begin()); };
	const bool core = form.HeaderSize == 12;
	const uint32_t masks[4] = {bits == 16 ? 0xf800u : 0xff0000u, bits == 16 ? 0x7e0u : 0xff00u,
	                           bits == 16 ? 0x1fu : 0xffu, bits == 32 ? 0xff000000u : 0u};
	std::string header;
	if (core)
	{
		put32(header, 12);
		put16(header, w);
		put16(header, h);
		put16(header, 1);
		put16(header, bits);
	}
	else
	{
		put32(header, form.HeaderSize);
		put32(header, w);
		put32(header, form.TopDown ? uint32_t(-int32_t(h)) : h);
		put16(header, 1);
		put16(header, bits);
		put32(header, form.Compression);
		put32(header, 0);
		put32(header, 2835);
		put32(header, 2835);
		put32(header, uint32_t(palette.size()));
		put32(header, 0);
		if (form.HeaderSize == 124)
		{
			for (uint32_t m : masks)
				put32(header, m);
			header += "BGRs";
			// The rest: end points, gamma, intent and profile, none used.
			header.resize(124, '\0');
		}
		else if (form.Compression == 3)
			for (int i = 0; i < 3; ++i)
				put32(header, masks[i]);
	}
	for (uint32_t c : palette)
	{
		header += char((c >> 16) & 0xff);
		header += char((c >> 8) & 0xff);
		header += char(c & 0xff);
		if (!core)
			header += '\0';
	}
	std::string pixels;
	if (form.Compression == 1 || form.Compression == 2)
	{
		const bool four = form.Compression == 2;
		// Bottom row first; runs of two or more in encoded mode, three or more single pixels in
		// absolute mode; the last row ends with the end of the bitmap.
		for (uint32_t r = 0; r < h; ++r)
		{
			const uint32_t y = h - 1 - r;
			uint32_t x = 0;
			while (x < w)
			{
				uint32_t run = 1;
				while (x + run < w && run < 255 && index(x + run, y) == index(x, y))
					++run;
				uint32_t singles = 0;
				while (x + singles < w && singles < 254 &&
				       (x + singles + 1 >= w || index(x + singles + 1, y) != index(x + singles, y)))
					++singles;
				if (run == 1 && singles >= 3)
				{
					pixels += '\0';
					pixels += char(singles);
					std::string bytes;
					for (uint32_t i = 0; i < singles; ++i)
						if (!four)
							bytes += char(index(x + i, y));
						else if (i % 2 == 0)
							bytes += char(index(x + i, y) << 4);
						else
							bytes.back() = char(bytes.back() | index(x + i, y));
					if (bytes.size() % 2)
						bytes += '\0';
					pixels += bytes;
					x += singles;
				}
				else
				{
					pixels += char(run);
					pixels += char(four ? index(x, y) << 4 | index(x, y) : index(x, y));
					x += run;
				}
			}
			pixels += '\0';
			pixels += char(r + 1 == h ? 1 : 0);
		}
	}
	else
	{
		const uint32_t stride = (w * bits + 31) / 32 * 4;
		for (uint32_t r = 0; r < h; ++r)
		{
			const uint32_t y = form.TopDown ? r : h - 1 - r;
			std::string row(stride, '\0');
			for (uint32_t x = 0; x < w; ++x)
			{
				const uint32_t c = image.at(x, y);
				const uint32_t red = c & 0xff, green = (c >> 8) & 0xff, blue = (c >> 16) & 0xff, alpha = c >> 24;
				if (bits <= 8)
					row[x * bits / 8] = char(row[x * bits / 8] | index(x, y) << (8 - bits - x * bits % 8));
				else if (bits == 16)
				{
					const uint32_t v = form.Compression == 3 ? (red >> 3) << 11 | (green >> 2) << 5 | blue >> 3
					                                         : (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3;
					row[x * 2] = char(v & 0xff);
					row[x * 2 + 1] = char(v >> 8);
				}
				else
				{
					const uint32_t size = bits / 8;
					row[x * size] = char(blue);
					row[x * size + 1] = char(green);
					row[x * size + 2] = char(red);
					if (size == 4)
						row[x * size + 3] = char(form.Compression == 3 ? alpha : 0);
				}
			}
			pixels += row;
		}
	}
	std::string file = "BM";
	put32(file, uint32_t(14 + header.size() + pixels.size()));
	put32(file, 0);
	put32(file, uint32_t(14 + header.size()));
	return file + header + pixels;
}

// The image as a GIF file: its first colours (alpha 0 the transparent one) in a global table of
// 256, codes of 9 bits with a clear code often enough that the table never widens them.
inline std::string writeGif(const CRgbaImage& image)
{
	using namespace HeldImageDetail;
	std::vector<uint32_t> palette;
	for (size_t i = 0; i < image.Pixels.size(); i += 4)
	{
		const uint32_t c = image.at(uint32_t(i / 4 % image.Width), uint32_t(i / 4 / image.Width));
		const uint32_t key = c >> 24 == 0 ? 0 : c;
		if (std::find(palette.begin(), palette.end(), key) == palette.end())
			palette.push_back(key);
	}
	const auto transparent = std::find(palette.begin(), palette.end(), 0u);
	std::string file = "GIF89a";
	put16(file, image.Width);
	put16(file, image.Height);
	file += char(0xf7);
	file += '\0';
	file += '\0';
	for (uint32_t i = 0; i < 256; ++i)
	{
		const uint32_t c = i < palette.size() ? palette[i] : 0;
		file += char(c & 0xff);
		file += char((c >> 8) & 0xff);
		file += char((c >> 16) & 0xff);
	}
	// The graphic control block, naming the transparent colour when there is one.
	file += "\x21\xf9\x04";
	file += char(transparent != palette.end() ? 1 : 0);
	put16(file, 0);
	file += char(transparent != palette.end() ? transparent - palette.begin() : 0);
	file += '\0';
	file += ',';
	put16(file, 0);
	put16(file, 0);
	put16(file, image.Width);
	put16(file, image.Height);
	file += '\0';
	file += char(8);
	std::string codes;
	uint32_t buffer = 0, held = 0;
	auto code = [&](uint32_t c)
	{
		buffer |= c << held;
		held += 9;
		while (held >= 8)
		{
			codes += char(buffer & 0xff);
			buffer >>= 8;
			held -= 8;
		}
	};
	for (size_t i = 0; i < image.Pixels.size() / 4; ++i)
	{
		if (i % 250 == 0)
			code(256);
		const uint32_t c = image.at(uint32_t(i % image.Width), uint32_t(i / image.Width));
		code(uint32_t(std::find(palette.begin(), palette.end(), c >> 24 == 0 ? 0 : c) - palette.begin()));
	}
	code(257);
	if (held)
		codes += char(buffer & 0xff);
	for (size_t at = 0; at < codes.size(); at += 255)
	{
		const size_t n = std::min<size_t>(255, codes.size() - at);
		file += char(n);
		file += codes.substr(at, n);
	}
	file += '\0';
	file += ';';
	return file;
}

// A glTF text whose first image is the file given, in a data URI of the MIME type.
inline std::string gltfHolding(const std::string& gltf, const std::string& mime, const std::string& image)
{
	static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string base64;
	for (size_t i = 0; i < image.size(); i += 3)
	{
		uint32_t v = uint32_t(uint8_t(image[i])) << 16;
		if (i + 1 < image.size())
			v |= uint32_t(uint8_t(image[i + 1])) << 8;
		if (i + 2 < image.size())
			v |= uint8_t(image[i + 2]);
		for (size_t k = 0; k < 4; ++k)
			base64 += i + k <= image.size() ? digits[(v >> (18 - 6 * k)) & 63] : '=';
	}
	const size_t images = gltf.find("\"images\"");
	const size_t uri = gltf.find("data:", images);
	const size_t end = gltf.find('"', uri);
	if (images == std::string::npos || uri == std::string::npos || end == std::string::npos)
		return std::string();
	return gltf.substr(0, uri) + "data:" + mime + ";base64," + base64 + gltf.substr(end);
}

} // namespace VYXFUZZ

#endif

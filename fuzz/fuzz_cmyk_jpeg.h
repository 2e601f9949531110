// A CMYK or YCCK JPEG of known inks, written by the library itself (the engine writes RGB and grey
// only), for the JPEG reader's seeds and for the tests that read it back.
#ifndef VYX_FUZZ_CMYK_JPEG_H
#define VYX_FUZZ_CMYK_JPEG_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace VYXFUZZ
{

// The inks (C, M, Y, K, 255 the most) of the four quadrants, left to right, top to bottom, and
// the colours they print: red, green, blue and a mid grey.
constexpr uint8_t CmykQuadrantInks[4][4] = {{0, 255, 255, 0}, {255, 0, 255, 0}, {255, 255, 0, 0}, {0, 0, 0, 128}};
constexpr uint8_t CmykQuadrantColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {127, 127, 127}};

// width x height pixels in four quadrants of CmykQuadrantInks. With adobe, the file has the Adobe
// marker and stores the inks inverted, as most tools write them; ycck (which needs the marker)
// stores them transformed; jfif puts a JFIF header first, which the library writes for RGB alone.
inline std::vector<uint8_t> cmykJpeg(uint32_t width, uint32_t height, bool adobe, bool ycck = false, bool jfif = false)
{
	jpeg_compress_struct info;
	jpeg_error_mgr error;
	info.err = jpeg_std_error(&error);
	jpeg_create_compress(&info);
	unsigned char* data = nullptr;
	unsigned long size = 0;
	jpeg_mem_dest(&info, &data, &size);
	info.image_width = width;
	info.image_height = height;
	info.input_components = 4;
	info.in_color_space = JCS_CMYK;
	jpeg_set_defaults(&info);
	jpeg_set_colorspace(&info, ycck && adobe ? JCS_YCCK : JCS_CMYK);
	info.write_Adobe_marker = adobe ? TRUE : FALSE;
	info.write_JFIF_header = jfif ? TRUE : FALSE;
	jpeg_set_quality(&info, 95, TRUE);
	jpeg_start_compress(&info, TRUE);
	std::vector<uint8_t> row(size_t(width) * 4);
	for (uint32_t y = 0; y < height; ++y)
	{
		for (uint32_t x = 0; x < width; ++x)
			for (int k = 0; k < 4; ++k)
			{
				const uint8_t ink = CmykQuadrantInks[(y >= height / 2) * 2 + (x >= width / 2)][k];
				row[size_t(x) * 4 + k] = adobe ? uint8_t(255 - ink) : ink;
			}
		JSAMPROW p = row.data();
		jpeg_write_scanlines(&info, &p, 1);
	}
	jpeg_finish_compress(&info);
	jpeg_destroy_compress(&info);
	std::vector<uint8_t> file(data, data + size);
	std::free(data);
	return file;
}

} // namespace VYXFUZZ

#endif

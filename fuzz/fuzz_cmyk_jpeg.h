// JPEG files written by the library itself: one of CMYK or YCCK of known inks (the engine writes RGB
// and grey only), for the JPEG reader's seeds and for the tests that read it back.
#ifndef VYX_FUZZ_CMYK_JPEG_H
#define VYX_FUZZ_CMYK_JPEG_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace VYXFUZZ
{

// The inks (C, M, Y, K, 255 the most) of the four quadrants, left to right, top to bottom, and
// the colours they print: red, green, blue and a mid grey.
constexpr uint8_t CmykQuadrantInks[4][4] = {{0, 255, 255, 0}, {255, 0, 255, 0}, {255, 255, 0, 0}, {0, 0, 0, 128}};
constexpr uint8_t CmykQuadrantColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {127, 127, 127}};

// A file the library writes of width x height pixels of components samples in space, its settings
// made by configure after the defaults, each row filled by fill(y, row, width).
inline std::vector<uint8_t> libjpegFile(uint32_t width, uint32_t height, int components, J_COLOR_SPACE space,
                                        const std::function<void(jpeg_compress_struct&)>& configure,
                                        const std::function<void(uint32_t, uint8_t*, uint32_t)>& fill)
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
	info.input_components = components;
	info.in_color_space = space;
	jpeg_set_defaults(&info);
	configure(info);
	jpeg_start_compress(&info, TRUE);
	std::vector<uint8_t> row(size_t(width) * components);
	for (uint32_t y = 0; y < height; ++y)
	{
		fill(y, row.data(), width);
		JSAMPROW p = row.data();
		jpeg_write_scanlines(&info, &p, 1);
	}
	jpeg_finish_compress(&info);
	jpeg_destroy_compress(&info);
	std::vector<uint8_t> file(data, data + size);
	std::free(data);
	return file;
}

// width x height pixels in four quadrants of CmykQuadrantInks. With adobe, the file has the Adobe
// marker and stores the inks inverted, as most tools write them; ycck (which needs the marker)
// stores them transformed; jfif puts a JFIF header first, which the library writes for RGB alone.
inline std::vector<uint8_t> cmykJpeg(uint32_t width, uint32_t height, bool adobe, bool ycck = false, bool jfif = false)
{
	return libjpegFile(
	    width, height, 4, JCS_CMYK,
	    [&](jpeg_compress_struct& info)
	    {
		    jpeg_set_colorspace(&info, ycck && adobe ? JCS_YCCK : JCS_CMYK);
		    info.write_Adobe_marker = adobe ? TRUE : FALSE;
		    info.write_JFIF_header = jfif ? TRUE : FALSE;
		    jpeg_set_quality(&info, 95, TRUE);
	    },
	    [&](uint32_t y, uint8_t* row, uint32_t)
	    {
		    for (uint32_t x = 0; x < width; ++x)
			    for (int k = 0; k < 4; ++k)
			    {
				    const uint8_t ink = CmykQuadrantInks[(y >= height / 2) * 2 + (x >= width / 2)][k];
				    row[size_t(x) * 4 + k] = adobe ? uint8_t(255 - ink) : ink;
			    }
	    });
}

} // namespace VYXFUZZ

#endif

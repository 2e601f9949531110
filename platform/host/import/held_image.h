// Images a model file holds in formats the engine does not read (BMP, GIF), decoded by the import
// to be written as PNG.
#ifndef VX_HOST_HELD_IMAGE_H
#define VX_HOST_HELD_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "vyx/misc/bitmap.h"

// The largest image the import decodes: each side, and all its pixels.
constexpr uint32_t HeldImageLargestSide = 16384;
constexpr uint64_t HeldImageLargestPixels = uint64_t(1) << 26;

// A BMP file's image, RGBA top row first: 1, 4, 8, 16, 24 and 32 bits a pixel, uncompressed, with
// bit fields, or RLE8 and RLE4. False and the reason (image unchanged) for any other form, a cut
// or damaged file, or one larger than the bounds above.
bool decodeBmp(const uint8_t* data, size_t size, VXMISC::CBitmap& image, std::string& why);

// A GIF file's first image, RGBA top row first; false and the reason as for decodeBmp.
bool decodeGif(const uint8_t* data, size_t size, VXMISC::CBitmap& image, std::string& why);

#endif

// The import's decoder of a GIF file a model file holds; what it decodes is of the size its
// screen gives.
#include <cstdlib>

#include "fuzz_held_images.h"
#include "fuzz_target.h"
#include "held_image.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	VXMISC::CBitmap image;
	std::string why;
	if (decodeGif(data, size, image, why) && (size < 10 || image.getWidth() != (data[6] | uint32_t(data[7]) << 8) ||
	                                          image.getHeight() != (data[8] | uint32_t(data[9]) << 8)))
		std::abort();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add(writeGif(heldImagePattern(7, 3, 6)));
	// Transparent pixels, and more than one clear code's worth.
	CRgbaImage image = heldImagePattern(40, 20, 8);
	for (size_t i = 3; i < image.Pixels.size(); i += 4 * 7)
		image.Pixels[i] = 0;
	seeds.add(writeGif(image));
}

const CFuzzTarget target("held_gif", read, writeSeeds);

} // namespace

// The import's decoder of a BMP file a model file holds; what it decodes is of the size its
// header gives.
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
	if (decodeBmp(data, size, image, why) && (image.getWidth() == 0 || image.getHeight() == 0 ||
	                                          uint64_t(image.getWidth()) * image.getHeight() > HeldImageLargestPixels))
		std::abort();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	const CBmpForm forms[] = {{1, 0, false, 40},  {4, 0, false, 12},  {4, 2, false, 40},  {8, 1, false, 40},
	                          {8, 0, true, 40},   {16, 0, false, 40}, {16, 3, false, 40}, {24, 0, true, 40},
	                          {32, 0, false, 40}, {32, 3, false, 124}};
	for (const CBmpForm& form : forms)
	{
		const uint32_t colours = form.Bits == 1 ? 2 : form.Bits <= 8 ? 5 : form.Bits == 16 ? 6 : 8;
		seeds.add(writeBmp(heldImagePattern(7, 3, colours, form.Bits == 32 && form.Compression == 3), form));
	}
}

const CFuzzTarget target("held_bmp", read, writeSeeds);

} // namespace

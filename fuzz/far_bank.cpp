// A .farbank file read into a fresh far bank, its tiles walked as the landscape checks them,
// then written back.
#include "fuzz_target.h"
#include "vyx/3d/tile_far_bank.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CTileFarBank bank;
	bank.serial(s);
	for (sint32 i = 0; i < bank.getTileCount(); ++i)
	{
		CTileFar* tile = bank.getTile(i);
		for (int type = 0; type < 2; ++type)
			for (int order = 0; order < 3; ++order)
			{
				const CRGBA* p = tile->getPixels(CTileFar::TPixelType(type), CTileFar::TOrder(order));
				const sint32 n = tile->getPixelCount(CTileFar::TPixelType(type), CTileFar::TOrder(order));
				if (n > 0)
					tile->setPixels(CTileFar::alpha, CTileFar::TOrder(order), p, uint32(n));
			}
	}
	CMemStream out;
	bank.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CTileFarBank empty;
	CMemStream e;
	empty.serial(e);
	seeds.add(e);

	// Two far tiles, of a 128 and of a 256 tile, written as the bank writes its records.
	CMemStream s;
	s.serialCheckValue(uint32(0x5F524146));
	s.serialCheckValue(uint32(0x4B4E4142));
	s.serialVersion(0);
	sint32 count = 2;
	s.serial(count);
	const uint32 counts[2][3] = {{16, 4, 1}, {64, 16, 4}};
	for (const auto& c : counts)
	{
		CTileFar tile;
		for (int order = 0; order < 3; ++order)
		{
			std::vector<CRGBA> pixels(c[order]);
			for (uint32 i = 0; i < c[order]; ++i)
				pixels[i] = CRGBA(uint8(i), uint8(i * 3), uint8(order), uint8(255 - i));
			tile.setPixels(CTileFar::diffuse, CTileFar::TOrder(order), pixels.data(), c[order]);
			if (c[0] == 64)
				tile.setPixels(CTileFar::additive, CTileFar::TOrder(order), pixels.data(), c[order]);
		}
		tile.serial(s);
	}
	seeds.add(s);
}

const CFuzzTarget target("far_bank", read, writeSeeds);

} // namespace

// The DDS reader, called past the signature word as the image loader calls it; the word's last
// byte chooses the levels skipped.
#include "fuzz_target.h"
#include "vyx/misc/bitmap.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	uint32 signature = 0;
	s.serial(signature);
	CBitmap bitmap;
	bitmap.readDDS(s, (signature >> 24) & 3);
}

std::string le32(uint32 v)
{
	return std::string(reinterpret_cast<const char*>(&v), 4);
}

// The engine only reads DDS: the header, then the blocks of each level.
void writeSeeds(CFuzzSeeds& seeds)
{
	for (const char* fourCC : {"DXT1", "DXT3", "DXT5"})
		for (uint32 side : {4u, 16u})
		{
			bool dxt1 = fourCC[3] == '1';
			uint32 levels = side == 4 ? 1 : 3;
			std::string h = "DDS ";
			h += le32(124) + le32(0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000) + le32(side) + le32(side);
			h += le32((side / 4) * (side / 4) * (dxt1 ? 8 : 16)) + le32(0) + le32(levels);
			for (int i = 0; i < 11; ++i)
				h += le32(0);
			h += le32(32) + le32(0x4) + std::string(fourCC, 4) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
			h += le32(0x1000 | 0x400000 | 0x8) + le32(0) + le32(0) + le32(0) + le32(0);
			for (uint32 level = 0, s = side; level<levels; ++level, s = s> 4 ? s / 2 : 4)
				for (uint32 b = 0; b < (s / 4) * (s / 4); ++b)
					h += std::string(dxt1 ? 8 : 16, char(0x5a + b));
			seeds.add(h);
		}
}

const CFuzzTarget target("bitmap_dds", read, writeSeeds);

} // namespace

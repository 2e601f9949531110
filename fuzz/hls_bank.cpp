// An HLS texture bank file, read, handed to the manager and every instance built.
#include <algorithm>

#include "fuzz_target.h"
#include "vyx/3d/hls_texture_manager.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	auto* bank = new VX3D::CHLSTextureBank;
	try
	{
		bank->serial(s);
	}
	catch (...)
	{
		// The bank is not yet with the manager, so a failed read must free it here before passing
		// the error on.
		delete bank;
		throw;
	}
	VX3D::CHLSTextureManager manager;
	manager.addBank(bank);
	CBitmap out;
	for (uint32 i = 0; i < manager.getNumTextures(); ++i)
		manager.buildTexture(sint32(i), out);
}

// A DXTC5 texture of the given side with its chain, bytes from a small generator.
CBitmap makeTexture(uint32 side)
{
	CBitmap b;
	b.resize(sint32(side), sint32(side), CBitmap::DXTC5);
	// Halving down to 1 counts the levels: side 8 gives 4 (8, 4, 2, 1), side 1 gives 1.
	uint32 levels = 1;
	for (uint32 s = side; s > 1; s >>= 1)
		++levels;
	uint32 x = side;
	for (uint32 m = 0; m < levels; ++m)
	{
		b.resizeMipMap(m, sint32(std::max(side >> m, 1u)), sint32(std::max(side >> m, 1u)));
		for (uint32 i = 0; i < b.getPixels(m).size(); ++i)
		{
			// The product wraps at 32 bits; the byte comes from bits 16 to 23, since the low bits
			// of such a generator repeat soon.
			x = x * 214013 + 2531011;
			b.getPixels(m)[i] = uint8(x >> 16);
		}
	}
	b.setMipMapCount(uint8(levels));
	return b;
}

// A ramp along each row in the first byte of each pixel, cut to 8 bits: with step 40 the eighth
// column is 280, stored as 24. Step 0 gives zeros.
CBitmap makeMask(uint32 side, uint32 step)
{
	CBitmap m;
	m.resize(sint32(side), sint32(side), CBitmap::RGBA);
	for (uint32 i = 0; i < side * side; ++i)
		m.getPixels(0)[4 * i] = uint8((i % side) * step);
	return m;
}

void writeSeeds(CFuzzSeeds& seeds)
{
	for (uint32 side : {1u, 8u})
	{
		VX3D::CHLSColorTexture t;
		t.setBitmap(makeTexture(side));
		t.addMask(makeMask(side, 40), 0);
		t.addMask(makeMask(side, 0), 15);
		VX3D::CHLSTextureBank bank;
		const uint32 id = bank.addColorTexture(t);
		// Both instances share one colour texture, and each gives two sets of values, as many as
		// the masks added.
		bank.addTextureInstance("Coat_Red", id, {{10, 2, -3}, {200, -20, 30}});
		bank.addTextureInstance("coat_blue", id, {{150, 0, 0}, {0, 5, 5}});
		CMemStream s;
		bank.serial(s);
		seeds.add(s);
	}
}

const CFuzzTarget target("hls_bank", read, writeSeeds);

} // namespace

// A .bank file read into a fresh tile bank, its tile sets' checks run over their own borders, then
// written back: what was read must write and read again to the same bytes.
#include <cstdlib>

#include "fuzz_target.h"
#include "vyx/3d/tile_bank.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

// Serialises the bank into a fresh write stream and copies its bytes out, so that two banks can be
// compared by what they write.
std::string bytesOf(CTileBank& bank)
{
	CMemStream out;
	bank.serial(out);
	return std::string(reinterpret_cast<const char*>(out.buffer()), out.length());
}

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CTileBank bank;
	bank.clear();
	bank.serial(s);
	// The counts and indices below come from the bank just read, so a bank without tile sets or
	// tiles skips these loops and goes straight to the write.
	for (sint i = 0; i < bank.getTileSetCount(); ++i)
	{
		CTileSet& set = *bank.getTileSet(i);
		int pixel = 0, component = 0, index = 0;
		for (int layer = 0; layer < 2; ++layer)
		{
			const CTile::TBitmap type = CTile::TBitmap(layer);
			// Copies: the checks work on these and leave the set's own borders as they were read.
			CTileBorder b128 = set.getBorder128(type), b256 = set.getBorder256(type);
			set.checkTile128(type, b128, pixel, component);
			set.checkTile256(type, b256, pixel, component);
			sint w = 0, h = 0;
			std::vector<CBGRA> pixels;
			b256.get(w, h, pixels);
		}
		for (int t = 0; t < CTileSet::count; ++t)
			for (int layer = 0; layer < CTile::bitmapCount; ++layer)
			{
				// A copy again, since rotate() below changes the border it is called on, and the
				// bank is still to be written.
				CTileBorder border = *set.getTransitionBorder(CTileSet::TTransition(t), CTile::TBitmap(layer));
				set.checkTileTransition(CTileSet::TTransition(t), CTile::TBitmap(layer), border, index, pixel,
				                        component);
				border.rotate();
			}
	}
	for (sint t = 0; t < bank.getTileCount(); ++t)
	{
		int tileSet = 0, number = 0;
		CTileBank::TTileType type;
		bank.getTileXRef(t, tileSet, number, type);
		bank.getTileVegetableDesc(uint(t));
	}
	// The reference is the bank's first write, not the input. The bank read from it must write the
	// same bytes.
	const std::string written = bytesOf(bank);
	CMemStream again(true);
	fillInput(again, reinterpret_cast<const uint8_t*>(written.data()), written.size());
	CTileBank back;
	back.serial(again);
	if (bytesOf(back) != written)
		std::abort();
	// These calls edit the bank, so they come after its bytes are taken. What they change is not
	// compared.
	bank.releaseEditingData();
	bank.stripAllPaths();
	bank.switchAllExtensionsToDds();
	bank.appendTileFileNamePostfix("_sp");
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CTileBank empty;
	CMemStream e;
	empty.serial(e);
	seeds.add(e);

	CTileBank bank;
	bank.setAbsolutePath("maps/");
	// The land refers to the tile set by name; the set itself is added to the bank on the next
	// line under the same name.
	bank.getLand(bank.addLand("land"))->addTileSet("grass");
	CTileSet& set = *bank.getTileSet(bank.addTileSet("grass"));
	std::vector<CBGRA> pixels(16);
	// Sixteen pixels fill the 4 by 4 border; pixel 5, for one, gets 5, 15, 7, 255. The largest
	// product is 45, well within a byte.
	for (size_t i = 0; i < pixels.size(); ++i)
		pixels[i] = CBGRA(uint8(i), uint8(i * 3), 7, 255);
	CTileBorder border;
	border.set(4, 4, pixels);
	int at = 0;
	// The variable at carries the tile's index from each add call to the set call after it, so
	// each pair must keep its order.
	set.addTile128(at, bank);
	set.setTile128(at, "grass.tga", CTile::diffuse, bank);
	set.setBorder(CTile::diffuse, border);
	set.addTile256(at, bank);
	set.setTile256(at, "grass256.tga", CTile::additive, bank);
	set.setTileTransition(CTileSet::TTransition(5), "t5.tga", CTile::diffuse, bank, border);
	set.setTileTransitionAlpha(CTileSet::TTransition(5), "a5.tga", bank, border, 1);
	set.setDisplacement(CTileSet::TDisplacement(1), "rock.tga", bank);
	set.setTileVegetableDescFileName("grass.vegetset");
	set.addChild("child");
	CMemStream s;
	bank.serial(s);
	seeds.add(s);
}

const CFuzzTarget target("tile_bank", read, writeSeeds);

} // namespace

/*
 * Tests of a landscape's tile handling: shared render passes, placeholder textures, grey pictures,
 * flushing to a driver, the far bank check and the list of tile callbacks. The tests run on one
 * fixture that owns an initialised landscape and records what goes to the warning log. Most of
 * them put tiles in the landscape's bank by bitmap name, ask for passes by tile id, then compare
 * pointers, reference counts and pixels. Passes are made on request and live until their tiles are
 * released, so the order of requests and releases matters in each body.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_null.h"
#include "landscape_fixture.h"
#include "test_3d.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

class LandscapeTiles : public VXTEST::CLandscapeTest
{
protected:
	LandscapeTiles()
	{
		Land.init();
		initDebugLogs();
		// The log holds a pointer to Warnings from here on, so the destructor has to take it out
		// before the members are destroyed.
		WarningLog->addDisplayer(&Warnings);
	}
	~LandscapeTiles() override
	{
		// Taken out before the landscape is cleared, so nothing logged during the clearing is
		// recorded.
		WarningLog->removeDisplayer(&Warnings);
		Land.clear();
	}

	// Matches a part of a recorded text, so a test need not know what the log puts around its
	// message.
	bool warned(const std::string& text) const
	{
		for (const std::string& t : Warnings.texts())
			if (t.find(text) != std::string::npos)
				return true;
		return false;
	}

	// A free tile of the bank with these bitmap names (empty: none).
	int addTile(const std::string& diffuse, const std::string& additive = "", const std::string& alpha = "")
	{
		// The id is the tile's index in the bank, which the tests pass on as the uint16 tile
		// number.
		const int id = Land.TileBank.createTile();
		CTile* tile = Land.TileBank.getTile(id);
		tile->setFileName(CTile::diffuse, diffuse);
		tile->setFileName(CTile::additive, additive);
		tile->setFileName(CTile::alpha, alpha);
		return id;
	}

	CLandscape Land;
	// Declared after Land and therefore destroyed before it.
	VXTEST::CRecordingDisplayer Warnings{"TILE_WARNINGS"};
};

TEST_F(LandscapeTiles, TilesOfOneTexturePairShareAPassUntilBothAreReleased)
{
	// The path is put in front of the bitmap names, as the "bank/flowers.tga" below shows.
	Land.TileBank.setAbsPath("bank/");
	const int a = addTile("grass.tga", "", "mask.tga");
	const int b = addTile("grass.tga", "", "mask.tga");
	const int c = addTile("grass.tga", "flowers.tga", "");
	// The last argument selects the pass: false for the diffuse one, true for the additive one.
	// Tile a names no additive bitmap, so its additive request further down gives null.
	CPatchRdrPass* pa = Land.getTileRenderPass(uint16(a), false);
	ASSERT_NE(pa, nullptr);
	EXPECT_EQ(Land.getTileRenderPass(uint16(b), false), pa);
	// One reference for each of tiles a and b; asking for a pass is what counts the tile in.
	EXPECT_EQ(pa->RefCount, 2);
	EXPECT_EQ(Land.getTileRenderPass(uint16(a), true), nullptr);
	// Same diffuse file, other alpha: its own pass, but the same texture.
	CPatchRdrPass* pc = Land.getTileRenderPass(uint16(c), false);
	EXPECT_NE(pc, pa);
	EXPECT_EQ(pc->TextureDiffuse.getPtr(), pa->TextureDiffuse.getPtr());
	CPatchRdrPass* add = Land.getTileRenderPass(uint16(c), true);
	ASSERT_NE(add, nullptr);
	const CTextureFile* addTex = dynamic_cast<const CTextureFile*>(add->TextureDiffuse.getPtr());
	ASSERT_NE(addTex, nullptr);
	EXPECT_EQ(addTex->getFileName(), "bank/flowers.tga");
	EXPECT_EQ(addTex->getWrapS(), ITexture::Repeat);
	EXPECT_EQ(addTex->getUploadFormat(), ITexture::TUploadFormat(9));
	EXPECT_EQ(pa->TextureAlpha->getWrapS(), ITexture::Clamp);
	EXPECT_EQ(pa->TextureAlpha->getWrapT(), ITexture::Clamp);
	// The three are the pass a and b share, c's diffuse pass and c's additive pass.
	EXPECT_EQ(Land.getNumSharedTilePasses(), 3u);

	// Takes a first tile and a count. Only a goes, so the shared pass drops from 2 references to 1
	// and stays for b.
	Land.releaseTiles(uint32(a), 1);
	EXPECT_EQ(Land.getTileInfo(uint16(a)), nullptr);
	EXPECT_EQ(Land.getNumSharedTilePasses(), 3u);
	EXPECT_EQ(pa->RefCount, 1);
	// Covers the whole uint16 range, including ids that were never loaded. No pass is left
	// afterwards, so pa, pc and add are not read again.
	Land.releaseTiles(0, 65536);
	EXPECT_EQ(Land.getNumSharedTilePasses(), 0u);

	// The name entry outlived its texture: the next use makes a new one.
	CPatchRdrPass* again = Land.getTileRenderPass(uint16(a), false);
	ASSERT_NE(again, nullptr);
	ASSERT_NE(again->TextureDiffuse.getPtr(), nullptr);
	EXPECT_EQ(dynamic_cast<const CTextureFile*>(again->TextureDiffuse.getPtr())->getFileName(), "bank/grass.tga");
}

TEST_F(LandscapeTiles, TilesWithoutDiffuseGetThePlaceholder)
{
	const int named = addTile("", "", "");
	Land.getTileRenderPass(uint16(named), false);
	EXPECT_TRUE(warned("Missing Tile diffuse texname: " + std::to_string(named)));
	// Emptied so that the check after the next request sees only what that request logged.
	Warnings.clear();
	// Beyond the bank: silently.
	CPatchRdrPass* beyond = Land.getTileRenderPass(1000, false);
	ASSERT_NE(beyond, nullptr);
	EXPECT_TRUE(Warnings.Lines.empty());
	ITexture* cross = beyond->TextureDiffuse;
	ASSERT_NE(dynamic_cast<CTextureCross*>(cross), nullptr);
	EXPECT_EQ(cross->getClassName(), "CTextureCross");
	cross->generate();
	ASSERT_EQ(cross->getWidth(), 16u);
	ASSERT_EQ(cross->getHeight(), 16u);
	// Tests the alpha byte alone: row 1, column 15 is pixel 31, so byte 31 * 4 + 3 = 127.
	const auto white = [&](int row, int col) { return cross->getPixels()[uint32(row * 16 + col) * 4 + 3] == 255; };
	// Frame, the shaft in column 7 and the widening head towards row 0.
	std::string picture;
	for (int row = 0; row < 16; ++row)
	{
		for (int col = 0; col < 16; ++col)
			picture += white(row, col) ? '#' : '.';
		picture += '\n';
	}
	// Row 5, the widest of the head, spans columns 4 to 11, so it reaches one column further to
	// the right of the shaft than to the left.
	EXPECT_EQ(picture, "################\n"
	                   "#..............#\n"
	                   "#......#.......#\n"
	                   "#.....###......#\n"
	                   "#....#####.....#\n"
	                   "#...########...#\n"
	                   "#......#.......#\n"
	                   "#......#.......#\n"
	                   "#......#.......#\n"
	                   "#......#.......#\n"
	                   "#......#.......#\n"
	                   "#......#.......#\n"
	                   "#......#.......#\n"
	                   "#......#.......#\n"
	                   "#..............#\n"
	                   "################\n");
	CVector sb;
	// Starts at a value other than the expected 0, so the check proves that the call wrote it.
	uint8 rot = 9;
	Land.getTileUvScaleBiasRot(1000, CLandscape::TileAlpha, sb, rot);
	EXPECT_EQ(sb, CVector(0, 0, 1));
	EXPECT_EQ(rot, 0);
}

TEST_F(LandscapeTiles, GreyPicturesAreTheTileColoursAndTheAlphaMasksAlpha)
{
	// Grey pictures as a tile's diffuse, its additive and its alpha mask.
	CBitmap grey = VX3DTEST::makeBitmap(4, 4,
	                                    [](uint32 x, uint32)
	                                    {
		                                    // The columns get 68, 108, 148 and 188; the checks
		                                    // below read the last one, pixel 3 of the first row.
		                                    const uint8 v = uint8(68 + 40 * x);
		                                    return CRGBA(v, v, v, 255);
	                                    });
	ASSERT_TRUE(grey.convertToType(CBitmap::Luminance));
	VX3DTEST::writeTga("grey_tile.tga", grey, 8);
	VX3DTEST::writeTga("grey_add.tga", grey, 8);
	VX3DTEST::writeTga("grey_mask.tga", grey, 8);
	const int tile = addTile("grey_tile.tga", "grey_add.tga", "grey_mask.tga");
	CPatchRdrPass* diffuse = Land.getTileRenderPass(uint16(tile), false);
	CPatchRdrPass* additive = Land.getTileRenderPass(uint16(tile), true);
	ASSERT_NE(diffuse, nullptr);
	ASSERT_NE(additive, nullptr);
	for (ITexture* colour : {diffuse->TextureDiffuse.getPtr(), additive->TextureDiffuse.getPtr()})
	{
		colour->generate();
		EXPECT_EQ(colour->getPixelFormat(), CBitmap::Luminance);
		// Converted in a copy, so the texture itself keeps its Luminance format.
		CBitmap drawn = *colour;
		ASSERT_TRUE(drawn.convertToType(CBitmap::RGBA));
		EXPECT_EQ(CRGBA(drawn.getPixels()[12], drawn.getPixels()[13], drawn.getPixels()[14], drawn.getPixels()[15]),
		          CRGBA(188, 188, 188, 255));
	}
	ITexture* mask = diffuse->TextureAlpha;
	ASSERT_NE(mask, nullptr);
	// Both passes of the tile point to one mask texture, so generating it once serves both.
	EXPECT_EQ(additive->TextureAlpha.getPtr(), mask);
	mask->generate();
	EXPECT_EQ(mask->getPixelFormat(), CBitmap::Alpha);
	// An Alpha bitmap has one byte per pixel, so pixel 3 is byte 3, where the RGBA copies above
	// have it at byte 12.
	EXPECT_EQ(mask->getPixels()[3], 188);
	Land.releaseTiles(0, 65536);
}

TEST_F(LandscapeTiles, FlushingLoadsAndSetsUpOnlyWhatIsNotLoaded)
{
	addTile("a.tga");
	addTile("b.tga");
	CDriverNull drv;
	// Relies on the two tiles having got ids 0 and 1, the first of a fresh bank.
	Land.flushTiles(&drv, 0, 2);
	ASSERT_NE(Land.getTileInfo(0), nullptr);
	ASSERT_NE(Land.getTileInfo(1), nullptr);
	EXPECT_TRUE(Land.getTileInfo(0)->DiffuseRdrPass->TextureDiffuse->TextureDrvShare);
	// Drops the calls of the first flush, so an empty log means that the second one did not touch
	// the driver.
	drv.clearLogs();
	Land.flushTiles(&drv, 0, 2);
	EXPECT_TRUE(drv.getCallLog().empty());
	VXTEST::CAssertCounter asserts;
	// 65535 + 2 = 65537 runs past the 65536 possible tile ids and raises one assert.
	Land.flushTiles(&drv, 65535, 2);
	EXPECT_EQ(asserts.count(), 1u);
	// The driver is local and goes before the fixture clears the landscape, so the tiles are
	// released while it still exists.
	Land.releaseTiles(0, 65536);
}

TEST_F(LandscapeTiles, TheFarBankIsCheckedAgainstTheTileBank)
{
	const int set = Land.TileBank.addTileSet("rock");
	int index;
	Land.TileBank.getTileSet(set)->addTile128(index, Land.TileBank);
	// The index counts within the set; this turns it into the tile's id in the bank, which the far
	// bank shares.
	const int tile128 = Land.TileBank.getTileSet(set)->getTile128(index);
	Land.TileBank.getTileSet(set)->addTile256(index, Land.TileBank);
	const int tile256 = Land.TileBank.getTileSet(set)->getTile256(index);

	// Another tile count: compatible, but not valid.
	EXPECT_TRUE(Land.initTileBanks());
	EXPECT_FALSE(Land.isFarBankValid());

	// A far bank of the same size, with a good 128 tile and a 256 tile of the wrong sizes.
	Land.TileFarBank.setTileCount(Land.TileBank.getTileCount());
	// 64 pixels are enough for the largest order set below, order 0 of a 256 tile.
	const std::vector<CRGBA> px(64);
	CTileFar* good = Land.TileFarBank.getTile(tile128);
	good->setPixels(CTileFar::diffuse, CTileFar::order0, px.data(), 16);
	good->setPixels(CTileFar::diffuse, CTileFar::order1, px.data(), 4);
	good->setPixels(CTileFar::diffuse, CTileFar::order2, px.data(), 1);
	CTileFar* bad = Land.TileFarBank.getTile(tile256);
	// 16, 4 and 1 are the sizes of a 128 tile; a 256 tile needs 64, 16 and 4, as its additive
	// pixels have.
	bad->setPixels(CTileFar::diffuse, CTileFar::order0, px.data(), 16);
	bad->setPixels(CTileFar::diffuse, CTileFar::order1, px.data(), 4);
	bad->setPixels(CTileFar::diffuse, CTileFar::order2, px.data(), 1);
	bad->setPixels(CTileFar::additive, CTileFar::order0, px.data(), 64);
	bad->setPixels(CTileFar::additive, CTileFar::order1, px.data(), 16);
	bad->setPixels(CTileFar::additive, CTileFar::order2, px.data(), 4);
	// False reports the mismatch, yet the bank stays valid: the check empties all orders of the
	// bad diffuse and keeps the good additive. With the bad pixels gone, the repeated call at the
	// end returns true.
	EXPECT_FALSE(Land.initTileBanks());
	EXPECT_TRUE(Land.isFarBankValid());
	EXPECT_EQ(good->getPixelCount(CTileFar::diffuse, CTileFar::order0), 16);
	EXPECT_EQ(bad->getPixelCount(CTileFar::diffuse, CTileFar::order0), 0);
	EXPECT_EQ(bad->getPixelCount(CTileFar::diffuse, CTileFar::order2), 0);
	EXPECT_EQ(bad->getPixelCount(CTileFar::additive, CTileFar::order0), 64);
	EXPECT_TRUE(Land.initTileBanks());
}

TEST_F(LandscapeTiles, TileCallbacksAreListedOnce)
{
	struct CCallback : public ITileCallback
	{
		void onTileAdded(const CTileCreatedInfo&) override {}
		void onTileRemoved(sint64) override {}
	} a, b;
	Land.addTileCallback(&a);
	Land.addTileCallback(&b);
	EXPECT_TRUE(Land.isTileCallback(&a));
	VXTEST::CAssertCounter asserts;
	Land.addTileCallback(&a);
	Land.addTileCallback(nullptr);
	EXPECT_EQ(Land.getNumTileCallbacks(), 2u);
	Land.removeTileCallback(&a);
	Land.removeTileCallback(&a);
	// One each for the second add of a, the null add and the second removal of a.
	EXPECT_EQ(asserts.count(), 3u);
	EXPECT_FALSE(Land.isTileCallback(&a));
	EXPECT_TRUE(Land.isTileCallback(&b));
	// The landscape outlives the local b, so b must be off the list before this body ends.
	Land.removeTileCallback(&b);
}

} // namespace

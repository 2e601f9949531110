/*
 * Checks the binary format and the editing rules of a tile bank and of the tiles, tile sets,
 * borders and displacement maps it holds. Many tests write an object to bytes, alter those bytes
 * or compose them by hand, and read them into another object, which covers old format versions
 * without stored files. The others edit a bank and watch its indices: tiles and displacement
 * entries are referred to by index, freed ones are reused and a free tail is trimmed. The link
 * from a tile back to its set is a snapshot that computeXRef rebuilds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_3d.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/stream.h"

using namespace VX3D;
using namespace VX3DTEST;
using namespace VXMISC;

namespace
{

// The layout is the length-prefixed tag "BANK" (8 bytes), the version byte 4 at offset 8, a count
// of one displacement map, that entry's leading byte and its 20-letter name, then 16 zero bytes
// for the empty path, lands, sets and tiles. That makes 8 + 1 + 4 + 1 + 24 + 16 = 54 bytes. The
// tests below patch bytes by these offsets.
const std::vector<uint8> EmptyBank = {0x04, 0,   0,   0,   'B', 'A', 'N', 'K', 0x04, 0x01, 0,   0,   0,   0x00,
                                      0x14, 0,   0,   0,   'E', 'm', 'p', 't', 'y',  'D',  'i', 's', 'p', 'l',
                                      'a',  'c', 'e', 'm', 'e', 'n', 't', 'M', 'a',  'p',  0,   0,   0,   0,
                                      0,    0,   0,   0,   0,   0,   0,   0,   0,    0,    0,   0};

// A square bitmap's pixels from a function of (x, y).
template <class F> std::vector<CBGRA> picture(sint size, F f)
{
	std::vector<CBGRA> p;
	for (sint y = 0; y < size; ++y)
		for (sint x = 0; x < size; ++x)
			p.push_back(f(x, y));
	return p;
}

// A picture whose rows and columns repeat: every side reads the same.
CTileBorder seamless(sint size, uint8 seed = 0)
{
	CTileBorder b;
	b.set(size, size,
	      picture(size,
	              [&](sint x, sint y)
	              {
		              // The last column and row reuse index 0, so the right side equals the left
		              // and the bottom equals the top. The seed shifts only the first colour
		              // argument, which gives pictures that are seamless in themselves but do not
		              // fit each other.
		              const sint i = (x == size - 1 ? 0 : x) + (y == size - 1 ? 0 : y);
		              return CBGRA(uint8(seed + i), uint8(2 * i), uint8(3 * i), 255);
	              }));
	return b;
}

// Bytes from a writer function over an output memory stream.
template <class F> std::vector<uint8> bytesOf(F write)
{
	CMemStream out(false);
	write(out);
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

// A bank with a land, two tile sets (tiles, borders, displacement slots) and a free tile.
CTileBank sampleBank()
{
	CTileBank bank;
	bank.setAbsolutePath("maps/");
	bank.getLand(bank.addLand("grassland"))->addTileSet("grass");
	// Adding a set also creates its 48 transition tiles, so in this new bank they take indices 0
	// to 47 and the 128 tile added below comes after them.
	const sint s = bank.addTileSet("grass");
	CTileSet* set = bank.getTileSet(s);
	int at = 0;
	// The call stores the new tile's position within the set in `at`, and the next call needs it
	// to name that tile.
	set->addTile128(at, bank);
	set->setTile128(at, "grass.tga", CTile::diffuse, bank);
	set->setBorder(CTile::diffuse, seamless(128));
	set->addTile256(at, bank);
	set->setTile256(at, "grass256.tga", CTile::additive, bank);
	set->setTileTransition(CTileSet::TTransition(3), "t3.tga", CTile::diffuse, bank, seamless(128, 7));
	set->setTileTransitionAlpha(CTileSet::TTransition(3), "a3.tga", bank, seamless(128, 9), 2);
	set->setDisplacement(CTileSet::TDisplacement(2), "Rock.tga", bank);
	set->setOriented(true);
	set->setSurfaceData(77);
	set->setTileVegetableDescFileName("grass.vegetset");
	set->addChild("child");
	bank.addTileSet("rock");
	return bank;
}

} // namespace

TEST(TileBank, NewBankIsFiftyFourBytesAndReadsBack)
{
	CTileBank bank;
	EXPECT_EQ(writeBytes(bank), EmptyBank);
	// Reading into a filled bank shows that a read replaces the old content instead of adding to
	// it.
	CTileBank read = sampleBank();
	readBytes(read, EmptyBank);
	EXPECT_EQ(read.getLandCount(), 0);
	EXPECT_EQ(read.getTileSetCount(), 0);
	EXPECT_EQ(read.getTileCount(), 0);
	EXPECT_EQ(read.getAbsolutePath(), "");
	ASSERT_EQ(read.getDisplacementMapCount(), 1u);
	EXPECT_EQ(read.getDisplacementMapName(0), "EmptyDisplacementMap");

	// A cleared bank still writes a file that reads.
	CTileBank cleared;
	// Clearing removes even the empty displacement map, which a version-4 file must list, so the
	// writer has to put that entry back.
	cleared.clear();
	EXPECT_EQ(writeBytes(cleared), EmptyBank);
}

TEST(TileBank, RoundTripsEveryField)
{
	CTileBank bank = sampleBank();
	const std::vector<uint8> bytes = writeBytes(bank);
	CTileBank read;
	readBytes(read, bytes);
	// Comparing the rewritten bytes covers the fields that have no check of their own below.
	EXPECT_EQ(writeBytes(read), bytes);
	ASSERT_EQ(read.getTileSetCount(), 2);
	const CTileSet* set = read.getTileSet(0);
	EXPECT_EQ(set->getName(), "grass");
	EXPECT_TRUE(set->getOriented());
	EXPECT_EQ(set->getSurfaceData(), 77u);
	EXPECT_EQ(set->getTileVegetableDescFileName(), "grass.vegetset");
	EXPECT_TRUE(set->isChild("child"));
	EXPECT_EQ(set->getBorder128(CTile::diffuse), seamless(128));
	EXPECT_EQ(*set->getTransitionBorder(CTileSet::TTransition(3), CTile::alpha), seamless(128, 9));
	// The map was set as "Rock.tga": displacement names are stored in lower case.
	EXPECT_EQ(read.getDisplacementMapName(set->getDisplacementTile(CTileSet::TDisplacement(2))), "rock.tga");
	const CTile* t3 = read.getTile(set->getTransition(3)->getTile());
	EXPECT_EQ(t3->getFileName(CTile::alpha), "a3.tga");
	EXPECT_EQ(t3->getRotAlpha(), 2);
	EXPECT_TRUE(read.getLand(0)->isTileSet("grass"));
	EXPECT_EQ(read.getAbsolutePath(), "maps/");

	int tileSet = 0, number = 0;
	CTileBank::TTileType type = CTileBank::undefined;
	// No computeXRef call comes first, so reading a bank must itself leave the cross reference
	// built.
	read.getTileXRef(set->getTransition(47)->getTile(), tileSet, number, type);
	EXPECT_EQ(tileSet, 0);
	EXPECT_EQ(number, 47);
	EXPECT_EQ(type, CTileBank::transition);
	read.getTileXRef(set->getTile256(0), tileSet, number, type);
	EXPECT_EQ(tileSet, 0);
	EXPECT_EQ(type, CTileBank::_256x256);
}

TEST(TileBank, RefusesDamagedFiles)
{
	const std::vector<uint8> bytes = writeBytes(*std::make_unique<CTileBank>(sampleBank()));
	CTileBank read;
	// The cuts fall inside the tag's length, just after the version byte, in the middle of the
	// content and one byte before the end.
	for (size_t cut : {size_t(3), size_t(9), bytes.size() / 2, bytes.size() - 1})
		EXPECT_THROW(readBytes(read, std::vector<uint8>(bytes.begin(), bytes.begin() + sint(cut))), EStream) << cut;

	std::vector<uint8> tag = EmptyBank;
	// Offset 5 is the 'A' of "BANK", so the tag is compared with regard to case.
	tag[5] = 'a';
	try
	{
		readBytes(read, tag);
		ADD_FAILURE();
	}
	catch (const EInvalidDataStream& e)
	{
		EXPECT_NE(std::string(e.what()).find("Invalid data format"), std::string::npos) << e.what();
	}

	// Version 1 is refused by the bank itself, whatever the stream's version checks.
	bool older = false, newer = true;
	// The version policy is static state shared by the streams. The current pair is saved here and
	// put back after the loop, so that later tests run under the settings they expect.
	IStream::getVersionPolicy(older, newer);
	for (bool throwOnOlder : {false, true})
	{
		IStream::setVersionPolicy(throwOnOlder, newer);
		std::vector<uint8> v1 = EmptyBank;
		// Offset 8 holds the bank's version byte. The read has to fail with the policy for older
		// streams both off and on.
		v1[8] = 1;
		try
		{
			readBytes(read, v1);
			ADD_FAILURE();
		}
		catch (const EOlderStream& e)
		{
			EXPECT_NE(std::string(e.what()).find("The version in stream is older than the class"), std::string::npos);
		}
	}
	IStream::setVersionPolicy(older, newer);

	std::vector<uint8> v5 = EmptyBank;
	// Version 5 is one above the version 4 that a bank writes.
	v5[8] = 5;
	EXPECT_THROW(readBytes(read, v5), ENewerStream);

	// A version-4 bank must list the empty displacement map.
	std::vector<uint8> noMap = {0x04, 0, 0, 0, 'B', 'A', 'N', 'K', 0x04, 0, 0, 0, 0};
	// The count of displacement maps is zero here. The 16 added bytes complete the path, lands,
	// sets and tiles, so the refusal comes from the missing map and not from a short stream.
	noMap.resize(noMap.size() + 16, 0);
	EXPECT_THROW(readBytes(read, noMap), EInvalidDataStream);

	// A side whose pixel count runs past the data.
	std::vector<uint8> border = writeBytes(*std::make_unique<CTileBorder>());
	// An empty border is a version byte, a set flag, width and height, then one pixel count per
	// side from offset 10. Bytes 10 and 13 turn the first count into 0x7f0000ff, about 2.1 billion
	// pixels with only 12 bytes left.
	border[10] = 0xff;
	border[13] = 0x7f;
	CTileBorder b;
	EXPECT_THROW(readBytes(b, border), EStream);
}

// Another engine file given as a tile bank is told by what it holds, from a file or a memory
// stream; a file of no known kind keeps the reader's own cause.
TEST(TileBank, AnotherEngineFileIsToldByWhatItHolds)
{
	CTileFarBank far;
	far.setTileCount(2);
	const std::vector<uint8> farBytes = writeBytes(far);
	const std::string shape = "SHAP\x01\0\0\0junk";
	const struct
	{
		std::vector<uint8> Bytes;
		const char* Said;
	} cases[] = {
	    {farBytes, " is no tile bank: it holds a far tile bank"},
	    {std::vector<uint8>(shape.begin(), shape.end()), " is no tile bank: it holds a shape"},
	    {{0xff, 0xff, 0xff, 0x7f, 'x'}, ": truncated or damaged"},
	};
	const std::string path = (VXTEST::workDir() / "other.bank").string();
	for (const auto& c : cases)
	{
		CTileBank read;
		try
		{
			readBytes(read, c.Bytes);
			ADD_FAILURE() << c.Said;
		}
		catch (const EStream& e)
		{
			// A memory stream has no path, so the message starts with "the stream". The case that
			// begins with a colon has no fixed text here; that an EStream arrives is enough.
			if (c.Said[0] == ' ')
			{
				EXPECT_EQ(std::string(e.what()), std::string("the stream") + c.Said);
			}
		}
		{
			// The inner block closes the output file before the same path is opened for reading,
			// so the whole content is on disk by then.
			COFile out(path);
			out.serialBuffer(const_cast<uint8*>(c.Bytes.data()), uint32(c.Bytes.size()));
		}
		CIFile in(path);
		try
		{
			read.serial(in);
			ADD_FAILURE() << c.Said;
		}
		catch (const EStream& e)
		{
			// A position of 0 means that the message starts with the path of the refused file.
			EXPECT_EQ(std::string(e.what()).find(path + c.Said), 0u) << e.what();
		}
	}
}

TEST(TileBank, VersionTwoDropsTransitionArtworkAndVersionThreeKeepsNoMap)
{
	// The bank only supplies content: the set and its tiles are written in their current format,
	// and just the bank's own layout around them is old.
	CTileBank bank = sampleBank();
	const CTileSet& source = *bank.getTileSet(0);
	// The same content under versions 2 and 3: check, version, [absolute path], lands, sets, tiles.
	for (uint32 version : {2u, 3u})
	{
		const std::vector<uint8> bytes = bytesOf(
		    [&](CMemStream& f)
		    {
			    f.serialCheckValue(std::string("BANK"));
			    f.serialVersion(version);
			    std::string path = "maps/";
			    // The absolute path exists from version 3 on. Written for version 2, it would be
			    // taken for the list of lands.
			    if (version == 3)
				    f.serial(path);
			    std::vector<CTileLand> lands(1);
			    lands[0].setName("l");
			    f.serialCont(lands);
			    std::vector<CTileSet> sets = {source};
			    f.serialCont(sets);
			    std::vector<CTile> tiles;
			    for (sint i = 0; i < bank.getTileCount(); ++i)
				    tiles.push_back(*bank.getTile(i));
			    f.serialCont(tiles);
		    });
		CTileBank read;
		// A new bank already holds the empty map as entry 0. Clearing first makes the count of 0
		// below show that these versions bring no map of their own.
		read.clear();
		readBytes(read, bytes);
		EXPECT_EQ(read.getDisplacementMapCount(), 0u);
		EXPECT_EQ(read.getAbsolutePath(), version == 2 ? "" : "maps/");
		const CTileSet* set = read.getTileSet(0);
		const CTile* t3 = read.getTile(set->getTransition(3)->getTile());
		// Version 2 loses the bitmap names of transition tiles and their alpha border, while the
		// plain 128 tile keeps its name. Version 3 keeps all of these.
		EXPECT_EQ(t3->getFileName(CTile::diffuse), version == 2 ? "" : "t3.tga");
		EXPECT_EQ(t3->getFileName(CTile::alpha), version == 2 ? "" : "a3.tga");
		EXPECT_EQ(set->getTransitionBorder(CTileSet::TTransition(3), CTile::alpha)->isSet(), version == 3);
		EXPECT_EQ(read.getTile(set->getTile128(0))->getFileName(CTile::diffuse), "grass.tga");
		// The map of a tile is none without any displacement map.
		EXPECT_EQ(read.getTileNoiseMap(uint(set->getTile128(0)), 0), nullptr);
	}
}

TEST(TileBank, OldTileRecordsAreConverted)
{
	struct Case
	{
		uint8 Version;
		std::vector<uint8> Body;
		uint32 Flags;
		const char* Alpha;
	};
	// Three length-prefixed one-letter names, in the order diffuse, additive, alpha. They follow
	// the head bytes of every record below.
	const std::vector<uint8> names = {1, 0, 0, 0, 'd', 1, 0, 0, 0, 'a', 1, 0, 0, 0, 'x'};
	auto with = [&](std::vector<uint8> head)
	{
		head.insert(head.end(), names.begin(), names.end());
		return head;
	};
	// Versions 0 and 1 start with one and two single-byte flags, and the last of them becomes bit
	// 0x80000000. From version 2 on a 32-bit little-endian word is read. Bit 0x100 of version 2
	// and bit 0x1000 of version 3 move to 0x80000000, so 0x0103 and 0x1003 both give 0x80000003,
	// while version 4 keeps 0x1003 as it is. The alpha name survives from version 2 on.
	const Case cases[] = {
	    {0, with({1}), 0x80000000u, ""},
	    {0, with({0}), 0u, ""},
	    {1, with({0, 1}), 0x80000000u, ""},
	    {2, with({0x03, 0x01, 0, 0}), 0x80000003u, "x"},
	    {3, with({0x03, 0x10, 0, 0}), 0x80000003u, "x"},
	    {4, with({0x03, 0x10, 0, 0}), 0x1003u, "x"},
	};
	for (const Case& c : cases)
	{
		std::vector<uint8> bytes = {c.Version};
		bytes.insert(bytes.end(), c.Body.begin(), c.Body.end());
		CTile tile;
		readBytes(tile, bytes);
		EXPECT_EQ(tile.getFlags(), c.Flags) << int(c.Version);
		EXPECT_EQ(tile.getFileName(CTile::diffuse), "d");
		EXPECT_EQ(tile.getFileName(CTile::additive), "a");
		EXPECT_EQ(tile.getFileName(CTile::alpha), c.Alpha) << int(c.Version);
	}
}

TEST(TileBank, OldTileSetRecordsDropWhatTheyNoLongerHold)
{
	CTileSet source;
	source.setName("s");
	source.setBorder(CTile::additive, seamless(4));
	CTileBank bank;
	bank.addTileSet("t");
	bank.getTileSet(0)->setTileTransition(CTileSet::TTransition(0), "x", CTile::diffuse, bank, seamless(4));
	const CTileBorder transitionBorder = seamless(4);
	for (uint32 version : {0u, 1u})
	{
		const std::vector<uint8> bytes = bytesOf(
		    [&](CMemStream& f)
		    {
			    f.serialVersion(version);
			    // Version 1 starts with 16 strings that the reader has to skip. Version 0 has
			    // none, so the set's name comes first.
			    if (version == 1)
				    for (int i = 0; i < 16; ++i)
				    {
					    std::string dropped = "slot" + std::to_string(i);
					    f.serial(dropped);
				    }
			    std::string name = "old";
			    f.serial(name);
			    std::vector<sint32> t128 = {5}, t256;
			    f.serialCont(t128);
			    f.serialCont(t256);
			    for (int i = 0; i < CTileSet::count; ++i)
			    {
				    // Each transition carries its own version byte, and its version 0 has an extra
				    // bool after the tile index. A reader that left the bool in the stream would
				    // be one byte off for everything that follows.
				    f.serialVersion(version == 0 ? 0 : 1);
				    sint32 tile = i;
				    f.serial(tile);
				    if (version == 0)
				    {
					    bool dropped = true;
					    f.serial(dropped);
				    }
			    }
			    std::set<std::string> children;
			    f.serialCont(children);
			    CTileBorder b = transitionBorder, none;
			    // The set's own borders come before the transition borders: six in version 0, four
			    // in version 1. They are written unset, so only the count matters here.
			    for (int i = 0; i < (version == 0 ? 6 : 4); ++i)
				    none.serial(f);
			    for (int i = 0; i < CTileSet::count * 3; ++i)
				    b.serial(f);
		    });
		CTileSet set;
		readBytes(set, bytes);
		EXPECT_EQ(set.getName(), "old");
		EXPECT_EQ(set.getTile128(0), 5);
		EXPECT_EQ(set.getTransition(47)->getTile(), 47);
		for (int slot = 0; slot < CTileSet::CountDisplace; ++slot)
			EXPECT_EQ(set.getDisplacementTile(CTileSet::TDisplacement(slot)), 0u);
		// Version 0 keeps only the additive borders of the transitions; version 1 keeps all three
		// kinds.
		const bool kept = version == 1;
		EXPECT_EQ(set.getTransitionBorder(CTileSet::TTransition(9), CTile::diffuse)->isSet(), kept);
		EXPECT_EQ(set.getTransitionBorder(CTileSet::TTransition(9), CTile::alpha)->isSet(), kept);
		EXPECT_TRUE(set.getTransitionBorder(CTileSet::TTransition(9), CTile::additive)->isSet());
	}
}

TEST(TileBank, TileSetVersionsTwoToFourLackTheirLeadingFields)
{
	CTileBank bank = sampleBank();
	const CTileSet& source = *bank.getTileSet(0);
	// Version 5 leads with the surface data, then the orientation, then the vegetation file name.
	std::vector<uint8> bytes = writeBytes(*bank.getTileSet(0));
	ASSERT_EQ(bytes[0], 5);
	// The file name is a 4-byte length and 14 letters, 18 bytes in all.
	const size_t nameBytes = 4 + source.getTileVegetableDescFileName().size();
	for (uint8 version : {4, 3, 2})
	{
		SCOPED_TRACE(int(version));
		// The cuts add up, so the versions must run downwards: 4 bytes of surface data go first,
		// then the orientation byte, then the 18 bytes of the file name. Each time the field to
		// remove is the one right after the version byte.
		bytes.erase(bytes.begin() + 1, bytes.begin() + 1 + (version == 4 ? 4 : version == 3 ? 1 : nameBytes));
		bytes[0] = version;
		CTileSet set;
		readBytes(set, bytes);
		EXPECT_EQ(set.getSurfaceData(), 0u);
		EXPECT_EQ(set.getOriented(), version >= 4);
		EXPECT_EQ(set.getTileVegetableDescFileName(), version >= 3 ? "grass.vegetset" : "");
		EXPECT_EQ(set.getDisplacementTile(CTileSet::TDisplacement(2)),
		          source.getDisplacementTile(CTileSet::TDisplacement(2)));
		EXPECT_EQ(set.getName(), "grass");
		EXPECT_EQ(set.getBorder128(CTile::diffuse), seamless(128));
	}
}

TEST(TileBank, TileSlotsAreReusedAndTrimmed)
{
	CTileBank bank;
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(bank.createTile(), i);
	// A free tile in the middle keeps its place, so the indices behind it stay valid, and it is
	// the next one given out.
	bank.freeTile(2);
	EXPECT_EQ(bank.createTile(), 2);
	EXPECT_EQ(bank.getTileCount(), 5);
	EXPECT_FALSE(bank.getTile(2)->isFree());
	bank.freeTile(2);
	bank.freeTile(3);
	// Tiles 2 and 3 were already free, but only freeing the last tile lets the whole tail go, from
	// 5 tiles down to 2.
	bank.freeTile(4);
	EXPECT_EQ(bank.getTileCount(), 2);

	// A failed index check changes nothing.
	VXTEST::CAssertCounter asserts;
	bank.freeTile(7);
	bank.removeTileSet(3);
	bank.removeLand(0);
	EXPECT_EQ(asserts.count(), 3u);
	EXPECT_EQ(bank.getTileCount(), 2);

	// A new set takes the free tiles first; removing it frees only its transitions.
	bank.freeTile(1);
	const sint s = bank.addTileSet("s");
	EXPECT_EQ(bank.getTileSet(s)->getTransition(0)->getTile(), 1);
	EXPECT_EQ(bank.getTileCount(), 49);
	int at = 0;
	bank.getTileSet(s)->addTile128(at, bank);
	EXPECT_EQ(bank.getTileSet(s)->getTile128(at), 49);
	bank.removeTileSet(s);
	// Tile 49 is still in use and sits at the end, so nothing is trimmed although tiles 1 to 48
	// are free.
	EXPECT_EQ(bank.getTileCount(), 50);
	EXPECT_FALSE(bank.getTile(49)->isFree());
	EXPECT_TRUE(bank.getTile(1)->isFree());
	bank.computeXRef();
	int tileSet = 0, number = 0;
	CTileBank::TTileType type;
	bank.getTileXRef(49, tileSet, number, type);
	// A tile that no set lists gives set -1.
	EXPECT_EQ(tileSet, -1);
	// A new counter starts again from zero. Index 500 is out of range, so it asserts as well as
	// giving -1.
	asserts = VXTEST::CAssertCounter();
	bank.getTileXRef(500, tileSet, number, type);
	EXPECT_EQ(tileSet, -1);
	EXPECT_EQ(asserts.count(), 1u);
}

TEST(TileBank, ExchangedSetsKeepTheOldCrossReferenceUntilRebuilt)
{
	CTileBank bank;
	bank.addTileSet("a");
	bank.addTileSet("b");
	bank.computeXRef();
	const sint tileOfA = bank.getTileSet(0)->getTransition(0)->getTile();
	bank.xchgTileset(0, 1);
	EXPECT_EQ(bank.getTileSet(1)->getName(), "a");
	int tileSet = 0, number = 0;
	CTileBank::TTileType type;
	bank.getTileXRef(tileOfA, tileSet, number, type);
	// The cross reference stores set numbers, so after the exchange it still names set 0, where
	// set "b" now stands. Whoever reorders sets has to call computeXRef afterwards.
	EXPECT_EQ(tileSet, 0);
	bank.computeXRef();
	bank.getTileXRef(tileOfA, tileSet, number, type);
	EXPECT_EQ(tileSet, 1);
}

TEST(TileBank, ASetStillListingATrimmedTileIsLeftOutOfTheCrossReference)
{
	CTileBank bank;
	const sint s = bank.addTileSet("s");
	int at = 0;
	bank.getTileSet(s)->addTile128(at, bank);
	// The transitions use tiles 0 to 47, so this is tile 48. After the trim the set holds an index
	// equal to the tile count, one past the end, which computeXRef must skip while it still
	// records tile 47.
	const sint last = bank.getTileSet(s)->getTile128(at);
	// Freeing the last tile trims the bank; the set still lists it.
	bank.freeTile(last);
	ASSERT_EQ(bank.getTileCount(), last);
	bank.computeXRef();
	int tileSet = -1, number = -1;
	CTileBank::TTileType type;
	bank.getTileXRef(last - 1, tileSet, number, type);
	EXPECT_EQ(tileSet, s);
	EXPECT_EQ(type, CTileBank::transition);
}

TEST(TileBank, FileNameOperations)
{
	struct Case
	{
		const char* Name;
		const char* Stripped;
		const char* Dds;
		const char* Postfixed;
	};
	// Stripping cuts after the last backslash if there is one, otherwise after the last slash,
	// hence "b/c.tga" in the first case. The switch to dds replaces a lower-case ".tga" even in
	// the middle of a name. The postfix goes before the last dot, and a name without a dot gains
	// one at its end.
	const Case cases[] = {
	    {"c:\\a\\b/c.tga", "b/c.tga", "c:\\a\\b/c.dds", "c:\\a\\b/c_sp.tga"},
	    {"a/b/c.tga", "c.tga", "a/b/c.dds", "a/b/c_sp.tga"},
	    {"c.tga", "c.tga", "c.dds", "c_sp.tga"},
	    {"x.tga.png", "x.tga.png", "x.dds.png", "x.tga_sp.png"},
	    {"x.PNG", "x.PNG", "x.PNG", "x_sp.PNG"},
	    {"dir/grass", "grass", "dir/grass", "dir/grass_sp."},
	};
	for (const Case& c : cases)
	{
		CTileBank bank;
		bank.createTile();
		bank.getTile(0)->setFileName(CTile::additive, c.Name);
		// Freeing marks the tile but leaves its name. The three copies below start from this
		// state, which shows which operations keep the mark.
		bank.getTile(0)->free();
		CTileBank strip = bank, dds = bank, post = bank;
		post.appendTileFileNamePostfix("_sp");
		EXPECT_EQ(post.getTile(0)->getFileName(CTile::additive), c.Postfixed);
		EXPECT_EQ(post.getTile(0)->getFileName(CTile::diffuse), "");
		EXPECT_TRUE(post.getTile(0)->isFree());
		strip.stripAllPaths();
		EXPECT_EQ(strip.getTile(0)->getFileName(CTile::additive), c.Stripped);
		// Stripping paths clears the free mark, unlike adding a postfix.
		EXPECT_FALSE(strip.getTile(0)->isFree());
		dds.switchAllExtensionsToDds();
		EXPECT_EQ(dds.getTile(0)->getFileName(CTile::additive), c.Dds);
	}

	CTileBank bank;
	for (const char* name : {"A.tga", "a.tga", "b.tga", ""})
		bank.getTile(bank.createTile())->setFileName(CTile::diffuse, name);
	bank.getTile(bank.createTile())->setFileName(CTile::diffuse, "c.tga");
	bank.freeTile(4);
	// "A.tga" and "a.tga" count as one bitmap, the empty name is not counted, and "c.tga" went
	// with its freed tile. That leaves 2.
	EXPECT_EQ(bank.countBitmaps(CTile::diffuse), 2u);
	EXPECT_EQ(bank.countBitmaps(CTile::alpha), 0u);
}

TEST(TileBank, ReleasingEditingDataKeepsWhatTheLandscapeUses)
{
	CTileBank bank = sampleBank();
	// Names, children, lands and borders serve editing only and are dropped. Tile indices, the
	// orientation and bitmap names have to stay.
	bank.releaseEditingData();
	EXPECT_EQ(bank.getLandCount(), 0);
	const CTileSet* set = bank.getTileSet(0);
	EXPECT_EQ(set->getName(), "");
	EXPECT_TRUE(set->getChildNames().empty());
	EXPECT_FALSE(set->getBorder128(CTile::diffuse).isSet());
	EXPECT_FALSE(set->getTransitionBorder(CTileSet::TTransition(3), CTile::alpha)->isSet());
	EXPECT_EQ(set->getNumTile128(), 1);
	EXPECT_TRUE(set->getOriented());
	EXPECT_EQ(bank.getTile(set->getTile128(0))->getFileName(CTile::diffuse), "grass.tga");

	// Tiles of no set share one empty vegetation descriptor.
	bank.computeXRef();
	// The addresses are compared, not the contents: out-of-range tiles must get the same shared
	// object, not a copy each.
	EXPECT_EQ(&bank.getTileVegetableDesc(9999), &bank.getTileVegetableDesc(9998));
	EXPECT_TRUE(bank.getTileVegetableDesc(9999).isEmpty());
	EXPECT_EQ(bank.registerTileVegetableDescs(nullptr), 2);
}

TEST(TileBank, MissingVegetationDescriptorIsLoggedNotThrown)
{
	VXTEST::CRecordingDisplayer info("TILE_VEGET_INFO");
	// The log objects must exist before a displayer can be attached to them.
	initDebugLogs();
	InfoLog->addDisplayer(&info);
	CTileBank bank = sampleBank();
	EXPECT_NO_THROW(bank.loadTileVegetableDescs());
	// The displayer is a local object, so it has to leave the global log before the test returns.
	InfoLog->removeDisplayer(&info);
	bool logged = false;
	for (const std::string& t : info.texts())
		logged |= t.find("Error loading TileVegetableDesc: ") != std::string::npos;
	EXPECT_TRUE(logged);
}

// ---------------------------------------------------------------------------------------------
// Borders and checks

TEST(TileBorder, SidesCompareDoubleAndTurn)
{
	// One version byte, one flag, two 4-byte sizes and four 4-byte side counts make 26 bytes, all
	// zero for an unset border.
	EXPECT_EQ(writeBytes(*std::make_unique<CTileBorder>()), std::vector<uint8>(26, 0));

	const CBGRA a(1, 2, 3), b(4, 5, 6), c(7, 8, 9);
	CTileBorder border;
	border.set(3, 1, {a, b, c});
	CTileBorder doubled = border;
	doubled.doubleSize();
	EXPECT_EQ(doubled.getSide(CTileBorder::top), (std::vector<CBGRA>{a, b, c, a, b, c}));
	// Doubling repeats the side's pixels and leaves the stored width alone, so a side can be
	// longer than getWidth tells.
	EXPECT_EQ(doubled.getWidth(), 3);
	// After the version and the set flag: the width, then the height.
	const std::vector<uint8> bytes = writeBytes(border);
	sint32 width = 0, height = 0;
	std::memcpy(&width, bytes.data() + 2, 4);
	std::memcpy(&height, bytes.data() + 6, 4);
	EXPECT_EQ(width, 3);
	EXPECT_EQ(height, 1);
	CTileBorder turned = border;
	turned.rotate();
	// The quarter turn makes the top row the left side in reverse order and swaps width and
	// height.
	EXPECT_EQ(turned.getSide(CTileBorder::left), (std::vector<CBGRA>{c, b, a}));
	EXPECT_EQ(turned.getWidth(), 1);
	EXPECT_EQ(turned.getHeight(), 3);

	int pixel = -5, component = -5;
	// The sides have 3 and 6 pixels. A difference in length fails before any pixel is compared, so
	// both outputs keep their old values.
	EXPECT_FALSE(CTileBorder::compare(border, doubled, CTileBorder::top, CTileBorder::top, pixel, component));
	EXPECT_EQ(pixel, -5);
	EXPECT_EQ(component, -5);
	EXPECT_TRUE(CTileBorder::allAlphaSet(border, CTileBorder::top, pixel, component));
	// The component is set to 3, the alpha channel, even when the check succeeds.
	EXPECT_EQ(component, 3);

	// get draws the sides over opaque black.
	CTileBorder r;
	r.set(3, 3, picture(3, [](sint x, sint y) { return CBGRA(uint8(x), uint8(y), 9, 255); }));
	sint w = 0, h = 0;
	std::vector<CBGRA> pixels;
	r.get(w, h, pixels);
	// Only the four sides are stored. Pixel 4 is the centre of the 3 x 3 picture and is lost,
	// while pixel 8 is a corner and keeps its colour.
	EXPECT_EQ(pixels[4], CBGRA(0, 0, 0, 255));
	EXPECT_EQ(pixels[8], CBGRA(2, 2, 9, 255));
	CTileBorder rect;
	rect.set(128, 64, std::vector<CBGRA>(128 * 64, a));
	CTileBorder copy;
	copy = rect;
	EXPECT_EQ(copy, rect);
	EXPECT_EQ(copy.getSide(CTileBorder::left).size(), 64u);
}

TEST(TileSet, ChecksOf128And256Tiles)
{
	CTileSet set;
	int pixel = 0, component = 0;
	// The last row differs from the first in the green of pixel 17.
	std::vector<CBGRA> p = picture(128, [](sint x, sint) { return CBGRA(uint8(x), uint8(x), uint8(x), 255); });
	p[127 * 128 + 17].G = 200;
	CTileBorder bad;
	bad.set(128, 128, p);
	// The left and right sides differ too, with values 0 and 127, so this result also shows that
	// top and bottom are compared first.
	EXPECT_EQ(set.checkTile128(CTile::diffuse, bad, pixel, component), CTileSet::topBottomNotTheSame);
	EXPECT_EQ(pixel, 17);
	EXPECT_EQ(component, 1);

	const CTileBorder good = seamless(128);
	// A seamless tile still needs a reference border to be compared with. The check does not store
	// one itself; setBorder does.
	EXPECT_EQ(set.checkTile128(CTile::diffuse, good, pixel, component), CTileSet::addFirstA128128);
	set.setBorder(CTile::diffuse, good);
	EXPECT_EQ(set.checkTile128(CTile::diffuse, good, pixel, component), CTileSet::ok);
	// Seed 1 gives a tile that is seamless in itself but differs from the stored reference, so the
	// fault lies with the interface and not with the tile.
	EXPECT_EQ(set.checkTile128(CTile::diffuse, seamless(128, 1), pixel, component), CTileSet::topInterfaceProblem);
	EXPECT_EQ(set.checkTile128(CTile::diffuse, seamless(64), pixel, component), CTileSet::sizeInvalide);
	EXPECT_STREQ(CTileSet::getErrorMessage(CTileSet::sizeInvalide), "Invalide bitmap size.");

	// A 256 tile whose sides are the 128 ones twice passes against the doubled 128 reference.
	CTileSet only128;
	CTileBorder b128 = seamless(128);
	only128.setBorder(CTile::additive, b128);
	std::vector<CBGRA> big = picture(256,
	                                 [&](sint x, sint y)
	                                 {
		                                 // The index starts again every 128 pixels and is 0 at
		                                 // positions 127 and 255, so each side reads as the 128
		                                 // side twice.
		                                 const sint i = (x % 128 == 127 ? 0 : x % 128) + (y % 128 == 127 ? 0 : y % 128);
		                                 return CBGRA(uint8(i), uint8(2 * i), uint8(3 * i), 255);
	                                 });
	// Same side pixels as the 128 tile repeated: the 128 picture's last row equals its first.
	CTileBorder b256;
	b256.set(256, 256, big);
	EXPECT_EQ(only128.checkTile256(CTile::additive, b256, pixel, component), CTileSet::ok);
	// References are kept per bitmap kind: the additive one does not help a diffuse tile.
	EXPECT_EQ(only128.checkTile256(CTile::diffuse, b256, pixel, component), CTileSet::addFirstA128128);
}

TEST(TileSet, TransitionTable)
{
	EXPECT_EQ(CTileSet::getTransitionTile(CTileSet::_0000, CTileSet::_1111, CTileSet::dontcare, CTileSet::dontcare), 0);
	// The complement and quarter-turn columns of the table.
	const int complementary[48] = {30, 10, 8,  33, 31, 11, 24, 28, 2,  27, 1,  5,  36, 37, 18, 39,
	                               40, 45, 14, 20, 19, 38, 23, 22, 6,  34, 32, 9,  7,  35, 0,  4,
	                               26, 3,  25, 29, 12, 13, 21, 15, 16, 42, 41, 44, 43, 17, 47, 46};
	const int rotated[48] = {27, 28, 29, 0,  1,  2,  33, 34, 35, 6,  7,  8,  39, 40, 17, 12,
	                         13, 41, 45, 46, 47, 18, 19, 20, 3,  4,  5,  24, 25, 26, 9,  10,
	                         11, 30, 31, 32, 15, 16, 14, 36, 37, 38, 21, 22, 23, 42, 43, 44};
	for (int t = 0; t < CTileSet::count; ++t)
	{
		const auto tr = CTileSet::TTransition(t);
		EXPECT_EQ(CTileSet::getComplementaryTransition(tr), complementary[t]) << t;
		// Taking the complement twice has to give back the same transition, and so do four quarter
		// turns. Both also guard against a slip in the expected columns above.
		EXPECT_EQ(CTileSet::getComplementaryTransition(CTileSet::getComplementaryTransition(tr)), t);
		EXPECT_EQ(CTileSet::getRotatedTransition(tr), rotated[t]) << t;
		CTileSet::TTransition r = tr;
		for (int i = 0; i < 4; ++i)
			r = CTileSet::getRotatedTransition(r);
		EXPECT_EQ(r, t);
	}
	// The pattern is read backwards for the top side and unchanged for the bottom one.
	EXPECT_EQ(CTileSet::getOrientedBorder(CTileBorder::top, CTileSet::_0111), CTileSet::_1110);
	EXPECT_EQ(CTileSet::getOrientedBorder(CTileBorder::bottom, CTileSet::_0111), CTileSet::_0111);
	VXTEST::CAssertCounter asserts;
	// Value 9 is outside the table, so the call asserts and falls back to _0000 instead of reading
	// past the end.
	EXPECT_EQ(CTileSet::getInvertBorder(CTileSet::TBorder(9)), CTileSet::_0000);
	EXPECT_EQ(asserts.count(), 1u);
}

TEST(TileSet, TransitionChecksMatchNeighbours)
{
	CTileBank bank;
	CTileSet& set = *bank.getTileSet(bank.addTileSet("t"));
	int index = 0, pixel = 0, component = 0;
	// Transition 0 (sides 5, 0, 1, 1) alone: only its opaque bottom is checked.
	CTileBorder seeThrough;
	seeThrough.set(4, 4, std::vector<CBGRA>(16, CBGRA(1, 1, 1, 100)));
	EXPECT_EQ(set.checkTileTransition(CTileSet::TTransition(0), CTile::alpha, seeThrough, index, pixel, component),
	          CTileSet::bottomInterfaceProblem);
	// Index -1 tells that no other transition is involved: the tile fails on its own, as its alpha
	// of 100 is not opaque.
	EXPECT_EQ(index, -1);
	const CTileBorder opaque = seamless(4);
	EXPECT_EQ(set.checkTileTransition(CTileSet::TTransition(0), CTile::alpha, opaque, index, pixel, component),
	          CTileSet::ok);

	// Transition 1 (1, 0, 1, 0) shares the bottom kind 0 of transition 0: their bottoms must match.
	set.setTileTransitionAlpha(CTileSet::TTransition(0), "a0.tga", bank, opaque, 0);
	EXPECT_EQ(set.checkTileTransition(CTileSet::TTransition(1), CTile::alpha, seamless(4, 50), index, pixel, component),
	          CTileSet::bottomInterfaceProblem);
	// This tile is opaque and passes alone, but its pixels differ from those of transition 0. The
	// index names the transition it clashes with.
	EXPECT_EQ(index, 0);

	// The last diffuse bitmap gone, the diffuse references go; additive ones stay.
	int at = 0;
	set.addTile128(at, bank);
	set.setTile128(at, "d.tga", CTile::diffuse, bank);
	set.setTile128(at, "ad.tga", CTile::additive, bank);
	int other = 0;
	set.addTile128(other, bank);
	set.setTile128(other, "ad2.tga", CTile::additive, bank);
	set.setBorder(CTile::diffuse, seamless(128));
	set.setBorder(CTile::additive, seamless(128));
	// The second tile has only an additive bitmap, so this removal takes away the last diffuse
	// one. Without a diffuse tile to fit, the old reference would only restrict the next one
	// added.
	set.removeTile128(at, bank);
	EXPECT_FALSE(set.getBorder128(CTile::diffuse).isSet());
	EXPECT_FALSE(set.getBorder256(CTile::diffuse).isSet());
	EXPECT_TRUE(set.getBorder128(CTile::additive).isSet());
	EXPECT_EQ(set.getNumTile128(), 1);
}

// ---------------------------------------------------------------------------------------------
// Displacement maps

struct TileNoiseTest : public ::testing::Test
{
	// Each test has its own recorder, attached in SetUp and detached in TearDown, because the
	// global log must not keep a pointer to a destroyed fixture.
	VXTEST::CRecordingDisplayer Warnings{"TILE_NOISE_WARNINGS"};
	void SetUp() override
	{
		initDebugLogs();
		WarningLog->addDisplayer(&Warnings);
	}
	void TearDown() override { WarningLog->removeDisplayer(&Warnings); }

	// A bank read from file whose set 0 uses one tile, its slot 0 on entry `map`.
	static CTileBank bankWithMap(const std::string& file)
	{
		CTileBank bank;
		const sint s = bank.addTileSet("s");
		int at = 0;
		bank.getTileSet(s)->addTile128(at, bank);
		// With an empty name the set's slots stay on entry 0, the empty displacement map.
		if (!file.empty())
			bank.getTileSet(s)->setDisplacement(CTileSet::FirstDisplace, file, bank);
		CTileBank read;
		readBytes(read, writeBytes(bank));
		return read;
	}
};

TEST_F(TileNoiseTest, EmptyMapNeedsNoFile)
{
	CTileBank bank = bankWithMap("");
	const sint8* map = bank.getTileNoiseMap(uint(bank.getTileSet(0)->getTile128(0)), 0);
	ASSERT_NE(map, nullptr);
	EXPECT_EQ(std::vector<sint8>(map, map + 1024), std::vector<sint8>(1024, 0));
	// A tile index that does not exist gives the same empty map, so a caller gets flat heights and
	// not a null pointer. Only a bank without any map gives null, as the cleared one below shows.
	EXPECT_EQ(bank.getTileNoiseMap(100000, 0), map);
	EXPECT_TRUE(Warnings.Lines.empty());
	CTileBank cleared;
	cleared.clear();
	EXPECT_EQ(cleared.getTileNoiseMap(0, 0), nullptr);
}

TEST_F(TileNoiseTest, GreyImagesMapToSignedHeights)
{
	CBitmap grey =
	    makeBitmap(32, 32,
	               [](uint32 x, uint32 y)
	               {
		               const uint8 v = x == 0 && y == 0 ? 0 : x == 1 && y == 0 ? 128 : x == 2 && y == 0 ? 255 : 64;
		               return CRGBA(v, v, v, 255);
	               });
	// The grey levels are chosen for the two ends, the middle and one ordinary value of the range.
	grey.convertToType(CBitmap::Luminance);
	writeTga("noise.tga", grey, 8);
	CTileBank bank = bankWithMap("noise.tga");
	const sint8* map = bank.getTileNoiseMap(uint(bank.getTileSet(0)->getTile128(0)), 0);
	ASSERT_NE(map, nullptr);
	// The height is the grey level minus 128, held at -127 at the low end: 0 would give -128 but
	// becomes -127, 128 gives 0 and 255 gives 127. The range is therefore symmetric.
	EXPECT_EQ(map[0], -127);
	EXPECT_EQ(map[1], 0);
	EXPECT_EQ(map[2], 127);
	EXPECT_EQ(map[40], 64 - 128);
	// The second request returns the same pointer, so the map is kept after the first load.
	EXPECT_EQ(bank.getTileNoiseMap(uint(bank.getTileSet(0)->getTile128(0)), 0), map);
}

TEST_F(TileNoiseTest, WrongSizeGivesThePatternAndWarns)
{
	writeTga("big.tga", 64, 64, CRGBA(10, 10, 10, 255));
	CTileBank bank = bankWithMap("big.tga");
	bank.setAbsolutePath(VXTEST::workDir().string() + "/");
	const sint8* map = bank.getTileNoiseMap(uint(bank.getTileSet(0)->getTile128(0)), 0);
	ASSERT_NE(map, nullptr);
	// The index is row * 32 + column: 33 is (1, 1) and 990 is (30, 30). A wrong image still yields
	// a full 32 x 32 map, marked with the value 99.
	EXPECT_EQ(map[33], 99);
	EXPECT_EQ(map[990], 99);
	EXPECT_EQ(map[0], 0);
	int marked = 0;
	for (int i = 0; i < 1024; ++i)
		marked += map[i] == 99;
	EXPECT_EQ(marked, 52);
	const std::string expected = "Bad TileNoiseMap size: " + VXTEST::workDir().string() + "/big.tga.";
	bool warned = false;
	for (const std::string& t : Warnings.texts())
		warned |= t.find(expected) != std::string::npos;
	EXPECT_TRUE(warned);
}

TEST_F(TileNoiseTest, EntriesAreFoundAddedAndFreed)
{
	CTileBank bank;
	// Entry 0 is already the empty map in a new bank, so the first added name gets index 1.
	EXPECT_EQ(bank.findOrAddDisplacementMap("a.tga"), 1u);
	EXPECT_EQ(bank.findOrAddDisplacementMap("b.tga"), 2u);
	bank.setDisplacementMap(1, "");
	// An entry with an empty name counts as free and is reused before the list grows. The search
	// ignores case, so both spellings below lead to entry 1.
	EXPECT_EQ(bank.findOrAddDisplacementMap("Rock.TGA"), 1u);
	EXPECT_EQ(bank.getDisplacementMapName(1), "rock.tga");
	EXPECT_EQ(bank.findOrAddDisplacementMap("rock.tga"), 1u);

	const sint s = bank.addTileSet("s");
	CTileSet& set = *bank.getTileSet(s);
	set.setDisplacement(CTileSet::TDisplacement(3), "c.tga", bank);
	EXPECT_EQ(set.getDisplacementTile(CTileSet::TDisplacement(3)), 3u);
	// Moving the only user of entry 3 elsewhere frees it, and the free tail goes.
	set.setDisplacement(CTileSet::TDisplacement(3), "rock.tga", bank);
	EXPECT_EQ(bank.getDisplacementMapCount(), 3u);
	set.clearDisplacement(CTileSet::TDisplacement(5), bank);
	// Slot 5 was already on the empty map, so clearing it frees nothing.
	EXPECT_EQ(bank.getDisplacementMapCount(), 3u);
	// Slot 3 still uses entry 1, so the removal has no effect.
	bank.removeDisplacementMap(1);
	EXPECT_EQ(bank.getDisplacementMapName(1), "rock.tga");
	set.clearDisplacement(CTileSet::TDisplacement(3), bank);
	// Its last user gone, entry 1 is freed. It remains as an empty place because "b.tga" at entry
	// 2 comes after it and must keep its index.
	EXPECT_EQ(bank.getDisplacementMapName(1), "");
	bank.removeDisplacementMap(2);
	// Removing entry 2 leaves 1 and 2 both free at the end, and the trim takes them together, from
	// 3 entries to 1.
	EXPECT_EQ(bank.getDisplacementMapCount(), 1u);
	// Entry 0 cannot be removed, since unset slots refer to it.
	bank.removeDisplacementMap(0);
	EXPECT_EQ(bank.getDisplacementMapCount(), 1u);
	EXPECT_TRUE(bank.isDisplacementMapLoaded(0));
}

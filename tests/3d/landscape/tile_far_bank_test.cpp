/*
 * Checks the byte format and pixel storage of far tiles by comparing whole serialized vectors and
 * copied colours. The tests fill a CTileFar with setPixels, read it back through the local
 * helpers, and send it through a stream with writeBytes and readBytes. The round trip assembles a
 * bank by hand from an empty bank's header, a count and two tile images, so reading and writing it
 * again has to give the same bytes. That image is then cut short and altered to see that reading
 * throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/misc/stream.h"

using namespace VX3D;
using namespace VX3DTEST;
using namespace VXMISC;

namespace
{

// The channels step by 1, 2 and 3, so a swapped channel or a shifted index shows in a comparison.
// The uint8 casts wrap: with 64 pixels the alpha starts at 200, reaches 255 at i = 55 and goes on
// from 0.
std::vector<CRGBA> pixels(uint32 count, uint8 seed)
{
	std::vector<CRGBA> p;
	for (uint32 i = 0; i < count; ++i)
		p.emplace_back(uint8(seed + i), uint8(seed + 2 * i), uint8(seed + 3 * i), uint8(200 + i));
	return p;
}

std::vector<CRGBA> getPixels(const CTileFar& tile, CTileFar::TPixelType type, CTileFar::TOrder order)
{
	const CRGBA* p = tile.getPixels(type, order);
	return std::vector<CRGBA>(p, p + tile.getPixelCount(type, order));
}

} // namespace

TEST(TileFarBank, EmptyBankBytesAndTagCheck)
{
	// Bytes 0 to 7 are the tag, byte 8 the version and bytes 9 to 12 the tile count, here 0.
	const std::vector<uint8> empty = {0x46, 0x41, 0x52, 0x5F, 0x42, 0x41, 0x4E, 0x4B, 0, 0, 0, 0, 0};
	CTileFarBank bank;
	EXPECT_EQ(writeBytes(bank), empty);

	CTileFarBank read;
	readBytes(read, empty);
	EXPECT_EQ(read.getTileCount(), 0);

	for (size_t at : {size_t(0), size_t(4)})
	{
		std::vector<uint8> bad = empty;
		// One flipped bit in either half of the tag has to be enough for a refusal.
		bad[at] ^= 1;
		try
		{
			readBytes(read, bad);
			ADD_FAILURE() << "byte " << at;
		}
		catch (const EInvalidDataStream& e)
		{
			EXPECT_NE(std::string(e.what()).find("Invalid data format"), std::string::npos) << e.what();
		}
	}
	std::vector<uint8> newer = empty;
	newer[8] = 1;
	EXPECT_THROW(readBytes(read, newer), EStream);
}

TEST(TileFarBank, EmptyTileIsTwentyFiveBytes)
{
	CTileFar tile;
	// One leading byte, then six four-byte counts for two stored types times three orders: 1 + 6 x
	// 4 = 25.
	std::vector<uint8> expected(25, 0);
	EXPECT_EQ(writeBytes(tile), expected);
	for (int type = 0; type < 2; ++type)
		EXPECT_FALSE(tile.isFilled(CTileFar::TPixelType(type)));
}

TEST(TileFarBank, SetPixelsByType)
{
	CTileFar tile;
	// Alpha on an empty tile: both types get zero colours with the given alpha.
	const std::vector<CRGBA> alpha = pixels(16, 10);
	tile.setPixels(CTileFar::alpha, CTileFar::order0, alpha.data(), 16);
	for (auto type : {CTileFar::diffuse, CTileFar::additive})
	{
		const std::vector<CRGBA> got = getPixels(tile, type, CTileFar::order0);
		ASSERT_EQ(got.size(), 16u);
		for (size_t i = 0; i < 16; ++i)
			EXPECT_EQ(got[i], CRGBA(0, 0, 0, alpha[i].A));
		EXPECT_TRUE(tile.isFilled(type));
	}

	// Colours of type 1 order 2 leave the other five vectors alone.
	const std::vector<CRGBA> one = pixels(1, 50);
	tile.setPixels(CTileFar::additive, CTileFar::order2, one.data(), 1);
	EXPECT_EQ(getPixels(tile, CTileFar::additive, CTileFar::order2), one);
	EXPECT_EQ(tile.getPixelCount(CTileFar::diffuse, CTileFar::order2), 0);
	EXPECT_EQ(tile.getPixelCount(CTileFar::additive, CTileFar::order1), 0);
	EXPECT_EQ(tile.getPixelCount(CTileFar::diffuse, CTileFar::order0), 16);

	// Alpha over existing colours keeps their red, green and blue.
	const std::vector<CRGBA> colours = pixels(16, 100);
	tile.setPixels(CTileFar::diffuse, CTileFar::order0, colours.data(), 16);
	const std::vector<CRGBA> alpha2 = pixels(16, 0);
	std::vector<CRGBA> fewer(alpha2.begin(), alpha2.begin() + 4);
	// The alpha count also sets the size: 4 values cut the 16 stored pixels to 4.
	tile.setPixels(CTileFar::alpha, CTileFar::order0, fewer.data(), 4);
	const std::vector<CRGBA> got = getPixels(tile, CTileFar::diffuse, CTileFar::order0);
	ASSERT_EQ(got.size(), 4u);
	for (size_t i = 0; i < 4; ++i)
		EXPECT_EQ(got[i], CRGBA(colours[i].R, colours[i].G, colours[i].B, fewer[i].A));

	tile.erasePixels(CTileFar::diffuse);
	EXPECT_FALSE(tile.isFilled(CTileFar::diffuse));
	EXPECT_TRUE(tile.isFilled(CTileFar::additive));

	// An order past the last, or a count without pixels, is told and changes nothing.
	const std::vector<uint8> before = writeBytes(tile);
	// Each of the two refused calls below raises one assert.
	VXTEST::CAssertCounter asserts;
	tile.setPixels(CTileFar::additive, CTileFar::orderCount, one.data(), 1);
	tile.setPixels(CTileFar::additive, CTileFar::order1, nullptr, 4);
	EXPECT_EQ(asserts.count(), 2u);
	EXPECT_EQ(writeBytes(tile), before);
}

TEST(TileFarBank, RoundTripAndDamage)
{
	// A bank of a 128 tile and a 256 tile, as the landscape expects them.
	std::vector<uint8> bytes;
	{
		CTileFarBank bank;
		std::vector<uint8> one = writeBytes(bank);
		// Built through the reader: two tiles written one after the other.
		CTileFar small, large;
		const uint32 counts[2][3] = {{16, 4, 1}, {64, 16, 4}};
		for (int o = 0; o < 3; ++o)
		{
			std::vector<CRGBA> p = pixels(counts[0][o], uint8(o));
			small.setPixels(CTileFar::diffuse, CTileFar::TOrder(o), p.data(), counts[0][o]);
			p = pixels(counts[1][o], uint8(o + 7));
			large.setPixels(CTileFar::diffuse, CTileFar::TOrder(o), p.data(), counts[1][o]);
			large.setPixels(CTileFar::additive, CTileFar::TOrder(o), p.data(), counts[1][o]);
		}
		// Keeps tag and version but drops the empty bank's count of 0, which is replaced by a 2
		// written low byte first.
		bytes.assign(one.begin(), one.begin() + 9);
		const std::vector<uint8> count = {2, 0, 0, 0};
		bytes.insert(bytes.end(), count.begin(), count.end());
		for (CTileFar* t : {&small, &large})
		{
			const std::vector<uint8> tb = writeBytes(*t);
			bytes.insert(bytes.end(), tb.begin(), tb.end());
		}
	}
	CTileFarBank bank;
	readBytes(bank, bytes);
	ASSERT_EQ(bank.getTileCount(), 2);
	EXPECT_EQ(bank.getTile(0)->getPixelCount(CTileFar::diffuse, CTileFar::order0), 16);
	EXPECT_FALSE(bank.getTile(0)->isFilled(CTileFar::additive));
	EXPECT_EQ(bank.getTile(1)->getPixelCount(CTileFar::additive, CTileFar::order2), 4);
	// Order 1 of the large tile was seeded with 1 + 7 = 8.
	EXPECT_EQ(getPixels(*bank.getTile(1), CTileFar::additive, CTileFar::order1), pixels(16, 8));
	EXPECT_EQ(writeBytes(bank), bytes);

	// Every cut refuses with a stream exception.
	for (size_t size = 0; size < bytes.size(); size += 7)
	{
		// A new bank for each cut, so nothing left by a failed read can affect the next one. Size
		// 0 is tried as well.
		CTileFarBank cut;
		std::vector<uint8> part(bytes.begin(), bytes.begin() + sint32(size));
		EXPECT_THROW(readBytes(cut, part), EStream) << size;
	}
	// A huge tile or pixel count is refused before anything is allocated.
	for (size_t at : {size_t(9), size_t(14)})
	{
		std::vector<uint8> bad = bytes;
		// Offset 9 is the bank's tile count and offset 14 the first pixel count of the first tile,
		// after the tile's leading byte at 13. Both are low byte first, so at + 3 is the highest
		// byte: a tile count of 2 becomes 0x7F000002.
		bad[at + 3] = 0x7f;
		CTileFarBank damaged;
		EXPECT_THROW(readBytes(damaged, bad), EStream) << at;
	}
}

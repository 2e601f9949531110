// The scheme bank: schemes by value type, and its .scb file.
#include <gtest/gtest.h>

#include "scheme_manager.h"
#include "test_schemes.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{
// The stream's direction decides what serial does: a default CMemStream collects output, so this
// returns exactly the bytes a saved bank would hold.
std::vector<uint8_t> write(CSchemeManager& bank)
{
	VXMISC::CMemStream out;
	bank.serial(out);
	return std::vector<uint8_t>(out.buffer(), out.buffer() + out.length());
}
// Loads through the same serial call with an input stream. An EStream thrown on bad data passes to
// the caller, and the bank keeps whatever state the failed read left.
void read(CSchemeManager& bank, const std::vector<uint8_t>& bytes)
{
	VXMISC::CMemStream in(true);
	in.fillFrom(bytes.data(), uint32_t(bytes.size()));
	bank.serial(in);
}
CTestFloatScheme* floatScheme(float value)
{
	auto* s = new CTestFloatScheme;
	s->Value = value;
	return s;
}
} // namespace

TEST(SchemeBank, KeepsSchemesByValueTypeAndRoundTrips)
{
	registerTestSchemes();
	CSchemeManager bank;
	// An empty bank: the two check values, the version and a count of 0.
	const std::vector<uint8_t> empty = write(bank);
	// 13 bytes: four for each check value, one for the version at offset 8, four for the count
	// from offset 9. The damage test below patches these offsets.
	EXPECT_EQ(empty, (std::vector<uint8_t>{'M', 'N', 'G', '_', 'S', 'C', 'H', 'M', 1, 0, 0, 0, 0}));

	bank.insertScheme("fade", floatScheme(1.f));
	// A repeated name is no replacement: both "fade" entries stay, listed in insertion order.
	bank.insertScheme("fade", floatScheme(2.f));
	auto* colour = new CTestColourScheme;
	colour->Value = VXMISC::CRGBA(1, 2, 3, 4);
	bank.insertScheme("tint", colour);
	std::vector<CSchemeManager::CSchemeInfo> listed;
	bank.getSchemes("float", listed);
	ASSERT_EQ(listed.size(), 2u);
	EXPECT_EQ(listed[0].Name, "fade");
	EXPECT_EQ(static_cast<CTestFloatScheme*>(listed[1].Scheme)->Value, 2.f);
	// The list is refilled, not appended to: it held two floats and must now hold one entry.
	bank.getSchemes("CRGBA", listed);
	ASSERT_EQ(listed.size(), 1u);
	bank.rename(listed[0].Scheme, "shade");
	// A scheme not in the bank: nothing removed.
	CTestFloatScheme stranger;
	bank.remove(&stranger);

	const std::vector<uint8_t> bytes = write(bank);
	CSchemeManager back;
	// Reading replaces the bank's content, so this scheme must be gone and the float count stay at
	// 2.
	back.insertScheme("dropped", floatScheme(9.f));
	read(back, bytes);
	back.getSchemes("float", listed);
	ASSERT_EQ(listed.size(), 2u);
	EXPECT_EQ(static_cast<CTestFloatScheme*>(listed[0].Scheme)->Value, 1.f);
	EXPECT_EQ(static_cast<CTestFloatScheme*>(listed[1].Scheme)->Value, 2.f);
	back.getSchemes("CRGBA", listed);
	ASSERT_EQ(listed.size(), 1u);
	EXPECT_EQ(listed[0].Name, "shade");
	EXPECT_EQ(static_cast<CTestColourScheme*>(listed[0].Scheme)->Value, VXMISC::CRGBA(1, 2, 3, 4));
	// Saving the loaded bank again must give identical bytes, so order, names and values all
	// survive.
	EXPECT_EQ(write(back), bytes);
	back.remove(listed[0].Scheme);
	back.getSchemes("CRGBA", listed);
	EXPECT_TRUE(listed.empty());
}

TEST(SchemeBank, DamagedFilesThrowAndKeepWhatWasRead)
{
	registerTestSchemes();
	CSchemeManager bank;
	bank.insertScheme("a", floatScheme(1.f));
	bank.insertScheme("b", floatScheme(2.f));
	const std::vector<uint8_t> bytes = write(bank);
	// Cut inside the second scheme: the first is kept.
	CSchemeManager cut;
	EXPECT_THROW(read(cut, std::vector<uint8_t>(bytes.begin(), bytes.end() - 2)), VXMISC::EStream);
	std::vector<CSchemeManager::CSchemeInfo> listed;
	cut.getSchemes("float", listed);
	EXPECT_EQ(listed.size(), 1u);

	std::vector<uint8_t> magic = bytes, count = bytes, newer = bytes;
	// Offset 4 is the first byte of the second check value, so the first one still matches.
	magic[4] = 'X';
	newer[8] = 2;
	count[9] = 0xFF; // more schemes than the file holds
	for (const auto& damaged : {magic, newer, count})
	{
		CSchemeManager b;
		EXPECT_THROW(read(b, damaged), VXMISC::EStream);
	}
}

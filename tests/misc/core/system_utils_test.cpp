#include <gtest/gtest.h>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/system_utils.h"
#include "win/clipboard.h"
#include "win/desktop.h"
#include "win/registry.h"

using namespace VXMISC;

namespace
{

// Settings written by tests stay in the test's directory.
VXTEST::StartHook
    RegistryInWorkDir([]
                      { VXWIN::CRegistry::instance().setStorageFile((VXTEST::workDir() / "registry.dat").string()); });

class SystemUtilsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		VXWIN::CClipboard::instance().reset();
		CSystemUtils::setRegistryRoot("");
		VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
		initDebugLogs();
		WarningLog->addDisplayer(&Warnings);
	}
	void TearDown() override
	{
		WarningLog->removeDisplayer(&Warnings);
		CSystemUtils::setRegistryRoot("");
		VXWIN::CClipboard::instance().reset();
	}

	// Seeds the clipboard with one format.
	void seed(VXWIN::uint32 format, std::vector<uint8> bytes)
	{
		VXWIN::CClipboard& c = VXWIN::CClipboard::instance();
		ASSERT_TRUE(c.open());
		c.empty();
		c.setData(format, std::move(bytes));
		c.close();
	}
	std::vector<uint8> data(VXWIN::uint32 format)
	{
		VXWIN::CClipboard& c = VXWIN::CClipboard::instance();
		std::vector<uint8> b;
		EXPECT_TRUE(c.open());
		c.getData(format, b);
		c.close();
		return b;
	}

	VXTEST::CRecordingDisplayer Warnings{"TEST_WARNINGS"};
};

} // namespace

TEST(LineEnds, CarriageReturnsAreAddedOnceAndRemoved)
{
	struct
	{
		const char* In;
		const char* Added;
		const char* Removed;
	} cases[] = {
	    {"a\nb\r\nc", "a\r\nb\r\nc", "a\nb\nc"},
	    {"\na\n", "\na\r\n", "\na\n"},
	    {"\r\n", "\r\n", "\n"},
	    {"", "", ""},
	    {"\n\n", "\n\r\n", "\n\n"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(addCarriageReturns(c.In), c.Added) << c.In;
		EXPECT_EQ(removeCarriageReturns(c.In), c.Removed) << c.In;
	}
}

TEST_F(SystemUtilsTest, ClipboardTakesTheFormatItOffersNow)
{
	ucstring text = ucstring("a") + ucstring(u"\x263a") + ucstring("\xe9");
	// Empty clipboard: 8-bit text, "?" above 255.
	ASSERT_TRUE(CSystemUtils::putClipboardText(text));
	EXPECT_EQ(data(VXWIN::CfText), (std::vector<uint8>{'a', '?', 0xe9, 0}));
	ucstring back;
	ASSERT_TRUE(CSystemUtils::getClipboardText(back));
	EXPECT_EQ(back, ucstring("a?\xe9"));

	// Offering 16-bit text: written unchanged.
	seed(VXWIN::CfUnicodeText, {'x', 0, 0, 0});
	ASSERT_TRUE(CSystemUtils::putClipboardText(text));
	EXPECT_FALSE(VXWIN::CClipboard::instance().isFormatAvailable(VXWIN::CfText));
	ASSERT_TRUE(CSystemUtils::getClipboardText(back));
	EXPECT_EQ(back, text);

	// Data without its terminator is read no further than it goes.
	seed(VXWIN::CfText, {'o', 'k'});
	ASSERT_TRUE(CSystemUtils::getClipboardText(back));
	EXPECT_EQ(back, ucstring("ok"));
}

TEST_F(SystemUtilsTest, ClipboardRefusalsLeaveItAsItWas)
{
	seed(VXWIN::CfText, {'k', 'e', 'e', 'p', 0});
	EXPECT_FALSE(CSystemUtils::putClipboardText(ucstring()));
	EXPECT_EQ(data(VXWIN::CfText), (std::vector<uint8>{'k', 'e', 'e', 'p', 0}));

	VXWIN::CClipboard::instance().setHeldByOtherProgram(true);
	ucstring back;
	EXPECT_FALSE(CSystemUtils::putClipboardText(ucstring("new")));
	EXPECT_FALSE(CSystemUtils::getClipboardText(back));
	VXWIN::CClipboard::instance().setHeldByOtherProgram(false);
	EXPECT_EQ(data(VXWIN::CfText), (std::vector<uint8>{'k', 'e', 'e', 'p', 0}));

	VXWIN::CClipboard::instance().reset();
	EXPECT_FALSE(CSystemUtils::getClipboardText(back));
	EXPECT_FALSE(VXWIN::CClipboard::instance().isOpen());
}

TEST_F(SystemUtilsTest, RegKeysLiveUnderTheRootAndMissingOnesWarn)
{
	// Empty root: straight under the per-user root.
	ASSERT_TRUE(CSystemUtils::setRegKey("Top", "1"));
	VXWIN::CRegValue v;
	ASSERT_TRUE(VXWIN::CRegistry::instance().queryValue(VXWIN::HKeyCurrentUser, "", "Top", v));
	EXPECT_EQ(v, VXWIN::CRegValue::fromString("1"));

	CSystemUtils::setRegistryRoot("Software\\Trenic\\Tarvo\\Tile_Bench");
	EXPECT_EQ(CSystemUtils::getRegistryRoot(), "Software\\Trenic\\Tarvo\\Tile_Bench");
	// The key does not exist yet.
	EXPECT_EQ(CSystemUtils::getRegKey("Path"), "");
	ASSERT_TRUE(CSystemUtils::setRegKey("Path", "C:\\tiles"));
	EXPECT_EQ(CSystemUtils::getRegKey("path"), "C:\\tiles");
	EXPECT_EQ(CSystemUtils::getRegKey("Missing"), "");
	ASSERT_EQ(Warnings.Lines.size(), 2u);
	EXPECT_EQ(Warnings.Lines[0].Text, "Can't get the reg key 'Path'\n");
	EXPECT_EQ(Warnings.Lines[1].Text, "Can't get the reg key 'Missing'\n");
	EXPECT_STREQ(Warnings.Lines[1].Record.FunctionName, "VXMISC::CSystemUtils::getRegKey");

	// A root that cannot be a key.
	CSystemUtils::setRegistryRoot("Software\\\\Tool");
	EXPECT_FALSE(CSystemUtils::setRegKey("Path", "x"));
	ASSERT_EQ(Warnings.Lines.size(), 3u);
	EXPECT_EQ(Warnings.Lines[2].Text, "Can't set the reg key 'Path' 'x'\n");
	EXPECT_STREQ(Warnings.Lines[2].Record.FunctionName, "VXMISC::CSystemUtils::setRegKey");
}

TEST_F(SystemUtilsTest, RegValuesAreBoundedByTheirStoredLength)
{
	VXWIN::CRegistry& reg = VXWIN::CRegistry::instance();
	CSystemUtils::setRegistryRoot("Software\\Tool");
	ASSERT_TRUE(reg.createKey(VXWIN::HKeyCurrentUser, "Software\\Tool"));
	struct
	{
		std::vector<uint8> Data;
		const char* Text;
	} cases[] = {
	    {std::vector<uint8>(1024, 'x'), nullptr}, // fills the buffer, no terminator
	    {{'a', 'b'}, "ab"},                       // no terminator
	    {{'a', 0, 'b', 0}, "a"},
	    {{}, ""},
	};
	for (const auto& c : cases)
	{
		VXWIN::CRegValue v;
		v.Type = VXWIN::RegBinary; // the type is not checked
		v.Data = c.Data;
		ASSERT_TRUE(reg.setValue(VXWIN::HKeyCurrentUser, "Software\\Tool", "V", v));
		EXPECT_EQ(CSystemUtils::getRegKey("V"), c.Text ? c.Text : std::string(1024, 'x'));
	}
	// More than the buffer holds is a failed read.
	VXWIN::CRegValue big = VXWIN::CRegValue::fromString(std::string(1024, 'y'));
	ASSERT_TRUE(reg.setValue(VXWIN::HKeyCurrentUser, "Software\\Tool", "Big", big));
	EXPECT_EQ(CSystemUtils::getRegKey("Big"), "");
	EXPECT_EQ(Warnings.Lines.size(), 1u);
}

TEST_F(SystemUtilsTest, DesktopHelpers)
{
	struct
	{
		VXWIN::uint32 Layout;
		bool Azerty;
	} layouts[] = {{0x040C, true},  {0x080C, true},  {0x0C0C, false},
	               {0x100C, false}, {0x0409, false}, {0xF002040C, true}};
	for (const auto& l : layouts)
	{
		VXWIN::setKeyboardLayout(l.Layout);
		EXPECT_EQ(CSystemUtils::isAzertyLayout(), l.Azerty) << std::hex << l.Layout;
	}
	VXWIN::setKeyboardLayout(0x0409);

	VXWIN::CRegistry& reg = VXWIN::CRegistry::instance();
	EXPECT_FALSE(CSystemUtils::screensaverConfigured());
	ASSERT_TRUE(reg.createKey(VXWIN::HKeyCurrentUser, "Control Panel\\Desktop"));
	ASSERT_TRUE(reg.setValue(VXWIN::HKeyCurrentUser, "Control Panel\\Desktop", "SCRNSAVE.EXE",
	                         VXWIN::CRegValue::fromString("")));
	EXPECT_FALSE(CSystemUtils::screensaverConfigured());
	ASSERT_TRUE(reg.setValue(VXWIN::HKeyCurrentUser, "Control Panel\\Desktop", "SCRNSAVE.EXE",
	                         VXWIN::CRegValue::fromString("s.scr")));
	EXPECT_TRUE(CSystemUtils::screensaverConfigured());

	EXPECT_TRUE(CSystemUtils::setScreensaverActive(false));
	EXPECT_FALSE(VXWIN::screensaverActiveFlag());
	VXWIN::setScreensaverCallFails(true);
	EXPECT_FALSE(CSystemUtils::setScreensaverActive(true));
	VXWIN::setScreensaverCallFails(false);

	EXPECT_EQ(CSystemUtils::desktopColorDepth(), 0u);
	VXWIN::setDesktopBitsPerPixel(32);
	EXPECT_EQ(CSystemUtils::desktopColorDepth(), 32u);
	VXWIN::setDesktopBitsPerPixel(0);

	EXPECT_TRUE(CSystemUtils::initCom());
	EXPECT_TRUE(CSystemUtils::initCom());
	EXPECT_TRUE(CSystemUtils::releaseCom());
	EXPECT_TRUE(CSystemUtils::releaseCom());
	EXPECT_TRUE(CSystemUtils::unicodeSupported());
}

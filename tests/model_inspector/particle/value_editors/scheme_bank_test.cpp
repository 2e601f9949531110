// The scheme bank: schemes by value type, and its .scb file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "scheme_bank_dlg.h"
#include "scheme_manager.h"
#include "test_schemes.h"
#include "test_support.h"
#include "viewer_fixture.h"
#include "widget_fixture.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "win/message_box.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{
std::vector<uint8_t> write(CSchemeManager& bank)
{
	VXMISC::CMemStream out;
	bank.serial(out);
	return std::vector<uint8_t>(out.buffer(), out.buffer() + out.length());
}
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
	EXPECT_EQ(empty, (std::vector<uint8_t>{'M', 'N', 'G', '_', 'S', 'C', 'H', 'M', 1, 0, 0, 0, 0}));

	bank.insertScheme("fade", floatScheme(1.f));
	bank.insertScheme("fade", floatScheme(2.f));
	auto* colour = new CTestColourScheme;
	colour->Value = VXMISC::CRGBA(1, 2, 3, 4);
	bank.insertScheme("tint", colour);
	std::vector<CSchemeManager::CSchemeInfo> listed;
	bank.getSchemes("float", listed);
	ASSERT_EQ(listed.size(), 2u);
	EXPECT_EQ(listed[0].Name, "fade");
	EXPECT_EQ(static_cast<CTestFloatScheme*>(listed[1].Scheme)->Value, 2.f);
	bank.getSchemes("CRGBA", listed);
	ASSERT_EQ(listed.size(), 1u);
	bank.rename(listed[0].Scheme, "shade");
	// A scheme not in the bank: nothing removed.
	CTestFloatScheme stranger;
	bank.remove(&stranger);

	const std::vector<uint8_t> bytes = write(bank);
	CSchemeManager back;
	back.insertScheme("dropped", floatScheme(9.f));
	read(back, bytes);
	EXPECT_FALSE(back.isModified()); // the bank as read, nothing of the user's
	back.getSchemes("float", listed);
	ASSERT_EQ(listed.size(), 2u);
	EXPECT_EQ(static_cast<CTestFloatScheme*>(listed[0].Scheme)->Value, 1.f);
	EXPECT_EQ(static_cast<CTestFloatScheme*>(listed[1].Scheme)->Value, 2.f);
	back.getSchemes("CRGBA", listed);
	ASSERT_EQ(listed.size(), 1u);
	EXPECT_EQ(listed[0].Name, "shade");
	EXPECT_EQ(static_cast<CTestColourScheme*>(listed[0].Scheme)->Value, VXMISC::CRGBA(1, 2, 3, 4));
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
	magic[4] = 'X';
	newer[8] = 2;
	count[9] = 0xFF; // more schemes than the file holds
	// One entry, named "a", of no scheme (a null object id).
	CSchemeManager none;
	std::vector<uint8_t> noScheme = write(none);
	noScheme[9] = 1;
	noScheme.insert(noScheme.end(), {1, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0, 0});
	for (const auto& damaged : {magic, newer, count, noScheme})
	{
		CSchemeManager b;
		EXPECT_THROW(read(b, damaged), VXMISC::EStream);
	}
}

namespace
{
void ok(HWND d)
{
	::SendMessageA(d, WM_COMMAND, IDOK, 0);
}
class SchemeBankDlgTest : public CWidgetTest
{
protected:
	void SetUp() override
	{
		CWidgetTest::SetUp();
		registerTestSchemes();
		CSchemeManager::getInstance().swap(_Saved);
	}
	void TearDown() override
	{
		CSchemeManager::getInstance().swap(_Saved);
		CWidgetTest::TearDown();
	}
	static std::vector<std::string> listed(HWND d) { return VXUI::state(::GetDlgItem(d, 1175)).Items; }
	// One run of the dialog for the float type, the script acting on it; the scheme picked.
	VX3D::CPSAttribMakerBase* run(const std::function<void(HWND)>& script, INT_PTR expected = IDOK)
	{
		VXUI::scriptDialog(1084, script);
		CSchemeBankDlg dlg("float", &Parent);
		EXPECT_EQ(dlg.DoModal(), expected);
		VXUI::clearDialogScripts();
		return dlg.getSelectedScheme();
	}

	// Load pressed in a run of the dialog, which lists these schemes after it.
	void loadListing(const std::vector<std::string>& schemes)
	{
		run(
		    [&](HWND d)
		    {
			    VXUI::click(::GetDlgItem(d, 1178));
			    EXPECT_EQ(listed(d), schemes);
			    ok(d);
		    });
	}

private:
	CSchemeManager _Saved;
};
} // namespace

TEST_F(SchemeBankDlgTest, ListsRenamesRemovesSavesAndLoads)
{
	CSchemeManager& bank = CSchemeManager::getInstance();
	// No scheme of the type: an empty list, and OK gives none.
	EXPECT_EQ(run(
	              [](HWND d)
	              {
		              EXPECT_TRUE(listed(d).empty());
		              ok(d);
	              }),
	          nullptr);
	bank.insertScheme("b", floatScheme(1.f));
	bank.insertScheme("a", floatScheme(2.f));
	bank.insertScheme("tint", new CTestColourScheme);

	// Sorted names of the type only; Rename and Remove without a selection do nothing.
	auto* picked = run(
	    [](HWND d)
	    {
		    EXPECT_EQ(listed(d), (std::vector<std::string>{"a", "b"}));
		    VXUI::click(::GetDlgItem(d, 1176));
		    VXUI::click(::GetDlgItem(d, 1174));
		    EXPECT_EQ(listed(d).size(), 2u);
		    VXUI::selectItem(::GetDlgItem(d, 1175), 0);
		    ok(d);
	    });
	ASSERT_NE(picked, nullptr);
	EXPECT_EQ(static_cast<CTestFloatScheme*>(picked)->Value, 2.f);

	// A renamed item keeps its scheme; after Remove nothing is selected.
	picked = run(
	    [](HWND d)
	    {
		    VXUI::selectItem(::GetDlgItem(d, 1175), 1);
		    VXUI::scriptDialog(1085,
		                       [](HWND n)
		                       {
			                       EXPECT_EQ(text(n, 1176), "b");
			                       VXUI::typeText(::GetDlgItem(n, 1176), "c");
			                       ok(n);
		                       });
		    VXUI::click(::GetDlgItem(d, 1176));
		    EXPECT_EQ(listed(d), (std::vector<std::string>{"a", "c"}));
		    VXUI::selectItem(::GetDlgItem(d, 1175), 0);
		    VXUI::click(::GetDlgItem(d, 1174));
		    EXPECT_EQ(listed(d), (std::vector<std::string>{"c"}));
		    ok(d);
	    });
	EXPECT_EQ(picked, nullptr);
	std::vector<CSchemeManager::CSchemeInfo> left;
	bank.getSchemes("float", left);
	ASSERT_EQ(left.size(), 1u);
	EXPECT_EQ(left[0].Name, "c");
	EXPECT_EQ(static_cast<CTestFloatScheme*>(left[0].Scheme)->Value, 1.f);

	// Save to the chosen path; a damaged file then fails to load and leaves the bank.
	const std::string path = (VXTEST::workDir() / "bank_dlg.scb").string();
	VXUI::scriptFileDialog(path);
	run(
	    [](HWND d)
	    {
		    VXUI::click(::GetDlgItem(d, 1177));
		    ok(d);
	    });
	EXPECT_TRUE(Boxes.Calls.empty());
	const std::string damaged = (VXTEST::workDir() / "bank_bad.scb").string();
	{
		std::ifstream in(path, std::ios::binary);
		std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		bytes.resize(bytes.size() - 3);
		std::ofstream(damaged, std::ios::binary) << bytes;
	}
	bank.insertScheme("extra", floatScheme(5.f));
	// Load with the bank edited since it was saved asks first; Cancel keeps it and opens nothing.
	const size_t dialogs = VXUI::fileDialogCalls().size();
	Boxes.Answers = {IDCANCEL};
	loadListing({"c", "extra"});
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "The scheme bank has been modified, save it ?");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Model inspector");
	EXPECT_EQ(Boxes.Calls[0].Type & VXWIN::MbButtonMask, UINT(MB_YESNOCANCEL));
	EXPECT_EQ(VXUI::fileDialogCalls().size(), dialogs);
	// A damaged file, and one that cannot be opened (told why), leave the bank.
	const std::string empty = (VXTEST::workDir() / "bank_empty.scb").string();
	std::ofstream(empty, std::ios::binary).close();
	const std::pair<std::string, std::string> unread[] = {
	    {damaged, "Error loading scheme bank :"},
	    {empty, "Error loading scheme bank :File '" + empty + "' not opened: the file is empty"}};
	for (const auto& [file, told] : unread)
	{
		Boxes.Calls.clear();
		Boxes.Answers = {IDNO};
		VXUI::scriptFileDialog(file);
		loadListing({"c", "extra"});
		ASSERT_EQ(Boxes.Calls.size(), 2u);
		EXPECT_EQ(Boxes.Calls[1].Text.rfind(told, 0), 0u) << Boxes.Calls[1].Text;
		EXPECT_EQ(Boxes.Calls[1].Caption, "Model inspector");
	}
	EXPECT_EQ(Boxes.Calls[1].Text, unread[1].second);
	Boxes.Calls.erase(Boxes.Calls.begin());
	// The saved file replaces the bank, the edit let go; nothing selected.
	Boxes.Answers = {IDNO};
	VXUI::scriptFileDialog(path);
	picked = run(
	    [](HWND d)
	    {
		    VXUI::selectItem(::GetDlgItem(d, 1175), 0);
		    VXUI::click(::GetDlgItem(d, 1178));
		    EXPECT_EQ(listed(d), (std::vector<std::string>{"c"}));
		    ok(d);
	    });
	EXPECT_EQ(picked, nullptr);
	bank.getSchemes("CRGBA", left);
	EXPECT_EQ(left.size(), 1u);
	ASSERT_EQ(Boxes.Calls.size(), 2u);
	Boxes.Calls.pop_back();
	// As loaded, the bank is not asked about.
	EXPECT_FALSE(bank.isModified());
	// A save that cannot write keeps the file it would replace, and says why.
	const std::string nowhere = (VXTEST::workDir() / "missing_dir" / "x.scb").string();
	VXUI::scriptFileDialog(nowhere);
	run(
	    [](HWND d)
	    {
		    VXUI::click(::GetDlgItem(d, 1177));
		    ok(d);
	    });
	ASSERT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_EQ(Boxes.Calls[1].Text, "Error saving scheme bank :Failed to open file for write! Cannot write '" + nowhere +
	                                   "': No such file or directory");
}

namespace
{
class SchemeBankCloseTest : public CViewerTest
{
protected:
	void SetUp() override
	{
		CViewerTest::SetUp();
		registerTestSchemes();
		CSchemeManager::getInstance().swap(_Saved);
	}
	void TearDown() override
	{
		CViewerTest::TearDown();
		CSchemeManager::getInstance().swap(_Saved);
	}

private:
	CSchemeManager _Saved;
};
} // namespace

// The bank edited since it was loaded or saved is asked about when the viewer closes: Cancel, or a
// save cancelled or failed, keeps the viewer open; saved, the file holds the bank.
TEST_F(SchemeBankCloseTest, ClosingAsksToSaveTheEditedBank)
{
	open();
	EXPECT_FALSE(closeAsks());
	CSchemeManager& bank = CSchemeManager::getInstance();
	bank.insertScheme("fade", floatScheme(1.f));
	expectCloseKeptUnlessSaved("The scheme bank has been modified, save it ?", "Model inspector",
	                           (Dir / "missing" / "x.scb").string());
	const std::string path = (Dir / "kept.scb").string();
	VXUI::scriptFileDialog(path);
	Boxes.Answers = {IDYES};
	EXPECT_TRUE(Viewer->mayClose());
	{
		CSchemeManager back;
		VXMISC::CIFile in(path);
		back.serial(in);
		EXPECT_EQ(write(back), write(bank));
	}
	EXPECT_FALSE(closeAsks());
	// Each edit is asked about again.
	std::vector<CSchemeManager::CSchemeInfo> listed;
	bank.getSchemes("float", listed);
	ASSERT_EQ(listed.size(), 1u);
	VX3D::CPSAttribMakerBase* const scheme = listed[0].Scheme;
	CTestFloatScheme stranger;
	const std::pair<const char*, std::function<void()>> edits[] = {
	    {"rename", [&] { bank.rename(scheme, "fading"); }},
	    {"remove", [&] { bank.remove(scheme); }},
	};
	for (const auto& [what, edit] : edits)
	{
		SCOPED_TRACE(what);
		bank.remove(&stranger);
		EXPECT_FALSE(closeAsks()) << "nothing removed";
		edit();
		EXPECT_TRUE(closeAsks());
		bank.setModified(false);
	}
}

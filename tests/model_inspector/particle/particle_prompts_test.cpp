// The particle editor's prompts: the new-file dialog, the save options, the skippable message box
// and the extern id dialog.
#include <algorithm>

#include "particle_editor_fixture.h"

#include "create_file_dlg.h"
#include "lb_extern_id_dlg.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{

// Each test starts with the editor open and shown, and the editor window is the parent passed to
// most dialogs. DoModal blocks until its dialog ends, so a test registers the script for a dialog
// id first and calls DoModal afterwards; the script then works the live controls from inside that
// call.
class ParticlePromptsTest : public CParticleEditorTest
{
protected:
	void SetUp() override
	{
		CParticleEditorTest::SetUp();
		open();
		editor().ShowWindow(SW_SHOW);
	}
	static HWND item(HWND dialog, int id) { return ::GetDlgItem(dialog, id); }
	// Types the location and name into the new-file dialog and pushes OK.
	static void fill(const std::string& location, const std::string& name)
	{
		// The strings are captured by value because the script runs later, inside DoModal, when
		// fill has returned and temporaries such as dir + "/made" are gone.
		VXUI::scriptDialog(1139,
		                   [location, name](HWND d)
		                   {
			                   VXUI::typeText(item(d, 3396), location);
			                   VXUI::typeText(item(d, 3400), name);
			                   VXUI::click(item(d, IDOK));
		                   });
	}
};

} // namespace

TEST_F(ParticlePromptsTest, CreateFileFormsTheFullPathOrRefusesTheInput)
{
	struct Case
	{
		std::string Location, Name;
		std::string FullPath; // empty: refused with Message
		std::string Message;
	};
	const std::string dir = Dir.string();
	std::string windowsForm = dir;
	std::replace(windowsForm.begin(), windowsForm.end(), '/', '\\');
	// The extension is added unless the name already ends in it, whatever its case: fire.PWS
	// stays, while fire.ps becomes fire.ps.pws. Separators come out as forward slashes and a
	// trailing one is not doubled. A name holding either separator is refused. The last row fails
	// because its parent folder "no" is missing too, and only one level is created.
	const Case cases[] = {
	    {dir, "fire", dir + "/fire.pws", ""},
	    {windowsForm, "fire", dir + "/fire.pws", ""},
	    {dir, "fire.PWS", dir + "/fire.PWS", ""},
	    {dir + "/", "fire.ps", dir + "/fire.ps.pws", ""},
	    {dir, "sub\\fire", "", "Invalid filename"},
	    {dir, "sub/fire", "", "Invalid filename"},
	    {"", "fire", "", "Path is empty"},
	    {dir, "", "", "Filename is empty"},
	    {dir + "/no/such", "fire", "", "Couldn't create directory " + dir + "/no/such"},
	};
	for (const Case& c : cases)
	{
		// Message boxes are recorded across the whole test, so the record is emptied for the
		// counts below to cover this case alone.
		Boxes.Calls.clear();
		fill(c.Location, c.Name);
		CCreateFileDlg dlg("Choose workspace file", "", "pws", &editor());
		const INT_PTR result = dlg.DoModal();
		if (c.FullPath.empty())
		{
			// The dialog stays after the message; closed, it gives nothing.
			EXPECT_EQ(result, IDCANCEL) << c.Name;
			// A fatal check, since the next lines index the first recorded box.
			ASSERT_EQ(Boxes.Calls.size(), 1u) << c.Name;
			EXPECT_EQ(Boxes.Calls[0].Text, c.Message);
			EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
			EXPECT_EQ(dlg.getFullPath(), "");
			EXPECT_EQ(dlg.getFileName(), "");
			EXPECT_EQ(dlg.getPath(), "");
			continue;
		}
		EXPECT_EQ(result, IDOK) << c.Name;
		EXPECT_TRUE(Boxes.Calls.empty()) << c.Name;
		EXPECT_EQ(dlg.getFullPath(), c.FullPath);
	}
	// A missing location with an existing parent is made.
	fill(dir + "/made", "fire");
	// Unlike the "/no/such" row, the parent exists here, so the single missing level can be
	// created.
	CCreateFileDlg made("t", "", "pws", &editor());
	EXPECT_EQ(made.DoModal(), IDOK);
	EXPECT_TRUE(std::filesystem::is_directory(Dir / "made"));
	// Drive letters are roots; a relative location is taken from the current folder.
	EXPECT_EQ(CCreateFileDlg::makeFullPath("C:\\fx", "fire"), "C:/fx/fire");
	// makeFullPath adds no extension: the name stays "fire" here, while the dialog above turned it
	// into fire.pws.
	EXPECT_EQ(CCreateFileDlg::makeFullPath("fx\\sub", "fire"),
	          std::filesystem::current_path().string() + "/fx/sub/fire");
}

TEST_F(ParticlePromptsTest, CreateFileTakesItsTitleDefaultAndBrowsedLocation)
{
	std::string caption, location, shown;
	// The answer of the folder picker is set up beforehand, because the picker opens in the middle
	// of the dialog script below.
	VXUI::scriptFolderDialog(Dir.string());
	VXUI::scriptDialog(1139,
	                   [&](HWND d)
	                   {
		                   char text[256];
		                   ::GetWindowTextA(d, text, sizeof text);
		                   caption = text;
		                   ::GetWindowTextA(item(d, 3396), text, sizeof text);
		                   shown = text;
		                   // Pushing this button brings up the folder picker, whose scripted
		                   // answer replaces the text of the location field. The field is
		                   // therefore read once before the click and once after it.
		                   VXUI::click(item(d, 3398));
		                   ::GetWindowTextA(item(d, 3396), text, sizeof text);
		                   location = text;
	                   });
	// A default in Windows form shows with the system's separators.
	CCreateFileDlg dlg("Choose workspace file", "\\default\\fx\\", "pws", &editor());
	// The script pushes neither OK nor Cancel, and a dialog left that way ends as cancelled.
	EXPECT_EQ(dlg.DoModal(), IDCANCEL);
	EXPECT_EQ(shown, "/default/fx/");
	EXPECT_EQ(caption, "Choose workspace file");
	EXPECT_EQ(location, Dir.string());
}

TEST_F(ParticlePromptsTest, TouchFileAsksBeforeEmptyingAnExistingFile)
{
	const std::string path = (Dir / "w.pws").string();
	writeText(path, "old");
	// The order matters: the refusal comes first and must leave "old" in place, then the
	// acceptance empties the same file.
	for (int answer : {IDCANCEL, IDOK})
	{
		fill(Dir.string(), "w");
		CCreateFileDlg dlg("t", "", "pws", &editor());
		ASSERT_EQ(dlg.DoModal(), IDOK);
		// Cleared after DoModal, so the one box counted below is known to come from touchFile.
		Boxes.Calls.clear();
		Boxes.Answers = {answer};
		EXPECT_EQ(dlg.touchFile(), answer == IDOK);
		ASSERT_EQ(Boxes.Calls.size(), 1u);
		EXPECT_EQ(Boxes.Calls[0].Text, "w.pws already exists. Overwrite file ?");
		EXPECT_EQ(Boxes.Calls[0].Caption, "WARNING");
		EXPECT_EQ(readText(path), answer == IDOK ? "" : "old");
	}
	// A new file is made without a question.
	fill(Dir.string(), "fresh");
	CCreateFileDlg dlg("t", "", "pws", &editor());
	ASSERT_EQ(dlg.DoModal(), IDOK);
	Boxes.Calls.clear();
	EXPECT_TRUE(dlg.touchFile());
	EXPECT_TRUE(Boxes.Calls.empty());
	EXPECT_TRUE(std::filesystem::exists(Dir / "fresh.pws"));
	// A name the system refuses: its reason told.
	fill(Dir.string(), std::string(300, 'n'));
	// With its extension the name has 304 characters, over the usual limit of 255 for a file name.
	// The dialog still accepts it, since the failure only appears when touchFile tries to create
	// the file.
	CCreateFileDlg longName("t", "", "pws", &editor());
	ASSERT_EQ(longName.DoModal(), IDOK);
	Boxes.Calls.clear();
	EXPECT_FALSE(longName.touchFile());
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Cannot create file: File name too long");
}

TEST_F(ParticlePromptsTest, SaveOptionsAndSkippableBoxAnswerAsPushed)
{
	struct Case
	{
		int Button; // 0: Escape
		CSaveOptionsDlg::TAnswer Answer;
		bool MayCancel = false;
	};
	// Escape depends on MayCancel: without it the answer is SaveNone, the same as button 2, and
	// with it the answer is Cancel, the same as button 5.
	for (const Case& c :
	     {Case{1, CSaveOptionsDlg::Yes}, Case{4, CSaveOptionsDlg::No}, Case{3, CSaveOptionsDlg::SaveAll},
	      Case{2, CSaveOptionsDlg::SaveNone}, Case{0, CSaveOptionsDlg::SaveNone}, Case{1, CSaveOptionsDlg::Yes, true},
	      Case{2, CSaveOptionsDlg::SaveNone, true}, Case{5, CSaveOptionsDlg::Cancel, true},
	      Case{0, CSaveOptionsDlg::Cancel, true}})
	{
		std::string caption, text;
		bool offered = false;
		VXUI::scriptDialog(1138,
		                   [&](HWND d)
		                   {
			                   char buffer[256];
			                   ::GetWindowTextA(d, buffer, sizeof buffer);
			                   caption = buffer;
			                   ::GetWindowTextA(item(d, 3399), buffer, sizeof buffer);
			                   text = buffer;
			                   // Visibility has to be read while the dialog is up. Button 5 should
			                   // show only when cancelling is allowed.
			                   offered = VXUI::state(item(d, 5)).Visible;
			                   if (c.Button)
				                   VXUI::click(item(d, c.Button));
			                   else
				                   VXUI::pressEscape(d);
		                   });
		CSaveOptionsDlg dlg("Save file", "a.ps has been modified, save it ?", &editor(), c.MayCancel);
		dlg.DoModal();
		EXPECT_EQ(dlg.getSelection(), c.Answer) << c.Button;
		EXPECT_EQ(offered, c.MayCancel);
		EXPECT_EQ(caption, "Save file");
		EXPECT_EQ(text, "a.ps has been modified, save it ?");
	}
	for (bool tick : {false, true})
	{
		VXUI::scriptDialog(1143,
		                   [tick](HWND d)
		                   {
			                   if (tick)
				                   VXUI::click(item(d, 3400));
			                   VXUI::click(item(d, IDOK));
		                   });
		CSkippableMessageBox box("Error", "a.ps : missing", &editor());
		box.DoModal();
		EXPECT_EQ(box.getBypassFlag(), tick);
	}
	// Closed otherwise, the box does not silence the rest.
	VXUI::scriptDialog(1143,
	                   [](HWND d)
	                   {
		                   // The tick is set before Escape, so the flag staying false shows that
		                   // only OK makes the tick count.
		                   VXUI::click(item(d, 3400));
		                   VXUI::pressEscape(d);
	                   });
	CSkippableMessageBox closed("Error", "x", &editor());
	closed.DoModal();
	EXPECT_FALSE(closed.getBypassFlag());
}

TEST_F(ParticlePromptsTest, ExternIdIsFourCharactersOrNone)
{
	// Characters fill the id from the highest byte down and missing ones are zero: A is 0x41 and B
	// is 0x42, giving 0x41420000. Characters past the fourth are dropped.
	EXPECT_EQ(CLBExternIDDlg::StringToID("AB"), 0x41420000u);
	EXPECT_EQ(CLBExternIDDlg::StringToID("NONE"), 0x4E4F4E45u);
	EXPECT_EQ(CLBExternIDDlg::StringToID("ABCDE"), CLBExternIDDlg::StringToID("ABCD"));
	EXPECT_EQ(CLBExternIDDlg::IDToString(0x41420000u), "AB");
	// Reading back stops at the first zero byte, so the 0x43 behind it is lost.
	EXPECT_EQ(CLBExternIDDlg::IDToString(0x41004300u), "A");

	struct Seen
	{
		// A snapshot of the controls, taken inside the script because they no longer exist once
		// DoModal returns.
		bool Checked = false, EditEnabled = false, OkEnabled = false, CheckEnabled = false;
		std::string Text;
	};
	auto look = [](HWND d)
	{
		Seen s;
		s.Checked = ::IsDlgButtonChecked(d, 1165) == BST_CHECKED;
		s.EditEnabled = ::IsWindowEnabled(item(d, 1166));
		s.OkEnabled = ::IsWindowEnabled(item(d, IDOK));
		s.CheckEnabled = ::IsWindowEnabled(item(d, 1165));
		char buffer[64];
		::GetWindowTextA(item(d, 1166), buffer, sizeof buffer);
		s.Text = buffer;
		return s;
	};

	// No id: unchecked and empty; "Enable" proposes NONE.
	Seen opened, enabled;
	VXUI::scriptDialog(1080,
	                   [&](HWND d)
	                   {
		                   opened = look(d);
		                   VXUI::click(item(d, 1165));
		                   enabled = look(d);
		                   VXUI::click(item(d, IDOK));
	                   });
	// An id of 0 stands for no id.
	CLBExternIDDlg none(0);
	ASSERT_EQ(none.DoModal(), IDOK);
	EXPECT_FALSE(opened.Checked);
	EXPECT_FALSE(opened.EditEnabled);
	EXPECT_EQ(opened.Text, "");
	EXPECT_TRUE(enabled.Checked && enabled.EditEnabled);
	EXPECT_EQ(enabled.Text, "NONE");
	EXPECT_EQ(none.getID(), 0x4E4F4E45u);

	// ABCD: shown; a fifth letter is cut; an empty text greys OK and the box; unchecking removes.
	Seen cut, empty, unchecked;
	VXUI::scriptDialog(1080,
	                   [&](HWND d)
	                   {
		                   opened = look(d);
		                   // Typing replaces the old text, so ABCD becomes WXYZ and the Q is cut.
		                   VXUI::typeText(item(d, 1166), "WXYZQ");
		                   cut = look(d);
		                   VXUI::typeText(item(d, 1166), "");
		                   empty = look(d);
		                   // Text is put back first because an empty field disables the check box,
		                   // which could then not be unchecked.
		                   VXUI::typeText(item(d, 1166), "AB");
		                   VXUI::click(item(d, 1165));
		                   unchecked = look(d);
		                   // OK works again although the field is empty, since an unchecked box
		                   // needs no text; the resulting id is 0.
		                   VXUI::click(item(d, IDOK));
	                   });
	CLBExternIDDlg abcd(CLBExternIDDlg::StringToID("ABCD"));
	ASSERT_EQ(abcd.DoModal(), IDOK);
	EXPECT_TRUE(opened.Checked && opened.EditEnabled);
	EXPECT_EQ(opened.Text, "ABCD");
	EXPECT_EQ(cut.Text, "WXYZ");
	EXPECT_FALSE(empty.OkEnabled);
	EXPECT_FALSE(empty.CheckEnabled);
	EXPECT_FALSE(unchecked.EditEnabled);
	EXPECT_EQ(unchecked.Text, "");
	EXPECT_EQ(abcd.getID(), 0u);
}

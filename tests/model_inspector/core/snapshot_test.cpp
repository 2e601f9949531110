// The snapshot tool: its settings, output names, checks before a batch and a batch on the null
// driver.
#include "viewer_fixture.h"
#include "viewer_files.h"

#include <algorithm>
#include <fstream>

#include <unistd.h>

#include "snapshot_tool_dlg.h"
#include "ui/model.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{
// Each test opens the viewer first, because run() hands Viewer to the dialog. Its script then
// drives the dialog by messages and direct calls, and results needed later are copied out, since
// the dialog dies when run() returns.
class SnapshotTest : public CViewerTest
{
protected:
	void TearDown() override
	{
		VXUI::clearDialogScripts();
		CViewerTest::TearDown();
	}
	// Runs the tool modally with the script, then closes it.
	void run(const std::function<void(CSnapshotToolDlg&, HWND)>& script)
	{
		// Makes this module's MFC state current, so that the dialog's resources are looked up in
		// the right module.
		AFX_MANAGE_STATE(AfxGetStaticModuleState());
		CSnapshotToolDlg dialog(Viewer.get(), nullptr);
		// The script has to be in place before DoModal, which returns only once the dialog is
		// closed.
		VXUI::scriptDialog(1149,
		                   [&](HWND d)
		                   {
			                   // A failed ASSERT in the script returns from the script alone, so
			                   // WM_CLOSE is still sent and DoModal still ends.
			                   script(dialog, d);
			                   ::SendMessageA(d, WM_CLOSE, 0, 0);
		                   });
		dialog.DoModal();
	}
	// BM_SETCHECK changes the box without the notification a click would send.
	static void check(HWND d, int id, bool on) { ::SendMessageA(::GetDlgItem(d, id), BM_SETCHECK, on ? 1 : 0, 0); }
};
} // namespace

TEST_F(SnapshotTest, DefaultsAndOutputNames)
{
	open();
	run(
	    [&](CSnapshotToolDlg& t, HWND d)
	    {
		    EXPECT_EQ(t.filters(), (std::vector<std::string>{"*.shape"}));
		    EXPECT_EQ(t.OutputWidth, 128u);
		    EXPECT_EQ(t.OutputHeight, 128u);
		    EXPECT_EQ(t.OutputPathOption, 1);
		    EXPECT_EQ(t.ViewFront, 1);
		    EXPECT_FALSE(VXUI::state(::GetDlgItem(d, 1042)).Enabled) << "Stop, while idle";
		    EXPECT_FALSE(VXUI::state(::GetDlgItem(d, 1345)).Enabled) << "output path, outside mode 0";
		    // These paths need not exist: outputFileName is checked here on its text alone.
		    t.InputPath = "/in";
		    t.OutputPath = "/out";
		    // Mode 2 writes beside the shape, 1 in the input folder, 0 in the output folder. The
		    // set number is added when there are several sets, the view's name when there are
		    // several views or Postfix is on. So set 2 of 3 with view 0 of 2 gives a_2_front.jpg,
		    // while view 5 as the only view leaves a_1.jpg.
		    struct
		    {
			    int Mode, Format, Postfix;
			    VXMISC::uint32 Set, Sets;
			    int View, Views;
			    const char* Name;
		    } const cases[] = {
		        {2, 0, 0, 0, 1, 0, 1, "/in/sub/a.tga"},       {2, 0, 0, 0, 1, 3, 2, "/in/sub/a_top.tga"},
		        {2, 0, 1, 0, 1, 0, 1, "/in/sub/a_front.tga"}, {2, 1, 0, 2, 3, 0, 2, "/in/sub/a_2_front.jpg"},
		        {1, 0, 0, 0, 1, 0, 1, "/in/a.tga"},           {0, 1, 0, 1, 2, 5, 1, "/out/a_1.jpg"},
		    };
		    for (const auto& c : cases)
		    {
			    t.OutputPathOption = c.Mode;
			    t.Format = c.Format;
			    t.PostFixViewName = c.Postfix;
			    // The arguments go view, set, sets, views, which is not the order of the table's
			    // fields.
			    EXPECT_EQ(t.outputFileName("/in/sub/a.shape", c.View, c.Set, c.Sets, c.Views), c.Name);
		    }
		    t.OutputPathOption = 2;
		    t.Format = 0;
		    // With no extension to replace, the picture's extension is simply appended.
		    EXPECT_EQ(t.outputFileName("/in/noext", 0, 0, 1, 1), "/in/noext.tga");
	    });
	EXPECT_EQ(CSnapshotToolDlg::viewToString(5), "back");
	// Closing saved the settings.
	EXPECT_EQ(dword(VXMI::registryPath("snapshot_dlg"), "OutputWidth"), 128u);
}

TEST_F(SnapshotTest, ChecksBeforeABatch)
{
	open();
	run(
	    [&](CSnapshotToolDlg&, HWND d)
	    {
		    // Front is the one view on by default, so clearing it leaves none. The input path is
		    // empty too at this point, but only the views are reported: each press stops at its
		    // first failed check.
		    check(d, 1452, false);
		    ::SendMessageA(d, WM_COMMAND, 1446, 0);
		    check(d, 1452, true);
		    ::SendMessageA(d, WM_COMMAND, 1446, 0);
		    ::SetDlgItemTextA(d, 1445, (Dir / "none").string().c_str());
		    ::SendMessageA(d, WM_COMMAND, 1446, 0);
	    });
	ASSERT_EQ(Boxes.Calls.size(), 3u);
	EXPECT_EQ(Boxes.Calls[0].Text, "No views were selected ! No snapshot will be taken.");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Model inspector");
	EXPECT_EQ(Boxes.Calls[1].Text, "Input path is empty !");
	EXPECT_EQ(Boxes.Calls[2].Text, "Input path not found !");
}

TEST_F(SnapshotTest, BatchRendersMatchingFilesAndGoesOnAfterACorruptOne)
{
	open();
	const std::filesystem::path in = Dir / "in";
	std::filesystem::create_directories(in);
	writeStrip(in, "a.shape");
	// Matches *.shape whatever the case, and model* as well, so it shows that a file matching two
	// filters is queued once.
	writeStrip(in, "Model.SHAPE");
	std::ofstream(in / "corrupt.shape", std::ios::binary) << "SHAPjunk";
	std::ofstream(in / "notes.txt") << "x";
	std::vector<std::string> log;
	run(
	    [&](CSnapshotToolDlg& t, HWND d)
	    {
		    ::SetDlgItemTextA(d, 1445, in.string().c_str());
		    // Command 1438 opens this second dialog, so its script is registered before the
		    // command is sent.
		    VXUI::scriptDialog(1085,
		                       [](HWND n)
		                       {
			                       ::SetDlgItemTextA(n, 1176, "model*");
			                       ::SendMessageA(n, WM_COMMAND, IDOK, 0);
		                       });
		    ::SendMessageA(d, WM_COMMAND, 1438, 0);
		    EXPECT_EQ(t.filters(), (std::vector<std::string>{"*.shape", "model*"}));
		    check(d, 1452, true);
		    check(d, 1455, true);
		    ::SendMessageA(d, WM_COMMAND, 1446, 0);
		    EXPECT_EQ(t.FilesToProcess.size(), 3u) << "Model.SHAPE once";
		    EXPECT_TRUE(VXUI::state(::GetDlgItem(d, 1042)).Enabled);
		    EXPECT_FALSE(VXUI::state(::GetDlgItem(d, 1446)).Enabled);
		    // The ticks are made by hand, one for each queued file; the corrupt one uses up its
		    // tick like the others.
		    for (int i = 0; i < 3; ++i)
			    t.OnTimer(1);
		    log = t.log();
		    EXPECT_TRUE(t.FilesToProcess.empty());
		    EXPECT_TRUE(VXUI::state(::GetDlgItem(d, 1446)).Enabled);
	    });
	ASSERT_GE(log.size(), 3u);
	EXPECT_EQ(log[0], "Getting path content ...");
	EXPECT_EQ(log[1], "3 files to process");
	EXPECT_EQ(log.back(), "Done !");
	// Mode 1: next to the input root, two views each.
	EXPECT_TRUE(std::filesystem::exists(in / "a_front.tga"));
	EXPECT_TRUE(std::filesystem::exists(in / "a_top.tga"));
	EXPECT_TRUE(std::filesystem::exists(in / "Model_top.tga"));
	EXPECT_FALSE(std::filesystem::exists(in / "corrupt_front.tga"));
	// The corrupt shape must not raise a box, which would hold up an unattended batch.
	EXPECT_TRUE(Boxes.Calls.empty());
}

TEST_F(SnapshotTest, NoMatchingFile)
{
	open();
	const std::filesystem::path in = Dir / "only_text";
	std::filesystem::create_directories(in);
	std::ofstream(in / "notes.txt") << "x";
	std::vector<std::string> log;
	run(
	    [&](CSnapshotToolDlg& t, HWND d)
	    {
		    ::SetDlgItemTextA(d, 1445, in.string().c_str());
		    ::SendMessageA(d, WM_COMMAND, 1446, 0);
		    // No tick is needed: the command itself ends the run when nothing matches.
		    log = t.log();
	    });
	EXPECT_EQ(log, (std::vector<std::string>{"Getting path content ...",
	                                         "File(s) were found, but no file match the filters! Please check the path "
	                                         "or the list or filters"}));
}

// A picture that cannot be written is told in the tool's log with the system's reason, the file in
// its place is kept and the batch goes on; an output folder that cannot be made says why.
TEST_F(SnapshotTest, APictureNotWrittenIsToldWithItsReasonAndTheFileInPlaceKept)
{
	open();
	const std::filesystem::path in = Dir / "in", out = Dir / "out";
	std::filesystem::create_directories(in);
	std::filesystem::create_directories(out);
	for (const char* name : {"a.shape", "b.shape", "c.shape"})
		writeStrip(in, name);
	// b's picture: a folder of that name; c's: read-only (which root may write all the same).
	std::filesystem::create_directories(out / "b_front.tga");
	// The text lets the test tell an untouched file from a rewritten one.
	std::ofstream(out / "c_front.tga") << "kept";
	std::filesystem::permissions(out / "c_front.tga", std::filesystem::perms::owner_read);
	// Permission bits do not stop root, so the checks on c's picture are made only for other
	// users.
	const bool refused = ::geteuid() != 0;
	std::vector<std::string> log, gone;
	std::string c;
	run(
	    [&](CSnapshotToolDlg& t, HWND d)
	    {
		    ::SetDlgItemTextA(d, 1445, in.string().c_str());
		    ::SendMessageA(::GetDlgItem(d, 1070), CB_SETCURSEL, 0, 0);
		    ::SetDlgItemTextA(d, 1345, out.string().c_str());
		    ::SendMessageA(d, WM_COMMAND, 1446, 0);
		    ASSERT_EQ(t.FilesToProcess.size(), 3u);
		    while (!t.FilesToProcess.empty())
			    t.OnTimer(1);
		    log = t.log();
		    // Read now, because the output folder is removed further down.
		    std::ifstream read(out / "c_front.tga");
		    std::getline(read, c);
		    // The output folder gone once the batch started.
		    ::SendMessageA(d, WM_COMMAND, 1446, 0);
		    std::filesystem::permissions(out / "c_front.tga", std::filesystem::perms::owner_all);
		    std::filesystem::remove_all(out);
		    // One tick takes a.shape, the first in the queue. The folder had to vanish after the
		    // command, whose own check would otherwise have asked to create it.
		    t.OnTimer(1);
		    gone = t.log();
		    // Ends the second batch with b and c still queued, before the command is sent again.
		    t.OnStop();
		    // A file where the output folder would be made.
		    std::ofstream(Dir / "file") << "x";
		    ::SetDlgItemTextA(d, 1345, (Dir / "file" / "sub").string().c_str());
		    // Agrees to create the folder. Creation then fails because its parent, "file", is a
		    // regular file.
		    Boxes.Answers = {IDOK};
		    ::SendMessageA(d, WM_COMMAND, 1446, 0);
	    });
	// Looks for the whole line, so both the picture's path and the system's reason must match
	// exactly.
	const auto told = [](const std::vector<std::string>& lines, const std::filesystem::path& picture, const char* why)
	{
		const std::string line = "Failed to open file for write! Cannot write '" + picture.string() + "': " + why;
		return std::find(lines.begin(), lines.end(), line) != lines.end();
	};
	EXPECT_TRUE(told(log, out / "b_front.tga", "Is a directory")) << testing::PrintToString(log);
	if (refused)
	{
		EXPECT_TRUE(told(log, out / "c_front.tga", "Permission denied")) << testing::PrintToString(log);
		EXPECT_EQ(c, "kept");
	}
	EXPECT_EQ(log.back(), "Done !");
	EXPECT_TRUE(told(gone, out / "a_front.tga", "No such file or directory")) << testing::PrintToString(gone);
	// Both boxes come from the last command; the pictures that failed were reported in the log
	// alone.
	ASSERT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Output directory was not found, create it ?");
	EXPECT_EQ(Boxes.Calls[1].Text, "Output path creation failed! Not a directory");
}

// The vegetable editor: labels, the .vegetdesc and .vegetset files, the list commands, the copy
// dialog, and the property pages.
#include "viewer_fixture.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "ui/model.h"
#include "vegetable_dlg.h"
#include "vegetable_pages.h"
#include "vyx/3d/vegetable_shape.h"
#include "vyx/misc/file.h"
#include "vyx/misc/stream.h"

using namespace VXMI;
using namespace VXMITEST;
using VX3D::CTileVegetableDesc;
using VX3D::CVegetable;

namespace
{
// Starts from the editor's defaults and sets just the mesh and distance, so the tests can count on
// the other default values, such as RotateX at -20 degrees.
CVegetable vegetable(const char* mesh, VXMISC::uint32 dist)
{
	CVegetable v;
	initDefaultVegetable(v);
	v.ShapeName = mesh;
	v.DistType = dist;
	return v;
}

std::vector<char> bytes(const std::filesystem::path& p)
{
	std::ifstream f(p, std::ios::binary);
	// The empty braces become a default-constructed iterator, which marks the end of the stream. A
	// file that cannot be opened gives an empty vector.
	return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

void writeBytes(const std::filesystem::path& p, const std::vector<char>& b)
{
	// The stream is a temporary, so it is flushed and closed at the end of this statement and the
	// file is complete when the editor reads it.
	std::ofstream(p, std::ios::binary).write(b.data(), std::streamsize(b.size()));
}

// Drives the editor window through its control ids. Answers to file dialogs, popups and message
// boxes are queued before the click that opens them, and the calls recorded are checked
// afterwards. An id has a meaning only within its window: 1238 adds a vegetable in the editor but
// a colour on the appearance page, so a control is looked up through the window that owns it.
class VegetableTest : public CViewerTest
{
protected:
	void SetUp() override
	{
		CViewerTest::SetUp();
		open();
		Editor = Viewer->_VegetableDlg;
		ASSERT_NE(Editor, nullptr);
		Editor->ShowWindow(SW_SHOW);
	}
	// The dialog scripts and the copy dialog's Choices are not held by the fixture and would
	// outlive the test, so both are reset here. Otherwise a script left unused or a box left
	// checked would change the next test.
	void TearDown() override
	{
		VXUI::clearDialogScripts();
		CVegetableCopyDlg::Choices = CVegetableCopyDlg::CChoices();
		CViewerTest::TearDown();
	}
	HWND item(int id) const { return ::GetDlgItem(Editor->m_hWnd, id); }
	HWND list() const { return item(1200); }
	// An ASSERT in a void helper returns from the helper, not from the test: after a click that
	// fails, the test goes on with its failure recorded.
	void click(int id) { ASSERT_TRUE(VXUI::click(item(id))); }
	std::vector<std::string> lines() const { return VXUI::state(list()).Items; }
	// The button appends a default vegetable, so the new one is the last. Its mesh and distance
	// are written straight into it, which leaves the line's text behind, so the line is selected
	// and renamed. Selecting by LB_SETCURSEL sends no selection notice in Win32, so a test that
	// needs the pages bound to the entry calls selectItem afterwards.
	void add(const char* mesh, VXMISC::uint32 dist)
	{
		click(1238);
		CVegetable* v = Editor->getVegetable(Editor->vegetableCount() - 1);
		v->ShapeName = mesh;
		v->DistType = dist;
		::SendMessageA(list(), LB_SETCURSEL, Editor->vegetableCount() - 1, 0);
		Editor->renameSelectedEntry();
	}
	static std::string text(HWND w, int id)
	{
		char buffer[256] = {};
		::GetDlgItemTextA(w, id, buffer, sizeof(buffer));
		return buffer;
	}
	CVegetableDlg* Editor = nullptr;
};
} // namespace

TEST(VegetableLabel, MeshNameAndDistance)
{
	// The distance shown is (type + 1) * 10 metres, so type 2 gives 30m. The .veget ending is
	// dropped, even when doubled, while another ending such as .shape stays. Without a mesh the
	// label is <default> with no distance.
	struct
	{
		const char* Mesh;
		VXMISC::uint32 Dist;
		const char* Label;
	} const cases[] = {{"fern.veget", 2, "fern - 30m"},
	                   {"rock.shape", 0, "rock.shape - 10m"},
	                   {"", 4, "<default>"},
	                   {"a.veget.veget", 4, "a - 50m"}};
	for (const auto& c : cases)
		EXPECT_EQ(vegetableLabel(vegetable(c.Mesh, c.Dist)), c.Label) << c.Mesh;
}

TEST(VegetableFiles, DescKeepsDegreesAndRefusesDamage)
{
	const std::filesystem::path dir = VXTEST::workDir() / "vegetdesc";
	std::filesystem::create_directories(dir);
	CVegetable v = vegetable("fern.veget", 3);
	v.RotateX = VXMISC::CNoiseValue(-20.f, 40.f, 0.1f);
	v.setAngleWall(-0.25f, 0.75f);
	v.ColorNoise.Gradients.resize(2);
	v.ColorNoise.Gradients[1].G = 0.5f;
	const std::string path = (dir / "fern.vegetdesc").string();
	saveVegetableDesc(v, path);
	const std::vector<char> b = bytes(path);
	ASSERT_GT(b.size(), 10u);
	EXPECT_EQ(b[0], 1) << "version 1, no header";
	CVegetable back;
	loadVegetableDesc(path, back);
	EXPECT_EQ(back.ShapeName, "fern.veget");
	// Compared without a tolerance: a descriptor holds the angles in degrees as they are, so no
	// conversion can round them. A set file holds radians instead.
	EXPECT_EQ(back.RotateX.AbsValue, -20.f);
	EXPECT_EQ(back.RotateX.RandValue, 40.f);
	EXPECT_EQ(back.getNormalZMin(), -0.25f);
	EXPECT_EQ(back.getNormalZMax(), 0.75f);
	EXPECT_EQ(back.ColorNoise.Gradients.size(), 2u);
	EXPECT_EQ(back.DistType, 3u);

	// Truncated, then a corrupted angle mode: refused, the target untouched.
	const std::filesystem::path bad = dir / "bad.vegetdesc";
	writeBytes(bad, std::vector<char>(b.begin(), b.begin() + long(b.size() / 2)));
	CVegetable kept = vegetable("kept.veget", 0);
	EXPECT_THROW(loadVegetableDesc(bad.string(), kept), VXMISC::EStream);
	std::vector<char> corrupt = b;
	// The offset comes to 48. It counts the version byte and the 10 letters of "fern.veget", so
	// another mesh name above, or a change to the format ahead of the mode, moves it and this sum
	// must follow.
	const size_t modeAt = 1 + 4 + 10 + 13 + 4 * 5;
	corrupt[modeAt] = 9;
	writeBytes(bad, corrupt);
	EXPECT_THROW(loadVegetableDesc(bad.string(), kept), VXMISC::EStream);
	// The same target went through both failed loads, so a field written before either of them
	// threw would show here.
	EXPECT_EQ(kept.ShapeName, "kept.veget");
	// A file that cannot be made is named with the system's reason.
	const std::string nowhere = (dir / "missing" / "x.vegetdesc").string();
	// Caught by hand instead of with EXPECT_THROW because the text of the exception is checked
	// too.
	try
	{
		saveVegetableDesc(v, nowhere);
		ADD_FAILURE() << "saved into a folder that does not exist";
	}
	catch (const VXMISC::EFile& e)
	{
		EXPECT_NE(std::string(e.what()).find("Cannot write '" + nowhere + "': No such file or directory"),
		          std::string::npos)
		    << e.what();
	}
}

TEST(VegetableFiles, RotationConversions)
{
	CVegetable v = vegetable("a", 0);
	v.RotateZ = VXMISC::CNoiseValue(180.f, 90.f, 10.f);
	vegetableRotationsToRadians(v);
	// 180 degrees times 0.017453292 is about 3.14159.
	EXPECT_FLOAT_EQ(v.RotateZ.AbsValue, 180.f * 0.017453292f);
	EXPECT_EQ(v.RotateZ.Frequency, 10.f) << "frequencies are not angles";
	vegetableRotationsToDegrees(v);
	// Two float multiplications may not return the exact number, hence the tolerance on the way
	// back.
	EXPECT_NEAR(v.RotateZ.AbsValue, 180.f, 1e-4f);
	EXPECT_NEAR(v.RotateZ.RandValue, 90.f, 1e-4f);
}

TEST_F(VegetableTest, SetFileHoldsEveryEntryGroupedByDistanceInRadians)
{
	add("b.veget", 1);
	add("a.veget", 0);
	// Type 7 has no list of its own in the set and goes into list 4. The type itself is kept in
	// the file: loaded again below, the entry reads (7 + 1) * 10 = 80m.
	add("c.veget", 7);
	click(1238); // a vegetable without a mesh
	// Entry 0 is b.veget. Hiding it must not keep it out of the file, which the size of list 1
	// shows below.
	Editor->setShown(0, false);
	const std::string path = (Dir / "mine.vegetset").string();
	VXUI::scriptFileDialog(path);
	click(1173);
	ASSERT_EQ(VXUI::fileDialogCalls().back().Title, "Save Vegetable Set");
	EXPECT_EQ(VXUI::fileDialogCalls().back().InitialFile, "*.vegetset");
	CTileVegetableDesc set;
	loadVegetableSet(path, set);
	ASSERT_EQ(set.getVegetableList(0).size(), 2u);
	EXPECT_EQ(set.getVegetableList(0)[0].ShapeName, "a.veget");
	// The vegetable without a mesh has the default distance type 0, so it follows a.veget in list
	// 0. Saving keeps it, unlike a refresh of the view.
	EXPECT_EQ(set.getVegetableList(0)[1].ShapeName, "");
	ASSERT_EQ(set.getVegetableList(1).size(), 1u);
	ASSERT_EQ(set.getVegetableList(4).size(), 1u) << "beyond 4: list 4";
	// A list's seed is the number of vegetables in the lists before it. With sizes 2, 1, 0, 0 and
	// 1 the seeds are 0, 2, 3, 3 and 3.
	for (VXMISC::uint d : {0u, 1u, 2u, 3u, 4u})
		EXPECT_EQ(set.getVegetableSeed(d), (std::vector<VXMISC::uint32>{0, 2, 3, 3, 3})[d]);
	EXPECT_FLOAT_EQ(set.getVegetableList(0)[0].RotateX.AbsValue, -20.f * 0.017453292f);

	// Loaded again: grouped by distance, in degrees, the file name remembered.
	VXUI::scriptFileDialog(path);
	// Load Set replaces the list. The set was saved just before, so no question comes first and
	// the scripted file dialog is the next thing to open.
	click(1244);
	EXPECT_EQ(lines(), (std::vector<std::string>{"a - 10m", "<default>", "b - 20m", "c - 80m"}));
	EXPECT_NEAR(Editor->getVegetable(0)->RotateX.AbsValue, -20.f, 1e-4f);
	EXPECT_EQ(Editor->getLastVegetSetName(), "mine.vegetset");
	// Appended: the list doubles.
	VXUI::scriptFileDialog(path);
	// Append adds the file's four vegetables to the four in the list.
	click(1241);
	EXPECT_EQ(Editor->vegetableCount(), 8u);
}

TEST_F(VegetableTest, DamagedSetLeavesTheListAndAFailedSaveKeepsTheOldFile)
{
	add("a.veget", 0);
	const std::filesystem::path path = Dir / "s.vegetset";
	VXUI::scriptFileDialog(path.string());
	click(1173);
	const std::vector<char> good = bytes(path);
	// Six bytes less at the end: the file opens and starts well, and the reading fails part way.
	// The list must not hold what was read until then.
	writeBytes(Dir / "cut.vegetset", std::vector<char>(good.begin(), good.end() - 6));
	VXUI::scriptFileDialog((Dir / "cut.vegetset").string());
	click(1244);
	ASSERT_FALSE(Boxes.Calls.empty());
	// Told with the file and the stream's reason.
	const std::string told = Boxes.Calls.back().Text;
	EXPECT_EQ(told.rfind("Failed to load file! ", 0), 0u) << told;
	EXPECT_NE(told.find((Dir / "cut.vegetset").string()), std::string::npos) << told;
	// Longer than the prefix and the path together, so a reason follows them, whatever its
	// wording.
	EXPECT_GT(told.size(), std::string("Failed to load file! ").size() + (Dir / "cut.vegetset").string().size())
	    << told;
	EXPECT_EQ(lines(), (std::vector<std::string>{"a - 10m"}));
	// A file that cannot be opened is named with why.
	writeBytes(Dir / "empty.vegetset", {});
	std::filesystem::create_directory(Dir / "folder.vegetset");
	// These fail at the opening, before anything is read, and so get the "Failed to open" message
	// instead of "Failed to load". The missing file's reason is the system's own text, and the
	// other two are worded by the program.
	const std::pair<std::string, std::string> unopened[] = {{"missing.vegetset", std::strerror(ENOENT)},
	                                                        {"empty.vegetset", "the file is empty"},
	                                                        {"folder.vegetset", "it is a folder"}};
	for (const auto& [name, why] : unopened)
	{
		const std::string file = (Dir / name).string();
		VXUI::scriptFileDialog(file);
		click(1241);
		EXPECT_EQ(Boxes.Calls.back().Text, "Failed to open file! Cannot read '" + file + "': " + why);
	}
	EXPECT_EQ(lines(), (std::vector<std::string>{"a - 10m"}));
	// Still the starting pattern: the successful save above does not set the name, and neither do
	// the loads that failed.
	EXPECT_EQ(Editor->getLastVegetSetName(), "*.vegetset");
	// A folder that does not exist: nothing written, the message shown.
	const std::string nowhere = (Dir / "nowhere" / "x.vegetset").string();
	VXUI::scriptFileDialog(nowhere);
	click(1173);
	EXPECT_EQ(Boxes.Calls.back().Text,
	          "Failed to open file for write! Cannot write '" + nowhere + "': " + std::strerror(ENOENT));
	// A write that fails (a link to a device that is always full) leaves the set unsaved, for the
	// question at the close.
	if (!VXMISC::CFile::isOpenable("/dev/full"))
		GTEST_SKIP() << "no /dev/full";
	const std::filesystem::path full = Dir / "full.vegetset";
	// The link gives the device a name ending in .vegetset. Opening it works and writing to it
	// reports a full disk, so this reaches the failure after the opening, unlike the missing
	// folder above.
	std::filesystem::create_symlink("/dev/full", full);
	// The first save left nothing to ask about, so a new edit is needed before the failed save can
	// be seen to keep the set modified.
	add("b.veget", 1);
	VXUI::scriptFileDialog(full.string());
	click(1173);
	EXPECT_EQ(Boxes.Calls.back().Text.rfind("Failed to save file! ", 0), 0u) << Boxes.Calls.back().Text;
	EXPECT_TRUE(Editor->isModified());
}

TEST_F(VegetableTest, ListCommands)
{
	click(1238);
	click(1238);
	EXPECT_EQ(lines(), (std::vector<std::string>{"<default>", "<default>"}));
	EXPECT_EQ(VXUI::state(list()).CurSel, -1) << "Add does not move the selection";
	add("x.veget", 1);
	ASSERT_TRUE(VXUI::selectItem(list(), 2));
	click(1171);
	EXPECT_EQ(lines(), (std::vector<std::string>{"<default>", "<default>", "<default>", "x - 20m"}));
	// Remove the last: the one before is selected and edited.
	ASSERT_TRUE(VXUI::selectItem(list(), 3));
	click(1172);
	EXPECT_EQ(VXUI::state(list()).CurSel, 2);
	// Control 1230 is visible while no vegetable is being edited and hidden while one is.
	EXPECT_FALSE(VXUI::state(item(1230)).Visible);
	// The page holds a pointer to the vegetable it edits. After a removal it must point at the
	// newly selected entry, or it would go on editing one that is gone.
	EXPECT_EQ(Editor->getDensityPage()->Vegetable, Editor->getVegetable(2));
	// Clear asks; Cancel keeps the list.
	Boxes.Answers = {VXWIN::IdCancel};
	click(1243);
	EXPECT_EQ(Boxes.Calls.back().Text, "Clear all the list?");
	EXPECT_EQ(Boxes.Calls.back().Caption, "Clear List");
	EXPECT_EQ(Editor->vegetableCount(), 3u);
	Boxes.Answers = {VXWIN::IdOk};
	click(1243);
	EXPECT_EQ(Editor->vegetableCount(), 0u);
	EXPECT_TRUE(VXUI::state(item(1230)).Visible);
	// Counted before the click, so that a question about the empty list would show as one more
	// call.
	const size_t boxes = Boxes.Calls.size();
	click(1243);
	EXPECT_EQ(Boxes.Calls.size(), boxes) << "an empty list is not asked about";
	// Removing the only entry leaves nothing selected.
	click(1238);
	ASSERT_TRUE(VXUI::selectItem(list(), 0));
	click(1172);
	EXPECT_EQ(Editor->vegetableCount(), 0u);
	EXPECT_EQ(VXUI::state(list()).CurSel, -1);
	EXPECT_TRUE(VXUI::state(item(1230)).Visible);
}

TEST_F(VegetableTest, PopupMenuShowsAndHides)
{
	// Both entries have distance type 0, so they share list 0 of the set built at the end.
	add("a.veget", 0);
	add("b.veget", 0);
	::SendMessageA(list(), LB_SETCURSEL, WPARAM(-1), 0);
	// Off the lines: the commands on an entry are greyed, nothing is picked.
	VXUI::scriptPopupChoice(32899);
	RECT r{};
	::SendMessageA(list(), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
	// Well below the two lines, so the click falls on no entry.
	ASSERT_TRUE(VXUI::rightClick(list(), POINT{2, r.bottom + 200}));
	ASSERT_FALSE(VXUI::popupCalls().empty());
	for (const VXUI::CMenuItemState& m : VXUI::menuItems(VXUI::popupCalls().back().Menu))
	{
		// These commands act on the entry under the click, so without one they must be greyed.
		if (m.Id == 32898 || m.Id == 32899 || m.Id == 32893)
		{
			EXPECT_TRUE(m.Grayed) << m.Text;
		}
	}
	// The scripted choice was the greyed Show Only. Had it been carried out, entry 0 would be
	// hidden now.
	EXPECT_TRUE(Editor->isShown(0));
	// Show Only without a selection: every vegetable hidden.
	::SendMessageA(list(), WM_COMMAND, 32899, 0);
	// Sent straight to the list window, the command passes by the menu and its greyed item.
	EXPECT_FALSE(Editor->isShown(0));
	EXPECT_FALSE(Editor->isShown(1));
	// On a line: selected, Show checked as the entry is, and flipped.
	VXUI::scriptPopupChoice(32898);
	ASSERT_TRUE(VXUI::rightClick(list(), POINT{2, (r.top + r.bottom) / 2}));
	EXPECT_EQ(VXUI::state(list()).CurSel, 0);
	// Entry 0 was hidden by the command before, so the flip shows it, and entry 1 stays hidden.
	EXPECT_TRUE(Editor->isShown(0));
	EXPECT_FALSE(Editor->isShown(1));
	VXUI::scriptPopupChoice(32900);
	ASSERT_TRUE(VXUI::rightClick(list(), POINT{2, (r.top + r.bottom) / 2}));
	// Show All reaches entry 1 although the click selected entry 0.
	EXPECT_TRUE(Editor->isShown(1));
	EXPECT_TRUE(Editor->isShown(99)) << "past the end reads as shown";
	// A refresh leaves out hidden and meshless vegetables.
	Editor->setShown(0, false);
	// A third entry, with no mesh. Of the three, entry 0 is hidden and this one has nothing to
	// draw, so b.veget alone is left.
	click(1238);
	CTileVegetableDesc set;
	Editor->buildVegetableSet(set, true);
	EXPECT_EQ(set.getVegetableList(0).size(), 1u);
	EXPECT_EQ(set.getVegetableList(0)[0].ShapeName, "b.veget");
}

TEST_F(VegetableTest, CopyDialog)
{
	add("src.veget", 3);
	add("dst.veget", 0);
	// Two values that differ from the defaults: RotateZ belongs to the scale and rotation group of
	// the dialog, and the bend factor to none of the boxes. They tell a partial copy from a whole
	// one.
	Editor->getVegetable(0)->BendFrequencyFactor = 2.5f;
	Editor->getVegetable(0)->RotateZ.AbsValue = 12.f;
	ASSERT_TRUE(VXUI::selectItem(list(), 1));
	// OK without a line: the error, the dialog stays; then the source line, subset: Rotate Z.
	std::string error;
	// The script runs while the dialog is open, inside the click on 1245 further down, so it must
	// be registered first. The locals it captures by reference are still alive then.
	VXUI::scriptDialog(1100,
	                   [&](HWND d)
	                   {
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
		                   error = Boxes.Calls.empty() ? "" : Boxes.Calls.back().Text;
		                   VXUI::click(::GetDlgItem(d, 1246));
		                   // Control 1258 can be used once the subset box 1246 is checked.
		                   EXPECT_TRUE(VXUI::state(::GetDlgItem(d, 1258)).Enabled);
		                   VXUI::click(::GetDlgItem(d, 1174)); // Scale/Rot: All
		                   VXUI::click(::GetDlgItem(d, 1057)); // but Scale X/Y
		                   // A double click on a source line both picks it and accepts the dialog.
		                   VXUI::doubleClickItem(::GetDlgItem(d, 1168), 0);
	                   });
	click(1245);
	EXPECT_EQ(error, "Select a  vegetable to copy first");
	// The copy writes into the existing entry, so this reference is used again after the second
	// copy.
	CVegetable& dst = *Editor->getVegetable(1);
	EXPECT_EQ(dst.RotateZ.AbsValue, 12.f);
	EXPECT_EQ(dst.ShapeName, "dst.veget");
	EXPECT_EQ(dst.BendFrequencyFactor, 1.f) << "only a whole copy carries it";
	// The mesh and the distance were not among the boxes checked, so the label stays as it was.
	EXPECT_EQ(lines()[1], "dst - 10m");
	// The choices stay for the next time; a whole copy renames the line.
	int subset = -1, scaleXY = -1;
	VXUI::scriptDialog(1100,
	                   [&](HWND d)
	                   {
		                   // Read before anything is clicked: these are the states left by the
		                   // first run, with the subset box on and Scale X/Y off.
		                   subset = int(::SendMessageA(::GetDlgItem(d, 1246), BM_GETCHECK, 0, 0));
		                   scaleXY = int(::SendMessageA(::GetDlgItem(d, 1057), BM_GETCHECK, 0, 0));
		                   // A second click clears the subset box, which makes this a whole copy.
		                   // It takes over the mesh and distance type 3, hence the label "src -
		                   // 40m".
		                   VXUI::click(::GetDlgItem(d, 1246));
		                   VXUI::doubleClickItem(::GetDlgItem(d, 1168), 0);
	                   });
	click(1245);
	EXPECT_EQ(subset, 1);
	EXPECT_EQ(scaleXY, 0);
	EXPECT_EQ(lines()[1], "src - 40m");
	EXPECT_EQ(dst.BendFrequencyFactor, 2.5f);
}

TEST_F(VegetableTest, DescriptorLoadAndSave)
{
	add("fern.veget", 2);
	ASSERT_TRUE(VXUI::selectItem(list(), 0));
	const std::string path = (Dir / "fern.vegetdesc").string();
	VXUI::scriptFileDialog(path);
	click(1174);
	// The name proposed is the entry's label with the descriptor ending. The path the script
	// answers with does not affect it.
	EXPECT_EQ(VXUI::fileDialogCalls().back().InitialFile, "fern - 30m.vegetdesc");
	VXUI::scriptFileDialog(path);
	click(1242);
	// Loading a descriptor adds an entry and leaves the selected one alone.
	EXPECT_EQ(lines(), (std::vector<std::string>{"fern - 30m", "fern - 30m"}));
	// The version byte and two more: enough to open the file and pass the version, too little for
	// a vegetable.
	writeBytes(Dir / "cut.vegetdesc", {1, 3, 0});
	VXUI::scriptFileDialog((Dir / "cut.vegetdesc").string());
	click(1242);
	EXPECT_EQ(Boxes.Calls.back().Text.rfind("Failed to load file! ", 0), 0u) << Boxes.Calls.back().Text;
	EXPECT_NE(Boxes.Calls.back().Text.find("cut.vegetdesc"), std::string::npos) << Boxes.Calls.back().Text;
	EXPECT_EQ(Editor->vegetableCount(), 2u);
}

// Vegetables not saved as a set are asked about before Load Set replaces them and before the
// viewer closes: Cancel keeps them, and a save that fails or whose dialog is cancelled keeps them
// asked about.
TEST_F(VegetableTest, UnsavedSetIsAskedAboutBeforeItIsReplacedOrTheViewerCloses)
{
	EXPECT_FALSE(closeAsks()) << "nothing edited";
	add("fern.veget", 2);
	const std::string nowhere = (Dir / "nowhere" / "x.vegetset").string();
	// The helper's assertions would end the helper alone. This macro ends the test too, since the
	// checks below rely on the calls it recorded.
	ASSERT_NO_FATAL_FAILURE(
	    expectCloseKeptUnlessSaved("The vegetable set has been modified, save it ?", "Vegetable Edit", nowhere));
	EXPECT_EQ(VXUI::fileDialogCalls().back().Title, "Save Vegetable Set");
	EXPECT_EQ(Boxes.Calls.back().Text.rfind("Failed to open file for write! Cannot write '" + nowhere, 0), 0u);
	EXPECT_FALSE(std::filesystem::exists(Dir / "nowhere"));
	// No closes and writes nothing; the edit is still asked about.
	EXPECT_TRUE(closeAsks());
	EXPECT_TRUE(closeAsks());
	// Yes saves the set, which is then no longer asked about.
	const std::string path = (Dir / "meadow.vegetset").string();
	VXUI::scriptFileDialog(path);
	Boxes.Answers = {VXWIN::IdYes};
	EXPECT_TRUE(Viewer->mayClose());
	CTileVegetableDesc saved;
	// Read back from the disk: that the question stops must rest on a file that holds the
	// vegetable. Type 2 puts it in list 2.
	loadVegetableSet(path, saved);
	ASSERT_EQ(saved.getVegetableList(2).size(), 1u);
	EXPECT_EQ(saved.getVegetableList(2)[0].ShapeName, "fern.veget");
	EXPECT_FALSE(closeAsks());

	// Showing and hiding is not kept in the file; an edit on a page is.
	::SendMessageA(list(), WM_COMMAND, 32899, 0);
	EXPECT_FALSE(closeAsks());
	ASSERT_TRUE(VXUI::selectItem(list(), 0));
	ASSERT_TRUE(VXUI::selectItem(::GetDlgItem(Editor->getDensityPage()->m_hWnd, 1070), 4));
	EXPECT_EQ(lines(), (std::vector<std::string>{"fern - 50m"}));
	EXPECT_TRUE(closeAsks());

	// Load Set asks first: Cancel opens no file and keeps the list; No loads the file's set, which
	// is not asked about (another set than the one last saved).
	const std::string moss = (Dir / "moss.vegetset").string();
	{
		// The block ends the life of the output file, which closes it before the editor opens it.
		CTileVegetableDesc set;
		set.build({vegetable("moss.veget", 1)});
		VXMISC::COFile f;
		ASSERT_TRUE(f.open(moss));
		set.serial(f);
	}
	// The number of file dialogs so far. After Cancel it must be the same, which shows that the
	// question comes before the dialog.
	const size_t dialogs = VXUI::fileDialogCalls().size();
	Boxes.Calls.clear();
	Boxes.Answers = {VXWIN::IdCancel};
	click(1244);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "The vegetable set has been modified, save it ?");
	EXPECT_EQ(VXUI::fileDialogCalls().size(), dialogs);
	EXPECT_EQ(lines(), (std::vector<std::string>{"fern - 50m"}));
	Boxes.Answers = {VXWIN::IdNo};
	// Answering No opens no save dialog, so this scripted path goes to the load.
	VXUI::scriptFileDialog(moss);
	click(1244);
	EXPECT_EQ(lines(), (std::vector<std::string>{"moss - 20m"}));
	EXPECT_FALSE(closeAsks());
	// A set appended is an edit of the list.
	VXUI::scriptFileDialog(path);
	click(1241);
	EXPECT_TRUE(closeAsks());
}

// Pages ---------------------------------------------------------------------------------------

// Browse takes a vegetable shape the landscape can read; a damaged one is refused with its reason
// and the entry keeps its mesh.
TEST_F(VegetableTest, BrowseRefusesAVegetableShapeThatDoesNotRead)
{
	add("a.veget", 0);
	ASSERT_TRUE(VXUI::selectItem(list(), 0));
	CVegetableDensityPage& page = *Editor->getDensityPage();
	const std::filesystem::path good = Dir / "fern.veget";
	{
		// The file is closed at the end of the block, before its bytes are read and Browse opens
		// it.
		VXMISC::COFile out;
		ASSERT_TRUE(out.open(good.string()));
		VX3D::CVegetableShape shape;
		shape.Lighted = false;
		// No vertices are added: a vertex format with a position and two sets of texture
		// coordinates is enough for Browse to accept the shape.
		shape.VB.setVertexFormat(VX3D::CVertexBuffer::PositionFlag | VX3D::CVertexBuffer::TexCoord0Flag |
		                         VX3D::CVertexBuffer::TexCoord1Flag);
		shape.serial(out);
	}
	const std::vector<char> b = bytes(good);
	writeBytes(Dir / "cut.veget", std::vector<char>(b.begin(), b.begin() + long(b.size() / 2)));
	VXUI::scriptFileDialog((Dir / "cut.veget").string());
	ASSERT_TRUE(VXUI::click(::GetDlgItem(page.m_hWnd, 1233)));
	ASSERT_FALSE(Boxes.Calls.empty());
	EXPECT_EQ(Boxes.Calls.back().Caption, "Can't open file");
	EXPECT_NE(Boxes.Calls.back().Text.find((Dir / "cut.veget").string()), std::string::npos) << Boxes.Calls.back().Text;
	EXPECT_EQ(Editor->getVegetable(0)->ShapeName, "a.veget");
	// The refusal above left its box in the record, so a good shape is recognised by the count
	// staying the same.
	const size_t boxes = Boxes.Calls.size();
	VXUI::scriptFileDialog(good.string());
	ASSERT_TRUE(VXUI::click(::GetDlgItem(page.m_hWnd, 1233)));
	EXPECT_EQ(Boxes.Calls.size(), boxes) << Boxes.Calls.back().Text;
	// The full path was chosen, but the entry keeps the file name without its folder.
	EXPECT_EQ(Editor->getVegetable(0)->ShapeName, "fern.veget");
	EXPECT_EQ(lines(), (std::vector<std::string>{"fern - 10m"}));
}

TEST_F(VegetableTest, AngleEditsAndSliders)
{
	add("a.veget", 0);
	ASSERT_TRUE(VXUI::selectItem(list(), 0));
	CVegetableDensityPage& page = *Editor->getDensityPage();
	CVegetable& v = *Editor->getVegetable(0);
	HWND minEdit = ::GetDlgItem(page.m_hWnd, 1226), minSlider = ::GetDlgItem(page.m_hWnd, 1198);
	EXPECT_EQ(text(page.m_hWnd, 1227), "90.00") << "floor: the maximum is 2 - minimum";
	EXPECT_FALSE(VXUI::state(::GetDlgItem(page.m_hWnd, 1227)).Enabled);
	// Typing alone is not relied on to apply the angle: the loss of focus is sent by hand after
	// it.
	ASSERT_TRUE(VXUI::typeText(minEdit, "30"));
	::SendMessageA(page.m_hWnd, WM_COMMAND, MAKEWPARAM(1226, EN_KILLFOCUS), LPARAM(minEdit));
	// The vegetable holds the sine of the angle: sin 30 = 0.5, and the maximum follows as 2 - 0.5
	// = 1.5.
	EXPECT_NEAR(v.getNormalZMin(), 0.5f, 1e-6f);
	EXPECT_NEAR(v.getNormalZMax(), 1.5f, 1e-6f);
	// 256 slider steps cover 90 degrees: 30 / 90 * 256 is 85.3, which gives position 85.
	EXPECT_EQ(VXUI::state(minSlider).Pos, 85);
	EXPECT_EQ(text(page.m_hWnd, 1226), "30.00");
	// Return applies it and leaves one line; 120 is 90, text is 0.
	ASSERT_TRUE(VXUI::typeText(minEdit, "120"));
	ASSERT_TRUE(VXUI::pressEnter(minEdit));
	EXPECT_NEAR(v.getNormalZMin(), 1.f, 1e-6f);
	EXPECT_EQ(text(page.m_hWnd, 1226), "90.00");
	ASSERT_TRUE(VXUI::typeText(minEdit, "abc"));
	::SendMessageA(page.m_hWnd, WM_COMMAND, MAKEWPARAM(1226, EN_KILLFOCUS), LPARAM(minEdit));
	EXPECT_NEAR(v.getNormalZMin(), 0.f, 1e-6f);
	// Wall: both; the slider acts when released.
	ASSERT_TRUE(VXUI::click(::GetDlgItem(page.m_hWnd, 1224)));
	// Wall mode has two independent limits, so the minimum no longer drives the maximum, and it
	// starts at -90 degrees, a sine of -1.
	EXPECT_EQ(v.getAngleMode(), CVegetable::AngleWall);
	EXPECT_EQ(text(page.m_hWnd, 1226), "-90.00");
	HWND maxSlider = ::GetDlgItem(page.m_hWnd, 1199);
	ASSERT_TRUE(VXUI::dragTrackbar(maxSlider, 128));
	// Position 128 of 256 is 45 degrees, whose sine is about 0.707. The minimum keeps its -1.
	EXPECT_NEAR(v.getNormalZMax(), std::sin(45.0 * 3.14159265358979 / 180.0), 1e-6);
	EXPECT_EQ(v.getNormalZMin(), -1.f);
}

TEST_F(VegetableTest, NoiseScalingMaxDensityAndColours)
{
	add("a.veget", 0);
	ASSERT_TRUE(VXUI::selectItem(list(), 0));
	CVegetable& v = *Editor->getVegetable(0);
	CVegetableDensityPage& page = *Editor->getDensityPage();
	// A drag to the top and its release: x3, then x9 in all; the label back to 100%.
	CVegetableNoiseValueDlg& noise = *page.densityEditor();
	// Its three value editors one under the other, none over the next, and the page's MaxDensity
	// editor clear of them.
	expectRangeEditorsApart(noise.m_hWnd, 3);
	expectRangeEditorsApart(page.m_hWnd, 1);
	RECT density, maxDensity{};
	ASSERT_TRUE(::GetWindowRect(noise.m_hWnd, &density));
	// Finds the MaxDensity editor as the page's child that holds control 1051. GetDlgItem looks at
	// direct children alone, so an editor nested deeper does not count.
	for (HWND c = ::GetWindow(page.m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
		if (::GetDlgItem(c, 1051))
			::GetWindowRect(c, &maxDensity);
	EXPECT_TRUE(maxDensity.top >= density.bottom || maxDensity.bottom <= density.top)
	    << maxDensity.top << " to " << maxDensity.bottom << " against " << density.top << " to " << density.bottom;
	v.Density = VXMISC::CNoiseValue(1.f, 2.f, 0.5f);
	// The value was replaced behind the dialog's back, so it is bound again for the editors to
	// read it.
	noise.bindNoiseValue(&v.Density, Editor);
	HWND slider = ::GetDlgItem(noise.m_hWnd, 1198);
	// Each release scales the current value, not the first one: 1 and 2 become 3 and 6, then 9 and
	// 18. The frequency is not a density and stays.
	for (float expected : {3.f, 9.f})
	{
		// Tracking shows the factor in the label. Tracking and release together must scale once,
		// so the first round ends at 3 and not at 9.
		ASSERT_TRUE(VXUI::scroll(slider, SB_THUMBTRACK, 0));
		EXPECT_EQ(text(noise.m_hWnd, 1239), "300%");
		ASSERT_TRUE(VXUI::dragTrackbar(slider, 0));
		EXPECT_FLOAT_EQ(v.Density.AbsValue, expected);
		EXPECT_FLOAT_EQ(v.Density.RandValue, 2.f * expected);
		EXPECT_EQ(v.Density.Frequency, 0.5f);
		EXPECT_EQ(text(noise.m_hWnd, 1239), "100%");
		// The slider springs back to its middle, ready for another drag from 100%.
		EXPECT_EQ(VXUI::state(slider).Pos, 500);
	}
	// Near the middle the factor is exactly 1, so a slip of 14 steps changes nothing. The top, 0,
	// multiplies by 3 and the bottom, 1000, divides by 3.
	EXPECT_EQ(CVegetableNoiseValueDlg::scaleFactor(500 - 14), 1.f);
	EXPECT_FLOAT_EQ(CVegetableNoiseValueDlg::scaleFactor(1000), 1.f / 3.f);

	// MaxDensity: off then on restores it; -1 bound then on gives 50.
	HWND enabled = ::GetDlgItem(page.m_hWnd, 1228);
	v.MaxDensity = 12.f;
	// Binding the vegetable again makes the page read the 12 just written. Switching off stores
	// -1, and the page remembers the 12 for switching on again.
	page.editVegetable(&v);
	ASSERT_TRUE(VXUI::click(enabled));
	EXPECT_EQ(v.MaxDensity, -1.f);
	ASSERT_TRUE(VXUI::click(enabled));
	EXPECT_EQ(v.MaxDensity, 12.f);
	v.MaxDensity = -1.f;
	page.editVegetable(&v);
	// The page was bound to a vegetable at -1, so the 12 from before must not come back and the
	// default of 50 is used.
	ASSERT_TRUE(VXUI::click(enabled));
	EXPECT_EQ(v.MaxDensity, 50.f);

	// An empty colour list's Add gives opaque white; Get List From Other with none chosen does nothing.
	CVegetableApperancePage& appearance = *Editor->getAppearancePage();
	// Page 1 is the appearance page, brought to the front before its buttons are used.
	Editor->getPropertySheet()->SetActivePage(1);
	ASSERT_TRUE(VXUI::click(::GetDlgItem(appearance.m_hWnd, 1238)));
	ASSERT_EQ(v.ColorNoise.Gradients.size(), 1u);
	EXPECT_EQ(v.ColorNoise.Gradients[0].R, 1.f);
	EXPECT_EQ(v.ColorNoise.Gradients[0].A, 1.f);
	VXUI::scriptDialog(1099, [](HWND d) { ::SendMessageA(d, WM_COMMAND, IDOK, 0); });
	ASSERT_TRUE(VXUI::click(::GetDlgItem(appearance.m_hWnd, 1173)));
	EXPECT_EQ(v.ColorNoise.Gradients.size(), 1u);
}

TEST_F(VegetableTest, LandscapeThatCannotBeMadeDisablesItsBoxAndWindFollowsTheSliders)
{
	EXPECT_FALSE(VXUI::state(item(1255)).Enabled) << "Refresh View waits for the landscape";
	// In this test the landscape cannot be made, so the box must clear itself and stay disabled,
	// and Refresh View with it.
	click(1257);
	EXPECT_EQ(Viewer->getVegetableLandscape(), nullptr);
	EXPECT_EQ(VXUI::state(item(1257)).Check, 0);
	EXPECT_FALSE(VXUI::state(item(1257)).Enabled);
	EXPECT_FALSE(VXUI::state(item(1255)).Enabled);

	click(1260);
	CVegetableWindDlg* wind = Editor->getWindDlg();
	ASSERT_NE(wind, nullptr);
	HWND power = ::GetDlgItem(wind->m_hWnd, 1198);
	// Position 250 is a power of 2.5, a hundred steps to the unit. The viewer takes it while the
	// thumb is still moving, without a release.
	ASSERT_TRUE(VXUI::scroll(power, SB_THUMBTRACK, 250));
	EXPECT_FLOAT_EQ(Viewer->getVegetableWindPower(), 2.5f);
	EXPECT_EQ(text(wind->m_hWnd, 1261), "2.50");
	ASSERT_TRUE(VXUI::dragTrackbar(::GetDlgItem(wind->m_hWnd, 1199), 400));
	// This slider has a thousand steps to the unit, so 400 is 0.4.
	EXPECT_FLOAT_EQ(Viewer->getVegetableWindBendStart(), 0.4f);
	EXPECT_EQ(text(wind->m_hWnd, 1262), "0.40");
	// The window's own button hides it and does not destroy it, so the pointer stays good and the
	// next click on 1260 shows the same window.
	ASSERT_TRUE(VXUI::click(::GetDlgItem(wind->m_hWnd, 1264)));
	EXPECT_FALSE(wind->IsWindowVisible());
	click(1260);
	EXPECT_EQ(Editor->getWindDlg(), wind) << "made once";
	EXPECT_TRUE(wind->IsWindowVisible());
}

TEST_F(VegetableTest, OwnerDrawnListsDrawHiddenEntriesGreyAndColourSwatches)
{
	add("a.veget", 0);
	add("b.veget", 1);
	Editor->setShown(1, false);
	// The record is cleared just before the painting, so what is read below comes from this one
	// paint.
	VXUI::clearDrawCalls();
	ASSERT_TRUE(VXUI::paint(list()));
	std::vector<std::pair<std::string, COLORREF>> texts;
	for (const VXUI::CDrawCall& c : VXUI::drawCalls())
		if (c.Op == "DrawText")
			texts.emplace_back(c.Text, c.TextColour);
	ASSERT_EQ(texts.size(), 2u);
	EXPECT_EQ(texts[0].first, "a - 10m");
	EXPECT_EQ(texts[1].first, "b - 20m");
	EXPECT_EQ(texts[1].second, ::GetSysColor(COLOR_GRAYTEXT));
	// Entry 0 is shown, so its text must differ from the grey, or drawing both lines grey would
	// pass.
	EXPECT_NE(texts[0].second, ::GetSysColor(COLOR_GRAYTEXT));

	// The colour list: grey cell, the swatch, a white frame (black when selected).
	ASSERT_TRUE(VXUI::selectItem(list(), 0));
	CVegetable& v = *Editor->getVegetable(0);
	v.ColorNoise.Gradients.assign(1, VXMISC::CRGBAF());
	v.ColorNoise.Gradients[0].R = 1.f;
	v.ColorNoise.Gradients[0].A = 1.f;
	// The colours were changed directly in the vegetable, so the page is given it again to refill
	// its colour list.
	Editor->getAppearancePage()->editVegetable(&v);
	Editor->getPropertySheet()->SetActivePage(1);
	VXUI::clearDrawCalls();
	ASSERT_TRUE(VXUI::paint(Editor->getAppearancePage()->colorList().m_hWnd));
	std::vector<COLORREF> fills, frames;
	for (const VXUI::CDrawCall& c : VXUI::drawCalls())
	{
		if (c.Op == "FillRect")
			fills.push_back(c.BrushColour);
		if (c.Op == "FrameRect")
			frames.push_back(c.BrushColour);
	}
	// In drawing order: the grey cell first, then the swatch over it, pure red from R = 1. The
	// frame is white because the colour is not selected.
	EXPECT_EQ(fills, (std::vector<COLORREF>{RGB(200, 200, 200), RGB(255, 0, 0)}));
	EXPECT_EQ(frames, (std::vector<COLORREF>{RGB(255, 255, 255)}));
}

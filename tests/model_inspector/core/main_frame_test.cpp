// The main frame: its stored settings, Reset camera's scene sphere, and the command states.
#include "viewer_fixture.h"

#include <filesystem>
#include <fstream>

#include "viewer_files.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/instance_group.h"
#include "day_night_dlg.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{

// What a command's update handler set.
class CRecordedCmdUI : public CCmdUI
{
public:
	// Minus one marks a call that never came, so a handler that sets nothing fails an expectation
	// of 0 as well as one of 1.
	int Check = -1;
	int Enabled = -1;
	std::string Text;
	void Enable(BOOL on) override { Enabled = on ? 1 : 0; }
	void SetCheck(int check) override { Check = check; }
	void SetText(const char* text) override { Text = text; }
};

// Sends the update pass for one command through the frame's own command routing and returns what
// its handler recorded. A command that no handler answers comes back with both numbers at -1 and
// an empty text.
CRecordedCmdUI update(CMainFrame& frame, UINT id)
{
	CRecordedCmdUI cmd;
	// Set by hand because a handler shared by several commands can tell them apart only by this
	// number.
	cmd.m_nID = id;
	frame.OnCmdMsg(id, int(CN_UPDATE_COMMAND_UI), &cmd, nullptr);
	return cmd;
}

} // namespace

TEST(MainFrameSpheres, MergeHoldsBothAlongTheLineOfCentres)
{
	struct CCase
	{
		CSceneSphere A, B, Want;
	};
	const CCase cases[] = {
	    // Radius 1, three apart: 2.5, half-way.
	    {{{0, 0, 0}, 1}, {{3, 0, 0}, 1}, {{1.5f, 0, 0}, 2.5f}},
	    // One inside the other, centres apart: the outer one.
	    {{{0, 0, 0}, 5}, {{1, 0, 0}, 1}, {{0, 0, 0}, 5}},
	    {{{1, 0, 0}, 1}, {{0, 0, 0}, 5}, {{0, 0, 0}, 5}},
	    // Coinciding centres: the larger one, not a point.
	    {{{2, 2, 2}, 1}, {{2, 2, 2}, 3}, {{2, 2, 2}, 3}},
	};
	// The first case traced: the two spheres cover x from -1 to 4, a length of 5, so the radius is
	// 2.5 and the middle 1.5. The second and third cases are the same pair swapped, since
	// containment has to be noticed whichever argument is the larger sphere.
	for (const CCase& c : cases)
	{
		const CSceneSphere got = mergeSpheres(c.A, c.B);
		EXPECT_NEAR((got.Center - c.Want.Center).norm(), 0.f, 1e-5f);
		EXPECT_NEAR(got.Radius, c.Want.Radius, 1e-5f);
	}
}

TEST_F(CViewerTest, SettingsStartAtTheirDefaultsAndRoundTrip)
{
	CModelInspector& viewer = open();
	CMainFrame& f = frame();
	// Nothing stored: hidden, unchecked tool windows, object mode, fog off from 0 to 100.
	EXPECT_EQ(update(f, 32845).Check, 0);
	EXPECT_EQ(update(f, 32985).Check, 0);
	EXPECT_EQ(update(f, 32830).Check, 1);
	EXPECT_EQ(f.ObjectMode, 1);
	EXPECT_FALSE(f.FogActive);
	EXPECT_EQ(f.FogStart, 0.f);
	EXPECT_EQ(f.FogEnd, 100.f);

	// Three flags are raised and three others are checked to stay down after loading, so a value
	// stored under another flag's name shows.
	f.ViewSlots = f.ViewChooseSunColor = f.ViewTuneMRMWindow = true;
	f.MoveSpeed = 3.5f;
	f.ObjectMode = 2;
	f.BackGroundColor = VXMISC::CRGBA(1, 2, 3, 4);
	f.GlobalWindPower = 0.25f;
	// The argument picks the direction: false stores the members, true loads them.
	f.persistSettings(false);
	// A second frame starts from the defaults, so the changed values it shows after loading can
	// only have come from the store.
	CMainFrame back(&viewer, nullptr);
	back.persistSettings(true);
	EXPECT_TRUE(back.ViewSlots && back.ViewChooseSunColor && back.ViewTuneMRMWindow);
	EXPECT_FALSE(back.ViewAnimation || back.ViewParticles || back.ViewSkeletonScaleWindow);
	EXPECT_EQ(back.MoveSpeed, 3.5f);
	EXPECT_EQ(back.ObjectMode, 2);
	EXPECT_EQ(back.BackGroundColor, VXMISC::CRGBA(1, 2, 3, 4));
	EXPECT_EQ(back.GlobalWindPower, 0.25f);

	// A value of a wrong size leaves its member.
	VXWIN::CRegValue odd;
	odd.Type = VXWIN::RegBinary;
	// Two bytes are too short for a float. They replace the 3.5 stored above, so the 10 expected
	// below is the default a new frame starts with, neither the old value nor a number made from
	// part of the data.
	odd.Data = {1, 2};
	VXWIN::CRegistry::instance().setValue(VXWIN::HKeyCurrentUser, registryPath("scene_dlg"), "MoveSpeed", odd);
	CMainFrame damaged(&viewer, nullptr);
	damaged.persistSettings(true);
	EXPECT_EQ(damaged.MoveSpeed, 10.f);
}

TEST_F(CViewerTest, WindowCommandsToggleTheirToolWindowAndTheCloseBoxHides)
{
	CModelInspector& viewer = open();
	frame().runCommand(32871);
	EXPECT_TRUE(viewer._DayNightDlg->IsWindowVisible());
	EXPECT_EQ(update(frame(), 32871).Check, 1);
	::SendMessageA(viewer._DayNightDlg->m_hWnd, WM_CLOSE, 0, 0);
	// Closing only hides: the window itself must live on, because the viewer keeps its pointer and
	// the menu command has to be able to show it again.
	EXPECT_TRUE(viewer._DayNightDlg->IsWindow());
	EXPECT_FALSE(viewer._DayNightDlg->IsWindowVisible());
	// The frame's flag has to follow the close box as it follows the command, or the two records
	// of the window's state would disagree.
	EXPECT_FALSE(frame().ViewDayNight);
}

TEST_F(CViewerTest, CameraItemsNameTheirCamerasAndTheOthersAreDisabled)
{
	CModelInspector& viewer = open();
	EXPECT_EQ(update(frame(), 32832).Enabled, 0);
	VX3D::CCameraDesc desc;
	desc.Pos = VXMISC::CVector(1, 2, 3);
	// The result is the entry's index in the scene, counted from 0, and getCameras lists those
	// same indices.
	EXPECT_EQ(viewer.addCamera(desc, "front"), 0u);
	EXPECT_EQ(viewer.addCamera(desc, "side"), 1u);
	EXPECT_EQ(viewer.getCameras(), (std::vector<VXMISC::uint32>{0, 1}));
	EXPECT_EQ(update(frame(), 32832).Enabled, 1);
	const CRecordedCmdUI second = update(frame(), 32915);
	EXPECT_EQ(second.Enabled, 1);
	EXPECT_EQ(second.Text, "Camera side");
	const CRecordedCmdUI third = update(frame(), 32917);
	EXPECT_EQ(third.Enabled, 0);
	EXPECT_EQ(third.Text, "No camera");
	// Choosing a camera's item does two things at once: it makes that camera the current one, and
	// it switches the object mode to 2. Index 1 is the one named "side".
	frame().runCommand(32915);
	EXPECT_EQ(frame().ObjectMode, 2);
	EXPECT_EQ(viewer.getCurrentCamera(), 1);
	EXPECT_EQ(update(frame(), 32915).Check, 1);
}

TEST_F(CViewerTest, MoveModesAndResetCameraWithoutShapes)
{
	CModelInspector& viewer = open();
	// An entry without a shape counts for nothing: the camera on the origin, framing radius 10.
	viewer.addCamera(VX3D::CCameraDesc(), "cam");
	// The mode comes first, so that the matrix set whole on the next line is the one the camera
	// uses. The identity gives the reset a known starting view.
	VX3D::CVYXU::Camera->setTransformMode(VX3D::ITransformable::DirectMatrix);
	VX3D::CVYXU::Camera->setMatrix(VXMISC::CMatrix());
	viewer.resetCamera();
	const VXMISC::CVector eye = VX3D::CVYXU::Camera->getMatrix().getPos();
	// 0.57735 is 1/√3, which makes the vector one unit long along the diagonal (1, 1, 1). The eye
	// therefore stands exactly resetDistance(10) from the origin. The tolerance is wider than
	// elsewhere because the rounded constant is multiplied by that distance.
	EXPECT_NEAR((eye - VXMISC::CVector(0.57735f, 0.57735f, 0.57735f) * resetDistance(10.f)).norm(), 0.f, 1e-3f);
	EXPECT_EQ(viewer.getSceneCenter(), VXMISC::CVector(0, 0, 0));

	// Choosing "Move scene" again keeps the matrix being edited.
	frame().runCommand(32906);
	EXPECT_EQ(update(frame(), 32906).Check, 1);
	VXMISC::CMatrix moved;
	moved.setPos(VXMISC::CVector(1, 0, 0));
	// The shift by 1 along x is a mark: if the second run of the command started the edit afresh,
	// the mark would be gone.
	viewer.getMouseListener().setModelMatrix(moved);
	frame().runCommand(32906);
	EXPECT_EQ(viewer.getMouseListener().getModelMatrix().getPos(), VXMISC::CVector(1, 0, 0));
	frame().runCommand(32905);
	EXPECT_EQ(update(frame(), 32905).Check, 1);
	EXPECT_EQ(update(frame(), 32906).Check, 0);
}

TEST_F(CViewerTest, AnInstanceGroupsEntriesFollowTheOthersAndGoWithIt)
{
	CModelInspector& viewer = open();
	viewer.addCamera(VX3D::CCameraDesc(), "a");
	viewer.addCamera(VX3D::CCameraDesc(), "b");
	auto* group = new VX3D::CInstanceGroup;
	VX3D::CInstanceGroup::TInstanceArray instances(3);
	for (size_t i = 0; i < instances.size(); ++i)
		instances[i].ShapeName = "missing" + std::to_string(i) + ".shape";
	group->build(VXMISC::CVector(0, 0, 0), instances, {}, {});
	// With two cameras at 0 and 1, the returned 2 is the index of the group's first entry. Its
	// three entries take 2 to 4, so entry 4 is the last one, "missing2.shape".
	EXPECT_EQ(viewer.addInstanceGroup(group), 2u);
	ASSERT_EQ(viewer.getNumInstance(), 5u);
	EXPECT_EQ(viewer.getInstance(4)->Saved.ShapeFilename, "missing2.shape");
	// The group's entries do not own their models; the camera entries do.
	EXPECT_FALSE(viewer.getInstance(2)->MustDelete);
	EXPECT_TRUE(viewer.getInstance(0)->MustDelete);
	viewer.removeAllInstancesFromScene();
	EXPECT_EQ(viewer.getNumInstance(), 0u);
	// The camera list and the current camera hold indices into the entries, so both must be
	// emptied with them; -1 stands for no camera.
	EXPECT_TRUE(viewer.getCameras().empty());
	EXPECT_EQ(viewer.getCurrentCamera(), -1);
}

TEST_F(CViewerTest, OpenLoadsTheGroupFirstThenAsksOnceForTheShapesSkeleton)
{
	open();
	VXUI::scriptFileDialogFiles(Dir.string(), {"b.shape", "a.ig", "c.shape"});
	// Dialogs take their scripted answers in turn: the line above answers the choice of files, and
	// this one cancels the skeleton question. Two shapes still lead to only one such question.
	VXUI::scriptFileDialog(std::nullopt);
	frame().runCommand(57601);
	const std::vector<VXUI::CFileDialogCall>& dialogs = VXUI::fileDialogCalls();
	ASSERT_EQ(dialogs.size(), 2u);
	EXPECT_NE(dialogs[1].DefaultExt.find("skel"), std::string::npos);
	// None of the files is there: one box each, the group's first.
	ASSERT_EQ(Boxes.Calls.size(), 3u);
	EXPECT_NE(Boxes.Calls[0].Text.find("a.ig"), std::string::npos);
	EXPECT_NE(Boxes.Calls[1].Text.find("b.shape"), std::string::npos);
	EXPECT_NE(Boxes.Calls[2].Text.find("c.shape"), std::string::npos);
	// Searching backwards from position 0 can match only at the start, so this checks a prefix.
	EXPECT_EQ(Boxes.Calls[2].Text.rfind("Can't open the file ", 0), 0u);
}

// Many files chosen together, more than a path's length of names, are all opened.
TEST_F(CViewerTest, OpenTakesManyFilesChosenTogether)
{
	open();
	std::vector<std::string> names;
	for (int i = 0; i < 24; ++i)
	{
		// Each name is 37 or 38 characters, so the 24 together come to 902, well past the 260 of
		// MAX_PATH even before the folder and separators.
		names.push_back("a_strip_of_the_scene_numbered_" + std::to_string(i) + ".shape");
		writeStrip(Dir, names.back().c_str());
	}
	VXUI::scriptFileDialogFiles(Dir.string(), names);
	VXUI::scriptFileDialog(std::nullopt);
	frame().runCommand(57601);
	// The streamed text is evaluated only when the expectation fails, so front() is never asked of
	// an empty list.
	EXPECT_TRUE(Boxes.Calls.empty()) << Boxes.Calls.front().Text;
	EXPECT_EQ(Viewer->getNumInstance(), names.size());
}

// Files that File > Open cannot read are named with why, and leave the scene as it was.
TEST_F(CViewerTest, OpenTellsWhyAFileCannotBeReadAndKeepsTheScene)
{
	CModelInspector& viewer = open();
	const std::string strip = VXMITEST::writeStrip(Dir, "strip.shape");
	std::vector<std::string> first = {strip};
	// One good shape is loaded first, so that a count of 1 after each failure shows that nothing
	// was added and nothing was removed.
	ASSERT_TRUE(viewer.loadMesh(first, ""));
	ASSERT_EQ(viewer.getNumInstance(), 1u);
	std::filesystem::create_directory(Dir / "folder.shape");
	std::ofstream(Dir / "empty.shape").close();
	std::string bytes;
	{
		std::ifstream in(strip, std::ios::binary);
		bytes.assign(std::istreambuf_iterator<char>(in), {});
	}
	// Half of a valid file starts as a shape should and ends too early, which reaches the reader
	// itself rather than the checks made on opening. The temporary stream closes at the end of the
	// statement, so the bytes are on disk before the file is opened.
	std::ofstream(Dir / "cut.shape", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
	std::filesystem::create_directory(Dir / "folder.ig");
	const struct
	{
		const char* File;
		std::string Told;
	} cases[] = {
	    {"folder.shape", "Can't open the file " + (Dir / "folder.shape").string() + " for reading (it is a folder)."},
	    {"empty.shape", "Can't open the file " + (Dir / "empty.shape").string() + " for reading (the file is empty)."},
	    {"cut.shape", "Read error in file '" + (Dir / "cut.shape").string() + "' (End of file?)"},
	    {"folder.ig", "Can't open the file " + (Dir / "folder.ig").string() + " for reading (it is a folder)."},
	};
	for (const auto& c : cases)
	{
		Boxes.Calls.clear();
		VXUI::scriptFileDialogFiles(Dir.string(), {c.File});
		// A group alone asks for no skeleton.
		if (std::string(c.File).find(".ig") == std::string::npos)
			VXUI::scriptFileDialog(std::nullopt);
		frame().runCommand(57601);
		// This has to stop the test rather than merely fail, since the next line reads the first
		// box.
		ASSERT_EQ(Boxes.Calls.size(), 1u) << c.File;
		EXPECT_EQ(Boxes.Calls[0].Text.rfind(c.Told, 0), 0u) << Boxes.Calls[0].Text;
		EXPECT_EQ(viewer.getNumInstance(), 1u) << c.File;
	}
	// A skeleton that cannot be read refuses the shapes opened with it.
	Boxes.Calls.clear();
	VXUI::scriptFileDialogFiles(Dir.string(), {"strip.shape"});
	VXUI::scriptFileDialog((Dir / "empty.shape").string());
	frame().runCommand(57601);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	// The same message as for the empty shape, now for the file named as skeleton; the good shape
	// chosen with it must not be added, so the count stays 1.
	EXPECT_EQ(Boxes.Calls[0].Text, cases[1].Told);
	EXPECT_EQ(viewer.getNumInstance(), 1u);
}

// The skeleton scale editor: drags, typed values, undo, mirror, its .skel and .scale files.
#include "viewer_fixture.h"

#include <cerrno>
#include <cstring>

#include "ui/model.h"
#include "viewer_files.h"

#include <deque>
#include <fstream>
#include <functional>
#include <optional>

#include "skel_scale_file.h"
#include "skeleton_scale_dlg.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMI;
using namespace VXMITEST;
using VXMISC::CVector;

namespace
{
// A saved factor, to float precision (thousandths times 0.001).
::testing::AssertionResult sameScale(const CVector& a, const CVector& b)
{
	if (std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
	                                     << b.y << ", " << b.z << ")";
}

class SkeletonScaleTest : public CViewerTest
{
protected:
	void SetUp() override
	{
		CViewerTest::SetUp();
		open();
		SkelPath = (Dir / "body.skel").string();
		addSkeleton({"Bip01", "Bip01 Pelvis", "Pelvis R Thigh", "Pelvis L Thigh", "Pelvis RThigh"}, SkelPath);
		Dlg = Viewer->_SkeletonScaleDlg;
		Dlg->ShowWindow(SW_SHOW);
	}
	void TearDown() override
	{
		VXUI::clearDialogScripts();
		CViewerTest::TearDown();
	}
	// Bone 0 is the root, the others are its grandsons through bone 1.
	void addSkeleton(const std::vector<std::string>& names, const std::string& path)
	{
		std::vector<VX3D::CBoneBase> bones(names.size());
		for (size_t i = 0; i < names.size(); ++i)
		{
			bones[i].BoneName = names[i];
			bones[i].FatherId = i == 0 ? -1 : (i == 1 ? 0 : 1);
		}
		auto* shape = new VX3D::CSkeletonShape;
		shape->build(bones);
		ASSERT_GE(Viewer->addSkel(shape, path.c_str()), 0);
	}
	VX3D::CSkeletonModel& skeleton() { return *Dlg->getSkeleton(); }
	// The shape a file holds.
	static std::unique_ptr<VX3D::IShape> readShape(const std::string& path)
	{
		VXMISC::CIFile f(path);
		VX3D::CShapeStream stream;
		stream.serial(f);
		return std::unique_ptr<VX3D::IShape>(stream.getShapePointer());
	}
	HWND item(int id) { return ::GetDlgItem(Dlg->m_hWnd, id); }
	std::string text(int id)
	{
		char buffer[256] = {};
		::GetDlgItemTextA(Dlg->m_hWnd, id, buffer, sizeof(buffer));
		return buffer;
	}
	void select(int bone) { ASSERT_TRUE(VXUI::selectItem(item(1411), bone)); }
	// Typed into an edit and ended with Return.
	void type(int edit, const std::string& value)
	{
		ASSERT_TRUE(VXUI::typeText(item(edit), value));
		ASSERT_TRUE(VXUI::pressEnter(item(edit)));
	}
	bool enabled(int id) { return ::IsWindowEnabled(item(id)) != FALSE; }

	std::string SkelPath;
	CSkeletonScaleDlg* Dlg = nullptr;
};
} // namespace

TEST_F(SkeletonScaleTest, ListShowsTheBonesAsAnIndentedTree)
{
	const VXUI::CWindowState list = VXUI::state(item(1411));
	ASSERT_EQ(list.Items.size(), 5u);
	EXPECT_EQ(list.Items[0], "Bip01");
	EXPECT_EQ(list.Items[1], "   Bip01 Pelvis");
	EXPECT_EQ(list.Items[2], "      Pelvis R Thigh");
	EXPECT_EQ(text(1419), SkelPath);
	for (int label = 1420; label <= 1425; ++label)
	{
		EXPECT_EQ(text(label), "100%");
	}
	EXPECT_FALSE(enabled(1416));
	EXPECT_FALSE(enabled(1418));
	// Removing every instance edits nothing.
	Viewer->removeAllInstancesFromScene();
	Dlg->setSkeletonToEdit(nullptr, "");
	EXPECT_TRUE(VXUI::state(item(1411)).Items.empty());
	EXPECT_TRUE(Dlg->getBones().empty());
}

// Long names widen the list to show them whole; the controls right of it move over, inside the
// window, and a skeleton of short names gives the list its own width back.
TEST_F(SkeletonScaleTest, TheBoneListIsAsWideAsItsLongestName)
{
	auto place = [this](int id)
	{
		CRect r;
		::GetWindowRect(item(id), &r);
		Dlg->ScreenToClient(&r);
		return r;
	};
	const CRect before = place(1411), slider = place(1198);
	const std::string longName = "B_Finger3_Left_Distal_Phalanx_Helper_Nub";
	addSkeleton({"Bip01", "Bip01 Pelvis", longName, "Pelvis L Thigh"}, (Dir / "long.skel").string());
	const CRect list = place(1411);
	CRect client;
	::GetClientRect(item(1411), &client);
	for (const std::string& line : VXUI::state(item(1411)).Items)
		EXPECT_GE(client.Width(), VXUI::textWidth(line)) << line;
	EXPECT_GT(list.Width(), before.Width());
	EXPECT_EQ(place(1198).left - slider.left, list.Width() - before.Width());
	CRect dialog;
	Dlg->GetClientRect(&dialog);
	for (int id : {1198, 1203, 1346, 1416, 1429})
		EXPECT_LE(place(id).right, dialog.right) << id;

	addSkeleton({"Bip01", "Bip01 Pelvis"}, (Dir / "short.skel").string());
	EXPECT_EQ(place(1411).Width(), before.Width());
	EXPECT_EQ(place(1198).left, slider.left);

	// At the screen's right edge, the grown window moves left to stay inside it.
	struct CRestore
	{
		std::optional<RECT> Area = VXUI::workAreaLimit();
		~CRestore() { VXUI::setWorkAreaLimit(Area); }
	} restore;
	CRect shown;
	Dlg->GetWindowRect(&shown);
	VXUI::setWorkAreaLimit(RECT{0, 0, shown.Width() + 200, 1000});
	Dlg->SetWindowPos(nullptr, 200, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
	addSkeleton({"Bip01", "Bip01 Pelvis", longName}, (Dir / "long2.skel").string());
	CRect grown;
	Dlg->GetWindowRect(&grown);
	EXPECT_GT(grown.Width(), shown.Width());
	EXPECT_LE(grown.right, shown.Width() + 200);
	EXPECT_GE(grown.left, 0);
}

TEST_F(SkeletonScaleTest, SliderDragsScaleTheSelectedBonesFromWhereTheDragStarted)
{
	select(2);
	EXPECT_EQ(Dlg->getUndoCount(), 1u);
	// A selection change is undoable but no modification.
	EXPECT_FALSE(Dlg->isDirty());
	EXPECT_FALSE(enabled(1416));

	// The top doubles, the bottom halves; each drag starts again from the values.
	ASSERT_TRUE(VXUI::dragTrackbar(item(1198), 0));
	EXPECT_EQ(Dlg->getBones()[2].BoneScale, CVector(2000, 1000, 1000));
	EXPECT_EQ(skeleton().Bones[2].getScale(), CVector(2, 1, 1));
	EXPECT_EQ(VXUI::state(item(1198)).Pos, 500);
	EXPECT_EQ(text(1420), "100%");
	EXPECT_EQ(text(1412), "200.0");
	EXPECT_TRUE(Dlg->isDirty());
	EXPECT_TRUE(enabled(1416));
	ASSERT_TRUE(VXUI::dragTrackbar(item(1198), 1000));
	EXPECT_EQ(Dlg->getBones()[2].BoneScale.x, 1000.f);
	ASSERT_TRUE(VXUI::dragTrackbar(item(1198), 1000));
	EXPECT_EQ(Dlg->getBones()[2].BoneScale.x, 500.f);
	// The unselected bones never change.
	EXPECT_EQ(Dlg->getBones()[3].BoneScale, CVector(1000, 1000, 1000));

	// Within 14 steps of the centre nothing changes and no step is recorded; 15 steps away does.
	const struct
	{
		int Position;
		float SkinZ;
	} drags[] = {{514, 1000.f}, {486, 1000.f}, {515, 985.f}};
	for (const auto& drag : drags)
	{
		std::vector<CBoneScaleState> before = Dlg->getBones();
		const size_t undo = Dlg->getUndoCount();
		ASSERT_TRUE(VXUI::dragTrackbar(item(1203), drag.Position));
		EXPECT_EQ(Dlg->getBones()[2].SkinScale.z, drag.SkinZ) << drag.Position;
		EXPECT_EQ(Dlg->getUndoCount(), undo + (drag.SkinZ != before[2].SkinScale.z ? 1 : 0)) << drag.Position;
	}
	EXPECT_NEAR(skeleton().Bones[2].getSkinScaleFactor().z, 0.985f, 1e-6f);

	// While dragging, the label shows the factor.
	ASSERT_TRUE(VXUI::scroll(item(1199), SB_THUMBTRACK, 250));
	EXPECT_EQ(text(1421), "150%");
	// Another slider's drag ends the first: its step is recorded.
	const size_t undo = Dlg->getUndoCount();
	ASSERT_TRUE(VXUI::scroll(item(1200), SB_THUMBTRACK, 0));
	EXPECT_EQ(Dlg->getUndoCount(), undo + 1);
	EXPECT_EQ(Dlg->getBones()[2].BoneScale.y, 1500.f);
}

TEST_F(SkeletonScaleTest, TypedPercentagesAreRoundedAndKeptAboveZero)
{
	select(2);
	const struct
	{
		const char* Typed;
		float Stored;
		const char* Shown;
	} cases[] = {{"150", 1500.f, "150.0"},
	             {"33.33", 333.f, "33.3"},
	             {"0", 1.f, "0.1"},
	             {"123.45", 1235.f, "123.5"},
	             // Not a number: nothing changes.
	             {"abc", 1235.f, "123.5"},
	             // Capped, so that the text holds.
	             {"1e30", CSkeletonScaleDlg::MaxScale, "1000000.0"}};
	for (const auto& c : cases)
	{
		type(1412, c.Typed);
		EXPECT_EQ(Dlg->getBones()[2].BoneScale.x, c.Stored) << c.Typed;
		EXPECT_EQ(text(1412), c.Shown) << c.Typed;
	}
	// Losing the focus commits too.
	ASSERT_TRUE(VXUI::focus(item(1414)));
	ASSERT_TRUE(VXUI::typeText(item(1414), "50"));
	ASSERT_TRUE(VXUI::focus(item(1415)));
	EXPECT_EQ(Dlg->getBones()[2].SkinScale.x, 500.f);
	EXPECT_FLOAT_EQ(skeleton().Bones[2].getSkinScaleFactor().x, 0.5f);

	// Two selected bones of different values show nothing; typing sets both.
	select(3);
	EXPECT_EQ(text(1412), "");
	EXPECT_EQ(text(1413), "100.0");
	type(1412, "80");
	EXPECT_EQ(Dlg->getBones()[2].BoneScale.x, 800.f);
	EXPECT_EQ(Dlg->getBones()[3].BoneScale.x, 800.f);
	EXPECT_EQ(text(1412), "80.0");
}

TEST_F(SkeletonScaleTest, UndoKeepsAHundredStepsAndRestoresTheSelection)
{
	select(2);
	type(1412, "150");
	const std::vector<CBoneScaleState> edited = Dlg->getBones();
	Dlg->undo();
	EXPECT_EQ(Dlg->getBones()[2].BoneScale.x, 1000.f);
	EXPECT_TRUE(Dlg->getBones()[2].Selected);
	EXPECT_TRUE(enabled(1426));
	Dlg->redo();
	EXPECT_EQ(Dlg->getBones(), edited);
	EXPECT_FLOAT_EQ(skeleton().Bones[2].getScale().x, 1.5f);
	// Undoing the selection deselects the line.
	Dlg->undo();
	Dlg->undo();
	EXPECT_FALSE(Dlg->getBones()[2].Selected);
	EXPECT_FALSE(VXUI::state(item(1411)).Selected[2]);
	EXPECT_FALSE(enabled(1418));

	// A saved state is clean; undoing a selection change dirties it.
	Dlg->setSkeletonToEdit(Dlg->getSkeleton(), SkelPath);
	select(1);
	EXPECT_FALSE(Dlg->isDirty());
	Dlg->undo();
	EXPECT_TRUE(Dlg->isDirty());

	// The 101st step drops the oldest; the queues never hold more than 100 together.
	select(1);
	for (int i = 0; i < 101; ++i)
		type(1412, std::to_string(200 + i));
	EXPECT_EQ(Dlg->getUndoCount(), 100u);
	for (int i = 0; i < 100; ++i)
		Dlg->undo();
	EXPECT_EQ(Dlg->getRedoCount(), 100u);
	// The selection step went: the oldest state left is the first value typed.
	EXPECT_EQ(Dlg->getBones()[1].BoneScale.x, 2000.f);
	EXPECT_TRUE(Dlg->getBones()[1].Selected);
	// A new step empties the redo queue.
	type(1413, "90");
	EXPECT_EQ(Dlg->getRedoCount(), 0u);
	EXPECT_EQ(Dlg->getUndoCount(), 1u);
}

TEST_F(SkeletonScaleTest, MirrorCopiesThroughTheFirstSpacedSideLetter)
{
	std::string mirror;
	const struct
	{
		VXMISC::uint32 Bone;
		int Result;
		const char* Mirror;
	} names[] = {{2, 1, "Pelvis L Thigh"}, {3, -1, "Pelvis R Thigh"}, {4, 0, ""}, {1, 0, ""}};
	for (const auto& n : names)
	{
		mirror.clear();
		const int result = Dlg->getBoneForMirror(n.Bone, mirror);
		EXPECT_EQ(result, n.Result) << n.Bone;
		if (result != 0)
		{
			EXPECT_EQ(mirror, n.Mirror);
		}
	}

	select(2);
	type(1412, "150");
	type(1414, "70");
	select(4);
	type(1413, "120");
	ASSERT_TRUE(VXUI::click(item(1427)));
	EXPECT_EQ(Dlg->getBones()[3].BoneScale, CVector(1500, 1200, 1000));
	EXPECT_EQ(Dlg->getBones()[3].SkinScale, CVector(700, 1000, 1000));
	EXPECT_FLOAT_EQ(skeleton().Bones[3].getScale().x, 1.5f);
	// Pelvis RThigh has no mirror and keeps its values.
	EXPECT_EQ(Dlg->getBones()[4].BoneScale, CVector(1000, 1200, 1000));
	EXPECT_EQ(Dlg->getBones()[4].SkinScale, CVector(1000, 1000, 1000));

	// Both sides selected: both end with the values of the first in bone order.
	select(4);
	type(1412, "300");
	select(2);
	select(3);
	type(1412, "400");
	select(2);
	ASSERT_TRUE(VXUI::click(item(1427)));
	EXPECT_EQ(Dlg->getBones()[2].BoneScale.x, 3000.f);
	EXPECT_EQ(Dlg->getBones()[3].BoneScale.x, 3000.f);
	EXPECT_TRUE(Boxes.Calls.empty());

	// No selected bone has a mirror: a box of the window says so, and nothing changes.
	ASSERT_TRUE(VXUI::selectItems(item(1411), {4}, 4));
	ASSERT_TRUE(Dlg->getBones()[4].Selected && !Dlg->getBones()[2].Selected && !Dlg->getBones()[3].Selected);
	const std::vector<CBoneScaleState> before = Dlg->getBones();
	ASSERT_TRUE(VXUI::click(item(1427)));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "No selected bone has a mirror (names need \" L \" or \" R \")");
	EXPECT_EQ(Boxes.Calls[0].Owner, static_cast<void*>(Dlg->m_hWnd));
	for (size_t b = 0; b < before.size(); ++b)
		EXPECT_EQ(Dlg->getBones()[b].BoneScale, before[b].BoneScale) << b;
}

TEST_F(SkeletonScaleTest, ScaleFilesRoundTripAndOnlyMatchingNamesLoad)
{
	select(2);
	type(1412, "150");
	type(1415, "40");
	const std::string scalePath = (Dir / "body.scale").string();
	VXUI::scriptFileDialog(scalePath);
	ASSERT_TRUE(VXUI::click(item(1429)));
	ASSERT_FALSE(VXUI::fileDialogCalls().empty());
	EXPECT_EQ(VXUI::fileDialogCalls().back().InitialFile, (Dir / "body.scale").string());
	EXPECT_EQ(VXUI::fileDialogCalls().back().Title, "Save As Skeleton Scale File");

	// The file holds real factors, by name, in bone order.
	{
		VXMISC::CIFile f(scalePath);
		std::vector<CBoneScaleEntry> entries;
		serialSkelScaleFile(f, entries);
		ASSERT_EQ(entries.size(), 5u);
		EXPECT_EQ(entries[2].Name, "Pelvis R Thigh");
		EXPECT_FLOAT_EQ(entries[2].Scale.x, 1.5f);
		EXPECT_FLOAT_EQ(entries[2].SkinScale.y, 0.4f);
		EXPECT_EQ(entries[3].Scale, CVector(1, 1, 1));
	}
	// Saving the scales leaves the skeleton file and the dirty flag.
	EXPECT_TRUE(Dlg->isDirty());
	EXPECT_EQ(Dlg->getSkeletonFileName(), SkelPath);

	// Another skeleton sharing one name: only that bone changes.
	addSkeleton({"Other", "Pelvis R Thigh", "Tail"}, (Dir / "other.skel").string());
	ASSERT_EQ(Dlg->getBones().size(), 3u);
	skeleton().Bones[2].setScale(CVector(3, 3, 3));
	VXUI::scriptFileDialog(scalePath);
	ASSERT_TRUE(VXUI::click(item(1428)));
	EXPECT_FLOAT_EQ(skeleton().Bones[1].getScale().x, 1.5f);
	EXPECT_FLOAT_EQ(skeleton().Bones[1].getSkinScaleFactor().y, 0.4f);
	EXPECT_EQ(skeleton().Bones[0].getScale(), CVector(1, 1, 1));
	EXPECT_EQ(skeleton().Bones[2].getScale(), CVector(3, 3, 3));
	EXPECT_EQ(Dlg->getBones()[1].BoneScale.x, 1500.f);
	EXPECT_EQ(Dlg->getUndoCount(), 1u);
	EXPECT_TRUE(Dlg->isDirty());
}

TEST_F(SkeletonScaleTest, DamagedScaleFilesChangeNothing)
{
	std::vector<CBoneScaleEntry> entries = {{"Pelvis R Thigh", CVector(2, 2, 2), CVector(1, 1, 1)}};
	VXMISC::CMemStream out;
	serialSkelScaleFile(out, entries);
	const std::vector<VXMISC::uint8> bytes(out.buffer(), out.buffer() + out.length());
	std::vector<VXMISC::uint8> truncated(bytes.begin(), bytes.end() - 5);
	// The count claims far more entries than the file holds.
	std::vector<VXMISC::uint8> corrupted = bytes;
	corrupted[1] = 0xFF;
	corrupted[4] = 0x7F;
	for (const auto* input : {&truncated, &corrupted})
	{
		Boxes.Calls.clear();
		VXMISC::CMemStream in(true);
		in.fillFrom(input->data(), VXMISC::uint32(input->size()));
		EXPECT_FALSE(Dlg->loadSkelScaleFromStream(in));
		EXPECT_EQ(Boxes.Calls.size(), 1u);
		EXPECT_EQ(skeleton().Bones[2].getScale(), CVector(1, 1, 1));
		EXPECT_EQ(Dlg->getUndoCount(), 0u);
	}
	// A file of another kind (a shape's tag where the version is) is told as such.
	const std::string shape = (Dir / "torso.shape").string();
	std::ofstream(shape, std::ios::binary) << std::string("SHAP\x01\0\0\0", 8);
	Boxes.Calls.clear();
	VXUI::scriptFileDialog(shape);
	ASSERT_TRUE(VXUI::click(item(1428)));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text.rfind(
	              "Failed to load file! " + shape + ": not a skeleton scale file, or one written by a newer version (" +
	                  shape + ": written by a newer version (record version 83, this build reads up to 0)",
	              0),
	          0u)
	    << Boxes.Calls[0].Text;
	EXPECT_EQ(skeleton().Bones[2].getScale(), CVector(1, 1, 1));
	// A file that cannot be opened is refused before reading, naming it and why.
	std::filesystem::create_directory(Dir / "folder.scale");
	std::ofstream(Dir / "empty.scale").close();
	const std::pair<const char*, const char*> unopened[] = {{"none.scale", "No such file or directory"},
	                                                        {"folder.scale", "it is a folder"},
	                                                        {"empty.scale", "the file is empty"}};
	for (const auto& [name, why] : unopened)
	{
		Boxes.Calls.clear();
		const std::string path = (Dir / name).string();
		VXUI::scriptFileDialog(path);
		ASSERT_TRUE(VXUI::click(item(1428)));
		ASSERT_EQ(Boxes.Calls.size(), 1u);
		EXPECT_EQ(Boxes.Calls[0].Text, "Failed to open file for read! Cannot read '" + path + "': " + why);
	}
	EXPECT_EQ(skeleton().Bones[2].getScale(), CVector(1, 1, 1));
}

TEST_F(SkeletonScaleTest, SkeletonSavesBakeTheScalesAndAFailedSaveKeepsTheFile)
{
	select(2);
	type(1412, "150");
	type(1414, "60");
	ASSERT_TRUE(VXUI::click(item(1416)));
	EXPECT_FALSE(Dlg->isDirty());
	EXPECT_FALSE(enabled(1416));
	{
		const std::unique_ptr<VX3D::IShape> shape = readShape(SkelPath);
		auto* written = dynamic_cast<VX3D::CSkeletonShape*>(shape.get());
		ASSERT_NE(written, nullptr);
		ASSERT_EQ(written->getBones().size(), 5u);
		EXPECT_FLOAT_EQ(written->getBones()[2].DefaultScaleTrack.getDefaultValue().x, 1.5f);
		EXPECT_FLOAT_EQ(written->getBones()[2].SkinScaleFactor.x, 0.6f);
		EXPECT_EQ(written->getBones()[2].BoneName, "Pelvis R Thigh");
		EXPECT_EQ(written->getBones()[2].FatherId, 1);
	}
	const auto size = std::filesystem::file_size(SkelPath);

	// Save As to a folder that does not exist: the box, nothing changed.
	type(1412, "170");
	const std::string nowhere = (Dir / "no_such_dir" / "x.skel").string();
	VXUI::scriptFileDialog(nowhere);
	ASSERT_TRUE(VXUI::click(item(1417)));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text,
	          "Failed to open file for write! Cannot write '" + nowhere + "': " + std::strerror(ENOENT));
	EXPECT_TRUE(Dlg->isDirty());
	EXPECT_EQ(Dlg->getSkeletonFileName(), SkelPath);
	EXPECT_EQ(std::filesystem::file_size(SkelPath), size);

	// Save As elsewhere: the new name is kept.
	const std::string copy = (Dir / "copy.skel").string();
	VXUI::scriptFileDialog(copy);
	ASSERT_TRUE(VXUI::click(item(1417)));
	EXPECT_FALSE(Dlg->isDirty());
	EXPECT_EQ(Dlg->getSkeletonFileName(), copy);
	EXPECT_EQ(text(1419), copy);
	EXPECT_TRUE(std::filesystem::exists(copy));
}

// A save whose file cannot be replaced keeps it as it was and says why, naming the new data's temporary file.
TEST_F(SkeletonScaleTest, AFailedReplaceKeepsTheFileAndGivesTheCause)
{
	select(2);
	type(1412, "150");
	struct Case
	{
		int Button;
		const char* File;
	};
	for (const Case& c : {Case{1429, "refused.scale"}, Case{1417, "refused.skel"}, Case{1416, "refused.skel"}})
	{
		SCOPED_TRACE(c.Button);
		const std::string path = (Dir / c.File).string();
		Boxes.Calls.clear();
		{
			CRefusedReplace refused(path);
			if (c.Button != 1416)
				VXUI::scriptFileDialog(path);
			ASSERT_TRUE(VXUI::click(item(c.Button)));
		}
		ASSERT_EQ(Boxes.Calls.size(), 1u);
		EXPECT_EQ(Boxes.Calls[0].Text, "Failed to save file! Rename Error from the file '" + path +
		                                   ".tmp0' to the file '" + path + "': " + std::strerror(EISDIR));
		// The new data is in the file the box names.
		EXPECT_GT(std::filesystem::file_size(path + ".tmp0"), 0u);
		std::filesystem::remove(path + ".tmp0");
		EXPECT_TRUE(Dlg->isDirty());
	}
	// Save As took the name all the same.
	EXPECT_EQ(Dlg->getSkeletonFileName(), (Dir / "refused.skel").string());
}

// Closing the viewer with unsaved scales asks: cancel and a failed save keep it open.
TEST_F(SkeletonScaleTest, ClosingWithUnsavedScalesAsksToSaveThem)
{
	EXPECT_TRUE(Viewer->mayClose());
	EXPECT_TRUE(Boxes.Calls.empty());
	select(2);
	type(1412, "150");
	Boxes.Answers = {IDCANCEL};
	EXPECT_FALSE(Viewer->mayClose());
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "The bone scales of " + SkelPath + " have been modified, save them ?");
	EXPECT_EQ(Boxes.Calls[0].Type & VXWIN::MbButtonMask, UINT(MB_YESNOCANCEL));
	EXPECT_EQ(Boxes.Calls[0].Caption, "Skeleton Scale Edition");
	EXPECT_FALSE(std::filesystem::exists(SkelPath));
	{
		CRefusedReplace refused(SkelPath);
		Boxes.Answers = {IDYES};
		EXPECT_FALSE(Viewer->mayClose());
		EXPECT_TRUE(Dlg->isDirty());
	}
	Boxes.Answers = {IDNO};
	EXPECT_TRUE(Viewer->mayClose());
	EXPECT_TRUE(Dlg->isDirty());
	EXPECT_FALSE(std::filesystem::exists(SkelPath));
	Boxes.Calls.clear();
	Boxes.Answers = {IDYES};
	EXPECT_TRUE(Viewer->mayClose());
	EXPECT_FALSE(Dlg->isDirty());
	EXPECT_TRUE(std::filesystem::exists(SkelPath));
	EXPECT_EQ(Boxes.Calls.size(), 1u);
	// Escape in the view asks the same.
	type(1412, "170");
	Boxes.Calls.clear();
	Boxes.Answers = {IDCANCEL, IDNO};
	EXPECT_EQ(escapeAfterFrames(2), 3);
	EXPECT_EQ(Boxes.Calls.size(), 2u);
}

TEST_F(SkeletonScaleTest, EditsAreSavedWhileAnAnimationWithScaleTracksPlays)
{
	// A character whose animation keys the scale of both its bones, played: each frame sets them
	// back to 1 on the skeleton.
	Viewer->removeAllInstancesFromScene();
	std::vector<std::string> files = {writeStrip(Dir, "s.shape")};
	const std::string skel = writeSkeleton(Dir, "character.skel");
	ASSERT_TRUE(Viewer->loadMesh(files, skel.c_str()));
	ASSERT_EQ(Dlg->getSkeletonFileName(), skel);
	auto* animation = new VX3D::CAnimation;
	for (const char* bone : {"root", "hand"})
	{
		auto* track = new VX3D::CTrackKeyFramerLinearVector;
		VX3D::CKey<CVector> key;
		key.Value = CVector(1, 1, 1);
		track->insertKey(key, 0.f);
		track->insertKey(key, 2.f);
		animation->addTrack(std::string(bone) + ".scale", track);
	}
	Viewer->addAnimation(animation, "walk", 0);
	Viewer->_AnimationDlg->ShowWindow(SW_SHOW);
	ASSERT_TRUE(VXUI::click(::GetDlgItem(Viewer->_AnimationDlg->m_hWnd, 1043)));
	// A frame of the loop: the animation played on, the editor's drawing.
	auto playFrame = [&]
	{
		Viewer->_AnimationDlg->advanceFrame();
		Viewer->setupInstancesAnimation(Viewer->_AnimationDlg->getCurrentTime());
		for (VXMISC::uint32 i = 0; i < Viewer->getNumInstance(); ++i)
			Viewer->getInstance(i)->ChannelMixer.eval(false);
		Dlg->drawSelection();
	};
	playFrame();
	char title[256] = {};
	::GetWindowTextA(Dlg->m_hWnd, title, sizeof(title));
	EXPECT_STREQ(title, "Skeleton Scale Edition");

	select(1);
	type(1412, "150");
	playFrame();
	playFrame();
	EXPECT_EQ(skeleton().Bones[1].getScale(), CVector(1, 1, 1)) << "the animation's value";
	EXPECT_EQ(Dlg->getBones()[1].BoneScale.x, 1500.f);
	::GetWindowTextA(Dlg->m_hWnd, title, sizeof(title));
	EXPECT_STREQ(title, "Skeleton Scale Edition - the playing animation's scale tracks hide the edited scales");

	// Both files hold the edited scale on the hand, and 1 elsewhere.
	const std::string scalePath = (Dir / "character.scale").string();
	VXUI::scriptFileDialog(scalePath);
	ASSERT_TRUE(VXUI::click(item(1429)));
	{
		VXMISC::CIFile f(scalePath);
		std::vector<CBoneScaleEntry> entries;
		serialSkelScaleFile(f, entries);
		ASSERT_EQ(entries.size(), 2u);
		EXPECT_EQ(entries[1].Name, "hand");
		EXPECT_TRUE(sameScale(entries[1].Scale, CVector(1.5f, 1, 1)));
		EXPECT_EQ(entries[0].Scale, CVector(1, 1, 1));
	}
	ASSERT_TRUE(VXUI::click(item(1416)));
	{
		const std::unique_ptr<VX3D::IShape> shape = readShape(skel);
		auto* written = dynamic_cast<VX3D::CSkeletonShape*>(shape.get());
		ASSERT_NE(written, nullptr);
		ASSERT_EQ(written->getBones().size(), 2u);
		EXPECT_TRUE(sameScale(written->getBones()[1].DefaultScaleTrack.getDefaultValue(), CVector(1.5f, 1, 1)));
		EXPECT_EQ(written->getBones()[0].DefaultScaleTrack.getDefaultValue(), CVector(1, 1, 1));
	}
	EXPECT_TRUE(Boxes.Calls.empty());

	// No animation on the skeleton: the edited scales show, and the title says nothing more.
	Viewer->removeAllInstancesFromScene();
	ASSERT_TRUE(Viewer->loadMesh(files, skel.c_str()));
	playFrame();
	::GetWindowTextA(Dlg->m_hWnd, title, sizeof(title));
	EXPECT_STREQ(title, "Skeleton Scale Edition");
	EXPECT_TRUE(sameScale(skeleton().Bones[1].getScale(), CVector(1.5f, 1, 1))) << "as saved";
}

TEST_F(SkeletonScaleTest, BonesWithoutSkinAreDrawnAsSmallBoxes)
{
	select(2);
	Dlg->drawSelection();
	const VXMISC::CAABBox& box = Dlg->getBoneBox(2);
	EXPECT_EQ(box.getCenter(), CVector(0, 0, 0));
	EXPECT_EQ(box.getHalfSize(), CVector(0.025f, 0.025f, 0.025f));
}

TEST(SkelScaleFile, RoundTripsAndRefusesDamagedInput)
{
	std::vector<CBoneScaleEntry> entries = {{"a", CVector(1.5f, 2, 3), CVector(0.5f, 1, 1)},
	                                        {"b c", CVector(1, 1, 1), CVector(4, 5, 6)}};
	VXMISC::CMemStream out;
	serialSkelScaleFile(out, entries);
	// Version byte, count, then per entry: version, name, six floats.
	EXPECT_EQ(out.length(), 1u + 4 + (1 + 4 + 1 + 24) + (1 + 4 + 3 + 24));
	EXPECT_EQ(out.buffer()[0], 0);
	EXPECT_EQ(out.buffer()[1], 2);
	VXMISC::CMemStream in(true);
	in.fillFrom(out.buffer(), out.length());
	std::vector<CBoneScaleEntry> read;
	serialSkelScaleFile(in, read);
	EXPECT_EQ(read, entries);

	for (VXMISC::uint32 cut : {0u, 3u, out.length() - 1})
	{
		VXMISC::CMemStream part(true);
		part.fillFrom(out.buffer(), cut);
		std::vector<CBoneScaleEntry> partial;
		EXPECT_THROW(serialSkelScaleFile(part, partial), VXMISC::EStream) << cut;
	}
}

// The commands that replace or remove the skeleton being edited ask about its unsaved scales
// first: Cancel leaves the scene and the edits as they were, No goes on without them, Yes saves
// them first.
TEST_F(SkeletonScaleTest, ReplacingOrRemovingTheEditedSkeletonAsksAboutItsScales)
{
	const std::string strip = writeStrip(Dir, "strip.shape");
	const std::string other = writeSkeleton(Dir, "other.skel");
	const std::string question = "The bone scales of " + SkelPath + " have been modified, save them ?";
	select(2);
	type(1412, "150");
	ASSERT_TRUE(Dlg->isDirty());
	const struct
	{
		const char* Name;
		std::deque<VXMISC::sint32> Answers;
		std::function<void()> Run;
	} commands[] = {
	    {"remove all", {VXWIN::IdYes, VXWIN::IdCancel}, [&] { frame().runCommand(32863); }},
	    {"clear scene", {VXWIN::IdCancel}, [&] { frame().runCommand(32825); }},
	    {"open with a skeleton",
	     {VXWIN::IdCancel},
	     [&]
	     {
		     VXUI::scriptFileDialogFiles(Dir.string(), {"strip.shape"});
		     VXUI::scriptFileDialog(other);
		     frame().runCommand(57601);
	     }},
	    {"load config", {VXWIN::IdCancel}, [&] { frame().runCommand(32826); }},
	};
	for (const auto& c : commands)
	{
		SCOPED_TRACE(c.Name);
		const size_t dialogs = VXUI::fileDialogCalls().size();
		Boxes.Calls.clear();
		Boxes.Answers = c.Answers;
		c.Run();
		ASSERT_FALSE(Boxes.Calls.empty());
		EXPECT_EQ(Boxes.Calls.back().Text, question);
		EXPECT_EQ(Boxes.Calls.back().Type & VXWIN::MbButtonMask, UINT(MB_YESNOCANCEL));
		EXPECT_EQ(Viewer->getNumInstance(), 1u);
		EXPECT_EQ(Dlg->getSkeletonFileName(), SkelPath);
		EXPECT_TRUE(Dlg->isDirty());
		ASSERT_EQ(Dlg->getBones().size(), 5u);
		EXPECT_EQ(Dlg->getBones()[2].BoneScale.x, 1500.f);
		if (std::string(c.Name) == "load config")
		{
			EXPECT_EQ(VXUI::fileDialogCalls().size(), dialogs) << "no file asked for";
		}
	}
	// Shapes opened without a skeleton leave it: nothing is asked.
	Boxes.Calls.clear();
	VXUI::scriptFileDialogFiles(Dir.string(), {"strip.shape"});
	VXUI::scriptFileDialog(std::nullopt);
	frame().runCommand(57601);
	EXPECT_TRUE(Boxes.Calls.empty());
	EXPECT_EQ(Viewer->getNumInstance(), 2u);
	EXPECT_TRUE(Dlg->isDirty());
	// No: the other skeleton is edited, the scales given up.
	Boxes.Answers = {VXWIN::IdNo};
	VXUI::scriptFileDialogFiles(Dir.string(), {"strip.shape"});
	VXUI::scriptFileDialog(other);
	frame().runCommand(57601);
	EXPECT_EQ(Dlg->getSkeletonFileName(), other);
	EXPECT_FALSE(Dlg->isDirty());
	EXPECT_FALSE(std::filesystem::exists(SkelPath));
	// Yes: saved into the skeleton's file, then the scene cleared.
	// Open lays the tool windows out by their Window flags, which this one was shown without.
	Dlg->ShowWindow(SW_SHOW);
	select(1);
	type(1412, "120");
	Boxes.Calls.clear();
	Boxes.Answers = {VXWIN::IdYes};
	frame().runCommand(32825);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "The bone scales of " + other + " have been modified, save them ?");
	EXPECT_EQ(Viewer->getNumInstance(), 0u);
	EXPECT_FALSE(Dlg->isDirty());
	const std::unique_ptr<VX3D::IShape> shape = readShape(other);
	auto* skeleton = dynamic_cast<VX3D::CSkeletonShape*>(shape.get());
	ASSERT_NE(skeleton, nullptr);
	EXPECT_FLOAT_EQ(skeleton->getBones()[1].DefaultScaleTrack.getDefaultValue().x, 1.2f);
}

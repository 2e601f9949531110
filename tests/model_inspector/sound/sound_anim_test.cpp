// The sound-animation editor's timeline over a sound-animation manager without a mixer.
#include "viewer_fixture.h"

#include <fstream>
#include <limits>
#include <memory>

#include "ui/model.h"
#include "sound/sound_timeline.h"
#include "vyx/sound/sound_anim_manager.h"
#include "vyx/sound/sound_anim_marker.h"
#include "vyx/sound/sound_animation.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{
class SoundAnimTest : public CViewerTest
{
protected:
	void TearDown() override
	{
		VXUI::setKeyState(VK_CONTROL, false);
		VXUI::clearDialogScripts();
		CViewerTest::TearDown();
	}
	CSoundAnimView& timeline(std::initializer_list<float> lengths) { return soundTimeline(open(), lengths); }
	VXSOUND::CSoundAnimManager Manager{nullptr};
};
} // namespace

TEST_F(SoundAnimTest, BlocksFollowThePlayListAndTheZoom)
{
	CSoundAnimView& view = timeline({1.f, 2.f, 0.5f});
	const auto& entries = view.getEntries();
	ASSERT_EQ(entries.size(), 3u);
	const std::pair<int, int> at1[] = {{0, 200}, {200, 600}, {600, 700}};
	for (size_t i = 0; i < 3; ++i)
	{
		ASSERT_NE(entries[i].Animation, nullptr);
		EXPECT_EQ(view.timeToX(entries[i].Start), at1[i].first);
		EXPECT_EQ(view.timeToX(entries[i].End), at1[i].second);
	}
	for (int i = 0; i < 4; ++i) // the last one past 10 keeps it
		view.zoomIn();
	EXPECT_EQ(view.getZoom(), 10.f);
	EXPECT_EQ(view.timeToX(entries[2].End), 7000);
	for (int i = 0; i < 7; ++i)
		view.zoomOut();
	EXPECT_FLOAT_EQ(view.getZoom(), 0.1f);

	// A timeline narrower than the view: range 0..0 at offset 0.
	Viewer->setAnimTime(0.f, 30.f);
	EXPECT_EQ(view.getOffset(), 0);
	int lo = -1, hi = -1;
	::GetScrollRange(::GetDlgItem(Viewer->_SoundAnimDlg->m_hWnd, 1356), SB_CTL, &lo, &hi);
	EXPECT_EQ(lo, 0);
	EXPECT_EQ(hi, 0);
}

// In a larger font (twice the text size) the timeline grows as the window's controls do: as wide
// against the scroll bar under it, its names drawn in a font as tall, its markers as tall against it.
TEST_F(SoundAnimTest, TheTimelineGrowsWithTheDialogsFont)
{
	struct CRestoreUnits
	{
		~CRestoreUnits() { VXUI::setDialogBaseUnits(0, 0); }
	} restore;
	struct CDrawn
	{
		int ViewWidth, BarWidth, FontHeight, MarkerHeight;
	};
	auto drawn = [&](int x, int y)
	{
		if (Viewer)
		{
			closeViewer();
			Viewer.reset();
		}
		VXUI::setDialogBaseUnits(x, y);
		CSoundAnimView& view = timeline({1.f});
		view.insertMarker(0.5f);
		VXUI::clearDrawCalls();
		EXPECT_TRUE(VXUI::paint(view.m_hWnd));
		CDrawn d{VXUI::state(view.m_hWnd).Rect.right - VXUI::state(view.m_hWnd).Rect.left,
		         VXUI::state(::GetDlgItem(Viewer->_SoundAnimDlg->m_hWnd, 1356)).Rect.right -
		             VXUI::state(::GetDlgItem(Viewer->_SoundAnimDlg->m_hWnd, 1356)).Rect.left,
		         0, 0};
		for (const VXUI::CDrawCall& call : VXUI::drawCalls())
			if (call.Op == "DrawText" && call.Text.rfind("a", 0) == 0)
				d.FontHeight = call.FontHeight;
			else if (call.Op == "FillRect" && call.Rect.right - call.Rect.left < 20)
				d.MarkerHeight = call.Rect.bottom - call.Rect.top;
		return d;
	};
	const CDrawn usual = drawn(6, 13), twice = drawn(12, 26);
	EXPECT_EQ(usual.ViewWidth, 524);
	EXPECT_EQ(usual.FontHeight, 14);
	EXPECT_EQ(usual.MarkerHeight, 10);
	EXPECT_EQ(twice.BarWidth, 2 * usual.BarWidth);
	EXPECT_EQ(twice.ViewWidth, 2 * usual.ViewWidth);
	EXPECT_EQ(twice.FontHeight, 2 * usual.FontHeight);
	EXPECT_EQ(twice.MarkerHeight, 2 * usual.MarkerHeight);
}

TEST_F(SoundAnimTest, MarkersAreAddedDraggedWithinTheirAnimationAndDeleted)
{
	CSoundAnimView& view = timeline({1.f, 2.f});
	Viewer->_AnimationDlg->jumpToFrame(45.f); // 1.5 s: in b, at 0.5 s
	view.mark();
	VXSOUND::CSoundAnimation* b = view.getEntries()[1].Animation;
	ASSERT_EQ(b->getNumMarkers(), 1u);
	VXSOUND::CSoundAnimMarker* marker = b->getMarker(0);
	EXPECT_FLOAT_EQ(marker->getTime(), 0.5f);
	EXPECT_TRUE(b->isDirty());
	EXPECT_EQ(Viewer->_SoundAnimDlg->Marker, marker);

	// Dragged left past b's start it stops at 0, right past its end at its length.
	const HWND w = view.m_hWnd;
	ASSERT_TRUE(VXUI::mouse(w, WM_LBUTTONDOWN, 300, 40));
	ASSERT_TRUE(VXUI::mouse(w, WM_MOUSEMOVE, 100, 40));
	EXPECT_EQ(marker->getTime(), 0.f);
	ASSERT_TRUE(VXUI::mouse(w, WM_MOUSEMOVE, 900, 40));
	EXPECT_FLOAT_EQ(marker->getTime(), 2.f);
	ASSERT_TRUE(VXUI::mouse(w, WM_LBUTTONUP, 900, 40));
	EXPECT_EQ(view.getEntries()[0].Animation->getNumMarkers(), 0u);

	// Scrolled by 100 pixels, a Ctrl-click puts the marker under the pointer: 0.6 s, in a.
	VXSOUND::CSoundAnimation* a = view.getEntries()[0].Animation;
	view.setScroll(100);
	VXUI::setKeyState(VK_CONTROL, true);
	ASSERT_TRUE(VXUI::mouse(w, WM_LBUTTONDOWN, 20, 40));
	ASSERT_TRUE(VXUI::mouse(w, WM_LBUTTONUP, 20, 40));
	VXUI::setKeyState(VK_CONTROL, false);
	ASSERT_EQ(a->getNumMarkers(), 1u);
	EXPECT_FLOAT_EQ(a->getMarker(0)->getTime(), 0.6f);

	// Clicking empty space clears the selection; Delete then does nothing.
	ASSERT_TRUE(VXUI::mouse(w, WM_LBUTTONDOWN, 5, 40));
	ASSERT_TRUE(VXUI::mouse(w, WM_LBUTTONUP, 5, 40));
	EXPECT_EQ(Viewer->_SoundAnimDlg->Marker, nullptr);
	view.deleteMarker();
	EXPECT_EQ(a->getNumMarkers(), 1u);
	// b's marker, now at its end, picked just inside b and deleted: b is modified again.
	view.setScroll(0);
	ASSERT_TRUE(VXUI::mouse(w, WM_LBUTTONDOWN, 598, 40));
	ASSERT_TRUE(VXUI::mouse(w, WM_LBUTTONUP, 598, 40));
	EXPECT_EQ(Viewer->_SoundAnimDlg->Marker, marker);
	b->setDirty(false);
	view.deleteMarker();
	EXPECT_EQ(b->getNumMarkers(), 0u);
	EXPECT_TRUE(b->isDirty());
	EXPECT_TRUE(Boxes.Calls.empty());
}

TEST_F(SoundAnimTest, SaveWritesLoadedAnimationsInPlaceAndAsksForNewOnes)
{
	CSoundAnimView& view = timeline({1.f, 1.f});
	VXSOUND::CSoundAnimation* a = view.getEntries()[0].Animation;
	VXSOUND::CSoundAnimation* b = view.getEntries()[1].Animation;
	a->setFilename((Dir / "a.sound_anim").string());
	a->setDirty(true);
	b->setDirty(true);
	// The new one is proposed under its name; cancelled, it stays modified.
	VXUI::scriptFileDialog(std::nullopt);
	const size_t before = VXUI::fileDialogCalls().size();
	view.save();
	ASSERT_EQ(VXUI::fileDialogCalls().size(), before + 1);
	EXPECT_EQ(VXUI::fileDialogCalls().back().InitialFile, "b.sound_anim");
	EXPECT_TRUE(std::filesystem::exists(Dir / "a.sound_anim"));
	EXPECT_FALSE(a->isDirty());
	EXPECT_TRUE(b->isDirty());
	VXUI::scriptFileDialog((Dir / "b.sound_anim").string());
	view.save();
	EXPECT_TRUE(std::filesystem::exists(Dir / "b.sound_anim"));
	EXPECT_FALSE(b->isDirty());
}

// A new sound animation is saved where its animation file is, else beside the entry's shape.
TEST_F(SoundAnimTest, SaveOpensBesideTheAnimationOrItsShape)
{
	CSoundAnimView& view = timeline({1.f, 1.f, 1.f});
	CInstanceEntry& e = *Viewer->getInstance(0);
	const std::filesystem::path anims = Dir / "anims", shapes = Dir / "shapes";
	e.Saved.AnimationFileNames = {(anims / "a.anim").string()};
	e.Saved.ShapeFilename = (shapes / "m.shape").string();
	for (const auto& entry : view.getEntries())
		entry.Animation->setDirty(true);
	view.refresh();
	for (int i = 0; i < 3; ++i)
		VXUI::scriptFileDialog(std::nullopt);
	const size_t before = VXUI::fileDialogCalls().size();
	view.save();
	ASSERT_EQ(VXUI::fileDialogCalls().size(), before + 3);
	EXPECT_EQ(VXUI::fileDialogCalls()[before].InitialDir, anims.string() + "/");
	EXPECT_EQ(VXUI::fileDialogCalls()[before + 1].InitialDir, shapes.string() + "/");
	// A shape built in memory has no folder: the dialog's own choice.
	e.Saved.AnimationFileNames.clear();
	e.Saved.ShapeFilename = "m.shape";
	view.refresh();
	VXUI::scriptFileDialog(std::nullopt);
	view.save();
	EXPECT_EQ(VXUI::fileDialogCalls().back().InitialDir, "");
}

// Closing the viewer with unsaved markers asks: cancel, or a save left undone, keeps it open.
TEST_F(SoundAnimTest, ClosingWithUnsavedMarkersAsksToSaveThem)
{
	CSoundAnimView& view = timeline({1.f, 1.f});
	EXPECT_TRUE(Viewer->mayClose());
	EXPECT_TRUE(Boxes.Calls.empty());
	Viewer->_AnimationDlg->jumpToFrame(15.f);
	view.mark();
	Boxes.Answers = {IDCANCEL};
	EXPECT_FALSE(Viewer->mayClose());
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "The sound animation a has been modified, save it ?");
	EXPECT_EQ(Boxes.Calls[0].Type & VXWIN::MbButtonMask, UINT(MB_YESNOCANCEL));
	EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx model inspector");
	// Yes with the file dialog cancelled saves nothing and stays.
	VXUI::scriptFileDialog(std::nullopt);
	Boxes.Answers = {IDYES};
	EXPECT_FALSE(Viewer->mayClose());
	EXPECT_TRUE(view.getEntries()[0].Animation->isDirty());
	Boxes.Answers = {IDNO};
	EXPECT_TRUE(Viewer->mayClose());
	EXPECT_FALSE(std::filesystem::exists(Dir / "a.sound_anim"));
	// Both modified, each named once; Yes writes them and closes.
	Viewer->_AnimationDlg->jumpToFrame(45.f);
	view.mark();
	Boxes.Calls.clear();
	Boxes.Answers = {IDYES};
	VXUI::scriptFileDialog((Dir / "a.sound_anim").string());
	VXUI::scriptFileDialog((Dir / "b.sound_anim").string());
	EXPECT_TRUE(Viewer->mayClose());
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "The sound animations a, b have been modified, save them ?");
	EXPECT_TRUE(std::filesystem::exists(Dir / "a.sound_anim"));
	EXPECT_TRUE(std::filesystem::exists(Dir / "b.sound_anim"));
	Boxes.Calls.clear();
	EXPECT_TRUE(Viewer->mayClose());
	EXPECT_TRUE(Boxes.Calls.empty());
}

namespace
{
// The editor as it is on a machine without a sound device: no sound-animation manager.
class SoundAnimWithoutDeviceTest : public CViewerTest
{
protected:
	void TearDown() override
	{
		Manager.reset();
		CViewerTest::TearDown();
	}
	std::unique_ptr<VXSOUND::CSoundAnimManager> Manager;
};
} // namespace

// It says why its timeline stays empty and greys what would do nothing; with the sound system
// back the controls are enabled again.
TEST_F(SoundAnimWithoutDeviceTest, SaysSoAndGreysWhatWouldDoNothing)
{
	open();
	if (VXSOUND::CSoundAnimManager::getInstance())
		GTEST_SKIP() << "the sound system started here";
	CSoundAnimDlg& dlg = *Viewer->_SoundAnimDlg;
	dlg.ShowWindow(SW_SHOW);
	auto enabled = [&](int id) { return VXUI::state(::GetDlgItem(dlg.m_hWnd, id)).Enabled; };
	for (int id : {1350, 1344, 1345, 1357})
		EXPECT_FALSE(enabled(id)) << id;
	EXPECT_TRUE(enabled(1349)) << "zoom";
	VXUI::clearDrawCalls();
	ASSERT_TRUE(VXUI::paint(dlg.View.m_hWnd));
	std::vector<std::string> texts;
	for (const VXUI::CDrawCall& call : VXUI::drawCalls())
		if (call.Op == "DrawText")
			texts.push_back(call.Text);
	EXPECT_EQ(texts, std::vector<std::string>{"No sound device: sound markers cannot be shown or placed"});

	Manager = std::make_unique<VXSOUND::CSoundAnimManager>(nullptr);
	dlg.refresh();
	for (int id : {1350, 1344, 1345, 1357})
		EXPECT_TRUE(enabled(id)) << id;
}

// Markers placed on one object's animation and left for another object's timeline are still asked
// about on closing, and saved.
TEST_F(SoundAnimTest, MarkersLeftForAnotherObjectAreAskedAboutAndSaved)
{
	CSoundAnimView& view = timeline({1.f});
	Viewer->_AnimationDlg->jumpToFrame(15.f);
	view.mark();
	const VXMISC::sint32 other = Viewer->addMesh(new VX3D::CMesh, "n.shape", -1, nullptr, true);
	CInstanceEntry& e = *Viewer->getInstance(VXMISC::uint32(other));
	e.AnimationSet.addAnimation("b", movingAnimation(1.f));
	e.Saved.PlayList.push_back("b");
	e.AnimationSet.build();
	Viewer->setSelectedInstance(other);
	view.refresh();
	ASSERT_EQ(view.getEntries().size(), 1u);
	ASSERT_EQ(view.getEntries()[0].Animation->getName(), "b");
	EXPECT_EQ(view.modifiedNames(), std::vector<std::string>{"a"});
	Boxes.Answers = {IDYES};
	VXUI::scriptFileDialog((Dir / "a.sound_anim").string());
	EXPECT_TRUE(Viewer->mayClose());
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "The sound animation a has been modified, save it ?");
	EXPECT_TRUE(std::filesystem::exists(Dir / "a.sound_anim"));
	EXPECT_TRUE(view.modifiedNames().empty());
}

// A damaged file's markers at times no number of pixels holds are drawn and hit-tested off the
// timeline, not at a wrapped-around place.
TEST_F(SoundAnimTest, MarkersAtTimesPastAnyPixelStayOffTheTimeline)
{
	CSoundAnimView& view = timeline({1.f});
	VXSOUND::CSoundAnimation* a = view.getEntries()[0].Animation;
	const std::filesystem::path path = Dir / "damaged.sound_anim";
	std::ofstream(path) << "<?xml version=\"1.0\"?><SOUNDANIMATION><MARKER time=\"nan\"/><MARKER time=\"inf\"/>"
	                       "<MARKER time=\"1e30\"/><MARKER time=\"-1e30\"/></SOUNDANIMATION>\n";
	a->setFilename(path.string());
	a->load();
	ASSERT_EQ(a->getNumMarkers(), 4u);
	for (VXMISC::uint32 i = 0; i < a->getNumMarkers(); ++i)
	{
		const float t = a->getMarker(i)->getTime();
		const int x = view.timeToX(t);
		EXPECT_TRUE(t >= 0.f ? x >= 0 : x <= 0) << t;
		EXPECT_TRUE(x >= -1000000000 && x <= 1000000000) << t;
	}
	EXPECT_EQ(view.timeToX(std::numeric_limits<float>::quiet_NaN()), 0);
	ASSERT_TRUE(VXUI::paint(view.m_hWnd));
	ASSERT_TRUE(VXUI::mouse(view.m_hWnd, WM_LBUTTONDOWN, 100, 40));
	ASSERT_TRUE(VXUI::mouse(view.m_hWnd, WM_LBUTTONUP, 100, 40));
	EXPECT_EQ(view.getSelectedMarker(), nullptr);
}

// A sound animation file that cannot be read is told once, naming it and why; its timeline
// shows no marker.
TEST_F(SoundAnimTest, ADamagedSoundAnimationFileIsToldOnce)
{
	std::ofstream(Dir / "a.sound_anim") << "<?xml version=\"1.0\"?><SOUNDANIMATION><MARKER time=";
	VXMISC::CPath::addSearchPath(Dir.string(), false, false);
	testing::internal::CaptureStderr();
	CSoundAnimView& view = timeline({1.f});
	view.refresh();
	const std::string told = testing::internal::GetCapturedStderr();
	EXPECT_EQ(told.rfind("sound animation a cannot be read, its markers are not shown: ", 0), 0u) << told;
	EXPECT_NE(told.find("a.sound_anim"), std::string::npos) << told;
	EXPECT_EQ(told.find("sound animation a", 1), std::string::npos) << told;
	ASSERT_EQ(view.getEntries().size(), 1u);
	ASSERT_NE(view.getEntries()[0].Animation, nullptr);
	EXPECT_EQ(view.getEntries()[0].Animation->getNumMarkers(), 0u);
}

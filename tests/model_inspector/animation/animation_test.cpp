// The animation clock, the entries' animation in list and mixer modes, the slot windows and the
// list chooser.
#include "viewer_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "viewer_files.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/time_vx.h"
#include "ui/model.h"
#include "animation_dlg.h"
#include "animation_set_dlg.h"
#include "slot_dlg.h"
#include "select_string.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{

class CManualClock : public VXMISC::ITimerSource
{
public:
	VXMISC::sint64 Now = 5000;
	bool queryFrequency(VXMISC::sint64&) override { return false; }
	bool queryCounter(VXMISC::sint64&) override { return false; }
	VXMISC::uint64 milliseconds() override { return VXMISC::uint64(Now); }
};

class AnimationTest : public CViewerTest
{
protected:
	void SetUp() override
	{
		CViewerTest::SetUp();
		VXMISC::CTime::setTimerSource(&Clock);
	}
	void TearDown() override
	{
		VXUI::clearDialogScripts();
		CViewerTest::TearDown();
		VXMISC::CTime::setTimerSource(nullptr);
	}
	CAnimationDlg& clock()
	{
		CAnimationDlg& a = *Viewer->_AnimationDlg;
		a.ShowWindow(SW_SHOW);
		return a;
	}
	void step(CAnimationDlg& a, VXMISC::sint64 ms)
	{
		Clock.Now += ms;
		a.advanceFrame();
	}
	HWND item(CWnd& window, int id) { return ::GetDlgItem(window.m_hWnd, id); }
	// The tree a user sees under a label: the nearest below it, starting where it starts.
	static HWND treeUnder(CWnd& window, const std::string& label)
	{
		const std::vector<HWND> children = VXUI::state(window.m_hWnd).Children;
		const auto text =
		    std::find_if(children.begin(), children.end(), [&](HWND h) { return VXUI::state(h).Text == label; });
		if (text == children.end())
			return nullptr;
		const RECT at = VXUI::state(*text).Rect;
		HWND best = nullptr;
		long bestGap = 0;
		for (HWND h : children)
		{
			const VXUI::CWindowState c = VXUI::state(h);
			if (c.Kind != VXUI::KindTree || c.Rect.top < at.top || std::abs(c.Rect.left - at.left) > 8)
				continue;
			if (!best || c.Rect.top - at.top < bestGap)
			{
				best = h;
				bestGap = c.Rect.top - at.top;
			}
		}
		return best;
	}
	CManualClock Clock;
};

} // namespace

TEST_F(AnimationTest, ClockTurnsMillisecondsIntoFramesWithinItsRange)
{
	open();
	CAnimationDlg& a = clock();
	EXPECT_EQ(a.StartFrame, 0.f);
	EXPECT_EQ(a.EndFrame, 100.f);            // start-up's range
	ASSERT_TRUE(VXUI::click(item(a, 1043))); // Play
	step(a, 1000);
	EXPECT_FLOAT_EQ(a.CurrentPos, 30.f);
	EXPECT_EQ(a.CurrentFrame, 30);
	EXPECT_FLOAT_EQ(a.getPreviousTime(), 0.f);
	EXPECT_FLOAT_EQ(a.getCurrentTime(), 1.f);
	// Looping: 30 + 100 frames wraps to 30, the previous position with it.
	step(a, 3334);
	EXPECT_NEAR(a.CurrentPos, 30.f, 0.05f);
	EXPECT_NEAR(a.PreviousPos, a.CurrentPos, 1e-6f);

	// Without loop it stops at the end.
	ASSERT_TRUE(VXUI::click(item(a, 1044)));
	step(a, 3000);
	EXPECT_EQ(a.CurrentPos, 100.f);
	EXPECT_EQ(a.Playing, 0);
	EXPECT_EQ(::IsDlgButtonChecked(a.m_hWnd, 1042), UINT(BST_CHECKED));

	// Fast rewind held, stopped: three times the speed.
	a.jumpToFrame(50.f);
	ASSERT_TRUE(VXUI::holdButton(item(a, 1026), true));
	step(a, 100);
	EXPECT_FLOAT_EQ(a.CurrentPos, 41.f);
	ASSERT_TRUE(VXUI::holdButton(item(a, 1026), false));
	step(a, 100);
	EXPECT_FLOAT_EQ(a.CurrentPos, 41.f);
	ASSERT_TRUE(VXUI::holdButton(item(a, 1027), true));
	step(a, 1000);
	EXPECT_EQ(a.CurrentPos, 100.f); // 90 frames on, stopped at the end
	ASSERT_TRUE(VXUI::holdButton(item(a, 1027), false));

	// A start typed above the end moves the end, and the range reaches every window.
	ASSERT_TRUE(VXUI::typeText(item(a, 1031), "150"));
	EXPECT_EQ(a.EndFrame, 150.f);
	EXPECT_EQ(a.CurrentPos, 150.f);
	EXPECT_EQ(Viewer->_SlotDlg->Slots[3].RangeEnd, 150.f);

	// The slider's middle on 0..10 is frame 5; frame 45 at 30 fps is 1.5 s.
	Viewer->setAnimTime(0.f, 10.f);
	ASSERT_TRUE(VXUI::dragTrackbar(item(a, 1025), 32768));
	EXPECT_EQ(a.CurrentFrame, 5);
	Viewer->setAnimTime(0.f, 100.f);
	a.jumpToFrame(45.f);
	EXPECT_FLOAT_EQ(a.getCurrentTime(), 1.5f);

	// Equal start and end: playing never wraps into nothing.
	Viewer->setAnimTime(20.f, 20.f);
	a.jumpToFrame(20.f);
	ASSERT_TRUE(VXUI::click(item(a, 1044)));
	ASSERT_TRUE(VXUI::click(item(a, 1043)));
	step(a, 100);
	EXPECT_EQ(a.CurrentPos, 20.f);
	// A speed at or below 0.001 is raised to it.
	ASSERT_TRUE(VXUI::typeText(item(a, 1036), "0"));
	EXPECT_FLOAT_EQ(a.Speed, 0.001f);
}

TEST_F(AnimationTest, PlayListCarriesTheRootMotionFromOneAnimationToTheNext)
{
	CModelInspector& viewer = open();
	ASSERT_EQ(viewer.addMesh(new VX3D::CMesh, "walker.shape", -1, nullptr, true), 0);
	CInstanceEntry& e = *viewer.getInstance(0);
	e.AnimationSet.addAnimation("A", movingAnimation(2.f));
	e.AnimationSet.addAnimation("B", movingAnimation(3.f));
	e.AnimationSet.build();
	viewer.reinitChannels();
	e.Saved.PlayList = {"A", "B"};
	CAnimationDlg& a = clock();
	struct CCase
	{
		float T;
		double Origin;
		float Local;
		float X;
	};
	// B starts where A ended (2 along x); past the list, B is held at its end.
	const CCase cases[] = {{1.f, 0., 1.f, 1.f}, {2.5f, 2., 0.5f, 2.5f}, {6.f, 2., 3.f, 5.f}};
	for (const CCase& c : cases)
	{
		a.jumpToFrame(c.T * 30.f);
		viewer.setupInstancesAnimation(c.T);
		EXPECT_DOUBLE_EQ(e.SlotPlaylist.getTimeOrigin(0), c.Origin) << c.T;
		EXPECT_FLOAT_EQ(e.SlotPlaylist.getLocalTime(0, c.T, e.AnimationSet), c.Local) << c.T;
		EXPECT_NEAR(e.TransformShape->getPos().x, c.X, 1e-4f) << c.T;
		EXPECT_EQ(e.SlotPlaylist.getAnimation(1), VX3D::CAnimationPlaylist::empty);
	}
	// In place: no move; increment off: only the last step's.
	a.InPlace = 1;
	viewer.setupInstancesAnimation(6.f);
	EXPECT_NEAR(e.TransformShape->getPos().norm(), 0.f, 1e-5f);
	a.InPlace = 0;
	a.IncrementPos = 0;
	a.jumpToFrame(75.f);
	viewer.setupInstancesAnimation(2.5f);
	EXPECT_NEAR(e.TransformShape->getPos().x, 0.5f, 1e-4f);

	// The list drives the root, the mixer does not; in mixer mode the other way round.
	const VXMISC::uint32 pos = e.AnimationSet.getChannelIdByName("pos");
	ASSERT_NE(pos, VX3D::CAnimationSet::NotFound);
	EXPECT_FALSE(e.ChannelMixer.isChannelEnabled(pos));
	Viewer->_AnimationSetDlg->setMode(1);
	viewer.enableRootChannels();
	EXPECT_TRUE(e.ChannelMixer.isChannelEnabled(pos));

	// A name the set does not hold plays nothing and counts for nothing.
	Viewer->_AnimationSetDlg->setMode(0);
	e.Saved.PlayList = {"missing", "B"};
	a.jumpToFrame(30.f);
	viewer.setupInstancesAnimation(1.f);
	EXPECT_EQ(e.SlotPlaylist.getAnimation(0), e.AnimationSet.getAnimationIdByName("B"));
	EXPECT_FLOAT_EQ(Viewer->_AnimationSetDlg->longestPlayList(), 3.f);
}

TEST_F(AnimationTest, PlayListPlaysAnAnimationFromItsFirstKeyWhereverItStarts)
{
	CModelInspector& viewer = open();
	ASSERT_EQ(viewer.addMesh(new VX3D::CMesh, "walker.shape", -1, nullptr, true), 0);
	CInstanceEntry& e = *viewer.getInstance(0);
	e.AnimationSet.addAnimation("A", movingAnimation(2.f));
	// Keys from 1 s to 3 s, as a take cut from the middle of a longer scene.
	e.AnimationSet.addAnimation("Late", movingAnimation(2.f, 1.f));
	e.AnimationSet.build();
	viewer.reinitChannels();
	CAnimationDlg& a = clock();
	struct CCase
	{
		std::vector<std::string> List;
		float T;
		float Local;
		float X;
	};
	// The list's time t into an animation is its first key plus t; past the list, it is held at its
	// last key.
	const CCase cases[] = {{{"Late"}, 0.f, 1.f, 0.f},         {{"Late"}, 0.5f, 1.5f, 0.5f},
	                       {{"Late"}, 1.9f, 2.9f, 1.9f},      {{"Late"}, 2.f, 3.f, 2.f},
	                       {{"Late"}, 2.2f, 3.f, 2.f},        {{"A", "Late"}, 2.5f, 1.5f, 2.5f},
	                       {{"Late", "A"}, 2.5f, 0.5f, 2.5f}, {{"A", "Late"}, 9.f, 3.f, 4.f}};
	for (const CCase& c : cases)
	{
		e.Saved.PlayList = c.List;
		a.jumpToFrame(c.T * 30.f);
		viewer.setupInstancesAnimation(c.T);
		EXPECT_FLOAT_EQ(e.SlotPlaylist.getLocalTime(0, c.T, e.AnimationSet), c.Local) << c.List[0] << " " << c.T;
		EXPECT_NEAR(e.TransformShape->getPos().x, c.X, 1e-4f) << c.List[0] << " " << c.T;
	}
}

TEST_F(AnimationTest, SkeletonMovesByTheCharacterScaleAndSoundsFollowThePlayList)
{
	writeConfig("character_scale_pos = 0.5;\n");
	CModelInspector& viewer = open();
	std::vector<std::string> files = {writeStrip(Dir, "s.shape")};
	ASSERT_TRUE(viewer.loadMesh(files, writeSkeleton(Dir, "body.skel").c_str()));
	CInstanceEntry& e = *viewer.getInstance(0);
	ASSERT_NE(dynamic_cast<VX3D::CSkeletonModel*>(e.TransformShape), nullptr);
	e.AnimationSet.addAnimation("A", movingAnimation(2.f));
	e.AnimationSet.addAnimation("B", movingAnimation(3.f));
	e.AnimationSet.build();
	e.Saved.PlayList = {"A", "B"};
	clock().jumpToFrame(30.f);
	viewer.setupInstancesAnimation(1.f);
	EXPECT_NEAR(e.TransformShape->getPos().x, 0.5f, 1e-4f);

	// Each animation a frame's span meets plays its part of it: a frame that ends at the boundary
	// plays the first one's last markers, the next frame the second one's from its start; one
	// across the boundary plays both.
	const struct
	{
		float From, To;
		std::vector<std::tuple<std::string, float, float>> Steps;
	} spans[] = {
	    {1.9f, 2.f, {{"A", 1.9f, 2.f}}},
	    {2.f, 2.1f, {{"A", 2.f, 2.1f}, {"B", 0.f, 0.1f}}},
	    {1.95f, 2.05f, {{"A", 1.95f, 2.05f}, {"B", -0.05f, 0.05f}}},
	    {4.9f, 5.1f, {{"B", 2.9f, 3.1f}}}, // past the end of the list
	};
	for (const auto& span : spans)
	{
		const std::vector<CSoundTrackStep> steps = CModelInspector::soundTrackSteps(e, span.From, span.To);
		ASSERT_EQ(steps.size(), span.Steps.size()) << span.From;
		for (size_t i = 0; i < steps.size(); ++i)
		{
			EXPECT_EQ(steps[i].Name, std::get<0>(span.Steps[i]));
			EXPECT_NEAR(steps[i].From, std::get<1>(span.Steps[i]), 1e-5f);
			EXPECT_NEAR(steps[i].To, std::get<2>(span.Steps[i]), 1e-5f);
		}
	}
}

TEST_F(AnimationTest, AddedAnimationPlaysInSlotZeroOfTheMixer)
{
	CModelInspector& viewer = open();
	viewer.addMesh(new VX3D::CMesh, "m.shape", -1, nullptr, true);
	viewer.addMesh(new VX3D::CMesh, "n.shape", -1, nullptr, true);
	viewer.getInstance(1)->Saved.SlotSetups[1].AnimationName = "kept";
	viewer.addAnimation(movingAnimation(2.f), "3dsmax current animation", 1);
	EXPECT_EQ(viewer.getSelectedInstance(), 1);
	EXPECT_EQ(Viewer->_AnimationSetDlg->UseMixer, 1);
	const CInstanceSave& saved = viewer.getInstance(1)->Saved;
	EXPECT_EQ(saved.AnimationFileNames, (std::vector<std::string>{"3dsmax current animation.anim"}));
	EXPECT_EQ(saved.SlotSetups[0].AnimationName, "3dsmax current animation");
	EXPECT_EQ(saved.SlotSetups[0].EndBlendTime, 60);
	EXPECT_TRUE(saved.SlotSetups[0].Enable);
	EXPECT_FALSE(saved.SlotSetups[1].Enable);
	EXPECT_EQ(saved.SlotSetups[1].AnimationName, "kept");
	// Played from the mixer's slot 0.
	clock().jumpToFrame(30.f);
	viewer.setupInstancesAnimation(1.f);
	EXPECT_EQ(viewer.getInstance(1)->SlotPlaylist.getAnimation(0), 0u);
	viewer.getInstance(1)->ChannelMixer.eval(false);
	EXPECT_NEAR(viewer.getInstance(1)->TransformShape->getPos().x, 1.f, 1e-4f);
	// An index past the entries changes nothing.
	viewer.addAnimation(movingAnimation(1.f), "other", 2);
	EXPECT_EQ(viewer.getSelectedInstance(), 1);
	EXPECT_EQ(viewer.getInstance(1)->AnimationSet.getNumAnimation(), 1u);
}

TEST_F(AnimationTest, AddedAnimationLongerThanTheRangeWidensItToBePlayedWhole)
{
	CModelInspector& viewer = open();
	viewer.addMesh(new VX3D::CMesh, "m.shape", -1, nullptr, true);
	CAnimationDlg& a = clock();
	ASSERT_EQ(a.EndFrame, 100.f);
	struct CCase
	{
		float Length, Begin;
		float End;
	};
	// 5 s is 150 frames; a shorter one keeps the range, however late its keys start.
	const CCase cases[] = {{5.f, 0.f, 150.f}, {1.f, 0.f, 150.f}, {4.f, 3.f, 150.f}, {6.f, 2.f, 180.f}};
	for (const CCase& c : cases)
	{
		viewer.addAnimation(movingAnimation(c.Length, c.Begin), ("take " + std::to_string(&c - cases)).c_str(), 0);
		EXPECT_FLOAT_EQ(a.StartFrame, 0.f) << c.Length;
		EXPECT_FLOAT_EQ(a.EndFrame, c.End) << c.Length;
		EXPECT_FLOAT_EQ(Viewer->_SlotDlg->Slots[0].RangeEnd, c.End) << c.Length;
	}
	// The last frame is one the clock reaches and the current-frame edit takes.
	ASSERT_TRUE(VXUI::typeText(item(a, 1035), "175"));
	EXPECT_EQ(a.CurrentFrame, 175);
}

TEST_F(AnimationTest, SlotWindowClampsAlignsAndDragsItsSetup)
{
	CModelInspector& viewer = open();
	viewer.addMesh(new VX3D::CMesh, "m.shape", -1, nullptr, true);
	CInstanceEntry& e = *viewer.getInstance(0);
	e.AnimationSet.addAnimation("walk", movingAnimation(2.f)); // 60 frames
	e.AnimationSet.build();
	viewer.setSelectedInstance(0);
	CSlotSetup& setup = e.Saved.SlotSetups[0];
	setup.AnimationName = "walk";
	setup.Smoothness = 0.95f;
	CMainDlg& slots = *Viewer->_SlotDlg;
	slots.ShowWindow(SW_SHOW);
	slots.refreshSlots(true);
	CSlotDlg& s = slots.Slots[0];
	EXPECT_EQ(s.Length, 60.f);

	// Smooth up from 0.95: 1.0, and stays there.
	ASSERT_TRUE(VXUI::spin(item(s, 1019), -1));
	EXPECT_FLOAT_EQ(setup.Smoothness, 1.f);
	ASSERT_TRUE(VXUI::spin(item(s, 1019), -1));
	EXPECT_FLOAT_EQ(setup.Smoothness, 1.f);
	// End blend has no range check; start blend shows the framework's message once; both store 1.
	Boxes.Calls.clear();
	ASSERT_TRUE(VXUI::typeText(item(s, 1010), "1.7"));
	ASSERT_TRUE(VXUI::pressEnter(item(s, 1010)));
	EXPECT_FLOAT_EQ(setup.EndWeight, 1.f);
	EXPECT_TRUE(Boxes.Calls.empty());
	ASSERT_TRUE(VXUI::typeText(item(s, 1008), "1.7"));
	ASSERT_TRUE(VXUI::pressEnter(item(s, 1008)));
	EXPECT_FLOAT_EQ(setup.StartWeight, 1.f);
	EXPECT_EQ(Boxes.Calls.size(), 1u);
	ASSERT_TRUE(VXUI::typeText(item(s, 1008), "1"));

	// Align blend with offset 10 and speed 2: 10 to 40.
	Boxes.Calls.clear();
	ASSERT_TRUE(VXUI::typeText(item(s, 1016), "2"));
	ASSERT_TRUE(VXUI::typeText(item(s, 1023), "10"));
	ASSERT_TRUE(VXUI::pressEnter(item(s, 1023)));
	ASSERT_TRUE(VXUI::click(item(s, 1022)));
	EXPECT_EQ(setup.StartBlendTime, 10);
	EXPECT_EQ(setup.EndBlendTime, 40);
	// A start blend frame above the end raises the end.
	ASSERT_TRUE(VXUI::typeText(item(s, 1012), "50"));
	ASSERT_TRUE(VXUI::pressEnter(item(s, 1012)));
	EXPECT_EQ(setup.StartBlendTime, 50);
	EXPECT_EQ(setup.EndBlendTime, 50);

	// Dragging the thumb from offset 0 to 20 moves blends 5 and 30 to 25 and 50.
	viewer.setAnimTime(0.f, 100.f);
	setup.Offset = 0;
	setup.StartBlendTime = 5;
	setup.EndBlendTime = 30;
	slots.refreshSlots(true);
	ASSERT_TRUE(VXUI::scroll(item(s, 1002), SB_THUMBTRACK, 2000));
	EXPECT_EQ(setup.Offset, 20);
	EXPECT_EQ(setup.StartBlendTime, 25);
	EXPECT_EQ(setup.EndBlendTime, 50);
	EXPECT_TRUE(Boxes.Calls.empty());
}

TEST_F(AnimationTest, SlotEditIsReadWhenLeftOrOnReturnAndARefusalIsToldOnce)
{
	CModelInspector& viewer = open();
	viewer.addMesh(new VX3D::CMesh, "m.shape", -1, nullptr, true);
	CInstanceEntry& e = *viewer.getInstance(0);
	e.AnimationSet.addAnimation("walk", movingAnimation(2.f));
	e.AnimationSet.build();
	viewer.setSelectedInstance(0);
	CSlotSetup& setup = e.Saved.SlotSetups[1];
	setup.AnimationName = "walk";
	CMainDlg& slots = *Viewer->_SlotDlg;
	slots.ShowWindow(SW_SHOW);
	slots.refreshSlots(true);
	CSlotDlg& s = slots.Slots[1];
	Boxes.Calls.clear();

	// Key by key, from an emptied field: nothing is read until Return, or leaving the field.
	for (const char* text : {"", "0", "0.", "0.5"})
		ASSERT_TRUE(VXUI::typeText(item(s, 1008), text));
	EXPECT_FLOAT_EQ(setup.StartWeight, 1.f);
	ASSERT_TRUE(VXUI::pressEnter(item(s, 1008)));
	EXPECT_FLOAT_EQ(setup.StartWeight, 0.5f);
	for (const char* text : {"", "0", "0.2"})
		ASSERT_TRUE(VXUI::typeText(item(s, 1010), text));
	ASSERT_TRUE(VXUI::focus(item(s, 1012)));
	EXPECT_FLOAT_EQ(setup.EndWeight, 0.2f);
	EXPECT_TRUE(Boxes.Calls.empty()) << Boxes.Calls[0].Text;
	// Leaving a field not typed into reads nothing.
	ASSERT_TRUE(VXUI::focus(item(s, 1014)));
	EXPECT_TRUE(Boxes.Calls.empty());

	// Letters: one box, in the viewer's title, on Return; the text stays to be mended.
	for (const char* text : {"a", "ab", "abc"})
		ASSERT_TRUE(VXUI::typeText(item(s, 1008), text));
	EXPECT_TRUE(Boxes.Calls.empty());
	ASSERT_TRUE(VXUI::pressEnter(item(s, 1008)));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Enter a number.");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx model inspector");
	EXPECT_EQ(VXUI::state(item(s, 1008)).Text, "abc");
	EXPECT_FLOAT_EQ(setup.StartWeight, 0.5f);
	ASSERT_TRUE(VXUI::typeText(item(s, 1008), "0.25"));
	ASSERT_TRUE(VXUI::focus(item(s, 1010)));
	EXPECT_FLOAT_EQ(setup.StartWeight, 0.25f);
	EXPECT_EQ(Boxes.Calls.size(), 1u);
}

TEST_F(AnimationTest, ListChooserAnswersAndTheBoneDialogForAMisspeltBone)
{
	CModelInspector& viewer = open();
	struct CCase
	{
		const char* Why;
		std::function<void(HWND)> Script;
		INT_PTR Result;
		int Selection;
	};
	const CCase cases[] = {
	    {"OK with no line", [](HWND d) { ::SendMessageA(d, WM_COMMAND, IDOK, 0); }, IDCANCEL, -1},
	    {"Empty", [](HWND d) { VXUI::click(::GetDlgItem(d, 3)); }, IDOK, -1},
	    {"double click", [](HWND d) { VXUI::doubleClickItem(::GetDlgItem(d, 1023), 1); }, IDOK, 1},
	};
	// The chooser's template is the library's.
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	for (const CCase& c : cases)
	{
		VXUI::scriptDialog(1003, c.Script);
		CSelectString dialog({"a", "b"}, "Pick", viewer.getMainFrame(), true);
		EXPECT_EQ(dialog.DoModal(), c.Result) << c.Why;
		EXPECT_EQ(dialog.Selection, c.Selection) << c.Why;
	}

	// A known bone sticks without a dialog, a misspelt one asks: cancelled, unstuck.
	int asked = 0;
	std::string title;
	VXUI::scriptDialog(1003,
	                   [&](HWND d)
	                   {
		                   ++asked;
		                   char text[256] = {};
		                   ::GetWindowTextA(d, text, sizeof(text));
		                   title = text;
		                   ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
	                   });
	std::vector<std::string> none;
	ASSERT_TRUE(viewer.loadMesh(none, writeSkeleton(Dir, "body.skel").c_str()));
	std::vector<std::string> files = {writeStrip(Dir, "cup.shape")};
	ASSERT_TRUE(viewer.loadMesh(files, (Dir / "body.skel").string().c_str()));
	EXPECT_EQ(asked, 1);
	EXPECT_EQ(title, "Select a bone to stick cup");
	EXPECT_EQ(viewer.getInstance(1)->Saved.BindBoneName, "");
	EXPECT_EQ(viewer.addMesh(new VX3D::CMesh, files[0].c_str(), 0, "hand", true), 2);
	EXPECT_EQ(viewer.getInstance(2)->Saved.BindBoneName, "hand");
	EXPECT_EQ(asked, 1);
	EXPECT_EQ(viewer.addMesh(new VX3D::CMesh, files[0].c_str(), 0, "hnad", true), 3);
	EXPECT_EQ(asked, 2);
	EXPECT_TRUE(viewer.isSkeletonPresent());
}

TEST_F(AnimationTest, WithoutAPlayListShapesTakeTheirDefaultsAndGroupInstancesStay)
{
	CModelInspector& viewer = open();
	ASSERT_EQ(viewer.addMesh(new VX3D::CMesh, "rock.shape", -1, nullptr, true), 0);
	auto* group = new VX3D::CInstanceGroup;
	VX3D::CInstanceGroup::TInstanceArray instances(1);
	instances[0].ShapeName = "rock.shape";
	instances[0].Position = VXMISC::CVector(5, 0, 0);
	group->build(VXMISC::CVector(0, 0, 0), instances, {}, {});
	ASSERT_EQ(viewer.addInstanceGroup(group), 1u);
	VX3D::CTransformShape* own = viewer.getInstance(0)->TransformShape;
	VX3D::CTransformShape* placed = viewer.getInstance(1)->TransformShape;
	ASSERT_NE(placed, nullptr);
	own->setPos(VXMISC::CVector(1, 2, 3));
	viewer.setupInstancesAnimation(0.f);
	EXPECT_EQ(own->getPos(), VXMISC::CVector(0, 0, 0));
	EXPECT_EQ(placed->getPos(), VXMISC::CVector(5, 0, 0));
}

TEST_F(AnimationTest, AnimationSetWindowListsTheSetAndEditsThePlayList)
{
	CModelInspector& viewer = open();
	viewer.addMesh(new VX3D::CMesh, "walker.shape", -1, nullptr, true);
	viewer.setSelectedInstance(0);
	viewer.loadAnimation(writeAnimation(Dir, "walk.anim", 2.f).c_str(), 0);
	viewer.loadAnimation(writeAnimation(Dir, "run.anim", 1.f).c_str(), 0);
	CAnimationSetDlg& w = *Viewer->_AnimationSetDlg;
	w.ShowWindow(SW_SHOW);
	w.refresh(true);
	const HWND tree = treeUnder(w, "Animations:"), list = item(w, 1197);
	ASSERT_NE(tree, nullptr);
	EXPECT_TRUE(VXUI::treeRoots(treeUnder(w, "Skeleton weight template:")).empty());
	const std::vector<HTREEITEM> roots = VXUI::treeRoots(tree);
	ASSERT_EQ(roots.size(), 2u);
	EXPECT_EQ(VXUI::treeItem(tree, roots[0])->Text, "walk");
	EXPECT_EQ(VXUI::treeItem(tree, roots[1])->Data, 1);
	// Under each animation its tracks, and under each track one line.
	const std::vector<HTREEITEM> tracks = VXUI::treeItem(tree, roots[0])->Children;
	ASSERT_EQ(tracks.size(), 1u);
	EXPECT_EQ(VXUI::treeItem(tree, tracks[0])->Text, "pos");
	const HTREEITEM line = VXUI::treeItem(tree, tracks[0])->Children.at(0);
	EXPECT_NE(VXUI::treeItem(tree, line)->Text.find("(0.000000 - 2.000000) 2 keys"), std::string::npos);

	// Insert takes animations, not track lines; Up and Del edit the list, which the entry keeps.
	const auto insert = [&](HTREEITEM at)
	{
		ASSERT_TRUE(VXUI::selectTreeItem(tree, at));
		ASSERT_TRUE(VXUI::click(item(w, 1026)));
	};
	insert(roots[0]);
	insert(line);
	insert(roots[1]);
	std::vector<std::string>& playList = viewer.getInstance(0)->Saved.PlayList;
	EXPECT_EQ(playList, (std::vector<std::string>{"walk", "run"}));
	ASSERT_TRUE(VXUI::selectItem(list, 1));
	ASSERT_TRUE(VXUI::click(item(w, 1028)));
	EXPECT_EQ(playList, (std::vector<std::string>{"run", "walk"}));
	// Set anim length: both, 3 s at 30 fps.
	ASSERT_TRUE(VXUI::click(item(w, 1030)));
	EXPECT_EQ(Viewer->_AnimationDlg->EndFrame, 90.f);
	ASSERT_TRUE(VXUI::selectItem(list, 1));
	ASSERT_TRUE(VXUI::click(item(w, 1027)));
	EXPECT_EQ(playList, (std::vector<std::string>{"run"}));
	// Reset empties the set and the lists.
	ASSERT_TRUE(VXUI::click(item(w, 1023)));
	EXPECT_EQ(viewer.getInstance(0)->AnimationSet.getNumAnimation(), 0u);
	EXPECT_TRUE(playList.empty());
	EXPECT_TRUE(VXUI::treeRoots(tree).empty());
}

TEST_F(AnimationTest, AnimationSetWindowAddsEveryAnimationAndWeightPicked)
{
	CModelInspector& viewer = open();
	viewer.addMesh(new VX3D::CMesh, "walker.shape", -1, nullptr, true);
	viewer.setSelectedInstance(0);
	writeAnimation(Dir, "walk.anim", 2.f);
	writeAnimation(Dir, "run.anim", 1.f);
	CAnimationSetDlg& w = *Viewer->_AnimationSetDlg;
	w.ShowWindow(SW_SHOW);
	VX3D::CAnimationSet& set = viewer.getInstance(0)->AnimationSet;

	VXUI::scriptFileDialog(std::nullopt);
	ASSERT_TRUE(VXUI::click(item(w, 1022)));
	EXPECT_EQ(set.getNumAnimation(), 0u);
	VXUI::scriptFileDialogFiles(Dir.string(), {"walk.anim", "run.anim"});
	ASSERT_TRUE(VXUI::click(item(w, 1022)));
	ASSERT_EQ(set.getNumAnimation(), 2u);
	EXPECT_EQ(set.getAnimation(0)->getEndTime(), 2.f);
	EXPECT_EQ(set.getAnimation(1)->getEndTime(), 1.f);
	EXPECT_EQ(VXUI::treeRoots(treeUnder(w, "Animations:")).size(), 2u);
	const VXUI::CFileDialogCall& animations = VXUI::fileDialogCalls().back();
	EXPECT_EQ(animations.DefaultExt, "*.anim");
	EXPECT_TRUE(animations.Flags & OFN_ALLOWMULTISELECT);
	ASSERT_EQ(animations.Filters.size(), 2u);
	EXPECT_EQ(animations.Filters[0].first, "Vyx Animation Files (*.anim)");

	// Each weight file is read in the order picked: here neither is there.
	VXUI::scriptFileDialogFiles(Dir.string(), {"upper.swt", "lower.swt"});
	ASSERT_TRUE(VXUI::click(item(w, 1025)));
	ASSERT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_NE(Boxes.Calls[0].Text.find("upper.swt for reading (No such file or directory)."), std::string::npos);
	EXPECT_NE(Boxes.Calls[1].Text.find("lower.swt for reading (No such file or directory)."), std::string::npos);
	const VXUI::CFileDialogCall& weights = VXUI::fileDialogCalls().back();
	EXPECT_EQ(weights.DefaultExt, ".swt");
	EXPECT_TRUE(weights.Flags & OFN_ALLOWMULTISELECT);
	EXPECT_EQ(weights.Filters.at(0).first, "Vyx Skeleton Weight Template Files (*.swt)");
}

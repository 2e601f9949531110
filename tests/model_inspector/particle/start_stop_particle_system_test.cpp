/*
 * Plays, pauses and stops the two particle systems of an editor workspace through its start/stop
 * panel, and checks the panel's state, the systems' clocks, the read-outs and the dialogs it
 * opens. The tests call the panel's methods or send window messages to its controls, then read the
 * outcome from the nodes, their models and the control texts. A frame is mostly a direct call to
 * goPreRender, which is where trigger animations, read-outs and the link with the scene are
 * followed. Message boxes are recorded in Boxes, and a dialog's answer has to be scripted before
 * the click that opens it.
 */
#include <gtest/gtest.h>

#include <set>

#include "particle_editor_fixture.h"
#include "particle_tree_ctrl.h"
#include "viewer_files.h"
#include "start_stop_particle_system.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/animation_playlist.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/particle_system_manager.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/ps_dot.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/3d/skeleton_model.h"
#include "ui/model.h"
#include "win/message_box.h"

using namespace VXMI;
using namespace VXMITEST;
using namespace VXMISC;

namespace
{

using TState = CStartStopParticleSystem::TState;

// Node 0 is the active one when a test begins. ctl belongs to the editor and stays null when the
// base set-up fails, which is why TearDown tests it.
class StartStopTest : public CTwoSystemsTest
{
protected:
	void SetUp() override
	{
		CTwoSystemsTest::SetUp();
		// A fatal assertion leaves only the function it is in, so a failed base SetUp comes back
		// here as if all were well. Going on would use an editor or a workspace that may not
		// exist.
		if (HasFatalFailure())
			return;
		ctl = editor().getStartStopDlg();
		ctl->changeActiveNode(ws->getNode(0));
		// Clicks reach shown controls only.
		editor().ShowWindow(SW_SHOW);
	}
	void TearDown() override
	{
		// Stopping comes before the base tear-down, while the nodes whose state has to be put back
		// are still there.
		if (ctl)
			ctl->stop();
		CTwoSystemsTest::TearDown();
	}
	// Brings the panel to a state by the same calls a user's clicks would lead to. The Stopped
	// case does nothing, so the panel must already be stopped on entry; a paused state is reached
	// by playing first.
	void reach(TState s)
	{
		switch (s)
		{
			case TState::Stopped:
				break;
			case TState::PlayingOne:
				ctl->start();
				break;
			case TState::PlayingAll:
				ctl->startMultiple();
				break;
			case TState::PausedOne:
				ctl->start();
				ctl->pause();
				break;
			case TState::PausedAll:
				ctl->startMultiple();
				ctl->pause();
				break;
		}
		// A failure here ends reach but not the test that called it.
		ASSERT_EQ(ctl->getState(), s);
	}
	// 'r' running with its clock on, 'p' running but paused, '-' not running; one per node.
	std::string running()
	{
		std::string out;
		for (uint32 k = 0; k < ws->getNumNode(); ++k)
		{
			// Running is tested before the clock, so a stopped node gives '-' whatever its clock
			// flag says. With the first node paused and the second stopped the result is "p-".
			CParticleWorkspace::CNode* n = ws->getNode(k);
			out += !CStartStopParticleSystem::isRunning(*n)          ? '-'
			       : n->getPSModel()->isAutoGetEllapsedTimeEnabled() ? 'r'
			                                                         : 'p';
		}
		return out;
	}
	std::string text(int id)
	{
		// The buffer starts zeroed, so a control without text gives an empty string.
		char buffer[256] = {};
		::GetDlgItemTextA(ctl->m_hWnd, id, buffer, sizeof(buffer));
		return buffer;
	}
	// An emitter of the node's located that emits that same located.
	void makeLoop(CParticleWorkspace::CNode& node)
	{
		// The cast relies on the first process of the node's system being a located.
		VX3D::CPSLocated* loc = static_cast<VX3D::CPSLocated*>(node.getPSPointer()->getProcess(0));
		auto* emitter = new VX3D::CPSEmitterRectangle;
		emitter->setEmittedType(loc);
		loc->bind(emitter);
		// The result of setEmittedType is not looked at; this check is what proves that the loop
		// exists.
		ASSERT_TRUE(node.getPSPointer()->findEmitterLoop());
	}

	CStartStopParticleSystem* ctl = nullptr;
};

TEST_F(StartStopTest, EveryOperationFromEveryState)
{
	enum Op
	{
		Start,
		StartAll,
		Stop,
		Pause,
		Toggle
	};
	struct Case
	{
		TState From;
		Op Do;
		TState To;
		const char* Running;
	};
	// Five states by five operations, 25 rows. Pausing twice stays paused, while toggling goes
	// back to the mode that was paused: PausedAll returns to "rr", not to "r-". Start always
	// narrows to the active node, even from PlayingAll, and toggling while stopped starts nothing.
	const Case cases[] = {
	    {TState::Stopped, Start, TState::PlayingOne, "r-"},
	    {TState::Stopped, StartAll, TState::PlayingAll, "rr"},
	    {TState::Stopped, Stop, TState::Stopped, "--"},
	    {TState::Stopped, Pause, TState::Stopped, "--"},
	    {TState::Stopped, Toggle, TState::Stopped, "--"},
	    {TState::PlayingOne, Start, TState::PlayingOne, "r-"},
	    {TState::PlayingOne, StartAll, TState::PlayingAll, "rr"},
	    {TState::PlayingOne, Stop, TState::Stopped, "--"},
	    {TState::PlayingOne, Pause, TState::PausedOne, "p-"},
	    {TState::PlayingOne, Toggle, TState::PausedOne, "p-"},
	    {TState::PlayingAll, Start, TState::PlayingOne, "r-"},
	    {TState::PlayingAll, StartAll, TState::PlayingAll, "rr"},
	    {TState::PlayingAll, Stop, TState::Stopped, "--"},
	    {TState::PlayingAll, Pause, TState::PausedAll, "pp"},
	    {TState::PlayingAll, Toggle, TState::PausedAll, "pp"},
	    {TState::PausedOne, Start, TState::PlayingOne, "r-"},
	    {TState::PausedOne, StartAll, TState::PlayingAll, "rr"},
	    {TState::PausedOne, Stop, TState::Stopped, "--"},
	    {TState::PausedOne, Pause, TState::PausedOne, "p-"},
	    {TState::PausedOne, Toggle, TState::PlayingOne, "r-"},
	    {TState::PausedAll, Start, TState::PlayingOne, "r-"},
	    {TState::PausedAll, StartAll, TState::PlayingAll, "rr"},
	    {TState::PausedAll, Stop, TState::Stopped, "--"},
	    {TState::PausedAll, Pause, TState::PausedAll, "pp"},
	    {TState::PausedAll, Toggle, TState::PlayingAll, "rr"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "from " << int(c.From) << " op " << int(c.Do));
		reach(c.From);
		switch (c.Do)
		{
			case Start:
				ctl->start();
				break;
			case StartAll:
				ctl->startMultiple();
				break;
			case Stop:
				ctl->stop();
				break;
			case Pause:
				ctl->pause();
				break;
			case Toggle:
				ctl->toggle();
				break;
		}
		EXPECT_EQ(ctl->getState(), c.To);
		EXPECT_EQ(running(), c.Running);
		const bool playing = c.To == TState::PlayingOne || c.To == TState::PlayingAll;
		// Button 1074 is usable only while something plays, and 1072 in every state but Stopped,
		// so a paused system can still be stopped.
		EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(ctl->m_hWnd, 1074)) != 0, playing);
		EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(ctl->m_hWnd, 1072)) != 0, c.To != TState::Stopped);
		// Each round ends stopped, as reach expects of the next one.
		ctl->stop();
		EXPECT_EQ(running(), "--");
	}
}

TEST_F(StartStopTest, StopRestoresTheInitialStateAndChangingTheActiveNodePlaysTheNewOne)
{
	CParticleWorkspace::CNode* a = ws->getNode(0);
	ctl->start();
	// The date and the extra particle are changes made during play. The located goes from two
	// particles to three here and must be back at two once its node is left.
	a->getPSPointer()->setSystemDate(3.f);
	auto* loc = static_cast<VX3D::CPSLocated*>(a->getPSPointer()->getProcess(0));
	loc->newElement(CVector(9, 0, 0), CVector(0, 0, 1));
	EXPECT_EQ(loc->getSize(), 3u);
	// Changing node during play stops and restores the old system, then plays the new one, so the
	// state stays PlayingOne while the running node moves from "r-" to "-r".
	ctl->changeActiveNode(ws->getNode(1));
	EXPECT_EQ(ctl->getState(), TState::PlayingOne);
	EXPECT_EQ(running(), "-r");
	EXPECT_EQ(loc->getSize(), 2u);
	EXPECT_FALSE(a->getPSModel()->isAutoGetEllapsedTimeEnabled());
	// With no active node there is nothing to carry on with, so playing ends.
	ctl->changeActiveNode(nullptr);
	EXPECT_EQ(ctl->getState(), TState::Stopped);
	EXPECT_EQ(running(), "--");
}

TEST_F(StartStopTest, ASystemWithAnEmitterLoopIsNeverPlayed)
{
	// Only the second node loops; the first could be played, which the start-all part below
	// depends on.
	makeLoop(*ws->getNode(1));
	ctl->changeActiveNode(ws->getNode(1));
	ctl->start();
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Caption, "WARNING");
	EXPECT_EQ(Boxes.Calls[0].Text, "b.ps : The particle system has a loop of emitters. You must break the loop "
	                               "before you can play it.");
	EXPECT_EQ(ctl->getState(), TState::Stopped);
	EXPECT_EQ(running(), "--");
	// Start all refuses at the looping one, before playing the first.
	ctl->changeActiveNode(ws->getNode(0));
	ctl->startMultiple();
	// One more box for the second refusal. The result is "--" and not "r-", so the first system
	// was not started and then left running.
	EXPECT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_EQ(ctl->getState(), TState::Stopped);
	EXPECT_EQ(running(), "--");
}

TEST_F(StartStopTest, StartAllFollowsTheTriggerAnimationOfSlotZero)
{
	ASSERT_TRUE(loadSkeleton());
	CInstanceEntry* inst = Viewer->getInstance(0);
	// The index returned by the set is what the playlist slot takes, while the node refers to the
	// animation by name.
	const uint32 walk = inst->AnimationSet.addAnimation("walk", new VX3D::CAnimation);
	CParticleWorkspace::CNode* b = ws->getNode(1);
	b->setTriggerAnim("walk");
	ctl->startMultiple();
	// The trigger is looked at on each frame, so the expected state is read after a goPreRender
	// and not straight after startMultiple.
	ctl->goPreRender();
	// Listed, but waiting for its animation, and hidden meanwhile.
	EXPECT_EQ(running(), "r-");
	EXPECT_EQ(b->getPSModel()->getVisibility(), VX3D::CTransform::Hide);
	EXPECT_EQ(ws->getNode(0)->getPSModel()->getVisibility(), VX3D::CTransform::Show);

	inst->SlotPlaylist.setAnimation(0, walk);
	ctl->goPreRender();
	EXPECT_EQ(running(), "rr");
	EXPECT_TRUE(b->getPSModel()->hasActiveEmitters());
	// A date other than 0 is set so that the restart further down can be told from a system that
	// simply carried on.
	b->getPSPointer()->setSystemDate(2.f);

	// The animation stops: no more emission, then stopped once no particle is left.
	inst->SlotPlaylist.setAnimation(0, VX3D::CAnimationPlaylist::empty);
	// The end takes two frames: the first only turns the emitters off and still reads "rr", the
	// second drops the node to "r-".
	ctl->goPreRender();
	EXPECT_EQ(running(), "rr");
	EXPECT_FALSE(b->getPSModel()->hasActiveEmitters());
	ctl->goPreRender();
	EXPECT_EQ(running(), "r-");

	// Played again from date 0.
	inst->SlotPlaylist.setAnimation(0, walk);
	ctl->goPreRender();
	EXPECT_EQ(running(), "rr");
	EXPECT_EQ(b->getPSPointer()->getSystemDate(), 0.f);
	EXPECT_TRUE(b->getPSModel()->hasActiveEmitters());

	// A node deleted while listed is skipped by every walk.
	ws->removeNode(1u);
	// Frame, pause and stop are each called once with the deleted node still in the panel's list.
	// Afterwards running() has one character, as one node is left.
	ctl->goPreRender();
	ctl->pause();
	ctl->stop();
	EXPECT_EQ(ctl->getState(), TState::Stopped);
	EXPECT_EQ(running(), "-");
}

TEST_F(StartStopTest, ReadOutsAreRewrittenOnlyOnChange)
{
	// The located holds no particle, only an emitter.
	ctl->start();
	// The first frame writes both texts. They are then overwritten by hand, so that any rewrite
	// with unchanged values would show.
	ctl->goPreRender();
	EXPECT_EQ(text(1380), "Num particles : 0 / 0");
	EXPECT_EQ(text(1381), "System date : 0.00 s");
	::SetDlgItemTextA(ctl->m_hWnd, 1380, "x");
	::SetDlgItemTextA(ctl->m_hWnd, 1381, "y");
	ctl->goPreRender();
	EXPECT_EQ(text(1380), "x");
	EXPECT_EQ(text(1381), "y");
	// Each read-out is compared on its own: the date changes and is rounded from 1.256 to 1.26,
	// while the count keeps the "x".
	ws->getNode(0)->getPSPointer()->setSystemDate(1.256f);
	ctl->goPreRender();
	EXPECT_EQ(text(1380), "x");
	EXPECT_EQ(text(1381), "System date : 1.26 s");
}

// On screen the viewer waits for input while nothing moves: the editor's systems move while they
// play, not while stopped or paused (they keep their time); one opened as a shape plays by the
// scene's clock.
TEST_F(StartStopTest, OnlyPlayingSystemsKeepTheViewerDrawing)
{
	const VX3D::CParticleSystemManager& manager = VX3D::CVYXU::Scene->getParticleSystemManager();
	// The editor's systems are in the scene.
	ASSERT_GT(manager.getNumModels(), 0u);
	// Stopped comes both first and last, so it is checked on a fresh panel and again after systems
	// have played and paused.
	const std::pair<TState, bool> cases[] = {{TState::Stopped, false},   {TState::PlayingOne, true},
	                                         {TState::PausedOne, false}, {TState::PlayingAll, true},
	                                         {TState::PausedAll, false}, {TState::Stopped, false}};
	for (const auto& [state, plays] : cases)
	{
		// Stopping before each reach keeps its precondition, whichever state the round before
		// ended in.
		ctl->stop();
		reach(state);
		EXPECT_EQ(particleSystemsPlay(manager), plays) << int(state);
	}
	// With the editor's systems stopped, the shape loaded next is the only thing that can turn the
	// answer to true.
	ctl->stop();
	std::vector<std::string> shapes = {writeParticleSystem(Dir, "fx.ps", false)};
	ASSERT_TRUE(Viewer->loadMesh(shapes, ""));
	frameOnce();
	EXPECT_TRUE(particleSystemsPlay(manager));
}

TEST_F(StartStopTest, TheSpeedAppliesOnReleaseToEveryLoadedSystem)
{
	HWND slider = ::GetDlgItem(ctl->m_hWnd, 1198);
	EXPECT_EQ(::SendMessageA(slider, TBM_GETPOS, 0, 0), 100);
	::SendMessageA(slider, TBM_SETPOS, TRUE, 0);
	::SendMessageA(ctl->m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 0), LPARAM(slider));
	// The slider already stands at 0, but a drag in progress changes no ratio. The release then
	// applies 0 to both nodes, not just to the active one.
	EXPECT_EQ(ws->getNode(1)->getPSModel()->getEllapsedTimeRatio(), 1.f);
	::SendMessageA(ctl->m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), LPARAM(slider));
	EXPECT_EQ(ws->getNode(0)->getPSModel()->getEllapsedTimeRatio(), 0.f);
	EXPECT_EQ(ws->getNode(1)->getPSModel()->getEllapsedTimeRatio(), 0.f);
	ctl->start();
	// Starting must not put the speed back to 1.
	EXPECT_EQ(ws->getNode(0)->getPSModel()->getEllapsedTimeRatio(), 0.f);
}

// A right pane with a count range, as the located page has.
class CCountPage : public CWnd, public IAutoCountPage
{
public:
	// The log is held by reference and belongs to the test, so it has to outlive the page.
	explicit CCountPage(std::vector<bool>& calls) : Calls(calls) {}
	// Keeps every call in order, so a test can tell one call from two and "off then on" from "on".
	void enableMaxCountRange(bool enable) override { Calls.push_back(enable); }
	std::vector<bool>& Calls;
};

TEST_F(StartStopTest, PlayingRemovesTheTreesInstanceItemsAndStoppingRebuildsThem)
{
	CParticleTreeCtrl* tree = editor().getTree();
	// Goes down two levels, from the node to its locateds and from those to their children.
	// Children of other types, such as bound objects, are passed over.
	auto instances = [&](CParticleWorkspace::CNode* node)
	{
		int n = 0;
		for (HTREEITEM loc = tree->GetChildItem(tree->getTreeItem(node)); loc; loc = tree->GetNextSiblingItem(loc))
			for (HTREEITEM c = tree->GetChildItem(loc); c; c = tree->GetNextSiblingItem(c))
				n += tree->getNodeType(c)->Type == CParticleTreeCtrl::CNodeType::locatedInstance ? 1 : 0;
		return n;
	};
	// Checked before playing, so that the zeros below mean removed items and not a tree that never
	// had them.
	ASSERT_EQ(instances(ws->getNode(0)), 2);
	ctl->startMultiple();
	EXPECT_EQ(instances(ws->getNode(0)), 0);
	EXPECT_EQ(instances(ws->getNode(1)), 0);
	// A particle born while playing goes with the restored state.
	static_cast<VX3D::CPSLocated*>(ws->getNode(0)->getPSPointer()->getProcess(0))
	    ->newElement(CVector(5, 0, 0), CVector(0, 0, 1));
	ctl->stop();
	// Two and not three: the tree is rebuilt after the particles have been restored, so the one
	// born during play has no item.
	EXPECT_EQ(instances(ws->getNode(0)), 2);
	EXPECT_EQ(instances(ws->getNode(1)), 2);
}

TEST_F(StartStopTest, TheFourButtonsShowTheirOwnImages)
{
	// Equal handles fall together in the set, so a size of four proves that no two buttons share
	// an image. The null check is separate, since a single missing image would still count as one
	// distinct value.
	std::set<LRESULT> images;
	for (int id : {1071, 1072, 1073, 1074})
	{
		const LRESULT image = ::SendMessageA(::GetDlgItem(ctl->m_hWnd, id), BM_GETIMAGE, IMAGE_BITMAP, 0);
		EXPECT_NE(image, 0) << id;
		images.insert(image);
	}
	EXPECT_EQ(images.size(), 4u);
}

TEST_F(StartStopTest, EnableAutoCountAsksAndResetMarksTheCountStale)
{
	CParticleWorkspace::CNode* a = ws->getNode(0);
	HWND box = ::GetDlgItem(ctl->m_hWnd, 1378);
	HWND reset = ::GetDlgItem(ctl->m_hWnd, 1379);
	std::vector<bool> rangeCalls;
	auto* page = new CCountPage(rangeCalls);
	// The page gets a real window as a child of the editor before it is made the right pane.
	page->Create("STATIC", "", WS_CHILD, CRect(0, 0, 50, 50), &editor(), 0);
	editor().setRightPane(page);
	ctl->start();

	// Declined: stopped, the flag and the box stay off.
	Boxes.Answers.push_back(VXWIN::IdCancel);
	// The answer is queued before the click because the box is opened, and answered, during it.
	ASSERT_TRUE(VXUI::click(box));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Enable auto count ?");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Particle system editor");
	// Playing ends even though the question was declined, so the system is not left running after
	// a refusal.
	EXPECT_EQ(ctl->getState(), TState::Stopped);
	EXPECT_FALSE(a->getPSPointer()->getAutoCountFlag());
	EXPECT_EQ(::IsDlgButtonChecked(ctl->m_hWnd, 1378), BST_UNCHECKED);
	EXPECT_TRUE(rangeCalls.empty());

	// Accepted: on, stale, the reset waits for a full run, the page's range goes off.
	a->setModified(false);
	Boxes.Answers.push_back(VXWIN::IdOk);
	ASSERT_TRUE(VXUI::click(box));
	EXPECT_TRUE(a->getPSPointer()->getAutoCountFlag());
	EXPECT_TRUE(a->isAutoCountStale());
	EXPECT_TRUE(a->isModified());
	EXPECT_EQ(::IsDlgButtonChecked(ctl->m_hWnd, 1378), BST_CHECKED);
	EXPECT_FALSE(::IsWindowEnabled(reset));
	EXPECT_EQ(rangeCalls, std::vector<bool>{false});

	// A run measures the count again; the reset makes it stale once more.
	ctl->start();
	// Starting is enough to end the stale state and to enable the reset button. The reset then
	// stops the run as well as marking the count stale.
	EXPECT_FALSE(a->isAutoCountStale());
	EXPECT_TRUE(::IsWindowEnabled(reset));
	ASSERT_TRUE(VXUI::click(reset));
	EXPECT_EQ(ctl->getState(), TState::Stopped);
	EXPECT_TRUE(a->isAutoCountStale());

	// Unchecking asks nothing.
	ASSERT_TRUE(VXUI::click(box));
	// Still the two boxes from the declined and the accepted click. The page hears a second call,
	// true, which gives its range back.
	EXPECT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_FALSE(a->getPSPointer()->getAutoCountFlag());
	EXPECT_EQ(rangeCalls, (std::vector<bool>{false, true}));
	// The page is taken out of the editor before rangeCalls, which it writes to, goes out of
	// scope.
	editor().setRightPane(nullptr);
}

TEST_F(StartStopTest, TheWantedFacesReadOutFollowsTheCameraDistance)
{
	// Two dots wanted at the system, none from 300 on.
	VX3D::CParticleSystem* ps = ws->getNode(0)->getPSPointer();
	static_cast<VX3D::CPSLocated*>(ps->getProcess(0))->bind(new VX3D::CPSDot);
	// The dot was bound just before, so the count is brought up to date to include it.
	ps->updateWantedFaceCount();
	// The wanted count falls in a straight line with distance: at 150 of 300 it is 2 * (1 - 150 /
	// 300) = 1, and at 0 it is the full 2.
	ps->setMaxViewDist(300.f);
	VX3D::CCamera* camera = VX3D::CVYXU::Scene->getCam();
	ASSERT_TRUE(camera);
	camera->setTransformMode(VX3D::ITransformable::DirectMatrix);
	CMatrix at;
	at.setPos(CVector(0, 150, 0));
	// The camera is moved by its matrix alone, so the distance is all that changes between the
	// checks.
	camera->setMatrix(at);
	ctl->goPreRender();
	EXPECT_EQ(text(1382), "Num wanted faces :1");
	::SetDlgItemTextA(ctl->m_hWnd, 1382, "x");
	ctl->goPreRender();
	// Same distance, same count: the text is left alone until the camera moves.
	EXPECT_EQ(text(1382), "x");
	at.setPos(CVector(0, 0, 0));
	camera->setMatrix(at);
	ctl->goPreRender();
	EXPECT_EQ(text(1382), "Num wanted faces :2");
}

TEST_F(StartStopTest, LinkToSkeletonAndUnlinkWithTheirRefusals)
{
	HWND link = ::GetDlgItem(ctl->m_hWnd, 1387);
	HWND unlink = ::GetDlgItem(ctl->m_hWnd, 1388);
	// No skeleton is loaded yet, so the click ends in a message box and no bone dialog opens.
	// Unlinking is refused too, with a warning.
	ASSERT_TRUE(VXUI::click(link));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "No skeleton in scene. Can't select a bone");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
	ASSERT_TRUE(VXUI::click(unlink));
	ASSERT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_EQ(Boxes.Calls[1].Text, "Particle system not sticked to a bone.");
	EXPECT_EQ(Boxes.Calls[1].Caption, "WARNING");

	ASSERT_TRUE(loadSkeleton());
	CParticleWorkspace::CNode* a = ws->getNode(0);
	std::string title;
	// Cancelled: nothing changes.
	VXUI::scriptDialog(1003,
	                   [&](HWND d)
	                   {
		                   char buffer[128] = {};
		                   ::GetWindowTextA(d, buffer, sizeof(buffer));
		                   title = buffer;
		                   ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
	                   });
	ASSERT_TRUE(VXUI::click(link));
	EXPECT_EQ(title, "Choose bone to stick particle system");
	EXPECT_EQ(a->getParentSkel(), nullptr);
	VXUI::scriptDialog(1003,
	                   [](HWND d)
	                   {
		                   // Items count from 0, so index 1 is the second bone, "hand".
		                   VXUI::selectItem(::GetDlgItem(d, 1023), 1);
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	ASSERT_TRUE(VXUI::click(link));
	EXPECT_NE(a->getParentSkel(), nullptr);
	EXPECT_EQ(a->getParentBoneName(), "hand");
	// The label joins the skeleton's name and the bone's with a dot, and is emptied again by
	// unlinking.
	EXPECT_EQ(text(1409), a->getParentSkelName() + ".hand");
	ASSERT_TRUE(VXUI::click(unlink));
	EXPECT_EQ(a->getParentSkel(), nullptr);
	EXPECT_EQ(text(1409), "");
	// Once a skeleton is there, neither linking, cancelling nor unlinking opens a message box; the
	// two counted are the earlier refusals.
	EXPECT_EQ(Boxes.Calls.size(), 2u);
}

TEST_F(StartStopTest, TheTriggerAnimationIsChosenAmongEveryInstanceAndCleared)
{
	ASSERT_TRUE(loadSkeleton());
	CInstanceEntry* inst = Viewer->getInstance(0);
	// Added as "walk" then "idle", so the order in the dialog can only come from sorting.
	inst->AnimationSet.addAnimation("walk", new VX3D::CAnimation);
	inst->AnimationSet.addAnimation("idle", new VX3D::CAnimation);
	CParticleWorkspace::CNode* a = ws->getNode(0);
	std::vector<std::string> offered;
	VXUI::scriptDialog(1003,
	                   [&](HWND d)
	                   {
		                   // The list is read inside the callback, while the dialog still exists.
		                   HWND list = ::GetDlgItem(d, 1023);
		                   const int n = int(::SendMessageA(list, LB_GETCOUNT, 0, 0));
		                   for (int k = 0; k < n; ++k)
		                   {
			                   char buffer[64] = {};
			                   ::SendMessageA(list, LB_GETTEXT, WPARAM(k), LPARAM(buffer));
			                   offered.push_back(buffer);
		                   }
		                   // Index 1 of the sorted list is "walk", which is the name expected on
		                   // the node and in the label.
		                   VXUI::selectItem(list, 1);
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	ASSERT_TRUE(VXUI::click(::GetDlgItem(ctl->m_hWnd, 3404)));
	// Sorted byte-wise, without duplicates.
	EXPECT_EQ(offered, (std::vector<std::string>{"idle", "walk"}));
	EXPECT_EQ(a->getTriggerAnim(), "walk");
	EXPECT_EQ(text(3407), "walk");
	HWND clear = ::GetDlgItem(ctl->m_hWnd, 3406);
	EXPECT_TRUE(::IsWindowEnabled(clear));
	ASSERT_TRUE(VXUI::click(clear));
	EXPECT_EQ(a->getTriggerAnim(), "");
	EXPECT_EQ(text(3407), "");
}

TEST_F(StartStopTest, LinkPlayToScenePlayDrivesTheAnimationWindowAndTheSpeed)
{
	CAnimationDlg* anim = Viewer->_AnimationDlg;
	ASSERT_TRUE(anim);
	// The speed is first moved to 30, so that linking visibly puts the slider back to 100 and the
	// ratios back to 1.
	HWND slider = ::GetDlgItem(ctl->m_hWnd, 1198);
	::SendMessageA(slider, TBM_SETPOS, TRUE, 30);
	::SendMessageA(ctl->m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), LPARAM(slider));
	// Each value is set to differ from what linking must leave: frame 40 against the start frame
	// 15, playing against stopped, no loop against loop.
	anim->StartFrame = 15.f;
	anim->jumpToFrame(40.f);
	anim->Playing = 1;
	anim->Loop = 0;
	ctl->start();
	ASSERT_TRUE(VXUI::click(::GetDlgItem(ctl->m_hWnd, 1389)));
	EXPECT_EQ(ctl->getState(), TState::Stopped);
	// The window keeps time and not frames, so frame 15 is divided by the speed.
	EXPECT_FLOAT_EQ(anim->getCurrentTime(), 15.f / anim->Speed);
	EXPECT_EQ(anim->Playing, 0);
	EXPECT_EQ(anim->Loop, 1);
	EXPECT_FALSE(::IsWindowEnabled(slider));
	EXPECT_EQ(::SendMessageA(slider, TBM_GETPOS, 0, 0), 100);
	EXPECT_EQ(ws->getNode(1)->getPSModel()->getEllapsedTimeRatio(), 1.f);

	// Played with the scene: the first frame after the start does not restart anything.
	ctl->start();
	EXPECT_EQ(anim->Playing, 1);
	// Any restart would set this date back to 0, so finding 2 after the frame proves that there
	// was none.
	ws->getNode(0)->getPSPointer()->setSystemDate(2.f);
	ctl->goPreRender();
	EXPECT_EQ(ws->getNode(0)->getPSPointer()->getSystemDate(), 2.f);
	// The scene wrapped: the systems start again.
	anim->jumpToFrame(0.f);
	ctl->goPreRender();
	EXPECT_EQ(ws->getNode(0)->getPSPointer()->getSystemDate(), 0.f);
	EXPECT_EQ(running(), "r-");

	// A second click undoes the link and gives the speed slider back.
	ASSERT_TRUE(VXUI::click(::GetDlgItem(ctl->m_hWnd, 1389)));
	EXPECT_TRUE(::IsWindowEnabled(slider));
}

TEST_F(StartStopTest, RestickAllObjectsSticksEveryNodeToTheBoneItNames)
{
	ASSERT_TRUE(loadSkeleton());
	CParticleWorkspace::CNode* a = ws->getNode(0);
	// With a null skeleton only the names are stored: the node knows its bone "hand" and the
	// shape's file name, but has no parent yet.
	a->stickPSToSkeleton(nullptr, 0, Viewer->getInstance(0)->Saved.ShapeFilename, "hand");
	ASSERT_EQ(a->getParentSkel(), nullptr);
	ASSERT_TRUE(VXUI::click(::GetDlgItem(ctl->m_hWnd, 1410)));
	// The skeleton was found from the stored file name, and the parent is the very shape that the
	// instance shows.
	EXPECT_EQ(a->getParentSkel(), Viewer->getInstance(0)->TransformShape);
}

} // namespace

/*
 * Checks the particle editor's start/stop dialog on a workspace of two nodes, a and b, with a
 * active at first. The fixture loads both systems through the editor and keeps the workspace and
 * the dialog for the tests, which call the dialog's operations directly or send it slider
 * messages. Results are read from the dialog's state, from a string with one letter per node, and
 * from the models, message boxes and controls. Trigger animations and read-outs are brought up to
 * date by goPreRender(), so the tests about them call it by hand.
 */
#include <gtest/gtest.h>

#include "particle_editor_fixture.h"
#include "start_stop_particle_system.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/animation_playlist.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/particle_system_model.h"

using namespace VXMI;
using namespace VXMITEST;
using namespace VXMISC;

namespace
{

using TState = CStartStopParticleSystem::TState;

class StartStopTest : public CParticleEditorTest
{
protected:
	void SetUp() override
	{
		CParticleEditorTest::SetUp();
		open();
		writePS("a.ps", "a");
		writePS("b.ps", "b");
		// The workspace refers to the two system files, so they are written first.
		editor().loadWorkspace(writeWorkspace("w.pws", {"a.ps", "b.ps"}));
		ws = editor().getWorkspace();
		// The tests take nodes 0 and 1 without checking them, so both must be there and loaded.
		ASSERT_TRUE(ws && ws->getNumNode() == 2 && ws->getNode(0)->isLoaded() && ws->getNode(1)->isLoaded());
		ctl = editor().getStartStopDlg();
		ctl->changeActiveNode(ws->getNode(0));
	}
	void TearDown() override
	{
		// Playback ends while the workspace and its nodes still exist, ahead of the base class's
		// own teardown.
		ctl->stop();
		CParticleEditorTest::TearDown();
	}
	// Must be called with the dialog Stopped, since that case does nothing to get there. A paused
	// state is reached through its playing state, because pause() has no effect when stopped.
	void reach(TState s)
	{
		switch (s)
		{
		case TState::Stopped: break;
		case TState::PlayingOne: ctl->start(); break;
		case TState::PlayingAll: ctl->startMultiple(); break;
		case TState::PausedOne:
			ctl->start();
			ctl->pause();
			break;
		case TState::PausedAll:
			ctl->startMultiple();
			ctl->pause();
			break;
		}
		ASSERT_EQ(ctl->getState(), s);
	}
	// 'r' running with its clock on, 'p' running but paused, '-' not running; one per node.
	std::string running()
	{
		std::string out;
		for (uint32 k = 0; k < ws->getNumNode(); ++k)
		{
			CParticleWorkspace::CNode* n = ws->getNode(k);
			// The clock is looked at only for a running node. With a playing and b idle the result
			// is "r-"; once a node is removed the string is one character shorter.
			out += !CStartStopParticleSystem::isRunning(*n)                 ? '-'
			       : n->getPSModel()->isAutoGetEllapsedTimeEnabled() ? 'r'
			                                                         : 'p';
		}
		return out;
	}
	std::string text(int id)
	{
		char buffer[256] = {};
		::GetDlgItemTextA(ctl->m_hWnd, id, buffer, sizeof(buffer));
		return buffer;
	}
	// An emitter of the node's located that emits that same located.
	void makeLoop(CParticleWorkspace::CNode& node)
	{
		// The cast is unchecked: process 0 of the node's system has to be a located.
		VX3D::CPSLocated* loc = static_cast<VX3D::CPSLocated*>(node.getPSPointer()->getProcess(0));
		auto* emitter = new VX3D::CPSEmitterRectangle;
		emitter->setEmittedType(loc);
		loc->bind(emitter);
		// Makes sure the loop is really detected, or a later refusal to play would prove nothing.
		ASSERT_TRUE(node.getPSPointer()->findEmitterLoop());
	}

	CParticleWorkspace* ws = nullptr;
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
	// All 25 pairs of five states and five operations. For example, PausedAll then Start: reach()
	// leaves "pp", and start() plays the active node a and stops b, giving "r-" and not "rp".
	// Toggle resumes the kind of playback that was paused, one or all, and does nothing when
	// stopped.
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
		// Names the failing row by its enum values, as the checks are shared by the whole table;
		// op 4 is Toggle.
		SCOPED_TRACE(testing::Message() << "from " << int(c.From) << " op " << int(c.Do));
		reach(c.From);
		switch (c.Do)
		{
		case Start: ctl->start(); break;
		case StartAll: ctl->startMultiple(); break;
		case Stop: ctl->stop(); break;
		case Pause: ctl->pause(); break;
		case Toggle: ctl->toggle(); break;
		}
		EXPECT_EQ(ctl->getState(), c.To);
		EXPECT_EQ(running(), c.Running);
		const bool playing = c.To == TState::PlayingOne || c.To == TState::PlayingAll;
		// Control 1074 is enabled only while playing, 1072 in every state but Stopped, so a paused
		// state has the first off and the second on.
		EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(ctl->m_hWnd, 1074)) != 0, playing);
		EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(ctl->m_hWnd, 1072)) != 0, c.To != TState::Stopped);
		// Back to Stopped, where reach() for the next row has to begin.
		ctl->stop();
		EXPECT_EQ(running(), "--");
	}
}

TEST_F(StartStopTest, StopRestoresTheInitialStateAndChangingTheActiveNodePlaysTheNewOne)
{
	CParticleWorkspace::CNode* a = ws->getNode(0);
	ctl->start();
	// The date and the extra element are changed after start(), so stopping has something to undo:
	// the located goes from 2 elements to 3.
	a->getPSPointer()->setSystemDate(3.f);
	auto* loc = static_cast<VX3D::CPSLocated*>(a->getPSPointer()->getProcess(0));
	loc->newElement(CVector(9, 0, 0), CVector(0, 0, 1));
	EXPECT_EQ(loc->getSize(), 3u);
	// Changing the active node while playing stops a, which brings its located back to 2 elements,
	// and starts b in the same state.
	ctl->changeActiveNode(ws->getNode(1));
	EXPECT_EQ(ctl->getState(), TState::PlayingOne);
	EXPECT_EQ(running(), "-r");
	EXPECT_EQ(loc->getSize(), 2u);
	EXPECT_FALSE(a->getPSModel()->isAutoGetEllapsedTimeEnabled());
	// With no active node there is nothing to play, so playback stops.
	ctl->changeActiveNode(nullptr);
	EXPECT_EQ(ctl->getState(), TState::Stopped);
	EXPECT_EQ(running(), "--");
}

TEST_F(StartStopTest, ASystemWithAnEmitterLoopIsNeverPlayed)
{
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
	// Node a has no loop and is the active one, yet it does not run either: the refusal concerns
	// the whole list. The box count goes from 1 to 2, one warning for this call.
	ctl->startMultiple();
	EXPECT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_EQ(ctl->getState(), TState::Stopped);
	EXPECT_EQ(running(), "--");
}

TEST_F(StartStopTest, StartAllFollowsTheTriggerAnimationOfSlotZero)
{
	ASSERT_TRUE(loadSkeleton());
	CInstanceEntry* inst = Viewer->getInstance(0);
	const uint32 walk = inst->AnimationSet.addAnimation("walk", new VX3D::CAnimation);
	CParticleWorkspace::CNode* b = ws->getNode(1);
	b->setTriggerAnim("walk");
	ctl->startMultiple();
	// The trigger is compared with slot 0 here, so each change of the slot below needs a call
	// before its effect shows.
	ctl->goPreRender();
	// Listed, but waiting for its animation, and hidden meanwhile.
	EXPECT_EQ(running(), "r-");
	EXPECT_EQ(b->getPSModel()->getVisibility(), VX3D::CTransform::Hide);
	EXPECT_EQ(ws->getNode(0)->getPSModel()->getVisibility(), VX3D::CTransform::Show);

	inst->SlotPlaylist.setAnimation(0, walk);
	ctl->goPreRender();
	EXPECT_EQ(running(), "rr");
	EXPECT_TRUE(b->getPSModel()->hasActiveEmitters());
	// A date other than 0, so that the restart further down can be seen to reset it.
	b->getPSPointer()->setSystemDate(2.f);

	// The animation stops: no more emission, then stopped once no particle is left.
	inst->SlotPlaylist.setAnimation(0, VX3D::CAnimationPlaylist::empty);
	// Stopping takes two calls. This one only turns the emitters off, so b still runs; the next
	// finds no particle left and stops it.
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
	ctl->goPreRender();
	ctl->pause();
	ctl->stop();
	EXPECT_EQ(ctl->getState(), TState::Stopped);
	// One character, as only node a remains in the workspace.
	EXPECT_EQ(running(), "-");
}

TEST_F(StartStopTest, ReadOutsAreRewrittenOnlyOnChange)
{
	// The located holds no particle, only an emitter.
	ctl->start();
	ctl->goPreRender();
	EXPECT_EQ(text(1380), "Num particles : 0 / 0");
	EXPECT_EQ(text(1381), "System date : 0.00 s");
	::SetDlgItemTextA(ctl->m_hWnd, 1380, "x");
	::SetDlgItemTextA(ctl->m_hWnd, 1381, "y");
	// Neither value has changed since the last call, so the marker texts "x" and "y" must survive;
	// a rewrite would replace them.
	ctl->goPreRender();
	EXPECT_EQ(text(1380), "x");
	EXPECT_EQ(text(1381), "y");
	// Only the date changes: 1.256 is shown rounded to two decimals as 1.26, while the particle
	// count stays 0 / 0 and its "x" is kept.
	ws->getNode(0)->getPSPointer()->setSystemDate(1.256f);
	ctl->goPreRender();
	EXPECT_EQ(text(1380), "x");
	EXPECT_EQ(text(1381), "System date : 1.26 s");
}

TEST_F(StartStopTest, TheSpeedAppliesOnReleaseToEveryLoadedSystem)
{
	HWND slider = ::GetDlgItem(ctl->m_hWnd, 1198);
	EXPECT_EQ(::SendMessageA(slider, TBM_GETPOS, 0, 0), 100);
	::SendMessageA(slider, TBM_SETPOS, TRUE, 0);
	::SendMessageA(ctl->m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 0), LPARAM(slider));
	// TBM_SETPOS does not notify the parent, so the scroll messages are sent by hand. While the
	// thumb is still tracked the ratio keeps its value of 1.
	EXPECT_EQ(ws->getNode(1)->getPSModel()->getEllapsedTimeRatio(), 1.f);
	::SendMessageA(ctl->m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), LPARAM(slider));
	// The end of tracking applies position 0 as ratio 0 to both systems, though neither is
	// playing.
	EXPECT_EQ(ws->getNode(0)->getPSModel()->getEllapsedTimeRatio(), 0.f);
	EXPECT_EQ(ws->getNode(1)->getPSModel()->getEllapsedTimeRatio(), 0.f);
	// Starting must keep the chosen speed and not put the ratio back to 1.
	ctl->start();
	EXPECT_EQ(ws->getNode(0)->getPSModel()->getEllapsedTimeRatio(), 0.f);
}

} // namespace

// The particle editor's pages of a system, a located group, a force or a zone.
#include <gtest/gtest.h>

#include <set>

#include "collision_zone_dlg.h"
#include "direction_attr.h"
#include "located_properties.h"
#include "start_stop_particle_system.h"
#include "located_target_dlg.h"
#include "lb_extern_id_dlg.h"
#include "particle_editor_fixture.h"
#include "particle_pages.h"
#include "particle_system_edit.h"
#include "particle_tree_ctrl.h"
#include "system_popups.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/3d/ps_zone.h"
#include "frame_delay_dlg.h"

using namespace VXMI;
using namespace VXMITEST;
using namespace VXMISC;

namespace
{

// Common ground for the page tests: it keeps node 0 of the two-system workspace and that node's
// particle system. Tests work the pages through their window controls, by dialog id, then check
// three things: the value in the particle system, the node's modified flag and the message boxes
// recorded in Boxes.
class ParticlePagesTest : public CTwoSystemsTest
{
protected:
	void SetUp() override
	{
		CTwoSystemsTest::SetUp();
		// A fatal failure in the base SetUp ends that function alone, so it has to be tested here;
		// without this return the next lines would use a workspace that may not have been made.
		if (HasFatalFailure())
			return;
		node = ws->getNode(0);
		ps = node->getPSPointer();
		// Start from an unmarked node, so that a mark seen in a test comes from the page and not
		// from the setup.
		node->setModified(false);
		editor().ShowWindow(SW_SHOW);
	}
	void TearDown() override
	{
		// The page goes first, while the node and the system it edits still exist; the base class
		// takes those down afterwards.
		editor().setRightPane(nullptr);
		CTwoSystemsTest::TearDown();
	}
	// The page of the node's system, shown as the right pane.
	CParticleSystemEdit& systemPage(CParticleWorkspace::CNode* n = nullptr)
	{
		// Without an argument the page is built for the fixture's node. The new page replaces the
		// right pane, and the old page is destroyed with it, so a reference from an earlier call
		// must not be used after another call.
		CWnd* page = createSystemPage(n ? n : node, editor().getTree(), &editor());
		editor().setRightPane(page);
		return *dynamic_cast<CParticleSystemEdit*>(page);
	}
	static HWND item(CWnd& w, int id) { return ::GetDlgItem(w.m_hWnd, id); }
	static bool enabled(CWnd& w, int id) { return VXUI::state(item(w, id)).Enabled; }
	static bool isChecked(CWnd& w, int id) { return VXUI::state(item(w, id)).Check == BST_CHECKED; }
	static std::string text(CWnd& w, int id) { return VXUI::state(item(w, id)).Text; }
	// A value typed in a range editor and applied with its Update button.
	static void enter(CEditableRange& range, const std::string& value)
	{
		VXUI::typeText(item(range, 1054), value);
		// A failed ASSERT leaves this helper and not the calling test, which goes on to its own
		// checks.
		ASSERT_TRUE(VXUI::click(item(range, 1053)));
	}
	// Gives the text of the latest box, or an empty string when none has been shown. An older
	// refusal stays the latest box after an accepted entry, so tests that expect silence compare
	// the number of calls instead.
	std::string lastBox() const { return Boxes.Calls.empty() ? std::string() : Boxes.Calls.back().Text; }
	std::string lastTitle() const { return Boxes.Calls.empty() ? std::string() : Boxes.Calls.back().Caption; }
	// The first process of the system is the fixture's own group. Groups attached later come after
	// it, so index 0 keeps meaning this one.
	VX3D::CPSLocated* located() { return static_cast<VX3D::CPSLocated*>(ps->getProcess(0)); }
	// The fixture's system lasts forever (its group lives forever and emits for ever); a finite life
	// makes it end.
	void makeFinite() { located()->setInitialLife(1.f); }

	CParticleWorkspace::CNode* node = nullptr;
	VX3D::CParticleSystem* ps = nullptr;
};

} // namespace

// System page -----------------------------------------------------------------------------------

TEST_F(ParticlePagesTest, SystemRangesKeepTheirBoundsAndOnlyTheStoredSettingsMarkTheNode)
{
	// These starting values differ from every value typed below. The refused rows expect them back
	// unchanged: 0.5 for the ratio, and 0.03 and 2 for the integration settings on the next line.
	ps->setLODRatio(0.5f);
	ps->setAccurateIntegrationParams(0.03f, 2, true, false);
	CParticleSystemEdit& page = systemPage();
	// The 0 here is the low end of the slider and not an accepted value: the rows below show that
	// a typed 0 is refused with "value too low".
	EXPECT_EQ(page.getMaxIntegrationStepsDlg()->getMinRange(), 0u);
	EXPECT_EQ(page.getMaxIntegrationStepsDlg()->getMaxRange(), 4u);
	// The index counts from 0 and the name from A, so index 2 is C.
	EXPECT_EQ(page.getUserParamDlg(2)->getRangeId(), "USER PARAM C");
	// The rows run in order and share one system, so each builds on the row before. For the ratio,
	// "1" and "0" are refused and leave the starting 0.5, then "0.25" is accepted and stays for
	// the slider checks at the end. Refused rows must therefore stand before the accepted row of
	// the same range.
	struct
	{
		CEditableRange* Range;
		const char* Text;
		const char* Refusal; // null: accepted
		std::function<float()> Value;
		float Expected;
	} cases[] = {
	    {page.getLODRatioDlg(), "1", "value too high", [&] { return ps->getLODRatio(); }, 0.5f},
	    {page.getLODRatioDlg(), "0", "value too low", [&] { return ps->getLODRatio(); }, 0.5f},
	    {page.getLODRatioDlg(), "0.25", nullptr, [&] { return ps->getLODRatio(); }, 0.25f},
	    {page.getMaxIntegrationStepsDlg(), "0", "value too low", [&] { return float(ps->getMaxNbIntegrations()); },
	     2.f},
	    {page.getMaxIntegrationStepsDlg(), "3", nullptr, [&] { return float(ps->getMaxNbIntegrations()); }, 3.f},
	    {page.getTimeThresholdDlg(), "0", "value too low", [&] { return ps->getTimeTheshold(); }, 0.03f},
	    {page.getTimeThresholdDlg(), "0.05", nullptr, [&] { return ps->getTimeTheshold(); }, 0.05f},
	    {page.getMaxViewDistDlg(), "0", "value too low", [&] { return ps->getMaxViewDist(); }, 300.f},
	    {page.getMaxViewDistDlg(), "50", nullptr, [&] { return ps->getMaxViewDist(); }, 50.f},
	    {page.getUserParamDlg(1), "1.5", "value too high", [&] { return ps->getUserParam(1); }, 0.f},
	    {page.getUserParamDlg(1), "1", nullptr, [&] { return ps->getUserParam(1); }, 1.f},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Text);
		SCOPED_TRACE(c.Range->getRangeId());
		node->setModified(false);
		// The number of boxes before the entry. An accepted entry is recognised by this number
		// staying the same, because the text of the last box may still be that of an earlier
		// refusal.
		const size_t boxes = Boxes.Calls.size();
		enter(*c.Range, c.Text);
		EXPECT_EQ(c.Value(), c.Expected);
		if (c.Refusal)
		{
			EXPECT_EQ(lastBox(), c.Refusal);
		}
		else
		{
			EXPECT_EQ(Boxes.Calls.size(), boxes);
		}
		// The user parameters are not saved with the system: nothing to mark.
		const bool stored = c.Range->getRangeId().rfind("USER PARAM", 0) != 0;
		// The mark needs both: a range whose value is stored with the system, and an accepted
		// entry. A refused "1" for the ratio leaves the node unmarked, and so does an accepted "1"
		// for a user parameter.
		EXPECT_EQ(node->isModified(), stored && !c.Refusal);
	}
	// The time threshold and the steps keep the other integration settings.
	EXPECT_TRUE(ps->getMotionSlowDown());
	EXPECT_FALSE(ps->getForceLifeTimeUpdate());
	// The sliders' low ends are not given to the system.
	for (CEditableRange* range : {static_cast<CEditableRange*>(page.getLODRatioDlg()),
	                              static_cast<CEditableRange*>(page.getMaxIntegrationStepsDlg()),
	                              static_cast<CEditableRange*>(page.getMaxViewDistDlg())})
		ASSERT_TRUE(VXUI::scroll(item(*range, 1050), SB_THUMBPOSITION, 0));
	// Still the values of the last accepted rows, 0.25, 3 and 50, although the three sliders now
	// stand at 0.
	EXPECT_EQ(ps->getLODRatio(), 0.25f);
	EXPECT_EQ(ps->getMaxNbIntegrations(), 3u);
	EXPECT_EQ(ps->getMaxViewDist(), 50.f);
	// Position 50 is taken and gives 0.5, which shows that the slider does write to the system and
	// that its low end above was held back on purpose.
	ASSERT_TRUE(VXUI::scroll(item(*page.getLODRatioDlg(), 1050), SB_THUMBPOSITION, 50));
	EXPECT_EQ(ps->getLODRatio(), 0.5f);
}

// Walks the bounding box controls through three states: box computed by the system, precomputed
// with automatic growth, and precomputed with hand edits. Each state enables a different set of
// controls, and the test ends back in the first one.
TEST_F(ParticlePagesTest, PrecomputedBoxGrowsAutomaticallyAndItsEditsApplyOnReturn)
{
	CParticleSystemEdit& page = systemPage();
	ASSERT_TRUE(ps->getAutoComputeBBox());
	for (int id : {1153, 1158, 1159, 1376, 1377})
		EXPECT_FALSE(enabled(page, id)) << id;
	// To a precomputed box: automatic growth from a fresh start.
	CAABBox start;
	// The half sizes differ on each axis, so an edit wired to the wrong axis would show up.
	start.setCenter(CVector(0, 0, 0));
	start.setHalfSize(CVector(1, 2, 4));
	ASSERT_TRUE(VXUI::click(item(page, 1157)));
	EXPECT_FALSE(ps->getAutoComputeBBox());
	// Set after the switch to a precomputed box, so that the scaling below starts from known sizes
	// whatever box the switch left behind.
	ps->setPrecomputedBBox(start);
	EXPECT_TRUE(editor().getAutoBBox());
	EXPECT_TRUE(isChecked(page, 1376));
	EXPECT_TRUE(node->isModified());
	for (int id : {1153, 1154, 1155})
	{
		EXPECT_FALSE(enabled(page, id));
		EXPECT_EQ(text(page, id), "");
	}
	EXPECT_TRUE(enabled(page, 1377));
	ASSERT_TRUE(VXUI::click(item(page, 1158)));
	// The first button enlarges the box by a tenth: 4 * 1.1 = 4.4. The second then takes a tenth
	// off the result, 4.4 * 0.9 = 3.96, so the two do not cancel out and 4 does not come back.
	EXPECT_FLOAT_EQ(ps->getPrecomputedBBox().getHalfSize().z, 4.4f);
	ASSERT_TRUE(VXUI::click(item(page, 1159)));
	EXPECT_FLOAT_EQ(ps->getPrecomputedBBox().getHalfSize().z, 4.4f * 0.9f);
	// "Auto" off: the edits show the half sizes and take a value on Return only.
	ps->setPrecomputedBBox(start);
	ASSERT_TRUE(VXUI::click(item(page, 1376)));
	EXPECT_FALSE(editor().getAutoBBox());
	EXPECT_FALSE(enabled(page, 1377));
	EXPECT_EQ(text(page, 1153), "1");
	EXPECT_EQ(text(page, 1155), "4");
	node->setModified(false);
	VXUI::typeText(item(page, 1154), "2.5");
	// Typing alone has changed neither the box nor the node's mark; y is still the 2 of the
	// starting box until Return is pressed.
	EXPECT_EQ(ps->getPrecomputedBBox().getHalfSize().y, 2.f);
	EXPECT_FALSE(node->isModified());
	ASSERT_TRUE(VXUI::pressEnter(item(page, 1154)));
	EXPECT_EQ(ps->getPrecomputedBBox().getHalfSize(), CVector(1, 2.5f, 4));
	EXPECT_EQ(text(page, 1154), "2.5");
	EXPECT_TRUE(node->isModified());
	// A refused entry leaves the box and still marks the node.
	node->setModified(false);
	VXUI::typeText(item(page, 1153), "wide");
	ASSERT_TRUE(VXUI::pressEnter(item(page, 1153)));
	EXPECT_EQ(lastBox(), "Invalid entry");
	EXPECT_EQ(lastTitle(), "error");
	EXPECT_EQ(ps->getPrecomputedBBox().getHalfSize(), CVector(1, 2.5f, 4));
	EXPECT_TRUE(node->isModified());
	// Back to a computed box: no automatic growth.
	ASSERT_TRUE(VXUI::click(item(page, 1376)));
	// Growth was switched on again just before this click. Only so can the checks that follow show
	// that going back to a computed box clears it, both in the editor and in its check box.
	ASSERT_TRUE(VXUI::click(item(page, 1157)));
	EXPECT_TRUE(ps->getAutoComputeBBox());
	EXPECT_FALSE(editor().getAutoBBox());
	EXPECT_FALSE(isChecked(page, 1376));
}

TEST_F(ParticlePagesTest, LifeControlsFollowTheUserDefinedPreset)
{
	// The preset picked at the end of this test is refused for a system that never ends, so the
	// group gets a finite life first.
	makeFinite();
	ps->applyPresetBehaviour(VX3D::CParticleSystem::EnvironmentFX);
	CParticleSystemEdit& page = systemPage();
	const int lifeControls[] = {1160, 1162, 1070, 1323, 1149, 1366};
	EXPECT_EQ(VXUI::state(item(page, 1324)).Items.size(), 10u);
	EXPECT_EQ(VXUI::state(item(page, 1324)).CurSel, 0);
	for (int id : lifeControls)
		EXPECT_FALSE(enabled(page, id)) << id;
	ASSERT_TRUE(VXUI::selectItem(item(page, 1324), VX3D::CParticleSystem::UserBehaviour));
	for (int id : lifeControls)
		EXPECT_TRUE(enabled(page, id)) << id;
	// Each change keeps the preset on "User defined".
	ASSERT_TRUE(VXUI::click(item(page, 1160)));
	EXPECT_TRUE(ps->getDestroyModelWhenOutOfRange());
	ASSERT_TRUE(VXUI::selectItem(item(page, 1070), 2));
	EXPECT_EQ(ps->getDestroyCondition(), VX3D::CParticleSystem::noMoreParticlesAndEmitters);
	// With a destroy condition chosen, the automatic delay box becomes available; it has nothing
	// to act on while there is no condition.
	EXPECT_TRUE(enabled(page, 1373));
	ASSERT_TRUE(VXUI::selectItem(item(page, 1323), 2));
	EXPECT_EQ(ps->getAnimType(), VX3D::CParticleSystem::AnimAlways);
	ASSERT_TRUE(VXUI::click(item(page, 1149)));
	EXPECT_TRUE(ps->getForceLifeTimeUpdate());
	ASSERT_TRUE(VXUI::click(item(page, 1162)));
	EXPECT_TRUE(ps->getReleaseRscWhenHidden());
	// Releasing the resources when hidden locks the animation type list. This click has to come
	// after the list was used above, or the selection there would meet a disabled control.
	EXPECT_FALSE(enabled(page, 1323));
	EXPECT_EQ(ps->getBehaviourType(), uint32(VX3D::CParticleSystem::UserBehaviour));
	EXPECT_EQ(VXUI::state(item(page, 1324)).CurSel, VX3D::CParticleSystem::UserBehaviour);
	// A preset sets them all and locks them again.
	ASSERT_TRUE(VXUI::selectItem(item(page, 1324), VX3D::CParticleSystem::SpellFX));
	EXPECT_EQ(ps->getBehaviourType(), uint32(VX3D::CParticleSystem::SpellFX));
	EXPECT_TRUE(ps->getBypassMaxNumIntegrationSteps());
	EXPECT_TRUE(isChecked(page, 1366));
	// The preset turned on the bypass of the step limit, so the editor of that limit is locked
	// although it is not one of the life controls in the array.
	EXPECT_FALSE(enabled(*page.getMaxIntegrationStepsDlg(), 1054));
	for (int id : lifeControls)
		EXPECT_FALSE(enabled(page, id)) << id;
}

// A preset number past the listed ones (kept from a file) stores only its number, as "User
// defined" does: no line selected, its settings editable, the number kept until one changes.
TEST_F(ParticlePagesTest, AnUnlistedPresetLeavesTheLifeControlsEditable)
{
	makeFinite();
	const int lifeControls[] = {1160, 1162, 1070, 1323, 1149, 1366};
	// Each life control, "Bypass max steps" among them, turns it into "User defined".
	for (uint32 preset : {10u, 12u})
		for (int clicked : {1160, 1366})
		{
			SCOPED_TRACE(testing::Message() << preset << ", control " << clicked);
			// The pass that clicks 1366 leaves the bypass on. Clearing it here gives every pass
			// the same start, so the click always switches in the same direction.
			ps->setBypassMaxNumIntegrationSteps(false);
			ps->applyPresetBehaviour(preset);
			CParticleSystemEdit& page = systemPage();
			// -1 is the combo box's value for no selection.
			EXPECT_EQ(VXUI::state(item(page, 1324)).CurSel, -1);
			for (int id : lifeControls)
				EXPECT_TRUE(enabled(page, id)) << id;
			// Building the page must not rewrite the stored number; it changes with the first edit
			// and not because the user looked at the system.
			EXPECT_EQ(ps->getBehaviourType(), preset);
			ASSERT_TRUE(VXUI::click(item(page, clicked)));
			EXPECT_EQ(ps->getBehaviourType(), uint32(VX3D::CParticleSystem::UserBehaviour));
			EXPECT_EQ(VXUI::state(item(page, 1324)).CurSel, VX3D::CParticleSystem::UserBehaviour);
			for (int id : lifeControls)
				EXPECT_TRUE(enabled(page, id)) << id;
		}
	// Picking a preset replaces the number too.
	ps->applyPresetBehaviour(11);
	CParticleSystemEdit& page = systemPage();
	ASSERT_TRUE(VXUI::selectItem(item(page, 1324), VX3D::CParticleSystem::GroundFX));
	EXPECT_EQ(ps->getBehaviourType(), uint32(VX3D::CParticleSystem::GroundFX));
	for (int id : lifeControls)
		EXPECT_FALSE(enabled(page, id)) << id;
}

// Covers the two reasons for refusing a finite duration setting: a group that lives and emits
// without end, and a chain of emitters that feeds itself. Each refusal must name the emitter at
// fault, keep the stored setting and put the control back to what is stored.
TEST_F(ParticlePagesTest, FiniteDurationSettingsAreRefusedForEndlessSystems)
{
	// The fixture's group lives forever and emits forever: the emitter is named.
	{
		CParticleSystemEdit& page = systemPage();
		ASSERT_TRUE(VXUI::selectItem(item(page, 1324), VX3D::CParticleSystem::SpellFX));
		EXPECT_EQ(lastTitle(), "Error");
		EXPECT_NE(lastBox().find("doesn't create a loop in the system :" + located()->getBoundObject(0)->getName()),
		          std::string::npos)
		    << lastBox();
		// The list has already moved to the refused line by the time the preset is turned down, so
		// the page has to set it back to the preset still in force.
		EXPECT_EQ(VXUI::state(item(page, 1324)).CurSel, int(ps->getBehaviourType()));
		EXPECT_NE(ps->getBehaviourType(), uint32(VX3D::CParticleSystem::SpellFX));
		EXPECT_FALSE(node->isModified());
		ASSERT_TRUE(VXUI::selectItem(item(page, 1324), VX3D::CParticleSystem::UserBehaviour));
		// The bypass box is locked under a listed preset, so "User defined" was picked first to
		// reach it. That choice is not what is being tested, hence the flag is cleared again
		// before the click.
		node->setModified(false);
		ASSERT_TRUE(VXUI::click(item(page, 1366)));
		EXPECT_EQ(lastBox(), "The system must have a finite duration for this setting! Please check that.");
		EXPECT_EQ(lastTitle(), "error");
		EXPECT_FALSE(ps->getBypassMaxNumIntegrationSteps());
		EXPECT_FALSE(isChecked(page, 1366));
		EXPECT_FALSE(node->isModified());
	}
	// A loop of emitters of finite groups: the looping emitter is named.
	makeFinite();
	// The first group is finite by now, so the loop is what remains to be refused. This group's
	// emitter emits the same group: every particle lives just 1 second, but each one leaves new
	// ones that emit in turn, and the system as a whole has no end.
	auto* loopLoc = new VX3D::CPSLocated;
	loopLoc->setName("echo");
	loopLoc->setInitialLife(1.f);
	auto* loop = new VX3D::CPSEmitterOmni;
	loop->setName("looping emitter");
	loopLoc->bind(loop);
	ASSERT_TRUE(loop->setEmittedType(loopLoc));
	ASSERT_TRUE(ps->attach(loopLoc));
	CParticleSystemEdit& page = systemPage();
	ASSERT_TRUE(VXUI::selectItem(item(page, 1324), VX3D::CParticleSystem::SpawnedEnvironmentFX));
	EXPECT_NE(lastBox().find(":looping emitter"), std::string::npos) << lastBox();
	EXPECT_NE(ps->getBehaviourType(), uint32(VX3D::CParticleSystem::SpawnedEnvironmentFX));
}

// The lock belongs to the frame delay dialog, which all pages share, so a page must read it when
// it is built. A caption that always began as "Lock" would be wrong on the second page, and its
// click would do the opposite of what it says.
TEST_F(ParticlePagesTest, LockCaptionShowsTheFrameDelayLockOnEveryPage)
{
	CParticleSystemEdit& page = systemPage();
	ASSERT_TRUE(VXUI::click(item(page, 1385)));
	ASSERT_TRUE(Viewer->_ChooseFrameDelayDlg->isLocked());
	// Still locked when another system's page shows: its button offers to unlock, and does.
	CParticleSystemEdit& other = systemPage(ws->getNode(1));
	EXPECT_EQ(text(other, 1385), "Unlock");
	ASSERT_TRUE(VXUI::click(item(other, 1385)));
	EXPECT_FALSE(Viewer->_ChooseFrameDelayDlg->isLocked());
	EXPECT_EQ(text(other, 1385), "Lock");
	EXPECT_EQ(text(systemPage(), 1385), "Lock");
}

// The wrappers that pass values between the ranges and the system are static members of the page
// class, so building a page points them at its system for all pages. An edit made on the older
// page then writes to the newer page's system, and this test holds that down.
TEST_F(ParticlePagesTest, TheSharedWrappersServeTheLastPageBuilt)
{
	CParticleWorkspace::CNode* other = ws->getNode(1);
	VX3D::CParticleSystem* second = other->getPSPointer();
	ps->setLODRatio(0.5f);
	second->setLODRatio(0.5f);
	CParticleSystemEdit& first = systemPage();
	CEditableRange* firstRatio = first.getLODRatioDlg();
	// Made by hand and not through systemPage(), which would replace the right pane and destroy
	// the first page, whose ratio editor is still needed below.
	auto* page2 = new CParticleSystemEdit(other, editor().getTree());
	page2->init(&editor());
	EXPECT_EQ(CParticleSystemEdit::LODRatioWrapper.PS, second);
	EXPECT_EQ(CParticleSystemEdit::UserParamWrapper[3].PS, second);
	EXPECT_EQ(CParticleSystemEdit::UserParamWrapper[3].Index, 3u);
	enter(*firstRatio, "0.75");
	// Typed on the first page, yet the 0.75 arrives in the second system; the first keeps its 0.5.
	EXPECT_EQ(second->getLODRatio(), 0.75f);
	EXPECT_EQ(ps->getLODRatio(), 0.5f);
	// This page was not handed to the right pane, so the test has to delete it itself.
	delete page2;
}

TEST_F(ParticlePagesTest, SystemSwitchesAndPopups)
{
	makeFinite();
	ps->enableAutoLOD(false);
	CParticleSystemEdit& page = systemPage();
	// Load balancing off asks first; Cancel keeps it on but still marks.
	ASSERT_TRUE(ps->isLoadBalancingEnabled());
	// The answer is queued before the click because the question is asked and answered while the
	// click is being handled.
	Boxes.Answers = {IDCANCEL};
	ASSERT_TRUE(VXUI::click(item(page, 1360)));
	EXPECT_EQ(lastTitle(), "Load balancing on/off");
	EXPECT_TRUE(ps->isLoadBalancingEnabled());
	EXPECT_TRUE(isChecked(page, 1360));
	EXPECT_TRUE(node->isModified());
	Boxes.Answers = {IDOK};
	ASSERT_TRUE(VXUI::click(item(page, 1360)));
	EXPECT_FALSE(ps->isLoadBalancingEnabled());
	// Accurate integration off disables its three editors.
	ASSERT_TRUE(VXUI::click(item(page, 1055)));
	EXPECT_FALSE(ps->isAccurateIntegrationEnabled());
	EXPECT_FALSE(enabled(page, 1148));
	EXPECT_FALSE(enabled(*page.getTimeThresholdDlg(), 1054));
	EXPECT_FALSE(enabled(*page.getMaxIntegrationStepsDlg(), 1054));
	ASSERT_TRUE(VXUI::click(item(page, 1055)));
	EXPECT_TRUE(enabled(*page.getMaxIntegrationStepsDlg(), 1054));
	// "Lock" follows the frame delay's lock and marks nothing.
	node->setModified(false);
	ASSERT_TRUE(VXUI::click(item(page, 1385)));
	EXPECT_TRUE(Viewer->_ChooseFrameDelayDlg->isLocked());
	EXPECT_EQ(text(page, 1385), "Unlock");
	ASSERT_TRUE(VXUI::click(item(page, 1385)));
	EXPECT_EQ(text(page, 1385), "Lock");
	EXPECT_FALSE(node->isModified());
	// A global value for user parameter 2, marked even when the name dialog is cancelled.
	VXUI::scriptDialog(1085,
	                   [](HWND dlg)
	                   {
		                   ::SetDlgItemTextA(dlg, 1176, "wind");
		                   ::SendMessageA(dlg, WM_COMMAND, IDOK, 0);
	                   });
	ASSERT_TRUE(VXUI::click(item(page, 1362)));
	// The second user parameter has index 1 in the system. The dialog handler was set up before
	// the click, which returns after the dialog has closed, so the name can be read straight away.
	EXPECT_EQ(ps->getGlobalValueName(1), "wind");
	EXPECT_TRUE(node->isModified());
	// The global colour: a white to black gradient, removed again leaving white.
	EXPECT_FALSE(enabled(page, 1331));
	ASSERT_TRUE(VXUI::click(item(page, 1330)));
	auto* gradient = dynamic_cast<VX3D::CPSColorGradient*>(ps->getColorAttenuationScheme());
	ASSERT_NE(gradient, nullptr);
	EXPECT_TRUE(enabled(page, 1331));
	ASSERT_TRUE(VXUI::click(item(page, 1331)));
	ASSERT_NE(page.getGlobalColorDlg(), nullptr);
	// Both buttons stay locked while the gradient's popup is open. If the first one still worked,
	// the gradient could be removed while its editor was using it.
	EXPECT_FALSE(enabled(page, 1330));
	EXPECT_FALSE(enabled(page, 1331));
	ASSERT_TRUE(VXUI::closeBox(page.getGlobalColorDlg()->m_hWnd));
	EXPECT_EQ(page.getGlobalColorDlg(), nullptr);
	EXPECT_TRUE(enabled(page, 1330));
	ASSERT_TRUE(VXUI::click(item(page, 1330)));
	EXPECT_EQ(ps->getColorAttenuationScheme(), nullptr);
	// A system without a colour scheme supplies the colour to compare with. Comparing the global
	// colour itself shows that removing the gradient did not leave its last colour behind.
	VX3D::CParticleSystem plain;
	plain.updateGlobalColor(0.f);
	EXPECT_EQ(ps->getGlobalColor(), plain.getGlobalColor());
	// Auto-LOD's settings popup locks its three controls until it closes.
	EXPECT_FALSE(enabled(page, 1327));
	ASSERT_TRUE(VXUI::click(item(page, 1326)));
	EXPECT_TRUE(ps->isAutoLODEnabled());
	ASSERT_TRUE(VXUI::click(item(page, 1327)));
	ASSERT_NE(page.getAutoLODDlg(), nullptr);
	for (int id : {1325, 1326, 1327})
		EXPECT_FALSE(enabled(page, id));
	ASSERT_TRUE(VXUI::closeBox(page.getAutoLODDlg()->m_hWnd));
	EXPECT_EQ(page.getAutoLODDlg(), nullptr);
	for (int id : {1325, 1326, 1327})
		EXPECT_TRUE(enabled(page, id));
	// An open popup goes with the page.
	ASSERT_TRUE(VXUI::click(item(page, 1327)));
	editor().setRightPane(nullptr);
	// The popup is searched for by its title, as the page that could have returned it no longer
	// exists.
	EXPECT_EQ(VXUI::findWindow(VXUI::KindDialog, "Auto LOD"), nullptr);
}

// The delay edit is open when two things hold: a destroy condition is chosen and the automatic
// delay is off. The test starts with no condition, chooses one, then turns the automatic delay on,
// and sees the edit locked, opened and locked again.
TEST_F(ParticlePagesTest, DestructionDelayFollowsItsConditionAndAutoFlag)
{
	makeFinite();
	ps->applyPresetBehaviour(VX3D::CParticleSystem::UserBehaviour);
	ps->setDestroyCondition(VX3D::CParticleSystem::none);
	ps->setAutoComputeDelayBeforeDeathConditionTest(false);
	ps->setDelayBeforeDeathConditionTest(2.f);
	CParticleSystemEdit& page = systemPage();
	EXPECT_FALSE(enabled(page, 1373));
	EXPECT_FALSE(enabled(page, 1161));
	EXPECT_EQ(text(page, 1161), "2");
	ASSERT_TRUE(VXUI::selectItem(item(page, 1070), 1));
	EXPECT_TRUE(enabled(page, 1373));
	EXPECT_TRUE(enabled(page, 1161));
	node->setModified(false);
	VXUI::typeText(item(page, 1161), "2");
	// The typed text equals the stored 2 seconds, so nothing counts as changed.
	EXPECT_FALSE(node->isModified());
	VXUI::typeText(item(page, 1161), "3.5s");
	// Unlike the box sizes, the delay is taken while it is typed, without Return. Reading stops at
	// the first character that is no part of the number: "3.5s" gives 3.5, while "soon" holds no
	// number and leaves the delay alone.
	EXPECT_EQ(ps->getDestroyDelay(), 3.5f);
	EXPECT_TRUE(node->isModified());
	VXUI::typeText(item(page, 1161), "soon");
	EXPECT_EQ(ps->getDestroyDelay(), 3.5f);
	ASSERT_TRUE(VXUI::click(item(page, 1373)));
	EXPECT_TRUE(ps->getAutoComputeDelayBeforeDeathConditionTest());
	EXPECT_FALSE(enabled(page, 1161));
}

// Located page -----------------------------------------------------------------------------------

namespace
{
// Counts the frames it is called for, beyond its own life.
class CCountingLocatedPage : public CLocatedProperties
{
public:
	using CLocatedProperties::CLocatedProperties;
	// Shared by all pages of this class, so a destroyed page that was still called each frame
	// would add to the same count and be noticed.
	static int Frames;
	void goPostRender() override
	{
		++Frames;
		CLocatedProperties::goPostRender();
	}
};
int CCountingLocatedPage::Frames = 0;

class LocatedPageTest : public ParticlePagesTest
{
protected:
	CLocatedProperties& locatedPage()
	{
		CWnd* page = createLocatedPage(node, located(), &editor());
		editor().setRightPane(page);
		return *dynamic_cast<CLocatedProperties*>(page);
	}
	// Counts the tree's records of single particles that belong to the fixture's group; records of
	// other kinds or other groups are passed over.
	size_t instanceItems()
	{
		size_t n = 0;
		for (const auto& [record, item] : editor().getTree()->getNodeTypes())
			n += record->Type == CParticleTreeCtrl::CNodeType::locatedInstance && record->Loc == located() ? 1 : 0;
		return n;
	}
};
} // namespace

TEST_F(LocatedPageTest, AForeverLivingGroupOpensWithItsLifeControlsOff)
{
	ASSERT_TRUE(located()->getLastForever());
	CLocatedProperties& page = locatedPage();
	// On this page 1054 is the limited life box. The same number is the edit field inside a range
	// editor; ids need to be unique within one dialog only, so the window passed along with the id
	// matters.
	EXPECT_FALSE(isChecked(page, 1054));
	EXPECT_FALSE(VXUI::state(page.getLifeDlg()->m_hWnd).Enabled);
	EXPECT_FALSE(enabled(page, 1191));
	EXPECT_FALSE(enabled(page, 1192));
	EXPECT_EQ(VXUI::state(item(page, 1070)).CurSel, 0);
	// Limited life on: the trigger can be set, then its id edited.
	ASSERT_TRUE(VXUI::click(item(page, 1054)));
	EXPECT_FALSE(located()->getLastForever());
	EXPECT_TRUE(VXUI::state(page.getLifeDlg()->m_hWnd).Enabled);
	EXPECT_TRUE(enabled(page, 1191));
	EXPECT_FALSE(enabled(page, 1192));
	EXPECT_TRUE(node->isAutoCountStale());
	ASSERT_TRUE(VXUI::click(item(page, 1191)));
	EXPECT_TRUE(located()->isTriggerOnDeathEnabled());
	EXPECT_TRUE(enabled(page, 1192));
	// The triggered emitter's id: kept on Cancel, taken on OK.
	node->setModified(false);
	for (int answer : {IDCANCEL, IDOK})
	{
		VXUI::scriptDialog(1080,
		                   [answer](HWND dlg)
		                   {
			                   // The id field is used once its box is checked. The box is clicked
			                   // only when it is off, because a click on a checked box would clear
			                   // it.
			                   if (::IsDlgButtonChecked(dlg, 1165) != BST_CHECKED)
				                   VXUI::click(::GetDlgItem(dlg, 1165));
			                   VXUI::typeText(::GetDlgItem(dlg, 1166), "FIRE");
			                   VXUI::click(::GetDlgItem(dlg, answer));
		                   });
		ASSERT_TRUE(VXUI::click(item(page, 1192)));
		// One line for both answers: after Cancel the id must differ from "FIRE", after OK it must
		// equal it. This works because Cancel comes first; after an OK the id would already match.
		EXPECT_EQ(located()->getTriggerEmitterID() == CLBExternIDDlg::StringToID("FIRE"), answer == IDOK);
		EXPECT_EQ(node->isModified(), answer == IDOK);
	}
	// The life dialog offers no scheme that keeps a value per particle.
	EXPECT_TRUE(page.getLifeDlg()->isMemorySchemeDisabled());
	EXPECT_TRUE(page.getMassDlg()->isMemorySchemeDisabled());
}

TEST_F(LocatedPageTest, EndlessLifeUnderAForceAsksOnceAndMayBeRefused)
{
	// With a finite life the box starts checked, so the first click below asks for an endless
	// life.
	makeFinite();
	CLocatedProperties& page = locatedPage();
	ASSERT_TRUE(isChecked(page, 1054));
	// No force: nothing asked.
	ASSERT_TRUE(VXUI::click(item(page, 1054)));
	EXPECT_TRUE(Boxes.Calls.empty());
	EXPECT_TRUE(located()->getLastForever());
	ASSERT_TRUE(VXUI::click(item(page, 1054)));
	// Under a force: asked once; Cancel restores the box and marks nothing.
	auto* gravity = new VX3D::CPSGravity;
	located()->bind(gravity);
	gravity->attachTarget(located());
	node->setModified(false);
	Boxes.Answers = {IDCANCEL};
	ASSERT_TRUE(VXUI::click(item(page, 1054)));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(lastTitle(), "WARNING");
	// rfind with position 0 can match at the very start alone, so this compares the beginning of
	// the message and leaves its ending free.
	EXPECT_EQ(lastBox().rfind("The object has force(s) applied on it.", 0), 0u);
	EXPECT_TRUE(isChecked(page, 1054));
	EXPECT_FALSE(located()->getLastForever());
	EXPECT_FALSE(node->isModified());
	// A system that must end refuses it.
	ps->setBypassMaxNumIntegrationSteps(true);
	// The flag is read back because the refusal below depends on it; if it had not been taken, an
	// endless life would simply be accepted.
	ASSERT_TRUE(ps->getBypassMaxNumIntegrationSteps());
	// The question about the force comes first and needs a yes, otherwise the click would end
	// there and the refusal would not be reached. The last box is then the error and not the
	// question.
	Boxes.Answers = {IDOK};
	ASSERT_TRUE(VXUI::click(item(page, 1054)));
	EXPECT_EQ(lastTitle(), "Error");
	EXPECT_EQ(lastBox().rfind("Can't perform operation : the system is flagged with 'No max nb steps'", 0), 0u);
	EXPECT_TRUE(isChecked(page, 1054));
	EXPECT_FALSE(located()->getLastForever());
	EXPECT_TRUE(VXUI::state(page.getLifeDlg()->m_hWnd).Enabled);
}

TEST_F(LocatedPageTest, TheMaximumTrimsTheInstanceItemsAndKeepsItsBounds)
{
	for (int i = 0; i < 3; ++i)
		located()->newElement(CVector(0, float(i), 0), CVector(0, 0, 0));
	ASSERT_EQ(located()->getSize(), 5u);
	// The particles were added straight to the group, without the tree knowing. Cutting the items
	// to 0 and rebuilding them gives one item per particle: the fixture's two and the three new
	// ones.
	editor().getTree()->suppressLocatedInstanceNbItem(*node, 0);
	editor().getTree()->rebuildLocatedInstance(*node);
	ASSERT_EQ(instanceItems(), 5u);
	CLocatedProperties& page = locatedPage();
	CEditableRangeT<uint32>& range = *page.getMaxNbParticlesDlg();
	EXPECT_EQ(range.getMinRange(), 1u);
	// 501 is the end of the slider and not the limit for typing: below, 30000 is accepted by hand
	// and 30001 is refused.
	EXPECT_EQ(range.getMaxRange(), 501u);
	enter(range, "3");
	EXPECT_EQ(instanceItems(), 3u);
	EXPECT_EQ(located()->getSize(), 3u);
	EXPECT_EQ(located()->getMaxSize(), 3u);
	EXPECT_TRUE(node->isModified());
	// Refused, too high or too low: the edit shows the count kept.
	enter(range, "30001");
	EXPECT_EQ(lastBox(), "value too high");
	EXPECT_EQ(located()->getMaxSize(), 3u);
	EXPECT_EQ(text(range, 1054), "3");
	enter(range, "0");
	EXPECT_EQ(lastBox(), "value too low");
	EXPECT_EQ(located()->getMaxSize(), 3u);
	EXPECT_EQ(text(range, 1054), "3");
	enter(range, "30000");
	EXPECT_EQ(located()->getMaxSize(), 30000u);
	// A higher maximum makes room but creates no particles, so the three items stay as they are.
	EXPECT_EQ(instanceItems(), 3u);
	// The mass refuses 0.
	auto* mass = dynamic_cast<CEditableRange*>(page.getMassDlg()->getConstantValueDialog());
	ASSERT_NE(mass, nullptr);
	enter(*mass, "0");
	EXPECT_EQ(lastBox(), "value too low");
	EXPECT_EQ(located()->getInitialMass(), 1.f);
	enter(*mass, "2");
	EXPECT_EQ(located()->getInitialMass(), 2.f);
}

// A life below 0 would leave the particles alive for ever, their age running backwards through
// every scheme that reads it: refused, 0 and up kept.
TEST_F(LocatedPageTest, ALifeBelowZeroIsRefused)
{
	makeFinite();
	CLocatedProperties& page = locatedPage();
	auto* life = dynamic_cast<CEditableRange*>(page.getLifeDlg()->getConstantValueDialog());
	ASSERT_NE(life, nullptr);
	enter(*life, "4");
	EXPECT_EQ(located()->getInitialLife(), 4.f);
	// The second value lies just under 0, so a check that rounds or drops the fraction would let
	// it through. The 4 stored above shows that a refused entry neither reaches the group nor
	// stays in the edit.
	for (const char* refused : {"-1", "-0.001"})
	{
		enter(*life, refused);
		EXPECT_EQ(lastBox(), "value too low") << refused;
		EXPECT_EQ(located()->getInitialLife(), 4.f) << refused;
		EXPECT_EQ(text(*life, 1054), "4") << refused;
	}
	// 0 is allowed here, whereas the mass and the maximum count refuse it.
	enter(*life, "0");
	EXPECT_EQ(located()->getInitialLife(), 0.f);
}

TEST_F(LocatedPageTest, AssignCountAndAutomaticCountFollowTheSystem)
{
	// "<-" with no particle: no room left.
	located()->resize(0);
	located()->resize(10);
	{
		CLocatedProperties& page = locatedPage();
		ASSERT_TRUE(VXUI::click(item(page, 1382)));
		// The button sets the maximum to the present number of particles. With none alive that is
		// 0, a value the range editor would refuse if it were typed.
		EXPECT_EQ(located()->getMaxSize(), 0u);
		EXPECT_EQ(text(*page.getMaxNbParticlesDlg(), 1054), "0");
	}
	// With automatic counting the editor is off and shows the system's maximum every frame.
	located()->resize(10);
	located()->newElement(CVector(0, 0, 0), CVector(0, 0, 0));
	ps->setAutoCountFlag(true);
	CLocatedProperties& page = locatedPage();
	EXPECT_FALSE(VXUI::state(page.getMaxNbParticlesDlg()->m_hWnd).Enabled);
	// Changed behind the page's back: the edit can show 7 only if the page reads the maximum again
	// during a frame.
	located()->resize(7);
	// The frame's close lets the edit go.
	VXUI::scriptDialog(1138, [](HWND d) { VXUI::click(::GetDlgItem(d, 2)); });
	frameOnce();
	EXPECT_EQ(text(*page.getMaxNbParticlesDlg(), 1054), "7");
	// The number of live particles, here the one added above, which is separate from the maximum
	// of 7.
	EXPECT_EQ(text(page, 1381), "1");
	// The playback control's auto-count switch turns the page's range off and on again.
	editor().setActiveNode(node);
	CStartStopParticleSystem* playback = editor().getStartStopDlg();
	ASSERT_NE(playback, nullptr);
	playback->enableAutoCount(false);
	EXPECT_TRUE(VXUI::state(page.getMaxNbParticlesDlg()->m_hWnd).Enabled);
	playback->enableAutoCount(true);
	EXPECT_FALSE(VXUI::state(page.getMaxNbParticlesDlg()->m_hWnd).Enabled);
}

TEST_F(LocatedPageTest, CoordinateSystemAndFlagsMarkTheNode)
{
	CLocatedProperties& page = locatedPage();
	struct
	{
		int Id;
		std::function<bool()> Flag;
	} flags[] = {
	    {1163, [&] { return located()->hasLODDegradation(); }},
	};
	for (const auto& f : flags)
	{
		node->setModified(false);
		// The flag is compared with its own earlier value, so the test holds whichever way the
		// flag is set at the start.
		const bool before = f.Flag();
		ASSERT_TRUE(VXUI::click(item(page, f.Id)));
		EXPECT_NE(f.Flag(), before);
		EXPECT_TRUE(node->isModified());
	}
	node->setModified(false);
	ASSERT_TRUE(VXUI::selectItem(item(page, 1070), 1));
	EXPECT_EQ(located()->getMatrixMode(), VX3D::PSWorldMatrix);
	EXPECT_TRUE(node->isModified());
	// Whether the parametric motion control is available is up to the group, which is asked after
	// its coordinate system has changed.
	EXPECT_EQ(enabled(page, 1189), located()->supportParametricMotion());
}

TEST_F(LocatedPageTest, ThePageLeavesTheFrameLoopWithItsWindow)
{
	// A page made and destroyed, then a second one alive over the frames.
	for (int k = 0; k < 2; ++k)
	{
		// The second turn replaces the first page in the right pane and so destroys it. One page
		// is then left alive, after another one had already joined and left the frame loop.
		auto* page = new CCountingLocatedPage(node, located(), &editor());
		page->init(0, 0);
		editor().setRightPane(page);
	}
	CCountingLocatedPage::Frames = 0;
	int frames = 0;
	CCallback callback;
	// Counts every frame and sends Escape (27) during the first one, which makes go() return.
	// Posting it once is enough, and any frames that follow are still counted.
	callback.Post = [&]
	{
		if (++frames == 1)
			postKey(27);
	};
	Viewer->addMainLoopCallBack(&callback);
	Viewer->go();
	// The callback is a local object, so the viewer must let go of it before this test returns.
	Viewer->removeMainLoopCallBack(&callback);
	EXPECT_GT(frames, 0);
	// Equal counts mean one call per frame. With the first page still registered the count would
	// be too high, and with the second not registered it would stay at 0. The check before this
	// one rules out a match of 0 with 0.
	EXPECT_EQ(CCountingLocatedPage::Frames, frames);
	EXPECT_EQ(text(*editor().getRightPane(), 1381), std::to_string(located()->getSize()));
}

// Force targets and collision zones -------------------------------------------------------------

namespace
{
// Adds what the target pages need: extra groups to choose from, the contents of the two lists, and
// a readable description of the editors stacked on the page.
class TargetPageTest : public ParticlePagesTest
{
protected:
	CLocatedTargetDlg& targetPage(VX3D::CPSTargetLocatedBindable* target, CParticleWorkspace::CNode* n = nullptr)
	{
		CWnd* page = createTargetPage(n ? n : node, target, &editor());
		editor().setRightPane(page);
		return *dynamic_cast<CLocatedTargetDlg*>(page);
	}
	// Groups "g1" to "g<count>" after the fixture's "loc"; finite unless listed in forever.
	void addGroups(int count, std::set<int> forever = {})
	{
		for (int i = 1; i <= count; ++i)
		{
			auto* loc = new VX3D::CPSLocated;
			loc->setName("g" + std::to_string(i));
			// A new group lives forever until it is given a life, so the listed numbers are simply
			// left as they are made. The groups are attached in order after the fixture's own,
			// which makes "g1" process 1.
			if (!forever.count(i))
				loc->setInitialLife(1.f);
			ASSERT_TRUE(ps->attach(loc));
		}
	}
	static std::vector<std::string> items(CListBox& list) { return VXUI::state(list.m_hWnd).Items; }
	// The kinds of the stacked editors, in order.
	static std::vector<std::string> stack(CLocatedTargetDlg& page)
	{
		// Each window is described by its type, with its id and bounds where it has them. Whatever
		// is not a known editor is taken as a label, so an unexpected window appears in the list
		// and breaks the comparison.
		std::vector<std::string> kinds;
		for (CWnd* w : page.windows())
		{
			if (dynamic_cast<CAttribDlgFloat*>(w))
				kinds.push_back("attrib " + dynamic_cast<CAttribDlgFloat*>(w)->getValueID());
			else if (auto* r = dynamic_cast<CEditableRangeT<float>*>(w))
				kinds.push_back("range " + r->getRangeId() + " " + CEditableRangeT<float>::toText(r->getMinRange()) +
				                ".." + CEditableRangeT<float>::toText(r->getMaxRange()));
			else if (dynamic_cast<CDirectionAttr*>(w))
				kinds.push_back("direction");
			else if (dynamic_cast<CCollisionZoneDlg*>(w))
				kinds.push_back("zone");
			else
				kinds.push_back("label " + VXUI::state(w->m_hWnd).Text);
		}
		return kinds;
	}
};
} // namespace

TEST_F(TargetPageTest, AGroupAlreadyTargetedIsNotAvailable)
{
	// The second system is used because its single group leaves the available list empty once that
	// group is a target.
	CParticleWorkspace::CNode* single = ws->getNode(1);
	auto* loc = static_cast<VX3D::CPSLocated*>(single->getPSPointer()->getProcess(0));
	auto* gravity = new VX3D::CPSGravity;
	loc->bind(gravity);
	gravity->attachTarget(loc);
	CLocatedTargetDlg& page = targetPage(gravity, single);
	EXPECT_EQ(items(page.m_Targets), std::vector<std::string>{"loc"});
	EXPECT_TRUE(items(page.m_AvailableTargets).empty());
	// Nothing to add: nothing marked.
	ASSERT_TRUE(VXUI::click(item(page, 1109)));
	EXPECT_FALSE(single->isModified());
}

TEST_F(TargetPageTest, SelectedGroupsMoveInOrderToTheEndOfTheTargets)
{
	// Five more groups, of which "g4" alone lives forever. Process 5 below is therefore "g5", and
	// it is the one target at the start.
	addGroups(5, {4});
	auto* gravity = new VX3D::CPSGravity;
	located()->bind(gravity);
	gravity->attachTarget(static_cast<VX3D::CPSLocated*>(ps->getProcess(5)));
	CLocatedTargetDlg& page = targetPage(gravity);
	ASSERT_EQ(items(page.m_Targets), std::vector<std::string>{"g5"});
	ASSERT_EQ(items(page.m_AvailableTargets), (std::vector<std::string>{"loc", "g1", "g2", "g3", "g4"}));
	// The 2nd, 4th and 5th: "g4" lives forever, so a force asks once; Cancel changes nothing.
	for (int i : {1, 3, 4})
		ASSERT_TRUE(VXUI::selectItem(page.m_AvailableTargets.m_hWnd, i));
	Boxes.Answers = {IDCANCEL};
	ASSERT_TRUE(VXUI::click(item(page, 1109)));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(lastTitle(), "WARNING");
	EXPECT_EQ(gravity->getNbTargets(), 1u);
	EXPECT_EQ(items(page.m_AvailableTargets).size(), 5u);
	EXPECT_FALSE(node->isModified());
	Boxes.Answers = {IDOK};
	// Nothing is selected again before this click: the cancelled try must have kept the three
	// lines selected.
	ASSERT_TRUE(VXUI::click(item(page, 1109)));
	EXPECT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_EQ(items(page.m_Targets), (std::vector<std::string>{"g5", "g1", "g3", "g4"}));
	EXPECT_EQ(items(page.m_AvailableTargets), (std::vector<std::string>{"loc", "g2"}));
	ASSERT_EQ(gravity->getNbTargets(), 4u);
	EXPECT_EQ(gravity->getTarget(3)->getName(), "g4");
	EXPECT_TRUE(node->isModified());
	// Back again, without a question.
	for (int i : {0, 2})
		ASSERT_TRUE(VXUI::selectItem(page.m_Targets.m_hWnd, i));
	ASSERT_TRUE(VXUI::click(item(page, 1110)));
	EXPECT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_EQ(items(page.m_Targets), (std::vector<std::string>{"g1", "g4"}));
	EXPECT_EQ(items(page.m_AvailableTargets), (std::vector<std::string>{"loc", "g2", "g5", "g3"}));
	EXPECT_EQ(gravity->getNbTargets(), 2u);
}

TEST_F(TargetPageTest, AZoneTakesForeverLivingGroupsWithoutAsking)
{
	addGroups(1, {1});
	auto* zone = new VX3D::CPSZonePlane;
	located()->bind(zone);
	CLocatedTargetDlg& page = targetPage(zone);
	ASSERT_TRUE(VXUI::selectItem(page.m_AvailableTargets.m_hWnd, 1));
	ASSERT_TRUE(VXUI::click(item(page, 1109)));
	EXPECT_TRUE(Boxes.Calls.empty());
	ASSERT_EQ(zone->getNbTargets(), 1u);
	EXPECT_EQ(zone->getTarget(0)->getName(), "g1");
}

TEST_F(TargetPageTest, EachKindStacksItsEditors)
{
	struct
	{
		const char* Name;
		VX3D::CPSTargetLocatedBindable* Bindable;
		std::vector<std::string> Stack;
	} cases[] = {
	    {"vortex",
	     new VX3D::CPSCylindricVortex,
	     {"attrib FORCE INTENSITY", "range RADIAL_VISCOSITY 0..1",
	      "label Radial viscosity : ", "range TANGENTIAL_VISCOSITY 0..1", "label Tangential Viscosity : "}},
	    {"directional", new VX3D::CPSDirectionnalForce, {"attrib FORCE INTENSITY", "direction"}},
	    {"brownian",
	     new VX3D::CPSBrownianForce,
	     {"attrib FORCE INTENSITY", "range PARAMETRIC_FACTOR 0..64", "label Parametric factor : "}},
	    {"zone", new VX3D::CPSZoneSphere, {"zone"}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		located()->bind(c.Bindable);
		CLocatedTargetDlg& page = targetPage(c.Bindable);
		EXPECT_EQ(stack(page), c.Stack);
		// The page is taken away before the next turn, so each kind is shown on a fresh page.
		editor().setRightPane(nullptr);
	}
}

TEST_F(TargetPageTest, TheStackedEditorsWriteTheForceAndMarkTheNode)
{
	auto* force = new VX3D::CPSDirectionnalForce;
	located()->bind(force);
	CLocatedTargetDlg& page = targetPage(force);
	// The positions follow the stack of a directional force: the intensity comes first and the
	// direction second.
	auto* intensity = dynamic_cast<CAttribDlgFloat*>(page.windows()[0]);
	ASSERT_NE(intensity, nullptr);
	auto* value = dynamic_cast<CEditableRange*>(intensity->getConstantValueDialog());
	ASSERT_NE(value, nullptr);
	enter(*value, "7");
	EXPECT_EQ(force->getIntensity(), 7.f);
	EXPECT_TRUE(node->isModified());
	node->setModified(false);
	auto* direction = dynamic_cast<CDirectionAttr*>(page.windows()[1]);
	ASSERT_NE(direction, nullptr);
	// The handler is called directly instead of through its button; it sets the unit vector along
	// the x axis.
	direction->OnPlusI();
	EXPECT_EQ(force->getDirection(), CVector(1, 0, 0));
	EXPECT_TRUE(node->isModified());
}

TEST_F(TargetPageTest, CollisionBehaviourSwitchesTheBounceFactor)
{
	auto* zone = new VX3D::CPSZonePlane;
	zone->setCollisionBehaviour(VX3D::CPSZone::destroy);
	located()->bind(zone);
	CLocatedTargetDlg& page = targetPage(zone);
	auto* zonePage = dynamic_cast<CCollisionZoneDlg*>(page.windows().at(0));
	ASSERT_NE(zonePage, nullptr);
	EXPECT_EQ(VXUI::state(item(*zonePage, 1070)).CurSel, 1);
	EXPECT_EQ(VXUI::state(item(*zonePage, 1070)).Items, (std::vector<std::string>{"Bounce", "Destroy"}));
	EXPECT_FALSE(VXUI::state(zonePage->getBounceFactorDlg()->m_hWnd).Enabled);
	ASSERT_TRUE(VXUI::selectItem(item(*zonePage, 1070), 0));
	EXPECT_EQ(zone->getCollisionBehaviour(), VX3D::CPSZone::bounce);
	EXPECT_TRUE(VXUI::state(zonePage->getBounceFactorDlg()->m_hWnd).Enabled);
	EXPECT_TRUE(node->isModified());
	// Whether a particle survives a collision affects how many are alive at once, so a count made
	// earlier no longer holds.
	EXPECT_TRUE(node->isAutoCountStale());
	enter(*zonePage->getBounceFactorDlg(), "0.5");
	EXPECT_EQ(zone->getBounceFactor(), 0.5f);
	// Cleared after the bounce factor was entered, so the last mark is known to come from
	// switching back to "Destroy".
	node->setModified(false);
	ASSERT_TRUE(VXUI::selectItem(item(*zonePage, 1070), 1));
	EXPECT_EQ(zone->getCollisionBehaviour(), VX3D::CPSZone::destroy);
	EXPECT_FALSE(VXUI::state(zonePage->getBounceFactorDlg()->m_hWnd).Enabled);
	EXPECT_TRUE(node->isModified());
}

// The particle editor's emitter, light, sound and instance mover pages, over a loaded workspace;
// and the particle sound server bound to the viewer's mixer.
#include "particle_editor_fixture.h"

#include <algorithm>

#include "direction_attr.h"
#include "edit_ps_light.h"
#include "edit_ps_sound.h"
#include "emitter_dlg.h"
#include "particle_pages.h"
#include "particle_tree_ctrl.h"
#include "ps_mover_dlg.h"
#include "sound_system.h"
#include "typed_attrib_dlg.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_light.h"
#include "vyx/3d/ps_sound.h"
#include "vyx/3d/ps_sound_impl.h"
#include "vyx/3d/ps_zone.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/sound/u_audio_mixer.h"

using namespace VXMI;
using namespace VXMITEST;
using namespace VXMISC;
using VX3D::CPSEmitter;

namespace
{

// Drives the particle editor's pages as a user would, by selecting combo items, typing text and
// clicking buttons, and then checks the engine object behind the page. The fixture loads a
// workspace holding one particle system and keeps pointers to its node, its first group and the
// rectangle emitter in that group. A test usually changes the engine object first, builds a page
// over it, shows the page as the editor's right pane and works its controls by id. Results are
// read from the engine object, the node's two flags and the recorded message boxes, so those marks
// must be cleared before a step whose effect is to be judged.
class EmitterPagesTest : public CParticleEditorTest
{
protected:
	// A fatal assertion here makes the framework skip the test body, so the tests can use Node,
	// PS, Loc and Rect without checking them again.
	void SetUp() override
	{
		CParticleEditorTest::SetUp();
		open();
		writePS("a.ps", "a", 3);
		editor().loadWorkspace(writeWorkspace("w.pws", {"a.ps"}));
		ASSERT_TRUE(editor().getWorkspace() && editor().getWorkspace()->getNumNode() == 1);
		Node = editor().getWorkspace()->getNode(0);
		ASSERT_TRUE(Node->isLoaded());
		PS = Node->getPSPointer();
		// Both casts are unchecked: the written system must have a located group as process 0,
		// with a rectangle emitter as that group's first bound object. A change to what writePS
		// builds has to keep that order.
		Loc = static_cast<VX3D::CPSLocated*>(PS->getProcess(0));
		Rect = static_cast<VX3D::CPSEmitterRectangle*>(Loc->getBoundObject(0));
		editor().ShowWindow(SW_SHOW);
		// Loading and showing may leave marks behind; clearing them last lets a test read a set
		// flag as the result of its own actions.
		clearMarks();
	}
	void TearDown() override
	{
		// The page works on the node and its system, so it is taken out of the pane before the
		// base class tears the editor and workspace down.
		editor().setRightPane(nullptr);
		CParticleEditorTest::TearDown();
	}
	// Resets what the tests observe, not what they edit: engine values typed earlier stay, which
	// is why some case tables depend on the order of their rows.
	void clearMarks()
	{
		Node->setModified(false);
		Node->setAutoCountStale(false);
		Boxes.Calls.clear();
	}
	// The page shown as the editor's right pane, as the tree does.
	template <class T> T* show(CWnd* page)
	{
		// The editor receives the page before the cast, so a wrong T gives null while the page
		// still sits in the pane. Calling this again replaces the page, so use the pointer from
		// the latest call.
		editor().setRightPane(page);
		return dynamic_cast<T*>(page);
	}
	// Attaches a new object to a group and hands it back; the tests do not delete it afterwards. A
	// null loc stands for Loc, because a member cannot be a default argument. The check is EXPECT,
	// since a fatal assertion cannot be used in a function that returns a value.
	template <class B> B* bind(B* bindable, VX3D::CPSLocated* loc = nullptr)
	{
		EXPECT_TRUE((loc ? loc : Loc)->bind(bindable));
		return bindable;
	}
	// GetDlgItem searches direct children only. The same id can therefore occur at several levels:
	// 1070 is the emission type on the emitter page, but the constant or scheme choice inside an
	// attribute box, so the window passed in decides which one is meant.
	static HWND item(const CWnd* w, int id) { return ::GetDlgItem(w->m_hWnd, id); }
	// Reads the control's own enabled state, not that of its parents. A control that does not
	// exist also reads as disabled.
	static bool enabled(const CWnd* w, int id) { return ::IsWindowEnabled(item(w, id)) != FALSE; }
	static std::string text(const CWnd* w, int id)
	{
		// The zeroed buffer makes a missing control read as an empty string; text beyond 255
		// characters is cut.
		char buffer[256] = {};
		::GetDlgItemTextA(w->m_hWnd, id, buffer, sizeof(buffer));
		return buffer;
	}
	// Gives the zero-based item, or -1 when the combo has no selection.
	static int selection(const CWnd* w, int id) { return int(::SendMessageA(item(w, id), CB_GETCURSEL, 0, 0)); }
	// A value typed in a range editor and applied with its button.
	static void typeValue(CWnd* range, const std::string& value)
	{
		// A fatal assertion leaves only this helper and the calling test goes on, so callers still
		// check the resulting value themselves.
		ASSERT_NE(range, nullptr);
		ASSERT_TRUE(VXUI::typeText(item(range, 1054), value));
		ASSERT_TRUE(VXUI::click(item(range, 1053)));
	}
	// Passes null through, so that typeValue reports a missing editor as a failed assertion
	// instead of using a null pointer.
	static CWnd* constant(CAttribDlg* dlg) { return dlg ? dlg->getConstantValueDialog() : nullptr; }
	// Both rectangles are in screen coordinates, so their difference is the child's offset from
	// the parent's outer top edge, wherever the editor stands on the screen.
	static int top(CWnd* child)
	{
		CRect r, parent;
		child->GetWindowRect(&r);
		child->GetParent()->GetWindowRect(&parent);
		return r.top - parent.top;
	}
	// An empty result stands for "no box since the last clear", which lets one comparison cover
	// both accepted and refused input.
	std::string lastBox() const { return Boxes.Calls.empty() ? std::string() : Boxes.Calls.back().Text; }
	std::string lastCaption() const { return Boxes.Calls.empty() ? std::string() : Boxes.Calls.back().Caption; }

	// Filled by SetUp from the loaded workspace; the fixture never deletes them.
	CParticleWorkspace::CNode* Node = nullptr;
	VX3D::CParticleSystem* PS = nullptr;
	VX3D::CPSLocated* Loc = nullptr;
	VX3D::CPSEmitterRectangle* Rect = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Emitter page

TEST_F(EmitterPagesTest, AttributeBoxesKeepTheirControlsApartAsConstantAndAsScheme)
{
	// Period, count and strength: the value editor beside the label and the scheme's input
	// controls, which stay shown (disabled) while the value is a constant.
	auto* page = show<CEmitterDlg>(createEmitterPage(Node, Rect, &editor()));
	std::vector<HWND> boxes;
	// Walks the page's direct children. A box counts as an attribute box when it holds both
	// controls 1081 and 1070.
	for (HWND c = ::GetWindow(page->m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
		if (::GetDlgItem(c, 1081) && ::GetDlgItem(c, 1070))
			boxes.push_back(c);
	ASSERT_EQ(boxes.size(), 3u);
	for (size_t b = 0; b < boxes.size(); ++b)
		for (int mode : {0, 1})
		{
			SCOPED_TRACE("box " + std::to_string(b) + (mode ? ", scheme" : ", constant"));
			// Item 0 is the constant and item 1 the scheme. Going through them in this order also
			// covers the layout after a switch, not just the one the box opens with.
			ASSERT_TRUE(VXUI::selectItem(::GetDlgItem(boxes[b], 1070), mode));
			expectShownControlsApart(boxes[b]);
		}
}

TEST_F(EmitterPagesTest, EmitterOnDeathDisablesPeriodDelayAndCountUntilRegular)
{
	// Set on the engine before the page exists, so the checks below concern the state in which the
	// page opens.
	ASSERT_TRUE(Rect->setEmissionType(CPSEmitter::onDeath));
	auto* page = show<CEmitterDlg>(createEmitterPage(Node, Rect, &editor()));
	ASSERT_TRUE(page && page->m_hWnd);
	EXPECT_EQ(VXUI::state(item(page, 1070)).Items,
	          (std::vector<std::string>{"regular", "on death", "once", "on bounce", "external only"}));
	EXPECT_EQ(selection(page, 1070), 1);
	EXPECT_FALSE(enabled(page->getPeriodDlg(), 1070));
	EXPECT_FALSE(page->getDelayedEmissionDlg()->IsWindowEnabled());
	EXPECT_FALSE(page->getMaxEmissionCountDlg()->IsWindowEnabled());
	// The number of particles per emission still matters when a death triggers it, so this box
	// stays usable while the three others are off.
	EXPECT_TRUE(enabled(page->getGenNbDlg(), 1070));

	// Choosing "regular" must both reach the emitter and enable the three editors again on the
	// same page, without rebuilding it.
	ASSERT_TRUE(VXUI::selectItem(item(page, 1070), 0));
	EXPECT_EQ(Rect->getEmissionType(), CPSEmitter::regular);
	EXPECT_TRUE(enabled(page->getPeriodDlg(), 1070));
	EXPECT_TRUE(page->getDelayedEmissionDlg()->IsWindowEnabled());
	EXPECT_TRUE(page->getMaxEmissionCountDlg()->IsWindowEnabled());
	EXPECT_TRUE(Node->isModified());
	EXPECT_TRUE(Node->isAutoCountStale());
}

TEST_F(EmitterPagesTest, EmitterRefusalsRestoreTheirControls)
{
	auto* other = new VX3D::CPSLocated;
	other->setName("other");
	ASSERT_TRUE(PS->attach(other));
	// Starting from a valid target other than the emitter's own group gives the refusal something
	// to restore: item 1 must come back after item 0 is tried.
	ASSERT_TRUE(Rect->setEmittedType(other));
	auto* page = show<CEmitterDlg>(createEmitterPage(Node, Rect, &editor()));
	ASSERT_TRUE(page && page->m_hWnd);
	EXPECT_EQ(VXUI::state(item(page, 1101)).Items, (std::vector<std::string>{"loc", "other"}));
	EXPECT_EQ(selection(page, 1101), 1);

	// The emitter's own group closes a loop.
	ASSERT_TRUE(VXUI::selectItem(item(page, 1101), 0));
	EXPECT_EQ(lastBox(), "Loops with emitters are forbidden.");
	EXPECT_EQ(lastCaption(), "Error");
	EXPECT_EQ(Rect->getEmittedType(), other);
	EXPECT_EQ(selection(page, 1101), 1);
	// Both marks are set even though the engine refused the change; a refusal restores the value
	// and the combo, not the node's flags.
	EXPECT_TRUE(Node->isAutoCountStale());
	EXPECT_TRUE(Node->isModified());

	// A group that lives forever under "No max nb steps": regular emission without a maximum
	// count would never end.
	Loc->setLastForever();
	// Order matters: with "once" in place the system is finite when the flag is switched on,
	// although the group lives forever. The getter then confirms that the flag was taken before
	// the refusal is provoked.
	ASSERT_TRUE(Rect->setEmissionType(CPSEmitter::once));
	PS->setBypassMaxNumIntegrationSteps(true);
	ASSERT_TRUE(PS->getBypassMaxNumIntegrationSteps());
	// The emission type was changed behind the open page, so a new page is built to start from
	// "once", item 2.
	editor().setRightPane(nullptr);
	page = show<CEmitterDlg>(createEmitterPage(Node, Rect, &editor()));
	clearMarks();
	ASSERT_TRUE(VXUI::selectItem(item(page, 1070), 0));
	EXPECT_EQ(lastBox(), "Can't perform operation : the system is flagged with 'No max nb steps' or uses the preset "
	                     "'Spell FX', and thus, should have a finite duration. Please remove that flag first.");
	EXPECT_EQ(lastCaption(), "Error");
	EXPECT_EQ(Rect->getEmissionType(), CPSEmitter::once);
	EXPECT_EQ(selection(page, 1070), 2);

	// A loop under the flag names the flag.
	ASSERT_TRUE(VXUI::selectItem(item(page, 1101), 0));
	// Searching backwards from position 0 can match only at the start, so this is a prefix test;
	// the loop's own explanation is looked for anywhere in the text.
	EXPECT_EQ(lastBox().rfind("Can't perform operation : the system is flagged with 'No max nb steps'", 0), 0u);
	EXPECT_NE(lastBox().find("This operation create a loop in the system"), std::string::npos);
	EXPECT_EQ(Rect->getEmittedType(), other);
}

TEST_F(EmitterPagesTest, EmitterMaximumCountTakesOneByteAndShowsARefusedCountBack)
{
	auto* page = show<CEmitterDlg>(createEmitterPage(Node, Rect, &editor()));
	CEditableRangeUInt* count = page->getMaxEmissionCountDlg();
	struct CCase
	{
		const char* Typed;
		uint8 Kept;
		bool Refused;
	};
	// The rows run in order on one emitter, and a refused row keeps the value of the row before
	// it. 256 and 1000 would become 0 and 232 if cut to one byte; both must leave 255 instead. The
	// last row leaves 7, which the second half of the test relies on.
	const CCase cases[] = {
	    {"255", 255, false}, {"256", 255, true}, {"1000", 255, true}, {"0", 0, false}, {"7", 7, false}};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Typed);
		Boxes.Calls.clear();
		typeValue(count, c.Typed);
		EXPECT_EQ(Rect->getMaxEmissionCount(), c.Kept);
		EXPECT_EQ(Boxes.Calls.size(), c.Refused ? 1u : 0u);
	}
	EXPECT_EQ(lastBox(), "");

	// Under "No max nb steps" on a group living forever, 0 means forever: refused by the engine
	// and the editor shows the kept count again.
	Loc->setLastForever();
	// The count of 7 left by the table bounds the emission, so the flag can be switched on here
	// even though the group lives forever.
	PS->setBypassMaxNumIntegrationSteps(true);
	ASSERT_TRUE(PS->getBypassMaxNumIntegrationSteps());
	clearMarks();
	typeValue(count, "0");
	EXPECT_EQ(Rect->getMaxEmissionCount(), 7u);
	EXPECT_EQ(lastCaption(), "Error");
	EXPECT_EQ(lastBox().rfind("Can't perform operation", 0), 0u);
	// The box held the typed "0"; after the refusal it must show the engine's value again, or the
	// page would disagree with the emitter.
	EXPECT_EQ(text(count, 1054), "7");
	EXPECT_TRUE(Node->isAutoCountStale());
}

TEST_F(EmitterPagesTest, EmitterEditorsFollowTheEmitterKind)
{
	auto* omni = bind(new VX3D::CPSEmitterOmni);
	auto* conic = bind(new VX3D::CPSEmitterConic);
	struct CCase
	{
		const char* Name;
		CPSEmitter* Emitter;
		bool Direction, Radius;
	};
	// An omnidirectional emitter has neither a direction nor a radius, a rectangle has a direction
	// only, and a cone has both.
	const CCase cases[] = {
	    {"omni", omni, false, false}, {"conic", conic, true, true}, {"rectangle", Rect, true, false}};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		auto* page = show<CEmitterDlg>(createEmitterPage(Node, c.Emitter, &editor()));
		ASSERT_TRUE(page && page->m_hWnd);
		EXPECT_NE(page->getStrengthDlg(), nullptr);
		bool direction = false, radius = false, label = false;
		for (CWnd* w : page->windows())
		{
			// The cast finds the kind of editor and the id tells which value it edits, because
			// other float ranges may share the class.
			if (auto* d = dynamic_cast<CDirectionAttr*>(w))
				direction = d->getId() == "DIRECTION";
			if (auto* r = dynamic_cast<CEditableRangeFloat*>(w))
				radius = r->getRangeId() == "CONIC EMITTER RADIUS";
			if (dynamic_cast<CStatic*>(w))
			{
				char caption[32] = {};
				::GetWindowTextA(w->m_hWnd, caption, sizeof(caption));
				label = std::string(caption) == "Radius :";
			}
		}
		EXPECT_EQ(direction, c.Direction);
		EXPECT_EQ(radius, c.Radius);
		EXPECT_EQ(label, c.Radius);
	}
}

TEST_F(EmitterPagesTest, EmitterBypassAutoLODNeedsAutoLODOnAndNoSharing)
{
	// The emitter's flag stays true through all three cases, so an unchecked box in the first two
	// shows that the page hides the stored value while the option has no effect.
	Rect->setBypassAutoLOD(true);
	struct CCase
	{
		bool AutoLOD, Sharable, Enabled;
	};
	// The usable case comes last on purpose: its page is still in the pane after the loop and
	// receives the clicks below.
	for (const CCase c : {CCase{false, false, false}, CCase{true, true, false}, CCase{true, false, true}})
	{
		SCOPED_TRACE(testing::Message() << c.AutoLOD << c.Sharable);
		PS->enableAutoLOD(c.AutoLOD);
		PS->enableSharing(c.Sharable);
		auto* page = show<CEmitterDlg>(createEmitterPage(Node, Rect, &editor()));
		EXPECT_EQ(enabled(page, 1055), c.Enabled);
		EXPECT_EQ(VXUI::state(item(page, 1055)).Check, c.Enabled ? 1 : 0);
	}
	auto* page = dynamic_cast<CEmitterDlg*>(editor().getRightPane());
	// The box opened checked, so one click clears the flag. The consistent emission box, 1340,
	// behaves the same way.
	ASSERT_TRUE(VXUI::click(item(page, 1055)));
	EXPECT_FALSE(Rect->getBypassAutoLOD());
	ASSERT_TRUE(VXUI::click(item(page, 1340)));
	EXPECT_FALSE(Rect->getConsistentEmission());
	EXPECT_TRUE(Node->isModified());
	// Neither option asks for a new particle count, so the node is modified without its automatic
	// count becoming stale.
	EXPECT_FALSE(Node->isAutoCountStale());
}

TEST_F(EmitterPagesTest, EmitterDirectionModesRoundTrip)
{
	struct CCase
	{
		bool SpeedBasis, UseMatrix;
		VX3D::TPSMatrixMode Mode;
	};
	// The index of a row is the combo item. Items 0 and 1 use no matrix, so their Mode is not
	// compared.
	const CCase cases[] = {{false, false, VX3D::PSUserMatrix},
	                       {true, false, VX3D::PSUserMatrix},
	                       {false, true, VX3D::PSWorldMatrix},
	                       {false, true, VX3D::PSSystemMatrix},
	                       {false, true, VX3D::PSUserMatrix}};
	// From a frame that none of the items 0 and 1 sets, so that "unchanged" shows.
	Rect->setDirectionMatrixMode(VX3D::PSUserMatrix);
	// Each step picks an item other than the one in force. Items 2, 3 and 4 move the frame from
	// user to world, system and back to user; 1 then has to switch the matrix off, and 0 the speed
	// basis. Starting with 0 could pass without anything having changed.
	for (int i : {2, 3, 4, 1, 0})
	{
		SCOPED_TRACE(i);
		auto* page = show<CEmitterDlg>(createEmitterPage(Node, Rect, &editor()));
		// Cleared after the page is built, so the flag checked below comes from the selection.
		Node->setModified(false);
		ASSERT_TRUE(VXUI::selectItem(item(page, 1391), i));
		const CCase& c = cases[i];
		EXPECT_EQ(Rect->isSpeedBasisEmissionEnabled(), c.SpeedBasis);
		EXPECT_EQ(Rect->getUseDirectionMatrixMode(), c.UseMatrix);
		if (i >= 2)
		{
			EXPECT_EQ(Rect->getDirectionMatrixMode(), c.Mode);
		}
		EXPECT_TRUE(Node->isModified());
		// A new page shows the same item.
		page = show<CEmitterDlg>(createEmitterPage(Node, Rect, &editor()));
		EXPECT_EQ(selection(page, 1391), i);
	}
}

TEST_F(EmitterPagesTest, EmitterRecountFollowsWhatChangesTheParticleCount)
{
	auto* other = new VX3D::CPSLocated;
	other->setName("other");
	ASSERT_TRUE(PS->attach(other));
	// A conic emitter is used because its page has both a direction and a radius editor, two of
	// the changes that must not cause a recount.
	auto* conic = bind(new VX3D::CPSEmitterConic);
	auto* page = show<CEmitterDlg>(createEmitterPage(Node, conic, &editor()));
	CWnd* radius = nullptr;
	CDirectionAttr* direction = nullptr;
	for (CWnd* w : page->windows())
	{
		if (auto* d = dynamic_cast<CDirectionAttr*>(w))
			direction = d;
		if (dynamic_cast<CEditableRangeFloat*>(w))
			radius = w;
	}
	ASSERT_TRUE(radius && direction);
	// Change works a control, Applied reads the engine value back, and Recount says whether the
	// automatic count must become stale. Without Applied, a control that did nothing could pass
	// for a change that needs no recount.
	struct CCase
	{
		const char* Name;
		std::function<void()> Change;
		std::function<bool()> Applied;
		bool Recount;
	};
	// The rows share one page and one emitter, and the lambdas capture by reference, so the page
	// must stay in the pane until the last row. The typed numbers, such as 0.5, 0.25 and 1.5, are
	// exact in binary, which makes comparing with == sound.
	const CCase cases[] = {
	    {"period", [&] { typeValue(constant(page->getPeriodDlg()), "0.5"); },
	     [&] { return conic->getPeriod() == 0.5f; }, true},
	    {"generation number", [&] { typeValue(constant(page->getGenNbDlg()), "4"); },
	     [&] { return conic->getGenNb() == 4; }, true},
	    {"delay", [&] { typeValue(page->getDelayedEmissionDlg(), "2"); },
	     [&] { return conic->getEmissionDelay() == 2.f; }, true},
	    {"maximum count", [&] { typeValue(page->getMaxEmissionCountDlg(), "3"); },
	     [&] { return conic->getMaxEmissionCount() == 3; }, true},
	    {"emission type", [&] { VXUI::selectItem(item(page, 1070), 2); },
	     [&] { return conic->getEmissionType() == CPSEmitter::once; }, true},
	    {"emitted group", [&] { VXUI::selectItem(item(page, 1101), 1); },
	     [&] { return conic->getEmittedType() == other; }, true},
	    {"speed inheritance", [&] { typeValue(page->getSpeedInheritanceFactorDlg(), "0.25"); },
	     [&] { return conic->getSpeedInheritanceFactor() == 0.25f; }, false},
	    {"strength", [&] { typeValue(constant(page->getStrengthDlg()), "3"); },
	     [&] { return conic->getEmissionStrength() == 3.f; }, false},
	    {"direction", [&] { VXUI::click(item(direction, 1128)); },
	     [&] { return conic->getDirection() == CVector(1, 0, 0); }, false},
	    {"conic radius", [&] { typeValue(radius, "1.5"); }, [&] { return conic->getRadius() == 1.5f; }, false},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		// Clearing the marks for each row is essential: a stale mark left by "emitted group" would
		// otherwise make "speed inheritance" fail.
		clearMarks();
		c.Change();
		EXPECT_TRUE(c.Applied());
		EXPECT_EQ(Node->isAutoCountStale(), c.Recount);
		EXPECT_TRUE(Node->isModified());
		EXPECT_TRUE(Boxes.Calls.empty());
	}
}

// ---------------------------------------------------------------------------------------------
// Light page

TEST_F(EmitterPagesTest, LightAttenuationsStayAboveTheMinimum)
{
	auto* light = bind(new VX3D::CPSLight);
	auto* page = show<CEditPSLight>(createLightPage(Node, light, &editor()));
	ASSERT_TRUE(page && page->m_hWnd);
	struct CCase
	{
		const char* Typed;
		bool Accepted;
	};
	// The limit itself is refused: 0.01 fails and 0.02 passes. When the end is edited the start is
	// already 3, and 0.02 is still accepted, so the page does not force the end to lie beyond the
	// start.
	for (CAttribDlgFloat* dlg : {page->getAttenStartDlg(), page->getAttenEndDlg()})
	{
		auto* wrapper = dlg->getWrapper();
		for (const CCase c : {CCase{"0.01", false}, CCase{"0", false}, CCase{"0.02", true}, CCase{"3", true}})
		{
			SCOPED_TRACE(dlg->getValueID() + " " + c.Typed);
			// Read again for each row, because a refused entry must leave whatever the row before
			// it stored; for the first row that is the light's initial value.
			const float before = wrapper->get();
			clearMarks();
			typeValue(constant(dlg), c.Typed);
			// The typed text is parsed again rather than compared with a literal, since 0.02 has
			// no exact binary form.
			EXPECT_EQ(wrapper->get(), c.Accepted ? scanFloat(c.Typed) : before);
			EXPECT_EQ(Node->isModified(), c.Accepted);
			EXPECT_EQ(lastBox(), c.Accepted ? "" : "value too low");
		}
	}
	EXPECT_EQ(light->getAttenStart(), 3.f);
	EXPECT_EQ(light->getAttenEnd(), 3.f);
}

TEST_F(EmitterPagesTest, LightColourSchemeThenConstantLeavesNoScheme)
{
	auto* light = bind(new VX3D::CPSLight);
	auto* page = show<CEditPSLight>(createLightPage(Node, light, &editor()));
	CAttribDlgRGBA* colour = page->getColorDlg();
	// Item 1 of 1070 switches the colour to a scheme, and item 1 of 1073 then picks the gradient
	// among the schemes.
	ASSERT_TRUE(VXUI::selectItem(item(colour, 1070), 1));
	ASSERT_TRUE(VXUI::selectItem(item(colour, 1073), 1));
	EXPECT_NE(dynamic_cast<VX3D::CPSColorGradient*>(light->getColorScheme()), nullptr);
	EXPECT_TRUE(Node->isModified());
	ASSERT_TRUE(VXUI::selectItem(item(colour, 1070), 0));
	// Going back to a constant must remove the scheme from the light itself, not just hide its
	// editor.
	EXPECT_EQ(light->getColorScheme(), nullptr);
	EXPECT_NE(colour->getConstantValueDialog(), nullptr);
	// The light's own editors are its page's: destroying it leaves the light alone.
	editor().setRightPane(nullptr);
	// The light was bound last, so it sits at the last index; finding the same pointer there shows
	// that it is still part of the group.
	EXPECT_EQ(Loc->getBoundObject(Loc->getNbBoundObjects() - 1), light);
}

// ---------------------------------------------------------------------------------------------
// Sound page

TEST_F(EmitterPagesTest, SoundNameTakesTheDefaultTypeAndThePickerCanBeCancelled)
{
	auto* sound = bind(new VX3D::CPSSound);
	{
		// No sound yet: an empty name, not the sheet table's placeholder.
		auto* fresh = show<CEditPSSound>(createSoundPage(Node, sound, &editor()));
		EXPECT_EQ(text(fresh, 1158), "");
	}
	sound->setSoundName(CSheetId("door.sound"));
	auto* page = show<CEditPSSound>(createSoundPage(Node, sound, &editor()));
	ASSERT_TRUE(page && page->m_hWnd);
	EXPECT_EQ(text(page, 1158), "door.sound");
	// Filling the name box while the page opens must not be taken for typing, or merely looking at
	// a sound would mark the system as modified.
	EXPECT_FALSE(Node->isModified());
	struct CCase
	{
		const char* Typed;
		const char* Stored;
	};
	// "boom" has no type and becomes "boom.sound"; "step.sound" already has one and is stored as
	// typed. The name is stored as it is typed, with no apply button.
	for (const CCase c : {CCase{"boom", "boom.sound"}, CCase{"step.sound", "step.sound"}})
	{
		SCOPED_TRACE(c.Typed);
		clearMarks();
		ASSERT_TRUE(VXUI::typeText(item(page, 1158), c.Typed));
		EXPECT_EQ(sound->getSoundName(), CSheetId(c.Stored));
		EXPECT_EQ(sound->getSoundName().toString(false), c.Stored);
		EXPECT_TRUE(Node->isModified());
	}
	ASSERT_TRUE(VXUI::typeText(item(page, 1158), ""));
	EXPECT_EQ(sound->getSoundName(), CSheetId::Unknown);
	// Clearing the box stored the unknown id, so a real name is put back for the picker to
	// preserve.
	ASSERT_TRUE(VXUI::typeText(item(page, 1158), "step.sound"));

	// Without a mixer the picker lists nothing; cancelled, or OK with no line chosen, it changes
	// nothing.
	clearMarks();
	// -1 cannot be a list count, so a picker that never opened is not mistaken for an empty list.
	int listed = -1;
	for (UINT answer : {UINT(IDCANCEL), UINT(IDOK)})
	{
		// The answer is registered before the click, because the click is what opens the dialog
		// and the script has to be waiting for it.
		VXUI::scriptDialog(1081,
		                   [&](HWND d)
		                   {
			                   listed = int(::SendMessageA(::GetDlgItem(d, 1168), LB_GETCOUNT, 0, 0));
			                   ::SendMessageA(d, WM_COMMAND, answer, 0);
		                   });
		ASSERT_TRUE(VXUI::click(item(page, 1159)));
		EXPECT_EQ(listed, 0);
		EXPECT_EQ(sound->getSoundName(), CSheetId("step.sound"));
		EXPECT_EQ(text(page, 1158), "step.sound");
		EXPECT_FALSE(Node->isModified());
	}
	// "Play" without a mixer does nothing.
	ASSERT_TRUE(VXUI::click(item(page, 1170)));
	EXPECT_TRUE(Boxes.Calls.empty());

	for (int id : {1169, 1171})
	{
		ASSERT_TRUE(VXUI::click(item(page, id)));
		EXPECT_TRUE(id == 1169 ? sound->getSpawn() : sound->getMute());
	}
	EXPECT_TRUE(Node->isModified());
}

TEST_F(EmitterPagesTest, SoundKeepingTheOriginalPitchDropsThePitchScheme)
{
	auto* sound = bind(new VX3D::CPSSound);
	// Given to the sound before the page is built, so the pitch editor has to open in scheme mode,
	// item 1.
	sound->setPitchScheme(new VX3D::CPSFloatBlender(0.5f, 2.f));
	auto* page = show<CEditPSSound>(createSoundPage(Node, sound, &editor()));
	CAttribDlgFloat* pitch = page->getPitchDlg();
	EXPECT_EQ(pitch->getValueID(), "SOUND PITCH");
	EXPECT_EQ(page->getGainDlg()->getValueID(), "SOUND VOLUME");
	EXPECT_EQ(page->getEmissionPercentDlg()->getRangeId(), "SOUND_EMISSION_PERCENT");
	EXPECT_TRUE(enabled(pitch, 1070));
	EXPECT_EQ(selection(pitch, 1070), 1);

	// One click has three effects: the sound keeps its own pitch, the scheme is dropped, and the
	// pitch editor falls back to a constant and is disabled.
	ASSERT_TRUE(VXUI::click(item(page, 1392)));
	EXPECT_TRUE(sound->getUseOriginalPitch());
	EXPECT_EQ(sound->getPitchScheme(), nullptr);
	EXPECT_EQ(selection(pitch, 1070), 0);
	EXPECT_FALSE(enabled(pitch, 1070));
	EXPECT_TRUE(Node->isModified());

	// The second click enables the editor again but does not bring the scheme back; the pitch
	// stays a constant.
	ASSERT_TRUE(VXUI::click(item(page, 1392)));
	EXPECT_FALSE(sound->getUseOriginalPitch());
	EXPECT_TRUE(enabled(pitch, 1070));
	EXPECT_EQ(selection(pitch, 1070), 0);
	EXPECT_EQ(sound->getPitchScheme(), nullptr);

	// A sound that keeps its pitch opens with the pitch editor disabled.
	sound->setUseOriginalPitch(true);
	page = show<CEditPSSound>(createSoundPage(Node, sound, &editor()));
	EXPECT_EQ(VXUI::state(item(page, 1392)).Check, 1);
	EXPECT_FALSE(enabled(page->getPitchDlg(), 1070));
}

TEST_F(EmitterPagesTest, ParticleSoundServerFollowsTheViewersMixer)
{
	// No sound device here: the viewer has no mixer and the particles no server.
	EXPECT_EQ(CSoundSystem::getMixer(), nullptr);
	EXPECT_EQ(VX3D::CParticleSystem::getSoundServer(), nullptr);
	// The test owns this mixer, while the server only refers to it. The server must therefore be
	// gone before the pointer deletes the mixer at the end of the test.
	std::unique_ptr<VXSOUND::UAudioMixer> mixer(VXSOUND::UAudioMixer::createAudioMixer());
	VX3D::CParticleSystem::setParticleSoundMixer(mixer.get());
	auto* server = dynamic_cast<VX3D::CPSSoundServImpl*>(VX3D::CParticleSystem::getSoundServer());
	ASSERT_NE(server, nullptr);
	EXPECT_EQ(server->getAudioMixer(), mixer.get());
	// The viewer's release hands none before it deletes its mixer.
	CSoundSystem::shutdownSoundSystem();
	EXPECT_EQ(VX3D::CParticleSystem::getSoundServer(), nullptr);
	VX3D::CParticleSystem::setParticleSoundMixer(mixer.get());
	// Handing over null removes the server as well, and leaves none behind that would point to the
	// mixer about to be deleted.
	VX3D::CParticleSystem::setParticleSoundMixer(nullptr);
	EXPECT_EQ(VX3D::CParticleSystem::getSoundServer(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Instance mover page

TEST_F(EmitterPagesTest, MoverEditorsFollowTheSelectedObject)
{
	// Values chosen to show the format of three significant digits: 1.23456 is shown as "1.23" and
	// 1000.5 as "1e+03". They are set before the page is built for instance 1.
	Loc->getPos()[1] = CVector(1.23456f, -2.f, 1000.5f);
	auto* sphere = bind(new VX3D::CPSSphericalEmitter);
	bind(new VX3D::CPSLight); // not a mover
	auto* plane = bind(new VX3D::CPSZonePlane);
	auto* disc = bind(new VX3D::CPSZoneDisc);
	// The names tie the lines of the page's list to the rows of the table below, so the test need
	// not assume in which order the group keeps its objects.
	Rect->setName("rect");
	sphere->setName("sphere");
	plane->setName("plane");
	disc->setName("disc");
	auto* page = createMoverPage(Node, nullptr, &Viewer->getMouseListener(), Loc, 1, &editor());
	editor().setRightPane(page);
	ASSERT_TRUE(page->m_hWnd);
	EXPECT_EQ(text(page, 1113), "1.23");
	EXPECT_EQ(text(page, 1114), "-2");
	EXPECT_EQ(text(page, 1115), "1e+03");
	// The movable objects, in the group's order.
	std::vector<std::string> movers;
	for (uint32 j = 0; j < Loc->getNbBoundObjects(); ++j)
		if (dynamic_cast<VX3D::IPSMover*>(Loc->getBoundObject(j)))
			movers.push_back(Loc->getBoundObject(j)->getName());
	EXPECT_EQ(movers.size(), 4u);
	const std::vector<std::string> listed = VXUI::state(item(page, 1119)).Items;
	EXPECT_EQ(listed, movers);

	struct CCase
	{
		VX3D::CPSLocatedBindable* Bindable;
		bool Uniform, Axes, Direction;
	};
	// A rectangle scales per axis, a sphere uniformly, a plane has only a direction, and a disc
	// has both a uniform scale and a direction.
	const CCase cases[] = {{Rect, false, true, false},
	                       {sphere, true, false, false},
	                       {plane, false, false, true},
	                       {disc, true, false, true}};
	for (int i = 0; i < int(listed.size()); ++i)
	{
		// The result is dereferenced at once, so a movable object added to this test also needs a
		// row in the table.
		const CCase& c = *std::find_if(std::begin(cases), std::end(cases),
		                               [&](const CCase& k) { return k.Bindable->getName() == listed[size_t(i)]; });
		SCOPED_TRACE(c.Bindable->getName());
		// The first line is not selected by hand, which checks that the page opens with the
		// group's first movable object already chosen.
		if (i > 0)
		{
			ASSERT_TRUE(VXUI::selectItem(item(page, 1119), i));
		}
		EXPECT_EQ(page->getLocatedBindable(), c.Bindable);
		EXPECT_EQ(page->getMoverInterface(), dynamic_cast<VX3D::IPSMover*>(c.Bindable));
		VX3D::CPSLocated* loc = nullptr;
		// 99 is no instance in use here, so a call that left the index untouched would show. The
		// page has to tell the system which instance and object are being edited, for the viewer
		// to act on the same one.
		uint32 index = 99;
		VX3D::CPSLocatedBindable* edited = nullptr;
		PS->getCurrentEditedElement(loc, index, edited);
		EXPECT_EQ(loc, Loc);
		EXPECT_EQ(index, 1u);
		EXPECT_EQ(edited, c.Bindable);
		EXPECT_EQ(page->getUniformScaleDlg() != nullptr, c.Uniform);
		for (int axis = 0; axis < 3; ++axis)
			EXPECT_EQ(page->getScaleDlg(axis) != nullptr, c.Axes);
		EXPECT_EQ(page->getDirectionDlg() != nullptr, c.Direction);
		if (c.Direction)
		{
			// The leading space is part of the id and has to match exactly.
			EXPECT_EQ(page->getDirectionDlg()->getId(), " ELEMENT DIRECTION");
		}
		if (c.Uniform)
		{
			EXPECT_EQ(page->getUniformScaleDlg()->getRangeId(), "UNIFORM SCALE");
		}
	}
	auto line = [&](const std::string& name)
	{ return int(std::find(listed.begin(), listed.end(), name) - listed.begin()); };

	// The x, y and z editors stacked, each where the one before ends; one axis edited at a time.
	ASSERT_TRUE(VXUI::selectItem(item(page, 1119), line("rect")));
	// The scale editors exist only while an object with separate axes is selected, so they are
	// fetched after the selection and not kept across another one.
	CEditableRangeFloat* x = page->getScaleDlg(0);
	CEditableRangeFloat* y = page->getScaleDlg(1);
	CEditableRangeFloat* z = page->getScaleDlg(2);
	EXPECT_EQ(x->getRangeId(), "X SCALE");
	EXPECT_EQ(z->getRangeId(), "Z SCALE");
	CRect client;
	x->GetClientRect(&client);
	// With a client height of 40, for example, the three editors would start at 330, 370 and 410.
	EXPECT_EQ(top(x), 330);
	EXPECT_EQ(top(y), 330 + client.Height());
	EXPECT_EQ(top(z), 330 + 2 * client.Height());
	Node->setModified(false);
	typeValue(y, "2.5");
	// Typing in the y editor must leave x and z of instance 1 at 1.
	EXPECT_EQ(Rect->getScale(1), CVector(1.f, 2.5f, 1.f));
	EXPECT_TRUE(Node->isModified());

	// The direction of a plane per instance, marking the node.
	ASSERT_TRUE(VXUI::selectItem(item(page, 1119), line("plane")));
	Node->setModified(false);
	ASSERT_TRUE(VXUI::click(item(page->getDirectionDlg(), 1131)));
	EXPECT_EQ(plane->getNormal(1), CVector(0, -1, 0));
	EXPECT_TRUE(Node->isModified());
}

TEST_F(EmitterPagesTest, MoverTypedPositionMovesTheInstance)
{
	VX3D::CEvent3dMouseListener& listener = Viewer->getMouseListener();
	auto* page = createMoverPage(Node, nullptr, &listener, Loc, 2, &editor());
	editor().setRightPane(page);
	ASSERT_TRUE(page->m_hWnd);
	// A copy, not a reference, because the position itself changes below.
	const CVector before = Loc->getPos()[2];

	// Letters: refused, the typed text stays.
	ASSERT_TRUE(VXUI::typeText(item(page, 1113), "abc"));
	// Each axis has its own text box and button: 1113 with 1116 for x, 1114 with 1117 for y, and
	// 1115 with 1118 for z.
	ASSERT_TRUE(VXUI::click(item(page, 1116)));
	EXPECT_EQ(lastBox(), "invalid entry");
	EXPECT_EQ(lastCaption(), "error");
	EXPECT_EQ(Loc->getPos()[2], before);
	EXPECT_EQ(text(page, 1113), "abc");
	EXPECT_FALSE(Node->isModified());
	// "nan" can be read as a number by common parsers, yet it must be refused like letters; the
	// two boxes counted are one for each entry.
	ASSERT_TRUE(VXUI::typeText(item(page, 1113), "nan"));
	ASSERT_TRUE(VXUI::click(item(page, 1116)));
	EXPECT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_EQ(Loc->getPos()[2], before);

	// Outside "Move FX element" the listener is left alone.
	CMatrix rotated;
	// The rotation and the position (7, 7, 7) serve as markers: any write to the listener's matrix
	// would alter them.
	rotated.rotateZ(0.5f);
	rotated.setPos(CVector(7, 7, 7));
	listener.setModelMatrix(rotated);
	ASSERT_FALSE(frame().isMoveElement());
	ASSERT_TRUE(VXUI::typeText(item(page, 1114), "4.5"));
	ASSERT_TRUE(VXUI::click(item(page, 1117)));
	// The x box was last given "nan", so this also shows that the y button applies its own axis
	// and leaves the others alone.
	EXPECT_EQ(Loc->getPos()[2], CVector(before.x, 4.5f, before.z));
	EXPECT_TRUE(Node->isModified());
	EXPECT_EQ(listener.getModelMatrix().getPos(), CVector(7, 7, 7));

	// In that mode the listener's matrix follows the instance, keeping its rotation.
	frame().setMoveMode(2);
	ASSERT_TRUE(frame().isMoveElement());
	listener.setModelMatrix(rotated);
	ASSERT_TRUE(VXUI::typeText(item(page, 1115), "-3"));
	ASSERT_TRUE(VXUI::click(item(page, 1118)));
	// 4.5 is still there from the step before, since the z button changes z alone.
	EXPECT_EQ(Loc->getPos()[2], CVector(before.x, 4.5f, -3.f));
	EXPECT_EQ(listener.getModelMatrix().getPos(), CVector(before.x, 4.5f, -3.f));
	EXPECT_EQ(listener.getModelMatrix().getI(), rotated.getI());
	frame().setMoveMode(0);

	// Moved elsewhere (the mouse): the page shows it again.
	Loc->getPos()[2] = CVector(0.5f, 0.25f, 12345.f);
	// Writing to the engine's array does not tell the page, so the boxes change only once
	// updatePosition is called. 12345 comes out as "1.23e+04".
	page->updatePosition();
	EXPECT_EQ(text(page, 1113), "0.5");
	EXPECT_EQ(text(page, 1114), "0.25");
	EXPECT_EQ(text(page, 1115), "1.23e+04");
}

TEST_F(EmitterPagesTest, MoverWithoutMovableObjectsStillMovesThePosition)
{
	auto* bare = new VX3D::CPSLocated;
	ASSERT_TRUE(PS->attach(bare));
	// Makes room for four instances before the first is added; the new one becomes instance 0,
	// which the page below edits.
	bare->resize(4);
	bare->newElement(CVector(1, 1, 1), CVector(0, 0, 0));
	auto* page = createMoverPage(Node, nullptr, &Viewer->getMouseListener(), bare, 0, &editor());
	editor().setRightPane(page);
	EXPECT_EQ(VXUI::state(item(page, 1119)).Items.size(), 0u);
	EXPECT_EQ(page->getLocatedBindable(), nullptr);
	EXPECT_EQ(page->getMoverInterface(), nullptr);
	EXPECT_EQ(page->getUniformScaleDlg(), nullptr);
	EXPECT_EQ(page->getDirectionDlg(), nullptr);
	ASSERT_TRUE(VXUI::typeText(item(page, 1113), "2"));
	ASSERT_TRUE(VXUI::click(item(page, 1116)));
	EXPECT_EQ(bare->getPos()[0], CVector(2, 1, 1));
	// Without an editor window the pages have no window; the mover has no choice, but answers.
	CPSMoverDlg* windowless = createMoverPage(Node, nullptr, nullptr, bare, 0, nullptr);
	EXPECT_EQ(windowless->getLocatedBindable(), nullptr);
	// Must do nothing harmful when there are no text boxes to fill.
	windowless->updatePosition();
	// This page was never handed to the editor, so the test has to delete it; the same holds for
	// the two pages in the loop below.
	delete windowless;
	auto* light = bind(new VX3D::CPSLight);
	auto* sound = bind(new VX3D::CPSSound);
	for (CWnd* page : {createLightPage(Node, light, nullptr), createSoundPage(Node, sound, nullptr)})
	{
		EXPECT_EQ(page->m_hWnd, nullptr);
		delete page;
	}
}

TEST_F(EmitterPagesTest, TreeShowsTheMoverOfAnInstanceAndRefreshesItAfterAMouseMove)
{
	CParticleTreeCtrl* tree = editor().getTree();
	ASSERT_TRUE(tree && tree->m_hWnd);
	HTREEITEM instance = nullptr;
	// Looks the tree line up by what it stands for, instance 1 of Loc, so the test does not depend
	// on the layout of the tree.
	for (const auto& [nt, treeItem] : tree->getNodeTypes())
		if (nt->Type == CParticleTreeCtrl::CNodeType::locatedInstance && nt->Loc == Loc &&
		    nt->LocatedInstanceIndex == 1)
			instance = treeItem;
	ASSERT_NE(instance, nullptr);
	// Selecting the line is what puts the mover page in the pane; it also decides which element
	// moveElement acts on.
	ASSERT_TRUE(VXUI::selectTreeItem(tree->m_hWnd, instance));
	auto* page = dynamic_cast<CPSMoverDlg*>(editor().getRightPane());
	ASSERT_TRUE(page && page->m_hWnd);
	EXPECT_EQ(page->getLocatedBindable(), Rect);
	EXPECT_EQ(text(page, 1113), "1");

	// The mouse moved the instance: the rectangle emitter takes the whole matrix and the page
	// shows the new position.
	CMatrix moved;
	// A new matrix is the identity, so setting its position gives a pure move without rotation.
	moved.setPos(CVector(2.5f, -1.f, 4.f));
	tree->moveElement(moved);
	EXPECT_EQ(Loc->getPos()[1], CVector(2.5f, -1.f, 4.f));
	EXPECT_EQ(text(page, 1113), "2.5");
	EXPECT_EQ(text(page, 1114), "-1");
	EXPECT_EQ(text(page, 1115), "4");
}

} // namespace

// The particle renderer's property page and the pages it stacks (trail, tail, shared rotations),
// and the slot dialog's blend preview.
#include "particle_editor_fixture.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "constraint_mesh_dlg.h"
#include "located_bindable_dlg.h"
#include "mesh_dlg.h"
#include "particle_pages.h"
#include "precomputed_rotations_dlg.h"
#include "ribbon_dlg.h"
#include "slot_blend_drawer.h"
#include "tail_particle_dlg.h"
#include "texture_anim_dlg.h"
#include "texture_chooser.h"
#include "typed_attrib_dlg.h"
#include "widget_fixture.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/ps_dot.h"
#include "vyx/3d/ps_face.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_fan_light.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/3d/ps_ribbon.h"
#include "vyx/3d/ps_ribbon_look_at.h"
#include "vyx/3d/ps_shock_wave.h"
#include "vyx/3d/ps_tail_dot.h"
#include "slot_dlg.h"

using namespace VXMI;
using namespace VXMITEST;
using namespace VXMISC;

namespace
{

// RECT has no equality operator, so the edges go into an array that EXPECT_EQ can compare and
// print, left, top, right, bottom.
std::array<int, 4> box(const RECT& r)
{
	return {int(r.left), int(r.top), int(r.right), int(r.bottom)};
}

// A constraint mesh as the editor makes one: with a shape.
VX3D::CPSConstraintMesh* constraintMesh()
{
	// Returned without an owner: a caller binds it to a located, either through page() or with
	// Loc->bind().
	auto* cm = new VX3D::CPSConstraintMesh;
	cm->setShape("box.shape");
	return cm;
}

// An editor a page stacked, with where it sits in the page.
struct CStacked
{
	// Top edge in the page's client coordinates, as top() measures it; stacked() sorts on it.
	int Y = 0;
	// The editor's own id or a fixed word such as "tail", as name() gives it; empty for a window
	// of a type name() does not know.
	std::string Name;
	CWnd* Wnd = nullptr;
};

// Opens the particle editor on a workspace holding one particle system, then lets a test build
// particles and look at their pages. A test usually makes a particle, calls page() to bind it and
// open its page, drives controls by id, and checks the particle, the page and the modified flag of
// Node.
class BindablePageTest : public CParticleEditorTest
{
protected:
	void SetUp() override
	{
		CParticleEditorTest::SetUp();
		open();
		// On Windows a child counts as visible only while its parents are shown too, and several
		// tests here read whether page controls are visible.
		editor().ShowWindow(SW_SHOW);
		writePS("a.ps", "a");
		editor().loadWorkspace(writeWorkspace("w.pws", {"a.ps"}));
		Node = editor().getWorkspace()->getNode(0);
		// A fatal failure here keeps the test body from running, so the tests can use Node and PS
		// without checking them again.
		ASSERT_TRUE(Node && Node->getPSPointer());
		PS = Node->getPSPointer();
		// The first process of the system must be a located; the cast gives null for another kind,
		// which the next line reports.
		Loc = dynamic_cast<VX3D::CPSLocated*>(PS->getProcess(0));
		ASSERT_NE(Loc, nullptr);
	}
	void TearDown() override
	{
		// The page was created with the editor as parent and holds on to the node's particle, so
		// it goes before the base class tears the editor down.
		Page.reset();
		CParticleEditorTest::TearDown();
	}
	// The particle bound to the system's located, and its page (the previous one destroyed).
	CLocatedBindableDialog& page(VX3D::CPSLocatedBindable* particle)
	{
		// The old page is destroyed before the new one is made, so two pages never edit at once.
		// Pointers taken from the old page, such as those from find() or findPage(), are dead from
		// here on.
		Page.reset();
		// Tests call page() again on a particle that is already bound, to see how a page opens on
		// its current settings; binding is then skipped.
		if (particle->getOwner() == nullptr)
			Loc->bind(particle);
		// The cast is unchecked: it relies on the factory returning a CLocatedBindableDialog for
		// the particles used here.
		Page.reset(static_cast<CLocatedBindableDialog*>(createBindablePage(Node, particle, &editor())));
		// Cleared after the page is built, so a later isModified() that is true comes from what
		// the test did and not from opening the page.
		Node->setModified(false);
		return *Page;
	}
	// Looks among the page's direct children. Controls of a stacked sub-page need that sub-page's
	// own window, as their ids can repeat: 1070 exists in both the trail and the tail page.
	HWND control(int id) const { return ::GetDlgItem(Page->m_hWnd, id); }
	VXUI::CWindowState state(int id) const { return VXUI::state(control(id)); }
	// Attribute and range editors answer with their own id, which tells apart several editors of
	// one type. The sub-pages have no such id here and get a fixed word, the one the expected
	// lists use.
	static std::string name(CWnd* wnd)
	{
		if (auto* attrib = dynamic_cast<CAttribDlg*>(wnd))
			return attrib->getValueID();
		if (auto* range = dynamic_cast<CEditableRange*>(wnd))
			return range->getRangeId();
		if (dynamic_cast<CPrecomputedRotationsDlg*>(wnd))
			return "rotations";
		if (dynamic_cast<CTailParticleDlg*>(wnd))
			return "tail";
		if (dynamic_cast<CRibbonDlg*>(wnd))
			return "ribbon";
		if (dynamic_cast<CMeshDlg*>(wnd))
			return "mesh";
		if (dynamic_cast<CConstraintMeshDlg*>(wnd))
			return "constraint mesh";
		if (dynamic_cast<CConstraintMeshTexDlg*>(wnd))
			return "constraint mesh texture";
		if (dynamic_cast<CTextureAnimDlg*>(wnd))
			return "texture animation";
		if (dynamic_cast<CTextureChooser*>(wnd))
			return "texture";
		// An unknown window gives an empty name, which shows up as a mismatch in the expected list
		// instead of being dropped.
		return std::string();
	}
	int top(CWnd* wnd) const
	{
		// GetWindowRect answers in screen coordinates, so the rectangle is converted to the page's
		// client area to be independent of where the editor stands.
		CRect r;
		wnd->GetWindowRect(&r);
		Page->ScreenToClient(&r);
		return r.top;
	}
	// The size editor and the stacked editors (labels left out), top to bottom.
	std::vector<CStacked> stacked() const
	{
		std::vector<CStacked> out;
		// The size editor is fetched apart from the windows() list, since the page can swap it for
		// a width or height editor. It is null for particles without a size, such as the point,
		// and is then left out.
		if (CAttribDlgFloat* size = Page->getSizeDialog())
			out.push_back({top(size), size->getValueID(), size});
		for (CWnd* wnd : Page->windows())
			if (!dynamic_cast<CStatic*>(wnd))
				out.push_back({top(wnd), name(wnd), wnd});
		// Sorted by position and not by creation order, so the tests check what the user sees.
		// Editors at the same height keep the order they were added in.
		std::stable_sort(out.begin(), out.end(), [](const CStacked& a, const CStacked& b) { return a.Y < b.Y; });
		return out;
	}
	std::vector<std::string> names() const
	{
		std::vector<std::string> out;
		for (const CStacked& s : stacked())
			out.push_back(s.Name);
		return out;
	}
	// Stops at the first editor with the wanted name; the result is null when there is none, or
	// when that editor is not a T.
	template <class T> T* find(const std::string& wanted) const
	{
		for (const CStacked& s : stacked())
			if (s.Name == wanted)
				return dynamic_cast<T*>(s.Wnd);
		return nullptr;
	}
	// Searches by type instead of name, in the order of windows(); the size editor is not among
	// the windows searched unless windows() lists it.
	template <class T> T* findPage() const
	{
		for (CWnd* wnd : Page->windows())
			if (auto* p = dynamic_cast<T*>(wnd))
				return p;
		return nullptr;
	}

	// Node, PS and Loc are plain pointers set by SetUp into the loaded workspace; the fixture does
	// not delete them.
	CParticleWorkspace::CNode* Node = nullptr;
	VX3D::CParticleSystem* PS = nullptr;
	VX3D::CPSLocated* Loc = nullptr;
	// The page under test, owned here and replaced by page(). Tests that hand a page to the editor
	// window must not store it here, or it would be deleted twice.
	std::unique_ptr<CLocatedBindableDialog> Page;
};

} // namespace

TEST_F(BindablePageTest, EachParticleKindStacksItsEditorsInOrder)
{
	struct CCase
	{
		const char* Kind;
		// A function and not a particle, so each particle is made only when its case runs.
		std::function<VX3D::CPSLocatedBindable*()> Make;
		// Whether the blend and depth controls at the top are shown; it also decides where the
		// stack starts, 60 or 0.
		bool Material;
		bool LookAtControls;
		// Names as name() gives them, top to bottom, with the size editor in its place.
		std::vector<std::string> Editors;
	};
	const CCase cases[] = {
	    {"point", [] { return new VX3D::CPSDot; }, true, false, {"PARTICLE_COLOR"}},
	    {"face look-at",
	     [] { return new VX3D::CPSFaceLookAt; },
	     true,
	     true,
	     {"PARTICLE_COLOR", "PARTICLE_SIZE", "PARTICLE_ANGLE2D", "MOTION_BLUR_COEFF", "MOTION_BLUR_THRESHOLD",
	      "texture animation"}},
	    {"face",
	     [] { return new VX3D::CPSFace; },
	     true,
	     false,
	     {"PARTICLE_COLOR", "PARTICLE_SIZE", "PARTICLE_PLANE_BASIS", "rotations", "texture animation"}},
	    {"fan light",
	     [] { return new VX3D::CPSFanLight; },
	     true,
	     false,
	     {"PARTICLE_COLOR", "PARTICLE_SIZE", "PARTICLE_ANGLE2D", "NB_FANS", "PHASE_SMOOTHNESS", "FAN_LIGHT_PHASE",
	      "FAN_LIGHT_INTENSITY", "texture"}},
	    {"shock wave",
	     [] { return new VX3D::CPSShockWave; },
	     true,
	     false,
	     {"PARTICLE_COLOR", "PARTICLE_SIZE", "PARTICLE_ANGLE2D", "PARTICLE_PLANE_BASIS", "RADIUS CUT",
	      "SHOCK WAVE NB SEG", "TEX UFACTOR", "texture animation"}},
	    {"ribbon",
	     [] { return new VX3D::CPSRibbon; },
	     true,
	     false,
	     {"PARTICLE_COLOR", "PARTICLE_SIZE", "TAIL_NB_SEGS_", "tail", "texture", "RIBBON UFACTOR", "RIBBON VFACTOR",
	      "SEGMENT DURATION", "ribbon"}},
	    {"ribbon look-at",
	     [] { return new VX3D::CPSRibbonLookAt; },
	     true,
	     false,
	     {"PARTICLE_COLOR", "PARTICLE_SIZE", "LOOKAT_RIBBON_TAIL_NB_SEGS_", "tail", "texture", "SEGMENT DURATION",
	      "ribbon"}},
	    {"tail dot",
	     [] { return new VX3D::CPSTailDot; },
	     true,
	     false,
	     {"PARTICLE_COLOR", "TAIL_NB_SEGS_", "tail", "SEGMENT DURATION", "ribbon"}},
	    {"mesh",
	     [] { return new VX3D::CPSMesh; },
	     false,
	     false,
	     {"PARTICLE_SIZE", "PARTICLE_ANGLE2D", "PARTICLE_PLANE_BASIS", "mesh"}},
	    {"constraint mesh",
	     [] { return constraintMesh(); },
	     false,
	     false,
	     {"PARTICLE_COLOR", "PARTICLE_SIZE", "PARTICLE_PLANE_BASIS", "rotations", "mesh", "constraint mesh",
	      "constraint mesh texture"}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Kind);
		page(c.Make());
		// Compares the whole list, so a missing, extra or misplaced editor fails the case.
		EXPECT_EQ(names(), c.Editors);
		// One under the other from y = 60 (a mesh from the top), without overlapping.
		const std::vector<CStacked> s = stacked();
		// Fatal, because front() and back() below need at least one editor.
		ASSERT_FALSE(s.empty());
		EXPECT_EQ(s.front().Y, c.Material ? 60 : 0);
		for (size_t i = 1; i < s.size(); ++i)
		{
			CRect previous;
			s[i - 1].Wnd->GetClientRect(&previous);
			// The next top is the previous top plus its height plus a gap of 3: an editor at 60
			// that is 40 high puts the next one at 103.
			EXPECT_EQ(s[i].Y, s[i - 1].Y + previous.Height() + 3) << s[i].Name;
		}
		// The page is tall enough to show them all.
		CRect client, last;
		Page->GetClientRect(&client);
		s.back().Wnd->GetClientRect(&last);
		// The bottom of the last editor must fall within the client area, or it would be cut off.
		EXPECT_GE(client.Height(), s.back().Y + last.Height());
		// The material group; later tests use 1142 for the blending mode, 1393 for the depth test
		// and 1395 for the depth bias.
		for (int id : {1142, 1143, 1393, 1394, 1395})
		{
			EXPECT_EQ(state(id).Visible, c.Material) << id;
		}
		// The look-at group; later tests use 1179 to 1181 for independent width and height and
		// 1375 for aligning on motion.
		for (int id : {1179, 1180, 1181, 1182, 1375, 1429})
		{
			EXPECT_EQ(state(id).Visible, c.LookAtControls) << id;
		}
	}
}

TEST_F(BindablePageTest, TrailSegmentRangesKeepTheirOwnIdsAndBounds)
{
	struct CCase
	{
		const char* Kind;
		std::function<VX3D::CPSLocatedBindable*()> Make;
		const char* Id;
		// The upper check differs by kind: the tail dot refuses 256, while both ribbons let it
		// through.
		bool Refuses256;
	};
	const CCase cases[] = {
	    {"ribbon", [] { return new VX3D::CPSRibbon; }, "TAIL_NB_SEGS_", false},
	    {"ribbon look-at", [] { return new VX3D::CPSRibbonLookAt; }, "LOOKAT_RIBBON_TAIL_NB_SEGS_", false},
	    {"tail dot", [] { return new VX3D::CPSTailDot; }, "TAIL_NB_SEGS_", true},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Kind);
		page(c.Make());
		auto* segs = find<CEditableRangeT<uint32>>(c.Id);
		ASSERT_NE(segs, nullptr);
		// The check functions return a message for a refused value and null for an accepted one,
		// so 2 is the lowest count allowed.
		EXPECT_STREQ(segs->checkLowerBound(1), "value too low");
		EXPECT_EQ(segs->checkLowerBound(2), nullptr);
		EXPECT_EQ(segs->checkUpperBound(255), nullptr);
		EXPECT_EQ(segs->checkUpperBound(256) != nullptr, c.Refuses256);
		// The range of 2 to 16 is separate from the bounds checks: 255 lies outside it and still
		// passes checkUpperBound.
		EXPECT_EQ(segs->getMinRange(), 2u);
		EXPECT_EQ(segs->getMaxRange(), 16u);
	}
	// Bounds of the other numeric editors: shock wave segments from 3, fans 3 to 127, smoothness below 32.
	page(new VX3D::CPSShockWave);
	EXPECT_STREQ(find<CEditableRangeT<uint32>>("SHOCK WAVE NB SEG")->checkLowerBound(2), "value too low");
	page(new VX3D::CPSFanLight);
	// Usable until the next page() call, which destroys the window behind it.
	auto* fans = find<CEditableRangeT<uint32>>("NB_FANS");
	EXPECT_STREQ(fans->checkLowerBound(2), "value too low");
	EXPECT_STREQ(fans->checkUpperBound(128), "value too high");
	EXPECT_EQ(fans->checkUpperBound(127), nullptr);
	EXPECT_STREQ(find<CEditableRangeT<uint32>>("PHASE_SMOOTHNESS")->checkUpperBound(32), "value too high");
}

TEST_F(BindablePageTest, DepthBiasShowsTheOppositeSignAndRefusesText)
{
	// No bias reads as zero, not as a negative zero.
	page(new VX3D::CPSDot);
	// The edit shows the engine's bias with its sign turned. Turning 0 gives a floating-point
	// negative zero, which would print as "-0.00".
	EXPECT_EQ(state(1395).Text, "0.00");

	auto* dot = new VX3D::CPSDot;
	// Set before the page opens, since the page reads the bias when it is built: -1.5 in the
	// engine reads 1.50 in the edit.
	dot->setZBias(-1.5f);
	page(dot);
	EXPECT_EQ(state(1395).Text, "1.50");

	// 2 then leaving the edit: the engine's bias is -2 and the system is marked.
	ASSERT_TRUE(VXUI::typeText(control(1395), "2"));
	EXPECT_FLOAT_EQ(dot->getZBias(), -1.5f) << "applied when the edit is left";
	// The depth test button serves only as another place for the focus; leaving the edit is what
	// applies the text.
	ASSERT_TRUE(VXUI::focus(control(1393)));
	EXPECT_FLOAT_EQ(dot->getZBias(), -2.f);
	EXPECT_TRUE(Node->isModified());
	EXPECT_TRUE(Boxes.Calls.empty());

	// A number then an integer is read as the number; Return applies at once and leaves one line.
	ASSERT_TRUE(VXUI::typeText(control(1395), "3 7"));
	ASSERT_TRUE(VXUI::pressEnter(control(1395)));
	// "3 7" is read as 3 and stored as -3. The edit keeps the text as typed, so it is not
	// rewritten from the stored value.
	EXPECT_FLOAT_EQ(dot->getZBias(), -3.f);
	EXPECT_EQ(state(1395).Text, "3 7");

	// Trailing letters make "2x" invalid as a whole, unlike the "3 7" above, and an empty edit is
	// no number either.
	for (const char* refused : {"abc", "", "2x"})
	{
		SCOPED_TRACE(refused);
		Boxes.Calls.clear();
		// Messages and the flag are cleared for each text, so the single message and the mark
		// belong to this refusal.
		Node->setModified(false);
		ASSERT_TRUE(VXUI::typeText(control(1395), refused));
		ASSERT_TRUE(VXUI::focus(control(1393)));
		ASSERT_EQ(Boxes.Calls.size(), 1u);
		EXPECT_EQ(Boxes.Calls[0].Text, "Invalid ZBias value");
		EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
		// A refusal does not bring back the previous bias: the first text starts from -3, and both
		// the edit and the engine end at 0. That reset counts as a change, so the system is
		// marked.
		EXPECT_EQ(state(1395).Text, "0.00");
		EXPECT_FLOAT_EQ(dot->getZBias(), 0.f);
		EXPECT_TRUE(Node->isModified());
	}
}

TEST_F(BindablePageTest, TopControlsWriteTheMaterialAndFlags)
{
	auto* dot = new VX3D::CPSDot;
	page(dot);
	EXPECT_EQ(state(1142).Items, (std::vector<std::string>{"add", "modulate", "alpha blend", "alpha test"}));
	// The list order follows the values of the blending enum, so an index is used directly as a
	// mode: index 3 is alphaTest. Reordering either one alone breaks this.
	EXPECT_EQ(state(1142).CurSel, int(dot->getBlendingMode()));
	ASSERT_TRUE(VXUI::selectItem(control(1142), 3));
	EXPECT_EQ(dot->getBlendingMode(), VX3D::CPSMaterial::alphaTest);
	EXPECT_TRUE(Node->isModified());

	Node->setModified(false);
	// Read first and compared with its opposite, so the test does not depend on the default of the
	// depth test.
	const bool zTest = dot->isZTestEnabled();
	ASSERT_TRUE(VXUI::click(control(1393)));
	EXPECT_EQ(dot->isZTestEnabled(), !zTest);
	EXPECT_TRUE(Node->isModified());

	// "No Auto LOD": hidden unless the system is sharable, disabled while its auto-LOD is off.
	struct CLod
	{
		// The first two are set on the system, the last two are what the check box should show. A
		// system that is not sharable hides the box yet leaves it enabled; a sharable one with
		// auto-LOD off shows it disabled.
		bool Sharable, AutoLOD, Visible, Enabled;
	};
	for (const CLod& c : {CLod{false, true, false, true}, CLod{true, false, true, false}, CLod{true, true, true, true}})
	{
		// Both settings are made before page(), which picks them up when it opens.
		PS->enableSharing(c.Sharable);
		PS->enableAutoLOD(c.AutoLOD);
		dot->disableAutoLOD(true);
		page(dot);
		EXPECT_EQ(state(1329).Visible, c.Visible);
		EXPECT_EQ(state(1329).Enabled, c.Enabled);
		if (c.Visible && c.Enabled)
		{
			// The box is phrased as a negative: ticked means auto-LOD is disabled for the
			// particle. One click therefore unticks it and makes isAutoLODDisabled() false.
			EXPECT_EQ(state(1329).Check, 1);
			ASSERT_TRUE(VXUI::click(control(1329)));
			EXPECT_FALSE(dot->isAutoLODDisabled());
			EXPECT_TRUE(Node->isModified());
		}
	}

	// "Global color lighting": disabled while the system forces it, still showing the particle's flag.
	auto* lookAt = new VX3D::CPSFaceLookAt;
	lookAt->enableGlobalColorLighting(true);
	PS->setForceGlobalColorLightingFlag(true);
	page(lookAt);
	// Fatal, because the visibility expected next assumes a particle that supports the setting.
	ASSERT_EQ(lookAt->supportGlobalColorLighting(), true);
	EXPECT_TRUE(state(1371).Visible);
	EXPECT_FALSE(state(1371).Enabled);
	EXPECT_EQ(state(1371).Check, 1);
	PS->setForceGlobalColorLightingFlag(false);
	// The page is opened again to see that the system no longer forces the lighting; the click
	// then clears the particle's own flag, still on from above.
	page(lookAt);
	ASSERT_TRUE(VXUI::click(control(1371)));
	EXPECT_FALSE(lookAt->usesGlobalColorLighting());
	EXPECT_TRUE(Node->isModified());
}

TEST_F(BindablePageTest, AlignOnMotionDisablesTheMotionBlurEditors)
{
	auto* lookAt = new VX3D::CPSFaceLookAt;
	page(lookAt);
	// Four windows from the page, and control 1429 added by the lambda, make the five states
	// compared below.
	ASSERT_EQ(Page->getMotionBlurWnds().size(), 4u);
	// Goes through Page at each call, so it also serves the pages opened later in the test.
	auto enabled = [&]
	{
		std::vector<bool> out;
		for (CWnd* wnd : Page->getMotionBlurWnds())
			out.push_back(wnd->IsWindowEnabled() != FALSE);
		out.push_back(state(1429).Enabled);
		return out;
	};
	// Parentheses give five copies of the value; braces would make a list of two elements.
	EXPECT_EQ(enabled(), std::vector<bool>(5, true));
	ASSERT_TRUE(VXUI::click(control(1375)));
	EXPECT_TRUE(lookAt->getAlignOnMotion());
	EXPECT_TRUE(Node->isModified());
	EXPECT_EQ(enabled(), std::vector<bool>(5, false));
	ASSERT_TRUE(VXUI::click(control(1375)));
	EXPECT_EQ(enabled(), std::vector<bool>(5, true));
	// A page opened on an aligned particle starts disabled.
	page(lookAt);
	// The two clicks above cancelled out, so the page just opened was on an unaligned particle.
	// This click aligns it, and the next page() is the one that opens aligned.
	ASSERT_TRUE(VXUI::click(control(1375)));
	page(lookAt);
	EXPECT_EQ(state(1375).Check, 1);
	EXPECT_EQ(enabled(), std::vector<bool>(5, false));
	EXPECT_FALSE(VXUI::click(control(1429))) << "disabled while aligned on motion";
}

TEST_F(BindablePageTest, IndependentSizesReplaceTheSizeEditorInPlace)
{
	auto* lookAt = new VX3D::CPSFaceLookAt;
	lookAt->setSize(0.25f);
	page(lookAt);
	// Taken while the plain size editor is up; the width and height editors that replace it must
	// land at the same height.
	const int sizeY = top(Page->getSizeDialog());
	// Positions and names of what lies under the size editor. The size editor itself is left out,
	// as its name is meant to change.
	std::vector<std::pair<int, std::string>> below;
	for (const CStacked& s : stacked())
		if (s.Y > sizeY)
			below.emplace_back(s.Y, s.Name);
	// Lists the editors again at each call and compares them with the first list, so a swap that
	// moves, drops or adds one below is noticed.
	auto unchangedBelow = [&]
	{
		std::vector<std::pair<int, std::string>> now;
		for (const CStacked& s : stacked())
			if (s.Y > sizeY)
				now.emplace_back(s.Y, s.Name);
		return now == below;
	};
	EXPECT_EQ(Page->getSizeDialog()->getValueID(), "PARTICLE_SIZE");
	EXPECT_FALSE(state(1180).Enabled);
	EXPECT_FALSE(state(1181).Enabled);

	// 1179 turns independent sizes on and off; 1180 and 1181, the W and H choices, can be used
	// only while it is on.
	ASSERT_TRUE(VXUI::click(control(1179)));
	EXPECT_TRUE(lookAt->hasIndependantSizes());
	EXPECT_TRUE(Node->isModified());
	EXPECT_TRUE(state(1180).Enabled);
	EXPECT_TRUE(state(1181).Enabled);
	EXPECT_EQ(Page->getSizeDialog()->getValueID(), "PARTICLE_WIDTH");
	EXPECT_EQ(top(Page->getSizeDialog()), sizeY);

	// H edits the second size holder, at the same place.
	ASSERT_TRUE(VXUI::click(control(1181)));
	CAttribDlgFloat* height = Page->getSizeDialog();
	EXPECT_EQ(height->getValueID(), "PARTICLE_HEIGHT");
	EXPECT_EQ(top(height), sizeY);
	EXPECT_TRUE(unchangedBelow());
	// Goes through the wrapper that the height editor is bound to: 0.75 must reach the second size
	// and leave the first at 0.25.
	height->getWrapper()->setAndUpdateModifiedFlag(0.75f);
	EXPECT_FLOAT_EQ(lookAt->getSecondSize().getSize(), 0.75f);
	EXPECT_FLOAT_EQ(lookAt->getSize(), 0.25f);

	// Off again: one size editor, W and H disabled.
	ASSERT_TRUE(VXUI::click(control(1179)));
	// H was chosen when the option went off, so its editor must give way to the plain size editor
	// again.
	EXPECT_FALSE(lookAt->hasIndependantSizes());
	EXPECT_EQ(Page->getSizeDialog()->getValueID(), "PARTICLE_SIZE");
	EXPECT_FALSE(state(1180).Enabled);
	EXPECT_TRUE(unchangedBelow());

	// A page opened on independent sizes starts on the width.
	ASSERT_TRUE(VXUI::click(control(1179)));
	page(lookAt);
	EXPECT_EQ(state(1179).Check, 1);
	EXPECT_EQ(state(1180).Check, 1);
	EXPECT_EQ(Page->getSizeDialog()->getValueID(), "PARTICLE_WIDTH");
}

TEST_F(BindablePageTest, MaterialChangesTouchTheModel)
{
	VX3D::CParticleSystemModel* model = Node->getPSModel();
	ASSERT_NE(model, nullptr);
	auto* dot = new VX3D::CPSDot;
	// Alpha test counts as opaque here, which gives the transparent flag a known zero to start
	// from.
	dot->setBlendingMode(VX3D::CPSMaterial::alphaTest);
	page(dot);
	// An opaque point: the model learns it once touched.
	model->updateOpacityInfos();
	EXPECT_EQ(model->getStateFlag(VX3D::CTransform::IsTransparent), 0u);
	// Index 0 is "add", a transparent mode. The flag turns on only if the choice in the page also
	// reached the model, not just the particle.
	ASSERT_TRUE(VXUI::selectItem(control(1142), 0));
	model->updateOpacityInfos();
	// The flag is compared with zero and not with one, since a state flag may come back as its bit
	// mask.
	EXPECT_NE(model->getStateFlag(VX3D::CTransform::IsTransparent), 0u);
}

// -- trail and tail pages

TEST_F(BindablePageTest, RibbonPageWritesTheTrailSettings)
{
	auto* ribbon = new VX3D::CPSRibbon;
	// Both modes are set before the page opens, so the ticks can be checked against known values:
	// fixed size ticks 1320, linear leaves 1319 unticked.
	ribbon->setRibbonMode(VX3D::CPSRibbonBase::FixedSize);
	ribbon->setInterpolationMode(VX3D::CPSRibbonBase::Linear);
	page(ribbon);
	auto* trail = findPage<CRibbonDlg>();
	ASSERT_NE(trail, nullptr);
	// The ids are looked up in the trail page's own window. Its 1070 is the list of coordinate
	// systems, while 1070 in the tail page is the list of shapes.
	const HWND t = trail->m_hWnd;
	EXPECT_EQ(VXUI::state(::GetDlgItem(t, 1320)).Check, 1);
	EXPECT_EQ(VXUI::state(::GetDlgItem(t, 1319)).Check, 0);
	EXPECT_EQ(VXUI::state(::GetDlgItem(t, 1070)).Items,
	          (std::vector<std::string>{"Local", "World", "User", "Father coordinate system"}));
	EXPECT_TRUE(trail->getRibbonLengthDlg()->IsWindowEnabled());

	// Unticking constant length disables the length editor; ticking enables it again.
	ASSERT_TRUE(VXUI::click(::GetDlgItem(t, 1320)));
	EXPECT_EQ(ribbon->getRibbonMode(), VX3D::CPSRibbonBase::VariableSize);
	// The length has a meaning only in fixed size mode, so its editor follows the check box
	// without the page being opened again.
	EXPECT_FALSE(trail->getRibbonLengthDlg()->IsWindowEnabled());
	EXPECT_TRUE(Node->isModified());
	ASSERT_TRUE(VXUI::click(::GetDlgItem(t, 1320)));
	EXPECT_TRUE(trail->getRibbonLengthDlg()->IsWindowEnabled());

	Node->setModified(false);
	ASSERT_TRUE(VXUI::click(::GetDlgItem(t, 1319)));
	EXPECT_EQ(ribbon->getInterpolationMode(), VX3D::CPSRibbonBase::Hermitte);
	EXPECT_TRUE(Node->isModified());
	ASSERT_TRUE(VXUI::selectItem(::GetDlgItem(t, 1070), 1));
	// Index 1 is "World" in the list checked above.
	EXPECT_EQ(ribbon->getMatrixMode(), VX3D::PSWorldMatrix);

	// A length of 0 is refused; the LOD degradation stays within 0 to 1.
	EXPECT_STREQ(trail->getRibbonLengthDlg()->checkLowerBound(0.f), "value too low");
	EXPECT_EQ(trail->getRibbonLengthDlg()->checkLowerBound(0.01f), nullptr);
	EXPECT_EQ(trail->getLODDegradationDlg()->checkLowerBound(0.f), nullptr);
	EXPECT_STREQ(trail->getLODDegradationDlg()->checkUpperBound(1.01f), "value too high");
	trail->getRibbonLengthDlg()->getWrapper()->setAndUpdateModifiedFlag(4.f);
	EXPECT_FLOAT_EQ(ribbon->getRibbonLength(), 4.f);
}

TEST_F(BindablePageTest, TailPageOfATailDotShowsOnlyFading)
{
	auto* dot = new VX3D::CPSTailDot;
	// Off before the page opens, so one click on 1125 must turn it on.
	dot->setColorFading(false);
	page(dot);
	auto* tail = findPage<CTailParticleDlg>();
	ASSERT_NE(tail, nullptr);
	const HWND t = tail->m_hWnd;
	EXPECT_TRUE(VXUI::state(::GetDlgItem(t, 1125)).Visible);
	for (int id : {1055, 1070, 1428})
	{
		EXPECT_FALSE(VXUI::state(::GetDlgItem(t, id)).Visible) << id;
	}
	ASSERT_TRUE(VXUI::click(::GetDlgItem(t, 1125)));
	EXPECT_TRUE(dot->getColorFading());
	EXPECT_TRUE(Node->isModified());
	// No preview.
	VXUI::clearDrawCalls();
	ASSERT_TRUE(VXUI::paint(t));
	for (const VXUI::CDrawCall& call : VXUI::drawCalls())
	{
		// Calls on other windows are let through, as are other drawing calls; a fill or a line on
		// the tail page itself would be a preview.
		EXPECT_TRUE(call.Window != t || (call.Op != "FillRect" && call.Op != "LineTo")) << call.Op;
	}
}

TEST_F(BindablePageTest, TailPageShapesAndPreviewsARibbon)
{
	auto* ribbon = new VX3D::CPSRibbon;
	page(ribbon);
	auto* tail = findPage<CTailParticleDlg>();
	ASSERT_NE(tail, nullptr);
	const HWND t = tail->m_hWnd;
	// No shape is selected at first, although the ribbon already has one; the orientation list
	// does start on the ribbon's value.
	EXPECT_EQ(VXUI::state(::GetDlgItem(t, 1070)).CurSel, -1);
	EXPECT_EQ(VXUI::state(::GetDlgItem(t, 1428)).CurSel, int(ribbon->getOrientation()));
	ASSERT_TRUE(VXUI::selectItem(::GetDlgItem(t, 1428), 2));
	EXPECT_EQ(ribbon->getOrientation(), VX3D::CPSRibbon::Identity);

	// The preview's lines after a shape is chosen, as (from, to) pairs.
	auto lines = [&](int item)
	{
		Node->setModified(false);
		// EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used
		// in a lambda that returns one.
		EXPECT_TRUE(VXUI::selectItem(::GetDlgItem(t, 1070), item));
		EXPECT_TRUE(Node->isModified());
		VXUI::clearDrawCalls();
		EXPECT_TRUE(VXUI::paint(t));
		std::vector<std::pair<POINT, POINT>> out;
		// The current pen position: a recorded LineTo holds only its end, so the start has to be
		// followed from call to call.
		POINT at{};
		bool filled = false;
		for (const VXUI::CDrawCall& call : VXUI::drawCalls())
		{
			if (call.Window != t)
				continue;
			if (call.Op == "FillRect")
			{
				filled = true;
				// The preview is a white square of 32 by 32 pixels, with its middle at (286, 31).
				EXPECT_EQ(box(call.Rect), box(CRect(270, 15, 302, 47)));
				EXPECT_EQ(call.BrushColour, RGB(255, 255, 255));
			}
			else if (call.Op == "MoveToEx")
				at = POINT{call.A, call.B};
			else if (call.Op == "LineTo")
			{
				EXPECT_EQ(call.PenColour, RGB(0, 0, 0));
				out.emplace_back(at, POINT{call.A, call.B});
				// LineTo leaves the pen at its end, so the next line without a move starts there;
				// that is how a connected outline is told from separate segments.
				at = POINT{call.A, call.B};
			}
		}
		EXPECT_TRUE(filled);
		return out;
	};
	auto p = [](int x, int y) { return POINT{x, y}; };
	using CLines = std::vector<std::pair<POINT, POINT>>;
	// POINT has no equality operator, so the coordinates are compared one by one. The sizes are
	// compared first, as std::equal with three iterators would otherwise read past the shorter
	// list.
	auto same = [](const CLines& a, const CLines& b)
	{
		return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
		                                          [](const auto& l, const auto& r) {
			                                          return l.first.x == r.first.x && l.first.y == r.first.y &&
			                                                 l.second.x == r.second.x && l.second.y == r.second.y;
		                                          });
	};
	// "Simple brace": two separate segments.
	EXPECT_TRUE(same(lines(7), CLines{{p(302, 31), p(270, 31)}, {p(286, 15), p(286, 47)}}));
	EXPECT_TRUE(ribbon->getBraceMode());
	EXPECT_EQ(ribbon->getNbVerticesInShape(), 4u);
	// "Pentagram": a closed outline through its five points.
	EXPECT_TRUE(same(lines(3), CLines{{p(286, 15), p(302, 47)},
	                                  {p(302, 47), p(270, 31)},
	                                  {p(270, 31), p(302, 31)},
	                                  {p(302, 31), p(270, 47)},
	                                  {p(270, 47), p(286, 15)}}));
	// Choosing a closed shape after a brace must also clear the brace mode the earlier choice had
	// set.
	EXPECT_FALSE(ribbon->getBraceMode());

	// "Tail persist after death" has no setting behind it: it only marks the system.
	Node->setModified(false);
	ASSERT_TRUE(VXUI::click(::GetDlgItem(t, 1055)));
	EXPECT_TRUE(Node->isModified());
}

// The shape's preview is drawn in the page itself: no control of the page may cover it.
TEST_F(BindablePageTest, TailPagePreviewStandsClearOfItsControls)
{
	auto* ribbon = new VX3D::CPSRibbon;
	page(ribbon);
	auto* tail = findPage<CTailParticleDlg>();
	ASSERT_NE(tail, nullptr);
	const HWND t = tail->m_hWnd;
	const RECT preview = lastFillOnPaint(t);
	// Fatal, because an empty rectangle would be covered by nothing and pass the checks below for
	// no reason.
	ASSERT_LT(preview.left, preview.right) << "no preview drawn";
	CRect client;
	::GetClientRect(t, &client);
	EXPECT_TRUE(preview.left >= client.left && preview.right <= client.right && preview.top >= client.top &&
	            preview.bottom <= client.bottom)
	    << "cut by the page";
	// The result lists the controls found over the preview; comparing with an empty list prints
	// them when the test fails.
	EXPECT_EQ(controlsOver(t, preview), std::vector<int>{});
}

// -- shared rotations

TEST_F(BindablePageTest, RotationHintTogglesThePlaneBasisEditor)
{
	auto* face = new VX3D::CPSFace;
	page(face);
	auto* rotations = findPage<CPrecomputedRotationsDlg>();
	auto* basis = find<CAttribDlgPlaneBasis>("PARTICLE_PLANE_BASIS");
	// Fatal, as both pointers are used below: the rotations page drives the hint and the basis
	// editor reacts to it.
	ASSERT_TRUE(rotations && basis);
	const HWND r = rotations->m_hWnd;
	auto text = [&](int id) { return VXUI::state(::GetDlgItem(r, id)).Text; };

	// 1122 turns the hint on with defaults: 32 rotations and a minimum and maximum speed of
	// 3.14159. The edits are 1123, 1125 and 1127, with 1124, 1126 and 1128 as the buttons that
	// apply them.
	ASSERT_TRUE(VXUI::click(::GetDlgItem(r, 1122)));
	EXPECT_EQ(text(1127), "32");
	EXPECT_EQ(text(1123), "3.14159");
	EXPECT_EQ(text(1125), "3.14159");
	float mn = 0.f, mx = 0.f;
	// Returns the number of shared rotations and writes the two speeds through its arguments; a
	// count of 0 means the hint is off.
	EXPECT_EQ(face->getSharedRotations(mn, mx), 32u);
	// With shared rotations the particles no longer take their plane from the basis attribute, so
	// its editor is disabled.
	EXPECT_FALSE(basis->IsWindowEnabled());
	EXPECT_TRUE(Node->isModified());
	for (int id : {1123, 1124, 1125, 1126, 1127, 1128})
	{
		EXPECT_TRUE(VXUI::state(::GetDlgItem(r, id)).Enabled) << id;
	}

	// A minimum above the maximum is passed as typed.
	ASSERT_TRUE(VXUI::typeText(::GetDlgItem(r, 1123), "5"));
	// Typing alone is not enough; the button next to the edit applies it. The minimum becomes 5
	// and the maximum 1.5, with no reordering and no message.
	ASSERT_TRUE(VXUI::click(::GetDlgItem(r, 1124)));
	ASSERT_TRUE(VXUI::typeText(::GetDlgItem(r, 1125), "1.5"));
	ASSERT_TRUE(VXUI::click(::GetDlgItem(r, 1126)));
	EXPECT_EQ(face->getSharedRotations(mn, mx), 32u);
	EXPECT_FLOAT_EQ(mn, 5.f);
	EXPECT_FLOAT_EQ(mx, 1.5f);
	EXPECT_TRUE(Boxes.Calls.empty());

	ASSERT_TRUE(VXUI::click(::GetDlgItem(r, 1122)));
	// Turning the hint off resets the count, gives the basis editor back and empties the edits, so
	// no old value seems to be in force.
	EXPECT_EQ(face->getSharedRotations(mn, mx), 0u);
	EXPECT_TRUE(basis->IsWindowEnabled());
	for (int id : {1123, 1125, 1127})
	{
		EXPECT_EQ(text(id), "") << id;
	}
	for (int id : {1123, 1124, 1125, 1126, 1127, 1128})
	{
		EXPECT_FALSE(VXUI::state(::GetDlgItem(r, id)).Enabled) << id;
	}
}

TEST_F(BindablePageTest, RotationCountsAreCheckedPerParticle)
{
	struct CCase
	{
		const char* Typed;
		bool ConstraintMesh;
		bool Accepted;
	};
	// 33 passes for the face but not for the constraint mesh, which stops at 32. Zero is refused
	// for both, and the face also refuses a negative number, letters and 65537.
	const CCase cases[] = {
	    {"0", false, false},     {"-3", false, false}, {"many", false, false}, {"33", false, true},
	    {"65537", false, false}, {"32", true, true},   {"33", true, false},    {"0", true, false},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(std::string(c.Typed) + (c.ConstraintMesh ? " constraint mesh" : " face"));
		VX3D::CPSLocatedBindable* particle =
		    c.ConstraintMesh ? static_cast<VX3D::CPSLocatedBindable*>(constraintMesh()) : new VX3D::CPSFace;
		page(particle);
		// A cast across to the hint interface, which both kinds of particle offer beside their
		// base class.
		auto* hint = dynamic_cast<VX3D::CPSHintParticleRotateTheSame*>(particle);
		const HWND r = findPage<CPrecomputedRotationsDlg>()->m_hWnd;
		// The particle is new in each case, so this turns the hint on with its default of 32, the
		// count a refusal must leave in place.
		ASSERT_TRUE(VXUI::click(::GetDlgItem(r, 1122)));
		Boxes.Calls.clear();
		ASSERT_TRUE(VXUI::typeText(::GetDlgItem(r, 1127), c.Typed));
		ASSERT_TRUE(VXUI::click(::GetDlgItem(r, 1128)));
		float mn = 0.f, mx = 0.f;
		const uint32 count = hint->getSharedRotations(mn, mx);
		if (c.Accepted)
		{
			// Compared as text with what was typed. For the constraint mesh's 32 the count equals
			// the default, so there the absence of a message is what shows it was accepted.
			EXPECT_EQ(std::to_string(count), c.Typed);
			EXPECT_TRUE(Boxes.Calls.empty());
		}
		else
		{
			EXPECT_EQ(count, 32u);
			ASSERT_EQ(Boxes.Calls.size(), 1u);
			EXPECT_EQ(Boxes.Calls[0].Text, "invalid value !!");
			EXPECT_EQ(VXUI::state(::GetDlgItem(r, 1127)).Text, c.Typed) << "the typed text stays";
		}
	}
	// Letters in a speed are refused too.
	Boxes.Calls.clear();
	// Uses the page left open by the last case, a constraint mesh with its hint on.
	const HWND r = findPage<CPrecomputedRotationsDlg>()->m_hWnd;
	ASSERT_TRUE(VXUI::typeText(::GetDlgItem(r, 1123), "fast"));
	ASSERT_TRUE(VXUI::click(::GetDlgItem(r, 1124)));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "invalid value !!");
}

// -- blend preview

namespace
{
// Calls the drawer directly, without a slot dialog, and checks the drawing calls it makes. draw()
// records one drawing and ops() picks out the calls of one kind in the order they were made.
class BlendPreviewTest : public CWidgetTest
{
protected:
	// What one draw records on the parent dialog's drawing context.
	std::vector<VXUI::CDrawCall> draw(const RECT& r, float startWeight, float endWeight, int startFrame, int endFrame,
	                                  float smoothness, float viewStart, float viewEnd, bool animated)
	{
		VXUI::clearDrawCalls();
		{
			CClientDC dc(&Parent);
			CSlotBlendDrawer().draw(r, &dc, startWeight, endWeight, startFrame, endFrame, smoothness, viewStart,
			                        viewEnd, animated);
		}
		return VXUI::drawCalls();
	}
	// The pointers lead into the vector passed in, so they hold only while it exists unchanged;
	// after a new draw() into the same vector, ops() must be called again.
	static std::vector<const VXUI::CDrawCall*> ops(const std::vector<VXUI::CDrawCall>& calls, const char* op)
	{
		std::vector<const VXUI::CDrawCall*> out;
		for (const VXUI::CDrawCall& c : calls)
			if (c.Op == op)
				out.push_back(&c);
		return out;
	}
};
} // namespace

TEST_F(BlendPreviewTest, PointsAreTruncatedFractionsOfTheRectangle)
{
	// 101 * 0.5 is 50.5 and is cut to 50, not rounded up.
	EXPECT_EQ(CSlotBlendDrawer::pointAt(CRect(0, 0, 101, 20), 0.5f, 0.f), CPoint(50, 0));
	// 10 + 100 * 0.25 is 35 and 20 + 40 * 0.5 is 40: fractions count from the left and the top of
	// the rectangle, not from the origin.
	EXPECT_EQ(CSlotBlendDrawer::pointAt(CRect(10, 20, 110, 60), 0.25f, 0.5f), CPoint(35, 40));
	// The first pair places the corner at (35, 40); the second is a size, 50 by 20, which puts the
	// far corner at (85, 60).
	EXPECT_EQ(CSlotBlendDrawer::rectAt(CRect(10, 20, 110, 60), 0.25f, 0.5f, 0.5f, 0.5f), CRect(35, 40, 85, 60));
}

TEST_F(BlendPreviewTest, DrawsTheBlendAreasAndTenSlices)
{
	const CRect r(0, 0, 100, 40);
	// Blend from frame 25 to 75 in a view of 0 to 100, weights 0.25 to 0.75, no smoothing.
	std::vector<VXUI::CDrawCall> calls = draw(r, 0.25f, 0.75f, 25, 75, 0.f, 0.f, 100.f, true);
	std::vector<const VXUI::CDrawCall*> fills = ops(calls, "FillRect");
	// The background comes first, then the flat part before the blend and the one after it; the
	// order matters as later fills cover earlier ones.
	ASSERT_EQ(fills.size(), 3u);
	EXPECT_EQ(box(fills[0]->Rect), box(r));
	EXPECT_EQ(fills[0]->BrushColour, COLORREF(::GetSysColor(COLOR_SCROLLBAR)));
	// A weight is a height from the bottom: 0.25 of 40 is 10, so the top is at 30, and frame 25 of
	// 100 falls at x 25. The end weight gives 30, so its top is at 10.
	EXPECT_EQ(box(fills[1]->Rect), box(CRect(0, 30, 25, 40))) << "the start weight before the blend";
	EXPECT_EQ(box(fills[2]->Rect), box(CRect(75, 10, 100, 40))) << "the end weight after it";
	EXPECT_EQ(fills[1]->BrushColour, RGB(192, 43, 223));

	std::vector<const VXUI::CDrawCall*> slices = ops(calls, "Polygon");
	ASSERT_EQ(slices.size(), 10u);
	for (size_t i = 0; i < slices.size(); ++i)
	{
		SCOPED_TRACE(i);
		const VXUI::CDrawCall& s = *slices[i];
		// No outline, so the slices join up as one area without lines between them.
		EXPECT_EQ(s.PenStyle, PS_NULL);
		EXPECT_EQ(s.BrushColour, RGB(192, 43, 223));
		// Bottom left, top left, top right, bottom right.
		ASSERT_EQ(s.Points.size(), 4u);
		// A straight line from 0.25 to 0.75: each slice 5 pixels wide, its top 2 pixels higher.
		const int xa = 25 + int(i) * 5;
		// One pixel of tolerance, since positions are cut to whole pixels. Slice 0 runs from x 25
		// to 30 with its top going from 30 to 28, and slice 9 ends at x 75 and height 10, where
		// the end area begins.
		EXPECT_NEAR(s.Points[0].x, xa, 1);
		EXPECT_EQ(s.Points[0].y, 40);
		EXPECT_EQ(s.Points[1].x, s.Points[0].x);
		EXPECT_NEAR(s.Points[1].y, 30 - 2 * int(i), 1);
		EXPECT_NEAR(s.Points[2].x, xa + 5, 1);
		EXPECT_NEAR(s.Points[2].y, 28 - 2 * int(i), 1);
		EXPECT_EQ(s.Points[3].y, 40);
	}
	// The blend lines at 25 and 75 from top to bottom, then the frame.
	std::vector<const VXUI::CDrawCall*> lines = ops(calls, "LineTo");
	// Two blend lines and the four sides of the frame. A recorded line holds its end point, so the
	// first frame side ends at (100, 0) and the last one is back at (0, 0).
	ASSERT_EQ(lines.size(), 6u);
	EXPECT_EQ(std::make_pair(lines[0]->A, lines[0]->B), std::make_pair(25, 40));
	EXPECT_EQ(std::make_pair(lines[1]->A, lines[1]->B), std::make_pair(75, 40));
	EXPECT_EQ(lines[0]->PenColour, RGB(0, 0, 0));
	EXPECT_EQ(lines[0]->PenStyle, PS_SOLID);
	EXPECT_EQ(std::make_pair(lines[2]->A, lines[2]->B), std::make_pair(100, 0));
	EXPECT_EQ(std::make_pair(lines[5]->A, lines[5]->B), std::make_pair(0, 0));
}

TEST_F(BlendPreviewTest, ClampsToTheViewAndEasesWithSmoothness)
{
	const CRect r(0, 0, 100, 100);
	// Start before the view, end after it: no flat areas, the slices span the whole width.
	std::vector<VXUI::CDrawCall> calls = draw(r, 0.f, 1.f, -50, 150, 1.f, 0.f, 100.f, false);
	std::vector<const VXUI::CDrawCall*> fills = ops(calls, "FillRect");
	// The flat areas are still drawn when the blend covers the view, but with no width, so the
	// count stays at three.
	ASSERT_EQ(fills.size(), 3u);
	EXPECT_EQ(fills[1]->Rect.right - fills[1]->Rect.left, 0);
	EXPECT_EQ(fills[2]->Rect.right - fills[2]->Rect.left, 0);
	std::vector<const VXUI::CDrawCall*> slices = ops(calls, "Polygon");
	ASSERT_EQ(slices.size(), 10u);
	// Frames -50 and 150 are limited to the view's 0 and 100; without that the slices would run
	// outside the rectangle.
	EXPECT_EQ(slices.front()->Points[0].x, 0);
	EXPECT_EQ(slices.back()->Points[2].x, 100);
	// The colour used when the last argument of draw() is false, here and in the slot dialog's
	// test.
	EXPECT_EQ(slices.front()->BrushColour, RGB(140, 113, 142));

	// Smoothness 1 on 0 to 1 over frames 0 to 100: the cubic ease, flat at both ends.
	calls = draw(r, 0.f, 1.f, 0, 100, 1.f, 0.f, 100.f, true);
	slices = ops(calls, "Polygon");
	ASSERT_EQ(slices.size(), 10u);
	std::vector<int> heights;
	for (const VXUI::CDrawCall* s : slices)
		heights.push_back(100 - s->Points[2].y);
	// 3q^2 - 2q^3 at q = 0.1 .. 1.
	const int expected[] = {2, 10, 21, 35, 50, 64, 78, 89, 97, 100};
	for (size_t i = 0; i < 10; ++i)
	{
		EXPECT_NEAR(heights[i], expected[i], 1) << i;
	}
	EXPECT_LT(heights[0], 10) << "flatter than the straight line at the start";
	EXPECT_GT(heights[8], 90) << "and at the end";
}

TEST_F(CViewerTest, SlotDialogPaintsItsBlendPreview)
{
	open();
	CMainDlg& slots = *Viewer->_SlotDlg;
	slots.ShowWindow(SW_SHOW);
	slots.refreshSlots(true);
	CSlotDlg& s = slots.Slots[0];
	VXUI::clearDrawCalls();
	ASSERT_TRUE(VXUI::paint(s.m_hWnd));
	int slices = 0;
	// Other windows may paint too, so calls are filtered by the slot's own window.
	for (const VXUI::CDrawCall& call : VXUI::drawCalls())
		if (call.Window == s.m_hWnd && call.Op == "Polygon")
		{
			++slices;
			EXPECT_EQ(call.BrushColour, RGB(140, 113, 142)) << "no animation in the slot";
		}
	EXPECT_EQ(slices, 10);
	// Inside the rectangle of control 1007.
	CRect preview;
	s.GetDlgItem(1007)->GetWindowRect(&preview);
	s.ScreenToClient(&preview);
	for (const VXUI::CDrawCall& call : VXUI::drawCalls())
		if (call.Window == s.m_hWnd && call.Op == "FillRect")
		{
			EXPECT_EQ(box(call.Rect), box(preview));
			// Only the first fill is the background over the whole rectangle; the flat areas that
			// follow are smaller and would not match.
			break;
		}
}

TEST_F(BindablePageTest, TheEditorWindowDestroysThePageWithEverythingItStacked)
{
	// The casts give the list one element type, which the loop needs to deduce it.
	for (VX3D::CPSLocatedBindable* particle : {static_cast<VX3D::CPSLocatedBindable*>(new VX3D::CPSRibbon),
	                                           static_cast<VX3D::CPSLocatedBindable*>(new VX3D::CPSFaceLookAt),
	                                           static_cast<VX3D::CPSLocatedBindable*>(constraintMesh())})
	{
		Loc->bind(particle);
		// Not kept in Page: the editor window takes the pane over and destroys it, and the fixture
		// would otherwise delete it again.
		CWnd* pane = createBindablePage(Node, particle, &editor());
		ASSERT_NE(pane, nullptr);
		// Handles and not window objects are kept, since the objects may be gone by the time of
		// the check while a handle can still be queried.
		std::vector<HWND> children;
		for (CWnd* wnd : static_cast<CLocatedBindableDialog*>(pane)->windows())
			children.push_back(wnd->m_hWnd);
		// Added by itself, as stacked() does; all three particles here have a size editor.
		children.push_back(static_cast<CLocatedBindableDialog*>(pane)->getSizeDialog()->m_hWnd);
		editor().setRightPane(pane);
		// Replacing the pane with nothing is what destroys the page, and its stacked editors must
		// go with it.
		editor().setRightPane(nullptr);
		for (HWND child : children)
		{
			EXPECT_FALSE(VXUI::state(child).Alive);
		}
	}
}

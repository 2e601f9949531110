// The attribute dialog over a float attribute, and the five typed dialogs' kinds and defaults.
#include "widget_fixture.h"

#include <functional>
#include <memory>

#include "scheme_manager.h"
#include "test_schemes.h"
#include "nested_scheme_dlg.h"
#include "spinner_follow_path.h"
#include "typed_attrib_dlg.h"
#include "value_blender_dlg.h"
#include "value_gradient_dlg.h"
#include "color_edit.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_int.h"
#include "vyx/3d/ps_plane_basis_maker.h"

using namespace VXMI;
using namespace VXMITEST;
using VXMISC::CRGBA;
using VXMISC::sint32;
using VXMISC::uint32;

namespace
{
// An attribute that is a constant or a scheme: writing the constant drops the scheme.
template <class T> class CAttribute : public IPSWrapper<T>, public IPSSchemeWrapper<T>
{
public:
	T Constant{};
	std::unique_ptr<VX3D::CPSAttribMaker<T>> Scheme;
	// Counts calls of set alone; installing a scheme leaves it unchanged, so a test can tell a
	// written constant from a replaced scheme.
	int Writes = 0;
	T get() const override { return Constant; }
	// The old scheme is deleted here, so a raw pointer taken from getScheme before this call
	// dangles after it.
	void set(const T& v) override
	{
		Constant = v;
		Scheme.reset();
		++Writes;
	}
	VX3D::CPSAttribMaker<T>* getScheme() const override { return Scheme.get(); }
	// Takes ownership of s and deletes the scheme held before. Constant is left as it was, which
	// is why a dialog can go back to the old constant once the scheme is dropped.
	void setScheme(VX3D::CPSAttribMaker<T>* s) override { Scheme.reset(s); }
};

class AttribDlgTest : public CWidgetTest
{
protected:
	// The scheme bank is a singleton. The swap parks its contents in _SavedBank and gives the test
	// the member's default-constructed bank, so counts such as the single stored "float" scheme do
	// not depend on what ran before.
	void SetUp() override
	{
		CWidgetTest::SetUp();
		CSchemeManager::getInstance().swap(_SavedBank);
	}
	void TearDown() override
	{
		// The second swap undoes the first: the singleton gets its own contents back, and what the
		// test stored ends up in _SavedBank, to go with the fixture. Without it, test schemes
		// would leak into later tests.
		CSchemeManager::getInstance().swap(_SavedBank);
		CWidgetTest::TearDown();
	}
	// One attribute plays both roles, so the dialog sees a constant and a scheme that change
	// together. It receives bare pointers, hence the tests declare the attribute before the
	// dialog, so that it is destroyed after it. Tests that show a window bind before calling init.
	template <class D, class T> void bind(D& dlg, CAttribute<T>& a)
	{
		dlg.setWrapper(&a);
		dlg.setSchemeWrapper(&a);
	}
	static bool visible(CWnd& d, int id) { return VXUI::state(item(d, id)).Visible; }
	static bool enabled(CWnd& d, int id) { return VXUI::state(item(d, id)).Enabled; }
	static int selection(CWnd& d, int id) { return VXUI::state(item(d, id)).CurSel; }

private:
	CSchemeManager _SavedBank;
};
} // namespace

TEST_F(AttribDlgTest, SwitchesBetweenConstantAndSchemeAndTalksToTheBank)
{
	CAttribute<float> life;
	life.Constant = 2.f;
	// The bounds 0 and 10 come back below as the default ends of the float blender.
	CAttribDlgFloat dlg("LIFETIME", &Node, 0.f, 10.f);
	bind(dlg, life);
	// The node given to the constructor has already reached the wrapper here, before init creates
	// the window.
	EXPECT_EQ(static_cast<IPSWrapper<float>&>(life).WorkspaceNode, &Node);
	dlg.init(nullptr, 0, 0, &Parent);
	EXPECT_EQ(selection(dlg, 1070), 0);
	EXPECT_FALSE(visible(dlg, 1073));
	ASSERT_NE(dlg.getConstantValueDialog(), nullptr);
	EXPECT_EQ(text(dlg.getConstantValueDialog()->m_hWnd, 1054), "2");
	EXPECT_EQ(Node.Marks, 0);
	// The cycles editor's range.
	EXPECT_EQ(CRangeManager<float>::GetRange("LIFETIME%%NB_CYCLE_INFO", 0.f, 0.f), std::make_pair(0.1f, 10.1f));

	// "Scheme": the first kind with its defaults, the system marked.
	ASSERT_TRUE(VXUI::selectItem(item(dlg, 1070), 1));
	auto* blender = dynamic_cast<VX3D::CPSFloatBlender*>(life.Scheme.get());
	ASSERT_NE(blender, nullptr);
	// Starting at -1, outside the dialog's range, shows that getValues really wrote both ends; a
	// start of 0 would match the expected first value by itself.
	float from = -1, to = -1;
	blender->getFunctor().getValues(from, to);
	EXPECT_EQ(from, 0.f);
	EXPECT_EQ(to, 10.f);
	EXPECT_EQ(Node.Marks, 1);
	// The constant's editor exists only while no scheme is installed, so callers must expect null
	// here.
	EXPECT_EQ(dlg.getConstantValueDialog(), nullptr);
	EXPECT_TRUE(visible(dlg, 1073));
	EXPECT_EQ(selection(dlg, 1073), 0);
	EXPECT_EQ(text(dlg.getNbCyclesDialog()->m_hWnd, 1054), "1");

	// "User param" resets the index and enables "Edit"; the chooser shows the index, Cancel keeps it.
	ASSERT_TRUE(VXUI::selectItem(item(dlg, 1077), 5));
	EXPECT_EQ(life.Scheme->getInput().Kind, VX3D::CPSInputSource::InputUserParam);
	EXPECT_EQ(life.Scheme->getInput().UserParamIndex, 0u);
	EXPECT_TRUE(enabled(dlg, 1147));
	// The input is edited on a local copy and handed back through setInput. Index 2 is planted
	// this way, past the dialog, so that the chooser has to read it from the scheme instead of
	// showing a default of 0.
	VX3D::CPSInputSource input = life.Scheme->getInput();
	input.UserParamIndex = 2;
	life.Scheme->setInput(input);
	std::string shown;
	// The script has to be registered before the click that opens dialog 1065, because it runs
	// while that dialog is up and ends it itself, here with IDCANCEL.
	VXUI::scriptDialog(1065,
	                   [&](HWND d)
	                   {
		                   const VXUI::CWindowState list = VXUI::state(::GetDlgItem(d, 1070));
		                   shown = list.Items.at(size_t(list.CurSel));
		                   // Moving the selection before cancelling gives Cancel something to
		                   // discard: were it applied, the index would become 0 instead of staying
		                   // 2.
		                   VXUI::selectItem(::GetDlgItem(d, 1070), 0);
		                   ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
	                   });
	ASSERT_TRUE(VXUI::click(item(dlg, 1147)));
	// The labels count from 1 and the index from 0, so index 2 reads "3".
	EXPECT_EQ(shown, "3");
	EXPECT_EQ(life.Scheme->getInput().UserParamIndex, 2u);
	VXUI::scriptDialog(1065,
	                   [&](HWND d)
	                   {
		                   VXUI::selectItem(::GetDlgItem(d, 1070), 3);
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	ASSERT_TRUE(VXUI::click(item(dlg, 1147)));
	EXPECT_EQ(life.Scheme->getInput().UserParamIndex, 3u);
	ASSERT_TRUE(VXUI::selectItem(item(dlg, 1077), 1));
	EXPECT_FALSE(enabled(dlg, 1147));
	ASSERT_TRUE(VXUI::click(item(dlg, 1076)));
	EXPECT_TRUE(life.Scheme->getClamping());

	// Another kind.
	ASSERT_TRUE(VXUI::selectItem(item(dlg, 1073), 1));
	ASSERT_NE(dynamic_cast<VX3D::CPSFloatGradient*>(life.Scheme.get()), nullptr);
	EXPECT_EQ(dlg.getCurrentScheme(), 1);

	// "put" stores a copy under the name given.
	VXUI::scriptDialog(1085, [](HWND d) { ::SendMessageA(d, WM_COMMAND, IDOK, 0); });
	ASSERT_TRUE(VXUI::click(item(dlg, 1079)));
	std::vector<CSchemeManager::CSchemeInfo> stored;
	CSchemeManager::getInstance().getSchemes("float", stored);
	ASSERT_EQ(stored.size(), 1u);
	EXPECT_EQ(stored[0].Name, "new scheme");
	// Different addresses but the same class: life deletes its scheme at the next change of kind,
	// so a pointer shared with the bank would dangle.
	EXPECT_NE(stored[0].Scheme, life.Scheme.get());
	ASSERT_NE(dynamic_cast<VX3D::CPSFloatGradient*>(stored[0].Scheme), nullptr);

	// "get": cancelled, nothing; with a pick, a copy of the bank's scheme.
	ASSERT_TRUE(VXUI::selectItem(item(dlg, 1073), 0));
	// The attribute holds a blender again while the bank holds a gradient, so a pick that went
	// through shows in the class. With no script registered the chooser counts as cancelled, and
	// this pointer must not have changed.
	VX3D::CPSAttribMaker<float>* before = life.Scheme.get();
	VXUI::clearDialogScripts();
	ASSERT_TRUE(VXUI::click(item(dlg, 1075)));
	EXPECT_EQ(life.Scheme.get(), before);
	VXUI::scriptDialog(1084,
	                   [](HWND d)
	                   {
		                   VXUI::selectItem(::GetDlgItem(d, 1175), 0);
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	ASSERT_TRUE(VXUI::click(item(dlg, 1075)));
	ASSERT_NE(dynamic_cast<VX3D::CPSFloatGradient*>(life.Scheme.get()), nullptr);
	// The attribute owns what setScheme gives it, so it must receive a copy; the bank's own object
	// would be deleted with the next change.
	EXPECT_NE(life.Scheme.get(), stored[0].Scheme);
	EXPECT_EQ(selection(dlg, 1073), 1);

	// "edit" opens the scheme's editor and disables the dialog until it closes.
	ASSERT_TRUE(VXUI::click(item(dlg, 1074)));
	ASSERT_NE(dlg.getSchemeEditionDialog(), nullptr);
	EXPECT_FALSE(VXUI::state(dlg.m_hWnd).Enabled);
	dlg.closeEditWindow();
	EXPECT_EQ(dlg.getSchemeEditionDialog(), nullptr);
	EXPECT_TRUE(VXUI::state(dlg.m_hWnd).Enabled);

	// "Constant" writes the constant back, which drops the scheme; again, nothing.
	const int marks = Node.Marks;
	ASSERT_TRUE(VXUI::selectItem(item(dlg, 1070), 0));
	EXPECT_EQ(life.Scheme, nullptr);
	// This is the single write of the whole session, as the scheme changes went through setScheme.
	// The value is still 2 because no scheme touched Constant.
	EXPECT_EQ(life.Writes, 1);
	EXPECT_EQ(life.Constant, 2.f);
	EXPECT_EQ(Node.Marks, marks + 1);
	ASSERT_NE(dlg.getConstantValueDialog(), nullptr);
	// With no scheme there is no number of cycles to show, so the editor is kept but emptied.
	EXPECT_EQ(text(dlg.getNbCyclesDialog()->m_hWnd, 1054), "");
	// Choosing the entry already in force must not write again; otherwise Writes would reach 2.
	ASSERT_TRUE(VXUI::selectItem(item(dlg, 1070), 0));
	EXPECT_EQ(life.Writes, 1);
	dlg.DestroyWindow();
}

TEST_F(AttribDlgTest, FlagsHideTheirControlsAndForeignSchemesAreKept)
{
	registerTestSchemes();
	CAttribute<float> a;
	a.Scheme = std::make_unique<VX3D::CPSFloatBlender>(1.f, 2.f);
	{
		CAttribDlgFloat dlg("MASS", &Node, 0.f, 1.f);
		bind(dlg, a);
		// The three flags are set before init, so the controls are hidden from the first drawing
		// on.
		dlg.enableConstantValue(false);
		dlg.enableNbCycles(false);
		dlg.enableSrcInput(false);
		dlg.init(nullptr, 0, 0, &Parent);
		for (int id : {1070, 1076, 1333, 1334, 1147, 1077})
		{
			EXPECT_FALSE(visible(dlg, id)) << id;
		}
		EXPECT_TRUE(visible(dlg, 1073));
		// Unlike the plain controls above, which exist but are invisible, the cycles editor is not
		// there at all, so a caller must test for null.
		EXPECT_EQ(dlg.getNbCyclesDialog(), nullptr);
		// The first dialog is finished inside its own scope, before the reset below deletes the
		// blender it was showing.
		dlg.DestroyWindow();
	}
	// A scheme of a class the dialog does not offer stays until the user picks a kind.
	auto* foreign = new CTestFloatScheme;
	// The attribute owns the object; foreign is kept to compare addresses. It is valid up to the
	// pick of "curve" below, which deletes it.
	a.Scheme.reset(foreign);
	CAttribDlgFloat dlg("MASS", &Node, 0.f, 1.f);
	bind(dlg, a);
	// Without the memory schemes the list ends after the curve: three names here against five in
	// the typed dialogs' test.
	dlg.enableMemoryScheme(false);
	dlg.init(nullptr, 0, 0, &Parent);
	EXPECT_EQ(a.Scheme.get(), foreign);
	// -1 stands for a class missing from the table. The scheme is still there and the node
	// unmarked, so opening the dialog alone loses nothing.
	EXPECT_EQ(selection(dlg, 1073), -1);
	EXPECT_EQ(Node.Marks, 0);
	EXPECT_EQ(VXUI::state(item(dlg, 1073)).Items,
	          (std::vector<std::string>{"value blender", "values gradient", "curve"}));
	ASSERT_TRUE(VXUI::selectItem(item(dlg, 1073), 2));
	EXPECT_NE(dynamic_cast<VX3D::CPSFloatCurve*>(a.Scheme.get()), nullptr);
	dlg.DestroyWindow();
}

// Disabled and enabled again (the located's "Limited life time", a scheme editor closed), the
// dialog offers the input multiplier and the clamp only where its scheme takes an input, as
// when it was first drawn: a multiplier typed into for a constant has no scheme to go to.
TEST_F(AttribDlgTest, EnabledAgainOffersTheMultiplierOnlyForASchemeWithAnInput)
{
	registerTestSchemes();
	struct Case
	{
		const char* Name;
		// Makes the scheme on demand, for life.Scheme to take over; the null of the first case
		// stands for a constant.
		std::function<VX3D::CPSAttribMaker<float>*()> Scheme;
		bool Input;
	};
	const Case cases[] = {
	    {"constant", [] { return nullptr; }, false},
	    {"scheme without an input", [] { return new CTestFloatScheme; }, false},
	    {"blender", [] { return new VX3D::CPSFloatBlender(1.f, 2.f); }, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		CAttribute<float> life;
		life.Constant = 2.f;
		life.Scheme.reset(c.Scheme());
		CAttribDlgFloat dlg("LIFETIME", &Node, 0.f, 10.f);
		bind(dlg, life);
		dlg.init(nullptr, 0, 0, &Parent);
		// Taken once and used across enableWindow, so the test relies on the dialog keeping the
		// same cycles editor and only switching its state.
		CWnd& cycles = *dlg.getNbCyclesDialog();
		// The state after the first drawing is the reference: enabling again has to bring this one
		// back and not simply turn everything on.
		EXPECT_EQ(enabled(cycles, 1054), c.Input);
		dlg.enableWindow(false);
		EXPECT_FALSE(enabled(cycles, 1054));
		EXPECT_FALSE(enabled(dlg, 1076));
		dlg.enableWindow(true);
		EXPECT_EQ(enabled(cycles, 1054), c.Input);
		// The editor's window and the field inside it are both compared, since a child of a
		// disabled window can keep its own enabled state.
		EXPECT_EQ(VXUI::state(cycles.m_hWnd).Enabled, c.Input);
		EXPECT_EQ(enabled(dlg, 1076), c.Input);
		EXPECT_EQ(enabled(dlg, 1333), c.Input);
		dlg.DestroyWindow();
	}
}

namespace
{
// Each kind of a typed dialog installed in turn: the class found back and the default checked.
template <class D, class T>
std::vector<std::string> installEach(D& dlg, CAttribute<T>& a, const std::function<void(uint32)>& check)
{
	// Works on a dialog without a window: setCurrentScheme builds the scheme and puts it in the
	// attribute straight away. The caller's check runs after that, so it may cast a.Scheme to the
	// class expected at index k.
	std::vector<std::string> names;
	for (uint32 k = 0; k < dlg.getNumScheme(); ++k)
	{
		names.push_back(dlg.getSchemeName(k));
		dlg.setCurrentScheme(k);
		// getCurrentScheme works out the index from the class of the installed scheme. It is
		// signed, as -1 is its answer for an unlisted class, hence the cast of k.
		EXPECT_EQ(dlg.getCurrentScheme(), sint32(k)) << names.back();
		EXPECT_EQ(a.Scheme->getNbCycles(), 1.f);
		check(k);
	}
	return names;
}
// S is the concrete blender class and has to be named at the call. The cast is to a reference, so
// a scheme of another class throws std::bad_cast and fails the test instead of yielding null.
template <class T, class S> std::pair<T, T> ends(VX3D::CPSAttribMaker<T>* s)
{
	T a{}, b{};
	dynamic_cast<S&>(*s).getFunctor().getValues(a, b);
	return {a, b};
}
} // namespace

TEST_F(AttribDlgTest, TypedDialogsOfferTheirKindsWithTheirDefaults)
{
	CAttribute<float> f;
	CAttribDlgFloat fd("F", &Node, 0.f, 10.f);
	bind(fd, f);
	EXPECT_EQ(installEach(fd, f,
	                      [&](uint32 k)
	                      {
		                      if (k == 0)
		                      {
			                      EXPECT_EQ((ends<float, VX3D::CPSFloatBlender>(f.Scheme.get())),
			                                std::make_pair(0.f, 10.f));
		                      }
		                      if (k == 1)
		                      {
			                      auto& g = dynamic_cast<VX3D::CPSFloatGradient&>(*f.Scheme).getFunctor();
			                      EXPECT_EQ(g.getNumStages(), 16u);
			                      // The default gradient starts at 0.1 although the dialog's range
			                      // starts at 0.
			                      EXPECT_EQ(g.getValue(0), 0.1f);
		                      }
		                      if (k == 2)
		                      {
			                      auto& c = dynamic_cast<VX3D::CPSFloatCurve&>(*f.Scheme).getFunctor();
			                      EXPECT_EQ(c.getNumSamples(), 128u);
			                      // A failed ASSERT leaves just this lambda, which is enough to
			                      // keep getCtrlPoint(1) from reading past the end.
			                      ASSERT_EQ(c.getNumCtrlPoints(), 2u);
			                      EXPECT_EQ(c.getCtrlPoint(1).Value, 0.5f);
		                      }
	                      }),
	          (std::vector<std::string>{"value blender", "values gradient", "curve", "value computed from emitter",
	                                    "binary operator"}));

	CAttribute<sint32> i;
	CAttribDlgInt id("I", &Node, -5, 5);
	bind(id, i);
	EXPECT_EQ(installEach(id, i,
	                      [&](uint32 k)
	                      {
		                      if (k == 0) // 0 to 10 whatever the range
		                      {
			                      EXPECT_EQ((ends<sint32, VX3D::CPSIntBlender>(i.Scheme.get())), std::make_pair(0, 10));
		                      }
	                      })
	              .front(),
	          "value exact blender");
	// The last two kinds of the table depend on the memory flag: 4 becomes 2 here, and 5 becomes 3
	// for the plane basis.
	EXPECT_EQ(id.getNumScheme(), 4u);
	id.enableMemoryScheme(false);
	EXPECT_EQ(id.getNumScheme(), 2u);

	CAttribute<uint32> u;
	CAttribDlgUInt ud("U", &Node, 1, 7);
	bind(ud, u);
	installEach(ud, u,
	            [&](uint32 k)
	            {
		            // Unlike the signed dialog, the unsigned one takes its own bounds, 1 and 7, as
		            // the ends.
		            if (k == 0)
		            {
			            EXPECT_EQ((ends<uint32, VX3D::CPSUIntBlender>(u.Scheme.get())), std::make_pair(1u, 7u));
		            }
	            });

	CAttribute<CRGBA> c;
	CAttribDlgRGBA cd("C", &Node);
	bind(cd, c);
	EXPECT_EQ(installEach(cd, c,
	                      [&](uint32 k)
	                      {
		                      // This dialog is built without bounds, so the ends are fixed: white
		                      // to black, both with alpha 255.
		                      if (k == 0)
		                      {
			                      EXPECT_EQ((ends<CRGBA, VX3D::CPSColorBlender>(c.Scheme.get())),
			                                std::make_pair(CRGBA(255, 255, 255, 255), CRGBA(0, 0, 0, 255)));
		                      }
	                      }),
	          (std::vector<std::string>{"color sampled blender", "color gradient", "color exact blender",
	                                    "values computed from emitter", "binary operator"}));

	CAttribute<VX3D::CPlaneBasis> b;
	CAttribDlgPlaneBasis bd("B", &Node);
	bind(bd, b);
	EXPECT_EQ(installEach(
	              bd, b,
	              [&](uint32 k)
	              {
		              if (k == 2)
		              {
			              EXPECT_EQ(dynamic_cast<VX3D::CPSBasisSpinner&>(*b.Scheme).getFunctor().getNumSamples(), 16u);
		              }
	              }),
	          (std::vector<std::string>{"basis gradient", "follow path", "spinner", "values computed from emitter",
	                                    "binary operator"}));
	bd.enableMemoryScheme(false);
	EXPECT_EQ(bd.getNumScheme(), 3u);
	// A class outside the table.
	b.Scheme = std::make_unique<VX3D::CPSPlaneBasisBlender>();
	EXPECT_EQ(bd.getCurrentScheme(), -1);
	// Installing kinds marks the node even without a window; the exact number is left open.
	EXPECT_GT(Node.Marks, 0);
}

TEST_F(AttribDlgTest, PlaneBasisSchemesOpenTheirPopupEditors)
{
	CAttribute<VX3D::CPlaneBasis> b;
	// Owned by the attribute from the reset on; the raw pointer serves until the spinner is
	// chosen, which deletes the object.
	auto* follow = new VX3D::CPSPlaneBasisFollowSpeed;
	follow->setProjectionPlane(VX3D::CPSPlaneBasisFollowSpeed::ProjectXZ);
	b.Scheme.reset(follow);
	CAttribDlgPlaneBasis dlg("B", &Node);
	bind(dlg, b);
	dlg.init(nullptr, 0, 0, &Parent);
	ASSERT_TRUE(VXUI::click(item(dlg, 1074)));
	CWnd* popup = dlg.getSchemeEditionDialog();
	ASSERT_NE(popup, nullptr);
	EXPECT_FALSE(VXUI::state(dlg.m_hWnd).Enabled);
	// The projection was set before the editor opened, so entry 2 has to come from the scheme.
	// Below, entry 1 gives ProjectXY.
	EXPECT_EQ(VXUI::state(item(*popup, 1070)).CurSel, 2);
	// Copied out beforehand, so that IsWindow can be asked after the close without touching the
	// popup object.
	HWND window = popup->m_hWnd;
	ASSERT_TRUE(VXUI::closeBox(window));
	EXPECT_FALSE(::IsWindow(window));
	EXPECT_EQ(dlg.getSchemeEditionDialog(), nullptr);
	EXPECT_TRUE(VXUI::state(dlg.m_hWnd).Enabled);
	EXPECT_EQ(Node.Marks, 0);
	ASSERT_TRUE(VXUI::click(item(dlg, 1074)));
	ASSERT_TRUE(VXUI::selectItem(item(*dlg.getSchemeEditionDialog(), 1070), 1));
	// The editor writes into the scheme already installed, so the change shows through follow
	// without a new scheme being set.
	EXPECT_EQ(follow->getProjectionPlane(), VX3D::CPSPlaneBasisFollowSpeed::ProjectXY);
	EXPECT_EQ(Node.Marks, 1);
	dlg.closeEditWindow();
	EXPECT_EQ(dlg.getSchemeEditionDialog(), nullptr);

	// The spinner: samples above 0, past the default range's end too; the range is shared.
	ASSERT_TRUE(VXUI::selectItem(item(dlg, 1073), 2));
	// The pick of entry 2 replaced the scheme: follow is dangling from here on.
	auto* spinner = dynamic_cast<VX3D::CPSBasisSpinner*>(b.Scheme.get());
	ASSERT_NE(spinner, nullptr);
	ASSERT_TRUE(VXUI::click(item(dlg, 1074)));
	auto* editor = dynamic_cast<CEditSpinner*>(dlg.getSchemeEditionDialog());
	ASSERT_NE(editor, nullptr);
	CEditableRangeT<uint32>& samples = *editor->getNbSamplesDialog();
	EXPECT_EQ(text(samples.m_hWnd, 1054), "16");
	VXUI::typeText(item(samples, 1054), "0");
	ASSERT_TRUE(VXUI::click(item(samples, 1053)));
	EXPECT_EQ(lastBox(), "value too low");
	// The refused 0 does not reach the scheme, which keeps its default of 16.
	EXPECT_EQ(spinner->getFunctor().getNumSamples(), 16u);
	VXUI::typeText(item(samples, 1054), "1000");
	ASSERT_TRUE(VXUI::click(item(samples, 1053)));
	EXPECT_EQ(spinner->getFunctor().getNumSamples(), 1000u);
	// The scheme takes 1000 while the slider stays at 100: the range bounds the slider, not the
	// typed value.
	EXPECT_EQ(VXUI::state(item(samples, 1050)).Pos, 100);
	ASSERT_TRUE(VXUI::click(item(*editor->getAxisDialog(), 1128)));
	EXPECT_EQ(spinner->getFunctor().getAxis(), VXMISC::CVector(1, 0, 0));
	CRangeManager<uint32>::SetRange("SPINNER NB SAMPLES", 2, 64);
	VX3D::CPSBasisSpinner other;
	// Built on the stack, so it is ended with DestroyWindow and not by a closer that deletes it.
	// It edits another spinner, so the 64 it shows can only come from the range stored under the
	// name.
	CEditSpinner second(&other, nullptr, &Parent, nullptr);
	second.init(&Parent);
	EXPECT_EQ(text(second.getNbSamplesDialog()->m_hWnd, 1052), "64");
	second.DestroyWindow();
	// Destroying the opener with its popup open takes the popup with it.
	HWND open = editor->m_hWnd;
	dlg.DestroyWindow();
	EXPECT_FALSE(::IsWindow(open));
	EXPECT_EQ(dlg.getSchemeEditionDialog(), nullptr);
}

TEST_F(AttribDlgTest, BlenderEditsEachEndOnItsOwnRange)
{
	CAttribute<float> life;
	life.Scheme = std::make_unique<VX3D::CPSFloatBlender>(1.f, 2.f);
	CAttribDlgFloat dlg("LIFETIME", &Node, 0.f, 10.f);
	bind(dlg, life);
	dlg.init(nullptr, 0, 0, &Parent);
	ASSERT_TRUE(VXUI::click(item(dlg, 1074)));
	auto* blender = dynamic_cast<CValueBlenderDlg*>(dlg.getSchemeEditionDialog());
	ASSERT_NE(blender, nullptr);
	// getStartDialog and getEndDialog return a general window type, and the editor behind it
	// depends on the value: an editable range for float, a colour editor for CRGBA further down.
	auto* start = dynamic_cast<CEditableRangeT<float>*>(blender->getStartDialog());
	auto* end = dynamic_cast<CEditableRangeT<float>*>(blender->getEndDialog());
	ASSERT_TRUE(start && end);
	// The ids are built from the dialog's name and a suffix per end, so changing one range leaves
	// the other alone.
	EXPECT_EQ(start->getRangeId(), "LIFETIME%%FLOAT_BLENDER%1");
	EXPECT_EQ(end->getRangeId(), "LIFETIME%%FLOAT_BLENDER%2");
	VXUI::typeText(item(*start, 1054), "4");
	ASSERT_TRUE(VXUI::click(item(*start, 1053)));
	float a = 0, b = 0;
	static_cast<VX3D::CPSFloatBlender&>(*life.Scheme).getFunctor().getValues(a, b);
	EXPECT_EQ(a, 4.f);
	// Typing in the first editor must change one end only: (1, 2) becomes (4, 2).
	EXPECT_EQ(b, 2.f);
	EXPECT_EQ(Node.Marks, 1);
	// SetRange changes the stored range, and refreshRange makes an open editor read it again. The
	// second editor is refreshed as well, to show that its 10 is not just stale text.
	CRangeManager<float>::SetRange(start->getRangeId(), 0.f, 5.f);
	start->refreshRange();
	end->refreshRange();
	EXPECT_EQ(text(start->m_hWnd, 1052), "5");
	EXPECT_EQ(text(end->m_hWnd, 1052), "10");
	dlg.DestroyWindow();

	// Colours: two colour editors; the exact blender opens nothing.
	CAttribute<CRGBA> colour;
	colour.Scheme = std::make_unique<VX3D::CPSColorBlender>();
	CAttribDlgRGBA cdlg("C", &Node);
	bind(cdlg, colour);
	cdlg.init(nullptr, 0, 0, &Parent);
	ASSERT_TRUE(VXUI::click(item(cdlg, 1074)));
	auto* cblender = dynamic_cast<CValueBlenderDlg*>(cdlg.getSchemeEditionDialog());
	ASSERT_NE(cblender, nullptr);
	EXPECT_NE(dynamic_cast<CColorEdit*>(cblender->getStartDialog()), nullptr);
	EXPECT_EQ(text(cblender->getEndDialog()->m_hWnd, 1318), "0");
	// The popup has to go first, because the opener is disabled while it is open.
	ASSERT_TRUE(VXUI::closeBox(cblender->m_hWnd));
	ASSERT_TRUE(VXUI::selectItem(item(cdlg, 1073), 2));
	ASSERT_TRUE(VXUI::click(item(cdlg, 1074)));
	// This kind has no editor. The click must not leave the opener disabled, as there would be no
	// popup whose closing enables it again.
	EXPECT_EQ(cdlg.getSchemeEditionDialog(), nullptr);
	EXPECT_TRUE(VXUI::state(cdlg.m_hWnd).Enabled);
	cdlg.DestroyWindow();
}

TEST_F(AttribDlgTest, OperatorAndFromEmitterEditNestedSchemes)
{
	CAttribute<float> a;
	CAttribDlgFloat dlg("SIZE", &Node, 0.f, 10.f);
	bind(dlg, a);
	dlg.init(nullptr, 0, 0, &Parent);
	ASSERT_TRUE(VXUI::selectItem(item(dlg, 1070), 1));
	ASSERT_TRUE(VXUI::selectItem(item(dlg, 1073), 4));
	auto* op = dynamic_cast<VX3D::CPSFloatBinOp*>(a.Scheme.get());
	ASSERT_NE(op, nullptr);
	// Set before the editor opens, so that entry 3, "add", has to be read from the scheme.
	op->setOp(VX3D::CPSBinOp::add);
	ASSERT_TRUE(VXUI::click(item(dlg, 1074)));
	auto* opDlg = dynamic_cast<CBinOpDlgT<float>*>(dlg.getSchemeEditionDialog());
	ASSERT_NE(opDlg, nullptr);
	const VXUI::CWindowState ops = VXUI::state(item(*opDlg, 1070));
	EXPECT_EQ(ops.Items, (std::vector<std::string>{"selectArg1", "selectArg2", "modulate", "add", "subtract"}));
	EXPECT_EQ(ops.CurSel, 3);
	const int marks = Node.Marks;
	ASSERT_TRUE(VXUI::selectItem(item(*opDlg, 1070), 4));
	EXPECT_EQ(op->getOp(), VX3D::CPSBinOp::subtract);
	// Changing the operator writes to the scheme but leaves the node unmarked, unlike picking a
	// kind in the main dialog.
	EXPECT_EQ(Node.Marks, marks);
	// Operand 1 takes a gradient; operand 0 is left alone.
	VX3D::CPSAttribMaker<float>* first = op->getArg(0);
	// An operand is edited by another attribute dialog nested in the popup. Its choice between
	// constant and scheme is hidden, since an operand is itself a scheme.
	CAttribDlgT<float>& second = *opDlg->getOperandDialog(1);
	EXPECT_FALSE(VXUI::state(item(second, 1070)).Visible);
	ASSERT_TRUE(VXUI::selectItem(item(second, 1073), 1));
	EXPECT_NE(dynamic_cast<VX3D::CPSFloatGradient*>(op->getArg(1)), nullptr);
	EXPECT_EQ(op->getArg(0), first);
	ASSERT_TRUE(VXUI::closeBox(opDlg->m_hWnd));
	EXPECT_EQ(dlg.getSchemeEditionDialog(), nullptr);

	// From emitter: the source takes a gradient, kept after the dialog closes.
	ASSERT_TRUE(VXUI::selectItem(item(dlg, 1073), 3));
	// op is no longer valid: choosing this kind made the attribute delete it.
	auto* memory = dynamic_cast<VX3D::CPSFloatMemory*>(a.Scheme.get());
	ASSERT_NE(memory, nullptr);
	ASSERT_TRUE(VXUI::click(item(dlg, 1074)));
	auto* fromDlg = dynamic_cast<CValueFromEmitterDlgT<float>*>(dlg.getSchemeEditionDialog());
	ASSERT_NE(fromDlg, nullptr);
	CAttribDlgT<float>& source = *fromDlg->getSourceDialog();
	EXPECT_FALSE(VXUI::state(item(source, 1070)).Visible);
	ASSERT_TRUE(VXUI::selectItem(item(source, 1073), 1));
	VX3D::CPSAttribMaker<float>* gradient = memory->getScheme();
	EXPECT_NE(dynamic_cast<VX3D::CPSFloatGradient*>(gradient), nullptr);
	ASSERT_TRUE(VXUI::closeBox(fromDlg->m_hWnd));
	// The address is the same after the close: the gradient lives in the memory scheme, and
	// closing its editor does not take it away.
	EXPECT_EQ(memory->getScheme(), gradient);
	ASSERT_TRUE(VXUI::click(item(dlg, 1074)));
	// The popup closed above is gone, so the pointer is fetched afresh. The reopened dialog has to
	// find entry 1 from the stored source.
	fromDlg = dynamic_cast<CValueFromEmitterDlgT<float>*>(dlg.getSchemeEditionDialog());
	ASSERT_NE(fromDlg, nullptr);
	EXPECT_EQ(VXUI::state(item(*fromDlg->getSourceDialog(), 1073)).CurSel, 1);
	dlg.closeEditWindow();
	dlg.DestroyWindow();

	// A plane-basis operator offers three operators.
	CAttribute<VX3D::CPlaneBasis> b;
	CAttribDlgPlaneBasis bdlg("B", &Node);
	bind(bdlg, b);
	// Installed before init, so the dialog is drawn for the operator right away and the click on
	// "edit" needs no earlier pick.
	bdlg.setCurrentScheme(4);
	bdlg.init(nullptr, 0, 0, &Parent);
	ASSERT_TRUE(VXUI::click(item(bdlg, 1074)));
	ASSERT_NE(bdlg.getSchemeEditionDialog(), nullptr);
	EXPECT_EQ(VXUI::state(item(*bdlg.getSchemeEditionDialog(), 1070)).Items,
	          (std::vector<std::string>{"selectArg1", "selectArg2", "modulate"}));
	bdlg.DestroyWindow();
}

TEST_F(AttribDlgTest, GradientListOperationsChangeTheSchemeDirectly)
{
	CAttribute<float> a;
	const float keys[2] = {1.f, 2.f};
	auto* scheme = new VX3D::CPSFloatGradient(keys, 2, 16);
	a.Scheme.reset(scheme);
	CAttribDlgFloat dlg("SIZE", &Node, 0.f, 10.f);
	bind(dlg, a);
	dlg.init(nullptr, 0, 0, &Parent);
	ASSERT_TRUE(VXUI::click(item(dlg, 1074)));
	auto* grad = dynamic_cast<CValueGradientDlg*>(dlg.getSchemeEditionDialog());
	ASSERT_NE(grad, nullptr);
	// The reference stays good while the dialog is open, because the list edits this scheme in
	// place and does not replace it.
	auto& f = scheme->getFunctor();
	// Reads the keys afresh at every call, so it shows what the scheme holds and not what the list
	// displays.
	auto values = [&]
	{
		std::vector<float> v(f.getNumValues());
		f.getValues(v.data());
		return v;
	};
	HWND list = item(*grad, 1098);
	// The dialog keeps at least two keys, so Remove is disabled at two and comes back with the
	// third.
	EXPECT_FALSE(VXUI::state(item(*grad, 1097)).Enabled);
	EXPECT_TRUE(VXUI::state(item(*grad, 1141)).Visible);
	ASSERT_TRUE(VXUI::click(item(*grad, 1094))); // Add
	EXPECT_EQ(values(), (std::vector<float>{1, 2, 0}));
	EXPECT_EQ(VXUI::state(list).CurSel, 2);
	EXPECT_TRUE(VXUI::state(item(*grad, 1097)).Enabled);
	ASSERT_TRUE(VXUI::selectItem(list, 1));
	// The new 0 takes the selected position and pushes the rest back: {1, 2, 0} with item 1
	// selected gives {1, 0, 2, 0}.
	ASSERT_TRUE(VXUI::click(item(*grad, 1093))); // Insert at the second
	EXPECT_EQ(values(), (std::vector<float>{1, 0, 2, 0}));
	EXPECT_EQ(VXUI::state(list).CurSel, 1);
	ASSERT_TRUE(VXUI::selectItem(list, 0));
	ASSERT_TRUE(VXUI::click(item(*grad, 1095))); // Up on the first: nothing
	ASSERT_TRUE(VXUI::click(item(*grad, 1096))); // Down
	// Down swapped items 0 and 1, and the selection followed the moved value to index 1.
	EXPECT_EQ(values(), (std::vector<float>{0, 1, 2, 0}));
	EXPECT_EQ(VXUI::state(list).CurSel, 1);
	ASSERT_TRUE(VXUI::selectItem(list, 3));
	ASSERT_TRUE(VXUI::click(item(*grad, 1096))); // Down on the last: nothing
	ASSERT_TRUE(VXUI::click(item(*grad, 1097))); // Remove the last
	EXPECT_EQ(values(), (std::vector<float>{0, 1, 2}));
	// Item 3 is gone, so the selection falls back to the new last item; removing item 0 below
	// keeps index 0 instead.
	EXPECT_EQ(VXUI::state(list).CurSel, 2);
	// List operations leave the node unmarked; the first mark comes from the value's editor
	// further down.
	EXPECT_EQ(Node.Marks, 0);
	ASSERT_TRUE(VXUI::selectItem(list, 0));
	ASSERT_TRUE(VXUI::click(item(*grad, 1097)));
	EXPECT_EQ(values(), (std::vector<float>{1, 2}));
	EXPECT_EQ(VXUI::state(list).CurSel, 0);
	EXPECT_FALSE(VXUI::state(item(*grad, 1097)).Enabled);
	// Changing the keys must not reset the number of steps given at construction.
	EXPECT_EQ(f.getNumStages(), 16u);

	// The selected value's editor writes through, on the gradient's shared range.
	auto* value = dynamic_cast<CEditableRangeT<float>*>(grad->getEditValueDialog());
	ASSERT_NE(value, nullptr);
	EXPECT_EQ(value->getRangeId(), "SIZE%%FLOAT GRADIENT");
	VXUI::typeText(item(*value, 1054), "7");
	ASSERT_TRUE(VXUI::click(item(*value, 1053)));
	// Item 0 is still selected, so 7 replaces the 1 and the second key stays.
	EXPECT_EQ(values(), (std::vector<float>{7, 2}));
	EXPECT_EQ(Node.Marks, 1);
	// The steps: 0 refused, 300 accepted past the slider's range.
	CEditableRangeT<uint32>& steps = *grad->getNbStepsDialog();
	VXUI::typeText(item(steps, 1054), "0");
	ASSERT_TRUE(VXUI::click(item(steps, 1053)));
	EXPECT_EQ(lastBox(), "value too low");
	VXUI::typeText(item(steps, 1054), "300");
	ASSERT_TRUE(VXUI::click(item(steps, 1053)));
	EXPECT_EQ(f.getNumStages(), 300u);
	EXPECT_EQ(values(), (std::vector<float>{7, 2}));
	// The list is asked directly for its measure; the rectangles below then tell whether the list
	// box really uses the 40.
	MEASUREITEMSTRUCT m{};
	grad->list().MeasureItem(&m);
	EXPECT_EQ(m.itemWidth, 64u);
	EXPECT_EQ(m.itemHeight, 40u);
	// Its rows are as tall as it asks: drawn 40 pixels apart, and a point 30 pixels into the
	// second row is the second item.
	RECT first{}, second{};
	ASSERT_NE(::SendMessageA(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)), LB_ERR);
	ASSERT_NE(::SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)), LB_ERR);
	EXPECT_EQ(first.bottom - first.top, 40);
	EXPECT_EQ(second.top, first.bottom);
	// The point is 70 pixels below the first row's top, inside the second row, which spans 40 to
	// 80. The result's high word is nonzero for a point outside the client area, so equality with
	// 1 also says the point is in view.
	EXPECT_EQ(::SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(10, second.top + 30)), 1);
	VXUI::clearDrawCalls();
	ASSERT_TRUE(VXUI::paint(list));
	std::vector<LONG> frames;
	for (const VXUI::CDrawCall& call : VXUI::drawCalls())
		if (call.Op == "FrameRect" && call.Window == list)
			frames.push_back(call.Rect.top);
	// One frame per row, 3 pixels below its top, so the drawing follows the 40-pixel spacing.
	EXPECT_EQ(frames, (std::vector<LONG>{first.top + 3, second.top + 3}));
	dlg.DestroyWindow();

	// A colour gradient adds white; its items show the colour framed in black.
	CAttribute<CRGBA> c;
	CAttribDlgRGBA cdlg("C", &Node);
	bind(cdlg, c);
	cdlg.setCurrentScheme(1);
	cdlg.init(nullptr, 0, 0, &Parent);
	ASSERT_TRUE(VXUI::click(item(cdlg, 1074)));
	auto* cgrad = dynamic_cast<CValueGradientDlg*>(cdlg.getSchemeEditionDialog());
	ASSERT_NE(cgrad, nullptr);
	ASSERT_TRUE(VXUI::click(item(*cgrad, 1094)));
	auto& cf = dynamic_cast<VX3D::CPSColorGradient&>(*c.Scheme).getFunctor();
	ASSERT_EQ(cf.getNumValues(), 3u);
	EXPECT_EQ(cf.getValue(2), CRGBA(255, 255, 255, 255));
	VXUI::clearDrawCalls();
	CClientDC dc(cgrad);
	// The item is drawn by hand at the origin, so the expected rectangle is a margin of 10 and a
	// swatch of 43 by 19.
	cgrad->list()._DrawerInterface->displayValue(&dc, 0, 0, 0);
	std::vector<std::string> ops;
	for (const VXUI::CDrawCall& call : VXUI::drawCalls())
		if (call.Op == "FillRect" || call.Op == "FrameRect")
		{
			ops.push_back(call.Op);
			EXPECT_EQ(CRect(call.Rect), CRect(10, 10, 53, 29));
		}
	// The order counts: both calls use the same rectangle, and a fill after the frame would cover
	// the border.
	EXPECT_EQ(ops, (std::vector<std::string>{"FillRect", "FrameRect"}));
	cdlg.DestroyWindow();
}

// The samples a colour gradient may take are those its file can hold: more are refused with a
// box, and so is a key that would take the table past them.
TEST_F(AttribDlgTest, GradientSamplesStayWithinWhatTheFileHolds)
{
	CAttribute<CRGBA> c;
	CAttribDlgRGBA dlg("C", &Node);
	bind(dlg, c);
	dlg.setCurrentScheme(1);
	dlg.init(nullptr, 0, 0, &Parent);
	ASSERT_TRUE(VXUI::click(item(dlg, 1074)));
	auto* grad = dynamic_cast<CValueGradientDlg*>(dlg.getSchemeEditionDialog());
	ASSERT_NE(grad, nullptr);
	auto& f = dynamic_cast<VX3D::CPSColorGradient&>(*c.Scheme).getFunctor();
	ASSERT_EQ(f.getNumValues(), 2u);
	CEditableRangeT<uint32>& steps = *grad->getNbStepsDialog();
	// The bounds tested fit a table of samples * (keys - 1) + 1 entries: two keys allow
	// PSMaxGradientEntries - 1 samples, three keys half of that.
	const uint32 most = uint32(VX3D::PSMaxGradientEntries - 1);
	// The first value is one past the bound. The second fits an unsigned 32-bit integer but not a
	// signed one, so a signed comparison could take it for negative and let it pass.
	for (const std::string& refused : {std::to_string(most + 1), std::string("4000000000")})
	{
		VXUI::typeText(item(steps, 1054), refused);
		ASSERT_TRUE(VXUI::click(item(steps, 1053)));
		EXPECT_EQ(lastBox(), "value too high") << refused;
		EXPECT_EQ(f.getNumStages(), 16u) << refused;
	}
	VXUI::typeText(item(steps, 1054), std::to_string(most));
	ASSERT_TRUE(VXUI::click(item(steps, 1053)));
	EXPECT_EQ(f.getNumStages(), most);

	// A third key at these samples is refused; fewer samples make room for it.
	const size_t boxes = Boxes.Calls.size();
	ASSERT_TRUE(VXUI::click(item(*grad, 1094))); // Add
	EXPECT_EQ(Boxes.Calls.size(), boxes + 1);
	EXPECT_EQ(f.getNumValues(), 2u);
	// Scheme and list must agree after a refusal; an extra row would offer a key that does not
	// exist.
	EXPECT_EQ(VXUI::state(item(*grad, 1098)).Items.size(), 2u);
	ASSERT_TRUE(VXUI::click(item(*grad, 1093))); // Insert
	EXPECT_EQ(f.getNumValues(), 2u);
	EXPECT_EQ(VXUI::state(item(*grad, 1098)).Items.size(), 2u);
	VXUI::typeText(item(steps, 1054), std::to_string(most / 2));
	ASSERT_TRUE(VXUI::click(item(steps, 1053)));
	// Now 2 * (most / 2) does not exceed most, so the third key fits. The division rounds down, so
	// this holds for an odd most as well.
	ASSERT_TRUE(VXUI::click(item(*grad, 1094)));
	EXPECT_EQ(f.getNumValues(), 3u);
	// With three keys the samples' bound is halved.
	VXUI::typeText(item(steps, 1054), std::to_string(most / 2 + 1));
	ASSERT_TRUE(VXUI::click(item(steps, 1053)));
	EXPECT_EQ(lastBox(), "value too high");
	// One more sample would need 2 * (most / 2 + 1), which is above most whether it is even or
	// odd, so the last accepted number stays.
	EXPECT_EQ(f.getNumStages(), most / 2);
	dlg.DestroyWindow();
}

// The colour, plane-basis and direction editors.
#include "widget_fixture.h"

#include <cmath>

#include "basis_edit.h"
#include "color_edit.h"
#include "direction_attr.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_direction.h"

using namespace VXMI;
using namespace VXMITEST;
using VXMISC::CRGBA;
using VXMISC::CVector;

namespace
{
// Adds nothing to CWidgetTest. The tests below use its Node, which counts modification marks, and
// its Parent window.
class EditorsTest : public CWidgetTest
{
};

// Compares each component within 1e-4, because rotated and normalised vectors carry rounding
// error. A failed EXPECT does not stop the others, so a mismatch reports every wrong component.
void expectNear(const CVector& a, const CVector& b)
{
	EXPECT_NEAR(a.x, b.x, 1e-4f);
	EXPECT_NEAR(a.y, b.y, 1e-4f);
	EXPECT_NEAR(a.z, b.z, 1e-4f);
}
} // namespace

TEST_F(EditorsTest, ColourEditorClampsBoxesActsOnThumbsAndKeepsAlphaFromThePicker)
{
	CValueWrapper<CRGBA> wrapper(CRGBA(10, 20, 30, 40));
	wrapper.WorkspaceNode = &Node;
	// The wrapper is attached before init, which fills the boxes and bars from its value.
	CColorEdit edit;
	edit.setWrapper(&wrapper);
	edit.init(0, 0, &Parent);
	// Box ids do not follow channel order: 1318 is red, 1320 green and 1319 blue. Bar 1002 is red,
	// 1003 green and 1005 alpha.
	EXPECT_EQ(text(edit.m_hWnd, 1319), "30");
	EXPECT_EQ(VXUI::state(item(edit, 1005)).Pos, 40);

	// 300 in the red box: 255 in the box and on the bar.
	::SetWindowTextA(item(edit, 1318), "300");
	ASSERT_TRUE(VXUI::pressKey(item(edit, 1318), VK_RETURN));
	EXPECT_EQ(wrapper.Value, CRGBA(255, 20, 30, 40));
	EXPECT_EQ(text(edit.m_hWnd, 1318), "255");
	EXPECT_EQ(VXUI::state(item(edit, 1002)).Pos, 255);
	// One mark for one typed value: refreshing the box and the bar does not write the value a
	// second time.
	EXPECT_EQ(Node.Marks, 1);

	// Arrows and track do nothing; the thumb sets the channel.
	for (UINT code : {UINT(SB_LINEDOWN), UINT(SB_PAGEUP)})
		ASSERT_TRUE(VXUI::scroll(item(edit, 1003), code));
	EXPECT_EQ(wrapper.Writes, 1);
	ASSERT_TRUE(VXUI::scroll(item(edit, 1003), SB_THUMBTRACK, 99));
	EXPECT_EQ(wrapper.Value, CRGBA(255, 99, 30, 40));
	EXPECT_EQ(VXUI::state(item(edit, 1003)).Pos, 99);
	EXPECT_EQ(text(edit.m_hWnd, 1320), "99");
	EXPECT_EQ(Node.Marks, 2);

	// The picker keeps alpha; the custom colours it leaves come back next time.
	VXUI::scriptColourDialog(RGB(1, 2, 3), {RGB(9, 9, 9)});
	ASSERT_TRUE(VXUI::click(item(edit, 1089)));
	// A COLORREF has no alpha, so the 40 has to come from the value before the pick.
	EXPECT_EQ(wrapper.Value, CRGBA(1, 2, 3, 40));
	EXPECT_EQ(CColorEdit::customColors()[0], RGB(9, 9, 9));
	// The script supplied a single custom colour, so the last slot still has its default.
	EXPECT_EQ(CColorEdit::customColors()[15], RGB(0, 127, 255));
	VXUI::scriptColourDialog(std::nullopt);
	ASSERT_TRUE(VXUI::click(item(edit, 1089)));
	EXPECT_EQ(wrapper.Value, CRGBA(1, 2, 3, 40));
	// The custom colours are static and outlive this editor, so the changed slot is set to black
	// before other tests run.
	CColorEdit::customColors()[0] = RGB(0, 0, 0);

	// The swatch: the colour without alpha, inside a 4-pixel margin.
	VXUI::clearDrawCalls();
	ASSERT_TRUE(VXUI::paint(item(edit, 1087)));
	// Without this flag the test would pass when no FillRect is drawn at all.
	bool filled = false;
	CRect swatch;
	::GetClientRect(item(edit, 1087), &swatch);
	for (const VXUI::CDrawCall& c : VXUI::drawCalls())
		if (c.Op == "FillRect")
		{
			filled = true;
			EXPECT_EQ(c.BrushColour, RGB(1, 2, 3));
			EXPECT_EQ(CRect(c.Rect), CRect(4, 4, swatch.right - 4, swatch.bottom - 4));
		}
	EXPECT_TRUE(filled);
	edit.DestroyWindow();
}

TEST_F(EditorsTest, BasisEditorBuildsTheBasisFromTheAnglesAndReadsThemBack)
{
	CValueWrapper<VX3D::CPlaneBasis> wrapper;
	wrapper.Value.X = CVector(1, 0, 0);
	wrapper.Value.Y = CVector(0, 1, 0);
	wrapper.WorkspaceNode = &Node;
	{
		CBasisEdit edit;
		edit.setWrapper(&wrapper);
		edit.init(0, 0, &Parent);
		for (int id : {1002, 1003, 1004})
			EXPECT_EQ(VXUI::state(item(edit, id)).Pos, 0);
		ASSERT_TRUE(VXUI::scroll(item(edit, 1003), SB_LINEDOWN));
		EXPECT_EQ(wrapper.Writes, 0);
		ASSERT_TRUE(VXUI::scroll(item(edit, 1003), SB_THUMBTRACK, 90));
		// The thumb position is in degrees. A quarter turn of the middle angle carries X from (1,
		// 0, 0) to (0, 0, 1) and leaves Y where it was.
		expectNear(wrapper.Value.X, CVector(0, 0, 1));
		expectNear(wrapper.Value.Y, CVector(0, 1, 0));
		EXPECT_EQ(Node.Marks, 1);
		EXPECT_EQ(text(edit.m_hWnd, 1122), "90");
		edit.DestroyWindow();
	}
	// Angles read from a basis rebuild it.
	const float angles[][3] = {{0.3f, 1.1f, 2.f}, {5.f, 2.5f, 0.7f}, {1.f, 0.f, 0.f}, {2.f, 3.14159265f, 0.f}};
	// Bases are compared, not angles, because several angle triples can describe one basis. Only
	// psi is checked for range: from 0 up to one full turn, 6.2832 being just above two pi.
	for (const auto& a : angles)
	{
		const CBasisRotation r = rotationFromAngles(a[0], a[1], a[2]);
		VX3D::CPlaneBasis b;
		b.X = r.I;
		b.Y = r.J;
		float psi, theta, phi;
		anglesFromBasis(b, psi, theta, phi);
		const CBasisRotation back = rotationFromAngles(psi, theta, phi);
		expectNear(back.I, r.I);
		expectNear(back.J, r.J);
		EXPECT_GE(psi, 0.f);
		EXPECT_LT(psi, 6.2832f);
	}
	// An edited basis opens on its angles.
	const CBasisRotation r = rotationFromAngles(1.f, 0.5f, 2.f);
	wrapper.Value.X = r.I;
	wrapper.Value.Y = r.J;
	CBasisEdit edit;
	edit.setWrapper(&wrapper);
	edit.init(0, 0, &Parent);
	// Radians become whole degrees by truncation: 1 is 57.3 and shows 57, 0.5 is 28.6 and shows
	// 28, 2 is 114.6 and shows 114.
	EXPECT_EQ(VXUI::state(item(edit, 1002)).Pos, 57);
	EXPECT_EQ(VXUI::state(item(edit, 1003)).Pos, 28);
	EXPECT_EQ(VXUI::state(item(edit, 1004)).Pos, 114);
	edit.DestroyWindow();
}

namespace
{
// A direction kept in memory. Supports decides whether the editor shows its global value button,
// and an empty Name means that no global value is bound.
class CGlobalDirection : public VX3D::CPSDirection
{
public:
	bool Supports = true;
	std::string Name;
	CVector Dir;
	void setDirection(const CVector& d) override { Dir = d; }
	CVector getDirection() const override { return Dir; }
	bool supportsGlobalVectorValue() const override { return Supports; }
	void enableGlobalVectorValue(const std::string& name) override { Name = name; }
	std::string getGlobalVectorValueName() const override { return Name; }
};
} // namespace

TEST_F(EditorsTest, DirectionPickerPicksInItsTwoViews)
{
	CValueWrapper<CVector> wrapper;
	wrapper.WorkspaceNode = &Node;
	CDirectionEdit picker(&wrapper);
	struct CCase
	{
		CVector Before;
		POINT At;
		CVector After;
	};
	// The first view is centred on (70, 70) and hides Y. A pick at its centre clears X and Z, so
	// (0.6, 0.8, 0) becomes (0, 1, 0) and a negative Y keeps its sign. With Y at 0 nothing is left
	// to normalise, and the result is the zero vector. A point 54 pixels right of the centre gives
	// +X, while one 60 pixels away is already outside.
	const CCase cases[] = {
	    {CVector(0.6f, 0.8f, 0), {70, 70}, CVector(0, 1, 0)},
	    {CVector(0.6f, -0.8f, 0), {70, 70}, CVector(0, -1, 0)},
	    {CVector(1, 0, 0), {70, 70}, CVector(0, 0, 0)},
	    {CVector(0, 0, 2), {130, 70}, CVector(0, 0, 1)},      // outside: only normalised
	    {CVector(0, 0, 1), {70 + 54, 70}, CVector(1, 0, 0)},  // first view, +X
	    {CVector(0, 0, 1), {70, 210 - 54}, CVector(0, 0, 1)}, // second view, +Z
	    {CVector(0, 3, 0), {100, 40}, CVector(0, 1, 0)},      // hidden part beyond 1: finite
	};
	for (const CCase& c : cases)
	{
		wrapper.Value = c.Before;
		const int marks = Node.Marks;
		picker.pickAt(c.At);
		expectNear(wrapper.Value, c.After);
		// Each pick marks the node once, even one outside the views or one that gives the same
		// direction again.
		EXPECT_EQ(Node.Marks, marks + 1);
	}
}

TEST_F(EditorsTest, DirectionButtonsGlobalBindingAndPickerPopup)
{
	CValueWrapper<CVector> wrapper;
	CGlobalDirection direction;
	{
		CDirectionAttr plain("DIR");
		plain.setWrapper(&wrapper);
		CGlobalDirection none;
		none.Supports = false;
		plain.setDirectionWrapper(&none);
		plain.init(0, 0, &Parent);
		EXPECT_FALSE(VXUI::state(item(plain, 1362)).Visible);
		ASSERT_TRUE(VXUI::click(item(plain, 1135)));
		EXPECT_EQ(wrapper.Value, CVector(0, 0, -1));
		plain.DestroyWindow();
	}
	CDirectionAttr attr("DIR");
	attr.setWrapper(&wrapper);
	attr.setDirectionWrapper(&direction);
	attr.init(0, 0, &Parent);
	ASSERT_TRUE(VXUI::state(item(attr, 1362)).Visible);

	// The script is queued before the click, because the name dialog is modal and runs inside it.
	VXUI::scriptDialog(1085,
	                   [](HWND d)
	                   {
		                   VXUI::typeText(::GetDlgItem(d, 1176), "WIND");
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	ASSERT_TRUE(VXUI::click(item(attr, 1362)));
	EXPECT_EQ(direction.Name, "WIND");
	// The row's own value is (0, 0, -1) at this point, so the global value was not copied from it.
	EXPECT_EQ(VX3D::CParticleSystem::getGlobalVectorValue("WIND"), CVector(1, 0, 0));
	// While a name is bound, the direction buttons and "Custom" are disabled. Button 1362 stays
	// enabled, since entering an empty name there is how the binding is removed.
	for (int id : {1128, 1129, 1130, 1131, 1134, 1135, 1132})
		EXPECT_FALSE(VXUI::state(item(attr, id)).Enabled) << id;
	EXPECT_TRUE(VXUI::state(item(attr, 1362)).Enabled);
	VXUI::scriptDialog(1085,
	                   [](HWND d)
	                   {
		                   VXUI::typeText(::GetDlgItem(d, 1176), "");
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	ASSERT_TRUE(VXUI::click(item(attr, 1362)));
	EXPECT_EQ(direction.Name, "");
	EXPECT_TRUE(VXUI::state(item(attr, 1128)).Enabled);

	// "Custom" opens the picker and disables the row until it closes.
	ASSERT_TRUE(VXUI::click(item(attr, 1132)));
	ASSERT_NE(attr.getPicker(), nullptr);
	EXPECT_FALSE(VXUI::state(attr.m_hWnd).Enabled);
	// The handle is saved now because getPicker returns null once the picker has closed.
	HWND pickerWindow = attr.getPicker()->m_hWnd;
	// The same point as the +X case of the picker test, this time sent through the window's mouse
	// message.
	ASSERT_TRUE(VXUI::mouse(pickerWindow, WM_LBUTTONDOWN, 70 + 54, 70));
	expectNear(wrapper.Value, CVector(1, 0, 0));
	ASSERT_TRUE(VXUI::closeBox(pickerWindow));
	EXPECT_EQ(attr.getPicker(), nullptr);
	EXPECT_FALSE(::IsWindow(pickerWindow));
	EXPECT_TRUE(VXUI::state(attr.m_hWnd).Enabled);
	// An owner destroyed with its picker open takes the picker with it.
	ASSERT_TRUE(VXUI::click(item(attr, 1132)));
	// The first picker window is gone, so the handle of the new one has to be read.
	pickerWindow = attr.getPicker()->m_hWnd;
	attr.DestroyWindow();
	EXPECT_FALSE(::IsWindow(pickerWindow));
	// DestroyWindow ends the window, not the attr object on the stack, so it can still be asked
	// for its picker.
	EXPECT_EQ(attr.getPicker(), nullptr);
}

// The curve editor: view fitting and zoom, and the add, move and remove mouse states.
#include "widget_fixture.h"

#include "curve_edit.h"

using namespace VXMI;
using namespace VXMITEST;
using CCtrlPoint = VX3D::CPSFloatCurveFunctor::CCtrlPoint;

namespace
{
class CurveEditTest : public CWidgetTest
{
protected:
	VX3D::CPSFloatCurveFunctor Curve;
	void SetUp() override
	{
		CWidgetTest::SetUp();
		Curve.setNumSamples(128);
		Curve.addCtrlPoint(CCtrlPoint(0.f, 0.5f));
		Curve.addCtrlPoint(CCtrlPoint(1.f, 0.5f));
	}
	bool send(CurveEdit& e, UINT message, CPoint p) { return VXUI::mouse(e.m_hWnd, message, p.x, p.y); }
};
} // namespace

TEST_F(CurveEditTest, ConstantCurveOpensCentredAndZoomKeepsTheBottom)
{
	CurveEdit edit(&Curve, &Node, nullptr, &Parent);
	EXPECT_EQ(edit.Origin, 0.f);
	EXPECT_EQ(edit.Scale, 1.f);
	edit.init(&Parent);
	EXPECT_EQ(VXUI::state(item(edit, 1184)).Check, BST_CHECKED);
	// 0.5 at mid-height; the unit lines 0 and 1 bound the area.
	EXPECT_EQ(edit.makePoint(CCtrlPoint(0.5f, 0.5f)), CPoint(185, 110));
	VXUI::clearDrawCalls();
	ASSERT_TRUE(VXUI::paint(edit.m_hWnd));
	int blue = 0, grey = 0;
	for (const VXUI::CDrawCall& c : VXUI::drawCalls())
		if (c.Op == "LineTo" && c.A == 360)
		{
			blue += c.PenColour == RGB(0x11, 0, 0xFF) && c.B == 210;
			grey += c.PenColour == RGB(0xAA, 0xAA, 0xAA) && c.B == 10;
		}
	EXPECT_EQ(blue, 1);
	EXPECT_EQ(grey, 1);
	ASSERT_TRUE(VXUI::click(item(edit, 1171)));
	ASSERT_TRUE(VXUI::click(item(edit, 1171)));
	EXPECT_EQ(edit.Scale, 0.25f);
	EXPECT_EQ(edit.coordsFromScreen(CPoint(10, 210)).Value, 0.f);
	EXPECT_EQ(edit.coordsFromScreen(CPoint(10, 10)).Value, 4.f);
	ASSERT_TRUE(VXUI::click(item(edit, 1172)));
	EXPECT_EQ(edit.Origin, 1.f);
	ASSERT_TRUE(VXUI::click(item(edit, 1174)));
	EXPECT_EQ(edit.Scale, 1.f);

	// The samples: 1 refused, 2 accepted.
	CEditableRangeT<VXMISC::uint32>& samples = *edit.getNumSamplesDialog();
	VXUI::typeText(item(samples, 1054), "1");
	ASSERT_TRUE(VXUI::click(item(samples, 1053)));
	EXPECT_EQ(lastBox(), "value too low");
	EXPECT_EQ(Curve.getNumSamples(), 128u);
	VXUI::typeText(item(samples, 1054), "2");
	ASSERT_TRUE(VXUI::click(item(samples, 1053)));
	EXPECT_EQ(Curve.getNumSamples(), 2u);
	edit.DestroyWindow();
}

TEST_F(CurveEditTest, MouseAddsMovesAndRemovesPoints)
{
	CurveEdit edit(&Curve, &Node, nullptr, &Parent);
	edit.init(&Parent);
	// Add mode: a point where the button goes down.
	ASSERT_TRUE(send(edit, WM_LBUTTONDOWN, CPoint(115, 110)));
	EXPECT_EQ(edit.State, 3);
	ASSERT_TRUE(send(edit, WM_LBUTTONUP, CPoint(115, 110)));
	EXPECT_EQ(edit.State, 2);
	ASSERT_EQ(Curve.getNumCtrlPoints(), 3u);
	EXPECT_FLOAT_EQ(Curve.getCtrlPoint(1).Date, 0.3f);
	EXPECT_EQ(Node.Marks, 1);

	// Move mode: the point dragged past its neighbour changes index, the highlight follows.
	Curve.addCtrlPoint(CCtrlPoint(0.6f, 0.5f));
	ASSERT_TRUE(VXUI::click(item(edit, 1186)));
	EXPECT_EQ(edit.State, 0);
	ASSERT_TRUE(send(edit, WM_MOUSEMOVE, CPoint(115, 110)));
	EXPECT_EQ(edit.SelectedCtrlPoint, 1);
	ASSERT_TRUE(send(edit, WM_LBUTTONDOWN, CPoint(115, 110)));
	EXPECT_EQ(edit.State, 1);
	ASSERT_TRUE(send(edit, WM_MOUSEMOVE, CPoint(290, 110)));
	EXPECT_EQ(edit.SelectedCtrlPoint, 2);
	EXPECT_FLOAT_EQ(Curve.getCtrlPoint(2).Date, 0.8f);
	// Past the right edge: the date is pinned to 1 and the drag ends.
	ASSERT_TRUE(send(edit, WM_MOUSEMOVE, CPoint(400, 110)));
	EXPECT_EQ(edit.State, 0);
	EXPECT_EQ(edit.SelectedCtrlPoint, -1);
	EXPECT_EQ(Curve.getCtrlPoint(2).Date, 1.f);
	EXPECT_EQ(Curve.getCtrlPoint(3).Date, 1.f);

	// Remove mode: a hovered point goes, down to two; the last two stay.
	ASSERT_TRUE(VXUI::click(item(edit, 1185)));
	for (int expected : {3, 2, 2})
	{
		ASSERT_TRUE(send(edit, WM_MOUSEMOVE, CPoint(200, 50)));
		ASSERT_TRUE(send(edit, WM_MOUSEMOVE, CPoint(360, 110)));
		ASSERT_TRUE(send(edit, WM_LBUTTONDOWN, CPoint(360, 110)));
		ASSERT_TRUE(send(edit, WM_LBUTTONUP, CPoint(360, 110)));
		EXPECT_EQ(Curve.getNumCtrlPoints(), uint32_t(expected));
	}
	EXPECT_EQ(edit.State, 4);
	// Loop copies keep the dates.
	Curve.setCtrlPoint(1, CCtrlPoint(1.f, 2.f));
	ASSERT_TRUE(VXUI::click(item(edit, 1175)));
	EXPECT_EQ(Curve.getCtrlPoint(0).Value, 2.f);
	EXPECT_EQ(Curve.getCtrlPoint(0).Date, 0.f);
	edit.DestroyWindow();
}

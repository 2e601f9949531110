/*
 * Lets the user shape a float curve by adding, dragging and removing control points with the
 * mouse. Origin and Scale define the visible value range, and makePoint and coordsFromScreen
 * convert between curve and pixels with them, for drawing and for mouse input alike. State drives
 * the mouse handlers: 0 is move mode and 1 a drag in progress, 2 is add mode and 3 its wait for
 * the button's release, 4 is remove mode and 5 its wait. Edits go directly to the curve, mark the
 * node modified and ask for a repaint.
 */
#include "curve_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vyx/misc/debug.h"

using namespace VXMISC;
using CCtrlPoint = VX3D::CPSFloatCurveFunctor::CCtrlPoint;

namespace VXMI
{

BEGIN_MESSAGE_MAP(CurveEdit, CDialog)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_BN_CLICKED(1183, &CurveEdit::OnZoomIn)
ON_BN_CLICKED(1171, &CurveEdit::OnZoomOut)
ON_BN_CLICKED(1172, &CurveEdit::OnGoUp)
ON_BN_CLICKED(1173, &CurveEdit::OnGoDown)
ON_BN_CLICKED(1174, &CurveEdit::OnCenter)
ON_BN_CLICKED(1186, &CurveEdit::OnMoveMode)
ON_BN_CLICKED(1184, &CurveEdit::OnAddMode)
ON_BN_CLICKED(1185, &CurveEdit::OnRemoveMode)
ON_BN_CLICKED(1055, &CurveEdit::OnDisplayInterpolation)
ON_BN_CLICKED(1187, &CurveEdit::OnSmoothingOn)
ON_BN_CLICKED(1188, &CurveEdit::OnLastEqualFirst)
ON_BN_CLICKED(1175, &CurveEdit::OnFirstEqualLast)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CurveEdit::CurveEdit(VX3D::CPSFloatCurveFunctor* curve, IWorkspaceNode* node, IPopupNotify* notify, CWnd* parent)
    : CDialog(1088, parent), Curve(curve), _Node(node), _Notify(notify)
{
	vxassertmsg(curve, ("Curve"));
	_NumSampleWrapper.CE = this;
	if (Curve)
		scaleMinMax();
}

CurveEdit::~CurveEdit()
{
	// Only the sample count editor is destroyed; the curve is left alone.
	destroyPopup(_NumSamplesDlg);
}

void CurveEdit::init(CWnd* parent)
{
	Create(1088, parent);
	CheckRadioButton(1184, 1186, 1184);
	_NumSamplesDlg = new CEditableRangeT<uint32>("FLOAT_CURVE_NB_SAMPLE", _Node, 1, 512);
	_NumSamplesDlg->setWrapper(&_NumSampleWrapper);
	_NumSamplesDlg->init(uint32(VXUI::fontPixelsX(80)), uint32(VXUI::fontPixelsY(225)), this);
	_NumSamplesDlg->enableLowerBound(1, true);
	// Read from the curve before UpdateData(FALSE) copies it to the check box.
	_SmoothingOn = Curve->getSmoothing() ? 1 : 0;
	UpdateData(FALSE);
	ShowWindow(SW_SHOW);
}

void CurveEdit::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Check(dx, 1055, _DisplayInterpolation);
	DDX_Check(dx, 1187, _SmoothingOn);
}

float CurveEdit::getSampledValue(float date) const
{
	vxassertmsg(Curve, ("Curve"));
	vxassertmsg(date >= 0 && date < 1, ("date >=0 && date < 1"));
	return Curve ? (*Curve)(date) : 0.f;
}

void CurveEdit::scaleMinMax()
{
	// Takes one sample per pixel column, at dates from 0 to just under 1 as getSampledValue
	// requires.
	float lo = getSampledValue(0.f), hi = lo;
	for (int i = 1; i < Width; ++i)
	{
		const float v = getSampledValue(float(i) / float(Width));
		lo = std::min(lo, v);
		hi = std::max(hi, v);
	}
	if (lo != hi)
	{
		// The lowest value lands on the bottom edge and the highest on the top: values from 2 to 6
		// give Origin 2 and Scale 0.25.
		Origin = lo;
		Scale = 1.f / (hi - lo);
	}
	else
	{
		// A flat curve would mean a division by zero, so it gets a range of one unit with the line
		// halfway up: a constant 3 gives Origin 2.5.
		Origin = lo - 0.5f;
		Scale = 1.f;
	}
}

CPoint CurveEdit::makePoint(const CCtrlPoint& p) const
{
	// Origin is the value at the bottom edge and Origin + 1 / Scale the one at the top. With
	// Origin 2 and Scale 0.25, value 4 falls halfway up.
	return CPoint(int(float(XOrigin) + float(Width) * p.Date),
	              int(float(YOrigin + Height) - float(Height) * Scale * (p.Value - Origin)));
}

CCtrlPoint CurveEdit::coordsFromScreen(CPoint p) const
{
	// The inverse of makePoint. The date is held between 0 and 1, but the value is not limited, so
	// a point can be placed above or below the visible range.
	const float date = std::clamp(float(p.x - XOrigin) / float(Width), 0.f, 1.f);
	return CCtrlPoint(date, float(YOrigin + Height - p.y) / (float(Height) * Scale) + Origin);
}

int CurveEdit::intersectCtrlPoint(int x, int y) const
{
	// A hit is within 3 pixels in both directions, the same square OnPaint draws. Where squares
	// overlap, the lowest index wins; -1 means no hit.
	for (uint32 k = 0; k < Curve->getNumCtrlPoints(); ++k)
	{
		const CPoint p = makePoint(Curve->getCtrlPoint(k));
		if (std::abs(p.x - x) <= 3 && std::abs(p.y - y) <= 3)
			return int(k);
	}
	return -1;
}

void CurveEdit::markModified()
{
	if (_Node)
		_Node->setModified(true);
}

void CurveEdit::drawCurve(CDC& dc, bool sampled)
{
	// The sampled form accepts only dates below 1, hence the cap just under it; getValue is used
	// for the curve itself.
	auto at = [&](float date) { return sampled ? getSampledValue(std::min(date, 0.9999999f)) : Curve->getValue(date); };
	dc.MoveTo(makePoint(CCtrlPoint(0.f, at(0.f))));
	for (int i = 0; i < Width; ++i)
	{
		const float date = float(i) / float(Width);
		dc.LineTo(XOrigin + i, makePoint(CCtrlPoint(date, at(date))).y);
	}
}

void CurveEdit::OnPaint()
{
	UpdateData(TRUE);
	CPaintDC dc(this);
	const CRect area(XOrigin, YOrigin, XOrigin + Width, YOrigin + Height);
	CBrush white(RGB(255, 255, 255));
	dc.FillRect(&area, &white);
	// Unit lines, the value 0 in blue.
	const int upVal = int(std::floor(coordsFromScreen(CPoint(XOrigin, YOrigin)).Value));
	// Screen y grows downwards and Scale stays positive, so the bottom row never has the greater
	// value. A view from 2 to 6 gets lines at 2, 3, 4, 5 and 6.
	const int downVal = int(std::floor(coordsFromScreen(CPoint(XOrigin, YOrigin + Height)).Value));
	vxassertmsg(upVal >= downVal, ("upVal >= downVal"));
	CPen zero(PS_SOLID, 1, RGB(0x11, 0, 0xFF)), grey(PS_SOLID, 1, RGB(0xAA, 0xAA, 0xAA));
	for (int k = downVal; k <= upVal; ++k)
	{
		CPen* old = dc.SelectObject(k == 0 ? &zero : &grey);
		dc.MoveTo(makePoint(CCtrlPoint(0.f, float(k))));
		dc.LineTo(makePoint(CCtrlPoint(1.f, float(k))));
		dc.SelectObject(old);
	}
	CPen black(PS_SOLID, 1, RGB(0, 0, 0));
	CPen* old = dc.SelectObject(&black);
	drawCurve(dc, false);
	if (_DisplayInterpolation)
	{
		CPen sampled(PS_SOLID, 1, RGB(0x11, 0x22, 0x77));
		dc.SelectObject(&sampled);
		drawCurve(dc, true);
		// Black is selected again before the sampled pen is destroyed at the end of this block.
		dc.SelectObject(&black);
	}
	CPen red(PS_SOLID, 1, RGB(255, 0, 0)), green(PS_SOLID, 1, RGB(0, 255, 0));
	for (uint32 k = 0; k < Curve->getNumCtrlPoints(); ++k)
	{
		dc.SelectObject(int(k) == SelectedCtrlPoint ? &red : &green);
		const CPoint p = makePoint(Curve->getCtrlPoint(k));
		dc.MoveTo(p.x - 3, p.y - 3);
		dc.LineTo(p.x + 3, p.y - 3);
		dc.LineTo(p.x + 3, p.y + 3);
		dc.LineTo(p.x - 3, p.y + 3);
		dc.LineTo(p.x - 3, p.y - 3);
	}
	dc.SelectObject(old);
}

void CurveEdit::OnLButtonDown(UINT flags, CPoint point)
{
	switch (State)
	{
		case 0:
			// The point under the cursor was already found by OnMouseMove; a press away from any
			// point starts no drag.
			if (SelectedCtrlPoint != -1)
				State = 1;
			break;
		case 2:
			Curve->addCtrlPoint(coordsFromScreen(point));
			// Waiting for the release makes each press add one point.
			State = 3;
			markModified();
			Invalidate();
			return;
		case 4:
			// The last two control points cannot be removed.
			if (SelectedCtrlPoint == -1 || Curve->getNumCtrlPoints() == 2)
				return;
			Curve->removeCtrlPoint(uint32(SelectedCtrlPoint));
			State = 5;
			// Removal shifts the indices after it, so the old selection no longer identifies the
			// same point.
			SelectedCtrlPoint = -1;
			markModified();
			Invalidate();
			break;
		default:
			break;
	}
	CDialog::OnLButtonDown(flags, point);
}

void CurveEdit::OnMouseMove(UINT flags, CPoint point)
{
	if (State == 0 || State == 4)
	{
		const int hit = intersectCtrlPoint(point.x, point.y);
		if (hit != SelectedCtrlPoint)
		{
			SelectedCtrlPoint = hit;
			Invalidate();
		}
	}
	else if (State == 1 && SelectedCtrlPoint >= 0)
	{
		Curve->setCtrlPoint(uint32(SelectedCtrlPoint), coordsFromScreen(point));
		markModified();
		// The point is looked up again by position, since the drag follows whatever lies under the
		// cursor. If the cursor is 10 pixels left of the area, the date is held at 0, the point
		// stays at the edge out of the 3 pixel reach, and the drag ends.
		SelectedCtrlPoint = intersectCtrlPoint(point.x, point.y);
		if (SelectedCtrlPoint == -1)
			State = 0;
		Invalidate();
	}
	CDialog::OnMouseMove(flags, point);
}

void CurveEdit::OnLButtonUp(UINT flags, CPoint point)
{
	if (State == 1)
	{
		State = 0;
		SelectedCtrlPoint = intersectCtrlPoint(point.x, point.y);
		Invalidate();
	}
	else if (State == 3)
		State = 2;
	else if (State == 5)
		State = 4;
	CDialog::OnLButtonUp(flags, point);
}

void CurveEdit::OnZoomIn()
{
	// Origin is unchanged, so the value at the bottom edge stays in place: a view from 2 to 6
	// becomes 2 to about 4.67.
	Scale *= 1.5f;
	Invalidate();
}

void CurveEdit::OnZoomOut()
{
	Scale *= 0.5f;
	Invalidate();
}

void CurveEdit::OnGoUp()
{
	// Moves by a quarter of the visible range whatever the zoom: at Scale 0.25, four units are
	// visible and the step is 1.
	Origin += 0.25f / Scale;
	Invalidate();
}

void CurveEdit::OnGoDown()
{
	Origin -= 0.25f / Scale;
	Invalidate();
}

void CurveEdit::OnCenter()
{
	scaleMinMax();
	Invalidate();
}

void CurveEdit::OnMoveMode()
{
	State = 0;
	SelectedCtrlPoint = -1;
	Invalidate();
}

void CurveEdit::OnAddMode()
{
	State = 2;
	// Hovering is not tracked in add mode, so a point left selected would stay red.
	SelectedCtrlPoint = -1;
	Invalidate();
}

void CurveEdit::OnRemoveMode()
{
	State = 4;
	SelectedCtrlPoint = -1;
	Invalidate();
}

void CurveEdit::OnDisplayInterpolation()
{
	UpdateData(TRUE);
	Invalidate();
}

void CurveEdit::OnSmoothingOn()
{
	UpdateData(TRUE);
	vxassertmsg(Curve, ("Curve"));
	Curve->setSmoothing(_SmoothingOn != 0);
	markModified();
	Invalidate();
}

void CurveEdit::OnLastEqualFirst()
{
	const uint32 n = Curve->getNumCtrlPoints();
	// n is unsigned, so n - 1 would wrap round on an empty curve. Only the value is copied; the
	// last point keeps its date.
	if (n == 0)
		return;
	CCtrlPoint last = Curve->getCtrlPoint(n - 1);
	last.Value = Curve->getCtrlPoint(0).Value;
	Curve->setCtrlPoint(n - 1, last);
	markModified();
	Invalidate();
}

void CurveEdit::OnFirstEqualLast()
{
	const uint32 n = Curve->getNumCtrlPoints();
	if (n == 0)
		return;
	CCtrlPoint first = Curve->getCtrlPoint(0);
	first.Value = Curve->getCtrlPoint(n - 1).Value;
	Curve->setCtrlPoint(0, first);
	markModified();
	Invalidate();
}

void CurveEdit::OnClose()
{
	// Without a notify target the window is just hidden. With one, no member may be used after the
	// call below, because this object is gone.
	ShowWindow(SW_HIDE);
	if (_Notify)
		_Notify->childPopupClosed(this); // destroys this popup
}

} // namespace VXMI

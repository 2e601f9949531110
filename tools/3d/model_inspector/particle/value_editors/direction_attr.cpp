/*
 * Edits a direction vector through a wrapper, either with signed-axis buttons or by clicking and
 * dragging in a picker with an X/Z and a Y/Z view. The button row opens the picker on its own
 * wrapper and disables itself until the picker reports its closing through childPopupClosed, which
 * destroys it. Both write through setAndUpdateModifiedFlag and keep no copy of the vector. Binding
 * to a named global value turns the axis buttons off. The direction wrapper has to be set before
 * init, which reads it to set up the controls.
 */
#include "direction_attr.h"

#include <cmath>

#include "edit_ex.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_direction.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
// The two views of the picker: left, top, and which components they show.
struct CView
{
	int Left, Top;
	const char *HLabel, *VLabel;
};
// pickAt repeats this layout as plain numbers: squares from 10 to 130 and from 150 to 270, with
// centres at 70 and 210. Moving a view here means changing the tests and centres there.
const CView Views[2] = {{10, 10, "X", "Z"}, {10, 150, "Y", "Z"}};
} // namespace

BEGIN_MESSAGE_MAP(CDirectionEdit, CDialog)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CDirectionEdit::CDirectionEdit(IPSWrapper<CVector>* wrapper) : CDialog(1052), _Wrapper(wrapper)
{
	vxassertmsg(wrapper, ("wrapper"));
}

void CDirectionEdit::init(IPopupNotify* notify, CWnd* parent)
{
	_Parent = notify;
	Create(1052, parent);
	ShowWindow(SW_SHOW);
}

void CDirectionEdit::OnPaint()
{
	CPaintDC dc(this);
	if (!_Wrapper)
		return;
	const CVector d = _Wrapper->get();
	const float h[2] = {d.x, d.y}, v[2] = {d.z, d.z};
	for (int i = 0; i < 2; ++i)
	{
		const CView& view = Views[i];
		const int cx = view.Left + 60, cy = view.Top + 60;
		CRect square(view.Left, view.Top, view.Left + 120, view.Top + 120);
		CBrush white(RGB(255, 255, 255));
		dc.FillRect(&square, &white);
		CPen black(PS_SOLID, 1, RGB(0, 0, 0));
		CPen* old = dc.SelectObject(&black);
		dc.MoveTo(view.Left + 5, cy);
		dc.LineTo(view.Left + 115, cy);
		dc.MoveTo(cx, view.Top + 5);
		dc.LineTo(cx, view.Top + 115);
		dc.TextOut(view.Left + 100, cy - 18, view.HLabel);
		dc.TextOut(cx + 5, view.Top + 5, view.VLabel);
		CPen red(PS_SOLID, 1, RGB(255, 0, 0));
		dc.SelectObject(&red);
		dc.MoveTo(cx, cy);
		// A component of 1 reaches 54 of the 60 pixels from the centre, and z is subtracted
		// because screen y grows downwards. For (1, 0, 0) the first line runs from (70, 70) to
		// (124, 70) and the second has no length.
		dc.LineTo(int(float(cx) + h[i] * 0.9f * 60.f), int(float(cy) - v[i] * 0.9f * 60.f));
		// The former pen goes back before the two local pens are destroyed, since GDI requires a
		// pen to be deselected before its deletion.
		dc.SelectObject(old);
	}
}

void CDirectionEdit::pickAt(CPoint p)
{
	CVector d = _Wrapper->get();
	// The two shown components scaled so that the hidden one keeps its value on a unit vector.
	auto fit = [](float& a, float& b, float hidden)
	{
		const float n = a * a + b * b;
		// False just at the exact centre, as one pixel off already gives n of about 1.23. The
		// shown components are then 0 and the hidden one alone sets the direction.
		if (n > 0.01f)
		{
			// A hidden component beyond 1 leaves no room: the shown ones go to 0.
			const float room = std::max(0.f, 1.f - hidden * hidden);
			const float k = std::sqrt(room / n);
			a *= k;
			b *= k;
		}
	};
	if (p.x > 10 && p.x < 130 && p.y > 10 && p.y < 130)
	{
		// Still a pixel offset; fit brings it to length. With y = 0.6, a click at (97, 106) gives
		// x = 30 and z = -40, so n = 2500, room = 0.64, k = 0.016 and the result is (0.48, 0.6,
		// -0.64).
		d.x = float(p.x - 70) / 0.9f;
		d.z = float(70 - p.y) / 0.9f;
		fit(d.x, d.z, d.y);
	}
	else if (p.x > 10 && p.x < 130 && p.y > 150 && p.y < 270)
	{
		d.y = float(p.x - 70) / 0.9f;
		d.z = float(210 - p.y) / 0.9f;
		fit(d.y, d.z, d.x);
	}
	// Clicks outside both squares arrive here with the wrapper's own vector. A zero vector passes
	// unchanged, and an infinite or NaN length is stored as zero.
	const float n = d.norm();
	if (n > 0.f && std::isfinite(n))
		d *= 1.f / n;
	else if (!std::isfinite(n))
		d = CVector(0, 0, 0);
	_Wrapper->setAndUpdateModifiedFlag(d);
	Invalidate();
}

void CDirectionEdit::OnLButtonDown(UINT flags, CPoint point)
{
	pickAt(point);
	_Drag = true;
	CDialog::OnLButtonDown(flags, point);
}

void CDirectionEdit::OnMouseMove(UINT flags, CPoint point)
{
	if (_Drag)
		pickAt(point);
	CDialog::OnMouseMove(flags, point);
}

void CDirectionEdit::OnLButtonUp(UINT flags, CPoint point)
{
	_Drag = false;
	CDialog::OnLButtonUp(flags, point);
}

void CDirectionEdit::OnClose()
{
	vxassertmsg(_Parent, ("_Parent"));
	ShowWindow(SW_HIDE);
	if (_Parent)
		_Parent->childPopupClosed(this); // destroys this popup
}

// --------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDirectionAttr, CEditAttribDlg)
ON_BN_CLICKED(1128, &CDirectionAttr::OnPlusI)
ON_BN_CLICKED(1129, &CDirectionAttr::OnMinusI)
ON_BN_CLICKED(1130, &CDirectionAttr::OnPlusJ)
ON_BN_CLICKED(1131, &CDirectionAttr::OnMinusJ)
ON_BN_CLICKED(1134, &CDirectionAttr::OnPlusK)
ON_BN_CLICKED(1135, &CDirectionAttr::OnMinusK)
ON_BN_CLICKED(1132, &CDirectionAttr::OnCustom)
ON_BN_CLICKED(1362, &CDirectionAttr::OnGlobal)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDirectionAttr::CDirectionAttr(const std::string& id) : CEditAttribDlg(1051), _Id(id) {}

CDirectionAttr::~CDirectionAttr()
{
	CDirectionEdit* picker = _DirectionDlg;
	_DirectionDlg = nullptr;
	destroyPopup(picker);
}

void CDirectionAttr::init(uint32 x, uint32 y, CWnd* parent)
{
	createAt(int(x), int(y), parent);
	if (_DirectionWrapper && _DirectionWrapper->supportsGlobalVectorValue())
		GetDlgItem(1362)->ShowWindow(SW_SHOW);
	enableWindow(true);
	ShowWindow(SW_SHOW);
}

bool CDirectionAttr::boundToGlobal() const
{
	return _DirectionWrapper && _DirectionWrapper->supportsGlobalVectorValue() &&
	       !_DirectionWrapper->getGlobalVectorValueName().empty();
}

void CDirectionAttr::enableWindow(bool enabled)
{
	// A bound global turns off the axis and picker buttons, while 1362 follows the enabled flag
	// alone so that the binding can still be changed.
	const bool axes = enabled && !boundToGlobal();
	for (int id : {1128, 1129, 1130, 1131, 1134, 1135, 1132, 1363})
		if (CWnd* w = GetDlgItem(id))
			w->EnableWindow(axes);
	if (CWnd* w = GetDlgItem(1362))
		w->EnableWindow(enabled);
	EnableWindow(enabled);
}

void CDirectionAttr::setAxis(const CVector& v)
{
	vxassertmsg(_Wrapper, ("_Wrapper"));
	if (_Wrapper)
		_Wrapper->setAndUpdateModifiedFlag(v);
}

void CDirectionAttr::OnPlusI()
{
	setAxis(CVector::AxisI);
}
void CDirectionAttr::OnMinusI()
{
	setAxis(-CVector::AxisI);
}
void CDirectionAttr::OnPlusJ()
{
	setAxis(CVector::AxisJ);
}
void CDirectionAttr::OnMinusJ()
{
	setAxis(-CVector::AxisJ);
}
void CDirectionAttr::OnPlusK()
{
	setAxis(CVector::AxisK);
}
void CDirectionAttr::OnMinusK()
{
	setAxis(-CVector::AxisK);
}

void CDirectionAttr::OnCustom()
{
	if (_DirectionDlg || !_Wrapper)
		return;
	_DirectionDlg = new CDirectionEdit(_Wrapper);
	_DirectionDlg->init(this, this);
	enableWindow(false);
}

void CDirectionAttr::OnGlobal()
{
	vxassertmsg(_DirectionWrapper, ("_DirectionWrapper"));
	if (!_DirectionWrapper)
		return;
	CChooseName chooser(_DirectionWrapper->getGlobalVectorValueName(), this);
	if (chooser.DoModal() == IDOK)
	{
		const std::string name = chooser.getName();
		_DirectionWrapper->enableGlobalVectorValue(name);
		// A non-empty name also sets that global value to (1, 0, 0); an empty one is just handed
		// to the direction.
		if (!name.empty())
			VX3D::CParticleSystem::setGlobalVectorValue(name, CVector(1, 0, 0));
	}
	// The binding may have changed, so the axis buttons are enabled or disabled anew.
	enableWindow(true);
}

void CDirectionAttr::childPopupClosed(CWnd*)
{
	// The member is cleared before the destruction, so code that runs during it finds no picker.
	CDirectionEdit* picker = _DirectionDlg;
	_DirectionDlg = nullptr;
	destroyPopup(picker);
	enableWindow(true);
}

void CDirectionAttr::OnDestroy()
{
	// The window can go before the C++ object. Dropping the picker here leaves the destructor a
	// null pointer instead of a second deletion.
	CEditAttribDlg::OnDestroy();
	CDirectionEdit* picker = _DirectionDlg;
	_DirectionDlg = nullptr;
	destroyPopup(picker);
}

} // namespace VXMI

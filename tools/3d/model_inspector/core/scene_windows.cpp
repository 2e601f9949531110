/*
 * Turns the controls of four tool windows into scene settings that take effect while the user
 * drags or types. The water blend goes to the pool manager and the wind to the viewer, while the
 * light groups are written straight to the driver's scene. The frame delay window also works the
 * other way: it registers with the viewer's main loop and, while locked, copies a particle
 * system's step into the viewer's delay before each render. The objects can exist without their
 * windows, so code that may run at such a time tests the window handle before it touches a
 * control.
 */
#include "scene_windows.h"

#include <algorithm>
#include <cstdio>

#include "main_frame.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;
using VX3D::CVYXU;

namespace VXMI
{

// Day and night ---------------------------------------------------------------------------------

namespace
{
constexpr int IdDayNight = 1002;
constexpr int IdWindSlider = 1341, IdWindText = 1342;
constexpr UINT IdColorA[3] = {1402, 1403, 1404}, IdColorB[3] = {1396, 1397, 1398};
constexpr int IdFactor[3] = {1198, 1199, 1200};
constexpr int IdDelayBox = 1172;
} // namespace

BEGIN_MESSAGE_MAP(CDayNightDlg, CToolWindow)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CDayNightDlg::CDayNightDlg(CModelInspector* objView, CMainFrame* frame)
    : CToolWindow(1089, 32871, "daynight_dlg", false, frame), ObjView(objView)
{
	vxassertmsg(objView, ("viewer"));
}

BOOL CDayNightDlg::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	::SetScrollRange(::GetDlgItem(m_hWnd, IdDayNight), SB_CTL, 0, 255, TRUE);
	return TRUE;
}

void CDayNightDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
	// Only the two thumb codes carry a position in pos; position 51 gives a blend of 51 / 255 =
	// 0.2. The bar's position is set by hand, as a plain scroll bar does not keep the dragged
	// place itself.
	if (bar && ::GetDlgCtrlID(bar->m_hWnd) == IdDayNight && (code == SB_THUMBPOSITION || code == SB_THUMBTRACK))
	{
		if (VX3D::CWaterPoolManager* pools = ObjView->getWaterPoolManager())
			pools->setBlendFactor(CVYXU::Driver, float(pos) / 255.f);
		::SetScrollPos(bar->m_hWnd, SB_CTL, int(pos), TRUE);
	}
	CToolWindow::OnHScroll(code, pos, bar);
}

// Global wind -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CGlobalWindDlg, CToolWindow)
ON_WM_HSCROLL()
ON_NOTIFY(NM_RELEASEDCAPTURE, IdWindSlider, &CGlobalWindDlg::OnReleasedCapture)
END_MESSAGE_MAP()

CGlobalWindDlg::CGlobalWindDlg(CModelInspector* objView, CMainFrame* frame)
    : CToolWindow(1117, 32883, "global_wind_dlg", true, frame), ObjView(objView)
{
}

namespace
{
void showPower(HWND dialog, float power)
{
	char text[64];
	std::snprintf(text, sizeof(text), "%.2f", double(power));
	::SetDlgItemTextA(dialog, IdWindText, text);
}
} // namespace

BOOL CGlobalWindDlg::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	::SendMessageA(::GetDlgItem(m_hWnd, IdWindSlider), TBM_SETRANGE, TRUE, MAKELPARAM(0, 1000));
	updateView();
	return TRUE;
}

void CGlobalWindDlg::updateView()
{
	// Without a window there is nothing to refresh; OnInitDialog calls this again once the
	// controls exist.
	if (!m_hWnd)
		return;
	const float power = ObjView->getGlobalWindPower();
	showPower(m_hWnd, power);
	// The text shows the real power and only the slider is limited: a power of 2.5 reads 2.50 with
	// the slider at its end, 1000.
	const float clamped = std::clamp(power, 0.f, 1.f);
	::SendMessageA(::GetDlgItem(m_hWnd, IdWindSlider), TBM_SETPOS, TRUE, LPARAM(int(clamped * 1000.f)));
}

void CGlobalWindDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
	// Other scroll codes carry no position, so they go to the base class; a thumb at 250 sets a
	// power of 0.25.
	if (bar && ::GetDlgCtrlID(bar->m_hWnd) == IdWindSlider && (code == SB_THUMBTRACK || code == SB_THUMBPOSITION))
	{
		const float power = float(pos) / 1000.f;
		ObjView->setGlobalWindPower(power);
		showPower(m_hWnd, power);
		return;
	}
	CToolWindow::OnHScroll(code, pos, bar);
}

void CGlobalWindDlg::OnReleasedCapture(NMHDR*, LRESULT* result)
{
	// Asks the slider itself, so a move that OnHScroll passed on, such as a click beside the
	// thumb, sets the power too.
	const int pos = int(::SendMessageA(::GetDlgItem(m_hWnd, IdWindSlider), TBM_GETPOS, 0, 0));
	ObjView->setGlobalWindPower(float(pos) / 1000.f);
	updateView();
	if (result)
		*result = 0;
}

// Light group factors ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLightGroupFactor, CToolWindow)
ON_WM_HSCROLL()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CLightGroupFactor::CLightGroupFactor(CMainFrame* frame) : CToolWindow(1125, 32912, "light_group_dlg", false, frame)
{
	for (int g = 0; g < 3; ++g)
	{
		ColorA[g] = CRGBA(0, 0, 0, 255);
		ColorB[g] = CRGBA(255, 255, 255, 255);
	}
}

CRGBA CLightGroupFactor::blendColor(CRGBA a, CRGBA b, int factor)
{
	CRGBA result;
	// Clamped while still signed: a factor of -1 cast to unsigned would become a huge one.
	result.blend(a, b, uint(std::clamp(factor, 0, 256)));
	return result;
}

BOOL CLightGroupFactor::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	for (int g = 0; g < 3; ++g)
	{
		HWND slider = ::GetDlgItem(m_hWnd, IdFactor[g]);
		::SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 256));
		// Creating the window starts the group afresh at full B, white, whatever the members held
		// before.
		Factor[g] = 256;
		ColorA[g] = CRGBA(0, 0, 0, 255);
		ColorB[g] = CRGBA(255, 255, 255, 255);
		::SendMessageA(slider, TBM_SETPOS, TRUE, LPARAM(Factor[g]));
	}
	return TRUE;
}

void CLightGroupFactor::apply()
{
	// While the window exists its sliders overrule Factor; without it the last factors are applied
	// again.
	if (m_hWnd)
		for (int g = 0; g < 3; ++g)
			Factor[g] = int(::SendMessageA(::GetDlgItem(m_hWnd, IdFactor[g]), TBM_GETPOS, 0, 0));
	if (VX3D::CScene* scene = CVYXU::Scene)
		for (uint g = 0; g < 3; ++g)
			scene->setLightGroupColor(g, blendColor(ColorA[g], ColorB[g], Factor[g]));
}

void CLightGroupFactor::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
	// The positions are read back from all three sliders, so neither the code nor pos matters
	// here.
	apply();
	CToolWindow::OnHScroll(code, pos, bar);
}

CRGBA* CLightGroupFactor::buttonColor(UINT id)
{
	for (int g = 0; g < 3; ++g)
	{
		if (IdColorA[g] == id)
			return &ColorA[g];
		if (IdColorB[g] == id)
			return &ColorB[g];
	}
	return nullptr;
}

BOOL CLightGroupFactor::OnCommand(WPARAM wParam, LPARAM lParam)
{
	// A command that is not a click on one of the six colour buttons gives null and goes to the
	// base class.
	CRGBA* colour = HIWORD(wParam) == BN_CLICKED ? buttonColor(LOWORD(wParam)) : nullptr;
	if (!colour)
		return CToolWindow::OnCommand(wParam, lParam);
	CColorDialog dialog(RGB(colour->R, colour->G, colour->B), CC_FULLOPEN, this);
	if (dialog.DoModal() == IDOK)
	{
		// A COLORREF has no alpha, so the new colour is made opaque. The button is invalidated to
		// be painted in it by OnDrawItem.
		const COLORREF c = dialog.GetColor();
		*colour = CRGBA(GetRValue(c), GetGValue(c), GetBValue(c), 255);
		::InvalidateRect(::GetDlgItem(m_hWnd, int(LOWORD(wParam))), nullptr, TRUE);
		apply();
	}
	// A cancelled dialog also counts as handled, with the colour unchanged.
	return TRUE;
}

void CLightGroupFactor::OnDrawItem(int id, LPDRAWITEMSTRUCT item)
{
	const CRGBA* colour = buttonColor(UINT(id));
	if (!colour || !item)
	{
		CToolWindow::OnDrawItem(id, item);
		return;
	}
	// Made for this one fill and deleted after it, since each brush left behind would hold a GDI
	// handle.
	HBRUSH brush = ::CreateSolidBrush(RGB(colour->R, colour->G, colour->B));
	::FillRect(item->hDC, &item->rcItem, brush);
	::DeleteObject(brush);
}

// Frame delay -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CChooseFrameDelay, CToolWindow)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CChooseFrameDelay::CChooseFrameDelay(CModelInspector* objView, CMainFrame* frame)
    : CToolWindow(1082, 32955, "choose_frame_delay_dlg", true, frame), ObjView(objView),
      _Editor(new CEditableRangeT<uint32>("CHOOSE_FRAME_DELAY", nullptr, 0, 500))
{
	vxassertmsg(objView, ("modelInspector"));
	// Must come before the editor is given the wrapper, whose get and set both go through this
	// pointer.
	Wrapper.ObjView = objView;
	_Editor->enableLowerBound(0, false);
	_Editor->enableUpperBound(MaxDelay, false);
	_Editor->setWrapper(&Wrapper);
	ObjView->addMainLoopCallBack(this);
}

CChooseFrameDelay::~CChooseFrameDelay()
{
	// Unlocking comes first because it may set the delay through the viewer and refresh the
	// editor; both must still be there. The viewer must therefore outlive this window.
	lockToParticleSystem(false);
	ObjView->removeMainLoopCallBack(this);
	if (_Editor->m_hWnd)
		_Editor->DestroyWindow();
	delete _Editor;
}

BOOL CChooseFrameDelay::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	const CPoint at = controlOrigin(this, IdDelayBox);
	_Editor->init(uint32(at.x), uint32(at.y), this);
	// The lock may have been set while there was no window, so the new control takes it over here.
	_Editor->enableWindow(!_Locked);
	return TRUE;
}

void CChooseFrameDelay::OnDestroy()
{
	// Only the editor's window goes; the object stays for the next OnInitDialog and is deleted in
	// the destructor.
	if (_Editor->m_hWnd)
		_Editor->DestroyWindow();
	CToolWindow::OnDestroy();
}

void CChooseFrameDelay::showValue()
{
	if (_Editor->m_hWnd)
		_Editor->refreshValueFromWrapper();
}

void CChooseFrameDelay::lockToParticleSystem(bool lock)
{
	// A repeated call changes nothing; without this test, a second unlock would reset a typed
	// delay to 0.
	if (lock == _Locked)
		return;
	if (_Editor->m_hWnd)
		_Editor->enableWindow(!lock);
	_Locked = lock;
	if (!lock)
	{
		// The system's delay is not kept after the lock ends: the viewer goes back to no pause.
		Wrapper.set(0);
		showValue();
	}
}

uint32 CChooseFrameDelay::delayOf(const VX3D::CParticleSystem& system)
{
	// In double: the single-precision 0.03 s gives 29 ms, as it is slightly below 0.03.
	uint32 delay = uint32(double(system.getTimeTheshold()) * 1000.0);
	// With a threshold of 0.05 s and at most 4 steps, the delay is 50 * 4 = 200 ms, or 50 ms when
	// the limit is bypassed.
	if (!system.getBypassMaxNumIntegrationSteps())
		delay *= system.getMaxNbIntegrations();
	return delay;
}

void CChooseFrameDelay::goPreRender()
{
	if (!_Locked || !ActiveSystem)
		return;
	VX3D::CParticleSystem* system = ActiveSystem();
	if (!system)
		return;
	const uint32 delay = delayOf(*system);
	// Written only on a change, so the editor is not refreshed on every frame.
	if (delay != Wrapper.get())
	{
		Wrapper.set(delay);
		showValue();
	}
}

} // namespace VXMI

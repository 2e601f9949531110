/*
 * Tints the scene's three light groups, each with a colour blended between two chosen ones by its
 * slider. Slider moves and accepted colour picks both end in apply, which reads the sliders again
 * and sets all three groups, so no change is tracked per group. The colour buttons serve as
 * pickers and as swatches, and buttonColor links their control ids to the stored colours for both
 * uses.
 */
#include "light_group_factor.h"

#include <algorithm>

#include "color_edit.h"
#include "main_frame.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/vyx_u.h"

using namespace VXMISC;
using VX3D::CVYXU;

namespace VXMI
{

namespace
{
constexpr UINT IdColorA[3] = {1402, 1403, 1404}, IdColorB[3] = {1396, 1397, 1398};
constexpr int IdFactor[3] = {1198, 1199, 1200};
} // namespace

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
	// Clamped while still signed: -5 becomes 0, where a direct cast to unsigned would give a huge
	// factor.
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
		// Colours and factors start over whenever the dialog is initialised; this method does not
		// call apply, so it sends none of them to the scene.
		Factor[g] = 256;
		ColorA[g] = CRGBA(0, 0, 0, 255);
		ColorB[g] = CRGBA(255, 255, 255, 255);
		::SendMessageA(slider, TBM_SETPOS, TRUE, LPARAM(Factor[g]));
	}
	return TRUE;
}

void CLightGroupFactor::apply()
{
	// Without a window there are no sliders to read, and the stored factors are used.
	if (m_hWnd)
		for (int g = 0; g < 3; ++g)
			Factor[g] = int(::SendMessageA(::GetDlgItem(m_hWnd, IdFactor[g]), TBM_GETPOS, 0, 0));
	if (VX3D::CScene* scene = CVYXU::Scene)
		for (uint g = 0; g < 3; ++g)
			scene->setLightGroupColor(g, blendColor(ColorA[g], ColorB[g], Factor[g]));
}

void CLightGroupFactor::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
	apply();
	CToolWindow::OnHScroll(code, pos, bar);
}

// Points into the colour arrays, so a caller can write the new colour through it: 1397 gives
// ColorB[1]. Null means the id is not a colour button.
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
	CRGBA* colour = HIWORD(wParam) == BN_CLICKED ? buttonColor(LOWORD(wParam)) : nullptr;
	if (!colour)
		return CToolWindow::OnCommand(wParam, lParam);
	CColorDialog dialog(RGB(colour->R, colour->G, colour->B), CC_FULLOPEN, this);
	if (dialog.DoModal() == IDOK)
	{
		// COLORREF has no alpha, hence the fixed 255. The button must be invalidated to repaint in
		// its new colour.
		const COLORREF c = dialog.GetColor();
		*colour = CRGBA(GetRValue(c), GetGValue(c), GetBValue(c), 255);
		::InvalidateRect(::GetDlgItem(m_hWnd, int(LOWORD(wParam))), nullptr, TRUE);
		apply();
	}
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
	// Framed as the other colour swatches, so that one of the window's own colour still shows.
	CColorButton::drawSwatch(item, *colour);
}

} // namespace VXMI

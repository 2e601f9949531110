/*
 * Edits one RGBA colour that lives behind a wrapper, and paints colours on an owner-drawn button
 * and a static text. The editor keeps no value of its own: a bar drag, a typed number or the
 * picker reads the wrapper's colour, changes channels in that copy and writes it back. The
 * controls are then refreshed from the result. The wrapper has to be set before init for the
 * controls to start with a colour.
 */
#include "color_edit.h"

#include <algorithm>

#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXMI
{

void CColorButton::DrawItem(LPDRAWITEMSTRUCT item)
{
	drawSwatch(item, _Color);
}

void CColorButton::drawSwatch(LPDRAWITEMSTRUCT item, const CRGBA& colour)
{
	CDC* dc = CDC::FromHandle(item->hDC);
	CRect r = item->rcItem;
	r.DeflateRect(4, 4);
	CBrush brush(RGB(colour.R, colour.G, colour.B));
	dc->FillRect(&r, &brush);
}

BEGIN_MESSAGE_MAP(CColorStatic, CStatic)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CColorStatic::CColorStatic() : _BackgroundColor(::GetSysColor(COLOR_BTNFACE))
{
	_Brush.CreateSolidBrush(_BackgroundColor);
}

void CColorStatic::setColor(COLORREF colour)
{
	_BackgroundColor = colour;
	// The old brush must go first: a CBrush holds one handle, and creating over a live one asserts
	// in debug builds and leaks it.
	_Brush.DeleteObject();
	_Brush.CreateSolidBrush(colour);
	if (m_hWnd)
	{
		Invalidate(TRUE);
		UpdateWindow();
	}
}

void CColorStatic::setTextColor(COLORREF colour)
{
	_TextColor = colour;
	if (m_hWnd)
	{
		Invalidate(TRUE);
		UpdateWindow();
	}
}

HBRUSH CColorStatic::CtlColor(CDC* dc, UINT)
{
	if (dc)
	{
		dc->SetBkColor(_BackgroundColor);
		dc->SetTextColor(_TextColor);
	}
	// This object keeps ownership of the brush, which must outlive the painting. A non-null result
	// also stops the reflected message from going on to the parent.
	return HBRUSH(_Brush.m_hObject);
}

// --------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CColorEdit, CEditAttribDlg)
ON_WM_HSCROLL()
ON_BN_CLICKED(1089, &CColorEdit::OnBrowse)
END_MESSAGE_MAP()

COLORREF* CColorEdit::customColors()
{
	// Static because the picker keeps a pointer to these 16 entries and writes the user's changes
	// into them.
	static COLORREF colours[16] = {RGB(0, 0, 0),       RGB(0, 0, 255),     RGB(0, 255, 0),     RGB(0, 255, 255),
	                               RGB(255, 0, 0),     RGB(255, 0, 255),   RGB(255, 255, 0),   RGB(255, 255, 255),
	                               RGB(127, 127, 127), RGB(127, 127, 255), RGB(127, 255, 127), RGB(127, 255, 255),
	                               RGB(255, 127, 127), RGB(255, 127, 255), RGB(255, 255, 127), RGB(0, 127, 255)};
	return colours;
}

CColorEdit::CColorEdit(CWnd*) : CEditAttribDlg(1031)
{
	for (CEditEx* box : {&_RedEditBox, &_GreenEditBox, &_BlueEditBox, &_AlphaEditBox})
	{
		box->setType(CEditEx::UIntType);
		box->setListener(this);
	}
}

void CColorEdit::DoDataExchange(CDataExchange* dx)
{
	CEditAttribDlg::DoDataExchange(dx);
	DDX_Control(dx, 1087, _Color);
	// The box ids do not follow channel order: green is 1320 and blue 1319, while the bars run
	// 1002 to 1005 as R, G, B, A.
	DDX_Control(dx, 1318, _RedEditBox);
	DDX_Control(dx, 1320, _GreenEditBox);
	DDX_Control(dx, 1319, _BlueEditBox);
	DDX_Control(dx, 1321, _AlphaEditBox);
}

void CColorEdit::init(uint32 x, uint32 y, CWnd* parent)
{
	createAt(int(x), int(y), parent);
	// The ranges come before the first refresh, since a position is clamped to the bar's current
	// range.
	for (int id = 1002; id <= 1005; ++id)
		GetDlgItemAs<CScrollBar>(id)->SetScrollRange(0, 255);
	updateColorFromReader();
	ShowWindow(SW_SHOW);
}

// Needs a non-null wrapper; the callers check it.
void CColorEdit::updateEditBoxes()
{
	const CRGBA c = _Wrapper->get();
	_RedEditBox.setUInt(c.R);
	_GreenEditBox.setUInt(c.G);
	_BlueEditBox.setUInt(c.B);
	_AlphaEditBox.setUInt(c.A);
}

void CColorEdit::updateColorFromReader()
{
	if (!_Wrapper || !m_hWnd)
		return;
	const CRGBA c = _Wrapper->get();
	const uint8 channels[4] = {c.R, c.G, c.B, c.A};
	for (int i = 0; i < 4; ++i)
		GetDlgItemAs<CScrollBar>(1002 + i)->SetScrollPos(channels[i], TRUE);
	_Color.setColor(c);
	_Color.Invalidate();
	updateEditBoxes();
}

void CColorEdit::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
	// Only these two codes carry a thumb position in pos.
	if (code != SB_THUMBTRACK && code != SB_THUMBPOSITION)
		return;
	vxassertmsg(_Wrapper, ("_Wrapper"));
	if (!_Wrapper || !bar)
		return;
	CRGBA c = _Wrapper->get();
	// Clamped before narrowing: 300 becomes 255, where a bare cast would give 44.
	const uint8 value = uint8(std::min<UINT>(pos, 255));
	switch (bar->GetDlgCtrlID())
	{
		case 1002:
			c.R = value;
			break;
		case 1003:
			c.G = value;
			break;
		case 1004:
			c.B = value;
			break;
		case 1005:
			c.A = value;
			break;
		default:
			return;
	}
	// Windows does not keep a dragged thumb in place by itself; without this it springs back on
	// release.
	GetDlgItemAs<CScrollBar>(bar->GetDlgCtrlID())->SetScrollPos(int(value));
	_Color.setColor(c);
	_Color.Invalidate();
	_Wrapper->setAndUpdateModifiedFlag(c);
	updateEditBoxes();
	CEditAttribDlg::OnHScroll(code, pos, bar);
}

void CColorEdit::editExValueChanged(CEditEx* box)
{
	if (!_Wrapper)
		return;
	const uint8 value = uint8(std::min<uint32>(box->getUInt(), 255));
	CRGBA c = _Wrapper->get();
	if (box == &_RedEditBox)
		c.R = value;
	else if (box == &_GreenEditBox)
		c.G = value;
	else if (box == &_BlueEditBox)
		c.B = value;
	else if (box == &_AlphaEditBox)
		c.A = value;
	else
	{
		vxassertmsg(false, ("box of this editor"));
		return;
	}
	_Wrapper->setAndUpdateModifiedFlag(c);
	// Also rewrites the typed box, so an entry of 300 then reads 255.
	updateColorFromReader();
}

void CColorEdit::OnBrowse()
{
	vxassertmsg(_Wrapper, ("_Wrapper"));
	if (!_Wrapper)
		return;
	CRGBA c = _Wrapper->get();
	CColorDialog picker(RGB(c.R, c.G, c.B), CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR, this);
	picker.m_cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
	picker.m_cc.lpCustColors = customColors();
	if (picker.DoModal() != IDOK)
		return;
	const COLORREF chosen = picker.GetColor();
	// Only R, G and B are replaced, so the alpha read from the wrapper survives; a COLORREF has
	// none.
	c.R = GetRValue(chosen);
	c.G = GetGValue(chosen);
	c.B = GetBValue(chosen);
	_Wrapper->setAndUpdateModifiedFlag(c);
	updateColorFromReader();
}

} // namespace VXMI

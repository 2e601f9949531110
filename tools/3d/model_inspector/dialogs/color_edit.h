// The colour widgets: the editor of one colour (four channel bars and boxes, a swatch and the
// system picker), the owner-drawn colour button and the coloured static text.
#ifndef VX_MI_COLOR_EDIT_H
#define VX_MI_COLOR_EDIT_H

#include "edit_ex.h"
#include "ui/framework.h"
#include "vyx/misc/rgba.h"
#include "value_wrapper.h"

namespace VXMI
{

// Shows a colour, without its alpha, inside a 4-pixel margin.
class CColorButton : public CButton
{
public:
	void setColor(const VXMISC::CRGBA& c) { _Color = c; }
	VXMISC::CRGBA getColor() const { return _Color; }
	void DrawItem(LPDRAWITEMSTRUCT item) override;
	// A colour drawn so into an owner-drawn button's item.
	static void drawSwatch(LPDRAWITEMSTRUCT item, const VXMISC::CRGBA& colour);

private:
	VXMISC::CRGBA _Color = VXMISC::CRGBA(255, 255, 255, 255);
};

class CColorStatic : public CStatic
{
public:
	CColorStatic();
	void setColor(COLORREF colour);
	void setTextColor(COLORREF colour);
	COLORREF getColor() const { return _BackgroundColor; }
	COLORREF getTextColor() const { return _TextColor; }
	HBRUSH CtlColor(CDC* dc, UINT control);
	DECLARE_MESSAGE_MAP()

private:
	COLORREF _BackgroundColor;
	COLORREF _TextColor = RGB(0, 0, 0);
	CBrush _Brush;
};

class CColorEdit : public CEditAttribDlg, public CEditEx::IListener
{
public:
	explicit CColorEdit(CWnd* parent = nullptr);
	void setWrapper(IPSWrapper<VXMISC::CRGBA>* wrapper) { _Wrapper = wrapper; }
	void init(uint32 x, uint32 y, CWnd* parent) override;
	void editExValueChanged(CEditEx* box) override;
	// The colour of the wrapper on the bars, the swatch and the boxes.
	void updateColorFromReader();
	// The picker's custom colours, shared by every colour editor.
	static COLORREF* customColors();

	void DoDataExchange(CDataExchange* dx) override;
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	void OnBrowse();
	DECLARE_MESSAGE_MAP()

public:
	CColorButton _Color;
	CEditEx _RedEditBox, _GreenEditBox, _BlueEditBox, _AlphaEditBox;

private:
	void updateEditBoxes();
	IPSWrapper<VXMISC::CRGBA>* _Wrapper = nullptr;
};

} // namespace VXMI

#endif

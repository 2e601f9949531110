// The modelling host's custom controls, over the window model: spinners, custom buttons and
// edits, toolbars and colour swatches. Each interface is bound to its control's window; Get*
// hands out the window's one object, Release* gives it back.
#ifndef VX_UI_HOST_CONTROLS_H
#define VX_UI_HOST_CONTROLS_H

#include "ui/windows.h"

// Notifications sent to the control's parent. For spinner change, the high word of wParam is
// true while dragging; for button-up, true when the change was accepted.
enum : UINT
{
	CC_SPINNER_CHANGE = WM_USER + 600,
	CC_SPINNER_BUTTONDOWN = WM_USER + 601,
	CC_SPINNER_BUTTONUP = WM_USER + 602,
	CC_COLOR_CHANGE = 1627, // stored and compared by its number
	CC_COLOR_BUTTONDOWN = WM_USER + 604,
	CC_COLOR_BUTTONUP = WM_USER + 605
};

enum EditSpinnerType
{
	EDITTYPE_INT = 0,
	EDITTYPE_FLOAT = 1,
	EDITTYPE_UNIVERSE = 2,
	EDITTYPE_POS_INT = 3
};

class VXUI_API ISpinnerControl
{
public:
	virtual ~ISpinnerControl() = default;
	virtual float GetFVal() = 0;
	virtual int GetIVal() = 0;
	virtual void SetValue(float v, int notify) = 0;
	virtual void SetValue(int v, int notify) = 0;
	// Limits never clamp the current value.
	virtual void SetLimits(int min, int max, int limitCurrent = FALSE) = 0;
	virtual void SetLimits(float min, float max, int limitCurrent = FALSE) = 0;
	virtual void LinkToEdit(HWND edit, EditSpinnerType type) = 0;
	virtual void SetIndeterminate(int on = TRUE) = 0;
	virtual int IsIndeterminate() = 0;
	virtual void SetScale(float scale) = 0;
	virtual void Enable(int enable = TRUE) = 0;
	virtual void Disable() { Enable(FALSE); }
	virtual int IsEnabled() = 0;
	virtual HWND GetHwnd() = 0;
};

enum CustButType
{
	CBT_PUSH = 0,
	CBT_CHECK = 1
};

class VXUI_API ICustButton
{
public:
	virtual ~ICustButton() = default;
	virtual void SetType(CustButType type) = 0;
	virtual void SetCheck(int checked) = 0;
	virtual int IsChecked() = 0;
	virtual void SetHighlightColor(COLORREF colour) = 0;
	virtual COLORREF GetHighlightColor() = 0;
	virtual void SetText(const char* text) = 0;
	virtual void SetTooltip(int enable, const char* text) = 0;
	virtual void SetImage(HIMAGELIST list, int outEn, int inEn, int outDis, int inDis, int w, int h) = 0;
	virtual void Enable(int enable = TRUE) = 0;
	virtual void Disable() { Enable(FALSE); }
	virtual int IsEnabled() = 0;
	virtual HWND GetHwnd() = 0;
};

class VXUI_API ICustEdit
{
public:
	virtual ~ICustEdit() = default;
	virtual void GetText(char* buffer, int size) = 0;
	virtual void SetText(const char* text) = 0;
	virtual void SetText(int value) = 0;
	virtual void SetText(float value, int precision = 3) = 0;
	virtual int GetInt(int* valid = nullptr) = 0;
	virtual float GetFloat(int* valid = nullptr) = 0;
	virtual void Enable(int enable = TRUE) = 0;
	virtual void Disable() { Enable(FALSE); }
	virtual HWND GetHwnd() = 0;
};

enum ToolButtonType
{
	CTB_PUSHBUTTON = 0,
	CTB_CHECKBUTTON = 1
};

struct ToolButtonItem
{
	ToolButtonType type;
	int iOutEn, iInEn, iOutDis, iInDis;
	int w, h;
	int id;
	ToolButtonItem(ToolButtonType t, int outEn, int inEn, int outDis, int inDis, int width, int height, int toolId)
	    : type(t), iOutEn(outEn), iInEn(inEn), iOutDis(outDis), iInDis(inDis), w(width), h(height), id(toolId)
	{
	}
};

// Need-text notification of a toolbar's tooltips (WM_NOTIFY, code TTN_NEEDTEXT).
struct TOOLTIPTEXTA
{
	NMHDR hdr;
	LPSTR lpszText;
	char szText[80];
	HINSTANCE hinst;
	UINT uFlags;
};

class VXUI_API ICustToolbar
{
public:
	virtual ~ICustToolbar() = default;
	virtual void SetImage(HIMAGELIST list) = 0;
	virtual void AddTool(const ToolButtonItem& item, int pos = -1) = 0;
	virtual int GetNumItems() = 0;
	virtual ICustButton* GetICustButton(int id) = 0;
	virtual void SetBottomBorder(int on) = 0;
	virtual void SetTopBorder(int on) = 0;
	virtual HWND GetHwnd() = 0;
};

class VXUI_API IColorSwatch
{
public:
	virtual ~IColorSwatch() = default;
	virtual COLORREF GetColor() = 0;
	// With notify, the parent gets CC_COLOR_CHANGE as if the user had picked it.
	virtual COLORREF SetColor(COLORREF colour, int notify = FALSE) = 0;
	virtual void Enable(int enable = TRUE) = 0;
	virtual void Disable() { Enable(FALSE); }
	virtual HWND GetHwnd() = 0;
};

VXUI_API ISpinnerControl* GetISpinner(HWND hwnd);
VXUI_API void ReleaseISpinner(ISpinnerControl* control);
VXUI_API ICustButton* GetICustButton(HWND hwnd);
VXUI_API void ReleaseICustButton(ICustButton* control);
VXUI_API ICustEdit* GetICustEdit(HWND hwnd);
VXUI_API void ReleaseICustEdit(ICustEdit* control);
VXUI_API ICustToolbar* GetICustToolbar(HWND hwnd);
VXUI_API void ReleaseICustToolbar(ICustToolbar* control);
VXUI_API IColorSwatch* GetIColorSwatch(HWND hwnd, COLORREF initial = 0, const char* name = nullptr);
VXUI_API void ReleaseIColorSwatch(IColorSwatch* control);

// The host's custom-control start-up: only counted (controlInits).
VXUI_API void InitCustomControls(HINSTANCE module);
VXUI_API void CenterWindow(HWND window, HWND parent);

#endif

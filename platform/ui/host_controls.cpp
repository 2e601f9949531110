// The host's custom controls over the window model.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model_internal.h"
#include "vyx/misc/number_text.h"

namespace VXUI
{
namespace
{

// Each object looks its window up at every call, so a dead window makes it a harmless no-op.
class CBound
{
protected:
	// Keeps the window's key, not a pointer to it, because the window can be destroyed while a
	// caller still holds the control object.
	explicit CBound(UINT_PTR w) : _W(w) {}
	// Call it with the model locked, and use the result only while that lock is held. It is null
	// once the window is gone, so each caller checks it.
	CWindow* win() const { return find(_W); }
	UINT_PTR _W;
};

class CSpinner final : public ISpinnerControl, CBound
{
public:
	explicit CSpinner(UINT_PTR w) : CBound(w) {}
	float GetFVal() override
	{
		Lock l = lockModel();
		CWindow* w = win();
		return w ? w->FValue : 0.f;
	}
	// Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
	int GetIVal() override
	{
		float v = GetFVal();
		return int(std::lround(v));
	}
	// Stores the value as given, without applying the limits; those act in SetLimits on request
	// and on a user's drag.
	void SetValue(float v, int notify) override { set(v, notify); }
	void SetValue(int v, int notify) override { set(float(v), notify); }
	void SetLimits(int mn, int mx, int limitCurrent) override { SetLimits(float(mn), float(mx), limitCurrent); }
	void SetLimits(float mn, float mx, int limitCurrent) override
	{
		Lock l = lockModel();
		if (CWindow* w = win())
		{
			w->FMin = mn;
			w->FMax = mx;
			// The current value is pulled into the range only on request: with limits 0 to 10 and
			// the flag set, 12 becomes 10.
			if (limitCurrent)
				w->FValue = std::fmin(std::fmax(w->FValue, mn), mx);
		}
	}
	void LinkToEdit(HWND edit, EditSpinnerType type) override
	{
		Lock l = lockModel();
		if (CWindow* w = win())
		{
			w->LinkedEdit = key(edit);
			w->EditType = type;
			showInEdit(w);
		}
	}
	// The value itself is kept, so turning the state off shows it again in the edit. Setting a
	// value also ends the state.
	void SetIndeterminate(int on) override
	{
		Lock l = lockModel();
		if (CWindow* w = win())
		{
			w->Indeterminate = on != 0;
			showInEdit(w);
		}
	}
	int IsIndeterminate() override
	{
		Lock l = lockModel();
		CWindow* w = win();
		return w && w->Indeterminate;
	}
	void SetScale(float) override {}
	void Enable(int enable) override
	{
		Lock l = lockModel();
		if (CWindow* w = win())
		{
			w->Enabled = enable != 0;
			// The linked edit follows the spinner, so the pair can't end up half enabled through
			// this call.
			if (CWindow* e = find(w->LinkedEdit))
				e->Enabled = enable != 0;
		}
	}
	int IsEnabled() override
	{
		Lock l = lockModel();
		CWindow* w = win();
		return w && w->Enabled;
	}
	HWND GetHwnd() override { return hwndOf(_W); }

	// Needs the model locked by the caller. It writes the edit's text straight into the model and
	// sends no notification, so showing a value does not come back as an edit change. A value of
	// 2.5 shows as 3 in an integer edit and as 2.500 in the others.
	static void showInEdit(CWindow* w)
	{
		CWindow* e = find(w->LinkedEdit);
		if (!e)
			return;
		if (w->Indeterminate)
		{
			e->Text.clear();
			return;
		}
		char text[64];
		if (w->EditType == EDITTYPE_INT || w->EditType == EDITTYPE_POS_INT)
			std::snprintf(text, sizeof(text), "%ld", std::lround(w->FValue));
		else
			VXMISC::formatC(text, sizeof(text), "%.3f", double(w->FValue));
		e->Text = text;
	}

private:
	void set(float v, int notify)
	{
		// Copied out under the lock, because the window may be gone by the time the parent is
		// told.
		HWND parent;
		int id;
		{
			Lock l = lockModel();
			CWindow* w = win();
			if (!w)
				return;
			w->FValue = v;
			w->Indeterminate = false;
			showInEdit(w);
			parent = hwndOf(w->Parent);
			id = w->Id;
		}
		// Sent after the lock is released, since the parent's handler can run any code, including
		// calls back into this control. The FALSE in the high word marks a change made by the
		// program; a drag sends TRUE.
		if (notify)
			notifyParent(parent, CC_SPINNER_CHANGE, MAKEWPARAM(UINT(id), FALSE), reinterpret_cast<LPARAM>(GetHwnd()));
	}
};

// Serves two cases: a button window of its own when _ToolId is -1, or one tool inside a toolbar,
// where the bound window is the toolbar.
class CCustButton final : public ICustButton, CBound
{
public:
	CCustButton(UINT_PTR w, int toolId = -1) : CBound(w), _ToolId(toolId) {}
	void SetType(CustButType type) override
	{
		Lock l = lockModel();
		if (CWindow* w = win())
			w->CheckType = type == CBT_CHECK;
	}
	void SetCheck(int checked) override
	{
		Lock l = lockModel();
		CWindow* w = win();
		if (!w)
			return;
		// A tool keeps its check state in its own entry, so the tools of one bar can differ.
		if (CTool* t = tool(w))
			t->Checked = checked != 0;
		else
			w->Checked = checked != 0;
	}
	int IsChecked() override
	{
		Lock l = lockModel();
		CWindow* w = win();
		if (!w)
			return FALSE;
		if (CTool* t = tool(w))
			return t->Checked;
		return w->Checked;
	}
	void SetHighlightColor(COLORREF c) override
	{
		Lock l = lockModel();
		if (CWindow* w = win())
			w->Highlight = c;
	}
	COLORREF GetHighlightColor() override
	{
		Lock l = lockModel();
		CWindow* w = win();
		return w ? w->Highlight : 0;
	}
	// Ignored for a tool, as the text here would be the toolbar's own. The tooltip, image and
	// enable calls keep to the same rule.
	void SetText(const char* text) override
	{
		Lock l = lockModel();
		if (CWindow* w = win(); w && _ToolId < 0)
			w->Text = text ? text : "";
	}
	void SetTooltip(int enable, const char* text) override
	{
		Lock l = lockModel();
		if (CWindow* w = win(); w && _ToolId < 0)
			w->Tooltip = enable && text ? text : "";
	}
	void SetImage(HIMAGELIST list, int, int, int, int, int, int) override
	{
		Lock l = lockModel();
		if (CWindow* w = win(); w && _ToolId < 0)
			w->ImageList = list;
	}
	void Enable(int enable) override
	{
		Lock l = lockModel();
		if (CWindow* w = win(); w && _ToolId < 0)
			w->Enabled = enable != 0;
	}
	// For a tool this reports the state of the whole toolbar window.
	int IsEnabled() override
	{
		Lock l = lockModel();
		CWindow* w = win();
		return w && w->Enabled;
	}
	HWND GetHwnd() override { return hwndOf(_W); }

private:
	// Returns null for a stand-alone button. The pointer goes into the Tools vector, so it holds
	// only until that changes; use it under the caller's lock.
	CTool* tool(CWindow* w)
	{
		if (_ToolId < 0)
			return nullptr;
		for (CTool& t : w->Tools)
			if (t.Id == _ToolId)
				return &t;
		return nullptr;
	}
	int _ToolId;
};

class CCustEdit final : public ICustEdit, CBound
{
public:
	explicit CCustEdit(UINT_PTR w) : CBound(w) {}
	void GetText(char* buffer, int size) override { GetWindowTextA(GetHwnd(), buffer, size); }
	void SetText(const char* text) override { SetWindowTextA(GetHwnd(), text); }
	void SetText(int value) override { SetText(std::to_string(value).c_str()); }
	void SetText(float value, int precision) override
	{
		char text[64];
		VXMISC::formatC(text, sizeof(text), "%.*f", precision, double(value));
		SetText(text);
	}
	// Valid means that the whole text is a number: "12" is valid, "12px" returns 12 but is not
	// valid, and an empty text returns 0 and is not valid. The flag pointer may be null.
	int GetInt(int* valid) override
	{
		std::string t = text();
		char* end = nullptr;
		long v = std::strtol(t.c_str(), &end, 10);
		if (valid)
			*valid = end != t.c_str() && *end == 0;
		return int(v);
	}
	float GetFloat(int* valid) override
	{
		std::string t = text();
		const char* end = nullptr;
		float v = VXMISC::scanFloat(t.c_str(), &end);
		// The same rule as in GetInt: something must have been read and nothing may be left over.
		if (valid)
			*valid = end != t.c_str() && *end == 0;
		return v;
	}
	void Enable(int enable) override { EnableWindow(GetHwnd(), enable); }
	HWND GetHwnd() override { return hwndOf(_W); }

private:
	// Returns a copy, so the parsing above runs without the lock.
	std::string text()
	{
		Lock l = lockModel();
		CWindow* w = win();
		return w ? w->Text : std::string();
	}
};

class CToolbar final : public ICustToolbar, CBound
{
public:
	explicit CToolbar(UINT_PTR w) : CBound(w) {}
	void SetImage(HIMAGELIST list) override
	{
		Lock l = lockModel();
		if (CWindow* w = win())
			w->ImageList = list;
	}
	void AddTool(const ToolButtonItem& item, int pos) override
	{
		Lock l = lockModel();
		CWindow* w = win();
		if (!w)
			return;
		CTool t{item.type, item.id, item.iOutEn};
		// A negative position, or one past the end, appends. With three tools, 1 inserts before
		// the second one, and 3 still adds at the end.
		if (pos < 0 || size_t(pos) > w->Tools.size())
			w->Tools.push_back(t);
		else
			w->Tools.insert(w->Tools.begin() + pos, t);
	}
	int GetNumItems() override
	{
		Lock l = lockModel();
		CWindow* w = win();
		return w ? int(w->Tools.size()) : 0;
	}
	ICustButton* GetICustButton(int id) override
	{
		Lock l = lockModel();
		CWindow* w = win();
		if (!w)
			return nullptr;
		for (CTool& t : w->Tools)
			if (t.Id == id)
			{
				// The wrapper is made on first request and kept with the toolbar window, so asking
				// again for the same id gives the same pointer. Callers must not delete it.
				auto& b = w->ToolButtons[id];
				if (!b)
					b = std::make_unique<CCustButton>(_W, id);
				return b.get();
			}
		return nullptr;
	}
	void SetBottomBorder(int) override {}
	void SetTopBorder(int) override {}
	HWND GetHwnd() override { return hwndOf(_W); }
};

class CSwatch final : public IColorSwatch, CBound
{
public:
	explicit CSwatch(UINT_PTR w) : CBound(w) {}
	COLORREF GetColor() override
	{
		Lock l = lockModel();
		CWindow* w = win();
		return w ? w->Colour : 0;
	}
	// Returns the former colour, or 0 when the window is gone. As with the spinner, the parent is
	// told only after the lock is released.
	COLORREF SetColor(COLORREF c, int notify) override
	{
		COLORREF old;
		HWND parent;
		int id;
		{
			Lock l = lockModel();
			CWindow* w = win();
			if (!w)
				return 0;
			old = w->Colour;
			w->Colour = c;
			parent = hwndOf(w->Parent);
			id = w->Id;
		}
		if (notify)
			notifyParent(parent, CC_COLOR_CHANGE, MAKEWPARAM(UINT(id), FALSE), reinterpret_cast<LPARAM>(GetHwnd()));
		return old;
	}
	void Enable(int enable) override { EnableWindow(GetHwnd(), enable); }
	HWND GetHwnd() override { return hwndOf(_W); }
};

// Finds the window, checks that it is of the expected kind, and creates the control object on
// first use. The slot names the CWindow member that owns it, so repeated calls return the same
// object and it must not outlive its window in a caller's hands.
template <class TIface, class TImpl>
TIface* getBound(HWND hwnd, const char* kind, std::unique_ptr<TIface> CWindow::*slot)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!w || w->Kind != kind)
		return nullptr;
	auto& p = w->*slot;
	if (!p)
		p = std::make_unique<TImpl>(w->Handle);
	return p.get();
}

} // namespace

// Plays a whole drag: button down, one change per value, button up. False means that the user
// could not have started it; a drag cut short still returns true. With limits 0 to 10, the values
// 5 and 15 are reported as 5 and 10.
bool dragSpinner(HWND hwnd, const std::vector<float>& values)
{
	HWND parent;
	int id;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!userCanAct(w) || w->Kind != KindSpinner)
			return false;
		w->Dragging = true;
		w->DragStart = w->FValue;
		parent = hwndOf(w->Parent);
		id = w->Id;
	}
	auto lp = reinterpret_cast<LPARAM>(hwnd);
	notifyParent(parent, CC_SPINNER_BUTTONDOWN, MAKEWPARAM(UINT(id), 0), lp);
	for (float v : values)
	{
		{
			Lock l = lockModel();
			// Looked up afresh for each value, because the handler of the last notification may
			// have destroyed the window or ended the drag.
			CWindow* w = find(hwnd);
			if (!w || !w->Dragging)
				return true; // the drag was ended under us
			// The user's drag stays within the limits.
			w->FValue = std::fmin(std::fmax(v, w->FMin), w->FMax);
			w->Indeterminate = false;
			CSpinner::showInEdit(w);
		}
		notifyParent(parent, CC_SPINNER_CHANGE, MAKEWPARAM(UINT(id), TRUE), lp);
	}
	// The flag is read and cleared in one locked step, before the parent hears of the button going
	// up, so its handler finds the drag already over. A drag that was ended elsewhere sends no
	// button-up.
	bool stillDragging;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		stillDragging = w && w->Dragging;
		if (w)
			w->Dragging = false;
	}
	if (stillDragging)
		notifyParent(parent, CC_SPINNER_BUTTONUP, MAKEWPARAM(UINT(id), TRUE), lp);
	return true;
}

bool pickColour(HWND hwnd, COLORREF colour)
{
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!userCanAct(w) || w->Kind != KindColorSwatch)
			return false;
	}
	// Runs after the lock's block has closed, so the parent's handler is not called under it. If
	// this creates the swatch object, the initial colour is set silently and the parent hears only
	// of the picked one.
	IColorSwatch* s = GetIColorSwatch(hwnd);
	s->SetColor(colour, TRUE);
	return true;
}

// Asks the parent for the tool's tip as a tooltip control would. True means that the question was
// asked; the tip can still be empty.
bool hoverTool(HWND hwnd, int toolId, std::string* tipOut)
{
	HWND parent;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!userCanAct(w) || w->Kind != KindToolbar)
			return false;
		bool known = false;
		for (const CTool& t : w->Tools)
			known = known || t.Id == toolId;
		if (!known)
			return false;
		parent = hwndOf(w->Parent);
	}
	TOOLTIPTEXTA tip{};
	tip.hdr = NMHDR{hwnd, UINT_PTR(toolId), TTN_NEEDTEXT};
	// The parent may write into szText or point lpszText at its own string. Starting at the zeroed
	// buffer makes no answer read as an empty tip.
	tip.lpszText = tip.szText;
	notifyParent(parent, WM_NOTIFY, WPARAM(toolId), reinterpret_cast<LPARAM>(&tip));
	// Copied at once, since the text may lie in the local structure or in a buffer that the parent
	// will reuse.
	if (tipOut)
		*tipOut = tip.lpszText ? std::string(tip.lpszText) : std::string();
	return true;
}

} // namespace VXUI

using namespace VXUI;

ISpinnerControl* GetISpinner(HWND hwnd)
{
	return getBound<ISpinnerControl, CSpinner>(hwnd, KindSpinner, &CWindow::Spinner);
}
// Nothing to free: the window owns the object, and others may hold the same pointer. The other
// release functions are empty for the same reason.
void ReleaseISpinner(ISpinnerControl*) {}
ICustButton* GetICustButton(HWND hwnd)
{
	return getBound<ICustButton, CCustButton>(hwnd, KindCustButton, &CWindow::CustButton);
}
void ReleaseICustButton(ICustButton*) {}
ICustEdit* GetICustEdit(HWND hwnd)
{
	return getBound<ICustEdit, CCustEdit>(hwnd, KindCustEdit, &CWindow::CustEdit);
}
void ReleaseICustEdit(ICustEdit*) {}
ICustToolbar* GetICustToolbar(HWND hwnd)
{
	return getBound<ICustToolbar, CToolbar>(hwnd, KindToolbar, &CWindow::Toolbar);
}
void ReleaseICustToolbar(ICustToolbar*) {}
IColorSwatch* GetIColorSwatch(HWND hwnd, COLORREF initial, const char*)
{
	bool fresh;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		// Must be read before getBound, which fills the slot. So the initial colour applies only
		// when the object is first made, and a later call leaves the current colour alone.
		fresh = w && !w->Swatch;
	}
	IColorSwatch* s = getBound<IColorSwatch, CSwatch>(hwnd, KindColorSwatch, &CWindow::Swatch);
	if (s && fresh)
		s->SetColor(initial, FALSE);
	return s;
}
void ReleaseIColorSwatch(IColorSwatch*) {}

void InitCustomControls(HINSTANCE)
{
	// Only the number of calls is recorded; the instance handle is not used.
	++VXUI::CustomControlInits;
}

// Moves the window without resizing it. In a parent that spans 100 to 900, a window 200 wide gets
// x = 100 + (800 - 200) / 2 = 400. A window larger than the parent sticks out equally on both
// sides.
void CenterWindow(HWND window, HWND parent)
{
	RECT w, p;
	if (!GetWindowRect(window, &w))
		return;
	// Without a parent: the screen's work area, or the display's size headless.
	if ((!parent || !GetWindowRect(parent, &p)) && !screenWorkArea(p))
	{
		// Reached only when neither the parent nor the screen gave a rectangle; the lock covers
		// reading the display size from the model.
		Lock l = lockModel();
		p = RECT{0, 0, LONG(model().DisplayWidth), LONG(model().DisplayHeight)};
	}
	int cx = w.right - w.left, cy = w.bottom - w.top;
	int x = p.left + ((p.right - p.left) - cx) / 2, y = p.top + ((p.bottom - p.top) - cy) / 2;
	MoveWindow(window, x, y, cx, cy, TRUE);
}

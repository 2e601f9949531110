// Dialogs from resource templates: modal runs with scripted users, modeless dialogs, modules.
#include <chrono>
#include <thread>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model_internal.h"
#include "ui/dialog_layout.h"

namespace VXUI
{

static CModule* moduleOf(HINSTANCE h)
{
	CModel& m = model();
	for (auto& mod : m.Modules)
		if (reinterpret_cast<HINSTANCE>(mod.get()) == h)
			return mod.get();
	return nullptr;
}

HINSTANCE registerModule(const CModuleResources& resources)
{
	Lock l = lockModel();
	CModel& m = model();
	for (auto& mod : m.Modules)
		if (mod->Resources.Name == resources.Name)
		{
			mod->Resources = resources;
			return reinterpret_cast<HINSTANCE>(mod.get());
		}
	m.Modules.push_back(std::make_unique<CModule>(CModule{resources}));
	return reinterpret_cast<HINSTANCE>(m.Modules.back().get());
}

HINSTANCE findModule(const std::string& name)
{
	Lock l = lockModel();
	for (auto& mod : model().Modules)
		if (mod->Resources.Name == name)
			return reinterpret_cast<HINSTANCE>(mod.get());
	return nullptr;
}

HINSTANCE attachModule(const std::string& name, const std::string& path)
{
	Lock l = lockModel();
	for (auto& mod : model().Modules)
		if (mod->Resources.Name == name)
		{
			if (mod->Resources.Path.empty())
				mod->Resources.Path = path;
			return reinterpret_cast<HINSTANCE>(mod.get());
		}
	CModuleResources r;
	r.Name = name;
	r.Path = path;
	model().Modules.push_back(std::make_unique<CModule>(CModule{r}));
	return reinterpret_cast<HINSTANCE>(model().Modules.back().get());
}

const CModuleResources* moduleResources(HINSTANCE h)
{
	CModule* m = moduleOf(h);
	return m ? &m->Resources : nullptr;
}

const CDialogTemplate* findTemplate(HINSTANCE module, int id)
{
	Lock l = lockModel();
	CModule* m = moduleOf(module);
	if (!m)
		return nullptr;
	for (const CDialogTemplate& t : m->Resources.Dialogs)
		if (t.Id == id)
			return &t;
	return nullptr;
}

void scriptDialog(int templateId, DialogScript script)
{
	Lock l = lockModel();
	model().Scripts[templateId] = std::move(script);
}

void clearDialogScripts()
{
	Lock l = lockModel();
	model().Scripts.clear();
}

LRESULT dialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
	DLGPROC proc;
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (!w)
			return 0;
		proc = w->DlgProc;
	}
	INT_PTR handled = proc ? proc(hwnd, msg, wParam, lParam) : FALSE;
	if (handled)
	{
		Lock l = lockModel();
		CWindow* w = find(hwnd);
		if (msg == WM_INITDIALOG || !w)
			return handled;
		return w->MsgResult ? w->MsgResult : handled;
	}
	// Default handling of what the procedure left.
	switch (msg)
	{
		case WM_CLOSE:
			// The close box of a dialog is its Cancel button.
			SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
			return 0;
		case WM_SETTEXT:
		case WM_GETTEXT:
		case WM_GETTEXTLENGTH:
			return controlProc(hwnd, msg, wParam, lParam);
		default:
			return 0;
	}
}

static int parseTemplateId(LPCSTR name)
{
	if (!name)
		return -1;
	if (IS_INTRESOURCE(name))
		return int(reinterpret_cast<UINT_PTR>(name));
	return -1;
}

int textWidthInPixels(const std::string& text)
{
	if (int (*measure)(const std::string&) = screenHooks().TextWidth)
		return measure(text);
	return int(text.size()) * dialogBaseUnits().X;
}

int textWidth(const std::string& text)
{
	return textWidthInPixels(text);
}

namespace
{

// The text a control shows: without the marks of its mnemonic ("&&" shows one "&").
std::string shownText(const char* text)
{
	std::string shown;
	for (const char* c = text; c && *c; ++c)
	{
		if (*c == '&' && c[1] != '&')
			continue;
		shown += *c;
		if (*c == '&')
			++c;
	}
	return shown;
}

enum class EText
{
	None,
	Static,
	Push,
	Check
};

// What a control draws of its text: none for a kind whose width its text does not set (an edit, a
// group box's frame, a picture).
EText textKind(const CControlTemplate& c)
{
	const std::string_view kind = c.Kind ? c.Kind : KindStatic;
	if (!c.Text || !*c.Text)
		return EText::None;
	if (kind == KindStatic)
		return (c.Style & 0x1F) <= 2 ? EText::Static : EText::None; // left, centred or right
	if (kind != KindButton || (c.Style & BS_BITMAP))
		return EText::None;
	switch (c.Style & BS_TYPEMASK)
	{
		case BS_PUSHBUTTON:
		case BS_DEFPUSHBUTTON:
			return EText::Push;
		case BS_CHECKBOX:
		case BS_AUTOCHECKBOX:
		case BS_3STATE:
		case BS_AUTO3STATE:
		case BS_RADIOBUTTON:
		case BS_AUTORADIOBUTTON:
			return EText::Check;
		default:
			return EText::None;
	}
}

// The room beside its text that the columns give a control, in pixels.
int columnRoom(EText kind)
{
	return dialogUnitsToPixelsX(kind == EText::Static ? 2 : kind == EText::Push ? 12 : 16);
}

// The least room beside its text a control draws (a button's frame, a check box's box), in pixels:
// a check box's box grows with the screen's text size.
int drawnRoom(EText kind)
{
	if (kind == EText::Check)
		if (int (*measure)() = screenHooks().CheckRoom)
			return std::max(20, measure());
	return kind == EText::Static ? 0 : kind == EText::Push ? 10 : 20;
}

// The controls' places in pixels, and the dialog's width: a text control at least as wide as its
// text on one line (a static tall enough for two lines wraps its text instead); the unplaced ones
// down the columns, the dialog as wide as they need.
std::vector<RECT> controlPlaces(const CDialogTemplate& t, int& width)
{
	std::vector<RECT> places;
	width = dialogUnitsToPixelsX(t.Width);
	const int foot = dialogUnitsToPixelsY(std::min(t.Height, 200) - 4);
	const int top = dialogUnitsToPixelsY(4), below = dialogUnitsToPixelsY(4);
	int x = dialogUnitsToPixelsX(4), y = top, widest = 0;
	for (const CControlTemplate& c : t.Controls)
	{
		const bool unplaced = c.X == Unplaced || c.Y == Unplaced;
		// A placed control's edges come from its units, so that neighbours in units stay neighbours.
		int w =
		    unplaced ? dialogUnitsToPixelsX(c.Width) : dialogUnitsToPixelsX(c.X + c.Width) - dialogUnitsToPixelsX(c.X);
		const int h = unplaced ? dialogUnitsToPixelsY(c.Height)
		                       : dialogUnitsToPixelsY(c.Y + c.Height) - dialogUnitsToPixelsY(c.Y);
		const EText kind = textKind(c);
		const bool oneLine = kind != EText::Static || c.Height < 16;
		if (kind != EText::None && unplaced)
		{
			w = textWidthInPixels(shownText(c.Text)) + columnRoom(kind);
			if (kind == EText::Push)
				w = std::max(w, dialogUnitsToPixelsX(36));
		}
		else if (kind != EText::None && oneLine)
			w = std::max(w, textWidthInPixels(shownText(c.Text)) + drawnRoom(kind));
		if (!unplaced)
		{
			const int left = dialogUnitsToPixelsX(c.X), upper = dialogUnitsToPixelsY(c.Y);
			places.push_back(RECT{left, upper, left + w, upper + h});
			continue;
		}
		const int step = std::string_view(c.Kind ? c.Kind : "") == KindComboBox ? dialogUnitsToPixelsY(12) : h;
		if (y + step > foot && y > top)
		{
			x += widest + dialogUnitsToPixelsX(6);
			y = top;
			widest = 0;
		}
		places.push_back(RECT{x, y, x + w, y + h});
		y += step + below;
		widest = std::max(widest, w);
		width = std::max(width, x + w + dialogUnitsToPixelsX(4));
	}
	return places;
}

} // namespace

// Builds the dialog and its controls; sends nothing.
static HWND buildDialog(HINSTANCE module, const CDialogTemplate& t, HWND parent, DLGPROC proc, bool modal)
{
	// Measured before the model is locked: the screen's measure is its own.
	int width = 0;
	const std::vector<RECT> places = controlPlaces(t, width);
	Lock l = lockModel();
	DWORD style = t.Style;
	if (modal)
		style |= WS_VISIBLE;
	RECT r{0, 0, width, dialogUnitsToPixelsY(t.Height)};
	CWindow* d = createWindow(KindDialog, t.Caption ? t.Caption : "", style, r, parent, 0, module);
	d->DlgProc = proc;
	d->TemplateId = t.Id;
	d->Modal = modal;
	HWND dlg = hwndOf(d->Handle);
	for (size_t k = 0; k < t.Controls.size(); ++k)
	{
		const CControlTemplate& c = t.Controls[k];
		DWORD cs = c.Style | WS_CHILD;
		if (!c.Hidden)
			cs |= WS_VISIBLE;
		const RECT cr = places[k];
		CWindow* w = createWindow(c.Kind ? c.Kind : KindStatic, c.Text ? c.Text : "", cs, cr, dlg, c.Id, module);
		if (w->Kind == KindButton && (c.Style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
			w->Style |= BS_DEFPUSHBUTTON;
		if (c.Face)
			w->Face = c.Face;
	}
	return dlg;
}

// The init message, with the first control as the one to get the focus.
static void initDialog(HWND dlg, LPARAM param)
{
	HWND first = nullptr;
	{
		Lock l = lockModel();
		CWindow* d = find(dlg);
		if (d && !d->Children.empty())
			first = hwndOf(d->Children.front());
	}
	SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
}

static void pumpPosted()
{
	MSG msg;
	while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
	{
		if (msg.message == WM_QUIT)
		{
			PostQuitMessage(int(msg.wParam)); // leave it for the outer loop
			return;
		}
		DispatchMessageA(&msg);
	}
}

// The window of its own that holds a window (itself when it is one): a modal dialog's owner.
static HWND ownWindowOf(HWND hwnd)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	while (w && (w->Style & WS_CHILD) && find(w->Parent))
		w = find(w->Parent);
	return w ? hwndOf(w->Handle) : nullptr;
}

static bool ended(HWND dlg, INT_PTR* value)
{
	Lock l = lockModel();
	CWindow* w = find(dlg);
	if (!w)
		return true;
	if (w->Ended)
		*value = w->EndValue;
	return w->Ended;
}

} // namespace VXUI

using namespace VXUI;

INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param)
{
	int id = parseTemplateId(templateName);
	const CDialogTemplate* t = findTemplate(module, id);
	if (!t)
		return -1;
	HWND dlg = buildDialog(module, *t, parent, proc, true);
	// Its owner takes no input until it ends, and is active again then, with the focus it had.
	const HWND owner = ownWindowOf(parent), focused = GetFocus(), active = GetActiveWindow();
	const bool disabled = owner && IsWindowEnabled(owner);
	if (disabled)
		EnableWindow(owner, FALSE);
	SetActiveWindow(dlg);
	std::optional<CModalInput> modal(std::in_place, dlg);
	initDialog(dlg, param);

	INT_PTR result = -1;
	DialogScript script;
	{
		Lock l = lockModel();
		auto it = model().Scripts.find(id);
		if (it != model().Scripts.end())
			script = it->second;
	}
	if (!ended(dlg, &result))
	{
		if (script)
			script(dlg);
		pumpPosted();
	}
	// On screen, an unscripted dialog is the user's until it ends.
	while (!script && screenHooks().Pump && IsWindow(dlg) && !ended(dlg, &result))
	{
		screenHooks().Pump();
		pumpPosted();
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	if (!ended(dlg, &result))
	{
		// The user closes the dialog with its close box.
		closeBox(dlg);
		pumpPosted();
	}
	if (!ended(dlg, &result))
	{
		writeStderr("dialog " + std::to_string(id) + " was never ended; closed with -1");
		result = -1;
	}
	modal.reset();
	if (disabled)
		EnableWindow(owner, TRUE);
	// The owner again, or, while it is disabled still (an outer dialog's owner), the window active
	// before.
	if (!GetActiveWindow() || GetActiveWindow() == dlg)
		SetActiveWindow(owner && IsWindowEnabled(owner) ? owner : IsWindow(active) ? active : nullptr);
	DestroyWindow(dlg);
	if (!GetFocus() && focused && IsWindow(focused))
		SetFocus(focused);
	return result;
}

HWND CreateDialogParamA(HINSTANCE module, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param)
{
	const CDialogTemplate* t = findTemplate(module, parseTemplateId(templateName));
	if (!t)
		return nullptr;
	HWND dlg = buildDialog(module, *t, parent, proc, false);
	initDialog(dlg, param);
	return IsWindow(dlg) ? dlg : nullptr;
}

BOOL EndDialog(HWND dlg, INT_PTR result)
{
	Lock l = lockModel();
	CWindow* w = find(dlg);
	if (!w || !w->IsDialog)
		return FALSE;
	w->Ended = true;
	w->EndValue = result;
	w->Visible = false;
	return TRUE;
}

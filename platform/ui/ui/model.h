// Window stand-in, the model face: resource templates, what a user does, scripted answers of
// modal dialogs and common dialogs, and what tests read back. One model per process.
#ifndef VX_UI_MODEL_H
#define VX_UI_MODEL_H

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/windows.h"

namespace VXUI
{

// Control kinds, as template entries name them; any other kind is kept as a plain window.
extern VXUI_API const char* const KindDialog;	 // "dialog"
extern VXUI_API const char* const KindButton;	 // "button"
extern VXUI_API const char* const KindEdit;		 // "edit"
extern VXUI_API const char* const KindStatic;	 // "static"
extern VXUI_API const char* const KindListBox;	 // "listbox"
extern VXUI_API const char* const KindComboBox;	 // "combobox"
extern VXUI_API const char* const KindTab;		 // "tab"
extern VXUI_API const char* const KindTrackbar;	 // "trackbar"
extern VXUI_API const char* const KindProgress;	 // "progress"
extern VXUI_API const char* const KindSpinner;	 // "spinner"
extern VXUI_API const char* const KindCustButton; // "custbutton"
extern VXUI_API const char* const KindCustEdit;	 // "custedit"
extern VXUI_API const char* const KindToolbar;	 // "toolbar"
extern VXUI_API const char* const KindColorSwatch; // "colorswatch"

// Dialog templates: C++ tables, one list per library.
struct CControlTemplate
{
	int Id;
	const char* Kind;
	const char* Text;
	DWORD Style; // WS_VISIBLE is implied unless the template clears it with Hidden
	int X, Y, Width, Height; // dialog units
	bool Hidden = false;
};

struct CDialogTemplate
{
	int Id;
	const char* Caption;
	DWORD Style;
	int Width, Height; // dialog units
	const char* FontName;
	int FontSize;
	std::vector<CControlTemplate> Controls;
};

// A library's resources: templates, string table, version and file name.
struct CModuleResources
{
	std::string Name; // library base name
	std::string Path; // its file, for GetModuleFileName and the version calls
	std::vector<CDialogTemplate> Dialogs;
	std::vector<std::pair<UINT, std::string>> Strings;
	std::optional<std::array<WORD, 4>> Version; // none: no version table
};

// Registers (or replaces) a module's resources and returns its handle.
VXUI_API HINSTANCE registerModule(const CModuleResources& resources);
VXUI_API HINSTANCE findModule(const std::string& name);
// The module of a loaded library: the one it registered under its name (its file set if it had
// none), or a new one without resources.
VXUI_API HINSTANCE attachModule(const std::string& name, const std::string& path);
VXUI_API const CDialogTemplate* findTemplate(HINSTANCE module, int id);

// The one rule from dialog units to pixels (an 8-point font's base units).
constexpr int dialogUnitsToPixelsX(int du) { return du * 6 / 4; }
constexpr int dialogUnitsToPixelsY(int du) { return du * 13 / 8; }

// Everything a test reads of a window.
struct CWindowState
{
	bool Alive = false;
	HWND Parent = nullptr;
	HINSTANCE Module = nullptr;
	std::string Kind;
	int Id = 0;
	std::string Text;
	int SelStart = 0, SelEnd = 0; // edits: the selection, the caret at its end
	DWORD Style = 0;
	RECT Rect{};
	bool Visible = false;
	bool Enabled = false;
	LONG_PTR UserData = 0;
	int TemplateId = 0;
	// Control state
	int Check = 0;
	std::vector<std::string> Items;
	std::vector<LPARAM> ItemData;
	std::vector<bool> Selected;
	int CurSel = -1;
	int RangeMin = 0, RangeMax = 100, Pos = 0, Step = 10;
	// Host controls
	float FloatValue = 0.f;
	int IntValue = 0;
	bool Indeterminate = false;
	bool Checked = false; // custom check button
	COLORREF Colour = 0;
	int PaintCount = 0;
	std::vector<HWND> Children;
};

VXUI_API CWindowState state(HWND hwnd);
VXUI_API std::vector<HWND> topLevelWindows();
// The first live window with this kind, or with this caption.
VXUI_API HWND findWindow(const std::string& kind, const std::string& text = std::string());

// What a user does. Each returns false (and does nothing) on a hidden or disabled control.
VXUI_API bool click(HWND control);
VXUI_API bool typeText(HWND edit, const std::string& text);
// Enter in an edit: a multi-line edit that wants it replaces its selection by a line break (and
// says EN_CHANGE); elsewhere the dialog it sits in hears its default button (IDOK without one).
VXUI_API bool pressEnter(HWND edit);
VXUI_API bool selectItem(HWND listOrCombo, int index);
VXUI_API bool doubleClickItem(HWND list, int index);
VXUI_API bool selectTab(HWND tab, int index);
VXUI_API bool dragTrackbar(HWND trackbar, int to);
VXUI_API bool dragSpinner(HWND spinner, const std::vector<float>& values);
VXUI_API bool pickColour(HWND swatch, COLORREF colour);
VXUI_API bool hoverTool(HWND toolbar, int toolId, std::string* tipOut);
VXUI_API bool closeBox(HWND dialog);
VXUI_API bool focus(HWND control);

// Modal dialogs: the script run for a template once its init message is handled. Unscripted,
// a dialog is closed with its close box.
using DialogScript = std::function<void(HWND dialog)>;
VXUI_API void scriptDialog(int templateId, DialogScript script);
VXUI_API void clearDialogScripts();

// GetMessage on an empty queue asks this hook; false (or no hook) ends the loop as a quit.
VXUI_API void setIdleHook(std::function<bool()> hook);

// Start-ups of the custom and of the common controls, counted (a second one shows).
struct CControlInits
{
	int Custom = 0;
	int Common = 0;
};
VXUI_API CControlInits controlInits();

// The manual clock of timers and message times.
VXUI_API void advanceClock(DWORD ms);
VXUI_API DWORD clockNow();
VXUI_API size_t pendingMessages();

// Input state.
VXUI_API void setKeyState(int key, bool down);
VXUI_API void setCursorPos(POINT pt);

// Cursors: (module, id); a null module is the system's.
struct CCursor
{
	HINSTANCE Module = nullptr;
	int Id = 0;
};
VXUI_API std::optional<CCursor> currentCursor();

// Common dialogs. Answers are taken in order; with none left the dialog is cancelled (or fails,
// if asked), writing its text to standard error.
struct CFileDialogCall
{
	bool Save = false;
	std::vector<std::pair<std::string, std::string>> Filters;
	std::string InitialDir, InitialFile, DefaultExt, Title;
	DWORD BufferSize = 0;
	DWORD Flags = 0;
	HWND Owner = nullptr;
};
VXUI_API void scriptFileDialog(std::optional<std::string> path); // nullopt: Cancel
VXUI_API void scriptFolderDialog(std::optional<std::string> path);
VXUI_API void scriptColourDialog(std::optional<COLORREF> colour, std::vector<COLORREF> custom = {});
VXUI_API void setFailUnscripted(bool fail);
VXUI_API const std::vector<CFileDialogCall>& fileDialogCalls();
VXUI_API void setDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel);

// The drawing recorder.
struct CDrawCall
{
	std::string Op; // "GetDC", "SetROP2", "SetBkMode", "CreatePen", "SelectObject", "MoveToEx", "LineTo", "ReleaseDC", "DeleteObject"
	HWND Window = nullptr;
	int A = 0, B = 0, C = 0;
	int Rop = R2_COPYPEN;
	int PenStyle = PS_SOLID, PenWidth = 0;
	COLORREF PenColour = 0;
};
VXUI_API const std::vector<CDrawCall>& drawCalls();
VXUI_API void clearDrawCalls();

// Image lists and bitmaps as recorded.
struct CImageList
{
	int Cx = 0, Cy = 0;
	UINT Flags = 0;
	int Initial = 0;
	std::vector<std::pair<int, int>> Images; // (bitmap id, mask id)
};
VXUI_API std::optional<CImageList> imageList(HIMAGELIST list);
VXUI_API int bitmapId(HBITMAP bitmap);

// Destroys every window, clears the queue, timers, scripts and recorders (module resources stay).
VXUI_API void reset();

} // namespace VXUI

#endif

// Window stand-in, the model face: resource templates, what a user does, scripted answers of
// modal dialogs and common dialogs, and what tests read back. One model per process.
#ifndef VX_UI_MODEL_H
#define VX_UI_MODEL_H

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/windows.h"

#define VXUI_CLASS_API __attribute__((visibility("default")))

namespace VXUI
{

// Control kinds, as template entries name them; any other kind is kept as a plain window.
extern VXUI_API const char* const KindDialog;      // "dialog"
extern VXUI_API const char* const KindButton;      // "button"
extern VXUI_API const char* const KindEdit;        // "edit"
extern VXUI_API const char* const KindStatic;      // "static"
extern VXUI_API const char* const KindListBox;     // "listbox"
extern VXUI_API const char* const KindComboBox;    // "combobox"
extern VXUI_API const char* const KindTab;         // "tab"
extern VXUI_API const char* const KindTrackbar;    // "trackbar"
extern VXUI_API const char* const KindProgress;    // "progress"
extern VXUI_API const char* const KindSpinner;     // "spinner"
extern VXUI_API const char* const KindCustButton;  // "custbutton"
extern VXUI_API const char* const KindCustEdit;    // "custedit"
extern VXUI_API const char* const KindToolbar;     // "toolbar"
extern VXUI_API const char* const KindColorSwatch; // "colorswatch"
extern VXUI_API const char* const KindScrollBar;   // "scrollbar"
extern VXUI_API const char* const KindUpDown;      // "updown" (spin button)
extern VXUI_API const char* const KindTree;        // "tree"
extern VXUI_API const char* const KindStatusBar;   // "statusbar"
extern VXUI_API const char* const KindToolBarCtrl; // "toolbarctrl" (the framework's tool bar)
extern VXUI_API const char* const KindWindow;      // "window" (a registered class of the program)

// Dialog templates: C++ tables, one list per library.
struct CControlTemplate
{
	int Id;
	const char* Kind;
	const char* Text;
	DWORD Style;             // WS_VISIBLE is implied unless the template clears it with Hidden
	int X, Y, Width, Height; // dialog units
	bool Hidden = false;
	// What a bitmap button's picture shows, as text (a screen draws no bitmaps); null: none.
	const char* Face = nullptr;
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

// Menu templates: items with a text and a command, or a popup of items; Id 0 with no text and
// no items is a separator.
struct CMenuItemTemplate
{
	const char* Text;
	UINT Id;
	UINT Flags = 0; // MF_CHECKED, MF_GRAYED as loaded
	std::vector<CMenuItemTemplate> Popup = {};
};
struct CMenuTemplate
{
	int Id;
	std::vector<CMenuItemTemplate> Items;
};

// Tool bar templates: the button size and the commands, 0 for a separator.
struct CToolBarTemplate
{
	int Id;
	int ButtonWidth, ButtonHeight;
	std::vector<UINT> Commands;
	// What each button's picture shows, as text, in the commands' order (a screen draws no
	// bitmaps): "" or missing where the command's menu text or tip says it.
	std::vector<std::string> Faces = {};
};

// Cursor and bitmap resources: an id, a size in pixels and, for a cursor, its hot spot.
struct CCursorResource
{
	int Id = 0;
	int Width = 32, Height = 32;
	POINT HotSpot{};
};
struct CBitmapResource
{
	int Id = 0;
	int Width = 0, Height = 0;
	std::string Face = {}; // what it shows, as text (a screen draws no bitmaps); "": unsaid
};

// A library's resources: templates, string table, version and file name.
struct CModuleResources
{
	std::string Name; // library base name
	std::string Path; // its file, for GetModuleFileName and the version calls
	std::vector<CDialogTemplate> Dialogs;
	std::vector<std::pair<UINT, std::string>> Strings;
	std::optional<std::array<WORD, 4>> Version; // none: no version table
	std::vector<CMenuTemplate> Menus = {};
	std::vector<CToolBarTemplate> ToolBars = {};
	std::vector<int> Icons = {};
	std::optional<std::array<WORD, 4>> ProductVersion = {}; // none: the file version
	// A module that lists cursors (or bitmaps) loads only those; one without a list loads any id
	// without a size.
	std::vector<CCursorResource> Cursors = {};
	std::vector<CBitmapResource> Bitmaps = {};
	// What some of its bitmaps show, as text, by id (listing them restricts no loading).
	std::vector<std::pair<int, std::string>> BitmapFaces = {};
};
VXUI_API const CToolBarTemplate* findToolBar(HINSTANCE module, int id);

// Registers (or replaces) a module's resources and returns its handle.
VXUI_API HINSTANCE registerModule(const CModuleResources& resources);
VXUI_API HINSTANCE findModule(const std::string& name);
// The module of a loaded library: the one it registered under its name (its file set if it had
// none), or a new one without resources.
VXUI_API HINSTANCE attachModule(const std::string& name, const std::string& path);
VXUI_API const CDialogTemplate* findTemplate(HINSTANCE module, int id);

// The base units of the font dialogs are drawn in, in pixels: its average character's width and
// its height. 6 x 13 (an 8-point font's) unless a screen measured its own font.
struct CDialogBaseUnits
{
	int X = 6, Y = 13;
};
VXUI_API CDialogBaseUnits dialogBaseUnits();
// Set by a screen when it opens; none (or a unit under 1) goes back to 6 x 13.
VXUI_API void setDialogBaseUnits(int x, int y);
// The width in pixels of a line of text in the font dialogs are drawn in: as the screen measures
// it, else the base unit's width for each character.
VXUI_API int textWidth(const std::string& text);
// The one rule from dialog units to pixels: a quarter of the width, an eighth of the height.
inline int dialogUnitsToPixelsX(int du)
{
	return du * dialogBaseUnits().X / 4;
}
inline int dialogUnitsToPixelsY(int du)
{
	return du * dialogBaseUnits().Y / 8;
}
// A length given in pixels of the 8-point font (base units 6 x 13) in pixels of the font dialogs are
// drawn in: what a window places in pixels keeps its place among the controls placed in units.
inline int fontPixelsX(int px)
{
	return px * dialogBaseUnits().X / 6;
}
inline int fontPixelsY(int px)
{
	return px * dialogBaseUnits().Y / 13;
}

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
	bool Placed = false;      // moved by the program or the user since it was made
	std::optional<RECT> Kept; // the rectangle (its size then) an earlier session kept its place with
	bool Visible = false;
	bool Enabled = false;
	LONG_PTR UserData = 0;
	int TemplateId = 0;
	bool Modal = false; // a modal dialog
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
	DWORD ExStyle = 0;
	bool Pushed = false;          // a push button held down
	int BitmapId = 0;             // a bitmap button's image
	std::string Face;             // what its image shows, as text: its template's, else its bitmap's
	int Page = 0;                 // scroll bars: the page size
	int LineSize = 1;             // sliders
	HWND Buddy = nullptr;         // spin buttons
	std::vector<int> ItemHeights; // owner-drawn variable list boxes, as measured
	std::string ClassName;        // windows of a registered class
	std::string Tooltip;          // shown when the pointer rests on it; "": none
};

VXUI_API CWindowState state(HWND hwnd);
// The tip a control shows when the pointer rests on it ("": none); false for no window.
VXUI_API bool setTooltip(HWND hwnd, const std::string& text);
VXUI_API std::vector<HWND> topLevelWindows();
// The windows that show as windows of their own: the top-level ones, then the popups each owns
// (a frame's tool windows, a dialog's dialog), each after its owner.
VXUI_API std::vector<HWND> windowsOfTheirOwn();
// The first live window with this kind, or with this caption.
VXUI_API HWND findWindow(const std::string& kind, const std::string& text = std::string());

// What a user does. Each returns false (and does nothing) on a hidden or disabled control.
VXUI_API bool click(HWND control);
VXUI_API bool typeText(HWND edit, const std::string& text);
// Enter in an edit: a multi-line edit that wants it replaces its selection by a line break (and
// says EN_CHANGE); any other goes as dialogKey takes Return (an edit that asks for it hears it,
// else the dialog it sits in hears its default button, IDOK without one).
VXUI_API bool pressEnter(HWND edit);
VXUI_API bool selectItem(HWND listOrCombo, int index);
// A multiple-selection list box's selection as a whole, as a click, a Ctrl or a Shift click
// leaves it: exactly these rows selected, the caret on caret; then LBN_SELCHANGE. False on any
// other control or a row past the items.
VXUI_API bool selectItems(HWND list, const std::vector<int>& rows, int caret);
VXUI_API bool doubleClickItem(HWND list, int index);
VXUI_API bool selectTab(HWND tab, int index);
VXUI_API bool dragTrackbar(HWND trackbar, int to);
VXUI_API bool dragSpinner(HWND spinner, const std::vector<float>& values);
VXUI_API bool pickColour(HWND swatch, COLORREF colour);
VXUI_API bool hoverTool(HWND toolbar, int toolId, std::string* tipOut);
// The window's close box; nothing while the window is disabled (a modal dialog's owner).
VXUI_API bool closeBox(HWND dialog);
VXUI_API bool focus(HWND control);
// Escape in a dialog (or a control of one): the outermost dialog within its window hears Cancel.
VXUI_API bool pressEscape(HWND window);
// Return or Escape in a dialog with the focus on window (a control of it, or the dialog itself), as
// the dialog manager takes them. A control that asks for the key (WM_GETDLGCODE) hears its key
// down and up: Control. Else Return clicks the focused push button, or the dialog's default push
// button (IDOK without one; nothing while that button cannot be clicked), and Escape is the
// dialog's Cancel: Dialog. The dialog is the outermost one within the window's own window, never
// an owner. Other keys, a window outside any dialog, or a disabled one: Ignored.
enum class CDialogKey
{
	Ignored,
	Control,
	Dialog
};
VXUI_API CDialogKey dialogKey(HWND window, int virtualKey);
// A key pressed in a window: key down, the character for a printable key, key up.
VXUI_API bool pressKey(HWND window, int virtualKey, char character = 0);
// A push button held down (true) or let go (false): the state a poll reads; letting go clicks.
VXUI_API bool holdButton(HWND button, bool down);
// Scroll requests on a slider or a scroll bar, as its arrows, track and keys send them: line and
// page codes move a slider by its line and page sizes (a scroll bar only asks its parent), the
// thumb codes carry trackPos, the end codes go to the range's ends; the end of scroll follows.
VXUI_API bool scroll(HWND sliderOrBar, UINT code, int trackPos = 0);
// A spin button's arrow: the delta notification, then the position (unless the parent refused).
VXUI_API bool spin(HWND upDown, int delta);
// Mouse input in client coordinates; the flags get the Ctrl and Shift states set by setKeyState.
VXUI_API bool mouse(HWND window, UINT message, int x, int y);
// The user resizes a window: the minimum the window asks for holds, then it hears its size.
VXUI_API bool resizeWindow(HWND window, int width, int height);
// The user (or the screen's own placement) moves a top-level window to a screen place: it keeps
// its size and takes the place as its own.
VXUI_API bool moveWindowTo(HWND window, int x, int y);
// Owner-drawn controls and painted windows: a paint message now.
VXUI_API bool paint(HWND window);
// Right button on a list box item or a tree row, in client coordinates.
VXUI_API bool rightClick(HWND control, POINT at);

// Trees, by the item handles the tree gave out.
VXUI_API bool selectTreeItem(HWND tree, HTREEITEM item);
VXUI_API bool doubleClickTreeItem(HWND tree, HTREEITEM item);
// The user opens or closes an item's row: the parent is told once it is done (TVN_ITEMEXPANDED).
VXUI_API bool expandTreeItem(HWND tree, HTREEITEM item, bool open);
VXUI_API bool treeKeyDown(HWND tree, int virtualKey);
// A label edit: begins (the edit shows the item's text), then ends with text, or cancelled
// (nullopt). The tree keeps no text itself: the parent stores what it accepts.
VXUI_API bool editTreeLabel(HWND tree, HTREEITEM item, std::optional<std::string> text);
// The label edit under way (the tree's TVM_EDITLABEL began it; its edit is TVM_GETEDITCONTROL's):
// its item, none without one; ended with the text, or cancelled (nullopt), as Return and Escape in
// its edit end it.
VXUI_API HTREEITEM treeLabelEditItem(HWND tree);
VXUI_API bool endTreeLabelEdit(HWND tree, std::optional<std::string> text);
struct CTreeItemState
{
	std::string Text;
	int Image = 0, SelectedImage = 0;
	LPARAM Data = 0;
	UINT State = 0;
	HTREEITEM Parent = nullptr;
	std::vector<HTREEITEM> Children;
};
VXUI_API std::optional<CTreeItemState> treeItem(HWND tree, HTREEITEM item);
VXUI_API std::vector<HTREEITEM> treeRoots(HWND tree);

// Popup menus: the commands a test picks, in order (0: the user picks none); unscripted, none.
VXUI_API void scriptPopupChoice(UINT command);
// A menu's items as the user sees them.
struct CMenuItemState
{
	std::string Text;
	UINT Id = 0;
	bool Checked = false, Grayed = false, Separator = false;
	HMENU Popup = nullptr;
	std::string Tip = {}; // shown when the pointer rests on it; "": none
};
struct CPopupCall
{
	HMENU Menu = nullptr;
	POINT At{};
	HWND Owner = nullptr;
	UINT Flags = 0;
	std::vector<std::string> Items; // texts as shown, "" for separators
	// The items' states while the menu showed (the menu itself may be gone since).
	std::vector<CMenuItemState> States = {};
};
VXUI_API const std::vector<CPopupCall>& popupCalls();
VXUI_API std::vector<CMenuItemState> menuItems(HMENU menu);
// A menu item's tip (MF_BYPOSITION or by command); false when the menu has no such item.
VXUI_API bool setMenuItemTip(HMENU menu, UINT item, UINT flags, const std::string& tip);

// Registered window classes as recorded.
struct CWindowClass
{
	std::string Name;
	UINT Style = 0;
	HCURSOR Cursor = nullptr;
	HBRUSH Background = nullptr;
	HICON Icon = nullptr;
};
VXUI_API std::optional<CWindowClass> windowClass(const std::string& name);
// What an icon handle was loaded as: module, id, size.
struct CIconRecord
{
	HINSTANCE Module = nullptr;
	int Id = 0, Cx = 0, Cy = 0;
};
VXUI_API std::optional<CIconRecord> iconRecord(HICON icon);

// Modal dialogs: the script run for a template once its init message is handled. Unscripted,
// a dialog is closed with its close box. While one runs its owner (the window of its own that
// holds its parent) is disabled, and takes no input; it is enabled and active again at the end.
using DialogScript = std::function<void(HWND dialog)>;
VXUI_API void scriptDialog(int templateId, DialogScript script);
VXUI_API void clearDialogScripts();

// A window system behind the model (a 3D driver's): it hears of a window's size, visibility,
// text and end, and keeps its own handle in the window's slot. Headless, there is none.
class VXUI_CLASS_API IWindowObserver
{
public:
	virtual ~IWindowObserver() = default;
	virtual void onSize(HWND, int /* width */, int /* height */) {}
	virtual void onShow(HWND, bool /* visible */) {}
	virtual void onText(HWND, const std::string&) {}
	virtual void onDestroy(HWND) {}
};
VXUI_API void setWindowObserver(HWND hwnd, IWindowObserver* observer); // not owned
VXUI_API IWindowObserver* windowObserver(HWND hwnd);                   // null when none
VXUI_API void setNativeHandle(HWND hwnd, void* native);
VXUI_API void* nativeHandle(HWND hwnd);
// Whether a screen face takes a window's native window into one of its own, which shows it there:
// its maker leaves it unshown while it is not yet inside (a window of its own on the screen).
VXUI_API void setNativeTaker(std::function<bool(HWND)> takes);
VXUI_API bool nativeTaken(HWND hwnd);
// PeekMessage and GetMessage call this first, so that a window system pumps its events and
// posts its input as model messages; GetMessage passes wait = true when nothing waits, and the
// hook may block there until input comes.
VXUI_API void setEventSourceHook(std::function<void(bool wait)> hook);

// GetMessage on an empty queue asks this hook; false (or no hook) ends the loop as a quit.
VXUI_API void setIdleHook(std::function<bool()> hook);

// A user's hand: input for the next top-level window made from now on, or shown again while none
// is made (the one an action opens),
// posted to it one message at a time, each once it has read all of its input before (a frame of
// its loop), but for a run of mouse moves, posted together. A mouse message's X and Y are fractions
// of its client area, from the top left.
struct CHandInput
{
	UINT Message;
	WPARAM WParam = 0;
	float X = 0, Y = 0;
};
VXUI_API void handInput(std::vector<CHandInput> input);
// The hand lets go: what it did not post is dropped, and told.
VXUI_API size_t dropHandInput();

// Start-ups of the custom and of the common controls, counted (a second one shows).
struct CControlInits
{
	int Custom = 0;
	int Common = 0;
};
VXUI_API CControlInits controlInits();

// The manual clock of timers and message times.
VXUI_API void advanceClock(DWORD ms);
// While the screen is open: the timers whose period has passed on the system's clock since they
// were set or last fired queue their message, as a window system's do; the face runs it at each
// pump. Without a screen, nothing (timers follow the manual clock alone).
VXUI_API void pumpTimers();
VXUI_API DWORD clockNow();
// With manual time on, timeGetTime reads the manual clock instead of the system's.
VXUI_API void setManualTime(bool manual);
VXUI_API size_t pendingMessages();

// Input state.
VXUI_API void setKeyState(int key, bool down);
VXUI_API void setCursorPos(POINT pt);

// Cursors: (module, id); a null module is the system's. A cursor from a module's table has its
// size and hot spot.
struct CCursor
{
	HINSTANCE Module = nullptr;
	int Id = 0;
	int Width = 0, Height = 0;
	POINT HotSpot{};
};
VXUI_API std::optional<CCursor> currentCursor();
VXUI_API std::optional<CCursor> cursorOf(HCURSOR cursor);
// A loaded bitmap's resource (size 0 x 0 when its module lists none).
VXUI_API std::optional<CBitmapResource> bitmapOf(HBITMAP bitmap);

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
// Several files picked in one folder, for a multi-selecting dialog: the buffer gets the folder,
// then each name, each ended by a zero, then a second zero (one file: its whole path).
VXUI_API void scriptFileDialogFiles(const std::string& folder, const std::vector<std::string>& names);
VXUI_API void scriptFolderDialog(std::optional<std::string> path);
VXUI_API void scriptColourDialog(std::optional<COLORREF> colour, std::vector<COLORREF> custom = {});
VXUI_API void setFailUnscripted(bool fail);
VXUI_API const std::vector<CFileDialogCall>& fileDialogCalls();
VXUI_API void setDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel);

// The drawing recorder.
struct CDrawCall
{
	// "GetDC", "BeginPaint", "EndPaint", "SetROP2", "SetBkMode", "CreatePen", "SelectObject",
	// "MoveToEx", "LineTo", "ReleaseDC", "DeleteObject", "Rectangle", "FillRect", "FrameRect",
	// "Polygon", "TextOut", "DrawText", "SetViewportOrg", "BitBlt"
	std::string Op;
	HWND Window = nullptr;
	int A = 0, B = 0, C = 0;
	int Rop = R2_COPYPEN;
	int PenStyle = PS_SOLID, PenWidth = 0;
	COLORREF PenColour = 0;
	// The state the call drew with: brush (FillRect and FrameRect: the brush passed), font,
	// text colour, viewport origin.
	bool NullBrush = false;
	COLORREF BrushColour = 0;
	std::string FontName;
	int FontHeight = 0;
	COLORREF TextColour = 0;
	POINT Origin{0, 0};
	RECT Rect{};
	std::vector<POINT> Points;
	std::string Text;
	UINT Format = 0;
	// BitBlt: the source bitmap's size, bits per pixel and bytes as created.
	int BitmapWidth = 0, BitmapHeight = 0, BitmapBits = 0;
	std::vector<BYTE> Bytes;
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
	int Grow = 0;
	std::vector<COLORREF> MaskColours; // per image: the mask colour, NoMaskColour with a mask bitmap
};
constexpr COLORREF NoMaskColour = 0xFFFFFFFF;
VXUI_API std::optional<CImageList> imageList(HIMAGELIST list);
VXUI_API int bitmapId(HBITMAP bitmap);

// The screen face: with a display (and the face built), every shown model window is shown on
// screen, each user action on it going through the functions above and each change of the model
// shown at the next pump. Opened only by a program that asks for windows; false headless.
VXUI_API bool openScreen();
VXUI_API bool screenOpen();
VXUI_API void closeScreen();
// Reads the window system's events without waiting and brings the screen up to the model; each
// peek and get of a message runs it while the screen is open.
VXUI_API void pumpScreen();
// The widget (a GtkWidget) that shows a window (a tool bar's GtkToolbar, a status bar's box of
// panes, a view's drawing area); null when none is shown.
VXUI_API void* screenWidget(HWND hwnd);
// The screen's pixels (RGBA, top row first) over the rectangle that holds every shown window;
// false when none shows. The origin is where the picture's first pixel lies on the screen.
VXUI_API bool screenPicture(std::vector<uint8_t>& rgba, int& width, int& height, POINT* origin = nullptr);
// The screen's work area, where the face keeps the windows; false without a screen. A limit set
// stands for it, with or without a screen, as a screen of that size has it (tests of other sizes).
VXUI_API bool screenWorkArea(RECT& area);
VXUI_API void setWorkAreaLimit(std::optional<RECT> area);
VXUI_API std::optional<RECT> workAreaLimit();
// Set by a screen when it opens, 0 when it closes: the height its menu bars take, and that of
// the captions it draws itself (0 where a window manager draws them).
VXUI_API void setMenuBarHeight(int pixels);
VXUI_API void setCaptionHeight(int pixels);
// Set by a screen when it opens, 1 when it closes: the screen's pixels to a window's pixel on a
// scaled desktop (2 at twice the size), which a window system drawing into the windows uses.
VXUI_API void setScreenScale(int scale);
VXUI_API int screenScale();
// Where a window of that size opens when it has no place of its own: beside its anchor (its owner,
// or the main window) on the first side with room for it (right, left, below, above), clear of
// the other windows shown; where there is no such room, where it hides the fewest of their captions
// and the anchor's (leaving a piece of each in sight), then covers the least of them and the anchor
// (the least of its owner first, when the anchor owns it; the least of the others before the least
// of an anchor that does not own it, the main window's view), and the least of what it should keep
// clear before all that (the main window's menu and tool bars); always inside the area (at its top
// left when larger).
VXUI_API POINT placeBeside(SIZE size, const RECT& anchor, const std::vector<RECT>& others, const RECT& area,
                           bool anchorOwnsIt = false, const std::vector<RECT>& keepClear = {});
// Whether a window opening at a place an earlier session kept (at: its rectangle there now; kept:
// the one kept then) covers one of the others more than the two covered each other then (others:
// each one's rectangle now, and the one kept of it, else its rectangle now).
VXUI_API bool coversMoreThanKept(const RECT& at, const RECT& kept, const std::vector<std::pair<RECT, RECT>>& others);
// The nearest place to wanted for a window of that size that covers the least of the others, inside
// the area (the least of what it should keep clear first, then hiding the fewest of the others' and
// the main windows' captions, and of the main windows, whose views it may cover, last): wanted
// itself when it covers none.
VXUI_API POINT placeNear(SIZE size, POINT wanted, const std::vector<RECT>& others, const RECT& area,
                         const std::vector<RECT>& keepClear = {}, const std::vector<RECT>& frames = {});
// The rectangle an earlier session kept the window's place with, given as it takes that place.
VXUI_API void setKeptPlace(HWND hwnd, const RECT& kept);
// Where a shown window (or control) lies on the screen, a window's frame included; false when it
// does not show.
VXUI_API bool screenPlace(HWND window, RECT& place);

// Destroys every window, clears the queue, timers, scripts and recorders (module resources stay).
VXUI_API void reset();

} // namespace VXUI

#endif

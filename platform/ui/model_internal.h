// Internal state of the window model, shared by its sources.
#ifndef VX_UI_MODEL_INTERNAL_H
#define VX_UI_MODEL_INTERNAL_H

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/host_controls.h"
#include "ui/model.h"
#include "ui/windows.h"

class CFrameWnd;
struct AFX_MODULE_STATE;

namespace VXUI
{

// The start-up counts of controlInits.
extern std::atomic<int> CustomControlInits, CommonControlInits;

struct CItem
{
	std::string Text;
	LPARAM Data = 0;
	bool Selected = false;
	int Height = 0; // owner-drawn variable list boxes: as measured
};

struct CTreeNode
{
	UINT_PTR Parent = 0; // 0: a root
	std::vector<UINT_PTR> Children;
	std::string Text;
	int Image = 0, SelectedImage = 0;
	LPARAM Data = 0;
	UINT State = 0;
};

struct CTool
{
	ToolButtonType Type;
	int Id;
	int Image;
	bool Checked = false;
};

struct CWindow
{
	UINT_PTR Handle = 0;
	UINT_PTR Parent = 0;
	HINSTANCE Module = nullptr;
	std::string Kind;
	int Id = 0;
	std::string Text;
	int SelStart = 0, SelEnd = 0; // an edit's selection, the caret at SelEnd
	DWORD Style = 0;
	RECT Rect{};
	bool Placed = false;      // the program (or the user) chose its place
	std::optional<RECT> Kept; // the rectangle an earlier session kept its place with
	bool Visible = false;
	bool Enabled = true;
	LONG_PTR UserData = 0;
	LONG_PTR MsgResult = 0;
	WNDPROC WndProc = nullptr;
	DLGPROC DlgProc = nullptr;
	bool IsDialog = false;
	bool Modal = false; // run by DialogBoxParam
	int TemplateId = 0;
	bool Ended = false;
	INT_PTR EndValue = 0;
	bool Destroying = false;
	std::vector<UINT_PTR> Children;

	// Controls
	int Check = 0;
	std::vector<CItem> Items;
	int CurSel = -1;
	int RangeMin = 0, RangeMax = 100, Pos = 0, Step = 10;
	int PaintCount = 0;

	// Host controls
	float FValue = 0.f;
	float FMin = -1e30f, FMax = 1e30f;
	UINT_PTR LinkedEdit = 0;
	EditSpinnerType EditType = EDITTYPE_INT;
	bool Indeterminate = false;
	bool Dragging = false;
	float DragStart = 0.f;
	bool CheckType = false;
	bool Checked = false;
	COLORREF Colour = 0;
	COLORREF Highlight = 0;
	std::string Tooltip;
	HIMAGELIST ImageList = nullptr;
	std::vector<CTool> Tools;
	std::unique_ptr<ISpinnerControl> Spinner;
	std::unique_ptr<ICustButton> CustButton;
	std::unique_ptr<ICustEdit> CustEdit;
	std::unique_ptr<ICustToolbar> Toolbar;
	std::unique_ptr<IColorSwatch> Swatch;
	std::map<int, std::unique_ptr<ICustButton>> ToolButtons;

	// Window-class-library controls
	DWORD ExStyle = 0;
	std::string ClassName;
	UINT_PTR Menu = 0;
	bool Pushed = false;
	UINT_PTR Image = 0; // a bitmap button's bitmap
	std::string Face;   // what that bitmap shows, as text (its template's)
	int Page = 0;
	int LineSize = 1, PageSize = 10;
	UINT_PTR Buddy = 0;
	int ItemHeight = 16, ColumnWidth = 0, TopIndex = 0;
	bool RowsMeasured = false; // a fixed owner-drawn list asked its parent for its rows' height
	std::map<UINT_PTR, CTreeNode> Tree;
	std::vector<UINT_PTR> TreeRoots;
	UINT_PTR TreeSelected = 0;
	UINT_PTR TreeFirstVisible = 0; // the item scrolled to the top; none: the first root
	UINT_PTR TreeEdit = 0;         // the label edit's window while a label is edited
	UINT_PTR TreeEditItem = 0;
	HIMAGELIST TreeImages = nullptr;
	// Where the last sibling step was found, so that walking a long list of siblings stays linear.
	size_t TreeSiblingHint = 0;
	IWindowObserver* Observer = nullptr;
	void* Native = nullptr;
};

struct CMenuEntry
{
	std::string Text;
	std::string Tip;
	UINT Id = 0;
	UINT Flags = 0; // MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP
	UINT_PTR Popup = 0;
};
struct CMenuModel
{
	std::vector<CMenuEntry> Entries;
};

struct CTimer
{
	UINT_PTR Window;
	UINT_PTR Id;
	DWORD Elapse;
	DWORD Due;
	TIMERPROC Proc;
	uint64_t RealDue = 0; // on the system's clock, in ms: the screen face's timers
};

struct CModule
{
	CModuleResources Resources;
};

struct CModel
{
	std::recursive_mutex Mutex;
	UINT_PTR NextHandle = 0x10000;
	std::map<UINT_PTR, std::unique_ptr<CWindow>> Windows;
	std::deque<MSG> Queue;
	std::vector<CTimer> Timers;
	DWORD Clock = 0;
	UINT_PTR Focus = 0, Foreground = 0, Capture = 0;
	std::map<int, bool> Keys;
	POINT Cursor{0, 0};
	std::map<int, DialogScript> Scripts;
	std::function<bool()> IdleHook;
	std::vector<std::unique_ptr<CModule>> Modules;

	// Services
	std::deque<std::optional<std::string>> FileAnswers, FolderAnswers;
	std::deque<std::pair<std::optional<COLORREF>, std::vector<COLORREF>>> ColourAnswers;
	bool FailUnscripted = false;
	std::vector<CFileDialogCall> FileCalls;
	DWORD DisplayWidth = 1920, DisplayHeight = 1080, DisplayBpp = 32;
	std::vector<CDrawCall> Draw;
	std::optional<CCursor> Cursor_;
	UINT_PTR NextObject = 0x100;
	std::map<UINT_PTR, CCursor> Cursors;
	std::map<UINT_PTR, int> Bitmaps;
	std::map<UINT_PTR, CBitmapResource> BitmapResources; // of the bitmaps loaded from modules
	std::map<UINT_PTR, CImageList> ImageLists;
	struct CPen
	{
		int Style, Width;
		COLORREF Colour;
	};
	std::map<UINT_PTR, CPen> Pens;
	struct CDc
	{
		UINT_PTR Window;
		int Rop = R2_COPYPEN;
		int BkMode = OPAQUE;
		UINT_PTR Pen = 0;
		UINT_PTR Brush = 0, Font = 0, Bitmap = 0;
		COLORREF TextColour = 0, BkColour = 0xFFFFFF;
		POINT Origin{0, 0};
		bool Paint = false;
	};
	std::map<UINT_PTR, CDc> Dcs;

	// Menus, classes, popups, GDI objects of the window-class-library face
	std::map<UINT_PTR, CMenuModel> Menus;
	std::map<std::string, CWindowClass> Classes;
	std::deque<UINT> PopupAnswers;
	std::vector<CPopupCall> PopupCalls;
	UINT_PTR NextTreeItem = 0x1000;
	std::map<UINT_PTR, CIconRecord> Icons;
	struct CBrush
	{
		COLORREF Colour = 0;
		bool Null = false;
	};
	std::map<UINT_PTR, CBrush> Brushes;
	struct CFont
	{
		std::string Name;
		int Height = 0, Weight = 0;
	};
	std::map<UINT_PTR, CFont> Fonts;
	struct CBitmapBytes
	{
		int Width = 0, Height = 0, Bits = 0;
		std::vector<BYTE> Bytes;
	};
	std::map<UINT_PTR, CBitmapBytes> BitmapBytes;
	std::map<int, UINT_PTR> StockObjects;
	UINT_PTR Active = 0;
	std::function<void(bool)> EventSource;
	// The dialogs of the modal loops running, innermost last (0 for one the screen runs).
	std::vector<UINT_PTR> Modal;
	struct CHand
	{
		std::deque<CHandInput> Input;
		UINT_PTR After = 0, Target = 0; // the windows made from After on; the one it follows
		bool Ready = true;              // the target has read all it was given
	} Hand;
};
// The observer of a window, if any (read under the lock, called after it).
IWindowObserver* observerOf(HWND hwnd);

CModel& model();
using Lock = std::unique_lock<std::recursive_mutex>;
inline Lock lockModel()
{
	return Lock(model().Mutex);
}

inline UINT_PTR key(HWND h)
{
	return reinterpret_cast<UINT_PTR>(h);
}
inline HWND hwndOf(UINT_PTR k)
{
	return reinterpret_cast<HWND>(k);
}
CWindow* find(HWND h);
CWindow* find(UINT_PTR k);

// Creates a window in the model (no message sent); returns it.
CWindow* createWindow(const std::string& kind, const std::string& text, DWORD style, RECT rect, HWND parent, int id,
                      HINSTANCE module);
// The default procedure of each kind of control and of dialogs.
LRESULT controlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT dialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Sends a notification to a control's parent.
void notifyCommand(CWindow* control, UINT code);
void notifyParent(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam);
// Enabled, and so is each window it lies in up to its own window.
bool takesInput(CWindow* w);
// Outside the modal loop running, if one runs: the user's input does not reach it.
bool keptFromInputByModal(CWindow* w);
// A modal loop for its span: while it runs, the user's input goes to its dialog alone (to none of
// the model's windows for a dialog the screen runs itself); what came for the others meanwhile
// is dropped once it ends, not handed to them then.
class CModalInput
{
public:
	explicit CModalInput(HWND dialog);
	~CModalInput();
	CModalInput(const CModalInput&) = delete;
	CModalInput& operator=(const CModalInput&) = delete;
};
// Shown and taking input: what the user does to it reaches it.
bool userCanAct(CWindow* w);
// The outermost dialog that holds a window (itself included) within its own window, or none.
HWND outerDialog(CWindow* w);
// The window's top-left corner in screen coordinates.
POINT screenOrigin(CWindow* w);
const CModuleResources* moduleResources(HINSTANCE h);
// Tree control messages, for controlProc.
LRESULT treeProc(CWindow* w, UINT msg, WPARAM wParam, LPARAM lParam, Lock& l);
// A tree's keys, context menu and label edits, and its label edit's keys; true when handled (the
// result in *result). May unlock l.
bool treeMessages(CWindow* w, UINT msg, WPARAM wParam, LPARAM lParam, Lock& l, LRESULT* result);
// Messages of the scroll bars, spin buttons, sliders, edits' lines, owner-drawn lists and
// trees; true when handled (the result in *result). May unlock l.
bool moreControlMessages(CWindow* w, UINT msg, WPARAM wParam, LPARAM lParam, Lock& l, LRESULT* result);
// Owner-drawn list boxes and buttons paint through their parent.
void paintOwnerDrawn(HWND hwnd);
void writeStderr(const std::string& text);
std::string lowerAscii(std::string s);

// The name a file dialog gives back for one picked or typed: a name without an extension gets the
// dialog's default one, in an open dialog only when the name as typed is no file.
std::string withDefaultExtension(const std::string& path, const std::string& defaultExt, bool save);

// The screen face, while one is open: its pump, run first by each peek and get of a message, and
// its file, folder and colour choosers, asked by a common dialog that has no scripted answer
// (false: no chooser shown; an empty answer: cancelled).
struct CScreenHooks
{
	void (*Pump)() = nullptr;
	bool (*ChooseFile)(const CFileDialogCall& call, std::optional<std::string>& answer) = nullptr;
	bool (*ChooseFolder)(HWND owner, const std::string& title, std::optional<std::string>& answer) = nullptr;
	bool (*ChooseColour)(HWND owner, COLORREF initial, std::optional<COLORREF>& answer) = nullptr;
	// A popup menu shown at a place in screen coordinates until the user picks (its command) or
	// leaves it (0).
	UINT (*TrackPopup)(HMENU menu, UINT flags, POINT at, HWND owner) = nullptr;
	// The width in pixels of a line of text in the font the dialogs are drawn in.
	int (*TextWidth)(const std::string& text) = nullptr;
	// Where a tree row of that depth (0 for a root) shows its text, in the tree's client
	// coordinates: from left to right, the room its column needs for it included.
	void (*TreeTextPlace)(const std::string& text, int depth, int& left, int& right) = nullptr;
	// The room in pixels a check box or radio button draws beside its text (its box and gap).
	int (*CheckRoom)() = nullptr;
};
CScreenHooks& screenHooks();
// A line's width in the dialogs' font: as the screen measures it, else the base unit (the average
// character's width) for each character.
int textWidthInPixels(const std::string& text);

// The frames made while a library was current, in the order they were made; live ones only.
std::vector<CFrameWnd*> framesOf(const AFX_MODULE_STATE* state);
bool isLiveFrame(const CFrameWnd* frame);

} // namespace VXUI

#endif

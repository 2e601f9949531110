// Host stand-in: the host's interface object, holding the scene and the host's services.
#ifndef VX_HOST_INTERFACE_H
#define VX_HOST_INTERFACE_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/class_desc.h"
#include "host/modes.h"
#include "host/mtl.h"
#include "host/named_sel.h"
#include "host/node.h"
#include "host/viewport.h"
#include "ui/windows.h"

constexpr int APP_PLUGCFG_DIR = 9, APP_SCENE_DIR = 1, APP_EXPORT_DIR = 3, APP_MAXROOT_DIR = 21;
constexpr int REDRAW_BEGIN = 1, REDRAW_INTERACTIVE = 2, REDRAW_END = 4, REDRAW_NORMAL = 8;
constexpr DWORD_t APPENDROLL_CLOSED = 0x1;
// Where transforms centre: each sub-object about its own centre, the selection's, the system's.
constexpr int ORIGIN_LOCAL = 0, ORIGIN_SELECTION = 1, ORIGIN_SYSTEM = 2;

// Told the centres and transforms of a modifier's sub-objects.
class VXHOST_API SubObjAxisCallback
{
public:
	virtual ~SubObjAxisCallback() = default;
	virtual void Center(Point3 c, int id) = 0;
	virtual void TM(Matrix3 tm, int id) = 0;
	virtual int Type() { return 0; }
};
constexpr int NOTIFY_BITMAP_CHANGED = 0x13;
constexpr int ROLLUP_CAT_STANDARD = 4000;

class VXHOST_API INodeTab : public Tab<INode*>
{
public:
	// Gives back the temporary references a host list hands out (none in the stand-in).
	void DisposeTemporary() {}
};

class VXHOST_API HitByNameDlgCallback
{
public:
	virtual ~HitByNameDlgCallback() = default;
	virtual const char* dialogTitle() { return ""; }
	virtual const char* buttonText() { return ""; }
	virtual BOOL singleSelect() { return FALSE; }
	virtual BOOL useFilter() { return FALSE; }
	virtual int filter(INode*) { return TRUE; }
	virtual BOOL useProc() { return FALSE; }
	virtual void proc(INodeTab&) {}
};

// A rollup page added to the command panel.
struct CRollupPage
{
	HWND Window;
	std::string Title;
	int TemplateId;
	int Category;
	DWORD_t Flags;
};

class VXHOST_API Interface
{
public:
	Interface();
	virtual ~Interface();

	// Scene
	INode* GetRootNode() { return _Root.get(); }
	INode* GetINodeByName(const char* name);
	INode* CreateObjectNode(Object* obj);
	void DeleteNode(INode* node, BOOL redraw = TRUE, BOOL overrideSlaves = FALSE);
	void ResetScene(); // an empty scene: nodes, materials, selection go
	std::vector<std::unique_ptr<Mtl>>& SceneMaterials() { return _Materials; }
	std::vector<std::unique_ptr<Texmap>>& SceneMaps() { return _Maps; }
	MtlBaseLib& GetMaterialLibrary() { return _Library; }
	MtlBaseLib* GetSceneMtls() { return &_Library; }

	// Selection
	int GetSelNodeCount();
	INode* GetSelNode(int i);
	void SelectNode(INode* node, int clearSel = 1);
	void ClearNodeSelection(BOOL redraw = TRUE);

	// Time
	TimeValue GetTime() { return _Time; }
	void SetTime(TimeValue t, BOOL = TRUE) { _Time = t; }
	int GetFrameRate() { return ::GetFrameRate(); }

	// The scene's ambient and background colours, unclamped; a reset makes them black.
	Point3 GetAmbient(TimeValue t, Interval& valid);
	void SetAmbient(TimeValue, const Point3& c) { _Ambient = c; }
	Point3 GetBackGround(TimeValue t, Interval& valid);
	void SetBackGround(TimeValue, const Point3& c) { _Background = c; }

	// Windows, panels, redraws
	HWND GetMAXHWnd() { return _MainWindow; }
	HWND AddRollupPage(HINSTANCE module, const char* templateName, DLGPROC proc, const char* title, LPARAM param = 0,
	                   DWORD_t flags = 0, int category = ROLLUP_CAT_STANDARD);
	void DeleteRollupPage(HWND page);
	void RollupMouseMessage(HWND page, UINT msg, WPARAM w, LPARAM l);
	const std::vector<CRollupPage>& RollupPages() const { return _Pages; }
	int RollupMouseMessages() const { return _MouseMessages; }
	void RedrawViews(TimeValue t, DWORD_t flags = REDRAW_NORMAL, ReferenceTarget* change = nullptr);
	void ForceCompleteRedraw(BOOL = TRUE) { ++_Redraws; }
	int RedrawCount() const { return _Redraws; }

	// Directories and files
	const char* GetDir(int which);
	void SetDir(int which, const std::string& path);
	const MSTR& GetCurFileName() { return _FileName; }
	const MSTR& GetCurFilePath() { return _FilePath; }
	void SetCurFile(const std::string& path);

	// The select-by-name dialog: the scene's nodes the callback's filter lets through, depth
	// first, picked in a list (one, or several); a test scripts the names picked, or the dialog
	// itself (its templates' ids below). FALSE when cancelled.
	BOOL DoHitByNameDialog(HitByNameDlgCallback* callback);
	static constexpr int HitByNameDialogId = 18512, HitByNameSingleDialogId = 18513, HitByNameListId = 1000;
	void ScriptHitByName(std::vector<std::string> names) { _Picks.push_back(std::move(names)); }

	// Notifications, logged.
	int BroadcastNotification(int code, void* info = nullptr);
	const std::vector<std::pair<int, std::string>>& Notifications() const { return _Notifications; }
	// The flags of every RedrawViews call.
	const std::vector<DWORD_t>& RedrawFlags() const { return _RedrawFlags; }
	// A new scene, and every class's parameters back to their defaults.
	void FileReset();

	// Command modes: setting one exits the old, tells the new of the old (ChangeFG) and enters it.
	CommandMode* GetCommandMode() { return _Modes.empty() ? nullptr : _Modes.back(); }
	void SetCommandMode(CommandMode* m);
	void PushCommandMode(CommandMode* m);
	void PopCommandMode();
	int GetCommandStackSize() const { return int(_Modes.size()); }
	// 1 move, 2 rotate, 3 scale, 4 uniform scale, 5 squash, 6 select; at a sub-object level the
	// open modifier's modes stand for them.
	void SetStdCommandMode(int cid);
	// A mode going away: out of the stack (the select mode takes its place when it was current).
	void DeleteMode(CommandMode* m);
	// The pick mode (id 710) runs the callback's slots; it ends when Pick or RightClick says so.
	void SetPickMode(PickModeCallback* pc);
	void ClearPickMode();
	PickModeCallback* GetCurPickMode();
	// The nearest node the filter accepts that the screen point's ray meets.
	INode* PickNode(HWND hwnd, IPoint2 pt, PickNodeCallback* filter = nullptr);
	// Hands a mouse script to the current mode's mouse procedure; the count of calls made.
	int RunMouseScript(const std::vector<CMouseEvent>& events, HWND hwnd = nullptr);
	// A stroke of the user's hand in the active viewport: its points (world positions, or with
	// screen fractions of the view from its top left, 0 to 1) pressed, dragged and released with
	// the left or right button, keys (virtual-key codes) held through it. World points off the
	// view turn it to look down on them. The viewport sends the stroke to the active command mode;
	// a window that mode opens gets it too, one message a frame, and is closed after it. With no
	// mode of a plug-in on (none, or one of the host's standard modes) it throws a RuntimeError.
	void ViewportStroke(const std::vector<Point3>& points, bool right = false, const std::vector<WPARAM>& keys = {},
	                    bool screen = false);
	// The control of the modify panel's pages with this text (a button's), null when none has it.
	HWND PanelControl(const std::string& text) const;

	// Viewports: one view the tests set; handed out counted.
	ViewExp* GetViewport(HWND hwnd);
	void ReleaseViewport(ViewExp* vpt);
	ViewExp* GetActiveViewport() { return &_View; }
	int ViewportsHeld() const { return _ViewsHeld; }

	// The modify panel: the modifier open in it, its contexts on the selected nodes.
	void OpenModifier(Modifier* m);
	void CloseModifier();
	// Closes the panel when it shows a modifier of the node's stack, which is about to go (the
	// node deleted, its stack collapsed).
	void CloseModifierOf(INode* node);
	Modifier* GetCurEditObject() { return _EditMod; }
	void GetModContexts(ModContextList& list, INodeTab& nodes);
	int GetSubObjectLevel() { return _Level; }
	void SetSubObjectLevel(int level, BOOL force = FALSE);
	void PipeSelLevelChanged() { ++_PipeSelChanges; }
	int PipeSelLevelChanges() const { return _PipeSelChanges; }
	void EnableShowEndResult(BOOL on) { _ShowEndResult = on != 0; }
	BOOL GetShowEndResult() { return _ShowEndResult; }
	BOOL IsRollupPanelOpen(HWND page);
	void SetRollupPanelOpen(HWND page, BOOL open);
	// Sub-object types a modifier listed when it was opened.
	const std::vector<std::string>& SubObjectTypes() const { return _SubTypes; }

	// Prompts, logged: "push", "pop", "replace", "temp <ms>", "remove temp" with their texts.
	void PushPrompt(const char* s);
	void PopPrompt();
	void ReplacePrompt(const char* s);
	void DisplayTempPrompt(const char* s, int msec = 1000);
	void RemoveTempPrompt();
	const std::vector<std::string>& PromptLog() const { return _Prompts; }
	std::string CurrentPrompt() const { return _PromptStack.empty() ? std::string() : _PromptStack.back(); }

	// Transforms
	void LockAxisTripods(BOOL on) { _TripodsLocked = on != 0; }
	BOOL AxisTripodLocked() { return _TripodsLocked; }
	int GetCoordCenter() { return _CoordCenter; }
	void SetCoordCenter(int c) { _CoordCenter = c; }
	// Sub-object i's transform as the open modifier gives it, else the node's.
	Matrix3 GetTransformAxis(INode* node, int subIndex, BOOL* local = nullptr);
	BOOL SelectionFrozen() { return _SelFrozen; }
	void FreezeSelection() { _SelFrozen = true; }
	void ThawSelection() { _SelFrozen = false; }
	// A name no node has: the name, or its stem with the next free two-digit number.
	void MakeNameUnique(MSTR& name);

	// The named-selection box of the toolbar.
	void ClearSubObjectNamedSelSets() { _NamedBox.clear(), _CurNamed.clear(); }
	void AppendSubObjectNamedSelSet(const char* name) { _NamedBox.push_back(name ? name : ""); }
	void SetCurNamedSelSet(const char* name) { _CurNamed = name ? name : ""; }
	void ClearCurNamedSelSet() { _CurNamed.clear(); }
	void NamedSelSetListChanged() { ++_NamedChanges; }
	const std::vector<std::string>& NamedSelBox() const { return _NamedBox; }
	const std::string& CurNamedSelSet() const { return _CurNamed; }
	int NamedSelSetListChanges() const { return _NamedChanges; }

	// The patch clipboard by type (1 vertex, 2 patch, 3 edge); owns what it holds.
	void SetPatchNamedSelClip(PatchNamedSelClip* clip, int type);
	PatchNamedSelClip* GetPatchNamedSelClip(int type);

	// Right-click menus and the delete key.
	RightClickMenuManager* GetRightClickMenuManager() { return &_Menus; }
	void RegisterDeleteUser(EventUser* user);
	void UnRegisterDeleteUser(EventUser* user);
	void PressDeleteKey();

private:
	void clearModes();
	std::vector<CommandMode*> _Modes;
	std::vector<std::unique_ptr<CommandMode>> _StdModes; // 1 to 6
	std::unique_ptr<CommandMode> _PickMode;
	PickModeCallback* _PickCallback = nullptr;
	XFormModes _SubModes;
	ViewExp _View;
	int _ViewsHeld = 0;
	Modifier* _EditMod = nullptr;
	int _Level = 0, _PipeSelChanges = 0;
	bool _ShowEndResult = false, _TripodsLocked = false, _SelFrozen = false;
	int _CoordCenter = ORIGIN_SELECTION;
	std::vector<std::string> _SubTypes, _Prompts, _PromptStack, _NamedBox;
	std::string _CurNamed;
	int _NamedChanges = 0;
	std::map<int, std::unique_ptr<PatchNamedSelClip>> _Clips;
	RightClickMenuManager _Menus;
	std::vector<EventUser*> _DeleteUsers;
	std::vector<DWORD_t> _RedrawFlags;

	std::unique_ptr<INode> _Root;
	std::vector<std::unique_ptr<Mtl>> _Materials;
	std::vector<std::unique_ptr<Texmap>> _Maps;
	MtlBaseLib _Library;
	TimeValue _Time = 0;
	Point3 _Ambient, _Background;
	HWND _MainWindow = nullptr;
	HWND _Panel = nullptr;
	std::vector<CRollupPage> _Pages;
	int _MouseMessages = 0;
	int _Redraws = 0;
	std::vector<std::pair<int, std::string>> _Dirs;
	std::string _FileName, _FilePath;
	std::vector<std::vector<std::string>> _Picks;
	std::vector<std::pair<int, std::string>> _Notifications;
};

// The process's host interface (created on first use).
VXHOST_API Interface* GetCOREInterface();
// The interface script primitives use: always the host's own.
#define MAXScript_interface (GetCOREInterface())

// The user interface's colours by id; an id never set reads black.
class VXHOST_API IColorManager
{
public:
	COLORREF GetColor(int id) const;
	void SetColor(int id, COLORREF c) { _Colors[id] = c; }

private:
	std::map<int, COLORREF> _Colors;
};
VXHOST_API IColorManager* GetColorManager();

#endif

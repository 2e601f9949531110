// Host stand-in: the host's interface object, holding the scene and the host's services.
#ifndef VX_HOST_INTERFACE_H
#define VX_HOST_INTERFACE_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/class_desc.h"
#include "host/mtl.h"
#include "host/node.h"
#include "ui/windows.h"

constexpr int APP_PLUGCFG_DIR = 9, APP_SCENE_DIR = 1, APP_EXPORT_DIR = 3, APP_MAXROOT_DIR = 21;
constexpr int REDRAW_NORMAL = 1, REDRAW_INTERACTIVE = 2;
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
	HWND AddRollupPage(HINSTANCE module, const char* templateName, DLGPROC proc, const char* title,
					   LPARAM param = 0, DWORD_t flags = 0, int category = ROLLUP_CAT_STANDARD);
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

	// The select-by-name dialog: the test scripts the names picked; unscripted, it is cancelled.
	BOOL DoHitByNameDialog(HitByNameDlgCallback* callback);
	void ScriptHitByName(std::vector<std::string> names) { _Picks.push_back(std::move(names)); }

	// Notifications, logged.
	int BroadcastNotification(int code, void* info = nullptr);
	const std::vector<std::pair<int, std::string>>& Notifications() const { return _Notifications; }

private:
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

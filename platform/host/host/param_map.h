// Host stand-in: parameter maps (a block's rollup page whose controls and parameters follow each
// other), the material editor's rollup host, the automatic dialogs of class descriptors, and the
// post-load step that turns a block of an older version into the current one.
#ifndef VX_HOST_PARAM_MAP_H
#define VX_HOST_PARAM_MAP_H

#include <functional>
#include <string>
#include <vector>

#include "host/class_desc.h"
#include "host/mtl.h"

class IParamMap2;

// A plug-in's own handling of a map's page, after the map's.
class VXHOST_API ParamMap2UserDlgProc
{
public:
	virtual ~ParamMap2UserDlgProc() = default;
	virtual INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND page, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
	// Called when the map is destroyed.
	virtual void DeleteThis() {}
	virtual void Update(TimeValue) {}
};

// A rollup page bound to a block through its description's controls: a user's change sets the
// parameter at the map's time, a parameter's change refreshes its control.
class VXHOST_API IParamMap2
{
public:
	virtual ~IParamMap2() = default;
	virtual IParamBlock2* GetParamBlock() = 0;
	// Binds another block of the same description; the controls show its values.
	virtual void SetParamBlock(IParamBlock2* pb) = 0;
	virtual HWND GetHWnd() = 0;
	// Refreshes every control, or the controls of one parameter.
	virtual void Invalidate() = 0;
	virtual void Invalidate(ParamID id, int tabIndex = 0) = 0;
	virtual void SetUserDlgProc(ParamMap2UserDlgProc* proc) = 0;
	virtual ParamMap2UserDlgProc* GetUserDlgProc() = 0;
	// Enables or disables a parameter's controls.
	virtual void Enable(ParamID id, BOOL on) = 0;
	virtual TimeValue GetTime() = 0;
};

// The material editor's side of a map's dialogs: its rollup pages and time.
class VXHOST_API IMtlParams
{
public:
	IMtlParams();
	virtual ~IMtlParams();
	IMtlParams(const IMtlParams&) = delete;
	IMtlParams& operator=(const IMtlParams&) = delete;
	virtual TimeValue GetTime() { return Time; }
	virtual HWND AddRollupPage(HINSTANCE module, const char* templateName, DLGPROC proc, const char* title,
	                           LPARAM param = 0, DWORD_t flags = 0, int category = 4000);
	virtual void DeleteRollupPage(HWND page);
	// A map tells the editor it changed (its sample is redrawn).
	virtual void MtlChanged() { ++Changes; }
	HWND Panel() const { return _Panel; }
	struct CPage
	{
		HWND Window;
		std::string Title;
	};
	const std::vector<CPage>& Pages() const { return _Pages; }
	TimeValue Time = 0;
	int Changes = 0;

private:
	HWND _Panel;
	std::vector<CPage> _Pages;
};

// Maps on the command panel (modifiers, utilities) and in the material editor. The map belongs to
// the caller, who destroys it with the matching call; destroying takes the page away.
VXHOST_API IParamMap2* CreateCPParamMap2(IParamBlock2* pb, Interface* ip, HINSTANCE module, int dialogId,
                                         const char* title, DWORD_t flags, ParamMap2UserDlgProc* proc = nullptr,
                                         HWND oldRollup = nullptr, int category = 4000);
VXHOST_API void DestroyCPParamMap2(IParamMap2* map);
VXHOST_API IParamMap2* CreateMParamMap2(IParamBlock2* pb, IMtlParams* ip, HINSTANCE module, HWND mtlEditor,
                                        int dialogId, const char* title, DWORD_t flags,
                                        ParamMap2UserDlgProc* proc = nullptr);
VXHOST_API void DestroyMParamMap2(IParamMap2* map);

// The map browser a map button opens: the map the (scripted) user picks, or null for none
// picked. Unscripted, a click picks nothing.
using MapBrowserScript = std::function<Texmap*(IParamMap2* map, ParamID id)>;
VXHOST_API void scriptMapBrowser(MapBrowserScript script);

// The automatic material-editor dialogs of one map: one parameter map per P_AUTO_UI block.
class VXHOST_API IAutoMParamDlg : public ParamDlg
{
public:
	IAutoMParamDlg(ReferenceTarget* thing, IMtlParams* ip) : _Thing(thing), _Ip(ip) {}
	~IAutoMParamDlg() override;
	ReferenceTarget* GetThing() { return _Thing; }
	// Shows another map of the same class: each page binds its block.
	void SetThing(ReferenceTarget* thing);
	void SetTime(TimeValue t);
	void ReloadDialog();
	int NumDlgs() const { return int(_Maps.size()); }
	IParamMap2* GetMap(int i) { return i >= 0 && size_t(i) < _Maps.size() ? _Maps[size_t(i)] : nullptr; }
	void AddMap(IParamMap2* map) { _Maps.push_back(map); }

private:
	ReferenceTarget* _Thing;
	IMtlParams* _Ip;
	std::vector<IParamMap2*> _Maps;
};

// Post-load step: when the target holds, at refNum, an older block whose version is one of
// versions, its values move into the target's current block of pbdesc (made if missing) by the
// version's parameter ids, and the older block is deleted.
class VXHOST_API ParamBlock2PLCB : public PostLoadCallback
{
public:
	ParamBlock2PLCB(ParamVersionDesc* versions, int count, ParamBlockDesc2* pbdesc, ReferenceTarget* targ, int refNum)
	    : _Versions(versions), _Count(count), _Desc(pbdesc), _Target(targ), _Ref(refNum)
	{
	}
	void proc(ILoad* iload) override;
	int Priority() override { return 0; }

private:
	ParamVersionDesc* _Versions;
	int _Count;
	ParamBlockDesc2* _Desc;
	ReferenceTarget* _Target;
	int _Ref;
};

#endif

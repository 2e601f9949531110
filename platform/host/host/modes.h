// Host stand-in: command modes, mouse callbacks, pick modes, right-click menus and the delete key.
#ifndef VX_HOST_MODES_H
#define VX_HOST_MODES_H

#include <string>
#include <vector>

#include "host/max_types.h"
#include "ui/windows.h"

class Interface;
using IObjParam = Interface;
class INode;
class ViewExp;
class Animatable;
class Modifier;

// Mouse messages and flags.
constexpr int MOUSE_ABORT = 0, MOUSE_POINT = 1, MOUSE_MOVE = 2, MOUSE_DBLCLICK = 3, MOUSE_INIT = 4, MOUSE_UNINIT = 5,
              MOUSE_FREEMOVE = 6, MOUSE_KEYBOARD = 7, MOUSE_PROPCLICK = 8;
constexpr int MOUSE_SHIFT = 0x1, MOUSE_CTRL = 0x2, MOUSE_ALT = 0x4, MOUSE_LBUTTON = 0x8, MOUSE_MBUTTON = 0x10,
              MOUSE_RBUTTON = 0x20;

class VXHOST_API MouseCallBack
{
public:
	virtual ~MouseCallBack() = default;
	// FALSE ends the gesture.
	virtual int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) = 0;
};

class VXHOST_API ChangeForegroundCallback
{
public:
	virtual ~ChangeForegroundCallback() = default;
	virtual BOOL IsValid() { return _Valid; }
	virtual void Invalidate() { _Valid = false; }
	virtual void Validate() { _Valid = true; }

private:
	bool _Valid = true;
};
// The foreground callback of a mode whose node display does not change.
class VXHOST_API ChangeFGObject : public ChangeForegroundCallback
{
};

// Mode classes and the standard modes' ids.
constexpr int VIEWPORT_COMMAND = 1, MOVE_COMMAND = 2, ROTATE_COMMAND = 3, SCALE_COMMAND = 4, USCALE_COMMAND = 5,
              SQUASH_COMMAND = 6, SELECT_COMMAND = 7, HIERARCHY_COMMAND = 8, CREATE_COMMAND = 9, MODIFY_COMMAND = 10,
              MOTION_COMMAND = 11, ANIMATION_COMMAND = 12, CAMERA_COMMAND = 13, NULL_COMMAND = 14, DISPLAY_COMMAND = 15,
              SPOTLIGHT_COMMAND = 16, PICK_COMMAND = 17;
constexpr int CID_OBJMOVE = 1, CID_OBJROTATE = 2, CID_OBJSCALE = 3, CID_OBJUSCALE = 4, CID_OBJSQUASH = 5,
              CID_OBJSELECT = 6, CID_STDPICK = 710;

class VXHOST_API CommandMode
{
public:
	virtual ~CommandMode() = default;
	virtual int Class() = 0;
	virtual int SuperClass() { return 0; }
	virtual int ID() = 0;
	virtual MouseCallBack* MouseProc(int* numPoints) = 0;
	virtual ChangeForegroundCallback* ChangeFGProc() = 0;
	virtual BOOL ChangeFG(CommandMode* oldMode) = 0;
	virtual void EnterMode() = 0;
	virtual void ExitMode() = 0;
};

class VXHOST_API PickNodeCallback
{
public:
	virtual ~PickNodeCallback() = default;
	virtual BOOL Filter(INode* node) = 0;
};

// A pick mode's callbacks, in the host's slot order.
class VXHOST_API PickModeCallback
{
public:
	virtual ~PickModeCallback() = default;
	virtual void* GetInterface(ULONG) { return nullptr; }
	virtual BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp* vpt, IPoint2 m, int flags) = 0;
	// TRUE ends the pick mode.
	virtual BOOL Pick(IObjParam* ip, ViewExp* vpt) = 0;
	virtual BOOL PickAnimatable(Animatable*) { return TRUE; }
	// TRUE ends the pick mode.
	virtual BOOL RightClick(IObjParam*, ViewExp*) { return TRUE; }
	virtual void EnterMode(IObjParam*) {}
	virtual void ExitMode(IObjParam*) {}
	virtual HCURSOR GetDefCursor(IObjParam*) { return nullptr; }
	virtual HCURSOR GetHitCursor(IObjParam*) { return nullptr; }
	virtual PickNodeCallback* GetFilter() { return nullptr; }
	virtual BOOL AllowMultiSelect() { return FALSE; }
};

// The transform and select modes a modifier hands out while a sub-object level is active.
class VXHOST_API XFormModes
{
public:
	XFormModes() = default;
	XFormModes(CommandMode* move, CommandMode* rotate, CommandMode* uscale, CommandMode* nuscale, CommandMode* squash,
	           CommandMode* select)
	    : move(move), rotate(rotate), uscale(uscale), nuscale(nuscale), squash(squash), select(select)
	{
	}
	CommandMode *move = nullptr, *rotate = nullptr, *uscale = nullptr, *nuscale = nullptr, *squash = nullptr,
	            *select = nullptr;
};

// The host's sub-object modes of a modifier: they record what the mouse does (tests call the
// modifier's Move, Rotate and Scale themselves); the select mode hit-tests and selects.
class VXHOST_API ModBoxCMode : public CommandMode, public MouseCallBack
{
public:
	ModBoxCMode(int cls, int id, Modifier* mod, IObjParam* ip) : Mod(mod), Ip(ip), _Class(cls), _Id(id) {}
	int Class() override { return _Class; }
	int ID() override { return _Id; }
	MouseCallBack* MouseProc(int* numPoints) override
	{
		if (numPoints)
			*numPoints = 2;
		return this;
	}
	ChangeForegroundCallback* ChangeFGProc() override { return &_FG; }
	BOOL ChangeFG(CommandMode*) override { return FALSE; }
	void EnterMode() override { ++Entered; }
	void ExitMode() override { ++Exited; }
	int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override;
	Modifier* Mod;
	IObjParam* Ip;
	int Entered = 0, Exited = 0;
	// What the mouse did: "msg point flags x y".
	std::vector<std::string> Events;

protected:
	IPoint2 _Press; // where the gesture began

private:
	int _Class, _Id;
	ChangeFGObject _FG;
};
class VXHOST_API MoveModBoxCMode : public ModBoxCMode
{
public:
	MoveModBoxCMode(Modifier* m, IObjParam* ip) : ModBoxCMode(MOVE_COMMAND, CID_OBJMOVE, m, ip) {}
};
class VXHOST_API RotateModBoxCMode : public ModBoxCMode
{
public:
	RotateModBoxCMode(Modifier* m, IObjParam* ip) : ModBoxCMode(ROTATE_COMMAND, CID_OBJROTATE, m, ip) {}
};
class VXHOST_API UScaleModBoxCMode : public ModBoxCMode
{
public:
	UScaleModBoxCMode(Modifier* m, IObjParam* ip) : ModBoxCMode(USCALE_COMMAND, CID_OBJUSCALE, m, ip) {}
};
class VXHOST_API NUScaleModBoxCMode : public ModBoxCMode
{
public:
	NUScaleModBoxCMode(Modifier* m, IObjParam* ip) : ModBoxCMode(SCALE_COMMAND, CID_OBJSCALE, m, ip) {}
};
class VXHOST_API SquashModBoxCMode : public ModBoxCMode
{
public:
	SquashModBoxCMode(Modifier* m, IObjParam* ip) : ModBoxCMode(SQUASH_COMMAND, CID_OBJSQUASH, m, ip) {}
};
// Clicks hit-test the modifier at its sub-object level and select the closest hit; a drag selects
// every hit of its box.
class VXHOST_API SelectModBoxCMode : public ModBoxCMode
{
public:
	SelectModBoxCMode(Modifier* m, IObjParam* ip) : ModBoxCMode(SELECT_COMMAND, CID_OBJSELECT, m, ip) {}
	int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override;
};

// The host's selection processor around a command mode's mouse procedure: a press over the
// selection hands the gesture to that procedure, any other press selects (a click the closest
// hit, a drag the hits of its box, Ctrl keeping the selection) and ends the gesture at its
// release. Over the selection the cursor is the transform cursor.
class VXHOST_API SelectionProcessor : public MouseCallBack
{
public:
	SelectionProcessor(MouseCallBack* mc, IObjParam* ip) : _Proc(mc), _Ip(ip) {}
	int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override;
	virtual HCURSOR GetTransformCursor() = 0;
	// Logs the hits at the point (type HITTYPE_POINT) or in the box of two points (HITTYPE_BOX)
	// into the viewport's sub-object hit list; flags take SUBHIT_SELONLY and the like.
	virtual void HitTest(HWND hwnd, ViewExp* vpt, IPoint2* p, int type, int flags) = 0;
	// Selects the first logged hit (all: every logged hit), clearing the rest unless kept.
	virtual void Select(ViewExp* vpt, BOOL all, BOOL keep) = 0;
	virtual void ClearSelection() = 0;
	// Whether the gesture under way went to the mouse procedure.
	bool Forwarding() const { return _Forwarding; }

protected:
	bool overSelection(HWND hwnd, IPoint2 m);
	MouseCallBack* _Proc;
	IObjParam* _Ip;

private:
	bool _Forwarding = false;
	IPoint2 _Press;
};
// A selection processor for a modifier's sub-objects: the modifier's hit test over its contexts,
// its SelectSubComponent and ClearSelection at the current sub-object level.
class VXHOST_API GenModSelectionProcessor : public SelectionProcessor
{
public:
	GenModSelectionProcessor(MouseCallBack* mc, Modifier* mod, IObjParam* ip) : SelectionProcessor(mc, ip), _Mod(mod) {}
	void HitTest(HWND hwnd, ViewExp* vpt, IPoint2* p, int type, int flags) override;
	void Select(ViewExp* vpt, BOOL all, BOOL keep) override;
	void ClearSelection() override;

private:
	Modifier* _Mod;
};

// A mouse event of a script: a press, drags and a release make a gesture.
struct CMouseEvent
{
	enum EKind
	{
		Press,
		Drag,
		Release,
		Move, // no button
		RightClick
	} Kind;
	IPoint2 Point;
	int Flags = 0; // MOUSE_CTRL and the like; the left button is added while it is down
};

// Right-click menus.
class RightClickMenuManager;
class VXHOST_API RightClickMenu
{
public:
	virtual ~RightClickMenu() = default;
	virtual void Init(RightClickMenuManager* manager, HWND hWnd, IPoint2 m) = 0;
	virtual void Selected(UINT id) = 0;
};
constexpr DWORD_t MF_SEPARATOR_ITEM = 0x800, MF_CHECKED_ITEM = 0x8;
class VXHOST_API RightClickMenuManager
{
public:
	void Register(RightClickMenu* menu);
	void Unregister(RightClickMenu* menu);
	int AddMenu(RightClickMenu* menu, UINT flags, UINT id, const char* text);
	struct CItem
	{
		RightClickMenu* Menu;
		UINT Flags, Id;
		std::string Text;
	};
	// The items the registered menus added for the last right click.
	const std::vector<CItem>& Items() const { return _Items; }
	// A right click: every registered menu adds its items; then the item of that id (0: none) is chosen.
	bool Click(HWND hwnd, IPoint2 m, UINT chooseId);
	int NumMenus() const { return int(_Menus.size()); }

private:
	std::vector<RightClickMenu*> _Menus;
	std::vector<CItem> _Items;
};

// Told of the delete key.
class VXHOST_API EventUser
{
public:
	virtual ~EventUser() = default;
	virtual void Notify() = 0;
};

// A sub-object type of a modifier, as the modify panel lists them.
class VXHOST_API ISubObjType
{
public:
	virtual ~ISubObjType() = default;
	virtual MSTR GetName() = 0;
};
class VXHOST_API GenSubObjType : public ISubObjType
{
public:
	GenSubObjType(const char* name, const char* images, int index)
	    : Name(name ? name : ""), Images(images ? images : ""), Index(index)
	{
	}
	explicit GenSubObjType(int index) : Images("SubObjectIcons"), Index(index) {}
	MSTR GetName() override { return Name; }
	void SetName(const char* n) { Name = n ? n : ""; }
	std::string Name, Images;
	int Index;
};

#endif

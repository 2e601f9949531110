// Shared fixture of the window-class-library face tests: a library with a frame's menu, tool bar
// and icon, and the dialogs the tests open, made current for each test.
#ifndef VX_UI_FRAMEWORK_FIXTURE_H
#define VX_UI_FRAMEWORK_FIXTURE_H

#include <gtest/gtest.h>

#include <optional>

#include "ui/framework.h"
#include "win/message_box.h"

namespace FWTEST
{

// Gives each test a registered resource module, a current module state, an application object and
// a message box handler that records its calls. The enums name the ids, frameworkResources()
// builds the templates that carry them, and SetUp registers the result before it makes the state
// and then the application. Tests create their windows from these ids, often repeating control ids
// as bare numbers, so a changed id or control has to be matched there.
enum : int
{
	MainMenu = 1065,
	PopupMenu = 1055,
	MainToolBar = 1069,
	AppIcon = 1074,
	ValueDialog =
	    1071, // edits: 1054 float, 1055 int, 1056 unsigned, 1057 text; check 1058; radios 1060-1062; combo 1063
	ToolDialog = 1004, // a modeless tool window with an edit 1031 and a button 1029
	SlotDialog = 1000, // a child, hidden until shown
	HostDialog = 1090, // hosts the property sheet
	Page0 = 1091,
	Page1 = 1095,
	Page2 = 1096,
	Page3 = 1098,
	ControlsDialog = 1146 // sliders, spin, scroll bar, owner-drawn lists, tree, buttons, multi-line edit
};

enum : UINT
{
	CmdOpen = 32824,
	// An inclusive range served by one ranged handler, which finds the camera by subtracting the
	// first id: 32915 - 32914 gives camera 1. The ids must stay contiguous.
	CmdCameraFirst = 32914,
	CmdCameraLast = 32921,
	CmdFog = 32863,
	CmdAbout = 57664,
	CmdViewOnly = 32871,
	CmdAppOnly = 32872,
	// Stays out of the message maps on purpose: the update pass greys a menu item that nobody
	// handles.
	CmdNoHandler = 32873,
	StrFx = 32876, // a string id that is also a command id
	PopupA = 32810,
	PopupB = 32811
};

inline VXUI::CModuleResources frameworkResources()
{
	using namespace VXUI;
	CModuleResources r;
	r.Name = "ui_framework_test";
	r.Path = "/opt/vyx/viewer/ui_framework_test.so";
	r.Version = std::array<WORD, 4>{1, 0, 0, 103};
	r.Strings = {{AFX_IDS_APP_TITLE, "Vyx model inspector"}, {StrFx, "FX"}, {59137, "CAP"}};
	r.Icons = {AppIcon};
	// Tests reach these by position, so order matters. Camera is popup 1, and in File the empty
	// entry takes position 1, which makes Fog item 2.
	r.Menus.push_back(CMenuTemplate{
	    MainMenu,
	    {{"&File", 0, 0, {{"&Open...", CmdOpen}, {"", 0}, {"&Fog", CmdFog}}},
	     {"&Camera", 0, 0, {{"Camera 1", CmdCameraFirst}, {"Camera 2", CmdCameraFirst + 1}}},
	     {"&View", 0, 0, {{"View only", CmdViewOnly}, {"App only", CmdAppOnly}, {"None", CmdNoHandler}}}}});
	// The single untitled entry is only a holder: the popup to track is its submenu 0. PopupB
	// starts greyed, so a scripted choice of it is refused.
	r.Menus.push_back(CMenuTemplate{PopupMenu, {{"", 0, 0, {{"First", PopupA}, {"Second", PopupB, MF_GRAYED}}}}});
	// The 0 is a separator but still takes an index, so the cameras are buttons 0 to 2 and Fog is
	// button 4, not 3.
	r.ToolBars.push_back(
	    CToolBarTemplate{MainToolBar, 16, 15, {CmdCameraFirst, CmdCameraFirst + 1, CmdCameraFirst + 2, 0, CmdFog}});
	const DWORD popup = WS_POPUP | WS_CAPTION | WS_SYSMENU;
	// WS_GROUP on 1060 opens the radio group and on 1063 closes it, so the order of the controls
	// counts. Data exchange on 1060 then sees three buttons numbered from 0: a value of 2 checks
	// 1062.
	r.Dialogs.push_back(CDialogTemplate{ValueDialog,
	                                    "Set value",
	                                    popup | DS_MODALFRAME,
	                                    180,
	                                    120,
	                                    "MS Sans Serif",
	                                    8,
	                                    {{IDOK, KindButton, "OK", BS_DEFPUSHBUTTON, 120, 6, 50, 14},
	                                     {IDCANCEL, KindButton, "Cancel", BS_PUSHBUTTON, 120, 24, 50, 14},
	                                     {1054, KindEdit, "", ES_AUTOHSCROLL, 6, 6, 60, 12},
	                                     {1055, KindEdit, "", ES_AUTOHSCROLL, 6, 22, 60, 12},
	                                     {1056, KindEdit, "", ES_AUTOHSCROLL, 6, 38, 60, 12},
	                                     {1057, KindEdit, "", ES_AUTOHSCROLL, 6, 54, 60, 12},
	                                     {1058, KindButton, "Loop", BS_AUTOCHECKBOX, 6, 70, 60, 10},
	                                     {1060, KindButton, "A", BS_AUTORADIOBUTTON | WS_GROUP, 6, 82, 20, 10},
	                                     {1061, KindButton, "B", BS_AUTORADIOBUTTON, 30, 82, 20, 10},
	                                     {1062, KindButton, "C", BS_AUTORADIOBUTTON, 54, 82, 20, 10},
	                                     {1063, KindComboBox, "", CBS_DROPDOWNLIST | WS_GROUP, 6, 96, 60, 40}}});
	r.Dialogs.push_back(CDialogTemplate{ToolDialog,
	                                    "Animation",
	                                    popup | WS_VISIBLE,
	                                    200,
	                                    80,
	                                    "MS Sans Serif",
	                                    8,
	                                    {{1031, KindEdit, "0", ES_AUTOHSCROLL, 6, 6, 60, 12},
	                                     {1029, KindButton, "Start", BS_PUSHBUTTON, 6, 24, 50, 14}}});
	// Without WS_VISIBLE it stays hidden after Create. The height of 40 is in dialog units and
	// must be converted before it is compared with pixels.
	r.Dialogs.push_back(CDialogTemplate{
	    SlotDialog, "", WS_CHILD, 300, 40, "MS Sans Serif", 8, {{1023, KindEdit, "", ES_AUTOHSCROLL, 6, 6, 40, 12}}});
	r.Dialogs.push_back(CDialogTemplate{HostDialog,
	                                    "Vegetable",
	                                    popup | WS_VISIBLE,
	                                    800,
	                                    400,
	                                    "MS Sans Serif",
	                                    8,
	                                    {{1200, KindListBox, "", LBS_NOTIFY, 6, 6, 140, 300}}});
	// The caption of a page becomes the label of its tab in the sheet. The pages can share control
	// id 1228 because ids are looked up within one dialog.
	for (int page : {int(Page0), int(Page1), int(Page2), int(Page3)})
		r.Dialogs.push_back(CDialogTemplate{page,
		                                    page == Page0 ? "Aspect" : "Page",
		                                    WS_CHILD | WS_CAPTION,
		                                    600,
		                                    330,
		                                    "MS Sans Serif",
		                                    8,
		                                    {{1228, KindButton, "Enabled", BS_AUTOCHECKBOX, 6, 6, 60, 10}}});
	// The spin control has no UDS_AUTOBUDDY, so its edit has to be set as buddy in code. List 1237
	// lacks LBS_HASSTRINGS, which in Win32 means it holds item data and leaves the sorting
	// comparison to its owner.
	r.Dialogs.push_back(
	    CDialogTemplate{ControlsDialog,
	                    "Controls",
	                    popup | WS_VISIBLE,
	                    400,
	                    300,
	                    "MS Sans Serif",
	                    8,
	                    {{1198, KindTrackbar, "", 0, 6, 6, 100, 14},
	                     {1199, KindTrackbar, "", TBS_VERT, 110, 6, 14, 100},
	                     {1023, KindEdit, "0", ES_AUTOHSCROLL, 6, 30, 40, 12},
	                     {1024, KindUpDown, "", UDS_SETBUDDYINT, 46, 30, 10, 12},
	                     {1002, KindScrollBar, "", SBS_HORZ, 6, 50, 100, 10},
	                     {1411, KindListBox, "", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY, 130, 6, 80, 100},
	                     {1237, KindListBox, "", LBS_OWNERDRAWVARIABLE | LBS_SORT | LBS_MULTICOLUMN, 220, 6, 80, 100},
	                     {1021, KindTree, "", TVS_HASBUTTONS | TVS_EDITLABELS | TVS_SHOWSELALWAYS, 6, 120, 120, 100},
	                     {1026, KindButton, "<<", BS_PUSHBUTTON, 6, 230, 20, 14},
	                     {1402, KindButton, "", BS_OWNERDRAW, 30, 230, 20, 14},
	                     {1412, KindEdit, "", ES_MULTILINE | ES_WANTRETURN, 60, 230, 60, 24},
	                     {1172, KindButton, "place", BS_GROUPBOX, 130, 120, 60, 40, true},
	                     {1347, KindStatic, "colour", SS_LEFT, 200, 120, 60, 10}}});
	return r;
}

// A library's application object, as the viewer makes one.
class CTestApp : public CWinApp
{
public:
	// With no name passed, message boxes take their caption from the AFX_IDS_APP_TITLE string of
	// the module.
	CTestApp() : CWinApp(nullptr) {}
	void OnAppOnly() { ++AppCommands; }
	int AppCommands = 0;
	// The map itself is defined in framework_test.cpp; a second definition in another source of
	// the same program would clash at link time.
	DECLARE_MESSAGE_MAP()
};

class FrameworkTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// GoogleTest builds a new fixture object per test, but the window model is shared by the
		// process and has to be cleared by hand.
		VXUI::reset();
		Module = AfxRegisterModuleResources(frameworkResources());
		// Must come before the application, which attaches itself to whichever module state is
		// current when it is constructed.
		State.emplace(AfxGetStaticModuleState());
		App.emplace();
		Old = VXWIN::setMessageBoxHandler(&Boxes);
	}
	void TearDown() override
	{
		VXWIN::setMessageBoxHandler(Old);
		VXUI::reset();
		VXUI::deleteTempObjects();
		// The reverse of SetUp: the application goes while its module state is still current.
		App.reset();
		State.reset();
	}
	HINSTANCE Module = nullptr;
	// Optional so that a test can leave the library's scope early with reset() and enter it again
	// with emplace().
	std::optional<AFX_MAINTAIN_STATE2> State;
	std::optional<CTestApp> App;
	// Installed by plain pointer, so TearDown has to put the old handler back before this member
	// is destroyed.
	VXWIN::CScriptedMessageBoxes Boxes;
	VXWIN::IMessageBoxHandler* Old = nullptr;
};

} // namespace FWTEST

#endif

// Shared fixture of the window stand-in tests: a library with the templates the tests open.
#ifndef VX_UI_FIXTURE_H
#define VX_UI_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/host_controls.h"
#include "ui/model.h"
#include "ui/windows.h"

namespace UITEST
{

// Tests open dialogs by these ids, which must match the templates registered in testResources.
constexpr int DetachDialog = 109;
constexpr int PanelDialog = 101;
constexpr int ControlsDialog = 300;
constexpr int HostDialog = 301;
constexpr int TallDialog = 302;

// Builds a fresh description on each call, and SetUp registers it for each test. Cursor and bitmap
// tables stay empty on purpose of the tests that load arbitrary ids: filling them would make ids
// outside the tables fail to load.
inline VXUI::CModuleResources testResources()
{
	using namespace VXUI;
	CModuleResources r;
	r.Name = "ui_test_plugin";
	r.Path = "/opt/vyx/plugins/ui_test_plugin.so";
	r.Version = std::array<WORD, 4>{0, 10, 0, 0};
	// Tests depend on these entries: string 7 is longer than the ten-byte buffer used for the cut,
	// and id 1 must stay absent because it serves as the missing string.
	r.Strings = {{40032, "Vyx Edit"}, {4, "Parameters"}, {7, "0123456789ABCDEF"}};
	// A control row gives id, kind, text and style, then position and size. The label has id -1,
	// so it cannot be looked up by an id of its own.
	r.Dialogs.push_back(CDialogTemplate{DetachDialog,
	                                    "Detach",
	                                    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
	                                    165,
	                                    65,
	                                    "MS Sans Serif",
	                                    8,
	                                    {{IDOK, KindButton, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 101, 30, 50, 14},
	                                     {IDCANCEL, KindButton, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 101, 46, 50, 14},
	                                     {1055, KindEdit, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 51, 8, 101, 12},
	                                     {-1, KindStatic, "Detach as:", SS_LEFT, 11, 10, 36, 8}}});
	// A child-style panel without a caption. Tests also create it with no parent when they just
	// need some window to draw in or to own a message box.
	r.Dialogs.push_back(CDialogTemplate{PanelDialog,
	                                    "",
	                                    WS_CHILD,
	                                    108,
	                                    60,
	                                    "MS Sans Serif",
	                                    8,
	                                    {{1000, KindButton, "Export", BS_PUSHBUTTON, 4, 4, 50, 14},
	                                     {1001, KindEdit, "", ES_AUTOHSCROLL, 4, 20, 50, 12},
	                                     {1002, KindStatic, "Label", SS_LEFT, 4, 36, 50, 8}}});
	// WS_GROUP starts a new radio group, so 20 to 22 belong together and 23 stands apart. Lists 30
	// and 31 differ in LBS_SORT, which decides whether added items are reordered. The controls
	// share one origin and overlap, so they are told apart by id and not by position.
	r.Dialogs.push_back(CDialogTemplate{ControlsDialog,
	                                    "Controls",
	                                    WS_POPUP | WS_CAPTION,
	                                    200,
	                                    200,
	                                    "MS Sans Serif",
	                                    8,
	                                    {{10, KindButton, "Two", BS_AUTOCHECKBOX, 0, 0, 10, 10},
	                                     {11, KindButton, "Three", BS_AUTO3STATE, 0, 0, 10, 10},
	                                     {20, KindButton, "R1", BS_AUTORADIOBUTTON | WS_GROUP, 0, 0, 10, 10},
	                                     {21, KindButton, "R2", BS_AUTORADIOBUTTON, 0, 0, 10, 10},
	                                     {22, KindButton, "R3", BS_AUTORADIOBUTTON, 0, 0, 10, 10},
	                                     {23, KindButton, "S1", BS_AUTORADIOBUTTON | WS_GROUP, 0, 0, 10, 10},
	                                     {30, KindListBox, "", LBS_SORT | LBS_NOTIFY, 0, 0, 10, 10},
	                                     {31, KindListBox, "", LBS_NOTIFY, 0, 0, 10, 10},
	                                     {32, KindComboBox, "", CBS_DROPDOWNLIST, 0, 0, 10, 60},
	                                     {33, KindTab, "", 0, 0, 0, 10, 10},
	                                     {34, KindTrackbar, "", 0, 0, 0, 10, 10},
	                                     {35, KindProgress, "", 0, 0, 0, 10, 10},
	                                     {36, KindEdit, "", ES_MULTILINE | ES_WANTRETURN, 0, 0, 10, 10},
	                                     {37, KindButton, "Hidden", BS_PUSHBUTTON, 0, 0, 10, 10, true},
	                                     {38, KindButton, "Disabled", BS_PUSHBUTTON | WS_DISABLED, 0, 0, 10, 10},
	                                     {39, KindComboBox, "", CBS_DROPDOWN | CBS_SORT, 0, 0, 10, 10},
	                                     {24, KindEdit, "", ES_AUTOHSCROLL, 0, 0, 10, 10}}});
	// The two colour swatches are alike except for their ids, so code that handles them has to go
	// by id and not by kind.
	r.Dialogs.push_back(CDialogTemplate{HostDialog,
	                                    "Host controls",
	                                    WS_CHILD,
	                                    108,
	                                    100,
	                                    "MS Sans Serif",
	                                    8,
	                                    {{40, KindSpinner, "", 0, 0, 0, 10, 10},
	                                     {41, KindEdit, "", 0, 0, 0, 10, 10},
	                                     {42, KindCustButton, "Paint", 0, 0, 0, 10, 10},
	                                     {43, KindCustEdit, "", 0, 0, 0, 10, 10},
	                                     {44, KindToolbar, "", 0, 0, 0, 10, 10},
	                                     {1457, KindColorSwatch, "", 0, 0, 0, 10, 10},
	                                     {1458, KindColorSwatch, "", 0, 0, 0, 10, 10}}});
	// Larger than a small screen, its first control a list larger still, under a label.
	r.Dialogs.push_back(
	    CDialogTemplate{TallDialog,
	                    "Tall",
	                    WS_POPUP | WS_CAPTION,
	                    520,
	                    440,
	                    "MS Sans Serif",
	                    8,
	                    {{-1, KindStatic, "Pools:", SS_LEFT, 4, 4, 60, 8},
	                     {50, KindListBox, "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 4, 14, 500, 400},
	                     {IDOK, KindButton, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 460, 420, 50, 14}}});
	return r;
}

// A message as a procedure received it.
struct CReceived
{
	// A plain handle: its window may already be destroyed when a test reads the record.
	HWND Hwnd;
	UINT Msg;
	WPARAM W;
	// Stored as a number. Where a message passes a pointer here, what it points to may be gone
	// after the message returns, so do not follow it later.
	LPARAM L;
};

// Messages received by the recording procedures of the current test.
inline std::vector<CReceived>& received()
{
	// One list shared by every source file that includes this header, as the function is inline.
	// It lives as long as the program, which is why SetUp must clear it.
	static std::vector<CReceived> r;
	return r;
}

// Returns copies in order of arrival. Messages received later do not show up in a result already
// taken.
inline std::vector<CReceived> receivedOf(UINT msg)
{
	std::vector<CReceived> r;
	for (const CReceived& m : received())
		if (m.Msg == msg)
			r.push_back(m);
	return r;
}

// A dialog procedure that records what it gets and handles nothing but OK/Cancel.
inline INT_PTR CALLBACK_recording(HWND h, UINT msg, WPARAM w, LPARAM l)
{
	// Recording comes first, so messages that are handled below are logged too, and before any
	// that closing the dialog may cause.
	received().push_back({h, msg, w, l});
	if (msg == WM_INITDIALOG)
		return TRUE;
	// For WM_COMMAND from a control, the low word is the control's id and the high word its
	// notification code. Checking both keeps other notifications from these buttons from closing
	// the dialog.
	if (msg == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) && HIWORD(w) == BN_CLICKED)
	{
		// The button's id becomes the dialog's result, so a click on OK ends it with IDOK.
		EndDialog(h, LOWORD(w));
		return TRUE;
	}
	// FALSE leaves the message to the default dialog handling.
	return FALSE;
}

// Gives each test a cleared window system with one registered module. A derived fixture that
// overrides SetUp has to call this one, or Module stays null.
class UiTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The reset must come before the registration, which belongs to the new state.
		VXUI::reset();
		received().clear();
		Module = VXUI::registerModule(testResources());
	}
	// Resets again so that windows, scripts and extra modules from one test do not reach whatever
	// runs next.
	void TearDown() override { VXUI::reset(); }
	// Set anew for each test; do not keep it beyond the test, as TearDown resets the state it
	// belongs to.
	HINSTANCE Module = nullptr;
};

} // namespace UITEST

#endif

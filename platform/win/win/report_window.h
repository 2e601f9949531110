// Stand-in of the window functions behind the engine's modal report window: a retained model
// of the window and its controls (what a user would see), the user's actions on it, and an
// installable handler that plays the user. With no handler the report is written to standard
// error and Escape closes it.
#ifndef VX_WIN_REPORT_WINDOW_H
#define VX_WIN_REPORT_WINDOW_H

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXWIN
{

using VXMISC::sint32;
using VXMISC::ucchar;
using VXMISC::uint32;

// Window and control styles, as the system numbers them.
enum : uint32
{
	WsChild = 0x40000000,
	WsVisible = 0x10000000,
	WsCaption = 0x00C00000,
	WsBorder = 0x00800000,
	WsVScroll = 0x00200000,
	WsHScroll = 0x00100000,
	EsMultiline = 0x0004,
	EsReadOnly = 0x0800,
	BsPushButton = 0x0000,
	BsAutoCheckBox = 0x0003
};

enum TReportControl
{
	ReportHeader = 0,
	ReportBody,
	ReportIgnoreBox,
	ReportDebugButton,
	ReportIgnoreButton,
	ReportQuitButton,
	ReportSendBox,
	ReportControlCount
};

struct VX_EXPORT CWinControl
{
	bool Exists = false;
	std::string ClassName;
	std::u16string Text;
	sint32 X = 0, Y = 0, Width = 0, Height = 0;
	uint32 Style = 0;
	bool Enabled = true;
	bool Checked = false;
	std::string FontName;
	sint32 FontHeight = 0;
	bool TextLimitRaised = false;
};

class VX_EXPORT CReportWindow
{
public:
	std::string ClassName;
	std::u16string Title;
	sint32 Width = 0, Height = 0;
	uint32 Style = 0;
	bool Visible = false;
	bool Topmost = false;
	bool Focused = false;
	bool Foreground = false;
	CWinControl Controls[ReportControlCount];

	// Set by the owner of the window when the report is answered; the modal loop ends then.
	bool Done = false;

	// The owner's window procedure: a click notification from a control, a character typed
	// into the main window.
	std::function<void(CReportWindow&, TReportControl)> OnClick;
	std::function<void(CReportWindow&, ucchar)> OnChar;

	CWinControl& control(TReportControl c) { return Controls[c]; }
	const CWinControl& control(TReportControl c) const { return Controls[c]; }

	// A click as a user makes it: nothing happens on a missing, disabled or static control; an
	// automatic check box toggles itself before the notification. True when it was delivered.
	bool click(TReportControl c);
	// A character typed while the main window has the focus.
	void typeChar(ucchar c);
};

class VX_EXPORT IReportWindowHandler
{
public:
	virtual ~IReportWindowHandler() = default;
	// Plays the user on a shown window; may return before the window is done.
	virtual void run(CReportWindow& window) = 0;
};

// Installs a handler (null restores the default); returns the one before. Not owned.
VX_EXPORT IReportWindowHandler* setReportWindowHandler(IReportWindowHandler* handler);

// The modal loop: hands the shown window to the handler; a window still open when the handler
// returns gets an Escape, so the loop always ends.
VX_EXPORT void runReportWindow(CReportWindow& window);

// Window-class registration; tests can make it fail.
VX_EXPORT bool registerWindowClass(const std::string& name);
VX_EXPORT void setWindowClassRegistrationFails(bool fails);

// The cursor display counter (starts at 0; the cursor shows while it is at least 0).
VX_EXPORT sint32 showCursor(bool show);
VX_EXPORT void setCursorCount(sint32 count);

// Test double: records a copy of each window as it was shown and plays a script of user
// actions; actions left when a window is done wait for the next one.
class VX_EXPORT CScriptedReportWindow : public IReportWindowHandler
{
public:
	struct CStep
	{
		enum TKind
		{
			Click,
			Char,
			Call
		} Kind = Click;
		TReportControl Control = ReportIgnoreButton;
		ucchar Character = 0;
		std::function<void(CReportWindow&)> Action;
	};

	std::deque<CStep> Steps;
	std::vector<CReportWindow> Shown;

	CScriptedReportWindow& click(TReportControl c);
	CScriptedReportWindow& key(ucchar c);
	CScriptedReportWindow& call(std::function<void(CReportWindow&)> action);

	void run(CReportWindow& window) override;
};

} // namespace VXWIN

#endif

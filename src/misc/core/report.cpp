/*
 * Fills a window with a text box, buttons and check boxes, runs it and returns the answer chosen.
 * showReport keeps the state of one report on its stack and lends it to the window's callbacks,
 * which reach answer directly or through onClick. A recursive mutex held for the whole call makes
 * other threads wait, yet lets the same thread raise a nested report; Current points at the
 * innermost one.
 */
#include "vyx/misc/report.h"

#include <cstdlib>
#include <mutex>

#include "vyx/misc/system_utils.h"
#include "vyx/misc/ucstring.h"
#include "win/debugger.h"
#include "win/report_window.h"

namespace VXMISC
{

namespace
{

const char* const ClassName = "VXReportWindow";
const char* const DefaultTitle = "Vyx report";
const char* const DefaultHeader = "This application stopped to display this report.";
const char* const MailSentence =
    " Send report will only email the contents of the box below. Please, send it to help us "
    "(it could take few minutes to send the email, be patient).";

// The report on screen; one per call, so that a report raised while another is open (from the
// mailer, say) does not clobber it.
struct CReportState
{
	VXWIN::CReportWindow Window;
	std::string Subject;
	std::string Body; // as shown, with carriage returns
	std::string Attachment;
	bool IgnoreState = false;
	TReportAnswer Answer = AnswerIgnore;
	bool MailPossible = false;
	bool DebugBreaks = false;
	bool QuitEnds = false;
};

bool ClassRegistered = false;
TReportMailer Mailer = nullptr;
CReportState* Current = nullptr;
// Reports of several threads wait for each other.
std::recursive_mutex ReportMutex;

void mailReport(CReportState& s)
{
	// The box reads "Don't send the report", so a checked box stops the mail. Mailer is tested
	// again because setReportMailer may have cleared it since the window was filled.
	if (!s.MailPossible || !Mailer || s.Window.control(VXWIN::ReportSendBox).Checked)
		return;
	std::string server, from, to;
	std::string subject = s.Subject, body = s.Body, attachment = s.Attachment;
	Mailer(server, from, to, subject, body, attachment, false);
}

void answer(CReportState& s, TReportAnswer a)
{
	// Mailing comes first, so it is done before onClick goes on to break into the debugger or
	// abort.
	mailReport(s);
	s.Window.Done = true;
	s.Answer = a;
}

void onClick(CReportState& s, VXWIN::TReportControl c)
{
	switch (c)
	{
		case VXWIN::ReportIgnoreBox:
			// Toggled instead of read from the box. Both start from the caller's ignoreState, so
			// they agree: starting from true, one click gives false.
			s.IgnoreState = !s.IgnoreState;
			break;
		case VXWIN::ReportDebugButton:
			answer(s, AnswerDebug);
			if (s.DebugBreaks)
				VXWIN::debugBreak(__FILE__, __LINE__, "VXMISC::showReport");
			break;
		case VXWIN::ReportIgnoreButton:
			answer(s, AnswerIgnore);
			break;
		case VXWIN::ReportQuitButton:
			answer(s, AnswerQuit);
			if (s.QuitEnds)
				std::abort();
			break;
		default:
			break;
	}
}

VXWIN::CWinControl& makeControl(CReportState& s, VXWIN::TReportControl id, const char* className, const ucstring& text,
                                sint32 x, sint32 y, sint32 w, sint32 h, uint32 style)
{
	VXWIN::CWinControl& c = s.Window.control(id);
	// Clears whatever the slot held, so Enabled, Checked and the like have to be set through the
	// returned reference afterwards.
	c = VXWIN::CWinControl();
	c.Exists = true;
	c.ClassName = className;
	c.Text = text;
	c.X = x;
	c.Y = y;
	c.Width = w;
	c.Height = h;
	c.Style = VXWIN::WsChild | VXWIN::WsVisible | style;
	c.FontName = "Arial";
	c.FontHeight = -12;
	return c;
}

} // namespace

void setReportMailer(TReportMailer mailer)
{
	std::lock_guard<std::recursive_mutex> lock(ReportMutex);
	Mailer = mailer;
	// With the lock held, a report can be open here only if this same thread is running it, for
	// instance when the mailer makes this call.
	if (Current)
		Current->Window.control(VXWIN::ReportSendBox).Enabled = false;
}

// For debugMode and quitMode, 0 disables the button, 1 breaks or aborts once the answer is
// recorded, and any other value just returns the answer.
TReportAnswer showReport(const std::string& title, const std::string& header, const std::string& subject,
                         const std::string& body, bool allowIgnoreBox, uint32 debugMode, bool ignoreEnabled,
                         sint32 quitMode, bool mailAllowed, bool& ignoreState, const std::string& attachment)
{
	std::lock_guard<std::recursive_mutex> lock(ReportMutex);
	if (!ClassRegistered)
	{
		// On failure the flag stays false, so the next report tries to register the class again.
		if (!VXWIN::registerWindowClass(ClassName))
			return AnswerError;
		ClassRegistered = true;
	}

	CReportState s;
	VXWIN::CReportWindow& w = s.Window;
	w.ClassName = ClassName;
	w.Title = ucstring(title.empty() ? std::string(DefaultTitle) : title);
	w.Width = 456;
	w.Height = 400;
	w.Style = VXWIN::WsCaption;

	s.Subject = subject;
	s.Attachment = attachment;

	s.Body = addCarriageReturns(body);
	VXWIN::CWinControl& edit =
	    makeControl(s, VXWIN::ReportBody, "EDIT", ucstring(s.Body), 7, 70, 429, 212,
	                VXWIN::WsBorder | VXWIN::WsVScroll | VXWIN::WsHScroll | VXWIN::EsReadOnly | VXWIN::EsMultiline);
	edit.TextLimitRaised = true;

	if (allowIgnoreBox)
		makeControl(s, VXWIN::ReportIgnoreBox, "BUTTON", ucstring("Don't display this report again"), 7, 290, 429, 18,
		            VXWIN::BsAutoCheckBox)
		    .Checked = ignoreState;

	makeControl(s, VXWIN::ReportDebugButton, "BUTTON", ucstring("Debug"), 7, 315, 75, 25, VXWIN::BsPushButton).Enabled =
	    debugMode != 0;
	makeControl(s, VXWIN::ReportIgnoreButton, "BUTTON", ucstring("Ignore"), 89, 315, 75, 25, VXWIN::BsPushButton)
	    .Enabled = ignoreEnabled;
	makeControl(s, VXWIN::ReportQuitButton, "BUTTON", ucstring("Quit"), 171, 315, 75, 25, VXWIN::BsPushButton).Enabled =
	    quitMode != 0;
	VXWIN::CWinControl& send = makeControl(s, VXWIN::ReportSendBox, "BUTTON", ucstring("Don't send the report"), 7, 347,
	                                       429, 18, VXWIN::BsAutoCheckBox);

	std::string headerText = header.empty() ? std::string(DefaultHeader) : header;
	// Fixed for the life of this report: a mailer set later does not make it mailable.
	s.MailPossible = mailAllowed && Mailer != nullptr;
	if (s.MailPossible)
		headerText += MailSentence;
	else
		send.Enabled = false;
	makeControl(s, VXWIN::ReportHeader, "STATIC", ucstring::makeFromUtf8(headerText), 7, 7, 429, 51, 0);

	s.DebugBreaks = debugMode == 1;
	s.QuitEnds = quitMode == 1;
	s.IgnoreState = ignoreState;

	// The call returns a display count, which may be well below zero, so it is repeated until the
	// count says the cursor shows.
	while (VXWIN::showCursor(true) < 0)
	{
	}

	w.Topmost = true;
	w.Visible = true;
	w.Focused = true;
	w.Foreground = true;

	// Both callbacks refer to s, a local, so they must not run once showReport has returned.
	w.OnClick = [&s](VXWIN::CReportWindow&, VXWIN::TReportControl c) { onClick(s, c); };
	w.OnChar = [&s](VXWIN::CReportWindow&, ucchar c)
	{
		if (c == 27)
			answer(s, AnswerIgnore);
	};

	// Saved so that a nested report hands Current back to the one beneath it.
	CReportState* outer = Current;
	Current = &s;
	w.Done = false;
	VXWIN::runReportWindow(w);
	Current = outer;

	// When the box was not offered, the caller's flag is left untouched.
	if (allowIgnoreBox)
		ignoreState = s.IgnoreState;
	w.Visible = false;
	for (VXWIN::CWinControl& c : w.Controls)
		c = VXWIN::CWinControl();
	// Still AnswerIgnore if the window ended without an answer being given.
	return s.Answer;
}

} // namespace VXMISC

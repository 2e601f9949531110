// The modal report window of failed assertions and fatal errors: break into the debugger,
// ignore and go on, or quit.
#ifndef VX_REPORT_H
#define VX_REPORT_H

#include <string>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

enum TReportAnswer
{
	AnswerDebug = 0,
	AnswerIgnore = 1,
	AnswerQuit = 2,
	AnswerError = 3 // the window could not be created
};

// Sends a report: server, sender and recipient (passed empty), subject, body, the file to
// attach, and a flag (passed false). Its result is not used.
typedef bool (*TReportMailer)(std::string& server, std::string& from, std::string& to, std::string& subject,
                              std::string& body, std::string& attachment, bool onlyCheck);

// debugMode: 0 greys Debug, 1 breaks inside the window before it closes, other values just
// answer. quitMode: 0 greys Quit, 1 ends the process at once, other values answer.
// ignoreState is the "Don't display this report again" box, in and out (unchanged when the
// box is not created).
TReportAnswer showReport(const std::string& title, const std::string& header, const std::string& subject,
                         const std::string& body, bool allowIgnoreBox, uint32 debugMode, bool ignoreEnabled,
                         sint32 quitMode, bool mailAllowed, bool& ignoreState, const std::string& attachment);

// Sets the process's mailer; a report open at that moment gets its send box greyed.
void setReportMailer(TReportMailer mailer);

} // namespace VXMISC

#endif

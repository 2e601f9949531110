// Debug set-up, the logging and assertion macros, fatal errors and the crash context.
#ifndef VX_DEBUG_H
#define VX_DEBUG_H

#include <atomic>
#include <string>

#include "vyx/misc/app_context.h"
#include "vyx/misc/common.h"
#include "vyx/misc/log.h"

namespace VXMISC
{

// Carries log lines, failed assertions and fatal errors from the place they arise to the logs of
// the module's context. The macros capture file, line and function at the site and pass them to
// the functions declared here, so a wrapper function around a macro would report its own position.
// The logging macros set up the logs on the way, while code that uses the accessors directly
// depends on initDebugLogs having run. The assertion macros keep a flag per site, report through
// the functions, and request a break only when these return true.
class CStdDisplayer;
class CMsgBoxDisplayer;
class CFileDisplayer;
class CMemDisplayer;

// The module's default displayers, created by the module whose initDebugLogs ran first for
// its context (null in every other module).
extern CStdDisplayer* DefaultStdDisplayer;
extern CMsgBoxDisplayer* DefaultMsgBoxDisplayer;
extern CFileDisplayer* DefaultFileDisplayer;
extern CMemDisplayer* DefaultMemDisplayer;

// The module's switch of vxdebug (a console variable points at it).
extern bool DisableVXDebug;
// The switch stays a plain bool so that a console variable can point at it; atomic_ref makes this
// read atomic all the same. Relaxed order is enough because the flag only gates logging and
// publishes no other data.
inline bool isVXDebugDisabled()
{
	return std::atomic_ref<bool>(DisableVXDebug).load(std::memory_order_relaxed);
}

// The five logs of the module's context, reached by kind; null without a context or before
// initDebugLogs.
class CLogAccessor
{
public:
	// A pointer to a member function of the context: the accessor remembers which log to ask for,
	// not the log itself, so it can exist before any context does.
	typedef CLog* (IVyxContext::*TGetter)();
	// Being constexpr, it lets a global accessor with a constant getter be initialised before
	// dynamic initialisers run, so their order across sources does not matter.
	constexpr explicit CLogAccessor(TGetter getter) : _Getter(getter) {}
	CLog* getLog() const;
	// Lets an accessor stand where a CLog* is expected, including a null test such as if
	// (InfoLog).
	operator CLog*() const { return getLog(); }
	// Does not check for null: code that may run before the logs exist has to test the accessor
	// before using the arrow.
	CLog* operator->() const { return getLog(); }

private:
	TGetter _Getter;
};

extern CLogAccessor ErrorLog;
extern CLogAccessor WarningLog;
extern CLogAccessor InfoLog;
extern CLogAccessor DebugLog;
extern CLogAccessor AssertLog;

// logLineAt and setLogPositionAt go through this on each call, so repeated calls must stay
// harmless and cheap.
void initDebugLogs(const char* logPath = nullptr, bool writeFile = true, bool eraseFlag = false);
void releaseDebugLogs();
void setLogDirectory(const std::string& directory);
std::string getLogDirectory();

// The numbers are one-based parameter positions: the format is 1 and its arguments start at 2,
// against 5 and 6 in logLineAt. They must change along with the parameter list.
void fatalError(const char* format, ...) VX_PRINTF(1, 2);

// ignoreFlag: the site's own flag, read and set from any thread.
void logAssertFailure(std::atomic<bool>& ignoreFlag, sint32 line, const char* file, const char* function,
                      const char* expressionText);
// Second half of the split report: the message macros call it after their own text is logged, and
// true leads to the break.
bool getAssertBreak(std::atomic<bool>& ignoreFlag);
// The one-call form for sites without a message; expressionText is null when it comes from vxstop.
bool assertFailed(std::atomic<bool>& ignoreFlag, sint32 line, const char* file, const char* function,
                  const char* expressionText);
void setAssertsEnabled(bool enabled);

// A plain function pointer, so a callback cannot carry captured state.
typedef std::string (*TCrashCallback)();
void setUserCrashCallback(TCrashCallback callback);
void appendCrashContext(std::string& result);
bool isCrashReported();
void setCrashReported(bool value);

void captureCallStack(std::string& result, uint32 count);
// Later system calls can overwrite the code, so read it straight after the failure, before logging
// or formatting.
int getLastSystemError();
std::string formatSystemError(int code);
void beep(uint32 frequency, uint32 duration);

// Observer of every failed assertion and stop (tests count them); null removes it.
typedef void (*TAssertObserver)(const char* file, sint32 line, const char* function, const char* expressionText);
TAssertObserver setAssertObserver(TAssertObserver observer);

// Body of the logging macros: initDebugLogs, the position of the kind's log, one line.
void logLineAt(CLog::TLogKind kind, sint32 line, const char* file, const char* function, const char* format, ...)
    VX_PRINTF(5, 6);
// Sets the position of the kind's log after initDebugLogs (vxerror).
void setLogPositionAt(CLog::TLogKind kind, sint32 line, const char* file, const char* function);

// Requests a debug break at a site: a trap under a debugger, else a logged no-op (tests install
// their own hook).
void debugBreakAt(const char* file, sint32 line, const char* function);

// The qualified name of a function from the compiler's full signature ("VXMISC::CTime::f");
// the text lives for the process.
const char* shortFunctionName(const char* prettyFunction);

// The exception of the engine's own trap code; its message is empty.
class ETrapDebug : public Exception
{
public:
	ETrapDebug() = default;
};

// A handler for ETrapDebug catches this too, so a handler meant for EDebug has to come first.
class EDebug : public ETrapDebug
{
public:
	explicit EDebug(void* exceptionPointers);
	// Held as a raw pointer that this class never frees; copies of the exception share it.
	void* _ExceptionPointers;
};

} // namespace VXMISC

// The function of the site, shortened once per site.
#define VX_FUNCTION                                                                                                    \
	(                                                                                                                  \
	    [](const char* vxPretty)                                                                                       \
	    {                                                                                                              \
		    static const char* vxName = VXMISC::shortFunctionName(vxPretty);                                           \
		    return vxName;                                                                                             \
	    }(__PRETTY_FUNCTION__))

// VX_FUNCTION passes __PRETTY_FUNCTION__ into its lambda as an argument, because inside the body
// it would name the lambda instead of the site.
#define VX_DEBUG_BREAK VXMISC::debugBreakAt(__FILE__, __LINE__, VX_FUNCTION)

// When the switch is off the arguments are not evaluated, so they must not have side effects the
// program needs. The cast to void gives both branches the same type.
#define vxdebug(...)                                                                                                   \
	(VXMISC::isVXDebugDisabled()                                                                                       \
	     ? (void)0                                                                                                     \
	     : VXMISC::logLineAt(VXMISC::CLog::LOG_DEBUG, __LINE__, __FILE__, VX_FUNCTION, __VA_ARGS__))
// Has no switch in front, so its arguments are evaluated on each pass, unlike those of vxdebug.
#define vxinfo(...) VXMISC::logLineAt(VXMISC::CLog::LOG_INFO, __LINE__, __FILE__, VX_FUNCTION, __VA_ARGS__)
#define vxwarning(...) VXMISC::logLineAt(VXMISC::CLog::LOG_WARNING, __LINE__, __FILE__, VX_FUNCTION, __VA_ARGS__)
// The comma operator guarantees that the position is set first; fatalError has no parameters for
// it. The whole remains a single expression.
#define vxerror(...)                                                                                                   \
	(VXMISC::setLogPositionAt(VXMISC::CLog::LOG_ERROR, __LINE__, __FILE__, VX_FUNCTION),                               \
	 VXMISC::fatalError(__VA_ARGS__))

// The static flag belongs to one expansion, so ignoring a site leaves the others active. Once it
// is set, exp is no longer evaluated and must therefore have no needed side effects. The do/while
// (0) makes the macro one statement, usable in an unbraced if/else.
#define vxassert(exp)                                                                                                  \
	do                                                                                                                 \
	{                                                                                                                  \
		static std::atomic<bool> vxIgnoreSite{false};                                                                  \
		if (!vxIgnoreSite && !(exp))                                                                                   \
		{                                                                                                              \
			if (VXMISC::assertFailed(vxIgnoreSite, __LINE__, __FILE__, VX_FUNCTION, #exp))                             \
				VX_DEBUG_BREAK;                                                                                        \
		}                                                                                                              \
	} while (0)

// str is a parenthesised argument list pasted behind displayRawLine: vxassertmsg(n < 4, ("n is
// %d", n)) with n = 7 logs the failure of "n < 4", then calls displayRawLine ("n is %d", n). The
// break is decided last so that the message is already out when the program halts.
#define vxassertmsg(exp, str)                                                                                          \
	do                                                                                                                 \
	{                                                                                                                  \
		static std::atomic<bool> vxIgnoreSite{false};                                                                  \
		if (!vxIgnoreSite && !(exp))                                                                                   \
		{                                                                                                              \
			VXMISC::logAssertFailure(vxIgnoreSite, __LINE__, __FILE__, VX_FUNCTION, #exp);                             \
			VXMISC::IVyxContext::getInstance().getAssertLog()->displayRawLine str;                                     \
			if (VXMISC::getAssertBreak(vxIgnoreSite))                                                                  \
				VX_DEBUG_BREAK;                                                                                        \
		}                                                                                                              \
	} while (0)

// Reaching it is the failure, hence the null expression. Execution carries on behind it when the
// site is ignored or no break is requested, so the following code must cope with that state.
#define vxstop                                                                                                         \
	do                                                                                                                 \
	{                                                                                                                  \
		static std::atomic<bool> vxIgnoreSite{false};                                                                  \
		if (!vxIgnoreSite)                                                                                             \
		{                                                                                                              \
			if (VXMISC::assertFailed(vxIgnoreSite, __LINE__, __FILE__, VX_FUNCTION, nullptr))                          \
				VX_DEBUG_BREAK;                                                                                        \
		}                                                                                                              \
	} while (0)

// Needs double parentheses, as in vxstopmsg(("bad kind %d", kind)); with a single pair the pasted
// call does not compile. The message arguments are evaluated only while the site is not ignored.
#define vxstopmsg(str)                                                                                                 \
	do                                                                                                                 \
	{                                                                                                                  \
		static std::atomic<bool> vxIgnoreSite{false};                                                                  \
		if (!vxIgnoreSite)                                                                                             \
		{                                                                                                              \
			VXMISC::logAssertFailure(vxIgnoreSite, __LINE__, __FILE__, VX_FUNCTION, nullptr);                          \
			VXMISC::IVyxContext::getInstance().getAssertLog()->displayRawLine str;                                     \
			if (VXMISC::getAssertBreak(vxIgnoreSite))                                                                  \
				VX_DEBUG_BREAK;                                                                                        \
		}                                                                                                              \
	} while (0)

#endif

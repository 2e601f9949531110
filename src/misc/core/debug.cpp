#include "vyx/misc/debug.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "vyx/misc/displayer.h"
#include "vyx/misc/log.h"
#include "vyx/misc/mem_displayer.h"
#include "vyx/misc/path.h"
#include "vyx/misc/string_common.h"
#include "win/debugger.h"

namespace VXMISC
{

CStdDisplayer* DefaultStdDisplayer = nullptr;
CMsgBoxDisplayer* DefaultMsgBoxDisplayer = nullptr;
CFileDisplayer* DefaultFileDisplayer = nullptr;
CMemDisplayer* DefaultMemDisplayer = nullptr;

CLogAccessor ErrorLog(&IVyxContext::getErrorLog);
CLogAccessor WarningLog(&IVyxContext::getWarningLog);
CLogAccessor InfoLog(&IVyxContext::getInfoLog);
CLogAccessor DebugLog(&IVyxContext::getDebugLog);
CLogAccessor AssertLog(&IVyxContext::getAssertLog);

namespace
{
std::string LogDirectory;
TCrashCallback UserCrashCallback = nullptr;
bool CallbackRunning = false;
std::atomic<bool> CrashReported{false};
std::atomic<TAssertObserver> AssertObserver{nullptr};

// The context's five logs, in the order they are made and released.
struct TLogSlot
{
	CLog::TLogKind Kind;
	CLog* (IVyxContext::*Get)();
	void (IVyxContext::*Set)(CLog*);
};
const TLogSlot LogSlots[] = {
    {CLog::LOG_ERROR, &IVyxContext::getErrorLog, &IVyxContext::setErrorLog},
    {CLog::LOG_WARNING, &IVyxContext::getWarningLog, &IVyxContext::setWarningLog},
    {CLog::LOG_INFO, &IVyxContext::getInfoLog, &IVyxContext::setInfoLog},
    {CLog::LOG_DEBUG, &IVyxContext::getDebugLog, &IVyxContext::setDebugLog},
    {CLog::LOG_ASSERT, &IVyxContext::getAssertLog, &IVyxContext::setAssertLog},
};

CLog* logOfKind(IVyxContext& context, CLog::TLogKind kind)
{
	for (const TLogSlot& slot : LogSlots)
		if (slot.Kind == kind)
			return (context.*slot.Get)();
	return nullptr;
}
} // namespace

CLog* CLogAccessor::getLog() const
{
	if (!IVyxContext::isContextInitialised())
		return nullptr;
	return (IVyxContext::getInstance().*_Getter)();
}

// ---------------------------------------------------------------------------------------------
// Set-up

void initDebugLogs(const char* logPath, bool writeFile, bool eraseFlag)
{
	IVyxContext& context = IVyxContext::getInstance();
	if (context.getDebugCreated())
		return;

	// The process marker of the first set-up (there is no exception translator to install here).
	char marker[2] = {0, 0};
	const char* env = getenv("VYX_SE_TRANS");
	if (env)
		strncpy(marker, env, 1);
	if (marker[0] == '\0')
		setenv("VYX_SE_TRANS", "1", 1);

	for (const TLogSlot& slot : LogSlots)
		(context.*slot.Set)(new CLog(slot.Kind));

	DefaultStdDisplayer = new CStdDisplayer("DEFAULT_SD");
	if (!VXWIN::isDebuggerPresent())
		DefaultMsgBoxDisplayer = new CMsgBoxDisplayer("DEFAULT_MBD");
	if (writeFile)
	{
		std::string fileName = "log.log";
		if (logPath)
		{
			LogDirectory = CPath::normalizePath(logPath, true);
			fileName = LogDirectory + fileName;
		}
		DefaultFileDisplayer = new CFileDisplayer(fileName, eraseFlag, "DEFAULT_FD");
	}
	DefaultMemDisplayer = new CMemDisplayer("DEFAULT_MD");
	for (CLog* log : {context.getDebugLog(), context.getInfoLog(), context.getWarningLog(), context.getAssertLog(),
	                  context.getErrorLog()})
	{
		log->addDisplayer(DefaultStdDisplayer);
		log->addDisplayer(DefaultMemDisplayer, true);
		if (DefaultFileDisplayer)
			log->addDisplayer(DefaultFileDisplayer);
	}
	if (DefaultMsgBoxDisplayer)
	{
		context.getAssertLog()->addDisplayer(DefaultMsgBoxDisplayer);
		context.getErrorLog()->addDisplayer(DefaultMsgBoxDisplayer);
	}

	context.setDebugCreated(true);
}

void releaseDebugLogs()
{
	delete DefaultStdDisplayer;
	DefaultStdDisplayer = nullptr;
	delete DefaultMsgBoxDisplayer;
	DefaultMsgBoxDisplayer = nullptr;
	delete DefaultFileDisplayer;
	DefaultFileDisplayer = nullptr;
	delete DefaultMemDisplayer;
	DefaultMemDisplayer = nullptr;
	if (IVyxContext::isContextInitialised())
	{
		IVyxContext& context = IVyxContext::getInstance();
		for (const TLogSlot& slot : LogSlots)
		{
			CLog* log = (context.*slot.Get)();
			(context.*slot.Set)(nullptr);
			delete log;
		}
		context.setDebugCreated(false);
	}
}

void setLogDirectory(const std::string& directory)
{
	if (DefaultFileDisplayer == nullptr)
		return;
	LogDirectory = CPath::normalizePath(directory, true);
	DefaultFileDisplayer->setParam(LogDirectory + "log.log", false);
}

std::string getLogDirectory()
{
	return LogDirectory;
}

// ---------------------------------------------------------------------------------------------
// Macro bodies

void logLineAt(CLog::TLogKind kind, sint32 line, const char* file, const char* function, const char* format, ...)
{
	initDebugLogs();
	CLog* log = logOfKind(IVyxContext::getInstance(), kind);
	if (log == nullptr || log->noDisplayer())
		return;
	log->setPosition(line, file, function);
	va_list args;
	va_start(args, format);
	log->vdisplayLine(format, args);
	va_end(args);
}

void setLogPositionAt(CLog::TLogKind kind, sint32 line, const char* file, const char* function)
{
	initDebugLogs();
	CLog* log = logOfKind(IVyxContext::getInstance(), kind);
	if (log != nullptr)
		log->setPosition(line, file, function);
}

void fatalError(const char* format, ...)
{
	char text[256];
	va_list args;
	va_start(args, format);
	formatAndCut(text, sizeof(text), format, args);
	va_end(args);

	initDebugLogs();
	IVyxContext& context = IVyxContext::getInstance();
	context.setAssertBreakRequested(DefaultMsgBoxDisplayer == nullptr);
	CLog* log = context.getErrorLog();
	if (log != nullptr)
		log->displayLine("%s", text);
	if (context.getAssertBreakRequested())
		VX_DEBUG_BREAK;
}

void logAssertFailure(std::atomic<bool>& ignoreFlag, sint32 line, const char* file, const char* function,
                      const char* expressionText)
{
	TAssertObserver observer = AssertObserver.load();
	if (observer)
		observer(file, line, function, expressionText);

	IVyxContext& context = IVyxContext::getInstance();
	context.setAssertBreakRequested(false);
	initDebugLogs();
	if (DefaultMsgBoxDisplayer != nullptr)
		DefaultMsgBoxDisplayer->IgnoreNext = ignoreFlag.load();
	else if (!context.getAssertsDisabled())
		context.setAssertBreakRequested(true);

	CLog* log = context.getAssertLog();
	if (log == nullptr)
		return;
	log->setPosition(line, file, function);
	if (expressionText)
		log->displayLine("\"%s\" ", expressionText);
	else
		log->displayLine("STOP");
}

bool getAssertBreak(std::atomic<bool>& ignoreFlag)
{
	if (DefaultMsgBoxDisplayer != nullptr)
		ignoreFlag = DefaultMsgBoxDisplayer->IgnoreNext;
	return IVyxContext::getInstance().getAssertBreakRequested();
}

bool assertFailed(std::atomic<bool>& ignoreFlag, sint32 line, const char* file, const char* function,
                  const char* expressionText)
{
	logAssertFailure(ignoreFlag, line, file, function, expressionText);
	return getAssertBreak(ignoreFlag);
}

void setAssertsEnabled(bool enabled)
{
	IVyxContext::getInstance().setAssertsDisabled(!enabled);
}

TAssertObserver setAssertObserver(TAssertObserver observer)
{
	return AssertObserver.exchange(observer);
}

// ---------------------------------------------------------------------------------------------
// Crash context

void setUserCrashCallback(TCrashCallback callback)
{
	UserCrashCallback = callback;
}

void appendCrashContext(std::string& result)
{
	static const char separator[] = "-------------------------------\n";
	result += separator;
	result += "\n";
	if (DefaultMemDisplayer != nullptr)
	{
		result += "Log with no filter:\n";
		result += separator;
		DefaultMemDisplayer->dumpToString(result, false);
	}
	else
		result += "No log\n";
	result += separator;
	if (UserCrashCallback != nullptr)
	{
		result += "User Crash Callback:\n";
		result += separator;
		if (CallbackRunning)
			result += "******* WARNING: crashed in the user crash callback *******\n";
		else
		{
			CallbackRunning = true;
			result += UserCrashCallback();
		}
		CallbackRunning = false;
		result += separator;
	}
}

bool isCrashReported()
{
	return CrashReported.load();
}

void setCrashReported(bool value)
{
	CrashReported.store(value);
}

// ---------------------------------------------------------------------------------------------
// System helpers

EDebug::EDebug(void* exceptionPointers) : _ExceptionPointers(exceptionPointers)
{
	_ReasonText.clear();
	vxassert(exceptionPointers != 0);
}

void captureCallStack(std::string& result, uint32 count)
{
	// The engine's trap, caught at once: its message is empty. The printable call stack is the
	// memory displayer's.
	uint32 record[1] = {count};
	try
	{
		throw EDebug(record);
	}
	catch (const EDebug& e)
	{
		result += e.what();
	}
}

int getLastSystemError()
{
	return errno;
}

std::string formatSystemError(int code)
{
	char buffer[256];
	const char* text = strerror_r(code, buffer, sizeof(buffer));
	if (text == nullptr || strncmp(text, "Unknown error", 13) == 0)
		return std::string();
	return text;
}

void beep(uint32 /* frequency */, uint32 /* duration */)
{
	if (isatty(STDERR_FILENO))
	{
		fputc('\a', stderr);
		fflush(stderr);
	}
}

// ---------------------------------------------------------------------------------------------

void debugBreakAt(const char* file, sint32 line, const char* function)
{
	VXWIN::debugBreak(file, line, function);
}

const char* shortFunctionName(const char* prettyFunction)
{
	if (prettyFunction == nullptr)
		return "";
	std::string s = prettyFunction;
	// The parameter list: the first '(' outside template brackets, skipping "operator()".
	size_t open = std::string::npos;
	int angle = 0;
	for (size_t i = 0; i < s.size(); ++i)
	{
		char c = s[i];
		if (c == '<')
			++angle;
		else if (c == '>' && angle > 0)
			--angle;
		else if (c == '(' && angle == 0)
		{
			if (i >= 8 && s.compare(i - 8, 8, "operator") == 0 && i + 1 < s.size() && s[i + 1] == ')')
			{
				++i;
				continue;
			}
			open = i;
			break;
		}
	}
	std::string name = s;
	if (open != std::string::npos)
	{
		name = s.substr(0, open);
		// The return type ends at the last blank outside template brackets.
		int depth = 0;
		size_t start = 0;
		for (size_t i = name.size(); i-- > 0;)
		{
			char c = name[i];
			if (c == '>')
				++depth;
			else if (c == '<' && depth > 0)
				--depth;
			else if (c == ' ' && depth == 0)
			{
				if (i >= 8 && name.compare(i - 8, 8, "operator") == 0)
					continue;
				start = i + 1;
				break;
			}
		}
		name = name.substr(start);
		while (!name.empty() && (name[0] == '*' || name[0] == '&'))
			name.erase(0, 1);
	}
	static std::mutex lock;
	static std::set<std::string>* names = new std::set<std::string>;
	std::lock_guard<std::mutex> guard(lock);
	return names->insert(name).first->c_str();
}

} // namespace VXMISC

#include "vyx/misc/displayer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/report.h"
#include "vyx/misc/string_common.h"
#include "vyx/misc/system_utils.h"
#include "vyx/misc/ucstring.h"
#include "win/debug_output.h"
#include "win/debugger.h"

namespace VXMISC
{

IDisplayer::IDisplayer(const char* displayerName) : _Name(displayerName ? displayerName : ""), _Mutex(_Name + "DISP") {}

IDisplayer::~IDisplayer() = default;

void IDisplayer::display(const CDisplayRecord& record, const char* message)
{
	_Mutex.enter();
	try
	{
		doDisplay(record, message ? message : "");
	}
	catch (const Exception&)
	{
		// A displayer that fails drops the line; the log goes on.
	}
	_Mutex.leave();
}

const char* IDisplayer::logTypeText(CLog::TLogKind kind, bool longForm)
{
	static const char* shortNames[] = {"", "ERR", "WRN", "INF", "DBG", "STT", "AST", "UKN"};
	static const char* longNames[] = {"", "Error", "Warning", "Information", "Debug", "Statistic", "Assert", "Unknown"};
	int k = int(kind);
	if (k < 0 || k > 7)
		return "<NotDefined>";
	return longForm ? longNames[k] : shortNames[k];
}

std::string IDisplayer::dateText(sint64 date)
{
	time_t t = time_t(date);
	struct tm local;
	if (localtime_r(&t, &local) == nullptr)
		return toString("bad date %d", sint32(uint32(uint64(date) & 0xffffffffu)));
	char buffer[32];
	if (strftime(buffer, sizeof(buffer), "%Y/%m/%d %H:%M:%S", &local) == 0)
		return toString("bad date %d", sint32(uint32(uint64(date) & 0xffffffffu)));
	return buffer;
}

std::string IDisplayer::dateText()
{
	return dateText(sint64(time(nullptr)));
}

std::string IDisplayer::headerText(const CDisplayRecord& record, std::initializer_list<THeaderElement> elements,
                                   const char* threadFormat)
{
	std::string text;
	auto add = [&text](const std::string& element)
	{
		if (!text.empty())
			text += ' ';
		text += element;
	};
	for (THeaderElement e : elements)
		switch (e)
		{
			case HeaderDate:
				if (record.Date != 0)
					add(dateText(record.Date));
				break;
			case HeaderKind:
				if (record.LogType != CLog::LOG_NONE)
					add(logTypeText(record.LogType));
				break;
			case HeaderThread:
				if (record.ThreadId != 0)
					add(toString(threadFormat, record.ThreadId));
				break;
			case HeaderProcess:
				if (!record.ProcessName.empty())
					add(record.ProcessName);
				break;
			case HeaderFile:
				if (record.FileName != nullptr)
					add(CFile::getFilename(record.FileName));
				break;
			case HeaderLine:
				if (record.Line != -1)
					add(toString(record.Line));
				break;
			case HeaderFunction:
				if (record.FunctionName != nullptr)
					add(record.FunctionName);
				break;
		}
	return text;
}

std::string IDisplayer::logStartText()
{
	std::string r = "\nLog Starting [" + dateText() + "]\n";
	if (r.size() > 1023)
		r.resize(1023);
	return r;
}

namespace
{

// Set at the first display of the process.
std::atomic<int> ConsolePresent{-1};

bool consolePresent()
{
	int present = ConsolePresent.load();
	if (present < 0)
	{
		// The standard output is this program's console when it is open.
		present = fcntl(STDOUT_FILENO, F_GETFD) != -1 ? 1 : 0;
		ConsolePresent.store(present);
	}
	return present != 0;
}

void toDebugger(const std::string& piece)
{
	VXWIN::outputDebugString(ucstring::makeFromUtf8(piece));
}

} // namespace

void CStdDisplayer::doDisplay(const CDisplayRecord& record, const char* message)
{
	const std::string header =
	    headerText(record, {HeaderKind, HeaderThread, HeaderFile, HeaderLine, HeaderFunction, HeaderProcess});
	std::string line = header.empty() ? std::string(message) : header + " : " + message;

	if (consolePresent())
	{
		if (!line.empty())
			std::printf("%s", line.c_str());
		if (!record.AppendedText.empty())
			std::printf("%s", record.AppendedText.c_str());
		std::fflush(stdout);
	}

	if (!VXWIN::isDebuggerPresent())
		return;
	std::string prefix;
	if (record.FileName != nullptr)
		prefix += record.FileName;
	if (record.Line != -1)
		prefix += "(" + toString(record.Line) + ") : ";
	if (record.FunctionName != nullptr)
		prefix += std::string(record.FunctionName) + " ";
	if (record.LogType != CLog::LOG_NONE)
		prefix += logTypeText(record.LogType);
	if (record.ThreadId != 0)
		prefix += toString("%5x: ", record.ThreadId);
	std::string text = message;
	const size_t chunk = 2048;
	if (prefix.size() + text.size() < chunk)
		toDebugger(prefix + text);
	else
	{
		toDebugger(prefix);
		size_t pos = 0;
		for (; text.size() - pos >= chunk; pos += chunk)
		{
			toDebugger(text.substr(pos, chunk));
			toDebugger("\n\t\t\t");
		}
		toDebugger(text.substr(pos));
		toDebugger("\n");
	}
	const std::string& appended = record.AppendedText;
	size_t pos = 0;
	for (; appended.size() - pos > 1000; pos += 1000)
		toDebugger(appended.substr(pos, 1000));
	toDebugger(appended.substr(pos));
}

CFileDisplayer::CFileDisplayer(const std::string& fileName, bool eraseLastLog, const char* displayerName, bool raw)
    : IDisplayer(displayerName), _Raw(raw)
{
	setParam(fileName, eraseLastLog);
}

CFileDisplayer::CFileDisplayer() : IDisplayer("") {}

CFileDisplayer::~CFileDisplayer()
{
	if (_File)
		std::fclose(_File);
}

void CFileDisplayer::setParam(const std::string& fileName, bool eraseLastLog)
{
	_FileName = fileName;
	if (fileName.empty())
	{
		std::printf("CFileDisplayer::setParam(): Can't create file with empty filename\n");
		return;
	}
	if (eraseLastLog)
	{
		std::string dir = CFile::getPath(fileName);
		std::string stem = CFile::getFilenameWithoutExtension(fileName);
		std::string ext = CFile::getExtension(fileName);
		for (uint32 i = 0;; ++i)
		{
			std::string backup = dir + stem + toString("%03u.", i) + ext;
			if (!CFile::fileExists(backup))
				break;
			CFile::deleteFile(backup);
		}
	}
	if (_File)
	{
		std::fclose(_File);
		_File = nullptr;
	}
	_State = ToBeOpened;
}

void CFileDisplayer::setRollOver(uint32 size, const std::string& suffix)
{
	_RollOverSize = size;
	_RollOverSuffix = suffix;
}

void CFileDisplayer::doDisplay(const CDisplayRecord& record, const char* message)
{
	if (_FileName.empty())
		return;
	std::string line;
	if (!_Raw)
	{
		const std::string header = headerText(
		    record, {HeaderDate, HeaderKind, HeaderThread, HeaderProcess, HeaderFile, HeaderLine, HeaderFunction},
		    "%4x");
		if (!header.empty())
			line = header + " : ";
	}
	line += message;

	if (_State == Open)
	{
		uint32 before = _LinesSinceCheck++;
		if (before > 20)
		{
			long size = std::ftell(_File);
			if (size > long(_RollOverSize))
			{
				std::fclose(_File);
				_File = nullptr;
				if (!_RollOverSuffix.empty())
					std::rename(_FileName.c_str(), (_FileName + _RollOverSuffix).c_str());
				else
				{
					// A backup that exists is never replaced: when every number is taken the log
					// simply goes on growing.
					std::string backup = CFile::makeUniqueFilename(_FileName);
					if (renameat2(AT_FDCWD, _FileName.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) != 0 &&
					    (errno == EINVAL || errno == ENOSYS))
					{
						// A file system without the no-replace rename: a hard link refuses an existing name too.
						if (link(_FileName.c_str(), backup.c_str()) == 0)
							unlink(_FileName.c_str());
					}
				}
				_State = ToBeOpened;
				_LinesSinceCheck = 0;
			}
		}
	}
	if (_State == ToBeOpened)
	{
		_File = std::fopen(_FileName.c_str(), "a");
		if (_File)
			_State = Open;
		else
		{
			std::printf("Can't open log file '%s': %s\n", _FileName.c_str(), std::strerror(errno));
			_State = Failed;
		}
	}
	if (_State == Open)
	{
		if (_BannerPending)
		{
			std::string banner = logStartText();
			std::fputs(banner.c_str(), _File);
			_BannerPending = false;
		}
		if (!line.empty())
			std::fputs(line.c_str(), _File);
		if (!record.AppendedText.empty())
			std::fputs(record.AppendedText.c_str(), _File);
		std::fflush(_File);
	}
}

void CMsgBoxDisplayer::doDisplay(const CDisplayRecord& record, const char* message)
{
	const std::string header =
	    headerText(record, {HeaderDate, HeaderKind, HeaderProcess, HeaderFile, HeaderLine, HeaderFunction});
	std::string line = header.empty() ? std::string(message) : header + ": " + message;
	CSystemUtils::putClipboardText(ucstring(line));

	static const char* const explanations[] = {
	    "", "A fatal error occurs. The program must quit", "", "", "", "", "A failed assertion occurs", ""};
	int kind = int(record.LogType);
	std::string body = (kind >= 0 && kind <= 7 ? explanations[kind] : "");
	body += "\n";
	body += "ProcName: " + record.ProcessName + "\n";
	body += "Date: " + dateText(record.Date) + "\n";
	body += record.FileName ? "File: " + std::string(record.FileName) + "\n" : std::string("File: <Unknown>\n");
	body += "Line: " + toString(record.Line) + "\n";
	body += record.FunctionName ? "FuncName: " + std::string(record.FunctionName) + "\n"
	                            : std::string("FuncName: <Unknown>\n");
	body += "Reason: " + std::string(message).substr(0, 2047);
	body += record.AppendedText;

	// The program name: after the first "/" up to the next "-", or the whole process name.
	std::string program = record.ProcessName;
	size_t slash = program.find('/');
	if (slash != std::string::npos)
	{
		program = program.substr(slash + 1);
		size_t dash = program.find('-');
		if (dash != std::string::npos)
			program.resize(dash);
	}
	std::string subject = program + " Vyx " + logTypeText(record.LogType) + " " +
	                      (record.FileName ? record.FileName : "") + " " + toString(record.Line) + " " +
	                      (record.FunctionName ? record.FunctionName : "");

	if (std::getenv("VYX_IGNORE_ASSERT") != nullptr)
		return;
	std::string title = record.ProcessName + " Vyx " + logTypeText(record.LogType, true);
	TReportAnswer answer = showReport(title, "", subject, body, true, 2, true, 1, !isCrashReported(), IgnoreNext,
	                                  getLogDirectory() + "vyx_debug.dmp");
	if (answer == AnswerDebug)
		IVyxContext::getInstance().setAssertBreakRequested(true);
	setCrashReported(true);
}

} // namespace VXMISC

/*
 * Turns formatted messages into records and hands them to the attached displayers. The display
 * calls format into a 256-byte buffer, and most of them end in displayLineInternal, which gathers
 * pieces until one contains a line feed. The finished text goes to the unfiltered displayers
 * first, then to the others if the filters let it through. A source position set beforehand holds
 * the log's lock until that line is out. The process name put in the records is a string shared by
 * the logs.
 */
#include "vyx/misc/log.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/displayer.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

std::string* CLog::_ProcessName = nullptr;

CLog::CLog(TLogKind kind) : _LogType(kind), _Mutex("LOG" + toString(uint32(kind))) {}

CLog::~CLog() = default;

// ---------------------------------------------------------------------------------------------
// Displayers

void CLog::addDisplayer(IDisplayer* displayer, bool unfiltered)
{
	if (displayer == nullptr)
	{
		printf("Trying to add a NULL displayer\n");
		return;
	}
	// Only the chosen list is searched for duplicates, so a displayer added once to each list
	// receives a line twice when the line passes the filters.
	std::vector<IDisplayer*>& list = unfiltered ? _UnfilteredDisplayers : _Displayers;
	if (std::find(list.begin(), list.end(), displayer) != list.end())
	{
		vxwarning("LOG: Couldn't add the displayer, it was already added");
		return;
	}
	list.push_back(displayer);
}

void CLog::removeDisplayer(IDisplayer* displayer)
{
	if (displayer == nullptr)
	{
		vxwarning("LOG: Trying to remove a NULL displayer");
		return;
	}
	// Only the pointers are dropped; the log never deletes a displayer, so its owner must do that
	// after removing it.
	_Displayers.erase(std::remove(_Displayers.begin(), _Displayers.end(), displayer), _Displayers.end());
	_UnfilteredDisplayers.erase(std::remove(_UnfilteredDisplayers.begin(), _UnfilteredDisplayers.end(), displayer),
	                            _UnfilteredDisplayers.end());
}

void CLog::removeDisplayer(const char* name)
{
	if (name == nullptr || *name == '\0')
	{
		vxwarning("LOG: Trying to remove an empty displayer name");
		return;
	}
	// Removal by name takes out every match in both lists, whereas getDisplayer() stops at the
	// first one, searching the filtered list before the unfiltered one.
	auto named = [name](IDisplayer* d) { return d->getName() == name; };
	_Displayers.erase(std::remove_if(_Displayers.begin(), _Displayers.end(), named), _Displayers.end());
	_UnfilteredDisplayers.erase(std::remove_if(_UnfilteredDisplayers.begin(), _UnfilteredDisplayers.end(), named),
	                            _UnfilteredDisplayers.end());
}

IDisplayer* CLog::getDisplayer(const char* name)
{
	if (name == nullptr || *name == '\0')
	{
		vxwarning("LOG: Trying to get an empty displayer name");
		return nullptr;
	}
	for (IDisplayer* d : _Displayers)
		if (d->getName() == name)
			return d;
	for (IDisplayer* d : _UnfilteredDisplayers)
		if (d->getName() == name)
			return d;
	return nullptr;
}

bool CLog::hasDisplayer(IDisplayer* displayer) const
{
	return std::find(_Displayers.begin(), _Displayers.end(), displayer) != _Displayers.end() ||
	       std::find(_UnfilteredDisplayers.begin(), _UnfilteredDisplayers.end(), displayer) !=
	           _UnfilteredDisplayers.end();
}

// ---------------------------------------------------------------------------------------------
// Position

void CLog::setPosition(sint32 line, const char* file, const char* function)
{
	if (noDisplayer())
		return;
	// The lock stays held on return, so no other thread can change the position before this
	// thread's line is finished. unsetPosition() gives it back. With no displayer, neither the
	// lock nor the position is touched.
	_Mutex.enter();
	_PositionDepth++;
	_FileName = file;
	_Line = line;
	_FunctionName = function;
}

void CLog::unsetPosition()
{
	vxassert(!noDisplayer());
	// Depth 0 means that the line was displayed without a position, so there is no lock level to
	// give back. Otherwise one call undoes one setPosition().
	if (_PositionDepth > 0)
	{
		_FileName = nullptr;
		_Line = -1;
		_FunctionName = nullptr;
		_PositionDepth--;
		_Mutex.leave();
	}
}

// ---------------------------------------------------------------------------------------------
// Display

void CLog::formatLine(char (&buffer)[256], bool lineFeed, const char* format, va_list args)
{
	// A cut text keeps its first 255 characters.
	formatAndCut(buffer, 256, format, args);
	if (lineFeed)
	{
		size_t len = strlen(buffer);
		// The buffer holds at most 255 characters plus the terminator. At length 255 the line feed
		// replaces the last character, at index 254, and the terminator at 255 stays. At length
		// 254 there is still room for both bytes.
		if (len > 254)
			buffer[254] = '\n';
		else
		{
			buffer[len] = '\n';
			buffer[len + 1] = '\0';
		}
	}
}

void CLog::vdisplayLine(const char* format, va_list args)
{
	if (noDisplayer())
		return;
	char buffer[256];
	formatLine(buffer, true, format, args);
	displayString(buffer);
}

void CLog::displayLine(const char* format, ...)
{
	if (noDisplayer())
		return;
	va_list args;
	va_start(args, format);
	vdisplayLine(format, args);
	va_end(args);
}

// The variadic entries: nothing without displayers, else the message formatted into one line.
#define VX_LOG_FORMAT_LINE(buffer, lineFeed)                                                                           \
	if (noDisplayer())                                                                                                 \
		return;                                                                                                        \
	char buffer[256];                                                                                                  \
	{                                                                                                                  \
		va_list vxArgs;                                                                                                \
		va_start(vxArgs, format);                                                                                      \
		formatLine(buffer, lineFeed, format, vxArgs);                                                                  \
		va_end(vxArgs);                                                                                                \
	}

// Without a line feed in the message, the text only waits: display("a") followed by
// displayLine("b") shows the single line "ab".
void CLog::display(const char* format, ...)
{
	VX_LOG_FORMAT_LINE(buffer, false);
	displayString(buffer);
}

void CLog::displayRawLine(const char* format, ...)
{
	VX_LOG_FORMAT_LINE(buffer, true);
	displayRawString(buffer);
}

void CLog::displayRaw(const char* format, ...)
{
	VX_LOG_FORMAT_LINE(buffer, false);
	displayRawString(buffer);
}

void CLog::displayRawUnfiltered(const char* format, ...)
{
	VX_LOG_FORMAT_LINE(buffer, false);
	// This path sends a default record straight to both lists, skipping the filters and the
	// pending text, so a message without a line feed appears at once.
	CDisplayRecord record;
	for (IDisplayer* d : _UnfilteredDisplayers)
		d->display(record, buffer);
	for (IDisplayer* d : _Displayers)
		d->display(record, buffer);
}

void CLog::displayString(const char* text)
{
	displayLineInternal(text, false);
}

void CLog::displayRawString(const char* text)
{
	displayLineInternal(text, true);
}

void CLog::displayLineInternal(const char* text, bool raw)
{
	if (text == nullptr)
		return;
	initProcessName();
	// The lock is recursive: it is already held when a position was set. Taking it here too keeps
	// the pending line consistent for displays made without a position.
	_Mutex.enter();

	// Reads the current position, so it must run before unsetPosition() clears it. A raw record
	// keeps its default fields.
	auto freshRecord = [&]()
	{
		CDisplayRecord r;
		if (!raw)
		{
			r.Date = sint64(time(nullptr));
			r.LogType = _LogType;
			r.ProcessName = getProcessName();
			r.ThreadId = currentThreadId();
			r.FileName = _FileName;
			r.Line = _Line;
			r.FunctionName = _FunctionName;
		}
		return r;
	};

	// A line feed anywhere completes the line: "a\nb" goes out whole, and "b" is not held back for
	// the next call.
	if (strchr(text, '\n') == nullptr)
	{
		if (_PendingText.empty())
		{
			// The header comes from the first piece; date, thread and position of later pieces are
			// not recorded. A position set for this piece stays in force, lock included, until the
			// line is completed.
			_PendingHeader = freshRecord();
			_PendingText = text;
		}
		else
			_PendingText += text;
		_Mutex.leave();
		return;
	}

	std::string line;
	CDisplayRecord record;
	if (_PendingText.empty())
	{
		line = text;
		record = freshRecord();
	}
	else
	{
		_PendingText += text;
		line.swap(_PendingText);
		record = _PendingHeader;
	}
	_PendingText.clear();

	for (IDisplayer* d : _UnfilteredDisplayers)
		d->display(record, line.c_str());
	// This runs after the unfiltered displayers were served, so only the filtered ones get the
	// appended context.
	if (record.LogType == LOG_ERROR || record.LogType == LOG_ASSERT)
		appendCrashContext(record.AppendedText);
	if (!_Displayers.empty() && passesFilters(line.c_str()))
		for (IDisplayer* d : _Displayers)
			d->display(record, line.c_str());

	// unsetPosition() asserts that a displayer exists, hence the test. It gives back the lock
	// level taken by setPosition(), while the leave below matches the enter in this method.
	if (!noDisplayer())
		unsetPosition();
	_Mutex.leave();
}

// ---------------------------------------------------------------------------------------------
// Filters

void CLog::addPositiveFilter(const char* text)
{
	_PositiveFilters.push_back(text ? text : "");
}

void CLog::addNegativeFilter(const char* text)
{
	_NegativeFilters.push_back(text ? text : "");
}

void CLog::removeFilter(const char* text)
{
	if (text == nullptr)
	{
		resetFilters();
		return;
	}
	// Removes each filter equal to the text from both lists; a filter that merely contains it
	// stays.
	_PositiveFilters.remove(text);
	_NegativeFilters.remove(text);
}

void CLog::resetFilters()
{
	_PositiveFilters.clear();
	_NegativeFilters.clear();
}

void CLog::displayFilters(CLog& out)
{
	// The listing is ordinary output of `out`, so that log's own filters can hide some of its
	// lines.
	out.displayLine("Positive Filter(s):");
	for (auto& f : _PositiveFilters)
		out.displayLine("'%s'", f.c_str());
	out.displayLine("Negative Filter(s):");
	for (auto& f : _NegativeFilters)
		out.displayLine("'%s'", f.c_str());
}

bool CLog::passesFilters(const char* text) const
{
	if (text == nullptr)
		text = "";
	// With positive filters, one match is enough; without any, every text gets this far. A single
	// negative match then rejects it. Given positives "NET" and "DB" and negative "ping", "DB ok"
	// passes, while "NET ping" and "idle" do not. Case matters.
	if (!_PositiveFilters.empty())
	{
		bool found = false;
		for (auto& f : _PositiveFilters)
			if (strstr(text, f.c_str()) != nullptr)
			{
				found = true;
				break;
			}
		if (!found)
			return false;
	}
	for (auto& f : _NegativeFilters)
		if (strstr(text, f.c_str()) != nullptr)
			return false;
	return true;
}

// ---------------------------------------------------------------------------------------------
// Process name

std::string* CLog::findProcessName()
{
	return findOrCreatePlainSingleton<std::string>("VXMISC::CLog::_ProcessName", _ProcessName);
}

void CLog::initProcessName()
{
	std::string* name = findProcessName();
	// A name that is already set, for instance by setProcessName(), is kept.
	if (!name->empty())
		return;
	char path[1024];
	// readlink() writes no terminator, so one byte is held back for it. On failure the name stays
	// empty and the next display tries again.
	ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (n <= 0)
		return;
	path[n] = '\0';
	// Keeps only the part after the last slash: "/opt/bin/server" becomes "server".
	const char* slash = strrchr(path, '/');
	*name = slash ? slash + 1 : path;
}

void CLog::setProcessName(const std::string& name)
{
	*findProcessName() = name;
}

void CLog::releaseProcessName()
{
	if (_ProcessName == nullptr)
		return;
	// The context is told while the string still exists. The pointer is nulled after the delete,
	// so a second call returns at once.
	if (IVyxContext::isContextInitialised())
		IVyxContext::getInstance().releaseSingletonPointer("VXMISC::CLog::_ProcessName", _ProcessName);
	delete _ProcessName;
	_ProcessName = nullptr;
}

const std::string& CLog::getProcessName()
{
	// The reference is to the shared string itself, so it must not be kept past
	// releaseProcessName().
	return *findProcessName();
}

} // namespace VXMISC

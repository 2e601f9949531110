// Logs: one channel of messages of one kind, handed with a display record to its displayers.
#ifndef VX_LOG_H
#define VX_LOG_H

#include <cstdarg>
#include <list>
#include <string>
#include <vector>

#include "vyx/misc/common.h"
#include "vyx/misc/mutex.h"

namespace VXMISC
{

class IDisplayer;

// Holder of the log kinds, so that the display record can name them before CLog is complete.
struct CLogKinds
{
	enum TLogKind
	{
		LOG_NONE = 0,
		LOG_ERROR = 1,
		LOG_WARNING = 2,
		LOG_INFO = 3,
		LOG_DEBUG = 4,
		LOG_STATISTIC = 5,
		LOG_ASSERT = 6,
		LOG_UNKNOWN = 7
	};
};

// The record that a log hands to its displayers with each line.
class CDisplayRecord
{
public:
	sint64 Date = 0;
	CLogKinds::TLogKind LogType = CLogKinds::LOG_NONE;
	std::string ProcessName;
	uint32 ThreadId = 0;
	const char* FileName = nullptr;
	sint32 Line = -1;
	const char* FunctionName = nullptr;
	std::string AppendedText;
};

class CLog : public CLogKinds
{
public:
	explicit CLog(TLogKind kind = LOG_NONE);
	~CLog();
	CLog(const CLog&) = delete;
	CLog& operator=(const CLog&) = delete;

	TLogKind getLogType() const { return _LogType; }

	// Displayers (never owned).
	void addDisplayer(IDisplayer* displayer, bool unfiltered = false);
	void removeDisplayer(IDisplayer* displayer);
	void removeDisplayer(const char* name);
	IDisplayer* getDisplayer(const char* name);
	bool hasDisplayer(IDisplayer* displayer) const;
	bool noDisplayer() const { return _Displayers.empty() && _UnfilteredDisplayers.empty(); }

	// Position of the next line; takes the log's lock until the line is complete.
	void setPosition(sint32 line, const char* file, const char* function = nullptr);
	void unsetPosition();

	void displayLine(const char* format, ...) VX_PRINTF(2, 3);
	void display(const char* format, ...) VX_PRINTF(2, 3);
	void displayRawLine(const char* format, ...) VX_PRINTF(2, 3);
	void displayRaw(const char* format, ...) VX_PRINTF(2, 3);
	void displayRawUnfiltered(const char* format, ...) VX_PRINTF(2, 3);
	void vdisplayLine(const char* format, va_list args);

	void displayString(const char* text);
	void displayRawString(const char* text);

	// Text filters
	void addPositiveFilter(const char* text);
	void addNegativeFilter(const char* text);
	void removeFilter(const char* text = nullptr);
	void resetFilters();
	void displayFilters(CLog& out);
	bool passesFilters(const char* text) const;

	// The process name shared by every module of a context.
	static void initProcessName();
	static void setProcessName(const std::string& name);
	static void releaseProcessName();
	static const std::string& getProcessName();

	// The formatting rule of the logs: at most 255 characters, then, for lines, a line feed
	// within those 255.
	static void formatLine(char (&buffer)[256], bool lineFeed, const char* format, va_list args);

private:
	void displayLineInternal(const char* text, bool raw);
	static std::string* findProcessName();

	TLogKind _LogType;
	const char* _FileName = nullptr;
	sint32 _Line = -1;
	const char* _FunctionName = nullptr;
	std::vector<IDisplayer*> _Displayers;
	std::vector<IDisplayer*> _UnfilteredDisplayers;
	CFairMutex _Mutex;
	uint32 _PositionDepth = 0;
	std::list<std::string> _NegativeFilters;
	std::list<std::string> _PositiveFilters;
	std::string _PendingText;
	CDisplayRecord _PendingHeader;

	static std::string* _ProcessName;
};

} // namespace VXMISC

#endif

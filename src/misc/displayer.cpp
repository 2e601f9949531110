#include "vyx/misc/displayer.h"

#include <ctime>

#include "vyx/misc/string_common.h"

namespace VXMISC
{

IDisplayer::IDisplayer(const char* displayerName) : _Name(displayerName ? displayerName : ""), _Mutex(_Name + "DISP")
{
}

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

std::string IDisplayer::logStartText()
{
	std::string r = "\nLog Starting [" + dateText() + "]\n";
	if (r.size() > 1023)
		r.resize(1023);
	return r;
}

} // namespace VXMISC

// Displayers: the outputs of the logs. Each composes its own header from the display record.
#ifndef VX_DISPLAYER_H
#define VX_DISPLAYER_H

#include <string>

#include "vyx/misc/log.h"
#include "vyx/misc/mutex.h"

namespace VXMISC
{

class IDisplayer
{
public:
	explicit IDisplayer(const char* displayerName = "");
	virtual ~IDisplayer();
	IDisplayer(const IDisplayer&) = delete;
	IDisplayer& operator=(const IDisplayer&) = delete;

	// The only entry the logs use: serialised per displayer; engine exceptions are dropped.
	void display(const CDisplayRecord& record, const char* message);

	const std::string& getName() const { return _Name; }

	// "ERR", "WRN", ... or the long names; "<NotDefined>" outside the kinds.
	static const char* logTypeText(CLog::TLogKind kind, bool longForm = false);
	// Local time as "%Y/%m/%d %H:%M:%S"; "bad date %d" when it cannot be converted.
	static std::string dateText(sint64 date);
	static std::string dateText();
	// "\nLog Starting [<date>]\n"
	static std::string logStartText();

protected:
	virtual void doDisplay(const CDisplayRecord& record, const char* message) = 0;

	std::string _Name;
	CFairMutex _Mutex;
};

} // namespace VXMISC

#endif

// Displayers: the outputs of the logs. Each composes its own header from the display record.
#ifndef VX_DISPLAYER_H
#define VX_DISPLAYER_H

#include <cstdio>
#include <initializer_list>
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

	// The header elements a displayer may show.
	enum THeaderElement
	{
		HeaderDate,
		HeaderKind,
		HeaderThread,
		HeaderProcess,
		HeaderFile,
		HeaderLine,
		HeaderFunction
	};
	// The elements the record has, in the order given, separated by one space: the thread id in
	// threadFormat, the source file by its name alone. Empty when the record has none of them.
	static std::string headerText(const CDisplayRecord& record, std::initializer_list<THeaderElement> elements,
	                              const char* threadFormat = "%5x");

	std::string _Name;
	CFairMutex _Mutex;
};

// Console and attached-debugger output.
class CStdDisplayer : virtual public IDisplayer
{
public:
	explicit CStdDisplayer(const char* displayerName = "") : IDisplayer(displayerName) {}

protected:
	void doDisplay(const CDisplayRecord& record, const char* message) override;
};

// A log file, moved aside to a numbered backup once it grows past 5 MiB.
class CFileDisplayer : virtual public IDisplayer
{
public:
	CFileDisplayer(const std::string& fileName, bool eraseLastLog = false, const char* displayerName = "",
	               bool raw = false);
	CFileDisplayer();
	~CFileDisplayer() override;

	void setParam(const std::string& fileName, bool eraseLastLog = false);

	// Past size bytes the log becomes its name followed by suffix, replacing the one before, in
	// place of a numbered backup: the log and its one backup stay near twice that size.
	void setRollOver(uint32 size, const std::string& suffix);

	static const uint32 RotationSize = 5242880;

protected:
	void doDisplay(const CDisplayRecord& record, const char* message) override;

	enum TFileState
	{
		ToBeOpened,
		Open,
		Failed
	};

	std::string _FileName;
	FILE* _File = nullptr;
	TFileState _State = ToBeOpened;
	bool _BannerPending = true;
	uint32 _LinesSinceCheck = 0;
	bool _Raw = false;
	uint32 _RollOverSize = RotationSize;
	std::string _RollOverSuffix;
};

// The report window for assertions and fatal errors; the line also goes to the clipboard.
class CMsgBoxDisplayer : virtual public IDisplayer
{
public:
	explicit CMsgBoxDisplayer(const char* displayerName = "") : IDisplayer(displayerName) {}

	// The "Don't display this report again" state, carried in and out of the window.
	bool IgnoreNext = false;

protected:
	void doDisplay(const CDisplayRecord& record, const char* message) override;
};

} // namespace VXMISC

#endif

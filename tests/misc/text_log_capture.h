// Records the lines of every log of the module's context while it lives.
#ifndef VX_TEST_TEXT_LOG_CAPTURE_H
#define VX_TEST_TEXT_LOG_CAPTURE_H

#include <mutex>
#include <string>
#include <vector>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/debug.h"

namespace VXTEST
{

class CTextLogCapture : public CRecordingDisplayer
{
public:
	CTextLogCapture() : CRecordingDisplayer("TEXT_LOG_CAPTURE")
	{
		VXMISC::initDebugLogs();
		for (VXMISC::CLog* log : logs())
			if (log)
				log->addDisplayer(this);
	}
	~CTextLogCapture() override
	{
		for (VXMISC::CLog* log : logs())
			if (log)
				log->removeDisplayer(this);
	}

	// These may be called while other threads log.
	bool contains(const std::string& text) const
	{
		std::lock_guard<std::mutex> lock(_LinesMutex);
		for (const TLine& line : Lines)
			if (line.Text.find(text) != std::string::npos)
				return true;
		return false;
	}
	std::size_t lines() const
	{
		std::lock_guard<std::mutex> lock(_LinesMutex);
		return Lines.size();
	}
	// The function of the log position of the first line holding the text; empty when none.
	std::string functionOf(const std::string& text) const
	{
		std::lock_guard<std::mutex> lock(_LinesMutex);
		for (const TLine& line : Lines)
			if (line.Text.find(text) != std::string::npos)
				return line.Record.FunctionName ? line.Record.FunctionName : "";
		return "";
	}

private:
	static std::vector<VXMISC::CLog*> logs()
	{
		return {VXMISC::ErrorLog.getLog(), VXMISC::WarningLog.getLog(), VXMISC::InfoLog.getLog(),
		        VXMISC::DebugLog.getLog(), VXMISC::AssertLog.getLog()};
	}
};

} // namespace VXTEST

#endif

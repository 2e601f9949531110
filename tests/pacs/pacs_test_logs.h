// Captures the warning, info and error logs for the life of a fixture.
#ifndef VX_TEST_PACS_LOGS_H
#define VX_TEST_PACS_LOGS_H

#include <gtest/gtest.h>

#include <string>

#include "test_displayer.h"
#include "vyx/misc/debug.h"

namespace VXTEST
{

// Hooks three recording displayers onto the global warning, info and error logs in SetUp and
// unhooks them in TearDown, so that a test can search what was logged. A derived fixture that
// overrides either method has to call the one here too, otherwise nothing is recorded or the logs
// are left holding pointers to destroyed members.
struct PacsLogFixture : testing::Test
{
	CRecordingDisplayer Warnings{"PACS_WARNINGS"};
	CRecordingDisplayer Infos{"PACS_INFOS"};
	CRecordingDisplayer Errors{"PACS_ERRORS"};
	void SetUp() override
	{
		VXMISC::initDebugLogs();
		VXMISC::WarningLog->addDisplayer(&Warnings);
		VXMISC::InfoLog->addDisplayer(&Infos);
		VXMISC::ErrorLog->addDisplayer(&Errors);
	}
	void TearDown() override
	{
		VXMISC::WarningLog->removeDisplayer(&Warnings);
		VXMISC::InfoLog->removeDisplayer(&Infos);
		VXMISC::ErrorLog->removeDisplayer(&Errors);
	}
	static bool has(const CRecordingDisplayer& d, const std::string& text)
	{
		for (const std::string& t : d.texts())
			if (t.find(text) != std::string::npos)
				return true;
		return false;
	}
	static bool hasAt(const CRecordingDisplayer& d, const std::string& text, const std::string& function)
	{
		// Both matches have to come from the same line; lines without a function name are passed
		// over before the comparison.
		for (const auto& l : d.Lines)
			if (l.Text.find(text) != std::string::npos && l.Record.FunctionName != nullptr &&
			    function == l.Record.FunctionName)
				return true;
		return false;
	}
};

} // namespace VXTEST

#endif

/*
 * Checks the helpers that displayers share for kind names, dates and the start banner, and that a
 * displayer which throws does not keep a log from serving the next one.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "test_displayer.h"
#include "vyx/misc/displayer.h"

using namespace VXMISC;

namespace
{
struct CThrowingDisplayer : IDisplayer
{
	CThrowingDisplayer() : IDisplayer("THROWS") {}
	int Calls = 0;
	void doDisplay(const CDisplayRecord&, const char*) override
	{
		++Calls;
		throw Exception();
	}
};
} // namespace

TEST(DisplayerBase, KindNamesDatesAndBanner)
{
	const char* shortNames[] = {"", "ERR", "WRN", "INF", "DBG", "STT", "AST", "UKN"};
	const char* longNames[] = {"", "Error", "Warning", "Information", "Debug", "Statistic", "Assert", "Unknown"};
	for (int k = 0; k < 8; ++k)
	{
		EXPECT_STREQ(IDisplayer::logTypeText(CLog::TLogKind(k)), shortNames[k]);
		EXPECT_STREQ(IDisplayer::logTypeText(CLog::TLogKind(k), true), longNames[k]);
	}
	// Kinds beyond either end of 0 to 7 give one fixed text, whether the short or the long name is
	// asked for.
	EXPECT_STREQ(IDisplayer::logTypeText(CLog::TLogKind(8)), "<NotDefined>");
	EXPECT_STREQ(IDisplayer::logTypeText(CLog::TLogKind(-1), true), "<NotDefined>");

	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	char expected[32];
	strftime(expected, sizeof(expected), "%Y/%m/%d %H:%M:%S", &local);
	EXPECT_EQ(IDisplayer::dateText(sint64(now)), expected);
	// 2^62 seconds lie some 146 billion years ahead, a year that does not fit the int in struct
	// tm, so no date can be made.
	EXPECT_EQ(IDisplayer::dateText(sint64(1) << 62), "bad date 0");
	std::string banner = IDisplayer::logStartText();
	EXPECT_EQ(banner.rfind("\nLog Starting [", 0), 0u);
	EXPECT_EQ(banner.back(), '\n');
}

TEST(DisplayerBase, EngineExceptionsOfADisplayerAreDropped)
{
	CLog log;
	CThrowingDisplayer bad;
	VXTEST::CRecordingDisplayer good;
	log.addDisplayer(&bad);
	log.addDisplayer(&good);
	log.displayLine("still shown");
	log.displayLine("twice");
	// The throwing displayer stays attached and is called again for the second line.
	EXPECT_EQ(bad.Calls, 2);
	EXPECT_EQ(good.Lines.size(), 2u);
	EXPECT_EQ(bad.getName(), "THROWS");
}

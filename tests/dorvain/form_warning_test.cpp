/*
 * Checks that warning() fills in a printf-style format behind a fixed prefix, then logs the text
 * or, if its first argument is true, throws it as an EXmlParsingError.
 */
#include <gtest/gtest.h>

#include "comma_locale.h"
#include "dorvain_fixtures.h"
#include "vyx/dorvain/form_warning.h"
#include "vyx/misc/i_xml.h"

TEST(DorvainWarning, ThrowsOrLogsWithThePrefixAndTheLimit)
{
	{
		VXTEST::CDorvainReports log;
		VXDORVAIN::warning(false, "value %d of %s", 3, "x");
		EXPECT_EQ(log.reports(), std::vector<std::string>{"Vyx::Dorvain value 3 of x"});
	}
	// Longer than a report may be: the text is cut to 1023 characters, prefix included.
	const std::string longText(3000, 'a');
	try
	{
		VXDORVAIN::warning(true, "%s", longText.c_str());
		ADD_FAILURE() << "no exception";
	}
	catch (const VXMISC::EXmlParsingError& e)
	{
		std::string reason = e.what();
		EXPECT_EQ(reason.size(), 1023u);
		EXPECT_EQ(reason.rfind("Vyx::Dorvain aaa", 0), 0u);
	}
}

TEST(DorvainWarning, RealsInReportsIgnoreTheLocale)
{
	// With a decimal comma in force, plain printf would write 2,5.
	VX_WITH_COMMA_LOCALE(comma);
	VXTEST::CDorvainReports log;
	VXDORVAIN::warning(false, "value %.1f, %g and %d", 2.5, 0.25, 1234567);
	EXPECT_EQ(log.reports(), std::vector<std::string>{"Vyx::Dorvain value 2.5, 0.25 and 1234567"});
}

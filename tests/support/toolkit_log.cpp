// Warnings of the window toolkit's libraries fail the test that made them: each still goes to
// standard error, and the running test (or the program, between tests) hears it as a failure.
#include <gtest/gtest.h>

#include "test_support.h"

#if VYX_TEST_GLIB
#include <glib.h>

#include <cstring>
#include <string>

namespace
{
GLogWriterOutput failOnWarnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
	if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
	{
		std::string domain, message;
		for (gsize i = 0; i < count; ++i)
		{
			if (!fields[i].value)
				continue;
			// A length of -1 marks a string that ends with a zero.
			const std::string value = fields[i].length < 0 ? std::string(static_cast<const char*>(fields[i].value))
			                                               : std::string(static_cast<const char*>(fields[i].value),
			                                                             static_cast<size_t>(fields[i].length));
			if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0)
				domain = value;
			else if (std::strcmp(fields[i].key, "MESSAGE") == 0)
				message = value;
		}
		const char* kind = (level & G_LOG_LEVEL_ERROR)      ? "error"
		                   : (level & G_LOG_LEVEL_CRITICAL) ? "critical"
		                                                    : "warning";
		ADD_FAILURE() << "toolkit " << kind << " (" << (domain.empty() ? "no domain" : domain) << "): " << message;
	}
	return g_log_writer_default(level, fields, count, data);
}
} // namespace

namespace VXTEST
{
void failOnToolkitWarnings()
{
	g_log_set_writer_func(failOnWarnings, nullptr, nullptr);
}
} // namespace VXTEST

#else

namespace VXTEST
{
void failOnToolkitWarnings() {}
} // namespace VXTEST

#endif

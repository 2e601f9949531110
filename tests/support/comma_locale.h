// A process locale that writes and reads reals with a decimal comma (and groups thousands with
// points), for the tests of the engine's locale-free number texts. The machine need not have
// any such locale installed: a minimal one is compiled with localedef into the test's working
// directory and found through LOCPATH.
#ifndef VX_TEST_COMMA_LOCALE_H
#define VX_TEST_COMMA_LOCALE_H

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "test_support.h"

namespace VXTEST
{

// Sets the comma locale for all categories while it lives, then puts back the previous one.
// active() is false when localedef is missing; the test should then skip.
class CCommaLocale
{
public:
	CCommaLocale()
	{
		_Previous = std::setlocale(LC_ALL, nullptr);
		const std::filesystem::path dir = workDir() / "comma_locales";
		if (!std::filesystem::exists(dir / "vx_comma" / "LC_NUMERIC"))
		{
			std::filesystem::create_directories(dir);
			std::ofstream(dir / "vx_comma.src") << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
			                                       "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
			                                       "grouping 3;3\nEND LC_NUMERIC\n"
			                                       "LC_COLLATE\ncopy \"POSIX\"\nEND LC_COLLATE\n"
			                                       "LC_TIME\ncopy \"POSIX\"\nEND LC_TIME\n"
			                                       "LC_MONETARY\ncopy \"POSIX\"\nEND LC_MONETARY\n"
			                                       "LC_MESSAGES\ncopy \"POSIX\"\nEND LC_MESSAGES\n";
			const std::string command = "localedef -c -i '" + (dir / "vx_comma.src").string() +
			                            "' -f ANSI_X3.4-1968 '" + (dir / "vx_comma").string() + "' >/dev/null 2>&1";
			(void)std::system(command.c_str());
		}
		const char* old = std::getenv("LOCPATH");
		if (old)
			_PreviousLocPath = old;
		setenv("LOCPATH", dir.c_str(), 1);
		_Active = std::setlocale(LC_ALL, "vx_comma") != nullptr;
	}
	~CCommaLocale()
	{
		std::setlocale(LC_ALL, _Previous.c_str());
		if (_PreviousLocPath)
			setenv("LOCPATH", _PreviousLocPath->c_str(), 1);
		else
			unsetenv("LOCPATH");
	}
	CCommaLocale(const CCommaLocale&) = delete;
	CCommaLocale& operator=(const CCommaLocale&) = delete;

	bool active() const { return _Active; }

private:
	std::string _Previous;
	std::optional<std::string> _PreviousLocPath;
	bool _Active = false;
};

} // namespace VXTEST

// Declares a CCommaLocale named `name` and skips the test when it cannot be set.
#define VX_WITH_COMMA_LOCALE(name)                                                                                     \
	VXTEST::CCommaLocale name;                                                                                         \
	if (name.active())                                                                                                 \
	{                                                                                                                  \
	}                                                                                                                  \
	else                                                                                                               \
		GTEST_SKIP() << "no way to build a decimal-comma locale here (localedef)"

#endif

#include "win/debugger.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace VXWIN
{

namespace
{
std::atomic<int> ForcedPresence{-1};
std::atomic<TBreakHook> BreakHook{nullptr};
} // namespace

int parseTracerPid(const std::string& statusText)
{
	static const char field[] = "TracerPid:";
	size_t pos = 0;
	while ((pos = statusText.find(field, pos)) != std::string::npos)
	{
		// The field starts a line.
		if (pos == 0 || statusText[pos - 1] == '\n')
		{
			const char* p = statusText.c_str() + pos + sizeof(field) - 1;
			while (*p == ' ' || *p == '\t')
				++p;
			long v = 0;
			while (*p >= '0' && *p <= '9' && v < 0x7fffffff / 10)
				v = v * 10 + (*p++ - '0');
			return int(v);
		}
		pos += sizeof(field) - 1;
	}
	return 0;
}

bool isDebuggerPresent()
{
	int forced = ForcedPresence.load();
	if (forced >= 0)
		return forced != 0;
	std::ifstream in("/proc/self/status");
	if (!in)
		return false;
	std::ostringstream text;
	text << in.rdbuf();
	return parseTracerPid(text.str()) != 0;
}

void forceDebuggerPresent(int present)
{
	ForcedPresence.store(present < 0 ? -1 : (present != 0 ? 1 : 0));
}

TBreakHook setBreakHook(TBreakHook hook)
{
	return BreakHook.exchange(hook);
}

void defaultBreak(const char* file, int line, const char* function)
{
	if (isDebuggerPresent())
	{
		std::raise(SIGTRAP);
		return;
	}
	std::fprintf(stderr, "debug break requested at %s:%d (%s), no debugger attached: ignored\n", file ? file : "?",
	             line, function ? function : "?");
}

void debugBreak(const char* file, int line, const char* function)
{
	TBreakHook hook = BreakHook.load();
	if (hook)
		hook(file, line, function);
	else
		defaultBreak(file, line, function);
}

} // namespace VXWIN

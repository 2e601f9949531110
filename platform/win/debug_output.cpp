#include "win/debug_output.h"

#include <atomic>
#include <cstdio>

#include "win/debugger.h"

namespace VXWIN
{

namespace
{
std::atomic<IDebugOutputSink*> Sink{nullptr};
}

IDebugOutputSink* setDebugOutputSink(IDebugOutputSink* sink)
{
	return Sink.exchange(sink);
}

void outputDebugString(const std::u16string& text)
{
	if (IDebugOutputSink* sink = Sink.load())
	{
		sink->output(text);
		return;
	}
	if (!isDebuggerPresent())
		return;
	// Characters outside 8 bits are shown as '?' on the terminal.
	std::string narrow;
	narrow.reserve(text.size());
	for (char16_t c : text)
		narrow += c < 0x100 ? char(c) : '?';
	std::fputs(narrow.c_str(), stderr);
}

} // namespace VXWIN

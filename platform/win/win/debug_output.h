// Debugger output stand-in: the 16-bit texts that a program sends to an attached debugger.
// By default they go to standard error when a debugger is attached and are dropped otherwise;
// a sink may be installed (tests record the calls).
#ifndef VX_WIN_DEBUG_OUTPUT_H
#define VX_WIN_DEBUG_OUTPUT_H

#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXWIN
{

class VX_EXPORT IDebugOutputSink
{
public:
	virtual ~IDebugOutputSink() = default;
	virtual void output(const std::u16string& text) = 0;
};

VX_EXPORT void outputDebugString(const std::u16string& text);

// Installs a sink (null restores the default); returns the one before. Not owned.
VX_EXPORT IDebugOutputSink* setDebugOutputSink(IDebugOutputSink* sink);

// Test double: every call, in order.
class VX_EXPORT CRecordingDebugOutput : public IDebugOutputSink
{
public:
	std::vector<std::u16string> Calls;
	void output(const std::u16string& text) override { Calls.push_back(text); }
};

} // namespace VXWIN

#endif

// Debugger presence and debug breaks.
// A break without a debugger attached is a logged no-op, so a failed assertion never kills the
// host process; tests install their own hook to count breaks.
#ifndef VX_WIN_DEBUGGER_H
#define VX_WIN_DEBUGGER_H

#include <string>

#include "vyx/misc/types_vx.h"

namespace VXWIN
{

// True when a tracer (debugger) is attached to this process (TracerPid of /proc/self/status).
VX_EXPORT bool isDebuggerPresent();

// The tracer pid read from a /proc/<pid>/status text; 0 when none or when the text has no field.
VX_EXPORT int parseTracerPid(const std::string& statusText);

// Forces the answer of isDebuggerPresent (tests): 0 or 1; -1 asks the system again.
VX_EXPORT void forceDebuggerPresent(int present);

// Called for every requested break with the site of the request.
typedef void (*TBreakHook)(const char* file, int line, const char* function);

// Installs a break hook and returns the previous one; null restores the default break.
VX_EXPORT TBreakHook setBreakHook(TBreakHook hook);

// The default break: a trap when a debugger is attached; otherwise a line on standard error.
VX_EXPORT void defaultBreak(const char* file, int line, const char* function);

// Requests a debug break at a site; goes through the installed hook.
VX_EXPORT void debugBreak(const char* file, int line, const char* function);

} // namespace VXWIN

#endif

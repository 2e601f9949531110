// Ending the process at once: nothing saved, nothing unloaded, the exit code given. A hook takes
// the call instead (tests), so that nothing really ends.
#ifndef VX_WIN_PROCESS_END_H
#define VX_WIN_PROCESS_END_H

#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXWIN
{

typedef void (*TProcessEndHook)(int exitCode);

// Installs a hook and returns the previous one; null restores the real end.
VX_EXPORT TProcessEndHook setProcessEndHook(TProcessEndHook hook);

// Ends the process with exitCode (_exit, once the recorded temporary files are removed), or
// hands the code to the hook and returns.
VX_EXPORT void endProcess(int exitCode);

// Test double: while it lives, every end is recorded and returns.
class VX_EXPORT CRecordedProcessEnds
{
public:
	CRecordedProcessEnds();
	~CRecordedProcessEnds();
	CRecordedProcessEnds(const CRecordedProcessEnds&) = delete;
	CRecordedProcessEnds& operator=(const CRecordedProcessEnds&) = delete;
	std::vector<int> Codes;

private:
	CRecordedProcessEnds* _Previous;
	TProcessEndHook _PreviousHook;
};

} // namespace VXWIN

#endif

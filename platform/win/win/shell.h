// Shell stand-in: opening documents and addresses, and starting programs, always from an
// argument vector (never a command line handed to a shell, so no text can change what runs).
// A runner may be installed; tests use the recording double, which runs nothing.
#ifndef VX_WIN_SHELL_H
#define VX_WIN_SHELL_H

#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXWIN
{

class VX_EXPORT IShellRunner
{
public:
	virtual ~IShellRunner() = default;
	// Starts argv[0] (looked up in PATH) with the rest as its arguments, without waiting for
	// it; true when it started.
	virtual bool run(const std::vector<std::string>& argv) = 0;
};

// Opens a document or an address with the desktop's handler ("xdg-open" target).
VX_EXPORT bool shellOpen(const std::string& target);
// Starts a program from an argument vector; an empty vector or program name fails.
VX_EXPORT bool shellRun(const std::vector<std::string>& argv);

// Installs a runner (null restores the default); returns the one before. Not owned.
VX_EXPORT IShellRunner* setShellRunner(IShellRunner* runner);

// The default runner: posix_spawnp, the child reaped in the background.
class VX_EXPORT CSpawnRunner : public IShellRunner
{
public:
	bool run(const std::vector<std::string>& argv) override;
};

// Test double: records each argument vector and returns Result.
class VX_EXPORT CRecordingShellRunner : public IShellRunner
{
public:
	std::vector<std::vector<std::string>> Calls;
	bool Result = true;

	bool run(const std::vector<std::string>& argv) override
	{
		Calls.push_back(argv);
		return Result;
	}
};

} // namespace VXWIN

#endif

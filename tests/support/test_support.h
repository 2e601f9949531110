// Helpers shared by the test executables.
#ifndef VX_TEST_SUPPORT_H
#define VX_TEST_SUPPORT_H

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXTEST
{

// The fresh temporary directory the test binary runs in.
const std::filesystem::path& workDir();

// Functions run once before the tests (modules register theirs with a static StartHook).
inline std::vector<std::function<void()>>& startHooks()
{
	static std::vector<std::function<void()>> hooks;
	return hooks;
}

struct StartHook
{
	explicit StartHook(std::function<void()> f) { startHooks().push_back(std::move(f)); }
};

// Failed assertions and stops are counted by a hook (installed by the test main) instead of
// breaking; requested debug breaks are counted too and never trap.
void installAssertHooks();
VXMISC::uint32 assertCount();
VXMISC::uint32 breakCount();
void resetAssertCount();
// The expression text of the last failed assertion ("STOP" for a stop).
std::string lastAssertExpression();

// Counts the assertions failed during its life.
class CAssertCounter
{
public:
	CAssertCounter() : _Start(assertCount()) {}
	VXMISC::uint32 count() const { return assertCount() - _Start; }

private:
	VXMISC::uint32 _Start;
};

} // namespace VXTEST

#endif

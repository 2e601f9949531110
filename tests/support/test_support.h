// Helpers shared by the test executables.
#ifndef VX_TEST_SUPPORT_H
#define VX_TEST_SUPPORT_H

#include <filesystem>
#include <functional>
#include <vector>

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

} // namespace VXTEST

#endif

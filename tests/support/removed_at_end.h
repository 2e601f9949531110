// Files and folders a test makes, removed when it ends (however it ends), so that the next run
// of the test starts without them.
#ifndef VX_TEST_REMOVED_AT_END_H
#define VX_TEST_REMOVED_AT_END_H

#include <filesystem>
#include <system_error>
#include <vector>

namespace VXTEST
{
struct CRemovedAtEnd
{
	std::vector<std::filesystem::path> Paths;
	~CRemovedAtEnd()
	{
		std::error_code ignored;
		for (const std::filesystem::path& p : Paths)
			std::filesystem::remove_all(p, ignored);
	}
};
} // namespace VXTEST

#endif

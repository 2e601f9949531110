/*
 * Keeps one process-wide list of names in call order, duplicates included, so a count tells how
 * often a name was recorded.
 */
#include "vyx/3d/landscape_stub_log.h"

#include <algorithm>

namespace VX3D
{

std::vector<std::string>& landscapeStubLog()
{
	static std::vector<std::string> log;
	return log;
}

void recordLandscapeStub(const std::string& name)
{
	landscapeStubLog().push_back(name);
}

size_t countLandscapeStub(const std::string& name)
{
	const std::vector<std::string>& log = landscapeStubLog();
	return size_t(std::count(log.begin(), log.end(), name));
}

} // namespace VX3D

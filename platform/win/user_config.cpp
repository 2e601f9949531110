/*
 * Chooses the file to read for a configuration name: a regular file in the per-user folder wins
 * over the installed one. The folder is worked out from the environment on each call, by the
 * look-up and by the not-found message alike, so both name the same place while the environment
 * stays unchanged.
 */
#include "win/user_config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace VXWIN
{

// The result ends in a slash, so callers append a name directly; empty means that no variable gave
// a folder. A variable set to nothing counts as unset.
std::string userConfigFolder()
{
	// A folder of its own first: tests, benchmarks and fuzz runs set it, never using the user's.
	const char* own = std::getenv("VYX_CONFIG_HOME");
	if (own && *own)
		return std::string(own) + "/";
	const char* xdg = std::getenv("XDG_CONFIG_HOME");
	if (xdg && *xdg)
		return std::string(xdg) + "/vyx/";
	const char* home = std::getenv("HOME");
	if (home && *home)
		return std::string(home) + "/.config/vyx/";
	return std::string();
}

std::string userOrInstalledConfig(const std::string& name, const std::string& installedFolder)
{
	std::string passedOver;
	return userOrInstalledConfig(name, installedFolder, passedOver);
}

std::string userOrInstalledConfig(const std::string& name, const std::string& installedFolder, std::string& passedOver)
{
	passedOver.clear();
	// Joined as it stands, so installedFolder must bring its own trailing separator.
	const std::string installed = installedFolder.empty() ? std::string() : installedFolder + name;
	if (const std::string folder = userConfigFolder(); !folder.empty())
	{
		struct stat st;
		const std::string own = folder + name;
		if (::stat(own.c_str(), &st) == 0 && S_ISREG(st.st_mode))
			return own;
		// Something of that name the user made there is told, not silently passed over.
		std::string why;
		// Absence alone (ENOENT, ENOTDIR) stays silent, unless lstat finds an entry there: a link
		// whose target is missing is told as well.
		if (::stat(own.c_str(), &st) == 0)
			why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is no plain file";
		else if ((errno != ENOENT && errno != ENOTDIR) || ::lstat(own.c_str(), &st) == 0)
			why = std::strerror(errno);
		if (!why.empty())
			passedOver = "File \"" + own + "\" is passed over: " + why +
			             (installed.empty() ? std::string()
			                                : "; \"" + std::filesystem::path(installed).lexically_normal().string() +
			                                      "\" is read in its place");
	}
	return installed;
}

std::string configNotFound(const std::string& name, const std::string& installed)
{
	const std::string folder = userConfigFolder();
	const std::string own = folder.empty() ? std::string("the per-user configuration folder") : folder + name;
	return "no " + name + ": looked for " + (folder.empty() ? "one in " + own : own) + ", then " + installed +
	       "; copy the installed one (lib/" + name + ") to " + own + " and edit it there";
}

} // namespace VXWIN

/*
 * Quotes text for the host's scripts, and runs a program as a child process, blocking until it
 * ends and then reading its log back into lines.
 */
#include "demo_host.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/script.h"

extern char** environ;

namespace VXDEMO
{

std::string scriptString(const std::string& s)
{
	std::string out = "\"";
	for (char c : s)
	{
		// A backslash goes before each quote or backslash, so a"b becomes "a\"b".
		if (c == '"' || c == '\\')
			out += '\\';
		out += c;
	}
	return out + "\"";
}
std::string scriptNode(const std::string& name)
{
	return ScriptNodeName(name);
}

int runHost(const std::vector<std::string>& args, const std::string& folder, const std::string& log,
            std::vector<std::string>& lines)
{
	std::vector<char*> argv;
	for (const std::string& a : args)
		argv.push_back(const_cast<char*>(a.c_str()));
	// The host's log and plug-in configuration stay in the folder of the run (state/vyx).
	std::vector<std::string> vars = {"XDG_STATE_HOME=" + (std::filesystem::absolute(folder) / "state").string()};
	// The inherited value, matched by its 15-character prefix, is dropped so the child sees just
	// the one set above.
	for (char** e = environ; *e; ++e)
		if (std::strncmp(*e, "XDG_STATE_HOME=", 15) != 0)
			vars.emplace_back(*e);
	// Pointers are taken only once vars is complete, as its growth could move the strings.
	std::vector<char*> envp;
	for (std::string& v : vars)
		envp.push_back(v.data());
	envp.push_back(nullptr);
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// Opened before the change of folder, so a relative log path means the same file here and when
	// read below.
	posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_adddup2(&actions, 1, 2);
	posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
	pid_t pid = 0;
	const int err = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	if (err != 0)
	{
		lines.push_back("vyx_host: cannot run " + args[0] + " in " + folder + ": " + std::strerror(err));
		return -1;
	}
	int status = 0;
	// A wait interrupted by a signal is retried.
	while (waitpid(pid, &status, 0) < 0)
		if (errno != EINTR)
			return -1;
	std::ifstream in(log);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace VXDEMO

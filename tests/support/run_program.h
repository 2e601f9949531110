// Runs a program as a user's shell would, without the shell: an argument vector, a working
// folder, and this process's environment with some variables set.
#ifndef VX_TEST_RUN_PROGRAM_H
#define VX_TEST_RUN_PROGRAM_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace VXTEST
{

// The ASAN_OPTIONS entry of this process's options with leak checking off, for a child given it
// in runProgram's env (a sanitized host reports a plug-in's data as leaked once it unloads the
// plug-in at exit).
inline std::string noLeakCheckOption()
{
	const char* options = std::getenv("ASAN_OPTIONS");
	return std::string("ASAN_OPTIONS=") + (options && *options ? std::string(options) + ":" : "") + "detect_leaks=0";
}

struct CProgramRun
{
	int Status = -1; // the exit code, 128 + the signal, or -1 when it did not start
	std::string Out, Err;
};

// args[0] is the program's path; its standard output and error go to program.out and
// program.err in dir and come back read. Each "NAME=value" of env replaces NAME's value.
inline CProgramRun runProgram(std::vector<std::string> args, const std::filesystem::path& dir,
                              const std::vector<std::string>& env = {})
{
	std::vector<char*> argv;
	for (std::string& a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	std::vector<std::string> vars = env;
	for (char** e = environ; *e; ++e)
	{
		const std::string v = *e;
		bool replaced = false;
		for (const std::string& s : env)
			replaced = replaced || v.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0;
		if (!replaced)
			vars.push_back(v);
	}
	std::vector<char*> envp;
	for (std::string& v : vars)
		envp.push_back(v.data());
	envp.push_back(nullptr);
	const std::string out = (dir / "program.out").string(), err = (dir / "program.err").string();
	posix_spawn_file_actions_t fa;
	posix_spawn_file_actions_init(&fa);
	posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
	posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	CProgramRun r;
	pid_t pid = 0;
	if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0)
	{
		int status = 0;
		waitpid(pid, &status, 0);
		r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	}
	posix_spawn_file_actions_destroy(&fa);
	auto read = [](const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	};
	r.Out = read(out);
	r.Err = read(err);
	return r;
}

} // namespace VXTEST

#endif

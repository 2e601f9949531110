#include "win/shell.h"

#include <atomic>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace VXWIN
{

namespace
{
std::atomic<IShellRunner*> Runner{nullptr};
}

IShellRunner* setShellRunner(IShellRunner* runner)
{
	return Runner.exchange(runner);
}

bool shellRun(const std::vector<std::string>& argv)
{
	if (argv.empty() || argv[0].empty())
		return false;
	IShellRunner* runner = Runner.load();
	if (runner)
		return runner->run(argv);
	CSpawnRunner spawn;
	return spawn.run(argv);
}

bool shellOpen(const std::string& target)
{
	if (target.empty())
		return false;
	return shellRun({"xdg-open", target});
}

bool CSpawnRunner::run(const std::vector<std::string>& argv)
{
	if (argv.empty() || argv[0].empty())
		return false;
	std::vector<char*> args;
	for (const std::string& a : argv)
		args.push_back(const_cast<char*>(a.c_str()));
	args.push_back(nullptr);
	pid_t pid = 0;
	if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
		return false;
	// Nobody waits for the program: reap it when it ends so it leaves no zombie.
	std::thread(
	    [pid]
	    {
		    int status = 0;
		    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
		    {
		    }
	    })
	    .detach();
	return true;
}

} // namespace VXWIN

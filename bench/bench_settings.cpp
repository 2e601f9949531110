// Every benchmark program keeps its settings (the registry) in a scratch folder of its own,
// removed at exit, and so do the programs it starts: never the user's.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{

struct CScratchSettings
{
	CScratchSettings()
	{
		const char* tmp = std::getenv("TMPDIR");
		const std::string parent = tmp && *tmp ? tmp : "/tmp";
		std::string pattern = parent + "/vyx_bench_XXXXXX";
		// Without its own folder the program would read and write the user's settings.
		if (mkdtemp(pattern.data()) == nullptr)
		{
			std::fprintf(stderr, "%s: cannot make a scratch folder in %s: %s\n", program_invocation_short_name,
			             parent.c_str(), std::strerror(errno));
			std::exit(1);
		}
		Folder = pattern;
		setenv("VYX_CONFIG_HOME", Folder.c_str(), 1);
	}
	~CScratchSettings()
	{
		std::error_code ec;
		if (!Folder.empty())
			std::filesystem::remove_all(Folder, ec);
	}
	std::string Folder;
};

CScratchSettings ScratchSettings;

} // namespace

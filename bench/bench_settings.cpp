// Every benchmark program keeps its settings (the registry) in a scratch folder of its own,
// removed at exit, and so do the programs it starts: never the user's.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

struct CScratchSettings
{
	CScratchSettings()
	{
		const char* tmp = std::getenv("TMPDIR");
		std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vyx_bench_XXXXXX";
		if (mkdtemp(pattern.data()) == nullptr)
			return;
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

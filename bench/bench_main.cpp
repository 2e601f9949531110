// A benchmark program's entry: the engine's context made first, as an application makes it, and
// its log written in a folder of the temporary directory named after the program, not in the working folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <system_error>

#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"

int main(int argc, char** argv)
{
	VXMISC::CApplicationContext context;
	std::error_code ec;
	const std::filesystem::path logs =
	    std::filesystem::temp_directory_path(ec) / std::filesystem::path(argc > 0 ? argv[0] : "vyx_bench").filename();
	std::filesystem::create_directories(logs, ec);
	VXMISC::initDebugLogs(logs.string().c_str(), true, true);
	benchmark::Initialize(&argc, argv);
	int status = 1;
	if (!benchmark::ReportUnrecognizedArguments(argc, argv))
	{
		benchmark::RunSpecifiedBenchmarks();
		status = 0;
	}
	benchmark::Shutdown();
	VXMISC::releaseDebugLogs();
	return status;
}

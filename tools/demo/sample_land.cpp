// Writes the demo's tile bank, far bank and tile bitmaps into a folder: the sample the landscape
// road paints with. The bank records the folder its tiles are read from; an install into a staging
// folder names the final one.
#include <cstdio>
#include <cstring>
#include <string>

#include "demo_land.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/file.h"

using namespace VXMISC;

int main(int argc, char** argv)
{
	const char* usage = "usage: vyx_sample_land FOLDER [TILE_FOLDER]\n"
	                    "Writes demo.bank, demo.farbank and their tiles into FOLDER; the bank reads its tiles\n"
	                    "from TILE_FOLDER (FOLDER when not given).\n";
	if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")))
	{
		std::fputs(usage, stdout);
		return 0;
	}
	if (argc < 2 || argc > 3 || !*argv[1] || argv[1][0] == '-')
	{
		std::fputs(usage, stderr);
		return 2;
	}
	CApplicationContext context;
	const std::string folder = argv[1];
	if (!CFile::createDirectoryTree(folder) && !CFile::isDirectory(folder))
	{
		std::fprintf(stderr, "vyx_sample_land: cannot make %s\n", folder.c_str());
		return 1;
	}
	VXDEMO::CDemoBank bank;
	std::string error;
	if (!VXDEMO::writeTileBank(folder, "demo.bank", bank, error, argc == 3 ? argv[2] : std::string()) ||
	    !VXDEMO::writeFarBank(folder, "demo.bank", "demo.farbank", error))
	{
		std::fprintf(stderr, "vyx_sample_land: %s\n", error.c_str());
		return 1;
	}
	return 0;
}

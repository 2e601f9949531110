// Writes the demo's tile bank, far bank and tile bitmaps into a folder: the sample the landscape
// road paints with. The bank records the folder its tiles are read from; an install into a staging
// folder names the final one. The name of each file written is printed, one a line, for the
// install's manifest.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "demo_land.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/file.h"

using namespace VXMISC;

int main(int argc, char** argv)
{
	const char* usage =
	    "usage: vyx_sample_land FOLDER [TILE_FOLDER]\n"
	    "Writes demo.bank, demo.farbank and their tiles into FOLDER; the bank reads its tiles\n"
	    "from TILE_FOLDER (FOLDER when not given), and prints the name of each file it wrote, one a line.\n";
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
	// The bitmaps are those the bank names, each written once.
	std::set<std::string> written{"demo.bank", "demo.farbank"};
	for (sint i = 0; i < bank.Bank.getTileCount(); ++i)
	{
		const VX3D::CTile* tile = bank.Bank.getTile(i);
		for (int b = 0; !tile->isFree() && b < VX3D::CTile::bitmapCount; ++b)
			if (!tile->getFileName(VX3D::CTile::TBitmap(b)).empty())
				written.insert(tile->getFileName(VX3D::CTile::TBitmap(b)));
	}
	for (const std::string& file : written)
		std::printf("%s\n", file.c_str());
	return 0;
}

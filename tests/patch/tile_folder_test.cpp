// The folder a tile bank's bitmaps are read from: the one the bank names, else the bank's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "test_support.h"
#include "tile_folder.h"
#include "vyx/3d/tile_bank.h"

namespace fs = std::filesystem;

namespace
{

void touch(const fs::path& file)
{
	fs::create_directories(file.parent_path());
	std::ofstream(file) << "x";
}

struct CTileFolderCase
{
	const char* Name;
	const char* Stored;             // the bank's folder, below the case's folder ("" for none)
	std::vector<const char*> Files; // files made, below the case's folder
	const char* Expected;           // the folder taken, below the case's folder ("" for none)
};

} // namespace

TEST(TileFolder, AMissingFolderGivesWayToTheBanksOwn)
{
	const CTileFolderCase cases[] = {
	    {"moved", "gone/", {"here/grass.tga"}, "here/"},
	    {"kept", "tiles/", {"tiles/grass.tga", "here/grass.tga"}, "tiles/"},
	    {"nowhere", "gone/", {}, "gone/"},
	    {"folderOfOthers", "tiles/", {"tiles/other.tga", "here/grass.tga"}, "here/"},
	    {"anyBitmap", "gone/", {"here/rock_alpha.tga"}, "here/"},
	    {"displacement", "gone/", {"here/noise.tga"}, "here/"},
	    {"directoryOfThatName", "gone/", {"here/grass.tga/x"}, "gone/"},
	    {"noFolder", "", {"here/grass.tga"}, ""},
	};
	for (const CTileFolderCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		const fs::path root = VXTEST::workDir() / "tile_folder" / c.Name;
		for (const char* f : c.Files)
			touch(root / f);
		const std::string base = root.string() + "/";
		VX3D::CTileBank bank;
		bank.getTile(bank.createTile())->setFileName(VX3D::CTile::diffuse, "grass.tga");
		bank.getTile(bank.createTile())->setFileName(VX3D::CTile::alpha, "rock_alpha.tga");
		bank.findOrAddDisplacementMap("noise.tga");
		const std::string stored = *c.Stored ? base + c.Stored : std::string();
		bank.setAbsPath(stored);
		fs::create_directories(root / "here");
		resolveTileFolder(bank, base + "here/demo.bank");
		EXPECT_EQ(bank.getAbsPath(), *c.Expected ? base + c.Expected : std::string());
	}
}

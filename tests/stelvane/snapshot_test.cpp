// Zone snapshots on the null driver, loaded under the OpenGL driver's name: sizes, the files of
// VyxKestMakeSnapShot and the picture of a zone export.
#include "stelvane_fixture.h"

#include "kest_zone_bank.h"
#include "max_to_kest.h"
#include "script_functions.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/zone.h"
#include "vyx/kest/kest_config.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/string_common.h"
#include "vyx_3dsmax_shared.h"

using namespace VXSTELVANETEST;
using namespace VXKEST;
using namespace VXMISC;

namespace
{

class SnapshotTest : public CStelvaneTest
{
protected:
	void SetUp() override
	{
		CStelvaneTest::SetUp();
		_Paths = CLibrary::getLibrarySearchPaths();
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPath(VYX_NULL_DRIVER_DIR);
		_Display.dmSize = 156;
		EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &_Display);
		VXUI::setDisplayMode(1920, 1080, 32);
	}
	void TearDown() override
	{
		VXUI::setDisplayMode(_Display.dmPelsWidth, _Display.dmPelsHeight, _Display.dmBitsPerPel);
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPaths(_Paths);
		CStelvaneTest::TearDown();
	}
	Value* snapshot(INode* n, const std::string& file, int xMin, int xMax, int yMin, int yMax)
	{
		return call("VyxKestMakeSnapShot",
		            {node(n), str(file), integer(xMin), integer(xMax), integer(yMin), integer(yMax), false_value});
	}
	static CBitmap picture(const fs::path& file)
	{
		CBitmap b;
		CIFile f;
		EXPECT_TRUE(f.open(file.string())) << file;
		b.load(f);
		return b;
	}

private:
	std::vector<std::string> _Paths;
	DEVMODEA _Display{};
};

} // namespace

TEST_F(SnapshotTest, SizesFollowTheCellsAndTheDisplay)
{
	CKestConfig c;
	c.CellSize = 160;
	c.ZoneSnapshotResolution = 64;
	struct Case
	{
		int XMin, XMax, YMin, YMax;
		DWORD DisplayW, DisplayH;
		int PictureW, PictureH;
		uint32 RenderW, RenderH;
	};
	for (const Case& k :
	     {Case{0, 2, 0, 1, 1920, 1080, 128, 64, 512, 256}, Case{0, 20, 0, 1, 4096, 4096, 1280, 64, 2048, 256},
	      Case{0, 20, 0, 1, 1600, 1200, 1280, 64, 1600, 256}, Case{3, 4, -2, 2, 1920, 1080, 64, 256, 256, 1024}})
	{
		VXUI::setDisplayMode(k.DisplayW, k.DisplayH, 32);
		const CSnapshotSize s = snapshotSize(k.XMin, k.XMax, k.YMin, k.YMax, c);
		EXPECT_EQ(s.PictureWidth, k.PictureW);
		EXPECT_EQ(s.PictureHeight, k.PictureH);
		EXPECT_EQ(s.RenderWidth, k.RenderW);
		EXPECT_EQ(s.RenderHeight, k.RenderH);
	}
}

TEST_F(SnapshotTest, MakeSnapShotWritesThePictureAndAOneCellElement)
{
	registerBank();
	INode* z = addZone("z", {{0, 0}, {1, 0}});
	const fs::path d = freshDir("snapshot");
	ASSERT_EQ(snapshot(z, d.string() + "\\Pic07.x", 0, 2, 0, 1), true_value) << theListener().Text();
	EXPECT_EQ(filesIn(d), (std::set<std::string>{"Pic07.tga", "Pic07.kestzone"}));
	const CBitmap b = picture(d / "Pic07.tga");
	EXPECT_EQ(b.getWidth(), 128u);
	EXPECT_EQ(b.getHeight(), 64u);

	CKestZoneBank bank;
	std::string error;
	ASSERT_TRUE(bank.loadElementFile((d / "Pic07.kestzone").string(), error)) << error;
	const CKestZoneBankElement* e = bank.findElement("pic07");
	ASSERT_NE(e, nullptr);
	EXPECT_EQ(e->getCategories(),
	          (std::map<std::string, std::string>{
	              {"filled", "yes"}, {"square", "yes"}, {"size", "1x1"}, {"material", "sorvel"}, {"zone", "pic07"}}));
	EXPECT_EQ(e->getMask(), std::vector<bool>{true});
	EXPECT_TRUE(lines().empty()) << theListener().Text();
	// A file that does not open is told with its cause, and nothing is left beside it.
	fs::create_directories(d / "Pic08.kestzone" / "in");
	fs::create_directories(d / "Pic09.tga" / "in");
	const struct
	{
		fs::path Given, Told;
		const char* What;
		const char* Cause;
	} unopened[] = {
	    {d / "Pic08.x", d / "Pic08.kestzone", "kestzone", "it is a folder"},
	    {d / "Pic09.x", d / "Pic09.tga", "Vyx snapshot", "it is a folder"},
	    {d / "none" / "Pic10.x", d / "none" / "Pic10.tga", "Vyx snapshot", "No such file or directory"},
	};
	for (const auto& u : unopened)
	{
		theListener().Clear();
		EXPECT_EQ(snapshot(z, u.Given.string(), 0, 2, 0, 1), false_value);
		EXPECT_EQ(lines(), std::vector<std::string>{"Can't open the " + std::string(u.What) + " file " +
		                                            u.Told.string() + " for writing. (" + u.Cause + ")"});
		EXPECT_FALSE(fs::exists(u.Told.string() + ".tmp0"));
	}
	EXPECT_FALSE(fs::exists(d / "none"));
	theListener().Clear();

	// A zone export with its picture.
	const fs::path out = freshDir("snapshot_export", {"zones", "zoneKests", "zoneBitmaps"});
	ASSERT_EQ(
	    call("VyxKestExportZone", {node(z), str((out / "g.kestzone").string()), array(), false_value, true_value}),
	    true_value)
	    << theListener().Text();
	EXPECT_EQ(filesIn(out), (std::set<std::string>{"zones/g.zone", "zoneKests/g.kestzone", "zoneBitmaps/g.tga"}));
	EXPECT_EQ(picture(out / "zoneBitmaps" / "g.tga").getWidth(), 128u);

	// No zoneBitmaps folder: the picture asked for is not written, so the export fails and writes
	// nothing.
	const fs::path noPictures = freshDir("snapshot_export_nobitmaps", {"zones", "zoneKests"});
	theListener().Clear();
	EXPECT_EQ(call("VyxKestExportZone",
	               {node(z), str((noPictures / "g.kestzone").string()), array(), false_value, true_value}),
	          false_value);
	EXPECT_EQ(lines(),
	          std::vector<std::string>{"Can't open the tga file " + (noPictures / "zoneBitmaps" / "g.tga").string() +
	                                   " for writing. (No such file or directory)"});
	EXPECT_TRUE(filesIn(noPictures).empty());
}

// A zone's top view starts at the cell (0, 0): one too large for a zone far from it, across or up,
// is left out, told, and the zone and its element are still written; 8192 pixels a side is made.
TEST_F(SnapshotTest, AZoneFarFromTheOriginIsExportedWithoutATopViewTooLarge)
{
	registerBank();
	const struct
	{
		int X, Y;
		std::string Told, Size;
	} cases[] = {
	    {130, 0, "cells 0 to 131 by 0 to 1: 8384 x 64", "131x1"},
	    {0, 130, "cells 0 to 1 by 0 to 131: 64 x 8384", "1x131"},
	    {0, 127, "", "1x128"},
	};
	for (const auto& c : cases)
	{
		Ip->ResetScene();
		theListener().Clear();
		INode* far = addZone("far", {{c.X, c.Y}});
		const fs::path out = freshDir("snapshot_far", {"zones", "zoneKests", "zoneBitmaps"});
		EXPECT_EQ(call("VyxKestExportZone",
		               {node(far), str((out / "far.kestzone").string()), array(), false_value, true_value}),
		          true_value);
		EXPECT_EQ(lines(), c.Told.empty() ? std::vector<std::string>{}
		                                  : std::vector<std::string>{"No top view written for the " + c.Told +
		                                                             " pixels, at most 8192 a side (a zone's top view "
		                                                             "starts at the cell (0,0)): the export goes on "
		                                                             "without it"});
		std::set<std::string> written{"zones/far.zone", "zoneKests/far.kestzone"};
		if (c.Told.empty())
			written.insert("zoneBitmaps/far.tga");
		EXPECT_EQ(filesIn(out), written);
		CKestZoneBankElement e;
		CIFile f;
		ASSERT_TRUE(f.open((out / "zoneKests" / "far.kestzone").string()));
		CIXml xml;
		xml.init(f);
		e.serial(xml);
		EXPECT_EQ(e.getCategory("size"), c.Size);
	}
}

// A zone or a picture whose write fails is told as that file's write, not as the tile bank's
// loading: a destination linked to a device that is always full.
TEST_F(SnapshotTest, AWriteThatFailsIsToldAsTheFilesNotTheBanks)
{
	if (!VXMISC::CFile::isOpenable("/dev/full"))
		GTEST_SKIP() << "no /dev/full";
	INode* z = addZone("z", {{0, 0}});
	registerBank();
	const fs::path d = freshDir("snapshot_full", {"zones", "zoneKests", "zoneBitmaps"});
	const fs::path zone = d / "zones" / "g.zone", picture = d / "zoneBitmaps" / "p.tga", shot = d / "s.tga";
	for (const fs::path& link : {zone, picture, shot})
		fs::create_symlink("/dev/full", link);
	const struct
	{
		Value* Result;
		fs::path Written;
	} cases[] = {
	    {call("VyxKestExportZone", {node(z), str((d / "g.kestzone").string()), array(), false_value, false_value}),
	     zone},
	    {call("VyxKestExportZone", {node(z), str((d / "p.kestzone").string()), array(), false_value, true_value}),
	     picture},
	    {snapshot(z, shot.string(), 0, 1, 0, 1), shot},
	};
	const std::vector<std::string> told = lines();
	ASSERT_EQ(told.size(), std::size(cases)) << theListener().Text();
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		EXPECT_EQ(cases[i].Result, false_value);
		EXPECT_EQ(told[i].rfind("Error while writing the file " + cases[i].Written.string() + " : ", 0), 0u) << told[i];
	}
	EXPECT_TRUE(filesIn(d).empty());
}

TEST_F(SnapshotTest, FailuresLeaveNoPicture)
{
	INode* z = addZone("z", {{0, 0}});
	const fs::path d = freshDir("snapshot_fail");
	registerBank(false);
	EXPECT_EQ(snapshot(z, (d / "a.tga").string(), 0, 1, 0, 1), false_value);
	EXPECT_TRUE(theListener().Text().find("Can't open the farbank file ") != std::string::npos) << theListener().Text();
	EXPECT_TRUE(filesIn(d).empty());

	// A picture far larger than a render gives is refused before anything is drawn or allocated.
	registerBank();
	theListener().Clear();
	EXPECT_EQ(snapshot(z, (d / "big.tga").string(), 0, 1000, 0, 2), false_value);
	EXPECT_EQ(lines(), std::vector<std::string>{"Error: a snapshot of 64000 x 128 pixels is too large: at most 8192 "
	                                            "pixels a side"});
	EXPECT_TRUE(filesIn(d).empty());

	// Cells that make no rectangle.
	struct Empty
	{
		int XMin, XMax, YMin, YMax;
		const char* Said;
	};
	for (const Empty& e : {Empty{1, 0, 1, 0,
	                             "Error: the cells x 1 to 0, y 1 to 0 hold no cell: each max must be "
	                             "above its min"},
	                       Empty{0, 0, 0, 1,
	                             "Error: the cells x 0 to 0, y 0 to 1 hold no cell: each max must be "
	                             "above its min"}})
	{
		theListener().Clear();
		EXPECT_EQ(snapshot(z, (d / "e.tga").string(), e.XMin, e.XMax, e.YMin, e.YMax), false_value);
		EXPECT_EQ(lines(), std::vector<std::string>{e.Said});
	}
	EXPECT_TRUE(filesIn(d).empty());

	// No driver to load.
	registerBank();
	CLibrary::clearLibrarySearchPaths();
	CLibrary::addLibrarySearchPath((VXTEST::workDir() / "no_drivers").string());
	theListener().Clear();
	EXPECT_EQ(snapshot(z, (d / "a.tga").string(), 0, 1, 0, 1), false_value);
	EXPECT_EQ(theListener().Text().rfind("Error during the snapshot: ", 0), 0u) << theListener().Text();
	EXPECT_TRUE(filesIn(d).empty());
	const fs::path out = freshDir("snapshot_fail_export", {"zones", "zoneKests", "zoneBitmaps"});
	theListener().Clear();
	EXPECT_EQ(
	    call("VyxKestExportZone", {node(z), str((out / "g.kestzone").string()), array(), false_value, true_value}),
	    false_value);
	// One line, the snapshot's own cause: nothing blames the picture's file.
	ASSERT_EQ(lines().size(), 1u) << theListener().Text();
	EXPECT_EQ(lines()[0].rfind("Error during the snapshot: ", 0), 0u) << lines()[0];
	EXPECT_EQ(lines()[0].find(".tga"), std::string::npos) << lines()[0];
	EXPECT_TRUE(filesIn(out).empty());
}

// The scene build finds zones at the scene's top only: the zone a picture is of is added when its
// node lies deeper (as a model file's node does under the file's own), under an id not in use.
TEST_F(SnapshotTest, TheZoneOfANodeUnderAnotherIsAddedToThePicture)
{
	INode* top = addZone("top", {{0, 0}});
	INode* inner = addZone("inner", {{1, 0}, {2, 0}});
	top->AttachChild(inner);
	CKestConfig config;
	ASSERT_TRUE(CMaxToKest::loadConfig(config, Ip, false));
	VX3D::CZone topZone, innerZone;
	ASSERT_TRUE(CMaxToKest::exportZone(top, *static_cast<FPO*>(top->GetObjectRef()), topZone, config));
	ASSERT_TRUE(CMaxToKest::exportZone(inner, *static_cast<FPO*>(inner->GetObjectRef()), innerZone, config));

	VX3D::CLandscape landscape;
	landscape.init();
	// The scene build's zone of the top node holds id 0.
	ASSERT_TRUE(landscape.addZone(topZone));
	EXPECT_FALSE(addSnapshotNodeZone(landscape, Ip->GetRootNode(), top, &topZone));
	EXPECT_TRUE(addSnapshotNodeZone(landscape, Ip->GetRootNode(), inner, &innerZone));
	std::vector<uint16> ids;
	landscape.listZoneIds(ids);
	ASSERT_EQ(ids, (std::vector<uint16>{0, 1}));
	EXPECT_EQ(landscape.getZone(1)->getNumPatchs(), innerZone.getNumPatchs());
	EXPECT_EQ(landscape.getZone(1)->getZoneBB().getCenter(), innerZone.getZoneBB().getCenter());
}

// Tiles past the far bank's count, or whose far pixels the landscape drops, are drawn black: the
// snapshot tells it once with the far bank's name, and a far bank that fits tells nothing.
TEST_F(SnapshotTest, AFarBankThatDoesNotFitTheZonesTilesIsTold)
{
	static std::vector<std::string> warned;
	const TUserWarningTeller before = SetUserWarningTeller([](const std::string& text) { warned.push_back(text); });
	const fs::path dir = VXTEST::workDir() / "far_banks";
	fs::create_directories(dir);
	VX3D::CTileBank bank;
	const int set = bank.addTileSet("s");
	for (int i = 0; i < 2; ++i)
	{
		int at = 0;
		bank.getTileSet(set)->addTile128(at, bank);
		bank.getTileSet(set)->setTile128(at, "t" + std::to_string(i) + ".tga", VX3D::CTile::diffuse, bank);
	}
	{
		VXMISC::COFile f((dir / "far.bank").string());
		bank.serial(f);
	}
	SetBankPathInRegistry((dir / "far.bank").string());
	const sint32 last = bank.getTileSet(set)->getTile128(1);
	INode* z = addZone("z", {{0, 0}});
	const auto paint = [&](int p, sint32 tile)
	{
		UI_PATCH& patch = static_cast<FPO*>(z->GetObjectRef())->PatchData->getUIPatch(p);
		for (int t = 0; t < patch.getTileSize(); ++t)
		{
			tileDesc& d = patch.getTileDesc(t);
			d.NumLayers = 1;
			d.Layer[0].Tile = uint16(tile);
		}
	};
	const std::string farPath = (dir / "far.farbank").string();
	const auto writeFar = [&](sint32 count, int pixels)
	{
		VX3D::CTileFarBank far;
		far.setTileCount(count);
		for (sint32 t = 0; t < count; ++t)
			for (int o = 0; o < 3; ++o)
			{
				const std::vector<CRGBA> px(size_t(pixels >> (2 * o)), CRGBA(10, 20, 30, 255));
				far.getTile(t)->setPixels(VX3D::CTileFar::diffuse, VX3D::CTileFar::TOrder(o), px.data(),
				                          sint32(px.size()));
			}
		VXMISC::COFile f(farPath);
		far.serial(f);
	};
	const fs::path d = freshDir("far_snapshots", {"zones", "zoneKests", "zoneBitmaps"});
	const std::string recompute = "You need to recompute bank.farbank for the far textures: " + farPath;
	struct Case
	{
		sint32 FarTiles;
		int Pixels;
		std::string Told;
		sint32 Painted;
		sint32 SecondPainted = -1; // of the second patch, when given
	};
	const sint32 tiles = bank.getTileCount();
	const std::string anotherBank =
	    toString("The zones paint tiles past the %d of the tile bank ", tiles) + (dir / "far.bank").string() +
	    toString(": those from tile %d on are drawn black (were they painted with another bank?)", tiles + 1);
	// Tiles past the tile bank itself come of another bank: no far bank made anew would hold them.
	for (const Case& k :
	     {Case{last, 16,
	           recompute +
	               toString(" has far tiles for %d of the tile bank's %d tiles: the zones' tiles from tile %d on "
	                        "are drawn black",
	                        last, tiles, last + 1),
	           last},
	      Case{tiles, 64, recompute + " holds far tiles of the wrong sizes: those tiles are drawn black", last},
	      Case{tiles, 16, "", last}, Case{tiles, 16, anotherBank, tiles},
	      // Told of the tiles past the tile bank in a later patch than tiles past the far bank.
	      Case{last, 16, anotherBank, last, tiles}})
	{
		paint(0, k.Painted);
		if (k.SecondPainted >= 0)
			paint(1, k.SecondPainted);
		writeFar(k.FarTiles, k.Pixels);
		const std::vector<std::string> once =
		    k.Told.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.Told};
		warned.clear();
		EXPECT_EQ(snapshot(z, (d / "s.tga").string(), 0, 1, 0, 1), true_value) << theListener().Text();
		EXPECT_EQ(warned, once) << k.FarTiles;
		warned.clear();
		EXPECT_EQ(
		    call("VyxKestExportZone", {node(z), str((d / "g.kestzone").string()), array(), false_value, true_value}),
		    true_value)
		    << theListener().Text();
		EXPECT_EQ(warned, once) << k.FarTiles;
	}
	// A bank of no tiles at all: told in those words, not as tiles past its 0.
	{
		VX3D::CTileBank none;
		VXMISC::COFile f((dir / "none.bank").string());
		none.serial(f);
		VX3D::CTileFarBank noFar;
		VXMISC::COFile ff((dir / "none.farbank").string());
		noFar.serial(ff);
	}
	SetBankPathInRegistry((dir / "none.bank").string());
	paint(0, 0);
	warned.clear();
	EXPECT_EQ(snapshot(z, (d / "s.tga").string(), 0, 1, 0, 1), true_value) << theListener().Text();
	EXPECT_EQ(warned,
	          std::vector<std::string>{"The zones paint tiles, but the tile bank " + (dir / "none.bank").string() +
	                                   " holds none: they are drawn black (were they painted with another "
	                                   "bank?)"});
	SetUserWarningTeller(before);
}

// A file name with nothing before its extension would write hidden files (zones/.zone,
// zoneKests/.kestzone, .tga) that the next such export overwrites: refused, nothing written.
TEST_F(SnapshotTest, AFileNameWithNoNameIsRefused)
{
	INode* z = addZone("z", {{0, 0}});
	registerBank();
	const fs::path d = freshDir("snapshot_unnamed", {"zones", "zoneKests", "zoneBitmaps"});
	for (const std::string& name : {d.string() + "/", d.string() + "/.kestzone", d.string() + "\\.tga"})
	{
		theListener().Clear();
		EXPECT_EQ(call("VyxKestExportZone", {node(z), str(name), array(), false_value, true_value}), false_value)
		    << name;
		EXPECT_EQ(snapshot(z, name, 0, 1, 0, 1), false_value) << name;
		const std::string told = "Error: the file name \"" + name +
		                         "\" has no name before its extension: nothing is "
		                         "written";
		EXPECT_EQ(lines(), (std::vector<std::string>{told, told})) << theListener().Text();
	}
	EXPECT_TRUE(filesIn(d).empty());
}

// The bank a script chooses anew is the one the next picture draws with: a zone whose tiles the
// first bank lacks is told so with it, and not with the second, which holds them.
TEST_F(SnapshotTest, ABankChosenAnewIsTheOneTheNextPictureDrawsWith)
{
	static std::vector<std::string> warned;
	const TUserWarningTeller before = SetUserWarningTeller([](const std::string& text) { warned.push_back(text); });
	const fs::path dir = VXTEST::workDir() / "banks_anew";
	fs::create_directories(dir);
	// A bank of `tiles` 128 tiles with a far bank for every tile; its tile count.
	const auto writeBanks = [&](const std::string& name, int tiles)
	{
		VX3D::CTileBank bank;
		const int set = bank.addTileSet("s");
		for (int i = 0; i < tiles; ++i)
		{
			int at = 0;
			bank.getTileSet(set)->addTile128(at, bank);
			bank.getTileSet(set)->setTile128(at, "t.tga", VX3D::CTile::diffuse, bank);
		}
		VXMISC::COFile f((dir / (name + ".bank")).string());
		bank.serial(f);
		f.close();
		VX3D::CTileFarBank far;
		far.setTileCount(bank.getTileCount());
		for (sint32 t = 0; t < bank.getTileCount(); ++t)
			for (int o = 0; o < 3; ++o)
			{
				const std::vector<CRGBA> px(size_t(16 >> (2 * o)), CRGBA(10, 20, 30, 255));
				far.getTile(t)->setPixels(VX3D::CTileFar::diffuse, VX3D::CTileFar::TOrder(o), px.data(),
				                          sint32(px.size()));
			}
		VXMISC::COFile ff((dir / (name + ".farbank")).string());
		far.serial(ff);
		ff.close();
		return bank.getTileCount();
	};
	const sint32 small = writeBanks("small", 1);
	const sint32 large = writeBanks("large", 3);
	ASSERT_LT(small, large);
	INode* z = addZone("z", {{0, 0}});
	UI_PATCH& patch = static_cast<FPO*>(z->GetObjectRef())->PatchData->getUIPatch(0);
	for (int t = 0; t < patch.getTileSize(); ++t)
	{
		tileDesc& d = patch.getTileDesc(t);
		d.NumLayers = 1;
		d.Layer[0].Tile = uint16(large - 1);
	}
	const fs::path d = freshDir("banks_anew_pictures", {"zones", "zoneKests", "zoneBitmaps"});
	const std::string pastSmall =
	    toString("The zones paint tiles past the %d of the tile bank ", small) + (dir / "small.bank").string() +
	    toString(": those from tile %d on are drawn black (were they painted with another bank?)", small + 1);
	const std::function<Value*()> pictures[] = {
	    [&] { return snapshot(z, (d / "s.tga").string(), 0, 1, 0, 1); },
	    [&] {
		    return call("VyxKestExportZone",
		                {node(z), str((d / "g.kestzone").string()), array(), false_value, true_value});
	    }};
	for (const auto& picture : pictures)
	{
		SetBankPathInRegistry((dir / "small.bank").string());
		warned.clear();
		EXPECT_EQ(picture(), true_value) << theListener().Text();
		EXPECT_EQ(warned, std::vector<std::string>{pastSmall});
		SetBankPathInRegistry((dir / "large.bank").string());
		warned.clear();
		EXPECT_EQ(picture(), true_value) << theListener().Text();
		EXPECT_EQ(warned, std::vector<std::string>{});
	}
	SetUserWarningTeller(before);
}

// The vegetable test landscape: its veget_ keys, its build and failures, and the camera on it.
#include "viewer_fixture.h"

#include "driver_null.h"
#include "shape_textures.h"
#include "landscape/landscape_fixture.h"
#include "vyx/3d/landscape_model.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace VXMI;
using namespace VXMITEST;
using VXMISC::CRGBA;
using VXMISC::CVector;

namespace
{
class VegetableLandscapeTest : public CViewerTest
{
protected:
	// A tile bank (empty, or holding one tile of a bank made on another machine), an empty far
	// bank, and two zones of side 10 side by side.
	void writeLandscapeFiles(bool foreignTile = false)
	{
		VX3D::CTileBank bank;
		if (foreignTile)
		{
			bank.createTile();
			bank.getTile(0)->setFileName(VX3D::CTile::diffuse, "C:/art/tiles/grass.tga");
			bank.getTile(0)->setFileName(VX3D::CTile::additive, "C:\\art\\tiles\\glow.png");
			bank.setAbsPath("C:/art/");
		}
		VXMISC::COFile b((Dir / "test.bank").string());
		bank.serial(b);
		b.close();
		VX3D::CTileFarBank far;
		VXMISC::COFile fb((Dir / "test.farbank").string());
		far.serial(fb);
		fb.close();
		for (int z = 0; z < 2; ++z)
		{
			VX3D::CZone zone;
			zone.build(VXMISC::uint16(z + 1), {VXTEST::makeGroundPatchInfo(10.f * float(z), 0, 10, 2, 0)}, {}, 0);
			VXMISC::COFile f((Dir / ("z" + std::to_string(z) + ".zone")).string());
			zone.serial(f);
			f.close();
		}
	}
	// A far bank of far tiles of the given count, each of pixels diffuse pixels at order 0 (16 fits
	// a 128 tile).
	void writeFarBank(VXMISC::sint32 tiles, int pixels = 16)
	{
		VX3D::CTileFarBank far;
		far.setTileCount(tiles);
		for (VXMISC::sint32 t = 0; t < tiles; ++t)
			for (int o = 0; o < 3; ++o)
			{
				const std::vector<CRGBA> px(size_t(pixels >> (2 * o)), CRGBA(10, 20, 30, 255));
				far.getTile(t)->setPixels(VX3D::CTileFar::diffuse, VX3D::CTileFar::TOrder(o), px.data(),
				                          VXMISC::sint32(px.size()));
			}
		VXMISC::COFile f((Dir / "test.farbank").string());
		far.serial(f);
	}
	std::string keys(const std::string& zones) const
	{
		return "search_pathes = {\"" + Dir.string() +
		       "\"};\nveget_tile_bank = \"test.bank\";\n"
		       "veget_tile_far_bank = \"test.farbank\";\nveget_landscape_zones = {" +
		       zones + "};\n";
	}
	VXTEST::CLandscapeGlobalsGuard Globals;
};
} // namespace

TEST_F(VegetableLandscapeTest, KeysGiveTheSettingsWithTheirBounds)
{
	const struct
	{
		const char* Config;
		float Threshold;
		CRGBA Diffuse;
		const char* Problem; // what the read tells, null for nothing
	} cases[] = {
	    {"veget_landscape_threshold = 0.0001;\n", 0.001f, CRGBA(175, 175, 175, 255), nullptr},
	    {"\n", 0.003f, CRGBA(175, 175, 175, 255), nullptr},
	    {"veget_ambient = {100, 50, 200};\nveget_diffuse = {90, 250, 255};\n", 0.003f, CRGBA(0, 200, 55, 255), nullptr},
	    // A value the key cannot take keeps its setting, told with its file and line; the others read.
	    {"veget_ambient = {100, 50};\nveget_diffuse = {90, 250, 255};\n", 0.003f, CRGBA(10, 170, 175, 255),
	     "model_inspector.cfg, line 1: variable \"veget_ambient\" holds 2 values where 3 are wanted: it is ignored"},
	    {"veget_landscape_threshold = \"fine\";\nveget_diffuse = {300, 0, 0};\n", 0.003f, CRGBA(175, 175, 175, 255),
	     "model_inspector.cfg, line 1: variable \"veget_landscape_threshold\" is \"fine\", which is not a number: it "
	     "is "
	     "ignored\n"},
	};
	for (const auto& c : cases)
	{
		CModelInspector viewer;
		writeConfig(c.Config);
		VXMISC::CConfigFile config;
		config.load((Dir / "model_inspector.cfg").string());
		std::string problems;
		viewer.loadVegetableConfig(config, problems);
		const CModelInspector::CVegetableSettings& v = viewer.getVegetableSettings();
		EXPECT_FLOAT_EQ(v.Threshold, c.Threshold) << c.Config;
		EXPECT_EQ(v.Diffuse, c.Diffuse) << c.Config;
		if (c.Problem)
			EXPECT_NE(problems.find(c.Problem), std::string::npos) << problems;
		else
			EXPECT_EQ(problems, "");
		EXPECT_NEAR(v.LightDir.norm(), 1.f, 1e-6f);
		EXPECT_EQ(v.SnapHeight, 1.7f);
		EXPECT_EQ(v.TileNear, 50.f);
		EXPECT_EQ(v.LandscapeAmbient, CRGBA(80, 80, 80, 255));
	}
}

TEST_F(VegetableLandscapeTest, AnIncompleteConfigurationFailsAndALaterCallRetries)
{
	writeLandscapeFiles();
	writeConfig("veget_tile_bank = \"test.bank\";\n");
	CModelInspector& viewer = open();
	EXPECT_FALSE(viewer.createVegetableLandscape());
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Landscape CFG not fully defined");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Failed to Load landscape");
	EXPECT_EQ(viewer.getVegetableLandscape(), nullptr);
	// No progress window is left.
	EXPECT_EQ(VXUI::findWindow(VXUI::KindDialog, "Progress"), nullptr);

	// A zone that is nowhere: its text, and nothing built is kept.
	Boxes.Calls.clear();
	writeConfig(keys("\"z0.zone\", \"nowhere.zone\""));
	viewer.loadConfigFile();
	EXPECT_FALSE(viewer.createVegetableLandscape());
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_NE(Boxes.Calls[0].Text.find("nowhere.zone"), std::string::npos);
	EXPECT_EQ(viewer.getVegetableLandscape(), nullptr);

	// An empty zone list builds a landscape without zones and leaves the camera.
	const VXMISC::CMatrix before = viewer.getMouseListener().getViewMatrix();
	writeConfig(keys(""));
	viewer.loadConfigFile();
	EXPECT_TRUE(viewer.createVegetableLandscape());
	EXPECT_NE(viewer.getVegetableLandscape(), nullptr);
	EXPECT_EQ(viewer.getMouseListener().getViewMatrix().getPos(), before.getPos());
}

// A landscape file named under the key of another kind is told as what it holds, with the key it
// goes with, not as damaged.
TEST_F(VegetableLandscapeTest, AFileOfAnotherKindIsNamedAsWhatItHolds)
{
	writeLandscapeFiles();
	const std::string bank = (Dir / "test.bank").string(), far = (Dir / "test.farbank").string(),
	                  zone = (Dir / "z0.zone").string();
	const struct
	{
		std::string Bank, Far, Zone, Told;
	} cases[] = {
	    {"test.farbank", "test.farbank", "z0.zone",
	     far + ": holds a far tile bank, not a tile bank (a far tile bank goes with veget_tile_far_bank)"},
	    {"test.bank", "test.bank", "z0.zone",
	     bank + ": holds a tile bank, not a far tile bank (a tile bank goes with veget_tile_bank)"},
	    {"z0.zone", "test.farbank", "z0.zone",
	     zone + ": holds a landscape zone, not a tile bank (a zone goes with veget_landscape_zones)"},
	    {"test.bank", "test.farbank", "test.farbank",
	     far + ": holds a far tile bank, not a landscape zone (a far tile bank goes with veget_tile_far_bank)"},
	};
	for (const auto& k : cases)
	{
		SCOPED_TRACE(k.Told);
		writeConfig("search_pathes = {\"" + Dir.string() + "\"};\nveget_tile_bank = \"" + k.Bank +
		            "\";\nveget_tile_far_bank = \"" + k.Far + "\";\nveget_landscape_zones = {\"" + k.Zone + "\"};\n");
		CModelInspector& viewer = open();
		Boxes.Calls.clear();
		EXPECT_FALSE(viewer.createVegetableLandscape());
		ASSERT_EQ(Boxes.Calls.size(), 1u);
		EXPECT_EQ(Boxes.Calls[0].Text, k.Told);
		EXPECT_EQ(viewer.getVegetableLandscape(), nullptr);
		closeViewer();
	}
}

TEST_F(VegetableLandscapeTest, ABankMadeElsewhereIsFoundByBareCompressedNames)
{
	writeLandscapeFiles(true);
	writeConfig(keys("\"z0.zone\""));
	CModelInspector& viewer = open();
	ASSERT_TRUE(viewer.createVegetableLandscape());
	const VX3D::CTileBank& bank = viewer.getVegetableLandscape()->Landscape.TileBank;
	ASSERT_EQ(bank.getTileCount(), 1);
	EXPECT_EQ(bank.getTile(0)->getFileName(VX3D::CTile::diffuse), "grass.dds");
	EXPECT_EQ(bank.getTile(0)->getFileName(VX3D::CTile::additive), "glow.dds");
	EXPECT_EQ(bank.getAbsPath(), "");
	closeViewer();
}

// A tile texture the landscape draws as the placeholder is told once on standard error with the
// bank: one found nowhere, one the engine does not read (a colour-mapped TGA), by the file found,
// and one found under its own extension only, with the remapping that reads it.
TEST_F(VegetableLandscapeTest, TileTexturesDrawnGreyAreToldOnceWithTheirBank)
{
	writeLandscapeFiles();
	{
		VXMISC::CBitmap good;
		good.resize(4, 4, VXMISC::CBitmap::RGBA);
		VXMISC::COFile f((Dir / "good.tga").string());
		ASSERT_TRUE(good.writeTGA(f, 24));
		// A PNG tile, read by its .dds name only through a remapping the configuration lacks.
		VXMISC::COFile p((Dir / "flat.png").string());
		ASSERT_TRUE(good.writePNG(p, 24));
	}
	// 2 x 2 pixels of a two-colour palette of 24-bit entries: the header, the entries, the indices.
	const unsigned char header[18] = {0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0};
	const unsigned char body[] = {0, 0, 255, 0, 255, 0, 0, 1, 1, 0};
	std::ofstream(Dir / "pal.tga", std::ios::binary)
	    .write(reinterpret_cast<const char*>(header), sizeof(header))
	    .write(reinterpret_cast<const char*>(body), sizeof(body));
	VX3D::CTileBank bank;
	for (int t = 0; t < 3; ++t)
		bank.createTile();
	bank.getTile(2)->setFileName(VX3D::CTile::diffuse, "flat.png");
	bank.getTile(0)->setFileName(VX3D::CTile::diffuse, "good.tga");
	bank.getTile(0)->setFileName(VX3D::CTile::additive, "pal.tga");
	bank.getTile(1)->setFileName(VX3D::CTile::diffuse, "gone.tga");
	bank.getTile(1)->setFileName(VX3D::CTile::alpha, "pal.tga");
	{
		VXMISC::COFile b((Dir / "test.bank").string());
		bank.serial(b);
	}
	writeConfig(keys("\"z0.zone\"") + "extensions_remapping = { \"tga\", \"dds\" };\n");
	CModelInspector& viewer = open();
	testing::internal::CaptureStderr();
	EXPECT_TRUE(viewer.createVegetableLandscape());
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "test.bank: texture pal.tga cannot be read (colour-mapped TGA is not a texture format the engine reads: "
	          "save it as true-colour TGA or PNG): drawn grey\n"
	          "test.bank: texture gone.dds not found on the search paths: drawn grey\n"
	          "test.bank: texture flat.dds not found on the search paths (flat.png is: tiles are read by their .dds "
	          "names, so add { \"png\", \"dds\" } to extensions_remapping): drawn grey\n"
	          "The zones paint tiles past the 3 of the tile bank " +
	              (Dir / "test.bank").string() +
	              ": those from tile 4 on are drawn black (were they painted with another bank?)\n");
	closeViewer();
	VXMISC::CPath::remapExtension("tga", "dds", false);
}

// Each tile picture is read once, by the check, and that picture is the one drawn, also when
// several tiles name it, and when it is grey (a tile's colour takes grey as colour, not as alpha).
TEST_F(VegetableLandscapeTest, TilePicturesAreReadOnceAndDrawn)
{
	writeLandscapeFiles();
	const struct
	{
		const char* Name;
		VXMISC::CBitmap::TPixelFormat Format;
		VXMISC::uint32 Depth;
	} pictures[] = {{"rock.tga", VXMISC::CBitmap::RGBA, 24},
	                {"grass.tga", VXMISC::CBitmap::RGBA, 24},
	                {"grey.tga", VXMISC::CBitmap::Luminance, 8},
	                {"other grey.tga", VXMISC::CBitmap::Luminance, 8}};
	for (const auto& p : pictures)
	{
		VXMISC::CBitmap picture;
		picture.resize(16, 16, p.Format);
		for (size_t i = 0; i < picture.getPixels().size(); ++i)
			picture.getPixels()[i] = VXMISC::uint8(i * 7);
		VXMISC::COFile f((Dir / p.Name).string());
		ASSERT_TRUE(picture.writeTGA(f, p.Depth));
	}
	VX3D::CTileBank bank;
	VX3D::CTileSet* set = bank.getTileSet(int(bank.addTileSet("ground")));
	const char* const tiles[] = {"rock.tga", "rock.tga", "grass.tga", "grey.tga"};
	for (const char* name : tiles)
	{
		int index = 0;
		set->addTile128(index, bank);
		bank.getTile(set->getTile128(index))->setFileName(VX3D::CTile::diffuse, name);
	}
	{
		VXMISC::COFile b((Dir / "test.bank").string());
		bank.serial(b);
	}
	writeFarBank(bank.getTileCount());
	writeConfig(keys("\"z0.zone\"") + "extensions_remapping = { \"tga\", \"dds\" };\n");
	CModelInspector& viewer = open();
	auto* driver = static_cast<VX3D::CDriverNull*>(VX3D::CVYXU::Driver);
	const size_t before = driver->getUploads().size();
	VXMISC::CIFile::clearRecentlyOpenedFiles();
	testing::internal::CaptureStderr();
	EXPECT_TRUE(viewer.createVegetableLandscape());
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	std::vector<std::string> opened;
	VXMISC::CIFile::getRecentlyOpenedFiles(opened);
	for (const char* name : tiles)
		EXPECT_EQ(std::count(opened.begin(), opened.end(), (Dir / name).string()), 1) << name;
	// Each tile draws its picture, uploaded at its size, and no placeholder.
	VX3D::CLandscape& landscape = viewer.getVegetableLandscape()->Landscape;
	for (int index = 0; index < int(std::size(tiles)); ++index)
	{
		VXMISC::CVector uv;
		const VX3D::ITexture* texture = landscape.getTileTexture(
		    VXMISC::uint16(landscape.TileBank.getTileSet(0)->getTile128(index)), VX3D::CLandscape::TileDiffuse, uv);
		const auto& uploads = driver->getUploads();
		const auto upload = std::find_if(uploads.begin() + long(before), uploads.end(),
		                                 [&](const auto& u) { return u.Texture == texture && u.Level == 0; });
		ASSERT_NE(upload, uploads.end()) << index;
		EXPECT_EQ(upload->Rect.Width, 16) << index;
	}
	// The check's read of a grey picture, handed to a tile's colour texture, is what the texture's
	// own read gives: grey as colour, the same pixels.
	const std::string grey = (Dir / "other grey.tga").string();
	VXMISC::CBitmap read;
	ASSERT_EQ(greyPictureReason(grey, true, nullptr, &read), "");
	VX3D::CTextureFile taker("other grey.tga"), own(grey);
	for (VX3D::CTextureFile* t : {&taker, &own})
		t->setGreyAsAlpha(false);
	taker.setReleasable(false);
	ASSERT_TRUE(CModelInspector::handOverPicture(taker, "other grey.tga", grey, read));
	own.generate();
	EXPECT_EQ(taker.getPixelFormat(), VXMISC::CBitmap::Luminance);
	EXPECT_EQ(taker.getPixelFormat(), own.getPixelFormat());
	ASSERT_EQ(taker.getPixels().size(), own.getPixels().size());
	EXPECT_EQ(std::memcmp(taker.getPixels().getPtr(), own.getPixels().getPtr(), own.getPixels().size()), 0);
	closeViewer();
	VXMISC::CPath::remapExtension("tga", "dds", false);
}

TEST_F(VegetableLandscapeTest, ZonesAimTheCameraAndItSnapsOntoTheGround)
{
	writeLandscapeFiles();
	writeConfig(keys("\"z0.zone\", \"z1.zone\"") +
	            "veget_landscape_threshold = 0.01;\nveget_landscape_tile_near = 30;\n");
	CModelInspector& viewer = open();
	// The wind set before the build is only kept.
	viewer.setVegetableWindPower(2.f);
	ASSERT_TRUE(viewer.createVegetableLandscape());
	EXPECT_TRUE(Boxes.Calls.empty());
	VX3D::CLandscapeModel* model = viewer.getVegetableLandscape();
	ASSERT_NE(model, nullptr);
	EXPECT_FLOAT_EQ(model->Landscape.getThreshold(), 0.01f);
	EXPECT_FLOAT_EQ(model->Landscape.getTileNear(), 30.f);
	EXPECT_EQ(viewer.getVegetableWindPower(), 2.f);
	// A second call reloads nothing.
	EXPECT_TRUE(viewer.createVegetableLandscape());
	EXPECT_EQ(viewer.getVegetableLandscape(), model);

	// Looking down at 45 degrees from 1000 units at the centre of the zones' centres.
	const CVector center(10, 5, 0);
	EXPECT_NEAR((viewer.getMouseListener().getHotSpot() - center).norm(), 0.f, 1e-4f);
	const CVector eye = viewer.getMouseListener().getViewMatrix().getPos();
	EXPECT_NEAR((eye - center).norm(), 1000.f, 1e-2f);
	EXPECT_NEAR(eye.y - center.y, -707.1068f, 1e-2f);
	EXPECT_NEAR(eye.z - center.z, 707.1068f, 1e-2f);

	ASSERT_NE(model->Landscape.getZone(1), nullptr);
	ASSERT_NE(model->Landscape.getZone(2), nullptr);
	VXMISC::CMatrix camera;
	camera.setPos(CVector(4, 6, 3));
	EXPECT_TRUE(viewer.snapCameraToGround(camera));
	EXPECT_NEAR(camera.getPos().z, 1.7f, 1e-4f);
	EXPECT_EQ(camera.getPos().x, 4.f);
	// Off the ground, or with snapping off, the matrix stays.
	camera.setPos(CVector(500, 500, 50));
	EXPECT_FALSE(viewer.snapCameraToGround(camera));
	EXPECT_EQ(camera.getPos(), CVector(500, 500, 50));
	viewer.setSnapCameraToGround(false);
	camera.setPos(CVector(4, 6, 3));
	EXPECT_FALSE(viewer.snapCameraToGround(camera));

	viewer.hideVegetableLandscape();
	viewer.enableVegetableDisplay(false);
	EXPECT_FALSE(model->Landscape.isVegetableEnabled());
	EXPECT_FALSE(viewer.isVegetableDisplayEnabled());
	closeViewer();
}

// A zone of the id of one loaded before it is not drawn, and standard error says so once, naming
// both files; the zones before and after it are drawn.
TEST_F(VegetableLandscapeTest, AZoneOfAnIdLoadedAlreadyIsToldWithBothFiles)
{
	writeLandscapeFiles();
	VX3D::CZone same;
	same.build(1, {VXTEST::makeGroundPatchInfo(20.f, 0, 10, 2, 0)}, {}, 0);
	{
		VXMISC::COFile f((Dir / "same.zone").string());
		same.serial(f);
	}
	writeConfig(keys("\"z0.zone\", \"same.zone\", \"z1.zone\""));
	CModelInspector& viewer = open();
	testing::internal::CaptureStderr();
	ASSERT_TRUE(viewer.createVegetableLandscape());
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "same.zone: not drawn: its zone id 1 is that of z0.zone, drawn already (export one of them with "
	          "another id, ExportFenwaZone's third argument)\n"
	          "The zones paint tiles, but the tile bank " +
	              (Dir / "test.bank").string() +
	              " holds none: they are drawn black (were they painted with another bank?)\n");
	EXPECT_TRUE(Boxes.Calls.empty());
	const VX3D::CLandscape& landscape = viewer.getVegetableLandscape()->Landscape;
	ASSERT_NE(landscape.getZone(1), nullptr);
	EXPECT_NEAR(landscape.getZone(1)->getZoneBB().getCenter().x, 5.f, 1e-4f);
	EXPECT_NE(landscape.getZone(2), nullptr);
	closeViewer();
}

// Zones painted with another bank hold tiles past this one's count, which are drawn black: standard
// error says so once for all the zones, with the bank found.
TEST_F(VegetableLandscapeTest, TilesPastTheBanksAreToldOnceWithTheBank)
{
	writeLandscapeFiles();
	VX3D::CTileBank bank;
	for (int t = 0; t < 2; ++t)
		bank.createTile();
	{
		VXMISC::COFile b((Dir / "test.bank").string());
		bank.serial(b);
	}
	writeConfig(keys("\"z0.zone\", \"z1.zone\""));
	CModelInspector& viewer = open();
	testing::internal::CaptureStderr();
	ASSERT_TRUE(viewer.createVegetableLandscape());
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "The zones paint tiles past the 2 of the tile bank " + (Dir / "test.bank").string() +
	              ": those from tile 3 on are drawn black (were they painted with another bank?)\n");
	EXPECT_TRUE(Boxes.Calls.empty());
	closeViewer();
}

// A far bank that does not fit the tile bank leaves the zones' far tiles black: standard error says
// so once, with the far bank found (the log keeps its line too).
TEST_F(VegetableLandscapeTest, AFarBankThatDoesNotFitIsToldOnceWithTheFarBank)
{
	writeLandscapeFiles();
	VX3D::CTileBank bank;
	const int set = bank.addTileSet("s");
	for (int i = 0; i < 4; ++i)
	{
		int at = 0;
		bank.getTileSet(set)->addTile128(at, bank);
	}
	{
		VXMISC::COFile b((Dir / "test.bank").string());
		bank.serial(b);
	}
	const VXMISC::sint32 tiles = bank.getTileCount();
	const std::string recompute =
	    "You need to recompute bank.farbank for the far textures: " + (Dir / "test.farbank").string();
	const struct
	{
		VXMISC::sint32 FarTiles;
		int Pixels;
		std::string Told;
	} cases[] = {
	    // The zones paint tiles 0 to 3.
	    {2, 16,
	     recompute + " has far tiles for 2 of the tile bank's " + std::to_string(tiles) +
	         " tiles: the zones' tiles from tile 3 on are drawn black\n"},
	    {tiles, 64, recompute + " holds far tiles of the wrong sizes: those tiles are drawn black\n"},
	    {tiles, 16, ""},
	};
	writeConfig(keys("\"z0.zone\", \"z1.zone\""));
	for (const auto& k : cases)
	{
		SCOPED_TRACE(k.Told);
		writeFarBank(k.FarTiles, k.Pixels);
		CModelInspector& viewer = open();
		testing::internal::CaptureStderr();
		ASSERT_TRUE(viewer.createVegetableLandscape());
		EXPECT_EQ(testing::internal::GetCapturedStderr(), k.Told);
		EXPECT_TRUE(Boxes.Calls.empty());
		closeViewer();
	}
}

// The README's example of the keys that show the road's zone (the lines its shell example writes
// into the user's model_inspector.cfg), on files named as the sample's, under the test's folder
// for the sample's and the zone's: the Vegetable window's Show Vegetable Landscape builds the
// landscape with that zone.
TEST_F(VegetableLandscapeTest, TheReadmesKeysShowTheDemosZone)
{
	std::ifstream readme(VYX_README);
	std::stringstream text;
	text << readme.rdbuf();
	const std::string all = text.str();
	const size_t keys = all.find("veget_landscape_zones = { \"1_AA.zone\" };");
	ASSERT_NE(keys, std::string::npos) << "no example in the README";
	const std::string start = "cat <<EOF\n", end = "\n    EOF\n";
	const size_t from = all.rfind(start, keys), to = all.find(end, keys);
	ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
	std::string example;
	std::istringstream lines(all.substr(from + start.size(), to - from - start.size()));
	for (std::string line; std::getline(lines, line);)
		example += line.substr(std::min<size_t>(4, line.size())) + "\n";
	const std::pair<std::string, std::string> places[] = {
	    {"$HOME/vyx/share/vyx/landscape", (Dir / "landscape").string()},
	    {"$PWD/out/land/zones", (Dir / "landscape" / "zones").string()}};
	for (const auto& [shell, here] : places)
	{
		ASSERT_NE(example.find(shell), std::string::npos) << example;
		for (size_t at = example.find(shell); at != std::string::npos; at = example.find(shell, at))
			example.replace(at, shell.size(), here);
	}

	std::filesystem::create_directories(Dir / "landscape/zones");
	writeLandscapeFiles();
	std::filesystem::rename(Dir / "test.bank", Dir / "landscape/demo.bank");
	std::filesystem::rename(Dir / "test.farbank", Dir / "landscape/demo.farbank");
	std::filesystem::rename(Dir / "z0.zone", Dir / "landscape/zones/1_AA.zone");
	writeConfig(example);
	CModelInspector& viewer = open();
	::SendMessageA(frame().m_hWnd, WM_COMMAND, 32872, 0);
	HWND window = viewer._VegetableDlg->m_hWnd;
	ASSERT_TRUE(::IsWindowVisible(window));
	ASSERT_TRUE(VXUI::click(::GetDlgItem(window, 1257)));
	EXPECT_TRUE(Boxes.Calls.empty()) << Boxes.Calls[0].Text;
	VX3D::CLandscapeModel* model = viewer.getVegetableLandscape();
	ASSERT_NE(model, nullptr);
	EXPECT_NE(model->Landscape.getZone(1), nullptr);
	EXPECT_FLOAT_EQ(model->Landscape.getTileNear(), 1000.f);
	closeViewer();
	// The example's remapping is process-wide: the next tests start without it.
	VXMISC::CPath::remapExtension("tga", "dds", false);
}

TEST_F(VegetableLandscapeTest, FarPlaneReachesTheWholeLandscapeWhileItShows)
{
	writeLandscapeFiles();
	writeConfig(keys("\"z0.zone\", \"z1.zone\""));
	CModelInspector& viewer = open();
	// The farthest corner of the two zones' boxes from where the camera is.
	auto farthest = []
	{
		const CVector eye = VX3D::CVYXU::Camera->getMatrix().getPos();
		float d = 0.f;
		for (float x : {0.f, 20.f})
			for (float y : {0.f, 10.f})
				d = std::max(d, (CVector(x, y, 0) - eye).norm());
		return d;
	};
	// A frame of the loop (which runs while the main window is in front), Escape let go first so
	// that it ends this one too.
	auto step = [&]
	{
		::SetForegroundWindow(frame().m_hWnd);
		::PostMessageA(view(), WM_KEYUP, 27, 0);
		frameOnce();
	};
	// Shown from the vegetable window's check box, as a user does: the camera 1000 units away.
	CWnd* window = Viewer->_VegetableDlg;
	window->ShowWindow(SW_SHOW);
	ASSERT_TRUE(VXUI::click(::GetDlgItem(window->m_hWnd, 1257)));
	ASSERT_NE(viewer.getVegetableLandscape(), nullptr);
	step();
	EXPECT_GT(farthest(), 999.f);
	EXPECT_GT(VX3D::CVYXU::Camera->getFrustum().Far, farthest());

	// Reset camera while it shows: the camera goes to the scene, the landscape still wholly drawn.
	viewer.resetCamera();
	step();
	EXPECT_LT(farthest(), 999.f);
	EXPECT_GT(VX3D::CVYXU::Camera->getFrustum().Far, farthest());
	const float reset = VX3D::CVYXU::Camera->getFrustum().Far;

	// Hidden: the plane Reset camera set; shown again, past the landscape from the far place.
	ASSERT_TRUE(VXUI::click(::GetDlgItem(window->m_hWnd, 1257)));
	VXMISC::CMatrix away;
	away.setPos(CVector(0, -3000, 0));
	viewer.getMouseListener().setMatrix(away);
	step();
	EXPECT_FLOAT_EQ(VX3D::CVYXU::Camera->getFrustum().Far, reset);
	EXPECT_LT(VX3D::CVYXU::Camera->getFrustum().Far, farthest());
	ASSERT_TRUE(VXUI::click(::GetDlgItem(window->m_hWnd, 1257)));
	step();
	EXPECT_GT(VX3D::CVYXU::Camera->getFrustum().Far, farthest());
	closeViewer();
}

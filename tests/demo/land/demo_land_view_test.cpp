// The viewer's pictures of the skinned model on the landscape, as the demo takes them: the model
// placed in the host on the middle of the Stelvane grid's first cell and exported through the
// host, the landscape moved onto that cell and its zone exported through the Stelvane utility
// run by the host, both opened in the viewer library through its interface and its windows. The
// frames are checked as a person would look at them: the model where its triangles fall and the
// ground around it, the two animation frames apart only where it moves, the ground in its tiles'
// colours; and the water pool bank the viewer's editor saved reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "demo_host.h"
#include "demo_land.h"
#include "demo_test_files.h"
#include "demo_viewer.h"
#include "host/interface.h"
#include "host/scene_file.h"
#include "host_import.h"
#include "test_support.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/track.h"
#include "vyx/3d/water_height_map.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx_patch_mesh.h"
#include "win/registry.h"

#if defined(VYX_MODEL_INSPECTOR) && defined(VYX_STELVANE_PLUGIN)

using namespace VXMISC;
using namespace VXDEMO;

namespace
{

const std::string SkinModel = "/usr/share/assimp/models/glTF2/simple_skin/simple_skin.gltf";

class DemoSkinOnLand : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		Suite = std::make_unique<VXTEST::CSuiteContext>("skin_on_land");
		Folder = Suite->folder();
		std::filesystem::create_directories(Folder + "/land");
		if (!std::filesystem::exists(SkinModel))
			return;
		VX3D::registerSerial3d();
		// The viewer keeps its places in the registry, the painter finds its bank there: in memory here.
		VXWIN::CRegistry::instance().setStorageFile("");
		{
			const VXTEST::CChildLeakCheckOff noLeakCheck;
			Error = exportFiles();
		}
		if (!Error.empty())
			return;
		CSkinOnLand session;
		session.Shapes = {Folder + "/skin.shape"};
		session.Skeleton = Folder + "/skin.skel";
		session.Animation = Folder + "/skin.anim";
		session.LandFolder = Folder + "/land";
		session.ZoneFolder = Folder + "/land/zones";
		session.WaterPoolBank = Folder + "/pools.wpf";
		Frames[0] = session.Frames[0];
		Frames[1] = session.Frames[1];
		if (!shootSkinOnLandscape(VYX_MODEL_INSPECTOR, VYX_OPENGL_DRIVER_DIR, Folder + "/viewer", session, Shots, Error))
			Shots.clear();
		VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
	}
	static void TearDownTestSuite()
	{
		Shots.clear();
		Suite.reset();
	}

	// Every primitive of the host printed true; else what it said.
	static std::string runScripts(std::vector<std::string> args, const std::vector<std::string>& scripts)
	{
		for (const std::string& s : scripts)
			args.insert(args.end(), {"--script", "print (" + s + ")"});
		std::vector<std::string> lines;
		const int status = runHost(args, Folder, Folder + "/host.log", lines);
		return VXDEMOTEST::hostVerdict(status, lines, std::ptrdiff_t(scripts.size()));
	}

	// The skin placed in the host on the middle of the Stelvane grid's first cell (its upright
	// group moved there) and exported through the plug-in; the demo's landscape built with the
	// converter's modifier in-process and moved onto that cell, its zone exported through the
	// Stelvane utility run by the host, its far bank made.
	static std::string exportFiles()
	{
		std::string why;
		Interface* ip = GetCOREInterface();
		ip->ResetScene();
		const std::string skinScene = Folder + "/skin.vxs";
		const bool placed = ImportModel(ip, SkinModel, &why) &&
		                    moveNode(ip, "simple_skin (Z up)", Point3(CharacterSpot.x, CharacterSpot.y, CharacterSpot.z), why) &&
		                    SaveSceneFile(ip, skinScene, &why);
		ip->ResetScene();
		if (!placed)
			return why;
		why = runScripts({VYX_HOST, "--plugin", VYX_EXPORT_PLUGIN, "--scene", skinScene},
		                 {"VyxExportShape $'nodes[0]' " + scriptString(Folder + "/skin.shape"),
		                  "VyxExportSkeleton $'simple_skin (Z up)' " + scriptString(Folder + "/skin.skel"),
		                  "VyxExportAnimation #($'simple_skin (Z up)') " + scriptString(Folder + "/skin.anim") + " false"});
		if (!why.empty())
			return why;
		const std::string land = Folder + "/land";
		CDemoBank bank;
		if (!writeTileBank(land, "demo.bank", bank, why))
			return why;
		// The bank the tileset tool records, which the painter reads.
		SetBankPathInRegistry(land + "/demo.bank");
		// Loaded for the life of the process, as the host keeps it.
		static CPluginLibrary* converter = CPluginLibrary::Load(VYX_PATCH_CONVERTER, &why).release();
		if (!converter || !converter->Class(0))
			return "the patch converter does not load: " + why;
		ip->ResetScene();
		const std::string node = buildLandscape(ip, converter->Class(0), bank, 4, 40.f, why);
		const bool saved = !node.empty() && moveOntoFirstCell(ip, node, 160.f, why) &&
		                   SaveSceneFile(ip, land + "/land_cell.vxs", &why);
		ip->ResetScene();
		if (!saved)
			return why;
		const std::string utility = installStelvane(land, VYX_STELVANE_PLUGIN, 160, why);
		if (utility.empty())
			return why;
		why = runScripts({VYX_HOST, "--plugin", VYX_PATCH_CONVERTER, "--plugin", utility, "--scene", land + "/land_cell.vxs"},
		                 {"VyxSetTileBank " + scriptString(land + "/demo.bank"), "VyxKestSetDirectory " + scriptString(land),
		                  "VyxKestExportZone " + scriptNode(node) + " \"1_AA.kestzone\" #() false false"});
		if (!why.empty())
			return why;
		writeFarBank(land, "demo.bank", "demo.farbank", why);
		return why;
	}

	void SetUp() override
	{
		if (!std::filesystem::exists(SkinModel))
			GTEST_SKIP() << "assimp-testmodels is not installed";
		ASSERT_EQ(Shots.size(), 2u) << Error;
	}

	// The model's colour: it is untextured and lit white, the ground green or grey-brown.
	static bool isModel(const CBitmap& b, uint32 x, uint32 y)
	{
		const uint8* p = &b.getPixels()[(size_t(y) * b.getWidth() + x) * 4];
		return std::min({p[0], p[1], p[2]}) > 190 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 30;
	}

	// The skin's triangles in its bind pose where the frame's camera puts them.
	static std::vector<uint8_t> skinSilhouette(const CViewerShot& shot)
	{
		std::vector<CVector> vertices;
		std::vector<uint32_t> triangles;
		EXPECT_TRUE(shapeTriangles(Folder + "/skin.shape", vertices, triangles));
		return silhouette(vertices, triangles, shot.View, shot.Projection, shot.Picture.getWidth(),
		                  shot.Picture.getHeight());
	}

	static std::string Folder, Error;
	static int Frames[2];
	static std::vector<CViewerShot> Shots;
	static std::unique_ptr<VXTEST::CSuiteContext> Suite;
};

std::string DemoSkinOnLand::Folder, DemoSkinOnLand::Error;
int DemoSkinOnLand::Frames[2];
std::vector<CViewerShot> DemoSkinOnLand::Shots;
std::unique_ptr<VXTEST::CSuiteContext> DemoSkinOnLand::Suite;

} // namespace

// At the first animation frame the model stands upright in its bind pose: its colour fills its
// projected triangles, off their edges, and nowhere else; the ground fills the rest of the frame.
TEST_F(DemoSkinOnLand, ModelCoversItsTrianglesWithTheGroundAroundIt)
{
	const CViewerShot& shot = Shots[0];
	const uint32 w = shot.Picture.getWidth(), h = shot.Picture.getHeight();
	const std::vector<uint8_t> expected = skinSilhouette(shot);
	size_t inside = 0, insideModel = 0, outside = 0, outsideModel = 0, sky = 0;
	const CRGBA s = CSkinOnLand::Background;
	for (uint32 y = 1; y + 1 < h; ++y)
		for (uint32 x = 1; x + 1 < w; ++x)
		{
			const uint8_t here = expected[size_t(y) * w + x];
			bool band = false;
			for (int dy = -1; dy <= 1; ++dy)
				for (int dx = -1; dx <= 1; ++dx)
					band |= expected[size_t(int(y) + dy) * w + size_t(int(x) + dx)] != here;
			if (band)
				continue;
			const bool model = isModel(shot.Picture, x, y);
			(here ? inside : outside)++;
			(here ? insideModel : outsideModel) += model;
			const uint8* p = &shot.Picture.getPixels()[(size_t(y) * w + x) * 4];
			sky += p[0] == s.R && p[1] == s.G && p[2] == s.B;
		}
	EXPECT_GT(inside, size_t(w) * h / 50) << "the model fills a fair part of the frame";
	EXPECT_GE(insideModel, inside * 98 / 100);
	EXPECT_LE(outsideModel, outside / 1000);
	EXPECT_LT(sky, outside / 20) << "the camera looks down on the ground";
	// It stands: its projected box is taller than wide, its top above its foot on screen.
	int x0 = int(w), y0 = int(h), x1 = -1, y1 = -1;
	for (uint32 y = 0; y < h; ++y)
		for (uint32 x = 0; x < w; ++x)
			if (expected[size_t(y) * w + x] && isModel(shot.Picture, x, y))
				x0 = std::min(x0, int(x)), y0 = std::min(y0, int(y)), x1 = std::max(x1, int(x)), y1 = std::max(y1, int(y));
	ASSERT_GE(x1, 0);
	EXPECT_GT(y1 - y0, (x1 - x0) * 3 / 2) << "the model stands on the ground";
}

// Between the two animation frames the picture changes, around the model only: the ground
// further off stays as it was.
TEST_F(DemoSkinOnLand, AnimationFramesDifferOnlyAroundTheModel)
{
	const CBitmap &a = Shots[0].Picture, &b = Shots[1].Picture;
	ASSERT_EQ(a.getWidth(), b.getWidth());
	ASSERT_EQ(a.getHeight(), b.getHeight());
	const uint32 w = a.getWidth(), h = a.getHeight();
	// The silhouette's rectangle, grown each way by its larger side: the bones bend the strip
	// within its length.
	const std::vector<uint8_t> expected = skinSilhouette(Shots[0]);
	int x0 = int(w), y0 = int(h), x1 = -1, y1 = -1;
	for (uint32 y = 0; y < h; ++y)
		for (uint32 x = 0; x < w; ++x)
			if (expected[size_t(y) * w + x])
				x0 = std::min(x0, int(x)), y0 = std::min(y0, int(y)), x1 = std::max(x1, int(x)), y1 = std::max(y1, int(y));
	ASSERT_GE(x1, 0);
	const int gx = std::max(x1 - x0, y1 - y0), gy = gx;
	size_t differ = 0, away = 0;
	for (uint32 y = 0; y < h; ++y)
		for (uint32 x = 0; x < w; ++x)
		{
			const uint8* p = &a.getPixels()[(size_t(y) * w + x) * 4];
			const uint8* q = &b.getPixels()[(size_t(y) * w + x) * 4];
			if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) <= 12)
				continue;
			++differ;
			away += int(x) < x0 - gx || int(x) > x1 + gx || int(y) < y0 - gy || int(y) > y1 + gy;
		}
	EXPECT_GT(differ, size_t(w) * h / 300);
	EXPECT_EQ(away, 0u);
}

// Under the landscape's white static light the ground shows its tiles: its mean colour is near
// the mean of the grass tiles the flat middle is painted with (the rock of the hills and the
// tiles' rotations move it some), and it varies as the tiles' texture does.
TEST_F(DemoSkinOnLand, GroundShowsItsTilesColours)
{
	const CBitmap& frame = Shots[0].Picture;
	const std::vector<uint8_t> expected = skinSilhouette(Shots[0]);
	const CRGBA s = CSkinOnLand::Background;
	double sum[3] = {}, squares[3] = {}, count = 0;
	for (size_t i = 0; i < expected.size(); ++i)
	{
		const uint8* p = &frame.getPixels()[i * 4];
		if (expected[i] || (p[0] == s.R && p[1] == s.G && p[2] == s.B))
			continue;
		for (int k = 0; k < 3; ++k)
		{
			sum[k] += p[k];
			squares[k] += double(p[k]) * p[k];
		}
		++count;
	}
	ASSERT_GT(count, double(expected.size()) / 2);
	double tiles[3] = {}, texels = 0;
	for (int t = 0; t < 4; ++t)
	{
		CBitmap tile;
		CIFile in;
		ASSERT_TRUE(in.open(Folder + "/land/grass_" + std::to_string(t) + ".tga"));
		ASSERT_GT(tile.load(in), 0);
		tile.convertToType(CBitmap::RGBA);
		for (size_t i = 0; i < size_t(tile.getWidth()) * tile.getHeight(); ++i, ++texels)
			for (int k = 0; k < 3; ++k)
				tiles[k] += tile.getPixels()[i * 4 + size_t(k)];
	}
	for (int k = 0; k < 3; ++k)
	{
		const double mean = sum[k] / count;
		EXPECT_NEAR(mean, tiles[k] / texels, 25.0) << "channel " << k;
		// Not one flat colour: the tiles' noise shows.
		EXPECT_GT(std::sqrt(squares[k] / count - mean * mean), 3.0) << "channel " << k;
	}
}

// The skeleton's root is exported at the origin; the animation's track of the root's position
// holds the place the host moved the model to, all through the animation, on the flat middle of
// the utility's zone. A node that is not there is not moved.
TEST_F(DemoSkinOnLand, PlacedModelStandsOnTheMiddleOfTheUtilitysZone)
{
	VX3D::CAnimation animation;
	{
		CIFile in;
		ASSERT_TRUE(in.open(Folder + "/skin.anim"));
		animation.serial(in);
	}
	const uint32 id = animation.getIdTrackByName("pos");
	ASSERT_NE(id, VX3D::CAnimation::NotFound);
	for (const float t : {animation.getBeginTime(), animation.getEndTime()})
	{
		CVector at;
		ASSERT_TRUE(animation.getTrack(id)->interpolate(t, at));
		EXPECT_LT((at - CharacterSpot).norm(), 1e-3f) << t;
	}
	VX3D::CZone zone;
	{
		CIFile in;
		ASSERT_TRUE(in.open(Folder + "/land/zones/1_AA.zone"));
		zone.serial(in);
	}
	const CVector middle = zone.getZoneBB().getCenter();
	EXPECT_NEAR(middle.x, CharacterSpot.x, 2.f);
	EXPECT_NEAR(middle.y, CharacterSpot.y, 2.f);

	std::string error;
	EXPECT_FALSE(moveNode(GetCOREInterface(), "Nowhere", Point3(1, 0, 0), error));
	EXPECT_NE(error.find("Nowhere"), std::string::npos) << error;
}

// The water pool bank the viewer's editor saved holds the pool it added, and reads back.
TEST_F(DemoSkinOnLand, WaterPoolBankOfTheViewersEditorReadsBack)
{
	VX3D::CWaterPoolManager& manager = VX3D::CWaterPoolManager::getInstance();
	manager.reset();
	CIFile in;
	ASSERT_TRUE(in.open(Folder + "/pools.wpf"));
	CIXml xml;
	ASSERT_TRUE(xml.init(in));
	manager.serial(xml);
	ASSERT_TRUE(manager.hasPool(7));
	EXPECT_EQ(manager.getPoolByID(7).getName(), "demo_pool");
	EXPECT_GT(manager.getPoolByID(7).getSize(), 0u);
	manager.reset();
}

#endif

// The viewer's pictures of the skinned character on the landscape, as the demo takes them: the
// character stood in the host on the middle of the Stelvane grid's first cell and exported
// through the host, the landscape moved onto that cell and its zone exported through the
// Stelvane utility run by the host, both opened in the viewer library through its interface and
// its windows. The frames are checked as a person would look at them, the character found
// against a frame of the bare landscape through the same camera: whole in the frame, its feet on
// the ground at its spot, the two animation frames apart only where it moves, the ground in its
// tiles' colours; and the water pool bank the viewer's editor saved reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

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

const std::string SkinModel = "/usr/share/assimp/models/X/BCN_Epileptic.X";
const std::string Root = "BCN_Epileptic (Z up)";
const char* const Meshes[] = {"Torso", "Head", "Legs"};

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
		const std::set<long> before = VXTEST::threadIds();
		{
			const VXTEST::CChildLeakCheckOff noLeakCheck;
			Error = exportFiles();
		}
		if (!Error.empty())
			return;
		CSkinOnLand session;
		for (const char* m : Meshes)
			session.Shapes.push_back(Folder + "/" + m + ".shape");
		session.Skeleton = Folder + "/skin.skel";
		session.Animation = Folder + "/skin.anim";
		session.LandFolder = Folder + "/land";
		session.ZoneFolder = Folder + "/land/zones";
		session.WaterPoolBank = Folder + "/pools.wpf";
		Frames[0] = session.Frames[0];
		Frames[1] = session.Frames[1];
		if (!shootSkinOnLandscape(VYX_MODEL_INSPECTOR, VYX_OPENGL_DRIVER_DIR, Folder + "/viewer", session, Shots,
		                          Error))
			Shots.clear();
		for (long id : VXTEST::threadIds())
			ThreadsLeft += !before.count(id);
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

	// The character stood in the host on the middle of the Stelvane grid's first cell (its upright
	// group moved there, its feet on the ground) and exported through the plug-in; the demo's landscape built with the
	// converter's modifier in-process and moved onto that cell, its zone exported through the
	// Stelvane utility run by the host, its far bank made.
	static std::string exportFiles()
	{
		std::string why;
		Interface* ip = GetCOREInterface();
		ip->ResetScene();
		const std::string skinScene = Folder + "/skin.vxs";
		const bool placed = ImportModel(ip, SkinModel, &why) &&
		                    standOnPoint(ip, Root, Point3(CharacterSpot.x, CharacterSpot.y, CharacterSpot.z), why) &&
		                    SaveSceneFile(ip, skinScene, &why);
		ip->ResetScene();
		if (!placed)
			return why;
		std::vector<std::string> scripts;
		for (const char* m : Meshes)
			scripts.push_back("VyxExportShape " + scriptNode(m) + " " + scriptString(Folder + "/" + m + ".shape"));
		scripts.push_back("VyxExportSkeleton " + scriptNode(Root) + " " + scriptString(Folder + "/skin.skel"));
		scripts.push_back("VyxExportAnimation #(" + scriptNode(Root) + ") " + scriptString(Folder + "/skin.anim") +
		                  " false");
		why = runScripts({VYX_HOST, "--plugin", VYX_EXPORT_PLUGIN, "--scene", skinScene}, scripts);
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
		static CPluginLibrary* painter = CPluginLibrary::Load(VYX_PATCH_PAINT_PLUGIN, &why).release();
		if (!painter || !painter->Class(0))
			return "the paint modifier does not load: " + why;
		ip->ResetScene();
		const std::string node = buildLandscape(ip, converter->Class(0), painter->Class(0), bank, 4, 40.f, why);
		const bool saved = !node.empty() && moveOntoFirstCell(ip, node, 160.f, why) &&
		                   SaveSceneFile(ip, land + "/land_cell.vxs", &why);
		ip->ResetScene();
		if (!saved)
			return why;
		const std::string utility = installStelvane(land, VYX_STELVANE_PLUGIN, 160, why);
		if (utility.empty())
			return why;
		why = runScripts(
		    {VYX_HOST, "--plugin", VYX_PATCH_CONVERTER, "--plugin", utility, "--scene", land + "/land_cell.vxs"},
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
		// The two animation frames, then the bare landscape.
		ASSERT_EQ(Shots.size(), 3u) << Error;
	}

	// Where the character shows in the animation frame k.
	static CFigure figure(size_t k) { return figureAgainst(Shots[k].Picture, Shots[2].Picture); }

	static std::string Folder, Error;
	static int Frames[2];
	// The threads the landscape's painting and the viewer session started that still run after them.
	static size_t ThreadsLeft;
	static std::vector<CViewerShot> Shots;
	static std::unique_ptr<VXTEST::CSuiteContext> Suite;
};

std::string DemoSkinOnLand::Folder, DemoSkinOnLand::Error;
int DemoSkinOnLand::Frames[2];
size_t DemoSkinOnLand::ThreadsLeft = 0;
std::vector<CViewerShot> DemoSkinOnLand::Shots;
std::unique_ptr<VXTEST::CSuiteContext> DemoSkinOnLand::Suite;

} // namespace

// In both animation frames the character lies whole in the frame, off its edges, covering a
// sensible part of it; at the first it stands upright, its feet where the ground under its spot
// projects, the ground all round it (the camera looks down on the ground: hardly any sky).
TEST_F(DemoSkinOnLand, CharacterStandsWholeOnTheGroundInTheFrame)
{
	const uint32 w = Shots[0].Picture.getWidth(), h = Shots[0].Picture.getHeight();
	for (size_t k = 0; k < 2; ++k)
	{
		SCOPED_TRACE(Frames[k]);
		const CFigure f = figure(k);
		EXPECT_GT(f.Pixels, size_t(w) * h / 100);
		EXPECT_LT(f.Pixels, size_t(w) * h / 4);
		EXPECT_TRUE(f.inside(w, h, 2)) << f.Left << " " << f.Top << " " << f.Right << " " << f.Bottom;
	}
	const CFigure f = figure(0);
	const int tall = f.Bottom - f.Top + 1;
	EXPECT_GT(tall, (f.Right - f.Left + 1) * 3 / 2) << "it stands upright";
	float x = 0, y = 0;
	ASSERT_TRUE(projectInShot(Shots[0], CharacterSpot, x, y));
	EXPECT_NEAR(float(f.Bottom + 1), y, float(tall) / 10) << "its feet are on the ground";
	EXPECT_GE(x, float(f.Left));
	EXPECT_LE(x, float(f.Right + 1));
	// It stands as it was bound, all of it above the ground: as tall as its skin's bind pose.
	float top = 1e9f, bottom = -1e9f;
	for (const char* m : Meshes)
	{
		std::vector<CVector> vertices;
		std::vector<uint32_t> triangles;
		ASSERT_TRUE(shapeTriangles(Folder + "/" + m + ".shape", vertices, triangles)) << m;
		for (const CVector& v : vertices)
			if (projectInShot(Shots[0], v, x, y))
				top = std::min(top, y), bottom = std::max(bottom, y);
	}
	EXPECT_NEAR(float(tall), bottom - top, (bottom - top) / 20);
	const CRGBA s = CSkinOnLand::Background;
	const CBitmap& bare = Shots[2].Picture;
	const size_t pixels = size_t(bare.getWidth()) * bare.getHeight();
	EXPECT_LT(pixels - offBackground(bare, s, 0), size_t(w) * h / 20);
}

// The landscape's painting and the viewer session end every thread they started, the renderer's
// among them: none runs on into the end of the process, where the leak checker stops every
// thread to scan it.
TEST_F(DemoSkinOnLand, PaintingAndViewerSessionLeaveNoThreadRunning)
{
	EXPECT_EQ(ThreadsLeft, 0u);
}

// Between the two animation frames the picture changes, around the character only: the ground
// further off stays as it was.
TEST_F(DemoSkinOnLand, AnimationFramesDifferOnlyAroundTheModel)
{
	const CBitmap &a = Shots[0].Picture, &b = Shots[1].Picture;
	ASSERT_EQ(a.getWidth(), b.getWidth());
	ASSERT_EQ(a.getHeight(), b.getHeight());
	const CFigure f0 = figure(0), f1 = figure(1), changed = figureAgainst(b, a);
	EXPECT_GT(changed.Pixels, f0.Pixels / 2);
	EXPECT_GE(changed.Left, std::min(f0.Left, f1.Left) - 2);
	EXPECT_LE(changed.Right, std::max(f0.Right, f1.Right) + 2);
	EXPECT_GE(changed.Top, std::min(f0.Top, f1.Top) - 2);
	EXPECT_LE(changed.Bottom, std::max(f0.Bottom, f1.Bottom) + 2);
}

// Under the landscape's white static light the ground shows its tiles: its mean colour is near
// the mean of the grass tiles the flat middle is painted with (the rock of the hills and the
// tiles' rotations move it some), and it varies as the tiles' texture does.
TEST_F(DemoSkinOnLand, GroundShowsItsTilesColours)
{
	const CBitmap& frame = Shots[2].Picture;
	const CRGBA s = CSkinOnLand::Background;
	double sum[3] = {}, squares[3] = {}, count = 0;
	const size_t pixels = size_t(frame.getWidth()) * frame.getHeight();
	for (size_t i = 0; i < pixels; ++i)
	{
		const uint8* p = &frame.getPixels()[i * 4];
		if (p[0] == s.R && p[1] == s.G && p[2] == s.B)
			continue;
		for (int k = 0; k < 3; ++k)
		{
			sum[k] += p[k];
			squares[k] += double(p[k]) * p[k];
		}
		++count;
	}
	ASSERT_GT(count, double(pixels) / 2);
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
// holds the place the host moved the character to, all through the animation, over the flat
// middle of the utility's zone; its skin's lowest vertex, a foot, stands at the spot's height. A
// node that is not there is not moved.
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
	CVector first;
	ASSERT_TRUE(animation.getTrack(id)->interpolate(animation.getBeginTime(), first));
	for (const float t : {animation.getBeginTime(), animation.getEndTime()})
	{
		CVector at;
		ASSERT_TRUE(animation.getTrack(id)->interpolate(t, at));
		EXPECT_NEAR(at.x, CharacterSpot.x, 1e-3f) << t;
		EXPECT_NEAR(at.y, CharacterSpot.y, 1e-3f) << t;
		EXPECT_LT((at - first).norm(), 1e-3f) << t;
	}
	float lowest = 1e9f;
	for (const char* m : Meshes)
	{
		std::vector<CVector> vertices;
		std::vector<uint32_t> triangles;
		ASSERT_TRUE(shapeTriangles(Folder + "/" + m + ".shape", vertices, triangles)) << m;
		for (const CVector& v : vertices)
			lowest = std::min(lowest, v.z);
	}
	EXPECT_NEAR(lowest, CharacterSpot.z, 1e-3f);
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
	error.clear();
	EXPECT_FALSE(standOnPoint(GetCOREInterface(), "Nowhere", Point3(1, 0, 0), error));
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

// The demo's water: a flat plane under the engine's water material added to the room in the host,
// exported through the host and the plug-in, read back by the engine as a water shape of its pool,
// and drawn by the viewer library over the room's floor: the water's pixels are not the floor's,
// and they move between frames at two times while the floor stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "demo_host.h"
#include "demo_room.h"
#include "demo_test_files.h"
#include "demo_water.h"
#include "host/interface.h"
#include "host/scene_file.h"
#include "test_support.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/3d/water_shape.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"
#include "vyx/misc/o_xml.h"
#include "win/registry.h"

#ifdef VYX_MODEL_INSPECTOR

using namespace VXMISC;
using namespace VXDEMO;

namespace
{

class DemoWater : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		Suite = std::make_unique<VXTEST::CSuiteContext>("water");
		Folder = Suite->folder();
		VX3D::registerSerial3d();
		{
			const VXTEST::CChildLeakCheckOff noLeakCheck;
			Error = exportFiles();
		}
		if (Error.empty())
			Error = writePoolBank(Folder + "/pools.wpf", DemoPoolId);
		if (!Error.empty())
			return;
		VXWIN::CRegistry::instance().setStorageFile("");
		if (!shootWater(VYX_MODEL_INSPECTOR, VYX_OPENGL_DRIVER_DIR, Folder + "/viewer",
		                {Folder + "/Floor.shape", Folder + "/Pool.shape"}, Folder + "/pools.wpf", DemoPoolId, Shots,
		                Error))
			Shots.clear();
		VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
	}
	static void TearDownTestSuite()
	{
		Shots.clear();
		Suite.reset();
	}

	// The room with its water in the host, its floor and its water through the host and the plug-in.
	static std::string exportFiles()
	{
		if (std::string why = VXDEMOTEST::writeStoneTexture(Folder + "/stone.tga"); !why.empty())
			return why;
		Interface* ip = GetCOREInterface();
		buildLitRoom(ip, Folder + "/stone.tga", Folder + "/stone.tga");
		CWaterMaps maps;
		std::string why;
		if (!writeWaterMaps(Folder, maps, why))
			return why;
		Water = addWaterPlane(ip, maps, DemoPoolId);
		const bool saved = SaveSceneFile(ip, Folder + "/room.vxs", &why);
		ip->ResetScene();
		if (!saved)
			return why;
		std::vector<std::string> args = {VYX_HOST, "--plugin", VYX_EXPORT_PLUGIN, "--scene", Folder + "/room.vxs"};
		for (const char* node : {"Floor", Water.c_str()})
			args.insert(args.end(), {"--script", "print (VyxExportShape " + scriptNode(node) + " " +
			                                         scriptString(Folder + "/" + node + ".shape") + ")"});
		// The floor alone as an instance group, for the viewer's File Open.
		args.insert(args.end(), {"--script", "print (VyxExportInstanceGroup #(" + scriptNode("Floor") + ") " +
		                                         scriptString(Folder + "/floor.ig") + ")"});
		std::vector<std::string> lines;
		const int status = runHost(args, Folder, Folder + "/host.log", lines);
		return VXDEMOTEST::hostVerdict(status, lines, 3);
	}

	// A bank of one pool of that id, as the engine writes it.
	static std::string writePoolBank(const std::string& path, uint32_t id)
	{
		VX3D::CWaterPoolManager& manager = VX3D::CWaterPoolManager::getInstance();
		manager.reset();
		VX3D::CWaterPoolSettings settings;
		settings.PoolId = id;
		settings.PoolName = "test_pool";
		manager.createWaterPool(settings);
		COFile f;
		bool ok = f.open(path, false, true, true);
		if (ok)
		{
			COXml xml;
			ok = xml.init(&f);
			if (ok)
				manager.serial(xml);
		}
		f.close();
		manager.reset();
		return ok ? std::string() : "cannot write " + path;
	}

	static std::unique_ptr<VX3D::CWaterShape> readWater()
	{
		CIFile in;
		if (!in.open(Folder + "/Pool.shape"))
			return nullptr;
		VX3D::CShapeStream stream;
		stream.serial(in);
		std::unique_ptr<VX3D::IShape> shape(stream.getShapePointer());
		auto* water = dynamic_cast<VX3D::CWaterShape*>(shape.get());
		if (water)
			shape.release();
		return std::unique_ptr<VX3D::CWaterShape>(water);
	}

	void SetUp() override { ASSERT_TRUE(Error.empty()) << Error; }

	static std::string Folder, Error, Water;
	static std::vector<CViewerShot> Shots;
	static std::unique_ptr<VXTEST::CSuiteContext> Suite;
};

std::string DemoWater::Folder, DemoWater::Error, DemoWater::Water;
std::vector<CViewerShot> DemoWater::Shots;
std::unique_ptr<VXTEST::CSuiteContext> DemoWater::Suite;

std::string fileOf(const VX3D::ITexture* t)
{
	auto* file = dynamic_cast<const VX3D::CTextureFile*>(t);
	return file ? file->getFileName() : std::string();
}

} // namespace

// The plane's outline, its pool, its place and the material's maps come back from the file.
TEST_F(DemoWater, ThePlaneExportsAsAWaterShapeOfItsPool)
{
	std::unique_ptr<VX3D::CWaterShape> water = readWater();
	ASSERT_NE(water, nullptr) << "Pool.shape holds no water shape";
	EXPECT_EQ(water->getWaterPoolID(), DemoPoolId);
	const CWaterPlace place;
	const CPolygon2D& outline = water->getShape();
	ASSERT_GE(outline.Vertices.size(), 4u);
	float loX = 1e9f, hiX = -1e9f, loY = 1e9f, hiY = -1e9f;
	for (const CVector2f& v : outline.Vertices)
		loX = std::min(loX, v.x), hiX = std::max(hiX, v.x), loY = std::min(loY, v.y), hiY = std::max(hiY, v.y);
	EXPECT_FLOAT_EQ(hiX - loX, place.MaxX - place.MinX);
	EXPECT_FLOAT_EQ(hiY - loY, place.MaxY - place.MinY);
	const CVector at = water->getDefaultPos()->getDefaultValue();
	EXPECT_FLOAT_EQ(at.x + loX, place.MinX);
	EXPECT_FLOAT_EQ(at.y + loY, place.MinY);
	EXPECT_FLOAT_EQ(at.z, place.Height);
	auto* sky = dynamic_cast<VX3D::CTextureBlend*>(water->getEnvMap(0));
	ASSERT_NE(sky, nullptr) << "slots 1 and 2 give a blend";
	EXPECT_EQ(fileOf(sky->getBlendTexture(0)), "water_sky.tga");
	EXPECT_EQ(fileOf(sky->getBlendTexture(1)), "water_sky2.tga");
	EXPECT_EQ(water->getEnvMap(1), nullptr);
	EXPECT_EQ(fileOf(water->getHeightMap(0)), "water_displace.tga");
	EXPECT_EQ(fileOf(water->getHeightMap(1)), "water_bump.tga");
	EXPECT_NE(water->getHeightMapSpeed(1).x, 0.f);
	EXPECT_NE(describeWaterShape(*water).find("pool 7"), std::string::npos);
}

// Where the outline falls the viewer draws the sky's colours, not the floor's stone; the two
// frames differ there, as the height maps scroll, and hardly anywhere else.
TEST_F(DemoWater, TheViewerDrawsTheWaterOverTheFloorAndItMoves)
{
	ASSERT_EQ(Shots.size(), 2u);
	std::unique_ptr<VX3D::CWaterShape> water = readWater();
	ASSERT_NE(water, nullptr);
	const std::vector<uint8_t> mask = waterMask(*water, Shots[0]);
	const CWaterPixels px = waterPixels(Shots[0].Picture, Shots[1].Picture, mask);
	const size_t total = size_t(Shots[0].Picture.getWidth()) * Shots[0].Picture.getHeight();
	ASSERT_GT(px.Inside, total / 50) << "the reset camera frames the water";
	EXPECT_TRUE(px.waterShows()) << colourText(px.WaterMean) << " against " << colourText(px.AroundMean);
	// The sky maps are blue over green over red; the stone is grey.
	EXPECT_GT(px.WaterMean.B, px.WaterMean.R + 60) << colourText(px.WaterMean);
	EXPECT_LT(std::abs(px.AroundMean.B - px.AroundMean.R), 40) << colourText(px.AroundMean);
	EXPECT_GT(px.MovedInside, px.Inside / 10);
	EXPECT_LT(px.MovedOutside, px.Inside / 100);
}

// A bank without the water's pool stops the session with the reason.
TEST_F(DemoWater, APoolBankWithoutTheWatersPoolIsNamed)
{
	ASSERT_TRUE(writePoolBank(Folder + "/other.wpf", DemoPoolId + 1).empty());
	std::vector<CViewerShot> shots;
	std::string error;
	VXWIN::CRegistry::instance().setStorageFile("");
	EXPECT_FALSE(shootWater(VYX_MODEL_INSPECTOR, VYX_OPENGL_DRIVER_DIR, Folder + "/viewer_other",
	                        {Folder + "/Floor.shape", Folder + "/Pool.shape"}, Folder + "/other.wpf", DemoPoolId, shots,
	                        error));
	VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
	EXPECT_NE(error.find("no pool 7"), std::string::npos) << error;
}

// The viewer's File Open takes an .ig as a group: the floor's shape drawn where its triangles
// fall; a missing file is named in the viewer's box.
TEST_F(DemoWater, TheViewerOpensTheExportedGroupThroughItsFileOpen)
{
	std::vector<CViewerShot> shots;
	std::string error;
	VXWIN::CRegistry::instance().setStorageFile("");
	const bool opened = shootInstanceGroup(VYX_MODEL_INSPECTOR, VYX_OPENGL_DRIVER_DIR, Folder + "/viewer_ig",
	                                       Folder + "/floor.ig", shots, error);
	std::vector<CViewerShot> none;
	std::string missing;
	const bool openedMissing = shootInstanceGroup(VYX_MODEL_INSPECTOR, VYX_OPENGL_DRIVER_DIR, Folder + "/viewer_ig",
	                                              Folder + "/absent.ig", none, missing);
	VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
	ASSERT_TRUE(opened) << error;
	ASSERT_EQ(shots.size(), 1u);
	std::vector<CVector> vertices;
	std::vector<uint32_t> triangles;
	ASSERT_TRUE(shapeTriangles(Folder + "/Floor.shape", vertices, triangles));
	const CBitmap& frame = shots[0].Picture;
	const std::vector<uint8_t> expected =
	    silhouette(vertices, triangles, shots[0].View, shots[0].Projection, frame.getWidth(), frame.getHeight(), false);
	const CSilhouetteMatch match = compareSilhouette(frame, CSkinOnLand::Background, expected);
	EXPECT_GT(match.Covered, match.Compared / 20);
	EXPECT_LE(match.Disagree, match.Compared / 10000);
	EXPECT_FALSE(openedMissing);
	EXPECT_NE(missing.find("absent.ig"), std::string::npos) << missing;
}

#endif

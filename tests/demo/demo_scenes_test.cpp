// The demo's host scenes: the lit room through the host's scene file, the landscape made by the
// patch converter's modifier and painted, its zone through the Stelvane utility, and the far bank
// reduced from the bank's tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "demo_host.h"
#include "demo_land.h"
#include "demo_room.h"
#include "demo_water.h"
#include "export_appdata.h"
#include "export_vyx.h"
#include "fpo.h"
#include "host/interface.h"
#include "host/mtl.h"
#include "host/node.h"
#include "host/object.h"
#include "host/scene_file.h"
#include "run_program.h"
#ifdef VYX_STELVANE_PLUGIN
#include "kest_zone_bank.h"
#endif
#include "test_support.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"
#include "win/user_config.h"
#include "vyx/misc/i_xml.h"
#include "vyx_patch_mesh.h"
#include "win/message_box.h"
#include "win/registry.h"

using namespace VXMISC;
namespace fs = std::filesystem;

namespace
{

class DemoScenesTest : public testing::Test
{
protected:
	void SetUp() override
	{
		Ip = GetCOREInterface();
		Ip->ResetScene();
		static int counter = 0;
		Dir = (VXTEST::workDir() / ("scenes_" + std::to_string(++counter))).string();
		fs::create_directories(Dir);
		// The tile tools' registry values: in memory here.
		SavedRegistry = VXWIN::CRegistry::instance().storageFile();
		VXWIN::CRegistry::instance().setStorageFile("");
	}
	void TearDown() override
	{
		Ip->ResetScene();
		VXWIN::CRegistry::instance().setStorageFile(SavedRegistry);
	}
	// What the landscape exports start from: the converter's modifier, the bank t.bank and the
	// utility installed for cells of 160 m.
	struct CLandTools
	{
		ClassDesc* Converter = nullptr;
		VXDEMO::CDemoBank Bank;
		std::string Utility;
	};
	void landTools(CLandTools& tools) const
	{
		std::string error;
		// Loaded for the life of the process, as the host keeps it.
		static std::string loadError;
		static CPluginLibrary* lib = CPluginLibrary::Load(VYX_PATCH_CONVERTER, &loadError).release();
		ASSERT_TRUE(lib && lib->Class(0)) << loadError;
		tools.Converter = lib->Class(0);
		ASSERT_TRUE(VXDEMO::writeTileBank(Dir, "t.bank", tools.Bank, error)) << error;
		tools.Utility = VXDEMO::installStelvane(Dir, VYX_STELVANE_PLUGIN, 160, error);
		ASSERT_FALSE(tools.Utility.empty()) << error;
	}
	// The two exports of the land, run by the host with the converter and those plug-ins: "cpp"
	// from the scene saved as cpp.vxs, "script" by a job that sets the bank t.bank and its folder,
	// then runs road; each one's zone 1_AA and printed lines.
	struct CZones
	{
		std::string Cpp, Script;
		std::vector<std::string> CppLines, ScriptLines;
	};
	CZones exportCppAndScript(const std::vector<std::string>& plugins, const std::string& road) const
	{
		const auto run =
		    [&](const std::string& name, const std::vector<std::string>& input, std::vector<std::string>& lines)
		{
			const std::string folder = Dir + "/" + name;
			for (const char* sub : {"zones", "zoneKests", "zoneBitmaps"})
				fs::create_directories(folder + "/" + sub);
			std::vector<std::string> args = {VYX_HOST, "--plugin", VYX_PATCH_CONVERTER};
			for (const std::string& plugin : plugins)
				args.insert(args.end(), {"--plugin", plugin});
			args.insert(args.end(), input.begin(), input.end());
			{
				const VXTEST::CChildLeakCheckOff noLeakCheck;
				EXPECT_EQ(VXDEMO::runHost(args, folder, folder + "/host.log", lines), 0);
			}
			std::ifstream in(folder + "/zones/1_AA.zone", std::ios::binary);
			return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		};
		CZones zones;
		zones.Cpp = run("cpp",
		                {"--scene", Dir + "/cpp.vxs", "--script",
		                 "VyxSetTileBank " + VXDEMO::scriptString(Dir + "/t.bank") + "; VyxKestSetDirectory " +
		                     VXDEMO::scriptString(Dir + "/cpp") +
		                     "; print (VyxKestExportZone $Land \"1_AA.kestzone\" #() false false)"},
		                zones.CppLines);
		{
			std::ofstream job(Dir + "/job.ms");
			job << "bank = " << VXDEMO::scriptString(Dir + "/t.bank")
			    << "\nfolder = " << VXDEMO::scriptString(Dir + "/script") << "\n"
			    << road;
		}
		zones.Script = run("script", {"--script-file", Dir + "/job.ms"}, zones.ScriptLines);
		return zones;
	}
	Interface* Ip = nullptr;
	std::string Dir, SavedRegistry;
};

// The paint modifier's class, its plug-in loaded for the life of the process as the host keeps it.
ClassDesc* paintModifier()
{
	std::string error;
	static CPluginLibrary* lib = CPluginLibrary::Load(VYX_PATCH_PAINT_PLUGIN, &error).release();
	return lib ? lib->Class(0) : nullptr;
}

} // namespace

TEST_F(DemoScenesTest, LitRoomKeepsItsLightmapMaterialsLightAndCollisionThroughTheSceneFile)
{
	const VXDEMO::CRoomScene room = VXDEMO::buildLitRoom(Ip, "stone.tga", "wood.tga");
	ASSERT_EQ(room.Meshes.size(), 4u);
	const std::string text = WriteSceneText(Ip);
	Ip->ResetScene();
	std::string error;
	ASSERT_TRUE(ReadSceneText(Ip, text, "room", false, &error)) << error;
	for (const std::string& name : room.Meshes)
	{
		INode* n = Ip->GetINodeByName(name.c_str());
		ASSERT_NE(n, nullptr) << name;
		EXPECT_TRUE(CExportVyx::hasLightMap(*n, 0)) << name;
	}
	INode* lamp = Ip->GetINodeByName(room.Light.c_str());
	ASSERT_NE(lamp, nullptr);
	EXPECT_EQ(lamp->EvalWorldState(0).obj->SuperClassID(), LIGHT_CLASS_ID);
	INode* ground = Ip->GetINodeByName(room.Collision.c_str());
	ASSERT_NE(ground, nullptr);
	EXPECT_EQ(CExportVyx::getScriptAppData(*ground, VYX3D_APPDATA_COLLISION, 0), 1);
	EXPECT_FALSE(CExportVyx::hasLightMap(*ground, 0));
	// The pillar's collision box stays a primitive of the movement system, where it was put.
	INode* block = Ip->GetINodeByName(room.Primitive.c_str());
	ASSERT_NE(block, nullptr);
	EXPECT_EQ(block->EvalWorldState(0).obj->ClassID(), PACS_BOX_CLASS_ID);
	const Point3 at = block->GetNodeTM(0).GetTrans();
	EXPECT_FLOAT_EQ(at.x, 5.5f);
	EXPECT_FLOAT_EQ(at.z, 1.5f);
}

// The room and its pool export as the demo exports them, lit into lightmaps (the shadow casters
// built for each too), without an assertion: every material and map carries what the exporter
// reads, and every mesh the map channels its material uses.
TEST_F(DemoScenesTest, LitRoomWithItsPoolExportsWithoutAnAssertion)
{
	const VXDEMO::CRoomScene room = VXDEMO::buildLitRoom(Ip, Dir + "/stone.tga", Dir + "/wood.tga");
	VXDEMO::CWaterMaps maps;
	std::string error;
	ASSERT_TRUE(VXDEMO::writeWaterMaps(Dir, maps, error)) << error;
	std::vector<std::string> nodes = room.Meshes;
	nodes.push_back(VXDEMO::addWaterPlane(Ip, maps, VXDEMO::DemoPoolId));
	CExportOptions options;
	options.ExportLighting = true;
	options.Shadow = true;
	options.LightmapPath = Dir;
	options.LumelSize = 0.5f;
	const VXTEST::CAssertCounter asserts;
	for (const std::string& name : nodes)
	{
		INode* node = Ip->GetINodeByName(name.c_str());
		ASSERT_NE(node, nullptr) << name;
		CExportVyx exporter(false, false, true, Ip, "Vyx Export", &options);
		std::unique_ptr<VX3D::IShape> shape(exporter.buildShape(*node, 0, nullptr, true));
		EXPECT_NE(shape, nullptr) << name;
	}
	EXPECT_EQ(asserts.count(), 0u) << VXTEST::lastAssertExpression();
}

// A lit export whose lightmap is not made fails naming why and keeps the shape it would replace:
// a lightmap folder that does not exist, no lumel size, an oversampling whose planes would not fit
// in memory; so too for a triangle under no lightmap material, which has nothing to light. With
// sound settings the floor is written with its lightmap, the triangle as its plain shape; the
// triangle under the floor's material, without the map channel its lightmap names, is refused.
TEST_F(DemoScenesTest, ALitExportWhoseLightmapIsNotMadeFailsAndKeepsTheOldShape)
{
	VXDEMO::buildLitRoom(Ip, Dir + "/stone.tga", Dir + "/wood.tga");
	TriObject* triangle = CreateNewTriObject();
	Mesh& mesh = triangle->GetMesh();
	mesh.setNumVerts(3);
	for (int i = 0; i < 3; ++i)
		mesh.setVert(i, Point3(float(i == 1), float(i == 2), 0.f));
	mesh.setNumFaces(1);
	mesh.faces[0].setVerts(0, 1, 2);
	Ip->CreateObjectNode(triangle)->SetName("Plain");
	// The same triangle under the floor's lightmap material, without the map channel it names.
	TriObject* unmapped = CreateNewTriObject();
	unmapped->GetMesh() = mesh;
	INode* unmappedNode = Ip->CreateObjectNode(unmapped);
	unmappedNode->SetName("Unmapped");
	unmappedNode->SetMtl(Ip->GetINodeByName("Floor")->GetMtl());
	// The triangle with its texture coordinates in map channel 1 under a lightmap material of no
	// texture, which gives its lightmap none.
	TriObject* bare = CreateNewTriObject();
	bare->GetMesh() = mesh;
	Mesh& mapped = bare->GetMesh();
	mapped.setMapSupport(1);
	mapped.setNumMapVerts(1, 3);
	mapped.setNumMapFaces(1, 1);
	for (int i = 0; i < 3; ++i)
		mapped.Map(1).tv[size_t(i)] = Point3(float(i == 1), float(i == 2), 0.f);
	mapped.Map(1).tf[0] = TVFace(0, 1, 2);
	INode* bareNode = Ip->CreateObjectNode(bare);
	bareNode->SetName("Bare");
	Mtl* untextured = NewVyxMtl();
	IParamBlock2* pb = untextured->GetParamBlock(0);
	pb->SetValue(pb->NameToID("iShaderType"), 0, 4);
	pb->SetValue(pb->NameToID("bLightMap"), 0, 1);
	Ip->SceneMaterials().emplace_back(untextured);
	bareNode->SetMtl(untextured);
	std::string error;
	ASSERT_TRUE(SaveSceneFile(Ip, Dir + "/room.vxs", &error)) << error;
	Ip->ResetScene();
	fs::create_directories(Dir + "/tmp");
	auto exportLit =
	    [&](const std::string& node, const std::string& lightmaps, const char* lumel, const char* overSampling)
	{
		const std::string call = "VyxExportShape $'" + node + "' \"" + node + "_plain.shape\"\nVyxExportShapeEx $'" +
		                         node + "' \"" + node + ".shape\" true true \"" + lightmaps + "\" 0 " + lumel + " " +
		                         overSampling + " false false false";
		return VXTEST::runProgram(
		    {VYX_HOST, "--plugin", VYX_EXPORT_PLUGIN, "--scene", "room.vxs", "--script", call}, Dir,
		    {"TMPDIR=" + Dir + "/tmp", "XDG_STATE_HOME=" + Dir + "/state", VXTEST::noLeakCheckOption()});
	};
	struct
	{
		const char* Folder;
		const char* Lumel;
		const char* OverSampling;
		const char* Why;
	} cases[] = {
	    {"missing", "0.25", "1", "there is no folder missing"},
	    {"room.vxs", "0.25", "1", "there is no folder room.vxs"},
	    {".", "0.0", "1", "the lumel size 0 is not above 0"},
	    {".", "-1.0", "1", "the lumel size -1 is not above 0"},
	    {".", "(0.0/0.0)", "1", "the lumel size nan is not above 0"},
	    {".", "0.25", "1000", "the oversampling 1000 is more than 8"},
	    {".", "0.25", "0", "the oversampling 0 is below 1"},
	    {".", "0.25", "-3", "the oversampling -3 is below 1"},
	};
	for (const std::string node : {"Floor", "Plain"})
		for (const auto& c : cases)
		{
			SCOPED_TRACE(node + ": " + c.Why);
			std::ofstream(Dir + "/" + node + ".shape") << "old";
			const VXTEST::CProgramRun r = exportLit(node, c.Folder, c.Lumel, c.OverSampling);
			EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
			EXPECT_NE(r.Err.find("returned false: The lightmap of " + node + " is not computed: " + c.Why),
			          std::string::npos)
			    << r.Err;
			EXPECT_NE(r.Err.find("$" + node + " is not exported: its lightmap is not made"), std::string::npos)
			    << r.Err;
			EXPECT_EQ(fs::file_size(Dir + "/" + node + ".shape"), 3u); // "old"
			EXPECT_FALSE(fs::exists(Dir + "/room_floor_0.tga"));
			EXPECT_TRUE(fs::is_empty(Dir + "/tmp"));
		}
	VXTEST::CProgramRun r = exportLit("Floor", ".", "0.25", "8");
	EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
	EXPECT_GT(fs::file_size(Dir + "/Floor.shape"), 1000u);
	EXPECT_TRUE(fs::exists(Dir + "/room_floor_0.tga"));
	r = exportLit("Plain", ".", "0.25", "8");
	EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
	auto bytes = [](const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	};
	EXPECT_EQ(bytes(Dir + "/Plain.shape"), bytes(Dir + "/Plain_plain.shape"));
	EXPECT_FALSE(fs::exists(Dir + "/room_plain_0.tga"));
	// Lit as asked, it gets no lightmap: told.
	EXPECT_NE(r.Err.find("warning: The lightmap of Plain is not computed: its material asks for none (a lightmap is "
	                     "the engine's material with bLightMap and iShaderType 4): the shape is written without "
	                     "lightmap"),
	          std::string::npos)
	    << r.Err;
	// Its faces would draw black.
	std::ofstream(Dir + "/Unmapped.shape") << "old";
	r = exportLit("Unmapped", ".", "0.25", "1");
	EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
	EXPECT_NE(r.Err.find("returned false: "), std::string::npos) << r.Err;
	EXPECT_NE(r.Err.find("The lightmap of Unmapped is not computed: its faces are not mapped (UV2): "
	                     "the mesh has no texture coordinates in map channel 2, which its material's lightmap "
	                     "(iLightMapChannel) takes them from"),
	          std::string::npos)
	    << r.Err;
	EXPECT_NE(r.Err.find("$Unmapped is not exported: its lightmap is not made"), std::string::npos) << r.Err;
	EXPECT_EQ(fs::file_size(Dir + "/Unmapped.shape"), 3u); // "old"
	EXPECT_FALSE(fs::exists(Dir + "/room_unmapped_0.tga"));
	r = exportLit("Bare", ".", "0.25", "1");
	EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
	EXPECT_NE(r.Err.find("returned false: The lightmap of Bare is not computed: its faces are not mapped (UV2): its "
	                     "material has no texture (bEnableSlot_1 with tTexture_1), without which its lightmap gets no "
	                     "coordinates (of map channel 1 or any other)"),
	          std::string::npos)
	    << r.Err;
	EXPECT_FALSE(fs::exists(Dir + "/room_bare_0.tga"));
	EXPECT_TRUE(fs::is_empty(Dir + "/tmp"));
}

TEST_F(DemoScenesTest, FarBankHoldsEachTilesAveragesAndRefusesWhatDoesNotRead)
{
	VXDEMO::CDemoBank bank;
	std::string error;
	ASSERT_TRUE(VXDEMO::writeTileBank(Dir, "t.bank", bank, error)) << error;
	ASSERT_EQ(bank.Grass.size(), 4u);
	ASSERT_EQ(bank.Rock.size(), 4u);
	ASSERT_TRUE(VXDEMO::writeFarBank(Dir, "t.bank", "t.farbank", error)) << error;

	VX3D::CTileFarBank far;
	CIFile in;
	ASSERT_TRUE(in.open(Dir + "/t.farbank"));
	far.serial(in);
	in.close();
	// The rock tile's single far pixel is its bitmap's mean, its four-by-four the means of its blocks.
	const VX3D::CTileFar* tile = far.getTile(bank.Rock[1]);
	ASSERT_NE(tile, nullptr);
	ASSERT_EQ(tile->getPixelCount(VX3D::CTileFar::diffuse, VX3D::CTileFar::order0), 16);
	ASSERT_EQ(tile->getPixelCount(VX3D::CTileFar::diffuse, VX3D::CTileFar::order1), 4);
	ASSERT_EQ(tile->getPixelCount(VX3D::CTileFar::diffuse, VX3D::CTileFar::order2), 1);
	CBitmap bitmap;
	ASSERT_TRUE(in.open(Dir + "/rock_1.tga"));
	bitmap.load(in);
	in.close();
	ASSERT_TRUE(bitmap.convertToType(CBitmap::RGBA));
	uint64_t red = 0, redBlock = 0;
	for (uint32 y = 0; y < 128; ++y)
		for (uint32 x = 0; x < 128; ++x)
		{
			const uint8 r = bitmap.getPixels()[(y * 128 + x) * 4];
			red += r;
			if (x >= 96 && y < 32)
				redBlock += r;
		}
	EXPECT_EQ(tile->getPixels(VX3D::CTileFar::diffuse, VX3D::CTileFar::order2)[0].R, uint8(red / (128 * 128)));
	EXPECT_EQ(tile->getPixels(VX3D::CTileFar::diffuse, VX3D::CTileFar::order0)[3].R, uint8(redBlock / (32 * 32)));
	EXPECT_EQ(tile->getPixels(VX3D::CTileFar::diffuse, VX3D::CTileFar::order0)[3].A, 255);

	// A 256 tile covers 2 x 2 tiles: twice the pixels a side, and the landscape keeps every far
	// tile of the bank (the grass the demo paints in 256 blocks stays in its far textures).
	for (const int id : {bank.Grass256[0], bank.Rock256[0]})
	{
		const VX3D::CTileFar* big = far.getTile(id);
		ASSERT_NE(big, nullptr);
		EXPECT_EQ(big->getPixelCount(VX3D::CTileFar::diffuse, VX3D::CTileFar::order0), 64) << id;
		EXPECT_EQ(big->getPixelCount(VX3D::CTileFar::diffuse, VX3D::CTileFar::order1), 16) << id;
		EXPECT_EQ(big->getPixelCount(VX3D::CTileFar::diffuse, VX3D::CTileFar::order2), 4) << id;
	}
	{
		VX3D::CLandscape land;
		ASSERT_TRUE(in.open(Dir + "/t.bank"));
		land.TileBank.serial(in);
		in.close();
		land.TileFarBank = far;
		EXPECT_TRUE(land.initTileBanks());
		EXPECT_TRUE(land.isFarBankValid());
		EXPECT_TRUE(land.TileFarBank.getTile(bank.Grass256[0])->isFilled(VX3D::CTileFar::diffuse));
	}

	// A transition's tile is its set's first tile through an alpha of its sides: the one that
	// covers the bottom right corner only is opaque there and clear at the top left.
	{
		VX3D::CTileBank read;
		ASSERT_TRUE(in.open(Dir + "/t.bank"));
		read.serial(in);
		in.close();
		const VX3D::CTileSet& rock = *read.getTileSet(bank.RockSet);
		const VX3D::CTile& corner = *read.getTile(rock.getTransition(2)->getTile());
		EXPECT_EQ(corner.getFileName(VX3D::CTile::diffuse), "rock_0.tga");
		CBitmap alpha;
		ASSERT_TRUE(in.open(Dir + "/" + corner.getFileName(VX3D::CTile::alpha)));
		alpha.load(in);
		in.close();
		ASSERT_TRUE(alpha.convertToType(CBitmap::RGBA));
		ASSERT_EQ(alpha.getWidth(), 128u);
		EXPECT_EQ(alpha.getPixels()[(127 * 128 + 127) * 4 + 3], 255);
		EXPECT_EQ(alpha.getPixels()[3], 0);
	}

	// A truncated bank, then a tile whose bitmap is gone: a reason, no far bank.
	{
		std::ifstream src(Dir + "/t.bank", std::ios::binary);
		std::string bytes((std::istreambuf_iterator<char>(src)), std::istreambuf_iterator<char>());
		std::ofstream(Dir + "/cut.bank", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
	}
	EXPECT_FALSE(VXDEMO::writeFarBank(Dir, "cut.bank", "cut.farbank", error));
	EXPECT_NE(error.find("cut.bank"), std::string::npos) << error;
	EXPECT_FALSE(fs::exists(Dir + "/cut.farbank"));
	fs::remove(Dir + "/grass_2.tga");
	EXPECT_FALSE(VXDEMO::writeFarBank(Dir, "t.bank", "t2.farbank", error));
	EXPECT_NE(error.find("grass_2.tga"), std::string::npos) << error;
	EXPECT_FALSE(VXDEMO::writeFarBank(Dir, "none.bank", "t3.farbank", error));
}

TEST_F(DemoScenesTest, LandscapeIsTheConvertersPatchObjectPaintedThroughThePainter)
{
	VXDEMO::CDemoBank bank;
	std::string error;
	ASSERT_TRUE(VXDEMO::writeTileBank(Dir, "t.bank", bank, error)) << error;
	// Loaded for the life of the process, as the host keeps them (their allocators outlive the scene).
	static CPluginLibrary* lib = CPluginLibrary::Load(VYX_PATCH_CONVERTER, &error).release();
	ASSERT_TRUE(lib && lib->Class(0)) << error;
	static CPluginLibrary* tool = CPluginLibrary::Load(VYX_TILESET_PLUGIN, &error).release();
	ASSERT_TRUE(tool && tool->Class(0)) << error;
	EXPECT_EQ(VXDEMO::buildLandscape(Ip, nullptr, paintModifier(), bank, 2, 40.f, error), "");
	EXPECT_FALSE(error.empty());
	// No bank chosen yet: the painter has none to paint with.
	error.clear();
	EXPECT_EQ(VXDEMO::buildLandscape(Ip, lib->Class(0), paintModifier(), bank, 2, 40.f, error), "");
	EXPECT_NE(error.find("registry"), std::string::npos) << error;
	Ip->ResetScene();

	// The bank chosen in the tileset tool's panel: a file that is not there is refused by the open
	// dialog (the tool never gets it), the one written is shown and recorded for the painter.
	{
		VXWIN::CScriptedMessageBoxes boxes;
		VXWIN::IMessageBoxHandler* before = VXWIN::setMessageBoxHandler(&boxes);
		error.clear();
		EXPECT_EQ(VXDEMO::chooseTileBank(Ip, tool->Class(0), Dir + "/none.bank", error), "");
		VXWIN::setMessageBoxHandler(before);
		EXPECT_NE(error.find("none.bank"), std::string::npos) << error;
		EXPECT_TRUE(boxes.Calls.empty());
	}
	EXPECT_EQ(GetBankPathFromRegistry(), "");
	EXPECT_TRUE(Ip->RollupPages().empty());
	error.clear();
	EXPECT_EQ(VXDEMO::chooseTileBank(Ip, lib->Class(0), Dir + "/t.bank", error), "");
	EXPECT_FALSE(error.empty());
	error.clear();
	EXPECT_EQ(VXDEMO::chooseTileBank(Ip, tool->Class(0), Dir + "/t.bank", error), "T, 10 diffuse tiles.") << error;
	EXPECT_EQ(GetBankPathFromRegistry(), Dir + "/t.bank");
	EXPECT_TRUE(Ip->RollupPages().empty());

	const std::string name = VXDEMO::buildLandscape(Ip, lib->Class(0), paintModifier(), bank, 2, 40.f, error);
	ASSERT_FALSE(name.empty()) << error;
	INode* n = Ip->GetINodeByName(name.c_str());
	ASSERT_NE(n, nullptr);
	Object* obj = n->EvalWorldState(0).obj;
	ASSERT_EQ(obj->ClassID(), FENWAPATCHOBJ_CLASS_ID);
	const FPO& land = *static_cast<FPO*>(obj);
	ASSERT_EQ(land.PatchData->getUIPatchSize(), 4);
	// Centred on the origin, flat there.
	for (int i = 0; i < land.patch.numVerts; ++i)
	{
		EXPECT_LE(std::abs(land.patch.verts[size_t(i)].p.x), 40.f);
		EXPECT_LE(std::abs(land.patch.verts[size_t(i)].p.y), 40.f);
		if (land.patch.verts[size_t(i)].p.x == 0.f && land.patch.verts[size_t(i)].p.y == 0.f)
		{
			EXPECT_NEAR(land.patch.verts[size_t(i)].p.z, 0.f, 0.1f);
		}
	}
	// Every tile is painted from the bank's sets: grass (of 256 blocks, or plain where the border
	// made it so) or rock under, and where rock meets grass the painter's transition of one
	// set over a plain tile of the other.
	size_t grass = 0, grass256 = 0, rock = 0, transitions = 0;
	for (int p = 0; p < 4; ++p)
	{
		const UI_PATCH& patch = land.PatchData->getUIPatch(p);
		ASSERT_EQ(patch.getTileSize(), 256);
		for (int t = 0; t < 256; ++t)
		{
			const tileDesc& d = patch.getTileDesc(t);
			ASSERT_GE(d.NumLayers, 1);
			ASSERT_LE(d.NumLayers, 3);
			const int tile = d.Layer[0].Tile;
			grass += std::count(bank.Grass.begin(), bank.Grass.end(), tile);
			grass256 += std::count(bank.Grass256.begin(), bank.Grass256.end(), tile);
			rock += std::count(bank.Rock.begin(), bank.Rock.end(), tile);
			rock += std::count(bank.Rock256.begin(), bank.Rock256.end(), tile);
			for (int l = 1; l < d.NumLayers; ++l)
			{
				int set = -1, number = 0;
				VX3D::CTileBank::TTileType kind;
				bank.Bank.getTileXRef(d.Layer[l].Tile, set, number, kind);
				EXPECT_EQ(kind, VX3D::CTileBank::transition) << p << " " << t << " " << l;
				EXPECT_TRUE(set == bank.GrassSet || set == bank.RockSet) << set;
				++transitions;
			}
		}
	}
	EXPECT_EQ(grass + grass256 + rock, 1024u);
	EXPECT_GT(grass256, 0u);
	EXPECT_GT(rock, 0u);
	EXPECT_GT(transitions, 0u) << grass << " " << grass256 << " " << rock;
	VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
}

#ifdef VYX_STELVANE_PLUGIN
// The landscape's zone through the Stelvane utility installed beside its configuration, run by the
// host: centred on the origin its border lies off the grid lines and is refused; moved onto the
// grid's first cell, its zone and its zone bank element (one filled cell) are written.
TEST_F(DemoScenesTest, LandscapeOnTheFirstCellGoesThroughTheStelvaneZoneExport)
{
	std::string error;
	EXPECT_EQ(VXDEMO::installStelvane(Dir, Dir + "/none.so", 160, error), "");
	EXPECT_NE(error.find("none.so"), std::string::npos) << error;
	EXPECT_FALSE(VXDEMO::moveOntoFirstCell(Ip, "Nowhere", 160.f, error));
	EXPECT_NE(error.find("Nowhere"), std::string::npos) << error;

	VXDEMO::CDemoBank bank;
	ASSERT_TRUE(VXDEMO::writeTileBank(Dir, "t.bank", bank, error)) << error;
	SetBankPathInRegistry(Dir + "/t.bank");
	// Loaded for the life of the process, as the host keeps it.
	static CPluginLibrary* lib = CPluginLibrary::Load(VYX_PATCH_CONVERTER, &error).release();
	ASSERT_TRUE(lib && lib->Class(0)) << error;
	const std::string node = VXDEMO::buildLandscape(Ip, lib->Class(0), paintModifier(), bank, 4, 40.f, error);
	ASSERT_FALSE(node.empty()) << error;
	ASSERT_TRUE(SaveSceneFile(Ip, Dir + "/centred.vxs", &error)) << error;
	ASSERT_TRUE(VXDEMO::moveOntoFirstCell(Ip, node, 160.f, error)) << error;
	ASSERT_TRUE(SaveSceneFile(Ip, Dir + "/cell.vxs", &error)) << error;
	Ip->ResetScene();
	VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);

	const std::string utility = VXDEMO::installStelvane(Dir, VYX_STELVANE_PLUGIN, 160, error);
	ASSERT_FALSE(utility.empty()) << error;
	const auto exportZone = [&](const std::string& scene, std::vector<std::string>& lines)
	{
		const std::vector<std::string> args = {
		    VYX_HOST,
		    "--plugin",
		    VYX_PATCH_CONVERTER,
		    "--plugin",
		    utility,
		    "--scene",
		    scene,
		    "--script",
		    "print (VyxSetTileBank " + VXDEMO::scriptString(Dir + "/t.bank") + ")",
		    "--script",
		    "print (VyxKestSetDirectory " + VXDEMO::scriptString(Dir) + ")",
		    "--script",
		    "print (VyxKestExportZone " + VXDEMO::scriptNode(node) + " \"1_AA.kestzone\" #() false false)",
		    "--script",
		    "print (VyxKestGetErrorString (VyxKestGetErrorZoneTemplate #() #() #() 1))"};
		lines.clear();
		return VXDEMO::runHost(args, Dir, Dir + "/host.log", lines);
	};
	std::vector<std::string> centred, cell;
	int centredStatus = 0, cellStatus = 0;
	{
		const VXTEST::CChildLeakCheckOff noLeakCheck;
		centredStatus = exportZone(Dir + "/centred.vxs", centred);
		cellStatus = exportZone(Dir + "/cell.vxs", cell);
	}
	const auto joined = [](const std::vector<std::string>& lines)
	{
		std::string text;
		for (const std::string& l : lines)
			text += l + "\n";
		return text;
	};
	// The export of the centred zone fails by design: the host names the failed call and exits 1.
	ASSERT_EQ(centredStatus, 1) << joined(centred);
	EXPECT_EQ(std::count(centred.begin(), centred.end(), "false"), 1) << joined(centred);
	EXPECT_NE(joined(centred).find("No vertex in the edge list"), std::string::npos) << joined(centred);
	ASSERT_EQ(cellStatus, 0) << joined(cell);
	EXPECT_EQ(std::count(cell.begin(), cell.end(), "true"), 3) << joined(cell);

	VX3D::CZone zone;
	{
		CIFile in;
		ASSERT_TRUE(in.open(Dir + "/zones/1_AA.zone"));
		zone.serial(in);
	}
	EXPECT_EQ(zone.getNumPatchs(), 16);
	const CAABBox& box = zone.getZoneBB();
	EXPECT_NEAR(box.getMin().x, 0.f, 2.f);
	EXPECT_NEAR(box.getMax().y, 160.f, 2.f);
	VXKEST::CKestZoneBankElement element;
	{
		CIFile in;
		ASSERT_TRUE(in.open(Dir + "/zoneKests/1_AA.kestzone"));
		CIXml xml;
		ASSERT_TRUE(xml.init(in));
		element.serial(xml);
	}
	EXPECT_EQ(element.getSizeX(), 1);
	EXPECT_EQ(element.getSizeY(), 1);
	EXPECT_EQ(element.getMask(), std::vector<bool>{true});
	EXPECT_EQ(element.getCategory("filled"), "yes");
	EXPECT_EQ(element.getCategory("size"), "1x1");
}

// The road's grid on the demo's hills made by script (data/landscape/landscape_road.ms up to its
// painting), given the converter's modifier on the first cell and exported, gives the zone, byte for
// byte, of the demo's grid on its hills built in C++.
TEST_F(DemoScenesTest, ScriptedHillGridGivesTheZoneOfTheCppHillGrid)
{
	std::string error;
	const VXTEST::CSuiteContext context("scripted_road"); // the file functions' context
	CLandTools tools;
	ASSERT_NO_FATAL_FAILURE(landTools(tools));
	const std::string& utility = tools.Utility;
	auto* source = new PatchObject;
	source->patch = VXDEMO::hillGrid(4, 40.f);
	IDerivedObject* stack = CreateDerivedObject(source);
	stack->AddModifier(static_cast<Modifier*>(tools.Converter->Create(FALSE)));
	INode* land = Ip->CreateObjectNode(stack);
	land->SetName("Land");
	ASSERT_TRUE(VXDEMO::moveOntoFirstCell(Ip, "Land", 160.f, error)) << error;
	ASSERT_TRUE(SaveSceneFile(Ip, Dir + "/cpp.vxs", &error)) << error;
	Ip->ResetScene();

	std::string road;
	{
		std::ifstream in(VYX_LANDSCAPE_ROAD);
		ASSERT_TRUE(in);
		road.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		const size_t converted = road.find("addModifier land (Vyx_Convert())\n");
		ASSERT_NE(converted, std::string::npos);
		road = road.substr(0, road.find('\n', converted) + 1) +
		       "if VyxSetTileBank bank and VyxKestSetDirectory folder then\n"
		       "\tprint (VyxKestExportZone land \"1_AA.kestzone\" #() false false)\n";
	}
	const CZones zones = exportCppAndScript({utility}, road);
	ASSERT_FALSE(zones.CppLines.empty());
	ASSERT_FALSE(zones.ScriptLines.empty());
	EXPECT_EQ(zones.CppLines.back(), "true");
	EXPECT_EQ(zones.ScriptLines.back(), "true");
	ASSERT_FALSE(zones.Cpp.empty());
	EXPECT_TRUE(zones.Cpp == zones.Script);

	VX3D::CZone zone;
	{
		CIFile in;
		ASSERT_TRUE(in.open(Dir + "/script/zones/1_AA.zone"));
		zone.serial(in);
	}
	EXPECT_EQ(zone.getNumPatchs(), 16);
	VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
}

// The top view of a zone (VyxKestExportZone's snapshot, drawn by the OpenGL driver) shows the
// zone wherever it lies: a zone of one cell, one seven cells wide, one far above the height the
// camera looks down from and one far below the depth it would see.
TEST_F(DemoScenesTest, ZoneTopViewsShowWideHighAndLowZones)
{
	const VXTEST::CSuiteContext context("zone_top_views");
	CLandTools tools;
	ASSERT_NO_FATAL_FAILURE(landTools(tools));
	std::string error;
	ASSERT_TRUE(VXDEMO::writeFarBank(Dir, "t.bank", "t.farbank", error)) << error;
	struct Case
	{
		const char* Name;
		int Cells; // along x, from the first cell
		float Z;
	};
	for (const Case& c : {Case{"flat", 1, 0}, Case{"wide", 7, 0}, Case{"high", 1, 300}, Case{"low", 1, -2000}})
	{
		SCOPED_TRACE(c.Name);
		// Each zone alone in its scene: the picture of its cells holds nothing else.
		const std::string folder = Dir + "/" + c.Name;
		for (const char* sub : {"zones", "zoneKests", "zoneBitmaps"})
			fs::create_directories(folder + "/" + sub);
		{
			std::ofstream job(folder + "/top.ms");
			job << "VyxSetTileBank " << VXDEMO::scriptString(Dir + "/t.bank") << "\nVyxKestSetDirectory "
			    << VXDEMO::scriptString(folder) << "\ng = QuadPatch length:160 width:" << 160 * c.Cells
			    << " lengthsegs:4 widthsegs:" << 4 * c.Cells << " pos:[" << 80 * c.Cells << ", 80, " << c.Z
			    << "]\naddModifier g (Vyx_Convert())\nprint (VyxKestExportZone g \"" << c.Name
			    << ".kestzone\" #() false true)\n";
			// Its cell and the one north of it, which is empty.
			if (c.Cells == 1 && c.Z == 0)
				job << "print (VyxKestMakeSnapShot g " << VXDEMO::scriptString(folder + "/north.tga")
				    << " 0 1 0 2 false)\n";
		}
		std::vector<std::string> lines;
		{
			const VXTEST::CChildLeakCheckOff noLeakCheck;
			EXPECT_EQ(VXDEMO::runHost({VYX_HOST, "--plugin", VYX_PATCH_CONVERTER, "--plugin", tools.Utility,
			                           "--script-file", folder + "/top.ms"},
			                          folder, folder + "/host.log", lines),
			          0)
			    << ::testing::PrintToString(lines);
		}
		CBitmap picture;
		CIFile in;
		ASSERT_TRUE(in.open(folder + "/zoneBitmaps/" + c.Name + ".tga"));
		picture.load(in);
		ASSERT_GT(picture.getHeight(), 0u);
		EXPECT_EQ(picture.getWidth(), uint32(c.Cells) * picture.getHeight());
		// The zone fills its cells: no pixel keeps the magenta the picture is cleared to, and each is
		// opaque (the alpha is the zone's mask: the far tiles' blending leaves none of it).
		const auto& pixels = picture.getPixels(0);
		size_t cleared = 0, seeThrough = 0;
		for (size_t i = 0; i + 3 < pixels.size(); i += 4)
		{
			cleared += pixels[i] > 200 && pixels[i + 1] < 60 && pixels[i + 2] > 200;
			seeThrough += pixels[i + 3] != 255;
		}
		EXPECT_EQ(cleared, 0u) << "of " << pixels.size() / 4;
		EXPECT_EQ(seeThrough, 0u) << "of " << pixels.size() / 4;
		if (c.Cells != 1 || c.Z != 0)
			continue;
		// North is up: the picture's top rows are the empty cell, cleared, and its bottom rows the
		// zone (the file stores the bottom row first, as a TGA does unless it says otherwise).
		CBitmap north;
		CIFile northFile;
		ASSERT_TRUE(northFile.open(folder + "/north.tga"));
		north.load(northFile);
		ASSERT_EQ(north.getHeight(), 2 * north.getWidth());
		const auto magenta = [&](uint32 y)
		{
			const CRGBA p = north.getPixelColor(sint32(north.getWidth() / 2), sint32(y));
			return p.R > 200 && p.G < 60 && p.B > 200;
		};
		EXPECT_TRUE(magenta(north.getHeight() / 4));
		EXPECT_FALSE(magenta(3 * north.getHeight() / 4));
		// The empty cell is see-through, the zone's opaque.
		for (uint32 y = 0; y < north.getHeight(); ++y)
			for (uint32 x = 0; x < north.getWidth(); ++x)
				ASSERT_EQ(north.getPixelColor(sint32(x), sint32(y)).A, y < north.getHeight() / 2 ? 0 : 255)
				    << x << ", " << y;
	}
	VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
}

// A keys.cfg of the user's that holds what the painter cannot take: the stroke goes on, the host
// telling each setting left out as a warning of the stroke, with its file, line and variable.
TEST_F(DemoScenesTest, KeysTheHandsPainterCannotTakeAreWarningsOfTheStroke)
{
	CLandTools tools;
	ASSERT_NO_FATAL_FAILURE(landTools(tools));
	const std::string keys = VXWIN::userConfigFolder() + "keys.cfg";
	ASSERT_FALSE(fs::exists(keys));
	fs::create_directories(VXWIN::userConfigFolder());
	std::ofstream(keys) << "// mine\nZoomIn = 49.5;\nSelcet = 32;\n";
	struct CRemove
	{
		std::string File;
		~CRemove() { fs::remove(File); }
	} remove{keys};
	fs::create_directories(Dir + "/keys");
	{
		std::ofstream job(Dir + "/keys/job.ms");
		job << "VyxSetTileBank " << VXDEMO::scriptString(Dir + "/t.bank")
		    << "\nland = QuadPatch length:160 width:160 lengthsegs:4 widthsegs:4 pos:[80, 80, 0]\n"
		       "addModifier land (Vyx_Convert())\naddModifier land (Vyx_Painter())\n"
		       "modPanel.setCurrentObject land.modifiers[#Vyx_Painter]\nmodPanel.pressButton \"Paint\"\n"
		       "viewportStroke #([1.5 / 8, 1 - 0.5 / 6, 0]) screen:true keys:#(#space)\n";
	}
	std::vector<std::string> lines;
	{
		const VXTEST::CChildLeakCheckOff noLeakCheck;
		EXPECT_EQ(VXDEMO::runHost({VYX_HOST, "--plugin", VYX_PATCH_CONVERTER, "--plugin", VYX_PATCH_PAINT_PLUGIN,
		                           "--plugin", tools.Utility, "--script-file", "job.ms"},
		                          Dir + "/keys", Dir + "/keys/host.log", lines),
		          0)
		    << ::testing::PrintToString(lines);
	}
	const std::string stroke = "vyx_host: job.ms, line 7: viewportStroke #([1.5 / 8, 1 - 0.5 / 6, 0]) screen:true "
	                           "keys:#(#space): warning: " +
	                           keys;
	for (const std::string& told :
	     {stroke + ", line 2: variable \"ZoomIn\" is 49.5, which is not an integer: it is ignored",
	      stroke + ", line 3: variable \"Selcet\" is no setting of the painter: it is ignored"})
		EXPECT_NE(std::find(lines.begin(), lines.end(), told), lines.end()) << told << ::testing::PrintToString(lines);
}

// The landscape road as a user scripts it (data/landscape/landscape_road.ms), run by the host: a
// quad patch grid made on the first cell, given the converter's modifier and the paint modifier,
// grass filled into each patch and rock stroked over the hill tops in the paint window, exported:
// the zone, byte for byte, of the demo's road painted by the same hand in C++ and moved onto the
// first cell; it reads back with the grid's patches, every tile painted, grass and rock.
TEST_F(DemoScenesTest, ScriptedLandscapeRoadGivesTheZoneOfTheCppRoad)
{
	std::string error;
	const VXTEST::CSuiteContext context("scripted_road"); // the file functions' context
	CLandTools tools;
	ASSERT_NO_FATAL_FAILURE(landTools(tools));
	const VXDEMO::CDemoBank& bank = tools.Bank;
	const std::string& utility = tools.Utility;
	SetBankPathInRegistry(Dir + "/t.bank");
	// The paint modifier as a freshly started host has it (its random choice of tiles where it
	// propagates borders at its start): a copy of its plug-in, beside its keys, loaded anew.
	const fs::path plugin(VYX_PATCH_PAINT_PLUGIN);
	fs::create_directories(Dir + "/paint");
	fs::copy_file(plugin, Dir + "/paint/" + plugin.filename().string());
	fs::copy_file(plugin.parent_path() / "keys.cfg", Dir + "/paint/keys.cfg");
	static CPluginLibrary* painter =
	    CPluginLibrary::Load(Dir + "/paint/" + plugin.filename().string(), &error).release();
	ASSERT_TRUE(painter && painter->Class(0)) << error;
	const std::string land = VXDEMO::buildLandscape(Ip, tools.Converter, painter->Class(0), bank, 4, 40.f, error);
	ASSERT_FALSE(land.empty()) << error;
	ASSERT_TRUE(VXDEMO::moveOntoFirstCell(Ip, land, 160.f, error)) << error;
	ASSERT_TRUE(SaveSceneFile(Ip, Dir + "/cpp.vxs", &error)) << error;
	Ip->ResetScene();
	VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);

	std::string road;
	{
		std::ifstream in(VYX_LANDSCAPE_ROAD);
		ASSERT_TRUE(in);
		road.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	const CZones zones = exportCppAndScript({VYX_PATCH_PAINT_PLUGIN, utility}, road);
	std::string cppText, scriptText;
	for (const std::string& l : zones.CppLines)
		cppText += l + "\n";
	for (const std::string& l : zones.ScriptLines)
		scriptText += l + "\n";
	EXPECT_NE(scriptText.find("Land at [80,80,0], 2 modifier(s)"), std::string::npos) << scriptText;
	ASSERT_FALSE(zones.Cpp.empty()) << cppText;
	EXPECT_TRUE(zones.Cpp == zones.Script) << cppText << scriptText;

	VX3D::CZone zone;
	{
		CIFile in;
		ASSERT_TRUE(in.open(Dir + "/script/zones/1_AA.zone"));
		zone.serial(in);
	}
	ASSERT_EQ(zone.getNumPatchs(), 16);
	// Rock on the two hill tops (the north-west and the south-east corner patches), grass 256
	// blocks elsewhere, no tile left empty.
	std::map<int, int> rock;
	int grass256 = 0, empty = 0;
	for (int p = 0; p < 16; ++p)
	{
		const std::vector<VX3D::CTileElement>& tiles = zone.getPatchTexture(p);
		ASSERT_EQ(tiles.size(), 256u);
		for (const VX3D::CTileElement& t : tiles)
		{
			rock[p] += t.Tile[0] == bank.Rock256[0];
			grass256 += t.Tile[0] == bank.Grass256[0];
			empty += t.Tile[0] == 0xFFFF;
		}
	}
	EXPECT_EQ(empty, 0);
	EXPECT_GT(grass256, 16 * 128);
	EXPECT_GT(rock[12], 0);
	EXPECT_GT(rock[3], 0);
	EXPECT_EQ(rock[5] + rock[6] + rock[9] + rock[10], 0);
	VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
}
#endif

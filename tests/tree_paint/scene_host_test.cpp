// The command-line host loads and saves a scene of the tileset tool's map and a painted node.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/scene_file.h"
#include "run_program.h"
#include "test_support.h"
#include "tree_paint_fixture.h"

namespace fs = std::filesystem;
using namespace VXTREEPAINTTEST;

namespace
{

constexpr Class_ID RGBAddClass(0x05621932, 0x565a6387);

// The tileset tool loaded as the host loads it, for the life of the process.
CPluginLibrary& tilesetTool()
{
	static CPluginLibrary* lib = []
	{
		std::string error;
		CPluginLibrary* l = CPluginLibrary::Load(VYX_TILESET_PLUGIN, &error).release();
		if (!l)
			ADD_FAILURE() << error;
		return l;
	}();
	return *lib;
}

std::string slurp(const fs::path& p)
{
	std::ifstream in(p, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

// Runs the host in dir, its log and plug-in configuration kept in the test's folder.
VXTEST::CProgramRun runHost(const fs::path& dir, std::vector<std::string> args)
{
	args.insert(args.begin(), {VYX_HOST_EXE, "--state-dir", (dir / "state").string()});
	return VXTEST::runProgram(args, dir, {VXTEST::noLeakCheckOption()});
}

class SceneHostTest : public CTreePaintTest
{
};

} // namespace

TEST_F(SceneHostTest, HostKeepsTheMapAndThePaintedNode)
{
	(void)tilesetTool();
	auto* map = static_cast<Texmap*>(CreateInstance(TEXMAP_CLASS_ID, RGBAddClass));
	ASSERT_NE(map, nullptr);
	Ip->SceneMaps().emplace_back(map);
	map->SetName("tile add");
	map->GetParamBlock(0)->SetValue(0, 0, Point3(0.25f, 0.5f, 0.75f));
	map->GetParamBlock(0)->SetValue(6, 0, 1);
	auto* bitmap = NewDefaultBitmapTex();
	bitmap->SetMapName("/banks/Grass.tga");
	Ip->SceneMaps().emplace_back(bitmap);
	map->SetSubTexmap(0, bitmap);
	VertexPaint* mod = nullptr;
	INode* n = paintNode(square(), &mod);
	evaluated(n);
	dataOf(n)->PutColor(2, RGB(10, 20, 30));

	const fs::path dir = VXTEST::workDir() / "host_scene";
	fs::create_directories(dir);
	std::string error;
	ASSERT_TRUE(SaveSceneFile(Ip, (dir / "t.vxs").string(), &error)) << error;
	const std::string text = slurp(dir / "t.vxs");
	EXPECT_NE(text.find("map 90315058 1448764295"), std::string::npos);
	const VXTEST::CProgramRun run =
	    runHost(dir, {"--plugin", VYX_TILESET_PLUGIN, "--plugin", VYX_TREE_PAINT_PLUGIN, "--scene",
	                  (dir / "t.vxs").string(), "--save", (dir / "u.vxs").string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	// The same scene, the modifier's library named as the host loaded it.
	std::string expected = text;
	const std::string named = "\"Vyx VertexTreePaint\" \"";
	const size_t at = expected.find(named);
	ASSERT_NE(at, std::string::npos) << text;
	const size_t from = at + named.size(), to = expected.find('"', from);
	expected.replace(from, to - from, fs::path(VYX_TREE_PAINT_PLUGIN).filename().string());
	EXPECT_EQ(slurp(dir / "u.vxs"), expected);

	// Read back here: the map is the plug-in's with its values, the node keeps its colours.
	Ip->ResetScene();
	ASSERT_TRUE(LoadSceneFile(Ip, (dir / "u.vxs").string(), &error)) << error;
	Texmap* back = nullptr;
	for (auto& m : Ip->SceneMaps())
		if (m->ClassID() == RGBAddClass)
			back = m.get();
	ASSERT_NE(back, nullptr);
	ASSERT_NE(back->GetSubTexmap(0), nullptr);
	Interval valid = FOREVER;
	back->Update(0, valid);
	ShadeContext sc;
	const AColor c = back->EvalColor(sc);
	EXPECT_FLOAT_EQ(c.r, 0.f); // the bitmap stands for colour 1
	INode* node = Ip->GetINodeByName("Tree");
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(shown(node, 2), Point3(10.f / 255.f, 20.f / 255.f, 30.f / 255.f));
}

// The command-line host loads and saves a scene of the tileset tool's map and a painted node.
#include <algorithm>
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

// A script opens the modifier and clicks its buttons as a user does, before any stroke: the node
// is shown once its modifier is open, so the fill and the gradient find its mesh.
TEST_F(SceneHostTest, ScriptedFillAndGradientPaintANodeNotYetStroked)
{
	const struct
	{
		const char* Buttons;
		int Lowest, Highest;
	} cases[] = {
	    {"modPanel.pressButton \"Fill color\"\n", 85, 85}, // the weight channel's grey 85
	    {"modPanel.pressButton \"170,255\"\nmodPanel.pressButton \"Apply Gradient\"\n", 170, 255},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Buttons);
		const fs::path dir = VXTEST::workDir() / "host_fill";
		fs::remove_all(dir);
		fs::create_directories(dir);
		{
			std::ofstream script(dir / "fill.ms");
			script << "b = Box length:10 width:10 height:10 name:\"Tree\"\n"
			          "addModifier b (Vyx_VertexTreePaint())\n"
			          "modPanel.setCurrentObject b.modifiers[#Vyx_VertexTreePaint]\n"
			       << c.Buttons;
		}
		const VXTEST::CProgramRun run = runHost(dir, {"--plugin", VYX_TREE_PAINT_PLUGIN, "--script-file",
		                                              (dir / "fill.ms").string(), "--save", (dir / "t.vxs").string()});
		ASSERT_EQ(run.Status, 0) << run.Err;
		std::string error;
		Ip->ResetScene();
		ASSERT_TRUE(LoadSceneFile(Ip, (dir / "t.vxs").string(), &error)) << error;
		INode* node = Ip->GetINodeByName("Tree");
		ASSERT_NE(node, nullptr);
		VertexPaintData* d = dataOf(node);
		ASSERT_NE(d, nullptr) << "nothing was painted";
		ASSERT_EQ(d->GetNumColors(), 8);
		int lo = 256, hi = -1;
		for (int v = 0; v < 8; ++v)
		{
			lo = std::min(lo, weight(d, v));
			hi = std::max(hi, weight(d, v));
		}
		EXPECT_EQ(lo, c.Lowest);
		EXPECT_EQ(hi, c.Highest);
	}
}

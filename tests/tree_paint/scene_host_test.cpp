// The command-line host loads and saves a scene of the tileset tool's map and a painted node.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/scene_file.h"
#include "test_support.h"
#include "tree_paint_fixture.h"

extern char** environ;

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

// Runs the host in dir with its output in files; a sanitized host would report the plug-ins'
// data as leaked once it unloads them at exit.
int runHost(const fs::path& dir, std::vector<std::string> args)
{
	// The host's log and plug-in configuration stay in the test's folder.
	args.insert(args.begin(), {VYX_HOST_EXE, "--state-dir", (dir / "state").string()});
	std::vector<char*> argv;
	for (std::string& a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	std::vector<std::string> env;
	std::string asan = "ASAN_OPTIONS=detect_leaks=0";
	for (char** e = environ; *e; ++e)
		if (std::string(*e).rfind("ASAN_OPTIONS=", 0) == 0)
			asan = std::string(*e) + ":detect_leaks=0";
		else
			env.emplace_back(*e);
	env.push_back(asan);
	std::vector<char*> envp;
	for (std::string& e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);
	const std::string out = (dir / "host.out").string(), err = (dir / "host.err").string();
	posix_spawn_file_actions_t fa;
	posix_spawn_file_actions_init(&fa);
	posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	pid_t pid = 0;
	int status = -1;
	if (posix_spawn(&pid, VYX_HOST_EXE, &fa, nullptr, argv.data(), envp.data()) == 0)
		waitpid(pid, &status, 0);
	posix_spawn_file_actions_destroy(&fa);
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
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
	ASSERT_EQ(runHost(dir, {"--plugin", VYX_TILESET_PLUGIN, "--plugin", VYX_TREE_PAINT_PLUGIN, "--scene",
	                        (dir / "t.vxs").string(), "--save", (dir / "u.vxs").string()}),
	          0)
	    << slurp(dir / "host.err");
	EXPECT_EQ(slurp(dir / "u.vxs"), text);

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

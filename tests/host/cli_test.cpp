#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/scene_file.h"
#include "host/sdk.h"
#include "host_import.h"

extern char** environ;

namespace
{
const std::string BoxScene = std::string(VYX_TEST_DATA_DIR) + "/host/box.vxs";
const std::string TestModels = "/usr/share/assimp/models";

struct CRun
{
	int Status = -1;
	std::string Out, Err;
};

std::string slurp(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

// Runs the host with an argument vector (no shell), its output in files.
CRun runHost(std::vector<std::string> args)
{
	args.insert(args.begin(), VYX_HOST_EXE);
	std::vector<char*> argv;
	for (std::string& a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	posix_spawn_file_actions_t fa;
	posix_spawn_file_actions_init(&fa);
	posix_spawn_file_actions_addopen(&fa, 1, "host.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&fa, 2, "host.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
	pid_t pid = 0;
	CRun r;
	if (posix_spawn(&pid, VYX_HOST_EXE, &fa, nullptr, argv.data(), environ) == 0)
	{
		int status = 0;
		waitpid(pid, &status, 0);
		r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	}
	posix_spawn_file_actions_destroy(&fa);
	r.Out = slurp("host.out");
	r.Err = slurp("host.err");
	return r;
}

int countNodes(INode* n)
{
	int c = n->IsRootNode() ? 0 : 1;
	for (int i = 0; i < n->NumberOfChildren(); ++i)
		c += countNodes(n->GetChildNode(i));
	return c;
}

int countFaces(INode* n)
{
	int c = 0;
	if (auto* t = dynamic_cast<TriObject*>(n->GetObjectRef()))
		c += t->mesh.getNumFaces();
	for (int i = 0; i < n->NumberOfChildren(); ++i)
		c += countFaces(n->GetChildNode(i));
	return c;
}
} // namespace

TEST(HostCli, LoadsSceneAndPluginRunsScriptsPrintsListenerSaves)
{
	std::ofstream("job.ms") << "-- from a file\ntestSay \"from a file\"\nprint (testAdd 2 3)\n";
	CRun r = runHost({"--scene", BoxScene, "--plugin", VYX_TEST_UTILITY, "--script", "testSay (testNodeName $Box01)",
					  "--script-file", "job.ms", "--script", "print $.name", "--save", "out.vxs"});
	ASSERT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(r.Out, "Box01\nfrom a file\n5\n\"Box01\"\n");

	Interface* ip = GetCOREInterface();
	std::string error;
	ASSERT_TRUE(LoadSceneFile(ip, "out.vxs", &error)) << error;
	INode* box = ip->GetINodeByName("Box01");
	ASSERT_NE(box, nullptr);
	EXPECT_EQ(box->GetNodeTM(0).GetTrans(), Point3(5, 0, 0));
	EXPECT_EQ(slurp("out.vxs"), slurp(BoxScene)); // the fixture is in the writer's own form
	ip->ResetScene();
}

TEST(HostCli, FailuresExitOneWithTheReason)
{
	std::ofstream("cut.vxs") << slurp(BoxScene).substr(0, 200);
	struct CCase
	{
		std::vector<std::string> Args;
		std::string Why;
	} cases[] = {
		{{"--scene", "missing.vxs"}, "missing.vxs: cannot be opened"},
		{{"--scene", "cut.vxs"}, "cut.vxs:"},
		{{"--plugin", VYX_TEST_BAD_VERSION}, "wrong plug-in version"},
		{{"--plugin", VYX_TEST_MISSING_ENTRY}, "missing plug-in entry point"},
		{{"--scene", BoxScene, "--script", "noSuchFunction 1"}, "unknown function noSuchFunction"},
		{{"--plugin", VYX_TEST_UTILITY, "--script", "testAdd 1"}, "Argument count error"},
		{{"--script", "mergeMAXFile \"cut.vxs\""}, "cut.vxs:"},
		{{"--script-file", "missing.ms"}, "missing.ms: cannot be opened"},
		{{"--import", "missing.obj"}, "missing.obj"},
		{{"--frobnicate", "x"}, "unknown or repeated argument --frobnicate"},
		{{"--scene"}, "--scene needs a value"},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Args[0] + " " + (c.Args.size() > 1 ? c.Args[1] : ""));
		CRun r = runHost(c.Args);
		EXPECT_EQ(r.Status, 1);
		EXPECT_NE(r.Err.find(c.Why), std::string::npos) << r.Err;
	}
	// What the script printed before it failed is still shown.
	CRun r = runHost({"--plugin", VYX_TEST_UTILITY, "--script", "testSay \"before\"\ntestAdd 1"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Out, "before\n");
}

TEST(HostImport, TestModelKeepsNodesAndFaces)
{
	const std::string model = TestModels + "/OBJ/spider.obj";
	if (!std::filesystem::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	CRun r = runHost({"--import", model, "--save", "spider.vxs"});
	ASSERT_EQ(r.Status, 0) << r.Err;
	Interface* ip = GetCOREInterface();
	std::string error;
	ASSERT_TRUE(LoadSceneFile(ip, "spider.vxs", &error)) << error;
	// The file's root and its 19 groups; 1368 triangles.
	EXPECT_EQ(countNodes(ip->GetRootNode()), 20);
	INode* root = ip->GetINodeByName("spider.obj");
	ASSERT_NE(root, nullptr);
	EXPECT_EQ(root->NumberOfChildren(), 19);
	EXPECT_EQ(ip->GetINodeByName("Kopf")->GetParentNode(), root);
	EXPECT_EQ(countFaces(ip->GetRootNode()), 1368);
	auto* head = dynamic_cast<TriObject*>(ip->GetINodeByName("Kopf")->GetObjectRef());
	ASSERT_NE(head, nullptr);
	EXPECT_TRUE(head->mesh.mapSupport(1)); // texture coordinates

	// A cut binary model is refused, the scene kept.
	int before = countNodes(ip->GetRootNode());
	std::string rock = slurp(TestModels + "/3DS/fels.3ds");
	ASSERT_GT(rock.size(), 1000u);
	std::ofstream("cut.3ds", std::ios::binary) << rock.substr(0, rock.size() / 2);
	EXPECT_FALSE(ImportModel(ip, "cut.3ds", &error));
	EXPECT_NE(error.find("cut.3ds: "), std::string::npos) << error;
	EXPECT_EQ(countNodes(ip->GetRootNode()), before);
	ip->ResetScene();
}

TEST(HostImport, JoinsANodesMeshesWithChannels)
{
	// One object, two materials: two meshes of one node; colours and texture coordinates.
	std::ofstream("two.mtl") << "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";
	std::ofstream("two.obj") << "mtllib two.mtl\no Pair\n"
								"v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nv 1 1 0 1 1 1\n"
								"vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
								"usemtl red\nf 1/1 2/2 3/3\nusemtl blue\nf 2/2 4/4 3/3\n";
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	ip->CreateObjectNode(nullptr)->SetName("Before");
	std::string error;
	ASSERT_TRUE(ImportModel(ip, "two.obj", &error)) << error;
	INode* pair = ip->GetINodeByName("Pair");
	ASSERT_NE(pair, nullptr);
	EXPECT_NE(ip->GetINodeByName("Before"), nullptr);
	auto* tri = dynamic_cast<TriObject*>(pair->GetObjectRef());
	ASSERT_NE(tri, nullptr);
	Mesh& m = tri->mesh;
	ASSERT_EQ(m.getNumFaces(), 2);
	EXPECT_EQ(m.faces[0].getMatID(), 0);
	EXPECT_EQ(m.faces[1].getMatID(), 1);
	ASSERT_TRUE(m.mapSupport(0) && m.mapSupport(1));
	EXPECT_FALSE(m.mapSupport(2));
	// The second face's corners carry the second mesh's coordinates and colours.
	const TVFace& tf = m.Map(1).tf[1];
	EXPECT_EQ(m.Map(1).tv[tf.t[1]], Point3(1, 1, 0));
	EXPECT_EQ(m.Map(0).tv[m.Map(0).tf[1].t[1]], Point3(1, 1, 1));
	EXPECT_EQ(m.verts[m.faces[1].v[1]], Point3(1, 1, 0));

	int before = countNodes(ip->GetRootNode());
	std::ofstream("bad.obj") << "this is not a model\n\x01\x02";
	EXPECT_FALSE(ImportModel(ip, "bad.obj", &error));
	EXPECT_FALSE(error.empty());
	EXPECT_EQ(countNodes(ip->GetRootNode()), before);
	ip->ResetScene();
}

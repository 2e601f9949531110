// The export plug-in in batch jobs of the command-line host, run as a user runs it: exit codes,
// the lines that name each failed call, what stays on standard output, and the files left behind.
#include "export_fixture.h"
#include "host/scene_file.h"
#include "run_program.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"
#include "vyx/pacs/collision_mesh_build.h"

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <csignal>

namespace fs = std::filesystem;
using namespace VXEXPORTTEST;

namespace
{

std::string slurp(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines(const std::string& text)
{
	std::vector<std::string> r;
	std::istringstream in(text);
	for (std::string l; std::getline(in, l);)
		r.push_back(l);
	return r;
}

std::vector<std::string> entries(const fs::path& dir)
{
	std::vector<std::string> names;
	for (const auto& e : fs::directory_iterator(dir))
		names.push_back(e.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}

// The exporter's temporary files in dir, by the name it gives them; a runtime may leave files of
// its own beside them.
std::vector<std::string> exportTemporaryFiles(const fs::path& dir)
{
	std::vector<std::string> names = entries(dir);
	names.erase(std::remove_if(names.begin(), names.end(),
	                           [](const std::string& n) { return n.rfind("_vyx_export_mesh_", 0) != 0; }),
	            names.end());
	return names;
}

// A folder of its own per test, the host run in it with its temporary folder and state folder
// there too; a scene of a box mesh, a dummy and a bone-free skeleton root.
class HostBatch : public testing::Test
{
protected:
	void SetUp() override
	{
		static int counter = 0;
		Dir = VXTEST::workDir() / ("host_batch_" + std::to_string(++counter));
		fs::remove_all(Dir);
		fs::create_directories(Dir / "tmp");
		Interface* ip = GetCOREInterface();
		ip->ResetScene();
		ip->CreateObjectNode(boxObject())->SetName("Box01");
		ip->CreateObjectNode(nullptr)->SetName("Helper");
		std::string error;
		ASSERT_TRUE(SaveSceneFile(ip, (Dir / "scene.vxs").string(), &error)) << error;
		ip->ResetScene();
	}

	VXTEST::CProgramRun run(std::vector<std::string> args, const char* tmp = "tmp")
	{
		args.insert(args.begin(), Source.begin(), Source.end());
		return runHost(std::move(args), tmp);
	}
	// The host with the export plug-in, on the scene the arguments give.
	VXTEST::CProgramRun runHost(std::vector<std::string> args, const char* tmp = "tmp")
	{
		args.insert(args.begin(), {VYX_HOST_EXE, "--plugin", VYX_EXPORT_PLUGIN});
		// A sanitized host reports the plug-in's data as leaked once it unloads the plug-in at exit.
		const char* asan = std::getenv("ASAN_OPTIONS");
		return VXTEST::runProgram(
		    args, Dir,
		    {"TMPDIR=" + (Dir / tmp).string(), "XDG_STATE_HOME=" + (Dir / "state").string(),
		     std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"});
	}

	fs::path Dir;
	// What the host starts from.
	std::vector<std::string> Source = {"--scene", "scene.vxs"};
};

bool engineLine(const std::string& line)
{
	for (const char* kind : {"DBG ", "INF ", "WRN ", "ERR ", "AST "})
		if (line.rfind(kind, 0) == 0)
			return true;
	return false;
}

} // namespace

TEST_F(HostBatch, EachFailedCallExitsOneNamingItsLineAndLeavesNoTemporaryFile)
{
	struct CCase
	{
		const char* Call;
		const char* Why;
	} cases[] = {
	    {"VyxExportShape $Box01 \"missing/box.shape\"",
	     "returned false: Cannot write 'missing/box.shape': No such file or directory"},
	    {"VyxExportShape $Box01 \"/proc/box.shape\"", "returned false: Cannot write '/proc/box.shape': "},
	    {"VyxExportShape $Helper \"helper.shape\"", "returned false: $Helper "},
	    {"VyxExportInstanceGroup #($Box01, $Nope) \"x.ig\"", "returned false: no node named Nope"},
	    {"VyxExportSkeleton $Box01 \"missing/a.skel\"",
	     "returned false: Cannot write 'missing/a.skel': No such file or directory"},
	    {"VyxExportAnimation #($Box01) \"missing/a.anim\" false",
	     "returned false: Cannot write 'missing/a.anim': No such file or directory"},
	    // Nothing to export says so.
	    {"VyxExportCollision #($Box01) \".\"", "returned false: No collision mesh to export into '.': no node is "
	                                           "marked as one"},
	    {"VyxExportCollision #() \".\"", "returned false: No collision mesh to export into '.'"},
	    {"VyxExportCollision #($Box01, $Helper) \".\"", "returned false: $Helper has no object to export"},
	    {"VyxExportInstanceGroup #() \"x.ig\"", "returned false: No node to export into 'x.ig'"},
	    {"VyxExportSkeletonWeight #() \"x.swt\"", "returned false: No node to export into 'x.swt'"},
	    {"VyxExportAnimation #() \"x.anim\" false", "returned false: No node to export into 'x.anim'"},
	    {"VyxExportLodCharacter $Box01 \"box.clod\" false",
	     "returned false: $Box01 gives no LOD character: it is not skinned"},
	    {"VyxExportLodCharacter $Helper \"helper.clod\" false", "returned false: $Helper has no object to export"},
	    {"VyxExportVegetable $Helper \"helper.veget\" false", "returned false: $Helper has no object to export"},
	    // A folder of the name: refused, no temporary file left beside it.
	    {"VyxExportInstanceGroup #($Box01) \"folder\"", "returned false: Cannot write 'folder': it is a folder"},
	    {"VyxExportSkeleton $Box01 \"folder\"", "returned false: Cannot write 'folder': it is a folder"},
	    // A logged line that ends in ':' is followed by the next one, not set apart from it.
	    {"VyxExportVegetable $Box01 \"box.veget\" false",
	     "returned false: Error in max file scene.vxs : Can't build vegetable mesh: need UV1 coordinates"},
	};
	fs::create_directory(Dir / "folder");
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Call);
		// The script goes on past the failed call; the failure is told at the end.
		std::ofstream(Dir / "job.ms") << "VyxExportShape $Box01 \"before.shape\"\n"
		                              << c.Call << "\nVyxExportShape $Box01 \"after.shape\"\n";
		fs::remove(Dir / "after.shape");
		const VXTEST::CProgramRun r = run({"--script-file", "job.ms"});
		EXPECT_EQ(r.Status, 1);
		const std::vector<std::string> err = lines(r.Err);
		ASSERT_EQ(err.size(), 1u) << r.Err;
		EXPECT_EQ(err[0].rfind(std::string("vyx_host: job.ms, line 2: ") + c.Call + ": ", 0), 0u) << err[0];
		EXPECT_NE(err[0].find(c.Why), std::string::npos) << err[0];
		EXPECT_EQ(err[0].find("Can't delete"), std::string::npos) << err[0];
		EXPECT_TRUE(fs::exists(Dir / "after.shape"));
		EXPECT_TRUE(entries(Dir / "tmp").empty()) << entries(Dir / "tmp").front();
		EXPECT_FALSE(fs::exists(Dir / "missing"));
		EXPECT_FALSE(fs::exists(Dir / "folder.tmp0"));
		// One result line a call among what the listener shows, nothing of the engine's log.
		const std::vector<std::string> out = lines(r.Out);
		EXPECT_EQ(std::count(out.begin(), out.end(), std::string(c.Call) + ": false"), 1) << r.Out;
		EXPECT_TRUE(std::none_of(out.begin(), out.end(), engineLine)) << r.Out;
	}
	// Told the same from a script text.
	const VXTEST::CProgramRun r = run({"--script", "VyxExportShape $Box01 \"missing/box.shape\""});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(
	    r.Err.rfind("vyx_host: line 1: VyxExportShape $Box01 \"missing/box.shape\": returned false: Cannot write", 0),
	    0u)
	    << r.Err;
	// A long path is told whole with its cause, past what the log keeps of a line.
	const std::string deep = "missing/" + std::string(250, 'm');
	for (const std::string& file : {deep + "/box.shape", deep + "/a.skel"})
	{
		SCOPED_TRACE(file.substr(file.size() - 10));
		const std::string call =
		    (file.back() == 'e' ? "VyxExportShape $Box01 \"" : "VyxExportSkeleton $Box01 \"") + file + "\"";
		const VXTEST::CProgramRun told = run({"--script", call});
		EXPECT_EQ(told.Status, 1);
		EXPECT_EQ(told.Err, "vyx_host: line 1: " + call + ": returned false: Cannot write '" + file +
		                        "': No such file or directory\n");
	}
}

// A collision group that is not written fails the call, naming the file and why; the other
// groups are still written.
// A value a scene file stores out of what the export takes (saved by another build, edited by
// hand, set by a script on a material the file made) fails the call, naming the node, the
// parameter and the value, and writes nothing; values at the ends of their ranges, and those of
// stages a shader does not read, export.
TEST_F(HostBatch, StoredValuesOutOfRangeFailTheCallByName)
{
	using CSet = std::function<void(Interface&, INode&)>;
	auto engine = [](Interface& ip, INode& node, const char* name = "Crate") -> Mtl&
	{
		Mtl* m = NewVyxMtl();
		m->SetName(name);
		ip.SceneMaterials().emplace_back(m);
		node.SetMtl(m);
		return *m;
	};
	auto set = [](Mtl& m, const char* name, int value)
	{
		IParamBlock2* b = m.GetParamBlock(0);
		ASSERT_GE(b->NameToID(name), 0) << name;
		b->SetValue(b->NameToID(name), 0, value);
	};
	auto values = [=](std::vector<std::pair<const char*, int>> v) -> CSet
	{
		return [=](Interface& ip, INode& node)
		{
			Mtl& m = engine(ip, node);
			for (const auto& [name, value] : v)
				set(m, name, value);
		};
	};
	auto appData = [](std::vector<std::pair<uint32_t, int>> v) -> CSet
	{
		return [=](Interface&, INode& node)
		{
			for (const auto& [key, value] : v)
				CExportVyx::setScriptAppData(node, key, value);
		};
	};
	// A trail of three pieces.
	auto trail = [](int slices) -> CSet
	{
		return [=](Interface&, INode& node)
		{
			auto* spline = new ShapeObject;
			spline->Curves.emplace_back();
			spline->Curves.back().Points = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(1, 1, 1)};
			node.SetObjectRef(spline);
			CExportVyx::setScriptAppData(node, VYX3D_APPDATA_USE_REMANENCE, 1);
			CExportVyx::setScriptAppData(node, VYX3D_APPDATA_REMANENCE_SLICE_NUMBER, slices);
		};
	};
	const std::string shape = "VyxExportShape $Box01 \"box.shape\"";
	const std::string unlit = "VyxExportShapeEx $Box01 \"box.shape\" false false \"\" 0 1.0 1 false false false";
	auto its = [](const std::string& why) { return "$Box01 is not exported: its " + why; };
	struct CCase
	{
		const char* Name;
		CSet Set;
		std::string Call;
		std::string Why; // empty: exported
	} cases[] = {
	    {"shader 0", values({{"iShaderType", 0}}), shape,
	     its("material \"Crate\": iShaderType: 0 is out of range, valid values are 1 to 8")},
	    {"shader 9", values({{"iShaderType", 9}}), unlit,
	     its("material \"Crate\": iShaderType: 9 is out of range, valid values are 1 to 8")},
	    {"source blend", values({{"iBlendSrcFunc", 0}}), shape,
	     its("material \"Crate\": iBlendSrcFunc: 0 is out of range, valid values are 1 to 10")},
	    {"destination blend", values({{"iBlendDestFunc", 11}}), shape,
	     its("material \"Crate\": iBlendDestFunc: 11 is out of range, valid values are 1 to 10")},
	    {"operation", values({{"iRgbOperation_2", 7}}), shape,
	     its("material \"Crate\": iRgbOperation_2: 7 is out of range, valid values are 1 to 6")},
	    {"blend source", values({{"iAlphaOperation_1", 5}, {"iAlphaBlendSource_1", 0}}), shape,
	     its("material \"Crate\": iAlphaBlendSource_1: 0 is out of range, valid values are 1 to 4")},
	    {"argument", values({{"iRgbArg1_3", 5}}), shape,
	     its("material \"Crate\": iRgbArg1_3: 5 is out of range, valid values are 0 to 4")},
	    {"colour operand", values({{"iRgbArg0Operand_1", 5}}), shape,
	     its("material \"Crate\": iRgbArg0Operand_1: 5 is out of range, valid values are 1 to 4")},
	    {"alpha operand", values({{"iAlphaArg2Operand_4", 1}}), shape,
	     its("material \"Crate\": iAlphaArg2Operand_4: 1 is out of range, valid values are 3 to 4")},
	    {"constant alpha", values({{"iConstantAlpha_1", 256}}), shape,
	     its("material \"Crate\": iConstantAlpha_1: 256 is out of range, valid values are 0 to 255")},
	    {"texture shader", values({{"iTextureShader_2", 17}}), shape,
	     its("material \"Crate\": iTextureShader_2: 17 is out of range, valid values are 0 to 16")},
	    {"sub-material",
	     [&](Interface& ip, INode& node)
	     {
		     Mtl* multi = new Mtl(MULTI_CLASS_ID);
		     multi->SetName("Both");
		     ip.SceneMaterials().emplace_back(multi);
		     Mtl& good = engine(ip, node, "Side");
		     Mtl& bad = engine(ip, node, "Lid");
		     set(bad, "iShaderType", -2);
		     multi->SetSubMtl(0, &good);
		     multi->SetSubMtl(1, &bad);
		     node.SetMtl(multi);
	     },
	     shape, its("material \"Lid\": iShaderType: -2 is out of range, valid values are 1 to 8")},
	    {"vertex program", appData({{VYX3D_APPDATA_VERTEX_PROGRAM_ID, 2}}), shape,
	     its("VertexProgram is 2, it must be 0 (none) or 1 (wind tree)")},
	    {"skin reduction", appData({{VYX3D_APPDATA_MRM_ACTIVE, 1}, {VYX3D_APPDATA_MRM_SKIN_REDUCTION, 7}}), shape,
	     its("MRM Skin reduction is 7, it must be 0 (Min), 1 (Max) or 2 (Best)")},
	    {"remanence slices", trail(16384), shape,
	     its("Remanence slice number is 16384, it must be at most 16383 for its 4 corners")},
	    // The ends of the ranges, and stages of a shader that reads none.
	    {"ends",
	     values({{"iShaderType", 1},
	             {"iBlendSrcFunc", 10},
	             {"iBlendDestFunc", 1},
	             {"iRgbOperation_1", 6},
	             {"iAlphaOperation_1", 5},
	             {"iAlphaBlendSource_1", 4},
	             {"iRgbArg1_1", 0},
	             {"iAlphaArg0Operand_1", 4},
	             {"iConstantAlpha_1", 0},
	             {"iTextureShader_1", 16}}),
	     shape, ""},
	    {"unread stages", values({{"iShaderType", 2}, {"iRgbOperation_1", 0}, {"iTextureShader_1", 99}}), shape, ""},
	    {"blend source not interpolated", values({{"iRgbBlendSource_1", 99}}), shape, ""},
	    {"most remanence slices", trail(16383), shape, ""},
	    // A light of a type no light has lights nothing.
	    {"light type",
	     [](Interface& ip, INode&) { ip.CreateObjectNode(new GenLight(OMNI_LIGHT_CLASS_ID, 99))->SetName("Lamp"); },
	     "VyxExportInstanceGroup #($Box01, $Lamp) \"box.ig\"", "the light $Lamp's type is 99, valid values are 0 to 4"},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		Interface* ip = GetCOREInterface();
		ip->ResetScene();
		INode* box = ip->CreateObjectNode(boxObject());
		box->SetName("Box01");
		c.Set(*ip, *box);
		std::string error;
		ASSERT_TRUE(SaveSceneFile(ip, (Dir / "scene.vxs").string(), &error)) << error;
		ip->ResetScene();
		fs::remove(Dir / "box.shape");
		fs::remove(Dir / "box.ig");
		const VXTEST::CProgramRun r = run({"--script", c.Call});
		EXPECT_EQ(r.Err.find("debug break"), std::string::npos) << r.Err;
		if (c.Why.empty())
		{
			EXPECT_EQ(r.Status, 0) << r.Err;
			EXPECT_TRUE(fs::exists(Dir / "box.shape"));
			continue;
		}
		EXPECT_EQ(r.Status, 1);
		EXPECT_EQ(r.Err, "vyx_host: line 1: " + c.Call + ": returned false: " + c.Why + "\n");
		EXPECT_FALSE(fs::exists(Dir / "box.shape"));
		EXPECT_FALSE(fs::exists(Dir / "box.ig"));
	}
}

TEST_F(HostBatch, ACollisionGroupLeftUnwrittenFailsTheCall)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	// Two boxes on one place weld into edges of four faces, which do not link; a box 601 wide is
	// past what a retriever holds; a mesh of no face collides nowhere.
	for (const char* name : {"Good", "BadA", "BadB", "Wide", "Empty"})
	{
		const std::string group = name[0] == 'G' ? "good" : name[0] == 'B' ? "bad" : name[0] == 'W' ? "wide" : "empty";
		INode* n = ip->CreateObjectNode(group == "empty" ? CreateNewTriObject()
		                                                 : boxObject(Point3(group == "wide" ? -600.f : 0.f, 0, 0)));
		n->SetName(name);
		CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_COLLISION, 1);
		CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_INSTANCE_GROUP_NAME, group);
	}
	std::string error;
	ASSERT_TRUE(SaveSceneFile(ip, (Dir / "scene.vxs").string(), &error)) << error;
	ip->ResetScene();
	std::ofstream(Dir / "afile") << "x";
	fs::create_directory(Dir / "out");
	struct CCase
	{
		const char* Call;
		const char* Why;
		bool Good;
	} cases[] = {
	    {"VyxExportCollision #($Good, $BadA, $BadB) \"out\"",
	     "returned false: Error(s) occured during collision export (edge issues) ERROR: Edge issue: ", true},
	    {"VyxExportCollision #($BadA, $BadB, $Good) \"out\"",
	     "; out/bad.cmb is not written: the edges of the "
	     "collision group 'bad' do not link",
	     true},
	    {"VyxExportCollision #($Good) \"missing\"",
	     "returned false: Cannot write 'missing/good.cmb': No such file or directory", false},
	    {"VyxExportCollision #($Good) \"afile\"", "returned false: Cannot write 'afile/good.cmb': Not a directory",
	     false},
	    {"VyxExportCollision #($Wide, $Good) \"out\"",
	     "returned false: out/wide.cmb is not written: The bounding box of the selection exceeds 512 meters large!",
	     true},
	    {"VyxExportCollision #($Empty) \"out\"",
	     "returned false: out/empty.cmb is not written: the collision group 'empty' has no faces", false},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Call);
		fs::remove(Dir / "out" / "good.cmb");
		const VXTEST::CProgramRun r = run({"--script", c.Call});
		EXPECT_EQ(r.Status, 1);
		const std::vector<std::string> err = lines(r.Err);
		ASSERT_EQ(err.size(), 1u) << r.Err;
		EXPECT_EQ(err[0].rfind(std::string("vyx_host: line 1: ") + c.Call + ": ", 0), 0u) << err[0];
		EXPECT_NE(err[0].find(c.Why), std::string::npos) << err[0];
		EXPECT_EQ(entries(Dir / "out"), c.Good ? std::vector<std::string>{"good.cmb"} : std::vector<std::string>{});
		EXPECT_TRUE(entries(Dir / "tmp").empty());
	}
	// The wide group's report stays on the listener; the file it had is kept.
	std::ofstream(Dir / "out" / "wide.cmb") << "old";
	VXTEST::CProgramRun wide = run({"--script", "VyxExportCollision #($Wide) \"out\""});
	EXPECT_EQ(wide.Status, 1);
	EXPECT_EQ(wide.Out.rfind("The bounding box of the selection exceeds 512 meters large!\n", 0), 0u) << wide.Out;
	EXPECT_EQ(slurp(Dir / "out" / "wide.cmb"), "old");
	fs::remove(Dir / "out" / "wide.cmb");
	// The group alone that links is written, and the call succeeds.
	const VXTEST::CProgramRun r = run({"--script", "VyxExportCollision #($Good) \"out\""});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(r.Err, "");
	EXPECT_TRUE(fs::exists(Dir / "out" / "good.cmb"));
}

// Group names that give one file name (a slash is written as an underscore) would write one
// group over the other: the later group fails, and the first keeps the file.
TEST_F(HostBatch, CollisionGroupsOfOneFileNameDoNotReplaceEachOther)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	const std::pair<const char*, const char*> nodes[] = {
	    {"Hall", "rooms/hall"}, {"Other", "rooms_hall"}, {"Cellar", "cellar"}};
	float x = 0;
	for (const auto& [name, group] : nodes)
	{
		INode* n = ip->CreateObjectNode(boxObject(Point3(x += 10.f, 0, 0)));
		n->SetName(name);
		CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_COLLISION, 1);
		CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_INSTANCE_GROUP_NAME, std::string(group));
	}
	std::string error;
	ASSERT_TRUE(SaveSceneFile(ip, (Dir / "scene.vxs").string(), &error)) << error;
	ip->ResetScene();
	fs::create_directory(Dir / "out");
	const std::string call = "VyxExportCollision #($Hall, $Other, $Cellar) \"out\"";
	const VXTEST::CProgramRun r = run({"--script", call});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Err, "vyx_host: line 1: " + call +
	                     ": returned false: out/rooms_hall.cmb is not written: the collision group 'rooms_hall' "
	                     "takes the file name of the collision group 'rooms/hall': give one of them another name\n");
	EXPECT_EQ(entries(Dir / "out"), (std::vector<std::string>{"cellar.cmb", "rooms_hall.cmb"}));
	// The file holds the first group, the hall at x = 10.
	VXPACS::CCollisionMeshBuild hall;
	VXMISC::CIFile file;
	ASSERT_TRUE(file.open((Dir / "out" / "rooms_hall.cmb").string()));
	file.serial(hall);
	ASSERT_FALSE(hall.Vertices.empty());
	EXPECT_LT(std::fabs(hall.Vertices[0].x - 10.f), 2.f);
}

// An export never replaces the file the scene was read from, whatever name reaches it (another
// spelling, a hard link); a save replaces the scene file loaded, never the model imported.
TEST_F(HostBatch, NoExportNorSaveReplacesTheFileTheSceneWasReadFrom)
{
	const std::string scene = slurp(Dir / "scene.vxs");
	fs::create_hard_link(Dir / "scene.vxs", Dir / "linked.vxs");
	for (const char* destination : {"scene.vxs", "./scene.vxs", "linked.vxs"})
		for (const std::string call : {"VyxExportShape $Box01", "VyxExportSkeleton $Box01",
		                               "VyxExportAnimation #($Box01)", "VyxExportInstanceGroup #($Box01)"})
		{
			const std::string job =
			    call + " \"" + destination + "\"" + (call.rfind("VyxExportAnimation", 0) == 0 ? " false" : "");
			SCOPED_TRACE(job);
			const VXTEST::CProgramRun r = run({"--script", job});
			EXPECT_EQ(r.Status, 1);
			// The animation export adds its own line to the reason.
			EXPECT_EQ(r.Err.rfind("vyx_host: line 1: " + job + ": returned false: Cannot write '" + destination +
			                          "': it is the scene file the scene was loaded from",
			                      0),
			          0u)
			    << r.Err;
			EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
			EXPECT_EQ(slurp(Dir / "scene.vxs"), scene);
			EXPECT_TRUE(entries(Dir / "tmp").empty()) << entries(Dir / "tmp").front();
		}
	for (const std::string& name : entries(Dir))
		EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
	// The scene saved onto its own file, as a host saves it.
	VXTEST::CProgramRun r = run({"--script", "Box name:\"Added\"", "--save", "scene.vxs"});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_NE(slurp(Dir / "scene.vxs").find("Added"), std::string::npos);

	const std::string model = "o tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
	std::ofstream(Dir / "model.obj") << model;
	r = runHost({"--import", "model.obj", "--script", "for n in objects do VyxExportInstanceGroup #(n) \"model.obj\""});
	EXPECT_EQ(r.Status, 1);
	const std::vector<std::string> err = lines(r.Err);
	ASSERT_FALSE(err.empty());
	for (const std::string& line : err)
		EXPECT_NE(line.find("returned false: Cannot write 'model.obj': it is the model the scene was imported from"),
		          std::string::npos)
		    << line;
	r = runHost({"--import", "model.obj", "--save", "./model.obj"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Err, "vyx_host: ./model.obj: cannot be written: it is the model the scene was imported from\n");
	EXPECT_EQ(slurp(Dir / "model.obj"), model);
	EXPECT_TRUE(entries(Dir / "tmp").empty()) << entries(Dir / "tmp").front();
}

// Nor the script file being run, under whatever name: an export onto it fails, and so does the
// save once the scripts have run; the script stays as it was.
TEST_F(HostBatch, NoExportNorSaveReplacesTheScriptBeingRun)
{
	const std::string script = "VyxExportShape $Box01 \"./self.ms\"\n";
	std::ofstream(Dir / "self.ms") << script;
	VXTEST::CProgramRun r = run({"--script-file", "self.ms"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Err, "vyx_host: self.ms, line 1: VyxExportShape $Box01 \"./self.ms\": returned false: Cannot write "
	                 "'./self.ms': it is the script file being run\n");
	EXPECT_EQ(slurp(Dir / "self.ms"), script);

	std::ofstream(Dir / "first.ms") << "print 1\n";
	fs::create_hard_link(Dir / "first.ms", Dir / "linked.ms");
	r = run({"--script-file", "first.ms", "--script", "print 2", "--save", "linked.ms"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Err, "vyx_host: linked.ms: cannot be written: it is the script file being run\n");
	EXPECT_EQ(slurp(Dir / "first.ms"), "print 1\n");
	EXPECT_TRUE(entries(Dir / "tmp").empty()) << entries(Dir / "tmp").front();
	for (const std::string& name : entries(Dir))
		EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// VyxTestFileDate's false is its answer: a job that exports only what changed exits 0 whether it
// exported or not. An export's false stays a failed call where the script tests it too.
TEST_F(HostBatch, ATestsFalseIsItsAnswerNotAFailedCall)
{
	fs::create_directory(Dir / "out");
	const std::string test = "VyxTestFileDate \"out/box.shape\" \"scene.vxs\"",
	                  job = "if " + test + " then VyxExportShape $Box01 \"out/box.shape\"";
	const auto exported = [&](const VXTEST::CProgramRun& r)
	{ return r.Out.find("VyxExportShape $Box01 \"out/box.shape\": true, wrote out/box.shape") != std::string::npos; };
	// Missing: exported.
	VXTEST::CProgramRun r = run({"--script", job});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_TRUE(exported(r)) << r.Out;
	// Up to date: left as it is.
	const fs::file_time_type made = fs::last_write_time(Dir / "out/box.shape");
	fs::last_write_time(Dir / "scene.vxs", made - std::chrono::hours(1));
	for (const std::string& script : {job, test})
	{
		SCOPED_TRACE(script);
		r = run({"--script", script});
		EXPECT_EQ(r.Status, 0) << r.Err;
		EXPECT_EQ(r.Err, "");
		EXPECT_EQ(r.Out, test + ": false\n");
	}
	EXPECT_EQ(fs::last_write_time(Dir / "out/box.shape"), made);
	// The source changed since: exported again.
	fs::last_write_time(Dir / "scene.vxs", made + std::chrono::hours(1));
	r = run({"--script", job});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_TRUE(exported(r)) << r.Out;
	// A test with no answer is a failed call that says why.
	r = run({"--script", "VyxTestFileDate \"out/box.shape\" \"missing.vxs\""});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Out, "VyxTestFileDate \"out/box.shape\" \"missing.vxs\": undefined\n");
	EXPECT_EQ(r.Err, "vyx_host: line 1: VyxTestFileDate \"out/box.shape\" \"missing.vxs\": reported an error: cannot "
	                 "read the date of 'missing.vxs': No such file or directory\n");
	// A refused export tested by the script is still a failed call.
	r = run({"--script", "if not (VyxExportShape $Box01 \"missing/box.shape\") then print \"not exported\""});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(
	    r.Err.rfind("vyx_host: line 1: VyxExportShape $Box01 \"missing/box.shape\": returned false: Cannot write", 0),
	    0u)
	    << r.Err;
}

// A date set onto a file writes none of its bytes: its result line names no file written.
TEST_F(HostBatch, ADateSetIsNoFileWritten)
{
	std::ofstream(Dir / "dated.txt") << "kept";
	const fs::file_time_type made = fs::last_write_time(Dir / "dated.txt");
	fs::last_write_time(Dir / "scene.vxs", made - std::chrono::hours(1));
	const std::string set = "VyxSetFileModificationDate \"dated.txt\" date";
	const VXTEST::CProgramRun r = run({"--script", "date = VyxGetFileModificationDate \"scene.vxs\"\n" + set});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(r.Err, "");
	EXPECT_EQ(r.Out.substr(r.Out.find('\n') + 1), set + ": true\n");
	// The date is kept to a tenth of a microsecond.
	EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(fs::last_write_time(Dir / "dated.txt") -
	                                                                fs::last_write_time(Dir / "scene.vxs"))
	              .count(),
	          0);
}

// The host's lines of a reloaded texture quote its file name as every line on standard error does.
TEST_F(HostBatch, AReloadedTexturesLinesShowItsControlBytesAsCodes)
{
	const VXTEST::CProgramRun r = run({"--script", "VyxReloadTexture (Bitmaptexture filename:\"a\x1b[2J\xe9.tga\")"});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(r.Err, "host: bitmap a\\x1b[2J\\xe9.tga reloaded\nhost: notification 0x13 a\\x1b[2J\\xe9.tga\n");
}

TEST_F(HostBatch, AnErrorStopsTheScriptNamingItsLineAndWhatWasUndefined)
{
	std::ofstream(Dir / "job.ms") << "-- a job\nVyxExportShape $Box01 \"a.shape\"\nVyxExportShape $Box1 \"b.shape\"\n"
	                              << "VyxExportShape $Box01 \"c.shape\"\n";
	VXTEST::CProgramRun r = run({"--script-file", "job.ms", "--save", "saved.vxs"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Err, "vyx_host: job.ms, line 3: VyxExportShape $Box1 \"b.shape\": no node named Box1; Type error: "
	                 "VyxExportShape [Object] [Filename.shape] got undefined, expected node\n");
	EXPECT_TRUE(fs::exists(Dir / "a.shape"));
	EXPECT_FALSE(fs::exists(Dir / "c.shape"));
	EXPECT_FALSE(fs::exists(Dir / "saved.vxs"));

	// A wrong argument count names the primitive called.
	r = run({"--script", "VyxExportSkeleton $Box01"});
	EXPECT_EQ(r.Status, 1);
	EXPECT_EQ(r.Err,
	          "vyx_host: line 1: VyxExportSkeleton $Box01: Argument count error: VyxExportSkeleton wanted 2, got 1\n");
}

TEST_F(HostBatch, SuccessExitsZeroWithResultLinesAndTheLogInTheStateFolder)
{
	const VXTEST::CProgramRun r =
	    run({"--script", "VyxExportShape $Box01 \"box.shape\"\nprint (VyxExportInstanceGroup #($Box01) \"box.ig\")"});
	ASSERT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(r.Err, "");
	const std::vector<std::string> out = lines(r.Out);
	ASSERT_EQ(out.size(), 3u) << r.Out;
	EXPECT_EQ(out[0], "VyxExportShape $Box01 \"box.shape\": true, wrote box.shape (" +
	                      std::to_string(fs::file_size(Dir / "box.shape")) + " bytes)");
	EXPECT_EQ(out[1], "VyxExportInstanceGroup #($Box01) \"box.ig\": true, wrote box.ig (" +
	                      std::to_string(fs::file_size(Dir / "box.ig")) + " bytes)");
	EXPECT_EQ(out[2], "true");
	EXPECT_TRUE(entries(Dir / "tmp").empty());
	// The log and the plug-ins' configuration in the state folder, nothing in the working folder.
	EXPECT_NE(slurp(Dir / "state/vyx/log.log").find("Vyx Export: DllMain"), std::string::npos);
	EXPECT_TRUE(fs::is_directory(Dir / "state/vyx/plugcfg"));
	EXPECT_EQ(entries(Dir), (std::vector<std::string>{"box.ig", "box.shape", "program.err", "program.out", "scene.vxs",
	                                                  "state", "tmp"}));

	// --verbose shows the engine's lines too; --state-dir names the folder.
	const VXTEST::CProgramRun v =
	    run({"--verbose", "--state-dir", "mine", "--script", "VyxExportShape $Box01 \"box.shape\""});
	ASSERT_EQ(v.Status, 0) << v.Err;
	const std::vector<std::string> verbose = lines(v.Out);
	EXPECT_TRUE(std::any_of(verbose.begin(), verbose.end(), engineLine)) << v.Out;
	EXPECT_TRUE(std::none_of(out.begin(), out.end(), engineLine));
	EXPECT_NE(slurp(Dir / "mine/log.log").find("Vyx Export: DllMain"), std::string::npos);

	// Run from a shell that sets no sanitizer options, a sanitized host reports nothing at exit
	// (the plug-in's data, which it unloads last, is no leak).
	const VXTEST::CProgramRun plain =
	    VXTEST::runProgram({VYX_HOST_EXE, "--plugin", VYX_EXPORT_PLUGIN, "--scene", "scene.vxs", "--script", "print 1"},
	                       Dir, {"ASAN_OPTIONS=", "XDG_STATE_HOME=" + (Dir / "state").string()});
	EXPECT_EQ(plain.Status, 0);
	EXPECT_TRUE(plain.Err.empty()) << plain.Err.substr(0, 400);
}

TEST_F(HostBatch, APlaneOfMoreVerticesThanSixteenBitIndicesReachExportsAndReadsBack)
{
	// 301 x 301 = 90601 vertices.
	const VXTEST::CProgramRun r =
	    run({"--script",
	         "p = Plane length:1000 width:1000 lengthsegs:300 widthsegs:300\nVyxExportShape p \"plane.shape\""});
	ASSERT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(r.Err, "");
	EXPECT_EQ(r.Out, "VyxExportShape p \"plane.shape\": true, wrote plane.shape (" +
	                     std::to_string(fs::file_size(Dir / "plane.shape")) + " bytes)\n");
	VX3D::registerSerial3d();
	std::unique_ptr<VX3D::IShape> back = readShape(Dir / "plane.shape");
	auto* mesh = dynamic_cast<VX3D::CMesh*>(back.get());
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->getVertexBuffer().getNumVertices(), 301u * 301u);
	EXPECT_EQ(mesh->getMeshGeom().getNumTriangles(0), 2.f * 300 * 300);
	EXPECT_TRUE(entries(Dir / "tmp").empty());
}

// A textured mesh without texture coordinates is a success told with one warning for its node.
TEST_F(HostBatch, ATexturedMeshWithoutCoordinatesExportsWithOneWarning)
{
	std::ofstream(Dir / "bare.mtl") << "newmtl earth\nKd 1 1 1\nmap_Kd earth.jpg\n";
	std::ofstream(Dir / "bare.obj") << "mtllib bare.mtl\no bare\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl earth\nf 1 2 3\n";
	Source = {"--import", "bare.obj"};
	// The group keeps no coordinates: no warning.
	const VXTEST::CProgramRun r =
	    run({"--script", "VyxExportShape $'bare' \"s2.shape\"\nVyxExportInstanceGroup #($'bare') \"s2.ig\""});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(r.Out.rfind("VyxExportShape $'bare' \"s2.shape\": true, wrote s2.shape (", 0), 0u) << r.Out;
	const std::string warning = "vyx_host: line 1: VyxExportShape $'bare' \"s2.shape\": warning: $'bare': its "
	                            "material has a texture but the mesh has no texture coordinates: map channel 1 is "
	                            "missing, so its texture coordinates are 0";
	EXPECT_EQ(lines(r.Err),
	          (std::vector<std::string>{
	              "vyx_host: s2.shape: texture earth.jpg not found on the search paths: drawn grey", warning}))
	    << r.Err.substr(0, 2000);
	EXPECT_NE(r.Out.find("VyxExportInstanceGroup #($'bare') \"s2.ig\": true, wrote s2.ig"), std::string::npos);
}

// A RAW file of several groups, whose reader places the last group's node alone and leaves holes
// for the others, comes in whole: the meshes no node holds at a node of no name, told once. Before,
// the importer's check refused the file. (Through the host: the reader loses the nodes it leaves
// out, which a leak check would count.)
TEST_F(HostBatch, MeshesTheReaderPlacedNowhereComeInAtANodeOfTheirOwn)
{
	std::ofstream(Dir / "groups.raw") << "first\n0.5 0.5 0.5 0 0 0 0 1 0 1 0 0\n0.5 0.5 0.5 0 0 3 0 1 3 1 0 3\n\n"
	                                  << "second\n0 1 0 0 3 0 0 4 0 1 3 0\n0 1 0 0 3 3 0 4 3 1 3 3\n\n"
	                                  << "third\n0 0 1 0 5 0 0 6 0 1 5 0\n";
	Source = {"--import", "groups.raw"};
	const VXTEST::CProgramRun r = run({"--list"});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(lines(r.Out), (std::vector<std::string>{"$'groups (Z up)'\tdummy\tparent none\t0 triangles",
	                                                  "$'<RawRoot>'\tdummy\tparent $'groups (Z up)'\t0 triangles",
	                                                  "$'third'\tmesh\tparent $'<RawRoot>'\t1 triangle",
	                                                  "$''\tmesh\tparent $'<RawRoot>'\t4 triangles"}))
	    << r.Out;
	EXPECT_EQ(lines(r.Err),
	          (std::vector<std::string>{"vyx_host: warning: 2 meshes of groups.raw that the reader placed "
	                                    "at no node of its tree come in at a node of no name, $'', "
	                                    "under its root"}))
	    << r.Err;
}

TEST_F(HostBatch, ArgumentCountErrorsNameEachPrimitive)
{
	// In-process: the plug-in's primitives as the test program registers them.
	const std::pair<const char*, int> counts[] = {
	    {"VyxExportShape", 2},
	    {"VyxExportShapeEx", 11},
	    {"VyxExportSkeleton", 2},
	    {"VyxExportAnimation", 3},
	    {"VyxExportInstanceGroup", 2},
	    {"VyxExportSkeletonWeight", 2},
	    {"VyxViewShape", 0},
	    {"VyxTestFileDate", 2},
	    {"VyxExportVegetable", 3},
	    {"VyxReloadTexture", 1},
	    {"VyxExportCollision", 2},
	    {"VyxExportPACSPrimitives", 2},
	    {"VyxExportLodCharacter", 3},
	    {"VyxNodeProperties", 2},
	    {"VyxMirrorPhysique", 3},
	    {"VyxGetFileModificationDate", 1},
	    {"VyxSetFileModificationDate", 2},
	};
	Value* none[12] = {};
	for (auto [name, wanted] : counts)
	{
		Primitive* p = Primitive::Find(name);
		ASSERT_NE(p, nullptr) << name;
		try
		{
			p->Fn()(none, wanted + 1);
			ADD_FAILURE() << name << " took " << wanted + 1 << " arguments";
		}
		catch (const ArgCountError& e)
		{
			EXPECT_EQ(std::string(e.what()), "Argument count error: " + std::string(name) + " wanted " +
			                                     std::to_string(wanted) + ", got " + std::to_string(wanted + 1));
		}
	}
	// The usage of VyxExportShapeEx names its eleven arguments.
	Value* args[11] = {new MAXNode(GetCOREInterface()->GetRootNode()),
	                   new String("x.shape"),
	                   true_value,
	                   true_value,
	                   new String(""),
	                   Integer::intern(0),
	                   Float::intern(1),
	                   Integer::intern(1),
	                   true_value,
	                   true_value,
	                   Integer::intern(0)};
	try
	{
		Primitive::Find("VyxExportShapeEx")->Fn()(args, 11);
		ADD_FAILURE() << "no type error";
	}
	catch (const TypeError& e)
	{
		const std::string what = e.what();
		EXPECT_EQ(std::count(what.begin(), what.end(), '['), 11) << what;
		EXPECT_NE(what.find("[bShowLumel] [bOutputLightmapLog] got 0"), std::string::npos) << what;
	}
	collectValues();
}

// An integer is a number wherever a float is asked; a float where an integer is asked stays refused.
TEST_F(HostBatch, AnIntegerIsTakenWhereAFloatIsAsked)
{
	const std::string ex = "VyxExportShapeEx $Box01 \"box.shape\" false false \"\" 0 ";
	struct CCase
	{
		std::string Call;
		const char* Told; // on standard error; null for a call that succeeds
	};
	for (const CCase& c : {CCase{ex + "1 1 false false false", nullptr}, CCase{ex + "2.0 1 false false false", nullptr},
	                       CCase{ex + "1 1.5 false false false", "got 1.5, expected Integer"},
	                       CCase{ex + "1 true false false false", "got true, expected Integer"},
	                       CCase{ex + "\"1\" 1 false false false", "got \"1\", expected Float"},
	                       // A node without a skeleton: false, not a type error.
	                       CCase{"VyxMirrorPhysique $Box01 #(1) 0",
	                             "returned false: Box01 is not mirrored: it has no skeleton (no Physique or Skin "
	                             "modifier with bones)"}})
	{
		SCOPED_TRACE(c.Call);
		const VXTEST::CProgramRun r = run({"--script", c.Call});
		EXPECT_EQ(r.Status, c.Told ? 1 : 0) << r.Err;
		if (c.Told)
			EXPECT_NE(r.Err.find(c.Told), std::string::npos) << r.Err;
		else
			EXPECT_EQ(r.Out.rfind(c.Call + ": true, wrote box.shape (", 0), 0u) << r.Out << r.Err;
		const bool typeError = c.Told && std::string(c.Told).find("expected") != std::string::npos;
		EXPECT_EQ(r.Err.find("Type error") != std::string::npos, typeError) << r.Err;
	}
}

TEST_F(HostBatch, TypeErrorsGiveEachPrimitivesOwnUsage)
{
	// A number where each primitive wants something else first, a number inside a node array and
	// a text inside the index array: the type error quotes the primitive's own usage text.
	Value* number = Integer::intern(7);
	Array* numbers = new Array;
	numbers->append(number);
	Array* texts = new Array;
	texts->append(new String("x"));
	Value* root = new MAXNode(GetCOREInterface()->GetRootNode());
	struct CCase
	{
		const char* Name;
		std::vector<Value*> Args;
		const char* Usage;
	};
	const CCase cases[] = {
	    {"VyxExportShape", {number, number}, "VyxExportShape [Object] [Filename.shape]"},
	    {"VyxExportSkeleton", {number, number}, "VyxExportSkeleton [root node] [Filename]"},
	    {"VyxExportAnimation",
	     {number, number, number},
	     "VyxExportAnimation [node array] [Filename.anim] [bool_scene_animation]"},
	    {"VyxExportAnimation",
	     {numbers, new String("a.anim"), true_value},
	     "VyxExportAnimation [node array] [Filename.anim] [bool_scene_animation]"},
	    {"VyxExportInstanceGroup", {number, number}, "VyxExportInstanceGroup [Object array] [Filename]"},
	    {"VyxExportSkeletonWeight", {number, number}, "VyxExportSkeletonWeight [Object array] [Filename]"},
	    {"VyxTestFileDate", {number, number}, "VyxTestFileDate [DestFilename] [SrcFilename]"},
	    {"VyxExportVegetable", {number, number, number}, "VyxExportVegetable [node] [filename] [dialog error]"},
	    {"VyxExportCollision", {number, number}, "VyxExportCollision [node array] [output directory]"},
	    {"VyxExportCollision", {numbers, new String("out")}, "VyxExportCollision [node array] [output directory]"},
	    {"VyxExportPACSPrimitives", {number, number}, "VyxExportPACSPrimitves [node array] [output filename]"},
	    {"VyxExportLodCharacter", {number, number, number}, "VyxExportLodCharacter [node] [filename] [dialog error]"},
	    {"VyxNodeProperties", {number, number}, "VyxNodeProperties [node_array] [dialog error]"},
	    {"VyxMirrorPhysique", {number, number, number}, "VyxMirrorPhysique [node] [vert_list_in] [threshold]"},
	    {"VyxMirrorPhysique",
	     {root, texts, Float::intern(0.5f)},
	     "VyxMirrorPhysique [node] [vert_list_in] [threshold]"},
	    {"VyxGetFileModificationDate",
	     {number},
	     "date VyxGetFileModificationDate [filename] - If an error occured, returns undefined."},
	    {"VyxSetFileModificationDate",
	     {number, number},
	     "bool VyxSetFileModificationDate [filename] [date] - If an error occured, returns false."},
	};
	for (const CCase& c : cases)
	{
		std::vector<Value*> args = c.Args;
		try
		{
			Primitive::Find(c.Name)->Fn()(args.data(), int(args.size()));
			ADD_FAILURE() << c.Name << ": no type error";
		}
		catch (const TypeError& e)
		{
			EXPECT_EQ(std::string(e.what()).rfind("Type error: " + std::string(c.Usage) + " got ", 0), 0u) << e.what();
		}
	}
	collectValues();
}

TEST_F(HostBatch, FailureLinesSayWhyInAUsersWordsOnOneLine)
{
	struct CCase
	{
		const char *Script, *Err;
	} cases[] = {
	    // The exception a guarded export caught is told, not the guard.
	    {"VyxExportInstanceGroup #(3) \"x.ig\"",
	     "vyx_host: line 1: VyxExportInstanceGroup #(3) \"x.ig\": returned false: Type error: VyxExportInstanceGroup "
	     "[Object array] [Filename] got 3, expected node\n"},
	    // The animation's report names the file, on the same line as its cause.
	    {"VyxExportAnimation #($Box01) \"missing/a.anim\" false",
	     "vyx_host: line 1: VyxExportAnimation #($Box01) \"missing/a.anim\" false: returned false: Cannot write "
	     "'missing/a.anim': No such file or directory; Error exporting animation Box01 in the file missing/a.anim\n"},
	    // A statement that fails outside any call is quoted whole.
	    {"print (\"a\" + 3)", "vyx_host: line 1: print (\"a\" + 3): No \"+\" function for \"a\" and 3\n"},
	    {"x = #(1, 2)[3] -- past the end", "vyx_host: line 1: x = #(1, 2)[3]: -- Array index 3 out of range 1 to 2\n"},
	};
	for (const CCase& c : cases)
	{
		const VXTEST::CProgramRun r = run({"--script", c.Script});
		EXPECT_EQ(r.Status, 1) << c.Script;
		EXPECT_EQ(r.Err, c.Err);
		EXPECT_EQ(r.Err.find("catch (...)"), std::string::npos) << r.Err;
	}
	const VXTEST::CProgramRun r = run({"--script", "VyxExportAnimation #($Box01) \"missing/a.anim\" false"});
	EXPECT_NE(r.Out.find("Error exporting animation Box01 in the file missing/a.anim\n"), std::string::npos) << r.Out;
}

// An animation of nodes without keys is written, but the job is told on standard error that it
// holds no track; the job still succeeds.
TEST_F(HostBatch, AnAnimationWithoutTracksIsToldOf)
{
	const VXTEST::CProgramRun r = run({"--script", "VyxExportAnimation #($Box01) \"box.anim\" false\n"
	                                               "VyxExportAnimation #($Box01, $Helper) \"two.anim\" false"});
	EXPECT_EQ(r.Status, 0) << r.Err;
	EXPECT_EQ(r.Err, "vyx_host: line 1: VyxExportAnimation #($Box01) \"box.anim\" false: warning: the animation holds "
	                 "no track: $'Box01' has no keys (vertex animation is not exported)\n"
	                 "vyx_host: line 2: VyxExportAnimation #($Box01, $Helper) \"two.anim\" false: warning: the "
	                 "animation holds no track: none of $'Box01', $'Helper' has keys (vertex animation is not "
	                 "exported)\n");
	EXPECT_NE(r.Out.find("VyxExportAnimation #($Box01) \"box.anim\" false: true, wrote box.anim"), std::string::npos)
	    << r.Out;
	EXPECT_TRUE(fs::exists(Dir / "two.anim"));
}

// A long call is quoted with its arrays shortened on every line of standard error that names it:
// a group of many nodes gives one warning per node, each a line a user reads, not the whole call
// again. Its result line on standard output keeps it whole.
TEST_F(HostBatch, ALongCallIsQuotedWithItsArraysShortened)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	INode* mover = ip->CreateObjectNode(nullptr);
	mover->SetName("Mover");
	mover->SetNodeTM(0, TransMatrix(Point3(10, 0, 0)));
	std::string nodes;
	for (int i = 1; i <= 14; ++i)
	{
		const std::string name = (i < 10 ? "Crate0" : "Crate") + std::to_string(i);
		INode* crate = ip->CreateObjectNode(boxObject());
		crate->SetName(name.c_str());
		mover->AttachChild(crate);
		nodes += (i > 1 ? ", $" : "$") + name;
	}
	std::string error;
	ASSERT_TRUE(SaveSceneFile(ip, (Dir / "scene.vxs").string(), &error)) << error;
	ip->ResetScene();
	const std::string group = "VyxExportInstanceGroup #(" + nodes + ") \"group.ig\"",
	                  quoted = "VyxExportInstanceGroup #($Crate01, $Crate02, $Crate03, $Crate04, $Crate05, $Crate06, "
	                           "$Crate07, ... $Crate14) \"group.ig\"";
	VXTEST::CProgramRun r = run({"--script", group});
	ASSERT_EQ(r.Status, 0) << r.Err;
	std::string warnings;
	for (int i = 1; i <= 14; ++i)
	{
		const std::string crate = std::string(i < 10 ? "$'Crate0" : "$'Crate") + std::to_string(i) + "'";
		warnings += "vyx_host: line 1: " + quoted + ": warning: the instance " + crate +
		            " is placed relative to its parent $'Mover', which is not in the group: put $'Mover' in the "
		            "group or link " +
		            crate + " to the scene root\n";
	}
	EXPECT_EQ(r.Err, warnings);
	EXPECT_EQ(r.Out,
	          group + ": true, wrote group.ig (" + std::to_string(fs::file_size(Dir / "group.ig")) + " bytes)\n");

	// A failed call and script errors are quoted the same way.
	const std::string many = "VyxExportInstanceGroup #(" + nodes + ", $Nope) \"x.ig\"";
	struct CCase
	{
		std::string Script, Err;
	} cases[] = {
	    {many, "vyx_host: line 1: VyxExportInstanceGroup #($Crate01, $Crate02, $Crate03, $Crate04, $Crate05, $Crate06, "
	           "$Crate07, ... $Nope) \"x.ig\": returned false: no node named Nope; Type error: "
	           "VyxExportInstanceGroup [Object array] [Filename] got undefined, expected node\n"},
	    {group + " 3", "vyx_host: line 1: VyxExportInstanceGroup #($Crate01, $Crate02, $Crate03, $Crate04, $Crate05, "
	                   "$Crate06, ... $Crate14) \"group.ig\" 3: Argument count error: VyxExportInstanceGroup wanted 2, "
	                   "got 3\n"},
	    {group + " )", "vyx_host: line 1: VyxExportInstanceGroup #($Crate01, $Crate02, $Crate03, $Crate04, $Crate05, "
	                   "$Crate06, ... $Crate14) \"group.ig\" ): Syntax error: end of statement expected\n"},
	};
	for (const CCase& c : cases)
	{
		r = run({"--script", c.Script});
		EXPECT_EQ(r.Status, 1) << c.Script;
		EXPECT_EQ(r.Err, c.Err);
	}
}

// A failed call's line gives the reason it failed first, then each warning it told, marked as one.
TEST_F(HostBatch, AFailedCallsReasonComesBeforeItsWarnings)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	INode* mover = ip->CreateObjectNode(nullptr);
	mover->SetName("Mover");
	mover->SetNodeTM(0, TransMatrix(Point3(10, 0, 0)));
	INode* crate = ip->CreateObjectNode(boxObject());
	crate->SetName("Crate");
	mover->AttachChild(crate);
	std::string error;
	ASSERT_TRUE(SaveSceneFile(ip, (Dir / "scene.vxs").string(), &error)) << error;
	ip->ResetScene();
	const std::string warning = "warning: the instance $'Crate' is placed relative to its parent $'Mover', which is "
	                            "not in the group: put $'Mover' in the group or link $'Crate' to the scene root";
	struct CCase
	{
		std::string Script, Reason;
	} cases[] = {
	    {"VyxExportInstanceGroup #($Crate) \"missing/x.ig\"", "Cannot write 'missing/x.ig': No such file or directory"},
	    {"VyxExportInstanceGroup #($Crate) \"scene.vxs\"",
	     "Cannot write 'scene.vxs': it is the scene file the scene was loaded from"},
	};
	for (const CCase& c : cases)
	{
		const VXTEST::CProgramRun r = run({"--script", c.Script});
		EXPECT_EQ(r.Status, 1) << c.Script;
		EXPECT_EQ(r.Err, "vyx_host: line 1: " + c.Script + ": returned false: " + c.Reason + "; " + warning + "\n");
	}
}

// In batch mode an export that cannot write its destination, or whose checked file cannot be
// written or read back, ends the host at once: after the failure lines, exit 1, and nothing left
// in the temporary folder.
TEST_F(HostBatch, ForceQuitEndsTheHostWhereAnExportCannotWrite)
{
	for (const char* call :
	     {"VyxExportShape $Box01 \"missing/box.shape\"", "VyxExportAnimation #($Box01) \"missing/box.anim\" false"})
	{
		SCOPED_TRACE(call);
		std::ofstream(Dir / "job.ms") << "VyxExportShape $Box01 \"gone/first.shape\"\nVyxForceQuitOnMsgDisplayer()\n"
		                              << "print 42\n"
		                              << call << "\nVyxExportShape $Box01 \"after.shape\"\n";
		const VXTEST::CProgramRun r = run({"--script-file", "job.ms", "--save", "saved.vxs"});
		EXPECT_EQ(r.Status, 1);
		const std::vector<std::string> err = lines(r.Err);
		ASSERT_EQ(err.size(), 2u) << r.Err;
		EXPECT_EQ(
		    err[0].rfind("vyx_host: job.ms, line 1: VyxExportShape $Box01 \"gone/first.shape\": returned false", 0), 0u)
		    << err[0];
		EXPECT_EQ(err[1].rfind(std::string("vyx_host: job.ms, line 4: ") + call + ": ended the host: ", 0), 0u)
		    << err[1];
		EXPECT_NE(err[1].find("Cannot write 'missing/box."), std::string::npos) << err[1];
		EXPECT_NE(r.Out.find("\n42\n"), std::string::npos) << r.Out;
		EXPECT_FALSE(fs::exists(Dir / "after.shape"));
		EXPECT_FALSE(fs::exists(Dir / "saved.vxs"));
		EXPECT_TRUE(entries(Dir / "tmp").empty()) << entries(Dir / "tmp").front();
	}
	// Without it the script goes on.
	std::ofstream(Dir / "job.ms")
	    << "VyxExportShape $Box01 \"missing/box.shape\"\nVyxExportShape $Box01 \"after.shape\"\n";
	EXPECT_EQ(run({"--script-file", "job.ms"}).Status, 1);
	EXPECT_TRUE(fs::exists(Dir / "after.shape"));
}

// A full disk while the checked file is written: the line gives the write's cause and names the
// file, in batch mode as the reason the host ended; the destination stays.
TEST_F(HostBatch, ACheckedFileThatCannotBeWrittenIsToldByItsWriteError)
{
	const std::string call = "VyxExportShape $Box01 \"box.shape\"";
	for (const bool batch : {false, true})
	{
		SCOPED_TRACE(batch ? "batch" : "not batch");
		writeAll(Dir / "box.shape", "old");
		std::ofstream(Dir / "job.ms") << (batch ? "VyxForceQuitOnMsgDisplayer()\n" : "") << call << "\nprint 42\n";
		VXTEST::CProgramRun r;
		{
			VXTEST::CFileSizeLimit full(1024);
			r = run({"--script-file", "job.ms"});
		}
		EXPECT_EQ(r.Status, 1);
		const std::string line = std::string("vyx_host: job.ms, line ") + (batch ? "2: " : "1: ") + call +
		                         (batch ? ": ended the host: " : ": returned false: ");
		EXPECT_EQ(r.Err.rfind(line, 0), 0u) << r.Err;
		EXPECT_NE(r.Err.find("Cannot write '" + (Dir / "tmp").string() + "/_vyx_export_mesh_"), std::string::npos)
		    << r.Err;
		EXPECT_NE(r.Err.find("': File too large\n"), std::string::npos) << r.Err;
		EXPECT_EQ(r.Err.find("No such file"), std::string::npos) << r.Err;
		EXPECT_EQ(r.Out.find("\n42\n") != std::string::npos, !batch) << r.Out;
		EXPECT_EQ(readAll(Dir / "box.shape"), "old");
		EXPECT_TRUE(entries(Dir / "tmp").empty()) << entries(Dir / "tmp").front();
	}
}

// A temporary file that cannot be made ends a batch run too, naming the folder and the cause;
// without batch mode the call returns false with the same reason and the script goes on.
TEST_F(HostBatch, ForceQuitEndsTheHostWhereNoTemporaryFileCanBeMade)
{
	const std::string why = "GetTempFileName failed: cannot make a file in the temporary folder '" +
	                        (Dir / "notmp").string() + "/': No such file or directory";
	for (const char* call : {"VyxExportShape $Box01 \"box.shape\"",
	                         "VyxExportShapeEx $Box01 \"box.shape\" false false \"\" 0 1.0 1 false false false",
	                         "VyxExportAnimation #($Box01) \"box.anim\" false"})
	{
		SCOPED_TRACE(call);
		std::ofstream(Dir / "job.ms") << "VyxForceQuitOnMsgDisplayer()\n" << call << "\nprint 42\n";
		VXTEST::CProgramRun r = run({"--script-file", "job.ms"}, "notmp");
		EXPECT_EQ(r.Status, 1);
		EXPECT_EQ(r.Err, std::string("vyx_host: job.ms, line 2: ") + call + ": ended the host: " + why + "\n");
		// The printed line, not the digits: the warning's folder name may hold them.
		const std::vector<std::string> out = lines(r.Out);
		EXPECT_EQ(std::count(out.begin(), out.end(), "42"), 0) << r.Out;

		std::ofstream(Dir / "job.ms") << call << "\nprint 42\n";
		r = run({"--script-file", "job.ms"}, "notmp");
		EXPECT_EQ(r.Status, 1);
		// The animation's own line may follow.
		EXPECT_EQ(r.Err.rfind(std::string("vyx_host: job.ms, line 1: ") + call + ": returned false: " + why, 0), 0u)
		    << r.Err;
		EXPECT_NE(r.Out.find("\n42\n"), std::string::npos) << r.Out;
		EXPECT_FALSE(fs::exists(Dir / "box.shape"));
	}
}

namespace
{

// A host run whose standard output comes through a pipe, read as it comes.
class CWatchedHost
{
public:
	CWatchedHost(const fs::path& dir, std::vector<std::string> args, const std::vector<std::string>& env)
	{
		int ends[2];
		if (pipe2(ends, O_CLOEXEC) != 0)
			return;
		_Read = ends[0];
		std::vector<char*> argv;
		for (std::string& a : args)
			argv.push_back(a.data());
		argv.push_back(nullptr);
		std::vector<std::string> vars = env;
		for (char** e = environ; *e; ++e)
		{
			const std::string v = *e;
			if (std::none_of(env.begin(), env.end(),
			                 [&](const std::string& s)
			                 { return v.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0; }))
				vars.push_back(v);
		}
		std::vector<char*> envp;
		for (std::string& v : vars)
			envp.push_back(v.data());
		envp.push_back(nullptr);
		posix_spawn_file_actions_t fa;
		posix_spawn_file_actions_init(&fa);
		posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
		posix_spawn_file_actions_adddup2(&fa, ends[1], 1);
		posix_spawn_file_actions_addopen(&fa, 2, (dir / "program.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		// The signals as a shell hands them to a program it starts.
		posix_spawnattr_t attr;
		posix_spawnattr_init(&attr);
		sigset_t plain;
		sigemptyset(&plain);
		for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT})
			sigaddset(&plain, s);
		posix_spawnattr_setsigdefault(&attr, &plain);
		posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
		// No core file of a SIGQUIT: the limit the host inherits, this process's own given back.
		rlimit core{};
		const bool limited = getrlimit(RLIMIT_CORE, &core) == 0;
		const rlimit none{0, core.rlim_max};
		if (limited)
			setrlimit(RLIMIT_CORE, &none);
		if (posix_spawn(&_Pid, argv[0], &fa, &attr, argv.data(), envp.data()) != 0)
			_Pid = -1;
		if (limited)
			setrlimit(RLIMIT_CORE, &core);
		posix_spawnattr_destroy(&attr);
		posix_spawn_file_actions_destroy(&fa);
		close(ends[1]);
	}
	~CWatchedHost()
	{
		closeOutput();
		if (_Pid > 0)
		{
			kill(_Pid, SIGKILL);
			waitpid(_Pid, nullptr, 0);
		}
	}
	// Reads its output (into output, when given) until until() holds (looked at every
	// millisecond); false when the host ended first.
	template <class F> bool runUntil(F until, std::string* output = nullptr)
	{
		char buffer[4096];
		while (!until())
		{
			pollfd p{_Read, POLLIN, 0};
			if (_Read < 0 || poll(&p, 1, 1) < 0)
				return false;
			if (p.revents)
			{
				const ssize_t n = read(_Read, buffer, sizeof(buffer));
				if (n <= 0)
					return until();
				if (output)
					output->append(buffer, size_t(n));
			}
		}
		return true;
	}
	void closeOutput()
	{
		if (_Read >= 0)
			close(_Read);
		_Read = -1;
	}
	// The signal that ended it, 0 when it exited.
	int endSignal()
	{
		int status = 0;
		if (_Pid <= 0 || waitpid(_Pid, &status, 0) != _Pid)
			return -1;
		_Pid = -1;
		return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
	}
	pid_t pid() const { return _Pid; }

private:
	pid_t _Pid = -1;
	int _Read = -1;
};

} // namespace

// Ctrl-C, a kill, a closed pipe (vyx_host --verbose | head), a closed terminal or Ctrl-\ in the
// middle of an export: the host ends by the signal and leaves the temporary folder as it was.
TEST_F(HostBatch, AnExportCutShortBySignalLeavesNoTemporaryFile)
{
	// A shape that takes a while to build: the temporary file is there from the start.
	const std::string job =
	    "p = Plane length:10 width:10 lengthsegs:180 widthsegs:180\nVyxExportShape p \"plane.shape\"";
	for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
	{
		SCOPED_TRACE("signal " + std::to_string(signal));
		fs::remove_all(Dir / "tmp");
		fs::create_directory(Dir / "tmp");
		CWatchedHost host(
		    Dir, {VYX_HOST_EXE, "--plugin", VYX_EXPORT_PLUGIN, "--scene", "scene.vxs", "--verbose", "--script", job},
		    {"TMPDIR=" + (Dir / "tmp").string(), "XDG_STATE_HOME=" + (Dir / "state").string(),
		     VXTEST::noLeakCheckOption()});
		ASSERT_GT(host.pid(), 0);
		ASSERT_TRUE(host.runUntil([&] { return !exportTemporaryFiles(Dir / "tmp").empty(); }))
		    << slurp(Dir / "program.err");
		// A closed pipe ends it at its next line, the one after the shape is built.
		if (signal == SIGPIPE)
			host.closeOutput();
		else
			kill(host.pid(), signal);
		EXPECT_EQ(host.endSignal(), signal);
		EXPECT_EQ(exportTemporaryFiles(Dir / "tmp"), std::vector<std::string>{});
		EXPECT_FALSE(fs::exists(Dir / "plane.shape"));
	}
}

// What a script prints reaches standard output as the script runs, so that a script printing in a
// long loop holds none of it: here 200 lines of 1,000 bytes, then a loop without end.
TEST_F(HostBatch, PrintedTextGoesOutWhileTheScriptRuns)
{
	const std::string line(999, 'x');
	const std::string job =
	    "for i = 1 to 200 do print \"" + line + "\"\nfor j = 1 to 10000000 do for k = 1 to 10000000 do 0";
	CWatchedHost host(Dir, {VYX_HOST_EXE, "--script", job},
	                  {"XDG_STATE_HOME=" + (Dir / "state").string(), VXTEST::noLeakCheckOption()});
	ASSERT_GT(host.pid(), 0);
	std::string out;
	// Only a guard against waiting for ever: the lines come at once.
	const auto start = std::chrono::steady_clock::now();
	bool gaveUp = false;
	EXPECT_TRUE(host.runUntil(
	    [&]
	    {
		    gaveUp = std::chrono::steady_clock::now() - start > std::chrono::minutes(2);
		    return gaveUp || out.size() >= 150 * 1000;
	    },
	    &out))
	    << slurp(Dir / "program.err");
	EXPECT_FALSE(gaveUp) << out.size() << " bytes written";
	EXPECT_EQ(out.substr(0, 2 * (line.size() + 3)), "\"" + line + "\"\n\"" + line + "\"\n");
	kill(host.pid(), SIGKILL);
	EXPECT_EQ(host.endSignal(), SIGKILL);
}

namespace
{
// The lightmap file the lit shape's first material names, empty when it names none.
std::string lightmapOf(const fs::path& shapePath)
{
	std::unique_ptr<VX3D::IShape> shape = readShape(shapePath);
	const auto* mesh = dynamic_cast<const VX3D::CMeshBase*>(shape.get());
	if (!mesh || mesh->getNbMaterial() == 0 || mesh->getMaterial(0).getNumLightMaps() == 0)
		return std::string();
	const auto* file = dynamic_cast<const VX3D::CTextureFile*>(mesh->getMaterial(0).getLightMap(0));
	return file ? file->getFileName() : std::string();
}

// The brightest lumel of a lightmap file.
VXMISC::CRGBA brightestOf(const fs::path& tga)
{
	VXMISC::CBitmap picture;
	VXMISC::CIFile in;
	VXMISC::CRGBA brightest(0, 0, 0, 0);
	if (!in.open(tga.string()) || picture.load(in) == 0)
		return brightest;
	for (VXMISC::uint32 y = 0; y < picture.getHeight(); ++y)
		for (VXMISC::uint32 x = 0; x < picture.getWidth(); ++x)
			if (const VXMISC::CRGBA c = picture.getPixelColor(x, y);
			    c.R + c.G + c.B > brightest.R + brightest.G + brightest.B)
				brightest = c;
	return brightest;
}
} // namespace

// A lit export of an imported model: a quad named Cube under a lightmap material, lit from above by
// a light of the colour given, its lightmaps into the folder given.
class HostLitModel : public HostBatch
{
protected:
	void SetUp() override
	{
		HostBatch::SetUp();
		VXMISC::CBitmap tiles;
		tiles.resize(8, 8, VXMISC::CBitmap::RGBA);
		std::fill_n(tiles.getPixels().getPtr(), tiles.getPixels().size(), VXMISC::uint8(255));
		VXMISC::COFile f((Dir / "tiles.tga").string());
		ASSERT_TRUE(tiles.writeTGA(f, 24));
		VX3D::registerSerial3d();
	}

	VXTEST::CProgramRun exportLit(const std::string& model, const char* colour, const char* lightmaps,
	                              const std::string& material = "", const char* attenuation = "1 attenFarEnd:3")
	{
		writeAll(Dir / (model + ".obj"), "o Cube\nv -1 0 1\nv 1 0 1\nv 1 0 -1\nv -1 0 -1\nvt 0 0\nvt 1 0\nvt 1 1\n"
		                                 "vt 0 1\nvn 0 1 0\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n");
		Source = {"--import", model + ".obj"};
		return run({"--script", "$Cube.material = VyxMaterial iShaderType:4 bLightMap:true iLightMapChannel:1 "
		                        "bEnableSlot_1:true tTexture_1:(Bitmaptexture filename:\"tiles.tga\") " +
		                            material + "\nOmnilight pos:[0,0,1] color:" + colour +
		                            " useAtten:true attenFarStart:" + attenuation +
		                            "\n"
		                            "VyxExportShapeEx $Cube \"" +
		                            model + ".shape\" true true \"" + lightmaps + "\" 0 0.1 1 false false false"});
	}

	// The viewer's shot of the shape, its standard error.
	VXTEST::CProgramRun shot(const std::string& shape)
	{
		return VXTEST::runProgram({VYX_HOST_EXE, "--view", shape, "--shot", "shot.png", "--size", "64x48"}, Dir,
		                          {"TMPDIR=" + (Dir / "tmp").string(), "XDG_STATE_HOME=" + (Dir / "state").string(),
		                           VXTEST::noLeakCheckOption()});
	}
};

// Two models, each with a node named Cube, exported lit into one lightmap folder: each shape keeps
// the lightmap of its own light, named after its model.
TEST_F(HostLitModel, TwoModelsWithANodeOfOneNameKeepEachTheirLightmap)
{
	fs::create_directory(Dir / "lm");
	const VXTEST::CProgramRun red = exportLit("red", "[1,0,0]", "lm");
	ASSERT_EQ(red.Status, 0) << red.Err;
	const VXTEST::CProgramRun blue = exportLit("blue", "[0,0,1]", "lm");
	ASSERT_EQ(blue.Status, 0) << blue.Err;
	EXPECT_EQ(lightmapOf(Dir / "red.shape"), "red_cube_0.tga");
	EXPECT_EQ(lightmapOf(Dir / "blue.shape"), "blue_cube_0.tga");
	EXPECT_EQ(entries(Dir / "lm"), (std::vector<std::string>{"blue_cube_0.tga", "red_cube_0.tga"}));
	const VXMISC::CRGBA r = brightestOf(Dir / "lm/red_cube_0.tga"), b = brightestOf(Dir / "lm/blue_cube_0.tga");
	EXPECT_GT(r.R, 40);
	EXPECT_EQ(r.B, 0);
	EXPECT_GT(b.B, 40);
	EXPECT_EQ(b.R, 0);
}

// A lightmap holds the light on the material's colour, taken once: a face under a white light at
// full strength gets the material's diffuse colour, whatever it is.
TEST_F(HostLitModel, ALightmapTakesTheMaterialsColourOnce)
{
	for (const char* diffuse : {"[1,1,1]", "[0.5,0.25,1]", "[0.588,0.588,0.588]"})
	{
		SCOPED_TRACE(diffuse);
		const VXTEST::CProgramRun lit =
		    exportLit("grey", "[1,1,1]", ".", std::string("cDiffuse:") + diffuse, "2 attenFarEnd:4");
		ASSERT_EQ(lit.Status, 0) << lit.Err;
		float channels[3];
		ASSERT_EQ(std::sscanf(diffuse, "[%f,%f,%f]", &channels[0], &channels[1], &channels[2]), 3);
		const VXMISC::CRGBA brightest = brightestOf(Dir / lightmapOf(Dir / "grey.shape"));
		EXPECT_NEAR(brightest.R, channels[0] * 255, 3);
		EXPECT_NEAR(brightest.G, channels[1] * 255, 3);
		EXPECT_NEAR(brightest.B, channels[2] * 255, 3);
	}
}

// The lightmap is one of the shape's textures: named on the result line, told when the viewer
// would not find it (in a folder it does not look in, or gone), as a missing texture is.
TEST_F(HostLitModel, ALightmapIsListedAndToldMissingAsATextureIs)
{
	fs::create_directory(Dir / "lm");
	const VXTEST::CProgramRun away = exportLit("red", "[1,0,0]", "lm");
	ASSERT_EQ(away.Status, 0) << away.Err;
	const std::string lightmap = lightmapOf(Dir / "red.shape");
	ASSERT_FALSE(lightmap.empty());
	EXPECT_NE(away.Out.find("wrote red.shape (" + std::to_string(fs::file_size(Dir / "red.shape")) +
	                        " bytes), textures tiles.tga, " + lightmap + "\n"),
	          std::string::npos)
	    << away.Out;
	const std::string told = "red.shape: texture " + lightmap + " not found on the search paths: drawn grey";
	EXPECT_NE(away.Err.find("vyx_host: " + told), std::string::npos) << away.Err;

	// Beside the shape it is found, and drawn; gone, the shot tells it.
	const VXTEST::CProgramRun beside = exportLit("red", "[1,0,0]", ".");
	ASSERT_EQ(beside.Status, 0) << beside.Err;
	EXPECT_EQ(beside.Err.find(lightmap), std::string::npos) << beside.Err;
	const VXTEST::CProgramRun found = shot("red.shape");
	EXPECT_EQ(found.Status, 0) << found.Err;
	EXPECT_EQ(found.Err.find(lightmap), std::string::npos) << found.Err;
	ASSERT_TRUE(fs::remove(Dir / lightmap));
	const VXTEST::CProgramRun missing = shot("red.shape");
	EXPECT_EQ(missing.Status, 0) << missing.Err;
	EXPECT_NE(missing.Err.find(told), std::string::npos) << missing.Err;
}

// Two quads A and B, each lit by a light of its own (A red, B blue); the script gives B the name
// the case asks for and exports as the case says. Lightmap names follow node names: a node whose
// lightmaps would be named as those of another lightmapped node is not lit into them, and no
// export of a node removes the lightmaps of another.
TEST_F(HostLitModel, ANodeNamedAsAnotherLightmappedNodeLeavesItsLightmapAlone)
{
	writeAll(Dir / "two.obj", "o A\nv -1 0 1\nv 1 0 1\nv 1 0 -1\nv -1 0 -1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 1 0\n"
	                          "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\no B\nv 9 0 1\nv 11 0 1\nv 11 0 -1\nv 9 0 -1\n"
	                          "f 5/1/1 6/2/1 7/3/1\nf 5/1/1 7/3/1 8/4/1\n");
	Source = {"--import", "two.obj"};
	const std::string lit = "VyxMaterial iShaderType:4 bLightMap:true iLightMapChannel:1 bEnableSlot_1:true "
	                        "tTexture_1:(Bitmaptexture filename:\"tiles.tga\")";
	const std::string scene = "$A.material = " + lit +
	                          "\nOmnilight pos:[0,0,1] color:[1,0,0] useAtten:true attenFarStart:1 attenFarEnd:3"
	                          "\nOmnilight pos:[10,0,1] color:[0,0,1] useAtten:true attenFarStart:1 attenFarEnd:3"
	                          "\nb = $B\n";
	const std::string exportA = "VyxExportShapeEx $A \"a.shape\" true true \"lm\" 0 0.1 1 false false false\n";
	const std::string exportB = "VyxExportShapeEx b \"b.shape\" true true \"lm\" 0 0.1 1 false false false\n";
	struct CCase
	{
		const char* Name;  // B's new name
		bool BLightmapped; // B under the lightmap material too
		bool AFirst;       // A exported, then B; else B alone, after a first run that exported A
	} cases[] = {
	    {"A", true, true},
	    {"a", true, true},
	    {"a", true, false},
	    {"A", false, true},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(std::string(c.Name) + (c.BLightmapped ? " lightmapped" : " plain") +
		             (c.AFirst ? "" : ", in a later run"));
		fs::remove_all(Dir / "lm");
		fs::create_directory(Dir / "lm");
		fs::remove(Dir / "a.shape");
		const std::string named =
		    scene + (c.BLightmapped ? "b.material = " + lit + "\n" : "") + "b.name = \"" + c.Name + "\"\n";
		if (!c.AFirst)
		{
			// Before B is renamed, A's lightmap is its own.
			const VXTEST::CProgramRun first = run({"--script", scene + exportA});
			ASSERT_EQ(first.Status, 0) << first.Err;
		}
		const VXTEST::CProgramRun both = run({"--script", named + (c.AFirst ? exportA : "") + exportB});
		const std::string told = std::string("The lightmap of ") + c.Name +
		                         " is not computed: its lightmap files (two_a_0.tga, ...) are named as "
		                         "those of another lightmapped node of the scene, A: give one of them another name";
		const std::string toldA = "The lightmap of A is not computed: its lightmap files (two_a_0.tga, ...) are "
		                          "named as those of another lightmapped node of the scene, " +
		                          std::string(c.Name) + ": give one of them another name";
		if (c.BLightmapped)
		{
			// Neither is lit: each would write over the other's lightmap.
			EXPECT_EQ(both.Status, 1);
			EXPECT_NE(both.Err.find(exportB.substr(0, exportB.size() - 1) + ": returned false: " + told),
			          std::string::npos)
			    << both.Err;
			if (c.AFirst)
			{
				EXPECT_NE(both.Err.find(toldA), std::string::npos) << both.Err;
			}
			EXPECT_FALSE(fs::exists(Dir / "b.shape"));
		}
		else
		{
			// B's plain shape leaves A's lightmap where A's shape finds it.
			EXPECT_EQ(both.Status, 0) << both.Err;
			EXPECT_EQ(lightmapOf(Dir / "b.shape"), "");
		}
		if (c.BLightmapped && c.AFirst)
			EXPECT_EQ(entries(Dir / "lm"), std::vector<std::string>{});
		else
		{
			ASSERT_EQ(lightmapOf(Dir / "a.shape"), "two_a_0.tga");
			ASSERT_EQ(entries(Dir / "lm"), std::vector<std::string>{"two_a_0.tga"});
			const VXMISC::CRGBA red = brightestOf(Dir / "lm/two_a_0.tga");
			EXPECT_GT(red.R, 40);
			EXPECT_EQ(red.B, 0);
		}
		fs::remove(Dir / "b.shape");
	}
}

// A light whose parameters are not numbers or infinite lights nothing one can trust: the lit
// export fails naming the light and the parameter, and keeps the node's old shape. A script makes
// no such light: the scene file of one gives it.
TEST_F(HostLitModel, ALightWithAParameterThatIsNotFiniteFailsTheLitExport)
{
	const VXTEST::CProgramRun good = exportLit("bad", "[1,1,1]", ".");
	ASSERT_EQ(good.Status, 0) << good.Err;
	const std::string shapeBytes = slurp(Dir / "bad.shape");
	ASSERT_EQ(lightmapOf(Dir / "bad.shape"), "bad_cube_0.tga");
	const float nan = std::nanf(""), inf = HUGE_VALF;
	struct CCase
	{
		const char* Light;
		GenLight::EParam Param;
		Point3 Value; // a colour, else its x
		const char* Told;
	} cases[] = {
	    {"Omnilight", GenLight::PMultiplier, Point3(nan, 0, 0), "the light Lamp's multiplier is not finite (nan)"},
	    {"Omnilight", GenLight::PMultiplier, Point3(inf, 0, 0), "the light Lamp's multiplier is not finite (inf)"},
	    {"Omnilight", GenLight::PColor, Point3(1, nan, 1), "the light Lamp's color is not finite (nan)"},
	    {"Omnilight useAtten:true attenFarStart:1 attenFarEnd:3", GenLight::PAttenFarStart, Point3(nan, 0, 0),
	     "the light Lamp's attenFarStart is not finite (nan)"},
	    {"Omnilight useAtten:true attenFarStart:1 attenFarEnd:3", GenLight::PAttenFarEnd, Point3(-inf, 0, 0),
	     "the light Lamp's attenFarEnd is not finite (-inf)"},
	    {"freeSpot", GenLight::PHotspot, Point3(nan, 0, 0), "the light Lamp's hotspot is not finite (nan)"},
	    {"freeSpot", GenLight::PFalloff, Point3(inf, 0, 0), "the light Lamp's falloff is not finite (inf)"},
	};
	Interface* ip = GetCOREInterface();
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Told);
		const VXTEST::CProgramRun saved =
		    run({"--script", std::string(c.Light) + " name:\"Lamp\" pos:[0,0,1]", "--save", "lamp.vxs"});
		ASSERT_EQ(saved.Status, 0) << saved.Err;
		std::string error;
		ASSERT_TRUE(LoadSceneFile(ip, (Dir / "lamp.vxs").string(), &error)) << error;
		INode* lamp = ip->GetINodeByName("Lamp");
		ASSERT_NE(lamp, nullptr);
		IParamBlock2& params = *lamp->GetObjectRef()->GetParamBlock(0);
		if (c.Param == GenLight::PColor)
			params.SetValue(c.Param, 0, c.Value);
		else
			params.SetValue(c.Param, 0, c.Value.x);
		const bool written = SaveSceneFile(ip, (Dir / "lamp.vxs").string(), &error);
		ip->ResetScene();
		ASSERT_TRUE(written) << error;
		const VXTEST::CProgramRun bad =
		    runHost({"--scene", "lamp.vxs", "--script",
		             "$Cube.material = VyxMaterial iShaderType:4 bLightMap:true iLightMapChannel:1 bEnableSlot_1:true "
		             "tTexture_1:(Bitmaptexture filename:\"tiles.tga\")\n"
		             "VyxExportShapeEx $Cube \"bad.shape\" true true \".\" 0 0.1 1 false false false"});
		EXPECT_EQ(bad.Status, 1);
		EXPECT_NE(bad.Err.find(": returned false: The lightmap of Cube is not computed: " + std::string(c.Told) + ";"),
		          std::string::npos)
		    << bad.Err;
		EXPECT_TRUE(slurp(Dir / "bad.shape") == shapeBytes);
	}
}

// A lightmap folder of the form of a drive ("c:\temp", the options' default, or one a script made
// for another system) names no folder here: the lightmaps go beside the shape, where its viewer
// finds them, and a folder of that name in the working folder is left alone.
TEST_F(HostLitModel, ALightmapFolderOfADriveIsTheShapesFolder)
{
	fs::create_directories(Dir / "c:" / "temp");
	fs::create_directories(Dir / "out");
	writeAll(Dir / "c:/temp/red_cube_0.tga", "not ours");
	for (const char* folder : {"c:\\\\temp", "C:/temp/", "c:"})
	{
		SCOPED_TRACE(folder);
		fs::remove(Dir / "out/red_cube_0.tga");
		writeAll(Dir / "red.obj", "o Cube\nv -1 0 1\nv 1 0 1\nv 1 0 -1\nv -1 0 -1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
		                          "vn 0 1 0\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n");
		Source = {"--import", "red.obj"};
		const VXTEST::CProgramRun lit =
		    run({"--script", "$Cube.material = VyxMaterial iShaderType:4 bLightMap:true iLightMapChannel:1 "
		                     "bEnableSlot_1:true tTexture_1:(Bitmaptexture filename:\"../tiles.tga\")\n"
		                     "Omnilight pos:[0,0,1] color:[1,0,0] useAtten:true attenFarStart:1 attenFarEnd:3\n"
		                     "VyxExportShapeEx $Cube \"out/red.shape\" true true \"" +
		                         std::string(folder) +
		                         "\" 0 0.1 1 false false false\n"
		                         "VyxExportShape $Cube \"out/red.shape\""});
		ASSERT_EQ(lit.Status, 0) << lit.Err;
		EXPECT_EQ(lightmapOf(Dir / "out/red.shape"), "red_cube_0.tga");
		EXPECT_GT(brightestOf(Dir / "out/red_cube_0.tga").R, 40);
		EXPECT_EQ(lit.Err.find("red_cube_0.tga"), std::string::npos) << lit.Err;
		EXPECT_TRUE(slurp(Dir / "c:/temp/red_cube_0.tga") == "not ours");
	}
}

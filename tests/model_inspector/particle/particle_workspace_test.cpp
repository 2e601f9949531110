// The particle workspace: its .pws file, the paths of its systems, loading them into the scene,
// the modified flags and the skeleton links.
#include "particle_editor_fixture.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "test_support.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/file.h"
#include "vyx/misc/stream.h"

using namespace VXMI;
using namespace VXMITEST;
using namespace VXMISC;

namespace
{

// Opens the editor fixture for its viewer and scene, then lets each test build its own workspaces
// with make, without going through the tree.
class ParticleWorkspaceTest : public CParticleEditorTest
{
protected:
	void SetUp() override
	{
		CParticleEditorTest::SetUp();
		open();
	}
	// Binds a new workspace to a file path without reading it: the caller calls load itself, or
	// fills the workspace and saves it. Several workspaces can be bound to one path in turn, which
	// is how the tests read back what they wrote.
	std::unique_ptr<CParticleWorkspace> make(const std::string& file)
	{
		auto ws = std::make_unique<CParticleWorkspace>();
		ws->init(Viewer.get(), file, nullptr, nullptr);
		return ws;
	}
};

} // namespace

TEST_F(ParticleWorkspaceTest, FileRoundTripsEveryField)
{
	const std::string path = (Dir / "w.pws").string();
	auto ws = make(path);
	ws->setName("fx");
	CParticleWorkspace::CNode* a = ws->addNode((Dir / "a.ps").string());
	// Neither system file exists, nor does the folder sub: adding a node records a path and reads
	// nothing.
	ws->addNode((Dir / "sub" / "b.ps").string());
	a->setTriggerAnim("walk");
	ws->save();
	EXPECT_FALSE(ws->isModified());
	const std::string text = readText(path);
	// The nesting, in order.
	size_t at = 0;
	// Each search starts at the previous match, so the tags must appear in this order. The second
	// "<PROJECT_FILE>" thus has to follow the first node's "<PARENT_BONE_NAME>", and the first
	// node's version 2 is told apart from the workspace's version 0.
	for (const char* node : {"<PARTICLE_WORKSPACE>", "<VERSION>0</VERSION>", "<NAME>", "<S>fx</S>", "<PS_LIST>",
	                         "<NUM_NODES>2</NUM_NODES>", "<PROJECT_FILE>", "<VERSION>2</VERSION>", "<RELATIVE_PATH>",
	                         "<S>.\\a.ps</S>", "<TRIGGER_ANIMATION>", "<S>walk</S>", "<PARENT_SKEL_NAME>",
	                         "<PARENT_BONE_NAME>", "<PROJECT_FILE>", "<S>.\\sub\\b.ps</S>"})
	{
		at = text.find(node, at);
		ASSERT_NE(at, std::string::npos) << node;
	}

	auto back = make(path);
	back->load();
	EXPECT_FALSE(back->isModified());
	EXPECT_EQ(back->getName(), "fx");
	ASSERT_EQ(back->getNumNode(), 2u);
	EXPECT_EQ(back->getNode(0)->getRelativePath(), ".\\a.ps");
	EXPECT_EQ(back->getNode(0)->getTriggerAnim(), "walk");
	EXPECT_EQ(back->getNode(1)->getFullPath(), (Dir / "sub" / "b.ps").string());
	// Loading the workspace reads its list of nodes; the systems themselves wait for loadPS.
	EXPECT_FALSE(back->getNode(0)->isLoaded());
	back->save();
	// Saving what was just read must give the same text, so no field is lost or reordered on the
	// way.
	EXPECT_EQ(readText(path), text);

	// A failed save throws, keeps the flag and the file.
	back->setName("other");
	// A folder with the workspace's file name makes opening the file for writing fail.
	std::filesystem::create_directories(Dir / "blocked.pws");
	auto blocked = make((Dir / "blocked.pws").string());
	blocked->setName("x");
	EXPECT_THROW(blocked->save(), EStream);
	EXPECT_TRUE(blocked->isModified());
	EXPECT_TRUE(std::filesystem::is_directory(Dir / "blocked.pws"));
}

// A sort reorders the same nodes, each held once, and marks the workspace modified.
TEST_F(ParticleWorkspaceTest, SortKeepsEveryNode)
{
	// Sorts by file name, last name first.
	struct CByNameDown : CParticleWorkspace::ISort
	{
		bool before(const CParticleWorkspace::CNode& a, const CParticleWorkspace::CNode& b) const override
		{
			return a.getFilename() > b.getFilename();
		}
	};
	auto ws = make((Dir / "sort.pws").string());
	// The nodes in the order they were added, which (i * 37) % 80 scrambles: i = 0, 1, 2, 3 give
	// n100, n137, n174, n131. As 37 and 80 share no factor, each number from 100 to 179 comes up
	// once, and with three digits each, text order equals number order.
	std::vector<CParticleWorkspace::CNode*> added;
	// Enough nodes for the sort's every stage.
	for (int i = 0; i < 80; ++i)
		added.push_back(ws->addNode((Dir / ("n" + std::to_string((i * 37) % 80 + 100) + ".ps")).string()));
	// Adding nodes marked the workspace; cleared so that the mark checked below comes from the
	// sort.
	ws->setModified(false);
	ws->sort(CByNameDown());
	EXPECT_TRUE(ws->isModified());
	ASSERT_EQ(ws->getNumNode(), 80u);
	// A set, so that a node held twice or lost by the sort makes it differ from the added nodes.
	std::set<CParticleWorkspace::CNode*> seen;
	for (uint32 i = 0; i < ws->getNumNode(); ++i)
	{
		CParticleWorkspace::CNode* n = ws->getNode(i);
		seen.insert(n);
		// One reference each: the sort must neither keep extra references to the nodes it moves
		// nor drop the workspace's own.
		EXPECT_EQ(n->getRefCount(), 1);
		// Descending from n179.ps at index 0 to n100.ps at index 79.
		EXPECT_EQ(n->getFilename(), "n" + std::to_string(179 - int(i)) + ".ps");
	}
	EXPECT_EQ(seen, std::set<CParticleWorkspace::CNode*>(added.begin(), added.end()));
}

TEST_F(ParticleWorkspaceTest, OlderNodesReadAndDamagedFilesThrow)
{
	const std::string path = (Dir / "w.pws").string();
	auto ws = make(path);
	ws->setName("fx");
	ws->addNode((Dir / "a.ps").string())->setTriggerAnim("walk");
	ws->addNode((Dir / "b.ps").string());
	ws->save();
	const std::string good = readText(path);
	// Returns a copy of the good file with the first match replaced, so the cases don't build on
	// each other. Changing version 2 touches the first node, and changing version 0 touches the
	// workspace. A text that isn't found fails the test instead of silently giving an unchanged
	// file.
	auto edited = [&](const std::string& from, const std::string& to)
	{
		std::string t = good;
		const size_t at = t.find(from);
		EXPECT_NE(at, std::string::npos) << from;
		if (at != std::string::npos)
			t.replace(at, from.size(), to);
		return t;
	};
	// A version 0 node holds its relative path and nothing else: no trigger animation, no skeleton
	// or bone name.
	const std::string v0 =
	    "<VERSION>0</VERSION>\n      <RELATIVE_PATH>\n        <S>.\\a.ps</S>\n      </RELATIVE_PATH>\n    ";
	const size_t node0 = good.find("<VERSION>2</VERSION>");
	const size_t node0End = good.find("</PROJECT_FILE>");
	std::string oldest = good;
	// Swaps the first node's content, from its version up to its closing tag, and leaves the
	// second at version 2, so one file mixes both versions.
	oldest.replace(node0, node0End - node0, v0);

	struct Case
	{
		const char* Why;
		std::string Text;
		// For a file that must be refused, a part of the text that the exception has to carry.
		const char* Error; // null: reads
	};
	// The huge count still fits in 32 unsigned bits, so it can be read as a number; the load must
	// then fail on a PROJECT_FILE that isn't there, instead of trusting the count.
	const Case cases[] = {
	    {"node version 0", oldest, nullptr},
	    {"newer node", edited("<VERSION>2</VERSION>", "<VERSION>3</VERSION>"),
	     "The version in stream is newer than the class"},
	    {"newer workspace", edited("<VERSION>0</VERSION>", "<VERSION>1</VERSION>"),
	     "The version in stream is newer than the class"},
	    {"huge count", edited("<NUM_NODES>2</NUM_NODES>", "<NUM_NODES>4000000000</NUM_NODES>"), "PROJECT_FILE"},
	    {"missing node", edited("<NAME>", "<NOM>"), "NAME"},
	    {"truncated", good.substr(0, good.size() / 2), ""},
	    {"not xml", "PARTICLE_WORKSPACE", ""},
	    {"empty", "", ""},
	};
	for (const Case& c : cases)
	{
		writeText(path, c.Text);
		// A new workspace for each case, so nodes read from one file can't be counted for the
		// next.
		auto back = make(path);
		if (!c.Error)
		{
			ASSERT_NO_THROW(back->load()) << c.Why;
			ASSERT_EQ(back->getNumNode(), 2u);
			EXPECT_EQ(back->getNode(0)->getRelativePath(), ".\\a.ps");
			// Fields that version 0 lacks come back empty instead of failing the load.
			EXPECT_EQ(back->getNode(0)->getTriggerAnim(), "");
			EXPECT_EQ(back->getNode(0)->getParentSkelName(), "");
			EXPECT_EQ(back->getNode(1)->getRelativePath(), ".\\b.ps");
			// Written again: version 2 with every field.
			back->save();
			// The older node is written in the current layout, so the text differs from the good
			// file just by the lost trigger animation.
			EXPECT_EQ(readText(path), edited("<S>walk</S>", "<S/>"));
			continue;
		}
		try
		{
			back->load();
			// Reached when a damaged file loads without throwing; it marks the test failed but
			// lets the other cases run.
			ADD_FAILURE() << c.Why;
		}
		catch (const EStream& e)
		{
			EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << c.Why << ": " << e.what();
		}
		// A failed load may leave the nodes read so far, but no more than the two in the file,
		// whatever count it announced.
		EXPECT_LE(back->getNumNode(), 2u) << c.Why;
	}
	// No node at all.
	auto none = make(path);
	// Saving over the last damaged text also shows that a workspace without nodes can be written
	// and read back.
	none->save();
	auto empty = make(path);
	empty->load();
	EXPECT_EQ(empty->getNumNode(), 0u);
	EXPECT_THROW(make((Dir / "missing.pws").string())->load(), EStream);
}

TEST_F(ParticleWorkspaceTest, PathsAreRelativeToTheWorkspaceFolder)
{
	// One workspace path, a system path added to it, then the relative form it is stored under and
	// the full path rebuilt from it.
	struct Case
	{
		const char* Workspace;
		const char* Added;
		const char* Relative;
		const char* Full;
	};
	// None of these files needs to exist, as the paths are handled as text. Stored paths use
	// backslashes and full paths use slashes. A system on another drive keeps its absolute path,
	// as no relative one could reach it, while one outside the folder climbs: from /d/fx to /D/FX
	// takes two steps up.
	const Case cases[] = {
	    {"C:\\fx\\w.pws", "C:\\fx\\a.ps", ".\\a.ps", "C:/fx/a.ps"},
	    {"C:\\fx\\w.pws", "D:\\other\\b.ps", "D:\\other\\b.ps", "D:/other/b.ps"},
	    // Folders compare with their case, as the disk does (the drive letter in either).
	    {"C:/fx/w.pws", "c:\\fx\\deep\\c.ps", ".\\deep\\c.ps", "C:/fx/deep/c.ps"},
	    {"C:/fx/w.pws", "c:\\FX\\deep\\c.ps", "..\\FX\\deep\\c.ps", "C:/FX/deep/c.ps"},
	    {"/d/fx/w.pws", "/D/FX/a.ps", "..\\..\\D\\FX\\a.ps", "/D/FX/a.ps"},
	    {"/d/fx/w.pws", "/d/fx/sub/a.ps", ".\\sub\\a.ps", "/d/fx/sub/a.ps"},
	    {"/d/fx/w.pws", "/d/other/b.ps", "..\\other\\b.ps", "/d/other/b.ps"},
	    {"w.pws", "a.ps", "a.ps", "a.ps"},
	};
	for (const Case& c : cases)
	{
		auto ws = make(c.Workspace);
		CParticleWorkspace::CNode* node = ws->addNode(c.Added);
		ASSERT_TRUE(node) << c.Added;
		EXPECT_EQ(node->getRelativePath(), c.Relative) << c.Added;
		EXPECT_EQ(node->getFullPath(), c.Full) << c.Added;
		EXPECT_TRUE(ws->isModified());
	}
	// One file name per workspace, whatever its folder or case.
	auto ws = make("C:\\fx\\w.pws");
	ASSERT_TRUE(ws->addNode("C:\\fx\\a.ps"));
	EXPECT_EQ(ws->addNode("C:\\FX\\A.PS"), nullptr);
	EXPECT_EQ(ws->addNode("/elsewhere/a.ps"), nullptr);
	EXPECT_TRUE(ws->containsFile("A.ps"));
	EXPECT_EQ(ws->getNumNode(), 1u);
	// The workspace's folder comes back with its ending slash.
	EXPECT_EQ(ws->getPath(), "C:/fx/");
}

TEST_F(ParticleWorkspaceTest, FlagsCallBackOnlyOnChange)
{
	auto ws = make((Dir / "w.pws").string());
	CWorkspaceEvents events;
	ws->setModificationCallback(&events);
	CParticleWorkspace::CNode* node = ws->addNode((Dir / "a.ps").string());
	// The new node changes the structure, so the workspace goes from unmodified to modified and
	// calls back once.
	EXPECT_EQ(events.Workspace, 1);
	ws->setModified(false);
	node->setModified(true);
	// Repeats the same value: the flag doesn't change, so the count of node events stays at 1.
	node->setModified(true);
	EXPECT_EQ(events.Node, 1);
	// The workspace's own flag was just cleared, so this answer comes from the modified node.
	EXPECT_TRUE(ws->isContentModified());
	node->setModified(false);
	EXPECT_EQ(events.Node, 2);
	// The same trigger animation changes nothing; another one is a change of the structure.
	node->setTriggerAnim("");
	EXPECT_FALSE(ws->isModified());
	node->setTriggerAnim("walk");
	EXPECT_TRUE(ws->isModified());
	// One call for adding the node, one for clearing the flag, one for the new trigger animation;
	// setting the animation it already had added none.
	EXPECT_EQ(events.Workspace, 3);
	// Stuck while not loaded: nothing at all.
	node->stickPSToSkeleton(nullptr, 0, "body.skel", "hand");
	EXPECT_EQ(node->getParentSkelName(), "");
	EXPECT_EQ(events.Skel, 0);
	// Locals die in reverse order, so events goes before ws; the workspace must let go of it while
	// it still exists.
	ws->setModificationCallback(nullptr);
}

TEST_F(ParticleWorkspaceTest, LoadedSystemIsHiddenEditableAndUnderTheViewerRoot)
{
	writePS("a.ps", "fire", 2);
	auto ws = make((Dir / "w.pws").string());
	CWorkspaceEvents events;
	ws->setModificationCallback(&events);
	CParticleWorkspace::CNode* node = ws->addNode((Dir / "a.ps").string());
	// Loading works with the scene's shape bank, so the test remembers the current one and expects
	// it back after success, refusal and exception alike.
	VX3D::CShapeBank* bank = VX3D::CVYXU::Scene->getShapeBank();
	ASSERT_TRUE(node->loadPS());
	EXPECT_EQ(VX3D::CVYXU::Scene->getShapeBank(), bank);
	ASSERT_TRUE(node->isLoaded());
	VX3D::CParticleSystemModel* psm = node->getPSModel();
	EXPECT_EQ(node->getPSPointer(), psm->getPS());
	EXPECT_EQ(node->getPSPointer()->getName(), "fire");
	EXPECT_EQ(psm->getVisibility(), VX3D::CTransform::Hide);
	EXPECT_TRUE(psm->getEditionMode());
	EXPECT_FALSE(psm->isAutoGetEllapsedTimeEnabled());
	EXPECT_EQ(psm->hrcGetParent(), Viewer->getRootTransform());
	EXPECT_FALSE(node->isModified());
	// Loading isn't an edit: no modified mark and no call to the listener.
	EXPECT_EQ(events.Node, 0);
	EXPECT_EQ(ws->getNodeFromPS(node->getPSPointer()), node);

	// Saved and read again: the same system.
	node->getPSPointer()->setName("smoke");
	node->savePS();
	// Loads over a system that is already loaded, with no unload in between; the name proves that
	// the file was read.
	ASSERT_TRUE(node->loadPS());
	EXPECT_EQ(node->getPSPointer()->getName(), "smoke");
	ASSERT_EQ(node->getPSPointer()->getNbProcess(), 1u);

	// A shape of another kind: refused, the bank and the loaded system stay.
	writeStrip(Dir, "a.ps");
	// Kept to show by its address that the refused loads below leave the very same system in the
	// node.
	VX3D::CParticleSystem* before = node->getPSPointer();
	EXPECT_FALSE(node->loadPS());
	EXPECT_EQ(VX3D::CVYXU::Scene->getShapeBank(), bank);
	EXPECT_EQ(node->getPSPointer(), before);
	// A missing or damaged file throws before the scene is touched.
	std::filesystem::remove(Dir / "a.ps");
	EXPECT_THROW(node->loadPS(), EStream);
	writeText((Dir / "a.ps").string(), "SHAP");
	EXPECT_THROW(node->loadPS(), EStream);
	EXPECT_EQ(VX3D::CVYXU::Scene->getShapeBank(), bank);
	EXPECT_EQ(node->getPSPointer(), before);
	// So does a file whose shape reads but whose system does not: no model of it is left in the
	// scene to fail again at the next frame.
	writeParticleSystem(Dir, "a.ps", true);
	// Counted just before the load, so a single model left behind by the exception would show.
	const uint32 models = VX3D::CVYXU::Scene->getRoot()->hrcGetNumChildren();
	EXPECT_THROW(node->loadPS(), EStream);
	EXPECT_EQ(VX3D::CVYXU::Scene->getShapeBank(), bank);
	EXPECT_EQ(node->getPSPointer(), before);
	EXPECT_EQ(VX3D::CVYXU::Scene->getRoot()->hrcGetNumChildren(), models);
	EXPECT_NO_THROW(VX3D::CVYXU::Scene->render());

	// The only holder lets go: the model leaves the scene.
	const uint32 sons = Viewer->getRootTransform()->hrcGetNumChildren();
	ws->removeNode(0u);
	EXPECT_EQ(Viewer->getRootTransform()->hrcGetNumChildren(), sons - 1);
	ws->setModificationCallback(nullptr);
}

TEST_F(ParticleWorkspaceTest, EmptySystemIsLoadedAndUnmodified)
{
	auto ws = make((Dir / "w.pws").string());
	CParticleWorkspace::CNode* node = ws->addNode((Dir / "new.ps").string());
	node->createEmptyPS();
	ASSERT_TRUE(node->isLoaded());
	EXPECT_EQ(node->getPSPointer()->getNbProcess(), 0u);
	EXPECT_FALSE(node->isModified());
	// Creating the empty system happens in memory; the file appears when the system is saved.
	EXPECT_FALSE(std::filesystem::exists(Dir / "new.ps"));
	// Saving a system into a folder that does not exist throws; the flag is the caller's.
	node->setModified(true);
	EXPECT_THROW(node->savePSAs((Dir / "missing" / "new.ps").string()), EStream);
	EXPECT_TRUE(node->isModified());
}

TEST_F(ParticleWorkspaceTest, ValueEditorWritesMarkTheNode)
{
	// Stands in for a value editor's wrapper: its set just stores the value and tells nobody, so
	// any mark on the node comes from setAndUpdateModifiedFlag.
	struct CHeld : IPSWrapper<uint32>
	{
		uint32 Value = 0;
		uint32 get() const override { return Value; }
		void set(const uint32& v) override { Value = v; }
	} held;
	auto ws = make((Dir / "w.pws").string());
	CWorkspaceEvents events;
	ws->setModificationCallback(&events);
	CParticleWorkspace::CNode* node = ws->addNode((Dir / "new.ps").string());
	node->createEmptyPS();
	IWorkspaceNode* asEditorsSee = node;
	EXPECT_EQ(asEditorsSee->getPSPointer(), node->getPSPointer());
	// The wrapper has to know its node before the write, since that is the node to be marked.
	held.WorkspaceNode = node;
	held.setAndUpdateModifiedFlag(7);
	EXPECT_EQ(held.Value, 7u);
	EXPECT_TRUE(node->isModified());
	EXPECT_EQ(events.Node, 1);
	ws->setModificationCallback(nullptr);
}

TEST_F(ParticleWorkspaceTest, SkeletonLinksFollowTheViewerInstances)
{
	writePS("a.ps");
	VX3D::CSkeletonModel* skel = loadSkeleton();
	ASSERT_TRUE(skel);
	// The link is kept by name: the shape file name of the viewer's instance is what finds the
	// skeleton again later.
	const std::string skelName = Viewer->getInstance(0)->Saved.ShapeFilename;

	auto ws = make((Dir / "w.pws").string());
	CWorkspaceEvents events;
	ws->setModificationCallback(&events);
	CParticleWorkspace::CNode* node = ws->addNode((Dir / "a.ps").string());
	ASSERT_TRUE(node->loadPS());
	// A null skeleton keeps the names and tells the listener, attaching nothing.
	node->stickPSToSkeleton(nullptr, 0, skelName, "hand");
	EXPECT_EQ(events.Skel, 1);
	EXPECT_EQ(node->getParentBoneName(), "hand");
	EXPECT_EQ(node->getParentSkel(), nullptr);

	// Turns the stored names into a real link: the viewer's instance with that file name becomes
	// the parent, and the model moves under it.
	ws->restickAllObjects(Viewer.get());
	EXPECT_EQ(node->getParentSkel(), skel);
	EXPECT_EQ(node->getParentSkelName(), skelName);
	EXPECT_EQ(node->getPSModel()->hrcGetParent(), skel);

	// Unstuck: the names go and the model is back under the viewer's root.
	node->unstickPSFromSkeleton();
	EXPECT_EQ(node->getParentSkel(), nullptr);
	EXPECT_EQ(node->getParentSkelName(), "");
	EXPECT_EQ(node->getPSModel()->hrcGetParent(), Viewer->getRootTransform());

	// A skeleton missing from the viewer: detached, but the names stay for the next save.
	node->stickPSToSkeleton(skel, 1, skelName, "hand");
	// Takes the skeleton out of the viewer while the system is still stuck to it, so that the next
	// call finds no instance with the stored name.
	Viewer->removeAllInstancesFromScene();
	ws->restickAllObjects(Viewer.get());
	EXPECT_EQ(node->getParentSkel(), nullptr);
	// Unlike unsticking, which clears the names, a missing skeleton leaves them, so the link can
	// be made again once it is back.
	EXPECT_EQ(node->getParentSkelName(), skelName);
	EXPECT_EQ(node->getParentBoneName(), "hand");
	ws->setModificationCallback(nullptr);
}

// A workspace opened from elsewhere finds the files beside each of its systems (their textures),
// as merging a system finds them.
TEST_F(ParticleWorkspaceTest, LoadingASystemMakesItsFolderSearched)
{
	// The system and the workspace get separate folders, so finding the texture can't be credited
	// to the workspace's own folder.
	std::filesystem::create_directories(Dir / "fx");
	std::filesystem::create_directories(Dir / "work");
	writePS("fx/a.ps", "fire", 2);
	// The temporary stream closes at the end of the statement, so the file is complete on disk
	// before anything looks for it.
	std::ofstream(Dir / "fx" / "spark_beside.tga") << "not read here";
	auto ws = make((Dir / "work" / "w.pws").string());
	CParticleWorkspace::CNode* node = ws->addNode((Dir / "fx" / "a.ps").string());
	// Not found before the load, which shows that loadPS is what makes the folder searched.
	EXPECT_EQ(CPath::lookup("spark_beside.tga", false, false), "");
	ASSERT_TRUE(node->loadPS());
	// Compared as paths rather than strings, so a different kind of separator on Windows doesn't
	// fail the test.
	EXPECT_EQ(std::filesystem::path(CPath::lookup("spark_beside.tga", false, false)),
	          std::filesystem::path(Dir / "fx" / "spark_beside.tga"));
}

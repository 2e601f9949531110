/*
 * Drives the commands of the particle tree's popup menus and checks what they do to the workspace,
 * the tree items, the editor's active system and the files on disk. The fixture opens an editor on
 * a small workspace, and the tests then send command ids straight to the tree control. Message
 * boxes are answered from Boxes.Answers and recorded in Boxes.Calls, while other dialogs run a
 * handler scripted beforehand, so answers and scripts must be in place before the command that
 * needs them. A command may rebuild a tree item, so the tests look the item up again from its node
 * after such a command.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "particle_editor_fixture.h"
#include "particle_tree_ctrl.h"
#include "start_stop_particle_system.h"
#include "ui/model.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/vyx_u.h"
#include "win/message_box.h"

using namespace VXMI;
using namespace VXMITEST;
using namespace VXMISC;

namespace
{

using CNodeType = CParticleTreeCtrl::CNodeType;

// Workspace w.pws: c.ps (not a shape: unloaded), a.ps (system "zeta"), b.ps (system "alpha").
class WsCommandsTest : public CParticleEditorTest
{
protected:
	// The files must exist before loadWorkspace runs, since the workspace loads its systems as it
	// opens; the pointers ws and tree are valid from then on.
	void SetUp() override
	{
		CParticleEditorTest::SetUp();
		open();
		writeText((Dir / "c.ps").string(), "not a shape");
		writePS("a.ps", "zeta");
		writePS("b.ps", "alpha");
		editor().loadWorkspace(writeWorkspace("w.pws", {"c.ps", "a.ps", "b.ps"}));
		ws = editor().getWorkspace();
		// Fatal assertions, as the tests would otherwise go on with a null workspace or with a
		// c.ps that loaded by mistake.
		ASSERT_TRUE(ws && ws->getNumNode() == 3);
		ASSERT_FALSE(ws->getNode(0)->isLoaded());
		tree = editor().getTree();
		editor().ShowWindow(SW_SHOW);
		// Drops the boxes shown while the workspace opened, so that the counts in each test start
		// from zero.
		Boxes.Calls.clear();
	}
	// The command on the item, selected first as the popup menus keep it.
	BOOL command(UINT id, HTREEITEM item)
	{
		// The return value tells whether the tree handled the command, which the tests compare
		// apart from the command's effect.
		tree->SelectItem(item);
		return tree->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
	}
	HTREEITEM root() const { return tree->GetRootItem(); }
	HTREEITEM itemOf(uint32 k) const { return tree->getTreeItem(ws->getNode(k)); }
	// The file names of the system items under the root, in order.
	std::vector<std::string> order() const
	{
		// Walks the tree rather than the workspace, so a tree that no longer follows its nodes
		// shows up as a wrong order. An item that isn't a particle system gives "?" instead of
		// being left out.
		std::vector<std::string> out;
		for (HTREEITEM i = tree->GetChildItem(root()); i; i = tree->GetNextSiblingItem(i))
		{
			CNodeType* nt = tree->getNodeType(i);
			out.push_back(nt && nt->Type == CNodeType::particleSystem ? nt->PS->getFilename() : "?");
		}
		return out;
	}
	// Zero-based place among the children of the item's parent: with c.ps, a.ps, b.ps under the
	// root, a.ps gives 1. It shows that a rebuilt item came back where it was.
	int siblingIndex(HTREEITEM item) const
	{
		int k = 0;
		for (HTREEITEM i = tree->GetChildItem(tree->GetParentItem(item)); i && i != item;
		     i = tree->GetNextSiblingItem(i))
			++k;
		return k;
	}
	bool bold(HTREEITEM item) const { return (tree->GetItemState(item, TVIS_BOLD) & TVIS_BOLD) != 0; }
	// Finds a node by file name without its folder; null once the system is removed, which the
	// removal tests rely on. The search compares case.
	CParticleWorkspace::CNode* node(const std::string& file) const
	{
		for (uint32 k = 0; k < ws->getNumNode(); ++k)
			if (ws->getNode(k)->getFilename() == file)
				return ws->getNode(k);
		return nullptr;
	}

	// Both are borrowed from the editor, which the base fixture holds; the tests don't delete
	// them.
	CParticleWorkspace* ws = nullptr;
	CParticleTreeCtrl* tree = nullptr;
};

TEST_F(WsCommandsTest, SetActiveMakesTheSystemBoldAndActiveInTheEditor)
{
	CParticleWorkspace::CNode* b = node("b.ps");
	EXPECT_TRUE(command(32976, tree->getTreeItem(b)));
	EXPECT_EQ(editor().getActiveNode(), b);
	// The editor and the start/stop dialog are asked separately, because both have to follow the
	// change.
	EXPECT_EQ(editor().getStartStopDlg()->getActiveNode(), b);
	EXPECT_TRUE(bold(tree->getTreeItem(b)));
	EXPECT_FALSE(bold(tree->getTreeItem(node("a.ps"))));
}

TEST_F(WsCommandsTest, RemoveAllAsksThenLeavesTheWorkspaceItemAlone)
{
	// With one answer queued per expected box, Cancel here must leave all three nodes.
	Boxes.Answers.push_back(VXWIN::IdCancel);
	EXPECT_TRUE(command(32981, root()));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Remove all particle systems from workspace ?");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Particle system editor");
	// Masks the type down to its button and icon bits, so other message box flags don't affect the
	// comparison.
	EXPECT_EQ(Boxes.Calls[0].Type & (VXWIN::MbButtonMask | VXWIN::MbIconMask),
	          VXWIN::MbOkCancel | VXWIN::MbIconQuestion);
	EXPECT_EQ(ws->getNumNode(), 3u);

	// Playback is started first, so that the Stopped state checked below has to come from the
	// removal.
	editor().getStartStopDlg()->start();
	Boxes.Answers.push_back(VXWIN::IdOk);
	EXPECT_TRUE(command(32981, root()));
	EXPECT_EQ(ws->getNumNode(), 0u);
	EXPECT_EQ(editor().getActiveNode(), nullptr);
	EXPECT_EQ(editor().getStartStopDlg()->getState(), CStartStopParticleSystem::Stopped);
	// The root stands for the workspace itself: it must outlive its systems, with no child left
	// and no second item beside it.
	ASSERT_NE(root(), nullptr);
	EXPECT_EQ(tree->getNodeType(root())->Type, CNodeType::workspace);
	EXPECT_EQ(tree->GetChildItem(root()), nullptr);
	EXPECT_EQ(tree->GetNextSiblingItem(root()), nullptr);
}

// A modified system leaves the workspace only once its edit is saved or let go: Cancel, or a save
// that fails, keeps it; Remove all asks about each modified system with a Cancel that keeps them all.
TEST_F(WsCommandsTest, RemovingModifiedSystemsAsksToSaveThemFirst)
{
	CParticleWorkspace::CNode* a = node("a.ps");
	CParticleWorkspace::CNode* b = node("b.ps");
	b->setModified(true);
	// The bytes before any command, compared later to prove that neither Cancel nor No wrote the
	// file.
	const std::string bytes = readText(b->getFullPath());
	Boxes.Answers = {IDCANCEL};
	command(32975, tree->getTreeItem(b));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "b.ps has been modified, save it ?");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Save file");
	EXPECT_EQ(Boxes.Calls[0].Type & VXWIN::MbButtonMask, UINT(MB_YESNOCANCEL));
	// Compares the pointer and not just the name: the same node has to stay, with its edit.
	ASSERT_EQ(node("b.ps"), b);
	EXPECT_TRUE(b->isModified());
	EXPECT_NE(tree->getTreeItem(b), nullptr);
	// Yes, the file's name taken by a folder: the failure is told and the system stays.
	std::filesystem::remove(b->getFullPath());
	// A folder at the file's path can't be opened for writing, so the save fails. Two boxes are
	// then expected: the question, then the error.
	std::filesystem::create_directories(b->getFullPath());
	Boxes.Calls.clear();
	Boxes.Answers = {IDYES};
	command(32975, tree->getTreeItem(b));
	EXPECT_EQ(Boxes.Calls.size(), 2u);
	ASSERT_EQ(node("b.ps"), b);
	EXPECT_TRUE(b->isModified());
	// Puts the file back with its first content, because the checks below compare it with bytes
	// again.
	std::filesystem::remove_all(b->getFullPath());
	writeText(b->getFullPath(), bytes);

	// Remove all: the question, then each modified system's, cancelled.
	a->setModified(true);
	// Two systems are modified but the handler must run once: the first Cancel ends the questions
	// and keeps both.
	int asked = 0;
	VXUI::scriptDialog(1138,
	                   [&](HWND d)
	                   {
		                   ++asked;
		                   VXUI::click(::GetDlgItem(d, 5));
	                   });
	Boxes.Calls.clear();
	// This answers the message box about removing all; the question for the modified system goes
	// through the scripted dialog instead.
	Boxes.Answers = {IDOK};
	command(32981, root());
	EXPECT_EQ(asked, 1);
	EXPECT_EQ(ws->getNumNode(), 3u);
	EXPECT_TRUE(a->isModified() && b->isModified());
	EXPECT_EQ(readText(b->getFullPath()), bytes);

	// No: let go, the system leaves the workspace, its file as it was.
	Boxes.Calls.clear();
	// The earlier Cancel and failed save left b modified, so the question is asked again here.
	Boxes.Answers = {IDNO};
	command(32975, tree->getTreeItem(b));
	EXPECT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(node("b.ps"), nullptr);
	EXPECT_EQ(readText((Dir / "b.ps").string()), bytes);
}

TEST_F(WsCommandsTest, SortsKeepTheActiveSystemBoldAndScrollToTheTop)
{
	CParticleWorkspace::CNode* a = node("a.ps");
	command(32976, tree->getTreeItem(a));
	// Asks the tree to show a.ps first, so that finding the root at the top afterwards is the work
	// of the sort.
	tree->SelectSetFirstVisible(tree->getTreeItem(a));

	// Loaded systems first by system name, then the others by file name.
	EXPECT_TRUE(command(32978, root()));
	// b.ps holds "alpha" and a.ps holds "zeta", so b.ps comes first although its file name is
	// later; c.ps has no loaded system and goes last.
	EXPECT_EQ(order(), (std::vector<std::string>{"b.ps", "a.ps", "c.ps"}));
	// The workspace's own nodes move too, not just the tree items, so a later save keeps the new
	// order.
	EXPECT_EQ(ws->getNode(0)->getFilename(), "b.ps");
	EXPECT_EQ(editor().getActiveNode(), a);
	EXPECT_TRUE(bold(tree->getTreeItem(a)));
	EXPECT_EQ(tree->GetFirstVisibleItem(), root());
	EXPECT_TRUE(tree->GetItemState(root(), TVIS_EXPANDED) & TVIS_EXPANDED);

	// By file name, loaded or not.
	EXPECT_TRUE(command(32977, root()));
	EXPECT_EQ(order(), (std::vector<std::string>{"a.ps", "b.ps", "c.ps"}));
	EXPECT_TRUE(bold(tree->getTreeItem(a)));
	EXPECT_FALSE(bold(tree->getTreeItem(node("b.ps"))));
}

TEST_F(WsCommandsTest, InsertingThreeWithTheSecondPresentShowsOneSkippableBoxAndLoadsTwo)
{
	writePS("x.ps", "x");
	writePS("y.ps", "y");
	// The editor and the tree are each told that nothing is active. With a system still active,
	// the insertion would have no reason to activate x.ps.
	editor().setActiveNode(nullptr);
	tree->setActiveNode(nullptr);
	// Collects one text per dialog opened, so its size also counts the dialogs.
	std::vector<std::string> texts;
	VXUI::scriptDialog(1143,
	                   [&](HWND d)
	                   {
		                   char buffer[512] = {};
		                   ::GetDlgItemTextA(d, 3401, buffer, sizeof(buffer));
		                   texts.push_back(buffer);
		                   VXUI::click(::GetDlgItem(d, IDOK));
	                   });
	// The name already present sits between two new ones, to show that the refusal of b.ps doesn't
	// stop y.ps.
	VXUI::scriptFileDialogFiles(Dir.string(), {"x.ps", "b.ps", "y.ps"});
	EXPECT_TRUE(command(32972, root()));

	ASSERT_EQ(texts.size(), 1u);
	EXPECT_EQ(texts[0], Dir.string() + "/b.ps: a particle system with this name is already present in the project.");
	// While files remain after the refused one, the skippable dialog takes the place of the plain
	// message box.
	EXPECT_TRUE(Boxes.Calls.empty());
	ASSERT_EQ(ws->getNumNode(), 5u);
	EXPECT_TRUE(node("x.ps")->isLoaded());
	EXPECT_TRUE(node("y.ps")->isLoaded());
	// New systems go after the existing ones, in the order they were picked: three nodes plus x.ps
	// and y.ps make five.
	EXPECT_EQ(order(), (std::vector<std::string>{"c.ps", "a.ps", "b.ps", "x.ps", "y.ps"}));
	// The first loaded one is active, since none was.
	EXPECT_EQ(editor().getActiveNode(), node("x.ps"));
	EXPECT_TRUE(bold(tree->getTreeItem(node("x.ps"))));
	EXPECT_TRUE(ws->isModified());
	// The insertion modified the workspace, so the root's text must have been refreshed to match
	// the caption computed now.
	EXPECT_EQ(std::string(tree->GetItemText(root())), tree->computeCaption(*ws));

	// Looks at the latest recorded dialog before the next insertion command opens another one.
	const VXUI::CFileDialogCall& call = VXUI::fileDialogCalls().back();
	EXPECT_FALSE(call.Save);
	EXPECT_TRUE(call.Flags & OFN_ALLOWMULTISELECT);
	EXPECT_TRUE(call.Flags & OFN_FILEMUSTEXIST);
	// A multiple selection returns the folder and all names in one buffer, so its size limits how
	// many files can be picked at once.
	EXPECT_EQ(call.BufferSize, 65535u);
	ASSERT_FALSE(call.Filters.empty());
	EXPECT_EQ(call.Filters[0].first, "Vyx Particle systems (*.ps)");

	// The last path present: a plain box with its file name.
	VXUI::scriptFileDialogFiles(Dir.string(), {"y.ps"});
	EXPECT_TRUE(command(32972, root()));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "y.ps: a particle system with this name is already present in the project.");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
	EXPECT_EQ(ws->getNumNode(), 5u);
}

TEST_F(WsCommandsTest, CreatingANewSystemWritesAnEmptyOneUnlessTheNameIsPresent)
{
	auto script = [this](const std::string& name)
	{
		// The name is captured by value, since the handler runs when the dialog opens, after
		// script has returned and its temporary argument is gone.
		VXUI::scriptDialog(1139,
		                   [this, name](HWND d)
		                   {
			                   VXUI::typeText(::GetDlgItem(d, 3396), Dir.string());
			                   VXUI::typeText(::GetDlgItem(d, 3400), name);
			                   VXUI::click(::GetDlgItem(d, IDOK));
		                   });
	};
	// A name already in the workspace: the dialog is accepted, then the command refuses and adds
	// no node.
	script("a.ps");
	EXPECT_TRUE(command(32973, root()));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "a.ps: a particle system with this name is already present in the project.");
	EXPECT_EQ(ws->getNumNode(), 3u);

	script("new.ps");
	EXPECT_TRUE(command(32973, root()));
	ASSERT_EQ(ws->getNumNode(), 4u);
	CParticleWorkspace::CNode* created = node("new.ps");
	ASSERT_TRUE(created && created->isLoaded());
	EXPECT_EQ(created->getPSPointer()->getNbProcess(), 0u);
	// The command has already written the file, so the new node has nothing left to save.
	EXPECT_FALSE(created->isModified());
	EXPECT_EQ(order().back(), "new.ps");
	// Written: it loads back.
	ASSERT_TRUE(std::filesystem::file_size(Dir / "new.ps") > 0);
	// Unloaded first, so that the system found afterwards comes from the file and not from memory.
	created->unload();
	EXPECT_TRUE(created->loadPS());
}

TEST_F(WsCommandsTest, ClearContentNoChangesNothingYesRebuildsTheItemInPlace)
{
	CParticleWorkspace::CNode* a = node("a.ps");
	command(32976, tree->getTreeItem(a));
	// Kept to tell the two outcomes apart: after No the node must still own this very item, after
	// Yes it may own another.
	HTREEITEM before = tree->getTreeItem(a);
	Boxes.Answers.push_back(VXWIN::IdNo);
	EXPECT_TRUE(command(32803, before));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Clear content ?");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Particle editor");
	EXPECT_EQ(tree->getTreeItem(a), before);
	EXPECT_EQ(a->getPSPointer()->getNbProcess(), 1u);
	EXPECT_FALSE(a->isModified());

	// Set by hand so that clearing has a stale mark to remove.
	a->setAutoCountStale(true);
	Boxes.Answers.push_back(VXWIN::IdYes);
	// The old handle is still good here because No left the item in place; afterwards the item is
	// fetched from the node again.
	EXPECT_TRUE(command(32803, before));
	EXPECT_EQ(a->getPSPointer()->getNbProcess(), 0u);
	EXPECT_TRUE(a->isModified());
	EXPECT_FALSE(a->isAutoCountStale());
	HTREEITEM rebuilt = tree->getTreeItem(a);
	ASSERT_NE(rebuilt, nullptr);
	// Place 1 is between c.ps and b.ps: the item is put back where it stood, not added at the end.
	EXPECT_EQ(siblingIndex(rebuilt), 1);
	EXPECT_EQ(tree->GetChildItem(rebuilt), nullptr);
	EXPECT_EQ(order(), (std::vector<std::string>{"c.ps", "a.ps", "b.ps"}));
	// Active again, and its page shown.
	EXPECT_EQ(editor().getActiveNode(), a);
	EXPECT_TRUE(bold(rebuilt));
	EXPECT_NE(editor().getRightPane(), nullptr);
}

TEST_F(WsCommandsTest, SaveAsRefusesAStaleAutoCountAndOtherwiseWritesTheChosenFile)
{
	CParticleWorkspace::CNode* a = node("a.ps");
	a->getPSPointer()->setAutoCountFlag(true);
	a->setAutoCountStale(true);
	// Recorded dialogs add up over time, so the test compares with the count at this point instead
	// of with zero.
	const size_t dialogs = VXUI::fileDialogCalls().size();
	EXPECT_TRUE(command(32982, tree->getTreeItem(a)));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	// rfind with position 0 tests how the text begins; the rest of the message is left free.
	EXPECT_EQ(Boxes.Calls[0].Text.rfind("a.ps uses auto count feature, and it has been modified.", 0), 0u);
	EXPECT_EQ(Boxes.Calls[0].Caption, "WARNING");
	EXPECT_EQ(VXUI::fileDialogCalls().size(), dialogs);

	// "&Save" writes the node's own file.
	a->getPSPointer()->setName("renamed");
	a->setModified(true);
	// The stale mark is still set, yet this command writes the file: the refusal above belongs to
	// saving under another name.
	EXPECT_TRUE(command(32808, tree->getTreeItem(a)));
	EXPECT_FALSE(a->isModified());
	{
		// Reads the file through a second workspace, as the first already holds a node named a.ps
		// and its in-memory system would prove nothing. The block ends that workspace before the
		// test goes on.
		CParticleWorkspace other;
		other.init(Viewer.get(), (Dir / "saved.pws").string(), nullptr, nullptr);
		CParticleWorkspace::CNode* saved = other.addNode((Dir / "a.ps").string());
		ASSERT_TRUE(saved && saved->loadPS());
		EXPECT_EQ(saved->getPSPointer()->getName(), "renamed");
	}

	// Auto count itself stays on; lifting the stale mark is enough for the command to go ahead.
	a->setAutoCountStale(false);
	const std::string copy = (Dir / "copy.ps").string();
	VXUI::scriptFileDialog(copy);
	EXPECT_TRUE(command(32982, tree->getTreeItem(a)));
	ASSERT_EQ(VXUI::fileDialogCalls().size(), dialogs + 1);
	const VXUI::CFileDialogCall& call = VXUI::fileDialogCalls().back();
	EXPECT_TRUE(call.Save);
	EXPECT_EQ(call.InitialFile, "a.ps");
	EXPECT_TRUE(call.Flags & OFN_OVERWRITEPROMPT);
	ASSERT_TRUE(std::filesystem::exists(copy));
	// Read back as a system of the same name.
	CParticleWorkspace other;
	other.init(Viewer.get(), (Dir / "other.pws").string(), nullptr, nullptr);
	CParticleWorkspace::CNode* back = other.addNode(copy);
	ASSERT_TRUE(back && back->loadPS());
	EXPECT_EQ(back->getPSPointer()->getName(), "renamed");
}

TEST_F(WsCommandsTest, ReloadKeepsTheItemUntilTheFileLoadsThenRebuildsItInPlace)
{
	CParticleWorkspace::CNode* c = node("c.ps");
	HTREEITEM before = tree->getTreeItem(c);
	EXPECT_TRUE(command(32974, before));
	EXPECT_FALSE(c->isLoaded());
	EXPECT_EQ(tree->getTreeItem(c), before);
	// The failed load is reported in one box, and the node keeps both its item and its place.
	EXPECT_EQ(Boxes.Calls.size(), 1u);

	// Replaces the unreadable text with a real system under the same name, so the same command now
	// succeeds.
	writePS("c.ps", "gamma");
	EXPECT_TRUE(command(32974, before));
	ASSERT_TRUE(c->isLoaded());
	HTREEITEM rebuilt = tree->getTreeItem(c);
	ASSERT_NE(rebuilt, nullptr);
	EXPECT_EQ(siblingIndex(rebuilt), 0);
	// The item now has children, as it shows a loaded system.
	EXPECT_NE(tree->GetChildItem(rebuilt), nullptr);
	EXPECT_EQ(order(), (std::vector<std::string>{"c.ps", "a.ps", "b.ps"}));
}

TEST_F(WsCommandsTest, MergeAddsTheSystemsOfAFileOrReportsWhyNot)
{
	CParticleWorkspace::CNode* a = node("a.ps");
	// Remembers the scene's shape bank and, below, its number of models; every outcome of the
	// merge has to leave both as they were.
	VX3D::CShapeBank* sceneBank = VX3D::CVYXU::Scene->getShapeBank();
	VX3D::CTransform* sceneRoot = VX3D::CVYXU::Scene->getRoot();
	ASSERT_TRUE(sceneRoot);
	// The scene's models: the merge's instance never stays.
	const uint32 models = sceneRoot->hrcGetNumChildren();
	struct CCase
	{
		std::string File;
		// The expected return value of the command: the strip is the one case that shows its error
		// and still returns FALSE.
		BOOL Handled;
		std::string Text; // empty: the stream's own text
	};
	const CCase refused[] = {
	    {writeStrip(Dir, "strip.shape"), FALSE, "Couldn't instanciate ps, bad shape type ?"},
	    {(Dir / "c.ps").string(), TRUE, ""},
	    // Its shape reads, its system does not: refused as it loads, so that no instance of it
	    // stays in the scene to fail the next frame.
	    {writeParticleSystem(Dir, "damaged.ps", true), TRUE, ""},
	};
	for (const CCase& c : refused)
	{
		SCOPED_TRACE(c.File);
		Boxes.Calls.clear();
		VXUI::scriptFileDialog(c.File);
		EXPECT_EQ(command(32864, tree->getTreeItem(a)), c.Handled);
		ASSERT_EQ(Boxes.Calls.size(), 1u);
		EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
		// For these cases the wording comes from the stream code, so the test just asks for some
		// text.
		if (c.Text.empty())
		{
			EXPECT_FALSE(Boxes.Calls[0].Text.empty());
		}
		else
		{
			EXPECT_EQ(Boxes.Calls[0].Text, c.Text);
		}
		EXPECT_EQ(a->getPSPointer()->getNbProcess(), 1u);
		EXPECT_FALSE(a->isModified());
		EXPECT_EQ(VX3D::CVYXU::Scene->getShapeBank(), sceneBank);
		EXPECT_EQ(sceneRoot->hrcGetNumChildren(), models);
		// An instance of a damaged system left in the scene would throw here, at the next frame.
		EXPECT_NO_THROW(VX3D::CVYXU::Scene->render());
	}

	// Merged: the located of b.ps joins, the item is rebuilt in place and selected.
	Boxes.Calls.clear();
	command(32976, tree->getTreeItem(a));
	VXUI::scriptFileDialog((Dir / "b.ps").string());
	EXPECT_TRUE(command(32864, tree->getTreeItem(a)));
	EXPECT_TRUE(Boxes.Calls.empty());
	// One located of its own plus the one from b.ps.
	EXPECT_EQ(a->getPSPointer()->getNbProcess(), 2u);
	EXPECT_TRUE(a->isModified());
	HTREEITEM rebuilt = tree->getTreeItem(a);
	EXPECT_EQ(siblingIndex(rebuilt), 1);
	EXPECT_EQ(tree->GetSelectedItem(), rebuilt);
	EXPECT_TRUE(bold(rebuilt));
	EXPECT_EQ(editor().getActiveNode(), a);
	EXPECT_EQ(VX3D::CVYXU::Scene->getShapeBank(), sceneBank);
	EXPECT_EQ(sceneRoot->hrcGetNumChildren(), models);

	// Cancelled: nothing.
	VXUI::scriptFileDialog(std::nullopt);
	EXPECT_TRUE(command(32864, tree->getTreeItem(a)));
	EXPECT_EQ(a->getPSPointer()->getNbProcess(), 2u);

	// A system that must end refuses groups that live forever, and stays as it was.
	Boxes.Answers.push_back(VXWIN::IdYes);
	command(32803, tree->getTreeItem(a));
	a->getPSPointer()->setBypassMaxNumIntegrationSteps(true);
	// Read back because the rest of this case means nothing unless the flag was accepted.
	ASSERT_TRUE(a->getPSPointer()->getBypassMaxNumIntegrationSteps());
	// Clearing the content marked the node modified; reset, so that a later mark could only come
	// from the refused merge.
	a->setModified(false);
	Boxes.Calls.clear();
	VXUI::scriptFileDialog((Dir / "b.ps").string());
	EXPECT_TRUE(command(32864, tree->getTreeItem(a)));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text.rfind("Can't perform operation : the system is flagged with 'No max nb steps'", 0),
	          0u);
	EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
	EXPECT_EQ(a->getPSPointer()->getNbProcess(), 0u);
	EXPECT_FALSE(a->isModified());
	EXPECT_EQ(VX3D::CVYXU::Scene->getShapeBank(), sceneBank);
	EXPECT_EQ(sceneRoot->hrcGetNumChildren(), models);
}

} // namespace

// The particle editor's window: loading and saving workspaces and their systems with their
// messages, the layout, the box of the active system and what the viewer keeps of it.
#include <functional>

#include "particle_editor_fixture.h"

#include "driver_null.h"
#include "particle_tree_ctrl.h"
#include "widget_fixture.h"
#include "particle_pages.h"
#include "located_properties.h"
#include "direction_attr.h"
#include "start_stop_particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "win/message_box.h"
#include "frame_delay_dlg.h"
#include "ps_wrapper.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>

using namespace VXMI;
using namespace VXMITEST;
using namespace VXMISC;

namespace
{

class ParticleDlgTest : public CParticleEditorTest
{
protected:
	void SetUp() override
	{
		CParticleEditorTest::SetUp();
		open();
		// Open, as the user has it.
		editor().ShowWindow(SW_SHOW);
	}
	void command(UINT id) { ::SendMessageA(editor().m_hWnd, WM_COMMAND, id, 0); }
	std::string status() { return editor().getStatusBar().GetPaneText(0).str(); }
	HWND tree() { return editor().getTree()->m_hWnd; }
	std::vector<std::string> captions()
	{
		std::vector<std::string> out;
		for (HTREEITEM root : VXUI::treeRoots(tree()))
		{
			const VXUI::CTreeItemState item = *VXUI::treeItem(tree(), root);
			out.push_back(item.Text);
			for (HTREEITEM child : item.Children)
				out.push_back(VXUI::treeItem(tree(), child)->Text);
		}
		return out;
	}
	// Three systems loaded and modified.
	CParticleWorkspace& loadThree()
	{
		writePS("a.ps", "a");
		writePS("b.ps", "b");
		writePS("c.ps", "c");
		editor().loadWorkspace(writeWorkspace("w.pws", {"a.ps", "b.ps", "c.ps"}));
		CParticleWorkspace& ws = *editor().getWorkspace();
		for (uint32 k = 0; k < 3; ++k)
			ws.getNode(k)->setModified(true);
		return ws;
	}
	// The node's file cannot be written: its name is taken by a folder.
	void blockSave(CParticleWorkspace::CNode& node)
	{
		std::filesystem::remove(node.getFullPath());
		std::filesystem::create_directories(node.getFullPath());
	}
};

} // namespace

TEST_F(ParticleDlgTest, LoadReportsTheFirstFailureOnceAndActivatesTheFirstLoadedSystem)
{
	writePS("a.ps", "a");
	writePS("d.ps", "d");
	const std::string pws = writeWorkspace("w.pws", {"a.ps", "b.ps", "c.ps", "d.ps"});
	int skippable = 0;
	std::string text;
	VXUI::scriptDialog(1143,
	                   [&](HWND d)
	                   {
		                   ++skippable;
		                   char buffer[512];
		                   ::GetWindowTextA(::GetDlgItem(d, 3401), buffer, sizeof buffer);
		                   text = buffer;
		                   VXUI::click(::GetDlgItem(d, 3400));
		                   VXUI::click(::GetDlgItem(d, IDOK));
	                   });
	VXUI::scriptFileDialog(pws);
	command(32969);
	ASSERT_FALSE(VXUI::fileDialogCalls().empty());
	EXPECT_EQ(VXUI::fileDialogCalls().back().DefaultExt, ".pws");
	EXPECT_EQ(skippable, 1);
	EXPECT_NE(text.find("b.ps' not opened: No such file or directory"), std::string::npos) << text;
	CParticleWorkspace* ws = editor().getWorkspace();
	ASSERT_TRUE(ws);
	EXPECT_EQ(ws->getFilename(), pws);
	EXPECT_TRUE(ws->getNode(0)->isLoaded());
	EXPECT_FALSE(ws->getNode(1)->isLoaded());
	EXPECT_TRUE(ws->getNode(3)->isLoaded());
	EXPECT_EQ(editor().getActiveNode(), ws->getNode(0));
	EXPECT_EQ(editor().getStartStopDlg()->getActiveNode(), ws->getNode(0));
	EXPECT_EQ(status(), "Ready.");
	EXPECT_EQ(captions(), (std::vector<std::string>{"w.pws", "a - a.ps", "b.ps", "c.ps", "d - d.ps"}));
	EXPECT_TRUE(Boxes.Calls.empty());

	// A shape of another kind reads "Couldn't instanciate ps, bad shape type ?"; when nothing
	// loads there is no active system, and the workspace is open all the same.
	writeStrip(Dir, "s.ps");
	skippable = 0;
	VXUI::scriptDialog(1143,
	                   [&](HWND d)
	                   {
		                   ++skippable;
		                   char buffer[512];
		                   ::GetWindowTextA(::GetDlgItem(d, 3401), buffer, sizeof buffer);
		                   text = buffer;
		                   VXUI::click(::GetDlgItem(d, IDOK));
	                   });
	editor().loadWorkspace(writeWorkspace("bad.pws", {"s.ps", "missing.ps"}));
	EXPECT_EQ(skippable, 2);
	ASSERT_TRUE(editor().getWorkspace());
	EXPECT_EQ(editor().getWorkspace()->getNumNode(), 2u);
	EXPECT_EQ(editor().getActiveNode(), nullptr);
	editor().loadWorkspace(writeWorkspace("bad2.pws", {"s.ps"}));
	EXPECT_EQ(text, "s.ps : Couldn't instanciate ps, bad shape type ?");

	// A damaged workspace file: its text in a box; the open workspace stays, and the damaged
	// file is not taken for an empty workspace that a save would write over it.
	Boxes.Calls.clear();
	writeText((Dir / "broken.pws").string(), "<PARTICLE_WORKSPACE>");
	editor().loadWorkspace((Dir / "broken.pws").string());
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
	EXPECT_NE(Boxes.Calls[0].Text.find("broken.pws"), std::string::npos) << Boxes.Calls[0].Text;
	EXPECT_EQ(status(), "Ready.");
	ASSERT_TRUE(editor().getWorkspace());
	EXPECT_EQ(editor().getWorkspace()->getFilename(), (Dir / "bad2.pws").string());
	EXPECT_EQ(editor().getWorkspace()->getNumNode(), 1u);
	EXPECT_EQ(captions(), (std::vector<std::string>{"bad2.pws", "s.ps"}));
	command(32970);
	EXPECT_EQ(readText((Dir / "broken.pws").string()), "<PARTICLE_WORKSPACE>");
}

TEST_F(ParticleDlgTest, SaveAllAsksToGoOnAfterAFailureAndStopsOnNo)
{
	CParticleWorkspace& ws = loadThree();
	blockSave(*ws.getNode(1));
	Boxes.Answers = {IDNO};
	command(32971);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	const std::string& text = Boxes.Calls[0].Text;
	ASSERT_GE(text.size(), 24u);
	EXPECT_EQ(text.substr(text.size() - 24), ".\nSave remaining files ?");
	EXPECT_EQ(
	    text.rfind("Failed to open file for write! Cannot write '" + ws.getNode(1)->getFullPath() + "': Is a directory",
	               0),
	    0u)
	    << text;
	EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
	EXPECT_EQ(Boxes.Calls[0].Type & VXWIN::MbButtonMask, UINT(MB_YESNO));
	EXPECT_FALSE(ws.getNode(0)->isModified());
	EXPECT_TRUE(ws.getNode(1)->isModified());
	EXPECT_TRUE(ws.getNode(2)->isModified());
	EXPECT_EQ(status(), "Ready.");

	// Yes goes on; the last one failing shows its text alone.
	std::filesystem::remove(ws.getNode(1)->getFullPath());
	blockSave(*ws.getNode(2));
	Boxes.Calls.clear();
	command(32971);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text.find("Save remaining"), std::string::npos);
	EXPECT_EQ(Boxes.Calls[0].Type & VXWIN::MbButtonMask, UINT(MB_OK));
	EXPECT_FALSE(ws.getNode(1)->isModified());
	EXPECT_TRUE(ws.getNode(2)->isModified());
	std::filesystem::remove(ws.getNode(2)->getFullPath());
	editor().closeWorkspace();
}

TEST_F(ParticleDlgTest, SaveAsksPerFileUntilSaveAllOrSaveNone)
{
	struct Case
	{
		std::vector<int> Buttons; // pushed in the successive questions
		std::vector<bool> Modified;
		int Questions;
	};
	const Case cases[] = {
	    {{3}, {false, false, false}, 1},
	    {{2}, {true, true, true}, 1},
	    {{4, 1, 4}, {true, false, true}, 3},
	};
	for (const Case& c : cases)
	{
		CParticleWorkspace& ws = loadThree();
		size_t asked = 0;
		std::string text;
		VXUI::scriptDialog(1138,
		                   [&](HWND d)
		                   {
			                   char buffer[256];
			                   ::GetWindowTextA(::GetDlgItem(d, 3399), buffer, sizeof buffer);
			                   if (asked == 0)
				                   text = buffer;
			                   VXUI::click(::GetDlgItem(d, c.Buttons[std::min(asked, c.Buttons.size() - 1)]));
			                   ++asked;
		                   });
		command(32970);
		EXPECT_EQ(int(asked), c.Questions);
		EXPECT_EQ(text, "a.ps has been modified, save it ?");
		for (uint32 k = 0; k < 3; ++k)
			EXPECT_EQ(ws.getNode(k)->isModified(), c.Modified[k]) << k;
		// The structure was saved first.
		EXPECT_FALSE(ws.isModified());
		for (uint32 k = 0; k < 3; ++k)
			ws.getNode(k)->setModified(false);
	}
}

// Closing the viewer, "Yes" to saving a modified system whose file cannot be replaced: the box
// gives the cause and keeps the file as it was, the viewer stays open with the edit.
TEST_F(ParticleDlgTest, AFailedSaveAtCloseKeepsTheViewerOpenWithTheEdit)
{
	writePS("a.ps", "a");
	editor().loadWorkspace(writeWorkspace("w.pws", {"a.ps"}));
	CParticleWorkspace::CNode& node = *editor().getWorkspace()->getNode(0);
	node.setModified(true);
	const std::string path = node.getFullPath();
	std::filesystem::remove(path);
	const int Yes = 1, No = 4;
	std::vector<int> buttons;
	int asked = 0;
	VXUI::scriptDialog(1138,
	                   [&](HWND d)
	                   {
		                   VXUI::click(::GetDlgItem(d, buttons[std::min(size_t(asked), buttons.size() - 1)]));
		                   ++asked;
	                   });
	{
		CRefusedReplace refused(path);
		buttons = {Yes};
		EXPECT_FALSE(Viewer->mayClose());
		EXPECT_EQ(asked, 1);
		EXPECT_TRUE(std::filesystem::exists(path + ".tmp0"));
		ASSERT_EQ(Boxes.Calls.size(), 1u);
		EXPECT_EQ(Boxes.Calls[0].Text, "Rename Error from the file '" + path + ".tmp0' to the file '" + path +
		                                   "': " + std::strerror(EISDIR));
		EXPECT_TRUE(node.isModified());

		// Escape in the view asks the same, and the loop goes on until the user lets the edit go.
		buttons = {Yes, No};
		asked = 0;
		EXPECT_EQ(escapeAfterFrames(2), 3);
		EXPECT_EQ(asked, 2);
		EXPECT_TRUE(node.isModified());
	}
	// The close agreed, the editor's end asks nothing more.
	closeViewer();
	EXPECT_EQ(asked, 2);
	EXPECT_FALSE(std::filesystem::exists(path));
}

// Load and Create replace the workspace only once its edit is saved or let go: a save that
// fails keeps it open, as a close does, and the next Load asks again.
TEST_F(ParticleDlgTest, AFailedSaveBeforeLoadOrCreateKeepsTheWorkspaceWithTheEdit)
{
	writePS("a.ps", "a");
	const std::string first = writeWorkspace("w.pws", {"a.ps"}), other = writeWorkspace("other.pws", {});
	editor().loadWorkspace(first);
	CParticleWorkspace::CNode* node = editor().getWorkspace()->getNode(0);
	node->setModified(true);
	blockSave(*node);
	const int Yes = 1, No = 4;
	int answer = Yes, asked = 0;
	VXUI::scriptDialog(1138,
	                   [&](HWND d)
	                   {
		                   ++asked;
		                   VXUI::click(::GetDlgItem(d, answer));
	                   });
	int named = 0;
	VXUI::scriptDialog(1139,
	                   [&](HWND d)
	                   {
		                   ++named;
		                   VXUI::click(::GetDlgItem(d, IDCANCEL));
	                   });
	for (UINT cmd : {32969u, 32968u})
	{
		SCOPED_TRACE(cmd);
		asked = 0;
		Boxes.Calls.clear();
		const size_t dialogs = VXUI::fileDialogCalls().size();
		command(cmd);
		EXPECT_EQ(asked, 1);
		EXPECT_FALSE(Boxes.Calls.empty());
		// No file was asked for, the workspace and its edit stay.
		EXPECT_EQ(VXUI::fileDialogCalls().size(), dialogs);
		EXPECT_EQ(named, 0);
		ASSERT_TRUE(editor().getWorkspace());
		EXPECT_EQ(editor().getWorkspace()->getFilename(), first);
		EXPECT_EQ(editor().getWorkspace()->getNode(0), node);
		EXPECT_TRUE(node->isModified());
	}
	// Let go when asked again: the other workspace is loaded.
	answer = No;
	asked = 0;
	VXUI::scriptFileDialog(other);
	command(32969);
	EXPECT_EQ(asked, 1);
	ASSERT_TRUE(editor().getWorkspace());
	EXPECT_EQ(editor().getWorkspace()->getFilename(), other);
}

// Closing the viewer, Load and Create offer Cancel at each question about unsaved work: cancelled
// (the Cancel button or Escape), nothing is saved or let go and the workspace stays open.
TEST_F(ParticleDlgTest, CancelAtAQuestionKeepsTheWorkspaceAndItsEdit)
{
	writePS("a.ps", "a");
	const std::string pws = writeWorkspace("w.pws", {"a.ps"});
	editor().loadWorkspace(pws);
	CParticleWorkspace* ws = editor().getWorkspace();
	CParticleWorkspace::CNode& node = *ws->getNode(0);
	const std::string system = readText(node.getFullPath());
	const int Cancel = 5, Escape = 0;
	int button = Cancel, asked = 0;
	bool offered = false;
	VXUI::scriptDialog(1138,
	                   [&](HWND d)
	                   {
		                   ++asked;
		                   offered = VXUI::state(::GetDlgItem(d, Cancel)).Visible;
		                   if (button != Escape)
			                   VXUI::click(::GetDlgItem(d, button));
		                   else
			                   VXUI::pressEscape(d);
	                   });
	VXUI::scriptDialog(1139, [](HWND d) { VXUI::click(::GetDlgItem(d, IDCANCEL)); });
	const std::pair<const char*, std::function<void()>> asks[] = {
	    {"close", [&] { EXPECT_FALSE(Viewer->mayClose()); }},
	    {"load", [&] { command(32969); }},
	    {"create", [&] { command(32968); }},
	};
	for (const auto& [what, ask] : asks)
		for (int b : {Cancel, Escape})
		{
			SCOPED_TRACE(std::string(what) + (b == Cancel ? ", Cancel" : ", Escape"));
			// The structure's question first, cancelled.
			ws->setName("renamed");
			node.setModified(true);
			Boxes.Calls.clear();
			Boxes.Answers = {IDCANCEL};
			asked = 0;
			const size_t dialogs = VXUI::fileDialogCalls().size();
			ask();
			ASSERT_EQ(Boxes.Calls.size(), 1u);
			EXPECT_EQ(Boxes.Calls[0].Text,
			          "Particle workspace structure has been modified, would you like to save it ?");
			EXPECT_EQ(Boxes.Calls[0].Type & VXWIN::MbButtonMask, UINT(MB_YESNOCANCEL));
			EXPECT_EQ(asked, 0);
			// The structure let go, the system's question, cancelled.
			Boxes.Calls.clear();
			Boxes.Answers = {IDNO};
			button = b;
			ask();
			EXPECT_EQ(asked, 1);
			EXPECT_TRUE(offered);
			EXPECT_EQ(VXUI::fileDialogCalls().size(), dialogs);
			ASSERT_EQ(editor().getWorkspace(), ws);
			EXPECT_TRUE(node.isModified());
			EXPECT_EQ(readText(node.getFullPath()), system);
			EXPECT_EQ(readText(pws).find("renamed"), std::string::npos);
		}
	// The Save command's question offers no Cancel: Escape there saves none.
	asked = 0;
	button = Escape;
	command(32970);
	EXPECT_EQ(asked, 1);
	EXPECT_FALSE(offered);
	EXPECT_TRUE(node.isModified());
	// Save none at the close lets the edit go.
	button = 2;
	Boxes.Answers = {IDNO};
	ws->setName("renamed");
	EXPECT_TRUE(Viewer->mayClose());
	EXPECT_EQ(readText(node.getFullPath()), system);
}

TEST_F(ParticleDlgTest, ClosingAsksOnlyAboutWhatChanged)
{
	editor().loadWorkspace(writeWorkspace("w.pws", {}));
	editor().checkModifiedWorkspace();
	EXPECT_TRUE(Boxes.Calls.empty());
	editor().getWorkspace()->setName("renamed");
	Boxes.Answers = {IDYES};
	editor().checkModifiedWorkspace();
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Particle workspace structure has been modified, would you like to save it ?");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Particle editor");
	EXPECT_FALSE(editor().getWorkspace()->isModified());
	EXPECT_NE(readText((Dir / "w.pws").string()).find("renamed"), std::string::npos);
	EXPECT_EQ(captions(), std::vector<std::string>{"renamed - w.pws"});
}

TEST_F(ParticleDlgTest, CreateMakesAndOpensAnEmptyWorkspace)
{
	editor().loadWorkspace(writeWorkspace("w.pws", {}));
	// Cancelled: the workspace stays, nothing is said.
	VXUI::scriptDialog(1139, [](HWND d) { VXUI::click(::GetDlgItem(d, IDCANCEL)); });
	command(32968);
	EXPECT_TRUE(Boxes.Calls.empty());
	EXPECT_EQ(editor().getWorkspace()->getFilename(), (Dir / "w.pws").string());

	VXUI::scriptDialog(1139,
	                   [this](HWND d)
	                   {
		                   VXUI::typeText(::GetDlgItem(d, 3396), Dir.string());
		                   VXUI::typeText(::GetDlgItem(d, 3400), "fresh");
		                   VXUI::click(::GetDlgItem(d, IDOK));
	                   });
	command(32968);
	ASSERT_TRUE(editor().getWorkspace());
	EXPECT_EQ(editor().getWorkspace()->getFilename(), (Dir / "fresh.pws").string());
	EXPECT_FALSE(editor().getWorkspace()->isModified());
	CParticleWorkspace back;
	back.init(Viewer.get(), (Dir / "fresh.pws").string(), nullptr, nullptr);
	EXPECT_NO_THROW(back.load());
	EXPECT_EQ(captions(), std::vector<std::string>{"fresh.pws"});
}

TEST_F(ParticleDlgTest, RightPaneSetsTheMinimumSize)
{
	HWND window = editor().m_hWnd;
	auto* pane = new CWnd;
	ASSERT_TRUE(pane->Create("STATIC", "", WS_CHILD, CRect(0, 0, 200, 300), &editor(), 1));
	editor().setRightPane(pane);
	// Tall enough for the pane between the tree's top and the status line, inside the frame.
	RECT r, client;
	::GetWindowRect(window, &r);
	::GetClientRect(window, &client);
	const int frame = int((r.bottom - r.top) - client.bottom);
	EXPECT_EQ(editor().getMinimumSize().cx, 350);
	EXPECT_EQ(editor().getMinimumSize().cy, 300 + 10 + 20 + frame);
	VXUI::resizeWindow(window, 10, 10);
	::GetWindowRect(window, &r);
	EXPECT_EQ(r.right - r.left, 350);
	EXPECT_EQ(r.bottom - r.top, 330 + frame);
	::GetClientRect(window, &client);
	EXPECT_GE(client.bottom - 20, 10 + 300);
	// The tree leaves room for the pane on its right.
	RECT t;
	::GetWindowRect(tree(), &t);
	EXPECT_LE(t.right - t.left, 350 - 210);
	editor().setRightPane(nullptr);
	EXPECT_EQ(editor().getMinimumSize().cx, 150);
}

// The tree keeps room for the texts of the rows it shows beside the page (the deepest row's
// indent and the widest text): after a load, a rename, and a row the user opens.
TEST_F(ParticleDlgTest, TheTreeKeepsRoomForTheNamesOfItsShownRows)
{
	writePS("fountain.ps", "fountain");
	editor().loadWorkspace(writeWorkspace("demo.pws", {"fountain.ps"}));
	CTreeCtrl& control = *editor().getTree();
	auto dispatch = []
	{
		MSG msg;
		while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
			::DispatchMessageA(&msg);
	};
	auto expectRoom = [&]
	{
		dispatch();
		int deepest = 0, widest = 0;
		std::function<void(HTREEITEM)> visit = [&](HTREEITEM item)
		{
			CRect text;
			if (!control.GetItemRect(item, &text, TRUE))
				return;
			deepest = std::max<int>(deepest, text.left);
			widest = std::max<int>(widest, text.Width());
			const std::vector<HTREEITEM> children = VXUI::treeItem(tree(), item)->Children;
			for (HTREEITEM child : children)
				visit(child);
		};
		for (HTREEITEM root : VXUI::treeRoots(tree()))
			visit(root);
		RECT shown{};
		::GetClientRect(tree(), &shown);
		EXPECT_GE(shown.right, deepest + widest);
	};
	const HTREEITEM system = VXUI::treeItem(tree(), VXUI::treeRoots(tree()).at(0))->Children.at(0);
	const HTREEITEM located = VXUI::treeItem(tree(), system)->Children.at(0);
	const HTREEITEM emitter = VXUI::treeItem(tree(), located)->Children.at(0);
	ASSERT_TRUE(VXUI::selectTreeItem(tree(), emitter));
	{
		SCOPED_TRACE("loaded, an emitter chosen");
		expectRoom();
	}
	ASSERT_TRUE(VXUI::editTreeLabel(tree(), emitter, std::string("the emitter of the fountain's drops")));
	{
		SCOPED_TRACE("renamed");
		expectRoom();
	}
	ASSERT_TRUE(VXUI::expandTreeItem(tree(), system, false));
	VXUI::resizeWindow(editor().m_hWnd, 10, 10);
	ASSERT_TRUE(VXUI::expandTreeItem(tree(), system, true));
	{
		SCOPED_TRACE("opened again");
		expectRoom();
	}
	editor().getWorkspace()->getNode(0)->setModified(false);
}

TEST_F(ParticleDlgTest, ActiveSystemBoxesGrowFromAReset)
{
	writePS("a.ps", "a", 2);
	editor().loadWorkspace(writeWorkspace("w.pws", {"a.ps"}));
	CParticleWorkspace::CNode* node = editor().getActiveNode();
	ASSERT_TRUE(node);
	VX3D::CParticleSystem* ps = node->getPSPointer();
	ps->setAutoComputeBBox(false);
	CAABBox small;
	small.setCenter(CVector(0, 0, 0));
	small.setHalfSize(CVector(1, 1, 1));
	ps->setPrecomputedBBox(small);

	VX3D::CDriverNull drv;
	ASSERT_TRUE(drv.setDisplay(0, VX3D::CDisplayMode(64, 64, 32, true, false, 0, -1), true, true));
	VX3D::IDriver* viewerDriver = VX3D::CVYXU::Driver;
	VX3D::CVYXU::Driver = &drv;
	auto frame = [&]
	{
		drv.clearLogs();
		editor().goPostRender();
		std::vector<CRGBA> colours;
		for (const auto& d : drv.getDraws())
			colours.push_back(d.Material.Color);
		return colours;
	};
	const CRGBA red(255, 0, 0, 255), blue(0, 0, 255, 255), white(255, 255, 255, 255);
	// Without auto box: the system's own box, red since it does not compute it itself.
	EXPECT_EQ(frame(), std::vector<CRGBA>{red});
	editor().setAutoBBox(true);
	editor().resetAutoBBox();
	EXPECT_EQ(frame(), std::vector<CRGBA>{red});
	EXPECT_EQ(frame(), (std::vector<CRGBA>{blue, red}));
	// The box grows from where the particles are, not from the box the system keeps.
	auto* located = dynamic_cast<VX3D::CPSLocated*>(ps->getProcess(0));
	ASSERT_TRUE(located);
	located->newElement(CVector(5, -3, 2), CVector(0, 0, 0));
	frame();
	EXPECT_TRUE(ps->getPrecomputedBBox().include(CVector(5, -3, 2)));
	EXPECT_TRUE(ps->getPrecomputedBBox().include(CVector(1, 0, 0)));
	// "Display bbox" off: nothing drawn, the user matrix still follows the viewer's.
	::CheckDlgButton(editor().getStartStopDlg()->m_hWnd, 1152, BST_UNCHECKED);
	Viewer->getFXUserMatrix().setPos(CVector(1, 2, 3));
	EXPECT_TRUE(frame().empty());
	EXPECT_EQ(node->getPSModel()->getUserMatrix().getPos(), CVector(1, 2, 3));
	::CheckDlgButton(editor().getStartStopDlg()->m_hWnd, 1152, BST_CHECKED);
	editor().setAutoBBox(false);
	ps->setAutoComputeBBox(true);
	EXPECT_EQ(frame(), std::vector<CRGBA>{white});
	VX3D::CVYXU::Driver = viewerDriver;
	Viewer->getFXUserMatrix() = CMatrix();
}

TEST_F(ParticleDlgTest, LockedFrameDelayFollowsTheActiveNode)
{
	writePS("a.ps", "a", 2);
	editor().loadWorkspace(writeWorkspace("w.pws", {"a.ps"}));
	CParticleWorkspace::CNode* node = editor().getActiveNode();
	ASSERT_TRUE(node);
	node->getPSPointer()->setAccurateIntegrationParams(0.05f, 4, false, true);
	node->getPSPointer()->setBypassMaxNumIntegrationSteps(false);
	CChooseFrameDelay& delay = *Viewer->_ChooseFrameDelayDlg;
	delay.lockToParticleSystem(true);
	delay.goPreRender();
	EXPECT_EQ(Viewer->getFrameDelay(), 200);
	// No active node: the last delay stays.
	editor().setActiveNode(nullptr);
	node->getPSPointer()->setAccurateIntegrationParams(0.03f, 2, false, true);
	delay.goPreRender();
	EXPECT_EQ(Viewer->getFrameDelay(), 200);
	editor().setActiveNode(node);
	delay.goPreRender();
	EXPECT_EQ(Viewer->getFrameDelay(), 58);
	delay.lockToParticleSystem(false);
	EXPECT_EQ(Viewer->getFrameDelay(), 0);
}

TEST_F(ParticleDlgTest, StickingInMoveFXGoesBackToTheCamera)
{
	writePS("a.ps");
	editor().loadWorkspace(writeWorkspace("w.pws", {"a.ps"}));
	VX3D::CSkeletonModel* skel = loadSkeleton();
	ASSERT_TRUE(skel);
	frame().setMoveMode(4);
	CParticleWorkspace::CNode* node = editor().getActiveNode();
	editor().stickPSToSkeleton(node, skel, 1, "body.skel", "hand");
	EXPECT_EQ(frame().MoveMode, 0);
	EXPECT_TRUE(editor().isActiveSystemStuckToBone());
	// The tree's caption tells the link.
	EXPECT_EQ(captions()[1], "(L) fire - a.ps");
	editor().unstickPSFromSkeleton(node);
	EXPECT_FALSE(editor().isActiveSystemStuckToBone());
}

TEST_F(ParticleDlgTest, ViewFilenamesTogglesTheCaptionsAndItsCheck)
{
	writePS("a.ps");
	editor().loadWorkspace(writeWorkspace("w.pws", {"a.ps"}));
	command(32980);
	EXPECT_EQ(captions(), (std::vector<std::string>{"", "fire"}));
	auto items = VXUI::menuItems(::GetSubMenu(::GetMenu(editor().m_hWnd), 1));
	ASSERT_EQ(items.size(), 1u);
	EXPECT_FALSE(items[0].Checked);
	command(32980);
	items = VXUI::menuItems(::GetSubMenu(::GetMenu(editor().m_hWnd), 1));
	EXPECT_TRUE(items[0].Checked);
	EXPECT_EQ(captions(), (std::vector<std::string>{"w.pws", "fire - a.ps"}));
	// A modified system is starred.
	editor().getWorkspace()->getNode(0)->setModified(true);
	EXPECT_EQ(captions()[1], "* fire - a.ps");
	editor().getWorkspace()->getNode(0)->setModified(false);
}

TEST_F(ParticleDlgTest, StateFileKeepsTheWorkspaceAndThePlaceIsSavedOnClose)
{
	writePS("a.ps");
	const std::string pws = writeWorkspace("w.pws", {"a.ps"});
	editor().loadWorkspace(pws);
	const std::string state = (Dir / "state.micgf").string();
	Boxes.Answers = {IDYES};
	Viewer->saveStateFile(state);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Would you like to include information about the current particle workspace ?");
	editor().closeWorkspace();
	EXPECT_EQ(editor().getWorkspace(), nullptr);
	Viewer->loadStateFile(state);
	ASSERT_TRUE(editor().getWorkspace());
	EXPECT_EQ(editor().getWorkspace()->getFilename(), pws);
	EXPECT_TRUE(editor().getActiveNode());

	closeViewer();
	const std::string key = registryPath("particle_dlg");
	for (const char* name : {"Left", "Right", "Top", "Bottom"})
		EXPECT_NE(dword(key, name), 0xDEADBEEFu) << name;
}

TEST_F(ParticleDlgTest, SavingAStaleAutoCountSystemWarnsFirst)
{
	writePS("a.ps");
	editor().loadWorkspace(writeWorkspace("w.pws", {"a.ps"}));
	CParticleWorkspace::CNode* node = editor().getActiveNode();
	ASSERT_TRUE(node);
	node->getPSPointer()->setAutoCountFlag(true);
	editor().getStartStopDlg()->markAutoCountStale(node, true);
	EXPECT_TRUE(node->isAutoCountStale());
	EXPECT_TRUE(node->isModified());
	EXPECT_TRUE(editor().savePS(editor(), *node, false));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text.rfind("a.ps uses auto count feature, and it has been modified. You should run", 0),
	          0u)
	    << Boxes.Calls[0].Text;
	EXPECT_EQ(Boxes.Calls[0].Caption, "WARNING");
	EXPECT_FALSE(node->isModified());
	EXPECT_EQ(status(), node->getFullPath() + " saved.");
	// Not stale: saved without a word.
	editor().getStartStopDlg()->markAutoCountStale(node, false);
	Boxes.Calls.clear();
	EXPECT_TRUE(editor().savePS(editor(), *node, false));
	EXPECT_TRUE(Boxes.Calls.empty());
}

// A texture found this run only (its folder added by the chooser) is named at save, in the status
// line and the log, and copied beside the file only when the user says so; one beside the file, or
// on the configuration's search paths, is not named.
TEST_F(ParticleDlgTest, SavingNamesTexturesFoundThisRunOnlyAndCopiesThemWhenAsked)
{
	writePS("a.ps", "a");
	editor().loadWorkspace(writeWorkspace("w.pws", {"a.ps"}));
	CParticleWorkspace::CNode& node = *editor().getWorkspace()->getNode(0);
	auto* located = static_cast<VX3D::CPSLocated*>(node.getPSPointer()->getProcess(0));
	auto* face = new VX3D::CPSFaceLookAt;
	ASSERT_TRUE(located->bind(face));
	face->setTexture(new VX3D::CTextureFile("far.tga"));
	std::filesystem::create_directories(Dir / "elsewhere");
	std::ofstream(Dir / "elsewhere" / "far.tga", std::ios::binary) << "far pixels";
	CPath::addSearchPath((Dir / "elsewhere").string(), false, true);

	// Not copied when the user says No.
	Boxes.Answers.push_back(VXWIN::IdNo);
	ASSERT_TRUE(editor().savePS(*editor().getTree(), node, false));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_NE(Boxes.Calls[0].Text.find("far.tga"), std::string::npos) << Boxes.Calls[0].Text;
	EXPECT_NE(Boxes.Calls[0].Text.find("a.ps"), std::string::npos);
	EXPECT_EQ(Boxes.Calls[0].Type & VXWIN::MbDefButtonMask, VXWIN::MbDefButton2); // No unless asked
	EXPECT_NE(status().find("far.tga"), std::string::npos) << status();
	EXPECT_FALSE(std::filesystem::exists(Dir / "far.tga"));
	EXPECT_TRUE(std::filesystem::exists(Dir / "a.ps"));

	// Copied beside it on Yes; then saving asks no more.
	Boxes.Calls.clear();
	Boxes.Answers.push_back(VXWIN::IdYes);
	ASSERT_TRUE(editor().savePS(*editor().getTree(), node, false));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(readText((Dir / "far.tga").string()), "far pixels");
	Boxes.Calls.clear();
	ASSERT_TRUE(editor().savePS(*editor().getTree(), node, false));
	EXPECT_TRUE(Boxes.Calls.empty());
}

// A copy of a workspace without the texture its system names: once loaded, one box owned by the
// editor names it; the status line says "Ready." as ever.
TEST_F(ParticleDlgTest, LoadingNamesTheTexturesFoundNowhereInOneBox)
{
	std::unique_ptr<VX3D::CParticleSystem> ps(makeSystem("a", 0));
	auto* located = static_cast<VX3D::CPSLocated*>(ps->getProcess(0));
	auto* face = new VX3D::CPSFaceLookAt;
	ASSERT_TRUE(located->bind(face));
	face->setTexture(new VX3D::CTextureFile("spark.tga"));
	ASSERT_TRUE(located->bind(new VX3D::CPSMesh("rock.shape")));
	VX3D::CParticleSystemShape shape;
	shape.buildFromPS(*ps);
	for (const char* folder : {"copy", "with"})
	{
		std::filesystem::create_directories(Dir / folder);
		writeShape(&shape, (Dir / folder / "a.ps").string());
	}
	std::ofstream(Dir / "with" / "spark.tga", std::ios::binary) << "spark";
	std::ofstream(Dir / "with" / "rock.shape", std::ios::binary) << "rock";
	auto workspace = [&](const char* folder)
	{
		const std::string path = (Dir / folder / "w.pws").string();
		VXMI::CParticleWorkspace ws;
		ws.init(Viewer.get(), path, nullptr, nullptr);
		ws.addNode((Dir / folder / "a.ps").string());
		ws.save();
		return path;
	};

	editor().loadWorkspace(workspace("copy"));
	ASSERT_GE(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Caption, "Textures");
	EXPECT_NE(Boxes.Calls[0].Text.find("a.ps: spark.tga"), std::string::npos) << Boxes.Calls[0].Text;
	EXPECT_EQ(Boxes.Calls[0].Owner, static_cast<void*>(editor().m_hWnd));
	// Its mesh particle's shape, drawn as the dummy mesh, in a box of its own.
	ASSERT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_EQ(Boxes.Calls[1].Caption, "Shapes");
	EXPECT_EQ(Boxes.Calls[1].Text,
	          "Mesh shapes not found beside their systems nor on the search paths:\na.ps: rock.shape");
	EXPECT_EQ(Boxes.Calls[1].Owner, static_cast<void*>(editor().m_hWnd));
	EXPECT_EQ(status(), "Ready.");
	ASSERT_TRUE(editor().getWorkspace()->getNode(0)->isLoaded());

	// The one beside its texture: nothing to tell.
	Boxes.Calls.clear();
	editor().loadWorkspace(workspace("with"));
	EXPECT_TRUE(Boxes.Calls.empty());
}

// Escape hides the editor and its playback window, and closes the windows its pages opened.
TEST_F(ParticleDlgTest, EscapeTakesTheEditorsOtherWindowsWithIt)
{
	writePS("a.ps", "a");
	editor().loadWorkspace(writeWorkspace("w.pws", {"a.ps"}));
	frame().runCommand(editor().WindowCommand);
	ASSERT_TRUE(::IsWindowVisible(editor().m_hWnd));
	CParticleWorkspace::CNode* node = editor().getWorkspace()->getNode(0);
	auto* located = static_cast<VX3D::CPSLocated*>(node->getPSPointer()->getProcess(0));
	CWnd* page = createLocatedPage(node, located, &editor());
	ASSERT_TRUE(page);
	editor().setRightPane(page);
	class CClosed : public IPopupNotify
	{
	public:
		int Closed = 0;
		void childPopupClosed(CWnd* child) override
		{
			++Closed;
			child->DestroyWindow();
		}
	} notify;
	VXMITEST::CValueWrapper<VXMISC::CVector> direction(VXMISC::CVector(1, 0, 0));
	CDirectionEdit picker(&direction);
	picker.init(&notify, page);
	ASSERT_TRUE(::IsWindowVisible(picker.m_hWnd));
	EXPECT_EQ(VXUI::dialogKey(editor().m_hWnd, VK_ESCAPE), VXUI::CDialogKey::Dialog);
	EXPECT_FALSE(::IsWindowVisible(editor().m_hWnd));
	EXPECT_FALSE(::IsWindowVisible(editor().getStartStopDlg()->m_hWnd));
	EXPECT_EQ(notify.Closed, 1);
	EXPECT_FALSE(picker.m_hWnd && ::IsWindowVisible(picker.m_hWnd));
}

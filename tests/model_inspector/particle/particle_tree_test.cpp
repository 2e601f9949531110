// The particle editor's workspace tree: its items, captions, pages, label edits, the name
// counters, and the commands of its popup menus.
#include "particle_editor_fixture.h"

#include <optional>

#include "lb_extern_id_dlg.h"
#include "edit_ps_light.h"
#include "edit_ps_sound.h"
#include "emitter_dlg.h"
#include "located_bindable_dlg.h"
#include "located_properties.h"
#include "located_target_dlg.h"
#include "particle_system_edit.h"
#include "particle_pages.h"
#include "particle_tree_ctrl.h"
#include "ps_mover_dlg.h"
#include "start_stop_particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/ps_dot.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/3d/ps_light.h"
#include "vyx/3d/ps_mover.h"
#include "vyx/3d/ps_sound.h"
#include "vyx/3d/ps_zone.h"

using namespace VXMI;
using namespace VXMITEST;
using namespace VXMISC;
using namespace VX3D;

namespace
{

using NT = CParticleTreeCtrl::CNodeType;

// Drives the particle editor's workspace tree through its real window and checks the tree, the
// particle data and the editor's right pane against each other. A test calls load() to write
// system files and a workspace and have the editor load them, finds rows with itemOf(), and then
// acts by selection, menu command, click or key. The helpers hold no state of their own: they ask
// the editor for its current tree and workspace at each call. Item handles are the exception,
// since a rebuild of the tree replaces them, so they have to be looked up again after one.
class ParticleTreeTest : public CParticleEditorTest
{
protected:
	void SetUp() override
	{
		CParticleEditorTest::SetUp();
		open();
		editor().ShowWindow(SW_SHOW);
	}
	CParticleTreeCtrl& tree() { return *editor().getTree(); }
	HWND treeWnd() { return tree().m_hWnd; }
	// Systems a.ps ("fire", count particles), and b.ps ("smoke", 2) when two are asked.
	CParticleWorkspace& load(uint32 count = 3, bool two = false)
	{
		// The system files are written before the workspace that lists them, as loadWorkspace() at
		// the end reads what is on disk. Node 0 is then a.ps and node 1, when asked for, b.ps.
		writePS("a.ps", "fire", count);
		std::vector<std::string> files = {"a.ps"};
		if (two)
		{
			writePS("b.ps", "smoke", 2);
			files.push_back("b.ps");
		}
		editor().loadWorkspace(writeWorkspace("w.pws", files));
		return *editor().getWorkspace();
	}
	// Looked up in the editor's workspace at each call, so after a second loadWorkspace() the same
	// call gives the new workspace's node.
	CParticleWorkspace::CNode& node(uint32 k = 0) { return *editor().getWorkspace()->getNode(k); }
	// k picks the system, not the located: the result is that system's first process. The cast is
	// unchecked, so the node must be loaded and still hold a process.
	CPSLocated* located(uint32 k = 0) { return static_cast<CPSLocated*>(node(k).getPSPointer()->getProcess(0)); }
	NT* record(HTREEITEM item) { return tree().getNodeType(item); }
	// The item of an element (a node, located or bound object), or of an instance.
	HTREEITEM itemOf(const void* element, std::optional<uint32> instance = std::nullopt)
	{
		// A linear search by address. Loc is compared whatever the kind of the record, so nodes
		// and bound objects are found through the same pointer as locateds. An instance carries
		// the Loc of its located, which is why the kind is tested too: itemOf(loc) passes over the
		// instance rows, and itemOf(loc, 1) passes over the located's own row and instance 0.
		for (const auto& [nt, item] : tree().getNodeTypes())
			if ((nt->Type == NT::locatedInstance) == instance.has_value() && nt->Loc == element &&
			    (!instance || nt->LocatedInstanceIndex == *instance))
				return item;
		// No row shows the element. Callers that go on to use the handle must know the element is
		// in the tree.
		return nullptr;
	}
	// Returns a copy of the handles, so a loop over it is not disturbed by later changes to the
	// tree, but it does not follow them either.
	std::vector<HTREEITEM> children(HTREEITEM item) { return VXUI::treeItem(treeWnd(), item)->Children; }
	std::string text(HTREEITEM item) { return VXUI::treeItem(treeWnd(), item)->Text; }
	// Every item, depth first: indentation, text and image.
	std::vector<std::string> lines()
	{
		std::vector<std::string> out;
		// A std::function, not a plain auto lambda, because the body calls itself by name.
		std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth)
		{
			const VXUI::CTreeItemState s = *VXUI::treeItem(treeWnd(), item);
			// Two spaces per level, so a located under its system under the root, at depth 2,
			// reads "    loc #7" when its image is 7.
			out.push_back(std::string(size_t(depth) * 2, ' ') + s.Text + " #" + std::to_string(s.Image));
			for (HTREEITEM c : s.Children)
				walk(c, depth + 1);
		};
		for (HTREEITEM root : VXUI::treeRoots(treeWnd()))
			walk(root, 0);
		return out;
	}
	// The instance indices under a located item, in item order.
	std::vector<uint32> instances(HTREEITEM locItem)
	{
		std::vector<uint32> out;
		// Bound objects are children of the same row, so they are filtered out by kind. The index
		// is read from the record and not counted here, which lets a test notice stale or repeated
		// numbers.
		for (HTREEITEM c : children(locItem))
			if (record(c)->Type == NT::locatedInstance)
				out.push_back(record(c)->LocatedInstanceIndex);
		return out;
	}
	// ASSERT_TRUE returns from the function it stands in and so needs a void one; a failed
	// selection is reported, but the calling helper or test still goes on.
	void select(HTREEITEM item) { ASSERT_TRUE(VXUI::selectTreeItem(treeWnd(), item)); }
	// A command of the popup of the selected item, as the menu sends it to the tree.
	void command(UINT id) { ::SendMessageA(treeWnd(), WM_COMMAND, id, 0); }
	// The command carries no item, so the selection made first is what decides its target.
	// SendMessage returns after the handler has run, and the results can be checked on the next
	// line.
	void commandOn(HTREEITEM item, UINT id)
	{
		select(item);
		command(id);
	}
	// A right click on the item's row; the user picks choice (0: nothing).
	void rightClick(HTREEITEM item, UINT choice = 0)
	{
		// A tree control gives no rectangle for a row inside a collapsed parent. Just the direct
		// parent is opened here, so the levels above it must already be open.
		if (HTREEITEM parent = VXUI::treeItem(treeWnd(), item)->Parent)
			tree().Expand(parent, TVE_EXPAND);
		RECT r;
		// FALSE asks for the whole row and not the text alone, so the click below, 4 pixels from
		// the left edge, need not fall on the label.
		ASSERT_TRUE(tree().GetItemRect(item, &r, FALSE));
		// The choice is set before the click, because the menu opens and is answered while the
		// click is being handled.
		VXUI::scriptPopupChoice(choice);
		VXUI::rightClick(treeWnd(), POINT{r.left + 4, r.top + 2});
	}
	// The class of the right pane's page; none is "".
	std::string pageClass()
	{
		CWnd* pane = editor().getRightPane();
		if (!pane)
			return "";
		// The first match wins, so a page class that derives from another one in this chain has to
		// be tested ahead of its base.
		if (dynamic_cast<CLocatedProperties*>(pane))
			return "CLocatedProperties";
		if (dynamic_cast<CParticleSystemEdit*>(pane))
			return "CParticleSystemEdit";
		if (dynamic_cast<CEmitterDlg*>(pane))
			return "CEmitterDlg";
		if (dynamic_cast<CLocatedTargetDlg*>(pane))
			return "CLocatedTargetDlg";
		if (dynamic_cast<CEditPSSound*>(pane))
			return "CEditPSSound";
		if (dynamic_cast<CEditPSLight*>(pane))
			return "CEditPSLight";
		if (dynamic_cast<CLocatedBindableDialog*>(pane))
			return "CLocatedBindableDialog";
		if (dynamic_cast<CPSMoverDlg*>(pane))
			return "CPSMoverDlg";
		// A pane of a class not listed above, kept apart from "" so that an unexpected page cannot
		// pass for an empty pane.
		return "?";
	}
	// The bound objects of the test, bound through the located's menu.
	// (Bound objects are ordered by priority, not by age: the new one is the last item of its kind.)
	CPSLocatedBindable* bindOn(CPSLocated* loc, UINT id)
	{
		commandOn(itemOf(loc), id);
		CPSLocatedBindable* last = nullptr;
		// Keeps overwriting last, so the lowest bound object row remains, or null if there is
		// none. A test that depends on the kind it got checks it with a dynamic_cast.
		for (HTREEITEM c : children(itemOf(loc)))
			if (record(c)->Type == NT::locatedBindable)
				last = record(c)->Bind;
		return last;
	}
};

TEST_F(ParticleTreeTest, TreeListsSystemsLocatedsBoundObjectsThenInstancesAndKeepsItsLookupsInStep)
{
	CParticleWorkspace& ws = load(3, true);
	// Unloaded before the rebuild, so that b.ps is listed by its file name alone, with image 10
	// and no children, while a.ps shows its whole subtree.
	ws.getNode(1)->unload();
	tree().buildTreeFromWorkspace(ws);
	const std::string emitter = located()->getBoundObject(0)->getName();
	EXPECT_EQ(lines(), (std::vector<std::string>{tree().computeCaption(ws) + " #9", "  fire - a.ps #6", "    loc #7",
	                                             "      " + emitter + " #2", "      instance #8", "      instance #8",
	                                             "      instance #8", "  b.ps #10"}));
	HTREEITEM locItem = itemOf(located());
	EXPECT_EQ(instances(locItem), (std::vector<uint32>{0, 1, 2}));
	// Every item has one record and the tables find it.
	EXPECT_EQ(tree().getNodeTypes().size(), size_t(tree().GetCount()));
	// Equal counts alone could hide a record that points to the wrong row, so the lookup is
	// followed in both directions, from record to item and back.
	for (const auto& [nt, item] : tree().getNodeTypes())
	{
		EXPECT_EQ(tree().getTreeItem(nt), item);
		EXPECT_EQ(record(item), nt);
	}
	// The owner is the system above the row, however deep: an instance two levels down gives its
	// node. The workspace row has no system above it, and a null record is accepted; both give
	// null.
	EXPECT_EQ(tree().getOwnerNode(record(itemOf(located(), 0))), &node(0));
	EXPECT_EQ(tree().getOwnerNode(record(tree().GetRootItem())), nullptr);
	EXPECT_EQ(tree().getOwnerNode(nullptr), nullptr);

	// Index 1 takes away the row of instance 1 and those after it, so of 0, 1, 2 just 0 is left.
	// The call below with index 0 clears the rest.
	tree().suppressLocatedInstanceNbItem(node(0), 1);
	EXPECT_EQ(instances(locItem), (std::vector<uint32>{0}));
	tree().suppressLocatedInstanceNbItem(node(0), 0);
	// Only rows were taken away above, not particles: with one added to the three of the file, the
	// rebuild lists four, numbered 0 to 3.
	located()->newElement(CVector(5, 0, 0));
	tree().rebuildLocatedInstance(node(0));
	EXPECT_EQ(instances(locItem), (std::vector<uint32>{0, 1, 2, 3}));
	EXPECT_EQ(tree().getNodeTypes().size(), size_t(tree().GetCount()));

	// Removing a row takes its descendants along, and their records must leave the lookup tables
	// too, or the counts below would differ.
	tree().removeTreePart(tree().getTreeItem(&node(0)));
	EXPECT_EQ(tree().getTreeItem(&node(0)), nullptr);
	EXPECT_EQ(tree().getNodeTypes().size(), size_t(tree().GetCount()));
	// Images are used by index, and the highest seen in this test is 10, for the unloaded system,
	// so the list needs 11 of them.
	EXPECT_EQ(tree().getImageList().GetImageCount(), 11);
}

TEST_F(ParticleTreeTest, CaptionsFollowNameModifiedTriggerAnimationSkeletonAndFileNameFlag)
{
	load();
	// Needed by the last case, which sticks the system to a bone to get its "(L)" prefix.
	CSkeletonModel* skel = loadSkeleton();
	ASSERT_NE(skel, nullptr);
	struct Case
	{
		bool fileNames, modified;
		const char* name;
		const char* trigger;
		bool stuck;
		const char* caption;
	};
	// The parts come in a fixed order: "(L)", the trigger animation in brackets, "*" for modified,
	// the name, then the file name after a dash. Without a name the dash goes as well, leaving
	// "a.ps".
	const Case cases[] = {
	    {true, false, "fire", "", false, "fire - a.ps"},
	    {false, false, "fire", "", false, "fire"},
	    {false, true, "fire", "", false, "* fire"},
	    {true, false, "", "", false, "a.ps"},
	    {true, true, "fire", "walk", false, "(walk) * fire - a.ps"},
	    {true, true, "fire", "walk", true, "(L) (walk) * fire - a.ps"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.caption);
		tree().setViewFilenameFlag(c.fileNames);
		node().getPSPointer()->setName(c.name);
		node().setTriggerAnim(c.trigger);
		// Each case sets its attachment either way, so no case depends on what the one before it
		// left behind.
		if (c.stuck)
			editor().stickPSToSkeleton(&node(), skel, 0, "body", "root");
		else
			editor().unstickPSFromSkeleton(&node());
		// Set to the opposite first, so that the second call is a real change even when the flag
		// already had the wanted value.
		node().setModified(!c.modified);
		node().setModified(c.modified); // the callback refreshes the caption
		EXPECT_EQ(text(tree().getTreeItem(&node())), c.caption);
	}
	// Unloaded, with file names hidden: empty but for the prefixes.
	editor().unstickPSFromSkeleton(&node());
	node().setTriggerAnim("");
	node().unload();
	// An unloaded system has just its file name to show, so with the flag off nothing is left. The
	// last table case left a trigger, an attachment and the modified flag; the first two are
	// undone above, and the expected caption has no "*" either.
	tree().setViewFilenameFlag(true);
	tree().setViewFilenameFlag(false);
	EXPECT_EQ(text(tree().getTreeItem(&node())), "");
}

TEST_F(ParticleTreeTest, SelectingEachKindInstallsThePageOfItsRowAndSetsTheEditedElementOnlyForInstances)
{
	CParticleWorkspace& ws = load(2, true);
	CPSLocated* loc = located();
	CPSLocatedBindable* emitter = loc->getBoundObject(0);
	// One bound object of each kind is made next to the emitter of the file, as the page depends
	// on the kind. The dynamic_casts below confirm which kind each command gave.
	CPSLocatedBindable* gravity = bindOn(loc, 32786);
	CPSLocatedBindable* plane = bindOn(loc, 32788);
	CPSLocatedBindable* sound = bindOn(loc, 32857);
	CPSLocatedBindable* light = bindOn(loc, 32957);
	CPSLocatedBindable* dot = bindOn(loc, 32773);
	ASSERT_TRUE(dynamic_cast<CPSGravity*>(gravity) && dynamic_cast<CPSZonePlane*>(plane) &&
	            dynamic_cast<CPSSound*>(sound) && dynamic_cast<CPSLight*>(light) && dynamic_cast<CPSDot*>(dot));
	ws.getNode(1)->unload();
	// The rebuild makes new rows, so the handles in the table below are taken after it. The object
	// pointers stay good, because they belong to the system and not to the tree.
	tree().buildTreeFromWorkspace(ws);
	// A bound object's image is its type.
	const std::pair<CPSLocatedBindable*, int> images[] = {{gravity, 0}, {dot, 1},   {emitter, 2},
	                                                      {light, 3},   {plane, 4}, {sound, 5}};
	for (auto [object, image] : images)
		EXPECT_EQ(VXUI::treeItem(treeWnd(), itemOf(object))->Image, image);
	struct Case
	{
		HTREEITEM item;
		const char* page;
		const void* object;
	};
	// The unloaded system and the workspace row expect "", an empty pane; each of the two follows
	// a row with a page, so the old page has to be removed for them to pass.
	const Case cases[] = {
	    {itemOf(loc), "CLocatedProperties", loc},
	    {tree().getTreeItem(&node(0)), "CParticleSystemEdit", &node(0)},
	    {tree().getTreeItem(&node(1)), "", nullptr},
	    {itemOf(emitter), "CEmitterDlg", emitter},
	    {itemOf(gravity), "CLocatedTargetDlg", gravity},
	    {itemOf(plane), "CLocatedTargetDlg", plane},
	    {itemOf(sound), "CEditPSSound", sound},
	    {itemOf(light), "CEditPSLight", light},
	    {itemOf(dot), "CLocatedBindableDialog", dot},
	    {itemOf(loc, 1), "CPSMoverDlg", loc},
	    {tree().GetRootItem(), "", nullptr},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.page);
		ASSERT_NE(c.item, nullptr);
		select(c.item);
		const std::string got = pageClass();
		EXPECT_EQ(got, c.page);
	}
	// An instance sets the system's edited element; the next selection clears it.
	CPSLocated* edited = nullptr;
	// Starts at a value other than the expected 1, so the check below proves that the call wrote
	// it.
	uint32 index = 7;
	CPSLocatedBindable* bd = nullptr;
	select(itemOf(loc, 1));
	node().getPSPointer()->getCurrentEditedElement(edited, index, bd);
	EXPECT_EQ(edited, loc);
	EXPECT_EQ(index, 1u);
	auto* mover = dynamic_cast<CPSMoverDlg*>(editor().getRightPane());
	ASSERT_NE(mover, nullptr);
	EXPECT_EQ(mover->getLocatedIndex(), 1u);
	// Moving from the instance to its own located is enough to clear the edited element, though
	// both rows stand for the same CPSLocated.
	select(itemOf(loc));
	node().getPSPointer()->getCurrentEditedElement(edited, index, bd);
	EXPECT_EQ(edited, nullptr);
}

TEST_F(ParticleTreeTest, LabelEditsRenameByKindAndNeverLetTheControlApplyTheText)
{
	CParticleWorkspace& ws = load(2, true);
	ws.getNode(1)->unload();
	tree().buildTreeFromWorkspace(ws);
	// Without file names a system's caption is its name and prefixes, so a rename can be compared
	// directly.
	tree().setViewFilenameFlag(false);
	CPSLocated* loc = located();
	CPSLocatedBindable* emitter = loc->getBoundObject(0);
	// typed without a value means the edit is cancelled. caption is the row's text afterwards,
	// name reads the name from the object itself, with "-" where there is none to compare, and
	// boxes is the number of message boxes expected.
	struct Case
	{
		const char* what;
		HTREEITEM item;
		std::optional<std::string> typed;
		std::string caption;
		std::function<std::string()> name;
		size_t boxes;
	};
	// The order matters: "cancelled" expects the "blaze" set by the row before it. The captions
	// show who wrote them: typing "my ws" gives "* my ws", with the mark of the modified
	// workspace, and an instance typed as "zzz" still reads "instance".
	const Case cases[] = {
	    {"workspace", tree().GetRootItem(), "my ws", "* my ws", [&] { return ws.getName(); }, 0},
	    {"loaded system", tree().getTreeItem(&node(0)), "blaze", "* blaze",
	     [&] { return node(0).getPSPointer()->getName(); }, 0},
	    {"cancelled", tree().getTreeItem(&node(0)), std::nullopt, "* blaze",
	     [&] { return node(0).getPSPointer()->getName(); }, 0},
	    {"unloaded system", tree().getTreeItem(&node(1)), "x", "", [] { return std::string("-"); }, 1},
	    {"located", itemOf(loc), "group", "group", [&] { return loc->getName(); }, 0},
	    {"bound object", itemOf(emitter), "jet", "jet", [&] { return emitter->getName(); }, 0},
	    {"instance", itemOf(loc, 0), "zzz", "instance", [] { return std::string("-"); }, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// Emptied for each case, so the count below belongs to this one edit.
		Boxes.Calls.clear();
		ASSERT_TRUE(VXUI::editTreeLabel(treeWnd(), c.item, c.typed));
		EXPECT_EQ(text(c.item), c.caption);
		const std::string name = c.name();
		if (name != "-")
		{
			// The cancelled edit has no typed text, so the name from the previous rename must
			// still be there.
			EXPECT_EQ(name, c.typed ? *c.typed : std::string("blaze"));
		}
		ASSERT_EQ(Boxes.Calls.size(), c.boxes);
		if (c.boxes)
		{
			EXPECT_EQ(Boxes.Calls[0].Text, "The particle system isn't loaded, can't change its name.");
			EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
		}
	}
	EXPECT_TRUE(node(0).isModified());
}

TEST_F(ParticleTreeTest, DoubleClickMakesALoadedSystemBoldAndActiveWithoutExpanding)
{
	CParticleWorkspace& ws = load(2, true);
	HTREEITEM a = tree().getTreeItem(&node(0));
	HTREEITEM b = tree().getTreeItem(&node(1));
	EXPECT_EQ(editor().getActiveNode(), &node(0));
	// Read before the double click, since a tree control by default opens or closes the row on
	// one; an unchanged state shows that this was held back.
	const UINT expanded = tree().GetItemState(b, TVIS_EXPANDED);
	ASSERT_TRUE(VXUI::doubleClickTreeItem(treeWnd(), b));
	EXPECT_EQ(editor().getActiveNode(), &node(1));
	EXPECT_EQ(tree().GetItemState(b, TVIS_BOLD), UINT(TVIS_BOLD));
	// The bold mark moves with the active system, so the former one must lose it.
	EXPECT_EQ(tree().GetItemState(a, TVIS_BOLD), 0u);
	EXPECT_EQ(tree().GetItemState(b, TVIS_EXPANDED), expanded);

	// An unloaded one only opens or closes.
	ws.getNode(0)->unload();
	tree().buildTreeFromWorkspace(ws);
	// The rebuild replaced the rows, so the active system is set again, giving the next check a
	// known start: node 1 is active and the unloaded node 0 must not take over.
	tree().setActiveNode(&node(1));
	ASSERT_TRUE(VXUI::doubleClickTreeItem(treeWnd(), tree().getTreeItem(&node(0))));
	EXPECT_EQ(editor().getActiveNode(), &node(1));
	// On a located, the default applies: it opens or closes.
	tree().buildTreeFromWorkspace(ws);
	HTREEITEM locItem = itemOf(located(1));
	// Compared for a difference, not for a fixed state, so the check holds whether the rebuilt row
	// starts open or closed.
	const UINT before = tree().GetItemState(locItem, TVIS_EXPANDED);
	ASSERT_TRUE(VXUI::doubleClickTreeItem(treeWnd(), locItem));
	EXPECT_NE(tree().GetItemState(locItem, TVIS_EXPANDED), before);
}

TEST_F(ParticleTreeTest, NewLocatedsAndBoundObjectsTakeTheNextCountOfTheirBaseNameInAnyWorkspace)
{
	load();
	// The counters are static and outlast a test, so "located 0" can be expected just when no
	// earlier test in the same process has used the name. Otherwise the first number is read back
	// and the later ones are checked relative to it.
	const bool fresh = !CParticleTreeCtrl::hasNameCounter("located");
	commandOn(tree().getTreeItem(&node()), 32804); // New located
	const std::string first = static_cast<CPSLocated*>(node().getPSPointer()->getProcess(1))->getName();
	ASSERT_EQ(first.rfind("located ", 0), 0u);
	if (fresh)
	{
		EXPECT_EQ(first, "located 0");
	}
	// "located " is 8 characters long, so the number starts at index 8: "located 12" gives 12.
	const int n = std::stoi(first.substr(8));
	EXPECT_TRUE(node().isModified());

	// Another workspace goes on counting.
	writePS("c.ps", "c", 1);
	editor().loadWorkspace(writeWorkspace("w2.pws", {"c.ps"}));
	commandOn(tree().getTreeItem(&node()), 2000); // Bind particle > Point, from the system menu
	// The file's own located and the new one: binding from the system menu makes a located to hold
	// the point, which uses up a count of each base name.
	ASSERT_EQ(node().getPSPointer()->getNbProcess(), 2u);
	auto* made = static_cast<CPSLocated*>(node().getPSPointer()->getProcess(1));
	EXPECT_EQ(made->getName(), "located " + std::to_string(n + 1));
	ASSERT_EQ(made->getNbBoundObjects(), 1u);
	// A default dot's name is the base, and the count follows it directly, so everything after
	// base.size() is the number.
	const std::string base = CPSDot().getName();
	const std::string dot1 = made->getBoundObject(0)->getName();
	ASSERT_EQ(dot1.rfind(base, 0), 0u);
	const int d = std::stoi(dot1.substr(base.size()));
	EXPECT_EQ(children(itemOf(made)).size(), 1u);
	EXPECT_EQ(text(children(itemOf(made))[0]), dot1);
	commandOn(itemOf(made), 32773); // Point, from the located menu
	ASSERT_EQ(made->getNbBoundObjects(), 2u);
	// The second dot takes d + 1 although it came from another menu, so both commands share one
	// counter.
	EXPECT_EQ(text(children(itemOf(made))[1]), base + std::to_string(d + 1));
}

// A system saved in another session holds the names this session's counts give again: a new
// located or bound object takes the next count its system does not hold.
TEST_F(ParticleTreeTest, NewLocatedsAndBoundObjectsSkipTheNamesTheirSystemHolds)
{
	load();
	// Asking for a name uses up its count. If the call gives "located 4", the next would be 5; the
	// file's located is renamed to "located 5", and the command has to pass over it and give
	// "located 6".
	const int n = std::stoi(CParticleTreeCtrl::nextLocatedName().substr(8)) + 1;
	located()->setName("located " + std::to_string(n));
	const std::string base = CPSDot().getName();
	// The same trick for a bound object. The taken name is put on the emitter of the first
	// located, while the new point goes into another one, so names are compared across the whole
	// system and whatever the object's kind.
	const int d = std::stoi(CParticleTreeCtrl::nextBindableName(base).substr(base.size())) + 1;
	located()->getBoundObject(0)->setName(base + std::to_string(d));
	commandOn(tree().getTreeItem(&node()), 32804); // New located
	ASSERT_EQ(node().getPSPointer()->getNbProcess(), 2u);
	auto* made = static_cast<CPSLocated*>(node().getPSPointer()->getProcess(1));
	EXPECT_EQ(made->getName(), "located " + std::to_string(n + 1));
	commandOn(itemOf(made), 32773); // Point, from the located menu
	ASSERT_EQ(made->getNbBoundObjects(), 1u);
	EXPECT_EQ(made->getBoundObject(0)->getName(), base + std::to_string(d + 1));
	EXPECT_EQ(text(children(itemOf(made))[0]), base + std::to_string(d + 1));
}

TEST_F(ParticleTreeTest, PopupMenusByKindCheckTheLevelOfDetailAndGreyCopyAndPasteWhileRunning)
{
	load(2);
	CPSLocated* loc = located();
	CPSLocatedBindable* emitter = loc->getBoundObject(0);
	// Set before the menu is opened, because the check marks are read from the object as the menu
	// is shown.
	emitter->setLOD(PSLod1Only);
	auto lastPopup = [] { return VXUI::popupCalls().back(); };
	// Finds an entry by command id and passes over submenu headings. An unknown id gives a default
	// state, not a failure.
	auto state = [](const VXUI::CPopupCall& call, UINT id)
	{
		for (const VXUI::CMenuItemState& s : call.States)
			if (s.Id == id && !s.Popup)
				return s;
		return VXUI::CMenuItemState{};
	};
	struct Case
	{
		HTREEITEM item;
		std::vector<std::string> items;
	};
	const Case cases[] = {
	    {itemOf(loc),
	     {"&Instanciate", "", "Bind &particle...", "Bind &force...", "Bind &zone...", "Bind &emitter...", "Bind &sound",
	      "Bind &light", "", "&Copy located", "&Paste bindable", "Delete"}},
	    {tree().getTreeItem(&node()),
	     {"Set as acti&ve particle system", "&Save", "Save as ...", "&Clear content", "&Remove from workspace",
	      "&Merge", "", "&New located", "&Paste located", "", "Bind &particle...", "Bind &force...", "Bind &zone...",
	      "Bind &emitter...", "Bind s&ound", "Bind &l&ight", "", "Force &ZBias"}},
	    {itemOf(emitter), {"&Copy bindable", "Delete", "", "All LOD", "Lod 1", "Lod 2", "", "extern ID"}},
	    {itemOf(loc, 0), {"&Delete"}},
	    {tree().GetRootItem(),
	     {"&Load", "&Save", "", "&Insert new particle system(s)", "&Create new particle system",
	      "Remove &all particle systems from workspace", "", "Sort by &filename", "Sort by &name"}},
	};
	// The rows are not selected beforehand: the right click itself must move the selection, as the
	// menu's commands act on the selected row.
	for (const Case& c : cases)
	{
		const size_t before = VXUI::popupCalls().size();
		rightClick(c.item);
		ASSERT_EQ(VXUI::popupCalls().size(), before + 1);
		EXPECT_EQ(lastPopup().Items, c.items);
		EXPECT_EQ(tree().GetSelectedItem(), c.item);
		EXPECT_EQ(lastPopup().Owner, treeWnd());
	}
	rightClick(itemOf(emitter));
	// The three ids are all levels, level 1 and level 2 in that order; the emitter was set to
	// level 1, so just the middle one may be checked.
	EXPECT_FALSE(state(lastPopup(), 32823).Checked);
	EXPECT_TRUE(state(lastPopup(), 32824).Checked);
	EXPECT_FALSE(state(lastPopup(), 32825).Checked);
	EXPECT_FALSE(state(lastPopup(), 32887).Grayed);

	// While the system runs, copy, paste and instanciate are greyed and cannot be picked.
	node().memorizeState();
	// The copy is picked in the script although it is greyed; the null copy below shows that the
	// pick had no effect.
	rightClick(itemOf(loc), 32885);
	for (UINT id : {32807u, 32885u, 32888u})
		EXPECT_TRUE(state(lastPopup(), id).Grayed) << id;
	EXPECT_EQ(tree().getLocatedCopy(), nullptr);
	rightClick(itemOf(emitter), 32887);
	EXPECT_TRUE(state(lastPopup(), 32887).Grayed);
	rightClick(tree().getTreeItem(&node()));
	EXPECT_TRUE(state(lastPopup(), 32889).Grayed);
	node().restoreState();
	// The located is asked for again after the restore, so the test does not rely on the pointer
	// taken before it. The same pick now works, as the entry is no longer greyed.
	rightClick(itemOf(located()), 32885);
	EXPECT_NE(tree().getLocatedCopy(), nullptr);

	// Unloaded systems have their own menu.
	node().unload();
	tree().buildTreeFromWorkspace(*editor().getWorkspace());
	rightClick(tree().getTreeItem(&node()));
	EXPECT_EQ(lastPopup().Items, (std::vector<std::string>{"Reload ps", "&Remove from workspace"}));
}

TEST_F(ParticleTreeTest, RightClickBesideTheItemsShowsNoMenuKeepsTheSelectionButClearsTheEditedElement)
{
	load(2);
	// Selecting an instance sets the edited element, confirmed by the assertion below; without it,
	// the null at the end would prove nothing.
	select(itemOf(located(), 1));
	CPSLocated* edited = nullptr;
	uint32 index = 0;
	CPSLocatedBindable* bd = nullptr;
	node().getPSPointer()->getCurrentEditedElement(edited, index, bd);
	ASSERT_EQ(edited, located());
	const size_t before = VXUI::popupCalls().size();
	// 640 pixels down, below the six rows of this workspace: root, system, located, emitter and
	// two instances.
	VXUI::rightClick(treeWnd(), POINT{4, 16 * 40});
	EXPECT_EQ(VXUI::popupCalls().size(), before);
	// The selection and the edited element are separate states: the row stays selected while the
	// system no longer has an element being edited.
	EXPECT_EQ(tree().GetSelectedItem(), itemOf(located(), 1));
	node().getPSPointer()->getCurrentEditedElement(edited, index, bd);
	EXPECT_EQ(edited, nullptr);
}

TEST_F(ParticleTreeTest, ABindIntoALocatedLandsAfterItsBoundObjectsAndBeforeItsInstances)
{
	load(3);
	CPSLocated* loc = located();
	bindOn(loc, 32786); // two bound objects now
	ASSERT_EQ(loc->getNbBoundObjects(), 2u);
	// The modified flag and the transparency state are reset after the first bind, so what is seen
	// at the end comes from the second one alone.
	node().setModified(false);
	node().getPSModel()->updateOpacityInfos();
	ASSERT_FALSE(node().getPSModel()->isTransparencyStateTouched());
	bindOn(loc, 32782);
	const std::vector<HTREEITEM> items = children(itemOf(loc));
	// Three bound objects and three instances. Index 2 is therefore the last bound object and
	// index 3 the first instance, the border at which the new row must be put.
	ASSERT_EQ(items.size(), 6u);
	EXPECT_EQ(record(items[2])->Type, NT::locatedBindable);
	EXPECT_EQ(record(items[2])->Bind->getOwner(), loc);
	EXPECT_EQ(record(items[3])->Type, NT::locatedInstance);
	EXPECT_EQ(VXUI::treeItem(treeWnd(), items[2])->Image, 2);
	EXPECT_TRUE(node().isModified());
	EXPECT_TRUE(node().isAutoCountStale());
	EXPECT_TRUE(node().getPSModel()->isTransparencyStateTouched());

	// A located without children takes it as its only child.
	commandOn(tree().getTreeItem(&node()), 32804);
	// A new located has neither bound objects nor instances, so there is no row to insert after.
	auto* empty = static_cast<CPSLocated*>(node().getPSPointer()->getProcess(1));
	bindOn(empty, 32773);
	EXPECT_EQ(children(itemOf(empty)).size(), 1u);
}

TEST_F(ParticleTreeTest, CopyAndPasteDuplicateAndANoMaxStepsSystemRefusesThePaste)
{
	load(2, true);
	commandOn(itemOf(located(0)), 32885);
	commandOn(itemOf(located(0)->getBoundObject(0)), 32887);
	ASSERT_NE(tree().getLocatedCopy(), nullptr);
	ASSERT_NE(tree().getLocatedBindableCopy(), nullptr);
	// The copy belongs to no system, so it can be pasted into another one and is not tied to the
	// located it came from.
	EXPECT_EQ(tree().getLocatedCopy()->getOwner(), nullptr);

	// Pasted twice: two new groups, without instance items; the copy stays.
	HTREEITEM b = tree().getTreeItem(&node(1));
	commandOn(b, 32889);
	commandOn(b, 32889);
	// The system's own located plus two pastes. The third process, index 2, is the second paste.
	ASSERT_EQ(node(1).getPSPointer()->getNbProcess(), 3u);
	EXPECT_EQ(children(b).size(), 3u);
	auto* pasted = static_cast<CPSLocated*>(node(1).getPSPointer()->getProcess(2));
	EXPECT_EQ(instances(itemOf(pasted)), std::vector<uint32>{});
	const std::string name = tree().getLocatedBindableCopy()->getName();
	commandOn(itemOf(pasted), 32888);
	// The pasted located brought its one bound object along, and the paste into it adds a second.
	// With no instance rows below, the new one is the last child and keeps the copied name.
	EXPECT_EQ(pasted->getNbBoundObjects(), 2u);
	EXPECT_EQ(text(children(itemOf(pasted)).back()), name);

	// A system that must end refuses a group whose particles last forever.
	bindOn(located(0), 32773);
	located(0)->setLastForever();
	// Copied again after the change, because the earlier copy does not follow its source; this one
	// carries the endless life.
	commandOn(itemOf(located(0)), 32885);
	CParticleSystem* target = node(1).getPSPointer();
	// Every group already in the target gets a finite life before the flag is set. The assertion
	// after it makes sure the flag was accepted, as the refusal below depends on it.
	for (uint32 k = 0; k < target->getNbProcess(); ++k)
		static_cast<CPSLocated*>(target->getProcess(k))->setInitialLife(1.f);
	target->setBypassMaxNumIntegrationSteps(true);
	ASSERT_TRUE(target->getBypassMaxNumIntegrationSteps());
	node(1).setModified(false);
	Boxes.Calls.clear();
	commandOn(b, 32889);
	// The refused group must leave no trace in the system or in the tree, so both are still at
	// three.
	EXPECT_EQ(node(1).getPSPointer()->getNbProcess(), 3u);
	EXPECT_EQ(children(b).size(), 3u);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text.rfind("Can't perform operation", 0), 0u);
	EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
	EXPECT_TRUE(node(1).isModified());
}

TEST_F(ParticleTreeTest, InstanciateGrowsAFullLocatedByOne)
{
	load(10);
	CPSLocated* loc = located();
	// Size and maximum are equal, so there is no free place: the command has to raise the maximum
	// to 11 before it can add the particle, whose index is then 10.
	ASSERT_EQ(loc->getMaxSize(), 10u);
	ASSERT_EQ(loc->getSize(), 10u);
	select(itemOf(loc));
	command(32807);
	EXPECT_EQ(loc->getMaxSize(), 11u);
	EXPECT_EQ(loc->getSize(), 11u);
	EXPECT_EQ(instances(itemOf(loc)).size(), 11u);
	EXPECT_EQ(instances(itemOf(loc)).back(), 10u);
	EXPECT_EQ(tree().GetSelectedItem(), itemOf(loc));
	EXPECT_TRUE(node().isModified());
}

TEST_F(ParticleTreeTest, DeletingEmptiesThePaneFirstAndRenumbersInstances)
{
	load(3, true);
	CPSLocated* loc = located();
	// Instance 1 of 3: instances 0 and 1 are left, the located is selected.
	commandOn(itemOf(loc, 1), 32814);
	EXPECT_EQ(loc->getSize(), 2u);
	EXPECT_EQ(instances(itemOf(loc)), (std::vector<uint32>{0, 1}));
	EXPECT_EQ(tree().GetSelectedItem(), itemOf(loc));
	EXPECT_EQ(pageClass() == "CLocatedProperties" || pageClass() == "*", true);

	// A bound object: the page goes with it.
	CPSLocatedBindable* emitter = loc->getBoundObject(0);
	// The emitter's page is open at this moment, as commandOn() selected the row. The pane must be
	// empty afterwards, or it would still show an object that is gone.
	commandOn(itemOf(emitter), 32806);
	EXPECT_EQ(editor().getRightPane(), nullptr);
	EXPECT_EQ(loc->getNbBoundObjects(), 0u);
	// Deleting the last bound object leaves the particles alone, so instance rows may remain, but
	// no bound object row.
	for (HTREEITEM c : children(itemOf(loc)))
		EXPECT_EQ(record(c)->Type, NT::locatedInstance);

	// A located.
	commandOn(itemOf(loc), 32793);
	EXPECT_EQ(editor().getRightPane(), nullptr);
	EXPECT_EQ(node().getPSPointer()->getNbProcess(), 0u);
	EXPECT_EQ(children(tree().getTreeItem(&node(0))).size(), 0u);

	// A system, active: it leaves the workspace and the active system is cleared.
	CParticleWorkspace::CNode* first = &node(0);
	// Checks that the system to be removed is the active one, so the two null results below come
	// from the removal.
	ASSERT_EQ(editor().getActiveNode(), first);
	commandOn(tree().getTreeItem(first), 32975);
	EXPECT_EQ(editor().getRightPane(), nullptr);
	EXPECT_EQ(editor().getActiveNode(), nullptr);
	EXPECT_EQ(tree().getActiveNodeItem(), nullptr);
	ASSERT_EQ(editor().getWorkspace()->getNumNode(), 1u);
	EXPECT_EQ(children(tree().GetRootItem()).size(), 1u);
	EXPECT_EQ(tree().getNodeTypes().size(), size_t(tree().GetCount()));
	// The workspace itself is not deleted.
	commandOn(tree().GetRootItem(), 32793);
	EXPECT_EQ(tree().GetCount(), tree().getNodeTypes().size());
	EXPECT_NE(tree().GetRootItem(), nullptr);
}

TEST_F(ParticleTreeTest, LevelOfDetailAndForceZBiasSetTheSystem)
{
	load(1);
	CPSLocated* loc = located();
	auto* dot = dynamic_cast<CPSDot*>(bindOn(loc, 32773));
	ASSERT_NE(dot, nullptr);
	// Each id sets a level different from the one before it, and the modified flag is reset each
	// time, so every pass checks a change of its own.
	for (auto [id, lod] : {std::pair<UINT, TPSBindableLod>{32825, PSLod2Only}, {32824, PSLod1Only}, {32823, PSLodBoth}})
	{
		node().setModified(false);
		commandOn(itemOf(dot), id);
		EXPECT_EQ(dot->getLOD(), lod);
		EXPECT_TRUE(node().isModified());
	}
	// The extern id through its dialog; cancelling keeps it.
	for (bool ok : {true, false})
	{
		// The script is registered before the command, since the dialog opens and has to be closed
		// while the command is still running.
		VXUI::scriptDialog(1080,
		                   [ok](HWND d)
		                   {
			                   VXUI::click(::GetDlgItem(d, 1165));
			                   VXUI::typeText(::GetDlgItem(d, 1166), ok ? "ABCD" : "WXYZ");
			                   ::SendMessageA(d, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
		                   });
		node().setModified(false);
		commandOn(itemOf(dot), 32859);
		// Both passes expect "ABCD": the first sets it, the second types "WXYZ" and cancels. The
		// node is modified just in the pass that ended with OK.
		EXPECT_EQ(dot->getExternID(), CLBExternIDDlg::StringToID("ABCD"));
		EXPECT_EQ(node().isModified(), ok);
	}
	struct Case
	{
		const char* typed;
		float bias;
		bool error;
	};
	// The stored bias is the typed value with its sign turned: 2.5 gives -2.5 and -1 gives 1. The
	// cases run in order, so "abc" must report an error and leave the -2.5 of the case before.
	for (const Case& c : {Case{"2.5", -2.5f, false}, Case{"abc", -2.5f, true}, Case{"-1", 1.f, false}})
	{
		SCOPED_TRACE(c.typed);
		std::string title;
		VXUI::scriptDialog(1071,
		                   [&](HWND d)
		                   {
			                   char buffer[256] = {};
			                   ::GetWindowTextA(d, buffer, sizeof(buffer));
			                   title = buffer;
			                   VXUI::typeText(::GetDlgItem(d, 1054), c.typed);
			                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
		                   });
		Boxes.Calls.clear();
		commandOn(tree().getTreeItem(&node()), 32967);
		EXPECT_EQ(title, "Force all object ZBias");
		EXPECT_FLOAT_EQ(dot->getZBias(), c.bias);
		ASSERT_EQ(Boxes.Calls.size(), c.error ? 1u : 0u);
		if (c.error)
		{
			EXPECT_EQ(Boxes.Calls[0].Text, "Invalid ZBias value");
		}
	}
}

TEST_F(ParticleTreeTest, MoveElementMovesTheSelectedInstanceByItsMatrixMode)
{
	load(2);
	CPSLocated* loc = located();
	CMatrix move;
	move.setPos(CVector(3, 4, 5));
	// Nothing selected, or not an instance: nothing moves, the matrix is the identity.
	tree().moveElement(move);
	select(itemOf(loc));
	EXPECT_EQ(tree().getElementMatrix().getPos(), CVector::Zero);
	select(itemOf(loc, 1));
	EXPECT_EQ(tree().getElementMatrix().getPos(), CVector(1, 0, 0));
	// The identity does nothing.
	tree().moveElement(CMatrix());
	EXPECT_EQ(loc->getPos()[1], CVector(1, 0, 0));
	// User matrix mode: nothing.
	loc->setMatrixMode(PSUserMatrix);
	// The particle's position is not the editor's to change in this mode, so a matrix that is not
	// the identity is ignored as well.
	tree().moveElement(move);
	EXPECT_EQ(loc->getPos()[1], CVector(1, 0, 0));
	// World mode: the matrix as given.
	loc->setMatrixMode(PSWorldMatrix);
	// The matrix is the new place and not an offset: from (1, 0, 0) the instance goes to (3, 4,
	// 5), not to (4, 4, 5).
	tree().moveElement(move);
	auto* mover = dynamic_cast<CPSMoverDlg*>(editor().getRightPane());
	ASSERT_NE(mover, nullptr);
	// When the page offers a mover interface, the result is read through it; otherwise the
	// particle's own position is the result.
	if (IPSMover* m = mover->getMoverInterface())
		EXPECT_EQ(m->getMatrix(1).getPos(), CVector(3, 4, 5));
	else
		EXPECT_EQ(loc->getPos()[1], CVector(3, 4, 5));
	EXPECT_EQ(tree().getElementMatrix().getPos(), loc->getPos()[1]);

	// In the "Move FX element" mode, selecting an instance gives the mouse its matrix.
	frame().setMoveMode(2);
	// The instance is already selected, so the located is selected in between to make the next
	// selection a real change, this time with the mode on.
	select(itemOf(loc));
	select(itemOf(loc, 1));
	// Rules out a match by default: a zero position could equal that of a matrix that was never
	// set.
	ASSERT_NE(loc->getPos()[1], CVector::Zero);
	EXPECT_EQ(Viewer->getMouseListener().getModelMatrix().getPos(), loc->getPos()[1]);
	frame().setMoveMode(0);
}

} // namespace

// Delete is the selected row's own delete (or remove from the workspace), F2 its label edit,
// ended by Return in its edit (or cancelled by Escape); the workspace row has neither. Shift+F10
// and the menu key open the selected row's menu, as its right click does.
TEST_F(ParticleTreeTest, DeleteF2AndTheContextKeysActOnTheSelectedRow)
{
	load(3, true);
	CPSLocated* loc = located();
	// Selects first, as the keys act on the selected row, then sends the key to the tree's window
	// and expects it to be handled.
	auto press = [&](HTREEITEM item, int key)
	{
		select(item);
		EXPECT_TRUE(VXUI::pressKey(treeWnd(), key));
	};
	press(itemOf(loc, 1), VK_DELETE);
	EXPECT_EQ(loc->getSize(), 2u);
	press(itemOf(loc->getBoundObject(0)), VK_DELETE);
	EXPECT_EQ(loc->getNbBoundObjects(), 0u);
	// Both systems must still be there, as Delete on the workspace row does nothing.
	press(tree().GetRootItem(), VK_DELETE);
	EXPECT_EQ(editor().getWorkspace()->getNumNode(), 2u);

	// F2: the edit starts with the raw name; Return renames, Escape keeps the name.
	press(itemOf(loc), VK_F2);
	// The edit control is asked for only when a label is being edited, so a failed F2 ends at the
	// assertion and not in a null pointer.
	HWND edit = VXUI::treeLabelEditItem(treeWnd()) ? tree().GetEditControl()->m_hWnd : nullptr;
	ASSERT_NE(edit, nullptr);
	EXPECT_EQ(VXUI::state(edit).Text, "loc");
	ASSERT_TRUE(VXUI::typeText(edit, "spray"));
	EXPECT_TRUE(VXUI::pressEnter(edit));
	EXPECT_EQ(VXUI::treeLabelEditItem(treeWnd()), nullptr);
	EXPECT_EQ(loc->getName(), "spray");
	EXPECT_EQ(text(itemOf(loc)), "spray");
	// The row now reads "spray", so a cancelled edit that wrongly stored "lost" would show in the
	// name.
	press(itemOf(loc), VK_F2);
	edit = tree().GetEditControl()->m_hWnd;
	ASSERT_TRUE(VXUI::typeText(edit, "lost"));
	EXPECT_TRUE(VXUI::pressKey(edit, VK_ESCAPE));
	EXPECT_EQ(VXUI::treeLabelEditItem(treeWnd()), nullptr);
	EXPECT_EQ(loc->getName(), "spray");

	// The menu key and Shift+F10 on the system: its menu, here its "New located".
	const size_t menus = VXUI::popupCalls().size();
	select(tree().getTreeItem(&node(0)));
	// The scripted pick proves that the menu opened by the key really sends its commands: the
	// system then holds two locateds.
	VXUI::scriptPopupChoice(32804);
	EXPECT_TRUE(VXUI::pressKey(treeWnd(), VK_APPS));
	ASSERT_EQ(VXUI::popupCalls().size(), menus + 1);
	EXPECT_EQ(VXUI::popupCalls().back().Items[0], "Set as acti&ve particle system");
	EXPECT_EQ(node(0).getPSPointer()->getNbProcess(), 2u);
	// The second menu is closed without a pick, so it is just counted. Shift is released after the
	// key, so that the Delete further down is not seen as Shift+Delete.
	VXUI::scriptPopupChoice(0);
	VXUI::setKeyState(VK_SHIFT, true);
	EXPECT_TRUE(VXUI::pressKey(treeWnd(), VK_F10));
	VXUI::setKeyState(VK_SHIFT, false);
	EXPECT_EQ(VXUI::popupCalls().size(), menus + 2);
	EXPECT_EQ(tree().GetSelectedItem(), tree().getTreeItem(&node(0)));

	// The system row: Delete removes it from the workspace.
	press(tree().getTreeItem(&node(1)), VK_DELETE);
	// The same key that deletes an instance or a bound object takes a system row out of the
	// workspace, leaving one node and one row under the root.
	ASSERT_EQ(editor().getWorkspace()->getNumNode(), 1u);
	EXPECT_EQ(children(tree().GetRootItem()).size(), 1u);
}

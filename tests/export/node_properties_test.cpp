/*
 * Drives the node properties dialog with scripted user actions, then checks the texts stored as
 * app data chunks on the scene nodes. A test prepares chunks, hands nodes and a lambda to run, and
 * the lambda plays the user while the dialog is open. Inside it, page brings a tab forward and
 * finds its child dialog, whose controls are read and changed through VXUI; after run returns,
 * chunk shows what OK, Cancel or the close box left behind. With several nodes, a value that
 * differs between them shows as mixed and has to stay unwritten until the user sets it. Dialog
 * scripts are shared state that run clears on its way out, so the script of a nested dialog must
 * be registered before the click that opens it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "export_fixture.h"
#include "host/light.h"
#include "node_properties.h"
#include "node_properties_resource.h"

using namespace VXMISC;
using namespace VXEXPORTTEST;

namespace
{

// A property chunk's text, or "(none)" without one.
std::string chunk(INode* node, uint32_t key)
{
	// The data is read as a zero-terminated string. A missing chunk gives "(none)", so a test can
	// tell "not written" from a written default such as "0".
	AppDataChunk* c = node->GetAppDataChunk(VYX3D_APPDATA_CLASS_ID, VYX3D_APPDATA_SUPER_CLASS_ID, key);
	return c ? std::string(static_cast<const char*>(c->data)) : std::string("(none)");
}

std::string text(HWND page, int id)
{
	return VXUI::state(GetDlgItem(page, id)).Text;
}

// Fixture whose run method opens the dialog over chosen nodes, with helpers that find a page by
// its template id rather than by its window.
class NodePropertiesTest : public CExportTest
{
protected:
	void SetUp() override
	{
		// The base set-up comes first, because init is handed the address of the fixture's own
		// interface.
		CExportTest::SetUp();
		theCVyxExport.init(false, true, &Ip, false);
	}
	INode* node(const char* name) { return addNode(name, mesh()); }
	// Runs the dialog over the nodes; script plays the user (null: the close box).
	void run(const std::vector<INode*>& nodes, VXUI::DialogScript script)
	{
		// An empty std::function tests false. That branch also drops scripts registered earlier,
		// while a non-null script leaves them in place, so a test may register a nested dialog's
		// script before calling run.
		if (script)
			VXUI::scriptDialog(IDD_NODE_PROPERTIES, std::move(script));
		else
			VXUI::clearDialogScripts();
		theCVyxExport.OnNodeProperties(nodes);
		// A script that was not used, as when the dialog never opens, must not answer a dialog of
		// a later run.
		VXUI::clearDialogScripts();
	}
	// The page of that template, its tab shown so that the user can reach it.
	static HWND page(HWND dialog, int templateId)
	{
		// The position in this array is the tab index given to selectTab, so the order has to
		// match the tabs of the dialog.
		static const int tabs[] = {IDD_LOD,       IDD_ACCEL,          IDD_INSTANCE, IDD_LIGHTMAP, IDD_LIGHTMAP2,
		                           IDD_VEGETABLE, IDD_VERTEX_PROGRAM, IDD_MISC,     IDD_ANIMATION};
		// The wind tree page has no tab of its own; it is reached through the vertex program tab.
		const int tab = templateId == IDD_VP_WIND_TREE ? IDD_VERTEX_PROGRAM : templateId;
		// The bound is the number of entries in tabs. An id that is not listed selects no tab and
		// is still searched for below.
		for (int i = 0; i < 9; ++i)
			if (tabs[i] == tab)
				VXUI::selectTab(GetDlgItem(dialog, IDC_TAB), i);
		return findPage(dialog, templateId);
	}
	static HWND findPage(HWND dialog, int templateId)
	{
		// Depth-first search: a child dialog is compared first and then searched itself, which is
		// how a page nested in another page is found. Controls that are not dialogs are not
		// entered, and null means no page has that template.
		for (HWND child : VXUI::state(dialog).Children)
		{
			const VXUI::CWindowState s = VXUI::state(child);
			if (s.TemplateId == templateId)
				return child;
			if (s.Kind == VXUI::KindDialog)
				if (HWND inner = findPage(child, templateId))
					return inner;
		}
		return nullptr;
	}
	static void ok(HWND dialog) { VXUI::click(GetDlgItem(dialog, IDOK)); }
};

} // namespace

TEST_F(NodePropertiesTest, OneNodeShowsAndWritesTheDialogDefaults)
{
	INode* shown = node("Rock");
	INode* closed = node("Tree");
	// The first node goes through OK and the second through the close box, so that both ways out
	// can be held to the same expected chunks.
	run({shown},
	    [](HWND dlg)
	    {
		    EXPECT_EQ(VXUI::state(dlg).Text, "Node properties (Rock)");
		    HWND lod = page(dlg, IDD_LOD), accel = page(dlg, IDD_ACCEL), misc = page(dlg, IDD_MISC);
		    // Each page lies over the tab control, wherever the dialog is on the screen.
		    const RECT tab = VXUI::state(GetDlgItem(dlg, IDC_TAB)).Rect, at = VXUI::state(lod).Rect;
		    // Page and tab control are both compared in the same coordinates; the page has to lie
		    // inside on all four sides.
		    EXPECT_TRUE(at.left >= tab.left && at.top >= tab.top && at.right <= tab.right && at.bottom <= tab.bottom)
		        << at.left << "," << at.top << " in " << tab.left << "," << tab.top;
		    EXPECT_EQ(IsDlgButtonChecked(accel, IDC_CLUSTERIZE), UINT(BST_CHECKED));
		    EXPECT_EQ(IsDlgButtonChecked(lod, IDC_SKIN_REDUCTION_MAX), UINT(BST_CHECKED));
		    EXPECT_EQ(text(lod, IDC_NB_LOD), "11");
		    EXPECT_EQ(text(lod, IDC_DIVISOR), "20");
		    EXPECT_EQ(text(lod, IDC_DIST_MAX), "1000");
		    EXPECT_EQ(text(misc, IDC_REMANENCE_SLICE_NUMBER), "16");
		    EXPECT_EQ(text(misc, IDC_REMANENCE_SAMPLING_PERIOD), "0.02");
		    EXPECT_EQ(IsDlgButtonChecked(misc, IDC_REMANENCE_SHIFTING_TEXTURE), UINT(BST_CHECKED));
		    ok(dlg);
	    });
	// The close box writes back the values as read, like OK without a change.
	run({closed}, nullptr);
	for (INode* n : {shown, closed})
	{
		EXPECT_EQ(chunk(n, VYX3D_APPDATA_LOD_BLEND_IN), "0");
		EXPECT_EQ(chunk(n, VYX3D_APPDATA_MRM_STEPS), "11");
		EXPECT_EQ(chunk(n, VYX3D_APPDATA_LOD_DIST_MAX), "1000");
		// 32 is the clusterize setting alone, matching the box found checked above. Cluster adds
		// 2, which gives the 34 expected in the accelerator page test.
		EXPECT_EQ(chunk(n, VYX3D_APPDATA_ACCEL), "32");
		EXPECT_EQ(chunk(n, VYX3D_APPDATA_REMANENCE_SLICE_NUMBER), "16");
		EXPECT_EQ(chunk(n, VYX3D_APPDATA_REMANENCE_SAMPLING_PERIOD), "0.02");
		EXPECT_EQ(chunk(n, VYX3D_APPDATA_REMANENCE_SHIFTING_TEXTURE), "1");
		EXPECT_EQ(chunk(n, VYX3D_APPDATA_LOD_NAME_COUNT), "0");
		EXPECT_EQ(chunk(n, VYX3D_APPDATA_VERTEX_PROGRAM_ID), "0");
		// The LMC colour keys are consecutive, one per light group, so + 1 is the diffuse colour
		// of group 1. The text is red, green, blue and alpha.
		EXPECT_EQ(chunk(n, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE + 1), "255 255 255 255");
	}
}

TEST_F(NodePropertiesTest, CancelWritesNothing)
{
	INode* n = node("Rock");
	run({n}, [](HWND dlg) { VXUI::click(GetDlgItem(dlg, IDCANCEL)); });
	// The default would be "11", so "(none)" shows that Cancel does not even store the defaults.
	EXPECT_EQ(chunk(n, VYX3D_APPDATA_MRM_STEPS), "(none)");
	// The script fails the test if it is ever called; for an empty set run must return without
	// opening the dialog.
	run({}, [](HWND) { ADD_FAILURE() << "an empty set opens nothing"; });
}

// With a display the dialog is on it, whole and centred, while the user has it; in the screen's
// font no control of a page covers another (a group box and what it frames aside) and each lies
// inside its page, so every label is read whole; the LOD list is framed. LMC's Copy From opens
// beside it, or over its middle on a screen without room beside it, and it takes no input until
// Copy From ends. The screen closes with the dialog, and
// OK writes what was set there.
TEST_F(NodePropertiesTest, ShowsOnTheDisplayWhenThereIsOne)
{
	if (!VXUI::openScreen())
		GTEST_SKIP() << "no display";
	// The screen was opened just to learn whether there is one. It is closed again so that the
	// dialog starts without it and the check after run speaks of the dialog's own screen.
	VXUI::closeScreen();
	CVyxExport::HasDisplay = [] { return true; };
	INode* wall = node("Wall");
	// The script fills these through reference captures, and they are checked after run, when the
	// windows themselves are gone.
	RECT place{}, area{}, copyPlace{}, ownerPlace{};
	bool shown = false, listFramed = false, copyShown = false, ownerEnabled = true;
	int caption = 0;
	run({wall},
	    [&](HWND dlg)
	    {
		    VXUI::pumpScreen();
		    // The work area is asked for only when the dialog has a place on the screen, so shown
		    // means that both rectangles are filled.
		    shown = VXUI::screenPlace(dlg, place) && VXUI::screenWorkArea(area);
		    caption = GetSystemMetrics(SM_CYCAPTION);
		    for (int id : {IDD_LOD, IDD_ACCEL, IDD_INSTANCE, IDD_LIGHTMAP, IDD_LIGHTMAP2, IDD_VEGETABLE,
		                   IDD_VERTEX_PROGRAM, IDD_VP_WIND_TREE, IDD_MISC, IDD_ANIMATION})
		    {
			    // page selects the tab before the state is taken, so the layout is measured with
			    // that page brought forward.
			    const VXUI::CWindowState p = VXUI::state(page(dlg, id));
			    std::vector<VXUI::CWindowState> controls;
			    for (HWND c : p.Children)
				    if (const VXUI::CWindowState s = VXUI::state(c);
				        s.Kind != VXUI::KindDialog &&
				        !(s.Kind == VXUI::KindButton && (s.Style & BS_TYPEMASK) == BS_GROUPBOX))
					    controls.push_back(s);
			    for (size_t i = 0; i < controls.size(); ++i)
			    {
				    const RECT& a = controls[i].Rect;
				    // Control rectangles count from the page's corner, so the right edge is held
				    // against the page's width and not against its right coordinate.
				    EXPECT_LE(a.right, p.Rect.right - p.Rect.left) << id << " \"" << controls[i].Text << '"';
				    // Starting at i + 1 compares a pair once and never a control with itself.
				    for (size_t j = i + 1; j < controls.size(); ++j)
				    {
					    const RECT& b = controls[j].Rect;
					    // Two rectangles overlap when they do so on both axes. The comparisons are
					    // strict, so controls that just touch pass: with a.right = 10 and b.left =
					    // 10, b.left < a.right is false.
					    EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
					        << id << ": \"" << controls[i].Text << "\" (" << controls[i].Id << ") and \""
					        << controls[j].Text << "\" (" << controls[j].Id << ")";
				    }
			    }
		    }
		    // The LOD list framed: its left edge drawn apart from its inside, once it shows.
		    HWND list = GetDlgItem(page(dlg, IDD_LOD), IDC_LIST1);
		    std::vector<uint8_t> rgba;
		    int width = 0, height = 0;
		    POINT origin{};
		    RECT at{};
		    // Gives the window about 300 ms of pumped events to be drawn before the picture is
		    // taken.
		    for (int i = 0; i < 30; ++i)
		    {
			    std::this_thread::sleep_for(std::chrono::milliseconds(10));
			    VXUI::pumpScreen();
		    }
		    if (VXUI::screenPicture(rgba, width, height, &origin) && VXUI::screenPlace(list, at))
		    {
			    // Screen coordinates become picture coordinates by subtracting the picture's
			    // origin. The row is the middle of the list, away from its top and bottom edges.
			    const size_t y = size_t((at.top + at.bottom) / 2 - origin.y), x = size_t(at.left - origin.x);
			    auto pixel = [&](size_t column) {
				    // Four bytes make a pixel and the first three are compared, leaving alpha out.
				    // With a width of 100, row 2 and column 5 start at byte (2 * 100 + 5) * 4 =
				    // 820.
				    return std::vector<uint8_t>(&rgba[(y * size_t(width) + column) * 4],
				                                &rgba[(y * size_t(width) + column) * 4 + 3]);
			    };
			    listFramed = pixel(x) != pixel(x + 4);
		    }
		    // Copy From opens beside the dialog or over it, which takes no input until it ends.
		    HWND lmc = page(dlg, IDD_LIGHTMAP2), box = GetDlgItem(lmc, IDC_LMC_ENABLED);
		    // Checks the box, which must end up stored as "1". The second click on it, made while
		    // Copy From is open, would uncheck it again if it got through.
		    VXUI::click(box);
		    // Registered before the button is clicked, because that click does not return until
		    // Copy From has ended.
		    VXUI::scriptDialog(IDD_LMC_COPY_FROM,
		                       [&](HWND copy)
		                       {
			                       // The assignment inside the condition is intended: the loop
			                       // stops as soon as the window has a place, or after 200 tries
			                       // of 10 ms, about two seconds.
			                       for (int i = 0; i < 200 && !(copyShown = VXUI::screenPlace(copy, copyPlace)); ++i)
			                       {
				                       std::this_thread::sleep_for(std::chrono::milliseconds(10));
				                       VXUI::pumpScreen();
			                       }
			                       // The owner's place is taken now, while both windows are open,
			                       // since the later comparison needs them at the same moment.
			                       VXUI::screenPlace(dlg, ownerPlace);
			                       ownerEnabled = IsWindowEnabled(dlg);
			                       // click returns false here because the owner is disabled while
			                       // Copy From runs.
			                       EXPECT_FALSE(VXUI::click(box));
			                       VXUI::closeBox(copy);
		                       });
		    VXUI::click(GetDlgItem(lmc, IDC_LMC_COPY_FROM));
		    // Once Copy From has ended, the owner takes input again and is the active window.
		    EXPECT_TRUE(IsWindowEnabled(dlg));
		    EXPECT_EQ(GetActiveWindow(), dlg);
		    // A change made after the nested dialog, to show that the re-enabled dialog still
		    // takes clicks and writes them with OK.
		    VXUI::click(GetDlgItem(page(dlg, IDD_INSTANCE), IDC_CHECK_COLLISION));
		    ok(dlg);
	    });
	EXPECT_FALSE(VXUI::screenOpen());
	// The placement checks below mean nothing with empty rectangles, so the test stops here if the
	// dialog was never placed.
	ASSERT_TRUE(shown);
	EXPECT_TRUE(place.left >= area.left && place.top >= area.top && place.right <= area.right &&
	            place.bottom <= area.bottom)
	    << place.left << "," << place.top << "," << place.right << "," << place.bottom;
	// The sums are twice the centres, which avoids halving, so a tolerance of 4 allows the centres
	// to be 2 pixels apart. A dialog from 560 to 1360 on an area from 0 to 1920 gives 1920 on both
	// sides.
	EXPECT_NEAR(place.left + place.right, area.left + area.right, 4);
	// The caption the screen draws above the controls aside.
	EXPECT_NEAR(place.top + place.bottom, area.top + area.bottom, 4 + caption);
	EXPECT_EQ(chunk(wall, VYX3D_APPDATA_COLLISION), "1");
	EXPECT_EQ(chunk(wall, VYX3D_APPDATA_EXPORT_LMC_ENABLED), "1");
	EXPECT_TRUE(listFramed);
	ASSERT_TRUE(copyShown);
	EXPECT_FALSE(ownerEnabled);
	// Beside the dialog where the screen has room for it there, as any window opens beside its
	// owner; else over its middle.
	const LONG copyWidth = copyPlace.right - copyPlace.left, copyHeight = copyPlace.bottom - copyPlace.top;
	// Room on one side is enough. With an area from 0 to 1920, an owner from 560 to 1360 and a
	// Copy From 300 wide, the gap of 560 on the left already counts.
	const bool room = ownerPlace.left - area.left >= copyWidth || area.right - ownerPlace.right >= copyWidth ||
	                  ownerPlace.top - area.top >= copyHeight || area.bottom - ownerPlace.bottom >= copyHeight;
	// Being apart along one axis suffices for two rectangles not to cover each other, hence the
	// four alternatives.
	if (room)
		EXPECT_TRUE(copyPlace.right <= ownerPlace.left || ownerPlace.right <= copyPlace.left ||
		            copyPlace.bottom <= ownerPlace.top || ownerPlace.bottom <= copyPlace.top)
		    << "Copy From covers the dialog on a screen with room beside it";
	else
	{
		EXPECT_NEAR(copyPlace.left + copyPlace.right, ownerPlace.left + ownerPlace.right, 4);
		EXPECT_NEAR(copyPlace.top + copyPlace.bottom, ownerPlace.top + ownerPlace.bottom, 4);
	}
	// Holds in both cases: opening beside the owner must not push the window off the work area.
	EXPECT_TRUE(copyPlace.left >= area.left && copyPlace.top >= area.top && copyPlace.right <= area.right &&
	            copyPlace.bottom <= area.bottom);
}

TEST_F(NodePropertiesTest, MixedBoxesStayUntilClicked)
{
	INode* a = node("A");
	INode* b = node("B");
	// Node B has no chunk and counts as the default 0, so 1 against 0 makes the box mixed.
	CExportVyx::setScriptAppData(*a, VYX3D_APPDATA_LOD_BLEND_IN, 1);
	run({a, b},
	    [](HWND dlg)
	    {
		    EXPECT_EQ(IsDlgButtonChecked(page(dlg, IDD_LOD), IDC_BLEND_IN), UINT(BST_INDETERMINATE));
		    ok(dlg);
	    });
	EXPECT_EQ(chunk(a, VYX3D_APPDATA_LOD_BLEND_IN), "1");
	// B still has no chunk: OK on a mixed box writes neither the other node's value nor the
	// default.
	EXPECT_EQ(chunk(b, VYX3D_APPDATA_LOD_BLEND_IN), "(none)");

	// A click settles a mixed box to checked, a second one to unchecked.
	run({a, b},
	    [](HWND dlg)
	    {
		    HWND lod = page(dlg, IDD_LOD);
		    VXUI::click(GetDlgItem(lod, IDC_BLEND_IN));
		    EXPECT_EQ(IsDlgButtonChecked(lod, IDC_BLEND_IN), UINT(BST_CHECKED));
		    VXUI::click(GetDlgItem(lod, IDC_BLEND_IN));
		    EXPECT_EQ(IsDlgButtonChecked(lod, IDC_BLEND_IN), UINT(BST_UNCHECKED));
		    // The third click leaves the box checked, so OK now writes "1" to both nodes, B
		    // included.
		    VXUI::click(GetDlgItem(lod, IDC_BLEND_IN));
		    ok(dlg);
	    });
	EXPECT_EQ(chunk(a, VYX3D_APPDATA_LOD_BLEND_IN), "1");
	EXPECT_EQ(chunk(b, VYX3D_APPDATA_LOD_BLEND_IN), "1");

	// "Symmetry" cycles through its three states.
	run({a},
	    [](HWND dlg)
	    {
		    HWND misc = page(dlg, IDD_MISC);
		    HWND box = GetDlgItem(misc, IDC_ZONE_SYMMETRY);
		    std::vector<UINT> states;
		    // Unlike the blend-in box, this one reaches the mixed state by clicking. It starts
		    // unchecked, so three clicks bring it back to where it began.
		    for (int i = 0; i < 3; ++i)
		    {
			    VXUI::click(box);
			    states.push_back(IsDlgButtonChecked(misc, IDC_ZONE_SYMMETRY));
		    }
		    EXPECT_EQ(states, (std::vector<UINT>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}));
		    ok(dlg);
	    });
}

TEST_F(NodePropertiesTest, DifferentTextsAndListsAreLeftAlone)
{
	INode* a = node("A");
	INode* b = node("B");
	// The other node has no distance chunk and counts as the default 1000, so 50 against 1000 is
	// already a difference.
	CExportVyx::setScriptAppData(*a, VYX3D_APPDATA_LOD_DIST_MAX, 50.f);
	CExportVyx::setScriptAppData(*a, VYX3D_APPDATA_LOD_NAME_COUNT, 1);
	CExportVyx::setScriptAppData(*a, VYX3D_APPDATA_LOD_NAME, std::string("A_lod1"));
	CExportVyx::setScriptAppData(*a, VYX3D_APPDATA_OCC_MODEL, std::string("THINDOOR"));
	CExportVyx::setScriptAppData(*b, VYX3D_APPDATA_OCC_MODEL, std::string("CURTAIN"));
	run({a, b},
	    [](HWND dlg)
	    {
		    HWND lod = page(dlg, IDD_LOD);
		    EXPECT_EQ(text(lod, IDC_DIST_MAX), DIFFERENT_VALUE_STRING);
		    const VXUI::CWindowState list = VXUI::state(GetDlgItem(lod, IDC_LIST1));
		    EXPECT_TRUE(list.Items.empty());
		    // Differing LOD lists cannot be shown as one, so the list is empty and disabled, and
		    // OK must leave both nodes' names alone.
		    EXPECT_FALSE(list.Enabled);
		    EXPECT_EQ(VXUI::state(GetDlgItem(page(dlg, IDD_ACCEL), IDC_OCC_MODEL)).CurSel, -1);
		    ok(dlg);
	    });
	EXPECT_EQ(chunk(a, VYX3D_APPDATA_LOD_DIST_MAX), "50");
	EXPECT_EQ(chunk(b, VYX3D_APPDATA_LOD_DIST_MAX), "(none)");
	EXPECT_EQ(chunk(a, VYX3D_APPDATA_LOD_NAME_COUNT), "1");
	EXPECT_EQ(chunk(b, VYX3D_APPDATA_LOD_NAME_COUNT), "(none)");
	EXPECT_EQ(chunk(a, VYX3D_APPDATA_OCC_MODEL), "THINDOOR");
	EXPECT_EQ(chunk(b, VYX3D_APPDATA_OCC_MODEL), "CURTAIN");

	// A typed value is stored as typed on both; readers take the decimal comma.
	run({a, b},
	    [](HWND dlg)
	    {
		    VXUI::typeText(GetDlgItem(page(dlg, IDD_LOD), IDC_DIST_MAX), "12,5");
		    ok(dlg);
	    });
	EXPECT_EQ(chunk(a, VYX3D_APPDATA_LOD_DIST_MAX), "12,5");
	// The fallback passed in is 0, so 12.5 can come only from reading the stored "12,5".
	EXPECT_EQ(CExportVyx::getScriptAppData(*b, VYX3D_APPDATA_LOD_DIST_MAX, 0.f), 12.5f);
}

TEST_F(NodePropertiesTest, LodListKeepsTenNames)
{
	INode* owner = node("Owner");
	std::vector<std::string> names;
	// Eleven names, one more than are stored, so that the limit is reached.
	for (int i = 0; i < 11; ++i)
	{
		names.push_back("Lod" + std::to_string(i));
		node(names.back().c_str());
	}
	// The nodes being edited are not offered.
	std::vector<std::string> picks = names;
	picks.push_back("Owner");
	Ip.ScriptHitByName(picks);
	run({owner},
	    [](HWND dlg)
	    {
		    HWND lod = page(dlg, IDD_LOD);
		    VXUI::click(GetDlgItem(lod, IDC_ADD));
		    // Twelve names were picked and the owner was dropped. The list itself takes all
		    // eleven; the cut to ten shows in the chunks.
		    EXPECT_EQ(VXUI::state(GetDlgItem(lod, IDC_LIST1)).Items.size(), 11u);
		    // Moving row 1 up swaps Lod1 with Lod0, and the selection follows the moved row to 0.
		    VXUI::selectItem(GetDlgItem(lod, IDC_LIST1), 1);
		    VXUI::click(GetDlgItem(lod, IDC_UP));
		    EXPECT_EQ(VXUI::state(GetDlgItem(lod, IDC_LIST1)).CurSel, 0);
		    ok(dlg);
	    });
	// Names take consecutive keys from the first one, so + 9 is the tenth and last. Lod10, at the
	// end of the list, is not stored.
	EXPECT_EQ(chunk(owner, VYX3D_APPDATA_LOD_NAME_COUNT), "10");
	EXPECT_EQ(chunk(owner, VYX3D_APPDATA_LOD_NAME), "Lod1");
	EXPECT_EQ(chunk(owner, VYX3D_APPDATA_LOD_NAME + 1), "Lod0");
	EXPECT_EQ(chunk(owner, VYX3D_APPDATA_LOD_NAME + 9), "Lod9");
}

// "Add.." lists the scene's nodes, depth first, but those being edited; the picked ones are added
// in the list's order, and a cancelled pick adds nothing.
TEST_F(NodePropertiesTest, AddListsTheSceneNodesToPickFrom)
{
	INode* owner = node("Owner");
	INode* group = node("Group");
	addNode("Lod1", mesh(), group);
	node("Lod2");
	std::vector<std::string> listed;
	std::string caption, button;
	std::vector<int> rows;
	// One script answers both clicks on "Add..". It cancels while rows is empty and picks once the
	// outer script has filled rows, which both share by reference.
	VXUI::scriptDialog(Interface::HitByNameDialogId,
	                   [&](HWND d)
	                   {
		                   caption = VXUI::state(d).Text;
		                   button = VXUI::state(GetDlgItem(d, IDOK)).Text;
		                   const HWND list = GetDlgItem(d, Interface::HitByNameListId);
		                   listed = VXUI::state(list).Items;
		                   if (rows.empty())
		                   {
			                   VXUI::click(GetDlgItem(d, IDCANCEL));
			                   return;
		                   }
		                   VXUI::selectItems(list, rows, rows.back());
		                   VXUI::click(GetDlgItem(d, IDOK));
	                   });
	std::vector<std::string> added;
	run({owner},
	    [&](HWND dlg)
	    {
		    HWND lod = page(dlg, IDD_LOD);
		    VXUI::click(GetDlgItem(lod, IDC_ADD));
		    EXPECT_TRUE(VXUI::state(GetDlgItem(lod, IDC_LIST1)).Items.empty());
		    // Chosen in reverse, so that the result tells the list's order (Lod1, Lod2) from the
		    // order of picking.
		    rows = {2, 1};
		    VXUI::click(GetDlgItem(lod, IDC_ADD));
		    added = VXUI::state(GetDlgItem(lod, IDC_LIST1)).Items;
		    ok(dlg);
	    });
	EXPECT_EQ(caption, "Select sub lod objects to add");
	EXPECT_EQ(button, "Add");
	// Lod1 is a child of Group and so comes right after it, before Lod2. Owner is missing because
	// it is being edited.
	EXPECT_EQ(listed, (std::vector<std::string>{"Group", "Lod1", "Lod2"}));
	EXPECT_EQ(added, (std::vector<std::string>{"Lod1", "Lod2"}));
	EXPECT_EQ(chunk(owner, VYX3D_APPDATA_LOD_NAME_COUNT), "2");
}

TEST_F(NodePropertiesTest, SeveralNodesInSceneOrder)
{
	INode* first = node("First");
	INode* second = node("Second");
	CExportVyx::setScriptAppData(*first, VYX3D_APPDATA_VERTEX_PROGRAM_ID, 1);
	// Given backwards: the dialog still takes the scene's first node first.
	run({second, first, second},
	    [](HWND dlg)
	    {
		    EXPECT_EQ(VXUI::state(dlg).Text, "Node properties (First ...)");
		    HWND vp = page(dlg, IDD_VERTEX_PROGRAM);
		    const VXUI::CWindowState list = VXUI::state(GetDlgItem(vp, IDC_COMBO_VP));
		    EXPECT_TRUE(list.Items.empty());
		    EXPECT_FALSE(list.Enabled);
		    // One node has the wind tree program and the other none, so the program is mixed and
		    // its settings page stays hidden.
		    EXPECT_FALSE(VXUI::state(page(dlg, IDD_VP_WIND_TREE)).Visible);
		    // Two nodes without remanence settings show them mixed.
		    HWND misc = page(dlg, IDD_MISC);
		    EXPECT_EQ(text(misc, IDC_REMANENCE_SLICE_NUMBER), "");
		    EXPECT_EQ(text(misc, IDC_REMANENCE_SAMPLING_PERIOD), "");
		    ok(dlg);
	    });
	EXPECT_EQ(chunk(first, VYX3D_APPDATA_VERTEX_PROGRAM_ID), "1");
	EXPECT_EQ(chunk(second, VYX3D_APPDATA_VERTEX_PROGRAM_ID), "(none)");
	EXPECT_EQ(chunk(second, VYX3D_APPDATA_VPWT_FREQ_SCALE), "(none)");
	// A single node would get the defaults here; for several nodes the mixed fields leave no chunk
	// behind.
	EXPECT_EQ(chunk(second, VYX3D_APPDATA_REMANENCE_SLICE_NUMBER), "(none)");
	EXPECT_EQ(chunk(second, VYX3D_APPDATA_REMANENCE_SHIFTING_TEXTURE), "(none)");

	EXPECT_EQ(sceneOrder({second, first}, Ip.GetRootNode()), (std::vector<INode*>{first, second}));
}

TEST_F(NodePropertiesTest, WindTreePage)
{
	INode* tree = node("Tree");
	run({tree},
	    [](HWND dlg)
	    {
		    HWND vp = page(dlg, IDD_VERTEX_PROGRAM);
		    HWND wt = page(dlg, IDD_VP_WIND_TREE);
		    EXPECT_FALSE(VXUI::state(wt).Visible);
		    VXUI::selectItem(GetDlgItem(vp, IDC_COMBO_VP), 1);
		    EXPECT_TRUE(VXUI::state(wt).Visible);
		    // The text is the slider position as hundredths of the scale: position 10 at scale
		    // 2.00 shows 10 / 100 * 2 = 0.20.
		    EXPECT_EQ(text(wt, 1104), "0.20"); // frequency, level 0
		    EXPECT_EQ(text(wt, 1105), "1.00"); // distance XY, level 0
		    EXPECT_EQ(text(wt, 1106), "0.00"); // bias, level 0
		    EXPECT_EQ(text(wt, IDC_EDIT_VPWT_FREQ_SCALE), "2.00");
		    EXPECT_EQ(text(wt, IDC_EDIT_VPWT_DIST_SCALE), "2.00");

		    HWND freq = GetDlgItem(wt, IDC_EDIT_VPWT_FREQ_SCALE);
		    // Focus selects the whole text, four characters for "2.00", so that typing replaces
		    // it.
		    VXUI::focus(freq);
		    EXPECT_EQ(VXUI::state(freq).SelEnd, 4); // the whole text selected
		    // Zero, a negative number and a text that is no number are refused. Moving the focus
		    // away commits the field, which then falls back to its last good value.
		    for (const char* refused : {"0", "-3", "abc"})
		    {
			    VXUI::typeText(freq, refused);
			    VXUI::focus(GetDlgItem(wt, IDC_EDIT_VPWT_DIST_SCALE));
			    EXPECT_EQ(text(wt, IDC_EDIT_VPWT_FREQ_SCALE), "2.00") << refused;
		    }
		    VXUI::typeText(freq, "4");
		    VXUI::pressEnter(freq); // commits without closing
		    EXPECT_TRUE(IsWindow(dlg));
		    EXPECT_EQ(text(wt, IDC_EDIT_VPWT_FREQ_SCALE), "4.00");
		    // Only the scale changed: the same position 10 now shows 10 / 100 * 4 = 0.40.
		    EXPECT_EQ(text(wt, 1104), "0.40");
		    EXPECT_EQ(text(wt, 1107), "0.00");
		    // Position 30 at scale 4.00 gives 30 / 100 * 4 = 1.20 in the text beside it.
		    VXUI::dragTrackbar(GetDlgItem(wt, 1097), 30); // wind dependency, level 1
		    EXPECT_EQ(text(wt, 1112), "1.20");
		    ok(dlg);
	    });
	CVPWindTreeAppData wt;
	CExportVyx::getScriptAppDataVPWT(*tree, wt);
	EXPECT_EQ(chunk(tree, VYX3D_APPDATA_VERTEX_PROGRAM_ID), "1");
	EXPECT_EQ(wt.FreqScale, 4.f);
	EXPECT_EQ(wt.FrequencyWindDep[1], 30);
	// What is stored is the slider position, not the scaled value, so it is still 10 after the
	// scale went from 2 to 4.
	EXPECT_EQ(wt.Frequency[0], 10);
}

// LMC page ----------------------------------------------------------------------------------------

TEST_F(NodePropertiesTest, LmcMixedColourIsWrittenOnlyWhenPicked)
{
	INode* a = node("A");
	INode* b = node("B");
	CExportVyx::setScriptAppData(*a, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE + 1, CRGBA(10, 20, 30, 40));
	CExportVyx::setScriptAppData(*a, VYX3D_APPDATA_EXPORT_LMC_ENABLED, 1);
	run({a, b},
	    [](HWND dlg)
	    {
		    HWND lmc = page(dlg, IDD_LIGHTMAP2);
		    // Differing colours are shown as this fixed marker colour, which must not reach the
		    // nodes: both diffuse chunks are checked after OK.
		    EXPECT_EQ(VXUI::state(GetDlgItem(lmc, IDC_LMC_DIFF1)).Colour, RGB(255, 0, 128));
		    // Mixed: the colours wait until a click checks the box.
		    EXPECT_FALSE(VXUI::state(GetDlgItem(lmc, IDC_LMC_DIFF1)).Enabled);
		    EXPECT_FALSE(VXUI::state(GetDlgItem(lmc, IDC_LMC_COPY_FROM)).Enabled);
		    VXUI::click(GetDlgItem(lmc, IDC_LMC_ENABLED));
		    EXPECT_EQ(IsDlgButtonChecked(lmc, IDC_LMC_ENABLED), UINT(BST_CHECKED));
		    EXPECT_TRUE(VXUI::state(GetDlgItem(lmc, IDC_LMC_DIFF1)).Enabled);
		    ok(dlg);
	    });
	// The alpha of 40 survives too, so the colour was not rewritten from what the control showed.
	EXPECT_EQ(chunk(a, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE + 1), "10 20 30 40");
	EXPECT_EQ(chunk(b, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE + 1), "(none)");
	EXPECT_EQ(chunk(b, VYX3D_APPDATA_EXPORT_LMC_ENABLED), "1");
	// The ambient colour was the same default on both nodes, hence not mixed, and OK writes it to
	// B.
	EXPECT_EQ(chunk(b, VYX3D_APPDATA_EXPORT_LMC_AMBIENT), "0 0 0 255");

	run({a, b},
	    [](HWND dlg)
	    {
		    VXUI::pickColour(GetDlgItem(page(dlg, IDD_LIGHTMAP2), IDC_LMC_DIFF1), RGB(1, 2, 3));
		    ok(dlg);
	    });
	// A picked colour carries no alpha and is stored opaque, so the former 40 becomes 255.
	EXPECT_EQ(chunk(a, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE + 1), "1 2 3 255");
	EXPECT_EQ(chunk(b, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE + 1), "1 2 3 255");
}

TEST_F(NodePropertiesTest, LmcAutoSetupAveragesTheLightmapLights)
{
	// Adds an omni light of that colour to a light group. The lightmap chunk is written only to
	// turn the light off, since a light without it counts as a lightmap light.
	auto light = [&](const char* name, Point3 colour, int group, bool lightmap = true)
	{
		auto* l = new GenLight(Class_ID(0x77, 0), OMNI_LIGHT);
		l->GetParamBlock(0)->SetValue(GenLight::PColor, 0, colour);
		INode* n = addNode(name, l);
		CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_LM_LIGHT_GROUP, group);
		if (!lightmap)
			CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_LIGHTMAP_LIGHT, 0);
		return n;
	};
	light("Red", Point3(1, 0, 0), 2);
	light("Blue", Point3(0, 0, 1), 2);
	light("Ignored", Point3(0, 1, 0), 2, false);
	INode* hidden = light("Hidden", Point3(0, 1, 0), 0);
	hidden->Hide(TRUE);
	INode* n = node("Wall");
	CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_EXPORT_LMC_ENABLED, 1);

	run({n},
	    [](HWND dlg)
	    {
		    VXUI::click(GetDlgItem(page(dlg, IDD_LIGHTMAP2), IDC_LMC_AUTO_SETUP_VISIBLE));
		    ok(dlg);
	    });
	// Group 2 averages red and blue channel by channel: (255 + 0) / 2 = 127.5, cut to 127. The
	// green light would have shown up in the middle channel, but it is no lightmap light.
	EXPECT_EQ(chunk(n, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE + 2), "127 0 127 255");
	EXPECT_EQ(chunk(n, VYX3D_APPDATA_EXPORT_LMC_AMBIENT + 1), "0 0 0 255"); // (0, 0, 0, 0), written opaque
	EXPECT_EQ(chunk(n, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE + 1), "255 255 255 255");
	EXPECT_EQ(chunk(n, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE), "255 255 255 255"); // the hidden light is left out

	std::vector<CLmcLight> lights;
	// Called directly with false, the gathering takes hidden lights too: Red, Blue and Hidden make
	// three, and Ignored stays out.
	gatherLmcLights(lights, 0, Ip, false);
	ASSERT_EQ(lights.size(), 3u);
	CRGBA ambient[3], diffuse[3];
	averageLmcLights(lights, ambient, diffuse);
	// Group 0 holds just the hidden green light, so its average is that light's own colour.
	EXPECT_EQ(diffuse[0], CRGBA(0, 255, 0, 255));
	EXPECT_EQ(ambient[1], CRGBA(0, 0, 0, 0));
}

TEST_F(NodePropertiesTest, LmcCopyFromTakesTheColoursAsked)
{
	INode* source = node("Source");
	CExportVyx::setScriptAppData(*source, VYX3D_APPDATA_EXPORT_LMC_ENABLED, 1);
	CExportVyx::setScriptAppData(*source, VYX3D_APPDATA_EXPORT_LMC_AMBIENT, CRGBA(9, 8, 7, 255));
	CExportVyx::setScriptAppData(*source, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE, CRGBA(6, 5, 4, 255));
	INode* target = node("Target");
	CExportVyx::setScriptAppData(*target, VYX3D_APPDATA_EXPORT_LMC_ENABLED, 1);

	// Registered ahead of run, which keeps it because the script passed there is not null.
	VXUI::scriptDialog(IDD_LMC_COPY_FROM,
	                   [](HWND copy)
	                   {
		                   // Nothing is selected in the list yet, so there is no source to copy
		                   // from and OK is disabled.
		                   EXPECT_FALSE(VXUI::state(GetDlgItem(copy, IDOK)).Enabled);
		                   HWND list = GetDlgItem(copy, IDC_LMC_COPY_LIST);
		                   EXPECT_EQ(VXUI::state(list).Items, (std::vector<std::string>{"Source", "Target"}));
		                   // Clearing all choices and then asking for the first ambient colour
		                   // makes it the single colour to be copied.
		                   VXUI::click(GetDlgItem(copy, IDC_LMC_COPY_CLEAR_ALL));
		                   VXUI::click(GetDlgItem(copy, IDC_LMC_COPY_GET_AMB0));
		                   VXUI::selectItem(list, 0);
		                   EXPECT_EQ(VXUI::state(GetDlgItem(copy, IDC_LMC_COPY_AMB0)).Colour, RGB(9, 8, 7));
		                   VXUI::click(GetDlgItem(copy, IDOK));
	                   });
	run({target},
	    [](HWND dlg)
	    {
		    VXUI::click(GetDlgItem(page(dlg, IDD_LIGHTMAP2), IDC_LMC_COPY_FROM));
		    ok(dlg);
	    });
	EXPECT_EQ(chunk(target, VYX3D_APPDATA_EXPORT_LMC_AMBIENT), "9 8 7 255");
	// The source's diffuse colour is 6 5 4, so white shows that a colour not asked for stays as it
	// was on the target.
	EXPECT_EQ(chunk(target, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE), "255 255 255 255");
}

TEST_F(NodePropertiesTest, AcceleratorPageSoundGroupsAndEnabling)
{
	INode* a = node("A");
	INode* b = node("B");
	CExportVyx::setScriptAppData(*a, VYX3D_APPDATA_SOUND_GROUP, std::string("wind"));
	CExportVyx::setScriptAppData(*b, VYX3D_APPDATA_SOUND_GROUP, std::string("rain"));
	CExportVyx::setScriptAppData(*a, VYX3D_APPDATA_ACCEL, 2); // a cluster
	run({a, b},
	    [](HWND dlg)
	    {
		    HWND accel = page(dlg, IDD_ACCEL);
		    const VXUI::CWindowState combo = VXUI::state(GetDlgItem(accel, IDC_SOUND_GROUP));
		    // The list offers groups found on the nodes, here that of B, in sorted order.
		    EXPECT_NE(std::find(combo.Items.begin(), combo.Items.end(), "rain"), combo.Items.end());
		    EXPECT_TRUE(std::is_sorted(combo.Items.begin(), combo.Items.end()));
		    EXPECT_EQ(combo.CurSel, -1); // mixed
		    // Mixed types: everything can be reached.
		    EXPECT_TRUE(VXUI::state(GetDlgItem(accel, IDC_CLUSTERIZE)).Enabled);
		    // Choosing the cluster type settles the mixed types and disables the controls that do
		    // not apply to it, while the sound group stays within reach.
		    VXUI::click(GetDlgItem(accel, IDC_RADIOACCELCLUSTER));
		    EXPECT_FALSE(VXUI::state(GetDlgItem(accel, IDC_CLUSTERIZE)).Enabled);
		    EXPECT_FALSE(VXUI::state(GetDlgItem(accel, IDC_OCC_MODEL)).Enabled);
		    EXPECT_TRUE(VXUI::state(GetDlgItem(accel, IDC_SOUND_GROUP)).Enabled);
		    ok(dlg);
	    });
	// The sound groups were mixed and not touched, so OK leaves a different one on each node.
	EXPECT_EQ(chunk(a, VYX3D_APPDATA_SOUND_GROUP), "wind");
	EXPECT_EQ(chunk(b, VYX3D_APPDATA_SOUND_GROUP), "rain");
	EXPECT_EQ(chunk(b, VYX3D_APPDATA_ACCEL), "34"); // cluster, clusterize kept

	// A typed group is stored and offered from then on.
	run({a},
	    [](HWND dlg)
	    {
		    VXUI::typeText(GetDlgItem(page(dlg, IDD_ACCEL), IDC_SOUND_GROUP), "thunder");
		    ok(dlg);
	    });
	EXPECT_EQ(chunk(a, VYX3D_APPDATA_SOUND_GROUP), "thunder");
	// Opened on the other node: the new group is offered there, while the node's own group stays
	// the current text.
	run({b},
	    [](HWND dlg)
	    {
		    const VXUI::CWindowState combo = VXUI::state(GetDlgItem(page(dlg, IDD_ACCEL), IDC_SOUND_GROUP));
		    EXPECT_NE(std::find(combo.Items.begin(), combo.Items.end(), "thunder"), combo.Items.end());
		    EXPECT_EQ(combo.Text, "rain");
		    ok(dlg);
	    });
}

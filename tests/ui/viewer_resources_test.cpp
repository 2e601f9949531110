// The viewer library's resource tables, read as the viewer reads them.
#include <cstdio>
#include <set>

#include "framework_fixture.h"
#include "resource.h"

namespace
{

// Registers the viewer's tables as a loaded module and makes that module current before each test,
// so that menus, strings and dialogs asked for by id alone are looked up in the library and not in
// the program.
class ViewerResourcesTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		VXUI::reset();
		VXUI::CModuleResources r = VXMI::modelInspectorResources();
		r.Path = "/opt/vyx/viewer/libmodel_inspector_r.so";
		Module = AfxRegisterModuleResources(r);
		// The switch lasts as long as this object lives. It is an optional because it has to be
		// built here, after the module is registered, and ended at a chosen point in TearDown.
		State.emplace(AfxGetStaticModuleState());
	}
	void TearDown() override
	{
		// The state goes first: its destructor puts the previous module state back, which has to
		// happen before the reset clears what was registered.
		State.reset();
		VXUI::reset();
		// GetSubMenu hands out temporary CMenu objects, which MFC normally frees at idle time;
		// these tests run no message loop, so they are freed here.
		VXUI::deleteTempObjects();
	}
	HINSTANCE Module = nullptr;
	std::optional<AFX_MAINTAIN_STATE2> State;
};

// The about box's reading: the current module, never the program's, its version block 1.
std::string versionText(HMODULE module)
{
	// Refusing the program's own handle makes a reading taken without the library's state current
	// fail, instead of quietly giving the program's version.
	if (!module || module == GetModuleHandleA(nullptr))
		return "Can't read version";
	// Each step passes a null on to the next, so one test of data below covers a missing block, a
	// failed load and a failed lock.
	HRSRC found = FindResourceA(module, MAKEINTRESOURCE(1), RT_VERSION);
	HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
	void* data = loaded ? LockResource(loaded) : nullptr;
	void* info = nullptr;
	UINT size = 0;
	// The path "\\" asks for the root of the block, the fixed file information. On success info
	// points into data, so nothing is copied and nothing needs freeing.
	if (!data || !VerQueryValueA(data, "\\", &info, &size))
		return "Can't read version";
	auto* fixed = static_cast<VS_FIXEDFILEINFO*>(info);
	char text[64];
	std::snprintf(text, sizeof(text), "Version %d.%d.%d.%d", int(HIWORD(fixed->dwFileVersionMS)),
	              int(LOWORD(fixed->dwFileVersionMS)), int(HIWORD(fixed->dwFileVersionLS)),
	              int(LOWORD(fixed->dwFileVersionLS)));
	// The product version is held apart from the file version and does not appear in the text, so
	// it is checked here. An ASSERT could not stand in this function, since it returns a value.
	EXPECT_EQ(fixed->dwProductVersionLS, 1u);
	return text;
}

} // namespace

TEST_F(ViewerResourcesTest, TheVersionReadsFromTheLibrarysOwnBlock)
{
	EXPECT_EQ(versionText(AfxGetInstanceHandle()), "Version 1.0.0.103");
	// Shows that the reading above went through the library's handle, made current by the fixture,
	// and not the program's.
	EXPECT_NE(AfxGetInstanceHandle(), GetModuleHandleA(nullptr));
	EXPECT_EQ(versionText(GetModuleHandleA(nullptr)), "Can't read version");
	// A library without a version block.
	VXUI::CModuleResources bare;
	bare.Name = "bare";
	// The handle is passed directly, so the bare module need not become the current one.
	EXPECT_EQ(FindResourceA(VXUI::registerModule(bare), MAKEINTRESOURCE(1), RT_VERSION), nullptr);
	// The lookup goes by exact id: the block under 1 is not given out for 2.
	EXPECT_EQ(FindResourceA(Module, MAKEINTRESOURCE(2), RT_VERSION), nullptr);
	EXPECT_NE(FindResourceA(Module, MAKEINTRESOURCE(VXMI::IDD_ABOUT), RT_DIALOG), nullptr);
	EXPECT_NE(FindResourceA(Module, MAKEINTRESOURCE(VXMI::IDI_MODEL_INSPECTOR), RT_GROUP_ICON), nullptr);
}

TEST_F(ViewerResourcesTest, FrameMenuToolBarAndStrings)
{
	CMenu menu;
	ASSERT_TRUE(menu.LoadMenu(VXMI::IDR_MAINFRAME_MENU));
	auto top = VXUI::menuItems(menu);
	// Fatal on a mismatch, because top[3] below is read without another check.
	ASSERT_EQ(top.size(), 5u);
	EXPECT_EQ(VXUI::menuItems(top[3].Popup).size(), 15u); // one item per tool window
	CString text;
	// MF_BYCOMMAND searches the submenus too and takes the number as a command id; by position it
	// would be an index into the top level.
	menu.GetMenuString(32876, text, MF_BYCOMMAND);
	EXPECT_EQ(text, "Activate texture set &4"); // 32876 the command
	CString fx;
	// Menu commands and strings are separate tables, so the same number may carry unrelated texts
	// in each.
	ASSERT_TRUE(fx.LoadString(32876));
	EXPECT_EQ(fx, "FX User"); // 32876 the string
	menu.GetMenuString(32921, text, MF_BYCOMMAND);
	EXPECT_EQ(text, "Camera 7");

	CMenu popup;
	ASSERT_TRUE(popup.LoadMenu(VXMI::IDR_POPUP_ROTATE));
	// A popup menu resource wraps its items in one top-level entry, so the items are counted in
	// submenu 0. The pointer is a temporary one that the caller does not own.
	EXPECT_EQ(popup.GetSubMenu(0)->GetMenuItemCount(), 4u);
	CMenu vegetable;
	ASSERT_TRUE(vegetable.LoadMenu(VXMI::IDR_POPUP_VEGETABLE));
	EXPECT_EQ(vegetable.GetSubMenu(0)->GetMenuItemID(0), 32898u);

	const VXUI::CToolBarTemplate* bar = VXUI::findToolBar(Module, VXMI::IDR_MAINFRAME_TOOLBAR);
	ASSERT_NE(bar, nullptr);
	// Index 13, read below, is the last of the 14 entries, so a shorter list has to stop the test
	// here.
	ASSERT_EQ(bar->Commands.size(), 14u);
	// Command 0 is MFC's separator. Separators take up places in the list, so the indexes count
	// them along with the buttons.
	EXPECT_EQ(bar->Commands[3], 0u);
	EXPECT_EQ(bar->Commands[7], 0u);
	EXPECT_EQ(bar->Commands[13], 32962u);
	// MFC finds a command's tip by loading the string that has the command's id. LoadString
	// returns zero when there is none.
	for (UINT tip : {32830u, 32831u, 32832u})
		EXPECT_TRUE(CString().LoadString(tip));
}

TEST_F(ViewerResourcesTest, DialogTemplatesHoldTheirControls)
{
	struct CCase
	{
		int Dialog;
		const char* Caption;
		// Ids that must exist in the dialog; further controls in the template do not fail the
		// test.
		std::vector<int> Controls;
	};
	const CCase cases[] = {
	    {VXMI::IDD_ABOUT, "About model inspector", {IDOK, VXMI::IDC_VERSION}},
	    {VXMI::IDD_VEGETABLE,
	     "Vegetable Edit",
	     {1200, 1230, 1238, 1171, 1172, 1243, 1245, 1242, 1174, 1244, 1241, 1173, 1257, 1258, 1265, 1266, 1255, 1260,
	      1267}},
	    {VXMI::IDD_WATER_POOL,
	     "Water Pool Editor",
	     {1211, 1218, 1171, 1172, 1070, 1203, 1055, 1205, 1206, 1212, 1213, 1214, 1215, 1216, 1217, 1219}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Dialog);
		CDialog dlg(UINT(c.Dialog));
		// Create opens the dialog modeless and returns at once, where DoModal would wait for a
		// user. A failure ends the whole test, so the cases after it are not tried.
		ASSERT_TRUE(dlg.Create(UINT(c.Dialog)));
		CString caption;
		dlg.GetWindowText(caption);
		EXPECT_EQ(caption, c.Caption);
		for (int id : c.Controls)
			EXPECT_NE(::GetDlgItem(dlg.m_hWnd, id), nullptr) << id;
		dlg.DestroyWindow();
	}
	// The about box's version line before it is filled; placeholders start hidden.
	CDialog about(VXMI::IDD_ABOUT);
	ASSERT_TRUE(about.Create(VXMI::IDD_ABOUT));
	// The template's own text equals what versionText returns on failure, so a box left unfilled
	// already reads correctly.
	EXPECT_EQ(VXUI::state(::GetDlgItem(about.m_hWnd, VXMI::IDC_VERSION)).Text, "Can't read version");
	about.DestroyWindow();
	CDialog pools(VXMI::IDD_WATER_POOL);
	ASSERT_TRUE(pools.Create(VXMI::IDD_WATER_POOL));
	EXPECT_FALSE(VXUI::state(::GetDlgItem(pools.m_hWnd, 1213)).Visible);
	pools.DestroyWindow();
}

TEST_F(ViewerResourcesTest, EveryTemplateOpensWithControlsOfDistinctIds)
{
	// This copy only supplies the expected values; the dialogs below are created from the tables
	// registered in SetUp, which come from the same function.
	const VXUI::CModuleResources r = VXMI::modelInspectorResources();
	std::set<int> dialogs;
	for (const VXUI::CDialogTemplate& t : r.Dialogs)
	{
		SCOPED_TRACE(t.Id);
		EXPECT_TRUE(dialogs.insert(t.Id).second); // one template per id
		std::set<int> ids;
		for (const VXUI::CControlTemplate& c : t.Controls)
		{
			// Labels and group boxes share the id -1, so only the other ids have to be distinct.
			if (c.Id != -1)
			{
				// GetDlgItem returns the first child with an id, so a second control under the
				// same id could not be reached by it.
				EXPECT_TRUE(ids.insert(c.Id).second) << c.Id;
			}
		}
		CDialog dlg(UINT(t.Id));
		ASSERT_TRUE(dlg.Create(UINT(t.Id)));
		// One window per control template: a control that could not be created would leave the
		// count short.
		EXPECT_EQ(VXUI::state(dlg.m_hWnd).Children.size(), t.Controls.size());
		// Both sides are reduced to bool, since the style bit is 0x10000000 and would never equal
		// a BOOL of 1.
		EXPECT_EQ(dlg.IsWindowVisible() != FALSE, (t.Style & WS_VISIBLE) != 0);
		dlg.DestroyWindow();
	}
	// Keeps the loop from passing on an empty or badly cut table, where it would have checked
	// little or nothing.
	EXPECT_GT(dialogs.size(), 50u);
	// The slot window is a hidden child with its preview hidden too.
	CDialog slot(1000);
	ASSERT_TRUE(slot.Create(1000));
	EXPECT_TRUE(slot.GetStyle() & WS_CHILD);
	EXPECT_FALSE(VXUI::state(::GetDlgItem(slot.m_hWnd, 1007)).Visible);
	slot.DestroyWindow();
}

// What each tool window and prompt shows as it opens: its caption and every control that has a
// text, those without an id (labels and group boxes) under -1.
TEST_F(ViewerResourcesTest, ViewerWindowsShowTheirCaptionsAndTexts)
{
	using CTexts = std::multiset<std::pair<int, std::string>>;
	struct CCase
	{
		int Dialog;
		const char* Caption;
		// A multiset, because pairs repeat: dialog 1146 has six labels {-1, "%"}, which a set
		// would fold into one.
		CTexts Texts;
	};
	const CTexts okCancel = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
	// Takes its first argument by value, so okCancel stays unchanged for the next row. For dialog
	// 1003 the result is three pairs: OK, Cancel and {3, "Empty"}.
	auto with = [](CTexts a, const CTexts& b)
	{
		a.insert(b.begin(), b.end());
		return a;
	};
	// Ids have meaning only within their dialog: 1171 is "Insert", "Delete" or "&Play" depending
	// on the row. Texts are compared exactly, including the & marks and the space that ends "Set
	// anim length ".
	const CCase cases[] = {
	    {1000,
	     "",
	     {{1020, "Set anim"},
	      {1021, "Set skel"},
	      {1022, "Align blend"},
	      {1032, "Clamp"},
	      {1033, "Repeat"},
	      {1034, "Disable"},
	      {1035, "Invert skeleton weight"},
	      {1036, "Enable"},
	      {-1, "Offset frame"},
	      {-1, "Start frame"},
	      {-1, "End frame"},
	      {-1, "Start blend"},
	      {-1, "End blend"},
	      {-1, "Smooth"},
	      {-1, "Speed x"}}},
	    {1001, "Slot manager", {}},
	    {1002,
	     "Animation set manager",
	     {{-1, "Edited object :"},
	      {-1, "Animations playlist:"},
	      {-1, "Skeleton weight template:"},
	      {-1, "Animations:"},
	      {1195, "Use the list"},
	      {1196, "Use the mixer"},
	      {1022, "Add anim"},
	      {1025, "Add swt"},
	      {1023, "Reset"},
	      {1026, "Insert"},
	      {1027, "Del"},
	      {1028, "Up"},
	      {1029, "Dn"},
	      {1030, "Set anim length "}}},
	    {1003, "", with(okCancel, {{3, "Empty"}})},
	    {1004,
	     "Animation",
	     {{1044, "Loop"},
	      {1194, "In place"},
	      {1195, "Increment pos"},
	      {1029, "Start"},
	      {1030, "End"},
	      {1026, "Fast rewind"},
	      {1027, "Fast forward"},
	      {1043, "Play"},
	      {1042, "Stop"},
	      {-1, "Start frame"},
	      {-1, "End frame"},
	      {-1, "Current frame"},
	      {-1, "Speed (fps)"}}},
	    {1071, "Set speed", okCancel},
	    {1146,
	     "Skeleton Scale Edition",
	     {{-1, "Bone Scale"},
	      {-1, "Skin Scale (slower)"},
	      {1420, "100%"},
	      {1421, "100%"},
	      {1422, "100%"},
	      {1423, "100%"},
	      {1424, "100%"},
	      {1425, "100%"},
	      {1418, "Undo"},
	      {1426, "Redo"},
	      {1427, "Mirror Selected"},
	      {1416, "Save"},
	      {1417, "Save As..."},
	      {1428, "Load .scale"},
	      {1429, "Save .scale"},
	      {-1, "Bone List"},
	      {-1, "Skeleton Edited:"},
	      {-1, "X"},
	      {-1, "Y"},
	      {-1, "Z"},
	      {-1, "X"},
	      {-1, "Y"},
	      {-1, "Z"},
	      {-1, "%"},
	      {-1, "%"},
	      {-1, "%"},
	      {-1, "%"},
	      {-1, "%"},
	      {-1, "%"}}},
	    {1149,
	     "Snapshot tool",
	     {{1435, "Recurse sub-folders"},
	      {1451, "Dump texture sets"},
	      {1452, "Front"},
	      {1453, "Right"},
	      {1454, "Left"},
	      {1455, "Top"},
	      {1456, "Bottom"},
	      {1457, "Back"},
	      {1458, "Postfix with view name"},
	      {1433, "Browse..."},
	      {1434, "Browse..."},
	      {1438, "Add"},
	      {1439, "Remove"},
	      {1440, "Edit"},
	      {1459, "All"},
	      {1460, "None"},
	      {1446, "Go !"},
	      {1042, "Stop"},
	      {1448, "Close"}}},
	    {1148,
	     "Tune MRM",
	     {{-1, "Choose The maximum faces in scene"},
	      {-1, "Max (specify the max value for the bar below)"},
	      {-1, "Current (real final max polygon value)"}}},
	    {1122, "Rotate Scene",
	     with(okCancel, {{-1, "RotateX"}, {-1, "RotateY"}, {-1, "RotateZ"}, {-1, "NB: Rot Order is ZXY"}})},
	    {1124, "Select movie size", with(okCancel, {{-1, "Width :"}, {-1, "Height :"}})},
	    {VXMI::IDD_VEGETABLE,
	     "Vegetable Edit",
	     {{-1, "Vegetables :"},
	      {1230, "Select a Vegetable to Edit"},
	      {-1, "List Edition"},
	      {1238, "Add"},
	      {1171, "Insert"},
	      {1172, "Remove"},
	      {1243, "Clear"},
	      {1245, "Copy Vegetable"},
	      {-1, "List Save/Load"},
	      {1242, "Load .vegetdesc"},
	      {1174, "Save .vegetdesc"},
	      {1244, "Load .vegetset"},
	      {1241, "Append .vegetset"},
	      {1173, "Save .vegetset"},
	      {1255, "Refresh View"},
	      {1260, "Setup Wind"},
	      {1257, "Show Vegetable Landscape"},
	      {1258, "Enable Automatic Refresh"},
	      {1265, "Snap Camera To Ground"},
	      {1266, "Display Vegetables"},
	      {-1, "Num Vegetable Tri:"},
	      {1267, "0"}}},
	    {1100, "Copy settings from a Vegetable",
	     with(okCancel, {{1246, "Enable subset Copy"},
	                     {-1, "General/Density"},
	                     {1055, "Vegetable Mesh"},
	                     {1247, "Distance"},
	                     {1249, "Density"},
	                     {1248, "MaxDensity"},
	                     {1250, "AngleSetup"},
	                     {-1, "Apperance"},
	                     {1056, "BendPhase"},
	                     {1251, "BendFactor"},
	                     {1253, "Color Noise"},
	                     {1252, "Color Setup"},
	                     {-1, "Scale/Rot"},
	                     {1057, "Scale X/Y"},
	                     {1255, "Scale Z"},
	                     {1257, "RotateX"},
	                     {1256, "RotateY"},
	                     {1258, "RotateZ"},
	                     {1254, "All"},
	                     {1171, "None"},
	                     {1172, "All"},
	                     {1173, "None"},
	                     {1174, "All"},
	                     {1175, "None"}})},
	    {1099, "Select Another Vegetable", with(okCancel, {{-1, "Select the vegetable to copy colors from"}})},
	    {1102, "Setup Vegetable Wind", {{-1, "Power:"}, {-1, "BendStart:"}, {-1, "Frequency:"}, {1264, "Close"}}},
	    {VXMI::IDD_WATER_POOL,
	     "Water Pool Editor",
	     {{-1, "Pool ID List"},
	      {1218, "Add"},
	      {1171, "Delete"},
	      {1172, "Name..."},
	      {-1, "Size :"},
	      {1203, "Enable automatic waves generation"},
	      {1055, "Generate on borders only."},
	      {1205, "Load"},
	      {1206, "Save"},
	      {-1, "Waves"},
	      {-1, "Damping :"},
	      {-1, "Filter weight :"},
	      {-1, "Water Unit Size :"},
	      {-1, "Impulsion strenght :"},
	      {-1, "Period :"},
	      {-1, "Propagation time :"},
	      {-1, "Impulsion radius :"}}},
	    {1081, "Pick a sound", with(okCancel, {{1171, "&Play"}})},
	    {1125,
	     "Light Group Factors",
	     {{-1, "Light group 1"}, {-1, "Light group 2"}, {-1, "Light group 3"}, {IDOK, "&Close"}}},
	    {1082, "Choose frame delay", {{-1, "Frame Delay (ms) :"}}},
	    {1128, "Background color", {}},
	    {1131, "Sun color", {{-1, "Diffuse :"}, {-1, "Ambient :"}, {-1, "Specular :"}}},
	    {1089, "Day/Night toggle", {{-1, "Day"}, {-1, "Night"}}},
	    {1117, "Global Wind Power", {{-1, "Power:"}}},
	    {1120, "Fog setup", with(okCancel, {{-1, "Start :"}, {-1, "End :"}})},
	    {1092, "Chose pool ID", with(okCancel, {{-1, "ID :"}, {-1, "Name"}})},
	    {1101, "Progress", {{1259, "Pogressing...."}}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Dialog);
		CDialog dlg(UINT(c.Dialog));
		ASSERT_TRUE(dlg.Create(UINT(c.Dialog)));
		CString caption;
		dlg.GetWindowText(caption);
		EXPECT_EQ(caption, c.Caption);
		CTexts shown;
		// The children are walked directly because controls that share the id -1 cannot be told
		// apart by GetDlgItem.
		for (HWND h : VXUI::state(dlg.m_hWnd).Children)
		{
			const VXUI::CWindowState s = VXUI::state(h);
			// Controls without a text are left out, so the table need not list them. A label that
			// lost its text then shows up as a missing pair.
			if (!s.Text.empty())
				shown.insert({s.Id, s.Text});
		}
		// Compares both ways: a missing text fails and so does an extra one. The empty list of
		// dialog 1001 therefore states that none of its controls shows a text.
		EXPECT_EQ(shown, c.Texts);
		dlg.DestroyWindow();
	}
}

// The viewer library's resource tables, read as the viewer reads them.
#include <cstdio>
#include <set>

#include "framework_fixture.h"
#include "resource.h"

namespace
{

class ViewerResourcesTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		VXUI::reset();
		VXUI::CModuleResources r = VXMI::modelInspectorResources();
		r.Path = "/opt/vyx/viewer/libmodel_inspector_r.so";
		Module = AfxRegisterModuleResources(r);
		State.emplace(AfxGetStaticModuleState());
	}
	void TearDown() override
	{
		State.reset();
		VXUI::reset();
		VXUI::deleteTempObjects();
	}
	HINSTANCE Module = nullptr;
	std::optional<AFX_MAINTAIN_STATE2> State;
};

// The about box's reading: the current module, never the program's, its version block 1.
std::string versionText(HMODULE module)
{
	if (!module || module == GetModuleHandleA(nullptr))
		return "Can't read version";
	HRSRC found = FindResourceA(module, MAKEINTRESOURCE(1), RT_VERSION);
	HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
	void* data = loaded ? LockResource(loaded) : nullptr;
	void* info = nullptr;
	UINT size = 0;
	if (!data || !VerQueryValueA(data, "\\", &info, &size))
		return "Can't read version";
	auto* fixed = static_cast<VS_FIXEDFILEINFO*>(info);
	char text[64];
	std::snprintf(text, sizeof(text), "Version %d.%d.%d.%d", int(HIWORD(fixed->dwFileVersionMS)), int(LOWORD(fixed->dwFileVersionMS)),
				  int(HIWORD(fixed->dwFileVersionLS)), int(LOWORD(fixed->dwFileVersionLS)));
	EXPECT_EQ(fixed->dwProductVersionLS, 1u);
	return text;
}

} // namespace

TEST_F(ViewerResourcesTest, TheVersionReadsFromTheLibrarysOwnBlock)
{
	EXPECT_EQ(versionText(AfxGetInstanceHandle()), "Version 1.0.0.103");
	EXPECT_NE(AfxGetInstanceHandle(), GetModuleHandleA(nullptr));
	EXPECT_EQ(versionText(GetModuleHandleA(nullptr)), "Can't read version");
	// A library without a version block.
	VXUI::CModuleResources bare;
	bare.Name = "bare";
	EXPECT_EQ(FindResourceA(VXUI::registerModule(bare), MAKEINTRESOURCE(1), RT_VERSION), nullptr);
	EXPECT_EQ(FindResourceA(Module, MAKEINTRESOURCE(2), RT_VERSION), nullptr);
	EXPECT_NE(FindResourceA(Module, MAKEINTRESOURCE(VXMI::IDD_ABOUT), RT_DIALOG), nullptr);
	EXPECT_NE(FindResourceA(Module, MAKEINTRESOURCE(VXMI::IDI_MODEL_INSPECTOR), RT_GROUP_ICON), nullptr);
}

TEST_F(ViewerResourcesTest, FrameMenuToolBarAndStrings)
{
	CMenu menu;
	ASSERT_TRUE(menu.LoadMenu(VXMI::IDR_MAINFRAME_MENU));
	auto top = VXUI::menuItems(menu);
	ASSERT_EQ(top.size(), 5u);
	EXPECT_EQ(VXUI::menuItems(top[3].Popup).size(), 15u); // one item per tool window
	CString text;
	menu.GetMenuString(32876, text, MF_BYCOMMAND);
	EXPECT_EQ(text, "Activate texture set &4"); // 32876 the command
	CString fx;
	ASSERT_TRUE(fx.LoadString(32876));
	EXPECT_EQ(fx, "FX User"); // 32876 the string
	menu.GetMenuString(32921, text, MF_BYCOMMAND);
	EXPECT_EQ(text, "Camera 7");

	CMenu popup;
	ASSERT_TRUE(popup.LoadMenu(VXMI::IDR_POPUP_ROTATE));
	EXPECT_EQ(popup.GetSubMenu(0)->GetMenuItemCount(), 4u);
	CMenu vegetable;
	ASSERT_TRUE(vegetable.LoadMenu(VXMI::IDR_POPUP_VEGETABLE));
	EXPECT_EQ(vegetable.GetSubMenu(0)->GetMenuItemID(0), 32898u);

	const VXUI::CToolBarTemplate* bar = VXUI::findToolBar(Module, VXMI::IDR_MAINFRAME_TOOLBAR);
	ASSERT_NE(bar, nullptr);
	ASSERT_EQ(bar->Commands.size(), 14u);
	EXPECT_EQ(bar->Commands[3], 0u);
	EXPECT_EQ(bar->Commands[7], 0u);
	EXPECT_EQ(bar->Commands[13], 32962u);
	for (UINT tip : {32830u, 32831u, 32832u})
		EXPECT_TRUE(CString().LoadString(tip));
}

TEST_F(ViewerResourcesTest, DialogTemplatesHoldTheirControls)
{
	struct CCase
	{
		int Dialog;
		const char* Caption;
		std::vector<int> Controls;
	};
	const CCase cases[] = {
		{VXMI::IDD_ABOUT, "About model inspector", {IDOK, VXMI::IDC_VERSION}},
		{VXMI::IDD_VEGETABLE, "Vegetable Edit",
		 {1200, 1230, 1238, 1171, 1172, 1243, 1245, 1242, 1174, 1244, 1241, 1173, 1257, 1258, 1265, 1266, 1255, 1260, 1267}},
		{VXMI::IDD_WATER_POOL, "Water Pool Editor", {1211, 1218, 1171, 1172, 1070, 1203, 1055, 1205, 1206, 1212, 1213, 1214, 1215, 1216, 1217, 1219}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Dialog);
		CDialog dlg(UINT(c.Dialog));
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
	EXPECT_EQ(VXUI::state(::GetDlgItem(about.m_hWnd, VXMI::IDC_VERSION)).Text, "Can't read version");
	about.DestroyWindow();
	CDialog pools(VXMI::IDD_WATER_POOL);
	ASSERT_TRUE(pools.Create(VXMI::IDD_WATER_POOL));
	EXPECT_FALSE(VXUI::state(::GetDlgItem(pools.m_hWnd, 1213)).Visible);
	pools.DestroyWindow();
}

TEST_F(ViewerResourcesTest, EveryTemplateOpensWithControlsOfDistinctIds)
{
	const VXUI::CModuleResources r = VXMI::modelInspectorResources();
	std::set<int> dialogs;
	for (const VXUI::CDialogTemplate& t : r.Dialogs)
	{
		SCOPED_TRACE(t.Id);
		EXPECT_TRUE(dialogs.insert(t.Id).second); // one template per id
		std::set<int> ids;
		for (const VXUI::CControlTemplate& c : t.Controls)
		{
			if (c.Id != -1)
			{
				EXPECT_TRUE(ids.insert(c.Id).second) << c.Id;
			}
		}
		CDialog dlg(UINT(t.Id));
		ASSERT_TRUE(dlg.Create(UINT(t.Id)));
		EXPECT_EQ(VXUI::state(dlg.m_hWnd).Children.size(), t.Controls.size());
		EXPECT_EQ(dlg.IsWindowVisible() != FALSE, (t.Style & WS_VISIBLE) != 0);
		dlg.DestroyWindow();
	}
	EXPECT_GT(dialogs.size(), 50u);
	// The slot window is a hidden child with its preview hidden too.
	CDialog slot(1000);
	ASSERT_TRUE(slot.Create(1000));
	EXPECT_TRUE(slot.GetStyle() & WS_CHILD);
	EXPECT_FALSE(VXUI::state(::GetDlgItem(slot.m_hWnd, 1007)).Visible);
	slot.DestroyWindow();
}

// A value typed into a field and left without Return, then a click on another row of the window's
// list or tree, as the pointer gives it: the field hears that it lost the focus before the click
// changes what it edits, so the value goes to the row it was typed for. Skipped without a display.
#include "particle_editor_fixture.h"
#include "tool_screen_fixture.h"

#if VYX_UI_SCREEN
#include <cmath>

#include "particle_tree_ctrl.h"
#include "vegetable_dlg.h"
#include "vegetable_pages.h"
#include "vyx/3d/ps_dot.h"
#include "vyx/3d/vegetable.h"
#include "vyx/3d/water_height_map.h"
#include "vyx/3d/water_pool_manager.h"
#include "water_pool_editor.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{
class ClickFocusScreenTest : public CScreenTestOf<CParticleEditorTest>
{
protected:
	void TearDown() override
	{
		CScreenTestOf<CParticleEditorTest>::TearDown();
		VX3D::CWaterPoolManager::getInstance().reset();
	}
	void settle()
	{
		for (int i = 0; i < 5; ++i)
		{
			dispatchAll();
			VXUI::pumpScreen();
			g_usleep(5000);
		}
	}
	// Text typed into a multi-line field, without Return.
	void type(HWND edit, const char* text)
	{
		GtkWidget* view = gtk_bin_get_child(widget<GtkBin>(edit));
		ASSERT_TRUE(GTK_IS_TEXT_VIEW(view));
		gtk_widget_grab_focus(view);
		gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text, -1);
		settle();
		ASSERT_EQ(::GetFocus(), edit);
	}
	static GtkTreeView* treeView(HWND control) { return GTK_TREE_VIEW(gtk_bin_get_child(widget<GtkBin>(control))); }
	void clickListRow(HWND list, int row)
	{
		settle();
		GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
		clickRow(treeView(list), path);
		gtk_tree_path_free(path);
		settle();
	}
	// An owner-drawn list's row clicked in its middle.
	void clickDrawnRow(HWND list, int row)
	{
		settle();
		RECT r{};
		ASSERT_NE(::SendMessageA(list, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r)), LB_ERR);
		clickAt(gtk_widget_get_window(widget<GtkWidget>(list)), (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
		settle();
	}
	// The GTK path of the tree's row whose text is text.
	static GtkTreePath* rowNamed(GtkTreeView* view, const std::string& text)
	{
		GtkTreePath* found = nullptr;
		struct CSearch
		{
			const std::string* Text;
			GtkTreePath** Found;
		} search{&text, &found};
		gtk_tree_model_foreach(
		    gtk_tree_view_get_model(view),
		    [](GtkTreeModel* model, GtkTreePath* path, GtkTreeIter* iter, gpointer data)
		    {
			    auto* s = static_cast<CSearch*>(data);
			    gchar* shown = nullptr;
			    gtk_tree_model_get(model, iter, 0, &shown, -1);
			    const bool same = shown && *s->Text == shown;
			    g_free(shown);
			    if (same)
				    *s->Found = gtk_tree_path_copy(path);
			    return gboolean(same);
		    },
		    &search);
		return found;
	}
};
} // namespace

// The skeleton scale window's case is in its own tests; here the others that edit a row of a list
// or a tree in fields beside it.
TEST_F(ClickFocusScreenTest, AValueTypedForOneRowStaysWithItWhenAnotherRowIsClicked)
{
	{
		SCOPED_TRACE("the vegetable list and its density page's AngleMin");
		CVegetableDlg* vegetables = Viewer->_VegetableDlg;
		vegetables->ShowWindow(SW_SHOW);
		HWND list = ::GetDlgItem(vegetables->m_hWnd, 1200);
		ASSERT_TRUE(VXUI::click(::GetDlgItem(vegetables->m_hWnd, 1238)));
		ASSERT_TRUE(VXUI::click(::GetDlgItem(vegetables->m_hWnd, 1238)));
		HWND angle = ::GetDlgItem(vegetables->getDensityPage()->m_hWnd, 1226);
		ASSERT_TRUE(waitFor([&] { return mapped(list); }));
		clickDrawnRow(list, 0);
		ASSERT_EQ(VXUI::state(list).CurSel, 0);
		ASSERT_TRUE(waitFor([&] { return mapped(angle); }));
		const float before = vegetables->getVegetable(1)->getNormalZMin();
		type(angle, "30");
		clickDrawnRow(list, 1);
		EXPECT_EQ(VXUI::state(list).CurSel, 1);
		EXPECT_NEAR(vegetables->getVegetable(0)->getNormalZMin(), 0.5f, 1e-5f);
		EXPECT_EQ(vegetables->getVegetable(1)->getNormalZMin(), before);
		vegetables->ShowWindow(SW_HIDE);
	}
	{
		SCOPED_TRACE("the water pool list and its damping (the range applies on Return alone)");
		VX3D::CWaterPoolManager& pools = VX3D::CWaterPoolManager::getInstance();
		CWaterPoolEditor* water = Viewer->_WaterPoolDlg;
		water->ShowWindow(SW_SHOW);
		HWND list = ::GetDlgItem(water->m_hWnd, 1211);
		VXUI::scriptDialog(1092,
		                   [](HWND d)
		                   {
			                   ::SetDlgItemTextA(d, 1219, "7");
			                   ::SetDlgItemTextA(d, 1220, "river");
			                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
		                   });
		ASSERT_TRUE(VXUI::click(::GetDlgItem(water->m_hWnd, 1218)));
		VXUI::clearDialogScripts();
		ASSERT_EQ(VXUI::state(list).Items.size(), 2u);
		pools.getPoolByID(7).setDamping(0.95f);
		ASSERT_TRUE(waitFor([&] { return mapped(list); }));
		clickListRow(list, 0);
		ASSERT_EQ(VXUI::state(list).CurSel, 0);
		const float first = pools.getPoolByID(0).getDamping();
		HWND damping = ::GetDlgItem(water->dampingEditor()->m_hWnd, 1054);
		type(damping, "0.91");
		clickListRow(list, 1);
		EXPECT_EQ(VXUI::state(list).CurSel, 1);
		EXPECT_EQ(pools.getPoolByID(0).getDamping(), first);
		EXPECT_FLOAT_EQ(pools.getPoolByID(7).getDamping(), 0.95f);
		EXPECT_EQ(VXUI::state(damping).Text, "0.95");
		water->ShowWindow(SW_HIDE);
	}
	{
		SCOPED_TRACE("the particle tree and a renderer's page's Z-bias");
		std::unique_ptr<VX3D::CParticleSystem> ps(makeSystem("fx", 0));
		auto* located = static_cast<VX3D::CPSLocated*>(ps->getProcess(0));
		for (const char* name : {"dot1", "dot2"})
		{
			auto* dot = new VX3D::CPSDot;
			dot->setName(name);
			located->bind(dot);
		}
		VX3D::CParticleSystemShape shape;
		shape.buildFromPS(*ps);
		writeShape(&shape, (Dir / "fx.ps").string());
		editor().loadWorkspace(writeWorkspace("fx.pws", {"fx.ps"}));
		editor().ShowWindow(SW_SHOW);
		HWND tree = editor().getTree()->m_hWnd;
		ASSERT_TRUE(waitFor([&] { return mapped(tree); }));
		GtkTreeView* view = treeView(tree);
		// The tree expanded until both rows stay in sight (a refresh of the tree may fold it again).
		const auto shown = [&](const char* name)
		{
			GtkTreePath* path = rowNamed(view, name);
			GdkRectangle cell{};
			if (path)
				gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, 0), &cell);
			gtk_tree_path_free(path);
			return cell.height > 0;
		};
		int shownFor = 0;
		ASSERT_TRUE(waitFor(
		    [&]
		    {
			    if (shown("dot1") && shown("dot2"))
				    return ++shownFor > 10;
			    shownFor = 0;
			    gtk_tree_view_expand_all(view);
			    return false;
		    }));
		GtkTreePath* first = rowNamed(view, "dot1");
		GtkTreePath* second = rowNamed(view, "dot2");
		ASSERT_TRUE(first && second);
		clickRow(view, first);
		VX3D::CParticleSystem* loaded = editor().getWorkspace()->getNode(0)->getPSPointer();
		auto* loadedLocated = static_cast<VX3D::CPSLocated*>(loaded->getProcess(0));
		VX3D::CPSDot *dot1 = nullptr, *dot2 = nullptr;
		for (VXMISC::uint32 i = 0; i < loadedLocated->getNbBoundObjects(); ++i)
		{
			auto* dot = dynamic_cast<VX3D::CPSDot*>(loadedLocated->getBoundObject(i));
			if (dot && dot->getName() == "dot1")
				dot1 = dot;
			else if (dot && dot->getName() == "dot2")
				dot2 = dot;
		}
		ASSERT_TRUE(dot1 && dot2);
		// The click reaches the tree when the server sends it: its page is waited for.
		ASSERT_TRUE(waitFor([&] { return editor().getRightPane() != nullptr; }));
		HWND zbias = ::GetDlgItem(editor().getRightPane()->m_hWnd, 1395);
		ASSERT_TRUE(zbias && waitFor([&] { return mapped(zbias); }));
		type(zbias, "2");
		clickRow(view, second);
		EXPECT_TRUE(waitFor([&] { return dot1->getZBias() == -2.f; })) << dot1->getZBias();
		EXPECT_FLOAT_EQ(dot2->getZBias(), 0.f);
		gtk_tree_path_free(first);
		gtk_tree_path_free(second);
		editor().getWorkspace()->getNode(0)->setModified(false);
	}
	EXPECT_TRUE(Boxes.Calls.empty());
}

#endif

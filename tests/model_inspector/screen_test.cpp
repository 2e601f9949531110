// The viewer's main window on screen: its GTK menu bar, tool bar and status line as the templates
// and the frame have them, and a user's clicks on them heard by the viewer. Skipped without a
// display.
#include "viewer_fixture.h"

#if VYX_UI_SCREEN
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace VXMI;
using namespace VXMITEST;

// The window toolkit's libraries keep their caches (fonts, settings, the bus) to the end.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
		   "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\nleak:libcairo.so\nleak:libgio-2.0.so\n";
}

namespace
{

class ViewerScreenTest : public CViewerTest
{
protected:
	void SetUp() override
	{
		const char* display = std::getenv("DISPLAY");
		if (!display || !*display)
			GTEST_SKIP() << "no display";
		setenv("GSETTINGS_BACKEND", "memory", 0);
		CViewerTest::SetUp();
		if (!VXUI::openScreen())
			GTEST_SKIP() << "the screen face does not open on this display";
		open();
		VXUI::pumpScreen();
	}
	void TearDown() override
	{
		CViewerTest::TearDown();
		VXUI::closeScreen();
	}
	static std::vector<GtkWidget*> children(GtkWidget* container)
	{
		std::vector<GtkWidget*> r;
		GList* list = gtk_container_get_children(GTK_CONTAINER(container));
		for (GList* l = list; l; l = l->next)
			r.push_back(GTK_WIDGET(l->data));
		g_list_free(list);
		return r;
	}
	static GtkWidget* findMenuBar(GtkWidget* root)
	{
		if (GTK_IS_MENU_BAR(root))
			return root;
		if (GTK_IS_CONTAINER(root))
			for (GtkWidget* c : children(root))
				if (GtkWidget* found = findMenuBar(c))
					return found;
		return nullptr;
	}
	// A model text as its GTK label.
	static std::string label(const std::string& text)
	{
		std::string r;
		for (char c : text.substr(0, text.find('\t')))
			r += c == '&' ? '_' : c;
		return r;
	}
	// The items of a GTK menu compared with the model's: texts, checks, greyed, separators.
	static void expectSameItems(GtkWidget* shell, HMENU menu)
	{
		const std::vector<VXUI::CMenuItemState> items = VXUI::menuItems(menu);
		const std::vector<GtkWidget*> widgets = children(shell);
		ASSERT_EQ(widgets.size(), items.size());
		for (size_t i = 0; i < items.size(); ++i)
		{
			SCOPED_TRACE(items[i].Text);
			if (items[i].Separator)
			{
				EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(widgets[i]));
				continue;
			}
			EXPECT_EQ(gtk_menu_item_get_label(GTK_MENU_ITEM(widgets[i])), label(items[i].Text));
			EXPECT_EQ(gtk_widget_get_sensitive(widgets[i]) == FALSE, items[i].Grayed);
			EXPECT_EQ(GTK_IS_CHECK_MENU_ITEM(widgets[i]) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widgets[i])),
					  items[i].Checked);
			if (items[i].Popup)
				expectSameItems(gtk_menu_item_get_submenu(GTK_MENU_ITEM(widgets[i])), items[i].Popup);
		}
	}
	// The GTK item of a command, found by its model text.
	static GtkWidget* menuItem(GtkWidget* shell, HMENU menu, UINT command)
	{
		const std::vector<VXUI::CMenuItemState> items = VXUI::menuItems(menu);
		const std::vector<GtkWidget*> widgets = children(shell);
		for (size_t i = 0; i < items.size() && i < widgets.size(); ++i)
		{
			if (items[i].Id == command && !items[i].Popup && !items[i].Separator)
				return widgets[i];
			if (items[i].Popup)
				if (GtkWidget* w = menuItem(gtk_menu_item_get_submenu(GTK_MENU_ITEM(widgets[i])), items[i].Popup, command))
					return w;
		}
		return nullptr;
	}
	// The window layer's waiting messages handled, as the viewer's loop does each frame.
	static void dispatchAll()
	{
		MSG msg;
		while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
			::DispatchMessageA(&msg);
	}
	GtkWidget* shell() { return reinterpret_cast<GtkWidget*>(VXUI::screenWidget(frame().m_hWnd)); }
	GtkWidget* toolButton(int index)
	{
		auto* bar = reinterpret_cast<GtkToolbar*>(VXUI::screenWidget(frame().toolBar().m_hWnd));
		return bar ? GTK_WIDGET(gtk_toolbar_get_nth_item(bar, index)) : nullptr;
	}
};

} // namespace

TEST_F(ViewerScreenTest, MainWindowShowsTheFramesMenuToolBarAndStatusLine)
{
	GtkWidget* window = shell();
	ASSERT_TRUE(window && GTK_IS_WINDOW(window));
	EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(window)), VXUI::state(frame().m_hWnd).Text);
	// The menu bar, every popup as the menu template loaded it.
	GtkWidget* bar = findMenuBar(window);
	ASSERT_NE(bar, nullptr);
	expectSameItems(bar, frame().GetMenu()->m_hMenu);
	// The tool bar: a button per template entry, the check groups and check boxes toggles, each
	// with its tip.
	CToolBar& tools = frame().toolBar();
	auto* toolbar = reinterpret_cast<GtkToolbar*>(VXUI::screenWidget(tools.m_hWnd));
	ASSERT_TRUE(toolbar && GTK_IS_TOOLBAR(toolbar));
	ASSERT_EQ(gtk_toolbar_get_n_items(toolbar), tools.GetCount());
	for (int i = 0; i < tools.GetCount(); ++i)
	{
		SCOPED_TRACE(i);
		GtkToolItem* item = gtk_toolbar_get_nth_item(toolbar, i);
		const UINT style = tools.GetButtonStyle(i);
		EXPECT_EQ(GTK_IS_SEPARATOR_TOOL_ITEM(item), (style & TBBS_SEPARATOR) != 0);
		EXPECT_EQ(GTK_IS_TOGGLE_TOOL_BUTTON(item), (style & TBBS_CHECKBOX) != 0);
		if (GTK_IS_TOGGLE_TOOL_BUTTON(item))
		{
			EXPECT_EQ(gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(item)) != FALSE, tools.IsButtonChecked(i) != FALSE);
		}
		if (!GTK_IS_SEPARATOR_TOOL_ITEM(item))
		{
			EXPECT_STRNE(gtk_tool_button_get_label(GTK_TOOL_BUTTON(item)), "");
		}
	}
	// The status line: its panes, the first with the frame's text after a frame.
	frameOnce();
	VXUI::pumpScreen();
	GtkWidget* status = reinterpret_cast<GtkWidget*>(VXUI::screenWidget(frame().statusBar().m_hWnd));
	ASSERT_NE(status, nullptr);
	const std::vector<GtkWidget*> panes = children(status);
	ASSERT_EQ(int(panes.size()), frame().statusBar().GetCount());
	for (int i = 0; i < frame().statusBar().GetCount(); ++i)
		EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(panes[size_t(i)]))), std::string(frame().statusBar().GetPaneText(i)));
	EXPECT_NE(std::string(gtk_label_get_text(GTK_LABEL(panes[0]))).find("Fps"), std::string::npos);
	// The 3D view between the bars.
	EXPECT_TRUE(GTK_IS_DRAWING_AREA(VXUI::screenWidget(view())));
}

TEST_F(ViewerScreenTest, ClicksOnTheBarsReachTheViewer)
{
	// A tool bar check group: the button clicked in GTK is the one the frame checks, the others
	// of its group shown unchecked.
	CToolBar& tools = frame().toolBar();
	ASSERT_GE(tools.GetCount(), 3);
	const int before = frame().ObjectMode;
	g_signal_emit_by_name(toolButton(1), "clicked");
	EXPECT_TRUE(tools.IsButtonChecked(1));
	EXPECT_FALSE(tools.IsButtonChecked(0));
	frameOnce();
	VXUI::pumpScreen();
	EXPECT_TRUE(gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(toolButton(1))));
	EXPECT_FALSE(gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(toolButton(0))));
	EXPECT_NE(frame().ObjectMode, before);

	// A menu command picked in GTK: the frame runs it, and the check shows when the menu opens.
	GtkWidget* bar = findMenuBar(shell());
	HMENU menu = frame().GetMenu()->m_hMenu;
	GtkWidget* fog = menuItem(bar, menu, 32890);
	ASSERT_NE(fog, nullptr);
	const bool fogBefore = frame().FogActive;
	gtk_menu_item_activate(GTK_MENU_ITEM(fog));
	dispatchAll();
	EXPECT_NE(frame().FogActive, fogBefore);
	// Its popup opens: the update pass, then the items as the model has them.
	for (GtkWidget* top : children(bar))
		if (gtk_menu_item_get_submenu(GTK_MENU_ITEM(top)))
			gtk_menu_item_activate(GTK_MENU_ITEM(top));
	fog = menuItem(bar, menu, 32890);
	ASSERT_NE(fog, nullptr);
	EXPECT_EQ(GTK_IS_CHECK_MENU_ITEM(fog) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(fog)), frame().FogActive);
}

TEST_F(ViewerScreenTest, ClosingTheMainWindowEndsTheLoopAsEscapeDoes)
{
	// The close box of the GTK window, then the viewer's loop: it ends without a callback's key,
	// the frame still there for the viewer to close.
	GdkEvent* event = gdk_event_new(GDK_DELETE);
	event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(shell())));
	gtk_main_do_event(event);
	gdk_event_free(event);
	Viewer->go();
	EXPECT_TRUE(::IsWindow(frame().m_hWnd));
}
#endif

// The viewer's main window on screen: its GTK menu bar, tool bar and status line as the templates
// and the frame have them, and a user's clicks on them heard by the viewer; the particle editor
// opened and edited on screen, its message boxes and file choosers answered there. Skipped
// without a display.
#include "particle_editor_fixture.h"
#include "tool_screen_fixture.h"

#if VYX_UI_SCREEN
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

#include "color_edit.h"
#include "create_file_dlg.h"
#include "frame_delay_dlg.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/3d/ps_dot.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/3d/ps_zone.h"
#include "located_properties.h"
#include "particle_pages.h"
#include "particle_system_edit.h"
#include "particle_tree_ctrl.h"
#include "start_stop_particle_system.h"
#include "step_retriever.h"
#include "vyx/3d/water_pool_manager.h"
#include "water_pool_editor.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/ps_located.h"
#include "win/message_box.h"
#include "color_windows.h"
#include "win/registry.h"
#include "window_places.h"

#if VYX_UI_XTEST
#include <gdk/gdkx.h>

#include <X11/extensions/XTest.h>
#endif

using namespace VXMI;
using namespace VXMITEST;

namespace
{

// The GTK widget tree, read as a user sees it.
struct CWidgets
{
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
	// The text a menu item shows, its labels' one after the other (a name and its hint).
	static std::string shownLabel(GtkWidget* item)
	{
		if (GTK_IS_LABEL(item))
			return gtk_label_get_label(GTK_LABEL(item));
		std::string text;
		if (GTK_IS_CONTAINER(item))
			for (GtkWidget* c : children(item))
				text += (text.empty() ? "" : " ") + shownLabel(c);
		return text;
	}
	static std::vector<std::string> words(const std::string& text)
	{
		std::vector<std::string> r;
		for (size_t at = text.find_first_not_of(' '); at != std::string::npos; at = text.find_first_not_of(' ', at))
		{
			const size_t end = std::min(text.find(' ', at), text.size());
			r.push_back(text.substr(at, end - at));
			at = end;
		}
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
			EXPECT_EQ(words(shownLabel(widgets[i])), words(label(items[i].Text)));
			EXPECT_EQ(gtk_widget_get_sensitive(widgets[i]) == FALSE, items[i].Grayed);
			EXPECT_EQ(GTK_IS_CHECK_MENU_ITEM(widgets[i]) &&
			              gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widgets[i])),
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
				if (GtkWidget* w =
				        menuItem(gtk_menu_item_get_submenu(GTK_MENU_ITEM(widgets[i])), items[i].Popup, command))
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
	template <typename T> static T* widget(HWND hwnd) { return reinterpret_cast<T*>(VXUI::screenWidget(hwnd)); }
	// The screen pumped and the messages handled until done holds, for some seconds at most (a
	// loaded machine can take several to map a window or hand over the focus).
	template <typename F> static bool waitFor(F done)
	{
		for (int i = 0; i < 1500; ++i)
		{
			if (done())
				return true;
			dispatchAll();
			VXUI::pumpScreen();
			g_usleep(10000);
		}
		return done();
	}
};

// The screen open over the viewer, or the test skipped.
template <typename Base> class CScreenFixture : public Base, public CWidgets
{
protected:
	void SetUp() override
	{
		const char* display = std::getenv("DISPLAY");
		if (!display || !*display)
			GTEST_SKIP() << "no display";
		setenv("GSETTINGS_BACKEND", "memory", 0);
		Base::SetUp();
		_Set = true;
		if (!VXUI::openScreen())
			GTEST_SKIP() << "the screen face does not open on this display";
		Base::open();
		VXUI::pumpScreen();
	}
	void TearDown() override
	{
		if (_Set)
			Base::TearDown();
		VXUI::closeScreen();
	}
	// The viewer closed and opened again as at a first start: no place or setting kept.
	void reopenAtFirstStart()
	{
		Base::closeViewer();
		Base::Viewer.reset();
		VXUI::pumpScreen();
		VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
		Base::open();
	}

private:
	bool _Set = false;
};

class ViewerScreenTest : public CScreenFixture<CViewerTest>
{
protected:
	GtkWidget* shell() { return reinterpret_cast<GtkWidget*>(VXUI::screenWidget(frame().m_hWnd)); }
	GtkWidget* toolButton(int index)
	{
		auto* bar = reinterpret_cast<GtkToolbar*>(VXUI::screenWidget(frame().toolBar().m_hWnd));
		return bar ? GTK_WIDGET(gtk_toolbar_get_nth_item(bar, index)) : nullptr;
	}
	// The windows of those menu commands opened in turn at a first start: once each shows, check is
	// given the places of the main window and of the windows opened so far (the last one last) and
	// the rectangle of the main window's bars.
	using CPlaces = std::vector<std::pair<std::string, RECT>>;
	void openInTurn(const std::vector<std::pair<UINT, const char*>>& windows,
	                const std::function<void(const CPlaces& places, const RECT& bars)>& check);
};

// Each shown label of a window, its text as the screen's font draws it, fits the label's place,
// so that the control beside it does not cover the text.
void expectLabelsShowWhole(HWND window, int atLeast)
{
	int labels = 0;
	for (HWND c = ::GetWindow(window, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
	{
		const VXUI::CWindowState s = VXUI::state(c);
		auto* shown = reinterpret_cast<GtkWidget*>(VXUI::screenWidget(c));
		if (s.Kind != VXUI::KindStatic || s.Text.empty() || !::IsWindowVisible(c) || !shown || !GTK_IS_LABEL(shown))
			continue;
		++labels;
		RECT r;
		ASSERT_TRUE(::GetWindowRect(c, &r));
		int minimum = 0, natural = 0;
		gtk_widget_get_preferred_width(shown, &minimum, &natural);
		EXPECT_LE(natural, r.right - r.left) << s.Text;
	}
	EXPECT_GE(labels, atLeast);
}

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
			EXPECT_EQ(gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(item)) != FALSE,
			          tools.IsButtonChecked(i) != FALSE);
		}
		if (!GTK_IS_SEPARATOR_TOOL_ITEM(item))
		{
			// A word a user reads, not the command's number.
			const std::string shown = gtk_tool_button_get_label(GTK_TOOL_BUTTON(item));
			EXPECT_NE(shown.find_first_not_of("0123456789"), std::string::npos) << shown;
		}
	}
	for (const auto& [command, face] : {std::pair{32840u, "X"}, {32841u, "Y"}, {32842u, "Z"}})
		EXPECT_STREQ(gtk_tool_button_get_label(
		                 GTK_TOOL_BUTTON(gtk_toolbar_get_nth_item(toolbar, tools.CommandToIndex(command)))),
		             face);
	// The status line: its panes, the first with the frame's text after a frame.
	frameOnce();
	VXUI::pumpScreen();
	GtkWidget* status = reinterpret_cast<GtkWidget*>(VXUI::screenWidget(frame().statusBar().m_hWnd));
	ASSERT_NE(status, nullptr);
	const std::vector<GtkWidget*> panes = children(status);
	ASSERT_EQ(int(panes.size()), frame().statusBar().GetCount());
	for (int i = 0; i < frame().statusBar().GetCount(); ++i)
		EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(panes[size_t(i)]))),
		          std::string(frame().statusBar().GetPaneText(i)));
	EXPECT_NE(std::string(gtk_label_get_text(GTK_LABEL(panes[0]))).find("Fps"), std::string::npos);
	// The 3D view between the bars.
	EXPECT_TRUE(GTK_IS_DRAWING_AREA(VXUI::screenWidget(view())));
}

// Where in the menu a label's text shows from that byte of it on.
int labelTextLeft(GtkWidget* label, GtkWidget* menu, int index)
{
	PangoRectangle at{};
	pango_layout_index_to_pos(gtk_label_get_layout(GTK_LABEL(label)), index, &at);
	int offset = 0, x = 0, y = 0;
	gtk_label_get_layout_offsets(GTK_LABEL(label), &offset, nullptr);
	GtkAllocation a;
	gtk_widget_get_allocation(label, &a);
	gtk_widget_translate_coordinates(label, menu, 0, 0, &x, &y);
	return x + offset - a.x + PANGO_PIXELS(at.x);
}

// Where in the menu a menu item shows that text, at the end of one of its labels (-1 when none
// does), and where its first label's text begins.
int shownTextLeft(GtkWidget* w, GtkWidget* menu, const std::string& text)
{
	if (GTK_IS_LABEL(w))
	{
		const std::string shown = gtk_label_get_text(GTK_LABEL(w));
		if (shown.size() < text.size() || shown.compare(shown.size() - text.size(), text.size(), text) != 0)
			return -1;
		return labelTextLeft(w, menu, int(shown.size() - text.size()));
	}
	int left = -1;
	if (GTK_IS_CONTAINER(w))
		for (GtkWidget* c : CWidgets::children(w))
			left = std::max(left, shownTextLeft(c, menu, text));
	return left;
}
int shownLeft(GtkWidget* w, GtkWidget* menu)
{
	if (GTK_IS_LABEL(w))
		return labelTextLeft(w, menu, 0);
	int left = -1;
	if (GTK_IS_CONTAINER(w))
		for (GtkWidget* c : CWidgets::children(w))
			if (const int at = shownLeft(c, menu); at >= 0 && (left < 0 || at < left))
				left = at;
	return left;
}

// The Window menu's key hints, which its texts line up with spaces in the system's font, begin at
// one place in the screen's font, right of every item's name.
TEST_F(ViewerScreenTest, TheWindowMenusKeyHintsLineUp)
{
	GtkWidget* bar = findMenuBar(shell());
	ASSERT_NE(bar, nullptr);
	const std::vector<VXUI::CMenuItemState> popups = VXUI::menuItems(frame().GetMenu()->m_hMenu);
	const std::vector<GtkWidget*> titles = children(bar);
	GtkWidget* item = nullptr;
	HMENU menu = nullptr;
	for (size_t i = 0; i < popups.size() && i < titles.size(); ++i)
		if (popups[i].Text == "&Window")
			std::tie(item, menu) = std::pair(titles[i], popups[i].Popup);
	ASSERT_TRUE(item && menu);
	GtkWidget* shown = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
	// Opened as a click on its title opens it.
	GdkEvent* click = gdk_event_new(GDK_BUTTON_PRESS);
	click->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(item)));
	click->button.button = 1;
	click->button.time = GDK_CURRENT_TIME;
	gdk_event_set_device(click, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
	gtk_menu_popup_at_widget(GTK_MENU(shown), item, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, click);
	gdk_event_free(click);
	ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(shown) && gtk_widget_get_allocated_width(shown) > 1; }));
	const std::vector<VXUI::CMenuItemState> items = VXUI::menuItems(menu);
	const std::vector<GtkWidget*> widgets = children(shown);
	ASSERT_EQ(widgets.size(), items.size());
	std::vector<std::pair<std::string, int>> hints;
	int namesEnd = 0;
	for (size_t i = 0; i < items.size(); ++i)
	{
		const std::string& text = items[i].Text;
		const size_t hint = text.rfind("  ");
		if (hint == std::string::npos)
			continue;
		// The hint as the screen shows it, its key's mark left out: "(1)".
		std::string key = label(text.substr(text.find_first_not_of(' ', hint)));
		key.erase(std::remove(key.begin(), key.end(), '_'), key.end());
		// Its name without the spaces that padded it.
		const std::string name = label(text.substr(0, text.find_last_not_of(' ', hint) + 1));
		hints.push_back({key, shownTextLeft(widgets[i], shown, key)});
		EXPECT_GE(hints.back().second, 0) << text << ": its hint is not shown";
		// Where its name ends, in the font the menu draws it in.
		PangoLayout* layout = gtk_widget_create_pango_layout(widgets[i], name.c_str());
		int width = 0;
		pango_layout_get_pixel_size(layout, &width, nullptr);
		g_object_unref(layout);
		namesEnd = std::max(namesEnd, shownLeft(widgets[i], shown) + width);
	}
	ASSERT_EQ(hints.size(), 9u);
	for (const auto& [key, left] : hints)
	{
		EXPECT_EQ(left, hints.front().second) << key << " does not line up with " << hints.front().first;
		EXPECT_GT(left, namesEnd) << key << " is not right of every name";
	}
	gtk_menu_popdown(GTK_MENU(shown));
	waitFor([&] { return !gtk_widget_get_mapped(shown); });
}

// A status text longer than the status line is cut where the line ends: the main window needs no
// more width for it (at twice the text size, a line of counters is wider than a small screen).
TEST_F(ViewerScreenTest, ALongStatusTextNeedsNoWiderMainWindow)
{
	RECT shown{};
	ASSERT_TRUE(waitFor([&] { return VXUI::screenPlace(frame().m_hWnd, shown); }));
	const std::string text(400, 'M');
	frame().setStatusText(text.c_str());
	ASSERT_TRUE(waitFor(
	    [&]
	    {
		    const VXUI::CWindowState s = VXUI::state(frame().statusBar().m_hWnd);
		    return !s.Items.empty() && s.Items[0] == text;
	    }));
	VXUI::pumpScreen();
	GtkRequisition least{};
	gtk_widget_get_preferred_size(shell(), &least, nullptr);
	EXPECT_LE(least.width, shown.right - shown.left);
}

// The main window opens at the model's size, however many buttons its tool bar holds: those
// that do not fit go behind the bar's arrow, as on a narrow screen.
TEST_F(ViewerScreenTest, MainWindowOpensAtItsViewsWidthWhateverItsToolBarHolds)
{
	// The window layer's default placement, 800 pixels wide, which the fixture's frame keeps.
	constexpr int ViewerWidth = 800;
	GtkWidget* window = shell();
	ASSERT_TRUE(window && GTK_IS_WINDOW(window));
	auto* shown = reinterpret_cast<GtkWidget*>(VXUI::screenWidget(view()));
	auto* toolbar = reinterpret_cast<GtkWidget*>(VXUI::screenWidget(frame().toolBar().m_hWnd));
	ASSERT_TRUE(shown && toolbar);
	for (int i = 0; i < 50 && gtk_widget_get_allocated_width(shown) <= 1; ++i)
	{
		VXUI::pumpScreen();
		g_usleep(10000);
	}
	VXUI::pumpScreen();
	int minimum = 0, natural = 0;
	gtk_widget_get_preferred_width(toolbar, &minimum, &natural);
	int width = 0, height = 0;
	gtk_window_get_size(GTK_WINDOW(window), &width, &height);
	EXPECT_EQ(width, ViewerWidth);
	EXPECT_LT(width, natural) << "the tool bar's buttons all fit: the case is not looked at";
	RECT client{};
	ASSERT_TRUE(::GetClientRect(view(), &client));
	EXPECT_EQ(gtk_widget_get_allocated_width(shown), client.right - client.left);
	EXPECT_EQ(client.right - client.left, ViewerWidth);
}

// On screen, a viewer where nothing plays or moves and no input comes waits for a change between
// its frames, and a key pressed ends its loop at once; while its animation plays, or a
// particle system of its scene does, it draws one frame after another without waiting.
TEST_F(ViewerScreenTest, AnIdleViewerWaitsForChangeAPlayingOneKeepsItsFrameRate)
{
	constexpr int Frames = 16;
	struct CRun
	{
		int Frames = 0, FramesAfterKey = 0;
		VXMISC::uint32 Waits = 0, WaitsAfterKey = 0;
	};
	// Frames drawn until Escape, which is pressed in the last of them, and waits between them.
	auto run = [&]
	{
		CRun r;
		CCallback callback;
		const VXMISC::uint32 start = Viewer->getChangeWaits();
		VXMISC::uint32 atKey = 0;
		callback.Post = [&]
		{
			if (r.Frames == Frames)
			{
				++r.FramesAfterKey;
				return;
			}
			if (++r.Frames == Frames)
			{
				atKey = Viewer->getChangeWaits();
				postKey(27);
			}
		};
		runLoop(callback);
		r.Waits = atKey - start;
		r.WaitsAfterKey = Viewer->getChangeWaits() - atKey;
		return r;
	};
	const CRun idle = run();
	// The first frames show what came in as the view opened; from then on each waits.
	EXPECT_GE(idle.Waits, VXMISC::uint32(Frames * 3 / 4));
	// The key is seen in the next frame, with no wait before it.
	EXPECT_LE(idle.FramesAfterKey, 1);
	EXPECT_EQ(idle.WaitsAfterKey, 0u);
	Viewer->_AnimationDlg->Playing = 1;
	const CRun playing = run();
	Viewer->_AnimationDlg->Playing = 0;
	EXPECT_EQ(playing.Waits, 0u);
	// A particle system plays by the scene's clock, nothing pressed: it waits for nothing either.
	std::vector<std::string> shapes = {writeParticleSystem(Dir, "fx.ps", false)};
	ASSERT_TRUE(Viewer->loadMesh(shapes, ""));
	const CRun effect = run();
	EXPECT_EQ(effect.Waits, 0u);
}

// Tool windows shown at the end of a session come back at the next start: those that keep their
// places (the skeleton and background colour windows), kept where those that keep none (the
// day/night and light group windows) open again beside the main window, do not open over them:
// the two did not cover each other then.
TEST_F(ViewerScreenTest, KeptWindowsOpenClearOfThoseThatKeepNoPlace)
{
	const RECT area{0, 0, 1920, 1080};
	CScreenSize size(area);
	reopenAtFirstStart();
	RECT main{};
	ASSERT_TRUE(waitFor([&] { return VXUI::screenPlace(frame().m_hWnd, main); }));
	const auto placeOf = [&](const char* title)
	{
		RECT r{};
		for (HWND w : VXUI::windowsOfTheirOwn())
			if (::IsWindowVisible(w) && VXUI::state(w).Text == title)
				EXPECT_TRUE(waitFor([&] { return VXUI::screenPlace(w, r); }));
		return r;
	};
	for (const UINT command : {32984u, 32956u, 32912u, 32871u})
		frame().runCommand(command);
	const RECT skeleton = placeOf("Skeleton Scale Edition"), colour = placeOf("Background color");
	closeViewer();
	Viewer.reset();
	VXUI::pumpScreen();
	// Kept at their sizes, one under the other beside the main window's top.
	const LONG skeletonBottom = main.top + skeleton.bottom - skeleton.top;
	const std::pair<const char*, RECT> kept[] = {
	    {"skeleton_scale_dlg", {main.right, main.top, main.right + skeleton.right - skeleton.left, skeletonBottom}},
	    {"choose_bg_color_dlg",
	     {main.right, skeletonBottom, main.right + colour.right - colour.left,
	      skeletonBottom + colour.bottom - colour.top}}};
	VXWIN::CRegistry& registry = VXWIN::CRegistry::instance();
	for (const auto& [key, r] : kept)
	{
		const std::string path = registryPath(key);
		const std::pair<const char*, LONG> values[] = {
		    {"Left", r.left}, {"Top", r.top}, {"Right", r.right}, {"Bottom", r.bottom}};
		for (const auto& [name, v] : values)
			registry.setValue(VXWIN::HKeyCurrentUser, path, name, VXWIN::CRegValue::fromDword(VXMISC::uint32(v)));
	}
	open();
	std::vector<std::pair<std::string, RECT>> places;
	for (HWND w : VXUI::windowsOfTheirOwn())
		if (::IsWindowVisible(w))
		{
			RECT r{};
			ASSERT_TRUE(waitFor([&] { return VXUI::screenPlace(w, r); }));
			places.push_back({VXUI::state(w).Text, r});
		}
	ASSERT_EQ(places.size(), 5u);
	for (size_t i = 0; i < places.size(); ++i)
		for (size_t j = i + 1; j < places.size(); ++j)
		{
			const RECT &a = places[i].second, &b = places[j].second;
			EXPECT_TRUE(a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top)
			    << places[i].first << " (" << a.left << ", " << a.top << ", " << a.right << ", " << a.bottom
			    << ") covers " << places[j].first << " (" << b.left << ", " << b.top << ", " << b.right << ", "
			    << b.bottom << ")";
		}
}

namespace
{
// A viewer whose configuration names the lighting test's shape.
class CLightTestViewer : public CViewerTest
{
protected:
	void SetUp() override
	{
		CViewerTest::SetUp();
		writeStrip(Dir, "light_test.shape");
		writeConfig("search_pathes = {\"" + Dir.string() + "\"};\nobject_light_test = \"light_test.shape\";\n");
	}
};
class LightTestScreenTest : public CScreenFixture<CLightTestViewer>
{
protected:
	void TearDown() override
	{
		if (Viewer)
			Viewer->enableDynamicObjectLightingTest(nullptr, nullptr);
		CScreenFixture<CLightTestViewer>::TearDown();
	}
	// A widget's tip (a tool item's is its button's).
	static std::string tip(GtkWidget* w)
	{
		if (GTK_IS_TOOL_ITEM(w) && gtk_bin_get_child(GTK_BIN(w)))
			w = gtk_bin_get_child(GTK_BIN(w));
		gchar* text = gtk_widget_get_tooltip_text(w);
		std::string r = text ? text : "";
		g_free(text);
		return r;
	}
	// A frame of the loop, Escape let go first so that each one ends, then the screen.
	void frame1()
	{
		::PostMessageA(view(), WM_KEYUP, 27, 0);
		frameOnce();
		VXUI::pumpScreen();
	}
	// The GTK item of the Scene menu's "Move light test" once the menus have opened.
	GtkWidget* openedMenuItem()
	{
		GtkWidget* bar = findMenuBar(reinterpret_cast<GtkWidget*>(VXUI::screenWidget(frame().m_hWnd)));
		if (!bar)
			return nullptr;
		for (GtkWidget* top : children(bar))
			if (gtk_menu_item_get_submenu(GTK_MENU_ITEM(top)))
				gtk_menu_item_activate(GTK_MENU_ITEM(top));
		return menuItem(bar, frame().GetMenu()->m_hMenu, 32884);
	}
	CStepRetriever Retriever;
	VX3D::CInstanceGroup Group;
};
} // namespace

// While a modal prompt shows, the tool bar shows no tip (one shown goes); its tips come back once
// the prompt is closed.
TEST_F(LightTestScreenTest, ToolBarTipsRestWhileAModalPromptShows)
{
	CToolBar& tools = frame().toolBar();
	auto* toolbar = reinterpret_cast<GtkToolbar*>(VXUI::screenWidget(tools.m_hWnd));
	ASSERT_TRUE(toolbar);
	GtkWidget* button = GTK_WIDGET(gtk_toolbar_get_nth_item(toolbar, tools.CommandToIndex(32830)));
	frame1();
	const std::string before = tip(button);
	ASSERT_FALSE(before.empty());
	struct CUser
	{
		GtkWidget* Button;
		int Ticks = 0;
		bool Seen = false, Done = false;
		std::string Tip;
	} user{button, 0, false, false, {}};
	auto act = +[](gpointer data) -> gboolean
	{
		auto* u = static_cast<CUser*>(data);
		HWND prompt = VXUI::findWindow(VXUI::KindDialog, "Select your move speed");
		auto* shell = prompt ? reinterpret_cast<GtkWidget*>(VXUI::screenWidget(prompt)) : nullptr;
		if (++u->Ticks > 500 || (shell && gtk_widget_get_mapped(shell)))
		{
			// The bar brought up to the screen's windows, then read.
			VXUI::pumpScreen();
			u->Seen = prompt != nullptr;
			u->Tip = tip(u->Button);
			if (prompt)
				::SendMessageA(prompt, WM_COMMAND, IDCANCEL, 0);
			u->Done = true;
			return G_SOURCE_REMOVE;
		}
		return G_SOURCE_CONTINUE;
	};
	const guint source = g_timeout_add(10, act, &user);
	::SendMessageA(frame().m_hWnd, WM_COMMAND, 32833, 0);
	if (!user.Done)
		g_source_remove(source);
	EXPECT_TRUE(user.Seen);
	EXPECT_EQ(user.Tip, "");
	frame1();
	EXPECT_EQ(tip(button), before);
}

// A viewer opened on its own has no lighting test object: "Move light test" is greyed on the
// tool bar and in the Scene menu, each saying why; the export's View makes it available.
TEST_F(LightTestScreenTest, MoveLightTestIsGreyedWithItsTipUntilTheTestObjectStands)
{
	CToolBar& tools = frame().toolBar();
	auto* toolbar = reinterpret_cast<GtkToolbar*>(VXUI::screenWidget(tools.m_hWnd));
	ASSERT_TRUE(toolbar);
	GtkWidget* button = GTK_WIDGET(gtk_toolbar_get_nth_item(toolbar, tools.CommandToIndex(32884)));
	frame1();
	EXPECT_FALSE(gtk_widget_get_sensitive(button));
	const std::string why = tip(button);
	EXPECT_NE(why.find("no test object"), std::string::npos) << why;
	// Not set again by the next frames: a tip set anew restarts its wait and never shows.
	int sets = 0;
	const gulong watch = g_signal_connect_swapped(gtk_bin_get_child(GTK_BIN(button)), "notify::tooltip-text",
	                                              G_CALLBACK(+[](int* n) { ++*n; }), &sets);
	frame1();
	frame1();
	g_signal_handler_disconnect(gtk_bin_get_child(GTK_BIN(button)), watch);
	EXPECT_EQ(sets, 0);
	GtkWidget* item = openedMenuItem();
	ASSERT_NE(item, nullptr);
	EXPECT_FALSE(gtk_widget_get_sensitive(item));
	EXPECT_EQ(tip(item), why);
	// Its entry in the bar's overflow menu says so too.
	GtkWidget* overflow = gtk_tool_item_retrieve_proxy_menu_item(GTK_TOOL_ITEM(button));
	ASSERT_NE(overflow, nullptr);
	frame1();
	EXPECT_FALSE(gtk_widget_get_sensitive(overflow));
	gchar* overflowTip = gtk_widget_get_tooltip_text(overflow);
	EXPECT_EQ(std::string(overflowTip ? overflowTip : ""), why);
	g_free(overflowTip);

	Viewer->enableDynamicObjectLightingTest(&Retriever, &Group);
	ASSERT_NE(Viewer->getObjectLightTest(), nullptr);
	frame1();
	EXPECT_TRUE(gtk_widget_get_sensitive(button));
	EXPECT_EQ(tip(button), "Move light test") << "the command's own tip";
	item = openedMenuItem();
	ASSERT_NE(item, nullptr);
	EXPECT_TRUE(gtk_widget_get_sensitive(item));
	EXPECT_EQ(tip(item), "");
	g_signal_emit_by_name(button, "clicked");
	EXPECT_EQ(frame().MoveMode, 3);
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
	EXPECT_EQ(GTK_IS_CHECK_MENU_ITEM(fog) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(fog)),
	          frame().FogActive);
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

// A windowed session's background colour, chosen in the Background color window, and the places
// the user moved the windows to come back in the next session.
TEST_F(ViewerScreenTest, TheNextSessionRestoresTheBackgroundAndTheWindowsPlaces)
{
	frame().runCommand(32956);
	CChooseBGColorDlg& bg = *Viewer->_ChooseBGColorDlg;
	ASSERT_TRUE(::IsWindowVisible(bg.m_hWnd));
	HWND red = ::GetDlgItem(bg.getEditor()->m_hWnd, 1318);
	::SetWindowTextA(red, "200");
	ASSERT_TRUE(VXUI::pressKey(red, VK_RETURN));
	const VXMISC::CRGBA chosen = Viewer->getBackGroundColor();
	ASSERT_EQ(chosen.R, 200);
	// Moved from outside, as a user's window manager moves them.
	struct CMove
	{
		HWND Window;
		int X, Y;
	};
	const CMove moves[] = {{frame().m_hWnd, 31, 23}, {bg.m_hWnd, 700, 300}};
	for (const CMove& m : moves)
	{
		ASSERT_TRUE(
		    waitFor([&] { return widget<GtkWidget>(m.Window) && gtk_widget_get_mapped(widget<GtkWidget>(m.Window)); }));
		gdk_window_move(gtk_widget_get_window(widget<GtkWidget>(m.Window)), m.X, m.Y);
	}
	EXPECT_TRUE(waitFor(
	    [&]
	    {
		    for (const CMove& m : moves)
		    {
			    RECT r{};
			    ::GetWindowRect(m.Window, &r);
			    if (r.left != m.X || r.top != m.Y)
				    return false;
		    }
		    return true;
	    }));
	closeViewer();
	Viewer.reset();
	VXUI::pumpScreen();

	open();
	EXPECT_EQ(Viewer->getBackGroundColor(), chosen);
	const HWND again[] = {frame().m_hWnd, Viewer->_ChooseBGColorDlg->m_hWnd};
	for (size_t i = 0; i < 2; ++i)
	{
		SCOPED_TRACE(i);
		ASSERT_TRUE(::IsWindowVisible(again[i]));
		EXPECT_TRUE(
		    waitFor([&] { return widget<GtkWidget>(again[i]) && gtk_widget_get_mapped(widget<GtkWidget>(again[i])); }));
		gint x = -1, y = -1;
		gdk_window_get_root_origin(gtk_widget_get_window(widget<GtkWidget>(again[i])), &x, &y);
		EXPECT_EQ(x, moves[i].X);
		EXPECT_EQ(y, moves[i].Y);
	}
}

// The windows' places on screen, named by their captions; false while one does not show.
static bool placesOnScreen(const std::vector<HWND>& windows, std::vector<std::pair<std::string, RECT>>& places)
{
	places.clear();
	for (HWND w : windows)
	{
		RECT r{};
		if (!VXUI::screenPlace(w, r))
			return false;
		places.push_back({VXUI::state(w).Text, r});
	}
	return true;
}

void ViewerScreenTest::openInTurn(const std::vector<std::pair<UINT, const char*>>& windows,
                                  const std::function<void(const CPlaces& places, const RECT& bars)>& check)
{
	reopenAtFirstStart();
	CPlaces places;
	std::vector<HWND> opened{frame().m_hWnd};
	RECT view{};
	const auto shownPlaces = [&]
	{ return placesOnScreen(opened, places) && VXUI::screenPlace(frame().GetActiveView()->m_hWnd, view); };
	ASSERT_TRUE(waitFor(shownPlaces));
	for (const auto& [command, name] : windows)
	{
		SCOPED_TRACE(name);
		const size_t before = opened.size();
		frame().runCommand(command);
		for (HWND w : VXUI::windowsOfTheirOwn())
			if (::IsWindowVisible(w) && std::find(opened.begin(), opened.end(), w) == opened.end())
				opened.push_back(w);
		ASSERT_EQ(opened.size(), before + 1);
		ASSERT_TRUE(waitFor(shownPlaces));
		const RECT& main = places.front().second;
		check(places, RECT{main.left, main.top, main.right, view.top});
	}
}

// The tool windows of the Window menu opened in turn at a first start: each beside the main
// window, clear of it and of those open before it wherever the screen has room for it, and inside
// the screen.
TEST_F(ViewerScreenTest, ToolWindowsOpenedInTurnDoNotPileUp)
{
	const std::pair<UINT, const char*> windows[] = {{32845, "animation"}, {32836, "animation set"},
	                                                {32837, "slots"},     {32873, "water pool"},
	                                                {32872, "vegetable"}, {32871, "day/night"}};
	for (const RECT& area : peoplesScreens())
	{
		SCOPED_TRACE(std::to_string(area.right) + " x " + std::to_string(area.bottom));
		CScreenSize size(area);
		reopenAtFirstStart();
		std::vector<std::pair<std::string, RECT>> places;
		std::vector<HWND> opened;
		auto shownPlaces = [&] { return placesOnScreen(opened, places); };
		opened.push_back(frame().m_hWnd);
		ASSERT_TRUE(waitFor(shownPlaces));
		for (const auto& [command, name] : windows)
		{
			SCOPED_TRACE(name);
			const std::vector<std::pair<std::string, RECT>> before = places;
			frame().runCommand(command);
			for (HWND w : VXUI::windowsOfTheirOwn())
				if (::IsWindowVisible(w) && std::find(opened.begin(), opened.end(), w) == opened.end())
					opened.push_back(w);
			ASSERT_EQ(opened.size(), before.size() + 1);
			ASSERT_TRUE(waitFor(shownPlaces));
			expectLastOpenedClear(places, area);
		}
	}
}

// The tool windows of the Window menu opened in turn at a first start on screens with no room left
// for them: each, where it must cover others, leaves the captions of those open before it (the
// main window's too) in sight wherever the screen has a place for it that does, off the main
// window's bars, so that each can still be brought to the front.
TEST_F(ViewerScreenTest, ToolWindowsOpenedInTurnOnAFullScreenLeaveTheOthersCaptionsInSight)
{
	const std::vector<std::pair<UINT, const char*>> windows = {
	    {32845, "animation"},    {32836, "animation set"}, {32837, "slots"},   {32873, "water pool"},
	    {32872, "vegetable"},    {32871, "day/night"},     {32883, "wind"},    {32902, "sound"},
	    {32912, "light groups"}, {32955, "frame delay"},   {32984, "skeleton"}};
	// A caption's height: the screen's own, else a window manager's common one.
	const LONG caption = ::GetSystemMetrics(SM_CYCAPTION) > 0 ? ::GetSystemMetrics(SM_CYCAPTION) : 20;
	for (const RECT& area : {RECT{0, 0, 1024, 768}, RECT{0, 0, 800, 600}})
	{
		SCOPED_TRACE(std::to_string(area.right) + " x " + std::to_string(area.bottom));
		CScreenSize size(area);
		openInTurn(windows, [&](const CPlaces& places, const RECT& bars)
		           { expectLastOpenedLeavesCaptions(places, area, bars, caption); });
	}
}

// Tool windows opened in turn at a first start where the screen has no room clear of everything:
// each that finds room over the main window's view, clear of the bars and of the tool windows open
// before it, opens there rather than over another window's controls.
TEST_F(ViewerScreenTest, ToolWindowsThatMustCoverSomethingCoverTheMainViewBeforeEachOther)
{
	const std::vector<std::pair<UINT, const char*>> runs[] = {
	    {{32912, "light groups"}, {32955, "frame delay"}},
	    {{32956, "background colour"}, {32961, "sun colour"}},
	    {{32836, "animation set"}, {32873, "water pool"}, {32845, "animation"}, {32871, "day/night"}}};
	for (const RECT& area : {RECT{0, 0, 1024, 768}, RECT{0, 0, 1280, 800}})
	{
		SCOPED_TRACE(std::to_string(area.right) + " x " + std::to_string(area.bottom));
		CScreenSize size(area);
		for (const auto& windows : runs)
		{
			SCOPED_TRACE(windows.front().second);
			openInTurn(windows,
			           [&](const CPlaces& places, const RECT& bars)
			           {
				           // The bars and the tool windows open before the last one.
				           CPlaces taken(places.begin() + 1, places.end() - 1);
				           taken.push_back({"the main window's bars", bars});
				           const RECT& r = places.back().second;
				           expectInside({places.back()}, area);
				           if (roomFor(r.right - r.left, r.bottom - r.top, area, taken))
					           for (const auto& other : taken)
						           expectApart({other, places.back()});
			           });
		}
	}
}

// Small screens: the main window at a first start, and at a place and size kept on a larger
// screen, lies inside the screen with its menu, tool bar, view and status line; each tool window
// opened then leaves the main window's menu and tool bar clear, where it can cover the view.
TEST_F(ViewerScreenTest, OnASmallScreenTheMainWindowFitsAndToolWindowsLeaveItsBarsClear)
{
	const RECT screens[] = {{0, 0, 800, 600}, {0, 0, 1024, 768}, {0, 0, 1366, 768}};
	const std::pair<UINT, const char*> windows[] = {{32845, "animation"},  {32837, "slots"},       {32838, "particles"},
	                                                {32873, "water pool"}, {32872, "vegetable"},   {32902, "sound"},
	                                                {32984, "skeleton"},   {32912, "light groups"}};
	for (const RECT& area : screens)
	{
		SCOPED_TRACE(std::to_string(area.right) + " x " + std::to_string(area.bottom));
		CScreenSize size(area);
		for (bool keptLarger : {false, true})
		{
			SCOPED_TRACE(keptLarger ? "kept on a larger screen" : "first start");
			reopenAtFirstStart();
			if (keptLarger)
			{
				closeViewer();
				Viewer.reset();
				VXUI::pumpScreen();
				VXWIN::CRegistry& registry = VXWIN::CRegistry::instance();
				registry.clear(VXWIN::HKeyCurrentUser);
				const std::string path = registryPath("opengl_wnd");
				ASSERT_TRUE(registry.createKey(VXWIN::HKeyCurrentUser, path));
				const std::pair<const char*, LONG> values[] = {
				    {"Left", 1000}, {"Top", 700}, {"Right", 2294}, {"Bottom", 1387}};
				for (const auto& [name, v] : values)
					registry.setValue(VXWIN::HKeyCurrentUser, path, name,
					                  VXWIN::CRegValue::fromDword(VXMISC::uint32(v)));
				open();
			}
			RECT main{}, view{};
			const HWND viewWindow = frame().GetActiveView()->m_hWnd;
			const auto shown = [&]
			{ return VXUI::screenPlace(frame().m_hWnd, main) && VXUI::screenPlace(viewWindow, view); };
			ASSERT_TRUE(waitFor(shown));
			// The view is laid out again after the main window settles: wait for both.
			waitFor(
			    [&] {
				    return shown() && main.right <= area.right && main.bottom <= area.bottom &&
				           view.bottom < main.bottom;
			    });
			expectInside({{"main", main}}, area);
			// The status line under the view shows too.
			EXPECT_LT(view.bottom, main.bottom);
			const RECT bars{main.left, main.top, main.right, view.top};
			for (const auto& [command, name] : windows)
			{
				SCOPED_TRACE(name);
				frame().runCommand(command);
				std::vector<HWND> shown;
				for (HWND w : VXUI::windowsOfTheirOwn())
					if (::IsWindowVisible(w) && w != frame().m_hWnd)
						shown.push_back(w);
				ASSERT_FALSE(shown.empty());
				for (HWND w : shown)
				{
					RECT r{};
					ASSERT_TRUE(waitFor([&] { return VXUI::screenPlace(w, r); }));
					expectInside({{VXUI::state(w).Text, r}}, area);
					// One taller than the room under the bars opens that tall, its controls scrolling.
					expectApart({{"the main window's bars", bars}, {VXUI::state(w).Text, r}});
				}
				frame().runCommand(command);
				ASSERT_TRUE(waitFor(
				    [&]
				    {
					    RECT r{};
					    return std::none_of(shown.begin(), shown.end(),
					                        [&](HWND w) { return ::IsWindowVisible(w) || VXUI::screenPlace(w, r); });
				    }));
			}
		}
	}
}

// Tool windows kept shown on a large screen, at places past a smaller one's edges: on the smaller
// screen each comes back inside it, clear of the main window's bars and of the other tool windows
// wherever the screen has room, over the main window's view where it must cover something.
TEST_F(ViewerScreenTest, ToolWindowsKeptOnALargerScreenComeBackOnASmallerOneApart)
{
	const RECT area{0, 0, 1024, 768};
	CScreenSize size(area);
	reopenAtFirstStart();
	closeViewer();
	Viewer.reset();
	VXUI::pumpScreen();
	VXWIN::CRegistry& registry = VXWIN::CRegistry::instance();
	registry.clear(VXWIN::HKeyCurrentUser);
	const struct
	{
		const char* Key;
		const char* Shown;
		RECT Place;
	} kept[] = {{"slot_dlg", "ViewSlots", {2300, 100, 3275, 2180}},
	            {"animation_set_dlg", "ViewAnimationSet", {1740, 300, 2552, 1047}},
	            {"animation_dlg", "ViewAnimation", {1740, 1150, 2552, 1397}}};
	for (const auto& k : kept)
	{
		const std::string path = registryPath(k.Key);
		ASSERT_TRUE(registry.createKey(VXWIN::HKeyCurrentUser, path));
		const std::pair<const char*, LONG> values[] = {
		    {"Left", k.Place.left}, {"Top", k.Place.top}, {"Right", k.Place.right}, {"Bottom", k.Place.bottom}};
		for (const auto& [name, v] : values)
			registry.setValue(VXWIN::HKeyCurrentUser, path, name, VXWIN::CRegValue::fromDword(VXMISC::uint32(v)));
		ASSERT_TRUE(registry.createKey(VXWIN::HKeyCurrentUser, registryPath("scene_dlg")));
		VXWIN::CRegValue shown;
		shown.Type = VXWIN::RegBinary;
		shown.Data = {1};
		registry.setValue(VXWIN::HKeyCurrentUser, registryPath("scene_dlg"), k.Shown, shown);
	}
	open();
	// The windows shown but the main window: the three kept.
	std::vector<HWND> windows;
	for (HWND w : VXUI::windowsOfTheirOwn())
		if (::IsWindowVisible(w) && w != frame().m_hWnd)
			windows.push_back(w);
	ASSERT_EQ(windows.size(), 3u);
	std::vector<std::pair<std::string, RECT>> places;
	RECT main{}, view{};
	ASSERT_TRUE(waitFor(
	    [&]
	    {
		    places.clear();
		    for (HWND w : windows)
		    {
			    RECT r{};
			    if (!::IsWindowVisible(w) || !VXUI::screenPlace(w, r))
				    return false;
			    places.push_back({VXUI::state(w).Text, r});
		    }
		    return VXUI::screenPlace(frame().m_hWnd, main) && VXUI::screenPlace(frame().GetActiveView()->m_hWnd, view);
	    }));
	expectInside(places, area);
	// In the order they open, the largest first: each clear of the main window's bars and of those
	// before it, where the screen has room for it (over the main window's view).
	std::stable_sort(places.begin(), places.end(),
	                 [](const auto& a, const auto& b)
	                 {
		                 const auto size = [](const RECT& r) { return (r.right - r.left) * (r.bottom - r.top); };
		                 return size(a.second) > size(b.second);
	                 });
	std::vector<std::pair<std::string, RECT>> opened = {
	    {"the main window's bars", RECT{main.left, main.top, main.right, view.top}}};
	for (const auto& place : places)
	{
		opened.push_back(place);
		expectLastOpenedClear(opened, area);
	}
}

// Tool windows restored where an earlier session left them side by side, at the sizes they take
// now (another font, a skeleton window grown for its bone names): the first, clear there, stays;
// the second, which the first now covers, opens clear of the windows shown wherever the screen has
// room. (A window kept over another, at its size then, stays: the next session's test.)
TEST_F(ViewerScreenTest, RestoredToolWindowsThatWouldCoverOthersOpenClearOfThem)
{
	const struct
	{
		UINT Command;
		const char* Key;
		LONG Left, Width;
	} windows[] = {{32984, "skeleton_scale_dlg", 0, 200}, {32845, "animation_dlg", 210, 300}};
	for (const RECT& area : peoplesScreens())
	{
		SCOPED_TRACE(std::to_string(area.right) + " x " + std::to_string(area.bottom));
		CScreenSize size(area);
		reopenAtFirstStart();
		RECT main{};
		ASSERT_TRUE(waitFor([&] { return VXUI::screenPlace(frame().m_hWnd, main); }));
		closeViewer();
		Viewer.reset();
		VXUI::pumpScreen();
		// Both kept below the main window, smaller than they are now.
		VXWIN::CRegistry& registry = VXWIN::CRegistry::instance();
		for (const auto& w : windows)
		{
			const std::string path = registryPath(w.Key);
			ASSERT_TRUE(registry.createKey(VXWIN::HKeyCurrentUser, path));
			const LONG left = main.left + w.Left;
			const std::pair<const char*, LONG> values[] = {
			    {"Left", left}, {"Top", main.bottom}, {"Right", left + w.Width}, {"Bottom", main.bottom + 150}};
			for (const auto& [name, v] : values)
				registry.setValue(VXWIN::HKeyCurrentUser, path, name, VXWIN::CRegValue::fromDword(VXMISC::uint32(v)));
		}
		open();
		std::vector<std::pair<std::string, RECT>> places = {{"main", main}};
		for (const auto& w : windows)
		{
			SCOPED_TRACE(w.Key);
			frame().runCommand(w.Command);
			HWND shown = nullptr;
			for (HWND w : VXUI::windowsOfTheirOwn())
				if (::IsWindowVisible(w) && w != frame().m_hWnd &&
				    std::none_of(places.begin(), places.end(),
				                 [&](const auto& p) { return p.first == VXUI::state(w).Text; }))
					shown = w;
			ASSERT_NE(shown, nullptr);
			RECT r{};
			ASSERT_TRUE(waitFor([&] { return VXUI::screenPlace(shown, r); }));
			ASSERT_TRUE(VXUI::screenPlace(frame().m_hWnd, places[0].second));
			places.push_back({VXUI::state(shown).Text, r});
			expectLastOpenedClear(places, area);
			// Clear of the others at its place, inside the screen: there.
			const LONG x = std::max(area.left, std::min(main.left + w.Left, area.right - (r.right - r.left)));
			const LONG y = std::max(area.top, std::min(main.bottom, area.bottom - (r.bottom - r.top)));
			const RECT kept{x, y, x + r.right - r.left, y + r.bottom - r.top};
			const std::vector<std::pair<std::string, RECT>> before(places.begin(), places.end() - 1);
			if (std::all_of(before.begin(), before.end(),
			                [&](const auto& p)
			                {
				                const RECT& o = p.second;
				                return kept.right <= o.left || o.right <= kept.left || kept.bottom <= o.top ||
				                       o.bottom <= kept.top;
			                }))
			{
				EXPECT_EQ(r.left, kept.left);
				EXPECT_EQ(r.top, kept.top);
			}
		}
	}
}

namespace
{

// The particle editor's systems a (a.ps) and b (b.ps) in the workspace w.pws.
class ParticleEditorScreenTest : public CScreenFixture<CParticleEditorTest>
{
protected:
	void SetUp() override
	{
		CScreenFixture<CParticleEditorTest>::SetUp();
		if (IsSkipped() || HasFatalFailure())
			return;
		writePS("a.ps", "a");
		writePS("b.ps", "b");
		Workspace = writeWorkspace("w.pws", {"a.ps", "b.ps"});
	}
	GtkWidget* editorWindow() { return widget<GtkWidget>(editor().m_hWnd); }
	// The GTK item of one of the editor's menu commands.
	GtkWidget* editorCommand(UINT command)
	{
		GtkWidget* bar = findMenuBar(editorWindow());
		return bar ? menuItem(bar, editor().GetMenu()->m_hMenu, command) : nullptr;
	}
	// The editor of a first start shown with the workspace, once it has settled on screen.
	bool showAtFirstStart()
	{
		reopenAtFirstStart();
		editor().loadWorkspace(Workspace);
		editor().ShowWindow(SW_SHOW);
		RECT shown{};
		if (!waitFor([&] { return VXUI::screenPlace(editor().m_hWnd, shown); }))
			return false;
		int settling = 0;
		waitFor([&] { return ++settling > 20; });
		return true;
	}
	// A page in the editor's right pane, once it has settled on screen.
	bool showPage(CWnd* page)
	{
		editor().setRightPane(page);
		RECT shown{};
		if (!waitFor([&] { return VXUI::screenPlace(page->m_hWnd, shown); }))
			return false;
		int pumps = 0;
		waitFor([&] { return ++pumps > 20; });
		return true;
	}
	// The workspace loaded in the shown editor, the first system's located page in its right pane.
	CLocatedProperties* showLocatedPage()
	{
		editor().loadWorkspace(Workspace);
		editor().ShowWindow(SW_SHOW);
		if (!waitFor([&] { return editorWindow() != nullptr; }))
			return nullptr;
		CParticleWorkspace::CNode* node = editor().getWorkspace()->getNode(0);
		if (!node->getPSPointer())
			return nullptr;
		auto* located = static_cast<VX3D::CPSLocated*>(node->getPSPointer()->getProcess(0));
		auto* page = dynamic_cast<CLocatedProperties*>(createLocatedPage(node, located, &editor()));
		if (page)
			editor().setRightPane(page);
		return page;
	}
	std::string Workspace;
};

#if VYX_UI_XTEST
// Synthetic input through the X server's test extension: the pointer moved to the middle of a
// widget, and a click there.
class CXTest
{
public:
	CXTest()
	{
		_Display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
		int event = 0, error = 0, major = 0, minor = 0;
		_Ready = XTestQueryExtension(_Display, &event, &error, &major, &minor);
	}
	bool ready() const { return _Ready; }
	static bool onScreen(GtkWidget* w)
	{
		return w && gtk_widget_get_mapped(w) && gtk_widget_get_allocated_width(w) > 1;
	}
	void click(GtkWidget* w)
	{
		GtkWidget* top = gtk_widget_get_toplevel(w);
		int x = 0, y = 0, ox = 0, oy = 0;
		gtk_widget_translate_coordinates(w, top, gtk_widget_get_allocated_width(w) / 2,
		                                 gtk_widget_get_allocated_height(w) / 2, &x, &y);
		gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
		XTestFakeMotionEvent(_Display, -1, (ox + x) * scale(), (oy + y) * scale(), 0);
		XSync(_Display, False);
		settle();
		XTestFakeButtonEvent(_Display, 1, True, 0);
		XSync(_Display, False);
		settle();
		XTestFakeButtonEvent(_Display, 1, False, 0);
		XSync(_Display, False);
		settle();
	}

	// The pointer come to rest over the middle of a widget, from outside it.
	void hover(GtkWidget* w)
	{
		GtkWidget* top = gtk_widget_get_toplevel(w);
		int x = 0, y = 0, ox = 0, oy = 0;
		gtk_widget_translate_coordinates(w, top, gtk_widget_get_allocated_width(w) / 2,
		                                 gtk_widget_get_allocated_height(w) / 2, &x, &y);
		gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
		XTestFakeMotionEvent(_Display, -1, 0, 0, 0);
		XSync(_Display, False);
		settle();
		XTestFakeMotionEvent(_Display, -1, (ox + x) * scale(), (oy + y) * scale(), 0);
		XSync(_Display, False);
		settle();
	}

	// The pointer put in the screen's far corner, off the windows the next test opens.
	void away()
	{
		XTestFakeMotionEvent(_Display, -1, DisplayWidth(_Display, DefaultScreen(_Display)) - 1,
		                     DisplayHeight(_Display, DefaultScreen(_Display)) - 1, 0);
		XSync(_Display, False);
		settle();
	}

	// A press and release of a button at (x, y) of a GDK window (a tree view's rows: its bin window).
	void clickAt(GdkWindow* window, int x, int y, unsigned button)
	{
		int ox = 0, oy = 0;
		gdk_window_get_origin(window, &ox, &oy);
		XTestFakeMotionEvent(_Display, -1, (ox + x) * scale(), (oy + y) * scale(), 0);
		XSync(_Display, False);
		settle();
		XTestFakeButtonEvent(_Display, button, True, 0);
		XSync(_Display, False);
		settle();
		XTestFakeButtonEvent(_Display, button, False, 0);
		XSync(_Display, False);
		settle();
	}

	// The pointer over a widget's window, so that the key goes there, and the key pressed and let go.
	void key(GtkWidget* w, KeySym symbol)
	{
		int ox = 0, oy = 0;
		gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(w)), &ox, &oy);
		XTestFakeMotionEvent(_Display, -1, (ox + 4) * scale(), (oy + 4) * scale(), 0);
		const KeyCode code = XKeysymToKeycode(_Display, symbol);
		XTestFakeKeyEvent(_Display, code, True, 0);
		XTestFakeKeyEvent(_Display, code, False, 0);
		XSync(_Display, False);
	}
	// A key pressed and let go where the keyboard is, another held down meanwhile (none: 0).
	void type(KeySym held, KeySym symbol)
	{
		if (held)
			XTestFakeKeyEvent(_Display, XKeysymToKeycode(_Display, held), True, 0);
		XTestFakeKeyEvent(_Display, XKeysymToKeycode(_Display, symbol), True, 0);
		XTestFakeKeyEvent(_Display, XKeysymToKeycode(_Display, symbol), False, 0);
		if (held)
			XTestFakeKeyEvent(_Display, XKeysymToKeycode(_Display, held), False, 0);
		XSync(_Display, False);
		settle();
	}
	// The pointer at (x, y) of a widget, on the screen.
	void moveTo(GtkWidget* w, int x, int y)
	{
		GtkWidget* top = gtk_widget_get_toplevel(w);
		int tx = 0, ty = 0, ox = 0, oy = 0;
		gtk_widget_translate_coordinates(w, top, x, y, &tx, &ty);
		gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
		XTestFakeMotionEvent(_Display, -1, (ox + tx) * scale(), (oy + ty) * scale(), 0);
		XSync(_Display, False);
		settle();
	}
	// The pointer at a point of the screen.
	void moveToPoint(GdkPoint at)
	{
		XTestFakeMotionEvent(_Display, -1, at.x * scale(), at.y * scale(), 0);
		XSync(_Display, False);
		settle();
	}
	// The middle of a widget on the screen.
	static GdkPoint middle(GtkWidget* w)
	{
		GtkWidget* top = gtk_widget_get_toplevel(w);
		int x = 0, y = 0, ox = 0, oy = 0;
		gtk_widget_translate_coordinates(w, top, gtk_widget_get_allocated_width(w) / 2,
		                                 gtk_widget_get_allocated_height(w) / 2, &x, &y);
		gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
		return GdkPoint{ox + x, oy + y};
	}
	// The wheel turned by some notches over the middle of a widget: down, or up.
	void wheel(GtkWidget* w, int notches, bool down)
	{
		moveTo(w, gtk_widget_get_allocated_width(w) / 2, gtk_widget_get_allocated_height(w) / 2);
		for (int i = 0; i < notches; ++i)
		{
			XTestFakeButtonEvent(_Display, down ? 5 : 4, True, 0);
			XTestFakeButtonEvent(_Display, down ? 5 : 4, False, 0);
			XSync(_Display, False);
			settle();
		}
	}
	// The first button held at (x, y) of a widget, the pointer moved in steps to (x, toY), let go.
	void drag(GtkWidget* w, int x, int y, int toY)
	{
		moveTo(w, x, y);
		XTestFakeButtonEvent(_Display, 1, True, 0);
		XSync(_Display, False);
		settle();
		for (int i = 1; i <= 4; ++i)
			moveTo(w, x, y + (toY - y) * i / 4);
		XTestFakeButtonEvent(_Display, 1, False, 0);
		XSync(_Display, False);
		settle();
	}
	// The window of a GTK window resized as a window manager does, from outside.
	void resize(GtkWidget* window, int width, int height)
	{
		XResizeWindow(_Display, GDK_WINDOW_XID(gtk_widget_get_window(window)), unsigned(width * scale()),
		              unsigned(height * scale()));
		XSync(_Display, False);
	}

private:
	// The X server's pixels to a widget's on a scaled desktop.
	static int scale() { return gdk_window_get_scale_factor(gdk_get_default_root_window()); }
	// GTK's events for a moment, so that it sees each step of the input.
	static void settle()
	{
		for (int i = 0; i < 10; ++i)
		{
			VXUI::pumpScreen();
			g_usleep(5000);
		}
	}
	::Display* _Display = nullptr;
	bool _Ready = false;
};

// Why a test of the keys the view holds cannot run on this display ("" when it can): without a
// window manager alone does the view take the keyboard.
std::string viewKeysCannotRun(const CXTest& input)
{
	if (!input.ready())
		return "the X server has no test extension";
	if (gdk_x11_screen_supports_net_wm_hint(gdk_screen_get_default(),
	                                        gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW")))
		return "a window manager gives the keyboard";
	return "";
}

// The window that has the X keyboard focus.
::Window xFocus()
{
	::Window f = 0;
	int revert = 0;
	XGetInputFocus(gdk_x11_display_get_xdisplay(gdk_display_get_default()), &f, &revert);
	return f;
}

// A frame's view given its own X window, on a connection of its own as the 3D driver makes one; the
// view made the focus of the frame in front, where the keyboard goes to that window. Gone with the
// helper, the keyboard back under the pointer.
struct CDriverView
{
	::Display* X = XOpenDisplay(nullptr);
	::Window Native = 0;
	HWND View = nullptr;
	CDriverView(HWND frame, HWND view) : View(view)
	{
		if (!X)
			return;
		Native = XCreateSimpleWindow(X, DefaultRootWindow(X), 0, 0, 64, 64, 0, 0, 0);
		XSelectInput(X, Native, KeyPressMask);
		XFlush(X);
		VXUI::setNativeHandle(view, reinterpret_cast<void*>(uintptr_t(Native)));
		::SetForegroundWindow(frame);
		::SetFocus(view);
	}
	~CDriverView()
	{
		VXUI::setNativeHandle(View, nullptr);
		if (X)
		{
			XDestroyWindow(X, Native);
			XCloseDisplay(X);
		}
		::Display* face = gdk_x11_display_get_xdisplay(gdk_display_get_default());
		XSetInputFocus(face, PointerRoot, RevertToPointerRoot, CurrentTime);
		XFlush(face);
	}
	// Whether the view's window heard a press of that key since last asked: a round trip first, as
	// the server sends this connection its events at a time of its own.
	bool heard(KeySym symbol)
	{
		XSync(X, False);
		bool heard = false;
		XEvent e;
		while (XCheckWindowEvent(X, Native, KeyPressMask, &e))
			heard = heard || XLookupKeysym(&e.xkey, 0) == symbol;
		return heard;
	}
};

// The view of a frame holding the keyboard, as the 3D driver's window holds it, for a test of
// the keys it holds: skipped where none can, failed where the view does not get them.
void giveTheViewTheKeys(const CXTest& input, HWND frame, std::optional<CDriverView>& driver)
{
	if (const std::string why = viewKeysCannotRun(input); !why.empty())
		GTEST_SKIP() << why;
	auto* frameWnd = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(frame));
	ASSERT_TRUE(frameWnd && frameWnd->GetActiveView());
	driver.emplace(frame, frameWnd->GetActiveView()->m_hWnd);
	ASSERT_NE(driver->X, nullptr);
	ASSERT_TRUE(CWidgets::waitFor([&] { return xFocus() == driver->Native; })) << xFocus();
}
#endif

// The text of the tip window on screen, "" while none shows.
std::string shownTip()
{
	std::string text;
	GList* tops = gtk_window_list_toplevels();
	for (GList* l = tops; l; l = l->next)
	{
		GtkWidget* w = GTK_WIDGET(l->data);
		if (!gtk_widget_get_mapped(w) ||
		    std::string(gtk_widget_class_get_css_name(GTK_WIDGET_GET_CLASS(w))) != "tooltip")
			continue;
		std::vector<GtkWidget*> open{w};
		while (!open.empty() && text.empty())
		{
			GtkWidget* at = open.back();
			open.pop_back();
			if (GTK_IS_LABEL(at) && gtk_widget_get_mapped(at))
				text = gtk_label_get_text(GTK_LABEL(at));
			else if (GTK_IS_CONTAINER(at))
				for (GtkWidget* c : CWidgets::children(at))
					open.push_back(c);
		}
	}
	g_list_free(tops);
	return text;
}

} // namespace

#if VYX_UI_XTEST
// In an open menu, the key of an item's marked letter chooses it, that of an item with a key hint
// beside its name too ("Water pool editor   (&6)"), and the menu closes.
TEST_F(ViewerScreenTest, AnItemsLetterChoosesItInTheOpenMenu)
{
	CXTest input;
	if (!input.ready())
		GTEST_SKIP() << "the X server has no test extension";
	GtkWidget* bar = findMenuBar(shell());
	ASSERT_NE(bar, nullptr);
	HMENU menu = frame().GetMenu()->m_hMenu;
	// A tool window's item toggles it; Open's file dialog is answered Cancel.
	auto shown = [](CWnd* w) { return [w] { return ::IsWindowVisible(w->m_hWnd) != FALSE; }; };
	const size_t dialogsBefore = VXUI::fileDialogCalls().size();
	const struct
	{
		UINT Command;
		KeySym Key;
		std::function<bool()> Chosen;
	} cases[] = {{57601, XK_o, [&] { return VXUI::fileDialogCalls().size() > dialogsBefore; }},
	             {32873, XK_6, shown(Viewer->_WaterPoolDlg)},
	             {32845, XK_1, shown(Viewer->_AnimationDlg)}};
	VXUI::scriptFileDialog(std::nullopt);
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Command);
		ASSERT_FALSE(c.Chosen());
		GtkWidget* title = nullptr;
		const std::vector<GtkWidget*> tops = children(bar);
		const std::vector<VXUI::CMenuItemState> items = VXUI::menuItems(menu);
		for (size_t i = 0; i < tops.size() && i < items.size(); ++i)
			if (items[i].Popup &&
			    menuItem(gtk_menu_item_get_submenu(GTK_MENU_ITEM(tops[i])), items[i].Popup, c.Command))
				title = tops[i];
		ASSERT_NE(title, nullptr);
		ASSERT_TRUE(waitFor([&] { return CXTest::onScreen(title); }));
		input.click(title);
		GtkWidget* open = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title));
		// On screen and holding the input, which the key goes to.
		ASSERT_TRUE(waitFor([&] { return CXTest::onScreen(open) && gtk_grab_get_current() != nullptr; }));
		// The pointer still over the main window, where the title was clicked.
		input.key(title, c.Key);
		EXPECT_TRUE(waitFor(c.Chosen)) << "not chosen";
		EXPECT_TRUE(waitFor([&] { return !gtk_widget_get_mapped(open); })) << "the menu stayed open";
		gtk_menu_popdown(GTK_MENU(open));
		if (c.Command != 57601 && c.Chosen())
			::SendMessageA(frame().m_hWnd, WM_COMMAND, c.Command, 0);
	}
}

// The pointer at rest over a tool bar button or a control shows the tip the model holds for it, a
// disabled one's too, and a tip the model changes shows changed.
// Without a window manager, the view of the main window in front holds the keyboard once its
// X window is on screen, wherever the pointer is; the pointer gone into a tool window gives the
// keys back to the window under the pointer.
TEST_F(ViewerScreenTest, TheViewHoldsTheKeysUntilThePointerGoesIntoAnotherWindow)
{
	CXTest input;
	std::optional<CDriverView> driver;
	giveTheViewTheKeys(input, frame().m_hWnd, driver);
	if (IsSkipped() || HasFatalFailure())
		return;

	frame().runCommand(32956);
	const HWND tool = Viewer->_ChooseBGColorDlg->m_hWnd;
	ASSERT_TRUE(waitFor([&] { return CXTest::onScreen(widget<GtkWidget>(tool)); }));
	input.hover(widget<GtkWidget>(tool));
	EXPECT_TRUE(waitFor([&] { return xFocus() == PointerRoot; })) << xFocus();

	Viewer->_ChooseBGColorDlg->ShowWindow(SW_HIDE);
}

// A tool window chosen from the main window's menu while the view holds the keyboard, its field
// selected, takes what is typed next; closed, it gives the keys back to the view.
TEST_F(ViewerScreenTest, AToolWindowOpenedFromAMenuWithItsFieldSelectedTakesTheKeys)
{
	CXTest input;
	std::optional<CDriverView> driver;
	giveTheViewTheKeys(input, frame().m_hWnd, driver);
	if (IsSkipped() || HasFatalFailure())
		return;
	GtkWidget* bar = findMenuBar(shell());
	ASSERT_NE(bar, nullptr);
	const std::vector<GtkWidget*> titles = children(bar);
	const std::vector<VXUI::CMenuItemState> items = VXUI::menuItems(frame().GetMenu()->m_hMenu);
	GtkWidget* title = nullptr;
	HMENU popup = nullptr;
	for (size_t i = 0; i < titles.size() && i < items.size() && !title; ++i)
		if (items[i].Popup && menuItem(gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles[i])), items[i].Popup, 32955))
			std::tie(title, popup) = std::pair{titles[i], items[i].Popup};
	ASSERT_NE(title, nullptr);
	input.click(title);
	// Its items made anew as the menu opens.
	GtkWidget* item = nullptr;
	ASSERT_TRUE(waitFor(
	    [&]
	    {
		    item = menuItem(gtk_menu_item_get_submenu(GTK_MENU_ITEM(title)), popup, 32955);
		    return CXTest::onScreen(item);
	    }));
	input.click(item);
	CWnd* tool = Viewer->_ChooseFrameDelayDlg;
	GtkWidget* field = nullptr;
	ASSERT_TRUE(waitFor(
	    [&]
	    {
		    auto* shown = widget<GtkWidget>(tool->m_hWnd);
		    field = CXTest::onScreen(shown) ? gtk_window_get_focus(GTK_WINDOW(shown)) : nullptr;
		    return field && GTK_IS_ENTRY(field);
	    }));
	driver->heard(0);

	input.type(0, XK_7);
	EXPECT_TRUE(waitFor([&] { return std::string(gtk_entry_get_text(GTK_ENTRY(field))) == "7"; }))
	    << gtk_entry_get_text(GTK_ENTRY(field));
	EXPECT_FALSE(driver->heard(XK_7)) << "the view heard the field's key";

	gtk_window_close(GTK_WINDOW(widget<GtkWidget>(tool->m_hWnd)));
	ASSERT_TRUE(waitFor([&] { return !::IsWindowVisible(tool->m_hWnd); }));
	EXPECT_TRUE(waitFor([&] { return xFocus() == driver->Native; })) << xFocus();
	input.type(0, XK_1);
	EXPECT_TRUE(driver->heard(XK_1)) << "the view did not hear its key";
	Viewer->_AnimationDlg->ShowWindow(SW_HIDE);
}

// The view holding the keyboard, the menus open from it as in any window: Alt and a title's
// marked letter opens that menu, F10 the first, the arrows move within and between them, Return
// chooses and Escape closes; then the view has the keys again at once.
TEST_F(ViewerScreenTest, TheMenusOpenFromTheKeysTheViewHolds)
{
	CXTest input;
	std::optional<CDriverView> driver;
	giveTheViewTheKeys(input, frame().m_hWnd, driver);
	if (IsSkipped() || HasFatalFailure())
		return;
	HWND view = frame().GetActiveView()->m_hWnd;
	const ::Window native = driver->Native;
	auto focus = xFocus;
	auto viewHeard = [&](KeySym symbol) { return driver->heard(symbol); };
	GtkWidget* bar = findMenuBar(shell());
	ASSERT_NE(bar, nullptr);
	// The pointer resting over the view, where its keys would go but for the menu's hold.
	input.moveTo(widget<GtkWidget>(view), 20, 20);
	auto menuOpen = [&]
	{
		for (GtkWidget* title : children(bar))
			if (GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title)); menu && gtk_widget_get_mapped(menu))
				return true;
		return false;
	};

	Boxes.Answers = {IDNO};
	const struct
	{
		const char* Name;
		std::vector<std::pair<KeySym, KeySym>> Keys;
		std::function<bool()> Chosen;
	} cases[] = {
	    {"File's second item",
	     {{XK_Alt_L, XK_f}, {0, XK_Down}, {0, XK_Return}},
	     [&] { return !Boxes.Calls.empty() && Boxes.Calls.back().Text == "Delete all instances from scene ?"; }},
	    {"F10, on to the Window menu's first item",
	     {{0, XK_F10}, {0, XK_Right}, {0, XK_Right}, {0, XK_Right}, {0, XK_Return}},
	     [&] { return ::IsWindowVisible(Viewer->_AnimationDlg->m_hWnd) != FALSE; }},
	    {"Help, closed", {{XK_Alt_L, XK_h}, {0, XK_Escape}}, [] { return true; }},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		viewHeard(0);
		input.type(c.Keys.front().first, c.Keys.front().second);
		EXPECT_TRUE(waitFor(menuOpen)) << "no menu opened";
		for (size_t i = 1; i < c.Keys.size(); ++i)
			input.type(c.Keys[i].first, c.Keys[i].second);
		EXPECT_TRUE(waitFor(c.Chosen)) << "not chosen";
		EXPECT_TRUE(waitFor([&] { return !menuOpen(); })) << "the menu stayed open";
		// The view's own keys, at once.
		EXPECT_TRUE(waitFor([&] { return focus() == native; })) << focus();
		input.type(0, XK_1);
		EXPECT_TRUE(viewHeard(XK_1)) << "the view did not hear its key";
	}
	Viewer->_AnimationDlg->ShowWindow(SW_HIDE);
}

// The view's right-button menu, opened while the view holds the keyboard, takes the keys: Escape
// closes it, the arrows and Return choose in it; once it closes, the view has its keys again.
TEST_F(ViewerScreenTest, TheViewsRightButtonMenuTakesTheKeysTheViewHolds)
{
	CXTest input;
	std::optional<CDriverView> driver;
	giveTheViewTheKeys(input, frame().m_hWnd, driver);
	if (IsSkipped() || HasFatalFailure())
		return;
	HWND view = frame().GetActiveView()->m_hWnd;
	const ::Window native = driver->Native;
	input.moveTo(widget<GtkWidget>(view), 20, 20);
	// The keys typed once the menu shows, from within its loop; the menu closed if they leave it
	// open.
	struct CMenuKeys
	{
		CXTest* Hand;
		std::vector<KeySym> Keys;
		bool Typed = false;
		bool StayedOpen = false;
		bool Done = false;
		int Ticks = 0;
		static GtkWidget* shown()
		{
			GList* tops = gtk_window_list_toplevels();
			GtkWidget* found = nullptr;
			for (GList* l = tops; l && !found; l = l->next)
				if (GtkWidget* menu = gtk_bin_get_child(GTK_BIN(l->data));
				    menu && GTK_IS_MENU(menu) && gtk_widget_get_mapped(menu) && gtk_grab_get_current())
					found = menu;
			g_list_free(tops);
			return found;
		}
		static gboolean tick(gpointer data)
		{
			auto* self = static_cast<CMenuKeys*>(data);
			GtkWidget* menu = shown();
			if (!self->Typed && menu)
			{
				for (KeySym key : self->Keys)
					self->Hand->type(0, key);
				self->Typed = true;
				self->Ticks = 0;
				return G_SOURCE_CONTINUE;
			}
			if (menu && ++self->Ticks > 100)
			{
				self->StayedOpen = true;
				gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
			}
			self->Done = self->Typed ? !menu || self->StayedOpen : ++self->Ticks > 300;
			return self->Done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
		}
	};
	// The viewer's resources, where its menus are.
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	VX3D::CEvent3dMouseListener& mouse = Viewer->getMouseListener();
	const auto axisBefore = mouse.getModelMatrixRotationAxis();
	mouse.setModelMatrixRotationAxis(VX3D::CEvent3dMouseListener::zAxis);
	const struct
	{
		const char* Name;
		std::vector<KeySym> Keys;
		VX3D::CEvent3dMouseListener::TAxis Axis;
	} cases[] = {
	    {"closed", {XK_Escape}, VX3D::CEvent3dMouseListener::zAxis},
	    {"its second item", {XK_Down, XK_Down, XK_Return}, VX3D::CEvent3dMouseListener::yAxis},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		driver->heard(0);
		CMenuKeys keys{&input, c.Keys};
		const guint source = g_timeout_add(20, &CMenuKeys::tick, &keys);
		frame().PopupListener.process(VXMISC::CEventMouseDown(0.5f, 0.5f, VXMISC::rightButton));
		if (!keys.Done)
			g_source_remove(source);
		EXPECT_TRUE(keys.Typed) << "no menu opened";
		EXPECT_FALSE(keys.StayedOpen) << "the menu stayed open";
		dispatchAll();
		EXPECT_EQ(mouse.getModelMatrixRotationAxis(), c.Axis);
		EXPECT_FALSE(driver->heard(c.Keys.back())) << "the view heard the menu's key";
		EXPECT_EQ(xFocus(), native);
		input.type(0, XK_1);
		EXPECT_TRUE(driver->heard(XK_1)) << "the view did not hear its key";
	}
	mouse.setModelMatrixRotationAxis(axisBefore);
}

// Escape pressed over the main window's menu, tool bar or status line, the keyboard not given to
// the view (tool windows restored over it take the front at the start, or the pointer went into
// one since): the view's, as the keys of the frame in front go to its view; it ends the loop.
TEST_F(CToolScreenTest, EscapePressedOverTheMainWindowsBarsEndsTheLoop)
{
	GtkWidget* shell = widget<GtkWidget>(frame().m_hWnd);
	ASSERT_TRUE(shell && gtk_widget_get_window(shell));
	int frames = 0;
	CCallback callback;
	callback.Post = [&]
	{
		if (++frames == 1)
			pressKey(shell, GDK_KEY_Escape);
		else if (frames == 10)
			postKey(27); // not heard: the view's own Escape ends the loop
	};
	runLoop(callback);
	// Pressed before the frame reads its input: that frame is the last.
	EXPECT_EQ(frames, 1);
}

// The view's own keys pressed there too, a window's number or letter (6 opens the water pool
// window, F3 turns the polygon mode): the view's, as Escape is; a key typed with Ctrl stays the
// frame's.
TEST_F(CToolScreenTest, TheViewsKeysPressedOverTheMainWindowsBarsAreTheViews)
{
	GtkWidget* shell = widget<GtkWidget>(frame().m_hWnd);
	ASSERT_TRUE(shell && gtk_widget_get_window(shell));
	VX3D::IDriver* driver = VX3D::CVYXU::Driver;
	ASSERT_NE(driver, nullptr);
	const VX3D::IDriver::TPolygonMode mode = driver->getPolygonMode();
	int frames = 0;
	CCallback callback;
	callback.Post = [&]
	{
		if (++frames == 1)
		{
			pressKey(shell, GDK_KEY_6);
			pressKey(shell, GDK_KEY_F3);
			pressKey(shell, GDK_KEY_9, GDK_CONTROL_MASK);
		}
		else if (frames == 3)
			postKey(27);
	};
	runLoop(callback);
	ASSERT_NE(Viewer->_WaterPoolDlg, nullptr);
	EXPECT_TRUE(::IsWindowVisible(Viewer->_WaterPoolDlg->m_hWnd));
	EXPECT_NE(driver->getPolygonMode(), mode);
	EXPECT_TRUE(!Viewer->_SoundAnimDlg || !::IsWindowVisible(Viewer->_SoundAnimDlg->m_hWnd));
	driver->setPolygonMode(mode);
}

TEST_F(ViewerScreenTest, TipsShowWhereThePointerRests)
{
	CXTest input;
	if (!input.ready())
		GTEST_SKIP() << "the X server has no test extension";
	CToolBar& tools = frame().toolBar();
	auto tipShows = [&](const std::string& tip) { return waitFor([&] { return shownTip() == tip; }); };

	// A tool bar button: its command's tip, then the one the frame sets, then its command's again.
	GtkWidget* objectMode = toolButton(tools.CommandToIndex(32830));
	ASSERT_TRUE(waitFor([&] { return CXTest::onScreen(objectMode); }));
	input.hover(objectMode);
	EXPECT_TRUE(tipShows("Object mode")) << shownTip();
	tools.SetButtonTip(tools.CommandToIndex(32830), "Turns the object under the pointer");
	EXPECT_TRUE(tipShows("Turns the object under the pointer")) << shownTip();
	tools.SetButtonTip(tools.CommandToIndex(32830), "");
	EXPECT_TRUE(tipShows("Object mode")) << shownTip();

	// A disabled button shows its tip too: one that says why it is disabled.
	const int firstPerson = tools.CommandToIndex(32831);
	tools.setButtonState(firstPerson, TBBS_DISABLED, TBBS_DISABLED);
	tools.SetButtonTip(firstPerson, "First person mode: no collision data");
	VXUI::pumpScreen();
	ASSERT_FALSE(gtk_widget_get_sensitive(toolButton(firstPerson)));
	input.hover(toolButton(firstPerson));
	EXPECT_TRUE(tipShows("First person mode: no collision data")) << shownTip();
	tools.SetButtonTip(firstPerson, "");
	tools.setButtonState(firstPerson, 0, TBBS_DISABLED);

	// A control's tip: the water pool editor's wave editors are disabled while the pool has no
	// waves, with a tip that says when they take effect.
	VX3D::CWaterPoolManager::getInstance().reset();
	VX3D::CWaterPoolSettings still;
	still.WavesEnabled = false;
	VX3D::CWaterPoolManager::getInstance().createWaterPool(still);
	CWaterPoolEditor& pools = *Viewer->_WaterPoolDlg;
	pools.fillPoolList();
	pools.ShowWindow(SW_SHOW);
	HWND intensity = ::GetDlgItem(pools.intensityEditor()->m_hWnd, 1054);
	ASSERT_TRUE(waitFor([&] { return CXTest::onScreen(widget<GtkWidget>(intensity)); }));
	ASSERT_FALSE(::IsWindowEnabled(intensity));
	input.hover(widget<GtkWidget>(intensity));
	EXPECT_TRUE(tipShows("Takes effect when automatic waves generation is enabled")) << shownTip();
	// The model's tip changed: the widget's and the one on screen follow.
	VXUI::setTooltip(intensity, "Strength of each wave");
	EXPECT_TRUE(tipShows("Strength of each wave")) << shownTip();
	gchar* text = gtk_widget_get_tooltip_text(widget<GtkWidget>(intensity));
	EXPECT_STREQ(text, "Strength of each wave");
	g_free(text);
	pools.ShowWindow(SW_HIDE);
	VX3D::CWaterPoolManager::getInstance().reset();
}

TEST_F(ParticleEditorScreenTest, OpenedThroughTheMenuAndEditedInItsPage)
{
	CXTest input;
	if (!input.ready())
		GTEST_SKIP() << "the X server has no test extension";
	editor().loadWorkspace(Workspace);
	VX3D::CParticleSystem* ps = editor().getWorkspace()->getNode(0)->getPSPointer();
	ASSERT_NE(ps, nullptr);
	ASSERT_FALSE(::IsWindowVisible(editor().m_hWnd));
	// Its command's popup opened by a click on the main window's menu bar, then the command
	// clicked: the editor shows in a GTK window of its own, with its menu bar.
	GtkWidget* bar = findMenuBar(reinterpret_cast<GtkWidget*>(VXUI::screenWidget(frame().m_hWnd)));
	ASSERT_NE(bar, nullptr);
	HMENU menu = frame().GetMenu()->m_hMenu;
	GtkWidget* popup = nullptr;
	const std::vector<GtkWidget*> tops = children(bar);
	const std::vector<VXUI::CMenuItemState> items = VXUI::menuItems(menu);
	for (size_t i = 0; i < tops.size() && i < items.size(); ++i)
		if (items[i].Popup && menuItem(gtk_menu_item_get_submenu(GTK_MENU_ITEM(tops[i])), items[i].Popup, 32838))
			popup = tops[i];
	ASSERT_NE(popup, nullptr);
	ASSERT_TRUE(waitFor([&] { return CXTest::onScreen(popup); }));
	input.click(popup);
	GtkWidget* command = nullptr;
	ASSERT_TRUE(waitFor(
	    [&]
	    {
		    command = menuItem(bar, menu, 32838);
		    return CXTest::onScreen(command);
	    }));
	input.click(command);
	ASSERT_TRUE(waitFor([&] { return ::IsWindowVisible(editor().m_hWnd) && CXTest::onScreen(editorWindow()); }));
	EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(editorWindow())), VXUI::state(editor().m_hWnd).Text);
	GtkWidget* editorBar = findMenuBar(editorWindow());
	ASSERT_NE(editorBar, nullptr);
	expectSameItems(editorBar, editor().GetMenu()->m_hMenu);

	// The first system picked in the GTK tree: its page shows. Its largest view distance typed in
	// the page's GTK widget.
	GtkTreeView* tree = GTK_TREE_VIEW(gtk_bin_get_child(widget<GtkBin>(editor().getTree()->m_hWnd)));
	ASSERT_NE(tree, nullptr);
	GtkTreePath* first = gtk_tree_path_new_from_string("0:0");
	gtk_tree_view_expand_to_path(tree, first);
	gtk_tree_selection_select_path(gtk_tree_view_get_selection(tree), first);
	gtk_tree_path_free(first);
	auto* page = dynamic_cast<VXMI::CParticleSystemEdit*>(editor().getRightPane());
	ASSERT_NE(page, nullptr);
	HWND entry = ::GetDlgItem(page->getMaxViewDistDlg()->m_hWnd, 1054);
	ASSERT_TRUE(waitFor([&] { return CXTest::onScreen(widget<GtkWidget>(entry)); }));
	// The value typed in the range's edit (a text view: it has several lines), then applied with
	// the range's own update button, clicked where it shows: nothing of the page, nor any other
	// window, lies over it.
	GtkWidget* lines = gtk_bin_get_child(widget<GtkBin>(entry));
	ASSERT_TRUE(GTK_IS_TEXT_VIEW(lines));
	gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(lines)), "50", -1);
	GtkWidget* update = widget<GtkWidget>(::GetDlgItem(page->getMaxViewDistDlg()->m_hWnd, 1053));
	ASSERT_TRUE(waitFor([&] { return CXTest::onScreen(update); }));
	input.click(update);
	EXPECT_TRUE(waitFor([&] { return ps->getMaxViewDist() == 50.f; })) << ps->getMaxViewDist();
	EXPECT_TRUE(Boxes.Calls.empty());
	// Nothing left to save: closing the editor asks no one on screen.
	editor().getWorkspace()->getNode(0)->setModified(false);
}
#endif

#if VYX_UI_XTEST
// The view holding the keyboard, a menu opened with a click takes the keys as one the keys opened:
// Escape closes it, the arrows and Return choose in it, the main window's (the pointer over its
// bars) as that of a tool window opened under the resting pointer. Once it closes, the view has
// its keys again, unless the click went into another window, which then has them.
TEST_F(ParticleEditorScreenTest, AMenuOpenedWithAClickTakesTheKeysTheViewHeld)
{
	CXTest input;
	std::optional<CDriverView> driver;
	giveTheViewTheKeys(input, frame().m_hWnd, driver);
	if (IsSkipped() || HasFatalFailure())
		return;
	HWND view = frame().GetActiveView()->m_hWnd;
	const ::Window native = driver->Native;
	auto focus = xFocus;
	auto viewHeard = [&](KeySym symbol) { return driver->heard(symbol); };
	auto openMenu = [](GtkWidget* bar)
	{
		for (GtkWidget* title : children(bar))
			if (GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title)); menu && gtk_widget_get_mapped(menu))
				return menu;
		return static_cast<GtkWidget*>(nullptr);
	};

	// The main window's File menu clicked open (its bar found anew each time: a command may fill
	// it again).
	input.moveTo(widget<GtkWidget>(view), 20, 20);
	Boxes.Answers = {IDNO};
	const struct
	{
		const char* Name;
		std::vector<KeySym> Keys;
		std::function<bool()> Chosen;
	} cases[] = {
	    {"closed", {XK_Escape}, [] { return true; }},
	    {"its second item",
	     {XK_Down, XK_Down, XK_Return},
	     [&] { return !Boxes.Calls.empty() && Boxes.Calls.back().Text == "Delete all instances from scene ?"; }},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		GtkWidget* bar = findMenuBar(widget<GtkWidget>(frame().m_hWnd));
		ASSERT_NE(bar, nullptr);
		input.click(children(bar).front());
		ASSERT_TRUE(waitFor([&] { return openMenu(bar) && gtk_grab_get_current(); })) << "no menu opened";
		EXPECT_EQ(focus(), native);
		viewHeard(0);
		for (KeySym key : c.Keys)
			input.type(0, key);
		EXPECT_TRUE(waitFor(c.Chosen)) << "not chosen";
		EXPECT_TRUE(waitFor([&] { return !openMenu(findMenuBar(widget<GtkWidget>(frame().m_hWnd))); }))
		    << "the menu stayed open";
		EXPECT_FALSE(viewHeard(c.Keys.back())) << "the view heard the menu's key";
		if (GtkWidget* open = findMenuBar(widget<GtkWidget>(frame().m_hWnd)); openMenu(open))
			gtk_menu_shell_deactivate(GTK_MENU_SHELL(open));
		EXPECT_EQ(focus(), native);
		input.type(0, XK_1);
		EXPECT_TRUE(viewHeard(XK_1)) << "the view did not hear its key";
	}

	// The editor shown once for its place, then again there under the resting pointer: it opens
	// over the view, which keeps the keys until the editor's menu is clicked. Its window is made
	// anew each time it shows.
	GtkWidget* editorBar = nullptr;
	GtkWidget* workspace = nullptr;
	const auto shown = [&]
	{
		editorBar = CXTest::onScreen(editorWindow()) ? findMenuBar(editorWindow()) : nullptr;
		workspace = editorBar ? children(editorBar).front() : nullptr;
		return CXTest::onScreen(workspace);
	};
	editor().ShowWindow(SW_SHOW);
	ASSERT_TRUE(waitFor(shown));
	const GdkPoint title = CXTest::middle(workspace);
	editor().ShowWindow(SW_HIDE);
	ASSERT_TRUE(waitFor([&] { return !editorWindow(); }));
	input.moveToPoint(title);
	editor().ShowWindow(SW_SHOW);
	ASSERT_TRUE(waitFor(shown));
	ASSERT_EQ(focus(), native);
	input.click(workspace);
	ASSERT_TRUE(waitFor([&] { return openMenu(editorBar) && gtk_grab_get_current(); })) << "no menu opened";
	input.type(0, XK_Escape);
	EXPECT_TRUE(waitFor([&] { return !openMenu(editorBar); })) << "the editor's menu stayed open";
	if (openMenu(editorBar))
		gtk_menu_shell_deactivate(GTK_MENU_SHELL(editorBar));
	EXPECT_FALSE(viewHeard(XK_Escape)) << "the view heard the menu's key";
	EXPECT_NE(focus(), native) << "the click into the editor left the keys with the view";

	editor().ShowWindow(SW_HIDE);
}
#endif

#if VYX_UI_XTEST
// The number fields of the located page's range editors (text views, shorter than a line of text
// with its room around it): each shows its text on white from its frame on, and only the one
// clicked in has the keyboard, where its caret shows; none shows a dark bar at its start, which
// reads as a caret in every field at once.
TEST_F(ParticleEditorScreenTest, OnlyTheFocusedNumberFieldShowsACaret)
{
	CXTest input;
	if (!input.ready())
		GTEST_SKIP() << "the X server has no test extension";
	CLocatedProperties* page = showLocatedPage();
	ASSERT_NE(page, nullptr);
	std::vector<HWND> fields;
	// The fields the screen shows whole: inside its work area (a small screen leaves some of a tall page below
	// its edge) and clear of the playback window.
	RECT shown{};
	ASSERT_TRUE(VXUI::screenWorkArea(shown));
	const auto inView = [&](HWND c)
	{
		RECT r{}, playback{};
		if (!CXTest::onScreen(widget<GtkWidget>(c)) || !VXUI::screenPlace(c, r))
			return false;
		if (r.left < shown.left || r.top < shown.top || r.right > shown.right || r.bottom > shown.bottom)
			return false;
		return !VXUI::screenPlace(editor().getStartStopDlg()->m_hWnd, playback) || r.right <= playback.left ||
		       r.left >= playback.right || r.bottom <= playback.top || r.top >= playback.bottom;
	};
	std::function<void(HWND)> look = [&](HWND parent)
	{
		for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
		{
			const VXUI::CWindowState s = VXUI::state(c);
			if (s.Kind == VXUI::KindEdit && (s.Style & ES_MULTILINE) && ::IsWindowVisible(c) && inView(c))
				fields.push_back(c);
			look(c);
		}
	};
	ASSERT_TRUE(waitFor(
	    [&]
	    {
		    fields.clear();
		    look(page->m_hWnd);
		    return fields.size() >= 3;
	    }));
	auto view = [&](HWND field) { return gtk_bin_get_child(widget<GtkBin>(field)); };
	// The darkest pixel of the field's first two columns inside its frame, as the screen shows it.
	auto darkestAtStart = [&](HWND field)
	{
		GtkWidget* w = widget<GtkWidget>(field);
		GtkWidget* top = gtk_widget_get_toplevel(w);
		int x = 0, y = 0, ox = 0, oy = 0;
		gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y);
		gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
		std::vector<uint8_t> rgba;
		int width = 0, height = 0;
		POINT origin{};
		int darkest = 255;
		if (!VXUI::screenPicture(rgba, width, height, &origin))
			return -1;
		for (int row = 1; row < gtk_widget_get_allocated_height(w) - 1; ++row)
			for (int column = 1; column < 3; ++column)
			{
				const int px = ox + x + column - origin.x, py = oy + y + row - origin.y;
				if (px < 0 || py < 0 || px >= width || py >= height)
					return -1;
				const uint8_t* p = &rgba[(size_t(py) * size_t(width) + size_t(px)) * 4];
				darkest = std::min(darkest, (p[0] + p[1] + p[2]) / 3);
			}
		return darkest;
	};
	HWND clicked = nullptr;
	for (HWND f : fields)
		if (!clicked && ::IsWindowEnabled(f))
			clicked = f;
	ASSERT_NE(clicked, nullptr);
	input.click(view(clicked));
	ASSERT_TRUE(waitFor([&] { return gtk_widget_has_focus(view(clicked)); }));
	for (size_t i = 0; i < fields.size(); ++i)
	{
		if (fields[i] == clicked)
			continue;
		EXPECT_FALSE(gtk_widget_has_focus(view(fields[i]))) << i;
		EXPECT_GT(darkestAtStart(fields[i]), 160)
		    << "field " << i << " of " << fields.size() << " (" << VXUI::state(fields[i]).Text << ")";
	}
	editor().getWorkspace()->getNode(0)->setModified(false);
}
#endif

// The editor grown for a wide or tall page gives back what it grew once a smaller page shows: it
// takes the size it has for that page alone, or the size the user gave it when larger.
TEST_F(ParticleEditorScreenTest, AfterALargePageTheEditorGivesBackWhatItGrew)
{
	for (const RECT& area : {peoplesScreens()[0], RECT{0, 0, 1024, 768}, RECT{0, 0, 800, 600}})
	{
		SCOPED_TRACE(std::to_string(area.right) + " x " + std::to_string(area.bottom));
		CScreenSize size(area);
		ASSERT_TRUE(showAtFirstStart());
		CParticleWorkspace::CNode* node = editor().getWorkspace()->getNode(0);
		ASSERT_NE(node->getPSPointer(), nullptr);
		auto* located = static_cast<VX3D::CPSLocated*>(node->getPSPointer()->getProcess(0));
		auto* dot = new VX3D::CPSDot;
		located->bind(dot);
		const auto small = [&] { return createBindablePage(node, dot, &editor()); };
		const auto large = [&] { return createLocatedPage(node, located, &editor()); };
		const auto sizeOf = [&]
		{
			RECT r{};
			::GetWindowRect(editor().m_hWnd, &r);
			return std::pair<LONG, LONG>(r.right - r.left, r.bottom - r.top);
		};
		ASSERT_TRUE(showPage(small()));
		const auto alone = sizeOf();
		ASSERT_TRUE(showPage(large()));
		const auto grown = sizeOf();
		// (A screen too small for either page whole keeps the editor at its size.)
		if (grown == alone)
		{
			node->setModified(false);
			continue;
		}
		ASSERT_TRUE(showPage(small()));
		EXPECT_EQ(sizeOf(), alone) << "grown to " << grown.first << " x " << grown.second;
#if VYX_UI_XTEST
		// Made larger by the user on screen, it keeps that size.
		if (CXTest input; input.ready())
		{
			const auto made = std::pair<LONG, LONG>(std::min(std::max(grown.first, alone.first) + 40, area.right),
			                                        std::max(grown.second, alone.second));
			GdkWindow* shown = gtk_widget_get_window(editorWindow());
			input.resize(editorWindow(), gdk_window_get_width(shown) + (made.first - sizeOf().first),
			             gdk_window_get_height(shown) + (made.second - sizeOf().second));
			ASSERT_TRUE(waitFor([&] { return sizeOf() == made; }))
			    << sizeOf().first << " x " << sizeOf().second << ", not " << made.first << " x " << made.second;
			ASSERT_TRUE(showPage(large()));
			ASSERT_TRUE(showPage(small()));
			EXPECT_EQ(sizeOf(), made);
		}
#endif
		node->setModified(false);
		editor().ShowWindow(SW_HIDE);
	}
}

// A window's caption and menu bar, as the screen shows them.
static bool captionAndMenuBar(HWND window, RECT& r)
{
	GtkWidget* shell = reinterpret_cast<GtkWidget*>(VXUI::screenWidget(window));
	GtkWidget* bar = shell ? CWidgets::findMenuBar(shell) : nullptr;
	int x = 0, y = 0;
	if (!VXUI::screenPlace(window, r) || !bar || !gtk_widget_get_mapped(bar) ||
	    !gtk_widget_translate_coordinates(bar, shell, 0, 0, &x, &y))
		return false;
	r.bottom = r.top + y + gtk_widget_get_allocated_height(bar);
	return true;
}

// At a first start the playback window opens beside the editor, where the screen has room, not over
// its tree, menu or page, and both lie inside the screen.
TEST_F(ParticleEditorScreenTest, ThePlaybackWindowOpensBesideTheEditor)
{
	for (const RECT& area : peoplesScreens())
	{
		SCOPED_TRACE(std::to_string(area.right) + " x " + std::to_string(area.bottom));
		CScreenSize size(area);
		reopenAtFirstStart();
		editor().ShowWindow(SW_SHOW);
		const HWND playback = editor().getStartStopDlg()->m_hWnd;
		RECT shown{}, buttons{};
		ASSERT_TRUE(
		    waitFor([&] { return VXUI::screenPlace(editor().m_hWnd, shown) && VXUI::screenPlace(playback, buttons); }));
		// Where the screen has no room beside the editor (at a large text), it covers the editor's
		// tree and page, not its caption and menu bar.
		RECT menu{};
		ASSERT_TRUE(captionAndMenuBar(editor().m_hWnd, menu));
		if (roomFor(buttons.right - buttons.left, buttons.bottom - buttons.top, area, {{"editor", shown}}))
			expectApart({{"editor", shown}, {"playback", buttons}});
		else
			expectApart({{"the editor's caption and menu bar", menu}, {"playback", buttons}});
		expectInside({{"editor", shown}, {"playback", buttons}}, area);
		RECT kept{};
		::GetWindowRect(playback, &kept);
		EXPECT_EQ(kept.left, buttons.left);
		EXPECT_EQ(kept.top, buttons.top);
		editor().ShowWindow(SW_HIDE);
	}
}

// Opened through the Window menu at a first start, the editor and its playback window open beside
// the main window, clear of it where the screen has room, not over its view; where the editor must
// cover the main window, it leaves its menu and tool bars in sight.
TEST_F(ParticleEditorScreenTest, AtAFirstStartTheEditorOpensClearOfTheMainWindow)
{
	for (const RECT& area : {peoplesScreens()[0], peoplesScreens()[1], RECT{0, 0, 1920, 1080}, RECT{0, 0, 1024, 768}})
	{
		SCOPED_TRACE(std::to_string(area.right) + " x " + std::to_string(area.bottom));
		CScreenSize size(area);
		reopenAtFirstStart();
		RECT main{}, view{}, shown{}, buttons{};
		ASSERT_TRUE(waitFor(
		    [&] {
			    return VXUI::screenPlace(frame().m_hWnd, main) &&
			           VXUI::screenPlace(frame().GetActiveView()->m_hWnd, view);
		    }));
		frame().runCommand(32838);
		const HWND playback = editor().getStartStopDlg()->m_hWnd;
		ASSERT_TRUE(
		    waitFor([&] { return VXUI::screenPlace(editor().m_hWnd, shown) && VXUI::screenPlace(playback, buttons); }));
		int settling = 0;
		waitFor([&] { return ++settling > 20; });
		ASSERT_TRUE(VXUI::screenPlace(editor().m_hWnd, shown) && VXUI::screenPlace(playback, buttons));
		expectLastOpenedClear({{"main window", main}, {"editor", shown}}, area);
		expectLastOpenedClear({{"main window", main}, {"editor", shown}, {"playback", buttons}}, area);
		expectApart({{"the main window's bars", RECT{main.left, main.top, main.right, view.top}}, {"editor", shown}});
		frame().runCommand(32838);
	}
}

#if VYX_UI_XTEST
// Where no window manager raises a window clicked, the screen does: a click in the editor's tree
// brings the editor above the Animation window moved over its page, and its playback window,
// which it owns, stays above it.
TEST_F(ParticleEditorScreenTest, AClickedWindowComesAboveTheWindowsOverIt)
{
	CXTest input;
	if (!input.ready())
		GTEST_SKIP() << "the X server has no test extension";
	ASSERT_TRUE(showAtFirstStart());
	CWnd& animation = *Viewer->_AnimationDlg;
	animation.ShowWindow(SW_SHOW);
	RECT tree{}, moved{};
	ASSERT_TRUE(waitFor(
	    [&]
	    {
		    RECT r{};
		    return VXUI::screenPlace(editor().getTree()->m_hWnd, tree) && VXUI::screenPlace(animation.m_hWnd, r);
	    }));
	const POINT to{tree.left + 40, tree.top + 20};
	animation.SetWindowPos(nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
	ASSERT_TRUE(waitFor([&] { return VXUI::screenPlace(animation.m_hWnd, moved) && moved.left == to.x; }))
	    << moved.left << " " << moved.top << " for " << to.x << " " << to.y;
	const auto order = [&](HWND a, HWND b)
	{
		::Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
		::Window root = 0, parent = 0, *children = nullptr;
		unsigned count = 0;
		int at = -1, bt = -1;
		if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
			for (unsigned i = 0; i < count; ++i)
			{
				if (children[i] == GDK_WINDOW_XID(gtk_widget_get_window(widget<GtkWidget>(a))))
					at = int(i);
				if (children[i] == GDK_WINDOW_XID(gtk_widget_get_window(widget<GtkWidget>(b))))
					bt = int(i);
			}
		if (children)
			XFree(children);
		return std::pair{at, bt};
	};
	const HWND playback = editor().getStartStopDlg()->m_hWnd;
	// On the tree's first pixels, left of the window over it.
	auto* view = reinterpret_cast<GtkTreeView*>(gtk_bin_get_child(widget<GtkBin>(editor().getTree()->m_hWnd)));
	ASSERT_TRUE(view && GTK_IS_TREE_VIEW(view));
	input.clickAt(gtk_tree_view_get_bin_window(view), 5, 5, 1);
	EXPECT_TRUE(waitFor(
	    [&]
	    { return order(animation.m_hWnd, editor().m_hWnd).first < order(animation.m_hWnd, editor().m_hWnd).second; }))
	    << "the Animation window stays above the editor";
	const auto [shownEditor, shownPlayback] = order(editor().m_hWnd, playback);
	EXPECT_LT(shownEditor, shownPlayback) << "the playback window went under the editor";
	animation.ShowWindow(SW_HIDE);
	input.away();
}
#endif

// The editor grown for a wide page on a screen that cannot hold it whole beside its playback window
// (at a large text) grows only as wide as leaves that window room beside it, the page scrolling
// across, so that the playback window does not cover the page; both lie inside the screen.
TEST_F(ParticleEditorScreenTest, AWidePageLeavesThePlaybackWindowRoomBesideTheEditor)
{
	for (const RECT& area : {peoplesScreens()[0], RECT{0, 0, 1920, 1080}})
	{
		SCOPED_TRACE(std::to_string(area.right) + " x " + std::to_string(area.bottom));
		CScreenSize size(area);
		ASSERT_TRUE(showAtFirstStart());
		CParticleWorkspace::CNode* node = editor().getWorkspace()->getNode(0);
		ASSERT_NE(node->getPSPointer(), nullptr);
		editor().setRightPane(createSystemPage(node, editor().getTree(), &editor()));
		const HWND playback = editor().getStartStopDlg()->m_hWnd;
		RECT shown{}, buttons{};
		// Once the screen shows the editor at the size and place it took for the page.
		const auto apart = [&]
		{
			RECT took{};
			::GetWindowRect(editor().m_hWnd, &took);
			return VXUI::screenPlace(editor().m_hWnd, shown) && VXUI::screenPlace(playback, buttons) &&
			       shown.left == took.left && shown.right == took.right && shown.top == took.top &&
			       (shown.right <= buttons.left || buttons.right <= shown.left || shown.bottom <= buttons.top ||
			        buttons.bottom <= shown.top);
		};
		EXPECT_TRUE(waitFor(apart)) << "the editor (" << shown.left << ", " << shown.top << ", " << shown.right << ", "
		                            << shown.bottom << "), the playback window (" << buttons.left << ", " << buttons.top
		                            << ", " << buttons.right << ", " << buttons.bottom << ")";
		expectInside({{"editor", shown}, {"playback", buttons}}, area);
		node->setModified(false);
		editor().ShowWindow(SW_HIDE);
	}
}

// On a small screen, where the playback window finds no room beside the particle editor opened from
// the main window, it opens under the editor's caption and menu bar, no taller than the room there,
// so that the editor's menus stay in reach, and the main window's bars stay clear too, also once a
// workspace is loaded; both windows lie inside the screen.
TEST_F(ParticleEditorScreenTest, OnASmallScreenThePlaybackWindowLeavesTheMenuBarsInSight)
{
	for (const RECT& area : {RECT{0, 0, 640, 480}, RECT{0, 0, 800, 600}})
	{
		SCOPED_TRACE(std::to_string(area.right) + " x " + std::to_string(area.bottom));
		CScreenSize size(area);
		reopenAtFirstStart();
		// The main window settled, its view laid out under its bars.
		RECT main{}, view{};
		const HWND viewWindow = frame().GetActiveView()->m_hWnd;
		ASSERT_TRUE(waitFor(
		    [&]
		    {
			    return VXUI::screenPlace(frame().m_hWnd, main) && VXUI::screenPlace(viewWindow, view) &&
			           main.right <= area.right && main.bottom <= area.bottom && view.bottom < main.bottom;
		    }));
		frame().runCommand(32838);
		const HWND shownEditor = editor().m_hWnd, playback = editor().getStartStopDlg()->m_hWnd;
		ASSERT_TRUE(::IsWindowVisible(shownEditor) && ::IsWindowVisible(playback));
		auto bars = [&](RECT& r) { return captionAndMenuBar(shownEditor, r); };
		const RECT mainBars{main.left, main.top, main.right, view.top};
		for (const bool loaded : {false, true})
		{
			SCOPED_TRACE(loaded ? "a workspace loaded" : "opened");
			if (loaded)
				editor().loadWorkspace(Workspace);
			RECT shown{}, buttons{}, menu{};
			ASSERT_TRUE(waitFor([&] { return bars(menu) && VXUI::screenPlace(playback, buttons); }));
			int settling = 0;
			waitFor([&] { return ++settling > 20; });
			ASSERT_TRUE(bars(menu) && VXUI::screenPlace(shownEditor, shown) && VXUI::screenPlace(playback, buttons));
			expectApart({{"the editor's caption and menu bar", menu}, {"the playback window", buttons}});
			expectApart({{"the main window's bars", mainBars}, {"the playback window", buttons}});
			expectInside({{"editor", shown}, {"playback", buttons}}, area);
		}
		frame().runCommand(32838);
	}
}

// A page's shown controls that reach furthest right and furthest down (null when none shows).
static std::pair<HWND, HWND> outermostControls(HWND page)
{
	HWND rightmost = nullptr, lowest = nullptr;
	RECT right{}, low{};
	for (HWND c = ::GetWindow(page, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
	{
		RECT r{};
		::GetWindowRect(c, &r);
		if (!::IsWindowVisible(c))
			continue;
		if (!rightmost || r.right > right.right)
			std::tie(rightmost, right) = std::pair(c, r);
		if (!lowest || r.bottom > low.bottom)
			std::tie(lowest, low) = std::pair(c, r);
	}
	return {rightmost, lowest};
}

// Every shown scroll bar of the window moved to its end; whether one of them runs across.
static bool scrollToTheEnds(HWND window)
{
	bool across = false;
	for (HWND c = ::GetWindow(window, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
		if (VXUI::state(c).Kind == VXUI::KindScrollBar && ::IsWindowVisible(c))
		{
			VXUI::scroll(c, SB_BOTTOM);
			across = across || !(VXUI::state(c).Style & SBS_VERT);
		}
	return across;
}

// Whether the page's lowest control comes into view in the editor once its scroll bars are at
// their ends.
static void expectLowestControlInView(HWND editor, HWND page)
{
	const HWND last = outermostControls(page).second;
	ASSERT_NE(last, nullptr);
	scrollToTheEnds(editor);
	RECT control{}, shown{};
	EXPECT_TRUE(CWidgets::waitFor(
	    [&]
	    {
		    return VXUI::screenPlace(last, control) && VXUI::screenPlace(editor, shown) && control.top >= shown.top &&
		           control.bottom <= shown.bottom;
	    }))
	    << VXUI::state(last).Kind << " " << ::GetDlgCtrlID(last) << " at " << control.top << ".." << control.bottom
	    << ", the editor " << shown.top << ".." << shown.bottom;
}

// Pages taller than the room the screen leaves (the conic emitter's, the constraint mesh's), after
// the system's wide one: the editor grows, but stays inside the screen, its playback window clear
// of it where there is room, else clear of its caption and menu bar where the screen is tall enough
// for that under the main window's bars, and the page scrolls in its pane down to its last control;
// also once the user has moved the editor to the screen's bottom right corner, from where it grows
// up and left.
TEST_F(ParticleEditorScreenTest, TallPagesKeepTheEditorInsideTheScreen)
{
	for (const auto& [area, moved] :
	     {std::pair{peoplesScreens()[0], false}, {peoplesScreens()[1], false}, {peoplesScreens()[0], true}})
	{
		SCOPED_TRACE(std::to_string(area.right) + " x " + std::to_string(area.bottom) +
		             (moved ? ", moved to the bottom right" : ""));
		CScreenSize size(area);
		// Shown first, so that the page the tree shows of its own comes before these.
		ASSERT_TRUE(showAtFirstStart());
		if (moved)
		{
			RECT r{}, onScreen{};
			::GetWindowRect(editor().m_hWnd, &r);
			ASSERT_TRUE(VXUI::screenPlace(editor().m_hWnd, onScreen));
			editor().MoveWindow(area.right - (onScreen.right - onScreen.left),
			                    area.bottom - (onScreen.bottom - onScreen.top), r.right - r.left, r.bottom - r.top);
			int pumps = 0;
			waitFor([&] { return ++pumps > 20; });
		}
		RECT shown{};
		CParticleWorkspace::CNode* node = editor().getWorkspace()->getNode(0);
		ASSERT_NE(node->getPSPointer(), nullptr);
		auto* located = static_cast<VX3D::CPSLocated*>(node->getPSPointer()->getProcess(0));
		auto* conic = new VX3D::CPSEmitterConic;
		located->bind(conic);
		auto* mesh = new VX3D::CPSConstraintMesh;
		located->bind(mesh);
		// The system's page first, as a click on its row shows it, then the tall ones.
		const std::pair<const char*, std::function<CWnd*()>> pages[] = {
		    {"system", [&] { return createSystemPage(node, editor().getTree(), &editor()); }},
		    {"conic emitter", [&] { return createEmitterPage(node, conic, &editor()); }},
		    {"constraint mesh", [&] { return createBindablePage(node, mesh, &editor()); }},
		};
		for (const auto& [name, make] : pages)
		{
			SCOPED_TRACE(name);
			CWnd* page = make();
			ASSERT_NE(page, nullptr);
			ASSERT_TRUE(showPage(page));
			RECT buttons{};
			ASSERT_TRUE(VXUI::screenPlace(editor().m_hWnd, shown));
			ASSERT_TRUE(VXUI::screenPlace(editor().getStartStopDlg()->m_hWnd, buttons));
			// Moved clear of the grown editor where the screen has room for it.
			expectLastOpenedClear({{"editor", shown}, {"playback", buttons}}, area);
			expectInside({{"editor", shown}}, area);
			// Else its caption and menu bar stay in reach, where the playback window fits under them
			// with the editor under the main window's bars.
			RECT tree{}, view{};
			ASSERT_TRUE(VXUI::screenPlace(editor().getTree()->m_hWnd, tree));
			ASSERT_TRUE(VXUI::screenPlace(frame().GetActiveView()->m_hWnd, view));
			const RECT editorBars{shown.left, shown.top, shown.right, tree.top};
			if (buttons.bottom - buttons.top <= area.bottom - view.top - (tree.top - shown.top))
			{
				EXPECT_FALSE(buttons.left < editorBars.right && editorBars.left < buttons.right &&
				             buttons.top < editorBars.bottom && editorBars.top < buttons.bottom)
				    << "the playback window (" << buttons.left << ", " << buttons.top << ", " << buttons.right << ", "
				    << buttons.bottom << ") covers the editor's caption and menu bar (" << editorBars.left << ", "
				    << editorBars.top << ", " << editorBars.right << ", " << editorBars.bottom << ")";
			}
			// The page's lowest control, scrolled into view where the pane has a scroll bar.
			expectLowestControlInView(editor().m_hWnd, page->m_hWnd);
		}
		node->setModified(false);
		editor().ShowWindow(SW_HIDE);
	}
}

// A colour switched from a scheme to a constant grows with the constant's editor: what lies under
// it in its page goes under it, the page scrolling down to its last control.
TEST_F(ParticleEditorScreenTest, AColourTurnedConstantKeepsItsPageApartAndInReach)
{
	ASSERT_TRUE(showAtFirstStart());
	CParticleWorkspace::CNode* node = editor().getWorkspace()->getNode(0);
	ASSERT_NE(node->getPSPointer(), nullptr);
	auto* located = static_cast<VX3D::CPSLocated*>(node->getPSPointer()->getProcess(0));
	auto* face = new VX3D::CPSFaceLookAt;
	located->bind(face);
	const VXMISC::CRGBA colours[] = {VXMISC::CRGBA::White, VXMISC::CRGBA::Black};
	face->setColorScheme(new VX3D::CPSColorGradient(colours, 2, 16));
	CWnd* page = createBindablePage(node, face, &editor());
	ASSERT_NE(page, nullptr);
	ASSERT_TRUE(showPage(page));
	// The page's first attribute editor is the colour's.
	HWND colour = nullptr;
	for (HWND c = ::GetWindow(page->m_hWnd, GW_CHILD); c && !colour; c = ::GetWindow(c, GW_HWNDNEXT))
		if (VXUI::state(c).TemplateId == 1022)
			colour = c;
	ASSERT_TRUE(colour);
	ASSERT_TRUE(VXUI::selectItem(::GetDlgItem(colour, 1070), 0));
	int pumps = 0;
	waitFor([&] { return ++pumps > 20; });
	RECT grown{};
	::GetWindowRect(colour, &grown);
	for (HWND c = ::GetWindow(page->m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
	{
		RECT r{};
		::GetWindowRect(c, &r);
		// (A drop-down list's place holds its list's height: those above it reach down into it.)
		if (c != colour && ::IsWindowVisible(c) && r.top >= grown.top)
		{
			EXPECT_FALSE(r.left < grown.right && grown.left < r.right && r.top < grown.bottom && grown.top < r.bottom)
			    << VXUI::state(c).Kind << " " << ::GetDlgCtrlID(c) << " under the colour's editor";
		}
	}
	expectLowestControlInView(editor().m_hWnd, page->m_hWnd);
	node->setModified(false);
}

// Hidden and shown again, the editor keeps its size and its place.
// On a screen narrower than the editor's pages and about as tall (as twice the text size makes a
// 1280 x 1024 screen for them): the editor stays inside the screen, below the main window's menu and
// tool bars, the page scrolling across (and down where it must) in its pane, so that its rightmost
// and lowest controls come into view; the playback window, which has no room left beside it, keeps
// off those bars too where the screen below them has room for it.
TEST_F(ParticleEditorScreenTest, OnASmallScreenPagesScrollBothWaysAndTheBarsStayClear)
{
	const RECT area{0, 0, 640, 520};
	CScreenSize size(area);
	ASSERT_TRUE(showAtFirstStart());
	RECT shown{};
	CParticleWorkspace::CNode* node = editor().getWorkspace()->getNode(0);
	ASSERT_NE(node->getPSPointer(), nullptr);
	auto* located = static_cast<VX3D::CPSLocated*>(node->getPSPointer()->getProcess(0));
	const std::pair<const char*, std::function<CWnd*()>> pages[] = {
	    {"system", [&] { return createSystemPage(node, editor().getTree(), &editor()); }},
	    {"located", [&] { return createLocatedPage(node, located, &editor()); }},
	};
	for (const auto& [name, make] : pages)
	{
		SCOPED_TRACE(name);
		CWnd* page = make();
		ASSERT_NE(page, nullptr);
		ASSERT_TRUE(showPage(page));
		RECT main{}, view{}, playback{};
		ASSERT_TRUE(VXUI::screenPlace(frame().m_hWnd, main));
		ASSERT_TRUE(VXUI::screenPlace(frame().GetActiveView()->m_hWnd, view));
		ASSERT_TRUE(VXUI::screenPlace(editor().m_hWnd, shown));
		ASSERT_TRUE(VXUI::screenPlace(editor().getStartStopDlg()->m_hWnd, playback));
		expectInside({{"editor", shown}, {"playback", playback}}, area);
		const RECT bars{main.left, main.top, main.right, view.top};
		// The playback window where the screen below the bars has room for it (at 1x on this screen).
		std::vector<std::pair<const char*, RECT>> below = {{"editor", shown}};
		if (playback.bottom - playback.top <= area.bottom - bars.bottom)
			below.push_back({"playback", playback});
		for (const auto& [window, r] : below)
			EXPECT_FALSE(r.left < bars.right && bars.left < r.right && r.top < bars.bottom && bars.top < r.bottom)
			    << window << " (" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
			    << ") covers the main window's bars down to " << bars.bottom;
		// The page's rightmost and lowest controls, in view once its bars are at their ends.
		const auto [rightmost, lowest] = outermostControls(page->m_hWnd);
		ASSERT_TRUE(rightmost && lowest);
		EXPECT_TRUE(scrollToTheEnds(editor().m_hWnd)) << "no scroll bar across the page";
		for (const auto& [c, end] : {std::pair{rightmost, &RECT::right}, std::pair{lowest, &RECT::bottom}})
		{
			RECT control{};
			EXPECT_TRUE(waitFor(
			    [&, c = c, end = end]
			    {
				    return VXUI::screenPlace(c, control) && VXUI::screenPlace(editor().m_hWnd, shown) &&
				           control.*end <= shown.*end && control.*end > (end == &RECT::right ? shown.left : shown.top);
			    }))
			    << VXUI::state(c).Kind << " " << ::GetDlgCtrlID(c) << " at (" << control.left << ", " << control.top
			    << ", " << control.right << ", " << control.bottom << "), the editor (" << shown.left << ", "
			    << shown.top << ", " << shown.right << ", " << shown.bottom << ")";
		}
	}
	node->setModified(false);
	editor().ShowWindow(SW_HIDE);
}

#if VYX_UI_XTEST
// A page taller than the pane on a small screen: the pane's scroll bar on screen has a thumb as
// long as what shows of the page, and the wheel over it and a drag of its thumb scroll the page
// as the user moves them, the parent told with the bar's own codes.
TEST_F(ParticleEditorScreenTest, ThePanesScrollBarMovesUnderTheWheelAndADragOfItsThumb)
{
	CXTest input;
	if (!input.ready())
		GTEST_SKIP() << "the X server has no test extension";
	CScreenSize size(RECT{0, 0, 640, 520});
	ASSERT_TRUE(showAtFirstStart());
	CParticleWorkspace::CNode* node = editor().getWorkspace()->getNode(0);
	ASSERT_NE(node->getPSPointer(), nullptr);
	auto* located = static_cast<VX3D::CPSLocated*>(node->getPSPointer()->getProcess(0));
	auto* conic = new VX3D::CPSEmitterConic;
	located->bind(conic);
	CWnd* page = createEmitterPage(node, conic, &editor());
	ASSERT_NE(page, nullptr);
	ASSERT_TRUE(showPage(page));
	HWND bar = nullptr;
	for (HWND c = ::GetWindow(editor().m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
		if (VXUI::state(c).Kind == VXUI::KindScrollBar && (VXUI::state(c).Style & SBS_VERT) && ::IsWindowVisible(c))
			bar = c;
	ASSERT_NE(bar, nullptr) << "the page fits the pane";
	GtkWidget* shownBar = widget<GtkWidget>(bar);
	ASSERT_TRUE(waitFor([&] { return CXTest::onScreen(shownBar); }));
	SCROLLINFO info{};
	info.cbSize = sizeof(info);
	info.fMask = SIF_ALL;
	ASSERT_TRUE(::GetScrollInfo(bar, SB_CTL, &info));
	ASSERT_GT(info.nPage, 0u);
	GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(shownBar));
	EXPECT_EQ(gtk_adjustment_get_page_size(adjustment), double(info.nPage));
	EXPECT_EQ(gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_lower(adjustment),
	          double(info.nMax - info.nMin + 1));
	RECT first{};
	ASSERT_TRUE(VXUI::screenPlace(page->m_hWnd, first));
	// The page on screen where the bar's position puts it, and the bar's thumb there too.
	auto shownAt = [&](auto done)
	{
		RECT r{};
		return waitFor(
		    [&]
		    {
			    const int pos = VXUI::state(bar).Pos;
			    return done(pos) && VXUI::screenPlace(page->m_hWnd, r) && r.top == first.top - pos &&
			           int(gtk_range_get_value(GTK_RANGE(shownBar))) == pos;
		    });
	};
	// In front of the playback window, which may cover it where the screen is small.
	gdk_window_raise(gtk_widget_get_window(editorWindow()));
	input.wheel(shownBar, 2, true);
	EXPECT_TRUE(shownAt([](int pos) { return pos > 0; })) << VXUI::state(bar).Pos;
	input.wheel(shownBar, 40, false);
	EXPECT_TRUE(shownAt([](int pos) { return pos == 0; })) << VXUI::state(bar).Pos;
	// The thumb, at the bar's top, dragged down the bar's length: the page's end shows.
	const int last = info.nMax - int(info.nPage) + 1;
	const int height = gtk_widget_get_allocated_height(shownBar), thumb = height * int(info.nPage) / (info.nMax + 1);
	input.drag(shownBar, gtk_widget_get_allocated_width(shownBar) / 2, thumb / 2, height + thumb);
	EXPECT_TRUE(shownAt([&](int pos) { return pos == last; })) << VXUI::state(bar).Pos << " of " << last;
	node->setModified(false);
	editor().ShowWindow(SW_HIDE);
}
#endif

TEST_F(ParticleEditorScreenTest, HiddenAndShownTheEditorKeepsItsSizeAndPlace)
{
	editor().ShowWindow(SW_SHOW);
	RECT first{}, shown{};
	ASSERT_TRUE(waitFor([&] { return VXUI::screenPlace(editor().m_hWnd, first); }));
	RECT kept{};
	::GetWindowRect(editor().m_hWnd, &kept);
	for (int i = 0; i < 3; ++i)
	{
		SCOPED_TRACE(i);
		editor().ShowWindow(SW_HIDE);
		ASSERT_TRUE(waitFor([&] { return !VXUI::screenPlace(editor().m_hWnd, shown); }));
		editor().ShowWindow(SW_SHOW);
		ASSERT_TRUE(waitFor([&] { return VXUI::screenPlace(editor().m_hWnd, shown); }));
		// A few pumps more, for what GTK says of its size after it shows.
		int pumps = 0;
		waitFor([&] { return ++pumps > 20; });
		RECT now{};
		::GetWindowRect(editor().m_hWnd, &now);
		EXPECT_EQ(now.right - now.left, kept.right - kept.left);
		EXPECT_EQ(now.bottom - now.top, kept.bottom - kept.top);
		EXPECT_EQ(now.left, kept.left);
		EXPECT_EQ(now.top, kept.top);
		ASSERT_TRUE(VXUI::screenPlace(editor().m_hWnd, shown));
		EXPECT_EQ(shown.right - shown.left, first.right - first.left);
		EXPECT_EQ(shown.bottom - shown.top, first.bottom - first.top);
	}
}

// The tree's rows show their names whole beside the page of the row chosen, the window inside
// the screen: a workspace and a system named as people name them, an element's default name
// three rows deep, and a row the person opens afterwards.
TEST_F(ParticleEditorScreenTest, TheTreeShowsItsRowsNamesWhole)
{
	writePS("fountain.ps", "fountain");
	const std::string path = (Dir / "demo.pws").string();
	{
		CParticleWorkspace ws;
		ws.init(Viewer.get(), path, nullptr, nullptr);
		ws.setName("demo");
		ws.addNode((Dir / "fountain.ps").string());
		ws.save();
	}
	for (const RECT& area : peoplesScreens())
	{
		SCOPED_TRACE(std::to_string(area.right) + " x " + std::to_string(area.bottom));
		CScreenSize size(area);
		reopenAtFirstStart();
		editor().loadWorkspace(path);
		editor().ShowWindow(SW_SHOW);
		const HWND tree = editor().getTree()->m_hWnd;
		ASSERT_TRUE(waitFor(
		    [&]
		    {
			    GtkWidget* shown = widget<GtkWidget>(tree);
			    return shown && gtk_widget_get_mapped(shown);
		    }));
		GtkTreeView* view = GTK_TREE_VIEW(gtk_bin_get_child(widget<GtkBin>(tree)));
		GtkAdjustment* across = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(view));
		// Once the tree shows at the model's width, its view needs no scrolling across.
		auto namesFit = [&]
		{
			RECT place{};
			::GetWindowRect(tree, &place);
			return gtk_widget_get_allocated_width(widget<GtkWidget>(tree)) == place.right - place.left &&
			       gtk_adjustment_get_upper(across) <= gtk_adjustment_get_page_size(across);
		};
		auto cut = [&]
		{
			return std::to_string(int(gtk_adjustment_get_upper(across))) + " pixels of names in " +
			       std::to_string(int(gtk_adjustment_get_page_size(across)));
		};
		const std::vector<HTREEITEM> roots = VXUI::treeRoots(tree);
		ASSERT_EQ(roots.size(), 1u);
		const HTREEITEM system = VXUI::treeItem(tree, roots[0])->Children.at(0);
		// The system's page, as a click on its row shows it.
		ASSERT_TRUE(VXUI::selectTreeItem(tree, system));
		ASSERT_NE(editor().getRightPane(), nullptr);
		EXPECT_TRUE(waitFor(namesFit)) << cut();
		// Its emitter, three rows deep, chosen: its page, its row shown.
		const HTREEITEM located = VXUI::treeItem(tree, system)->Children.at(0);
		const HTREEITEM emitter = VXUI::treeItem(tree, located)->Children.at(0);
		EXPECT_EQ(VXUI::treeItem(tree, emitter)->Text, "EmitterRectangle");
		ASSERT_TRUE(VXUI::selectTreeItem(tree, emitter));
		EXPECT_TRUE(waitFor(namesFit)) << cut();
		RECT shown{};
		ASSERT_TRUE(waitFor([&] { return VXUI::screenPlace(editor().m_hWnd, shown); }));
		expectInside({{"editor", shown}}, area);
		// The person closes the system's row and narrows the editor, then opens the row again.
		ASSERT_TRUE(VXUI::selectTreeItem(tree, system));
		GtkTreePath* row = gtk_tree_path_new_from_string("0:0");
		gtk_tree_view_collapse_row(view, row);
		ASSERT_TRUE(VXUI::resizeWindow(editor().m_hWnd, 10, 10));
		EXPECT_TRUE(waitFor(namesFit)) << cut();
		gtk_tree_view_expand_row(view, row, TRUE);
		gtk_tree_path_free(row);
		// Once GTK has measured the rows it shows again.
		int pumps = 0;
		waitFor([&] { return ++pumps > 20; });
		EXPECT_TRUE(waitFor(namesFit)) << cut();
		editor().getWorkspace()->getNode(0)->setModified(false);
		editor().ShowWindow(SW_HIDE);
	}
}

#if VYX_UI_XTEST
// The editor's questions answered with the keyboard: Return is the default button, Escape Cancel.
TEST_F(ParticleEditorScreenTest, ItsQuestionsTakeReturnAndEscape)
{
	CXTest input;
	if (!input.ready())
		GTEST_SKIP() << "the X server has no test extension";
	editor().ShowWindow(SW_SHOW);
	ASSERT_TRUE(waitFor([&] { return CXTest::onScreen(editorWindow()); }));
	// The user, from within the question's own loop: its check box ticked (for the skippable box),
	// then the key; a question still open after a few seconds is closed, so that a fault fails
	// the test instead of hanging it.
	struct CUser
	{
		CXTest* Input;
		KeySym Key;
		bool Tick;
		int Ticks = 0;
		bool Pressed = false, Closed = false;
	};
	auto act = [](gpointer data) -> gboolean
	{
		auto* u = static_cast<CUser*>(data);
		HWND question = VXUI::findWindow(VXUI::KindDialog, "Question");
		auto* shell = reinterpret_cast<GtkWidget*>(VXUI::screenWidget(question));
		if (++u->Ticks > 500)
		{
			u->Closed = VXUI::closeBox(question);
			return G_SOURCE_CONTINUE;
		}
		if (u->Pressed || !CXTest::onScreen(shell))
			return G_SOURCE_CONTINUE;
		if (u->Tick)
			gtk_button_clicked(GTK_BUTTON(VXUI::screenWidget(::GetDlgItem(question, 3400))));
		u->Input->key(shell, u->Key);
		u->Pressed = true;
		return G_SOURCE_CONTINUE;
	};
	for (const auto& [key, answer] :
	     {std::pair{KeySym(XK_Return), CSaveOptionsDlg::Yes}, {KeySym(XK_Escape), CSaveOptionsDlg::SaveNone}})
	{
		SCOPED_TRACE(key);
		CUser user{&input, key, false};
		const guint source = g_timeout_add(10, act, &user);
		CSaveOptionsDlg dlg("Question", "a.ps has been modified, save it ?", &editor());
		dlg.DoModal();
		g_source_remove(source);
		EXPECT_TRUE(user.Pressed);
		EXPECT_FALSE(user.Closed);
		EXPECT_EQ(dlg.getSelection(), answer);
	}
	// Ticked, then Return: OK, and the rest of the operation is silenced.
	CUser user{&input, XK_Return, true};
	const guint source = g_timeout_add(10, act, &user);
	CSkippableMessageBox box("Question", "a.ps : missing", &editor());
	EXPECT_EQ(box.DoModal(), IDOK);
	g_source_remove(source);
	EXPECT_TRUE(user.Pressed);
	EXPECT_FALSE(user.Closed);
	EXPECT_TRUE(box.getBypassFlag());
}

// The editor's window resized from outside, as a window manager does: the tree and the page follow,
// above the status bar, and the window keeps its minimum size; left alone, it keeps its size.
TEST_F(ParticleEditorScreenTest, TreeFollowsTheWindowResizedOnScreen)
{
	CXTest input;
	if (!input.ready())
		GTEST_SKIP() << "the X server has no test extension";
	CLocatedProperties* page = showLocatedPage();
	ASSERT_NE(page, nullptr);
	// The page whole beside the tree: without the playback window, which a small screen's editor
	// leaves room beside, its page scrolling.
	editor().getStartStopDlg()->ShowWindow(SW_HIDE);
	CParticleWorkspace::CNode* node = editor().getWorkspace()->getNode(0);
	page = dynamic_cast<CLocatedProperties*>(
	    createLocatedPage(node, static_cast<VX3D::CPSLocated*>(node->getPSPointer()->getProcess(0)), &editor()));
	ASSERT_NE(page, nullptr);
	editor().setRightPane(page);
	ASSERT_TRUE(waitFor([&] { return CXTest::onScreen(editorWindow()); }));
	HWND tree = editor().getTree()->m_hWnd;
	auto clientSize = [&]
	{
		RECT r{};
		::GetClientRect(editor().m_hWnd, &r);
		return std::pair{int(r.right), int(r.bottom)};
	};
	auto placeOf = [&](HWND w)
	{
		RECT r{};
		::GetWindowRect(w, &r);
		::ScreenToClient(editor().m_hWnd, reinterpret_cast<POINT*>(&r.left));
		::ScreenToClient(editor().m_hWnd, reinterpret_cast<POINT*>(&r.right));
		return r;
	};
	// The bars the window shows above its client: its menu bar, and its caption where the screen draws it.
	const int menu = gtk_widget_get_allocated_height(findMenuBar(editorWindow())) + ::GetSystemMetrics(SM_CYCAPTION);
	const CSize least = editor().getMinimumSize();
	const int paneWidth = least.cx - 150;
	// The status line under the tree, as tall as its text.
	auto statusHeight = [&]
	{
		for (HWND c = ::GetWindow(editor().m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
			if (VXUI::state(c).Kind == VXUI::KindStatusBar)
				return int(placeOf(c).bottom - placeOf(c).top);
		return -1;
	};
	// Larger than the least size, which grows with the text (beyond 1000 wide at 1.25 times).
	const int wide = std::max(1000, int(least.cx)), tall = std::max(700, int(least.cy) + menu);
	for (const auto& [width, height, expected] : {std::tuple{wide, tall, std::pair{wide, tall - menu}},
	                                              std::tuple{40, 40, std::pair{int(least.cx), int(least.cy)}}})
	{
		SCOPED_TRACE(width);
		// Once the window shows at the model's size, with none of the screen's own requests to come;
		// then it stays so.
		auto settled = [&]
		{
			gdk_display_sync(gdk_display_get_default());
			GdkWindow* shown = gtk_widget_get_window(editorWindow());
			return std::pair{gdk_window_get_width(shown), gdk_window_get_height(shown) - menu} == clientSize();
		};
		EXPECT_TRUE(waitFor(settled));
		const auto before = clientSize();
		for (int i = 0; i < 20; ++i)
		{
			dispatchAll();
			VXUI::pumpScreen();
			g_usleep(5000);
		}
		EXPECT_EQ(clientSize(), before);
		input.resize(editorWindow(), width, height);
		EXPECT_TRUE(waitFor([&] { return clientSize() == expected && settled(); }))
		    << clientSize().first << " x " << clientSize().second;
		const RECT r = placeOf(tree);
		EXPECT_EQ(r.left, 0);
		EXPECT_EQ(r.top, 10);
		EXPECT_EQ(r.right, expected.first - paneWidth - 10);
		EXPECT_EQ(r.bottom, expected.second - statusHeight());
		EXPECT_EQ(placeOf(page->m_hWnd).left, r.right + 10);
		// And on screen: the tree's widget as large as its place.
		int shownWidth = 0, shownHeight = 0;
		EXPECT_TRUE(waitFor(
		    [&]
		    {
			    gtk_widget_get_size_request(widget<GtkWidget>(tree), &shownWidth, &shownHeight);
			    return shownWidth == r.right - r.left && shownHeight == r.bottom - r.top;
		    }))
		    << shownWidth << " x " << shownHeight;
	}
}

// The main window resized from outside, as a window manager does, smaller than it opened and
// larger: its bars, view and status line are laid out again at the new size, the view's picture
// as large as its place.
TEST_F(ViewerScreenTest, TheMainWindowResizedOnScreenLaysItsViewOutAgain)
{
	CXTest input;
	if (!input.ready())
		GTEST_SKIP() << "the X server has no test extension";
	const HWND view = frame().GetActiveView()->m_hWnd;
	RECT main{}, shownView{};
	ASSERT_TRUE(waitFor([&] { return CXTest::onScreen(shell()) && VXUI::screenPlace(view, shownView); }));
	for (const auto& [width, height] : {std::pair{320, 240}, std::pair{1000, 740}, std::pair{640, 480}})
	{
		SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
		// Asked for less than its least size (its menu bar at a large text), it keeps that size.
		GtkRequisition least{};
		gtk_widget_get_preferred_size(shell(), &least, nullptr);
		const int shownWidth = std::max(width, least.width), shownHeight = std::max(height, least.height);
		input.resize(shell(), width, height);
		RECT client{};
		const bool laidOut = waitFor(
		    [&]
		    {
			    gdk_display_sync(gdk_display_get_default());
			    ::GetClientRect(view, &client);
			    return VXUI::screenPlace(frame().m_hWnd, main) && VXUI::screenPlace(view, shownView) &&
			           main.right - main.left == shownWidth && main.bottom - main.top == shownHeight &&
			           client.right == shownView.right - shownView.left &&
			           client.bottom == shownView.bottom - shownView.top && shownView.right == main.right;
		    });
		EXPECT_TRUE(laidOut) << "window " << main.right - main.left << " x " << main.bottom - main.top << ", view "
		                     << shownView.right - shownView.left << " x " << shownView.bottom - shownView.top
		                     << ", its model " << client.right << " x " << client.bottom;
		// The status line shows under the view, inside the window.
		RECT status{};
		ASSERT_TRUE(VXUI::screenPlace(frame().statusBar().m_hWnd, status));
		EXPECT_GE(status.top, shownView.bottom);
		EXPECT_EQ(status.bottom, main.bottom);
		EXPECT_GT(shownView.bottom - shownView.top, 0);
	}
}
#endif

TEST_F(ParticleEditorScreenTest, PlaybackButtonsShowWhatTheirPicturesShow)
{
	// The start, pause, stop and start-all buttons draw their pictures, which the screen does not:
	// each reads as a word, the enabled ones as the model has them.
	editor().ShowWindow(SW_SHOW);
	HWND playback = editor().getStartStopDlg()->m_hWnd;
	for (const auto& [id, face] : {std::pair{1071, "Start"}, {1074, "Pause"}, {1072, "Stop"}, {1073, "Start all"}})
	{
		SCOPED_TRACE(face);
		HWND button = ::GetDlgItem(playback, id);
		ASSERT_TRUE(waitFor([&] { return widget<GtkWidget>(button) != nullptr; }));
		GtkWidget* shown = widget<GtkWidget>(button);
		ASSERT_TRUE(GTK_IS_BUTTON(shown));
		EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(shown)), face);
		EXPECT_EQ(gtk_widget_get_sensitive(shown) != FALSE, ::IsWindowEnabled(button) != FALSE);
		// The picture is still the button's, its text still empty.
		EXPECT_NE(::SendMessageA(button, BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
		EXPECT_EQ(VXUI::state(button).Text, "");
	}
}

TEST_F(ParticleEditorScreenTest, AttributeLabelsShowWhatTheirPicturesShow)
{
	// The located page's life and mass dialogs: their label buttons read as their pictures, and
	// follow the picture set on them; one whose picture says nothing reads nothing, never its
	// template's text.
	CLocatedProperties* page = showLocatedPage();
	ASSERT_NE(page, nullptr);
	HWND life = ::GetDlgItem(page->getLifeDlg()->m_hWnd, 1081), mass = ::GetDlgItem(page->getMassDlg()->m_hWnd, 1081);
	auto shown = [&](HWND button) -> std::string
	{
		GtkWidget* w = widget<GtkWidget>(button);
		const char* label = w && GTK_IS_BUTTON(w) ? gtk_button_get_label(GTK_BUTTON(w)) : "(no button)";
		return label ? label : "";
	};
	EXPECT_TRUE(waitFor([&] { return shown(life) == "Life"; })) << shown(life);
	EXPECT_TRUE(waitFor([&] { return shown(mass) == "Mass"; })) << shown(mass);
	const HBITMAP massPicture = HBITMAP(::SendMessageA(mass, BM_GETIMAGE, IMAGE_BITMAP, 0));
	const HBITMAP unsaid = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCE(1));
	ASSERT_NE(unsaid, nullptr);
	for (const auto& [picture, face] : {std::pair{massPicture, "Mass"}, {unsaid, ""}})
	{
		SCOPED_TRACE(face);
		::SendMessageA(life, BM_SETIMAGE, IMAGE_BITMAP, LPARAM(picture));
		EXPECT_TRUE(waitFor([&] { return shown(life) == face; })) << shown(life);
		EXPECT_EQ(VXUI::state(life).Text, "Button2");
	}
	::DeleteObject(unsaid);
}

TEST_F(ParticleEditorScreenTest, ItsQuestionAndFileChooserAreAnsweredOnScreen)
{
	// The boxes go to the screen, no longer to the test's script.
	VXUI::closeScreen();
	VXWIN::IMessageBoxHandler* scripted = VXWIN::setMessageBoxHandler(nullptr);
	ASSERT_TRUE(VXUI::openScreen());
	editor().ShowWindow(SW_SHOW);
	ASSERT_TRUE(waitFor([&] { return editorCommand(32969) != nullptr; }));
	// Load workspace: the GTK file chooser answered with w.pws.
	struct CUser
	{
		std::string Pick; // a file chooser's: the file picked, a few ticks before the answer
		GType Type;
		int Answer;
		int Ticks = 0;
		bool Done = false;
	} user{Workspace, GTK_TYPE_FILE_CHOOSER_DIALOG, GTK_RESPONSE_ACCEPT};
	auto answer = [](gpointer data) -> gboolean
	{
		auto* u = static_cast<CUser*>(data);
		GList* tops = gtk_window_list_toplevels();
		for (GList* l = tops; l && !u->Done; l = l->next)
		{
			if (!G_TYPE_CHECK_INSTANCE_TYPE(l->data, u->Type) || !gtk_widget_get_mapped(GTK_WIDGET(l->data)))
				continue;
			if (!u->Pick.empty() && u->Ticks == 0)
				gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(l->data), u->Pick.c_str());
			if (u->Pick.empty() || ++u->Ticks > 5)
			{
				gtk_dialog_response(GTK_DIALOG(l->data), u->Answer);
				u->Done = true;
			}
		}
		g_list_free(tops);
		return u->Done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
	};
	g_timeout_add(50, answer, &user);
	gtk_menu_item_activate(GTK_MENU_ITEM(editorCommand(32969)));
	dispatchAll();
	EXPECT_TRUE(user.Done);
	ASSERT_NE(editor().getWorkspace(), nullptr);
	EXPECT_EQ(editor().getWorkspace()->getNumNode(), 2u);
	// Changed, then Load again: the question is a GTK message dialog, answered No; then the chooser
	// is cancelled. The workspace file stays as it was.
	const std::string before = readText(Workspace);
	editor().getWorkspace()->setModified(true);
	CUser no{std::string(), GTK_TYPE_MESSAGE_DIALOG, VXWIN::IdNo};
	CUser cancel{std::string(), GTK_TYPE_FILE_CHOOSER_DIALOG, GTK_RESPONSE_CANCEL};
	g_timeout_add(50, answer, &no);
	g_timeout_add(50, answer, &cancel);
	gtk_menu_item_activate(GTK_MENU_ITEM(editorCommand(32969)));
	dispatchAll();
	EXPECT_TRUE(no.Done);
	EXPECT_TRUE(cancel.Done);
	EXPECT_EQ(readText(Workspace), before);
	EXPECT_EQ(editor().getWorkspace()->getNumNode(), 2u);
	VXWIN::setMessageBoxHandler(scripted);
}

TEST_F(ViewerScreenTest, VegetableWindowsLabelsShowWhole)
{
	// The triangle count beside "Num Vegetable Tri:" leaves the label's text whole.
	CWnd* editor = Viewer->_VegetableDlg;
	ASSERT_NE(editor, nullptr);
	editor->ShowWindow(SW_SHOW);
	HWND count = ::GetDlgItem(editor->m_hWnd, 1267);
	ASSERT_TRUE(waitFor([&] { return widget<GtkWidget>(count) && gtk_widget_get_mapped(widget<GtkWidget>(count)); }));
	expectLabelsShowWhole(editor->m_hWnd, 2);
}

TEST_F(ParticleEditorScreenTest, AttributeBoxLabelsShowWhole)
{
	// The scheme input's labels beside their lists and editors, in a constant's box.
	CLocatedProperties* page = showLocatedPage();
	ASSERT_NE(page, nullptr);
	HWND box = page->getLifeDlg()->m_hWnd;
	HWND label = ::GetDlgItem(box, 1333);
	ASSERT_TRUE(waitFor([&] { return widget<GtkWidget>(label) && gtk_widget_get_mapped(widget<GtkWidget>(label)); }));
	expectLabelsShowWhole(box, 2);
}

#if VYX_UI_XTEST
namespace
{

// A path of items clicked in the popup menus on screen, as a user's hand goes through them: each
// tick clicks the next item once a shown menu has it; a menu still open after some seconds is left
// with Escape, so that a fault fails the test instead of hanging it.
struct CMenuPath
{
	CXTest* Hand;
	std::vector<std::string> Labels; // GTK labels: "Bind _emitter..."
	size_t Step = 0;
	int Ticks = 0;
	static GtkWidget* shownItem(const std::string& label)
	{
		GList* tops = gtk_window_list_toplevels();
		GtkWidget* found = nullptr;
		for (GList* l = tops; l && !found; l = l->next)
		{
			GtkWidget* menu = gtk_bin_get_child(GTK_BIN(l->data));
			if (!menu || !GTK_IS_MENU(menu) || !gtk_widget_get_mapped(menu))
				continue;
			for (GtkWidget* item : CWidgets::children(menu))
				if (GTK_IS_MENU_ITEM(item) && !GTK_IS_SEPARATOR_MENU_ITEM(item) && gtk_widget_get_mapped(item) &&
				    label == gtk_menu_item_get_label(GTK_MENU_ITEM(item)))
					found = item;
		}
		g_list_free(tops);
		return found;
	}
	static gboolean tick(gpointer data)
	{
		auto* self = static_cast<CMenuPath*>(data);
		if (++self->Ticks > 300)
		{
			gtk_menu_shell_cancel(GTK_MENU_SHELL(gtk_bin_get_child(GTK_BIN(gtk_widget_get_toplevel(
			    shownItem(self->Labels[self->Step]) ? shownItem(self->Labels[self->Step]) : nullptr)))));
			return G_SOURCE_REMOVE;
		}
		GtkWidget* item = shownItem(self->Labels[self->Step]);
		if (!item || !CXTest::onScreen(item))
			return G_SOURCE_CONTINUE;
		self->Hand->click(item);
		return ++self->Step < self->Labels.size() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
	}
	bool done() const { return Step == Labels.size(); }
};

} // namespace

// A person builds a particle system on screen: a new workspace, then its tree's right-click menus
// add a system, a located, an emitter, a force and a renderer; played, then saved from its menu,
// the .ps holds them. Delete and F2 work on the tree's rows.
TEST_F(ParticleEditorScreenTest, APersonBuildsASystemThroughTheTreesMenus)
{
	CXTest input;
	if (!input.ready())
		GTEST_SKIP() << "the X server has no test extension";
	editor().ShowWindow(SW_SHOW);
	ASSERT_TRUE(waitFor([&] { return CXTest::onScreen(editorWindow()); }));
	// The names the create dialogs ask for.
	auto answerCreate = [this](const std::string& name)
	{
		VXUI::scriptDialog(1139,
		                   [this, name](HWND d)
		                   {
			                   VXUI::typeText(::GetDlgItem(d, 3396), Dir.string());
			                   VXUI::typeText(::GetDlgItem(d, 3400), name);
			                   VXUI::click(::GetDlgItem(d, IDOK));
		                   });
	};
	answerCreate("fx.pws");
	gtk_menu_item_activate(GTK_MENU_ITEM(editorCommand(32968)));
	dispatchAll();
	ASSERT_NE(editor().getWorkspace(), nullptr);

	HWND treeWindow = editor().getTree()->m_hWnd;
	GtkTreeView* view = nullptr;
	ASSERT_TRUE(waitFor(
	    [&]
	    {
		    view = GTK_TREE_VIEW(gtk_bin_get_child(widget<GtkBin>(treeWindow)));
		    return view && CXTest::onScreen(GTK_WIDGET(view));
	    }));
	// The editor's window above the viewer's others (no window manager stacks them here).
	gdk_window_raise(gtk_widget_get_window(editorWindow()));
	// A right click on a row (opened down to it), then the menu's items clicked.
	auto rightClickRow = [&](const char* row, std::vector<std::string> labels)
	{
		GtkTreePath* path = gtk_tree_path_new_from_string(row);
		gtk_tree_view_expand_to_path(view, path);
		for (int i = 0; i < 5; ++i)
			VXUI::pumpScreen();
		GdkRectangle cell{};
		gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, 0), &cell);
		gtk_tree_path_free(path);
		CMenuPath menu{&input, std::move(labels)};
		const guint source = g_timeout_add(20, &CMenuPath::tick, &menu);
		const size_t menus = VXUI::popupCalls().size();
		input.clickAt(gtk_tree_view_get_bin_window(view), cell.x + 12, cell.y + cell.height / 2, 3);
		dispatchAll();
		EXPECT_EQ(VXUI::popupCalls().size(), menus + 1) << cell.x << " " << cell.y << " " << cell.height;
		if (!menu.done())
			g_source_remove(source);
		EXPECT_TRUE(menu.done()) << row << " " << menu.Labels[menu.Step < menu.Labels.size() ? menu.Step : 0];
	};
	answerCreate("spark.ps");
	rightClickRow("0", {"_Create new particle system"});
	ASSERT_EQ(editor().getWorkspace()->getNumNode(), 1u);
	CParticleWorkspace::CNode* node = editor().getWorkspace()->getNode(0);
	ASSERT_TRUE(node->isLoaded());
	rightClickRow("0:0", {"_New located"});
	VX3D::CParticleSystem* ps = node->getPSPointer();
	ASSERT_EQ(ps->getNbProcess(), 1u);
	auto* located = dynamic_cast<VX3D::CPSLocated*>(ps->getProcess(0));
	ASSERT_NE(located, nullptr);
	rightClickRow("0:0:0", {"Bind _emitter...", "_Conic"});
	rightClickRow("0:0:0", {"Bind _force...", "_Gravity"});
	rightClickRow("0:0:0", {"Bind _particle...", "_Point"});
	ASSERT_EQ(located->getNbBoundObjects(), 3u);
	// A fourth, removed with Delete on its row; the located renamed with F2.
	rightClickRow("0:0:0", {"Bind _zone...", "_Sphere"});
	ASSERT_EQ(located->getNbBoundObjects(), 4u);
	HTREEITEM zoneItem = nullptr;
	for (const auto& [nt, item] : editor().getTree()->getNodeTypes())
		if (nt->Type == CParticleTreeCtrl::CNodeType::locatedBindable && dynamic_cast<VX3D::CPSZone*>(nt->Bind))
			zoneItem = item;
	ASSERT_NE(zoneItem, nullptr);
	ASSERT_TRUE(VXUI::selectTreeItem(treeWindow, zoneItem));
	ASSERT_TRUE(waitFor([&] { return CXTest::onScreen(GTK_WIDGET(view)); }));
	gtk_widget_grab_focus(GTK_WIDGET(view));
	input.key(GTK_WIDGET(view), XK_Delete);
	dispatchAll();
	EXPECT_EQ(located->getNbBoundObjects(), 3u);
	HTREEITEM locatedItem = nullptr;
	for (const auto& [nt, item] : editor().getTree()->getNodeTypes())
		if (nt->Type == CParticleTreeCtrl::CNodeType::located)
			locatedItem = item;
	ASSERT_TRUE(VXUI::selectTreeItem(treeWindow, locatedItem));
	VXUI::pumpScreen();
	gtk_widget_grab_focus(GTK_WIDGET(view));
	input.key(GTK_WIDGET(view), XK_F2);
	GtkWidget* entry = nullptr;
	ASSERT_TRUE(waitFor(
	    [&]
	    {
		    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(editorWindow()));
		    entry = focus && GTK_IS_ENTRY(focus) && gtk_widget_get_parent(focus) == GTK_WIDGET(view) ? focus : nullptr;
		    return entry != nullptr;
	    }));
	EXPECT_EQ(std::string(gtk_entry_get_text(GTK_ENTRY(entry))), located->getName());
	gtk_entry_set_text(GTK_ENTRY(entry), "sparks");
	input.key(entry, XK_Return);
	dispatchAll();
	EXPECT_EQ(located->getName(), "sparks");

	// Made the active system, played with the editor's start button, then saved from its menu.
	rightClickRow("0:0", {"Set as acti_ve particle system"});
	EXPECT_EQ(editor().getActiveNode(), node);
	CStartStopParticleSystem* playback = editor().getStartStopDlg();
	GtkWidget* start = widget<GtkWidget>(::GetDlgItem(playback->m_hWnd, 1071));
	ASSERT_TRUE(waitFor([&] { return CXTest::onScreen(start) && gtk_widget_get_sensitive(start); }));
	gdk_window_raise(gtk_widget_get_window(gtk_widget_get_toplevel(start)));
	input.click(start);
	dispatchAll();
	gdk_window_raise(gtk_widget_get_window(editorWindow()));
	EXPECT_NE(playback->getState(), CStartStopParticleSystem::Stopped);
	rightClickRow("0:0", {"_Save"});
	EXPECT_FALSE(node->isModified());

	// The saved file, read back as the editor reads it, holds what was built.
	VXMI::CParticleWorkspace readBack;
	readBack.init(Viewer.get(), (Dir / "check.pws").string(), nullptr, nullptr);
	CParticleWorkspace::CNode* saved = readBack.addNode((Dir / "spark.ps").string());
	ASSERT_NE(saved, nullptr);
	ASSERT_TRUE(saved->loadPS());
	VX3D::CParticleSystem* back = saved->getPSPointer();
	ASSERT_EQ(back->getNbProcess(), 1u);
	auto* backLocated = dynamic_cast<VX3D::CPSLocated*>(back->getProcess(0));
	ASSERT_NE(backLocated, nullptr);
	EXPECT_EQ(backLocated->getName(), "sparks");
	std::vector<std::string> kinds;
	for (VXMISC::uint32 k = 0; k < backLocated->getNbBoundObjects(); ++k)
	{
		VX3D::CPSLocatedBindable* b = backLocated->getBoundObject(k);
		kinds.push_back(dynamic_cast<VX3D::CPSEmitterConic*>(b) ? "conic"
		                : dynamic_cast<VX3D::CPSGravity*>(b)    ? "gravity"
		                : dynamic_cast<VX3D::CPSDot*>(b)        ? "point"
		                                                        : "other");
	}
	std::sort(kinds.begin(), kinds.end());
	EXPECT_EQ(kinds, (std::vector<std::string>{"conic", "gravity", "point"}));
	saved->unload();
	playback->stop();
}
#endif

// A right click on a row: while its menu is open the row shows selected and the page of its
// element is the one beside the tree.
TEST_F(ParticleEditorScreenTest, ARightClickedRowShowsSelectedWhileItsMenuIsOpen)
{
	editor().loadWorkspace(Workspace);
	editor().ShowWindow(SW_SHOW);
	HWND treeWindow = editor().getTree()->m_hWnd;
	ASSERT_TRUE(waitFor([&] { return editorWindow() && gtk_widget_get_mapped(widget<GtkWidget>(treeWindow)); }));
	GtkTreeView* view = GTK_TREE_VIEW(gtk_bin_get_child(widget<GtkBin>(treeWindow)));
	GtkTreePath* path = gtk_tree_path_new_from_string("0:1:0");
	gtk_tree_view_expand_to_path(view, path);
	for (int i = 0; i < 5; ++i)
		VXUI::pumpScreen();
	GdkRectangle cell{};
	gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, 0), &cell);
	// What shows while the menu runs, seen from the toolkit's loop; then the menu closed.
	struct CSeen
	{
		GtkTreeView* View;
		GtkTreePath* Row;
		bool Open = false, RowSelected = false, PaneShown = false;
		CWnd* Pane = nullptr;
		VXMI::CParticleDlg* Editor;
	} seen{view, path, false, false, false, nullptr, &editor()};
	const guint source = g_timeout_add(
	    50,
	    [](gpointer data) -> gboolean
	    {
		    auto* s = static_cast<CSeen*>(data);
		    GtkWidget* grab = gtk_grab_get_current();
		    if (!grab || !GTK_IS_MENU_SHELL(grab))
			    return G_SOURCE_CONTINUE;
		    s->Open = true;
		    s->RowSelected = gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(s->View), s->Row);
		    s->Pane = s->Editor->getRightPane();
		    auto* page = s->Pane ? static_cast<GtkWidget*>(VXUI::screenWidget(s->Pane->m_hWnd)) : nullptr;
		    s->PaneShown = page && gtk_widget_get_visible(page);
		    gtk_menu_shell_cancel(GTK_MENU_SHELL(grab));
		    return G_SOURCE_REMOVE;
	    },
	    &seen);
	GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
	press->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(view)));
	press->button.x = cell.x + 4;
	press->button.y = cell.y + cell.height / 2.0;
	press->button.button = 3;
	press->button.time = GDK_CURRENT_TIME;
	gdk_event_set_device(press, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
	gtk_main_do_event(press);
	gdk_event_free(press);
	if (!seen.Open)
		g_source_remove(source);
	ASSERT_TRUE(seen.Open);
	EXPECT_TRUE(seen.RowSelected);
	EXPECT_NE(seen.Pane, nullptr);
	EXPECT_TRUE(dynamic_cast<CLocatedProperties*>(seen.Pane)) << (seen.Pane ? typeid(*seen.Pane).name() : "none");
	EXPECT_TRUE(seen.PaneShown);
	gtk_tree_path_free(path);
}

#endif

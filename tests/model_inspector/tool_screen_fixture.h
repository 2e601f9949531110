// The viewer's tool windows on screen, driven as a user does: the screen face open over the
// viewer, GTK widgets of the model's windows, and a user's steps run from the GTK loop (within a
// modal dialog's own loop too). Skipped without a display.
#ifndef VX_MI_TOOL_SCREEN_FIXTURE_H
#define VX_MI_TOOL_SCREEN_FIXTURE_H

#include "viewer_fixture.h"

#if VYX_UI_SCREEN
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>

#include "screen_keyboard.h"

namespace VXMITEST
{

// The viewer fixture TViewerTest (CViewerTest or one made from it) opened on the screen.
template <class TViewerTest> class CScreenTestOf : public TViewerTest
{
protected:
	void SetUp() override
	{
		const char* display = std::getenv("DISPLAY");
		if (!display || !*display)
			GTEST_SKIP() << "no display";
		setenv("GSETTINGS_BACKEND", "memory", 0);
		TViewerTest::SetUp();
		_Set = true;
		if (!VXUI::openScreen())
			GTEST_SKIP() << "the screen face does not open on this display";
		this->open();
		VXUI::pumpScreen();
	}
	void TearDown() override
	{
		if (_Set)
			TViewerTest::TearDown();
		VXUI::closeScreen();
	}
	template <typename T> static T* widget(HWND hwnd) { return reinterpret_cast<T*>(VXUI::screenWidget(hwnd)); }
	static bool mapped(HWND hwnd)
	{
		GtkWidget* w = widget<GtkWidget>(hwnd);
		return w && gtk_widget_get_mapped(w);
	}
	// A key pressed in a window as the window system delivers it: to the window that has the
	// keyboard, on to its focus.
	static void pressKey(GtkWidget* shell, guint keyval, guint modifiers = 0)
	{
		GdkDisplay* display = gdk_display_get_default();
		VXTEST::giveKeyboard(shell);
		GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
		event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(shell)));
		event->key.keyval = keyval;
		event->key.state = modifiers;
		event->key.time = GDK_CURRENT_TIME;
		GdkKeymapKey* keys = nullptr;
		gint count = 0;
		if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0)
			event->key.hardware_keycode = guint16(keys[0].keycode);
		g_free(keys);
		gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
		gtk_main_do_event(event);
		gdk_event_free(event);
	}
	// A click of the first button at (x, y) of a window, as the window system delivers it: the
	// press, then the release, each through the toolkit's whole path from the top-level down.
	static void clickAt(GdkWindow* window, double x, double y)
	{
		GdkDisplay* display = gdk_display_get_default();
		GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
		for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE})
		{
			GdkEvent* event = gdk_event_new(type);
			event->button.window = GDK_WINDOW(g_object_ref(window));
			event->button.x = x;
			event->button.y = y;
			event->button.button = 1;
			event->button.time = GDK_CURRENT_TIME;
			event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
			gdk_event_set_device(event, pointer);
			gtk_main_do_event(event);
			gdk_event_free(event);
		}
	}
	// A click on the text of a row of a list or a tree.
	static void clickRow(GtkTreeView* view, GtkTreePath* path)
	{
		GdkRectangle cell{};
		gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, 0), &cell);
		clickAt(gtk_tree_view_get_bin_window(view), cell.x + 4, cell.y + cell.height / 2.0);
	}
	// The window layer's waiting messages handled, as the viewer's loop does each frame.
	static void dispatchAll()
	{
		MSG msg;
		while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
			::DispatchMessageA(&msg);
	}
	// The screen pumped and the messages handled until done holds, for some seconds at most (a
	// loaded machine can take several to map a window or hand over the focus).
	template <typename F> static bool waitFor(F done, int seconds = 15)
	{
		for (int i = 0; i < seconds * 100; ++i)
		{
			if (done())
				return true;
			dispatchAll();
			VXUI::pumpScreen();
			g_usleep(10000);
		}
		return done();
	}
	// The first shown top-level model window made from this template.
	static HWND shownDialog(int templateId)
	{
		for (HWND w : VXUI::topLevelWindows())
			if (VXUI::state(w).TemplateId == templateId && ::IsWindowVisible(w))
				return w;
		return nullptr;
	}
	// A user acting from the GTK loop every 20 ms: step returns true once the user is done; past
	// the time given, giveUp runs (it ends what the user left open) and the user stops.
	struct CUser
	{
		std::function<bool()> Step;
		std::function<void()> GiveUp;
		int Ticks = 0, MaxTicks = 1000;
		bool Done = false, GaveUp = false;
	};
	static gboolean userTick(gpointer data)
	{
		auto* u = static_cast<CUser*>(data);
		if (u->Step())
		{
			u->Done = true;
			return G_SOURCE_REMOVE;
		}
		if (++u->Ticks > u->MaxTicks)
		{
			u->GaveUp = true;
			if (u->GiveUp)
				u->GiveUp();
			return G_SOURCE_REMOVE;
		}
		return G_SOURCE_CONTINUE;
	}
	static void startUser(CUser& user) { g_timeout_add(20, userTick, &user); }

private:
	bool _Set = false;
};

class CToolScreenTest : public CScreenTestOf<CViewerTest>
{
};

} // namespace VXMITEST

#endif
#endif
